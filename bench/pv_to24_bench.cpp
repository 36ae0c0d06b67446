// Whole-program picture benchmark: `pvtool IN OUT to24` beside the format's
// own reader writing the same PPM, on 4000 x 3000 pictures that Debian's
// writers make at run time. Both sides are whole processes timed by their
// CPU time (user + system, which a busy machine disturbs far less than the
// clock); each round runs the two sides one after the other, alternating
// which goes first, and the median of the rounds' ratios counts. Both
// outputs must be the same bytes, or the times mean nothing.
//
// Rows: the colour-mapped and grey formats (bar 1.0), baseline JPEG
// against djpeg (bar 1.1), a compress-format (.Z) PPM against uncompress
// piped into ppmtoppm (bar 1.5: the picture goes through a temporary file
// first), and the growth of the GIF road from 1 to 16 megapixels (bar: the
// time a megapixel at 16 no more than 1.1 times that at 1).
//
// Outputs and temporary files go to /dev/shm when it is there: pvtool syncs
// its output before renaming it into place and netpbm does not; on tmpfs a
// sync costs nothing, so both sides do the same work.
//
// Usage: pv_to24_bench [--runs N] [--pvtool PATH] [--only TEXT] [--dir DIR]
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

using benchkit::writeFile;

constexpr int W = 4000, H = 3000;

using Argv = std::vector<std::string>;
using Pipeline = std::vector<Argv>;  // each command's output feeds the next

// Runs the commands of a pipeline, the first reading `in` (or nothing), the
// last writing `out`; the CPU seconds of all of them, or -1 when one fails.
double runCpu(const Pipeline &cmds, const std::string &in, const std::string &out) {
  std::vector<pid_t> pids;
  int prev = open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
  if (prev < 0) return -1;
  for (size_t i = 0; i < cmds.size(); i++) {
    int fds[2] = {-1, -1};
    const bool last = i + 1 == cmds.size();
    if (!last && pipe(fds) < 0) return -1;
    const int o = last ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : fds[1];
    if (o < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(prev, 0);
      dup2(o, 1);
      const int e = open("/dev/null", O_WRONLY);
      if (e >= 0) dup2(e, 2);
      if (fds[0] >= 0) close(fds[0]);
      std::vector<char *> a;
      for (const std::string &s : cmds[i]) a.push_back(const_cast<char *>(s.c_str()));
      a.push_back(nullptr);
      execvp(a[0], a.data());
      _exit(127);
    }
    close(prev);
    close(o);
    prev = fds[0];
    if (pid < 0) return -1;
    pids.push_back(pid);
  }
  double cpu = 0;
  bool ok = true;
  for (const pid_t pid : pids) {
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    cpu += ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  }
  return ok ? cpu : -1;
}

void mustRun(const Pipeline &cmds, const std::string &in, const std::string &out) {
  if (runCpu(cmds, in, out) < 0) {
    fprintf(stderr, "pv_to24_bench: %s failed\n", cmds.back()[0].c_str());
    exit(1);
  }
}

