// Benchmark of the picture tools against netpbm and ImageMagick, whole
// processes on both sides (PPM in, PPM out), CPU time (user + system) of
// each process, the load average printed before and after.
//
// Geometry, on a 4000 x 3000 picture: pvtool pad, autocrop, sub, crop and
// rotate beside pnmpad, pnmcrop, pamcut and pamflip, in paired rounds (the
// order alternating), the median of the rounds' ratios against the bar
// (1.0; rotate is shown without one). Outputs must be equal byte for byte.
//
// Reductions, on a smaller picture: pvtool quick, slow and best beside
// pnmremap, pnmquant and ImageMagick, with the error each leaves
// (ImageMagick's normalised RMSE against the original); times and errors
// to compare, no bar. pnmremap and pnmquant take minutes a round on 12
// megapixels, so the reductions run on 500 x 375 pixels, 3 rounds, unless
// told otherwise.
//
//   pvtools_bench [--runs N] [--reduce WxH] [--reduce-runs N] [--pvtool PATH]
//                 [--dir DIR] [--only TEXT]
// --only runs the rows whose name contains TEXT. The source pictures are
// made once with ImageMagick's plasma and kept in DIR (default:
// $XDG_CACHE_HOME/runshow-bench or ~/.cache/runshow-bench); outputs go to a
// directory of their own in /dev/shm when it is there (pvtool syncs its
// output file and the peers do not; on tmpfs a sync costs nothing).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchkit.h"

namespace {

struct Run {
  int status = -1;
  double cpu = 0;  // user + system seconds of the child
};

// Runs argv directly, standard output to `out` (or /dev/null) and standard
// error to `err` when given.
Run run(const std::vector<std::string> &argv, const std::string &out = "", const std::string &err = "") {
  std::vector<char *> a;
  for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
  a.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1), close(fd);
    fd = open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 2), close(fd);
    execvp(a[0], a.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  return r;
}

std::string slurp(const std::string &path) {
  std::string s;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
  }
  return s;
}

// Normalised RMSE of `b` against `a`, or -1.
double rmse(const std::string &a, const std::string &b, const std::string &tmp) {
  run({"compare", "-metric", "RMSE", a, b, "null:"}, "", tmp);
  const std::string t = slurp(tmp);
  const size_t p = t.find('(');
  return p == std::string::npos ? -1 : atof(t.c_str() + p + 1);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void loadLine(const char *when) {
  double l[3] = {0, 0, 0};
  getloadavg(l, 3);
  printf("load average %s: %.2f %.2f %.2f\n", when, l[0], l[1], l[2]);
}

// "OUT" in an argument list stands for the output file; a tool without it
// writes on standard output.
std::vector<std::string> withOut(std::vector<std::string> argv, const std::string &out, bool *toStdout) {
  *toStdout = true;
  for (std::string &s : argv)
    if (s == "OUT") {
      s = (argv[0] == "convert" ? "ppm:" : "") + out;
      *toStdout = false;
    }
  return argv;
}

Run runTool(const std::vector<std::string> &argv, const std::string &out) {
  bool toStdout;
  const std::vector<std::string> a = withOut(argv, out, &toStdout);
  return run(a, toStdout ? out : "");
}

bool makeOnce(const std::string &path, const std::vector<std::string> &argv, const std::string &stdoutTo = "") {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return true;
  fprintf(stderr, "making %s once\n", path.c_str());
  return run(argv, stdoutTo).status == 0;
}

struct Pair {
  std::string name;
  std::vector<std::string> ours, peer;
  double bar;  // 0: none
};

// Paired rounds of one row; false when a side fails or the outputs differ.
bool pairRow(const Pair &p, const std::string &outDir, int runs, bool *over) {
  const std::string a = outDir + "/ours.ppm", b = outDir + "/peer.ppm";
  std::vector<double> ours, peers, ratios;
  for (int r = 0; r < runs; ++r) {
    double t[2];
    for (int k = 0; k < 2; ++k) {
      const bool mine = (k == 0) == (r % 2 == 0);
      const Run res = runTool(mine ? p.ours : p.peer, mine ? a : b);
      if (res.status != 0) {
        fprintf(stderr, "%s: %s failed (%d)\n", p.name.c_str(), (mine ? p.ours : p.peer)[0].c_str(), res.status);
        return false;
      }
      t[mine ? 0 : 1] = res.cpu;
    }
    ours.push_back(t[0]);
    peers.push_back(t[1]);
    ratios.push_back(t[0] / t[1]);
  }
  if (slurp(a) != slurp(b)) {
    fprintf(stderr, "%s: the outputs of pvtool and %s differ\n", p.name.c_str(), p.peer[0].c_str());
    return false;
  }
  const double ratio = median(ratios);
  *over = p.bar > 0 && ratio > p.bar;
  char bar[16] = "-";
  if (p.bar > 0) snprintf(bar, sizeof bar, "%.1f", p.bar);
  printf("  %-34s %8.3f %8.3f  %-8s %6.2f %5s%s\n", p.name.c_str(), median(ours), median(peers), p.peer[0].c_str(),
         ratio, bar, *over ? "  OVER" : "");
  fflush(stdout);
  unlink(a.c_str());
  unlink(b.c_str());
  return true;
}

struct Tool {
  std::string name;
  std::vector<std::string> argv;  // "OUT" stands for the output file
  std::vector<double> times = {};
  double error = -1;
};

}  // namespace

