// Message boxes: the general box with its button sets, and the popup boxes
// of the dialog message table.
#include "lib/msgbox.h"

#include <Xm/MessageB.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/i18n.h"
#include "lib/xguard.h"
#include "lib/xutil.h"

const char *const MessageBoxLbl[7] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};

int msgflag = 0;

namespace {

// The three button slots of a Motif message box, left to right.
enum Slot { SLOT_OK, SLOT_CANCEL, SLOT_HELP, SLOT_COUNT };
const unsigned char kSlotChild[SLOT_COUNT] = {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON};

// ORDER: button sets 0 to 5; null leaves the slot empty (not shown).
const char *const kButtonSets[6][SLOT_COUNT] = {
    {nullptr, "OK", nullptr},
    {"OK", nullptr, "Cancel"},
    {"Abort", "Retry", "Ignore"},
    {"Yes", "No", "Cancel"},
    {"Yes", nullptr, "No"},
    {"Retry", nullptr, "Cancel"},
};

int answer_of(const char *label) {
  for (int i = 0; i < 7; ++i)
    if (std::strcmp(label, MessageBoxLbl[i]) == 0) return i + 1;
  return MBA_NONE;
}

// The state of one box's wait. It lives until both the wait and the dialog
// are over: a dialog destroyed under its wait (its parent went) ends the
// wait rather than leave it a flag that no longer exists.
struct BoxWait;
struct Press {
  BoxWait *wait;
  int code;
};
struct BoxWait {
  volatile int done = 0;
  int answer = 0;
  bool waiting = true;
  bool destroyed = false;
  int on_escape = MBA_NONE;   // the answer of Escape and the close; none: the box stays up
  Press press[SLOT_COUNT];
};

void box_destroyed(Widget, XtPointer client, XtPointer) {
  auto *w = static_cast<BoxWait *>(client);
  w->destroyed = true;
  if (w->waiting) w->done = 1;
  else delete w;
}

BoxWait *new_wait(Widget dialog) {
  auto *w = new BoxWait;
  XtAddCallback(dialog, XmNdestroyCallback, box_destroyed, w);
  return w;
}

// Waits until the box is answered (or the run is escaped), takes it down
// and returns the answer; 0 when the dialog went under the wait.
int wait_for_answer(BoxWait *w, Widget dialog) {
  sub_loop(&w->done);
  w->waiting = false;
  int answer = w->answer;
  if (w->destroyed) {
    delete w;
    return 0;
  }
  XtUnmanageChild(dialog);
  // Frees the wait, now or once nothing can still reach the box (its message
  // may have been dragged and dropped, the value not yet asked for).
  CVdestroy_after_pastes(XtParent(dialog));
  return answer;
}

void press_button(Widget, XtPointer client, XtPointer call) {
  // Escape reaches the button of the Cancel slot, whatever it is labelled:
  // it answers as the box's escape does (box_escaped), not as that button.
  if (CVby_cancel_key(call)) return;
  auto *p = static_cast<Press *>(client);
  p->wait->answer = p->code;
  p->wait->done = 1;
}

// Escape and the window manager's close (a press of the Cancel slot's own
// button calls this too, and press_button answers it).
void box_escaped(Widget, XtPointer client, XtPointer call) {
  auto *w = static_cast<BoxWait *>(client);
  if (!CVby_cancel_key(call) && !CVby_close_request(call)) return;
  if (w->on_escape == MBA_NONE) return;
  w->answer = w->on_escape;
  w->done = 1;
}

// What Escape and the close answer: Cancel where the set has it, OK where
// OK is all there is; a box that asks Abort, Retry or Ignore, or Yes or No,
// stays up until one of its buttons is pressed.
int escape_answer(const char *const labels[SLOT_COUNT]) {
  int only = MBA_NONE, shown = 0;
  for (int s = 0; s < SLOT_COUNT; ++s) {
    if (!labels[s]) continue;
    ++shown;
    only = answer_of(labels[s]);
    if (only == MBA_CANCEL) return MBA_CANCEL;
  }
  return shown == 1 && only == MBA_OK ? MBA_OK : MBA_NONE;
}

unsigned char dialog_type_of(unsigned style) {
  switch (style & MB_SYMBOL) {
    case MB_ICONSTOP: return XmDIALOG_ERROR;
    case MB_ICONQUESTION: return XmDIALOG_QUESTION;
    case MB_ICONWARNING: return XmDIALOG_WARNING;
    case MB_ICONINFORMATION: return XmDIALOG_INFORMATION;
    default: return XmDIALOG_MESSAGE;
  }
}

// The default button: 0x100 is the second button shown (the Cancel slot
// when the set fills it, else the Help slot), 0x200 the Help slot. A slot
// that the set leaves empty is not shown, so the default falls to the first
// button that is.
int default_slot(unsigned style, const char *const labels[SLOT_COUNT]) {
  int slot = SLOT_OK;
  if ((style & MB_DEFAULT) == MB_DEFBUTTON2) slot = labels[SLOT_CANCEL] ? SLOT_CANCEL : SLOT_HELP;
  else if ((style & MB_DEFAULT) == MB_DEFBUTTON3) slot = SLOT_HELP;
  if (!labels[slot])
    for (int s = 0; s < SLOT_COUNT; ++s)
      if (labels[s]) return s;
  return slot;
}

XFontStruct *first_text_font(Widget dialog) {
  XmFontList list = nullptr;
  XtVaGetValues(dialog, XmNtextFontList, &list, nullptr);
  if (!list) return nullptr;
  XmFontContext context;
  if (!XmFontListInitFontContext(&context, list)) return nullptr;
  XmStringCharSet charset = nullptr;
  XFontStruct *font = nullptr;
  if (!XmFontListGetNextFont(context, &charset, &font)) font = nullptr;
  XtFree(charset);
  XmFontListFreeFontContext(context);
  return font;
}

int width_of(XFontStruct *font, const std::string &s, std::size_t from, std::size_t to) {
  return XTextWidth(font, s.data() + from, static_cast<int>(to - from));
}

// Width of the widest line.
int text_width(XFontStruct *font, const std::string &s) {
  int widest = 0;
  for (std::size_t start = 0;;) {
    std::size_t nl = s.find('\n', start);
    std::size_t end = nl == std::string::npos ? s.size() : nl;
    int w = width_of(font, s, start, end);
    if (w > widest) widest = w;
    if (nl == std::string::npos) return widest;
    start = nl + 1;
  }
}

// Breaks lines wider than `limit` at spaces, at most `breaks` times. A
// word wider than the limit stands on a line of its own.
std::string wrap(std::string text, XFontStruct *font, int limit, int breaks) {
  std::size_t line = 0;                       // start of the current line
  std::size_t before = std::string::npos;     // the space before the current word
  for (std::size_t from = 0; breaks > 0;) {
    std::size_t at = text.find_first_of(" \n", from);
    if (at == std::string::npos) break;
    if (text[at] == '\n') {
      line = at + 1;
      before = std::string::npos;
      from = at + 1;
      continue;
    }
    if (width_of(font, text, line, at) > limit && before != std::string::npos) {
      text[before] = '\n';
      line = before + 1;
      --breaks;
    }
    before = at;
    from = at + 1;
  }
  return text;
}

// Appends `n` spaces to every line that a line break ends.
std::string pad_lines(const std::string &text, int n) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.append(static_cast<std::size_t>(n), ' ');
    out.push_back(c);
  }
  return out;
}

