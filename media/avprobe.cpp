// avprobe: an interactive tester of the media server. Commands typed into
// its command box, or read from a command file, go to the server through the
// same client the run time uses; a plain window beside it is where video
// overlays can show.
//
//   avprobe [toolkit options] [-root DIR] [-MIN|-MAX] [@file]
//
// -root names the run-time system directory whose "../bin" holds the server
// and its drivers; without it the installed one (from the path file) is used.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xutil.h>
#include <Xm/Command.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/avclient.h"
#include "lib/savefile.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/mmproto.h"
#include "lib/pathfile.h"
#include "media/cmdfile.h"

namespace {

constexpr std::size_t LINE_MAX_CHARS = 127;
// $(NAME) references replaced in one line at the most: a value that names
// itself would otherwise never end.
constexpr int EXPANSIONS_MAX = 32;

Display *display;
Window video_window;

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
  if (words[0] == "overlay1" && words.size() > 1 && words[1] == "init")
    line += ' ' + std::to_string(static_cast<unsigned long>(video_window));
  char reply[MM_READ_MAX] = "";
  if (call_avhost(display, line.c_str(), reply, sizeof reply)) return 1;
  std::printf("%s\n", reply);
  std::fflush(stdout);
  return 0;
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

int main(int argc, char **argv) {
  CVignore_file_size_signal();
  XtAppContext app;
  Widget shell = XtAppInitialize(&app, "AV Probe", nullptr, 0, &argc, argv, nullptr, nullptr, 0);
  display = XtDisplay(shell);
  // The client's waits serve the loop of this display's record.
  CLIGetNodeInfo(display)->app = app;

  std::vector<std::string> args(argv + 1, argv + argc);
  std::string root;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-root") {
      root = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      break;
    }
  if (root.empty()) root = cv_var_get(PK_SYSTEM) ? cv_var_get(PK_SYSTEM) : "";
  call_avhost_init(display, root.c_str());

  XtVaSetValues(shell, XmNwidth, 400, XmNheight, 200, nullptr);
  Widget command = XmCreateCommand(shell, const_cast<char *>("My commands"), nullptr, 0);
  XmString prompt = XmStringCreateLocalized(const_cast<char *>("MM Command:"));
  XtVaSetValues(command, XmNpromptString, prompt, nullptr);
  XmStringFree(prompt);
  XtAddCallback(command, XmNcommandEnteredCallback, command_entered, nullptr);
  XtManageChild(command);
  XtRealizeWidget(shell);
  XStoreName(display, XtWindow(shell), "AV Probe");

  int screen = DefaultScreen(display);
  XSetWindowAttributes attrs{};
  attrs.colormap = DefaultColormap(display, screen);
  attrs.background_pixel = WhitePixel(display, screen);
  video_window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 640, 480, 0, DefaultDepth(display, screen),
                               InputOutput, DefaultVisual(display, screen), CWColormap | CWBackPixel, &attrs);
  XStoreName(display, video_window, "Video test window");
  XSelectInput(display, video_window, KeyPressMask);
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
