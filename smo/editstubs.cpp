// Editing entry points that the shared class code calls on its editing
// paths. This program has no page editor: reaching one is an internal
// fault, and the program ends rather than go on without the dialog.
// Nothing else may live in this file: the page editor replaces every one of
// these at link time, and a further name here would pull the file in again.
#include "smo/editentry.h"

#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void SMOstubFatal() {
  std::printf("Fatal internal error. CV in SMO UI\n");
  std::fflush(stdout);
  std::exit(-1);
}
}  // namespace

void SMOdisplayBlockStyle(SmoObject *) { SMOstubFatal(); }
void SMOsetDefBlockStyle(SmoObject *) { SMOstubFatal(); }
void SMOcreateObjectTypeDialog(SmoObject *) { SMOstubFatal(); }
void SMOsetLinkOrEmbed(SmoObject *, void (*)(SmoObject *, int), void (*)(SmoObject *)) { SMOstubFatal(); }
void WyseDisplayPopup(WyseEdit *, XEvent *) { SMOstubFatal(); }
void WyseHijackEditMenu(WyseEdit *) { SMOstubFatal(); }
void WyseSetCutPasteMenu(WyseEdit *, int, int) { SMOstubFatal(); }
void WyseReleaseEditMenu(WyseEdit *) { SMOstubFatal(); }
void WyseEditCb(Widget, XtPointer, XtPointer) { SMOstubFatal(); }
void SMOsetPropListEntrys(SmoObject *, int) { SMOstubFatal(); }
void SMOpropLST(Widget, XtPointer, XtPointer) { SMOstubFatal(); }
void SMOsetPropEdTextField(SmoObject *, int) { SMOstubFatal(); }
void SMOupdateList(SmoObject *, int) { SMOstubFatal(); }
int SMOAskTrueFalse(const char *) { SMOstubFatal(); }
