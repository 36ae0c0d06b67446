// The page editor under a seeded random run (tests/smo/editor/monkey.h) on
// a display with a window manager, as a person meets its menus, Motif's
// drags and pastes of megabytes: a short run on fixed seeds, and each
// stored log of a run that once ended the editor, end with no signal, no
// exit but File > Exit, no X error and no sanitizer report.
//
// A longer measuring run, or a replay of a failed run's log, with these
// in the environment:
//   RUNSHOW_MONKEY_ACTIONS=5000 RUNSHOW_MONKEY_SEEDS=201,203,204
//   RUNSHOW_MONKEY_LOGDIR=/some/dir RUNSHOW_MONKEY_KEEP_GOING=1
//   RUNSHOW_MONKEY_ODD_EVERY=25
// and the program run as tests/support/with-xvfb.sh BUILD/tests/editor_monkey_extest;
// RUNSHOW_MONKEY_REPLAY=/some/dir/monkey-204.log plays that log instead.
// (run straight, not through ctest, whose time-out guards the short run;
// the test's environment as ctest gives it: BRV_PATHFILE, SMOEDIT_BIN and
// DEAFOWNER_BIN, the other owner of the selections in the odd events).
// LOGDIR is made when it is not there; a log that cannot be written fails
// the run at its start. KEEP_GOING starts the editors that ended again after a
// failure and counts on, for a tally of failures rather than the first one. ODD_EVERY makes
// every so many actions an odd event (another client taking the
// selections, deaf or late, or with 1 to 20 MB of text pasted into a field,
// or a menu entry chosen twice at once; 0: none).
//
// The run has a second editor on the same page, the page's lists as
// middle-button targets, and window events among the odd ones (a box
// closed by the window manager while a paste into it waits, iconified
// windows, the window manager killed and started again); each goes with
//   RUNSHOW_MONKEY_TWIN=0 RUNSHOW_MONKEY_LISTS=0 RUNSHOW_MONKEY_WINDOWS=0
// (all three: the run with one editor on an untitled page, as before
// them). A replay sets itself up as its log's first line says.
// A plain build's crash is reported with the stack the debugger reads from
// the editor's core (kept beside its output as smoedit-N.stack); a
// sanitizer build's with its report.
#include <gtest/gtest.h>

#include "tests/smo/editor/monkey.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

std::vector<std::uint64_t> seeds() {
  const std::string s = testkit::env("RUNSHOW_MONKEY_SEEDS");
  if (s.empty()) return {11, 12};
  std::vector<std::uint64_t> out;
  std::stringstream in(s);
  std::string one;
  while (std::getline(in, one, ','))
    if (!one.empty()) out.push_back(std::strtoull(one.c_str(), nullptr, 10));
  return out;
}

long actions() {
  const std::string s = testkit::env("RUNSHOW_MONKEY_ACTIONS");
  return s.empty() ? 150 : std::atol(s.c_str());
}

int odd_every() {
  const std::string s = testkit::env("RUNSHOW_MONKEY_ODD_EVERY");
  return s.empty() ? 25 : std::atoi(s.c_str());
}

bool on(const char *name) { return testkit::env(name) != "0"; }

std::string summary(std::uint64_t seed, const monkey::Result &r) {
  std::ostringstream o;
  o << "seed " << seed << ": " << r.actions << " actions, " << r.starts << " starts, " << r.exits
    << " File > Exit, " << r.signals << " signals, " << r.bad_exits << " other exits, " << r.x_errors
    << " X errors, " << r.sanitizer << " sanitizer reports, " << r.hangs << " hangs (" << r.nudges
    << " grabs let go by a release), " << r.toolkit_warnings << " toolkit warnings; " << r.list_drags
    << " list drags, " << r.across << " from editor to editor, " << r.closes << " boxes closed during a paste ("
    << r.file_boxes << " file selection boxes), " << r.iconified << " iconified, " << r.wm_restarts
    << " window manager restarts, " << r.big_pastes << " big pastes (" << r.big_bytes / (1024 * 1024) << " MB)";
  return o.str();
}

