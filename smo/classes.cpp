// Page background (Select), Core and Unknown classes, and class names.
#include <Xm/PushB.h>

#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/edithooks.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoclasses.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smotags.h"

// Sets up the operations of three special classes and translates class names to ids and back.
// Creating a page background makes no widget: it works out the shared SMObackPixel, which goes to
// the run window at run time or is followed by a hook call in the editor. A change to the core
// object is passed on to the objects of the multiple selection. A name that the registry lacks
// ends, with one exception, as the unknown class, which gets a plain button in the editor.
unsigned long SMObackPixel = 0;
unsigned long SMOdefaultBackPixel = 0;

// ---- Page background ------------------------------------------------------

Window SMOSelectCreate(Widget parent, SmoObject *obj) {
  const char *transparent = SMOvalText(obj, 2);
  // The editor shows a transparent page, or one without a colour, in its
  // own default background.
  if (!SMO_RUNTIME) SMObackPixel = SMOdefaultBackPixel;
  // At run time a transparent page skips this block, so SMObackPixel keeps the value it had before
  // and the run window's background is not set.
  if (LIB_ObjPropValStringToID(transparent) != PV_TRUE) {
    const char *colour = SMOvalText(obj, 0);
    if (colour && std::strcmp(colour, "CVNOTSET") != 0) {
      Display *d = SMOobjDisplay(obj);
      XColor c{};
      SMOcvtSTRtoRGB(d, colour, 0, &c);
      SMObackPixel = SMOgetColorIndex(d, &c);
      if (SMO_RUNTIME) CVSetRunWinBackground(obj->win_index, SMObackPixel);
    }
  }
  if (!SMO_RUNTIME && SMOeditHooks.background) SMOeditHooks.background();
  // The page draws on its parent, so the parent's window stands for the object's own.
  return parent ? XtWindow(parent) : 0;
}

void SMOSelectRegister(SmoClass *cls) {
  cls->OBJMenu = SMObackMenu;
  cls->OBJValue = nullptr;
  cls->PropGet = nullptr;
  cls->Create = SMOSelectCreate;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// ---- Core -----------------------------------------------------------------

int SMOCoreOBJValue(SmoObject *, int code, int index, SmoObject *) {
  if (code != 2 || !SMOcore || index < 0 || index >= SMOcore->cls->prop_count) return 1;
  int n = 0;
  int *selection = SMOgetMultiSelList(&n);
  for (int k = 0; k < n; ++k) {
    const int at = selection[k];
    if (at < 0 || at >= SMOtotalObjs) continue;
    // SMOselect names the object being changed while SMOchangeVal runs; after the loop it is set
    // to SMOtotalObjs, one past the last object.
    SMOselect = at;
    SmoObject *target = SMOobj[at];
    // The same property can sit at another position in the target's class, so the core index is
    // translated first. A negative result means that the target lacks it and is passed over.
    const int i = findObjCoreProp(target, index);
    if (i >= 0) SMOchangeVal(target, i, SMOcore->values[index]->text, 0);
  }
  SMOselect = SMOtotalObjs;
  return 1;
}

void SMOCoreRegister(SmoClass *cls) {
  cls->OBJMenu = nullptr;
  cls->OBJValue = SMOCoreOBJValue;
  cls->PropGet = nullptr;
  cls->Create = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// ---- Unknown --------------------------------------------------------------

int SMOUnknownOBJMenu(SmoObject *, int, void *) { return 1; }

int SMOUnknownOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  if (code == 1 && obj->widgets[0]) {
    UtDestroyWidget(obj->widgets[0]);
    // Cleared before the default handler runs, so that it does not meet the destroyed widget.
    obj->widgets[0] = nullptr;
  }
  return SMOdefaultOBJValue(obj, code, index, other);
}

Window SMOUnknownCreate(Widget parent, SmoObject *obj) {
  // Objects of classes the registry does not know never appear at run time.
  if (SMO_RUNTIME) return 0;
  Arg args[5];
  Cardinal n = 0;
  XtSetArg(args[n], XmNrecomputeSize, False); ++n;
  XtSetArg(args[n], XmNfillOnArm, False); ++n;
  XtSetArg(args[n], XmNhighlightOnEnter, False); ++n;
  XtSetArg(args[n], XmNborderWidth, 0); ++n;
  XtSetArg(args[n], XmNshadowThickness, 0); ++n;
  return SMODefaultCreate("Unknown Object", xmPushButtonWidgetClass, parent, args, n, obj);
}

void SMOUnknownRegister(SmoClass *cls) {
  cls->OBJMenu = SMOUnknownOBJMenu;
  cls->OBJValue = SMOUnknownOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOUnknownCreate;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// ---- Class names ----------------------------------------------------------

int SMOClassNameToId(const char *name, std::int32_t code, int *id, SmoObject *obj) {
  int found = -1;
  for (int i = 0; name && i < SMOtotalReg; ++i)
    if (SMOreg[i].name && std::strcmp(SMOreg[i].name, name) == 0) {
      found = i;
      break;
    }
  if (found < 0) found = (name && std::strcmp(name, "OVK_GRAPHICBUTTON") == 0) ? SMO_CLASS_BUTTON : SMO_CLASS_UNKNOWN;
  // Bit 0 of the code marks a live object. With code 0 the live text class becomes static text;
  // with code 1 it stays as found.
  if (!(code & 1)) {
    if (found == SMO_CLASS_LIVETEXT) found = SMO_CLASS_STATICTEXT;
    if (found == SMO_CLASS_GRAPHIC) found = SMO_CLASS_STATICGRAPHIC;
  }
  if (obj) {
    if (code & 1)
      obj->flags |= SMO_F_LIVE;
    else
      obj->flags &= ~SMO_F_LIVE;
  }
  *id = found;
  return 1;
}

int SMOIdToClassName(int id, std::int32_t *code, const char **name, SmoObject *obj) {
  *name = (id >= 0 && id < SMOtotalReg) ? SMOreg[id].name : nullptr;
  *code |= 1;
  // Just bit 0 changes: a code of 6 becomes 7 for a push button but stays 6 for static text. A
  // variable keeps the bit only if its object has the live flag.
  if (id == SMO_CLASS_SELECT || id == SMO_CLASS_STATICGRAPHIC || id == SMO_CLASS_STATICTEXT ||
      (id == SMO_CLASS_VARIABLE && !(obj && (obj->flags & SMO_F_LIVE))))
    *code &= ~1;
  // The count check guards the read of position 29. A button whose text there is not "Text" takes
  // the graphic name, which SMOClassNameToId turns back into SMO_CLASS_BUTTON when the registry
  // has no such name.
  if (id == SMO_CLASS_BUTTON && obj && obj->cls && obj->cls->prop_count > 29) {
    const char *type = obj->values[29]->text;
    if (!type || strcmpi(type, "Text") != 0) *name = "OVK_GRAPHICBUTTON";
  }
  return 1;
}
