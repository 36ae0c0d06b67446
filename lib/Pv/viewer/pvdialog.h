// The viewer's load and save dialog and the three format dialogs that a
// save in JPEG, TIFF or PostScript opens first.
//
// The name field's text rules, the directory listing and the tilde
// expansion need no display; they are kept apart from the window code so
// that they can be driven on any text.
#pragma once
#include <X11/Xlib.h>

#include <climits>

#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/viewer/pvviewer.h"

// ---- name field, listing and paths (pvdirname.cpp)

// The longest typed name: a whole path, so that a name with its directories
// is never cut (a part too long for the file system is told at the save).
// A key that would go past it is refused.
constexpr int DIR_NAME_MAX = PATH_MAX - 1;
// The most entries a listing keeps.
constexpr int DIR_MAX_ENTRIES = 4096;
// The widest visible slice of the name field, in pixels.
constexpr int DIR_NAME_VIEW = 252;

struct DirNameField {
  std::string text;
  int cur = 0;         // cursor, 0..text.size()
  int st = 0, en = 0;  // visible slice [st, en)
};

// One editing key of the name field (printable characters and the control
// keys Ctrl-A, -B, -D, -E, -F, -K, -U, Backspace and Delete): 0 when taken,
// -1 when refused. Tab, Return, Line Feed and Escape are not editing keys
// (-1 as well; the dialog acts on them itself).
int DirNameEdit(DirNameField *f, int c);
// Recomputes the visible slice for a text width function (pixels of the
// first n bytes of a text).
void DirNameView(DirNameField *f, int (*width)(const char *s, int n), int maxw = DIR_NAME_VIEW);

// "~" and "~user" at the start of `path` replaced by the home directory
// ($HOME, or "." when unset, for a bare "~"). 0 when done or nothing to do,
// 1 for an unknown user or a result longer than a path can be (the path is
// then left as it was).
int Globify(std::string *path);

// Entries are one type character and a name; sorted by name.
bool DirEntryLess(const std::string &a, const std::string &b);
// Tab completion of `name` against sorted entries: 0 nothing completes it
// (the caller rings), 1 completed to one entry, 2 extended as far as the
// matching entries agree (the caller rings).
int CompleteDirFName(std::string *name, const std::vector<std::string> &entries);
// The entry a binary search for `name` ends on (found, or the last probed);
// -1 for an empty listing.
int DirSearchEntry(const std::vector<std::string> &entries, const std::string &name);
// The entries of the current directory ("." skipped, ".." skipped at the
// root, the browser's ".pvpics" skipped), at most DIR_MAX_ENTRIES of them,
// sorted. 0 when the directory could not be read. `truncated` is set when
// entries were left out.
int DirReadEntries(std::vector<std::string> *out, bool atRoot, bool nostat, bool *truncated);
// The output name of a typed name in a dialog directory: commands ("!",
// "|") as typed, "~" expanded, absolute names as they are, others under
// `dir` (which ends in '/').
std::string DirFullName(const std::string &typed, const std::string &dir);

// ---- the load and save dialog (pvdialog.cpp)

extern int nostat;  // list every entry with type ' ' (no stat calls)
extern Window dnamW;
extern DirNameField dirFName;
extern std::string keptDirFName;
extern std::vector<std::string> dirEntries;
extern int dirPathsUnset;
extern std::string loadDirPath, saveDirPath;
extern MenuButton saveFormatMB, saveColorsMB, pathMB;
extern CheckBox browseCB, savenormCB, saveselCB;

// Adds the full paths not yet in the viewer's file list to its end; the
// list's index of the first of them, -1 when they cannot be added.
int PVaddNames(const std::vector<std::string> &paths);

void CreateDirW();
void DirBox(int mode);
void RedrawDirW(int x, int y, int w, int h);
void RedrawDNamW();
int ClickDirW(int x, int y);
void SelectDir(int n);
int DirKey(int c);
int DirCheckCD();
void SetDirFName(const char *name);
const char *GetDirFName();
void GetDirPath(char *buf, int size);
const char *GetDirFullName();
void SetDirSaveMode(int group, int item);
void LoadCurrentDirectory();
void DoSave();
// A button press in the dialog's list or its scroll bar: 1 when taken.
int DirListButton(XButtonEvent *ev);

// ---- TIFF and JPEG dialogs (pvfmtdlg.cpp), PostScript dialog (pvpsdlg.cpp)

extern RBUTT *tiffCompRB;
extern Dial qDial, smDial;
void CreateTIFFW();
void TIFFSaveParams(const char *name, int colors);
void TIFFDialog(int up);
int TIFFCheckEvent(XEvent *ev);
void CreateJPEGW();
void JPEGSaveParams(const char *name, int colors);
void JPEGDialog(int up);
int JPEGCheckEvent(XEvent *ev);

struct PSDialogState {
  int paper = 0, landscape = 0;
  double pageW = 8.5, pageH = 11, scale = 200.0 / 11;  // preview pixels an inch
  double width = 0, height = 0, posx = 1, posy = 1;   // inches
  int wdial = 100, hdial = 100, lock = 1;
  int hmode = 0, vmode = 0;
  int preview = 0, compress = 0;
  int firstTime = 1;
};
extern PSDialogState psd;
// Size and position from the dials and the save picture's size (w x h).
void PSComputeSize(PSDialogState *s, int w, int h);
void PSSetPaper(PSDialogState *s, int paper, int landscape);
void PSCenter(PSDialogState *s);
void PSOrigin(PSDialogState *s);
void PSMax(PSDialogState *s, int w, int h);
// What the resource texts select; the messages of unknown values go to
// standard error.
void PSApplyResources(PSDialogState *s, const char *paper, const char *orient, int res);
void CreatePSD();
void PSSaveParams(const char *name, int colors);
void PSDialog(int up);
int PSCheckEvent(XEvent *ev);
void PSResize(int, int, int w, int h);

// While a format dialog is up, input meant for other windows rings and is
// swallowed: 1 when `ev` was such input (not in `own`'s windows).
int PVmodalSwallow(XEvent *ev, const Window *own, int nown);
// Frees a radio group (a dialog made again after its window was destroyed).
void PVfreeRadioGroup(RBUTT **group);