TEST(EditorMonkey, SeededRunsEndClean) {
  testkit::TempDir dir;
  const std::string keep = testkit::env("RUNSHOW_MONKEY_LOGDIR");
  const std::string replay = testkit::env("RUNSHOW_MONKEY_REPLAY");

  // The page both editors open.
  std::string page, error;
  ASSERT_TRUE(pagewriter::from_description(monkey::kPage, page, error)) << error;
  const std::string page_path = dir.file("pair.smt");
  testkit::write_file(page_path, page);

  long total = 0;
  monkey::Result all;
  for (std::uint64_t seed : replay.empty() ? seeds() : std::vector<std::uint64_t>{0}) {
    monkey::Config c;
    c.seed = seed;
    c.actions = actions();
    c.editor = testkit::env("SMOEDIT_BIN");
    c.dir = dir.file("seed-" + std::to_string(seed));
    c.log = (keep.empty() ? dir.path() : keep) + "/monkey-" + std::to_string(seed) + ".log";
    c.replay = replay;
    c.keep_going = !testkit::env("RUNSHOW_MONKEY_KEEP_GOING").empty();
    c.odd_every = odd_every();
    c.owner = testkit::env("DEAFOWNER_BIN");
    c.twin = on("RUNSHOW_MONKEY_TWIN");
    if (on("RUNSHOW_MONKEY_LISTS")) c.page = page_path;
    c.window_events = on("RUNSHOW_MONKEY_WINDOWS");
    monkey::Runner runner(c);
    const monkey::Result r = runner.run();
    std::printf("%s\n", summary(seed, r).c_str());
    for (const std::string &w : r.warnings) std::printf("  %s\n", w.c_str());
    std::fflush(stdout);
    total += r.actions;
    all.signals += r.signals;
    all.bad_exits += r.bad_exits;
    all.x_errors += r.x_errors;
    all.sanitizer += r.sanitizer;
    all.hangs += r.hangs;
    EXPECT_TRUE(r.clean()) << summary(seed, r) << "\n"
                           << [&] {
                                std::string text;
                                for (const std::string &f : r.failures) text += f + "\n";
                                return text;
                              }()
                           << "last actions (the log is "
                           << c.log << "):\n"
                           << [&] {
                                std::string tail;
                                for (const std::string &line : r.last) tail += line + "\n";
                                return tail;
                              }();
    EXPECT_TRUE(r.failures.empty()) << summary(seed, r);
    EXPECT_EQ(r.actions, replay.empty() ? c.actions : r.actions);
  }
  std::printf("all seeds: %ld actions, %d signals, %d other exits, %d X errors, %d sanitizer reports, %d hangs\n",
              total, all.signals, all.bad_exits, all.x_errors, all.sanitizer, all.hangs);
}

// The logs of runs that once ended the editor (tests/smo/editor/replays),
// each cut down to the actions that still did it, played again: each must
// now end clean. Each log's first line says how its run was set up.
TEST(EditorMonkey, StoredReplaysEndClean) {
  testkit::TempDir dir;
  std::string page, error;
  ASSERT_TRUE(pagewriter::from_description(monkey::kPage, page, error)) << error;
  testkit::write_file(dir.file("pair.smt"), page);
  const std::filesystem::path stored = testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/smo/editor/replays";
  std::vector<std::filesystem::path> logs;
  for (const auto &entry : std::filesystem::directory_iterator(stored))
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  ASSERT_FALSE(logs.empty()) << "no stored replay in " << stored;
  std::sort(logs.begin(), logs.end());
  for (const std::filesystem::path &log : logs) {
    SCOPED_TRACE(log.filename().string());
    monkey::Config c;
    c.editor = testkit::env("SMOEDIT_BIN");
    c.owner = testkit::env("DEAFOWNER_BIN");
    c.dir = dir.file(log.stem().string());
    c.replay = log.string();
    c.log = dir.file(log.stem().string() + "-again.log");
    c.page = dir.file("pair.smt");
    monkey::Runner runner(c);
    const monkey::Result r = runner.run();
    EXPECT_TRUE(r.clean() && r.failures.empty()) << [&] {
      std::string text;
      for (const std::string &f : r.failures) text += f + "\n";
      for (const std::string &line : r.last) text += line + "\n";
      return text;
    }();
  }
}

