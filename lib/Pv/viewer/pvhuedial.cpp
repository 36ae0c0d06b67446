// The colour editor's hue dials: a range dial shows an arc of hues (start,
// end, direction), a single-hue dial one hue and a saturation that its
// enable box switches on and off. Hue 0 is at the bottom, 90 at the left,
// 180 at the top; increasing hue runs clockwise on the screen.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/Pv/viewer/pvcedit.h"

namespace {

constexpr double DEG2RAD = 0.017453277777777776;  // pi taken as 3.14159
constexpr double RAD2DEG = 57.295827908797776;
constexpr int HD_RADIUS = 26, HD_BUTTW = 19;

// C++ keeps the sign of the dividend in `%`, so a negative angle needs the extra turn: -30 stays
// -30 after the modulo and becomes 330. The result is in 0 to 359.
int wrap360(int a) {
  a %= 360;
  return a < 0 ? a + 360 : a;
}

// X measures angles counter-clockwise from three o'clock, while hues run clockwise from the
// bottom. Hue 0 gives 270 (down), hue 90 gives 180 (left) and hue 180 gives 90 (up).
int screenAngle(int hue) { return wrap360(270 - hue); }

// `deg` is a screen angle, not a hue, so callers convert with screenAngle first. The sine is
// subtracted because window y grows downwards.
void pointAt(const HueDial *hd, double deg, double r, int *x, int *y) {
  *x = hd->x + static_cast<int>(cos(deg * DEG2RAD) * r);
  *y = hd->y - static_cast<int>(sin(deg * DEG2RAD) * r);
}

void drawHandle(const HueDial *hd, int hue, int r, bool erase) {
  int hx, hy;
  pointAt(hd, screenAngle(hue), r, &hx, &hy);
  if (erase) {
    XSetForeground(theDisp, theGC, hd->bg);
    // XDrawRectangle with a size of 4 covers 5 by 5 pixels, so this fill removes exactly what the
    // drawing branch below puts down.
    XFillRectangle(theDisp, hd->win, theGC, hx - 2, hy - 2, 5, 5);
    return;
  }
  XSetForeground(theDisp, theGC, hd->bg);
  XFillRectangle(theDisp, hd->win, theGC, hx - 1, hy - 1, 3, 3);
  XSetForeground(theDisp, theGC, hd->fg);
  XDrawPoint(theDisp, hd->win, theGC, hx, hy);
  XDrawRectangle(theDisp, hd->win, theGC, hx - 2, hy - 2, 4, 4);
}

// Erasing repaints the same line in the background colour. It therefore works only while the dial
// still holds the values the line was drawn with.
void drawLine(const HueDial *hd, int hue, int r, bool erase) {
  int hx, hy;
  pointAt(hd, screenAngle(hue), r, &hx, &hy);
  XSetForeground(theDisp, theGC, erase ? hd->bg : hd->fg);
  XDrawLine(theDisp, hd->win, theGC, hd->x, hd->y, hx, hy);
  drawHandle(hd, hue, r, erase);
}

// XDrawArc runs counter-clockwise from its first angle, so a clockwise arc has to be started at
// its end hue. For start 0, end 90 and `ccw` 0, `a1` is 180 and `ext` is 90, which reaches the
// start at 270.
void drawArc(const HueDial *hd, bool erase) {
  const int first = hd->ccw ? hd->stval : hd->enval, other = hd->ccw ? hd->enval : hd->stval;
  const int a1 = screenAngle(first), ext = wrap360(screenAngle(other) - a1 + 360);
  if (ext <= 1) return;
  XSetForeground(theDisp, theGC, erase ? hd->bg : hd->fg);
  // X takes arc angles in 64ths of a degree; the 36 pixel box gives a radius of 18, inside the
  // handles' 26.
  XDrawArc(theDisp, hd->win, theGC, hd->x - 18, hd->y - 18, 36, 36, a1 * 64, ext * 64);
  // The arrowhead's strokes reach back 16 degrees, so a shorter arc has no room for them.
  if (ext <= 16) return;
  // The arrowhead at the end, its strokes coming from behind along the way
  // of travel (clockwise on the screen for a clockwise arc).
  const int ea = screenAngle(hd->enval), back = hd->ccw ? -1 : 1;
  int tx, ty, ax, ay, bx, by;
  pointAt(hd, ea, 18, &tx, &ty);
  pointAt(hd, ea + back * 10, 21, &ax, &ay);
  pointAt(hd, ea + back * 16, 16, &bx, &by);
  XDrawLine(theDisp, hd->win, theGC, ax, ay, tx, ty);
  XDrawLine(theDisp, hd->win, theGC, bx, by, tx, ty);
}

int nButtons(const HueDial *hd) { return hd->range ? 5 : 4; }

// Expects the new values to be stored and the old hands already erased. The dial is drawn first,
// then the owner's callback runs if one is set.
void changed(HueDial *hd, int what) {
  hue_dial_draw(hd, what);
  if (hd->drawobj) hd->drawobj();
}

}  // namespace

