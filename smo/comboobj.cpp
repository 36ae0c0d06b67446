// The Combo class: properties turned into CvComboBox settings, and the
// box's selections and typing turned back into properties and events.
#include "smo/comboobj.h"

#include <Xm/ArrowB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"
#include "smo/widgets/combobox.h"

namespace {

constexpr int POS_CURSOR = 9;
constexpr int POS_FONT = 19;
constexpr int POS_HEIGHT = 20;
constexpr int POS_ITEMS = 21;
constexpr int POS_SELECTED_TEXT = 28;
constexpr int POS_SELECTED_POS = 29;
constexpr int POS_SORTED = 30;
constexpr int POS_STYLE = 31;
constexpr int POS_TEXT = 33;
// One more than the highest position above, 33. The entry points compare the class's property
// count with it through usable before they read by position.
constexpr int POSITIONS = 34;

// Allocated with calloc and released with free, so it must stay a plain struct without
// constructors, and a new field starts as zero. The widgets belong to the toolkit; the font list
// is the object's own to free.
struct SmoCmbData {
  Widget box, arrow, list, edit;
  XmFontList font_list;   // a copy, or null
  XFontStruct *font;
};

SmoCmbData *data_of(SmoObject *obj) { return static_cast<SmoCmbData *>(obj->class_data); }
bool usable(const SmoObject *obj) { return obj && obj->cls && obj->cls->prop_count >= POSITIONS; }
bool sorting(const SmoObject *obj) { return SMOisOn(obj, POS_SORTED); }
// An unset or non-numeric style gives 0, which is none of the three known styles 1, 2 and 4.
int style(const SmoObject *obj) {
  const char *t = SMOvalText(obj, POS_STYLE);
  return t ? std::atoi(t) : 0;
}

// Owns the toolkit strings made from the texts and frees them at the end of the scope, so the
// early returns need no clean-up. A copy would free the same strings twice, so pass it by
// reference.
struct Strings {
  std::vector<XmString> s;
  explicit Strings(const std::vector<std::string> &texts) {
    for (const std::string &t : texts) s.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));
  }
  ~Strings() {
    for (XmString x : s) XmStringFree(x);
  }
};

// Compares without regard to case. The items must be in the order the box holds them, since the
// index becomes the position: items[0] is position 1. An item wanted twice is selected once,
// because the inner loop stops at the first match.
void select_matching(SmoObject *obj, Widget box, const std::vector<std::string> &items,
                     const std::vector<std::string> &selected) {
  for (std::size_t i = 0; i < items.size(); ++i)
    for (const std::string &want : selected)
      if (strcmpi(items[i].c_str(), want.c_str()) == 0) {
        CvComboBoxSelectPos(box, static_cast<int>(i) + 1, False);
        break;
      }
  (void)obj;
}

void store_text(SmoObject *obj, Widget box) {
  char *t = CvComboBoxGetString(box);
  SMOsetPropValue(obj, POS_TEXT, t ? t : "");
  // The string is the caller's to free, and XtFree accepts null.
  XtFree(t);
}

void SMOCmbSelectCb(Widget, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  auto *d = static_cast<CvComboBoxSelectionCallbackStruct *>(call);
  if (!d) return;
  // An activation leaves the stored selection alone. For other reasons position and text are
  // stored before the events below are generated, so that code run by an event reads the new
  // selection.
  if (d->reason != XmCR_ACTIVATE) {
    SMOsetNumPropValue(obj, POS_SELECTED_POS, static_cast<unsigned>(d->index));
    SMOsetPropValue(obj, POS_SELECTED_TEXT, d->value ? SMOgetCS(d->value) : "");
  }
  // Gives 0 instead of -1 when the class lacks the application's event property, unlike the main
  // event property, whose absence suppresses the event altogether.
  auto app = [&](int tag) {
    const int i = SMOpropTagToIndex(obj, tag);
    return i < 0 ? 0 : i;
  };
  if ((d->reason == XmCR_ACTIVATE || d->reason == XmCR_DEFAULT_ACTION) && SMOpropTagToIndex(obj, TAG_COMBO_DEFAULT) >= 0)
    SMOgenObjEvent(obj, EV_DEFAULT_ACTION, SMOpropTagToIndex(obj, TAG_COMBO_DEFAULT), EV_APP_DEFAULT_ACTION,
                   app(TAG_APP_COMBO_DEFAULT));
  if ((d->reason == XmCR_BROWSE_SELECT || d->reason == XmCR_SINGLE_SELECT) &&
      SMOpropTagToIndex(obj, TAG_COMBO_SELECT) >= 0)
    SMOgenObjEvent(obj, EV_SELECT, SMOpropTagToIndex(obj, TAG_COMBO_SELECT), EV_APP_SELECT, app(TAG_APP_COMBO_SELECT));
}

