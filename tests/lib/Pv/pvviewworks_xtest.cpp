// The pvview program used as a person uses it, every click and key from
// xdotool (with and without a window manager): each of the six menu
// buttons pops up and runs a row other than its first, every save format
// and colour choice is picked by the pointer and the file written is read
// back by the format's own peer (netpbm, libjpeg's djpeg, libtiff's
// tiffinfo, ghostscript), the save dialog's check boxes choose the size
// and area saved, and the visual browser lists a directory of 30 pictures,
// enters a subdirectory, opens a picture and renames and deletes files.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"

namespace {

using pvtest::Picture;
using pvtest::Rgb;
using pvviewkit::waitFor;
using pvviewkit::xdo;
using testkit::TempDir;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A 24-bit picture of many colours: a different colour nearly everywhere.
Picture gradient(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char *q = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = static_cast<unsigned char>(x * 255 / (w - 1));
      q[1] = static_cast<unsigned char>(y * 255 / (h - 1));
      q[2] = static_cast<unsigned char>((x * 7 + y * 13) & 255);
    }
  return p;
}

// A netpbm picture's size and pixels (P1..P6 through pnmtoplainpnm's
// P3/P2/P1 text, so that every kind reads the same way).
struct Pnm {
  int w = 0, h = 0;
  std::vector<int> v;
};
Pnm plain(const std::string &pnm) {
  Pnm p;
  testkit::TempDir d;
  testkit::write_file(d.file("in"), pnm);
  testkit::RunResult r = testkit::run({pvtest::which("pnmtoplainpnm"), d.file("in")}, "", {}, 60);
  if (r.status != 0) return p;
  std::string magic;
  const char *s = r.out.c_str();
  int n = 0, maxv = 1;
  char m[3] = {};
  if (sscanf(s, "%2s %d %d%n", m, &p.w, &p.h, &n) != 3) return p;
  s += n;
  if (strcmp(m, "P1") != 0) {
    if (sscanf(s, "%d%n", &maxv, &n) != 1) return p;
    s += n;
  }
  int x;
  while (sscanf(s, "%d%n", &x, &n) == 1) {
    p.v.push_back(x);
    s += n;
  }
  return p;
}

// A window manager of the test's own display, when the test asks for one.
struct WindowManager {
  pid_t pid = -1;
  explicit WindowManager(bool want) {
    if (!want) return;
    pid = fork();
    if (pid == 0) {
      // Focus follows the pointer, as on a display without a manager.
      const char *argv[] = {"/usr/bin/mwm", "-xrm", "Mwm*keyboardFocusPolicy: pointer", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
  }
  ~WindowManager() {
    if (pid > 0) {
      kill(pid, SIGKILL);  // mwm does not leave on SIGTERM
      waitpid(pid, nullptr, 0);
    }
  }
};

class ViewerWorks : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Windows come and go while the tree is walked: a window gone is no error.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    truecolor = DefaultVisual(display, DefaultScreen(display))->c_class == TrueColor;
    wm = std::make_unique<WindowManager>(testkit::env("PVVIEW_WM") == "mwm");
    if (wm->pid > 0) {
      ASSERT_TRUE(waitFor([&] {
        XWindowAttributes wa;
        XGetWindowAttributes(display, DefaultRootWindow(display), &wa);
        return (wa.all_event_masks & SubstructureRedirectMask) != 0;
      })) << "mwm did not start";
    }
    // The viewer's fonts, for where its controls lie.
    XFontStruct *fi = XLoadQueryFont(display, "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
    if (!fi) fi = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fi, nullptr);
    asc = fi->ascent, desc = fi->descent;
    XFreeFont(display, fi);
  }
  void TearDown() override {
    pvviewkit::stop(pid);
    wm.reset();
    XCloseDisplay(display);
  }

