// Messaging with other applications over the D-Bus session bus (see
// tooltalk.h for the names peers rely on). The bus connection is served as
// an Xt input and every time-out is an Xt time-out, so messages are handled
// while the run engine pumps events or while a request waits.
#include "lib/tooltalk.h"

#include <dbus/dbus.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>

#include "lib/xutil.h"

namespace {

char result[CVTT_RESULT_SIZE];

// Formats into the shared result text, always within its buffer.
void set_result(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(result, sizeof result, format, ap);
  va_end(ap);
}
void set_error(const char *call, const char *status) { set_result("Error: %s\n%s", call, status ? status : ""); }

// ---------------------------------------------------------------- parsing

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

enum class Kw { Observe, Handle, Request, Notice, Discard, Queue, Start, Procedure, Handler, HandlerPtype, Session,
                File, Both, FileSession };

struct Keyword {
  const char *word;
  Kw kw;
  bool exact;    // matches only the word itself
  bool value;    // takes "=value"
};

// ORDER: longer keywords before the keywords they begin with, since every
// keyword but FILE and HANDLE matches any word that begins with it.
const Keyword keywords[] = {
    {"OBSERVE", Kw::Observe, false, false},
    {"HANDLER_PTYPE", Kw::HandlerPtype, false, true},
    {"HANDLER", Kw::Handler, false, true},
    {"HANDLE", Kw::Handle, true, false},
    {"REQUEST", Kw::Request, false, false},
    {"NOTICE", Kw::Notice, false, false},
    {"DISCARD", Kw::Discard, false, false},
    {"QUEUE", Kw::Queue, false, false},
    {"START", Kw::Start, false, false},
    {"PROCEDURE", Kw::Procedure, false, false},
    {"SESSION", Kw::Session, false, true},
    {"FILE_SESSION", Kw::FileSession, false, true},
    {"FILE", Kw::File, true, true},
    {"BOTH", Kw::Both, false, true},
};

const Keyword *find_keyword(const std::string &word) {
  for (const Keyword &k : keywords) {
    std::size_t n = std::strlen(k.word);
    if (k.exact ? word == k.word : word.compare(0, n, k.word) == 0) return &k;
  }
  return nullptr;
}

// Reads "=value" at p (quoted or up to white space); false with the result
// text set when it is missing or unbalanced.
bool read_value(const char *&p, const char *end, std::string &value) {
  if (p >= end || *p != '=') {
    set_result("Attribute Value Missing");
    return false;
  }
  ++p;
  if (p < end && (*p == '\'' || *p == '"')) {
    char q = *p++;
    const char *close = static_cast<const char *>(std::memchr(p, q, static_cast<std::size_t>(end - p)));
    if (!close) {
      set_result("Unbalanced Quotes In Attribute Value");
      return false;
    }
    value.assign(p, close);
    p = close + 1;
    return true;
  }
  const char *s = p;
  while (p < end && !is_blank(*p)) ++p;
  value.assign(s, p);
  return true;
}

bool parse_modifiers(const char *p, const char *end, CvttParsed &out) {
  for (;;) {
    while (p < end && is_blank(*p)) ++p;
    if (p >= end) return true;
    std::string word;
    while (p < end && !is_blank(*p) && *p != '=') {
      if (word.size() < 99) word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      ++p;
    }
    const Keyword *k = find_keyword(word);
    if (!k) {
      set_result("Unrecognized Tooltalk Modifier - '%s'", word.c_str());
      return false;
    }
    std::string value;
    if (k->value) {
      if (k->kw == Kw::Session && end - p >= 3 && p[0] == '=' && p[1] == '-' && p[2] == 'd') {
        // "-d" and an X display name: the session of that display.
        p += 3;
        while (p < end && is_blank(*p)) ++p;
        const char *s = p;
        while (p < end && !is_blank(*p)) ++p;
        // Resolved when the session is joined: parsing stays free of I/O.
        out.display.assign(s, p);
        out.session.clear();
        out.scope = TT_SESSION;
        continue;
      }
      if (!read_value(p, end, value)) return false;
    }
    switch (k->kw) {
      case Kw::Observe: out.category = TT_OBSERVE; break;
      case Kw::Handle: out.category = TT_HANDLE; break;
      case Kw::Request: out.klass = TT_REQUEST; break;
      case Kw::Notice: out.klass = TT_NOTICE; break;
      case Kw::Discard: break;
      case Kw::Queue: out.disposition |= TT_QUEUE; break;
      case Kw::Start: out.disposition |= TT_START; break;
      case Kw::Procedure: out.address = TT_PROCEDURE; break;
      case Kw::Handler:
        out.address = TT_HANDLER;
        out.handler = value;
        break;
      case Kw::HandlerPtype: out.handler_ptype = value; break;
      case Kw::Session:
        out.scope = TT_SESSION;
        out.session = value.substr(0, CVTT_SESSION_MAX);
        out.display.clear();
        break;
      case Kw::File: out.scope = TT_FILE; out.file = value; break;
      case Kw::Both: out.scope = TT_BOTH; out.file = value; break;
      case Kw::FileSession: out.scope = TT_FILE_IN_SESSION; out.file = value; break;
    }
  }
}

bool parse_argument(const std::string &text, int position, CvttArg &arg) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < 3) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t s = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > s) words.push_back(text.substr(s, i - s));
  }
  arg.position = position;
  if (words.empty()) {
    set_result("Null Arguement %d", position);
    return false;
  }
  arg.value = words.back();
  if (words.size() >= 2) {
    std::string d = words[0];
    for (char &c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (d == "in") arg.mode = TT_IN;
    else if (d == "out") arg.mode = TT_OUT;
    else if (d == "inout") arg.mode = TT_INOUT;
    else {
      set_result("Invalid Direction - (%s)", words[0].c_str());
      return false;
    }
  }
  if (words.size() == 3) arg.type = words[1];
  return true;
}

}  // namespace

