// Error reporting through numbered messages.
#include "core/report.h"

#include <cstdio>

#include "core/globals.h"
#include "lib/msgfile.h"

char CVerr[CVERR_SIZE];

// A copy, so that the text stays readable while the report runs even when
// the caller's buffer is reused by a nested report.
static char current_text[CVERR_SIZE];
const char *CVerr_text = current_text;

namespace {

// Internal codes and the messages they show; a code in no range is shown
// as unknown. 22319 and 22320 show 2099 and 2098, in that crossed order.
struct CodeRange {
  int first, last;   // internal codes
  int message;       // message of `first`
};
constexpr CodeRange code_table[] = {
    {0, 0, 2000},          {22002, 22004, 2001}, {22006, 22019, 2004}, {22022, 22023, 2018},
    {22025, 22038, 2020},  {31002, 31002, 2034}, {22039, 22078, 2035}, {22300, 22318, 2075},
    {22319, 22319, 2099},  {22320, 22320, 2098},
};

constexpr int MSG_TEXT_ALONE = 2000;

}  // namespace

int CVbeep_message_number(int code) {
  for (const CodeRange &r : code_table)
    if (code >= r.first && code <= r.last) return r.message + (code - r.first);
  return 0;
}

int CVbeep(int code, const char *text, int, long extra) {
  if (code != 0 && code < 22000) code += 20000;   // the short form
  std::snprintf(current_text, sizeof current_text, "%s", text ? text : "");
  int number = CVbeep_message_number(code);
  int result;
  if (number) {
    result = cv_error(number, current_text, code, extra);
  } else {
    static char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Unknown Error Message: %d", code);
    result = cv_error(MSG_TEXT_ALONE, unknown, code, extra);
  }
  if (CVDebug) ErrorDebug();
  return result;
}
