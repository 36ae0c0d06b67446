// Readers against netpbm as whole programs, and refusals of files that
// claim more than they hold.
//
// 1. `pvtool IN OUT to24` against netpbm's reader writing the same PPM, on
//    4000 x 3000 PCX files written by ppmtopcx, in paired runs whose order
//    alternates; the median of each side's user+system time counts (the
//    machine may be busy: processor time, not the clock). Bar for the
//    24-bit file: a ratio of at most 1.0. The 8-bit file (a palette picture
//    keeps its whole width) is shown without a bar: its time goes mostly to
//    widening 8-bit pixels, which the tools' benchmarks hold to theirs.
// 2. Every small file of the readers' size test refused (the reader called
//    in this process, the median of several loads). Bar: 0.1 s each.
// The load average is printed with the figures. Exit 1 when a row is over
// its bar, 2 when something could not be run.
//   pvreaders_bench [--runs N] [--pvtool PATH] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/pv.h"
#include "lib/msgfile.h"
#include "tests/lib/Pv/badsize.h"

namespace {

constexpr int W = 4000, H = 3000;

// User+system seconds of a program run with its input and output
// redirected; negative when it fails.
double cpuOf(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
  const pid_t pid = benchkit::spawn(argv, in, out);
  if (pid < 0) return -1;
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A photograph-like picture: gradients, bands and noise; `few` keeps 3 bits
// of red and green and 2 of blue (256 colours at most).
bool writeSource(const std::string &path, bool few) {
  std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
  unsigned s = 12345;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      size_t i = (static_cast<size_t>(y) * W + x) * 3;
      rgb[i] = static_cast<unsigned char>(x * 255 / W + ((s >> 16) & 7));
      rgb[i + 1] = static_cast<unsigned char>(y * 200 / H + (((x / 97 + y / 61) & 1) ? 40 : 0));
      rgb[i + 2] = static_cast<unsigned char>(((x + y) / 50) % 256);
      if (few) rgb[i] &= 0xe0, rgb[i + 1] &= 0xe0, rgb[i + 2] &= 0xc0;
    }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", W, H);
  bool ok = fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 7;
  std::string pvtool, dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--pvtool")) pvtool = argv[i + 1];
    if (!strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  if (pvtool.empty()) pvtool = benchkit::besideSelf("../tools/pvtool");
  bool made = dir.empty();
  if (made) {
    char tmpl[] = "/tmp/pvreadersXXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    dir = tmpl;
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 0) load[0] = load[1] = load[2] = -1;
  printf("pvreaders_bench: load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  int over = 0;
  // ---- whole programs
  struct Row {
    const char *name;
    std::vector<std::string> writer;
    bool few;
    const char *file;
    double bar;  // 0: none
  } rows[] = {
      {"PCX 24-bit", {"ppmtopcx", "-24bit"}, false, "24.pcx", 1.0},
      {"PCX 8-bit", {"ppmtopcx", "-8bit"}, true, "8.pcx", 0},
  };
  std::string full = dir + "/full.ppm", few = dir + "/few.ppm";
  if (!writeSource(full, false) || !writeSource(few, true)) return 2;
  printf("  whole programs, %dx%d, median user+sys of %d paired runs, seconds\n", W, H, runs);
  printf("  %-24s %10s %10s %8s %6s\n", "file", "pvtool", "netpbm", "ratio", "bar");
  for (const Row &r : rows) {
    std::string in = dir + "/" + r.file, out = dir + "/out.ppm";
    if (!benchkit::run(r.writer, r.few ? few : full, in)) {
      fprintf(stderr, "pvreaders_bench: %s failed\n", r.writer[0].c_str());
      return 2;
    }
    std::vector<double> ours, theirs;
    for (int k = 0; k < runs; k++) {
      for (int side = 0; side < 2; side++) {
        bool mine = (side == 0) == (k % 2 == 0);
        double t = mine ? cpuOf({pvtool, in, out, "to24"}, "", "") : cpuOf({"pcxtoppm", in}, "", out);
        if (t < 0) {
          fprintf(stderr, "pvreaders_bench: %s failed on %s\n", mine ? "pvtool" : "pcxtoppm", in.c_str());
          return 2;
        }
        (mine ? ours : theirs).push_back(t);
      }
    }
    double a = medianOf(ours), b = medianOf(theirs), ratio = a / b;
    bool bad = r.bar > 0 && ratio > r.bar;
    if (bad) over++;
    if (r.bar > 0)
      printf("  %-24s %10.3f %10.3f %8.2f %6.1f%s\n", r.name, a, b, ratio, r.bar, bad ? "  over the bar" : "");
    else
      printf("  %-24s %10.3f %10.3f %8.2f %6s\n", r.name, a, b, ratio, "-");
    unlink(in.c_str());
    unlink(out.c_str());
  }
  unlink(full.c_str());
  unlink(few.c_str());

  // ---- refusals
  load_msg_file(nullptr);
  snprintf(tmpdir, sizeof tmpdir, "%s", dir.c_str());
  printf("  refusals of files claiming more than they hold, median of %d loads, seconds (bar 0.1)\n", runs);
  for (const badsize::Case &c : badsize::cases()) {
    if (!c.refusal) continue;
    std::string path = dir + "/" + c.file;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(c.bytes.data(), 1, c.bytes.size(), f) != c.bytes.size() || fclose(f) != 0) return 2;
    bool refused = true;
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);  // the PCX reader's message goes to standard output here
    double t = benchkit::median(
        [&] {
          PictureInfo p{};
          p.pageCount = 1;
          if (c.load(path.c_str(), &p)) refused = false;
          free(p.pixels);
          free(p.comment);
        },
        runs, true);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    bool bad = !refused || t > 0.1;
    if (bad) over++;
    printf("  %-52s %8.4f%s\n", c.name, t, !refused ? "  NOT REFUSED" : t > 0.1 ? "  over the bar" : "");
    unlink(path.c_str());
  }
  if (made) rmdir(dir.c_str());
  return over ? 1 : 0;
}
