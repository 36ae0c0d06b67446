/*
 * Stands between the program and the toolkit's time-out calls, so that a request is noted before
 * it is handed on. XtAppAddTimeOut gives the toolkit fired() in place of the caller's procedure,
 * with the note's index as its data; fired() marks the note and then calls the real procedure. A
 * map from time-out id to index lets XtRemoveTimeOut find the note, and holds an entry only until
 * the time-out fires or is removed.
 */
#include "tests/support/xtimers.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace xtimers {
namespace {

using AddFn = XtIntervalId (*)(XtAppContext, unsigned long, XtTimerCallbackProc, XtPointer);
using RemoveFn = void (*)(XtIntervalId);

// Notes are never dropped while the program runs: a pending time-out holds
// its note's index, and a test's forget() only moves where the list starts.
std::deque<Timer> &notes() {
  static std::deque<Timer> n;
  return n;
}
std::size_t first = 0;
std::map<XtIntervalId, std::size_t> &pending() {
  static std::map<XtIntervalId, std::size_t> p;
  return p;
}

// RTLD_NEXT looks behind this definition in the search order; a plain lookup could find the
// wrapper itself, which would then call itself without end.
template <class Fn> Fn toolkit(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (!f) {
    std::fprintf(stderr, "xtimers: the toolkit has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Fn>(f);
}

void fired(XtPointer index, XtIntervalId *id) {
  const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(index));
  Timer &t = notes()[i];
  t.fired = true;
  // Erased before the procedure runs, so an XtRemoveTimeOut of this same id from inside it does
  // not mark a fired note as removed.
  pending().erase(*id);
  const Timer copy = t;
  if (on_fire()) on_fire()(copy);
  copy.proc(copy.data, id);
}

}  // namespace

std::vector<Timer> asked() {
  return std::vector<Timer>(notes().begin() + static_cast<std::ptrdiff_t>(first), notes().end());
}

std::vector<Timer> asked(XtTimerCallbackProc proc) {
  std::vector<Timer> out;
  for (const Timer &t : asked())
    if (t.proc == proc) out.push_back(t);
  return out;
}

std::vector<Timer> asked_for(unsigned long interval) {
  std::vector<Timer> out;
  for (const Timer &t : asked())
    if (t.interval == interval) out.push_back(t);
  return out;
}

void forget() { first = notes().size(); }

std::function<void(const Timer &)> &on_ask() {
  static std::function<void(const Timer &)> f;
  return f;
}

std::function<void(const Timer &)> &on_fire() {
  static std::function<void(const Timer &)> f;
  return f;
}

}  // namespace xtimers

// These stand in front of the toolkit's definitions for the whole program.
extern "C" XtIntervalId XtAppAddTimeOut(XtAppContext app, unsigned long interval, XtTimerCallbackProc proc,
                                        XtPointer data) {
  using namespace xtimers;
  static const AddFn add = toolkit<AddFn>("XtAppAddTimeOut");
  const std::size_t index = notes().size();
  Timer t;
  t.interval = interval;
  t.proc = proc;
  t.data = data;
  notes().push_back(t);
  const XtIntervalId id = add(app, interval, fired, reinterpret_cast<XtPointer>(static_cast<std::uintptr_t>(index)));
  // The id is known only now, while the note had to exist earlier for its index to be passed
  // along.
  notes()[index].id = id;
  pending()[id] = index;
  if (on_ask()) {
    const Timer copy = notes()[index];
    on_ask()(copy);
  }
  return id;
}

extern "C" void XtRemoveTimeOut(XtIntervalId id) {
  using namespace xtimers;
  static const RemoveFn remove = toolkit<RemoveFn>("XtRemoveTimeOut");
  auto at = pending().find(id);
  if (at != pending().end()) {
    notes()[at->second].removed = true;
    pending().erase(at);
  }
  remove(id);
}
