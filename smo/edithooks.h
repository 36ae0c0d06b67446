// Where the shared object code reaches the page editor. The presentation
// program leaves every hook null (it never edits); the editor installs them
// at its start-up (SMOinstallEditHooks).
#pragma once
#include <X11/Intrinsic.h>

struct SmoEditHooks {
  // The page area's button and motion handlers, given events in page
  // coordinates (gBP and gWindowMotion pass them on in editing mode).
  XtEventHandler mouse_clicks;
  XtEventHandler mouse_move;
  // Clears the selection before a page operation.
  void (*unselect_all)();
  // A new page was made: the grid is drawn again with the current settings.
  void (*page_made)();
  // The page's background colour or transparency was taken: the grid is
  // drawn again in it.
  void (*background)();
};

extern SmoEditHooks SMOeditHooks;
