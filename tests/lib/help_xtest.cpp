// The help viewer on a real server, driven with xdotool: a module's topic
// with its includes and sub-topics under "Additional Topics", descending by
// choosing an entry, "Go Back" (insensitive on the first topic), "Exit",
// and the window manager's close.
#include "tests/lib/dialogkit.h"

#include <Xm/List.h>
#include <Xm/Text.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "lib/help.h"
#include "lib/pathfile.h"
#include "lib/msgfile.h"

namespace {

std::string shown_text() {
  Widget t = XtNameToWidget(help_dialog(), "*Text");
  char *s = XmTextGetString(t);
  std::string out = s ? s : "";
  XtFree(s);
  return out;
}
std::vector<std::string> listed() { return dlgkit::list_items(XtNameToWidget(help_dialog(), "*HelpList")); }
bool back_sensitive() { return XtIsSensitive(XtNameToWidget(help_dialog(), "Goback_btn")); }
bool showing() { return help_dialog() && XtIsManaged(help_dialog()) && XtIsRealized(help_dialog()); }
void choose(int pos) {
  Widget l = XtNameToWidget(help_dialog(), "*HelpList");
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  ASSERT_TRUE(XmListPosToBounds(l, pos, &x, &y, &w, &h));
  // Two choices in a row land on the same row: without a pause longer than
  // the double-click time the list takes them as one double click.
  usleep((XtGetMultiClickTime(top_display) + 100) * 1000);
  dlgkit::click(l, x + 5, y + h / 2);
}

std::string &help_dir() {
  static std::string d;
  return d;
}

// Ends the viewer's wait when a step never comes true.
void bail() { XtCallCallbacks(XtNameToWidget(help_dialog(), "Exit_btn"), XmNactivateCallback, nullptr); }

class HelpViewer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);
    load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
    dlgkit::open_display();
    help_init(top_level, "Overview", nullptr);
    static testkit::TempDir dir;
    help_dir() = dir.path();
    setenv("BRV_HELP", dir.path().c_str(), 1);
    // The built path file names the editor's help directory, which comes
    // before BRV_HELP: the test's own path file names none.
    const std::string pth = dir.file("nohelp.pth");
    testkit::write_file(pth, "@_GRAPHIC_PATH\n" + dir.path() + "\n");
    cvResetPathTable();
    ASSERT_TRUE(cvLoadPathFile(pth.c_str()));
    std::string lib = dir.file("test.hlb");
    mkdir(lib.c_str(), 0755);
    testkit::write_file(lib + "/overview",
                        "# Help of the test\n\n"
                        "1 overview\n=title Overview Of The Test\n=include colours red\n\n"
                        "The test shows this text.\n\n"
                        "2 first\n=title First Steps\n\nHow to begin.\n\n"
                        "3 detail\nOnly under First Steps.\n\n"
                        "2 second\n=title Second Steps\nAnd then.\n");
    testkit::write_file(lib + "/colours", "1 colours\n\n2 red\n=title Red Things\nApples.\n");
  }
};

