// The visual browser's four windows. In the viewer a window lists its
// directory as a grid of icons and runs its commands on the entries; icon
// files are made on request ("GenIcon", "Update") and read when a cell is
// first drawn, so a listing never waits for pictures to be read. Without
// the viewer no code fills a window's list of entries: every window counts
// 0 files and "Update icons" only clears stale icons out of ".pvpics".
#include "lib/Pv/viewer/pvbrowse.h"
#include "lib/cvstr.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvdialog.h"
#include "lib/Pv/viewer/pvtext.h"
#include "lib/savefile.h"

namespace {

// PVbrowseLayout sets buttons 85 pixels apart, so a width of 80 leaves 5 pixels between
// neighbours. It puts them 29 pixels above the bottom edge, so a height of 24 leaves 5 pixels
// below them.
constexpr int BUTTW = 80, BUTTH = 24;
// PVbrowseLayout rounds the icon area's height down to a multiple of a literal 88 and then divides
// by ICONCELLH to get the rows shown. The two have to change together, or the last row would be
// cut.
constexpr int ICONCELLW = 96, ICONCELLH = 88;
// Cells start this far into the icon area.
constexpr int CELLPAD = 2;
// The most entries one window lists: the grid stays quick to lay out and
// far from any int limit of its rows.
constexpr int BR_MAX_ENTRIES = 16384;
// How deep "Recursive Update" goes below the window's directory.
constexpr int BR_MAX_DEPTH = 16;
// Stands in dirPath while a window holds no directory: from its creation or closing until
// PVbrowseEnter succeeds. enterDir compares against this text, so commands that need a directory
// stop there.
const char NOPATH[] = "NO SUCH PATH";

// One fixed slot per window, reused as windows open and close. The addresses stay the same for the
// whole run, which windowIndex relies on when it turns a pointer into an index, and scrolled when
// it recognises a window by its scroll bar.
BrowserWindow brws[PV_MAXBRWIN];
// Both are set at the end of CreateBrowse and cleared by KillBrowseWindows. While ready is false
// BrowseCheckEvent takes no events and drawIcons draws nothing.
bool created, ready;
unsigned long browfg, browbg, browhi, browlo;
// Set by BrowseCheckEvent on each call, so that openEntries, several calls deeper, can end the
// caller's event loop with the index of a picture. Null until the first event has been offered.
int *eventRetval, *eventDone;

// Rows of each window's directory menu: its path's components from the
// deepest to "/".
struct DirRows {
  // Owns the texts that rows points to. Changing parts invalidates those pointers, so both are
  // always rebuilt together in setDirMenu.
  std::vector<std::string> parts;
  std::vector<const char *> rows;
};
// Kept outside the window structure because the directory menu holds a bare pointer to the rows,
// which must stay valid until setDirMenu builds the next set.
DirRows dirRows[PV_MAXBRWIN];

// A button's position in this table is also its command number: handleEvent passes the index
// straight to PVbrowseCommand. The order therefore has to match the BR_ constants, and the first
// rows of brCmdList.
const char *const buttLabels[PV_BR_NBUTTS] = {"Change Dir", "Delete",    "New Dir",   "Rename",  "ReScan",
                                              "Update",     "Open Win",  "GenIcon",   "Select All", "Text view",
                                              "RecursUpd",  "Quit pv",   "Close"};
const char SHOWHIDDEN[] = "Show hidden files", HIDEHIDDEN[] = "Hide 'hidden' files";
// Order matters: PopUp and GetStrPopUp answer with the position of the button pressed, and the
// callers here take 0 as Ok and everything else as a refusal.
const char *okCancel[] = {"\nOk", "\033Cancel"};

// The fixed 13 here and 10 in textAscent keep the layout sums usable while no font information is
// loaded.
int textHeight() { return mfinfo ? mfinfo->ascent + mfinfo->descent : 13; }
int textAscent() { return mfinfo ? mfinfo->ascent : 10; }

int windowIndex(const BrowserWindow *br) { return static_cast<int>(br - brws); }

// Releases everything the entries own and leaves an empty list, so calling it twice in a row is
// harmless. Entries come zeroed from calloc, so the fields of pictures without an icon are null
// and free ignores them. Pointers to entries or their names are dead afterwards, which is why
// commands that may rescan copy names first.
void freeEntries(BrowserWindow *br) {
  for (int i = 0; i < br->bfCount; ++i) {
    free(br->bfList[i].name);
    free(br->bfList[i].imginfo);
    free(br->bfList[i].pimage);
    // An XImage is released through Xlib because that also frees the pixel data hanging from it;
    // pimage is a separate allocation with its own free above.
    if (br->bfList[i].ximage) XDestroyImage(br->bfList[i].ximage);
  }
  free(br->bfList);
  br->bfList = nullptr;
  br->bfCount = 0;
  br->selectedCount = 0;
}

// The parent entry is listed like a directory, but deleting, renaming and selecting by pattern
// leave it out, and it is not counted as a file.
bool isParent(const BrowserEntry &e) { return strcmp(e.name, "..") == 0; }
// BRK_ICON is a file whose icon has been loaded. Both kinds count as pictures here, so an entry
// that already shows an icon can get a newer one.
bool isPlain(const BrowserEntry &e) { return e.kind == BRK_FILE || e.kind == BRK_ICON; }
// Joins without adding a slash: dirPath ends in "/" whenever PVbrowseEnter has set it, as in
// "/tmp/" plus "a.gif".
std::string fullPath(const BrowserWindow *br, const char *name) { return std::string(br->dirPath) + name; }

// The files a window lists, ".." not counted.
int fileCount(const BrowserWindow *br) {
  int n = br->bfCount;
  // Looking at the first entry is enough, because PVbrowseEntryLess sorts ".." before everything
  // else.
  if (n > 0 && isParent(br->bfList[0])) --n;
  return n;
}

// ---- drawing

void drawFileCount(BrowserWindow *br) {
  char text[64];
  const int n = fileCount(br);
  if (n == 1) snprintf(text, sizeof text, "1 file");
  else snprintf(text, sizeof text, "%d files", n);
  const int w = StringWidth(text) + 7, y = br->dirMenu.y, h = br->dirMenu.h;
  XSetForeground(theDisp, theGC, browbg);
  XFillRectangle(theDisp, br->win, theGC, 30, y, w, h);
  XSetForeground(theDisp, theGC, browfg);
  XDrawRectangle(theDisp, br->win, theGC, 30, y, w, h);
  Draw3dRect(br->win, 31, y + 1, w - 2, h - 2, 1, 1, browhi, browlo, browbg);
  XSetForeground(theDisp, theGC, browfg);
  XSetBackground(theDisp, theGC, browbg);
  DrawString(br->win, 33, y + (h - textHeight()) / 2 + textAscent(), text);
}

// The 40 pixels below the status line hold the row of buttons, whose tops PVbrowseLayout puts 29
// pixels above the bottom edge.
int statusTop(const BrowserWindow *br) { return br->winHeight - textHeight() - 40; }

void drawStatus(BrowserWindow *br) {
  const int top = statusTop(br), h = textHeight();
  XSetForeground(theDisp, theGC, browbg);
  XFillRectangle(theDisp, br->win, theGC, 0, top, static_cast<unsigned>(br->winWidth), static_cast<unsigned>(h));
  XSetForeground(theDisp, theGC, browfg);
  XDrawLine(theDisp, br->win, theGC, 0, top - 1, br->winWidth, top - 1);
  XDrawLine(theDisp, br->win, theGC, 0, top + h, br->winWidth, top + h);
  XSetBackground(theDisp, theGC, browbg);
  if (br->statusText[0]) DrawString(br->win, 5, top + textAscent(), br->statusText);
}

void drawTop(BrowserWindow *br) {
  if (mfont) XSetFont(theDisp, theGC, mfont);
  drawFileCount(br);
  drawStatus(br);
  // Only the buttons that fit the width are drawn in this loop; the layout has moved the others
  // beyond the right edge. Close comes separately because it is shown at every width.
  for (int i = 0; i < br->buttonsPlaced && i < PV_BR_NBUTTS - 1; ++i) BTRedraw(&br->buttons[i]);
  BTRedraw(&br->buttons[BR_CLOSE]);
  MBRedraw(&br->dirMenu);
  MBRedraw(&br->cmdMenu);
}

// The icon's 24-bit pixels in the browser's 3-3-2 colours, ordered-dithered
// so that smooth pictures keep their look.
unsigned char *iconIndices(const unsigned char *rgb, int w, int h) {
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  auto *out = static_cast<unsigned char *>(malloc(static_cast<size_t>(w) * h));
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char *p = rgb + (static_cast<size_t>(y) * w + x) * 3;
      const int d = bayer[y & 3][x & 3];
      auto level = [d](int v, int levels) {
        // Scales v to the levels in sixteenths and lets the cell's threshold d decide the
        // rounding. For v = 128 and 8 levels, 128*7*16 = 14336: with d = 0 this gives 14336/4080 =
        // 3, with d = 15 it gives 18161/4080 = 4. Half of the sixteen thresholds reach 4, so an
        // even area averages about 3.5. v = 255 gives 7 for every d.
        const int q = (v * (levels - 1) * 16 + d * 255) / (255 * 16);
        return q > levels - 1 ? levels - 1 : q;
      };
      out[static_cast<size_t>(y) * w + x] =
          static_cast<unsigned char>((level(p[0], 8) << 5) | (level(p[1], 8) << 2) | level(p[2], 4));
    }
  return out;
}

