// Picture benchmark: a 4000 x 3000 picture as a raw PPM and as an
// interlaced GIF (both written by netpbm at run time), read by the picture
// readers stage by stage, against netpbm's own readers (ppmtoppm, giftopnm)
// on the same files. The bar: reading within 1.5 x of netpbm.
//
// Usage: pv_bench [work directory]   (default: a fresh directory in /tmp)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/pv.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>

#include "lib/Pv/image/pvconv.h"
#include "lib/colorcell.h"
#include "lib/display.h"

namespace {

constexpr int W = 4000, H = 3000;
constexpr int RUNS = 3;  // each stage is timed this often; the best run counts

double seconds(const std::function<void()> &f) {
  double best = 1e9;
  for (int i = 0; i < RUNS; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    best = std::min(best, d.count());
  }
  return best;
}

using benchkit::run;

// A photograph-like picture of 256 colours: gradients, edges and noise, so
// that the GIF's code table fills and resets as it would for a real picture.
void writeSource(const std::string &path) {
  std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
  unsigned s = 12345;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      int noise = static_cast<int>((s >> 16) & 1);
      int band = ((x / 97 + y / 61) & 1) ? 4 : 0;
      int r = ((x * 8 / W + noise) & 7) << 5;  // 3 bits of red, 3 of green, 2 of blue
      int g = ((y * 8 / H) ^ band) << 5;
      int b = ((x + y) / 250 % 4) << 6;
      unsigned char *p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
      p[0] = static_cast<unsigned char>(r);
      p[1] = static_cast<unsigned char>(g);
      p[2] = static_cast<unsigned char>(b);
    }
  FILE *f = fopen(path.c_str(), "w");
  if (!f) exit(1);
  fprintf(f, "P6\n%d %d\n255\n", W, H);
  fwrite(rgb.data(), 1, rgb.size(), f);
  fclose(f);
}

void readStage(const char *what, const std::string &path, int (*load)(const char *, PictureInfo *),
               double *total) {
  double t = seconds([&] {
    PictureInfo p{};
    if (!load(path.c_str(), &p) || p.width != W || p.height != H) {
      fprintf(stderr, "pv_bench: %s: cannot read %s\n", what, path.c_str());
      exit(1);
    }
    free(p.pixels);
    free(p.comment);
  });
  printf("  %-34s %8.3f s\n", what, t);
  *total += t;
}

double detectStage(const std::string &path) {
  double t = seconds([&] { ReadFileType(path.c_str()); });
  printf("  %-34s %8.3f s\n", "format detection", t);
  return t;
}

double netpbmStage(const char *what, const std::vector<std::string> &argv, const std::string &in) {
  double t = seconds([&] {
    if (!run(argv, in, "/dev/null")) {
      fprintf(stderr, "pv_bench: %s failed\n", what);
      exit(1);
    }
  });
  printf("  %-34s %8.3f s\n", what, t);
  return t;
}

// Both readers must give the source picture, or their times mean nothing.
void checkSame(const std::string &ppm, const std::string &gif) {
  PictureInfo a{}, b{};
  if (!LoadPBM(ppm.c_str(), &a) || !LoadGIF(gif.c_str(), &b)) exit(1);
  for (long i = 0; i < static_cast<long>(W) * H; i++) {
    int c = b.pixels[i];
    if (a.pixels[3 * i] != b.red[c] || a.pixels[3 * i + 1] != b.green[c] || a.pixels[3 * i + 2] != b.blue[c]) {
      fprintf(stderr, "pv_bench: the GIF and the PPM differ at pixel %ld\n", i);
      exit(1);
    }
  }
  free(a.pixels);
  free(b.pixels);
  free(a.comment);
  free(b.comment);
}

// ---- X-image stages
// The colour reduction, display picture and X image of the same two files
// (1280 x 1024 display at depth 24 and at depth 8 with dithering) are the
// colour code's stages, timed below after the reads in the same way.
// Each display is a private Xvfb the benchmark starts itself.

