// Every entry of pvview's control window and save dialog, one by one, as a
// person reaches it under a window manager (mwm): each push button, each
// row of the six menus, the save dialog's buttons, check boxes, path menu
// and format and colours rows, and the load dialog's. After each entry the
// viewer still runs, answers the next event (the information window opens
// and closes on its key), and shows what the entry names; what opened is
// closed again. Last, a save in every format and every colours row, read
// back by netpbm, ImageMagick or ghostscript: colour stays colour unless
// Greyscale was chosen, black and white stays two levels.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/Pv/pvviewkit.h"
#include "tests/support/wmkit.h"

namespace {

using pvtest::Picture;
using pvtest::Rgb;
using pvviewkit::waitFor;
using pvviewkit::xdo;
using testkit::TempDir;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The name a save in format row `row` and colour row `c` is given. Built by
// appending: g++ 12 at -O3 misreads a literal put in front of a temporary
// string as an overlapping copy.
std::string savedName(int row, int c, const char *suffix) {
  std::string name = "f";
  name += std::to_string(row);
  name += 'c';
  name += std::to_string(c);
  name += '.';
  name += suffix;
  return name;
}

// A 24-bit picture of many colours.
Picture gradient(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int v : {x * 255 / (w - 1), y * 255 / (h - 1), (x * 7 + y * 13) & 255})
        p.rgb.push_back(static_cast<unsigned char>(v));
  return p;
}

// A picture framed by a white border of `b` pixels.
Picture framed(int w, int h, int b) {
  Picture p = gradient(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (x < b || y < b || x >= w - b || y >= h - b)
        for (int k = 0; k < 3; ++k) p.rgb[(static_cast<size_t>(y) * w + x) * 3 + k] = 255;
  return p;
}

// Control window places (as the viewer lays them out).
enum Butt {
  NEXT, PREV, LOAD, SAVE, DELETE, PRINT, COPY, CUT, PASTE, CLEAR, GRAB, LARGER, SMALLER, TURNL, TURNR, FLIPH,
  FLIPV, PAD, ANNOT, CROP, UNCROP, ACROP, QUIT = 23
};
const int gridOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23};
enum Menu { DISPLAY, ROOT, CONV, ALGS, SIZE, WINDOWS };