// Reads the icon file of a listed picture when it is not older than the
// picture; the entry then has an icon picture.
void loadIcon(BrowserWindow *br, BrowserEntry &e) {
  // Set before anything can fail, so an entry without a usable icon is tried once and not at every
  // redraw. The code that makes icons sets it back to 0 to have the file read again.
  e.looked = 1;
  if (!isPlain(e)) return;
  const std::string path = fullPath(br, e.name), icon = std::string(br->dirPath) + ".pvpics/" + e.name;
  struct stat ps, is;
  // Equal times count as fresh, the same test as in iconStale; an icon that one of them refused
  // and the other accepted would be neither shown nor made anew.
  if (stat(path.c_str(), &ps) != 0 || stat(icon.c_str(), &is) != 0 || is.st_mtime < ps.st_mtime) return;
  int w, h;
  std::string info;
  unsigned char *rgb = PVbrowseReadIcon(icon.c_str(), &w, &h, &info);
  if (!rgb) return;
  unsigned char *idx = iconIndices(rgb, w, h);
  if (!idx) {
    free(rgb);
    return;
  }
  if (!browPerfect && !haveStdCmap) MakeStdCmaps();
  // The entry may already hold an older icon when its picture was given a new one, so the old
  // pixels and image are released before being replaced.
  free(e.pimage);
  if (e.ximage) XDestroyImage(e.ximage);
  // The indices are kept even when the image below is made from the 24-bit pixels. On
  // colour-mapped displays RegenBrowseIcons builds a new image from them without reading the file
  // again.
  e.pimage = idx;
  e.iconWidth = w;
  e.iconHeight = h;
  // A display of colour masks shows the icon's own colours; a colour-mapped
  // one the browser's cube.
  if (theVisual && (theVisual->c_class == TrueColor || theVisual->c_class == DirectColor))
    e.ximage = Pic24ToXImage(rgb, static_cast<unsigned>(w), static_cast<unsigned>(h));
  else
    e.ximage = Pic8ToXImage(e.pimage, static_cast<unsigned>(w), static_cast<unsigned>(h), browcols, browR, browG,
                            browB);
  free(rgb);
  free(e.imginfo);
  e.imginfo = strdup(info.c_str());
  e.kind = BRK_ICON;
}

// A picture of a kind for entries without an icon.
void drawGeneric(Window win, const BrowserEntry &e, int cx, int cy) {
  XSetForeground(theDisp, theGC, browfg);
  if (e.kind == BRK_DIR) {
    XPoint folder[7] = {{static_cast<short>(cx - 24), static_cast<short>(cy - 14)},
                        {static_cast<short>(cx - 20), static_cast<short>(cy - 20)},
                        {static_cast<short>(cx - 6), static_cast<short>(cy - 20)},
                        {static_cast<short>(cx - 2), static_cast<short>(cy - 14)},
                        {static_cast<short>(cx + 24), static_cast<short>(cy - 14)},
                        {static_cast<short>(cx + 24), static_cast<short>(cy + 18)},
                        {static_cast<short>(cx - 24), static_cast<short>(cy + 18)}};
    XDrawLines(theDisp, win, theGC, folder, 7, CoordModeOrigin);
    XDrawLine(theDisp, win, theGC, cx - 24, cy + 18, cx - 24, cy - 14);
    XDrawLine(theDisp, win, theGC, cx - 24, cy - 10, cx + 24, cy - 10);
    if (isParent(e)) {  // an arrow up
      XDrawLine(theDisp, win, theGC, cx, cy + 12, cx, cy - 4);
      XDrawLine(theDisp, win, theGC, cx - 6, cy + 2, cx, cy - 4);
      XDrawLine(theDisp, win, theGC, cx + 6, cy + 2, cx, cy - 4);
    }
    return;
  }
  XPoint page[6] = {{static_cast<short>(cx - 18), static_cast<short>(cy - 24)},
                    {static_cast<short>(cx + 8), static_cast<short>(cy - 24)},
                    {static_cast<short>(cx + 18), static_cast<short>(cy - 14)},
                    {static_cast<short>(cx + 18), static_cast<short>(cy + 24)},
                    {static_cast<short>(cx - 18), static_cast<short>(cy + 24)},
                    {static_cast<short>(cx - 18), static_cast<short>(cy - 24)}};
  XDrawLines(theDisp, win, theGC, page, 6, CoordModeOrigin);
  XDrawLine(theDisp, win, theGC, cx + 8, cy - 24, cx + 8, cy - 14);
  XDrawLine(theDisp, win, theGC, cx + 8, cy - 14, cx + 18, cy - 14);
  const char *mark = e.kind == BRK_CHR ? "chr" : e.kind == BRK_BLK ? "blk" : e.kind == BRK_SOCK ? "sock"
                     : e.kind == BRK_FIFO ? "fifo" : nullptr;
  if (mark) {
    XSetBackground(theDisp, theGC, browbg);
    CenterString(win, cx, cy + 4, mark);
  }
}

// Draws entry i if its row lies in the part of the grid now scrolled into view, and reads its icon
// on the first visit. PVbrowseEntryAt does the same sums backwards for clicks, so a change of the
// cell geometry has to be made in both.
void drawCell(BrowserWindow *br, int i) {
  // PVbrowseLayout can pass the bar a value below 0 when the entries need fewer rows than are
  // shown, so the first row is held at 0 here.
  const int first = br->scrollBar.val < 0 ? 0 : br->scrollBar.val;
  const int cols = br->iconColumns > 0 ? br->iconColumns : 1, row = i / cols - first;
  if (row < 0 || row >= br->iconRowsShown + 1) return;
  const int x = CELLPAD + (i % cols) * ICONCELLW, y = CELLPAD + row * ICONCELLH;
  BrowserEntry &e = br->bfList[i];
  if (!e.looked) loadIcon(br, e);
  const Window win = br->iconW;
  XSetForeground(theDisp, theGC, browbg);
  XFillRectangle(theDisp, win, theGC, x, y, ICONCELLW, ICONCELLH);
  const int bx = x + (ICONCELLW - PV_BR_ICONW) / 2, by = y + 4;
  if (e.ximage) {
    XPutImage(theDisp, win, theGC, e.ximage, 0, 0, bx + (PV_BR_ICONW - e.iconWidth) / 2,
              by + (PV_BR_ICONH - e.iconHeight) / 2, static_cast<unsigned>(e.iconWidth),
              static_cast<unsigned>(e.iconHeight));
  } else {
    drawGeneric(win, e, bx + PV_BR_ICONW / 2, by + PV_BR_ICONH / 2);
  }
  // The name, cut to the cell's width.
  char label[256];
  snprintf(label, sizeof label, "%s", e.name);
  // Characters are dropped from the end until the name fits, but at least one stays, which also
  // ends the loop if a single character is wider than the cell.
  size_t n = strlen(label);
  while (n > 1 && StringWidth(label) > ICONCELLW - 6) label[--n] = '\0';
  const int tw = StringWidth(label), tx = x + (ICONCELLW - tw) / 2, ty = by + PV_BR_ICONH + 4;
  // A selected entry gets a frame round its icon and its name in swapped colours. The background
  // colour is swapped too, because string drawing may fill with it.
  if (e.selected) {
    XSetForeground(theDisp, theGC, browfg);
    XFillRectangle(theDisp, win, theGC, tx - 2, ty, static_cast<unsigned>(tw + 4),
                   static_cast<unsigned>(textHeight() + 2));
    XDrawRectangle(theDisp, win, theGC, bx - 2, by - 2, PV_BR_ICONW + 3, PV_BR_ICONH + 3);
    XSetForeground(theDisp, theGC, browbg);
    XSetBackground(theDisp, theGC, browfg);
  } else {
    XSetForeground(theDisp, theGC, browfg);
    XSetBackground(theDisp, theGC, browbg);
  }
  DrawString(win, tx, ty + 1 + textAscent(), label);
  // theGC is shared by all drawing here, so the swapped background must not be left behind for the
  // next cell.
  XSetBackground(theDisp, theGC, browbg);
}

void drawIcons(BrowserWindow *br) {
  if (!ready || !br->iconW) return;
  if (pvInteractive && br->bfCount > 0) {
    const int first = br->scrollBar.val < 0 ? 0 : br->scrollBar.val;
    const int cols = br->iconColumns > 0 ? br->iconColumns : 1;
    // One row more than fits is asked for, and the end is held at bfCount so the last, partly
    // filled row does not run past the list. With 6 columns, first row 2 and 3 rows shown, entries
    // 12 to 35 are drawn.
    const int from = first * cols, to = std::min(br->bfCount, (first + br->iconRowsShown + 1) * cols);
    for (int i = from; i < to; ++i) drawCell(br, i);
  }
  // The frame comes last, because clearing a cell at the edge would otherwise paint over it.
  Draw3dRect(br->iconW, 0, 0, br->iconAreaWidth - 1, br->iconAreaHeight - 1, 1, 1, browhi, browlo, browbg);
}

// Everything shown anew: the window and its icon area are cleared and
// repainted through their exposures.
void repaint(BrowserWindow *br) {
  if (!br->win || !br->mapped) return;
  // To Xlib a width and height of 0 mean everything up to the far edge, and True asks for exposure
  // events. The drawing itself happens later, when handleEvent receives them.
  XClearArea(theDisp, br->win, 0, 0, 0, 0, True);
  if (br->iconW) XClearArea(theDisp, br->iconW, 0, 0, 0, 0, True);
}

// The callback gets only the scroll bar, so the window is found by comparing addresses with each
// slot's own bar.
void scrolled(int, ScrollBar *sb) {
  for (BrowserWindow &br : brws)
    if (sb == &br.scrollBar && br.iconW && br.mapped) {
      XClearWindow(theDisp, br.iconW);
      drawIcons(&br);
    }
}

// The text is stored even while the window is unmapped; it is then drawn with the first exposure,
// through drawTop.
void setStatus(BrowserWindow *br, const char *text) {
  snprintf(br->statusText, sizeof br->statusText, "%s", text);
  if (br->win && br->mapped) drawStatus(br);
}

// What the status line says of the selection.
void selectionStatus(BrowserWindow *br) {
  if (!pvInteractive || br->selectedCount == 0) return;
  if (br->selectedCount > 1) {
    setStatus(br, cv_format("%d files selected.", br->selectedCount).c_str());
    return;
  }
  // Exactly one entry is selected here. The most telling text available is used: the icon's
  // picture information, then "directory", then the size, and the bare name if the file can't be
  // examined.
  for (int i = 0; i < br->bfCount; ++i) {
    const BrowserEntry &e = br->bfList[i];
    if (!e.selected) continue;
    struct stat st;
    if (e.imginfo && *e.imginfo) setStatus(br, cv_format("%s:  %s", e.name, e.imginfo).c_str());
    else if (e.kind == BRK_DIR) setStatus(br, cv_format("%s:  directory", e.name).c_str());
    else if (stat(fullPath(br, e.name).c_str(), &st) == 0)
      setStatus(br, cv_format("%s:  %lld bytes", e.name, static_cast<long long>(st.st_size)).c_str());
    else setStatus(br, e.name);
  }
}

