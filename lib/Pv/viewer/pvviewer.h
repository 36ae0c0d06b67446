// The interactive picture viewer: its own Xlib controls, the pop-up
// questions, the control window and its list, the selection rectangle, the
// image clipboard, the default picture, the menus and commands (crop, zoom,
// rotate and flip of the shown picture among them), the root-window picture
// and the event loop. The presentation program never opens it; the viewer
// program (tools/pvview.cpp) does.
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvtools.h"

// ---- pointer polling

// The pointer as the tracking loops see it: XQueryPointer on `win`, or the
// hook when one is installed (tests script a drag with it). 0 when the query
// fails, which ends a tracking loop like a release.
extern int (*pvPointerHook)(Window win, int *x, int *y, unsigned *mask);
int PVqueryPointer(Window win, int *x, int *y, unsigned *mask);

// ---- push buttons, radio groups, check boxes, menu buttons (pvcontrols.cpp)

struct RBUTT {
  Window win;
  int x, y;
  const char *str;
  int selected, active;
  RBUTT *next;
  unsigned long fg, bg, hi, lo;
};

struct CheckBox {
  Window win;
  int x, y;
  const char *str;
  int val, active;
  unsigned long fg, bg, hi, lo;
};

void BTSetActive(ViewerButton *bp, int active);
void BTCreate(ViewerButton *bp, Window win, int x, int y, int w, int h, const char *str, unsigned long fg,
              unsigned long bg, unsigned long hi, unsigned long lo);
void BTRedraw(ViewerButton *bp);
int BTTrack(ViewerButton *bp);

RBUTT *RBCreate(RBUTT *rblist, Window win, int x, int y, const char *str, unsigned long fg, unsigned long bg,
                unsigned long hi, unsigned long lo);
void RBRedraw(RBUTT *rblist, int n);
void RBSelect(RBUTT *rblist, int n);
int RBWhich(RBUTT *rblist);
int RBCount(RBUTT *rblist);
void RBSetActive(RBUTT *rblist, int n, int active);
int RBClick(RBUTT *rblist, int x, int y);
int RBTrack(RBUTT *rblist, int n);
// The radio button a press at (x, y) hits, -1 for none. Without the viewer
// no radio button is shown (and RBClick answers 0 for every point), so none
// is hit.
inline int PVradioHit(RBUTT *rblist, int x, int y) { return pvInteractive ? RBClick(rblist, x, y) : -1; }

void CBCreate(CheckBox *cb, Window win, int x, int y, const char *str, unsigned long fg, unsigned long bg,
              unsigned long hi, unsigned long lo);
void CBRedraw(CheckBox *cb);
void CBSetActive(CheckBox *cb, int active);
int CBClick(CheckBox *cb, int x, int y);
int CBTrack(CheckBox *cb);

void MBCreate(MenuButton *mb, Window win, int x, int y, int w, int h, const char *title, const char **list,
              int nlist, unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo);
void MBRedraw(MenuButton *mb);
void MBSetActive(MenuButton *mb, int active);
int MBWhich(MenuButton *mb);
void MBSelect(MenuButton *mb, int n);
int MBClick(MenuButton *mb, int x, int y);
int MBTrack(MenuButton *mb);

// The two stipples the controls draw through (50 % checkerboards): the dim
// stipple `dimStip` and the two-colour bevel. Made on first use; a stipple
// of None would be an X error.
void PVmakeStipples();

// ---- dial and scroll bar (pvcontrols.cpp)

struct Dial {
  Window win;
  int x, y, w, h;
  int active;
  int min, max, val, page;
  const char *title, *units;
  unsigned long fg, bg, hi, lo;
  int rad, cx, cy;
  int bx[4], by[4];
  void (*drawobj)();
};

struct ScrollBar {
  Window win;
  int x, y, w, h;
  int len, vert, active;
  int min, max, val, page;
  int tpos, tmin, tmax, tsize;
  unsigned long fg, bg, hi, lo;
  void (*drawobj)(int delta, ScrollBar *sb);
  int uplit, dnlit;
};

void DCreate(Dial *dp, Window parent, int x, int y, int w, int h, int min, int max, int val, int page,
             unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo, const char *title,
             const char *units);