// Fits the text to the screen and towards the caption's width.
std::string fit_text(Widget dialog, const std::string &text, const char *caption, int symbol_width) {
  XFontStruct *font = first_text_font(dialog);
  if (!font) return text;
  int half = WidthOfScreen(XtScreen(dialog)) / 2;
  int t = text_width(font, text);
  int s = symbol_width;
  int c = XTextWidth(font, caption, static_cast<int>(std::strlen(caption)));
  int w = t;
  std::string out = text;
  if (t + s > half) {
    w = half - s;
    if (w > 0) out = wrap(out, font, half, t / w);
  }
  int space = XTextWidth(font, " ", 1);
  if (w + s < c && space > 0) out = pad_lines(out, (c - w - s) / space);
  return out;
}

int symbol_width_of(Widget dialog) {
  Pixmap symbol = XmUNSPECIFIED_PIXMAP;
  XtVaGetValues(dialog, XmNsymbolPixmap, &symbol, nullptr);
  if (symbol == XmUNSPECIFIED_PIXMAP || symbol == None) return 0;
  Window root;
  int x, y;
  unsigned width = 0, height, border, depth;
  if (!XGetGeometry(XtDisplay(dialog), symbol, &root, &x, &y, &width, &height, &border, &depth)) return 0;
  return static_cast<int>(width);
}

}  // namespace

