#include "lib/avclient.h"

#include <X11/Intrinsic.h>

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lib/avpeer.h"
#include "lib/cvstr.h"
#include "lib/mmproto.h"
#include "lib/savefile.h"
#include "lib/sigreg.h"
#include "lib/xutil.h"

namespace {

constexpr std::size_t DIR_MAX = 1023;
constexpr int MAX_COMMANDS = 20;
constexpr std::size_t CLIENT_READ_MAX = 1024;
constexpr int CONNECT_ATTEMPTS = 6;
// Call-back connections looked at at once; more are turned away.
constexpr std::size_t CALLERS_MAX = 8;
constexpr std::size_t CALLBACK_TEXT_MAX = 64;
// At the end of a run and at program end nobody can escape a wait: a
// driver that never answers costs this long, once; the closing commands
// after it are sent without a wait until the server is heard again.
constexpr unsigned long CLOSING_WAIT_MS = 2000;
constexpr unsigned long QUIT_WAIT_MS = 5000;
// The server answers its own verbs at once: it never waits for a driver or
// a client. One that owes such an answer and has said nothing for this
// long is stopped or hung; the client gives it up (as the server gives up
// a starter that does not answer its call-back).
constexpr unsigned long SERVER_SILENCE_MS = 15000;
// A device command is answered by its driver, and may take as long as its
// work does (a play to a frame). When it has not been answered for this
// long, the server is asked a verb of its own ("stop", which does nothing)
// to learn whether it is still there; its answer is due within the
// silence above, and the wait goes on while the server answers.
constexpr unsigned long PROBE_AFTER_MS = 5000;
// A server this program starts calls back as soon as it listens; one that
// has not called back by then will not.
constexpr unsigned long START_LIMIT_MS = 30000;
// Between two attempts to connect.
constexpr unsigned long RETRY_PAUSE_MS = 2000;
// A server this program started ends when this program lets it go, once it
// has ended its drivers (it gives them two seconds). One that is still there
// long after that is stuck, and is killed: it must not outlive the program.
constexpr int SERVER_END_WAIT_MS = 15000;
// Replies still owed for waits that were given up, kept at most.
constexpr std::size_t OWED_MAX = 64;
// The question whether the server is still there, and its answer.
constexpr char PROBE[] = "avhost stop";
constexpr char PROBE_ANSWER[] = "avhost 0";

struct Registration {
  int handle;
  AvCompleteProc callback;
};
struct Device {
  const char *name;
  std::vector<Registration> completions;
};
// ORDER: completions are looked up by name; initialisation goes by the
// order of `init_order`.
Device devices[] = {{"Audio", {}}, {"Player", {}}, {"Overlay", {}}, {"Movie", {}}, {"CDAudio", {}}};

// Devices that are initialised before their first command, in this order.
enum { INIT_AUDIO, INIT_OVERLAY, INIT_PLAYER, INIT_CDAUDIO, INIT_DEVICES };
const char *const init_order[INIT_DEVICES] = {"Audio", "Overlay", "Player", "CDAudio"};

struct Client {
  bool initialised = false;
  Display *display = nullptr;
  XtAppContext app = nullptr;
  std::string source_dir, binary_dir;
  bool have_address = false;
  sockaddr_in address{};
  int socket = -1;
  XtInputId input = 0;
  int read_errors = 0;
  bool eof = false;
  MMFramer framer;
  // The last reply, and whether one has come since the request was sent.
  std::string reply;
  volatile int replied = 0;
  bool set_up = false;
  bool device_init[INIT_DEVICES] = {};
  bool forced[INIT_DEVICES] = {};
  bool disabled = false;
  bool busy = false;
  bool terminating = false;
  // Starting a server. The call-back listener is held while the server this
  // client started lives, so that no server started meanwhile by another
  // client is given the same call-back port.
  int listener = -1;
  XtInputId listener_input = 0;
  struct Caller {
    int fd;
    XtInputId input;
    std::string got;
  };
  std::vector<Caller> callers;   // call-back connections not read to the end yet
  int callback_port = 0;
  volatile int called_back = 0;
  int served_port = 0;           // where the started server listens, from its call-back
  pid_t server_pid = 0, started_pid = 0;
  // The write end of the started server's lifeline: the server ends when it
  // closes, as it does when this program ends however it ends.
  int lifeline = -1;
  volatile int server_ended = 0;
  // Set by every input of this client; the waits look again when it is set.
  volatile int woke = 0;
  // The longest a closing wait for a reply may take (0: not closing), and
  // whether a closing wait ran out of it with nothing heard since.
  unsigned long wait_limit_ms = 0;
  bool unanswered = false;
  // The first words (devices) of commands whose wait was given up: the
  // first reply with that head to arrive is theirs, not a later command's.
  std::vector<std::string> owed;
  // The connection goes to a server this program did not start (one of
  // this user and display on the standard port, or another host's).
  bool shared = false;
  // The server on the standard port turned this program away (its places
  // are taken) or fell silent: the program plays through a server of its
  // own from then on.
  bool standard_unfit = false;
  // The server was asked whether it is still there, and has not answered.
  bool probing = false;
  // The server fell silent during the current command line and was let go:
  // the rest of the line fails at once (the next line connects anew).
  bool silenced = false;
};
Client av;

void copy_out(char *reply, int size, const std::string &text) {
  if (!reply || size <= 0) return;
  std::snprintf(reply, static_cast<std::size_t>(size), "%s", text.c_str());
}

// The event loop waits for X events: an input of ours sends one, so that a
// wait looks at what the input changed.
void wake() {
  av.woke = 1;
  if (av.display) CVTimerEnd(av.display, 0);
}

void expire(XtPointer data, XtIntervalId *) {
  *static_cast<volatile int *>(data) = 1;
  wake();
}

enum class Outcome {
  DONE,      // what was waited for came
  LEFT,      // the user ended the run (or there is no display to wait on)
  EXPIRED,   // the limit passed first
};

// Serves X events (the user's escape among them) until `done` holds or
// `limit_ms`, when above 0, has passed.
template <class Done>
Outcome wait_for(Done done, unsigned long limit_ms = 0) {
  if (done()) return Outcome::DONE;
  volatile int expired = 0;
  XtIntervalId timer =
      limit_ms && av.app ? XtAppAddTimeOut(av.app, limit_ms, expire, const_cast<int *>(&expired)) : 0;
  Outcome out = Outcome::DONE;
  while (!done()) {
    if (expired) {
      out = Outcome::EXPIRED;
      break;
    }
    if (!sub_loop_c(&av.woke)) {
      out = Outcome::LEFT;
      break;
    }
  }
  if (timer && !expired) XtRemoveTimeOut(timer);
  return out;
}

// A pause that serves events; false when the user ended the run meanwhile.
bool pause_ms(unsigned long ms) {
  if (!av.app) {
    usleep(static_cast<useconds_t>(ms * 1000));
    return true;
  }
  return wait_for([] { return false; }, ms) == Outcome::EXPIRED;
}

// Closing waits (the end of a run, the program's end) while it lives: each
// has a limit, and none is made after one ran out until the server is
// heard again.
struct ClosingWaits {
  unsigned long before;
  ClosingWaits() : before(av.wait_limit_ms) { av.wait_limit_ms = CLOSING_WAIT_MS; }
  ~ClosingWaits() { av.wait_limit_ms = before; }
};

// A message with its NUL to the server. Never waits for ever: the socket
// takes a request at once unless the server has left megabytes unread, and
// then it has its silence's time. False with errno set when it fails.
bool send_message(int fd, const std::string &text) {
  const char *p = text.c_str();
  std::size_t left = text.size() + 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SERVER_SILENCE_MS);
  while (left > 0) {
    const ssize_t n = send(fd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd out{fd, POLLOUT, 0};
      if (ms.count() > 0) {
        poll(&out, 1, static_cast<int>(ms.count()));
        continue;
      }
      errno = ETIMEDOUT;
    }
    return false;
  }
  return true;
}

