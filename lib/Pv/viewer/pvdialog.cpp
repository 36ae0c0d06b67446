// The viewer's load and save dialog: a directory list, a name field, the
// format and colours menus of a save, and the buttons that load files into
// the viewer's list or start a save. The dialog changes the process's
// directory as it walks; the viewer's list keeps its names usable by
// resolving relative ones against the directory it started in.
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/Pv/viewer/pvdialog.h"
#include "lib/cvstr.h"

// Nearly every routine here branches on this mode: 0 while the dialog is hidden, 2 for loading, 3
// for saving. DirBox sets it and restores the directory of that mode, LoadCurrentDirectory fills
// the list, and clicks and keys then change either the name field or the directory. Format and
// colours choices pass through SetDirSaveMode, which ends by copying the controls into saveChoice,
// the record a save reads.
int dirUp;
Window dirW, dnamW;
ViewerList dList;
ViewerButton dbut[5];
int nostat;
DirNameField dirFName;
// The name put back after a change of directory. SetDirFName overwrites it, so SelectDir saves and
// restores it around showing a clicked entry; plain typing leaves it alone, but emptying the field
// clears it.
std::string keptDirFName;
// The first character of each entry is a type mark and the name starts at the second, hence the
// c_str() + 1 wherever a name is taken.
std::vector<std::string> dirEntries;
// Stays 1 until the first close, which gives both modes the directory reached; after that each
// mode remembers its own.
int dirPathsUnset = 1;
std::string loadDirPath, saveDirPath;
MenuButton saveFormatMB, saveColorsMB, pathMB;
CheckBox browseCB, savenormCB, saveselCB;

namespace {

constexpr int DIRWIDE = 350, DIRHIGH = 400;
constexpr int LIST_X = 10, LIST_Y = 32, LIST_W = 237, LIST_LINES = 15;
constexpr int NAME_X = 80, NAME_W = 258;
constexpr int BUTT_W = 80, BUTT_H = 24;
constexpr int MAX_PATH_PARTS = 30;
// The order matters: ClickDirW returns everything up to B_RESCAN to its caller and handles the
// rest itself, and B_PREVNAME must stay last because load mode places and draws only the first
// four.
enum { B_OK, B_CANCEL, B_RESCAN, B_LOADALL, B_PREVNAME };

// A row's index is used directly as the format number in saveChoice.format, so the order must
// follow the F_ constants.
const char *formatRows[F_MAXFMTS] = {
    "GIF", "JPEG", "TIFF", "PostScript", "PBM/PGM/PPM (raw)", "PBM/PGM/PPM (ascii)", "X11 Bitmap", "XPM",
    "BMP", "Sun Rasterfile", "IRIS RGB", "Targa (24-bit)", "FITS", "PM", "\001", "Filename List"};
const char *colorRows[4] = {"Full Color", "Greyscale", "B/W Dithered", "Reduced Color"};

// The list control shows these; they point into dirEntries.
std::vector<const char *> dirShown;
// Rows of the path menu: the components from the deepest to "/".
std::vector<std::string> pathParts;
// Pointers into pathParts, and pathMB.list points at this array in turn, so setPathMenu has to
// rebuild all three together.
std::vector<const char *> pathRows;
std::string lastListedDir;
int listY2;  // bottom of the list

// The viewer's own list when Load All has added to it.
std::vector<std::string> ownNames;
// Points into the strings of ownNames; the two are only ever replaced as a pair.
std::vector<const char *> ownNamePtrs;

int asc() { return mfinfo ? mfinfo->ascent : 10; }
int desc() { return mfinfo ? mfinfo->descent : 3; }
int rowHigh() { return asc() + desc() + 3; }

int textWidth(const char *s, int n) {
  if (mfinfo) return XTextWidth(mfinfo, s, n);
  return 6 * n;
}

// The result has no trailing slash except for the root, and it is "/" when getcwd fails.
std::string currentDir() {
  std::string d;
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) d = buf;
  else d = '/';
  return d;
}

void dirListScrolled(int, ScrollBar *) { LSRedraw(&dList, 0); }

void scrollToDirFName() {
  if (dList.nstr <= dList.nlines) return;
  int top = 0;
  // Going back 7 rows puts the match in the middle of the 15 visible ones: entry 20 gives top 13,
  // so rows 13 to 27 show and 20 is the eighth.
  if (!dirFName.text.empty()) top = DirSearchEntry(dirEntries, dirFName.text) - 7;
  SCSetVal(&dList.scrl, top);
  LSRedraw(&dList, 0);
}

