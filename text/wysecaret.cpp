// Text positions and pixels of a laid-out rich text, the caret drawn as a
// small I-beam, scrolling the caret into view, and the blink. One blink
// time-out serves the whole program, so only one caret blinks at a time.
#include <Xm/Xm.h>

#include <algorithm>

#include "text/richtext.h"

// Turns text positions into fragments and pixels and back, and draws, moves and blinks the caret.
// UpdateCursor is the path for a new position: it scrolls through FindCursor when needed, measures
// with PosToCursor, stores the position and, while the caret flag is set, hands the point to
// PresentCursor. That invalidates the old caret's area, records the new geometry in the control
// and calls WyseShowCaret, which draws through toggle_caret and arms blink_timeout. The timer id,
// its owner and the drawn state are shared by all controls, so a change to one usually needs a
// look at the others.
XtIntervalId WyseTimer = 0;
WyseEdit *WyseCurrentTimerEdt = nullptr;

namespace {

constexpr unsigned long BLINK_MS = 500;
// Drawn (0) or not (1); shared by every control like the time-out.
unsigned char caret_hidden = 1;
bool have_default_colour = false;
Pixel default_colour = 0;

const WyseFragment *fragments(const WyseEdit *ed) { return reinterpret_cast<const WyseFragment *>(ed->fragments.data); }
// The block counts its used size in bytes, so the division gives the number of whole fragments.
unsigned fragment_count(const WyseEdit *ed) { return ed->fragments.used / sizeof(WyseFragment); }

Window caret_window(const WyseEdit *ed) {
  // Zero tells the callers that there is nothing to draw on: the control has no window of its own,
  // or its widget is not realized yet.
  return ed->own_window && ed->draw_area && XtIsRealized(ed->draw_area) ? XtWindow(ed->draw_area) : 0;
}

void cancel_blink() {
  if (WyseTimer) XtRemoveTimeOut(WyseTimer);
  WyseTimer = 0;
}

void toggle_caret(Widget w, WyseEdit *ed);

void blink_timeout(XtPointer client, XtIntervalId *) {
  auto *ed = static_cast<WyseEdit *>(client);
  // An Xt time-out fires once, so its id is spent here and must not reach XtRemoveTimeOut later.
  WyseTimer = 0;
  // The pointer is compared with the current owner before it is followed, so a time-out for a
  // control that WyseDisableCaret has dropped does nothing. Returning here ends the blinking until
  // WyseShowCaret arms it again.
  if (!ed || ed != WyseCurrentTimerEdt || !caret_window(ed)) return;
  if (ed->focus_state == 0 && (ed->flags & WYSE_F_EDITABLE) && ed->own_window) {
    toggle_caret(ed->draw_area, ed);
    // Armed after the toggle, because hiding runs through WyseHideCaret, whose cancel_blink would
    // remove a time-out set earlier.
    WyseTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(ed->draw_area), BLINK_MS, blink_timeout, ed);
  }
}

void toggle_caret(Widget w, WyseEdit *ed) {
  if (!caret_hidden) {
    caret_hidden = 1;
    WyseHideCaret(w, ed);
    return;
  }
  Window win = caret_window(ed);
  GC gc = WyseGetGC(ed);
  if (!win || !gc) return;
  Display *d = ed->display;
  if (!have_default_colour) {
    XtVaGetValues(ed->draw_area, XmNforeground, &default_colour, nullptr);
    have_default_colour = true;
  }
  Pixel colour = default_colour;
  int f = CursorToFragment(ed, ed->caret);
  const unsigned frags = fragment_count(ed);
  bool held = false;
  if (f >= 0) {
    const WyseFragment &frag = fragments(ed)[f];
    // The fragment holds the caret when the caret lies inside it or right
    // after its last character.
    held = ed->caret >= frag.start && ed->caret <= frag.start + frag.count;
    // A colour number outside the table, negative ones included, leaves the default colour in use.
    if (held && frag.fg >= 0 && frag.fg < WyseColorCount(&ed->colors)) colour = WyseColorRows(&ed->colors)[frag.fg].color.pixel;
  }
  // When no fragment holds the caret, a fixed spot near the top left corner, 20 pixels high,
  // replaces the stored geometry.
  if (!held || !frags) {
    ed->caret_x = 3;
    ed->caret_y = 1;
    ed->caret_h = 20;
  }
  XSetForeground(d, gc, colour);
  const int x = ed->caret_x, y = ed->caret_y, h = ed->caret_h;
  XDrawLine(d, win, gc, x - 2, y, x + 3, y);
  XDrawLine(d, win, gc, x - 2, y + h, x + 3, y + h);
  XDrawLine(d, win, gc, x, y, x, y + h);
  XFlush(d);
  caret_hidden = 0;
}

