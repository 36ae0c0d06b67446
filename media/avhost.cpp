// avhost: the media server. An X Toolkit program without a window that
// serves up to five clients on a loopback TCP port, answers its own verbs and
// hands every device command to a driver program (one process per kind of
// device, started on first use) over a pair of pipes, relaying the driver's
// replies and completions to the client that asked. Started by a client, it
// listens on a port the system picks, names it in its call-back and ends
// with that client; started stand-alone (-s), it listens on the standard
// port and serves until it is killed.
#include <X11/Intrinsic.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/mainguard.h"
#include "lib/mmproto.h"
#include "lib/savefile.h"
#include "lib/sigreg.h"
#include "media/mmdriver.h"
#include "media/xstart.h"

namespace {

// Replies a client has not taken yet, beyond what its socket holds. A client
// that reads has a reply or two here at most (it reads each answer before it
// asks again, and completions are short); one that has stopped reading is
// dropped when its replies pass this, rather than have the server wait for
// it while the other clients wait for the server.
constexpr std::size_t MM_QUEUE_MAX = 64 * 1024;
// The system's own buffer for a client's replies (which it doubles). Left
// to itself it grows to megabytes for a client that does not read, and the
// bound above would decide nothing.
constexpr int MM_CLIENT_BUFFER = 32 * 1024;
// Commands a driver has not read yet, beyond what its pipe holds. A
// driver that reads keeps this empty but for a burst; one that has stopped
// reading makes the commands beyond it fail, rather than have the server
// wait for it.
constexpr std::size_t MM_DRIVER_QUEUE_MAX = 64 * 1024;
// Every client sends its first request as soon as it has connected. A
// connection that has sent no whole request this long after it was accepted
// loses its slot: five that say nothing would hold every slot for ever.
constexpr unsigned long MM_FIRST_REQUEST_MS = 5000;
// A driver reads each command as soon as its loop is free, and no verb keeps
// it from its loop for long (a play goes on in the background, a play to a
// frame answers from the loop). One that leaves a command unread this long
// while it does no work at all (stopped, or blocked in a call that never
// returns) is hung: it is killed, what it owed is answered, and its devices
// start a new driver at their next command.
constexpr auto DRIVER_TAKE_LIMIT = std::chrono::seconds(15);
// A driver stopped (as by Control+Z) with a command read and not answered
// is hung once stopped this long. How often the commands drivers have not
// read yet, and those not answered, are looked at.
constexpr unsigned long DRIVER_CHECK_MS = 1000;
// The most a driver has to end once the server shuts down; one that is
// stopped or hung then is killed.
constexpr auto DRIVER_END_GRACE = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

struct MMClient {
  int id = 0;              // the client's process id, from its first numbered request
  int socket = -1;
  XtInputId input = 0;
  int read_errors = 0;
  // The number the client's commands carry through the driver pipes. It stays
  // the client's while it is connected, whatever slot it moves to, so a reply
  // reaches the client that asked or nobody.
  int serial = 0;
  MMFramer framer = MMFramer();
  bool spoken = false;          // a whole request has come
  XtIntervalId silence = 0;     // the first request's time limit
  std::string unsent;           // replies (with their NULs) the socket has not taken
  XtInputId output = 0;         // waiting for room while `unsent` holds something
  bool overflowed = false;      // to be dropped at the loop's next turn
};

struct MMDriverEntry {
  char device[MM_NAME_MAX + 1] = "";
  char program[MM_NAME_MAX + 1] = "";
  int to_driver[2] = {-1, -1};
  int from_driver[2] = {-1, -1};
  int pid = -1;
  XtInputId input = 0;
  bool has_input = false;
  bool shared = false;
};

struct DeviceProgram {
  const char *device;
  const char *program;
};
const DeviceProgram programs[] = {
    {"Audio", "aurix"}, {"Player", "vistor"}, {"Overlay", "vistor"}, {"CDAudio", "diskel"}};

XtAppContext app;
Display *display;
MMClient clients[MM_MAX_CLIENTS];
int client_count = 0;
int next_serial = 0;
MMDriverEntry drivers[MM_MAX_DRIVERS];
int driver_count = 0;
// Commands a driver process has not answered yet: (serial, device) in the
// order sent, by process id. A driver that dies owes each of them a reply.
std::map<int, std::vector<std::pair<int, std::string>>> pending;
// Whether a driver process takes its commands: the bytes it was given (into
// its pipe or the queue before it), where the commands it may not have read
// yet end, and since when the first of them has waited while the driver did
// no work (its main thread's processor time then).
struct DriverWatch {
  int read_end = -1;   // the command pipe's read end, which the server holds too
  int write_end = -1;
  unsigned long long given = 0;
  std::deque<unsigned long long> unread;
  Clock::time_point idle_since{};
  unsigned long long cpu = 0;
  // Since when it has been seen stopped with every command read and an
  // answer still owed; unset: not so.
  std::optional<Clock::time_point> stopped_since;
};
std::map<int, DriverWatch> watches;   // by process id
XtIntervalId check_timer = 0;
std::map<int, MMFramer> driver_framers;   // by reply descriptor
// Bytes of commands (with their NULs) a driver's pipe has not taken yet, by
// the pipe's write end, and the registration that waits for room in it.
struct DriverQueue {
  std::string unsent;
  XtInputId output = 0;
};
std::map<int, DriverQueue> driver_queues;

int listen_socket = -1;
XtInputId listen_input = 0;
int callback_socket = -1;
int callback_port = 0;   // 0: the first call-back port of the standard one
bool standalone = false;
int current_slot = -1;
std::string binary_dir, source_dir, init_dir;

void mm_client_gone();

int slot_of_serial(int serial) {
  for (int i = 0; i < client_count; ++i)
    if (clients[i].serial == serial) return i;
  return -1;
}

XtPointer as_data(int serial) { return reinterpret_cast<XtPointer>(static_cast<intptr_t>(serial)); }
int serial_of(XtPointer data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }

// As much of the bytes as the socket takes now: the count, or -1 when the
// connection is broken (its end is read, and the client dropped, next).
ssize_t send_now(int fd, const char *bytes, std::size_t n) {
  for (;;) {
    ssize_t sent = send(fd, bytes, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

void client_left(int slot);

void drop_overflowed(XtPointer data, XtIntervalId *) {
  int slot = slot_of_serial(serial_of(data));
  if (slot >= 0 && clients[slot].overflowed) client_left(slot);
}

void client_writable(XtPointer data, int *, XtInputId *id) {
  int slot = slot_of_serial(serial_of(data));
  if (slot < 0) {
    mm_remove_input(*id);
    return;
  }
  MMClient &c = clients[slot];
  ssize_t n = send_now(c.socket, c.unsent.data(), c.unsent.size());
  if (n < 0) c.unsent.clear();
  else c.unsent.erase(0, static_cast<std::size_t>(n));
  if (c.unsent.empty()) {
    mm_remove_input(c.output);
    c.output = 0;
  }
}

// Writes a message with its NUL to a client without waiting for it: what
// its socket does not take now waits in its queue and goes as room comes.
// A client whose queue would pass the bound is dropped at the loop's next
// turn (not here: the request being handled may be its own).
bool client_send(int slot, const std::string &text) {
  MMClient &c = clients[slot];
  if (c.overflowed) return false;
  const std::size_t size = text.size() + 1;
  std::size_t done = 0;
  if (c.unsent.empty()) {
    ssize_t n = send_now(c.socket, text.c_str(), size);
    if (n < 0) return false;
    done = static_cast<std::size_t>(n);
  }
  if (done == size) return true;
  if (c.unsent.size() + (size - done) > MM_QUEUE_MAX) {
    c.overflowed = true;
    c.unsent.clear();
    if (c.output) mm_remove_input(c.output);
    c.output = 0;
    mm_add_timeout(0, drop_overflowed, as_data(c.serial));
    return false;
  }
  c.unsent.append(text.c_str() + done, size - done);
  if (!c.output) c.output = mm_add_output(c.socket, client_writable, as_data(c.serial));
  return true;
}

// The driver library's replies: to a client through its queue; to a
// connection that is turned away (and so has nothing waiting), at once or
// not at all.
bool write_reply(int fd, const std::string &line) {
  for (int i = 0; i < client_count; ++i)
    if (clients[i].socket == fd) return client_send(i, line);
  return send_now(fd, line.c_str(), line.size() + 1) == static_cast<ssize_t>(line.size() + 1);
}

void reply_to_slot(int slot, const char *head, const char *code, const char *text) {
  if (slot < 0 || slot >= client_count) return;
  SetParent_fd(clients[slot].socket);
  if (text) WriteParent("avhost", head, code, "%s", text);
  else WriteParent("avhost", head, code, nullptr);
}

void reply(const char *head, const char *code, const std::string &text) {
  reply_to_slot(current_slot, head, code, text.c_str());
}

// A directory or program the server may run drivers from: owned by the
// server's user or by root and writable by nobody else, so that no other
// user can put a program there for the server to start.
bool trusted(const std::string &path, bool directory) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (directory != S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The root directory keeps its only slash.
std::string without_trailing_slash(const char *dir) {
  std::string d = dir ? dir : "";
  if (d.size() > 1 && d.back() == '/') d.pop_back();
  return d;
}

int answer_path(const std::string &dir, bool valid) {
  if (valid) return WriteParent("avhost", "avhost", "0", nullptr);
  return WriteParent("avhost", "avhost", "1", "Invalid Path\n   %s", dir.c_str());
}

int verb_source(char **words) {
  source_dir = without_trailing_slash(words[2]);
  return answer_path(source_dir, valid_path(source_dir.c_str()));
}

int verb_binary(char **words) {
  binary_dir = words[2] && *words[2] ? words[2] : ".";
  std::string d = binary_dir;
  if (d.size() > 1 && d.back() == '/') d.pop_back();
  return answer_path(binary_dir, valid_path(d.c_str()) && trusted(d, true));
}

int verb_init(char **words) {
  if (client_count >= 2) return WriteParent("avhost", "avhost", "0", nullptr);
  init_dir = without_trailing_slash(words[2]);
  return answer_path(init_dir, valid_path(init_dir.c_str()));
}

int verb_stop(char **) { return WriteParent("avhost", "avhost", "0", nullptr); }

void mm_drop_client(int slot);

int verb_term(char **) {
  if (current_slot >= 0) mm_drop_client(current_slot);
  current_slot = -1;
  if (client_count == 0 && !standalone) mm_client_gone();
  return 0;
}

MMCommandRow verbs[] = {{"source", verb_source}, {"binary", verb_binary}, {"init", verb_init},
                        {"term", verb_term},     {"stop", verb_stop},     {"", nullptr}};

void mm_drop_client(int slot) {
  if (slot < 0 || slot >= client_count) return;
  MMClient &c = clients[slot];
  if (c.input) mm_remove_input(c.input);
  if (c.output) mm_remove_input(c.output);
  if (c.silence) mm_remove_timeout(c.silence);
  // What is still queued gets one last chance, without waiting.
  if (!c.unsent.empty()) send_now(c.socket, c.unsent.data(), c.unsent.size());
  close(c.socket);
  for (int i = slot; i < client_count - 1; ++i) clients[i] = std::move(clients[i + 1]);
  --client_count;
  clients[client_count] = MMClient{};
}

// Whether a driver is still there (the child-exit signal is ignored at
// shutdown, so an ended driver is reaped at once and cannot be signalled).
bool running(int pid) { return kill(pid, 0) == 0; }

void shut_down() {
  signal(SIGCHLD, SIG_IGN);
  std::vector<int> ending;
  for (int i = 0; i < driver_count; ++i) {
    const int pid = drivers[i].pid;
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    // A stopped driver cannot end until it goes on.
    kill(pid, SIGCONT);
    ending.push_back(pid);
  }
  if (callback_socket >= 0) close(callback_socket);
  if (listen_input) mm_remove_input(listen_input);
  close(listen_socket);
  // The drivers have the server's pause to end; one that has not ended by
  // then (stuck in a call that never returns) is killed, so that none
  // outlives its server. A stopped one is killed too.
  auto left = [&] {
    std::erase_if(ending, [](int pid) { return !running(pid); });
    return !ending.empty();
  };
  const Clock::time_point until = Clock::now() + DRIVER_END_GRACE;
  while (left() && Clock::now() < until) usleep(20000);
  for (int pid : ending) kill(pid, SIGKILL);
  for (int i = 0; i < 50 && left(); ++i) usleep(20000);
  std::exit(0);
}

// The last client has gone (by its "term", or its connection ended): a
// server that a client started has nobody left to serve.
void mm_client_gone() {
  if (client_count == 0) shut_down();
}

// The program that started the server has ended: the server ends with it,
// whatever other clients do. Once it has gone nothing ends a server that
// others keep busy, and it was started for that program alone.
void starter_gone() { shut_down(); }

void forget_driver_queue(int fd) {
  auto q = driver_queues.find(fd);
  if (q == driver_queues.end()) return;
  if (q->second.output) mm_remove_input(q->second.output);
  driver_queues.erase(q);
}

void driver_writable(XtPointer data, int *, XtInputId *) {
  const int fd = static_cast<int>(reinterpret_cast<intptr_t>(data));
  auto found = driver_queues.find(fd);
  if (found == driver_queues.end()) return;
  DriverQueue &q = found->second;
  ssize_t n;
  do n = write(fd, q.unsent.data(), q.unsent.size());
  while (n < 0 && errno == EINTR);
  if (n > 0) q.unsent.erase(0, static_cast<std::size_t>(n));
  // A driver gone (its end closed) is seen when it is reaped; what it was
  // owed is answered then.
  else if (errno != EAGAIN) q.unsent.clear();
  if (q.unsent.empty()) forget_driver_queue(fd);
}

// Writes a command with its NUL to a driver without waiting for it: what
// the pipe does not take now waits and goes as room comes. False (errno
// set) when the command cannot be taken: the driver is gone, or so much
// waits already that it has stopped reading.
bool driver_send(int fd, const std::string &command) {
  const std::size_t size = command.size() + 1;
  std::size_t done = 0;
  auto q = driver_queues.find(fd);
  if (q == driver_queues.end()) {
    ssize_t n;
    do n = write(fd, command.c_str(), size);
    while (n < 0 && errno == EINTR);
    if (n < 0 && errno != EAGAIN) return false;
    done = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (done == size) return true;
    q = driver_queues.emplace(fd, DriverQueue{}).first;
  }
  if (q->second.unsent.size() + (size - done) > MM_DRIVER_QUEUE_MAX) {
    errno = EAGAIN;
    return false;
  }
  q->second.unsent.append(command.c_str() + done, size - done);
  if (!q->second.output)
    q->second.output = mm_add_output(fd, driver_writable, reinterpret_cast<XtPointer>(static_cast<intptr_t>(fd)));
  return true;
}

// A driver process has ended: its devices answer "Unknown Command" from now
// on, and every command it still owed an answer gets one.
void driver_gone(int, int pid, int) {
  unregister_signal(SIGCHLD, pid);
  watches.erase(pid);
  bool closed = false;
  for (int i = 0; i < driver_count; ++i) {
    MMDriverEntry &e = drivers[i];
    if (e.pid != pid) continue;
    // Shared entries hold copies of one registration and one set of pipes.
    if (!closed) {
      if (e.has_input) mm_remove_input(e.input);
      for (int fd : {e.to_driver[0], e.to_driver[1], e.from_driver[0], e.from_driver[1]})
        if (fd >= 0) close(fd);
      driver_framers.erase(e.from_driver[0]);
      forget_driver_queue(e.to_driver[1]);
      closed = true;
    }
    e.has_input = false;
    e.pid = -1;
    e.to_driver[0] = e.to_driver[1] = e.from_driver[0] = e.from_driver[1] = -1;
  }
  auto owed = pending.find(pid);
  if (owed == pending.end()) return;
  for (const auto &[serial, device] : owed->second)
    reply_to_slot(slot_of_serial(serial), device.c_str(), "1", ("Unknown Command (" + device + ")").c_str());
  pending.erase(owed);
}

// A driver's main thread: whether it is stopped, and the processor time it
// has used (clock ticks). False when the process has gone.
bool driver_activity(int pid, bool *stopped, unsigned long long *ticks) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, pid);
  FILE *f = std::fopen(path, "re");
  if (!f) return false;
  char stat[1024];
  const std::size_t n = std::fread(stat, 1, sizeof stat - 1, f);
  std::fclose(f);
  stat[n] = '\0';
  // "pid (name) state ...": the name may hold anything; the state follows
  // its last ')', the user and system times are the 12th and 13th fields
  // after it.
  const char *close = std::strrchr(stat, ')');
  char state = 0;
  unsigned long long user = 0, system = 0;
  if (!close || std::sscanf(close + 1, " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &state, &user,
                            &system) != 3)
    return false;
  *stopped = state == 'T' || state == 't';
  *ticks = user + system;
  return true;
}

// Bytes of its commands the driver has read: what went into its pipe less
// what the pipe still holds.
unsigned long long taken(const DriverWatch &w) {
  int in_pipe = 0;
  if (ioctl(w.read_end, FIONREAD, &in_pipe) != 0) in_pipe = 0;
  auto q = driver_queues.find(w.write_end);
  const unsigned long long queued = q == driver_queues.end() ? 0 : q->second.unsent.size();
  return w.given - queued - static_cast<unsigned long long>(in_pipe);
}

void check_drivers(XtPointer, XtIntervalId *);

// Whether the driver owes an answer to a command it was given.
bool owes(int pid) {
  const auto it = pending.find(pid);
  return it != pending.end() && !it->second.empty();
}

void arm_driver_check() {
  if (check_timer) return;
  for (const auto &[pid, w] : watches)
    if (!w.unread.empty() || owes(pid)) {
      check_timer = mm_add_timeout(DRIVER_CHECK_MS, check_drivers, nullptr);
      return;
    }
}

// A command (with its NUL) was given to the driver.
void note_given(int pid, const MMDriverEntry &e, std::size_t bytes) {
  DriverWatch &w = watches[pid];
  w.read_end = e.to_driver[0];
  w.write_end = e.to_driver[1];
  w.given += bytes;
  if (w.unread.empty()) {
    w.idle_since = Clock::now();
    bool stopped;
    if (!driver_activity(pid, &stopped, &w.cpu)) w.cpu = 0;
  }
  w.unread.push_back(w.given);
  arm_driver_check();
}

// The driver is hung: every command it owed gets its answer, its devices
// are forgotten (their next command starts a new driver), and it is killed;
// it is reaped as any driver that ends.
void driver_hung(int pid) {
  watches.erase(pid);
  bool closed = false;
  int kept = 0;
  for (int i = 0; i < driver_count; ++i) {
    MMDriverEntry &e = drivers[i];
    if (e.pid != pid) {
      drivers[kept++] = e;
      continue;
    }
    if (!closed) {
      if (e.has_input) mm_remove_input(e.input);
      for (int fd : {e.to_driver[0], e.to_driver[1], e.from_driver[0], e.from_driver[1]})
        if (fd >= 0) close(fd);
      driver_framers.erase(e.from_driver[0]);
      forget_driver_queue(e.to_driver[1]);
      closed = true;
    }
  }
  for (int i = kept; i < driver_count; ++i) drivers[i] = MMDriverEntry{};
  driver_count = kept;
  kill(pid, SIGKILL);
  auto owed = pending.find(pid);
  if (owed == pending.end()) return;
  const auto answers = std::move(owed->second);
  pending.erase(owed);
  for (const auto &[serial, device] : answers)
    reply_to_slot(slot_of_serial(serial), device.c_str(), "1", "Driver Not Answering");
}

void check_drivers(XtPointer, XtIntervalId *) {
  check_timer = 0;
  const Clock::time_point now = Clock::now();
  std::vector<int> hung;
  for (auto &[pid, w] : watches) {
    const unsigned long long read = taken(w);
    bool progress = false;
    while (!w.unread.empty() && w.unread.front() <= read) {
      w.unread.pop_front();
      progress = true;
    }
    bool stopped = false;
    unsigned long long ticks = 0;
    if (w.unread.empty()) {
      // Every command read: one it still owes an answer for may take as
      // long as it takes (a driver may wait in a call for its device), but
      // not while the driver is stopped.
      if (!owes(pid) || !driver_activity(pid, &stopped, &ticks) || !stopped)
        w.stopped_since.reset();
      else if (!w.stopped_since)
        w.stopped_since = now;
      else if (now - *w.stopped_since >= DRIVER_TAKE_LIMIT)
        hung.push_back(pid);
      continue;
    }
    w.stopped_since.reset();
    if (!driver_activity(pid, &stopped, &ticks)) continue;   // gone: reaped soon
    if (progress || (!stopped && ticks != w.cpu)) {
      // It reads, or it works on what it read: it is not hung.
      w.idle_since = now;
      w.cpu = ticks;
    } else if (now - w.idle_since >= DRIVER_TAKE_LIMIT) {
      hung.push_back(pid);
    }
  }
  for (int pid : hung) driver_hung(pid);
  arm_driver_check();
}

void relay(std::string &message, int pid) {
  int serial = stripMMhandle(message);
  MMReply r = mm_read_reply(message);
  if (!(r.code == "3" && r.head.rfind("playasync", 0) == 0)) {
    auto &owed = pending[pid];
    for (auto it = owed.begin(); it != owed.end(); ++it)
      if (it->first == serial) {
        owed.erase(it);
        break;
      }
  }
  int slot = slot_of_serial(serial);
  if (serial < 0 || slot < 0) return;   // the client has gone
  client_send(slot, message);
}

void mm_driver_input(XtPointer data, int *fd, XtInputId *id) {
  int pid = static_cast<int>(reinterpret_cast<intptr_t>(data));
  char buf[MM_READ_MAX];
  ssize_t n = read(*fd, buf, sizeof buf);
  if (n == 0) {
    // The driver closed its end; its exit is handled when it is reaped.
    mm_remove_input(*id);
    for (int i = 0; i < driver_count; ++i)
      if (drivers[i].from_driver[0] == *fd) drivers[i].has_input = false;
    return;
  }
  if (n < 0) return;
  driver_framers[*fd].feed(buf, static_cast<std::size_t>(n), [&](std::string &m) { relay(m, pid); });
}

// Moves a descriptor above the ones a driver gets (4, 5 and the range the
// child closes), so that placing 4 and 5 cannot overwrite the other end.
int high_fd(int fd) {
  int h = fcntl(fd, F_DUPFD_CLOEXEC, 20);
  close(fd);
  return h;
}

int mm_start_driver(const char *target) {
  const DeviceProgram *found = nullptr;
  for (const DeviceProgram &p : programs)
    if (strcasecmp(p.device, target) == 0) found = &p;
  if (!found) {
    reply("avhost", "1", std::string("Driver For '") + target + "' Not Implemented\n");
    return -1;
  }
  for (int i = 0; i < driver_count; ++i) {
    if (std::strcmp(drivers[i].program, found->program) != 0) continue;
    if (driver_count >= MM_MAX_DRIVERS) {
      reply("avhost", "1", "too many MM driver entries");
      return -1;
    }
    MMDriverEntry &copy = drivers[driver_count];
    copy = drivers[i];
    copy.shared = true;
    std::snprintf(copy.device, sizeof copy.device, "%s", target);
    return driver_count++;
  }
  std::string path = binary_dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += found->program;
  if (driver_count >= MM_MAX_DRIVERS) {
    reply("avhost", "1", "too many MM driver entries");
    return -1;
  }
  // A start that fails says why and leaves no entry behind: the device is
  // started afresh by its next command (the driver directory may have been
  // mended meanwhile), for this client and every other.
  auto failed = [](const std::string &why) {
    reply("avhost", "1", why);
    return -1;
  };
  if (access(path.c_str(), X_OK) != 0) return failed("Could not access " + path + "\n");
  std::string dir = binary_dir.empty() ? "." : binary_dir;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!trusted(dir, true) || !trusted(path, false)) return failed("Invalid Path\n   " + path);
  int to[2], from[2], exec_report[2];
  if (pipe2(to, O_CLOEXEC) != 0)
    return failed(std::string("to_driver Pipe allocation failed\n...") + std::strerror(errno));
  if (pipe2(from, O_CLOEXEC) != 0) {
    int err = errno;
    close(to[0]);
    close(to[1]);
    return failed(std::string("from_pipe Pipe allocation failed\n...") + std::strerror(err));
  }
  // Closed by a successful exec; a failed one writes its error there.
  if (pipe2(exec_report, O_CLOEXEC) != 0) exec_report[0] = exec_report[1] = -1;
  for (int *fd : {&to[0], &to[1], &from[0], &from[1], &exec_report[0], &exec_report[1]})
    if (*fd >= 0) *fd = high_fd(*fd);
  // A driver that stops reading its commands must not stop the server.
  fcntl(to[1], F_SETFL, fcntl(to[1], F_GETFL) | O_NONBLOCK);
  auto close_all = [&] {
    for (int fd : {to[0], to[1], from[0], from[1], exec_report[0], exec_report[1]})
      if (fd >= 0) close(fd);
  };
  const pid_t server = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close_all();
    return failed(std::string("Fork Failure: ") + std::strerror(err));
  }
  if (pid == 0) {
    // A driver ends with its server however the server ends (killed with
    // signal 9 among them): it is killed, so that it cannot be left
    // behind, stopped or stuck, as a child of init. The server may have
    // ended before the request took hold.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(1);
    dup2(to[0], 4);
    dup2(from[1], 5);
    for (int fd = 6; fd < 20; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    CVdefault_file_size_signal();
    const char *name = DisplayString(display);
    execl(path.c_str(), path.c_str(), "-d", name, static_cast<char *>(nullptr));
    int err = errno;
    if (exec_report[1] >= 0) {
      ssize_t w = write(exec_report[1], &err, sizeof err);
      (void)w;
    }
    _exit(1);
  }
  int exec_error = 0;
  if (exec_report[1] >= 0) {
    close(exec_report[1]);
    exec_report[1] = -1;
    ssize_t n;
    do n = read(exec_report[0], &exec_error, sizeof exec_error);
    while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;
    close(exec_report[0]);
    exec_report[0] = -1;
  }
  if (exec_error != 0 || kill(pid, 0) != 0) {
    if (exec_error != 0) waitpid(pid, nullptr, 0);
    close_all();
    return failed("Execution Failed For " + path + "\n");
  }
  int index = driver_count++;
  MMDriverEntry &e = drivers[index];
  e = MMDriverEntry{};
  std::snprintf(e.device, sizeof e.device, "%s", target);
  std::snprintf(e.program, sizeof e.program, "%s", found->program);
  register_signal(SIGCHLD, pid, driver_gone, index);
  e.input = mm_add_input(from[0], mm_driver_input, reinterpret_cast<XtPointer>(static_cast<intptr_t>(pid)));
  e.has_input = true;
  e.to_driver[0] = to[0];
  e.to_driver[1] = to[1];
  e.from_driver[0] = from[0];
  e.from_driver[1] = from[1];
  e.pid = pid;
  return index;
}

void mm_send_to_driver(const std::string &request, MMDriverEntry &e) {
  int serial = clients[current_slot].serial;
  std::string command = std::to_string(serial) + " " + request;
  if (!driver_send(e.to_driver[1], command)) {
    const int err = errno;
    reply("avhost", "1", "Error Writing To MM Driver: " + command + "\n    " + std::strerror(err));
    return;
  }
  pending[e.pid].emplace_back(serial, e.device);
  note_given(e.pid, e, command.size() + 1);
}

void mm_dispatch(std::string &request) {
  std::string target = request.substr(0, request.find(' '));
  if (target.size() > MM_NAME_MAX) target.resize(MM_NAME_MAX);
  if (target == "avhost") {
    ExecCmd("avhost", request.c_str(), verbs, static_cast<int>(sizeof verbs / sizeof verbs[0]));
    return;
  }
  int index = -1;
  for (int i = 0; i < driver_count; ++i)
    if (target == drivers[i].device) {
      index = i;
      break;
    }
  if (index >= 0 && drivers[index].pid == -1) {
    reply(target.c_str(), "1", "Unknown Command (" + target + ")");
    return;
  }
  if (index < 0) {
    index = mm_start_driver(target.c_str());
    if (index < 0) return;
  }
  if (request.find("init") != std::string::npos && drivers[index].shared) {
    reply_to_slot(current_slot, request.c_str(), "0", nullptr);
    return;
  }
  mm_send_to_driver(request, drivers[index]);
}

void handle_request(int serial, std::string &text) {
  int slot = slot_of_serial(serial);
  if (slot < 0) return;   // an earlier request of the same read ended the client
  current_slot = slot;
  MMClient &c = clients[slot];
  if (c.overflowed) return;
  if (!c.spoken) {
    c.spoken = true;
    if (c.silence) mm_remove_timeout(c.silence);
    c.silence = 0;
  }
  SetParent_fd(c.socket);
  int id = stripMMhandle(text);
  if (c.id == 0 && id > 0) c.id = id;
  mm_dispatch(text);
  current_slot = -1;
}

// A connection has ended without "term": its program has gone (a killed
// program's connections end with it). When it was the last client that had
// made itself known, nobody is left to serve and the server ends now,
// rather than serve a client of another display or user that finds it
// later.
void client_left(int slot) {
  const bool known = clients[slot].id != 0;
  mm_drop_client(slot);
  if (known && client_count == 0 && !standalone) mm_client_gone();
}

void first_request_late(XtPointer data, XtIntervalId *) {
  int slot = slot_of_serial(serial_of(data));
  if (slot < 0) return;
  clients[slot].silence = 0;
  if (!clients[slot].spoken) client_left(slot);
}

void mm_client_input(XtPointer, int *fd, XtInputId *) {
  if (callback_socket >= 0) {
    close(callback_socket);
    callback_socket = -1;
  }
  int slot = -1;
  for (int i = 0; i < client_count; ++i)
    if (clients[i].socket == *fd) slot = i;
  if (slot < 0) {
    int s = accept4(listen_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) {
      std::fprintf(stderr, "accept Failure '%s'\n", std::strerror(errno));
      return;
    }
    if (client_count >= MM_MAX_CLIENTS) {
      SetParent_fd(s);
      WriteParent("avhost", "avhost", "1", "Too Many Multimedia Users");
      close(s);
      return;
    }
    int buffer = MM_CLIENT_BUFFER;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    // The new client's first request is read when it comes, like any other:
    // a client that connects and says nothing holds up no one, and loses
    // its slot when its time is up.
    MMClient &c = clients[client_count++];
    c = MMClient{};
    c.socket = s;
    c.serial = next_serial++;
    c.input = mm_add_input(s, mm_client_input, nullptr);
    c.silence = mm_add_timeout(MM_FIRST_REQUEST_MS, first_request_late, as_data(c.serial));
    return;
  }
  MMClient &c = clients[slot];
  if (c.overflowed) return;   // dropped at the loop's next turn
  char buf[MM_READ_MAX];
  ssize_t n = read(c.socket, buf, sizeof buf);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    if (++c.read_errors >= 3) client_left(slot);
    return;
  }
  if (n == 0) {
    client_left(slot);
    return;
  }
  c.read_errors = 0;
  int serial = c.serial;
  std::vector<std::string> requests;
  c.framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) { requests.push_back(m); });
  for (std::string &r : requests) handle_request(serial, r);
}

