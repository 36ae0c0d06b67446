// Flows written as QD files and run as courses: counting loops left by the
// loop index or by exit icons, an If chain deciding by patterns, pauses
// measured on the clock and cut short by the escape key, and variables saved
// to a file and loaded back, in process and by the program itself.
#include "tests/icons/rwharness.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/flowicons.h"
#include "icons/ifvar.h"
#include "icons/syscolor.h"
#include "tests/core/flowkit.h"
#include "tests/core/qdflow.h"
#include "tests/support/xtimers.h"

namespace {

using flowkit::get;

constexpr std::uint16_t T_IF = 68, T_LOOP_INDEX = 2, T_LOOP_START = 101, T_LOOP_END = 102,
                        T_EXIT = 89, T_PAUSE = 85, T_PARSE = 108, T_SAVE = 53, T_LOAD = 54, T_GROUP = 6;
constexpr std::uint16_t EQ = 293, NE = 294, TEXTS = 115, NUMBERS = 192;
constexpr std::uint16_t LOOP_FLAGS = 0x0012;   // a loop group

struct FlowRun : ::testing::Test {
  void SetUp() override { flowkit::clear_variables(); }
  void TearDown() override { flowkit::clear_variables(); }
};

// ---------------------------------------------------------------------------
// Loops.

TEST_F(FlowRun, CountingLoopEndedByTheIndexOrByAnExit) {
  Flow f;
  // @SUM adds @I while @I counts to 10 from its value; the If leaves the
  // loop when @I is 7.
  int init = f.variable("@I", "0");
  int start = f.variable("@SUM", "0");
  int loop = f.add(T_GROUP, {});
  f[init].next = start;
  f[start].next = loop;
  f[loop].flags = LOOP_FLAGS;
  int ls = f.add(T_LOOP_START, {});
  int li = f.add(T_LOOP_INDEX, {T("@I"), T("10"), W(264)});
  int add = f.variable("@SUM", "@SUM + @I");
  int check = f.add(T_IF, {R("@I"), W(NE), T("7"), W(NUMBERS)});
  int le = f.add(T_LOOP_END, {});
  int ex = f.add(T_EXIT, {W(181)});
  f[loop].child = ls;
  f[ls].next = li;
  f[li].next = add;
  f[add].next = check;
  f[check].next = le;
  f[check].alt = ex;
  f[ex].origin = check;
  f[le].alt = ls;
  // A second loop without a loop-start icon: the restarting index counts
  // from 0 again whatever its variable held, up to its limit.
  int second_init = f.variable("@K", "99");
  f[loop].next = second_init;
  int loop2 = f.add(T_GROUP, {});
  f[second_init].next = loop2;
  f[loop2].flags = LOOP_FLAGS;
  int li2 = f.add(T_LOOP_INDEX, {T("@K"), R("@LIMIT"), W(264)});
  int add2 = f.variable("@SUM2", "@SUM2 + @K");
  int le2 = f.add(T_LOOP_END, {});
  f[loop2].child = li2;
  f[li2].next = add2;
  f[add2].next = le2;
  f[le2].alt = li2;
  f[loop2].next = f.variable("@AFTER", "'done'");

  flowkit::set("@SUM2", "0");
  flowkit::set("@LIMIT", "4");
  run_course(f);
  EXPECT_EQ(get("@I"), "7");
  EXPECT_EQ(get("@SUM"), "28");
  EXPECT_EQ(get("@K"), "4");
  EXPECT_EQ(get("@SUM2"), "10");
  EXPECT_EQ(get("@AFTER"), "done");
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

TEST_F(FlowRun, NestedLoopsLeftWithAnExitCount) {
  Flow f;
  int count = f.variable("@COUNT", "0");
  int o = f.variable("@O", "0");
  int p = f.variable("@P", "0");
  int outer = f.add(T_GROUP, {});
  f[count].next = o;
  f[o].next = p;
  f[p].next = outer;
  f[outer].flags = LOOP_FLAGS;
  int ols = f.add(T_LOOP_START, {});
  int oli = f.add(T_LOOP_INDEX, {T("@O"), T("3"), W(0)});
  int inner = f.add(T_GROUP, {});
  f[inner].flags = LOOP_FLAGS;
  int ole = f.add(T_LOOP_END, {});
  f[outer].child = ols;
  f[ols].next = oli;
  f[oli].next = inner;
  f[inner].next = ole;
  f[ole].alt = ols;
  int ili = f.add(T_LOOP_INDEX, {T("@P"), T("5"), W(264)});
  int inc = f.variable("@COUNT", "@COUNT + 1");
  int check = f.add(T_IF, {R("@P"), W(NE), T("2"), W(NUMBERS)});
  int ex = f.add(T_EXIT, {T("2")});   // leave both loops
  int ile = f.add(T_LOOP_END, {});
  f[inner].child = ili;
  f[ili].next = inc;
  f[inc].next = check;
  f[check].next = ile;
  f[check].alt = ex;
  f[ex].origin = check;
  f[ile].alt = ili;
  f[outer].next = f.variable("@AFTER", "'out'");

  run_course(f);
  EXPECT_EQ(get("@COUNT"), "2");
  EXPECT_EQ(get("@O"), "1");
  EXPECT_EQ(get("@P"), "2");
  EXPECT_EQ(get("@AFTER"), "out");
}

// ---------------------------------------------------------------------------
// An If chain: the head's comparison never holds, so its alternatives are
// tried in order and the first that holds runs its branch.

TEST_F(FlowRun, IfChainWithPatterns) {
  const std::map<std::string, std::string> words = {
      {"apple", "a-word"},  {"ARING", "a-word"},  {"Running", "ing-word"}, {"boXer", "has X"},
      {"box", "three"},     {"sky", "three"},     {"banana", "other"},     {"", "other"},
  };
  for (const auto &[word, kind] : words) {
    SCOPED_TRACE(word);
    flowkit::clear_variables();
    Flow f;
    int set = f.variable("@W", "'" + word + "'");
    int head = f.add(T_IF, {R("@W"), W(NE), T("/*"), W(TEXTS)});
    f[set].next = head;
    struct Alt {
      const char *pattern, *kind;
    } alts[] = {{"a/*", "a-word"}, {"/*ing", "ing-word"}, {"/$/*X/*", "has X"}, {"/?/?/?", "three"}, {"/*", "other"}};
    int prev = 0;
    for (const Alt &a : alts) {
      int alt = f.add(T_IF, {R("@W"), W(EQ), T(a.pattern), W(TEXTS)});
      f[alt].origin = head;
      f[alt].next = f.variable("@KIND", std::string("'") + a.kind + "'");
      if (prev) f[prev].alt = alt;
      else f[head].alt = alt;
      prev = alt;
    }
    f[head].next = f.variable("@AFTER", "'after'");
    run_course(f);
    EXPECT_EQ(get("@KIND"), kind);
    EXPECT_EQ(get("@AFTER"), "after");
  }
}

// ---------------------------------------------------------------------------
// Pauses.

// A pause asks the toolkit for one time-out of its length, and the run goes
// on when that fires: never before the length has passed.
TEST_F(FlowRun, PauseWaitsItsTime) {
  for (double seconds : {0.5, 0.2}) {
    Flow f;
    int pause = f.add(T_PAUSE, {T(std::to_string(seconds))});
    f[pause].next = f.variable("@AFTER", "'yes'");
    xtimers::forget();
    double took = run_course(f);
    EXPECT_GE(took, seconds);
    const std::vector<xtimers::Timer> asked = xtimers::asked(cv__timer_proc);
    ASSERT_EQ(asked.size(), 1u) << "one wait, not a second";
    EXPECT_EQ(asked[0].interval, static_cast<unsigned long>(seconds * 1000));
    EXPECT_TRUE(asked[0].fired);
    EXPECT_EQ(get("@AFTER"), "yes");
    EXPECT_EQ(CV__TIMER, 1);
  }
}

bool escape_pressed = false;

void press_escape(XtPointer, XtIntervalId *) {
  escape_pressed = true;
  rwh::put_back_escape();
}

// The pause waits for the key, not for the clock: its time-out is taken
// away unfired, and the run ends there.
TEST_F(FlowRun, EscapeKeyEndsAPause) {
  Flow f;
  int pause = f.add(T_PAUSE, {T("30")});
  f[pause].next = f.variable("@AFTER", "'yes'");
  escape_pressed = false;
  XtAppAddTimeOut(AppContext, 150, press_escape, nullptr);
  xtimers::forget();
  run_course(f);
  ASSERT_TRUE(escape_pressed);
  const std::vector<xtimers::Timer> asked = xtimers::asked(cv__timer_proc);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].interval, 30000u);
  EXPECT_FALSE(asked[0].fired);
  EXPECT_TRUE(asked[0].removed);
  EXPECT_EQ(get("@AFTER"), "(missing)");
  EXPECT_EQ(USER_ESCAPE, 0);   // cleared when the run ended
  // The pause's time-out was removed: a later pause is not woken early.
  Flow g;
  g.add(T_PAUSE, {T("0.3")});
  xtimers::forget();
  EXPECT_GE(run_course(g, "later.qd"), 0.3);
  ASSERT_EQ(xtimers::asked(cv__timer_proc).size(), 1u);
  EXPECT_TRUE(xtimers::asked(cv__timer_proc)[0].fired);
}