int MessageBox(Widget parent, const char *text, const char *caption, unsigned style) {
  // Library code reports with no parent: the box then belongs to the
  // program's shell.
  if (!parent) parent = CVmain_shell();
  if (!parent) {
    std::printf("MessageBox Create Failure\n");
    std::fflush(stdout);
    return MBA_NONE;
  }
  unsigned set = style & MB_BUTTONS;
  if (set > MB_RETRYCANCEL) set = MB_OK;
  const char *const *labels = kButtonSets[set];
  if (!caption || !*caption) caption = " ";
  std::string message = text ? text : "";

  XmString label_cs[SLOT_COUNT] = {};
  const char *const label_res[SLOT_COUNT] = {XmNokLabelString, XmNcancelLabelString, XmNhelpLabelString};
  Arg args[11];
  int n = 0;
  for (int s = 0; s < SLOT_COUNT; ++s) {
    if (!labels[s]) continue;
    label_cs[s] = XmStringCreateLocalized(const_cast<char *>(labels[s]));
    XtSetArg(args[n], const_cast<char *>(label_res[s]), label_cs[s]), ++n;
  }
  XmString message_cs = XmStringCreateLtoR(message.data(), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XmString title_cs = XmStringCreateLocalized(const_cast<char *>(caption));
  XtSetArg(args[n], XmNmessageString, message_cs), ++n;
  XtSetArg(args[n], XmNdialogTitle, title_cs), ++n;
  XtSetArg(args[n], XmNdefaultPosition, False), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;   // the wait takes it down
  Widget dialog = XmCreateMessageDialog(parent, const_cast<char *>("MessageBox"), args, n);
  for (XmString cs : label_cs)
    if (cs) XmStringFree(cs);
  XmStringFree(title_cs);
  if (!dialog) {
    XmStringFree(message_cs);
    std::printf("MessageBox Create Failure\n");
    std::fflush(stdout);
    return MBA_NONE;
  }

  XtVaSetValues(dialog, XmNdialogType, dialog_type_of(style), XmNdefaultButtonType,
                kSlotChild[default_slot(style, labels)], nullptr);
  int symbol_width = dialog_type_of(style) == XmDIALOG_MESSAGE ? 0 : symbol_width_of(dialog);
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_SEPARATOR));
  BoxWait *wait = new_wait(dialog);
  wait->on_escape = escape_answer(labels);
  CVwaited_box(dialog, box_escaped, wait);
  for (int s = 0; s < SLOT_COUNT; ++s) {
    Widget button = XmMessageBoxGetChild(dialog, kSlotChild[s]);
    if (labels[s]) {
      wait->press[s] = Press{wait, answer_of(labels[s])};
      XtAddCallback(button, XmNactivateCallback, press_button, &wait->press[s]);
    } else {
      XtUnmanageChild(button);
    }
  }

  std::string fitted = fit_text(dialog, message, caption, symbol_width);
  if (fitted != message) {
    XmStringFree(message_cs);
    message_cs = XmStringCreateLtoR(fitted.data(), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(dialog, XmNmessageString, message_cs, nullptr);
  }
  XmStringFree(message_cs);

  trim_motif_popup_decor_lvtitle(dialog);
  CVcenterOnParent(parent, dialog);
  XtManageChild(dialog);
  XmProcessTraversal(dialog, XmTRAVERSE_CURRENT);
  return wait_for_answer(wait, dialog);
}

