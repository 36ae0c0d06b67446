// The input-only widget of Transparent objects on a real X server: its
// window is InputOnly with no depth, realizing it drops the attributes such
// a window refuses, it never sees an exposure, and a person's click reaches
// its handlers.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "smo/widgets/cvtrans.h"
#include "tests/support/testkit.h"

namespace {

// Runs one Xt shell holding a drawing area for the whole suite; the cases that need a transparent
// widget create it in that area, then ask the server for window attributes, pixels or events. X
// errors arrive asynchronously, so a handler installed around each test gathers their codes in a
// shared list, and a round trip to the server must come before that list is read. The shell, area
// and display are set once and shared, so such a case destroys its widget before it ends.
XtAppContext app = nullptr;
Widget shell = nullptr, area = nullptr;
Display *dpy = nullptr;
std::vector<int> x_errors;

// Xlib's default handler ends the process; this one keeps the code and lets the test go on to
// report it. Xlib ignores the returned value.
int note_error(Display *, XErrorEvent *e) {
  x_errors.push_back(e->error_code);
  return 0;
}

// Serves events for at least the given time. Each round makes the server finish the pending
// requests, so that the events they cause can be read, then empties the queue before sleeping 5
// ms.
void pump_for(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    XSync(dpy, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    usleep(5000);
  }
}

class CvTrans : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // XtOpenApplication takes argc by address and removes the options it knows from argv, so both
    // must be writable and argv must end in null.
    static int argc = 1;
    static char name[] = "cvtrans_xtest";
    static char *argv[] = {name, nullptr};
    shell = XtOpenApplication(&app, "CORVANE", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                              nullptr, 0);
    ASSERT_NE(shell, nullptr);
    dpy = XtDisplay(shell);
    // Override redirect keeps a window manager from moving or framing the shell, so positions in
    // the area can serve as screen positions for the click. It has to be set before the shell is
    // realized.
    XtVaSetValues(shell, XmNx, 0, XmNy, 0, XmNwidth, 300, XmNheight, 200, XtNoverrideRedirect, True, nullptr);
    area = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, shell, XmNwidth, 300, XmNheight, 200,
                                   XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    XtRealizeWidget(shell);
    pump_for(100);
  }
  void SetUp() override {
    x_errors.clear();
    // Errors still due from earlier requests go to the previous handler here and are not charged
    // to this test.
    XSync(dpy, False);
    old_ = XSetErrorHandler(note_error);
  }
  void TearDown() override {
    // Late errors, such as those from destroying a widget, must reach the recording handler before
    // the old one returns.
    XSync(dpy, False);
    XSetErrorHandler(old_);
  }
  XErrorHandler old_ = nullptr;
};

TEST_F(CvTrans, TheClassRecordIsACoreSubclassOfItsOwn) {
  EXPECT_EQ(cvTransWidgetClass, reinterpret_cast<WidgetClass>(&cvTransClassRec));
  EXPECT_STREQ(cvTransClassRec.core_class.class_name, "CvTransparent");
  EXPECT_EQ(cvTransClassRec.core_class.superclass, widgetClass);
  // Equal sizes mean that the instance adds no fields to the Core record.
  EXPECT_EQ(cvTransClassRec.core_class.widget_size, sizeof(WidgetRec));
  EXPECT_EQ(cvTransClassRec.core_class.compress_exposure, 0x51);
  EXPECT_TRUE(cvTransClassRec.core_class.compress_motion);
  EXPECT_TRUE(cvTransClassRec.core_class.compress_enterleave);
  EXPECT_EQ(cvTransClassRec.core_class.num_resources, 0u);
}

TEST_F(CvTrans, RealizedAsAnInputOnlyWindowOfNoDepth) {
  // A background and border colour that an InputOutput window would take.
  Widget w = XtVaCreateManagedWidget("hot", cvTransWidgetClass, area, XmNx, 20, XmNy, 30, XmNwidth, 80,
                                     XmNheight, 40, XmNbackground, WhitePixelOfScreen(XtScreen(area)),
                                     XmNborderColor, BlackPixelOfScreen(XtScreen(area)), nullptr);
  // Managing a child of a realized parent already realizes it, and for a realized widget this call
  // does nothing.
  XtRealizeWidget(w);
  XSync(dpy, False);
  ASSERT_NE(XtWindow(w), 0u);
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(dpy, XtWindow(w), &a), 0);
  EXPECT_EQ(a.c_class, InputOnly);
  EXPECT_EQ(a.depth, 0);
  // The server refuses an InputOnly window whose border width is not zero.
  EXPECT_EQ(a.border_width, 0);
  EXPECT_EQ(std::vector<int>({a.x, a.y, a.width, a.height}), std::vector<int>({20, 30, 80, 40}));
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  // Only the parent is wanted. Xlib allocates the child list and gives null when there are no
  // children, hence the test before XFree.
  XQueryTree(dpy, XtWindow(w), &root, &parent, &kids, &n);
  if (kids) XFree(kids);
  EXPECT_EQ(parent, XtWindow(area));
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(x_errors.empty()) << "X error " << x_errors.front();
  XtDestroyWidget(w);
}

