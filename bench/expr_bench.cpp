// Micro-benchmark of the expression engine: what a Variable icon computing
// "@I + 1" and an If on "@I < N" cost per pair (evaluate, store the number
// as text, compare), and how fast a typical expression compiles. The bars,
// on this process's processor time (the machine may be busy): at least
// 500,000 pairs a second, and 100,000 compilations a second, so that the
// expressions of a flow never hold up its icons (the whole engine runs
// such pairs faster still, flow_bench).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/var.h"
#include "icons/shr_expr.h"
#include "lib/cvstr.h"
#include "bench/benchkit.h"

namespace {

std::vector<char> compile(const char *expr, std::vector<char> &work) {
  std::vector<char> text(expr, expr + std::strlen(expr) + 1);
  if (SHR_e4parse(text.data()) != 0) std::exit(1);
  return std::vector<char>(work.data() + runMath.start, work.data() + runMath.start + runMath.length);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::vector<char> work(SHR_MATH_BUFFER), area(SHR_EVAL_AREA + 1);
  runMath.buffer = work.data();
  std::vector<char> add = compile("@I + 1", work), test = compile("@I < 1E12", work);
  char name[] = "@I\0";
  VarHandle i = VARins_var(&VAR_TABLE, name);
  VARput_vvalue(i, "0");

  auto t0 = std::chrono::steady_clock::now();
  double cpu0 = benchkit::cpuSelf();
  long taken = 0;
  for (long k = 0; k < n; ++k) {
    int status;
    char text[40];
    SHR_e4exec(add.data(), area.data(), &status);
    VARput_vvalue(i, SHR_FNum2Buf(SHR_number_of(area.data()), text, 33));
    SHR_e4exec(test.data(), area.data(), &status);
    taken += SHR_logical_of(area.data());
  }
  double s = seconds_since(t0), cpu = benchkit::cpuSelf() - cpu0;
  const double pairs = n / cpu;
  const bool pairs_met = pairs >= 500000;
  std::printf("expr_bench: %ld Variable+If pairs in %.3f s (%.3f s of processor time): %.0f pairs/s (@I = %s, "
              "%ld true) (bar: at least 500,000 pairs/s of processor time) %s\n",
              n, s, cpu, pairs, VARget_vvalue(i), taken, pairs_met ? "met" : "NOT MET");

  t0 = std::chrono::steady_clock::now();
  cpu0 = benchkit::cpuSelf();
  for (long k = 0; k < n / 10; ++k) compile("ROUND(@X * 2, 1) >= 3 .AND. UPPER(@N) $ 'ABC'", work);
  s = seconds_since(t0);
  cpu = benchkit::cpuSelf() - cpu0;
  const double compilations = (n / 10) / cpu;
  const bool compile_met = compilations >= 100000;
  std::printf("expr_bench: %ld compilations in %.3f s (%.3f s of processor time): %.0f/s (bar: at least 100,000/s "
              "of processor time) %s\n",
              n / 10, s, cpu, compilations, compile_met ? "met" : "NOT MET");
  return pairs_met && compile_met ? 0 : 1;
}
