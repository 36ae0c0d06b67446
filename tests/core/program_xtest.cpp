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

// Words a user typed go to the program as one argument each, taken
// literally on both roads: the command interpreter is given them quoted.
TEST_F(ProgramIcon, TypedWordsReachTheProgramUnchanged) {
  const std::string typed = "it's \"quoted\"; `touch x` | touch y & > z";
  for (const char *road : {"EXEC/W", "shell"}) {
    std::string out = rwh::tmp().file(std::string("args_") + (road[0] == 'E' ? "exec" : "shell"));
    std::string writer = args_writer(out);
    flowkit::set("@TYPED", typed);
    Flow f;
    program(f, road, {T(writer + " first @TYPED last")});
    run_course(f);
    EXPECT_EQ(testkit::read_file(out), "first\n" + typed + "\nlast\n") << road;
    for (const char *made : {"x", "y", "z"}) EXPECT_FALSE(testkit::file_exists(rwh::tmp().file(made))) << road;
  }
}

// References in a command are followed through variables' values however
// deep they go: a first word that names a variable gives way to its value
// again and again, environment and variable references in values are
// expanded, and each expanded value stays one argument. References that
// lead round for ever are reported and nothing is run.
TEST_F(ProgramIcon, ReferencesInVariablesValues) {
  const std::string out = rwh::tmp().file("refs_out");
  const std::string writer = args_writer(out);
  setenv("RS_PROGRAM_DIR", rwh::tmp().path().c_str(), 1);
  struct Case {
    const char *what;
    const char *road;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string command;
    std::string args;     // what the program was given, a line each
    std::string report;   // what was reported, "" for nothing
  } cases[] = {
      {"one level", "EXEC/W", {{"@W1", writer}}, "@W1 a", "a\n", ""},
      {"two levels", "EXEC/W", {{"@W1", writer}, {"@PROG", "@W1"}}, "@PROG a", "a\n", ""},
      {"five levels",
       "EXEC/W",
       {{"@W1", writer}, {"@W2", "@W1"}, {"@W3", "@W2"}, {"@W4", "@W3"}, {"@W5", "@W4"}},
       "@W5 a b",
       "a\nb\n",
       ""},
      {"a value that names the program and an argument with a reference",
       "EXEC/W",
       {{"@W1", writer}, {"@CMD", "@W1 @ARG"}, {"@ARG", "from a value"}},
       "@CMD last",
       "from a value\nlast\n",
       ""},
      {"an argument two levels down",
       "EXEC/W",
       {{"@A1", "/root/of/it"}, {"@A2", "@A1"}, {"@A3", "@A2"}},
       std::string(writer) + " @A3",
       "/root/of/it\n",
       ""},
      {"the environment in a value",
       "EXEC/W",
       {{"@P", "$RS_PROGRAM_DIR/args.sh"}, {"@ARG", "$RS_PROGRAM_DIR/data file"}},
       "@P @ARG",
       rwh::tmp().path() + "/data file\n",
       ""},
      {"a value with blanks", "EXEC/W", {{"@ARG", "two  words here"}}, writer + " @ARG .", "two  words here\n.\n", ""},
      {"the shell road quotes what values give",
       "shell",
       {{"@ARG", "$RS_PROGRAM_DIR/x; touch y"}, {"@P", "@W1"}, {"@W1", writer}},
       "@P @ARG",
       rwh::tmp().path() + "/x; touch y\n",
       ""},
      {"a cycle as the program",
       "EXEC/W",
       {{"@A", "@B"}, {"@B", "@A"}},
       "@A x",
       "",
       "RUNERR-E-Could not run the program : @A x\nIts variable references lead on without end.\n"},
      {"a cycle as an argument",
       "EXEC/W",
       {{"@A", "@B"}, {"@B", "@A"}},
       writer + " @A",
       "",
       "RUNERR-E-Could not run the program : " + writer + " @A\nIts variable references lead on without end.\n"},
      {"a value that holds its own reference",
       "shell",
       {{"@L", "x/@L"}},
       writer + " @L",
       "",
       "RUNERR-E-Could not run the program : " + writer + " @L\nIts variable references lead on without end.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    flowkit::clear_variables();
    unlink(out.c_str());
    for (const auto &[name, value] : c.vars) flowkit::set(name, value);
    Flow f;
    program(f, c.road, {T(c.command)});
    const std::string reported = flowkit::reports([&] { run_course(f); });
    EXPECT_EQ(reported, c.report);
    EXPECT_EQ(testkit::file_exists(out) ? testkit::read_file(out) : "", c.args);
  }
  EXPECT_FALSE(testkit::file_exists(rwh::tmp().file("y")));
  unsetenv("RS_PROGRAM_DIR");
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
