// Named pointer cursors, the per-display font cache and the SmartObject
// part's UID file "smo.uid".
#pragma once
#include <Mrm/MrmPublic.h>
#include <X11/Intrinsic.h>

// The hierarchy of "smo.uid" and the language label file; null until open.
extern MrmHierarchy SMOhierarchy;
// Opens it when it is not open; a failure ends the program (status 1).
void SMOopenHierarchy();
// The named widget fetched under the parent; a failure ends the program.
Widget SMOfetchWidget(Widget parent, const char *name);

// Named cursors, by the value-word id of the cursor's name.
bool SMOValidateCursor(int id);
// The cursor-font shape of a named cursor, -1 when the id names none.
int SMOCursorShape(int id);
int SMOCursorWin(Display *display, Window window, int id);
int SMOCursor(Widget w, int shape);
int SMOCursorReset(Widget w);
int SMOCursorResetWin(Display *display, Window window);
void SMOCursorInit(Display *display);
int SMOCursorDisplay(Display *display);

// Fonts: see smo/smo.h (UtLoadBestFont, UtFontIdToFontStruct).
