// Painting a laid-out rich text: every fragment that a rectangle reaches,
// into the control's own window or, for a static rich text, into the
// backing pixmap of the run window it lies on.
#include <Xm/Xm.h>

#include "icons/ifvar.h"
#include "smo/smoobj.h"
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
