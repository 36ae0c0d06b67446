// CvComboBox: the combination box widget class.
//
// The box makes its own children: the text field "edit", the arrow
// "arrow", the label "label", and the scrolled list "list", which lives in
// an override shell "combobox_shell" that drops down under the box, or in
// the box itself when the list is static. Resources of the children are
// accepted on the box and forwarded to them.
#include "smo/widgets/combobox.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/ArrowB.h>
#include <X11/Xresource.h>
#include <Xm/Label.h>
#include <Xm/LabelP.h>
#include <Xm/List.h>
#include <Xm/ManagerP.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "lib/regfile.h"

namespace {

// Holds one box's state, which the widget methods, the children's callbacks and the
// ComboBox-Manager action share through cb(). The fields up to drop_down_offset are resources that
// the toolkit fills from the table below. Choosing an item runs from a list or key event through
// manager_action to take_list_pos, which keeps the list's selection, the text field and
// last_position in step, and then to notify_selection. Closing the dropped list is spread over
// several events, so some flags carry what one handler saw to the next.
struct CvComboBoxPart {
  Boolean editable;
  Boolean static_list;
  unsigned char selection_policy;
  unsigned char scroll_bar_display_policy;
  unsigned char list_size_policy;
  Boolean automatic_selection;
  Boolean sorted;
  XtCallbackList sorting_cb, selection_cb, unselection_cb, default_action_cb, drop_down_cb, modify_verify_cb,
      value_changed_cb, motion_verify_cb, activate_cb;
  int visible_item_count;
  XmFontList font_list;
  Boolean square_arrow;
  Boolean arrow_spacing;
  Boolean persistent_drop_down;
  Boolean twm_handling;
  Boolean show_label;
  // How far the dropped list is set in from the box's left edge, or from the label's right edge
  // when a label is shown. The default of -1 means not settled: preferred_size or place_list
  // replaces a negative value by the arrow's preferred width, and that number then stays.
  Position drop_down_offset;
  // With a static list list_shell is the box itself, so code that wants to use it as a popup has
  // to test static_list first. watched_shell is the nearest shell above the box, or null for a
  // static list; it is kept so that destroy can take shell_event off it.
  Widget edit, arrow, label, list_shell, list, watched_shell;
  Cursor drop_down_cursor;
  // True while initialize runs. For a static list preferred_size then counts the text field's
  // width and leaves the list's out.
  Boolean initializing;
  // The position take_list_pos took last, counted from 1, with 0 for none. A new choice is
  // compared with it to see that the same item was chosen again, which the list's own selection
  // cannot tell because it has changed by then.
  int last_position;
  // focus_pending means that hide_later is queued. keep_open tells that queued hide to leave the
  // list up, and ignore_focus_loss makes the next focus loss not count. hide_later and
  // losing_focus reset them, so they work for one round.
  Boolean list_shown, keep_open, focus_pending, ignore_focus_loss;
  // Nonzero while hide_later is queued, so that destroy can take it back.
  XtWorkProcId focus_proc;
  // A copy of the focus event, since the one a callback is given is gone by the time hide_later
  // runs.
  XEvent saved_event;
  // Tells modify_verify that a change of the text comes from the box and not from typing.
  Boolean setting_text;
  Boolean label_pixmap_made, insensitive_pixmap_made;
  Pixmap label_pixmap, insensitive_pixmap;   // converted here from bitmaps, ours to free
  // The value left here means nothing: forward_set reads the argument list instead, and
  // get_values_hook writes over what the toolkit copied out of this slot.
  XtArgVal forwarded;   // storage shared by the forwarded resources
};

struct CvComboBoxClassPart {
  XtPointer extension;
};

// The parts must stand in the order of the superclass chain, with the box's own part last, because
// the toolkit and Motif read the front of this record through their own class types.
struct CvComboBoxClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  CvComboBoxClassPart combo_class;
};

// The same rule holds for the instance: box_of casts a Widget straight to this record, so the
// inherited parts have to lie where the toolkit and Motif expect them.
struct CvComboBoxRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  CvComboBoxPart combo;
};

using Box = CvComboBoxRec *;
// A plain cast with no test of the class, so the caller must already know that w is a box.
Box box_of(Widget w) { return reinterpret_cast<Box>(w); }
CvComboBoxPart &cb(Widget w) { return box_of(w)->combo; }

// The representation of the two forwarded label pictures. The resource
// database names them as bitmap files, which the box reads itself
// (load_resources); the toolkit's fetch of those entries converts them to
// no picture, where the toolkit's own Pixmap conversion would fail on the
// box and print its warning.
constexpr char kRForwardedPixmap[] = "CvForwardedPixmap";

// The offset counts from the start of the whole record and not from the combo part, as the toolkit
// wants it. pass_on relies on this too when it adds such an offset to the widget's address.
#define OFF(field) XtOffsetOf(CvComboBoxRec, combo.field)
#define FWD XtOffsetOf(CvComboBoxRec, combo.forwarded)

// Two defaults work together with code further down: an offset of -1 asks for the arrow's width,
// and a null font list makes initialize give the list the text field's font. The border width is
// declared again here so that a box has none unless one is asked for.
XtResource resources[] = {
    {const_cast<char *>(XmNeditable), const_cast<char *>(XmCEditable), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(editable), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(CvNsorted), const_cast<char *>("Sorted"), const_cast<char *>(XmRBoolean), sizeof(Boolean),
     OFF(sorted), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(CvNsortingCallback), const_cast<char *>("SortingCallback"),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), OFF(sorting_cb), const_cast<char *>(XmRCallback),
     nullptr},
    {const_cast<char *>(XmNvisibleItemCount), const_cast<char *>(XmCVisibleItemCount), const_cast<char *>(XmRInt),
     sizeof(int), OFF(visible_item_count), const_cast<char *>(XmRImmediate), reinterpret_cast<XtPointer>(8)},
    {const_cast<char *>(XmNfontList), const_cast<char *>(XmCFontList), const_cast<char *>(XmRFontList),
     sizeof(XmFontList), OFF(font_list), const_cast<char *>(XmRImmediate), nullptr},
    {const_cast<char *>(CvNselectionCallback), const_cast<char *>("SelectionCallback"),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), OFF(selection_cb), const_cast<char *>(XmRCallback),
     nullptr},
    {const_cast<char *>(CvNunselectionCallback), const_cast<char *>("UnselectionCallback"),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), OFF(unselection_cb),
     const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(XmNdefaultActionCallback), const_cast<char *>(XmCCallback),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), OFF(default_action_cb),
     const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(CvNdropDownCallback), const_cast<char *>("DropDownCallback"),
     const_cast<char *>(XmRCallback), sizeof(XtCallbackList), OFF(drop_down_cb), const_cast<char *>(XmRCallback),
     nullptr},
    {const_cast<char *>(XmNmodifyVerifyCallback), const_cast<char *>(XmCCallback), const_cast<char *>(XmRCallback),
     sizeof(XtCallbackList), OFF(modify_verify_cb), const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(XmNvalueChangedCallback), const_cast<char *>(XmCCallback), const_cast<char *>(XmRCallback),
     sizeof(XtCallbackList), OFF(value_changed_cb), const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(XmNactivateCallback), const_cast<char *>(XmCCallback), const_cast<char *>(XmRCallback),
     sizeof(XtCallbackList), OFF(activate_cb), const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(XmNmotionVerifyCallback), const_cast<char *>(XmCCallback), const_cast<char *>(XmRCallback),
     sizeof(XtCallbackList), OFF(motion_verify_cb), const_cast<char *>(XmRCallback), nullptr},
    {const_cast<char *>(CvNpersistentDropDown), const_cast<char *>("PersistentDropDown"),
     const_cast<char *>(XmRBoolean), sizeof(Boolean), OFF(persistent_drop_down), const_cast<char *>(XmRString),
     const_cast<char *>("False")},
    {const_cast<char *>(CvNtwmHandlingOn), const_cast<char *>("TwmHandlingOn"), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(twm_handling), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(CvNshowLabel), const_cast<char *>("ShowLabel"), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(show_label), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(CvNdropDownOffset), const_cast<char *>("DropDownOffset"), const_cast<char *>(XmRPosition),
     sizeof(Position), OFF(drop_down_offset), const_cast<char *>(XmRImmediate), reinterpret_cast<XtPointer>(-1)},
    {const_cast<char *>(XtNborderWidth), const_cast<char *>(XtCBorderWidth), const_cast<char *>(XmRDimension),
     sizeof(Dimension), XtOffsetOf(CvComboBoxRec, core.border_width), const_cast<char *>(XmRImmediate),
     reinterpret_cast<XtPointer>(0)},
    {const_cast<char *>(CvNdropDownCursor), const_cast<char *>("DropDownCursor"), const_cast<char *>(XmRCursor),
     sizeof(Cursor), OFF(drop_down_cursor), const_cast<char *>(XmRString), const_cast<char *>("center_ptr")},
    {const_cast<char *>(XmNselectionPolicy), const_cast<char *>(XmCSelectionPolicy),
     const_cast<char *>(XmRSelectionPolicy), sizeof(unsigned char), OFF(selection_policy),
     const_cast<char *>(XmRImmediate), reinterpret_cast<XtPointer>(XmBROWSE_SELECT)},
    {const_cast<char *>(XmNautomaticSelection), const_cast<char *>(XmCAutomaticSelection),
     const_cast<char *>(XmRBoolean), sizeof(Boolean), OFF(automatic_selection), const_cast<char *>(XmRString),
     const_cast<char *>("False")},
    {const_cast<char *>(CvNstaticList), const_cast<char *>("StaticList"), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(static_list), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(XmNscrollBarDisplayPolicy), const_cast<char *>(XmCScrollBarDisplayPolicy),
     const_cast<char *>(XmRScrollBarDisplayPolicy), sizeof(unsigned char), OFF(scroll_bar_display_policy),
     const_cast<char *>(XmRImmediate), reinterpret_cast<XtPointer>(XmAS_NEEDED)},
    {const_cast<char *>(XmNlistSizePolicy), const_cast<char *>(XmCListSizePolicy),
     const_cast<char *>(XmRListSizePolicy), sizeof(unsigned char), OFF(list_size_policy),
     const_cast<char *>(XmRImmediate), reinterpret_cast<XtPointer>(XmVARIABLE)},
    {const_cast<char *>(CvNsquareArrow), const_cast<char *>("SquareArrow"), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(square_arrow), const_cast<char *>(XmRString), const_cast<char *>("False")},
    {const_cast<char *>(CvNarrowSpacingOn), const_cast<char *>("ArrowSpacingOn"), const_cast<char *>(XmRBoolean),
     sizeof(Boolean), OFF(arrow_spacing), const_cast<char *>(XmRString), const_cast<char *>("True")},
