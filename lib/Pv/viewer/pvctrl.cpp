// The viewer's control window: the list of file names with its count, the
// push buttons of the commands, the six menu buttons and two status lines;
// and the scrolling list it shares with the load and save dialog.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "lib/Pv/viewer/pvviewer.h"

// Builds and draws the control window and turns pointer and key input into a row or a button
// index. A ViewerList keeps the caller's string array, the selected row and a scroll bar whose
// value is the top visible row; clicks and keys change these and repaint only what moved. Names
// may be set before the window exists, since CreateCtrl picks them up from dispnames and numnames.
// ClickCtrl returns an index into but and leaves running the command to its caller.
ViewerButton but[PV_NBUTTS];
ViewerList nList;
const char **namelist, **dispnames;
int numnames;

namespace {

constexpr int CTRLWIDE = 460, CTRLHIGH = 316;
constexpr int BUTTW = 68, BUTTH = 22;
constexpr int NLINES = 10;
// Shared by all lists that use LSClick, together with the row below. A row of -1 means that no
// first click is waiting for its second.
Time lastListClick;
int lastListRow = -1;
const char *noNames[] = {nullptr};

// Without a font, 10 and 3 stand in, which makes a row 16 pixels high.
int asc() { return mfinfo ? mfinfo->ascent : 10; }
int desc() { return mfinfo ? mfinfo->descent : 3; }
int rowHigh() { return asc() + desc() + 3; }
// Room for the raised frame. LSCreate adds 4 to the height for the same reason, 2 above and 2
// below the rows.
int topMargin() { return ctrlColor ? 2 : 0; }

// Short labels of the buttons, by index; 22 and 24 have no place in the
// window (their index stays reserved).
const char *const buttLabels[PV_NBUTTS] = {
    "Next",  "Prev",   "Load",    "Save",   "Delete", "Print",  "Copy",  "Cut",    "Paste",
    "Clear", "Grab",   "Larger",  "Smaller", "Turn L", "Turn R", "Flip H", "Flip V", "Pad",
    "Annot", "Crop",   "UnCrop",  "AutoCrop", nullptr, "Quit",   nullptr};

// The command buttons on the right, three a row, in this order.
const int gridOrder[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23};

const char *const menuTitles[6] = {"Display", "Root", "24/8 Bit", "Algorithms", "Size", "Windows"};

void listScrolled(int, ScrollBar *sp) {
  // The bar is the first field after the rows: find its list.
  if (sp == &nList.scrl) LSRedraw(&nList, 0);
}

// Rows scrolled out of view are skipped. A visible row past the end of the list is still filled
// with background, which wipes text left from a longer list.
void drawRow(ViewerList *lp, int row) {
  if (!lp->win) return;
  const int first = lp->scrl.val < 0 ? 0 : lp->scrl.val;
  if (row < first || row >= first + lp->nlines) return;
  const int y = topMargin() + (row - first) * rowHigh();
  const int w = lp->w - 20;
  const bool sel = row == lp->selected && row < lp->nstr;
  XSetForeground(theDisp, theGC, sel ? lp->fg : lp->bg);
  XFillRectangle(theDisp, lp->win, theGC, 0, y, w, rowHigh());
  if (row >= lp->nstr || !lp->str || !lp->str[row]) return;
  const char *s = lp->str[row];
  // With filetypes set, the first character is a type letter. It isn't drawn; 'd' and 'l' show as
  // a ">" at the right edge instead.
  if (lp->filetypes && *s) ++s;
  XSetForeground(theDisp, theGC, sel ? lp->bg : lp->fg);
  XSetBackground(theDisp, theGC, sel ? lp->fg : lp->bg);
  DrawString(lp->win, 4, y + 1 + asc(), s);
  if (lp->filetypes && (lp->str[row][0] == 'd' || lp->str[row][0] == 'l'))
    DrawString(lp->win, w - 10, y + 1 + asc(), ">");
  // theGC is shared, so a selected row must not leave its swapped background behind.
  XSetBackground(theDisp, theGC, lp->bg);
}

void drawFrame(ViewerList *lp) {
  if (lp->win) Draw3dRect(lp->win, 0, 0, lp->w - 1, lp->h - 1, 1, 2, lp->hi, lp->lo, lp->bg);
}

// The largest top row, negative when the names don't fill the window.
int listMax(const ViewerList *lp) { return lp->nstr - lp->nlines; }

}  // namespace