TEST_F(CvTrans, AttributesAnInputOnlyWindowRefusesAreDropped) {
  // Left unmanaged, the widget stays unrealized, so the test can call the realize method itself
  // with a mask of its own choice.
  Widget w = XtVaCreateWidget("hot2", cvTransWidgetClass, area, XmNx, 5, XmNy, 5, XmNwidth, 10, XmNheight, 10,
                              nullptr);
  // Every attribute an InputOutput window may carry, the refused ones with
  // values the server would take for an InputOutput window.
  XSetWindowAttributes at{};
  at.background_pixel = 1;
  at.border_pixel = 0;
  at.bit_gravity = NorthWestGravity;
  at.win_gravity = NorthWestGravity;
  at.backing_store = Always;
  at.save_under = True;
  at.override_redirect = False;
  at.event_mask = ButtonPressMask;
  at.do_not_propagate_mask = KeyPressMask;
  at.colormap = DefaultColormapOfScreen(XtScreen(area));
  at.cursor = 0;
  // Only fields named in the mask count: the cursor is filled in above but not offered. A single
  // refused bit left in the mask would make the server answer BadMatch and create no window.
  XtValueMask mask = CWBackPixel | CWBorderPixel | CWBitGravity | CWWinGravity | CWBackingStore | CWSaveUnder |
                     CWOverrideRedirect | CWEventMask | CWDontPropagate | CWColormap;
  cvTransClassRec.core_class.realize(w, &mask, &at);
  XSync(dpy, False);
  // The client picks window ids, so a nonzero id does not prove that the window exists; the error
  // list and the attribute query do.
  ASSERT_NE(XtWindow(w), 0u);
  EXPECT_TRUE(x_errors.empty()) << "X error " << x_errors.front();
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(dpy, XtWindow(w), &a), 0);
  EXPECT_EQ(a.c_class, InputOnly);
  // The accepted ones were given.
  EXPECT_EQ(a.your_event_mask, ButtonPressMask);
  EXPECT_EQ(a.do_not_propagate_mask, KeyPressMask);
  XtDestroyWidget(w);
}

int presses = 0;
void on_press(Widget, XtPointer, XEvent *e, Boolean *) {
  if (e->type == ButtonPress) ++presses;
}

TEST_F(CvTrans, ShowsNothingAndTakesAClick) {
  XtVaSetValues(area, XmNbackground, BlackPixelOfScreen(XtScreen(area)), nullptr);
  XClearWindow(dpy, XtWindow(area));
  // The widget covers x 100 to 159 and y 50 to 109 of the area, so 130,80, used for both the pixel
  // and the click, is its middle.
  Widget w = XtVaCreateManagedWidget("hot3", cvTransWidgetClass, area, XmNx, 100, XmNy, 50, XmNwidth, 60,
                                     XmNheight, 60, nullptr);
  XtAddEventHandler(w, ButtonPressMask, False, on_press, nullptr);
  XtRealizeWidget(w);
  pump_for(100);
  // What lies under it shows: the page's black, right through the widget.
  XImage *img = XGetImage(dpy, XtWindow(area), 130, 80, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(XGetPixel(img, 0, 0), BlackPixelOfScreen(XtScreen(area)));
  XDestroyImage(img);
  // Covered and uncovered, it gets no exposure (an InputOnly window has
  // nothing to repaint).
  XSetWindowAttributes ca{};
  ca.override_redirect = True;
  Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 300, 200, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &ca);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  XDestroyWindow(dpy, cover);
  // This brings any Expose caused by the uncovering into the local queue, because the check below
  // does not wait. No Xt events are dispatched in between, or an Expose could be consumed unseen.
  XSync(dpy, False);
  XEvent ev;
  EXPECT_FALSE(XCheckTypedWindowEvent(dpy, XtWindow(w), Expose, &ev));
  // A person clicks on it.
  presses = 0;
  // A separate process makes the click, so the server itself has to choose the window that
  // receives it.
  testkit::run({"/usr/bin/xdotool", "mousemove", "130", "80", "click", "1"});
  pump_for(200);
  EXPECT_EQ(presses, 1);
  EXPECT_TRUE(x_errors.empty()) << "X error " << x_errors.front();
  XtDestroyWidget(w);
}

}  // namespace
