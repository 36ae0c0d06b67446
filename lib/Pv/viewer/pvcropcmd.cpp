// The viewer's crop, zoom and auto-crop commands: which rectangle of the
// loaded picture is shown. Each keeps the loaded, cropped and display
// pictures consistent (cpic may be pic, epic may be cpic) and rebuilds what
// it changed; where to cut is worked out in image/pvcrop.cpp.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "lib/Pv/viewer/pvviewer.h"

namespace {

// Zoom and drag draw with an inverting GC through one of the eight plane
// masks, advancing while the pointer rests so the outline blinks.
struct XorDraw {
  int mask = 0;
  // Changes the shared theGC for as long as the object lives. The callers therefore close its
  // scope before CropRedisplay, so that the destructor has restored plain copying on all planes
  // before anything else is drawn.
  XorDraw() {
    XSetFunction(theDisp, theGC, GXinvert);
    XSetPlaneMask(theDisp, theGC, xorMasks[0]);
  }
  ~XorDraw() {
    XSetFunction(theDisp, theGC, GXcopy);
    XSetPlaneMask(theDisp, theGC, AllPlanes);
  }
  // Inverting twice restores the pixels, so the same call both draws and erases. The pair must use
  // the same rectangle and the same plane mask, or traces stay on the screen.
  void rect(int x, int y, int w, int h) const {
    XDrawRectangle(theDisp, mainW, theGC, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  void blink(int x, int y, int w, int h) {
    rect(x, y, w, h);
    // The old outline is erased under the old mask before this step, and the new one is drawn
    // under the new mask. The index wraps from 7 to 0.
    mask = (mask + 1) & 7;
    XSetPlaneMask(theDisp, theGC, xorMasks[mask]);
    rect(x, y, w, h);
    XFlush(theDisp);
    Timer(100);
  }
  void flash(int x, int y, int w, int h) const {
    // An even number of draws, so the outline shows twice and the window ends as it began. The
    // callers erase their own outline first.
    for (int i = 0; i < 4; ++i) {
      rect(x, y, w, h);
      XFlush(theDisp);
      Timer(100);
    }
  }
};

bool query(int *x, int *y, unsigned *mask) {
  Window rw, cw;
  int rx, ry;
  return XQueryPointer(theDisp, mainW, &rw, &cw, &rx, &ry, x, y, mask);
}

// Follows the pointer while Control and the button are held; true when
// the button was released with Control still held (false: cancelled).
template <typename Move>
bool track(unsigned button, XorDraw &xd, int *ox, int *oy, int w, int h, Move move) {
  int mx, my;
  unsigned mask;
  // A failed pointer query ends the loop and counts as a cancel.
  while (query(&mx, &my, &mask)) {
    // Tested before the button, so letting go of both between two polls cancels.
    if (!(mask & ControlMask)) return false;
    if (!(mask & button)) return true;
    int nx = *ox, ny = *oy;
    move(mx, my, mask, &nx, &ny);
    if (nx != *ox || ny != *oy) {
      xd.rect(*ox, *oy, w, h);
      *ox = nx, *oy = ny;
      xd.rect(*ox, *oy, w, h);
    } else {
      xd.blink(*ox, *oy, w, h);
    }
  }
  return false;
}

void zoom_in(int ex, int ey) {
  int x, y, w, h;
  PVzoomInRect(ex, ey, &x, &y, &w, &h);
  // Converts two opposite corners and takes the size from their distance. The 1 is subtracted
  // because XDrawRectangle covers one pixel more than the width and height it is given.
  auto disp = [](int px, int py, int pw, int ph, int *dx, int *dy, int *dw, int *dh) {
    int x2, y2;
    CoordP2E(px, py, dx, dy);
    CoordP2E(px + pw, py + ph, &x2, &y2);
    *dw = x2 - *dx - 1;
    *dh = y2 - *dy - 1;
  };
  int dx, dy, dw, dh;
  disp(x, y, w, h, &dx, &dy, &dw, &dh);
  bool released;
  {
    XorDraw xd;
    xd.rect(dx, dy, dw, dh);
    released = track(Button1Mask, xd, &dx, &dy, dw, dh, [&](int mx, int my, unsigned, int *nx, int *ny) {
      // Updates the captured x, y, w and h, so after release they hold the last rectangle for
      // CropRedisplay. The new display size is dropped, and the outline keeps its first size while
      // it moves.
      PVzoomInRect(mx, my, &x, &y, &w, &h);
      int nw, nh;
      disp(x, y, w, h, nx, ny, &nw, &nh);
    });
    xd.rect(dx, dy, dw, dh);
    if (released) xd.flash(dx, dy, dw, dh);
  }
  // An outline lying wholly outside the window leaves the picture as it is.
  if (released && dx < eWIDE && dy < eHIGH && dx + dw >= 0 && dy + dh >= 0) CropRedisplay(x, y, w, h, 1);
}

void zoom_out() {
  // The whole picture is already shown, so there is nothing to zoom out to.
  if (cpic == pic) {
    XBell(theDisp, 0);
    return;
  }
  int x, y, w, h;
  PVzoomOutRect(&x, &y, &w, &h);
  CropRedisplay(x, y, w, h, 1);
}

void drag(int ex, int ey) {
  int ox = 0, oy = 0;
  bool released;
  {
    XorDraw xd;
    xd.rect(ox, oy, eWIDE - 1, eHIGH - 1);
    released = track(Button2Mask, xd, &ox, &oy, eWIDE - 1, eHIGH - 1,
                     [&](int mx, int my, unsigned mask, int *nx, int *ny) {
                       int dx = mx - ex, dy = my - ey;
                       // Shift keeps the larger movement only: 10 across and -4 down becomes 10
                       // and 0. A tie moves vertically.
                       if (mask & ShiftMask) {
                         if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy))
                           dy = 0;
                         else
                           dx = 0;
                       }
                       int cx, cy;
                       PVdragOrigin(dx, dy, &cx, &cy);
                       // Back to the display offset that origin stands for.
                       CoordP2E(2 * cXOFF - cx, 2 * cYOFF - cy, nx, ny);
                     });
    xd.rect(ox, oy, eWIDE - 1, eHIGH - 1);
    if (released) xd.flash(ox, oy, eWIDE - 1, eHIGH - 1);
  }
  if (!released) return;
  int nx, ny;
  PVdragOrigin(ox, oy, &nx, &ny);
  // The outline's offset has already been limited to the picture, so a drag against an edge can
  // end at the old origin and needs no redraw.
  if (nx != cXOFF || ny != cYOFF) CropRedisplay(nx, ny, cWIDE, cHIGH, 1);
}

}  // namespace

