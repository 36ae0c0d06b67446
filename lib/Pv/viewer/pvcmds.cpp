// What a pointer button or a key does in the viewer's windows, the rows of
// the control window's six menus and what choosing each does, and the
// print, annotate and set-size commands.
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/image/pvconv.h"
#include "lib/cvstr.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/Pv/viewer/pvgrab.h"

MenuButton sizeMB, algMB;
int state824;

// ORDER: the rows of each menu, as the select routines number them. A row
// of the single byte 1 is a separator; after a tab, the key that chooses the
// row (0xA4 marks Meta, '^' Control).
const char *dispMList[] = {"Raw\tr", "Dithered\td", "Smooth\ts", "\001", "Read/Write Colors", "\001",
                           "Normal Colors", "Perfect Colors", "Use Own Colormap", "Use Std. Colormap"};
const char *rootMList[] = {"Window",
                           "Root: tiled",
                           "Root: integer tiled",
                           "Root: mirrored",
                           "Root: integer mirrored",
                           "Root: center tiled",
                           "Root: centered",
                           "Root: centered, warp",
                           "Root: centered, brick",
                           "Root: symmetrical tiled",
                           "Root: symmetrical mirrored"};
const char *conv24MList[] = {"8-bit mode\t\2448", "24-bit mode\t\2448", "\001", "Lock current mode", "\001",
                             "Quick 24->8", "Slow 24->8", "Best 24->8"};
const char *algMList[] = {"Undo All\t\244u",     "\001",
                          "Blur...\t\244b",      "Sharpen...\t\244s",
                          "Edge Detect\t\244e",  "Emboss\t\244m",
                          "Oil Painting\t\244o", "Blend\t\244B",
                          "Copy Rotate...\t\244t", "Clear Rotate...\t\244T",
                          "Pixelize...\t\244p",  "Spread...\t\244S",
                          "DeSpeckle...\t\244k"};
const char *sizeMList[] = {"Normal\tn",       "Max Size\tm",    "Maxpect\tM", "Double Size\t>",
                           "Half Size\t<",    "10% Larger\t.",  "10% Smaller\t,", "\001",
                           "Set Size\tS",     "Re-Aspect\ta",   "4x3\t4",     "Int. Expand\tI"};
const char *windowMList[] = {"Visual Browser\t^v", "Color Editor\te", "Image Info\ti", "Image Comments\t^c",
                             "Text View\t^t",        "\001",            "",             "PV Keyboard Help"};

namespace {

constexpr int NDISP = 10, NROOT = 11, NCONV = 8, NSIZE = 12, NWIN = 8;

bool separator(const char *const *list, int n, int row) { return row < 0 || row >= n || list[row][0] == '\001'; }

bool menuRowOk(MenuButton *mb, const char *const *list, int n, int row) {
  return !separator(list, n, row) && !mb->dim[row];
}

bool hasPages() { return pageBaseName[0] && numPages >= 2; }

}  // namespace

// A digit run longer than any page count is out of range, not a wrapped
// number.
int PVpageNumber(const char *text, int npages) {
  long long n = 0;
  for (const char *p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
    if (n > npages) return 0;
  }
  return n >= 1 ? static_cast<int>(n) : 0;
}

