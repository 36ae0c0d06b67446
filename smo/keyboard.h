// The Keyboard class (class 23): an object without a window that catches
// the keys of its key list while it is the active one.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

void SMOKeyboardRegister(SmoClass *cls);
Window SMOKeyboardCreate(Widget parent, SmoObject *obj);
int SMOKeyboardValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOKeyboardMenu(SmoObject *obj, int choice, void *data);
