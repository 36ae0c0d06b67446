// If and Variable icons, and the small run-window services kept with them:
// the backing pixmap as a window's background, and the window-manager close
// request that stops a run.
#pragma once
#include <X11/Intrinsic.h>

#include "core/packet.h"

// The If icon (type 68): the next link when its comparison holds; else the
// alternative link when the icon is itself an alternative of a chain, or
// ICO_ALTERNATIVE so that the walk takes its alternative branch.
IcoHandle RUNif_proc(CvHandle first, IcoPacket *icon);
// The Variable icon (type 69): evaluates the compiled expression of slot 1
// into the variable named in slot 0, or clears every user variable.
IcoHandle RUNvariable_proc(CvHandle first, IcoPacket *icon);

// Matches a text against an If pattern: literal stretches (case ignored
// until "/$", again after "/#"), "/?" any one character, "/*" and "/%"
// skipping to the literal that follows, "/" before anything else a slash.
// @variables in the pattern are replaced first. 0 for a match, 1 for none.
int RUNpattern_match(const char *pattern, const char *text);

// The backing pixmap of run window n (None for a slot not in use).
Pixmap CVGetBackPix(int n);
// Makes run window n's backing pixmap the background of its drawing area's
// window and clears the window so that it shows.
void CVApplyBackPix(int n);

// Close request of a run window: ends the run as the escape key does.
void CV_WMdelete(Widget w, XtPointer client_data, XtPointer call_data);
