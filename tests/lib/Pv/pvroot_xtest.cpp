// The root-window picture in its ten layouts, read back from the root's
// background and compared with the layout computed here, and the
// _XSETROOT_ID convention: published on colour-mapped visuals, and the
// client that published it ended by the next root-setting program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <string>

#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using testkit::TempDir;

int mod(int a, int m) { return ((a % m) + m) % m; }

int xerror;
int catch_error(Display *, XErrorEvent *e) {
  xerror = e->error_code;
  return 0;
}

class Root : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  void SetUp() override { cvModifyPath(PK_GRAPHIC, pictures.path().c_str()); }
  void TearDown() override {
    PVdropImage();
    KillOldPics();
    pvKeepPics = 0;
    mainW = 0;
  }
  // Loads an 8-bit picture of w x h and keeps it, with an image of its own.
  void load(int w, int h) {
    pvKeepPics = 1;
    std::string ppm = dir.file("p.ppm");
    testkit::write_file(ppm, pvtest::colourPicture(w, h, 60, 7).ppm());
    std::string gif = dir.file("p.gif");
    testkit::write_file(gif, pvtest::tool({"ppmtogif", ppm}));
    std::string a1 = gif;
    char a0[] = "pv";
    char *argv[] = {a0, a1.data(), nullptr};
    int flag;
    XImage *im = PVopen(display, info->root, info, 2, argv, &flag);
    ASSERT_NE(im, nullptr);
    XDestroyImage(im);
    CreateXImage();
    ASSERT_NE(theImage, nullptr);
    mainW = vrootW;  // root mode draws on the (virtual) root
  }
  // The root as shown, every pixel against the layout.
  void expectRoot(int mode, const std::function<unsigned long(int, int)> &want) {
    XImage *got = XGetImage(display, rootW, 0, 0, static_cast<unsigned>(dispWIDE), static_cast<unsigned>(dispHIGH),
                            AllPlanes, ZPixmap);
    ASSERT_NE(got, nullptr);
    int bad = 0;
    for (int y = 0; y < dispHIGH; ++y)
      for (int x = 0; x < dispWIDE; ++x) {
        const unsigned long g = XGetPixel(got, x, y), w = want(x, y);
        if (g != w && bad++ < 3) ADD_FAILURE() << "mode " << mode << " at " << x << "," << y << ": " << g << " not " << w;
      }
    XDestroyImage(got);
  }
  unsigned long P(int x, int y) { return XGetPixel(theImage, x, y); }
  std::string xprop(const std::string &name) {
    testkit::RunResult r = testkit::run({pvtest::which("xprop"), "-root", name}, "", {}, 30);
    return r.out;
  }

  static Display *display;
  static CliNodeInfo *info;
  TempDir dir, pictures;
};
Display *Root::display;
CliNodeInfo *Root::info;

TEST_F(Root, TenLayouts) {
  load(37, 23);
  const int W = dispWIDE, H = dispHIGH, w = eWIDE, h = eHIGH;
  ASSERT_EQ(w, 37);
  const int ox = (W - w) / 2, oy = (H - h) / 2;
  auto centred = [&](int x, int y, unsigned long outside) {
    return x >= ox && x < ox + w && y >= oy && y < oy + h ? P(x - ox, y - oy) : outside;
  };
  for (int mode = 0; mode <= 9; ++mode) {
    rootMode = mode;
    MakeRootPic();
    XSync(display, False);
    std::function<unsigned long(int, int)> want;
    switch (mode) {
      case 0:
      case 1: want = [&](int x, int y) { return P(x % w, y % h); }; break;
      case 2:
      case 3:
        want = [&](int x, int y) {
          const int tx = x % (2 * w), ty = y % (2 * h);
          return P(tx < w ? tx : 2 * w - 1 - tx, ty < h ? ty : 2 * h - 1 - ty);
        };
        break;
      case 4: want = [&](int x, int y) { return P(mod(x - ox, w), mod(y - oy, h)); }; break;
      case 5: want = [&](int x, int y) { return centred(x, y, rootbg); }; break;
      case 6: break;  // lines checked below
      case 7:
        want = [&](int x, int y) {
          const int s = (y / 20) & 1 ? 30 : 10;
          const bool line = y % 20 == 0 || (x >= s && (x - s) % 40 == 0);
          return centred(x, y, line ? rootfg : rootbg);
        };
        break;
      case 8: want = [&](int x, int y) { return P(mod(x - W / 2, w), mod(y - H / 2, h)); }; break;
      case 9:
        want = [&](int x, int y) {
          const int u = mod(x - W / 2, w), v = mod(y - H / 2, h);
          const bool fx = ((x - W / 2 - u) / w) & 1, fy = ((y - H / 2 - v) / h) & 1;
          return P(fx ? w - 1 - u : u, fy ? h - 1 - v : v);
        };
        break;
    }
    if (want) {
      expectRoot(mode, want);
    } else {
      int fgs = 0;
      XImage *shot = XGetImage(display, rootW, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H), AllPlanes,
                               ZPixmap);
      ASSERT_NE(shot, nullptr);
      expectRoot(mode, [&](int x, int y) {
        const unsigned long c = centred(x, y, rootbg);
        if (c != rootbg) return c;
        // Outside the picture: a warp line or the background.
        const bool line = XGetPixel(shot, x, y) == rootfg;
        fgs += line;
        return line ? rootfg : rootbg;
      });
      XDestroyImage(shot);
      EXPECT_GT(fgs, 1000) << "the fan of lines";
    }
    // The picture and its image are as they were after the mirroring.
    for (int y = 0; y < h; y += 5)
      for (int x = 0; x < w; x += 3) ASSERT_EQ(P(x, y), cols[epic[y * w + x]]) << mode;
  }
  ClearRoot();
}

