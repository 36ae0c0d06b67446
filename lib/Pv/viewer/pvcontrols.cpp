// The viewer's own controls, drawn with plain Xlib into their owners'
// windows: push buttons, radio groups, check boxes, menu buttons with their
// pop-up rows, the dial and the scroll bar. Tracking polls the pointer while
// button 1 is held.
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "lib/Pv/viewer/pvviewer.h"

// While this is 0, rbDraw and CBRedraw return without drawing, RBClick and RBTrack answer 0, and
// MBTrack picks row 0 of an active menu that has rows. Push buttons, the dial and the scroll bar
// do not look at it.
int pvInteractive;
// When set, it stands in for XQueryPointer in the tracking loops below. It has to end a loop
// itself, by returning 0 or by clearing Button1Mask in the mask, and it must fill in the position
// and the mask whenever it returns nonzero.
int (*pvPointerHook)(Window win, int *x, int *y, unsigned *mask);

// Coordinates come back relative to `win`. XQueryPointer reports False when the pointer is on
// another screen than the window, and the tracking loops take that 0 as the end of the drag, just
// like a release.
int PVqueryPointer(Window win, int *x, int *y, unsigned *mask) {
  if (pvPointerHook) return pvPointerHook(win, x, y, mask);
  Window root, child;
  int rx, ry;
  return XQueryPointer(theDisp, win, &root, &child, &rx, &ry, x, y, mask) ? 1 : 0;
}

namespace {

Pixmap bevelStip;   // lower-right bevel of the two-colour look
Pixmap troughPix;   // trough of an active two-colour scroll bar
// Kept so that PVmakeStipples can tell when theDisp has been replaced: pixmap ids mean nothing on
// another connection.
Display *stipDisp;  // the display the pixmaps belong to

const unsigned char checker[] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};

// The right and bottom edges are outside: a box at x = 10 with w = 16 holds 10 to 25. Neighbouring
// boxes that share an edge therefore do not both claim a point on it.
bool inRect(int px, int py, int x, int y, int w, int h) { return px >= x && px < x + w && py >= y && py < y + h; }

// With no font loaded the layout falls back to an ascent of 10 and a descent of 3, so that heights
// and baselines still come out usable.
int fontAscent() { return mfinfo ? mfinfo->ascent : 10; }
int fontDescent() { return mfinfo ? mfinfo->descent : 3; }

// A label with its first tab and everything after it removed.
void labelText(const char *s, char *out, size_t size) {
  // A null label counts as an empty one. snprintf cuts a long label to the buffer and terminates
  // it, so the search for the tab stays inside the buffer.
  snprintf(out, size, "%s", s ? s : "");
  if (char *t = strchr(out, '\t')) *t = '\0';
}

// Centres the label in the box, in the foreground colour the caller has already set on the shared
// theGC. An inactive label is drawn through the dimStip stipple, which breaks up its strokes.
void drawLabel(Window win, int x, int y, int w, int h, const char *str, int active) {
  char buf[256];
  labelText(str, buf, sizeof buf);
  const int tx = x + w / 2 - StringWidth(buf) / 2;
  // DrawString wants a baseline, so half the font height is taken off the middle and the ascent
  // added back. With y = 0, h = 20, ascent 10 and descent 3 that is 10 - 6 + 10 = 14.
  const int ty = y + h / 2 - (fontAscent() + fontDescent()) / 2 + fontAscent();
  if (!active) {
    PVmakeStipples();
    XSetStipple(theDisp, theGC, dimStip);
    XSetFillStyle(theDisp, theGC, FillStippled);
  }
  DrawString(win, tx, ty, buf);
  // theGC is shared by the controls here, so a stippled fill style left behind would show up in
  // whatever is filled next.
  if (!active) XSetFillStyle(theDisp, theGC, FillSolid);
}

}  // namespace

// Creates the stipples on first use and is cheap to call again, so drawing code calls it just
// before it needs one. After a change of display the old ids are dropped without being freed,
// since they belonged to the other connection; troughPix is cleared too and gets rebuilt by
// setBackground.
void PVmakeStipples() {
  if (stipDisp != theDisp) {
    dimStip = bevelStip = troughPix = 0;
    stipDisp = theDisp;
  }
  if (!theDisp) return;
  const char *bits = reinterpret_cast<const char *>(checker);
  if (!dimStip) dimStip = XCreateBitmapFromData(theDisp, rootW, bits, 8, 8);
  if (!bevelStip) bevelStip = XCreateBitmapFromData(theDisp, rootW, bits, 8, 8);
}

// ---- push buttons

void BTCreate(ViewerButton *bp, Window win, int x, int y, int w, int h, const char *str, unsigned long fgc,
              unsigned long bgc, unsigned long hi, unsigned long lo) {
  *bp = ViewerButton{};
  // Nothing is drawn here; the caller follows up with BTRedraw. The label is kept as a pointer, so
  // the string has to live as long as the button.
  bp->win = win;
  bp->x = x;
  bp->y = y;
  bp->w = w;
  bp->h = h;
  bp->str = str;
  bp->fg = fgc;
  bp->bg = bgc;
  bp->hi = hi;
  bp->lo = lo;
  bp->active = 1;
  bp->bevel = 3;
}

void BTSetActive(ViewerButton *bp, int active) {
  // Compared as plain integers, so callers should stick to 0 and 1: going from 1 to 2 would count
  // as a change and redraw.
  if (bp->active == active) return;
  bp->active = active;
  BTRedraw(bp);
}

void BTRedraw(ViewerButton *bp) {
  if (!bp->win || !theDisp) return;  // a button that was never placed
  PVmakeStipples();
  // A button that goes inactive loses its lit state for good; it does not come back lit when it is
  // made active again.
  if (!bp->active) bp->lit = 0;
  // A lit button gets a bevel one pixel narrower in the two-colour look, so a bevel of 3 gives r =
  // 2. The clamp keeps a lit button with a bevel of 0 from turning the corner points inside out.
  int r = bp->bevel - (bp->lit ? 1 : 0);
  if (r < 0) r = 0;
  const Window win = bp->win;
  const int x = bp->x, y = bp->y, w = bp->w, h = bp->h;

  if (ctrlColor) {
    XSetForeground(theDisp, theGC, bp->bg);
    XFillRectangle(theDisp, win, theGC, x + 1, y + 1, w - 1, h - 1);
    Draw3dRect(win, x + 1, y + 1, w - 2, h - 2, 0, bp->bevel, bp->hi, bp->lo, bp->bg);
    XSetForeground(theDisp, theGC, bp->fg);
    XDrawRectangle(theDisp, win, theGC, x, y, w, h);
    if (bp->lit) XDrawRectangle(theDisp, win, theGC, x + 1, y + 1, w - 2, h - 2);
  } else {
    XSetForeground(theDisp, theGC, bp->bg);
    XFillRectangle(theDisp, win, theGC, x, y, w, h);
    XSetForeground(theDisp, theGC, bp->fg);
    XDrawRectangle(theDisp, win, theGC, x, y, w, h);

    // The lower and right sides of the bevel as one L-shaped polygon, mitred at the two ends. With
    // x = y = 0, w = 40, h = 20 and r = 3 it runs (0,20), (3,17), (37,17), (37,3), (40,0), (40,20)
    // and back. The inner corner makes it concave, hence Nonconvex below.
    XPoint tpts[7] = {{static_cast<short>(x), static_cast<short>(y + h)},
                      {static_cast<short>(x + r), static_cast<short>(y + h - r)},
                      {static_cast<short>(x + w - r), static_cast<short>(y + h - r)},
                      {static_cast<short>(x + w - r), static_cast<short>(y + r)},
                      {static_cast<short>(x + w), static_cast<short>(y)},
                      {static_cast<short>(x + w), static_cast<short>(y + h)},
                      {static_cast<short>(x), static_cast<short>(y + h)}};
    XSetStipple(theDisp, theGC, bevelStip);
    XSetFillStyle(theDisp, theGC, FillStippled);
    XFillPolygon(theDisp, win, theGC, tpts, 7, Nonconvex, CoordModeOrigin);
    XSetFillStyle(theDisp, theGC, FillSolid);

    // The face inside the bevel, outlined as a closed line; the four lines after it join its
    // corners to those of the button.
    XPoint ipts[5] = {{static_cast<short>(x + r), static_cast<short>(y + r)},
                      {static_cast<short>(x + r), static_cast<short>(y + h - r)},
                      {static_cast<short>(x + w - r), static_cast<short>(y + h - r)},
                      {static_cast<short>(x + w - r), static_cast<short>(y + r)},
                      {static_cast<short>(x + r), static_cast<short>(y + r)}};
    XDrawLines(theDisp, win, theGC, ipts, 5, CoordModeOrigin);
    XDrawLine(theDisp, win, theGC, x + 1, y + 1, x + r, y + r);
    XDrawLine(theDisp, win, theGC, x + 1, y + h - 1, x + r, y + h - r);
    XDrawLine(theDisp, win, theGC, x + w - 1, y + h - 1, x + w - r, y + h - r);
    XDrawLine(theDisp, win, theGC, x + w - 1, y + 1, x + w - r, y + r);
    if (bp->lit) {
      XDrawRectangle(theDisp, win, theGC, x + 2, y + 2, w - 4, h - 4);
      XDrawRectangle(theDisp, win, theGC, x + 1, y + 1, w - 2, h - 2);
    }
  }

  XSetForeground(theDisp, theGC, bp->fg);
  if (bp->pix) {
    // The picture is centred, with an odd leftover pixel going to the left and top: w = 40 and pw
    // = 15 give an offset of 26 / 2 = 13.
    const int bx = x + (w - bp->pw + 1) / 2, by = y + (h - bp->ph + 1) / 2;
    XSetBackground(theDisp, theGC, bp->bg);
    // A colour pixmap is copied as it is, which needs the same depth as the window. Otherwise
    // plane 1 is copied, its set bits in the foreground and its clear bits in the background,
    // which is why both colours were set just before.
    if (bp->colorpix)
      XCopyArea(theDisp, bp->pix, win, theGC, 0, 0, bp->pw, bp->ph, bx, by);
    else
      XCopyPlane(theDisp, bp->pix, win, theGC, 0, 0, bp->pw, bp->ph, bx, by, 1L);
    if (!bp->active) DimRect(win, bx, by, bp->pw, bp->ph, bp->bg);
  } else {
    drawLabel(win, x, y, w, h, bp->str, bp->active);
  }
}

