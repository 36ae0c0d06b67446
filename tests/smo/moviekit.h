// Shared by the movie object tests: the object part on a real X server, a
// media server started here stand-alone with one program installed as the
// video driver, movie objects made in code, and the X events pumped while
// the objects' timers run.
#pragma once
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/avclient.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/movie.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/media/mmkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/rtshell.h"

namespace moviekit {

struct World {
  Widget parent = nullptr;
  std::unique_ptr<mmtest::Server> server;
  std::string dir, log_path, movie_dir;
};
inline World &world() {
  static World w;
  return w;
}

// Opens the application, loads the object part and starts avhost with
// `driver` installed as "vistor"; the movie files live in movie_dir.
inline void start(const char *name, const std::string &driver) {
  World &w = world();
  ASSERT_TRUE(rtshell::open(name));
  XtVaSetValues(top_level, XmNwidth, 400, XmNheight, 300, nullptr);
  w.parent = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, top_level, nullptr);
  XtRealizeWidget(top_level);
  ASSERT_TRUE(rtshell::start_smo());

  // Removed when the test program ends.
  static testkit::TempDir place;
  w.dir = place.path();
  std::string bin = w.dir + "/drivers";
  mkdir(bin.c_str(), 0700);
  ASSERT_EQ(symlink(driver.c_str(), (bin + "/vistor").c_str()), 0);
  w.log_path = w.dir + "/avhost.log";
  w.movie_dir = w.dir + "/movies";
  mkdir(w.movie_dir.c_str(), 0700);
  cvModifyPath(PK_MOVIE, w.movie_dir.c_str());
  const int port = mmtest::free_port();
  w.server = std::make_unique<mmtest::Server>(w.dir, port, std::vector<std::string>{"-s"}, std::vector<std::string>{},
                                              w.log_path);
  ASSERT_TRUE(mmtest::point_client_at(port));
  call_avhost_init(top_display, (testkit::env("RUNSHOW_RUNTIME_DIR") + "/system").c_str());
  char reply[1280] = "";
  ASSERT_TRUE(call_avhost_command(top_display, ("avhost binary " + bin).c_str(), reply, sizeof reply)) << reply;
}

inline void stop() {
  World &w = world();
  call_avhost_quit(top_display);
  w.server.reset();
}

// Serves X events and timers for a while.
inline void pump(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    while (XtAppPending(AppContext)) XtAppProcessEvent(AppContext, XtIMAll);
    usleep(5000);
  }
}

// Serves X events and timers until `done` holds; the guard only ends a wait
// for something that never comes, however busy the machine.
inline bool pump_until(const std::function<bool()> &done, int guard_ms = 30000) {
  return rtshell::pump_until(done, guard_ms);
}

// A movie object of the page, made in code; positions and texts set first.
inline SmoObject *make(std::vector<std::pair<int, std::string>> props, int width = 160, int height = 140) {
  int n = 0;
  SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[SMO_CLASS_MOVIE], &n);
  SmoObject *o = a[0];
  std::free(a);
  o->x = 10;
  o->y = 10;
  o->width = width;
  o->height = height;
  for (auto &[pos, text] : props) SMOsetPropValue(o, pos, text.c_str());
  EXPECT_NE(SMOMovieCreate(world().parent, o), 0u);
  return o;
}

inline void destroy(SmoObject *o) {
  o->cls->OBJValue(o, 1, 0, nullptr);   // as a page's clearing does
  SMOremoveObjData(o);
  int n = 1;
  auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
  one[0] = o;
  SMODeleteAllObjects(one, &n);
}

// Sets the command property as the object icon would.
inline void command(SmoObject *o, const char *word) {
  const int i = smokit::index_of(o, TAG_COMMAND);
  SMOsetPropValue(o, i, word);
  EXPECT_EQ(o->cls->OBJValue(o, 2, i, nullptr), 1);
}

inline std::vector<int> events() {
  std::vector<int> v;
  for (int i = 0; CV_QueuedEvent(i); ++i) v.push_back(CV_QueuedEvent(i)->message);
  return v;
}

inline int bar_value(const SmoObject *o) {
  int v = 0;
  XtVaGetValues(o->widgets[MOVIE_SCROLL], XmNvalue, &v, nullptr);
  return v;
}

}  // namespace moviekit