// Needed after each change to the text or the cursor: RedrawDNamW draws only from st to en, and Ok
// may be active only while there is a name.
void updateNameView() {
  DirNameView(&dirFName, textWidth);
  BTSetActive(&dbut[B_OK], !dirFName.text.empty());
}

// Layout of the controls below the list.
int menuY() { return listY2 + 24; }
int checkY() { return menuY() + 30; }
int nameY() { return checkY() + 24; }

void placeDirButtons() {
  const int n = dirUp == 3 ? 5 : 4;
  const int top = LIST_Y, lh = dList.h;
  const int x = LIST_X + LIST_W + (DIRWIDE - LIST_X - LIST_W - BUTT_W) / 2;
  // With a list 240 high and five buttons the gap is (240 - 120) / 4 = 30. Over 16 it is held at
  // 16 and the column of 184 is centred, so the first button is at y 60. With a height of 180 the
  // gap is 15, and the buttons spread evenly from the top edge of the list to the bottom one, 39
  // apart.
  const int gap = (lh - BUTT_H * n) / (n - 1);
  for (int i = 0; i < n; i++) {
    int y;
    if (gap > 16) y = top + (lh - (n * BUTT_H + (n - 1) * 16)) / 2 + i * (BUTT_H + 16);
    else y = top + i * (lh - BUTT_H) / (n - 1);
    dbut[i].x = x;
    dbut[i].y = y;
  }
}

void setPathMenu(const std::string &path) {
  pathParts.clear();
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Row 0 is the directory itself; each row after it one level up.
  while (p.size() > 1 && static_cast<int>(pathParts.size()) < MAX_PATH_PARTS - 1) {
    // "/usr/lib" gives "lib" and leaves "/usr"; that gives "usr", and the slash at position 0
    // leaves "/", which ends the loop. The rows are then lib, usr and /, so a row's index is the
    // number of levels to climb, as ClickDirW expects.
    const size_t slash = p.rfind('/');
    pathParts.push_back(p.substr(slash + 1));
    p = slash == 0 ? "/" : p.substr(0, slash);
  }
  pathParts.push_back("/");
  pathRows.clear();
  for (const std::string &s : pathParts) pathRows.push_back(s.c_str());
  // Taken before the width changes, so that the button grows and shrinks about the same middle
  // whatever the title's length.
  const int centre = pathMB.x + pathMB.w / 2;
  pathMB.title = pathRows[0];
  pathMB.list = pathRows.data();
  pathMB.nlist = static_cast<int>(pathRows.size());
  pathMB.w = StringWidth(pathMB.title) + 10;
  if (pathMB.w < 20) pathMB.w = 20;
  pathMB.x = centre - pathMB.w / 2;
}

void changeDirTo(const std::string &path, bool keepName) {
  dirPath = path;
  // dirPath keeps a trailing slash so that a file name can be appended to it directly.
  if (dirPath.empty() || dirPath.back() != '/') dirPath += '/';
  LoadCurrentDirectory();
  if (keepName) SetDirFName(keptDirFName.c_str());
}

// The full names of Load All are kept here and the viewer's list points
// at them from then on.
void appendNames(const std::vector<std::string> &add) {
  if (add.empty()) return;
  // Made whole aside, then swapped in: the list's pointers stay good.
  std::vector<std::string> names;
  // The present names may themselves live in ownNames, so they are copied before anything is
  // replaced. A null entry becomes an empty string, which keeps later indices unchanged.
  for (int i = 0; i < numnames; i++) names.push_back(namelist[i] ? namelist[i] : "");
  const int first = static_cast<int>(names.size());
  for (const std::string &s : add) names.push_back(s);
  std::vector<const char *> ptrs;
  // Taken only once names has stopped growing, since growth moves the strings and would leave
  // these pointers dangling.
  for (const std::string &s : names) ptrs.push_back(s.c_str());
  ownNames.swap(names);
  ownNamePtrs.swap(ptrs);
  PVsetNameList(ownNamePtrs.data(), static_cast<int>(ownNamePtrs.size()));
  if (ctrlW) BTSetActive(&but[BUT_DELETE], 1);
  windowMB.dim[4] = 0;
  nList.selected = first;
  // One before the first added name, so that a step forward lands on it: with three names already
  // listed, the selection is 3 and curname is 2.
  curname = first - 1;
  ScrollToCurrent(&nList);
  DrawCtrlNumFiles();
}

// The list's index of a full path, -1 when it is not listed. The list's
// relative names are relative to where the viewer started.
int listIndex(const std::string &full) {
  // The comparison is purely textual. With initdir "/home/u", the entry "a.gif" matches
  // "/home/u/a.gif", but "./a.gif" does not.
  for (int i = 0; i < numnames; i++)
    if (namelist[i] && (full == namelist[i] ||
                        (namelist[i][0] != '/' && full == std::string(initdir) + "/" + namelist[i])))
      return i;
  return -1;
}

