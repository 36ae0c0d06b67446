// Nested event loops. A predicate or filter gets the event; the loops serve
// every open display.
#pragma once
#include <X11/Intrinsic.h>

using CvEventPredicate = int (*)(XEvent *event);
using CvEventFilter = int (*)(Display *display, XEvent *event);
using CvContinueProc = int (*)();
int CVEventLoop(CvEventPredicate predicate);
int CVEventLoopFlag(Display *display, volatile int *flag, CvEventFilter filter);
void CVTimerEnd(Display *display, Window window);
int sub_loop(volatile int *flag);
int sub_loop_c(volatile int *flag);
void sub_loop_set_cont(CvContinueProc cont);
void sub_loop_set_echk(CvEventFilter filter);
// The program's own application context, which the waits take their events
// from while one display is open; installed by start-up. Without it the
// first display's context serves.
void CVset_main_context(XtAppContext app);
