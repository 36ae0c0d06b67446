/*
 * Ties a driver's verb table to the event loop: commands and SIGTERM both arrive as loop inputs,
 * and either ending goes through driver_end. The DriverProgram is kept by pointer, so it must
 * outlive the loop.
 */
#include "media/drvmain.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "lib/savefile.h"

namespace {

constexpr int COMMAND_FD = 4;
const DriverProgram *driver = nullptr;
int term_pipe[2] = {-1, -1};

void run_command(char *message) {
  if (driver->run) driver->run(message);
  else ExecCmd(driver->name, message, driver->verbs, driver->rows);
}

void command_input(XtPointer, int *fd, XtInputId *) {
  // The server has gone when its end of the pipe is closed.
  if (ReadParent(nullptr, *fd, run_command) == 0) driver_end(0);
}

// Does no more than write(), which is async-signal-safe; the byte wakes the loop, where on_end can
// run in ordinary context.
void on_term(int) {
  char b = 1;
  ssize_t w = write(term_pipe[1], &b, 1);
  (void)w;
}

void term_input(XtPointer, int *, XtInputId *) { driver_end(0); }

}  // namespace

XtAppContext driver_start(const DriverProgram &program, int *argc, char **argv, Widget *top) {
  driver = &program;
  CVignore_file_size_signal();
  XtAppContext app;
  Widget shell = XtAppInitialize(&app, program.app_class, nullptr, 0, argc, argv, nullptr, nullptr, 0);
  if (top) *top = shell;
  // Otherwise a reply to a closed pipe would kill the driver before on_end ran.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(term_pipe, O_CLOEXEC) == 0) {
    signal(SIGTERM, on_term);
    mm_add_input(term_pipe[0], term_input, nullptr);
  }
  mm_add_input(COMMAND_FD, command_input, nullptr);
  return app;
}

void driver_end(int status) {
  if (driver && driver->on_end) driver->on_end();
  // Skips atexit handlers and stdio flushing, so on_end must finish everything.
  std::_Exit(status);
}