namespace {

// The go-to-page prompt, asked until it is cancelled, left empty or gives a
// page of the file: 1 with curPage set.
int gotoPage() {
  static const char *labels[] = {"\nOk", "\033Cancel"};
  char buf[64];
  snprintf(buf, sizeof buf, "%d", curPage + 1);
  const std::string prompt = cv_format("Go to page number...   (1-%d)", numPages);
  for (;;) {
    if (GetStrPopUp(prompt.c_str(), labels, 2, buf, sizeof buf, "0123456789", 1) || !buf[0]) return 0;
    if (const int n = PVpageNumber(buf, numPages)) {
      curPage = n;
      return 1;
    }
    XBell(theDisp, 0);
  }
}

void pressGam(int row) {
  if (gbut[row].win) FakeButtonPress(&gbut[row]);
}

void pressCtrl(int idx) {
  if (but[idx].win) FakeButtonPress(&but[idx]);
}

void doCtrlButton(int i, int *done, int *retval) {
  switch (i) {
    case BUT_NEXT: *done = 1, *retval = -2; break;
    case BUT_PREV: *done = 1, *retval = -3; break;
    case BUT_LOAD: DirBox(2); break;
    case BUT_SAVE: DirBox(3); break;
    case BUT_DELETE:
      if (DeleteCmd()) *done = 1, *retval = -8;
      break;
    case BUT_PRINT: DoPrint(); break;
    case BUT_COPY: DoImgCopy(); break;
    case BUT_CUT: DoImgCut(); break;
    case BUT_PASTE: DoImgPaste(); break;
    case BUT_CLEAR: DoImgClear(); break;
    case BUT_GRAB:
      if (Grab()) *done = 1, *retval = -9;
      break;
    case BUT_LARGER: SelectSizeMB(5); break;
    case BUT_SMALLER: SelectSizeMB(6); break;
    case BUT_CCW: Rotate(1); break;
    case BUT_CW: Rotate(0); break;
    case BUT_HFLIP: Flip(0); break;
    case BUT_VFLIP: Flip(1); break;
    case BUT_PAD: {
      int method, w, h, opacity, mode;
      char *text;
      while (PadPopUp(&method, &text, &w, &h, &opacity, &mode) == 0) {
        if (DoPad(method, text, w, h, opacity, mode)) {
          *done = 1, *retval = -15;
          break;
        }
      }
      break;
    }
    case BUT_ANNOT: AnnotatePic(); break;
    case BUT_CROP: Crop(); break;
    case BUT_UNCROP: UnCrop(); break;
    case BUT_ACROP: AutoCrop(); break;
    case BUT_QUIT: *done = 1, *retval = -1; break;
    case BUT_LAST: *done = 1, *retval = -7; break;
    default: break;
  }
}

int intExpand(int e, int c) {
  if (c <= 0) return e;
  if (e >= c) {
    int f = static_cast<int>(floor(static_cast<double>(e) / c + 0.5));
    if (f < 1) f = 1;
    return c * f;
  }
  const double q = static_cast<double>(e) / c;
  int best = 1;
  double bestd = fabs(1.0 - q);
  for (int i = 2; i < c; ++i) {
    const double f = 1.0 / i, d = fabs(f - q);
    if (d < bestd) best = i, bestd = d;
    if (f < q) break;
  }
  // c x 1/best truncated, in whole numbers: the product in floating point
  // falls just short of a whole result (343 x 1/49 gives 6.99...).
  return c / best;
}

}  // namespace

// ---- menus

void SelectDispMB(int i) {
  if (!menuRowOk(&dispMB, dispMList, NDISP, i)) return;
  if (i <= 2) {
    epicMode = i;
    SetEpicMode();
    GenerateEpic(eWIDE, eHIGH);
    DrawEpic();
    SetCursors(-1);
  } else if (i == PV_DISP_RWCOLORS) {
    dispMB.lit[i] = !dispMB.lit[i];
    allocMode = dispMB.lit[i];
    ChangeCmapMode(colorMapMode, 1, 0);
    PVsetColorsLine();
  } else if (i >= 6 && !dispMB.lit[i]) {
    ChangeCmapMode(i - 6, 1, 0);
    defaultCmapMode = i - 6;
    PVsetColorsLine();
  }
}

void SelectRootMB(int i) {
  if (!menuRowOk(&rootMB, rootMList, NROOT, i) || rootMB.lit[i]) return;
  dispMode = i;
  for (int k = 0; k < NROOT; ++k) rootMB.lit[k] = 0;
  rootMB.lit[i] = 1;
  HandleDispMode();
}

void Select24to8MB(int i) {
  if (!menuRowOk(&conv24MB, conv24MList, NCONV, i)) return;
  if (i == 0 || i == 1) {
    if (picType == i) return;
    Change824Mode(i);
    if (i == PIC8 && state824 == 0) state824 = 1;
    if (i == PIC24 && state824 == 1) {
      ErrPopUp("Warning:  You appear to have taken a 24-bit image, turned it to an 8-bit image, and turned it back "
               "into a 24-bit image.  Understand that image data has probably been lost in this transformation.  You "
               "*may* want to reload the original image to avoid this problem.",
               "\nI Know!");
      state824 = 2;
    }
  } else if (i == 3) {
    conv24MB.lit[3] = !conv24MB.lit[3];
  } else if (i >= 5) {
    conv24 = i;
    for (int k = 5; k <= 7; ++k) conv24MB.lit[k] = k == i;
  }
}

