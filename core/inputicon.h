// The input icon (type 65): waits for one key, a line of typed text, a
// mouse button or pointer motion in the current run window.
#pragma once
#include <X11/Xlib.h>

#include "core/dispatch.h"

IcoHandle RUNinput_proc(CvHandle first, IcoPacket *icon);
int inp_check(XEvent *event);
