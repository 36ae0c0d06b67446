// The text entry classes: MotifText, a plain XmText single-line or
// multi-line, and ScrolledMotifText, an XmText in a scrolled window. What
// the user types is stored as the content at once; completed input (Return,
// a newline in a single-line field, focus leaving a multi-line field, the
// text passing its maximum length) and every other change raise events.
#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "lib/cvstr.h"
#include "lib/cvu.h"
#include "smo/defclass.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smofile.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"
#include "smo/editentry.h"

// Keeps a Motif text widget and the property values of its object in step, in both directions. The
// user's edits arrive in TxtGetInput, which stores the string as the content and at run time
// raises either a completion or a change event. Property changes arrive in the two OBJValue
// functions, which pass them on to the widget. Both directions share TxtDontUpdate: while it is
// not 0, TxtGetInput drops what it is called for, so it must be back at 0 before the user types
// again. Creation records the widgets in the object first, since TxtWidget looks there when limit
// and content are applied.
int TxtDontUpdate = 0;


namespace {

XtPointer data_of(SmoObject *obj) { return reinterpret_cast<XtPointer>(obj); }

// Sets the widget's string as the program's own change, whatever the caller
// had set the flag to.
void set_string(Widget w, const char *text) {
  if (!w) return;
  // The old value is put back instead of 0, so a caller that raised the flag around several steps
  // still has it raised after this one.
  const int was = TxtDontUpdate;
  TxtDontUpdate = 1;
  XmTextSetString(w, const_cast<char *>(text));
  TxtDontUpdate = was;
}

void completion(SmoObject *obj) { SMOgenObjEvent(obj, EV_COMPLETE, TXT_ON_COMPLETE, EV_APP_COMPLETE, TXT_APP_COMPLETE); }
void change(SmoObject *obj) { SMOgenObjEvent(obj, EV_CHANGED, TXT_ON_CHANGED, EV_APP_CHANGED, TXT_APP_CHANGED); }

// The maximum length as a limit on the stored content: 0 when none (not set,
// or a text beginning with the digit 0).
long max_length(const SmoObject *obj) {
  if (!SMOisSet(obj, TXT_MAX_LENGTH)) return 0;
  const char *t = SMOvalText(obj, TXT_MAX_LENGTH);
  // A leading 0 decides before the number is read: "010" means no limit, not 10. Text that is no
  // number gives 0 from atol, which callers also take as none.
  if (!t || t[0] == '0') return 0;
  return std::atol(t);
}

// The widget lets one character pass the limit, so that the character that
// passes it reaches the flow as completed input.
void apply_max_length(SmoObject *obj) {
  Widget w = TxtWidget(obj);
  const long n = max_length(obj);
  // A limit of 10 gives the widget 11. The eleventh character then makes the length 11 in
  // TxtGetInput, which is over 10 and completes the input. The upper bound keeps n + 1 within an
  // int.
  if (w && n > 0 && n < 0x7fffffff) XtVaSetValues(w, XmNmaxLength, static_cast<int>(n + 1), nullptr);
}

// The string is a copy made by Motif, which the caller must release with XtFree.
char *widget_string(Widget w) { return w ? XmTextGetString(w) : nullptr; }

}  // namespace

Widget TxtWidget(const SmoObject *obj) {
  return obj->cls->id == SMO_CLASS_SCROLLEDTEXT ? obj->widgets[1] : obj->widgets[0];
}

// Only three spellings mean single-line. A missing or unknown value counts as multi-line.
bool TxtIsMultiLine(const char *mode) {
  if (!mode) return true;
  return strcmpi(mode, "False") != 0 && strcmpi(mode, "XmSINGLE_LINE_EDIT") != 0 && strcmpi(mode, "SINGLELINE") != 0;
}

