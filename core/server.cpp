#include "core/server.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

#include "core/globals.h"
#include "core/startup.h"
#include "core/walk.h"
#include "lib/xutil.h"

CvComRec CVcom_rec;
int PIPE_INTERRUPT = 0;
char pipe_interrupt_file[1024];

namespace {
[[noreturn]] void end_now(int status) {
  // No request is served any more, and nothing the program started
  // outlives it.
  if (input_id) XtRemoveInput(input_id);
  input_id = 0;
  RUNend_children(top_display);
  std::exit(status);
}
}  // namespace

ServerActions CVserver_actions = {XXR_LoadRunCourse, end_now};

namespace {

// A record may reach us in pieces: they are gathered until all 260 bytes
// are there.
unsigned char pending[sizeof(CvComRec)];
std::size_t pending_bytes = 0;
// Requests being served (a run, or a report's dialog waiting for OK inside
// one, serves the pipe from loops of its own).
int serving = 0;

std::string request_text(const CvComRec &r) {
  // A text without its NUL is taken up to its 255th character.
  std::size_t n = strnlen(r.text, SERVER_TEXT - 1);
  return std::string(r.text, n);
}

void run_request(const std::string &file) {
  if (CVserver_actions.run_file(file.c_str())) {
    CVparent_notify(SERVER_DONE, file.c_str());
  } else {
    std::printf("\nPRESENT SERVER: Bad data recieved:\n%s\n", file.c_str());
    std::fflush(stdout);
    CVparent_notify(SERVER_ERROR, "PRESENT SERVER: Unable to load/execute QD file");
  }
}

void handle(const CvComRec &request) {
  switch (request.code) {
    case SERVER_RUN: {
      std::string file = request_text(request);
      if (doing_run) {
        // The run ends after its current icon; its tear-down runs this file.
        USER_ESCAPE = 1;
        PIPE_INTERRUPT = 1;
        std::snprintf(pipe_interrupt_file, sizeof pipe_interrupt_file, "%s", file.c_str());
        // A wait of the run (a pause, an input) looks at the escape when an
        // event arrives: one is sent.
        if (top_display) CVTimerEnd(top_display, 0);
        return;
      }
      run_request(file);
      return;
    }
    case SERVER_QUIT:
      CVserver_actions.end_program(0);
      return;
    default:
      std::printf("\nCHILD: Bad Command recieved:\n%d\n", request.code);
      std::fflush(stdout);
      CVparent_notify(SERVER_ERROR, "PRESENT SERVER: Received Bad Command");
      return;
  }
}

}  // namespace

void CVread_pipe(XtPointer, int *source, XtInputId *id) {
  ssize_t n = read(*source, pending + pending_bytes, sizeof pending - pending_bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The parent closed its end (or the pipe failed): no request can come
    // any more, and a pipe at its end stays readable, so watching it would
    // only spin. Server mode ends here, as the program's normal end; a
    // record the parent left half written is dropped with it. Inside a
    // request (a run, or a report waiting for OK that nobody will give) the
    // program ends at once, as the end request ends it.
    pending_bytes = 0;
    XtRemoveInput(*id);
    if (*id == input_id) input_id = 0;
    XtAppSetExitFlag(AppContext);
    if (serving) CVserver_actions.end_program(0);
    return;
  }
  pending_bytes += static_cast<std::size_t>(n);
  if (pending_bytes < sizeof pending) return;
  pending_bytes = 0;
  std::memcpy(&CVcom_rec, pending, sizeof CVcom_rec);
  CvComRec request = CVcom_rec;
  struct Serving {
    Serving() { ++serving; }
    ~Serving() { --serving; }
  } inside;
  handle(request);
}

namespace {

// A reply waits this long for room in the pipe. The pipe holds some 250
// replies: a parent that has left them all unread this long reads none.
constexpr int REPLY_ROOM_MS = 15000;

// Writes the reply record whole, or says why not. Never waits for ever on
// a parent that does not read, and a parent that closed its end ends the
// service with the report, not silently by the broken-pipe signal.
ssize_t write_reply(const CvComRec &record, std::string &why) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(REPLY_ROOM_MS);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    pollfd out{CVout_pipe, POLLOUT, 0};
    const int ready = left > 0 ? poll(&out, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      why = "The parent has read no reply for " + std::to_string(REPLY_ROOM_MS / 1000) + " seconds.";
      return -1;
    }
    break;
  }
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  // A record is smaller than what a pipe writes at once: room for it once
  // the pipe is writable, and it goes whole or not at all.
  ssize_t n;
  do n = write(CVout_pipe, &record, sizeof record);
  while (n < 0 && errno == EINTR);
  const int err = errno;
  // The signal a closed pipe raised for this write is taken here.
  timespec none{};
  while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (n < 0) why = std::strerror(err);
  return n;
}

}  // namespace

int CVparent_notify(int code, const char *text) {
  CVcom_rec.code = code;
  // An empty text leaves the record's text as it was.
  if (text && *text) {
    std::memset(CVcom_rec.text, 0, sizeof CVcom_rec.text);
    std::snprintf(CVcom_rec.text, sizeof CVcom_rec.text, "%s", text);
  }
  std::string why;
  ssize_t n = write_reply(CVcom_rec, why);
  if (n != static_cast<ssize_t>(sizeof CVcom_rec)) {
    std::printf("Error writting to parents PIPE... Exiting now.");
    if (!why.empty()) std::printf("\n%s\n", why.c_str());
    std::fflush(stdout);
    CVserver_actions.end_program(1);
  }
  return static_cast<int>(n);
}

int pipe_interrupt_play() {
  PIPE_INTERRUPT = 0;
  std::string file = pipe_interrupt_file;
  // The escape that ended the interrupted run is not the new run's.
  USER_ESCAPE = 0;
  if (CVserver_actions.run_file(file.c_str())) return CVparent_notify(SERVER_DONE, file.c_str());
  std::printf("\nPRESENT SERVER: Error loading QD file : %s\n", file.c_str());
  std::fflush(stdout);
  return CVparent_notify(SERVER_ERROR, "PRESENT SERVER: Unable to load/execute QD file");
}

void RUNserve_pending_request() {
  if (PIPE_INTERRUPT) pipe_interrupt_play();
}
