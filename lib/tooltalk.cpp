// Messaging with other applications. The message service of the original
// platform does not exist here; a run starts and ends its session without
// one, so these succeed with nothing to do.
#include "lib/tooltalk.h"

const char *cvtt_start(XtAppContext, Widget, CvttTermProc) { return nullptr; }
const char *cvtt_quit(int) { return nullptr; }
