// The visual browser's four windows on a display: opening and closing them
// with the controls that follow, the layout of its buttons, the key table,
// the shared "hidden files" row and "Update icons" on a real ".pvpics".
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/Pv/pvbrowse.h"
#include "lib/display.h"
#include "tests/support/testkit.h"

namespace {

class Browser : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    PVreset(display, CLIGetNodeInfo(display));
    mfinfo = XLoadQueryFont(display, "fixed");
    mfont = mfinfo ? mfinfo->fid : 0;
    PVmakeStipples();
    CreateBrowse(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    for (int i = 0; i < PV_MAXBRWIN; ++i)
      if (PVbrowserWindow(i)->mapped) BrowseDelWin(PVbrowserWindow(i)->win);
    XSync(display, False);
  }
  int pressKey(Window w, KeySym ks, unsigned state) {
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.display = display;
    ev.xkey.window = w;
    ev.xkey.keycode = XKeysymToKeycode(display, ks);
    ev.xkey.state = state;
    int rv = 0, done = 0;
    return BrowseCheckEvent(&ev, &rv, &done);
  }
  static Display *display;
};
Display *Browser::display;

TEST_F(Browser, NewWindowCountsNoFilesAndHasNoSelection) {
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  ASSERT_NE(br->win, 0u);
  EXPECT_EQ(br->mapped, 1);
  EXPECT_EQ(anyBrowUp, 1);
  EXPECT_EQ(br->bfCount, 0);
  EXPECT_EQ(std::string(br->statusText), "");
  EXPECT_EQ(std::string(br->dirPath), "NO SUCH PATH");
  EXPECT_EQ(br->lastClicked, -1);
  for (int b : {BR_DELETE, BR_RENAME, BR_GENICON, BR_TEXTVIEW}) {
    EXPECT_EQ(br->buttons[b].active, 0) << b;
    EXPECT_EQ(br->cmdMenu.dim[b], 1) << b;
  }
  EXPECT_EQ(br->buttons[BR_NEWWIN].active, 1);
  EXPECT_EQ(std::string(br->cmdMenu.title), "Misc. Commands");
  EXPECT_EQ(br->cmdMenu.nlist, 16);
  EXPECT_EQ(std::string(br->cmdMenu.list[14]), "Show hidden files");
  // Esc closes it.
  EXPECT_EQ(pressKey(br->win, XK_Escape, 0), 1);
  EXPECT_EQ(br->mapped, 0);
  EXPECT_EQ(anyBrowUp, 0);
}

TEST_F(Browser, FourWindowsAtMostAndClosingOneRestoresTheControls) {
  OpenBrowse();
  // Ctrl+W in a window opens the next.
  EXPECT_EQ(pressKey(PVbrowserWindow(0)->win, XK_w, ControlMask), 1);
  OpenBrowse();
  OpenBrowse();
  for (int i = 0; i < PV_MAXBRWIN; ++i) {
    BrowserWindow *br = PVbrowserWindow(i);
    EXPECT_EQ(br->mapped, 1) << i;
    EXPECT_EQ(br->buttons[BR_NEWWIN].active, 0) << i;
    EXPECT_EQ(br->cmdMenu.dim[BR_NEWWIN], 1) << i;
  }
  EXPECT_EQ(windowMB.dim[0], 1);
  OpenBrowse();  // a fifth does nothing
  for (int i = 0; i < PV_MAXBRWIN; ++i) EXPECT_EQ(PVbrowserWindow(i)->mapped, 1);

  EXPECT_EQ(BrowseDelWin(PVbrowserWindow(2)->win), 1);
  EXPECT_EQ(BrowseDelWin(rootW), 0);
  EXPECT_EQ(PVbrowserWindow(2)->mapped, 0);
  EXPECT_EQ(windowMB.dim[0], 0);
  for (int i = 0; i < PV_MAXBRWIN; ++i) {
    EXPECT_EQ(PVbrowserWindow(i)->buttons[BR_NEWWIN].active, 1) << i;
    EXPECT_EQ(PVbrowserWindow(i)->cmdMenu.dim[BR_NEWWIN], 0) << i;
  }
  OpenBrowse();  // the free one is opened again
  EXPECT_EQ(PVbrowserWindow(2)->mapped, 1);
}

