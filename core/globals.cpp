/*
 * Defines the shared run-time state with its values before start-up fills it in, and the empty
 * debug hooks.
 */
#include "core/globals.h"

int RUNTIME_SYSTEM = 1;
// -1 means no current window; RUNexec_fn tests for it to open the default window before icons
// flagged RUN_F_WINDOW.
int CURRENT_WINDOW = -1;
int CV_SERVER_MODE = 0;
int CVin_pipe = -1, CVout_pipe = -1;
std::int16_t cv__lowercase = 0, cv__uppercase = 0;
std::int16_t doing_run = 0;
Widget top_level = nullptr;
Display *top_display = nullptr;
Screen *top_screen = nullptr;
int top_screen_num = 0;
Hardware hardware = {};
int CV__COLOR_TYPE = 0;
Colormap cmap = 0;
XtAppContext AppContext = nullptr, AC = nullptr;
MrmHierarchy hierarchy = nullptr;
XtTranslations grapht_table = nullptr;
Cursor mybusycursor = 0, mytopleftcursor = 0;
XtInputId input_id = 0;
char *current_course_fname = nullptr;
int fselect_flag = 0;
unsigned char CVDebug = 0;

void ResetDebug() {}
void RunDebug(void *) {}
void ErrorDebug() {}
void PushDebugStack(const char *) {}
void PopDebugStack() {}