void TextViewCurrent() {
  const int i = nList.selected;
  if (i < 0 || i >= numnames || !namelist) return;
  const char *name = namelist[i];
  if (name[0] == '/') {
    TextView(name);
    return;
  }
  const size_t n = strlen(initdir) + strlen(name) + 2;
  char *path = static_cast<char *>(malloc(n));
  if (!path) {
    FatalError("malloc in textViewCmd failed");
    return;
  }
  snprintf(path, n, "%s/%s", initdir, name);
  TextView(path);
  free(path);
}

void SelectWindowMB(int i) {
  if (!menuRowOk(&windowMB, windowMList, NWIN, i)) return;
  switch (i) {
    case 0:
      if (chdir(searchdir[0] ? searchdir : initdir) != 0 && DEBUG) perror("chdir");
      OpenBrowse();
      break;
    case 1: GamBox(!gamUp); break;
    case 2: InfoBox(!infoUp); break;
    case 3:
      if (commentUp) CloseCommentText();
      else OpenCommentText();
      break;
    case 4: TextViewCurrent(); break;
    case 7: ShowKeyHelp(); break;
    default: break;
  }
}

void SelectSizeMB(int i) {
  if (!menuRowOk(&sizeMB, sizeMList, NSIZE, i)) return;
  int w = eWIDE, h = eHIGH;
  switch (i) {
    case 0:
      w = cWIDE, h = cHIGH;
      if (w > maxWIDE || h > maxHIGH) {
        const double r = std::max(static_cast<double>(cWIDE) / maxWIDE, static_cast<double>(cHIGH) / maxHIGH);
        w = static_cast<int>(cWIDE / r + 0.5);
        h = static_cast<int>(cHIGH / r + 0.5);
      }
      break;
    case 1:
      if (useroot) {
        WResize(dispWIDE, dispHIGH);
      } else {
        XWindowAttributes xwa{};
        xwa.x = xwa.y = 0;
        xwa.width = dispWIDE;
        xwa.height = dispHIGH;
        xwa.border_width = 0;
        SetWindowPos(&xwa);
      }
      return;
    case 2: {
      // As if the display size were the current one: the largest size of
      // the picture's proportions that fits the display.
      const int ow = eWIDE, oh = eHIGH;
      const double r = std::min(static_cast<double>(dispWIDE) / cWIDE, static_cast<double>(dispHIGH) / cHIGH);
      eWIDE = static_cast<int>(cWIDE * r + 0.5);
      eHIGH = static_cast<int>(cHIGH * r + 0.5);
      FixAspect(0, &w, &h);
      eWIDE = ow, eHIGH = oh;
      break;
    }
    case 3: w = 2 * eWIDE, h = 2 * eHIGH; break;
    case 4: w = eWIDE / 2, h = eHIGH / 2; break;
    case 5:
      w = eWIDE * 11 / 10;
      h = eHIGH * 11 / 10;
      if (w == eWIDE) ++w;
      if (h == eHIGH) ++h;
      break;
    case 6: w = eWIDE * 9 / 10, h = eHIGH * 9 / 10; break;
    case 8: setSize(); return;
    case 9: FixAspect(1, &w, &h); break;
    case 10:
      w = eWIDE;
      h = eWIDE * 3 / 4;
      if (h > maxHIGH) {
        h = eHIGH;
        w = eHIGH * 4 / 3;
      }
      break;
    case 11:
      w = intExpand(eWIDE, cWIDE);
      h = intExpand(eHIGH, cHIGH);
      break;
    default: return;
  }
  WResize(w, h);
}