// Another part's time-out that waits in a loop of its own, as the movie's
// progress tick waits for the media server's reply: the nested loop runs
// until `nested_done`, which the "reply" sets (and wakes the loop, as the
// media client does) only once the pause's own time-out has fired inside
// the nested loop and its wake-up event has been taken there.
volatile int nested_done = 0;
std::vector<std::string> nested_order;

void nested_reply(XtPointer, XtIntervalId *) {
  if (!CV__TIMER) {
    XtAppAddTimeOut(AppContext, 20, nested_reply, nullptr);
    return;
  }
  nested_order.push_back("reply after the pause's time");
  nested_done = 1;
  CVTimerEnd(top_display, 0);
}

void nested_wait(XtPointer, XtIntervalId *) {
  nested_order.push_back("nested wait");
  XtAppAddTimeOut(AppContext, 20, nested_reply, nullptr);
  sub_loop(&nested_done);
  nested_order.push_back("nested wait over");
}

// A guard against a pause that never ends, not a measure of it: it ends
// the run with the escape key.
bool guard_fired = false;
void guard(XtPointer, XtIntervalId *) {
  guard_fired = true;
  nested_order.push_back("guard");
  press_escape(nullptr, nullptr);
  CVTimerEnd(top_display, 0);
}

// The pause's time-out falls inside another part's wait, which takes the
// wake-up event; the pause still ends when that wait is over, whether or
// not a run window is open (the wake-up goes to the window or the root).
TEST_F(FlowRun, APauseWhoseTimeFallsInsideAnotherWaitStillEnds) {
  for (bool window : {false, true}) {
    SCOPED_TRACE(window ? "run window" : "no run window");
    Flow f;
    if (window) f.add(120, {T("100,100,300,200"), T(""), T("Title"), T(""), T("WHITE"), T("nested")}, 2);
    int pause = f.add(T_PAUSE, {T("0.3")});
    f[pause].next = static_cast<std::uint16_t>(f.variable("@AFTER", "'yes'"));
    nested_done = 0;
    nested_order.clear();
    guard_fired = false;
    // The other wait begins once the pause has asked for its time-out.
    xtimers::on_ask() = [](const xtimers::Timer &t) {
      if (t.proc == cv__timer_proc) XtAppAddTimeOut(AppContext, 50, nested_wait, nullptr);
    };
    XtIntervalId guard_id = XtAppAddTimeOut(AppContext, 60000, guard, nullptr);
    run_course(f, window ? "nested-window.qd" : "nested.qd");
    xtimers::on_ask() = nullptr;
    if (!guard_fired) XtRemoveTimeOut(guard_id);
    EXPECT_EQ(nested_order,
              (std::vector<std::string>{"nested wait", "reply after the pause's time", "nested wait over"}));
    const std::vector<xtimers::Timer> asked = xtimers::asked(cv__timer_proc);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].fired);
    EXPECT_EQ(get("@AFTER"), "yes") << "the pause did not end by its time";
  }
}

