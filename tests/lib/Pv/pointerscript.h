// The pointer as a viewer control sees it while a button is held, scripted:
// with pvPointerHook set to pvtest::scripted, each look at the pointer takes
// the next step (a place and the buttons' state); past the last, every
// button is up (the place is left as it was).
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace pvtest {

struct Step {
  int x, y;
  unsigned mask;
};
inline std::vector<Step> script;
inline std::size_t scriptAt;
// Called with the step's index before a step is answered (what the control
// drew after the previous answer is on the screen by then), when set.
inline std::function<void(std::size_t)> atStep;

// The steps the looks at the pointer take from now on, from the first.
inline void drag(std::vector<Step> steps) {
  script = std::move(steps);
  scriptAt = 0;
}

inline int scripted(Window, int *x, int *y, unsigned *mask) {
  if (atStep) atStep(scriptAt);
  if (scriptAt >= script.size()) {
    *mask = 0;  // released
    return 1;
  }
  const Step &s = script[scriptAt++];
  *x = s.x;
  *y = s.y;
  *mask = s.mask;
  return 1;
}

}  // namespace pvtest