void DSetRange(Dial *dp, int min, int max, int val, int page);
void DSetVal(Dial *dp, int val);
void DSetActive(Dial *dp, int active);
void DRedraw(Dial *dp);
int DTrack(Dial *dp, int x, int y);
// The value a press at (x, y) on the dial's face stands for (before clamping).
int DPointToValue(const Dial *dp, int x, int y);
// The read-out text of the dial's value, padded to its width.
void DReadout(const Dial *dp, char *out, int size);

void SCCreate(ScrollBar *sp, Window parent, int x, int y, int vert, int len, int min, int max, int val, int page,
              unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo,
              void (*func)(int, ScrollBar *));
void SCChange(ScrollBar *sp, int x, int y, int vert, int len, int min, int max, int val, int page);
void SCSetRange(ScrollBar *sp, int min, int max, int val, int page);
int SCSetVal(ScrollBar *sp, int val);
void SCRedraw(ScrollBar *sp);
void SCTrack(ScrollBar *sp, int x, int y);

// ---- scrolling list and control window (pvctrl.cpp)

struct ViewerList {
  Window win;
  int x, y, w, h;
  unsigned long fg, bg, hi, lo;
  const char **str;
  int nstr;
  int selected;
  int nlines;
  ScrollBar scrl;
  int filetypes, dirsonly;
};

void LSCreate(ViewerList *lp, Window parent, int x, int y, int w, int h, int nlines, const char **strlist,
              int nstr, unsigned long fg, unsigned long bg, unsigned long hi, unsigned long lo,
              void (*func)(int, ScrollBar *), int typ, int donly);
void LSNewData(ViewerList *lp, const char **strlist, int nstr);
void LSChangeData(ViewerList *lp, const char **strlist, int nstr);
void LSRedraw(ViewerList *lp, int delta);
int LSClick(ViewerList *lp, XButtonEvent *ev);
void LSKey(ViewerList *lp, int key);
void ScrollToCurrent(ViewerList *lp);

// The control window's buttons, in the order of the command table.
enum {
  BUT_NEXT, BUT_PREV, BUT_LOAD, BUT_SAVE, BUT_DELETE, BUT_PRINT, BUT_COPY, BUT_CUT, BUT_PASTE, BUT_CLEAR,
  BUT_GRAB, BUT_LARGER, BUT_SMALLER, BUT_CCW, BUT_CW, BUT_HFLIP, BUT_VFLIP, BUT_PAD, BUT_ANNOT, BUT_CROP,
  BUT_UNCROP, BUT_ACROP, BUT_22, BUT_QUIT, BUT_LAST
};
constexpr int PV_NBUTTS = BUT_LAST + 1;
extern ViewerButton but[PV_NBUTTS];
// The selected row of the root menu; 0 "Window".
extern int dispMode;

extern MenuButton sizeMB, algMB;
extern ViewerList nList;
extern const char **namelist, **dispnames;
extern int numnames, curname;
extern char initdir[PV_MAXPATHLEN], searchdir[PV_MAXPATHLEN];
extern char printCmd[256];
extern int tcross;  // the grab's crosshair cursor; None here

void CreateCtrl(const char *geom);
void CtrlBox(int show);
void RedrawCtrl(int x, int y, int w, int h);
void DrawCtrlNumFiles();
void DrawCtrlStr();
int ClickCtrl(int x, int y);
// The file names the control window lists (not copied; the caller keeps
// them alive): the list and its count box follow.
void PVsetNameList(const char **names, int n);

// ---- pop-ups and text entry (pvpopup.cpp)

extern char *gsBuf;
extern const char *gsFilter;
extern int gsBufLen, gsAllow, gsCurPos, gsStPos, gsEnPos;
extern int gsx, gsy, gsw, gsh;

int DoPopUp(const char *txt, const char **labels, int n, int poptyp, const char *wname);
int GetStrPopUp(const char *prompt, const char **labels, int n, char *buf, int buflen, const char *filstr,
                int allow);
int GrabPopUp(int *hide, int *delay);
int ClosePopUp();
void CloseAlert();
int PUCheckEvent(XEvent *ev);
void TextRect(Window win, const char *txt, int x, int y, int w, int h, unsigned long fg);
// One key of the text entry: 1 when refused (the caller rings the bell).
int EntryKey(int c);
// The pop-up window while one is up, else 0; the kind (0 none).
Window PVpopupWindow();
int PVpopupKind();
// Lines TextRect breaks a text into for a width (what it would draw).
int PVwrapLines(const char *txt, int w, char lines[][256], int maxlines);