const char *PVdegreeSign(const XFontStruct *fs) {
  constexpr unsigned DEG = 0xB0;
  if (!fs) return "deg";
  // An 8-bit string is drawn from the font's first row.
  if (fs->min_byte1 != 0 || DEG < fs->min_char_or_byte2 || DEG > fs->max_char_or_byte2) return "deg";
  // A font without per-character metrics has the same metrics for its whole range, so the range
  // check above is enough.
  if (!fs->per_char) return "\260";
  const XCharStruct &c = fs->per_char[DEG - fs->min_char_or_byte2];
  // Xlib marks a character missing from the font by all-zero metrics.
  const bool blank = c.width == 0 && c.lbearing == 0 && c.rbearing == 0 && c.ascent == 0 && c.descent == 0;
  return blank ? "deg" : "\260";
}

// The length in degrees along the arc's direction, 0 to 359. From 350 to 10 it is 20 clockwise and
// 340 counter-clockwise; equal ends give 0.
int PVhueArcLength(int st, int en, int ccw) { return ccw ? wrap360(st - en) : wrap360(en - st); }

void hue_dial_init(HueDial *hd, Window win, int x, int y, int range, int st, int en, int ccw, const char *str,
                   unsigned long fgc, unsigned long bgc) {
  *hd = HueDial{};
  hd->win = win;
  hd->x = x;
  hd->y = y;
  hd->range = range;
  hd->stval = st;
  hd->enval = en;
  hd->ccw = ccw;
  hd->str = str;
  hd->fg = fgc;
  hd->bg = bgc;
  // The arrow buttons sit in a row under the value text; a range dial's
  // swap button closes the row.
  static const char *rangeLabels[5] = {"<", ">", "+", "-", "S"};
  // Plus and minus are swapped against the range labels because PVhueDialStep takes the index:
  // step 2 widens a range but lowers a saturation.
  static const char *singleLabels[4] = {"<", ">", "-", "+"};
  const int n = range ? 5 : 4, left = x - (n * (HD_BUTTW + 1)) / 2;
  for (int i = 0; i < n; ++i)
    BTCreate(&hd->hdbutt[i], win, left + i * (HD_BUTTW + 1), y + 62, HD_BUTTW, HD_BUTTW,
             range ? rangeLabels[i] : singleLabels[i], fgc, bgc, hicol, locol);
  if (!range) CBCreate(&hd->enabCB, win, x + 30, y - 45, "", fgc, bgc, hicol, locol);
}

// The inverse of screenAngle and pointAt. Within 2 pixels of the centre on both axes the direction
// means too little, and -1 is returned for the caller to handle.
int point_to_hue(const HueDial *hd, int x, int y) {
  const int dx = x - hd->x, dy = hd->y - y;
  if (std::abs(dx) < 3 && std::abs(dy) < 3) return -1;
  double angle;
  // Handled apart to avoid dividing by zero. Straight below gives -90, hence hue 360, which the
  // wrap further down turns into 0.
  if (dx == 0) angle = dy > 0 ? 90 : -90;
  else if (dx < 0) angle = atan(static_cast<double>(dy) / dx) * RAD2DEG + 180;
  else angle = atan(static_cast<double>(dy) / dx) * RAD2DEG;
  double hue = 270 - angle;
  if (hue >= 360) hue -= 360;
  if (hue < 0) hue += 360;
  return static_cast<int>(hue);
}

