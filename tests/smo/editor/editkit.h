// The page editor's operations on a real X server without the editor's
// frame: a shell at the screen's top-left corner holding the page area (so
// that screen positions are page positions), the widget slots the
// operations look up, the status line recorded, pages of push buttons, and
// a person's pointer and keys through xdotool while the events are pumped.
#pragma once
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <X11/Xlib.h>
#include <Xm/DrawingA.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "tests/smo/smokit.h"
#include "tests/support/rtshell.h"

namespace editkit {

inline Widget top = nullptr;
inline Widget area = nullptr;
inline std::map<int, Widget> &slots() {
  static std::map<int, Widget> s;
  return s;
}
inline Widget slot_of(int n) {
  auto it = slots().find(n);
  return it == slots().end() ? nullptr : it->second;
}

struct Geom {
  int x, y, w, h;
};
inline std::vector<Geom> &geoms() {
  static std::vector<Geom> g;
  return g;
}
inline std::vector<SmoObject *> &built() {
  static std::vector<SmoObject *> b;
  return b;
}

inline void pump(int ms = 50) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    XSync(XtDisplay(top), False);
    while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

// Starts the application once: registry, page area in slot 81, editing
// mode, the editor's hooks, the status line recorded.
inline void start() {
  if (top) return;
  ASSERT_TRUE(rtshell::open("edit_xtest"));
  top = top_level;
  const int sw = WidthOfScreen(XtScreen(top)), sh = HeightOfScreen(XtScreen(top));
  XtVaSetValues(top, XmNx, 0, XmNy, 0, XmNwidth, sw, XmNheight, sh, nullptr);
  area = XtVaCreateManagedWidget("pagearea", xmDrawingAreaWidgetClass, top, XmNwidth, sw, XmNheight, sh,
                                 XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE, nullptr);
  XtRealizeWidget(top);
  MrmInitialize();
  ASSERT_TRUE(cvLoadPathFile(testkit::env("BRV_PATHFILE").c_str()));
  ASSERT_EQ(CVinitSMO(top), 1);
  SMO_RUNTIME = 0;
  slots()[SMO_SLOT_PAGE_AREA] = area;
  SMOeditUi.slot = slot_of;
  SMOeditUi.geom_status = [](int x, int y, int w, int h) { geoms().push_back({x, y, w, h}); };
  SMOeditUi.build_object = [](int *box) {
    // A push button in the box, as the frame's tool would make it.
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[SMO_CLASS_BUTTON], &SMOtotalObjs);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    o->x = std::min(box[0], box[2]);
    o->y = std::min(box[1], box[3]);
    o->width = std::abs(box[2] - box[0]);
    o->height = std::abs(box[3] - box[1]);
    o->parent = area;
    o->window = o->cls->Create(area, o);
    SMOMapObject(o, 1);
    built().push_back(o);
    SMOmodified = 1;
  };
  SMOinitGrid();
  XtAddEventHandler(area, ButtonPressMask | ButtonReleaseMask, False, SMOmouseClicks, nullptr);
  XtAddEventHandler(area, PointerMotionMask, False, SMOmouseMove, nullptr);
  pump(100);
}

// A fresh page whose objects are push buttons with these rectangles
// (entry 0 the background); the page is shown in the page area.
inline void page(const std::vector<Geom> &buttons) {
  SMOUnselectAll();
  if (SMOtotalPags > 0) {
    SMOClearPage(1);
    SMOsaveCurrentPage();
  }
  SMODeleteAll();
  built().clear();
  geoms().clear();
  SMOdrawMode = 0;
  SMOsnap_to_grid = 0;
  SMOconfirm_clear = 0;
  ASSERT_EQ(SMOCreateNewPage(SMOdisplay, "Page"), 1);
  for (const Geom &g : buttons) {
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[SMO_CLASS_BUTTON], &SMOtotalObjs);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    o->x = g.x, o->y = g.y, o->width = g.w, o->height = g.h;
  }
  SMOsaveCurrentPage();
  SMODisplayPage(area, SMOpage);
  SMOobj = SMOpag[SMOpage].objects;
  SMOtotalObjs = SMOpag[SMOpage].count;
  pump(100);
}

