// The help viewer browsed deep on a real server, as a reader with time on
// their hands does it: hundreds of levels down by the list (a topic that
// lists itself, taken again and again with the Down key) and back by "Go
// Back", the shipped help's overview and about (each lists the other)
// taken in turn, and the help menu asked again and again while the viewer
// is open. At every level the viewer waits at the same depth of the stack.
#include "tests/lib/dialogkit.h"

#include <Xm/List.h>
#include <Xm/Text.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>

#include "lib/help.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"

namespace {

constexpr int DEEP = 300;

// The stack depth at which a step of a script runs: the steps run from
// time-outs of the loop in which the viewer waits.
__attribute__((noinline)) std::uintptr_t stack_here() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

// Whether a step runs at the depth of the first one. The loop serves a
// time-out from more than one place (at once when it is due, or from
// inside the sleep that waited for it), some bytes apart, and more in a
// sanitizer build, whose frames carry guard zones; a wait nested in the
// one before it would be a frame of the viewer and of the event loop
// deeper for every level, hundreds of bytes a level, tens of kilobytes by
// the deepest level the tests reach.
constexpr std::uintptr_t SLACK = 6144;
::testing::AssertionResult same_depth(std::uintptr_t first, std::uintptr_t now) {
  const std::uintptr_t apart = now > first ? now - first : first - now;
  if (apart < SLACK) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the step ran " << apart << " bytes from the first one's depth";
}

std::string shown_text() {
  char *s = XmTextGetString(XtNameToWidget(help_dialog(), "*Text"));
  std::string out = s ? s : "";
  XtFree(s);
  return out;
}
bool shown_starts(const std::string &title) { return shown_text().rfind(title + "\n\n", 0) == 0; }
std::vector<std::string> listed() { return dlgkit::list_items(XtNameToWidget(help_dialog(), "*HelpList")); }
bool back_sensitive() { return XtIsSensitive(XtNameToWidget(help_dialog(), "Goback_btn")); }
bool showing() { return help_dialog() && XtIsManaged(help_dialog()) && XtIsRealized(help_dialog()); }
Widget list_widget() { return XtNameToWidget(help_dialog(), "*HelpList"); }

// A row of the list, clicked.
void choose(int pos) {
  // Two clicks on a row within the double-click time are one double click.
  usleep((XtGetMultiClickTime(top_display) + 100) * 1000);
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  ASSERT_TRUE(XmListPosToBounds(list_widget(), pos, &x, &y, &w, &h));
  dlgkit::click(list_widget(), x + 5, y + h / 2);
}

// `n` presses of one key, sent as one burst (the viewer takes them from
// its queue one level after another).
void keys(const std::string &key, int n) {
  std::vector<std::string> args{"key", "--delay", "2"};
  for (int i = 0; i < n; ++i) args.push_back(key);
  dlgkit::xdo(args);
}

// `n` clicks of button 1 on a widget.
void clicks(Widget w, int n) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  int sx = 0, sy = 0;
  dlgkit::screen_xy(w, width / 2, height / 2, &sx, &sy);
  dlgkit::xdo({"mousemove", std::to_string(sx), std::to_string(sy)});
  dlgkit::xdo({"click", "--repeat", std::to_string(n), "--delay", "20", "1"});
}

// Ends the viewer's wait when a step never comes true.
void bail() { XtCallCallbacks(XtNameToWidget(help_dialog(), "Exit_btn"), XmNactivateCallback, nullptr); }

void ask(const char *library, const char *request) {
  XmString topic = XmStringCreateLocalized(const_cast<char *>(request));
  help(top_level, nullptr, library, topic);
  XmStringFree(topic);
}

class HelpDeep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
    dlgkit::open_display();
    help_init(top_level, "Overview", nullptr);
    static testkit::TempDir dir;
    test_dir() = dir.path();
    // The built path file names the editor's help directory, which comes
    // before BRV_HELP: the test's own path file names none.
    const std::string pth = dir.file("nohelp.pth");
    testkit::write_file(pth, "@_GRAPHIC_PATH\n" + dir.path() + "\n");
    cvResetPathTable();
    ASSERT_TRUE(cvLoadPathFile(pth.c_str()));
    const std::string lib = dir.file("deep.hlb");
    mkdir(lib.c_str(), 0755);
    // The topic lists another one first and then itself.
    testkit::write_file(lib + "/loop", "1 loop\n=title Round Again\n=include other\n=include loop\n\nOnce more.\n");
    testkit::write_file(lib + "/other", "1 other\n=title The Other\n\nSomewhere else.\n");
  }
  void SetUp() override { setenv("BRV_HELP", test_dir().c_str(), 1); }
  static std::string &test_dir() {
    static std::string d;
    return d;
  }
};

