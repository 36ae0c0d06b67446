// Graphic objects: the costs the bars are set for, each part in a function
// of its own. Runs on a private Xvfb it starts itself.
//
// Pixmap scaling: SMOscalePixmap of a 1280 x 1024 picture to 1000 x 800 and
// to 2560 x 2048, beside ImageMagick's `convert -sample` (pixel replication
// like ours) on the same sizes in the same run. Bar: within 2x of the peer.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>
#include <map>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/benchkit.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "smo/dragmask.h"
#include "smo/pixscale.h"
#include "smo/smodrag.h"
#include "smo/smoobj.h"
#include "smo/smotrans.h"
#include "tools/wordtab.h"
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

// ---- Transparent objects and drag images ------------------------------------
//
// One refresh of 20 transparent graphic objects (pictures with a mask)
// over a full-window picture: all are marked and refreshed once, each
// unmapped while the picture repaints, captured and mapped again. Bar:
// under 0.1 s. One drag step of a 200 x 200 image: the image moves a few
// pixels on the screen over its saved copy, with and without a mask. Bar:
// under 10 ms.

namespace trnbench {

// The class registry from the built "smo.dat" (run from the build
// directory, or give RUNSHOW_RUNTIME_DIR), word texts from data/words.txt.
std::map<int, std::string> texts;
int text_of(int id, char *buffer, int size) {
  auto it = texts.find(id);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", it == texts.end() ? "" : it->second.c_str());
  return static_cast<int>(std::strlen(buffer));
}
bool load_registry() {
  const char *runtime = std::getenv("RUNSHOW_RUNTIME_DIR");
  const char *source = std::getenv("RUNSHOW_SOURCE_DIR");
  for (const auto &e : wordtab::read_table(std::string(source ? source : "..") + "/data/words.txt"))
    texts[e.id] = e.text;
  SMOsetTextSource(text_of);
  const std::string dat = std::string(runtime ? runtime : "runtime") + "/system/smo.dat";
  if (SMOloadRegistry(dat.c_str())) return true;
  std::printf("cannot load %s: transparency and drag parts not measured\n", dat.c_str());
  return false;
}

// The page: a 1280 x 1024 drawing area whose background is a picture of
// stripes, so that it repaints by itself, as run window 0.
struct Page {
  XtAppContext app = nullptr;
  Widget shell = nullptr, area = nullptr;
  std::vector<SmoObject *> objects;
};

Pixmap stripes(Display *d, Window root, unsigned w, unsigned h, unsigned depth, unsigned long a, unsigned long b) {
  Pixmap p = XCreatePixmap(d, root, w, h, depth);
  GC gc = XCreateGC(d, p, 0, nullptr);
  for (unsigned x = 0; x < w; x += 16) {
    XSetForeground(d, gc, (x / 16) % 2 ? a : b);
    XFillRectangle(d, p, gc, static_cast<int>(x), 0, 16, h);
  }
  XFreeGC(d, gc);
  return p;
}

SmoObject *new_object(Display *d, int cls) {
  int n = 0;
  SmoObject **a = SMOCreateNewObject(d, nullptr, &SMOreg[cls], &n);
  SmoObject *o = a[0];
  std::free(a);
  return o;
}

bool make_page(Display *d, Page *page) {
  XtToolkitInitialize();
  page->app = XtCreateApplicationContext();
  int argc = 0;
  XtDisplayInitialize(page->app, d, "bench", "CORVANE", nullptr, 0, &argc, nullptr);
  page->shell = XtVaAppCreateShell("bench", "CORVANE", applicationShellWidgetClass, d, XmNwidth, 1280, XmNheight,
                                   1024, XtNoverrideRedirect, True, nullptr);
  page->area = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, page->shell, XmNwidth, 1280, XmNheight,
                                       1024, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
  XtRealizeWidget(page->shell);
  CliNodeInfo *info = CLIGetNodeInfo(d);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));
  Pixmap picture = stripes(d, info->root, 1280, 1024, depth, info->white_pixel, info->black_pixel);
  XSetWindowBackgroundPixmap(d, XtWindow(page->area), picture);
  XClearWindow(d, XtWindow(page->area));
  XFreePixmap(d, picture);

  SmoObject *bg = new_object(d, SMO_CLASS_SELECT);
  bg->window = XtWindow(page->area);
  bg->parent = page->area;
  bg->width = 1280;
  bg->height = 1024;
  page->objects.push_back(bg);
  // Twenty 200 x 150 pictures with a transparent colour, in a grid that
  // covers most of the window.
  for (int i = 0; i < 20; ++i) {
    SmoObject *o = new_object(d, SMO_CLASS_GRAPHIC);
    o->x = 40 + (i % 5) * 240;
    o->y = 40 + (i / 5) * 240;
    o->width = 200;
    o->height = 150;
    o->parent = page->area;
    o->win_index = 0;
    Widget w = XtVaCreateManagedWidget("graphic", xmDrawingAreaWidgetClass, page->area, XmNx, o->x, XmNy, o->y,
                                       XmNwidth, o->width, XmNheight, o->height, nullptr);
    o->widgets[0] = w;
    o->window = XtWindow(w);
    o->pixmap = stripes(d, info->root, 200, 150, depth, info->black_pixel, info->white_pixel);
    o->mask = DragGenMaskPix(o, o->pixmap, 200, 150, info->white_pixel);
    o->transparent = 1;
    o->flags |= SMO_F_SHOWN;
    page->objects.push_back(o);
  }
  SMOtrnCount = 20;
  rwins[0].dialog = page->area;
  rwins[0].objects = page->objects.data();
  rwins[0].object_count = static_cast<int>(page->objects.size());
  XSync(d, False);
  while (XtAppPending(page->app)) XtAppProcessEvent(page->app, XtIMAll);
  return true;
}

