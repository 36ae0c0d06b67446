// What a user meets who asks a program for its usage, or starts it with its
// set-up wrong: the usage without a display, and for each mistake a message
// that names what was missing and what to set, with the exit status the
// README gives. The test's own Xvfb is the display that works.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runkit.h"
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
    std::vector<std::string> not_named = {};   // and what it must not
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
      // The path file is right and run_cv.uid is there: what is missing is
      // the language directory that LANG chose.
      {"LANG=EN_JP, and no JP directory",
       {{"BRV_PATHFILE", rt + "/corvano.pth"}, {"LANG", "EN_JP"}},
       false,
       "\nCan't open DRM hierarchy\n",
       {"LANG is EN_JP", "language directory\n" + rt + "/uid/JP/, and there is no such directory",
        "unset LANG"},
       1,
       {"@_UID_PATH", "run_cv.uid"}},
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
      for (const std::string &name : c.not_named) EXPECT_EQ(hint.find(name), std::string::npos) << name << "\n" << hint;
    }
  }
}

namespace {

// A row of the README's table "When a program does not start".
struct Row {
  std::string what, programs, first, where;
  int status = -1;
};

std::string section(const std::string &title) {
  const std::string readme = testkit::read_file(testkit::env("RUNSHOW_SOURCE_DIR") + "/README.md");
  const std::size_t at = readme.find("\n## " + title + "\n");
  if (at == std::string::npos) return "";
  const std::size_t end = readme.find("\n## ", at + 1);
  return readme.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<Row> startup_table() {
  std::vector<Row> rows;
  std::istringstream lines(section("When a program does not start"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| ", 0) != 0 || line.size() < 4 || line.rfind("| What is wrong", 0) == 0) continue;
    std::vector<std::string> cells;
    const std::string inner = line.substr(2, line.size() - 4);
    for (std::size_t from = 0;;) {
      const std::size_t bar = inner.find(" | ", from);
      cells.push_back(inner.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 3;
    }
    if (cells.size() != 5) continue;
    Row row{cells[0], cells[1], cells[2], cells[3], std::atoi(cells[4].c_str())};
    if (row.what == "the same" && !rows.empty()) row.what = rows.back().what;
    rows.push_back(row);
  }
  return rows;
}

// The first text in double quotes, with the placeholders the table uses
// (whole words in capitals) replaced.
std::string quoted(const std::string &cell, const std::vector<std::pair<std::string, std::string>> &fill) {
  const std::size_t open = cell.find('"');
  const std::size_t close = open == std::string::npos ? open : cell.find('"', open + 1);
  if (close == std::string::npos) return "";
  std::string text = cell.substr(open + 1, close - open - 1);
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const auto &[name, value] : fill) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      const bool whole = (at == 0 || !word_char(text[at - 1])) &&
                         (at + name.size() == text.size() || !word_char(text[at + name.size()]));
      if (!whole) {
        at += name.size();
        continue;
      }
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

// The texts in double quotes after "then": lines the row says follow the
// first, in this order. A text that ends in "..." is the start of its line.
std::vector<std::string> then_lines(const std::string &cell, const std::vector<std::pair<std::string, std::string>> &fill) {
  std::vector<std::string> texts;
  const std::size_t then = cell.find(" then ");
  for (std::size_t at = then == std::string::npos ? then : cell.find('"', then); at != std::string::npos;) {
    const std::size_t close = cell.find('"', at + 1);
    if (close == std::string::npos) break;
    std::string text = quoted(cell.substr(at, close - at + 1), fill);
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0) {
      text.erase(text.size() - 3);
      text.erase(text.find_last_not_of(" ,") + 1);
    }
    texts.push_back(text);
    at = cell.find('"', close + 1);
  }
  return texts;
}

// The first line that is not blank, without the blanks that end it.
std::string first_line(const std::string &text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(line.find_last_not_of(" \t") + 1);
    if (!line.empty()) return line;
  }
  return "";
}

}  // namespace

// The README's table of start-up mistakes is what a user meets: each row of
// the programs here is made to happen, and the first line on the stream the
// row names, the line it sends to the other stream when it names one, and
// the status are the row's.
TEST(Setup, TheReadmeTableIsWhatTheProgramsPrint) {
  TempDir dir;
  const std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
  testkit::write_file(dir.file("empty.pth"), "");
  testkit::write_file(dir.file("nosystem.pth"), "@_UID_PATH\n" + rt + "/uid\n");
  using Var = std::pair<std::string, std::optional<std::string>>;
  struct Case {
    std::string row;        // the start of the row's first cell
    std::vector<Var> vars;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> fill;
  } cases[] = {
      {"no X display", {{"DISPLAY", std::nullopt}}, {}, {}},
      {"`BRV_PATHFILE` names a file", {{"BRV_PATHFILE", dir.file("none.pth")}}, {}, {{"FILE", dir.file("none.pth")}}},
      {"no path file", {{"BRV_PATHFILE", std::nullopt}, {"BRV_VAR", std::nullopt}}, {}, {}},
      {"the path file lacks `@_UID_PATH`", {{"BRV_PATHFILE", dir.file("empty.pth")}}, {}, {}},
      {"the path file lacks `@_CV_SYSTEM_PATH`", {{"BRV_PATHFILE", dir.file("nosystem.pth")}}, {}, {}},
      {"`LANG` is `EN_JP`", {{"LANG", "EN_JP"}}, {}, {{"DIR", rt + "/uid"}}},
      {"`-server` without both", {}, {"-server", "-inpipe", "5"}, {}},
      // Standard output is open for writing here.
      {"`-server` with a descriptor that is not open", {}, {"-server", "-inpipe", "987", "-outpipe", "1"}, {{"N", "987"}}},
  };
  const std::vector<Row> rows = startup_table();
  ASSERT_FALSE(rows.empty()) << "no table in the README's \"When a program does not start\"";
  std::set<std::pair<const Row *, std::string>> tried;
  for (const Case &c : cases) {
    bool found = false;
    for (const Row &row : rows) {
      if (row.what.rfind(c.row, 0) != 0) continue;
      for (const char *program : {"runshow", "smoedit", "pvview"}) {
        if (row.programs.find(std::string("`") + program + "`") == std::string::npos) continue;
        found = true;
        tried.insert({&row, program});
        SCOPED_TRACE(std::string(program) + ": " + row.what);
        std::vector<std::string> argv{bin(program)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run_with(argv, dir.path(), c.vars);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, row.status) << both(r);
        const bool on_stdout = row.where.rfind("standard output", 0) == 0;
        ASSERT_TRUE(on_stdout || row.where.rfind("standard error", 0) == 0) << row.where;
        EXPECT_EQ(first_line(on_stdout ? r.out : r.err), quoted(row.first, c.fill)) << both(r);
        const std::string stream = "\n" + (on_stdout ? r.out : r.err);
        std::size_t after = 0;
        for (const std::string &text : then_lines(row.first, c.fill)) {
          after = stream.find("\n" + text, after);
          EXPECT_NE(after, std::string::npos) << "no line \"" << text << "\" (in order)\n" << both(r);
          if (after == std::string::npos) break;
        }
        // A line the row sends to the other stream.
        const std::string other = quoted(row.where, c.fill);
        if (!other.empty()) {
          EXPECT_EQ(first_line(on_stdout ? r.err : r.out), other) << both(r);
        }
      }
    }
    EXPECT_TRUE(found) << "no row of the README's table starts with " << c.row;
  }
  // Every row of these programs is tried.
  for (const Row &row : rows)
    for (const char *program : {"runshow", "smoedit", "pvview"})
      if (row.programs.find(std::string("`") + program + "`") != std::string::npos) {
        EXPECT_TRUE(tried.count({&row, program})) << program << ": " << row.what;
      }
}

// The README's example of a start without a display, run as written from a
// directory where "build" leads to this build.
TEST(Setup, TheReadmeExampleWithoutADisplay) {
  TempDir dir;
  char build[PATH_MAX];
  ASSERT_NE(realpath((testkit::env("RUNSHOW_RUNTIME_DIR") + "/..").c_str(), build), nullptr);
  ASSERT_EQ(symlink(build, dir.file("build").c_str()), 0);
  std::istringstream lines(section("When a program does not start"));
  std::string line, command, shown;
  while (std::getline(lines, line)) {
    if (line.rfind("    $ ", 0) == 0) {
      command = line.substr(6);
    } else if (!command.empty() && (line.empty() || line.rfind("    ", 0) == 0)) {
      shown += (line.empty() ? "" : line.substr(4)) + "\n";
    } else if (!command.empty()) {
      break;
    }
  }
  ASSERT_FALSE(command.empty()) << "no example in the README's \"When a program does not start\"";
  while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\n\n") == 0) shown.pop_back();
  const RunResult r = run({"/bin/sh", "-c", command}, dir.path(), {}, 60);
  EXPECT_EQ(r.out, shown) << both(r);
}

namespace {

// A window listed may be gone by the time it is looked at (a program's
// short-lived windows come and go at its start): passed over.
// Any other error goes to the handler that was there (Xlib's ends the test).
XErrorHandler xlib_handler = nullptr;
int pass_over_gone_windows(Display *d, XErrorEvent *e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return xlib_handler ? xlib_handler(d, e) : 0;
}

// Whether a top-level window named `name` is on the screen.
bool shows(Display *d, const std::string &name) {
  if (XErrorHandler before = XSetErrorHandler(pass_over_gone_windows); before != pass_over_gone_windows)
    xlib_handler = before;
  Window root = DefaultRootWindow(d), parent, *kids = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, root, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      char *window_name = nullptr;
      XWindowAttributes wa;
      if (XFetchName(d, kids[i], &window_name) && window_name) {
        found = name == window_name && XGetWindowAttributes(d, kids[i], &wa) && wa.map_state == IsViewable;
        XFree(window_name);
      }
    }
    if (kids) XFree(kids);
  }
  return found;
}

