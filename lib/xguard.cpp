// The transfer guard; see lib/xguard.h for what it guards against.
#include "lib/xguard.h"

#include <X11/IntrinsicP.h>
// The records of a widget's event handlers: a request of the widget's
// still out is one of them.
#include <X11/EventI.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <Xm/DialogS.h>
#include <Xm/DragCP.h>
#include <Xm/DragDrop.h>
#include <Xm/DragOverS.h>
#include <Xm/List.h>
#include <Xm/ListP.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/TransferP.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

// --- Pastes that wait on another client ------------------------------------------

namespace {

// ORDER: none. The text widgets' actions that ask another client for a
// selection. A clipboard paste waits for the answer in a loop of Motif's
// own; the others ask and return, the answer coming to a callback later.
// Either way the toolkit ends an unanswered request at the selection
// time-out by calling back into the asking widget, which must then still
// exist.
struct PasteAction {
  const char *action;
  bool clipboard;   // CLIPBOARD; otherwise PRIMARY
};
constexpr PasteAction paste_actions[] = {
    {"paste-clipboard", true}, {"copy-primary", false}, {"copy-to", false},     {"cut-primary", false},
    {"move-to", false},        {"link-primary", false}, {"link-to", false},
};

struct GuardedDisplay {
  Display *display = nullptr;
  Atom clipboard = 0, primary = XA_PRIMARY, wm_protocols = 0;
  Atom serve = 0;   // the message type of CVserve_pending's own dispatch
  // Per selection (0 CLIPBOARD, 1 PRIMARY): the owner that let the last
  // request go unanswered, until it answers or the selection changes hands.
  Window deaf[2] = {};
  XtEventDispatchProc previous[LASTEvent] = {};
};

// The one paste that may be waiting (the person's input, held meanwhile,
// cannot start another).
struct Paste {
  GuardedDisplay *on = nullptr;   // null: none
  int which = 0;                  // 0 CLIPBOARD, 1 PRIMARY
  Window owner = 0;
  XtAppContext app = nullptr;
  int depth = 0;                  // the dispatch running the action; 0 once it returned
  bool answered = false;
  unsigned long timeout = 0;      // the selection time-out the request got
  unsigned long restore = 0;      // the time-out to put back after the action; 0: untouched
  XtIntervalId after = 0;         // falls due just after the request's own time-out
};

// A request may be followed by more: Motif asks for a selection's targets
// first and for the value once they come, and asks again in other ways
// from the call that tells it of a time-out. The toolkit calls back into
// the asking widget when each request ends, by its answer or by its
// time-out, so a widget that may have asked goes only once that cannot be:
// this many time-outs after the last paste began and after the last
// answer (or piece of one) came.
constexpr unsigned long SETTLE_TIMEOUTS = 4;

// A drag of Motif's from this program: dropped, it lives on until the
// program that took the drop has asked for the value, which the dragged
// widget converts then. Until that transfer is over, no widget goes (the
// one dragged from, or the one dropped on, may be among them).
struct Drop {
  GuardedDisplay *on = nullptr;   // the display of the drag that was dropped
  unsigned button = 0;            // the drag's button
  bool dragging = false;
  XtIntervalId poll = 0;          // looks again whether the transfer is over
  int polls = 0;                  // looks so far
};

// How often a drop's end is looked for while widgets wait on it, and for
// how long at most: Motif's drag context gives up a drop that never
// finishes after ten selection time-outs.
constexpr unsigned long DROP_POLL_MS = 100;
constexpr unsigned long DROP_GIVE_UP_TIMEOUTS = 10;

// A person's input held while a paste waits or a drop is not over goes
// back one event at a time, each once the one before has been taken and
// what its handling set going has had its turn: the press that starts a
// drag leaves the drag's own loop to a time-out of Motif's, and the drag's
// motion and release must come to that loop, not before it runs. Inside
// that loop the rest of the drag goes back at once, up to its release: the
// loop hands every event of the pointer and keys to the drag, and one that
// came meanwhile must not get in before the release. Events put back that
// something takes without a dispatch of its own (a loop that reads events
// itself) are looked for this often.
constexpr unsigned long REPLAY_POLL_MS = 10;

struct PasteGuard {
  std::deque<GuardedDisplay> displays;   // records stay where they are
  int depth = 0;                         // dispatches under way, nested
  Paste paste;
  Drop drop;
  std::deque<XEvent> held;               // in the order they came
  std::deque<XEvent> out;                // held events put back, not yet seen again
  XtIntervalId replay = 0;               // puts back the next held events
  XtIntervalId drop_limit = 0;           // ends a hold for a drop that never ends
  bool drop_given_up = false;
  XtIntervalId settle = 0;               // unanswered requests may still be out
  std::vector<Widget> doomed;            // to be destroyed once they are not
  std::set<Widget> watched;              // texts whose transfers are counted
  std::map<Widget, int> transfers;       // by text: Motif transfers into it under way
};

PasteGuard &guard() {
  static PasteGuard g;
  return g;
}

GuardedDisplay *guarded(Display *d) {
  for (GuardedDisplay &g : guard().displays)
    if (g.display == d) return &g;
  return nullptr;
}

// What a person does: keys, buttons, the pointer and the window manager's
// close request. Exposures, time-outs and the selection traffic go on, and
// so do keys and buttons that a program sent (Motif sends itself such
// events in the course of a drag and drop).
bool persons_input(const GuardedDisplay &gd, const XEvent &e) {
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      return !e.xany.send_event;
    case ClientMessage:
      return e.xclient.message_type == gd.wm_protocols;
    default:
      return false;
  }
}