void loadAll() try {
  std::vector<std::string> add;
  for (const std::string &e : dirEntries) {
    // Only entries marked with a space or an x are taken, so the directories and links that
    // SelectDir tries to enter are passed over.
    if (e.empty() || (e[0] != ' ' && e[0] != 'x')) continue;
    // Load All takes as many names as fit and drops the rest, unlike PVaddNames, which refuses the
    // whole batch.
    if (numnames + static_cast<int>(add.size()) >= DIR_MAX_ENTRIES) break;
    const std::string full = dirPath + (e.c_str() + 1);
    bool have = listIndex(full) >= 0;
    for (const std::string &a : add) have = have || a == full;
    if (!have) add.push_back(full);
  }
  appendNames(add);
  // When every file was listed already nothing is added and the dialog stays up, even with Browse
  // off.
  if (!add.empty() && !browseCB.val) DirBox(0);
} catch (const std::bad_alloc &) {
  // The viewer's list is replaced only once the new one is whole.
  FatalError("out of memory!\n");
}

void pressPrevSet() {
  // The format goes first because choosing it resets the colours row; the second call can then put
  // the saved colours back. The suffix comes last, since both calls update the saveChoice it is
  // built from.
  SetDirSaveMode(1, lastSaveFormat);
  SetDirSaveMode(0, lastSaveColors);
  SetDirFName(FixSaveSuffix(dirFName.text.c_str(), saveChoice.format, saveChoice.colors).c_str());
}

// The menus' choices are what a save reads.
void syncSaveChoice() {
  const int f = MBWhich(&saveFormatMB), c = MBWhich(&saveColorsMB);
  // A negative row means nothing is selected, and the earlier choice then stands.
  if (f >= 0) saveChoice.format = f;
  if (c >= 0) saveChoice.colors = c;
  // A box that is checked but inactive counts as off, so its mark can survive a format that has no
  // use for it.
  saveChoice.normalSize = savenormCB.val && savenormCB.active;
  saveChoice.selectedArea = saveselCB.val && saveselCB.active;
}

void formatDialogHooks() {
  jpegDialogHooks = {JPEGSaveParams, JPEGDialog};
  tiffDialogHooks = {TIFFSaveParams, TIFFDialog};
  psDialogHooks = {PSSaveParams, PSDialog};
}

}  // namespace

// Returns the list index of the first path, whether it was just added or already there. It returns
// -1 for an empty request, a list that would grow past DIR_MAX_ENTRIES, or lack of memory; in the
// first two cases the list is untouched.
int PVaddNames(const std::vector<std::string> &paths) try {
  if (paths.empty()) return -1;
  std::vector<std::string> add;
  for (const std::string &p : paths)
    if (listIndex(p) < 0 && std::find(add.begin(), add.end(), p) == add.end()) add.push_back(p);
  if (numnames + static_cast<int>(add.size()) > DIR_MAX_ENTRIES) return -1;
  appendNames(add);
  return listIndex(paths[0]);
} catch (const std::bad_alloc &) {
  FatalError("out of memory!\n");
  return -1;
}