// Forwarded: accepted on the box, kept by the children. Each is declared
// with the size of its own type, since a read through the box first copies
// that many bytes from the shared slot into the caller's variable.
#define FORWARD(name, cls, type, size) \
  {const_cast<char *>(name), const_cast<char *>(cls), const_cast<char *>(type), size, FWD, \
   const_cast<char *>(XmRImmediate), nullptr}
    FORWARD(XmNalignment, XmCAlignment, XmRAlignment, sizeof(unsigned char)),
    FORWARD(XmNblinkRate, XmCBlinkRate, XmRInt, sizeof(int)),
    FORWARD(XmNcolumns, XmCColumns, XmRShort, sizeof(short)),
    FORWARD(XmNcursorPosition, XmCCursorPosition, XmRTextPosition, sizeof(XmTextPosition)),
    FORWARD(XmNitemCount, XmCItemCount, XmRInt, sizeof(int)),
    FORWARD(XmNitems, XmCItems, XmRXmStringTable, sizeof(XmStringTable)),
    FORWARD(XmNlabelFontList, XmCLabelFontList, XmRFontList, sizeof(XmFontList)),
    FORWARD(XmNlabelInsensitivePixmap, XmCLabelInsensitivePixmap, kRForwardedPixmap, sizeof(Pixmap)),
    FORWARD("labelMarginBottom", "LabelMarginBottom", XmRDimension, sizeof(Dimension)),
    FORWARD("labelMarginHeight", "LabelMarginHeight", XmRDimension, sizeof(Dimension)),
    FORWARD("labelMarginLeft", "LabelMarginLeft", XmRDimension, sizeof(Dimension)),
    FORWARD("labelMarginRight", "LabelMarginRight", XmRDimension, sizeof(Dimension)),
    FORWARD("labelMarginTop", "LabelMarginTop", XmRDimension, sizeof(Dimension)),
    FORWARD("labelMarginWidth", "LabelMarginWidth", XmRDimension, sizeof(Dimension)),
    FORWARD(XmNlabelPixmap, XmCLabelPixmap, kRForwardedPixmap, sizeof(Pixmap)),
    FORWARD(XmNlabelString, XmCLabelString, XmRString, sizeof(String)),
    FORWARD(XmNlabelType, XmCLabelType, XmRLabelType, sizeof(unsigned char)),
    FORWARD(XmNlistMarginHeight, XmCListMarginHeight, XmRDimension, sizeof(Dimension)),
    FORWARD(XmNlistMarginWidth, XmCListMarginWidth, XmRDimension, sizeof(Dimension)),
    FORWARD(XmNlistSpacing, XmCListSpacing, XmRDimension, sizeof(Dimension)),
    FORWARD(XmNmarginHeight, XmCMarginHeight, XmRDimension, sizeof(Dimension)),
    FORWARD(XmNmarginWidth, XmCMarginWidth, XmRDimension, sizeof(Dimension)),
    FORWARD(XmNmaxLength, XmCMaxLength, XmRInt, sizeof(int)),
    FORWARD(XmNselectThreshold, XmCSelectThreshold, XmRInt, sizeof(int)),
    FORWARD(XmNstringDirection, XmCStringDirection, XmRStringDirection, sizeof(XmStringDirection)),
    FORWARD(XmNtopItemPosition, XmCTopItemPosition, XmRInt, sizeof(int)),
    FORWARD(XmNvalue, XmCValue, XmRString, sizeof(String)),
    FORWARD(XmNvalue, XmCValue, XmRInt, sizeof(int)),
#undef FORWARD
};

// Which child a forwarded resource lives in, and how a set is handled.
enum Child { TO_LIST, TO_EDIT, TO_LABEL };
// SET passes the value straight on. ITEMS needs XmNitemCount in the same call, ITEM_COUNT and
// READ_ONLY are passed over in a set, and VALUE goes through when the box is editable. Reading
// makes no difference between them.
enum Handling { SET, ITEMS, ITEM_COUNT, READ_ONLY, VALUE };
// Ties a resource name on the box to the child that keeps it. child_name is needed where the child
// knows the resource by another name.
struct Forward {
  const char *name;
  Child child;
  Handling handling;
  const char *child_name;   // null: the same name
};
// Searched from the top by name. Names that the resource table lacks, such as XmNmnemonic, can
// still be set, since forward_set looks at the raw arguments. The label prefix keeps
// labelMarginHeight, for the label, apart from marginHeight, which goes to the text field.
const Forward kForward[] = {
    {XmNitems, TO_LIST, ITEMS, nullptr},
    {XmNitemCount, TO_LIST, ITEM_COUNT, nullptr},
    {XmNlistMarginHeight, TO_LIST, SET, nullptr},
    {XmNlistMarginWidth, TO_LIST, SET, nullptr},
    {XmNlistSpacing, TO_LIST, SET, nullptr},
    {XmNstringDirection, TO_LIST, READ_ONLY, nullptr},
    {XmNtopItemPosition, TO_LIST, READ_ONLY, nullptr},
    {XmNblinkRate, TO_EDIT, SET, nullptr},
    {XmNcolumns, TO_EDIT, SET, nullptr},
    {XmNcursorPosition, TO_EDIT, SET, nullptr},
    {XmNcursorPositionVisible, TO_EDIT, SET, nullptr},
    {XmNmarginHeight, TO_EDIT, SET, nullptr},
    {XmNmarginWidth, TO_EDIT, SET, nullptr},
    {XmNmaxLength, TO_EDIT, SET, nullptr},
    {XmNselectThreshold, TO_EDIT, SET, nullptr},
    {XmNvalue, TO_EDIT, VALUE, nullptr},
    {XmNalignment, TO_LABEL, SET, nullptr},
    {XmNmnemonic, TO_LABEL, SET, nullptr},
    {XmNmnemonicCharSet, TO_LABEL, SET, nullptr},
    {XmNlabelPixmap, TO_LABEL, SET, nullptr},
    {XmNlabelInsensitivePixmap, TO_LABEL, SET, nullptr},
    {XmNlabelString, TO_LABEL, SET, nullptr},
    {XmNlabelType, TO_LABEL, SET, nullptr},
    {"labelMarginBottom", TO_LABEL, SET, XmNmarginBottom},
    {"labelMarginHeight", TO_LABEL, SET, XmNmarginHeight},
    {"labelMarginLeft", TO_LABEL, SET, XmNmarginLeft},
    {"labelMarginRight", TO_LABEL, SET, XmNmarginRight},
    {"labelMarginTop", TO_LABEL, SET, XmNmarginTop},
    {"labelMarginWidth", TO_LABEL, SET, XmNmarginWidth},
    {XmNlabelFontList, TO_LABEL, SET, XmNfontList},
};

// The children must exist by now, so nothing can be forwarded before initialize has made them.
Widget child_of(Widget w, Child c) {
  switch (c) {
    case TO_LIST: return cb(w).list;
    case TO_EDIT: return cb(w).edit;
    default: return cb(w).label;
  }
}

// Parsed once in class_initialize and shared by the boxes; initialize merges them into the
// children's own translations.
XtTranslations edit_table = nullptr, noedit_table = nullptr, list_table = nullptr;

// Put on the text field of both kinds of box, so that the keys drive the list while the focus
// stays in the text. Return first takes the item and then calls the field's own activate(), which
// reaches the box's activate callbacks through pass_on.
const char kEditTranslations[] =
    "Alt<Key>osfDown: ComboBox-Manager(show-hide-list)\n"
    "Meta<Key>osfDown: ComboBox-Manager(show-hide-list)\n"
    "Alt<Key>osfUp: ComboBox-Manager(hide-list)\n"
    "Meta<Key>osfUp: ComboBox-Manager(hide-list)\n"
    "<Key>osfUp: ComboBox-Manager(up)\n"
    "<Key>osfDown: ComboBox-Manager(down)\n"
    "<Key>osfPageUp: ComboBox-Manager(page-up)\n"
    "<Key>osfPageDown: ComboBox-Manager(page-down)\n"
    "<Key>osfCancel: ComboBox-Manager(cancel)\n"
    "<Key>Return: ComboBox-Manager(activate) activate()";
// Added on top when the box is created non-editable. With no text to edit, these keys are free to
// clear the selection and to go to the first or last item.
const char kNoEditTranslations[] =
    "<Key>osfDelete: ComboBox-Manager(wipe-out)\n"
    "<Key>osfBeginLine: ComboBox-Manager(top)\n"
    "<Key>osfEndLine: ComboBox-Manager(bottom)";
// For a static list in an editable box, which can hold the focus itself. The page keys go through
// manager_action there so that the text follows the list.
const char kListTranslations[] =
    "<Key>osfPageUp: ComboBox-Manager(page-up)\n"
    "<Key>osfPageDown: ComboBox-Manager(page-down)";

// A null widget is allowed and gives false. A subclass of the box passes as well.
bool is_box(Widget w) { return w && XtIsSubclass(w, cvComboBoxWidgetClass); }

// Guards public operations. Anything but a box brings a toolkit warning with the names of the
// operation and the widget, and false; the callers then return without touching the widget, with 1
// from those that change something and 0 from the queries.
bool check(Widget w, const char *operation) {
  if (is_box(w)) return true;
  String params[2] = {const_cast<char *>(operation), const_cast<char *>(w ? XtName(w) : "(null)")};
  Cardinal n = 2;
  XtWarningMsg(const_cast<char *>("wrongWidget"), const_cast<char *>(operation), const_cast<char *>("CvComboBox"),
               const_cast<char *>(
                   "Warning: %s called on widget named %s beeing not a descendant of class XmComboBox!"),
               params, &n);
  return false;
}

// The list is asked anew instead of a count being kept here, so items changed directly on the list
// widget are seen too.
int item_count(Widget w) {
  int n = 0;
  XtVaGetValues(cb(w).list, XmNitemCount, &n, nullptr);
  return n;
}

int visible_count(Widget w) {
  int n = 0;
  XtVaGetValues(cb(w).list, XmNvisibleItemCount, &n, nullptr);
  return n;
}

// Gives the first selected position, counted from 1, or 0 when nothing is selected. The list hands
// out a new array for the answer, which has to be freed here.
int selected_pos(Widget w) {
  int *positions = nullptr, n = 0;
  if (!XmListGetSelectedPos(cb(w).list, &positions, &n) || n == 0) return 0;
  const int p = positions[0];
  XtFree(reinterpret_cast<char *>(positions));
  return p;
}

// Positions count from 1, so position 3 is items[2]; 0 or a position past the end gives null. The
// string belongs to the list: callers must not free it, nor hold on to it while the items change.
XmString item_at(Widget w, int pos) {
  XmStringTable items = nullptr;
  int n = 0;
  XtVaGetValues(cb(w).list, XmNitems, &items, XmNitemCount, &n, nullptr);
  return pos >= 1 && pos <= n ? items[pos - 1] : nullptr;
}

// Null, or a string without text under the default tag, gives an empty result. XmStringGetLtoR
// allocates its answer, hence the copy and the XtFree.
std::string text_of(XmString s) {
  char *t = nullptr;
  if (!s || !XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) || !t) return "";
  std::string out = t;
  XtFree(t);
  return out;
}

// Without the flag, modify_verify would refuse the box's own text in a non-editable box. That
// callback clears the flag itself; the reset here covers a set that brought no callback. A changed
// text also runs value_changed, which matches the list's selection to it.
void set_edit_text(Widget w, const std::string &text) {
  cb(w).setting_text = True;
  XmTextFieldSetString(cb(w).edit, const_cast<char *>(text.c_str()));
  cb(w).setting_text = False;
}

// ---- The list: selecting, taking into the text field, notifying

int select_list_pos(Widget w, int pos, Boolean notify) {
  const int n = item_count(w);
  // An empty list has no position to clamp to, so 0 tells the caller that nothing was selected.
  if (n == 0) return 0;
  // A request out of range goes to the nearest item: in a list of 5, 0 becomes 1 and 9 becomes 5.
  // Callers should go on with the returned position, not with the one they asked for.
  pos = std::clamp(pos, 1, n);
  int top = 1;
  XtVaGetValues(cb(w).list, XmNtopItemPosition, &top, nullptr);
  const int visible = visible_count(w);
  // Scroll no further than needed to bring pos into view. With top 3 and 8 visible, items 3 to 10
  // show: 2 becomes the new top, 11 becomes the new bottom, and 7 leaves the list where it is.
  if (pos < top)
    XmListSetPos(cb(w).list, pos);
  else if (pos >= top + visible)
    XmListSetBottomPos(cb(w).list, pos);
  XmListSelectPos(cb(w).list, pos, notify);
  return pos;
}

