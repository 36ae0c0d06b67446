// Drawing icons.
#include "icons/drawicons.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/search.h"
#include "core/walk.h"
#include "icons/cvofile.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "icons/areas.h"
#include "icons/syscolor.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "smo/smo.h"

// Draws shapes, lines and text into the current run window and its pixmap, and keeps the colours,
// font and snapshot flag that the drawing icons share. A drawing icon fetches its target with
// current(), reads its slots, sets up the graphics context, draws through Target::both and ends in
// finish(), which returns the next icon or stops the run. Colour and font icons only change
// globals, so they act on the icons run after them. The graphics context is shared too, so whoever
// sets inversion or clipping must undo it before returning.
Font CURRENT_FONT_ID = 0;

namespace {

// Colour texts hold at most 24 characters.
constexpr int COLOR_TEXT_MAX = 24;
// Counts characters without the terminating zero, for which slot_text adds a byte.
constexpr int TEXT_MAX = 255;
// X measures arcs in 1/64 of a degree, so a full turn is 23040.
constexpr int FULL_CIRCLE = 360 * 64;

// The current window as the icons draw into it.
struct Target {
  RunWindow *rw;
  Display *d;
  GC gc;
  // A monochrome display draws outlines and text by inversion, so they
  // show on either colour.
  bool invert;

  // Draws once per drawable. Under inversion a second pass over the same drawable would erase the
  // first.
  template <class F> void both(F draw) const {
    draw(static_cast<Drawable>(rw->window));
    if (rw->pixmap) draw(static_cast<Drawable>(rw->pixmap));
  }
};

// On false, t is left unset and the caller must not draw. A colour map size of 0 is taken as a
// monochrome display.
bool current(Target &t) {
  RunWindow *rw = RUNcurrent_window();
  if (!rw || !rw->display || !rw->gc) return false;
  // The values are matched to Target's members by position, so both orders must change together.
  t = {rw, rw->display, rw->gc, hardware.cmap_size == 0};
  return true;
}

// A slot the icon does not have reads as an empty text, so callers need no count check of their
// own.
std::string slot_text(IcoPacket *icon, int slot, int max) {
  if (slot >= icon->nslots) return "";
  std::string buf(static_cast<std::size_t>(max) + 1, '\0');
  RUNget_icondata(icon, slot, buf.data(), max + 1);
  // Drops the unused zeros behind the text: with max 24 the buffer has 25 bytes, and "red" leaves
  // a string of length 3.
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

int slot_class(IcoPacket *icon, int slot) { return slot < icon->nslots ? icon->slot[slot].attr & SLOT_A_CLASS : 0; }
int slot_verb(IcoPacket *icon, int slot) { return slot < icon->nslots ? _RUNget_id(icon, slot) : 0; }

// Line widths are decimal texts; a negative one draws no line either.
unsigned line_width(IcoPacket *icon, int slot) {
  long w = std::atol(slot_text(icon, slot, TEXT_MAX).c_str());
  // A missing or non-numeric width reads as 0, "-3" becomes 0 and "70000" becomes 65535, the
  // largest width an X request carries.
  return static_cast<unsigned>(std::clamp<long>(w, 0, 65535));
}

// Xlib takes sizes as unsigned, so a negative one would turn into a huge size if it were not
// raised to 0 here.
unsigned size16(int v) { return static_cast<unsigned>(std::max(v, 0)); }

// Needs a matching end_outline, or on a monochrome display the inversion would stay on for later
// icons.
void begin_outline(const Target &t, unsigned width) {
  XSetForeground(t.d, t.gc, OUTLINE_COLOR);
  XSetLineAttributes(t.d, t.gc, width, LineSolid, CapButt, JoinMiter);
  if (t.invert) XSetFunction(t.d, t.gc, GXinvert);
}
void end_outline(const Target &t) {
  if (t.invert) XSetFunction(t.d, t.gc, GXcopy);
}
// A fill replaces what is below it even on a monochrome display, hence the plain copy function.
void begin_fill(const Target &t) {
  XSetForeground(t.d, t.gc, FILL_COLOR);
  XSetFunction(t.d, t.gc, GXcopy);
}

IcoHandle stop_run() {
  meta_v |= META_STOP;
  return ICO_NONE;
}

// Every drawing icon ends so: the drawing reaches the server, and an
// escape key pressed meanwhile ends the run.
IcoHandle finish(const Target &t, IcoPacket *icon) {
  XFlush(t.d);
  check_event();
  if (USER_ESCAPE) return stop_run();
  return icon->next;
}

enum class Shape { box, arc };

// Fill rule: the fill verb fills, unless transparent fill is on and the
// verb came from another platform's file (source class 3 fills anyway).
// The outline is drawn over the fill unless its width is 0.
IcoHandle draw_shape(IcoPacket *icon, const Target &t, Shape shape, int x, int y, int w, int h) {
  // Box, circle and ellipse share this slot layout: the width in slot 2, the fill verb in slot 3.
  unsigned lw = line_width(icon, 2);
  bool fill = slot_verb(icon, 3) == DRAW_FILL_VERB && (!bTransparentFill || slot_class(icon, 3) == 3);
  short sx = static_cast<short>(x), sy = static_cast<short>(y);
  unsigned uw = size16(w), uh = size16(h);
  if (fill) {
    begin_fill(t);
    t.both([&](Drawable dr) {
      if (shape == Shape::box)
        XFillRectangle(t.d, dr, t.gc, sx, sy, uw, uh);
      else
        XFillArc(t.d, dr, t.gc, sx, sy, uw, uh, 0, FULL_CIRCLE);
    });
  }
  // X takes line width 0 as a thin line rather than none, so the call itself must be skipped. A
  // one-pixel outline of a 10 by 10 box covers 11 by 11 pixels, one more each way than the fill.
  if (lw != 0) {
    begin_outline(t, lw);
    t.both([&](Drawable dr) {
      if (shape == Shape::box)
        XDrawRectangle(t.d, dr, t.gc, sx, sy, uw, uh);
      else
        XDrawArc(t.d, dr, t.gc, sx, sy, uw, uh, 0, FULL_CIRCLE);
    });
    end_outline(t);
  }
  return finish(t, icon);
}

bool file_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// Stops the whole run instead of skipping the icon.
IcoHandle missing_file(const char *path) {
  std::string text = std::string("\nFILE : ") + path;
  CVbeep(22009, text.c_str());
  return stop_run();
}

}  // namespace

IcoHandle RUNbox_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  RunRect r;
  // With fewer than four values slot 0 holds just the corner, and the size comes from slot 1,
  // whose two values arrive as x and y.
  if (RUNparse_icondata(icon, 0, &r, 4) < 4) {
    RunRect s;
    RUNparse_icondata(icon, 1, &s, 2);
    r.width = s.x;
    r.height = s.y;
  }
  return draw_shape(icon, t, Shape::box, r.x, r.y, r.width, r.height);
}