void CreateDirW() {
  if (dirW) return;
  const std::string cwd = currentDir() + "/";
  // At the root the appended slash makes "//", which is brought back to "/".
  loadDirPath = saveDirPath = cwd == "//" ? "/" : cwd;
  dirW = CreateWindow("pv load", "PVdir", nullptr, DIRWIDE, DIRHIGH, infofg, infobg, 0);
  if (!dirW) {
    FatalError("can't create load/save window!");
    return;
  }
  XSelectInput(theDisp, dirW, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
  LSCreate(&dList, dirW, LIST_X, LIST_Y, LIST_W, rowHigh() * LIST_LINES, LIST_LINES, nullptr, 0, infofg, infobg,
           hicol, locol, dirListScrolled, 1, 0);
  // Read from the created list, not from the height asked for. menuY, checkY and nameY all derive
  // from it, so it must be set before anything below the list is created.
  listY2 = LIST_Y + dList.h;
  dnamW = XCreateSimpleWindow(theDisp, dirW, NAME_X, nameY(), NAME_W, asc() + desc() + 8, 1, infofg, infobg);
  if (!dnamW) FatalError("can't create load/save name window");
  else XSelectInput(theDisp, dnamW, ExposureMask);
  // Only these two: the menus' pop-up windows are children too.
  if (dList.win) XMapWindow(theDisp, dList.win);
  if (dnamW) XMapWindow(theDisp, dnamW);

  const int bx = checkY();
  CBCreate(&browseCB, dirW, 10, bx, "Browse", infofg, infobg, hicol, locol);
  // Shares its position with Browse; RedrawDirW and ClickDirW deal with only one of them,
  // according to the mode.
  CBCreate(&savenormCB, dirW, 10, bx, "Normal Size", infofg, infobg, hicol, locol);
  CBCreate(&saveselCB, dirW, 180, bx, "Selected Area", infofg, infobg, hicol, locol);
  static const char *labels[5] = {"Ok", "Cancel", "Rescan", "Load All", "Prev Name"};
  for (int i = 0; i < 5; i++) BTCreate(&dbut[i], dirW, 0, 0, BUTT_W, BUTT_H, labels[i], infofg, infobg, hicol, locol);

  MBCreate(&pathMB, dirW, LIST_X + LIST_W / 2 - 10, 6, 20, 19, "/", nullptr, 0, infofg, infobg, hicol, locol);
  MBCreate(&saveFormatMB, dirW, 64, menuY(), 128, 20, nullptr, formatRows, F_MAXFMTS, infofg, infobg, hicol, locol);
  MBCreate(&saveColorsMB, dirW, 240, menuY(), 100, 20, nullptr, colorRows, 4, infofg, infobg, hicol, locol);
  saveFormatMB.hascheck = saveColorsMB.hascheck = 1;
  saveFormatMB.lit[saveChoice.format] = 1;
  saveColorsMB.lit[saveChoice.colors] = 1;
  saveFormatMB.dim[F_DELIM1] = 1;
  SetDirFName("");
  formatDialogHooks();
  // Run through the setter, not just lit, so that the colours rows are dimmed to suit the starting
  // format. dirUp is still 0 here, so nothing is drawn yet.
  SetDirSaveMode(1, saveChoice.format);
  SetDirSaveMode(0, saveChoice.colors);
}

// Mode 0 hides the dialog, 2 opens it for loading and 3 for saving. While it is up the control
// window's Load and Save buttons are inactive; hiding it turns them on again.
void DirBox(int mode) {
  if (!dirW) CreateDirW();
  if (!dirW) return;
  if (mode == 0) {
    if (dirPathsUnset) {
      loadDirPath = saveDirPath = dirPath;
      dirPathsUnset = 0;
    } else if (dirUp == 2) {
      loadDirPath = dirPath;
    } else if (dirUp == 3) {
      saveDirPath = dirPath;
    }
    XUnmapWindow(theDisp, dirW);
    dirUp = 0;
    if (ctrlW) {
      BTSetActive(&but[BUT_LOAD], 1);
      BTSetActive(&but[BUT_SAVE], 1);
    }
    return;
  }
  dirUp = mode;
  dirPath = mode == 2 ? loadDirPath : saveDirPath;
  LoadCurrentDirectory();
  const char *title = mode == 2 ? "pv load" : "pv save";
  XStoreName(theDisp, dirW, title);
  XSetIconName(theDisp, dirW, title);
  // One button serves both modes; ClickDirW looks at dirUp to decide what a press does.
  dbut[B_LOADALL].str = mode == 2 ? "Load All" : "Prev Set";
  placeDirButtons();
  if (mode == 2) {
    BTSetActive(&dbut[B_LOADALL], 1);
    MBSetActive(&saveFormatMB, 0);
    MBSetActive(&saveColorsMB, 0);
  } else {
    BTSetActive(&dbut[B_LOADALL], lastSaveValid);
    BTSetActive(&dbut[B_PREVNAME], lastSaveValid);
    CBSetActive(&saveselCB, HaveSelection());
    MBSetActive(&saveFormatMB, 1);
    // A file list has neither colours nor a picture size, so those controls are switched off for
    // it.
    const int list = MBWhich(&saveFormatMB) == F_FILELIST;
    MBSetActive(&saveColorsMB, !list);
    CBSetActive(&savenormCB, !list);
    // No row is given: this only applies the rules again, as the picture type may have changed
    // since the dialog was last up.
    SetDirSaveMode(0, -1);
  }
  // Must follow the activation calls above, because a check box counts only while it is active.
  syncSaveChoice();
  CenterMapWindow(dirW, dbut[B_OK].x + BUTT_W / 2, dbut[B_OK].y + BUTT_H / 2, DIRWIDE, DIRHIGH);
  scrollToDirFName();
  if (ctrlW) {
    BTSetActive(&but[BUT_LOAD], 0);
    BTSetActive(&but[BUT_SAVE], 0);
  }
}

void LoadCurrentDirectory() {
  if (dirPath.empty()) dirPath = currentDir();
  if (chdir(dirPath.c_str()) != 0) {
    ErrPopUp("Current load/save directory seems to have gone away!", "\nYikes!");
    dirPath = '/';
    if (chdir("/") != 0) {
      // Nothing to list then; the list below comes out empty.
    }
  }
  if (dirPath.back() != '/') dirPath += '/';
  // Compared after the slash is added, so "/usr" and "/usr/" count as the same directory.
  const bool newDir = dirPath != lastListedDir;
  lastListedDir = dirPath;
  setPathMenu(dirPath);

  bool truncated = false;
  try {
    if (!DirReadEntries(&dirEntries, dirPath == "/" || dirPath == "//", nostat != 0, &truncated))
      dirEntries.clear();
  } catch (const std::bad_alloc &) {
    // The listing is left empty rather than half made.
    std::vector<std::string>().swap(dirEntries);
    FatalError("malloc error while reading directory");
  }
  if (truncated)
    fprintf(stderr, "%s: too many directory entries.  Only using first %d.\n", cmd ? cmd : "pv", DIR_MAX_ENTRIES);
  // Refilling dirEntries invalidated the old pointers, so they are rebuilt before the list is
  // handed the new rows.
  dirShown.clear();
  for (const std::string &e : dirEntries) dirShown.push_back(e.c_str());
  // Gives the list a real array even for an empty directory; the count passed below is still 0.
  if (dirShown.empty()) dirShown.push_back(nullptr);
  if (newDir) LSNewData(&dList, dirShown.data(), static_cast<int>(dirEntries.size()));
  else LSChangeData(&dList, dirShown.data(), static_cast<int>(dirEntries.size()));
  if (dirW && dirUp) {
    // The True asks the server for an Expose event, which brings the dialog's own drawing back.
    // The list is a separate child window that this clearing does not touch, so it is redrawn
    // directly.
    XClearArea(theDisp, dirW, 0, 0, DIRWIDE, DIRHIGH, True);
    LSRedraw(&dList, 0);
  }
}

void RedrawDirW(int, int, int, int) {
  if (!dirW) return;
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  const int n = static_cast<int>(dirEntries.size());
  const std::string count = n == 1 ? "1 file" : cv_format("%d files", n);
  // The strip is painted over first, or a shorter count would leave the end of a longer one
  // showing.
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, dirW, theGC, LIST_X, listY2 + 2, LIST_W, asc() + desc() + 2);
  XSetForeground(theDisp, theGC, infofg);
  DrawString(dirW, LIST_X, listY2 + 4 + asc(), count.c_str());
  DrawString(dirW, 10, nameY() + 4 + asc(), dirUp == 3 ? "Save file:" : "Load file:");

  // Separators: above the menus, above the check boxes, above the name.
  const int ys[3] = {menuY() - 6, checkY() - 6, nameY() - 6};
  for (int y : ys) {
    XSetForeground(theDisp, theGC, ctrlColor ? locol : infofg);
    XDrawLine(theDisp, dirW, theGC, 5, y, DIRWIDE - 6, y);
    if (ctrlColor) {
      XSetForeground(theDisp, theGC, hicol);
      XDrawLine(theDisp, dirW, theGC, 5, y + 1, DIRWIDE - 6, y + 1);
    }
  }
  XSetForeground(theDisp, theGC, infofg);
  const int nb = dirUp == 3 ? 5 : 4;
  for (int i = 0; i < nb; i++) BTRedraw(&dbut[i]);
  MBRedraw(&pathMB);
  DrawString(dirW, 10, menuY() + 14, "Format:");
  DrawString(dirW, 196, menuY() + 14, "Colors:");
  MBRedraw(&saveFormatMB);
  MBRedraw(&saveColorsMB);
  if (dirUp == 2) {
    CBRedraw(&browseCB);
  } else if (dirUp == 3) {
    CBRedraw(&savenormCB);
    CBRedraw(&saveselCB);
  }
  RedrawDNamW();
}

