// Editing entry points: the dialogs and menus of the page editor that the
// shared class, property-editor and rich-text code call on their editing
// paths. The presentation program links smo/editstubs.cpp, where each of
// them is a fatal internal error (those paths are never taken there);
// smoedit links its own versions (smo/editor/editentry.cpp) instead.
#pragma once
#include <X11/Intrinsic.h>

struct SmoObject;
struct WyseEdit;

void SMOdisplayBlockStyle(SmoObject *obj);
void SMOsetDefBlockStyle(SmoObject *obj);
void SMOcreateObjectTypeDialog(SmoObject *obj);
// The link-or-embed question on a new file name; `ok` gets 1 for link.
void SMOsetLinkOrEmbed(SmoObject *obj, void (*ok)(SmoObject *, int), void (*cancel)(SmoObject *));
void WyseDisplayPopup(WyseEdit *edit, XEvent *event);
void WyseHijackEditMenu(WyseEdit *edit);
void WyseSetCutPasteMenu(WyseEdit *edit, int can_cut, int can_paste);
void WyseReleaseEditMenu(WyseEdit *edit);
void WyseEditCb(Widget w, XtPointer client, XtPointer call);
void SMOsetPropListEntrys(SmoObject *obj, int index);
void SMOpropLST(Widget w, XtPointer client, XtPointer call);
void SMOsetPropEdTextField(SmoObject *obj, int index);
void SMOupdateList(SmoObject *obj, int index);
// 1 for True, 0 for False.
int SMOAskTrueFalse(const char *question);