void forget_doomed(Widget w, XtPointer, XtPointer) {
  auto &doomed = guard().doomed;
  doomed.erase(std::remove(doomed.begin(), doomed.end(), w), doomed.end());
}

// Whether a drop's transfer may still be under way on the display: a
// dropped drag's context lives until its transfer is over, and a drop on
// this program has a transfer object of Motif's while it asks for the value.
bool drop_under_way(Display *d) {
  PasteGuard &g = guard();
  Widget xm = XmGetXmDisplay(d);
  WidgetList kids = nullptr;
  Cardinal n = 0;
  if (xm) XtVaGetValues(xm, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i) {
    if (kids[i]->core.being_destroyed) continue;
    if (XtIsSubclass(kids[i], xmDropTransferObjectClass)) return true;
    if (g.drop.on && g.drop.on->display == d && XmIsDragContext(kids[i])) return true;
  }
  return false;
}

// ---- What keeps a widget that is to go

// A paste into a text is one of Motif's transfers: it asks the owner for
// the targets, looks in its clipboard, asks again, each step from the one
// before (some in loops of their own), and calls back into the text until
// the transfer is over. Such a chain can go on far longer than a few
// time-outs after its last answer, so every text is watched: each transfer
// into one counts until Motif says it is over.
void transfer_over(Widget w, XtEnum, XmTransferDoneCallbackStruct *) {
  auto &t = guard().transfers;
  if (auto it = t.find(w); it != t.end() && --it->second <= 0) t.erase(it);
}

// One transfer into a text at a time. Motif's texts keep where a paste
// goes, and how much of it came, in one record for all their transfers:
// a second paste that gets its targets before the first one's text takes
// the record over, and the end of any transfer into a text (a drop's too)
// frees it, though another transfer still has its text to come and then
// reads its place from freed memory. So a transfer that would begin while
// another one into a text is under way is refused (with the bell, as a
// text refuses what it cannot take), before the text's own handling can
// touch the record. Refused as "continue", not "fail": for a drop, a
// failure given here is reported to the drag a second time by Motif, once
// it finds that no value was asked for.
void transfer_begins(Widget w, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmDestinationCallbackStruct *>(call);
  if (!cb || !cb->transfer_id) return;
  PasteGuard &g = guard();
  if (!g.transfers.empty()) {
    // The place of the middle button's paste, which the text's own handling
    // would have freed at the transfer's end.
    if (cb->selection == XA_PRIMARY && cb->location_data) {
      XtFree(static_cast<char *>(cb->location_data));
      cb->location_data = nullptr;
    }
    XmTransferDone(cb->transfer_id, XmTRANSFER_DONE_CONTINUE);
    XBell(XtDisplay(w), 0);
    // The person's paste that this was asks nothing, so it waits for no
    // answer, and the owner is not one that left it unanswered.
    if (g.paste.on && g.paste.depth == g.depth) g.paste.answered = true;
    return;
  }
  ++g.transfers[w];
  XmeTransferAddDoneProc(cb->transfer_id, transfer_over);
}

void forget_watched(Widget w, XtPointer, XtPointer) {
  PasteGuard &g = guard();
  g.watched.erase(w);
  g.transfers.erase(w);
}

void watch_transfers(Widget w) {
  if (!XmIsText(w) && !XmIsTextField(w)) return;
  if (!guard().watched.insert(w).second) return;
  XtAddCallback(w, XmNdestinationCallback, transfer_begins, nullptr);
  XtAddCallback(w, XtNdestroyCallback, forget_watched, nullptr);
}

// Motif makes a scrolled window's scroll bars drop sites that reach beyond
// the bars (the bands by the work area that scroll it during a drag), and
// keeps for each such site a node of the bar's own that goes only when
// Motif next looks over all drop sites. It does not look while drop-site
// changes are being gathered: around every geometry change, and from a
// drag's entry into such a band until it leaves it again. A scrolled window
// destroyed then leaves that node on its freed bar, and a drag walks into
// it. Scrolling by dragging to the edge is given up for that. The bars stay
// drop sites, inactive and within their own bounds: a drag entering a
// window with no drop site at all changes its protocol there, and Motif
// then grabs the X server until the drop (no other program is served, a
// second editor and the test tools that move the pointer included).
void no_auto_drag(Widget w) {
  if (XmIsScrolledWindow(w)) {
    XtVaSetValues(w, XmNautoDragModel, XmAUTO_DRAG_DISABLED, nullptr);
  } else if (XmIsScrollBar(w) && XtParent(w) && XmIsScrolledWindow(XtParent(w)) && !XmDropSiteRegistered(w)) {
    Arg a[1];
    XtSetArg(a[0], XmNdropSiteActivity, XmDROP_SITE_INACTIVE);
    XmDropSiteRegister(w, a, 1);
  }
}

// A text field draws its line in one request, and one request carries at
// most 262,140 bytes: a longer line (a terminal's thousands of lines
// pasted, which a field joins into one) failed with BadLength, and Xlib's
// connection was out of step with the server after it (the program ended
// even when the error was let pass). No field takes more characters than
// this, two bytes each, in one request: a longer paste or insertion is
// refused whole, with the field's bell, as a text refuses what it cannot
// take. Fields that hold less (a name, a path) have lower limits of their
// own.
constexpr long FIELD_CHARS = 65535;

void refuse_overlong(Widget w, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmTextVerifyCallbackStruct *>(call);
  if (!cb || !cb->doit || !cb->text || cb->text->length <= 0) return;
  const long after = XmTextFieldGetLastPosition(w) - (cb->endPos - cb->startPos) + cb->text->length;
  if (after > FIELD_CHARS) cb->doit = False;
}

