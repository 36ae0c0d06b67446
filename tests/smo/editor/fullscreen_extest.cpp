// The editor's full-screen view with a window manager (mwm) on the test's
// X server: the ribbon's button shows the page at the display's size with
// the pointer handling moved to it, the window manager's close of the view
// brings the page back, and the main shell's shown and iconic states follow
// what the window manager does with it. The editor runs in the test's own
// process; a person's pointer and keys come from xdotool.
#include "tests/smo/editor/editkit.h"

#include <signal.h>

#include <string>

#include "tests/support/testkit.h"

namespace {

using editkit::centre_of;
using editkit::Point;
using editkit::pump;
using editkit::pump_until;
using editkit::viewable;
using editkit::xdo;

pid_t wm_pid = -1;

// The first value of a window's property `name` of 32-bit items; false
// when the window has no such property.
bool first_value(Display *d, Window w, const char *name, long *value) {
  Atom atom = XInternAtom(d, name, True);
  if (atom == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char *data = nullptr;
  const bool ok = XGetWindowProperty(d, w, atom, 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
                      Success &&
                  data && format == 32 && n > 0;
  if (ok) *value = reinterpret_cast<long *>(data)[0];
  if (data) XFree(data);
  return ok;
}

// The window manager announces itself on the root window.
bool wm_running(Display *d) {
  long flags = 0;
  return first_value(d, DefaultRootWindow(d), "_MOTIF_WM_INFO", &flags);
}

Window parent_of(Window w) {
  Window root, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(SMOdisplay, w, &root, &parent, &kids, &n) && kids) XFree(kids);
  return parent;
}

// The window manager has taken the shell in: the shell sits in a frame of
// the manager's, is marked normal (WM_STATE) and is shown. Only then are
// its widgets where a person's pointer will find them.
bool managed(Widget shell) {
  Window w = XtWindow(shell);
  if (!w || parent_of(w) == DefaultRootWindow(SMOdisplay) || !viewable(shell)) return false;
  long state = 0;
  return first_value(SMOdisplay, w, "WM_STATE", &state) && state == NormalState;
}

// The keyboard focus is in the shell's window or below it: keys a person
// types now go to it, and so do the window manager's accelerators.
bool has_focus(Widget shell) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(SMOdisplay, &focus, &revert);
  const Window top = XtWindow(shell), root = DefaultRootWindow(SMOdisplay);
  for (Window w = focus; w && w != PointerRoot && w != root; w = parent_of(w))
    if (w == top) return true;
  return false;
}

Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

class FullScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    editkit::private_home();   // the window manager's home too
    std::fflush(nullptr);
    wm_pid = fork();
    ASSERT_GE(wm_pid, 0);
    if (wm_pid == 0) {
      char *argv[] = {const_cast<char *>("/usr/bin/mwm"), nullptr};
      execv(argv[0], argv);
      _exit(127);
    }
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    ASSERT_TRUE(pump_until([] { return wm_running(SMOdisplay); }));
    // The window manager starts alongside the editor and may take the main
    // shell into its frame only after it has announced itself; the frame
    // moves the shell's widgets on the screen.
    ASSERT_TRUE(pump_until([] { return managed(XtParent(SMOmain_widget)); }));
    ASSERT_TRUE(pump_until([] { return SMOwmVisible == 1; }));
  }
  static void TearDownTestSuite() {
    if (wm_pid > 0) {
      kill(wm_pid, SIGKILL);
      waitpid(wm_pid, nullptr, 0);
    }
  }
  void SetUp() override { smokit::start_recording(); }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
};

