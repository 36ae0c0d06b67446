// The property selector: a modal dialog ("PSEL_AREA" of the interface
// file) listing a class's properties by their display names, so that a
// property word can be picked into a text field.
#pragma once
#include <X11/Intrinsic.h>

#include <string>
#include <vector>

// Cross-platform authoring: properties not portable are hidden.
extern int SMO_COMPATMODE;

// Picks a property of the class named in `class_field` (else the last
// class chosen, else "Live Graphic") and puts its word into `result_field`
// on OK.
void CVObjGetProperty(Widget class_field, Widget result_field);
// The selector's menu tag (6-32) of a class name, letter case ignored; 0
// when it names none.
int CVgetClass(const char *name);
// Lists the class's selectable properties in the dialog.
void CVsetProperties(const char *name);
// The display names CVsetProperties lists, sorted: the class whose tools
// label is the name (else the "Live Graphic" one).
std::vector<std::string> CVselectorNames(const char *name);
// Up to 60 characters of the text and "(XmN)", in a static buffer.
const char *CVaddXMN(const char *text);

// The dialog's callbacks, registered by name at start-up.
void ObjectButtons(Widget w, XtPointer client, XtPointer call);
void ObjectList(Widget w, XtPointer client, XtPointer call);
void ObjectWidCreate(Widget w, XtPointer client, XtPointer call);
void ObjectClasses(Widget w, XtPointer client, XtPointer call);
// The word a list item gives: up to its first blank, or up to "(XmN)".
std::string CVselectorWord(const char *item);