IcoHandle RUNcircle_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  RunRect c, r;
  RUNparse_icondata(icon, 0, &c, 2);
  RUNparse_icondata(icon, 1, &r, 1);
  int radius = r.x;
  // X wants the bounding box: centre 100,80 with radius 30 becomes a 60 by 60 box at 70,50.
  return draw_shape(icon, t, Shape::arc, c.x - radius, c.y - radius, 2 * radius, 2 * radius);
}

// Unlike the circle, the first point is the corner of the bounding box and not the centre.
IcoHandle RUNellipse_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  RunRect p, s;
  RUNparse_icondata(icon, 0, &p, 2);
  RUNparse_icondata(icon, 1, &s, 2);
  return draw_shape(icon, t, Shape::arc, p.x, p.y, s.x, s.y);
}

IcoHandle RUNline_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  RunRect a, b;
  RUNparse_icondata(icon, 0, &a, 2);
  RUNparse_icondata(icon, 1, &b, 2);
  unsigned lw = line_width(icon, 2);
  // The colour and width are set even when no line is drawn.
  begin_outline(t, lw);
  // Width 0 would still give a thin line in X, so the call is left out.
  if (lw != 0) t.both([&](Drawable dr) { XDrawLine(t.d, dr, t.gc, a.x, a.y, b.x, b.y); });
  end_outline(t);
  return finish(t, icon);
}