// Every widget made on a guarded display passes here. A text is watched
// from the start: a drop into one begins a transfer as a paste does.
void widget_made(Widget, XtPointer, XtPointer call) {
  auto *made = static_cast<XtCreateHookDataRec *>(call);
  if (!made || !made->widget) return;
  watch_transfers(made->widget);
  no_auto_drag(made->widget);
  if (XmIsTextField(made->widget)) XtAddCallback(made->widget, XmNmodifyVerifyCallback, refuse_overlong, nullptr);
}

// The toolkit's mark, in a handler's mask, of a handler that takes the
// events no mask selects (a selection's answer among them).
constexpr EventMask NONMASKABLE = 0x80000000L;

// The toolkit's handler of the answer to a widget's selection request:
// there is one record of it on the asking widget for each request still
// out (whatever asked: a program's own request, a transfer of Motif's).
// It is private to the toolkit, so it is seen at work once: a request for
// a selection that nobody owns, from a widget of its own.
XtEventHandler reply_handler = nullptr;
Widget reply_probe = nullptr;

void probe_answered(Widget w, XtPointer, Atom *, Atom *, XtPointer value, unsigned long *, int *) {
  XtFree(static_cast<char *>(value));
  XtDestroyWidget(w);
  reply_probe = nullptr;
}

void learn_reply_handler(Display *d) {
  if (reply_handler || reply_probe) return;
  reply_probe = XtVaAppCreateShell("replyProbe", "ReplyProbe", overrideShellWidgetClass, d, XmNwidth, 1, XmNheight, 1,
                                   XmNmappedWhenManaged, False, nullptr);
  XtRealizeWidget(reply_probe);
  std::vector<XtEventHandler> before;
  for (XtEventRec *p = reply_probe->core.event_table; p; p = p->next) before.push_back(p->proc);
  XtGetSelectionValue(reply_probe, XInternAtom(d, "_RUNSHOW_REPLY_PROBE", False), XA_STRING, probe_answered, nullptr,
                      CurrentTime);
  for (XtEventRec *p = reply_probe->core.event_table; p; p = p->next)
    if (!p->has_type_specifier && (p->mask & NONMASKABLE) &&
        std::find(before.begin(), before.end(), p->proc) == before.end())
      reply_handler = p->proc;
  // Nobody owns the selection, so the server has answered once the request
  // has reached it: the request is ended here and now. Left out, it would
  // keep the toolkit's time-out pointing at the probe, which a display
  // closed meanwhile destroys with every widget on it.
  XSync(d, False);
  XEvent answer;
  if (XCheckTypedWindowEvent(d, XtWindow(reply_probe), SelectionNotify, &answer)) XtDispatchEvent(&answer);
}

bool requests_out(Widget w) {
  if (!reply_handler || !XtIsWidget(w)) return false;
  for (XtEventRec *p = w->core.event_table; p; p = p->next)
    if (!p->has_type_specifier && p->proc == reply_handler) return true;
  return false;
}

// Whether the widget, or one in it (its dialogs too), has a selection
// request still out or a transfer under way: destroyed now, the toolkit's
// or Motif's next step would call back into a freed widget.
bool busy(Widget w) {
  if (!w || w->core.being_destroyed) return false;
  if (guard().transfers.count(w) || requests_out(w)) return true;
  if (XtIsWidget(w))
    for (Cardinal i = 0; i < w->core.num_popups; ++i)
      if (busy(w->core.popup_list[i])) return true;
  if (XtIsComposite(w)) {
    const CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < c->composite.num_children; ++i)
      if (busy(c->composite.children[i])) return true;
  }
  return false;
}

void settled(XtPointer, XtIntervalId *);

// A dialog shell goes when its only child goes, but Motif asks for that
// from inside the child's destroy, so the shell goes in a later pass, after
// the child and its texts are freed. The shell's own destroy callbacks
// (the window manager protocols') then dispatch a key event, and Xt's
// search for the keyboard focus reaches the freed text. Destroying the
// shell itself takes both down in one pass, every callback before any free.
void destroy_with_shell(Widget w) {
  Widget parent = XtParent(w);
  if (parent && XmIsDialogShell(parent) && !parent->core.being_destroyed &&
      reinterpret_cast<CompositeWidget>(parent)->composite.num_children == 1)
    w = parent;
  XtDestroyWidget(w);
}

// Requests of this program's widgets may be out: widgets to be destroyed
// wait until they cannot be (the time-out is started again when running).
void unsettle(XtAppContext app) {
  PasteGuard &g = guard();
  if (g.settle) XtRemoveTimeOut(g.settle);
  g.settle = XtAppAddTimeOut(app, SETTLE_TIMEOUTS * XtAppGetSelectionTimeout(app), settled, nullptr);
}

// ---- A person's input held, and put back

// The drag contexts of this program's own drags that are not going.
std::vector<XmDragContext> own_drags(Display *d) {
  std::vector<XmDragContext> found;
  Widget xm = XmGetXmDisplay(d);
  WidgetList kids = nullptr;
  Cardinal n = 0;
  if (xm) XtVaGetValues(xm, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i) {
    if (kids[i]->core.being_destroyed || !XmIsDragContext(kids[i])) continue;
    auto *dc = reinterpret_cast<XmDragContext>(kids[i]);
    if (!dc->drag.sourceIsExternal) found.push_back(dc);
  }
  return found;
}

