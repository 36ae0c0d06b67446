// Client of the media server `avhost`: connects to it (starting it on this
// machine when none answers), prepares the server and each device on first
// use, sends text commands and waits for their replies while X events go on,
// and hands playback completions to the callbacks registered for them.
#pragma once
#include <X11/Xlib.h>

using AvCompleteProc = void (*)(int handle);

// Once per program; a directory (the system directory) makes the server's
// set-up possible. Returns 1.
int call_avhost_init(Display *display, const char *root);
// Sends a command line (up to 20 commands joined by '|'); 1 when every one
// succeeded. `reply` receives the replies joined by " | ", or the failure.
int call_avhost(Display *display, const char *command, char *reply, int size);
// One command of a line.
int call_avhost_command(Display *display, const char *command, char *reply, int size);
// "stop" to every initialised device and to the server.
int call_avhost_stop(Display *display = nullptr);
// The end of a run, where nobody can escape a wait: from
// call_avhost_closing(1) to call_avhost_closing(0) (calls nest) every
// command waits for its reply as the closing "stop"s do, with their limit,
// and not at all once one of them went unanswered (until the server is
// heard again). The run's windows close in it, and the movies and sounds of
// their pages are stopped as they go.
void call_avhost_closing(int on);
// Stops, ends every device and the server connection; a server this
// program started is waited for until it has ended (unless it goes on
// serving other clients).
void call_avhost_quit(Display *display);
// With a callback: calls it with the handle when a playback of that handle
// on that device completes. Without: removes the first such registration.
int register_complete_cb(Display *display, int handle, const char *device, AvCompleteProc callback);