void RedrawDNamW() {
  if (!dnamW) return;
  const int h = asc() + desc() + 8;
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, dnamW, theGC, 0, 0, NAME_W, h);
  Draw3dRect(dnamW, 0, 0, NAME_W - 1, h - 1, 1, 1, hicol, locol, infobg);
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  const std::string &t = dirFName.text;
  const int st = dirFName.st, en = dirFName.en;
  XDrawString(theDisp, dnamW, theGC, 3, 4 + asc(), t.c_str() + st, en - st);
  // Three marks tell that text is hidden to that side.
  if (st > 0)
    for (int i = 0; i < 3; i++) XDrawLine(theDisp, dnamW, theGC, i * 2, 2, i * 2, h - 3);
  if (en < static_cast<int>(t.size()))
    for (int i = 0; i < 3; i++) XDrawLine(theDisp, dnamW, theGC, NAME_W - 2 - i * 2, 2, NAME_W - 2 - i * 2, h - 3);
  // Only the text between st and the cursor counts. Without a font each character is taken as 6
  // wide, so st 2 and cur 5 give 4 + 18 = 22.
  const int cx = 4 + textWidth(t.c_str() + st, dirFName.cur - st);
  XDrawLine(theDisp, dnamW, theGC, cx, 2, cx, h - 4);
  XDrawLine(theDisp, dnamW, theGC, cx - 2, h - 2, cx, h - 4);
  XDrawLine(theDisp, dnamW, theGC, cx, h - 4, cx + 2, h - 2);
}

