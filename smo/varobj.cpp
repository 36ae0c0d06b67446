// The Variable class: an object that carries a variable data text and moves
// values between it and the run-time variables. A live object stays on the
// page (a push button, or a scrolled text of its data) and acts when it is
// created and whenever its action property is set; a static object loads
// every entry when its page is shown and then leaves the page.
#include "smo/varobj.h"

#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/vardata.h"

namespace {

// Positions in the class's property list.
constexpr int POS_ACTION = 0;
constexpr int POS_CREATE_ACTION = 1;
constexpr int POS_DISPLAY = 2;
constexpr int POS_NAME = 8;
constexpr int POS_DATA = 9;
constexpr int POS_SUMMARY = 10;
constexpr int POS_WRAP = 11;

// The text form's fixed size, whatever the page gave.
constexpr int TEXT_WIDTH = 350;
constexpr int TEXT_HEIGHT = 200;

bool has_positions(const SmoObject *obj) { return obj && obj->cls && obj->cls->prop_count > POS_WRAP; }

bool shows_button(const SmoObject *obj) {
  const char *t = SMOvalText(obj, POS_DISPLAY);
  return t && std::atoi(t) != 0;
}

bool live(const SmoObject *obj) { return obj->flags & SMO_F_LIVE; }

void text_changed(Widget w, XtPointer client, XtPointer) { SMOVariableTextChanged(w, static_cast<SmoObject *>(client)); }

void rebuild(SmoObject *obj) {
  Widget parent = obj->parent;
  SMOVariableOBJValue(obj, 1, -1, nullptr);
  if (parent) obj->window = SMOVariableCreate(parent, obj);
  SMOsetPropValue(obj, POS_SUMMARY, shows_button(obj) ? "1" : SMOisOn(obj, POS_WRAP) ? "2" : "3");
}

}  // namespace

std::string SMOVariableName(const SmoObject *obj) {
  const char *t = SMOvalText(obj, POS_NAME);
  if (!t) t = "";
  // Built to whatever length the name has: the variable store decides what
  // it accepts.
  return *t == '@' ? std::string(t) : "@" + std::string(t);
}

void SMOVariableDoAction(SmoObject *obj, int action) {
  if (!has_positions(obj) || !SMOisSet(obj, POS_DATA)) return;
  const std::string name = SMOVariableName(obj);
  const SmoVarRequest request{name.c_str()};
  char *data = strdup(SMOvalText(obj, POS_DATA));
  if (!data) return;
  switch (action) {
    case VA_LOAD_ONE: case VA_LOAD_ARRAY: case VA_LOAD_ALL:
      SmoVr_LoadVariableData(&request, action, data);
      break;
    case VA_REMOVE_ONE: case VA_REMOVE_ARRAY: case VA_REMOVE_ALL:
      data = SmoVr_ClearVariableData(&request, action, data);
      if (data)
        SMOsetPropValue(obj, POS_DATA, data);
      else
        SMOunsetPropValue(obj, POS_DATA);
      break;
    case VA_SAVE_ONE: case VA_SAVE_ARRAY: case VA_SAVE_ALL:
      data = SmoVr_SaveVariableData(&request, action, data);
      if (data) SMOsetPropValue(obj, POS_DATA, data);
      break;
    default:
      break;
  }
  std::free(data);
}

void SMOVariableShowData(SmoObject *obj) {
  Widget text = obj->widgets[1];
  if (!text) return;
  std::string shown;
  if (SMOisSet(obj, POS_DATA)) {
    // The data itself loses its carriage returns, as the text shows it.
    char *data = obj->values[POS_DATA]->text;
    char *out = data;
    for (const char *p = data; *p; ++p)
      if (*p != '\r') *out++ = *p;
    *out = '\0';
    shown = data;
  }
  // The widget's value-changed callback stores the text back, replacing the
  // value text, so it is given a copy of its own.
  XmTextSetString(text, const_cast<char *>(shown.c_str()));
}

void SMOVariableTextChanged(Widget w, SmoObject *obj) {
  char *text = XmTextGetString(w);
  if (!text || !*text) {
    SMOunsetPropValue(obj, POS_DATA);
    XtFree(text);
    return;
  }
  std::string crlf;
  crlf.reserve(std::strlen(text) + 64);
  for (const char *p = text; *p; ++p) {
    if (*p == '\n') crlf.push_back('\r');
    crlf.push_back(*p);
  }
  SMOsetPropValue(obj, POS_DATA, crlf.c_str());
  XtFree(text);
}