void disconnect() {
  if (av.input) XtRemoveInput(av.input);
  av.input = 0;
  if (av.socket >= 0) close(av.socket);
  av.socket = -1;
  av.framer.reset();
  av.owed.clear();
  av.probing = false;
  av.unanswered = false;
  for (Device &d : devices) d.completions.clear();
}

void deliver_completion(const std::string &device, unsigned long handle) {
  for (Device &d : devices) {
    if (device != d.name) continue;
    for (const Registration &r : d.completions)
      if (static_cast<unsigned long>(static_cast<unsigned>(r.handle)) == handle) {
        r.callback(r.handle);
        return;
      }
  }
}

void socket_input(XtPointer, int *fd, XtInputId *) {
  if (*fd != av.socket) {
    std::fprintf(stderr, "Unexpected callavhost Input\n");
    return;
  }
  char buf[CLIENT_READ_MAX];
  ssize_t n = read(av.socket, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n == 0) av.eof = true;
  if (n < 1) {
    if (++av.read_errors >= 6) {
      av.reply = mm_format_reply(-2, "avhost", "1", "Too Many Input Errors");
      av.replied = 1;
      disconnect();
    }
    wake();
    return;
  }
  av.read_errors = 0;
  av.unanswered = false;
  av.framer.feed(buf, static_cast<std::size_t>(n), [](std::string &m) {
    if (m.empty()) return;
    std::string device;
    unsigned long handle;
    // A completion is not the reply a command waits for: it goes to its
    // callback and the wait goes on.
    if (mm_is_completion(m, &device, &handle)) {
      deliver_completion(device, handle);
      return;
    }
    // The answer to the question whether the server is still there (a
    // device command's own answer never reads so).
    if (av.probing && m == PROBE_ANSWER) {
      av.probing = false;
      return;
    }
    // The late reply of a command whose wait was given up.
    const std::string head = m.substr(0, m.find(' '));
    for (auto it = av.owed.begin(); it != av.owed.end(); ++it)
      if (*it == head) {
        av.owed.erase(it);
        return;
      }
    av.reply = m;
    av.replied = 1;
  });
  wake();
}