// Returns 0, 1 or 2 when Ok, Cancel or Rescan was pressed, for the caller to act on. Everything
// else is handled here and gives -1, as does a click that hits nothing.
int ClickDirW(int x, int y) {
  if (dirUp == 3) {
    if (MBClick(&saveFormatMB, x, y)) {
      const int row = MBTrack(&saveFormatMB);
      if (row >= 0 && row != F_DELIM1) {
        SetDirSaveMode(1, row);
        // Comes after SetDirSaveMode, which has refreshed saveChoice, so the suffix matches the
        // new format and the colours row it brought with it.
        SetDirFName(FixSaveSuffix(dirFName.text.c_str(), saveChoice.format, saveChoice.colors).c_str());
      }
      return -1;
    }
    if (MBClick(&saveColorsMB, x, y)) {
      const int row = MBTrack(&saveColorsMB);
      if (row >= 0 && !saveColorsMB.dim[row]) {
        SetDirSaveMode(0, row);
        SetDirFName(FixSaveSuffix(dirFName.text.c_str(), saveChoice.format, saveChoice.colors).c_str());
      }
      return -1;
    }
    for (CheckBox *cb : {&savenormCB, &saveselCB}) {
      if (CBClick(cb, x, y)) {
        CBTrack(cb);
        syncSaveChoice();
        return -1;
      }
    }
  } else if (dirUp == 2 && CBClick(&browseCB, x, y)) {
    CBTrack(&browseCB);
    return -1;
  }
  const int nb = dirUp == 3 ? 5 : 4;
  for (int i = 0; i < nb; i++) {
    ViewerButton *b = &dbut[i];
    if (x < b->x || x >= b->x + b->w || y < b->y || y >= b->y + b->h) continue;
    if (!BTTrack(b)) return -1;
    if (i <= B_RESCAN) return i;
    if (i == B_LOADALL) {
      if (dirUp == 2) loadAll();
      else if (lastSaveValid) pressPrevSet();
    } else if (i == B_PREVNAME && lastSaveValid) {
      SetDirFName(lastSaveName.c_str());
    }
    return -1;
  }
  if (MBClick(&pathMB, x, y)) {
    const int row = MBTrack(&pathMB);
    if (row > 0) {
      // The path cut after the component `row` levels up.
      std::string p = dirPath;
      // Row 2 in "/usr/lib/X11/" first cuts to "/usr/lib" and then to "/usr". Row 0 is the
      // directory already shown and never gets here.
      for (int i = 0; i < row && p.size() > 1; i++) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        const size_t slash = p.rfind('/');
        p = slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
      }
      if (chdir(p.c_str()) != 0) {
        ErrPopUp(cv_format("Unable to cd to '%s'\n", p.c_str()).c_str(), "\nWhatever");
      } else {
        changeDirTo(currentDir(), false);
      }
    }
  }
  return -1;
}

// Returns 1 when the event belonged to the list or its scroll bar, and 0 when the caller should
// look elsewhere.
int DirListButton(XButtonEvent *ev) {
  if (!dirW || !dirUp) return 0;
  if (ev->window == dList.scrl.win) {
    SCTrack(&dList.scrl, ev->x, ev->y);
    return 1;
  }
  if (ev->window != dList.win) return 0;
  const int r = LSClick(&dList, ev);
  SelectDir(r);
  return 1;
}

