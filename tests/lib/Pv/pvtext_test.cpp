// The text windows' text without a display: the line scan, the size label's
// line count, text rows with spelled-out bytes and horizontal scrolling,
// dump rows, the mode switch keeping its place, the help text, and a
// compressed file read through a temporary copy that does not stay.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvtext.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/support/testkit.h"

namespace {

TextViewWindow with(const std::string &text) {
  TextViewWindow tv{};
  tv.textData = text.data();
  tv.textLength = static_cast<long>(text.size());
  EXPECT_EQ(PVscanText(&tv), 1);
  return tv;
}

std::string row(const TextViewWindow &tv, int line, int skip, int n) {
  std::vector<char> out(n + 1);
  PVtextRow(&tv, line, skip, n, out.data());
  return out.data();
}

std::string dump(const TextViewWindow &tv, int r, int skip, int n) {
  std::vector<char> out(n + 1);
  PVdumpRow(&tv, r, skip, n, out.data());
  return out.data();
}

TEST(TextScan, LinesLongestLineAndDumpRows) {
  struct Case {
    std::string text;
    int starts, lines, longest, hexRows;
  } cases[] = {
      {"ab\ncd", 3, 2, 2, 1},
      {"ab\ncd\n", 4, 2, 2, 1},         // the empty last line is not counted
      {"", 0, 0, 0, 0},                  // no text
      {"\tx\r\n", 3, 1, 11, 1},          // tab to 8, x, carriage return 2 columns
      {std::string(17, 'a'), 2, 1, 17, 2},
      {"\x1b\xe9", 2, 1, 6, 1},
  };
  for (const Case &c : cases) {
    TextViewWindow tv = with(c.text);
    EXPECT_EQ(tv.lineStartCount, c.starts) << c.text;
    EXPECT_EQ(PVtextLines(&tv), c.lines) << c.text;
    EXPECT_EQ(tv.longestLine, c.longest) << c.text;
    EXPECT_EQ(tv.hexRows, c.hexRows) << c.text;
    free(tv.lineStarts);
  }
}

TEST(TextRows, SpelledOutBytesTabsAndSkippedColumns) {
  const std::string text = "abcdefg\tX\n\x1b\xe9z\r\nlast";
  TextViewWindow tv = with(text);
  struct Case {
    int line, skip, n;
    const char *want;
  } cases[] = {
      {0, 0, 12, "abcdefg X   "},  // the tab at column 7 takes one column
      {0, 7, 4, " X  "},           // also when the columns before it are skipped
      {0, 8, 2, "X "},
      {1, 0, 10, "^[\\351z   "},  // the carriage return takes no column
      {1, 1, 4, "[\\35"},          // skipping into a '^' pair
      {1, 3, 3, "351"},            // and into an octal group
      {2, 0, 6, "last  "},
      {3, 0, 3, "   "},            // past the last line
      {-1, 0, 3, "   "},
  };
  for (const Case &c : cases) EXPECT_EQ(row(tv, c.line, c.skip, c.n), c.want) << c.line << " from " << c.skip;
  free(tv.lineStarts);
}

TEST(TextRows, DumpRowsOfSeventeenBytes) {
  std::string text = "0123456789abcdef";
  text += '\x1b';
  TextViewWindow tv = with(text);
  ASSERT_EQ(tv.hexRows, 2);
  EXPECT_EQ(dump(tv, 0, 0, 80),
            "0x00000000: 30 31 32 33 34 35 36 37 - 38 39 61 62 63 64 65 66  0123456789abcdef ");
  // One byte, 15 groups of three blanks, two blanks in place of "- ".
  EXPECT_EQ(dump(tv, 1, 0, 80), "0x00000010: 1b " + std::string(7 * 3, ' ') + "  " + std::string(8 * 3, ' ') + " ." +
                                    std::string(15, ' ') + " ");
  EXPECT_EQ(dump(tv, 0, 12, 5), "30 31");
  EXPECT_EQ(dump(tv, 2, 0, 4), "    ");
  // 0xe9 and 0x1b both show as '.' in the dump.
  const std::string high = "\xe9\x1b";   // the window points into it
  TextViewWindow hi = with(high);
  EXPECT_EQ(dump(hi, 0, 63, 3), ".. ");
  free(tv.lineStarts);
  free(hi.lineStarts);
}

TEST(TextRows, SwitchingToTheDumpAndBackKeepsThePlace) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + " of the text\n";
  TextViewWindow tv = with(text);
  tv.rowsShown = 10;
  tv.columnsShown = 40;
  tv.vScroll.val = 50;
  PVtextMode(&tv, 1);
  EXPECT_EQ(tv.showHex, 1);
  EXPECT_EQ(tv.vScroll.val, static_cast<int>(tv.lineStarts[50] / 16));
  PVtextMode(&tv, 0);
  EXPECT_EQ(tv.showHex, 0);
  // The line holding the first byte of that dump row: line 50 or the one
  // before it.
  EXPECT_GE(tv.vScroll.val, 49);
  EXPECT_LE(tv.vScroll.val, 50);
  free(tv.lineStarts);
}