// `what` is a set of HD_ bits naming the parts to draw. HD_CLHNDS erases hands and arc using the
// current values, so it must come before any change to them. Without a display or window nothing
// is drawn.
void hue_dial_draw(HueDial *hd, int what) {
  if (!theDisp || !hd->win) return;
  const bool erase = (what & HD_CLHNDS) != 0;
  if (what & HD_CLEAR) {
    XSetForeground(theDisp, theGC, hd->bg);
    // Radius 29 stays one pixel inside the frame circle of radius 30, so clearing leaves the frame
    // alone.
    XFillArc(theDisp, hd->win, theGC, hd->x - 29, hd->y - 29, 58, 58, 0, 360 * 64);
  }
  if (what & HD_FRAME) {
    XSetForeground(theDisp, theGC, hd->fg);
    XDrawArc(theDisp, hd->win, theGC, hd->x - 30, hd->y - 30, 60, 60, 0, 360 * 64);
    static const char letters[] = "RYGCBM";
    for (int i = 0; i < 6; ++i) {
      const int hue = 60 * i, a = screenAngle(hue), outer = (hue == 120 || hue == 300) ? 33 : 34;
      int x1, y1, x2, y2;
      pointAt(hd, a, 31, &x1, &y1);
      pointAt(hd, a, outer, &x2, &y2);
      XDrawLine(theDisp, hd->win, theGC, x1, y1, x2, y2);
      const char s[2] = {letters[i], '\0'};
      int lx, ly;
      pointAt(hd, a, 40, &lx, &ly);
      CenterString(hd->win, lx, ly, s);
    }
  }
  if (what & (HD_HANDS | HD_CLHNDS)) {
    XSetForeground(theDisp, theGC, erase ? hd->bg : hd->fg);
    XFillRectangle(theDisp, hd->win, theGC, hd->x - 1, hd->y - 1, 3, 3);
    if (hd->range) {
      drawLine(hd, hd->stval, HD_RADIUS, erase);
      drawLine(hd, hd->enval, HD_RADIUS, erase);
    } else {
      // The hand's length shows the saturation: 50 gives 13 of the 26 pixels.
      drawLine(hd, hd->stval, hd->satval * HD_RADIUS / 100, erase);
    }
    if (erase) {  // the centre square stays
      XSetForeground(theDisp, theGC, hd->fg);
      XFillRectangle(theDisp, hd->win, theGC, hd->x - 1, hd->y - 1, 3, 3);
    }
  }
  if ((what & (HD_DIR | HD_CLHNDS)) && hd->range) drawArc(hd, erase);
  if (what & HD_VALS) {
    char text[64];
    const char *deg = PVdegreeSign(monofinfo);
    if (hd->range)
      snprintf(text, sizeof text, "%3d%s,%3d%s %s", hd->stval, deg, hd->enval, deg, hd->ccw ? "CCW" : " CW");
    else
      snprintf(text, sizeof text, "%3d%s %3d%%", hd->stval, deg, hd->satval);
    const int len = static_cast<int>(strlen(text));
    const int w = monofinfo ? XTextWidth(monofinfo, text, len) : 6 * len;
    const int asc = monofinfo ? monofinfo->ascent : 10, desc = monofinfo ? monofinfo->descent : 3;
    if (monofont) XSetFont(theDisp, theGC, monofont);
    XSetForeground(theDisp, theGC, hd->fg);
    XSetBackground(theDisp, theGC, hd->bg);
    // XDrawImageString paints the background too. The padded fields keep the character count
    // constant, so a new value covers the old one without clearing. The ascent and descent term
    // centres the text on y + 54.
    XDrawImageString(theDisp, hd->win, theGC, hd->x - w / 2, hd->y + 54 + (asc - desc) / 2, text, len);
    // theGC is shared with other drawing code, so the usual font is put back.
    if (mfont) XSetFont(theDisp, theGC, mfont);
  }
  if (what & HD_TITLE) {
    XSetForeground(theDisp, theGC, hd->fg);
    XSetBackground(theDisp, theGC, hd->bg);
    ULineString(hd->win, hd->x - 45, hd->y - 34, hd->str ? hd->str : "");
  }
  if (what & HD_BUTTS) {
    for (int i = 0; i < nButtons(hd); ++i) BTRedraw(&hd->hdbutt[i]);
    if (!hd->range) CBRedraw(&hd->enabCB);
  }
  // Dimming comes last so that it also covers whatever was just drawn. The enable box lies in the
  // dimmed area and is redrawn on top, as it still takes clicks.
  if (!hd->range && !hd->enabCB.val) {
    const int asc = mfinfo ? mfinfo->ascent : 10;
    DimRect(hd->win, hd->x - 45, hd->y - asc - 34, 90, static_cast<unsigned>(asc + 144), hd->bg);
    CBRedraw(&hd->enabCB);
  }
}

