// The pointer on a rich-text control: a click activates it and places the
// caret, a drag selects (scrolling when the pointer leaves the view),
// repeated clicks select a word, a line and everything, Shift-click extends
// the selection, and a press inside the selection drags the text.
#include <algorithm>

#include <Xm/Xm.h>

#include "lib/xutil.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "text/inputmask.h"
#include "text/wyseinput.h"

namespace {

const WyseFragment *fragments(const WyseEdit *ed) { return reinterpret_cast<const WyseFragment *>(ed->fragments.data); }
bool has_fragments(const WyseEdit *ed) { return ed->lines && ed->fragments.used; }
bool has_selection(const WyseEdit *ed) { return ed->sel_start != WYSE_NONE && ed->sel_start != ed->sel_end; }
bool editable(const WyseEdit *ed) { return ed->flags & WYSE_F_EDITABLE; }
bool runtime(const WyseEdit *ed) { return ed->fmt.behaviour & WYSE_B_RUNTIME; }

void bell(WyseEdit *ed) {
  if (!WyseBeepEnabled) return;
  if (ed->display)
    XBell(ed->display, 50);
  else if (wyse_host.beep)
    wyse_host.beep();
}

void select_range(WyseEdit *ed, unsigned start, unsigned end) {
  // Start goes in the low half and end in the high one, the same packing KeyInterpreter uses.
  WysEditProc(ed, WYSE_SET_SELECTION, 0, static_cast<long>(end << 16 | start));
  HighlightText(ed->draw_area, ed, start, end);
}

// These are shared by all controls, so a run of quick clicks is counted across them. The time
// limit is read once, by WyseMouseInit.
Time multi_click_time = 0;
bool multi_click_read = false;
int click_count = 0;
// The control whose button is being held; set only while track_mouse runs.
WyseEdit *tracked = nullptr;
int last_cursor_kind = 0;

// ---- The handlers of the action table.
using Action = void (*)(WyseEdit *ed, XEvent *event);

void point_in_area(WyseEdit *ed, XEvent *event, int *x, int *y) {
  // During the grab, events over other windows of the program arrive with those windows'
  // coordinates, so they are translated into the drawing area's.
  Window from = event->xany.window;
  *x = event->type == MotionNotify ? event->xmotion.x : event->xbutton.x;
  *y = event->type == MotionNotify ? event->xmotion.y : event->xbutton.y;
  Window to = ed->draw_area ? XtWindow(ed->draw_area) : 0;
  if (to && from && from != to) {
    Window child;
    XTranslateCoordinates(ed->display, from, to, *x, *y, x, y, &child);
  }
}

// Low half x, high half y. Points left of or above the view are negative and keep their low 16
// bits: -3 becomes 0xFFFD.
long xy(int x, int y) { return static_cast<long>(static_cast<unsigned>(y & 0xFFFF) << 16 | (x & 0xFFFF)); }

void hot_text(WyseEdit *ed, XEvent *event) {
  if (runtime(ed)) WyseHotTextEvent(ed, event);
}

// Follows the pointer with the button down until it is released; the
// pointer is grabbed meanwhile and only exposures are dispatched.
void track_mouse(WyseEdit *ed, XEvent *press) {
  if (!ed->draw_area || !XtWindow(ed->draw_area)) return;
  Display *d = XtDisplay(ed->draw_area);
  // The selection functions read the modifiers from this global, so it is set before the press is
  // sent. It is not changed again during the drag.
  WyseMsgMods = static_cast<unsigned short>((press->xbutton.state & ShiftMask ? WYSE_MOD_SHIFT : 0) |
                                            (press->xbutton.state & ControlMask ? WYSE_MOD_CONTROL : 0));
  XGrabPointer(d, XtWindow(ed->draw_area), True, ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
               GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XAllowEvents(d, AsyncBoth, CurrentTime);
  tracked = ed;
  XtAppContext app = XtWidgetToApplicationContext(ed->draw_area);
  // The press that began the tracking goes through the loop first, as its own first event.
  XEvent ev = *press;
  for (;;) {
    int x, y;
    bool done = false;
    switch (ev.type) {
      case ButtonPress:
        WysEditProc(ed, 513, 0, xy(ev.xbutton.x, ev.xbutton.y));
        hot_text(ed, &ev);
        break;
      case ButtonRelease:
        // The release is consumed here and does not reach WyseButtonHandler, which needs its time
        // to recognise repeated clicks.
        SMOLastButtonReleaseTime = ev.xbutton.time;
        point_in_area(ed, &ev, &x, &y);
        WysEditProc(ed, 514, 0, xy(x, y));
        if (runtime(ed)) {
          // Equal ends mean a plain click without a selection, which is also passed on to the
          // control's object.
          if (ed->sel_start == ed->sel_end && ed->owner && ed->scrolled) {
            Boolean go_on = True;
            gBP(ed->scrolled, ed->owner, &ev, &go_on);
          }
          hot_text(ed, &ev);
        }
        done = true;
        break;
      case MotionNotify:
        point_in_area(ed, &ev, &x, &y);
        WysEditProc(ed, 512, 1, xy(x, y));
        hot_text(ed, &ev);
        break;
      case Expose:
      case GraphicsExpose:
        // Windows uncovered during the drag still have to be repainted.
        XtDispatchEvent(&ev);
        break;
      default:
        break;   // dropped while the pointer is held
    }
    if (done) break;
    XtAppNextEvent(app, &ev);
  }
  XUngrabPointer(d, CurrentTime);
  tracked = nullptr;
}

void activate_and_track(WyseEdit *ed, XEvent *event) {
  // Activation comes first, so that the press already finds the control active.
  WyseActivate(ed);
  track_mouse(ed, event);
}

void double_click(WyseEdit *ed, XEvent *event) {
  // These are the bits SuperSelect tests: 4 for Shift, 8 for Control.
  unsigned mods = (event->xbutton.state & ShiftMask ? 4 : 0) | (event->xbutton.state & ControlMask ? 8 : 0);
  int x, y;
  point_in_area(ed, event, &x, &y);
  WysEditProc(ed, 515, mods, xy(x, y));
}

void triple_click(WyseEdit *ed, XEvent *) {
  // In the presentation program a read-only text is not selected by repeated clicks.
  if (!runtime(ed) || editable(ed)) WyseTripleClick(ed);
}
void quad_click(WyseEdit *ed, XEvent *) {
  if (!runtime(ed) || editable(ed)) WyseQuadClick(ed);
}

// ORDER: rows are the kinds of pointer event, columns the focus states
// (active, selected in the page editor, inactive). The editor's column and
// row 1 (its pop-up menu) are never reached in the presentation program,
// where a click on an inactive control activates it and tracks the pointer.
const Action ActionMatrix[6][3] = {
    {track_mouse, activate_and_track, activate_and_track},
    {nullptr, nullptr, nullptr},
    {double_click, activate_and_track, activate_and_track},
    {triple_click, nullptr, nullptr},
    {quad_click, nullptr, nullptr},
    {hot_text, hot_text, hot_text},
};

}  // namespace

void StartMouseSel(WyseEdit *ed, int x, int y) {
  unsigned P = CursorByXY(ed->draw_area, ed, x, y);
  // A press inside a visible selection, both ends included, begins a text drag and leaves the
  // selection as it is. Control at the time of the press decides between copying and moving.
  if ((ed->flags & WYSE_F_DRAG_OK) && ed->highlight && has_selection(ed) && P >= ed->sel_start && P <= ed->sel_end) {
    ed->flags |= WyseMsgMods & WYSE_MOD_CONTROL ? WYSE_F_DRAG_COPY : WYSE_F_DRAG_MOVE;
    return;
  }
  ed->flags &= static_cast<unsigned short>(~(WYSE_F_DRAG_COPY | WYSE_F_DRAG_MOVE));
  UnHighlightText(ed->draw_area, ed);
  if (WyseMsgMods & WYSE_MOD_SHIFT) {
    // Shift-click selects between the caret and the pointer, on whichever side it lies.
    unsigned caret = std::min<unsigned>(ed->caret, ed->text.used);
    HighlightText(ed->draw_area, ed, std::min(P, caret), std::max(P, caret));
  } else if (ed->text.used) {
    // An empty selection at the pressed character is the anchor from which DoMouseSel grows.
    ed->sel_start = ed->sel_end = ed->caret = static_cast<unsigned short>(P);
  } else {
    ed->sel_start = ed->sel_end = WYSE_NONE;
  }
}

namespace {

// The control under a point of `ed`'s window, the point translated into
// the target's window; null when none.
WyseEdit *control_at(WyseEdit *ed, int *x, int *y) {
  if (!ed->draw_area) return nullptr;
  return WyseEditAtPoint(ed->draw_area, x, y);
}

}  // namespace

// While a text drag is on, only the pointer shape changes, to show whether a drop here would be
// accepted. Otherwise the selection follows the pointer.
void DoMouseSel(WyseEdit *ed, int x, int y) {
  if (ed->flags & (WYSE_F_DRAG_COPY | WYSE_F_DRAG_MOVE)) {
    int tx = x, ty = y;
    WyseEdit *target = control_at(ed, &tx, &ty);
    int kind = 1;
    if (target && DropCheck(ed, target, tx, ty)) kind = ed->flags & WYSE_F_DRAG_COPY ? 64 : 128;
    SuperCursor(ed, kind);
    return;
  }
  // One line per motion event, before the character under the pointer is looked up in the scrolled
  // text.
  if (y < 0)
    ScrollUp(ed->draw_area, ed, 1);
  else if (y > ed->view_bottom)
    ScrollDown(ed->draw_area, ed, 1);
  unsigned P = CursorByXY(ed->draw_area, ed, x, y);
  // There is no separate anchor: the end nearer the pointer is the one that moves. With 10..20
  // selected, a pointer at 13 gives 13..20 and at 17 gives 10..17; outside, 25 gives 10..25 and 5
  // gives 5..20.
  unsigned S = ed->sel_start, E = ed->sel_end;
  if (S == WYSE_NONE || E == WYSE_NONE) {
    S = E = P;
  } else if (S < P && P < E) {
    if (P < S + (E - S) / 2)
      S = P;
    else
      E = P;
  } else if (P >= E) {
    E = P;
  } else {
    S = P;
  }
  HighlightText(ed->draw_area, ed, std::min(S, P), std::max(E, P));
  ed->caret = static_cast<unsigned short>(P);
}

void EndMouseSel(WyseEdit *ed, int x, int y) {
  if (ed->flags & (WYSE_F_DRAG_COPY | WYSE_F_DRAG_MOVE)) {
    // The pointer shape is restored first, whether or not the drop is accepted.
    SuperCursor(ed, 0);
    int tx = x, ty = y;
    WyseEdit *target = control_at(ed, &tx, &ty);
    if (target && DropCheck(ed, target, tx, ty)) {
      DropText(ed, target, tx, ty);
    } else if (target == ed) {
      // A release back on the same control where no drop is possible counts as a plain click: the
      // selection goes away.
      UnHighlightText(ed->draw_area, ed);
      ed->sel_start = ed->sel_end = WYSE_NONE;
    } else if (target) {
      // Another control refused the text. A release over no control at all passes without a sound.
      bell(ed);
    }
    // Cleared only now, so the drag kind is still set while DropCheck and DropText run.
    ed->flags &= static_cast<unsigned short>(~(WYSE_F_DRAG_COPY | WYSE_F_DRAG_MOVE));
    return;
  }
  // The anchor of a click that selected nothing is removed, so that later keys do not take it for
  // a selection.
  if (!has_selection(ed)) {
    UnHighlightText(ed->draw_area, ed);
    ed->sel_start = ed->sel_end = WYSE_NONE;
  }
  UpdateCursor(ed->draw_area, ed, CursorByXY(ed->draw_area, ed, x, y));
}

// Searches both ways from the caret for the word's limits. In "one two three" with the caret at 5,
// the space at 3 gives start 4 and the space at 7 gives end 8, so "two " is selected with its
// space.
void SuperSelect(WyseEdit *ed, unsigned modifiers) {
  if (runtime(ed) && !editable(ed)) return;
  const auto *t = reinterpret_cast<const unsigned char *>(WyseText(ed));
  const unsigned length = ed->text.used;
  const unsigned caret = std::min<unsigned>(ed->caret, length);
  UnHighlightText(ed->draw_area, ed);
  unsigned S = caret, E = caret;
  // Behind the last character there is nothing to look at, so the leftward search begins on the
  // last one.
  if (length && caret >= length) S = length - 1;
  // Left to the character after the first blank or control character
  // that is not at the caret.
  unsigned start = 0;
  for (unsigned p = S + 1; p-- > 0;)
    if (p < length && t[p] <= 32 && p != caret) {
      start = p + 1;
      break;
    }
  S = start;
  // Right up to the first such character, taking a space with the word.
  unsigned end = length;
  for (unsigned p = E; p < length; ++p)
    if (t[p] <= 32 && p != caret) {
      end = t[p] == ' ' ? p + 1 : p;
      break;
    }
  E = end;
  if (S >= E) {
    ed->sel_start = ed->sel_end = WYSE_NONE;
    return;
  }
  // Shift together with Control turns the search off. The last character is left out because it is
  // usually the space taken with the word: for "cat " the search is for "cat".
  if ((modifiers & 8) && !(modifiers & 4) && E - S > 1) {
    // Control: the next occurrence of the word (without its last
    // character) from the end of this one.
    long at = QuickSearch(WyseText(ed), E, length, WyseText(ed) + S, E - S - 1);
    // When there is no further occurrence, the word at the caret itself is selected.
    if (at >= 0) {
      unsigned n = E - S - 1;
      S = static_cast<unsigned>(at);
      E = S + n;
    }
  }
  UpdateCursor(ed->draw_area, ed, S);
  ed->caret = static_cast<unsigned short>(S);
  HighlightText(ed->draw_area, ed, S, E);
}

void WyseTripleClick(WyseEdit *ed) {
  // ln and its fragments are read directly below, so there must be a layout.
  if (!has_fragments(ed)) return;
  int f = CursorToFragment(ed, ed->caret);
  if (f < 0) return;
  const WyseLine &ln = ed->line[fragments(ed)[f].line];
  const WyseFragment &first = fragments(ed)[ln.first_fragment];
  const WyseFragment &last = fragments(ed)[ln.first_fragment + ln.fragment_count - 1];
  // From the first fragment's start to the end of the last: a last fragment at 28 with 5
  // characters ends the range at 33.
  select_range(ed, first.start, static_cast<unsigned>(last.start) + last.count);
}

void WyseQuadClick(WyseEdit *ed) { select_range(ed, 0, ed->text.used); }

void SuperCursor(WyseEdit *ed, int kind) {
  // Motion events come in quick succession; the shape is set only when it changes.
  if (kind == last_cursor_kind) return;
  last_cursor_kind = kind;
  // During a drag the shape belongs to the control where the drag began, whichever control is
  // passed in.
  WyseEdit *owner = tracked ? tracked : ed;
  if (!owner->scrolled || !XtParent(owner->scrolled) || !XtWindow(XtParent(owner->scrolled))) return;
  Display *d = XtDisplay(owner->scrolled);
  Window w = XtWindow(XtParent(owner->scrolled));
  if (kind == 0)
    XUndefineCursor(d, w);
  else
    UtSetDefinedCursor(d, w, kind == 1 ? 0 : kind == 64 ? 1 : 2);
}

void WyseActivate(WyseEdit *ed) {
  // Already active: the FocusIn that may follow the traversal below ends here and changes nothing.
  if (ed->focus_state == 0) return;
  if (ed->draw_area && XtIsRealized(ed->draw_area)) {
    XmProcessTraversal(ed->draw_area, XmTRAVERSE_CURRENT);
    XFlush(XtDisplay(ed->draw_area));
  }
  ed->focus_state = 0;
  // A read-only text is activated without a caret.
  if (editable(ed)) EnableCursor(ed->draw_area, ed, 1);
}

void WyseDeactivate(WyseEdit *ed) {
  // Only an active control can be deactivated, so one selected in the page editor keeps its state
  // 1.
  if (ed->focus_state != 0) return;
  UnHighlightText(ed->draw_area, ed);
  if (editable(ed)) EnableCursor(ed->draw_area, ed, 0);
  ed->focus_state = 2;
}

void WyseButtonHandler(Widget, XtPointer client, XEvent *event, Boolean *cont) {
  auto *ed = static_cast<WyseEdit *>(client);
  if (!ed) return;
  // -1 stands for an event without an action.
  int row = -1;
  bool double_clicked = false;
  if (event->type == ButtonPress && event->xbutton.button == Button1) {
    // Measured from the last release to this press, so how long the button was held does not
    // count. With a limit of 200, a release at 1000 and a press at 1150 belong together.
    Time since = event->xbutton.time - SMOLastButtonReleaseTime;
    if (since > multi_click_time) {
      click_count = 0;
      row = 0;
    } else if (++click_count == 1) {
      row = 2;
      double_clicked = true;
    } else if (click_count == 2) {
      row = 3;
    } else {
      // A fifth quick press counts as a double click again.
      row = 4;
      click_count = 0;
    }
  } else if (event->type == MotionNotify) {
    row = 5;
  } else if (event->type == ButtonRelease && event->xbutton.button == Button1) {
    SMOLastButtonReleaseTime = event->xbutton.time;
  }
  // Reset before the action runs; if it is still 0 afterwards, the event is handed to the object's
  // own handler below.
  WyseObjEventRaised = 0;
  // An unknown focus state is treated as inactive, which keeps the table index in range.
  int column = ed->focus_state >= 0 && ed->focus_state <= 2 ? ed->focus_state : 2;
  if (row >= 0 && ActionMatrix[row][column]) ActionMatrix[row][column](ed, event);
  if (runtime(ed)) {
    if (!WyseObjEventRaised && ed->owner && ed->scrolled) gBP(ed->scrolled, ed->owner, event, cont);
    if (double_clicked && smotx_host.event) smotx_host.event(ed->fmt.owner, 8004, 30, 8047, 88);
  }
  if (ed->display) XFlush(ed->display);
}

void WyseFocusChangeHandler(Widget w, XtPointer client, XEvent *event, Boolean *cont) {
  auto *ed = static_cast<WyseEdit *>(client);
  if (!ed) return;
  if (runtime(ed) && editable(ed) && ed->owner) CV_SmoFocusChange(w, ed->owner, event, cont);
  if (event->type == FocusIn) {
    // State 1 belongs to the page editor, and gaining the focus does not end it.
    if (ed->focus_state != 1) WyseActivate(ed);
  } else {
    WyseDeactivate(ed);
  }
  if (ed->display) XFlush(ed->display);
}

void WyseMouseInit(WyseEdit *ed) {
  if (!ed->draw_area) return;
  if (!multi_click_read) {
    multi_click_time = static_cast<Time>(XtGetMultiClickTime(XtDisplay(ed->draw_area)));
    multi_click_read = true;
  }
  // Motion is not asked for here: track_mouse follows the pointer itself through its grab.
  XtAddEventHandler(ed->draw_area, ButtonPressMask | ButtonReleaseMask, False, WyseButtonHandler, ed);
  if (runtime(ed)) {
    XtAddEventHandler(ed->draw_area, FocusChangeMask, False, WyseFocusChangeHandler, ed);
    if (ed->owner)
      XtAddEventHandler(ed->draw_area, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave, ed->owner);
  }
}

void WyseMouseDisable(WyseEdit *ed) {
  if (!ed->draw_area) return;
  // Mask, function and client data must be the same as when the handler was added, or Xt leaves it
  // in place.
  XtRemoveEventHandler(ed->draw_area, ButtonPressMask | ButtonReleaseMask, False, WyseButtonHandler, ed);
  if (runtime(ed)) XtRemoveEventHandler(ed->draw_area, FocusChangeMask, False, WyseFocusChangeHandler, ed);
  // Keeps SuperCursor from using a control that is being shut down.
  if (tracked == ed) tracked = nullptr;
}
