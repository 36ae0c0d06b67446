// Server mode. The pipe protocol comes with its own work; until then a
// parent that starts the program in server mode gets its pipe read and
// nothing run.
#include "core/server.h"

#include <unistd.h>

#include <cerrno>

#include "core/globals.h"

void CVread_pipe(XtPointer, int *source, XtInputId *id) {
  char buf[260];
  const ssize_t n = read(*source, buf, sizeof buf);
  if (n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN))) return;
  // The parent closed its end (or the pipe failed): no request can come any
  // more, and a pipe at its end stays readable, so watching it further would
  // only spin. Server mode ends here, as the program's normal end.
  XtRemoveInput(*id);
  XtAppSetExitFlag(AppContext);
}

void RUNserve_pending_request() {}