// Shows the opposite lit state while the pointer is over the button and the old one while it is
// outside. The return value is 1 when the button was let go in the changed state. Since the change
// is shown before the first poll, a click that is already over by then still counts.
int BTTrack(ViewerButton *bp) {
  if (!bp->active) return 0;
  const int rval = bp->lit;
  bp->lit = !bp->lit;
  BTRedraw(bp);
  XFlush(theDisp);
  Timer(120);

  int px, py;
  unsigned mask;
  while (PVqueryPointer(bp->win, &px, &py, &mask) && (mask & Button1Mask)) {
    // The two branches redraw when the pointer crosses the edge, not on each poll, which keeps a
    // held button from flickering.
    const bool inside = inRect(px, py, bp->x, bp->y, bp->w, bp->h);
    if (bp->lit == rval && inside) {
      bp->lit = !rval;
      BTRedraw(bp);
      XFlush(theDisp);
    } else if (bp->lit != rval && !inside) {
      bp->lit = rval;
      BTRedraw(bp);
      XFlush(theDisp);
    }
  }
  // Worked out before lit is cleared below, or a plain button would report 0 for a good click. A
  // toggle keeps its new state: one that was lit ends with lit = 0 and also returns 1.
  const int result = bp->lit != rval;
  if (bp->lit && !bp->toggle) {
    bp->lit = 0;
    BTRedraw(bp);
    XFlush(theDisp);
  }
  return result;
}

// ---- radio groups

namespace {

// A radio button is a diamond in the 16 x 16 box whose top-left corner is
// (x, y), its label to the right.
constexpr int RB_SIZE = 16;

// Gives null for a negative n and for an n past the end, so callers need test just the pointer.
RBUTT *rbNth(RBUTT *rblist, int n) {
  RBUTT *p = rblist;
  for (int i = 0; p && i < n; ++i) p = p->next;
  return n < 0 ? nullptr : p;
}

// Corners in the order left, top, right, bottom, left, around the centre (x + 7, y + 7). For a
// button at (10, 10) with r = 7 they are (10,17), (17,10), (24,17), (17,24). rbDraw relies on the
// order: the first three points are the upper edges, the last three the lower.
void diamond(const RBUTT *rb, int r, XPoint pts[5]) {
  const short cx = static_cast<short>(rb->x + 7), cy = static_cast<short>(rb->y + 7), d = static_cast<short>(r);
  pts[0] = {static_cast<short>(cx - d), cy};
  pts[1] = {cx, static_cast<short>(cy - d)};
  pts[2] = {static_cast<short>(cx + d), cy};
  pts[3] = {cx, static_cast<short>(cy + d)};
  pts[4] = pts[0];
}

// Draws one radio button; `pressed` while the pointer holds it down.
void rbDraw(RBUTT *rb, bool pressed) {
  if (!pvInteractive || !rb->win || !theDisp) return;
  PVmakeStipples();
  const Window win = rb->win;
  XPoint outer[5], inner[5], dot[5];
  diamond(rb, 7, outer);
  diamond(rb, 6, inner);
  diamond(rb, 3, dot);
  XSetForeground(theDisp, theGC, rb->bg);
  XFillRectangle(theDisp, win, theGC, rb->x, rb->y, RB_SIZE, RB_SIZE);
  XFillPolygon(theDisp, win, theGC, outer, 5, Convex, CoordModeOrigin);
  // A selected button looks pressed in even when nobody holds it, so in colour the light and dark
  // edges swap for both cases.
  const bool sunken = rb->selected || pressed;
  if (ctrlColor) {
    // Light on the upper edges of a raised diamond, dark on the lower.
    for (XPoint *pts : {outer, inner}) {
      XSetForeground(theDisp, theGC, sunken ? rb->lo : rb->hi);
      XDrawLines(theDisp, win, theGC, pts, 3, CoordModeOrigin);
      XSetForeground(theDisp, theGC, sunken ? rb->hi : rb->lo);
      XDrawLines(theDisp, win, theGC, pts + 2, 3, CoordModeOrigin);
    }
  } else {
    XSetForeground(theDisp, theGC, rb->fg);
    XDrawLines(theDisp, win, theGC, outer, 5, CoordModeOrigin);
    if (pressed) XDrawLines(theDisp, win, theGC, inner, 5, CoordModeOrigin);
  }
  if (rb->selected) {
    XSetForeground(theDisp, theGC, rb->fg);
    XFillPolygon(theDisp, win, theGC, dot, 5, Convex, CoordModeOrigin);
    XDrawLines(theDisp, win, theGC, dot, 5, CoordModeOrigin);
  }
  // Dimming comes after the diamond and its dot so that it covers both, and before the label,
  // which drawLabel stipples by itself.
  if (!rb->active) DimRect(win, rb->x, rb->y, RB_SIZE, RB_SIZE, rb->bg);
  XSetForeground(theDisp, theGC, rb->fg);
  XSetBackground(theDisp, theGC, rb->bg);
  if (rb->str && *rb->str) {
    char buf[256];
    labelText(rb->str, buf, sizeof buf);
    const int tw = StringWidth(buf);
    XSetForeground(theDisp, theGC, rb->bg);
    XFillRectangle(theDisp, win, theGC, rb->x + RB_SIZE + 3, rb->y - 1, static_cast<unsigned>(tw + 4),
                   RB_SIZE + 2);
    XSetForeground(theDisp, theGC, rb->fg);
    // The box is exactly as wide as the text, so the centring in drawLabel cancels out and the
    // label starts at its left edge, 4 pixels right of the diamond's box.
    drawLabel(win, rb->x + RB_SIZE + 4, rb->y, tw, RB_SIZE, buf, rb->active);
  }
}

}  // namespace

RBUTT *RBCreate(RBUTT *rblist, Window win, int x, int y, const char *str, unsigned long fgc, unsigned long bgc,
                unsigned long hi, unsigned long lo) {
  // The zeroed memory leaves `next` null and the button unselected, which the list walks depend
  // on. The label pointer is kept, not copied.
  auto *rb = static_cast<RBUTT *>(calloc(1, sizeof(RBUTT)));
  if (!rb) {
    FatalError("couldn't malloc RBUTT");
    return nullptr;
  }
  rb->win = win;
  rb->x = x;
  rb->y = y;
  rb->str = str;
  rb->active = 1;
  rb->fg = fgc;
  rb->bg = bgc;
  rb->hi = hi;
  rb->lo = lo;
  // The first button of a group starts selected, and later ones are appended unselected. The
  // caller must keep the pointer from that first call as the list head, because what comes back is
  // the new button and not the head.
  if (!rblist) {
    rb->selected = 1;
  } else {
    RBUTT *p = rblist;
    while (p->next) p = p->next;
    p->next = rb;
  }
  return rb;
}

