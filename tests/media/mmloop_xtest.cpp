// The event loop of the media server and its drivers: inputs served when
// readable and from the highest descriptor down, inputs removed (or closed)
// during a wake left alone, timers in the order they fall due, and the X
// connection's events handed to the Toolkit, those Xlib queued while waiting
// for a reply included.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "media/mmloop.h"

namespace {

std::vector<std::string> calls;

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  void poke() const { EXPECT_EQ(write(fd[1], "x", 1), 1); }
};

// Reads the byte and records the input's name.
void record_input(XtPointer data, int *fd, XtInputId *) {
  char b;
  EXPECT_EQ(read(*fd, &b, 1), 1);
  calls.push_back(static_cast<const char *>(data));
}

void record_timer(XtPointer data, XtIntervalId *) { calls.push_back(static_cast<const char *>(data)); }

double seconds_of(int (*run)(int), int arg, int *result) {
  auto t0 = std::chrono::steady_clock::now();
  *result = run(arg);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int once_without_x(int timeout_ms) { return mm_loop_once(nullptr, timeout_ms); }

TEST(MMLoop, ReadyInputsFromTheHighestDescriptorDown) {
  calls.clear();
  Pipe low, high;
  ASSERT_LT(low.fd[0], high.fd[0]);
  XtInputId a = mm_add_input(low.fd[0], record_input, const_cast<char *>("low"));
  XtInputId b = mm_add_input(high.fd[0], record_input, const_cast<char *>("high"));
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(mm_loop_once(nullptr, 0), 0) << "nothing is readable";
  low.poke();
  high.poke();
  EXPECT_EQ(mm_loop_once(nullptr, 1000), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"high", "low"}));
  mm_remove_input(a);
  low.poke();
  EXPECT_EQ(mm_loop_once(nullptr, 0), 0) << "a removed input is not served";
  mm_remove_input(b);
}

// Removes the other input, closes its descriptor and registers a new input
// on a new pipe that takes the same descriptor number.
struct Swap {
  Pipe *victim = nullptr;
  XtInputId victim_id = 0;
  Pipe replacement_holder;   // unused ends are closed by the destructor
  XtInputId replacement = 0;
};

void swap_input(XtPointer data, int *fd, XtInputId *) {
  auto *s = static_cast<Swap *>(data);
  char b;
  EXPECT_EQ(read(*fd, &b, 1), 1);
  calls.push_back("swapper");
  mm_remove_input(s->victim_id);
  int number = s->victim->fd[0];
  close(s->victim->fd[0]);
  s->victim->fd[0] = -1;
  // The new pipe's read end gets the number just freed; nothing is written
  // to it, so serving it would find it empty.
  close(s->replacement_holder.fd[0]);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  ASSERT_EQ(fds[0], number);
  s->replacement_holder.fd[0] = fds[0];
  close(s->replacement_holder.fd[1]);
  s->replacement_holder.fd[1] = fds[1];
  s->replacement = mm_add_input(fds[0], record_input, const_cast<char *>("replacement"));
}

TEST(MMLoop, AnInputRemovedDuringAWakeIsNotServedNorIsItsSuccessor) {
  calls.clear();
  Pipe victim, swapper;
  ASSERT_LT(victim.fd[0], swapper.fd[0]);   // the swapper is served first
  Swap s;
  s.victim = &victim;
  s.victim_id = mm_add_input(victim.fd[0], record_input, const_cast<char *>("victim"));
  XtInputId w = mm_add_input(swapper.fd[0], swap_input, &s);
  victim.poke();
  swapper.poke();
  EXPECT_EQ(mm_loop_once(nullptr, 1000), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"swapper"}));
  s.replacement_holder.poke();
  EXPECT_EQ(mm_loop_once(nullptr, 1000), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"swapper", "replacement"}));
  mm_remove_input(w);
  mm_remove_input(s.replacement);
}