class Walk : public testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Windows come and go while the tree is walked: a window gone is no error.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    truecolor = DefaultVisual(display, DefaultScreen(display))->c_class == TrueColor;
    wm = std::make_unique<pvviewkit::WindowManager>(display);
    ASSERT_TRUE(wm->running()) << "mwm did not start";
    XFontStruct *fi = XLoadQueryFont(display, "-*-helvetica-medium-r-normal-*-12-*-*-*-*-*-*-*");
    if (!fi) fi = XLoadQueryFont(display, "fixed");
    ASSERT_NE(fi, nullptr);
    asc = fi->ascent, desc = fi->descent;
    XFreeFont(display, fi);
    testkit::write_file(dir.file("a.ppm"), gradient(160, 120).ppm());
    testkit::write_file(dir.file("b.ppm"), gradient(120, 90).ppm());
    testkit::write_file(dir.file("c.ppm"), framed(100, 80, 10).ppm());
  }
  void TearDown() override {
    pvviewkit::stop(pid);
    wm.reset();
    XCloseDisplay(display);
  }

  void start(const std::vector<std::string> &files, const std::string &cwd = "") {
    const std::string home = dir.path();
    pid = pvviewkit::spawnViewer(files, cwd.empty() ? dir.path() : cwd, dir.file("out.txt"), 1,
                                 [home] { setenv("HOME", home.c_str(), 1); });
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return (mainW = find("PVview")) != 0; })) << "no picture window";
    ASSERT_TRUE(waitFor([&] { return (ctrl = find("PVcontrols")) != 0; }));
    ASSERT_TRUE(waitFor([&] { return size(mainW).first > 1; }));
  }

  Window find(const char *cls, const char *title = nullptr) { return pvviewkit::windowDeep(display, cls, title); }
  bool viewable(Window w) {
    XWindowAttributes xwa;
    return w && XGetWindowAttributes(display, w, &xwa) && xwa.map_state == IsViewable;
  }
  std::pair<int, int> size(Window w) { return pvviewkit::size(display, w); }
  std::string title() { return pvviewkit::title(display, mainW); }
  void pointTo(Window w, int x, int y) {
    pvviewkit::movePointer(display, w, x, y);
    pause(60);
  }
  void click(Window w, int x, int y) {
    pointTo(w, x, y);
    xdo({"click", "1"});
    pause(100);
  }
  // A key typed with the pointer in a window (focus follows the pointer).
  void keyIn(Window w, const std::string &k, int x = 5, int y = 5) {
    pointTo(w, x, y);
    xdo({"key", k});
    pause(100);
  }
  // The viewer's clipboard on the root window.
  bool clipboard() {
    Atom prop = XInternAtom(display, "PV_CLIPBOARD", True);
    if (prop == None) return false;
    Atom type;
    int fmt;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const bool there = XGetWindowProperty(display, DefaultRootWindow(display), prop, 0, 1, False, AnyPropertyType,
                                          &type, &fmt, &n, &after, &data) == Success &&
                       n > 0;
    if (data) XFree(data);
    return there;
  }
  // A key sent to a window itself, wherever the pointer is and whatever
  // covers the window.
  void keyTo(Window w, const std::string &k) {
    char id[32];
    snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w));
    xdo({"key", "--window", id, k});
    pause(100);
  }
  bool alive() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  // The viewer answers the next event: its information window opens and
  // closes again on the key 'i'.
  bool answers() {
    const bool up = find("PVinfo") != 0;
    keyTo(ctrl, "i");
    if (!waitFor([&] { return (find("PVinfo") != 0) != up; })) return false;
    keyTo(ctrl, "i");
    return waitFor([&] { return (find("PVinfo") != 0) == up; });
  }
  // After every entry.
  void still(const std::string &entry) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(alive()) << "the viewer ended";
    EXPECT_TRUE(answers()) << "no answer to the next event";
    walked.push_back(entry);
  }

  // The control window's layout.
  int rowHigh() { return asc + desc + 3; }
  int listBottom() { return 10 + rowHigh() * 10 + 2 + asc + desc + 6; }
  std::pair<int, int> buttonAt(int idx) {
    if (idx == NEXT) return {10 + 34, listBottom() + 8 + 11};
    if (idx == PREV) return {84 + 34, listBottom() + 8 + 11};
    int k = 0;
    while (gridOrder[k] != idx) ++k;
    return {240 + (k % 3) * 72 + 34, 10 + (k / 3) * 28 + 11};
  }
  void press(int idx) {
    auto [x, y] = buttonAt(idx);
    click(ctrl, x, y);
  }

  // The unmanaged windows shown now (the menus' pop-ups).
  std::set<Window> unmanaged() { return pvviewkit::unmanaged(display); }
  // Presses button 1 on (x, y) of `w`: the menu that pops up.
  Window popUp(Window w, int x, int y) {
    const std::set<Window> before = unmanaged();
    pointTo(w, x, y);
    xdo({"mousedown", "1"});
    Window menu = 0;
    waitFor([&] {
      for (Window u : unmanaged())
        if (!before.count(u)) menu = u;
      return menu != 0;
    });
    return menu;
  }
  int menuRow() { return asc + desc + 6; }
  // Drags from the menu button at (x, y) of `w` to the row shown at place
  // `place` of its pop-up and lets go.
  void pick(Window w, int x, int y, int place) {
    Window menu = popUp(w, x, y);
    if (!menu) {
      xdo({"mouseup", "1"});
      FAIL() << "no menu popped up";
    }
    pointTo(menu, 30, place * menuRow() + menuRow() / 2);
    xdo({"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return !viewable(menu); })) << "the menu stays";
    pause(150);
  }
  std::pair<int, int> menuButton(int which) { return {10 + which * 74 + 34, listBottom() + 8 + 22 + 14 + 11}; }
  void menu(int which, int place) {
    auto [x, y] = menuButton(which);
    pick(ctrl, x, y, place);
  }
  // Whether the row at `place` of a control menu carries its check mark:
  // the menu popped up, looked at, and closed by letting go off its rows.
  bool checked(int which, int place) {
    auto [x, y] = menuButton(which);
    Window m = popUp(ctrl, x, y);
    int n = 0;
    if (m) {
      XSync(display, False);
      pause(100);
      XImage *im = XGetImage(display, m, 4, place * menuRow() + 2, 12, menuRow() - 4, AllPlanes, ZPixmap);
      XImage *bg = XGetImage(display, m, 2, place * menuRow() + 1, 1, 1, AllPlanes, ZPixmap);
      if (im && bg)
        for (int j = 0; j < im->height; ++j)
          for (int i = 0; i < im->width; ++i) n += XGetPixel(im, i, j) != XGetPixel(bg, 0, 0);
      if (im) XDestroyImage(im);
      if (bg) XDestroyImage(bg);
    }
    pointTo(ctrl, 440, 300);  // off the rows and off the button
    xdo({"mouseup", "1"});
    waitFor([&] { return !viewable(m); });
    return n > 4;
  }

  // The window's pixels, or those of a part of it.
  std::vector<unsigned long> pixels(Window w, int x = 0, int y = 0, int ww = 0, int hh = 0) {
    std::vector<unsigned long> out;
    XSync(display, False);
    if (ww == 0) std::tie(ww, hh) = size(w);
    XImage *im = XGetImage(display, w, x, y, ww, hh, AllPlanes, ZPixmap);
    if (!im) return out;
    for (int j = 0; j < hh; ++j)
      for (int i = 0; i < ww; ++i) out.push_back(XGetPixel(im, i, j));
    XDestroyImage(im);
    return out;
  }
  bool changedFrom(const std::vector<unsigned long> &before) {
    return waitFor([&] { return pixels(mainW) != before; });
  }
  // A selection dragged on the picture window. The viewer follows a held
  // button by asking where the pointer is, not by its events: the button
  // goes up only once the outline has reached the far corner, however long
  // a busy machine keeps it from looking.
  void select(int x0, int y0, int x1, int y1) {
    const auto corner = [&] { return pixels(mainW, x1 - 3, y1 - 3, 7, 7); };
    const auto before = corner();
    pointTo(mainW, x0, y0);
    xdo({"mousedown", "1"});
    pointTo(mainW, (x0 + x1) / 2, (y0 + y1) / 2);
    pointTo(mainW, x1, y1);
    const bool followed = waitFor([&] { return corner() != before; });
    xdo({"mouseup", "1"});
    EXPECT_TRUE(followed) << "the selection's outline never reached " << x1 << "," << y1;
    pause(300);
  }
  // The selection off: a double click inside it.
  void unselect(int x, int y) {
    pointTo(mainW, x, y);
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    pause(300);
  }
  // A window of the viewer closed as the window manager's Close does.
  void closeByManager(Window w) { wmkit::send_close(display, w); }
  // A question or notice of the viewer: shown, then answered by a key
  // (after the text, when one is given).
  bool answerPopUp(const char *title, const std::string &key, const std::string &text = "") {
    Window p = 0;
    if (!waitFor([&] { return (p = find("PVpopup", title)) != 0; })) return false;
    pause(200);
    if (!text.empty()) {
      keyIn(p, "ctrl+u", 20, 20);
      xdo({"type", text});
    }
    keyIn(p, key, 20, 20);
    return waitFor([&] { return find("PVpopup", title) == 0; });
  }

  // The load and save dialog's places.
  int dlgRow() { return asc + desc + 3; }
  int dlgListY2() { return 32 + dlgRow() * 15; }
  int dlgMenuY() { return dlgListY2() + 24; }
  int dlgCheckY() { return dlgMenuY() + 30; }
  std::pair<int, int> dlgButton(int i, int n) {
    const int lh = dlgRow() * 15, x = 10 + 237 + (350 - 10 - 237 - 80) / 2;
    const int gap = (lh - 24 * n) / (n - 1);
    const int y = gap > 16 ? 32 + (lh - (n * 24 + (n - 1) * 16)) / 2 + i * 40 : 32 + i * (lh - 24) / (n - 1);
    return {x + 40, y + 12};
  }
  Window openDialog(const char *title, const std::string &k) {
    keyTo(ctrl, k);
    Window d = 0;
    waitFor([&] { return (d = find("PVdir", title)) != 0; });
    pause(200);
    return d;
  }
  void typeName(Window d, const std::string &name) {
    pointTo(d, 150, 100);
    xdo({"key", "ctrl+u"});
    xdo({"type", "--delay", "10", name});
  }
  // Format place: the row's place in the format menu (the separator row
  // has its place). Colours rows: 0..3.
  void format(Window d, int row) { pick(d, 64 + 60, dlgMenuY() + 10, row); }
  void colours(Window d, int row) { pick(d, 240 + 50, dlgMenuY() + 10, row); }

  Display *display = nullptr;
  bool truecolor = true;
  std::unique_ptr<pvviewkit::WindowManager> wm;
  TempDir dir;
  pid_t pid = -1;
  Window mainW = 0, ctrl = 0;
  int asc = 10, desc = 3;
  std::vector<std::string> walked;
};

TEST_F(Walk, EveryControlButton) {
  start({"a.ppm", "b.ppm", "c.ppm"});
  ASSERT_EQ(size(mainW), std::make_pair(160, 120));
  struct Entry {
    int button;
    const char *name;
    std::function<void()> before, effect;
  };
  const std::vector<Entry> entries = {
      {NEXT, "Next", {}, [&] { EXPECT_TRUE(waitFor([&] { return title() == "b.ppm"; })); }},
      {PREV, "Prev", {}, [&] { EXPECT_TRUE(waitFor([&] { return title() == "a.ppm"; })); }},
      {LOAD, "Load", {}, [&] {
         Window d = 0;
         ASSERT_TRUE(waitFor([&] { return (d = find("PVdir", "pv load")) != 0; })) << "no load dialog";
         pause(200);
         keyIn(d, "Escape", 150, 100);
         EXPECT_TRUE(waitFor([&] { return find("PVdir") == 0; }));
       }},
      {SAVE, "Save", {}, [&] {
         Window d = 0;
         ASSERT_TRUE(waitFor([&] { return (d = find("PVdir", "pv save")) != 0; })) << "no save dialog";
         pause(200);
         keyIn(d, "Escape", 150, 100);
         EXPECT_TRUE(waitFor([&] { return find("PVdir") == 0; }));
       }},
      // The viewer has no file deletion: the button does nothing.
      {DELETE, "Delete", {}, [&] { EXPECT_EQ(title(), "a.ppm"); }},
      {PRINT, "Print", {}, [&] { EXPECT_TRUE(answerPopUp("pv prompt", "Escape")) << "no print question"; }},
      {COPY, "Copy", [&] { select(20, 20, 80, 60); }, [&] {
         EXPECT_TRUE(waitFor([&] { return clipboard() || testkit::file_exists(dir.file(".pvclip")); }))
             << "nothing on the clipboard";
       }},
      // Cut clears the selected area (the picture changes, below).
      {CUT, "Cut", {}, [&] {}},
      // Paste puts the block back as the new selection; Clear clears what
      // is selected.
      {PASTE, "Paste", {}, [&] {}},
      {CLEAR, "Clear", {}, [&] {}},
      {GRAB, "Grab", {}, [&] { EXPECT_TRUE(answerPopUp("pv grab", "Escape")) << "no grab question"; }},
      {LARGER, "Larger", {}, [&] { EXPECT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(176, 132); })); }},
      {SMALLER, "Smaller", {}, [&] { EXPECT_TRUE(waitFor([&] { return size(mainW).first < 176; })); }},
      {TURNL, "Turn L", {}, [&] { EXPECT_TRUE(waitFor([&] { return size(mainW).first < size(mainW).second; })); }},
      {TURNR, "Turn R", {}, [&] { EXPECT_TRUE(waitFor([&] { return size(mainW).first > size(mainW).second; })); }},
      {FLIPH, "Flip H", {}, [&] {}},
      {FLIPV, "Flip V", {}, [&] {}},
      {PAD, "Pad", {}, [&] { EXPECT_TRUE(answerPopUp("pv pad", "Escape")) << "no pad question"; }},
      {ANNOT, "Annot", {}, [&] { EXPECT_TRUE(answerPopUp("pv prompt", "Escape")) << "no annotation question"; }},
      {CROP, "Crop", [&] { select(10, 10, 70, 50); }, [&] {
         EXPECT_TRUE(waitFor([&] { return size(mainW).first < 100 && size(mainW).second < 70; })) << "not cropped";
       }},
      {UNCROP, "UnCrop", {}, [&] { EXPECT_TRUE(waitFor([&] { return size(mainW).first > 100; })) << "not uncropped"; }},
      {ACROP, "AutoCrop", [&] {
         press(NEXT);
         press(NEXT);
         ASSERT_TRUE(waitFor([&] { return title() == "c.ppm"; }));
         ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(100, 80); }));
       },
       [&] { EXPECT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(80, 60); })) << "the border stays"; }},
  };
  std::vector<unsigned long> before;
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.name);
    if (e.before) e.before();
    before = pixels(mainW);
    press(e.button);
    if (e.button == CUT || e.button == FLIPH || e.button == FLIPV) {
      EXPECT_TRUE(changedFrom(before)) << "the picture did not change";
    }
    e.effect();
    still(e.name);
  }
  // Quit last: the viewer ends with status 0.
  press(QUIT);
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
  walked.push_back("Quit");
  for (const std::string &s : walked) printf("walked: control button %s\n", s.c_str());
}

