// Text positions and pixels of a laid-out rich text, the caret position
// kept in view, and the repaint operations the editing handlers need.
#include <algorithm>

#include <Xm/Xm.h>

#include "text/wyseinput.h"

namespace {

// The buffer's `used` counts bytes, not records, so the total below divides by the record size
// before it can bound an index.
const WyseFragment *fragments(const WyseEdit *ed) { return reinterpret_cast<const WyseFragment *>(ed->fragments.data); }
unsigned fragment_total(const WyseEdit *ed) { return ed->fragments.used / sizeof(WyseFragment); }
const unsigned short *line_starts(const WyseEdit *ed) {
  return reinterpret_cast<const unsigned short *>(ed->line_starts.data);
}

// Gives 0 until the drawing widget is realized; the drawing routines take that as nothing to draw
// on.
Window window_of(const WyseEdit *ed) {
  return ed->display && ed->own_window && ed->draw_area ? XtWindow(ed->draw_area) : 0;
}

}  // namespace

// One GC per display for the controls' drawing; made on first use.
GC WyseGetGC(WyseEdit *ed) {
  // The GC is shared by every caller, so whoever sets a clip region or a function on it must put
  // both back before returning.
  static Display *made_for = nullptr;
  static GC gc = nullptr;
  Window w = window_of(ed);
  if (!w) return nullptr;
  if (!gc || made_for != ed->display) {
    gc = XCreateGC(ed->display, w, 0, nullptr);
    made_for = ed->display;
  }
  return gc;
}

namespace {

// `cached` names the font whose widths fill the table. Callers start it at 0xFFFFFFFF so that the
// first character loads the table; later ones reload it only when the font differs. Control
// fragments take no width.
int width_of(WyseEdit *ed, const WyseFragment &f, unsigned position, int widths[256], unsigned *cached) {
  if (f.control) return 0;
  if (*cached != f.font) {
    GetTextSize(ed, f.font, widths);
    *cached = f.font;
  }
  return widths[static_cast<unsigned char>(WyseText(ed)[position])];
}

}  // namespace

// Finds the last line, then the last fragment in it, that starts at or before the position; -1
// means there is no layout. Neither loop stops early, so both count on ascending starts. With
// fragments at 0, 5 and 9 on one line, position 7 gives the second.
int CursorToFragment(const WyseEdit *ed, unsigned position) {
  if (!ed->lines || !fragment_total(ed)) return -1;
  const WyseFragment *f = fragments(ed);
  int line = 0;
  for (int l = 0; l < ed->lines; ++l)
    if (f[ed->line[l].first_fragment].start <= position) line = l;
  const WyseLine &ln = ed->line[line];
  int at = ln.first_fragment;
  for (unsigned i = ln.first_fragment; i < ln.first_fragment + ln.fragment_count && i < fragment_total(ed); ++i)
    if (f[i].start <= position) at = static_cast<int>(i);
  return at;
}

int PosToCursor(Widget, WyseEdit *ed, unsigned position, int *x) {
  int at = CursorToFragment(ed, position);
  if (at < 0) {
    *x = ed->view_left;
    return -1;
  }
  const WyseFragment &f = fragments(ed)[at];
  int widths[256];
  unsigned cached = 0xFFFFFFFF;
  int px = f.x;
  // A position beyond the fragment stops at its right edge instead of measuring text that belongs
  // to another one.
  unsigned end = std::min<unsigned>(position, f.start + f.count);
  for (unsigned p = f.start; p < end; ++p) px += width_of(ed, f, p, widths, &cached);
  *x = px;
  return at;
}