// ---- the scrolling list

void LSCreate(ViewerList *lp, Window parent, int x, int y, int w, int h, int nlines, const char **strlist,
              int nstr, unsigned long fgc, unsigned long bgc, unsigned long hi, unsigned long lo,
              void (*func)(int, ScrollBar *), int typ, int donly) {
  if (ctrlColor) h += 4;
  lp->win = XCreateSimpleWindow(theDisp, parent, x, y, w > 0 ? w : 1, h > 0 ? h : 1, 1, fgc, bgc);
  if (!lp->win) FatalError("can't create list window!");
  lp->x = x;
  lp->y = y;
  lp->w = w;
  lp->h = h;
  lp->fg = fgc;
  lp->bg = bgc;
  lp->hi = hi;
  lp->lo = lo;
  // Only the pointer is kept, so the array and its strings must stay alive until other data is
  // set.
  lp->str = strlist;
  lp->nstr = nstr;
  lp->selected = -1;
  lp->nlines = nlines;
  lp->filetypes = typ;
  lp->dirsonly = donly;
  if (lp->win) XSelectInput(theDisp, lp->win, ExposureMask | ButtonPressMask);
  // With 30 names and 10 lines the range is 0 to 20. The last number, 9, is one less than a
  // windowful, the same step LSKey pages by.
  SCCreate(&lp->scrl, lp->win, w - 20, -1, 1, h, 0, nstr - nlines, 0, nlines - 1, fgc, bgc, hi, lo, func);
  if (lp->win) XMapSubwindows(theDisp, lp->win);
}

// For a different list: the selection is cleared and the view returns to the top, unlike
// LSChangeData, which keeps both where they still fit. Neither one redraws the rows itself.
void LSNewData(ViewerList *lp, const char **strlist, int nstr) {
  lp->str = strlist;
  lp->nstr = nstr;
  lp->selected = -1;
  SCSetRange(&lp->scrl, 0, nstr - lp->nlines, 0, lp->nlines - 1);
}

void LSChangeData(ViewerList *lp, const char **strlist, int nstr) {
  lp->str = strlist;
  lp->nstr = nstr;
  if (lp->selected >= nstr) lp->selected = -1;
  int v = lp->scrl.val;
  // A list shrunk to 18 names with 10 lines pulls a top row of 15 back to 8. A list shorter than
  // the window would go negative, so it stops at 0.
  if (v > nstr - lp->nlines) v = nstr - lp->nlines;
  if (v < 0) v = 0;
  SCSetRange(&lp->scrl, 0, nstr - lp->nlines, v, lp->nlines - 1);
}

void LSRedraw(ViewerList *lp, int) {
  if (!lp->win) return;
  const int first = lp->scrl.val < 0 ? 0 : lp->scrl.val;
  for (int i = first; i < first + lp->nlines; ++i) drawRow(lp, i);
  drawFrame(lp);
}

void ScrollToCurrent(ViewerList *lp) {
  if (lp->selected < 0) return;
  const int first = lp->scrl.val;
  // Only a row strictly inside the view counts as visible enough. One on the first or last line is
  // moved towards the middle, so its neighbours show too.
  if (lp->selected > first && lp->selected < first + lp->nlines - 1) {
    LSRedraw(lp, 0);
    return;
  }
  // With 10 lines, row 30 asks for top row 25. The list is redrawn here only when SCSetVal returns
  // 0.
  if (!SCSetVal(&lp->scrl, lp->selected - lp->nlines / 2)) LSRedraw(lp, 0);
}

