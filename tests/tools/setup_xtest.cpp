// What a user meets who asks a program for its usage, or starts it with its
// set-up wrong: the usage without a display, and for each mistake a message
// that names what was missing and what to set, with the exit status the
// README gives. The test's own Xvfb is the display that works.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

using testkit::run;
using testkit::RunResult;
using testkit::TempDir;

namespace {

std::string bin(const char *program) {
  const std::string name = program;
  if (name == "runshow") return testkit::env("RUNSHOW_BIN");
  if (name == "pvview") return testkit::env("PVVIEW_BIN");
  if (name == "smoedit") return testkit::env("SMOEDIT_BIN");
  return testkit::env("PVTOOL_BIN");
}

// Runs with environment variables set (a value) or removed (none); the
// test's own environment is as it was afterwards.
RunResult run_with(const std::vector<std::string> &argv, const std::string &cwd,
                   const std::vector<std::pair<std::string, std::optional<std::string>>> &vars) {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto &[name, value] : vars) {
    const char *old = std::getenv(name.c_str());
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  RunResult r = run(argv, cwd, {}, 60);
  for (const auto &[name, value] : saved) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  return r;
}

std::string both(const RunResult &r) { return "stdout:\n" + r.out + "\nstderr:\n" + r.err; }

}  // namespace

// -h and --help print the usage on standard output and end with 0, before
// any display or path file is looked for: here there is neither.
TEST(Setup, UsageNeedsNoDisplay) {
  TempDir dir;
  for (const char *program : {"runshow", "pvview", "smoedit", "pvtool"}) {
    for (const char *word : {"-h", "--help"}) {
      SCOPED_TRACE(std::string(program) + " " + word);
      const RunResult r = run_with({bin(program), word}, dir.path(),
                                   {{"DISPLAY", ":59999"}, {"BRV_PATHFILE", dir.file("none.pth")}});
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 0) << both(r);
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + program + " ", 0), 0u) << both(r);
      EXPECT_NE(r.out.find("Exit status:"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "");
    }
  }
}

// A display that cannot be opened: the system's own line, then the display
// that was tried and what to set.
TEST(Setup, NoDisplaySaysWhichAndWhatToSet) {
  TempDir dir;
  const std::string runshow_line = "\nXtOpenDisplay failed: Unable to open default display.\n";
  struct Case {
    const char *program;
    std::vector<std::string> args;
    std::optional<std::string> display;   // DISPLAY, or not set
    bool on_stdout;
    std::string first;                    // the system's own line
    std::string names;                    // what the next line must name
    int status;
  } cases[] = {
      {"runshow", {}, std::nullopt, true, runshow_line, "The DISPLAY variable is not set", 255},
      {"runshow", {}, ":59999", true, runshow_line, "DISPLAY variable, \":59999\"", 255},
      {"runshow", {"-display", ":59998"}, ":59999", true, runshow_line, "-display, \":59998\"", 255},
      {"smoedit", {}, std::nullopt, true, runshow_line, "The DISPLAY variable is not set", 255},
      {"smoedit", {}, ":59999", true, runshow_line, "DISPLAY variable, \":59999\"", 255},
      {"pvview", {}, std::nullopt, false, "pvview: can't open display\n", "The DISPLAY variable is not set", 1},
      {"pvview", {"-d", ":59998"}, ":59999", false, "pvview: can't open display\n", "-display, \":59998\"", 1},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv{bin(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(std::string(c.program) + " DISPLAY=" + c.display.value_or("(unset)"));
    const RunResult r = run_with(argv, dir.path(), {{"DISPLAY", c.display}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << both(r);
    const std::string &text = c.on_stdout ? r.out : r.err;
    const std::size_t at = text.find(c.first);
    ASSERT_NE(at, std::string::npos) << both(r);
    const std::string hint = text.substr(at + c.first.size());
    EXPECT_NE(hint.find(c.names), std::string::npos) << hint;
    EXPECT_NE(hint.find("a running X display"), std::string::npos) << hint;
  }
}

// The path file missing, empty, or without the run time's own directory:
// the system's own lines, then what was looked for and what to set. The
// run time and the editor start up alike.
TEST(Setup, PathFileMistakesSayWhatToSet) {
  TempDir dir;
  const std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
  const std::string own = "export BRV_PATHFILE=" + rt + "/corvano.pth\n";
  testkit::write_file(dir.file("empty.pth"), "");
  testkit::write_file(dir.file("nosystem.pth"), "@_UID_PATH\n" + rt + "/uid\n");
  using Var = std::pair<std::string, std::optional<std::string>>;
  struct Case {
    const char *what;
    std::vector<Var> vars;
    bool on_stdout;
    std::string first;                 // the system's own text
    std::vector<std::string> names;    // what follows it must name
    int status;
  } cases[] = {
      {"BRV_PATHFILE names no file",
       {{"BRV_PATHFILE", dir.file("none.pth")}},
       true,
       "\nFATAL ERROR: Could not load " + dir.file("none.pth") + " \n\n",
       {"BRV_PATHFILE", "No such file or directory", own},
       255},
      {"no path file anywhere",
       {{"BRV_PATHFILE", std::nullopt}, {"BRV_VAR", std::nullopt}},
       true,
       "\nFATAL ERROR: Could not locate a default path file.\n\n",
       {"BRV_PATHFILE", "corvano.pth", "BRV_VAR is not set", own},
       255},
      {"BRV_VAR names a directory without corvano.var",
       {{"BRV_PATHFILE", std::nullopt}, {"BRV_VAR", dir.path()}},
       true,
       "\nFATAL ERROR: Could not locate a default path file.\n\n",
       {dir.path() + "/corvano.var: No such file or directory", own},
       255},
      {"an empty path file",
       {{"BRV_PATHFILE", dir.file("empty.pth")}},
       false,
       "\nCan't open DRM hierarchy\n",
       {dir.file("empty.pth") + " has no line @_UID_PATH", own},
       1},
      {"a path file without @_CV_SYSTEM_PATH",
       {{"BRV_PATHFILE", dir.file("nosystem.pth")}},
       true,
       "\nFatal Error -> Unable to load Message file : cv_strings.slb\n",
       {dir.file("nosystem.pth") + " has no line @_CV_SYSTEM_PATH", own},
       1},
  };
  // The viewer needs no path file, but one it is told to use must load.
  for (const char *program : {"runshow", "smoedit", "pvview"}) {
    for (const Case &c : cases) {
      if (std::string(program) == "pvview" && &c != &cases[0]) continue;
      SCOPED_TRACE(std::string(program) + ": " + c.what);
      const RunResult r = run_with({bin(program)}, dir.path(), c.vars);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, c.status) << both(r);
      const std::string &text = c.on_stdout ? r.out : r.err;
      const std::size_t at = text.find(c.first);
      ASSERT_NE(at, std::string::npos) << both(r);
      const std::string hint = text.substr(at + c.first.size());
      for (const std::string &name : c.names) EXPECT_NE(hint.find(name), std::string::npos) << name << "\n" << hint;
    }
  }
}