unsigned CursorByXY(Widget, WyseEdit *ed, int x, int y) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (!ed->lines || !fragment_total(ed)) return 0;
  int line = -1;
  for (int l = 0; l < ed->lines; ++l)
    if (ed->line[l].y + ed->line[l].height > y) {
      line = l;
      break;
    }
  // Below the last line the hit moves to that line's far right, and above the first line to its
  // left edge, so a drag out of the view still lands on text.
  if (line < 0) {
    line = ed->lines - 1;
    x = ed->wrap_width;
  } else if (y < ed->line[line].y) {
    x = 0;
  }
  const WyseLine &ln = ed->line[line];
  const WyseFragment *frags = fragments(ed);
  unsigned at = ln.first_fragment;
  for (unsigned i = ln.first_fragment; i < ln.first_fragment + ln.fragment_count && i < fragment_total(ed); ++i)
    if (frags[i].x <= x) at = i;
  const WyseFragment &f = frags[at];
  // A point left of the first fragment counts as that fragment's left edge.
  x = std::max<int>(x, f.x);
  int widths[256];
  unsigned cached = 0xFFFFFFFF;
  int left = f.x;
  for (unsigned p = f.start; p < static_cast<unsigned>(f.start) + f.count; ++p) {
    int w = width_of(ed, f, p, widths, &cached);
    // The nearer side of the character wins: with left 20 and width 8, x 24 gives the position
    // before it and x 25 the one after.
    if (left + w > x) return x > left + w / 2 ? p + 1 : p;
    left += w;
  }
  unsigned end = static_cast<unsigned>(f.start) + f.count;
  // Past the fragment's end, the position after its last character is given only where the
  // laid-out text ends. Elsewhere it stays one short, because CursorToFragment would place `end`
  // in a fragment starting there, possibly on the next line.
  return end >= ed->end_laid_out ? end : end - 1;
}

void FindCursor(Widget, WyseEdit *ed, unsigned position) {
  unsigned length = ed->text.used;
  if (ed->flags & WYSE_F_STALE) {
    // After a deletion the top line may start beyond the text, so it backs up first. Entries are
    // two bytes and the capacity is in bytes, hence the doubled bound.
    while (ed->top_line > 0 && (ed->top_line + 1u) * 2 <= ed->line_starts.capacity &&
           line_starts(ed)[ed->top_line] >= length)
      --ed->top_line;
    SetDirty(ed->draw_area, ed);
  }
  if (!length) return;
  if (position <= ed->first_visible) {
    unsigned k = 0;
    for (unsigned l = 0; l <= ed->top_line && (l + 1) * 2 <= ed->line_starts.capacity; ++l)
      if (line_starts(ed)[l] <= position) k = l;
    if (k < ed->top_line) ScrollUp(ed->draw_area, ed, ed->top_line - k);
    return;
  }
  if (position < ed->end_laid_out || ed->last_visible >= length) return;
  // Scrolls line by line and tests again after each; a ScrollDown that returns 0 ends the loop,
  // which could otherwise run for ever.
  while (!(position < ed->end_laid_out || ed->last_visible >= length))
    if (!ScrollDown(ed->draw_area, ed, 1)) break;
}

int UpdateCursor(Widget, WyseEdit *ed, unsigned position) {
  if (!ed->own_window) return 0;
  if (position > ed->last_visible || position <= ed->first_visible) FindCursor(ed->draw_area, ed, position);
  int x;
  int at = PosToCursor(ed->draw_area, ed, position, &x);
  // The caret's place is stored only while the caret is on, but the caret position below is stored
  // either way.
  if (ed->flags & WYSE_F_CARET) {
    ed->caret_x = static_cast<short>(x);
    if (at >= 0) {
      const WyseLine &ln = ed->line[fragments(ed)[at].line];
      ed->caret_y = ln.y;
      int h = ln.height;
      // Cuts the caret at the view's bottom: a line at 90, 20 high, with bottom 100 gives 11.
      if (ln.y + h > ed->view_bottom) h = ed->view_bottom - ln.y + 1;
      ed->caret_h = static_cast<short>(h);
    } else {
      ed->caret_y = ed->view_top;
      ed->caret_h = 10;
    }
  }
  ed->caret = static_cast<unsigned short>(std::min<unsigned>(position, ed->text.used));
  return 1;
}

void RedrawText(Widget, WyseEdit *ed, unsigned top_line, int /*fast*/) {
  TextFormatter(ed, top_line, -1);
  const short view[4] = {ed->view_left, ed->view_top, ed->view_right, ed->view_bottom};
  WyseInvalidateRect(ed->draw_area, view, 0, ed);
}

void SetDirty(Widget, WyseEdit *ed) {
  // The flag must be set before the invalidation, which runs the formatter only when it sees it.
  ed->flags |= WYSE_F_STALE;
  const short view[4] = {ed->view_left, ed->view_top, ed->view_right, ed->view_bottom};
  WyseInvalidateRect(ed->draw_area, view, 0, ed);
}

Region CreateRectRgnIndirect(const short rect[4]) {
  Region r = XCreateRegion();
  if (!r) return nullptr;
  // Turns left, top, right, bottom into a size; an inverted rectangle gets 0 rather than wrapping
  // to a huge unsigned value. The caller destroys the region.
  XRectangle box{rect[0], rect[1], static_cast<unsigned short>(std::max(0, rect[2] - rect[0])),
                 static_cast<unsigned short>(std::max(0, rect[3] - rect[1]))};
  XUnionRectWithRegion(&box, r, r);
  return r;
}

