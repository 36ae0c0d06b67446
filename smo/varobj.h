// The Variable class (class 26): a variable data text on a page.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

#include "smo/smoobj.h"

void SMOVariableRegister(SmoClass *cls);
Window SMOVariableCreate(Widget parent, SmoObject *obj);
int SMOVariableOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOVariableGetState(SmoObject *obj, int code);
int SMOVariableOBJMenu(SmoObject *obj, int choice, void *data);
// Performs one action (a word id of the action property) on the data.
void SMOVariableDoAction(SmoObject *obj, int action);
void SMOVariableShowData(SmoObject *obj);
void SMOVariableTextChanged(Widget text, SmoObject *obj);
// "@" and the object's variable name, however long.
std::string SMOVariableName(const SmoObject *obj);
// Editing: the live/static dialog (built on first use), and the import of
// a text file appended to the data.
Widget SMOVariableStyles(SmoObject *obj);
int SMOVariableImport(SmoObject *obj, const char *path);