// Variables marked by '@' are filled in at run time only; the editor shows the text as written.
// The filled-in text reaches the widget alone: set_string holds the flag, so it is not stored back
// over the content.
void TxtSetText(SmoObject *obj, const char *text) {
  Widget w = TxtWidget(obj);
  if (!text || strcmpi(text, "CVNOTSET") == 0) {
    set_string(w, "");
    return;
  }
  // Stays null when nothing was translated; the raw text is shown then, and freeing null does
  // nothing.
  char *shown = nullptr;
  if (SMO_RUNTIME && std::strchr(text, '@')) shown = cvuVarTranslateBuf(text, 0);
  set_string(w, shown ? shown : text);
  std::free(shown);
}

void TxtSetXmNvalue(SmoObject *obj) { TxtSetText(obj, SMOvalText(obj, TxtContentPos(obj))); }

// The offset is put back after the seek to the end, so that the read that follows starts where it
// would have. A descriptor that cannot seek gives -1.
long SMOFileLengthO(int fd) {
  const off_t here = lseek(fd, 0, SEEK_CUR);
  const off_t end = lseek(fd, 0, SEEK_END);
  if (here >= 0) lseek(fd, here, SEEK_SET);
  return end < 0 ? -1 : static_cast<long>(end);
}

namespace {
// A text file a field shows is read whole: a text a person reads in a
// field, which a Motif text widget draws slowly long before this size.
constexpr long TEXT_FILE_MAX = 16L << 20;
constexpr int MSG_READ_FAILED = 46;   // "Reading the file failed.", as a read that fails

// The whole file as text, or false after the file access reported.
bool read_text_file(const char *name, std::string *out) {
  const char *path = SMOadd_path(7, name);
  const int fd = _MOPEN(path ? path : name, O_RDONLY, 0, nullptr);
  if (fd < 0) return false;
  const long length = SMOFileLengthO(fd);
  if (length < 0) {
    close(fd);
    return false;
  }
  std::string text;
  // A file over the limit and a failed allocation end in the same handler, so the descriptor is
  // closed in one place. The message tells the two apart by comparing the length again.
  try {
    if (length > TEXT_FILE_MAX) throw std::length_error("text file");
    text.resize(static_cast<std::size_t>(length));
  } catch (const std::exception &) {
    close(fd);
    SMOmessage(MSG_READ_FAILED, cv_format("%s: %ld bytes, %s", path ? path : name, length,
                                           length > TEXT_FILE_MAX ? "more than a text field shows"
                                                                  : "more memory than can be had")
                                    .c_str());
    return false;
  }
  const ssize_t got = length ? _MREAD(fd, text.data(), text.size()) : 0;
  close(fd);
  if (got < 0) return false;
  // If 80 bytes arrive for a length of 100, the last 20 are only the zeros of the first resize and
  // are cut off here.
  text.resize(static_cast<std::size_t>(got));
  // A NUL inside the file ends the text as the field shows it.
  text.resize(std::strlen(text.c_str()));
  *out = std::move(text);
  return true;
}
}  // namespace

// After a success the flag is 0, whatever the caller had set, so a caller with more quiet changes
// to make must raise it again. After a failure the field keeps what it showed and the result is 0.
int TxtLoadFile(SmoObject *obj, const char *name) {
  std::string text;
  if (!name || !read_text_file(name, &text)) return 0;
  TxtSetText(obj, text.c_str());
  TxtDontUpdate = 0;
  return 1;
}

void TxtInitContent(SmoObject *obj) {
  TxtDontUpdate = 1;
  const char *content = SMOvalText(obj, TxtContentPos(obj));
  if (content && strcmpi(content, "CVNOTSET") != 0) {
    TxtSetText(obj, content);
    SMOunsetPropValue(obj, TXT_FILE);   // a content wins over a file
  } else if (SMOisSet(obj, TXT_FILE)) {
    TxtLoadFile(obj, SMOvalText(obj, TXT_FILE));
    // Text typed over a linked file in the editor would be stored as content, and a content wins
    // over the file the next time this runs.
    if (!SMO_RUNTIME && TxtWidget(obj)) XtVaSetValues(TxtWidget(obj), XmNeditable, False, nullptr);
  }
  TxtDontUpdate = 0;
}

