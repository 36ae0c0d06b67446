// Font matching against a real server with Debian's 75 and 100 dpi fonts:
// direct hits, substitutions from "cvfont.ini", the widening passes and
// what they cost, and the font cache.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "lib/fonts.h"

#include <string>

#include "lib/fontsel.h"
#include "lib/pathfile.h"
#include "smo/smo.h"
#include "tests/support/testkit.h"

namespace {

// The bound on font loads one description may cost.
constexpr int MAX_LOADS = 13;

class FontMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display = XOpenDisplay(nullptr); }
  void SetUp() override {
    ASSERT_NE(display, nullptr);
    Fontdpi = 0;
    FontFoundry[0] = '\0';
    use_ini("");
  }
  // A substitution file of this text in the applications' directory, read
  // again at the next match.
  void use_ini(const std::string &text) {
    testkit::write_file(dir.file("cvfont.ini"), text);
    cvModifyPath(PK_QUENDAL, dir.path().c_str());
    cv_font_forget_substitutes();
  }
  // Matches and says what the server calls the font and how many loads it
  // took; "" when nothing matched.
  std::string match(const char *description, int substitute, int *loads = nullptr) {
    char name[FONT_TEXT_SIZE] = "unset";
    int before = cv_font_loads;
    XFontStruct *fs = findBestMatchFont(display, description, name, substitute);
    if (loads) *loads = cv_font_loads - before;
    if (!fs) return "";
    XFreeFont(display, fs);
    std::string out = name;
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  static Display *display;
  testkit::TempDir dir;
};
Display *FontMatch::display = nullptr;

TEST_F(FontMatch, CourierBold18LoadsAtOnce) {
  for (const char *d : {"Adobe/Courier/Bold/Roman/Normal/18", "FAM:Courier;WGT:Bold;PNT:18"}) {
    SCOPED_TRACE(d);
    int loads = 0;
    std::string name = match(d, 1, &loads);
    EXPECT_EQ(name.rfind("-adobe-courier-bold-r-normal--", 0), 0u) << name;
    EXPECT_NE(name.find("-180-"), std::string::npos) << name;
    EXPECT_EQ(loads, 1);
  }
}

TEST_F(FontMatch, ResolutionSettingPicksTheFontSet) {
  Fontdpi = 100;
  EXPECT_NE(match("Adobe/Courier/Bold/Roman/Normal/18", 1).find("-180-100-100-"), std::string::npos);
  Fontdpi = 75;
  EXPECT_NE(match("Adobe/Courier/Bold/Roman/Normal/18", 1).find("-180-75-75-"), std::string::npos);
}

TEST_F(FontMatch, SubstitutionsFromTheIniFile) {
  use_ini(
      "; families the server lacks\n"
      "[FontSubstitutes]\n"
      "Arial=Helvetica\n"
      "[FullFontSubstitutes]\n"
      "FAM:Fancy;PNT:12=Adobe/Times/Bold/Italic/Normal/12\n"
      "Adobe/Arial/Medium/Roman/Normal/24=Adobe/New Century Schoolbook/Bold/Roman/Normal/14\n");
  int loads = 0;
  std::string name = match("Adobe/Arial/Bold/Roman/Normal/18", 1, &loads);
  EXPECT_EQ(name.rfind("-adobe-helvetica-bold-r-normal--", 0), 0u) << name;
  EXPECT_EQ(loads, 1);
  name = match("FAM:Fancy;PNT:12", 1);
  EXPECT_EQ(name.rfind("-adobe-times-bold-i-normal--", 0), 0u) << name;
  EXPECT_NE(name.find("-120-"), std::string::npos) << name;
  // A whole substitution wins over the family one.
  name = match("FAM:Arial;PNT:24", 1);
  EXPECT_EQ(name.rfind("-adobe-new century schoolbook-bold-r-normal--", 0), 0u) << name;
  // Without the substitute flag the file is not consulted.
  name = match("Adobe/Arial/Bold/Roman/Normal/18", 0, &loads);
  EXPECT_EQ(name.find("helvetica"), std::string::npos) << name;
  EXPECT_GT(loads, 1);
}

