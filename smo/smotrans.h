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
// Turns the count up (removed 0) or down (any other value) for a
// transparent graphic or live rich-text object; Transparent hot areas are
// not counted.
void SmoTrnCountChange(SmoObject *obj, int removed);

// Marks every transparent object whose background the object's rectangle
// affects: for a transparent object every overlapping one of its window,
// for an opaque one only those above it in the list.
void SMOTrnMarkForUpdate(SmoObject *obj);
// Unmaps the marked objects of the list while what lies under them
// repaints, captures them again and maps them again; 1, or 0 at once when
// a refresh is already running (that one repeats instead).
int SMOTrnUpdateMarked(SmoObject **list, int count);
// Marks and refreshes at once, over the object's run window (in the
// editor, over the page).
void SMOTrnUpdate(SmoObject *obj);
// Whether refreshes are deferred to the run engine's next flush.
bool SMOTrnDeferred();

// Unmaps, and remembers, the objects whose display the object's rectangle
// affects; flush non-zero serves pending exposures before and after.
void TrnUnmapObjs(SmoObject *obj, int flush);
// The number of objects TrnUnmapObjs remembers now.
int TrnUnmappedCount();
void TrnExpose();
// In the editor: the single selected object is selected (unselected) again;
// any other object shows (hides) the handles it has. 1, or 0 at run time,
// where nothing is ever selected.
int TRNselectObj(SmoObject *obj);
int TRNunselectObj(SmoObject *obj);

// The Transparent class (an input-only hot area).
void SMOTransparentRegister(SmoClass *cls);
int SMOTrnOBJMenu(SmoObject *obj, int choice, void *data);
Window SMOTrnCreate(Widget parent, SmoObject *obj);
int SMOTrnOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
