// Benchmark: loading a QD file of 10,000 icons, and walking 1,000,000 icon
// executions of a handler that does nothing. The bars: the load under
// 20 ms (the best of twenty), and the walk at least 20 million icons a
// second of processor time: what the engine itself adds to each icon is
// nothing next to what the icons do.
//   walk_bench [icons] [executions]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/dispatch.h"
#include "core/packet.h"
#include "core/restore.h"
#include "core/walk.h"
#include "lib/pathfile.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"
#include "bench/benchkit.h"

namespace {

constexpr std::uint16_t T_BENCH = 6;
long executions = 0;
long limit = 0;
IcoHandle loop_head = ICO_NONE;

// Counts and goes on; at the end of the chain it starts again from the head
// until enough icons have run.
IcoHandle bench_handler(CvHandle, IcoPacket *p) {
  if (++executions >= limit) return ICO_NONE;
  return ICOisact(p->next) ? p->next : loop_head;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  int icons = argc > 1 ? std::atoi(argv[1]) : 10000;
  limit = argc > 2 ? std::atol(argv[2]) : 1000000;

  testkit::TempDir dir;
  std::string pth = dir.file("bench.pth");
  testkit::write_file(pth, "@_QUENDAL_PATH\n" + dir.path() + "\n");
  setenv("BRV_PATHFILE", pth.c_str(), 1);

  qdw::File f;
  for (int i = 0; i < icons; ++i) {
    qdw::Icon ic;
    ic.type = T_BENCH;
    ic.name = "icon " + std::to_string(i + 1);
    ic.next = i + 1 < icons ? static_cast<std::uint16_t>(i + 2) : qdw::NONE;
    ic.prev = i > 0 ? static_cast<std::uint16_t>(i) : qdw::NONE;
    qdw::Slot s;
    s.data = "slot text";
    ic.slots = {s, s};
    f.icons.push_back(ic);
  }
  std::string qd = dir.file("bench.qd");
  testkit::write_file(qd, qdw::write(f));

  const int loads = 20;
  double best = 1e9;
  IcoHandle head = ICO_NONE;
  for (int i = 0; i < loads; ++i) {
    auto t = std::chrono::steady_clock::now();
    head = RSTrestore(qd.c_str(), PK_QUENDAL);
    double s = seconds_since(t);
    if (s < best) best = s;
    if (!ICOisact(head)) {
      std::fprintf(stderr, "walk_bench: the QD file did not load\n");
      return 1;
    }
    if (i + 1 < loads) ICOdlc_all(head);
  }
  const bool load_met = best < 0.02;
  std::printf("load: %d icons in %.2f ms (best of %d) (bar: under 20 ms) %s\n", icons, best * 1000, loads,
              load_met ? "met" : "NOT MET");

  run_proc_table[T_BENCH] = {bench_handler, 0};
  loop_head = head;
  auto t = std::chrono::steady_clock::now();
  const double cpu0 = benchkit::cpuSelf();
  RUNmeta_p(head);
  double s = seconds_since(t);
  const double rate = executions / (benchkit::cpuSelf() - cpu0);
  const bool walk_met = rate >= 20e6;
  std::printf("walk: %ld icon executions in %.3f s: %.1f million icons per second, %.1f million of processor time "
              "(bar: at least 20 million) %s\n",
              executions, s, executions / s / 1e6, rate / 1e6, walk_met ? "met" : "NOT MET");
  ICOdlc_all(head);
  return load_met && walk_met ? 0 : 1;
}
