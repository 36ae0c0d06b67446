// The page editor at scale. Run with no arguments on an X display (DISPLAY)
// with the path file of the built tree (BRV_PATHFILE, by default
// runtime/corvano.pth of the build directory it runs in); prints one line a
// part.
//   move:    50 selected objects moved across a 1280 x 1024 page in 200
//            pointer steps through the editor's motion handler (bar: under
//            5 ms a step).
//   rescale: the virtual display size changed over 500 pages of 40 objects
//            each (bar: under 0.5 s).
//   save:    a page file of 200 named objects opened as File > Open does
//            (read, then shown with a widget each) and saved (temporary
//            file, sync, rename) (bar: under 0.1 s each; the median of five
//            rounds counts).
#include <Mrm/MrmPublic.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/propif.h"
#include "smo/smotags.h"
#include "bench/benchkit.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Widget area = nullptr;
bool grab_off = false;
Widget slot(int n) { return n == SMO_SLOT_PAGE_AREA && !grab_off ? area : nullptr; }

void pump(Display *d) {
  XSync(d, False);
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
}

int bench_move(Display *d) {
  if (!SMOCreateNewPage(SMOdisplay, "Move")) return 1;
  for (int i = 0; i < 50; ++i) {
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[SMO_CLASS_BUTTON], &SMOtotalObjs);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    o->x = 10 + (i % 10) * 60, o->y = 10 + (i / 10) * 40, o->width = 50, o->height = 30;
  }
  SMOsaveCurrentPage();
  SMODisplayPage(area, SMOpage);
  SMOobj = SMOpag[SMOpage].objects;
  SMOtotalObjs = SMOpag[SMOpage].count;
  pump(d);
  int box[4] = {0, 0, 700, 300};
  SMOdoMultiSelect(box);
  if (SMOMultiselected() != 50) {
    std::printf("move: %d objects selected, not 50\n", SMOMultiselected());
    return 1;
  }
  // The press on the first object starts the move; the drag loop's grab
  // is left out so that the steps below come from here.
  XEvent press{};
  press.xbutton.type = ButtonPress;
  press.xbutton.button = Button1;
  press.xbutton.x = 25 + 20, press.xbutton.y = 25;
  grab_off = true;
  SMOmouseClicks(area, nullptr, &press, nullptr);
  grab_off = false;
  constexpr int kSteps = 200;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 1; s <= kSteps; ++s) {
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.x = 45 + s * 3;
    motion.xmotion.y = 25 + s * 3;
    SMOmouseMove(area, nullptr, &motion, nullptr);
    XFlush(d);
    // What the drag loop does with the events between two motions: it reads
    // every one, hands exposures on and drops the rest. Left queued, they
    // would make each search for exposures longer than the last.
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == Expose) {
        XtDispatchEvent(&ev);
        SMOflushExposes(d);
      }
    }
  }
  XSync(d, False);
  const double per_step = seconds_since(start) / kSteps * 1000.0;
  XEvent release = press;
  release.xbutton.type = ButtonRelease;
  release.xbutton.x = 45 + kSteps * 3, release.xbutton.y = 25 + kSteps * 3;
  SMOmouseClicks(area, nullptr, &release, nullptr);
  pump(d);
  std::printf("move: 50 objects, %d steps, %.3f ms a step (bar 5 ms), first object now at %d,%d\n", kSteps,
              per_step, SMOobj[1]->x, SMOobj[1]->y);
  SMOUnselectAll();
  SMOClearPage(1);
  SMOsaveCurrentPage();
  SMODeleteAll();
  return per_step < 5.0 ? 0 : 1;
}

int bench_rescale() {
  for (int p = 0; p < 500; ++p) {
    char name[32];
    std::snprintf(name, sizeof name, "Page %d", p);
    if (!SMOCreateNewPage(SMOdisplay, name)) return 1;
    for (int i = 1; i < 40; ++i) {
      SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[SMO_CLASS_BUTTON], &SMOtotalObjs);
      SmoObject *o = SMOobj[SMOtotalObjs - 1];
      o->x = (i * 31) % 1200, o->y = (i * 17) % 1000, o->width = 60, o->height = 24;
    }
    SMOsaveCurrentPage();
  }
  SMOvirt_width = 1280;
  SMOvirt_height = 1024;
  const auto start = std::chrono::steady_clock::now();
  SmoSetDisplaySize(1000, 800);
  const double s = seconds_since(start);
  std::printf("rescale: 500 pages of 40 objects, %.3f s (bar 0.5 s), last object now at %d,%d\n", s,
              SMOpag[499].objects[39]->x, SMOpag[499].objects[39]->y);
  SMODeleteAll();
  return s < 0.5 ? 0 : 1;
}