const char *cvtt_parse(const char *text, CvttParsed *out) {
  *out = CvttParsed{};
  if (!text) text = "";
  while (is_blank(*text)) ++text;
  const std::string copy = text;
  const char *s = copy.c_str();
  const char *end = s + copy.size();
  const char *rest = s;
  if (const char *open = std::strchr(s, '<')) {
    const char *close = std::strchr(open + 1, '>');
    if (!close) {
      set_result("Unterminiated Modifier List - '%s'", open + 1);
      return result;
    }
    if (!parse_modifiers(open + 1, close, *out)) return result;
    rest = close + 1;
  }
  while (rest < end && is_blank(*rest)) ++rest;
  const char *name = rest;
  while (rest < end && *rest != ' ' && *rest != '\t' && *rest != '(') ++rest;
  out->op.assign(name, rest);
  if (out->op.empty()) {
    set_result("No Function Name");
    return result;
  }
  while (rest < end && is_blank(*rest)) ++rest;
  if (rest < end && *rest == '(') ++rest;
  const char *close = std::strchr(rest, ')');
  std::string list(rest, close ? close : end);
  bool blank = true;
  for (char c : list) blank = blank && is_blank(c);
  if (blank) return nullptr;
  std::size_t from = 0;
  int position = 0;
  for (;;) {
    std::size_t comma = list.find(',', from);
    std::string one = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (position + 1 > CVTT_MAX_ARGS) {
      set_result("Too Many Tooltalk Arguments");
      return result;
    }
    CvttArg arg;
    if (!parse_argument(one, position + 1, arg)) return result;
    out->args.push_back(arg);
    ++position;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return nullptr;
}

// ---------------------------------------------------------------- service

namespace {

struct CallInfo {
  static constexpr unsigned CHECK = 0x43414c4c;
  unsigned check = CHECK;
  int outstanding = 0;
  int timeout = 0;
  int count = 1;
  int wait = 0;
  CvttValueProc value = nullptr;
  CvttStoreProc store = nullptr;
  CvttParsed req;
  dbus_uint32_t serial = 0;
  XtIntervalId timer = 0;
  // Where a waiting request learns how it ended (empty: done): apart from
  // the shared result text, which a peer's stray message may overwrite
  // meanwhile without failing the request.
  std::string *outcome = nullptr;
};

struct PatnInfo {
  static constexpr unsigned CHECK = 0x5041544e;
  unsigned check = CHECK;
  std::string flag;                  // "@" and the first 23 characters of the operation
  CvttValueProc value = nullptr;
  CvttStoreProc store = nullptr;
  CvttNotifyProc notify = nullptr;
  CvttParsed req;
  std::vector<std::string> match;    // values the arguments must carry (empty: any)
  std::string rule;                  // the bus match rule, when the pattern has one
  std::string name;                  // the bus name it owns, when it handles requests
};

struct BusInput;

struct Service {
  XtAppContext app = nullptr;
  Widget widget = nullptr;
  Display *display = nullptr;
  CvttTermProc term = nullptr;
  char session[CVTT_SESSION_MAX + 1] = "";
  DBusConnection *conn = nullptr;
  std::string conn_address;          // the bus the connection goes to
  std::string procid;
  int fd = -1;
  bool reading = false;              // a session is joined: what the bus sends is read
  std::vector<BusInput *> inputs;     // the connection's watches
  XtIntervalId kick = 0;             // a dispatch of messages already read
  bool dispatching = false;
  volatile int done = 0;
  std::list<std::unique_ptr<CallInfo>> calls;
  PatnInfo *patterns[CVTT_MAX_PATTERNS] = {};
};
Service tt;

// Wakes the run time's event loop: a loop waiting for the next X event
// looks at its flags again once one comes. The synthetic event goes onto
// this process's own queue; sent through the X server it would cost a
// round trip to the server (and wake every client watching the root
// window) for every message.
void wake() {
  if (!tt.display) return;
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.send_event = True;
  ev.xexpose.display = tt.display;
  ev.xexpose.window = DefaultRootWindow(tt.display);
  XPutBackEvent(tt.display, &ev);
}

void dispatch_all();

void kick_proc(XtPointer, XtIntervalId *) {
  tt.kick = 0;
  dispatch_all();
}

// Messages libdbus has read while it waited for something else are not
// announced by the descriptor again: a zero time-out dispatches them.
void dispatch_status(DBusConnection *, DBusDispatchStatus status, void *) {
  if (status == DBUS_DISPATCH_DATA_REMAINS && !tt.kick && tt.app)
    tt.kick = XtAppAddTimeOut(tt.app, 0, kick_proc, nullptr);
}

// ------------------------------------------------ the connection in Xt
//
// libdbus tells what it needs of its descriptor through watches (one for
// reading, one for writing), each an Xt input while enabled. It enables the
// writing one only while it holds bytes that the socket did not take: a
// message larger than the socket holds, or any message to a bus that has
// stopped reading, goes in slices as the bus takes them while the program
// serves its events, where a flush would wait inside the library for good.
// Nothing here ever waits inside libdbus.

struct BusInput {
  DBusWatch *watch;
  DBusConnection *conn;
  struct Side {
    BusInput *owner;
    unsigned flag;                   // DBUS_WATCH_READABLE or DBUS_WATCH_WRITABLE
    XtInputId id;
  } side[2];
};

void bus_input_ready(XtPointer data, int *, XtInputId *) {
  auto *side = static_cast<BusInput::Side *>(data);
  DBusConnection *c = side->owner->conn;
  // May disable or remove the watch, and `side` with it.
  dbus_watch_handle(side->owner->watch, side->flag);
  if (c == tt.conn) dispatch_all();
}

// Makes the Xt inputs of a watch what libdbus and the service want now.
void serve_watch(BusInput *in) {
  for (BusInput::Side &s : in->side) {
    if (s.id) XtRemoveInput(s.id);
    s.id = 0;
  }
  const int fd = dbus_watch_get_unix_fd(in->watch);
  if (!tt.app || fd < 0 || !dbus_watch_get_enabled(in->watch)) return;
  const unsigned flags = dbus_watch_get_flags(in->watch);
  // Between runs nothing is read (messages wait on the socket for the next
  // run), but what is still to be written goes on going.
  if ((flags & DBUS_WATCH_READABLE) && tt.reading)
    in->side[0].id = XtAppAddInput(tt.app, fd, reinterpret_cast<XtPointer>(XtInputReadMask), bus_input_ready,
                                   &in->side[0]);
  if (flags & DBUS_WATCH_WRITABLE)
    in->side[1].id = XtAppAddInput(tt.app, fd, reinterpret_cast<XtPointer>(XtInputWriteMask), bus_input_ready,
                                   &in->side[1]);
}

dbus_bool_t add_watch(DBusWatch *watch, void *conn) {
  auto *in = new (std::nothrow) BusInput{watch, static_cast<DBusConnection *>(conn), {}};
  if (!in) return FALSE;
  in->side[0] = {in, DBUS_WATCH_READABLE, 0};
  in->side[1] = {in, DBUS_WATCH_WRITABLE, 0};
  dbus_watch_set_data(watch, in, nullptr);
  tt.inputs.push_back(in);
  serve_watch(in);
  return TRUE;
}

void remove_watch(DBusWatch *watch, void *) {
  auto *in = static_cast<BusInput *>(dbus_watch_get_data(watch));
  if (!in) return;
  for (BusInput::Side &s : in->side)
    if (s.id) XtRemoveInput(s.id);
  std::erase(tt.inputs, in);
  dbus_watch_set_data(watch, nullptr, nullptr);
  delete in;
}

void toggle_watch(DBusWatch *watch, void *) {
  if (auto *in = static_cast<BusInput *>(dbus_watch_get_data(watch))) serve_watch(in);
}

void set_reading(bool on) {
  tt.reading = on;
  for (BusInput *in : tt.inputs) serve_watch(in);
}

// libdbus's own time-outs (this program's calls have limits of their own
// and ask for none), each an Xt time-out while enabled; they repeat until
// removed.
struct BusTimer {
  DBusTimeout *timeout;
  XtIntervalId id;
};

void arm_timer(BusTimer *t);

void bus_timer_fired(XtPointer data, XtIntervalId *) {
  auto *t = static_cast<BusTimer *>(data);
  t->id = 0;
  DBusTimeout *timeout = t->timeout;
  arm_timer(t);
  dbus_timeout_handle(timeout);   // may remove `t`
  if (tt.conn) dispatch_all();
}

void arm_timer(BusTimer *t) {
  if (t->id) XtRemoveTimeOut(t->id);
  t->id = 0;
  if (tt.app && dbus_timeout_get_enabled(t->timeout))
    t->id = XtAppAddTimeOut(tt.app, static_cast<unsigned long>(dbus_timeout_get_interval(t->timeout)),
                            bus_timer_fired, t);
}

dbus_bool_t add_timer(DBusTimeout *timeout, void *) {
  auto *t = new (std::nothrow) BusTimer{timeout, 0};
  if (!t) return FALSE;
  dbus_timeout_set_data(timeout, t, nullptr);
  arm_timer(t);
  return TRUE;
}

void remove_timer(DBusTimeout *timeout, void *) {
  auto *t = static_cast<BusTimer *>(dbus_timeout_get_data(timeout));
  if (!t) return;
  if (t->id) XtRemoveTimeOut(t->id);
  dbus_timeout_set_data(timeout, nullptr, nullptr);
  delete t;
}

void toggle_timer(DBusTimeout *timeout, void *) {
  if (auto *t = static_cast<BusTimer *>(dbus_timeout_get_data(timeout))) arm_timer(t);
}

// Ends a request; `failed` when the result text holds why.
void finish(CallInfo *c, bool failed) {
  if (c->timer) XtRemoveTimeOut(c->timer);
  c->timer = 0;
  c->check = 0;
  if (c->outcome && failed) *c->outcome = result;
  tt.done = 1;
  tt.calls.remove_if([c](const std::unique_ptr<CallInfo> &p) { return p.get() == c; });
}

void drop_calls(bool failed) {
  for (auto &c : tt.calls) {
    if (c->timer) XtRemoveTimeOut(c->timer);
    if (c->outcome && failed) *c->outcome = result;
  }
  tt.calls.clear();
}

// How long the bytes still to be written at the program's end may stand
// still before they are given up: a bus that takes nothing holds no end.
constexpr int STALL_MS = 200;

// What the socket did not take yet goes while the bus keeps taking it (a
// notice sent just before the program ends is not cut off); a bus that
// stops taking it, as a stopped one does, is left at once.
void write_rest(DBusConnection *c) {
  int fd = -1;
  if (!dbus_connection_get_unix_fd(c, &fd)) return;
  long left = dbus_connection_get_outgoing_size(c);
  while (left > 0 && dbus_connection_get_is_connected(c)) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, STALL_MS) <= 0) return;
    dbus_connection_read_write(c, 0);
    const long now = dbus_connection_get_outgoing_size(c);
    if (now >= left) return;
    left = now;
  }
}