// A negative n redraws the whole group; an n past the end draws nothing.
void RBRedraw(RBUTT *rblist, int n) {
  if (n < 0) {
    for (RBUTT *p = rblist; p; p = p->next) rbDraw(p, false);
  } else if (RBUTT *p = rbNth(rblist, n)) {
    rbDraw(p, false);
  }
}

// Moves the selection in one step, so that a group with one selected button still has one
// afterwards. An n out of range, or the button already selected, changes nothing. The active flag
// is not consulted, so code can select a dimmed button; RBTrack is what keeps the user from it.
void RBSelect(RBUTT *rblist, int n) {
  RBUTT *sel = nullptr, *want = nullptr;
  int i = 0;
  for (RBUTT *p = rblist; p; p = p->next, ++i) {
    if (p->selected && !sel) sel = p;
    if (i == n) want = p;
  }
  if (!sel || !want || want == sel) return;
  sel->selected = 0;
  want->selected = 1;
  rbDraw(sel, false);
  rbDraw(want, false);
}

int RBWhich(RBUTT *rblist) {
  int i = 0;
  for (RBUTT *p = rblist; p; p = p->next, ++i)
    if (p->selected) return i;
  return -1;
}

int RBCount(RBUTT *rblist) {
  int n = 0;
  for (RBUTT *p = rblist; p; p = p->next) ++n;
  return n;
}

void RBSetActive(RBUTT *rblist, int n, int active) {
  RBUTT *p = rbNth(rblist, n);
  if (p && p->active != active) {
    p->active = active;
    rbDraw(p, false);
  }
}

// The button whose box holds the point, -1 for none; without the viewer
// every point answers 0.
int RBClick(RBUTT *rblist, int x, int y) {
  // The label is not part of the target, just the 16 x 16 box. Inactive buttons are reported as
  // well; RBTrack then turns them down.
  if (!pvInteractive) return 0;
  int i = 0;
  for (RBUTT *p = rblist; p; p = p->next, ++i)
    if (inRect(x, y, p->x, p->y, RB_SIZE, RB_SIZE)) return i;
  return -1;
}

// Follows the pointer while button 1 is held on a box of `size` at (x, y) of
// `win`, drawn pressed while the pointer is over it; true when the button was
// let go over the box.
static bool trackBox(Window win, int x, int y, int size, const std::function<void(bool)> &draw) {
  draw(true);
  XFlush(theDisp);
  Timer(75);
  // Starts out true to match the draw(true) above, so a click that ends before the first poll
  // counts as let go over the box.
  bool pressed = true;
  int px, py;
  unsigned mask;
  while (PVqueryPointer(win, &px, &py, &mask) && (mask & Button1Mask)) {
    const bool inside = inRect(px, py, x, y, size, size);
    if (inside != pressed) {
      pressed = inside;
      draw(pressed);
      XFlush(theDisp);
    }
  }
  return pressed;
}

// Tracked like a check box: 1 when the button was released over its box and
// became the group's selected one.
int RBTrack(RBUTT *rblist, int n) {
  if (!pvInteractive) return 0;
  RBUTT *rb = rbNth(rblist, n);
  if (!rb || !rb->active) return 0;
  const bool pressed = trackBox(rb->win, rb->x, rb->y, RB_SIZE, [rb](bool down) { rbDraw(rb, down); });
  // Drawn back in its resting look before RBSelect, which returns early when the group has nothing
  // to change. A release on the button that was already selected gives 0, so callers hear of real
  // changes.
  const bool was = rb->selected != 0;
  rbDraw(rb, false);
  if (pressed && !was) RBSelect(rblist, n);
  XFlush(theDisp);
  return pressed && !was ? 1 : 0;
}

// ---- check boxes

void CBCreate(CheckBox *cb, Window win, int x, int y, const char *str, unsigned long fgc, unsigned long bgc,
              unsigned long hi, unsigned long lo) {
  *cb = CheckBox{win, x, y, str, 0, 1, fgc, bgc, hi, lo};
}

// The frame one pixel inside the box. In two colours a press draws it in the foreground and
// letting go paints it over in the background, so the two calls must use the same rectangle.
static void cbFrame(CheckBox *cb, bool pressed) {
  if (ctrlColor) {
    Draw3dRect(cb->win, cb->x + 1, cb->y + 1, 14, 14, pressed ? 1 : 0, 2, cb->hi, cb->lo, cb->bg);
  } else {
    XSetForeground(theDisp, theGC, pressed ? cb->fg : cb->bg);
    XDrawRectangle(theDisp, cb->win, theGC, cb->x + 1, cb->y + 1, 14, 14);
  }
}

// The box, its mark when checked, and the label to its right.
void CBRedraw(CheckBox *cb) {
  if (!pvInteractive || !cb->win || !theDisp) return;
  PVmakeStipples();
  const Window win = cb->win;
  const int x = cb->x, y = cb->y;
  XSetForeground(theDisp, theGC, cb->bg);
  // XDrawRectangle with a size of 16 touches 17 pixels each way, so the fill has to be 17 to cover
  // the old outline, frame and tick.
  XFillRectangle(theDisp, win, theGC, x, y, 17, 17);
  XSetForeground(theDisp, theGC, cb->fg);
  XDrawRectangle(theDisp, win, theGC, x, y, 16, 16);
  cbFrame(cb, false);
  if (cb->val) {
    // A tick two pixels thick.
    XSetForeground(theDisp, theGC, cb->fg);
    for (int d = 0; d < 2; ++d) {
      XDrawLine(theDisp, win, theGC, x + 4, y + 8 + d, x + 7, y + 11 + d);
      XDrawLine(theDisp, win, theGC, x + 7, y + 11 + d, x + 12, y + 4 + d);
    }
  }
  if (!cb->active) DimRect(win, x + 1, y + 1, 15, 15, cb->bg);
  if (cb->str && *cb->str) {
    char buf[256];
    labelText(cb->str, buf, sizeof buf);
    const int tw = StringWidth(buf);
    XSetForeground(theDisp, theGC, cb->bg);
    // Wipes a strip a little wider and taller than the text, so a repaint does not draw over the
    // old label; this matters when a dimmed label becomes active or the other way round.
    XFillRectangle(theDisp, win, theGC, x + 19, y - 1, static_cast<unsigned>(tw + 6), 19);
    XSetForeground(theDisp, theGC, cb->fg);
    XSetBackground(theDisp, theGC, cb->bg);
    drawLabel(win, x + 21, y, tw, 17, buf, cb->active);
  }
}

void CBSetActive(CheckBox *cb, int active) {
  if (cb->active == active) return;
  cb->active = active;
  CBRedraw(cb);
}

// Just the box takes clicks, not the label, and trackBox in CBTrack is given the same 16-pixel
// square.
int CBClick(CheckBox *cb, int x, int y) { return inRect(x, y, cb->x, cb->y, 16, 16) ? 1 : 0; }

int CBTrack(CheckBox *cb) {
  if (!cb->active) return 0;
  int r = 0;
  if (trackBox(cb->win, cb->x, cb->y, 16, [cb](bool down) { cbFrame(cb, down); })) {
    // Flipped once, on a release over the box. The full redraw then adds or removes the tick.
    // After a release outside, trackBox has already restored the frame, so there is nothing left
    // to draw.
    cb->val = !cb->val;
    cbFrame(cb, false);
    CBRedraw(cb);
    r = 1;
  }
  XFlush(theDisp);
  return r;
}

// ---- menu buttons

