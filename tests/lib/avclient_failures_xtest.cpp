// What a caller of the media client is told when a command cannot be
// carried out, and what a reply's words make of its text and result: one
// row per situation, each in a process of its own (the client is one per
// program and remembers a lost connection for good), against a scripted
// server of the test's own on a loopback port that notes every request.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "lib/avclient.h"
#include "lib/mmproto.h"
#include "tests/media/mmkit.h"
#include "tests/support/rtshell.h"

namespace {

// Serves one client and appends each request (without its process number)
// as a line to `log`, before it answers:
//   "<device> say <reply>"  answers <reply> as it stands;
//   "<device> vanish"       ends the server without an answer;
//   "<device> playasync ... <handle>"  sends the completion of <handle> on
//                           <device>, then "<device> 0";
//   anything else           "<device> 0".
[[noreturn]] void serve(int listener, const std::string &log) {
  const int c = accept(listener, nullptr, nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  MMFramer framer;
  char buf[2048];
  ssize_t n;
  while ((n = read(c, buf, sizeof buf)) > 0) {
    framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
      std::string text = m;
      stripMMhandle(text);
      const std::string line = text + "\n";
      if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      std::istringstream words(text);
      std::string device, verb;
      words >> device >> verb;
      if (verb == "vanish") _exit(0);
      if (verb == "say") {
        mm_write_message(c, text.substr(text.find(" say ") + 5));
        return;
      }
      if (verb == "playasync") mm_write_message(c, "playasync 3 - " + device + " " + text.substr(text.rfind(' ') + 1));
      mm_write_message(c, device + " 0");
    });
  }
  _exit(0);
}

// The command a completion callback sends while the client waits for the
// reply to another, and what it got.
struct Inner {
  std::string command;
  int result = -1;
  std::string reply;
};
Inner &inner() {
  static Inner i;
  return i;
}
void send_inner(int) {
  char reply[1280] = "untouched";
  inner().result = call_avhost(top_display, inner().command.c_str(), reply, sizeof reply);
  inner().reply = reply;
}
constexpr int HANDLE = 42;

struct Step {
  std::string command;
  int result;
  std::string reply;
  // Sent by a completion callback while the client waits for the reply
  // to an "Audio playasync" of its own (which must still succeed).
  bool during_a_wait = false;
};
struct Row {
  const char *situation;
  const char *env;   // a variable set before the client starts, or null
  std::vector<Step> steps;
  // The requests the server got, in order ("$SRC" the source directory);
  // not looked at when `log_checked` is false.
  std::vector<std::string> log;
  bool log_checked = true;
};

const std::vector<std::string> SET_UP = {"avhost binary $SRC/../bin", "avhost source $SRC", "avhost init $SRC"};
std::vector<std::string> set_up_and(std::vector<std::string> more) {
  std::vector<std::string> all = SET_UP;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}
std::string many_commands(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += i ? "|Audio a" : "Audio a";
  return line;
}

