// Events during a run: the escape key (Control+Shift+E) and the event
// checks the run installs into nested event loops.
#pragma once
#include <X11/Xlib.h>

Bool checkproc(Display *display, XEvent *event, XPointer arg);
int check_event();
int CVcheck_event(XEvent *event);
int CVcheck_event_filter(Display *display, XEvent *event);
int CVprocessEventsPending();
int CVprocessOneEvent();
int CVchk_cv_events();
// Installs the escape check that library code asks during long reads
// (lib/longread.h): the escape key taken as check_event takes it, while a
// run is going.
void CVinstall_escape_check();
