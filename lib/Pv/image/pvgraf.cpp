// Curve graphs: an editable transfer curve 0..255 -> 0..255 through 2 to 16
// handles (natural cubic spline or straight lines) or a gamma value, held as
// a 256-entry table; its text form, drawing and mouse and key editing. The
// spline routines also make the black-and-white ditherer's curve.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/image/pvtools.h"

namespace {

// The last of the six buttons starts at 14 + 5 * 22 = 124 and is 20 high, so it ends at 144, just
// inside the frame height. A further button or a larger step needs a taller frame.
constexpr int GRAF_FRAME_W = 164, GRAF_FRAME_H = 146;
constexpr int GWIN_X = 5, GWIN_Y = 14;  // the curve area inside the frame
constexpr int BUT_X = GWIN_X + PV_GRAF_WIDE + 5, BUT_W = 22, BUT_H = 20, BUT_STEP = 22;
// Indexed by the GRAF_ button constants, so the order here has to follow theirs.
const char *const butLabel[GRAF_NBUTTS] = {"S", "L", "+", "-", "R", "G"};

void bell() {
  // Without a display the key editing still works, just silently.
  if (theDisp) XBell(theDisp, 0);
}

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Nearest integer, halves rounded up.
int nearest(double v) { return static_cast<int>(std::floor(v + 0.5)); }

void drawButton(const ViewerButton &b) {
  if (!b.win) return;
  XSetForeground(theDisp, theGC, b.lit ? b.fg : b.bg);
  XFillRectangle(theDisp, b.win, theGC, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h));
  XSetForeground(theDisp, theGC, b.lit ? b.bg : b.fg);
  XDrawRectangle(theDisp, b.win, theGC, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h));
  if (b.str) CenterString(b.win, b.x + b.w / 2, b.y + b.h / 2, b.str);
  // Dimming comes last because it has to cover the label and outline as well as the fill.
  if (!b.active) DimRect(b.win, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h), b.bg);
}

// Tracks a press on a button until button 1 is released; true when it was
// released over the button.
bool trackButton(ViewerButton &b) {
  if (!b.active) return false;
  // The state is flipped rather than set, so a button that is already lit also shows the press. It
  // is flipped back before returning, and setButtons settles the lasting state afterwards.
  b.lit = !b.lit;
  drawButton(b);
  bool over = true;
  for (;;) {
    Window rw, cw;
    int rx, ry, x, y;
    unsigned mask;
    // The position comes back relative to the button's window, the same coordinates as b.x and
    // b.y, so InButton can test it directly.
    if (!XQueryPointer(theDisp, b.win, &rw, &cw, &rx, &ry, &x, &y, &mask)) break;
    if (!(mask & Button1Mask)) {
      over = InButton(b, x, y);
      break;
    }
    Timer(20);
  }
  b.lit = !b.lit;
  drawButton(b);
  return over;
}

void drawHandle(const CurveGraph *gp, int i) {
  // Handles are held in 0..255 units with y upwards, while the window has one pixel for two units
  // and y downwards. Handle (64, 192) is drawn at pixel (32, 31).
  const int x = gp->hands[i].x / 2, y = 127 - gp->hands[i].y / 2;
  XDrawPoint(theDisp, gp->gwin, theGC, x, y);
  XDrawRectangle(theDisp, gp->gwin, theGC, x - 3, y - 3, 6, 6);
}