unsigned short line_start(const WyseEdit *ed, unsigned line) {
  if (!ed->line_starts.data || (line + 1) * 2 > ed->line_starts.capacity) return 0;
  return reinterpret_cast<const unsigned short *>(ed->line_starts.data)[line];
}

}  // namespace

// Picks the last line whose first fragment starts at or before the position, then the last such
// fragment in that line. On a border the later fragment wins: with fragments starting at 0 and 5
// in one line, position 5 gives the second. The result is -1 without lines or fragments.
int CursorToFragment(const WyseEdit *ed, unsigned position) {
  if (!ed->lines) return -1;
  const WyseFragment *f = fragments(ed);
  const unsigned frags = fragment_count(ed);
  int l = 0;
  for (int i = 0; i < ed->lines; ++i)
    if (ed->line[i].first_fragment < frags && f[ed->line[i].first_fragment].start <= position) l = i;
  const WyseLine &line = ed->line[l];
  if (line.first_fragment >= frags) return frags ? static_cast<int>(frags - 1) : -1;
  int found = line.first_fragment;
  for (unsigned i = line.first_fragment; i < line.first_fragment + line.fragment_count && i < frags; ++i)
    if (f[i].start <= position) found = static_cast<int>(i);
  return found;
}

int PosToCursor(Widget /*w*/, WyseEdit *ed, unsigned position, int *x) {
  int f = CursorToFragment(ed, position);
  if (f < 0) {
    *x = ed->view_left;
    return -1;
  }
  const WyseFragment &frag = fragments(ed)[f];
  int widths[256];
  GetTextSize(ed, frag.font, widths);
  int px = frag.x;
  const char *text = WyseText(ed);
  // Measuring stops at the fragment's end, so a position past it gets the fragment's right edge.
  // For a fragment at x 10 starting at 4, position 6 gives 10 plus the widths of characters 4 and
  // 5.
  const unsigned end = std::min<unsigned>(position, frag.start + frag.count);
  for (unsigned i = frag.start; i < end && i < ed->text.used; ++i) px += widths[static_cast<unsigned char>(text[i])];
  *x = px;
  return f;
}

unsigned CursorByXY(Widget /*w*/, WyseEdit *ed, int x, int y) {
  x = std::max(0, x);
  y = std::max(0, y);
  if (!ed->lines) return 0;
  const WyseFragment *f = fragments(ed);
  const unsigned frags = fragment_count(ed);
  int l = -1;
  for (int i = 0; i < ed->lines; ++i)
    if (ed->line[i].y + ed->line[i].height > y) {
      l = i;
      break;
    }
  // A point below all lines is taken to the far right of the last line, and a point in a gap above
  // a line to that line's start.
  if (l < 0) {
    l = ed->lines - 1;
    x = ed->wrap_width;
  } else if (y < ed->line[l].y) {
    x = 0;
  }
  const WyseLine &line = ed->line[l];
  if (line.first_fragment >= frags) return 0;
  unsigned k = line.first_fragment;
  for (unsigned i = line.first_fragment; i < line.first_fragment + line.fragment_count && i < frags; ++i)
    if (f[i].x <= x) k = i;
  const WyseFragment &frag = f[k];
  x = std::max<int>(x, frag.x);
  int widths[256];
  GetTextSize(ed, frag.font, widths);
  const char *text = WyseText(ed);
  int left = frag.x;
  for (unsigned i = 0; i < frag.count; ++i) {
    unsigned p = frag.start + i;
    int w = p < ed->text.used ? widths[static_cast<unsigned char>(text[p])] : 0;
    // The nearer side of the character wins: with left 10 and width 8, x 14 still gives p, while
    // 15 gives p + 1.
    if (left + w > x) return x > left + w / 2 ? p + 1 : p;
    left += w;
  }
  unsigned end = frag.start + frag.count;
  // Beyond the end of a line the caret goes before the space or paragraph
  // mark that ends it, except on the last laid-out line.
  return end >= ed->end_laid_out || end == 0 ? end : end - 1;
}