// A negative n means the click only selected a row, whose name is shown; otherwise entry n is
// opened, by entering it as a directory or by pressing Ok.
void SelectDir(int n) {
  if (n < 0) {
    const int s = dList.selected;
    if (s < 0 || s >= static_cast<int>(dirEntries.size())) return;
    // A click shows the entry's name; the name kept for later stays.
    const std::string kept = keptDirFName;
    SetDirFName(dirEntries[s].c_str() + 1);
    keptDirFName = kept;
    return;
  }
  if (n >= static_cast<int>(dirEntries.size())) return;
  const std::string kept = keptDirFName;
  SetDirFName(dirEntries[n].c_str() + 1);
  // Restored before DirCheckCD runs, since that puts this name back in the field once the
  // directory has changed.
  keptDirFName = kept;
  if (dirEntries[n][0] == 'd' || dirEntries[n][0] == 'l') {
    DirCheckCD();
  } else {
    FakeButtonPress(&dbut[B_OK]);
  }
}

// Returns 0 when the key was used and -1 when it was not, so the caller can do something else with
// it.
int DirKey(int c) {
  if (c == '\t') {
    const int r = CompleteDirFName(&dirFName.text, dirEntries);
    if (r == 0) return -1;
    dirFName.cur = static_cast<int>(dirFName.text.size());
    updateNameView();
    RedrawDNamW();
    scrollToDirFName();
    if (r == 2) XBell(theDisp, 0);
    return 0;
  }
  if (c == '\r' || c == '\n') {
    // Return enters the directory when the name is one. Ok is pressed only for some other name,
    // never for an empty field.
    if (!DirCheckCD() && !dirFName.text.empty()) FakeButtonPress(&dbut[B_OK]);
    return 0;
  }
  if (c == '\033') {
    FakeButtonPress(&dbut[B_CANCEL]);
    return 0;
  }
  const size_t before = dirFName.text.size();
  if (DirNameEdit(&dirFName, c) != 0) return -1;
  if (dirFName.text.empty()) keptDirFName.clear();
  updateNameView();
  RedrawDNamW();
  const bool typed = c >= ' ' && c < 0x7f;
  // The list follows a typed character or a deletion that leaves some text; cursor movement and
  // emptying the field leave it where it was.
  if (typed || ((c == '\010' || c == '\177') && !dirFName.text.empty() && dirFName.text.size() < before))
    scrollToDirFName();
  return 0;
}

// Returns 1 whenever the name is a directory, even if entering it failed; otherwise DirKey would
// go on to press Ok with a directory's name.
int DirCheckCD() {
  const std::string &n = dirFName.text;
  if (n.empty() || n[0] == '!' || n[0] == '|') return 0;
  std::string path = n;
  if (path[0] == '~') {
    if (Globify(&path)) return 0;
  } else if (path[0] != '/') {
    path = dirPath + path;
  }
  // A name that cannot be a path is no directory to enter.
  if (path.size() >= PATH_MAX) return 0;
  struct stat st;
  // stat follows symbolic links, so a link to a directory can be entered like the directory
  // itself.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  if (chdir(path.c_str()) != 0) {
    ErrPopUp(cv_format("Can't chdir to '%s'.\n\n  %s.", n.c_str(), strerror(errno)).c_str(), "\nPity");
  } else {
    // The path is asked of the system again, so "..", "~" and links end up as the real directory
    // in dirPath and the path menu.
    changeDirTo(currentDir(), false);
  }
  SetDirFName(keptDirFName.c_str());
  scrollToDirFName();
  return 1;
}

void SetDirFName(const char *name) {
  // The copy is needed: DirCheckCD passes the buffer of keptDirFName itself, which is assigned
  // further down.
  std::string t = name ? name : "";
  if (t.size() > static_cast<size_t>(DIR_NAME_MAX)) t.resize(DIR_NAME_MAX);
  dirFName.text = t;
  dirFName.cur = static_cast<int>(t.size());
  dirFName.st = dirFName.en = 0;
  keptDirFName = t;
  updateNameView();
  if (dirUp) RedrawDNamW();
}

const char *GetDirFName() { return dirFName.text.c_str(); }

void GetDirPath(char *buf, int size) {
  if (size > 0) snprintf(buf, static_cast<size_t>(size), "%s", dirPath.c_str());
}

// The pointer is good only until the next call, which reuses the same string; DoSave takes its own
// copy.
const char *GetDirFullName() {
  static std::string full;
  full = DirFullName(dirFName.text, dirPath);
  return full.c_str();
}

