// Property values turned into toolkit values, picture pixmaps, cursors and
// timer texts.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "smo/smoobj.h"

XtArgVal SMOXmPropValue(SmoObject *obj, int index);
XtArgVal SMOcvtValue(SmoObject *obj, int index, const char *name, const char *text, const char *text2);
XmFontList SMObuildFontList(SmoObject *obj, const char *description);
void SMOflushArgData();
// Kept compound strings and font lists (tests look).
int SMOargStringCount();
int SMOargFontCount();
// In the editor the first picture switches the display's colour-cell lock
// on: from then on the cells of every picture shown stay taken while it
// shows (a release leaves them) and go back when its page is cleared
// (SMOClearPage). At run time it does nothing.
void SMOlockPictureCells(Display *display);
Pixmap SMOGetPixmap(SmoObject *obj, const char *file, int type, int reserved, int *width, int *height);
Pixmap SMOXmBitmapPropValue(SmoObject *obj, int index);
void SMOSetObjCursor(SmoObject *obj);
const char *SMOMsgPropName(const char *name);
int SMOfetchTimeData(SmoObject *obj, const char *name, const char *text, int *hours, int *minutes, int *seconds);
// The text of a compound string's first segment, in a buffer the next
// call replaces.
const char *SMOgetCS(XmString s);
