// Motif and X utilities: decorations, popup placement, the drop-down
// list, cursors and compound strings.
#include "lib/xutil.h"

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/ArrowB.h>
#include <Xm/BulletinB.h>
#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/MwmUtil.h>
#include <Xm/Protocols.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lib/xguard.h"

// --- Window-manager decorations -------------------------------------------

static void or_resource(Widget w, const char *res, int bits) {
  // Missing widgets are let through here, so the remove functions below may pass a null widget or
  // the null parent of a top-level one.
  if (!w) return;
  // A widget without the resource leaves v at zero and ignores the set that follows, which lets
  // callers pass a dialog as well as its shell.
  int v = 0;
  XtVaGetValues(w, res, &v, nullptr);
  // The bits are added, not cleared. In the Motif hints the ALL bit turns the others into a list
  // of exclusions, so an added bit takes something away when ALL is set with it, and grants it
  // otherwise.
  XtVaSetValues(w, res, v | bits, nullptr);
}

void remove_funct(Widget w, int bits) { or_resource(w, XmNmwmFunctions, bits); }
void remove_decor(Widget w, int bits) { or_resource(w, XmNmwmDecorations, bits); }

// The bits belong to a shell, and w may be that shell or the dialog inside it, so both w and its
// parent are treated. The null test must come before XtParent.
void remove_close_function(Widget w) {
  remove_funct(w, MWM_FUNC_CLOSE);
  if (w) remove_funct(XtParent(w), MWM_FUNC_CLOSE);
}

void remove_resize_function(Widget w) {
  for (Widget x : {w, w ? XtParent(w) : nullptr}) {
    remove_funct(x, MWM_FUNC_RESIZE);
    remove_decor(x, MWM_DECOR_RESIZEH);
  }
}

void remove_resize_and_close_function(Widget w) {
  for (Widget x : {w, w ? XtParent(w) : nullptr}) {
    remove_funct(x, MWM_FUNC_RESIZE | MWM_FUNC_CLOSE);
    remove_decor(x, MWM_DECOR_RESIZEH);
  }
}

// Sets both masks outright instead of adding bits, which undoes what the remove functions left on
// the parent. Bits set on w itself stay.
void CVadd_all_MWM(Widget w) {
  if (!w) return;
  XtVaSetValues(XtParent(w), XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL, nullptr);
}

// Unlike remove_decor and remove_funct this replaces both masks on the parent, whatever they held.
// The blank title hides the name the shell would otherwise show; trim_motif_popup_decor_lvtitle
// leaves the title as it is.
void trim_motif_popup_decor(Widget w) {
  if (!w) return;
  XtVaSetValues(XtParent(w), XmNmwmDecorations, 125, XmNmwmFunctions, 59, XmNtitle, " ", nullptr);
}

void trim_motif_popup_decor_lvtitle(Widget w) {
  if (!w) return;
  XtVaSetValues(XtParent(w), XmNmwmDecorations, 117, XmNmwmFunctions, 59, nullptr);
}

// Returns 1 once the callback is in place and 0 if an atom could not be had. On 0 the shell's
// delete response is untouched, which is why CVwaited_box sets it itself in that case.
int set_destroy_cb(Widget shell, XtCallbackProc callback, XtPointer client_data) {
  Display *d = XtDisplay(shell);
  Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  if (del == None) {
    std::printf("No WM_DELETE_WINDOW Atom");
    return 0;
  }
  Atom proto = XInternAtom(d, "WM_PROTOCOLS", False);
  if (proto == None) {
    std::printf("No WM_PROTOCOLS Atom");
    return 0;
  }
  // Without this Motif would also carry out its own response to the close request, destroying or
  // unmapping the shell beside the callback.
  XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
  XmAddProtocolCallback(shell, proto, del, callback, client_data);
  return 1;
}

