// The message box icon in a running flow: each button set and symbol, a
// real click (xdotool) on the button, and a second box of the same flow that
// shows the answer the first one stored in its variable.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <sys/stat.h>

#include <functional>
#include <string>

#include "core/mem.h"
#include "core/var.h"
#include "core/walk.h"
#include "lib/msgbox.h"
#include "tests/support/qdwriter.h"

using langkit::Buttons;
using langkit::Watch;

namespace {

class MessageBoxIcon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(110);   // a box that never closes fails the test instead of hanging it
    ASSERT_TRUE(langkit::open_language("msgboxicon_xtest"));
    ASSERT_TRUE(MEMinit_pool());
    VARbuild_sysvar();
  }
};

void set_var(const char *name, const char *value) {
  std::string n = std::string(name) + std::string(2, '\0');
  VARput_vvalue(VARins_var(&VAR_TABLE, n.data()), value);
}

std::string var(const char *name) {
  VarHandle h = VARlocate_variable(VAR_TABLE, name);
  return h == VAR_NONE ? "(none)" : VARget_vvalue(h);
}

// What the flow's first box showed.
struct Seen {
  Buttons buttons;
  unsigned char type = 0;
  std::string message, echo;
  pid_t clicker = -1;
};

void screenshot(const std::string &path) {
  pid_t pid = fork();
  if (pid == 0) {
    const char *argv[] = {"import", "-window", "root", path.c_str(), nullptr};
    execvp(argv[0], const_cast<char **>(argv));
    _exit(127);
  }
  langkit::wait_child(pid);
}

// Runs a flow of two message box icons: the first as the case gives it
// (slot texts in QD-description form), answered by clicking `press`; the
// second shows "You chose @ANSWER" and is answered with OK.
Seen run_flow(const std::string &buttons_slot, const std::string &symbol_slot, const std::string &press,
              const std::string &message = "Pick one", const std::string &answer_slot = "text=\"@ANSWER\"",
              const std::string &shot = "") {
  testkit::TempDir dir;
  std::string qd = dir.file("box.qd");
  testkit::write_file(qd, qdw::write(qdw::parse(
                              "icon type=55 name=\"ask\" next=2\n"
                              "slot text=\"" + message + "\"\n"
                              "slot text=\"Question\"\n"
                              "slot " + buttons_slot + "\n"
                              "slot " + symbol_slot + "\n"
                              "slot " + answer_slot + "\n"
                              "icon type=55 name=\"echo\" next=none\n"
                              "slot text=\"You chose @ANSWER\"\n"
                              "slot text=\"Echo\"\n"
                              "slot id=0\n"
                              "slot id=0\n"
                              "slot text=\"\"\n")));
  Seen seen;
  // The second box: until the click is served the first one is still up.
  Watch echo{"MessageBox", nullptr};
  echo.look = [&](Widget d) {
    XmString m = nullptr;
    XtVaGetValues(d, XmNmessageString, &m, nullptr);
    std::string text = langkit::xm_text(m);
    XmStringFree(m);
    if (text.rfind("You chose", 0) != 0) {
      echo.seen = false;
      langkit::watch(&echo);
      return;
    }
    seen.echo = text;
    langkit::press(d, "OK");
  };
  Widget first = nullptr;
  std::function<void()> click = [&]() {
    if (!shot.empty()) screenshot(shot);
    const unsigned char kinds[3] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};
    for (unsigned char k : kinds) {
      Widget b = XmMessageBoxGetChild(first, k);
      if (!XtIsManaged(b) || langkit::label_of(b) != press) continue;
      int x, y;
      langkit::centre_of(b, &x, &y);
      seen.clicker = langkit::click_at(x, y);
      langkit::watch(&echo);
      return;
    }
    ADD_FAILURE() << "no button " << press;
  };
  Watch ask{"MessageBox", [&](Widget d) {
              first = d;
              seen.buttons = langkit::buttons_of(d);
              XmString m = nullptr;
              XtVaGetValues(d, XmNdialogType, &seen.type, XmNmessageString, &m, nullptr);
              seen.message = langkit::xm_text(m);
              XmStringFree(m);
              // Let the box draw itself before it is photographed and clicked.
              XtAppAddTimeOut(
                  AppContext, 200, [](XtPointer c, XtIntervalId *) { (*static_cast<std::function<void()> *>(c))(); },
                  &click);
            }};
  langkit::watch(&ask);
  EXPECT_EQ(XXR_LoadRunCourse(qd.c_str()), 1);
  EXPECT_EQ(langkit::wait_child(seen.clicker), 0) << "xdotool failed";
  EXPECT_TRUE(echo.seen);
  return seen;
}