struct Server {
  pid_t pid = -1;
  Display *display = nullptr;
};

Server startXvfb(int depth) {
  Server s;
  int fds[2];
  if (pipe(fds) < 0) return s;
  char geometry[32];
  snprintf(geometry, sizeof geometry, "1280x1024x%d", depth);
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    int e = open("/dev/null", O_WRONLY);
    if (e >= 0) dup2(e, 2);
    std::string fd = std::to_string(fds[1]);
    // Depth 8 as PseudoColor (class 3): the picture is dithered onto its
    // colour cells there.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-cc", depth == 8 ? "3" : "4",
           "-nolisten", "tcp", (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (s.pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) s.display = XOpenDisplay((":" + number).c_str());
  if (!s.display && s.pid > 0) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
  }
  return s;
}

void stopXvfb(Server &s) {
  if (s.display) XCloseDisplay(s.display);
  if (s.pid > 0) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
}

// The whole road of one file, as the picture bridge takes it: colour table
// refreshed, PVopen, the cells released again.
XImage *openPicture(Display *d, CliNodeInfo *info, const std::string &path) {
  std::string name = path;
  char a0[] = "pv";
  char *args[] = {a0, name.data(), nullptr};
  int flag;
  CLIBloadup_ctable(d, &info->sets[4].count);
  XImage *im = PVopen(d, info->root, info, 2, args, &flag);
  CLIBdeallocateColors(d, &info->sets[4]);
  return im;
}