// "Delete", "GenIcon", "Rename" and "Text view" follow the selection.
void selectionControls(BrowserWindow *br) {
  // Ends up as the last selected entry. It is used only when the count is 1, where it is the only
  // one.
  int one = -1;
  for (int i = 0; i < br->bfCount; ++i)
    if (br->bfList[i].selected) one = i;
  const int n = br->selectedCount;
  // Text view accepts any single entry that is not a directory, the same condition that
  // PVbrowseCommand checks again before it opens the view.
  const int any = n > 0, single = n == 1, textable = n == 1 && one >= 0 && br->bfList[one].kind != BRK_DIR;
  BTSetActive(&br->buttons[BR_DELETE], any);
  BTSetActive(&br->buttons[BR_GENICON], any);
  BTSetActive(&br->buttons[BR_RENAME], single);
  BTSetActive(&br->buttons[BR_TEXTVIEW], textable);
  // Buttons and menu rows offer the same commands, so both are switched together; a key can still
  // send a command whose button is off, and the commands check the selection themselves.
  br->cmdMenu.dim[BR_DELETE] = !any;
  br->cmdMenu.dim[BR_GENICON] = !any;
  br->cmdMenu.dim[BR_RENAME] = !single;
  br->cmdMenu.dim[BR_TEXTVIEW] = !textable;
  // With nothing selected the status line is emptied. Since a rescan ends up here, a message meant
  // to stay has to be set after the rescan.
  if (!any) setStatus(br, "");
  else selectionStatus(br);
}

// "Open new window" is offered while at least one slot is unmapped. The state is written to every
// window and to the viewer's window menu, because opening one window can use up the last slot for
// all of them.
void allOpenControls() {
  bool all = true;
  for (BrowserWindow &br : brws) all = all && br.mapped;
  windowMB.dim[0] = all;
  for (BrowserWindow &br : brws) {
    BTSetActive(&br.buttons[BR_NEWWIN], !all);
    br.cmdMenu.dim[BR_NEWWIN] = all;
  }
}

// Unmaps the window but keeps it for OpenBrowse to use again. The entries are freed and dirPath
// goes back to NOPATH, so rescans set off by file changes pass over the slot while it is closed.
void closeWindow(BrowserWindow *br) {
  if (br->win) XUnmapWindow(theDisp, br->win);
  br->mapped = 0;
  bool any = false;
  for (BrowserWindow &b : brws) any = any || b.mapped;
  anyBrowUp = any;
  freeEntries(br);
  snprintf(br->dirPath, sizeof br->dirPath, "%s", NOPATH);
  // The slot just closed can be opened again, so the command is enabled everywhere without
  // counting.
  windowMB.dim[0] = 0;
  for (BrowserWindow &b : brws) {
    BTSetActive(&b.buttons[BR_NEWWIN], 1);
    b.cmdMenu.dim[BR_NEWWIN] = 0;
  }
}

// The scroll bar's range for the entries listed; its value is the first
// icon row shown.
void scrollRange(BrowserWindow *br, bool top) {
  const int cols = br->iconColumns > 0 ? br->iconColumns : 1;
  // Rounds up: 50 entries in 6 columns need (50 + 5) / 6 = 9 rows. With 3 rows shown the largest
  // first row is then 6.
  br->iconRowsNeeded = (br->bfCount + cols - 1) / cols;
  const int max = br->iconRowsNeeded - br->iconRowsShown;
  int val = top ? 0 : br->scrollBar.val;
  // After files have gone the old position may lie past the end, so it is pulled back to the last
  // full page. The test against 0 comes second because max is negative when everything fits.
  if (val > max) val = max;
  if (val < 0) val = 0;
  SCSetRange(&br->scrollBar, 0, max, val, br->iconRowsShown);
}

// Needs an absolute path in dirPath, as PVbrowseEnter leaves it. "/usr/share/icons/" gives the
// rows "icons", "share", "usr" and "/", so a row's number is how many levels up it leads, which is
// how handleEvent uses it.
void setDirMenu(BrowserWindow *br) {
  DirRows &d = dirRows[windowIndex(br)];
  d.parts.clear();
  std::string p = br->dirPath;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  while (p.size() > 1) {
    const size_t slash = p.rfind('/');
    d.parts.push_back(p.substr(slash + 1));
    p = slash == 0 ? "/" : p.substr(0, slash);
    // Leaves one of the menu's rows for the "/" that is added after the loop.
    if (static_cast<int>(d.parts.size()) >= PV_MENU_ROWS - 1) break;
  }
  d.parts.push_back("/");
  d.rows.clear();
  // The pointers are taken only after parts is complete; a later push_back could move the strings
  // and leave them dangling.
  for (const std::string &s : d.parts) d.rows.push_back(s.c_str());
  br->brMBlist = d.rows.data();
  br->dirLevelCount = static_cast<int>(d.rows.size());
  br->dirMenu.list = br->brMBlist;
  br->dirMenu.nlist = br->dirLevelCount;
  memset(br->dirMenu.lit, 0, sizeof br->dirMenu.lit);
}

int kindOf(const std::string &path) {
  struct stat st;
  // stat follows links, so a link to a directory is listed and entered like one. A name that can't
  // be examined, such as a link to nothing, is listed as a plain file.
  if (stat(path.c_str(), &st) != 0) return BRK_FILE;
  if (S_ISDIR(st.st_mode)) return BRK_DIR;
  if (S_ISCHR(st.st_mode)) return BRK_CHR;
  if (S_ISBLK(st.st_mode)) return BRK_BLK;
  if (S_ISSOCK(st.st_mode)) return BRK_SOCK;
  if (S_ISFIFO(st.st_mode)) return BRK_FIFO;
  return BRK_FILE;
}

// Reads the window's directory into its entries. false when it cannot be
// read (the entries are then left as they were).
bool scanDir(BrowserWindow *br) try {
  DIR *d = opendir(br->dirPath);
  if (!d) return false;
  struct Item {
    std::string name;
    int kind;
  };
  std::vector<Item> items;
  const bool atRoot = strcmp(br->dirPath, "/") == 0;
  bool cut = false;
  while (dirent *e = readdir(d)) {
    const char *n = e->d_name;
    // ".pvpics" is left out even when hidden files are shown, because it holds the browser's own
    // icons.
    if (!strcmp(n, ".") || !strcmp(n, ".pvpics")) continue;
    if (!strcmp(n, "..")) {
      // At the root ".." would lead back to the root itself.
      if (atRoot) continue;
    } else if (n[0] == '.' && !br->listDotFiles) {
      continue;
    }
    if (static_cast<int>(items.size()) >= BR_MAX_ENTRIES) {
      cut = true;
      break;
    }
    items.push_back({n, kindOf(fullPath(br, n))});
  }
  closedir(d);
  std::sort(items.begin(), items.end(),
            [](const Item &a, const Item &b) { return PVbrowseEntryLess(a.name, a.kind, b.name, b.kind); });
  // At least one element is asked for, since calloc may return null for a size of 0 and that would
  // be taken for a lack of memory.
  auto *list = static_cast<BrowserEntry *>(calloc(items.empty() ? 1 : items.size(), sizeof(BrowserEntry)));
  if (!list) throw std::bad_alloc();
  size_t made = 0;
  for (; made < items.size(); ++made) {
    list[made].name = strdup(items[made].name.c_str());
    if (!list[made].name) break;
    list[made].kind = items[made].kind;
  }
  if (made < items.size()) {
    // Gives back the names copied so far, as the half-built list is not yet reachable from the
    // window.
    for (size_t i = 0; i < made; ++i) free(list[i].name);
    free(list);
    throw std::bad_alloc();
  }
  // The old list goes only now that the new one is complete, so every earlier failure leaves the
  // window with valid entries.
  freeEntries(br);
  br->bfList = list;
  br->bfCount = static_cast<int>(items.size());
  br->selectedCount = 0;
  // The index belonged to the old list; kept, it could make a first click on another file look
  // like the second half of a double click.
  br->lastClicked = -1;
  if (cut) setStatus(br, cv_format("Only the first %d entries are listed.", BR_MAX_ENTRIES).c_str());
  return true;
} catch (const std::bad_alloc &) {
  FatalError("out of memory listing the directory");
  return false;
}

// Entering the window's directory, the first step of the rescan, the new
// directory, rename and text view commands. Without the viewer no window
// holds a directory, and the process's working directory is never changed.
bool enterDir(const BrowserWindow *br) {
  if (!pvInteractive || !strcmp(br->dirPath, NOPATH)) return false;
  struct stat st;
  // Reading is needed to list the names and the execute right to examine each of them with stat.
  return stat(br->dirPath, &st) == 0 && S_ISDIR(st.st_mode) && access(br->dirPath, R_OK | X_OK) == 0;
}

// Lists the window's directory again. A new directory starts at its top;
// the same one keeps its place.
void rescanAt(BrowserWindow *br, bool top) {
  if (!enterDir(br)) return;
  if (!scanDir(br)) return;
  // The order counts: scanDir has filled in bfCount, from which scrollRange works out the rows,
  // and selectionControls reads the new, empty selection before the window is repainted.
  setDirMenu(br);
  scrollRange(br, top);
  selectionControls(br);
  repaint(br);
}

void rescan(BrowserWindow *br) { rescanAt(br, false); }

// Selects entry i alone (-1: nothing) and shows it.
void selectOnly(BrowserWindow *br, int i) {
  for (int k = 0; k < br->bfCount; ++k) br->bfList[k].selected = k == i;
  br->selectedCount = i >= 0 && i < br->bfCount ? 1 : 0;
  if (i >= 0 && i < br->bfCount) {
    const int cols = br->iconColumns > 0 ? br->iconColumns : 1, row = i / cols, first = br->scrollBar.val;
    // Scrolls only as far as needed to bring the row into view. With first row 2 and 3 rows shown,
    // row 7 gives 7 - 3 + 1 = 5, so rows 5 to 7 are visible and the chosen one is the last.
    if (row < first) SCSetVal(&br->scrollBar, row);
    else if (row >= first + br->iconRowsShown) SCSetVal(&br->scrollBar, row - br->iconRowsShown + 1);
  }
  selectionControls(br);
  if (br->iconW && br->mapped) drawIcons(br);
}