void SMOCmbTextChangedCb(Widget w, XtPointer client, XtPointer) { store_text(static_cast<SmoObject *>(client), w); }

void SMOCmbDropDownCb(Widget, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  auto *d = static_cast<CvComboBoxDropDownCallbackStruct *>(call);
  SmoCmbData *data = data_of(obj);
  // The cursor is a property of the X window, so it can be set only once the list has one; doing
  // it each time the list is shown also picks up a changed cursor property.
  if (!d || d->reason != CV_CR_SHOW_LIST || !data || !data->list || !XtWindow(data->list)) return;
  const int id = LIB_ObjPropValStringToID(SMOvalText(obj, POS_CURSOR));
  // When no cursor could be set for the id, the window goes back to inheriting its parent's.
  if (!SMOCursorWin(XtDisplay(data->list), XtWindow(data->list), id))
    XUndefineCursor(XtDisplay(data->list), XtWindow(data->list));
}

// Finds the font whose line height SMOCmbCreate uses to count visible rows. The object's own font
// comes first, then the first font in the edit field's list. Returns false when neither gives one,
// and creation then skips its height calculation.
bool resolve_font(SmoObject *obj, Widget edit, SmoCmbData *data) {
  if (SMOisSet(obj, POS_FONT)) {
    XFontStruct *f = UtLoadBestFont(XtDisplay(edit), SMOvalText(obj, POS_FONT), 1);
    if (f) {
      data->font = f;
      if (data->font_list) XmFontListFree(data->font_list);
      // A null list tells SMOCmbCreate that the font came from the property, so it does not put a
      // fallback list on the edit field.
      data->font_list = nullptr;
      return true;
    }
  }
  XmFontList fl = nullptr;
  XtVaGetValues(edit, XmNfontList, &fl, nullptr);
  if (!fl) return false;
  if (data->font_list) XmFontListFree(data->font_list);
  // The list read from the widget still belongs to the widget, so a copy is kept and freed with
  // class_data.
  data->font_list = XmFontListCopy(fl);
  XmFontContext ctx;
  if (!XmFontListInitFontContext(&ctx, data->font_list)) return false;
  char *charset = nullptr;
  XFontStruct *first = nullptr;
  const bool got = XmFontListGetNextFont(ctx, &charset, &first);
  // The charset name is allocated for the caller, unlike the font, which is not freed here.
  XtFree(charset);
  XmFontListFreeFontContext(ctx);
  if (got) data->font = first;
  return got && first;
}

void apply_style(Widget box, int s) {
  switch (s) {
    case 1:
      XtVaSetValues(box, CvNstaticList, False, CvNarrowSpacingOn, True, XmNeditable, True, nullptr);
      break;
    case 2:
      XtVaSetValues(box, CvNstaticList, False, CvNarrowSpacingOn, False, XmNeditable, False, nullptr);
      break;
    // Style 4 lands here, and so does a number that is none of the known ones: the list is shown
    // permanently and the field takes typing.
    default:
      XtVaSetValues(box, CvNstaticList, True, XmNeditable, True, nullptr);
      break;
  }
}

}  // namespace

