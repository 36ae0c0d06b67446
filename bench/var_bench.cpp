// Benchmark of the variable store: n distinct variables (and n elements of
// one array) set in shuffled order and read back, and a variable file of n
// variables loaded, for growing n. The store should grow linearly: ten
// times the variables within fifteen times the time, and 100,000 in under
// half a second (processor time, the best of eleven runs of each size).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/var.h"
#include "icons/varfile.h"
#include "lib/pathfile.h"
#include "bench/benchkit.h"

namespace {

// Processor time of this process: on a shared machine the wall clock
// measures the other programs as much as this one.
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<long> shuffled(long n) {
  std::vector<long> order(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  return order;
}

std::string name_of(long i, bool element) {
  char buf[40];
  std::snprintf(buf, sizeof buf, element ? "@ARRAY[%ld]" : "@V%ld", i);
  return buf;
}

// Frees a tree, and has the allocator merge the freed blocks now: the C
// library merges small freed blocks at the next request of a kilobyte or
// more, which would otherwise fall inside the next run's timing.
void release(VarHandle tree) {
  VARdlc_vall(tree);
  std::free(std::malloc(4096));
}

// Sets n variables (or elements) and reads every one back; seconds.
double set_and_read(long n, bool element) {
  VarHandle tree = VAR_NONE;
  std::vector<long> order = shuffled(n);
  const double t0 = cpu_now();
  for (long i : order) {
    std::string name = name_of(i, element);
    name.push_back('\0');
    VARput_vvalue(VARins_var(&tree, name.data()), std::to_string(i).c_str());
  }
  for (long i : order) {
    const char *v = VARget_vvalue(VARlocate_variable(tree, name_of(i, element).c_str()));
    if (std::atol(v) != i) {
      std::fprintf(stderr, "wrong value for %s\n", name_of(i, element).c_str());
      std::exit(1);
    }
  }
  double s = cpu_now() - t0;
  release(tree);
  return s;
}

// The same work as set_and_read through the standard library's hash table:
// a constant-time map of the names, not ordered, no store around it. It
// measures the machine, not the store: how much more each name costs once
// n names no longer fit the processor's caches. Seconds.
double reference(long n) {
  std::vector<long> order = shuffled(n);
  const double t0 = cpu_now();
  {
    std::unordered_map<std::string, std::string> map;
    for (long i : order) map[name_of(i, false)] = std::to_string(i);
    for (long i : order) {
      auto at = map.find(name_of(i, false));
      if (at == map.end() || std::atol(at->second.c_str()) != i) std::exit(1);
    }
    const double s = cpu_now() - t0;
    std::free(std::malloc(4096));
    return s;
  }
}

// With n variables set, a subroutine's scope (a list of its own) made,
// used and freed 1,000 times, a variable of the caller read after each:
// freeing the scope must leave the caller's index as it is; seconds.
double scopes(long n) {
  VarHandle tree = VAR_NONE;
  for (long i : shuffled(n)) {
    std::string name = name_of(i, false);
    name.push_back('\0');
    VARput_vvalue(VARins_var(&tree, name.data()), "1");
  }
  const double t0 = cpu_now();
  for (int round = 0; round < 1000; ++round) {
    VarHandle scope = VAR_NONE;
    for (const char *n : {"@A", "@B", "@C"}) {
      char name[8];
      std::snprintf(name, sizeof name, "%s", n);
      VARput_vvalue(VARins_var(&scope, name), "2");
    }
    VARdlc_vall(scope);
    if (*VARget_vvalue(VARlocate_variable(tree, name_of(round % n, false).c_str())) != '1') std::exit(1);
  }
  double s = cpu_now() - t0;
  release(tree);
  return s;
}

// Loads a file of n variables in shuffled order and looks one up, as a
// program that loads a file then uses it; seconds.
double load_file(long n, const std::string &path) {
  std::string text;
  for (long i : shuffled(n)) text += name_of(i, false) + "\n" + std::to_string(i) + "\n";
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) std::exit(1);
  VarHandle tree = VAR_NONE;
  const double t0 = cpu_now();
  if (RUNload_vars(&tree, path.c_str(), nullptr, 0, PK_VARIABLE) != 1) std::exit(1);
  if (std::atol(VARget_vvalue(VARlocate_variable(tree, name_of(n - 1, false).c_str()))) != n - 1) std::exit(1);
  double s = cpu_now() - t0;
  release(tree);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  char dir[] = "/tmp/varbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/bench.var", pth = std::string(dir) + "/bench.pth";
  // Variable files are found through the path file.
  if (std::FILE *f = std::fopen(pth.c_str(), "w")) {
    std::fprintf(f, "@_VARIABLE_PATH\n%s\n", dir);
    std::fclose(f);
  }
  setenv("BRV_PATHFILE", pth.c_str(), 1);
  // "var_bench N" times N variables once, for a profiler or an instruction
  // counter: growth in instructions shows the algorithm's cost apart from
  // the caches'.
  if (argc > 1) {
    const long n = std::atol(argv[1]);
    if (n < 1) return 1;
    std::printf("%ld: set+read %.3f, elements %.3f, load file %.3f, 1,000 scopes %.3f\n", n,
                set_and_read(n, false), set_and_read(n, true), load_file(n, path), scopes(n));
    unlink(path.c_str());
    unlink(pth.c_str());
    rmdir(dir);
    return 0;
  }
  // The C library gives a large freed heap back to the kernel, and the
  // next run faults it in again page by page, while a small heap stays:
  // that would time the kernel's page handling in the large sizes only.
  // Memory freed here stays with the process, for every size alike.
  if (mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1 || mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1) return 1;
  const long sizes[] = {10000, 20000, 40000, 80000, 100000};
  constexpr std::size_t SIZES = std::size(sizes);
  // The best of eleven runs: a shared machine only ever adds time. The
  // sizes take turns, so that a busy spell of the machine falls on all.
  constexpr int RUNS = 11;
  double t[SIZES][5];
  for (auto &row : t) std::fill(std::begin(row), std::end(row), 1e9);
  for (int run = 0; run < RUNS; ++run) {
    for (std::size_t i = 0; i < SIZES; ++i) {
      const long n = sizes[i];
      t[i][0] = std::min(t[i][0], set_and_read(n, false));
      t[i][1] = std::min(t[i][1], set_and_read(n, true));
      t[i][2] = std::min(t[i][2], load_file(n, path));
      t[i][3] = std::min(t[i][3], scopes(n));
      t[i][4] = std::min(t[i][4], reference(n));
    }
  }
  std::printf("%10s %14s %14s %14s %16s %16s\n", "variables", "set+read (s)", "elements (s)", "load file (s)",
              "1,000 scopes (s)", "hash table (s)");
  for (std::size_t i = 0; i < SIZES; ++i)
    std::printf("%10ld %14.4f %14.4f %14.4f %16.4f %16.4f\n", sizes[i], t[i][0], t[i][1], t[i][2], t[i][3],
                t[i][4]);
  const double *first = t[0], *last = t[SIZES - 1];
  unlink(path.c_str());
  unlink(pth.c_str());
  rmdir(dir);
  bool ok = true;
  for (int k = 0; k < 4; ++k) ok = ok && last[k] < 0.5 && last[k] <= 15 * first[k];
  std::printf("100,000 against 10,000: %.1fx, %.1fx, %.1fx, %.1fx (bar: each at most 15x, and 100,000 under 0.5 s) %s\n",
              last[0] / first[0], last[1] / first[1], last[2] / first[2], last[3] / first[3], ok ? "met" : "NOT MET");
  // The standard library's hash table, for the machine's share of the
  // growth: where even a constant-time map grows by more than fifteen,
  // the caches and the machine's neighbours are in the figures above too.
  std::printf("the standard library's hash table, the same names set and read: %.1fx\n", last[4] / first[4]);
  return ok ? 0 : 1;
}