// Makes pos the current choice in the list, the text field and last_position together. It does not
// run the selection callbacks; callers add notify_selection where the application should hear of
// it. Position 0 clears a single-select box, while under other policies select_list_pos turns it
// into 1. With an empty list the text becomes empty and last_position 0.
void take_list_pos(Widget w, int pos, bool toggle) {
  CvComboBoxPart &c = cb(w);
  // Under single select, choosing the same item again takes the choice back: with last_position 4,
  // another 4 becomes 0 and clears both the list and the text.
  if (toggle && c.selection_policy == XmSINGLE_SELECT && pos == c.last_position) pos = 0;
  if (pos != 0 || c.selection_policy != XmSINGLE_SELECT) {
    pos = select_list_pos(w, pos, False);
    set_edit_text(w, text_of(item_at(w, pos)));
  } else {
    XmListDeselectAllItems(c.list);
    set_edit_text(w, "");
  }
  c.last_position = pos;
}

// Reads the selection back from the list instead of being told a position, so the callbacks report
// what is selected after clamping or clearing. Nothing selected leads to the unselection
// callbacks. event may be null when a program made the change.
void notify_selection(Widget w, XEvent *event) {
  const int pos = selected_pos(w);
  if (pos) {
    CvComboBoxSelectionCallbackStruct data{cb(w).selection_policy == XmSINGLE_SELECT ? XmCR_SINGLE_SELECT
                                                                                     : XmCR_BROWSE_SELECT,
                                           event, item_at(w, pos), pos};
    XtCallCallbackList(w, cb(w).selection_cb, &data);
  } else {
    CvComboBoxUnselectionCallbackStruct data{CV_CR_UNSELECT, event};
    XtCallCallbackList(w, cb(w).unselection_cb, &data);
  }
}

void reselect(Widget w, int pos, bool clamp) {
  if (selected_pos(w) == pos && clamp && item_count(w) > 0) XmListSelectPos(cb(w).list, std::min(pos, item_count(w)), False);
  // A non-editable box shows one of its items or nothing, so its text is taken anew from the list
  // after the items have changed. take_list_pos clamps: once item 5 of 5 is deleted, item 4 is
  // taken. An editable box keeps the user's text.
  if (!cb(w).editable) take_list_pos(w, pos, false);
}

// ---- Layout

Dimension pref_width(Widget child) {
  // A null request asks the child for its preferred size without proposing one.
  XtWidgetGeometry g{};
  XtQueryGeometry(child, nullptr, &g);
  return g.width;
}
Dimension pref_height(Widget child) {
  XtWidgetGeometry g{};
  XtQueryGeometry(child, nullptr, &g);
  return g.height;
}

Dimension arrow_width(Widget w, Dimension height) {
  // A square arrow is as wide as it is high, otherwise four fifths of that: height 20 gives 16.
  // The product is formed in int, so it does not overflow a Dimension before the division.
  return cb(w).square_arrow ? height : static_cast<Dimension>(height * 4 / 5);
}

// Adds up what the children ask for. An editable box with a text field 140 wide and an arrow 20
// high wants 140 + 16 + 8 for the spacing, which is 164; a label 50 wide makes it 214. The height
// is the text field's, plus the scrolled window's for a static list.
void preferred_size(Widget w, Dimension *width, Dimension *height) {
  CvComboBoxPart &c = cb(w);
  const Dimension tw = pref_width(c.edit), th = pref_height(c.edit), ah = pref_height(c.arrow);
  const Dimension aw = arrow_width(w, ah);
  *height = th;
  if (c.static_list) {
    // A negative offset has to be settled first, as it is added to the list's width just below.
    if (c.drop_down_offset < 0) c.drop_down_offset = static_cast<Position>(pref_width(c.arrow));
    Widget sw = XtParent(c.list);
    *width = c.initializing ? tw : std::max<Dimension>(tw, pref_width(sw) + c.drop_down_offset);
    *height = static_cast<Dimension>(*height + pref_height(sw));
  } else {
    *width = static_cast<Dimension>(tw + aw + (c.editable && c.arrow_spacing ? aw / 2 : 0));
  }
  if (c.show_label) *width = static_cast<Dimension>(*width + pref_width(c.label));
}

void place_list(Widget w);

// Fits the children into the size the box has now, without asking for another. In an editable box
// 200 wide with arrow width 16, spacing 8 and a label of 50, the text gets 126 and reaches from x
// 50 to 176, and the arrow starts at 184.
void layout(Widget w) {
  CvComboBoxPart &c = cb(w);
  const int W = w->core.width, H = w->core.height;
  // Until the arrow has a height of its own, the height of the box stands in for it.
  const int aw = arrow_width(w, c.arrow->core.height ? c.arrow->core.height : static_cast<Dimension>(H));
  const int lw = c.show_label ? c.label->core.width : 0;
  int h, fw;
  if (c.static_list) {
    h = c.edit->core.height;
    fw = W;
  } else {
    h = H;
    fw = W - aw - (c.editable && c.arrow_spacing ? aw / 2 : 0);
  }
  const int x = c.show_label ? lw : 0;
  fw -= lw;
  // In a box too narrow for its parts the subtraction can go to zero or below, which is no valid
  // width, so 20 pixels are kept for the text.
  fw = std::max(fw, 20);
  // The text field draws its highlight border inside its own window, so the arrow is set in by
  // that thickness above and below to line up with the text's frame. Height 30 and thickness 2
  // give an arrow 26 high at y 2.
  Dimension t = 0;
  XtVaGetValues(c.edit, XmNhighlightThickness, &t, nullptr);
  XtConfigureWidget(c.edit, static_cast<Position>(x), 0, static_cast<Dimension>(fw),
                    static_cast<Dimension>(std::max(h, 1)), c.edit->core.border_width);
  if (!c.static_list)
    XtConfigureWidget(c.arrow, static_cast<Position>(W - aw), static_cast<Position>(t),
                      static_cast<Dimension>(std::max(aw, 1)), static_cast<Dimension>(std::max(h - 2 * t, 1)), 0);
  if (c.show_label)
    XtConfigureWidget(c.label, 0, 0, static_cast<Dimension>(std::max(lw, 1)), static_cast<Dimension>(std::max(h, 1)),
                      0);
  if (c.static_list) {
    // A static list lies below the text, set in by the arrow's width although no arrow shows, and
    // takes the rest of the box. An X window cannot have a size of zero, so 10 is used where
    // nothing is left.
    const int sx = aw + x;
    int sw = W - aw - x, sh = H - h;
    if (sw <= 0) sw = 10;
    if (sh <= 0) sh = 10;
    XtConfigureWidget(XtParent(c.list), static_cast<Position>(sx), static_cast<Position>(h),
                      static_cast<Dimension>(sw), static_cast<Dimension>(sh), 0);
  } else if (c.list_shown) {
    // The dropped list lives in a shell of its own and does not follow the box by itself.
    place_list(w);
  }
}

// Puts the popup under the box. It returns at once unless list_shown is already True, which is why
// show_hide_list sets that flag before calling. The box must also be realized, since its place on
// the screen is needed.
void place_list(Widget w) {
  CvComboBoxPart &c = cb(w);
  if (!c.list_shown || c.static_list || !XtIsRealized(w)) return;
  Position rx = 0, ry = 0;
  XtTranslateCoords(w, 0, static_cast<Position>(w->core.height), &rx, &ry);
  if (c.drop_down_offset < 0) c.drop_down_offset = static_cast<Position>(pref_width(c.arrow));
  int x = rx + c.drop_down_offset;
  // The 2 makes room for the shell's border of 1 on either side. A box 200 wide with offset 20
  // gives 178, and with the border the list ends at the box's right edge.
  int width = w->core.width - c.drop_down_offset - 2;
  if (c.show_label) {
    x += c.label->core.width;
    width -= c.label->core.width;
  }
  width = std::max(width, 20);
  // The list's current height; before it was ever shown, what it asks for.
  Widget sw = XtParent(c.list);
  const Dimension height = sw->core.height > 1 ? sw->core.height : pref_height(sw);
  XtConfigureWidget(c.list_shell, static_cast<Position>(x), ry, static_cast<Dimension>(width),
                    std::max<Dimension>(height, 1), 1);
  XtConfigureWidget(sw, 0, 0, static_cast<Dimension>(width), std::max<Dimension>(height, 1), 0);
}

// Opens or closes the dropped list. A static list, or one already in the wanted state, is left
// alone, so callers may ask twice and the callbacks run once for a real change. event may be null
// and is handed to the callbacks as it is.
void show_hide_list(Widget w, bool show, XEvent *event) {
  CvComboBoxPart &c = cb(w);
  if (c.static_list || static_cast<bool>(c.list_shown) == show) return;
  if (show) {
    // The flag goes first because place_list tests it. The callbacks run before the popup, so an
    // application can fill the list before it is seen.
    c.list_shown = True;
    place_list(w);
    CvComboBoxDropDownCallbackStruct data{CV_CR_SHOW_LIST, event};
    XtCallCallbackList(w, c.drop_down_cb, &data);
    XtPopup(c.list_shell, XtGrabNone);
    // The shell may have no window until XtPopup has realized it, so the cursor cannot be set any
    // earlier.
    if (XtWindow(c.list_shell) && c.drop_down_cursor)
      XDefineCursor(XtDisplay(w), XtWindow(c.list_shell), c.drop_down_cursor);
    XtVaSetValues(c.arrow, XmNarrowDirection, XmARROW_UP, nullptr);
  } else {
    // Cleared before the popdown and the callbacks, so that a hide asked for from within them
    // returns at once.
    c.list_shown = False;
    XtPopdown(c.list_shell);
    XtVaSetValues(c.arrow, XmNarrowDirection, XmARROW_DOWN, nullptr);
    CvComboBoxDropDownCallbackStruct data{CV_CR_HIDE_LIST, event};
    XtCallCallbackList(w, c.drop_down_cb, &data);
  }
}

// ---- The action

Widget box_of_child(Widget w) {
  // Climbs from whichever child the key went to. The dropped list is covered too, because its
  // shell is a child of the box. The result is null when w does not lie inside a box.
  for (Widget p = w; p; p = XtParent(p))
    if (is_box(p)) return p;
  return nullptr;
}