  void start(const std::vector<std::string> &files, const std::string &cwd = "") {
    pid = pvviewkit::spawnViewer(files, cwd.empty() ? dir.path() : cwd, dir.file("out.txt"), 1);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = find("PVview")) != 0; })) << "no picture window";
    ASSERT_TRUE(waitFor([&] { return (ctrl = find("PVcontrols")) != 0; }));
    pause(300);
  }
  int finish() { return pvviewkit::exitStatus(pid); }

  Window find(const char *cls, const char *title = nullptr) { return pvviewkit::windowDeep(display, cls, title); }
  bool viewable(Window w) {
    XWindowAttributes xwa;
    return w && XGetWindowAttributes(display, w, &xwa) && xwa.map_state == IsViewable;
  }
  std::pair<int, int> size(Window w) { return pvviewkit::size(display, w); }
  void pointTo(Window w, int x, int y) {
    pvviewkit::movePointer(display, w, x, y);
    pause(100);
  }
  void click(Window w, int x, int y, int times = 1) {
    pointTo(w, x, y);
    xdo({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
    pause(150);
  }
  void key(Window w, const std::string &k) {
    pointTo(w, 5, 5);
    xdo({"key", k});
    pause(150);
  }
  // The pixel values a window shows.
  std::vector<unsigned long> pixels(Window w, int x, int y, int ww, int hh) {
    std::vector<unsigned long> out;
    XImage *im = XGetImage(display, w, x, y, static_cast<unsigned>(ww), static_cast<unsigned>(hh), AllPlanes,
                           ZPixmap);
    if (!im) return out;
    for (int j = 0; j < hh; ++j)
      for (int i = 0; i < ww; ++i) out.push_back(XGetPixel(im, i, j));
    XDestroyImage(im);
    return out;
  }

  // The unmanaged windows shown now (a window manager has its own).
  std::set<Window> unmanaged() { return pvviewkit::unmanaged(display); }
  // Presses button 1 on (x, y) of `w`, drags to row `row` of the pop-up
  // menu that opens (the unmanaged window that was not there before) and
  // lets go there.
  void pick(Window w, int x, int y, int row) {
    const std::set<Window> before = unmanaged();
    pointTo(w, x, y);
    xdo({"mousedown", "1"});
    Window menu = 0;
    const bool shown = waitFor(
        [&] {
          for (Window u : unmanaged())
            if (!before.count(u)) menu = u;
          return menu != 0;
        });
    if (!shown) {
      xdo({"mouseup", "1"});
      FAIL() << "no menu popped up";
    }
    const int rh = asc + desc + 6;
    pointTo(menu, 30, row * rh + rh / 2);
    pause(100);
    xdo({"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return !viewable(menu); })) << "the menu stays";
    pause(200);
  }
  // The control window's menu buttons: Display, Root, 24/8 Bit,
  // Algorithms, Size, Windows.
  void menu(int which, int row) {
    const int rowHigh = asc + desc + 3;
    const int listBottom = 10 + rowHigh * 10 + 2 + asc + desc + 6;
    const int my = listBottom + 8 + 22 + 14;
    pick(ctrl, 10 + which * 74 + 34, my + 11, row);
  }

  // The load and save dialog's places.
  int listY2() { return 32 + (asc + desc + 3) * 15; }
  int menuY() { return listY2() + 24; }
  int checkY() { return menuY() + 30; }

  // Saves through the dialog: a format row (and a colours row, -1 to keep
  // it) picked by pointer, then the name typed; returns the dialog window.
  Window saveDialog(int format, int colors, const std::string &name) {
    key(mainW, "ctrl+s");
    Window d = 0;
    EXPECT_TRUE(waitFor([&] { return (d = find("PVdir", "pv save")) != 0; })) << "no save dialog";
    if (!d) return 0;
    pause(200);
    pick(d, 64 + 60, menuY() + 10, format);
    pointTo(d, 150, 100);
    xdo({"key", "ctrl+u"});
    xdo({"type", "--delay", "15", name});
    if (colors >= 0) pick(d, 240 + 50, menuY() + 10, colors);
    return d;
  }
  // Return in the window with the pointer at (x, y): the file is there and
  // the window (of class `cls`, titled `title` when given) gone.
  bool confirm(Window w, int x, int y, const std::string &file, const char *cls, const char *title = nullptr) {
    pointTo(w, x, y);
    xdo({"key", "Return"});
    return waitFor([&] { return testkit::file_exists(file) && find(cls, title) == 0; });
  }
  bool finishSave(Window d, const std::string &file) { return confirm(d, 150, 100, file, "PVdir", "pv save"); }
  // The save dialog filled in and taken, and the format's own dialog (of
  // class `cls`) that follows it; 0 when either did not come.
  Window formatDialog(int format, int colors, const std::string &name, const char *cls) {
    Window d = saveDialog(format, colors, name);
    if (!d) return 0;
    pointTo(d, 150, 100);
    xdo({"key", "Return"});
    Window f = 0;
    if (!waitFor([&] { return (f = find(cls)) != 0; })) return 0;
    pause(200);
    return f;
  }

  Display *display = nullptr;
  bool truecolor = true;
  std::unique_ptr<WindowManager> wm;
  TempDir dir;
  pid_t pid = -1;
  Window mainW = 0, ctrl = 0;
  int asc = 10, desc = 3;
};

TEST_F(ViewerWorks, EachMenuRunsTheRowPicked) {
  const Picture a = gradient(320, 240);
  testkit::write_file(dir.file("a.ppm"), a.ppm());
  start({"a.ppm"});
  ASSERT_EQ(size(mainW), std::make_pair(320, 240));

  // Size > "Double Size".
  menu(4, 3);
  ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(640, 480); })) << "Double Size";
  pause(300);
  // Raw at double size: every 2 x 2 block one pixel value. Display >
  // "Smooth" blends them.
  auto uniformBlocks = [&] {
    const std::vector<unsigned long> p = pixels(mainW, 100, 100, 64, 64);
    int same = 0;
    for (int y = 0; y < 64; y += 2)
      for (int x = 0; x < 64; x += 2)
        same += p[y * 64 + x] == p[y * 64 + x + 1] && p[y * 64 + x] == p[(y + 1) * 64 + x];
    return same;
  };
  if (truecolor) {
    ASSERT_EQ(uniformBlocks(), 32 * 32);
  }
  menu(0, 2);
  if (truecolor) {
    EXPECT_TRUE(waitFor([&] { return uniformBlocks() < 32 * 32 / 2; })) << "Smooth";
  }

  // Algorithms > "Edge Detect": most of the picture changes.
  const std::vector<unsigned long> before = pixels(mainW, 0, 0, 640, 480);
  menu(3, 4);
  EXPECT_TRUE(waitFor([&] {
    const std::vector<unsigned long> now = pixels(mainW, 0, 0, 640, 480);
    size_t changed = 0;
    for (size_t i = 0; i < now.size() && i < before.size(); ++i) changed += now[i] != before[i];
    return changed > now.size() / 2;
  })) << "Edge Detect";

  // 24/8 Bit > "8-bit mode": at most 256 colours are left.
  if (truecolor) {
    const std::vector<unsigned long> p = pixels(mainW, 0, 0, 640, 480);
    ASSERT_GT(std::set<unsigned long>(p.begin(), p.end()).size(), 256u);
  }
  menu(2, 0);
  if (truecolor) {
    EXPECT_TRUE(waitFor([&] {
      const std::vector<unsigned long> p = pixels(mainW, 0, 0, 640, 480);
      return std::set<unsigned long>(p.begin(), p.end()).size() <= 256;
    })) << "8-bit mode";
  }

  // Root > "Root: centered": the root shows the picture at its centre and
  // the picture's window goes; "Window" brings it back.
  const std::vector<unsigned long> centre = pixels(mainW, 320 - 8, 240 - 8, 16, 16);
  menu(1, 6);
  const int sw = DisplayWidth(display, 0), sh = DisplayHeight(display, 0);
  EXPECT_TRUE(waitFor([&] { return !viewable(mainW); })) << "the window stays";
  EXPECT_TRUE(waitFor([&] { return pixels(DefaultRootWindow(display), sw / 2 - 8, sh / 2 - 8, 16, 16) == centre; }))
      << "the root does not show the picture";
  menu(1, 0);
  EXPECT_TRUE(waitFor([&] { return viewable(mainW); })) << "Window";
  EXPECT_TRUE(waitFor([&] { return pixels(mainW, 320 - 8, 240 - 8, 16, 16) == centre; }));

  // Windows > "Image Info" and "PV Keyboard Help".
  menu(5, 2);
  Window info = 0;
  EXPECT_TRUE(waitFor([&] { return (info = find("PVinfo")) != 0; })) << "Image Info";
  menu(5, 6);  // row 7: the blank row 6 takes no place in the menu
  EXPECT_TRUE(waitFor([&] { return find("PVtextview", "pv text viewer") != 0; })) << "PV Keyboard Help";
  menu(5, 2);
  EXPECT_TRUE(waitFor([&] { return find("PVinfo") == 0; })) << "Image Info again closes it";

  key(ctrl, "q");
  EXPECT_EQ(finish(), 0);
}

