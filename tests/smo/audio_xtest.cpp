// Audio objects against the media server: avhost started here stand-alone
// with avpoke standing in for the sound and CD drivers, which writes every
// command it receives. The objects are made in code on a real X server; the
// commands that reach the drivers are what the object sends.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/avclient.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/audio.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/media/mmkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/rtshell.h"

namespace {

Widget parent = nullptr;
std::unique_ptr<mmtest::Server> server;
std::string log_path, sound_dir;

// What the stand-in drivers received, one command a line, without the
// caller number the server puts in front.
std::vector<std::string> received() {
  std::vector<std::string> out;
  std::string text = testkit::read_file(log_path);
  const std::string mark = "received: ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    std::size_t end = text.find('\n', at);
    std::string cmd = text.substr(at + mark.size(), end - at - mark.size());
    std::size_t blank = cmd.find(' ');
    cmd = blank == std::string::npos ? cmd : cmd.substr(blank + 1);
    if (cmd.rfind("Audio init", 0) == 0 || cmd.rfind("CDAudio init", 0) == 0) continue;
    out.push_back(cmd);
  }
  return out;
}

class Audio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("audio_xtest"));
    XtVaSetValues(top_level, XmNwidth, 200, XmNheight, 200, nullptr);
    parent = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, top_level, nullptr);
    XtRealizeWidget(top_level);
    ASSERT_TRUE(rtshell::start_smo());

    // The drivers: "aurix" and "diskel" are avpoke.
    // Removed when the test program ends.
    static testkit::TempDir place;
    const std::string dir = place.path();
    std::string bin = dir + "/drivers";
    mkdir(bin.c_str(), 0700);
    std::string avpoke = testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin/avpoke";
    ASSERT_EQ(symlink(avpoke.c_str(), (bin + "/aurix").c_str()), 0);
    ASSERT_EQ(symlink(avpoke.c_str(), (bin + "/diskel").c_str()), 0);
    log_path = dir + "/avhost.log";
    sound_dir = dir + "/sounds";
    cvModifyPath(PK_AUDIO, sound_dir.c_str());
    const int port = testkit::free_port();
    server = std::make_unique<mmtest::Server>(dir, port, std::vector<std::string>{"-s"}, std::vector<std::string>{},
                                              log_path);
    ASSERT_TRUE(mmtest::point_client_at(port));
    call_avhost_init(top_display, (testkit::env("RUNSHOW_RUNTIME_DIR") + "/system").c_str());
    char reply[1280] = "";
    ASSERT_TRUE(call_avhost_command(top_display, ("avhost binary " + bin).c_str(), reply, sizeof reply)) << reply;
  }
  static void TearDownTestSuite() {
    call_avhost_quit(top_display);
    server.reset();
  }
  void SetUp() override {
    smokit::start_recording();
    SMOAudioReset();
    seen = received().size();
  }
  void TearDown() override {
    SMOsetMessageRecorder(nullptr);
    for (SmoObject *o : made) {
      o->cls->OBJValue(o, 1, 0, nullptr);   // as a page's clearing does
      SMOremoveObjData(o);
      int n = 1;
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
    made.clear();
  }

  SmoObject *make(int cls, std::vector<std::pair<int, std::string>> props = {}) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    made.push_back(o);
    o->width = o->height = 20;
    for (auto &[pos, text] : props) SMOsetPropValue(o, pos, text.c_str());
    EXPECT_NE(SMOAudioCreate(parent, o), 0u);
    return o;
  }
  // Sets the command property as the object icon would.
  static void command(SmoObject *o, const char *word) {
    const int i = smokit::index_of(o, TAG_COMMAND);
    SMOsetPropValue(o, i, word);
    EXPECT_EQ(o->cls->OBJValue(o, 2, i, nullptr), 1);
  }
  // The commands received since the test began.
  std::vector<std::string> sent() {
    auto all = received();
    return std::vector<std::string>(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
  }
  // The driver writes what it received before it answers, but through its
  // own buffered error output: give it a moment.
  bool wait_for(std::size_t n) {
    for (int i = 0; i < 3000 && sent().size() < n; ++i) usleep(10000);
    return sent().size() >= n;
  }
  std::vector<int> events() {
    std::vector<int> v;
    for (int i = 0; CV_QueuedEvent(i); ++i) v.push_back(CV_QueuedEvent(i)->message);
    return v;
  }
  std::size_t seen = 0;
  std::vector<SmoObject *> made;
};

