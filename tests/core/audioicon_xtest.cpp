// The audio icon against the media server: avhost started here stand-alone
// with avpoke standing in for the audio driver, which writes every command
// it receives. A target is resolved against the audio directory unless it
// names a compact disc or tape device; "stop" keeps its trailing blank;
// an unknown command is reported and nothing is sent.
#include "tests/core/qdflow.h"

#include <sys/stat.h>

#include <memory>

#include "lib/avclient.h"
#include "lib/pathfile.h"
#include "tests/media/mmkit.h"

namespace {

using flowkit::get;
constexpr std::uint16_t T_AUDIO = 5, T_PAUSE = 85;
constexpr std::uint16_t PLAYALL = 200, PLAYSTART = 206, STOP = 241, RECORD = 216, BEST = 106;

// What the stand-in driver received, one command a line.
std::vector<std::string> received(const std::string &log) {
  std::vector<std::string> out;
  std::string text = testkit::read_file(log);
  const std::string mark = "received: ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    std::size_t end = text.find('\n', at);
    std::string cmd = text.substr(at + mark.size(), end - at - mark.size());
    // Without the caller number the server puts in front.
    std::size_t blank = cmd.find(' ');
    out.push_back(blank == std::string::npos ? cmd : cmd.substr(blank + 1));
  }
  return out;
}

// avhost started stand-alone with `env` added to its environment, its
// reports in `log`, and this program's client pointed at it; none when it
// does not listen. Every server of this program takes the same port: the
// client keeps the address it first resolved.
std::unique_ptr<mmtest::Server> start_server(const std::string &log, const std::vector<std::string> &env) {
  static const int port = testkit::free_port();
  auto server = std::make_unique<mmtest::Server>(rwh::tmp().path(), port, std::vector<std::string>{"-s"}, env, log);
  if (!mmtest::point_client_at(port)) server.reset();
  return server;
}

TEST(AudioIcon, CommandsReachTheDriver) {
  flowkit::load_messages();
  // The driver directory: "aurix" is avpoke.
  std::string bin = rwh::tmp().file("drivers");
  mkdir(bin.c_str(), 0700);
  std::string avpoke = testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin/avpoke";
  ASSERT_EQ(symlink(avpoke.c_str(), (bin + "/aurix").c_str()), 0);
  std::string log = rwh::tmp().file("avhost.log");
  const auto server = start_server(log, {});
  ASSERT_TRUE(server);
  std::string audio_dir = rwh::tmp().file("sounds");
  cvModifyPath(PK_AUDIO, audio_dir.c_str());
  char reply[1280] = "";
  ASSERT_TRUE(call_avhost_command(top_display, ("avhost binary " + bin).c_str(), reply, sizeof reply)) << reply;

  Flow f;
  f.add(T_AUDIO, {T("  song.aiff"), W(PLAYALL), W(0)});
  f.add(T_AUDIO, {T("CDAudio track 2"), W(PLAYALL), W(0)});
  f.add(T_AUDIO, {T("dat:1"), W(PLAYALL), W(0)});
  f.add(T_AUDIO, {T("take.aiff"), W(RECORD), W(BEST)});
  f.add(T_AUDIO, {T("ignored"), W(STOP), W(0)});
  f.add(T_AUDIO, {T("x"), W(123), W(0)});
  for (std::size_t i = 1; i < f.file.icons.size(); ++i) f[static_cast<int>(i)].next = static_cast<std::uint16_t>(i + 1);
  run_course(f);
  rwh::pump_until([&] { return received(log).size() >= 7; }, 20000);

  std::vector<std::string> want = {
      "Audio init",
      "Audio playall " + audio_dir + "/song.aiff",
      "Audio playall CDAudio track 2",
      "Audio playall dat:1",
      "Audio record " + audio_dir + "/take.aiff best",
      "Audio stop ",   // the icon's, with the blank of its empty argument
      "Audio stop",    // the end of the run stops every device
  };
  EXPECT_EQ(received(log), want) << testkit::read_file(log);
  ASSERT_EQ(rwh::reports().size(), 1u);
  EXPECT_EQ(rwh::reports()[0], "Invalid Audio Command - '123'");

  call_avhost_quit(top_display);
}

// The real sound driver behind the server, playing into ALSA's file PCM
// over the null PCM (no sound card, nothing paced): the file holds exactly
// the sound's samples, then only the zeros that fill the last period.
TEST(AudioIcon, PlaysTheExactSamplesThroughTheSoundDriver) {
  flowkit::load_messages();
  const std::string dir = rwh::tmp().file("exact");
  const std::string bin = dir + "/drivers", home = dir + "/home", sounds = dir + "/sounds";
  for (const std::string &d : {dir, bin, home, sounds}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
  const std::string aurix = testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin/aurix";
  ASSERT_EQ(symlink(aurix.c_str(), (bin + "/aurix").c_str()), 0);
  testkit::write_file(home + "/.asoundrc",
                      "pcm.out { type file slave.pcm null file \"" + dir + "/out.raw\" format \"raw\" }\n");
  testkit::RunResult made = testkit::run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16",
                                          sounds + "/tone.wav", "synth", "0.5", "sine", "440"});
  ASSERT_EQ(made.status, 0) << made.err;
  testkit::RunResult raw = testkit::run({"/usr/bin/sox", sounds + "/tone.wav", "-t", "raw", "-e", "signed", "-b",
                                         "16", "-L", dir + "/tone.raw"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  const std::string samples = testkit::read_file(dir + "/tone.raw");
  ASSERT_EQ(samples.size(), 8000u);   // half a second of 16-bit samples at 8 kHz

  const auto server = start_server(dir + "/avhost.log", {"HOME=" + home, "AURIX_PCM=out"});
  ASSERT_TRUE(server);
  cvModifyPath(PK_AUDIO, sounds.c_str());
  char reply[1280] = "";
  ASSERT_TRUE(call_avhost_command(top_display, ("avhost binary " + bin).c_str(), reply, sizeof reply)) << reply;

  // The play goes on while the flow pauses; the end of the run stops it.
  Flow f;
  const int play = f.add(T_AUDIO, {T("tone.wav"), W(PLAYSTART), W(0)});
  const int pause = f.add(T_PAUSE, {T("1")});
  f[play].next = static_cast<std::uint16_t>(pause);
  run_course(f);
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports()[0];

  const std::string out = testkit::read_file(dir + "/out.raw");
  ASSERT_GE(out.size(), samples.size()) << testkit::read_file(dir + "/avhost.log");
  EXPECT_TRUE(out.compare(0, samples.size(), samples) == 0) << "output differs from the samples";
  EXPECT_EQ(out.find_first_not_of('\0', samples.size()), std::string::npos) << "more than zeros after the samples";

  call_avhost_quit(top_display);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