void close_connection(bool write_first = false) {
  if (tt.kick) XtRemoveTimeOut(tt.kick);
  tt.kick = 0;
  if (DBusConnection *c = tt.conn) {
    tt.conn = nullptr;
    if (write_first) write_rest(c);
    // Closing a socket waits on nobody; the watches' inputs go with it.
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
  tt.conn_address.clear();
  tt.procid.clear();
  tt.fd = -1;
}

std::string flag_name(const std::string &op) { return '@' + op.substr(0, 23); }

// A bus name or member the operation cannot be: the bus refuses it.
bool valid_names(const CvttParsed &r, std::string &dest) {
  if (!dbus_validate_member(r.op.c_str(), nullptr)) {
    set_error("tt_message_op_set", ("not a usable operation name: " + r.op).c_str());
    return false;
  }
  dest = !r.handler.empty() ? r.handler : !r.handler_ptype.empty() ? r.handler_ptype
                                                                    : std::string(CVTT_INTERFACE) + "." + r.op;
  if (!dbus_validate_bus_name(dest.c_str(), nullptr)) {
    set_error(r.handler.empty() ? "tt_message_handler_ptype_set" : "tt_message_handler_set",
              ("not a bus name: " + dest).c_str());
    return false;
  }
  return true;
}

bool append(DBusMessage *m, const std::string &type, const std::string &text) {
  if (type == "int") {
    dbus_int32_t v = static_cast<dbus_int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return dbus_message_append_args(m, DBUS_TYPE_INT32, &v, DBUS_TYPE_INVALID);
  }
  // Not valid UTF-8 would make libdbus abort: such bytes are sent as '?'.
  std::string s = text;
  if (!dbus_validate_utf8(s.c_str(), nullptr))
    for (char &c : s)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  const char *p = s.c_str();
  return dbus_message_append_args(m, DBUS_TYPE_STRING, &p, DBUS_TYPE_INVALID);
}

// Reads the next argument as `type` into `text`; false at a missing or
// mismatched argument.
bool read_arg(DBusMessageIter *it, bool &more, const std::string &type, std::string &text, std::string &why) {
  if (!more) {
    why = "missing argument";
    return false;
  }
  int t = dbus_message_iter_get_arg_type(it);
  if (type == "int") {
    if (t != DBUS_TYPE_INT32) {
      why = "argument is not int32";
      return false;
    }
    dbus_int32_t v;
    dbus_message_iter_get_basic(it, &v);
    text = std::to_string(v);
  } else {
    if (t != DBUS_TYPE_STRING) {
      why = "argument is not a string";
      return false;
    }
    const char *v = nullptr;
    dbus_message_iter_get_basic(it, &v);
    text = v ? v : "";
  }
  more = dbus_message_iter_next(it);
  return true;
}

void timeout_proc(XtPointer data, XtIntervalId *);

const char *send_call(CallInfo *c) {
  const CvttParsed &r = c->req;
  std::string dest;
  if (!valid_names(r, dest)) return result;
  DBusMessage *m = r.klass == TT_NOTICE
                       ? dbus_message_new_signal(CVTT_PATH, CVTT_INTERFACE, r.op.c_str())
                       : dbus_message_new_method_call(dest.c_str(), CVTT_PATH, CVTT_INTERFACE, r.op.c_str());
  if (!m) {
    set_error("tt_message_create", "out of memory");
    return result;
  }
  // START asks the bus to start a handler that is not running.
  dbus_message_set_auto_start(m, (r.disposition & TT_START) != 0);
  for (const CvttArg &a : r.args) {
    if (a.mode == TT_OUT) continue;
    const char *v = c->value ? c->value(a.value.c_str()) : nullptr;
    if (!append(m, a.type, v ? v : a.value)) {
      dbus_message_unref(m);
      set_error(a.type == "int" ? "tt_message_iarg_add" : "tt_message_arg_add", "out of memory");
      return result;
    }
  }
  dbus_uint32_t serial = 0;
  if (!dbus_connection_send(tt.conn, m, &serial)) {
    dbus_message_unref(m);
    set_error("tt_message_send", "out of memory");
    return result;
  }
  dbus_message_unref(m);
  if (r.klass == TT_REQUEST) {
    c->serial = serial;
    ++c->outstanding;
    if (c->timer) XtRemoveTimeOut(c->timer);
    c->timer = 0;
    if (c->timeout > 0) c->timer = XtAppAddTimeOut(tt.app, static_cast<unsigned long>(c->timeout), timeout_proc, c);
  }
  return nullptr;
}

void timeout_proc(XtPointer data, XtIntervalId *) {
  auto *c = static_cast<CallInfo *>(data);
  if (c->check != CallInfo::CHECK) return;
  c->timer = 0;
  set_result("%s - Tooltalk Call '%s' Timed Out", "TIMEOUT", c->req.op.c_str());
  CvttTermProc term = tt.term;
  finish(c, true);
  wake();
  if (term) term();
}

CallInfo *call_of_reply(dbus_uint32_t serial) {
  for (auto &c : tt.calls)
    if (c->serial == serial && c->req.klass == TT_REQUEST) return c.get();
  return nullptr;
}

void handle_reply(CallInfo *c, DBusMessage *m) {
  if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR) {
    const char *text = nullptr;
    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    std::string status = dbus_message_get_error_name(m);
    if (text && *text) status += std::string(": ") + text;
    set_error("Request Failed", status.c_str());
    finish(c, true);
    return;
  }
  DBusMessageIter it;
  bool more = dbus_message_iter_init(m, &it);
  for (const CvttArg &a : c->req.args) {
    if (a.mode == TT_IN) continue;
    std::string text, why;
    if (!read_arg(&it, more, a.type, text, why)) {
      set_error(a.type == "int" ? "tt_message_arg_ival" : "tt_message_arg_val", why.c_str());
      finish(c, true);
      return;
    }
    if (!c->store(a.value.c_str(), text.c_str(), static_cast<int>(text.size()))) {
      set_result("Tooltalk Output Storage Failed For '%s'", a.value.c_str());
      finish(c, true);
      return;
    }
  }
  if (c->count == 1) {
    finish(c, false);
    return;
  }
  if (c->count != -1) --c->count;   // -1: the author's endless repeat, ended by the user escape
  if (send_call(c)) finish(c, true);
}

