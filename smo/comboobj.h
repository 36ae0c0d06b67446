// The Combo class (class 27): a combination box on a page.
#pragma once
#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "smo/smoobj.h"

void SMOCmbRegister(SmoClass *cls);
Window SMOCmbCreate(Widget parent, SmoObject *obj);
int SMOCmbOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOCmbValidateProp(SmoObject *obj, int index, char *text);
// Item texts of a ";"-separated list: empty parts skipped, "CVNOTSET"
// none; sorted bytewise when asked.
std::vector<std::string> SMOCmbSplit(const char *text, bool sorted);
