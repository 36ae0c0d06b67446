// Status lines, notices and small utilities of the picture component.
//
// The component was an interactive viewer; here none of its windows exist, so
// status lines are only stored, notices go to standard output, fatal texts to
// standard error, and the busy, cursor and timer hooks do nothing.
#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/regfile.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

static char istr[PV_ISTR_LINES][PV_ISTR_SIZE];

// Texts longer than a line are cut at 1,024 characters (vsnprintf never
// writes past the line).
void SetISTR(int line, const char *fmt, ...) {
  if (line < 0 || line >= PV_ISTR_LINES) return;
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(istr[line], PV_ISTR_SIZE, fmt, ap);
    va_end(ap);
  } else {
    istr[line][0] = '\0';
  }
  if (line == 8) {
    // Cut at the line's end like every other status text.
    std::string l0 = std::string(formatStr) + "  " + (picType == PIC8 ? "8-bit mode." : "24-bit mode.") +
                     "  " + istr[8];
    size_t n = l0.size() < PV_ISTR_SIZE - 1 ? l0.size() : PV_ISTR_SIZE - 1;
    memcpy(istr[0], l0.data(), n);
    istr[0][n] = '\0';
  }
  if (line == 1 && istr[1][0]) OpenAlert(istr[1]);
  if (infoUp && infoW) RedrawInfo(0, 0, 0, 0);
}

const char *GetISTR(int line) {
  if (line < 0 || line >= PV_ISTR_LINES) return nullptr;
  return istr[line];
}

// Line 0 holds the warning of the current load (the pipeline empties it when
// a load starts and sets its failure text before calling this); an empty
// line prints nothing rather than a blank notice.
void (*pvNoticeHook)(const char *text);

// A program that tells its notices itself (pvNoticeHook) tells a failed
// load with its reason (PVloadFailure), so this line is not printed there.
void Warning() {
  if (!istr[0][0] || pvNoticeHook) return;
  printf("\n%s\n", istr[0]);
  fflush(stdout);
}

void FatalError(const char *text) {
  fprintf(stderr, "%s: %s\n", cmd ? cmd : "", text ? text : "");
}

int (*pvPopUpHook)(const char *text, const char **labels, int n);

int PopUp(const char *text, const char **labels, int n) {
  int r = 0;
  if (pvNoticeHook) {
    pvNoticeHook(text ? text : "");
  } else {
    printf("\n");
    printf("\n%s\n", text ? text : "");
    for (int i = 0; i < n; i++) printf("%s\n", labels[i] ? labels[i] : "");
    r = printf("\n");
    fflush(stdout);
  }
  if (pvPopUpHook) return pvPopUpHook(text, labels, n);
  return r;
}

int ErrPopUp(const char *text, const char *label) { return PopUp(text, &label, 1); }

void OpenAlert(const char *text) {
  if (!DEBUG) return;
  printf("\n\n%s\n", text ? text : "");
  fflush(stdout);
}

static char loadFailure[256];
static int loadFailureShown;

int PVloadFailure(const char **reason) {
  *reason = loadFailure;
  return loadFailureShown;
}

void PVsetLoadFailure(const char *reason, int shown) {
  snprintf(loadFailure, sizeof loadFailure, "%s", reason ? reason : "");
  loadFailureShown = shown;
}

void PVloadFailureText(const char *path, char *out, size_t size) {
  snprintf(out, size, "Couldn't load file '%s':  %s.", BaseName(path ? path : ""), loadFailure);
}

// A reader's message is the reason its load failed, when it fails.
void PVreaderNote(const char *base, const char *text) {
  PVsetLoadFailure(text, 0);
  if (DEBUG) SetISTR(1, "%s:  %s", base ? base : "", text);
}

// ---- hooks that do nothing here

void WaitCursor() {}
void SetCursors(int) {}
void (*pvTimerHook)(int msec);
void (*pvQuitHook)(int code);
void Timer(int msec) {
  if (pvTimerHook) pvTimerHook(msec);
}
void ProgressMeter(int, int, int, const char *) {}
void Quit(int code) {
  if (pvQuitHook) pvQuitHook(code);
}
void pvDestroyImage(XImage *) {}  // the X image is the caller's

// The viewer's animated busy cursors; never created here.
static Cursor fish[5];
void LoadFishCursors() {
  for (Cursor &c : fish) c = 0;
}

// ---- files, bytes and strings

