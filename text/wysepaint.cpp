// Painting a laid-out rich text: every fragment that a rectangle reaches,
// into the control's own window or, for a static rich text, into the
// backing pixmap of the run window it lies on.
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>

#include "icons/ifvar.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotrans.h"
#include "text/richtext.h"

namespace {

Pixel widget_colour(Widget w, const char *resource, Pixel fallback) {
  if (!w) return fallback;
  Pixel p = fallback;
  XtVaGetValues(w, resource, &p, nullptr);
  return p;
}

}  // namespace

int WysPaint(GC gc, WyseEdit *ed, const short rect[4], int /*caret*/) {
  if (ed->painting_suppressed || !ed->display) return 0;
  Display *d = ed->display;
  bool own = ed->own_window;
  int window = ed->owner ? ed->owner->win_index : -1;
  Drawable target = own ? (ed->draw_area ? XtWindow(ed->draw_area) : 0) : (window >= 0 ? CVGetBackPix(window) : 0);
  if (!target) return 0;
  const Pixel black = BlackPixel(d, DefaultScreen(d)), white = WhitePixel(d, DefaultScreen(d));
  const Pixel area_fg = widget_colour(ed->draw_area, XmNforeground, black);
  const Pixel area_bg = widget_colour(ed->draw_area, XmNbackground, white);
  const auto *frags = reinterpret_cast<const WyseFragment *>(ed->fragments.data);
  const unsigned frag_total = ed->fragments.used / sizeof(WyseFragment);
  const WyseColorEntry *colors = WyseColorRows(&ed->colors);
  const int color_count = WyseColorCount(&ed->colors);
  auto colour = [&](int row, Pixel fallback) {
    return row >= 0 && row < color_count ? colors[row].color.pixel : fallback;
  };
  const bool owner_transparent = ed->owner && ed->owner->transparent;
  Font set_font = 0;
  int looked = 0;
  for (int l = 0; l < ed->lines; ++l) {
    ++looked;
    const WyseLine &line = ed->line[l];
    int next_y = l + 1 < ed->lines ? ed->line[l + 1].y : ed->view_bottom;
    if (rect[1] >= next_y) continue;
    if (line.y >= rect[3]) break;
    for (unsigned i = line.first_fragment; i < line.first_fragment + line.fragment_count && i < frag_total; ++i) {
      const WyseFragment &f = frags[i];
      if (f.control || !f.count) continue;
      int font_count = WyseFontCount(&ed->fonts);
      if (!font_count) return looked;
      XFontStruct *fs = WyseFontRows(&ed->fonts)[f.font < static_cast<unsigned>(font_count) ? f.font : 0].font;
      if (fs && fs->fid != set_font) {
        XSetFont(d, gc, fs->fid);
        set_font = fs->fid;
      }
      XSetForeground(d, gc, colour(f.fg, area_fg));
      XSetBackground(d, gc, colour(f.bg, area_bg));
      int baseline = line.y + f.height - line.descent;
      const char *s = WyseText(ed) + f.start;
      bool marked = f.bg >= 0 && f.bg < color_count && colors[f.bg].transparent;
      bool plain = owner_transparent || marked || (!own && f.bg < 0);
      if (plain)
        XDrawString(d, target, gc, f.x, baseline, s, f.count);
      else
        XDrawImageString(d, target, gc, f.x, baseline, s, f.count);
      if (!own) CVApplyBackPix(window);
    }
  }
  return looked;
}

namespace {

int line_of_caret(const WyseEdit *ed) {
  int f = CursorToFragment(ed, ed->caret);
  if (f < 0) return -1;
  return reinterpret_cast<const WyseFragment *>(ed->fragments.data)[f].line;
}

}  // namespace

void WyseSetViewRect(WyseEdit *ed) {
  if (ed->own_window && ed->draw_area) {
    Dimension w = 0, h = 0;
    XtVaGetValues(ed->draw_area, XmNwidth, &w, XmNheight, &h, nullptr);
    ed->view_left = 0;
    ed->view_top = 0;
    ed->view_right = static_cast<short>(w);
    ed->view_bottom = static_cast<short>(h);
  } else if (ed->owner) {
    ed->view_left = static_cast<short>(ed->owner->x);
    ed->view_top = static_cast<short>(ed->owner->y);
    ed->view_right = static_cast<short>(ed->owner->x + ed->owner->width);
    ed->view_bottom = static_cast<short>(ed->owner->y + ed->owner->height);
  }
  // Pixel positions are window coordinates, so the wrap width is measured
  // from the window's origin.
  ed->wrap_width = static_cast<short>(std::max(1, ed->view_right - 2));
  ed->flags |= WYSE_F_STALE;
}

void SetDirty(Widget w, WyseEdit *ed) {
  ed->flags |= WYSE_F_STALE;
  const short view[4] = {ed->view_left, ed->view_top, ed->view_right, ed->view_bottom};
  WyseInvalidateRect(w, view, 1, ed);
}

