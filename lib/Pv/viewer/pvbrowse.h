// The viewer's visual browser: four top-level windows, each with an icon
// area, 13 command buttons, a directory and a command menu, a file count
// and a status line. In the viewer each window lists a directory as a grid
// of icons (small pictures kept in the directory's ".pvpics"), enters and
// leaves directories and runs its commands on what it lists; without the
// viewer it lists nothing and "Update icons" only removes stale icon files
// from ".pvpics" of the current directory.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"

struct BrowserEntry {
  char *name;
  char *imginfo;
  int kind;
  unsigned char *pimage;
  XImage *ximage;
  int iconWidth, iconHeight;
  int selected;
  int looked;  // its icon file was looked for
};

// Entry kinds.
enum { BRK_FILE = 0, BRK_DIR = 1, BRK_CHR = 3, BRK_BLK = 4, BRK_SOCK = 5, BRK_FIFO = 6, BRK_ICON = -1 };

constexpr int PV_BR_NBUTTS = 13;
constexpr int PV_BR_NCMDS = 16;
constexpr int PV_MAXBRWIN = 4;
// Icons are at most this size; the picture keeps its proportions.
constexpr int PV_BR_ICONW = 80, PV_BR_ICONH = 60;

struct BrowserWindow {
  Window win, iconW;
  int mapped, wasMapped;
  int winWidth, winHeight, iconAreaWidth, iconAreaHeight;
  int iconColumns, iconRowsNeeded, iconRowsShown;
  ScrollBar scrollBar;
  ViewerButton buttons[PV_BR_NBUTTS];
  MenuButton dirMenu, cmdMenu;
  char statusText[257];
  int buttonsPlaced;
  int listDotFiles;
  int selectedCount;
  BrowserEntry *bfList;
  int bfCount;
  int lastClicked;
  Time lastClickStamp;
  int dirLevelCount;
  const char **brMBlist;
  char dirPath[PV_MAXPATHLEN];
};

enum {
  BR_CHDIR, BR_DELETE, BR_MKDIR, BR_RENAME, BR_RESCAN, BR_UPDATE, BR_NEWWIN, BR_GENICON, BR_SELALL, BR_TEXTVIEW,
  BR_RECURSUP, BR_QUIT, BR_CLOSE, BR_SEP, BR_HIDDEN, BR_SELFILES
};

void CreateBrowse(const char *geom, const char *fgstr, const char *bgstr, const char *histr, const char *lostr);
void OpenBrowse();
int BrowseDelWin(Window win);
void HideBrowseWindows();
void UnHideBrowseWindows();
void SetBrowseCursor(Cursor c);
void KillBrowseWindows();
void SetBrowStr(const char *text);
int BrowseCheckEvent(XEvent *ev, int *retval, int *done);
void RegenBrowseIcons();

// Window n's record (0..3), or null.
BrowserWindow *PVbrowserWindow(int n);
// Runs command n of window n's record as its button, row or key would.
void PVbrowseCommand(BrowserWindow *br, int cmd);
// The geometry text window n is made with (out holds 128 bytes).
void PVbrowseGeometry(const char *geom, int n, char *out, int size);
// Lays a window out for a new size (nothing for its current size).
void PVbrowseLayout(BrowserWindow *br, int w, int h);
// The shared row texts of the command menu.
extern const char *brCmdList[PV_BR_NCMDS];

// ---- the viewer's working browser

// Makes the window show directory `dir` (made absolute, ending in '/') and
// lists it. 0 when it is no directory that can be read (nothing changes).
int PVbrowseEnter(BrowserWindow *br, const char *dir);
// The entry of cell (x, y) of the icon area, -1 for none.
int PVbrowseEntryAt(const BrowserWindow *br, int x, int y);
// The order a directory is listed in: ".." first, then the directories,
// then everything else, each by name.
bool PVbrowseEntryLess(const std::string &a, int akind, const std::string &b, int bkind);
// An icon's size for a picture of w x h: at most PV_BR_ICONW x PV_BR_ICONH,
// the picture's proportions, never larger than the picture, at least 1 x 1.
void PVbrowseIconSize(int w, int h, int *iw, int *ih);
// The icon of a picture file written into ".pvpics" of its directory (made
// when missing) as a raw PPM with the picture's description as its comment;
// 0 when the file is no picture that reads or the icon cannot be written.
int PVbrowseMakeIcon(const char *dir, const char *name);
// Reads an icon file written by PVbrowseMakeIcon: its 24-bit pixels (the
// caller frees them), size and description. 0 for anything else.
unsigned char *PVbrowseReadIcon(const char *path, int *w, int *h, std::string *info);