void TxtChangeWrapVal(SmoObject *obj, int on) { SMOsetPropValue(obj, TXT_WRAP, on ? "True" : "False"); }

void TxtChangeEditModeVal(SmoObject *obj, int mode) {
  SMOsetPropValue(obj, TXT_EDIT_MODE, mode == XmSINGLE_LINE_EDIT ? "False" : "True");
}

// ---- Input ------------------------------------------------------------------

void TxtGetInput(Widget w, XtPointer client, XtPointer) {
  auto *obj = static_cast<SmoObject *>(client);
  // This copy must be freed on every way out, the early returns included.
  char *text = widget_string(w);
  if (!text) return;
  if (TxtDontUpdate) {
    XtFree(text);
    return;
  }
  // The class is tested too, because a scrolled text is created multi-line whatever its edit mode
  // property says.
  const bool single = obj->cls->id == SMO_CLASS_MOTIFTEXT && !TxtIsMultiLine(SMOvalText(obj, TXT_EDIT_MODE));
  // The string with the newline is not stored. If "abc" is the content and Return makes the widget
  // hold "abc\n", the flow gets a completion and still reads "abc".
  if (SMO_RUNTIME && single && *text && std::strchr(text, '\n')) {
    XtFree(text);
    completion(obj);
    return;
  }
  const int pos = TxtContentPos(obj);
  if (*text) {
    SMOsetPropValue(obj, pos, text);
  } else {
    // Taken before the unset, which may change the value compared. Emptying a field whose content
    // was already the default raises no event.
    const bool was_default = obj->values[pos]->text == obj->cls->props[pos]->def;
    SMOunsetPropValue(obj, pos);
    if (was_default) {
      XtFree(text);
      return;
    }
  }
  const std::size_t length = std::strlen(text);
  XtFree(text);
  if (!SMO_RUNTIME) return;
  const long limit = max_length(obj);
  // With a limit of 10, a text of length 10 raises a change and one of 11 a completion, never
  // both. The length is in bytes, as strlen counts.
  if (limit > 0 && static_cast<unsigned long>(limit) < length)
    completion(obj);
  else
    change(obj);
}

void TxtTerminateInput(Widget w, XtPointer client, XtPointer call) {
  auto *obj = static_cast<SmoObject *>(client);
  const auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  if (!SMO_RUNTIME || !cb || cb->reason != XmCR_ACTIVATE) return;
  // In a single-line field the typed text is already stored by the value-changed callback, so only
  // the event is missing. A multi-line field goes through the ordinary input path, which stores
  // the text and picks the event.
  if (!TxtIsMultiLine(SMOvalText(obj, TXT_EDIT_MODE)))
    completion(obj);
  else
    TxtGetInput(w, client, call);
}

void TxtFocusChange(Widget, XtPointer client, XEvent *event, Boolean *) {
  // The event mask delivers focus gained as well as focus lost; only the loss completes the input.
  if (event && event->type == FocusOut) completion(static_cast<SmoObject *>(client));
}

// ---- MotifText ----------------------------------------------------------------

