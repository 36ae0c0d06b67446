// X request errors reported once for each kind, never ending the program.
#include "lib/xerrors.h"

#include <errno.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>

// The display's list of the extensions this client uses, to name an
// extension's request without a round trip (none may be made from an
// error handler). Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {

using ErrorKind = std::tuple<int, int, int>;   // error, major, minor code
std::set<ErrorKind> reported;

std::string request_name(Display *d, const XErrorEvent &e) {
  char name[160] = "";
  char key[96];
  if (e.request_code < 128) {
    std::snprintf(key, sizeof key, "%d", e.request_code);
    XGetErrorDatabaseText(d, "XRequest", key, "", name, sizeof name);
    if (!*name) std::snprintf(name, sizeof name, "core request %d", e.request_code);
    return name;
  }
  for (_XExtension *ext = d->ext_procs; ext; ext = ext->next) {
    if (ext->codes.major_opcode != e.request_code || !ext->name) continue;
    std::snprintf(key, sizeof key, "%s.%d", ext->name, e.minor_code);
    XGetErrorDatabaseText(d, "XRequest", key, "", name, sizeof name);
    if (!*name) std::snprintf(name, sizeof name, "%s request %d", ext->name, e.minor_code);
    return name;
  }
  std::snprintf(name, sizeof name, "extension request %d.%d", e.request_code, e.minor_code);
  return name;
}

}  // namespace

int CVx_request_error(Display *display, XErrorEvent *error) {
  if (!display || !error) return 0;
  if (!reported.insert({error->error_code, error->request_code, error->minor_code}).second) return 0;
  char text[160] = "";
  XGetErrorText(display, error->error_code, text, sizeof text);
  char code[32];
  if (error->request_code < 128)
    std::snprintf(code, sizeof code, "%d", error->request_code);
  else
    std::snprintf(code, sizeof code, "%d.%d", error->request_code, error->minor_code);
  std::fprintf(stderr, "%s: X error %s in request %s (%s) on resource 0x%lx; reported once, the program goes on\n",
               program_invocation_short_name, text, request_name(display, *error).c_str(), code, error->resourceid);
  std::fflush(stderr);
  return 0;
}

void CVreport_x_errors() { XSetErrorHandler(CVx_request_error); }
