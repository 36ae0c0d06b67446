// Variable saves that meet another program. A save waiting on one (a pipe
// named as the file that nobody reads, or whose reader takes nothing, a file
// another program keeps locked) serves the run's events, so the escape key
// ends the run; left alone it gives up after its limit with one report. A
// reader that goes away fails the save, which says so. Two
// runs of the program saving one file at the same moment keep every pair
// either saved.
#include "tests/icons/rwharness.h"

#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "icons/varfile.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/core/qdflow.h"

namespace {

constexpr std::uint16_t T_SAVE = 53, T_GROUP = 6, T_LOOP_INDEX = 2, T_LOOP_END = 102;
constexpr std::uint16_t LOOP_FLAGS = 0x0012;
constexpr int ALL = 0, APPEND = 104, UPDATE = 252;

// A save blocked in an open or a write cannot be reached from inside: a
// guard ends the program when one has not come back.
constexpr int HANG_S = 60;

// RUNSHOW_SAVE_WAIT while the object lives.
class WaitLimit {
 public:
  explicit WaitLimit(const char *seconds) { setenv("RUNSHOW_SAVE_WAIT", seconds, 1); }
  ~WaitLimit() { unsetenv("RUNSHOW_SAVE_WAIT"); }
};

// What the save waits on: made before the run, gone with the object.
struct Other {
  int fd = -1;
  ~Other() {
    if (fd >= 0) close(fd);
  }
};

const std::string OLD = "@OLD\nkept\n";

struct Case {
  const char *what;
  int verb;
  // Makes what waits at `path`; the reason the report gives.
  void (*make)(const std::string &path, Other &other);
  const char *reason;
};

void pipe_nobody_reads(const std::string &path, Other &) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
void pipe_read_by_nobody_taking(const std::string &path, Other &other) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  other.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(other.fd, 0);
}
void file_locked(const std::string &path, Other &other) {
  testkit::write_file(path, OLD);
  other.fd = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(flock(other.fd, LOCK_EX), 0);
}

const Case cases[] = {
    {"all into a pipe nobody reads", ALL, pipe_nobody_reads, "No program has opened it for reading in "},
    {"an append into a pipe nobody reads", APPEND, pipe_nobody_reads, "No program has opened it for reading in "},
    {"all into a pipe whose reader takes nothing", ALL, pipe_read_by_nobody_taking,
     "The program reading it has taken nothing for "},
    {"all into a file kept locked", ALL, file_locked, "Another program has kept the file locked for "},
    {"an append to a file kept locked", APPEND, file_locked, "Another program has kept the file locked for "},
    {"an update of a file kept locked", UPDATE, file_locked, "Another program has kept the file locked for "},
};

// More than a pipe holds, so that a reader taking nothing stops the save.
void set_big_variables() {
  for (int i = 1; i <= 20; ++i) flowkit::set("@BIG" + std::to_string(i), std::string(5000, 'b'));
}

rwh::Flow save_flow(const std::string &path, int verb) {
  return rwh::Flow()
      .create("w", "100,100,300,200")
      .probe("wait")
      .add(T_SAVE, "save", {rwh::Flow::text(path), "slot id=" + std::to_string(verb), rwh::Flow::text("@BIG1")})
      .probe("after");
}

// Started by the run's events: they are served only inside the save's
// wait, the one icon after the probe that starts this timer.
pid_t typist = -1;
void press_escape_from_the_wait(XtPointer, XtIntervalId *) { typist = rwh::escape_later(); }

TEST(VarSaves, TheEscapeKeyEndsAWaitOnAnotherProgram) {
  set_big_variables();
  WaitLimit limit("600");   // only the key ends these waits
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = rwh::tmp().file("waits.var");
    unlink(path.c_str());
    Other other;
    c.make(path, other);
    typist = -1;
    rwh::probe() = [](const std::string &name, IcoPacket *) {
      if (name != "wait") return;
      rwh::point_into_window();
      XtAppAddTimeOut(AppContext, 50, press_escape_from_the_wait, nullptr);
    };
    {
      runkit::HangGuard guard(c.what, HANG_S);
      rwh::run_flow(save_flow(path, c.verb));
    }
    rwh::reap(typist);
    EXPECT_GT(typist, 0) << "the run's events were not served while the save waited";
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"}) << "the run ended at the save";
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{}) << "an escape is told to nobody";
    if (c.make == file_locked) {
      EXPECT_EQ(testkit::read_file(path), OLD);
    }
    unlink(path.c_str());
  }
}

TEST(VarSaves, AWaitPastItsLimitIsReported) {
  set_big_variables();
  WaitLimit limit("0.2");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = rwh::tmp().file("waits.var");
    unlink(path.c_str());
    Other other;
    c.make(path, other);
    {
      runkit::HangGuard guard(c.what, HANG_S);
      rwh::run_flow(save_flow(path, c.verb));
    }
    // The failed save stops the run, as every failed save does.
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"});
    ASSERT_EQ(rwh::reports().size(), 1u);
    EXPECT_EQ(rwh::reports()[0], "\nFile : " + path + "\n" + c.reason + "0.2 s");
    if (c.make == file_locked) {
      EXPECT_EQ(testkit::read_file(path), OLD);
    }
    unlink(path.c_str());
  }
}

