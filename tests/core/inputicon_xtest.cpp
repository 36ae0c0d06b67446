// The input icon in flows, answered through the X server: one key (with
// the Control prefixes), a typed line, clicks and motion, time-outs that
// take the text field away, the escape key, the help key and a wrong kind.
#include "tests/icons/inputkit.h"

#include <sys/stat.h>

#include "core/inputicon.h"
#include "core/runstate.h"
#include "icons/textfield.h"

using flowkit::get;
using flowkit::set;
using namespace inputkit;

namespace {

constexpr std::uint16_t ONE_KEY = 115, TEXT_LINE = 243, LEFT_PRESS = 209, ANY_BUTTON = 208, MOTION = 285;

struct InputIcon : ::testing::Test {
  void SetUp() override {
    flowkit::clear_variables();
    rwh::xdo({"mousemove", "5", "5"});
  }
  void TearDown() override { flowkit::clear_variables(); }
};

Chain input_flow(const std::string &variable, std::uint16_t kind, const std::string &timeout,
                 const std::string &echo = "OFF", const std::string &pos = "40,60") {
  Chain c;
  c.window().probe("go").add(T_INPUT, {T(variable), W(kind), T(timeout), T(echo), T(pos)}, "ask").probe("after");
  return c;
}

// Runs the flow while the steps are taken; the seconds it took.
double answer(const Chain &flow, const Steps &steps, const std::function<void()> &after = nullptr) {
  pid_t person = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") person = later(steps);
    if (name == "after" && after) after();
  };
  double took = run(flow);
  rwh::reap(person);
  return took;
}

TEST_F(InputIcon, OneKeyWithTheControlPrefixes) {
  struct Case {
    const char *held, *key, *want;
  } cases[] = {
      {nullptr, "x", "x"},
      {nullptr, "Return", "RETURN"},
      {nullptr, "ctrl+a", "CONTROL"},   // the Control key itself is the key
      // Held down before the input was asked for, as a person holds them.
      {"ctrl", "a", "CONTROL a"},
      {"ctrl+shift", "a", "SHIFT CONTROL A"},
  };
  for (const Case &c : cases) {
    pid_t person = 0;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name != "go") return;
      if (c.held) {
        rwh::xdo(move_to(600, 380));
        rwh::xdo({"keydown", c.held});
        rwh::pump(200);
      }
      person = later({keys({c.key})});
    };
    run(input_flow("KEY", ONE_KEY, "10"));
    rwh::reap(person);
    if (c.held) rwh::xdo({"keyup", c.held});
    EXPECT_EQ(get("@KEY"), c.want) << c.key;
    EXPECT_TRUE(reached("after")) << c.key;
    EXPECT_EQ(REQUESTED_INPUT, -1);
  }
}

TEST_F(InputIcon, TypedLineIsStoredAndStaysDrawn) {
  int ink = -1;
  bool field_gone = false;
  answer(input_flow("TEXT", TEXT_LINE, "10", "ON", "40,60"), {type_keys("hello"), pause(0.5), keys({"Return"})},
         [&] {
           field_gone = lookup_text_widget(rwins[CURRENT_WINDOW].drawing_area) == nullptr;
           ink = ink_between(40, 140, 40, 64);   // the backing pixmap keeps the answer
           screenshot("input_text.png");
         });
  EXPECT_EQ(get("@TEXT"), "hello");
  EXPECT_TRUE(field_gone);
  EXPECT_GT(ink, 50);
  EXPECT_EQ(REQUESTED_INPUT, -1);
}

TEST_F(InputIcon, ClicksAndMotion) {
  // A right press does not complete a left-press input; the left press
  // stores where it happened.
  answer(input_flow("POS", LEFT_PRESS, "10"), {point(30, 40), {"click", "3"}, pause(0.2), point(70, 80),
                                               {"mousedown", "1"}, {"mouseup", "1"}});
  EXPECT_EQ(get("@POS"), "70,80");
  answer(input_flow("PX,PY", ANY_BUTTON, "10"), {point(12, 34), {"click", "2"}});
  EXPECT_EQ(get("@PX"), "12");
  EXPECT_EQ(get("@PY"), "34");
  answer(input_flow("WHERE", MOTION, "10"), {point(200, 150)});
  EXPECT_EQ(get("@WHERE").empty(), false);
  EXPECT_TRUE(reached("after"));
}

