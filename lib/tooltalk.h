// Messaging with other applications.
#pragma once
#include <X11/Intrinsic.h>

using CvttTermProc = void (*)();
// Both return null, or an error text to report.
const char *cvtt_start(XtAppContext app, Widget shell, CvttTermProc term);
const char *cvtt_quit(int close_connection);