// Carries out one ComboBox-Manager action, told apart by the first letter of its parameter and,
// for the moves, by the whole word. Capital S does not occur in the translation tables:
// list_select uses it for a selection that came without an event. An unknown word does nothing.
void manager_action(Widget child, XEvent *event, String *params, Cardinal *nparams) {
  Widget w = box_of_child(child);
  if (!w || !nparams || *nparams == 0 || !params[0]) return;
  CvComboBoxPart &c = cb(w);
  const int n = item_count(w);
  const int sel = selected_pos(w);
  const std::string p = params[0];
  switch (p.empty() ? '\0' : p[0]) {
    case 'a':   // activate
    case 'S': {
      // Both actions need a list that is on show and not empty. With nothing selected, single
      // select falls back to 0, which clears, and the other policies to item 1. S allows a
      // repeated choice to toggle and leaves the list open; activate does not toggle, and closes
      // it.
      if (!(c.static_list || c.list_shown) || n == 0) break;
      take_list_pos(w, sel ? sel : (c.selection_policy != XmSINGLE_SELECT ? 1 : 0), p[0] == 'S');
      notify_selection(w, event);
      if (p[0] == 'a') show_hide_list(w, false, event);
      break;
    }
    case 'u': case 'd': case 't': case 'b': case 'p': {
      // The moves work while the list is closed too. With 10 items, 8 visible and 5 selected,
      // page-down asks for 13 and gets 10, and page-up asks for -3 and gets 1, or 0 under single
      // select. With nothing selected, up, down and the page moves start at item 1.
      if (n == 0) break;
      int to;
      if (p == "up") to = sel ? sel - 1 : 1;
      else if (p == "down") to = sel ? sel + 1 : 1;
      else if (p == "top") to = 1;
      else if (p == "bottom") to = n;
      else if (p == "page-up") to = sel ? sel - visible_count(w) : 1;
      else to = sel ? sel + visible_count(w) : 1;
      // Up from the first item under single select leaves no selection.
      if (to < 1 && c.selection_policy == XmSINGLE_SELECT) to = 0;
      else to = std::clamp(to, 1, n);
      take_list_pos(w, to, false);
      notify_selection(w, event);
      break;
    }
    case 'c':   // cancel
      // With no dropped list to close, the key goes on to the text field's own process-cancel
      // action, so that a dialog around the box still gets its cancel.
      if (c.list_shown)
        show_hide_list(w, false, event);
      else
        XtCallActionProc(c.edit, const_cast<char *>("process-cancel"), event, nullptr, 0);
      break;
    case 'h':   // hide-list
      show_hide_list(w, false, event);
      break;
    case 's':   // show-hide-list
      show_hide_list(w, !c.list_shown, event);
      break;
    case 'w':   // wipe-out
      // Under the other policies position 0 would be turned into item 1, so there is nothing to
      // wipe out.
      if (c.selection_policy == XmSINGLE_SELECT) {
        take_list_pos(w, 0, true);
        notify_selection(w, event);
      }
      break;
    default:
      break;
  }
}

XtActionsRec actions[] = {{const_cast<char *>("ComboBox-Manager"), manager_action}};

// Lets the callbacks take the same path as the keys. manager_action finds the box by climbing up
// from a child, so the text field serves as the starting point.
void run_action(Widget w, const char *param, XEvent *event) {
  String params[1] = {const_cast<char *>(param)};
  Cardinal n = 1;
  manager_action(cb(w).edit, event, params, &n);
}

// ---- Children's callbacks

void list_select(Widget list, XtPointer client, XtPointer call) {
  Widget w = static_cast<Widget>(client);
  auto *data = static_cast<XmListCallbackStruct *>(call);
  // An event means that the user picked the item: it is taken, a dropped list closes, and the
  // focus returns to the text, except in an editable static box, where the list may keep it.
  // Without an event a program made the selection, and neither the focus nor the popup is touched.
  if (data && data->event) {
    run_action(w, "activate", data->event);
    if (!(cb(w).static_list && cb(w).editable)) XmProcessTraversal(cb(w).edit, XmTRAVERSE_CURRENT);
  } else {
    run_action(w, "S", data ? data->event : nullptr);
  }
  (void)list;
}

// The selection is handled first, so the callbacks run with the item taken and the text already
// set. The position is read back afterwards; with nothing selected the callbacks get a null item
// and position 0.
void list_default_action(Widget list, XtPointer client, XtPointer call) {
  Widget w = static_cast<Widget>(client);
  list_select(list, client, call);
  const int pos = selected_pos(w);
  CvComboBoxDefaultActionCallbackStruct data{XmCR_DEFAULT_ACTION,
                                             call ? static_cast<XmListCallbackStruct *>(call)->event : nullptr,
                                             item_at(w, pos), pos};
  XtCallCallbackList(w, cb(w).default_action_cb, &data);
}

void list_button_up(Widget, XtPointer client, XEvent *event, Boolean *) {
  Widget w = static_cast<Widget>(client);
  // With automatic selection the choice follows the pointer while the button is down, so the
  // release is what closes the list. If it is closed already, show_hide_list does nothing.
  if (event->type == ButtonRelease && event->xbutton.button == Button1 && cb(w).automatic_selection)
    show_hide_list(w, false, event);
}

void arrow_activate(Widget, XtPointer client, XtPointer call) {
  Widget w = static_cast<Widget>(client);
  // The focus goes to the text field first, because it is the loss of that focus that later closes
  // the list.
  XmProcessTraversal(cb(w).edit, XmTRAVERSE_CURRENT);
  show_hide_list(w, !cb(w).list_shown, call ? static_cast<XmAnyCallbackStruct *>(call)->event : nullptr);
}

// A grab taking the pointer off the arrow (its own press) must not close
// the list the press is about to open; any other leave may.
void arrow_crossing(Widget, XtPointer client, XEvent *event, Boolean *) {
  if (event->type != LeaveNotify) return;
  cb(static_cast<Widget>(client)).keep_open = event->xcrossing.mode == NotifyGrab;
}

void arrow_arm(Widget, XtPointer client, XtPointer) {
  Widget w = static_cast<Widget>(client);
  XmProcessTraversal(cb(w).edit, XmTRAVERSE_CURRENT);
  // A hide may already be queued from a focus loss. If it ran before arrow_activate, that callback
  // would find the list closed and open it again instead of closing it.
  if (cb(w).twm_handling && cb(w).list_shown) cb(w).keep_open = True;
}

// Hands a child's callback on to the matching callback list of the box. client is not a pointer
// but the offset of that list in the record, so the list is looked up at the time of the call and
// callbacks added later are included. It suits direct children, as the box is found with XtParent.
void pass_on(Widget child, XtPointer client, XtPointer call) {
  Widget w = XtParent(child);
  XtCallCallbackList(w, *static_cast<XtCallbackList *>(static_cast<void *>(reinterpret_cast<char *>(w) +
                                                                             reinterpret_cast<std::size_t>(client))),
                     call);
}

// Takes the box from client and not from XtParent, because the list's parent is its scrolled
// window. One function can so serve the different children.
void help_on(Widget child, XtPointer client, XtPointer call) {
  Widget w = static_cast<Widget>(client);
  XtCallCallbacks(w, XmNhelpCallback, call);
  (void)child;
}

// Decides on a change of the text before it is made. The box's own changes pass, and an editable
// box leaves the decision to the application's callbacks. Otherwise the change is refused, and
// what was typed or pasted is used to pick an item instead.
void modify_verify(Widget edit, XtPointer, XtPointer call) {
  Widget w = XtParent(edit);
  CvComboBoxPart &c = cb(w);
  auto *data = static_cast<XmTextVerifyCallbackStruct *>(call);
  // Cleared at once, so that the flag excuses a single change. The application's callbacks are not
  // asked about it.
  if (c.setting_text) {
    c.setting_text = False;
    return;
  }
  if (c.editable) {
    XtCallCallbackList(w, c.modify_verify_cb, call);
    return;
  }
  // Refused before anything else happens: take_list_pos sets the whole text itself, and the typed
  // characters must not be added on top. A deletion brings no text and ends at the next test.
  data->doit = False;
  if (!data->text || data->text->length <= 0 || !data->text->ptr) return;
  const int n = item_count(w);
  if (n == 0) return;
  if (data->text->length == 1) {
    // Type-ahead: the next item after the selected one (wrapping round)
    // whose text begins with the character, in either case.
    const char typed = data->text->ptr[0];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(typed)));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
    const int start = selected_pos(w);
    for (int k = 1; k <= n; ++k) {
      // Counts on from the selected item and wraps round. With 5 items and item 4 selected the
      // order is 5, 1, 2, 3, 4, so the present item is tried last; with nothing selected it begins
      // at 1.
      const int pos = (start + k - 1) % n + 1;
      const std::string t = text_of(item_at(w, pos));
      if (!t.empty() && (t[0] == lower || t[0] == upper)) {
        take_list_pos(w, pos, false);
        notify_selection(w, data->event);
        return;
      }
    }
    return;
  }
  // Longer input, such as a paste, is looked up as a whole item. It is copied by its length, since
  // the text in the callback need not end in a null byte.
  std::string inserted(data->text->ptr, static_cast<std::size_t>(data->text->length));
  XmString s = XmStringCreateLocalized(const_cast<char *>(inserted.c_str()));
  CvComboBoxSelectItem(w, s, True);
  XmStringFree(s);
}

// Makes the list's selection follow the text: the first item equal to the whole text is selected,
// or none. This happens without notify, so the selection callbacks stay quiet, and then the
// application's value-changed callbacks run. With an empty list it returns before either step.
void value_changed(Widget edit, XtPointer, XtPointer call) {
  Widget w = XtParent(edit);
  CvComboBoxPart &c = cb(w);
  if (item_count(w) == 0) return;
  char *text = XmTextFieldGetString(edit);
  XmString s = XmStringCreateLocalized(text ? text : const_cast<char *>(""));
  XtFree(text);
  XmListDeselectAllItems(c.list);
  const int pos = XmListItemPos(c.list, s);
  XmStringFree(s);
  if (pos > 0) select_list_pos(w, pos, False);
  XtCallCallbackList(w, c.value_changed_cb, call);
}

// Runs as a work procedure, when no events are waiting. Events that come along with the focus
// loss, such as the pointer entering the list, have then had their chance to set keep_open.
// Returning True takes the procedure off the queue, which is why focus_proc goes back to 0.
Boolean hide_later(XtPointer client) {
  Widget w = static_cast<Widget>(client);
  CvComboBoxPart &c = cb(w);
  if (!c.keep_open) show_hide_list(w, false, &c.saved_event);
  c.keep_open = False;
  c.focus_pending = False;
  c.focus_proc = 0;
  return True;
}

// Does not close the list by itself, since the focus may also go while the user is reaching for
// the list. It queues hide_later to decide; a second loss while one is pending adds nothing.
void losing_focus(Widget edit, XtPointer, XtPointer call) {
  Widget w = XtParent(edit);
  CvComboBoxPart &c = cb(w);
  const bool ignore = c.ignore_focus_loss;
  // Used up here even when a hide is already pending, so that it covers one focus loss and no
  // later one.
  c.ignore_focus_loss = False;
  if (c.focus_pending || ignore) return;
  auto *data = static_cast<XmAnyCallbackStruct *>(call);
  if (data && data->event) c.saved_event = *data->event;
  c.focus_pending = True;
  c.focus_proc = XtAppAddWorkProc(XtWidgetToApplicationContext(w), hide_later, w);
}

void popup_crossing(Widget, XtPointer client, XEvent *event, Boolean *) {
  Widget w = static_cast<Widget>(client);
  CvComboBoxPart &c = cb(w);
  // The pointer has come to the list after the focus was lost, so the queued hide is called off.
  if (event->type == EnterNotify && c.focus_pending) c.keep_open = True;
  // Under twm handling, crossing the edge of the list in either direction makes the next focus
  // loss not count.
  if (c.twm_handling) c.ignore_focus_loss = True;
}

