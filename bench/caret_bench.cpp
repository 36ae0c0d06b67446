// Benchmark: the caret of a text-entry field in real time. A field in a
// window of its own blinks while the program serves nothing else; the
// moments the caret turns over are taken as the blinks come. Printed: the
// blinks, the first one's delay, the mean and the worst gap, against the
// bar: every gap within 275 +- 60 ms. The tests check only what the field
// asks of the toolkit (275 ms a blink); this is how a machine keeps it.
//
// Runs on a display:
//   tests/support/with-xvfb.sh build/bench/caret_bench [seconds]
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "icons/textfield.h"
#include "bench/benchkit.h"

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
  int xargc = 1;
  XtAppContext app;
  Widget top = XtVaAppInitialize(&app, "CaretBench", nullptr, 0, &xargc, argv, nullptr, XmNwidth, 300, XmNheight, 80,
                                 nullptr);
  if (!top) {
    std::fprintf(stderr, "caret_bench: no display\n");
    return 1;
  }
  Widget area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, top, XmNwidth, 300, XmNheight, 80, nullptr);
  XtRealizeWidget(top);
  Display *d = XtDisplay(top);
  XSync(d, False);
  Font font = XLoadFont(d, "fixed");
  GC gc = XCreateGC(d, XtWindow(area), 0, nullptr);
  setup_my_text_widget(area, d, gc, font, 20, 40, BlackPixel(d, DefaultScreen(d)), WhitePixel(d, DefaultScreen(d)), -1,
                       1, 0, 1, 0);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  MANAGE_TEXT_WIDGET(area);
  TwsSlot *s = lookup_text_widget(area);
  if (!s) {
    std::fprintf(stderr, "caret_bench: no field\n");
    return 1;
  }
  std::vector<Clock::time_point> flips;
  int last = s->caret_shown;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    XtAppProcessEvent(app, XtIMAll);
    if (s->caret_shown != last) {
      last = s->caret_shown;
      flips.push_back(Clock::now());
    }
  }
  DESTROY_TEXT_WIDGET(area);
  if (flips.size() < 2) {
    std::fprintf(stderr, "caret_bench: the caret did not blink\n");
    return 1;
  }
  auto ms = [](Clock::duration t) { return std::chrono::duration<double, std::milli>(t).count(); };
  const double first = ms(flips[0] - start);
  // The worst gap is the one furthest from 275 ms; it starts at 275 itself,
  // not at 0, which lies further off than any gap and was never replaced.
  double sum = 0, worst = 275;
  for (std::size_t i = 1; i < flips.size(); ++i) {
    const double gap = ms(flips[i] - flips[i - 1]);
    sum += gap;
    if (std::fabs(gap - 275) > std::fabs(worst - 275)) worst = gap;
  }
  const double mean = sum / static_cast<double>(flips.size() - 1);
  const bool within = std::fabs(first - 275) <= 60 && std::fabs(worst - 275) <= 60;
  std::printf("caret: %zu blinks in %.1f s; first after %.1f ms, gaps mean %.1f ms, worst %.1f ms; the bar 275 +- 60 ms:"
              " %s\n",
              flips.size(), seconds, first, mean, worst, within ? "within" : "OUTSIDE");
  return within ? 0 : 1;
}