bool sameFiles(const std::string &a, const std::string &b) {
  FILE *fa = fopen(a.c_str(), "rb"), *fb = fopen(b.c_str(), "rb");
  bool same = fa && fb;
  std::vector<char> x(1 << 16), y(1 << 16);
  while (same) {
    const size_t na = fread(x.data(), 1, x.size(), fa), nb = fread(y.data(), 1, y.size(), fb);
    if (na != nb || memcmp(x.data(), y.data(), na) != 0) same = false;
    if (na == 0) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

// A photograph-like picture: gradients, edges and noise. With `mapped` it
// keeps to 256 colours (3 bits of red and green, 2 of blue), with `grey`
// it is one channel; `nibbles` keeps every component a multiple of 17 (an
// ILBM palette holds 4 bits a component).
void writeSource(const std::string &path, int w, int h, bool mapped, bool grey, bool nibbles) {
  const int ch = grey ? 1 : 3;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * ch);
  unsigned s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      const int noise = static_cast<int>((s >> 16) & 15);
      const int band = ((x / 97 + y / 61) & 1) ? 64 : 0;
      int v[3] = {(x * 255 / w + noise) & 255, ((y * 255 / h) ^ band) & 255, ((x + y) / 30 + noise) & 255};
      if (mapped) v[0] &= 0xe0, v[1] &= 0xe0, v[2] &= 0xc0;
      if (nibbles)
        for (int &c : v) c = c / 16 * 17;
      unsigned char *p = &px[(static_cast<size_t>(y) * w + x) * ch];
      for (int c = 0; c < ch; c++) p[c] = static_cast<unsigned char>(v[c]);
    }
  writeFile(path, std::string(grey ? "P5" : "P6") + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n",
            px);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Row {
  const char *name;
  const char *source;  // which source picture the writer reads
  Pipeline writer;     // source on standard input, the file on standard output
  const char *file;
  Pipeline peer;       // "IN" stands for the file; its output is the PPM
  double bar;
  bool peerReadsStdin = false;
};

struct Sides {
  double ours, theirs, ratio;
};

// Paired rounds of pvtool and the peer on one file.
Sides pairedRuns(const std::string &pvtool, const std::string &file, Pipeline peer, bool peerStdin,
                 const std::string &dir, int runs) {
  for (Argv &a : peer)
    for (std::string &s : a)
      if (s == "IN") s = file;
  const std::string ourOut = dir + "/ours.ppm", theirOut = dir + "/theirs.ppm";
  const Pipeline ours = {{pvtool, file, ourOut, "to24"}};
  std::vector<double> a, b, r;
  for (int i = 0; i < runs; i++) {
    double t[2];
    for (int k = 0; k < 2; k++) {
      const bool mine = (k == 0) == (i % 2 == 0);
      const double c = mine ? runCpu(ours, "", "/dev/null") : runCpu(peer, peerStdin ? file : "", theirOut);
      if (c < 0) {
        fprintf(stderr, "pv_to24_bench: %s failed on %s\n", mine ? "pvtool" : peer.front()[0].c_str(), file.c_str());
        exit(1);
      }
      t[mine ? 0 : 1] = c;
    }
    a.push_back(t[0]);
    b.push_back(t[1]);
    r.push_back(t[0] / t[1]);
  }
  if (!sameFiles(ourOut, theirOut)) {
    fprintf(stderr, "pv_to24_bench: pvtool and %s differ on %s\n", peer.back()[0].c_str(), file.c_str());
    exit(1);
  }
  unlink(ourOut.c_str());
  unlink(theirOut.c_str());
  return {median(a), median(b), median(r)};
}

}  // namespace

