// The Keyboard class and the key filter every run-window key passes first.
//
// Only one Keyboard object is active: the owner of the parsed key list.
// A second one that becomes active takes the list over and stores "False"
// in the first one's sensitive property.
#include "smo/keyboard.h"

#include <Xm/PushB.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "smo/defclass.h"
#include "smo/keylist.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/toolkit.h"

namespace {

// Positions in the class's property list.
constexpr int POS_PRESS = 6;
constexpr int POS_RELEASE = 7;
constexpr int POS_PASS_ON = 9;
constexpr int POS_LAST_KEY = 10;

const char *key_list(const SmoObject *obj) {
  const int i = SMOpropTagToIndex(obj, TAG_KEY_LIST);
  return i < 0 ? "" : SMOvalText(obj, i);
}

bool sensitive(const SmoObject *obj) {
  const int i = SMOpropTagToIndex(obj, TAG_SENSITIVE);
  return i >= 0 && SMOisOn(obj, i);
}

void make_active(SmoObject *obj) {
  SmoObject *before = KEYget_object();
  if (before && before != obj) {
    const int i = SMOpropTagToIndex(before, TAG_SENSITIVE);
    if (i >= 0) SMOsetPropValue(before, i, "False");
  }
  KEYlist_parse(obj, key_list(obj));
}

}  // namespace

int SMOKeyboardEvent(XKeyEvent *event, int *pass_on, void *, char *) {
  if (pass_on) *pass_on = 1;
  if (!SMO_RUNTIME || !event || (event->type != KeyPress && event->type != KeyRelease)) return 0;
  SmoObject *obj = KEYget_object();
  if (!obj || obj->cls->prop_count <= POS_LAST_KEY) return 0;
  char *name = KEYevent_match(event);
  if (!name) return 0;
  SMOsetPropValue(obj, POS_LAST_KEY, name);
  std::free(name);
  if (event->type == KeyPress)
    SMOgenObjEvent(obj, EV_KEY_DOWN, POS_PRESS, 0, 0);
  else
    SMOgenObjEvent(obj, EV_KEY_UP, POS_RELEASE, 0, 0);
  if (pass_on) *pass_on = SMOisOn(obj, POS_PASS_ON) ? 1 : 0;
  return 1;
}

Window SMOKeyboardCreate(Widget parent, SmoObject *obj) {
  if (!SMO_RUNTIME) {
    // The key picture of the display's kind, under the system directory.
    Display *d = SMOobjDisplay(obj);
    const bool mono = d && DefaultDepth(d, DefaultScreen(d)) <= 16;
    const std::string file = std::string(mono ? "smomonopcx" : "smocolorpcx") + "/smokey.pcx";
    // Under the system directory itself: a name with a directory in it
    // would be looked up by its last part alone.
    const char *dir = SMOadd_path(2, "");
    const std::string path = std::string(dir ? dir : "") + file;
    int width = 0, height = 0;
    const Pixmap pixmap = SMOGetPixmap(obj, path.c_str(), 0, 0, &width, &height);
    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNrecomputeSize, False); ++n;
    XtSetArg(args[n], XmNfillOnArm, False); ++n;
    XtSetArg(args[n], XmNhighlightOnEnter, False); ++n;
    XtSetArg(args[n], XmNlabelType, XmPIXMAP); ++n;
    if (pixmap != SMO_NO_PIXMAP) {
      XtSetArg(args[n], XmNlabelPixmap, pixmap); ++n;
      obj->width = width;
      obj->height = height;
    } else {
      std::printf("Error: Can't convert PCX to Pixmap for Keyboard object\n");
      std::fflush(stdout);
    }
    return SMODefaultCreate("SMOkeyboardArea", xmPushButtonWidgetClass, parent, args, n, obj);
  }
  if (sensitive(obj)) make_active(obj);
  // No window: the object's own identity stands for it, so the page keeps
  // it.
  return static_cast<Window>(reinterpret_cast<std::uintptr_t>(obj));
}

int SMOKeyboardValue(SmoObject *obj, int code, int index, SmoObject *) {
  switch (code) {
    case 0:
    case 5:
      return 0;
    case 1:
      if (SMO_RUNTIME && KEYget_object() == obj) KEYlist_parse(nullptr, "");
      return 1;
    case 2: {
      if (index < 0 || index >= obj->cls->prop_count || !SMO_RUNTIME) return 1;
      const int tag = SMOinfo(obj, index)->tag;
      if (tag == TAG_SENSITIVE) {
        if (SMOisOn(obj, index))
          make_active(obj);
        else if (KEYget_object() == obj)
          KEYlist_parse(nullptr, "");
      } else if (tag == TAG_KEY_LIST && KEYget_object() == obj) {
        KEYlist_parse(obj, SMOvalText(obj, index));
      }
      return 1;
    }
    default:
      return 1;
  }
}

int SMOKeyboardMenu(SmoObject *obj, int choice, void *data) { return SMOdefaultOBJMenu(obj, choice, data); }

void SMOKeyboardRegister(SmoClass *cls) {
  cls->OBJMenu = SMOKeyboardMenu;
  cls->OBJValue = SMOKeyboardValue;
  cls->PropGet = nullptr;
  cls->Create = SMOKeyboardCreate;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}