// Watches the shell around the box. The popup has a window of its own on the screen, so it must be
// closed when that shell is unmapped and moved along when it moves or changes size.
void shell_event(Widget, XtPointer client, XEvent *event, Boolean *) {
  Widget w = static_cast<Widget>(client);
  CvComboBoxPart &c = cb(w);
  switch (event->type) {
    case UnmapNotify:
      show_hide_list(w, false, event);
      break;
    case ConfigureNotify:
      place_list(w);
      break;
    case FocusOut:
      // This does not close the list. It protects it from the hide that the same focus change may
      // queue, when the drop-down is persistent or when a grab took the focus.
      if (c.list_shown && (c.persistent_drop_down || event->xfocus.mode == NotifyGrab)) c.keep_open = True;
      break;
    default:
      break;
  }
}

// ---- Forwarding

void forward_set(Widget w, ArgList args, Cardinal n) {
  // Runs over the raw arguments, both at creation and in set_values. Names that kForward lacks are
  // passed over, and if a name is repeated the later value is set last and stands.
  for (Cardinal i = 0; i < n; ++i) {
    for (const Forward &f : kForward) {
      if (std::strcmp(args[i].name, f.name) != 0) continue;
      Widget child = child_of(w, f.child);
      const char *name = f.child_name ? f.child_name : f.name;
      switch (f.handling) {
        case SET:
          XtVaSetValues(child, name, args[i].value, nullptr);
          break;
        case ITEMS:
          // The list needs the count to know how long the array is, so items that come without
          // XmNitemCount in the same call are not set.
          for (Cardinal k = 0; k < n; ++k)
            if (std::strcmp(args[k].name, XmNitemCount) == 0)
              XtVaSetValues(child, XmNitems, args[i].value, XmNitemCount, args[k].value, nullptr);
          break;
        case VALUE:
          // The text of a non-editable box comes from its items, so a value given from outside is
          // not taken.
          if (cb(w).editable) XtVaSetValues(child, XmNvalue, args[i].value, nullptr);
          break;
        default:
          break;
      }
      break;
    }
  }
}

// In a get, args[i].value is the address of the caller's variable. Handing it on unchanged lets
// the child write its answer there directly, in place of what came from the shared slot.
void get_values_hook(Widget w, ArgList args, Cardinal *n) {
  for (Cardinal i = 0; i < *n; ++i)
    for (const Forward &f : kForward)
      if (std::strcmp(args[i].name, f.name) == 0) {
        Arg a;
        XtSetArg(a, const_cast<char *>(f.child_name ? f.child_name : f.name), args[i].value);
        XtGetValues(child_of(w, f.child), &a, 1);
        break;
      }
}

// ---- Defaults of forwarded resources from the resource database
//
// Forwarded resources have no storage of their own, so the toolkit cannot
// give them their database defaults: they are looked up by hand under the
// box's full name and class, converted, and set on the box.

enum Conversion { CV_INT, CV_SHORT, CV_DIMENSION, CV_LABEL_TYPE, CV_COMPOUND_TEXT, CV_BITMAP, CV_FONT_LIST, CV_KEYSYM,
                  CV_TEXT, CV_ITEMS, CV_ITEM_COUNT };
// Pairs the name and class to look up with the way the text found is turned into a value.
struct DatabaseRow {
  const char *name, *cls;
  Conversion conversion;
};
// A row's name serves twice, for the lookup and as the resource then set on the box, so it must
// stand in kForward as well to reach a child.
const DatabaseRow kDatabaseRows[] = {
    {XmNblinkRate, XmCBlinkRate, CV_INT},
    {XmNmaxLength, XmCMaxLength, CV_INT},
    {XmNselectThreshold, XmCSelectThreshold, CV_INT},
    {XmNcolumns, XmCColumns, CV_SHORT},
    {XmNmarginHeight, XmCMarginHeight, CV_DIMENSION},
    {XmNmarginWidth, XmCMarginWidth, CV_DIMENSION},
    {XmNlistMarginHeight, XmCListMarginHeight, CV_DIMENSION},
    {XmNlistMarginWidth, XmCListMarginWidth, CV_DIMENSION},
    {XmNlistSpacing, XmCListSpacing, CV_DIMENSION},
    {"labelMarginBottom", "LabelMarginBottom", CV_DIMENSION},
    {"labelMarginHeight", "LabelMarginHeight", CV_DIMENSION},
    {"labelMarginLeft", "LabelMarginLeft", CV_DIMENSION},
    {"labelMarginRight", "LabelMarginRight", CV_DIMENSION},
    {"labelMarginTop", "LabelMarginTop", CV_DIMENSION},
    {"labelMarginWidth", "LabelMarginWidth", CV_DIMENSION},
    {XmNlabelType, XmCLabelType, CV_LABEL_TYPE},
    {XmNlabelString, XmCLabelString, CV_COMPOUND_TEXT},
    {XmNlabelPixmap, XmCLabelPixmap, CV_BITMAP},
    {XmNlabelInsensitivePixmap, XmCLabelInsensitivePixmap, CV_BITMAP},
    {XmNlabelFontList, XmCLabelFontList, CV_FONT_LIST},
    {XmNmnemonic, XmCMnemonic, CV_KEYSYM},
    {XmNmnemonicCharSet, XmCMnemonicCharSet, CV_TEXT},
    {XmNitems, XmCItems, CV_ITEMS},
    {XmNitemCount, XmCItemCount, CV_ITEM_COUNT},
};

// The box's full instance name and class, from the application down.
void full_name(Widget w, std::string *name, std::string *cls) {
  // The chain stops below the topmost shell, whose place is taken by the application's name and
  // class. It is gathered upwards and read in reverse, so a box "combo" in a form "form" of
  // application "app" gives "app.form.combo".
  std::vector<Widget> chain;
  for (Widget p = w; p && XtParent(p); p = XtParent(p)) chain.push_back(p);
  String app_name = nullptr, app_class = nullptr;
  XtGetApplicationNameAndClass(XtDisplay(w), &app_name, &app_class);
  *name = app_name ? app_name : "";
  *cls = app_class ? app_class : "";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    *name += std::string(".") + XtName(*it);
    *cls += std::string(".") + XtClass(*it)->core_class.class_name;
  }
}

// Runs the text through the toolkit's converter for to_type and widens the result to an argument
// value. size tells the converter how much room there is and also picks the member to read: a
// short, an int, or otherwise a font list pointer. On false, out is left as it was.
bool convert(Widget w, const char *text, const char *to_type, XtArgVal *out, std::size_t size) {
  XrmValue from{static_cast<unsigned>(std::strlen(text) + 1), const_cast<XPointer>(text)};
  union {
    int i;
    short s;
    Dimension d;
    XmFontList f;
    KeySym k;
  } value{};
  XrmValue to{static_cast<unsigned>(size), reinterpret_cast<XPointer>(&value)};
  if (!XtConvertAndStore(w, XmRString, &from, to_type, &to)) return false;
  switch (size) {
    case sizeof(short): *out = static_cast<XtArgVal>(value.s); break;
    case sizeof(int): *out = static_cast<XtArgVal>(value.i); break;
    default: *out = reinterpret_cast<XtArgVal>(value.f); break;
  }
  return true;
}

// Needs the children, because a value found is set on the box and forwarded from there. initialize
// runs it before forwarding the creation arguments, so that those win over the database. An entry
// that is missing or does not convert is skipped and the child keeps its own default.
void load_resources(Widget w) {
  CvComboBoxPart &c = cb(w);
  XrmDatabase db = XtDatabase(XtDisplay(w));
  if (!db) return;
  std::string name, cls;
  full_name(w, &name, &cls);
  for (const DatabaseRow &row : kDatabaseRows) {
    char *type = nullptr;
    XrmValue found{};
    const std::string rn = name + "." + row.name, rc = cls + "." + row.cls;
    if (!XrmGetResource(db, rn.c_str(), rc.c_str(), &type, &found) || !found.addr) continue;
    // The size in the database normally counts the closing null byte, which is cut off here so
    // that the string holds just the characters.
    const std::string text(found.addr, found.size && found.addr[found.size - 1] == '\0' ? found.size - 1 : found.size);
    XtArgVal v = 0;
    switch (row.conversion) {
      case CV_INT:
      case CV_ITEM_COUNT:
        if (!convert(w, text.c_str(), XmRInt, &v, sizeof(int))) continue;
        if (row.conversion == CV_ITEM_COUNT && v == 0) continue;
        break;
      case CV_SHORT:
        if (!convert(w, text.c_str(), XmRShort, &v, sizeof(short))) continue;
        break;
      case CV_DIMENSION: {
        XtArgVal d = 0;
        // Converted as an int and not as a Dimension, so that a negative number such as -3 is
        // noticed and skipped instead of wrapping round to a very large size.
        if (!convert(w, text.c_str(), XmRInt, &d, sizeof(int)) || d < 0) continue;
        v = d;
        break;
      }
      case CV_LABEL_TYPE:
        // Anything but XmPIXMAP, in capitals or small letters, counts as a text label.
        v = strcasecmp(text.c_str(), "XmPIXMAP") == 0 ? XmPIXMAP : XmSTRING;
        break;
      case CV_COMPOUND_TEXT: {
        XmString s = XmCvtCTToXmString(const_cast<char *>(text.c_str()));
        if (!s) continue;
        XtVaSetValues(w, row.name, s, nullptr);
        // The label keeps a copy of its own, so this string can go. The value is already set,
        // hence the continue past the common call at the end of the loop.
        XmStringFree(s);
        continue;
      }
      case CV_BITMAP: {
        unsigned bw = 0, bh = 0;
        int hx = 0, hy = 0;
        Pixmap bitmap = 0;
        // Only a regular file: a pipe or a device named here would hold the
        // program up for good.
        const int regular = CVopen_regular(text.c_str(), O_CLOEXEC);
        if (regular < 0) continue;
        close(regular);
        if (XReadBitmapFile(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), text.c_str(), &bw, &bh, &bitmap, &hx,
                            &hy) != BitmapSuccess)
          continue;
        XtVaSetValues(w, row.name, bitmap, nullptr);
        // Kept until converted: an argument of the creation may replace it.
        if (std::strcmp(row.name, XmNlabelPixmap) == 0) {
          c.label_pixmap_made = True;
          c.label_pixmap = bitmap;
        } else {
          c.insensitive_pixmap_made = True;
          c.insensitive_pixmap = bitmap;
        }
        continue;
      }
      case CV_FONT_LIST:
        if (!convert(w, text.c_str(), XmRFontList, &v, sizeof(XmFontList))) continue;
        break;
      case CV_KEYSYM: {
        const KeySym k = XStringToKeysym(text.c_str());
        // A name that X does not know would set an empty mnemonic, so the entry is skipped.
        if (k == NoSymbol) continue;
        v = static_cast<XtArgVal>(k);
        break;
      }
      case CV_TEXT:
        XtVaSetValues(w, row.name, text.c_str(), nullptr);
        continue;
      case CV_ITEMS: {
        // One item a comma-separated part.
        std::vector<XmString> items;
        std::size_t at = 0;
        while (true) {
          // The text "red,green,,blue" gives four items, the third of them empty. Blanks beside a
          // comma stay part of the item, and text without a comma makes a single item.
          const std::size_t end = text.find(',', at);
          const std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
          items.push_back(XmStringCreateLocalized(const_cast<char *>(part.c_str())));
          if (end == std::string::npos) break;
          at = end + 1;
        }
        // Items and count go in one call, because forward_set drops items that come without a
        // count. The list copies the strings, so they are freed right after.
        XtVaSetValues(w, XmNitems, items.data(), XmNitemCount, static_cast<int>(items.size()), nullptr);
        for (XmString s : items) XmStringFree(s);
        continue;
      }
    }
    XtVaSetValues(w, row.name, v, nullptr);
  }
}