TEST_F(InputIcon, TimeOutTakesTheFieldAwayAndEndsTheRequest) {
  for (std::uint16_t kind : {ONE_KEY, TEXT_LINE, LEFT_PRESS}) {
    set("@VALUE", "old");
    bool field_gone = false;
    int requested = 0;
    double took = answer(input_flow("VALUE", kind, "1", "ON"), {}, [&] {
      field_gone = lookup_text_widget(rwins[CURRENT_WINDOW].drawing_area) == nullptr;
      requested = REQUESTED_INPUT;
    });
    EXPECT_GE(took, 1.0) << kind;
    EXPECT_TRUE(wait_of(1000).fired) << kind;
    EXPECT_TRUE(reached("after")) << kind;
    EXPECT_EQ(rwh::sysvar(SV_TIMEOUT), "1") << kind;
    EXPECT_EQ(rwh::sysvar(SV_USERTIME), "1") << kind;
    EXPECT_EQ(get("@VALUE"), "old") << kind;
    EXPECT_TRUE(field_gone) << kind;
    EXPECT_EQ(requested, -1) << kind;
  }
}

TEST_F(InputIcon, ControlShiftEEndsTheRun) {
  set("@TEXT", "old");
  answer(input_flow("TEXT", TEXT_LINE, "10", "ON"),
         {type_keys("ab"), keys({"ctrl+shift+e"}), pause(0.3), keys({"Return"})});
  EXPECT_FALSE(reached("after"));
  const xtimers::Timer wait = wait_of(10000);
  EXPECT_TRUE(wait.removed && !wait.fired) << "the key ended the wait, not its time-out";
  EXPECT_EQ(get("@TEXT"), "old");
  EXPECT_EQ(REQUESTED_INPUT, -1);
}

TEST_F(InputIcon, HelpKeyRunsHelpThenAsksAgain) {
  pid_t person = 0;
  int asked = 0;
  static int *counter;
  static RunHandler saved;
  counter = &asked;
  saved = run_proc_table[T_INPUT].handler;
  run_proc_table[T_INPUT].handler = [](CvHandle first, IcoPacket *p) -> IcoHandle {
    ++*counter;
    return saved(first, p);
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "go") return;
    arm_help_on_f1();
    person = later({keys({"F1"}), pause(0.8), keys({"z"})});
  };
  run(input_flow("KEY", ONE_KEY, "10"));
  run_proc_table[T_INPUT].handler = saved;
  rwh::reap(person);
  EXPECT_EQ(get("@HELPED"), "1");
  EXPECT_EQ(get("@HKEY"), "F1");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(get("@KEY"), "z");
  EXPECT_TRUE(reached("after"));
}

// A help flow that runs off its end (no end-help exit) inside an input
// that stands in a group: the help walk has levels of its own, so the
// course goes on after the group once, and only after the input.
TEST_F(InputIcon, HelpFlowWithoutExitLeavesTheCourseLevelsAlone) {
  pid_t person = 0;
  std::string key_at_after = "(not reached)";
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "after") key_at_after = get("@KEY");
    if (name != "go") return;
    Chain help;
    help.variable("@HELPED", "@HELPED + 1");
    help_ptr = RSTrestore(help.write("open-help.qd").c_str(), PK_QUENDAL);
    help_type = HELP_KEY;
    help_data = {};
    help_data.keysym = XK_F1;
    help_var = VAR_NONE;
    person = later({keys({"F1"}), pause(0.8), keys({"z"})});
  };
  Chain c;
  c.window().probe("go").add(6, {}, "group").add(T_INPUT, {T("KEY"), W(ONE_KEY), T("10"), T("OFF"), T("40,60")}, "ask")
      .probe("after");
  // The group holds the input; the probe follows the group.
  c.file.icons[2].child = 4;
  c.file.icons[2].next = 5;
  c.file.icons[3].next = qdw::NONE;
  run(c);
  rwh::reap(person);
  EXPECT_EQ(get("@HELPED"), "1");
  EXPECT_EQ(get("@KEY"), "z");
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"go", "after"}));
  // Not walked from inside the help flow.
  EXPECT_EQ(key_at_after, "z");
}

TEST_F(InputIcon, UnknownKindStopsTheRun) {
  run(input_flow("KEY", 100, "10"));
  EXPECT_FALSE(reached("after"));
  ASSERT_EQ(rwh::reports().size(), 1u);
  EXPECT_EQ(rwh::reports()[0].rfind("\nBad INPUT type > ", 0), 0u) << rwh::reports()[0];
}

TEST_F(InputIcon, ScreenshotWasTaken) {
  struct stat st;
  std::string path = testkit::env("RUNSHOW_RUNTIME_DIR") + "/../input_text.png";
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
