// The root-window picture: the display picture as the background of the
// (virtual) root window in one of ten layouts, the viewer's switch between
// its window and the root, and the _XSETROOT_ID convention by which a
// program that keeps colours for a root background announces itself so
// that the next one can free them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "lib/Pv/viewer/pvviewer.h"

int xerrcode;

namespace {

int record_error(Display *, XErrorEvent *e) {
  xerrcode = e->error_code;
  return 0;
}

bool saved_root_info;

// Rebuilds the X image after the display picture was mirrored.
void flip_rebuild(int axis) {
  FlipPic(epic, eWIDE, eHIGH, axis);
  CreateXImage();
}

void put(Pixmap pix, int x, int y) {
  if (theImage)
    XPutImage(theDisp, pix, theGC, theImage, 0, 0, x, y, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH));
}

// First tile origin of the symmetrical modes: tile edges meet at the
// screen's centre; a picture as large as the screen gets one tile.
int sym_start(int e, int disp) {
  if (e >= disp) return 0;
  return -(e - (disp / 2) % e);
}

}  // namespace

void ResetRootBackground() {
  if (rootW == vrootW) XSetWindowBackgroundPixmap(theDisp, rootW, None);
}

void ClearRoot() {
  ResetRootBackground();
  XClearWindow(theDisp, vrootW);
  XFlush(theDisp);
}