// Returns the row on a double click and -1 otherwise. A single click stays in here, following the
// pointer, until Button1 is released.
int LSClick(ViewerList *lp, XButtonEvent *ev) {
  const int first = lp->scrl.val < 0 ? 0 : lp->scrl.val;
  int row = first + (ev->y - topMargin()) / rowHigh();
  // A click below the last name counts as one on the current selection.
  if (row >= lp->nstr) row = lp->selected;

  const bool dbl = row >= 0 && row == lastListRow && ev->time - lastListClick < 500;
  if (dbl && row == lp->selected) {
    const char t = lp->str && lp->str[row] ? lp->str[row][0] : '\0';
    // A list of directories only accepts a double click on entries of type 'd' or 'l'; on others
    // it goes on as a single click.
    if (!(lp->filetypes && lp->dirsonly) || t == 'd' || t == 'l') {
      // Forgets the row, so a third quick click starts a new pair rather than opening it again.
      lastListRow = -1;
      return row;
    }
  }
  lastListClick = ev->time;
  lastListRow = row;
  if (row >= 0 && row != lp->selected) {
    const int old = lp->selected;
    lp->selected = row;
    drawRow(lp, old);
    drawRow(lp, row);
    drawFrame(lp);
  }

  const int bottom = ctrlColor ? lp->h - 4 : lp->h;
  int px, py;
  unsigned mask;
  while (PVqueryPointer(lp->win, &px, &py, &mask) && (mask & Button1Mask)) {
    const int top = lp->scrl.val;
    if (py < topMargin()) {
      if (top > 0) {
        // Set before the bar moves, so that a redraw caused by scrolling already shows the new
        // selection. The timer sets the pace while the pointer rests outside.
        lp->selected = top - 1;
        SCSetVal(&lp->scrl, top - 1);
        Timer(100);
      }
    } else if (py >= bottom) {
      if (top < listMax(lp)) {
        // The row just below the view, which becomes the bottom one after the scroll: with top 5
        // and 10 lines it is row 15, and the new view is 6 to 15.
        int s = top + lp->nlines;
        if (s > lp->nstr - 1) s = lp->nstr - 1;
        lp->selected = s;
        SCSetVal(&lp->scrl, top + 1);
        Timer(100);
      }
    } else {
      int r = top + (py - topMargin()) / rowHigh();
      if (r > lp->nstr - 1) r = lp->nstr - 1;
      if (r >= 0 && r != lp->selected && r >= top && r < top + lp->nlines) {
        const int old = lp->selected;
        lp->selected = r;
        drawRow(lp, old);
        drawRow(lp, r);
        drawFrame(lp);
      }
    }
  }
  return -1;
}

// Keys 0 and 1 page up and down, 2 and 3 move the selection up and down, 4 and 5 go to the top and
// the end. Paging and jumping leave the selection where it is, even out of view.
void LSKey(ViewerList *lp, int key) {
  const int first = lp->scrl.val < 0 ? 0 : lp->scrl.val;
  const int last = first + lp->nlines - 1;  // bottom visible row
  const int old = lp->selected;
  const bool visible = old >= first && old <= last && old >= 0;
  switch (key) {
    case 0: SCSetVal(&lp->scrl, first - (lp->nlines - 1)); break;
    case 1: SCSetVal(&lp->scrl, first + (lp->nlines - 1)); break;
    case 2:
      if (visible && old > first) {
        lp->selected = old - 1;
      } else if (visible && old == first && old > 0) {
        lp->selected = old - 1;
        SCSetVal(&lp->scrl, first - 1);
      } else if (!visible && lp->nstr > 0) {
        // With the selection out of view, moving up starts from the bottom visible row, or from
        // the last name if the list ends sooner. Moving down starts from the top visible row.
        lp->selected = last < lp->nstr - 1 ? last : lp->nstr - 1;
      }
      break;
    case 3:
      if (visible && old < last) {
        if (old < lp->nstr - 1) lp->selected = old + 1;
      } else if (visible && old == last && old < lp->nstr - 1) {
        lp->selected = old + 1;
        SCSetVal(&lp->scrl, first + 1);
      } else if (!visible && lp->nstr > 0) {
        lp->selected = first;
      }
      break;
    case 4: SCSetVal(&lp->scrl, lp->scrl.min); break;
    case 5: SCSetVal(&lp->scrl, lp->scrl.max); break;
  }
  if (lp->selected != old) {
    drawRow(lp, old);
    drawRow(lp, lp->selected);
  }
  drawFrame(lp);
}

