// A seeded random run of the page editor as its own process: keys, clicks,
// double clicks and drags (the middle button, Motif's drag button, weighted
// heavily), the menus with their entries, Tools choices, Properties clicks
// and the help, over the editor's windows on a display with a window
// manager, through the X test extension.
//
// Every action goes to a log as the primitive steps it is made of, written
// step by step as they are made (a point inside a menu pane is drawn once
// the pane shows), so that a run is made again from its log, or, as near as
// the editor's timing allows, from its seed; an action cut short by a crash
// keeps the steps that were made. The log's first line names the seed and
// how the run was set up, and a replay sets itself up the same way.
//
// A run watches for what must never happen: a signal, an exit other than
// File > Exit (that one restarts the editor and is counted), an X error on
// the editor's standard error (Xlib's report, or the editor's own line),
// and a sanitizer's report. A signal's report
// carries the stack the debugger reads from the editor's core. No wait of
// its own is unbounded: each action is a few steps of bounded length, and
// every request to the X server is watched by a second thread.
//
// The input goes through a connection that a grab of the server does not
// hold up, as a person's hands are not. After each action a second, plain
// connection asks the server for an answer: held up by a grab (a toolkit
// drag that began after its button had come up waits for the next release
// with the server grabbed), it gets what a person would give, a release of
// the buttons and Escape, counted as a nudge; still held a minute later,
// the editors are killed (then the window manager), and the run counts a
// hang.
//
// Presses land only inside the editor's own windows and menu panes, never
// on the window manager's frames or the root, whose moves and menus are not
// the editor's; the window events below are the exceptions, made on
// purpose.
//
// Every so many actions comes an odd event, drawn from the same seed and
// logged as a step like the others: another client takes CLIPBOARD and
// PRIMARY and never answers for them (the deafowner program), or takes them
// and answers late, or lets them go again; or a menu entry is chosen and
// then chosen again at once, the second time by the same point; or a big
// paste: another client owns the selections with 1 to 20 MB of a
// terminal's lines, pasted by the middle button (and Shift+Insert) into a
// field of a file selection box, of a box a menu entry brings, or of the
// page.
//
// A run may have more (each part switched on in its Config):
// - a second editor on the same page file and display, its window beside
//   the first's; actions go to either, with middle-button drags from one to
//   the other and pastes both ways;
// - a page with lists and a text field (kPage), and drags, double clicks
//   and clicks of the middle button aimed at its lists, which are Motif
//   drag sources;
// - window events among the odd ones: a box closed by the window manager's
//   Close (WM_DELETE_WINDOW) while a paste into it waits for another
//   client's late answer, the File menu's file selection boxes among them;
//   an editor's window iconified by its frame's button and given back by a
//   double click on its icon; the window manager killed and started again.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wmkit.h"

namespace monkey {

// The page a run with lists opens (a description for the test page
// writer): two lists and a text field at the page's top left corner, where
// both editors' windows show them, a button, a toggle and two radio
// buttons. On the editor's page of 1024 x 864 pixels (32000 units each
// way) the lists are 180 x 150 and 180 x 100 pixels and the field 300 x 30;
// the run finds them by those sizes.
inline constexpr const char *kPage = R"(page Pair
object Select 0 0 0 0 0
object List 500 593 5625 5556
name fruit
text 4082 Apple;Banana;Cherry;Damson;Elder;Fig;Grape;Hazel;Ivy;Juniper
object List 500 8889 5625 3704
name veg
text 4082 Leek;Onion;Pea
object MotifText 500 6667 9375 1111
name field
text 4114 Type here
object Button 6563 593 3750 1111
name press
text 4086 Press me
object Toggle 6563 2222 3750 1037
name sound
text 4086 Sound on
bool 4004 1
object Radio 6563 3704 3750 963
name small
text 4086 Small
text 4204 size
bool 4004 1
object Radio 6563 4815 3750 963
name large
text 4086 Large
text 4204 size
)";
struct Size {
  int w, h;
};
inline constexpr Size kListSizes[] = {{180, 150}, {180, 100}};
inline constexpr Size kFieldSize = {300, 30};

