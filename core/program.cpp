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
// Set with the cell, for the event loop that waits on it.
volatile int child_woke = 0;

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

// References that lead to further references are followed this far: values
// that name each other (@A holding "@B", @B holding "@A") would lead on for
// ever.
constexpr int REF_LEVELS_MAX = 64;
constexpr int REF_EXPANSIONS_MAX = 256;
// A value that holds its own reference grows with each expansion.
constexpr std::size_t REF_TEXT_MAX = 64 * 1024;

// Expands the @name references of a text (see CVfix_vars). False, with the
// text unchanged, when a reference names no variable; `looped` tells the
// references that never end apart.
bool fix_vars(const std::string &text, std::string &out, bool &looped) {
  looped = false;
  out = text;
  if (text.find('@') == std::string::npos) return true;
  std::string work = text;
  for (int round = 0;; ++round) {
    std::size_t at = work.find('@');
    if (at == std::string::npos) break;
    if (round == REF_EXPANSIONS_MAX || work.size() > REF_TEXT_MAX) {
      std::fprintf(stderr, "\nCV_SYMBOL_LOOP: < %s >\n", text.c_str());
      looped = true;
      return false;
    }
    std::size_t end = work.find_first_of(" \"'./@", at + 1);
    std::string name = work.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::vector<char> buf(name.begin(), name.end());
    buf.resize(buf.size() + 2, '\0');
    VarHandle h = VARins_var(&VAR_TABLE, buf.data());
    const char *value = h == VAR_NONE ? nullptr : VARget_vvalue(h);
    if (!value) {
      std::fprintf(stderr, "\nCV_SYMBOL_NOT_FND: < %s >\n", name.c_str());
      return false;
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
  out = work;
  return true;
}

// Expands $NAME and @name references of a word.
std::string expand_refs(const std::string &text, bool &looped) {
  std::string env = CVfix_env(text.c_str());
  std::string out;
  fix_vars(env, out, looped);
  return out;
}

enum class Split { words, nothing, endless };

// The words of a command line, the program path first (see
// BRVparse_command_line). A first word that names a variable gives way to
// the variable's value, as often as values name variables again; every word
// then has its references expanded, and each stays one word whatever its
// value holds. Words that came from a value or an expansion are marked, so
// that the command interpreter can be given them literally.
Split split_command(std::string text, std::string &path, std::vector<Word> &words) {
  // text[0, from_value) came from variables' values.
  std::size_t from_value = 0;
  std::size_t end = 0;
  std::string first;
  for (int level = 0;; ++level) {
    std::size_t p = text.find_first_not_of(' ');
    if (p == std::string::npos) return Split::nothing;
    text.erase(0, p);
    from_value -= std::min(from_value, p);
    end = text.find(' ');
    first = text.substr(0, std::min(end, TEXT_LIMIT));
    if (first[0] != '@') break;
    if (level == REF_LEVELS_MAX) {
      std::fprintf(stderr, "\nCV_SYMBOL_LOOP: < %s >\n", first.c_str());
      return Split::endless;
    }
    std::string value = variable_value(first);
    if (value.empty()) return Split::nothing;
    std::string rest = end == std::string::npos ? "" : text.substr(end + 1);
    std::size_t rest_from_value = from_value > end + 1 && end != std::string::npos ? from_value - end - 1 : 0;
    text = value;
    if (end != std::string::npos) {
      text += ' ';
      text += rest;
    }
    from_value = value.size() + (rest_from_value ? 1 + rest_from_value : 0);
  }
  bool looped = false;
  path = expand_refs(first, looped);
  if (looped) return Split::endless;
  if (path.size() >= TEXT_LIMIT) path.resize(TEXT_LIMIT - 1);
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  strip_path(name.data());
  words.push_back({name.data(), from_value > 0 || path != first});
  std::size_t pos = end;
  while (pos != std::string::npos && words.size() < static_cast<std::size_t>(CV_MAX_WORDS)) {
    pos = text.find_first_not_of(' ', pos);
    if (pos == std::string::npos) break;
    std::size_t e = text.find(' ', pos);
    std::string w = text.substr(pos, std::min(e == std::string::npos ? text.size() - pos : e - pos, TEXT_LIMIT));
    const bool valued = pos < from_value;
    pos = e;
    std::string x = w;
    if (w[0] == '@') {
      std::string value = variable_value(w);
      if (!value.empty()) x = value;
    }
    x = expand_refs(x, looped);
    if (looped) return Split::endless;
    words.push_back({x, valued || x != w});
  }
  return Split::words;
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

// Waits until the child-exit cell is set, serving events meanwhile (the
// presentation's windows, its timers, the server pipe). When `escapable`,
// the user's escape during a run ends the wait too: false then, with the
// program still running.
bool serve_until_exit(bool escapable) {
  XtAppContext app = AppContext;
  while (child_exit == -1) {
    if (app && escapable) {
      if (!sub_loop_c(&child_woke)) return child_exit != -1;
    } else if (app) {
      XtAppProcessEvent(app, XtIMAll);
    } else if (sigreg_fd() >= 0) {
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
  return true;
}

// A waited-for program that the user's escape left running is ended with
// the run, as the programs that were not waited for are.
void end_with_the_run(pid_t pid) {
  if (RUNprograms_started < CV_MAX_PROGRAMS) CVpids[RUNprograms_started++] = pid;
  else CV_KillProcess(pid);
}

// The processes a program started, and the ones those started, as the
// process table has them now.
std::vector<pid_t> descendants(pid_t root) {
  const std::vector<std::pair<pid_t, pid_t>> parent_of = sigreg_process_parents();
  std::vector<pid_t> out;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    for (const auto &[pid, parent] : parent_of)
      if (parent == p && std::find(out.begin(), out.end(), pid) == out.end()) {
        out.push_back(pid);
        todo.push_back(pid);
      }
  }
  return out;
}

// Starts a program and waits for it to end, serving events; false when the
// user's escape ended the wait first.
bool wait_for_child(pid_t pid) {
  child_woke = 0;
  register_signal(SIGCHLD, pid, CVTrapOnSignal, 0);
  const bool ended = serve_until_exit(true);
  unregister_signal(SIGCHLD, pid);
  return ended;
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
  // The interpreter is waited for as a program started directly is: the
  // events go on being served, and the user's escape ends the wait.
  attach_registry();
  child_exit = -1;
  pid_t pid = fork();
  if (pid == 0) {
    CVdefault_file_size_signal();
    execl("/bin/sh", "sh", "-c", text, static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid > 0 && !wait_for_child(pid)) {
    // The interpreter only waits for what it runs: that goes first.
    for (pid_t p : descendants(pid)) kill(p, SIGKILL);
    CV_KillProcess(pid);
  }
  MemFree(text);
}

}  // namespace

void CVTrapOnSignal(int, int, int value) {
  child_exit = value;
  child_woke = 1;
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
  if (!text || split_command(text, p, list) != Split::words) return 0;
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
  bool looped = false;
  if (!fix_vars(text, result, looped)) return text;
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
  if (!wait_for_child(pid)) end_with_the_run(pid);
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
  // A killed program ends at once: this wait is not the user's to escape
  // (it runs at the end of a run, often after the escape).
  serve_until_exit(false);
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
  const Split split = split_command(command, path, words);
  if (split == Split::endless) {
    std::snprintf(CVerr, CVERR_SIZE, "Could not run the program : %s\nIts variable references lead on without end.",
                  command.c_str());
    CVbeep(0, CVerr);
    return p->next;
  }
  if (split != Split::words || path.empty()) return p->next;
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
