// End to end, several runs at once, each on a private display of its own:
// runshow shows a page of widgets whose movie the media server plays (its
// objects moved and resized from the sample's places), then waits two
// seconds and saves a variable file. The movie's progress tick waits for
// the server's replies in a loop of its own, into which the pause's
// time-out can fall; every run must still end by itself, round after
// round, having gone on past the wait.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/pagewriter.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;

constexpr int RUNS_AT_ONCE = 4, ROUNDS = 5;
// A guard against a run that never ends, far beyond what a run takes on a
// busy machine: not a measure of the wait.
constexpr int GUARD_SECONDS = 240;

// The sample's widgets, moved and resized, and its movie playing over and
// over with its control strip; the movie file is found through the path
// file's movie directory.
std::string page_file() {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  auto placed = [](const std::string &cls, const std::string &name, int x, int y, int w, int h,
                   std::vector<pw::Value> props = {}) { return pw::placed(cls, name, x, y, w, h, std::move(props)); };
  pw::Page page{"Widgets",
                {bg,
                 placed("Group", "frame", 700, 240, 520, 480, {pw::text(4086, "Widgets")}),
                 placed("Button", "press", 730, 280, 160, 44, {pw::text(4086, "Press me")}),
                 placed("Toggle", "sound", 730, 340, 160, 40, {pw::text(4086, "Sound on"), pw::boolean(4004, true)}),
                 placed("List", "fruit", 930, 280, 240, 160, {pw::text(4082, "Apple;Banana;Cherry;Damson")}),
                 placed("MotifText", "field", 730, 520, 400, 40, {pw::text(4114, "Type here")}),
                 placed("Movie", "movie", 60, 700, 280, 240,
                        {pw::text(4068, "hello_movie.mkv"), pw::text(4006, "Play"), pw::text(4148, "0"),
                         pw::text(4158, "True")})}};
  return pw::page_file({page});
}

std::string course(const std::string &page, const std::string &saved) {
  return "icon type=1 name=\"Widgets\" next=2\nslot id=235\nslot text=\"" + page +
         "\"\nslot text=\"0,0\"\nslot text=\"Widgets\"\n"
         "icon type=85 name=\"Wait\" next=3\nslot text=\"2\"\n"
         "icon type=53 name=\"Saved\" next=none\nslot text=\"" + saved + "\"\nslot id=0\nslot text=\"\"\n";
}

struct Child {
  runkit::Run run;
  std::string saved;
};

// Starts runshow on the display with a media-server port of its own, so
// that the runs meet only in the event handling under test.
Child start(const testkit::TempDir &dir, const std::string &display, int n) {
  Child r;
  const std::string tag = std::to_string(n);
  const std::string page = dir.file("widgets" + tag + ".smt"), qd = dir.file("wait" + tag + ".qd");
  r.saved = dir.file("saved" + tag + ".txt");
  testkit::write_file(page, page_file());
  testkit::write_file(qd, qdw::write(qdw::parse(course(page, r.saved))));
  r.run = runkit::Run(qd, display, testkit::free_port(), dir.file("runshow" + tag + ".err"));
  return r;
}

TEST(PauseRuns, EveryWaitAfterAPageWithAMovieEndsWithSeveralRunsAtOnce) {
  testkit::TempDir dir;
  int n = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<testkit::XServer>> displays;
    std::vector<Child> runs;
    for (int i = 0; i < RUNS_AT_ONCE; ++i) {
      displays.push_back(std::make_unique<testkit::XServer>("1280x1024x24"));
      ASSERT_FALSE(displays.back()->name().empty());
      runs.push_back(start(dir, displays.back()->name(), n++));
      ASSERT_TRUE(runs.back().run.running());
    }
    // Every run of the round ends by itself, or the guard ends it.
    runkit::wait_until(
        [&] {
          bool all = true;
          for (Child &r : runs) all = r.run.ended() && all;
          return all;
        },
        GUARD_SECONDS, 100);
    for (Child &r : runs) {
      r.run.stop();
      EXPECT_EQ(r.run.status(), 0) << "a run did not end by itself; its errors: " << r.run.errors();
      // The flow went on past the wait to its last icon, which wrote the
      // file (empty: the flow has no variables of its own).
      EXPECT_EQ(access(r.saved.c_str(), F_OK), 0) << "the wait did not end";
    }
  }
}

}  // namespace