int selectedIndex(const BrowserWindow *br) {
  for (int i = 0; i < br->bfCount; ++i)
    if (br->bfList[i].selected) return i;
  return -1;
}

// Whether a picture's icon is missing or older than the picture.
bool iconStale(const BrowserWindow *br, const char *name) {
  struct stat ps, is;
  // Only regular files can have a stale icon, the same limit that PVbrowseMakeIcon sets; otherwise
  // devices and pipes would be tried again on every update.
  if (stat(fullPath(br, name).c_str(), &ps) != 0 || !S_ISREG(ps.st_mode)) return false;
  const std::string icon = std::string(br->dirPath) + ".pvpics/" + name;
  return stat(icon.c_str(), &is) != 0 || is.st_mtime < ps.st_mtime;
}

// Icons in `dir`/.pvpics whose picture is gone are removed; their count.
int removeExcessIcons(const std::string &dir) {
  int deleted = 0;
  // dir ends in a slash or is empty. Empty gives the relative name ".pvpics", so the current
  // directory's icons are checked, and the picture names below are then relative too.
  const std::string icons = dir + ".pvpics";
  if (DIR *d = opendir(icons.c_str())) {
    while (dirent *e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      const std::string icon = icons + "/" + e->d_name;
      struct stat st;
      if (stat(icon.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode) ||
          S_ISFIFO(st.st_mode))
        continue;
      struct stat pst;
      // lstat looks at the name itself, so a link whose target is gone still keeps its icon.
      if (lstat((dir + e->d_name).c_str(), &pst) == 0) continue;  // its picture is still here
      if (unlink(icon.c_str()) == 0) ++deleted;
    }
    closedir(d);
  }
  return deleted;
}

void updateFinished(BrowserWindow *br, int created_, int deleted) {
  setStatus(br, cv_format("Update finished:  %d icon%s created, %d icon%s deleted.", created_, created_ == 1 ? "" : "s",
                      deleted, deleted == 1 ? "" : "s")
                    .c_str());
}

// Makes the icons of the listed pictures that have none or an old one.
int generateStale(BrowserWindow *br) {
  int made = 0;
  for (int i = 0; i < br->bfCount; ++i) {
    BrowserEntry &e = br->bfList[i];
    if (!isPlain(e) || !iconStale(br, e.name)) continue;
    setStatus(br, cv_format("Generating icon for '%s'...", e.name).c_str());
    XFlush(theDisp);
    if (PVbrowseMakeIcon(br->dirPath, e.name)) {
      ++made;
      // Has the next drawing of the cell read the file just written instead of keeping the earlier
      // result.
      e.looked = 0;
    }
  }
  return made;
}

void updateIcons(BrowserWindow *br) {
  // Comes first so that icons are made for the files there now. Without the viewer it does
  // nothing, as enterDir refuses.
  rescan(br);
  int created_ = 0;
  std::string dir;  // without the viewer: the process's current directory
  if (pvInteractive && enterDir(br)) {
    created_ = generateStale(br);
    dir = br->dirPath;
  }
  if (br->win && br->mapped) XClearArea(theDisp, br->win, 0, 0, static_cast<unsigned>(br->dirMenu.x), 30, False);
  setStatus(br, "Scanning for excess icon files...");
  const int deleted = removeExcessIcons(dir);
  updateFinished(br, created_, deleted);
  if (pvInteractive) repaint(br);
  else drawIcons(br);
}

// "Recursive Update": the icons of the window's directory and of every
// directory below it (not through links), up to BR_MAX_DEPTH levels down.
void recursiveUpdate(BrowserWindow *br) {
  int created_ = 0, deleted = 0;
  // Directories still to visit, each with its depth below the window's own. The last one added is
  // taken first, so a subtree is finished before its neighbours and no recursion is needed.
  std::vector<std::pair<std::string, int>> todo{{br->dirPath, 0}};
  while (!todo.empty()) {
    // Taken as copies, because pop_back destroys the element and later push_backs may move the
    // others.
    auto [dir, depth] = todo.back();
    todo.pop_back();
    setStatus(br, cv_format("Updating icons in '%s'...", dir.c_str()).c_str());
    XFlush(theDisp);
    DIR *d = opendir(dir.c_str());
    if (!d) continue;
    std::vector<std::string> pictures;
    while (dirent *e = readdir(d)) {
      const char *n = e->d_name;
      if (n[0] == '.') continue;  // ".", "..", ".pvpics" and hidden files
      const std::string path = dir + n;
      struct stat ls;
      // lstat does not follow links, so a link that points back up the tree can't cause an endless
      // walk, and linked pictures are passed over as well.
      if (lstat(path.c_str(), &ls) != 0) continue;
      if (S_ISDIR(ls.st_mode)) {
        // The window's directory has depth 0 and a directory at depth 16 is still updated, but its
        // subdirectories are not added.
        if (depth < BR_MAX_DEPTH) todo.push_back({path + "/", depth + 1});
      } else if (S_ISREG(ls.st_mode)) {
        pictures.push_back(n);
      }
    }
    // Closed before the slow work of making icons, so only one directory is held open at a time
    // however deep the walk goes.
    closedir(d);
    for (const std::string &n : pictures) {
      struct stat ps, is;
      const std::string icon = dir + ".pvpics/" + n;
      if (stat((dir + n).c_str(), &ps) == 0 && (stat(icon.c_str(), &is) != 0 || is.st_mtime < ps.st_mtime))
        created_ += PVbrowseMakeIcon(dir.c_str(), n.c_str());
    }
    deleted += removeExcessIcons(dir);
  }
  // The rescan has to come before the final message, because selectionControls empties the status
  // line. It also starts the entries afresh, so the new icons are read when drawn.
  rescan(br);
  updateFinished(br, created_, deleted);
}

// Opens what was chosen: a directory is entered; pictures join the viewer's
// list and the first of them is shown (the event loop ends with its index).
void openEntries(BrowserWindow *br, int clicked) {
  if (clicked >= 0 && br->bfList[clicked].kind == BRK_DIR) {
    // Entering a directory frees the list that holds this name, so a complete path is built first;
    // that string lives until the call returns.
    PVbrowseEnter(br, fullPath(br, br->bfList[clicked].name).c_str());
    return;
  }
  std::vector<std::string> files;
  if (clicked >= 0) {
    files.push_back(fullPath(br, br->bfList[clicked].name));
  } else {
    int dirAt = -1;
    for (int i = 0; i < br->bfCount; ++i) {
      if (!br->bfList[i].selected) continue;
      if (br->bfList[i].kind == BRK_DIR) dirAt = i;
      else if (isPlain(br->bfList[i])) files.push_back(fullPath(br, br->bfList[i].name));
    }
    if (files.empty() && dirAt >= 0 && br->selectedCount == 1) {
      PVbrowseEnter(br, fullPath(br, br->bfList[dirAt].name).c_str());
      return;
    }
  }
  if (files.empty()) {
    XBell(theDisp, 0);
    return;
  }
  const int at = PVaddNames(files);
  // A negative index means there is no picture to show, and the event loop then goes on.
  if (at >= 0 && eventDone && eventRetval) {
    *eventDone = 1;
    *eventRetval = at;
  }
}

// A question with Ok and Cancel and a text to edit: true for Ok with a
// text that is not empty.
bool askText(const char *prompt, char *buf, int size, const char *refuse) {
  const int r = GetStrPopUp(prompt, okCancel, 2, buf, size, refuse, 0);
  return r == 0 && buf[0];
}

void changeDirCmd(BrowserWindow *br) {
  char buf[PV_MAXPATHLEN];
  snprintf(buf, sizeof buf, "%s", br->dirPath);
  if (!askText("Change to directory:", buf, sizeof buf, "")) return;
  std::string path = buf;
  // Globify answers non-zero when the "~" part can't be resolved; on success it has replaced the
  // path in place.
  if (path[0] == '~' && Globify(&path)) {
    ErrPopUp(cv_format("Unknown user in '%s'.", buf).c_str(), "\nPity");
    return;
  }
  // Anything not starting with "/" is taken as relative to the window's directory, not to the
  // process's.
  if (path[0] != '/') path = br->dirPath + path;
  // PVbrowseEnter sets errno itself for a path that is no directory or is too long. If it fails
  // with errno at 0, "not a directory" is the reason shown.
  if (!PVbrowseEnter(br, path.c_str()))
    ErrPopUp(cv_format("Can't change to '%s':  %s", buf, strerror(errno ? errno : ENOTDIR)).c_str(), "\nPity");
}

void deleteCmd(BrowserWindow *br) {
  // The names are copied before anything is deleted, because a rescan of this window in between
  // would free the entries.
  std::vector<std::string> names;
  for (int i = 0; i < br->bfCount; ++i)
    if (br->bfList[i].selected && !isParent(br->bfList[i])) names.push_back(br->bfList[i].name);
  if (names.empty()) return;
  const std::string q = names.size() == 1 ? cv_format("Delete '%s'?", names[0].c_str())
                                          : cv_format("Delete the %d selected files?", static_cast<int>(names.size()));
  if (PopUp(q.c_str(), okCancel, 2) != 0) return;
  for (const std::string &n : names) {
    const std::string path = fullPath(br, n.c_str());
    struct stat st;
    // lstat makes a link to a directory count as a link, which unlink removes without touching its
    // target. For a real directory rmdir is used, which succeeds only when it is empty.
    const bool dir = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if ((dir ? rmdir(path.c_str()) : unlink(path.c_str())) != 0) {
      ErrPopUp(cv_format("Couldn't delete '%s':  %s", n.c_str(), strerror(errno)).c_str(), "\nBummer!");
      // One failure does not stop the rest; each file that can't be deleted gets its own message.
      continue;
    }
    // The result is ignored, since many files have no icon to remove.
    unlink((std::string(br->dirPath) + ".pvpics/" + n).c_str());
    PVDeletedFile(path.c_str());
  }
  rescan(br);
}

