// The object icon's verbs (RUNobject_proc, declared in smo/smo.h, calls
// them) and the small lookups they share.
#pragma once
#include <X11/Intrinsic.h>

#include <string>

#include "core/packet.h"
#include "smo/smoobj.h"

// 1, or 0 when a property setter refused the value.
int CV_DoObjChange(const char *kind, const char *name, const char *property, const char *value, int window);
// A new text the caller frees, or null.
char *CV_DoObjGet(const char *kind, const char *name, const char *property, int window);
void CV_DoObjDelete(const char *kind, const char *name);
// Verb 261 waits for an event (or the time-out in seconds); any other verb
// reports the oldest event at once.
void CV_DoObjEvents(IcoHandle *next, int verb, const char *timeout);
void CV_ProcessObjEvent(IcoHandle *next);
// The events verb's time-out text in milliseconds, truncated; 0 (no
// time-out) for an empty or negative number or a text that is none.
unsigned long CV_TimeoutMs(const char *text);
int CVSmoEvntChk(XEvent *event);
void CV_SMOtimer(XtPointer client, XtIntervalId *id);
// A sub-application icon that runs the file and then goes on with *next;
// no icon when the file is missing (reported).
IcoHandle RUN_SMOapp(IcoHandle *next, const char *file);

// The first object from entry 1 named so (without regard to case), or -1.
int CVfindObj(SmoObject **objects, int count, const char *name);
int CVfindMatchingProp(SmoObject *obj, int tag);
int CVGetPathTypes(const char *name, int *file_type, int *path_kind);
// The value to store for a property: file names become full paths.
std::string CV_SMOadd_path(const char *value, int tag, SmoObject *obj, int index);
int CVGroupVisibility(int window, int tag, const char *kind, const char *name, const char *value);
void CVChangeVisProp(SmoObject *obj, int index, const char *value);
void SMOsetStackPosition(SmoObject *obj, const char *value);
bool IsObjDelProt(SmoObject *obj);