void MBCreate(MenuButton *mb, Window win, int x, int y, int w, int h, const char *title, const char **list,
              int nlist, unsigned long fgc, unsigned long bgc, unsigned long hi, unsigned long lo) {
  *mb = MenuButton{};
  mb->win = win;
  mb->x = x;
  mb->y = y;
  mb->w = w;
  mb->h = h;
  mb->title = title;
  mb->active = 1;
  // The list and the title are kept as pointers and read at each drawing, so both have to outlive
  // the menu.
  mb->list = list;
  // Rows beyond PV_MENU_ROWS are dropped here, and the loops and index checks below go by this
  // capped count.
  mb->nlist = nlist < PV_MENU_ROWS ? nlist : PV_MENU_ROWS;
  mb->fg = fgc;
  mb->bg = bgc;
  mb->hi = hi;
  mb->lo = lo;

  XSetWindowAttributes xswa;
  xswa.background_pixel = bgc;
  xswa.border_pixel = fgc;
  xswa.save_under = True;
  xswa.override_redirect = True;
  if (pvInteractive) {
    // The pop-up lies over everything, outside its parent's bounds, and no
    // window manager frames it.
    mb->mwin = XCreateWindow(theDisp, rootW, x, y, w > 0 ? w : 1, h > 0 ? h : 1, 1, dispDEEP, InputOutput,
                             theVisual, CWBackPixel | CWBorderPixel | CWSaveUnder | CWOverrideRedirect, &xswa);
  } else {
    mb->mwin = XCreateWindow(theDisp, win, x, y, w > 0 ? w : 1, h > 0 ? h : 1, 2, dispDEEP, InputOutput,
                             theVisual, CWBackPixel | CWBorderPixel | CWSaveUnder, &xswa);
  }
  if (!mb->mwin) {
    FatalError("can't create popup menu window!");
    return;
  }
  // MBTrack and mbPosted repaint the rows on these exposures, since the first drawing may come
  // before the pop-up is really on the screen.
  XSelectInput(theDisp, mb->mwin, ExposureMask | VisibilityChangeMask);
  XSetTransientForHint(theDisp, mb->mwin, win);
}

void MBRedraw(MenuButton *mb) {
  if (!mb->win || !theDisp) return;
  const Window win = mb->win;
  const int x = mb->x, y = mb->y, w = mb->w, h = mb->h;
  XSetForeground(theDisp, theGC, mb->bg);
  XFillRectangle(theDisp, win, theGC, x + 1, y + 1, w - 1, h - 1);
  XSetForeground(theDisp, theGC, mb->fg);
  XDrawRectangle(theDisp, win, theGC, x, y, w, h);
  Draw3dRect(win, x + 1, y + 1, w - 2, h - 2, 0, 2, mb->hi, mb->lo, mb->bg);
  XSetForeground(theDisp, theGC, mb->fg);
  // A two-pixel shadow along the lower and right sides. It lies outside the button's own w by h,
  // so the owner must leave that room free.
  for (int i = 1; i <= 2; ++i) {
    XDrawLine(theDisp, win, theGC, x + 2, y + h + i, x + w + i, y + h + i);
    XDrawLine(theDisp, win, theGC, x + w + i, y + h + i, x + w + i, y + 2);
  }
  if (mb->pix) {
    const int bx = x + (w - mb->pw + 1) / 2, by = y + (h - mb->ph + 1) / 2;
    XSetBackground(theDisp, theGC, mb->bg);
    XCopyPlane(theDisp, mb->pix, win, theGC, 0, 0, mb->pw, mb->ph, bx, by, 1L);
    if (!mb->active) DimRect(win, bx, by, mb->pw, mb->ph, mb->bg);
    return;
  }
  const char *str = "";
  // A fixed title wins. Without one the button shows the first checked row, or row 0 when none is
  // checked, so its face follows the current choice.
  if (mb->title) {
    str = mb->title;
  } else if (mb->list && mb->nlist > 0) {
    int i = 0;
    while (i < mb->nlist && !mb->lit[i]) ++i;
    str = mb->list[i < mb->nlist ? i : 0];
  }
  drawLabel(win, x, y, w, h, str, mb->active);
}

void MBSetActive(MenuButton *mb, int active) {
  if (mb->active == active) return;
  mb->active = active;
  MBRedraw(mb);
}

int MBWhich(MenuButton *mb) {
  if (!mb->hascheck) return -1;
  for (int i = 0; i < mb->nlist; ++i)
    if (mb->lit[i]) return i;
  return -1;
}

// For menus with check marks where one row is chosen: the other marks are cleared first. The
// button is repainted just when it has no title, because then its face shows the chosen row.
void MBSelect(MenuButton *mb, int n) {
  if (n < 0 || n >= mb->nlist || !mb->hascheck || mb->lit[n]) return;
  memset(mb->lit, 0, sizeof mb->lit);
  mb->lit[n] = 1;
  if (!mb->title) MBRedraw(mb);
}

int MBClick(MenuButton *mb, int x, int y) { return inRect(x, y, mb->x, mb->y, mb->w, mb->h) ? 1 : 0; }

