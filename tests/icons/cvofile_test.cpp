// The lines a text file shows, and the numeric colour text of drawn
// objects; no server needed.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "icons/cvofile.h"

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(TextFileLines, Table) {
  std::string l300(300, 'x');
  std::string l254(254, 'y');
  std::string l250(250, 'z');
  struct Case {
    const char *name;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a newline shows as a space", "one\ntwo\n", {"one ", "two "}},
      {"a tab is six spaces", "a\tb\n", {"a      b "}},
      {"a carriage return is a space", "dos\r\n", {"dos  "}},
      {"bytes that do not print are spaces", std::string("a\x01\x7f\xe9z\n"), {"a   z "}},
      {"the last line needs no newline", "one\ntwo", {"one ", "two"}},
      {"an empty line is one space", "\n\n", {" ", " "}},
      {"an empty file has no lines", "", {}},
      {"300 characters are two lines", l300 + "\n", {std::string(255, 'x'), std::string(45, 'x') + " "}},
      {"the newline after 254 ends the line at 255", l254 + "\nq", {l254 + " ", "q"}},
      {"a tab that would pass 255 is one space", l250 + "\tw\n", {l250 + " w ", }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lines got = DTFsplit_lines(c.bytes);
    EXPECT_EQ(got, c.lines);
    for (const std::string &l : got) EXPECT_LE(l.size(), 255u);
  }
}

TEST(DrawnObjects, ColourText) {
  char text[48];
  rgbs_to_string(255, 128, 0, text, sizeof text);
  EXPECT_STREQ(text, "255,128,0");
  rgbs_to_string(65535, 0, 300, text, sizeof text);
  EXPECT_STREQ(text, "65535,0,300");
  // A short buffer gets what fits; the byte after it is untouched.
  char small[9];
  small[8] = '#';
  rgbs_to_string(65535, 0, 300, small, 8);
  EXPECT_STREQ(small, "65535,0");
  EXPECT_EQ(small[8], '#');
}

}  // namespace