void reap_children(XtPointer, int *, XtInputId *) { sigreg_pump(); }

// The parent's death is told by a signal (which only writes to this pipe),
// so that a server whose starter died before it connected ends at once
// instead of at the next look of the watch.
int parent_death[2] = {-1, -1};

void on_parent_death(int) {
  char b = 1;
  ssize_t w = write(parent_death[1], &b, 1);
  (void)w;
}

void parent_died(XtPointer, int *fd, XtInputId *) {
  char b[16];
  ssize_t n = read(*fd, b, sizeof b);
  (void)n;
  mm_watch_now();
}

void watch_parent_death(pid_t parent) {
  if (pipe2(parent_death, O_CLOEXEC | O_NONBLOCK) != 0) return;
  mm_add_input(parent_death[0], parent_died, nullptr);
  signal(SIGUSR2, on_parent_death);
  prctl(PR_SET_PDEATHSIG, SIGUSR2);
  // Gone before the signal was asked for.
  if (getppid() != parent) on_parent_death(0);
}

// The lifeline: the read end of a pipe whose write end only the starter
// holds. It reaches its end when the starter ends, however it ends (killed
// with signal 9 among them), or lets its server go at its own end. -1 when
// the server was given none.
int lifeline = -1;

void lifeline_input(XtPointer, int *fd, XtInputId *id) {
  char b[64];
  const ssize_t n = read(*fd, b, sizeof b);
  if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) return;
  mm_remove_input(*id);
  starter_gone();
}

