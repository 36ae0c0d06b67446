// The test kit's notes of the time-outs a program asks of the X Toolkit:
// the interval as asked, whether the time-out fired or was removed, and the
// calls at each request and each firing, in their order.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/xtimers.h"

namespace {

std::vector<std::string> events;

void one(XtPointer data, XtIntervalId *) { events.push_back(std::string("ran ") + static_cast<const char *>(data)); }
void never(XtPointer, XtIntervalId *) { events.push_back("never"); }

struct App {
  XtAppContext app = nullptr;
  App() {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
  }
  ~App() { XtDestroyApplicationContext(app); }
  // Serves time-outs until `n` events were seen (a hang guard of seconds).
  void serve(std::size_t n) {
    for (int i = 0; i < 3000 && events.size() < n; ++i) {
      if (XtAppPending(app) & XtIMTimer)
        XtAppProcessEvent(app, XtIMTimer);
      else
        usleep(10000);
    }
  }
};

TEST(XTimers, NotesWhatWasAskedAndHowItEnded) {
  App a;
  events.clear();
  xtimers::forget();
  xtimers::on_ask() = [](const xtimers::Timer &t) { events.push_back("asked " + std::to_string(t.interval)); };
  xtimers::on_fire() = [](const xtimers::Timer &t) { events.push_back("fired " + std::to_string(t.interval)); };
  static char first[] = "first", second[] = "second";
  XtAppAddTimeOut(a.app, 30, one, first);
  const XtIntervalId later = XtAppAddTimeOut(a.app, 600000, never, nullptr);
  XtAppAddTimeOut(a.app, 10, one, second);
  XtRemoveTimeOut(later);
  a.serve(7);
  xtimers::on_ask() = nullptr;
  xtimers::on_fire() = nullptr;
  EXPECT_EQ(events, (std::vector<std::string>{"asked 30", "asked 600000", "asked 10", "fired 10", "ran second",
                                              "fired 30", "ran first"}));
  const std::vector<xtimers::Timer> asked = xtimers::asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].interval, 30u);
  EXPECT_EQ(asked[0].proc, one);
  EXPECT_EQ(asked[0].data, first);
  EXPECT_TRUE(asked[0].fired);
  EXPECT_FALSE(asked[0].removed);
  EXPECT_EQ(asked[1].interval, 600000u);
  EXPECT_FALSE(asked[1].fired);
  EXPECT_TRUE(asked[1].removed);
  EXPECT_EQ(asked[1].id, later);
  EXPECT_EQ(xtimers::asked(one).size(), 2u);
  EXPECT_EQ(xtimers::asked_for(10).size(), 1u);
  EXPECT_TRUE(xtimers::asked(never).size() == 1 && xtimers::asked_for(5).empty());
}

TEST(XTimers, ATimeOutPendingAcrossAForgetStillRuns) {
  App a;
  events.clear();
  static char kept[] = "kept";
  XtAppAddTimeOut(a.app, 20, one, kept);
  xtimers::forget();
  EXPECT_TRUE(xtimers::asked().empty());
  a.serve(1);
  EXPECT_EQ(events, std::vector<std::string>{"ran kept"});
  EXPECT_TRUE(xtimers::asked().empty());
}

}  // namespace
