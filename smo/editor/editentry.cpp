// The editor's own editing entry points and object menus, which replace
// the presentation program's fatal ones at link time. Where the editor has
// no dialog (the block-style and object-type dialogs, the property
// editor's lists, rich-text editing) the entry says so in the status line
// and changes nothing; the editor never ends through one of them.
#include "smo/editentry.h"

#include <Xm/TextF.h>

#include <string>

#include "smo/defclass.h"
#include "smo/editor/smoedit.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smoclasses.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"

namespace {

void no_dialog(const char *what) { SMOstatusNotice((std::string(what) + ": not available in this editor").c_str()); }

// The page background's colour and transparency by their class positions.
constexpr int BACK_COLOUR = 0, BACK_TRANSPARENT = 2;

// The page is shown again in its background: the class's Create takes the
// colour or the transparency, and the grid is drawn over it.
void show_background(SmoObject *back) {
  if (back->cls->Create) back->cls->Create(back->parent ? back->parent : SMOwidgets[SMO_W_PAGE_AREA], back);
  else SMOdisplay_grid(SMOgrid_widthI, SMOgrid_heightI, SMOshow_grid);
}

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

// The object menu every class shares: the object-type and block-style
// dialogs; a choice the class's menu does not have does nothing.
int SMOdefaultOBJMenu(SmoObject *obj, int code, void *) {
  if (code == 1) SMOcreateObjectTypeDialog(obj);
  if (code == 2) SMOdisplayBlockStyle(obj);
  return 1;
}

// The page background's menu (the Page menu's Background Color... and
// Page Name...): the colour from the colour selector, the page's name, and
// whether the page is transparent.
int SMObackMenu(SmoObject *obj, int choice, void *) {
  if (!obj) return 0;
  switch (choice) {
    case 0: {
      XColor c{};
      if (!SMOcolorEd(&c)) return 0;
      if (!SMOchangeVal(obj, BACK_COLOUR, SMOcvtRGBtoSTR(c.red, c.green, c.blue, 0), 1)) return 0;
      break;
    }
    case 1:
      SMOGetPageName("Page Name", SMO_PN_RENAME);
      break;
    case 2: {
      const int transparent = SMOyes("Page Transparent", 0);
      if (!SMOchangeVal(obj, BACK_TRANSPARENT, transparent ? "True" : "False", 1)) return 0;
      break;
    }
    default:
      return 0;
  }
  show_background(obj);
  return 1;
}
