#include "media/mmloop.h"

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

// Last: it defines macros (min, max) that the standard headers must not see.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

using Clock = std::chrono::steady_clock;

struct Input {
  XtInputId id;
  int fd;
  short events;   // POLLIN or POLLOUT
  XtInputCallbackProc proc;
  XtPointer data;
};

struct Timer {
  XtIntervalId id;
  Clock::time_point due;
  XtTimerCallbackProc proc;
  XtPointer data;
};

std::vector<Input> inputs;
std::vector<Timer> timers;   // in the order they fall due
unsigned long last_id = 0;

// One descriptor polled, and whose it is: an input (by identifier, so that
// an input removed and a new one on the same descriptor number during the
// same wake are told apart) or an X connection.
struct Watched {
  XtInputId input;
  Display *display;
};

std::vector<pollfd> fds;
std::vector<Watched> watched;

Input *find_input(XtInputId id) {
  for (Input &i : inputs)
    if (i.id == id) return &i;
  return nullptr;
}

int dispatch_queued(Display *display) {
  int n = 0;
  for (; XQLength(display) > 0; ++n) {
    XEvent e;
    XNextEvent(display, &e);
    XtDispatchEvent(&e);
  }
  return n;
}

// Milliseconds until the first timer falls due (0 when one is due), or -1.
int until_first_timer() {
  if (timers.empty()) return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(timers.front().due - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
}

int run_due_timers() {
  int ran = 0;
  Clock::time_point now = Clock::now();
  // A timer added by a callback here waits for the next wake, even when it
  // is already due: a timer that re-adds itself cannot starve the inputs.
  std::vector<XtIntervalId> due;
  for (const Timer &t : timers) {
    if (t.due > now) break;
    due.push_back(t.id);
  }
  for (XtIntervalId id : due) {
    auto it = std::find_if(timers.begin(), timers.end(), [id](const Timer &t) { return t.id == id; });
    if (it == timers.end()) continue;   // removed by an earlier callback
    Timer t = *it;
    timers.erase(it);
    t.proc(t.data, &t.id);
    ++ran;
  }
  return ran;
}

}  // namespace

XtInputId mm_add_input(int fd, XtInputCallbackProc proc, XtPointer data) {
  XtInputId id = ++last_id;
  inputs.push_back({id, fd, POLLIN, proc, data});
  return id;
}

XtInputId mm_add_output(int fd, XtInputCallbackProc proc, XtPointer data) {
  XtInputId id = ++last_id;
  inputs.push_back({id, fd, POLLOUT, proc, data});
  return id;
}

void mm_remove_input(XtInputId id) {
  std::erase_if(inputs, [id](const Input &i) { return i.id == id; });
}

XtIntervalId mm_add_timeout(unsigned long ms, XtTimerCallbackProc proc, XtPointer data) {
  Timer t{++last_id, Clock::now() + std::chrono::milliseconds(ms), proc, data};
  auto at = std::upper_bound(timers.begin(), timers.end(), t.due,
                             [](Clock::time_point due, const Timer &other) { return due < other.due; });
  timers.insert(at, t);
  return t.id;
}

void mm_remove_timeout(XtIntervalId id) {
  std::erase_if(timers, [id](const Timer &t) { return t.id == id; });
}

int mm_loop_once(XtAppContext app, int timeout_ms) {
  Display **displays = nullptr;
  Cardinal count = 0;
  if (app) XtGetDisplays(app, &displays, &count);
  fds.clear();
  watched.clear();
  int ran = 0;
  for (Cardinal i = 0; i < count; ++i) {
    // Events Xlib read while waiting for a reply never make the connection
    // readable again: hand them out first (and then only look, not wait,
    // since they may have given work). Xlib's flush also tries a read, so
    // flush only when requests wait.
    ran += dispatch_queued(displays[i]);
    if (displays[i]->bufptr != displays[i]->buffer) XFlush(displays[i]);
    fds.push_back({ConnectionNumber(displays[i]), POLLIN, 0});
    watched.push_back({0, displays[i]});
  }
  for (const Input &i : inputs) {
    fds.push_back({i.fd, i.events, 0});
    watched.push_back({i.id, nullptr});
  }
  // What is ready is served from the highest descriptor down, as the
  // Toolkit serves it: connections accepted later come before the socket
  // that accepts them, so a server hears that a client has gone before it
  // turns a new one away for want of room.
  std::vector<std::size_t> order(fds.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return fds[a].fd > fds[b].fd; });
  int wait = until_first_timer();
  if (wait < 0 || (timeout_ms >= 0 && timeout_ms < wait)) wait = timeout_ms;
  if (ran > 0) wait = 0;
  int ready = poll(fds.data(), fds.size(), wait);
  if (ready > 0) {
    // The lists are copied: callbacks add and remove inputs.
    std::vector<pollfd> polled = fds;
    std::vector<Watched> whose = watched;
    for (std::size_t k : order) {
      short ev = polled[k].revents;
      if (ev == 0) continue;
      if (whose[k].display) {
        // Reads what has come (a broken connection ends the program through
        // Xlib's error handler), then hands out every queued event.
        XEventsQueued(whose[k].display, QueuedAfterReading);
        ran += dispatch_queued(whose[k].display);
        continue;
      }
      Input *in = find_input(whose[k].input);
      if (!in) continue;
      if (ev & POLLNVAL) {
        // A descriptor closed under its registration can never be served;
        // polling it again would only spin.
        mm_remove_input(whose[k].input);
        continue;
      }
      Input copy = *in;
      int fd = copy.fd;
      copy.proc(copy.data, &fd, &copy.id);
      ++ran;
    }
  }
  if (app) XtFree(reinterpret_cast<char *>(displays));
  return ran + run_due_timers();
}

void mm_main_loop(XtAppContext app) {
  // After a wake that did work the loop looks again without sleeping for a
  // short while. A command handed on usually brings its answer back within
  // microseconds, and going to sleep and being woken costs far more than
  // that where waking a processor is dear (virtual machines above all): on
  // a relay, every round trip would pay it twice more. Bounded, so an idle
  // program sleeps as before. Each look that finds nothing gives the
  // processor up to whatever else is ready to run on it: on a busy machine
  // that is often the very driver whose answer is awaited, which a loop
  // holding on to the processor would keep from answering.
  constexpr auto window = std::chrono::microseconds(200);
  for (;;) {
    if (mm_loop_once(app, -1) == 0) continue;
    for (Clock::time_point end = Clock::now() + window; Clock::now() < end;) {
      if (mm_loop_once(app, 0) > 0) end = Clock::now() + window;
      else sched_yield();
    }
  }
}
