// The bells rung on the test's display, seen on a connection of its own
// (the X keyboard extension's bell notices): a text that refuses what it
// cannot take rings it.
#pragma once
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace bells {

class Bells {
 public:
  Bells() {
    int major = XkbMajorVersion, minor = XkbMinorVersion, error = 0, reason = 0;
    d_ = XkbOpenDisplay(nullptr, &base_, &error, &major, &minor, &reason);
    if (d_) XkbSelectEvents(d_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    if (d_) XSync(d_, False);
  }
  ~Bells() {
    if (d_) XCloseDisplay(d_);
  }
  // How many have rung since the object was made.
  int rung() {
    while (d_ && XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == base_ && reinterpret_cast<XkbAnyEvent &>(e).xkb_type == XkbBellNotify) ++rung_;
    }
    return rung_;
  }
  Bells(const Bells &) = delete;
  Bells &operator=(const Bells &) = delete;

 private:
  Display *d_ = nullptr;
  int base_ = 0, rung_ = 0;
};

}  // namespace bells
