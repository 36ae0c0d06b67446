// Keyword tables, file names and the yes/no box.
#include "zoetra/ascii_lists.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/cvstr.h"
#include "lib/xutil.h"

void load_ascii_msg_table(MsgKeywordRow *table, int load) {
  if (!table) return;
  for (MsgKeywordRow *row = table; row->number != 0; ++row) {
    if (!load) {
      std::free(row->text);
      row->text = nullptr;
      continue;
    }
    const char *text = get_msg(static_cast<unsigned>(row->number));
    std::size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (!copy) {
      cv_error(60060, "ascii_lists", __LINE__);
      return;
    }
    std::memcpy(copy, text, n);
    row->text = copy;
  }
}

char *make_filename(const char *name, const char *directory, const char *extension, char *out, std::size_t size) {
  if (!out || size == 0) return nullptr;
  out[0] = '\0';
  if (!name) name = "";
  std::string result;
  if (!std::strchr(name, '/') && directory && *directory) {
    result = directory;
    if (result.back() != '/') result += '/';
  }
  result += name;
  if (!find_ext(name) && extension) {
    result += '.';
    result += extension;
  }
  // The player's buffers are 256 bytes; a longer name is refused, not cut,
  // so that it cannot open some other file.
  if (result.size() + 1 > size) return nullptr;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return out;
}

namespace {

struct YesBox {
  Widget parent = nullptr;
  Widget dialog = nullptr;
  bool initialised = false;
  int answer = 0;
  volatile int done = 0;
};
YesBox box;

void yes_answered(Widget, XtPointer, XtPointer call) {
  auto *cb = static_cast<XmAnyCallbackStruct *>(call);
  box.done = 1;
  if (cb && cb->reason == XmCR_OK) box.answer = 1;
  else if (cb && cb->reason == XmCR_CANCEL) box.answer = 0;
  if (box.dialog) CVTimerEnd(XtDisplay(box.dialog), 0);
}

XmString label(unsigned number) {
  return XmStringCreateLocalized(const_cast<char *>(get_msg(number)));
}

bool make_box() {
  if (!box.parent) return false;
  XmString ok = label(60018), cancel = label(60014);
  // Fetched with the button labels, though the box shows no title.
  (void)get_msg(60019);
  Arg args[3];
  XtSetArg(args[0], XmNokLabelString, ok);
  XtSetArg(args[1], XmNcancelLabelString, cancel);
  XtSetArg(args[2], XmNautoUnmanage, False);   // the wait takes it down
  box.dialog = XmCreateQuestionDialog(box.parent, const_cast<char *>("yes_box"), args, 3);
  XmStringFree(ok);
  XmStringFree(cancel);
  if (!box.dialog) return false;
  XtAddCallback(box.dialog, XmNokCallback, yes_answered, nullptr);
  // No, Escape and the window manager's close answer no.
  CVwaited_box(box.dialog, yes_answered, nullptr);
  XtUnmanageChild(XmMessageBoxGetChild(box.dialog, XmDIALOG_HELP_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(box.dialog, XmDIALOG_SEPARATOR));
  trim_motif_popup_decor(box.dialog);
  return true;
}

}  // namespace

void yes_init(Widget parent) {
  if (box.initialised) return;
  box.parent = parent;
  box.initialised = true;
}

void yes_kill() {
  if (box.dialog) XtDestroyWidget(box.dialog);
  box.dialog = nullptr;
  box.parent = nullptr;
  box.initialised = false;
}

Widget yes_box() { return box.dialog; }

int yes_v(unsigned number, const MsgArg *args, int nargs) {
  if (!box.dialog && !make_box()) {
    cv_error(60071, "yes");
    return 0;
  }
  XmString text = XmStringCreateLtoR(const_cast<char *>(get_msg_v(number, false, args, nargs)),
                                     const_cast<char *>("ISO8859-1"));
  XtVaSetValues(box.dialog, XmNmessageString, text, nullptr);
  XmStringFree(text);
  XtManageChild(box.dialog);
  XmProcessTraversal(XmMessageBoxGetChild(box.dialog, XmDIALOG_OK_BUTTON), XmTRAVERSE_CURRENT);
  // A question left without a button (the run stopped meanwhile) is a no,
  // not the previous answer.
  box.answer = 0;
  sub_loop(&box.done);
  XtUnmanageChild(box.dialog);
  return box.answer;
}
