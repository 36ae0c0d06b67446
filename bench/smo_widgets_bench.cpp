// Widget objects at scale. Run with no arguments; prints one line a part.
//   vardata: save-all of 5,000 run-time variables into a variable data text
//            and loading them back (bar: under 0.2 s).
//   combo:   10,000 items added in sorted order to our combination box and
//            to Motif's own XmComboBox, in the same run (bar: ours within 2x
//            of Motif's). Needs an X display (DISPLAY); skipped without one.
//   page:    a page of 200 widget objects read and shown until every window
//            is mapped (bar: under 0.5 s at depth 24, of processor time
//            spent here and in the X server; the wall time is shown beside
//            it). Needs an X display
//            (DISPLAY) and the path file of the built tree (BRV_PATHFILE, by
//            default runtime/corvano.pth of the build directory it runs in).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/cvuvar.h"
#include "core/var.h"
#include "lib/cvu.h"
#include "smo/vardata.h"
#include "smo/widgets/combobox.h"

#include <X11/Shell.h>
#include <Xm/BulletinB.h>
#include <Xm/ComboBox.h>
#include <Xm/List.h>

#include <algorithm>
#include <random>
#include <vector>

#include <Mrm/MrmPublic.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/support/pagewriter.h"
#include "zoetra/scaler.h"
#include "bench/benchkit.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int bench_vardata() {
  if (!MEMinit_pool()) return 1;
  transbuf_setup();
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    // Short, so that 5,000 entries stay within the 65,535 bytes of a text.
    const std::string name = "@v" + std::to_string(i);
    const std::string value = std::to_string(i % 97);
    cvuVarSet(name.c_str(), value.c_str());
  }
  const SmoVarRequest all{nullptr};
  auto start = std::chrono::steady_clock::now();
  char *text = SmoVr_SaveVariableData(&all, VA_SAVE_ALL, nullptr);
  const double save = seconds_since(start);
  start = std::chrono::steady_clock::now();
  SmoVr_LoadVariableData(&all, VA_LOAD_ALL, text);
  const double load = seconds_since(start);
  // Saving again replaces every entry in place.
  start = std::chrono::steady_clock::now();
  text = SmoVr_SaveVariableData(&all, VA_SAVE_ALL, text);
  const double resave = seconds_since(start);
  std::printf("vardata: %d variables, text %zu bytes: save-all %.4f s, load-all %.4f s, save-all again %.4f s"
              " (bar: save and load under 0.2 s) %s\n",
              kCount, text ? std::strlen(text) : 0, save, load, resave, save + load < 0.2 ? "PASS" : "FAIL");
  std::free(text);
  return 0;
}

// The same texts in a shuffled order: our box sorts them as they come; the
// Motif box is given each one's sorted position, found the same way (a
// binary search over its list), which is what a caller of it has to do.
int bench_combo() {
  if (!std::getenv("DISPLAY")) {
    std::printf("combo: skipped, no DISPLAY\n");
    return 0;
  }
  int argc = 1;
  char name[] = "smo_widgets_bench";
  char *argv[] = {name, nullptr};
  XtAppContext app = nullptr;
  Widget top = XtOpenApplication(&app, "Bench", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                 nullptr, 0);
  if (!top) return 1;
  Widget board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, top, XmNwidth, 500, XmNheight, 300,
                                         nullptr);
  constexpr int kItems = 10000;
  std::vector<std::string> texts;
  for (int i = 0; i < kItems; ++i) texts.push_back("item " + std::to_string((i * 7919) % kItems));
  std::shuffle(texts.begin(), texts.end(), std::mt19937(1));
  std::vector<XmString> strings;
  for (const std::string &t : texts) strings.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));

  Arg a[3];
  XtSetArg(a[0], CvNsorted, True);
  XtSetArg(a[1], XmNx, 10);
  XtSetArg(a[2], XmNwidth, 200);
  Widget ours = CvCreateComboBox(board, "ours", a, 3);
  XtManageChild(ours);
  Widget motif = XtVaCreateManagedWidget("motif", xmComboBoxWidgetClass, board, XmNx, 250, XmNwidth, 200, nullptr);
  XtRealizeWidget(top);

  auto start = std::chrono::steady_clock::now();
  for (XmString s : strings) CvComboBoxAddItem(ours, s, 0);
  const double t_ours = seconds_since(start);

  Widget motif_list = nullptr;
  XtVaGetValues(motif, XmNlist, &motif_list, nullptr);
  std::vector<std::string> sorted;   // what the Motif box holds, for the search
  start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const auto at = std::upper_bound(sorted.begin(), sorted.end(), texts[i]);
    const int pos = static_cast<int>(at - sorted.begin()) + 1;
    sorted.insert(at, texts[i]);
    XmComboBoxAddItem(motif, strings[i], pos, False);
  }
  const double t_motif = seconds_since(start);
  int n_ours = 0, n_motif = 0;
  XtVaGetValues(CvComboBoxGetListWidget(ours), XmNitemCount, &n_ours, nullptr);
  XtVaGetValues(motif_list, XmNitemCount, &n_motif, nullptr);
  std::printf("combo: %d sorted items: ours %.3f s (%d items), Motif's XmComboBox %.3f s (%d items), ratio %.2f"
              " (bar: within 2x) %s\n",
              kItems, t_ours, n_ours, t_motif, n_motif, t_ours / (t_motif > 0 ? t_motif : 1e-9),
              t_ours <= 2 * t_motif ? "PASS" : "FAIL");
  for (XmString s : strings) XmStringFree(s);
  return 0;
}


