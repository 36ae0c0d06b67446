// The event loop of the media server and its drivers. Each wake costs one
// poll() over the registered descriptors and the program's X connections,
// then the callbacks of what is ready: the Toolkit's own loop polls twice a
// wake (once without waiting, once waiting), and on a relay every round
// trip wakes the server twice and its driver once.
//
// A program that runs this loop registers its inputs and timers here, not
// with the Toolkit: the Toolkit's registrations are not watched. The
// callbacks have the Toolkit's forms, so code moves over unchanged. X events
// of the application's displays are read when their connection is readable
// and handed to XtDispatchEvent.
#pragma once
#include <X11/Intrinsic.h>

// Calls `proc` whenever the descriptor is readable (or at its end of file or
// an error). Identifiers are never 0 and never reused.
XtInputId mm_add_input(int fd, XtInputCallbackProc proc, XtPointer data);
// The same for a descriptor that can be written to (or has an error).
XtInputId mm_add_output(int fd, XtInputCallbackProc proc, XtPointer data);
void mm_remove_input(XtInputId id);
// Calls `proc` once, `ms` milliseconds from now.
XtIntervalId mm_add_timeout(unsigned long ms, XtTimerCallbackProc proc, XtPointer data);
void mm_remove_timeout(XtIntervalId id);

// One wake of the loop: sends what waits for the X server, hands out queued X
// events, waits at most `timeout_ms` (-1: until something happens) and runs
// the callbacks of what is ready and the timers that are due. `app` may be
// null (no X connections). Gives the number of callbacks run.
int mm_loop_once(XtAppContext app, int timeout_ms);
// Runs the loop for good. After a wake that did work it keeps looking
// without sleeping for 200 microseconds, so an answer that comes at once
// (a driver's, to a command just handed on) does not pay for a sleep; it
// yields the processor between looks, so that its peers can run.
[[noreturn]] void mm_main_loop(XtAppContext app);
