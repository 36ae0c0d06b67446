// The time-outs a program asks of the X Toolkit, as it asked them. A test
// that uses anything here links a definition of XtAppAddTimeOut and
// XtRemoveTimeOut that stands in front of the toolkit's own: each request
// is noted (its interval, procedure and data) and handed on, and the note
// says later whether the time-out fired or was removed. A test checks the
// interval the code asked for, which is exact, rather than the moment the
// time-out came, which a busy machine delays.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace xtimers {

struct Timer {
  unsigned long interval = 0;
  XtTimerCallbackProc proc = nullptr;
  XtPointer data = nullptr;
  XtIntervalId id = 0;
  bool fired = false;
  bool removed = false;
};

// The time-outs asked for since the last forget(), oldest first. The notes
// are copies, taken when asked.
std::vector<Timer> asked();

// Those asked with procedure `proc`, and those asked for `interval` ms.
std::vector<Timer> asked(XtTimerCallbackProc proc);
std::vector<Timer> asked_for(unsigned long interval);

// Starts the list afresh (time-outs still pending keep their notes).
void forget();

// Called at each request once the toolkit has taken it, and when a noted
// time-out fires (before its procedure runs); empty to stop.
std::function<void(const Timer &)> &on_ask();
std::function<void(const Timer &)> &on_fire();

}  // namespace xtimers