// ------------------------------------------------------------- patterns

bool pattern_takes(const PatnInfo &p, DBusMessage *m) {
  // The registered values of arguments narrow the messages taken.
  DBusMessageIter it;
  bool more = dbus_message_iter_init(m, &it);
  std::size_t k = 0;
  for (const CvttArg &a : p.req.args) {
    const std::string want = p.match[k++];
    if (a.mode == TT_OUT) continue;
    std::string text, why;
    if (a.type != "int" && a.type != "string") {
      if (more) more = dbus_message_iter_next(&it);
      continue;
    }
    if (!read_arg(&it, more, a.type, text, why)) return want.empty();
    if (!want.empty() && text != want) return false;
  }
  return true;
}

void fail_message(DBusMessage *m, const char *text) {
  if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_METHOD_CALL || dbus_message_get_no_reply(m)) return;
  DBusMessage *e = dbus_message_new_error(m, "org.corvane.ToolTalk.Failed", text);
  if (e) {
    dbus_connection_send(tt.conn, e, nullptr);
    dbus_message_unref(e);
  }
}

// A message matched pattern p; `answer` when it is a request addressed to
// this process.
void handle_pattern(PatnInfo *p, DBusMessage *m, bool answer) {
  DBusMessageIter it;
  bool more = dbus_message_iter_init(m, &it);
  for (const CvttArg &a : p->req.args) {
    if (a.mode == TT_OUT) continue;
    std::string text, why;
    if (a.type != "int" && a.type != "string") {
      text = "Unknown Data Type, register 'int' or 'string'";
      if (more) more = dbus_message_iter_next(&it);
    } else if (!read_arg(&it, more, a.type, text, why)) {
      set_error(a.type == "int" ? "tt_message_arg_ival" : "tt_message_arg_val", why.c_str());
      if (answer) fail_message(m, result);
      return;
    }
    if (!p->store(a.value.c_str(), text.c_str(), static_cast<int>(text.size()))) {
      set_result("Tooltalk Input Storage Failed For '%s'", a.value.c_str());
      if (answer) fail_message(m, result);
      return;
    }
  }
  p->store(p->flag.c_str(), "1", 1);
  p->store("@TT_CALLED_FCTN", p->req.op.c_str(), static_cast<int>(p->req.op.size()));
  if (p->notify) p->notify(p->req.op.c_str());
  if (!answer || dbus_message_get_no_reply(m)) return;
  DBusMessage *r = dbus_message_new_method_return(m);
  bool ok = r != nullptr;
  for (const CvttArg &a : p->req.args) {
    if (!ok || a.mode == TT_IN) continue;
    const char *v = p->value ? p->value(a.value.c_str()) : nullptr;
    ok = append(r, a.type, v ? v : "(NULL)");
    if (!ok) set_error(a.type == "int" ? "tt_message_arg_ival_set" : "tt_message_arg_val_set", "out of memory");
  }
  if (ok && !dbus_connection_send(tt.conn, r, nullptr)) {
    ok = false;
    set_error("tt_message_reply", "out of memory");
  }
  if (r) dbus_message_unref(r);
  if (!ok) fail_message(m, result);
}

