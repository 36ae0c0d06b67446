#include "core/program.h"

#include <X11/Intrinsic.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "core/globals.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/search.h"
#include "core/var.h"
#include "icons/menuinput.h"
#include "icons/runwin.h"
#include "lib/pathfile.h"
#include "lib/savefile.h"
#include "lib/sigreg.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/smofile.h"

int CVpids[CV_MAX_PROGRAMS];
int RUNprograms_started = 0;

namespace {

constexpr int MODE_NO_WAIT = 187;
constexpr int MODE_WAIT = 264;
constexpr std::size_t TEXT_LIMIT = 1024;
constexpr std::size_t SHELL_TEXT_SIZE = 2048;

volatile int child_exit = 0;

std::string variable_value(const std::string &name) {
  std::vector<char> buf(name.begin(), name.end());
  buf.resize(buf.size() + 2, '\0');
  VarHandle h = VARins_var(&VAR_TABLE, buf.data());
  if (h == VAR_NONE) return "";
  const char *v = VARget_vvalue(h);
  return v ? v : "";
}

struct Word {
  std::string text;
  bool expanded;   // came from a variable's value or an expansion: not the author's text
};

// Expands $NAME and @name references of the author's text.
std::string expand_refs(const std::string &text) {
  std::string env = CVfix_env(text.c_str());
  return CVfix_vars(env.c_str());
}

// The words of a command line, the program path first (see
// BRVparse_command_line). Text that came from a variable's value is taken as
// it stands: references in it are not expanded again.
bool split_command(std::string text, std::string &path, std::vector<Word> &words) {
  bool from_value = false;
  for (int round = 0; round < 16; ++round) {
    std::size_t p = text.find_first_not_of(' ');
    if (p == std::string::npos) return false;
    text.erase(0, p);
    std::size_t end = text.find(' ');
    std::string first = text.substr(0, std::min(end, TEXT_LIMIT));
    if (first[0] != '@' || from_value) break;
    std::string value = variable_value(first);
    if (value.empty()) return false;
    text = value + (end == std::string::npos ? "" : ' ' + text.substr(end + 1));
    from_value = true;
  }
  std::size_t end = text.find(' ');
  std::string first = text.substr(0, std::min(end, TEXT_LIMIT));
  path = from_value ? first : expand_refs(first);
  if (path.size() >= TEXT_LIMIT) path.resize(TEXT_LIMIT - 1);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  strip_path(name.data());
  words.push_back({name.data(), from_value || path != first});
  // The rest of the text: words of a variable's value (the first word's
  // value goes on into them) and then the author's own.
  std::size_t pos = end;
  while (pos != std::string::npos && words.size() < static_cast<std::size_t>(CV_MAX_WORDS)) {
    pos = text.find_first_not_of(' ', pos);
    if (pos == std::string::npos) break;
    std::size_t e = text.find(' ', pos);
    std::string w = text.substr(pos, std::min(e == std::string::npos ? text.size() - pos : e - pos, TEXT_LIMIT));
    pos = e;
    if (from_value) {
      words.push_back({w, true});
    } else if (w[0] == '@') {
      std::string value = variable_value(w);
      if (!value.empty()) words.push_back({value, true});
      else words.push_back({expand_refs(w), true});
    } else {
      std::string x = expand_refs(w);
      words.push_back({x, x != w});
    }
  }
  return true;
}

char **vector_of(const std::vector<Word> &words) {
  auto **v = static_cast<char **>(std::calloc(words.size() + 1, sizeof(char *)));
  if (!v) return nullptr;
  for (std::size_t i = 0; i < words.size(); ++i) v[i] = strdup(words[i].text.c_str());
  return v;
}

// A word the command interpreter takes literally, whatever it holds.
std::string quoted(const std::string &w) {
  std::string out = "'";
  for (char c : w) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

void serve_until_exit(pid_t) {
  XtAppContext app = AppContext;
  while (child_exit == -1) {
    if (app) XtAppProcessEvent(app, XtIMAll);
    else if (sigreg_fd() >= 0) {
      // No display: wait for the registry's wake-up.
      fd_set set;
      FD_ZERO(&set);
      FD_SET(sigreg_fd(), &set);
      select(sigreg_fd() + 1, &set, nullptr, nullptr, nullptr);
      sigreg_pump();
    } else {
      break;
    }
  }
}

void attach_registry() {
  static XtAppContext attached = nullptr;
  if (AppContext && attached != AppContext) {
    sigreg_attach(AppContext);
    attached = AppContext;
  } else if (!AppContext) {
    register_signal(SIGCHLD, -1, nullptr, 0);
  }
}

void run_through_shell(const std::string &path, const std::vector<Word> &words, bool path_expanded) {
  std::string line = path_expanded ? quoted(path) : path;
  for (std::size_t i = 1; i < words.size(); ++i) line += " " + (words[i].expanded ? quoted(words[i].text) : words[i].text);
  // The interpreter's text lives in a block of its own, at least the 2,048
  // bytes a command of path and words takes; the allocation layer refuses
  // blocks over 65,535 bytes, and such a text is refused the same way.
  auto *text = static_cast<char *>(MemAlloc(std::max<std::size_t>(SHELL_TEXT_SIZE, line.size() + 1)));
  if (!text) {
    CVbeep(0, "Program_PROC: Out of memory allocating 2048 bytes.");
    return;
  }
  std::memcpy(text, line.c_str(), line.size() + 1);
  enable_signal(SIGCHLD, 0);
  pid_t pid = fork();
  if (pid == 0) {
    CVdefault_file_size_signal();
    execl("/bin/sh", "sh", "-c", text, static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  MemFree(text);
  enable_signal(SIGCHLD, 1);
}

}  // namespace

void CVTrapOnSignal(int, int, int value) {
  child_exit = value;
  if (top_display) CVTimerEnd(top_display, 0);
}

int BRVparse_command_line(const char *text, char *path, char ***words) {
  if (!words) {
    std::printf("Unexpected NULL pointer in BRVparse_command_line");
    std::fflush(stdout);
    return 0;
  }
  *words = nullptr;
  std::string p;
  std::vector<Word> list;
  if (!text || !split_command(text, p, list)) return 0;
  if (path) std::snprintf(path, TEXT_LIMIT, "%s", p.c_str());
  *words = vector_of(list);
  if (!*words) {
    std::printf("Insufficient memory for BRVparse_command_line array");
    std::fflush(stdout);
    return 0;
  }
  return static_cast<int>(list.size());
}

void BRVfree_parse(char **words, int count) {
  if (!words) return;
  for (int i = 0; i < count; ++i) std::free(words[i]);
  std::free(words);
}

const char *CVfix_vars(const char *text) {
  static std::string result;
  if (!text || !std::strchr(text, '@')) return text;
  std::string work = text;
  for (int guard = 0; guard < 64; ++guard) {
    std::size_t at = work.find('@');
    if (at == std::string::npos) break;
    std::size_t end = work.find_first_of(" \"'./@", at + 1);
    std::string name = work.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::vector<char> buf(name.begin(), name.end());
    buf.resize(buf.size() + 2, '\0');
    VarHandle h = VARins_var(&VAR_TABLE, buf.data());
    const char *value = h == VAR_NONE ? nullptr : VARget_vvalue(h);
    if (!value) {
      std::fprintf(stderr, "\nCV_SYMBOL_NOT_FND: < %s >\n", name.c_str());
      return text;
    }
    std::string before = work.substr(0, at);
    std::string v = value;
    std::string rest = end == std::string::npos ? "" : work.substr(end + 1);
    std::string joined = before;
    if (!v.empty() && v[0] == '/') {
      if (!joined.empty() && joined.back() == '/') joined.pop_back();
    } else if (joined.empty() || joined.back() != '/') {
      joined += '/';
    }
    joined += v;
    if (!rest.empty()) {
      if (rest[0] == '/') {
        if (!joined.empty() && joined.back() == '/') rest.erase(0, 1);
      } else if (joined.empty() || joined.back() != '/') {
        joined += '/';
      }
      joined += rest;
    }
    work = joined;
  }
  if (!work.empty() && work.back() == '/') work.pop_back();
  if (work.rfind("/..", 0) == 0) work.erase(0, 1);
  result = work;
  return result.c_str();
}

int CVinvoke_app(const char *path, char **words, int count, int wait) {
  if (!path || !*path) return 0;
  std::vector<char> name(path, path + std::strlen(path) + 1);
  strip_path(name.data());
  std::vector<char *> argv{name.data()};
  for (int i = 0; i < count; ++i) argv.push_back(words[i]);
  argv.push_back(nullptr);
  attach_registry();
  child_exit = -1;
  pid_t pid = fork();
  if (pid < 0) {
    BRVshowIOerr((std::string("\nCVinvoke_app: Failed to exec application:\n") + path).c_str());
    return 0;
  }
  if (pid == 0) {
    CVdefault_file_size_signal();
    execv(path, argv.data());
    _exit(127);
  }
  if (!wait) return pid;
  register_signal(SIGCHLD, pid, CVTrapOnSignal, 0);
  serve_until_exit(pid);
  unregister_signal(SIGCHLD, pid);
  return pid;
}

int CV_KillProcess(int pid) {
  attach_registry();
  child_exit = -1;
  register_signal(SIGCHLD, pid, CVTrapOnSignal, 0);
  if (kill(pid, SIGKILL) != 0) {
    unregister_signal(SIGCHLD, pid);
    return -1;
  }
  serve_until_exit(pid);
  unregister_signal(SIGCHLD, pid);
  return 0;
}

void CV_KillProcess() {
  for (int i = 0; i < RUNprograms_started; ++i) {
    // A program that has ended (and was reaped) cannot be signalled: the wait
    // would never end, so only a live child is waited for.
    if (waitpid(CVpids[i], nullptr, WNOHANG) == 0) CV_KillProcess(CVpids[i]);
  }
  RUNprograms_started = 0;
}

int file_not_found(const char *path) { return !path || !*path || _MACCESS(path) != 0; }

const char *IDToString(int id) {
  static char text[64];   // LIB_IDToString writes at most 64 bytes
  text[0] = '\0';
  LIB_IDToString(id, text);
  return text;
}

IcoHandle CVMget_last(IcoHandle icon) {
  // No real packet lies below 0x10000 (core/handle.h).
  auto real = [](IcoHandle h) { return ICOisact(h) && h >= 0x10000; };
  if (!real(icon)) return icon;
  std::unordered_set<IcoHandle> seen{icon};
  for (IcoHandle next = ICOpacket(icon)->next; real(next) && seen.insert(next).second; next = ICOpacket(next)->next)
    icon = next;
  return icon;
}

void set_current_course() {}

int INPhot_key() {
  RunWindow *w = RUNcurrent_window();
  return bLabelsDefined && w && PCImatching_label(w->last_key) ? 1 : 0;
}

IcoHandle RUNprogram_proc(CvHandle, IcoPacket *p) {
  int mode = 0;
  bool direct = false;
  if (p->nslots > 3 && (p->slot[3].attr & SLOT_A_CLASS) == 1) {
    mode = RUNslot_verb(p, 3);
    direct = true;
  } else if (p->name && strncasecmp(p->name, "EXEC", 4) == 0) {
    direct = true;
    mode = strcasecmp(p->name + 4, "/W") == 0 ? MODE_WAIT : MODE_NO_WAIT;
  }
  std::string command = RUNslot_text(p, 0);
  if (command.empty()) return p->next;
  if ((command[0] == '"' || command[0] == '\'') && command.size() > 1 && command[1] == '@')
    command = command.substr(1, command.size() >= 2 ? command.size() - 2 : 0);
  std::string path;
  std::vector<Word> words;
  if (!split_command(command, path, words) || path.empty()) return p->next;
  if (!direct) {
    run_through_shell(path, words, words[0].expanded);
    return p->next;
  }
  if (file_not_found(path.c_str())) {
    std::snprintf(CVerr, CVERR_SIZE, "Could not find program : %s\nYou must specify the full path to the program.",
                  path.c_str());
    CVbeep(0, CVerr);
    return p->next;
  }
  char **argv = vector_of(words);
  if (!argv) return p->next;
  int count = static_cast<int>(words.size());
  if (mode == MODE_WAIT) {
    CVinvoke_app(path.c_str(), argv + 1, count - 1, 1);
  } else if (RUNprograms_started >= CV_MAX_PROGRAMS) {
    CVbeep(0, "Max Processes(64)  exceeded");
  } else {
    int pid = CVinvoke_app(path.c_str(), argv + 1, count - 1, 0);
    if (pid) CVpids[RUNprograms_started++] = pid;
  }
  BRVfree_parse(argv, count);
  return p->next;
}
