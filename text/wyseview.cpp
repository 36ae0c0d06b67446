// The control's view of its text: repainting an exposed area, scrolling by
// lines with the scroll bar kept in step, and the selection shown as an
// inverted region.
#include <Xm/Xm.h>

#include <algorithm>

#include "text/richtext.h"

namespace {

const WyseFragment *fragments(const WyseEdit *ed) { return reinterpret_cast<const WyseFragment *>(ed->fragments.data); }
unsigned fragment_count(const WyseEdit *ed) { return ed->fragments.used / sizeof(WyseFragment); }
unsigned short *line_starts(WyseEdit *ed) { return reinterpret_cast<unsigned short *>(ed->line_starts.data); }

void repaint_view(Widget w, WyseEdit *ed) {
  const short view[4] = {ed->view_left, ed->view_top, ed->view_right, ed->view_bottom};
  WyseInvalidateRect(w, view, 1, ed);
}

}  // namespace

void WysUpdateContent(WyseEdit *ed, int x, int y, int width, int height) {
  if (!ed || width <= 0 || height <= 0) return;
  // A first exposure can come before anything laid the text out.
  if (ed->flags & WYSE_F_STALE) TextFormatter(ed, ed->top_line, -1);
  GC gc = WyseGetGC(ed);
  if (!gc) return;
  Display *d = ed->display;
  const short rect[4] = {static_cast<short>(x), static_cast<short>(y), static_cast<short>(x + width),
                         static_cast<short>(y + height)};
  Region region = CreateRectRgnIndirect(rect);
  if (!region) return;
  Window win = ed->own_window && ed->draw_area ? XtWindow(ed->draw_area) : 0;
  if (win) XClearArea(d, win, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), False);
  XSetRegion(d, gc, region);
  WysPaint(gc, ed, rect, 0);
  if (ed->highlight && win) {
    Region part = XCreateRegion();
    if (part) {
      XIntersectRegion(ed->highlight, region, part);
      WyseInvertRgn(gc, part, ed);
      XDestroyRegion(part);
    }
  }
  XFlush(d);
  XSetClipMask(d, gc, None);
  XDestroyRegion(region);
}

int ScrollDown(Widget w, WyseEdit *ed, unsigned lines) {
  const unsigned length = ed->text.used;
  if (ed->end_laid_out >= length && ed->top_line >= ed->known_lines) return 0;
  unsigned target = ed->top_line + lines;
  while (target >= ed->known_lines && ed->end_laid_out < length) {
    // Each layout records the starts of further lines.
    unsigned known = ed->known_lines;
    TextFormatter(ed, known, -1);
    if (ed->known_lines <= known) break;
  }
  const unsigned short before = ed->top_line;
  ed->top_line = static_cast<unsigned short>(std::min<unsigned>(target, ed->known_lines));
  // A view that shows no line (no height) never lays out the rest of the
  // text: the top line stops at the last known line and nothing moves.
  // Saying so keeps a caller that scrolls until the caret shows from
  // spinning.
  if (ed->top_line == before) return 0;
  TextFormatter(ed, ed->top_line, -1);
  repaint_view(w, ed);
  return 1;
}

int ScrollUp(Widget w, WyseEdit *ed, unsigned lines) {
  if (ed->first_visible == 0 || lines == 0) return 0;
  if (ed->top_line < lines) {
    ed->top_line = 0;
    if (ed->line_starts.data && ed->line_starts.capacity >= 2) line_starts(ed)[0] = 0;
  } else {
    ed->top_line = static_cast<unsigned short>(ed->top_line - lines);
  }
  TextFormatter(ed, ed->top_line, -1);
  repaint_view(w, ed);
  return 1;
}

void WyseUpdateScrollBar(WyseEdit *ed) {
  if (!ed->vscroll) return;
  int minimum = 0, maximum = 1, value = 0, slider = 1;
  const unsigned frags = fragment_count(ed);
  if (ed->lines && frags) {
    const int length = static_cast<int>(ed->text.used);
    const int top = ed->line_starts.data && (ed->top_line + 1u) * 2 <= ed->line_starts.capacity
                        ? line_starts(ed)[ed->top_line]
                        : 0;
    const WyseFragment &last = fragments(ed)[frags - 1];
    const int end = last.start + last.count;
    maximum = std::max(1, 2 * length - top);
    value = end >= length ? length : top;
    slider = std::max(1, end - top);
    // The slider sits at the bottom exactly when the end of the text is
    // laid out; the scroll bar refuses a slider that passes its maximum.
    slider = std::min(slider, maximum - value);
    if (slider < 1) {
      slider = 1;
      value = maximum - 1;
    }
  }
  XtVaSetValues(ed->vscroll, XmNminimum, minimum, XmNmaximum, maximum, XmNvalue, value, XmNsliderSize, slider,
                nullptr);
}

void HighlightText(Widget /*w*/, WyseEdit *ed, unsigned start, unsigned end) {
  ed->sel_start = static_cast<unsigned short>(start);
  ed->sel_end = static_cast<unsigned short>(end);
  if (!fragment_count(ed) || end < ed->first_visible || start > ed->end_laid_out) {
    // Recorded, not shown.
    if (ed->highlight) {
      XDestroyRegion(ed->highlight);
      ed->highlight = nullptr;
    }
    return;
  }
  Region fresh = XCreateRegion();
  if (!fresh) return;
  if (start < end) {
    int xs = 0, xe = 0;
    int fs = PosToCursor(nullptr, ed, start, &xs);
    int fe = PosToCursor(nullptr, ed, end, &xe);
    if (fs < 0 || fe < 0) {
      XDestroyRegion(fresh);
      return;
    }
    const WyseLine &ls = ed->line[fragments(ed)[fs].line];
    const WyseLine &le = ed->line[fragments(ed)[fe].line];
    auto add = [&](int left, int top, int right, int bottom) {
      bottom = std::min<int>(bottom, ed->view_bottom);
      if (right <= left || bottom <= top) return;
      const short r[4] = {static_cast<short>(left), static_cast<short>(top), static_cast<short>(right),
                          static_cast<short>(bottom)};
      Region part = CreateRectRgnIndirect(r);
      if (!part) return;
      XUnionRegion(fresh, part, fresh);
      XDestroyRegion(part);
    };
    if (&ls == &le) {
      add(xs, ls.y, xe, ls.y + ls.height);
    } else {
      add(xs, ls.y, ed->view_right, ls.y + ls.height);
      add(ed->view_left, ls.y + ls.height, ed->view_right, le.y);
      add(ed->view_left, le.y, xe, le.y + le.height);
    }
  }
  GC gc = WyseGetGC(ed);
  if (ed->highlight) {
    Region diff = XCreateRegion();
    if (diff) {
      CombineRgn(diff, ed->highlight, fresh, 3);
      WyseInvertRgn(gc, diff, ed);
      XDestroyRegion(diff);
    }
    XDestroyRegion(ed->highlight);
  } else {
    WyseInvertRgn(gc, fresh, ed);
  }
  if (XEmptyRegion(fresh)) {
    XDestroyRegion(fresh);
    fresh = nullptr;
  }
  ed->highlight = fresh;
}

int UnHighlightText(Widget w, WyseEdit *ed) {
  if (!ed->highlight) return 0;
  WyseInvalidateRgn(w, ed->highlight, 1, ed);
  XDestroyRegion(ed->highlight);
  ed->highlight = nullptr;
  return 1;
}
