// Object events, pointer input and visibility as the object classes reach
// them.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

// Queues an object event for the object icon, unless the object has a
// sensitive property that is not "True".
void CV_ObjEvent(SmoObject *obj, int message, int property);
// Forgets what the event gate learnt of the classes; the registry calls it
// whenever it frees its class records.
void CVforgetEventClasses();
// The queued event at position i (0 the oldest), null beyond the queue.
struct SmoObjEvent;
const SmoObjEvent *CV_QueuedEvent(int i);

// Pointer and focus handlers of object widgets; client data is the object.
void gBP(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void gWindowMotion(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void CV_SmoFocusChange(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void SMOchildObjBtnPressCb(Widget w, XtPointer client, XEvent *event, Boolean *cont);
void SMOchildObjPtrMotionCb(Widget w, XtPointer client, XEvent *event, Boolean *cont);

// Visibility of an object's widget.
void SMOSetVisible(SmoObject *obj, int visible);
void SMOMapObject(SmoObject *obj, int flush);
void SMOflushExposes(Display *display);

// The rest of the queue. CV_AddToQueue appends without the gate.
SmoObjEvent *CV_AddToQueue(SmoObject *obj, int message, int property);
SmoObjEvent *CV_FetchObjEvent();
SmoObjEvent *CV_MatchEvent(SmoObject *obj);
void CVdeleteSmoEvents(SmoObject *obj);
void CV_RemoveObjEvent(SmoObjEvent *record);
// The index of the property with the tag when its value is set, else -1.
int CVObjSelectedApp(SmoObject *obj, int tag);
// The object has the property and it is "True".
bool CVObjSelectedCallback(SmoObject *obj, int tag);
// Key, button and focus events of an object's widgets pass this first.
void SMOoverrideRawHandler(Widget w, XtPointer closure, XEvent *event, Boolean *cont);
void SetOverideObjEvtCb(SmoObject *obj);
int SMOobjEventsOverridden();