bool ours(const char *dest) {
  if (!dest) return false;
  if (tt.procid == dest) return true;
  for (PatnInfo *p : tt.patterns)
    if (p && !p->name.empty() && p->name == dest) return true;
  return false;
}

DBusHandlerResult filter(DBusConnection *, DBusMessage *m, void *) {
  int type = dbus_message_get_type(m);
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
    CallInfo *c = call_of_reply(dbus_message_get_reply_serial(m));
    if (!c) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    handle_reply(c, m);
    wake();
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if (type != DBUS_MESSAGE_TYPE_METHOD_CALL && type != DBUS_MESSAGE_TYPE_SIGNAL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  if (!dbus_message_has_interface(m, CVTT_INTERFACE) || !dbus_message_has_path(m, CVTT_PATH))
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const char *op = dbus_message_get_member(m);
  bool taken = false;
  if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
    // Every notice pattern of the operation sees a notice.
    for (PatnInfo *p : tt.patterns)
      if (p && p->req.klass == TT_NOTICE && p->req.op == op && pattern_takes(*p, m)) {
        handle_pattern(p, m, false);
        taken = true;
      }
  } else if (ours(dbus_message_get_destination(m))) {
    // A request goes to the first handler pattern of its operation.
    for (PatnInfo *p : tt.patterns)
      if (p && p->req.category == TT_HANDLE && p->req.op == op && pattern_takes(*p, m)) {
        if (p->req.klass != TT_REQUEST) {
          fail_message(m, "a notice pattern takes no request");
        } else {
          handle_pattern(p, m, true);
        }
        taken = true;
        break;
      }
    if (!taken) {
      set_result("Unexpected/Unprocessed Message");
      fail_message(m, result);
      taken = true;
    }
  } else {
    // A copy of another process's request: observers only look.
    for (PatnInfo *p : tt.patterns)
      if (p && p->req.category == TT_OBSERVE && p->req.klass == TT_REQUEST && p->req.op == op &&
          pattern_takes(*p, m)) {
        handle_pattern(p, m, false);
        taken = true;
      }
  }
  wake();
  return taken ? DBUS_HANDLER_RESULT_HANDLED : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void dispatch_all() {
  // libdbus does not allow a dispatch inside a dispatch (a store callback
  // may report and so pump events): the outer one goes on with the rest.
  if (tt.dispatching || !tt.conn) return;
  tt.dispatching = true;
  while (tt.conn && dbus_connection_dispatch(tt.conn) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  tt.dispatching = false;
  if (tt.conn && !dbus_connection_get_is_connected(tt.conn)) {
    set_error("tt_message_receive", "the session bus closed the connection");
    drop_calls(true);
    tt.done = 1;
    close_connection();
    tt.session[0] = '\0';
    wake();
  }
}

// The session bus of the environment, without the ",guid=" check.
std::string session_address() {
  const char *env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!env || !*env) return "";
  std::string out;
  // Keys of an address are separated by ","; the guid only checks the bus.
  std::string a = env;
  std::size_t from = 0;
  while (from <= a.size()) {
    std::size_t comma = a.find(',', from);
    std::string part = a.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (part.compare(0, 5, "guid=") != 0) out += (out.empty() || out.back() == ';' ? "" : ",") + part;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out.substr(0, CVTT_SESSION_MAX);
}

// The longest the bus may take to answer a call of this program's own: its
// registration (Hello), a pattern's match rule or handler name.
constexpr unsigned long BUS_LIMIT_MS = 15000;

struct BusWait {
  volatile int expired;
};

void bus_answered(DBusPendingCall *, void *) {
  tt.done = 1;
  wake();
}

void bus_expired(XtPointer data, XtIntervalId *) {
  static_cast<BusWait *>(data)->expired = 1;
  tt.done = 1;
  wake();
}

// Asks the bus and waits for its answer. libdbus's blocking forms
// (dbus_bus_request_name, dbus_bus_add_match, dbus_bus_register) wait in
// the library up to 25 seconds each, or for good, while a bus stopped as
// Control+Z stops it answers nothing: this wait serves events, ends at the
// user's escape and has a limit of its own. The answer (an error or a
// return), or null with the reason none came.
DBusMessage *ask_bus(DBusMessage *call, std::string &why) {
  DBusConnection *c = tt.conn;
  DBusPendingCall *pending = nullptr;
  // No limit of libdbus's: the wait's own is the one.
  if (!c || !dbus_connection_send_with_reply(c, call, &pending, DBUS_TIMEOUT_INFINITE)) {
    why = c ? "out of memory" : "the session bus closed the connection";
    return nullptr;
  }
  if (!pending) {
    why = "the session bus closed the connection";
    return nullptr;
  }
  dbus_pending_call_set_notify(pending, bus_answered, nullptr, nullptr);
  BusWait w{0};
  XtIntervalId timer = tt.app ? XtAppAddTimeOut(tt.app, BUS_LIMIT_MS, bus_expired, &w) : 0;
  bool left = false;
  for (unsigned long waited = 0; !dbus_pending_call_get_completed(pending) && !w.expired;) {
    if (!timer) {
      // No event loop to serve: the library's own, in bounded steps.
      if (waited >= BUS_LIMIT_MS || !dbus_connection_read_write_dispatch(c, 100)) w.expired = 1;
      waited += 100;
      continue;
    }
    if (!sub_loop(&tt.done)) {
      left = true;
      break;
    }
  }
  if (timer && !w.expired) XtRemoveTimeOut(timer);
  DBusMessage *reply = dbus_pending_call_get_completed(pending) ? dbus_pending_call_steal_reply(pending) : nullptr;
  if (!reply) dbus_pending_call_cancel(pending);
  dbus_pending_call_unref(pending);
  if (!reply)
    why = left ? "the run ended while the session bus was asked"
               : "the session bus did not answer within " + std::to_string(BUS_LIMIT_MS / 1000) + " seconds";
  return reply;
}

// A call of the bus's own interface with a text (and a flags word).
DBusMessage *bus_method(const char *member, const std::string &text, const dbus_uint32_t *flags = nullptr) {
  DBusMessage *m = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, member);
  if (!m) return nullptr;
  const char *t = text.c_str();
  const bool ok = flags ? dbus_message_append_args(m, DBUS_TYPE_STRING, &t, DBUS_TYPE_UINT32, flags, DBUS_TYPE_INVALID)
                        : dbus_message_append_args(m, DBUS_TYPE_STRING, &t, DBUS_TYPE_INVALID);
  if (!ok) {
    dbus_message_unref(m);
    return nullptr;
  }
  return m;
}

// Asks the bus with `call` (taking it); true when it answered with a
// return, whose first argument, when a number, goes to `code`; else false
// with why.
bool bus_agrees(DBusMessage *call, std::string &why, dbus_uint32_t *code = nullptr) {
  if (!call) {
    why = "out of memory";
    return false;
  }
  DBusMessage *reply = ask_bus(call, why);
  dbus_message_unref(call);
  if (!reply) return false;
  DBusError err;
  dbus_error_init(&err);
  bool ok = !dbus_set_error_from_message(&err, reply);
  if (ok && code && !dbus_message_get_args(reply, &err, DBUS_TYPE_UINT32, code, DBUS_TYPE_INVALID)) ok = false;
  if (!ok) why = err.message ? err.message : "the bus refused";
  dbus_error_free(&err);
  dbus_message_unref(reply);
  return ok;
}

// Tells the bus without waiting for its answer, which is let go: the end
// of a run never waits on the bus.
void tell_bus(const char *member, const std::string &text) {
  DBusMessage *m = bus_method(member, text);
  if (!m) return;
  dbus_message_set_no_reply(m, TRUE);
  dbus_connection_send(tt.conn, m, nullptr);
  dbus_message_unref(m);
}

// Registers the new connection on the bus (its Hello), as
// dbus_bus_register does but without its wait. False with the reason when
// the bus did not take the program.
bool register_on_bus(std::string &why) {
  DBusMessage *hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  if (!hello) {
    why = "out of memory";
    return false;
  }
  DBusMessage *reply = ask_bus(hello, why);
  dbus_message_unref(hello);
  if (!reply) return false;
  const char *name = nullptr;
  DBusError err;
  dbus_error_init(&err);
  if (dbus_set_error_from_message(&err, reply) ||
      !dbus_message_get_args(reply, &err, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) || !tt.conn ||
      !dbus_bus_set_unique_name(tt.conn, name)) {
    why = err.message ? err.message : "the bus gave no name";
    dbus_error_free(&err);
    dbus_message_unref(reply);
    return false;
  }
  dbus_message_unref(reply);
  return true;
}

// Joins the session a parsed text names (or the display's).
const char *join(const CvttParsed &r) {
  std::string name = r.session;
  if (!r.display.empty()) {
    name = cvtt_x_session(r.display.c_str());
    if (name.empty()) {
      set_error("tt_X_session", ("no session for display " + r.display).c_str());
      return result;
    }
  }
  if (name.empty()) {
    if (!tt.widget) {
      set_result("No top_level For connect_session");
      return result;
    }
    // The run time's own display is open, so it exists: opening it again
    // to see (a connection set up with the X server for every request)
    // would cost more than the request itself.
    name = session_address();
    if (name.empty()) {
      set_error("tt_X_session", "no session bus address (DBUS_SESSION_BUS_ADDRESS is not set)");
      return result;
    }
  }
  if (tt.session[0]) {
    if (name == tt.session) return nullptr;
    if (const char *err = cvtt_quit(0)) return err;
  }
  if (tt.conn && tt.conn_address != name) close_connection();
  set_reading(true);
  if (!tt.conn) {
    DBusError err;
    dbus_error_init(&err);
    DBusConnection *c = dbus_connection_open_private(name.c_str(), &err);
    if (!c) {
      set_error("tt_open", err.message ? err.message : "cannot reach the session bus");
      dbus_error_free(&err);
      return result;
    }
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    tt.conn = c;
    tt.conn_address = name;
    std::string why = "out of memory";
    if (!dbus_connection_set_watch_functions(c, add_watch, remove_watch, toggle_watch, c, nullptr) ||
        !dbus_connection_set_timeout_functions(c, add_timer, remove_timer, toggle_timer, nullptr, nullptr) ||
        !dbus_connection_add_filter(c, filter, nullptr, nullptr) || !register_on_bus(why)) {
      set_error("tt_open", why.c_str());
      close_connection();
      return result;
    }
    dbus_connection_set_dispatch_status_function(c, dispatch_status, nullptr, nullptr);
    tt.procid = dbus_bus_get_unique_name(c);
  }
  std::snprintf(tt.session, sizeof tt.session, "%s", name.c_str());
  if (tt.fd < 0) {
    int fd = -1;
    if (!dbus_connection_get_unix_fd(tt.conn, &fd)) {
      set_error("tt_fd", "the connection has no descriptor");
      return result;
    }
    tt.fd = fd;
  }
  // Messages that came while nothing was read.
  dispatch_status(tt.conn, dbus_connection_get_dispatch_status(tt.conn), nullptr);
  return nullptr;
}

void release_pattern(PatnInfo *p) {
  if (tt.conn && dbus_connection_get_is_connected(tt.conn)) {
    if (!p->rule.empty()) tell_bus("RemoveMatch", p->rule);
    if (!p->name.empty()) {
      bool shared = false;
      for (PatnInfo *q : tt.patterns) shared = shared || (q && q != p && q->name == p->name);
      if (!shared) tell_bus("ReleaseName", p->name);
    }
  }
  delete p;
}

bool same_pattern(const CvttParsed &a, const CvttParsed &b) {
  if (a.op != b.op || a.address != b.address || a.category != b.category || a.klass != b.klass ||
      a.disposition != b.disposition || a.scope != b.scope || a.handler != b.handler ||
      a.handler_ptype != b.handler_ptype || a.file != b.file || a.args.size() != b.args.size())
    return false;
  for (std::size_t i = 0; i < a.args.size(); ++i)
    if (a.args[i].mode != b.args[i].mode || a.args[i].type != b.args[i].type) return false;
  return true;
}

std::string rule_for(const CvttParsed &r) {
  std::string rule = std::string("type='") + (r.klass == TT_NOTICE ? "signal" : "method_call") + "',path='" +
                     CVTT_PATH + "',interface='" + CVTT_INTERFACE + "',member='" + r.op + "'";
  if (r.klass == TT_REQUEST) rule += ",eavesdrop='true'";
  return rule;
}

}  // namespace