// ---- selection rectangle (pvselect.cpp)

void CoordE2P(int ex, int ey, int *px, int *py);
void CoordP2C(int x, int y, int *cx, int *cy);
void CoordC2P(int x, int y, int *px, int *py);
void CoordC2E(int x, int y, int *ex, int *ey);
void CoordE2C(int x, int y, int *cx, int *cy);
void RoundE2P(int x, int y, int *px, int *py);
void DrawSelection(int next);
int DoSelection(XButtonEvent *ev);
void MoveGrowSelection(int dx, int dy, int dw, int dh);
void BlinkSelection(int n);
void FlashSelection(int n);
void EnableSelection(int on);
// Sets the selection rectangle (picture coordinates) without drawing it.
void PVsetSelRect(int x, int y, int w, int h);

// ---- image clipboard (pvclip.cpp)

constexpr int PV_CLIP_HEAD = 782;  // length, size, flags and the colour table
extern int forceClipFile;
void SaveToClip(const unsigned char *block);
unsigned char *ReadClip();
// The clip file alone (no display needed): a sound block or null.
unsigned char *PVreadClipFile();
int PasteAllowed();
int CutAllowed();
void DoImgCopy();
void DoImgCut();
void DoImgClear();
void DoImgPaste();
void ClearSelectionArea();


// ---- default picture (pvdflt.cpp)

extern const char *const pvdflt_pic[1350];
extern const unsigned char pvdflt_r[256], pvdflt_g[256], pvdflt_b[256];
void LoadDfltPic(PictureInfo *pinfo);
void SetMapEntry(PictureInfo *pinfo, int i, int r, int g, int b);
int xbm2pic(const unsigned char *bits, int bw, int bh, unsigned char *pic8, int pw, int ph, int cx, int cy,
            int col);
void DrawStr2Pic(const char *str, int cx, int cy, unsigned char *pic8, int pw, int ph, int col);

// ---- menus and commands (pvcmds.cpp)

extern int state824;
void SelectDispMB(int i);
void SelectRootMB(int i);
void Select24to8MB(int i);
void SelectWindowMB(int i);
void SelectSizeMB(int i);
void setSize();
// The "Set Size" text parsed: 1 with the asked size, 0 for a text that is
// not a size (the error message shown by setSize).
int PVparseSetSize(const char *text, int *w, int *h);
// The go-to-page text: the page (1..npages), or 0 for any other text.
int PVpageNumber(const char *text, int npages);
void DoPrint();
void AnnotatePic();
void KeyCropMove(int dx, int dy, int shift, int control);
int HandleButton(XButtonEvent *ev, int *done, int *code);
int HandleKey(XKeyEvent *ev, int *done, int *code);
void TextViewCurrent();
// The rows of the six menus.
extern const char *dispMList[], *rootMList[], *conv24MList[], *algMList[], *sizeMList[], *windowMList[];

// ---- crop, zoom and auto-crop commands (pvcropcmd.cpp)

void DoCrop(int x, int y, int w, int h);
void CropRedisplay(int x, int y, int w, int h, int keepSize);
int Crop();
int UnCrop();
void AutoCrop();
int DoAutoCrop();
void DoZoom(int x, int y, int button, XEvent *event);
// Where the zoom goes, in picture coordinates (no display needed): the
// rectangle button 1 zooms in to around display point (ex, ey), the one
// button 3 zooms out to, and the crop origin a drag by display offset
// (dx, dy) moves to.
void PVzoomInRect(int ex, int ey, int *x, int *y, int *w, int *h);
void PVzoomOutRect(int *x, int *y, int *w, int *h);
void PVdragOrigin(int dx, int dy, int *nx, int *ny);

// ---- rotate, flip and the 8/24-bit switch (pvrotatecmd.cpp)

void DoRotate(int dir);
void Rotate(int dir);
void Flip(int axis);
void FlipSelection(int axis);
void Change824Mode(int mode);
// conv24MB rows.
constexpr int PV_CONV24_8BIT = 0, PV_CONV24_24BIT = 1;
// dispMB rows dimmed by the 8/24-bit switch.
constexpr int PV_DISP_NORMCOLORS = 6, PV_DISP_PERFCOLORS = 7, PV_DISP_OWNCMAP = 8;