// The drag contexts of this program's drags: those dropped (or given up)
// that live on, their transfer not over, or the one whose own loop runs.
// XmList keeps the items of one drag at a time, in the list, and the end of
// a drag frees what the list holds then: a second drag from the same list
// begun before the first one's end would free its own items at that end
// and again at its own. Such a drop ends with a time-out of Motif's when
// nothing of this program took it, and only once the program that took it
// has asked for the value otherwise, so a person's input waits meanwhile,
// as it does for a paste. A drag whose own loop runs needs the input.
std::vector<XmDragContext> drag_contexts(Display *d, bool dropped) {
  std::vector<XmDragContext> found = own_drags(d);
  found.erase(std::remove_if(found.begin(), found.end(),
                             [dropped](XmDragContext dc) { return (dc->drag.dragFinishTime != 0) != dropped; }),
              found.end());
  return found;
}

void replay_soon(XtAppContext app, unsigned long ms = 0);
void drop_context_gone(Widget w, XtPointer, XtPointer) { replay_soon(XtWidgetToApplicationContext(w)); }
void drop_hold_given_up(XtPointer client, XtIntervalId *) {
  PasteGuard &g = guard();
  g.drop_limit = 0;
  g.drop_given_up = true;
  replay_soon(static_cast<XtAppContext>(client));
}

// Whether a person's input on the display waits for a drop: a dropped
// context lives. Its going brings the input back; so does Motif's own limit
// for a drop that never ends, should the context outlive it.
bool drop_holds(Display *d) {
  PasteGuard &g = guard();
  const std::vector<XmDragContext> dropped = drag_contexts(d, true);
  XtAppContext app = XtDisplayToApplicationContext(d);
  if (dropped.empty()) {
    if (g.drop_limit) XtRemoveTimeOut(g.drop_limit);
    g.drop_limit = 0;
    g.drop_given_up = false;
    return false;
  }
  if (g.drop_given_up) return false;
  for (XmDragContext dc : dropped) {
    XtRemoveCallback(reinterpret_cast<Widget>(dc), XtNdestroyCallback, drop_context_gone, nullptr);
    XtAddCallback(reinterpret_cast<Widget>(dc), XtNdestroyCallback, drop_context_gone, nullptr);
  }
  if (!g.drop_limit)
    g.drop_limit = XtAppAddTimeOut(app, DROP_GIVE_UP_TIMEOUTS * XtAppGetSelectionTimeout(app), drop_hold_given_up, app);
  return true;
}

// Whether two events are the same one: a held event seen again once it was
// put back. Not by its window: Motif's drag loop hands the pointer's events
// to the drag's own window.
bool same_event(const XEvent &a, const XEvent &b) {
  if (a.type != b.type || a.xany.serial != b.xany.serial || a.xany.display != b.xany.display ||
      a.xany.send_event != b.xany.send_event)
    return false;
  switch (a.type) {
    case KeyPress:
    case KeyRelease:
      return a.xkey.time == b.xkey.time && a.xkey.keycode == b.xkey.keycode && a.xkey.state == b.xkey.state;
    case ButtonPress:
    case ButtonRelease:
      return a.xbutton.time == b.xbutton.time && a.xbutton.button == b.xbutton.button &&
             a.xbutton.x_root == b.xbutton.x_root && a.xbutton.y_root == b.xbutton.y_root;
    case MotionNotify:
      return a.xmotion.time == b.xmotion.time && a.xmotion.x_root == b.xmotion.x_root &&
             a.xmotion.y_root == b.xmotion.y_root;
    case ClientMessage:
      return a.xclient.window == b.xclient.window && a.xclient.message_type == b.xclient.message_type &&
             a.xclient.data.l[0] == b.xclient.data.l[0] && a.xclient.data.l[1] == b.xclient.data.l[1];
    default:
      return a.xany.window == b.xany.window;
  }
}

// The window of this program deepest under the point of the screen, and
// the point in it; 0 when the point is over no window of this program.
Window ours_at(Display *d, int x_root, int y_root, int *x, int *y) {
  const Window root = DefaultRootWindow(d);
  Window at = 0, child = 0;
  int cx = x_root, cy = y_root;
  if (!XTranslateCoordinates(d, root, root, x_root, y_root, &cx, &cy, &child)) return 0;
  while (child) {
    at = child;
    if (!XTranslateCoordinates(d, root, at, x_root, y_root, &cx, &cy, &child)) return 0;
  }
  // A window manager's frame, or another program's window, is not ours;
  // nor is a window of ours that no widget has (the windows of gadgets are
  // their parents').
  Window w = at;
  while (w && !XtWindowToWidget(d, w)) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    w = parent == r ? 0 : parent;
  }
  if (!w) return 0;
  XTranslateCoordinates(d, root, w, x_root, y_root, x, y, &child);
  return w;
}

// A person's key or pointer event that a drag's grab sent elsewhere: while
// a drag of Motif's runs, the server gives every key and pointer event to
// the window that grabbed them, and the drag's loop hands them to the drag.
// One that reaches this program once the drag's loop is over (it came while
// the drag of a press put back still ran, or was held from inside that
// loop) goes where it would have gone without the grab: a key to the window
// that has the keyboard focus (or to the one under the pointer), a button
// or the pointer's motion to the window under the pointer. Others stay as
// they are.
void readdress(XEvent &e) {
  Display *d = e.xany.display;
  if (e.type < KeyPress || e.type > MotionNotify || e.xany.send_event) return;
  if (Widget w = XtWindowToWidget(d, e.xany.window);
      w && !XmIsDragContext(w) && !XtIsSubclass(w, xmDragOverShellWidgetClass))
    return;
  // The same fields in every one of the five event records.
  XKeyEvent &k = e.xkey;
  int x = 0, y = 0;
  Window to = 0;
  if (e.type == KeyPress || e.type == KeyRelease) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus != PointerRoot && focus != None && XtWindowToWidget(d, focus)) {
      to = focus;
      Window child;
      XTranslateCoordinates(d, DefaultRootWindow(d), to, k.x_root, k.y_root, &x, &y, &child);
    }
  }
  if (!to) to = ours_at(d, k.x_root, k.y_root, &x, &y);
  if (!to) return;
  k.window = to;
  k.subwindow = None;
  k.x = x;
  k.y = y;
}

