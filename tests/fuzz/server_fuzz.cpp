// Fuzz target of server mode's record handling: any bytes, cut into the
// pieces a parent's writes would deliver, pass through a real pipe to
// CVread_pipe, which gathers them into records and serves the requests.
// Running a file is a stand-in that may itself see more pieces arrive
// "during the run" (and then tears down as a run does), so requests that
// interrupt runs, several of them, nested ones and the end request during a
// run are all reached. Checked after each input: every reply is a whole
// record with a NUL-terminated text; the run replies come in the order the
// runs ended, each naming its own file; every other code got its one
// "Received Bad Command"; no file name reaches a run uncut past 255.
//
// Input: a sequence of operations. 0xFF ends the current run; 0xFE closes
// the parent's end of the pipe (as the end of the input does; during a run
// that ends the program); 0xFD writes the next 260 bytes; any other
// byte n writes the next n + 1 bytes. A run request whose file name is empty
// or begins with "m" fails to load. Built with FUZZ_REPLAY it replays the files it is
// given.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/server.h"
#include "core/walk.h"

namespace {

struct ProgramEnded {
  int status;
};

struct Session {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  XtInputId id = 0;
  const std::uint8_t *at = nullptr, *end = nullptr;
  std::string sent;                    // every byte the parent wrote, in order
  std::string replies;                 // every byte the program wrote back
  std::vector<std::string> expected;   // the run replies, as the runs end
  bool closed = false;
  bool eof_seen = false;   // the callback saw the end and removed the input
  bool closed_in_run = false;   // the end came while a request was served: the program ends
  int depth = 0;
};
Session *S = nullptr;

void drain() {
  char buf[4096];
  for (;;) {
    ssize_t n = read(S->out[0], buf, sizeof buf);
    if (n <= 0) return;
    S->replies.append(buf, static_cast<std::size_t>(n));
  }
}

// Xt calls the input's callback while the pipe holds bytes, one read
// each, and once more when the parent's end is closed.
void serve() {
  int fd = S->in[0];
  while (!S->eof_seen) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    bool data = (p.revents & POLLIN) != 0;
    if (!data && !(p.revents & POLLHUP)) return;
    CVread_pipe(nullptr, &fd, &S->id);
    drain();
    if (!data) S->eof_seen = true;
  }
}

// Performs operations until the input ends or, inside a run, the run ends.
void perform(bool in_run) {
  while (S->at < S->end && !S->closed) {
    std::uint8_t op = *S->at++;
    if (op == 0xFF) {
      if (in_run) return;
      continue;
    }
    if (op == 0xFE) {
      S->closed_in_run = in_run;
      close(S->in[1]);
      S->in[1] = -1;
      S->closed = true;
      serve();
      return;
    }
    std::size_t want = op == 0xFD ? sizeof(CvComRec) : op + 1u;
    std::size_t n = std::min<std::size_t>(want, static_cast<std::size_t>(S->end - S->at));
    if (n == 0) return;
    if (write(S->in[1], S->at, n) != static_cast<ssize_t>(n)) std::abort();
    S->sent.append(reinterpret_cast<const char *>(S->at), n);
    S->at += n;
    serve();
  }
}

int run_file(const char *file) {
  std::size_t len = std::strlen(file);
  if (len > SERVER_TEXT - 1) std::abort();
  std::string name(file, len);
  // As the loader: no file has an empty name.
  int ok = !name.empty() && name[0] != 'm';
  if (ok && S->depth < 16) {
    // The run goes on while more pieces arrive, then tears down.
    ++S->depth;
    doing_run = 1;
    perform(true);
    doing_run = 0;
    RUNserve_pending_request();
    USER_ESCAPE = 0;
    --S->depth;
  }
  S->expected.push_back(ok ? "100 " + name : "999 PRESENT SERVER: Unable to load/execute QD file");
  return ok;
}

void end_program(int status) { throw ProgramEnded{status}; }

// The requests the program took: whole records up to the first end request.
int bad_commands(const std::string &sent, bool *quit) {
  int bad = 0;
  *quit = false;
  for (std::size_t at = 0; at + sizeof(CvComRec) <= sent.size(); at += sizeof(CvComRec)) {
    std::int32_t code;
    std::memcpy(&code, sent.data() + at, sizeof code);
    if (code == SERVER_QUIT) {
      *quit = true;
      break;
    }
    if (code != SERVER_RUN) ++bad;
  }
  return bad;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static bool once = [] {
    XtToolkitInitialize();
    AppContext = XtCreateApplicationContext();
    CVserver_actions = {run_file, end_program};
    return true;
  }();
  (void)once;

  Session s;
  S = &s;
  if (pipe(s.in) != 0 || pipe(s.out) != 0) std::abort();
  fcntl(s.out[0], F_SETFL, O_NONBLOCK);
  CVout_pipe = s.out[1];
  s.id = XtAppAddInput(AppContext, s.in[0], reinterpret_cast<XtPointer>(XtInputReadMask), CVread_pipe, nullptr);
  s.at = data;
  s.end = data + size;
  const char *how = "open";
  try {
    perform(false);
    // The parent goes away at the end: what it left half written is
    // dropped with the pipe, and the next session starts clean.
    if (!s.closed) {
      close(s.in[1]);
      s.in[1] = -1;
      s.closed = true;
      serve();
    }
    if (s.eof_seen) how = "closed";
  } catch (const ProgramEnded &e) {
    if (e.status != 0) std::abort();   // replies never fail to a pipe we read
    how = "ended";
  }
  drain();
  bool quit;
  int bad = bad_commands(s.sent, &quit);
  if ((quit || s.closed_in_run) != (std::strcmp(how, "ended") == 0)) std::abort();
  // Ended by the end of the pipe: the callback removed its input first.
  if (s.closed_in_run && !quit) s.eof_seen = true;

  // Each reply: a whole record, its text within its 256 bytes.
  if (s.replies.size() % sizeof(CvComRec) != 0) std::abort();
  std::vector<std::string> runs;
  int bad_replies = 0;
  for (std::size_t at = 0; at < s.replies.size(); at += sizeof(CvComRec)) {
    CvComRec r;
    std::memcpy(&r, s.replies.data() + at, sizeof r);
    if (!std::memchr(r.text, '\0', sizeof r.text)) std::abort();
    std::string line = std::to_string(r.code) + " " + r.text;
    if (line == "999 PRESENT SERVER: Received Bad Command")
      ++bad_replies;
    else
      runs.push_back(line);
  }
  if (bad_replies != bad || runs != s.expected) {
    // Said before the abort, so that a find that does not come again on its
    // own still tells what differed.
    std::fprintf(stderr, "server_fuzz: %d bad-command replies for %d bad requests (%s); runs replied, then expected:\n",
                 bad_replies, bad, how);
    for (const std::string &r : runs) std::fprintf(stderr, "  replied  %s\n", r.c_str());
    for (const std::string &r : s.expected) std::fprintf(stderr, "  expected %s\n", r.c_str());
    std::abort();
  }
  std::printf("outcome: %s, %zu replies\n", how, s.replies.size() / sizeof(CvComRec));

  if (!s.eof_seen) XtRemoveInput(s.id);
  for (int fd : {s.in[0], s.in[1], s.out[0], s.out[1]})
    if (fd >= 0) close(fd);
  CVout_pipe = -1;
  doing_run = 0;
  USER_ESCAPE = 0;
  PIPE_INTERRUPT = 0;
  S = nullptr;
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
