// Benchmark: from the first icon of a course to its default run window
// mapped on the screen. Needs a display (tests/support/with-xvfb.sh).
//   runwin_bench [runs]
// Each run is a course of two icons: the first notes the time; the second
// draws, so the engine opens the default window before it; it notes the
// time again once the window is viewable. The bars: the median run under
// 100 ms and the first (which also makes the toolkit's first dialog of the
// program) under 1 s, so that a course's window comes as it starts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "lib/xutil.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"
#include "bench/benchkit.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::uint16_t T_FIRST = 124, T_DRAW = 125;   // types the reader knows and no icon handles
clock_type::time_point first_icon;
std::vector<double> figures;
int runs = 20;
bool all_viewable = true;
std::string course;

IcoHandle first_handler(CvHandle, IcoPacket *p) {
  first_icon = clock_type::now();
  return p->next;
}

IcoHandle draw_handler(CvHandle, IcoPacket *p) {
  figures.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - first_icon).count());
  if (CURRENT_WINDOW < 0 || !isviewable(rwins[CURRENT_WINDOW].display, XtWindow(rwins[CURRENT_WINDOW].dialog)))
    all_viewable = false;
  return p->next;
}

IcoHandle boot_handler(CvHandle, IcoPacket *) {
  IcoHandle boot = head_ptr;
  head_ptr = ICO_NONE;
  doing_run = 0;
  run_proc_table[T_DRAW] = {draw_handler, RUN_F_WINDOW};
  for (int i = 0; i < runs; ++i) XXR_LoadRunCourse(course.c_str());
  if (ICOisact(head_ptr)) ICOdlc_all(head_ptr);
  head_ptr = boot;
  doing_run = 1;
  return ICO_NONE;
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
  // The display start-up reads the path file: by default the one the build
  // writes, seen from the build directory the benchmarks run from.
  setenv("BRV_PATHFILE", "runtime/corvano.pth", 0);
  testkit::TempDir dir;
  course = dir.file("course.qd");
  testkit::write_file(course, qdw::write(qdw::parse("icon type=124 name=\"first\" next=2\n"
                                                    "icon type=125 name=\"draw\" next=none\n")));
  std::string boot = dir.file("boot.qd");
  testkit::write_file(boot, qdw::write(qdw::parse("icon type=125 name=\"boot\"\n")));
  run_proc_table[T_FIRST] = {first_handler, 0};
  run_proc_table[T_DRAW] = {boot_handler, 0};
  char prog[] = "runshow";
  char *args[] = {prog, const_cast<char *>(boot.c_str()), nullptr};
  runshow_main(2, args);

  if (figures.empty()) {
    std::printf("no figures\n");
    return 1;
  }
  std::vector<double> sorted = figures;
  std::sort(sorted.begin(), sorted.end());
  // The first run also pays for the toolkit's first dialog of the program.
  std::printf("default run window, first icon to mapped window: first run %.1f ms; %zu runs: min %.1f ms, "
              "median %.1f ms, max %.1f ms%s\n",
              figures.front(), sorted.size(), sorted.front(), sorted[sorted.size() / 2], sorted.back(),
              all_viewable ? "" : " (a window was not viewable)");
  const bool met = all_viewable && sorted[sorted.size() / 2] < 100 && figures.front() < 1000;
  std::printf("bar: the median under 100 ms, the first run under 1000 ms, every window viewable: %s\n",
              met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
