// X request errors that end no program. Xlib's own handler ends the
// program at the first failed request, and with it an editor's unsaved
// page. The programs install this handler before they open a display; a
// failed request is reported on standard error, once for each kind (the
// error and the request), and the program goes on. The loss of the display
// still ends the program through Xlib's input/output error handler. (A
// request longer than the protocol carries leaves Xlib out of step with the
// server even when its error passes: text fields refuse a line that long,
// see lib/xguard.h.)
//
// The local traps that catch one request's errors install their own
// handler and put back the one they found, so this one is what they
// restore; the transfer guard passes the errors it does not let pass to
// it as well.
#pragma once
#include <X11/Xlib.h>

// Installs CVx_request_error as the program's handler.
void CVreport_x_errors();
// The handler: reports the error unless one of its kind was reported
// before, and returns 0 (the program goes on).
int CVx_request_error(Display *display, XErrorEvent *error);
