// The visual browser's four windows on a display: opening and closing them
// with the controls that follow, the layout of its buttons, the key table,
// the shared "hidden files" row and "Update icons" on a real ".pvpics"; in
// the presentation program's reduced form (nothing listed) and in the
// viewer's (directories listed and entered, icons made, read and updated,
// a picture opened into the viewer's list).
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvbrowse.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvdialog.h"
#include "tests/lib/Pv/pvtest.h"
#include "lib/display.h"
#include "tests/support/testkit.h"

namespace {

// Drives the visual browser by calling its functions directly and by handing it hand-made X
// events, then reads the window records, the status texts and the disk. The browser windows are
// created once per suite and shared by its tests, so whatever a test opens or toggles must be
// undone before the next. Browser leaves its windows without a listing; ViewerBrowser adds the
// interactive mode and a fresh directory of pictures for each test. The plain tests at the end
// cover sizes, sorting, icon files and geometry texts, and need no display.
class Browser : public testing::Test {
 protected:
  // ViewerBrowser inherits this static method, so it runs again for that suite, with a new display
  // connection and newly created windows.
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    PVreset(display, CLIGetNodeInfo(display));
    mfinfo = XLoadQueryFont(display, "fixed");
    // Without the font the id is 0 and the setup goes on.
    mfont = mfinfo ? mfinfo->fid : 0;
    PVmakeStipples();
    CreateBrowse(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Windows outlive the test, so those still open are closed here; the tests count on slot 0
    // being the first one opened.
    for (int i = 0; i < PV_MAXBRWIN; ++i)
      if (PVbrowserWindow(i)->mapped) BrowseDelWin(PVbrowserWindow(i)->win);
    XSync(display, False);
  }
  int pressKey(Window w, KeySym ks, unsigned state, int *rv = nullptr, int *done = nullptr) {
    XEvent ev{};
    ev.xkey.type = KeyPress;
    ev.xkey.display = display;
    ev.xkey.window = w;
    // The handler receives a keycode, so the symbol is looked up in the server's current keyboard
    // map.
    ev.xkey.keycode = XKeysymToKeycode(display, ks);
    ev.xkey.state = state;
    int r = 0, d = 0;
    return BrowseCheckEvent(&ev, rv ? rv : &r, done ? done : &d);
  }
  // The names a window lists, in order.
  static std::vector<std::string> listed(const BrowserWindow *br) {
    std::vector<std::string> out;
    for (int i = 0; i < br->bfCount; ++i) out.push_back(br->bfList[i].name);
    return out;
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
  // A command is switched off in two places, the button and the menu row with the same index, and
  // both have to agree.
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
  // With all four slots in use, no window may offer to open another, so the button and menu row go
  // dead in each of them.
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
  // A window that isn't a browser is refused with 0, which lets the caller try other owners.
  EXPECT_EQ(BrowseDelWin(rootW), 0);
  EXPECT_EQ(PVbrowserWindow(2)->mapped, 0);
  EXPECT_EQ(windowMB.dim[0], 0);
  // The controls come back in every slot, the closed one included, so that it is right when opened
  // again.
  for (int i = 0; i < PV_MAXBRWIN; ++i) {
    EXPECT_EQ(PVbrowserWindow(i)->buttons[BR_NEWWIN].active, 1) << i;
    EXPECT_EQ(PVbrowserWindow(i)->cmdMenu.dim[BR_NEWWIN], 0) << i;
  }
  OpenBrowse();  // the free one is opened again
  EXPECT_EQ(PVbrowserWindow(2)->mapped, 1);
}

TEST_F(Browser, ButtonsPlacedByWidth) {
  // The layout is computed from the given size alone, so the window need not be open.
  BrowserWindow *br = PVbrowserWindow(3);
  struct Case {
    int w, placed;
  } cases[] = {{421, 3}, {600, 6}, {1104, 11}, {1105, 12}, {2000, 12}};
  for (const Case &c : cases) {
    PVbrowseLayout(br, c.w, 356);
    EXPECT_EQ(br->buttonsPlaced, c.placed) << c.w;
    for (int i = 0; i < 12; ++i) {
      // A placed button has to end before the Close button, which starts 85 pixels from the right
      // edge. One that doesn't fit is parked 10 pixels beyond the edge, out of sight, rather than
      // removed.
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
  // Rows are 88 pixels high, and 264 / 88 = 3. With no files listed, no rows are needed.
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
  // The second toggle also puts the shared row back for the tests that follow.
  PVbrowseCommand(br, BR_HIDDEN);
  for (int i = 0; i < PV_MAXBRWIN; ++i)
    EXPECT_EQ(std::string(PVbrowserWindow(i)->cmdMenu.list[BR_HIDDEN]), "Show hidden files") << i;
}

TEST_F(Browser, UpdateIconsDeletesStaleIconsOnly) {
  testkit::TempDir d;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The window has no directory of its own here, so Update works on the current one. The old path
  // is kept to get back before the temporary directory goes away.
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  testkit::write_file(d.file("kept.gif"), "GIF89a");
  ASSERT_EQ(mkdir(d.file(".pvpics").c_str(), 0755), 0);
  testkit::write_file(d.file(".pvpics/kept.gif"), "icon");
  testkit::write_file(d.file(".pvpics/gone.gif"), "icon");
  // A directory among the icons has no matching picture either, but must survive the update.
  ASSERT_EQ(mkdir(d.file(".pvpics/sub").c_str(), 0755), 0);

  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  // Ctrl+U in the window.
  EXPECT_EQ(pressKey(br->win, XK_u, ControlMask), 1);
  // The count picks the word: 1 icon, but 0 icons.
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
  // The text reaches all four records, though the test opened just one window.
  for (int i = 0; i < PV_MAXBRWIN; ++i) EXPECT_EQ(std::string(PVbrowserWindow(i)->statusText), "all windows");
}

// ---- the viewer's browser

class ViewerBrowser : public Browser {
 protected:
  void SetUp() override {
    // Set before any window is opened, since it decides whether directories are listed.
    pvInteractive = 1;
    MakeBrowCmap();  // the icons' colours
    // 30 pictures, two directories, a text and a hidden file.
    for (int i = 0; i < 30; ++i) {
      char n[16];
      snprintf(n, sizeof n, "p%02d.ppm", i);
      testkit::write_file(d.file(n), pvtest::colourPicture(8 + i, 6, 5, i + 1).ppm());
    }
    ASSERT_EQ(mkdir(d.file("sub1").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(d.file("sub2").c_str(), 0755), 0);
    for (const char *n : {"sub1/x.ppm", "sub1/y.ppm", "sub1/z.ppm"})
      testkit::write_file(d.file(n), pvtest::colourPicture(4, 4, 3, 7).ppm());
    testkit::write_file(d.file("notes.txt"), "not a picture\n");
    testkit::write_file(d.file(".hidden"), "x");
    // The viewer's list starts empty.
    PVsetNameList(nullptr, 0);
  }
  void TearDown() override {
    // The base class closes the windows first, while the interactive mode they were opened in
    // still holds.
    Browser::TearDown();
    pvInteractive = 0;
  }
  // The browser keeps its paths with a slash at the end, so the expected ones need it too.
  std::string dir() { return d.path() + "/"; }
  // A member, so each test gets its own directory, removed after TearDown.
  testkit::TempDir d;
};

TEST_F(ViewerBrowser, ListsADirectoryAndEntersItsSubdirectories) {
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  ASSERT_EQ(PVbrowseEnter(br, d.path().c_str()), 1);
  EXPECT_EQ(std::string(br->dirPath), dir());
  std::vector<std::string> want = {"..", "sub1", "sub2"};
  for (int i = 0; i < 30; ++i) {
    char n[16];
    snprintf(n, sizeof n, "p%02d.ppm", i);
    want.push_back(n);
  }
  want.insert(want.begin() + 3 + 30, "notes.txt");
  // The first three entries stay put because directories come before files. Sorting the rest moves
  // notes.txt to index 3, which puts p00.ppm at 4 and p01.ppm at 5.
  std::sort(want.begin() + 3, want.end());
  EXPECT_EQ(listed(br), want);
  EXPECT_EQ(br->bfList[1].kind, BRK_DIR);
  EXPECT_EQ(br->bfList[5].kind, BRK_FILE);
  // Rounds up: with 6 columns, 34 entries need (34 + 5) / 6 = 6 rows.
  EXPECT_EQ(br->iconRowsNeeded, (34 + br->iconColumns - 1) / br->iconColumns);
  EXPECT_EQ(br->scrollBar.max, br->iconRowsNeeded - br->iconRowsShown);
  // The directory menu: the deepest component first, "/" last.
  ASSERT_GE(br->dirLevelCount, 2);
  EXPECT_EQ(std::string(br->brMBlist[br->dirLevelCount - 1]), "/");
  EXPECT_EQ(std::string(br->brMBlist[0]), d.path().substr(d.path().rfind('/') + 1));

  // Where the cells are: cell i at column i % columns of its row.
  EXPECT_EQ(PVbrowseEntryAt(br, 2 + 96 + 10, 2 + 10), 1);
  EXPECT_EQ(PVbrowseEntryAt(br, 2 + 10, 2 + 88 + 10), br->iconColumns);
  EXPECT_EQ(PVbrowseEntryAt(br, 0, 0), -1);

  EXPECT_EQ(PVbrowseEnter(br, (dir() + "sub1").c_str()), 1);
  EXPECT_EQ(listed(br), (std::vector<std::string>{"..", "x.ppm", "y.ppm", "z.ppm"}));
  // The path is resolved before it is stored, so going up through ".." gives the same text as
  // entering the directory directly.
  EXPECT_EQ(PVbrowseEnter(br, (dir() + "sub1/..").c_str()), 1);
  EXPECT_EQ(std::string(br->dirPath), dir());
  EXPECT_EQ(PVbrowseEnter(br, (dir() + "notes.txt").c_str()), 0) << "no directory";
  EXPECT_EQ(PVbrowseEnter(br, (dir() + "missing").c_str()), 0);
  EXPECT_EQ(std::string(br->dirPath), dir()) << "a failed change keeps the listing";
  EXPECT_EQ(br->bfCount, 34);

  PVbrowseCommand(br, BR_HIDDEN);
  EXPECT_EQ(br->bfCount, 35);
  // The dot sorts before letters, so the hidden file leads the files, right after the two
  // directories.
  EXPECT_EQ(listed(br)[3], ".hidden");
  PVbrowseCommand(br, BR_HIDDEN);
  EXPECT_EQ(br->bfCount, 34);

  // A file made elsewhere appears at the rescan.
  testkit::write_file(d.file("p99.ppm"), pvtest::colourPicture(3, 3, 2, 1).ppm());
  EXPECT_EQ(pressKey(br->win, XK_s, ControlMask), 1);
  EXPECT_EQ(br->bfCount, 35);
}

TEST_F(ViewerBrowser, SelectingAndOpeningAPictureListsItForTheViewer) {
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  ASSERT_EQ(PVbrowseEnter(br, d.path().c_str()), 1);
  for (int b : {BR_DELETE, BR_RENAME, BR_GENICON, BR_TEXTVIEW}) EXPECT_EQ(br->buttons[b].active, 0) << b;
  // Ctrl+A selects everything but "..".
  EXPECT_EQ(pressKey(br->win, XK_a, ControlMask), 1);
  EXPECT_EQ(br->selectedCount, 33);
  EXPECT_EQ(br->bfList[0].selected, 0);
  EXPECT_EQ(std::string(br->statusText), "33 files selected.");
  // Rename needs exactly one selected file, so it stays off for 33.
  EXPECT_EQ(br->buttons[BR_RENAME].active, 0);
  // 'p' then the right arrow: p00.ppm, then p01.ppm alone.
  pressKey(br->win, XK_p, 0);
  pressKey(br->win, XK_Right, 0);
  EXPECT_EQ(br->selectedCount, 1);
  ASSERT_TRUE(br->bfList[5].selected);
  EXPECT_EQ(std::string(br->bfList[5].name), "p01.ppm");
  EXPECT_EQ(br->buttons[BR_RENAME].active, 1);
  EXPECT_EQ(br->buttons[BR_TEXTVIEW].active, 1);
  // -99 is no row of the list, so the 0 found afterwards must have been written by the handler.
  int rv = -99, done = 0;
  EXPECT_EQ(pressKey(br->win, XK_Return, 0, &rv, &done), 1);
  EXPECT_EQ(done, 1);
  ASSERT_EQ(numnames, 1);
  EXPECT_EQ(rv, 0);
  EXPECT_EQ(std::string(namelist[0]), dir() + "p01.ppm");
  // Opened again: the same row of the list.
  rv = -99;
  pressKey(br->win, XK_Return, 0, &rv, &done);
  EXPECT_EQ(numnames, 1);
  EXPECT_EQ(rv, 0);
  // Return on a directory enters it.
  pressKey(br->win, XK_Home, 0);
  pressKey(br->win, XK_Right, 0);
  ASSERT_TRUE(br->bfList[1].selected);
  // Has to be cleared, as the last Return left it at 1. It must stay 0 because entering a
  // directory picks no picture.
  done = 0;
  pressKey(br->win, XK_Return, 0, &rv, &done);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(std::string(br->dirPath), dir() + "sub1/");
}

TEST_F(ViewerBrowser, IconsAreMadeOnRequestReadWhenShownAndUpdated) {
  // A 160 x 120 picture of 2 x 2 blocks of one colour each: its icon is
  // 80 x 60, each pixel a block's colour.
  pvtest::Picture big;
  big.w = 160, big.h = 120;
  big.rgb.resize(160 * 120 * 3);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      for (int c = 0; c < 3; ++c) big.rgb[(y * 160 + x) * 3 + c] = static_cast<unsigned char>((x / 2 * 3 + y / 2 * 7 + c * 50) & 255);
  testkit::write_file(d.file("big.ppm"), big.ppm());
  ASSERT_EQ(PVbrowseMakeIcon(dir().c_str(), "big.ppm"), 1);
  int w = 0, h = 0;
  std::string info;
  unsigned char *pix = PVbrowseReadIcon(d.file(".pvpics/big.ppm").c_str(), &w, &h, &info);
  ASSERT_NE(pix, nullptr);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  EXPECT_EQ(info.substr(0, 9), "160x120  ") << info;
  // One flag collects all 14400 comparisons, so a wrong icon gives one failure instead of
  // thousands.
  bool same = true;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x)
      for (int c = 0; c < 3; ++c) same = same && pix[(y * 80 + x) * 3 + c] == big.rgb[(y * 2 * 160 + x * 2) * 3 + c];
  EXPECT_TRUE(same);
  // The pixels belong to the caller and are released with free.
  free(pix);
  EXPECT_EQ(PVbrowseMakeIcon(dir().c_str(), "notes.txt"), 0) << "no picture, no icon";

  // Update: icons for the 30 pictures that have none, none for the text;
  // an icon whose picture is gone goes.
  testkit::write_file(d.file(".pvpics/gone.ppm"), "P6\n1 1\n255\nabc");
  OpenBrowse();
  BrowserWindow *br = PVbrowserWindow(0);
  ASSERT_EQ(PVbrowseEnter(br, d.path().c_str()), 1);
  // GenIcon: the selected picture's icon.
  pressKey(br->win, XK_p, 0);
  // big.ppm now comes first among the files, at index 3, so p00.ppm is at 5 here and not at 4.
  ASSERT_TRUE(br->bfList[5].selected);
  PVbrowseCommand(br, BR_GENICON);
  EXPECT_EQ(std::string(br->statusText), "1 icon created.");
  EXPECT_TRUE(testkit::file_exists(d.file(".pvpics/p00.ppm")));
  PVbrowseCommand(br, BR_UPDATE);
  // Of the 31 pictures, big.ppm and p00.ppm already have icons, which leaves 29. The one deleted
  // is gone.ppm.
  EXPECT_EQ(std::string(br->statusText), "Update finished:  29 icons created, 1 icon deleted.");
  EXPECT_FALSE(testkit::file_exists(d.file(".pvpics/notes.txt")));
  EXPECT_TRUE(testkit::file_exists(d.file(".pvpics/p29.ppm")));
  PVbrowseCommand(br, BR_UPDATE);
  EXPECT_EQ(std::string(br->statusText), "Update finished:  0 icons created, 0 icons deleted.");
  // A cell shown reads its icon.
  XSync(display, False);
  // The Expose event is made by hand for the whole icon area. Icons are read when their cells are
  // drawn, so entry 3 becomes BRK_ICON only after this.
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.display = display;
  ev.xexpose.window = br->iconW;
  ev.xexpose.width = br->iconAreaWidth;
  ev.xexpose.height = br->iconAreaHeight;
  int rv = 0, done = 0;
  EXPECT_EQ(BrowseCheckEvent(&ev, &rv, &done), 1);
  EXPECT_EQ(br->bfList[3].kind, BRK_ICON);
  ASSERT_NE(br->bfList[3].ximage, nullptr);
  // Every fifth pixel each way gives 192 samples, plenty to tell a real icon from a flat one.
  std::set<unsigned long> shades;  // the icon shows the picture's colours, not one
  for (int y = 0; y < 60; y += 5)
    for (int x = 0; x < 80; x += 5) shades.insert(XGetPixel(br->bfList[3].ximage, x, y));
  EXPECT_GT(shades.size(), 8u);
  EXPECT_EQ(br->bfList[0].kind, BRK_DIR) << "'..' has no icon";
  // Recursive Update reaches sub1.
  PVbrowseCommand(br, BR_RECURSUP);
  EXPECT_TRUE(testkit::file_exists(d.file("sub1/.pvpics/z.ppm")));
  // The three are those of sub1; the parent's icons are up to date and sub2 is empty.
  EXPECT_EQ(std::string(br->statusText), "Update finished:  3 icons created, 0 icons deleted.");
}

TEST(BrowseIcons, SizesOrderAndHostileIconFiles) {
  struct Size {
    int w, h, iw, ih;
  } sizes[] = {{160, 120, 80, 60}, {40, 30, 40, 30}, {800, 100, 80, 10}, {100, 800, 8, 60}, {1000, 1, 80, 1},
               {0, 5, 1, 5}};
  for (const Size &s : sizes) {
    int iw, ih;
    PVbrowseIconSize(s.w, s.h, &iw, &ih);
    EXPECT_EQ(std::make_pair(iw, ih), std::make_pair(s.iw, s.ih)) << s.w << "x" << s.h;
  }
  // ".." goes before everything, then directories before files whatever their names, then names in
  // order.
  EXPECT_TRUE(PVbrowseEntryLess("..", BRK_FILE, "a", BRK_DIR));
  EXPECT_TRUE(PVbrowseEntryLess("z", BRK_DIR, "a", BRK_FILE));
  EXPECT_TRUE(PVbrowseEntryLess("a", BRK_FILE, "b", BRK_FILE));
  EXPECT_FALSE(PVbrowseEntryLess("b", BRK_FILE, "a", BRK_FILE));

  testkit::TempDir d;
  // The six bytes are exactly the data of a 2 x 1 picture. The oversized files carry complete data
  // too, 81 * 3 = 243 and 61 * 3 = 183 bytes, so only their dimensions can be the reason for
  // refusal.
  const std::string px6 = std::string(6, '\x7f');
  struct Bad {
    const char *what;
    std::string bytes;
    bool ok;
  } files[] = {
      {"good", "P6\n# info\n2 1\n255\n" + px6, true},
      {"another magic", "P3\n2 1\n255\n" + px6, false},
      {"too wide", "P6\n81 1\n255\n" + std::string(243, 'x'), false},
      {"too high", "P6\n1 61\n255\n" + std::string(183, 'x'), false},
      {"16-bit", "P6\n2 1\n65535\n" + px6 + px6, false},
      {"short data", "P6\n2 1\n255\n" + std::string(5, 'x'), false},
      {"a comment without its end", "P6\n# " + std::string(600, 'c'), false},
      {"empty", "", false},
      {"huge number", "P6\n999999999999999999 1\n255\n", false},
  };
  for (const Bad &b : files) {
    testkit::write_file(d.file("i"), b.bytes);
    int w = 0, h = 0;
    std::string info;
    unsigned char *pix = PVbrowseReadIcon(d.file("i").c_str(), &w, &h, &info);
    EXPECT_EQ(pix != nullptr, b.ok) << b.what;
    if (pix) {
      // The info text comes from the comment line, without its mark and the space after it.
      EXPECT_EQ(info, "info");
      free(pix);
    }
  }
}

// Window n is moved by n * 20 pixels, added to each offset with its sign kept: "+10+20" for window
// 2 gives 10 + 40 and 20 + 40. A minus offset counts from the right or bottom edge, so -10 becomes
// -30. In "-0-0" the sign has to be read apart from the number, or the edge would be lost.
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