void drawGrafCurve(CurveGraph *gp) {
  // Draws on top of what is there, so callers clear the window first. While a gamma value is being
  // entered the prompt takes the place of curve and handles.
  if (!gp->gwin) return;
  XSetForeground(theDisp, theGC, gp->fg);
  XSetBackground(theDisp, theGC, gp->bg);
  if (gp->entergamma) {
    const int lh = mfinfo ? mfinfo->ascent + mfinfo->descent : 13;
    const int x = 10, y = 30;
    DrawString(gp->gwin, x, y, "Enter gamma");
    const char *prompt = "value: ";
    DrawString(gp->gwin, x, y + lh, prompt);
    const int tx = x + StringWidth(prompt);
    const int tw = StringWidth(gp->gvstr);
    // A negative entergamma means the old value has not been touched yet; GrafKey makes it 1 at
    // the first typed character. An empty value has nothing to highlight and gets the caret
    // instead.
    if (gp->entergamma < 0 && gp->gvstr[0]) {
      // Highlighted: typing replaces it.
      XFillRectangle(theDisp, gp->gwin, theGC, tx - 1, y + lh - (mfinfo ? mfinfo->ascent : 10) - 1,
                     static_cast<unsigned>(tw + 2), static_cast<unsigned>(lh + 1));
      XSetForeground(theDisp, theGC, gp->bg);
      DrawString(gp->gwin, tx, y + lh, gp->gvstr);
      XSetForeground(theDisp, theGC, gp->fg);
    } else {
      DrawString(gp->gwin, tx, y + lh, gp->gvstr);
      XDrawLine(theDisp, gp->gwin, theGC, tx + tw + 1, y + lh - (mfinfo ? mfinfo->ascent : 10), tx + tw + 1,
                y + lh + 1);
    }
    return;
  }
  // One point for entry 0 and one for each of the 128 odd entries: i = 1 fills k = 1 and i = 255
  // fills k = 128. Entry 101 lands at k = 51, x = 50.
  XPoint pts[129];
  pts[0].x = 0;
  pts[0].y = static_cast<short>(127 - gp->func[0] / 2);
  for (int i = 1, k = 1; i < 256; i += 2, ++k) {
    pts[k].x = static_cast<short>(i / 2);
    pts[k].y = static_cast<short>(127 - gp->func[i] / 2);
  }
  pts[128].x = 127;
  pts[128].y = static_cast<short>(127 - gp->func[255] / 2);
  XDrawLines(theDisp, gp->gwin, theGC, pts, 129, CoordModeOrigin);
  for (int i = 0; i < gp->nhands; ++i) drawHandle(gp, i);
}

void clearGraf(CurveGraph *gp) {
  // A detached graph has no window, and clearing window 0 would be an X error.
  if (gp->gwin) XClearWindow(theDisp, gp->gwin);
}

void showHandleCoords(CurveGraph *gp, int i) {
  // A negative i blanks the field. Both formats yield exactly 7 characters for coordinates up to
  // 255, which is the fixed length given to XDrawString below.
  if (!gp->win) return;
  char text[16];
  if (i < 0)
    snprintf(text, sizeof text, "       ");
  else
    snprintf(text, sizeof text, "%3d,%3d", gp->hands[i].x, gp->hands[i].y);
  XFontStruct *f = monofinfo ? monofinfo : mfinfo;
  // The width is that of the widest text, not of the current one, so the fill erases whatever was
  // shown before.
  const int w = f ? XTextWidth(f, "888,888", 7) : 42;
  const int x = GRAF_FRAME_W - w - 3, y = f ? f->ascent + 1 : 11;
  XSetForeground(theDisp, theGC, gp->bg);
  XFillRectangle(theDisp, gp->win, theGC, x, 0, static_cast<unsigned>(w), static_cast<unsigned>(GWIN_Y - 1));
  XSetForeground(theDisp, theGC, gp->fg);
  if (monofont) XSetFont(theDisp, theGC, monofont);
  XDrawString(theDisp, gp->win, theGC, x, y, text, 7);
  // theGC is shared by the other drawing code here, so the ordinary font is put back.
  if (monofont && mfont) XSetFont(theDisp, theGC, mfont);
}

void setButtons(CurveGraph *gp) {
  // Sets flags without drawing; call it after a change to nhands or spline and before the buttons
  // are drawn. The two end handles cannot be deleted, hence more than 2.
  gp->but[GRAF_DEL].active = gp->nhands > 2;
  gp->but[GRAF_ADD].active = gp->nhands < PV_GRAF_MAXHANDS;
  gp->but[GRAF_SPLINE].lit = gp->spline != 0;
  gp->but[GRAF_LINE].lit = gp->spline == 0;
}

void redrawAll(CurveGraph *gp) {
  clearGraf(gp);
  // The table comes first, since computing it may also move handles. It is told not to draw
  // because both parts are drawn right after.
  GenerateGrafFunc(gp, 0);
  RedrawGraf(gp, 0);
  RedrawGraf(gp, 1);
}

// Gamma entry ends: on acceptance the gamma curve is taken.
void endGammaEntry(CurveGraph *gp) {
  // Must be zero before the curve is regenerated, or the prompt would be drawn again. When the
  // entry was cancelled gammamode and gamma are as before, so the old curve comes back.
  gp->entergamma = 0;
  clearGraf(gp);
  GenerateGrafFunc(gp, 1);
}