// The zoom-in rectangle (picture coordinates) for display point (ex, ey).
void PVzoomInRect(int ex, int ey, int *x, int *y, int *w, int *h) {
  int px, py;
  CoordE2P(ex, ey, &px, &py);
  *w = (cWIDE + 1) / 2;
  *h = (cHIGH + 1) / 2;
  *x = px - *w / 2;
  *y = py - *h / 2;
  // The right and bottom limits come before the zero limits, so a negative result still ends at 0.
  // The size is half the crop rounded up: 101 wide gives 51.
  if (*x > pWIDE - *w) *x = pWIDE - *w;
  if (*y > pHIGH - *h) *y = pHIGH - *h;
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

// The zoom-out rectangle: the display picture grown by half its size on
// every side, in picture coordinates, kept inside the picture.
void PVzoomOutRect(int *x, int *y, int *w, int *h) {
  int x2, y2;
  // From half a display before the origin to half a display past the end: a 400 pixel width spans
  // -200 to 600, twice the width shown.
  CoordE2P(-eWIDE / 2, -eHIGH / 2, x, y);
  CoordE2P(3 * eWIDE / 2, 3 * eHIGH / 2, &x2, &y2);
  *w = x2 - *x;
  *h = y2 - *y;
  if (*w < 1) *w = 1;
  if (*w > pWIDE) *w = pWIDE;
  if (*h < 1) *h = 1;
  if (*h > pHIGH) *h = pHIGH;
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
  // The size was limited to the picture above, so this shift can't make the origin negative.
  if (*x + *w > pWIDE) *x = pWIDE - *w;
  if (*y + *h > pHIGH) *y = pHIGH - *h;
}

// The crop origin a drag by display offset (dx, dy) gives, kept so the
// crop rectangle stays inside the picture.
void PVdragOrigin(int dx, int dy, int *nx, int *ny) {
  int px, py;
  // The point is mirrored about the crop origin, since the crop moves against the drag: with cXOFF
  // 100 and px 120 the new origin is 80.
  CoordE2P(dx, dy, &px, &py);
  *nx = 2 * cXOFF - px;
  *ny = 2 * cYOFF - py;
  if (*nx > pWIDE - cWIDE) *nx = pWIDE - cWIDE;
  if (*ny > pHIGH - cHIGH) *ny = pHIGH - cHIGH;
  if (*nx < 0) *nx = 0;
  if (*ny < 0) *ny = 0;
}

// Leaves the display picture freed and only its new size set in eWIDE and eHIGH. CropRedisplay
// builds the picture from that size afterwards.
void DoCrop(int x, int y, int w, int h) {
  if (!pic || pWIDE < 1 || pHIGH < 1) return;
  PVclampCrop(pWIDE, pHIGH, &x, &y, &w, &h);

  FreeEpic();
  // When nothing is cropped cpic is the same memory as pic, which must survive, so only a separate
  // copy is freed.
  if (cpic && cpic != pic) free(cpic);
  cpic = nullptr;
  const int oldcw = cWIDE, oldch = cHIGH, oldew = eWIDE, oldeh = eHIGH;
  cXOFF = x, cYOFF = y, cWIDE = w, cHIGH = h;
  if (DEBUG) fprintf(stderr, "DoCrop(): cropping to %dx%d rectangle at %d,%d\n", cWIDE, cHIGH, cXOFF, cYOFF);

  if (cWIDE == pWIDE && cHIGH == pHIGH) {
    cpic = pic;
    cXOFF = cYOFF = 0;
  } else {
    const int b = picType == PIC8 ? 1 : 3;
    cpic = PVallocPixelsUnset(static_cast<size_t>(cWIDE) * cHIGH * b);  // filled whole below
    if (!cpic) {
      fprintf(stderr, "%s: unable to allocate memory for cropped image\n", cmd);
      // Without memory for the copy, the crop falls back to the whole picture. eWIDE and eHIGH
      // keep their earlier values because the scaling below is skipped.
      WUnCrop();
      cpic = pic;
      cXOFF = cYOFF = 0;
      cWIDE = pWIDE;
      cHIGH = pHIGH;
      SetCropString();
      return;
    }
    GenerateCpic();
  }
  SetCropString();
  BTSetActive(&but[BUT_UNCROP], cpic != pic);

  if (oldcw > 0 && oldch > 0) {
    // Keeps the magnification of each axis: 400 display pixels for a 200 wide crop become 100 for
    // a 50 wide one. Truncation can give 0, which is raised to 1 below.
    eWIDE = static_cast<int>(static_cast<double>(oldew) / oldcw * cWIDE);
    eHIGH = static_cast<int>(static_cast<double>(oldeh) / oldch * cHIGH);
  } else {
    eWIDE = cWIDE, eHIGH = cHIGH;
  }
  if (eWIDE > maxWIDE || eHIGH > maxHIGH) fit_max(cWIDE, cHIGH, &eWIDE, &eHIGH);
  if (eWIDE < 1) eWIDE = 1;
  if (eHIGH < 1) eHIGH = 1;
}

void CropRedisplay(int x, int y, int w, int h, int keepSize) {
  const int oldx = cXOFF, oldy = cYOFF, oldew = eWIDE, oldeh = eHIGH;
  DoCrop(x, y, w, h);
  // DoCrop has rescaled the display size. Zoom and drag put the old one back, so the new rectangle
  // fills the same window.
  if (keepSize) eWIDE = oldew, eHIGH = oldeh;
  GenerateEpic(eWIDE, eHIGH);
  if (useroot || keepSize) {
    DrawEpic();
  } else {
    WCrop(eWIDE, eHIGH, cXOFF - oldx, cYOFF - oldy);
    CreateXImage();
  }
  SetCursors(-1);
}

int Crop() {
  if (!HaveSelection()) return 0;
  int x, y, w, h;
  // Read before the selection is switched off, while its rectangle is still there to be asked for.
  GetSelRCoords(&x, &y, &w, &h);
  EnableSelection(0);
  CropRedisplay(x, y, w, h, 0);
  return 1;
}

int UnCrop() {
  if (!pic || cpic == pic) return 0;
  BTSetActive(&but[BUT_UNCROP], 0);
  if (epicMode == 2) {
    epicMode = 0;
    SetEpicMode();
  }
  // Worked out before cWIDE and cHIGH are reset, to keep the present magnification: a 1000 wide
  // picture with a 200 wide crop shown at 300 gives 1500. The product is taken in long long so
  // that it can't overflow an int.
  int w = cWIDE > 0 ? static_cast<int>(static_cast<long long>(pWIDE) * eWIDE / cWIDE) : pWIDE;
  int h = cHIGH > 0 ? static_cast<int>(static_cast<long long>(pHIGH) * eHIGH / cHIGH) : pHIGH;
  FreeEpic();
  if (cpic && cpic != pic) free(cpic);
  if (w > maxWIDE || h > maxHIGH) fit_max(pWIDE, pHIGH, &w, &h);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  cpic = pic;
  cXOFF = cYOFF = 0;
  cWIDE = pWIDE;
  cHIGH = pHIGH;
  GenerateEpic(w, h);
  CreateXImage();
  WUnCrop();
  SetCropString();
  return 1;
}

void AutoCrop() {
  const int oldx = cXOFF, oldy = cYOFF;
  if (DoAutoCrop()) {
    if (useroot) {
      DrawEpic();
    } else {
      CreateXImage();
      WCrop(eWIDE, eHIGH, cXOFF - oldx, cYOFF - oldy);
    }
  }
  SetCursors(-1);
}

int DoAutoCrop() {
  if (!cpic || cWIDE < 1 || cHIGH < 1) return 0;
  PvHeldRows rows(cpic, picType, cWIDE, cHIGH, rMap, gMap, bMap);
  int x, y, w, h;
  if (PVautoCropBounds(rows, &x, &y, &w, &h) != 1) return 0;
  // The bounds are relative to the cropped picture, so its offset is added to get picture
  // coordinates.
  DoCrop(cXOFF + x, cYOFF + y, w, h);
  return 1;
}

void DoZoom(int x, int y, int button, XEvent *) {
  // Points outside the display picture are ignored without a bell.
  if (x < 0 || y < 0 || x >= eWIDE || y >= eHIGH) return;
  switch (button) {
    case Button1: zoom_in(x, y); break;
    case Button2: drag(x, y); break;
    case Button3: zoom_out(); break;
    default: XBell(theDisp, 0); break;
  }
}
