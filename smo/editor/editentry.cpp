// The editor's own editing entry points, which replace the presentation
// program's fatal ones at link time. Where the editor has no dialog (the
// block-style and object-type dialogs, the property editor's lists,
// rich-text editing) the entry says so in the status line and changes
// nothing; the editor never ends through one of them.
#include "smo/editentry.h"

#include <Xm/TextF.h>

#include <string>

#include "smo/editor/smoedit.h"
#include "smo/pagedisp.h"
#include "smo/smoobj.h"

namespace {

void no_dialog(const char *what) { SMOstatusNotice((std::string(what) + ": not available in this editor").c_str()); }

}  // namespace

void SMOdisplayBlockStyle(SmoObject *) { no_dialog("Block style"); }
// Every new object asks for the default block style; this editor keeps
// none, so a new object stays as its class made it, without a word.
void SMOsetDefBlockStyle(SmoObject *) {}
void SMOcreateObjectTypeDialog(SmoObject *) { no_dialog("Object type"); }

// A new file name is always linked: the object keeps naming the file.
void SMOsetLinkOrEmbed(SmoObject *obj, void (*ok)(SmoObject *, int), void (*)(SmoObject *)) {
  if (ok) ok(obj, 1);
}

void WyseDisplayPopup(WyseEdit *, XEvent *) { no_dialog("Rich-text editing"); }
void WyseHijackEditMenu(WyseEdit *) { no_dialog("Rich-text editing"); }
void WyseSetCutPasteMenu(WyseEdit *, int, int) { no_dialog("Rich-text editing"); }
void WyseReleaseEditMenu(WyseEdit *) { WyseHijackedEditMenu = 0; }
void WyseEditCb(Widget, XtPointer, XtPointer) { no_dialog("Rich-text editing"); }
void SMOsetPropListEntrys(SmoObject *, int) { no_dialog("Property editor"); }
void SMOpropLST(Widget, XtPointer, XtPointer) { no_dialog("Property editor"); }
// The property sheet's value field is emptied for a new value.
void SMOsetPropEdTextField(SmoObject *, int) {
  if (Widget field = SMOwidgets[SMO_W_PL_VALUE]) XmTextFieldSetString(field, const_cast<char *>(""));
}
void SMOupdateList(SmoObject *, int) { no_dialog("Property editor"); }
int SMOAskTrueFalse(const char *question) { return SMOyes(question, 0); }