std::vector<std::string> SMOCmbSplit(const char *text, bool sorted) {
  // The list class's splitting, so that both classes read an item text alike.
  int count = 0;
  char **items = LstGetList(&count, text, sorted ? 1 : 0);
  // The texts are copied into strings so that the array can be freed at once, leaving the caller
  // nothing to release.
  std::vector<std::string> out(items, items + count);
  LstFreeList(items, nullptr, count);
  return out;
}

namespace {

constexpr int MSG_CANT_CREATE_GC = 64;
// Distance of the placeholder's stripes, where the list would be.
constexpr int STRIPE_STEP = 10;

GC stripe_gc = nullptr;

void draw_stripes(Widget w, XtPointer, XtPointer) {
  if (!stripe_gc || !XtWindow(w)) return;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  XClearWindow(XtDisplay(w), XtWindow(w));
  // The first line lies one step down and none on the bottom edge: a height of 35 gives lines at
  // 10, 20 and 30, a height of 10 gives none.
  for (int y = STRIPE_STEP; y < height; y += STRIPE_STEP)
    XDrawLine(XtDisplay(w), XtWindow(w), stripe_gc, 0, y, width, y);
}

// The editor shows a stand-in of the box: the field, the arrow and, striped,
// the place of the list.
Window editor_placeholder(Widget parent, SmoObject *obj) {
  const char *name = getWidName(obj);
  Widget form = XtVaCreateWidget(name ? name : "SMOcomboBox", xmFormWidgetClass, parent, XmNx, obj->x, XmNy, obj->y,
                                 XmNwidth, obj->width, XmNheight, obj->height, XmNresizePolicy, XmRESIZE_NONE,
                                 nullptr);
  if (!form) return 0;
  // The field and the arrow are at most 30 high, and the striped area fills the rest: an object
  // 120 high gets a field of 30, one 20 high a field of 20.
  const int field = std::min(obj->height, 30);
  // Made first, because the other two children are attached to it.
  Widget arrow = XtVaCreateManagedWidget("arrow", xmArrowButtonWidgetClass, form, XmNarrowDirection, XmARROW_DOWN,
                                         XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                         XmNwidth, field, XmNheight, field, nullptr);
  XtVaCreateManagedWidget("text", xmDrawingAreaWidgetClass, form, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                          XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, arrow, XmNheight, field,
                          nullptr);
  Widget draw = XtVaCreateManagedWidget("draw", xmDrawingAreaWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, arrow, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
  // XCreateGC needs a window, so the form is realized before the context is made.
  XtRealizeWidget(form);
  if (!stripe_gc && XtWindow(draw)) {
    Pixel fg = BlackPixelOfScreen(XtScreen(draw));
    XGCValues v{};
    v.foreground = fg;
    stripe_gc = XCreateGC(XtDisplay(draw), XtWindow(draw), GCForeground, &v);
  }
  if (!stripe_gc) {
    char label[128] = "";
    if (SMOhierarchy) LabelSymtoText(SMOhierarchy, "sym_k_Grid", label, sizeof label);
    SMOmessage(MSG_CANT_CREATE_GC, label);
    // The object does not yet point at the form here, so nothing is left referring to the
    // destroyed widgets.
    XtDestroyWidget(form);
    return 0;
  }
  XtAddCallback(draw, XmNexposeCallback, draw_stripes, nullptr);
  obj->widgets[0] = form;
  SMOsetObjGeometry(obj);
  SMOsetDefObjEventHandlers(obj);
  return XtWindow(form);
}

// ---- The generic style dialog ---------------------------------------------------

struct ObjStyleDialog {
  Widget form = nullptr, radio = nullptr;
  std::vector<Widget> toggles;
  std::vector<std::string> values;
  // The object being asked about, null while no question is open. Together with index it says
  // where the chosen value goes.
  SmoObject *obj = nullptr;
  int index = -1;
};
ObjStyleDialog style_dialog;

// Serves both buttons and the window's close: a non-null client means Ok, null means cancel.
// Clearing obj makes a further call without effect on properties.
void style_dialog_button(Widget, XtPointer client, XtPointer) {
  if (client && style_dialog.obj) {
    for (std::size_t i = 0; i < style_dialog.toggles.size(); ++i)
      if (XmToggleButtonGetState(style_dialog.toggles[i])) {
        // The value at the toggle's own index is used, not its label, so toggles and values must
        // stay the same length and in the same order.
        SMOchangeVal(style_dialog.obj, style_dialog.index, style_dialog.values[i].c_str(), 0);
        break;
      }
  }
  style_dialog.obj = nullptr;
  XtUnmanageChild(style_dialog.form);
}

}  // namespace

Widget SMOObjStyleDialog(SmoObject *obj, const char *title, const char *const *choices, const char *const *values,
                         int count, int chosen, int index) {
  // Returns null for a count out of range, and below when there is no parent widget to open on;
  // callers take null as "not opened".
  if (count < 1 || count > SMO_STYLE_CHOICES) return nullptr;
  Widget parent = SMO_main_widget ? SMO_main_widget : SMOtop_level;
  if (!parent) return nullptr;
  // Built on the first request and reused by later ones, which replace just the toggles, the title
  // and the target.
  if (!style_dialog.form) {
    Arg args[1];
    // Without this the bulletin board would take the dialog down by itself when a button is
    // pressed; style_dialog_button does that instead.
    XtSetArg(args[0], XmNautoUnmanage, False);
    style_dialog.form = XmCreateFormDialog(parent, const_cast<char *>("Object Styles"), args, 1);
    Widget row = XtVaCreateManagedWidget("rowColumn", xmRowColumnWidgetClass, style_dialog.form, XmNorientation,
                                         XmHORIZONTAL, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                         XmATTACH_FORM, nullptr);
    Widget ok = XtVaCreateManagedWidget("Ok", xmPushButtonWidgetClass, row, nullptr);
    Widget cancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, row, nullptr);
    XtAddCallback(ok, XmNactivateCallback, style_dialog_button, reinterpret_cast<XtPointer>(1));
    XtAddCallback(cancel, XmNactivateCallback, style_dialog_button, nullptr);
    // Escape and the window manager's close cancel as the button does.
    XtVaSetValues(style_dialog.form, XmNcancelButton, cancel, nullptr);
    set_destroy_cb(XtParent(style_dialog.form), style_dialog_button, nullptr);
    style_dialog.radio = XmCreateRadioBox(style_dialog.form, const_cast<char *>("radioBox"), nullptr, 0);
    XtVaSetValues(style_dialog.radio, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, row,
                  nullptr);
    XtManageChild(style_dialog.radio);
  }
  // The choices of the asking class replace the last ones (a choice's
  // label may have been dragged and dropped, its value not yet asked for).
  for (Widget t : style_dialog.toggles) UtDestroyWidget(t);
  style_dialog.toggles.clear();
  style_dialog.values.clear();
  for (int i = 0; i < count; ++i) {
    // The choice serves as the widget's name, which a toggle shows as its label when no label is
    // given.
    Widget t = XtVaCreateManagedWidget(choices[i], xmToggleButtonWidgetClass, style_dialog.radio, nullptr);
    // A chosen index outside the range leaves the toggles off, and Ok then changes nothing.
    XmToggleButtonSetState(t, i == chosen, False);
    style_dialog.toggles.push_back(t);
    style_dialog.values.emplace_back(values[i]);
  }
  XmString t = XmStringCreateLocalized(const_cast<char *>(title));
  XtVaSetValues(style_dialog.form, XmNdialogTitle, t, nullptr);
  XmStringFree(t);
  style_dialog.obj = obj;
  style_dialog.index = index;
  XtManageChild(style_dialog.form);
  return style_dialog.form;
}

