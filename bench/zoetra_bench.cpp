// Benchmark: a 100 x 100 sprite stepping along a path, once with a colour
// mask and once with a polygon mask, against a plain XCopyArea of the same
// size in the same run; and loading an animation file of 10,000 records.
// Needs a display (tests/support/with-xvfb.sh -s 1280x1024x24, or x8) and
// the message file of the run time (RUNSHOW_RUNTIME_DIR, by default runtime/
// of the build directory it runs in).
//   zoetra_bench
// The bar: a sprite step under 5 ms and within 4 times the plain copy, so
// that the 25 ms "fast" delay sets the pace, not the drawing.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/display.h"
#include "lib/msgfile.h"
#include "tests/support/aniwriter.h"
#include "tests/support/testkit.h"
#include "zoetra/anifile.h"
#include "zoetra/player.h"
#include "zoetra/zoetra.h"
#include "bench/benchkit.h"

namespace {

using clock_type = std::chrono::steady_clock;
namespace aw = aniwriter;

int steps = 0;
clock_type::time_point first_step, last_step;
void on_step(int, int, int) {
  last_step = clock_type::now();
  if (steps++ == 0) first_step = last_step;
}

std::string picture(int w, int h) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool ring = (x % 100 - 50) * (x % 100 - 50) + (y - 50) * (y - 50) < 45 * 45;
      s += {static_cast<char>(ring ? (x < 100 ? 220 : 30) : 0), static_cast<char>(ring ? 120 : 0),
            static_cast<char>(ring ? (x < 100 ? 30 : 220) : 0)};
    }
  return s;
}

std::string fields(const std::vector<std::string> &f) { return aw::fields(f); }

}  // namespace

int main() {
  benchkit::printLoadAround();
  // Without one, the runtime directory of the build directory it runs in.
  const char *runtime = std::getenv("RUNSHOW_RUNTIME_DIR");
  if (!runtime || !*runtime) runtime = "runtime";
  // The display start-up reads the path file: the build's own by default.
  setenv("BRV_PATHFILE", (std::string(runtime) + "/corvano.pth").c_str(), 0);
  if (load_msg_file((std::string(runtime) + "/system/cv_strings.slb").c_str()) != 1) {
    std::fprintf(stderr, "zoetra_bench: run from the build directory or set RUNSHOW_RUNTIME_DIR\n");
    return 1;
  }
  int no_args = 0;
  CliNodeInfo *info = CVXopen("zoetra_bench", nullptr, &no_args, nullptr);
  if (!info) {
    std::fprintf(stderr, "zoetra_bench: no display\n");
    return 1;
  }
  Display *d = info->display;
  const int W = 800, H = 600;
  unsigned depth = static_cast<unsigned>(info->visual.depth);
  XSetWindowAttributes a{};
  a.colormap = info->visual.colormap;
  a.background_pixel = info->white_pixel;
  a.border_pixel = 0;
  a.override_redirect = True;
  Window win = XCreateWindow(d, info->root, 0, 0, W, H, 0, static_cast<int>(depth), InputOutput,
                             info->visual.info.visual, CWColormap | CWBackPixel | CWBorderPixel | CWOverrideRedirect, &a);
  XMapWindow(d, win);
  Pixmap backing = XCreatePixmap(d, win, W, H, depth);
  XSync(d, False);

  testkit::TempDir dir;
  std::string pic = dir.file("sprite.ppm");
  testkit::write_file(pic, picture(200, 100));
  std::string load = fields({"", "RGB", pic, "O", "", "", "", "", ""});
  // A diagonal of 500 one-pixel steps, the two source pictures alternating.
  auto sprite = [](const std::string &color, const std::string &polygons) {
    return fields({"", "100,100", "0,0;100,0", "0,0;500,400", "1", "0", "O", color, "", polygons, "X", "", "O"});
  };
  struct Case {
    const char *name;
    std::string data;
  } cases[] = {
      {"colour mask", sprite("BLACK", "")},
      {"polygon mask", sprite("", "50,0;100,50;50,100;0,50;50,0")},
  };
  std::printf("zoetra_bench: depth %u, 100x100 sprite, 500-pixel diagonal in 1-pixel steps\n", depth);
  std::printf("%-14s %7s %12s %12s %10s  %s\n", "sprite", "steps", "ms/step", "copy ms", "ratio", "within the bar");
  animate_step_hook = on_step;
  for (const Case &c : cases) {
    std::string path = dir.file("bench.ani");
    testkit::write_file(path, aw::header(aw::KIND_2, 5) + aw::record(0, aw::type_word(ANI_PICTURE), load) +
                                  aw::record(0, aw::type_word(ANI_SPRITE), c.data));
    steps = 0;
    zoetra_play(nullptr, d, path.c_str(), win, backing, W, H);
    double sprite_ms = steps > 1 ? std::chrono::duration<double, std::milli>(last_step - first_step).count() / (steps - 1) : 0;

    // The plain copy, synchronised as the play is.
    GC gc = XCreateGC(d, win, 0, nullptr);
    Pixmap src = XCreatePixmap(d, win, 100, 100, depth);
    XSynchronize(d, True);
    auto start = clock_type::now();
    for (int i = 0; i < steps; ++i) {
      XCopyArea(d, src, win, gc, 0, 0, 100, 100, i % 500, (i * 4 / 5) % 400);
      XCopyArea(d, src, backing, gc, 0, 0, 100, 100, i % 500, (i * 4 / 5) % 400);
    }
    double copy_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count() / (steps ? steps : 1);
    XSynchronize(d, False);
    XFreePixmap(d, src);
    XFreeGC(d, gc);
    bool within = sprite_ms < 5.0 && sprite_ms <= 4.0 * copy_ms;
    std::printf("%-14s %7d %12.3f %12.3f %10.2f  %s\n", c.name, steps, sprite_ms, copy_ms,
                copy_ms > 0 ? sprite_ms / copy_ms : 0.0, within ? "yes" : "NO");
  }
  animate_step_hook = nullptr;

  // Loading: 10,000 records of every playing kind.
  std::string big = aw::header(aw::KIND_2, 5);
  for (int i = 0; i < 10000; ++i) {
    int type = i % 5;
    std::string data;
    switch (type) {
      case 0: data = load; break;
      case 1: data = fields({"fill", "30,20", "255,0,0", "", "X", "10,10", "CUT", "", "", ""}); break;
      case 2: data = fields({"restore", "0,0,20,20", "10,10", "", "", "", ""}); break;
      case 3: data = sprite("BLACK", ""); break;
      default: data = fields({"pause", "0"}); type = ANI_PAUSE; break;
    }
    big += aw::record(0, aw::type_word(type), data);
  }
  std::string big_path = dir.file("big.ani");
  testkit::write_file(big_path, big);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto start = clock_type::now();
    data_load(big_path.c_str());
    best = std::min(best, std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
    if (anilist.count != 10000) std::printf("loaded %d records, not 10000\n", anilist.count);
    data_mgr_quit();
    data_mgr_reset(&anilist);
  }
  std::printf("loading 10,000 records (%zu bytes): %.2f ms (best of 5)\n", big.size(), best);
  return 0;
}
