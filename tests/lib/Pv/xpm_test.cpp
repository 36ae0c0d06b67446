// XPM reader: ppmtoxpm's files against their source (8-bit and 24-bit
// pictures), the text rules (comments, quoted strings, keys, tokens with
// blanks), colour types, the colour resolver without a display, and
// truncation at every offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvcolordb.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using pvtest::tool;
using testkit::TempDir;
using testkit::write_file;

// Runs LoadXPM on files from ppmtoxpm and on small texts built by xpm(), then compares colours,
// picture type and colour type, or the refusal. Colour names go through the global pvXpmResolver:
// some tests swap in fakeDatabase, which falls back to XPMResolveColor, and TearDown puts the
// default back so that no later test inherits the swap. load() always writes t.xpm, the name that
// the reader's note starts with.
class XpmTest : public ::testing::Test {
 protected:
  void TearDown() override { pvXpmResolver = XPMResolveColor; }
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  int load(const std::string &text, Record &rec) { return LoadXPM(save("t.xpm", text).c_str(), &rec); }
  TempDir dir;
};

// Names a test resolver knows, as a colour database would.
int fakeDatabase(const char *spec, unsigned char rgb[3]) {
  struct {
    const char *name;
    Rgb c;
  } names[] = {{"red", {255, 0, 0}}, {"black", {0, 0, 0}}, {"white", {255, 255, 255}}, {"grey50", {127, 127, 127}}};
  // The match is exact, case included. Anything else, such as "#ff0000", goes on to the real
  // resolver, so number forms are still tested with its code.
  for (auto &n : names)
    if (strcmp(spec, n.name) == 0) {
      rgb[0] = static_cast<unsigned char>(n.c.r), rgb[1] = static_cast<unsigned char>(n.c.g);
      rgb[2] = static_cast<unsigned char>(n.c.b);
      return 1;
    }
  return XPMResolveColor(spec, rgb);
}

TEST_F(XpmTest, PpmtoxpmFilesAgainstTheirSource) {
  struct Case {
    int colours, type;
  } cases[] = {{2, PIC8}, {256, PIC8}, {400, PIC24}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colours);
    Picture src = pvtest::colourPicture(41, 29, c.colours > 256 ? 256 : c.colours, 8);
    // The generator is asked for 256 colours at most. Setting red to 0 or 1 by turns lets one
    // green and blue pair occur as two colours, which takes the total past 256. The 400 in the
    // table only selects this branch.
    if (c.colours > 256)  // more colours than a map holds
      for (size_t i = 0; i < src.rgb.size(); i += 3) src.rgb[i] = static_cast<unsigned char>((i / 3) % 2 ? 1 : 0);
    // With -hexonly the tool writes colours as numbers, so the comparison does not depend on a
    // colour name database.
    std::string bytes = tool({"ppmtoxpm", "-hexonly", save("s.ppm", src.ppm())});
    std::string path = save("s.xpm", bytes);
    Record rec;
    ASSERT_EQ(LoadXPM(path.c_str(), &rec), 1);
    EXPECT_EQ(rec.type, c.type);
    pvtest::expectSame(rec, src);
    EXPECT_EQ(rec.normw, 41);
    EXPECT_EQ(rec.saveFormat, PVS_XPM);
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_EQ(std::string(rec.fullDesc), "Xpm v3 Pixmap (" + std::to_string(bytes.size()) + " bytes)");
    EXPECT_EQ(std::string(rec.shortDesc), "41x29 Xpm.");
    // Through detection and the reader table, without a display.
    Record again;
    // The same file is read again by PVreadFile, which has to recognise the format itself before
    // it can give the same picture.
    ASSERT_EQ(PVreadFile(path.c_str(), &again), 1);
    pvtest::expectSame(again, src);
  }
}

// Builds the C text of an XPM: values, colour lines, then rows, each as a quoted string with a
// comma after it. Nothing is escaped, so a quote inside an argument ends the string early, which
// the failure table uses on purpose. The text in `between` goes in unquoted after the values, as a
// comment would.
std::string xpm(const std::string &values, const std::vector<std::string> &colours,
                const std::vector<std::string> &rows, const std::string &between = "") {
  std::string s = "/* XPM */\nstatic char *t[] = {\n\"" + values + "\",\n" + between;
  for (const std::string &c : colours) s += "\"" + c + "\",\n";
  for (const std::string &r : rows) s += "\"" + r + "\",\n";
  return s + "};\n";
}