int PVparseSetSize(const char *text, int *wp, int *hp) {
  // Numbers are held below this, so a long digit run is a size out of range
  // rather than an overflow.
  constexpr long long CAP = 100000000;
  long long a1 = 0, a2 = 0;
  bool pct1 = false, pct2 = false, two = false;
  int state = 0;
  for (const char *p = text;; ++p) {
    const char c = *p;
    const bool digit = c >= '0' && c <= '9';
    const int d = c - '0';
    auto acc = [&](long long &a) { a = a >= CAP ? CAP : a * 10 + d; };
    switch (state) {
      case 0:
        if (c == ' ') break;
        if (digit) { a1 = d; state = 1; break; }
        return 0;
      case 1:
        if (c == ' ') { state = 2; break; }
        if (c == '%') { pct1 = true; state = 3; break; }
        if (c == 'x') { state = 4; break; }
        if (digit) { acc(a1); break; }
        return 0;
      case 2:
        if (c == ' ') break;
        if (c == '%') { pct1 = true; state = 3; break; }
        if (c == 'x') { state = 4; break; }
        return 0;
      case 3:
        if (c == ' ') break;
        if (c == 'x') { state = 4; break; }
        if (c == '\0') goto parsed;
        return 0;
      case 4:
        if (c == ' ') break;
        if (digit) { a2 = d; two = true; state = 5; break; }
        return 0;
      case 5:
        if (c == ' ') { state = 6; break; }
        if (c == '%') { pct2 = true; state = 7; break; }
        if (digit) { acc(a2); break; }
        if (c == '\0') goto parsed;
        return 0;
      case 6:
        if (c == ' ') break;
        if (c == '%') { pct2 = true; state = 7; break; }
        if (c == '\0') goto parsed;
        return 0;
      case 7: goto parsed;
    }
    if (c == '\0') return 0;
  }
parsed:
  long long w, h;
  if (!two) {
    w = cWIDE * a1 / 100;
    h = cHIGH * a1 / 100;
  } else {
    w = pct1 ? cWIDE * a1 / 100 : a1;
    h = pct2 ? cHIGH * a2 / 100 : a2;
  }
  auto clip = [](long long v) { return static_cast<int>(v > 2000000000 ? 2000000000 : v); };
  *wp = clip(w);
  *hp = clip(h);
  return 1;
}

void setSize() {
  static const char *labels[] = {"\nOk", "\033Cancel"};
  char buf[64];
  snprintf(buf, sizeof buf, "%d x %d", eWIDE, eHIGH);
  if (GetStrPopUp("Enter new image display size (ex. '400 x 300'),\nexpansion ratio (ex. '75%'),\nor expansion "
                  "ratios (ex. '200% x 125%'):",
                  labels, 2, buf, sizeof buf, "0123456789x% ", 1) ||
      !buf[0])
    return;
  int w, h;
  if (!PVparseSetSize(buf, &w, &h)) {
    ErrPopUp("Error:  The entered SetSize string is not valid.", "\nRight.");
    return;
  }
  if (w > 0 && w < 64001 && h > 0 && h < 64001) {
    WResize(w, h);
  } else {
    ErrPopUp(cv_format("The new desired image display size of '%d x %d' is %s", w, h, "ludicrous.  Ignored.").c_str(),
             "\nSez you!");
  }
}

// ---- commands

void DoPrint() {
  static const char *labels[] = {" Color", " Grayscale", " B/W", "\033Cancel"};
  const int r = GetStrPopUp("Print:  Enter a command that will read a PostScript file from stdin and print it to the "
                            "desired printer.\n\n(e.g., 'lpr -Pname' on Unix systems)",
                            labels, 4, printCmd, sizeof printCmd, "", 0);
  if (r == 3 || !printCmd[0]) return;
  if (dirUp == 2) DirBox(0);
  SetDirSaveMode(1, PVS_PS);
  SetDirSaveMode(0, r);
  char name[PV_MAXPATHLEN];
  if (printCmd[0] == '|' || printCmd[0] == '!') snprintf(name, sizeof name, "%s", printCmd);
  else snprintf(name, sizeof name, "| %s", printCmd);
  DirBox(3);
  SetDirFName(name);
  if (dbut[0].win) FakeButtonPress(&dbut[0]);
}

void AnnotatePic() {
  static const char *labels[] = {"\nOk", "\033Cancel"};
  static char text[256];
  const std::string prompt = cv_format("Image Annotation:\n\n%s", "Enter string to be placed on image.");
  if (GetStrPopUp(prompt.c_str(), labels, 2, text, sizeof text, "", 0) || !text[0]) return;
  const int w = 6 * static_cast<int>(strlen(text)) - 1, h = 9;
  const size_t len = PV_CLIP_HEAD + static_cast<size_t>(w) * h;
  auto *block = static_cast<unsigned char *>(calloc(len, 1));
  if (!block) {
    ErrPopUp("Error:  Unable to allocate memory for this operation.", "\nOk");
    return;
  }
  for (int i = 0; i < 4; ++i) block[i] = static_cast<unsigned char>(len >> (8 * i));
  block[4] = static_cast<unsigned char>(w & 0xff), block[5] = static_cast<unsigned char>(w >> 8);
  block[6] = h, block[7] = 0;
  block[8] = 0, block[9] = 1, block[10] = 0;
  if (picType == PIC24) {
    block[17] = static_cast<unsigned char>(clearR);
    block[18] = static_cast<unsigned char>(clearG);
    block[19] = static_cast<unsigned char>(clearB);
  } else {
    block[17] = rMap[editColor & 255], block[18] = gMap[editColor & 255], block[19] = bMap[editColor & 255];
  }
  DrawStr2Pic(text, w / 2, 4, block + PV_CLIP_HEAD, w, h, 1);
  SaveToClip(block);
  free(block);
  DoImgPaste();
}