// `n` is the index of the arrow button. Returns 1 when a value moved and 0 at a limit. Steps 0 and
// 1 turn both ends together, which leaves the arc's length as it was.
int PVhueDialStep(HueDial *hd, int n) {
  int st = hd->stval, en = hd->enval;
  if (n == 0 || n == 1) {
    const int d = n == 0 ? -1 : 1;
    hd->stval = wrap360(st + d);
    hd->enval = wrap360(en + d);
    return 1;
  }
  if (!hd->range) {
    const int s = hd->satval + (n == 2 ? -1 : 1);
    if (s < 0 || s > 100) return 0;
    hd->satval = s;
    return 1;
  }
  const int way = hd->ccw ? -1 : 1;  // hue step along the arc
  // Parity makes the two ends take turns, so the arc grows or shrinks about its middle without
  // stored state. Widening 10 to 20 clockwise gives 9 to 20, then 9 to 21. The turn survives the
  // wrap because 360 is even.
  const bool moveEnd = (st % 2) != (en % 2);
  if (n == 2) {  // widen
    // Full is a length of 359; one more step would make the ends meet and the length fall to 0.
    const bool full = hd->ccw ? wrap360(st + 1) == en : st == wrap360(en + 1);
    if (full) return 0;
    if (moveEnd) hd->enval = wrap360(en + way);
    else hd->stval = wrap360(st - way);
  } else {  // narrow
    if (st == en) return 0;
    if (moveEnd) hd->enval = wrap360(en - way);
    else hd->stval = wrap360(st + way);
  }
  return 1;
}

// Follows the pointer until button 1 is released or the query fails, starting with the click's own
// position. The result tells whether the values differ from those at the start, so dragging back
// to the same place gives 0.
int hue_dial_track(HueDial *hd, int x, int y) {
  const int st0 = hd->stval, en0 = hd->enval, ccw0 = hd->ccw, sat0 = hd->satval;
  int px = x, py = y;
  unsigned mask = Button1Mask;
  if (hd->range) {
    int sx, sy, ex, ey;
    pointAt(hd, screenAngle(hd->stval), HD_RADIUS, &sx, &sy);
    pointAt(hd, screenAngle(hd->enval), HD_RADIUS, &ex, &ey);
    const bool onStart = std::abs(x - sx) <= 3 && std::abs(y - sy) <= 3;
    const bool onEnd = std::abs(x - ex) <= 3 && std::abs(y - ey) <= 3;
    if (onStart || onEnd) {
      // When both handles lie under the pointer, the end is taken.
      int *handle = onEnd ? &hd->enval : &hd->stval;
      for (;;) {
        const int h = point_to_hue(hd, px, py);
        if (h >= 0 && h != *handle) {
          hue_dial_draw(hd, HD_CLHNDS);
          // Dragging the end of a clockwise arc from 10 to 12 back to 8 would change the length
          // from 2 to 358. The turned direction makes it 2 again. An arc of 180 or more keeps its
          // direction.
          const int before = PVhueArcLength(hd->stval, hd->enval, hd->ccw);
          *handle = h;
          const int after = PVhueArcLength(hd->stval, hd->enval, hd->ccw);
          // The arc never jumps to its complement: past the other end the
          // direction turns instead.
          if (std::abs(after - before) > 179 && before < 180) hd->ccw = !hd->ccw;
          changed(hd, HD_HANDS | HD_DIR | HD_VALS);
        }
        if (!PVqueryPointer(hd->win, &px, &py, &mask) || !(mask & Button1Mask)) break;
      }
    } else {
      // A press away from the handles moves the whole arc, with its middle following the pointer.
      // Hues increase from end to start when `ccw` is set, so the middle is counted from the end:
      // start 40 and end 20 give 30.
      const int half = PVhueArcLength(hd->stval, hd->enval, hd->ccw) / 2;
      int mid = wrap360((hd->ccw ? hd->enval : hd->stval) + half);
      for (;;) {
        const int m = point_to_hue(hd, px, py);
        if (m >= 0 && m != mid) {
          hue_dial_draw(hd, HD_CLHNDS);
          if (hd->ccw) {
            hd->stval = wrap360(m + half);
            hd->enval = wrap360(m - half);
          } else {
            hd->stval = wrap360(m - half);
            hd->enval = wrap360(m + half);
          }
          mid = m;
          changed(hd, HD_HANDS | HD_DIR | HD_VALS);
        }
        if (!PVqueryPointer(hd->win, &px, &py, &mask) || !(mask & Button1Mask)) break;
      }
    }
  } else {
    for (;;) {
      int h = point_to_hue(hd, px, py);
      // At the centre the hue is kept, while the distance still brings the saturation down towards
      // 0.
      if (h < 0) h = hd->stval;
      const double dist = sqrt(static_cast<double>((px - hd->x) * (px - hd->x) + (py - hd->y) * (py - hd->y)));
      // Distance 13 gives 50; past the radius of 26 the value is held at 100.
      int s = static_cast<int>(dist / HD_RADIUS * 100);
      if (s > 100) s = 100;
      if (s < 0) s = 0;
      if (h != hd->stval || s != hd->satval) {
        hue_dial_draw(hd, HD_CLHNDS);
        hd->stval = h;
        hd->satval = s;
        changed(hd, HD_HANDS | HD_VALS);
      }
      if (!PVqueryPointer(hd->win, &px, &py, &mask) || !(mask & Button1Mask)) break;
    }
  }
  return hd->stval != st0 || hd->enval != en0 || hd->ccw != ccw0 || hd->satval != sat0;
}

