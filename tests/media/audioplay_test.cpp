// The sound player against an ALSA PCM that holds the last of the sound
// for as long as the test likes (tests/support/alsahold.cpp): a pause that
// comes when all the sound has been handed to the output, while its last
// part is still to be heard, is honoured like any other. The output drops
// what it holds, no completion comes while the play is paused, and after
// the resume the held part is played again and the play completes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "media/audioplay.h"
#include "tests/support/testkit.h"

namespace {

constexpr long RATE = 8000, FRAMES = 4000, HELD = 256;

// The output's record: how many frames it was given in all, and how many
// times it was stopped.
struct Record {
  long given = 0;
  int stops = 0;
};
Record record_of(const std::string &log) {
  Record r;
  std::istringstream lines(testkit::read_file(log));
  std::string word;
  while (lines >> word) {
    if (word == "given") lines >> r.given;
    if (word == "stop") ++r.stops;
  }
  return r;
}

// Looks until `done` holds; false after the guard's seconds.
template <class Done>
bool eventually(Done done, double seconds = 10) {
  for (int i = 0; i < seconds * 100; ++i, usleep(10000))
    if (done()) return true;
  return done();
}

bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

TEST(AudioPlayer, APauseWhileTheLastOfTheSoundIsHeardIsHonoured) {
  testkit::TempDir dir;
  const std::string hold = dir.file("hold"), log = dir.file("log"), home = dir.file("home");
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  testkit::write_file(home + "/.asoundrc", "pcm_type.hold { lib \"" + testkit::env("ALSA_HOLD_MODULE") +
                                               "\" }\npcm.held { type hold hold \"" + hold + "\" log \"" + log +
                                               "\" }\n");
  // Read by ALSA when it is first used, which is below.
  setenv("HOME", home.c_str(), 1);
  const std::string tone = dir.file("tone.wav");
  testkit::RunResult made = testkit::run({"/usr/bin/sox", "-n", "-r", std::to_string(RATE), "-c", "1", "-b", "16",
                                          tone, "synth", "0.5", "sine", "440"});
  ASSERT_EQ(made.status, 0) << made.err;
  testkit::write_file(hold, "");

  AudioPlayer player("held");
  ASSERT_EQ(player.play({{tone, 0, 0}}, 1, 7, true), "");
  // All of it handed over; its last part is held unheard.
  ASSERT_TRUE(eventually([&] { return record_of(log).given == FRAMES; })) << testkit::read_file(log);
  const int stops = record_of(log).stops;
  ASSERT_TRUE(player.pause());
  // Honoured: the output is stopped and drops what it holds.
  EXPECT_TRUE(eventually([&] { return record_of(log).stops > stops; }, 5)) << testkit::read_file(log);
  // The output would play it all now; nothing plays while paused.
  unlink(hold.c_str());
  EXPECT_FALSE(readable(player.done_fd(), 300)) << "completed while paused";
  EXPECT_TRUE(player.active());
  EXPECT_EQ(player.position_ms(), (FRAMES - HELD) * 1000 / RATE);

  ASSERT_TRUE(player.resume());
  ASSERT_TRUE(readable(player.done_fd(), 10000)) << "no completion after the resume";
  unsigned long token = 0;
  ASSERT_EQ(read(player.done_fd(), &token, sizeof token), static_cast<ssize_t>(sizeof token));
  EXPECT_EQ(token, 7u);
  // The part that was dropped was given again, and nothing else.
  EXPECT_EQ(record_of(log).given, FRAMES + HELD) << testkit::read_file(log);
}

}  // namespace
