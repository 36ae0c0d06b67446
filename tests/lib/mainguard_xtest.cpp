// The top of every program's main: a memory failure nothing else caught
// ends the program with status 1 and words on standard error (and, where
// the program has a display, its own report), never with an abort. Also
// when the failure comes out of a toolkit callback, through the event
// loop's C frames, as it does in the programs.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Shell.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/mainguard.h"

namespace {

std::vector<std::string> told;
void tell(const char *text) { told.push_back(text); }

// A size no container can hold: std::length_error, not an allocation.
int asks_too_much(int, char **) {
  std::vector<char> v(SIZE_MAX);
  return static_cast<int>(v.size());
}

// The failure from inside a time-out of the toolkit's event loop.
int fails_in_the_event_loop(int argc, char **argv) {
  XtAppContext app = nullptr;
  Widget shell = XtOpenApplication(&app, "Guard", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                   nullptr, 0);
  if (!shell) return 2;
  XtAppAddTimeOut(app, 1, [](XtPointer, XtIntervalId *) { throw std::bad_alloc(); }, nullptr);
  XtAppMainLoop(app);
  return 0;
}

TEST(MainGuard, AMemoryFailureEndsTheProgramWithStatusOneAndWords) {
  const struct {
    const char *what;
    int (*body)(int, char **);
    int status;
    const char *words;   // on standard error and told; null when nothing is
  } cases[] = {
      {"a body that ends", [](int, char **) { return 3; }, 3, nullptr},
      {"std::bad_alloc", [](int, char **) -> int { throw std::bad_alloc(); }, 1,
       "prog: out of memory: memory it asked for could not be had; it ends"},
      {"std::length_error", asks_too_much, 1, "prog: out of memory: it asked for more memory than can be had; it ends"},
      {"std::bad_alloc in a toolkit callback", fails_in_the_event_loop, 1,
       "prog: out of memory: memory it asked for could not be had; it ends"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    char arg0[] = "prog";
    char *argv[] = {arg0, nullptr};
    testing::internal::CaptureStderr();
    const int status = CVguard_main("prog", c.body, 1, argv, tell);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (c.words) {
      EXPECT_EQ(err, std::string(c.words) + ".\n");
      EXPECT_EQ(told, std::vector<std::string>{c.words});
    } else {
      EXPECT_EQ(err, "");
      EXPECT_TRUE(told.empty());
    }
  }
}

}  // namespace
