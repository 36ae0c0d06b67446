// What the rest of the object part asks of the transparent objects.
#pragma once
#include "smo/smoobj.h"

// The number of transparent objects that exist; their classes count them.
extern int SMOtrnCount;
inline bool SmoTrnExist() { return SMOtrnCount > 0; }
// Defers the refresh of what lies behind a changed object to the next flush
// of deferred updates.
void SMOTrnUpdateRun(SmoObject *obj);
// Captures the screen under a transparent object at the given rectangle.
void TrnGetBackground(SmoObject *obj, int x, int y, int width, int height);
// Counts a transparent object in (removed 0) or out (any other value).
void SmoTrnCountChange(SmoObject *obj, int removed);
// Unmaps, and remembers, the objects whose display the object's rectangle
// affects; TrnRemapObjs maps them again.
void TrnUnmapObjs(SmoObject *obj, int flush);
// Refreshes the transparent objects over the object now.
void SMOTrnUpdate(SmoObject *obj);
