// Benchmark: how the nested wait serves two displays. Needs a display
// (tests/support/with-xvfb.sh); both connections go to it.
//   subloop_bench [runs]
// For each run: an idle wait ended by a 1 s timer of the main context (wall
// and CPU time: it must sleep, not spin), and a wait ended by a 300 ms timer
// of the second display's context (how late the loop serves it). The bars:
// under 0.1 s of processor time for the 1 s wait (a loop that spins takes
// the whole second) and the second display's timer under 40 ms late.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "lib/xutil.h"
#include "bench/benchkit.h"

namespace {

volatile int loop_flag = 0;
void set_flag(XtPointer, XtIntervalId *) { loop_flag = 1; }

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int no_args = 0;
  CliNodeInfo *first = CVXopen("CORVANE", nullptr, &no_args, nullptr);
  CliNodeInfo *second = CVXopen("CORVANE", nullptr, &no_args, nullptr);
  AppContext = AC = first->app;
  CVset_main_context(first->app);
  top_display = first->display;
  std::vector<double> idle_wall, idle_cpu, second_late;
  for (int i = 0; i < runs; ++i) {
    loop_flag = 0;
    XtAppAddTimeOut(first->app, 1000, set_flag, nullptr);
    double cpu = cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    sub_loop(&loop_flag);
    idle_wall.push_back(since(start));
    idle_cpu.push_back(cpu_seconds() - cpu);

    loop_flag = 0;
    XtAppAddTimeOut(second->app, 300, set_flag, nullptr);
    start = std::chrono::steady_clock::now();
    sub_loop(&loop_flag);
    second_late.push_back(since(start) - 0.3);
  }
  const bool idle_met = median(idle_cpu) < 0.1, late_met = median(second_late) < 0.04;
  std::printf("idle 1 s wait over two displays: wall %.3f s, CPU %.4f s (median of %d) (bar: CPU under 0.1 s) %s\n",
              median(idle_wall), median(idle_cpu), runs, idle_met ? "met" : "NOT MET");
  std::printf("300 ms timer of the second display served %.1f ms late (median) (bar: under 40 ms) %s\n",
              median(second_late) * 1000, late_met ? "met" : "NOT MET");
  return idle_met && late_met ? 0 : 1;
}