int SMOCmbOBJMenu(SmoObject *obj, int code, void *data) {
  if (!usable(obj)) return 0;
  switch (code) {
    case 1: {
      static const char *const choices[] = {"Drop Down", "Drop Down List", "Simple"};
      static const char *const values[] = {"1", "2", "4"};
      // An unset style is the drop-down list.
      const int s = SMOisSet(obj, POS_STYLE) ? style(obj) : 2;
      // Turns the style number into a row of the table: 1 gives row 0, 4 gives row 2, and 2 or an
      // unknown number gives row 1.
      const int chosen = s == 1 ? 0 : s == 4 ? 2 : 1;
      return SMOObjStyleDialog(obj, "ComboBox Styles", choices, values, 3, chosen, POS_STYLE) ? 1 : 0;
    }
    case 2:
      return SMOListDialog(obj, "sym_k_ComboBoxData") ? 1 : 0;
    case 3:
      SMOdisplayBlockStyle(obj);
      return 1;
    default:
      return SMOdefaultOBJMenu(obj, code, data);
  }
}

// The order matters: the box is filled and selected, then realized, then measured, and the
// callbacks come last. Returns 0 without a widget when the class is too small, the parent is null
// or the size is refused.
Window SMOCmbCreate(Widget parent, SmoObject *obj) {
  if (!usable(obj) || !parent) return 0;
  const bool sort = sorting(obj);
  if (!SMOvalidObjSize(obj)) return 0;
  if (!SMO_RUNTIME) return editor_placeholder(parent, obj);
  // Allocated only if absent, so creating the object again without destroying it first reuses the
  // record. The editor's path has returned by now.
  if (!obj->class_data) obj->class_data = std::calloc(1, sizeof(SmoCmbData));
  SmoCmbData *data = data_of(obj);
  if (!data) SMOoutOfMemory();
  const std::vector<std::string> items = SMOCmbSplit(SMOvalText(obj, POS_ITEMS), sort);
  const std::vector<std::string> selected = SMOCmbSplit(SMOvalText(obj, POS_SELECTED_TEXT), sort);
  Strings strings(items);
  Arg args[12];
  Cardinal n = 0;
  // An unknown style passes no style arguments, leaving the box with its own defaults.
  const int s = style(obj);
  if (s == 1) {
    XtSetArg(args[n], XmNeditable, True); ++n;
    XtSetArg(args[n], CvNarrowSpacingOn, True); ++n;
    XtSetArg(args[n], CvNstaticList, False); ++n;
  } else if (s == 2) {
    XtSetArg(args[n], XmNeditable, False); ++n;
    XtSetArg(args[n], CvNarrowSpacingOn, False); ++n;
    XtSetArg(args[n], CvNstaticList, False); ++n;
  } else if (s == 4) {
    XtSetArg(args[n], XmNeditable, True); ++n;
    XtSetArg(args[n], CvNstaticList, True); ++n;
  }
  XtSetArg(args[n], XmNselectionPolicy, XmSINGLE_SELECT); ++n;
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  // No height is passed: it is settled below, once the edit field's height is known. The arguments
  // use at most 8 of the 12 slots: three for the style, four here and one for the font.
  XtSetArg(args[n], XmNwidth, obj->width); ++n;
  if (SMOisGiven(SMOvalText(obj, POS_FONT)) && SMOisSet(obj, POS_FONT)) {
    XtSetArg(args[n], XmNfontList, SMOXmPropValue(obj, POS_FONT)); ++n;
  }
  const char *name = getWidName(obj);
  Widget box = CvCreateComboBox(parent, name ? name : "SMOcomboBox", args, n);
  if (!box) return 0;
  data->box = box;
  data->arrow = CvComboBoxGetArrowWidget(box);
  data->list = CvComboBoxGetListWidget(box);
  data->edit = CvComboBoxGetEditWidget(box);
  obj->widgets[0] = box;
  for (std::size_t i = 0; i < strings.s.size(); ++i)
    CvComboBoxAddItemUnselected(box, strings.s[i], static_cast<int>(i) + 1);
  select_matching(obj, box, items, selected);
  // Applied after the selected texts, so a position that is set has the last word. The text is
  // stored afterwards and reflects both.
  if (SMOisSet(obj, POS_SELECTED_POS)) CvComboBoxSelectPos(box, std::atoi(SMOvalText(obj, POS_SELECTED_POS)), False);
  store_text(obj, box);
  XtRealizeWidget(box);
  const Window win = XtWindow(box);
  SMOSetObjCursor(obj);
  if (resolve_font(obj, data->edit, data)) {
    if (data->font_list) XtVaSetValues(data->edit, XmNfontList, data->font_list, nullptr);
    Dimension th = 0;
    XtVaGetValues(data->edit, XmNheight, &th, nullptr);
    const int line = data->font ? data->font->ascent + data->font->descent : 0;
    // The rows that fit below the field, at least one. With an object height of 200, a field of 30
    // and a line of 17, (200 - 30) / 17 gives 10. This must come before the object's height is
    // reduced below.
    if (line > 0) XtVaSetValues(box, XmNvisibleItemCount, std::max(1, (obj->height - th) / line), nullptr);
    // With a drop-down list the object occupies only its field, so property, object and widget
    // take the field's height. Style 4 shows its list all the time and keeps the full height.
    if (s != 4) {
      SMOsetNumPropValue(obj, POS_HEIGHT, th);
      obj->height = th;
      XtVaSetValues(box, XmNheight, th, nullptr);
    }
    SMOsetObjGeometry(obj);
  }
  SMOsetDefObjEventHandlers(obj);
  auto client = reinterpret_cast<XtPointer>(obj);
  // Added after the box is filled, so the initial items and selection cannot reach these callbacks
  // and raise events.
  XtAddCallback(box, XmNactivateCallback, SMOCmbSelectCb, client);
  XtAddCallback(box, CvNselectionCallback, SMOCmbSelectCb, client);
  XtAddCallback(box, XmNdefaultActionCallback, SMOCmbSelectCb, client);
  XtAddCallback(box, XmNvalueChangedCallback, SMOCmbTextChangedCb, client);
  XtAddCallback(box, CvNdropDownCallback, SMOCmbDropDownCb, client);
  // The list is a widget of its own with its own window, so focus, crossing, button and pointer
  // events there need handlers besides those set on the object.
  XtAddEventHandler(data->list, FocusChangeMask, False, CV_SmoFocusChange, client);
  XtAddEventHandler(data->list, EnterWindowMask | LeaveWindowMask, False, CV_SmoEnterLeave, client);
  XtAddEventHandler(data->list, ButtonPressMask | ButtonReleaseMask, False, SMOchildObjBtnPressCb, client);
  XtAddEventHandler(data->list, PointerMotionMask, False, SMOchildObjPtrMotionCb, client);
  SMOdetectDoubleClick(obj);
  XmAddTabGroup(box);
  SMOsetXmNPropsOnWidget(box, obj);
  return win;
}

