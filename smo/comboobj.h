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
// Editor: 1 the style dialog, 2 the item-list dialog, 3 the block style.
int SMOCmbOBJMenu(SmoObject *obj, int code, void *data);
// Editor: a radio dialog of a class's styles, built on first use. Ok stores
// the chosen row's value into property `index` through the property
// interface; Cancel stores nothing. Null for more choices than it takes.
constexpr int SMO_STYLE_CHOICES = 50;
Widget SMOObjStyleDialog(SmoObject *obj, const char *title, const char *const *choices, const char *const *values,
                         int count, int chosen, int index);
// Item texts of a ";"-separated list: empty parts skipped, "CVNOTSET"
// none; sorted bytewise when asked.
std::vector<std::string> SMOCmbSplit(const char *text, bool sorted);