void drop_caller(std::size_t i) {
  XtRemoveInput(av.callers[i].input);
  close(av.callers[i].fd);
  av.callers.erase(av.callers.begin() + static_cast<long>(i));
}

void close_listener() {
  while (!av.callers.empty()) drop_caller(av.callers.size() - 1);
  if (av.listener_input) XtRemoveInput(av.listener_input);
  if (av.listener >= 0) close(av.listener);
  av.listener = -1;
  av.listener_input = 0;
}

// Whether a process is `ancestor` or was started by it (a few generations
// down: the server may have been started through a wrapper that did not
// hand its own process over).
bool descends_from(pid_t pid, pid_t ancestor) {
  for (int generation = 0; generation < 8 && pid > 1; ++generation) {
    if (pid == ancestor) return true;
    pid = sigreg_parent_of(pid);
  }
  return false;
}

// Whether a call-back comes from the server this client started, and where
// that server listens ("avhost 0 - PORT"). A server whose own starter has
// died may call back on a port that is this client's by now: the port it
// names must be held by the process this client started.
bool our_server_called(const std::string &message, int *port) {
  const int p = mm_callback_port_of(message);
  if (p == 0) return false;
  const pid_t holder = av_port_holder(p);
  if (holder != 0 && !descends_from(holder, av.started_pid)) return false;
  *port = p;
  return true;
}

void caller_input(XtPointer, int *fd, XtInputId *) {
  std::size_t i = 0;
  while (i < av.callers.size() && av.callers[i].fd != *fd) ++i;
  if (i == av.callers.size()) return;
  char buf[CALLBACK_TEXT_MAX];
  const ssize_t n = read(*fd, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n > 0) {
    std::string &got = av.callers[i].got;
    got.append(buf, static_cast<std::size_t>(n));
    const std::size_t nul = got.find('\0');
    if (nul == std::string::npos && got.size() <= CALLBACK_TEXT_MAX) return;
    int port = 0;
    if (nul != std::string::npos && our_server_called(got.substr(0, nul), &port)) {
      // The server waits for this answer: without it, it takes the call
      // for a listener that is no client of its and ends.
      if (send_message(*fd, mm_callback_answer(getpid()))) {
        av.served_port = port;
        av.called_back = 1;
      }
    }
  }
  // One message a connection: the rest of it is not looked at.
  drop_caller(i);
  wake();
}

void listener_ready(XtPointer, int *, XtInputId *) {
  const int s = accept4(av.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (s >= 0) {
    if (av.callers.size() >= CALLERS_MAX) {
      close(s);
    } else {
      const XtInputId in = XtAppAddInput(av.app, s, reinterpret_cast<XtPointer>(XtInputReadMask), caller_input, nullptr);
      av.callers.push_back({s, in, {}});
    }
  }
  wake();
}

void let_server_go() {
  if (av.lifeline >= 0) close(av.lifeline);
  av.lifeline = -1;
}

void server_exited(int, int pid, int) {
  av.reply = av.terminating ? mm_format_reply(-2, "avhost", "0", nullptr)
                            : mm_format_reply(-2, "avhost", "1", "Unexpected Termination");
  av.server_ended = 1;
  av.replied = 1;
  disconnect();
  unregister_signal(SIGCHLD, pid);
  av.server_pid = 0;
  av.served_port = 0;
  let_server_go();
  close_listener();
  wake();
}

// Lets the server this program started go (it ends when its lifeline
// closes, whatever other clients it serves) and waits until it has ended
// and was reaped, so that it does not outlive the program. Not through the
// event loop: at the program's end the loop may be one the user has left.
void await_server_end() {
  let_server_go();
  // A stopped server cannot see its lifeline end.
  if (av.server_pid > 0) kill(av.server_pid, SIGCONT);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SERVER_END_WAIT_MS);
  bool killed = false;
  while (av.server_pid > 0) {
    sigreg_pump();   // reaps it, and server_exited forgets it
    if (av.server_pid <= 0) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      if (killed) break;
      kill(av.server_pid, SIGKILL);
      killed = true;
      deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SERVER_END_WAIT_MS);
      continue;
    }
    pollfd p{sigreg_fd(), POLLIN, 0};
    poll(&p, p.fd >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left, 100)));
  }
}

