// The extended input icon in flows, answered through the X server as a
// person would (xdotool types and clicks): a masked text, a number aligned
// on its decimal point, dates, a double click inside an area, time-outs,
// the two escapes and the help key.
#include "tests/icons/inputkit.h"

#include <sys/stat.h>

#include "icons/inputx.h"

using flowkit::get;
using flowkit::set;
using namespace inputkit;

namespace {

// The pointer is moved to 5,5 before each test, so a click or position left by the test before
// cannot count in the next one. Variables are cleared on both sides, because the flows read and
// write them by name.
struct Inputx : ::testing::Test {
  void SetUp() override {
    flowkit::clear_variables();
    rwh::xdo({"mousemove", "5", "5"});
  }
  void TearDown() override { flowkit::clear_variables(); }
};

// The doubled backslash is C++ escaping: the icon gets A9\-99, where the dash is a literal the
// person never types. The last item, X here, starts the field empty; with O it begins with the
// variable's value.
const char *const CODE = "TEXT;ST;U;5;O;O;ON;#;RETURN;X;40,60;A9\\-99;;X";
const char *const AMOUNT = "NUMERIC;REAL;10;2;O;ON;#;@SHOWN;S;RETURN;X;400,100;ZZZ,ZZ9.99;;X";
const char *const BIRTHDAY = "DATE;MDY;MMM;CCYY;,;ON;#;@DATESHOWN;G;RETURN;X;O;40,140;;X";
// The area is x, y, width and height: 100 to 300 across and 200 to 300 down.
const char *const CLICK = "MOUSE;DOUBLE;LEFT;HAND;X;100,200,200,100";

// A window, the typist, the input icon, and a probe after it.
Chain input_flow(const std::string &variable, const std::string &content, const std::string &timeout) {
  // The probe "go" runs before the input icon, so a test starts its typist there and the delayed
  // keys arrive while the icon waits. Reaching "after" proves the flow went on past the input.
  Chain c;
  c.window().probe("go").add(T_INPUTX, {T(variable), T(content), T(timeout)}, "ask").probe("after");
  return c;
}

bool has_report(const std::string &text) {
  for (const std::string &r : rwh::reports())
    if (r.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(Inputx, MaskedTextTypedAndCheckedBeforeItIsTaken) {
  pid_t typist = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") {
      // The first Return comes with one mask position still open, so it is refused and the field
      // stays for the missing 3. The second Return then takes b1-23.
      typist = later({type_keys("b12"), keys({"Return"}), pause(1), type_keys("3"), pause(0.6), keys({"Return"})});
      screenshot_later(1900, "inputx_text.png");
    }
  };
  run(input_flow("@CODE", CODE, "20"));
  rwh::reap(typist);
  EXPECT_TRUE(reached("after"));
  EXPECT_EQ(get("@CODE"), "b1-23");
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "RETURN");
  EXPECT_EQ(rwh::sysvar(SV_TIMEOUT), "0");
  EXPECT_TRUE(has_report("Missing Req'd Character \"b1-2?\"")) << testing::PrintToString(rwh::reports());
}

TEST_F(Inputx, NumberShownRightAlignedWithSeparators) {
  pid_t typist = 0;
  // Starting at -1 makes both ink checks fail if the probe after the input never runs.
  int left_ink = -1, right_ink = -1;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") {
      // The comma is typed as the decimal sign: 1234,50 is stored as 1234.50.
      typist = later({type_keys("1234,50"), pause(1), keys({"Return"})});
      screenshot_later(1300, "inputx_numeric.png");
    } else {
      // The number ends at the field's x (400) and grows to the left.
      left_ink = ink_between(250, 400, 100, 125);
      // The strip starts two pixels right of the field's x, which leaves a little slack at the
      // number's edge.
      right_ink = ink_between(402, 640, 100, 125);
    }
  };
  run(input_flow("@AMOUNT", AMOUNT, "20"));
  rwh::reap(typist);
  // The variable gets the plain number, while @SHOWN gets it as the picture formats it, with the
  // thousands separator.
  EXPECT_EQ(get("@AMOUNT"), "1234.50");
  EXPECT_EQ(get("@SHOWN"), "1,234.50");
  EXPECT_GT(left_ink, 100);
  EXPECT_EQ(right_ink, 0);
}