// Code 1 destroys the object's widget and data; code 2 applies the changed property at index.
// Other codes and indexes out of range go to the default handler. The result is 1 on every path.
int SMOCmbOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  SmoCmbData *data = data_of(obj);
  if (code == 1) {
    if (data && data->font_list) XmFontListFree(data->font_list);
    std::free(data);
    // Cleared so that data_of gives null from now on and a later creation allocates a fresh
    // record.
    obj->class_data = nullptr;
    if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
    obj->widgets[0] = nullptr;
    return 1;
  }
  if (code != 2 || index < 0 || index >= obj->cls->prop_count) {
    SMOdefaultOBJValue(obj, code, index, other);
    return 1;
  }
  const int tag = SMOinfo(obj, index)->tag;
  Widget box = data ? data->box : nullptr;
  // In the editor, and before the box exists, there is no live widget to adjust, so the default
  // handling is enough.
  if (!SMO_RUNTIME || !box || !usable(obj)) return SMOdefaultOBJValue(obj, code, index, other), 1;
  if (tag == TAG_BACKGROUND || tag == TAG_FOREGROUND) {
    const XtArgVal v = SMOXmPropValue(obj, index);
    const char *res = tag == TAG_BACKGROUND ? XmNbackground : XmNforeground;
    // The colour is set on the edit field and the list directly, as these are the parts that show
    // it.
    XtVaSetValues(data->edit, res, v, nullptr);
    XtVaSetValues(data->list, res, v, nullptr);
  } else if (index == POS_ITEMS || index == POS_SORTED) {
    const std::vector<std::string> items = SMOCmbSplit(SMOvalText(obj, POS_ITEMS), sorting(obj));
    // An empty result leaves the old items in the box.
    if (!items.empty()) {
      Strings strings(items);
      CvComboBoxClearItemSelection(box);
      CvComboBoxDeleteAllItems(box);
      for (std::size_t i = 0; i < strings.s.size(); ++i)
        CvComboBoxAddItemUnselected(box, strings.s[i], static_cast<int>(i) + 1);
    }
  } else if (index == POS_SELECTED_TEXT || tag == TAG_SELECTED_ITEMS) {
    const std::vector<std::string> selected = SMOCmbSplit(SMOvalText(obj, POS_SELECTED_TEXT), sorting(obj));
    if (!selected.empty()) {
      CvComboBoxClearItemSelection(box);
      // The items are split again with the current sort flag, so their indexes match the order in
      // the box.
      select_matching(obj, box, SMOCmbSplit(SMOvalText(obj, POS_ITEMS), sorting(obj)), selected);
    }
  } else if (index == POS_SELECTED_POS) {
    CvComboBoxSelectPos(box, std::atoi(SMOvalText(obj, POS_SELECTED_POS)), False);
    // The text of the newly selected item is written back, so that position and selected text
    // describe the same item.
    char *t = CvComboBoxGetString(box);
    if (t) SMOsetPropValue(obj, POS_SELECTED_TEXT, t);
    XtFree(t);
  } else if (index == POS_STYLE) {
    // Every style sets whether the field takes typing, so that a box
    // changed back from style 2 takes it again.
    const int s = style(obj);
    apply_style(box, s);
    // Stores the number as it was read, so a text such as "02" becomes 2.
    SMOsetNumPropValue(obj, POS_STYLE, static_cast<unsigned>(s));
  } else {
    SMOdefaultOBJValue(obj, code, index, other);
  }
  SMOsetObjGeometry(obj);
  return 1;
}