TEST_F(MessageBoxIcon, EachButtonSetAndSymbolStoresThePressedLabel) {
  struct {
    const char *buttons, *symbol;
    Buttons shown;         // ok, cancel and help slots, default button
    unsigned char type;
    const char *press;
  } cases[] = {
      {"id=195", "id=241", {"OK", "", "Cancel", "OK"}, XmDIALOG_ERROR, "Cancel"},
      {"id=100", "id=166", {"Abort", "Retry", "Ignore", "Abort"}, XmDIALOG_QUESTION, "Retry"},
      {"text=\"Yes No Cancel,2\"", "id=164", {"Yes", "No", "Cancel", "No"}, XmDIALOG_WARNING, "No"},
      {"id=265", "id=165", {"Yes", "", "No", "Yes"}, XmDIALOG_INFORMATION, "Yes"},
      {"id=222", "id=0", {"Retry", "", "Cancel", "Retry"}, XmDIALOG_MESSAGE, "Retry"},
      {"text=\"Retry Cancel,3\"", "id=193", {"Retry", "", "Cancel", "Cancel"}, XmDIALOG_MESSAGE, "Cancel"},
      {"id=0", "id=0", {"", "OK", "", "OK"}, XmDIALOG_MESSAGE, "OK"},
      {"text=\"no such verb,2\"", "id=166", {"", "OK", "", "OK"}, XmDIALOG_QUESTION, "OK"},
      {"text=\"Abort Retry Ignore\"", "id=241", {"Abort", "Retry", "Ignore", "Abort"}, XmDIALOG_ERROR, "Ignore"},
  };
  std::string shot = testkit::env("RUNSHOW_RUNTIME_DIR") + "/../msgboxicon_xtest.png";
  bool first = true;
  for (const auto &c : cases) {
    set_var("@ANSWER", "");
    Seen s = run_flow(c.buttons, c.symbol, c.press, "Pick one", "text=\"@ANSWER\"", first ? shot : "");
    first = false;
    EXPECT_EQ(s.buttons.ok, c.shown.ok) << c.buttons;
    EXPECT_EQ(s.buttons.cancel, c.shown.cancel) << c.buttons;
    EXPECT_EQ(s.buttons.help, c.shown.help) << c.buttons;
    EXPECT_EQ(s.buttons.default_label, c.shown.default_label) << c.buttons;
    EXPECT_EQ(s.type, c.type) << c.buttons;
    EXPECT_EQ(s.message, "Pick one");
    EXPECT_EQ(var("@ANSWER"), c.press) << c.buttons;
    EXPECT_EQ(s.echo, std::string("You chose ") + c.press);
  }
  struct stat st;
  EXPECT_EQ(stat(shot.c_str(), &st), 0) << "no screenshot at " << shot;
}

TEST_F(MessageBoxIcon, ButtonsNamedByAVariableAndTheMessageExpanded) {
  set_var("@BUTTONS", "Yes No,2");
  set_var("@SCORE", "17");
  Seen s = run_flow("var=\"@BUTTONS\"", "id=166", "No", "Score: @SCORE");
  EXPECT_EQ(s.buttons.default_label, "No");
  EXPECT_EQ(s.message, "Score: 17");
  EXPECT_EQ(var("@ANSWER"), "No");
}

TEST_F(MessageBoxIcon, WithoutAVariableNothingIsStored) {
  set_var("@ANSWER", "unchanged");
  Seen s = run_flow("id=195", "id=0", "OK", "Pick one", "text=\"\"");
  EXPECT_EQ(var("@ANSWER"), "unchanged");
  EXPECT_EQ(s.echo, "You chose unchanged");
}

}  // namespace