std::string cvtt_x_session(const char *display_name) {
  if (display_name && *display_name) {
    // The display must exist for it to have a session.
    Display *d = XOpenDisplay(display_name);
    if (!d) return "";
    XCloseDisplay(d);
  }
  return session_address();
}

const char *cvtt_session() { return tt.session; }
const char *cvtt_procid() { return tt.procid.c_str(); }

const char *cvtt_start(XtAppContext app, Widget shell, CvttTermProc term) {
  for (PatnInfo *&p : tt.patterns) p = nullptr;
  tt.app = app;
  tt.widget = shell;
  tt.display = shell ? XtDisplay(shell) : nullptr;
  tt.term = term;
  tt.session[0] = '\0';
  return nullptr;
}

const char *cvtt_quit(int close) {
  set_reading(false);
  if (!tt.session[0]) {
    if (close) close_connection(true);
    return nullptr;
  }
  std::snprintf(result, sizeof result, "Unknown Error In cv_tt (quit)");
  tt.session[0] = '\0';
  // Requests live for the run that sent them: a late reply or time-out
  // must not reach the variables of a run that has ended.
  drop_calls(false);
  for (PatnInfo *&p : tt.patterns) {
    if (p) release_pattern(p);
    p = nullptr;
  }
  // What is still to be written goes by the writing watch between runs.
  if (close) close_connection(true);
  return nullptr;
}