// Takes the lifeline the starter named in AVHOST_LIFELINE: a descriptor that
// must be the read end of a pipe (anything else was not given by a client,
// and is left alone). The drivers do not get it.
void take_lifeline() {
  const char *env = std::getenv("AVHOST_LIFELINE");
  if (!env) return;
  const std::string named = env;
  unsetenv("AVHOST_LIFELINE");
  char *end = nullptr;
  const long fd = std::strtol(named.c_str(), &end, 10);
  struct stat st;
  if (named.empty() || *end || fd < 3 || fd > 1023 || fstat(static_cast<int>(fd), &st) != 0 || !S_ISFIFO(st.st_mode) ||
      (fcntl(static_cast<int>(fd), F_GETFL) & O_ACCMODE) != O_RDONLY)
    return;
  lifeline = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 20);
  close(static_cast<int>(fd));
  if (lifeline < 0) return;
  fcntl(lifeline, F_SETFL, fcntl(lifeline, F_GETFL) | O_NONBLOCK);
  mm_add_input(lifeline, lifeline_input, nullptr);
}

// A listener on a loopback port (0: one the system picks); -1 with errno
// set when it cannot be had.
int listen_on(int port) { return mm_listen_loopback(port, MM_MAX_CLIENTS, false); }

// The port a listening socket has.
int port_of(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// How long a server waits for the program it called back to answer that it
// takes it as its own. The client answers as soon as its loop sees the
// call: this is only for a listener that is not a client and says nothing.
constexpr int CALLBACK_ANSWER_MS = 15000;

const char GIVE_S[] = "A media client starts avhost itself; to run the server by hand, give -s.\n";

// Tells the client that started the server that it is ready and where it
// listens, and waits for the client's answer that it takes it as its own
// server. Any other outcome (nobody listens, the listener closes, says
// something else, or nothing) is told on standard error: the server was not
// started by a client waiting for it, and ends.
bool call_back(int port, int listening, pid_t starter) {
  auto fail = [port](const std::string &why) {
    std::fprintf(stderr, "avhost: cannot call back the client that started it on port %d: %s\n%s", port, why.c_str(),
                 GIVE_S);
    if (callback_socket >= 0) close(callback_socket);
    callback_socket = -1;
    return false;
  };
  callback_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (callback_socket < 0) return fail(std::strerror(errno));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  // The client's call-back listener is on the loopback address.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(callback_socket, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      !mm_write_message(callback_socket, mm_callback_text(listening)))
    return fail(std::strerror(errno));
  // The answer is known to the byte (the starter's process id and two
  // words, with its NUL): the first byte that differs is another answer.
  const std::string expected = mm_callback_answer(starter) + std::string(1, '\0');
  std::size_t matched = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(CALLBACK_ANSWER_MS);
  while (matched < expected.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    // The starter may end meanwhile: then nobody is left to answer.
    pollfd p[2] = {{callback_socket, POLLIN, 0}, {lifeline, POLLIN, 0}};
    const int ready = left > 0 ? poll(p, lifeline >= 0 ? 2 : 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0 && p[1].revents && !p[0].revents) {
      char b[16];
      const ssize_t n = read(lifeline, b, sizeof b);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) starter_gone();
      continue;
    }
    if (ready <= 0)
      return fail("the program listening there did not answer within " + std::to_string(CALLBACK_ANSWER_MS / 1000) +
                  " s");
    char buf[64];
    const ssize_t n = read(callback_socket, buf, std::min(sizeof buf, expected.size() - matched));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("the program listening there closed the connection without answering");
    if (expected.compare(matched, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n)) != 0)
      return fail("the program listening there answered something else");
    matched += static_cast<std::size_t>(n);
  }
  close(callback_socket);
  callback_socket = -1;
  return true;
}