// A reader that goes away in the middle fails the save with the system's
// reason; the program goes on to tell it.
TEST(VarSaves, AReaderThatGoesAwayFailsTheSave) {
  set_big_variables();
  const std::string path = rwh::tmp().file("gone.var");
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Takes a little of what comes, then goes.
  std::thread goes([reader] {
    pollfd p{reader, POLLIN, 0};
    if (poll(&p, 1, 60000) > 0) {
      char some[100];
      if (read(reader, some, sizeof some) < 0) std::perror("read");
    }
    close(reader);
  });
  {
    runkit::HangGuard guard("a reader that goes away", HANG_S);
    rwh::run_flow(save_flow(path, ALL));
  }
  goes.join();
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"wait"});
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{"\nFile : " + path + "\n" + std::strerror(EPIPE)});
  unlink(path.c_str());
}

// ---------------------------------------------------------------------------
// Two runs at once.

// A flow that saves @L[1] .. @L[n] one at a time with the icon's verb,
// each holding its number.
std::string saver(const std::string &letter, int verb, int n, const std::string &file) {
  Flow f;
  const int init = f.variable("@I", "0");
  const int loop = f.add(T_GROUP, {});
  f[init].next = static_cast<std::uint16_t>(loop);
  f[loop].flags = LOOP_FLAGS;
  const std::string element = "@" + letter + "[@I]";
  const int index = f.add(T_LOOP_INDEX, {T("@I"), T(std::to_string(n)), W(264)});
  const int set = f.variable(element, "@I");
  const int save = f.add(T_SAVE, {T(file), W(static_cast<std::uint16_t>(verb)), T(element)});
  const int end = f.add(T_LOOP_END, {});
  f[loop].child = static_cast<std::uint16_t>(index);
  f[index].next = static_cast<std::uint16_t>(set);
  f[set].next = static_cast<std::uint16_t>(save);
  f[save].next = static_cast<std::uint16_t>(end);
  f[end].alt = static_cast<std::uint16_t>(index);
  return f.write("saver-" + letter + std::to_string(verb) + ".qd");
}

// How many rounds: RUNSHOW_ROUNDS for a longer measuring run.
int rounds() {
  const char *v = std::getenv("RUNSHOW_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1;
}

// A guard against a run that never ends (then it is killed).
constexpr double RUN_GUARD_S = 120;

// Sorted "name=value" of every variable and element a load of the file gives.
std::vector<std::string> loaded(const std::string &path) {
  VarHandle tree = VAR_NONE;
  std::vector<std::string> out;
  if (RUNload_vars(&tree, path.c_str(), nullptr, 0, PK_VARIABLE) != 1) out.push_back("(the load failed)");
  for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next) {
    for (VarHandle e = v->elements; VarNode *el = VARget_vlink(e); e = el->elements)
      out.push_back(std::string(v->name) + "[" + el->name + "]=" + (el->value ? el->value : ""));
    if (!VARget_vlink(v->elements)) out.push_back(std::string(v->name) + "=" + (v->value ? v->value : ""));
  }
  VARdlc_vall(tree);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(VarSaves, TwoRunsSavingOneFileAtOnceKeepEveryPair) {
  constexpr int N = 60;
  const struct {
    const char *what;
    int a, b;
  } rows[] = {{"two appends", APPEND, APPEND}, {"two updates", UPDATE, UPDATE}, {"an append and an update", APPEND, UPDATE}};
  const std::string path = rwh::tmp().file("shared.var");
  const std::string display = testkit::env("DISPLAY");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const std::string a = saver("A", row.a, N, path), b = saver("B", row.b, N, path);
    std::vector<std::string> expected{"@START=0"};
    for (int i = 1; i <= N; ++i) {
      expected.push_back("@A[" + std::to_string(i) + "]=" + std::to_string(i));
      expected.push_back("@B[" + std::to_string(i) + "]=" + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    int lost_rounds = 0, mixed_rounds = 0;
    for (int round = 0; round < rounds(); ++round) {
      testkit::write_file(path, "@START\n0\n");
      runkit::Run first(a, display, testkit::free_port(), rwh::tmp().file("a.err"));
      runkit::Run second(b, display, testkit::free_port(), rwh::tmp().file("b.err"));
      ASSERT_TRUE(first.running());
      ASSERT_TRUE(second.running());
      EXPECT_EQ(first.finish(RUN_GUARD_S), 0) << first.errors();
      EXPECT_EQ(second.finish(RUN_GUARD_S), 0) << second.errors();
      const std::vector<std::string> got = loaded(path);
      if (got != expected) ++lost_rounds;
      EXPECT_EQ(got, expected) << "round " << round + 1;
      // Each pair once: the file holds nothing a load would take twice.
      const std::string bytes = testkit::read_file(path);
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 * (2 * N + 1)) << "round " << round + 1;
      // Appends in turns show that the runs saved at the same time: the
      // file's pairs go from one run's to the other's more than once.
      int turns = 0;
      char last = 0;
      for (std::size_t at = 0; (at = bytes.find("\n@", at)) != std::string::npos; ++at) {
        const char run = bytes[at + 2];
        if (run != 'A' && run != 'B') continue;
        if (last && run != last) ++turns;
        last = run;
      }
      if (turns > 1) ++mixed_rounds;
    }
    std::fprintf(stderr, "%s: %d rounds, %d with a pair missing, %d with the runs' pairs in turns\n", row.what,
                 rounds(), lost_rounds, mixed_rounds);
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
