// The viewer's event loop and main-window events in-process, its selection
// rectangle and its clipboard: a picture is loaded and shown in a window of
// this test, events are queued (synthetic, or from a second connection) and
// the loop or the handler is run on them.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/image/pvalg.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "tests/lib/Pv/pointerscript.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/lib/xchild.h"

namespace {

using pvtest::Picture;
using testkit::TempDir;

using pvtest::drag;
using pvtest::scripted;

unsigned char *block(int w, int h, unsigned len) {
  auto *b = static_cast<unsigned char *>(calloc(len < 8 ? 8 : len, 1));
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(len >> (8 * i));
  b[4] = static_cast<unsigned char>(w), b[5] = static_cast<unsigned char>(w >> 8);
  b[6] = static_cast<unsigned char>(h), b[7] = static_cast<unsigned char>(h >> 8);
  return b;
}

// First of the cases here: the clip file's name is made once a process,
// and this child must make it without a home.
TEST(ClipFile, WithoutHomeInTheCurrentDirectory) {
  xchild::run([] {
    TempDir d;
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    unsetenv("HOME");
    Display *display = XOpenDisplay(nullptr);
    CliNodeInfo *info = CLIGetNodeInfo(display);
    PVreset(display, info);
    forceClipFile = 1;
    unsigned char *b = block(2, 2, PV_CLIP_HEAD + 4);
    SaveToClip(b);
    EXPECT_TRUE(testkit::file_exists(d.file(".pvclip")));
    free(b);
  });
}

class Viewer : public testing::Test {
 protected:
  // One connection for every case: the component keeps its drawing state
  // per display for the life of the program.
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  void SetUp() override {
    cvModifyPath(PK_GRAPHIC, dir.path().c_str());
    PVreset(display, info);
    pvKeepPics = 1;
    src = pvtest::colourPicture(400, 300, 150, 7);
    const std::string path = dir.file("p.ppm");
    testkit::write_file(path, src.ppm());
    PictureInfo pi;
    memset(&pi, 0, sizeof pi);
    ASSERT_EQ(PVreadFile(path.c_str(), &pi), 1);
    PVinstallPic(&pi);
    ASSERT_NE(theImage, nullptr);
    mainW = XCreateSimpleWindow(display, rootW, 0, 0, eWIDE, eHIGH, 0, black, black);
    XSelectInput(display, mainW, ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask);
  }
  void TearDown() override {
    pvPointerHook = nullptr;
    forceClipFile = 0;
    InitSelection();
    PVdropImage();
    KillOldPics();
    pvKeepPics = 0;
    if (mainW) XDestroyWindow(display, mainW);
    if (ctrlW) XDestroyWindow(display, ctrlW);
    mainW = ctrlW = 0;
    XSync(display, False);
    while (XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
    }
  }
  // Maps mainW and handles events until its first expose was drawn.
  void showWindow() {
    XMapWindow(display, mainW);
    for (;;) {
      XEvent ev;
      XNextEvent(display, &ev);
      int done;
      HandleEvent(&ev, &done);
      if (ev.type == Expose && ev.xexpose.window == mainW) break;
    }
  }
  pvtest::Rgb shown(int x, int y) {
    XImage *im = XGetImage(display, mainW, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
  }
  void blacken() {
    XSetWindowBackground(display, mainW, black);
    XClearWindow(display, mainW);
    XSync(display, False);
  }
  void drainAndHandle() {
    XSync(display, False);
    while (XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
      int done;
      HandleEvent(&ev, &done);
    }
  }
  static Display *display;
  static CliNodeInfo *info;
  TempDir dir;
  Picture src;
};

Display *Viewer::display;
CliNodeInfo *Viewer::info;

TEST_F(Viewer, ThreeQueuedExposesAreOneClippedRedraw) {
  showWindow();
  blacken();
  const XRectangle rects[3] = {{10, 10, 20, 20}, {100, 50, 10, 10}, {60, 150, 5, 5}};
  for (const XRectangle &r : rects) GenExpose(mainW, r.x, r.y, r.width, r.height);
  XSync(display, False);
  XEvent ev;
  XNextEvent(display, &ev);
  int done;
  HandleEvent(&ev, &done);
  EXPECT_EQ(XPending(display), 0) << "the other two exposes were taken with the first";
  for (const XRectangle &r : rects) EXPECT_EQ(shown(r.x + 1, r.y + 1), src.at(r.x + 1, r.y + 1));
  // Inside the bounding box but outside the three rectangles: untouched.
  EXPECT_EQ(shown(50, 100), (pvtest::Rgb{0, 0, 0}));
  EXPECT_EQ(shown(35, 35), (pvtest::Rgb{0, 0, 0}));
}

TEST_F(Viewer, ConfigureOfTheSameSizeRedrawsNothing) {
  showWindow();
  blacken();
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.window = mainW;
  ev.xconfigure.event = mainW;
  ev.xconfigure.width = eWIDE;
  ev.xconfigure.height = eHIGH;
  int done;
  HandleEvent(&ev, &done);
  XSync(display, False);
  EXPECT_EQ(shown(5, 5), (pvtest::Rgb{0, 0, 0}));

  // A new size rebuilds the display picture and drops the queued exposes.
  GenExpose(mainW, 0, 0, 10, 10);
  XSync(display, False);
  ev.xconfigure.width = 200;
  ev.xconfigure.height = 150;
  HandleEvent(&ev, &done);
  EXPECT_EQ((std::vector<int>{eWIDE, eHIGH}), (std::vector<int>{200, 150}));
  EXPECT_EQ(XPending(display), 0);
  EXPECT_NE(shown(5, 5), (pvtest::Rgb{0, 0, 0}));
}

// The time-out counts from the first drawing of the picture, not from the
// start of the loop: the window is kept covered for 3 seconds, and the
// loop ends no sooner than 4 seconds after the cover went (the clock counts
// whole seconds: 4 to 5 seconds after the expose).
TEST_F(Viewer, WaitsecCountsFromTheFirstExpose) {
  Window cover = XCreateSimpleWindow(display, rootW, 0, 0, 500, 400, 0, white, white);
  XMapWindow(display, cover);
  XMapWindow(display, mainW);
  XRaiseWindow(display, cover);
  XSync(display, False);
  waitsec = 5;
  waitloop = 0;
  // The helper tells when the server had taken the unmap, on the clock
  // every process shares.
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(told[0]);
    Display *d = XOpenDisplay(nullptr);
    usleep(3000000);
    XUnmapWindow(d, cover);
    XSync(d, False);
    const long long at = std::chrono::steady_clock::now().time_since_epoch().count();
    if (write(told[1], &at, sizeof at) != static_cast<ssize_t>(sizeof at)) _exit(1);
    XCloseDisplay(d);
    _exit(0);
  }
  close(told[1]);
  const int code = EventLoop();
  const auto ended = std::chrono::steady_clock::now();
  long long at = 0;
  const bool was_told = read(told[0], &at, sizeof at) == static_cast<ssize_t>(sizeof at);
  close(told[0]);
  waitpid(child, nullptr, 0);
  waitsec = -1;
  EXPECT_EQ(code, -4);
  ASSERT_TRUE(was_told);
  const std::chrono::steady_clock::time_point uncovered{std::chrono::steady_clock::duration(at)};
  EXPECT_GE(std::chrono::duration<double>(ended - uncovered).count(), 4.0);
}

TEST_F(Viewer, InterruptReloads) {
  showWindow();
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    usleep(300000);
    kill(parent, SIGQUIT);
    _exit(0);
  }
  const int code = EventLoop();
  waitpid(child, nullptr, 0);
  EXPECT_EQ(code, -11);
}