// Ends the server this program started, which is stuck (stopped, or
// hung): the next command starts another.
void end_own_server() {
  if (av.server_pid > 0) kill(av.server_pid, SIGKILL);
  await_server_end();
  close_listener();
}

// A non-blocking loopback listener on the port (0: one the system picks).
int listen_loopback(int port) { return mm_listen_loopback(port, 5, true); }

// Binds the call-back listener itself, on the first call-back port that no
// other client holds; when all of them are held (as many servers starting
// at once), on a port the system picks.
bool open_callback_listener() {
  if (av.listener >= 0) return true;
  int port = 0, s = -1;
  for (int i = 0; s < 0 && (port = mm_callback_port(i)) != 0; ++i) s = listen_loopback(port);
  if (s < 0) {
    s = listen_loopback(0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (s < 0 || getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
      if (s >= 0) close(s);
      return false;
    }
    port = ntohs(a.sin_port);
  }
  av.listener = s;
  av.callback_port = port;
  av.listener_input = XtAppAddInput(av.app, s, reinterpret_cast<XtPointer>(XtInputReadMask), listener_ready, nullptr);
  return true;
}

// The descriptor under which the started server finds its lifeline: above
// the drivers' pipes, and one that the shell scripts that may stand between
// do not take for themselves.
constexpr int LIFELINE_FD = 19;

// Starts avhost from the binary directory and waits until it calls back.
// The server listens on a port the system picks and names it in its
// call-back: `served_port`.
bool start_server(std::string &why) {
  struct stat st;
  if (stat(av.binary_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "Invalid Binary Path\n   " + av.binary_dir;
    return false;
  }
  std::string path = av.binary_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += "avhost";
  if (!open_callback_listener()) {
    why = std::string("No Call-back Port: ") + std::strerror(errno) + "\n";
    return false;
  }
  sigreg_attach(av.app);
  let_server_go();
  int lifeline[2];
  if (pipe2(lifeline, O_CLOEXEC) != 0) {
    why = std::string("No Lifeline: ") + std::strerror(errno) + "\n";
    return false;
  }
  std::string callback_port = std::to_string(av.callback_port);
  const char *display_name = DisplayString(av.display);
  // The server's standard port travels in its environment, which is built
  // before the fork: the child only closes descriptors and runs the program.
  // Its starter's process number lets it tell at once that this program
  // died before it first looked.
  std::vector<std::string> env_text{"AVHOST_PORT=" + std::to_string(mm_server_port()),
                                    "AVHOST_PARENT=" + std::to_string(getpid()),
                                    "AVHOST_LIFELINE=" + std::to_string(LIFELINE_FD)};
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "AVHOST_PORT=", 12) != 0 && std::strncmp(*e, "AVHOST_PARENT=", 14) != 0 &&
        std::strncmp(*e, "AVHOST_LIFELINE=", 16) != 0)
      env_text.emplace_back(*e);
  std::vector<char *> envp;
  for (std::string &e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char *const argv[] = {path.c_str(), "-d", display_name, "-p", callback_port.c_str(), nullptr};
  pid_t pid = fork();
  if (pid < 0) {
    why = std::string("Fork Failure: ") + std::strerror(errno) + "\n";
    close(lifeline[0]);
    close(lifeline[1]);
    return false;
  }
  if (pid == 0) {
    // The lifeline's read end, and nothing else of this program's, goes
    // with the server (the write end closes on exec).
    if (lifeline[0] != LIFELINE_FD && dup2(lifeline[0], LIFELINE_FD) < 0) _exit(1);
    fcntl(LIFELINE_FD, F_SETFD, 0);
    for (int fd = 3; fd < 20; ++fd)
      if (fd != LIFELINE_FD) close(fd);
    CVdefault_file_size_signal();
    execve(path.c_str(), const_cast<char *const *>(argv), envp.data());
    std::fprintf(stderr, "callavhost exec failed: %s\n", std::strerror(errno));
    _exit(1);
  }
  close(lifeline[0]);
  av.lifeline = lifeline[1];
  av.server_pid = av.started_pid = pid;
  av.server_ended = 0;
  av.called_back = 0;
  av.served_port = 0;
  if (!register_signal(SIGCHLD, pid, server_exited, 0)) {
    let_server_go();
    why = "register_signal Failure\n";
    return false;
  }
  if (kill(pid, 0) != 0) {
    disconnect();
    av.server_pid = 0;
    let_server_go();
    close_listener();
    why = std::string("avhost Didn't Start: ") + std::strerror(errno) + "\n";
    return false;
  }
  const Outcome called = wait_for([] { return av.called_back || av.server_ended; }, START_LIMIT_MS);
  if (called == Outcome::EXPIRED) {
    // Stopped or hung before it called back: it is of no use, and must not
    // outlive the attempt.
    end_own_server();
    why = "avhost Didn't Call Back\n";
    return false;
  }
  if (!av.called_back) return false;
  return pause_ms(RETRY_PAUSE_MS);
}

bool resolve_host() {
  if (av.have_address) return true;
  std::string host;
  const char *env = std::getenv("AVHOST");
  if (env) {
    host = env;
  } else {
    std::string name = av.display ? DisplayString(av.display) : "";
    if (name.size() > 31) name.resize(31);
    host = name.substr(0, name.find(':'));
    // A local display: the server is on this machine, on loopback (the node
    // name may resolve to another loopback address that it does not serve).
    char node[256] = "";
    gethostname(node, sizeof node - 1);
    if (host.empty() || host == "unix" || host == "localhost" || host == node) host = "127.0.0.1";
  }
  if (host.empty()) return false;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  av.address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
  freeaddrinfo(found);
  av.have_address = true;
  return true;
}

void connect_ready(XtPointer data, int *, XtInputId *) {
  *static_cast<volatile int *>(data) = 1;
  wake();
}

// One attempt to connect to the server's host on a port: the socket, or -1
// with errno set. A server takes a connection at once or refuses it; the
// system holds a connection to a stopped server in its queue, and once that
// queue is full the attempt would hang for minutes: it is given up after
// the server's silence, serving events meanwhile.
int connect_once(int port) {
  sockaddr_in address = av.address;
  address.sin_port = htons(static_cast<uint16_t>(port));
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return s;
  int err = errno;
  if (err == EINPROGRESS) {
    volatile int ready = 0;
    Outcome o = Outcome::EXPIRED;
    if (av.app) {
      const XtInputId in = XtAppAddInput(av.app, s, reinterpret_cast<XtPointer>(XtInputWriteMask), connect_ready,
                                         const_cast<int *>(&ready));
      o = wait_for([&ready] { return ready != 0; }, SERVER_SILENCE_MS);
      XtRemoveInput(in);
    } else {
      pollfd out{s, POLLOUT, 0};
      if (poll(&out, 1, static_cast<int>(SERVER_SILENCE_MS)) == 1) o = Outcome::DONE;
    }
    socklen_t len = sizeof err;
    if (o == Outcome::DONE && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return s;
    if (o != Outcome::DONE) err = o == Outcome::LEFT ? EINTR : ETIMEDOUT;
  }
  close(s);
  errno = err;
  return -1;
}

void attach(int s, bool shared) {
  av.socket = s;
  av.shared = shared;
  av.read_errors = 0;
  av.eof = false;
  av.server_ended = 0;
  av.framer.reset();
  av.input = XtAppAddInput(av.app, s, reinterpret_cast<XtPointer>(XtInputReadMask), socket_input, nullptr);
}

// Connects to the server on a port, in up to six attempts two seconds apart;
// when `may_start` and the first is refused, starts the server and goes on
// with the port it took.
bool connect_port(int port, bool may_start) {
  bool own = !may_start;
  for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
    const int s = connect_once(port);
    if (s >= 0) {
      attach(s, !own);
      return true;
    }
    if (errno == EINTR) break;   // the user ended the run
    if (attempt == 0 && errno == ECONNREFUSED && may_start) {
      std::string why;
      if (!start_server(why)) break;
      port = av.served_port;
      own = true;
      continue;   // the started server listens by now
    }
    if (attempt + 1 < CONNECT_ATTEMPTS && !pause_ms(RETRY_PAUSE_MS)) break;
  }
  return false;
}

// Whether a running server of this user and display listens on the
// standard port: a stand-alone one, started by hand for the clients of its
// display. Anything else there (another program of this user among them)
// is passed over.
bool standard_is_ours(int port, const std::string &display) {
  return av_port_peer(port, display) == AvPeer::OURS && av_port_serves_media(port);
}

bool connect_server() {
  if (av.socket >= 0) return true;
  if (!resolve_host()) return false;
  const int standard = mm_server_port();
  // The server this program started, still running: its connection was lost.
  if (av.server_pid > 0 && av.served_port > 0) {
    if (connect_port(av.served_port, false)) return true;
    disconnect();
    return false;
  }
  // A server on this machine is looked at before it is used: one of another
  // display would be handed windows it cannot draw into, one of another user
  // would play this user's files, and another program on its port would
  // never answer. Without one of its own, the client starts one for itself,
  // which listens on a port the system picks (so that other programs on the
  // standard ports, servers started at the same moment for other displays
  // among them, are no hindrance) and names it in its call-back.
  // A server there that turned this program away or fell silent is passed
  // over the same way.
  const bool local = av.address.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && av.display;
  if (local) {
    const std::string display = DisplayString(av.display);
    if (av.standard_unfit || av_port_peer(standard, display) != AvPeer::UNKNOWN) {
      if (!av.standard_unfit && standard_is_ours(standard, display)) {
        const int s = connect_once(standard);
        // Looked at again once connected: the one looked at before may have
        // ended and another program taken its port meanwhile.
        if (s >= 0 && standard_is_ours(standard, display)) {
          attach(s, true);
          return true;
        }
        if (s >= 0) close(s);
        // Its queue of connections is full and nothing takes them: stopped.
        else if (errno == ETIMEDOUT) av.standard_unfit = true;
      }
      std::string why;
      if (start_server(why) && connect_port(av.served_port, false)) return true;
      disconnect();
      return false;
    }
  }
  // Another host's server, or a machine that does not say who listens: the
  // standard port, the server started when nothing listens there. Another
  // host's that turned this program away has no stand-in.
  if (av.standard_unfit) return false;
  if (connect_port(standard, true)) return true;
  disconnect();
  return false;
}

void owe(const std::string &head) {
  if (av.owed.size() >= OWED_MAX) av.owed.erase(av.owed.begin());
  av.owed.push_back(head);
}

// The server fell silent: it is let go. One of this program's own is ended;
// the one on the standard port is passed over from now on. The next command
// line connects anew and sets the server and its devices up again.
void server_silent() {
  const bool own = !av.shared;
  disconnect();
  av.set_up = false;
  for (bool &d : av.device_init) d = false;
  av.silenced = true;
  if (own) end_own_server();
  else av.standard_unfit = true;
}

enum class Awaited {
  REPLY,      // a reply came
  GONE,       // the connection ended without one
  GIVEN_UP,   // the user ended the run, or a closing wait's time passed
  SILENT,     // the server owed an answer of its own and gave none
};

// Waits, serving X events, for the reply to the request just sent.
Awaited await_reply(bool server_verb) {
  auto answered = [] { return av.replied || av.socket < 0; };
  auto result = [] { return av.replied ? Awaited::REPLY : Awaited::GONE; };
  if (av.wait_limit_ms) {
    if (av.unanswered && !answered()) return Awaited::GIVEN_UP;
    const Outcome o = wait_for(answered, av.wait_limit_ms);
    if (o == Outcome::DONE) return result();
    if (o == Outcome::EXPIRED) {
      av.unanswered = true;
      if (server_verb) return Awaited::SILENT;
    }
    return Awaited::GIVEN_UP;
  }
  if (server_verb) {
    const Outcome o = wait_for(answered, SERVER_SILENCE_MS);
    if (o == Outcome::DONE) return result();
    return o == Outcome::EXPIRED ? Awaited::SILENT : Awaited::GIVEN_UP;
  }
  for (;;) {
    const bool probing = av.probing;
    const Outcome o =
        wait_for([probing] { return av.replied || av.socket < 0 || (probing && !av.probing); },
                 probing ? SERVER_SILENCE_MS : PROBE_AFTER_MS);
    if (answered()) break;
    if (o == Outcome::LEFT) return Awaited::GIVEN_UP;
    if (probing && !av.probing) continue;   // the server is there: the driver works on
    if (probing || !send_message(av.socket, std::to_string(getpid()) + " " + PROBE)) return Awaited::SILENT;
    av.probing = true;
  }
  return result();
}

std::vector<std::string> words_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

int send_line(Display *display, const std::string &line, char *reply, int size);

bool prepare(Display *display, const std::string &command) {
  bool any_forced = false;
  for (bool f : av.forced) any_forced |= f;
  if ((!av.set_up && !command.empty()) || any_forced) {
    char scratch[MM_READ_MAX];
    if (!send_line(display, "avhost binary " + av.binary_dir, scratch, sizeof scratch)) return false;
    if (!send_line(display, "avhost source " + av.source_dir, scratch, sizeof scratch)) return false;
    send_line(display, "avhost init " + av.source_dir, scratch, sizeof scratch);
    // A server that fell silent meanwhile was let go: the next line sets
    // another up.
    av.set_up = av.socket >= 0;
  }
  std::vector<std::string> words = words_of(command);
  std::string first = words.empty() ? "" : words[0];
  // A command that is itself its device's initialisation (with a window or
  // another argument) initialises it: a bare one sent before it would take
  // its place, for a driver answers a second init without looking at it.
  const bool is_init = words.size() > 1 && strcasecmp(words[1].c_str(), "init") == 0;
  for (int i = 0; i < INIT_DEVICES; ++i) {
    if ((!av.device_init[i] && first == init_order[i]) || av.forced[i]) {
      char scratch[MM_READ_MAX];
      if (!(is_init && first == init_order[i]))
        send_line(display, std::string(init_order[i]) + " init", scratch, sizeof scratch);
      av.device_init[i] = av.set_up;
      av.forced[i] = false;
    }
  }
  return true;
}

int send_line(Display *display, const std::string &line, char *reply, int size) {
  if (av.busy) {
    copy_out(reply, size, "AVHOST BUSY");
    return 0;
  }
  std::string copy = line;
  char *parts[MAX_COMMANDS + 1] = {};
  int n = str2tokens(copy.data(), "|", parts, MAX_COMMANDS + 1);
  if (n <= 0) {
    copy_out(reply, size, "(null) command");
    return 0;
  }
  av.busy = true;
  std::string joined;
  int ok = 1;
  // The commands of a line build on each other (a source before its play):
  // the first that fails ends the line, and its failure is the last reply.
  for (int i = 0; i < MAX_COMMANDS && parts[i] && ok; ++i) {
    char one[MM_READ_MAX] = "";
    if (!call_avhost_command(display, parts[i], one, sizeof one)) ok = 0;
    if (i) joined += " | ";
    joined += one;
  }
  av.busy = false;
  copy_out(reply, size, joined);
  return ok;
}

}  // namespace

