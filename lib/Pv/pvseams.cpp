// What the event loop and the commands reach of the viewer's windows that
// this program does not build yet: the colour editor, the visual browser,
// the text viewer and the pad dialog. Each
// does the least its caller needs: no window, an event not taken, a question
// cancelled. They are weak, so the real routines replace them as they are
// built.
#include <X11/Xlib.h>

#include "lib/Pv/pvviewer.h"

#define PV_SEAM __attribute__((weak))

// Colour editor.
PV_SEAM ViewerButton gbut[24];
PV_SEAM int GamCheckEvent(XEvent *) { return 0; }
PV_SEAM void GamBox(int) {}

// Visual browser, text viewer and comments.
PV_SEAM int BrowseCheckEvent(XEvent *, int *, int *) { return 0; }
PV_SEAM int BrowseDelWin(Window) { return 0; }
PV_SEAM void HideBrowseWindows() {}
PV_SEAM void UnHideBrowseWindows() {}
PV_SEAM void OpenBrowse() { XBell(theDisp, 0); }
PV_SEAM int TextCheckEvent(XEvent *, int *, int *) { return 0; }
PV_SEAM int TextDelWin(Window) { return 0; }
PV_SEAM void HideTextWindows() {}
PV_SEAM void UnHideTextWindows() {}
PV_SEAM void TextView(const char *) { XBell(theDisp, 0); }
PV_SEAM void ShowKeyHelp() { XBell(theDisp, 0); }
PV_SEAM int commentUp;
PV_SEAM void OpenCommentText() { XBell(theDisp, 0); }
PV_SEAM void CloseCommentText() {}

// Pad.
PV_SEAM int PadPopUp(int *, char **, int *, int *, int *, int *) { return 1; }
