// Media-server client. The server is started only when a device is first
// used; start-up only records where the system directory is.
#include "lib/avclient.h"

#include <string>

static std::string av_root;
static Display *av_display = nullptr;

int call_avhost_init(Display *display, const char *root) {
  av_display = display;
  av_root = root ? root : "";
  return 1;
}

// No connection is open until a device is used, so there is nothing to
// close or stop yet.
void call_avhost_quit(Display *) {}
void call_avhost_stop() {}