int call_avhost_init(Display *display, const char *root) {
  if (av.initialised) return 1;
  av.initialised = true;
  av.display = display;
  av.app = display ? XtDisplayToApplicationContext(display) : nullptr;
  for (Device &d : devices) d.completions.clear();
  if (root && *root) {
    std::string dir = root;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() > DIR_MAX) dir.resize(DIR_MAX);
    av.source_dir = dir;
    av.binary_dir = dir + "/../bin";
    if (std::getenv("MMAUDIO")) av.forced[INIT_AUDIO] = true;
    if (std::getenv("MMCDAUDIO")) av.forced[INIT_CDAUDIO] = true;
    if (std::getenv("MMMOVIE")) av.forced[INIT_OVERLAY] = av.forced[INIT_PLAYER] = true;
    prepare(display, "");
  }
  return 1;
}

int call_avhost(Display *display, const char *command, char *reply, int size) {
  std::string line = command ? command : "";
  if (!av.busy) av.silenced = false;
  if (!prepare(display, line)) return 0;
  return send_line(display, line, reply, size);
}

namespace {

std::string failure(const std::string &head, const char *text) {
  return mm_failure_text(mm_read_reply(mm_format_reply(-2, head, "1", text)));
}

// Sends one command on the connection and interprets its reply.
// `turned_away` is set when the server did not take this program as its
// client: it said it is full, closed the connection, or said nothing.
int exchange(const std::string &text, const std::vector<std::string> &words, char *reply, int size,
             bool *turned_away) {
  auto away = [turned_away] {
    if (turned_away) *turned_away = true;
  };
  if (av.disabled) {
    copy_out(reply, size, "Multimedia Is Disabled");
    return 0;
  }
  if (av.socket < 0 && av.silenced) {
    copy_out(reply, size, failure("avhost", "Not Answering"));
    return 0;
  }
  if (av.socket < 0) {
    copy_out(reply, size, "avhost Not Connected");
    av.disabled = true;
    return 0;
  }
  av.reply.clear();
  av.replied = 0;
  std::string request = std::to_string(getpid()) + " " + text;
  if (!send_message(av.socket, request)) {
    copy_out(reply, size, std::string("Error Writing To avhost\n   ") + std::strerror(errno));
    away();
    return 0;
  }
  if (av.terminating && words.size() > 1 && words[0] == "avhost" && words[1] == "term") {
    copy_out(reply, size, mm_format_reply(-2, "avhost", "0", nullptr));
    return 1;
  }
  const Awaited awaited = await_reply(words[0] == "avhost");
  // The answer to a question whether the server is there is still to come.
  if (av.probing) {
    owe("avhost");
    av.probing = false;
  }
  switch (awaited) {
    case Awaited::REPLY:
      break;
    case Awaited::GONE:
      copy_out(reply, size, "avhost Not Connected");
      away();
      return 0;
    case Awaited::GIVEN_UP:
      // The reply still comes and must not pass for the next command's.
      owe(words[0]);
      copy_out(reply, size, failure(words[0], "No Reply"));
      return 0;
    case Awaited::SILENT:
      server_silent();
      copy_out(reply, size, failure("avhost", "Not Answering"));
      away();
      return 0;
  }
  // The server that was started has ended while this command waited.
  if (av.server_ended && !av.terminating) {
    copy_out(reply, size, mm_failure_text(mm_read_reply(av.reply)));
    return 0;
  }
  MMReply r = mm_read_reply(av.reply);
  if (r.ok) {
    copy_out(reply, size, r.text);
    return 1;
  }
  const std::string said = r.text.substr(std::min(r.text.find_first_not_of(' '), r.text.size()));
  if (r.head == "avhost" && (said == "Too Many Multimedia Users" || said == "Too Many Input Errors")) away();
  copy_out(reply, size, mm_failure_text(r));
  return 0;
}

// "avhost binary" connects first. A server of this user and display on the
// standard port may turn the program away (its five places are taken),
// close on it or not answer at all (stopped, or hung): the program then
// plays through a server of its own, as when another program holds the
// port.
int bind_server(const std::string &text, const std::vector<std::string> &words, char *reply, int size) {
  for (int attempt = 0;; ++attempt) {
    if (!connect_server()) {
      copy_out(reply, size, "");
      return 0;
    }
    const bool shared = av.shared;
    bool turned_away = false;
    const int ok = exchange(text, words, reply, size, &turned_away);
    if (ok || !turned_away || !shared || attempt > 0) return ok;
    av.standard_unfit = true;
    av.silenced = false;
    disconnect();
  }
}

}  // namespace