const char *cvtt_request(const char *text, int count, int wait, CvttValueProc value, CvttStoreProc store,
                         int timeout_ms) {
  std::snprintf(result, sizeof result, "Unknown Error In cv_tt(request)");
  if (!store) {
    set_result("Need Output Allocation Routine");
    return result;
  }
  auto c = std::make_unique<CallInfo>();
  c->value = value;
  c->store = store;
  // 0 and counts below -1 would repeat without end: they send once.
  c->count = (count == 0 || count < -1) ? 1 : count;
  c->wait = wait;
  c->timeout = timeout_ms;
  if (cvtt_parse(text, &c->req)) return result;
  if (const char *err = join(c->req)) return err;
  CallInfo *call = c.get();
  const bool waits = wait && call->req.klass == TT_REQUEST;
  std::string outcome;
  if (waits) call->outcome = &outcome;
  if (call->req.klass == TT_REQUEST) tt.calls.push_back(std::move(c));
  if (send_call(call)) {
    if (call->req.klass == TT_REQUEST) finish(call, true);
    return result;
  }
  result[0] = '\0';
  if (!waits) return nullptr;
  // The loop serves every display (exposures, the user escape) meanwhile.
  auto pending = [call] {
    for (auto &p : tt.calls)
      if (p.get() == call) return true;
    return false;
  };
  while (pending() && sub_loop(&tt.done)) {
  }
  // A wait the user ended leaves the request running without a waiter.
  for (auto &p : tt.calls)
    if (p.get() == call) p->outcome = nullptr;
  if (outcome.empty()) return nullptr;
  std::snprintf(result, sizeof result, "%s", outcome.c_str());
  return result;
}

