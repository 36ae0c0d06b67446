// What the event loop and the commands reach of the viewer's windows that
// this program does not build yet: the load and save dialog with its format
// dialogs and change poll, the colour editor, the visual browser, the text
// viewer and the pad dialog. Each
// does the least its caller needs: no window, an event not taken, a question
// cancelled. They are weak, so the real routines replace them as they are
// built.
#include <X11/Xlib.h>

#include "lib/Pv/pvviewer.h"

#define PV_SEAM __attribute__((weak))

// Load and save dialog: never shown.
PV_SEAM int dirUp;
PV_SEAM Window dirW;
PV_SEAM ViewerList dList;
PV_SEAM ViewerButton dbut[4];
PV_SEAM void DirBox(int) {}
PV_SEAM int ClickDirW(int, int) { return -1; }
PV_SEAM int DirKey(int) { return 1; }
PV_SEAM void RedrawDirW(int, int, int, int) {}
PV_SEAM int DirCheckCD() { return 0; }
PV_SEAM void DoSave() {}
PV_SEAM void SelectDir(int) {}
PV_SEAM void SetDirFName(const char *) {}
PV_SEAM void SetDirSaveMode(int, int) {}
PV_SEAM void LoadCurrentDirectory() {}

// Format dialogs and the change poll.
PV_SEAM int PSCheckEvent(XEvent *) { return 0; }
PV_SEAM int JPEGCheckEvent(XEvent *) { return 0; }
PV_SEAM int TIFFCheckEvent(XEvent *) { return 0; }
PV_SEAM void PSDialog(int) {}
PV_SEAM void JPEGDialog(int) {}
PV_SEAM void TIFFDialog(int) {}
PV_SEAM int CheckPoll(int) { return 0; }
