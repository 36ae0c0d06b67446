// Animation player. Playing comes with the animation issue; until then no
// animation runs, so a stop request is only noted.
#include "zoetra/zoetra.h"

static volatile int stop_requested = 0;

void zoetra_stop() { stop_requested = 1; }

int zoetra_stop_requested() { return stop_requested; }

// Until the player comes no animation can be set up: nothing is drawn and
// the caller hears the set-up failed, as for a file that is not there.
int zoetra_play(Widget, Display *, const char *, Window, Pixmap, int, int) { return 0; }
