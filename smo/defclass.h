// The default class behaviour every class leans on: widget creation from
// the object's properties, applying changes, destroying, reading back and
// the object-event rule.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

Window SMODefaultCreate(const char *name, WidgetClass wclass, Widget parent, ArgList args, Cardinal nargs,
                        SmoObject *obj);
int SMOdefaultOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
void SMOdefaultPropChange(SmoObject *obj, int tag, int index);
char *SMOdefaultPropGet(SmoObject *obj, int index);
int SMOdefaultOBJMenu(SmoObject *obj, int code, void *data);
void SMOsetXmNProps(SmoObject *obj);
void SMOsetXmNPropsOnWidget(Widget w, SmoObject *obj);
void SMOsetXmNProp(SmoObject *obj, int index, int tag);
void SMOsetXmNPropOnWidget(Widget w, SmoObject *obj, int index, int tag);
void SMOsetScrollBarShadow(Widget bar, SmoObject *obj);
void SMOsetObjGeometry(SmoObject *obj);
void SMOgetObjGeometry(SmoObject *obj);
bool SMOvalidObjSize(const SmoObject *obj);
void SMOsetDefObjEventHandlers(SmoObject *obj);
void SMOgenObjEvent(SmoObject *obj, int event_a, int index_a, int event_b, int index_b);
void SMOsetObjectFocusProp(SmoObject *obj, Widget w, int flag);
void SMOsetNumPropValue(SmoObject *obj, int index, unsigned value);
// A value that is "CVNOTSET" (any case) is not given to the toolkit.
bool SMOisGiven(const char *text);
