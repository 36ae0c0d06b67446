// Numbered message file, message formatting and the error report dialog.
#include "lib/msgfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <Xm/MessageB.h>
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/cvstr.h"
#include "lib/regfile.h"
#include "lib/xutil.h"

namespace {

struct MsgEntry {
  MsgEntry *next;
  std::uint16_t number;
  std::uint16_t severity;
  char *text;    // as stored: "\n" escapes still unresolved
  char *label;
  // Argument kind of each conversion of the text, one letter each (I, D, S);
  // null when the text holds a conversion the formatter refuses.
  char *kinds;
};

MsgEntry *msg_head = nullptr;
MsgEntry *msg_tail = nullptr;
void *(*msg_alloc)(std::size_t) = std::malloc;

// Shared by get_msg, get_msgf and the reports.
char msg_result[MSG_RESULT_SIZE];

constexpr int LETTER_TEXT_MAX = 63;
constexpr std::size_t MSG_RECORDS_MAX = 65536;
// Letter message of each severity 0 to 5: its text's first character is the
// letter shown after a label.
constexpr unsigned severity_letter_msg[6] = {60008, 60005, 60007, 60009, 60010, 60006};
constexpr unsigned MSG_OK_LABEL = 60012;
constexpr unsigned MSG_NO_DIALOG = 60071;
constexpr unsigned SEVERITY_CALLBACK = 4;

// One printf conversion of a message text.
struct Conv {
  int length;            // characters of the text it spans
  bool percent;          // "%%"
  MsgArg::Kind kind;
  char conv;             // conversion character
  int size;              // 0 plain, 1 h, 2 hh, 3 l, 4 ll, 5 L
  char spec[24];         // "%", flags, width and precision, without length or conversion
};

// Parses the conversion at p (p[0] is '%'). Returns 0 for one the formatter
// refuses: %n, "*" widths, positional arguments, widths or precisions of more
// than three digits (nothing that long fits a 255-character result), and
// anything it does not know.
int parse_conv(const char *p, Conv *c) {
  const char *s = p + 1;
  if (*s == '%') {
    c->length = 2;
    c->percent = true;
    return 2;
  }
  c->percent = false;
  int n = 0;
  c->spec[n++] = '%';
  while (std::strchr("-+ #0", *s) && *s) {
    if (n >= 10) return 0;
    c->spec[n++] = *s++;
  }
  for (int digits = 0; *s >= '0' && *s <= '9'; ++digits) {
    if (digits == 3) return 0;
    c->spec[n++] = *s++;
  }
  if (*s == '$' || *s == '*') return 0;
  if (*s == '.') {
    c->spec[n++] = *s++;
    for (int digits = 0; *s >= '0' && *s <= '9'; ++digits) {
      if (digits == 3) return 0;
      c->spec[n++] = *s++;
    }
    if (*s == '$' || *s == '*') return 0;
  }
  c->spec[n] = 0;
  c->size = 0;
  if (s[0] == 'h' && s[1] == 'h') c->size = 2, s += 2;
  else if (s[0] == 'l' && s[1] == 'l') c->size = 4, s += 2;
  else if (s[0] == 'h') c->size = 1, ++s;
  else if (s[0] == 'l') c->size = 3, ++s;
  else if (s[0] == 'L') c->size = 5, ++s;
  c->conv = *s;
  if (c->conv && std::strchr("diuxXo", c->conv)) {
    if (c->size == 5) return 0;
    c->kind = MsgArg::Int;
  } else if (c->conv == 'c') {
    if (c->size >= 3) return 0;   // %lc is a wide character
    c->kind = MsgArg::Int;
  } else if (c->conv && std::strchr("fFeEgG", c->conv)) {
    if (c->size == 1 || c->size == 2 || c->size == 4) return 0;
    c->kind = MsgArg::Dbl;
  } else if (c->conv == 's') {
    if (c->size) return 0;   // %ls is a wide string
    c->kind = MsgArg::Str;
  } else {
    return 0;
  }
  c->length = static_cast<int>(s + 1 - p);
  return c->length;
}

char kind_letter(MsgArg::Kind k) { return k == MsgArg::Int ? 'I' : (k == MsgArg::Dbl ? 'D' : 'S'); }

// The argument kinds of the text's conversions as letters into `kinds`
// (room for strlen(text) / 2 + 1); false when one is refused.
bool conversion_kinds(const char *text, char *kinds) {
  int n = 0;
  for (const char *p = text; *p; ++p) {
    if (*p != '%') continue;
    Conv c;
    if (!parse_conv(p, &c)) return false;
    if (!c.percent) kinds[n++] = kind_letter(c.kind);
    p += c.length - 1;
  }
  kinds[n] = 0;
  return true;
}

// Turns each backslash-n into a line break; no other escape is known.
void resolve_escapes(char *out, int size, const char *text) {
  int n = 0;
  for (const char *p = text; *p && n < size - 1; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      out[n++] = '\n';
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

// As much of the text as the buffer holds: a result longer than the buffer
// is cut at its end (a message text may be longer than a result).
void append_text(char *out, int size, int *pos, const char *text) {
  const std::size_t n = strnlen(text, static_cast<std::size_t>(size - 1 - *pos));
  std::memcpy(out + *pos, text, n);
  *pos += static_cast<int>(n);
  out[*pos] = 0;
}

// The value as the C type a length modifier names would hold it.
template <class T> long long narrow(long long v) { return static_cast<long long>(static_cast<T>(v)); }

// Formats one conversion with its argument into out at *pos.
void format_one(char *out, int size, int *pos, const Conv &c, const MsgArg &a) {
  char fmt[32];
  char *room = out + *pos;
  auto left = static_cast<std::size_t>(size - *pos);
  int n = 0;
  switch (c.kind) {
    case MsgArg::Int:
      if (c.conv == 'c') {
        std::snprintf(fmt, sizeof fmt, "%sc", c.spec);
        n = std::snprintf(room, left, fmt, static_cast<unsigned char>(a.i));
      } else {
        // Without "ll" the value is an int (also for "l": long had 32 bits
        // where these texts were written), so %x of -1 stays ffffffff.
        std::snprintf(fmt, sizeof fmt, "%sll%c", c.spec, c.conv);
        bool is_signed = c.conv == 'd' || c.conv == 'i';
        long long v = a.i;
        if (c.size == 2) v = is_signed ? narrow<signed char>(v) : narrow<unsigned char>(v);
        else if (c.size == 1) v = is_signed ? narrow<short>(v) : narrow<unsigned short>(v);
        else if (c.size != 4) v = is_signed ? narrow<std::int32_t>(v) : narrow<std::uint32_t>(v);
        n = std::snprintf(room, left, fmt, v);
      }
      break;
    case MsgArg::Dbl:
      std::snprintf(fmt, sizeof fmt, "%s%c", c.spec, c.conv);
      n = std::snprintf(room, left, fmt, a.d);
      break;
    case MsgArg::Str:
      std::snprintf(fmt, sizeof fmt, "%ss", c.spec);
      n = std::snprintf(room, left, fmt, a.s ? a.s : "(null)");
      break;
  }
  if (n < 0) n = 0;
  *pos = n < size - *pos ? *pos + n : size - 1;
}

// Matches every conversion against its argument before anything is written,
// so that a text either formats whole or is shown bare.
bool arguments_fit(const char *format, const MsgArg *args, int nargs) {
  int k = 0;
  for (const char *p = format; *p; ++p) {
    if (*p != '%') continue;
    Conv c;
    if (!parse_conv(p, &c)) return false;
    if (!c.percent) {
      if (k >= nargs || args[k].kind != c.kind) return false;
      ++k;
    }
    p += c.length - 1;
  }
  return true;
}

// Formats a text whose conversions were matched against the arguments.
void format_fitting(char *out, int size, int pos, const char *format, const MsgArg *args) {
  int k = 0;
  for (const char *p = format; *p && pos < size - 1;) {
    if (*p != '%') {
      out[pos++] = *p++;
      continue;
    }
    Conv c;
    parse_conv(p, &c);
    if (c.percent) out[pos++] = '%';
    else format_one(out, size, &pos, c, args[k++]);
    p += c.length;
  }
  out[pos] = 0;
}

bool kinds_fit(const char *kinds, const MsgArg *args, int nargs) {
  int k = 0;
  for (; kinds[k]; ++k)
    if (k >= nargs || kind_letter(args[k].kind) != kinds[k]) return false;
  return true;
}

MsgEntry *find_msg(unsigned number) {
  for (MsgEntry *e = msg_head; e; e = e->next)
    if (e->number == (number & 0xffff)) return e;
  return nullptr;
}

char *not_found(unsigned number) {
  std::snprintf(msg_result, sizeof msg_result, "Message #%u Not Found", number);
  return msg_result;
}

void free_entry(MsgEntry *e) {
  std::free(e->text);
  std::free(e->label);
  std::free(e->kinds);
  std::free(e);
}

// Reads up to n bytes, continuing after short reads; the count read.
std::size_t read_full(int fd, char *buffer, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buffer + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// Reads a field of `length` bytes of which the first `keep` are stored.
bool read_field(int fd, char *buffer, std::size_t length, std::size_t keep) {
  if (read_full(fd, buffer, keep) != keep) return false;
  buffer[keep] = 0;
  char skip[256];
  for (std::size_t rest = length - keep; rest > 0;) {
    std::size_t chunk = rest < sizeof skip ? rest : sizeof skip;
    if (read_full(fd, skip, chunk) != chunk) return false;
    rest -= chunk;
  }
  return true;
}

bool out_of_memory(const char *what, int fd) {
  std::printf("Insufficient Memory For Message File %s\n", what);
  std::fflush(stdout);
  close(fd);
  return false;
}

}  // namespace

void msg_set_allocator(void *(*alloc)(std::size_t)) { msg_alloc = alloc ? alloc : std::malloc; }

int load_msg_file(const char *path) {
  if (!path) {
    while (msg_head) {
      MsgEntry *next = msg_head->next;
      free_entry(msg_head);
      msg_head = next;
    }
    msg_tail = nullptr;
    return 1;
  }
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) {
    std::printf("Can't Open Message File: %s\n", path);
    std::fflush(stdout);
    return 0;
  }
  for (std::size_t records = 0;; ++records) {
    int word[4];
    for (int &w : word) w = read_word(fd);
    if (word[0] < 0 || word[1] < 0 || word[2] < 0 || word[3] < 0) break;
    // Numbers are 16-bit and the first record of a number wins: a file of
    // more records than numbers (a sparse one, say) is memory not taken.
    if (records == MSG_RECORDS_MAX) return out_of_memory("Entry", fd);
    auto label_len = static_cast<std::size_t>(word[2]);
    auto text_len = static_cast<std::size_t>(word[3]);
    // Over-long labels and texts are cut to what the report buffers hold.
    std::size_t label_keep = label_len < MSG_LABEL_MAX ? label_len : MSG_LABEL_MAX;
    std::size_t text_keep = text_len < MSG_TEXT_MAX ? text_len : MSG_TEXT_MAX;
    auto *e = static_cast<MsgEntry *>(msg_alloc(sizeof(MsgEntry)));
    if (!e) return out_of_memory("Entry", fd);
    *e = MsgEntry{nullptr, static_cast<std::uint16_t>(word[0]), static_cast<std::uint16_t>(word[1]),
                  nullptr, nullptr, nullptr};
    e->label = static_cast<char *>(msg_alloc(label_keep + 1));
    if (!e->label) {
      free_entry(e);
      return out_of_memory("Label", fd);
    }
    e->text = static_cast<char *>(msg_alloc(text_keep + 1));
    if (!e->text) {
      free_entry(e);
      return out_of_memory("Text", fd);
    }
    if (!read_field(fd, e->label, label_len, label_keep) || !read_field(fd, e->text, text_len, text_keep)) {
      free_entry(e);   // a record cut short at the end of the file
      break;
    }
    char resolved[MSG_TEXT_MAX + 1];
    resolve_escapes(resolved, sizeof resolved, e->text);
    char kinds[MSG_TEXT_MAX / 2 + 2];
    if (conversion_kinds(resolved, kinds)) {
      e->kinds = static_cast<char *>(msg_alloc(std::strlen(kinds) + 1));
      if (!e->kinds) {
        free_entry(e);
        return out_of_memory("Text", fd);
      }
      std::strcpy(e->kinds, kinds);
    }
    if (msg_tail) msg_tail->next = e;
    else msg_head = e;
    msg_tail = e;
  }
  close(fd);
  return 1;
}

unsigned short msg_severity(unsigned number) {
  MsgEntry *e = find_msg(number);
  return e ? e->severity : 0xffff;
}

const char *msg_label(unsigned number) {
  MsgEntry *e = find_msg(number);
  return e ? e->label : nullptr;
}

const char *msg_text(unsigned number) {
  MsgEntry *e = find_msg(number);
  return e ? e->text : nullptr;
}

bool msg_format(char *out, int size, const char *format, const MsgArg *args, int nargs) {
  if (!out || size <= 0) return false;
  out[0] = 0;
  if (!format) return false;
  int pos = 0;
  if (!arguments_fit(format, args, nargs)) {
    append_text(out, size, &pos, format);
    return false;
  }
  format_fitting(out, size, pos, format, args);
  return true;
}

const char *get_msg_v(unsigned number, bool prefix, const MsgArg *args, int nargs) {
  msg_result[0] = 0;
  MsgEntry *e = find_msg(number);
  if (!e) return not_found(number);
  char text[MSG_TEXT_MAX + 1];
  resolve_escapes(text, sizeof text, e->text);
  int pos = 0;
  if (prefix) {
    char letter = '?';   // a severity outside 0 to 5 has no letter message
    if (e->severity < 6) {
      unsigned letter_number = severity_letter_msg[e->severity];
      MsgEntry *l = find_msg(letter_number);
      if (!l) return not_found(letter_number);
      char letter_text[LETTER_TEXT_MAX + 1];
      std::snprintf(letter_text, sizeof letter_text, "%s", l->text);
      letter = letter_text[0];
    }
    pos = std::snprintf(msg_result, sizeof msg_result, letter ? "%s-%c-" : "%s--", e->label, letter);
    if (pos >= MSG_RESULT_SIZE) pos = MSG_RESULT_SIZE - 1;
  }
  // A text with a conversion the formatter refuses, or one that does not fit
  // the arguments given, is shown as it is.
  if (e->kinds && kinds_fit(e->kinds, args, nargs))
    format_fitting(msg_result, MSG_RESULT_SIZE, pos, text, args);
  else
    append_text(msg_result, MSG_RESULT_SIZE, &pos, text);
  return msg_result;
}

// ---- Reports ---------------------------------------------------------------

namespace {

Widget report_parent = nullptr;
CvErrorCallback report_callback = nullptr;
bool report_initialised = false;
Widget report_dialog = nullptr;
bool report_busy = false;
volatile int report_done = 0;

void report_ok(Widget, XtPointer, XtPointer) { report_done = 1; }

// A dialog destroyed under a waiting report (its parent went) ends the wait.
void report_destroyed(Widget, XtPointer, XtPointer) {
  report_dialog = nullptr;
  report_done = 1;
}

Widget create_report_dialog() {
  XmString ok = XmStringCreateLocalized(const_cast<char *>(get_msg(MSG_OK_LABEL)));
  Arg args[7];
  int n = 0;
  XtSetArg(args[n], XmNx, 300), ++n;
  XtSetArg(args[n], XmNy, 250), ++n;
  XtSetArg(args[n], XmNdefaultPosition, False), ++n;
  XtSetArg(args[n], XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL), ++n;
  XtSetArg(args[n], XmNokLabelString, ok), ++n;
  XtSetArg(args[n], XmNautoUnmanage, False), ++n;   // the wait takes it down
  Widget dialog = XmCreateMessageDialog(report_parent, const_cast<char *>("cv_error"), args, n);
  XmStringFree(ok);
  if (!dialog) return nullptr;
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_HELP_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
  XtUnmanageChild(XmMessageBoxGetChild(dialog, XmDIALOG_SEPARATOR));
  trim_motif_popup_decor(dialog);
  XtAddCallback(dialog, XmNokCallback, report_ok, nullptr);
  // A report has one answer: Escape and the window manager's close confirm
  // it as OK does.
  CVwaited_box(dialog, report_ok, nullptr);
  XtAddCallback(dialog, XmNdestroyCallback, report_destroyed, nullptr);
  return dialog;
}

unsigned char dialog_type(unsigned severity) {
  switch (severity) {
    case 0:
    case 5:
      return XmDIALOG_INFORMATION;
    case 1:
      return XmDIALOG_WARNING;
    default:   // 2, 3, 4, and any severity that has no meaning
      return XmDIALOG_ERROR;
  }
}

// Shows a formatted report and waits for OK; false when it was not shown.
bool show_report(unsigned number, const char *formatted) {
  // The shared result buffer is reused below (the OK label, the failure
  // text): the report keeps its own copy.
  char text[MSG_RESULT_SIZE];
  std::snprintf(text, sizeof text, "%s", formatted);
  if (report_busy) return false;
  if (!report_parent) {
    std::printf("%s\n", text);
    std::fflush(stdout);
    return true;
  }
  if (!report_dialog) {
    report_busy = true;
    report_dialog = create_report_dialog();
    if (!report_dialog) {
      std::printf("%s\n", get_msg(MSG_NO_DIALOG, "cv_error"));
      std::printf("%s\n", text);
      std::fflush(stdout);
      report_busy = false;
      return false;
    }
  }
  Widget dialog = report_dialog;
  XmString message = XmStringCreateLtoR(text, const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(dialog, XmNdialogType, dialog_type(msg_severity(number)), XmNmessageString, message,
                nullptr);
  XmStringFree(message);
  XtManageChild(dialog);
  XmProcessTraversal(dialog, XmTRAVERSE_CURRENT);
  sub_loop(&report_done);
  if (report_dialog) XtUnmanageChild(report_dialog);
  report_busy = false;
  return true;
}

}  // namespace

void cv_error_init(void *parent_widget, CvErrorCallback callback) {
  if (report_initialised) return;
  report_initialised = true;
  report_parent = static_cast<Widget>(parent_widget);
  report_callback = callback;
}

int cv_error_v(unsigned number, const MsgArg *args, int nargs) {
  bool shown = show_report(number, get_msg_v(number, true, args, nargs));
  if ((!shown || msg_severity(number) == SEVERITY_CALLBACK) && report_callback) report_callback();
  return shown ? 1 : 0;
}

int inform_v(unsigned number, const MsgArg *args, int nargs) {
  return show_report(number, get_msg_v(number, false, args, nargs)) ? 1 : 0;
}

void cv_error_kill() {
  if (report_dialog) XtDestroyWidget(XtParent(report_dialog));
  report_dialog = nullptr;
  report_initialised = false;
}
