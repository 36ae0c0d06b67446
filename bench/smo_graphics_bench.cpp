// Graphic objects: the costs the bars are set for, each part in a function
// of its own. Runs on a private Xvfb it starts itself.
//
// Pixmap scaling: SMOscalePixmap of a 1280 x 1024 picture to 1000 x 800 and
// to 2560 x 2048, beside ImageMagick's `convert -sample` (pixel replication
// like ours) on the same sizes in the same run. Bar: within 2x of the peer.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benchkit.h"
#include "lib/display.h"
#include "smo/pixscale.h"
#include "smo/smocore.h"

namespace {

struct Server {
  pid_t pid = -1;
  Display *display = nullptr;
};

Server start_xvfb() {
  Server s;
  int fds[2];
  if (pipe(fds) < 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    int e = open("/dev/null", O_WRONLY);
    if (e >= 0) dup2(e, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (s.pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) s.display = XOpenDisplay((":" + number).c_str());
  return s;
}

void stop_xvfb(Server &s) {
  if (s.display) XCloseDisplay(s.display);
  if (s.pid > 0) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A 1280 x 1024 picture of stripes, as a pixmap and as a PPM for the peer.
Pixmap make_picture(Display *d, CliNodeInfo *info, const std::string &ppm) {
  const int w = 1280, h = 1024;
  Pixmap p = XCreatePixmap(d, info->root, w, h, static_cast<unsigned>(info->visual.depth));
  XImage *img = XGetImage(d, p, 0, 0, w, h, AllPlanes, ZPixmap);
  std::string bytes = "P6\n1280 1024\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned r = (x * 7) & 0xff, g = (y * 3) & 0xff, b = (x ^ y) & 0xff;
      XPutPixel(img, x, y, (r << 16) | (g << 8) | b);
      bytes += static_cast<char>(r);
      bytes += static_cast<char>(g);
      bytes += static_cast<char>(b);
    }
  XPutImage(d, p, info->image_gc, img, 0, 0, 0, 0, w, h);
  XDestroyImage(img);
  FILE *f = std::fopen(ppm.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return p;
}

void bench_scaling(Display *d) {
  CliNodeInfo *info = CLIGetNodeInfo(d);
  SMOmach[4] = info->visual.depth;
  char dir[] = "/tmp/smo_graphics_benchXXXXXX";
  if (!mkdtemp(dir)) return;
  const std::string ppm = std::string(dir) + "/in.ppm", out = std::string(dir) + "/out.ppm";
  const Pixmap source = make_picture(d, info, ppm);
  SmoObject obj{};
  obj.node = info;
  std::printf("SMOscalePixmap of 1280x1024 beside convert -sample (best of 5)\n");
  std::printf("%-12s %12s %12s %8s\n", "to", "ours (s)", "peer (s)", "ratio");
  for (const auto &size : {std::make_pair(1000, 800), std::make_pair(2560, 2048)}) {
    double ours = 1e9, peer = 1e9;
    for (int run = 0; run < 5; ++run) {
      // Each run scales a fresh copy: the call replaces the pixmap it gets.
      Pixmap p = XCreatePixmap(d, info->root, 1280, 1024, static_cast<unsigned>(info->visual.depth));
      XCopyArea(d, source, p, info->image_gc, 0, 0, 1280, 1024, 0, 0);
      XSync(d, False);
      auto t0 = std::chrono::steady_clock::now();
      SMOscalePixmap(&obj, info->image_gc, &p, 1280, 1024, size.first, size.second);
      XSync(d, False);
      ours = std::min(ours, seconds_since(t0));
      XFreePixmap(d, p);
      const std::string geometry = std::to_string(size.first) + "x" + std::to_string(size.second) + "!";
      t0 = std::chrono::steady_clock::now();
      if (!benchkit::run({"convert", ppm, "-sample", geometry, "ppm:-"}, "", out)) {
        std::printf("convert failed\n");
        peer = 0;
        break;
      }
      peer = std::min(peer, seconds_since(t0));
    }
    std::printf("%5dx%-6d %12.4f %12.4f %8.2f %s\n", size.first, size.second, ours, peer, peer > 0 ? ours / peer : 0.0,
                peer > 0 && ours <= 2 * peer ? "within 2x" : "OVER THE BAR");
  }
  XFreePixmap(d, source);
  std::remove(ppm.c_str());
  std::remove(out.c_str());
  rmdir(dir);
}

}  // namespace

int main() {
  Server s = start_xvfb();
  if (!s.display) {
    std::printf("no Xvfb: nothing measured\n");
    stop_xvfb(s);
    return 1;
  }
  bench_scaling(s.display);
  stop_xvfb(s);
  return 0;
}
