// Benchmark of the picture tools' reductions and geometry against netpbm
// and ImageMagick, whole processes on both sides (PPM in, PPM out), the same
// 4000 x 3000 picture, warm cache, tools alternating within each round and
// the median of the rounds. Prints user+system time and, for reductions, the
// error (ImageMagick's normalised RMSE against the original).
//   pvtools_bench [--runs N] [--pvtool PATH] [--dir DIR] [--only TEXT]
// --only runs the tools whose name contains TEXT (so tools can be timed in
// separate processes side by side on a busy machine).
// The picture is made once with ImageMagick's plasma and kept in DIR
// (default: $XDG_CACHE_HOME/runshow-bench or ~/.cache/runshow-bench).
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
    char buf[4096];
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

struct Tool {
  std::string name;
  std::vector<std::string> argv;  // "OUT" stands for the output file
  bool stdoutOut;                 // the result comes on standard output
  bool reduction;
  std::vector<double> times;
  double error = -1;
};

}  // namespace

int main(int argc, char **argv) {
  int runs = 5;
  std::string pvtool, dir, only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--pvtool")) pvtool = argv[i + 1];
    if (!strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!strcmp(argv[i], "--only")) only = argv[i + 1];
  }
  if (pvtool.empty()) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    std::string s = self;
    pvtool = s.substr(0, s.rfind('/')) + "/../tools/pvtool";
  }
  if (dir.empty()) {
    const char *c = getenv("XDG_CACHE_HOME"), *h = getenv("HOME");
    dir = std::string(c && *c ? c : (std::string(h ? h : "/tmp") + "/.cache")) + "/runshow-bench";
  }
  run({"mkdir", "-p", dir});
  const std::string src = dir + "/plasma4000x3000.ppm", pal = dir + "/palette332.ppm",
                    tmp = dir + "/tmp" + std::to_string(getpid()) + ".txt";
  struct stat st;
  if (stat(src.c_str(), &st) != 0) {
    fprintf(stderr, "making %s once\n", src.c_str());
    if (run({"convert", "-seed", "1", "-size", "4000x3000", "plasma:fractal", "-depth", "8", src}).status != 0) {
      fprintf(stderr, "convert failed\n");
      return 1;
    }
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

  std::vector<Tool> tools = {
      {"pvtool quick 256 (3-3-2, FS)", {pvtool, src, "OUT", "quick", "256"}, false, true, {}},
      {"pnmremap -fs 3-3-2", {"pnmremap", "-fs", "-mapfile=" + pal, src}, true, true, {}},
      {"pvtool slow 256 (FS)", {pvtool, src, "OUT", "slow", "256"}, false, true, {}},
      {"pnmquant -fs 256", {"pnmquant", "-fs", "256", src}, true, true, {}},
      {"convert -dither FloydSteinberg -colors 256", {"convert", src, "-dither", "FloydSteinberg", "-colors", "256", "OUT"},
       false, true, {}},
      {"pvtool best 256 (no dither)", {pvtool, src, "OUT", "best", "256"}, false, true, {}},
      {"pnmquant -nofs 256", {"pnmquant", "-nofs", "256", src}, true, true, {}},
      {"convert +dither -colors 256", {"convert", src, "+dither", "-colors", "256", "OUT"}, false, true, {}},
      {"pvtool rotate cw", {pvtool, src, "OUT", "rotate", "cw"}, false, false, {}},
      {"pamflip -cw", {"pamflip", "-cw", src}, true, false, {}},
      {"pvtool crop 500 400 3000 2000", {pvtool, src, "OUT", "crop", "500", "400", "3000", "2000"}, false, false, {}},
      {"pamcut 500 400 3000 2000", {"pamcut", "-left", "500", "-top", "400", "-width", "3000", "-height", "2000", src},
       true, false, {}},
  };
  if (!only.empty())
    tools.erase(std::remove_if(tools.begin(), tools.end(),
                               [&](const Tool &t) { return t.name.find(only) == std::string::npos; }),
                tools.end());
  if (tools.empty()) return 1;
  run({"cat", src});  // warm the cache
  for (int r = 0; r < runs; ++r) {
    for (size_t i = 0; i < tools.size(); ++i) {
      Tool &t = tools[r % 2 ? tools.size() - 1 - i : i];  // alternate the order between rounds
      const std::string out = dir + "/out" + std::to_string(getpid()) + "-" + std::to_string(&t - tools.data()) + ".ppm";
      std::vector<std::string> a = t.argv;
      for (std::string &s : a)
        if (s == "OUT") s = (t.argv[0] == "convert" ? "ppm:" : "") + out;
      const Run res = run(a, t.stdoutOut ? out : "");
      if (res.status != 0) {
        fprintf(stderr, "%s failed (%d)\n", t.name.c_str(), res.status);
        return 1;
      }
      t.times.push_back(res.cpu);
      if (r == 0 && t.reduction) t.error = rmse(src, out, tmp);
      fprintf(stderr, "round %d: %-46s %8.2f s\n", r + 1, t.name.c_str(), res.cpu);
    }
  }
  printf("%-46s %10s %10s\n", "tool (4000x3000, PPM in and out)", "user+sys s", "RMSE");
  for (Tool &t : tools) {
    std::sort(t.times.begin(), t.times.end());
    const double med = t.times[t.times.size() / 2];
    if (t.reduction)
      printf("%-46s %10.2f %10.4f\n", t.name.c_str(), med, t.error);
    else
      printf("%-46s %10.2f %10s\n", t.name.c_str(), med, "-");
  }
  for (size_t i = 0; i < tools.size(); ++i)
    unlink((dir + "/out" + std::to_string(getpid()) + "-" + std::to_string(i) + ".ppm").c_str());
  unlink(tmp.c_str());
  return 0;
}
