// Text-entry fields of the run windows. The field is drawn into the window
// only, never into its backing pixmap, so an exposure or an erase restores
// the window from the pixmap and draws the field again on top.
#include "icons/textfield.h"

#include <X11/keysym.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/report.h"
#include "core/runstate.h"
#include "icons/syscolor.h"

// Runs one-line entry fields from a fixed table of 20 slots, each found by its widget.
// setup_my_text_widget fills a slot as empty and hidden, MANAGE_TEXT_WIDGET starts it, and
// TEXT_WIDGET_KEYS hides the field before each edit and manages it again afterwards. The caret is
// kept only as a pixel position; its index in the text is worked out by adding up character
// widths. It is drawn by inverting, so caret_shown must agree with what the window shows. One
// blink time-out serves all slots.
TwsSlot TWS[MAX_TEXT_WIDGETS];
int TEXT_WIDGET_COUNT = 0;

namespace {

// The one blink time-out and the slot it blinks.
XtIntervalId blink_id = 0;
int blink_slot = -1;

const char sample_text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz,0123456789^!%#_";

int slot_index(const TwsSlot *s) { return static_cast<int>(s - TWS); }

bool shows_text(const TwsSlot *s) { return s->echo || s->echo_char; }

// With neither echo nor echo_char set this still returns the real character, so the caret position
// of a field that shows nothing moves by real widths.
char shown_char(const TwsSlot *s, int i) { return (!s->echo && s->echo_char) ? s->echo_char : s->text[i]; }

int shown_width(TwsSlot *s, int from, int to) {
  int w = 0;
  for (int i = from; i < to; ++i) w += CURchar_width(s, shown_char(s, i));
  return w;
}

int descent(const TwsSlot *s) { return s->font ? s->font->descent : 0; }

// The caret GC of a display. The start-up one lives on the main display; a
// GC cannot be used on another display, so each further display gets an
// inverting GC of its own, made the same way.
GC cursor_gc(Display *display) {
  if (CURSOR_GC && display == top_display) return CURSOR_GC;
  static std::vector<std::pair<Display *, GC>> others;
  for (auto &o : others)
    if (o.first == display) return o.second;
  XGCValues v{};
  v.function = GXinvert;
  v.line_width = 2;
  v.line_style = LineSolid;
  v.cap_style = CapButt;
  v.join_style = JoinMiter;
  GC gc = XCreateGC(display, DefaultRootWindow(display),
                    GCFunction | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle, &v);
  others.emplace_back(display, gc);
  return gc;
}

// Draws characters from..length of the text as the field shows them, the
// first one at `at`, in the field's foreground. A shared GC keeps its own
// foreground for the drawing icons that use it.
void draw_shown(TwsSlot *s, int from, int at) {
  if (!shows_text(s) || from >= s->length || !s->gc) return;
  char buf[TWS_TEXT_SIZE];
  int n = 0;
  for (int i = from; i < s->length; ++i) buf[n++] = shown_char(s, i);
  XGCValues saved{};
  XGetGCValues(s->display, s->gc, GCForeground, &saved);
  XSetForeground(s->display, s->gc, s->foreground);
  XDrawString(s->display, s->window, s->gc, at, s->y, buf, n);
  XSetForeground(s->display, s->gc, saved.foreground);
}

// Shows a changed line. `old` is the text before the change; the caret is
// already where the change begins (`from` is its index). An inverting GC
// erases the old text by drawing it again; a shared GC gets the window back
// from the backing pixmap right of the caret and draws the rest again.
void redraw_line(TwsSlot *s, const char *old, int old_length, int from) {
  if (!shows_text(s)) return;
  if (s->own_gc) {
    // This struct copy borrows the slot's GC and font, so nothing in it may be freed. `old` must
    // be a full TWS_TEXT_SIZE buffer, since all of it is copied.
    TwsSlot before = *s;
    std::memcpy(before.text, old, TWS_TEXT_SIZE);
    before.length = old_length;
    draw_shown(&before, 0, s->x);
    draw_shown(s, 0, s->x);
  } else {
    TwsSlot before = *s;
    std::memcpy(before.text, old, TWS_TEXT_SIZE);
    before.length = old_length;
    // With x 10, characters 8 pixels wide and "ABCD", BackSpace after the C puts the caret at 26.
    // The old end is 42, so 16 pixels plus one widest character are restored, and the D is drawn
    // again at 26.
    int old_end = s->x + shown_width(&before, 0, old_length);
    int extra = s->font ? s->font->max_bounds.width : 0;
    int width = old_end - s->caret_x + extra;
    int top = s->y - s->typing_height;
    int height = s->typing_height + descent(s);
    if (width > 0 && height > 0 && s->pixmap)
      XCopyArea(s->display, s->pixmap, s->window, s->gc, s->caret_x, top, static_cast<unsigned>(width),
                static_cast<unsigned>(height), s->caret_x, top);
    draw_shown(s, from, s->caret_x);
  }
}

void stop_blink(TwsSlot *s) {
  if (blink_id && blink_slot == slot_index(s)) {
    XtRemoveTimeOut(blink_id);
    blink_id = 0;
    blink_slot = -1;
  }
}

// One blink time-out exists at a time: starting one for a field replaces
// any other, so no orphaned time-out can outlive the field it blinks.
void start_blink(TwsSlot *s) {
  if (blink_id) XtRemoveTimeOut(blink_id);
  XtAppContext app = AC ? AC : XtWidgetToApplicationContext(s->widget);
  // The time-out carries the slot number, which lets cv__cursor_timer check that the slot is still
  // in use when it fires.
  blink_slot = slot_index(s);
  blink_id = XtAppAddTimeOut(app, TWS_BLINK_MS, cv__cursor_timer,
                             reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(blink_slot)));
}

