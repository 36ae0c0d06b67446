// Run windows seen as objects, location properties and the System object.
// (CVInitWindowObj and CVDeleteWindowObj are declared in smo/smo.h.)
#pragma once
#include "smo/smoobj.h"

// The run window whose user name equals the name without regard to case.
int CV_LocateWindowID(const char *name);
// New texts the caller frees; null when the window has no Window object or
// its class lacks the tag.
char *CV_GetWindowData(int window, int tag);
void CV_SetWindowData(int window, int tag, const char *value);

// The tag when it is a location property, else -1.
int CV_LocationProp(int tag);
void CV_CheckWH(int *width, int *height);
// Location texts of an object or a run window (its window manager frame;
// null when there is none). New texts the caller frees.
char *CV_GetLocationData(SmoObject *obj, int tag);
char *CV_GetLocationData(int window, int tag);
void CV_SetLocationData(SmoObject *obj, int tag, const char *value);
void CV_SetLocationData(int window, int tag, const char *value);

char *CV_DoSystemObjGet(int tag);
void CV_DoSystemObjSet(int tag, const char *value);