// ---- the control window

void PVsetNameList(const char **names, int n) {
  // Both names point at the caller's array and nothing is copied, so it must outlive its use here.
  namelist = dispnames = names;
  numnames = n;
  if (nList.win) {
    LSNewData(&nList, names ? names : noNames, n);
    LSRedraw(&nList, 0);
    DrawCtrlNumFiles();
  } else {
    nList.str = names;
    nList.nstr = n;
  }
}

void CreateCtrl(const char *geom) {
  ctrlW = CreateWindow("pv controls", "PVcontrols", geom, CTRLWIDE, CTRLHIGH, infofg, infobg, 0);
  if (!ctrlW) {
    FatalError("can't create controls window!");
    return;
  }
  XSelectInput(theDisp, ctrlW, ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask);

  const int lh = rowHigh() * NLINES;
  LSCreate(&nList, ctrlW, 10, 10, 220, lh, NLINES, dispnames ? dispnames : noNames, numnames, infofg, infobg, hicol,
           locol, listScrolled, 0, 0);
  XMapWindow(theDisp, nList.win);
  // The lower edge of the area kept for the file count under the list; the Next and Prev buttons
  // start 8 pixels below it.
  const int listBottom = 10 + nList.h + 2 + asc() + desc() + 6;
  BTCreate(&but[BUT_NEXT], ctrlW, 10, listBottom + 8, BUTTW, BUTTH, buttLabels[BUT_NEXT], infofg, infobg, hicol,
           locol);
  BTCreate(&but[BUT_PREV], ctrlW, 10 + BUTTW + 6, listBottom + 8, BUTTW, BUTTH, buttLabels[BUT_PREV], infofg,
           infobg, hicol, locol);
  int k = 0;
  for (int idx : gridOrder) {
    // Fills row by row: the eighth button has k = 7, so it takes column 1 of row 2, at x = 240 +
    // 72 = 312 and y = 10 + 56 = 66.
    BTCreate(&but[idx], ctrlW, 240 + (k % 3) * (BUTTW + 4), 10 + (k / 3) * (BUTTH + 6), BUTTW, BUTTH,
             buttLabels[idx], infofg, infobg, hicol, locol);
    ++k;
  }
  // What needs a selection, an uncropped picture or a clipboard waits.
  for (int idx : {BUT_COPY, BUT_CUT, BUT_CLEAR, BUT_CROP, BUT_UNCROP}) but[idx].active = 0;

  MenuButton *menus[6] = {&dispMB, &rootMB, &conv24MB, &algMB, &sizeMB, &windowMB};
  const char **rows[6] = {dispMList, rootMList, conv24MList, algMList, sizeMList, windowMList};
  // Rows in each menu table, in the order of the arrays above. A table that gains or loses a row
  // needs its number changed here too.
  static const int counts[6] = {10, 11, 8, 13, 12, 8};
  const int my = listBottom + 8 + BUTTH + 14;
  for (int i = 0; i < 6; ++i) {
    // The rows' marks were set before the window existed; keep them.
    unsigned char lit[PV_MENU_ROWS], dim[PV_MENU_ROWS];
    memcpy(lit, menus[i]->lit, sizeof lit);
    memcpy(dim, menus[i]->dim, sizeof dim);
    // Six buttons of 68 with gaps of 6: the last starts at 380 and ends at 448, inside the 460
    // wide window.
    MBCreate(menus[i], ctrlW, 10 + i * 74, my, 68, BUTTH, menuTitles[i], rows[i], counts[i], infofg, infobg, hicol,
             locol);
    memcpy(menus[i]->lit, lit, sizeof lit);
    memcpy(menus[i]->dim, dim, sizeof dim);
  }
  dispMB.hascheck = rootMB.hascheck = conv24MB.hascheck = 1;
}