TEST_F(Root, ScreenSizedPictureIsNeverBricked) {
  load(dispWIDE, dispHIGH);
  rootMode = RM_CBRICK;
  MakeRootPic();
  XSync(display, False);
  expectRoot(7, [&](int x, int y) { return P(x, y); });
  ClearRoot();
}

// A root-setting client of the test's own: publishes a pixmap it keeps
// beyond its end, under the given property type. Gives the pixmap.
Pixmap publish(Atom type) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Display *d = XOpenDisplay(nullptr);
    if (!d) _exit(1);
    Window root = DefaultRootWindow(d);
    Pixmap p = XCreatePixmap(d, root, 1, 1, 1);
    Atom prop = XInternAtom(d, "_XSETROOT_ID", False);
    XChangeProperty(d, root, prop, type, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&p), 1);
    XSetCloseDownMode(d, RetainPermanent);
    XCloseDisplay(d);
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  Pixmap p = 0;
  if (read(fds[0], &p, sizeof p) != sizeof p) p = 0;
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return p;
}

bool exists(Display *d, Pixmap p) {
  XSync(d, False);
  xerror = 0;
  XErrorHandler old = XSetErrorHandler(catch_error);
  Window r;
  int x, y;
  unsigned w, h, b, dep;
  XGetGeometry(d, p, &r, &x, &y, &w, &h, &b, &dep);
  XSync(d, False);
  XSetErrorHandler(old);
  return xerror == 0;
}

TEST_F(Root, KillOldRootInfo) {
  load(8, 8);
  const Atom prop = XInternAtom(display, "_XSETROOT_ID", False);
  XDeleteProperty(display, rootW, prop);
  XSync(display, False);
  KillOldRootInfo();  // nothing there: nothing happens
  XSync(display, False);

  // A property of the wrong type is only deleted.
  const Pixmap kept = publish(XA_STRING);
  ASSERT_NE(kept, 0u);
  ASSERT_NE(xprop("_XSETROOT_ID").find("_XSETROOT_ID(STRING)"), std::string::npos);
  KillOldRootInfo();
  XSync(display, False);
  EXPECT_NE(xprop("_XSETROOT_ID").find("not found"), std::string::npos);
  EXPECT_TRUE(exists(display, kept));

  // A published pixmap: its client is ended, freeing what it kept.
  const Pixmap p = publish(XA_PIXMAP);
  ASSERT_NE(p, 0u);
  ASSERT_NE(xprop("_XSETROOT_ID").find("pixmap id"), std::string::npos);
  EXPECT_TRUE(exists(display, p));
  KillOldRootInfo();
  XSync(display, False);
  EXPECT_FALSE(exists(display, p));
  EXPECT_NE(xprop("_XSETROOT_ID").find("not found"), std::string::npos);
  XKillClient(display, kept);
}

// Last: it makes this connection's resources outlive it.
TEST_F(Root, SaveRootInfoOnColourMappedVisuals) {
  load(8, 8);
  SaveRootInfo();
  XSync(display, False);
  const std::string shown = xprop("_XSETROOT_ID");
  if (theVisual->c_class & 1)
    EXPECT_NE(shown.find("_XSETROOT_ID(PIXMAP): pixmap id # 0x"), std::string::npos) << shown;
  else
    EXPECT_NE(shown.find("not found"), std::string::npos) << shown;
  XDeleteProperty(display, rootW, XInternAtom(display, "_XSETROOT_ID", False));
  XSync(display, False);
}

}  // namespace