int LIB_MessageBox(Widget parent, const char *text, const char *caption, unsigned style, unsigned flags,
                   unsigned char enabled, int number, int detail) {
  if ((flags & MBF_ENABLE) && !enabled) return MBA_NONE;
  if (!text) text = "";
  // The text (at most 255 characters from the LIB_ calls), a separator,
  // the number word (31) and the numbers: 267 characters at most.
  char composed[268];
  const char *shown = text;
  if ((flags & MBF_NUMBER) && number != 0) {
    char word[32] = "";
    if (flags & MBF_NUMBER_WORD) LoadString(LNG_BrvresGethInst(), MBOX_NUMBER_WORD, word, sizeof word);
    const char *separator = (style & MB_NUMBER_INLINE) ? "  " : "\n\n";
    int len = std::snprintf(composed, sizeof composed, "%s%s%s%d", text, separator, word, number);
    if (detail != 0 && len >= 0 && static_cast<std::size_t>(len) < sizeof composed)
      std::snprintf(composed + len, sizeof composed - static_cast<std::size_t>(len), ":%d", detail);
    shown = composed;
  }
  return MessageBox(parent, shown, caption, style);
}

int LIB_MessageBoxStringV(MrmHierarchy h, Widget parent, const char *caption, unsigned style, unsigned flags,
                          unsigned char enabled, int number, int detail, const MsgArg *args, int nargs) {
  if ((flags & MBF_ENABLE) && !enabled) return MBA_NONE;
  if ((flags & MBF_MESSAGES) || (!h && parent)) h = LNG_BrvresGethInst();
  if (!h) return MBA_NONE;
  char text[256];
  if (LoadString(h, number, text, sizeof text) == 0) return MBA_NONE;
  char formatted[256];
  const char *shown = text;
  if (args && nargs > 0) {
    msg_format(formatted, sizeof formatted, text, args, nargs);
    shown = formatted;
  }
  return LIB_MessageBox(parent, shown, caption, style, flags, enabled, number, detail);
}

// ---- The dialog message table ------------------------------------------------

