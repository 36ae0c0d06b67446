// The video icons in running flows, against the real media server that the
// run time's client starts from the build's bin directory (with the video
// driver beside it): a test movie whose frame N has a colour of its own is
// shown in the run window, so the window's pixels tell which frame a
// command left there. Also the icons' own refusals and the window binding.
#include "tests/icons/rwharness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "tests/media/mmkit.h"

namespace {

using rwh::Flow;

constexpr int FRAMES = 12;

testkit::TempDir &movie_dir() {
  static testkit::TempDir d;
  return d;
}
const std::string &movie() {
  static std::string m = mmtest::make_movie(movie_dir(), FRAMES);
  return m;
}

std::string verb(int id) { return "slot id=" + std::to_string(id); }

int frame_shown(int window = 0) {
  RunWindow &w = rwins[window];
  XSync(w.display, False);
  return mmtest::frame_of_pixel(rwh::pixel_at(w.display, w.window, 100, 100), FRAMES);
}

std::string var(const char *name) {
  VarHandle h = VARlocate_variable(VAR_TABLE, name);
  return h == VAR_NONE ? "(none)" : VARget_vvalue(h);
}

void screenshot(const std::string &name) {
  std::string dir = testkit::env("RUNSHOW_SCREENSHOTS");
  if (dir.empty()) return;
  rwh::tool({"/usr/bin/import", "-window", "root", dir + "/" + name});
}

// Overlay icon (type 12): slot 0 the verb, 1 a second verb, 2 and 3 texts.
Flow &overlay(Flow &f, int mode, const std::string &two = "", const std::string &three = "", int second = 0) {
  return f.add(12, "overlay", {verb(mode), verb(second), Flow::text(two), Flow::text(three)});
}

TEST(VideoIcons, ShowSeekPlayAndNumberFramesOfAMovie) {
  ASSERT_FALSE(movie().empty());
  std::vector<int> seen;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    seen.push_back(frame_shown());
    if (seen.size() == 3) screenshot("videoicons.png");
  };
  Flow f;
  f.create("video", "0,0,320,240").set("video");
  overlay(f, 237, "1", movie());                         // source: init, then the movie in this window
  f.probe("loaded");
  f.add(87, "still", {Flow::text("5")}).probe("still");  // Player seek 5
  f.add(84, "play to", {Flow::text("9"), verb(264)});    // playtowait 9
  f.probe("played");
  f.add(109, "frame", {"slot text=\"@FRAME\""});
  f.add(70, "step back", {verb(240)}).probe("stepped");  // Player stepr
  f.add(109, "frame", {"slot text=\"@AFTER\""});
  // A segment: audio off, graphics, seek 3, play to 6.
  f.add(72, "segment", {verb(193), verb(159), Flow::text("3"), Flow::text("6")}).probe("segment");
  rwh::run_flow(f);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 5);
  EXPECT_EQ(seen[2], 9);
  EXPECT_EQ(seen[3], 8);
  // "graph" hides the video: the window keeps the frame last drawn.
  EXPECT_EQ(seen[4], 8);
  EXPECT_EQ(var("@FRAME"), " 9");   // the reply's text, as the player gave it
  EXPECT_EQ(var("@AFTER"), " 8");
}

TEST(VideoIcons, RefusalsAndTheWindowTheOverlayIsBoundTo) {
  ASSERT_FALSE(movie().empty());
  Flow f;
  f.create("one", "0,0,320,240").set("one");
  overlay(f, 237, "1", movie());
  f.add(12, "no mode", {verb(0)});
  overlay(f, 203);                                // not an overlay verb
  overlay(f, 221, "no-such-video.rgb");           // restore of a missing file
  overlay(f, 124, "10,10", "100,80");             // crop
  f.add(87, "still", {Flow::text("ten")});
  f.create("two", "330,0,320,240").set("two");
  overlay(f, 159);                                // graph, from another window: sent all the same
  rwh::run_flow(f);
  EXPECT_EQ(rwh::reports(),
            (std::vector<std::string>{"No Overlay Mode Specified", "Unknown Video Mode", "Can't Find Video File",
                                      "Player FAILURE\n   Invalid Frame (ten)", "Overlay Running In Another Window"}));
}

}  // namespace

int main(int argc, char **argv) {
  // A server of this test's own, on a port nobody else uses.
  setenv("AVHOST_PORT", std::to_string(testkit::free_port()).c_str(), 1);
  return rwh::main_inside_runtime(argc, argv);
}