namespace {

// The colours row the user chose last. A format that allows only some rows
// (X11 Bitmap, FITS) selects its own without forgetting this one, and a
// 24-bit picture shows Full Color in place of Reduced Color; wherever the
// row is allowed again it comes back.
int userColors = F_FULLCOLOR;

// The row a format forces, -1 when it allows the user's.
int forcedColors(int format) {
  if (format == F_XBM) return F_BWDITHER;
  if (format == F_FITS) return F_GREYSCALE;
  return -1;
}

// Dims the rows the format and the picture type do not allow and selects
// a row: a forcing format's own when it is chosen (or the row shown is not
// allowed), else the user's.
void applyColourRules(int format, bool formatChosen) {
  for (int i = 0; i < 4; i++) saveColorsMB.dim[i] = 0;
  if (format == F_XBM) {
    saveColorsMB.dim[F_FULLCOLOR] = saveColorsMB.dim[F_GREYSCALE] = saveColorsMB.dim[F_REDUCED] = 1;
  } else if (format == F_FITS) {
    saveColorsMB.dim[F_FULLCOLOR] = saveColorsMB.dim[F_REDUCED] = 1;
  } else if (picType == PIC24) {
    saveColorsMB.dim[F_REDUCED] = 1;
  }
  const int forced = forcedColors(format);
  if (forced >= 0) {
    // FITS allows two rows, so a B/W Dithered row picked by the user survives a mere reapplying of
    // the rules; only choosing the format anew forces Greyscale.
    const int now = MBWhich(&saveColorsMB);
    if (formatChosen || now < 0 || saveColorsMB.dim[now]) MBSelect(&saveColorsMB, forced);
    return;
  }
  // userColors itself is not changed here, which is what lets Reduced Color return once the
  // picture is no longer 24-bit.
  MBSelect(&saveColorsMB, saveColorsMB.dim[userColors] ? F_FULLCOLOR : userColors);
}

}  // namespace

// Group 1 sets the format, any other group the colours. For colours an item of -1 only applies the
// rules again.
void SetDirSaveMode(int group, int item) {
  if (!dirW) {
    // Before the dialog exists the choice waits for it.
    if (group == 1 && item >= 0 && item < F_MAXFMTS && item != F_DELIM1) saveChoice.format = item;
    if (group == 0 && item >= 0 && item < 4) saveChoice.colors = userColors = item;
    return;
  }
  const int format = MBWhich(&saveFormatMB);
  if (group == 1) {
    if (item < 0 || item >= F_MAXFMTS || item == F_DELIM1) return;
    MBSelect(&saveFormatMB, item);
    applyColourRules(item, true);
    const int active = item != F_FILELIST;
    // Outside save mode the colours menu stays inactive whatever the format.
    MBSetActive(&saveColorsMB, dirUp == 3 ? active : 0);
    CBSetActive(&savenormCB, active);
  } else {
    // A row chosen is the user's, unless it is only the row the format
    // forces anyway; without a row the picture type changed.
    if (item >= 0 && item < 4 && item != forcedColors(format)) userColors = item;
    applyColourRules(format, false);
    // A row that is dimmed now has still been remembered above: Full Color asked for under X11
    // Bitmap is not selected, but appears when a format that allows it is chosen.
    if (item >= 0 && item < 4 && !saveColorsMB.dim[item]) MBSelect(&saveColorsMB, item);
  }
  syncSaveChoice();
  if (dirW && dirUp) {
    MBRedraw(&saveFormatMB);
    MBRedraw(&saveColorsMB);
  }
}

void DoSave() {
  if (!dirW) return;
  dbut[B_OK].lit = 1;
  BTRedraw(&dbut[B_OK]);
  syncSaveChoice();
  const std::string full = GetDirFullName();
  const int fmt = saveChoice.format;
  const int r = DoSave(full.c_str());
  const bool viaDialog = fmt == F_JPEG || fmt == F_TIFF || fmt == F_PS;
  // Only a result of 0 closes the dialog; after any other the name and settings stay for another
  // try. JPEG, TIFF and PostScript go on to a dialog of their own, so this one is left up for
  // them.
  if (r == 0 && !viaDialog) DirBox(0);
  dbut[B_OK].lit = 0;
  BTRedraw(&dbut[B_OK]);
}

void DIRCreatedFile(const char *path) {
  if (!dirUp || !path) return;
  std::string p = path;
  const size_t slash = p.rfind('/');
  // Keeps the trailing slash so that it can match dirPath: "/tmp/a.gif" gives "/tmp/". Only the
  // directory part is used, so a file in another directory causes no relisting.
  const std::string dir = slash == std::string::npos ? currentDir() + "/" : p.substr(0, slash + 1);
  if (dir == dirPath) LoadCurrentDirectory();
}

// The same relisting serves a deletion, since the file itself is never looked at.
void DIRDeletedFile(const char *path) { DIRCreatedFile(path); }