TEST_F(Viewer, PrimarySelectionServesTheCutText) {
  ctrlW = XCreateSimpleWindow(display, rootW, 0, 0, 10, 10, 0, black, white);
  XSync(display, False);
  NewCutBuffer(nullptr);
  NewCutBuffer("abc");
  XSync(display, False);
  int n = 0;
  char *bytes = XFetchBytes(display, &n);
  EXPECT_EQ(std::string(bytes, n), "abc");
  XFree(bytes);
  NewCutBuffer(nullptr);
  bytes = XFetchBytes(display, &n);
  EXPECT_EQ(std::string(bytes, n), "abc") << "a null text changes nothing";
  XFree(bytes);

  Display *d2 = XOpenDisplay(nullptr);
  Window w2 = XCreateSimpleWindow(d2, DefaultRootWindow(d2), 0, 0, 1, 1, 0, 0, 0);
  Atom prop = XInternAtom(d2, "PVTEST_SEL", False);
  XConvertSelection(d2, XA_PRIMARY, XA_STRING, prop, w2, CurrentTime);
  XSync(d2, False);
  XEvent ev;
  XNextEvent(display, &ev);
  ASSERT_EQ(ev.type, SelectionRequest);
  int done;
  HandleEvent(&ev, &done);
  XNextEvent(d2, &ev);
  ASSERT_EQ(ev.type, SelectionNotify);
  ASSERT_EQ(ev.xselection.property, prop);
  Atom type;
  int fmt;
  unsigned long items, after;
  unsigned char *data = nullptr;
  XGetWindowProperty(d2, w2, prop, 0, 100, True, AnyPropertyType, &type, &fmt, &items, &after, &data);
  EXPECT_EQ(type, XA_STRING);
  EXPECT_EQ(items, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), items), std::string("abc\0", 4));
  XFree(data);
  XCloseDisplay(d2);
}

