// Reading and writing property values by index or by tag.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

char *SMOgetVal(SmoObject *obj, int index, int extra);
int SMOchangeVal(SmoObject *obj, int index, const char *text, int force);
void SMOsetPropValue(SmoObject *obj, int index, const char *text);
void SMOunsetPropValue(SmoObject *obj, int index);
int SMOpropTagToIndex(const SmoObject *obj, int tag);
int findObjCoreProp(const SmoObject *obj, int core_index);
SmoClass *SMOfindRegistedType(int *id);
const char *getFname(const SmoObject *obj);
void defFname(SmoObject *obj);
const char *getWidName(const SmoObject *obj);
Pixel getBackground(const SmoObject *obj);

// The value's text is not the class default pointer, not null, not empty,
// and differs from the default without regard to case.
bool SMOisSet(const SmoObject *obj, int index);
// The value reads "True" without regard to case.
bool SMOisOn(const SmoObject *obj, int index);
// The value text at index; null for a bad index.
const char *SMOvalText(const SmoObject *obj, int index);