int call_avhost_command(Display *, const char *command, char *reply, int size) {
  std::string text = command ? command : "";
  if (text.size() >= MM_READ_MAX) {
    copy_out(reply, size, "Command String Too Long");
    return 0;
  }
  std::vector<std::string> words = words_of(text);
  if (words.empty()) {
    copy_out(reply, size, "(null) command");
    return 0;
  }
  if (words[0] == "avhost" && words.size() > 1) {
    if (words[1] == "term") av.terminating = true;
    if (words[1] == "binary") {
      av.binary_dir = words.size() > 2 ? words[2].substr(0, DIR_MAX) : "";
      return bind_server(text, words, reply, size);
    }
  }
  return exchange(text, words, reply, size, nullptr);
}

void call_avhost_closing(int on) {
  static int depth = 0;
  static unsigned long before = 0;
  if (on) {
    if (depth++ == 0) {
      before = av.wait_limit_ms;
      av.wait_limit_ms = CLOSING_WAIT_MS;
    }
  } else if (depth > 0 && --depth == 0) {
    av.wait_limit_ms = before;
  }
}

int call_avhost_stop(Display *display) {
  if (!av.set_up) return 0;
  if (!display) display = av.display;
  ClosingWaits closing;
  char scratch[MM_READ_MAX];
  for (int i = 0; i < INIT_DEVICES; ++i)
    if (av.device_init[i]) send_line(display, std::string(init_order[i]) + " stop", scratch, sizeof scratch);
  return send_line(display, "avhost stop", scratch, sizeof scratch);
}