// Returns 1 when the click was used, even if no hue changed; hue changes are announced through
// `drawobj`. The enable box does not call `drawobj`, so there the result is the caller's only
// notice.
int hue_dial_click(HueDial *hd, int x, int y) {
  // Tested before the check for a disabled dial, since this box is the way to enable it again.
  if (!hd->range && CBClick(&hd->enabCB, x, y)) {
    if (CBTrack(&hd->enabCB)) {
      hue_dial_draw(hd, HD_ALL & ~HD_CLEAR);
      return 1;
    }
    return 0;
  }
  if (!hd->range && !hd->enabCB.val) return 0;
  const int dx = x - hd->x, dy = y - hd->y;
  // 900 is the square of the frame's radius, 30.
  if (dx * dx + dy * dy < 900) {
    hue_dial_track(hd, x, y);
    return 1;
  }
  int which = -1;
  for (int i = 0; i < nButtons(hd); ++i)
    if (InButton(hd->hdbutt[i], x, y)) which = i;
  if (which < 0) return 0;
  ViewerButton *b = &hd->hdbutt[which];
  if (which == 4) {
    if (BTTrack(b)) {
      hue_dial_draw(hd, HD_CLHNDS);
      // Exchanging the ends and turning the direction keeps the same hues but runs through them
      // the other way: 10 to 50 clockwise becomes 50 to 10 counter-clockwise, still 40 long.
      const int t = hd->stval;
      hd->stval = hd->enval;
      hd->enval = t;
      hd->ccw = !hd->ccw;
      changed(hd, HD_HANDS | HD_DIR | HD_VALS);
    }
    return 1;
  }
  // An arrow repeats while it is held with the pointer over it.
  b->lit = 1;
  BTRedraw(b);
  bool over = true;
  int px, py;
  unsigned mask;
  // The step comes before the first pointer query, so even a short click counts once. Leaving the
  // button pauses the repeat and returning resumes it.
  for (;;) {
    if (over) {
      hue_dial_draw(hd, HD_CLHNDS);
      PVhueDialStep(hd, which);
      // Runs even when the step hit a limit, because the hands were erased just before and must be
      // drawn again.
      changed(hd, HD_HANDS | HD_DIR | HD_VALS);
      Timer(150);
    }
    if (!PVqueryPointer(hd->win, &px, &py, &mask) || !(mask & Button1Mask)) break;
    const bool now = InButton(*b, px, py);
    if (now != over) {
      b->lit = now;
      BTRedraw(b);
      over = now;
    }
  }
  b->lit = 0;
  BTRedraw(b);
  return 1;
}
