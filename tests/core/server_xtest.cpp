// Server mode through real pipes, as an embedding program drives it: run
// requests answered after the file ran, errors answered and service going
// on, a request during a run, the end request, a record in pieces and a
// text without its NUL.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/server.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

constexpr std::uint16_t T_PAUSE = 85, T_PROGRAM = 90;

// A flow that touches `marker` (through a program icon that waits) after a
// pause of `seconds`.
std::string flow(const std::string &path, const std::string &marker, int seconds = 0) {
  qdw::File f;
  qdw::Icon pause;
  pause.type = T_PAUSE;
  pause.name = "pause";
  qdw::Slot s;
  s.data = std::to_string(seconds);
  pause.slots.push_back(s);
  pause.next = 2;
  qdw::Icon touch;
  touch.type = T_PROGRAM;
  touch.name = "EXEC/W";
  qdw::Slot c;
  c.data = "/usr/bin/touch " + marker;
  touch.slots.push_back(c);
  f.icons = {pause, touch};
  testkit::write_file(path, qdw::write(f));
  return path;
}

// The report of a file that cannot be read waits in its dialog (titled " ")
// until a person presses Return, as one would.
bool answer_report(double timeout_s = 15) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeout_s * 1000));
  while (std::chrono::steady_clock::now() < deadline) {
    auto found = testkit::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^ $"}, "", {}, 5);
    if (found.status == 0 && !found.out.empty()) {
      std::string id = found.out.substr(0, found.out.find('\n'));
      testkit::run({"/usr/bin/xdotool", "windowfocus", "--sync", id}, "", {}, 5);
      usleep(200000);
      testkit::run({"/usr/bin/xdotool", "key", "--clearmodifiers", "Return"}, "", {}, 5);
      return true;
    }
    usleep(100000);
  }
  return false;
}

class Server : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  int to_child = -1, from_child = -1;
  pid_t pid = -1;

  void SetUp() override {
    int req[2], rep[2];
    ASSERT_EQ(pipe(req), 0);
    ASSERT_EQ(pipe(rep), 0);
    pid = fork();
    if (pid == 0) {
      dup2(req[0], 10);
      dup2(rep[1], 11);
      for (int fd : {req[0], req[1], rep[0], rep[1]}) close(fd);
      std::string bin = testkit::env("RUNSHOW_BIN");
      execl(bin.c_str(), bin.c_str(), "-server", "-inpipe", "10", "-outpipe", "11", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(req[0]);
    close(rep[1]);
    to_child = req[1];
    from_child = rep[0];
  }
  void TearDown() override {
    if (to_child >= 0) close(to_child);
    close(from_child);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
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
  int exit_status(double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int st;
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      }
      usleep(50000);
    }
    return -1;
  }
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
  EXPECT_EQ(exit_status(5), 0);
  EXPECT_EQ(reply(1), "eof");   // no reply to the end request
}

TEST_F(Server, RequestDuringARunIsServedAfterIt) {
  std::string slow = flow(dir.file("slow.qd"), dir.file("slow_ran"), 30);
  std::string quick = flow(dir.file("quick.qd"), dir.file("quick_ran"));
  send(SERVER_RUN, slow);
  usleep(1500000);
  auto t0 = std::chrono::steady_clock::now();
  send(SERVER_RUN, quick);
  EXPECT_EQ(reply(), "100 " + quick);
  EXPECT_EQ(reply(), "100 " + slow);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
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
  EXPECT_EQ(exit_status(5), 0);
  EXPECT_EQ(reply(1), "eof");
}

TEST_F(Server, ParentGoneEndsTheProgram) {
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(10), 0);
}

// The parent goes away while the report of a file that cannot be read waits
// for OK (or while a run goes on): nobody will answer, and the program ends.
TEST_F(Server, ParentGoneDuringAReportOrARunEndsTheProgram) {
  send(SERVER_RUN, dir.file("missing.qd"));
  bool shown = false;
  for (int i = 0; i < 150 && !shown; ++i) {
    auto found = testkit::run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^ $"}, "", {}, 5);
    shown = found.status == 0 && !found.out.empty();
    if (!shown) usleep(100000);
  }
  ASSERT_TRUE(shown) << "no report dialog";
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(10), 0);

  close(from_child);
  SetUp();
  send(SERVER_RUN, flow(dir.file("slow.qd"), dir.file("slow_ran"), 30));
  usleep(1500000);
  close(to_child);
  to_child = -1;
  EXPECT_EQ(exit_status(10), 0);
  EXPECT_FALSE(testkit::file_exists(dir.file("slow_ran")));
}

}  // namespace
