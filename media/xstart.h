// The start of the media programs that a person runs by hand: the usage on
// -h or --help before anything else, and a display that cannot be opened
// told plainly (which display, and what to set) instead of by the
// toolkit's bare message.
#pragma once
#include <X11/Intrinsic.h>

// Exit status of a media program whose display cannot be opened.
constexpr int MM_EXIT_NO_DISPLAY = 2;

// Whether the first argument asks for the usage ("-h" or "--help").
bool mm_wants_help(int argc, char **argv);

// The display the toolkit will be asked to open: the one named by
// "-display" (or a beginning of it, as "-d") among the arguments, else
// DISPLAY's; "" when neither names one. `given` tells which was used.
const char *mm_display_wanted(int argc, char **argv, bool *given);

// Initialises the toolkit as XtAppInitialize does, with the application
// class; when the display cannot be opened, prints on standard error which
// display was tried and what to set, and ends the program with
// MM_EXIT_NO_DISPLAY. Returns the application shell.
Widget mm_open_toolkit(XtAppContext *app, const char *program, const char *app_class, int *argc, char **argv);