Window SMOVariableCreate(Widget parent, SmoObject *obj) {
  if (!has_positions(obj)) return 0;
  if (SMO_RUNTIME && !live(obj)) {
    // A one-shot loader: it never gets a widget, so the page drops it.
    SMOVariableDoAction(obj, VA_LOAD_ALL);
    return 0;
  }
  if (!SMOvalidObjSize(obj)) return 0;
  if (!SMO_RUNTIME && !SMOisSet(obj, POS_SUMMARY)) {
    SMOsetPropValue(obj, POS_DISPLAY, "1");
    SMOsetPropValue(obj, POS_WRAP, "True");
    SMOsetPropValue(obj, POS_SUMMARY, "1");
    obj->flags |= SMO_F_LIVE;
  }
  Window result = 0;
  if (shows_button(obj)) {
    Arg args[1];
    XtSetArg(args[0], XmNrecomputeSize, True);
    result = SMODefaultCreate("SMOvariable", xmPushButtonWidgetClass, parent, args, 1, obj);
  } else {
    obj->width = TEXT_WIDTH;
    obj->height = TEXT_HEIGHT;
    const bool wrap = SMOisOn(obj, POS_WRAP);
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNx, obj->x); ++n;
    XtSetArg(args[n], XmNy, obj->y); ++n;
    XtSetArg(args[n], XmNwidth, obj->width); ++n;
    XtSetArg(args[n], XmNheight, obj->height); ++n;
    XtSetArg(args[n], XmNmappedWhenManaged, False); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, wrap ? False : True); ++n;
    XtSetArg(args[n], XmNwordWrap, wrap ? True : False); ++n;
    Widget text = XmCreateScrolledText(parent, const_cast<char *>("VariableWin"), args, n);
    if (!text) return 0;
    obj->widgets[1] = text;
    obj->widgets[0] = XtParent(text);
    XtAddCallback(text, XmNvalueChangedCallback, text_changed, obj);
    SMOsetXmNProps(obj);
    SMOVariableShowData(obj);
    XtManageChild(text);
    XtRealizeWidget(obj->widgets[0]);
    SMOsetObjGeometry(obj);
    SMOgetObjGeometry(obj);
    SMOsetDefObjEventHandlers(obj);
    result = XtWindow(obj->widgets[0]);
  }
  if (!result) return 0;
  obj->parent = parent;
  SMOoverrideEventHandling(obj);
  const int visible = SMOpropTagToIndex(obj, TAG_VISIBLE);
  SMOSetVisible(obj, visible < 0 || SMOisOn(obj, visible));
  if (!shows_button(obj)) SMOSetVisibleExtra(obj, obj->widgets[1], 1);
  if (SMO_RUNTIME) SMOVariableDoAction(obj, LIB_ObjPropValStringToID(SMOvalText(obj, POS_CREATE_ACTION)));
  return result;
}

int SMOVariableOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  switch (code) {
    case 1:
    case 102:
      // Nothing in the run time sends 102; the editor's picture is never
      // loaded here, so it has no use to release.
      if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
      obj->widgets[0] = nullptr;
      obj->widgets[1] = nullptr;
      return 1;
    case 2:
      if (SMO_RUNTIME && !live(obj)) return 1;
      if (index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_COMMAND)
        SMOVariableDoAction(obj, LIB_ObjPropValStringToID(SMOvalText(obj, POS_ACTION)));
      else if (index >= 0 && index < obj->cls->prop_count)
        SMOdefaultPropChange(obj, SMOinfo(obj, index)->tag, index);
      return 1;
    default:
      SMOdefaultOBJValue(obj, code, index, other);
      return 1;
  }
}

int SMOVariableGetState(SmoObject *obj, int code) {
  if (!has_positions(obj)) return 0;
  if (code == 105) {
    if (shows_button(obj)) return 4;
    return SMOisOn(obj, POS_WRAP) ? 1 : 2;
  }
  if (code == 106) return live(obj) ? 2 : 1;
  return 0;
}

int SMOVariableOBJMenu(SmoObject *obj, int choice, void *) {
  if (!has_positions(obj)) return 0;
  switch (choice) {
    case 2:
      SMOsetPropValue(obj, POS_DISPLAY, shows_button(obj) ? "0" : "1");
      rebuild(obj);
      return 1;
    case 3:
      SMOsetPropValue(obj, POS_WRAP, SMOisOn(obj, POS_WRAP) ? "False" : "True");
      rebuild(obj);
      return 1;
    default:
      return 0;
  }
}

void SMOVariableRegister(SmoClass *cls) {
  cls->OBJMenu = SMOVariableOBJMenu;
  cls->OBJValue = SMOVariableOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOVariableCreate;
  cls->StateChange = nullptr;
  cls->GetState = SMOVariableGetState;
}