int main(int argc, char **argv) {
  int runs = 5;
  std::string pvtool, dir, only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--runs")) runs = std::max(1, atoi(argv[i + 1]));
    if (!strcmp(argv[i], "--pvtool")) pvtool = argv[i + 1];
    if (!strcmp(argv[i], "--only")) only = argv[i + 1];
    if (!strcmp(argv[i], "--dir")) dir = argv[i + 1];
  }
  if (pvtool.empty()) pvtool = benchkit::besideSelf("../tools/pvtool");
  const bool ownDir = dir.empty();
  if (ownDir) {
    struct stat st;
    std::string tmpl = (stat("/dev/shm", &st) == 0 && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    tmpl += "/pv_to24_benchXXXXXX";
    if (!mkdtemp(tmpl.data())) return 1;
    dir = tmpl;
  }
  // The decompressed copy of a .Z file goes where the outputs go.
  setenv("TMPDIR", dir.c_str(), 1);

  const std::string mapped = dir + "/mapped.ppm", nib = dir + "/nibbles.ppm", full = dir + "/full.ppm",
                    grey = dir + "/grey.pgm";
  writeSource(mapped, W, H, true, false, false);
  writeSource(nib, W, H, true, false, true);
  writeSource(full, W, H, false, false, false);
  writeSource(grey, W, H, false, true, false);

  const Argv ppmtoppm = {"ppmtoppm"};
  const std::vector<Row> rows = {
      {"PGM", "grey", {{"cat"}}, "g.pgm", {ppmtoppm}, 1.0, true},
      {"PBM", "grey", {{"pgmtopbm", "-threshold"}}, "b.pbm", {ppmtoppm}, 1.0, true},
      {"grey JPEG", "grey", {{"cjpeg", "-grayscale"}}, "g.jpg", {{"djpeg", "-rgb", "-pnm", "IN"}}, 1.0},
      {"XBM", "grey", {{"pgmtopbm", "-threshold"}, {"pbmtoxbm"}}, "b.xbm", {{"xbmtopbm", "IN"}, ppmtoppm}, 1.0},
      {"XWD 8-bit", "mapped", {{"pnmtoxwd"}}, "p.xwd", {{"xwdtopnm", "IN"}, {"pamdepth", "255"}}, 1.0},
      {"GIF", "mapped", {{"ppmtogif"}}, "p.gif", {{"giftopnm", "IN"}}, 1.0},
      {"BMP 8-bit", "mapped", {{"ppmtobmp", "-bpp", "8"}}, "p.bmp", {{"bmptopnm", "IN"}}, 1.0},
      {"XPM", "mapped", {{"ppmtoxpm", "-hexonly"}}, "p.xpm", {{"xpmtoppm", "IN"}}, 1.0},
      {"ILBM 8-plane", "nibbles", {{"ppmtoilbm", "-maxplanes", "8"}}, "p.iff", {{"ilbmtoppm", "IN"}}, 1.0},
      {"Sun RLE 8-bit", "mapped", {{"pnmtorast"}}, "p.ras", {{"rasttopnm", "IN"}}, 1.0},
      {"JPEG baseline", "full", {{"cjpeg", "-baseline"}}, "f.jpg", {{"djpeg", "-pnm", "IN"}}, 1.1},
      {".Z (PPM)", "full", {{"compress", "-c"}}, "f.ppm.Z", {{"uncompress", "-c", "IN"}, ppmtoppm}, 1.5},
  };

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  printf("pv_to24_bench: pvtool IN OUT to24 beside the format's own reader, %dx%d, CPU seconds, median of %d paired "
         "rounds, in %s; load average %.2f %.2f %.2f\n",
         W, H, runs, dir.c_str(), load[0], load[1], load[2]);
  printf("  %-16s %9s %9s  %-30s %6s %5s\n", "format", "pvtool", "peer", "peer", "ratio", "bar");
  int over = 0;
  for (const Row &r : rows) {
    if (!only.empty() && std::string(r.name).find(only) == std::string::npos) continue;
    const std::string src = !strcmp(r.source, "grey")      ? grey
                            : !strcmp(r.source, "mapped")  ? mapped
                            : !strcmp(r.source, "nibbles") ? nib
                                                           : full;
    const std::string file = dir + "/" + r.file;
    mustRun(r.writer, src, file);
    const Sides s = pairedRuns(pvtool, file, r.peer, r.peerReadsStdin, dir, runs);
    std::string peerName;
    for (const Argv &a : r.peer) peerName += (peerName.empty() ? "" : " | ") + a[0];
    const bool miss = s.ratio > r.bar;
    over += miss;
    printf("  %-16s %8.3fs %8.3fs  %-30s %6.2f %5.1f%s\n", r.name, s.ours, s.theirs, peerName.c_str(), s.ratio, r.bar,
           miss ? "  OVER" : "");
    fflush(stdout);
    unlink(file.c_str());
  }

  if (only.empty() || std::string("GIF growth").find(only) != std::string::npos) {
    // The GIF road from 1 to 16 megapixels: the time a megapixel must not
    // grow with the picture.
    printf("  GIF growth, CPU milliseconds a megapixel (median of %d):\n", runs);
    const int sides[] = {1000, 2000, 4000};
    double first = 0, last = 0;
    for (const int side : sides) {
      const std::string src = dir + "/growth.ppm", gif = dir + "/growth.gif";
      writeSource(src, side, side, true, false, false);
      mustRun({{"ppmtogif"}}, src, gif);
      const Sides s = pairedRuns(pvtool, gif, {{"giftopnm", "IN"}}, false, dir, runs);
      const double mp = side * static_cast<double>(side) / 1e6;
      printf("    %4.0f MP  pvtool %6.1f  giftopnm %6.1f\n", mp, 1000 * s.ours / mp, 1000 * s.theirs / mp);
      (side == sides[0] ? first : last) = s.ours / mp;
      unlink(src.c_str());
      unlink(gif.c_str());
    }
    const bool miss = last > 1.1 * first;
    over += miss;
    printf("  GIF growth: 16 MP at %.2f x the time a megapixel of 1 MP (bar 1.1)%s\n", last / first,
           miss ? "  OVER" : "");
  }

  for (const std::string &f : {mapped, nib, full, grey}) unlink(f.c_str());
  if (ownDir) rmdir(dir.c_str());
  getloadavg(load, 3);
  printf("%s; load average %.2f %.2f %.2f\n", over ? "bar missed" : "every bar met", load[0], load[1], load[2]);
  return over ? 2 : 0;
}