namespace {

// The pop-up's rows: a margin for the check mark, the row's text, and the
// key that chooses the row at the right.
constexpr int MB_MARK = 20, MB_GAP = 18, MB_RIGHT = 8;

int mbRowHigh() { return fontAscent() + fontDescent() + 6; }

// A null row is a separator, as is one that starts with \001. Callers test this before they read a
// row's text, which keeps the null pointer from being followed.
bool mbSeparator(const MenuButton *mb, int i) { return !mb->list[i] || mb->list[i][0] == '\001'; }

// A row without text is a blank place in the menu: nothing to choose.
bool mbBlank(const MenuButton *mb, int i) { return mb->list[i] && (!mb->list[i][0] || mb->list[i][0] == '\t'); }

// The key text after the row's tab, with its Meta mark (0xA4) spelt out.
void mbKeyText(const char *row, char *out, size_t size) {
  out[0] = '\0';
  const char *tab = row ? strchr(row, '\t') : nullptr;
  if (!tab) return;
  size_t n = 0;
  // Six bytes must be free before each step: five for \"Meta-\" and one for the terminator. With a
  // 64-byte buffer the last step starts at n = 57 and ends at 62 at most, leaving room for the
  // final zero.
  for (const char *p = tab + 1; *p && n + 6 < size; ++p) {
    // Plain char may be signed, and 0xA4 would then be negative and not match; the cast makes the
    // comparison work either way.
    if (static_cast<unsigned char>(*p) == 0xA4) {
      memcpy(out + n, "Meta-", 5);
      n += 5;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
}

// The one test for what may be chosen or highlighted. It also takes -1 and other indexes out of
// range, so results of mbRowAt can be passed straight in.
bool mbSelectable(const MenuButton *mb, int i) {
  return i >= 0 && i < mb->nlist && !mbSeparator(mb, i) && !mbBlank(mb, i) && !mb->dim[i];
}

// A blank row takes no place in the pop-up: the rows after it close up.
int mbRowH(const MenuButton *mb, int i) { return mbBlank(mb, i) ? 0 : mbRowHigh(); }

// Adds up the rows before i, so with i = nlist it gives the height of the whole pop-up. With rows
// 19 pixels high, the list \"Open\", \"\", \"Quit\" has tops 0, 19, 19 and a height of 38.
int mbRowTop(const MenuButton *mb, int i) {
  int y = 0;
  for (int k = 0; k < i && k < mb->nlist; ++k) y += mbRowH(mb, k);
  return y;
}

void mbDrawRow(MenuButton *mb, int i, int w, bool hilite) {
  if (i < 0 || i >= mb->nlist || mbBlank(mb, i)) return;
  const Window win = mb->mwin;
  const int rh = mbRowHigh(), y = mbRowTop(mb, i);
  // Separators and dimmed rows do not light up under the pointer, though mbRowAt does report them.
  hilite = hilite && mbSelectable(mb, i);
  XSetForeground(theDisp, theGC, hilite ? mb->fg : mb->bg);
  XFillRectangle(theDisp, win, theGC, 0, y, static_cast<unsigned>(w), static_cast<unsigned>(rh));
  if (mbSeparator(mb, i)) {
    XSetForeground(theDisp, theGC, ctrlColor ? mb->lo : mb->fg);
    XDrawLine(theDisp, win, theGC, 4, y + rh / 2, w - 5, y + rh / 2);
    if (ctrlColor) {
      XSetForeground(theDisp, theGC, mb->hi);
      XDrawLine(theDisp, win, theGC, 4, y + rh / 2 + 1, w - 5, y + rh / 2 + 1);
    }
    return;
  }
  // A highlighted row is drawn with its two colours swapped, so text, key and check mark all have
  // to use this ink.
  const unsigned long ink = hilite ? mb->bg : mb->fg;
  XSetForeground(theDisp, theGC, ink);
  XSetBackground(theDisp, theGC, hilite ? mb->fg : mb->bg);
  if (mb->lit[i]) {
    const int cy = y + rh / 2;
    for (int d = 0; d < 2; ++d) {
      XDrawLine(theDisp, win, theGC, 5, cy + d - 1, 8, cy + d + 2);
      XDrawLine(theDisp, win, theGC, 8, cy + d + 2, 14, cy + d - 5);
    }
  }
  char text[256], key[64];
  labelText(mb->list[i], text, sizeof text);
  mbKeyText(mb->list[i], key, sizeof key);
  const int base = y + (rh - fontAscent() - fontDescent()) / 2 + fontAscent();
  if (mb->dim[i]) {
    PVmakeStipples();
    XSetStipple(theDisp, theGC, dimStip);
    XSetFillStyle(theDisp, theGC, FillStippled);
  }
  DrawString(win, MB_MARK, base, text);
  if (key[0]) DrawString(win, w - MB_RIGHT - StringWidth(key), base, key);
  if (mb->dim[i]) XSetFillStyle(theDisp, theGC, FillSolid);
}

// Widest text plus widest key, with the margins. Texts up to 60 and keys up to 30 give 20 + 60 +
// 18 + 30 + 8 = 136; without keys the gap goes too, leaving 88. The pop-up is at least as wide as
// its button.
int mbWidth(const MenuButton *mb) {
  int tw = 0, kw = 0;
  for (int i = 0; i < mb->nlist; ++i) {
    if (mbSeparator(mb, i)) continue;
    char text[256], key[64];
    labelText(mb->list[i], text, sizeof text);
    mbKeyText(mb->list[i], key, sizeof key);
    if (StringWidth(text) > tw) tw = StringWidth(text);
    if (StringWidth(key) > kw) kw = StringWidth(key);
  }
  int w = MB_MARK + tw + (kw ? MB_GAP + kw : 0) + MB_RIGHT;
  return w < mb->w ? mb->w : w;
}

void mbDrawAll(MenuButton *mb, int w, int cur) {
  for (int i = 0; i < mb->nlist; ++i) mbDrawRow(mb, i, w, i == cur);
}

int mbHeight(const MenuButton *mb) { return mbRowTop(mb, mb->nlist); }

int mbRowAt(const MenuButton *mb, int w, int px, int py) {
  if (px < 0 || px >= w || py < 0) return -1;
  int y = 0;
  for (int i = 0; i < mb->nlist; ++i) {
    const int h = mbRowH(mb, i);
    // Blank rows have height 0 and are stepped over. With \"Open\", \"\", \"Quit\" at 19 pixels
    // each, py = 18 is row 0 and py = 19 is row 2.
    if (h > 0 && py < y + h) return i;
    y += h;
  }
  return -1;
}

// Follows the pointer over the rows: the row under it lit, the others not.
void mbFollow(MenuButton *mb, int w, int *cur, int px, int py) {
  const int row = mbRowAt(mb, w, px, py);
  // Most polls find the pointer on the same row, and leaving early saves a repaint. Otherwise the
  // old row is painted plain before the new one is lit; -1 stands for no row.
  if (row == *cur) return;
  if (*cur >= 0) mbDrawRow(mb, *cur, w, false);
  *cur = row;
  if (*cur >= 0) mbDrawRow(mb, *cur, w, true);
  XFlush(theDisp);
}

// A menu opened by a click (the button let go on the menu button itself)
// stays up until the next click: a click on a row chooses it, a click
// anywhere else closes the menu; Escape closes it too. The pointer and the
// keyboard are the menu's meanwhile. The row chosen, or -1.
int mbPosted(MenuButton *mb, int w, int cur) {
  const unsigned pmask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  // With owner_events False the pointer events are reported to the pop-up wherever they happen, in
  // its own coordinates, so a click outside is seen too. Without this grab such a click would be
  // missed, so a failure closes the menu.
  if (XGrabPointer(theDisp, mb->mwin, False, pmask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) !=
      GrabSuccess)
    return -1;
  // Failing to get the keyboard is no reason to give up: the menu just cannot be closed with
  // Escape then.
  const bool keys = XGrabKeyboard(theDisp, mb->mwin, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                    GrabSuccess;
  int chosen = -1;
  bool pressed = false;
  for (;;) {
    XEvent ev;
    // Blocks until an event for the pop-up arrives. Events for other windows stay in the queue for
    // the main loop.
    XWindowEvent(theDisp, mb->mwin, static_cast<long>(pmask) | ExposureMask | KeyPressMask, &ev);
    if (ev.type == Expose) {
      if (ev.xexpose.count == 0) mbDrawAll(mb, w, cur);
    } else if (ev.type == MotionNotify) {
      mbFollow(mb, w, &cur, ev.xmotion.x, ev.xmotion.y);
    } else if (ev.type == ButtonPress) {
      // A release counts just after a press seen here; the release that ended the opening click
      // may still be on its way and must not close the menu.
      pressed = true;
      mbFollow(mb, w, &cur, ev.xbutton.x, ev.xbutton.y);
    } else if (ev.type == ButtonRelease && pressed) {
      const int row = mbRowAt(mb, w, ev.xbutton.x, ev.xbutton.y);
      chosen = mbSelectable(mb, row) ? row : -1;
      break;
    } else if (ev.type == KeyPress && XLookupKeysym(&ev.xkey, 0) == XK_Escape) {
      break;
    }
  }
  // Reached from both ways out of the loop, so the grabs are given back after a choice and after
  // Escape alike.
  XUngrabPointer(theDisp, CurrentTime);
  if (keys) XUngrabKeyboard(theDisp, CurrentTime);
  return chosen;
}

}  // namespace

// Shows the rows under the button while button 1 is held; the row under
// the pointer at the release, -1 when that is no row (or a separator or a
// dimmed row). Without the viewer the first row, nothing shown.
int MBTrack(MenuButton *mb) {
  if (!mb->active || mb->nlist <= 0) return -1;
  if (!pvInteractive) return 0;
  if (!mb->mwin || !mb->list) return -1;
  const int w = mbWidth(mb), h = mbHeight(mb);
  int rx = 0, ry = 0;
  Window child;
  // Root coordinates of a point 3 pixels below the button, just clear of its shadow.
  XTranslateCoordinates(theDisp, mb->win, rootW, mb->x, mb->y + mb->h + 3, &rx, &ry, &child);
  // Kept on the screen: above the button when it does not fit below.
  int sw = DisplayWidth(theDisp, theScreen), sh = DisplayHeight(theDisp, theScreen);
  if (ry + h + 2 > sh) {
    // Going above undoes the 3 pixels and the button's height, leaves 3 more, and allows 2 for the
    // borders. On a screen 1000 high, with ry = 960, mb->h = 25 and h = 95, the pop-up moves to
    // 832 and ends at 929, above the button's top at 932. With no room there either it sits on the
    // bottom edge.
    const int above = ry - mb->h - 6 - h - 2;
    ry = above >= 0 ? above : sh - h - 2;
  }
  if (ry < 0) ry = 0;
  if (rx + w + 2 > sw) rx = sw - w - 2;
  if (rx < 0) rx = 0;
  XMoveResizeWindow(theDisp, mb->mwin, rx, ry, static_cast<unsigned>(w), static_cast<unsigned>(h > 0 ? h : 1));
  XMapRaised(theDisp, mb->mwin);
  int cur = -1;
  mbDrawAll(mb, w, cur);
  XFlush(theDisp);

  int px = -1, py = -1;
  unsigned mask = 0;
  while (PVqueryPointer(mb->mwin, &px, &py, &mask) && (mask & Button1Mask)) {
    XEvent ev;
    // The exposures waiting are gathered into one full repaint. The current row is found again
    // first so that the repaint lights the right one.
    bool exposed = false;
    while (XCheckWindowEvent(theDisp, mb->mwin, ExposureMask, &ev)) exposed = true;
    if (exposed) {
      cur = mbRowAt(mb, w, px, py);
      mbDrawAll(mb, w, cur);
      XFlush(theDisp);
    } else {
      mbFollow(mb, w, &cur, px, py);
    }
  }
  // The poll that saw the button up also brought the pointer's position, so this is the row at the
  // release and not the one before it.
  int row = mbRowAt(mb, w, px, py);
  // Let go on the menu button itself: a click, which keeps the menu up.
  int bx = -1, by = -1;
  unsigned bmask = 0;
  // Not done while a hook supplies the pointer, because mbPosted waits for real X events, which a
  // hook does not produce.
  if (!mbSelectable(mb, row) && !pvPointerHook && PVqueryPointer(mb->win, &bx, &by, &bmask) &&
      inRect(bx, by, mb->x, mb->y, mb->w, mb->h))
    row = mbPosted(mb, w, cur);
  XUnmapWindow(theDisp, mb->mwin);
  XEvent ev;
  // Throws away exposures left over from the pop-up, which is now hidden, so they do not reach the
  // main loop.
  while (XCheckWindowEvent(theDisp, mb->mwin, ExposureMask, &ev)) {
  }
  XFlush(theDisp);
  return mbSelectable(mb, row) ? row : -1;
}

// ---- dial

namespace {

constexpr double DEG2RAD = 0.0174532925;

// Angles run counterclockwise from the right, as in geometry, so the y part is subtracted: window
// y grows downwards. The casts cut towards zero, which pulls points towards the centre.
void dialPoint(const Dial *dp, double deg, double dist, int *x, int *y) {
  *x = dp->cx + static_cast<int>(cos(deg * DEG2RAD) * dist);
  *y = dp->cy - static_cast<int>(sin(deg * DEG2RAD) * dist);
}

// An empty range has no angle per value: the pointer rests at the minimum.
int pointerAngle(const Dial *dp) {
  const int range = dp->max - dp->min;
  if (range <= 0) return 240;
  // The scale runs clockwise from 240 degrees at the minimum, over 300 degrees, to -60 at the
  // maximum. With 0 to 100, a value of 25 gives 240 - 75 = 165 and 50 gives 90, straight up.
  return 240 + (300 * (dp->min - dp->val)) / range;
}

// Takes its angle from the current value, so the old pointer must be erased in the background
// colour before dp->val changes. The shape is a narrow triangle: the tip at 0.8 of the radius, two
// corners behind the centre.
void drawPointer(Dial *dp, unsigned long col) {
  const int a = pointerAngle(dp);
  XPoint pts[4];
  int x, y;
  dialPoint(dp, a, dp->rad * 0.8, &x, &y);
  pts[0] = {static_cast<short>(x), static_cast<short>(y)};
  dialPoint(dp, a + 160, dp->rad * 0.33, &x, &y);
  pts[1] = {static_cast<short>(x), static_cast<short>(y)};
  dialPoint(dp, a - 160, dp->rad * 0.33, &x, &y);
  pts[2] = {static_cast<short>(x), static_cast<short>(y)};
  pts[3] = pts[0];
  XSetForeground(theDisp, theGC, col);
  XDrawLines(theDisp, dp->win, theGC, pts, 4, CoordModeOrigin);
}

void drawArrow(Dial *dp, int k, bool pressed) {
  const int x = dp->bx[k], y = dp->by[k];
  XSetForeground(theDisp, theGC, dp->fg);
  XDrawRectangle(theDisp, dp->win, theGC, x, y, 14, 10);
  XSetForeground(theDisp, theGC, dp->bg);
  XFillRectangle(theDisp, dp->win, theGC, x + 1, y + 1, 13, 9);
  if (!pressed) Draw3dRect(dp->win, x + 1, y + 1, 12, 8, 0, 1, dp->hi, dp->lo, dp->bg);
}

void drawReadout(Dial *dp) {
  char buf[64];
  DReadout(dp, buf, sizeof buf);
  XFontStruct *fi = monofinfo ? monofinfo : mfinfo;
  if (monofont) XSetFont(theDisp, theGC, monofont);
  const int n = static_cast<int>(strlen(buf));
  const int tw = fi ? XTextWidth(fi, buf, n) : 0;
  const int asc = fi ? fi->ascent : 10, desc = fi ? fi->descent : 3;
  XSetForeground(theDisp, theGC, dp->fg);
  XSetBackground(theDisp, theGC, dp->bg);
  // XDrawImageString paints the background behind the text as well. As DReadout pads to a fixed
  // width, the new number covers the old one without a separate wipe in a fixed-width font.
  XDrawImageString(theDisp, dp->win, theGC, dp->w / 2 - tw / 2, dp->h - 14 - (asc + desc) / 2 + asc, buf, n);
  if (mfont) XSetFont(theDisp, theGC, mfont);
}

// Answers 0 to 3 for the arrow boxes, 4 for the square around the dial and -1 for elsewhere. The
// arrows are tested first, so they win where the square reaches over them.
int dialHit(const Dial *dp, int x, int y) {
  for (int k = 0; k < 4; ++k)
    if (inRect(x, y, dp->bx[k], dp->by[k], 14, 10)) return k;
  if (inRect(x, y, dp->cx - dp->rad, dp->cy - dp->rad, 2 * dp->rad, 2 * dp->rad)) return 4;
  return -1;
}

// Arrows 0 and 1 move by one, 2 and 3 by a page. A page may overshoot, as in 95 + 10 with a
// maximum of 100; DSetVal brings that back to 100.
void dialStep(Dial *dp, int k) {
  switch (k) {
    case 0: if (dp->val < dp->max) DSetVal(dp, dp->val + 1); break;
    case 1: if (dp->val > dp->min) DSetVal(dp, dp->val - 1); break;
    case 2: if (dp->val < dp->max) DSetVal(dp, dp->val + dp->page); break;
    case 3: if (dp->val > dp->min) DSetVal(dp, dp->val - dp->page); break;
  }
}

}  // namespace

// Pads the value to the widest reading the range can give, so the text does not jump about. For
// -50 to 100 with units \"%\" the width is 4 for \"+100\" plus 1, and 5 reads \"  +5%\". The plus
// sign is used just when the range has both negative and positive values.
void DReadout(const Dial *dp, char *out, int size) {
  const bool sign = dp->min < 0 && dp->max > 0;
  char a[32], b[32];
  snprintf(a, sizeof a, "%d", dp->min);
  snprintf(b, sizeof b, "%d", dp->max);
  int width = static_cast<int>(strlen(a));
  const int bl = static_cast<int>(strlen(b)) + (sign ? 1 : 0);
  if (bl > width) width = bl;
  const char *units = dp->units ? dp->units : "";
  width += static_cast<int>(strlen(units));
  char val[64];
  snprintf(val, sizeof val, sign ? "%+d%s" : "%d%s", dp->val, units);
  snprintf(out, static_cast<size_t>(size), "%*s", width, val);
}

void DCreate(Dial *dp, Window parent, int x, int y, int w, int h, int min, int max, int val, int page,
             unsigned long fgc, unsigned long bgc, unsigned long hi, unsigned long lo, const char *title,
             const char *units) {
  *dp = Dial{};
  dp->x = x;
  dp->y = y;
  dp->w = w;
  dp->h = h;
  dp->fg = fgc;
  dp->bg = bgc;
  dp->hi = hi;
  dp->lo = lo;
  dp->title = title;
  dp->units = units;
  dp->active = 1;
  // The radius that fits the tighter direction, leaving 40 pixels of height for the title and the
  // arrows. A dial of 100 by 150 gets (100 - 8) / 2 = 46; one of 100 by 121 gets (121 - 48) / 2 =
  // 36.
  dp->rad = w < h - 40 ? (w - 8) / 2 : (h - 48) / 2;
  dp->cx = w / 2;
  dp->cy = dp->rad + 20;
  dp->bx[0] = w - 18, dp->by[0] = h - 24;
  dp->bx[1] = 4, dp->by[1] = h - 24;
  dp->bx[2] = w - 18, dp->by[2] = h - 14;
  dp->bx[3] = 4, dp->by[3] = h - 14;
  // The value starts outside any range, so the first DSetVal stores it.
  dp->min = dp->max = 0;
  dp->val = min - 1;
  dp->win = XCreateSimpleWindow(theDisp, parent, x, y, w > 0 ? w : 1, h > 0 ? h : 1, 1, fgc, bgc);
  if (!dp->win) FatalError("can't create dial window");
  DSetRange(dp, min, max, val, page);
  if (dp->win) XSelectInput(theDisp, dp->win, ExposureMask | ButtonPressMask);
}

void DSetRange(Dial *dp, int min, int max, int val, int page) {
  // An upside-down range shrinks to the single value min, and the dial then goes inactive, since
  // there is nothing to turn.
  if (max < min) max = min;
  dp->min = min;
  dp->max = max;
  dp->page = page;
  dp->active = min < max;
  DSetVal(dp, val);
}

// Clamps, stores and repaints, but does not call drawobj; DTrack does that, so setting a value
// from code stays silent. Without a window the value is still kept.
void DSetVal(Dial *dp, int val) {
  if (val < dp->min) val = dp->min;
  if (val > dp->max) val = dp->max;
  if (val == dp->val) return;
  if (!dp->win) {
    dp->val = val;
    return;
  }
  drawPointer(dp, dp->bg);
  dp->val = val;
  drawPointer(dp, dp->fg);
  drawReadout(dp);
  if (!dp->active) DimRect(dp->win, 0, 0, dp->w, dp->h, dp->bg);
  XFlush(theDisp);
}

void DSetActive(Dial *dp, int active) {
  if (dp->active == active) return;
  dp->active = active;
  if (!dp->win) return;
  // Dimming is painted over the finished dial, so it has to be wiped off before drawing again;
  // drawing the parts anew would leave traces of it.
  XClearWindow(theDisp, dp->win);
  DRedraw(dp);
  XFlush(theDisp);
}

void DRedraw(Dial *dp) {
  if (!dp->win) return;
  Draw3dRect(dp->win, 0, 0, dp->w - 1, dp->h - 1, 0, 2, dp->hi, dp->lo, dp->bg);
  XSetForeground(theDisp, theGC, dp->fg);
  XSetBackground(theDisp, theGC, dp->bg);
  if (dp->title) CenterString(dp->win, dp->w / 2, 8, dp->title);
  // Ticks every 10 degrees over the 300-degree scale, longer at the multiples of 60: -60, 0, 60,
  // 120, 180 and 240.
  for (int a = -60; a <= 240; a += 10) {
    int x1, y1, x2, y2;
    dialPoint(dp, a, dp->rad, &x1, &y1);
    dialPoint(dp, a, dp->rad * (a % 60 == 0 ? 0.85 : 0.95), &x2, &y2);
    XDrawLine(theDisp, dp->win, theGC, x1, y1, x2, y2);
  }
  drawPointer(dp, dp->fg);
  for (int k = 0; k < 4; ++k) drawArrow(dp, k, false);
  drawReadout(dp);
  if (!dp->active) DimRect(dp->win, 0, 0, dp->w, dp->h, dp->bg);
}

int DPointToValue(const Dial *dp, int x, int y) {
  const int dx = x - dp->cx, dy = dp->cy - y;
  // This close to the centre a pixel would swing the angle wildly, so the value stays as it is. It
  // also rules out dx and dy both being 0 further down.
  if (abs(dx) < 3 && abs(dy) < 3) return dp->val;
  double ang;
  if (dx == 0)
    ang = dy > 0 ? 90.0 : -90.0;
  else if (dx > 0)
    ang = atan(static_cast<double>(dy) / dx) * 57.29577957855229;
  else
    ang = atan(static_cast<double>(dy) / dx) * 57.29577957855229 + 180.0;
  // The inverse of pointerAngle. With 0 to 100, a point to the right has angle 0 and gives 100 *
  // 240 / 300 = 80; straight up gives 50. In the gap at the bottom the result leaves the range:
  // past the maximum straight below and to the right, under the minimum to the left, and DSetVal
  // clamps it.
  const double q = static_cast<double>(dp->max - dp->min) * (240.0 - ang) / 300.0;
  // Far outside an int range the value is clamped by DSetVal anyway.
  if (q > 2e9) return dp->max;
  if (q < -2e9) return dp->min;
  return dp->min + static_cast<int>(q);
}

// Returns whether the value at the end differs from the one at the start, so dragging away and
// back again gives 0. On the dial drawobj is called during the drag when the value changes; an
// arrow calls it after each step.
int DTrack(Dial *dp, int x, int y) {
  if (!dp->active) return 0;
  XSetForeground(theDisp, theGC, dp->fg);
  XSetBackground(theDisp, theGC, dp->bg);
  const int hit = dialHit(dp, x, y);
  if (hit < 0) return 0;
  const int orig = dp->val;
  bool pressed = false;
  if (hit == 4) {
    DSetVal(dp, DPointToValue(dp, x, y));
    if (dp->drawobj) dp->drawobj();
  } else {
    drawArrow(dp, hit, true);
    dialStep(dp, hit);
    if (dp->drawobj) dp->drawobj();
    Timer(150);
    pressed = true;
  }
  int px, py;
  unsigned mask;
  while (PVqueryPointer(dp->win, &px, &py, &mask) && (mask & Button1Mask)) {
    if (hit == 4) {
      const int before = dp->val;
      DSetVal(dp, DPointToValue(dp, px, py));
      if (dp->val != before && dp->drawobj) dp->drawobj();
    } else {
      // Sliding off the arrow lifts it and pauses the stepping; sliding back on resumes it.
      const bool on = inRect(px, py, dp->bx[hit], dp->by[hit], 14, 10);
      if (on != pressed) {
        pressed = on;
        drawArrow(dp, hit, pressed);
      }
      if (pressed) {
        dialStep(dp, hit);
        if (dp->drawobj) dp->drawobj();
        Timer(150);
      }
    }
    XFlush(theDisp);
  }
  if (hit != 4 && pressed) drawArrow(dp, hit, false);
  return dp->val != orig;
}

// ---- scroll bar

namespace {

// Marks `val` as not set yet. SCSetVal then sees a change even for the old number and reports a
// difference of 0 to the callback, as there is no earlier value to compare with.
constexpr int NOVALUE = -99999;

void drawThumb(ScrollBar *sp) {
  if (!sp->win) return;
  const int t = sp->tsize, len = sp->len;
  auto rect = [&](int a, int b, int w, int h) {  // along, across
    if (sp->vert) XFillRectangle(theDisp, sp->win, theGC, b, a, w, h);
    else XFillRectangle(theDisp, sp->win, theGC, a, b, h, w);
  };
  // Clears the trough between the two end boxes to the window background. XClearArea takes a size
  // of 0 to mean the rest of the window, so a bar too short to have a trough must not get there.
  if (len - 2 * t - 2 > 0) {
    if (sp->vert) XClearArea(theDisp, sp->win, 0, t + 1, t, len - 2 * t - 2, False);
    else XClearArea(theDisp, sp->win, t + 1, 0, len - 2 * t - 2, t, False);
  }
  if (!sp->active) return;
  const int p = sp->tpos;
  XSetForeground(theDisp, theGC, sp->bg);
  rect(p + 1, 1, t - 2, t - 2);
  XSetForeground(theDisp, theGC, sp->fg);
  if (sp->vert) XDrawRectangle(theDisp, sp->win, theGC, 0, p, t - 1, t - 1);
  else XDrawRectangle(theDisp, sp->win, theGC, p, 0, t - 1, t - 1);
  for (int k = 6; k <= 12; k += 2) {
    if (sp->vert) XDrawLine(theDisp, sp->win, theGC, 6, p + k, 12, p + k);
    else XDrawLine(theDisp, sp->win, theGC, p + k, 6, p + k, 12);
  }
  if (sp->vert) Draw3dRect(sp->win, 1, p + 1, t - 3, t - 3, 0, 2, sp->hi, sp->lo, sp->bg);
  else Draw3dRect(sp->win, p + 1, 1, t - 3, t - 3, 0, 2, sp->hi, sp->lo, sp->bg);
}

// A bar of 59 pixels or less has no thumb travel: the thumb stays at its
// first position and no value is derived from where it is dragged.
int thumbTravel(const ScrollBar *sp) { return sp->tmax - sp->tmin; }

// The thumb may start just after the first end box and must stop before the last one. With len =
// 200 and tsize = 19, tmin is 20 and tmax is 161: the thumb then covers 161 to 179, and the
// dividing line is at 180.
void setThumbLimits(ScrollBar *sp) {
  sp->tmin = sp->tsize + 1;
  sp->tmax = sp->len - 2 * sp->tsize - 1;
}

// From start to end the answers are 0, 1, 4, 3, 2: end box, trough before the thumb, thumb, trough
// after it, other end box. With len = 200 and the thumb at 80, positions 10, 50, 85, 150 and 185
// give just that order. An inactive bar answers for its end boxes alone.
int scHit(const ScrollBar *sp, int x, int y) {
  const int along = sp->vert ? y : x, across = sp->vert ? x : y, t = sp->tsize;
  if (across < 0 || across > t || along < 0 || along > sp->len) return -1;
  if (along < sp->tmin) return 0;
  if (sp->active) {
    if (along < sp->tpos) return 1;
    if (along < sp->tpos + t) return 4;
    if (along <= sp->tmax + t) return 3;
  }
  if (along > sp->tmax + t) return 2;
  return -1;
}

// The trough is the window's background, so clearing an area paints it. Setting the background
// does not repaint by itself; the new look appears with the next clear in drawThumb or SCRedraw.
void setBackground(ScrollBar *sp) {
  if (!sp->win) return;
  if (!sp->active) {
    XSetWindowBackground(theDisp, sp->win, sp->bg);
  } else if (ctrlColor) {
    XSetWindowBackground(theDisp, sp->win, sp->lo);
  } else {
    if (!troughPix || stipDisp != theDisp) {
      PVmakeStipples();
      troughPix = XCreatePixmapFromBitmapData(theDisp, rootW, const_cast<char *>(reinterpret_cast<const char *>(checker)),
                                              8, 8, sp->fg, sp->bg, dispDEEP);
    }
    XSetWindowBackgroundPixmap(theDisp, sp->win, troughPix);
  }
}

}  // namespace

void SCCreate(ScrollBar *sp, Window parent, int x, int y, int vert, int len, int min, int max, int val, int page,
              unsigned long fgc, unsigned long bgc, unsigned long hi, unsigned long lo,
              void (*func)(int, ScrollBar *)) {
  *sp = ScrollBar{};
  sp->x = x;
  sp->y = y;
  sp->vert = vert;
  sp->len = len;
  sp->tsize = 19;
  sp->w = vert ? sp->tsize : len;
  sp->h = vert ? len : sp->tsize;
  sp->fg = fgc;
  sp->bg = bgc;
  sp->hi = hi;
  sp->lo = lo;
  // Set before SCSetRange below, which calls it: the callback runs once, with a difference of 0,
  // before SCCreate returns, so it must not count on anything the caller sets up afterwards.
  sp->drawobj = func;
  sp->val = NOVALUE;
  sp->win = XCreateSimpleWindow(theDisp, parent, x, y, sp->w > 0 ? sp->w : 1, sp->h > 0 ? sp->h : 1, 1, fgc, bgc);
  if (!sp->win) FatalError("can't create scrollbar window");
  setThumbLimits(sp);
  SCSetRange(sp, min, max, val, page);
  if (sp->win) XSelectInput(theDisp, sp->win, ExposureMask | ButtonPressMask);
}

void SCChange(ScrollBar *sp, int x, int y, int vert, int len, int min, int max, int val, int page) {
  sp->vert = vert;
  sp->len = len;
  sp->uplit = sp->dnlit = 0;
  if (sp->win)
    XMoveResizeWindow(theDisp, sp->win, x, y, vert ? sp->tsize : (len > 0 ? len : 1),
                      vert ? (len > 0 ? len : 1) : sp->tsize);
  // The limits depend on the new length and have to be ready before SCSetRange places the thumb
  // with them.
  setThumbLimits(sp);
  SCSetRange(sp, min, max, val, page);
}

void SCSetRange(ScrollBar *sp, int min, int max, int val, int page) {
  if (max < min) max = min;
  sp->min = min;
  sp->max = max;
  sp->page = page;
  sp->active = min < max;
  setBackground(sp);
  // Forgetting the value forces SCSetVal to place the thumb again, since the same value can belong
  // to another position after a change of range or length. It also means the callback runs on each
  // call here.
  sp->val = NOVALUE;
  SCSetVal(sp, val);
}

// Clamps first, so pushing against either end counts as no change and returns 0 without a redraw
// or a callback.
int SCSetVal(ScrollBar *sp, int val) {
  if (val > sp->max) val = sp->max;
  if (val < sp->min) val = sp->min;
  if (val == sp->val) return 0;
  const int old = sp->val;
  sp->val = val;
  if (sp->active) {
    // Active means min < max, so the division is fine. With tmin = 20, a travel of 141 and a range
    // of 0 to 100, the value 50 gives 20 + 70 = 90. The product is taken in long long because a
    // large range times the travel can pass the int limit.
    const int travel = thumbTravel(sp);
    sp->tpos = travel > 0
                   ? sp->tmin + static_cast<int>(static_cast<long long>(travel) * (val - sp->min) / (sp->max - sp->min))
                   : sp->tmin;
  }
  drawThumb(sp);
  // The new value and the thumb are in place before the callback runs, so it can read the bar, and
  // setting the same value again from inside it returns at once.
  if (sp->drawobj) sp->drawobj(old == NOVALUE ? 0 : val - old, sp);
  if (theDisp) XFlush(theDisp);
  return 1;
}

void SCRedraw(ScrollBar *sp) {
  if (!sp->win) return;
  const int t = sp->tsize, len = sp->len;
  XClearWindow(theDisp, sp->win);
  XSetForeground(theDisp, theGC, sp->fg);
  if (sp->vert) {
    XDrawLine(theDisp, sp->win, theGC, 0, t, t, t);
    XDrawLine(theDisp, sp->win, theGC, 0, len - t - 1, t, len - t - 1);
  } else {
    XDrawLine(theDisp, sp->win, theGC, t, 0, t, t);
    XDrawLine(theDisp, sp->win, theGC, len - t - 1, 0, len - t - 1, t);
  }
  drawThumb(sp);
}

void SCTrack(ScrollBar *sp, int x, int y) {
  if (!sp->active) return;
  XSetForeground(theDisp, theGC, sp->fg);
  XSetBackground(theDisp, theGC, sp->bg);
  const int hit = scHit(sp, x, y);
  int offset = 0, lastpos = sp->tpos;
  switch (hit) {
    case 0:
      sp->uplit = 1;
      if (sp->val > sp->min) SCSetVal(sp, sp->val - 1);
      // A longer wait than the 80 used in the loop, so that a short click moves by one step and
      // holding the button starts the repeat.
      Timer(240);
      break;
    case 2:
      sp->dnlit = 1;
      if (sp->val < sp->max) SCSetVal(sp, sp->val + 1);
      Timer(240);
      break;
    // A click in the trough moves one page per press: the loop below has no branch for hits 1 and
    // 3 and merely waits for the release.
    case 1: SCSetVal(sp, sp->val - sp->page); break;
    case 3: SCSetVal(sp, sp->val + sp->page); break;
    // Remembers where the thumb was taken hold of, so that it does not jump under the pointer.
    // With the thumb at 90 and a press at 97 the offset is -7, and moving to 107 puts it at 100.
    case 4: offset = sp->tpos - (sp->vert ? y : x); break;
    default: return;
  }
  int px, py;
  unsigned mask;
  while (PVqueryPointer(sp->win, &px, &py, &mask) && (mask & Button1Mask)) {
    if (hit == 0 || hit == 2) {
      int &lit = hit == 0 ? sp->uplit : sp->dnlit;
      // Checked afresh on each poll: off the end box the stepping stops, and on the way back one
      // poll sets `lit` again before the next one steps.
      if (scHit(sp, px, py) == hit) {
        if (lit) {
          if (hit == 0 && sp->val > sp->min) SCSetVal(sp, sp->val - 1);
          if (hit == 2 && sp->val < sp->max) SCSetVal(sp, sp->val + 1);
          Timer(80);
        } else {
          lit = 1;
        }
      } else if (lit) {
        lit = 0;
      }
    } else if (hit == 4) {
      int pos = (sp->vert ? py : px) + offset;
      if (pos < sp->tmin) pos = sp->tmin;
      if (pos > sp->tmax) pos = sp->tmax;
      const int travel = thumbTravel(sp);
      if (pos != lastpos && travel > 0) {
        lastpos = pos;
        // Half the travel is added to round to the nearest value, undoing the cut in SCSetVal. For
        // position 90 with a travel of 141 and a range of 100, 7070 / 141 gives 50 again, where
        // 7000 / 141 would give 49.
        const long long v = static_cast<long long>(sp->max - sp->min) * (pos - sp->tmin) + travel / 2;
        SCSetVal(sp, sp->min + static_cast<int>(v / travel));
      }
    }
  }
  sp->uplit = sp->dnlit = 0;
}