// The colour code's stages one by one on a picture read beforehand, with the
// display facts and the display size the last PVopen left in the state.
void colourStages(Display *d, CliNodeInfo *info, const std::string &path, int (*load)(const char *, PictureInfo *)) {
  const int dw = eWIDE, dh = eHIGH;
  double best[3] = {1e9, 1e9, 1e9};
  for (int run = 0; run < RUNS; run++) {
    PictureInfo p{};
    if (!load(path.c_str(), &p)) exit(1);
    free(p.comment);
    pic = cpic = p.pixels;
    pWIDE = cWIDE = p.width;
    pHIGH = cHIGH = p.height;
    cXOFF = cYOFF = 0;
    picType = p.type;
    memcpy(rMap, p.red, 256);
    memcpy(gMap, p.green, 256);
    memcpy(bMap, p.blue, 256);
    epic = nullptr;
    eWIDE = dw;
    eHIGH = dh;
    epicMode = 2;
    // As PVopen leaves it: no cube yet (the last one's cells were released).
    haveStdCmap = stdnfcols = colorMapMode = 0;
    auto lap = [](auto f) {
      auto t0 = std::chrono::steady_clock::now();
      f();
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    CLIBloadup_ctable(d, &info->sets[4].count);
    best[0] = std::min(best[0], lap([] { NewPicGetColors(0, 0); }));
    best[1] = std::min(best[1], lap([&] { GenerateEpic(dw, dh); }));
    best[2] = std::min(best[2], lap([] { CreateXImage(); }));
    if (!theImage) exit(1);
    XDestroyImage(theImage);
    theImage = nullptr;
    nfcols = 0;
    CLIBdeallocateColors(d, &info->sets[4]);
  }
  printf("    %-32s %8.3f s\n", "colours (sort, cells, cube)", best[0]);
  printf("    %-32s %8.3f s\n", picType == PIC8 ? "display picture (smooth, dither)" : "display picture (smooth resize)",
         best[1]);
  printf("    %-32s %8.3f s\n", picType == PIC24 && info->visual.vclass != TrueColor ? "X image (3-3-2 dither, pack)"
                                                                                   : "X image (pack)",
         best[2]);
}

// PVopen reads the path file for its temporary directory; without
// BRV_PATHFILE the build tree's own (bench/../runtime) is taken.
void usePathFile() {
  if (getenv("BRV_PATHFILE")) return;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = '\0';
  std::string dir(exe);
  dir = dir.substr(0, dir.rfind('/'));
  std::string pth = dir + "/../runtime/corvano.pth";
  if (access(pth.c_str(), R_OK) == 0) setenv("BRV_PATHFILE", pth.c_str(), 1);
}

// Returns false when a stage missed the bar or no server could be started.
bool xImageStages(const std::string &ppm, const std::string &gif) {
  usePathFile();
  bool under = true;
  // Both servers stay up to the end: a display's record is found by its
  // connection, and a closed connection's address may come back.
  Server servers[2] = {startXvfb(24), startXvfb(8)};
  for (Server &s : servers) {
    const int depth = &s == servers ? 24 : 8;
    if (!s.display) {
      printf("X image: no Xvfb at depth %d, stages skipped\n", depth);
      under = false;
      continue;
    }
    CliNodeInfo *info = CLIGetNodeInfo(s.display);
    printf("X image on a 1280x1024 display, depth %d (%s)\n", depth,
           info->visual.vclass == TrueColor ? "TrueColor" : "PseudoColor, dithered");
    struct {
      const char *what;
      const std::string &path;
      int (*load)(const char *, PictureInfo *);
    } files[] = {{"raw PPM", ppm, LoadPBM}, {"interlaced GIF", gif, LoadGIF}};
    for (auto &f : files) {
      XImage *im = nullptr;
      double t = seconds([&] {
        if (im) XDestroyImage(im);
        im = openPicture(s.display, info, f.path);
      });
      if (!im) {
        fprintf(stderr, "pv_bench: %s: no X image\n", f.what);
        exit(1);
      }
      printf("  %s -> %dx%d X image\n", f.what, im->width, im->height);
      XDestroyImage(im);
      colourStages(s.display, info, f.path, f.load);
      printf("    %-32s %8.3f s %s\n", "file to X image (PVopen)", t, t < 0.5 ? "(under 0.5 s)" : "(OVER 0.5 s)");
      under = under && t < 0.5;
    }
  }
  for (Server &s : servers) stopXvfb(s);
  return under;
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char tmpl[] = "/tmp/pvbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  std::string src = dir + "/source.ppm", ppm = dir + "/bench.ppm", gif = dir + "/bench.gif";
  printf("pv_bench: %dx%d pictures in %s\n", W, H, dir.c_str());
  benchkit::printLoad("before");
  writeSource(src);
  if (!run({"pamtopnm", src}, "", ppm) || !run({"ppmtogif", "-interlace", src}, "", gif)) {
    fprintf(stderr, "pv_bench: netpbm cannot write the pictures\n");
    return 1;
  }

  checkSame(ppm, gif);

  printf("raw PPM (%s)\n", ppm.c_str());
  double ours = detectStage(ppm);
  readStage("read (LoadPBM)", ppm, LoadPBM, &ours);
  double theirs = netpbmStage("netpbm ppmtoppm", {"ppmtoppm"}, ppm);
  printf("  %-34s %8.2f x netpbm %s\n", "reading", ours / theirs, ours <= 1.5 * theirs ? "(within 1.5x)" : "(OVER 1.5x)");

  printf("interlaced GIF (%s)\n", gif.c_str());
  double oursGif = detectStage(gif);
  readStage("read (LoadGIF)", gif, LoadGIF, &oursGif);
  double theirsGif = netpbmStage("netpbm giftopnm", {"giftopnm", gif}, "");
  printf("  %-34s %8.2f x netpbm %s\n", "reading", oursGif / theirsGif,
         oursGif <= 1.5 * theirsGif ? "(within 1.5x)" : "(OVER 1.5x)");

  xImageStages(ppm, gif);
  benchkit::printLoad("after");

  if (argc <= 1) {
    unlink(src.c_str());
    unlink(ppm.c_str());
    unlink(gif.c_str());
    rmdir(dir.c_str());
  }
  return 0;
}
