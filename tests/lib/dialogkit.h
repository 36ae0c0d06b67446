// Driving a library dialog the way a person does: the dialog's own call
// waits in its nested loop while a script of steps, run from Xt time-outs,
// checks what is shown and has xdotool click and type on the real server.
#pragma once
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/display.h"
#include "tests/support/testkit.h"
#include "lib/xutil.h"

namespace dlgkit {

// The texts of a list widget's items, in order.
inline std::vector<std::string> list_items(Widget list) {
  XmStringTable items = nullptr;
  int n = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &n, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    char *s = nullptr;
    XmStringGetLtoR(items[i], const_cast<char *>("ISO8859-1"), &s);
    out.push_back(s ? s : "");
    XtFree(s);
  }
  return out;
}

inline void open_display() {
  static int argc = 1;
  static char arg0[] = "dialog_xtest";
  static char *argv[] = {arg0, nullptr};
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc, argv);
  top_level = info->shell;
  CVset_main_shell(top_level);
  AppContext = AC = info->app;
  top_display = info->display;
  XtVaSetValues(top_level, XmNx, 50, XmNy, 50, XmNwidth, 200, XmNheight, 100, nullptr);
  XtRealizeWidget(top_level);
  XSync(top_display, False);
}

// Runs a program of the X tools to its end; its exit status.
inline int tool(const std::vector<std::string> &args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
inline void xdo(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(tool(argv), 0) << "xdotool " << args[0];
}

// A point of a widget (x, y within it) on the screen.
inline void screen_xy(Widget w, int x, int y, int *sx, int *sy) {
  Window child;
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), x, y, sx, sy, &child);
}
inline void click(Widget w, int x, int y, int button = 1) {
  int sx, sy;
  screen_xy(w, x, y, &sx, &sy);
  xdo({"mousemove", std::to_string(sx), std::to_string(sy)});
  xdo({"click", std::to_string(button)});
}
inline void click_middle(Widget w) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  click(w, width / 2, height / 2);
}

// A picture of a shell's window in the build directory, for a person to
// look at. A test run at another depth as well names its picture after the
// depth ("name-d8.png"): the two runs may go side by side.
inline void screenshot(Widget w, const std::string &name) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  if (!w || !XtWindow(w)) return;
  XSync(XtDisplay(w), False);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(XtWindow(w)));
  std::string file = name;
  const int depth = DefaultDepth(XtDisplay(w), DefaultScreen(XtDisplay(w)));
  if (depth != 24 && file.size() > 4) file.insert(file.size() - 4, "-d" + std::to_string(depth));
  tool({"/usr/bin/import", "-window", id, testkit::env("RUNSHOW_RUNTIME_DIR") + "/../" + file});
}

// Steps run one after another from time-outs while a dialog waits; a step
// returns false while what it waits for is not there yet (it is tried again
// a little later, up to `patience` tries).
class Script {
 public:
  using Step = std::function<bool()>;
  // `bail` closes the dialog when a step never comes true.
  explicit Script(std::vector<Step> steps, std::function<void()> bail = nullptr, int patience = 400)
      : steps_(std::move(steps)), bail_(std::move(bail)), patience_(patience) {
    timer_ = XtAppAddTimeOut(AppContext, 150, tick, this);
  }
  // A test that gives up early must not leave a time-out pointing at a
  // script that is gone: the next test's event loop would run it.
  ~Script() {
    if (timer_) XtRemoveTimeOut(timer_);
  }
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;
  bool finished() const { return next_ == steps_.size() && !failed_; }
  std::size_t reached() const { return next_; }

 private:
  static void tick(XtPointer data, XtIntervalId *) {
    auto *s = static_cast<Script *>(data);
    s->timer_ = 0;
    if (s->finished()) return;
    XSync(top_display, False);
    if (s->steps_[s->next_]()) {
      ++s->next_;
      s->tries_ = 0;
    } else if (++s->tries_ > s->patience_) {
      s->failed_ = true;
      ADD_FAILURE() << "step " << s->next_ << " never came true";
      s->next_ = s->steps_.size();
      if (s->bail_) s->bail_();
      return;
    }
    if (!s->finished()) s->timer_ = XtAppAddTimeOut(AppContext, 50, tick, s);
  }
  std::vector<Step> steps_;
  std::function<void()> bail_;
  std::size_t next_ = 0;
  int tries_ = 0;
  bool failed_ = false;
  int patience_;
  XtIntervalId timer_ = 0;
};

}  // namespace dlgkit
