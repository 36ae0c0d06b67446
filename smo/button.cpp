// The button-like classes: push button, arrow button, toggle, radio button
// and group box. Their widgets carry the object's toolkit properties; what
// each adds is its widget, the push button's command to another object, the
// toggle's state write-back, the radio group and the group box's label.
#include <Xm/ArrowB.h>
#include <Xm/BulletinB.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"

namespace {

// Positions of the widget name and the two pictures, per class.
struct ButtonPositions {
  int name, picture, insensitive;   // -1: none
};
constexpr ButtonPositions kButton{42, 25, 24};
constexpr ButtonPositions kArrow{36, -1, -1};
constexpr ButtonPositions kToggle{41, 22, 21};
constexpr ButtonPositions kRadio{41, 23, 22};
constexpr int kGroupName = 24, kGroupLabel = 12;

const char *widget_name(const SmoObject *obj, int pos) {
  const char *t = SMOvalText(obj, pos);
  if (!t || !*t || strcmpi(t, "CVNOTSET") == 0) return "SMOgraphicArea";
  return t;
}

// The three arguments every button gets, then its pictures when set.
Cardinal button_args(SmoObject *obj, const ButtonPositions &p, Arg *args) {
  Cardinal n = 0;
  XtSetArg(args[n], XmNrecomputeSize, False); ++n;
  XtSetArg(args[n], XmNfillOnArm, False); ++n;
  XtSetArg(args[n], XmNhighlightOnEnter, False); ++n;
  if (p.picture >= 0 && SMOisSet(obj, p.picture)) {
    XtSetArg(args[n], XmNlabelPixmap, SMOXmBitmapPropValue(obj, p.picture)); ++n;
  }
  if (p.insensitive >= 0 && SMOisSet(obj, p.insensitive)) {
    XtSetArg(args[n], XmNlabelInsensitivePixmap, SMOXmBitmapPropValue(obj, p.insensitive)); ++n;
  }
  return n;
}

bool state_on(const SmoObject *obj, int pos) {
  const char *t = SMOvalText(obj, pos);
  return t && strcmpi(t, "True") == 0;
}

// The objects a radio group is looked for in: the run window's list, or the
// current one for an object of no run window.
SmoObject **group_list(const SmoObject *obj, int *count) {
  SmoObject **list = CVGetWindowObjLst(obj->win_index, count);
  if (!list) {
    *count = SMOtotalObjs;
    list = SMOobj;
  }
  return list;
}

bool same_group(const SmoObject *member, const char *group) {
  if (!member || !member->cls || member->cls->id != SMO_CLASS_RADIO) return false;
  const char *g = SMOvalText(member, SMO_RADIO_GROUP);
  return g && group && strcmpi(g, group) == 0;
}

}  // namespace

// ---- Push button ------------------------------------------------------------

Window SMOButtonCreate(Widget parent, SmoObject *obj) {
  Arg args[8];
  const Cardinal n = button_args(obj, kButton, args);
  Window win = SMODefaultCreate(widget_name(obj, kButton.name), xmPushButtonWidgetClass, parent, args, n, obj);
  if (!win) return 0;
  if (SMO_RUNTIME)
    XtAddCallback(obj->widgets[0], XmNactivateCallback, ControlCommandCb, reinterpret_cast<XtPointer>(obj));
  return win;
}

void ControlCommandCb(Widget, XtPointer client, XtPointer) {
  auto *obj = static_cast<SmoObject *>(client);
  const int command = SMOpropTagToIndex(obj, TAG_TARGET_COMMAND);
  const int target = SMOpropTagToIndex(obj, TAG_TARGET_OBJECT);
  if (command < 0 || target < 0 || !SMOisSet(obj, command) || !SMOisSet(obj, target)) return;
  const char *name = SMOvalText(obj, target);
  for (int i = 0; i < SMOtotalObjs; ++i) {
    SmoObject *other = SMOobj[i];
    const int n = SMOpropTagToIndex(other, TAG_NAME);
    const char *other_name = SMOvalText(other, n);
    if (!other_name || strcmpi(other_name, name) != 0) continue;
    const int cmd = SMOpropTagToIndex(other, TAG_COMMAND);
    // The command is the target's to validate and apply; its text is copied
    // first, as the change may run the flow's code that changes the button.
    if (cmd >= 0) {
      char *value = strdup(SMOvalText(obj, command));
      if (value) SMOchangeVal(other, cmd, value, 0);
      std::free(value);
    }
    return;
  }
}