// The label shows a bitmap from the database in its own depth and colours:
// plane 1 of the bitmap drawn with the label's GC into a pixmap of the
// label's depth, which the box keeps and frees.
void bitmap_to_pixmap(Widget w, bool insensitive) {
  CvComboBoxPart &c = cb(w);
  const char *resource = insensitive ? XmNlabelInsensitivePixmap : XmNlabelPixmap;
  Pixmap &kept = insensitive ? c.insensitive_pixmap : c.label_pixmap;
  Boolean &made = insensitive ? c.insensitive_pixmap_made : c.label_pixmap_made;
  Pixmap bitmap = XmUNSPECIFIED_PIXMAP;
  XtVaGetValues(c.label, resource, &bitmap, nullptr);
  Display *d = XtDisplay(w);
  if (bitmap != kept) {
    // The creation's own pixmap won: the database's is not used.
    XFreePixmap(d, kept);
    // Zero keeps destroy from freeing the same pixmap a second time.
    kept = 0;
    made = False;
    return;
  }
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // Without the size no copy can be made. The label then keeps the bitmap, and since kept still
  // names it, destroy frees it.
  if (!XGetGeometry(d, bitmap, &root, &x, &y, &width, &height, &border, &depth)) return;
  auto *label = reinterpret_cast<XmLabelWidget>(c.label);
  GC gc = insensitive ? label->label.insensitive_GC : label->label.normal_GC;
  const Pixmap pixmap = XCreatePixmap(d, RootWindowOfScreen(XtScreen(c.label)), width, height, c.label->core.depth);
  // XCopyArea would demand equal depths. Copying one plane draws the set bits in the GC's
  // foreground and the others in its background, whatever the depth of the target.
  XCopyPlane(d, bitmap, pixmap, gc, 0, 0, width, height, 0, 0, 1);
  // The label gets the new pixmap before the bitmap is freed, so that it is not left holding a
  // freed one. From then on kept names the new pixmap for destroy.
  XtVaSetValues(c.label, resource, pixmap, nullptr);
  XFreePixmap(d, bitmap);
  kept = pixmap;
}

// ---- Core methods

Boolean no_picture_yet(Display *, XrmValue *, Cardinal *, XrmValue *, XrmValue *to, XtPointer *) {
  // Static, because a caller that brings no buffer is given this address and reads it after the
  // function has returned.
  static Pixmap none = XmUNSPECIFIED_PIXMAP;
  if (to->addr) {
    // The toolkit's rule for converters: when the buffer is too small, report the size needed and
    // fail.
    if (to->size < sizeof(Pixmap)) {
      to->size = sizeof(Pixmap);
      return False;
    }
    *reinterpret_cast<Pixmap *>(to->addr) = none;
  } else {
    to->addr = reinterpret_cast<XPointer>(&none);
  }
  to->size = sizeof(Pixmap);
  return True;
}

// The toolkit runs this once, before the first box is made. The converter must be registered by
// then, since the resources are fetched before initialize is called.
void class_initialize() {
  XtSetTypeConverter(XmRString, kRForwardedPixmap, no_picture_yet, nullptr, 0, XtCacheNone, nullptr);
  edit_table = XtParseTranslationTable(kEditTranslations);
  noedit_table = XtParseTranslationTable(kNoEditTranslations);
  list_table = XtParseTranslationTable(kListTranslations);
}

// Carries the box's four colours to its children, at creation and again from set_values when one
// of them changes. The scroll bar belongs to the scrolled window and has to be asked for; it may
// be missing, which the loop allows for.
void pass_colours(Widget w) {
  Pixel bg = w->core.background_pixel, fg = box_of(w)->manager.foreground;
  Pixel top = box_of(w)->manager.top_shadow_color, bottom = box_of(w)->manager.bottom_shadow_color;
  CvComboBoxPart &c = cb(w);
  Widget sw = XtParent(c.list);
  Widget bar = nullptr;
  XtVaGetValues(sw, XmNverticalScrollBar, &bar, nullptr);
  for (Widget child : {c.list, sw, bar, c.edit, c.label, c.arrow}) {
    if (!child) continue;
    XtVaSetValues(child, XmNbackground, bg, XmNforeground, fg, XmNtopShadowColor, top, XmNbottomShadowColor, bottom,
                  nullptr);
  }
  if (bar) XtVaSetValues(bar, XmNtroughColor, bg, nullptr);
}

// Builds the children and then applies values in an order that matters: colours, database
// defaults, creation arguments, label pictures, size. The arguments follow the database so that
// they win, the pictures wait until it is known which ones stayed, and the size is measured when
// the children have their forwarded values.
void initialize(Widget, Widget w, ArgList args, Cardinal *nargs) {
  CvComboBoxPart &c = cb(w);
  XtAppAddActions(XtWidgetToApplicationContext(w), actions, XtNumber(actions));
  c.last_position = 0;
  c.initializing = True;
  c.watched_shell = nullptr;
  if (!c.static_list) {
    Widget shell = w;
    while (shell && !XtIsShell(shell)) shell = XtParent(shell);
    // The shell's events tell when the dropped list has to move or close. A static list moves with
    // the box, so no shell is watched for it.
    c.watched_shell = shell;
    if (shell)
      XtAddEventHandler(shell, StructureNotifyMask | FocusChangeMask, False, shell_event, w);
  }
  // No bell for a refused change: in a non-editable box modify_verify refuses the typed keys,
  // including those that pick an item.
  c.edit = XtVaCreateManagedWidget("edit", xmTextFieldWidgetClass, w, XmNverifyBell, False, nullptr);
  if (c.font_list) XtVaSetValues(c.edit, XmNfontList, c.font_list, nullptr);
  XtAddCallback(c.edit, XmNlosingFocusCallback, losing_focus, nullptr);
  XtAddCallback(c.edit, XmNmodifyVerifyCallback, modify_verify, nullptr);
  XtAddCallback(c.edit, XmNvalueChangedCallback, value_changed, nullptr);
  XtAddCallback(c.edit, XmNhelpCallback, help_on, w);
  XtAddCallback(c.edit, XmNactivateCallback, pass_on, reinterpret_cast<XtPointer>(OFF(activate_cb)));
  if (c.editable) XtAddCallback(c.edit, XmNmotionVerifyCallback, pass_on, reinterpret_cast<XtPointer>(OFF(motion_verify_cb)));
  XtOverrideTranslations(c.edit, edit_table);
  if (!c.editable) {
    XtOverrideTranslations(c.edit, noedit_table);
    XtVaSetValues(c.edit, XmNcursorPositionVisible, False, nullptr);
  }
  // Made for a static list too, though left unmanaged there, because preferred_size and layout
  // still take measures from it.
  c.arrow = XtVaCreateWidget("arrow", xmArrowButtonWidgetClass, w, XmNarrowDirection, XmARROW_DOWN,
                             XmNtraversalOn, False, XmNnavigationType, XmNONE, nullptr);
  if (!c.static_list) {
    XtManageChild(c.arrow);
    XtAddCallback(c.arrow, XmNactivateCallback, arrow_activate, w);
    XtAddCallback(c.arrow, XmNarmCallback, arrow_arm, w);
    XtAddEventHandler(c.arrow, LeaveWindowMask, False, arrow_crossing, w);
    XtAddCallback(c.arrow, XmNhelpCallback, help_on, w);
  }
  // Made even when it is not shown, so that forwarded label resources have a widget to go to.
  c.label = XtVaCreateWidget("label", xmLabelWidgetClass, w, nullptr);
  if (c.show_label) {
    XtManageChild(c.label);
    XtAddCallback(c.label, XmNhelpCallback, help_on, w);
  }
  if (!c.static_list) {
    // The window manager leaves an override shell alone, so the list appears without a frame and
    // where place_list puts it.
    c.list_shell = XtVaCreatePopupShell("combobox_shell", overrideShellWidgetClass, w, XmNsaveUnder, False,
                                        XmNallowShellResize, True, nullptr);
    XtAddEventHandler(c.list_shell, EnterWindowMask | LeaveWindowMask, False, popup_crossing, w);
  } else {
    // The list then becomes part of the box itself and is placed by layout.
    c.list_shell = w;
  }
  Arg la[8];
  Cardinal ln = 0;
  XtSetArg(la[ln], XmNselectionPolicy, c.selection_policy); ++ln;
  XtSetArg(la[ln], XmNlistSizePolicy, c.list_size_policy); ++ln;
  XtSetArg(la[ln], XmNscrollBarDisplayPolicy, c.scroll_bar_display_policy); ++ln;
  XtSetArg(la[ln], XmNautomaticSelection, c.automatic_selection); ++ln;
  XtSetArg(la[ln], XmNvisibleItemCount, c.visible_item_count); ++ln;
  if (!c.static_list) {
    XtSetArg(la[ln], XmNhighlightThickness, 0); ++ln;
  }
  c.list = XmCreateScrolledList(c.list_shell, const_cast<char *>("list"), la, ln);
  Widget sw = XtParent(c.list);
  if (!c.static_list) {
    // The focus is meant to stay in the text field, whose translations drive the dropped list.
    XtVaSetValues(c.list, XmNtraversalOn, False, nullptr);
    XtVaSetValues(sw, XmNtraversalOn, False, nullptr);
  } else if (!c.editable) {
    // In a non-editable box the keys belong to the text field here too, so the static list is kept
    // out of keyboard traversal.
    XtVaSetValues(sw, XmNtraversalOn, False, nullptr);
    XmRemoveTabGroup(c.list);
  }
  XtManageChild(c.list);
  XtAddCallback(c.list, XmNsingleSelectionCallback, list_select, w);
  XtAddCallback(c.list, XmNbrowseSelectionCallback, list_select, w);
  XtAddCallback(c.list, XmNdefaultActionCallback, list_default_action, w);
  XtAddCallback(c.list, XmNhelpCallback, help_on, w);
  XtAddEventHandler(c.list, ButtonReleaseMask, False, list_button_up, w);
  if (c.static_list && c.editable) XtOverrideTranslations(c.list, list_table);
  // Cleared before load_resources runs, as that sets them when it reads a bitmap, and the two
  // conversions below depend on them.
  c.label_pixmap_made = c.insensitive_pixmap_made = False;
  c.label_pixmap = c.insensitive_pixmap = 0;
  pass_colours(w);
  load_resources(w);
  forward_set(w, args, *nargs);
  if (c.label_pixmap_made) bitmap_to_pixmap(w, false);
  if (c.insensitive_pixmap_made) bitmap_to_pixmap(w, true);
  Dimension pw = 0, ph = 0;
  preferred_size(w, &pw, &ph);
  // A size given by the creator is kept; 0 means that none was given.
  if (w->core.width == 0) w->core.width = pw;
  if (w->core.height == 0) w->core.height = ph;
  if (c.font_list) {
    XtVaSetValues(c.list, XmNfontList, c.font_list, nullptr);
  } else {
    // With no font given, the list takes over the text field's, so that the items and the chosen
    // text look alike.
    XmFontList f = nullptr;
    XtVaGetValues(c.edit, XmNfontList, &f, nullptr);
    if (f) XtVaSetValues(c.list, XmNfontList, f, nullptr);
  }
  c.list_shown = c.keep_open = c.focus_pending = c.ignore_focus_loss = c.setting_text = False;
  c.focus_proc = 0;
  layout(w);
  c.initializing = False;
}