// Drags handle h with the pointer grabbed; see ClickGraf.
void dragHandle(CurveGraph *gp, int h) {
  showHandleCoords(gp, h);
  // The hidden pointer starts at the middle of the screen to have room in all directions; only its
  // movement counts, not its position.
  const int cx = dispWIDE / 2, cy = dispHIGH / 2;
  // Made at the first drag and kept for later ones. The all-zero bitmap serves as its own mask, so
  // no pixel of the cursor shows.
  static Cursor invisible;
  if (!invisible) {
    static const char bits[1] = {0};
    Pixmap p = XCreateBitmapFromData(theDisp, rootW, bits, 1, 1);
    XColor c = {};
    invisible = XCreatePixmapCursor(theDisp, p, p, &c, &c, 0, 0);
    XFreePixmap(theDisp, p);
  }
  XGrabPointer(theDisp, gp->gwin, False, PointerMotionMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None,
               invisible, CurrentTime);
  XWarpPointer(theDisp, None, rootW, 0, 0, 0, 0, cx, cy);
  XSync(theDisp, False);
  // In gamma mode GenerateGrafFunc would overwrite the handle's y with the gamma curve's value and
  // undo the drag.
  gp->gammamode = 0;
  int ox = cx, oy = cy;
  for (;;) {
    Window rw, cw;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(theDisp, rootW, &rw, &cw, &rx, &ry, &wx, &wy, &mask)) break;
    if (!(mask & Button1Mask)) break;
    const int dx = rx - ox, dy = ry - oy;
    if (!dx && !dy) {
      Timer(10);
      continue;
    }
    ox = rx, oy = ry;
    GrafPoint &p = gp->hands[h];
    // One screen pixel moves the handle one unit, which is half a pixel in the graph, so every
    // value can be reached.
    int nx = p.x, ny = p.y - dy;  // upwards is larger y
    // The end handles move only up and down. An inner one stays strictly between its neighbours:
    // between 0 and 192, a move from 64 by +200 stops at 191.
    if (h > 0 && h < gp->nhands - 1) {
      nx += dx;
      if (nx <= gp->hands[h - 1].x) nx = gp->hands[h - 1].x + 1;
      if (nx >= gp->hands[h + 1].x) nx = gp->hands[h + 1].x - 1;
    }
    ny = clamp255(ny);
    if (nx == p.x && ny == p.y) continue;
    p.x = static_cast<short>(nx);
    p.y = static_cast<short>(ny);
    clearGraf(gp);
    GenerateGrafFunc(gp, 1);
    showHandleCoords(gp, h);
    // Called at each step once the table is up to date, so the owner can follow the drag.
    if (gp->drawobj) gp->drawobj();
  }
  showHandleCoords(gp, -1);
  // Puts the pointer on the handle, by the same mapping as drawHandle, before the grab ends and
  // the cursor shows again.
  XWarpPointer(theDisp, None, gp->gwin, 0, 0, 0, 0, gp->hands[h].x / 2, 127 - gp->hands[h].y / 2);
  XUngrabPointer(theDisp, CurrentTime);
  XSync(theDisp, False);
}

}  // namespace

// ---- splines