void MakeRootPic() {
  if (!theDisp) return;
  ResetRootBackground();
  int mode = rootMode;
  if (mode >= RM_CENTILE && eWIDE == dispWIDE && eHIGH == dispHIGH) mode = RM_TILE;

  int w, h;
  if (mode == RM_MIRROR || mode == RM_IMIRROR)
    w = 2 * eWIDE, h = 2 * eHIGH;
  else if (mode >= RM_CENTER)
    w = dispWIDE, h = dispHIGH;
  else
    w = eWIDE, h = eHIGH;
  const int limw = nolimits ? maxWIDE : dispWIDE, limh = nolimits ? maxHIGH : dispHIGH;
  if (w > limw) w = limw;
  if (h > limh) h = limh;
  if (w < 1) w = 1;
  if (h < 1) h = 1;

  xerrcode = 0;
  XSync(theDisp, False);
  XErrorHandler old = XSetErrorHandler(record_error);
  Pixmap pix = XCreatePixmap(theDisp, mainW, static_cast<unsigned>(w), static_cast<unsigned>(h),
                             static_cast<unsigned>(dispDEEP));
  XSync(theDisp, False);
  XSetErrorHandler(old);
  if (xerrcode || !pix) {
    if (pix && !xerrcode) XFreePixmap(theDisp, pix);
    ErrPopUp("Insufficient memory in X server to store root pixmap.", "\nDarn!");
    return;
  }

  // The mirrored layouts change and re-read the display picture, which the
  // X image construction would otherwise release after each build.
  const int keep = pvKeepPics;
  pvKeepPics = 1;
  switch (mode) {
    case RM_TILE:
    case RM_INTEGER:
      put(pix, 0, 0);
      break;
    case RM_MIRROR:
    case RM_IMIRROR:
      put(pix, 0, 0);
      if (!epic) {
        FatalError("epic == NULL in RM_MIRROR code...\n");
        break;  // the one unmirrored copy stays
      }
      flip_rebuild(0);
      put(pix, eWIDE, 0);
      flip_rebuild(1);
      put(pix, eWIDE, eHIGH);
      flip_rebuild(0);
      put(pix, 0, eHIGH);
      flip_rebuild(1);
      break;
    case RM_CENTILE: {
      int gx = (dispWIDE - eWIDE) / 2, gy = (dispHIGH - eHIGH) / 2;
      while (gx > 0) gx -= eWIDE;
      while (gy > 0) gy -= eHIGH;
      for (int y = gy; y < eHIGH; y += eHIGH)
        for (int x = gx; x < eWIDE; x += eWIDE) put(pix, x, y);
      break;
    }
    case RM_CENTER:
    case RM_CWARP:
    case RM_CBRICK:
      XSetForeground(theDisp, theGC, rootbg);
      XFillRectangle(theDisp, pix, theGC, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XSetForeground(theDisp, theGC, rootfg);
      if (mode == RM_CWARP) {
        for (int o = 0; o < dispWIDE; o += 8) XDrawLine(theDisp, pix, theGC, o, 0, dispWIDE - o, dispHIGH);
        for (int o = 0; o < dispHIGH; o += 8) XDrawLine(theDisp, pix, theGC, 0, o, dispWIDE, dispHIGH - o);
      } else if (mode == RM_CBRICK) {
        for (int y = 0, k = 0; y < dispHIGH; y += 20, ++k) {
          XDrawLine(theDisp, pix, theGC, 0, y, dispWIDE, y);
          for (int x = (k & 1) ? 30 : 10; x < dispWIDE; x += 40) XDrawLine(theDisp, pix, theGC, x, y, x, y + 20);
        }
      }
      put(pix, (dispWIDE - eWIDE) / 2, (dispHIGH - eHIGH) / 2);
      break;
    case RM_ECENTER:
    case RM_ECMIRR: {
      const int x0 = sym_start(eWIDE, dispWIDE), y0 = sym_start(eHIGH, dispHIGH);
      // The tile whose corner is the screen's centre keeps the picture's
      // orientation; in the mirrored mode each neighbour is its mirror.
      const int cx = x0 == 0 && eWIDE >= dispWIDE ? 0 : (dispWIDE / 2 - x0) / eWIDE;
      const int cy = y0 == 0 && eHIGH >= dispHIGH ? 0 : (dispHIGH / 2 - y0) / eHIGH;
      int fx = 0, fy = 0;  // mirroring in effect
      if (mode == RM_ECMIRR && !epic) FatalError("epic == NULL in RM_MIRROR code...\n");
      const bool mirror = mode == RM_ECMIRR && epic;
      for (int j = 0, y = y0; y < dispHIGH; ++j, y += eHIGH) {
        for (int i = 0, x = x0; x < dispWIDE; ++i, x += eWIDE) {
          if (mirror) {
            const int wx = (i - cx) & 1, wy = (j - cy) & 1;
            if (wx != fx) flip_rebuild(0), fx = wx;
            if (wy != fy) flip_rebuild(1), fy = wy;
          }
          put(pix, x, y);
        }
      }
      if (fx) flip_rebuild(0);
      if (fy) flip_rebuild(1);
      break;
    }
    default:
      put(pix, 0, 0);
      break;
  }
  pvKeepPics = keep;

  XSetWindowBackgroundPixmap(theDisp, mainW, pix);
  XFreePixmap(theDisp, pix);
  XClearWindow(theDisp, mainW);
  XFlush(theDisp);
}

namespace {

// The picture's own window while the root shows the picture.
Window pictureWindow;

// The display size for the integer modes: the picture (or the mirrored
// block of four) fits the screen a whole number of times.
void integerSize(int *w, int *h, int block) {
  const int sw = dispWIDE / block, sh = dispHIGH / block;
  if (*w < 1 || *h < 1 || sw < 1 || sh < 1) return;
  int nx = (sw + *w / 2) / *w, ny = (sh + *h / 2) / *h;
  if (nx < 1) nx = 1;
  if (ny < 1) ny = 1;
  *w = sw / nx;
  *h = sh / ny;
}

}  // namespace

// The root menu's choice carried out: "Window" (dispMode 0) gives the
// picture its window back, any other row draws it on the root in that
// layout. Without the viewer nothing is shown anywhere, so nothing happens.
void HandleDispMode() {
  if (!pvInteractive || !theDisp) return;
  if (dispMode == 0) {
    if (!useroot) return;
    useroot = 0;
    ClearRoot();
    mainW = pictureWindow;
    pictureWindow = 0;
    if (mainW) {
      XMapRaised(theDisp, mainW);
      XResizeWindow(theDisp, mainW, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH));
      GenExpose(mainW, 0, 0, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH));
    }
    XFlush(theDisp);
    return;
  }
  rootMode = dispMode - 1;
  if (!useroot) {
    pictureWindow = mainW;
    useroot = 1;
    if (pictureWindow) XUnmapWindow(theDisp, pictureWindow);
    mainW = vrootW;
  }
  if (rootMode == RM_INTEGER || rootMode == RM_IMIRROR) {
    int w = eWIDE, h = eHIGH;
    integerSize(&w, &h, rootMode == RM_IMIRROR ? 2 : 1);
    if (w != eWIDE || h != eHIGH) Resize(w, h);
  }
  DrawEpic();
}

void SaveRootInfo() {
  if (saved_root_info || !theDisp || !theVisual || !(theVisual->c_class & 1)) return;
  saved_root_info = true;
  Pixmap riPix = XCreatePixmap(theDisp, vrootW, 1, 1, 1);
  Atom prop = XInternAtom(theDisp, "_XSETROOT_ID", False);
  if (!prop) {
    FatalError("couldn't create _XSETROOT_ID atom");
    return;
  }
  XChangeProperty(theDisp, vrootW, prop, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&riPix), 1);
  XSetCloseDownMode(theDisp, RetainPermanent);
}

void KillOldRootInfo() {
  if (!theDisp) return;
  Atom prop = XInternAtom(theDisp, "_XSETROOT_ID", True);
  if (prop == None) return;
  Atom type;
  int format;
  unsigned long length, after;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(theDisp, vrootW, prop, 0L, 1L, True, AnyPropertyType, &type, &format, &length, &after,
                         &data) == Success) {
    if (type == XA_PIXMAP && format == 32 && length == 1 && after == 0 && data) {
      XKillClient(theDisp, *reinterpret_cast<Pixmap *>(data));
      XDeleteProperty(theDisp, vrootW, prop);
    }
  }
  if (data) XFree(data);
}