// ---- root-window picture (pvroot.cpp)

enum {
  RM_TILE, RM_INTEGER, RM_MIRROR, RM_IMIRROR, RM_CENTILE, RM_CENTER, RM_CWARP, RM_CBRICK,
  RM_ECENTER, RM_ECMIRR, RM_MAX = RM_ECMIRR
};
void ClearRoot();
void ResetRootBackground();
void SaveRootInfo();
void KillOldRootInfo();
extern int xerrcode;

// ---- event loop (pvloop.cpp)

extern int autoquit, waitloop, ninstall, showzoomcursor;
extern Window dirW;
int EventLoop();
int HandleEvent(XEvent *event, int *donep);
void DrawWindow(int x, int y, int w, int h);
void WResize(int w, int h);
// The main window follows a crop, an uncrop or a quarter turn.
void WCrop(int w, int h, int dx, int dy);
void WUnCrop();
void WRotate();
void GetWindowPos(XWindowAttributes *xwa);
void SetWindowPos(XWindowAttributes *xwa);
void NewCutBuffer(const char *str);
int pvErrorHandler(Display *disp, XErrorEvent *err);
// Set by the interrupt handler, read by the loop.
extern volatile int pvInterruptFlag;
// Set while the Return the interrupt sent is on its way: that Return
// reloads (-11). Cleared at the end of every handled event.
extern int pvInterrupted;
void CheckZoomCursor(unsigned state);
extern int p_offx, p_offy, kludge_offx, kludge_offy;
// The current time of the loop in X terms (key and button events).
extern Time lastEventTime;

// ---- what the loop and commands reach of the dialogs and the other
// windows (declared here as well as in the headers of the files that
// define them)

extern int dirUp;
extern ViewerList dList;
extern ViewerButton dbut[];
extern ViewerButton gbut[];
void SelectDir(int n);
void SetDirFName(const char *name);
void SetDirSaveMode(int group, int item);
void LoadCurrentDirectory();
void DirBox(int mode);
int ClickDirW(int x, int y);
// A press in the dialog's list or its scroll bar: 1 when the dialog took it.
int DirListButton(XButtonEvent *ev);
int DirKey(int c);
void RedrawDirW(int x, int y, int w, int h);
extern Window dnamW;  // the dialog's name field
void RedrawDNamW();
int DirCheckCD();
void DoSave();
int PSCheckEvent(XEvent *ev);
int JPEGCheckEvent(XEvent *ev);
int TIFFCheckEvent(XEvent *ev);
void PSDialog(int vis);
void JPEGDialog(int vis);
void TIFFDialog(int vis);
int CheckPoll(int del);
int GamCheckEvent(XEvent *ev);
void GamBox(int vis);
int BrowseCheckEvent(XEvent *ev, int *retval, int *done);
int BrowseDelWin(Window win);
void HideBrowseWindows();
void UnHideBrowseWindows();
void OpenBrowse();
int TextCheckEvent(XEvent *ev, int *retval, int *done);
int TextDelWin(Window win);
void HideTextWindows();
void UnHideTextWindows();
void TextView(const char *fname);
void ShowKeyHelp();
void OpenCommentText();
void CloseCommentText();
extern int commentUp;
int PadPopUp(int *method, char **text, int *w, int *h, int *opacity, int *mode);
// The pad question's choices of a method (0 colours, 1 the generator, 2
// images), read again from the resources: their count, at most 10.
int PVpadChoices(int method, const char **names, const char **vals);

// ---- algorithms menu (pvalgmenu.cpp)

// Runs row `alg` of the menu, asking its values first.
void DoAlg(int alg);
// A new picture: nothing to undo.
void AlgInit();

// ---- pages of a multi-page file (pvpage.cpp)

// Page `page` (from 0) of a file read into the record, which keeps the
// file's page count; every page file is removed again. 1, or 0 with
// nothing left allocated.
int PVreadPage(const char *path, int page, PictureInfo *pinfo);

// ---- windows and menu marks (pvview.cpp)

// Sets the information window's "Colors:" line from the shown picture's
// colours.
void PVsetColorsLine();
