// The transfer guard: what stands between Motif's selection and drag
// traffic and the program's widgets on every display the program opens
// (CVXopen guards each one).
//
// Motif's transfers (a paste, a drop) run in steps that the toolkit calls
// back into the asking widget, each when another client answers or when
// the selection time-out falls due, and some steps wait in loops of
// Motif's own that dispatch whatever comes meanwhile. Left alone, that
// ended the programs in these ways, each met by the guard:
// - A clipboard paste from an owner that never answers holds the person
//   up for the whole time-out, and a second paste, or a key that destroys
//   the dialog, runs inside its wait. A person's input (keys, buttons,
//   pointer motion, the window manager's close) waits while a paste waits,
//   and comes back in order afterwards; an owner that let the last paste
//   go unanswered gets no second long wait.
// - An answer reached a widget destroyed since it asked (a file box
//   closed during a paste). A widget to be destroyed goes through
//   CVdestroy_after_pastes: it waits while a request of its is out, a
//   transfer into one of its texts runs or a drop's transfer is under way.
//   A dialog goes with its dialog shell in one pass, and a shell's
//   protocol farewell key goes to the shell, not to a freed text.
// - XmText and XmTextField keep one paste record for all their transfers:
//   a second transfer into a text took it over, and the first one's end
//   freed it under the second. One transfer into a text at a time; another
//   is refused with the bell.
// - XmList keeps the items of one drag: a second drag from the list before
//   the first had ended freed them twice. One drag of this program's at a
//   time, and a person's input waits while a dropped drag has not ended.
// - The toolkit copies a widget's answer handlers before calling them,
//   and one may end another's request: each is called only while it is
//   still there.
// - A scrolled window destroyed while Motif gathered drop-site changes
//   left a node of its drop site on the freed scroll bar: scroll bars are
//   inactive drop sites within their own bounds.
// - A nested wait served time-outs outside any dispatch, so what they
//   destroyed stayed until the wait's own callback returned (a drag
//   context's time-out then finished its drop twice): the waits serve
//   them through CVserve_pending.
// - A transfer request on a window that has gone (an answer's requestor,
//   a drop target) fails with BadWindow: that error is let pass.
// - A text field draws its line in one request: a paste longer than one
//   request carries (a terminal's thousands of lines) ended the program.
//   No text field takes more than 65,535 characters.
#pragma once
#include <X11/Intrinsic.h>

// Guards the display. Any X error but the transfer requests' BadWindow
// goes to the handler installed before (the program's, lib/xerrors.h).
void CVguard_waiting_pastes(Display *display);
// Whether a paste is waiting for another client now.
int CVpaste_waiting();
// Destroys the widget now or, while a paste is waiting, a dropped drag's
// transfer is under way, or requests that another client left unanswered
// may still be outstanding (the toolkit calls back into the asking widget
// when they time out), once they cannot be: the widget should be unmanaged
// meanwhile.
void CVdestroy_after_pastes(Widget w);
// Serves the context's due time-outs, inputs or signals (not X events) in
// a dispatch of their own, as the nested waits must.
void CVserve_pending(XtAppContext app, XtInputMask mask);
