// The page editor's dialogs of the rich-text objects: the input-style
// dialog, and the question whether a new file name links the object to the
// file or embeds the file's text. The presentation program never shows
// them (it runs with the run-time flag set).
#include <Mrm/MrmPublic.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdio>

#include "lib/cvstr.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/editentry.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smouid.h"
#include "text/inputmask.h"
#include "text/richtext.h"
#include "text/wyseprop.h"

namespace {

constexpr int INPUT_STYLE_PROP = 53;
const char *const STYLE_NAMES[] = {"Standard", "Alphabetic", "Alphanumeric", "Currency", "Financial",
                                   "Fixed",    "Logical",    "Numeric",      "Picture"};

Widget style_dialog = nullptr;

// The live rich text the editor has selected, null when it has none.
SmoObject *selected_rich_text() {
  if (SMOselect <= 0 || SMOselect >= SMOtotalObjs || !SMOobj) return nullptr;
  SmoObject *obj = SMOobj[SMOselect];
  return obj && obj->cls && obj->cls->id == SMO_CLASS_LIVETEXT ? obj : nullptr;
}

Widget style_toggle(int style) {
  if (!style_dialog) return nullptr;
  char path[32];
  std::snprintf(path, sizeof path, "*%s", STYLE_NAMES[style]);
  return XtNameToWidget(style_dialog, path);
}

}  // namespace

void WyseIsResetCb(Widget, XtPointer, XtPointer) {
  SmoObject *obj = selected_rich_text();
  const int current = obj ? WyseNameToIs(SMOvalText(obj, INPUT_STYLE_PROP)) : 0;
  for (int s = 0; s < 9; ++s)
    if (Widget t = style_toggle(s)) XmToggleButtonSetState(t, s == current, False);
}

void WyseIsOkCb(Widget, XtPointer, XtPointer) {
  SmoObject *obj = selected_rich_text();
  for (int s = 0; obj && s < 9; ++s) {
    Widget t = style_toggle(s);
    if (t && XmToggleButtonGetState(t)) {
      // The style's name goes in as it stands and is applied at once.
      SMOsetPropValue(obj, INPUT_STYLE_PROP, XtName(t));
      if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 2, INPUT_STYLE_PROP, nullptr);
      SMOmodified = 1;
      break;
    }
  }
  if (style_dialog) XtUnmanageChild(style_dialog);
}

void WyseIsCancelCb(Widget, XtPointer, XtPointer) {
  if (style_dialog) XtUnmanageChild(style_dialog);
}

void WyseManageIsDb() {
  if (!style_dialog) {
    static MrmRegisterArg callbacks[] = {
        {const_cast<char *>("WyseIsResetCb"), reinterpret_cast<XtPointer>(WyseIsResetCb)},
        {const_cast<char *>("WyseIsOkCb"), reinterpret_cast<XtPointer>(WyseIsOkCb)},
        {const_cast<char *>("WyseIsCancelCb"), reinterpret_cast<XtPointer>(WyseIsCancelCb)},
    };
    MrmRegisterNames(callbacks, XtNumber(callbacks));
    if (!SMOhierarchy || !SMO_main_widget) return;
    MrmType type;
    if (MrmFetchWidget(SMOhierarchy, const_cast<char *>("W_WYSE_IS_DB"), SMO_main_widget, &style_dialog, &type) !=
        MrmSUCCESS) {
      style_dialog = nullptr;
      std::fprintf(stderr, "Input style: W_WYSE_IS_DB is missing from the interface file\n");
      return;
    }
  }
  // The toggles show the style the object has now.
  WyseIsResetCb(nullptr, nullptr, nullptr);
  CVcenterOnParent(SMO_main_widget, style_dialog);
  XtManageChild(style_dialog);
}

Widget WyseInputStyleDialog() { return style_dialog; }

// ---- Link or embed

namespace {

int file_prop(const SmoObject *obj) { return obj->cls->id == SMO_CLASS_LIVETEXT ? WYSE_P_FILE : WYSE_PS_FILE; }

void link_or_embed_ok(SmoObject *obj, int link) {
  auto *ed = static_cast<WyseEdit *>(obj ? obj->class_data : nullptr);
  if (!ed) return;
  WyseLoadObjectFile(ed, link != 0);
  if (!link) {
    // The text is the object's own now: it no longer names the file and
    // may be edited.
    SMOunsetPropValue(obj, file_prop(obj));
    ed->flags |= WYSE_F_EDITABLE;
  }
  SetDirty(ed->draw_area, ed);
}

void link_or_embed_cancel(SmoObject *obj) {
  if (obj) SMOunsetPropValue(obj, file_prop(obj));
}

}  // namespace

void WyseAskLinkOrEmbed(WyseEdit *ed) {
  if (!ed || !ed->owner) return;
  SMOsetLinkOrEmbed(ed->owner, link_or_embed_ok, link_or_embed_cancel);
}
