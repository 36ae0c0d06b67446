// Server mode through real pipes, as an embedding program drives it: run
// requests answered after the file ran, errors answered (a file that
// cannot be loaded once its report is) and service going on, a request
// during a run, the end request, a record in pieces, a text without its
// NUL, and a parent that takes no replies.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "core/server.h"
#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace {

constexpr std::uint16_t T_PAUSE = 85, T_PROGRAM = 90;

// A flow that touches `marker` (through a program icon that waits) after a
// pause of `seconds`; and `started` first, when given.
std::string flow(const std::string &path, const std::string &marker, int seconds = 0, const std::string &started = "") {
  auto touch = [](const std::string &file, std::uint16_t next = qdw::NONE) {
    qdw::Icon icon;
    icon.type = T_PROGRAM;
    icon.name = "EXEC/W";
    qdw::Slot c;
    c.data = "/usr/bin/touch " + file;
    icon.slots.push_back(c);
    icon.next = next;
    return icon;
  };
  qdw::File f;
  if (!started.empty()) f.icons.push_back(touch(started, 2));
  qdw::Icon pause;
  pause.type = T_PAUSE;
  pause.name = "pause";
  qdw::Slot s;
  s.data = std::to_string(seconds);
  pause.slots.push_back(s);
  pause.next = static_cast<std::uint16_t>(f.icons.size() + 2);
  f.icons.push_back(pause);
  f.icons.push_back(touch(marker));
  testkit::write_file(path, qdw::write(f));
  return path;
}

// The report of a file that cannot be read waits in its dialog (titled " ")
// until a person presses Return, as one would.
bool answer_report(double timeout_s = 15) { return runkit::keys_to(" ", "Return", timeout_s); }

// The report box's window once it shows (its title is a blank); 0 when
// none shows.
Window report_window(double timeout_s = 30) {
  const std::string id = runkit::find_window(" ", timeout_s);
  return id.empty() ? 0 : std::stoul(id);
}

class Server : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  int to_child = -1, from_child = -1;
  runkit::Child program;

  void SetUp() override {
    int req[2], rep[2];
    ASSERT_EQ(pipe(req), 0);
    ASSERT_EQ(pipe(rep), 0);
    const std::string out = dir.file("stdout");
    const pid_t pid = fork();
    if (pid == 0) {
      if (!std::freopen(out.c_str(), "a", stdout)) _exit(126);
      dup2(req[0], 10);
      dup2(rep[1], 11);
      for (int fd : {req[0], req[1], rep[0], rep[1]}) close(fd);
      std::string bin = testkit::env("RUNSHOW_BIN");
      execl(bin.c_str(), bin.c_str(), "-server", "-inpipe", "10", "-outpipe", "11", static_cast<char *>(nullptr));
      _exit(127);
    }
    program = runkit::Child(pid);
    close(req[0]);
    close(rep[1]);
    to_child = req[1];
    from_child = rep[0];
  }
  void TearDown() override {
    if (to_child >= 0) close(to_child);
    if (from_child >= 0) close(from_child);
    program.stop();
  }
  void send(int code, const std::string &text, bool with_nul = true) {
    CvComRec r{};
    r.code = code;
    std::memcpy(r.text, text.data(), std::min(text.size(), sizeof r.text));
    if (with_nul) r.text[std::min(text.size(), sizeof r.text - 1)] = '\0';
    ASSERT_EQ(write(to_child, &r, sizeof r), static_cast<ssize_t>(sizeof r));
  }
  // The next reply as "code text", or "none" after the time.
  std::string reply(double seconds = 15) {
    CvComRec r{};
    std::size_t got = 0;
    auto *p = reinterpret_cast<char *>(&r);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (got < sizeof r) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      pollfd pf{from_child, POLLIN, 0};
      if (left <= 0 || poll(&pf, 1, left) <= 0) return "none";
      ssize_t n = read(from_child, p + got, sizeof r - got);
      if (n <= 0) return "eof";
      got += static_cast<std::size_t>(n);
    }
    return std::to_string(r.code) + " " + std::string(r.text, strnlen(r.text, sizeof r.text));
  }
  int exit_status(double seconds) { return program.wait(seconds); }
};