// Whether the event is one put back and not yet seen again; if so it is
// seen now.
bool seen_again(const XEvent &e) {
  auto &out = guard().out;
  for (auto it = out.begin(); it != out.end(); ++it)
    if (same_event(*it, e)) {
      out.erase(it);
      return true;
    }
  return false;
}

Bool note_queued(Display *, XEvent *e, XPointer queued) {
  auto *found = reinterpret_cast<std::vector<XEvent> *>(queued);
  for (const XEvent &o : guard().out)
    if (same_event(o, *e)) found->push_back(o);
  return False;   // looked at only, left in the queue
}

// Puts the next held events back once no paste waits, no drop holds their
// display's input and those put back before have been taken.
void replay_next(XtPointer, XtIntervalId *) {
  PasteGuard &g = guard();
  g.replay = 0;
  if (!g.out.empty()) {
    // Taken by something that did not dispatch them: seen all the same.
    std::vector<XEvent> queued;
    XEvent e;
    XCheckIfEvent(g.out.front().xany.display, &e, note_queued, reinterpret_cast<XPointer>(&queued));
    g.out.assign(queued.begin(), queued.end());
    if (!g.out.empty()) {
      replay_soon(XtDisplayToApplicationContext(g.out.front().xany.display), REPLAY_POLL_MS);
      return;
    }
  }
  if (g.held.empty() || g.paste.on) return;
  Display *d = g.held.front().xany.display;
  if (drop_holds(d)) return;   // the drop's end brings them
  // One event; inside a drag's loop, the rest of the drag.
  std::size_t n = 1;
  if (!drag_contexts(d, false).empty()) {
    n = 0;
    while (n < g.held.size() && g.held[n].xany.display == d && g.held[n++].type != ButtonRelease) {
    }
  } else {
    readdress(g.held.front());
  }
  // In order: an event put back goes in front of its queue.
  for (std::size_t i = n; i-- > 0;) XPutBackEvent(d, &g.held[i]);
  g.out.insert(g.out.end(), g.held.begin(), g.held.begin() + static_cast<std::ptrdiff_t>(n));
  g.held.erase(g.held.begin(), g.held.begin() + static_cast<std::ptrdiff_t>(n));
  replay_soon(XtDisplayToApplicationContext(d), REPLAY_POLL_MS);
}

// The next held events go back after `ms`, and after the time-outs due by
// then (a time-out added later with the same interval falls due later).
void replay_soon(XtAppContext app, unsigned long ms) {
  PasteGuard &g = guard();
  if (g.held.empty() && g.out.empty()) return;
  if (g.replay) XtRemoveTimeOut(g.replay);
  g.replay = XtAppAddTimeOut(app, ms, replay_next, nullptr);
}

// Looks for the end of a dropped drag's transfer, then destroys what waited
// on it.
void drop_poll(XtPointer client, XtIntervalId *) {
  PasteGuard &g = guard();
  auto *gd = static_cast<GuardedDisplay *>(client);
  XtAppContext app = XtDisplayToApplicationContext(gd->display);
  g.drop.poll = 0;
  const unsigned long limit = DROP_GIVE_UP_TIMEOUTS * XtAppGetSelectionTimeout(app) / DROP_POLL_MS;
  if (drop_under_way(gd->display) && static_cast<unsigned long>(++g.drop.polls) < limit) {
    g.drop.poll = XtAppAddTimeOut(app, DROP_POLL_MS, drop_poll, gd);
    return;
  }
  g.drop.on = nullptr;
  g.drop.polls = 0;
  if (!g.paste.on && !g.settle && !g.doomed.empty()) settled(nullptr, nullptr);
}

void watch_drop(GuardedDisplay *gd) {
  PasteGuard &g = guard();
  if (!g.drop.poll)
    g.drop.poll = XtAppAddTimeOut(XtDisplayToApplicationContext(gd->display), DROP_POLL_MS, drop_poll, gd);
}

// One drag of this program's at a time. A list keeps the items of one
// drag, in the list, and the end of a drag frees what the list holds then:
// a second drag from it begun before the first one's end puts its own
// items there, which the first drag's end frees and the second's frees
// again. The person's input waits while a drop is not over, but that hold
// can be given up, and a program's own presses are never held; so a drag
// that would begin while another of this program's lives is refused
// (Motif's drags do not overlap well in other ways either). The list has
// put the refused drag's items in place of the live drag's before it asks,
// and frees them when it is refused: the live drag's go back once the
// dispatch of the press is over (see list_items_back).
struct ListItems {
  Widget list = nullptr;
  XmListDragConvertStruct *items = nullptr;
};
std::map<Widget, XmListDragConvertStruct *> list_drag_items;   // by list: its live drag's
ListItems list_items_owed;

void forget_list_items(Widget w, XtPointer, XtPointer) { list_drag_items.erase(w); }

