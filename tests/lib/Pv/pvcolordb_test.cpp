// The X colour database read from its file: one line at a time (fields,
// ranges, blanks, comments), a whole database (case, the first of equal
// names), and pvtool's lookups against the database X itself serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Pv/formats/pvcolordb.h"
#include "tests/support/testkit.h"

namespace {

TEST(ColorDb, Lines) {
  struct Case {
    const char *line;
    int ok;
    unsigned char r, g, b;
    const char *name;
  } cases[] = {
      {"255 250 250\t\tsnow", 1, 255, 250, 250, "snow"},
      {"  0   0 128\t\tnavy blue  \r", 1, 0, 0, 128, "navy blue"},
      {"0 0 0 a", 1, 0, 0, 0, "a"},
      {"! 1 2 3 comment", 0, 0, 0, 0, ""},
      {"", 0, 0, 0, 0, ""},
      {"   \t", 0, 0, 0, 0, ""},
      {"1 2 3", 0, 0, 0, 0, ""},          // no name
      {"1 2 3   \t", 0, 0, 0, 0, ""},     // blanks only
      {"1 2 red", 0, 0, 0, 0, ""},        // a number missing
      {"256 0 0 red", 0, 0, 0, 0, ""},    // out of range
      {"0 0 99999999999999999999 red", 0, 0, 0, 0, ""},
      {"-1 0 0 red", 0, 0, 0, 0, ""},
      {"1 2 3red", 0, 0, 0, 0, ""},       // no blank before the name
      {"1,2,3 red", 0, 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    unsigned char rgb[3] = {9, 9, 9};
    std::string name;
    ASSERT_EQ(PVcolorDbLine(c.line, std::string(c.line).size(), rgb, &name), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{c.r, c.g, c.b}));
    EXPECT_EQ(name, c.name);
  }
  // A line of any length.
  const std::string longName(100000, 'x');
  const std::string line = "1 2 3 " + longName;
  unsigned char rgb[3];
  std::string name;
  ASSERT_EQ(PVcolorDbLine(line.data(), line.size(), rgb, &name), 1);
  EXPECT_EQ(name, longName);
}

TEST(ColorDb, ADatabaseByNameFirstListedWins) {
  const std::string text = "1 1 1 Red\n2 2 2 red\n\n! x\n3 3 3 blue\n4 4 4 BLUE\r\n5 5 5";
  const std::vector<PvNamedColor> db = PVcolorDbParse(text.data(), text.size());
  ASSERT_EQ(db.size(), 2u);
  EXPECT_EQ(db[0].name, "blue");
  EXPECT_EQ(db[0].rgb[0], 3);
  EXPECT_EQ(db[1].name, "red");
  EXPECT_EQ(db[1].rgb[0], 1);
}

TEST(ColorDb, LookupsReadTheFileOnce) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("rgb.txt"), "10 20 30 Dark Thing\n40 50 60 navy\n");
  PVsetColorDbPath(dir.file("rgb.txt").c_str());
  unsigned char rgb[3];
  EXPECT_EQ(PVlookupColorName("NAVY", rgb), 1);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{40, 50, 60}));
  EXPECT_EQ(PVlookupColorName("dark thing", rgb), 1);
  EXPECT_EQ(PVlookupColorName("darkthing", rgb), 0) << "blanks count";
  EXPECT_EQ(PVlookupColorName("", rgb), 0);
  testkit::write_file(dir.file("rgb.txt"), "1 1 1 navy\n");
  EXPECT_EQ(PVlookupColorName("navy", rgb), 1);
  EXPECT_EQ(rgb[0], 40) << "read on first use only";
  PVsetColorDbPath(dir.file("missing.txt").c_str());
  EXPECT_EQ(PVlookupColorName("navy", rgb), 0);
  PVsetColorDbPath(nullptr);
}

}  // namespace
