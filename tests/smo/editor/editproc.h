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

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
constexpr Point kFileMenu{23, 15}, kPageMenu{104, 15};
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
  bool wait_title(const std::string &want, int ms = 60000) {
    for (int t = 0; t < ms; t += 50) {
      if (title() == want) return true;
      sleep_ms(50);
    }
    return false;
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
  bool wait_shows(const std::string &name, int ms = 60000) {
    for (int t = 0; t < ms; t += 50) {
      if (shows(name)) return true;
      sleep_ms(50);
    }
    return false;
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