Window SMOTextCreate(Widget parent, SmoObject *obj) {
  const char *mode = SMOvalText(obj, TXT_EDIT_MODE);
  // The store below may free the text `mode` points at: decide first.
  if (mode && strcmpi(mode, "MultipleLines") == 0) SMOsetPropValue(obj, TXT_EDIT_MODE, "True");
  else if (mode && strcmpi(mode, "SingleLine") == 0) SMOsetPropValue(obj, TXT_EDIT_MODE, "False");
  // These lists may live on the stack, since Xt copies callback lists when it creates the widget.
  XtCallbackRec activate[] = {{TxtTerminateInput, data_of(obj)}, {nullptr, nullptr}};
  XtCallbackRec changed[] = {{TxtGetInput, data_of(obj)}, {nullptr, nullptr}};
  Arg args[2];
  XtSetArg(args[0], XmNactivateCallback, activate);
  XtSetArg(args[1], XmNvalueChangedCallback, changed);
  const char *name = SMOvalText(obj, TxtNamePos(obj));
  if (!name || !*name || strcmpi(name, "CVNOTSET") == 0) name = "SMOtext";
  // The content goes in through TxtInitContent, with its variables filled
  // in; the widget starts empty and quiet.
  TxtDontUpdate = 1;
  Window win = SMODefaultCreate(name, xmTextWidgetClass, parent, args, 2, obj);
  // Cleared before the failure return. The flag is shared by all text fields, so leaving it up
  // would make the others ignore their input.
  TxtDontUpdate = 0;
  if (!win) return 0;
  apply_max_length(obj);
  TxtInitContent(obj);
  // Return completes a single-line field, but in a multi-line one it is part of the text, so there
  // losing the focus is what completes the input.
  if (SMO_RUNTIME && TxtIsMultiLine(SMOvalText(obj, TXT_EDIT_MODE)))
    XtAddEventHandler(obj->widgets[0], FocusChangeMask, False, TxtFocusChange, data_of(obj));
  return win;
}

int SMOTextOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  // Code 2 reports a changed property at `index`. Other codes, and positions outside the class, go
  // to the default handler.
  if (code != 2 || index < 0 || index >= obj->cls->prop_count) return SMOdefaultOBJValue(obj, code, index, other);
  Widget w = TxtWidget(obj);
  const int tag = SMOinfo(obj, index)->tag;
  switch (tag) {
    case TAG_FILE:
      if (!SMO_RUNTIME)
        TxtQueryFileAccess(obj);
      else if (SMOisSet(obj, index))
        TxtLoadFile(obj, SMOvalText(obj, index));
      break;
    case TAG_EDIT_MODE: {
      // The flag must be up before the widget is emptied. Otherwise TxtGetInput would take the
      // empty string for input and unset the stored content, which is needed again below.
      TxtDontUpdate = 1;
      set_string(w, "");
      const int mode = static_cast<int>(SMOXmPropValue(obj, index));
      if (w) XtVaSetValues(w, XmNeditMode, mode, nullptr);
      // A single line cannot wrap, so the widget and the stored wrap property are both switched
      // off. The word wrap case does the reverse and forces multi-line.
      if (mode == XmSINGLE_LINE_EDIT) {
        if (w) XtVaSetValues(w, XmNwordWrap, False, nullptr);
        TxtChangeWrapVal(obj, 0);
      }
      SMOsetObjGeometry(obj);
      SMOgetObjGeometry(obj);
      if (mode == XmSINGLE_LINE_EDIT) {
        const int pos = TxtContentPos(obj);
        const char *content = SMOvalText(obj, pos);
        const char *nl = content ? std::strchr(content, '\n') : nullptr;
        // Only the first line survives: "one\ntwo" is stored as "one". The new text is a separate
        // string, so the store does not read from the value it replaces.
        if (nl) SMOsetPropValue(obj, pos, std::string(content, static_cast<std::size_t>(nl - content)).c_str());
      }
      TxtDontUpdate = 0;
      TxtSetXmNvalue(obj);
      break;
    }
    case TAG_VALUE:
      TxtSetXmNvalue(obj);
      break;
    case TAG_WORD_WRAP: {
      TxtDontUpdate = 1;
      set_string(w, "");
      const int wrap = static_cast<int>(SMOXmPropValue(obj, index));
      if (w) XtVaSetValues(w, XmNwordWrap, wrap, nullptr);
      // Wrapping needs several lines, so switching it on also changes the edit mode, in the widget
      // and in the property. Switching it off leaves the mode alone.
      if (wrap) {
        if (w) XtVaSetValues(w, XmNeditMode, XmMULTI_LINE_EDIT, nullptr);
        TxtChangeEditModeVal(obj, XmMULTI_LINE_EDIT);
      }
      SMOsetObjGeometry(obj);
      SMOgetObjGeometry(obj);
      const char *content = SMOvalText(obj, TxtContentPos(obj));
      // The widget was emptied above, so a real content has to be shown again.
      if (content && *content && std::strcmp(content, "CVNOTSET") != 0) TxtSetXmNvalue(obj);
      TxtDontUpdate = 0;
      break;
    }
    default:
      SMOdefaultPropChange(obj, tag, index);
      if (tag == TAG_MAX_LENGTH) apply_max_length(obj);
      break;
  }
  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
  TxtDontUpdate = 0;
  return 1;
}

int SMOTextOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }

void SMOMotifTextRegister(SmoClass *cls) {
  cls->OBJMenu = SMOdefaultOBJMenu;
  cls->OBJValue = SMOTextOBJValue;
  cls->Create = SMOTextCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// ---- ScrolledMotifText --------------------------------------------------------

Window SMOSTextCreate(Widget parent, SmoObject *obj) {
  // Xt holds sizes in an unsigned type, where a negative one would become a very large one.
  if (obj->width < 0 || obj->height < 0) return 0;
  XtCallbackRec activate[] = {{TxtTerminateInput, data_of(obj)}, {nullptr, nullptr}};
  XtCallbackRec changed[] = {{TxtGetInput, data_of(obj)}, {nullptr, nullptr}};
  Arg args[9];
  // The array has room for nine resources and eight are set; enlarge it before adding more than
  // one.
  Cardinal n = 0;
  XtSetArg(args[n], XmNactivateCallback, activate); ++n;
  XtSetArg(args[n], XmNvalueChangedCallback, changed); ++n;
  XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
  XtSetArg(args[n], XmNx, obj->x); ++n;
  XtSetArg(args[n], XmNy, obj->y); ++n;
  XtSetArg(args[n], XmNwidth, obj->width); ++n;
  XtSetArg(args[n], XmNheight, obj->height); ++n;
  XtSetArg(args[n], XmNmappedWhenManaged, False); ++n;
  const char *name = SMOvalText(obj, TxtNamePos(obj));
  if (!name || !*name || strcmpi(name, "CVNOTSET") == 0) name = "SMOtext";
  TxtDontUpdate = 1;
  Widget text = XmCreateScrolledText(parent, const_cast<char *>(name), args, n);
  TxtDontUpdate = 0;
  if (!text) return 0;
  // Motif returns the text widget, whose parent is the scrolled window. Both must be recorded
  // before the limit and the content are applied, because those steps find the text in the second
  // place.
  obj->widgets[0] = XtParent(text);
  obj->widgets[1] = text;
  XtManageChild(text);
  TxtDontUpdate = 1;
  SMOsetXmNProps(obj);
  TxtDontUpdate = 0;
  apply_max_length(obj);
  TxtInitContent(obj);
  // The window returned at the end exists only once the widget is realized.
  XtRealizeWidget(obj->widgets[0]);
  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
  SMOsetDefObjEventHandlers(obj);
  if (SMO_RUNTIME) {
    // No test of the edit mode is needed here, as this class is always created multi-line.
    XtAddEventHandler(text, FocusChangeMask, False, TxtFocusChange, data_of(obj));
    SMOSetObjCursor(obj);
  }
  obj->values[TXT_FILE]->file_type = 9;
  return XtWindow(obj->widgets[0]);
}

int SMOSTextOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  if (code != 2 || index < 0 || index >= obj->cls->prop_count) return SMOdefaultOBJValue(obj, code, index, other);
  const int tag = SMOinfo(obj, index)->tag;
  switch (tag) {
    case TAG_FILE:
      if (!SMO_RUNTIME)
        TxtQueryFileAccess(obj);
      else if (SMOisSet(obj, index))
        TxtLoadFile(obj, SMOvalText(obj, index));
      break;
    case TAG_FOCUS:
      // The focus belongs to the inner text, which takes the keys, not to the scrolled window
      // around it.
      SMOsetObjectFocusProp(obj, obj->widgets[1], SMOisOn(obj, index));
      break;
    case TAG_VALUE:
      TxtSetXmNvalue(obj);
      break;
    case TAG_VISIBLE:
      SMOSetVisible(obj, SMOisOn(obj, index));
      break;
    default:
      // Raised because a default change may touch the text, which must not count as the user's
      // input.
      TxtDontUpdate = 1;
      SMOdefaultPropChange(obj, tag, index);
      TxtDontUpdate = 0;
      if (tag == TAG_MAX_LENGTH) apply_max_length(obj);
      break;
  }
  SMOsetObjGeometry(obj);
  SMOgetObjGeometry(obj);
  Widget sw = obj->widgets[0];
  // An unrealized widget has no window to move. Sizes below 1 are passed as 1, since X rejects a
  // window of zero width or height.
  if (sw && XtWindow(sw))
    XMoveResizeWindow(XtDisplay(sw), XtWindow(sw), obj->x, obj->y, static_cast<unsigned>(obj->width > 0 ? obj->width : 1),
                      static_cast<unsigned>(obj->height > 0 ? obj->height : 1));
  TxtDontUpdate = 0;
  return 1;
}

