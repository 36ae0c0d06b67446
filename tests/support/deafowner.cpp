// deafowner: an X client that owns selections and never answers for them.
// It takes CLIPBOARD and PRIMARY (and any further selection named on the
// command line, such as Motif's clipboard lock), prints "ready" once the
// server has made it the owner, and from then on takes every
// SelectionRequest without a reply, as a hung program would. A selection
// another client takes away is taken back, so a test's own selecting
// cannot end the siege. It runs until killed.
//
//   deafowner [SELECTION ...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

Time stamp(Display *d, Window w) {
  XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>("deafowner"), 9);
  XEvent ev;
  XWindowEvent(d, w, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

}  // namespace

int main(int argc, char **argv) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "deafowner: cannot open the display\n");
    return 1;
  }
  std::vector<std::string> names{"CLIPBOARD", "PRIMARY"};
  for (int i = 1; i < argc; ++i) names.emplace_back(argv[i]);

  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // A property change gives the time a real server owns selections from.
  XSelectInput(d, w, PropertyChangeMask);
  const Time when = stamp(d, w);
  for (const std::string &n : names) {
    const Atom a = XInternAtom(d, n.c_str(), False);
    XSetSelectionOwner(d, a, w, when);
    if (XGetSelectionOwner(d, a) != w) {
      std::fprintf(stderr, "deafowner: could not own %s\n", n.c_str());
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == SelectionClear) XSetSelectionOwner(d, ev.xselectionclear.selection, w, stamp(d, w));
    // A SelectionRequest gets no SelectionNotify, ever.
  }
}
