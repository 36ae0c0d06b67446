// The state a run sets when it starts, read by the icon handlers.
#pragma once
#include <X11/Xlib.h>

// Text-entry fields (TWS, TEXT_WIDGET_COUNT) live in icons/textfield.h.
extern int TEXT_EXPOSE;
extern int bLabelsDefined;
extern int NEEDS_HELP;
extern int DOING_INPUT_MENU;
extern int REQUESTED_INPUT;
extern int LAST_INPUT_TYPE;
extern unsigned long FILL_COLOR;
extern unsigned long OUTLINE_COLOR;
extern unsigned long SCREEN_COLOR;   // the clear colour of the drawing icons
extern int bTransparentFill;
extern int MODAL_WINDOW_EXIST;
extern int SETARG_EXPOSE;
extern int snapshot;
extern int first_snapshot;
constexpr int CURRENT_FONT_SIZE = 128;
extern char CURRENT_FONT[CURRENT_FONT_SIZE];
extern int current_vid_win;
extern unsigned long CV__CURSOR_TIMER;

// Sets every item above (and the run-window slots) to its start-of-run value.
void RUNreset_run_state();