int CombineRgn(Region destination, Region a, Region b, int mode) {
  if (mode == 3)
    XXorRegion(a, b, destination);
  else
    XUnionRegion(a, b, destination);
  return 1;
}

int WyseInvertRgn(GC, Region region, WyseEdit *ed) {
  Window w = window_of(ed);
  GC gc = WyseGetGC(ed);
  if (!w || !gc || !region) return 1;
  XSetRegion(ed->display, gc, region);
  // Copies the window onto itself inverted, clipped to the region, so a second call over the same
  // pixels restores them.
  XSetFunction(ed->display, gc, GXcopyInverted);
  XCopyArea(ed->display, w, w, gc, 0, 0, static_cast<unsigned>(std::max<int>(1, ed->view_right)),
            static_cast<unsigned>(std::max<int>(1, ed->view_bottom)), 0, 0);
  XSetClipMask(ed->display, gc, None);
  XSetFunction(ed->display, gc, GXcopy);
  return 1;
}

void WyseInvalidateRect(Widget, const short rect[4], int, WyseEdit *ed) {
  if (ed->flags & WYSE_F_STALE) {
    TextFormatter(ed, ed->top_line, -1);
    if (ed->display_flags & 2) WyseUpdateScrollBar(ed);
  }
  Window w = window_of(ed);
  GC gc = WyseGetGC(ed);
  if (!w || !gc || rect[2] <= rect[0] || rect[3] <= rect[1]) return;
  Region r = CreateRectRgnIndirect(rect);
  if (!r) return;
  XSetRegion(ed->display, gc, r);
  XClearArea(ed->display, w, rect[0], rect[1], static_cast<unsigned>(rect[2] - rect[0]),
             static_cast<unsigned>(rect[3] - rect[1]), False);
  WysPaint(gc, ed, rect, 0);
  if (ed->highlight) {
    // Fresh paint carries no highlight, so it is inverted again, but only inside the rectangle;
    // the rest is still inverted on screen and would flip back.
    Region shown = XCreateRegion();
    XIntersectRegion(ed->highlight, r, shown);
    WyseInvertRgn(WyseGetGC(ed), shown, ed);
    XDestroyRegion(shown);
  }
  XDestroyRegion(r);
  XSetClipMask(ed->display, gc, None);
}

void WyseInvalidateRgn(Widget, Region region, int, WyseEdit *ed) {
  Window w = window_of(ed);
  GC gc = WyseGetGC(ed);
  if (!w || !gc || !region) return;
  XRectangle box;
  XClipBox(region, &box);
  // Widens the caller's own region to its bounding box, so that the clip matches the rectangle
  // cleared and painted.
  XUnionRectWithRegion(&box, region, region);
  XSetRegion(ed->display, gc, region);
  XClearArea(ed->display, w, box.x, box.y, box.width, box.height, False);
  const short rect[4] = {box.x, box.y, static_cast<short>(box.x + box.width), static_cast<short>(box.y + box.height)};
  WysPaint(gc, ed, rect, 0);
  XSetClipMask(ed->display, gc, None);
}

WyseEdit *WyseRecordOf(Widget w) {
  if (!w) return nullptr;
  XtPointer data = nullptr;
  // The user data is cast unchecked, so the widget must be one whose user data holds a WyseEdit or
  // nothing.
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  return static_cast<WyseEdit *>(data);
}

void SetFocus(Widget w) {
  if (w) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

// Answers from the modifiers in WyseMsgMods, not from the keyboard: -1 for held, 0 for not held or
// for another key.
int GetKeyState(KeySym keysym) {
  if (keysym == WYSE_K_SHIFT_L) return WyseMsgMods & WYSE_MOD_SHIFT ? -1 : 0;
  if (keysym == WYSE_K_CONTROL_L) return WyseMsgMods & WYSE_MOD_CONTROL ? -1 : 0;
  return 0;
}

void EnableCursor(Widget, WyseEdit *ed, int on) {
  if (on && !(ed->flags & WYSE_F_CARET)) {
    // The flag goes on first because UpdateCursor stores the caret's place only when it is set.
    ed->flags |= WYSE_F_CARET;
    UpdateCursor(ed->draw_area, ed, ed->caret);
  } else if (!on) {
    ed->flags &= static_cast<unsigned short>(~WYSE_F_CARET);
  }
}
