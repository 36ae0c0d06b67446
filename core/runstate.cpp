/*
 * Holds the globals that icon handlers share during a run and puts them to their start values in
 * one call. That call also empties the text fields, clears the run windows, restarts the run's
 * clock and replaces the run buffer, so a pointer kept into the old buffer is dead afterwards.
 */
#include "core/runstate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/globals.h"
#include "core/restore.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "icons/textfield.h"
#include "lib/display.h"

int TEXT_EXPOSE = -1;
int bLabelsDefined = 0;
int NEEDS_HELP = 0;
int DOING_INPUT_MENU = -1;
int REQUESTED_INPUT = 0;
int LAST_INPUT_TYPE = 0;
unsigned long FILL_COLOR = 0;
unsigned long OUTLINE_COLOR = 0;
unsigned long SCREEN_COLOR = 0;
int bTransparentFill = 0;
int MODAL_WINDOW_EXIST = 0;
int SETARG_EXPOSE = 0;
int snapshot = 0;
int first_snapshot = 1;
char CURRENT_FONT[CURRENT_FONT_SIZE] = "Adobe/Courier/Bold/Roman/Normal/18";
int current_vid_win = -1;
unsigned long CV__CURSOR_TIMER = 0;

void RUNreset_run_state() {
  TWS_EMPTY_ALL();
  TEXT_EXPOSE = -1;
  bLabelsDefined = 0;
  NEEDS_HELP = 0;
  DOING_INPUT_MENU = -1;
  help_ptr = ICO_NONE;
  LAST_INPUT_TYPE = 0;
  if (top_display) {
    CliNodeInfo *info = CLIGetNodeInfo(top_display);
    FILL_COLOR = info->std_colors[0].pixel;        // WHITE
    OUTLINE_COLOR = info->std_colors[47].pixel;    // BLACK
  }
  // Comes from the header of the last file read, so the load must precede this reset; otherwise an
  // earlier file's setting would apply.
  bTransparentFill = bTransDflt;
  MODAL_WINDOW_EXIST = 0;
  TOTAL_RUN_WINDOWS = MAX_RUN_WINDOWS;
  CURRENT_WINDOW = -1;
  WINDOW_COUNT = 0;
  SETARG_EXPOSE = 0;
  RUNclear_run_windows();
  in_course = 1;
  snapshot = 0;
  first_snapshot = 1;
  std::snprintf(CURRENT_FONT, sizeof CURRENT_FONT, "%s", "Adobe/Courier/Bold/Roman/Normal/18");
  meta_start_time = std::time(nullptr);
  current_vid_win = -1;
  std::free(hRUN_buff);
  hRUN_buff = static_cast<char *>(std::calloc(1, RUN_BUFF_SIZE));
}