// Runs xdotool commands one after the other in a child while this process
// goes on handling its events; returns when the child is done. A child that
// has not ended within a minute (a guard against a hang) is killed, with
// its xdotool, and the test fails.
inline void xdo(const std::vector<std::vector<std::string>> &steps) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const auto &step : steps) {
      if (step.size() == 2 && step[0] == "sleep") {
        usleep(static_cast<useconds_t>(std::atof(step[1].c_str()) * 1e6));
        continue;
      }
      pid_t tool = fork();
      if (tool == 0) {
        std::vector<const char *> args{"/usr/bin/xdotool"};
        for (const std::string &a : step) args.push_back(a.c_str());
        args.push_back(nullptr);
        execv(args[0], const_cast<char **>(args.data()));
        _exit(127);
      }
      int status;
      waitpid(tool, &status, 0);
      usleep(30000);
    }
    _exit(0);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pump(10);
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > give_up) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "xdotool did not end within a minute";
      break;
    }
  }
  pump(150);
}

inline std::vector<std::string> move(int x, int y) { return {"mousemove", std::to_string(x), std::to_string(y)}; }
inline std::vector<std::string> down() { return {"mousedown", "1"}; }
inline std::vector<std::string> up() { return {"mouseup", "1"}; }

// A drag with button 1 from one point to another in small steps.
inline void drag(int x0, int y0, int x1, int y1, int steps = 4) {
  std::vector<std::vector<std::string>> s{move(x0, y0), down()};
  for (int i = 1; i <= steps; ++i) s.push_back(move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
  s.push_back(up());
  xdo(s);
}

inline void click(int x, int y) { xdo({move(x, y), down(), up()}); }

inline SmoObject *obj(int i) { return i < SMOtotalObjs ? SMOobj[i] : nullptr; }

// The object's window position as the server has it.
inline Geom window_geom(SmoObject *o) {
  XWindowAttributes wa{};
  XGetWindowAttributes(SMOdisplay, o->window, &wa);
  return {wa.x, wa.y, wa.width, wa.height};
}

// A home of the test's own for the editor's preferences and resources.
inline void private_home() {
  static testkit::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
}

// The editor started in this process as smoedit starts, in a home of the
// test's own, with no file named, but without its toolkit loop: the test
// pumps the events.
inline void start_editor() {
  private_home();
  static char arg0[] = "smoedit";
  static char *argv[] = {arg0, nullptr};
  ASSERT_EQ(smoedit_start(1, argv), 0);
  top = SMOmain_widget;
}

// A suite on the editor started in this process: each test begins on a
// new, unchanged page, with the editor's messages recorded until it ends.
class OnNewPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(start_editor());
    pump(200);
  }
  void SetUp() override {
    smokit::start_recording();
    SMOmodified = 0;
    SMOrunMenuCode(4);   // File > New
    pump(50);
  }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
};

// A label widget's text.
inline std::string label_of(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  char *text = nullptr;
  std::string out;
  if (s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text)) out = text;
  XtFree(text);
  XmStringFree(s);
  return out;
}

// A widget's middle on the screen.
struct Point {
  int x, y;
};
inline Point centre_of(Widget w) {
  Window child;
  int x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), width / 2, height / 2, &x, &y,
                        &child);
  return {x, y};
}
// A press and release of button 1 over a widget's middle.
inline void click(Widget w) {
  const Point p = centre_of(w);
  click(p.x, p.y);
}

// A page point on the screen.
inline Point on_screen(int px, int py) {
  Window child;
  int x = 0, y = 0;
  Widget area = SMOwidgets[SMO_W_PAGE_AREA];
  XTranslateCoordinates(XtDisplay(area), XtWindow(area), DefaultRootWindow(XtDisplay(area)), px, py, &x, &y, &child);
  return {x, y};
}

// Pumps the events until `done` holds; false if it does not within `ms`
// (a guard against what never comes, which a busy machine does not reach:
// a window manager's start alone can take many seconds there).
template <typename F> bool pump_until(F done, int ms = 60000) {
  for (int t = 0; t < ms; t += 50) {
    if (done()) return true;
    pump(50);
  }
  return done();
}

// The widget has a window and the server shows it.
inline bool viewable(Widget w) {
  XWindowAttributes wa{};
  return XtWindow(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &wa) && wa.map_state == IsViewable;
}

// An object of class `cls` drawn with the Tools menu's tool in the box from
// (x0, y0) to (x1, y1); 1 when it was built.
inline int draw(int cls, int x0, int y0, int x1, int y1) {
  SMOcurrTyp = cls;
  int box[4] = {x0, y0, x1, y1};
  const int built = SMObuildObject(box);
  SMOcurrTyp = 0;
  return built;
}

}  // namespace editkit