void free_slot_resources(TwsSlot *s) {
  if (s->own_gc && s->gc) XFreeGC(s->display, s->gc);
  // Frees only the client's description from XQueryFont. The font itself stays loaded in the
  // server for whoever loaded it; XFreeFont would unload it too.
  if (s->font) XFreeFontInfo(nullptr, s->font, 1);
  s->gc = nullptr;
  s->font = nullptr;
}

}  // namespace

int my_isprint(int c) { return c >= 32 && c <= 126; }

int CURchar_width(TwsSlot *s, char c) { return s->font ? XTextWidth(s->font, &c, 1) : 0; }

// Gives the index of the character just left of the caret, or -1 at the start, so the insertion
// index is the result plus 1. With x 10, widths of 8 and the caret at 26, the sum reaches 18 at
// index 0 and 26 at index 1, which is returned. A caret past the end gives the last index.
int CURfind_char_pos(TwsSlot *s) {
  if (s->caret_x <= s->x || s->length == 0) return -1;
  int pos = s->x;
  for (int i = 0; i < s->length; ++i) {
    pos += CURchar_width(s, shown_char(s, i));
    if (pos >= s->caret_x) return i;
  }
  return s->length - 1;
}

TwsSlot *lookup_text_widget(Widget widget) {
  // Free slots hold a null widget, so a null argument would otherwise match the first of them.
  if (!widget) return nullptr;
  for (TwsSlot &s : TWS)
    if (s.widget == widget) return &s;
  return nullptr;
}

