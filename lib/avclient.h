// Client of the media server.
#pragma once
#include <X11/Xlib.h>

int call_avhost_init(Display *display, const char *root);
void call_avhost_quit(Display *display);
void call_avhost_stop();