// ---------------------------------------------------------------------------
// Variables saved and loaded back.

Flow save_and_load_flow(const std::string &file) {
  Flow f;
  int a = f.variable("@SCORE", "7 * 6");
  int b = f.variable("@NAME", "'Ann' & ' Lee'");
  int c = f.variable("@NOTE", "UPPER('first ') & LOWER('LINE')");
  int parse = f.add(T_PARSE, {T("red green  blue"), T("@NC"), T(" "), T("COLORS")});
  int save = f.add(T_SAVE, {T(file), W(0), T("")});
  int clear = f.add(T_VARIABLE, {W(117), X("")});
  int load = f.add(T_LOAD, {T(file), W(0), T("")});
  f[a].next = b;
  f[b].next = c;
  f[c].next = parse;
  f[parse].next = save;
  f[save].next = clear;
  f[clear].next = load;
  return f;
}

TEST_F(FlowRun, SaveThenLoadVariablesWithArrays) {
  std::string file = rwh::tmp().file("saved.var");
  run_course(save_and_load_flow(file));
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  EXPECT_EQ(get("@SCORE"), "42");
  EXPECT_EQ(get("@NAME"), "Ann Lee");
  EXPECT_EQ(get("@NC"), "3");
  EXPECT_EQ(get("@COLORS[1]"), "red");
  EXPECT_EQ(get("@COLORS[2]"), "green");
  EXPECT_EQ(get("@COLORS[3]"), "blue");
  EXPECT_EQ(testkit::read_file(file),
            "@COLORS[1]\nred\n@COLORS[2]\ngreen\n@COLORS[3]\nblue\n@NAME\nAnn Lee\n@NC\n3\n@NOTE\nFIRST line\n"
            "@SCORE\n42\n");
}

