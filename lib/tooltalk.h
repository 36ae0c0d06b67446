// Messaging with other applications: requests, notices and patterns of the
// ToolTalk icon, carried as D-Bus messages on the user's session bus.
//
// Every message travels on the object path CVTT_PATH with the interface
// CVTT_INTERFACE and the operation name as its member. A notice is a
// signal; a request is a method call to the "HANDLER=" bus name (else the
// "HANDLER_PTYPE=" name), else to CVTT_INTERFACE "." operation, which the
// process that registered a HANDLE pattern for the operation owns (queued
// ownership: one handler, the next takes over when it leaves). A call
// carries its in and inout arguments in order, the reply its out and inout
// ones; "int" arguments are INT32, every other type STRING.
#pragma once
#include <X11/Intrinsic.h>

#include <string>
#include <vector>

inline constexpr const char *CVTT_PATH = "/org/corvane/ToolTalk";
inline constexpr const char *CVTT_INTERFACE = "org.corvane.ToolTalk";

using CvttTermProc = void (*)();
// Value callback: the value of the variable a text names (a text starting
// with "@"), or null when the text is no variable.
using CvttValueProc = const char *(*)(const char *text);
// Store callback: stores `length` bytes of `value` into the variable `name`;
// null when the name is no variable.
using CvttStoreProc = const char *(*)(const char *name, const char *value, int length);
using CvttNotifyProc = void (*)(const char *op);

// Attribute values of a parsed request, as the icon's texts choose them.
enum : int {
  TT_OBSERVE = 1, TT_HANDLE = 2,                  // category
  TT_NOTICE = 1, TT_REQUEST = 2,                  // class
  TT_DISCARD = 0, TT_QUEUE = 1, TT_START = 2,     // disposition bits
  TT_PROCEDURE = 0, TT_HANDLER = 2,               // address
  TT_SESSION = 1, TT_FILE = 2, TT_BOTH = 3, TT_FILE_IN_SESSION = 4,   // scope
  TT_IN = 1, TT_OUT = 2, TT_INOUT = 3,            // argument mode
};
constexpr int CVTT_MAX_ARGS = 19;
constexpr int CVTT_MAX_PATTERNS = 30;
constexpr int CVTT_SESSION_MAX = 63;
constexpr int CVTT_RESULT_SIZE = 512;

struct CvttArg {
  int position = 0;
  int mode = TT_IN;
  std::string type = "string";
  std::string value;
};

struct CvttParsed {
  std::string session;          // empty: the session of the run time's display
  std::string display;          // "SESSION=-d name": the session of that display
  int address = TT_PROCEDURE;
  int category = TT_HANDLE;
  int klass = TT_REQUEST;
  int disposition = TT_DISCARD;
  int scope = TT_SESSION;
  std::string handler, handler_ptype, file, op;
  std::vector<CvttArg> args;
};

// Parses a request or pattern text; null, or the error text.
const char *cvtt_parse(const char *text, CvttParsed *out);

// Each returns null, or an error text in one shared buffer of
// CVTT_RESULT_SIZE bytes that the next call overwrites.
const char *cvtt_start(XtAppContext app, Widget shell, CvttTermProc term);
const char *cvtt_quit(int close_connection);
const char *cvtt_request(const char *text, int count, int wait, CvttValueProc value, CvttStoreProc store,
                         int timeout_ms);
const char *cvtt_register(const char *text, CvttNotifyProc notify, CvttValueProc value, CvttStoreProc store,
                          int time);
const char *cvtt_unregister(const char *text, int ignored);

// The bus address a display's session is reached at (the environment's
// session bus, the ",guid=" check left out), at most CVTT_SESSION_MAX
// characters; empty when there is none.
std::string cvtt_x_session(const char *display_name);
// The joined session and this process's name on it (empty when none).
const char *cvtt_session();
const char *cvtt_procid();