TEST(KeyHelp, SameTextTwiceInItsBuffer) {
  long n1 = 0, n2 = 0;
  const char *t1 = PVkeyHelpText(&n1);
  const std::string first(t1, static_cast<size_t>(n1));
  const char *t2 = PVkeyHelpText(&n2);
  const std::string second(t2, static_cast<size_t>(n2));
  EXPECT_EQ(first, second);
  EXPECT_LT(n1, 10240);
  EXPECT_EQ(first.rfind("PV Mouse and Keyboard Usage\n" + std::string(27, '=') + "\n", 0), 0u);
  for (const char *h : {"Part 1:  Mouse Usage in the Image Window", "Part 1a:  Mouse Usage in Selection Rectangle",
                        "Part 2:  Normal Keyboard Equivalents", "Part 2a:  Image Window Keys"}) {
    EXPECT_NE(first.find(std::string(h) + "\n" + std::string(strlen(h), '-') + "\n"), std::string::npos) << h;
  }
  EXPECT_NE(first.find("The following keys can *only* be used inside the image window."), std::string::npos);
  // Shown not owned: a close leaves it alone.
  ShowKeyHelp();
  TextViewWindow *tv = PVtextWindow(0);
  EXPECT_EQ(tv->ownsText, 0);
  EXPECT_EQ(std::string(tv->titleText), "PV Help");
  EXPECT_EQ(anyTextUp, 1);
}

std::vector<std::string> entries(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

std::string said;
int remember(const char *text, const char **, int) {
  said = text ? text : "";
  return 0;
}

TEST(TextViewFile, CompressedFileLeavesNoTemporaryCopy) {
  testkit::TempDir files, tmp;
  snprintf(tmpdir, sizeof tmpdir, "%s", tmp.path().c_str());
  const std::string plain = files.file("notes.txt");
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + " of the notes\n";
  testkit::write_file(plain, text);
  testkit::RunResult r = testkit::run({pvtest::which("compress"), "-f", plain});
  ASSERT_EQ(r.status, 0) << r.err;
  TextView((plain + ".Z").c_str());
  TextViewWindow *tv = PVtextWindow(0);
  ASSERT_EQ(tv->textLength, static_cast<long>(text.size()));
  EXPECT_EQ(std::string(tv->textData, static_cast<size_t>(tv->textLength)), text);
  EXPECT_EQ(std::string(tv->titleText), "File: 'notes.txt.Z'");
  EXPECT_EQ(tv->ownsText, 1);
  EXPECT_EQ(entries(tmp.path()), std::vector<std::string>{});

  // Failures are told and show nothing new.
  pvPopUpHook = remember;
  const std::string empty = files.file("empty");
  testkit::write_file(empty, "");
  struct Case {
    std::string path, said;
  } cases[] = {
      {empty, "File '" + empty + "' contains no data.  (Zero length file.)"},
      {files.file("none"), "Couldn't open '" + files.file("none") + "':  No such file or directory"},
      {files.path(), "File '" + files.path() + "' contains no data.  (Zero length file.)"},
  };
  for (const Case &c : cases) {
    said.clear();
    TextView(c.path.c_str());
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(tv->textLength, static_cast<long>(text.size()));
  }
  pvPopUpHook = nullptr;
}

}  // namespace

namespace {

// The comments window takes the picture's comment as it stands (not owned)
// with the file's base name as its title; without a comment, 0 bytes and 0
// lines.
TEST(Comments, ThePictureCommentAndItsTitle) {
  testkit::TempDir d;
  testkit::write_file(d.file("c.ppm"), "P6\n8 8\n255\n" + std::string(192, '\x50'));
  pvtest::tool({"convert", d.file("c.ppm"), "-set", "comment", "two lines\nof comment", d.file("c.gif")});
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  ASSERT_EQ(PVreadFile(d.file("c.gif").c_str(), &pi), 1);
  ASSERT_NE(pi.comment, nullptr);
  picComments = pi.comment;
  snprintf(fullfname, sizeof fullfname, "%s", d.file("c.gif").c_str());
  OpenCommentText();
  TextViewWindow *tv = PVtextWindow(1);
  EXPECT_EQ(commentUp, 1);
  EXPECT_EQ(std::string(tv->textData, static_cast<size_t>(tv->textLength)), "two lines\nof comment");
  EXPECT_EQ(tv->ownsText, 0);
  EXPECT_EQ(PVtextLines(tv), 2);
  EXPECT_EQ(std::string(tv->titleText), "File: 'c.gif'");

  free(pi.comment);
  free(pi.pixels);
  picComments = nullptr;
  fullfname[0] = '\0';
  ChangeCommentText();
  EXPECT_EQ(tv->textLength, 0);
  EXPECT_EQ(PVtextLines(tv), 0);
  EXPECT_EQ(std::string(tv->titleText), "<no file loaded>");
  CloseCommentText();
  EXPECT_EQ(commentUp, 0);
}

}  // namespace
