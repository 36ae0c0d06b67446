// Server mode: a parent program hands files to run through a pair of pipes.
#pragma once
#include <X11/Intrinsic.h>

void CVread_pipe(XtPointer client_data, int *source, XtInputId *id);
// Runs the file of a request that arrived during a run, and replies.
void RUNserve_pending_request();