TEST_F(Inputx, DatesAreCheckedAndStoredAsDigits) {
  pid_t typist = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") {
      // 29 February 1900 is refused; 2400 is a leap year.
      typist = later({type_keys("feb291900"), keys({"Return"}), pause(1),
                      keys({"BackSpace", "BackSpace", "BackSpace", "BackSpace"}), type_keys("2400"), pause(0.6),
                      keys({"Return"})});
      screenshot_later(2300, "inputx_date.png");
    }
  };
  run(input_flow("@BORN", BIRTHDAY, "20"));
  rwh::reap(typist);
  EXPECT_TRUE(has_report("Invalid Day")) << testing::PrintToString(rwh::reports());
  // The four BackSpaces erase just the year, so FEB 29 stays and 2400 completes it. The stored
  // order is year, month, day, whatever the order on screen.
  EXPECT_EQ(get("@BORN"), "24000229");
  EXPECT_EQ(get("@DATESHOWN"), "FEB 29,2400");

  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") typist = later({type_keys("feb292000"), keys({"Return"})});
  };
  run(input_flow("@BORN", BIRTHDAY, "20"));
  rwh::reap(typist);
  EXPECT_EQ(get("@BORN"), "20000229");
  // The first run did report, so an empty list here also relies on each run starting its own.
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

TEST_F(Inputx, DoubleClickInsideTheArea) {
  pid_t typist = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "go") return;
    // A double click outside the area and one with the right button pick
    // nothing; after the multi-click time the next press starts afresh.
    inputx_bells = 0;
    // The pointer stays at 150,230 for the last two double clicks, so the button alone makes the
    // difference between refused and taken.
    typist = later({point(50, 50), {"click", "--repeat", "2", "--delay", "80", "1"}, pause(0.8), point(150, 230),
                    {"click", "--repeat", "2", "--delay", "80", "3"}, pause(0.8),
                    {"click", "--repeat", "2", "--delay", "80", "1"}});
    screenshot_later(500, "inputx_mouse.png");
  };
  run(input_flow("PX,PY", CLICK, "20"));
  rwh::reap(typist);
  EXPECT_TRUE(reached("after"));
  EXPECT_EQ(get("@PX"), "150");
  EXPECT_EQ(get("@PY"), "230");
  EXPECT_GE(inputx_bells, 2);   // the refused double clicks
}

TEST_F(Inputx, FieldStartsWithTheVariablesValueUnlessStartEmpty) {
  pid_t typist = 0;
  // Both runs share this typist and its pid, so the first child is reaped before the second run
  // overwrites it.
  auto type_c = [&](const std::string &name, IcoPacket *) {
    if (name == "go") typist = later({type_keys("c"), keys({"Return"})});
  };
  rwh::probe() = type_c;
  set("@NAME", "  ab");
  run(input_flow("@NAME", "TEXT;ST;V;10;O;O;ON;#;RETURN;X;40,60;;;O", "10"));
  rwh::reap(typist);
  EXPECT_EQ(get("@NAME"), "abc");   // leading blanks dropped, typing goes on at the end
  rwh::probe() = type_c;
  set("@NAME", "ab");
  run(input_flow("@NAME", "TEXT;ST;V;10;O;O;ON;#;RETURN;X;40,60;;;X", "10"));
  rwh::reap(typist);
  EXPECT_EQ(get("@NAME"), "c");
}

