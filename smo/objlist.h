// The objects of each run window: moving a window's list in and out of the
// current list, finding objects across windows, and adding, removing,
// raising and destroying them. (Start-up, CVswapObjs, CVsetObjs,
// CVLeaveWindow and CVdestroyAllObjs are declared in smo/smo.h.)
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

struct RunWindow;

// Stores the current list into run window n without processing events.
RunWindow *CVsetObjsData(int window);
// Run window n's list; its count through *count (0 and null for a bad n).
SmoObject **CVGetWindowObjLst(int window, int *count);
// The Window object when `xwin` is a run window's own X window, else the
// first object of any run window whose window is `xwin`; *run_window and
// *index tell the run window searched last. Null (index -1) when none.
SmoObject *CVGetObjFromWindow(Window xwin, Window *run_window, int *index);
void CVAddToObjLst(int window, SmoObject *obj);
void CVRemoveFromObjLst(SmoObject *obj);
void CVBringObjToTop(SmoObject *obj);
// Destroys one object of run window n; returns the new list (0 for a null
// object).
SmoObject **CVdestroyObj(int window, SmoObject *obj, int index);
// The list of the run window the pointer is in, null when none.
SmoObject **CVGetWindowDropObjLst(int *count);
SmoObject *CVGetObjFromWidget(Widget w);
// The run window the pointer is in (-1 when none).
int CVcurrentObjectWindow();