void mkdirCmd(BrowserWindow *br) {
  char buf[256] = "";
  if (!askText("Name of the new directory:", buf, sizeof buf, "/")) return;
  if (mkdir(fullPath(br, buf).c_str(), 0777) != 0) {
    ErrPopUp(cv_format("Can't create directory '%s':  %s", buf, strerror(errno)).c_str(), "\nBummer!");
    return;
  }
  rescan(br);
}

void renameCmd(BrowserWindow *br) {
  const int i = selectedIndex(br);
  if (br->selectedCount != 1 || i < 0 || isParent(br->bfList[i])) return;
  // A copy, because the rescan below frees the entry the name belongs to.
  const std::string old = br->bfList[i].name;
  char buf[256];
  snprintf(buf, sizeof buf, "%s", old.c_str());
  if (!askText(cv_format("Rename '%s' to:", old.c_str()).c_str(), buf, sizeof buf, "/") || old == buf) return;
  const std::string from = fullPath(br, old.c_str()), to = fullPath(br, buf);
  struct stat st;
  // rename silently replaces an existing file, so a name already in use is refused first. lstat
  // also catches a link that leads nowhere.
  if (lstat(to.c_str(), &st) == 0) {
    ErrPopUp(cv_format("'%s' already exists.", buf).c_str(), "\nOk");
    return;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    ErrPopUp(cv_format("Can't rename '%s':  %s", old.c_str(), strerror(errno)).c_str(), "\nBummer!");
    return;
  }
  const std::string icons = std::string(br->dirPath) + ".pvpics/";
  rename((icons + old).c_str(), (icons + buf).c_str());  // an icon follows its picture when there is one
  PVDeletedFile(from.c_str());
  PVCreatedFile(to.c_str());
  rescan(br);
  // The rescan has sorted the list anew, so the file is looked up by its new name. If that name
  // makes it a hidden file that isn't listed, nothing gets selected.
  for (int k = 0; k < br->bfCount; ++k)
    if (strcmp(br->bfList[k].name, buf) == 0) selectOnly(br, k);
}

void genIconCmd(BrowserWindow *br) {
  setStatus(br, "");
  int made = 0, tried = 0;
  for (int i = 0; i < br->bfCount; ++i) {
    BrowserEntry &e = br->bfList[i];
    if (!e.selected || !isPlain(e)) continue;
    ++tried;
    setStatus(br, cv_format("Generating icon for '%s'...", e.name).c_str());
    XFlush(theDisp);
    if (PVbrowseMakeIcon(br->dirPath, e.name)) {
      ++made;
      e.looked = 0;
    }
  }
  // With only directories or devices selected nothing was tried, and the status line stays empty
  // instead of reporting 0 icons.
  if (!tried) return;
  setStatus(br, cv_format("%d icon%s created.", made, made == 1 ? "" : "s").c_str());
  if (br->iconW && br->mapped) drawIcons(br);
}

void selectFilesCmd(BrowserWindow *br) {
  // Static, so the pattern typed last is offered again the next time, in whichever window the
  // command is used.
  static char pattern[256] = "*";
  if (!askText("Select the files whose names match:", pattern, sizeof pattern, "/")) return;
  int n = 0;
  for (int i = 0; i < br->bfCount; ++i) {
    BrowserEntry &e = br->bfList[i];
    // The result replaces the old selection. With flags of 0 a "*" also matches a leading dot, so
    // hidden files that are listed are included, as are directories; only ".." is left out.
    e.selected = !isParent(e) && fnmatch(pattern, e.name, 0) == 0;
    n += e.selected;
  }
  br->selectedCount = n;
  selectionControls(br);
  if (br->iconW && br->mapped) drawIcons(br);
}

// ---- events

void exposed(BrowserWindow *br, XExposeEvent *ev) {
  Window w = ev->window;
  // Brings exposures still on their way into the queue, so that GatherExposes can join them to
  // this one and the window is drawn once.
  XSync(theDisp, False);
  int count;
  Region reg = GatherExposes(ev, &count);
  XRectangle box;
  XClipBox(reg, &box);
  if (DEBUG) {
    fprintf(stderr, "win = %lx, br->win = %lx, iconW = %lx\n", w, br->win, br->iconW);
    fprintf(stderr, "grouped %d expose events into %d,%d %dx%d rect\n", count, box.x, box.y, box.width, box.height);
  }
  // Drawing is limited to the exposed region, so the parts still intact don't flicker.
  XSetRegion(theDisp, theGC, reg);
  if (w == br->win) drawTop(br);
  else drawIcons(br);
  // The clip has to be removed again, because theGC is shared and later drawing would otherwise be
  // cut to this region.
  XSetClipMask(theDisp, theGC, None);
  XDestroyRegion(reg);
}

void iconClick(BrowserWindow *br, XButtonEvent *b) {
  if (!pvInteractive) return;  // clicking on icons: none listed
  const int i = PVbrowseEntryAt(br, b->x, b->y);
  // A double click is two clicks on the same entry less than 500 milliseconds apart by the
  // server's time stamps. A click beside the entries gives -1 and can't be part of one.
  const bool dbl = i >= 0 && i == br->lastClicked && b->time - br->lastClickStamp < 500;
  br->lastClicked = i;
  br->lastClickStamp = b->time;
  if (dbl) {
    // Forgotten before opening, so a quick third click starts anew instead of opening the entry
    // again.
    br->lastClicked = -1;
    selectOnly(br, i);
    openEntries(br, i);
    return;
  }
  if (i >= 0 && (b->state & (ShiftMask | ControlMask))) {
    BrowserEntry &e = br->bfList[i];
    e.selected = !e.selected;
    // The count is kept in step with the flags by hand, since the commands and controls read it
    // instead of counting.
    br->selectedCount += e.selected ? 1 : -1;
    selectionControls(br);
    drawIcons(br);
  } else {
    // With i at -1, a click on empty space clears the selection.
    selectOnly(br, i);
  }
}

// The cursor keys move the selection through the grid; a letter selects
// the next entry whose name begins with it.
void keyMove(BrowserWindow *br, int dir) {
  if (br->bfCount == 0) return;
  const int cols = br->iconColumns > 0 ? br->iconColumns : 1;
  // With several entries selected the move starts from the first of them and leaves just one
  // selected.
  int i = selectedIndex(br);
  if (i < 0) {
    selectOnly(br, 0);
    return;
  }
  switch (dir) {
    case 1: --i; break;
    case 2: ++i; break;
    case 3: i -= cols; break;
    case 4: i += cols; break;
    case 5: i -= cols * br->iconRowsShown; break;
    case 6: i += cols * br->iconRowsShown; break;
    case 7: i = 0; break;
    case 8: i = br->bfCount - 1; break;
    default: return;
  }
  // Steps past either end stop at the first or last entry. With 50 entries in 6 columns, down from
  // 47 gives 53, which becomes 49.
  selectOnly(br, std::clamp(i, 0, br->bfCount - 1));
}

void keyLetter(BrowserWindow *br, int c) {
  const int from = selectedIndex(br);
  for (int k = 1; k <= br->bfCount; ++k) {
    // The search starts after the selected entry and wraps round, so repeating a letter walks
    // through all names beginning with it; the last step returns to the starting entry. With
    // nothing selected from is -1 and the first index tried is 0. An empty list skips the loop, so
    // there is no division by 0.
    const int i = (from + k) % br->bfCount;
    if (tolower(static_cast<unsigned char>(br->bfList[i].name[0])) == tolower(c)) {
      selectOnly(br, i);
      return;
    }
  }
  XBell(theDisp, 0);
}

void keyPressed(BrowserWindow *br, XKeyEvent *ev) {
  char buf[128];
  KeySym ks;
  int n = LookupKey(ev, buf, sizeof buf, &ks);
  // Cursor keys move the selection among the entries.
  if (const int dir = CursorKey(ks, (ev->state & ShiftMask) != 0, 0)) {
    if (pvInteractive) keyMove(br, dir);
    return;
  }
  // Tab acts as a space, which moves to the next entry, and with Shift as a backspace, which moves
  // to the previous one. Some keyboards send a keysym of its own for the shifted Tab, handled
  // next.
  if (ks == XK_Tab) buf[0] = (ev->state & ShiftMask) ? '\010' : ' ', n = 1;
  if (ks == XK_ISO_Left_Tab) buf[0] = '\010', n = 1;
  if (n < 1) return;
  const unsigned char c = static_cast<unsigned char>(buf[0]);
  static const struct {
    unsigned char key;
    int cmd;
  } table[] = {{'\001', BR_SELALL}, {'\003', BR_CHDIR},   {'\004', BR_DELETE},  {'\005', BR_RECURSUP},
               {'\006', BR_SELFILES}, {'\007', BR_GENICON}, {'\016', BR_MKDIR},   {'\021', BR_QUIT},
               {'\022', BR_RENAME}, {'\023', BR_RESCAN},  {'\024', BR_TEXTVIEW}, {'\025', BR_UPDATE},
               {'\027', BR_NEWWIN}, {'\033', BR_CLOSE}};
  // Control keys are looked up before the test for the viewer, so they reach PVbrowseCommand
  // either way, and it decides which of them may run.
  for (const auto &t : table) {
    if (t.key == c) {
      PVbrowseCommand(br, t.cmd);
      return;
    }
  }
  if (!pvInteractive) {
    if (c == '\r' || c == '\n') return;                   // open the selected entries: none
    if (c == ' ' || c == '\010' || c == '\177') return;  // next or previous entry: none
    if (c >= 33) return;                                  // select by first letter: none
    XBell(theDisp, 0);
    return;
  }
  if (c == '\r' || c == '\n') openEntries(br, -1);
  else if (c == ' ') keyMove(br, 2);
  else if (c == '\010' || c == '\177') keyMove(br, 1);
  else if (c >= 33) keyLetter(br, c);
  else XBell(theDisp, 0);
}

