// Server mode. The pipe protocol comes with its own work; until then a
// parent that starts the program in server mode gets its pipe read and
// nothing run.
#include "core/server.h"

#include <unistd.h>

void CVread_pipe(XtPointer, int *source, XtInputId *id) {
  char buf[260];
  if (read(*source, buf, sizeof buf) <= 0) XtRemoveInput(*id);
}

void RUNserve_pending_request() {}