int SMOSTextOBJMenu(SmoObject *obj, int code, void *data) { return SMOdefaultOBJMenu(obj, code, data); }

void SMOScrolledMotifTextRegister(SmoClass *cls) {
  cls->OBJMenu = SMOdefaultOBJMenu;
  cls->OBJValue = SMOSTextOBJValue;
  cls->Create = SMOSTextCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}

// ---- Editing ------------------------------------------------------------------

void TxtQueryFileAccess(SmoObject *obj) {
  const char *file = SMOvalText(obj, TXT_FILE);
  if (!file || std::strcmp(file, "CVNOTSET") == 0) {
    SMOunsetPropValue(obj, TXT_FILE);
    set_string(TxtWidget(obj), "");
    return;
  }
  // Nothing is loaded yet; the file is read in TxtFileAccessOkCb once the answer is link or embed.
  SMOsetLinkOrEmbed(obj, TxtFileAccessOkCb, TxtFileAccessCancelCb);
}

void TxtFileAccessOkCb(SmoObject *obj, int link) {
  Widget w = TxtWidget(obj);
  std::string text;
  const char *file = SMOvalText(obj, TXT_FILE);
  // When the file cannot be read, the properties, the display and the modified mark all stay as
  // they were.
  if (!file || !read_text_file(file, &text)) return;
  TxtSetText(obj, text.c_str());
  if (link) {
    // The content has to go, because TxtInitContent prefers it to the file and would then drop the
    // link.
    SMOunsetPropValue(obj, TxtContentPos(obj));
    if (w) XtVaSetValues(w, XmNeditable, False, nullptr);
  } else {
    // Embedding keeps the text in the object, so it no longer needs the file.
    SMOsetPropValue(obj, TxtContentPos(obj), text.c_str());
    SMOunsetPropValue(obj, TXT_FILE);
    // Undoes the read-only state that an earlier link may have left on the widget.
    if (w) XtVaSetValues(w, XmNeditable, True, nullptr);
  }
  SMOmodified = 1;
}

void TxtFileAccessCancelCb(SmoObject *obj) {
  SMOunsetPropValue(obj, TXT_FILE);
  // Emptied through set_string, so that clearing the display is not taken for the user deleting
  // the content.
  set_string(TxtWidget(obj), "");
}