TEST_F(Walk, EveryMenuRow) {
  start({"a.ppm", "b.ppm"});
  auto sized = [&](int w, int h) { return waitFor([&] { return size(mainW) == std::make_pair(w, h); }); };
  // Back to the picture's size by its key: a large window may cover the
  // control window's menus.
  auto normal = [&] {
    keyTo(ctrl, "n");
    ASSERT_TRUE(sized(160, 120)) << "Normal";
  };

  // Display: at double size Smooth blends the picture's pixels and Raw
  // shows each as a 2 x 2 block; the row in use is dimmed (Dithered always
  // for a 24-bit picture). The colour rows carry their check mark (6 to 8
  // are dimmed for a 24-bit picture and stay unchecked).
  {
    menu(SIZE, 3);
    ASSERT_TRUE(sized(320, 240));
    auto uniformBlocks = [&] {
      const std::vector<unsigned long> p = pixels(mainW);
      int same = 0;
      for (int y = 100; y < 164; y += 2)
        for (int x = 100; x < 164; x += 2)
          same += p[y * 320 + x] == p[y * 320 + x + 1] && p[y * 320 + x] == p[(y + 1) * 320 + x];
      return same;
    };
    for (int row : {2, 1, 0}) {
      SCOPED_TRACE("Display row " + std::to_string(row));
      menu(DISPLAY, row);
      if (truecolor && row == 2) {
        EXPECT_TRUE(waitFor([&] { return uniformBlocks() < 32 * 32 / 2; })) << "Smooth";
      }
      if (truecolor && row == 1) {
        pause(300);
        EXPECT_LT(uniformBlocks(), 32 * 32 / 2) << "Dithered is dimmed: still smooth";
      }
      if (truecolor && row == 0) {
        EXPECT_TRUE(waitFor([&] { return uniformBlocks() == 32 * 32; })) << "Raw";
      }
      still("Display row " + std::to_string(row));
    }
    normal();
  }
  for (int row : {4, 6, 7, 8, 9}) {
    SCOPED_TRACE("Display row " + std::to_string(row));
    menu(DISPLAY, row);
    if (row == 9 || (row == 4 && !truecolor)) {  // Read/Write Colors is dimmed on a TrueColor display
      EXPECT_TRUE(checked(DISPLAY, row)) << "not checked";
    } else if (row != 4) {
      EXPECT_FALSE(checked(DISPLAY, row)) << "a dimmed row was taken";
    }
    EXPECT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(160, 120); }));
    still("Display row " + std::to_string(row));
  }
  menu(DISPLAY, 4);  // Read/Write Colors back off
  EXPECT_FALSE(checked(DISPLAY, 4));
  // Size: each row gives its size.
  {
    struct S {
      int row;
      std::function<bool()> ok;
    } rows[] = {
        {3, [&] { return sized(320, 240); }},
        {0, [&] { return sized(160, 120); }},
        {4, [&] { return sized(80, 60); }},
        {5, [&] { return sized(88, 66); }},
        {6, [&] { return sized(79, 59); }},
        {11, [&] { return sized(80, 60); }},
        {10, [&] { return sized(80, 60); }},
        {9, [&] { return sized(80, 60); }},
        {0, [&] { return sized(160, 120); }},
        {1, [&] { return waitFor([&] { return size(mainW).first > 1000; }); }},
        {-1, {}},
        {2, [&] { return waitFor([&] { return size(mainW).first > 640; }); }},
        {-1, {}},
        {8, [&] { return answerPopUp("pv prompt", "Return") && sized(160, 120); }},
    };
    normal();
    for (const S &s : rows) {
      if (s.row < 0) {  // the window covers the menus now
        normal();
        continue;
      }
      SCOPED_TRACE("Size row " + std::to_string(s.row));
      menu(SIZE, s.row);
      EXPECT_TRUE(s.ok()) << size(mainW).first << "x" << size(mainW).second;
      still("Size row " + std::to_string(s.row));
    }
  }


  // Root: every root mode takes the picture off its window; Window brings
  // it back.
  for (int row = 1; row <= 10; ++row) {
    SCOPED_TRACE("Root row " + std::to_string(row));
    menu(ROOT, row);
    EXPECT_TRUE(waitFor([&] { return !viewable(mainW); })) << "the picture window stays";
    EXPECT_TRUE(checked(ROOT, row));
    menu(ROOT, 0);
    EXPECT_TRUE(waitFor([&] { return viewable(mainW); })) << "Window";
    pause(300);
    still("Root row " + std::to_string(row) + " and back to Window");
  }

  // 24/8 Bit: 8-bit mode leaves at most 256 colours; back to 24-bit the
  // loss is told once; Lock and the three reductions are checked.
  {
    menu(CONV, 0);
    if (truecolor) {
      EXPECT_TRUE(waitFor([&] {
        const std::vector<unsigned long> p = pixels(mainW);
        return std::set<unsigned long>(p.begin(), p.end()).size() <= 256;
      })) << "8-bit mode";
    }
    EXPECT_TRUE(checked(CONV, 0));
    still("24/8 Bit row 0");
    menu(CONV, 1);
    EXPECT_TRUE(answerPopUp("pv notice", "Return")) << "no loss warning";
    EXPECT_TRUE(checked(CONV, 1));
    still("24/8 Bit row 1");
    for (int row : {3, 5, 6, 7}) {
      menu(CONV, row);
      EXPECT_TRUE(checked(CONV, row)) << row;
      still("24/8 Bit row " + std::to_string(row));
    }
    menu(CONV, 3);  // unlocked again
    EXPECT_FALSE(checked(CONV, 3));
  }

  // Algorithms: each changes the picture (those with "..." ask first and
  // take the value offered); Undo All gives the picture back. Blend needs
  // a selection.
  {
    const std::vector<unsigned long> original = pixels(mainW);
    for (int row : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
      SCOPED_TRACE("Algorithms row " + std::to_string(row));
      if (row == 7) select(20, 20, 100, 80);
      const std::vector<unsigned long> before = pixels(mainW);
      menu(ALGS, row);
      const bool asks = row == 2 || row == 3 || row >= 8;
      if (asks) {
        // The turns offer no angle: 30 degrees.
        EXPECT_TRUE(answerPopUp("pv prompt", "Return", row == 8 || row == 9 ? "30" : "")) << "no question";
      }
      EXPECT_TRUE(changedFrom(before)) << "the picture did not change";
      still("Algorithms row " + std::to_string(row));
      if (row == 7) unselect(60, 50);
      menu(ALGS, 0);
      EXPECT_TRUE(waitFor([&] { return pixels(mainW) == original; })) << "Undo All";
      still("Algorithms row 0 after row " + std::to_string(row));
    }
  }

  // Windows: each row opens its window (the blank row between the
  // separator and the keyboard help is gone: the help is the seventh place).
  {
    struct W {
      int place;
      const char *cls, *title;
      bool toggles;
    } rows[] = {
        {0, "PVbrowser", nullptr, false},          {1, "PVcedit", nullptr, true},
        {2, "PVinfo", nullptr, true},              {3, "PVtextview", "pv image comments", true},
        {4, "PVtextview", nullptr, false},         {6, "PVtextview", nullptr, false},
    };
    for (const W &w : rows) {
      SCOPED_TRACE("Windows place " + std::to_string(w.place));
      menu(WINDOWS, w.place);
      Window shown = 0;
      ASSERT_TRUE(waitFor([&] { return (shown = find(w.cls, w.title)) != 0; })) << "no window";
      pause(300);
      still(std::string("Windows place ") + std::to_string(w.place));
      if (w.toggles) {
        menu(WINDOWS, w.place);
      } else {
        closeByManager(shown);
      }
      EXPECT_TRUE(waitFor([&] { return find(w.cls, w.title) == 0; })) << "not closed";
    }
  }

  // A menu opened by a click stays up until the next click, which picks
  // its row. It starts from the picture's own size: once, in a CI run, the
  // window came out of the companion windows' openings 8 pixels taller
  // (not seen again); the row's doubling is what is checked here.
  {
    if (size(mainW) != std::make_pair(160, 120)) {
      std::printf("note: the picture window was %dx%d after the Windows menu's rows\n", size(mainW).first,
                  size(mainW).second);
      normal();
    }
    auto [x, y] = menuButton(SIZE);
    const std::set<Window> before = unmanaged();
    click(ctrl, x, y);
    Window m = 0;
    ASSERT_TRUE(waitFor([&] {
      for (Window u : unmanaged())
        if (!before.count(u)) m = u;
      return m != 0;
    })) << "no menu";
    pause(500);
    EXPECT_TRUE(viewable(m)) << "the menu closed on the button's release";
    click(m, 30, 3 * menuRow() + menuRow() / 2);  // Double Size
    EXPECT_TRUE(waitFor([&] { return !viewable(m); }));
    EXPECT_TRUE(sized(320, 240)) << "the row clicked";
    // A click elsewhere closes it and chooses nothing.
    click(ctrl, x, y);
    m = 0;
    ASSERT_TRUE(waitFor([&] {
      for (Window u : unmanaged())
        if (!before.count(u)) m = u;
      return m != 0;
    }));
    click(ctrl, 440, 300);
    EXPECT_TRUE(waitFor([&] { return !viewable(m); }));
    EXPECT_EQ(size(mainW), std::make_pair(320, 240));
    still("a menu posted by a click");
    normal();
  }
  keyTo(ctrl, "q");
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
  for (const std::string &s : walked) printf("walked: %s\n", s.c_str());
}

