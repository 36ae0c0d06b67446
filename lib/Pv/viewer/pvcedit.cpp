// The colour editor window: the colour-map grid with its cell editing
// (edit entry, smearing, groups), the command buttons, the check boxes,
// the hue panel and the curve panel, and the apply step that brings the
// edited colours to the display.
#include "lib/Pv/viewer/pvcedit.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "lib/Pv/image/pvconv.h"

// savedAutoApply is the value last ticked by the user. GamSetAutoApply changes autoApply without
// touching it, so a later negative argument can bring the user's choice back.
int hsvmode, autoApply = 1, dragApply = 1, autoReset = 1, savedAutoApply = 1;
// The highest group number given out since the groups were last cleared. A new group takes
// ++maxgroup, and 0 in cellgroup means the entry is in no group.
int maxgroup;
HueDial srcHD, dstHD, whtHDial;
Dial satDial, rhDial, gsDial, bvDial;
RBUTT *hueRadio;
ViewerButton gbut[G_NBUTTS];

CheckBox dispModsCB, autoApplyCB, dragApplyCB, autoResetCB;

namespace {

// Colours, groups and edit entry are saved together, because undoing the colours alone would leave
// groups whose members no longer share one colour. All 256 entries are copied, whatever numcols
// is.
struct CmapSnapshot {
  byte rcmap[256], gcmap[256], bcmap[256];
  int cellgroup[256];
  int curgroup, maxgroup, editColor;
};

// tmpcmap holds the state from before the operation in progress; prevcmap is what "ColUndo"
// returns to. Most edits copy the first to the second only once something really changed, so an
// edit without effect does not cost the user the undo step.
CmapSnapshot tmpcmap, prevcmap;
Window cmapF, ctrlF, cbF, hsvF, rgbF;
ViewerButton hueResetBut;

// Indexed by the G_ button numbers, so the order here must follow that enum.
const char *const butLabels[G_NBUTTS] = {"Apply", "NoMod", "Reset",   "Close",   "Brite",  "Dim",
                                         "Sharp", "Dull",  "1",       "2",       "3",      "4",
                                         "Set",   "Undo",  "Redo",    "Revert",  "Random", "RGB/HSV",
                                         "ColUndo", "RevVid", "Grey", "Norm",    "CutRes", "HistEq"};

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void takeSnapshot(CmapSnapshot *s) {
  memcpy(s->rcmap, rcmap, 256);
  memcpy(s->gcmap, gcmap, 256);
  memcpy(s->bcmap, bcmap, 256);
  memcpy(s->cellgroup, cellgroup, sizeof s->cellgroup);
  s->curgroup = curgroup;
  s->maxgroup = maxgroup;
  s->editColor = editColor;
}

void restoreSnapshot(const CmapSnapshot *s) {
  memcpy(rcmap, s->rcmap, 256);
  memcpy(gcmap, s->gcmap, 256);
  memcpy(bcmap, s->bcmap, 256);
  memcpy(cellgroup, s->cellgroup, sizeof cellgroup);
  curgroup = s->curgroup;
  maxgroup = s->maxgroup;
  editColor = s->editColor;
}

// Compares colours only. A change of groups alone does not count as a difference.
bool mapDiffers(const CmapSnapshot *s) {
  for (int i = 0; i < numcols; ++i)
    if (rcmap[i] != s->rcmap[i] || gcmap[i] != s->gcmap[i] || bcmap[i] != s->bcmap[i]) return true;
  return false;
}

// The caller must have filled tmpcmap before it changed the map; this makes that state the undo
// step.
void colUndoSaved() {
  prevcmap = tmpcmap;
  BTSetActive(&gbut[G_BCOLUNDO], 1);
}

// ---- the grid

void cellRect(int i, int *x, int *y) {
  *x = 11 + 12 * (i % 16);
  *y = 18 + 9 * (i / 16);
}

// Cells lie 12 x 9 pixels apart and are painted 11 x 8, which leaves a one-pixel gap. Entry 17,
// for example, is in column 1 of row 1 and is painted at (23, 27). Marks come from editColor and
// curgroup as they are now, so callers must update those before drawing.
void drawCell(int i) {
  if (!cmapF || picType != PIC8 || i < 0 || i >= numcols) return;
  int x, y;
  cellRect(i, &x, &y);
  XSetForeground(theDisp, theGC, cols[i]);
  XFillRectangle(theDisp, cmapF, theGC, x, y, 11, 8);
  const bool marked = i == editColor || (curgroup && cellgroup[i] == curgroup);
  if (marked) {
    // XDrawRectangle covers one pixel more than the width and height it is given, so 10 x 7 traces
    // the edge of the 11 x 8 cell. The second outline lies just inside it, so a mark shows on any
    // cell colour.
    XSetForeground(theDisp, theGC, infobg);
    XDrawRectangle(theDisp, cmapF, theGC, x, y, 10, 7);
    XSetForeground(theDisp, theGC, infofg);
    XDrawRectangle(theDisp, cmapF, theGC, x + 1, y + 1, 8, 5);
  }
}

void drawGrid() {
  for (int i = 0; i < numcols; ++i) drawCell(i);
}

// Gives the three dials the ranges, titles and values of the current mode, from the edit entry's
// colour. The HSV fractions become whole percents, cut off rather than rounded: a saturation of
// 0.509 shows as 50.
void setDialsForMode() {
  int r = rcmap[editColor & 255], g = gcmap[editColor & 255], b = bcmap[editColor & 255];
  Dial *d[3] = {&rhDial, &gsDial, &bvDial};
  if (hsvmode) {
    double h, s, v;
    rgb2hsv(r, g, b, &h, &s, &v);
    if (h < 0) h = 0;
    rhDial.title = "Hue", gsDial.title = "Sat.", bvDial.title = "Value";
    DSetRange(&rhDial, 0, 360, static_cast<int>(h), 5);
    DSetRange(&gsDial, 0, 100, static_cast<int>(s * 100), 5);
    DSetRange(&bvDial, 0, 100, static_cast<int>(v * 100), 5);
  } else {
    rhDial.title = "Red", gsDial.title = "Green", bvDial.title = "Blue";
    DSetRange(&rhDial, 0, 255, r, 16);
    DSetRange(&gsDial, 0, 255, g, 16);
    DSetRange(&bvDial, 0, 255, b, 16);
  }
  // The titles were changed behind the dials' backs, so each existing dial is cleared and drawn
  // whole.
  for (Dial *dp : d) {
    if (!dp->win) continue;
    XClearWindow(theDisp, dp->win);
    DRedraw(dp);
  }
}

void changeGroupColour(int p) {
  rcmap[p] = rcmap[editColor], gcmap[p] = gcmap[editColor], bcmap[p] = bcmap[editColor];
}

// One grouping step for entry p; mode 0 undecided, 1 removing, 2 adding.
// True when colours changed.
bool groupStep(int p, int *mode) {
  // A drag can run over cells past the picture's last colour; these are ignored.
  if (p < 0 || p >= numcols) return false;
  if (curgroup) {
    // The first cell of a drag decides its direction: starting on a member of the current group
    // makes it a removing drag, which then never adds, and the reverse.
    if (*mode != 2 && cellgroup[p] == curgroup) {
      int members = 0;
      for (int i = 0; i < numcols; ++i) members += cellgroup[i] == curgroup;
      cellgroup[p] = 0;
      // The last member is leaving, so the group ceases to exist. Otherwise the drag is now a
      // removing one.
      if (members < 2) {
        curgroup = 0;
      } else {
        *mode = 1;
        // The edit entry has to stay inside the current group, so the lowest remaining member
        // takes over. The members share one colour, so the dials still show the right values.
        if (p == editColor) {
          for (int i = 0; i < numcols; ++i)
            if (cellgroup[i] == curgroup) {
              editColor = i;
              break;
            }
        }
        // Drawn once it is no longer the edit entry, so it shows unmarked.
        drawCell(p);
      }
      // Leaving a group changes no colours, so the caller need not save an undo step for it.
      return false;
    }
    // The entry belongs to another group: that whole group is merged into the current one and
    // takes the edit entry's colour.
    if (*mode != 1 && cellgroup[p] && cellgroup[p] != curgroup) {
      const int other = cellgroup[p];
      for (int i = 0; i < numcols; ++i)
        if (cellgroup[i] == other) {
          cellgroup[i] = curgroup;
          changeGroupColour(i);
          drawCell(i);
        }
      *mode = 2;
      return true;
    }
    // A removing drag passes over entries outside the group, and an adding drag passes over those
    // already in it.
    if (*mode == 1 || cellgroup[p]) return false;
    cellgroup[p] = curgroup;
    changeGroupColour(p);
    drawCell(p);
    *mode = 2;
    return true;
  }
  // The edit entry has no group but p has one. The edit entry joins p's group, and the group takes
  // the edit entry's colour, not the other way round.
  if (*mode != 1 && cellgroup[p]) {
    const int g = cellgroup[p];
    // The current group first, so its members are drawn marked.
    curgroup = g;
    cellgroup[editColor] = g;
    for (int i = 0; i < numcols; ++i)
      if (cellgroup[i] == g) {
        changeGroupColour(i);
        drawCell(i);
      }
    *mode = 2;
    return true;
  }
  // Neither entry is grouped, so the two found a new group. The edit entry cannot form one with
  // itself.
  if (*mode == 1 || cellgroup[p] || p == editColor) return false;
  curgroup = ++maxgroup;
  cellgroup[editColor] = curgroup;
  cellgroup[p] = curgroup;
  changeGroupColour(p);
  drawCell(p);
  drawCell(editColor);
  *mode = 2;
  return true;
}

// The hit area includes the gaps between cells: 192 x 144 pixels from (10, 17), or 16 x 16 steps
// of 12 x 9. A press at (34, 26) gives 24 / 12 + 16 * (9 / 9) = 18. The result may still be past
// numcols, which callers check themselves.
int gridCell(int x, int y) {
  if (x < 10 || x > 201 || y < 17 || y > 160) return -1;
  const int i = (x - 10) / 12 + 16 * ((y - 17) / 9);
  return i >= 0 && i < 256 ? i : -1;
}

// A drag that leaves the grid goes on at the nearest edge cell, so the result is never -1.
int clampedCell(int x, int y) {
  x = x < 10 ? 10 : x > 201 ? 201 : x;
  y = y < 17 ? 17 : y > 160 ? 160 : y;
  return gridCell(x, y);
}

// Button 1 picks the edit entry, button 2 smears from it to the pressed cell, and button 3 edits
// groups. Buttons 1 and 3 follow the pointer in a loop here until release, so no events are
// handled meanwhile.
void gridPress(XButtonEvent *ev) {
  const int p = gridCell(ev->x, ev->y);
  if (p < 0 || p >= numcols || picType != PIC8) return;
  if (ev->button == Button1) {
    if (p != editColor) ChangeEC(p);
    int px, py;
    unsigned mask;
    while (PVqueryPointer(cmapF, &px, &py, &mask) && (mask & Button1Mask)) {
      const int q = clampedCell(px, py);
      if (q >= 0 && q < numcols && q != editColor) ChangeEC(q);
    }
  } else if (ev->button == Button2) {
    PVgamSmear(p);
  } else if (ev->button == Button3) {
    // Must come before the first groupStep, which already recolours entries.
    takeSnapshot(&tmpcmap);
    int mode = 0;
    bool changed = groupStep(p, &mode);
    // The grab asks for no events, so the drag sends no presses or releases to the program; the
    // loop reads the pointer state itself.
    if (cmapF)
      XGrabPointer(theDisp, cmapF, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    int last = p, px, py;
    unsigned mask;
    // Holding Shift keeps the loop going after the button is let go, so several strokes can make
    // up one grouping and one undo step.
    while (PVqueryPointer(cmapF, &px, &py, &mask) && (mask & (Button3Mask | ShiftMask))) {
      if (mask & Button3Mask) {
        const int q = clampedCell(px, py);
        if (q >= 0 && q < numcols && q != last) {
          changed = groupStep(q, &mode) || changed;
          last = q;
        }
      } else {
        // The button is up while Shift is held. The next stroke chooses anew whether it adds or
        // removes, and may start on the cell where the last one ended.
        mode = 0;
        last = -1;
      }
    }
    if (cmapF) XUngrabPointer(theDisp, CurrentTime);
    // Entries that are not in the current group at the end get their old colours back. An entry
    // added in one stroke and removed in the next was recoloured on the way and must not keep that
    // colour.
    for (int i = 0; i < numcols; ++i) {
      if (curgroup && cellgroup[i] == curgroup) continue;
      rcmap[i] = tmpcmap.rcmap[i], gcmap[i] = tmpcmap.gcmap[i], bcmap[i] = tmpcmap.bcmap[i];
    }
    if (changed) {
      colUndoSaved();
      apply_gamma(1);
    }
  }
}

// ---- the curve commands

void shiftCurve(int how) {
  // Works on a copy of the intensity curve's handles and sets them all at once, so the curve never
  // shows half moved.
  CurveGraphState gs;
  GetGrafState(&intGraf, &gs);
  for (int i = 0; i < gs.nhands; ++i) {
    int y = gs.hands[i].y;
    switch (how) {
      case G_BUP_BR: y += 10; break;
      case G_BDN_BR: y -= 10; break;
      // More contrast: handles in the right half go up and those in the left half go down.
      case G_BUP_SC: y += gs.hands[i].x >= 128 ? 10 : -10; break;
      // Less contrast: each handle moves towards the middle height and stops there. A handle at
      // 133 goes to 128, not 123, so repeated presses flatten the curve without crossing over.
      case G_BDN_SC:
        if (y > 128) y = y - 10 < 128 ? 128 : y - 10;
        else if (y < 128) y = y + 10 > 128 ? 128 : y + 10;
        break;
      default: break;
    }
    gs.hands[i].y = static_cast<short>(clamp255(y));
  }
  SetGrafState(&intGraf, &gs);
  gam_changed();
}

void mapCommand(int n) {
  if (picType != PIC8) return;
  if (n == G_BCOLREV) {
    bool hadGroups = false;
    for (int i = 0; i < 256; ++i) hadGroups = hadGroups || prevcmap.cellgroup[i];
    takeSnapshot(&tmpcmap);
    memcpy(rcmap, rorg, static_cast<size_t>(numcols));
    memcpy(gcmap, gorg, static_cast<size_t>(numcols));
    memcpy(bcmap, borg, static_cast<size_t>(numcols));
    memset(cellgroup, 0, sizeof cellgroup);
    curgroup = maxgroup = 0;
    CmapSnapshot now;
    takeSnapshot(&now);
    // The structure has no padding (768 bytes, then ints), so comparing its bytes is exact. When
    // neither colours nor groups changed, the earlier undo step is kept.
    if (memcmp(&now, &tmpcmap, sizeof now) == 0) return;
    colUndoSaved();
    ChangeEC(editColor);
    apply_gamma(1);
    if (hadGroups) ApplyEditColor(1);
    return;
  }
  // Swaps the current state with the saved one, so a second press brings the undone change back.
  // Whether the groups differ has to be found out before the swap.
  if (n == G_BCOLUNDO) {
    bool same = true;
    for (int i = 0; i < numcols; ++i) same = same && cellgroup[i] == prevcmap.cellgroup[i];
    takeSnapshot(&tmpcmap);
    restoreSnapshot(&prevcmap);
    prevcmap = tmpcmap;
    ChangeEC(editColor);
    apply_gamma(1);
    if (!same) ApplyEditColor(1);
    return;
  }
  takeSnapshot(&prevcmap);
  BTSetActive(&gbut[G_BCOLUNDO], 1);
  for (int i = 0; i < numcols; ++i) {
    // The first member of a group draws a random colour and later members copy it. If entries 3
    // and 9 share a group, 9 takes the colour 3 was given earlier in this same loop.
    if (n == G_BRNDCOL) {
      int before = -1;
      if (cellgroup[i])
        for (int j = 0; j < i; ++j)
          if (cellgroup[j] == cellgroup[i]) {
            before = j;
            break;
          }
      if (before >= 0) {
        rcmap[i] = rcmap[before], gcmap[i] = gcmap[before], bcmap[i] = bcmap[before];
      } else {
        rcmap[i] = static_cast<byte>(lrand48() & 0xff);
        gcmap[i] = static_cast<byte>(lrand48() & 0xff);
        bcmap[i] = static_cast<byte>(lrand48() & 0xff);
      }
    } else if (n == G_BRV) {
      // In HSV mode only the brightness is reversed and the hue stays; in RGB mode each channel
      // is, which also turns colours into their complements.
      if (hsvmode) {
        double h, s, v;
        rgb2hsv(rcmap[i], gcmap[i], bcmap[i], &h, &s, &v);
        v = 1.0 - v;
        // At value 0 each colour is plain black and its hue would be lost. With the floor, full
        // brightness becomes 0.05, and reversing again gives 0.95 with the hue still there.
        if (v < 0.05) v = 0.05;
        int r, g, b;
        hsv2rgb(h, s, v, &r, &g, &b);
        rcmap[i] = static_cast<byte>(r), gcmap[i] = static_cast<byte>(g), bcmap[i] = static_cast<byte>(b);
      } else {
        rcmap[i] = static_cast<byte>(255 - rcmap[i]);
        gcmap[i] = static_cast<byte>(255 - gcmap[i]);
        bcmap[i] = static_cast<byte>(255 - bcmap[i]);
      }
    } else if (n == G_BMONO) {
      // The weights add up to 32, so the shift by 5 divides by their sum: white stays 255 and
      // nothing overflows a byte.
      const byte v = static_cast<byte>((11 * rcmap[i] + 16 * gcmap[i] + 5 * bcmap[i]) >> 5);
      rcmap[i] = gcmap[i] = bcmap[i] = v;
    }
  }
  // Picking the same entry again refreshes the dials, which still show its colour from before the
  // command.
  ChangeEC(editColor);
  apply_gamma(1);
}

// ---- drawing the window

void drawArrows(const XRectangle *clip) {
  // The arrows are drawn on the main window, so drawing is limited to the exposed rectangle.
  if (clip) XSetClipRectangles(theDisp, theGC, 0, 0, const_cast<XRectangle *>(clip), 1, Unsorted);
  // The centres of the two gaps between panels: the colour-map panel ends at 222 and the hue panel
  // starts at 242, hence 232; likewise 447 and 467 give 457.
  for (int cx : {232, 457}) {
    const int cy = 178;
    XPoint pts[9] = {{static_cast<short>(cx - 10), static_cast<short>(cy - 40)},
                     {static_cast<short>(cx), static_cast<short>(cy - 40)},
                     {static_cast<short>(cx), static_cast<short>(cy - 100)},
                     {static_cast<short>(cx + 10), static_cast<short>(cy)},
                     {static_cast<short>(cx), static_cast<short>(cy + 100)},
                     {static_cast<short>(cx), static_cast<short>(cy + 40)},
                     {static_cast<short>(cx - 10), static_cast<short>(cy + 40)},
                     {static_cast<short>(cx - 10), static_cast<short>(cy - 40)},
                     {0, 0}};
    XSetForeground(theDisp, theGC, infobg);
    // Eight points are used. The last repeats the first, which XDrawLines needs to close the
    // outline.
    XFillPolygon(theDisp, gamW, theGC, pts, 8, Nonconvex, CoordModeOrigin);
    XSetForeground(theDisp, theGC, infofg);
    XDrawLines(theDisp, gamW, theGC, pts, 8, CoordModeOrigin);
  }
  // theGC is shared, so a clip left in it would cut off later drawing elsewhere.
  if (clip) XSetClipMask(theDisp, theGC, None);
}

void drawCmapPanel() {
  Draw3dRect(cmapF, 0, 0, 211, 321, 1, 2, hicol, locol, infobg);
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  ULineString(cmapF, 5, mfinfo ? mfinfo->ascent + 2 : 12, "Colormap Editing");
  // Relies on these button numbers being consecutive and being just the buttons that live in this
  // panel.
  for (int i = G_BCOLREV; i <= G_BMONO; ++i) BTRedraw(&gbut[i]);
  drawGrid();
}

void drawHuePanel() {
  Draw3dRect(hsvF, 0, 0, 204, 499, 1, 2, hicol, locol, infobg);
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  ULineString(hsvF, 5, mfinfo ? mfinfo->ascent + 2 : 12, "HSV Modification");
  hue_dial_draw(&srcHD, HD_ALL);
  hue_dial_draw(&dstHD, HD_ALL);
  hue_dial_draw(&whtHDial, HD_ALL);
  RBRedraw(hueRadio, -1);
  BTRedraw(&hueResetBut);
}

// The caller destroys the region.
Region exposedRegion(XExposeEvent *ev) {
  Region reg = XCreateRegion();
  XRectangle r = {static_cast<short>(ev->x), static_cast<short>(ev->y), static_cast<unsigned short>(ev->width),
                  static_cast<unsigned short>(ev->height)};
  XUnionRectWithRegion(&r, reg, reg);
  return reg;
}

// Each graph has two windows, and either one counts. *gp is set only on a match. A graph not
// attached yet has no window and is passed over.
bool isGraphWindow(Window w, CurveGraph **gp) {
  for (CurveGraph *g : {&intGraf, &rGraf, &gGraf, &bGraf})
    if (g->win && (w == g->win || w == g->gwin)) {
      *gp = g;
      return true;
    }
  return false;
}

int exposeEvent(XExposeEvent *ev) {
  const Window w = ev->window;
  CurveGraph *gp = nullptr;
  Dial *dials[4] = {&satDial, &rhDial, &gsDial, &bvDial};
  Dial *dial = nullptr;
  for (Dial *d : dials)
    if (d->win && d->win == w) dial = d;
  const bool known = w == gamW || w == ctrlF || w == cmapF || w == cbF || w == hsvF || w == rgbF || dial ||
                     isGraphWindow(w, &gp);
  if (!known) return 0;
  XEvent more;
  // These windows are redrawn whole, so one redraw for the last event of a series is enough. The
  // main window and the hue panel clip to each event's rectangle, so skipping an event there would
  // leave a hole.
  if (w != gamW && w != ctrlF && w != hsvF && XCheckTypedWindowEvent(theDisp, w, Expose, &more)) {
    XPutBackEvent(theDisp, &more);  // redrawn with the last of the series
    return 1;
  }
  if (w == gamW) {
    XRectangle r = {static_cast<short>(ev->x), static_cast<short>(ev->y), static_cast<unsigned short>(ev->width),
                    static_cast<unsigned short>(ev->height)};
    drawArrows(&r);
  } else if (w == ctrlF) {
    for (int i = 0; i < G_NBUTTS; ++i)
      if (gbut[i].win == ctrlF) BTRedraw(&gbut[i]);
  } else if (dial) {
    DRedraw(dial);
  } else if (gp) {
    RedrawGraf(gp, w == gp->gwin);
  } else if (w == cmapF) {
    drawCmapPanel();
  } else if (w == cbF) {
    Draw3dRect(cbF, 0, 0, 211, 69, 1, 2, hicol, locol, infobg);
    for (CheckBox *cb : {&dispModsCB, &autoApplyCB, &dragApplyCB, &autoResetCB}) CBRedraw(cb);
  } else if (w == hsvF) {
    Region reg = exposedRegion(ev);
    XSetRegion(theDisp, theGC, reg);
    drawHuePanel();
    XSetClipMask(theDisp, theGC, None);
    XDestroyRegion(reg);
  } else if (w == rgbF) {
    Draw3dRect(rgbF, 0, 0, 184, 499, 1, 2, hicol, locol, infobg);
    XSetForeground(theDisp, theGC, infofg);
    ULineString(rgbF, 5, mfinfo ? mfinfo->ascent + 2 : 12, "RGB Modification");
  }
  return 1;
}

void commandPress(int x, int y) {
  int n = -1;
  // gbut also holds the colour-map panel's buttons, whose positions are relative to another
  // window, so only those in ctrlF may be tested.
  for (int i = 0; i < G_NBUTTS; ++i)
    if (gbut[i].win == ctrlF && InButton(gbut[i], x, y)) {
      n = i;
      break;
    }
  if (n < 0) return;
  // "Set" stays lit until a preset button uses it up. Any command other than these cancels it, so
  // a later press on a preset loads it instead of overwriting it.
  const bool presetish = n == G_BRESET || (n >= G_B1 && n <= G_B4) || n == G_BSET;
  if (!presetish && gbut[G_BSET].lit) {
    gbut[G_BSET].lit = 0;
    BTRedraw(&gbut[G_BSET]);
  }
  if (BTTrack(&gbut[n])) PVgamCommand(n);
}

void checkBoxPress(int x, int y) {
  if (CBClick(&dispModsCB, x, y) && CBTrack(&dispModsCB)) {
    displayMods = dispModsCB.val;
    apply_gamma(0);
  } else if (CBClick(&autoApplyCB, x, y) && CBTrack(&autoApplyCB)) {
    // A click here is the user's own choice, so it is also stored as the value that
    // GamSetAutoApply goes back to.
    autoApply = savedAutoApply = autoApplyCB.val;
    // Changes made while the box was off have not reached the picture yet, so they are applied at
    // once.
    if (autoApply) apply_gamma(0);
  } else if (CBClick(&dragApplyCB, x, y) && CBTrack(&dragApplyCB)) {
    dragApply = dragApplyCB.val;
    if (dragApply) apply_gamma(0);
  } else if (CBClick(&autoResetCB, x, y) && CBTrack(&autoResetCB)) {
    autoReset = autoResetCB.val;
  }
}

void huePress(int x, int y) {
  if (hue_dial_click(&srcHD, x, y) || hue_dial_click(&dstHD, x, y)) {
    // The order matters: the dials are stored in the current hue range, the table is built from
    // the ranges, and only then is the result applied.
    store_hue_range();
    build_hue_table();
    gam_changed();
    return;
  }
  if (hue_dial_click(&whtHDial, x, y)) {
    whtHD = {whtHDial.stval, whtHDial.satval, whtHDial.enabCB.val};
    gam_changed();
    return;
  }
  if (InButton(hueResetBut, x, y)) {
    if (BTTrack(&hueResetBut)) {
      // Equal "From" and "To" ranges map each hue to itself, so the reset copies one dial to the
      // other.
      dstHD.stval = srcHD.stval, dstHD.enval = srcHD.enval, dstHD.ccw = srcHD.ccw;
      hue_dial_draw(&dstHD, HD_ALL);
      store_hue_range();
      build_hue_table();
      gam_changed();
    }
    return;
  }
  const int n = PVradioHit(hueRadio, x, y);
  if (n >= 0) {
    // The dials show one of six ranges. The current one is stored before the selection moves, or
    // its dial settings would be lost when the new range is loaded. The mapping itself does not
    // change, so nothing is applied.
    store_hue_range();
    if (RBTrack(hueRadio, n)) load_hue_range();
  }
}

// The check box is active only when allocMode is 1. Recolouring at each step of a drag is meant
// for display cells that can be rewritten in place; otherwise each step could mean a new colour
// allocation.
bool dragAllowed() { return dragApply && dragApplyCB.active; }

// Runs at each step of a drag, so it saves no undo step and sets hsvModCount outright instead of
// counting. gam_changed does both once the drag has ended with a change.
void curveDragged() {
  if (!dragAllowed()) return;
  satAdjust = satDial.val;
  hsvModCount = 1;
  apply_gamma(0);
}

void hueDragged() {
  if (!dragAllowed()) return;
  store_hue_range();
  build_hue_table();
  whtHD = {whtHDial.stval, whtHDial.satval, whtHDial.enabCB.val};
  hsvModCount = 1;
  apply_gamma(0);
}

// The dials' values go into the map first, since ApplyEditColor works on the edit entry's colour
// there.
void colourDialDragged() {
  if (!dragAllowed()) return;
  ApplyECctrls();
  ApplyEditColor(0);
}

Window frame(int x, int y, int w, int h) {
  Window f = XCreateSimpleWindow(theDisp, gamW, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 1,
                                 infofg, infobg);
  return f;
}

}  // namespace

int PVgamCellAt(int x, int y) { return gridCell(x, y); }

// Makes an even ramp between the edit entry and p, whichever is lower. With n = 4 and red going
// from 0 to 100, the entries get 0, 25, 50 and 75, and the upper end keeps its 100.
void PVgamSmear(int p) {
  if (picType != PIC8 || p < 0 || p >= numcols) return;
  const int a = p < editColor ? p : editColor, b = p < editColor ? editColor : p, n = b - a;
  if (n == 0) return;
  takeSnapshot(&tmpcmap);
  // Both end colours are read before the loop, because copying to group members below can
  // overwrite either end.
  const int ra = rcmap[a], ga = gcmap[a], ba = bcmap[a], rb = rcmap[b], gb = gcmap[b], bb = bcmap[b];
  for (int k = 0; k < n; ++k) {
    const int i = a + k;
    rcmap[i] = static_cast<byte>(ra + k * (rb - ra) / n);
    gcmap[i] = static_cast<byte>(ga + k * (gb - ga) / n);
    bcmap[i] = static_cast<byte>(ba + k * (bb - ba) / n);
    // Group members outside the ramp follow the entry. If several members lie inside it, the last
    // one reached decides the colour of the whole group.
    if (cellgroup[i])
      for (int j = 0; j < numcols; ++j)
        if (j != i && cellgroup[j] == cellgroup[i]) rcmap[j] = rcmap[i], gcmap[j] = gcmap[i], bcmap[j] = bcmap[i];
  }
  if (mapDiffers(&tmpcmap)) {
    colUndoSaved();
    apply_gamma(1);
  }
}

void PVgamCommand(int n) {
  switch (n) {
    case G_BAPPLY:
      displayMods = dispModsCB.val = 1;
      CBRedraw(&dispModsCB);
      apply_gamma(0);
      break;
    case G_BNOGAM:
      displayMods = dispModsCB.val = 0;
      CBRedraw(&dispModsCB);
      apply_gamma(0);
      break;
    case G_BRESET:
    case G_B1:
    case G_B2:
    case G_B3:
    case G_B4: {
      // Preset 0 belongs to "Reset" and presets 1 to 4 to the numbered buttons.
      const int p = n == G_BRESET ? 0 : n - G_B1 + 1;
      // With "Set" lit the button stores the current state in the preset, and "Set" goes out, so
      // it serves for one press.
      if (gbut[G_BSET].lit) {
        save_gam_state(&gamPresets[p]);
        gbut[G_BSET].lit = 0;
        BTRedraw(&gbut[G_BSET]);
      } else {
        load_gam_state(&gamPresets[p]);
      }
      break;
    }
    case G_BCLOSE: GamBox(0); break;
    case G_BUP_BR:
    case G_BDN_BR:
    case G_BUP_SC:
    case G_BDN_SC: shiftCurve(n); break;
    case G_BUNDO: gam_undo(); break;
    case G_BREDO: gam_redo(); break;
    case G_BCOLREV:
    case G_BRNDCOL:
    case G_BCOLUNDO:
    case G_BRV:
    case G_BMONO: mapCommand(n); break;
    case G_BHSVRGB:
      hsvmode = !hsvmode;
      setDialsForMode();
      // Only the way the dials read the colour has changed, so an undo step is pushed but nothing
      // is applied.
      push_gam_undo();
      break;
    case G_BMAXCONT:
      DoNorm();
      gam_changed();
      break;
    case G_BGETRES: cut_gam_resources(); break;
    case G_BHISTEQ:
      DoHistEq();
      gam_changed();
      break;
    default: break;
  }
}

// The end of each finished change. The controls are copied to the globals first, so that the count
// and the undo step see the new values. The undo step is pushed even when auto-apply is off.
void gam_changed() {
  satAdjust = satDial.val;
  whtHD = {whtHDial.stval, whtHDial.satval, whtHDial.enabCB.val};
  count_hsv_mods();
  push_gam_undo();
  if (autoApply) apply_gamma(0);
}

// Callers that edited map entries pass 1; those that only changed curves or dials acting on the
// whole picture pass 0.
void apply_gamma(int flag) {
  if (!pic || !epic) return;
  if (picType == PIC8) {
    byte r0[256], g0[256], b0[256];
    memcpy(r0, rMap, 256);
    memcpy(g0, gMap, 256);
    memcpy(b0, bMap, 256);
    GammifyColors();
    // When no used entry changed, the work ends here, which avoids giving up and reallocating the
    // display colours for nothing.
    if (memcmp(r0, rMap, static_cast<size_t>(numcols)) == 0 && memcmp(g0, gMap, static_cast<size_t>(numcols)) == 0 &&
        memcmp(b0, bMap, static_cast<size_t>(numcols)) == 0)
      return;
    // The quick way rewrites the display cells in place. Several entries can share one cell and
    // would all follow a single one of them, so after edits of single entries (flag 1) it is taken
    // only if there are as many cells as entries.
    if (allocMode == 1 && rwthistime && (flag == 0 || numcols == nfcols)) {
      for (int k = 0; k < nfcols; ++k) {
        const int e = fc2pcol[k];
        XColor xc;
        if (mono) {
          const int v = (11 * rMap[e] + 16 * gMap[e] + 5 * bMap[e]) >> 5;
          // X colour values have 16 bits, so the byte goes into the high half: 255 becomes 65280.
          xc.red = xc.green = xc.blue = static_cast<unsigned short>(v << 8);
        } else {
          xc.red = static_cast<unsigned short>(rMap[e] << 8);
          xc.green = static_cast<unsigned short>(gMap[e] << 8);
          xc.blue = static_cast<unsigned short>(bMap[e] << 8);
        }
        xc.pixel = freecols[k];
        xc.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(theDisp, LocalCmap ? LocalCmap : theCmap, &xc);
      }
      // The record of displayed colours follows the cells: an entry that shares a cell gets the
      // colour of the entry the cell stands for.
      for (int i = 0; i < numcols; ++i) {
        const int e = rwpc2pc[i];
        rdisp[i] = rMap[e], gdisp[i] = gMap[e], bdisp[i] = bMap[e];
      }
      // The picture's pixels still name the same cells, so the server shows the new colours
      // without a redraw.
      return;
    }
    // The full way: the old colours are freed before new ones are asked for, and the sort fills
    // trans, which the compression then needs. The pixel values change, so the picture has to be
    // drawn again below.
    FreeColors();
    byte trans[256];
    int nc = numcols;
    SortColormap(pic, pWIDE, pHIGH, &nc, rMap, gMap, bMap, colAllocOrder, trans);
    ColorCompress8(trans);
    AllocColors();
    if (epicMode != 0) GenerateEpic(eWIDE, eHIGH);
  }
  DrawEpic();
  SetCursors(-1);
}

// Moves the edit entry and makes its group the current one. Both variables are set before any
// drawing, because drawCell decides from them which cells are marked; the old group is then
// redrawn unmarked and the new one marked.
void ChangeEC(int i) {
  if (picType != PIC8 || i < 0 || i > 255) return;
  const int old = editColor, oldgroup = curgroup;
  editColor = i;
  curgroup = cellgroup[i];
  if (oldgroup && oldgroup != curgroup) {
    for (int j = 0; j < numcols; ++j)
      if (cellgroup[j] == oldgroup) drawCell(j);
  }
  drawCell(old);
  if (curgroup) {
    for (int j = 0; j < numcols; ++j)
      if (cellgroup[j] == curgroup) drawCell(j);
  }
  drawCell(i);
  if (hsvmode) {
    double h, s, v;
    rgb2hsv(rcmap[i], gcmap[i], bcmap[i], &h, &s, &v);
    if (h < 0) h = 0;
    DSetVal(&rhDial, static_cast<int>(h));
    DSetVal(&gsDial, static_cast<int>(s * 100));
    DSetVal(&bvDial, static_cast<int>(v * 100));
  } else {
    DSetVal(&rhDial, rcmap[i]);
    DSetVal(&gsDial, gcmap[i]);
    DSetVal(&bvDial, bcmap[i]);
  }
}

// The reverse of what ChangeEC shows on the dials: percents go back to fractions in HSV mode. Only
// the edit entry is written, so callers follow up with ApplyEditColor.
void ApplyECctrls() {
  int r, g, b;
  if (hsvmode) {
    hsv2rgb(rhDial.val, gsDial.val / 100.0, bvDial.val / 100.0, &r, &g, &b);
  } else {
    r = rhDial.val, g = gsDial.val, b = bvDial.val;
  }
  rcmap[editColor & 255] = static_cast<byte>(clamp255(r));
  gcmap[editColor & 255] = static_cast<byte>(clamp255(g));
  bcmap[editColor & 255] = static_cast<byte>(clamp255(b));
}

// A negative val returns to the user's own setting. Does nothing before the window exists.
void GamSetAutoApply(int val) {
  if (!gamW) return;
  autoApply = val < 0 ? savedAutoApply : val;
  autoApplyCB.val = autoApply;
  CBRedraw(&autoApplyCB);
}

void RedrawCMap() {}

void NewCMap() {
  // A new picture can have fewer colours than the last, and drawGrid paints only those in use, so
  // old cells have to be wiped first.
  if (cmapF) XClearArea(theDisp, cmapF, 10, 17, 193, 145, False);
  memset(cellgroup, 0, sizeof cellgroup);
  curgroup = maxgroup = 0;
  // The saved map belongs to the previous picture and must not be brought back into this one.
  BTSetActive(&gbut[G_BCOLUNDO], 0);
  if (autoReset) {
    // Auto-apply is off while the preset loads, so that the load does not recolour the picture;
    // the caller's setting is put back afterwards.
    const int keep = autoApply;
    autoApply = 0;
    load_gam_state(&gamPresets[gamStartPreset]);
    autoApply = keep;
  }
  const int eight = picType == PIC8;
  // These edit the colour map, which only 8-bit pictures have. "ColUndo" is not in the list
  // because it depends on a saved map and was switched off above.
  for (int b : {G_BCOLREV, G_BHSVRGB, G_BMONO, G_BRV, G_BRNDCOL}) BTSetActive(&gbut[b], eight);
  for (Dial *d : {&rhDial, &gsDial, &bvDial}) DSetActive(d, eight);
  if (eight && cmapF) drawGrid();
}

// Closing only unmaps the window, so its settings and undo steps survive until it is shown again.
void GamBox(int vis) {
  if (!gamW) return;
  if (vis) XMapRaised(theDisp, gamW);
  else XUnmapWindow(theDisp, gamW);
  gamUp = vis ? 1 : 0;
}

// Builds the window with all its controls, then the presets, and loads the starting one. A
// negative gamma means none was given. The window stays unmapped until GamBox shows it.
void CreateGam(const char *geom, double gam, double rgam, double ggam, double bgam, int preset) {
  gamW = CreateWindow("pv color editor", "PVcedit", geom, 664, 518, infofg, infobg, 0);
  if (!gamW) {
    FatalError("can't create cedit window!");
    return;
  }
  if (ctrlColor) XSetWindowBackground(theDisp, gamW, locol);
  else if (grayTile) XSetWindowBackgroundPixmap(theDisp, gamW, grayTile);
  cmapF = frame(10, 8, 212, 322);
  ctrlF = frame(10, 336, 212, 96);
  cbF = frame(10, 438, 212, 70);
  hsvF = frame(242, 8, 205, 500);
  rgbF = frame(467, 8, 185, 500);
  if (!cmapF || !ctrlF || !cbF || !hsvF || !rgbF) {
    FatalError("couldn't create frame windows");
    return;
  }
  XSetWindowAttributes xswa;
  xswa.backing_store = WhenMapped;
  for (Window f : {cmapF, ctrlF, cbF, hsvF}) {
    XChangeWindowAttributes(theDisp, f, CWBackingStore, &xswa);
    XSelectInput(theDisp, f, ExposureMask | ButtonPressMask);
  }
  // This panel has no controls of its own; its three graphs are separate windows that take their
  // own presses.
  XSelectInput(theDisp, rgbF, ExposureMask);
  // Keys typed over the panels reach the window itself (Escape closes it).
  XSelectInput(theDisp, gamW, ExposureMask | KeyPressMask);

  auto button = [](int n, Window w, int x, int y, int wd) {
    BTCreate(&gbut[n], w, x, y, wd, 23, butLabels[n], infofg, infobg, hicol, locol);
  };
  button(G_BCOLUNDO, cmapF, 5, 165, 66);
  button(G_BCOLREV, cmapF, 72, 165, 67);
  button(G_BHSVRGB, cmapF, 140, 165, 66);
  button(G_BMONO, cmapF, 5, 189, 66);
  button(G_BRV, cmapF, 72, 189, 67);
  button(G_BRNDCOL, cmapF, 140, 189, 66);
  const int col1[4] = {G_BAPPLY, G_BNOGAM, G_BMAXCONT, G_BHISTEQ};
  const int col2[4] = {G_BUP_BR, G_BDN_BR, G_BUP_SC, G_BDN_SC};
  const int col4[4] = {G_BUNDO, G_BREDO, G_BGETRES, G_BCLOSE};
  for (int r = 0; r < 4; ++r) {
    button(col1[r], ctrlF, 0, r * 24, 52);
    button(col2[r], ctrlF, 53, r * 24, 52);
    button(col4[r], ctrlF, 159, r * 24, 52);
  }
  button(G_BRESET, ctrlF, 106, 0, 52);
  button(G_B1, ctrlF, 106, 24, 25);
  button(G_B2, ctrlF, 132, 24, 26);
  button(G_B3, ctrlF, 106, 48, 25);
  button(G_B4, ctrlF, 132, 48, 26);
  button(G_BSET, ctrlF, 106, 72, 52);
  // "Set" stays down after a press and is read through its lit flag.
  gbut[G_BSET].toggle = 1;
  BTSetActive(&gbut[G_BUNDO], 0);
  BTSetActive(&gbut[G_BREDO], 0);

  // These ranges are only for creation; setDialsForMode below gives the dials their real ranges
  // and values.
  DCreate(&rhDial, cmapF, 5, 215, 66, 100, 0, 360, 180, 5, infofg, infobg, hicol, locol, "Hue", nullptr);
  DCreate(&gsDial, cmapF, 72, 215, 66, 100, 0, 360, 180, 5, infofg, infobg, hicol, locol, "Sat.", nullptr);
  DCreate(&bvDial, cmapF, 139, 215, 66, 100, 0, 360, 180, 5, infofg, infobg, hicol, locol, "Value", nullptr);
  for (Dial *d : {&rhDial, &gsDial, &bvDial}) d->drawobj = colourDialDragged;

  CBCreate(&dispModsCB, cbF, 2, 2, "Display with HSV/RGB mods.", infofg, infobg, hicol, locol);
  CBCreate(&autoApplyCB, cbF, 2, 19, "Auto-apply HSV/RGB mods.", infofg, infobg, hicol, locol);
  CBCreate(&dragApplyCB, cbF, 2, 36, "Auto-apply while dragging.", infofg, infobg, hicol, locol);
  CBCreate(&autoResetCB, cbF, 2, 53, "Auto-reset on new image.", infofg, infobg, hicol, locol);
  dispModsCB.val = autoApplyCB.val = dragApplyCB.val = autoResetCB.val = 1;
  displayMods = autoApply = dragApply = autoReset = savedAutoApply = 1;

  hue_dial_init(&srcHD, hsvF, 52, 65, 1, 330, 30, 0, "From", infofg, infobg);
  hue_dial_init(&dstHD, hsvF, 154, 65, 1, 330, 30, 0, "To", infofg, infobg);
  hue_dial_init(&whtHDial, hsvF, 50, 243, 0, 0, 0, 0, "White", infofg, infobg);
  srcHD.drawobj = dstHD.drawobj = whtHDial.drawobj = hueDragged;
  DCreate(&satDial, hsvF, 100, 199, 100, 121, -100, 100, 0, 5, infofg, infobg, hicol, locol, "Saturation", "%");
  satDial.drawobj = curveDragged;
  static const char *radioLabels[6] = {"1", "2", "3", "4", "5", "6"};
  static const int rx[6] = {7, 47, 87, 7, 47, 87}, ry[6] = {153, 153, 153, 170, 170, 170};
  hueRadio = nullptr;
  for (int i = 0; i < 6; ++i) {
    RBUTT *rb = RBCreate(hueRadio, hsvF, rx[i], ry[i], radioLabels[i], infofg, infobg, hicol, locol);
    // The first button stands for the whole radio group; later ones are added to it.
    if (!hueRadio) hueRadio = rb;
  }
  BTCreate(&hueResetBut, hsvF, 127, 158, 70, 23, "Reset", infofg, infobg, hicol, locol);

  // The ranges must exist before one is loaded into the dials, and the table is built from them
  // last.
  reset_hue_ranges();
  load_hue_range();
  build_hue_table();

  InitGraf(&intGraf);
  InitGraf(&rGraf);
  InitGraf(&gGraf);
  InitGraf(&bGraf);
  // The intensity graph sits in the free lower part of the hue panel; the
  // three channel graphs fill the curve panel.
  PVgrafAttach(&intGraf, hsvF, 20, 345, infofg, infobg, "Intensity");
  PVgrafAttach(&rGraf, rgbF, 10, 18, infofg, infobg, "Red");
  PVgrafAttach(&gGraf, rgbF, 10, 178, infofg, infobg, "Green");
  PVgrafAttach(&bGraf, rgbF, 10, 338, infofg, infobg, "Blue");
  for (CurveGraph *g : {&intGraf, &rGraf, &gGraf, &bGraf}) {
    g->drawobj = curveDragged;
    XChangeWindowAttributes(theDisp, g->win, CWBackingStore, &xswa);
    // The graphs take keys too, because a curve accepts typed input such as a gamma value.
    XSelectInput(theDisp, g->win, ExposureMask | ButtonPressMask | KeyPressMask);
    XSelectInput(theDisp, g->gwin, ExposureMask | ButtonPressMask | KeyPressMask);
  }

  // setDialsForMode reads the edit entry's colour, so the entry is chosen first.
  editColor = 0;
  setDialsForMode();

  ColorEditState s;
  save_gam_state(&s);
  // All presets start as the untouched state just built, so each one below only has to set the
  // curves in which it differs.
  for (ColorEditState &p : gamPresets) p = s;
  auto curve = [](CurveGraphState *gs, const char *text) { Str2Graf(gs, text); };
  // The number after the letter counts the handles, given as x,y pairs. This curve is a threshold:
  // inputs up to 127 give 0 and from 128 on give 255. Preset 1 uses it on the intensity, preset 2
  // on each channel separately.
  const char *step = "L 4 : 0,0 : 127,0 : 128,255 : 255,255";
  curve(&gamPresets[1].graf[0], step);
  for (int c = 1; c <= 3; ++c) curve(&gamPresets[2].graf[c], step);
  curve(&gamPresets[3].graf[1], "S 4 : 0,0 : 105,0 : 155,140 : 255,255");
  curve(&gamPresets[3].graf[2], "S 5 : 0,0 : 57,135 : 127,255 : 198,135 : 255,0");
  curve(&gamPresets[3].graf[3], "S 4 : 0,255 : 100,140 : 150,0 : 255,0");
  curve(&gamPresets[4].graf[1], "L 4 : 0,0 : 66,0 : 155,255 : 255,146");
  curve(&gamPresets[4].graf[2], "L 5 : 0,0 : 28,0 : 75,255 : 162,210 : 255,46");
  curve(&gamPresets[4].graf[3], "L 5 : 0,105 : 19,255 : 66,232 : 108,62:255,21");

  // Read after the built-in presets so that resources can replace them; the check boxes are then
  // set from whatever values resulted.
  read_gam_resources();
  dispModsCB.val = displayMods;
  autoApplyCB.val = autoApply;
  dragApplyCB.val = dragApply;
  autoResetCB.val = autoReset;
  CBSetActive(&dragApplyCB, allocMode == 1);

  char text[64];
  // Handled after the resources, so a gamma passed in wins over them in preset 0.
  if (gam >= 0) {
    snprintf(text, sizeof text, "G %f", gam);
    curve(&gamPresets[0].graf[0], text);
  }
  // The channel gammas count only as a set of three; if one is missing, none is used.
  if (rgam >= 0 && ggam >= 0 && bgam >= 0) {
    const double g3[3] = {rgam, ggam, bgam};
    for (int c = 0; c < 3; ++c) {
      snprintf(text, sizeof text, "G %f", g3[c]);
      curve(&gamPresets[0].graf[c + 1], text);
    }
  }

  gamStartPreset = preset >= 1 && preset <= 4 ? preset : 0;
  const int keep = autoApply;
  // Loading the first preset must not apply anything yet.
  autoApply = 0;
  load_gam_state(&gamPresets[gamStartPreset]);
  autoApply = keep;
  // Comes after the load, so that the first undo cannot go back to a state from before the
  // starting preset.
  PVresetUndoRing();
  for (Window f : {cmapF, ctrlF, cbF, hsvF, rgbF}) XMapSubwindows(theDisp, f);
  XMapSubwindows(theDisp, gamW);
  count_hsv_mods();
}

// Returns 0 for an event that is not the editor's, so the caller can offer it elsewhere, and
// nonzero once it is handled.
int GamCheckEvent(XEvent *ev) {
  if (!gamW) return 0;
  switch (ev->type) {
    case Expose: return exposeEvent(&ev->xexpose);
    case ButtonPress: {
      XButtonEvent *b = &ev->xbutton;
      const Window w = b->window;
      CurveGraph *gp = nullptr;
      if (b->button == Button1) {
        if (w == ctrlF) {
          commandPress(b->x, b->y);
          return 1;
        }
        if (w == cmapF) {
          for (int i = G_BCOLREV; i <= G_BMONO; ++i)
            if (InButton(gbut[i], b->x, b->y)) {
              if (BTTrack(&gbut[i])) PVgamCommand(i);
              return 1;
            }
          gridPress(b);
          return 1;
        }
        if (w == cbF) {
          checkBoxPress(b->x, b->y);
          return 1;
        }
        if (w == hsvF) {
          huePress(b->x, b->y);
          return 1;
        }
        if (isGraphWindow(w, &gp)) {
          if (ClickGraf(gp, w, b->x, b->y)) gam_changed();
          return 1;
        }
        if (w == satDial.win) {
          const int before = satDial.val;
          DTrack(&satDial, b->x, b->y);
          // A press that leaves the dial where it was makes no undo step.
          if (satDial.val != before) gam_changed();
          return 1;
        }
        for (Dial *d : {&rhDial, &gsDial, &bvDial}) {
          if (w != d->win) continue;
          // Taken before tracking, because with drag-apply on, the dial's callback writes to the
          // map during the drag.
          takeSnapshot(&prevcmap);
          const int before = d->val;
          DTrack(d, b->x, b->y);
          if (d->val != before) {
            BTSetActive(&gbut[G_BCOLUNDO], 1);
            // Applied once more at the end, since without drag-apply the map has not been touched
            // until now.
            ApplyECctrls();
            ApplyEditColor(0);
          }
          return 1;
        }
        return 0;
      }
      if ((b->button == Button2 || b->button == Button3) && w == cmapF) {
        gridPress(b);
        return 1;
      }
      return 0;
    }
    case KeyPress: {
      CurveGraph *gp = nullptr;
      const bool graph = isGraphWindow(ev->xkey.window, &gp);
      if (!graph && ev->xkey.window != gamW) return 0;
      char buf[129];
      KeySym ks;
      int n = XLookupString(&ev->xkey, buf, 128, &ks, nullptr);
      // At most 128 bytes are read into 129, which leaves room for the terminator. RemapKeyCheck
      // may change the length, so the text is ended again after it.
      buf[n > 0 ? n : 0] = '\0';
      RemapKeyCheck(ks, buf, &n);
      if (n <= 0) return 0;
      buf[n] = '\0';
      if (graph) {
        const int r = GrafKey(gp, buf);
        // 2 or more means the key changed the curve; 1 means it was taken without changing it. The
        // value is passed on to the caller as it is.
        if (r >= 2) gam_changed();
        if (r) return r;
      }
      // Escape that no curve took (it ends a curve's gamma entry) closes
      // the editor as its "Close" does; other keys are the viewer's.
      if (buf[0] == '\033') {
        GamBox(0);
        return 1;
      }
      return 0;
    }
    default: return 0;
  }
}