TEST_F(Inputx, EachKindTimesOut) {
  // Start-empty is off: the variable keeps its value.
  for (const char *content : {"TEXT;ST;U;5;O;O;ON;#;RETURN;X;40,60;A9\\-99;;O",
                              "NUMERIC;REAL;10;2;O;ON;#;@SHOWN;S;RETURN;X;400,100;ZZZ,ZZ9.99;;O",
                              "DATE;MDY;MMM;CCYY;,;ON;#;@DATESHOWN;G;RETURN;X;O;40,140;;O", CLICK}) {
    set("@VALUE", "old");
    // No typist is started here, so the time-out is what ends each input. Its 0.8 seconds is the
    // 800 ms timer looked up below.
    double took = run(input_flow("@VALUE", content, "0.8"));
    EXPECT_TRUE(reached("after")) << content;
    EXPECT_GE(took, 0.8) << content;
    EXPECT_TRUE(wait_of(800).fired) << content;
    EXPECT_EQ(rwh::sysvar(SV_TIMEOUT), "1") << content;
    EXPECT_EQ(get("@VALUE"), "old") << content;
  }
}

TEST_F(Inputx, ControlEEndsTheRunAndControlShiftEToo) {
  for (const char *escape : {"ctrl+e", "ctrl+shift+e"}) {
    pid_t typist = 0;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      // The late Return is a trap: had the escape been ignored, it would store the typed text and
      // let the flow reach "after".
      if (name == "go") typist = later({type_keys("ab"), keys({escape}), pause(0.3), keys({"Return"})});
    };
    set("@NAME", "old");
    run(input_flow("@NAME", "TEXT;ST;V;10;O;O;ON;#;RETURN;X;40,60;;;O", "10"));
    rwh::reap(typist);
    EXPECT_FALSE(reached("after")) << escape;
    const xtimers::Timer wait = wait_of(10000);
    EXPECT_TRUE(wait.removed && !wait.fired) << escape << ": the key ended the wait, not its time-out";
    EXPECT_EQ(get("@NAME"), "old") << escape;
  }
  // Control+E leaves a mouse input as well.
  pid_t typist = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") typist = later({keys({"ctrl+e"})});
  };
  run(input_flow("PX,PY", CLICK, "10"));
  rwh::reap(typist);
  EXPECT_FALSE(reached("after"));
}

TEST_F(Inputx, HelpKeyRunsHelpThenAsksAgain) {
  pid_t typist = 0;
  int asked = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") {
      arm_help_on_f1();
      typist = later({type_keys("xy"), keys({"F1"}), pause(0.8), type_keys("hi"), keys({"Return"})});
    }
  };
  Chain c;
  c.window().probe("go").add(T_INPUTX, {T("@ANSWER"), T("TEXT;ST;V;10;O;O;ON;#;RETURN;X;40,60;;;X"), T("20")})
      .probe("after");
  // Counts the runs of the input icon.
  static int *counter;
  // The replacement handler captures nothing, so it reaches the count and the real handler through
  // statics. As the count is a local of this test, the real handler must be put back before the
  // test returns.
  counter = &asked;
  RunHandler real = run_proc_table[T_INPUTX].handler;
  static RunHandler saved;
  saved = real;
  run_proc_table[T_INPUTX].handler = [](CvHandle first, IcoPacket *p) -> IcoHandle {
    ++*counter;
    return saved(first, p);
  };
  run(c);
  run_proc_table[T_INPUTX].handler = real;
  rwh::reap(typist);
  EXPECT_EQ(get("@HELPED"), "1");
  EXPECT_EQ(get("@HKEY"), "F1");
  // One run was ended by F1, and one follows the help; the xy typed in the first is gone.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(get("@ANSWER"), "hi");   // the field started empty again
  EXPECT_TRUE(reached("after"));
}

// Relies on the four tests above having run first, since they take the pictures; run alone, it
// finds just what an earlier run left.
TEST_F(Inputx, ScreenshotsWereTaken) {
  struct stat st;
  for (const char *name : {"inputx_text.png", "inputx_numeric.png", "inputx_date.png", "inputx_mouse.png"}) {
    std::string path = testkit::env("RUNSHOW_RUNTIME_DIR") + "/../" + name;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