void InitSpline(const int *x, const int *y, int n, double *y2) {
  // Fills y2 with the second derivatives that EvalSpline needs. The x values must be strictly
  // increasing, as their differences are divisors below.
  if (n < 2) {
    if (n == 1) y2[0] = 0;
    return;
  }
  double *u = static_cast<double *>(malloc(sizeof(double) * static_cast<size_t>(n)));
  if (!u) {
    FatalError("unable to malloc in InitSpline()");
    // Should FatalError return, zero second derivatives turn the spline into straight lines
    // between the points.
    for (int i = 0; i < n; ++i) y2[i] = 0;
    return;
  }
  y2[0] = u[0] = 0.0;
  // Forward elimination of the tridiagonal system: y2 holds the elimination factors for now and u
  // the right-hand sides. Points on one straight line have equal slopes, so u stays 0 and the
  // result is that line.
  for (int i = 1; i < n - 1; ++i) {
    const double sig = static_cast<double>(x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (static_cast<double>(y[i + 1] - y[i]) / (x[i + 1] - x[i]) -
            static_cast<double>(y[i] - y[i - 1]) / (x[i] - x[i - 1]));
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  // Zero curvature at both ends is what makes the spline natural. This one must be set before the
  // back substitution, whose first step reads it.
  y2[n - 1] = 0.0;
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  free(u);
}

// Needs the y2 that InitSpline made from the same points. The result is neither rounded nor
// limited and may overshoot the points' range; a val outside the x range continues the end
// interval's cubic.
double EvalSpline(const int *x, const int *y, const double *y2, int n, double val) {
  if (n < 1) return 0;
  int lo = 0, hi = n - 1;
  // Bisects for the interval around val. With x = 0, 64, 192, 255 and val = 100, lo becomes 1,
  // then hi becomes 2, giving the interval 64..192.
  while (hi - lo > 1) {
    const int k = (lo + hi) / 2;
    if (val < x[k])
      hi = k;
    else
      lo = k;
  }
  const double h = x[hi] - x[lo];
  // A single point also ends up here, with lo and hi both 0.
  if (h == 0.0) {
    // Equal x values have no interval to interpolate in.
    FatalError("bad xvalues in splint\n");
    return y[lo];
  }
  // The weights add up to 1; for 100 in 64..192 they are 0.71875 and 0.28125. The cubic terms
  // vanish where a weight is 0 or 1, so the curve passes through the points themselves.
  const double a = (x[hi] - val) / h, b = (val - x[lo]) / h;
  return a * y[lo] + b * y[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

// ---- the graph

void InitGraf(CurveGraph *gp) {
  gp->spline = 1;
  gp->entergamma = 0;
  gp->gammamode = 0;
  gp->gamma = 1.0;
  gp->gvstr[0] = '\0';
  gp->nhands = 4;
  const short hx[4] = {0, 64, 192, 255};
  // Handles on the diagonal give the identity table, func[i] = i.
  for (int i = 0; i < 4; ++i) gp->hands[i] = {hx[i], hx[i]};
  // No redraw: the window fields are not set here and may hold nothing usable yet.
  GenerateGrafFunc(gp, 0);
}

void CreateGraf(CurveGraph *, Window, int, int, unsigned long, unsigned long, const char *) {}

void PVgrafAttach(CurveGraph *gp, Window parent, int x, int y, unsigned long fgc, unsigned long bgc, const char *title) {
  gp->fg = fgc;
  gp->bg = bgc;
  // The pointer is kept, not copied, so the title must live as long as the graph may be redrawn.
  gp->str = title;
  gp->win = XCreateSimpleWindow(theDisp, parent, x, y, GRAF_FRAME_W, GRAF_FRAME_H, 0, fgc, bgc);
  gp->gwin = XCreateSimpleWindow(theDisp, gp->win, GWIN_X, GWIN_Y, PV_GRAF_WIDE, PV_GRAF_WIDE, 1, fgc, bgc);
  XSelectInput(theDisp, gp->win, ExposureMask | ButtonPressMask);
  // Both windows report presses separately; ClickGraf tells buttons from handles by the window
  // clicked.
  XSelectInput(theDisp, gp->gwin, ExposureMask | ButtonPressMask);
  for (int i = 0; i < GRAF_NBUTTS; ++i) {
    ViewerButton &b = gp->but[i];
    memset(&b, 0, sizeof b);
    b.win = gp->win;
    b.x = BUT_X;
    b.y = GWIN_Y + i * BUT_STEP;
    b.w = BUT_W;
    b.h = BUT_H;
    b.active = 1;
    b.fg = fgc, b.bg = bgc, b.hi = bgc, b.lo = fgc;
    b.str = butLabel[i];
  }
  // The buttons were just wiped, so their lit and active flags are derived again from the curve.
  setButtons(gp);
  XMapSubwindows(theDisp, gp->win);
  XMapWindow(theDisp, gp->win);
}

void PVgrafDetach(CurveGraph *gp) {
  // Destroying the frame also destroys the curve window inside it. The zeroed ids then make the
  // drawing routines return early, while the curve itself stays usable.
  if (gp->win) XDestroyWindow(theDisp, gp->win);
  gp->win = gp->gwin = 0;
  for (ViewerButton &b : gp->but) b.win = 0;
}

void GenerateGrafFunc(CurveGraph *gp, int redraw) {
  // Brings the handles into valid form first, then fills the table from the gamma value, the
  // spline or the straight lines, gamma taking precedence.
  const int n = gp->nhands < 2 ? 2 : gp->nhands > PV_GRAF_MAXHANDS ? PV_GRAF_MAXHANDS : gp->nhands;
  gp->nhands = n;
  for (int i = 0; i < n; ++i) {
    gp->hands[i].x = static_cast<short>(clamp255(gp->hands[i].x));
    gp->hands[i].y = static_cast<short>(clamp255(gp->hands[i].y));
  }
  // The ends are pinned so that the handles span the whole table.
  gp->hands[0].x = 0;
  gp->hands[n - 1].x = 255;
  // Makes x strictly increasing while leaving a place for each later handle. With n = 4, handle 1
  // may lie in 1..253 and handle 2 in 2..254. Stepping past the predecessor cannot exceed the
  // upper bound, since the predecessor's own bound is one lower. The spline's divisions rely on
  // this.
  for (int i = 1; i < n - 1; ++i) {
    int x = gp->hands[i].x;
    if (x < i) x = i;
    if (x > i + 256 - n) x = i + 256 - n;
    if (x <= gp->hands[i - 1].x) x = gp->hands[i - 1].x + 1;
    gp->hands[i].x = static_cast<short>(x);
  }

  if (gp->gammamode) {
    const double g = gp->gamma;
    // Gamma 0 has no reciprocal; it gives an all-black table.
    if (g == 0.0) {
      memset(gp->func, 0, 256);
    } else {
      const double e = 1.0 / std::fabs(g);
      for (int i = 0; i < 256; ++i) {
        const int v = clamp255(nearest(255.0 * std::pow(i / 255.0, e)));
        // A negative gamma stores the same curve mirrored. For gamma 2, entry 64 becomes 128; for
        // -2 that 128 goes to entry 191, and entry 0 becomes 255.
        gp->func[g > 0 ? i : 255 - i] = static_cast<byte>(v);
      }
    }
    // The handles are put on the gamma curve, so leaving gamma mode continues from roughly that
    // shape.
    for (int i = 0; i < n; ++i) gp->hands[i].y = gp->func[gp->hands[i].x];
  } else if (gp->spline) {
    int x[PV_GRAF_MAXHANDS], y[PV_GRAF_MAXHANDS];
    double y2[PV_GRAF_MAXHANDS];
    for (int i = 0; i < n; ++i) x[i] = gp->hands[i].x, y[i] = gp->hands[i].y;
    InitSpline(x, y, n, y2);
    // A spline can swing beyond 0..255 between handles; without the limit the cast to byte would
    // wrap around.
    for (int i = 0; i < 256; ++i) gp->func[i] = static_cast<byte>(clamp255(nearest(EvalSpline(x, y, y2, n, i))));
  } else {
    for (int j = 0; j < n - 1; ++j) {
      const int x0 = gp->hands[j].x, y0 = gp->hands[j].y, x1 = gp->hands[j + 1].x, y1 = gp->hands[j + 1].y;
      const int span = x1 - x0;
      // Both ends are included, so a shared handle is written twice with the same value and no
      // entry is left out. From y 10 down to 5 over a span of 2, the middle is 10 + nearest(-2.5)
      // = 8.
      for (int l = 0; l <= span; ++l) {
        const double d = span ? static_cast<double>(l) * (y1 - y0) / span : 0.0;
        gp->func[x0 + l] = static_cast<byte>(clamp255(y0 + nearest(d)));
      }
    }
  }
  if (redraw) {
    clearGraf(gp);
    drawGrafCurve(gp);
  }
}

void GetGrafState(const CurveGraph *gp, CurveGraphState *gs) {
  gs->spline = gp->spline;
  gs->entergamma = gp->entergamma;
  gs->gammamode = gp->gammamode;
  gs->gamma = gp->gamma;
  gs->nhands = gp->nhands;
  // All handle slots are copied, including those beyond nhands.
  memcpy(gs->hands, gp->hands, sizeof gs->hands);
  memcpy(gs->gvstr, gp->gvstr, sizeof gs->gvstr);
}

int SetGrafState(CurveGraph *gp, const CurveGraphState *gs) {
  // Counts the fields that differ; the count is the return value, and zero spares the redraw.
  int changes = 0;
  auto take = [&changes](auto &dst, const auto &src) {
    if (dst != src) {
      dst = src;
      ++changes;
    }
  };
  take(gp->spline, gs->spline);
  take(gp->entergamma, gs->entergamma);
  take(gp->gammamode, gs->gammamode);
  take(gp->gamma, gs->gamma);
  // Limited before the handle loop below, which uses it as its bound.
  const int n = gs->nhands < 2 ? 2 : gs->nhands > PV_GRAF_MAXHANDS ? PV_GRAF_MAXHANDS : gs->nhands;
  take(gp->nhands, n);
  if (strncmp(gp->gvstr, gs->gvstr, sizeof gp->gvstr) != 0) {
    memcpy(gp->gvstr, gs->gvstr, sizeof gp->gvstr);
    gp->gvstr[sizeof gp->gvstr - 1] = '\0';
    ++changes;
  }
  for (int i = 0; i < n; ++i) {
    take(gp->hands[i].x, gs->hands[i].x);
    take(gp->hands[i].y, gs->hands[i].y);
  }
  // Before redrawAll, which draws the buttons with these flags.
  setButtons(gp);
  if (changes) redrawAll(gp);
  return changes;
}

// The buffer must hold PV_GRAF_STRLEN bytes. The curve set by InitGraf reads "S 4 : 0,0 : 64,64 :
// 192,192 : 255,255", a gamma curve "G 2.2".
void Graf2Str(const CurveGraphState *gs, char *out) {
  if (gs->gammamode) {
    snprintf(out, PV_GRAF_STRLEN, "G %g", gs->gamma);
    return;
  }
  const int n = gs->nhands < 0 ? 0 : gs->nhands > PV_GRAF_MAXHANDS ? PV_GRAF_MAXHANDS : gs->nhands;
  int len = snprintf(out, PV_GRAF_STRLEN, "%c %d", gs->spline ? 'S' : 'L', gs->nhands);
  // snprintf returns the length the text would have had, so len can pass the buffer size. The test
  // stops the loop before the remaining size could turn negative.
  for (int i = 0; i < n && len < PV_GRAF_STRLEN; ++i)
    len += snprintf(out + len, static_cast<size_t>(PV_GRAF_STRLEN - len), " : %d,%d", gs->hands[i].x, gs->hands[i].y);
}

int Str2Graf(CurveGraphState *gs, const char *text) {
  // Returns 0 when the text was taken and 1 when it was refused; gs is written only after the
  // checks of its form have passed, so a refused text leaves it as it was.
  if (!text) return 1;
  // Blanks and control characters do not count.
  char buf[PV_GRAF_STRLEN];
  size_t k = 0;
  // Read as unsigned, so bytes above 127 are not taken for control characters; they are kept and
  // make the parsing fail.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    if (*p < '!') continue;
    if (k + 1 >= sizeof buf) return 1;  // longer than any valid form
    buf[k++] = static_cast<char>(*p);
  }
  buf[k] = '\0';
  const char c = buf[0];
  if (c == 'G' || c == 'g') {
    char *end;
    const double g = strtod(buf + 1, &end);
    // The range test is written negated so that it refuses NaN too, for which both comparisons are
    // false.
    if (end == buf + 1 || *end || !(g >= -1000.0 && g <= 1000.0)) return 1;
    gs->gammamode = 1;
    gs->gamma = g;
    // The entry field holds 8 characters; a longer form is cut there.
    char t[32];
    snprintf(t, sizeof t, "%.5g", g);
    memcpy(gs->gvstr, t, sizeof gs->gvstr - 1);
    gs->gvstr[sizeof gs->gvstr - 1] = '\0';
    return 0;
  }
  if (c != 'L' && c != 'l' && c != 'S' && c != 's') return 1;
  char *p = buf + 1;
  char *colon = strchr(p, ':');
  if (!colon) return 1;
  *colon = '\0';
  char *end;
  const long n = strtol(p, &end, 10);
  if (end == p || *end || n < 2 || n > PV_GRAF_MAXHANDS) return 1;
  // Collected here first, so an error in a late pair does not leave gs half changed.
  GrafPoint hands[PV_GRAF_MAXHANDS];
  p = colon + 1;
  for (int i = 0; i < n; ++i) {
    char *next = strchr(p, ':');
    if (next) *next = '\0';
    int x, y, used = 0;
    // %n gives the number of characters read and is not counted in sscanf's result. Anything left
    // at p[used] refuses the pair, as in "3,4x". The order of the x values is not checked here;
    // GenerateGrafFunc enforces it.
    if (sscanf(p, "%d,%d%n", &x, &y, &used) != 2 || p[used] || x < 0 || x > 255 || y < 0 || y > 255) return 1;
    hands[i] = {static_cast<short>(x), static_cast<short>(y)};
    if (!next) {
      if (i != n - 1) return 1;  // too few pairs
      p = nullptr;
      break;
    }
    p = next + 1;
  }
  // p is null only if the text ended with the last counted pair. A trailing colon also leaves it
  // set and is refused.
  if (p) return 1;  // more pairs than the count
  gs->nhands = static_cast<int>(n);
  gs->spline = (c == 'S' || c == 's') ? 1 : 0;
  memcpy(gs->hands, hands, sizeof(GrafPoint) * static_cast<size_t>(n));
  return 0;
}

void RedrawGraf(CurveGraph *gp, int contents) {
  // Nonzero contents draws the curve window, zero the frame with its title and buttons.
  if (contents) {
    drawGrafCurve(gp);
    return;
  }
  if (!gp->win) return;
  XSetForeground(theDisp, theGC, gp->bg);
  XFillRectangle(theDisp, gp->win, theGC, 0, 0, GRAF_FRAME_W, GRAF_FRAME_H);
  Draw3dRect(gp->win, 0, 0, GRAF_FRAME_W - 1, GRAF_FRAME_H - 1, 0, 1, hicol, locol, gp->bg);
  XSetForeground(theDisp, theGC, gp->fg);
  if (gp->str) DrawString(gp->win, 3, mfinfo ? mfinfo->ascent + 1 : 11, gp->str);
  for (const ViewerButton &b : gp->but) drawButton(b);
}

int ClickGraf(CurveGraph *gp, Window clickwin, int x, int y) {
  byte before[256];
  // Returns 1 if some table entry moved by more than 1 against this copy, so differences of a
  // single rounding step do not count as a change.
  memcpy(before, gp->func, sizeof before);
  auto changed = [&]() {
    for (int i = 0; i < 256; ++i)
      if (abs(gp->func[i] - before[i]) > 1) return 1;
    return 0;
  };

  if (clickwin == gp->win) {
    for (int i = 0; i < GRAF_NBUTTS; ++i) {
      ViewerButton &b = gp->but[i];
      if (!InButton(b, x, y)) continue;
      if (!trackButton(b)) return 0;
      switch (i) {
        case GRAF_ADD: {
          if (gp->nhands >= PV_GRAF_MAXHANDS) break;
          // The new handle goes in the middle of the widest gap, the first one if several are
          // equal, at the curve's present height. With x = 0, 64, 192, 255 the gap of 128 wins and
          // the handle lands at 128.
          int at = 0, gap = -1;
          for (int j = 0; j < gp->nhands - 1; ++j) {
            const int d = gp->hands[j + 1].x - gp->hands[j].x;
            if (d > gap) gap = d, at = j;
          }
          // Moves from the top down, so no handle is overwritten before it has been copied.
          for (int j = gp->nhands; j > at + 1; --j) gp->hands[j] = gp->hands[j - 1];
          const int nx = gp->hands[at].x + gap / 2;
          gp->hands[at + 1] = {static_cast<short>(nx), static_cast<short>(gp->func[nx])};
          ++gp->nhands;
          break;
        }
        case GRAF_DEL: {
          if (gp->nhands < 3) break;
          // Removes the inner handle whose neighbours lie closest together. With x = 0, 64, 192,
          // 255 the distances are 192 and 191, so the one at 192 goes.
          int at = 1, best = 100000;
          for (int j = 1; j < gp->nhands - 1; ++j) {
            const int d = gp->hands[j + 1].x - gp->hands[j - 1].x;
            if (d < best) best = d, at = j;
          }
          for (int j = at; j < gp->nhands - 1; ++j) gp->hands[j] = gp->hands[j + 1];
          --gp->nhands;
          break;
        }
        case GRAF_RESET:
          for (int j = 0; j < gp->nhands; ++j) gp->hands[j].y = gp->hands[j].x;
          gp->gammamode = 0;
          break;
        case GRAF_GAMMA:
          // Opens the entry with the old value highlighted; the typing itself arrives through
          // GrafKey.
          gp->entergamma = -1;
          break;
        case GRAF_SPLINE:
        case GRAF_LINE:
          gp->gammamode = 0;
          gp->spline = i == GRAF_SPLINE;
          break;
      }
      setButtons(gp);
      for (const ViewerButton &bb : gp->but) drawButton(bb);
      clearGraf(gp);
      GenerateGrafFunc(gp, 1);
      return changed();
    }
    return 0;
  }

  // During gamma entry the handles are not on view, so they cannot be picked up.
  if (clickwin == gp->gwin && !gp->entergamma) {
    // Reverses drawHandle's mapping: pixel (32, 95) is (64, 64). The tolerance of 5 units is about
    // the size of the drawn box, and of overlapping handles the lowest index wins.
    const int ux = x * 2, uy = (127 - y) * 2;  // in 0..255 units
    for (int h = 0; h < gp->nhands; ++h) {
      if (abs(gp->hands[h].x - ux) > 5 || abs(gp->hands[h].y - uy) > 5) continue;
      dragHandle(gp, h);
      return changed();
    }
  }
  // Anywhere else: wait for the release.
  for (;;) {
    Window rw, cw;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(theDisp, rootW, &rw, &cw, &rx, &ry, &wx, &wy, &mask) || !(mask & Button1Mask)) break;
    Timer(20);
  }
  return 0;
}

int GrafKey(CurveGraph *gp, const char *text) {
  // Returns 0 for text that is not used, 1 when it was used, and 2 when a new gamma value has been
  // taken.
  if (!text || !*text) return 0;
  const char *s = text;
  if (!gp->entergamma) {
    if (*s != 'g') return 0;
    gp->entergamma = -1;
    clearGraf(gp);
    drawGrafCurve(gp);
    ++s;
  }
  for (; *s; ++s) {
    const char c = *s;
    const bool ends = c == '\r' || c == '\n' || c == 0x1b;
    // The first key replaces the highlighted value, even a backspace. Enter and Escape are
    // excepted, so Enter straight away accepts the old value.
    if (gp->entergamma < 0 && !ends) {
      gp->gvstr[0] = '\0';
      gp->entergamma = 1;
    }
    size_t len = strlen(gp->gvstr);
    if (c >= '0' && c <= '9') {
      if (len < 8) gp->gvstr[len++] = c, gp->gvstr[len] = '\0';
    } else if (c == '-') {
      if (len == 0)
        gp->gvstr[0] = '-', gp->gvstr[1] = '\0';
      else
        bell();
    } else if (c == '.') {
      if (len < 8 && !strchr(gp->gvstr, '.'))
        gp->gvstr[len++] = '.', gp->gvstr[len] = '\0';
      else
        bell();
    } else if (c == '\b' || c == 0x7f) {
      if (len) gp->gvstr[len - 1] = '\0';
    } else if (c == 0x0b || c == 0x15) {  // Ctrl-K, Ctrl-U
      gp->gvstr[0] = '\0';
    } else if (c == '\r' || c == '\n') {
      // Enter on an empty field closes the entry and leaves the curve alone.
      if (!gp->gvstr[0]) {
        endGammaEntry(gp);
        return 1;
      }
      char *end;
      double g = strtod(gp->gvstr, &end);
      // Reached by an entry such as a lone "-" or ".", which the key checks let through.
      if (end == gp->gvstr || *end) {
        bell();  // unreadable: the entry stays open
        continue;
      }
      // The same range that Str2Graf accepts, though here the value is limited instead of refused.
      if (g < -1000.0) g = -1000.0;
      if (g > 1000.0) g = 1000.0;
      gp->gamma = g;
      // Set before the entry is closed, because endGammaEntry computes the table from it.
      gp->gammamode = 1;
      endGammaEntry(gp);
      return 2;
    } else if (c == 0x1b) {
      endGammaEntry(gp);
      return 1;
    } else {
      bell();
    }
  }
  // Drawn once after the whole text rather than at each character.
  clearGraf(gp);
  drawGrafCurve(gp);
  return 1;
}