TwsSlot *GET_NEW_TEXT_WIDGET(Widget widget, Display *display, GC window_gc, int own_gc) {
  TwsSlot *s = lookup_text_widget(widget);
  if (s) {
    if (s->own_gc && s->gc) XFreeGC(s->display, s->gc);
    s->gc = nullptr;
  } else {
    for (TwsSlot &t : TWS)
      if (!t.widget) {
        s = &t;
        break;
      }
    if (!s) return nullptr;
    *s = TwsSlot{};
    ++TEXT_WIDGET_COUNT;
  }
  s->widget = widget;
  s->display = display;
  s->window = XtWindow(widget);
  if (own_gc) {
    s->gc = XCreateGC(display, s->window, 0, nullptr);
    if (window_gc) XCopyGC(display, window_gc, (1L << (GCLastBit + 1)) - 1, s->gc);
    // Has to follow the copy, which would otherwise put the window GC's function back. With
    // inversion, drawing the same text a second time erases it.
    XSetFunction(display, s->gc, GXinvert);
  } else {
    s->gc = window_gc;
  }
  return s;
}

void setup_my_text_widget(Widget widget, Display *display, GC window_gc, Font font_id, int x, int y,
                          unsigned long foreground, unsigned long background, int limit, int echo,
                          char echo_char, int own_gc, Pixmap pixmap) {
  TwsSlot *s = GET_NEW_TEXT_WIDGET(widget, display, window_gc, own_gc);
  if (!s) {
    CVbeep(0, "Number of Text Widgets exceeds MAXIMUM.");
    return;
  }
  s->foreground = foreground;
  s->background = background;
  s->font_id = font_id;
  if (s->font) XFreeFontInfo(nullptr, s->font, 1);
  s->font = font_id ? XQueryFont(display, font_id) : nullptr;
  s->own_gc = own_gc ? 1 : 0;
  s->echo = (echo == 1) ? 1 : 0;
  s->echo_char = s->echo ? 0 : echo_char;
  s->length = 0;
  s->text[0] = '\0';
  s->caret_shown = 0;
  s->managed = 0;
  s->x = s->caret_x = x;
  s->y = s->caret_y = y;
  s->limit = limit;
  s->pixmap = pixmap;
  s->typing_height = 0;
  if (s->gc && font_id) XSetFont(display, s->gc, font_id);
  if ((s->echo || s->echo_char) && s->font) {
    int dir = 0, ascent = 0, desc = 0;
    XCharStruct overall{};
    XTextExtents(s->font, sample_text, static_cast<int>(sizeof sample_text - 1), &dir, &ascent, &desc, &overall);
    s->typing_height = overall.ascent + overall.descent;
  }
}

// Toggles the caret: the same line drawn twice with an inverting GC restores the window, so the
// position and height must not change between the two calls. With y 100, descent 3 and
// typing_height 14 the line runs from 89 to 103.
void display_typing_cursor(TwsSlot *s) {
  s->caret_shown = s->caret_shown ? 0 : 1;
  int bottom = s->y + descent(s);
  XDrawLine(s->display, s->window, cursor_gc(s->display), s->caret_x, bottom - s->typing_height, s->caret_x,
            bottom);
  XFlush(s->display);
}

void cv__cursor_timer(XtPointer client_data, XtIntervalId *) {
  int i = static_cast<int>(reinterpret_cast<std::intptr_t>(client_data));
  // An Xt time-out fires once and is then gone, so its id is forgotten before anything could try
  // to remove it.
  blink_id = 0;
  blink_slot = -1;
  if (i < 0 || i >= MAX_TEXT_WIDGETS || !TWS[i].widget) return;
  TwsSlot *s = &TWS[i];
  CV__CURSOR_TIMER = 1;
  display_typing_cursor(s);
  if (s->echo && s->managed) start_blink(s);
  CV__CURSOR_TIMER = 0;
}

void RESTART_TW_TIMER(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return;
  stop_blink(s);
  if (s->echo && s->managed) start_blink(s);
}

void MANAGE_TEXT_WIDGET(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return;
  // Cleared without drawing, so the caret must be off the window already; UNMANAGE_TEXT_WIDGET
  // sees to that. The first blink then draws it, 275 ms later.
  s->caret_shown = 0;
  if (s->echo && !s->managed) start_blink(s);
  CV__CURSOR_TIMER = 0;
  s->managed = 1;
}