void list_items_back() {
  ListItems &owed = list_items_owed;
  if (!owed.list) return;
  if (!owed.list->core.being_destroyed) reinterpret_cast<XmListWidget>(owed.list)->list.drag_conv = owed.items;
  owed = ListItems{};
}

void list_items_back_later(XtPointer, XtIntervalId *) { list_items_back(); }

// A drag begins: the release of its button drops it.
void drag_started(Widget, XtPointer, XtPointer call) {
  PasteGuard &g = guard();
  auto *cb = static_cast<XmDragStartCallbackStruct *>(call);
  if (!cb || !cb->doit || !cb->widget) return;
  const bool list = XmIsList(cb->widget);
  // A drag of this program's that has not ended (its context is made after
  // the start callbacks, so the new drag's own is not among them).
  const std::vector<XmDragContext> live = own_drags(XtDisplay(cb->widget));
  if (!live.empty()) {
    cb->doit = False;
    const bool same = std::any_of(live.begin(), live.end(),
                                  [&](XmDragContext dc) { return dc->drag.sourceWidget == cb->widget; });
    if (list && same && list_drag_items.count(cb->widget)) {
      list_items_owed = ListItems{cb->widget, list_drag_items[cb->widget]};
      // A drag begun outside a dispatch (from a time-out) has them back
      // after it.
      if (g.depth == 0) XtAppAddTimeOut(XtWidgetToApplicationContext(cb->widget), 0, list_items_back_later, nullptr);
    }
    return;
  }
  if (list) {
    if (!list_drag_items.count(cb->widget)) XtAddCallback(cb->widget, XtNdestroyCallback, forget_list_items, nullptr);
    list_drag_items[cb->widget] = reinterpret_cast<XmListWidget>(cb->widget)->list.drag_conv;
  }
  g.drop.button = 0;
  if (const XEvent *e = cb->event) {
    if (e->type == ButtonPress) g.drop.button = e->xbutton.button;
    else if (e->type == MotionNotify)
      for (unsigned b = 1; b <= 5 && !g.drop.button; ++b)
        if (e->xmotion.state & (Button1Mask << (b - 1))) g.drop.button = b;
  }
  g.drop.dragging = true;
}

void settled(XtPointer, XtIntervalId *) {
  PasteGuard &g = guard();
  g.settle = 0;
  // A dropped drag's transfer may still need them: its poll destroys them;
  // so may a paste that waits: its end does.
  if (g.drop.on || g.paste.on) return;
  // One at a time: destroying one may take others of them with it (their
  // destroy callbacks take them off the list).
  const std::vector<Widget> doomed = g.doomed;
  for (Widget w : doomed) {
    if (std::find(g.doomed.begin(), g.doomed.end(), w) == g.doomed.end() || busy(w)) continue;
    XtRemoveCallback(w, XtNdestroyCallback, forget_doomed, nullptr);
    forget_doomed(w, nullptr, nullptr);
    destroy_with_shell(w);
  }
  // Those still busy are looked at again later.
  if (!g.doomed.empty()) unsettle(XtWidgetToApplicationContext(g.doomed.front()));
}

void end_paste() {
  PasteGuard &g = guard();
  Paste &p = g.paste;
  if (!p.answered) {
    p.on->deaf[p.which] = p.owner;
    // Added after the requests that may follow, with a longer interval.
    unsettle(p.app);
  }
  XtAppContext app = p.app;
  if (p.after) XtRemoveTimeOut(p.after);
  p = Paste{};
  replay_soon(app);
  // A drop's transfer may keep the doomed: its poll destroys them.
  if (!g.settle && !g.drop.on && !g.doomed.empty()) settled(nullptr, nullptr);
}

void paste_timed_out(XtPointer, XtIntervalId *) {
  guard().paste.after = 0;
  end_paste();
}

// The action that asked has returned.
void action_returned() {
  Paste &p = guard().paste;
  if (p.restore) XtAppSetSelectionTimeout(p.app, p.restore);
  p.restore = 0;
  p.depth = 0;
  if (p.answered || p.which == 0) {
    // A clipboard paste has had its answer or given up by now.
    end_paste();
    return;
  }
  // Added after the request's own time-out with the same interval, this
  // one falls due after it.
  p.after = XtAppAddTimeOut(p.app, p.timeout, paste_timed_out, nullptr);
}

// The time-outs, inputs or signals that CVserve_pending hands to its own
// dispatch; `app` is null when none waits.
struct Served {
  XtAppContext app = nullptr;
  XtInputMask mask = 0;
};
Served served;

// The handlers of one widget that take events of a type no mask selects
// (a selection's answer): in the order they were added, as the toolkit
// calls them.
std::vector<std::pair<XtEventHandler, XtPointer>> nonmaskable_handlers(Widget w) {
  std::vector<std::pair<XtEventHandler, XtPointer>> found;
  for (XtEventRec *p = w->core.event_table; p; p = p->next)
    if (!p->has_type_specifier && (p->mask & NONMASKABLE)) found.emplace_back(p->proc, p->closure);
  return found;
}

bool still_handles(Widget w, const std::pair<XtEventHandler, XtPointer> &h) {
  for (XtEventRec *p = w->core.event_table; p; p = p->next)
    if (!p->has_type_specifier && (p->mask & NONMASKABLE) && p->proc == h.first && p->closure == h.second)
      return true;
  return false;
}

