// The rich-text object classes: the live rich text (class 14), an editable
// field with its own scrolled window, and the static rich text (class 16),
// painted onto its page. Both bind the object's properties to a rich-text
// control record (text/wyseedit.h) that the object owns.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"
#include "text/wyseedit.h"

void SMOLiveCVTextRegister(SmoClass *cls);
void SMOStaticCVTextRegister(SmoClass *cls);

Window SMOWyseCreate(Widget parent, SmoObject *obj, int class_id);
Window SMOLiveWyseCreate(Widget parent, SmoObject *obj);
Window SMOStaticWyseCreate(Widget parent, SmoObject *obj);
int SMOWyseOBJValue(SmoObject *obj, int code, int index, SmoObject *other);
int SMOWyseStateChange(SmoObject *obj, int code);
char *SMOLiveWysePropGet(SmoObject *obj, int index, int flag);
int SMOWyseOBJMenu(SmoObject *obj, int choice, void *data);

// The scrolled window, scroll bar and drawing area of a live object: 1, or
// 0 with nothing made.
int WyseCreateWidgets(WyseEdit *ed, Widget parent, SmoObject *obj);
// Focus leaving a live object's draw area ends its editing.
void RuntimeFocusChange(Widget w, XtPointer object, XEvent *event, Boolean *go_on);

// The object's x, y, width and height to the scrolled window, then the
// control's view rectangle and wrap width.
void SetWyseSize(WyseEdit *ed);
// The text on one line: a CR before a blank, a tab or the end goes, any
// other CR becomes a blank. A heap copy, null when memory runs out.
char *WyseJoinLines(const char *text, unsigned length);

// The record of a rich-text object, null when it has none.
inline WyseEdit *SMOWyseOf(const SmoObject *obj) { return obj ? static_cast<WyseEdit *>(obj->class_data) : nullptr; }
