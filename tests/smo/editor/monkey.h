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
// keeps the steps that were made.
//
// A run watches for what must never happen: a signal, an exit other than
// File > Exit (that one restarts the editor and is counted), "X Error" on
// the editor's standard error, and a sanitizer's report. No wait of its own
// is unbounded: each action is a few steps of bounded length, and every
// request to the X server is watched by a second thread.
//
// The input goes through a connection that a grab of the server does not
// hold up, as a person's hands are not. After each action a second, plain
// connection asks the server for an answer: held up by a grab (a toolkit
// drag that began after its button had come up waits for the next release
// with the server grabbed), it gets what a person would give, a release of
// the buttons and Escape, counted as a nudge; still held a minute later,
// the editor is killed (then the window manager), and the run counts a hang.
//
// Presses land only inside the editor's own windows and menu panes, never
// on the window manager's frames or the root, whose moves and menus are not
// the editor's.
//
// Every so many actions comes an odd event, drawn from the same seed and
// logged as a step like the others: another client takes CLIPBOARD and
// PRIMARY and never answers for them (the deafowner program), or takes them
// and answers late, or lets them go again; or a menu entry is chosen and
// then chosen again at once, the second time by the same point.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

namespace monkey {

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
//   R       a click at the point E last became         O WHO   the selections' other
//                                                              owner from now: deaf,
//                                                              late or none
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
    case 'd': case 'u': case 'w': o += ' ' + std::to_string(s.a); break;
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
      case 'd': case 'u': case 'w': in >> s.a; break;
      case 'p': case 'r': case 'k': case 'O': in >> s.key; break;
      case 'P': case 'E': case 'R': break;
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
  int x_errors = 0;          // "X Error" on standard error
  int sanitizer = 0;         // AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer reports
  int hangs = 0;             // the server did not answer within the watch's limit
  int toolkit_warnings = 0;  // Xt's "Warning:" lines: counted, not failures
  int nudges = 0;            // server grabs a release of the buttons let go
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
  std::function<void(const std::string &)> say = [](const std::string &s) { std::fprintf(stderr, "%s\n", s.c_str()); };
};

// The middles of the menu titles in the editor's main window, from the left:
// File, Edit, Page, Object, Tools, Properties, Options, Help.
constexpr int kMenuTitleX[] = {23, 64, 104, 149, 198, 259, 326, 376};
constexpr int kMenuTitleY = 15;
constexpr int kMenus = static_cast<int>(std::size(kMenuTitleX));
constexpr int kTools = 4, kProperties = 5, kHelp = 7;

class Runner {
 public:
  explicit Runner(const Config &c) : cfg_(c), rng_(c.seed) {}
  ~Runner() {
    stop_editor();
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
    for (const char *sub : {"", "/home", "/work"}) mkdir((cfg_.dir + sub).c_str(), 0755);
    std::vector<Action> script;
    if (!cfg_.replay.empty()) {
      std::ifstream in(cfg_.replay);
      std::string line;
      Action a;
      while (std::getline(in, line))
        if (from_line(line, a)) script.push_back(a);
    }
    if (!cfg_.log.empty()) {
      std::error_code made;
      std::filesystem::create_directories(std::filesystem::path(cfg_.log).parent_path(), made);
      log_.open(cfg_.log, std::ios::trunc);
      if (!log_.is_open()) {
        fail("the action log " + cfg_.log + " cannot be written: " + std::strerror(errno));
        return res_;
      }
      log_ << "# seed " << cfg_.seed << (cfg_.replay.empty() ? "" : " (a replay of " + cfg_.replay + ")") << "\n";
    }
    if (!start_wm() || !start_editor()) return res_;
    const long total = cfg_.replay.empty() ? cfg_.actions : static_cast<long>(script.size());
    for (long i = 0; i < total; ++i) {
      Action a = cfg_.replay.empty() ? draw(i + 1) : script[static_cast<std::size_t>(i)];
      play(a);
      ++res_.actions;
      if (check(a)) continue;
      if (!cfg_.keep_going || !start_editor()) break;
    }
    if (alive()) check(Action{res_.actions, "end", {}});
    stop_editor();
    stop_owner();
    return res_;
  }