TEST_F(Viewer, RubberBandDoubleClickAndKeys) {
  showWindow();
  pvPointerHook = scripted;
  XButtonEvent press{};
  press.type = ButtonPress;
  press.window = mainW;
  press.button = Button1;
  press.x = press.y = 10;
  press.time = 1000;
  drag({{4, 20, Button1Mask}});
  DoSelection(&press);
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{HaveSelection(), x, y, w, h}), (std::vector<int>{1, 4, 10, 7, 11}));
  EXPECT_EQ(but[BUT_CROP].active, 1);

  MoveGrowSelection(0, 0, -10, 0);
  GetSelRCoords(&x, &y, &w, &h);
  EXPECT_EQ(w, 1);

  // A double click outside selects the whole cropped picture, one inside
  // takes the selection away.
  press.x = press.y = 200;
  press.time = 5000;
  drag({});
  DoSelection(&press);
  press.time = 5200;
  DoSelection(&press);
  GetSelRCoords(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{HaveSelection(), x, y, w, h}), (std::vector<int>{1, 0, 0, 400, 300}));
  press.time = 9000;
  DoSelection(&press);
  press.time = 9100;
  DoSelection(&press);
  EXPECT_EQ(HaveSelection(), 0);
  EXPECT_EQ(but[BUT_CROP].active, 0);
}


// The clip file's name is made once a process: one home for the tests here.
const std::string &home() {
  static TempDir *d = [] {
    auto *t = new TempDir;
    setenv("HOME", t->path().c_str(), 1);
    return t;
  }();
  return d->path();
}

TEST_F(Viewer, ClipboardPropertyFileAndPaste) {
  const std::string clipFile = home() + "/.pvclip";
  Atom prop = XInternAtom(display, "PV_CLIPBOARD", False);
  XDeleteProperty(display, rootW, prop);
  unlink(clipFile.c_str());

  // No block anywhere: paste only rings the bell.
  forceClipFile = 1;
  DoImgPaste();
  EXPECT_EQ(HaveSelection(), 0);

  // Through the property: another connection sees it.
  forceClipFile = 0;
  unsigned char *b = block(17, 9, PV_CLIP_HEAD + 17 * 9);
  SaveToClip(b);
  Display *d2 = XOpenDisplay(nullptr);
  Atom type;
  int fmt;
  unsigned long items, after;
  unsigned char *data = nullptr;
  XGetWindowProperty(d2, DefaultRootWindow(d2), prop, 0, 1000, False, XA_STRING, &type, &fmt, &items, &after, &data);
  EXPECT_EQ(items, static_cast<unsigned long>(PV_CLIP_HEAD + 17 * 9));
  EXPECT_EQ(memcmp(data, b, items), 0);
  XFree(data);
  XCloseDisplay(d2);
  EXPECT_FALSE(testkit::file_exists(clipFile));

  // Pasted without a selection: a 17 x 9 selection centred on the picture.
  DoImgPaste();
  int x, y, w, h;
  GetSelRCoords(&x, &y, &w, &h);
  EXPECT_EQ((std::vector<int>{HaveSelection(), x, y, w, h}), (std::vector<int>{1, 192, 146, 17, 9}));
  EnableSelection(0);

  // Forced to the file: the property goes, the file holds the block.
  forceClipFile = 1;
  SaveToClip(b);
  unsigned char *left = nullptr;
  XGetWindowProperty(display, rootW, prop, 0, 1, False, AnyPropertyType, &type, &fmt, &items, &after, &left);
  if (left) XFree(left);
  EXPECT_EQ(type, static_cast<Atom>(None));
  EXPECT_EQ(testkit::read_file(clipFile), std::string(reinterpret_cast<char *>(b), PV_CLIP_HEAD + 17 * 9));
  unsigned char *back = ReadClip();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(memcmp(back, b, PV_CLIP_HEAD + 17 * 9), 0);
  free(back);
  free(b);
}

