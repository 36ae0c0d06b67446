#include "lib/sigreg.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