IcoHandle RUNwrite_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  std::string text = slot_text(icon, 0, TEXT_MAX);
  // Returns before the font is loaded or the graphics context touched, so an empty text changes
  // nothing.
  if (text.empty()) return icon->next;
  RunRect p;
  RUNparse_icondata(icon, 1, &p, 2);
  // The font is loaded before the baseline is placed, so the text moves
  // down by the height of the font it is drawn in.
  CURRENT_FONT_ID = cv__load_font(t.d, t.gc, CURRENT_FONT, 1);
  short y = icon->nslots > 1 ? RUNOffsetBaseline(icon, 1, p.y) : p.y;
  XSetForeground(t.d, t.gc, OUTLINE_COLOR);
  if (t.invert) XSetFunction(t.d, t.gc, GXinvert);
  int n = static_cast<int>(text.size());
  if (bTransparentFill) {
    t.both([&](Drawable dr) { XDrawString(t.d, dr, t.gc, p.x, y, text.data(), n); });
  } else {
    // XDrawImageString fills the box behind the characters with the background colour. It ignores
    // the context's function, so inversion takes effect in the transparent branch alone.
    XSetBackground(t.d, t.gc, FILL_COLOR);
    t.both([&](Drawable dr) { XDrawImageString(t.d, dr, t.gc, p.x, y, text.data(), n); });
  }
  end_outline(t);
  return finish(t, icon);
}

IcoHandle RUNtext_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  std::string name = slot_text(icon, 0, SEARCH_PATH_SIZE - 1);
  if (name.empty()) return icon->next;
  std::string path = CVMadd_path(PK_TEXT, name.c_str());
  if (!file_exists(path.c_str())) return missing_file(path.c_str());

  RunRect a;
  if (RUNparse_icondata(icon, 1, &a, 4) < 4) {
    RunRect s;
    RUNparse_icondata(icon, 2, &s, 2);
    a.width = s.x;
    a.height = s.y;
  }
  // An area without a size leaves the text unclipped and unlimited, as
  // the text reader takes it.
  if (a.width || a.height) {
    XRectangle clip = {a.x, a.y, static_cast<unsigned short>(size16(a.width)),
                       static_cast<unsigned short>(size16(a.height))};
    // The clip origin is 0,0, so the rectangle counts from the origin of each drawable and holds
    // for window and pixmap alike.
    XSetClipRectangles(t.d, t.gc, 0, 0, &clip, 1, Unsorted);
  }
  CURRENT_FONT_ID = cv__load_font(t.d, t.gc, CURRENT_FONT, 1);
  XSetForeground(t.d, t.gc, OUTLINE_COLOR);
  XSetBackground(t.d, t.gc, FILL_COLOR);
  if (t.invert) XSetFunction(t.d, t.gc, GXinvert);
  t.both([&](Drawable dr) {
    draw_text_file(t.d, dr, t.gc, CURRENT_FONT_ID, path.c_str(), a.x, a.y, a.width, a.height);
  });
  end_outline(t);
  // The context serves later icons as well, and a clip left in it would cut off their drawing.
  // Without a clip set above this changes nothing.
  XSetClipMask(t.d, t.gc, None);
  return finish(t, icon);
}

IcoHandle RUNclear_proc(CvHandle, IcoPacket *icon) {
  Target t;
  if (!current(t)) return icon->next;
  // Objects are unmapped before the fill and mapped again by TrnRemapObjs after it.
  TRNUnmapAll(CURRENT_WINDOW, 0);
  std::string color = slot_text(icon, 0, COLOR_TEXT_MAX);
  if (!color.empty()) SCREEN_COLOR = cv__find_color(t.d, color.c_str());

  // Stays set across the fill, the remapping and the event check. It is reset before the escape
  // test so that both ways out leave it at 0.
  SETARG_EXPOSE = 1;
  RunWindow &rw = *t.rw;
  // Whichever is larger, the size asked for or the size after a resize.
  unsigned w = size16(std::max(rw.width, rw.attributes.width));
  unsigned h = size16(std::max(rw.height, rw.attributes.height));
  XSetForeground(t.d, t.gc, SCREEN_COLOR);
  XSetFunction(t.d, t.gc, GXcopy);
  XFillRectangle(t.d, rw.window, t.gc, 0, 0, w, h);
  if (rw.pixmap) XFillRectangle(t.d, rw.pixmap, t.gc, 0, 0, w, h);
  // A widget has no window until it is realized, hence the tests on the result.
  Window dialog = XtWindow(rw.dialog);
  if (dialog) XFillRectangle(t.d, dialog, t.gc, 0, 0, w, h);
  // Setting the background repaints nothing by itself. It gives the server the colour for areas
  // exposed later, while the fill above covers what is visible now.
  XSetWindowBackground(t.d, rw.window, SCREEN_COLOR);
  if (dialog) XClearWindow(t.d, dialog);
  XFlush(t.d);
  TrnRemapObjs();
  check_event();
  SETARG_EXPOSE = 0;
  if (USER_ESCAPE) return stop_run();
  return icon->next;
}