// The action log goes where it is asked to, into a directory made for it,
// or the run says at once that it cannot; either way the report's last
// actions are the ones played.
TEST(EditorMonkey, TheActionLogIsWrittenWhereAskedOrTheRunSaysWhy) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("a-file"), "");
  struct Case {
    const char *what;
    std::string log;
    bool written;
  };
  const Case cases[] = {
      {"a directory that is not there yet", dir.file("new/logs/monkey-5.log"), true},
      {"a directory that cannot be made", dir.file("a-file/logs/monkey-5.log"), false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    monkey::Config c;
    c.seed = 5;
    c.actions = 3;
    c.editor = testkit::env("SMOEDIT_BIN");
    c.dir = dir.file(std::string("run-") + (k.written ? "1" : "2"));
    c.log = k.log;
    c.say = [](const std::string &) {};
    monkey::Runner runner(c);
    const monkey::Result r = runner.run();
    if (k.written) {
      EXPECT_TRUE(r.failures.empty()) << r.failures.front();
      const std::string log = testkit::read_file(k.log);
      EXPECT_EQ(log.rfind("# seed 5\n", 0), 0u) << log;
      ASSERT_EQ(r.last.size(), 3u);
      for (const std::string &line : r.last) EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    } else {
      ASSERT_EQ(r.failures.size(), 1u);
      EXPECT_NE(r.failures[0].find(k.log), std::string::npos) << r.failures[0];
      EXPECT_EQ(r.starts, 0);
    }
  }
}

// A replay is set up as the run that wrote its log was, whatever the
// settings it is started with: a log of two editors on the page is played
// to two, an older log of one editor to one, and the replay's own log
// says so again.
TEST(EditorMonkey, AReplayIsSetUpAsItsLogSays) {
  testkit::TempDir dir;
  std::string page, error;
  ASSERT_TRUE(pagewriter::from_description(monkey::kPage, page, error)) << error;
  testkit::write_file(dir.file("pair.smt"), page);
  struct Case {
    const char *what;
    const char *first_line;
    bool twin_asked;  // the settings the replay is started with
    int starts;
  };
  const Case cases[] = {
      {"two editors on the page", "# seed 7, two editors, lists, window events", false, 2},
      {"one editor, as before the second", "# seed 7", true, 1},
  };
  int n = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    const std::string run = dir.file("run-" + std::to_string(++n));
    const std::string played = run + ".log", written = run + "-again.log";
    testkit::write_file(played, std::string(k.first_line) + "\n1 keys w 10\n");
    monkey::Config c;
    c.editor = testkit::env("SMOEDIT_BIN");
    c.dir = run;
    c.replay = played;
    c.log = written;
    c.twin = k.twin_asked;
    c.page = dir.file("pair.smt");
    c.window_events = k.twin_asked;
    c.say = [](const std::string &) {};
    monkey::Runner runner(c);
    const monkey::Result r = runner.run();
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    EXPECT_EQ(r.actions, 1);
    EXPECT_EQ(r.starts, k.starts);
    const std::string again = testkit::read_file(written);
    EXPECT_EQ(again.rfind(std::string("# seed 1") + (k.first_line + 8) + " (a replay of " + played + ")\n", 0), 0u)
        << again;
  }
}

}  // namespace

// A sanitizer's report is written line by line while its frames are looked
// up, so the run may see its first lines alone: the failure's text holds the
// report to its SUMMARY line all the same, and the run stops reading when the
// editor has ended with its report cut short.
TEST(EditorMonkey, ASanitizerReportIsReadToItsEnd) {
  const std::string head =
      "Warning: a toolkit warning first\n"
      "==41==ERROR: AddressSanitizer: heap-use-after-free on address 0x612000004008\n"
      "READ of size 8 at 0x612000004008 thread T0\n";
  const std::string frames = "    #0 0x55 in drop_ended lib/a.cpp:12\n    #1 0x56 in main lib/b.cpp:3\n";
  const std::string summary = "SUMMARY: AddressSanitizer: heap-use-after-free lib/a.cpp:12 in drop_ended\n";
  struct Case {
    const char *what;
    std::string seen;                 // what the run saw first
    std::vector<std::string> writes;  // what each later look finds written since
    bool ends;                        // whether the editor ends after its last write
    std::string whole;                // what the failure then holds
  };
  const Case cases[] = {
      {"the frames come after the first look", head, {"", frames, summary}, false, head + frames + summary},
      {"a whole report is taken at once", head + frames + summary, {"never read"}, false, head + frames + summary},
      {"the editor ends mid-report", head, {frames.substr(0, 40)}, true, head + frames.substr(0, 40)},
      {"an undefined behaviour's line and its summary", "a.cpp:3:5: runtime error: signed integer overflow\n",
       {"SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:3:5\n"}, false,
       "a.cpp:3:5: runtime error: signed integer overflow\n"
       "SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior a.cpp:3:5\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string text = k.seen;
    std::size_t looks = 0;
    monkey::finish_report(text, [&](std::string &t) {
      if (looks < k.writes.size()) t += k.writes[looks];
      ++looks;
      return !(k.ends && looks >= k.writes.size());
    });
    EXPECT_EQ(text, k.whole);
    EXPECT_LE(looks, k.writes.size());
  }
}