// The replies of n commands answered "<device> 0", each with no text.
std::string joined_empty_replies(int n) {
  std::string r;
  for (int i = 1; i < n; ++i) r += " | ";
  return r;
}
// The device's initialisation and n of its commands.
std::vector<std::string> with_audio_a(int n) {
  std::vector<std::string> out{"Audio init"};
  out.insert(out.end(), static_cast<std::size_t>(n), "Audio a");
  return out;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t at = 0, nl;
  while ((nl = text.find('\n', at)) != std::string::npos) {
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

void run_row(const Row &row, const testkit::TempDir &dir) {
  const int port = mmtest::free_port();
  const int listener = mmtest::listen_on(port);
  ASSERT_GE(listener, 0);
  const std::string log = dir.file("requests.txt");
  // The server first, with no connection to the display of its own.
  const pid_t server = fork();
  if (server == 0) {
    // Under the media server's name: the client takes a program of another
    // name on the standard port for something else that listens there.
    prctl(PR_SET_NAME, "avhost");
    serve(listener, log);
  }
  close(listener);
  setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
  setenv("AVHOST", "127.0.0.1", 1);
  for (const char *forced : {"MMAUDIO", "MMCDAUDIO", "MMMOVIE"}) unsetenv(forced);
  if (row.env) setenv(row.env, "1", 1);
  ASSERT_TRUE(rtshell::open("avclient_failures_xtest"));

  const std::string source = dir.file("system");
  EXPECT_EQ(call_avhost_init(top_display, source.c_str()), 1);
  ASSERT_EQ(register_complete_cb(top_display, HANDLE, "Audio", send_inner), 1);
  for (const Step &s : row.steps) {
    SCOPED_TRACE(s.command);
    char reply[1280] = "untouched";
    if (s.during_a_wait) {
      inner().command = s.command;
      inner().result = -1;
      inner().reply.clear();
      const std::string outer = "Audio playasync tone.wav " + std::to_string(HANDLE);
      EXPECT_EQ(call_avhost(top_display, outer.c_str(), reply, sizeof reply), 1) << reply;
      EXPECT_EQ(inner().result, s.result);
      EXPECT_EQ(inner().reply, s.reply);
    } else {
      EXPECT_EQ(call_avhost(top_display, s.command.c_str(), reply, sizeof reply), s.result);
      EXPECT_EQ(std::string(reply), s.reply);
    }
  }
  if (row.log_checked) {
    std::vector<std::string> want;
    for (std::string w : row.log) {
      if (const std::size_t at = w.find("$SRC"); at != std::string::npos) w.replace(at, 4, source);
      want.push_back(w);
    }
    EXPECT_EQ(lines_of(testkit::read_file(log)), want);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}

int failures_so_far() {
  const testing::TestResult *r = testing::UnitTest::GetInstance()->current_test_info()->result();
  int n = 0;
  for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed() ? 1 : 0;
  return n;
}

// Runs a row in a child process; the child fails by its own failures only,
// not by those of rows before it.
void in_a_child(const Row &row, const testkit::TempDir &dir) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int before = failures_so_far();
  const pid_t pid = fork();
  if (pid == 0) {
    run_row(row, dir);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(failures_so_far() > before ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the row's process ended with status " << status;
}

TEST(AvClientFailures, WhatTheCallerIsTold) {
  const Row rows[] = {
      {"a command line sent by a callback while another waits", nullptr,
       {{"Audio inner", 0, "AVHOST BUSY", true}},
       set_up_and({"Audio init", "Audio playasync tone.wav 42"})},
      {"an empty command line: nothing is sent, not even the set-up", nullptr,
       {{"", 0, "(null) command"}},
       {}},
      {"a command line of blanks", nullptr,
       {{" \t ", 0, "(null) command"}},
       SET_UP},
      {"a command line of 21 commands, where 20 at most are sent", nullptr,
       {{many_commands(21), 0, "(null) command"}, {many_commands(20), 1, joined_empty_replies(20)}},
       set_up_and(with_audio_a(20))},
      {"a server that goes while a command waits", nullptr,
       {{"Audio vanish", 0, "avhost FAILURE\n   Too Many Input Errors"}},
       set_up_and({"Audio init", "Audio vanish"})},
      {"no connection", nullptr,
       {{"Audio vanish", 0, "avhost FAILURE\n   Too Many Input Errors"},
        {"Audio next", 0, "avhost Not Connected"}},
       set_up_and({"Audio init", "Audio vanish"})},
      {"multimedia disabled by a command sent without a connection", nullptr,
       {{"Audio vanish", 0, "avhost FAILURE\n   Too Many Input Errors"},
        {"Audio next", 0, "avhost Not Connected"},
        {"Player again", 0, "Multimedia Is Disabled"}},
       set_up_and({"Audio init", "Audio vanish"})},
      {"MMMOVIE: the set-up and both video devices at start, before any command", "MMMOVIE",
       {{"Player say Player 0 - up", 1, " up"}},
       set_up_and({"Overlay init", "Player init", "Player say Player 0 - up"})},
      {"MMCDAUDIO: the set-up and the CD device at start, before any command", "MMCDAUDIO",
       {{"CDAudio say CDAudio 0", 1, ""}},
       set_up_and({"CDAudio init", "CDAudio say CDAudio 0"})},
      // The text is what follows the first '-' (its blank kept); the code is
      // the run of digits before the '-' once the blanks there are gone; a
      // failure names the device word without the blanks after it.
      {"replies read by the blank rule", nullptr,
       {{"Player say Player 0 - 1234", 1, " 1234"},
        {"Player say Player 1 - 1234", 0, "Player FAILURE\n   1234"},
        {"Player say Player    12   -x y", 0, "Player FAILURE\n  x y"},
        {"Player say Player 0", 1, ""},
        {"Player say Player 0 - a - b", 1, " a - b"},
        {"Player say Player 3", 0, "Player FAILURE\n  "}},
       {}, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.situation);
    testkit::TempDir dir;
    in_a_child(row, dir);
  }
}

}  // namespace
