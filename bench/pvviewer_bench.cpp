// Benchmark of the viewer's neighbourhood filters and its screen grab
// against ImageMagick and xwd, in the same run:
//   blur 5x5, despeckle (median) 5x5 and oil painting on a 2000 x 1500
//   24-bit picture, beside convert -statistic Mean 5x5, -statistic Median
//   5x5 and -paint 2 with MAGICK_THREAD_LIMIT=1 (ImageMagick timed as a
//   whole process, CPU time, PPM in and out);
//   a grab of the root window (XGetImage and the grab's conversion) beside
//   xwd -root, when a display is there.
//   pvviewer_bench [--runs N]
// Prints the median time of each side and the ratio. The bar: each ratio at
// most 2.0 (the filters are not the same work as ImageMagick's, only the
// same kind: the bar catches a filter gone slow, not a small difference).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/resource.h>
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

#include "lib/Pv/image/pvalg.h"
#include "lib/Pv/viewer/pvgrab.h"
#include "bench/benchkit.h"

namespace {

constexpr int W = 2000, H = 1500;

// CPU seconds of a whole child process; -1 when it fails.
double runCpu(const std::vector<std::string> &argv, const std::string &out) {
  std::vector<char *> a;
  for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
  a.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, 1), close(fd);
    fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) dup2(fd, 2), close(fd);
    execvp(a[0], a.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// CPU seconds of this process spent in fn.
double selfCpu(const std::function<void()> &fn) {
  struct rusage a {}, b {};
  getrusage(RUSAGE_SELF, &a);
  fn();
  getrusage(RUSAGE_SELF, &b);
  auto sec = [](const struct rusage &r) {
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
  };
  return sec(b) - sec(a);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

constexpr double kBar = 2.0;

// One row; false when the ratio is over the bar or a side could not be timed.
bool line(const char *what, double ours, double theirs, const char *peer) {
  const double ratio = theirs > 0 && ours >= 0 ? ours / theirs : 0;
  const bool within = theirs > 0 && ours >= 0 && ratio <= kBar;
  printf("%-22s %8.3f s   %-34s %8.3f s   ratio %.2f (bar %.1f)%s\n", what, ours, peer, theirs, ratio, kBar,
         within ? "" : theirs > 0 ? "  OVER" : "  the peer could not be run");
  return within;
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i)
    if (!strcmp(argv[i], "--runs")) runs = atoi(argv[++i]);
  if (runs < 1) runs = 1;

  // A picture with detail everywhere: smooth gradients and pseudo-random
  // speckle, so that neither side finds flat areas.
  std::vector<unsigned char> src(static_cast<size_t>(W) * H * 3), dst(src.size());
  unsigned seed = 12345;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      seed = seed * 1103515245u + 12345u;
      unsigned char *p = &src[(static_cast<size_t>(y) * W + x) * 3];
      p[0] = static_cast<unsigned char>((x * 255 / W + (seed >> 24) / 4) & 255);
      p[1] = static_cast<unsigned char>((y * 255 / H + (seed >> 16 & 255) / 4) & 255);
      p[2] = static_cast<unsigned char>(((x + y) & 255) ^ (seed >> 8 & 63));
    }
  char dir[] = "/tmp/pvviewerbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string in = std::string(dir) + "/in.ppm", out = std::string(dir) + "/out.ppm";
  if (FILE *f = fopen(in.c_str(), "wb")) {
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(src.data(), 1, src.size(), f);
    fclose(f);
  }

  struct Filter {
    const char *name;
    std::function<void()> ours;
    std::vector<std::string> peer;
    const char *peerName;
  } filters[] = {
      {"blur 5x5", [&] { blurConvolv(src.data(), W, H, dst.data(), 0, 0, W, H, 5); },
       {"convert", in, "-statistic", "Mean", "5x5", "ppm:-"}, "convert -statistic Mean 5x5"},
      {"despeckle 5x5", [&] { doMedianFilter(src.data(), W, H, dst.data(), 0, 0, W, H, 5); },
       {"convert", in, "-statistic", "Median", "5x5", "ppm:-"}, "convert -statistic Median 5x5"},
      {"oil paint 5", [&] { doOilPaint(src.data(), W, H, dst.data(), 0, 0, W, H, 5); },
       {"convert", in, "-paint", "2", "ppm:-"}, "convert -paint 2"},
  };
  printf("%d x %d, 24-bit, median of %d runs, CPU time (ImageMagick with MAGICK_THREAD_LIMIT=1)\n", W, H, runs);
  bool met = true;
  for (const Filter &f : filters) {
    std::vector<double> ours, theirs;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(selfCpu(f.ours));
      theirs.push_back(runCpu(f.peer, out));
    }
    met = line(f.name, median(ours), median(theirs), f.peerName) && met;
  }

  if (Display *d = XOpenDisplay(nullptr)) {
    Window root = DefaultRootWindow(d);
    XWindowAttributes xwa;
    XGetWindowAttributes(d, root, &xwa);
    std::vector<double> ours, theirs;
    for (int r = 0; r < runs; ++r) {
      ours.push_back(selfCpu([&] {
        XImage *im = XGetImage(d, root, 0, 0, static_cast<unsigned>(xwa.width), static_cast<unsigned>(xwa.height),
                               AllPlanes, ZPixmap);
        if (!im) return;
        std::vector<XColor> colors;
        if (xwa.visual->c_class != TrueColor) {
          const int n = xwa.visual->map_entries;
          colors.resize(static_cast<size_t>(n));
          for (int i = 0; i < n; ++i) colors[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
          XQueryColors(d, xwa.colormap, colors.data(), n);
        }
        PVconvertImage(im, xwa.visual, colors.empty() ? nullptr : colors.data(), static_cast<int>(colors.size()));
        XDestroyImage(im);
      }));
      theirs.push_back(runCpu({"xwd", "-root", "-silent"}, out));
    }
    char what[64];
    snprintf(what, sizeof what, "grab %dx%d", xwa.width, xwa.height);
    met = line(what, median(ours), median(theirs), "xwd -root") && met;
    XCloseDisplay(d);
  } else {
    printf("grab: no display\n");
  }
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  printf("%s\n", met ? "every bar met" : "bar missed");
  return met ? 0 : 1;
}
