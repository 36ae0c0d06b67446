// Start-up and shutdown of the presentation program.
#pragma once
#include <X11/Intrinsic.h>

extern const char *const version_msg[];
extern XtActionsRec cv__actions[4];
extern const char cv__translations[];

int runshow_main(int argc, char **argv);
// Opens the main display under the application class and makes it the
// program's: shell, context, screen, hardware size, visual class and
// colour map. Both programs built on the run time start this way.
void RUNopen_main_display(const char *app_class, int *argc, char **argv);
void CVadd_actions(XtAppContext app);
void cv__init_run_global_vars();
int cv__invoke_file_select(const char *title, int (*run)(const char *path, int type));
// Ends everything the program started before the program ends: the
// programs runs left running, the media server (waited for) and every other
// child, with the processes the children leave behind.
void RUNend_children(Display *display);
void MAINexit(Display *display);