void KeyCropMove(int dx, int dy, int shift, int control) {
  if (!control) {
    if (shift) MoveGrowSelection(0, 0, dx, dy);
    else MoveGrowSelection(dx, dy, 0, 0);
    return;
  }
  const int ox = cXOFF, oy = cYOFF;
  if (dx < 0 && cWIDE > 1) DoCrop(cXOFF, cYOFF, cWIDE - 1, cHIGH);
  else if (dx > 0 && cWIDE >= 2) DoCrop(cXOFF + 1, cYOFF, cWIDE - 1, cHIGH);
  else if (dy < 0 && cHIGH > 1) DoCrop(cXOFF, cYOFF, cWIDE, cHIGH - 1);
  else if (dy > 0 && cHIGH >= 2) DoCrop(cXOFF, cYOFF + 1, cWIDE, cHIGH - 1);
  else {
    XBell(theDisp, 0);
    return;
  }
  GenerateEpic(eWIDE, eHIGH);
  if (useroot) {
    DrawEpic();
  } else {
    if (HaveSelection()) EnableSelection(0);
    CreateXImage();
    WCrop(eWIDE, eHIGH, cXOFF - ox, cYOFF - oy);
  }
}

int HandleButton(XButtonEvent *ev, int *done, int *retval) {
  XEvent *xev = reinterpret_cast<XEvent *>(ev);
  if (PUCheckEvent(xev)) return 1;
  if (autoquit && ev->window == mainW) Quit(0);
  if (viewonly) return 0;
  const Window win = ev->window;
  const int x = ev->x, y = ev->y;
  const bool shift = ev->state & ShiftMask;

  if (win == mainW && !useroot && showzoomcursor) {
    DoZoom(x, y, static_cast<int>(ev->button), xev);
    return 1;
  }
  if (PSCheckEvent(xev) || JPEGCheckEvent(xev) || TIFFCheckEvent(xev) || GamCheckEvent(xev) ||
      BrowseCheckEvent(xev, retval, done) || TextCheckEvent(xev, retval, done))
    return 1;

  switch (ev->button) {
    case Button1:
      if (win == mainW) {
        DoSelection(ev);
      } else if (win == ctrlW) {
        MenuButton *menus[6] = {&dispMB, &conv24MB, &rootMB, &windowMB, &sizeMB, &algMB};
        for (MenuButton *mb : menus) {
          if (!MBClick(mb, x, y)) continue;
          if (mb == &algMB) {
            algMB.dim[7] = !HaveSelection();
            const int row = MBTrack(mb);
            if (row >= 0) DoAlg(row);
            return 1;
          }
          const int row = MBTrack(mb);
          if (row >= 0) {
            if (mb == &dispMB) SelectDispMB(row);
            else if (mb == &conv24MB) Select24to8MB(row);
            else if (mb == &rootMB) SelectRootMB(row);
            else if (mb == &windowMB) SelectWindowMB(row);
            else if (mb == &sizeMB) SelectSizeMB(row);
          }
          break;
        }
        const int i = ClickCtrl(x, y);
        if (i >= 0) {
          doCtrlButton(i, done, retval);
          if (i == BUT_HFLIP || i == BUT_VFLIP) {
            DrawEpic();
            SetCursors(-1);
          }
        }
      } else if (win == nList.win) {
        const int r = LSClick(&nList, ev);
        if (curname < 0) ActivePrevNext();
        if (r >= 0) *done = 1, *retval = r;
      } else if (win == nList.scrl.win) {
        SCTrack(&nList.scrl, x, y);
      } else if (DirListButton(ev)) {
        // The load and save dialog's list took it.
      } else if (dirW && win == dirW) {
        const int r = ClickDirW(x, y);
        if (r == 0 && dirUp == 2) {
          if (!DirCheckCD()) *done = 1, *retval = -5;
        } else if (r == 0 && dirUp == 3) {
          DoSave();
        } else if (r == 1) {
          DirBox(0);
        } else if (r == 2) {
          WaitCursor();
          LoadCurrentDirectory();
          SetCursors(-1);
        }
      } else if (infoW && win == infoW) {
        InfoBox(0);
      }
      break;
    case Button2:
      // The pixel-value and Shift hooks have nothing to show here.
      if (win == mainW && !useroot && !shift) DoSelection(ev);
      break;
    case Button3:
      if (!shift && !useroot) CtrlBox(!ctrlUp);
      break;
    default: break;
  }
  return 1;
}

