// Request and pattern texts: modifiers (keywords matched as prefixes, FILE
// and HANDLE only as the words they are), operation name, arguments, and
// every error text a malformed text gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/tooltalk.h"

namespace {

// Flattens the arguments to position:mode:type:value; pieces, so one comparison covers their
// number, order and fields. Positions count from 1; in the rows below mode 1 is in, 2 out and 3
// inout. "Add(5, out @r)" would give "1:1:string:5;2:2:string:@r;", since a missing direction
// reads as in and a missing type as string. No arguments give an empty string.
std::string args_of(const CvttParsed &p) {
  std::string out;
  for (const CvttArg &a : p.args)
    out += std::to_string(a.position) + ":" + std::to_string(a.mode) + ":" + a.type + ":" + a.value + ";";
  return out;
}

TEST(TooltalkParse, Texts) {
  // One text and what parsing it must yield. An empty string means the text set nothing there;
  // args is in the form args_of builds.
  struct Case {
    const char *text;
    const char *op;
    int category, klass, disposition, address, scope;
    const char *session, *handler, *ptype, *file, *args;
  };
  // The plain "Ping" row shows the defaults; a row with modifiers departs from them only in what
  // it names. Blanks alone between the parentheses mean no arguments, and words after an
  // argument's value, like "extra", are dropped.
  const Case cases[] = {
      {"Ping", "Ping", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "", ""},
      {"  Ping()", "Ping", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "", ""},
      {"Ping ( )", "Ping", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "", ""},
      {"Add(5, out @r, inout int @n)", "Add", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "",
       "1:1:string:5;2:2:string:@r;3:3:int:@n;"},
      {"Add(IN\tint  7 extra, OUT @r)", "Add", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "",
       "1:1:int:7;2:2:string:@r;"},
      {"Add(inout file @f)", "Add", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "", "", "",
       "1:3:file:@f;"},
      // Keywords as prefixes of the typed words, any case.
      {"<notices observer queue start> Tell", "Tell", TT_OBSERVE, TT_NOTICE, TT_QUEUE | TT_START, TT_PROCEDURE,
       TT_SESSION, "", "", "", "", ""},
      {"<handle request discard procedure> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "", "",
       "", "", ""},
      {"<HANDLER=:1.7 handler_ptype='my.peer'> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_HANDLER, TT_SESSION, "",
       ":1.7", "my.peer", "", ""},
      {"<handlers=\"a b\"> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_HANDLER, TT_SESSION, "", "a b", "", "", ""},
      {"<file=/tmp/x> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_FILE, "", "", "", "/tmp/x", ""},
      {"<file_sessions=/tmp/x> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_FILE_IN_SESSION, "", "", "",
       "/tmp/x", ""},
      {"<bothways=\"/a b\"> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_BOTH, "", "", "", "/a b", ""},
      {"<session=unix:path=/tmp/bus> Ask", "Ask", TT_HANDLE, TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION,
       "unix:path=/tmp/bus", "", "", "", ""},
      // A session id holds 63 characters.
      {"<session=0123456789012345678901234567890123456789012345678901234567890123456789> Ask", "Ask", TT_HANDLE,
       TT_REQUEST, 0, TT_PROCEDURE, TT_SESSION, "012345678901234567890123456789012345678901234567890123456789012",
       "", "", "", ""},
  };
  for (const Case &c : cases) {
    CvttParsed p;
    const char *err = cvtt_parse(c.text, &p);
    // Null means the text parsed; otherwise the result is the error text. The assertion leaves the
    // whole test, so rows after a failing one are not tried.
    ASSERT_EQ(err, nullptr) << c.text << ": " << err;
    EXPECT_EQ(p.op, c.op) << c.text;
    EXPECT_EQ(p.category, c.category) << c.text;
    EXPECT_EQ(p.klass, c.klass) << c.text;
    // A set of bits: "queue start" sets both, and neither word leaves 0.
    EXPECT_EQ(p.disposition, c.disposition) << c.text;
    EXPECT_EQ(p.address, c.address) << c.text;
    EXPECT_EQ(p.scope, c.scope) << c.text;
    // An overlong id is cut to its first 63 characters, not refused.
    EXPECT_EQ(p.session, c.session) << c.text;
    EXPECT_EQ(p.handler, c.handler) << c.text;
    EXPECT_EQ(p.handler_ptype, c.ptype) << c.text;
    // The file, file_sessions and bothways modifiers all put their path here; only the scope tells
    // them apart.
    EXPECT_EQ(p.file, c.file) << c.text;
    EXPECT_EQ(args_of(p), c.args) << c.text;
  }
}

TEST(TooltalkParse, Errors) {
  // The two sides of the limit: nineteen arguments parse, twenty are refused.
  const std::string twenty = "Op(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)";
  const std::string nineteen = "Op(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19)";
  struct Case {
    std::string text, error;
  } cases[] = {
      {"<notice Ping", "Unterminiated Modifier List - 'notice Ping'"},
      {"<files=/x> Ping", "Unrecognized Tooltalk Modifier - 'FILES'"},
      {"<handled> Ping", "Unrecognized Tooltalk Modifier - 'HANDLED'"},
      {"<bogus> Ping", "Unrecognized Tooltalk Modifier - 'BOGUS'"},
      {"<handler> Ping", "Attribute Value Missing"},
      {"<file='/x> Ping", "Unbalanced Quotes In Attribute Value"},
      {"<notice>", "No Function Name"},
      {"   ", "No Function Name"},
      {"(a)", "No Function Name"},
      {twenty, "Too Many Tooltalk Arguments"},
      {"Op(a,,b)", "Null Arguement 2"},
      {"Op( , )", "Null Arguement 1"},
      {"Op(sideways int 4)", "Invalid Direction - (sideways)"},
  };
  for (const Case &c : cases) {
    CvttParsed p;
    const char *err = cvtt_parse(c.text.c_str(), &p);
    ASSERT_NE(err, nullptr) << c.text;
    // The whole text must match, spelling included. An unknown modifier is quoted in capitals, and
    // an empty argument is named by its position from 1: "a,,b" gives 2.
    EXPECT_EQ(std::string(err), c.error) << c.text;
  }
  CvttParsed p;
  EXPECT_EQ(cvtt_parse(nineteen.c_str(), &p), nullptr);
  EXPECT_EQ(p.args.size(), 19u);
  // Every result text stays within its buffer.
  const std::string longer = "<" + std::string(3000, 'x');
  // The text quoted back must be longer than CVTT_RESULT_SIZE for the cut to be tested, so the
  // 3000 has to grow if that constant outgrows it.
  const char *err = cvtt_parse(longer.c_str(), &p);
  ASSERT_NE(err, nullptr);
  // Filled to the last place, less one for the terminating null.
  EXPECT_EQ(std::strlen(err), static_cast<std::size_t>(CVTT_RESULT_SIZE - 1));
  // A search from position 0 only, so this asks whether the text begins so; its end was cut off.
  EXPECT_EQ(std::string(err).rfind("Unterminiated Modifier List - 'xxx", 0), 0u);
}

// "-d" and a display name: that display's session, found when joining.
TEST(TooltalkParse, SessionOfADisplay) {
  CvttParsed p;
  // Several blanks may follow "-d", and the name ends at the next one, so "notice" is still read
  // as a modifier.
  ASSERT_EQ(cvtt_parse("<session=-d   :7.0 notice> Ask", &p), nullptr);
  EXPECT_EQ(p.display, ":7.0");
  EXPECT_EQ(p.session, "");
  EXPECT_EQ(p.klass, TT_NOTICE);
}

// Requests and patterns need a store callback before anything else.
TEST(TooltalkParse, WithoutStoreRoutine) {
  // "Ping" parses by itself, so the refusal can only come from the missing callback.
  EXPECT_STREQ(cvtt_request("Ping", 1, 0, nullptr, nullptr, 0), "Need Output Allocation Routine");
  EXPECT_STREQ(cvtt_register("Ping", nullptr, nullptr, nullptr, 0), "Need Output Allocation Routine");
}

// Without a widget from the start, there is no display and so no session.
TEST(TooltalkParse, NoDisplayNoSession) {
  cvtt_start(nullptr, nullptr, nullptr);
  // Gets the request past the callback check, so that it fails at the session instead.
  auto store = [](const char *, const char *, int) -> const char * { return ""; };
  EXPECT_STREQ(cvtt_request("Ping", 1, 0, nullptr, store, 0), "No top_level For connect_session");
  EXPECT_STREQ(cvtt_unregister("Ping", 0), "Attempt To Unregister A Pattern Not Registered");
}

}  // namespace