TEST_F(Walk, SaveAndLoadDialogEntries) {
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  testkit::write_file(dir.file("sub/s.ppm"), gradient(160, 120).ppm());
  testkit::write_file(dir.file("sub/t.ppm"), gradient(64, 48).ppm());
  start({"s.ppm"}, dir.file("sub"));
  const int n = 5;  // buttons of the save mode

  // Cancel closes; Rescan reads the directory again and keeps the dialog.
  Window d = openDialog("pv save", "ctrl+s");
  ASSERT_NE(d, 0u);
  {
    auto [x, y] = dlgButton(2, n);
    click(d, x, y);
    still("save dialog: Rescan");
    EXPECT_NE(find("PVdir", "pv save"), 0u);
    std::tie(x, y) = dlgButton(1, n);
    click(d, x, y);
    EXPECT_TRUE(waitFor([&] { return find("PVdir") == 0; })) << "Cancel";
    still("save dialog: Cancel");
  }
  // Ok saves (the raw PPM row); the file is the picture.
  d = openDialog("pv save", "ctrl+s");
  format(d, 4);
  typeName(d, "first.ppm");
  {
    auto [x, y] = dlgButton(0, n);
    click(d, x, y);
  }
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("sub/first.ppm")) && find("PVdir") == 0; }));
  {
    const savetest::Pnm first = savetest::parsePnm(testkit::read_file(dir.file("sub/first.ppm")));
    const savetest::Pnm want = savetest::parsePnm(gradient(160, 120).ppm());
    EXPECT_TRUE(first.px == want.px) << "not the picture's own pixels";
  }
  still("save dialog: Ok");

  // Prev Set: the last save's format and colours, and its suffix.
  d = openDialog("pv save", "ctrl+s");
  format(d, 0);
  typeName(d, "again.gif");
  {
    auto [x, y] = dlgButton(3, n);
    click(d, x, y);
    still("save dialog: Prev Set");
    std::tie(x, y) = dlgButton(0, n);
    click(d, x, y);
  }
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("sub/again.ppm")); })) << "not the PPM row";
  EXPECT_EQ(testkit::read_file(dir.file("sub/again.ppm")).substr(0, 2), "P6");

  // Prev Name: the last name; Ok asks before replacing it.
  d = openDialog("pv save", "ctrl+s");
  typeName(d, "other.ppm");
  {
    auto [x, y] = dlgButton(4, n);
    click(d, x, y);
    still("save dialog: Prev Name");
    std::tie(x, y) = dlgButton(0, n);
    click(d, x, y);
  }
  EXPECT_TRUE(answerPopUp("pv notice", "Return")) << "no question before replacing";
  EXPECT_TRUE(waitFor([&] { return find("PVdir") == 0; }));
  EXPECT_FALSE(testkit::file_exists(dir.file("sub/other.ppm")));

  // Normal Size at double size; Selected Area with a selection.
  menu(SIZE, 3);
  ASSERT_TRUE(waitFor([&] { return size(mainW) == std::make_pair(320, 240); }));
  d = openDialog("pv save", "ctrl+s");
  typeName(d, "normal.ppm");
  click(d, 10 + 8, dlgCheckY() + 8);
  still("save dialog: Normal Size");
  keyIn(d, "Return", 150, 100);
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("sub/normal.ppm")); }));
  EXPECT_EQ(savetest::parsePnm(testkit::read_file(dir.file("sub/normal.ppm"))).w, 160);
  select(20, 20, 83, 63);
  d = openDialog("pv save", "ctrl+s");
  typeName(d, "area.ppm");
  click(d, 180 + 8, dlgCheckY() + 8);
  still("save dialog: Selected Area");
  keyIn(d, "Return", 150, 100);
  ASSERT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("sub/area.ppm")); }));
  const savetest::Pnm area = savetest::parsePnm(testkit::read_file(dir.file("sub/area.ppm")));
  EXPECT_EQ(std::make_pair(area.w, area.h), std::make_pair(32, 22));

  // The path menu: its second row is the directory above.
  d = openDialog("pv save", "ctrl+s");
  click(d, 10 + 8, dlgCheckY() + 8);   // Normal Size off again
  click(d, 180 + 8, dlgCheckY() + 8);  // Selected Area off again
  {
    const int centre = 10 + 237 / 2;
    pick(d, centre, 6 + 9, 1);
  }
  still("save dialog: path menu row 1");
  typeName(d, "up.ppm");
  keyIn(d, "Return", 150, 100);
  EXPECT_TRUE(waitFor([&] { return testkit::file_exists(dir.file("up.ppm")); })) << "not in the directory above";

  // Every format row and every colours row is picked by pointer in the
  // save test below; the format menu's separator row chooses nothing.
  d = openDialog("pv save", "ctrl+s");
  format(d, 14);
  still("save dialog: the format menu's separator");
  keyIn(d, "Escape", 150, 100);
  ASSERT_TRUE(waitFor([&] { return find("PVdir") == 0; }));

  // The load dialog: Browse keeps it up after Load All, which adds the
  // directory's pictures to the list.
  d = openDialog("pv load", "ctrl+l");
  ASSERT_NE(d, 0u);
  click(d, 10 + 8, dlgCheckY() + 8);  // Browse
  still("load dialog: Browse");
  {
    auto [x, y] = dlgButton(3, 4);
    click(d, x, y);  // Load All
  }
  pause(300);
  EXPECT_NE(find("PVdir", "pv load"), 0u) << "Browse keeps the dialog";
  still("load dialog: Load All");
  {
    auto [x, y] = dlgButton(1, 4);
    click(d, x, y);
  }
  ASSERT_TRUE(waitFor([&] { return find("PVdir") == 0; }));
  // The list now runs on past s.ppm.
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    keyTo(ctrl, "space");
    pause(300);
    seen.insert(title());
  }
  EXPECT_TRUE(seen.count("t.ppm")) << "Load All added nothing";
  keyTo(ctrl, "q");
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
  for (const std::string &s : walked) printf("walked: %s\n", s.c_str());
}

