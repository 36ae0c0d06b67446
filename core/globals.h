// Run-time globals that start-up creates and the rest of the program reads
// by these names.
#pragma once
#include <X11/Intrinsic.h>
#include <ctime>
#include <cstdint>
#include <Mrm/MrmPublic.h>

extern int RUNTIME_SYSTEM;
extern int CURRENT_WINDOW;
extern int CV_SERVER_MODE;
extern int CVin_pipe, CVout_pipe;
extern std::int16_t cv__lowercase, cv__uppercase;
extern std::int16_t doing_run;
extern Widget top_level;
extern Display *top_display;
extern Screen *top_screen;
extern int top_screen_num;

struct Hardware {
  std::uint16_t cmap_size;   // colour-map entries (0 on a two-colour display)
  int width, height;
};
extern Hardware hardware;
extern int CV__COLOR_TYPE;
extern Colormap cmap;
extern XtAppContext AppContext, AC;
extern MrmHierarchy hierarchy;
extern XtTranslations grapht_table;
extern Cursor mybusycursor, mytopleftcursor;
extern XtInputId input_id;
extern char *current_course_fname;
extern int fselect_flag;
extern unsigned char CVDebug;

// Debug hooks: called only while CVDebug is set; they do nothing.
void ResetDebug();
void RunDebug(void *object);
void ErrorDebug();
void PushDebugStack(const char *text);
void PopDebugStack();