 private:
  Config cfg_;
  Prng rng_;
  Result res_;
  std::ofstream log_;
  Display *d_ = nullptr;      // input and looks, through any grab of the server
  Display *probe_ = nullptr;  // a plain client: does the server answer one?
  std::atomic<pid_t> pid_{-1}, wm_{-1};
  int status_ = 0;
  std::string err_path_;
  std::size_t err_seen_ = 0;
  std::thread watch_;
  std::atomic<bool> stop_watch_{false};
  std::atomic<long long> deadline_{0};  // steady ms; 0 while nothing is awaited
  std::atomic<bool> probing_{false};    // the awaited answer is the probe's
  std::atomic<int> nudged_{0};
  std::atomic<int> hung_{0};            // 1: the editor was killed, 2: the window manager too
  Rect main_;
  std::vector<Rect> panes_before_;
  Rect newest_;
  Step last_point_;             // the click E last became
  pid_t owner_ = -1;            // the selections' other owner, while one runs
  std::string line_;            // the action being played, as the log gets it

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
        } else if (hung_.load() == 0 && pid_.load() > 0) {
          hung_.store(1);
          where_hung(pid_.load());
          kill(pid_.load(), SIGKILL);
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
  // What the editor was doing while it held the server, for the report,
  // when a debugger is at hand.
  void where_hung(pid_t p) {
    if (access("/usr/bin/gdb", X_OK) != 0) return;
    const std::string out = cfg_.dir + "/hang-" + std::to_string(p) + ".txt";
    const pid_t g = fork();
    if (g == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      const std::string pid = std::to_string(p);
      const char *argv[] = {"/usr/bin/gdb", "-p", pid.c_str(), "-batch", "-ex", "thread apply all bt", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
    // The debugger's own guard: it may not wait for ever either.
    for (int i = 0; i < 300; ++i) {
      if (waitpid(g, nullptr, WNOHANG) == g) return;
      sleep_ms(100);
    }
    kill(g, SIGKILL);
    waitpid(g, nullptr, 0);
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
      if (who == "late")
        execl(cfg_.owner.c_str(), cfg_.owner.c_str(), "--answer", "300", static_cast<char *>(nullptr));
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

  bool start_editor() {
    const int n = ++res_.starts;
    err_path_ = cfg_.dir + "/smoedit-" + std::to_string(n) + ".err";
    err_seen_ = 0;
    const std::string out = cfg_.dir + "/smoedit-" + std::to_string(n) + ".out";
    const std::string home = cfg_.dir + "/home", work = cfg_.dir + "/work";
    std::fflush(nullptr);
    const pid_t p = fork();
    if (p == 0) {
      setenv("HOME", home.c_str(), 1);
      if (chdir(work.c_str()) != 0) _exit(126);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || null < 0) _exit(126);
      dup2(null, 0);
      dup2(o, 1);
      dup2(e, 2);
      const char *argv[] = {cfg_.editor.c_str(), nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
    pid_.store(p);
    // A guard against a start that never comes, far beyond a busy machine's.
    main_ = {};
    for (int t = 0; t < 1200 && main_.empty(); ++t) {
      if (!alive()) {
        report_end("at its start");
        return false;
      }
      main_ = find_main();
      if (main_.empty()) sleep_ms(100);
    }
    if (main_.empty()) {
      fail("the editor's window did not come");
      return false;
    }
    sleep_ms(300);
    return true;
  }

  void stop_editor() {
    if (pid_.load() <= 0) return;
    kill(pid_.load(), SIGKILL);
    waitpid(pid_.load(), nullptr, 0);
    pid_.store(-1);
  }

  bool alive() {
    const pid_t p = pid_.load();
    if (p <= 0) return false;
    int st = 0;
    if (waitpid(p, &st, WNOHANG) == 0) return true;
    status_ = st;
    pid_.store(-1);
    return false;
  }

  // New whole lines of the editor's standard error: failures are counted,
  // their text kept for the report.
  bool scan_errors(long action) {
    std::ifstream in(err_path_, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() <= err_seen_) return true;
    std::string fresh = all.substr(err_seen_);
    const auto end = fresh.rfind('\n');
    if (end == std::string::npos) return true;
    fresh.resize(end + 1);
    err_seen_ += fresh.size();
    bool ok = true;
    auto count = [&](const char *what, int &counter) {
      for (auto p = fresh.find(what); p != std::string::npos; p = fresh.find(what, p + 1)) {
        ++counter;
        ok = false;
      }
    };
    count("X Error of failed request", res_.x_errors);
    count("ERROR: AddressSanitizer", res_.sanitizer);
    count("ERROR: LeakSanitizer", res_.sanitizer);
    count("runtime error:", res_.sanitizer);
    for (auto p = fresh.find("Warning:"); p != std::string::npos; p = fresh.find("Warning:", p + 1)) {
      ++res_.toolkit_warnings;
      if (res_.warnings.size() < 5) res_.warnings.push_back(fresh.substr(p, fresh.find('\n', p) - p));
    }
    if (!ok) fail("action " + std::to_string(action) + ": on standard error:\n" + fresh.substr(0, 8000));
    return ok;
  }

  void report_end(const std::string &when) {
    scan_errors(res_.actions);
    if (WIFSIGNALED(status_)) {
      ++res_.signals;
      fail("the editor ended with signal " + std::to_string(WTERMSIG(status_)) + " " + when);
    } else if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0) {
      ++res_.bad_exits;
      fail("the editor ended with status " + std::to_string(WEXITSTATUS(status_)) + " " + when);
    }
  }

  // After each action: the server answers, the editor lives, nothing new
  // on its standard error. False on a failure.
  bool check(const Action &a) {
    sync();
    probe();
    res_.nudges += nudged_.exchange(0);
    const std::string when = "after action " + std::to_string(a.n) + " (" + a.kind + ")";
    if (const int h = hung_.exchange(0)) {
      ++res_.hangs;
      fail("the X server did not answer within a minute " + when + ": the editor was killed" +
           (h == 2 ? ", and the window manager" : ""));
      alive();
      stop_editor();
      if (h == 2) {
        waitpid(wm_.load(), nullptr, 0);
        wm_.store(-1);
        start_wm();
      }
      return false;
    }
    if (!alive()) {
      if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) {
        // File > Exit: the editor is started again.
        ++res_.exits;
        return scan_errors(a.n) && start_editor();
      }
      report_end(when);
      return false;
    }
    return scan_errors(a.n);
  }

  // ---- Windows on the screen ----

  bool has_wm_state(Window w) {
    static Atom wm_state = XInternAtom(d_, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const int r = XGetWindowProperty(d_, w, wm_state, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return r == Success && type != None;
  }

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

  // The editor's top-level windows that show, and the menu panes (the
  // override-redirect children of the root) that show on the screen.
  void windows(std::vector<std::pair<Window, Rect>> &clients, std::vector<Rect> &panes) {
    clients.clear();
    panes.clear();
    guarded([&] {
      for (Window w : kids(DefaultRootWindow(d_))) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, w, &a) || a.map_state != IsViewable) continue;
        if (a.override_redirect) {
          const Rect r = rect_of(w);
          if (r.w > 4 && r.h > 4 && on_screen(r)) panes.push_back(r);
          continue;
        }
        if (Window c = client_in(w)) {
          const Rect r = rect_of(c);
          if (!r.empty()) clients.push_back({c, r});
        }
      }
      return 0;
    });
  }
  std::vector<Rect> panes_now() {
    std::vector<std::pair<Window, Rect>> clients;
    std::vector<Rect> panes;
    windows(clients, panes);
    return panes;
  }

  Rect find_main() {
    std::vector<std::pair<Window, Rect>> clients;
    std::vector<Rect> panes;
    windows(clients, panes);
    for (const auto &[w, r] : clients) {
      char *name = nullptr;
      if (guarded([&] { return XFetchName(d_, w, &name); }) && name) {
        const bool is_main = std::strncmp(name, "SmartObject - ", 14) == 0;
        XFree(name);
        if (is_main) return r;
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

  // ---- Drawing actions ----

  struct Pt {
    int x, y;
  };
  Pt in(const Rect &r) { return {r.x + rng_.below(std::max(r.w, 1)), r.y + rng_.below(std::max(r.h, 1))}; }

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
    return {w.x + rng_.between(6, std::max(7, w.w - 40)), w.y + rng_.between(72, std::max(73, w.h - 80))};  // page
  }
  // A point a press may go to (a few draws, then the page area's middle).
  Pt somewhere() {
    for (int i = 0; i < 12; ++i) {
      const Pt p = drawn_point();
      if (pressable(p.x, p.y)) return p;
    }
    return {main_.x + main_.w / 2, main_.y + main_.h / 2};
  }

  static Step mv(Pt p) { return {'m', p.x, p.y, {}}; }
  static Step down(int b) { return {'d', b, 0, {}}; }
  static Step up(int b) { return {'u', b, 0, {}}; }
  static Step pause(int ms) { return {'w', ms, 0, {}}; }
  static Step key(const std::string &k) { return {'k', 0, 0, k}; }
  static Step op(char c) { return {c, 0, 0, {}}; }

  std::string random_key() {
    static const char *keys[] = {"Escape", "Return", "Tab",    "Left", "Right", "Up",       "Down", "space",
                                 "BackSpace", "Delete", "Home", "End",  "KP_Enter", "F1", "F10"};
    if (rng_.chance(35)) return std::string(1, static_cast<char>('a' + rng_.below(26)));
    return keys[rng_.below(static_cast<int>(std::size(keys)))];
  }

  void add_drag(Action &a, int b) {
    const Pt p = somewhere();
    a.steps.push_back(mv(p));
    a.steps.push_back(pause(rng_.between(0, 40)));
    a.steps.push_back(down(b));
    const Pt q = rng_.chance(70) ? drawn_point() : Pt{p.x + rng_.between(-60, 60), p.y + rng_.between(-60, 60)};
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
  // twice over, the second time at once.
  bool add_odd(Action &a) {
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

  Action draw(long n) {
    Action a;
    a.n = n;
    // Where the main window is now (a person may have moved it).
    if (const Rect m = find_main(); !m.empty()) main_ = m;
    const int pick = cfg_.odd_every > 0 && n % cfg_.odd_every == 0 ? -1 : rng_.below(100);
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
      a.steps.push_back(mv(somewhere()));
      for (int i = 0; i < 2; ++i) {
        a.steps.push_back(down(b));
        a.steps.push_back(up(b));
        a.steps.push_back(pause(rng_.between(10, 60)));
      }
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
    return a;
  }

  // ---- Playing ----

  // One primitive step. A press first notes the panes that show, so that a
  // wait for a pane knows the one the press brings.
  void step(const Step &s) {
    line_ += ' ' + to_text(s);
    if (log_.is_open()) log_ << ' ' << to_text(s) << std::flush;
    switch (s.op) {
      case 'O':
        start_owner(s.key);
        break;
      case 'm':
        XTestFakeMotionEvent(d_, DefaultScreen(d_), s.a, s.b, CurrentTime);
        break;
      case 'd':
        panes_before_ = panes_now();
        XTestFakeButtonEvent(d_, static_cast<unsigned>(s.a), True, CurrentTime);
        break;
      case 'u':
        XTestFakeButtonEvent(d_, static_cast<unsigned>(s.a), False, CurrentTime);
        break;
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
      case 'w':
        XFlush(d_);
        sleep_ms(s.a);
        break;
      case 'P':
        // A guard, not a demand: the click may have missed, or the menu
        // may have no entries.
        XFlush(d_);
        newest_ = {};
        for (int t = 0; t < 50 && newest_.empty(); ++t) {
          for (const Rect &r : panes_now())
            if (std::find(panes_before_.begin(), panes_before_.end(), r) == panes_before_.end()) newest_ = r;
          if (newest_.empty()) sleep_ms(20);
        }
        break;
      default:
        break;
    }
    XFlush(d_);
  }

  void play(const Action &a) {
    line_ = std::to_string(a.n) + ' ' + a.kind;
    if (log_.is_open()) log_ << a.n << ' ' << a.kind << std::flush;
    newest_ = {};
    for (const Step &s : a.steps) {
      if (s.op == 'R') {
        // The same point again, wherever the pane is now.
        if (last_point_.op == 'm')
          for (const Step &t : {last_point_, pause(20), down(1), up(1)}) step(t);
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