TEST_F(Browser, ButtonsPlacedByWidth) {
  BrowserWindow *br = PVbrowserWindow(3);
  struct Case {
    int w, placed;
  } cases[] = {{421, 3}, {600, 6}, {1104, 11}, {1105, 12}, {2000, 12}};
  for (const Case &c : cases) {
    PVbrowseLayout(br, c.w, 356);
    EXPECT_EQ(br->buttonsPlaced, c.placed) << c.w;
    for (int i = 0; i < 12; ++i) {
      if (i < c.placed) EXPECT_LT(br->buttons[i].x + 80, c.w - 85) << c.w << " button " << i;
      else EXPECT_EQ(br->buttons[i].x, c.w + 10) << c.w << " button " << i;
      EXPECT_EQ(br->buttons[i].y, 356 - 29);
    }
    EXPECT_EQ(br->buttons[BR_CLOSE].x, c.w - 85);
  }
  PVbrowseLayout(br, 615, 356);
  EXPECT_EQ(br->iconAreaWidth, 615 - br->scrollBar.tsize - 13);
  EXPECT_EQ(br->iconAreaHeight, 264);
  EXPECT_EQ(br->iconColumns, br->iconAreaWidth / 96);
  EXPECT_EQ(br->iconRowsShown, 3);
  EXPECT_EQ(br->iconRowsNeeded, 0);
}

TEST_F(Browser, HiddenFilesRowAlternatesInEveryWindow) {
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  PVbrowseCommand(br, BR_HIDDEN);
  EXPECT_EQ(br->listDotFiles, 1);
  for (int i = 0; i < PV_MAXBRWIN; ++i)
    EXPECT_EQ(std::string(PVbrowserWindow(i)->cmdMenu.list[BR_HIDDEN]), "Hide 'hidden' files") << i;
  PVbrowseCommand(br, BR_HIDDEN);
  for (int i = 0; i < PV_MAXBRWIN; ++i)
    EXPECT_EQ(std::string(PVbrowserWindow(i)->cmdMenu.list[BR_HIDDEN]), "Show hidden files") << i;
}

TEST_F(Browser, UpdateIconsDeletesStaleIconsOnly) {
  testkit::TempDir d;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  testkit::write_file(d.file("kept.gif"), "GIF89a");
  ASSERT_EQ(mkdir(d.file(".pvpics").c_str(), 0755), 0);
  testkit::write_file(d.file(".pvpics/kept.gif"), "icon");
  testkit::write_file(d.file(".pvpics/gone.gif"), "icon");
  ASSERT_EQ(mkdir(d.file(".pvpics/sub").c_str(), 0755), 0);

  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  // Ctrl+U in the window.
  EXPECT_EQ(pressKey(br->win, XK_u, ControlMask), 1);
  EXPECT_EQ(std::string(br->statusText), "Update finished:  0 icons created, 1 icon deleted.");
  EXPECT_FALSE(testkit::file_exists(d.file(".pvpics/gone.gif")));
  EXPECT_TRUE(testkit::file_exists(d.file(".pvpics/kept.gif")));
  EXPECT_TRUE(testkit::file_exists(d.file(".pvpics/sub")));
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  EXPECT_EQ(std::string(now), d.path()) << "the browser never changes the working directory";

  // A second update finds nothing; without ".pvpics" it ends quietly.
  PVbrowseCommand(br, BR_UPDATE);
  EXPECT_EQ(std::string(br->statusText), "Update finished:  0 icons created, 0 icons deleted.");
  ASSERT_EQ(chdir(old), 0);
  PVbrowseCommand(br, BR_UPDATE);
  EXPECT_EQ(std::string(br->statusText), "Update finished:  0 icons created, 0 icons deleted.");
  SetBrowStr("all windows");
  for (int i = 0; i < PV_MAXBRWIN; ++i) EXPECT_EQ(std::string(PVbrowserWindow(i)->statusText), "all windows");
}

TEST(BrowseGeometry, EachWindowTwentyPixelsFurtherFromItsEdges) {
  struct Case {
    const char *geom;
    int n;
    const char *want;
  } cases[] = {
      {"+10+20", 2, "+50+60"},
      {"300x200-10+5", 1, "300x200-30+25"},
      {"-0-0", 3, "-60-60"},
      {"300x200", 2, "300x200"},  // no offsets: unchanged
      {"+10", 1, "+10"},
      {nullptr, 1, ""},
  };
  for (const Case &c : cases) {
    char out[128];
    PVbrowseGeometry(c.geom, c.n, out, sizeof out);
    EXPECT_EQ(std::string(out), c.want) << (c.geom ? c.geom : "(none)");
  }
}

}  // namespace