// (Pictures of a size no window manager widens for its frame's buttons.)
TEST_F(ViewerWorks, EverySaveFormatByPointerReadsBackInItsPeer) {
  const Picture a = gradient(160, 120);
  testkit::write_file(dir.file("a.ppm"), a.ppm());
  start({"a.ppm"});
  // Format row, file name, how to read it back, and whether the pixels
  // must be the picture's own.
  struct Save {
    int row;
    const char *name;
    std::vector<std::string> peer;
    bool exact;
  } saves[] = {
      {0, "o.gif", {"giftopnm"}, false},
      {4, "o.ppm", {"pamtopnm"}, true},
      {5, "oa.ppm", {"pamtopnm"}, true},
      {6, "o.xbm", {"xbmtopbm"}, false},
      {7, "o.xpm", {"xpmtoppm"}, false},
      {8, "o.bmp", {"bmptopnm"}, true},
      {9, "o.ras", {"rasttopnm"}, true},
      {10, "o.rgb", {"sgitopnm"}, true},
      {11, "o.tga", {"tgatoppm"}, true},
      {12, "o.fts", {"fitstopnm"}, false},
  };
  for (const Save &s : saves) {
    SCOPED_TRACE(s.name);
    // Full colour wherever the format allows it (X11 Bitmap and FITS set
    // their own).
    Window d = saveDialog(s.row, s.row == 6 || s.row == 12 ? -1 : 0, s.name);
    ASSERT_NE(d, 0u);
    ASSERT_TRUE(finishSave(d, dir.file(s.name))) << "not written";
    std::vector<std::string> argv = s.peer;
    argv[0] = pvtest::which(argv[0]);
    argv.push_back(dir.file(s.name));
    testkit::RunResult r = testkit::run(argv, "", {}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const Pnm p = plain(r.out);
    EXPECT_EQ(std::make_pair(p.w, p.h), std::make_pair(160, 120));
    if (s.exact) {
      const std::vector<int> want(a.rgb.begin(), a.rgb.end());
      EXPECT_TRUE(p.v == want) << "not the picture's own pixels";
    }
  }

  // PM has no peer: the viewer's own reader, through pvtool.
  {
    Window d = saveDialog(13, 0, "o.pm");
    ASSERT_TRUE(finishSave(d, dir.file("o.pm")));
    std::string pvtool = pvviewkit::bin();
    pvtool = pvtool.substr(0, pvtool.rfind('/')) + "/pvtool";
    testkit::RunResult r = testkit::run({pvtool, dir.file("o.pm"), dir.file("pm.ppm"), "to24"}, "", {}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(testkit::read_file(dir.file("pm.ppm")) == a.ppm()) << "the PM file read back";
  }
  // The colours menu, each row by pointer: the name's suffix and the kind
  // of file follow it. (Reduced Color is dimmed for a 24-bit picture:
  // picked, the row before stays, here B/W.)
  struct Colours {
    int format, colours;
    const char *typed, *written, *magic;
  } colours[] = {
      {4, 1, "grey.ppm", "grey.pgm", "P5"},   {4, 2, "bw.ppm", "bw.pbm", "P4"},
      {5, 1, "greya.ppm", "greya.pgm", "P2"}, {5, 2, "bwa.ppm", "bwa.pbm", "P1"},
      {4, 3, "dim.ppm", "dim.ppm", "P4"},
  };
  for (const Colours &c : colours) {
    SCOPED_TRACE(c.typed);
    Window d = saveDialog(c.format, c.colours, c.typed);
    ASSERT_TRUE(finishSave(d, dir.file(c.written))) << "the suffix follows the colours";
    EXPECT_EQ(testkit::read_file(dir.file(c.written)).substr(0, 2), c.magic);
  }
  // The file-name list.
  {
    Window d = saveDialog(15, -1, "names.txt");
    ASSERT_TRUE(finishSave(d, dir.file("names.txt")));
    EXPECT_EQ(testkit::read_file(dir.file("names.txt")), dir.path() + "/a.ppm\n");
  }
  // JPEG: its dialog's Ok.
  {
    const Window j = formatDialog(1, 0, "o.jpg", "PVjpeg");
    ASSERT_NE(j, 0u) << "no JPEG dialog";
    ASSERT_TRUE(confirm(j, 300, 20, dir.file("o.jpg"), "PVjpeg"));
    testkit::RunResult r = testkit::run({pvtest::which("djpeg"), dir.file("o.jpg")}, "", {}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const Pnm p = plain(r.out);
    EXPECT_EQ(std::make_pair(p.w, p.h), std::make_pair(160, 120));
  }
  // TIFF: "LZW" picked in its dialog.
  {
    const Window t = formatDialog(2, 0, "o.tif", "PVtiff");
    ASSERT_NE(t, 0u) << "no TIFF dialog";
    click(t, 20 + 8, 80 + 8);  // the "LZW" radio button
    ASSERT_TRUE(confirm(t, 200, 20, dir.file("o.tif"), "PVtiff"));
    testkit::RunResult info = testkit::run({pvtest::which("tiffinfo"), dir.file("o.tif")}, "", {}, 60);
    EXPECT_NE(info.out.find("Compression Scheme: LZW"), std::string::npos) << info.out;
    testkit::RunResult r = testkit::run({pvtest::which("tifftopnm"), dir.file("o.tif")}, "", {}, 60);
    ASSERT_EQ(r.status, 0) << r.err;
    const Pnm p = plain(r.out);
    EXPECT_TRUE(p.v == std::vector<int>(a.rgb.begin(), a.rgb.end()));
  }
  // PostScript: "Landscape" picked in its dialog; ghostscript finds the
  // picture standing on the page, taller than wide.
  {
    const Window ps = formatDialog(3, 0, "o.ps", "PVps");
    ASSERT_NE(ps, 0u) << "no PostScript dialog";
    click(ps, 330 + 8, 25 + 8);   // the "Landscape" radio button
    click(ps, 240 + 8, 142 + 8);  // the "preview" check box
    ASSERT_TRUE(confirm(ps, 300, 320, dir.file("o.ps"), "PVps"));
    const std::string text = testkit::read_file(dir.file("o.ps"));
    EXPECT_NE(text.find("90 rotate"), std::string::npos);
    testkit::RunResult bbox = testkit::run(
        {pvtest::which("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", dir.file("o.ps")}, "", {}, 60);
    ASSERT_EQ(bbox.status, 0) << bbox.err;
    int x0, y0, x1, y1;
    const size_t at = bbox.err.find("%%BoundingBox:");
    ASSERT_NE(at, std::string::npos) << bbox.err;
    ASSERT_EQ(sscanf(bbox.err.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1), 4);
    EXPECT_GT(y1 - y0, x1 - x0) << "a 160 x 120 picture turned on its side";
    EXPECT_NE(text.find("%%BeginPreview:"), std::string::npos) << "preview";
  }
  menu(2, 0);  // 8-bit mode
  // Reduced Color, offered for an 8-bit picture: a colour file of the
  // picture's few colours.
  {
    Window d = saveDialog(4, 3, "few.ppm");
    ASSERT_TRUE(finishSave(d, dir.file("few.ppm")));
    const Pnm p = plain(testkit::read_file(dir.file("few.ppm")));
    std::set<int> seen;
    for (size_t i = 0; i + 2 < p.v.size(); i += 3) seen.insert(p.v[i] << 16 | p.v[i + 1] << 8 | p.v[i + 2]);
    EXPECT_EQ(std::make_pair(p.w, p.h), std::make_pair(160, 120));
    EXPECT_LE(seen.size(), 256u);
    EXPECT_GT(seen.size(), 16u);
  }
  // "compress" takes an 8-bit picture: the data goes out run-length coded
  // and ghostscript still reads the page.
  {
    const Window ps = formatDialog(3, 0, "c.ps", "PVps");
    ASSERT_NE(ps, 0u) << "no PostScript dialog";
    click(ps, 330 + 8, 142 + 8);  // the "compress" check box
    ASSERT_TRUE(confirm(ps, 300, 320, dir.file("c.ps"), "PVps"));
    EXPECT_NE(testkit::read_file(dir.file("c.ps")).find("\nrlecmapimage\n"), std::string::npos);
    testkit::RunResult bbox = testkit::run(
        {pvtest::which("gs"), "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=bbox", dir.file("c.ps")}, "", {}, 60);
    EXPECT_EQ(bbox.status, 0) << bbox.err;
    EXPECT_NE(bbox.err.find("%%BoundingBox:"), std::string::npos) << bbox.err;
  }
  key(ctrl, "q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(ViewerWorks, SaveCheckBoxesChooseTheSizeAndTheArea) {
  const Picture a = gradient(160, 120);
  testkit::write_file(dir.file("a.ppm"), a.ppm());
  start({"a.ppm"});
  menu(4, 3);  // Double Size
  ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(320, 240); }));
  auto saved = [&](const std::string &name) { return plain(testkit::read_file(dir.file(name))); };

  Window d = saveDialog(4, 0, "display.ppm");
  ASSERT_TRUE(finishSave(d, dir.file("display.ppm")));
  EXPECT_EQ(saved("display.ppm").w, 320) << "the display size";

  d = saveDialog(4, 0, "normal.ppm");
  click(d, 10 + 8, checkY() + 8);  // "Normal Size"
  ASSERT_TRUE(finishSave(d, dir.file("normal.ppm")));
  const Pnm n = saved("normal.ppm");
  EXPECT_EQ(std::make_pair(n.w, n.h), std::make_pair(160, 120));
  EXPECT_TRUE(n.v == std::vector<int>(a.rgb.begin(), a.rgb.end()));

  // A selection dragged on the picture (display 20,20 to 83,63: the
  // picture's 10,10 to 41,31), "Selected Area" checked.
  pointTo(mainW, 20, 20);
  xdo({"mousedown", "1"});
  pause(100);
  pointTo(mainW, 50, 40);
  pointTo(mainW, 83, 63);
  pause(100);
  xdo({"mouseup", "1"});
  pause(300);
  d = saveDialog(4, 0, "area.ppm");
  click(d, 180 + 8, checkY() + 8);  // "Selected Area"; "Normal Size" is still checked
  ASSERT_TRUE(finishSave(d, dir.file("area.ppm")));
  const Pnm s = saved("area.ppm");
  EXPECT_EQ(std::make_pair(s.w, s.h), std::make_pair(32, 22));
  if (s.w == 32 && s.h == 22) {
    EXPECT_EQ(s.v[0], a.rgb[(10 * 160 + 10) * 3]) << "its first pixel";
  }
  key(ctrl, "q");
  EXPECT_EQ(finish(), 0);
}

TEST_F(ViewerWorks, BrowserListsEntersOpensRenamesAndDeletes) {
  TempDir pics;
  for (int i = 0; i < 30; ++i) {
    char n[16];
    snprintf(n, sizeof n, "p%02d.ppm", i);
    testkit::write_file(pics.file(n), gradient(40 + i, 30).ppm());
  }
  ASSERT_EQ(mkdir(pics.file("sub1").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(pics.file("sub2").c_str(), 0755), 0);
  for (const char *n : {"sub1/x.ppm", "sub1/y.ppm", "sub1/z.ppm"})
    testkit::write_file(pics.file(n), gradient(200, 100).ppm());
  start({"p00.ppm"}, pics.path());
  auto icons = [&](const std::string &sub) {
    int n = 0;
    if (DIR *d = opendir(pics.file(sub + ".pvpics").c_str())) {
      while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
      closedir(d);
    }
    return n;
  };

  // Windows > the visual browser: it lists the directory; "Update" makes an
  // icon of each of the 30 pictures.
  menu(5, 0);
  Window br = 0;
  ASSERT_TRUE(waitFor([&] { return (br = find("PVbrowser", "pv visual browser")) != 0; }));
  pause(300);
  auto button = [&](int i) { click(br, 615 - (6 - i) * 85 - 85 + 40, 356 - 29 + 12); };
  button(5);  // Update
  EXPECT_TRUE(waitFor([&] { return icons("") == 30; }, 60)) << icons("") << " icons";

  // The cells: "..", sub1, sub2, then the pictures, six to a row.
  auto cell = [&](int i, int times) { click(br, 5 + 2 + (i % 6) * 96 + 48, 30 + 2 + (i / 6) * 88 + 40, times); };
  cell(1, 2);  // into sub1
  pause(500);
  button(5);
  EXPECT_TRUE(waitFor([&] { return icons("sub1/") == 3; }, 30)) << "sub1 listed";
  cell(3, 2);  // z.ppm: ".." x y z
  EXPECT_TRUE(waitFor([&] { return pvviewkit::title(display, mainW) == "z.ppm"; })) << "not opened";
  EXPECT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(200, 100); }));

  // Back up; delete p01.ppm (cell 4), then rename p00.ppm (cell 3).
  cell(0, 2);
  pause(500);
  cell(4, 1);
  button(1);  // Delete
  ASSERT_TRUE(waitFor([&] { return find("PVpopup") != 0; })) << "no question";
  pause(200);
  xdo({"key", "Return"});
  EXPECT_TRUE(waitFor([&] { return !testkit::file_exists(pics.file("p01.ppm")); }));
  EXPECT_TRUE(waitFor([&] { return !testkit::file_exists(pics.file(".pvpics/p01.ppm")); }))
      << "its icon goes with it";
  EXPECT_TRUE(testkit::file_exists(pics.file("p02.ppm")));
  ASSERT_TRUE(waitFor([&] { return find("PVpopup") == 0; }));
  pause(300);
  cell(3, 1);
  button(3);  // Rename
  ASSERT_TRUE(waitFor([&] { return find("PVpopup") != 0; })) << "no question";
  pause(200);
  xdo({"key", "ctrl+u"});
  xdo({"type", "--delay", "15", "renamed.ppm"});
  xdo({"key", "Return"});
  EXPECT_TRUE(waitFor([&] { return testkit::file_exists(pics.file("renamed.ppm")); }));
  EXPECT_FALSE(testkit::file_exists(pics.file("p00.ppm")));
  // The icon is renamed just after its picture.
  EXPECT_TRUE(waitFor([&] { return testkit::file_exists(pics.file(".pvpics/renamed.ppm")); }))
      << "its icon goes with it";

  key(ctrl, "q");
  EXPECT_EQ(finish(), 0);
}

}  // namespace