void CtrlBox(int show) {
  if (!ctrlW) return;
  if (show) XMapRaised(theDisp, ctrlW);
  else XUnmapWindow(theDisp, ctrlW);
  ctrlUp = show;
}

// The exposed area is ignored and everything the window draws itself is repainted. The list has a
// window of its own and isn't redrawn here.
void RedrawCtrl(int, int, int, int) {
  if (!ctrlW) return;
  XSetForeground(theDisp, theGC, infofg);
  XSetBackground(theDisp, theGC, infobg);
  DrawCtrlNumFiles();
  XSetForeground(theDisp, theGC, infofg);
  XDrawRectangle(theDisp, ctrlW, theGC, 0, 0, CTRLWIDE - 1, CTRLHIGH - 1);
  for (ViewerButton &b : but) BTRedraw(&b);
  for (MenuButton *m : {&dispMB, &rootMB, &conv24MB, &algMB, &sizeMB, &windowMB}) MBRedraw(m);
  DrawCtrlStr();
}

void DrawCtrlNumFiles() {
  if (!ctrlW) return;
  const int x = but[BUT_NEXT].x, w = but[BUT_NEXT].w;
  // The font height cancels out, which puts the box 3 pixels below the list's height: a 160 high
  // list gives 10 + 160 + 3 = 173.
  const int top = 10 + nList.h + 2 + asc() + desc() + 6 - (asc() + desc() + 5);
  const int h = asc() + desc() + 6;
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, ctrlW, theGC, x, top, w, h);
  XSetForeground(theDisp, theGC, infofg);
  XDrawRectangle(theDisp, ctrlW, theGC, x, top, w, h);
  Draw3dRect(ctrlW, x + 1, top + 1, w - 2, h - 2, 1, 2, hicol, locol, infobg);
  char text[64];
  snprintf(text, sizeof text, "%d file%s", numnames, numnames == 1 ? "" : "s");
  XSetForeground(theDisp, theGC, infofg);
  CenterString(ctrlW, x + w / 2, top + h / 2, text);
}

void DrawCtrlStr() {
  if (!ctrlW) return;
  // Measured up from the bottom edge. With 16 pixel rows the upper rule is at 316 - 32 - 10 = 274
  // and the lower one at 312. The text between them is cleared first, as the new one may be
  // shorter.
  const int y = CTRLHIGH - 2 * rowHigh() - 10;
  XSetForeground(theDisp, theGC, infobg);
  XFillRectangle(theDisp, ctrlW, theGC, 10, y + 1, 440, 2 * rowHigh() + 4);
  XSetForeground(theDisp, theGC, infofg);
  XDrawLine(theDisp, ctrlW, theGC, 10, y, 450, y);
  DrawString(ctrlW, 10, y + 2 + asc(), GetISTR(0));
  DrawString(ctrlW, 10, y + 2 + rowHigh() + asc(), GetISTR(1));
  XDrawLine(theDisp, ctrlW, theGC, 10, y + 2 * rowHigh() + 6, 450, y + 2 * rowHigh() + 6);
}

// Returns the button's index when BTTrack reports a completed press, and -1 when it doesn't or
// when no button lies under the point.
int ClickCtrl(int x, int y) {
  for (int i = 0; i < PV_NBUTTS; ++i) {
    ViewerButton *bp = &but[i];
    // The reserved indexes are never created and have no window, so they can't be hit.
    if (!bp->win) continue;
    if (x >= bp->x && x < bp->x + bp->w && y >= bp->y && y < bp->y + bp->h) return BTTrack(bp) ? i : -1;
  }
  return -1;
}
