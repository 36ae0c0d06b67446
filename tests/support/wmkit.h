// A window manager (mwm) on the test's display for as long as the record
// lives, for tests that look at what a person's desktop does to windows:
// frames, and places of the manager's choosing. Focus follows the pointer,
// as on a display without a manager.
#pragma once
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wmkit {

struct WindowManager {
  pid_t pid = -1;
  WindowManager() {
    pid = fork();
    if (pid == 0) {
      const char *argv[] = {"/usr/bin/mwm", "-xrm", "Mwm*keyboardFocusPolicy: pointer", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
  }
  // Whether it has taken the root's structure (waiting up to `tries` tenths
  // of a second: a guard against a manager that never starts).
  bool running(int tries = 600) const {
    if (pid <= 0) return false;
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    bool up = false;
    for (int i = 0; i < tries && !up; ++i) {
      XWindowAttributes wa;
      XGetWindowAttributes(d, DefaultRootWindow(d), &wa);
      up = (wa.all_event_masks & SubstructureRedirectMask) != 0;
      if (!up) usleep(100000);
    }
    XCloseDisplay(d);
    return up;
  }
  ~WindowManager() {
    if (pid > 0) {
      kill(pid, SIGKILL);  // mwm does not leave on SIGTERM
      waitpid(pid, nullptr, 0);
    }
  }
  WindowManager(const WindowManager &) = delete;
  WindowManager &operator=(const WindowManager &) = delete;
};

// What a window manager sends when the person closes window `w` (its
// Close): WM_DELETE_WINDOW in a WM_PROTOCOLS message. Sent at once.
inline void send_close(Display *d, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

}  // namespace wmkit
