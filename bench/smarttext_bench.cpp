// Benchmark: a smart-text page of 60 blocks (border, shadow, background,
// three lines of text with a change of colour and of font) drawn into a
// pixmap by the page display, against the same rectangles and strings
// drawn with plain Xlib calls in the same run. Needs a display
// (tests/support/with-xvfb.sh).
//   smarttext_bench [runs]
// Each figure is the median of the runs, from the call to the server
// having drawn it all (XSync). The bar: the page within 3 times the plain
// drawing.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/display.h"
#include "smo/smo.h"
#include "tests/support/smtwriter.h"
#include "tests/support/testkit.h"
#include "text/smarttext.h"
#include "text/smtread.h"
#include "bench/benchkit.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int COLS = 10, ROWS = 6, BW = 60, BH = 70;

char *no_variables(const char *, int) { return nullptr; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  // The display start-up reads the path file: by default the one the build
  // writes, seen from the build directory the benchmarks run from.
  setenv("BRV_PATHFILE", "runtime/corvano.pth", 0);
  int xargc = 1;
  char name[] = "smarttext_bench";
  char *xargv[] = {name, nullptr};
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &xargc, xargv);
  if (!info) {
    std::fprintf(stderr, "smarttext_bench: no display\n");
    return 1;
  }
  Display *d = info->display;
  smt_host.translate = no_variables;

  std::vector<smtw::Rgb> palette;
  for (int k = 0; k < 66; ++k)
    palette.push_back(k == 0 ? smtw::Rgb{} : smtw::Rgb{(k * 37 % 256) * 257, (k * 91 % 256) * 257, (k * 53 % 256) * 257});
  std::vector<smtw::Block> blocks;
  for (int i = 0; i < COLS * ROWS; ++i) {
    smtw::Block b;
    b.x = (i % COLS) * (BW + 4);
    b.y = (i / COLS) * (BH + 4);
    b.width = BW;
    b.height = BH;
    b.background = 2 + i % 20;
    b.border_color = 30 + i % 10;
    b.border_width = 2;
    b.shadow_style = 6;
    b.shadow_depth = 3;
    b.text = "Blk " + std::to_string(i) + "\r\n" + smtw::stmt("", 40 + i % 5, -1) + "two\r\n" +
             smtw::stmt("Helvetica/Bold/Roman/Normal/12", 0, -1) + "three\n";
    blocks.push_back(b);
  }
  testkit::TempDir dir;
  std::string path = dir.file("bench.txt");
  testkit::write_file(path, smtw::palette(palette) + smtw::page("bench", 0, 0, blocks));

  int w = COLS * (BW + 4), h = ROWS * (BH + 4);
  Pixmap pm = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(w), static_cast<unsigned>(h),
                            static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d))));
  GC gc = XCreateGC(d, pm, 0, nullptr);

  // Warm up: fonts loaded and cached, colour rows set up.
  int right, bottom;
  if (RUNsmart_text_display(d, pm, gc, path.c_str(), 0, 0, "bench", &right, &bottom) != SMT_SHOWN) {
    std::fprintf(stderr, "smarttext_bench: page not drawn\n");
    return 1;
  }
  XSync(d, False);
  XFontStruct *small = SystemFont;
  XFontStruct *big = UtLoadBestFont(d, "Helvetica/Bold/Roman/Normal/12", 1);
  std::vector<unsigned long> pixels;
  for (const smtw::Rgb &c : palette) {
    XColor x{};
    x.red = static_cast<unsigned short>(c.r);
    x.green = static_cast<unsigned short>(c.g);
    x.blue = static_cast<unsigned short>(c.b);
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &x);
    pixels.push_back(x.pixel);
  }

  std::vector<double> page_ms, plain_ms;
  for (int r = 0; r < runs; ++r) {
    auto t0 = clock_type::now();
    RUNsmart_text_display(d, pm, gc, path.c_str(), 0, 0, "bench", &right, &bottom);
    XSync(d, False);
    auto t1 = clock_type::now();
    XSetLineAttributes(d, gc, 2, LineSolid, CapButt, JoinMiter);
    for (int i = 0; i < COLS * ROWS; ++i) {
      const smtw::Block &b = blocks[static_cast<std::size_t>(i)];
      XSetForeground(d, gc, pixels[0]);
      XFillRectangle(d, pm, gc, b.x + 3, b.y + 3, BW - 3, BH - 3);
      XSetForeground(d, gc, pixels[static_cast<std::size_t>(b.background)]);
      XFillRectangle(d, pm, gc, b.x + 2, b.y + 2, BW - 7, BH - 7);
      XSetForeground(d, gc, pixels[static_cast<std::size_t>(b.border_color)]);
      XDrawRectangle(d, pm, gc, b.x + 1, b.y + 1, BW - 5, BH - 5);
      std::string first = "Blk " + std::to_string(i);
      int line = small->ascent + small->descent;
      XSetFont(d, gc, small->fid);
      XSetForeground(d, gc, pixels[1]);
      XDrawString(d, pm, gc, b.x + 2, b.y + 2 + small->ascent, first.c_str(), static_cast<int>(first.size()));
      XSetForeground(d, gc, pixels[static_cast<std::size_t>(40 + i % 5)]);
      XDrawString(d, pm, gc, b.x + 2, b.y + 2 + line + small->ascent, "two", 3);
      XSetFont(d, gc, big->fid);
      XSetForeground(d, gc, pixels[0]);
      XDrawString(d, pm, gc, b.x + 2, b.y + 2 + 2 * line + big->ascent, "three", 5);
    }
    XSync(d, False);
    auto t2 = clock_type::now();
    page_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    plain_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  double page = median(page_ms), plain = median(plain_ms);
  std::printf("smart-text page of %d blocks, %d runs: page %.3f ms, plain Xlib %.3f ms, ratio %.2f (bar 3.00): %s\n",
              COLS * ROWS, runs, page, plain, page / plain, page <= 3 * plain ? "within" : "OVER");
  XFreeGC(d, gc);
  XFreePixmap(d, pm);
  return page <= 3 * plain ? 0 : 2;
}