// Returns 1 when the event belonged to this window and has been dealt with, so BrowseCheckEvent
// stops there, and 0 to let the next window try.
int handleEvent(BrowserWindow *br, XEvent *ev) {
  if (!br->win) return 0;
  switch (ev->type) {
    case Expose: {
      Window w = ev->xexpose.window;
      if (w == br->scrollBar.win) {
        // The bar is always redrawn whole, so only the last exposure of a series is acted on.
        if (ev->xexpose.count == 0) SCRedraw(&br->scrollBar);
        return 1;
      }
      if (w != br->win && w != br->iconW) return 0;
      exposed(br, &ev->xexpose);
      return 1;
    }
    case ButtonPress: {
      XButtonEvent *b = &ev->xbutton;
      if (b->window != br->win && b->window != br->iconW && b->window != br->scrollBar.win) return 0;
      if (b->button != Button1) return 0;
      if (b->window == br->scrollBar.win) {
        SCTrack(&br->scrollBar, b->x, b->y);
        return 1;
      }
      if (b->window == br->iconW) {
        iconClick(br, b);
        return 1;
      }
      for (int i = 0; i < PV_BR_NBUTTS; ++i) {
        // All buttons are tested, including those that don't fit: the layout has put them beyond
        // the right edge, where no click can land.
        if (!InButton(br->buttons[i], b->x, b->y)) continue;
        // A button works only if BTTrack confirms it, and its index is the command. The function
        // returns right after, as the command may have closed the window or replaced its entries.
        if (BTTrack(&br->buttons[i])) PVbrowseCommand(br, i);
        return 1;
      }
      if (MBClick(&br->dirMenu, b->x, b->y)) {
        const int row = MBTrack(&br->dirMenu);
        // Row 0 is the directory already shown, so only the rows above it lead anywhere.
        if (pvInteractive && row > 0 && row < br->dirLevelCount) {
          // The path cut `row` levels up.
          std::string p = br->dirPath;
          // Each round drops one component: with row 2, "/usr/share/icons/" becomes "/usr/share"
          // and then "/usr". PVbrowseEnter puts the closing slash back.
          for (int k = 0; k < row && p.size() > 1; ++k) {
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            const size_t slash = p.rfind('/');
            p = slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
          }
          PVbrowseEnter(br, p.c_str());
        }
        return 1;
      }
      if (MBClick(&br->cmdMenu, b->x, b->y)) {
        const int row = MBTrack(&br->cmdMenu);
        if (row >= 0 && row < PV_BR_NCMDS && !br->cmdMenu.dim[row]) PVbrowseCommand(br, row);
      }
      return 1;
    }
    case KeyPress:
      if (ev->xkey.window != br->win) return 0;
      keyPressed(br, &ev->xkey);
      return 1;
    case ConfigureNotify:
      if (ev->xconfigure.window != br->win) return 0;
      if (DEBUG)
        fprintf(stderr, "browW got a configure event (%dx%d)\n", ev->xconfigure.width, ev->xconfigure.height);
      // Moving a window also sends this event; only a new size calls for a new layout.
      if (ev->xconfigure.width != br->winWidth || ev->xconfigure.height != br->winHeight) {
        if (DEBUG) fprintf(stderr, "Forcing a redraw!  (from configure)\n");
        XClearArea(theDisp, br->win, 0, 0, 0, 0, True);
        PVbrowseLayout(br, ev->xconfigure.width, ev->xconfigure.height);
      }
      return 1;
    default:
      return 0;
  }
}

unsigned long parsedColour(const char *text, unsigned long dflt, bool own) {
  if (!text || !*text) return dflt;
  XColor xc;
  if (own) {
    if (!XParseColor(theDisp, browCmap, text, &xc)) return dflt;
    // Reduces the 16-bit channels to an index of the 3-3-2 cube by keeping the top 3, 3 and 2
    // bits. Red 0xFFFF, green 0x8000 and blue 0 give 7<<5 | 4<<2 | 0 = 240, and browcols holds
    // that entry's pixel value.
    return browcols[((xc.red >> 13) << 5) | ((xc.green >> 13) << 2) | (xc.blue >> 14)];
  }
  return dflt;
}

}  // namespace

// Row numbers are command numbers, since handleEvent passes the chosen row to PVbrowseCommand, so
// the order must follow the BR_ constants. The row at BR_HIDDEN is exchanged at run time for the
// text that fits the next choice.
const char *brCmdList[PV_BR_NCMDS] = {
    "Change directory...\t^c", "Delete file(s)\t^d",    "New directory...\t^n", "Rename file...\t^r",
    "Rescan directory\t^s",    "Update icons\t^u",      "Open new window\t^w",  "Generate icon(s)\t^g",
    "Select all files\t^a",    "Text view\t^t",         "Recursive Update\t^e", "Quit pv\t^q",
    "Close window\t^c",        "\001",                  SHOWHIDDEN,             "Select files...\t^f"};

BrowserWindow *PVbrowserWindow(int n) { return n >= 0 && n < PV_MAXBRWIN ? &brws[n] : nullptr; }

// The order of the listing: ".." first, then directories, then all the rest, by byte value within
// each group, so "Zoo" comes before "apple". Equal entries compare false both ways, as std::sort
// requires, and fileCount depends on ".." being first.
bool PVbrowseEntryLess(const std::string &a, int akind, const std::string &b, int bkind) {
  const bool ap = a == "..", bp = b == "..";
  if (ap != bp) return ap;
  const bool ad = akind == BRK_DIR, bd = bkind == BRK_DIR;
  if (ad != bd) return ad;
  return a < b;
}

// Fits a picture into the icon limits with its proportions kept and small pictures left at their
// size. With limits of 80 by 60, for example, 640x200 would become 80 wide and (200*80 + 320) /
// 640 = 25 high. The products are formed in 64 bits, because large sides would overflow an int.
void PVbrowseIconSize(int w, int h, int *iw, int *ih) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (w <= PV_BR_ICONW && h <= PV_BR_ICONH) {
    *iw = w, *ih = h;
    return;
  }
  // The side that is further over its limit decides the scale.
  if (static_cast<long long>(w) * PV_BR_ICONH >= static_cast<long long>(h) * PV_BR_ICONW) {
    *iw = PV_BR_ICONW;
    *ih = static_cast<int>((static_cast<long long>(h) * PV_BR_ICONW + w / 2) / w);
  } else {
    *ih = PV_BR_ICONH;
    *iw = static_cast<int>((static_cast<long long>(w) * PV_BR_ICONH + h / 2) / h);
  }
  // A very long, thin picture can round to 0 on its short side: 1000x3 in a width of 80 gives (240
  // + 500) / 1000 = 0. One pixel is the least an icon may have, and PVbrowseReadIcon refuses less.
  if (*iw < 1) *iw = 1;
  if (*ih < 1) *ih = 1;
}

// Reads the first page of a picture, shrinks it and saves it as a binary PPM under the same name
// in .pvpics, with the size and description in a comment line. dir has to end in a slash. Returns
// 1 when the icon was written and 0 for anything that went wrong; the caller need not clean up.
int PVbrowseMakeIcon(const char *dir, const char *name) {
  const std::string d = dir, path = d + name;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  PictureInfo pi;
  if (!PVreadPage(path.c_str(), 0, &pi)) return 0;
  const int w = pi.width, h = pi.height;
  int iw, ih;
  PVbrowseIconSize(w, h, &iw, &ih);
  std::string info = std::to_string(w) + "x" + std::to_string(h) + "  " + (pi.fullDesc[0] ? pi.fullDesc : pi.shortDesc);
  // A line break inside the description would end the comment line early and the rest would be
  // read as header, so control characters become spaces.
  for (char &c : info)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  std::string bytes = "P6\n# " + info + "\n" + std::to_string(iw) + " " + std::to_string(ih) + "\n255\n";
  const size_t head = bytes.size();
  bytes.resize(head + static_cast<size_t>(iw) * ih * 3);
  // Each icon pixel is the mean of the picture's pixels it covers.
  for (int y = 0; y < ih; ++y) {
    // Boundaries are computed from the full sizes, so neighbouring boxes meet without gaps or
    // overlap. A height of 5 shrunk to 2 gives rows 0 to 1 and rows 2 to 4. The 64-bit product
    // keeps tall pictures from overflowing.
    const int y0 = static_cast<int>(static_cast<long long>(y) * h / ih);
    int y1 = static_cast<int>(static_cast<long long>(y + 1) * h / ih);
    // Keeps at least one row in the box, as the matching line does for columns, so the division by
    // n further down can't be by 0.
    if (y1 <= y0) y1 = y0 + 1;
    for (int x = 0; x < iw; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * w / iw);
      int x1 = static_cast<int>(static_cast<long long>(x + 1) * w / iw);
      if (x1 <= x0) x1 = x0 + 1;
      unsigned long sum[3] = {0, 0, 0}, n = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx, ++n) {
          const size_t at = static_cast<size_t>(sy) * w + sx;
          if (pi.type == PIC24) {
            for (int c = 0; c < 3; ++c) sum[c] += pi.pixels[at * 3 + c];
          } else {
            // Other pictures hold one byte per pixel, an index into the colour tables; the colours
            // are averaged, because a mean of indices would mean nothing.
            const unsigned char v = pi.pixels[at];
            sum[0] += pi.red[v], sum[1] += pi.green[v], sum[2] += pi.blue[v];
          }
        }
      for (int c = 0; c < 3; ++c)
        bytes[head + (static_cast<size_t>(y) * iw + x) * 3 + c] = static_cast<char>(sum[c] / n);
    }
  }
  free(pi.pixels);
  free(pi.comment);
  const std::string icons = d + ".pvpics";
  // The directory is made only after the picture could be read, so folders without readable
  // pictures don't get an empty one. One that exists already is the usual case.
  if (mkdir(icons.c_str(), 0777) != 0 && errno != EEXIST) return 0;
  return CVsave_file(icons + "/" + name, bytes.data(), bytes.size()) == 0 ? 1 : 0;
}