// The program that started the server. Its client names itself, since a
// starter killed before the server first asked would leave the server the
// child of whoever adopted it, watching that one instead; and the call-back
// port a dead starter held may meanwhile be another client's, so a call back
// that succeeds does not prove the starter lives.
pid_t starter() {
  const char *p = std::getenv("AVHOST_PARENT");
  char *end = nullptr;
  const long pid = p ? std::strtol(p, &end, 10) : 0;
  if (p && *p && *end == '\0' && pid > 1 && pid <= INT32_MAX) return static_cast<pid_t>(pid);
  return getppid();
}

const char USAGE[] =
    "Usage: avhost [X toolkit options] [-s] [-p PORT]\n"
    "The media server: serves up to five media clients on a loopback TCP port\n"
    "and runs a driver program (from the directory a client names) for each\n"
    "kind of device: aurix for Audio, vistor for Overlay and Player, diskel\n"
    "for CDAudio.\n"
    "  -s          stand-alone: listen on the standard port (4660, or\n"
    "              AVHOST_PORT) and serve until killed\n"
    "  -p PORT     started by a client: call it back on PORT (default 4661,\n"
    "              or AVHOST_PORT + 1)\n"
    "  -h, --help  print this text and exit\n"
    "Without -s the server is a client's own: it listens on a port the system\n"
    "picks, names it in its call-back, waits for the client to answer that it\n"
    "takes it, and ends with that client (or with its last client).\n"
    "Exit status: 0 after a shutdown; 1 when it cannot listen, or nobody took\n"
    "its call-back (started by hand without -s); 2 when the X display cannot be\n"
    "opened.\n";

}  // namespace