TEST_F(HelpViewer, BrowseGoBackAndExit) {
  XmString topic = XmStringCreateLocalized(const_cast<char *>("Overview"));
  dlgkit::Script script({
      [] {
        if (!showing()) return false;
        EXPECT_EQ(shown_text(), "Overview Of The Test\n\nThe test shows this text.");
        EXPECT_EQ(listed(), (std::vector<std::string>{"Red Things", "First Steps", "Second Steps"}));
        EXPECT_FALSE(back_sensitive());
        dlgkit::screenshot(help_dialog(), "help_viewer.png");
        choose(2);
        return true;
      },
      [] {
        if (shown_text().rfind("First Steps", 0) != 0) return false;
        EXPECT_EQ(shown_text(), "First Steps\n\nHow to begin.");
        EXPECT_EQ(listed(), (std::vector<std::string>{"detail"}));
        EXPECT_TRUE(back_sensitive());
        choose(1);
        return true;
      },
      [] {
        if (shown_text().rfind("detail", 0) != 0) return false;
        EXPECT_EQ(shown_text(), "detail\n\nOnly under First Steps.");
        EXPECT_TRUE(listed().empty());
        dlgkit::click_middle(XtNameToWidget(help_dialog(), "Goback_btn"));
        return true;
      },
      [] {
        if (shown_text().rfind("First Steps", 0) != 0) return false;
        dlgkit::click_middle(XtNameToWidget(help_dialog(), "Goback_btn"));
        return true;
      },
      [] {
        if (shown_text().rfind("Overview Of The Test", 0) != 0) return false;
        EXPECT_FALSE(back_sensitive());
        choose(1);   // into the other module
        return true;
      },
      [] {
        if (shown_text().rfind("Red Things", 0) != 0) return false;
        EXPECT_EQ(shown_text(), "Red Things\n\nApples.");
        dlgkit::click_middle(XtNameToWidget(help_dialog(), "Exit_btn"));
        return true;
      },
  }, bail);
  help(top_level, nullptr, "test.hlb", topic);
  EXPECT_TRUE(script.finished());
  EXPECT_FALSE(XtIsManaged(help_dialog()));

  // Again, and left through the window manager's close.
  dlgkit::Script again({[] {
    if (!showing()) return false;
    Widget shell = XtParent(help_dialog());
    XClientMessageEvent ev{};
    ev.type = ClientMessage;
    ev.window = XtWindow(shell);
    ev.message_type = XInternAtom(top_display, "WM_PROTOCOLS", False);
    ev.format = 32;
    ev.data.l[0] = static_cast<long>(XInternAtom(top_display, "WM_DELETE_WINDOW", False));
    ev.data.l[1] = CurrentTime;
    XSendEvent(top_display, ev.window, False, NoEventMask, reinterpret_cast<XEvent *>(&ev));
    return true;
  }});
  help(top_level, nullptr, "test.hlb", topic);
  EXPECT_TRUE(again.finished());
  EXPECT_FALSE(XtIsManaged(help_dialog()));
  XmStringFree(topic);
}

// A module that is no regular file (a FIFO would hold the viewer up for
// ever) is reported as a file that cannot be opened.
TEST_F(HelpViewer, SpecialFilesAreRefused) {
  testkit::TempDir dir;
  auto specials = testkit::special_files(dir);
  setenv("BRV_HELP", dir.path().c_str(), 1);
  for (const auto &[what, path] : specials) {
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string lower = name;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != name) continue;
    XmString topic = XmStringCreateLocalized(const_cast<char *>(name.c_str()));
    testing::internal::CaptureStdout();
    help(top_level, nullptr, ".", topic);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The file cannot be found or opened"), std::string::npos) << what << ": " << out;
    XmStringFree(topic);
  }
  setenv("BRV_HELP", help_dir().c_str(), 1);
}

// A module file of 64 GB (sparse: a topic, then a hole) is read whole no
// more than it is kept: more than any module, it is memory not taken,
// reported as such, and the viewer does not show.
TEST_F(HelpViewer, AModuleLargerThanAnyIsReportedNotRead) {
  testkit::TempDir dir;
  setenv("BRV_HELP", dir.path().c_str(), 1);
  const std::string module = dir.file("huge");
  testkit::write_file(module, "1 huge\n=title Huge\nA topic, then nothing.\n");
  ASSERT_EQ(truncate(module.c_str(), off_t{64} << 30), 0);
  XmString topic = XmStringCreateLocalized(const_cast<char *>("huge"));
  testing::internal::CaptureStdout();
  help(top_level, nullptr, ".", topic);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Out of memory or a short read (help, line"), std::string::npos) << out;
  EXPECT_NE(out.find("Error Loading Help File=[" + dir.path() + "/./huge]"), std::string::npos) << out;
  EXPECT_FALSE(showing());
  XmStringFree(topic);
  unlink(module.c_str());
  setenv("BRV_HELP", help_dir().c_str(), 1);
}

TEST_F(HelpViewer, MissingTopicIsReportedWithoutShowing) {
  XmString topic = XmStringCreateLocalized(const_cast<char *>("overview nothing"));
  testing::internal::CaptureStdout();
  help(top_level, nullptr, "test.hlb", topic);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The help topic does not exist."), std::string::npos) << out;
  XmStringFree(topic);
}

}  // namespace