// Returns the icon's pixels, three bytes each, in a block the caller frees, or null when the file
// is missing, malformed, too large or cut short. wp and hp are written only on success, and info
// receives the first comment line without its leading spaces.
unsigned char *PVbrowseReadIcon(const char *path, int *wp, int *hp, std::string *info) {
  FILE *f = pv_fopen(path, "r");
  if (!f) return nullptr;
  // An icon is small: its header fits in these bytes and its pixels in
  // PV_BR_ICONW x PV_BR_ICONH x 3.
  char head[512];
  // The header is parsed from this block, so one longer than 512 bytes is refused. Any pixels that
  // came along are used further down.
  size_t got = fread(head, 1, sizeof head, f);
  unsigned char *pix = nullptr;
  info->clear();
  size_t at = 0;
  int num[3] = {0, 0, 0}, nn = 0;
  bool ok = got >= 2 && head[0] == 'P' && head[1] == '6';
  at = 2;
  // Collects width, height and greatest value in that order, skipping white space and comment
  // lines between them. Running out of bytes or meeting another character ends the loop with ok
  // false.
  while (ok && nn < 3) {
    if (at >= got) ok = false;
    else if (head[at] == '#') {
      size_t e = at + 1;
      while (e < got && head[e] != '\n') ++e;
      if (e >= got) ok = false;
      else if (info->empty()) info->assign(head + at + 1, e - at - 1);
      at = e + 1;
    } else if (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r') {
      ++at;
    } else if (head[at] >= '0' && head[at] <= '9') {
      int v = 0;
      while (at < got && head[at] >= '0' && head[at] <= '9') {
        v = v * 10 + (head[at++] - '0');
        if (v > 100000) v = 100000;  // far past any size an icon may have
      }
      num[nn++] = v;
    } else {
      ok = false;
    }
  }
  // One white-space byte ends the header.
  ok = ok && at < got && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r') &&
       num[2] == 255 && num[0] >= 1 && num[0] <= PV_BR_ICONW && num[1] >= 1 &&
       num[1] <= PV_BR_ICONH;
  // Steps over that one byte only; the next may be a pixel whose value happens to look like white
  // space.
  if (ok) ++at;
  if (ok) {
    while (!info->empty() && info->front() == ' ') info->erase(0, 1);
    const size_t need = static_cast<size_t>(num[0]) * num[1] * 3;
    pix = static_cast<unsigned char *>(malloc(need));
    if (pix) {
      // The pixels already in head are copied and the rest is read from the file. With a 40-byte
      // header and a 40x30 icon, need is 3600, have is 512 - 40 = 472 and 3128 bytes are still to
      // be read; a smaller icon may be complete already.
      const size_t have = got - at < need ? got - at : need;
      memcpy(pix, head + at, have);
      if (have < need && fread(pix + have, 1, need - have, f) != need - have) {
        free(pix);
        pix = nullptr;
      }
    }
  }
  fclose(f);
  if (!pix) return nullptr;
  *wp = num[0];
  *hp = num[1];
  return pix;
}

// Makes dir the window's directory and lists it from the top. Returns 1 on success; on 0 the
// window keeps its former path and entries, and errno tells why in the cases the file system or
// this function reports.
int PVbrowseEnter(BrowserWindow *br, const char *dir) {
  if (!pvInteractive || !dir || !*dir) return 0;
  char real[PATH_MAX];
  // Resolves links, "." and "..", so entering the parent entry shortens the path instead of adding
  // "/.." to it, and BRDeletedFile can compare paths as plain text.
  if (!realpath(dir, real)) return 0;
  struct stat st;
  if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return 0;
  }
  std::string p = real;
  // Every path built from dirPath relies on this closing slash. Only the root has one already.
  if (p.back() != '/') p += '/';
  if (p.size() >= sizeof br->dirPath) {
    errno = ENAMETOOLONG;
    return 0;
  }
  const std::string old = br->dirPath;
  // The path is set before the checks because enterDir and scanDir take it from the window; a
  // failure puts the old one back.
  snprintf(br->dirPath, sizeof br->dirPath, "%s", p.c_str());
  if (!enterDir(br) || !scanDir(br)) {
    snprintf(br->dirPath, sizeof br->dirPath, "%s", old.c_str());
    return 0;
  }
  setDirMenu(br);
  setStatus(br, "");
  scrollRange(br, true);
  selectionControls(br);
  repaint(br);
  return 1;
}

// Finds the entry under a point of the icon area by undoing the sums of drawCell. With 6 columns
// and first row 2, the point (200, 100) is column 198/96 = 2 and row 98/88 = 1, so entry (1 + 2)*6
// + 2 = 20. The margin, the strip right of the last column and cells past the list give -1.
int PVbrowseEntryAt(const BrowserWindow *br, int x, int y) {
  if (x < CELLPAD || y < CELLPAD) return -1;
  const int cols = br->iconColumns > 0 ? br->iconColumns : 1;
  const int col = (x - CELLPAD) / ICONCELLW, row = (y - CELLPAD) / ICONCELLH;
  if (col >= cols) return -1;
  const int first = br->scrollBar.val < 0 ? 0 : br->scrollBar.val;
  const long long i = (static_cast<long long>(row) + first) * cols + col;
  return i < br->bfCount ? static_cast<int>(i) : -1;
}

// Writes the geometry for window n, shifted so that the windows don't cover each other.
// "300x200+10-30" with n = 2 becomes "300x200+50-70": away from the left edge and up from the
// bottom. Without a full position the text is copied as it is, and null counts as empty.
void PVbrowseGeometry(const char *geom, int n, char *out, int size) {
  const char *g = geom ? geom : "";
  int x = 0, y = 0;
  unsigned w = 0, h = 0;
  const int flags = XParseGeometry(g, &x, &y, &w, &h);
  if ((flags & XValue) && (flags & YValue)) {
    // The signs are taken from the flags, because "-0" means flush with the far edge but is parsed
    // as a plain 0.
    const bool xneg = (flags & XNegative) != 0, yneg = (flags & YNegative) != 0;
    // Each further window sits 20 pixels further from the edges it keeps.
    const int ax = (xneg ? -x : x) + 20 * n, ay = (yneg ? -y : y) + 20 * n;
    if ((flags & WidthValue) && (flags & HeightValue))
      snprintf(out, static_cast<size_t>(size), "%dx%d%s%d%s%d", w, h, xneg ? "-" : "+", ax, yneg ? "-" : "+", ay);
    else
      snprintf(out, static_cast<size_t>(size), "%s%d%s%d", xneg ? "-" : "+", ax, yneg ? "-" : "+", ay);
  } else {
    snprintf(out, static_cast<size_t>(size), "%s", g);
  }
}

void PVbrowseLayout(BrowserWindow *br, int w, int h) {
  // Saves work when the size is unchanged. CreateBrowse zeroes the slot first, so the first layout
  // always goes through.
  if (w == br->winWidth && h == br->winHeight) return;
  br->winWidth = w;
  br->winHeight = h;
  if (br->win) {
    SetUserSize(br->win, w, h);
  }
  const int sbw = br->scrollBar.tsize;
  br->iconAreaWidth = w - sbw - 13;
  // Only whole rows of cells are shown: a height of 356 leaves 268, which is 3 rows or 264 pixels.
  // The next line keeps one row however low the window is.
  br->iconAreaHeight = ((h - 88) / 88) * 88;
  if (br->iconAreaHeight < 88) br->iconAreaHeight = 88;
  if (br->iconW)
    XMoveResizeWindow(theDisp, br->iconW, 5, 30, static_cast<unsigned>(br->iconAreaWidth > 0 ? br->iconAreaWidth : 1),
                      static_cast<unsigned>(br->iconAreaHeight));

  // Counts how many buttons fit, Close included, from 1 to all 13. A width of 615 gives 7: six
  // from the left of the table and Close. Those six start at 20, 105 and so on to 445, with Close
  // at 530.
  int placed = w / 85;
  if (placed < 1) placed = 1;
  if (placed > 13) placed = 13;
  br->buttonsPlaced = placed - 1;
  for (int i = 0; i < PV_BR_NBUTTS; ++i) {
    ViewerButton &b = br->buttons[i];
    if (i == BR_CLOSE) b.x = w - 85;
    else if (i < br->buttonsPlaced) b.x = w - (br->buttonsPlaced - i) * 85 - 85;
    else b.x = w + 10;
    b.y = h - 29;
  }
  int countw = StringWidth("123 files") + 6;
  // Centres the menu in the space between the file count on the left and the command menu on the
  // right, by shifting the middle by half the difference of their widths.
  br->dirMenu.x = w / 2 - br->dirMenu.w / 2 + countw / 2 - br->cmdMenu.w / 2;
  br->dirMenu.y = 5;
  br->cmdMenu.x = w - br->cmdMenu.w - 7;
  br->cmdMenu.y = 5;

  br->iconColumns = br->iconAreaWidth / ICONCELLW;
  if (br->iconColumns < 1) br->iconColumns = 1;
  br->iconRowsShown = br->iconAreaHeight / ICONCELLH;
  br->iconRowsNeeded = (br->bfCount + br->iconColumns - 1) / br->iconColumns;
  const int max = br->iconRowsNeeded - br->iconRowsShown;
  int val = br->scrollBar.val;
  if (val > max) val = max;
  SCChange(&br->scrollBar, br->iconAreaWidth + 6, 30, 1, br->iconAreaHeight, 0, max, val, br->iconRowsShown);
}

// The single entry for buttons, menu rows and keys. live says whether the window holds a directory
// that can still be read; commands that work on files need it, while the others run regardless or
// make their own check.
void PVbrowseCommand(BrowserWindow *br, int cmd) {
  const bool live = pvInteractive && enterDir(br);
  switch (cmd) {
    case BR_CHDIR:
      if (pvInteractive) changeDirCmd(br);
      break;
    case BR_DELETE:
      if (live) deleteCmd(br);
      break;
    case BR_MKDIR:
      if (live) mkdirCmd(br);
      break;
    case BR_RENAME:
      if (live) renameCmd(br);
      break;
    case BR_RESCAN: rescan(br); break;
    case BR_UPDATE: updateIcons(br); break;
    case BR_NEWWIN: OpenBrowse(); break;
    case BR_GENICON:
      setStatus(br, "");
      if (live) genIconCmd(br);
      break;
    case BR_SELALL:
      for (int i = 0; i < br->bfCount; ++i) {
        if (i == 0 && strcmp(br->bfList[i].name, "..") == 0) continue;
        // Counts only entries that were not selected before, so using the command twice leaves the
        // number right.
        if (!br->bfList[i].selected) ++br->selectedCount;
        br->bfList[i].selected = 1;
      }
      selectionControls(br);
      drawIcons(br);
      break;
    case BR_TEXTVIEW:
      if (br->selectedCount == 1 && enterDir(br)) {
        const int i = selectedIndex(br);
        if (i >= 0 && br->bfList[i].kind != BRK_DIR) TextView(fullPath(br, br->bfList[i].name).c_str());
      }
      break;
    case BR_RECURSUP:
      if (live) recursiveUpdate(br);
      break;
    case BR_QUIT: Quit(0); break;
    case BR_CLOSE: closeWindow(br); break;
    case BR_HIDDEN:
      br->listDotFiles = !br->listDotFiles;
      brCmdList[BR_HIDDEN] = br->listDotFiles ? HIDEHIDDEN : SHOWHIDDEN;
      rescan(br);
      break;
    case BR_SELFILES:
      if (live) selectFilesCmd(br);
      break;
    default: break;
  }
}

