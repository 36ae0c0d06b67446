// Where the shared pointer handlers reach the page editor. The presentation
// program leaves both hooks null (it never edits); the editor installs them
// at its start-up (SMOinstallEditHooks).
#pragma once
#include <X11/Intrinsic.h>

struct SmoEditHooks {
  // The page area's button and motion handlers, given events in page
  // coordinates (gBP and gWindowMotion pass them on in editing mode).
  XtEventHandler mouse_clicks;
  XtEventHandler mouse_move;
};

extern SmoEditHooks SMOeditHooks;
