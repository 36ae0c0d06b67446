// The sound driver behind a real media server, playing into ALSA's file PCM
// (over the null PCM, so no sound card is needed and nothing is paced): the
// PCM's file must hold exactly the samples of the part of the sound asked
// for, as aplay writes them; recording reads the file PCM's input file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>

#include "tests/media/mmkit.h"
#include "tests/support/testkit.h"

namespace {

using namespace mmtest;

// Samples of a WAV or AIFF as 16-bit little-endian, by sox.
std::string samples_of(const std::string &sound, const std::string &raw) {
  testkit::RunResult r = testkit::run({"/usr/bin/sox", sound, "-t", "raw", "-e", "signed", "-b", "16", "-L", raw});
  EXPECT_EQ(r.status, 0) << r.err;
  return testkit::read_file(raw);
}

class Aurix : public testing::Test {
 protected:
  testkit::TempDir dir;
  std::string drivers = dir.file("drivers");
  int port = free_port();

  void SetUp() override {
    ASSERT_EQ(mkdir(drivers.c_str(), 0700), 0);
    for (const char *driver : {"aurix", "diskel"})
      ASSERT_EQ(symlink((bin_dir() + "/" + driver).c_str(), (drivers + "/" + driver).c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
    testkit::write_file(dir.file("home/.asoundrc"),
                        "pcm.out { type file slave.pcm null file \"" + dir.file("out.raw") +
                            "\" format \"raw\" }\n"
                            "pcm.cap { type file slave.pcm null file \"/dev/null\" infile \"" +
                            dir.file("in.raw") + "\" format \"raw\" }\n");
  }
  // A tone made by sox: `spec` is its format options, e.g. {"-r", "8000"}.
  std::string tone(const std::string &name, std::vector<std::string> spec, const std::string &seconds,
                   const std::string &freq = "440") {
    std::vector<std::string> argv{"/usr/bin/sox", "-n"};
    argv.insert(argv.end(), spec.begin(), spec.end());
    for (const char *a : {"-c", "1", "-b", "16"}) argv.push_back(a);
    argv.insert(argv.end(), {dir.file(name), "synth", seconds, "sine", freq});
    testkit::RunResult r = testkit::run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file(name);
  }
  Server start() {
    return Server(drivers, port, {"-s"},
                  {"HOME=" + dir.file("home"), "AURIX_PCM=out", "AURIX_CAPTURE=cap", "DISKEL_DISC=" + dir.file("disc")});
  }
  void prepare(Client &c) {
    ASSERT_TRUE(c.connected());
    ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
    ASSERT_EQ(c.ask("Audio init"), "Audio 0");
  }
  // The PCM's file once it holds at least `size` bytes and stops growing.
  std::string output(std::size_t size) {
    std::string out;
    for (int i = 0; i < 600; ++i, usleep(50000)) {
      out = testkit::read_file(dir.file("out.raw"));
      if (out.size() >= size) break;
    }
    return out;
  }
};

// The output holds `expect` and then only the zeros that fill the last period.
void expect_played(const std::string &out, const std::string &expect) {
  ASSERT_GE(out.size(), expect.size());
  EXPECT_TRUE(out.compare(0, expect.size(), expect) == 0) << "output differs from the samples";
  EXPECT_EQ(out.find_first_not_of('\0', expect.size()), std::string::npos) << "more than zeros after the samples";
}

TEST_F(Aurix, PlaysTheSamplesOfWavAndAiffExactly) {
  std::string wav = tone("tone.wav", {"-r", "22050"}, "1");
  std::string aiff = tone("tone.aiff", {"-r", "8000"}, "0.5", "300");
  Server server = start();
  Client c(port);
  prepare(c);
  EXPECT_EQ(c.ask("Audio open " + wav), "Audio 0");
  EXPECT_EQ(c.ask("Audio length"), "Audio 0 - 1000");
  EXPECT_EQ(c.ask("Audio length " + aiff), "Audio 0 - 500");

  EXPECT_EQ(c.ask("Audio playasync " + wav + " 0 4294967295 -loop 1 -object 77"), "Audio 0");
  EXPECT_EQ(c.next(10), "playasync 3 - Audio 77");
  std::string wav_samples = samples_of(wav, dir.file("wav.raw"));
  expect_played(output(wav_samples.size()), wav_samples);

  // aplay, through the same PCM, writes the same samples.
  testkit::RunResult r = testkit::run({"/usr/bin/aplay", "-q", "-D", "out", wav}, "", {"HOME=" + dir.file("home")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_played(testkit::read_file(dir.file("out.raw")), wav_samples);

  // AIFF samples are big-endian in the file and native on the way out.
  EXPECT_EQ(c.ask("Audio playasync " + aiff + " 0 0 -loop 1 -object 78"), "Audio 0");
  EXPECT_EQ(c.next(10), "playasync 3 - Audio 78");
  std::string aiff_samples = samples_of(aiff, dir.file("aiff.raw"));
  expect_played(output(aiff_samples.size()), aiff_samples);
}

TEST_F(Aurix, PlaysThePartAskedForAsOftenAsAsked) {
  // 8000 frames a second: 250 ms are 2000 frames, 4000 bytes.
  std::string wav = tone("part.wav", {"-r", "8000"}, "1");
  std::string all = samples_of(wav, dir.file("part.raw"));
  struct Case {
    const char *args;
    std::string expect;
  } cases[] = {
      {" 250 500 -loop 1", all.substr(4000, 4000)},
      {" 750 4294967295 -loop 2", all.substr(12000) + all.substr(12000)},
      {" 900 0 -loop 0", all.substr(14400)},   // a loop count below 1 plays once
  };
  Server server = start();
  Client c(port);
  prepare(c);
  unsigned handle = 1;
  for (const Case &k : cases) {
    unlink(dir.file("out.raw").c_str());
    std::string h = std::to_string(handle++);
    EXPECT_EQ(c.ask("Audio playasync " + wav + k.args + " -object " + h), "Audio 0") << k.args;
    EXPECT_EQ(c.next(10), "playasync 3 - Audio " + h) << k.args;
    expect_played(output(k.expect.size()), k.expect);
  }
}

TEST_F(Aurix, PhrasesPlayInTheOrderNamed) {
  std::string one = samples_of(tone("one.wav", {"-r", "8000"}, "0.25", "300"), dir.file("one.raw"));
  std::string two = samples_of(tone("two.wav", {"-r", "8000"}, "0.25", "600"), dir.file("two.raw"));
  testkit::write_file(dir.file("list.txt"), "# two phrases\none.wav\n\n" + dir.file("two.wav") + "\n");
  Server server = start();
  Client c(port);
  prepare(c);
  EXPECT_EQ(c.ask("Audio playphrases " + dir.file("1")), "Audio 1 - Invalid Phrase (1)");
  EXPECT_EQ(c.ask("Audio loadphrases " + dir.file("list.txt")), "Audio 0 - 2");
  EXPECT_EQ(c.ask("Audio playphrases " + dir.file("2,1")), "Audio 0");
  expect_played(output(two.size() + one.size()), two + one);
  EXPECT_EQ(c.ask("Audio playphrases " + dir.file("1,3")), "Audio 1 - Invalid Phrase (3)");
}

TEST_F(Aurix, RecordsIntoAFileThatAppearsWhole) {
  std::string input = samples_of(tone("in.wav", {"-r", "22050"}, "0.5"), dir.file("in.raw"));
  std::string target = dir.file("rec.wav");
  testkit::write_file(target, "an older recording");
  Server server = start();
  Client c(port);
  prepare(c);
  EXPECT_EQ(c.ask("Audio record " + target + " good"), "Audio 0");
  usleep(800000);
  // Until the recording ends the older file stays as it was.
  EXPECT_EQ(testkit::read_file(target), "an older recording");
  EXPECT_EQ(c.ask("Audio stop "), "Audio 0");
  std::string recorded = samples_of(target, dir.file("rec.raw"));
  ASSERT_GE(recorded.size(), input.size());
  EXPECT_EQ(recorded.substr(0, input.size()), input);
  EXPECT_EQ(c.ask("Audio length " + target).substr(0, 10), "Audio 0 - ");
  // Nothing of the temporary file is left beside it.
  testkit::RunResult ls = testkit::run({"/bin/ls", dir.path()});
  EXPECT_EQ(ls.out.find("rec.wav."), std::string::npos) << ls.out;
  EXPECT_EQ(c.ask("Audio record /no/such/dir/x.wav"), "Audio 1 - Cannot Create Sound File\n   /no/such/dir/x.wav: "
                                                         "No such file or directory");
}

TEST_F(Aurix, BadCommandsAndFilesAreRefusedWithTheirReason) {
  std::string wav = tone("ok.wav", {"-r", "8000"}, "0.1");
  testkit::write_file(dir.file("text.wav"), "this is not a sound\n");
  Server server = start();
  Client c(port);
  prepare(c);
  struct Case {
    std::string command, reply;
  } cases[] = {
      {"Audio length", "Audio 1 - No Sound File Open"},
      {"Audio play", "Audio 1 - No Sound File Given"},
      {"Audio playasync " + wav + " 0 0 -loop 1", "Audio 1 - No Object Handle"},
      {"Audio playasync " + wav + " 0 0 -loop", "Audio 1 - Invalid Option"},
      {"Audio play " + wav + " ten", "Audio 1 - Invalid Position (ten)"},
      {"Audio seek -5", "Audio 1 - Invalid Position (-5)"},
      {"Audio seek", "Audio 1 - Invalid Position ()"},
      {"Audio PLAY " + wav, "Audio 1 - Unrecognized Command (PLAY)"},
      {"Audio pause", "Audio 0"},      // nothing plays: nothing to pause
      {"Audio continue", "Audio 0"},
      {"Audio currentposition", "Audio 0 - 0"},
  };
  for (const Case &k : cases) EXPECT_EQ(c.ask(k.command), k.reply) << k.command;
  for (const std::string &bad : {dir.file("text.wav"), dir.file("missing.wav")}) {
    std::string r = c.ask("Audio open " + bad);
    EXPECT_EQ(r.rfind("Audio 1 - Cannot Open Sound File\n   " + bad + ": ", 0), 0u) << r;
    r = c.ask("Audio playasync " + bad + " 0 0 -loop 1 -object 5");
    EXPECT_EQ(r.rfind("Audio 1 - Cannot Open Sound File\n   " + bad + ": ", 0), 0u) << r;
  }
  EXPECT_EQ(c.next(0.5), "<none>");   // a play that never started never completes
}

// The CD driver plays a directory of track files as its disc, through the
// same PCM.
TEST_F(Aurix, DiscOfTrackFilesPlaysTheRangeAsked) {
  ASSERT_EQ(mkdir(dir.file("disc").c_str(), 0700), 0);
  std::string track[3];
  const char *names[3] = {"disc/01.wav", "disc/02.aiff", "disc/03.wav"};
  for (int t = 0; t < 3; ++t)
    track[t] = samples_of(tone(names[t], {"-r", "8000"}, "0.5", std::to_string(300 + 200 * t)), dir.file("t.raw"));
  testkit::write_file(dir.file("disc/notes.txt"), "not a track\n");
  Server server = start();
  Client c(port);
  ASSERT_TRUE(c.connected());
  ASSERT_EQ(c.ask("avhost binary " + drivers), "avhost 0");
  EXPECT_EQ(c.ask("CDAudio init"), "CDAudio 0");
  // 0.5 s are 37 CD frames of 1/75 s.
  EXPECT_EQ(c.ask("CDAudio CdStatus"), "CDAudio 0 - stopped 003:00:00:37 3 001:00:00:00");
  struct Case {
    std::string range, expect;
  } cases[] = {
      {"002:00:00:00 003:00:00:00", track[1]},
      {"", track[0] + track[1] + track[2]},
      // From 0.4 s into track 1 (30 frames: 3,200 samples) to the disc's end.
      {"001:00:00:30 ", track[0].substr(6400) + track[1] + track[2]},
      {"003:00:00:15 003:00:00:30", track[2].substr(3200, 3200)},
  };
  unsigned handle = 50;
  for (const Case &k : cases) {
    unlink(dir.file("out.raw").c_str());
    std::string h = std::to_string(handle++);
    EXPECT_EQ(c.ask("CDAudio CdPlay " + k.range + (k.range.empty() ? "" : " ") + "-loop 1 -object " + h), "CDAudio 0")
        << k.range;
    EXPECT_EQ(c.next(10), "playasync 3 - CDAudio " + h) << k.range;
    expect_played(output(k.expect.size()), k.expect);
  }
  struct Bad {
    std::string command, reply;
  } bad[] = {
      {"CDAudio CdPlay 1:2 -loop 1 -object 1", "CDAudio 1 - Invalid CD Position (1:2)"},
      {"CDAudio CdPlay 007:00:00:00 -loop 1 -object 1", "CDAudio 1 - No Track 7"},
      {"CDAudio CdPlay 002:00:00:00 001:00:00:00 -loop 1 -object 1", "CDAudio 1 - Empty CD Range"},
      {"CDAudio CdPlay 001:00:00:75 -loop 1 -object 1", "CDAudio 1 - Invalid CD Position (001:00:00:75)"},
      {"CDAudio cdplay", "CDAudio 1 - Unrecognized Command (cdplay)"},
  };
  for (const Bad &k : bad) EXPECT_EQ(c.ask(k.command), k.reply) << k.command;
  EXPECT_EQ(c.ask("CDAudio CdStop"), "CDAudio 0");
}

}  // namespace
