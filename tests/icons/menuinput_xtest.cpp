// The menu input icon in flows, answered through the X server: label keys,
// digits, arrows and Return, clicks and pointing, the time-out, the escape
// keys, flashing, and the help key.
#include "tests/icons/inputkit.h"

#include <sys/stat.h>

#include "core/runstate.h"
#include "icons/menuinput.h"

using flowkit::get;
using flowkit::set;
using namespace inputkit;

namespace {

constexpr std::uint16_t PICK_KEYS_ONLY = 223, PICK_LEFT_PRESS = 209, PICK_POINTING = 285;
constexpr std::uint16_t OUTLINE = 111, FILLED = 108, FILLED_FLASH = 109;
const char *const THREE = "20,20,100,50;150,20,100,50;280,20,100,50";

struct Menu : ::testing::Test {
  void SetUp() override {
    flowkit::clear_variables();
    rwh::xdo({"mousemove", "5", "5"});
  }
  void TearDown() override { flowkit::clear_variables(); }
};

qdw::Slot verb(std::uint16_t id) { return W(id); }

// A window, the person, the menu, and a probe after it.
Chain menu_flow(const std::string &areas, const std::string &timeout, std::uint16_t pick, std::uint16_t highlight,
                const std::string &labels) {
  Chain c;
  c.window().probe("go").add(T_MENU, {T(areas), T(timeout), verb(pick), verb(highlight), T(labels)}, "menu")
      .probe("after");
  return c;
}

// Runs the menu while the steps are taken; the seconds it took.
double choose(const Chain &flow, const Steps &steps, const std::string &shot = "") {
  pid_t person = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "go") return;
    person = later(steps);
    if (!shot.empty()) screenshot_later(900, shot);
  };
  double took = run(flow);
  rwh::reap(person);
  return took;
}

TEST_F(Menu, LabelKeysPickTheirAreas) {
  // Shift+Y and the digit 1 are no labels; n is the second one.
  choose(menu_flow(THREE, "10", PICK_LEFT_PRESS, OUTLINE, "Y, N,Q"),
         {keys({"shift+y"}), pause(0.3), keys({"1"}), pause(0.3), keys({"n"})});
  EXPECT_TRUE(reached("after"));
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "2");
  EXPECT_EQ(rwh::sysvar(SV_TIMEOUT), "0");
  EXPECT_EQ(DOING_INPUT_MENU, -1);
  choose(menu_flow(THREE, "10", PICK_LEFT_PRESS, OUTLINE, "Y,N,Q"), {keys({"y"})});
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "1");
}

TEST_F(Menu, ArrowsMoveTheHighlightAndReturnChooses) {
  // Right three times wraps to the first area, Left wraps to the last.
  choose(menu_flow(THREE, "10", PICK_KEYS_ONLY, OUTLINE, ""),
         {keys({"Right", "Right", "Right", "Left"}), pause(1.0), keys({"Return"})}, "menu_outline.png");
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "3");
  // A digit only highlights when keys alone pick; Space chooses.
  choose(menu_flow(THREE, "10", PICK_KEYS_ONLY, FILLED, ""), {keys({"2"}), pause(1.0), keys({"space"})},
         "menu_filled.png");
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "2");
  // A click does not pick when keys alone pick.
  choose(menu_flow(THREE, "10", PICK_KEYS_ONLY, OUTLINE, ""),
         {point(300, 40), {"click", "1"}, pause(0.2), keys({"Return"})});
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "3");
}

TEST_F(Menu, WholeWindowWhenNoAreaIsGiven) {
  choose(menu_flow("", "10", PICK_LEFT_PRESS, OUTLINE, ""), {keys({"1"})});
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "1");
}

TEST_F(Menu, ClickingAndPointing) {
  // A click outside every area picks nothing; inside the second it does.
  choose(menu_flow(THREE, "10", PICK_LEFT_PRESS, OUTLINE, ""),
         {point(200, 200), {"click", "1"}, pause(0.2), point(160, 30), {"click", "1"}});
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "2");
  // Pointing alone picks with the pointer-entering event.
  choose(menu_flow(THREE, "10", PICK_POINTING, OUTLINE, ""), {point(300, 50)});
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "3");
}

TEST_F(Menu, TimeOutLeavesTheSelectionEmpty) {
  double took = choose(menu_flow(THREE, "0.7", PICK_LEFT_PRESS, OUTLINE, ""), {});
  EXPECT_GE(took, 0.7);
  EXPECT_TRUE(wait_of(700).fired);
  EXPECT_TRUE(reached("after"));
  EXPECT_EQ(rwh::sysvar(SV_TIMEOUT), "1");
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "");
}

TEST_F(Menu, EscapeKeysEndTheRun) {
  for (const char *escape : {"Escape", "ctrl+shift+e"}) {
    choose(menu_flow(THREE, "10", PICK_LEFT_PRESS, OUTLINE, ""), {keys({escape})});
    EXPECT_FALSE(reached("after")) << escape;
    const xtimers::Timer wait = wait_of(10000);
    EXPECT_TRUE(wait.removed && !wait.fired) << escape << ": the key ended the wait, not its time-out";
  }
}

TEST_F(Menu, ChosenAreaFlashesThreeTimes) {
  int ink = -1;
  pid_t person = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") person = later({keys({"2"})});
    if (name == "after") ink = ink_between(150, 250, 20, 70);
  };
  double took = run(menu_flow(THREE, "10", PICK_LEFT_PRESS, FILLED_FLASH, ""));
  rwh::reap(person);
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "2");
  EXPECT_GE(took, 0.3 + 0.6);   // six pauses of 100 ms after the key
  EXPECT_EQ(ink, 0);            // no highlight stays
}

TEST_F(Menu, HelpKeyRunsHelpThenTheMenuAgain) {
  pid_t person = 0;
  int menus = 0;
  static int *counter;
  static RunHandler saved;
  counter = &menus;
  saved = run_proc_table[T_MENU].handler;
  run_proc_table[T_MENU].handler = [](CvHandle first, IcoPacket *p) -> IcoHandle {
    ++*counter;
    return saved(first, p);
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "go") return;
    arm_help_on_f1();
    person = later({keys({"F1"}), pause(0.8), keys({"3"})});
  };
  run(menu_flow(THREE, "10", PICK_LEFT_PRESS, OUTLINE, ""));
  run_proc_table[T_MENU].handler = saved;
  rwh::reap(person);
  EXPECT_EQ(get("@HELPED"), "1");
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "3");
  EXPECT_TRUE(reached("after"));
}

TEST_F(Menu, ScreenshotsWereTaken) {
  struct stat st;
  for (const char *name : {"menu_outline.png", "menu_filled.png"}) {
    std::string path = testkit::env("RUNSHOW_RUNTIME_DIR") + "/../" + name;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