void RedrawText(Widget w, WyseEdit *ed, unsigned top_line, int fast) {
  const int old_lines = ed->lines;
  const int caret_line = line_of_caret(ed);
  const int old_caret_height = caret_line >= 0 ? ed->line[caret_line].height : 0;
  unsigned short old_sig[WYSE_MAX_LINES];
  std::memcpy(old_sig, ed->signature, sizeof old_sig);
  const unsigned frag_total = ed->fragments.used / sizeof(WyseFragment);
  const bool quick = fast == 1 && frag_total && caret_line >= 0 && ed->line[caret_line].align == 0;
  // The caret's place in the layout before the edit (the caret itself is
  // drawn only while the control has the focus).
  int caret_x = ed->view_left;
  if (quick) PosToCursor(w, ed, ed->caret, &caret_x);
  // The layout starts again at the line above the caret's: nothing before
  // it can change with one character.
  const int restart = quick && caret_line > 0 ? ed->line[caret_line - 1].first_fragment : -1;
  TextFormatter(ed, top_line, restart);
  if (ed->display_flags & 2) WyseUpdateScrollBar(ed);
  const int lines = ed->lines;
  if (quick && caret_line < lines) {
    // The rest of the caret's line shows the new text at once. It is drawn
    // from the new layout: the fragments made before the edit do not know
    // the new character, and stretches after it would show shifted text.
    const WyseLine &line = ed->line[caret_line];
    const int height = std::max<int>(line.height, old_caret_height);
    const short rect[4] = {static_cast<short>(caret_x), line.y, ed->view_right, static_cast<short>(line.y + height)};
    if (rect[2] > rect[0]) WyseInvalidateRect(w, rect, 1, ed);
  }
  auto changed = [&](int i) {
    if (i < 0 || i >= lines) return false;
    if (i >= old_lines) return true;
    return ed->signature[i] != old_sig[i];
  };
  // With its neighbours unchanged, the caret's line kept its start and its
  // end: the quick repaint has shown all that changed in it.
  const bool caret_line_done = quick && !changed(caret_line - 1) && !changed(caret_line + 1);
  int first = -1, last = -1;
  for (int i = 0; i < lines; ++i) {
    if (!changed(i) || (caret_line_done && i == caret_line)) continue;
    if (first < 0) first = i;
    last = i;
  }
  int top = 0, bottom = 0;
  if (first >= 0) {
    top = ed->line[first].y;
    bottom = ed->line[last].y + ed->line[last].height;
  }
  if (lines != old_lines) {
    bottom = ed->view_bottom;
    if (first < 0) top = lines ? ed->line[lines - 1].y : ed->view_top;
  }
  if (caret_line >= 0 && caret_line < lines) {
    int now = ed->line[caret_line].height;
    if (now < old_caret_height) {
      bottom += old_caret_height - now;
    } else if (now > old_caret_height && first < 0 && lines == old_lines) {
      top = ed->line[caret_line].y;
      bottom = top + now;
    }
  }
  if (bottom) {
    const short rect[4] = {ed->view_left, static_cast<short>(top), ed->view_right,
                           static_cast<short>(std::min<int>(bottom, ed->view_bottom))};
    WyseInvalidateRect(w, rect, 1, ed);
  }
}

// ---- Handlers of the draw area

namespace {

void expose_cb(Widget w, XtPointer client, XtPointer call) {
  auto *ed = static_cast<WyseEdit *>(client);
  auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
  if (!ed || !cbs || !cbs->event || cbs->event->type != Expose) return;
  const XExposeEvent &e = cbs->event->xexpose;
  if (ed->owner && ed->owner->transparent) {
    // The exposure that follows the capture of the background is painted;
    // any other one has the transparent objects refreshed, which captures
    // again and brings that exposure.
    if (ed->owner->flags & SMO_F_CAPTURED) {
      ed->owner->flags &= ~SMO_F_CAPTURED;
    } else {
      SMOTrnUpdate(ed->owner);
      return;
    }
  }
  (void)w;
  WysUpdateContent(ed, e.x, e.y, e.width, e.height);
}

void focus_handler(Widget w, XtPointer client, XEvent *event, Boolean *) {
  auto *ed = static_cast<WyseEdit *>(client);
  if (!ed || !event) return;
  if (event->type == FocusOut)
    EnableCursor(w, ed, 0);
  else if (event->type == FocusIn && ed->focus_state == 0 && (ed->flags & WYSE_F_EDITABLE) && ed->own_window)
    EnableCursor(w, ed, 1);
}

}  // namespace

void WyseDrawInit(WyseEdit *ed) {
  if (!ed->draw_area) return;
  XtAddCallback(ed->draw_area, XmNexposeCallback, expose_cb, ed);
  XtAddEventHandler(ed->draw_area, FocusChangeMask, False, focus_handler, ed);
  if (ed->scrolled && ed->owner) {
    XtAddEventHandler(ed->scrolled, ButtonPressMask | ButtonReleaseMask, False, gBP, ed->owner);
    XtAddEventHandler(ed->scrolled, PointerMotionMask, False, gWindowMotion, ed->owner);
  }
}

void WyseDrawDisable(WyseEdit *ed) {
  if (!ed->draw_area) return;
  XtRemoveCallback(ed->draw_area, XmNexposeCallback, expose_cb, ed);
  XtRemoveEventHandler(ed->draw_area, FocusChangeMask, False, focus_handler, ed);
  if (ed->scrolled && ed->owner) {
    XtRemoveEventHandler(ed->scrolled, ButtonPressMask | ButtonReleaseMask, False, gBP, ed->owner);
    XtRemoveEventHandler(ed->scrolled, PointerMotionMask, False, gWindowMotion, ed->owner);
  }
}
