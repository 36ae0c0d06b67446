// The programs' handling of X request errors: a failed request is reported
// once on standard error (which request, which error), the same kind again
// is not, and the program goes on. runshow and smoedit install theirs as
// they open the display (RUNopen_main_display, called here as they call
// it), under the transfer guard; pvview's own handler passes the errors the
// viewer expects and hands the rest to it. Before, Xlib's handler (and the
// viewer's) ended the program at the first one, and this test with it.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "core/globals.h"
#include "core/startup.h"
#include "lib/Pv/pv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"
#include "lib/xerrors.h"
#include "tests/support/testkit.h"

namespace {

int argc_ = 1;
char arg0_[] = "xerrors_xtest";
char *argv_[] = {arg0_, nullptr};

// What the program writes on its standard error while `f` runs and its
// requests reach the server.
std::string stderr_while(const std::function<void()> &f) {
  testkit::TempDir dir;
  const std::string path = dir.file("stderr");
  std::fflush(stderr);
  const int saved = dup(2);
  const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(to, 2);
  close(to);
  f();
  XSync(top_display, False);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return testkit::read_file(path);
}

// No window, pixmap or drawable of any client has this id.
constexpr XID kNone = 0x3ffffe;

// The program goes on: the server still answers it, and its toolkit runs.
bool goes_on() {
  XSync(top_display, False);
  while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  const bool answered = XQueryTree(top_display, DefaultRootWindow(top_display), &root, &parent, &kids, &n) != 0;
  if (kids) XFree(kids);
  return answered;
}

struct Case {
  const char *what;
  std::function<void()> request;
  std::string reported;   // the error and the request the line names; "" when nothing is reported
};

void play(const Case &c) {
  SCOPED_TRACE(c.what);
  const std::string said = stderr_while(c.request);
  if (c.reported.empty()) {
    EXPECT_EQ(said, "");
  } else {
    const std::size_t space = c.reported.find(' ');
    EXPECT_NE(said.find("X error " + c.reported.substr(0, space) + " "), std::string::npos) << said;
    EXPECT_NE(said.find("in request " + c.reported.substr(space + 1) + " "), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line: " << said;
    EXPECT_NE(said.find("the program goes on"), std::string::npos) << said;
  }
  EXPECT_TRUE(goes_on());
}

class XErrors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);
    RUNopen_main_display("CORVANE", &argc_, argv_);
  }
};

// runshow's and smoedit's handler (both open their display through
// RUNopen_main_display): each kind of failed request once; the guard's
// pass of a transfer request on a window that has gone stays silent; a
// local trap catches its own request's error and puts the program's
// handler back.
TEST_F(XErrors, TheRunTimesAndTheEditorsHandlerReportsEachKindOnceAndGoesOn) {
  Display *d = top_display;
  GC gc = DefaultGC(d, DefaultScreen(d));
  static bool trapped = false;
  const Case cases[] = {
      {"a line drawn on a drawable that is none", [&] { XDrawLine(d, kNone, gc, 0, 0, 10, 10); },
       "BadDrawable X_PolySegment"},
      {"the same again, on another", [&] { XDrawLine(d, kNone + 1, gc, 0, 0, 10, 10); }, ""},
      {"a pixmap freed that is none", [&] { XFreePixmap(d, kNone); }, "BadPixmap X_FreePixmap"},
      {"a property deleted on a window gone (the guard lets it pass)",
       [&] { XDeleteProperty(d, kNone, XA_PRIMARY); }, ""},
      {"a local trap's own request", [&] {
         XSync(d, False);
         XErrorHandler before = XSetErrorHandler([](Display *, XErrorEvent *) {
           trapped = true;
           return 0;
         });
         XClearWindow(d, kNone);
         XSync(d, False);
         XSetErrorHandler(before);
       }, ""},
      {"after the trap, the program's handler again", [&] { XClearArea(d, kNone, 0, 0, 5, 5, False); },
       "BadWindow X_ClearArea"},
  };
  for (const Case &c : cases) play(c);
  EXPECT_TRUE(trapped);
}

// pvview's handler: the errors the viewer expects (here a property read on
// a window gone) are recorded, not reported; any other is reported once
// and the viewer goes on.
TEST_F(XErrors, TheViewersHandlerPassesWhatItExpectsAndReportsTheRestOnce) {
  Display *d = top_display;
  PVreset(d, CLIGetNodeInfo(d));
  // As pvview installs them: the report first, the viewer's own once its
  // windows are up.
  CVreport_x_errors();
  XErrorHandler before = XSetErrorHandler(pvErrorHandler);
  GC gc = DefaultGC(d, DefaultScreen(d));
  const Case cases[] = {
      {"a property read on a window gone", [&] {
         Atom type = None;
         int format = 0;
         unsigned long n = 0, after = 0;
         unsigned char *data = nullptr;
         XGetWindowProperty(d, kNone, XA_WM_NAME, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data);
         if (data) XFree(data);
       }, ""},
      {"a rectangle filled on a drawable that is none", [&] { XFillRectangle(d, kNone, gc, 0, 0, 4, 4); },
       "BadDrawable X_PolyFillRectangle"},
      {"the same again", [&] { XFillRectangle(d, kNone, gc, 0, 0, 4, 4); }, ""},
  };
  xerrcode = 0;
  play(cases[0]);
  EXPECT_EQ(xerrcode, BadWindow) << "the viewer's record of the error";
  play(cases[1]);
  play(cases[2]);
  XSetErrorHandler(before);
}

}  // namespace