IcoHandle RUNcolor_proc(CvHandle, IcoPacket *icon) {
  Display *d = RUNcurrent_display();
  std::string outline = slot_text(icon, 0, COLOR_TEXT_MAX);
  // An empty slot keeps the colour in force; the fill and palette slots work the same way.
  if (!outline.empty()) OUTLINE_COLOR = cv__find_color(d, outline.c_str());

  std::string fill = slot_text(icon, 1, COLOR_TEXT_MAX);
  if (!fill.empty()) {
    bool foreign = slot_class(icon, 1) == 3;
    if (!foreign) {
      char word[64] = "";
      LoadString(nullptr, DRAW_TRANSPARENT_WORD, word, sizeof word);
      // Any other fill word from this branch turns transparency off again. For source class 3 the
      // flag keeps its earlier value.
      bTransparentFill = fill == word;
    }
    if (bTransparentFill && !foreign)
      FILL_COLOR = CLIGetNodeInfo(d)->std_colors[0].pixel;   // the library's white
    else
      FILL_COLOR = cv__find_color(d, fill.c_str());
  }

  if (icon->nslots >= 3 && hardware.cmap_size != 0) {
    std::string palette = slot_text(icon, 2, SEARCH_PATH_SIZE - 1);
    if (!palette.empty() && strcasecmp(palette.c_str(), "Default") != 0) {
      std::string path = CVMadd_path(PK_COLOR, palette.c_str());
      // The outline and fill colours are already changed when a missing palette stops the run.
      if (!file_exists(path.c_str())) return missing_file(path.c_str());
      load_new_color_map(path.c_str());
    }
  }
  return icon->next;
}

IcoHandle RUNfontspec_proc(CvHandle, IcoPacket *icon) {
  std::string text = slot_text(icon, 0, TEXT_MAX);
  // The returned text is owned here and must be freed. On null the slot's own text serves as the
  // font name.
  if (char *internal = TaggedFontToInternal(text.c_str())) {
    text = internal;
    std::free(internal);
  }
  if (text.empty()) return icon->next;
  std::snprintf(CURRENT_FONT, CURRENT_FONT_SIZE, "%s", text.c_str());
  Target t;
  // Without a window only the name is kept; the write and text icons load the font again
  // themselves.
  if (current(t)) CURRENT_FONT_ID = cv__load_font(t.d, t.gc, CURRENT_FONT, 1);
  return icon->next;
}

IcoHandle RUNsnapshot_proc(CvHandle, IcoPacket *icon) {
  if (slot_verb(icon, 0) == DRAW_SNAPSHOT_ON) {
    snapshot = 1;
    // The flag is set before the image is saved. A missing slot gives verb 0 and so switches the
    // snapshot off below.
    save_snap_image();
  } else {
    snapshot = 0;
  }
  return icon->next;
}

// Works in place, as the write position never passes the read position: "a b" becomes "ab". Line
// breaks stay.
void RUNstrip_ws(char *text) {
  if (!text) return;
  char *out = text;
  for (char *p = text; *p; ++p)
    if (*p != ' ' && *p != '\t') *out++ = *p;
  *out = '\0';
}

// Null and empty texts count as numeric, while a sign or decimal point does not: "12" gives 1,
// "-12" gives 0.
int RUNisnumeric(const char *text) {
  if (!text) return 1;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

void highest_2xy(int x1, int y1, int x2, int y2, RunRect *out) {
  // The start value is a floor: -5 and -3 give 0.
  int x = 0, y = 0;
  for (int v : {x1, x2}) x = std::max(x, v);
  for (int v : {y1, y2}) y = std::max(y, v);
  out->x = static_cast<std::int16_t>(x);
  out->y = static_cast<std::int16_t>(y);
}

void lowest_2xy(int x1, int y1, int x2, int y2, RunRect *out) {
  // The start value is a ceiling: 2500 and 2100 give 2000.
  int x = 2000, y = 2000;
  for (int v : {x1, x2}) x = std::min(x, v);
  for (int v : {y1, y2}) y = std::min(y, v);
  out->x = static_cast<std::int16_t>(x);
  out->y = static_cast<std::int16_t>(y);
}