void UNMANAGE_TEXT_WIDGET(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return;
  if (s->echo && s->managed) {
    if (s->caret_shown) display_typing_cursor(s);
    stop_blink(s);
  }
  s->managed = 0;
}

void DESTROY_TEXT_WIDGET(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return;
  if (!CV__CURSOR_TIMER) stop_blink(s);
  // Needs the slot's font, GC display and window as they were when the caret was drawn, so it
  // comes before the resources are freed.
  if (s->caret_shown) display_typing_cursor(s);
  s->widget = nullptr;
  s->managed = 0;
  free_slot_resources(s);
  --TEXT_WIDGET_COUNT;
}

void TWS_EMPTY_ALL() {
  if (blink_id) XtRemoveTimeOut(blink_id);
  blink_id = 0;
  blink_slot = -1;
  for (TwsSlot &s : TWS) {
    if (s.widget) free_slot_resources(&s);
    s = TwsSlot{};
  }
  TEXT_WIDGET_COUNT = 0;
}

void TEXT_WIDGET_KEYS(Widget widget, KeySym keysym, const char *typed, unsigned int state) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return;
  // The caret can only be erased where it was drawn, so this comes before any case moves caret_x.
  // The MANAGE_TEXT_WIDGET at the end runs for ignored keys too, and so also starts a field that
  // was hidden.
  UNMANAGE_TEXT_WIDGET(widget);
  bool control = (state & ControlMask) != 0;
  switch (keysym) {
    case XK_Left:
      if (s->length) {
        if (control) {
          s->caret_x = s->x;
        } else {
          int i = CURfind_char_pos(s);
          if (i >= 0) s->caret_x -= CURchar_width(s, shown_char(s, i));
        }
      }
      break;
    case XK_Right:
      if (s->length) {
        int end = s->x + shown_width(s, 0, s->length);
        if (control) {
          s->caret_x = end;
        } else if (s->caret_x < end) {
          int i = CURfind_char_pos(s);
          // i + 1 is the character right of the caret: 0 when the caret is at the start, where i
          // is -1. The test against `end` ensures that there is one.
          s->caret_x += CURchar_width(s, shown_char(s, i + 1));
        }
      }
      break;
    case XK_Delete:
    case XK_BackSpace: {
      if (s->length == 0) {
        XBell(s->display, 0);
        s->caret_x = s->x;
        break;
      }
      int i = CURfind_char_pos(s);
      if (i < 0) break;   // the caret is at the start: nothing before it
      char old[TWS_TEXT_SIZE];
      std::memcpy(old, s->text, TWS_TEXT_SIZE);
      int old_length = s->length;
      // With control everything before the caret goes: i = 2 gives removed 3 and first 0. Without
      // it one character goes and first equals i.
      int removed = control ? i + 1 : 1;
      int first = i + 1 - removed;
      // Done before the text moves, because the width is that of the removed character, and before
      // redraw_line, which expects the caret where the change begins.
      if (control) s->caret_x = s->x;
      else s->caret_x -= CURchar_width(s, shown_char(s, i));
      // The count takes the closing zero along: for "ABCD" and i = 1, three bytes ("CD" and the
      // zero) move down.
      std::memmove(s->text + first, s->text + i + 1, static_cast<std::size_t>(s->length - i));
      s->length -= removed;
      redraw_line(s, old, old_length, first);
      break;
    }
    default: {
      if (keysym < 32 || keysym > 126 || !typed || !my_isprint(static_cast<unsigned char>(typed[0]))) break;
      if (s->length + 1 > TWS_TEXT_SIZE - 1) break;
      char c = typed[0];
      int at = CURfind_char_pos(s) + 1;
      if (at >= s->length) {
        s->text[s->length++] = c;
        s->text[s->length] = '\0';
        draw_shown(s, s->length - 1, s->caret_x);
      } else {
        char old[TWS_TEXT_SIZE];
        std::memcpy(old, s->text, TWS_TEXT_SIZE);
        int old_length = s->length;
        std::memmove(s->text + at + 1, s->text + at, static_cast<std::size_t>(s->length - at + 1));
        s->text[at] = c;
        ++s->length;
        redraw_line(s, old, old_length, at);
      }
      // Follows the drawing, which needs the caret still at the insertion point.
      s->caret_x += CURchar_width(s, shown_char(s, at));
      break;
    }
  }
  if (s->display) XFlush(s->display);
  MANAGE_TEXT_WIDGET(widget);
}