TEST_F(XpmTest, TextAndColourRulesTable) {
  pvXpmResolver = fakeDatabase;
  // Expected values worth tracing: "#f08" puts each digit in the high half of its byte, giving f0,
  // 00, 80, while "rgb:ff/8/0" scales by digit count, so 8 becomes 8 * 255 / 15 = 136. With two
  // characters a pixel the row "a  a" splits into "a " and " a", so blanks belong to the tokens.
  // An unknown name gives grey 0x80 and the load still succeeds.
  struct Case {
    const char *name;
    std::string file;
    std::vector<Rgb> pixels;  // the first row
  } cases[] = {
      {"comment between values and colours",
       xpm("2 1 2 1", {"a c #ff0000", "b c #0000ff"}, {"ab"}, "/* a comment \"with a quote\" */\n"),
       {{255, 0, 0}, {0, 0, 255}}},
      {"/* inside a string is pixel data",
       xpm("2 1 2 1", {"/ c #00ff00", "* c #ffffff"}, {"/*"}), {{0, 255, 0}, {255, 255, 255}}},
      // The transparent colour is a keyword of the format, taken in any case.
      {"None", xpm("1 1 1 1", {"a c None"}, {"a"}), {{0xB2, 0xC0, 0xDC}}},
      {"none", xpm("1 1 1 1", {"a c none"}, {"a"}), {{0xB2, 0xC0, 0xDC}}},
      {"NONE", xpm("1 1 1 1", {"a c NONE"}, {"a"}), {{0xB2, 0xC0, 0xDC}}},
      {"none beside a colour", xpm("2 1 2 1", {"a c none", "b c red"}, {"ab"}), {{0xB2, 0xC0, 0xDC}, {255, 0, 0}}},
      {"a name that only starts as none", xpm("1 1 1 1", {"a c nonesuch"}, {"a"}), {{0x80, 0x80, 0x80}}},
      {"unknown name", xpm("1 1 1 1", {"a c nosuchcolour"}, {"a"}), {{0x80, 0x80, 0x80}}},
      {"m then c: c wins", xpm("1 1 1 1", {"a m black c red"}, {"a"}), {{255, 0, 0}}},
      {"c then m: c ends the line", xpm("1 1 1 1", {"a c red m black"}, {"a"}), {{255, 0, 0}}},
      {"s then m", xpm("1 1 1 1", {"a s thing m white"}, {"a"}), {{255, 255, 255}}},
      {"tokens with blanks", xpm("2 1 2 2", {"a  c #010203", " a c #040506"}, {"a  a"}), {{1, 2, 3}, {4, 5, 6}}},
      {"4-bit hex digits as the server reads them", xpm("1 1 1 1", {"a c #f08"}, {"a"}), {{0xf0, 0, 0x80}}},
      {"rgb: form", xpm("1 1 1 1", {"a c rgb:ff/8/0"}, {"a"}), {{255, 136, 0}}},
      {"tabs between pairs", xpm("1 1 1 1", {"a\tc\t#0a0b0c"}, {"a"}), {{10, 11, 12}}},
      // A token given twice: the later line wins, whatever the token's length.
      {"one character twice", xpm("2 1 3 1", {"a c #010101", "b c #020202", "a c #030303"}, {"ab"}),
       {{3, 3, 3}, {2, 2, 2}}},
      {"two characters twice", xpm("2 1 3 2", {"ab c #010101", "ba c #020202", "ab c #030303"}, {"abba"}),
       {{3, 3, 3}, {2, 2, 2}}},
      {"three characters twice", xpm("2 1 3 3", {"abc c #010101", "cba c #020202", "abc c #030303"}, {"abccba"}),
       {{3, 3, 3}, {2, 2, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    for (size_t x = 0; x < c.pixels.size(); x++) EXPECT_EQ(rec.at(static_cast<int>(x), 0), c.pixels[x]) << x;
  }
}

// Without a display names come from the X colour database file, in any
// case; a name it does not hold is the unknown grey; numbers are read.
TEST_F(XpmTest, NoDisplayNamesFromTheColourDatabase) {
  // With a display open, names could be resolved by the server, and the file written below would
  // not be what is tested.
  ASSERT_EQ(theDisp, nullptr);
  // Each entry is three decimal numbers, then the name, with varied blanks and tabs between them.
  // A name may itself hold a blank, and a line starting with "!" is a comment.
  write_file(dir.file("rgb.txt"), "! a test database\n  1   2   3\t\tred\n 40 50 60\t\tnavy blue\n");
  PVsetColorDbPath(dir.file("rgb.txt").c_str());
  Record rec;
  ASSERT_EQ(load(xpm("4 1 4 1", {"a c red", "b c #102030", "c c RED", "d c navy"}, {"abcd"}), rec), 1);
  // The path is global, so it is reset once the load is done; the checks below need only the
  // record.
  PVsetColorDbPath(nullptr);
  EXPECT_EQ(rec.at(0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(rec.at(1, 0), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(rec.at(2, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(rec.at(3, 0), (Rgb{0x80, 0x80, 0x80})) << "'navy' is not 'navy blue'";
}

TEST_F(XpmTest, ColourTypesAndDepthTable) {
  pvXpmResolver = fakeDatabase;
  // Black with white alone counts as black and white; a grey beside them makes it greyscale, and
  // one real colour makes it full colour, whatever its place in the list.
  struct Case {
    std::vector<std::string> colours;
    int ctype;
  } cases[] = {
      {{"a c black", "b c white"}, PV_BWDITHER},
      {{"a c black", "b c white", "c c grey50"}, PV_GREYSCALE},
      {{"a c black", "b c grey50", "c c red"}, PV_FULLCOLOR},
      {{"a c red", "b c black"}, PV_FULLCOLOR},
  };
  for (const Case &c : cases) {
    Record rec;
    // Uses every colour once: three colours give the row "abc" and the values "3 1 3 1". This
    // relies on the table naming its tokens a, b, c in order.
    std::string row(c.colours.size(), 'a');
    for (size_t i = 0; i < row.size(); i++) row[i] = static_cast<char>('a' + i);
    std::string values = std::to_string(row.size()) + " 1 " + std::to_string(c.colours.size()) + " 1";
    ASSERT_EQ(load(xpm(values, c.colours, {row}), rec), 1);
    EXPECT_EQ(rec.colorType, c.ctype) << c.colours.size();
  }
  // 256 and 257 are the two sides of the limit for an 8-bit colour map.
  for (int n : {256, 257}) {
    std::vector<std::string> colours;
    std::string row;
    char tok[8], col[32];
    for (int i = 0; i < n; i++) {
      // The last letter keeps tokens unique past 255: entry 0 is "00y" and entry 256 is "00z".
      // Both have the colour 00, 07, 09, so 257 lines hold just 256 different colours and PIC24 is
      // still expected: the number of colour lines decides, not the number of distinct colours.
      snprintf(tok, sizeof tok, "%02x%c", i & 255, i > 255 ? 'z' : 'y');
      snprintf(col, sizeof col, "%s c #%02x%02x%02x", tok, i & 255, 7, 9);
      colours.push_back(col);
      row += tok;
    }
    Record rec;
    ASSERT_EQ(load(xpm(std::to_string(n) + " 1 " + std::to_string(n) + " 3", colours, {row}), rec), 1);
    EXPECT_EQ(rec.type, n > 256 ? PIC24 : PIC8) << n;
    EXPECT_EQ(rec.at(n - 1, 0), (Rgb{(n - 1) & 255, 7, 9}));
  }
}

TEST_F(XpmTest, FailuresTable) {
  // Four valid numbers followed by blanks, 87 characters in all, so the length is what gets it
  // refused.
  std::string long_values = "1 1 1 1" + std::string(80, ' ');
  // Each file breaks one rule. "1 1 1" leaves the characters per pixel at 0. The row of two
  // strings has the three characters it needs, but the string ends after the first. The huge
  // sizes, 10000000000 pixels and 2000000000 colours, must be turned down from the header, since
  // so short a file cannot hold them.
  struct Case {
    const char *name;
    std::string file;
  } cases[] = {
      {"values text of 80 characters", xpm(long_values, {"a c #000000"}, {"a"})},
      {"no colours", xpm("1 1 0 1", {}, {"a"})},
      {"missing values count as 0", xpm("1 1 1", {"a c #000000"}, {"a"})},
      {"8 characters a pixel do not fit the token field", xpm("1 1 1 8", {"abcdefgh c #000000"}, {"abcdefgh"})},
      {"a token without a colour", xpm("1 1 1 1", {"a s thing"}, {"a"})},
      {"a pixel of no colour line", xpm("2 1 1 1", {"a c #000000"}, {"ab"})},
      {"a two-character pixel of no colour line", xpm("2 1 1 2", {"aa c #000000"}, {"aaab"})},
      {"fewer rows than the height", xpm("1 3 1 1", {"a c #000000"}, {"a"})},
      {"a row shorter than the width", xpm("3 2 1 1", {"a c #000000"}, {"aa", "aaa"})},
      {"a row of two strings", xpm("3 1 1 1", {"a c #000000"}, {"a\" \"aa"})},
      {"more pixels than the file could hold", xpm("100000 100000 1 1", {"a c #000000"}, {"a"})},
      {"more colours than the file could hold", xpm("1 1 2000000000 1", {"a c #000000"}, {"a"})},
      {"no quoted string", "/* XPM */\nnothing here\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    EXPECT_EQ(load(c.file, rec), 0);
    EXPECT_EQ(rec.pixels, nullptr);
  }
  // The reader's note, at a non-zero debug level.
  DEBUG = 1;
  Record rec;
  testing::internal::CaptureStdout();
  // Repeats the table's pixel without a colour line, this time for its note; the return value was
  // checked above.
  load(xpm("2 1 1 1", {"a c #000000"}, {"ab"}), rec);
  testing::internal::GetCapturedStdout();
  DEBUG = 0;
  EXPECT_EQ(std::string(GetISTR(1)), "t.xpm:  Can't map resolve into colormap");
}

TEST_F(XpmTest, TruncationAtEveryOffset) {
  // Mixes the parts a cut can fall in: a comment, two-character tokens, the None keyword and a
  // line with an s key before its c key.
  std::string file = xpm("3 2 3 2", {"aa c #ff0000", "bb c None", "cc s x c #00ff00"}, {"aabbcc", "ccbbaa"},
                         "/* colours */\n");
  for (size_t cut = 0; cut < file.size(); cut++) {
    Record rec;
    int ok = load(file.substr(0, cut), rec);
    if (!ok) {
      EXPECT_EQ(rec.pixels, nullptr) << cut;
    }
    // The picture is whole only once its last pixel is in.
    if (cut < file.rfind("aa")) {
      EXPECT_EQ(ok, 0) << cut;
    }
  }
}

}  // namespace