// A block whose pixels fall short of its size is refused, from another
// client's property as from the file; a short file is removed.
TEST_F(Viewer, DamagedBlocksAreRefused) {
  const std::string clipFile = home() + "/.pvclip";
  Atom prop = XInternAtom(display, "PV_CLIPBOARD", False);
  struct Case {
    int w, h;
    unsigned len, have;
  } cases[] = {
      {17, 9, PV_CLIP_HEAD + 17 * 9 - 1, PV_CLIP_HEAD + 17 * 9 - 1},  // length field too short for the size
      {17, 9, PV_CLIP_HEAD + 17 * 9, 100},                          // fewer bytes than the length
      {60000, 60000, 1000, 1000},                                   // a size the block cannot hold
      {0, 0, 4, 4},                                                 // shorter than its header
  };
  for (const Case &c : cases) {
    unsigned char *b = block(c.w, c.h, c.len > c.have ? c.len : c.have);
    forceClipFile = 0;
    XChangeProperty(display, rootW, prop, XA_STRING, 8, PropModeReplace, b, static_cast<int>(c.have));
    XSync(display, False);
    EXPECT_EQ(ReadClip(), nullptr) << c.w << "x" << c.h << " length " << c.len;
    forceClipFile = 1;
    testkit::write_file(clipFile, std::string(reinterpret_cast<char *>(b), c.have));
    EXPECT_EQ(ReadClip(), nullptr) << c.w << "x" << c.h << " length " << c.len;
    EXPECT_FALSE(testkit::file_exists(clipFile));
    free(b);
  }
}

// Two algorithms then "Undo All" bring back the picture as loaded; a
// second "Undo All", and one after a new picture, do nothing.
TEST_F(Viewer, UndoAllRestoresTheLoadedPicture) {
  AlgInit();
  EXPECT_EQ(algMB.dim[0], 1);
  const size_t n = static_cast<size_t>(pWIDE) * pHIGH * 3;
  const std::vector<byte> orig(pic, pic + n);
  DoAlg(4);
  DoAlg(5);
  EXPECT_EQ(algMB.dim[0], 0);
  ASSERT_NE(std::vector<byte>(pic, pic + n), orig);
  DoAlg(0);
  EXPECT_EQ(std::vector<byte>(pic, pic + n), orig);
  EXPECT_EQ(algMB.dim[0], 1);
  DoAlg(0);
  EXPECT_EQ(std::vector<byte>(pic, pic + n), orig);

  DoAlg(6);
  const std::vector<byte> oiled(pic, pic + n);
  AlgInit();  // what every new picture does
  DoAlg(0);
  EXPECT_EQ(std::vector<byte>(pic, pic + n), oiled);
  algMB.dim[0] = 0;
  DoAlg(13);
  EXPECT_EQ(algMB.dim[0], 1) << "an unknown row still sets the undo row's mark";
  // The display picture follows the algorithms.
  ASSERT_NE(theImage, nullptr);
  EXPECT_EQ(theImage->width, eWIDE);
}

}  // namespace