namespace {

enum PopupKind { POPUP_INFO, POPUP_WARNING, POPUP_ERROR, POPUP_QUESTION };

void popup_answer(Widget, XtPointer client, XtPointer call) {
  auto *wait = static_cast<BoxWait *>(client);
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  switch (cb ? cb->reason : XmCR_CANCEL) {
    case XmCR_OK: wait->answer = 1; break;
    case XmCR_HELP: wait->answer = 2; break;
    default: wait->answer = 0; break;
  }
  wait->done = 1;
}

// A box that is not waited for goes when it is answered or closed.
void take_down(Widget dialog, XtPointer, XtPointer) {
  XtUnmanageChild(dialog);
  CVdestroy_after_pastes(XtParent(dialog));
}

// Shows the box and, unless `wait` is false, waits for its answer. A box
// that nothing waits for lets what runs go on and stays until the user
// closes it.
int popup_box(PopupKind kind, XmString message, Widget parent, bool waited = true) {
  if (!parent) parent = CVmain_shell();
  msgflag = 0;
  if (!parent) return msgflag;
  struct KindInfo {
    Widget (*create)(Widget, String, ArgList, Cardinal);
    const char *name;
    int title_row;
  };
  static const KindInfo kinds[] = {
      {XmCreateInformationDialog, "Information", I18N_INFO_TITLE},
      {XmCreateWarningDialog, "Warning", I18N_WARNING_TITLE},
      {XmCreateErrorDialog, "Error", I18N_ERROR_TITLE},
      {XmCreateQuestionDialog, "Question", I18N_QUESTION_TITLE},
  };
  const KindInfo &k = kinds[kind];
  Arg args[4];
  int n = 0;
  XtSetArg(args[n], XmNnoResize, True), ++n;
  if (waited) XtSetArg(args[n], XmNautoUnmanage, False), ++n;
  XtSetArg(args[n], XmNdialogStyle, waited ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS), ++n;
  Widget dialog = k.create(parent, const_cast<char *>(k.name), args, n);
  if (!dialog) return msgflag;
  XtVaSetValues(XtParent(dialog), XmNtitle, LNG_MessageText(&I18Nmessage[k.title_row]), nullptr);
  BoxWait *wait = waited ? new_wait(dialog) : nullptr;
  if (wait) {
    XtAddCallback(dialog, XmNokCallback, popup_answer, wait);
    XtAddCallback(dialog, XmNhelpCallback, popup_answer, wait);
    // Escape (Cancel, shown or not) and the close answer Cancel.
    CVwaited_box(dialog, popup_answer, wait);
  } else {
    XtAddCallback(dialog, XmNokCallback, take_down, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, take_down, nullptr);
  }
  XtVaSetValues(dialog, XmNmessageString, message, nullptr);
  // A question that nothing waits for could not be answered: it is told.
  if (kind != POPUP_QUESTION || !wait) {
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
    XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  }
  CVcenterOnParent(parent, dialog);
  XtManageChild(dialog);
  if (!wait) return msgflag;
  // A box is made for each message; none is kept.
  msgflag = wait_for_answer(wait, dialog);
  return msgflag;
}

}  // namespace

int PopupInfoBox(XmString message, Widget parent) { return popup_box(POPUP_INFO, message, parent); }
int PopupWarningBox(XmString message, Widget parent) { return popup_box(POPUP_WARNING, message, parent); }
int PopupErrorBox(XmString message, Widget parent) { return popup_box(POPUP_ERROR, message, parent); }
int PopupQuestionBox(XmString message, Widget parent) { return popup_box(POPUP_QUESTION, message, parent); }

namespace {

void display_message(Widget w, int id, const MsgArg *args, int nargs, bool waited) {
  if (!LNG_BrvresGethInst() || !w) {
    std::fprintf(stderr, "Can't display message in a dialog box. Message id was: %d", id);
    return;
  }
  // The id is the row's index: anything outside the table is refused
  // before the table is touched.
  if (id < 0 || id >= I18N_MESSAGE_COUNT) {
    std::fprintf(stderr, "Can't display message %d: the message table has rows 0 to %d.\n", id,
                 I18N_MESSAGE_COUNT - 1);
    return;
  }
  I18nMessageRow *row = &I18Nmessage[id];
  if (row->id != id) {
    std::fprintf(stderr, "I18Nmessage vector is bad. Check i18n_msgs for possible mismatch.\n");
    return;
  }
  const char *text = LNG_MessageText(row);
  Display *display = XtDisplay(w);
  XBell(display, 50);
  XFlush(display);
  char formatted[1000];
  msg_format(formatted, sizeof formatted, text, args, nargs);
  XmString message = XmStringCreateLtoR(formatted, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  PopupKind kind;
  switch (row->type) {
    case I18N_INFORMATION: kind = POPUP_INFO; break;
    case I18N_WARNING: kind = POPUP_WARNING; break;
    case I18N_QUESTION: kind = POPUP_QUESTION; break;
    default: kind = POPUP_ERROR; break;
  }
  popup_box(kind, message, w, waited);
  XmStringFree(message);
}

}  // namespace

void DisplayMessage_v(Widget w, int id, const MsgArg *args, int nargs) { display_message(w, id, args, nargs, true); }

void DisplayMessageUnwaited_v(Widget w, int id, const MsgArg *args, int nargs) {
  display_message(w, id, args, nargs, false);
}