void TEXT_WIDGET_REFRESH(Widget w, XEvent *event, String *, Cardinal *) {
  TwsSlot *s = lookup_text_widget(w);
  if (!s || !s->managed || !event || event->type != Expose) return;
  XRectangle r{static_cast<short>(event->xexpose.x), static_cast<short>(event->xexpose.y),
               static_cast<unsigned short>(event->xexpose.width), static_cast<unsigned short>(event->xexpose.height)};
  if (s->gc) {
    // Only the exposed part may be drawn: with an inverting GC, drawing over text that is still on
    // the window would erase it. The clip is taken off again afterwards because the GC may be the
    // window's own.
    XSetClipRectangles(s->display, s->gc, 0, 0, &r, 1, Unsorted);
    draw_shown(s, 0, s->x);
    XFlush(s->display);
    XSetClipMask(s->display, s->gc, None);
  }
  GC cgc = cursor_gc(s->display);
  XSetClipRectangles(s->display, cgc, 0, 0, &r, 1, Unsorted);
  if (s->echo && s->caret_shown) {
    int bottom = s->y + descent(s);
    // Drawn directly, since display_typing_cursor would flip caret_shown although the caret's
    // state has not changed.
    XDrawLine(s->display, s->window, cgc, s->caret_x, bottom - s->typing_height, s->caret_x, bottom);
  }
  XSetClipMask(s->display, cgc, None);
  XFlush(s->display);
}

int TWS_IS_MANAGED(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  return s && s->managed ? 1 : 0;
}

// Returns the slot's own buffer, not a copy: later keys change it, and it must not be freed. An
// unknown widget reads as an empty text.
const char *TWS_GET_STRING(Widget widget) {
  TwsSlot *s = lookup_text_widget(widget);
  return s ? s->text : "";
}

// Empties the slot, then types the text through TEXT_WIDGET_KEYS, so the key rules apply to it.
// The result counts characters fed, not kept: 130 printable ones return 130 while the field holds
// 127. `text` must not be the pointer TWS_GET_STRING gave for the same field, because it is
// emptied before it is read.
int TWS_SET_STRING(Widget widget, const char *text) {
  TwsSlot *s = lookup_text_widget(widget);
  if (!s) return 0;
  s->length = 0;
  s->text[0] = '\0';
  s->caret_x = s->x;
  s->caret_y = s->y;
  if (!text) return slot_index(s);
  if (!s->managed || !*text) return 0;
  int n = 0;
  for (const char *p = text; *p; ++p, ++n) {
    char one[2] = {*p, '\0'};
    TEXT_WIDGET_KEYS(widget, static_cast<unsigned char>(*p), one, 0);
  }
  return n;
}

void setup_text_widget(Widget text, int x, int y, unsigned long foreground, unsigned long background,
                       XFontStruct *font) {
  if (!text) return;
  XmTextSetString(text, const_cast<char *>(""));
  XtVaSetValues(text, XmNforeground, foreground, XmNbackground, background, XmNx, x, XmNy, y, nullptr);
  change_text_font(text, font);
}

void change_text_font(Widget text, XFontStruct *font) {
  if (!text || !font) return;
  XmFontList list = XmFontListCreate(font, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(text, XmNfontList, list, nullptr);
  // The text widget keeps its own copy of the list, so this one can go. The font is not freed with
  // it and must stay loaded while the widget uses it.
  XmFontListFree(list);
}
