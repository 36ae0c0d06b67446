// Benchmark: the transition effects on a 640 x 480 area of a window at
// depth 24, with durations 0, 500 and 2000 ms. Needs a display
// (tests/support/with-xvfb.sh -s 1280x1024x24).
//   effect_bench [speed]
// For each effect: the time taken against the duration asked for (the bar:
// within 10 % or 2 ms a step, whichever is larger), and at duration 0 the
// cost of one step. The pace is judged on the time taken less the time this
// program spent ready to run but waiting for a processor (the kernel's
// scheduler statistics): on a busy machine every step's wake waits its
// turn, which is the machine's doing, not the pacing's. The X server's own
// waits are not taken off: they may or may not have held a step back, and
// the bar should not be laxer than what is known. The wall time and the
// wait taken off are shown beside it.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/display.h"
#include "zoetra/effect.h"
#include "bench/benchkit.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Row {
  const char *name;
  int effect, direction;
};
const Row rows[] = {
    {"box twice", 0, 0},        {"wipe twice", 1, 2},   {"split twice", 2, 6}, {"cut", 3, 0},
    {"dissolve", 4, 0},         {"slide", 5, 2},        {"slide and push", 6, 4}, {"copy", 7, 0},
    {"reveal and push", 8, 5},  {"box", 9, 0},          {"box inside out", 9, 1}, {"wipe", 10, 3},
    {"split", 11, 8},
};

// The steps the pace is divided into, as the effects count them; the twice
// effects pace two passes.
int pace_steps(const Row &r, int w, int h, int s) {
  switch (r.effect) {
    case 0: return 2 * std::max(1, std::min(w, h) / (2 * s));
    case 1: return 2 * std::max(1, (r.direction == 2 || r.direction == 5 ? h : w) / s);
    case 2: return 2 * std::max(1, (r.direction <= 7 ? w : h) / (2 * s));
    case 9: return std::max(1, std::min(w, h) / (2 * s));
    case 5: case 6: case 8: case 10:
      return std::max(1, (r.direction == 2 || r.direction == 5 ? h : w) / s);
    case 11: return std::max(1, (r.direction <= 7 ? w : h) / (2 * s));
    case 4: { int n = 100 / (2 * s) + 1; return n * n; }
    default: return 1;
  }
}

}  // namespace

int main(int argc, char **argv) {
  int speed = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  int no_args = 0;
  CliNodeInfo *info = CVXopen("effect_bench", nullptr, &no_args, nullptr);
  if (!info || info->visual.depth != 24) {
    std::fprintf(stderr, "effect_bench: needs a display of depth 24\n");
    return 1;
  }
  Display *d = info->display;
  const int W = 640, H = 480;
  unsigned depth = static_cast<unsigned>(info->visual.depth);
  XSetWindowAttributes a{};
  a.colormap = info->visual.colormap;
  a.background_pixel = info->white_pixel;
  a.border_pixel = 0;
  Window win = XCreateWindow(d, info->root, 0, 0, W, H, 0, static_cast<int>(depth), InputOutput,
                             info->visual.info.visual, CWColormap | CWBackPixel | CWBorderPixel, &a);
  XMapWindow(d, win);
  Pixmap source = XCreatePixmap(d, win, W, H, depth), backing = XCreatePixmap(d, win, W, H, depth);
  GC gc = XCreateGC(d, win, 0, nullptr);
  for (int y = 0; y < H; y += 16)
    for (int x = 0; x < W; x += 16) {
      XSetForeground(d, gc, static_cast<unsigned long>((x * 977 + y * 131) & 0xFFFFFF));
      XFillRectangle(d, source, gc, x, y, 16, 16);
    }
  XSync(d, False);

  benchkit::printLoad("before");
  std::printf("effect_bench: 640x480, depth 24, speed %d\n", speed);
  std::printf("%-16s %6s %9s %10s %9s %10s %10s %9s  %s\n", "effect", "steps", "asked ms", "took ms", "queued ms",
              "paced ms", "bar ms", "ms/step", "within the bar");
  int failures = 0;
  for (const Row &r : rows) {
    for (int duration : {0, 500, 2000}) {
      XSetForeground(d, gc, info->white_pixel);
      XFillRectangle(d, win, gc, 0, 0, W, H);
      XSync(d, False);
      EffectSpec spec{};
      spec.effect = static_cast<std::int16_t>(r.effect);
      spec.direction = static_cast<std::int16_t>(r.direction);
      spec.speed = speed;
      spec.duration = duration;
      spec.source = source;
      spec.target = win;
      spec.target2 = backing;
      spec.width = W;
      spec.height = H;
      int steps = pace_steps(r, W, H, speed);
      const double queued0 = benchkit::runQueueWait(0);
      auto start = clock_type::now();
      do_effect(d, gc, nullptr, &spec);
      XSync(d, False);
      double took = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
      const double queued = (benchkit::runQueueWait(0) - queued0) * 1000;
      const double paced = took - queued;
      double bar = std::max(0.1 * duration, 2.0 * steps);
      bool within = duration == 0 || std::abs(paced - duration) <= bar;
      // The copies are not paced; the box drawn inside out (also the second
      // pass of the box twice) waits without drawing while its offset is
      // past half the shorter side, so on a wider area it takes longer.
      const char *note = r.effect == 3 || r.effect == 7                 ? " (not paced)"
                         : (r.effect == 9 && r.direction == 1) || r.effect == 0 ? " (waits past the short side)"
                                                                          : "";
      if (!within && !*note) ++failures;
      std::printf("%-16s %6d %9d %10.1f %9.1f %10.1f %10.1f %9.3f  %s%s\n", r.name, steps, duration, took, queued,
                  paced, duration ? bar : 0.0, paced / steps, duration == 0 ? "-" : within ? "yes" : "NO",
                  duration ? note : "");
    }
  }
  std::printf("%d paced rows outside the bar (beyond the noted ones)\n", failures);
  benchkit::printLoad("after");
  return 0;
}