// What a saved file holds, read back by a peer: its size, and whether it is
// in colour, grey, or two levels.
struct Look {
  int w = 0, h = 0;
  bool colour = false, twoLevels = false;
};
Look lookAt(const std::string &pnmBytes) {
  Look l;
  const savetest::Pnm p = savetest::parsePnm(pnmBytes);
  l.w = p.w, l.h = p.h;
  std::set<int> levels;
  for (const Rgb &v : p.px) {
    if (v.r != v.g || v.g != v.b) l.colour = true;
    levels.insert(v.r << 16 | v.g << 8 | v.b);
  }
  l.twoLevels = !p.px.empty() && levels.size() <= 2;
  return l;
}

TEST_F(Walk, EveryFormatInEveryColoursRow) {
  start({"a.ppm"});
  const char *const colourNames[4] = {"Full Color", "Greyscale", "B/W Dithered", "Reduced Color"};
  // Format row, what a colours row allows, and how the file is read back.
  struct Format {
    int row;
    const char *suffix;
    std::vector<int> rows;
    std::function<std::string(const std::string &)> peer;
    const char *dialog;  // its own dialog's class, or null
  };
  auto tool = [](std::vector<std::string> argv) {
    return [argv](const std::string &f) {
      std::vector<std::string> a = argv;
      a.push_back(f);
      return pvtest::tool(a);
    };
  };
  auto magick = [](const std::string &f) { return pvtest::tool({"convert", f, "ppm:-"}); };
  auto pvtool = [&](const std::string &f) {
    std::string b = pvviewkit::bin();
    b = b.substr(0, b.rfind('/')) + "/pvtool";
    testkit::run({b, f, f + ".ppm", "to24"}, "", {}, 60);
    return testkit::read_file(f + ".ppm");
  };
  auto ghost = [](const std::string &f) {
    return pvtest::tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72", "-sDEVICE=ppmraw",
                         "-sOutputFile=-", f});
  };
  const std::vector<Format> formats = {
      {0, "gif", {0, 1, 2}, tool({"giftopnm"}), nullptr},
      {1, "jpg", {0, 1, 2}, tool({"djpeg", "-pnm"}), "PVjpeg"},
      {2, "tif", {0, 1, 2}, tool({"tifftopnm", "-quiet"}), "PVtiff"},
      {3, "ps", {0, 1, 2}, ghost, "PVps"},
      {4, "ppm", {0, 1, 2}, magick, nullptr},
      {5, "ppm", {0, 1, 2}, magick, nullptr},
      {6, "xbm", {2}, tool({"xbmtopbm"}), nullptr},
      {7, "xpm", {0, 1, 2}, tool({"xpmtoppm"}), nullptr},
      {8, "bmp", {0, 1, 2}, tool({"bmptopnm", "-quiet"}), nullptr},
      {9, "ras", {0, 1, 2}, tool({"rasttopnm"}), nullptr},
      {10, "rgb", {0, 1, 2}, tool({"sgitopnm"}), nullptr},
      {11, "tga", {0, 1, 2}, tool({"tgatoppm"}), nullptr},
      {12, "fts", {1, 2}, magick, nullptr},
      {13, "pm", {0, 1, 2}, pvtool, nullptr},
  };
  // A 24-bit picture for Full Color, Greyscale and B/W; the 8-bit form of
  // it for Reduced Color, which only an 8-bit picture is offered.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      menu(CONV, 0);
      pause(500);
    }
    for (const Format &f : formats) {
      std::vector<int> rows = f.rows;
      if (pass == 1) {
        if (f.row == 6 || f.row == 12) continue;
        rows = {3};
      }
      for (int c : rows) {
        const std::string name = savedName(f.row, c, f.suffix);
        SCOPED_TRACE(name + " (" + colourNames[c] + ")");
        Window d = openDialog("pv save", "ctrl+s");
        ASSERT_NE(d, 0u) << "no save dialog";
        // The name typed with another picture suffix: the format row
        // replaces it.
        typeName(d, savedName(f.row, c, "gif"));
        format(d, f.row);
        if (f.row != 6) colours(d, c);
        keyIn(d, "Return", 150, 100);
        if (f.dialog) {
          Window fd = 0;
          ASSERT_TRUE(waitFor([&] { return (fd = find(f.dialog)) != 0; })) << "no format dialog";
          pause(200);
          keyIn(fd, "Return", 20, 20);
        }
        // PBM/PGM/PPM suffixes follow the colours row.
        std::string file = dir.file(name);
        if (f.row == 4 || f.row == 5) file = dir.file(name.substr(0, name.size() - 3) + (c == 1 ? "pgm" : c == 2 ? "pbm" : "ppm"));
        ASSERT_TRUE(waitFor([&] { return testkit::file_exists(file) && find("PVdir") == 0 && !find(f.dialog ? f.dialog : "-"); }))
            << "not written: " << file;
        const Look l = lookAt(f.peer(file));
        EXPECT_EQ(std::make_pair(l.w, l.h), std::make_pair(160, 120));
        if (c == 0 || c == 3) {
          EXPECT_TRUE(l.colour) << "colour became grey";
        } else {
          EXPECT_FALSE(l.colour) << "not grey";
        }
        // JPEG blurs the edges of a black-and-white picture.
        if (c == 2 && f.row != 1) {
          EXPECT_TRUE(l.twoLevels) << "more than two levels";
        }
        still(std::string("save ") + name + " in " + colourNames[c]);
      }
    }
  }
  keyTo(ctrl, "q");
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
  for (const std::string &s : walked) printf("walked: %s\n", s.c_str());
}