// Every picture file comes through here: a reader gets a stream only for a
// regular file (see CVfopen_regular).
FILE *pv_fopen(const char *path, const char *mode) {
  if (mode && mode[0] == 'r' && !std::strchr(mode, '+')) return CVfopen_regular(path);
  return fopen(path, mode);
}

// Buffers of at least two huge pages are aligned to them and advised to use
// them; smaller ones come from malloc.
static constexpr std::size_t HUGE_PAGE = 2u << 20;

static void *allocHuge(std::size_t n) {
  std::size_t size = (n + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  void *p = aligned_alloc(HUGE_PAGE, size);
  if (p) madvise(p, size, MADV_HUGEPAGE);  // advice only: without it the pages are small
  return p;
}

unsigned char *PVallocPixels(std::size_t n) {
  if (n == 0) n = 1;
  if (n < 2 * HUGE_PAGE) return static_cast<unsigned char *>(calloc(n, 1));
  void *p = allocHuge(n);
  if (p) memset(p, 0, n);
  return static_cast<unsigned char *>(p);
}

unsigned char *PVallocPixelsUnset(std::size_t n) {
  if (n == 0) n = 1;
  return static_cast<unsigned char *>(n < 2 * HUGE_PAGE ? malloc(n) : allocHuge(n));
}

const char *BaseName(const char *path) {
  const char *s = strrchr(path, '/');
  return s ? s + 1 : path;
}

void pvbcopy(const void *src, void *dst, std::size_t len) {
  if (src == dst || len == 0) return;
  memmove(dst, src, len);
}

int pvbcmp(const void *a, const void *b, std::size_t len) {
  const unsigned char *p = static_cast<const unsigned char *>(a);
  const unsigned char *q = static_cast<const unsigned char *>(b);
  for (std::size_t i = 0; i < len; i++) {
    if (p[i] < q[i]) return -1;
    if (p[i] > q[i]) return 1;
  }
  return 0;
}

void pvbzero(void *buf, std::size_t len) { memset(buf, 0, len); }

char *pv_getwd(char *buf, std::size_t size) {
  if (!buf || size == 0) return buf;
  if (getcwd(buf, size) && buf[0]) return buf;
  const char *s = getenv("PWD");
  if (!s || !*s) s = getenv("cwd");
  if (!s || !*s) s = "./";
  snprintf(buf, size, "%s", s);
  return buf;
}

const char *pv_strstr(const char *text, const char *pattern) { return strstr(text, pattern); }

char *lower_str(char *text) {
  for (char *p = text; p && *p; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return text;
}

// ---- crop and selection texts

void SetCropString() {
  if (!DEBUG && !pvInteractive) return;
  if (cpic == pic)
    SetISTR(5, "<none>");
  else
    SetISTR(5, "%dx%d rectangle starting at %d,%d", cWIDE, cHIGH, cXOFF, cYOFF);
}

void SetSelectionString() {
  int x = 0, y = 0, w = 0, h = 0;
  int have = HaveSelection();
  if (have) GetSelRCoords(&x, &y, &w, &h);
  if (!DEBUG && !pvInteractive) return;
  if (have)
    SetISTR(7, "%dx%d rectangle starting at %d,%d", w, h, x, y);
  else
    SetISTR(7, "<none>");
}

void PVCreatedFile(const char *path) {
  BRCreatedFile(path);
  DIRCreatedFile(path);
}

void PVDeletedFile(const char *path) {
  BRDeletedFile(path);
  DIRDeletedFile(path);
}

// ---- the viewer's drawing and event helpers

int ch_offx, ch_offy;

Window CreateWindow(const char *name, const char *clname, const char *geom, int defw, int defh,
                    unsigned long bdcol, unsigned long bgcol, int sizable) {
  int x = 1, y = 1;
  unsigned int w = defw, h = defh;
  int mask = geom ? XParseGeometry(geom, &x, &y, &w, &h) : 0;
  if (!sizable) {
    w = defw;
    h = defh;
  }
  // A place counted from the right or bottom edge is the frame's there, as
  // the toolkit's shells have it: the window's outer edge, its border
  // included, and the gravity that has the window manager keep the frame's
  // corner on that edge.
  int gravity = NorthWestGravity;
  if (mask & XNegative) x = dispWIDE - static_cast<int>(w) - 2 * bwidth + x;
  if (mask & YNegative) y = dispHIGH - static_cast<int>(h) - 2 * bwidth + y;
  if ((mask & XNegative) && (mask & YNegative)) gravity = SouthEastGravity;
  else if (mask & XNegative) gravity = NorthEastGravity;
  else if (mask & YNegative) gravity = SouthWestGravity;
  if (vrootW != rootW) {
    Window child;
    XTranslateCoordinates(theDisp, rootW, vrootW, x, y, &x, &y, &child);
  }

  XSetWindowAttributes xswa;
  xswa.background_pixel = bgcol;
  xswa.border_pixel = bdcol;
  xswa.colormap = theCmap;
  Window win = XCreateWindow(theDisp, rootW, x, y, w, h, bwidth, dispDEEP, InputOutput, theVisual,
                             CWBackPixel | CWBorderPixel | CWColormap, &xswa);
  if (!win) return 0;

  XSizeHints hints{};
  hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  hints.x = x;
  hints.y = y;
  hints.width = w;
  hints.height = h;
  hints.win_gravity = gravity;
  if (!sizable) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
  }
  XSetStandardProperties(theDisp, win, name, name, None, nullptr, 0, &hints);
  // Written again in full: the call above keeps the older hints only,
  // without the gravity.
  XSetWMNormalHints(theDisp, win, &hints);

  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  XSetWMHints(theDisp, win, &wm);

  if (clname && *clname) {
    XClassHint ch;
    ch.res_name = const_cast<char *>("pv");
    ch.res_class = const_cast<char *>(clname);
    XSetClassHint(theDisp, win, &ch);
    StoreDeleteWindowProp(win);
  }
  return win;
}

void StoreDeleteWindowProp(Window win) {
  static Atom protocols = None, del = None;
  if (protocols == None) {
    protocols = XInternAtom(theDisp, "WM_PROTOCOLS", False);
    del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  }
  XChangeProperty(theDisp, win, protocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char *>(&del), 1);
}

void DrawString(Window win, int x, int y, const char *text) {
  XDrawString(theDisp, win, theGC, x, y, text, static_cast<int>(strlen(text)));
}

void CenterString(Window win, int x, int y, const char *text) {
  int asc = mfinfo ? mfinfo->ascent : 0, desc = mfinfo ? mfinfo->descent : 0;
  DrawString(win, x - StringWidth(text) / 2, y + (asc - desc) / 2, text);
}

void ULineString(Window win, int x, int y, const char *text) {
  DrawString(win, x, y, text);
  int desc = mfinfo ? mfinfo->descent : 0;
  XDrawLine(theDisp, win, theGC, x, y + desc - 1, x + StringWidth(text), y + desc - 1);
}

int StringWidth(const char *text) {
  if (!mfinfo) return 0;
  return XTextWidth(mfinfo, text, static_cast<int>(strlen(text)));
}

void Draw3dRect(Window win, int x, int y, unsigned w, unsigned h, int inout, int bwide,
                unsigned long hi, unsigned long lo, unsigned long bg) {
  if (!ctrlColor) return;
  int x2 = x + static_cast<int>(w), y2 = y + static_cast<int>(h);
  XSetForeground(theDisp, theGC, inout ? lo : hi);
  for (int i = 0; i < bwide; i++) {
    XDrawLine(theDisp, win, theGC, x + i, y2 - i, x + i, y + i);
    XDrawLine(theDisp, win, theGC, x + i, y + i, x2 - i, y + i);
  }
  XSetForeground(theDisp, theGC, inout ? hi : lo);
  for (int i = 0; i < bwide; i++) {
    XDrawLine(theDisp, win, theGC, x + i + 1, y2 - i, x2 - i, y2 - i);
    XDrawLine(theDisp, win, theGC, x2 - i, y2 - i, x2 - i, y + i + 1);
  }
  XSetForeground(theDisp, theGC, bg);
  for (int i = 0; i < bwide; i++) {
    XDrawPoint(theDisp, win, theGC, x + i, y2 - i);
    XDrawPoint(theDisp, win, theGC, x2 - i, y + i);
  }
}

void DimRect(Window win, int x, int y, unsigned w, unsigned h, unsigned long col) {
  XSetFillStyle(theDisp, theGC, FillStippled);
  if (dimStip) XSetStipple(theDisp, theGC, dimStip);
  XSetForeground(theDisp, theGC, col);
  XFillRectangle(theDisp, win, theGC, x, y, w, h);
  XSetFillStyle(theDisp, theGC, FillSolid);
}

void DrawTempGauge(Window win, int x, int y, int w, int h, double ratio, unsigned long fgc,
                   unsigned long bgc, unsigned long hi, unsigned long lo, const char *text) {
  if (ratio < 0) ratio = 0;
  if (ratio > 1) ratio = 1;
  int filled = static_cast<int>(w * ratio);
  XSetForeground(theDisp, theGC, fgc);
  XDrawRectangle(theDisp, win, theGC, x, y, w, h);
  if (filled > 0) XFillRectangle(theDisp, win, theGC, x + 1, y + 1, filled, h - 1);
  XSetForeground(theDisp, theGC, bgc);
  if (w - 1 - filled > 0) XFillRectangle(theDisp, win, theGC, x + 1 + filled, y + 1, w - 1 - filled, h - 1);
  Draw3dRect(win, x, y, w, h, 1, 1, hi, lo, bgc);
  if (text && *text) {
    // Shortened from the end until it fits inside the bar.
    char buf[256];
    snprintf(buf, sizeof buf, "%s", text);
    size_t n = strlen(buf);
    while (n > 0 && StringWidth(buf) > w - 4) buf[--n] = '\0';
    XSetFunction(theDisp, theGC, GXxor);
    XSetForeground(theDisp, theGC, fgc ^ bgc);
    CenterString(win, x + w / 2, y + h / 2, buf);
    XSetFunction(theDisp, theGC, GXcopy);
  }
  XSetForeground(theDisp, theGC, fgc);
}

void CenterMapWindow(Window win, int dx, int dy, int w, int h) {
  Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask;
  int x, y;
  if (XQueryPointer(theDisp, rootW, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
    x = rx - dx;
    y = ry - dy;
  } else {
    x = (dispWIDE - w) / 2;
    y = (dispHIGH - h) / 2;
  }
  if (x + w > dispWIDE) x = dispWIDE - w;
  if (y + h > dispHIGH) y = dispHIGH - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  x -= ch_offx;
  y -= ch_offy;

  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = w;
  hints.height = h;
  XSetNormalHints(theDisp, win, &hints);
  XMoveWindow(theDisp, win, x, y);
  XMapRaised(theDisp, win);
}

int CursorKey(KeySym ks, int shift, int dolist) {
  int dir = 0;
  switch (ks) {
    case XK_Left: case XK_KP_Left: case XK_KP_4: case XK_R10: dir = 1; break;
    case XK_Right: case XK_KP_Right: case XK_KP_6: case XK_R12: dir = 2; break;
    case XK_Up: case XK_KP_Up: case XK_KP_8: case XK_R8: dir = 3; break;
    case XK_Down: case XK_KP_Down: case XK_KP_2: case XK_R14: dir = 4; break;
    case XK_Prior: case XK_KP_Prior: case XK_KP_9: case XK_R9: dir = 5; break;
    case XK_Next: case XK_KP_Next: case XK_KP_3: case XK_R15: dir = 6; break;
    case XK_Home: case XK_KP_Home: case XK_KP_7: case XK_R7: dir = 7; break;
    case XK_End: case XK_KP_End: case XK_KP_1: case XK_R13: dir = 8; break;
    default: return 0;
  }
  if (shift && dolist) {
    if (dir == 3) dir = 5;
    else if (dir == 4) dir = 6;
    else if (dir == 5) dir = 7;
    else if (dir == 6) dir = 8;
  }
  return dir;
}

void FakeButtonPress(ViewerButton *bp) {
  XButtonEvent ev{};
  ev.type = ButtonPress;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = bp->win;
  ev.root = rootW;
  ev.subwindow = 0;
  ev.x = bp->x + bp->w / 2;
  ev.y = bp->y + bp->h / 2;
  ev.state = 0;
  ev.button = Button1;
  XSendEvent(theDisp, bp->win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  for (;;) {
    Window root, child;
    int rx, ry, wx, wy;
    unsigned int mask;
    if (!XQueryPointer(theDisp, bp->win, &root, &child, &rx, &ry, &wx, &wy, &mask)) break;
    if (!(mask & Button1Mask)) break;
  }
}

void FakeKeyPress(Window win, KeySym ks) {
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = win;
  ev.root = rootW;
  ev.keycode = XKeysymToKeycode(theDisp, ks);
  XSendEvent(theDisp, win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
  XFlush(theDisp);
}

void GenExpose(Window win, int x, int y, unsigned w, unsigned h) {
  XExposeEvent ev{};
  ev.type = Expose;
  ev.send_event = True;
  ev.display = theDisp;
  ev.window = win;
  ev.x = x;
  ev.y = y;
  ev.width = static_cast<int>(w);
  ev.height = static_cast<int>(h);
  XSendEvent(theDisp, win, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
}

// Some vendor keyboards send this keysym for Control+D.
void RemapKeyCheck(KeySym ks, char *buf, int *len) {
  if (ks == 0x1000ff00) {
    buf[0] = '\004';
    buf[1] = '\0';
    *len = 1;
  }
}

// The text and key symbol of a key press, with the vendor remapping
// applied; the text's length (0 when the key gives none).
int LookupKey(XKeyEvent *ev, char *buf, int size, KeySym *ks) {
  int n = XLookupString(ev, buf, size - 1, ks, nullptr);
  if (n < 0) n = 0;
  buf[n] = '\0';
  RemapKeyCheck(*ks, buf, &n);
  return n;
}

// The area an Expose event names joined with every Expose already queued
// for its window, so that a window repaints once for a burst of them.
// `count` receives how many events were joined.
Region GatherExposes(XExposeEvent *ev, int *count) {
  Region reg = XCreateRegion();
  XRectangle r = {static_cast<short>(ev->x), static_cast<short>(ev->y), static_cast<unsigned short>(ev->width),
                  static_cast<unsigned short>(ev->height)};
  XUnionRectWithRegion(&r, reg, reg);
  *count = 1;
  XEvent more;
  while (XCheckTypedWindowEvent(theDisp, ev->window, Expose, &more)) {
    XRectangle m = {static_cast<short>(more.xexpose.x), static_cast<short>(more.xexpose.y),
                    static_cast<unsigned short>(more.xexpose.width), static_cast<unsigned short>(more.xexpose.height)};
    XUnionRectWithRegion(&m, reg, reg);
    ++*count;
  }
  return reg;
}

// Tells the window manager the size the user gave a window.
void SetUserSize(Window win, int w, int h) {
  XSizeHints hints{};
  long supplied;
  if (!XGetWMNormalHints(theDisp, win, &hints, &supplied)) hints.flags = 0;
  hints.flags |= USSize;
  hints.width = w;
  hints.height = h;
  XSetWMNormalHints(theDisp, win, &hints);
}

// ---- the information window (viewer only)

static const char *const infoLabels[8] = {"Filename:", "Format:",    "Resolution:", "Cropping:",
                                          "Expansion:", "Selection:", "Colors:",     ""};

// The information window: 500 pixels wide, its lines as SetInfoMode lays
// them out. Only the viewer shows it; elsewhere these do nothing.
constexpr int INFOWIDE = 500, INFOHIGH = 270;

void CreateInfo() {
  if (!pvInteractive || !theDisp || infoW) return;
  infoW = CreateWindow("pv info", "PVinfo", nullptr, INFOWIDE, INFOHIGH, infofg, infobg, 0);
  if (!infoW) {
    FatalError("can't create info window!");
    return;
  }
  XSelectInput(theDisp, infoW, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);
}

void InfoBox(int show) {
  if (!pvInteractive || !theDisp) return;
  if (show && !infoW) CreateInfo();
  if (!infoW) return;
  if (show) XMapRaised(theDisp, infoW);
  else XUnmapWindow(theDisp, infoW);
  infoUp = show;
}

void RedrawInfo(int, int, int, int) {
  if (!infoUp || !infoW || !theDisp) return;
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  SetInfoMode(infoMode);
  XSetForeground(theDisp, theGC, infofg);
  XDrawRectangle(theDisp, infoW, theGC, 0, 0, INFOWIDE - 1, INFOHIGH - 1);
  XDrawLine(theDisp, infoW, theGC, 0, 221, INFOWIDE, 221);
  if (mfinfo) DrawString(infoW, 10, 10 + mfinfo->ascent, "pv:  image information");
}

void SetInfoMode(int mode) {
  infoMode = mode;
  if (!infoUp || !infoW || !theDisp) return;
  XClearWindow(theDisp, infoW);
  if (mode <= 0) return;
  int rowh = (mfinfo ? mfinfo->ascent + mfinfo->descent : 12) + 3;
  if (mode >= 2) {
    int last = mode >= 3 ? 9 : 4;
    for (int line = 2; line <= last; line++) {
      int y = 49 + (line - 2) * rowh;
      DrawString(infoW, 10, y, infoLabels[line - 2]);
      DrawString(infoW, 100, y, istr[line]);
    }
  }
  CenterString(infoW, 250, 231 + 17 / 2, istr[0]);
  CenterString(infoW, 250, 251 + 17 / 2, istr[1]);
}
