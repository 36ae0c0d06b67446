// The page editor run as its own process on the test's Xvfb and driven as a
// person drives it: the places of its menus and dialogs on the screen (no
// window manager: the main window sits at 0,0), xdotool clicks and typing,
// and the program started, watched by its title and ended.
#pragma once
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pagereader.h"
#include "tests/support/testkit.h"

namespace editproc {

// The menu entries are 21 pixels apart below the menu bar.
struct Point {
  int x, y;
};
// The File and Page menus, and the Page menu's New Page.
constexpr Point kFileMenu{23, 15}, kPageMenu{104, 15}, kNewPage{120, 38};
// Dialogs centred on the main window: the file selection's Selection field,
// the page-name field, and the OK button of a message over the page-name
// dialog. Without a window manager keys go to the window under the pointer.
constexpr Point kFileSelection{400, 446}, kPageNameField{431, 318}, kMessageOk{398, 374};
// The Yes/No/Cancel box; the Tools menu's Buttons group and its Button;
// the Options menu's Save Settings toggle.
constexpr Point kAskYes{335, 374}, kAskNo{399, 374}, kAskCancel{463, 374};
constexpr Point kToolsMenu{198, 15}, kToolsButtons{210, 38}, kToolButton{290, 45};
constexpr Point kOptionsMenu{326, 15}, kSaveSettings{340, 145};
constexpr int kMenuEntryX = 40, kFirstEntryY = 38, kEntryStep = 21;
inline Point file_entry(int i) { return {kMenuEntryX, kFirstEntryY + i * kEntryStep + (i >= 5 ? 2 : 0) + (i >= 6 ? 2 : 0)}; }
enum FileEntry { F_NEW = 0, F_OPEN = 1, F_SAVE = 2, F_SAVEAS = 3, F_DELETE = 4, F_SETPATH = 5, F_EXIT = 6 };

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until `done` holds; false when it has not within `ms`. The limit is
// a guard against a state that never comes, far beyond what a busy machine
// takes to reach one that does.
constexpr int kPatience = 60000;
template <typename F> bool wait_until(F done, int ms = kPatience) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < give_up) {
    if (done()) return true;
    sleep_ms(50);
  }
  return done();
}

inline void xdo(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const testkit::RunResult r = testkit::run(argv, "", {}, 10);
  ASSERT_EQ(r.status, 0) << r.err;
  sleep_ms(150);
}

inline void click(Point p) { xdo({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}); }
inline void type_line(const std::string &text) {
  xdo({"type", "--delay", "20", text});
  xdo({"key", "Return"});
}
// Replaces a text field's text and confirms it with Return.
inline void retype(Point field, const std::string &text) {
  click(field);
  xdo({"key", "End"});
  xdo({"key", "--repeat", "120", "--delay", "2", "BackSpace"});
  // Whatever stands after the caret too.
  xdo({"key", "--repeat", "120", "--delay", "2", "Delete"});
  type_line(text);
}

// The test looks at windows of other programs (the editor's, the media
// server's, their dialogs), which may go between a listing of the windows
// and a look at one of them: a window gone meanwhile is passed over, while
// any other error still ends the test as Xlib's own handler does.
inline XErrorHandler &xlib_handler() {
  static XErrorHandler handler = nullptr;
  return handler;
}
inline int pass_over_gone_windows(Display *d, XErrorEvent *e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  return xlib_handler() ? xlib_handler()(d, e) : 0;
}
inline void watch_windows_safely() {
  if (XErrorHandler before = XSetErrorHandler(pass_over_gone_windows); before != pass_over_gone_windows)
    xlib_handler() = before;
}

