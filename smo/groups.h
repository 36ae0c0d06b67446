// Object groups, enter/leave suppression, static areas, the window-manager
// close table, and small text and path helpers of the object part.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include "smo/smoobj.h"

int SMOGroupCreate();
void SMOGroupAddObj(int id, SmoObject *obj);
void SMOGroupFree(int id);
SmoObject **SMOGroupGetList(int id, int *count);
void SMOGroupMap(int id);
void SMOGroupUnmap(int id);

void SMODisableEnterLeave(Display *display, Widget w);
void SMOEnableEnterLeave(Display *display, Widget w);
// XSync (events kept), left out when no request went to the display since
// the last one made here completed.
void SMOsyncDisplay(Display *display);
void SMOFlushEnterLeaves(Display *display);

void SMOtrapWMdelete(Widget dialog, XtCallbackProc callback, XtPointer client);
void SMOwmDelete(Widget shell, XtPointer dialog, XtPointer call);
void SMOdelWM(Widget dialog);
// Rows the close table holds now (it grows as needed).
int SMOwmRows();

int SMOstrfnd(const char *text, const char *pattern);
int SMOstrfnd_last(const char *text, const char *pattern);
int SMOdirectory_spec(const char *path);
void SMOstrip_file_from_path(char *path);
void SMOstrip_path(char *path);
void SMOstrip_args(char *text);
char *SMOitoa(int value, char *buffer, int width);
void SMOset_sense(Widget w, int flag);
int SMOget_sense(Widget w);
XmString *SMObuildStringTable(char **texts, int count);
void SMOFreeStringTable(XmString *table, int count);
