#include "lib/sigreg.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct SignalEntry {
  int signal;
  int pid;
  int value;
  SigCallback callback;
};

// The rows and, after them, the stop mark of the search.
SignalEntry table[SIGREG_ROWS + 1];
bool not_initialised = true;
int wake[2] = {-1, -1};

void free_row(SignalEntry &e) { e = {-1, -1, 0, nullptr}; }

// The row registered for the pair, or the stop mark.
SignalEntry *search(int signal, int pid) {
  table[SIGREG_ROWS].signal = signal;
  table[SIGREG_ROWS].pid = pid;
  SignalEntry *e = table;
  while (e->signal != signal || e->pid != pid) ++e;
  return e;
}

void on_signal(int signal) {
  if (signal != SIGCHLD) return;
  int saved = errno;
  char b = 0;
  // A full pipe already holds a wake-up: nothing is lost by dropping this one.
  if (wake[1] >= 0) (void)!write(wake[1], &b, 1);
  errno = saved;
}

void init_table() {
  not_initialised = false;
  for (SignalEntry &e : table) free_row(e);
  if (pipe(wake) == 0) {
    for (int fd : wake) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    wake[0] = wake[1] = -1;
  }
}

void input_cb(XtPointer, int *, XtInputId *) { sigreg_pump(); }

bool registered(int pid) {
  return !not_initialised && search(SIGCHLD, pid) != &table[SIGREG_ROWS];
}

// The parent field of a process's /proc stat line; -1 when it cannot be
// read (the process has gone meanwhile).
pid_t parent_in_table(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  // "pid (name) state ppid ...": the name may hold anything, so the
  // fields are counted from its last parenthesis.
  const char *close_paren = std::strrchr(buf, ')');
  char state = 0;
  long ppid = 0;
  if (!close_paren || std::sscanf(close_paren + 1, " %c %ld", &state, &ppid) != 2) return -1;
  return static_cast<pid_t>(ppid);
}

// The program's children, as the process table tells them (a child the
// program adopted is among them).
std::vector<pid_t> children() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  for (const auto &[pid, parent] : sigreg_process_parents())
    if (parent == self) out.push_back(pid);
  return out;
}

// Reaps what has ended of `pids`; true when none is left.
bool reap(std::vector<pid_t> &pids) {
  for (auto it = pids.begin(); it != pids.end();) {
    pid_t r = waitpid(*it, nullptr, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD)) it = pids.erase(it);
    else ++it;
  }
  return pids.empty();
}

// Waits for a child's end (or `ms`): the handler's wake-up, where it is
// installed, ends the wait early.
void wait_a_little(int ms) {
  if (wake[0] >= 0) {
    pollfd p{wake[0], POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[64];
      while (read(wake[0], buf, sizeof buf) > 0) {
      }
    }
  } else {
    usleep(static_cast<useconds_t>(ms) * 1000);
  }
}

}  // namespace

int enable_signal(int signal, int on) {
  if (not_initialised) return 1;
  struct sigaction sa {};
  sa.sa_handler = on ? on_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  if (sigaction(signal, &sa, nullptr) != 0) {
    std::perror("Error setting signal");
    return 0;
  }
  return 1;
}

int register_signal(int signal, int pid, SigCallback callback, int value) {
  if (not_initialised) {
    init_table();
    if (!enable_signal(signal, 1)) return 0;
  }
  if (pid <= 0 || !callback || signal > 64) return 0;
  for (int i = 0; i < SIGREG_ROWS; ++i) {
    if (!table[i].callback) {
      table[i] = {signal, pid, value, callback};
      return 1;
    }
  }
  return 0;
}

int unregister_signal(int signal, int pid) {
  if (not_initialised) {
    std::printf("sig_hdnldr Has Not Been Initialized!");
    std::fflush(stdout);
    std::exit(1);
  }
  SignalEntry *e = search(signal, pid);
  if (e == &table[SIGREG_ROWS]) return -1;
  free_row(*e);
  return 0;
}

int sigreg_pump() {
  if (wake[0] >= 0) {
    char buf[64];
    while (read(wake[0], buf, sizeof buf) > 0) {
    }
  }
  int reaped = 0;
  for (;;) {
    int status;
    pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) break;
    ++reaped;
    SignalEntry *e = search(SIGCHLD, pid);
    // The row stays: its owner unregisters it.
    if (e != &table[SIGREG_ROWS]) e->callback(SIGCHLD, pid, e->value);
  }
  return reaped;
}

int sigreg_fd() { return wake[0]; }

int sigreg_start() {
  // A registration that is refused still sets the registry up.
  if (not_initialised) register_signal(SIGCHLD, -1, nullptr, 0);
  return wake[0];
}

void sigreg_attach(XtAppContext app) {
  if (sigreg_start() >= 0)
    XtAppAddInput(app, wake[0], reinterpret_cast<XtPointer>(XtInputReadMask), input_cb, nullptr);
}

int sigreg_adopt_orphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0 ? 1 : 0; }

int sigreg_end_children(unsigned grace_ms) {
  int ended = 0;
  // Children that end leave theirs to the program: rounds go on until none
  // is left (a bounded number: each round ends a generation).
  for (int round = 0; round < 32; ++round) {
    sigreg_pump();
    std::vector<pid_t> pids;
    for (pid_t pid : children())
      if (!registered(pid)) pids.push_back(pid);
    if (pids.empty()) break;
    for (pid_t pid : pids) kill(pid, SIGTERM);
    ended += static_cast<int>(pids.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while (!reap(pids)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait_a_little(static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    for (pid_t pid : pids) {
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Registered children that ended meanwhile reach their callbacks.
  sigreg_pump();
  return ended;
}

std::vector<std::pair<pid_t, pid_t>> sigreg_process_parents() {
  std::vector<std::pair<pid_t, pid_t>> out;
  DIR *proc = opendir("/proc");
  if (!proc) return out;
  while (dirent *e = readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    const pid_t parent = parent_in_table(pid);
    if (parent >= 0) out.emplace_back(static_cast<pid_t>(pid), parent);
  }
  closedir(proc);
  return out;
}

pid_t sigreg_parent_of(pid_t pid) { return pid > 0 ? parent_in_table(pid) : -1; }