TEST_F(FontMatch, ShippedFileSubstitutesCommonFamilies) {
  cvModifyPath(PK_QUENDAL, (testkit::env("RUNSHOW_SOURCE_DIR") + "/data").c_str());
  cv_font_forget_substitutes();
  EXPECT_EQ(match("FAM:Arial;WGT:Bold;PNT:12", 1).rfind("-adobe-helvetica-bold-r-normal--", 0), 0u);
  EXPECT_EQ(match("FAM:Times New Roman;PNT:14", 1).rfind("-adobe-times-medium-r-normal--", 0), 0u);
  EXPECT_EQ(match("FAM:System;PNT:10", 1).rfind("-adobe-helvetica-bold-r-normal--", 0), 0u);
}

TEST_F(FontMatch, WideningPassesTable) {
  struct Case {
    const char *description;
    const char *want;   // a part of the name found; "" when nothing matches
    int loads;
  } cases[] = {
      {"Adobe/Courier/Heavy/Roman/Normal/18", "-courier-", 3},           // pass 1: any weight
      // The server scales its bitmap fonts to any size, so only a size that
      // is no number makes the size go.
      {"Adobe/Courier/Bold/Roman/Normal/big", "-courier-", 4},           // pass 1: any size too
      {"Adobe/Courier/Bold/Backslant/Normal/18", "-courier-bold-", 5},   // pass 2: any slant
      {"Adobe/NoSuchFamily/Bold/Roman/Normal/18", "-bold-r-normal--", 8},  // pass 3: any family
      {"Adobe/NoSuchFamily/Heavy/Backslant/Normal/13", "-normal--", 10},
      {"Adobe/NoSuchFamily/Heavy/Backslant/Normal/big", "-normal--", 11},  // the last pattern
      {"Adobe/NoSuchFamily/Bold/Roman/NoSuchWidth/18", "", 11},            // the width never widens
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.description);
    int loads = 0;
    std::string name = match(c.description, 1, &loads);
    if (*c.want)
      EXPECT_NE(name.find(c.want), std::string::npos) << name;
    else
      EXPECT_EQ(name, "");
    EXPECT_EQ(loads, c.loads);
    EXPECT_LE(loads, MAX_LOADS);
  }
  // A family the server lacks still gets the slant, weight and size asked
  // for, in another family.
  std::string name = match("Adobe/NoSuchFamily/Bold/Roman/Normal/18", 1);
  EXPECT_NE(name.find("-bold-r-normal--"), std::string::npos) << name;
  EXPECT_NE(name.find("-180-"), std::string::npos) << name;
}

TEST_F(FontMatch, CacheLoadsEachDescriptionOnce) {
  const char *d = "Adobe/NoSuchFamily/Heavy/Backslant/Normal/big";
  int before = cv_font_loads;
  XFontStruct *first = UtLoadBestFont(display, d, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_LE(cv_font_loads - before, MAX_LOADS);
  before = cv_font_loads;
  EXPECT_EQ(UtLoadBestFont(display, d, 1), first);
  EXPECT_EQ(cv_font_loads - before, 0) << "a cached description goes to the server again";

  GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
  Font id = cv__load_font(display, gc, d, 1);
  EXPECT_EQ(id, first->fid);
  XGCValues v;
  XGetGCValues(display, gc, GCFont, &v);
  EXPECT_EQ(v.font, first->fid);
  EXPECT_EQ(cv__get_font_struct(display, id), first);
  XFreeGC(display, gc);

  // The default font stands in for no description and for unknown ids.
  XFontStruct *dflt = UtLoadBestFont(display, "", 1);
  ASSERT_NE(dflt, nullptr);
  EXPECT_EQ(UtLoadBestFont(display, "XDefault", 1), dflt);
  EXPECT_EQ(UtFontIdToFontStruct(display, 12345), dflt);
}

TEST_F(FontMatch, TextSize) {
  Font id = cv__load_font(display, nullptr, "Adobe/Courier/Bold/Roman/Normal/18", 1);
  ASSERT_NE(id, 0u);
  XFontStruct *fs = cv__get_font_struct(display, id);
  int lb = -1, asc = -1, w = -1, h = -1;
  get_font_size(display, "Hey, jog", id, &lb, &asc, &w, &h);
  EXPECT_EQ(w, XTextWidth(fs, "Hey, jog", 8));
  EXPECT_GT(asc, 0);
  EXPECT_GT(h, asc) << "the descent of g and j counts";
  for (const char *empty : {"", static_cast<const char *>(nullptr)}) {
    get_font_size(display, empty, id, &lb, &asc, &w, &h);
    EXPECT_EQ(lb + asc + w + h, 0);
    EXPECT_EQ(asc, 0);
  }
}

}  // namespace
