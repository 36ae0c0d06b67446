// Font descriptions: conversions between the tagged, internal and X name
// forms, without a server.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "lib/fonts.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lib/display.h"
#include "lib/fontsel.h"

namespace {

// The heap text a converter returns, or "(null)".
std::string take(char *text) {
  if (!text) return "(null)";
  std::string out = text;
  std::free(text);
  return out;
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    Fontdpi = 0;
    FontFoundry[0] = '\0';
    DPI = 96;
  }
};

TEST_F(Fonts, TaggedToInternalTable) {
  struct Case {
    const char *tagged, *internal;
  } cases[] = {
      {"FAM:Times;PNT:10", "Adobe/Times/Medium/Roman/Normal/10"},
      {"FAM:Times;HGT:13", "Adobe/Times/Medium/Roman/Normal/13"},
      {"FAM:Times;WGT:Regular;PNT:10", "Adobe/Times/Medium/Roman/Normal/10"},
      {"FAM:Times;PNT:-12;HGT:30", "Adobe/Times/Medium/Roman/Normal/12"},
      // Sizes beyond any font are held at a bound while they are read.
      {"FAM:Times;PNT:99999999999999999999", "Adobe/Times/Medium/Roman/Normal/999999"},
      {"FAM:Times;PNT:-2147483648", "Adobe/Times/Medium/Roman/Normal/999999"},
      {"FND:B&H;FAM:Lucida;WGT:Bold;SLT:Italic;WDT:Condensed;PNT:8", "B&H/Lucida/Bold/Italic/Condensed/8"},
      {"FAM:Lucida;WID:Condensed;PNT:8", "Adobe/Lucida/Medium/Roman/Condensed/8"},
      {"FAM:A;FAM:B;PNT:9;PNT:7", "Adobe/A/Medium/Roman/Normal/9"},   // the first item counts
      {"PNT:10;WGT:Bold", ""},                                         // no family
      {"FAM:Times;WGT:Bold", ""},                                      // no size
      {"XDefault", "(null)"},
      {"FAM:Times", "(null)"},                                         // no ";"
      {"Adobe/Times/Medium/Roman/Normal/10", "(null)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tagged);
    EXPECT_EQ(take(TaggedFontToInternal(c.tagged)), c.internal);
  }
}

TEST_F(Fonts, InternalToTaggedTable) {
  struct Case {
    const char *internal, *tagged;
  } cases[] = {
      {"Adobe/Helvetica/Bold/Roman/Normal/12", "FAM:Helvetica;PNT:12;HGT:16;WGT:Bold"},
      {"Adobe/Times/Medium/Roman/Normal/10", "FAM:Times;PNT:10;HGT:13"},
      {"B&H/Lucida/Medium/Italic/Condensed/18", "FAM:Lucida;PNT:18;HGT:24;FND:B&H;SLT:Italic;WDT:Condensed"},
      {"Helvetica/Bold/Roman/Normal/12", ""},   // five parts
      {"Adobe/Times/Medium/Roman/Normal/99999999999999999999",
       "FAM:Times;PNT:99999999999999999999;HGT:1333332"},
      {"XDefault", "(null)"},
      {"FAM:Times;PNT:10", "(null)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.internal);
    EXPECT_EQ(take(InternalFontToTagged(c.internal)), c.tagged);
  }
}

// What the tagged writer writes, the tagged reader reads back: the width
// is not lost on the way.
TEST_F(Fonts, RoundTripKeepsEveryPart) {
  for (const char *internal : {"B&H/Lucida/Bold/Italic/Condensed/18", "Adobe/Times/Medium/Roman/Normal/10",
                               "Bitstream/Charter/Black/Oblique/Semicondensed/24"}) {
    SCOPED_TRACE(internal);
    std::string tagged = take(InternalFontToTagged(internal));
    EXPECT_EQ(take(TaggedFontToInternal(tagged.c_str())), internal);
  }
}

TEST_F(Fonts, ParseSplitsAndConverts) {
  char parts[6][FONT_PART_SIZE];
  int n = -1;
  ParseCVFont("/Adobe/Times/Medium/Italic/Normal/10", &n, parts);
  ASSERT_EQ(n, 6);
  EXPECT_STREQ(parts[0], "Adobe");
  EXPECT_STREQ(parts[3], "i");
  EXPECT_STREQ(parts[5], "100");
  ParseCVFont("Adobe/Times/Medium/Roman/Normal/99999999999999999999", &n, parts);
  EXPECT_STREQ(parts[5], "9999990");   // held at a bound while read: times 10 cannot overflow
  ParseCVFont("Times/Bold/Roman/Normal/*", &n, parts);
  ASSERT_EQ(n, 5);
  EXPECT_STREQ(parts[2], "r");
  EXPECT_STREQ(parts[4], "*");
  for (const char *bad : {"Times/Bold/Roman/Normal", "a/b/c/d/e/f/g", ""}) {
    ParseCVFont(bad, &n, parts);
    EXPECT_EQ(n, 0) << bad;
  }
}

TEST_F(Fonts, XNamesTable) {
  struct Case {
    int dpi;
    const char *foundry, *description, *x_name;
    int result;
  } cases[] = {
      {0, "", "Adobe/Times/Medium/Roman/Normal/10", "-Adobe-Times-Medium-r-Normal--*-100-*-*-*-*-*-*", 1},
      {75, "", "Adobe/Times/Medium/Roman/Normal/10", "-Adobe-Times-Medium-r-Normal--*-100-75-75-*-*-*-*", 1},
      {0, "", "FAM:Courier;WGT:Bold;PNT:18", "-Adobe-Courier-Bold-r-Normal--*-180-*-*-*-*-*-*", 1},
      {0, "", "Times/Bold/Roman/Normal/10", "-*-Times-Bold-r-Normal--*-100-*-*-*-*-*-*", 1},
      {0, "0", "Times/Bold/Roman/Normal/10", "-*-Times-Bold-r-Normal--*-100-*-*-*-*-*-*", 1},
      {100, "bitstream extra", "Charter/Bold/Italic/Normal/12",
       "-bitstream-Charter-Bold-i-Normal--*-120-100-100-*-*-*-*", 1},
      {0, "", "Times/Bold", "-*-*-*-*-*--*-*-*-*-*-*-*-*", 0},
      {0, "", "FAM:Times;WGT:Bold", "-*-*-*-*-*--*-*-*-*-*-*-*-*", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.description);
    Fontdpi = c.dpi;
    std::snprintf(FontFoundry, sizeof FontFoundry, "%s", c.foundry);
    char x[FONT_TEXT_SIZE];
    EXPECT_EQ(CVFontNameToX(c.description, x), c.result);
    EXPECT_STREQ(x, c.x_name);
  }
}

// Parts of the longest length the parser keeps make an X name longer than
// its buffer: it is refused, not cut short into the name of another font.
TEST_F(Fonts, XNameLongerThanItsBufferIsRefused) {
  const std::string part(FONT_PART_SIZE - 1, 'w');
  const std::string description = part + '/' + part + '/' + part + "/Roman/" + part + "/10";
  Fontdpi = 0;
  char x[FONT_TEXT_SIZE];
  EXPECT_EQ(CVFontNameToX(description.c_str(), x), 0);
  EXPECT_STREQ(x, "-*-*-*-*-*--*-*-*-*-*-*-*-*");
}

}  // namespace