TEST_F(Audio, SampledSoundCommandsAndTheirOrder) {
  // Sound file 7, seek 17, start 18, loops 14; the creation command 2
  // plays at once.
  SmoObject *o = make(21, {{7, "tune.wav"}, {18, "250"}, {14, "2"}, {2, "Play"}});
  XWindowAttributes wa;
  XGetWindowAttributes(top_display, XtWindow(o->widgets[0]), &wa);
  EXPECT_EQ(wa.map_state, IsUnmapped) << "an audio object is never seen at run time";

  const std::string path = sound_dir + "/tune.wav";
  // Right after creation: stop first, then afresh.
  EXPECT_EQ(SMOAudioGetState(o, 105), 4) << "playing";
  command(o, "Pause");
  command(o, "Pause");    // not playing any more: nothing
  command(o, "Resume");
  command(o, "Resume");   // not paused: nothing
  SMOsetPropValue(o, 17, "900");
  command(o, "Seek");
  command(o, "Play");     // after a seek: from the seek position, no stop
  SMOsetPropValue(o, 14, "-3");
  SMOsetPropValue(o, 16, "-1");
  command(o, "Stop");
  command(o, "Play");     // after a stop: afresh again; loops below 1 play once
  std::vector<std::string> want = {
      "Audio stop",
      "Audio playstart " + path + " 250 0 -loop 2",
      "Audio pause",
      "Audio continue",
      "Audio seek 900",
      "Audio play " + path + " 900 0 -loop 2",
      "Audio stop",
      "Audio stop",
      "Audio playstart " + path + " 250 4294967295 -loop 1",
  };
  ASSERT_TRUE(wait_for(want.size()));
  EXPECT_EQ(sent(), want) << testkit::read_file(log_path);
  EXPECT_STREQ(SMOvalText(o, 1), "Play");
}
TEST_F(Audio, AsynchronousPlayCarriesTheHandleAndCompletionRaisesTheEvent) {
  // Completion switch 4 on: the asynchronous form, whatever start-afresh
  // says (a change of the command property clears it: no stop first).
  SmoObject *o = make(21, {{7, "a.aiff"}, {4, "True"}, {10, "3000"}});
  command(o, "Play");
  ASSERT_TRUE(wait_for(1));
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("Audio playasync " + sound_dir + "/a.aiff 0 3000 -loop 1 -object ", 0), 0u) << got[0];
  // Reading the position asks the server and keeps the reply's leading
  // blank; reading the length opens the file with its length in one request.
  char *at = SMOAudioGetValue(o, 15, 0);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::string(at).rfind(" received: ", 0), 0u) << at;
  std::free(at);
  char *length = SMOAudioGetValue(o, 10, 0);
  ASSERT_NE(length, nullptr);
  std::free(length);
  ASSERT_TRUE(wait_for(4));
  got = sent();
  EXPECT_EQ(got[1], "Audio currentposition");
  EXPECT_EQ(got[2], "Audio open " + sound_dir + "/a.aiff");
  EXPECT_EQ(got[3], "Audio length");
  CV_FlushQueue();
  PlayCompleteCB(o);
  EXPECT_EQ(SMOAudioGetState(o, 105), 2) << "stopped";
  EXPECT_EQ(events(), std::vector<int>({8003}));
  CV_FlushQueue();
  SMOsetPropValue(o, 0, "AppSongDone");
  PlayCompleteCB(o);
  EXPECT_EQ(events(), std::vector<int>({8046})) << "an application event name wins";
  CV_FlushQueue();
}

