// Every program ignores the file size signal, so that a write past the
// limit fails with EFBIG and the program cleans up and reports instead of
// dying with its temporary file left behind. The programs that stay up are
// started as a user or a parent starts them and looked at in /proc; the
// command-line tools run under a file size limit and must end by their own
// report.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/program.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"

namespace {

std::string build_dir() {
  const std::string rs = testkit::env("RUNSHOW_BIN");
  return rs.substr(0, rs.rfind('/'));
}
std::string media_bin() { return testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin"; }

// The signals a process ignores, from its status; -1 once it has gone.
long long ignored_signals(pid_t pid) {
  const std::string status = testkit::read_proc("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigIgn:");
  if (at == std::string::npos) return -1;
  return std::stoll(status.substr(at + 7), nullptr, 16);
}

TEST(FileSizeSignal, ProgramsThatStayUpIgnoreIt) {
  testkit::TempDir dir;
  const std::string port = std::to_string(testkit::free_port());
  const struct {
    const char *name;
    std::vector<std::string> argv;
  } programs[] = {
      {"runshow", {testkit::env("RUNSHOW_BIN")}},   // waits in its file dialog
      {"pvview", {build_dir() + "/tools/pvview"}},
      {"smoedit", {build_dir() + "/smo/editor/smoedit"}},
      {"avhost", {media_bin() + "/avhost", "-s"}},
      {"avprobe", {media_bin() + "/avprobe"}},
      {"avpoke", {media_bin() + "/avpoke"}},
      {"aurix", {media_bin() + "/aurix"}},
      {"diskel", {media_bin() + "/diskel"}},
      {"vistor", {media_bin() + "/vistor"}},
  };
  const long long bit = 1LL << (SIGXFSZ - 1);
  for (const auto &p : programs) {
    SCOPED_TRACE(p.name);
    // A driver reads its commands from descriptor 4 and answers on 5: the
    // ends stay open here while it runs.
    int commands[2], replies[2];
    ASSERT_EQ(pipe(commands), 0);
    ASSERT_EQ(pipe(replies), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGXFSZ, SIG_DFL);
      setenv("HOME", dir.path().c_str(), 1);
      setenv("AVHOST_PORT", port.c_str(), 1);
      dup2(commands[0], 4);
      dup2(replies[1], 5);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char *> argv;
      for (const std::string &a : p.argv) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(commands[0]);
    close(replies[1]);
    runkit::Child program(pid);
    long long mask = 0;
    // A hang guard: the program sets the signal aside first thing.
    runkit::wait_until([&] { return (mask = ignored_signals(pid)) < 0 || (mask & bit); }, 20, 5);
    EXPECT_FALSE(program.ended()) << "it ended with status " << program.status() << " before it could be seen";
    EXPECT_TRUE(mask > 0 && (mask & bit)) << std::hex << mask;
    program.stop();
    close(commands[1]);
    close(replies[0]);
  }
}

// A program the run starts gets the signal as any program gets it: an
// ignored signal would otherwise stay ignored across exec.
TEST(FileSizeSignal, ProgramsTheRunStartsGetItAsUsual) {
  signal(SIGXFSZ, SIG_IGN);
  testkit::TempDir dir;
  const std::string out = dir.file("status");
  const std::string line = "cat /proc/self/status > " + out;
  char *words[] = {const_cast<char *>("-c"), const_cast<char *>(line.c_str())};
  ASSERT_GT(CVinvoke_app("/bin/sh", words, 2, 1), 0);
  signal(SIGXFSZ, SIG_DFL);
  const std::string status = testkit::read_file(out);
  const std::size_t at = status.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << status;
  const long long mask = std::stoll(status.substr(at + 7), nullptr, 16);
  EXPECT_FALSE(mask & (1LL << (SIGXFSZ - 1))) << std::hex << mask;
}

// Under a limit smaller than what they write, the tools fail by their own
// report, with no temporary left and the old file as it was; without one,
// pvtool's files get the modes other files get.
TEST(FileSizeSignal, ToolsReportAWriteThatOutgrowsTheLimit) {
  // The tools get the signal as this process has it: as it comes.
  signal(SIGXFSZ, SIG_DFL);
  testkit::TempDir dir;
  const std::string in = dir.file("in.ppm"), out = dir.file("out.ppm");
  std::string ppm = "P6\n64 64\n255\n";
  for (int i = 0; i < 64 * 64; ++i) ppm += std::string{static_cast<char>(i), static_cast<char>(i / 64), 'x'};
  testkit::write_file(in, ppm);

  // Without a limit: a new picture gets 0666 less the umask, as any new
  // file does (it was 0600), and a replaced one keeps its mode.
  const std::string pvtool = build_dir() + "/tools/pvtool";
  const mode_t mask = umask(027);
  EXPECT_EQ(testkit::run({pvtool, in, out, "invert"}).status, 0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  chmod(out.c_str(), 0604);
  EXPECT_EQ(testkit::run({pvtool, in, out, "invert"}).status, 0);
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);

  const struct {
    const char *name;
    std::string command, report;
  } tools[] = {
      {"pvtool", "exec '" + build_dir() + "/tools/pvtool' '" + in + "' '" + out + "' invert",
       "pvtool: " + out + ": File too large"},
      {"pvbg", "exec '" + build_dir() + "/tools/pvbg' -g 300x300 solid red > '" + out + "'", "pvbg: write failed"},
  };
  for (const auto &t : tools) {
    SCOPED_TRACE(t.name);
    testkit::write_file(out, "old picture");
    // The limit as the shell sets it (in blocks of 512 or 1024 bytes, both
    // less than the pictures).
    testkit::RunResult r = testkit::run({"/bin/sh", "-c", "ulimit -f 8; " + t.command});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(t.report), std::string::npos) << r.err;
    if (std::string(t.name) == "pvtool") {
      EXPECT_EQ(testkit::read_file(out), "old picture");
      testkit::RunResult ls = testkit::run({"/bin/ls", "-A", dir.path()});
      EXPECT_EQ(ls.out, "in.ppm\nout.ppm\n");
    }
  }
}

}  // namespace