// The same course run by the program from its command line.
TEST_F(FlowRun, TheProgramRunsTheCourse) {
  std::string file = rwh::tmp().file("by-program.var");
  std::string course = save_and_load_flow(file).write("by-program.qd");
  auto r = testkit::run({testkit::env("RUNSHOW_BIN"), course});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(testkit::read_file(file).find("@COLORS[3]\nblue\n@NAME\nAnn Lee\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The backing pixmap as a window's background.

TEST_F(FlowRun, BackingPixmapBecomesTheBackground) {
  EXPECT_EQ(CVGetBackPix(-1), static_cast<Pixmap>(None));
  EXPECT_EQ(CVGetBackPix(MAX_RUN_WINDOWS), static_cast<Pixmap>(None));
  CVApplyBackPix(-1);   // no window: nothing happens
  CVApplyBackPix(MAX_RUN_WINDOWS);
  int checked = 0;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    ASSERT_EQ(CVGetBackPix(CURRENT_WINDOW), w.pixmap);
    unsigned long bg = cv__find_color(w.display, "LTGRAY"), blue = cv__find_color(w.display, "BLUE");
    // Content that only the pixmap holds, until it is the background.
    XSetForeground(w.display, w.gc, blue);
    XFillRectangle(w.display, w.pixmap, w.gc, 0, 0, 40, 30);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 5, 5), bg);
    CVApplyBackPix(CURRENT_WINDOW);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 5, 5), blue);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 39, 29), blue);
    EXPECT_EQ(rwh::pixel_at(w.display, w.window, 60, 50), bg);
    ++checked;
  };
  rwh::run_flow(rwh::Flow().create("pic", "100,100,300,200", "P", "", "LTGRAY").probe("x"));
  EXPECT_EQ(checked, 1);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