// An answer to a selection request goes to the handlers of the asking
// widget, one for each request of its still out. The toolkit takes a copy
// of them all before it calls the first; a request's handler ends its
// request and frees its record, and the callback of one (a paste from the
// clipboard asks the owner again and waits in a loop of its own, which
// takes the answers to the widget's other requests, or their time-outs)
// can end another request whose handler is still in that copy: called
// then, it reads its freed record. So each handler is called only while it
// is still there, in the order of the copy (one added meanwhile is not
// called for this answer).
Boolean dispatch_answer(GuardedDisplay &gd, XEvent *e) {
  Widget w = XtWindowToWidget(gd.display, e->xany.window);
  if (!w) return gd.previous[e->type](e);
  const auto handlers = nonmaskable_handlers(w);
  if (handlers.size() < 2) return gd.previous[e->type](e);
  if (XFilterEvent(e, XtWindow(w))) return True;
  Boolean go_on = True;
  for (const auto &h : handlers) {
    if (!go_on) break;
    if (!still_handles(w, h)) continue;
    h.first(w, h.second, e, &go_on);
  }
  return True;
}

// A shell being destroyed takes its window manager protocols down by
// sending itself a made-up key press (key code 0) that a handler of its own
// waits for. Dispatched as a key, it would go to the shell's keyboard focus
// instead: a text of the dialog, perhaps freed already, whose translations
// then look key code 0 up below the keyboard map. It goes to the shell.
Widget protocols_farewell(const XEvent &e) {
  if (e.type != KeyPress || !e.xkey.send_event || e.xkey.keycode != 0) return nullptr;
  Widget w = XtWindowToWidget(e.xany.display, e.xany.window);
  return w && XtIsShell(w) && w->core.being_destroyed ? w : nullptr;
}

Boolean guarded_dispatch(XEvent *e) {
  PasteGuard &g = guard();
  GuardedDisplay *gd = guarded(e->xany.display);
  if (gd && e->type == ClientMessage && !e->xclient.send_event && e->xclient.window == None &&
      e->xclient.message_type == gd->serve && served.app) {
    const Served s = served;
    served = Served{};
    XtAppProcessEvent(s.app, s.mask);
    return True;
  }
  if (!gd || e->type < KeyPress || e->type >= LASTEvent || !gd->previous[e->type]) return False;
  if (Widget shell = protocols_farewell(*e)) {
    XtDispatchEventToWidget(shell, e);
    return True;
  }
  const bool replayed = !g.out.empty() && seen_again(*e);
  if (!replayed && persons_input(*gd, *e) && drag_contexts(gd->display, false).empty()) readdress(*e);
  if (!replayed && persons_input(*gd, *e) && (g.paste.on || !g.held.empty() || drop_holds(gd->display))) {
    // Behind what is held already, in order.
    g.held.push_back(*e);
    return True;
  }
  // An answer may be followed by more requests, each ending by its own
  // answer or time-out; the pieces of an answer given in parts come as
  // property changes, each putting its time-out off again.
  // The answer to the probe that finds the toolkit's answer handler is no
  // widget's and keeps none.
  const bool probe_answer = e->type == SelectionNotify && reply_probe && e->xselection.requestor == XtWindow(reply_probe);
  if ((e->type == SelectionNotify && !probe_answer) ||
      (e->type == PropertyNotify && g.settle && e->xproperty.state == PropertyNewValue))
    unsettle(XtDisplayToApplicationContext(gd->display));
  bool answer = false;
  if (e->type == SelectionNotify) {
    const int which = e->xselection.selection == gd->clipboard ? 0 : e->xselection.selection == gd->primary ? 1 : -1;
    if (which >= 0) {
      // An answer, however late, clears the owner's name.
      gd->deaf[which] = 0;
      answer = g.paste.on == gd && g.paste.which == which;
      if (answer) g.paste.answered = true;
    }
  }
  ++g.depth;
  const Boolean r = e->type == SelectionNotify ? dispatch_answer(*gd, e) : gd->previous[e->type](e);
  list_items_back();
  if (g.drop.dragging && e->type == ButtonRelease && (!g.drop.button || e->xbutton.button == g.drop.button)) {
    // The drag's release drops it (or ends a drag that went nowhere):
    // from here its transfer, if any, keeps the widgets.
    g.drop.on = gd;
    g.drop.dragging = false;
    g.drop.polls = 0;
    watch_drop(gd);
  }
  if (g.paste.on && g.paste.depth == g.depth)
    action_returned();
  else if (answer && g.paste.on && g.paste.depth == 0)
    end_paste();
  --g.depth;
  // The next held event after what this one set going.
  if (replayed) replay_soon(XtDisplayToApplicationContext(gd->display));
  return r;
}

// Called before each action. Only a paste that a dispatch runs is watched
// (one the program calls itself is not the person's), and only one asking
// another client (this program's own selections are served at once).
void note_paste(Widget w, XtPointer, String action, XEvent *, String *, Cardinal *) {
  PasteGuard &g = guard();
  if (!w) return;
  const PasteAction *pa = nullptr;
  for (const PasteAction &a : paste_actions)
    if (std::strcmp(a.action, action) == 0) pa = &a;
  GuardedDisplay *gd = pa ? guarded(XtDisplay(w)) : nullptr;
  if (!gd) return;
  watch_transfers(w);
  // Whatever it asks, and of whom: the owner seen now may not be the one
  // asked a moment later.
  unsettle(XtWidgetToApplicationContext(w));
  if (g.paste.on || g.depth == 0) return;
  const int which = pa->clipboard ? 0 : 1;
  const Window owner = XGetSelectionOwner(gd->display, which == 0 ? gd->clipboard : gd->primary);
  if (owner == 0 || XtWindowToWidget(gd->display, owner)) return;
  Paste &p = g.paste;
  p.on = gd;
  p.which = which;
  p.owner = owner;
  p.app = XtWidgetToApplicationContext(w);
  p.depth = g.depth;
  p.timeout = XtAppGetSelectionTimeout(p.app);
  if (gd->deaf[which] == owner) {
    // The owner let the last request go unanswered: this one gives up at
    // once instead of holding the person up for the whole time-out again.
    p.restore = p.timeout;
    p.timeout = 1;
    XtAppSetSelectionTimeout(p.app, p.timeout);
  }
}

}  // namespace

