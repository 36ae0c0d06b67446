// deafowner: an X client that owns selections and never answers for them.
// It takes CLIPBOARD and PRIMARY (and any further selection named on the
// command line, such as Motif's clipboard lock), prints "ready" once the
// server has made it the owner, and from then on takes every
// SelectionRequest without a reply, as a hung program would. A selection
// another client takes away is taken back, so a test's own selecting
// cannot end the siege. It runs until killed.
//
// With --answer MS it is a second client that takes the selections and
// does answer, MS milliseconds after each request (a busy program's
// reply, which may come when the asking window is gone): TARGETS, and the
// text "another client" as STRING, TEXT or UTF8_STRING. A selection taken
// away from it stays with the taker. With --report as well it prints a line
// per answer: "answered TARGET", or "gone TARGET" when the asking window
// was no longer there (the asking widget went while its request was out).
// With --value-answer MS too, a request for the text (not for TARGETS) is
// answered MS late instead: answers go in the order they fall due, so the
// targets of a later paste can come before the text of an earlier one.
// With --text-bytes N the text is N bytes of numbered lines instead, as a
// terminal gives the lines a person selected in it (answered at once
// unless --answer says otherwise); a text of more than 256 KB goes in
// parts (ICCCM's INCR), as a terminal sends one.
//
//   deafowner [--answer MS [--value-answer MS] [--report]] [--text-bytes N] [SELECTION ...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The asking window may be gone by the time the answer goes: noted, not
// fatal.
bool window_gone = false;
int ignore_errors(Display *, XErrorEvent *e) {
  if (e->error_code == BadWindow) window_gone = true;
  return 0;
}

// The text answered: "another client", or a terminal's lines.
std::string text = "another client";

std::string lines_of(std::size_t bytes) {
  std::string t;
  t.reserve(bytes);
  const std::string filler(72, 'x');
  char line[96];
  for (long n = 1; t.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "%06ld %s\n", n, filler.c_str());
    t += line;
  }
  t.resize(bytes);
  return t;
}

// A text longer than this goes in parts, each no longer: what a terminal
// sends in one piece to a server without big requests.
constexpr std::size_t kPiece = 256 * 1024 - 1024;

// A text on its way in parts: the next piece goes once the requestor has
// deleted the last (a last empty piece ends it).
struct Parts {
  Window requestor;
  Atom property, type;
  std::size_t sent = 0;
  bool ended = false;
};
std::vector<Parts> in_parts;

void next_part(Display *d, Parts &p) {
  const std::size_t n = std::min(kPiece, text.size() - p.sent);
  XChangeProperty(d, p.requestor, p.property, p.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(text.data() + p.sent), static_cast<int>(n));
  p.sent += n;
  p.ended = n == 0;
}

void answer(Display *d, const XSelectionRequestEvent &req, bool report) {
  const Atom targets = XInternAtom(d, "TARGETS", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
             text_atom = XInternAtom(d, "TEXT", False), incr = XInternAtom(d, "INCR", False);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = d;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = req.property ? req.property : req.target;
  if (req.target == targets) {
    const Atom list[] = {targets, XA_STRING, text_atom, utf8};
    XChangeProperty(d, req.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(list), 4);
  } else if ((req.target == XA_STRING || req.target == text_atom || req.target == utf8) && text.size() > kPiece) {
    // Its size first; the requestor's deletes of the property ask for
    // the pieces.
    const long size = static_cast<long>(text.size());
    XSelectInput(d, req.requestor, PropertyChangeMask);
    XChangeProperty(d, req.requestor, reply.property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&size), 1);
    in_parts.push_back({req.requestor, reply.property, req.target == utf8 ? utf8 : XA_STRING});
  } else if (req.target == XA_STRING || req.target == text_atom || req.target == utf8) {
    XChangeProperty(d, req.requestor, reply.property, req.target == utf8 ? utf8 : XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
  } else {
    reply.property = None;
  }
  window_gone = false;
  XSendEvent(d, req.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
  if (!report) {
    XFlush(d);
    return;
  }
  XSync(d, False);
  char *name = XGetAtomName(d, req.target);
  std::printf("%s %s\n", window_gone ? "gone" : "answered", name ? name : "?");
  std::fflush(stdout);
  if (name) XFree(name);
}

}  // namespace

int main(int argc, char **argv) {
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "deafowner: cannot open the display\n");
    return 1;
  }
  long answer_ms = -1;   // never
  long value_ms = -1;    // as answer_ms
  bool report = false;
  bool sized = false;   // a text of the size asked for, answered at once unless --answer says when
  std::vector<std::string> names{"CLIPBOARD", "PRIMARY"};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--answer") == 0 && i + 1 < argc) {
      answer_ms = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--value-answer") == 0 && i + 1 < argc) {
      value_ms = std::atol(argv[++i]);
    } else if (std::strcmp(argv[i], "--report") == 0) {
      report = true;
    } else if (std::strcmp(argv[i], "--text-bytes") == 0 && i + 1 < argc) {
      text = lines_of(static_cast<std::size_t>(std::max(0L, std::atol(argv[++i]))));
      sized = true;
    } else {
      names.emplace_back(argv[i]);
    }
  }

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
  if (sized && answer_ms < 0) answer_ms = 0;
  std::printf("ready\n");
  std::fflush(stdout);

  if (answer_ms < 0) {
    for (;;) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == SelectionClear) XSetSelectionOwner(d, ev.xselectionclear.selection, w, stamp(d, w));
      // A SelectionRequest gets no SelectionNotify, ever.
    }
  }

  XSetErrorHandler(ignore_errors);
  // Requests in the order their answers fall due (those due at once in the
  // order they came).
  const Atom targets = XInternAtom(d, "TARGETS", False);
  if (value_ms < 0) value_ms = answer_ms;
  std::deque<std::pair<long long, XSelectionRequestEvent>> due;
  for (;;) {
    while (!due.empty() && due.front().first <= now_ms()) {
      answer(d, due.front().second, report);
      due.pop_front();
    }
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      const long long wait = due.empty() ? -1 : std::max(0LL, due.front().first - now_ms());
      poll(&p, 1, static_cast<int>(wait));
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
      for (Parts &p : in_parts)
        if (p.requestor == ev.xproperty.window && p.property == ev.xproperty.atom && !p.ended) {
          next_part(d, p);
          XFlush(d);
          break;
        }
      in_parts.erase(std::remove_if(in_parts.begin(), in_parts.end(), [](const Parts &p) { return p.ended; }),
                     in_parts.end());
      continue;
    }
    if (ev.type != SelectionRequest) continue;
    const long long at = now_ms() + (ev.xselectionrequest.target == targets ? answer_ms : value_ms);
    const auto after = std::upper_bound(due.begin(), due.end(), at,
                                        [](long long t, const auto &entry) { return t < entry.first; });
    due.emplace(after, at, ev.xselectionrequest);
  }
}