int main(int argc, char **argv) {
  int runs = 5, reduceRuns = 3, rw = 500, rh = 375;
  std::string pvtool, dir, only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--reduce-runs")) reduceRuns = std::max(1, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--reduce") && sscanf(argv[i + 1], "%dx%d", &rw, &rh) != 2) rw = 500, rh = 375;
    if (!strcmp(argv[i], "--pvtool")) pvtool = argv[i + 1];
    if (!strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  if (pvtool.empty()) pvtool = benchkit::besideSelf("../tools/pvtool");
  if (dir.empty()) {
    const char *c = getenv("XDG_CACHE_HOME"), *h = getenv("HOME");
    dir = std::string(c && *c ? c : (std::string(h ? h : "/tmp") + "/.cache")) + "/runshow-bench";
  }
  run({"mkdir", "-p", dir});
  struct stat st;
  std::string outDir = stat("/dev/shm", &st) == 0 && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  outDir += "/pvtools_benchXXXXXX";
  if (!mkdtemp(outDir.data())) return 1;
  // Temporary files of pvtool (a generated pad background) go there too.
  setenv("TMPDIR", outDir.c_str(), 1);

  const std::string src = dir + "/plasma4000x3000.ppm", bordered = dir + "/bordered4200x3200.ppm";
  const std::string small = dir + "/plasma" + std::to_string(rw) + "x" + std::to_string(rh) + ".ppm";
  const std::string pal = outDir + "/palette332.ppm", tmp = outDir + "/compare.txt";
  if (!makeOnce(src, {"convert", "-seed", "1", "-size", "4000x3000", "plasma:fractal", "-depth", "8", src}) ||
      !makeOnce(bordered, {"pnmpad", "-black", "-left", "100", "-right", "100", "-top", "100", "-bottom", "100", src},
                bordered) ||
      !makeOnce(small, {"convert", "-seed", "1", "-size", std::to_string(rw) + "x" + std::to_string(rh),
                        "plasma:fractal", "-depth", "8", small})) {
    fprintf(stderr, "cannot make the source pictures\n");
    return 1;
  }
  {
    // The quick method's fixed 3-3-2 palette for pnmremap.
    std::string p = "P6\n256 1\n255\n";
    for (int i = 0; i < 256; ++i) {
      p += static_cast<char>(((i & 0xe0) * 255 + 112) / 224);
      p += static_cast<char>((((i << 3) & 0xe0) * 255 + 112) / 224);
      p += static_cast<char>((((i << 6) & 0xc0) * 255 + 96) / 192);
    }
    FILE *f = fopen(pal.c_str(), "wb");
    if (!f) return 1;
    fwrite(p.data(), 1, p.size(), f);
    fclose(f);
  }
  auto wanted = [&](const std::string &name) { return only.empty() || name.find(only) != std::string::npos; };
  run({"cat", src, bordered});  // warm the cache
  loadLine("before");
  int over = 0;
  bool failed = false;

  const std::vector<Pair> pairs = {
      {"pvtool pad solid 4200x3200", {pvtool, src, "OUT", "pad", "solid", "0,0,0", "4200", "3200", "100", "0"},
       {"pnmpad", "-black", "-width", "4200", "-height", "3200", src}, 1.0},
      {"pvtool autocrop (100-pixel border)", {pvtool, bordered, "OUT", "autocrop"}, {"pnmcrop", bordered}, 1.0},
      {"pvtool sub 500 400 3000 2000", {pvtool, src, "OUT", "sub", "500", "400", "3000", "2000"},
       {"pamcut", "-left", "500", "-top", "400", "-width", "3000", "-height", "2000", src}, 1.0},
      {"pvtool crop 500 400 3000 2000", {pvtool, src, "OUT", "crop", "500", "400", "3000", "2000"},
       {"pamcut", "-left", "500", "-top", "400", "-width", "3000", "-height", "2000", src}, 1.0},
      {"pvtool rotate cw", {pvtool, src, "OUT", "rotate", "cw"}, {"pamflip", "-cw", src}, 0},
  };
  bool anyPair = false;
  for (const Pair &p : pairs) {
    if (!wanted(p.name)) continue;
    if (!anyPair)
      printf("geometry, 4000x3000 PPM in and out, CPU seconds, median of %d paired rounds:\n  %-34s %8s %8s  %-8s "
             "%6s %5s\n",
             runs, "tool", "pvtool", "peer", "peer", "ratio", "bar");
    anyPair = true;
    bool o = false;
    if (!pairRow(p, outDir, runs, &o)) failed = true;
    over += o;
  }

  std::vector<Tool> tools = {
      {"pvtool quick 256 (3-3-2, FS)", {pvtool, small, "OUT", "quick", "256"}},
      {"pnmremap -fs 3-3-2", {"pnmremap", "-fs", "-mapfile=" + pal, small}},
      {"pvtool slow 256 (FS)", {pvtool, small, "OUT", "slow", "256"}},
      {"pnmquant -fs 256", {"pnmquant", "-fs", "256", small}},
      {"convert -dither FloydSteinberg -colors 256", {"convert", small, "-dither", "FloydSteinberg", "-colors", "256", "OUT"}},
      {"pvtool best 256 (no dither)", {pvtool, small, "OUT", "best", "256"}},
      {"pnmquant -nofs 256", {"pnmquant", "-nofs", "256", small}},
      {"convert +dither -colors 256", {"convert", small, "+dither", "-colors", "256", "OUT"}},
  };
  tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const Tool &t) { return !wanted(t.name); }), tools.end());
  if (!tools.empty()) {
    printf("reductions, %dx%d PPM in and out (pnmremap and pnmquant take minutes a round at 4000x3000), CPU "
           "seconds, median of %d rounds, no bar:\n",
           rw, rh, reduceRuns);
    for (int r = 0; r < reduceRuns && !failed; ++r) {
      for (size_t i = 0; i < tools.size(); ++i) {
        Tool &t = tools[r % 2 ? tools.size() - 1 - i : i];  // alternate the order between rounds
        const std::string out = outDir + "/reduced.ppm";
        const Run res = runTool(t.argv, out);
        if (res.status != 0) {
          fprintf(stderr, "%s failed (%d)\n", t.name.c_str(), res.status);
          failed = true;
          break;
        }
        t.times.push_back(res.cpu);
        if (r == 0) t.error = rmse(small, out, tmp);
        unlink(out.c_str());
      }
    }
    printf("  %-46s %10s %10s\n", "tool", "user+sys s", "RMSE");
    for (Tool &t : tools)
      if (!t.times.empty()) printf("  %-46s %10.2f %10.4f\n", t.name.c_str(), median(t.times), t.error);
  }
  unlink(pal.c_str());
  unlink(tmp.c_str());
  rmdir(outDir.c_str());
  loadLine("after");
  if (failed) return 1;
  printf("%s\n", over ? "bar missed" : "every bar met");
  return over ? 2 : 0;
}
