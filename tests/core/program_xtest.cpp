// The program icon in flows: a program waited for while the run goes on
// serving the display, one left running and killed at the end of the run,
// the table of 64 started programs, and words typed by a user reaching the
// program as one unchanged argument, directly and through the command
// interpreter.
#include "tests/core/qdflow.h"

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/mem.h"
#include "core/program.h"

namespace {

constexpr std::uint16_t T_PROGRAM = 90;

// Small programs of the test's own.
std::string script(const std::string &name, const std::string &body) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}
// Writes each argument on a line of its own into `out`.
std::string args_writer(const std::string &out) {
  return script("args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + out + "\n");
}

int program(Flow &f, const std::string &name, const std::vector<qdw::Slot> &slots) {
  int i = f.add(T_PROGRAM, slots);
  f[i].name = name;
  return i;
}

struct ProgramIcon : ::testing::Test {
  static void SetUpTestSuite() { flowkit::load_messages(); }
  void SetUp() override { flowkit::clear_variables(); }
  void TearDown() override { flowkit::clear_variables(); }
};

TEST_F(ProgramIcon, WaitsOrLeavesRunningUntilTheRunEnds) {
  std::string pid_file = rwh::tmp().file("sleeper.pid");
  std::string sleeper = script("sleeper.sh", "echo $$ > " + pid_file + "\nexec sleep 30\n");
  std::string slow = script("slow.sh", "sleep 1\n");
  Flow f;
  int start = program(f, "EXEC", {T(sleeper)});
  int wait = program(f, "exec/w", {T(slow)});
  f[start].next = wait;
  auto t0 = std::chrono::steady_clock::now();
  run_course(f);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  // The run has ended: the program it left running is gone.
  int pid = std::atoi(testkit::read_file(pid_file).c_str());
  ASSERT_GT(pid, 0);
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_EQ(RUNprograms_started, 0);
}

TEST_F(ProgramIcon, SixtyFifthProgramIsRefused) {
  std::string sleeper = script("nap.sh", "exec sleep 30\n");
  Flow f;
  int prev = 0;
  for (int i = 0; i < CV_MAX_PROGRAMS + 1; ++i) {
    int p = program(f, "EXEC", {T(sleeper)});
    if (prev) f[prev].next = p;
    prev = p;
  }
  std::string out = flowkit::reports([&] { run_course(f); });
  EXPECT_EQ(out, "RUNERR-E-Max Processes(64)  exceeded\n");
}

TEST_F(ProgramIcon, TypedWordsReachTheProgramUnchanged) {
  const std::string typed = "it's \"quoted\"; $(touch x) $HOME and @NAME";
  for (const char *road : {"EXEC/W", "shell"}) {
    std::string out = rwh::tmp().file(std::string("args_") + (road[0] == 'E' ? "exec" : "shell"));
    std::string writer = args_writer(out);
    flowkit::set("@TYPED", typed);
    Flow f;
    program(f, road, {T(writer + " first @TYPED last")});
    run_course(f);
    EXPECT_EQ(testkit::read_file(out), "first\n" + typed + "\nlast\n") << road;
    EXPECT_FALSE(testkit::file_exists(rwh::tmp().file("x"))) << road;
  }
}

TEST_F(ProgramIcon, CommandLineSplitting) {
  flowkit::set("@PROG", "/bin/echo -n");
  flowkit::set("@DIR", "/usr/lib");
  struct {
    const char *text;
    const char *path;
    std::vector<std::string> words;
  } cases[] = {
      {"  /bin/true a  b", "/bin/true", {"true", "a", "b"}},
      {"@PROG x", "/bin/echo", {"echo", "-n", "x"}},
      {"/x/@DIR/tool arg", "/x/usr/lib/tool", {"tool", "arg"}},
      {"@EMPTY", "", {}},
  };
  for (const auto &c : cases) {
    char path[1024] = "";
    char **words = nullptr;
    int n = BRVparse_command_line(c.text, path, &words);
    EXPECT_EQ(std::string(path), c.path) << c.text;
    std::vector<std::string> got(words, words + n);
    EXPECT_EQ(got, c.words) << c.text;
    BRVfree_parse(words, n);
  }
  EXPECT_STREQ(CVfix_vars("/opt/@DIR/x"), "/opt/usr/lib/x");
  EXPECT_STREQ(CVfix_vars("plain"), "plain");
}

// The command interpreter's text is a block of its own: when it cannot be
// had the program is not run and the flow goes on.
TEST_F(ProgramIcon, ShellTextThatCannotBeAllocatedIsReported) {
  std::string made = rwh::tmp().file("made_by_shell");
  rwh::Flow f;
  f.probe("arm").add(T_PROGRAM, "shell", {rwh::Flow::text("/usr/bin/touch " + made)});
  rwh::probe() = [](const std::string &, IcoPacket *) { MEMfail_next(1); };
  std::string out = flowkit::reports([&] { rwh::run_flow(f); });
  MEMfail_next(0);
  EXPECT_EQ(out, "RUNERR-E-Program_PROC: Out of memory allocating 2048 bytes.\n");
  EXPECT_FALSE(testkit::file_exists(made));
  // With the memory there, the same icon runs its command.
  rwh::run_flow(f);
  EXPECT_TRUE(testkit::file_exists(made));
}

}  // namespace
