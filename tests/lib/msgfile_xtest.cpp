// The report dialog on a real X server: cv_error shows the message in a
// modal Motif message dialog and returns once its OK button is pressed,
// which xdotool does from a child process through the server.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/msgfile.h"
#include "tests/lib/msgbytes.h"
#include "tests/support/testkit.h"
#include "lib/xutil.h"
#include "tests/support/rtshell.h"
#include "tests/support/xmtext.h"

namespace {

// What the dialog looked like while it was up.
struct Seen {
  bool up = false;
  Widget dialog = nullptr;
  unsigned char type = 0;
  std::string message, ok_label;
  bool help = true, cancel = true, separator = true;
  Position x = 0, y = 0;       // of the dialog's shell
  int root_x = 0, root_y = 0;  // where its window is on the screen
  unsigned char style = 0;
  Boolean default_position = True;
  pid_t clicker = -1;
};
Seen seen;
int callbacks;
void count_callback() { ++callbacks; }

std::string xm_text(XmString s) { return xmtext::text_of(s); }

// Presses the button by moving the pointer onto it and clicking, from a
// child process, while this process goes on serving the dialog's events.
pid_t click_at(int x, int y) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string xs = std::to_string(x), ys = std::to_string(y);
    // No "--sync": with the pointer already there xdotool would wait for a
    // motion that never comes; the motion and the click go in order anyway.
    const char *argv[] = {"xdotool", "mousemove", xs.c_str(), ys.c_str(), "click", "1", nullptr};
    execvp(argv[0], const_cast<char **>(argv));
    _exit(127);
  }
  return pid;
}

// Runs inside the report's modal wait: notes what is shown, then clicks OK.
void look_and_press(XtPointer, XtIntervalId *) {
  Widget dialog = XtNameToWidget(top_level, "*cv_error");
  Widget shell = dialog ? XtParent(dialog) : nullptr;
  XWindowAttributes wa;
  if (!dialog || !XtIsManaged(dialog) || !XtWindow(shell) ||
      !XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &wa) || wa.map_state != IsViewable) {
    XtAppAddTimeOut(AppContext, 50, look_and_press, nullptr);
    return;
  }
  seen.up = true;
  seen.dialog = dialog;
  XmString message = nullptr, ok = nullptr;
  XtVaGetValues(dialog, XmNdialogType, &seen.type, XmNmessageString, &message, XmNdialogStyle, &seen.style,
                XmNdefaultPosition, &seen.default_position, nullptr);
  seen.message = xm_text(message);
  XmStringFree(message);
  Widget ok_button = XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON);
  XtVaGetValues(ok_button, XmNlabelString, &ok, nullptr);
  seen.ok_label = xm_text(ok);
  XmStringFree(ok);
  seen.help = XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  seen.cancel = XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  seen.separator = XtIsManaged(XmMessageBoxGetChild(dialog, XmDIALOG_SEPARATOR));
  XtVaGetValues(shell, XmNx, &seen.x, XmNy, &seen.y, nullptr);
  Window child;
  XTranslateCoordinates(XtDisplay(shell), XtWindow(shell), DefaultRootWindow(XtDisplay(shell)), 0, 0,
                        &seen.root_x, &seen.root_y, &child);
  Dimension w = 0, h = 0;
  XtVaGetValues(ok_button, XmNwidth, &w, XmNheight, &h, nullptr);
  Position bx, by;
  XtTranslateCoords(ok_button, static_cast<Position>(w / 2), static_cast<Position>(h / 2), &bx, &by);
  seen.clicker = click_at(bx, by);
}

class ReportDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(90);   // a dialog that never closes fails the test instead of hanging it
    ASSERT_TRUE(rtshell::open("msgfile_xtest"));
    XtVaSetValues(top_level, XmNwidth, 200, XmNheight, 100, nullptr);
    XtRealizeWidget(top_level);

    static testkit::TempDir dir;
    std::vector<msgbytes::Record> records = msgbytes::letters();
    records.push_back({10, 2, "DISK", "Disk %s is full (%d)"});
    records.push_back({11, 4, "GRAVE", "Cannot go on:\\n%s"});
    records.push_back({12, 1, "WARN", "Careful"});
    records.push_back({13, 0, "NOTE", "Note this"});
    records.push_back({14, 5, "DONE", "All done"});
    testkit::write_file(dir.file("m.slb"), msgbytes::file(records));
    ASSERT_EQ(load_msg_file(dir.file("m.slb").c_str()), 1);
    cv_error_init(top_level, count_callback);
  }

  // Reports through `report` while the dialog gets pressed; returns its result.
  template <class F> int press_through(F report) {
    seen = Seen{};
    XtAppAddTimeOut(AppContext, 50, look_and_press, nullptr);
    int result = report();
    if (seen.clicker > 0) {
      int status = 0;
      waitpid(seen.clicker, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
    }
    return result;
  }
};

TEST_F(ReportDialog, ShowsTheReportAndReturnsOnOk) {
  struct {
    unsigned number;
    unsigned char type;
    const char *message;
    int callbacks;   // severity 4 calls back after OK
  } cases[] = {
      {10, XmDIALOG_ERROR, "DISK-E-Disk /var is full (95)", 0},
      {11, XmDIALOG_ERROR, "GRAVE-X-Cannot go on:\n/var", 1},
      {12, XmDIALOG_WARNING, "WARN-W-Careful", 0},
      {13, XmDIALOG_INFORMATION, "NOTE-I-Note this", 0},
      {14, XmDIALOG_INFORMATION, "DONE-S-All done", 0},
  };
  Widget first = nullptr;
  for (const auto &c : cases) {
    callbacks = 0;
    EXPECT_EQ(press_through([&] { return cv_error(c.number, "/var", 95); }), 1);
    ASSERT_TRUE(seen.up) << c.number;
    EXPECT_EQ(seen.type, c.type) << c.number;
    EXPECT_EQ(seen.message, c.message);
    EXPECT_EQ(seen.ok_label, "Understood");
    EXPECT_FALSE(seen.help);
    EXPECT_FALSE(seen.cancel);
    EXPECT_FALSE(seen.separator);
    EXPECT_EQ(seen.style, XmDIALOG_PRIMARY_APPLICATION_MODAL);
    EXPECT_FALSE(seen.default_position);
    EXPECT_EQ(seen.x, 300);
    EXPECT_EQ(seen.y, 250);
    EXPECT_EQ(seen.root_x, 300);
    EXPECT_EQ(seen.root_y, 250);
    EXPECT_EQ(callbacks, c.callbacks) << c.number;
    // One dialog serves every report and is hidden between them.
    if (!first) first = seen.dialog;
    EXPECT_EQ(seen.dialog, first);
    EXPECT_FALSE(XtIsManaged(seen.dialog));
  }

  // inform: no prefix, no call back.
  callbacks = 0;
  EXPECT_EQ(press_through([] { return inform(11, "x"); }), 1);
  EXPECT_EQ(seen.message, "Cannot go on:\nx");
  EXPECT_EQ(callbacks, 0);

  // An unknown number is reported as not found.
  EXPECT_EQ(press_through([] { return cv_error(77); }), 1);
  EXPECT_EQ(seen.message, "Message #77 Not Found");
}

TEST_F(ReportDialog, KillDestroysTheDialog) {
  press_through([] { return cv_error(12); });
  ASSERT_NE(XtNameToWidget(top_level, "*cv_error"), nullptr);
  cv_error_kill();
  // Destruction completes when the toolkit next dispatches.
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
  XSync(XtDisplay(top_level), False);
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
  EXPECT_EQ(XtNameToWidget(top_level, "*cv_error"), nullptr);

  // After the kill a new parent may be given; the next report builds a new dialog.
  cv_error_init(top_level, nullptr);
  callbacks = 0;
  EXPECT_EQ(press_through([] { return cv_error(11, "again"); }), 1);
  EXPECT_TRUE(seen.up);
  EXPECT_EQ(seen.message, "GRAVE-X-Cannot go on:\nagain");
  EXPECT_EQ(callbacks, 0);
}

}  // namespace