// A wait nested in a callback serves time-outs and inputs inside a
// dispatch of their own, as it serves X events. The toolkit destroys a
// widget at once only outside every dispatch; inside one it waits until
// the dispatch that was running ends, and for a time-out served by a
// nested wait that is the dispatch that opened the wait (a menu entry's,
// for the help viewer), which ends only with the wait. Motif's drag
// context destroys itself from the time-out that ends a drop's transfer;
// left standing, its own time-out for a drop that never finishes falls due
// later and finishes the drop again, freeing the dragged items and the
// drag icons a second time.
void CVserve_pending(XtAppContext app, XtInputMask mask) {
  Display **displays = nullptr;
  Cardinal count = 0;
  XtGetDisplays(app, &displays, &count);
  GuardedDisplay *gd = nullptr;
  for (Cardinal i = 0; i < count && !gd; ++i) gd = guarded(displays[i]);
  XtFree(reinterpret_cast<char *>(displays));
  if (!gd) {
    XtAppProcessEvent(app, mask);
    return;
  }
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = gd->display;
  ev.xclient.window = None;
  ev.xclient.message_type = gd->serve;
  ev.xclient.format = 32;
  // Motif's menus take the serial of the last event processed.
  const XEvent *last = XtLastEventProcessed(gd->display);
  ev.xclient.serial = last ? last->xany.serial : LastKnownRequestProcessed(gd->display);
  served = Served{app, mask};
  XtDispatchEvent(&ev);
  if (served.app) {
    // Another dispatcher was installed over the guard's: served as before.
    served = Served{};
    XtAppProcessEvent(app, mask);
  }
}

namespace {

// Selection and drag traffic works on windows of other clients, and on
// ours, that may go at any moment: the window a transfer's answer was to
// reach, or a drop target's window read while the pointer passes; so does
// the guard's look for the window under the pointer, which climbs through
// a window manager's frames and other programs' windows. Such a request
// failing because its window is gone is no fault of the program (the
// calls that read report the failure); every other error goes to the
// handler that was there before (the program's report of X errors, or
// Xlib's own, which ends the program).
XErrorHandler previous_error_handler = nullptr;

bool transfer_request(unsigned char code) {
  switch (code) {
    case X_ChangeProperty:
    case X_DeleteProperty:
    case X_GetProperty:
    case X_ConvertSelection:
    case X_SendEvent:
    case X_QueryTree:
    case X_TranslateCoords:
      return true;
    default:
      return false;
  }
}

int transfer_error(Display *d, XErrorEvent *e) {
  if (e->error_code == BadWindow && transfer_request(e->request_code)) return 0;
  return previous_error_handler ? previous_error_handler(d, e) : 0;
}

}  // namespace

void CVguard_waiting_pastes(Display *display) {
  if (!display) return;
  if (XErrorHandler before = XSetErrorHandler(transfer_error); before != transfer_error) previous_error_handler = before;
  PasteGuard &g = guard();
  GuardedDisplay *gd = guarded(display);
  if (!gd) {
    gd = &g.displays.emplace_back();
    gd->display = display;
  }
  gd->clipboard = XInternAtom(display, "CLIPBOARD", False);
  gd->wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  gd->serve = XInternAtom(display, "_RUNSHOW_SERVE_PENDING", False);
  // A display closed and another opened at its address starts with the
  // toolkit's own dispatchers again, and a new context without the hook.
  bool fresh = false;
  for (int type = KeyPress; type < LASTEvent; ++type) {
    const XtEventDispatchProc old = XtSetEventDispatcher(display, type, guarded_dispatch);
    if (old != guarded_dispatch) {
      gd->previous[type] = old;
      fresh = true;
    }
  }
  if (fresh) {
    XtAppAddActionHook(XtDisplayToApplicationContext(display), note_paste, nullptr);
    if (Widget xm = XmGetXmDisplay(display)) XtAddCallback(xm, XmNdragStartCallback, drag_started, nullptr);
    XtAddCallback(XtHooksOfDisplay(display), XtNcreateHook, widget_made, nullptr);
    // Learnt at once, before the program's own work: the probe's request
    // has a time-out of the toolkit's, which is better not mixed with a
    // run's.
    learn_reply_handler(display);
  }
}

int CVpaste_waiting() { return guard().paste.on != nullptr; }

void CVdestroy_after_pastes(Widget w) {
  PasteGuard &g = guard();
  if (!w) return;
  GuardedDisplay *gd = guarded(XtDisplay(w));
  const bool dropping = gd && drop_under_way(gd->display);
  if (gd) learn_reply_handler(gd->display);
  const bool waits = gd && busy(w);
  if (!g.paste.on && !g.settle && !dropping && !waits) {
    destroy_with_shell(w);
    return;
  }
  if (dropping) watch_drop(gd);
  if (waits && !g.settle) unsettle(XtWidgetToApplicationContext(w));
  if (std::find(g.doomed.begin(), g.doomed.end(), w) != g.doomed.end()) return;
  g.doomed.push_back(w);
  XtAddCallback(w, XtNdestroyCallback, forget_doomed, nullptr);
}