TEST_F(Server, RequestsRepliesAndErrors) {
  std::string marker = dir.file("ran");
  std::string a = flow(dir.file("a.qd"), marker);
  send(SERVER_RUN, a);
  EXPECT_EQ(reply(), "100 " + a);
  EXPECT_TRUE(testkit::file_exists(marker));   // replied after the file really ran
  send(SERVER_RUN, dir.file("missing.qd"));
  EXPECT_TRUE(answer_report());
  EXPECT_EQ(reply(), "999 PRESENT SERVER: Unable to load/execute QD file");
  send(5, "x");
  EXPECT_EQ(reply(), "999 PRESENT SERVER: Received Bad Command");
  // A record that the pipe delivers in pieces is gathered whole.
  CvComRec r{};
  r.code = SERVER_RUN;
  std::snprintf(r.text, sizeof r.text, "%s", a.c_str());
  ASSERT_EQ(write(to_child, &r, 100), 100);
  usleep(200000);
  ASSERT_EQ(write(to_child, reinterpret_cast<char *>(&r) + 100, sizeof r - 100), static_cast<ssize_t>(sizeof r - 100));
  EXPECT_EQ(reply(), "100 " + a);
  send(SERVER_QUIT, "");
  EXPECT_EQ(exit_status(30), 0);
  EXPECT_EQ(reply(1), "eof");   // no reply to the end request
}

// A file that cannot be loaded is reported first, in one box or in two one
// after the other (the same box shown again), and its 999 is written only
// once the person has answered the last: while a box waits there is no
// reply. Service goes on after it.
TEST_F(Server, AnUnloadableFileIsAnsweredAfterItsReport) {
  const std::string text = dir.file("notes.txt");
  testkit::write_file(text, "A text, shorter than a QD file's header.\n");
  struct Case {
    const char *what;
    std::string file;
    int boxes;
  } cases[] = {{"a missing file", dir.file("missing.qd"), 1}, {"a short text", text, 2}};
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  struct Closer {
    Display *d;
    ~Closer() { XCloseDisplay(d); }
  } closer{display};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    send(SERVER_RUN, c.file);
    const Window box = report_window();
    ASSERT_NE(box, 0u) << "no report box";
    XSelectInput(display, box, StructureNotifyMask);
    XSync(display, False);
    int boxes = 0;
    for (bool shown = true; shown;) {
      ++boxes;
      pollfd pending{from_child, POLLIN, 0};
      EXPECT_EQ(poll(&pending, 1, 0), 0) << "a reply while box " << boxes << " waits";
      testkit::run({"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(box)}, "", {}, 5);
      usleep(200000);
      testkit::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "Return"}, "", {}, 5);
      // The box goes; it shows again for a further report, or the reply
      // comes. (The time is a guard against a hang.)
      bool gone = false;
      shown = false;
      for (int i = 0; i < 600 && !shown; ++i) {
        while (XPending(display)) {
          XEvent e;
          XNextEvent(display, &e);
          if (e.xany.window != box) continue;
          if (e.type == UnmapNotify) gone = true;
          if (e.type == MapNotify && gone) shown = true;
        }
        pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {from_child, POLLIN, 0}};
        if (!shown && gone && poll(&ready[1], 1, 0) > 0) break;
        poll(ready, 2, 100);
      }
      ASSERT_TRUE(gone) << "box " << boxes << " did not go on Return";
      ASSERT_LE(boxes, 3);
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(reply(), "999 PRESENT SERVER: Unable to load/execute QD file");
    XSelectInput(display, box, NoEventMask);
  }
  const std::string marker = dir.file("ran");
  const std::string a = flow(dir.file("a.qd"), marker);
  send(SERVER_RUN, a);
  EXPECT_EQ(reply(), "100 " + a);
}