void CVwaited_box(Widget dialog, XtCallbackProc answer, XtPointer data, Widget cancel_button) {
  if (!dialog) return;
  // Motif's form and message box are both bulletin boards, so they pass this test. Other widgets
  // have neither of the two resources set here.
  if (XmIsBulletinBoard(dialog)) {
    XtVaSetValues(dialog, XmNautoUnmanage, False, nullptr);
    if (cancel_button) XtVaSetValues(dialog, XmNcancelButton, cancel_button, nullptr);
  }
  // The search starts at the dialog itself, so a shell passed as the dialog is its own answer;
  // shell ends null if no ancestor is one.
  Widget shell = dialog;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (!answer) {
    if (shell) XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    return;
  }
  // XtCallbackNoList means the widget's class has no cancel callback at all, as with a plain form.
  // An empty list gives another value, and the answer is added to it.
  if (XtHasCallbacks(dialog, XmNcancelCallback) != XtCallbackNoList)
    XtAddCallback(dialog, XmNcancelCallback, answer, data);
  // If the protocol callback cannot be installed, the close request is at least made harmless, so
  // the box cannot vanish under the loop that waits on it.
  if (shell && !set_destroy_cb(shell, answer, data)) XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
}

// A button activated by mouse or by another key, such as Return, gives false, as does call data
// without an event. Keysym index 0 is the unshifted one, so Escape counts with Shift held too.
bool CVby_cancel_key(XtPointer call) {
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  if (!cb || !cb->event || cb->event->type != KeyPress) return false;
  return XLookupKeysym(&cb->event->xkey, 0) == XK_Escape;
}

// Motif gives this reason to callbacks added with XmAddProtocolCallback, so one registered for
// another window-manager protocol would also yield true.
bool CVby_close_request(XtPointer call) {
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  return cb && cb->reason == XmCR_PROTOCOLS;
}

void set_window_group(Widget shell) {
  static Window leader = 0;
  Display *d = XtDisplay(shell);
  // The leader is made on the first call and kept, so that shells passed in later join the same
  // group. It is never mapped here; just its window ID is used.
  if (!leader) {
    leader = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    if (!leader) {
      std::printf("Can't Make Group Leader");
      return;
    }
  }
  XtVaSetValues(shell, XtNwindowGroup, leader, nullptr);
}

int isviewable(Display *display, Window window) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return 0;
  // A window that is mapped under an unmapped ancestor is IsUnviewable and gives 0, as does a
  // failed query.
  return a.map_state == IsViewable ? 1 : 0;
}

// --- Popup placement ---------------------------------------------------------