TEST(MMLoop, AnInputWhoseDescriptorWasClosedIsDroppedNotSpunOn) {
  calls.clear();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  mm_add_input(fds[0], record_input, const_cast<char *>("closed"));
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(mm_loop_once(nullptr, 1000), 0);
  int ran;
  // Dropped: the next wake waits its time out instead of returning at once.
  EXPECT_GE(seconds_of(once_without_x, 200, &ran), 0.15);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(calls.empty());
}

void readd_self(XtPointer data, XtIntervalId *) {
  calls.push_back("again");
  if (calls.size() < 3) mm_add_timeout(0, readd_self, data);
}

TEST(MMLoop, TimersInTheOrderTheyFallDue) {
  calls.clear();
  mm_add_timeout(120, record_timer, const_cast<char *>("late"));
  mm_add_timeout(40, record_timer, const_cast<char *>("early"));
  XtIntervalId gone = mm_add_timeout(10, record_timer, const_cast<char *>("removed"));
  mm_remove_timeout(gone);
  int ran;
  // With only timers the wait ends when the first falls due.
  double t = seconds_of(once_without_x, -1, &ran);
  EXPECT_EQ(ran, 1);
  EXPECT_GE(t, 0.03);
  EXPECT_EQ(calls, (std::vector<std::string>{"early"}));
  seconds_of(once_without_x, -1, &ran);
  EXPECT_EQ(calls, (std::vector<std::string>{"early", "late"}));
  // A timer that adds itself again runs once a wake: inputs are not starved.
  calls.clear();
  mm_add_timeout(0, readd_self, nullptr);
  EXPECT_EQ(mm_loop_once(nullptr, 0), 1);
  EXPECT_EQ(mm_loop_once(nullptr, 0), 1);
  EXPECT_EQ(calls.size(), 2u);
  mm_loop_once(nullptr, 0);
  EXPECT_EQ(mm_loop_once(nullptr, 0), 0);
}

struct Watch {
  Atom name;
  int seen = 0;
};

void on_property(Widget, XtPointer data, XEvent *e, Boolean *) {
  auto *w = static_cast<Watch *>(data);
  if (e->type == PropertyNotify && e->xproperty.atom == w->name) ++w->seen;
}

TEST(MMLoop, XEventsReachTheToolkitIncludingThoseQueuedDuringAReply) {
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  int argc = 0;
  Display *display = XtOpenDisplay(app, nullptr, "mmloop", "MMLoop", nullptr, 0, &argc, nullptr);
  ASSERT_NE(display, nullptr);
  Widget shell = XtVaAppCreateShell("mmloop", "MMLoop", applicationShellWidgetClass, display, XtNwidth, 10,
                                    XtNheight, 10, nullptr);
  XtRealizeWidget(shell);
  Watch watch{XInternAtom(display, "MMLOOP_TEST", False)};
  int &seen = watch.seen;
  XtAddEventHandler(shell, PropertyChangeMask, False, on_property, &watch);
  auto change = [&] {
    XChangeProperty(display, XtWindow(shell), watch.name, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>("x"), 1);
  };
  // Not flushed here: the loop sends what waits, then reads the event.
  change();
  for (int i = 0; i < 50 && seen == 0; ++i) mm_loop_once(app, 100);
  EXPECT_EQ(seen, 1);
  // Read into Xlib's queue by a round trip: the connection is not readable
  // again, yet the event is handed out without waiting.
  change();
  XSync(display, False);
  ASSERT_GT(XQLength(display), 0);
  // A wait would last until the only timer falls due, and run it.
  calls.clear();
  const XtIntervalId guard = mm_add_timeout(30000, record_timer, const_cast<char *>("guard"));
  EXPECT_GE(mm_loop_once(app, -1), 1);
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(calls.empty()) << "the loop waited";
  mm_remove_timeout(guard);
  XtDestroyWidget(shell);
  XtCloseDisplay(display);
}

}  // namespace
