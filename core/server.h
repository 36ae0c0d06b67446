// Server mode: a parent program drives the run time through two pipes. It
// writes 260-byte request records (a 32-bit code in host order, then a
// 256-byte text) and reads one reply record per request: code 1 runs the
// QD file the text names (reply 100 with its name, or 999), 9999 ends the
// program.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>

constexpr int SERVER_RUN = 1;
constexpr int SERVER_QUIT = 9999;
constexpr int SERVER_DONE = 100;
constexpr int SERVER_ERROR = 999;
constexpr int SERVER_TEXT = 256;

struct CvComRec {
  std::int32_t code;
  char text[SERVER_TEXT];
};
static_assert(sizeof(CvComRec) == 260, "the pipe record is 260 bytes");

extern CvComRec CVcom_rec;
extern int PIPE_INTERRUPT;
extern char pipe_interrupt_file[1024];

// What a request does beyond the pipes: run a QD file (nonzero when it
// ran) and end the program with a status. The run time's own by default;
// a harness that drives the record handling without a display installs its
// own. `end_program` need not return; when it does, the request is done.
struct ServerActions {
  int (*run_file)(const char *file);
  void (*end_program)(int status);
};
extern ServerActions CVserver_actions;

void CVread_pipe(XtPointer client_data, int *source, XtInputId *id);
// Writes a reply record; the bytes written.
int CVparent_notify(int code, const char *text);
// Runs the file of a request that arrived during a run, and replies.
int pipe_interrupt_play();
// The run's tear-down: serves a request that interrupted the run.
void RUNserve_pending_request();
