#include "media/mmdriver.h"

#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "lib/cvstr.h"
#include "lib/mmproto.h"


int caller_id = -1;

namespace {

constexpr int MAX_WORDS = 19;
constexpr unsigned long WATCH_MS = 30000;

// Device kinds that remember who started a playback, in the order a device
// word is matched against them: "CDAudio" contains "Audio" and so shares the
// "Audio" place.
const char *const kinds[] = {"Audio", "Player", "Overlay", "Movie", "CDAudio"};
constexpr int KINDS = 5;

int reply_fd = 5;
MMReplyWriter reply_writer = mm_write_message;
int active_caller = -1;
int completion_caller[KINDS] = {-1, -1, -1, -1, -1};
bool initialised = false;
std::string device_word;
std::map<int, MMFramer> framers;

XtIntervalId watch_timer = 0;
pid_t watch_pid = 0;
void (*watch_end)() = nullptr;

int kind_of(const char *word) {
  for (int i = 0; i < KINDS; ++i)
    if (word && std::strstr(word, kinds[i])) return i;
  return -1;
}

// A process that has ended but was not reaped yet can still be signalled:
// it is gone all the same.
bool gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE *f = std::fopen(path, "re");
  if (!f) return false;
  char stat[512];
  const std::size_t n = std::fread(stat, 1, sizeof stat - 1, f);
  std::fclose(f);
  stat[n] = '\0';
  // "pid (name) state ...": the name may hold anything, the state follows
  // its last ')'.
  const char *close = std::strrchr(stat, ')');
  return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

void watch_tick(XtPointer, XtIntervalId *) {
  watch_timer = 0;
  if (gone(watch_pid)) {
    if (watch_end) watch_end();
    else std::exit(0);
    return;
  }
  watch_timer = mm_add_timeout(WATCH_MS, watch_tick, nullptr);
}

}  // namespace

int ExecCmd(const char *program, const char *text, MMCommandRow *table, int rows) {
  if (!text || !table || rows < 1) return 0;
  int saved = caller_id;
  char copy[MM_TEXT_MAX + 1];
  std::snprintf(copy, sizeof copy, "%s", text);
  if (caller_id != -2) caller_id = stripMMhandle(copy);
  char *words[MAX_WORDS + 1] = {};
  str2tokens(copy, " ", words, MAX_WORDS + 1);
  device_word = words[0] ? words[0] : "";
  const char *verb = words[1] ? words[1] : "";
  MMCommandRow &stop = table[rows - 1];
  std::snprintf(stop.name, sizeof stop.name, "%s", verb);
  // A verb longer than a row's name is cut in the stop mark and would match
  // no row at all: the search ends at the last row whatever it holds.
  int row = 0;
  while (row < rows - 1 && std::strcmp(table[row].name, verb) != 0) ++row;
  if (row == rows - 1) {
    int r = WriteParent(program, device_word.c_str(), "1", "Unrecognized Command (%s)", verb);
    caller_id = saved;
    return r;
  }
  if (!table[row].handler) return 0;
  if (active_caller == -1) active_caller = caller_id;
  if (caller_id >= 0 && caller_id != active_caller) {
    // The refusal is a reply of its own, but the driver stays with the caller
    // whose command it is still working on.
    int holder = active_caller;
    int r = WriteParent(program, device_word.c_str(), "1", "Driver Busy");
    active_caller = holder;
    caller_id = saved;
    return r;
  }
  if (caller_id != -2) {
    char lower[5] = {};
    for (int i = 0; i < 4 && verb[i]; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(verb[i])));
    if (std::strcmp(lower, "init") == 0) {
      if (initialised) return WriteParent(program, device_word.c_str(), "0", nullptr);
      initialised = true;
    } else if (std::strcmp(lower, "term") == 0) {
      if (!initialised) return WriteParent(program, device_word.c_str(), "0", nullptr);
      initialised = false;
    }
  }
  if (std::strncmp(table[row].name, "playasync", 9) == 0 || std::strncmp(table[row].name, "CdPlay", 6) == 0) {
    int k = kind_of(device_word.c_str());
    if (k >= 0) completion_caller[k] = caller_id;
  }
  active_caller = caller_id;
  return table[row].handler(words);
}

int WriteParent(const char *, const char *head, const char *code, const char *format, ...) {
  if (!head) head = device_word.c_str();
  if (!code) code = "?";
  int caller = caller_id;
  int used_completion = -1;
  std::string line;
  if (!format) {
    line = mm_format_reply(caller, head, code, nullptr);
  } else {
    char text[MM_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    char word[64];
    unsigned long handle;
    if (std::strncmp(head, "playasync", 9) == 0 && std::sscanf(text, "%63s %lu", word, &handle) == 2) {
      int k = kind_of(word);
      if (k >= 0 && completion_caller[k] != -1) {
        caller = completion_caller[k];
        used_completion = k;
      }
    }
    line = mm_format_reply(caller, head, code, text);
  }
  // A reply longer than a message may be is cut to fit.
  if (line.size() > MM_TEXT_MAX) line.resize(MM_TEXT_MAX);
  int r = reply_writer(reply_fd, line) ? 1 : 0;
  if (caller_id != -2) caller_id = -1;
  active_caller = -1;
  if (used_completion >= 0) completion_caller[used_completion] = -1;
  return r;
}

int ReadParent(void *, int fd, void (*callback)(char *message)) {
  char buf[2047];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return static_cast<int>(n);
  framers[fd].feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
    if (m.empty()) return;
    if (!callback) {
      std::printf("NULL CbFctn In ReadParent\n\t%s", m.c_str());
      std::fflush(stdout);
      std::abort();
    }
    callback(m.data());
  });
  return static_cast<int>(n);
}

int SetParent_fd(int fd) {
  reply_fd = fd;
  return 1;
}

void SetParent_writer(MMReplyWriter writer) { reply_writer = writer ? writer : mm_write_message; }

void mm_forget_fd(int fd) { framers.erase(fd); }

void mm_reset(XtAppContext, const char *, void (*end)(), int pid) {
  mm_quit();
  watch_end = end;
  watch_pid = pid;
  watch_timer = mm_add_timeout(WATCH_MS, watch_tick, nullptr);
}

void mm_init(XtAppContext app, const char *program, void (*end)()) { mm_reset(app, program, end, getppid()); }

void mm_watch_now() {
  if (!watch_timer) return;
  mm_remove_timeout(watch_timer);
  watch_tick(nullptr, nullptr);
}

void mm_quit() {
  if (watch_timer) mm_remove_timeout(watch_timer);
  watch_timer = 0;
}

void mm_driver_reset_state() {
  caller_id = -1;
  reply_fd = 5;
  reply_writer = mm_write_message;
  active_caller = -1;
  for (int &c : completion_caller) c = -1;
  initialised = false;
  device_word.clear();
  framers.clear();
}