static int program_main(int argc, char **argv) {
  if (mm_wants_help(argc, argv)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  CVignore_file_size_signal();
  for (MMDriverEntry &e : drivers) e = MMDriverEntry{};
  driver_count = 0;
  Widget top = mm_open_toolkit(&app, "avhost", "Setup", &argc, argv);
  display = XtDisplay(top);
  // The server shows no pictures: a colour mode inherited from the program
  // that started it would take a cube or half the colormap from the
  // programs that do (and report when it cannot). Nor do its drivers
  // inherit it.
  unsetenv("CV_COLOR_MODE");
  CLIGetNodeInfo(display);
  caller_id = -2;
  SetParent_writer(write_reply);
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "-s") == 0) standalone = true;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-p") == 0) callback_port = std::atoi(argv[i + 1]);
  int child_exits = sigreg_start();
  if (child_exits >= 0) mm_add_input(child_exits, reap_children, nullptr);
  if (callback_port <= 0 || callback_port >= 65536) callback_port = mm_callback_port(0);
  // A stand-alone server belongs to nobody: a lifeline in its environment
  // is not for it, and its drivers do not get it either.
  if (standalone) unsetenv("AVHOST_LIFELINE");
  else take_lifeline();
  // Stand-alone, the server is where its clients look for it; started by a
  // client, where nothing else is, whatever else runs on the machine.
  listen_socket = listen_on(standalone ? mm_server_port() : 0);
  const int port = listen_socket >= 0 ? port_of(listen_socket) : 0;
  if (listen_socket < 0 || port == 0) {
    const int err = errno;
    if (standalone)
      std::fprintf(stderr,
                   "avhost: cannot listen on port %d: %s\n"
                   "To run the server on another port, set AVHOST_PORT to it, for the server and for the programs "
                   "that are to use it alike (for example AVHOST_PORT=%d avhost -s).\n",
                   mm_server_port(), std::strerror(err), mm_server_port() + 10);
    else
      std::fprintf(stderr, "avhost: cannot listen on a port of its own: %s\n", std::strerror(err));
    return 1;
  }
  listen_input = mm_add_input(listen_socket, mm_client_input, nullptr);
  if (!standalone) {
    const pid_t parent = starter();
    if (!call_back(callback_port, port, parent)) return 1;
    // The lifeline tells the starter's end at once; without one the server
    // looks for its starter every 30 s and when its parent dies.
    if (lifeline < 0) {
      mm_reset(app, "avhost", starter_gone, parent);
      watch_parent_death(parent);
    }
  }
  mm_main_loop(app);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("avhost", program_main, argc, argv); }