const char *cvtt_register(const char *text, CvttNotifyProc notify, CvttValueProc value, CvttStoreProc store,
                          int) {
  std::snprintf(result, sizeof result, "Unknown Error In cv_tt(register)");
  if (!store) {
    set_result("Need Output Allocation Routine");
    return result;
  }
  int slot = -1;
  for (int i = 0; i < CVTT_MAX_PATTERNS && slot < 0; ++i)
    if (!tt.patterns[i]) slot = i;
  if (slot < 0) {
    set_result("Too Many Registered Patterns");
    return result;
  }
  auto p = std::make_unique<PatnInfo>();
  p->value = value;
  p->store = store;
  p->notify = notify;
  if (cvtt_parse(text, &p->req)) return result;
  p->flag = flag_name(p->req.op);
  for (const CvttArg &a : p->req.args)
    if (a.value.empty() || a.value[0] != '@') {
      set_result("Argument Values Must Be Variables '%s'", p->req.op.c_str());
      return result;
    }
  std::string dest;
  if (!valid_names(p->req, dest)) return result;
  if (const char *err = join(p->req)) return err;
  for (const CvttArg &a : p->req.args) {
    const char *v = value ? value(a.value.c_str()) : nullptr;
    std::string s = v ? v : "";
    if (a.type == "int" && !s.empty()) s = std::to_string(std::strtol(s.c_str(), nullptr, 10));
    p->match.push_back(a.mode == TT_OUT ? std::string() : s);
  }
  std::string why;
  if (p->req.klass == TT_NOTICE || p->req.category == TT_OBSERVE) {
    p->rule = rule_for(p->req);
    if (!bus_agrees(bus_method("AddMatch", p->rule), why)) {
      set_error("tt_pattern_register", why.c_str());
      // A bus that did not answer (stopped, or the user ended the wait)
      // may take the rule when it goes on: the undo follows it.
      if (tt.conn) tell_bus("RemoveMatch", p->rule);
      return result;
    }
  } else {
    // Queued ownership: the first handler serves, the next takes over when
    // it leaves.
    p->name = std::string(CVTT_INTERFACE) + "." + p->req.op;
    const dbus_uint32_t flags = 0;
    dbus_uint32_t code = 0;
    if (!bus_agrees(bus_method("RequestName", p->name, &flags), why, &code)) {
      set_error("tt_pattern_register", why.c_str());
      // As above, unless a pattern registered before holds the name.
      bool shared = false;
      for (PatnInfo *q : tt.patterns) shared = shared || (q && q->name == p->name);
      if (tt.conn && !shared) tell_bus("ReleaseName", p->name);
      return result;
    }
  }
  tt.patterns[slot] = p.release();
  return nullptr;
}

const char *cvtt_unregister(const char *text, int) {
  std::snprintf(result, sizeof result, "Unknown Error In cv_tt(unregister)");
  CvttParsed cand;
  if (cvtt_parse(text, &cand)) return result;
  int slot = -1;
  for (int i = 0; i < CVTT_MAX_PATTERNS && slot < 0; ++i)
    if (tt.patterns[i] && same_pattern(tt.patterns[i]->req, cand)) slot = i;
  if (slot < 0) {
    set_result("Attempt To Unregister A Pattern Not Registered");
    return result;
  }
  PatnInfo *p = tt.patterns[slot];
  if (const char *err = join(cand)) return err;
  // Joining another session left the old one, and its patterns with it.
  if (tt.patterns[slot] != p) return nullptr;
  tt.patterns[slot] = nullptr;
  release_pattern(p);
  return nullptr;
}