TEST_F(HelpDeep, HundredsOfLevelsDownByTheListAndBackByGoBack) {
  std::uintptr_t first = 0;
  dlgkit::Script script(
      {
          [&] {
            if (!showing() || help_level() != 0) return false;
            EXPECT_TRUE(shown_starts("Round Again")) << shown_text();
            EXPECT_EQ(listed(), (std::vector<std::string>{"The Other", "Round Again"}));
            EXPECT_FALSE(back_sensitive());
            first = stack_here();
            choose(2);   // also gives the list the keyboard
            return true;
          },
          [&] {
            if (help_level() != 1) return false;
            EXPECT_TRUE(same_depth(first, stack_here()));
            EXPECT_TRUE(back_sensitive());
            keys("Down", DEEP - 1);
            return true;
          },
          [&] {
            if (help_level() != DEEP) return false;
            EXPECT_TRUE(same_depth(first, stack_here()));
            EXPECT_TRUE(shown_starts("Round Again"));
            clicks(XtNameToWidget(help_dialog(), "Goback_btn"), DEEP);
            return true;
          },
          [&] {
            if (help_level() != 0) return false;
            EXPECT_TRUE(same_depth(first, stack_here()));
            EXPECT_FALSE(back_sensitive());
            EXPECT_TRUE(shown_starts("Round Again"));
            dlgkit::click_middle(XtNameToWidget(help_dialog(), "Exit_btn"));
            return true;
          },
      },
      bail, 2400);
  ask("deep.hlb", "loop");
  EXPECT_TRUE(script.finished()) << "reached step " << script.reached();
  EXPECT_EQ(help_level(), -1);
  EXPECT_FALSE(XtIsManaged(help_dialog()));
}

// The help that ships with the editor: the overview lists the about topic
// first and the about topic lists the overview, so taking the first entry
// again and again goes on for ever.
TEST_F(HelpDeep, TheShippedOverviewAndAboutInTurn) {
  setenv("BRV_HELP", (testkit::env("RUNSHOW_RUNTIME_DIR") + "/help").c_str(), 1);
  const std::string overview = "The SmartObject Editor", about = "About the SmartObject Editor";
  std::uintptr_t first = 0;
  dlgkit::Script script(
      {
          [&] {
            if (!showing() || help_level() != 0) return false;
            EXPECT_TRUE(shown_starts(overview)) << shown_text();
            const std::vector<std::string> rows = listed();
            EXPECT_EQ(rows.empty() ? "" : rows[0], about);
            first = stack_here();
            choose(1);
            return true;
          },
          [&] {
            if (help_level() != 1) return false;
            EXPECT_TRUE(shown_starts(about)) << shown_text();
            EXPECT_EQ(listed(), (std::vector<std::string>{overview}));
            EXPECT_TRUE(same_depth(first, stack_here()));
            // The first entry again (Control+Home takes it): the overview,
            // then the about topic...
            keys("ctrl+Home", 1);
            return true;
          },
          [&] {
            if (help_level() != 2) return false;
            EXPECT_TRUE(shown_starts(overview)) << shown_text();
            keys("ctrl+Home", DEEP - 2);
            return true;
          },
          [&] {
            if (help_level() != DEEP) return false;
            EXPECT_TRUE(same_depth(first, stack_here()));
            EXPECT_TRUE(shown_starts(DEEP % 2 ? about : overview)) << shown_text();
            dlgkit::click_middle(XtNameToWidget(help_dialog(), "Exit_btn"));
            return true;
          },
      },
      bail, 2400);
  ask("smo.hlb", "overview");
  EXPECT_TRUE(script.finished()) << "reached step " << script.reached();
  EXPECT_EQ(help_level(), -1);
  EXPECT_FALSE(XtIsManaged(help_dialog()));
}

// The viewer is modeless: the program's help menu can ask for a topic
// while it is open, and again and again. Each request takes the viewer's
// place (its first level, "Go Back" insensitive), the call returns at once
// and the one wait that was there goes on; "Exit" closes the viewer.
TEST_F(HelpDeep, RequestsWhileTheViewerIsOpenTakeItsPlace) {
  std::uintptr_t first = 0;
  int returned = 0;
  dlgkit::Script script(
      {
          [&] {
            if (!showing() || help_level() != 0) return false;
            first = stack_here();
            choose(2);
            return true;
          },
          [&] {
            if (help_level() != 1) return false;
            // A request that waits in a viewer of its own does not come
            // back here until that viewer is left: the guard leaves it.
            static bool stuck;
            stuck = false;
            XtIntervalId guard = XtAppAddTimeOut(
                AppContext, 60000,
                [](XtPointer, XtIntervalId *) {
                  ADD_FAILURE() << "a request made while the viewer is open did not return";
                  stuck = true;
                  bail();
                },
                nullptr);
            for (int i = 0; i < DEEP && !stuck; ++i) {
              ask("deep.hlb", i % 2 ? "loop" : "other");
              ++returned;
            }
            if (!stuck) XtRemoveTimeOut(guard);
            return true;
          },
          [&] {
            // The last request was the loop: its first level, once more.
            if (help_level() != 0 || !shown_starts("Round Again")) return false;
            EXPECT_TRUE(same_depth(first, stack_here()));
            EXPECT_FALSE(back_sensitive());
            EXPECT_TRUE(showing());
            // A request for a topic that does not exist is reported and
            // leaves the viewer as it was.
            testing::internal::CaptureStdout();
            ask("deep.hlb", "loop nothing");
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("The help topic does not exist."), std::string::npos) << out;
            choose(1);
            return true;
          },
          [&] {
            if (help_level() != 1 || !shown_starts("The Other")) return false;
            dlgkit::click_middle(XtNameToWidget(help_dialog(), "Exit_btn"));
            return true;
          },
      },
      bail, 2400);
  ask("deep.hlb", "loop");
  EXPECT_TRUE(script.finished()) << "reached step " << script.reached();
  EXPECT_EQ(returned, DEEP);
  EXPECT_EQ(help_level(), -1);
  EXPECT_FALSE(XtIsManaged(help_dialog()));
}

}  // namespace