// Every question the viewer waits on, answered with Escape and with the
// window manager's close: each ends as its Cancel does (the picture stays as
// it was), the question goes, and the viewer answers the next event.
TEST_F(Walk, EveryQuestionAnswersEscapeAndTheClose) {
  start({"a.ppm"});
  struct Question {
    int button;
    const char *title;
  } const questions[] = {{PRINT, "pv prompt"}, {GRAB, "pv grab"}, {PAD, "pv pad"}, {ANNOT, "pv prompt"}};
  for (const Question &q : questions) {
    for (const bool escape : {true, false}) {
      const std::string what = std::string(q.title) + (escape ? ", Escape" : ", close");
      SCOPED_TRACE(what);
      press(q.button);
      Window p = 0;
      ASSERT_TRUE(waitFor([&] { return (p = find("PVpopup", q.title)) != 0; })) << "no question";
      pause(200);
      if (escape) keyIn(p, "Escape", 20, 20);
      else closeByManager(p);
      EXPECT_TRUE(waitFor([&] { return find("PVpopup", q.title) == 0; })) << "the question stays";
      EXPECT_EQ(size(mainW), std::make_pair(160, 120));
      still(what);
    }
  }
  keyTo(ctrl, "q");
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
}

// Every window of the viewer that has a Close or Cancel (or closes on a
// click), closed with Escape, the pointer in it, and with the window
// manager's close: each goes as that button makes it go, nothing is
// written, and the viewer answers the next event.
TEST_F(Walk, EveryWindowGoesOnEscapeAndTheCloseAsOnItsButton) {
  start({"a.ppm"});
  const auto saveAs = [this](int row, const char *name) {
    return [this, row, name] {
      Window d = openDialog("pv save", "ctrl+s");
      ASSERT_NE(d, 0u) << "no save dialog";
      typeName(d, name);
      format(d, row);
      keyIn(d, "Return", 150, 100);
    };
  };
  struct Row {
    const char *what;
    std::function<void()> open;
    const char *cls, *title;
    int x, y;  // where the pointer is for Escape
    const char *unwritten = nullptr;
  };
  const Row rows[] = {
      {"colour editor", [this] { keyTo(ctrl, "e"); }, "PVcedit", nullptr, 100, 100},
      // A key that a curve does not take (outside its gamma entry) is the
      // editor's.
      {"colour editor, the pointer on a curve", [this] { keyTo(ctrl, "e"); }, "PVcedit", nullptr, 467 + 60, 8 + 60},
      {"image info", [this] { keyTo(ctrl, "i"); }, "PVinfo", nullptr, 20, 20},
      {"visual browser", [this] { keyTo(ctrl, "ctrl+v"); }, "PVbrowser", nullptr, 300, 100},
      {"text viewer", [this] { keyTo(ctrl, "ctrl+t"); }, "PVtextview", "pv text viewer", 100, 100},
      {"image comments", [this] { keyTo(ctrl, "ctrl+c"); }, "PVtextview", "pv image comments", 100, 100},
      {"load dialog", [this] { keyTo(ctrl, "ctrl+l"); }, "PVdir", "pv load", 150, 100},
      {"save dialog", [this] { keyTo(ctrl, "ctrl+s"); }, "PVdir", "pv save", 150, 100},
      {"JPEG dialog", saveAs(1, "esc.jpg"), "PVjpeg", nullptr, 20, 20, "esc.jpg"},
      {"TIFF dialog", saveAs(2, "esc.tif"), "PVtiff", nullptr, 20, 20, "esc.tif"},
      {"PostScript dialog", saveAs(3, "esc.ps"), "PVps", nullptr, 20, 20, "esc.ps"},
  };
  for (const Row &r : rows) {
    for (const bool escape : {true, false}) {
      const std::string what = std::string(r.what) + (escape ? ", Escape" : ", close");
      SCOPED_TRACE(what);
      r.open();
      Window w = 0;
      ASSERT_TRUE(waitFor([&] { return (w = find(r.cls, r.title)) != 0; })) << "no window";
      pause(200);
      if (escape) keyIn(w, "Escape", r.x, r.y);
      else closeByManager(w);
      EXPECT_TRUE(waitFor([&] { return find(r.cls, r.title) == 0; })) << "the window stays";
      if (r.unwritten) {
        EXPECT_FALSE(testkit::file_exists(dir.file(r.unwritten))) << "written";
        // A format dialog's Cancel leaves the save dialog for another try.
        Window d = find("PVdir", "pv save");
        EXPECT_NE(d, 0u) << "the save dialog went";
        if (d) keyIn(d, "Escape", 150, 100);
      }
      EXPECT_TRUE(waitFor([&] { return find("PVdir") == 0; })) << "the save dialog stays";
      still(what);
    }
  }
  keyTo(ctrl, "q");
  EXPECT_EQ(pvviewkit::exitStatus(pid), 0);
}

}  // namespace