// Undoes what refers to the box from outside its own children. A queued hide_later, or the handler
// on the shell, would otherwise be called with a widget that is gone. The pixmaps live in the X
// server and are not freed with the widget; 0 means that there is none.
void destroy(Widget w) {
  CvComboBoxPart &c = cb(w);
  if (c.focus_proc) XtRemoveWorkProc(c.focus_proc);
  if (c.label_pixmap) XFreePixmap(XtDisplay(w), c.label_pixmap);
  if (c.insensitive_pixmap) XFreePixmap(XtDisplay(w), c.insensitive_pixmap);
  if (c.watched_shell) XtRemoveEventHandler(c.watched_shell, StructureNotifyMask | FocusChangeMask, False, shell_event, w);
}

void resize(Widget w) { layout(w); }

void realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  // Lays a static list out once more while there are no windows yet, so that they are created with
  // the sizes that fit the box as it is now.
  if (cb(w).static_list) layout(w);
  xmManagerClassRec.core_class.realize(w, mask, attrs);
}

// old holds the state before the call and w the new values, already stored. Differences are
// carried to the children, which do the drawing, and the result tells the toolkit whether to
// redraw the box.
Boolean set_values(Widget old, Widget, Widget w, ArgList args, Cardinal *nargs) {
  CvComboBoxPart &o = box_of(old)->combo;
  CvComboBoxPart &c = cb(w);
  Boolean redisplay = False;
  // Whether the field takes typing may change (the object class switches
  // it with its style); the kind of list may not.
  if (c.editable != o.editable) XtVaSetValues(c.edit, XmNcursorPositionVisible, c.editable, nullptr);
  // The children were built to suit these settings, so a new value is dropped without a warning
  // and the old one is put back.
  c.static_list = o.static_list;
  c.selection_policy = o.selection_policy;
  c.list_size_policy = o.list_size_policy;
  c.edit = o.edit;
  c.arrow = o.arrow;
  c.label = o.label;
  c.list_shell = o.list_shell;
  c.list = o.list;
  if (old->core.sensitive != w->core.sensitive || old->core.ancestor_sensitive != w->core.ancestor_sensitive) {
    const Boolean on = XtIsSensitive(w);
    for (Widget child : {c.list, c.edit, c.arrow}) XtSetSensitive(child, on);
    // A box that cannot be used should not leave its list hanging open.
    if (!on) show_hide_list(w, false, nullptr);
  }
  if (c.scroll_bar_display_policy != o.scroll_bar_display_policy) {
    if (c.static_list) {
      XtVaSetValues(c.list, XmNscrollBarDisplayPolicy, c.scroll_bar_display_policy, nullptr);
    } else {
      XtWarning("XmComboBox: ScrollBarDisplayPolicy can not be changed when StaticList == False.");
      // The old value is put back so that the field goes on matching the list, which was not
      // changed.
      c.scroll_bar_display_policy = o.scroll_bar_display_policy;
    }
  }
  if (c.visible_item_count != o.visible_item_count) {
    XtVaSetValues(c.list, XmNvisibleItemCount, c.visible_item_count, nullptr);
    redisplay = True;
  }
  if (c.automatic_selection != o.automatic_selection)
    XtVaSetValues(c.list, XmNautomaticSelection, c.automatic_selection, nullptr);
  // A null font list is not passed on; the children then keep the font they have.
  if (c.font_list != o.font_list && c.font_list) {
    XtVaSetValues(c.list, XmNfontList, c.font_list, nullptr);
    XtVaSetValues(c.edit, XmNfontList, c.font_list, nullptr);
    redisplay = True;
  }
  if (old->core.background_pixel != w->core.background_pixel ||
      box_of(old)->manager.foreground != box_of(w)->manager.foreground ||
      box_of(old)->manager.top_shadow_color != box_of(w)->manager.top_shadow_color ||
      box_of(old)->manager.bottom_shadow_color != box_of(w)->manager.bottom_shadow_color) {
    pass_colours(w);
    redisplay = True;
  }
  // A closed list needs nothing here, since show_hide_list sets the cursor whenever it opens.
  if (c.drop_down_cursor != o.drop_down_cursor && c.list_shown && XtWindow(c.list_shell))
    XDefineCursor(XtDisplay(w), XtWindow(c.list_shell), c.drop_down_cursor);
  // Comes after the child pointers have been put back, because the values are written through
  // them.
  forward_set(w, args, *nargs);
  if (c.square_arrow != o.square_arrow || c.arrow_spacing != o.arrow_spacing) {
    layout(w);
    redisplay = False;
  }
  return redisplay;
}

// Replies with the preferred size. A request below it in width or height gets Almost, which offers
// that size instead, and others are accepted: with 164 preferred, 150 gets Almost and 200 gets
// Yes.
XtGeometryResult query_geometry(Widget w, XtWidgetGeometry *request, XtWidgetGeometry *reply) {
  Dimension pw = 0, ph = 0;
  preferred_size(w, &pw, &ph);
  reply->request_mode = CWWidth | CWHeight;
  reply->width = pw;
  reply->height = ph;
  if (((request->request_mode & CWWidth) && request->width < pw) ||
      ((request->request_mode & CWHeight) && request->height < ph))
    return XtGeometryAlmost;
  return XtGeometryYes;
}

// Answers children that want another size. Two cases are taken up, the scrolled window of a static
// list and the width of a shown label, and both ask the box's own parent for room. Other requests
// get No, because layout decides the rest.
XtGeometryResult geometry_manager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *) {
  Widget w = XtParent(child);
  CvComboBoxPart &c = cb(w);
  if (c.static_list && child == XtParent(c.list) && (request->request_mode & (CWWidth | CWHeight))) {
    Dimension pw = 0, ph = 0;
    preferred_size(w, &pw, &ph);
    const Dimension lw = c.show_label ? c.label->core.width : 0;
    // The box has to hold the label, the indent and the list side by side, and should not be
    // narrower than it would like to be anyway. A width that the child did not ask about counts as
    // it is now.
    const Dimension want_w = std::max<Dimension>(
        pw, static_cast<Dimension>(lw + std::max<Position>(c.drop_down_offset, 0) +
                                   ((request->request_mode & CWWidth) ? request->width : child->core.width)));
    // With a text field 30 high, a list that asks for 120 makes the box ask for 150.
    const Dimension want_h = static_cast<Dimension>(
        c.edit->core.height + ((request->request_mode & CWHeight) ? request->height : child->core.height));
    Dimension got_w = 0, got_h = 0;
    XtGeometryResult r = XtMakeResizeRequest(w, want_w, want_h, &got_w, &got_h);
    // Almost means that the parent offered another size, now in got_w and got_h. Asking again for
    // just that size accepts the offer.
    if (r == XtGeometryAlmost) r = XtMakeResizeRequest(w, got_w, got_h, nullptr, nullptr);
    if (r == XtGeometryYes) layout(w);
    return XtGeometryYes;
  }
  if (c.show_label && child == c.label && (request->request_mode & CWWidth)) {
    Dimension pw = 0, ph = 0;
    preferred_size(w, &pw, &ph);
    // Signed, since a label may also shrink: going from 50 to 70 gives 20, from 50 to 30 gives
    // -20. The max below keeps the width that is asked for at 1 or more.
    const int change = request->width - child->core.width;
    if (XtMakeResizeRequest(w, static_cast<Dimension>(std::max(1, pw + change)), w->core.height, nullptr,
                            nullptr) == XtGeometryYes) {
      // Stored before layout runs, which reads the label's width from this field.
      child->core.width = request->width;
      layout(w);
    }
    return XtGeometryYes;
  }
  return XtGeometryNo;
}

}  // namespace

namespace {
// There is no expose method, because what the box shows is drawn by its children. The class names
// no actions either: initialize registers them with the application context. The entries must
// follow the field order of the toolkit's class parts, as they are matched by place alone.
CvComboBoxClassRec cvComboBoxClassRec = {
    {
        reinterpret_cast<WidgetClass>(&xmManagerClassRec),   // superclass
        const_cast<char *>("CvComboBox"),                    // class_name
        sizeof(CvComboBoxRec),                               // widget_size
        class_initialize,                                    // class_initialize
        nullptr,                                             // class_part_initialize
        False,                                               // class_inited
        initialize,                                          // initialize
        nullptr,                                             // initialize_hook
        realize,                                             // realize
        nullptr,                                             // actions
        0,                                                   // num_actions
        resources,                                           // resources
        XtNumber(resources),                                 // num_resources
        NULLQUARK,                                           // xrm_class
        True,                                                // compress_motion
        XtExposeCompressMultiple,                            // compress_exposure
        True,                                                // compress_enterleave
        False,                                               // visible_interest
        destroy,                                             // destroy
        resize,                                              // resize
        nullptr,                                             // expose
        set_values,                                          // set_values
        nullptr,                                             // set_values_hook
        XtInheritSetValuesAlmost,                            // set_values_almost
        get_values_hook,                                     // get_values_hook
        nullptr,                                             // accept_focus
        XtVersion,                                           // version
        nullptr,                                             // callback_private
        XtInheritTranslations,                               // tm_table
        query_geometry,                                      // query_geometry
        XtInheritDisplayAccelerator,                         // display_accelerator
        nullptr,                                             // extension
    },
    {
        geometry_manager,         // geometry_manager
        XtInheritChangeManaged,   // change_managed
        XtInheritInsertChild,     // insert_child
        XtInheritDeleteChild,     // delete_child
        nullptr,                  // extension
    },
    {
        nullptr,                          // resources
        0,                                // num_resources
        sizeof(XmManagerConstraintRec),   // constraint_size
        nullptr,                          // initialize
        nullptr,                          // destroy
        nullptr,                          // set_values
        nullptr,                          // extension
    },
    {
        XtInheritTranslations,    // translations
        nullptr,                  // syn_resources
        0,                        // num_syn_resources
        nullptr,                  // syn_constraint_resources
        0,                        // num_syn_constraint_resources
        XmInheritParentProcess,   // parent_process
        nullptr,                  // extension
    },
    {nullptr},
};
}  // namespace

// Programs name the class by this pointer, and is_box tests against it.
WidgetClass cvComboBoxWidgetClass = reinterpret_cast<WidgetClass>(&cvComboBoxClassRec);

// ---- Public operations

Widget CvCreateComboBox(Widget parent, const char *name, ArgList args, Cardinal count) {
  // The new box is not managed; the caller has to do that before it appears.
  return XtCreateWidget(name, cvComboBoxWidgetClass, parent, args, count);
}

// These four getters give null for a widget that is not a box, without a warning. The label and
// the arrow exist even in a box that does not show them.
Widget CvComboBoxGetEditWidget(Widget w) { return is_box(w) ? cb(w).edit : nullptr; }
Widget CvComboBoxGetListWidget(Widget w) { return is_box(w) ? cb(w).list : nullptr; }
Widget CvComboBoxGetLabelWidget(Widget w) { return is_box(w) ? cb(w).label : nullptr; }
Widget CvComboBoxGetArrowWidget(Widget w) { return is_box(w) ? cb(w).arrow : nullptr; }

