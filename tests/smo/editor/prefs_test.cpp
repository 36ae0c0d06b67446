// Reading the editor's preferences file: every line of the file format, and
// what a damaged or hostile file must not do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/pathfile.h"
#include "smo/editor/smoedit.h"
#include "tests/support/testkit.h"

namespace {

SmoPrefs read(const std::string &text) {
  SmoPrefs p;
  SMOprefsInit(&p);
  SMOprefsText(&p, text.data(), text.size());
  return p;
}

TEST(Prefs, ALineAloneChangesOnlyItsSetting) {
  const SmoPrefs p = read("SNAP TO GRID: true\n");
  EXPECT_EQ(p.snap, 1);
  EXPECT_EQ(p.show, -1);
  EXPECT_EQ(p.confirm, -1);
  EXPECT_EQ(p.compat, -1);
  EXPECT_EQ(p.virt_width, -1);
  EXPECT_FALSE(p.have_grid_width);
  EXPECT_FALSE(p.have_screen);
  for (int set : p.custom_set) EXPECT_EQ(set, 0);
}

TEST(Prefs, AWrittenFileReadsBack) {
  const SmoPrefs p = read(
      "DISPLAYWIDTH: 1280\nDISPLAYHEIGHT: 1024\nGRIDW: 8\nGRIDH: 12\nSHOW GRID: FALSE\nSNAP TO GRID: TRUE\n"
      "CONFIRM CLEAR: FALSE\nCROSS PLATFORM AUTHORING: TRUE\nSCREEN COLOR: 65535,32768,0\n\n"
      "CUSTOM COLOR #0: 1,2,3\nCUSTOM COLOR #15: 65535,65535,65535\n");
  EXPECT_EQ(p.virt_width, 1280);
  EXPECT_EQ(p.virt_height, 1024);
  EXPECT_STREQ(p.grid_width, "8");
  EXPECT_STREQ(p.grid_height, "12");
  EXPECT_EQ(p.show, 0);
  EXPECT_EQ(p.snap, 1);
  EXPECT_EQ(p.confirm, 0);
  EXPECT_EQ(p.compat, 1);
  ASSERT_TRUE(p.have_screen);
  EXPECT_EQ(p.screen[0], 65535);
  EXPECT_EQ(p.screen[1], 32768);
  EXPECT_EQ(p.screen[2], 0);
  EXPECT_TRUE(p.custom_set[0]);
  EXPECT_EQ(p.custom[0][2], 3);
  EXPECT_TRUE(p.custom_set[15]);
  EXPECT_FALSE(p.custom_set[1]);
}

TEST(Prefs, LinesAreMatchedByTheFirstNameTheyContain) {
  struct Case {
    const char *line;
    const char *width;   // grid width text taken, or null
    int snap;
  } cases[] = {
      {"GRIDWIDTH: 8", "8", -1},           // read as a GRIDW line
      {"GRIDW: 12a", nullptr, -1},         // not a number
      {"GRIDW: ", nullptr, -1},            // empty
      {"GRIDW: 0", nullptr, -1},           // no cell
      {"GRIDW: 1", nullptr, -1},           // below 2
      {"GRIDW: 123456789012345678901234567890", nullptr, -1},   // longer than the field
      {"GRIDW:8", nullptr, -1},            // no blank: no word
      {"snap to grid: true", nullptr, -1}, // names are matched as written
      {"SNAP TO GRID: yes", nullptr, 0},
      {"SNAP TO GRID:", nullptr, -1},
  };
  for (const Case &c : cases) {
    const SmoPrefs p = read(std::string(c.line) + "\n");
    if (c.width) {
      EXPECT_TRUE(p.have_grid_width) << c.line;
      EXPECT_STREQ(p.grid_width, c.width) << c.line;
    } else {
      EXPECT_FALSE(p.have_grid_width) << c.line;
    }
    EXPECT_EQ(p.snap, c.snap) << c.line;
  }
}

TEST(Prefs, DisplaySizesAreKeptWithinTheEditorsRange) {
  struct Case {
    const char *text;
    int width, height;
  } cases[] = {
      {"DISPLAYWIDTH: 100\nDISPLAYHEIGHT: 5000\n", 200, 2000},
      {"DISPLAYWIDTH: -7\nDISPLAYHEIGHT: 99999999999999999999\n", 200, 2000},
      {"DISPLAYWIDTH: 640\nDISPLAYHEIGHT: 480\n", 640, 480},
      {"DISPLAYWIDTH: x\nDISPLAYHEIGHT:\n", -1, -1},
  };
  for (const Case &c : cases) {
    const SmoPrefs p = read(c.text);
    EXPECT_EQ(p.virt_width, c.width) << c.text;
    EXPECT_EQ(p.virt_height, c.height) << c.text;
  }
}

TEST(Prefs, CustomColoursOutsideTheSixteenEntriesAreIgnored) {
  const SmoPrefs p = read(
      "CUSTOM COLOR #16: 1,2,3\nCUSTOM COLOR #-1: 1,2,3\nCUSTOM COLOR #99999999999: 1,2,3\n"
      "CUSTOM COLOR #3: 65535,-5,70000\nCUSTOM COLOR #4: 1,2\nCUSTOM COLOR #: 1,2,3\n");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.custom_set[i], i == 3 ? 1 : 0) << i;
  EXPECT_EQ(p.custom[3][0], 65535);
  EXPECT_EQ(p.custom[3][1], 0);
  EXPECT_EQ(p.custom[3][2], 65535);
}

TEST(Prefs, LongLinesAreReadInPiecesOfAtMost127Characters) {
  // The second piece of an over-long line is read as a line of its own.
  const std::string pad(127, 'x');
  const SmoPrefs p = read(pad + "SNAP TO GRID: TRUE\n" + std::string("GRIDH: 16"));
  EXPECT_EQ(p.snap, 1);
  EXPECT_TRUE(p.have_grid_height);
  EXPECT_STREQ(p.grid_height, "16");
  // Bytes that are no text at all change nothing.
  const std::string junk("\0\xff\n:\n#\n", 7);
  const SmoPrefs q = read(junk);
  EXPECT_EQ(q.snap, -1);
}

// The file lives in the user's home directory; only a user without one
// keeps it in the directory the path file gives for variable files.
TEST(Prefs, TheFileLivesInTheHomeDirectory) {
  testkit::TempDir dir;
  const std::string vars = dir.file("vars");
  std::filesystem::create_directory(vars);
  testkit::write_file(dir.file("p.pth"), "@_VARIABLE_PATH\n" + vars + "\n");
  cvResetPathTable();
  ASSERT_EQ(cvLoadPathFile(dir.file("p.pth").c_str()), 1);
  const char *old = std::getenv("HOME");
  const std::string saved = old ? old : "";
  struct Case {
    const char *home;   // null: not set
    std::string file;
  } cases[] = {
      {"/home/ann", "/home/ann/SmartObject.info"},
      {"/home/ann/", "/home/ann/SmartObject.info"},
      {"", vars + "/SmartObject.info"},
      {nullptr, vars + "/SmartObject.info"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.home ? c.home : "(unset)");
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    EXPECT_EQ(std::string(SMOprefsPath()), c.file);
  }
  if (old) setenv("HOME", saved.c_str(), 1);
  cvResetPathTable();
}

}  // namespace