static void wait_viewable(Display *display, Widget w) {
  XtAppContext app = XtWidgetToApplicationContext(w);
  // At most 2000 rounds with a pause of about 1 ms each, so a popup that never appears holds the
  // caller for some two seconds plus the time its events take. An unrealized widget ends the wait
  // at once.
  for (int i = 0; i < 2000 && XtIsRealized(w) && !isviewable(display, XtWindow(w)); ++i) {
    // The sync sends the pending map requests and brings in the server's replies as events.
    // Dispatching them runs arbitrary callbacks, so callers of this wait must expect program state
    // to change during it.
    XSync(display, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    if (isviewable(display, XtWindow(w))) break;
    poll(nullptr, 0, 1);
  }
}

static void set_position_hints(Display *display, Widget shell, int x, int y) {
  // Without a window there is nowhere to store the hints; the position then rests on the shell's x
  // and y resources alone.
  if (!XtIsRealized(shell)) return;
  XSizeHints hints{};
  long supplied = 0;
  // The present hints are read first because the write below replaces the whole property: size
  // limits and increments would be lost otherwise.
  XGetWMNormalHints(display, XtWindow(shell), &hints, &supplied);
  // USPosition marks the place as chosen by the user, which window managers generally respect,
  // where they may place an unmarked window themselves.
  hints.flags |= USPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(display, XtWindow(shell), &hints);
}

// The popup must be managed and on screen before it is moved: set_position_hints does nothing
// while the shell has no window. The second wait lets the events of the first move be handled
// before the popup's own x and y are set.
void CVmv_popup(Display *display, Widget popup, int x, int y) {
  XtManageChild(popup);
  wait_viewable(display, popup);
  Widget shell = XtParent(popup);
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
  wait_viewable(display, popup);
  XtVaSetValues(popup, XmNx, x, XmNy, y, nullptr);
  set_position_hints(display, shell, x, y);
}

void CVmv_popup_adjust(Display *display, Widget popup, int x, int y) {
  XtManageChild(popup);
  wait_viewable(display, popup);
  Widget shell = XtParent(popup);
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
  set_position_hints(display, shell, x, y);
  // Width and height are read after the wait, when layout has settled. The variables must be
  // Dimension, since XtVaGetValues writes exactly the resource's size.
  Dimension w = 0, h = 0;
  XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
  int sw = DisplayWidth(display, DefaultScreen(display));
  int sh = DisplayHeight(display, DefaultScreen(display));
  int nx = x, ny = y;
  // A popup that would cross the right or bottom edge is pulled back to 10 pixels from it. On a
  // screen 1280 wide, a popup 400 wide asked for at x 1000 would end at 1400, so it goes to 1280 -
  // 400 - 10 = 870.
  if (nx + w > sw) nx = sw - w - 10;
  if (ny + h > sh) ny = sh - h - 10;
  if (nx != x || ny != y) {
    XtVaSetValues(shell, XmNx, nx, XmNy, ny, nullptr);
    XtVaSetValues(popup, XmNx, nx, XmNy, ny, nullptr);
    set_position_hints(display, shell, nx, ny);
  }
}

// Neither manages the shell nor waits for it. Called before the shell is realized, it sets just
// the resources, and the position hint is skipped.
void CVmv_popup_shell(Display *display, Widget shell, int x, int y) {
  XtVaSetValues(shell, XmNx, x, XmNy, y, nullptr);
  set_position_hints(display, shell, x, y);
}

const char *CVgeoXY(int x, int y) {
  // The result lives in this static buffer and is overwritten by the next call, so use or copy it
  // first. A negative offset keeps its plus sign: (-5, 20) gives "+-5+20", which X reads as 5
  // pixels beyond the left edge.
  static char buf[64];
  std::snprintf(buf, sizeof buf, "+%d+%d", x, y);
  return buf;
}

const char *CVgeoXYWH(int width, int height, int x, int y) {
  // This buffer is separate from CVgeoXY's, so one result of each can be held together. Size comes
  // first in the arguments and in the text: (400, 300, 10, 20) gives "400x300+10+20".
  static char buf[96];
  std::snprintf(buf, sizeof buf, "%dx%d+%d+%d", width, height, x, y);
  return buf;
}

static Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

void CVcenterOnParent(Widget parent, Widget dialog) {
  Widget ps = shell_of(parent), ds = shell_of(dialog);
  if (!ds) return;
  Display *d = XtDisplay(ds);
  Screen *scr = XtScreen(ds);
  int sw = WidthOfScreen(scr), sh = HeightOfScreen(scr);
  // Realizing creates the windows and computes a size without putting the dialog on screen, so it
  // can be placed before it is first seen.
  XtRealizeWidget(ds);
  Dimension w = 0, h = 0;
  XtVaGetValues(ds, XmNwidth, &w, XmNheight, &h, nullptr);
  if (!XtIsManaged(dialog)) {
    // A dialog not managed yet has not given its shell its size: ask the
    // dialog what size it wants.
    XtWidgetGeometry pref{};
    XtQueryGeometry(dialog, nullptr, &pref);
    // The dialog fills in just the fields whose bits it sets in request_mode; for the others the
    // shell's own size stands.
    if (pref.request_mode & CWWidth) w = pref.width;
    if (pref.request_mode & CWHeight) h = pref.height;
  }
  int x, y;
  // A null or unrealized parent has no place on screen, so the dialog is centred on the screen
  // instead.
  if (ps && XtIsRealized(ps) && XtWindow(ps)) {
    Dimension pw = 0, ph = 0;
    XtVaGetValues(ps, XmNwidth, &pw, XmNheight, &ph, nullptr);
    int rx = 0, ry = 0;
    Window child;
    // The server is asked where the parent really is: a window manager may have put the shell
    // inside a frame, and its own x and y need not be root coordinates then.
    XTranslateCoordinates(d, XtWindow(ps), RootWindowOfScreen(scr), 0, 0, &rx, &ry, &child);
    // Half the difference in width goes on the left. A parent at 100, 800 wide, with a dialog 300
    // wide gives 100 + 250 = 350; a parent just 200 wide gives 100 - 50 = 50.
    x = rx + (static_cast<int>(pw) - w) / 2;
    y = ry + (static_cast<int>(ph) - h) / 2;
  } else {
    x = (sw - w) / 2;
    y = (sh - h) / 2;
  }
  // The right and bottom edges are handled before the left and top, so a dialog larger than the
  // screen keeps its top left corner in view: 1100 wide on 1024 gives -76, then 0.
  if (x + w > sw) x = sw - w;
  if (y + h > sh) y = sh - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  XtVaSetValues(ds, XmNx, x, XmNy, y, nullptr);
}
// --- The main shell ------------------------------------------------------------

static Widget main_shell = nullptr;
void CVset_main_shell(Widget shell) { main_shell = shell; }
Widget CVmain_shell() { return main_shell; }

// --- Drop-down list --------------------------------------------------------------

namespace {

// Tests root coordinates, as button events carry them in x_root and y_root. The right and bottom
// edges are outside: a widget at 100, 50 wide, covers 100 to 149.
bool inside(Widget w, int root_x, int root_y) {
  if (!w || !XtIsRealized(w)) return false;
  Position x = 0, y = 0;
  XtTranslateCoords(w, 0, 0, &x, &y);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  return root_x >= x && root_x < x + width && root_y >= y && root_y < y + height;
}

// Runs as the form's destroy callback. Xt destroys the widgets, the popup shell among them, along
// with the form; just the record is released here, and it must come from calloc to match the free.
void ddl_free(Widget, XtPointer client, XtPointer) {
  auto *d = static_cast<DropDownList *>(client);
  *d = DropDownList{};
  std::free(d);
}

// The arrow's callback. It shows the list and runs its own event loop, so it returns once the
// popup is down again; other widgets' events are dispatched meanwhile.
void ddl_open(Widget, XtPointer client, XtPointer) {
  auto *d = static_cast<DropDownList *>(client);
  int items = 0;
  XtVaGetValues(d->list, XmNitemCount, &items, nullptr);
  // With no items nothing pops up, so a list the caller has not filled yet makes the arrow do
  // nothing.
  if (items <= 0) return;
  Display *dpy = XtDisplay(d->form);
  Screen *scr = XtScreen(d->form);
  Position tx = 0, ty = 0;
  XtTranslateCoords(d->text, 0, 0, &tx, &ty);
  Dimension tw = 0, th = 0, tb = 0, aw = 0, ab = 0;
  XtVaGetValues(d->text, XmNwidth, &tw, XmNheight, &th, XmNborderWidth, &tb, nullptr);
  XtVaGetValues(d->arrow, XmNwidth, &aw, XmNborderWidth, &ab, nullptr);
  int w = tw + 2 * tb + aw + 2 * ab, h = 100;
  int x = tx, y = ty + th;
  if (x + w > WidthOfScreen(scr)) x = WidthOfScreen(scr) - w;
  // Near the bottom the popup slides up over the text field. With a field at 700, 30 high, on a
  // screen of 768, y starts at 730; 830 is too far, so it becomes 668.
  if (y + h > HeightOfScreen(scr)) y = HeightOfScreen(scr) - h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // Shell, board and scrolled window get the same size, with margins and borders at zero, so that
  // the list fills the popup to its edges.
  XtVaSetValues(d->shell, XmNx, x, XmNy, y, XmNwidth, w, XmNheight, h, nullptr);
  XtVaSetValues(d->board, XmNx, 0, XmNy, 0, XmNwidth, w, XmNheight, h, XmNmarginWidth, 0, XmNmarginHeight, 0,
                XmNborderWidth, 0, nullptr);
  XtVaSetValues(d->scrolled, XmNx, 0, XmNy, 0, XmNwidth, w, XmNheight, h, XmNscrolledWindowMarginWidth, 0,
                XmNscrolledWindowMarginHeight, 0, XmNborderWidth, 0, nullptr);
  XtPopupSpringLoaded(d->shell);
  // The grab comes after the popup because X refuses one on a window that is not viewable. With
  // owner events True, this program's windows still get their own clicks, while clicks elsewhere
  // on the screen are reported to the shell and can close it.
  XGrabPointer(dpy, XtWindow(d->shell), True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
               None, None, CurrentTime);
  XtAppContext app = XtWidgetToApplicationContext(d->form);
  for (;;) {
    XEvent ev;
    XtAppNextEvent(app, &ev);
    // Exposures, timers' redraws, motion and keys go on as usual; just button events decide
    // whether the popup stays.
    if (ev.type != ButtonPress && ev.type != ButtonRelease) {
      XtDispatchEvent(&ev);
      continue;
    }
    int rx = ev.xbutton.x_root, ry = ev.xbutton.y_root;
    if (ev.type == ButtonRelease && inside(d->list, rx, ry)) {
      // The list selects on this release once the popup is down.
      XPutBackEvent(dpy, &ev);
      break;
    }
    // A press or release outside the popup closes it and is not passed on. Inside, a press on the
    // list or use of the scroll bar is dispatched and the popup stays open.
    if (!inside(d->shell, rx, ry)) break;
    XtDispatchEvent(&ev);
  }
  XUngrabPointer(dpy, CurrentTime);
  XtPopdown(d->shell);
}

}  // namespace

// Returns the form unmanaged, so the caller manages it. No callback is put on the list here: a
// caller that wants the chosen item in the text field adds one through the list it gets back.
Widget UtCreateDropDownList(const char *name, Widget parent, ArgList args, Cardinal count, Widget *text,
                            Widget *arrow, Widget *list) {
  auto *d = static_cast<DropDownList *>(std::calloc(1, sizeof(DropDownList)));
  if (!d) return nullptr;
  d->form = XmCreateForm(parent, const_cast<char *>(name), args, count);
  // The arrow is made before the text because the text's right side is attached to it by widget.
  d->arrow = XtVaCreateManagedWidget("arrow", xmArrowButtonWidgetClass, d->form, XmNarrowDirection, XmARROW_DOWN,
                                     XmNwidth, 30, XmNheight, 30, XmNtopAttachment, XmATTACH_FORM,
                                     XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
  d->text = XtVaCreateManagedWidget("text", xmTextFieldWidgetClass, d->form, XmNcolumns, 18, XmNleftAttachment,
                                    XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                    XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, d->arrow,
                                    XmNrightOffset, 5, nullptr);
  d->shell = XtCreatePopupShell("popup", overrideShellWidgetClass, d->form, nullptr, 0);
  d->board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, d->shell, nullptr);
  XmString blank = XmStringCreateLocalized(const_cast<char *>(" "));
  Arg la[3];
  XtSetArg(la[0], XmNitems, &blank);
  XtSetArg(la[1], XmNitemCount, 1);
  XtSetArg(la[2], XmNselectionPolicy, XmSINGLE_SELECT);
  d->list = XmCreateScrolledList(d->board, const_cast<char *>("SMO_PROPC_LST"), la, 3);
  // The list keeps its own copy of its items, so the string can go at once. The blank item is then
  // deleted too, and the list starts out empty.
  XmStringFree(blank);
  XmListDeleteAllItems(d->list);
  XtManageChild(d->list);
  // XmCreateScrolledList returns the list, not the scrolled window it makes around it; ddl_open
  // needs that parent for sizing.
  d->scrolled = XtParent(d->list);
  XtAddCallback(d->form, XmNdestroyCallback, ddl_free, d);
  XtAddCallback(d->arrow, XmNactivateCallback, ddl_open, d);
  if (text) *text = d->text;
  if (arrow) *arrow = d->arrow;
  if (list) *list = d->list;
  return d->form;
}

// --- Cursors -----------------------------------------------------------------------

namespace {

// 16 x 16 bitmaps, X bitmap order (two bytes a row, least significant bit
// leftmost): a circle with a bar, a T with a small plus at the hot spot, the
// T alone.
const unsigned char cursor_bits[3][32] = {
    {0x00, 0x00, 0xf0, 0x07, 0x08, 0x08, 0x0c, 0x10, 0x12, 0x20, 0x22, 0x20, 0x42, 0x20, 0x82, 0x20,
     0x02, 0x21, 0x02, 0x22, 0x02, 0x24, 0x04, 0x18, 0x08, 0x08, 0xf0, 0x07, 0x00, 0x00, 0x00, 0x00},
    {0x83, 0x00, 0xc1, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfe, 0x3f, 0x02, 0x20, 0x7a, 0x2f,
     0x4e, 0x39, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0xc0, 0x01, 0x00, 0x00},
    {0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfe, 0x3f, 0x02, 0x20, 0x7a, 0x2f,
     0x4e, 0x39, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0x40, 0x01, 0xc0, 0x01, 0x00, 0x00},
};
// Indexed by the same id as cursor_bits, so the two tables must keep the same order. X draws a
// cursor pixel where its mask bit is set and leaves the rest transparent.
const unsigned char cursor_masks[3][32] = {
    {0xf0, 0x07, 0xf8, 0x0f, 0xfc, 0x1f, 0x1e, 0x3c, 0x3f, 0x78, 0x77, 0x70, 0xe7, 0x70, 0xc7, 0x71,
     0x87, 0x73, 0x07, 0x77, 0x0f, 0x7e, 0x1e, 0x3c, 0xfc, 0x1f, 0xf8, 0x0f, 0xf0, 0x07, 0x00, 0x00},
    {0xc7, 0x01, 0xc3, 0x01, 0xc1, 0x01, 0x00, 0x00, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f,
     0xff, 0x7f, 0xff, 0x7f, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03},
    {0x07, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f,
     0xff, 0x7f, 0xff, 0x7f, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03, 0xe0, 0x03},
};

// One display's cursors, indexed by id. None marks one not made yet.
struct CursorCache {
  Display *display;
  Cursor cursors[3];
};
std::vector<CursorCache> cursor_cache;

}  // namespace

// Both arrays must hold 32 bytes, 16 rows of two. Set bits in the source come out black and clear
// ones white, within the mask; the hot spot is at (1, 1).
Cursor UtCreateSimpleCursor(Display *display, const unsigned char *bits, const unsigned char *mask) {
  Window root = DefaultRootWindow(display);
  Pixmap src = XCreateBitmapFromData(display, root, reinterpret_cast<const char *>(bits), 16, 16);
  Pixmap msk = XCreateBitmapFromData(display, root, reinterpret_cast<const char *>(mask), 16, 16);
  XColor black{}, white{};
  white.red = white.green = white.blue = 65535;
  black.flags = white.flags = DoRed | DoGreen | DoBlue;
  Cursor c = XCreatePixmapCursor(display, src, msk, &black, &white, 1, 1);
  // The server keeps what the cursor needs, so the pixmaps can be freed as soon as it exists.
  XFreePixmap(display, src);
  XFreePixmap(display, msk);
  return c;
}

void UtColorCursorRed(Display *display, Cursor cursor) {
  XColor red{}, white{};
  red.red = 65535;
  white.red = white.green = white.blue = 65535;
  XRecolorCursor(display, cursor, &red, &white);
}

Cursor UtCreateDefinedCursor(Display *display, int id) {
  if (id < 0 || id > 2) return None;
  auto it = std::find_if(cursor_cache.begin(), cursor_cache.end(),
                         [display](const CursorCache &c) { return c.display == display; });
  if (it == cursor_cache.end()) {
    cursor_cache.push_back({display, {None, None, None}});
    // push_back may move the vector's storage, so the iterator is taken afresh.
    it = cursor_cache.end() - 1;
  }
  Cursor &c = it->cursors[id];
  if (c == None) {
    c = UtCreateSimpleCursor(display, cursor_bits[id], cursor_masks[id]);
    if (id == 0) UtColorCursorRed(display, c);
  }
  return c;
}

// The cursor stays in the cache and is handed out again, so callers must not free it. An id out of
// range gives None, and the window then shows its parent's cursor.
Cursor UtSetDefinedCursor(Display *display, Window window, int id) {
  Cursor c = UtCreateDefinedCursor(display, id);
  XDefineCursor(display, window, c);
  return c;
}

// --- Compound strings ----------------------------------------------------------

// The text is always the caller's to free: an empty result is allocated too,
// so a caller that frees what it got never frees a static text.
static char cs_empty_text[] = "";  // only when even one byte cannot be had

char *getcstext(XmString s, int, int) {
  auto new_empty = []() -> char * {
    // One zeroed byte is already an empty string.
    char *e = static_cast<char *>(std::calloc(1, 1));
    return e ? e : cs_empty_text;
  };
  XmStringContext ctx;
  if (!s || !XmStringInitContext(&ctx, s)) return new_empty();
  char *text = nullptr;
  XmStringCharSet tag = nullptr;
  XmStringDirection dir;
  Boolean sep;
  // Just the first segment is fetched; text in later segments is not returned.
  if (!XmStringGetNextSegment(ctx, &text, &tag, &dir, &sep)) {
    XmStringFreeContext(ctx);
    return new_empty();
  }
  XtFree(tag);
  XmStringFreeContext(ctx);
  return text;
}

char *getcstext_bfr(XmString s, char *buffer, int length) {
  // An unusable buffer is handed back untouched. Otherwise the text is cut to fit with its
  // terminator: length 5 turns "abcdef" into "abcd".
  if (!buffer || length <= 0) return buffer;
  char *t = getcstext(s);
  std::snprintf(buffer, static_cast<std::size_t>(length), "%s", t);
  // The fallback text is a static array and must not reach free.
  if (t != cs_empty_text) std::free(t);
  return buffer;
}

// The result belongs to this function: it holds until the next call, which frees it, and the
// caller must not free it. Like getcstext it reads the first segment alone.
const char *cv__get_selection(XmString s) {
  static char *kept = nullptr;
  XtFree(kept);
  kept = nullptr;
  if (!s || XmStringEmpty(s)) return "";
  XmStringContext ctx;
  if (!XmStringInitContext(&ctx, s)) {
    std::fprintf(stderr, "\ncan't initialize segment\n");
    return "";
  }
  char *text = nullptr;
  XmStringCharSet tag = nullptr;
  XmStringDirection dir;
  Boolean sep;
  if (!XmStringGetNextSegment(ctx, &text, &tag, &dir, &sep)) {
    std::fprintf(stderr, "\ncan't get next segment\n");
    XmStringFreeContext(ctx);
    return "";
  }
  XtFree(tag);
  XmStringFreeContext(ctx);
  kept = text;
  return kept;
}

// --- Text fields ---------------------------------------------------------------

void CVlimit_texts(Widget w, int max_length) {
  if (!w) return;
  if (XmIsTextField(w) || XmIsText(w)) XtVaSetValues(w, XmNmaxLength, max_length, nullptr);
  if (!XtIsComposite(w)) return;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  // The children array is the widget's own and must not be freed. Popup shells are not in it, so
  // text fields in dialogs popped up from w are not reached.
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i) CVlimit_texts(kids[i], max_length);
}