TEST_F(Server, RequestDuringARunIsServedAfterIt) {
  // The slow run pauses 60 s: its reply comes before that only when the
  // request ended it.
  std::string slow = flow(dir.file("slow.qd"), dir.file("slow_ran"), 60, dir.file("slow_started"));
  std::string quick = flow(dir.file("quick.qd"), dir.file("quick_ran"));
  send(SERVER_RUN, slow);
  for (int i = 0; i < 400 && !testkit::file_exists(dir.file("slow_started")); ++i) usleep(50000);
  ASSERT_TRUE(testkit::file_exists(dir.file("slow_started")));
  send(SERVER_RUN, quick);
  EXPECT_EQ(reply(30), "100 " + quick);
  EXPECT_EQ(reply(30), "100 " + slow);
  EXPECT_TRUE(testkit::file_exists(dir.file("quick_ran")));
  EXPECT_FALSE(testkit::file_exists(dir.file("slow_ran")));   // its run was ended
}

TEST_F(Server, EndRequestDuringARunAndCutTexts) {
  // A text without its NUL is taken to its 255th character.
  std::string prefix = dir.path() + "/";
  std::string name = prefix + std::string(255 - prefix.size(), 'q');
  flow(name, dir.file("long_ran"));
  send(SERVER_RUN, name + "Z", false);
  EXPECT_EQ(reply(), "100 " + name);
  std::string slow = flow(dir.file("slow.qd"), dir.file("slow_ran"), 30);
  send(SERVER_RUN, slow);
  usleep(1000000);
  send(SERVER_QUIT, "");
  EXPECT_EQ(exit_status(30), 0);
  EXPECT_EQ(reply(1), "eof");
}

// A parent that leaves its replies unread, or has closed its end of the
// reply pipe: the program says so and ends with status 1, rather than wait
// for ever on the full pipe or die of the broken pipe without a word. Each
// bad command is answered at once, with no report box.
TEST_F(Server, AParentThatTakesNoRepliesEndsTheService) {
  struct Case {
    const char *what;
    bool closed;
    std::string why;
  } cases[] = {{"the parent never reads", false, "The parent has read no reply for 15 seconds."},
               {"the parent closed its end", true, "Broken pipe"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) {
      TearDown();
      unlink(dir.file("stdout").c_str());
      SetUp();
    }
    if (c.closed) {
      close(from_child);
      from_child = -1;
    } else {
      // A pipe of one page, which a few replies fill.
      ASSERT_GT(fcntl(from_child, F_SETPIPE_SZ, 4096), 0);
    }
    // Enough to fill the pipe; one when the program ends at the first.
    for (int i = 0; i < (c.closed ? 1 : 40); ++i) send(12345, "");
    EXPECT_EQ(exit_status(60), 1);
    const std::string out = testkit::read_file(dir.file("stdout"));
    EXPECT_NE(out.find("Error writting to parents PIPE... Exiting now.\n" + c.why + "\n"), std::string::npos) << out;
  }
}

TEST_F(Server, ParentGoneEndsTheProgram) {
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(30), 0);
}

// The parent goes away while the report of a file that cannot be read waits
// for OK (or while a run goes on): nobody will answer, and the program ends.
TEST_F(Server, ParentGoneDuringAReportOrARunEndsTheProgram) {
  send(SERVER_RUN, dir.file("missing.qd"));
  ASSERT_NE(report_window(15), 0u) << "no report dialog";
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(30), 0);

  close(from_child);
  SetUp();
  send(SERVER_RUN, flow(dir.file("slow.qd"), dir.file("slow_ran"), 30));
  usleep(1500000);
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(30), 0);
  EXPECT_FALSE(testkit::file_exists(dir.file("slow_ran")));
}

}  // namespace
