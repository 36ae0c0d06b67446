// The application shell the run time's X tests start from: opened under the
// run time's class, installed as its main shell and context, and the object
// part started on it when a test needs pages.
#pragma once
#include <Mrm/MrmPublic.h>
#include <X11/Shell.h>

#include "core/globals.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/smo.h"
#include "tests/support/testkit.h"

namespace rtshell {

// False when the display cannot be opened.
inline bool open(const char *name) {
  static int argc = 1;
  static char *argv[2] = {nullptr, nullptr};
  argv[0] = const_cast<char *>(name);
  top_level = XtOpenApplication(&AppContext, "CORVANE", nullptr, 0, &argc, argv, nullptr,
                                applicationShellWidgetClass, nullptr, 0);
  if (!top_level) return false;
  CVset_main_context(AppContext);
  CVset_main_shell(top_level);
  top_display = XtDisplay(top_level);
  return true;
}

// The UID hierarchy, the path file of the test build and the object part.
inline bool start_smo() {
  MrmInitialize();
  return cvLoadPathFile(testkit::env("BRV_PATHFILE").c_str()) && CVinitSMO(top_level) == 1;
}

}  // namespace rtshell