// --- Event handlers ----------------------------------------------------------

static void swallow(Widget, XtPointer, XEvent *, Boolean *cont) { *cont = False; }

void UtDisableEventHandlers(Widget w) {
  if (!w) return;
  // At the head of the list, swallow runs before the widget's other handlers and stops them from
  // being called for that event. Just this one widget is covered, not its children.
  XtInsertEventHandler(w,
                       KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                           LeaveWindowMask | PointerMotionMask | ExposureMask | FocusChangeMask,
                       False, swallow, nullptr, XtListHead);
}

void UtDestroyWidget(Widget w) {
  if (!w) return;
  // The destroy may come later, so input is cut off and the widget unmanaged first: until it goes,
  // it is out of view and takes no clicks or keys.
  UtDisableEventHandlers(w);
  XtUnmanageChild(w);
  if (XtIsComposite(w)) {
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    // Gadgets have no window or handlers of their own and are skipped. This goes one level deep;
    // grandchildren keep their handlers.
    for (Cardinal i = 0; i < n; ++i)
      if (XtIsWidget(kids[i])) UtDisableEventHandlers(kids[i]);
  }
  // A text field in it may have asked another client for a selection that
  // is still outstanding: then it goes once that has timed out.
  CVdestroy_after_pastes(w);
}