// Starts a program that stays open (an editor) with its standard error in
// a file, waits until that holds `until` or the program shows its error
// box, ends it and gives what it wrote there. The wait is a guard against
// a program that does neither.
std::string stderr_until(const std::vector<std::string> &argv, const std::string &cwd, const std::string &until,
                         const std::string &errors) {
  std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return "";
  // Emptied before the start: what an earlier run wrote there is not this one's.
  const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(fd, 2) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fd);
  runkit::Child program(pid);
  runkit::wait_until(
      [&] {
        const std::string text = testkit::file_exists(errors) ? testkit::read_file(errors) : "";
        return text.find(until) != std::string::npos || shows(display.get(), "Error") || program.ended();
      },
      60, 50);
  program.stop();
  return testkit::read_file(errors);
}

}  // namespace

// A file named on the command line that the program cannot use is named,
// with what is wrong and what to do next: a page file that does not exist
// (the editor goes on with a new page), and a compressed picture whose
// uncompressed copy has nowhere to go, where the directory and TMPDIR are
// to blame, not the picture.
TEST(Setup, AFileItCannotUseIsNamedWithWhatToDoNext) {
  TempDir dir;
  // compress keeps a file it cannot make smaller as it is: -f.
  ASSERT_EQ(run({"/bin/sh", "-c", "ppmmake red 20 20 > pic.ppm && compress -f pic.ppm"}, dir.path(), {}, 60).status, 0);
  ASSERT_TRUE(testkit::file_exists(dir.file("pic.ppm.Z")));
  using Var = std::pair<std::string, std::optional<std::string>>;
  struct Case {
    const char *what;
    const char *program;
    std::vector<std::string> args;
    std::vector<Var> vars;
    int status;                      // -1: it stays open
    std::vector<std::string> names;  // in what it prints on standard error
    std::vector<std::string> not_named = {};
  } cases[] = {
      {"a page file that does not exist", "smoedit", {dir.file("nothere.smt")}, {}, -1,
       {"smoedit: the page file " + dir.file("nothere.smt") + " does not exist", "new page", "File > Save As"}},
      {"a name without a directory or an extension", "smoedit", {"nothere"}, {}, -1,
       {"the page file nothere.smt (in " + dir.path() + ") does not exist", "File > Save As"}},
      {"TMPDIR names no directory", "pvtool", {"pic.ppm.Z", "out.ppm", "to24"}, {{"TMPDIR", dir.file("gone")}}, 2,
       {"pvtool: ", "pic.ppm.Z", "temporary directory '" + dir.file("gone") + "'", "named by TMPDIR",
        "set TMPDIR to a directory that exists"}},
      {"TMPDIR names a file", "pvtool", {"pic.ppm.Z", "out.ppm", "to24"}, {{"TMPDIR", dir.file("pic.ppm.Z")}}, 2,
       {"Not a directory", "temporary directory '" + dir.file("pic.ppm.Z") + "'", "TMPDIR"}},
      // The same picture where the copy can go: nothing to report.
      {"TMPDIR names a directory", "pvtool", {"pic.ppm.Z", "out.ppm", "to24"}, {{"TMPDIR", dir.path()}}, 0, {},
       {"pvtool"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.what);
    std::vector<std::string> argv{bin(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string err;
    if (c.status < 0) {
      err = stderr_until(argv, dir.path(), c.names.back(), dir.file("errors"));
    } else {
      const RunResult r = run_with(argv, dir.path(), c.vars);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, c.status) << both(r);
      err = r.err;
    }
    for (const std::string &name : c.names) EXPECT_NE(err.find(name), std::string::npos) << name << "\n" << err;
    for (const std::string &name : c.not_named) EXPECT_EQ(err.find(name), std::string::npos) << name << "\n" << err;
  }
  EXPECT_TRUE(testkit::file_exists(dir.file("out.ppm")));
}