// ---- Arrow button -----------------------------------------------------------

Window SMOArwCreate(Widget parent, SmoObject *obj) {
  Arg args[8];
  const Cardinal n = button_args(obj, kArrow, args);
  return SMODefaultCreate(widget_name(obj, kArrow.name), xmArrowButtonWidgetClass, parent, args, n, obj);
}

// ---- Toggle -----------------------------------------------------------------

Window SMOTogCreate(Widget parent, SmoObject *obj) {
  Arg args[8];
  Cardinal n = button_args(obj, kToggle, args);
  XtSetArg(args[n], XmNindicatorType, XmN_OF_MANY); ++n;
  Window win = SMODefaultCreate(widget_name(obj, kToggle.name), xmToggleButtonWidgetClass, parent, args, n, obj);
  if (!win) return 0;
  if (SMO_RUNTIME)
    XtAddCallback(obj->widgets[0], XmNvalueChangedCallback, SMOTogGetState, reinterpret_cast<XtPointer>(obj));
  return win;
}

void SMOTogGetState(Widget, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  const auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  SMOsetPropValue(obj, SMO_TOGGLE_STATE, cb && cb->set ? "TRUE" : "FALSE");
}

// ---- Radio button -----------------------------------------------------------

SmoObject *SMORadClearGroup(SmoObject *obj, const char *group) {
  int count = 0;
  SmoObject **list = group_list(obj, &count);
  SmoObject *was_on = nullptr;
  for (int i = 1; i < count; ++i) {
    SmoObject *m = list[i];
    if (!same_group(m, group) || !m->widgets[0]) continue;
    if (state_on(m, SMO_RADIO_STATE)) {
      SMOsetPropValue(m, SMO_RADIO_STATE, "False");
      was_on = m;
    }
    XmToggleButtonSetState(m->widgets[0], False, False);
  }
  return was_on;
}

void SMORadOrderGroup(SmoObject *obj) {
  const bool own = state_on(obj, SMO_RADIO_STATE);
  // The group name may be replaced while members are switched: keep a copy.
  const char *g = SMOvalText(obj, SMO_RADIO_GROUP);
  char *group = strdup(g ? g : "");
  if (!group) SMOoutOfMemory();
  SmoObject *other = SMORadClearGroup(obj, group);
  std::free(group);
  SmoObject *on = own ? obj : other;
  if (!on) return;
  if (on->widgets[0]) XmToggleButtonSetState(on->widgets[0], True, False);
  SMOsetPropValue(on, SMO_RADIO_STATE, "True");
}

void SMORadGetState(Widget w, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  const auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  if (cb && cb->set) {
    SMOsetPropValue(obj, SMO_RADIO_STATE, "True");
    SMORadOrderGroup(obj);
  } else {
    // Only another member of the group switches a radio button off.
    XmToggleButtonSetState(w, True, False);
  }
}

Window SMORadCreate(Widget parent, SmoObject *obj) {
  Arg args[8];
  Cardinal n = button_args(obj, kRadio, args);
  XtSetArg(args[n], XmNindicatorType, XmONE_OF_MANY); ++n;
  Window win = SMODefaultCreate(widget_name(obj, kRadio.name), xmToggleButtonWidgetClass, parent, args, n, obj);
  if (!win) return 0;
  SMORadOrderGroup(obj);
  if (SMO_RUNTIME)
    XtAddCallback(obj->widgets[0], XmNvalueChangedCallback, SMORadGetState, reinterpret_cast<XtPointer>(obj));
  return win;
}

int SMORadOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  if (code == 2 && index == SMO_RADIO_STATE) {
    SMORadOrderGroup(obj);
    return 1;
  }
  if (code == 2 && index == SMO_RADIO_GROUP) SMORadOrderGroup(obj);
  return SMOdefaultOBJValue(obj, code, index, other);
}