void FindCursor(Widget w, WyseEdit *ed, unsigned position) {
  const unsigned length = ed->text.used;
  if (ed->flags & WYSE_F_STALE) {
    while (ed->top_line > 0 && line_start(ed, ed->top_line) >= length) --ed->top_line;
    // The layout has to be fresh before the comparisons below, which rely on first_visible,
    // last_visible and end_laid_out.
    TextFormatter(ed, ed->top_line, -1);
    const short view[4] = {ed->view_left, ed->view_top, ed->view_right, ed->view_bottom};
    WyseInvalidateRect(w, view, 1, ed);
  }
  if (!length) return;
  if (position <= ed->first_visible) {
    unsigned k = ed->top_line;
    while (k > 0 && line_start(ed, k) > position) --k;
    ScrollUp(w, ed, ed->top_line - k);
    return;
  }
  if (position < ed->end_laid_out || ed->last_visible >= length) return;
  // Goes down one line at a time, as each step lays out more text and moves the limits tested
  // here. A ScrollDown that returns 0 ends the loop, which could otherwise run forever.
  while (!(position < ed->end_laid_out || ed->last_visible >= length))
    if (!ScrollDown(w, ed, 1)) break;
}

int UpdateCursor(Widget w, WyseEdit *ed, unsigned position) {
  if (!ed->own_window) return 0;
  if (position > ed->last_visible || position <= ed->first_visible) FindCursor(w, ed, position);
  int x = 0;
  int f = PosToCursor(w, ed, position, &x);
  // The caret takes its colour from the fragment at the caret position, so
  // the position is set before the caret is drawn there.
  ed->caret = static_cast<unsigned short>(position);
  if (ed->flags & WYSE_F_CARET) PresentCursor(w, ed, f, x);
  return 1;
}

void PresentCursor(Widget w, WyseEdit *ed, int fragment, int x) {
  // Has to come before the new geometry is stored, because WyseHideCaret computes the area to
  // repaint from the old caret_x, caret_y and caret_h.
  if (ed->flags & WYSE_F_CARET) WyseHideCaret(w, ed);
  if (fragment >= 0 && static_cast<unsigned>(fragment) < fragment_count(ed)) {
    const WyseLine &line = ed->line[fragments(ed)[fragment].line];
    int y = line.y, h = line.height;
    // The caret ends one pixel below the view at most.
    if (y + h > ed->view_bottom) h = ed->view_bottom - y + 1;
    ed->caret_y = static_cast<short>(y);
    ed->caret_h = static_cast<short>(h);
  } else {
    ed->caret_y = ed->view_top;
    ed->caret_h = 10;
  }
  ed->caret_x = static_cast<short>(x);
  WyseShowCaret(w, ed);
  ed->flags |= WYSE_F_CARET;
}

void EnableCursor(Widget w, WyseEdit *ed, int on) {
  if (on) {
    if (ed->flags & WYSE_F_CARET) return;
    // Set before UpdateCursor, which presents the caret only while this flag is on.
    ed->flags |= WYSE_F_CARET;
    WyseShowCaret(w, ed);
    UpdateCursor(w, ed, ed->caret);
  } else if (ed->flags & WYSE_F_CARET) {
    WyseHideCaret(w, ed);
    ed->flags &= static_cast<unsigned short>(~WYSE_F_CARET);
  }
}

void WyseShowCaret(Widget w, WyseEdit *ed) {
  // WyseTimer holds a single id, so the running time-out, whichever control owns it, is removed
  // before a new one is stored.
  cancel_blink();
  GC gc = WyseGetGC(ed);
  if (!gc || !caret_window(ed)) return;
  XSetFunction(ed->display, gc, GXcopy);
  XSetLineAttributes(ed->display, gc, 1, LineSolid, CapButt, JoinMiter);
  toggle_caret(w, ed);
  WyseCurrentTimerEdt = ed;
  WyseTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(ed->draw_area), BLINK_MS, blink_timeout, ed);
}

void WyseHideCaret(Widget w, WyseEdit *ed) {
  // The caret stays while the scroll bar's slider is dragged.
  if (ed->flags & WYSE_F_SLIDER) return;
  cancel_blink();
  // One pixel more on each side than toggle_caret draws, which spans x - 2 to x + 3 and y to y +
  // h.
  const short rect[4] = {static_cast<short>(ed->caret_x - 3), static_cast<short>(ed->caret_y - 1),
                         static_cast<short>(ed->caret_x + 4), static_cast<short>(ed->caret_y + ed->caret_h + 1)};
  WyseInvalidateRect(w, rect, 1, ed);
}

void WyseDisableCaret(WyseEdit *ed) {
  // Another control's blink is left alone. For the owner, the caret then counts as not drawn, so
  // the next toggle draws it.
  if (WyseCurrentTimerEdt != ed) return;
  cancel_blink();
  WyseCurrentTimerEdt = nullptr;
  caret_hidden = 1;
}