void call_avhost_quit(Display *display) {
  // A connection whose set-up failed half way is ended all the same.
  if (av.set_up || av.socket >= 0) {
    call_avhost_stop(display);
    ClosingWaits closing;
    char scratch[MM_READ_MAX];
    for (int i = 0; i < INIT_DEVICES; ++i)
      if (av.device_init[i]) send_line(display, std::string(init_order[i]) + " term", scratch, sizeof scratch);
    send_line(display, "avhost term", scratch, sizeof scratch);
    // The server closes the connection when it has dropped this client;
    // one that has left commands unanswered is not waited for.
    if (!av.unanswered && av.owed.empty()) wait_for([] { return av.socket < 0 || av.eof; }, QUIT_WAIT_MS);
    disconnect();
    av.set_up = false;
    for (bool &d : av.device_init) d = false;
  }
  // The server this program started goes with it, whatever other clients
  // it serves.
  await_server_end();
  close_listener();
}

int register_complete_cb(Display *, int handle, const char *device, AvCompleteProc callback) {
  for (Device &d : devices) {
    if (!device || std::strcmp(device, d.name) != 0) continue;
    if (callback) {
      d.completions.push_back({handle, callback});
      return 1;
    }
    for (auto it = d.completions.begin(); it != d.completions.end(); ++it)
      if (it->handle == handle) {
        d.completions.erase(it);
        return 1;
      }
    return 0;
  }
  return 0;
}