TEST_F(FullScreen, TheViewTakesThePageAndTheWindowManagersCloseEndsIt) {
  ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 100, 100, 260, 140), 1);
  SmoObject *o = SMOobj[SMOtotalObjs - 1];
  pump(100);
  Widget area = SMOwidgets[SMO_W_PAGE_AREA];
  ASSERT_EQ(parent_of(o->window), XtWindow(area));

  editkit::click(SMOwidgets[SMO_W_RB_FULLSCR]);
  ASSERT_TRUE(pump_until([] { return SMOfullScreenShown() == 1; }));
  Widget view = SMOwidgets[SMO_W_FULLSCREEN], draw = SMOwidgets[SMO_W_FULLDRAW];
  ASSERT_TRUE(XtIsManaged(view));
  ASSERT_TRUE(pump_until([&] { return viewable(draw); }));
  Dimension w = 0, h = 0;
  XtVaGetValues(draw, XmNwidth, &w, XmNheight, &h, nullptr);
  EXPECT_EQ(w, SMOmach[2]);
  EXPECT_EQ(h, SMOmach[3]);
  o = SMOobj[SMOtotalObjs - 1];
  ASSERT_EQ(parent_of(o->window), XtWindow(draw));

  // The page's pointer handling went with it: a click selects the button.
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(SMOdisplay, XtWindow(draw), DefaultRootWindow(SMOdisplay), 150, 120, &x, &y, &child);
  xdo({editkit::move(x, y), editkit::down(), editkit::up()});
  // The window manager may hold the press for a while before the view
  // gets it.
  EXPECT_TRUE(pump_until([] { return SMOselect == SMOtotalObjs - 1; })) << "selected: " << SMOselect;
  EXPECT_EQ(o->handles[0] != 0, true);

  // Closing the view's window through the window manager (its Close
  // accelerator; the click gave the view the focus) ends the view: the page
  // is back in the editor. The key goes to whichever window has the focus
  // when the server takes it, so it waits for the focus to have moved.
  ASSERT_TRUE(pump_until([&] { return has_focus(shell_of(view)); }));
  xdo({{"key", "alt+F4"}});
  ASSERT_TRUE(pump_until([] { return SMOfullScreenShown() == 0; }));
  EXPECT_FALSE(XtIsManaged(view));
  o = SMOobj[SMOtotalObjs - 1];
  EXPECT_EQ(parent_of(o->window), XtWindow(area));
  EXPECT_EQ(SMOtotalObjs, 2);
}

TEST_F(FullScreen, TheMainShellsIconicStateIsTracked) {
  const Window shell = XtWindow(XtParent(SMOmain_widget));
  ASSERT_EQ(SMOwmVisible, 1);
  EXPECT_EQ(SMOwmLower, 0);
  xdo({{"windowminimize", "--sync", std::to_string(shell)}});
  EXPECT_TRUE(pump_until([] { return SMOwmLower == 1; }));
  EXPECT_EQ(SMOwmVisible, 0);
  xdo({{"windowmap", "--sync", std::to_string(shell)}});
  EXPECT_TRUE(pump_until([] { return SMOwmVisible == 1; }));
  EXPECT_EQ(SMOwmLower, 0);
}

// The property list closed through the window manager gives the editor
// back, as its Close button does.
TEST_F(FullScreen, ThePropertyListClosedByTheWindowManagerUnlocksTheEditor) {
  ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 300, 200, 420, 240), 1);
  SMOpropList(SMOobj[SMOtotalObjs - 1], -1);
  Widget dialog = SMOwidgets[SMO_W_PROPLIST];
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  EXPECT_TRUE(SMOAppLocked);
  // A click on the list's title area gives it the focus; once the focus is
  // there, the window manager's Close accelerator asks it to close.
  const Point p = centre_of(SMOwidgets[SMO_W_PL_OBJECT]);
  xdo({editkit::move(p.x, p.y), editkit::down(), editkit::up()});
  ASSERT_TRUE(pump_until([&] { return has_focus(shell_of(dialog)); }));
  xdo({{"key", "alt+F4"}});
  EXPECT_TRUE(pump_until([] { return SMOAppLocked == 0; }));
  EXPECT_FALSE(XtIsManaged(dialog));
}

}  // namespace