long file_size(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int bench_save(Display *d) {
  constexpr int kObjects = 200, kRounds = 5;
  char dir[] = "/tmp/smo_edit_bench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string directory = std::string(dir) + "/";
  const std::string path = directory + "pages.smt";
  if (!SMOCreateNewPage(SMOdisplay, "Saved")) return 1;
  for (int i = 0; i < kObjects; ++i) {
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[i % 2 ? SMO_CLASS_TOGGLE : SMO_CLASS_BUTTON], &SMOtotalObjs);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    o->x = (i % 20) * 60, o->y = (i / 20) * 90, o->width = 56, o->height = 24;
    const std::string name = "object" + std::to_string(i);
    SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_NAME), name.c_str());
  }
  SMOsaveCurrentPage();
  bool ok = SMOWriteFile(directory.c_str(), "pages.smt") == 1;
  SMODeleteAll();
  // A round: the file opened as File > Open does it (read into the page
  // table, then the page shown with a widget for each object), then saved.
  std::vector<double> reads, opens, saves;
  int read_back = 0;
  for (int r = 0; r < kRounds && ok; ++r) {
    auto start = std::chrono::steady_clock::now();
    ok = SMOReadFile(path.c_str()) == 1;
    reads.push_back(seconds_since(start));
    read_back = SMOtotalPags == 1 ? SMOpag[0].count - 1 : -1;
    ok = ok && read_back == kObjects;
    if (!ok) break;
    SMODisplayPage(area, SMOpage);
    SMOobj = SMOpag[SMOpage].objects;
    SMOtotalObjs = SMOpag[SMOpage].count;
    pump(d);
    opens.push_back(seconds_since(start));
    start = std::chrono::steady_clock::now();
    ok = SMOWriteFile(directory.c_str(), "pages.smt") == 1;
    saves.push_back(seconds_since(start));
    SMOClearPage(1);
    SMOsaveCurrentPage();
    SMODeleteAll();
  }
  if (!ok || saves.empty()) {
    std::printf("save: failed (%d objects read back)\n", read_back);
    return 1;
  }
  const double save = median(saves), open = median(opens);
  std::printf("save: %d objects, %ld bytes: save %.4f s (slowest %.4f), reopen and show %.4f s (slowest %.4f; "
              "the read alone %.4f s) (bar 0.1 s each), %d objects read back\n",
              kObjects, file_size(path), save, *std::max_element(saves.begin(), saves.end()), open,
              *std::max_element(opens.begin(), opens.end()), median(reads), read_back);
  SMODeleteAll();
  unlink(path.c_str());
  rmdir(dir);
  return save < 0.1 && open < 0.1 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  // Without one, the path file the build writes, seen from the build
  // directory the benchmarks run from.
  const char *pathfile = std::getenv("BRV_PATHFILE");
  if (!pathfile || !*pathfile) pathfile = "runtime/corvano.pth";
  if (!std::getenv("DISPLAY") || access(pathfile, R_OK) != 0) {
    std::printf("smo_edit_bench: needs DISPLAY and the path file %s\n", pathfile);
    return 0;
  }
  Widget top = XtOpenApplication(&AppContext, "CORVANE", nullptr, 0, &argc, argv, nullptr,
                                 applicationShellWidgetClass, nullptr, 0);
  CVset_main_shell(top);
  CVset_main_context(AppContext);
  top_display = XtDisplay(top);
  area = XtVaCreateManagedWidget("pagearea", xmDrawingAreaWidgetClass, top, XmNwidth, 1280, XmNheight, 1024,
                                 XmNresizePolicy, XmRESIZE_NONE, nullptr);
  XtRealizeWidget(top);
  MrmInitialize();
  if (!cvLoadPathFile(pathfile) || CVinitSMO(top) != 1) return 1;
  SMO_RUNTIME = 0;
  SMOeditUi.slot = slot;
  SMOinitGrid();
  SMOsnap_to_grid = 0;
  SMOshow_grid = 0;
  int failed = bench_move(top_display);
  failed |= bench_rescale();
  failed |= bench_save(top_display);
  return failed;
}
