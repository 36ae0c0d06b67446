// Hot text: ranges of attribute kind 4 that react to the pointer. Under
// the pointer they can change the cursor, be highlighted and raise
// hover-enter and hover-leave events; a click on one raises the click
// event, records its text and number in the control and can give it the
// hot-text colour.
#include <algorithm>
#include <cstring>

#include "smo/defclass.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "text/richtext.h"

unsigned char WyseObjEventRaised = 0;

namespace {

constexpr unsigned B_HOT_COLOUR = 0x00002000u;
constexpr unsigned B_HOT_SHOWN = 0x00004000u;
constexpr unsigned B_HOT_HIGHLIGHT = 0x00008000u;
constexpr unsigned B_OVER_HOT = 0x00010000u;
constexpr unsigned B_CLICK = 0x00020000u | 0x00040000u;
constexpr unsigned B_HOVER_LEAVE = 0x00080000u;
constexpr unsigned B_HOVER_ENTER = 0x00100000u;
constexpr unsigned B_RUNTIME = 0x00800000u;
constexpr int HOT_TEXT_MAX = 248;

long send(WyseEdit *ed, unsigned message, unsigned wparam, long lparam) {
  return WysEditProc(ed, message, wparam, lparam);
}

void raise(WyseEdit *ed, int event_a, int prop_a, int event_b, int prop_b) {
  WyseObjEventRaised = 1;
  if (ed->fmt.owner) SMOgenObjEvent(ed->fmt.owner, event_a, prop_a, event_b, prop_b);
}

// A shown hot highlight is taken off.
void drop_hot_highlight(WyseEdit *ed) {
  if (!(ed->fmt.behaviour & B_HOT_SHOWN)) return;
  send(ed, 1123, 0, 0);
  ed->fmt.behaviour &= ~B_HOT_SHOWN;
}

Window area_window(const WyseEdit *ed) {
  return ed->draw_area && XtIsRealized(ed->draw_area) ? XtWindow(ed->draw_area) : 0;
}

// The handler of pointer motion while hot text is watched: the motion row
// of the mouse table, which is the hot-text handler in every focus state;
// what it does not turn into an object event goes on to the object part.
void motion_handler(Widget w, XtPointer client, XEvent *event, Boolean *) {
  auto *ed = static_cast<WyseEdit *>(client);
  if (!ed || !event || event->type != MotionNotify) return;
  WyseObjEventRaised = 0;
  WyseHotTextEvent(ed, event);
  if (!WyseObjEventRaised && ed->owner && ed->scrolled) gBP(ed->scrolled, ed->owner, event, nullptr);
  XFlush(XtDisplay(w));
}

}  // namespace

void WyseMouseMotionInit(WyseEdit *ed) {
  if (ed->motion_watched || !ed->draw_area) return;
  XtAddEventHandler(ed->draw_area, PointerMotionMask, False, motion_handler, ed);
  ed->motion_watched = 1;
}

void WyseMouseMotionDisable(WyseEdit *ed) {
  if (!ed->motion_watched) return;
  if (ed->draw_area) XtRemoveEventHandler(ed->draw_area, PointerMotionMask, False, motion_handler, ed);
  ed->motion_watched = 0;
}

int WyseGetHotText(WyseEdit *ed, unsigned range, unsigned position, char *text, short *value) {
  unsigned start = range & 0xFFFF, end = std::min<unsigned>(range >> 16, ed->text.used);
  const char *t = WyseText(ed);
  int n = 0;
  // Only the printable characters among the first 248 of the range count.
  for (unsigned i = start; i < end && i < start + HOT_TEXT_MAX; ++i)
    if (static_cast<unsigned char>(t[i]) >= 32) text[n++] = t[i];
  text[n] = 0;
  *value = static_cast<short>(send(ed, 1086, position & 0xFFFF, 0));
  return n;
}

void WyseHotTextEvent(WyseEdit *ed, XEvent *event) {
  if (!ed || !event) return;
  int x = 0, y = 0;
  if (event->type == ButtonPress || event->type == ButtonRelease) {
    x = event->xbutton.x;
    y = event->xbutton.y;
  } else if (event->type == MotionNotify) {
    x = event->xmotion.x;
    y = event->xmotion.y;
  } else {
    return;
  }
  const long point = (x & 0xFFFF) | static_cast<long>(y & 0xFFFF) << 16;
  const unsigned p = static_cast<unsigned>(send(ed, 1112, 0, point));
  const unsigned hot = static_cast<unsigned>(send(ed, 1113, p, 4));
  unsigned &behaviour = ed->fmt.behaviour;
  char text[HOT_TEXT_MAX + 1];
  short value = 0;

  if (event->type == ButtonPress) {
    raise(ed, 8019, 38, 0, 0);
    return;
  }
  if (event->type == ButtonRelease) {
    if (!hot) return;
    WyseGetHotText(ed, hot, p, text, &value);
    std::memcpy(ed->hot_text, text, sizeof text);
    ed->fmt.hot_value = value;
    if (behaviour & B_CLICK) raise(ed, 8022, 28, 8042, 3);
    // The colouring, like the mask formatter's events, belongs to the
    // presentation program's controls.
    if ((behaviour & B_HOT_COLOUR) && (behaviour & B_RUNTIME)) {
      if (behaviour & B_HOT_SHOWN) send(ed, 1123, 0, 0);
      send(ed, 1073, 0, hot);
      send(ed, 1026, 0, ed->fmt.hot_color);
      send(ed, 1073, 0, 0);
      if (behaviour & B_HOT_SHOWN) send(ed, 1123, 1, static_cast<long>(ed->fmt.hot_range));
    }
    return;
  }
  Window win = area_window(ed);
  if (hot) {
    WyseGetHotText(ed, hot, p, text, &value);
    if ((behaviour & B_OVER_HOT) && ed->hot_text[0] && std::strcmp(ed->hot_text, text) == 0) return;
    if (behaviour & B_HOT_HIGHLIGHT) {
      drop_hot_highlight(ed);
      send(ed, 1123, 1, hot);
      ed->fmt.hot_range = hot;
      behaviour |= B_HOT_SHOWN;
    }
    if (text[0]) std::memcpy(ed->hot_text, text, sizeof text);
    ed->fmt.hot_value = value;
    behaviour |= B_OVER_HOT;
    if (behaviour & B_HOVER_ENTER) raise(ed, 8033, 32, 0, 0);
    if (ed->fmt.hover_cursor != -1 && win) SMOCursorWin(ed->display, win, ed->fmt.hover_cursor);
    return;
  }
  drop_hot_highlight(ed);
  if (behaviour & B_OVER_HOT) {
    if (behaviour & B_HOVER_LEAVE) raise(ed, 8034, 37, 0, 0);
    behaviour &= ~B_OVER_HOT;
  }
  if (!win) return;
  if (ed->fmt.normal_cursor != -1)
    SMOCursorWin(ed->display, win, ed->fmt.normal_cursor);
  else
    XUndefineCursor(ed->display, win);
}
