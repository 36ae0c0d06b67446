/*
 * Finds which display the toolkit will try, opens it, and on failure prints that name with what to
 * set and exits with MM_EXIT_NO_DISPLAY. The display arguments are searched before the toolkit
 * sees them, so the message can say where the name came from.
 */
#include "media/xstart.h"

#include <X11/Shell.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Backs the pointer mm_display_wanted returns, which is therefore good only until the next call.
std::string display_text;

}  // namespace

bool mm_wants_help(int argc, char **argv) {
  return argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0);
}

const char *mm_display_wanted(int argc, char **argv, bool *given) {
  *given = false;
  // The toolkit takes any beginning of "-display" of two letters or more:
  // none of its other options begins with "-d".
  for (int i = 1; i + 1 < argc; ++i) {
    const std::size_t n = std::strlen(argv[i]);
    // Compares just the letters the argument has: "-d" and "-disp" match, while "-display2"
    // differs at its ninth character. A last argument with no value after it is never looked at.
    if (n >= 2 && std::strncmp(argv[i], "-display", n) == 0) {
      *given = true;
      display_text = argv[i + 1];
      return display_text.c_str();
    }
  }
  const char *env = std::getenv("DISPLAY");
  display_text = env ? env : "";
  return display_text.c_str();
}

Widget mm_open_toolkit(XtAppContext *app, const char *program, const char *app_class, int *argc, char **argv) {
  bool given = false;
  // Copied now because XtOpenDisplay takes the options it knows out of argc and argv.
  const std::string wanted = mm_display_wanted(*argc, argv, &given);
  XtToolkitInitialize();
  *app = XtCreateApplicationContext();
  Display *display = XtOpenDisplay(*app, nullptr, nullptr, app_class, nullptr, 0, argc, argv);
  if (!display) {
    if (wanted.empty())
      std::fprintf(stderr,
                   "%s: no X display to open: DISPLAY is not set.\n"
                   "Set DISPLAY to the display to use (for example DISPLAY=:0) or give -display NAME.\n",
                   program);
    else
      std::fprintf(stderr,
                   "%s: cannot open X display \"%s\" (%s).\n"
                   "Check that its X server runs and lets this user in, or %s.\n",
                   program, wanted.c_str(), given ? "given with -display" : "from DISPLAY",
                   given ? "give -display another display" : "set DISPLAY to another display");
    std::exit(MM_EXIT_NO_DISPLAY);
  }
  return XtAppCreateShell(nullptr, app_class, applicationShellWidgetClass, display, nullptr, 0);
}