char *SMORadPropGet(SmoObject *obj, int index, int) {
  if (index != SMO_RADIO_SELECTION) return SMOdefaultPropGet(obj, index);
  int count = 0;
  SmoObject **list = group_list(obj, &count);
  const char *group = SMOvalText(obj, SMO_RADIO_GROUP);
  for (int i = 1; i < count; ++i) {
    SmoObject *m = list[i];
    if (!same_group(m, group) || !state_on(m, SMO_RADIO_STATE)) continue;
    const char *value = SMOvalText(m, SMO_RADIO_VALUE);
    return strdup(value ? value : "");
  }
  return nullptr;
}

// ---- Group box --------------------------------------------------------------

namespace {
// The label sits inside the margins and the shadow.
void place_label(SmoObject *obj) {
  Widget board = obj->widgets[0], label = obj->widgets[1];
  if (!board || !label) return;
  Dimension mw = 0, mh = 0, shadow = 0;
  XtVaGetValues(board, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNshadowThickness, &shadow, nullptr);
  XtVaSetValues(label, XmNx, mw + shadow, XmNy, mh + shadow, nullptr);
}
}  // namespace

Window SMOGrpCreate(Widget parent, SmoObject *obj) {
  Arg args[2];
  Cardinal n = 0;
  XtSetArg(args[n], XmNresizePolicy, XmRESIZE_NONE); ++n;
  XtSetArg(args[n], XmNshadowType, XmSHADOW_OUT); ++n;
  Window win = SMODefaultCreate(widget_name(obj, kGroupName), xmBulletinBoardWidgetClass, parent, args, n, obj);
  if (!win) return 0;
  Widget board = obj->widgets[0];
  Dimension mw = 0, mh = 0, shadow = 0;
  XtVaGetValues(board, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNshadowThickness, &shadow, nullptr);
  // The label widget's name is its text; a group box without a label text
  // shows an empty label rather than the "not set" marker.
  const char *t = SMOvalText(obj, kGroupLabel);
  const char *label_name = (!t || strcmpi(t, "CVNOTSET") == 0) ? "" : t;
  Widget label = XtVaCreateManagedWidget(label_name, xmLabelWidgetClass, board, XmNx, mw + shadow, XmNy, mh + shadow,
                                         nullptr);
  if (!label) {
    UtDestroyWidget(board);
    obj->widgets[0] = nullptr;
    return 0;
  }
  obj->widgets[1] = label;
  SMOsetXmNProps(obj);
  return win;
}

int SMOGrpOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  const int r = SMOdefaultOBJValue(obj, code, index, other);
  // A new shadow thickness moves the label as creation placed it.
  if (code == 2 && index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_SHADOW)
    place_label(obj);
  return r;
}

// ---- Operations and registration ---------------------------------------------

// The classes' own menu and value operations that only forward to the
// defaults.
int SMOButtonOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }
int SMOArwOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }
int SMOTogOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }
int SMORadOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }
int SMOGrpOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }
int SMOButtonOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  return SMOdefaultOBJValue(obj, code, index, other);
}
int SMOArwOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  return SMOdefaultOBJValue(obj, code, index, other);
}
int SMOTogOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  return SMOdefaultOBJValue(obj, code, index, other);
}

namespace {
// Every class here takes the default object menu and has no state change or
// state query of its own; the value handler and property reader are the
// defaults unless given.
void register_class(SmoClass *cls, SmoCreateProc create, SmoOBJValueProc value = SMOdefaultOBJValue,
                    SmoPropGetProc prop_get = nullptr) {
  cls->OBJMenu = SMOdefaultOBJMenu;
  cls->OBJValue = value;
  cls->Create = create;
  cls->PropGet = prop_get;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}
}  // namespace

void SMOButtonRegister(SmoClass *cls) { register_class(cls, SMOButtonCreate); }
void SMOArwRegister(SmoClass *cls) { register_class(cls, SMOArwCreate); }
void SMOTogRegister(SmoClass *cls) { register_class(cls, SMOTogCreate); }
void SMORadioRegister(SmoClass *cls) { register_class(cls, SMORadCreate, SMORadOBJValue, SMORadPropGet); }
void SMOGroupRegister(SmoClass *cls) { register_class(cls, SMOGrpCreate, SMOGrpOBJValue); }
