// Benchmark: loads of big files that are mostly a sparse hole, as a copy
// that preallocated its room leaves them. The sample animation with 64 MB
// of zero bytes after its content (six zero bytes read as a record that
// never plays), and a variable file of zero bytes (one line whose every
// byte is dropped): the wall-clock and processor time of each load, and
// what it kept. No display is needed; the message file (RUNSHOW_RUNTIME_DIR,
// by default runtime/ of the build directory it runs in) gives the reports
// their texts, and the sample animation is samples/hello_anim.ani there.
//   longread_bench [MB of animation tail] [MB of variable file]
// The bar: the animation loaded within a second (it ends at the store's
// bound of a million records, some 6 MB into the tail), and the variable
// file at 100 MB/s or more (every byte of it is read: a hole reads as zero
// bytes, which the kernel makes), so that a load takes seconds, not
// minutes, even before the user's escape ends it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/var.h"
#include "icons/varfile.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/support/testkit.h"
#include "zoetra/anifile.h"
#include "bench/benchkit.h"

namespace {

struct Timing {
  double wall, cpu;
};

template <class F> Timing timed(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = benchkit::cpuSelf();
  f();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), benchkit::cpuSelf() - c0};
}

void report(const char *what, double mb, const Timing &t, bool met) {
  std::printf("%-40s %6.0f MB %9.3f s wall %9.3f s cpu  %s\n", what, mb, t.wall, t.cpu, met ? "met" : "NOT MET");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const long ani_mb = argc > 1 ? std::atol(argv[1]) : 64;
  const long var_mb = argc > 2 ? std::atol(argv[2]) : 1024;
  const char *runtime = std::getenv("RUNSHOW_RUNTIME_DIR");
  const std::string rt = runtime && *runtime ? runtime : "runtime";
  if (load_msg_file((rt + "/system/cv_strings.slb").c_str()) != 1) {
    std::fprintf(stderr, "longread_bench: run from the build directory or set RUNSHOW_RUNTIME_DIR\n");
    return 1;
  }
  std::string sample = testkit::read_file(rt + "/../samples/hello_anim.ani");
  if (sample.empty()) {
    std::fprintf(stderr, "longread_bench: no samples/hello_anim.ani beside %s (build the sample first)\n", rt.c_str());
    return 1;
  }
  char dir[] = "/tmp/longreadXXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string ani = std::string(dir) + "/tail.ani", var = std::string(dir) + "/big.var",
                    pth = std::string(dir) + "/bench.pth";
  testkit::write_file(pth, "@_VARIABLE_PATH\n" + std::string(dir) + "\n");
  setenv("BRV_PATHFILE", pth.c_str(), 1);
  bool ok = true;

  testkit::write_file(ani, sample);
  if (truncate(ani.c_str(), static_cast<off_t>(sample.size()) + (off_t{ani_mb} << 20)) != 0) return 1;
  long records = 0;
  int accepted = 0;
  const Timing a = timed([&] {
    AniRecord *chain = data_read_file_ok(ani.c_str(), &accepted);
    for (AniRecord *r = chain; r; r = r->next) ++records;
    data_destroy(chain);
  });
  report("sample animation + zero-filled tail", static_cast<double>(ani_mb), a, a.wall < 1);
  ok = ok && a.wall < 1;
  std::printf("  %ld records kept, the sample's and the tail's up to the store's bound (accepted: %d)\n", records,
              accepted);

  testkit::write_file(var, "@A\n1\n");
  if (truncate(var.c_str(), off_t{var_mb} << 20) != 0) return 1;
  VarHandle tree = VAR_NONE;
  int result = 0;
  const Timing v = timed([&] { result = RUNload_vars(&tree, var.c_str(), nullptr, 0, PK_VARIABLE); });
  const double rate = static_cast<double>(var_mb) / v.wall;
  report("variable file of zero bytes", static_cast<double>(var_mb), v, rate >= 100);
  ok = ok && rate >= 100;
  std::printf("  %.0f MB/s, load result %d\n", rate, result);
  VARdlc_vall(tree);

  unlink(ani.c_str());
  unlink(var.c_str());
  unlink(pth.c_str());
  rmdir(dir);
  return ok ? 0 : 1;
}
