// The whole text of a compound string as a test reads it: every segment,
// whatever its tag, a separator as a line break. (The library's own reader
// gives only the first segment, as its callers want.)
#pragma once

#include <Xm/Xm.h>

#include <string>

namespace xmtext {

inline std::string text_of(XmString s, bool separators_as_breaks = true) {
  std::string out;
  XmStringContext context = nullptr;
  if (!s || !XmStringInitContext(&context, s)) return out;
  char *text = nullptr;
  XmStringCharSet tag = nullptr;
  XmStringDirection direction;
  Boolean separator;
  while (XmStringGetNextSegment(context, &text, &tag, &direction, &separator)) {
    out += text;
    if (separator && separators_as_breaks) out += '\n';
    XtFree(text);
    XtFree(tag);
  }
  XmStringFreeContext(context);
  return out;
}

}  // namespace xmtext