void CreateBrowse(const char *geom, const char *fgstr, const char *bgstr, const char *histr, const char *lostr) {
  // Clears the slots without freeing anything, so an earlier set of windows has to be gone
  // already, as KillBrowseWindows leaves it.
  for (BrowserWindow &br : brws) br = BrowserWindow{};
  // Colours given as text are used only when the browser has its own colormap with the full cube;
  // otherwise the windows take the viewer's general colours.
  const bool own = browPerfect && browCmap;
  if (own) {
    browfg = parsedColour(fgstr, 0, true);
    browbg = parsedColour(bgstr, 255, true);
    browhi = parsedColour(histr, browbg, true);
    browlo = parsedColour(lostr, browfg, true);
  } else {
    browfg = infofg, browbg = infobg, browhi = hicol, browlo = locol;
  }
  for (int n = 0; n < PV_MAXBRWIN; ++n) {
    BrowserWindow *br = &brws[n];
    char g[128], title[64];
    PVbrowseGeometry(geom, n, g, sizeof g);
    if (n == 0) snprintf(title, sizeof title, "pv visual browser");
    else snprintf(title, sizeof title, "pv visual browser (%d)", n);
    br->win = CreateWindow(title, "PVbrowser", g, 615, 356, browfg, browbg, 1);
    if (!br->win) {
      FatalError("can't create browse window!");
      // The slot keeps a window of 0, which the loops over all windows test for and pass over.
      continue;
    }
    if (own) XSetWindowColormap(theDisp, br->win, browCmap);
    if (ctrlColor) XSetWindowBackground(theDisp, br->win, browlo);
    else if (grayTile) XSetWindowBackgroundPixmap(theDisp, br->win, grayTile);
    XSizeHints hints{};
    long supplied;
    // Hints already on the window are kept and the minimum size is added; if there are none, the
    // flags start from 0 so no stray field is taken as set.
    if (!XGetWMNormalHints(theDisp, br->win, &hints, &supplied)) hints.flags = 0;
    hints.flags |= PMinSize;
    hints.min_width = 421;
    hints.min_height = 180;
    XSetWMNormalHints(theDisp, br->win, &hints);

    br->iconW = XCreateSimpleWindow(theDisp, br->win, 1, 1, 100, 100, 1, browfg, browbg);
    if (!br->iconW) {
      FatalError("can't create browse icon window!");
      continue;
    }
    XSetWindowAttributes xswa;
    xswa.backing_store = WhenMapped;
    XChangeWindowAttributes(theDisp, br->iconW, CWBackingStore, &xswa);
    // Key presses are not selected here, so the X server passes them on to the parent window, the
    // only one whose keys handleEvent accepts.
    XSelectInput(theDisp, br->iconW, ExposureMask | ButtonPressMask);

    SCCreate(&br->scrollBar, br->win, 0, 0, 1, 100, 0, 0, 0, 1, browfg, browbg, browhi, browlo, scrolled);
    for (int i = 0; i < PV_BR_NBUTTS; ++i)
      BTCreate(&br->buttons[i], br->win, 0, 0, BUTTW, BUTTH, buttLabels[i], browfg, browbg, browhi, browlo);
    XMapSubwindows(theDisp, br->win);
    MBCreate(&br->dirMenu, br->win, 0, 0, 100, 19, nullptr, nullptr, 0, browfg, browbg, browhi, browlo);
    MBCreate(&br->cmdMenu, br->win, 0, 0, 160, 19, "Misc. Commands", brCmdList, PV_BR_NCMDS, browfg, browbg,
             browhi, browlo);
    br->listDotFiles = br->buttonsPlaced = br->selectedCount = 0;
    br->dirLevelCount = 0;
    br->statusText[0] = '\0';
    br->lastClickStamp = 0;
    br->lastClicked = -1;
    snprintf(br->dirPath, sizeof br->dirPath, "%s", NOPATH);
    XWindowAttributes xwa;
    // The real size is asked for because the geometry text may have changed the default. The
    // controls were created at dummy positions and get their places from the layout that follows.
    XGetWindowAttributes(theDisp, br->win, &xwa);
    PVbrowseLayout(br, xwa.width, xwa.height);
    selectionControls(br);
    // StructureNotifyMask brings the ConfigureNotify events by which handleEvent notices a new
    // size.
    XSelectInput(theDisp, br->win, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  }
  created = true;
  // The windows take their events once all four exist; the window menu's
  // browser row is open while one of them can still be opened.
  ready = true;
  allOpenControls();
}

void OpenBrowse() {
  BrowserWindow *br = nullptr;
  for (BrowserWindow &b : brws)
    if (b.win && !b.mapped) {
      br = &b;
      break;
    }
  // With every window open already, the request is silently dropped.
  if (!br) return;
  anyBrowUp = 1;
  XMapRaised(theDisp, br->win);
  // Set before the calls below, because setStatus draws only in mapped windows and allOpenControls
  // counts them.
  br->mapped = 1;
  freeEntries(br);
  // One byte longer than pv_getwd is told, so the closing slash fits even after the longest path.
  char cwd[PV_MAXPATHLEN + 1];
  if (pv_getwd(cwd, PV_MAXPATHLEN)) {
    const size_t n = strlen(cwd);
    if (n == 0 || cwd[n - 1] != '/') snprintf(cwd + n, sizeof cwd - n, "/");
  }
  br->lastClicked = -1;
  setStatus(br, "");
  SCSetVal(&br->scrollBar, 0);
  allOpenControls();
  selectionControls(br);
  // The viewer lists the current directory; without it no window holds a
  // directory, so none matches the current one.
  if (pvInteractive) PVbrowseEnter(br, cwd);
}

// Returns 1 if the window was one of the browser's and has been closed, and 0 so the caller can
// look for its owner elsewhere.
int BrowseDelWin(Window win) {
  for (BrowserWindow &br : brws)
    if (br.win && br.win == win) {
      closeWindow(&br);
      return 1;
    }
  return 0;
}

// Takes the windows off the screen without closing them: mapped stays set, so their entries remain
// and OpenBrowse doesn't hand out their slots. wasMapped records which ones UnHideBrowseWindows
// has to bring back.
void HideBrowseWindows() {
  for (BrowserWindow &br : brws) {
    if (br.win && br.mapped) {
      XUnmapWindow(theDisp, br.win);
      br.wasMapped = 1;
    } else {
      br.wasMapped = 0;
    }
  }
}

void UnHideBrowseWindows() {
  for (BrowserWindow &br : brws)
    if (br.win && br.wasMapped) {
      XMapRaised(theDisp, br.win);
      br.wasMapped = 0;
    }
}

void SetBrowseCursor(Cursor c) {
  if (!created) return;
  for (BrowserWindow &br : brws)
    if (br.win) XDefineCursor(theDisp, br.win, c);
}

void KillBrowseWindows() {
  if (!created) return;
  for (BrowserWindow &br : brws) {
    if (br.win) XDestroyWindow(theDisp, br.win);
    freeEntries(&br);
    // Destroying a window destroys its subwindows too, so the icon area's number is only forgotten
    // here.
    br.win = br.iconW = 0;
    br.mapped = 0;
  }
  anyBrowUp = 0;
  created = ready = false;
}

// Shows the text in every browser window, with null as an empty one. The flush makes it visible at
// once, even if the caller goes on working without reading events.
void SetBrowStr(const char *text) {
  for (BrowserWindow &br : brws) setStatus(&br, text ? text : "");
  if (theDisp) XFlush(theDisp);
}

int BrowseCheckEvent(XEvent *ev, int *retval, int *done) {
  // Stored before the event is offered, because a double click or Return may have to write the
  // answer through them.
  eventRetval = retval;
  eventDone = done;
  if (!ready) return 0;
  for (BrowserWindow &br : brws)
    if (handleEvent(&br, ev)) return 1;
  return 0;
}

// Rebuilds the images from the stored cube indices after the browser's colours have changed,
// without reading an icon file again.
void RegenBrowseIcons() {
  // Icons of a display of colour masks keep their pixels whatever the cube.
  const bool masks = theVisual && (theVisual->c_class == TrueColor || theVisual->c_class == DirectColor);
  for (BrowserWindow &br : brws) {
    for (int i = 0; i < br.bfCount; ++i) {
      BrowserEntry &e = br.bfList[i];
      if (!e.pimage || masks) continue;
      if (e.ximage) XDestroyImage(e.ximage);
      e.ximage = Pic8ToXImage(e.pimage, e.iconWidth, e.iconHeight, browcols, browR, browG, browB);
    }
    if (br.win && br.mapped) XClearArea(theDisp, br.win, 0, 0, static_cast<unsigned>(br.dirMenu.x), 30, False);
    setStatus(&br, "");
    drawIcons(&br);
  }
}

// A new file and a lost one need the same work, a fresh listing of the directory concerned.
void BRCreatedFile(const char *path) { BRDeletedFile(path); }

void BRDeletedFile(const char *path) {
  if (!path) return;
  const char *slash = strrchr(path, '/');
  // The length of the directory part with its slash: "/tmp/a.gif" gives 5, for "/tmp/". Comparing
  // the length as well as the text keeps a window on "/tmp/sub/" from matching, since only direct
  // contents are listed.
  const size_t n = slash ? static_cast<size_t>(slash - path + 1) : 0;
  for (BrowserWindow &br : brws)
    if (br.win && strlen(br.dirPath) == n && strncmp(br.dirPath, path, n) == 0) rescan(&br);
}