class Editor {
 public:
  explicit Editor(const std::string &home) : home_(home) {}
  ~Editor() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (display_) XCloseDisplay(display_);
  }

  void start(const std::vector<std::string> &args) {
    watch_windows_safely();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    const std::string bin = testkit::env("SMOEDIT_BIN");
    const std::string out = home_ + "/smoedit.out";
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("HOME", home_.c_str(), 1);
      FILE *f = std::freopen(out.c_str(), "w", stdout);
      (void)f;
      std::vector<char *> argv = {const_cast<char *>(bin.c_str())};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
  }

  Display *display() const { return display_; }

  // The title of the editor's top-level window ("" while there is none).
  std::string title() {
    Window root = DefaultRootWindow(display_), parent, *kids = nullptr;
    unsigned n = 0;
    std::string found;
    if (XQueryTree(display_, root, &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n && found.empty(); ++i) {
        char *name = nullptr;
        if (XFetchName(display_, kids[i], &name) && name) {
          if (std::string(name).rfind("SmartObject - ", 0) == 0) found = name;
          XFree(name);
        }
      }
      XFree(kids);
    }
    return found;
  }

  // The guard is against a hang: a start on a busy machine may take long.
  bool wait_title(const std::string &want, int ms = kPatience) {
    return wait_until([&] { return title() == want; }, ms);
  }

  // Whether a top-level window named `name` is on the screen.
  bool shows(const std::string &name) {
    Window root = DefaultRootWindow(display_), parent, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(display_, root, &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        char *window_name = nullptr;
        XWindowAttributes wa;
        if (XFetchName(display_, kids[i], &window_name) && window_name) {
          found = name == window_name && XGetWindowAttributes(display_, kids[i], &wa) && wa.map_state == IsViewable;
          XFree(window_name);
        }
      }
      XFree(kids);
    }
    return found;
  }
  bool wait_shows(const std::string &name, int ms = kPatience) {
    return wait_until([&] { return shows(name); }, ms);
  }
  // A dialog that was answered goes once the editor has handled the answer.
  bool wait_gone(const std::string &name, int ms = kPatience) {
    return wait_until([&] { return !shows(name); }, ms);
  }

  // The viewable override-redirect windows of the root (the menu panes
  // among them) that hold the point.
  std::vector<Window> popups_at(Point p) {
    Window root = DefaultRootWindow(display_), parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> found;
    if (XQueryTree(display_, root, &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, kids[i], &a) && a.map_state == IsViewable && a.override_redirect &&
            p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height)
          found.push_back(kids[i]);
      }
      if (kids) XFree(kids);
    }
    return found;
  }

  // Chooses a menu entry as a person does: clicks the menu's title, then
  // each next entry on the path (a cascade, then its entry) once a pane
  // holding it has come up, and returns when the last pane has gone (the
  // editor has taken the choice). A click that comes before the editor has
  // posted its menu is lost: the pane is not there yet, and the editor's
  // late grab for the menu fails against the later press. False, with the
  // failure said, when a pane does not come or does not go.
  bool choose(std::initializer_list<Point> path) {
    const std::vector<Point> steps(path);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const bool last = i + 1 == steps.size();
      // A pane that already holds the next point (the cascade's own pane
      // may) does not count: the one the click brings up is awaited.
      const std::vector<Window> before = last ? std::vector<Window>{} : popups_at(steps[i + 1]);
      click(steps[i]);
      if (last) break;
      const bool posted = wait_until([&] {
        for (Window w : popups_at(steps[i + 1]))
          if (std::find(before.begin(), before.end(), w) == before.end()) return true;
        return false;
      });
      if (!posted) {
        ADD_FAILURE() << "no menu came up under " << steps[i + 1].x << "," << steps[i + 1].y << " after the click at "
                      << steps[i].x << "," << steps[i].y;
        return false;
      }
    }
    if (!steps.empty() && !wait_until([&] { return popups_at(steps.back()).empty(); })) {
      ADD_FAILURE() << "the menu stayed up after the click at " << steps.back().x << "," << steps.back().y;
      return false;
    }
    return true;
  }

  // The exit status once the program ended, -1 while it runs after `ms`.
  int wait_exit(int ms) {
    for (int t = 0; t < ms; t += 50) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      sleep_ms(50);
    }
    return -1;
  }

 private:
  std::string home_;
  pid_t pid_ = -1;
  Display *display_ = nullptr;
};

// The names of pages, in their order.
inline std::vector<std::string> names_of(const std::vector<pagereader::Page> &pages) {
  std::vector<std::string> names;
  for (const auto &p : pages) names.push_back(p.name);
  return names;
}

// A test whose files live in a directory of its own.
class InTempDir : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  std::string file(const std::string &name) { return dir.file(name); }
};

}  // namespace editproc
