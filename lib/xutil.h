// Motif and X utilities: window-manager decorations, popup placement,
// cursors, compound strings, the drop-down list. Kept apart from the
// program's logic: nothing here includes it.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

// Every dialog waits in one of the nested loops.
#include "lib/xloop.h"

// Window-manager decorations and functions.
void remove_funct(Widget w, int bits);
void remove_decor(Widget w, int bits);
void remove_close_function(Widget w);
void remove_resize_function(Widget w);
void remove_resize_and_close_function(Widget w);
void CVadd_all_MWM(Widget w);
void trim_motif_popup_decor(Widget w);
void trim_motif_popup_decor_lvtitle(Widget w);
int set_destroy_cb(Widget shell, XtCallbackProc callback, XtPointer client_data);
// A box that a nested loop waits on. Escape (Motif's cancel key, which
// reaches the dialog's Cancel button even while it is hidden) and the window
// manager's close must end the wait with the box's own answer to them, or
// leave the box up; neither may take the box down while the loop still
// waits on it. So: the box is made with XmNautoUnmanage False (Motif reads
// it only when it makes the buttons; it is set here too for the record),
// its shell does nothing by itself on the close request, and both the close
// request and the dialog's cancel callback call `answer` with `data` (a
// null `answer` leaves the box up on both). A form dialog has no cancel
// callback: Escape there activates `cancel_button` when one is given. The
// owner takes the box down once its wait has ended.
void CVwaited_box(Widget dialog, XtCallbackProc answer, XtPointer data, Widget cancel_button = nullptr);
// Whether a callback's call data comes from the cancel key (Escape) rather
// than from a button pressed, for a box whose Cancel button gives another
// answer than Escape does; and whether it comes from the window manager's
// close request.
bool CVby_cancel_key(XtPointer call);
bool CVby_close_request(XtPointer call);
void set_window_group(Widget shell);
int isviewable(Display *display, Window window);

// Popup placement.
void CVmv_popup(Display *display, Widget popup, int x, int y);
void CVmv_popup_adjust(Display *display, Widget popup, int x, int y);
void CVmv_popup_shell(Display *display, Widget shell, int x, int y);
const char *CVgeoXY(int x, int y);
const char *CVgeoXYWH(int width, int height, int x, int y);
void CVcenterOnParent(Widget parent, Widget dialog);

// The program's main shell, installed by start-up: message boxes without a
// parent of their own belong to it, and the language's literals are read
// on its display. Null until installed.
void CVset_main_shell(Widget shell);
Widget CVmain_shell();

// Drop-down list: a text field with an arrow button that pops up a list
// under it. The record lives as long as the form.
struct DropDownList {
  Widget form, arrow, text, shell, board, scrolled, list;
};
Widget UtCreateDropDownList(const char *name, Widget parent, ArgList args, Cardinal count, Widget *text,
                            Widget *arrow, Widget *list);

// Cursors: ids 0 (a red circle with a bar), 1 and 2 (T shapes), one set per
// display, each made on first use; any other id gives None.
Cursor UtSetDefinedCursor(Display *display, Window window, int id);
Cursor UtCreateDefinedCursor(Display *display, int id);
Cursor UtCreateSimpleCursor(Display *display, const unsigned char *bits, const unsigned char *mask);
void UtColorCursorRed(Display *display, Cursor cursor);

// Compound strings. getcstext's result is always the caller's to free.
char *getcstext(XmString s, int ignored1 = 0, int ignored2 = 0);
char *getcstext_bfr(XmString s, char *buffer, int length);
const char *cv__get_selection(XmString s);

// Every text field in the widget (itself included) takes no more than
// `max_length` characters: a longer paste is refused whole, with the bell.
// A text that holds a file name or a pattern takes no more than a path can
// be (PATH_MAX); one line of text long enough is more than the X server
// draws in one request.
void CVlimit_texts(Widget w, int max_length);

void UtDisableEventHandlers(Widget w);
// Takes the widget down through the transfer guard's deferred destroy
// (lib/xguard.h).
void UtDestroyWidget(Widget w);