// ---- A page of widget objects ----------------------------------------------

int bench_page() {
  const char *display_name = std::getenv("DISPLAY");
  const char *pth = std::getenv("BRV_PATHFILE");
  // Without one, the path file the build writes, seen from the build
  // directory the benchmarks run from.
  if (!pth || !*pth) pth = "runtime/corvano.pth";
  if (!display_name || !*display_name || access(pth, R_OK) != 0) {
    std::printf("page: skipped (needs DISPLAY and the path file %s)\n", pth);
    return 0;
  }
  static int argc = 1;
  static char name[] = "smo_widgets_bench";
  static char *argv[] = {name, nullptr};
  top_level = XtOpenApplication(&AppContext, "CORVANE", nullptr, 0, &argc, argv, nullptr,
                                applicationShellWidgetClass, nullptr, 0);
  if (!top_level) return 1;
  CVset_main_context(AppContext);
  // The language files' texts are fetched on the main shell's display.
  CVset_main_shell(top_level);
  top_display = XtDisplay(top_level);
  XtVaSetValues(top_level, XmNwidth, 1280, XmNheight, 1000, nullptr);
  Widget area = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, top_level, XmNwidth, 1280, XmNheight,
                                        1000, nullptr);
  XtRealizeWidget(top_level);
  MrmInitialize();
  if (!cvLoadPathFile(pth) || CVinitSMO(top_level) != 1) {
    std::printf("page: the object part does not start\n");
    return 1;
  }
  SetScalerRes(1280, 1024);

  // 200 objects of the widget classes in a grid of 20 by 10 cells.
  namespace pw = pagewriter;
  const char *classes[] = {"Button", "Toggle", "Radio", "Arrow", "MotifText", "ScrolledMotifText", "List", "Group"};
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Page page{"Bench", {bg}};
  for (int i = 0; i < 200; ++i) {
    pw::Object o;
    o.cls = classes[i % 8];
    o.x = static_cast<std::int16_t>((i % 20) * 64 * 25);
    o.y = static_cast<std::int16_t>((i / 20) * 96 * 32000 / 1024);
    o.width = static_cast<std::int16_t>(60 * 25);
    o.height = static_cast<std::int16_t>(90 * 32000 / 1024);
    o.name = 'o' + std::to_string(i);
    o.props = {pw::text(TAG_NAME, o.name), pw::text(TAG_LABEL, o.name), pw::text(TAG_ITEMS, "one;two;three"),
               pw::text(TAG_VALUE, "text of " + o.name)};
    // Only the properties a class has are kept; the rest are set aside.
    page.objects.push_back(o);
  }
  char path[] = "/tmp/smo_widgets_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  const std::string bytes = pw::page_file({page});
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) {
    unlink(path);
    return 1;
  }

  // The server draws what the page asks for: its processor time counts as
  // the page's as much as ours.
  const pid_t server = benchkit::peerPid(ConnectionNumber(top_display));
  const double cpu0 = benchkit::cpuSelf(), server0 = benchkit::cpuOf(server);
  auto start = std::chrono::steady_clock::now();
  const int read = SMOReadFileRun(area, top_display, path, "Bench", 0, 0, 0);
  SMORefreshPageRun(area);
  int mapped = 0;
  double shown = 0, cpu = 0, server_cpu = 0;
  for (;;) {
    XSync(top_display, False);
    // The look at the windows is the benchmark's, not the page's: 200
    // round trips that on a busy machine cost more than the page does.
    shown = seconds_since(start);
    cpu = benchkit::cpuSelf() - cpu0;
    server_cpu = benchkit::cpuOf(server) - server0;
    mapped = 0;
    for (int i = 1; i < SMOtotalObjs; ++i) {
      XWindowAttributes wa{};
      if (XGetWindowAttributes(top_display, SMOobj[i]->window, &wa) && wa.map_state == IsViewable) ++mapped;
    }
    if (mapped == SMOtotalObjs - 1 || seconds_since(start) > 10) break;
    while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
  }
  unlink(path);
  const int depth = DefaultDepth(top_display, DefaultScreen(top_display));
  // The bar is judged on the processor time the page took, here and in the
  // server: the wall clock also counts every wait for a processor, which
  // on a busy machine is most of it.
  const double work = cpu + server_cpu;
  std::printf("page: read %s, %d of %d objects mapped in %.4f s at depth %d; processor time %.4f s (ours %.4f,"
              " the X server's %s%.2f) (bar: under 0.5 s of processor time at depth 24) %s\n",
              read ? "ok" : "FAILED", mapped, SMOtotalObjs - 1, shown, depth, work, cpu,
              server > 0 ? "" : "unknown, ", server_cpu, read && mapped == 200 && server > 0 && work < 0.5 ? "PASS" : "FAIL");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string part = argc > 1 ? argv[1] : "all";
  int rc = 0;
  benchkit::printLoad("before");
  if (part == "all" || part == "vardata") rc |= bench_vardata();
  if (part == "all" || part == "combo") rc |= bench_combo();
  if (part == "all" || part == "page") rc |= bench_page();
  benchkit::printLoad("after");
  return rc;
}