int HandleKey(XKeyEvent *ev, int *done, int *retval) {
  XEvent *xev = reinterpret_cast<XEvent *>(ev);
  if (ev->type == KeyRelease) {
    if (viewonly || ev->window != mainW) return 0;
    unsigned state = ev->state;
    const KeySym ks = XLookupKeysym(ev, 0);
    if (ks == XK_Shift_L || ks == XK_Shift_R) state &= ~ShiftMask;
    if (ks == XK_Control_L || ks == XK_Control_R) state &= ~ControlMask;
    if (ks == XK_Meta_L || ks == XK_Meta_R || ks == XK_Alt_L || ks == XK_Alt_R) state &= ~Mod1Mask;
    CheckZoomCursor(state);
    return 0;
  }

  // Meta is looked up as the plain key: Meta+t is 't'.
  XKeyEvent look = *ev;
  look.state &= ~Mod1Mask;
  char buf[128];
  KeySym ks;
  int len = XLookupString(&look, buf, sizeof buf - 1, &ks, nullptr);
  if (len < 0) len = 0;
  buf[len] = '\0';
  RemapKeyCheck(ks, buf, &len);

  if (PUCheckEvent(xev)) return 1;
  if (autoquit && ev->window == mainW) Quit(0);
  if (viewonly && !pvInterrupted) return 0;
  if (PSCheckEvent(xev)) return 1;

  const Window win = ev->window;
  const bool shift = ev->state & ShiftMask, ctrl = ev->state & ControlMask, meta = ev->state & Mod1Mask;
  if (win == mainW) {
    unsigned state = ev->state;
    if (ks == XK_Shift_L || ks == XK_Shift_R) state |= ShiftMask;
    if (ks == XK_Control_L || ks == XK_Control_R) state |= ControlMask;
    if (ks == XK_Meta_L || ks == XK_Meta_R || ks == XK_Alt_L || ks == XK_Alt_R) state |= Mod1Mask;
    CheckZoomCursor(state);
  }
  if (JPEGCheckEvent(xev) || TIFFCheckEvent(xev) || GamCheckEvent(xev) || BrowseCheckEvent(xev, retval, done) ||
      TextCheckEvent(xev, retval, done))
    return 1;

  if (win == mainW) {
    const int dir = CursorKey(ks, shift, 0);
    const bool noSel = !but[BUT_CROP].active;
    if (dir == 5 || (dir == 3 && shift && noSel)) {
      if (hasPages()) *done = 1, *retval = -13;
      else XBell(theDisp, 0);
      return 1;
    }
    if (dir == 6 || (dir == 4 && shift && noSel)) {
      if (hasPages()) *done = 1, *retval = -14;
      else XBell(theDisp, 0);
      return 1;
    }
    if (len && buf[0] == 'p') {
      if (!hasPages()) XBell(theDisp, 0);
      else if (gotoPage()) *done = 1, *retval = -13;
      return 1;
    }
    switch (dir) {
      case 1: KeyCropMove(-1, 0, shift, ctrl); return 1;
      case 2: KeyCropMove(1, 0, shift, ctrl); return 1;
      case 3: KeyCropMove(0, -1, shift, ctrl); return 1;
      case 4: KeyCropMove(0, 1, shift, ctrl); return 1;
      default: break;
    }
  }

  if (win == ctrlW || (dirW && win == dirW)) {
    static const int lskey[9] = {-1, -1, -1, 2, 3, 0, 1, 4, 5};
    const int dir = CursorKey(ks, shift, 1);
    if (dir >= 3 && lskey[dir] >= 0) {
      if (win == ctrlW) {
        LSKey(&nList, lskey[dir]);
        if (curname < 0) ActivePrevNext();
      } else {
        LSKey(&dList, lskey[dir]);
        SelectDir(-1);
      }
      return 1;
    }
    if (win == dirW && (dir == 1 || dir == 2)) {
      DirKey(dir == 1 ? '\002' : '\006');
      return 1;
    }
  }

  if (meta && len) {
    const char c = buf[0];
    int alg = -1;
    switch (c) {
      case '1': case '2': case '3': case '4': pressGam(8 + c - '1'); return 1;
      case 'r': case '0': pressGam(2); return 1;
      case 'a': pressGam(0); return 1;
      case 'x': pressCtrl(BUT_CUT); return 1;
      case 'c': pressCtrl(BUT_COPY); return 1;
      case 'v': pressCtrl(BUT_PASTE); return 1;
      case 'd': pressCtrl(BUT_CLEAR); return 1;
      case 'u': alg = 0; break;
      case 'b': alg = 2; break;
      case 's': alg = 3; break;
      case 'e': alg = 4; break;
      case 'm': alg = 5; break;
      case 'o': alg = 6; break;
      case 'k': alg = 12; break;
      case 'B':
        if (HaveSelection()) alg = 7;
        else return 1;
        break;
      case 'p': alg = 10; break;
      case 'S': alg = 11; break;
      case 't': alg = (ctrl || shift) ? 8 : 9; break;
      case 'T': alg = 8; break;
      case '8': Select24to8MB(picType == PIC8 ? 1 : 0); return 1;
      default: break;
    }
    if (alg >= 0) {
      DoAlg(alg);
      return 1;
    }
  }

  if (!len) return 0;
  const unsigned char c = static_cast<unsigned char>(buf[0]);
  if (dirW && win == dirW) {
    if (DirKey(c)) XBell(theDisp, 0);
    return 1;
  }
  switch (c) {
    case '\t': case ' ': pressCtrl(BUT_NEXT); break;
    case '\b': case '\177': pressCtrl(BUT_PREV); break;
    case '\014': pressCtrl(BUT_LOAD); break;
    case '\023': pressCtrl(BUT_SAVE); break;
    case '\004': pressCtrl(BUT_DELETE); break;
    case '\020': pressCtrl(BUT_PRINT); break;
    case '\007': pressCtrl(BUT_GRAB); break;
    case '\021': case 'q': pressCtrl(BUT_QUIT); break;
    case 'P': pressCtrl(BUT_PAD); break;
    case 'A': pressCtrl(BUT_ANNOT); break;
    case 'c': pressCtrl(BUT_CROP); break;
    case 'u': pressCtrl(BUT_UNCROP); break;
    case 'C': pressCtrl(BUT_ACROP); break;
    case 'T': pressCtrl(BUT_CCW); break;
    case 't': pressCtrl(BUT_CW); break;
    case 'h': pressCtrl(BUT_HFLIP); break;
    case 'v': pressCtrl(BUT_VFLIP); break;
    case '\r': case '\n':
      if (pvInterrupted) {
        *done = 1, *retval = -11;
      } else if (nList.selected >= 0 && nList.selected < nList.nstr) {
        *done = 1, *retval = nList.selected;
      }
      break;
    case 'r': SelectDispMB(0); break;
    case 'd': SelectDispMB(1); break;
    case 's': SelectDispMB(2); break;
    case 'n': SelectSizeMB(0); break;
    case 'm': SelectSizeMB(1); break;
    case 'M': SelectSizeMB(2); break;
    case '>': SelectSizeMB(3); break;
    case '<': SelectSizeMB(4); break;
    case '.': SelectSizeMB(5); break;
    case ',': SelectSizeMB(6); break;
    case 'S': SelectSizeMB(8); break;
    case 'a': SelectSizeMB(9); break;
    case '4': SelectSizeMB(10); break;
    case 'I': SelectSizeMB(11); break;
    case '\026': case 'V': SelectWindowMB(0); break;
    case 'e': SelectWindowMB(1); break;
    case 'i': SelectWindowMB(2); break;
    case '\003': SelectWindowMB(3); break;
    case '\024': SelectWindowMB(4); break;
    case 'R': pressGam(2); break;
    case 'N': pressGam(21); break;
    case 'H': pressGam(23); break;
    case '?':
      if (!useroot) CtrlBox(!ctrlUp);
      break;
    case '\033':
      // The information window closes on Escape as on a click.
      if (infoW && win == infoW) InfoBox(0);
      break;
    default: break;
  }
  return 1;
}
