// The viewer's visual browser: four top-level windows, each with an icon
// area, 13 command buttons, a directory and a command menu, a file count
// and a status line. It lists no directory; "Update icons" removes stale
// icon files from ".pvpics" of the current directory.
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/pvviewer.h"

struct BrowserEntry {
  char *name;
  char *imginfo;
  int kind;
  unsigned char *pimage;
  XImage *ximage;
  int iconWidth, iconHeight;
  int selected;
};

constexpr int PV_BR_NBUTTS = 13;
constexpr int PV_BR_NCMDS = 16;
constexpr int PV_MAXBRWIN = 4;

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
