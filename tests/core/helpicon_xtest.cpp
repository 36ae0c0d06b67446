// The help icon arms a help course that runs inside a waiting input icon
// when the user presses the help key or clicks in the armed area with the
// armed button; the input then waits again. An empty slot 2 disarms help,
// a help icon inside a help course is refused, and a key it cannot name is
// reported.
#include "tests/icons/inputkit.h"

#include "core/helpicon.h"
#include "lib/words.h"

using flowkit::get;
using namespace inputkit;

namespace {

constexpr std::uint16_t T_HELP = 71, ONE_KEY = 115, LEFT_PRESS = 209;

struct HelpIcon : ::testing::Test {
  void SetUp() override {
    flowkit::clear_variables();
    rwh::xdo({"mousemove", "5", "5"});
  }
  void TearDown() override { flowkit::clear_variables(); }
};

// The help course: counts its runs in @HELPED and ends with the end-help
// exit; `extra` icons come first.
std::string help_course(const std::function<void(Chain &)> &extra = nullptr) {
  Chain help;
  if (extra) extra(help);
  help.variable("@HELPED", "@HELPED + 1").add(T_EXIT, {W(VERB_END_HELP)});
  return help.write("help.qd");
}

// Window, the help icons, then an input of `kind` into @ANSWER.
Chain flow(const std::vector<std::vector<qdw::Slot>> &helps, std::uint16_t kind) {
  Chain c;
  c.window();
  for (const auto &slots : helps) c.add(T_HELP, slots);
  c.probe("go").add(T_INPUT, {T("ANSWER"), W(kind), T("10"), T("OFF"), T("40,60")}, "ask").probe("after");
  return c;
}

double answer(const Chain &c, const Steps &steps) {
  pid_t person = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "go") person = later(steps);
  };
  double took = run(c);
  rwh::reap(person);
  return took;
}

TEST_F(HelpIcon, HelpKeyRunsTheCourseAndTheInputWaitsAgain) {
  std::string course = help_course();
  answer(flow({{T(course), T("char"), T("F1"), T("HKEY")}}, ONE_KEY), {keys({"F1"}), pause(0.8), keys({"z"})});
  EXPECT_EQ(get("@HELPED"), "1");
  EXPECT_EQ(get("@HKEY"), "F1");
  EXPECT_EQ(get("@ANSWER"), "z");
  EXPECT_TRUE(reached("after"));
  EXPECT_STREQ(HELPfname, course.c_str());
}

TEST_F(HelpIcon, ClickInTheArmedAreaWithTheArmedButton) {
  std::string course = help_course();
  // The trigger as a fixed text, and as the installed word the author picked.
  qdw::Slot word = W(LEFT_PRESS);
  char label[64] = "";
  LIB_IDToString(LEFT_PRESS, label);
  word.data = label;
  ASSERT_STRNE(label, "");
  for (const qdw::Slot &trigger : {T("l mouse down"), word}) {
    flowkit::clear_variables();
    answer(flow({{T(course), trigger, T("20,20,100,80"), T("WHERE")}}, LEFT_PRESS),
           {point(50, 50), {"click", "3"}, pause(0.3), {"click", "1"}, pause(0.8), point(300, 250), {"click", "1"}});
    // The right button in the area and the left one outside it are no help.
    EXPECT_EQ(get("@HELPED"), "1") << trigger.data;
    EXPECT_NE(get("@WHERE"), "(missing)") << trigger.data;
    EXPECT_TRUE(reached("after")) << trigger.data;
  }
}

TEST_F(HelpIcon, EmptySlotTwoDisarms) {
  std::string course = help_course();
  answer(flow({{T(course), T("CHAR"), T("F1"), T("HKEY")}, {T(course), T("CHAR"), T(""), T("HKEY")}}, ONE_KEY),
         {keys({"F1"})});
  EXPECT_EQ(get("@HELPED"), "(missing)");
  EXPECT_EQ(get("@ANSWER"), "F1");
  EXPECT_FALSE(ICOisact(help_ptr));
}

TEST_F(HelpIcon, RefusedInsideHelpAndUnknownKeysReported) {
  std::string course = help_course([](Chain &help) {
    help.add(T_HELP, {T("other.qd"), T("CHAR"), T("F2"), T("HKEY")});
  });
  answer(flow({{T(course), T("CHAR"), T("F1"), T("HKEY")}}, ONE_KEY), {keys({"F1"}), pause(0.8), keys({"F1"}), pause(0.8), keys({"z"})});
  // Help stays armed as it was: it runs a second time.
  EXPECT_EQ(get("@HELPED"), "2");
  EXPECT_EQ(get("@ANSWER"), "z");
  ASSERT_EQ(rwh::reports().size(), 2u);
  EXPECT_EQ(rwh::reports()[0], "HELP cannot be used within a HELP course file.");

  answer(flow({{T(course), T("CHAR"), T("NO-SUCH-KEY"), T("HKEY")}}, ONE_KEY), {keys({"F1"})});
  ASSERT_EQ(rwh::reports().size(), 1u);
  EXPECT_EQ(rwh::reports()[0], "\nEncountered unsupported help key -\nsequence in HELP_ICON");
  EXPECT_EQ(get("@ANSWER"), "F1");
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