int SMOCmbValidateProp(SmoObject *obj, int index, char *text) {
  if (!usable(obj) || index < 0 || index >= obj->cls->prop_count || !text) return 0;
  // The class's default is accepted before the other checks, even if it would fail them.
  if (strcmpi(text, obj->cls->props[index]->def) == 0) return 1;
  SmoCmbData *data = data_of(obj);
  if (index == POS_STYLE) {
    const int s = std::atoi(text);
    return s == 1 || s == 2 || s == 4;
  }
  // Needs the live list, so this check and the next apply only at run time; in the editor such
  // values go to the general validation.
  if (SMO_RUNTIME && data && data->box && index == POS_SELECTED_TEXT) {
    XmString s = XmStringCreateLocalized(text);
    const Boolean exists = CvComboBoxItemExists(data->box, s);
    XmStringFree(s);
    return exists ? 1 : 0;
  }
  if (SMO_RUNTIME && data && data->box && index == POS_SELECTED_POS) {
    // 0 clears the selection; otherwise one of the items.
    char *end = nullptr;
    const long p = std::strtol(text, &end, 10);
    int count = 0;
    XtVaGetValues(data->list, XmNitemCount, &count, nullptr);
    // The whole text must be a number: the first test refuses an empty text, the second trailing
    // characters. With five items "0" to "5" pass, while "6", "-1" and "3a" do not.
    return end != text && *end == '\0' && p >= 0 && p <= count;
  }
  return SMOvalidatePropVal(obj, index, text);
}

void SMOCmbRegister(SmoClass *cls) {
  cls->OBJMenu = SMOCmbOBJMenu;
  cls->OBJValue = SMOCmbOBJValue;
  cls->PropGet = nullptr;
  cls->Create = SMOCmbCreate;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
  // The class brings its own validation because a selection can be judged only against the items
  // in the live box.
  cls->ValidateProp = SMOCmbValidateProp;
}
