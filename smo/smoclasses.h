// The classes without a control of their own (page background, core and
// unknown objects) and the translation between class ids and the names and
// codes page files store.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

void SMOSelectRegister(SmoClass *cls);
void SMOCoreRegister(SmoClass *cls);
void SMOUnknownRegister(SmoClass *cls);
int CVWindowUpdate(SmoObject *obj, int code, int index, SmoObject *other);

Window SMOSelectCreate(Widget parent, SmoObject *obj);
int SMObackMenu(SmoObject *obj, int choice, void *data);
int SMOCoreOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOUnknownOBJMenu(SmoObject *obj, int choice, void *data);
int SMOUnknownOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
Window SMOUnknownCreate(Widget parent, SmoObject *obj);

int SMOClassNameToId(const char *name, std::int32_t code, int *id, SmoObject *obj);
int SMOIdToClassName(int id, std::int32_t *code, const char **name, SmoObject *obj);

// The editor's multi-selection: its object indices (valid until it
// changes) and their count in *count; empty at run time.
int *SMOgetMultiSelList(int *count);