// splitmix64: small, and the same sequence on every machine.
class Prng {
 public:
  explicit Prng(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  std::uint64_t s_;
};

// One primitive step of an action, as the log writes it:
//   m X Y   pointer to (X, Y) on the screen       d B / u B   button B down / up
//   p KEY / r KEY   key down / up (a keysym name)  k KEY       key down and up
//   w MS    a pause                                P           wait (a second at most)
//                                                              for a new menu pane
//   E       a point in the pane that came: drawn while playing, the log holds the
//           move and click it became
//   N J     the J-th entry (from the top, from 0) of the pane that came (waited
//           for five seconds at most when no P was): played as E
//   R       a click at the point E last became     O WHO       the selections' other
//                                                              owner from now: deaf,
//                                                              late, slow, none, or
//                                                              big:N (N bytes of lines)
//   B       wait (five seconds at most) for a new box of the editors (none: the
//           topmost box that shows)
//   F       a middle click into a text field of that box: played as E
//   X       the window manager's Close (WM_DELETE_WINDOW) to that box
//   I N     editor N's main window iconified by the button on its frame
//   D       every iconified window given back by a double click on its icon
//   K       the window manager killed and started again
struct Step {
  char op = '?';
  int a = 0, b = 0;
  std::string key;
};

struct Action {
  long n = 0;
  std::string kind;
  std::vector<Step> steps;
};

inline std::string to_text(const Step &s) {
  std::string o(1, s.op);
  switch (s.op) {
    case 'm': o += ' ' + std::to_string(s.a) + ' ' + std::to_string(s.b); break;
    case 'd': case 'u': case 'w': case 'N': case 'I': o += ' ' + std::to_string(s.a); break;
    case 'p': case 'r': case 'k': case 'O': o += ' ' + s.key; break;
    default: break;
  }
  return o;
}

// An action read back from its log line; false for a line that is none
// (the seed's comment). A line cut short by a crash is read as far as it
// goes.
inline bool from_line(const std::string &line, Action &a) {
  std::istringstream in(line);
  if (!(in >> a.n >> a.kind)) return false;
  a.steps.clear();
  std::string op;
  while (in >> op) {
    Step s;
    s.op = op[0];
    switch (s.op) {
      case 'm': in >> s.a >> s.b; break;
      case 'd': case 'u': case 'w': case 'N': case 'I': in >> s.a; break;
      case 'p': case 'r': case 'k': case 'O': in >> s.key; break;
      case 'P': case 'E': case 'R': case 'B': case 'F': case 'X': case 'D': case 'K': break;
      default: return true;
    }
    if (!in) break;
    a.steps.push_back(s);
  }
  return true;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool holds(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  bool operator==(const Rect &) const = default;
};

// What a run met. A clean run has only actions, and restarts after File >
// Exit, the editor's own way out.
struct Result {
  long actions = 0;
  int starts = 0;
  int exits = 0;             // File > Exit, status 0: the editor was started again
  int signals = 0;           // ended by a signal
  int bad_exits = 0;         // another status (Xlib's default error handler gives 1)
  int x_errors = 0;          // X errors reported on standard error
  int sanitizer = 0;         // AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer reports
  int hangs = 0;             // the server did not answer within the watch's limit
  int toolkit_warnings = 0;  // Xt's "Warning:" lines: counted, not failures
  int nudges = 0;            // server grabs a release of the buttons let go
  // What the run made happen, for the report.
  int list_drags = 0;        // middle-button drags and double clicks that began on a page's list
  int across = 0;            // drags and pastes from one editor to the other
  int closes = 0;            // boxes closed by the window manager's Close while a paste waited
  int file_boxes = 0;        // ... of them the File menu's file selection boxes
  int iconified = 0;         // main windows iconified (and given back)
  int wm_restarts = 0;       // the window manager killed and started again
  int big_pastes = 0;        // pastes of 1 to 20 MB asked for
  long long big_bytes = 0;   // ... of so many bytes in all
  std::vector<std::string> warnings;  // the first few of the toolkit's warnings, as they stood
  std::vector<std::string> failures;  // each with its action and what stood on standard error
  std::vector<std::string> last;      // the last actions played, as the log has them
  bool clean() const { return signals + bad_exits + x_errors + sanitizer + hangs == 0; }
};

struct Config {
  std::uint64_t seed = 1;
  long actions = 300;
  std::string editor;       // smoedit's path
  std::string dir;          // a directory of the run's own: home, work and the editor's output
  std::string log;          // the action log written
  std::string replay;       // a log to play instead of drawing actions
  bool keep_going = false;  // after a failure start the editor again and go on
  int odd_every = 0;        // an odd event every so many actions; 0: none
  std::string owner;        // the deafowner program, for the odd events that need it
  std::string page;         // a page file (kPage written) both editors open, with the list actions; empty: none
  bool twin = false;        // a second editor on the same page and display
  bool window_events = false;  // the window events among the odd ones
  std::function<void(const std::string &)> say = [](const std::string &s) { std::fprintf(stderr, "%s\n", s.c_str()); };
};

// The middles of the menu titles in the editor's main window, from the left:
// File, Edit, Page, Object, Tools, Properties, Options, Help.
constexpr int kMenuTitleX[] = {23, 64, 104, 149, 198, 259, 326, 376};
constexpr int kMenuTitleY = 15;
constexpr int kMenus = static_cast<int>(std::size(kMenuTitleX));
constexpr int kFile = 0, kTools = 4, kProperties = 5, kHelp = 7;
// The File menu's entries that bring a file selection box: Open...,
// Save As... and Set Path From File... (New, Save, Delete and Exit between).
constexpr int kFileBoxRows[] = {1, 3, 5};
// Where the second editor's main window goes: beside the first's, each
// with its menu bar and the page's top left corner in sight.
constexpr int kTwinX = 440, kTwinY = 300;

// Whether the last sanitizer report in an editor's standard error is still
// being written: a report is written line by line while its frames are looked
// up, and ends with its SUMMARY line.
inline bool report_open(const std::string &text) {
  std::size_t start = std::string::npos;
  for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    const std::size_t p = text.rfind(mark);
    if (p != std::string::npos && (start == std::string::npos || p > start)) start = p;
  }
  return start != std::string::npos && text.find("SUMMARY: ", start) == std::string::npos;
}

// Reads on until a report begun in text is whole: more() adds the whole lines
// written since and says whether the writer still lives (it reads after it
// looks, so that what a writer left as it ended is in). Stops at the report's
// end, at the writer's, or, as a guard against a writer stuck mid-report, after
// a few minutes of nothing more.
inline void finish_report(std::string &text, const std::function<bool(std::string &)> &more) {
  for (int idle = 0; report_open(text) && idle < 1800;) {
    const std::size_t before = text.size();
    if (!more(text)) return;
    idle = text.size() == before ? idle + 1 : 0;
    if (report_open(text)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

class Runner {
 public:
  explicit Runner(const Config &c) : cfg_(c), rng_(c.seed) {}
  ~Runner() {
    stop_editors();
    stop_owner();
    stop_wm();
    stop_watch_.store(true);
    if (watch_.joinable()) watch_.join();
    if (probe_) XCloseDisplay(probe_);
    if (d_) XCloseDisplay(d_);
  }
  Runner(const Runner &) = delete;
  Runner &operator=(const Runner &) = delete;

  Result run() {
    // The watch's own connection lives in its thread.
    XInitThreads();
    d_ = XOpenDisplay(nullptr);
    probe_ = XOpenDisplay(nullptr);
    if (!d_) {
      fail("no display");
      return res_;
    }
    int ev, er, maj, min;
    if (!XTestQueryExtension(d_, &ev, &er, &maj, &min)) {
      fail("the X server has no test extension");
      return res_;
    }
    XTestGrabControl(d_, True);
    // The editor's windows may go while they are looked at.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    watch_ = std::thread([this] { watch(); });
    for (const char *sub : {"", "/home", "/work", "/work-2"}) mkdir((cfg_.dir + sub).c_str(), 0755);
    ed_[0].work = cfg_.dir + "/work";
    ed_[1].work = cfg_.dir + "/work-2";
    std::vector<Action> script;
    if (!cfg_.replay.empty()) {
      std::ifstream in(cfg_.replay);
      std::string line;
      Action a;
      bool first = true;
      while (std::getline(in, line)) {
        // The first line tells how the run that wrote the log was set up.
        if (first && line.rfind("# seed", 0) == 0) set_up_as(line);
        first = false;
        if (from_line(line, a)) script.push_back(a);
      }
    }
    if (!cfg_.log.empty()) {
      std::error_code made;
      std::filesystem::create_directories(std::filesystem::path(cfg_.log).parent_path(), made);
      log_.open(cfg_.log, std::ios::trunc);
      if (!log_.is_open()) {
        fail("the action log " + cfg_.log + " cannot be written: " + std::strerror(errno));
        return res_;
      }
      log_ << "# seed " << cfg_.seed << set_up() << (cfg_.replay.empty() ? "" : " (a replay of " + cfg_.replay + ")")
           << "\n";
    }
    if (!start_wm()) return res_;
    for (int e = 0; e < editors(); ++e)
      if (!start_editor(e)) return res_;
    const long total = cfg_.replay.empty() ? cfg_.actions : static_cast<long>(script.size());
    for (long i = 0; i < total; ++i) {
      Action a = cfg_.replay.empty() ? draw(i + 1) : script[static_cast<std::size_t>(i)];
      play(a);
      ++res_.actions;
      if (check(a)) continue;
      if (!cfg_.keep_going || !restart_ended()) break;
    }
    check(Action{res_.actions, "end", {}});
    stop_editors();
    stop_owner();
    return res_;
  }

 private:
  // One editor process: the first, or the second on the same page.
  struct Editor {
    std::atomic<pid_t> pid{-1};
    int status = 0;
    int start = 0;           // the number of its latest start among the run's
    std::string work;        // its working directory, where a core lands
    std::string err_path;
    std::size_t err_seen = 0;
    Window main = 0;         // its main window, once seen
    pid_t last_pid = -1;     // its process, also once ended
  };

  Config cfg_;
  Prng rng_;
  Result res_;
  std::ofstream log_;
  Display *d_ = nullptr;      // input and looks, through any grab of the server
  Display *probe_ = nullptr;  // a plain client: does the server answer one?
  Editor ed_[2];
  std::atomic<pid_t> wm_{-1};
  std::thread watch_;
  std::atomic<bool> stop_watch_{false};
  std::atomic<long long> deadline_{0};  // steady ms; 0 while nothing is awaited
  std::atomic<bool> probing_{false};    // the awaited answer is the probe's
  std::atomic<int> nudged_{0};
  std::atomic<int> hung_{0};            // 1: the editors were killed, 2: the window manager too
  int cur_ = 0;                 // the editor the action being drawn goes to
  Rect main_;                   // its main window
  std::vector<Rect> panes_before_;
  std::vector<Window> boxes_before_;
  Rect newest_;
  Window newest_pane_ = 0;
  Window newest_box_ = 0;
  Step last_point_;             // the click E last became
  pid_t owner_ = -1;            // the selections' other owner, while one runs
  std::string line_;            // the action being played, as the log gets it

  int editors() const { return cfg_.twin ? 2 : 1; }
  static const char *who(int e) { return e == 0 ? "the editor" : "the second editor"; }

  // How the run is set up, as the log's first line says it after the seed.
  std::string set_up() const {
    std::string s;
    if (cfg_.twin) s += ", two editors";
    if (!cfg_.page.empty()) s += ", lists";
    if (cfg_.window_events) s += ", window events";
    return s;
  }
  void set_up_as(const std::string &first_line) {
    const std::string head = first_line.substr(0, first_line.find(" (a replay"));
    cfg_.twin = head.find(", two editors") != std::string::npos;
    cfg_.window_events = head.find(", window events") != std::string::npos;
    if (head.find(", lists") == std::string::npos) cfg_.page.clear();
  }

  static long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  void fail(const std::string &what) {
    res_.failures.push_back(what);
    cfg_.say("monkey (seed " + std::to_string(cfg_.seed) + "): " + what);
  }

  // ---- The watch over requests to the server ----

  void watch() {
    Display *hands = XOpenDisplay(nullptr);
    if (hands) XTestGrabControl(hands, True);
    while (!stop_watch_.load()) {
      const long long dl = deadline_.load();
      if (dl && now_ms() > dl) {
        if (probing_.exchange(false)) {
          // What a person does when the screen is held: lets go of the
          // buttons and presses Escape.
          nudged_.fetch_add(1);
          if (hands) {
            for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(hands, b, False, CurrentTime);
            const KeyCode esc = XKeysymToKeycode(hands, XK_Escape);
            XTestFakeKeyEvent(hands, esc, True, CurrentTime);
            XTestFakeKeyEvent(hands, esc, False, CurrentTime);
            XFlush(hands);
          }
          deadline_.store(now_ms() + 60000);
        } else if (hung_.load() == 0 && any_editor()) {
          hung_.store(1);
          for (Editor &ed : ed_) {
            const pid_t p = ed.pid.load();
            if (p <= 0) continue;
            where_hung(p);
            kill(p, SIGKILL);
          }
          deadline_.store(now_ms() + 15000);
        } else if (wm_.load() > 0) {
          hung_.store(2);
          kill(wm_.load(), SIGKILL);
          deadline_.store(0);
        }
      }
      sleep_ms(200);
    }
    if (hands) XCloseDisplay(hands);
  }
  bool any_editor() const {
    for (const Editor &ed : ed_)
      if (ed.pid.load() > 0) return true;
    return false;
  }

  // The debugger's output for the arguments, into `out`; false without a
  // debugger. Its own guard: it may not wait for ever either.
  static bool debugger(const std::vector<std::string> &args, const std::string &out) {
    if (access("/usr/bin/gdb", X_OK) != 0) return false;
    const pid_t g = fork();
    if (g == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDONLY);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      if (null >= 0) dup2(null, 0);
      std::vector<char *> argv{const_cast<char *>("/usr/bin/gdb"), const_cast<char *>("-nx"),
                               const_cast<char *>("-batch")};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 1200; ++i) {
      if (waitpid(g, nullptr, WNOHANG) == g) return true;
      sleep_ms(100);
    }
    kill(g, SIGKILL);
    waitpid(g, nullptr, 0);
    return true;
  }
  // What the editor was doing while it held the server, for the report,
  // when a debugger is at hand.
  void where_hung(pid_t p) {
    debugger({"-p", std::to_string(p), "-ex", "thread apply all bt"},
             cfg_.dir + "/hang-" + std::to_string(p) + ".txt");
  }

  template <typename F> auto guarded(F f) {
    deadline_.store(now_ms() + 60000);
    auto r = f();
    deadline_.store(0);
    return r;
  }
  void sync() {
    guarded([this] { return XSync(d_, False); });
  }
  // Whether a plain client gets an answer: five seconds, then the nudge,
  // then the minute of the watch.
  void probe() {
    probing_.store(true);
    deadline_.store(now_ms() + 5000);
    XSync(probe_, False);
    deadline_.store(0);
    probing_.store(false);
  }

  // ---- The processes ----

  // mwm, its focus following the pointer as on a display without one.
  bool start_wm() {
    const pid_t p = fork();
    if (p == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) dup2(null, 2);
      const char *argv[] = {"/usr/bin/mwm", "-xrm", "Mwm*keyboardFocusPolicy: pointer", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
    wm_.store(p);
    // A guard against a manager that never starts.
    for (int i = 0; i < 600; ++i) {
      XWindowAttributes wa{};
      guarded([&] { return XGetWindowAttributes(d_, DefaultRootWindow(d_), &wa); });
      if (wa.all_event_masks & SubstructureRedirectMask) return true;
      sleep_ms(100);
    }
    fail("the window manager did not start");
    return false;
  }
  void stop_wm() {
    if (wm_.load() <= 0) return;
    kill(wm_.load(), SIGKILL);  // mwm does not leave on SIGTERM
    waitpid(wm_.load(), nullptr, 0);
    wm_.store(-1);
  }
  // Killed, as a manager that crashes, and started again. The server
  // gives its clients' windows back to the root when it goes; the new one
  // frames them again.
  void restart_wm() {
    stop_wm();
    // Until the server has let the old one's windows go.
    for (int i = 0; i < 100; ++i) {
      XWindowAttributes wa{};
      guarded([&] { return XGetWindowAttributes(d_, DefaultRootWindow(d_), &wa); });
      if (!(wa.all_event_masks & SubstructureRedirectMask)) break;
      sleep_ms(20);
    }
    ++res_.wm_restarts;
    if (!start_wm()) fail("the window manager did not start again");
  }

  // The other owner of the selections: deafowner, deaf or answering late.
  void stop_owner() {
    if (owner_ <= 0) return;
    kill(owner_, SIGKILL);
    waitpid(owner_, nullptr, 0);
    owner_ = -1;
  }
  void start_owner(const std::string &who) {
    stop_owner();
    if (who == "none" || cfg_.owner.empty()) return;
    int out[2];
    if (pipe(out) != 0) return;
    owner_ = fork();
    if (owner_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // late: a busy program's answer; slow: one that comes after the
      // asking box may have gone; slowtext: the targets soon, the text
      // after the box may have gone (so that the targets of a paste asked
      // for next come before the text of the one before).
      if (who.rfind("big:", 0) == 0)
        execl(cfg_.owner.c_str(), cfg_.owner.c_str(), "--text-bytes", who.c_str() + 4, static_cast<char *>(nullptr));
      else if (who == "late" || who == "slow")
        execl(cfg_.owner.c_str(), cfg_.owner.c_str(), "--answer", who == "late" ? "300" : "3000",
              static_cast<char *>(nullptr));
      else if (who == "slowtext")
        execl(cfg_.owner.c_str(), cfg_.owner.c_str(), "--answer", "300", "--value-answer", "3000",
              static_cast<char *>(nullptr));
      else
        execl(cfg_.owner.c_str(), cfg_.owner.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Until it owns them ("ready"), or gives up; the limit guards a hang.
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') {
    }
    close(out[0]);
  }

  bool start_editor(int e) {
    Editor &ed = ed_[e];
    const int n = ++res_.starts;
    ed.start = n;
    ed.err_path = cfg_.dir + "/smoedit-" + std::to_string(n) + ".err";
    ed.err_seen = 0;
    ed.main = 0;
    const std::string out = cfg_.dir + "/smoedit-" + std::to_string(n) + ".out";
    const std::string home = cfg_.dir + "/home";
    // A core the last one left is read already; the next is this one's.
    std::error_code gone;
    std::filesystem::remove(ed.work + "/core", gone);
    std::fflush(nullptr);
    const pid_t p = fork();
    if (p == 0) {
      setenv("HOME", home.c_str(), 1);
      if (chdir(ed.work.c_str()) != 0) _exit(126);
      // A core for the stack of a crash (a sanitizer writes its own report
      // and leaves none).
      const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &core);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(ed.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDONLY);
      if (o < 0 || err < 0 || null < 0) _exit(126);
      dup2(null, 0);
      dup2(o, 1);
      dup2(err, 2);
      const char *argv[] = {cfg_.editor.c_str(), cfg_.page.empty() ? nullptr : cfg_.page.c_str(), nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
    ed.pid.store(p);
    ed.last_pid = p;
    // A guard against a start that never comes, far beyond a busy machine's.
    Rect m;
    for (int t = 0; t < 1200 && m.empty(); ++t) {
      if (!alive(e)) {
        report_end(e, "at its start");
        return false;
      }
      m = find_main(e);
      if (m.empty()) sleep_ms(100);
    }
    if (m.empty()) {
      fail(std::string(who(e)) + "'s window did not come");
      return false;
    }
    if (e == 1) {
      // Beside the first's: the window manager takes the request.
      guarded([&] { return XMoveWindow(d_, ed.main, kTwinX, kTwinY); });
      for (int t = 0; t < 100 && find_main(e).x < kTwinX; ++t) sleep_ms(20);
    }
    main_ = find_main(e);
    sleep_ms(300);
    return true;
  }
  // After a failure: the editors that ended start again.
  bool restart_ended() {
    for (int e = 0; e < editors(); ++e)
      if (!alive(e) && !start_editor(e)) return false;
    return true;
  }

  void stop_editors() {
    for (Editor &ed : ed_) {
      if (ed.pid.load() <= 0) continue;
      kill(ed.pid.load(), SIGKILL);
      waitpid(ed.pid.load(), nullptr, 0);
      ed.pid.store(-1);
    }
  }

  bool alive(int e) {
    Editor &ed = ed_[e];
    const pid_t p = ed.pid.load();
    if (p <= 0) return false;
    int st = 0;
    if (waitpid(p, &st, WNOHANG) == 0) return true;
    ed.status = st;
    ed.pid.store(-1);
    return false;
  }

  // Whether an editor's process has not ended, without taking its status
  // (that stays for the look after the action).
  bool writing(int e) {
    const pid_t p = ed_[e].pid.load();
    if (p <= 0) return false;
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(p), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // New whole lines of an editor's standard error: failures are counted,
  // their text kept for the report.
  bool scan_errors(int e, long action) {
    Editor &ed = ed_[e];
    std::ifstream in(ed.err_path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() <= ed.err_seen) return true;
    std::string fresh = all.substr(ed.err_seen);
    const auto end = fresh.rfind('\n');
    if (end == std::string::npos) return true;
    fresh.resize(end + 1);
    ed.err_seen += fresh.size();
    bool ok = true;
    auto count = [&](const char *what, int &counter) {
      for (auto p = fresh.find(what); p != std::string::npos; p = fresh.find(what, p + 1)) {
        ++counter;
        ok = false;
      }
    };
    count("X Error of failed request", res_.x_errors);
    count(": X error ", res_.x_errors);
    count("ERROR: AddressSanitizer", res_.sanitizer);
    count("ERROR: LeakSanitizer", res_.sanitizer);
    count("runtime error:", res_.sanitizer);
    for (auto p = fresh.find("Warning:"); p != std::string::npos; p = fresh.find("Warning:", p + 1)) {
      ++res_.toolkit_warnings;
      if (res_.warnings.size() < 5) res_.warnings.push_back(fresh.substr(p, fresh.find('\n', p) - p));
    }
    if (!ok) {
      // A sanitizer's report may be half written when it is first seen: the
      // failure holds it to its end, frames and all.
      finish_report(fresh, [&](std::string &text) {
        const bool living = writing(e);
        std::ifstream again(ed.err_path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        if (now.size() > ed.err_seen) {
          std::string lines = now.substr(ed.err_seen);
          const auto last = lines.rfind('\n');
          lines.resize(last == std::string::npos ? 0 : last + 1);
          ed.err_seen += lines.size();
          text += lines;
        }
        return living;
      });
      // What came before the report (the toolkit's warnings) gives way to it.
      std::string shown = fresh;
      if (shown.size() > 12000) {
        std::size_t from = std::string::npos;
        for (const char *mark : {"X Error of failed request", ": X error ", "ERROR: AddressSanitizer",
                                 "ERROR: LeakSanitizer", "runtime error:"})
          from = std::min(from, shown.find(mark));
        from = shown.rfind('\n', from);
        shown = shown.substr(from == std::string::npos ? 0 : from + 1, 12000);
      }
      fail("action " + std::to_string(action) + ": on " + who(e) + "'s standard error (" + ed.err_path + "):\n" +
           shown);
    }
    return ok;
  }

  // The stack of an editor that a signal ended, read by the debugger from
  // the core it left; the core goes once read, its stack stays beside the
  // editor's output.
  std::string core_stack(int e, pid_t pid) {
    const Editor &ed = ed_[e];
    std::string core;
    for (const std::string &name : {std::string("core"), "core." + std::to_string(pid)})
      if (access((ed.work + "/" + name).c_str(), R_OK) == 0) core = ed.work + "/" + name;
    if (core.empty()) return "no core in " + ed.work + " (see /proc/sys/kernel/core_pattern)";
    const std::string out = cfg_.dir + "/smoedit-" + std::to_string(ed.start) + ".stack";
    if (!debugger({"-ex", "bt 40", cfg_.editor, core}, out)) return "no debugger for the core " + core;
    std::ifstream in(out);
    std::string line, frames, previous;
    // (The debugger names the frame it stopped in before the stack, which
    // names it again.)
    while (std::getline(in, line)) {
      if ((line.rfind('#', 0) == 0 || line.rfind("Program terminated", 0) == 0) && line != previous)
        frames += "  " + line + "\n";
      previous = line;
    }
    std::error_code gone;
    std::filesystem::remove(core, gone);
    return "its stack (" + out + "):\n" + frames;
  }

  void report_end(int e, const std::string &when) {
    const Editor &ed = ed_[e];
    scan_errors(e, res_.actions);
    if (WIFSIGNALED(ed.status)) {
      ++res_.signals;
      const int sig = WTERMSIG(ed.status);
      fail(std::string(who(e)) + " ended with signal " + std::to_string(sig) + " (" + strsignal(sig) + ") " + when +
           "; " + core_stack(e, ed.last_pid));
    } else if (WIFEXITED(ed.status) && WEXITSTATUS(ed.status) != 0) {
      ++res_.bad_exits;
      fail(std::string(who(e)) + " ended with status " + std::to_string(WEXITSTATUS(ed.status)) + " " + when);
    }
  }

  // After each action: the server answers, the editors live, nothing new
  // on their standard error. False on a failure.
  bool check(const Action &a) {
    sync();
    probe();
    res_.nudges += nudged_.exchange(0);
    const std::string when = "after action " + std::to_string(a.n) + " (" + a.kind + ")";
    if (const int h = hung_.exchange(0)) {
      ++res_.hangs;
      fail("the X server did not answer within a minute " + when + ": the editors were killed" +
           (h == 2 ? ", and the window manager" : ""));
      for (int e = 0; e < editors(); ++e) alive(e);
      stop_editors();
      if (h == 2) {
        waitpid(wm_.load(), nullptr, 0);
        wm_.store(-1);
        start_wm();
      }
      return false;
    }
    bool ok = true;
    for (int e = 0; e < editors(); ++e) {
      if (ed_[e].pid.load() <= 0) continue;
      if (!alive(e)) {
        if (WIFEXITED(ed_[e].status) && WEXITSTATUS(ed_[e].status) == 0) {
          // File > Exit: the editor is started again.
          ++res_.exits;
          ok = scan_errors(e, a.n) && ok;
          if (a.kind != "end") ok = start_editor(e) && ok;
          continue;
        }
        report_end(e, when);
        ok = false;
        continue;
      }
      ok = scan_errors(e, a.n) && ok;
    }
    return ok;
  }

  // ---- Windows on the screen ----

  bool wm_state(Window w, long *state = nullptr, Window *icon = nullptr) {
    static Atom wm_state = XInternAtom(d_, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const int r = XGetWindowProperty(d_, w, wm_state, 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (r == Success && data && format == 32 && n >= 2) {
      const long *v = reinterpret_cast<const long *>(data);
      if (state) *state = v[0];
      if (icon) *icon = static_cast<Window>(v[1]);
    }
    if (data) XFree(data);
    return r == Success && type != None;
  }
  bool has_wm_state(Window w) { return wm_state(w); }

  Rect rect_of(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) return {};
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
  }

  std::vector<Window> kids(Window w) {
    Window root, parent, *k = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d_, w, &root, &parent, &k, &n)) {
      out.assign(k, k + n);
      if (k) XFree(k);
    }
    return out;
  }

  // The client window a frame of the window manager holds, or 0.
  Window client_in(Window w, int depth = 0) {
    if (has_wm_state(w)) return w;
    if (depth < 3)
      for (Window k : kids(w))
        if (Window c = client_in(k, depth + 1)) return c;
    return 0;
  }

  bool on_screen(const Rect &r) {
    const Screen *s = DefaultScreenOfDisplay(d_);
    return !r.empty() && r.x >= 0 && r.y >= 0 && r.x + r.w <= s->width && r.y + r.h <= s->height;
  }

  // The editors' top-level windows that show, and the menu panes (the
  // override-redirect children of the root) that show on the screen.
  struct Shown {
    std::vector<std::pair<Window, Rect>> clients, panes;
  };
  Shown shown() {
    Shown s;
    guarded([&] {
      for (Window w : kids(DefaultRootWindow(d_))) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) continue;
        if (a.override_redirect) {
          const Rect r = rect_of(w);
          if (r.w > 4 && r.h > 4 && on_screen(r)) s.panes.push_back({w, r});
          continue;
        }
        if (Window c = client_in(w)) {
          const Rect r = rect_of(c);
          if (!r.empty()) s.clients.push_back({c, r});
        }
      }
      return 0;
    });
    return s;
  }
  void windows(std::vector<std::pair<Window, Rect>> &clients, std::vector<Rect> &panes) {
    Shown s = shown();
    clients = std::move(s.clients);
    panes.clear();
    for (const auto &p : s.panes) panes.push_back(p.second);
  }
  std::vector<Rect> panes_now() {
    std::vector<Rect> out;
    for (const auto &p : shown().panes) out.push_back(p.second);
    return out;
  }

  bool is_main(Window w) const {
    for (const Editor &ed : ed_)
      if (ed.main == w) return true;
    return false;
  }

  // Editor e's main window where it shows; once found it is known by its
  // window, so that the two editors' (of one title) are told apart.
  Rect find_main(int e) {
    std::vector<std::pair<Window, Rect>> clients;
    std::vector<Rect> panes;
    windows(clients, panes);
    Editor &ed = ed_[e];
    for (const auto &[w, r] : clients)
      if (ed.main && w == ed.main) return r;
    if (ed.main) return {};
    for (const auto &[w, r] : clients) {
      if (is_main(w)) continue;
      char *name = nullptr;
      if (guarded([&] { return XFetchName(d_, w, &name); }) && name) {
        const bool titled = std::strncmp(name, "SmartObject - ", 14) == 0;
        XFree(name);
        if (titled) {
          ed.main = w;
          return r;
        }
      }
    }
    return {};
  }

  // Whether a press at the point reaches the editor: the topmost window
  // there is a menu pane, or a frame whose client holds the point.
  bool pressable(int x, int y) {
    return guarded([&] {
      Window root = DefaultRootWindow(d_), top = 0;
      int tx = 0, ty = 0;
      if (!XTranslateCoordinates(d_, root, root, x, y, &tx, &ty, &top) || !top) return false;
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d_, top, &a)) return false;
      if (a.override_redirect) return true;
      const Window c = client_in(top);
      return c && rect_of(c).holds(x, y);
    });
  }

  // The windows below w that show, at any depth, with where they are.
  std::vector<std::pair<Window, Rect>> below(Window w, int depth = 0) {
    std::vector<std::pair<Window, Rect>> out;
    if (depth > 10) return out;
    for (Window k : kids(w)) {
      const Rect r = rect_of(k);
      if (r.empty()) continue;
      out.push_back({k, r});
      for (auto &more : below(k, depth + 1)) out.push_back(more);
    }
    return out;
  }
  // The windows in editor e's main window of one of the sizes (give or
  // take a few pixels), that a press reaches.
  std::vector<Rect> sized(int e, const Size *sizes, std::size_t n) {
    std::vector<Rect> found, out;
    if (!ed_[e].main) return out;
    guarded([&] {
      for (const auto &[w, r] : below(ed_[e].main))
        for (std::size_t i = 0; i < n; ++i)
          if (std::abs(r.w - sizes[i].w) <= 3 && std::abs(r.h - sizes[i].h) <= 3) found.push_back(r);
      return 0;
    });
    for (const Rect &r : found)
      if (pressable(r.x + r.w / 3, r.y + r.h / 2)) out.push_back(r);
    return out;
  }

  // Clients in the iconic state, with their icons (0 for none).
  std::vector<std::pair<Window, Window>> iconic() {
    std::vector<std::pair<Window, Window>> out;
    guarded([&] {
      for (Window w : kids(DefaultRootWindow(d_))) {
        const Window c = client_in(w);
        long state = 0;
        Window icon = 0;
        if (c && wm_state(c, &state, &icon) && state == IconicState) out.push_back({c, icon});
      }
      return 0;
    });
    return out;
  }

  bool main_iconic() {
    for (const auto &c : iconic())
      if (is_main(c.first)) return true;
    return false;
  }

  // The frame of the window manager around a client, and the frame's
  // title bar (its widest child at the top); empty when there is none.
  Rect title_bar(Window client) {
    return guarded([&] {
      Rect best;
      for (Window top : kids(DefaultRootWindow(d_))) {
        if (top == client || client_in(top) != client) continue;
        const Rect f = rect_of(top);
        for (Window k : kids(top)) {
          const Rect r = rect_of(k);
          if (r.h >= 10 && r.h <= 40 && r.y - f.y <= 12 && r.w * 10 >= f.w * 7 && r.w > best.w) best = r;
        }
      }
      return best;
    });
  }

  // ---- Drawing actions ----

  struct Pt {
    int x, y;
  };
  Pt in(const Rect &r) { return {r.x + rng_.below(std::max(r.w, 1)), r.y + rng_.below(std::max(r.h, 1))}; }

  // A point of a main window's page area (the part below the ribbon).
  Pt page_point(const Rect &w) {
    return {w.x + rng_.between(6, std::max(7, w.w - 40)), w.y + rng_.between(72, std::max(73, w.h - 80))};
  }

  // Where a pointer action lands: mostly the main window (its menu bar,
  // ribbon, page area and status line), else a dialog of the editor or a
  // menu pane that shows.
  Pt drawn_point() {
    std::vector<std::pair<Window, Rect>> clients;
    std::vector<Rect> panes;
    windows(clients, panes);
    const Rect &w = main_;
    const int pick = rng_.below(100);
    if (pick < 12 && !panes.empty()) return in(panes[static_cast<std::size_t>(rng_.below(static_cast<int>(panes.size())))]);
    if (pick < 35) {
      std::vector<Rect> others;
      for (const auto &c : clients)
        if (!(c.second == w)) others.push_back(c.second);
      if (!others.empty()) return in(others[static_cast<std::size_t>(rng_.below(static_cast<int>(others.size())))]);
    }
    const int part = rng_.below(100);
    if (part < 10) return {w.x + rng_.between(5, 420), w.y + rng_.between(3, 28)};         // menu bar
    if (part < 25) return {w.x + rng_.between(5, 500), w.y + rng_.between(36, 62)};        // ribbon
    if (part < 35) return {w.x + rng_.between(5, 700), w.y + w.h - rng_.between(12, 34)};  // status line
    if (part < 45) return in(w);
    return page_point(w);
  }
  // A point a press may go to (a few draws, then the page area's middle).
  Pt somewhere() {
    for (int i = 0; i < 12; ++i) {
      const Pt p = drawn_point();
      if (pressable(p.x, p.y)) return p;
    }
    return {main_.x + main_.w / 2, main_.y + main_.h / 2};
  }
  // A point inside one of editor e's windows of those sizes, away from a
  // scroll bar at the right; false when none shows.
  bool point_in(int e, const Size *sizes, std::size_t n, Pt &p) {
    const std::vector<Rect> found = sized(e, sizes, n);
    if (found.empty()) return false;
    const Rect &r = found[static_cast<std::size_t>(rng_.below(static_cast<int>(found.size())))];
    p = {r.x + rng_.between(3, std::max(4, r.w * 3 / 4)), r.y + rng_.between(3, std::max(4, r.h - 4))};
    return true;
  }

  static Step mv(Pt p) { return {'m', p.x, p.y, {}}; }
  static Step down(int b) { return {'d', b, 0, {}}; }
  static Step up(int b) { return {'u', b, 0, {}}; }
  static Step pause(int ms) { return {'w', ms, 0, {}}; }
  static Step key(const std::string &k) { return {'k', 0, 0, k}; }
  static Step op(char c, int a = 0) { return {c, a, 0, {}}; }

  std::string random_key() {
    static const char *keys[] = {"Escape", "Return", "Tab",    "Left", "Right", "Up",       "Down", "space",
                                 "BackSpace", "Delete", "Home", "End",  "KP_Enter", "F1", "F10"};
    if (rng_.chance(35)) return std::string(1, static_cast<char>('a' + rng_.below(26)));
    return keys[rng_.below(static_cast<int>(std::size(keys)))];
  }

  // A drag of button b from p to the point `to` draws once the button is
  // down, in a few steps.
  void add_drag_between(Action &a, int b, Pt p, const std::function<Pt()> &to) {
    a.steps.push_back(mv(p));
    a.steps.push_back(pause(rng_.between(0, 40)));
    a.steps.push_back(down(b));
    const Pt q = to();
    const int n = rng_.between(2, 10);
    for (int i = 1; i <= n; ++i) {
      a.steps.push_back(mv({p.x + (q.x - p.x) * i / n, p.y + (q.y - p.y) * i / n}));
      a.steps.push_back(pause(rng_.between(5, 40)));
      // A key in the middle of a drag (Escape cancels a toolkit drag).
      if (rng_.chance(4)) a.steps.push_back(key(rng_.chance(50) ? "Escape" : random_key()));
    }
    a.steps.push_back(pause(rng_.between(0, 80)));
    a.steps.push_back(up(b));
  }
  void add_drag(Action &a, int b) {
    const Pt p = somewhere();
    add_drag_between(a, b, p, [&] {
      return rng_.chance(70) ? drawn_point() : Pt{p.x + rng_.between(-60, 60), p.y + rng_.between(-60, 60)};
    });
  }
  // Two or three presses of button b at one point, quickly.
  void add_clicks(Action &a, int b, Pt p, int n) {
    a.steps.push_back(mv(p));
    for (int i = 0; i < n; ++i) {
      a.steps.push_back(down(b));
      a.steps.push_back(up(b));
      a.steps.push_back(pause(rng_.between(10, 60)));
    }
  }

  // A menu title's middle on the screen; false when something covers it.
  bool title(int i, Pt &p) {
    p = {main_.x + kMenuTitleX[i] + rng_.between(-6, 6), main_.y + kMenuTitleY + rng_.between(-4, 4)};
    return pressable(p.x, p.y);
  }

  // A click on a menu title, then an entry of the pane it brings up, and of
  // a pane that entry cascades to, as far as the draws go.
  bool add_menu(Action &a, int menu) {
    Pt t;
    if (!title(menu, t)) return false;
    a.steps.push_back(mv(t));
    a.steps.push_back(down(1));
    a.steps.push_back(up(1));
    for (int depth = 0; depth < 3; ++depth) {
      a.steps.push_back(op('P'));
      if (rng_.chance(8)) {
        a.steps.push_back(key(rng_.chance(60) ? "Escape" : random_key()));
        return true;
      }
      a.steps.push_back(op('E'));
      if (!rng_.chance(35)) break;
    }
    return true;
  }

  // An odd event: the selections change hands, or a menu entry is chosen
  // twice over, the second time at once; with the window events also a box
  // closed during a paste, an iconified window, a new window manager.
  bool add_odd(Action &a) {
    if (!cfg_.owner.empty() && rng_.chance(20)) return add_big_paste(a);
    if (cfg_.window_events) {
      const int p = rng_.below(100);
      if (p < 40 && !cfg_.owner.empty()) return add_close_during_paste(a);
      if (p < 55) {
        a.kind = "iconify";
        // Sometimes both editors' windows at once.
        if (cfg_.twin && rng_.chance(30)) {
          a.steps.push_back(op('I', 0));
          a.steps.push_back(op('I', 1));
        } else {
          a.steps.push_back(op('I', cur_));
        }
        a.steps.push_back(pause(rng_.between(100, 2500)));
        a.steps.push_back(op('D'));
        return true;
      }
      if (p < 65) {
        a.kind = "wm";
        a.steps.push_back(op('K'));
        return true;
      }
    }
    if (!cfg_.owner.empty() && rng_.chance(50)) {
      static const char *who[] = {"deaf", "late", "none"};
      a.kind = "owner";
      a.steps.push_back({'O', 0, 0, who[rng_.below(3)]});
      return true;
    }
    a.kind = "twice";
    const int menu = rng_.chance(40) ? kProperties : rng_.below(kMenus);
    Pt t;
    if (!title(menu, t)) return false;
    for (int round = 0; round < 2; ++round) {
      for (const Step &s : {mv(t), down(1), up(1), op('P')}) a.steps.push_back(s);
      a.steps.push_back(op(round == 0 ? 'E' : 'R'));
      a.steps.push_back(pause(rng_.between(0, 60)));
    }
    return true;
  }

  // Another client takes the selections and answers three seconds late
  // (for the text only, or for the targets as well); a box is opened (a
  // file selection box of the File menu, or what a menu entry brings), a
  // paste into one of its fields asked for by the middle button and by
  // Shift+Insert, and at once the window manager's Close goes to the box;
  // then a pause, in which the answer may come.
  bool add_close_during_paste(Action &a) {
    a.kind = "closepaste";
    a.steps.push_back({'O', 0, 0, rng_.chance(50) ? "slow" : "slowtext"});
    if (rng_.chance(60)) {
      a.kind = "closefilebox";
      Pt t;
      if (!title(kFile, t)) return false;
      for (const Step &s : {mv(t), down(1), up(1)}) a.steps.push_back(s);
      a.steps.push_back(op('N', kFileBoxRows[rng_.below(static_cast<int>(std::size(kFileBoxRows)))]));
    } else if (!add_menu(a, rng_.below(kMenus))) {
      return false;
    }
    a.steps.push_back(op('B'));
    a.steps.push_back(op('F'));
    for (const Step &s : {Step{'p', 0, 0, "Shift_L"}, key("Insert"), Step{'r', 0, 0, "Shift_L"}}) a.steps.push_back(s);
    a.steps.push_back(op('X'));
    a.steps.push_back(pause(rng_.between(100, 4000)));
    return true;
  }

  // Another client owns the selections with 1 to 20 MB of a terminal's
  // lines; the middle button pastes them into a field of a file selection
  // box of the File menu, of what a menu entry brings, or of the page,
  // sometimes Shift+Insert too; then a pause for the transfer, and the box
  // closed by Escape half the time.
  bool add_big_paste(Action &a) {
    a.kind = "bigpaste";
    const long long bytes = static_cast<long long>(rng_.between(1, 20)) * 1024 * 1024;
    a.steps.push_back({'O', 0, 0, "big:" + std::to_string(bytes)});
    const int where = rng_.below(100);
    Pt p;
    bool boxed = true;
    if (where < 45) {
      a.kind = "bigpastefilebox";
      Pt t;
      if (!title(kFile, t)) return false;
      for (const Step &s : {mv(t), down(1), up(1)}) a.steps.push_back(s);
      a.steps.push_back(op('N', kFileBoxRows[rng_.below(static_cast<int>(std::size(kFileBoxRows)))]));
    } else if (where < 70 && !cfg_.page.empty() && point_in(cur_, &kFieldSize, 1, p)) {
      a.kind = "bigpastepage";
      boxed = false;
      for (const Step &s : {mv(p), pause(rng_.between(10, 60)), down(2), up(2)}) a.steps.push_back(s);
    } else if (!add_menu(a, rng_.below(kMenus))) {
      return false;
    }
    if (boxed) {
      a.steps.push_back(op('B'));
      a.steps.push_back(op('F'));
    }
    if (rng_.chance(40))
      for (const Step &s : {Step{'p', 0, 0, "Shift_L"}, key("Insert"), Step{'r', 0, 0, "Shift_L"}}) a.steps.push_back(s);
    a.steps.push_back(pause(rng_.between(500, 3000)));
    if (boxed && rng_.chance(50)) a.steps.push_back(key("Escape"));
    return true;
  }

  // Button 2 on a page's list, where Motif starts a drag at the press:
  // clicked two or three times quickly (a drag that ends where it began,
  // then the next), dragged elsewhere in the same window or to the other
  // editor's, or clicked once.
  bool add_list(Action &a) {
    Pt p;
    if (!point_in(cur_, kListSizes, std::size(kListSizes), p)) return false;
    const int how = rng_.below(100);
    if (how < 45) {
      a.kind = "listclicks";
      add_clicks(a, 2, p, rng_.between(2, 3));
    } else if (how < 85) {
      a.kind = "listdrag";
      const Rect other = cfg_.twin && rng_.chance(40) ? find_main(1 - cur_) : Rect{};
      add_drag_between(a, 2, p, [&] { return other.empty() ? drawn_point() : page_point(other); });
    } else {
      a.kind = "listclick";
      a.steps = {mv(p), down(2), pause(rng_.between(0, 60)), up(2)};
    }
    return true;
  }

  // From one editor to the other: a middle-button drag from a list or the
  // page into the other's page, or text chosen in one's field (a double
  // click) and pasted into the other's by the middle button.
  bool add_across(Action &a) {
    const int o = 1 - cur_;
    const Rect other = find_main(o);
    if (other.empty()) return false;
    Pt p;
    if (rng_.chance(50)) {
      a.kind = "acrossdrag";
      if (!point_in(cur_, kListSizes, std::size(kListSizes), p)) p = somewhere();
      add_drag_between(a, 2, p, [&] {
        Pt q;
        if (!point_in(o, &kFieldSize, 1, q)) q = page_point(other);
        return q;
      });
      return true;
    }
    a.kind = "acrosspaste";
    Pt q;
    if (!point_in(cur_, &kFieldSize, 1, p) || !point_in(o, &kFieldSize, 1, q)) return false;
    add_clicks(a, 1, p, 2);
    a.steps.push_back(pause(rng_.between(10, 200)));
    a.steps.push_back(mv(q));
    a.steps.push_back(down(2));
    a.steps.push_back(up(2));
    return true;
  }

  Action draw(long n) {
    Action a;
    a.n = n;
    // Which editor the action goes to, and where its main window is now (a
    // person may have moved it).
    if (cfg_.twin) {
      cur_ = rng_.below(2);
      if (find_main(cur_).empty()) cur_ = 1 - cur_;
    }
    if (const Rect m = find_main(cur_); !m.empty()) main_ = m;
    const bool odd = cfg_.odd_every > 0 && n % cfg_.odd_every == 0;
    bool drawn = true;
    // The list and editor-to-editor actions come before the others' draw,
    // which goes on as it did without them.
    if (!odd && !cfg_.page.empty() && rng_.chance(12)) {
      drawn = add_list(a);
      res_.list_drags += drawn && a.kind != "listclick";
    } else if (!odd && cfg_.twin && rng_.chance(10)) {
      drawn = add_across(a);
      res_.across += drawn;
    } else {
      drawn = draw_plain(a, odd);
    }
    if (!drawn) {
      // The main window is covered where the action would press: keys
      // instead, at a point that takes them.
      a.kind = "keys";
      a.steps.clear();
    }
    if (a.kind == "keys") {
      a.steps.push_back(mv(somewhere()));
      const int k = rng_.between(1, 3);
      for (int i = 0; i < k; ++i) {
        const std::string name = random_key();
        // Shift only with the arrows: with Escape it is the window
        // manager's menu.
        const bool shift = name.size() > 2 && (name == "Left" || name == "Right" || name == "Up" || name == "Down") &&
                           rng_.chance(30);
        if (shift) a.steps.push_back({'p', 0, 0, "Shift_L"});
        a.steps.push_back(key(name));
        if (shift) a.steps.push_back({'r', 0, 0, "Shift_L"});
        a.steps.push_back(pause(rng_.between(0, 30)));
      }
    }
    a.steps.push_back(pause(rng_.between(10, 80)));
    // A window an event left iconified (its icon missed) is given back
    // first.
    if (cfg_.window_events && main_iconic()) a.steps.insert(a.steps.begin(), op('D'));
    return a;
  }

  bool draw_plain(Action &a, bool odd) {
    const int pick = odd ? -1 : rng_.below(100);
    bool drawn = true;
    if (pick < 0) {
      drawn = add_odd(a);
    } else if (pick < 12) {
      a.kind = "keys";
    } else if (pick < 32) {
      const int p = rng_.below(100), b = p < 55 ? 2 : p < 85 ? 1 : 3;
      a.kind = "click" + std::to_string(b);
      a.steps = {mv(somewhere()), down(b), pause(rng_.between(0, 60)), up(b)};
    } else if (pick < 40) {
      const int b = rng_.chance(40) ? 2 : rng_.chance(80) ? 1 : 3;
      a.kind = "double" + std::to_string(b);
      add_clicks(a, b, somewhere(), 2);
    } else if (pick < 70) {
      const int b = rng_.chance(70) ? 2 : rng_.chance(75) ? 1 : 3;
      a.kind = "drag" + std::to_string(b);
      add_drag(a, b);
    } else if (pick < 78) {
      a.kind = "menu";
      drawn = add_menu(a, rng_.below(kMenus));
    } else if (pick < 85) {
      a.kind = "tools";
      drawn = add_menu(a, kTools);
    } else if (pick < 93) {
      a.kind = "properties";
      const int clicks = rng_.between(1, 3);
      for (int i = 0; i < clicks && drawn; ++i) {
        Pt t;
        drawn = title(kProperties, t);
        for (const Step &s : {mv(t), down(1), pause(rng_.between(0, 40)), up(1), pause(rng_.between(20, 250))})
          a.steps.push_back(s);
      }
      if (drawn && rng_.chance(40)) {
        a.steps.push_back(op('P'));
        a.steps.push_back(op('E'));
      }
    } else if (pick < 95) {
      a.kind = "help";
      drawn = add_menu(a, kHelp);
    } else {
      // A ribbon button (the Tools pop-up among them).
      a.kind = "ribbon";
      const Pt p{main_.x + rng_.between(10, 470), main_.y + rng_.between(40, 58)};
      drawn = pressable(p.x, p.y);
      a.steps = {mv(p), down(1), up(1)};
      if (rng_.chance(50)) {
        a.steps.push_back(op('P'));
        a.steps.push_back(op('E'));
      }
    }
    return drawn;
  }

  // ---- Playing ----

  // The input of one step, not logged (the parts of a window event).
  void input(const Step &s) {
    switch (s.op) {
      case 'm':
        XTestFakeMotionEvent(d_, DefaultScreen(d_), s.a, s.b, CurrentTime);
        break;
      case 'd':
      case 'u':
        XTestFakeButtonEvent(d_, static_cast<unsigned>(s.a), s.op == 'd', CurrentTime);
        break;
      case 'w':
        XFlush(d_);
        sleep_ms(s.a);
        break;
      default:
        break;
    }
    XFlush(d_);
  }

  // One primitive step. A press first notes the panes and boxes that show,
  // so that a wait for a pane or a box knows the one the press brings.
  void step(const Step &s) {
    line_ += ' ' + to_text(s);
    if (log_.is_open()) log_ << ' ' << to_text(s) << std::flush;
    switch (s.op) {
      case 'O':
        if (s.key.rfind("big:", 0) == 0) {
          ++res_.big_pastes;
          res_.big_bytes += std::atoll(s.key.c_str() + 4);
        }
        start_owner(s.key);
        break;
      case 'm':
      case 'u':
      case 'w':
        input(s);
        break;
      case 'd': {
        const Shown before = shown();
        panes_before_.clear();
        for (const auto &p : before.panes) panes_before_.push_back(p.second);
        boxes_before_.clear();
        for (const auto &c : before.clients) boxes_before_.push_back(c.first);
        input(s);
        break;
      }
      case 'p':
      case 'r':
      case 'k': {
        const KeySym sym = XStringToKeysym(s.key.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d_, sym);
        if (!code) break;
        if (s.op != 'r') XTestFakeKeyEvent(d_, code, True, CurrentTime);
        if (s.op != 'p') XTestFakeKeyEvent(d_, code, False, CurrentTime);
        break;
      }
      case 'P':
        // A guard, not a demand: the click may have missed, or the menu
        // may have no entries.
        await_pane(50);
        break;
      case 'B':
        // Likewise: the entry may bring no box, or a question first.
        XFlush(d_);
        newest_box_ = 0;
        for (int t = 0; t < 250 && !newest_box_; ++t) {
          for (const auto &[w, r] : shown().clients)
            if (!is_main(w) && std::find(boxes_before_.begin(), boxes_before_.end(), w) == boxes_before_.end())
              newest_box_ = w;
          if (!newest_box_) sleep_ms(20);
        }
        // None came (a box already up holds the editor): the topmost box
        // that shows is the one.
        if (!newest_box_)
          for (const auto &[w, r] : shown().clients)
            if (!is_main(w)) newest_box_ = w;
        // Settled, as a person sees it before pointing into it.
        if (newest_box_) sleep_ms(300);
        break;
      case 'X':
        close_box(newest_box_);
        break;
      case 'I':
        iconify(s.a);
        break;
      case 'D':
        deiconify();
        break;
      case 'K':
        restart_wm();
        break;
      default:
        break;
    }
    XFlush(d_);
  }

  // The newest pane, the one a press brought, waited for `tries` times 20
  // milliseconds at most.
  void await_pane(int tries) {
    XFlush(d_);
    newest_ = {};
    newest_pane_ = 0;
    for (int t = 0; t < tries && newest_.empty(); ++t) {
      for (const auto &[w, r] : shown().panes)
        if (std::find(panes_before_.begin(), panes_before_.end(), r) == panes_before_.end()) {
          newest_ = r;
          newest_pane_ = w;
        }
      if (newest_.empty()) sleep_ms(20);
    }
  }

  // The window manager's Close of a box, as it sends it: WM_DELETE_WINDOW
  // in a WM_PROTOCOLS message. (mwm itself offers no Close on the editor's
  // boxes, whose hints take it away; other managers do.)
  void close_box(Window box) {
    if (!box) return;
    guarded([&] {
      if (rect_of(box).empty()) return 0;
      wmkit::send_close(d_, box);
      ++res_.closes;
      // The file selection boxes are known by their titles.
      char *name = nullptr;
      if (XFetchName(d_, box, &name) && name) {
        for (const char *t : {"Open", "Save As", "Set Path From File", "Save"})
          if (std::strcmp(name, t) == 0) ++res_.file_boxes;
        XFree(name);
      }
      return 0;
    });
  }

  // Editor e's main window iconified by the minimize button of its frame's
  // title bar (the second button from the right, as wide as the bar is
  // high); without a frame, as a client asks its manager to (ICCCM's
  // WM_CHANGE_STATE).
  void iconify(int e) {
    if (e < 0 || e >= editors()) return;
    const Window w = ed_[e].main;
    if (!w || rect_of(w).empty()) return;
    const Rect t = title_bar(w);
    if (!t.empty()) {
      const Pt p{t.x + t.w - t.h * 3 / 2, t.y + t.h / 2};
      for (const Step &s : {mv(p), pause(20), down(1), pause(20), up(1)}) input(s);
    } else {
      guarded([&] {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d_, "WM_CHANGE_STATE", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = IconicState;
        XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
        return 0;
      });
    }
    sync();
    for (int t = 0; t < 250; ++t) {
      long state = 0;
      if (guarded([&] { return wm_state(w, &state); }) && state == IconicState) {
        ++res_.iconified;
        return;
      }
      sleep_ms(20);
    }
  }

  // Every iconified window given back by a double click on its icon; one
  // that stays iconified (its icon hidden or gone with a manager) is mapped
  // again, which a manager takes as the same wish.
  void deiconify() {
    for (const auto &shown_icon : iconic()) {
      const Window icon = shown_icon.second;
      const Rect r = icon ? guarded([&] { return rect_of(icon); }) : Rect{};
      if (r.empty() || !on_screen(r)) continue;
      const Pt p{r.x + r.w / 2, r.y + r.h / 2};
      for (const Step &s : {mv(p), pause(20), down(1), up(1), pause(60), down(1), up(1)}) input(s);
    }
    sync();
    for (int t = 0; t < 100 && !iconic().empty(); ++t) sleep_ms(20);
    for (const auto &left : iconic()) {
      const Window c = left.first;
      guarded([&] { return XMapWindow(d_, c); });
    }
    sync();
    for (int t = 0; t < 100 && !iconic().empty(); ++t) sleep_ms(20);
  }

  // A point of the newest box for the middle button's paste: one of its
  // windows the size of a text field, or anywhere in it.
  bool field_in_box(Pt &p) {
    if (!newest_box_) return false;
    const Rect box = guarded([&] { return rect_of(newest_box_); });
    if (box.empty()) return false;
    std::vector<Rect> fields;
    guarded([&] {
      for (const auto &[w, r] : below(newest_box_))
        if (r.h >= 14 && r.h <= 60 && r.w >= 40 && kids(w).empty()) fields.push_back(r);
      return 0;
    });
    const Rect r = fields.empty() ? box : fields[static_cast<std::size_t>(rng_.below(static_cast<int>(fields.size())))];
    p = {r.x + rng_.between(2, std::max(3, r.w - 3)), r.y + r.h / 2};
    return true;
  }

  // The J-th entry of the newest pane: its windows of an entry's height,
  // from the top (a separator is lower).
  bool entry(int j, Pt &p) {
    // A busy editor may take seconds to show the pane a press asked for.
    if (!newest_pane_) await_pane(250);
    if (!newest_pane_) return false;
    std::vector<Rect> rows;
    // The shell shows before its pane is mapped in it: a second at most.
    for (int t = 0; t < 50 && static_cast<int>(rows.size()) <= j; ++t) {
      if (t) sleep_ms(20);
      rows.clear();
      guarded([&] {
        for (const auto &[w, r] : below(newest_pane_))
          if (r.h > 10 && kids(w).empty()) rows.push_back(r);
        return 0;
      });
    }
    std::sort(rows.begin(), rows.end(), [](const Rect &x, const Rect &y) { return x.y < y.y; });
    if (j < 0 || j >= static_cast<int>(rows.size())) return false;
    const Rect &r = rows[static_cast<std::size_t>(j)];
    p = {r.x + rng_.between(4, std::max(5, r.w / 2)), r.y + r.h / 2};
    return true;
  }

  void play(const Action &a) {
    line_ = std::to_string(a.n) + ' ' + a.kind;
    if (log_.is_open()) log_ << a.n << ' ' << a.kind << std::flush;
    newest_ = {};
    newest_pane_ = 0;
    newest_box_ = 0;
    for (const Step &s : a.steps) {
      if (s.op == 'R') {
        // The same point again, wherever the pane is now.
        if (last_point_.op == 'm')
          for (const Step &t : {last_point_, pause(20), down(1), up(1)}) step(t);
        continue;
      }
      if (s.op == 'F') {
        Pt p;
        if (field_in_box(p))
          for (const Step &t : {mv(p), pause(rng_.between(10, 60)), down(2), up(2)}) step(t);
        continue;
      }
      if (s.op == 'N') {
        Pt p;
        if (!entry(s.a, p)) {
          // Not the menu expected: let it go.
          step(key("Escape"));
          continue;
        }
        last_point_ = mv(p);
        for (const Step &t : {mv(p), pause(rng_.between(10, 60)), down(1), up(1)}) step(t);
        continue;
      }
      if (s.op != 'E') {
        step(s);
        continue;
      }
      Rect r = newest_;
      if (r.empty()) {
        const std::vector<Rect> now = panes_now();
        if (!now.empty()) r = now.back();
      }
      const Pt p = r.empty() ? somewhere()
                             : Pt{r.x + rng_.between(4, std::max(5, r.w - 4)), r.y + rng_.between(4, std::max(5, r.h - 4))};
      last_point_ = mv(p);
      for (const Step &t : {mv(p), pause(rng_.between(10, 60)), down(1), up(1)}) step(t);
    }
    if (log_.is_open()) log_ << '\n' << std::flush;
    res_.last.push_back(line_);
    constexpr std::size_t kKept = 25;
    if (res_.last.size() > kKept) res_.last.erase(res_.last.begin());
    sync();
  }
};

}  // namespace monkey