TEST_F(Audio, MidiSendsNothingAndCdSeekWaitsForPlay) {
  SmoObject *midi = make(21, {{23, "MIDI"}});
  command(midi, "Play");
  command(midi, "Pause");
  command(midi, "Seek");
  command(midi, "Stop");
  EXPECT_EQ(SMOAudioGetState(midi, 105), 16);
  EXPECT_FALSE(SMOisSet(midi, 21)) << "no error";

  // CD: seek 16, end 15.
  SmoObject *cd = make(22, {{16, "003:01:00:00"}, {15, "005:00:00:00"}});
  EXPECT_STREQ(SMOvalText(cd, 22), "CD");
  command(cd, "Seek");
  command(cd, "Play");
  ASSERT_TRUE(wait_for(1));
  auto got = sent();
  ASSERT_EQ(got.size(), 1u) << "MIDI and the CD seek send nothing";
  EXPECT_EQ(got[0].rfind("CDAudio CdPlay 003:01:00:00 005:00:00:00 -loop 1 -object ", 0), 0u) << got[0];
}

TEST_F(Audio, FailuresAreStoredAndReported) {
  // A file "NULL": message 65, play fails, the change is refused.
  SmoObject *o = make(21, {{7, "NULL"}, {5, "True"}});
  command(o, "Play");
  EXPECT_EQ(SMOAudioGetState(o, 105), 2);
  const int file = smokit::index_of(o, TAG_FILE);
  EXPECT_EQ(o->cls->OBJValue(o, 2, file, nullptr), 0);
  ASSERT_FALSE(smokit::messages().empty());
  EXPECT_EQ(smokit::messages()[0].id, 65);

  // A command longer than the media client takes is refused there, never
  // cut short, and the refusal is stored in the object: error text 21,
  // status 20, event 8032.
  CV_FlushQueue();
  SMOsetPropValue(o, 17, std::string(1300, '9').c_str());
  command(o, "Seek");
  EXPECT_STREQ(SMOvalText(o, 21), "Command String Too Long");
  EXPECT_STREQ(SMOvalText(o, 20), "0");
  EXPECT_EQ(events(), std::vector<int>({8032}));
  CV_FlushQueue();
  EXPECT_TRUE(sent().empty()) << testkit::read_file(log_path);
}

TEST_F(Audio, CdStatusFields) {
  SmoObject *cd = make(22);
  struct Case {
    const char *reply;
    bool playing;
    const char *first, *end, *third, *track, *position;
  } cases[] = {
      {"a b c 003:02:30:15", true, "a", "b", "c", "003", "003:02:30:15"},
      {"a b c 003:02:30:15", false, "a", "b", "c", "000", "000:02:30:15"},
      {" playing 010:40:00:00 10 002:00:01:02", true, "playing", "010:40:00:00", "10", "002", "002:00:01:02"},
  };
  for (const Case &c : cases) {
    SMOAudioReset();
    if (c.playing) {
      // Any play that the server accepts puts the CD in the playing state.
      SMOsetPropValue(cd, 15, "002:00:00:00");
      command(cd, "Play");
      ASSERT_EQ(SMOAudioGetState(cd, 105), 4);
    }
    SMOAudioParseCdStatusText(cd, c.reply);
    EXPECT_STREQ(SMOvalText(cd, 9), c.first) << c.reply;
    EXPECT_STREQ(SMOvalText(cd, 23), c.end) << c.reply;
    EXPECT_STREQ(SMOvalText(cd, 24), c.third) << c.reply;
    EXPECT_STREQ(SMOvalText(cd, 25), c.track) << c.reply;
    EXPECT_STREQ(SMOvalText(cd, 14), c.position) << c.reply;
  }
  // A long track and position are joined whole.
  SMOAudioReset();
  std::string track(200, '7');
  SMOAudioParseCdStatusText(cd, ("s e t " + track + ":" + std::string(150, '1')).c_str());
  EXPECT_EQ(std::string(SMOvalText(cd, 14)).size(), 3u + 1 + 150) << "stopped: the track reads 000";
  // Missing fields leave their properties as they were.
  SMOAudioParseCdStatusText(cd, "only");
  EXPECT_STREQ(SMOvalText(cd, 9), "only");
  EXPECT_STREQ(SMOvalText(cd, 23), "e");
}

}  // namespace