namespace {
// Where a new item goes in a sorted box: after every item that does not
// sort after it, so an equal item goes after the existing one.
int sorted_position(Widget w, XmString item) {
  const int n = item_count(w);
  if (n == 0) return 1;
  CvComboBoxPart &c = cb(w);
  // With a sorting callback the application does the comparing: it is called with START, then
  // COMPARE for a probed item, then END, all with the same struct. Otherwise strcmp compares
  // bytes, so capitals sort before small letters.
  const bool callbacks = c.sorting_cb && c.sorting_cb[0].callback;
  CvComboBoxSortingCallbackStruct data{CV_CR_SORTING, nullptr, CV_OPERATION_START, nullptr, item, 0};
  std::string text;
  if (callbacks)
    XtCallCallbackList(w, c.sorting_cb, &data);
  else
    text = text_of(item);
  int lo = 0, hi = n - 1, probe = 0, result = 0;
  // A binary search over indexes from 0, so the items must already be in the order that the
  // comparison uses.
  while (lo <= hi) {
    probe = (lo + hi) / 2;
    if (callbacks) {
      data.operation = CV_OPERATION_COMPARE;
      data.item = item_at(w, probe + 1);
      // Set anew before a comparison, so that a callback which leaves the result alone says that
      // the new item sorts after the probed one.
      data.result = 1;
      XtCallCallbackList(w, c.sorting_cb, &data);
      result = data.result;
    } else {
      result = std::strcmp(text.c_str(), text_of(item_at(w, probe + 1)).c_str());
    }
    if (result < 0)
      hi = probe - 1;
    else if (result > 0)
      lo = probe + 1;
    else
      break;
  }
  if (callbacks) {
    data.operation = CV_OPERATION_END;
    data.item = item;
    XtCallCallbackList(w, c.sorting_cb, &data);
  }
  // Turns the last probe into a position counted from 1: before the probed item if the new one
  // sorts before it, otherwise behind. Adding d to a, c, e probes c and then e, ending at index 2
  // with a negative result, which gives 3. Adding c stops at index 1 and gives 3 too, behind the
  // old c.
  return probe + (result >= 0 ? 2 : 1);
}
}  // namespace

// Returns 0 when done and 1 if w is not a box. In a sorted box the caller's pos is ignored;
// otherwise it follows the list's convention, where 0 means the end.
int CvComboBoxAddItem(Widget w, XmString item, int pos) {
  if (!check(w, "XmComboBoxAddItem")) return 1;
  const int selected = selected_pos(w);
  if (cb(w).sorted) pos = sorted_position(w, item);
  XmListAddItem(cb(w).list, item, pos);
  if (selected && selected_pos(w) != selected) XmListSelectPos(cb(w).list, selected, False);
  return 0;
}

// The sorted setting is not consulted here: the items go in as one block at pos in the order
// given, so for a sorted box the caller has to take care of the order.
int CvComboBoxAddItems(Widget w, XmString *items, int count, int pos) {
  if (!check(w, "XmComboBoxAddItems")) return 1;
  const int selected = selected_pos(w);
  XmListAddItems(cb(w).list, items, count, pos);
  if (selected && selected_pos(w) != selected) XmListSelectPos(cb(w).list, selected, False);
  return 0;
}

// w is not checked here, so the caller must pass a box.
int CvComboBoxAddItemUnselected(Widget w, XmString item, int pos) {
  XmListAddItemUnselected(cb(w).list, item, pos);
  return 0;
}

int CvComboBoxDeletePos(Widget w, int pos) {
  if (!check(w, "XmComboBoxDeletePos")) return 1;
  const int selected = selected_pos(w);
  XmListDeletePos(cb(w).list, pos);
  // When the selected item itself goes, a non-editable box moves on to the item now in its place.
  // Deleting item 2 of 4 while it is selected takes what was item 3.
  if (selected == pos) reselect(w, pos, true);
  return 0;
}

// Goes through CvComboBoxDeletePos, so that a deleted selection is dealt with in one place. Of
// several equal items the first one goes. An item that is not in the list is no error and gives 0.
int CvComboBoxDeleteItem(Widget w, XmString item) {
  if (!check(w, "XmComboBoxDeleteItem")) return 1;
  const int pos = XmListItemPos(cb(w).list, item);
  if (pos > 0) CvComboBoxDeletePos(w, pos);
  return 0;
}

int CvComboBoxDeleteItems(Widget w, XmString *items, int count) {
  if (!check(w, "XmComboBoxDeleteItems")) return 1;
  XmListDeleteItems(cb(w).list, items, count);
  return 0;
}

int CvComboBoxDeleteItemsPos(Widget w, int count, int pos) {
  if (!check(w, "XmComboBoxDeleteItemsPos")) return 1;
  XmListDeleteItemsPos(cb(w).list, count, pos);
  return 0;
}

int CvComboBoxDeleteAllItems(Widget w) {
  if (!check(w, "XmComboBoxAllDeleteItems")) return 1;
  XmListDeleteAllItems(cb(w).list);
  // With the list empty, position 0 makes a non-editable box clear its text. An editable one keeps
  // what the user has typed.
  reselect(w, 0, true);
  return 0;
}

int CvComboBoxReplaceItems(Widget w, XmString *old_items, int count, XmString *new_items) {
  if (!check(w, "XmComboBoxReplaceItems")) return 1;
  const int selected = selected_pos(w);
  XmListReplaceItems(cb(w).list, old_items, count, new_items);
  // The selected item may now read differently, so a non-editable box takes its text again from
  // the same position.
  if (selected) reselect(w, selected, false);
  return 0;
}

int CvComboBoxReplaceItemsPos(Widget w, XmString *new_items, int count, int pos) {
  if (!check(w, "XmComboBoxReplaceItemsPos")) return 1;
  const int selected = selected_pos(w);
  XmListReplaceItemsPos(cb(w).list, new_items, count, pos);
  // The range leaves out its end: pos 3 with count 2 covers 3 and 4, so a selection at 5 is not
  // touched.
  if (selected >= pos && selected < pos + count) reselect(w, selected, false);
  return 0;
}

Boolean CvComboBoxItemExists(Widget w, XmString item) {
  if (!check(w, "XmComboBoxItemExists")) return 0;
  return XmListItemExists(cb(w).list, item);
}

// A result of 0 means that the item is not in the list, or that w is not a box.
int CvComboBoxItemPos(Widget w, XmString item) {
  if (!check(w, "XmComboBoxItemPos")) return 0;
  return XmListItemPos(cb(w).list, item);
}

// On True the list has allocated the array at *positions, and the caller frees it with XtFree.
Boolean CvComboBoxGetMatchPos(Widget w, XmString item, int **positions, int *count) {
  if (!check(w, "XmComboBoxGetMatchPos")) return 0;
  return XmListGetMatchPos(cb(w).list, item, positions, count);
}

// The list is selected first, with the caller's notify, and take_list_pos then brings the text and
// last_position after it. The clamped position is the one passed on, so the text matches the item
// that was selected.
int CvComboBoxSelectPos(Widget w, int pos, Boolean notify) {
  if (!check(w, "XmComboBoxSelectPos")) return 1;
  const int got = select_list_pos(w, pos, notify);
  take_list_pos(w, got, false);
  return 0;
}

int CvComboBoxSelectItem(Widget w, XmString item, Boolean notify) {
  if (!check(w, "XmComboBoxSelectItem")) return 1;
  XmListSelectItem(cb(w).list, item, notify);
  // The position is read back from the list, so that the text follows whatever is selected there
  // after the call.
  take_list_pos(w, selected_pos(w), false);
  return 0;
}

int CvComboBoxGetSelectedPos(Widget w) {
  if (!check(w, "XmComboBoxGetSelectedPos")) return 0;
  return selected_pos(w);
}

int CvComboBoxClearItemSelection(Widget w) {
  if (!check(w, "XmComboBoxClearItemSelection")) return 1;
  // With nothing selected there may still be free text, which is cleared without a selection
  // callback. Otherwise take_list_pos does the clearing and the application is told, with a null
  // event as no user action is behind it.
  if (!selected_pos(w)) {
    CvComboBoxSetString(w, "");
  } else {
    take_list_pos(w, 0, true);
    notify_selection(w, nullptr);
  }
  return 0;
}

// Show shows and hide hides.
int CvComboBoxShowList(Widget w) {
  if (!check(w, "XmComboBoxShowList")) return 1;
  show_hide_list(w, true, nullptr);
  return 0;
}

int CvComboBoxHideList(Widget w) {
  if (!check(w, "XmComboBoxHideList")) return 1;
  show_hide_list(w, false, nullptr);
  return 0;
}

// A static list counts as shown. A widget that is not a box gives False without a warning.
Boolean CvComboBoxListShown(Widget w) { return is_box(w) && (cb(w).static_list || cb(w).list_shown); }

void CvComboBoxSetString(Widget w, const char *text) {
  // Real text goes to the field as the box's own change, past the modify check, so it also works
  // in a non-editable box. Null and empty text go through XmNvalue instead, which forward_set
  // hands on when the box is editable.
  if (text && *text)
    set_edit_text(w, text);
  else
    XtVaSetValues(w, XmNvalue, "", nullptr);
}

// The field returns a new copy, which the caller frees with XtFree. From here down the calls pass
// straight on to the text field without checking w, so it must be a box.
char *CvComboBoxGetString(Widget w) { return XmTextFieldGetString(cb(w).edit); }

Boolean CvComboBoxClearSelection(Widget w, Time t) { return XmTextFieldClearSelection(cb(w).edit, t), True; }
Boolean CvComboBoxCopy(Widget w, Time t) { return XmTextFieldCopy(cb(w).edit, t); }
Boolean CvComboBoxCut(Widget w, Time t) { return XmTextFieldCut(cb(w).edit, t); }
XmTextPosition CvComboBoxGetInsertionPosition(Widget w) { return XmTextFieldGetInsertionPosition(cb(w).edit); }
XmTextPosition CvComboBoxGetLastPosition(Widget w) { return XmTextFieldGetLastPosition(cb(w).edit); }
int CvComboBoxGetMaxLength(Widget w) { return XmTextFieldGetMaxLength(cb(w).edit); }
// Another new copy to be freed with XtFree, or null when nothing is selected.
char *CvComboBoxGetSelection(Widget w) { return XmTextFieldGetSelection(cb(w).edit); }
Boolean CvComboBoxGetSelectionPosition(Widget w, XmTextPosition *l, XmTextPosition *r) {
  return XmTextFieldGetSelectionPosition(cb(w).edit, l, r);
}
// Inserting runs the field's modify check, so in a non-editable box modify_verify treats v like
// typed text and uses it to pick an item.
void CvComboBoxInsert(Widget w, XmTextPosition p, char *v) { XmTextFieldInsert(cb(w).edit, p, v); }
Boolean CvComboBoxPaste(Widget w) { return XmTextFieldPaste(cb(w).edit); }
Boolean CvComboBoxRemove(Widget w) { return XmTextFieldRemove(cb(w).edit); }
void CvComboBoxReplace(Widget w, XmTextPosition f, XmTextPosition t, char *v) { XmTextFieldReplace(cb(w).edit, f, t, v); }
void CvComboBoxSetAddMode(Widget w, Boolean s) { XmTextFieldSetAddMode(cb(w).edit, s); }
void CvComboBoxSetHighlight(Widget w, XmTextPosition l, XmTextPosition r, XmHighlightMode m) {
  XmTextFieldSetHighlight(cb(w).edit, l, r, m);
}
void CvComboBoxSetInsertionPosition(Widget w, XmTextPosition p) { XmTextFieldSetInsertionPosition(cb(w).edit, p); }
void CvComboBoxSetMaxLength(Widget w, int n) { XmTextFieldSetMaxLength(cb(w).edit, n); }
void CvComboBoxSetSelection(Widget w, XmTextPosition f, XmTextPosition l, Time t) {
  XmTextFieldSetSelection(cb(w).edit, f, l, t);
}
void CvComboBoxShowPosition(Widget w, XmTextPosition p) { XmTextFieldShowPosition(cb(w).edit, p); }
