// The selection rectangle: a marked area of the picture, drawn as an
// inverted outline on the main window, dragged out, moved and pulled by its
// handles with the pointer, and the conversions between picture, cropped
// and display coordinates.
#include <cstdlib>
#include <utility>

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvviewer.h"

namespace {

// Holds the selection in picture coordinates in pvSel and shows it by inverting pixels, so drawing
// the same outline twice removes it. DoSelection sorts out a button press and passes it to
// rubberBand, dragHandle or dragSelection, each of which polls the pointer until release. The
// rectangle, style, tracking flag and mask must therefore stay unchanged between drawing an
// outline and erasing it, or traces remain on the window. Coordinates pass from picture to cropped
// picture to display and back, with rounding chosen for each direction.
Time lastClickTime;
// Starts as something other than Button1, so the first press cannot count as a double click.
unsigned lastClickButton = 3;

// Also false when the pointer query fails, which ends the drag loops as a release does. The mask
// is handed back for the Shift and Control tests.
bool pointerDown(Window win, unsigned button, int *x, int *y, unsigned *mask) {
  return PVqueryPointer(win, x, y, mask) && (*mask & button);
}

// The right and bottom edges are exclusive: x 10 with width 5 covers 10 to 14.
bool inside(int px, int py) {
  return pvSel.on && px >= pvSel.x && px < pvSel.x + pvSel.w && py >= pvSel.y && py < pvSel.y + pvSel.h;
}

// Expects a visible outline and leaves one, drawn with the next mask. The pause sets the pace of a
// drag loop while the pointer rests.
void blink() {
  DrawSelection(0);
  DrawSelection(1);
  XFlush(theDisp);
  Timer(100);
}

// Erases the outline, stores the new rectangle and draws it with the next
// mask; an unchanged rectangle blinks.
void moveTo(int x, int y, int w, int h) {
  if (x == pvSel.x && y == pvSel.y && w == pvSel.w && h == pvSel.h) {
    blink();
    return;
  }
  // Must precede the assignments, because DrawSelection works out what to invert from pvSel.
  DrawSelection(0);
  pvSel.x = x;
  pvSel.y = y;
  pvSel.w = w;
  pvSel.h = h;
  DrawSelection(1);
  XFlush(theDisp);
}

// Rectangles that merely touch along an edge do not overlap.
bool overlapsCrop() {
  return pvSel.x < cXOFF + cWIDE && pvSel.x + pvSel.w > cXOFF && pvSel.y < cYOFF + cHIGH && pvSel.y + pvSel.h > cYOFF;
}

// Starts from an empty rectangle, for which DrawSelection draws nothing, so the first erase in the
// loop is harmless. A press released without movement leaves no selection.
void rubberBand(XButtonEvent *ev) {
  const int sx = ev->x, sy = ev->y;
  pvSel.x = pvSel.y = pvSel.w = pvSel.h = 0;
  pvSel.on = 0;
  pvSel.tracking = 1;
  int ex, ey;
  unsigned mask;
  while (pointerDown(mainW, Button1Mask, &ex, &ey, &mask)) {
    if (ex == sx && ey == sy) continue;
    int x1, y1, x2, y2;
    CoordE2P(sx, sy, &x1, &y1);
    CoordE2P(ex, ey, &x2, &y2);
    const int ax = x1, ay = y1;  // the press point, kept when made square
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // Both end pixels belong to the selection: dragging from 10 to 14 gives width 5.
    int x = x1, y = y1, w = x2 - x1 + 1, h = y2 - y1 + 1;
    if (mask & ShiftMask) {
      // Shift makes a square of the shorter side with the press point as a fixed corner. From
      // (10,10) to (4,7) the box is 7 by 4, so the side is 4 and x becomes 10 - 4 + 1 = 7.
      const int side = w < h ? w : h;
      if (x < ax) x = ax - side + 1;
      if (y < ay) y = ay - side + 1;
      w = h = side;
    }
    // Cuts off the part left of the picture. The width can drop to zero or below here, in which
    // case the selection does not count as on.
    if (x < 0) {
      w += x;
      x = 0;
    }
    if (x > pWIDE - 1) x = pWIDE - 1;
    if (w > pWIDE - x) w = pWIDE - x;
    if (y < 0) {
      h += y;
      y = 0;
    }
    if (y > pHIGH - 1) y = pHIGH - 1;
    if (h > pHIGH - y) h = pHIGH - y;
    if (x != pvSel.x || y != pvSel.y || w != pvSel.w || h != pvSel.h) {
      DrawSelection(0);
      pvSel.x = x, pvSel.y = y, pvSel.w = w, pvSel.h = h;
      DrawSelection(1);
      pvSel.on = w > 0 && h > 0;
      XFlush(theDisp);
    } else {
      blink();
    }
  }
  // Erases the outline while tracking is still set, because clearing the flag adds handles to what
  // DrawSelection inverts.
  DrawSelection(0);
  pvSel.tracking = 0;
  if (pvSel.w > 0 && pvSel.h > 0) EnableSelection(1);
  else pvSel.on = 0;
}

// Returns 0 when the press hit no handle or the outline is under 9 display pixels in a direction,
// and DoSelection then moves the whole selection instead. The handle sizes belong with those drawn
// in DrawSelection.
int dragHandle(XButtonEvent *ev) {
  int x1, y1, x2, y2;
  CoordP2E(pvSel.x, pvSel.y, &x1, &y1);
  CoordP2E(pvSel.x + pvSel.w, pvSel.y + pvSel.h, &x2, &y2);
  const int sx = x2 - x1, sy = y2 - y1;
  int hs;
  if (sx >= 35 && sy >= 35) hs = 7;
  else if (sx >= 20 && sy >= 20) hs = 5;
  else if (sx >= 9 && sy >= 9) hs = 3;
  else return 0;
  const int ex = ev->x, ey = ev->y;
  int hx = -1, hy = -1;  // 0 low edge, 1 middle, 2 high edge
  if (ex >= x1 && ex < x1 + hs) hx = 0;
  else if (abs(ex - (x1 + sx / 2)) <= hs / 2) hx = 1;
  else if (ex >= x2 - hs && ex < x2) hx = 2;
  if (ey >= y1 && ey < y1 + hs) hy = 0;
  else if (abs(ey - (y1 + sy / 2)) <= hs / 2) hy = 1;
  else if (ey >= y2 - hs && ey < y2) hy = 2;
  if (hx < 0 || hy < 0 || (hx == 1 && hy == 1)) return 0;

  const bool left = hx == 0, right = hx == 2, top = hy == 0, bottom = hy == 2;
  const double ratio = pvSel.h ? static_cast<double>(pvSel.w) / pvSel.h : 1.0;
  // Distance from the pointer to the edge being pulled, kept during the drag so the edge does not
  // jump at the start.
  const int offx = (left ? x1 : right ? x2 : ex) - ex, offy = (top ? y1 : bottom ? y2 : ey) - ey;
  // Removes the outline in its old style; the second call below draws it in the new one.
  DrawSelection(0);
  pvSel.style = 1;
  pvSel.tracking = 1;
  DrawSelection(0);
  int px, py;
  unsigned mask;
  while (pointerDown(mainW, Button1Mask, &px, &py, &mask)) {
    int nx, ny;
    RoundE2P(px + offx, py + offy, &nx, &ny);
    int x = pvSel.x, y = pvSel.y, w = pvSel.w, h = pvSel.h;
    const int rx = x + w, by = y + h;
    if (left) {
      x = nx < rx - 1 ? nx : rx - 1;
      w = rx - x;
    } else if (right) {
      w = nx - x;
    }
    if (top) {
      y = ny < by - 1 ? ny : by - 1;
      h = by - y;
    } else if (bottom) {
      h = ny - y;
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // Shift forces a square and Control keeps the ratio from the start of the drag, so 40 by 20
    // pulled to width 60 gets height 30. Width leads unless a top or bottom middle handle is
    // pulled. With a top handle, y is shifted to hold the lower edge.
    if (mask & ShiftMask) {
      if (left || right) {
        if (top) y = y + h - w;
        h = w;
      } else {
        w = h;
      }
    } else if (mask & ControlMask) {
      if (left || right) {
        const int nh = static_cast<int>(w / ratio);
        if (top) y = y + h - nh;
        h = nh;
      } else {
        w = static_cast<int>(h * ratio);
      }
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    moveTo(x, y, w, h);
  }
  // Erases while style 1 is still set. The selection returns only if it overlaps the visible crop.
  EnableSelection(0);
  pvSel.style = 0;
  pvSel.tracking = 0;
  if (overlapsCrop()) EnableSelection(1);
  return 1;
}

void dragSelection(XButtonEvent *ev, unsigned button, int contents) {
  int px0, py0;
  CoordE2P(ev->x, ev->y, &px0, &py0);
  const int offx = px0 - pvSel.x, offy = py0 - pvSel.y;
  const int ox = pvSel.x, oy = pvSel.y;
  DrawSelection(0);
  pvSel.style = 1;
  pvSel.tracking = 1;
  DrawSelection(0);
  int ex, ey;
  unsigned mask, lastmask = 0;
  while (pointerDown(mainW, button == 1 ? Button1Mask : Button2Mask, &ex, &ey, &mask)) {
    lastmask = mask;
    int px, py;
    CoordE2P(ex, ey, &px, &py);
    int nx = px - offx, ny = py - offy;
    // Shift allows movement only along the axis with the larger distance from the press; on a tie
    // the selection goes back to its start.
    if (mask & ShiftMask) {
      const int dx = abs(px - px0), dy = abs(py - py0);
      if (dx > dy) ny = oy;
      else if (dy > dx) nx = ox;
      else nx = ox, ny = oy;
    }
    moveTo(nx, ny, pvSel.w, pvSel.h);
  }
  DrawSelection(0);
  pvSel.style = 0;
  pvSel.tracking = 0;
  SetCursors(-1);
  if (!overlapsCrop()) {
    pvSel.on = 0;
    EnableSelection(0);
    return;
  }
  EnableSelection(1);
  if (contents) {
    // Taking the old area as a block yields none here, so the contents are
    // not moved; with a block the old place would be cleared unless Control
    // was held at the release.
    (void)lastmask;
  }
  // The drag may carry the rectangle partly off the picture, so it is trimmed once, after the
  // release.
  int x = pvSel.x, y = pvSel.y, w = pvSel.w, h = pvSel.h;
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  DrawSelection(0);
  pvSel.x = x, pvSel.y = y, pvSel.w = w, pvSel.h = h;
  EnableSelection(1);
}

}  // namespace

// ---- coordinates

void CoordP2C(int x, int y, int *cx, int *cy) {
  *cx = x - cXOFF;
  *cy = y - cYOFF;
}

void CoordC2P(int x, int y, int *px, int *py) {
  *px = x + cXOFF;
  *py = y + cYOFF;
}

// Rounded away from zero, so a picture pixel's display edge is never left
// of where it starts.
static int c2e(int v, int e, int c) {
  if (c <= 0) return 0;
  // Formed in 64 bits so large sizes do not overflow. With 10 pixels shown as 15, pixel 3 starts
  // at 5 and -3 gives -5.
  const long long n = static_cast<long long>(v) * e;
  return static_cast<int>(v >= 0 ? (n + c - 1) / c : (n - c + 1) / c);
}

static int e2c(int v, int c, int e) {
  if (e <= 0) return 0;
  int r = static_cast<int>(static_cast<long long>(v) * c / e);
  // Division truncates toward zero, so without this a point just left of the picture would share
  // pixel 0.
  if (v < 0) --r;
  return r;
}

void CoordC2E(int x, int y, int *ex, int *ey) {
  *ex = c2e(x, eWIDE, cWIDE);
  *ey = c2e(y, eHIGH, cHIGH);
}

void CoordE2C(int x, int y, int *cx, int *cy) {
  *cx = e2c(x, cWIDE, eWIDE);
  *cy = e2c(y, cHIGH, eHIGH);
}

// Picture and display coordinates through the crop rectangle: the
// cropped-picture conversions above after or before the offset, so a
// picture pixel's display edge rounds away from zero and a display point
// left of or above the picture lands on the picture pixel it lies in.
void CoordP2E(int px, int py, int *ex, int *ey) {
  int cx, cy;
  CoordP2C(px, py, &cx, &cy);
  CoordC2E(cx, cy, ex, ey);
}

void CoordE2P(int ex, int ey, int *px, int *py) {
  int cx, cy;
  CoordE2C(ex, ey, &cx, &cy);
  CoordC2P(cx, cy, px, py);
}

// Rounds to the nearest pixel boundary, which suits pulled edges. With 10 pixels shown as 40,
// display 6 gives 2 where e2c gives 1.
void RoundE2P(int x, int y, int *px, int *py) {
  auto r = [](int v, int c, int e) {
    if (e <= 0) return 0;
    int q = static_cast<int>((static_cast<long long>(v) * c + e / 2) / e);
    if (v < 0) --q;
    return q;
  };
  *px = r(x, cWIDE, eWIDE) + cXOFF;
  *py = r(y, cHIGH, eHIGH) + cYOFF;
}

// ---- operations

void PVsetSelRect(int x, int y, int w, int h) {
  // Only stores the values; an outline on the screen has to be erased before this.
  pvSel.x = x;
  pvSel.y = y;
  pvSel.w = w;
  pvSel.h = h;
}

// The closing DrawSelection inverts the outline whichever way on is set. It thus shows a hidden
// outline or hides a visible one, and calls must match what is on the screen.
void EnableSelection(int on) {
  pvSel.on = on;
  BTSetActive(&but[BUT_CROP], on);
  BTSetActive(&but[BUT_CUT], on);
  BTSetActive(&but[BUT_COPY], on);
  BTSetActive(&but[BUT_CLEAR], on);
  SetSelectionString();
  DrawSelection(0);
}

// Inverts the outline in the planes of the current mask, so a repeat with next 0 undoes it. A
// nonzero next first steps through the eight masks. It does not look at pvSel.on.
void DrawSelection(int next) {
  if (!mainW || !theDisp || !theGC) return;
  if (next) pvSel.mask = (pvSel.mask + 1) & 7;
  int x1, y1, x2, y2;
  CoordP2E(pvSel.x, pvSel.y, &x1, &y1);
  CoordP2E(pvSel.x + pvSel.w, pvSel.y + pvSel.h, &x2, &y2);
  const int a = x2 - x1 - 1, b = y2 - y1 - 1;
  if (a <= 0 || b <= 0) return;

  XSetPlaneMask(theDisp, theGC, xorMasks[pvSel.mask]);
  XSetFunction(theDisp, theGC, GXinvert);
  if (a < 3 || b < 3) {
    XFillRectangle(theDisp, mainW, theGC, x1, y1, a, b);
  } else if (pvSel.style == 2) {
    XFillRectangle(theDisp, mainW, theGC, x1, y1, a, b);
  } else {
    if (pvSel.style != 1) {
      // When the left and right edges both lie outside the window, a line through the middle
      // stands in for them; the next line does the same for top and bottom.
      if (x1 < 0 && x1 + a > eWIDE) XDrawLine(theDisp, mainW, theGC, eWIDE / 2, y1, eWIDE / 2, y1 + b);
      if (y1 < 0 && y1 + b > eHIGH) XDrawLine(theDisp, mainW, theGC, x1, eHIGH / 2, x1 + a, eHIGH / 2);
    }
    // An edge that would fall just past the window is drawn one pixel further in.
    const int aw = x1 + a == eWIDE ? a - 1 : a, gh = y1 + b == eHIGH ? b - 1 : b;
    XDrawRectangle(theDisp, mainW, theGC, x1, y1, aw, gh);
    if (pvSel.style == 0 && !pvSel.tracking) {
      int side = 0, len = 0, half = 0;
      if (aw >= 35 && gh >= 35) side = 6, len = 7, half = 3;
      else if (aw >= 20 && gh >= 20) side = 4, len = 5, half = 2;
      else if (aw < 9 || gh < 9) side = 0;
      else side = 2, len = 3, half = 1;
      if (side) {
        // The handles lie inside the outline without touching its lines, since pixels inverted
        // twice would vanish.
        XFillRectangle(theDisp, mainW, theGC, x1 + 1, y1 + 1, side, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + aw - side, y1 + 1, side, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + 1, y1 + gh - side, side, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + aw - side, y1 + gh - side, side, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + aw / 2 - half, y1 + 1, len, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + aw / 2 - half, y1 + gh - side, len, side);
        XFillRectangle(theDisp, mainW, theGC, x1 + 1, y1 + gh / 2 - half, side, len);
        XFillRectangle(theDisp, mainW, theGC, x1 + aw - side, y1 + gh / 2 - half, side, len);
      }
    } else if (pvSel.style == 1) {
      XDrawLine(theDisp, mainW, theGC, x1 + 1, y1 + 1, x1 + aw - 1, y1 + gh - 1);
      XDrawLine(theDisp, mainW, theGC, x1 + 1, y1 + gh - 1, x1 + aw - 1, y1 + 1);
    }
  }
  // Restores the shared theGC, or later drawing would go on inverting.
  XSetFunction(theDisp, theGC, GXcopy);
  XSetPlaneMask(theDisp, theGC, AllPlanes);
}

// Returns 1 when the press was used up. Starting a new rectangle returns 0 even though the drag
// has already run.
int DoSelection(XButtonEvent *ev) {
  if (ev->type != ButtonPress || ev->window != mainW) return 0;
  int px, py;
  CoordE2P(ev->x, ev->y, &px, &py);
  const bool in = inside(px, py);
  // X event times are in milliseconds. Each press becomes the new reference, so a quick third
  // press counts as another double click.
  const bool dbl = ev->button == Button1 && lastClickButton == Button1 && ev->time - lastClickTime < 500;
  lastClickTime = ev->time;
  lastClickButton = ev->button;

  if (ev->button == Button1) {
    if (dbl) {
      if (in) {
        EnableSelection(0);
      } else {
        if (pvSel.on) EnableSelection(0);
        // A double click outside the selection marks the whole visible crop.
        PVsetSelRect(cXOFF, cYOFF, cWIDE, cHIGH);
        EnableSelection(1);
      }
      return 1;
    }
    if (in) {
      if (!dragHandle(ev)) dragSelection(ev, 1, 0);
      return 1;
    }
    if (pvSel.on) EnableSelection(0);
    rubberBand(ev);
    return 0;
  }
  if (ev->button == Button2 && in) {
    EnableSelection(0);
    int x = pvSel.x, y = pvSel.y, w = pvSel.w, h = pvSel.h;
    CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
    PVsetSelRect(x, y, w, h);
    if (w > 0 && h > 0) {
      EnableSelection(1);
      dragSelection(ev, 2, 1);
      return 1;
    }
  }
  return 0;
}

// Trims the result to the picture but keeps at least one pixel each way. An unchanged rectangle
// returns early and is not redrawn.
void MoveGrowSelection(int dx, int dy, int dw, int dh) {
  if (!pvSel.on) return;
  int x = pvSel.x + dx, y = pvSel.y + dy, w = pvSel.w + dw, h = pvSel.h + dh;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  CropRect2Rect(&x, &y, &w, &h, 0, 0, pWIDE, pHIGH);
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (x == pvSel.x && y == pvSel.y && w == pvSel.w && h == pvSel.h) return;
  DrawSelection(0);
  PVsetSelRect(x, y, w, h);
  EnableSelection(1);
}

// Each pass inverts once, so an even n leaves the outline as it was.
void BlinkSelection(int n) {
  if (!pvSel.on) return;
  for (int i = 0; i < n; ++i) {
    DrawSelection(0);
    XFlush(theDisp);
    Timer(100);
  }
}

void FlashSelection(int n) {
  if (!pvSel.on) return;
  const int style = pvSel.style;
  // Style 2 inverts the whole area instead of the outline; the old style is put back after the
  // last pass.
  pvSel.style = 2;
  for (int i = 0; i < n; ++i) {
    DrawSelection(0);
    XFlush(theDisp);
    Timer(100);
  }
  pvSel.style = style;
}