void refresh_part(Display *d) {
  Page page;
  make_page(d, &page);
  std::vector<double> times;
  for (int round = 0; round < 7; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    // A new picture under them: every one is marked and refreshed.
    for (std::size_t i = 1; i < page.objects.size(); ++i) SMOTrnMarkForUpdate(page.objects[i]);
    SMOTrnUpdateMarked(page.objects.data(), static_cast<int>(page.objects.size()));
    XSync(d, False);
    times.push_back(seconds_since(t0));
  }
  std::sort(times.begin(), times.end());
  std::printf("refresh of 20 transparent graphic objects over a 1280x1024 picture: median %.4f s, best %.4f s "
              "(bar 0.1 s)\n",
              times[times.size() / 2], times.front());
  rwins[0].dialog = nullptr;
  rwins[0].objects = nullptr;
  rwins[0].object_count = 0;
}

void drag_part(Display *d) {
  CliNodeInfo *info = CLIGetNodeInfo(d);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));
  Pixmap image = stripes(d, info->root, 200, 200, depth, info->black_pixel, info->white_pixel);
  SmoObject *obj = new_object(d, SMO_CLASS_GRAPHIC);
  Pixmap mask = DragGenMaskPix(obj, image, 200, 200, info->white_pixel);
  XGCValues v{};
  v.subwindow_mode = IncludeInferiors;
  GC image_gc = XCreateGC(d, info->root, GCSubwindowMode, &v);
  GC save_gc = XCreateGC(d, info->root, GCSubwindowMode, &v);
  for (Pixmap m : {Pixmap(0), mask}) {
    DragRecord rec{0, 0, 200, 200};
    if (m) XSetClipMask(d, image_gc, m);
    const int steps = 500;
    DragImage(&rec, image, m, 100, 100, 0, info, image_gc, save_gc);
    XSync(d, False);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= steps; ++i) {
      DragImage(&rec, image, m, 100 + (i % 200) * 3, 100 + (i % 100) * 2, 0, info, image_gc, save_gc);
      XSync(d, False);
    }
    const double per_step = seconds_since(t0) / steps;
    DragImage(&rec, image, m, rec.x, rec.y, 1, info, image_gc, save_gc);
    std::printf("one drag step of a 200x200 image %s: %.3f ms (bar 10 ms)\n", m ? "with a mask" : "without a mask",
                per_step * 1000.0);
  }
  XFreeGC(d, image_gc);
  XFreeGC(d, save_gc);
  XFreePixmap(d, image);
  XFreePixmap(d, mask);
}

}  // namespace trnbench

int main() {
  benchkit::printLoadAround();
  Server s = start_xvfb();
  if (!s.display) {
    std::printf("no Xvfb: nothing measured\n");
    stop_xvfb(s);
    return 1;
  }
  bench_scaling(s.display);
  if (trnbench::load_registry()) {
    trnbench::refresh_part(s.display);
    trnbench::drag_part(s.display);
  }
  stop_xvfb(s);
  return 0;
}
