// Helpers for the input icons' flows under Xvfb: a chain of icons written
// as a QD file and run as a course, a person's keys and clicks sent by
// xdotool while the flow waits, a help flow armed on a key, screenshots.
#pragma once
#include "tests/icons/rwharness.h"
// After the harness (it includes gtest before Xlib).
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/helpicon.h"
#include "core/restore.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/xtimers.h"

namespace inputkit {

constexpr std::uint16_t T_WINDOW = 120, T_VARIABLE = 69, T_EXIT = 89, T_MENU = 0, T_INPUTX = 14, T_INPUT = 65;
constexpr std::uint16_t VERB_END_HELP = 160;

inline qdw::Slot T(const std::string &text) {
  qdw::Slot s;
  s.data = text;
  return s;
}
inline qdw::Slot W(std::uint16_t id) {
  qdw::Slot s;
  s.id = id;
  return s;
}
inline qdw::Slot X(const std::string &expression) {
  qdw::Slot s;
  s.expr = true;
  const std::string block = flowkit::compile(expression);
  if (block.size() > 2) s.data = block.substr(2);
  return s;
}

// Icons that each continue with the next.
struct Chain {
  qdw::File file;
  Chain &add(std::uint16_t type, std::vector<qdw::Slot> slots, const std::string &name = "") {
    qdw::Icon ic;
    ic.type = type;
    ic.name = name.empty() ? "icon" + std::to_string(file.icons.size() + 1) : name;
    ic.slots = std::move(slots);
    if (!file.icons.empty()) file.icons.back().next = static_cast<std::uint16_t>(file.icons.size() + 1);
    file.icons.push_back(ic);
    return *this;
  }
  Chain &window(const std::string &rect = "100,100,640,400") {
    return add(T_WINDOW, {T(rect), T(""), T("Input"), T(""), T("WHITE"), T("in")});
  }
  Chain &probe(const std::string &name) { return add(rwh::T_PROBE, {}, name); }
  Chain &variable(const std::string &target, const std::string &expression) {
    return add(T_VARIABLE, {T(target), X(expression)});
  }
  std::string write(const std::string &name) const {
    std::string path = rwh::tmp().file(name);
    testkit::write_file(path, qdw::write(file));
    return path;
  }
};

// Runs the chain as a course; the seconds it took. The time-outs it asked
// for are xtimers::asked() afterwards.
inline double run(const Chain &chain) {
  static int count = 0;
  std::string path = chain.write("course" + std::to_string(++count) + ".qd");
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  rwh::probes_reached().clear();
  rwh::reports().clear();
  xtimers::forget();
  auto t = std::chrono::steady_clock::now();
  XXR_LoadRunCourse(path.c_str());
  rwh::probe() = nullptr;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The one time-out of `ms` the last run asked for (the icon's own wait);
// a failure, and an empty note, when it asked for none or several.
inline xtimers::Timer wait_of(unsigned long ms) {
  const std::vector<xtimers::Timer> asked = xtimers::asked_for(ms);
  EXPECT_EQ(asked.size(), 1u) << "time-outs of " << ms << " ms";
  return asked.size() == 1 ? asked[0] : xtimers::Timer{};
}

inline bool reached(const std::string &probe) {
  for (const std::string &p : rwh::probes_reached())
    if (p == probe) return true;
  return false;
}

// Where the current window's drawing area is on the screen.
inline void origin(int *x, int *y) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 0, 0, x, y, &child);
}

inline std::string at(int x, int y, bool screen_x) {
  int ox, oy;
  origin(&ox, &oy);
  return std::to_string(screen_x ? ox + x : oy + y);
}

// xdotool arguments that move the pointer to x, y of the current window.
inline std::vector<std::string> move_to(int x, int y) { return {"mousemove", at(x, 0, true), at(0, y, false)}; }

// Puts the pointer into the window (keys go where the pointer is) and, in
// a child process, runs the steps one after the other while the next icon
// waits: each step is one xdotool command ("type" and "key" take every
// argument after them, so they cannot be chained in one call), or
// {"sleep", seconds}.
using Steps = std::vector<std::vector<std::string>>;
inline pid_t later(Steps steps, int px = 600, int py = 380) {
  rwh::xdo(move_to(px, py));
  for (std::vector<std::string> &step : steps)
    if (step.size() == 3 && step[0] == "at") step = move_to(std::atoi(step[1].c_str()), std::atoi(step[2].c_str()));
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  usleep(300000);
  for (const std::vector<std::string> &step : steps) {
    if (step.size() == 2 && step[0] == "sleep") {
      usleep(static_cast<useconds_t>(std::atof(step[1].c_str()) * 1e6));
      continue;
    }
    pid_t tool = fork();
    if (tool == 0) {
      std::vector<const char *> argv{"/usr/bin/xdotool"};
      for (const std::string &a : step) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      execv(argv[0], const_cast<char **>(argv.data()));
      _exit(127);
    }
    int status;
    waitpid(tool, &status, 0);
  }
  _exit(0);
}
// A pointer move to x, y of the window the flow has when the steps start.
inline std::vector<std::string> point(int x, int y) { return {"at", std::to_string(x), std::to_string(y)}; }
inline std::vector<std::string> type_keys(const std::string &text) { return {"type", "--delay", "60", text}; }
inline std::vector<std::string> keys(std::initializer_list<std::string> names) {
  std::vector<std::string> out{"key", "--delay", "60"};
  out.insert(out.end(), names.begin(), names.end());
  return out;
}
inline std::vector<std::string> pause(double seconds) { return {"sleep", std::to_string(seconds)}; }

// The help flow: counts its runs in @HELPED and ends with the end-help
// exit. Armed on the F1 key; the key's name goes to @HKEY.
inline void arm_help_on_f1() {
  Chain help;
  help.variable("@HELPED", "@HELPED + 1").add(T_EXIT, {W(VERB_END_HELP)});
  std::string path = help.write("help.qd");
  help_ptr = RSTrestore(path.c_str(), PK_QUENDAL);
  help_type = HELP_KEY;
  help_data = {};
  help_data.keysym = XK_F1;
  help_var = flowkit::variable("@HKEY");
}

// A picture of the current window's drawing area, for a person to look at.
inline void screenshot(const std::string &name) {
  if (CURRENT_WINDOW < 0 || CURRENT_WINDOW >= MAX_RUN_WINDOWS || !rwins[CURRENT_WINDOW].dialog) return;
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(rwins[CURRENT_WINDOW].window));
  std::string path = testkit::env("RUNSHOW_RUNTIME_DIR") + "/../" + name;
  XSync(rwins[CURRENT_WINDOW].display, False);
  rwh::tool({"/usr/bin/import", "-window", id, path});
}

// Takes the screenshot from inside the wait of the next icon.
inline void screenshot_later(int ms, const std::string &name) {
  static std::string pending;
  pending = name;
  XtAppAddTimeOut(AppContext, static_cast<unsigned long>(ms),
                  [](XtPointer, XtIntervalId *) { screenshot(pending); }, nullptr);
}

// Pixels of a row of the window that differ from white.
inline int ink_between(int x0, int x1, int y0, int y1) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  XSync(w.display, False);
  XImage *img = XGetImage(w.display, w.pixmap, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                          AllPlanes, ZPixmap);
  if (!img) return -1;
  unsigned long white = WhitePixel(w.display, DefaultScreen(w.display));
  int n = 0;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x)
      if (XGetPixel(img, x, y) != white) ++n;
  XDestroyImage(img);
  return n;
}

}  // namespace inputkit
