// avprobe: an interactive tester of the media server. Commands typed into
// its command box, or read from a command file, go to the server through the
// same client the run time uses; a plain window beside it is where video
// overlays can show.
//
//   avprobe [toolkit options] [-root DIR] [-MIN|-MAX] [@file]
//
// -root names the run-time system directory whose "../bin" holds the server
// and its drivers; without it the installed one (from the path file) is used.
// The video window's id is in the environment as AVPROBE_WINDOW, so that a
// command can name the window as $(AVPROBE_WINDOW).
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/Command.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lib/avclient.h"
#include "lib/mainguard.h"
#include "lib/savefile.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/mmproto.h"
#include "lib/pathfile.h"
#include "media/cmdfile.h"
#include "media/xstart.h"

namespace {

constexpr std::size_t LINE_MAX_CHARS = 127;
// $(NAME) references replaced in one line at the most: a value that names
// itself would otherwise never end.
constexpr int EXPANSIONS_MAX = 32;
// Exit status when no usable system directory is given or found.
constexpr int EXIT_NO_ROOT = 3;
// Room left between the command box and the video window.
constexpr int WINDOW_GAP = 30;

const char USAGE[] =
    "Usage: avprobe [X toolkit options] [-root DIR] [-MIN|-MAX] [@FILE]\n"
    "Sends media commands, typed into its command box or read from FILE\n"
    "(FILE.ini when FILE has no extension), to the media server, starting the\n"
    "server when none of this display runs; movies show in its video window.\n"
    "  -root DIR   the run time's system directory, whose ../bin holds avhost\n"
    "              and the drivers (default: the path file's system directory)\n"
    "  -MIN, -MAX  open the video window iconified or normal\n"
    "  -h, --help  print this text and exit\n"
    "Commands: a device and a verb with its arguments (Audio length), sleep N,\n"
    "overlay1 init, BYE or avhost term (end the tester), @FILE. $(NAME) is\n"
    "replaced by the environment variable NAME; AVPROBE_WINDOW holds the video\n"
    "window's id.\n"
    "Exit status: 0 after BYE or avhost term; 2 when the X display cannot be\n"
    "opened; 3 when there is no usable system directory.\n";

Display *display;
Window video_window;
std::string root;

// Every $(NAME) whose NAME is set in the environment is replaced by its
// value; the value is scanned again.
std::string expand(const std::string &line) {
  std::string out = line;
  std::size_t from = 0;
  for (int done = 0; done < EXPANSIONS_MAX;) {
    std::size_t open = out.find("$(", from);
    if (open == std::string::npos) break;
    std::size_t close = out.find(')', open + 2);
    if (close == std::string::npos) break;
    const char *value = std::getenv(out.substr(open + 2, close - open - 2).c_str());
    if (!value) {
      from = open + 2;
      continue;
    }
    out = out.substr(0, open) + value + out.substr(close + 1);
    if (out.size() > MM_TEXT_MAX) out.resize(MM_TEXT_MAX);
    from = open;
    ++done;
  }
  return out;
}

std::vector<std::string> lower_words(const std::string &line) {
  std::vector<std::string> words;
  std::string w;
  for (char c : line + " ") {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else {
      w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return words;
}

[[noreturn]] void quit() {
  call_avhost_quit(display);
  std::exit(0);
}

// One tester command; 1 on success.
int execute(const std::string &typed) {
  if (typed.rfind("BYE", 0) == 0) quit();
  std::string line = expand(typed);
  std::vector<std::string> words = lower_words(line);
  if (words.empty()) return 1;
  if (words[0] == "avhost" && words.size() > 1 && words[1] == "term") quit();
  if (words[0].rfind("sleep", 0) == 0) {
    long seconds = words.size() > 1 ? std::strtol(words[1].c_str(), nullptr, 10) : 0;
    if (seconds > 0) sleep(static_cast<unsigned>(seconds > 3600 ? 3600 : seconds));
    return 1;
  }
  // The tester's own device: the video overlay, initialised for the video
  // window (whose id is appended), which "Overlay black" then fills.
  if (words[0] == "overlay1" && words.size() > 1 && words[1] == "init") {
    line = "Overlay init";
    for (std::size_t i = 2; i < words.size(); ++i) line += ' ' + words[i];
    line += ' ' + std::to_string(static_cast<unsigned long>(video_window));
  }
  char reply[MM_READ_MAX] = "";
  const bool ok = call_avhost(display, line.c_str(), reply, sizeof reply);
  // A success shows its answer (a length, a status) when it has one; a
  // failure its reason, or, when no server could be reached, that.
  const char *shown = reply;
  while (ok && *shown == ' ') ++shown;
  if (!ok && !*reply)
    std::printf("avhost Not Connected: no media server answered, and none could be started from %s/../bin\n",
                root.c_str());
  else if (*shown)
    std::printf("%s\n", shown);
  std::fflush(stdout);
  return ok ? 1 : 0;
}

int run_file(const std::string &name) {
  std::string path = name;
  if (!find_ext(path.c_str())) path += ".ini";
  if (!open_input(path.c_str())) return 0;
  char buf[LINE_MAX_CHARS + 1];
  int ok = 1;
  while (ok && read_line(buf, sizeof buf)) {
    const char *p = buf;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p || *p == '#') continue;
    std::printf("---> %s\n", p);
    std::fflush(stdout);
    ok = execute(p);
  }
  close_input();
  return ok;
}

int entered(const std::string &text) {
  std::string line = text.substr(0, LINE_MAX_CHARS);
  if (!line.empty() && line[0] == '@') return run_file(line.substr(1));
  return execute(line);
}

void command_entered(Widget, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmCommandCallbackStruct *>(call);
  char *text = nullptr;
  if (cb && cb->value) XmStringGetLtoR(cb->value, XmFONTLIST_DEFAULT_TAG, &text);
  if (text) {
    entered(text);
    XtFree(text);
  }
}

}  // namespace

bool is_directory(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The system directory: the one given, else the path file's. Without a
// usable one no server could be started nor told where its drivers are:
// the tester says so and what to give, rather than fail every command.
void check_root(bool given) {
  const char *hint =
      "Give -root the run time's system directory (build/runtime/system in a build tree),\n"
      "or set BRV_PATHFILE to a path file that names it.\n";
  // The path file that was read, named: the one to mend. With -root none
  // is needed, and none is looked for.
  const char *read = given ? nullptr : cv_var_get(PK_PATHFILE);
  const std::string pathfile = read && *read ? read : "(none)";
  if (root.empty() && given) {
    std::fprintf(stderr, "avprobe: no system directory: -root names none (an empty name).\n%s", hint);
    std::exit(EXIT_NO_ROOT);
  }
  if (root.empty()) {
    std::fprintf(stderr,
                 "avprobe: no system directory: none was given with -root, and the path file %s names none "
                 "(it has no @_CV_SYSTEM_PATH line).\n%s",
                 pathfile.c_str(), hint);
    std::exit(EXIT_NO_ROOT);
  }
  const std::string from = given ? "given with -root" : "from the path file " + pathfile;
  if (!is_directory(root)) {
    std::fprintf(stderr, "avprobe: the system directory %s (%s) is no directory: %s\n%s", root.c_str(), from.c_str(),
                 std::strerror(errno ? errno : ENOTDIR), hint);
    std::exit(EXIT_NO_ROOT);
  }
  if (!is_directory(root + "/../bin")) {
    std::fprintf(stderr, "avprobe: the system directory %s (%s) has no ../bin beside it for the media server\n%s",
                 root.c_str(), from.c_str(), hint);
    std::exit(EXIT_NO_ROOT);
  }
}

// Beside the command box when the screen has room, else below it; a window
// manager is asked to keep it there.
void place_video_window(Widget shell, int *x, int *y) {
  Position sx = 0, sy = 0;
  Dimension sw = 0, sh = 0, border = 0;
  XtVaGetValues(shell, XmNx, &sx, XmNy, &sy, XmNwidth, &sw, XmNheight, &sh, XmNborderWidth, &border, nullptr);
  *x = sx + sw + 2 * border + WINDOW_GAP;
  *y = sy;
  if (*x + 640 > DisplayWidth(display, DefaultScreen(display))) {
    *x = sx;
    *y = sy + sh + 2 * border + WINDOW_GAP;
  }
}

// The outermost window of a top-level window below the root: the frame a
// window manager put round it, or the window itself.
Window outer_window(Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == 0 || parent == root) return w;
    w = parent;
  }
}

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
  bool meets(const Area &o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

Area outer_area(Window w) {
  Window outer = outer_window(w), root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, outer, &root, &x, &y, &width, &height, &border, &depth)) return {};
  return {x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

// A window manager places the command box where it likes (cascaded, under
// the pointer), after the video window was placed beside where the box
// was asked to go. Once the box shows, the video window is moved beside
// its frame if the two meet; after that the user places them.
void keep_video_beside(Widget shell, XtPointer, XEvent *event, Boolean *) {
  if (event->type != MapNotify || !video_window) return;
  XtRemoveEventHandler(shell, StructureNotifyMask, False, keep_video_beside, nullptr);
  const Area box = outer_area(XtWindow(shell)), video = outer_area(video_window);
  if (!box.meets(video)) return;
  int x = box.x + box.w + WINDOW_GAP, y = box.y;
  if (x + video.w > DisplayWidth(display, DefaultScreen(display))) {
    x = box.x;
    y = box.y + box.h + WINDOW_GAP;
  }
  XMoveWindow(display, video_window, x, y);
  XFlush(display);
}

static int program_main(int argc, char **argv) {
  if (mm_wants_help(argc, argv)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  CVignore_file_size_signal();
  XtAppContext app;
  Widget shell = mm_open_toolkit(&app, "avprobe", "AV Probe", &argc, argv);
  display = XtDisplay(shell);
  // The client's waits serve the loop of this display's record.
  CLIGetNodeInfo(display)->app = app;

  std::vector<std::string> args(argv + 1, argv + argc);
  bool given = false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-root") {
      root = args[i + 1];
      given = true;
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  if (!given) root = cv_var_get(PK_SYSTEM) ? cv_var_get(PK_SYSTEM) : "";
  errno = 0;
  check_root(given);
  call_avhost_init(display, root.c_str());

  XtVaSetValues(shell, XmNwidth, 400, XmNheight, 200, nullptr);
  Widget command = XmCreateCommand(shell, const_cast<char *>("My commands"), nullptr, 0);
  XmString prompt = XmStringCreateLocalized(const_cast<char *>("MM Command:"));
  XtVaSetValues(command, XmNpromptString, prompt, nullptr);
  XmStringFree(prompt);
  XtAddCallback(command, XmNcommandEnteredCallback, command_entered, nullptr);
  XtManageChild(command);
  XtAddEventHandler(shell, StructureNotifyMask, False, keep_video_beside, nullptr);
  XtRealizeWidget(shell);
  XStoreName(display, XtWindow(shell), "AV Probe");

  int screen = DefaultScreen(display);
  XSetWindowAttributes attrs{};
  attrs.colormap = DefaultColormap(display, screen);
  attrs.background_pixel = WhitePixel(display, screen);
  int x = 0, y = 0;
  place_video_window(shell, &x, &y);
  video_window = XCreateWindow(display, RootWindow(display, screen), x, y, 640, 480, 0, DefaultDepth(display, screen),
                               InputOutput, DefaultVisual(display, screen), CWColormap | CWBackPixel, &attrs);
  XSizeHints *size = XAllocSizeHints();
  if (size) {
    size->flags = USPosition | USSize;
    size->x = x;
    size->y = y;
    size->width = 640;
    size->height = 480;
    XSetWMNormalHints(display, video_window, size);
    XFree(size);
  }
  XStoreName(display, video_window, "Video test window");
  XSelectInput(display, video_window, KeyPressMask);
  setenv("AVPROBE_WINDOW", std::to_string(static_cast<unsigned long>(video_window)).c_str(), 1);
  if (!args.empty() && (args[0] == "-MIN" || args[0] == "-MAX")) {
    XWMHints hints{};
    hints.flags = StateHint;
    hints.initial_state = args[0] == "-MIN" ? IconicState : NormalState;
    XSetWMHints(display, video_window, &hints);
    args.erase(args.begin());
  }
  XMapWindow(display, video_window);
  XClearWindow(display, video_window);
  XFlush(display);

  if (!args.empty() && args[0].size() > 1 && args[0][0] == '@') run_file(args[0].substr(1));
  XtAppMainLoop(app);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("avprobe", program_main, argc, argv); }
