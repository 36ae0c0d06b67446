// The load and save dialog's text rules without a display: the name field's
// keys and visible slice, Tab completion, the listing, tilde expansion and
// the output name; and the PostScript dialog's page arithmetic.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvdialog.h"
#include "tests/support/testkit.h"

namespace {

// Keys typed into a field holding `start` with the cursor at its end.
struct KeyCase {
  const char *start;
  std::string keys;
  const char *text;  // the field afterwards
  int cursor;
  int refused;  // how many of the keys were refused
};

TEST(DirNameEdit, KeysOfTheNameField) {
  const KeyCase cases[] = {
      {"", "pic.gif", "pic.gif", 7, 0},
      // Blanks and bars belong to commands only.
      {"", "my file", "myfile", 6, 1},
      {"ab", "|", "ab", 2, 1},
      {"", "| lpr -P x", "| lpr -P x", 10, 0},
      {"", "!cat|x", "!cat|x", 6, 0},
      {"", " a", "a", 1, 1},
      // Ctrl-A to the start, then a blank at the start is refused.
      {"|lpr", "\001 ", "|lpr", 0, 1},
      // Moving and deleting past either end is refused.
      {"ab", "\006", "ab", 2, 1},
      {"ab", "\001\002", "ab", 0, 1},
      {"ab", "\001\004", "b", 0, 0},
      {"ab", "\004", "ab", 2, 1},
      {"abc", "\002\002\013", "a", 1, 0},
      {"abc", "\025", "", 0, 0},
      {"abc", "\010\177", "a", 1, 0},
      {"", "\010", "", 0, 1},
      {"abc", "\002\005x", "abcx", 4, 0},
      {"abc", "\001\006x", "axbc", 2, 0},
      // Not editing keys.
      {"a", "\t\r\n\033\030", "a", 1, 5},
  };
  for (const KeyCase &c : cases) {
    DirNameField f;
    f.text = c.start;
    f.cur = static_cast<int>(f.text.size());
    int refused = 0;
    for (char k : c.keys) refused += DirNameEdit(&f, static_cast<unsigned char>(k)) != 0;
    EXPECT_EQ(f.text, c.text) << c.start << " + " << c.keys;
    EXPECT_EQ(f.cur, c.cursor) << c.start << " + " << c.keys;
    EXPECT_EQ(refused, c.refused) << c.start << " + " << c.keys;
  }
}

TEST(DirNameEdit, NothingPastTheLongestName) {
  DirNameField f;
  for (int i = 0; i < DIR_NAME_MAX; i++) ASSERT_EQ(DirNameEdit(&f, 'a'), 0);
  EXPECT_EQ(DirNameEdit(&f, 'b'), -1);
  EXPECT_EQ(f.text.size(), static_cast<size_t>(DIR_NAME_MAX));
}

// A name with its directories may be as long as a path: 300 characters
// and a suffix are all kept, none cut without a word.
TEST(DirNameEdit, ANameAsLongAsAPathIsKeptWhole) {
  DirNameField f;
  const std::string typed = std::string(300, 'L') + ".gif";
  for (char c : typed) ASSERT_EQ(DirNameEdit(&f, c), 0);
  EXPECT_EQ(f.text, typed);
  EXPECT_GE(DIR_NAME_MAX, PATH_MAX - 1);
}

int tenEach(const char *, int n) { return 10 * n; }

TEST(DirNameView, TheSliceKeepsTheCursorAndFits) {
  DirNameField f;
  f.text = std::string(40, 'x');  // 400 pixels
  f.cur = 40;
  DirNameView(&f, tenEach);
  EXPECT_EQ(f.en, 40);
  EXPECT_EQ(f.st, 15);  // 25 characters: 250 pixels, the most that fit in 252
  f.cur = 0;
  DirNameView(&f, tenEach);
  EXPECT_EQ(f.st, 0);
  EXPECT_EQ(f.en, 25);
  f.text = "short";
  f.cur = 5;
  f.st = 0;
  f.en = 0;
  DirNameView(&f, tenEach);
  EXPECT_EQ(f.st, 0);
  EXPECT_EQ(f.en, 5);
}

std::vector<std::string> entries(std::initializer_list<const char *> names) {
  std::vector<std::string> v;
  for (const char *n : names) v.push_back(n);
  return v;
}

TEST(CompleteDirFName, Cases) {
  struct {
    std::vector<std::string> list;
    const char *typed, *after;
    int result;
  } cases[] = {
      {entries({" pic1.gif", " pic2.gif"}), "pic", "pic", 2},
      {entries({" pic1.gif", " pic2.gif"}), "p", "pic", 2},
      {entries({" other", " picture.gif"}), "pic", "picture.gif", 1},
      {entries({" pic1.gif", " pic2.gif"}), "q", "q", 0},
      {entries({" pic1.gif"}), "", "", 0},
      {entries({" pic1.gif"}), "|pic", "|pic", 0},
      {entries({" pic1.gif"}), "~pic", "~pic", 0},
      {entries({" pic1.gif"}), "a/pic", "a/pic", 0},
      {entries({"dsub", " subx"}), "s", "sub", 2},
  };
  for (auto &c : cases) {
    std::string name = c.typed;
    EXPECT_EQ(CompleteDirFName(&name, c.list), c.result) << c.typed;
    EXPECT_EQ(name, c.after) << c.typed;
  }
}

TEST(DirSearchEntry, FoundOrLastProbed) {
  const auto list = entries({" a", "db", " c", " d", " e"});
  EXPECT_EQ(DirSearchEntry(list, "b"), 1);
  EXPECT_EQ(DirSearchEntry(list, "e"), 4);
  EXPECT_GE(DirSearchEntry(list, "bb"), 1);
  EXPECT_LE(DirSearchEntry(list, "bb"), 2);
  EXPECT_EQ(DirSearchEntry({}, "a"), -1);
}

TEST(DirReadEntries, TypesSortingAndWhatIsSkipped) {
  testkit::TempDir d;
  testkit::write_file(d.file("b.gif"), "x");
  testkit::write_file(d.file("Z.ppm"), "x");
  testkit::write_file(d.file("run"), "x");
  chmod(d.file("run").c_str(), 0755);
  mkdir(d.file("sub").c_str(), 0755);
  mkdir(d.file(".pvpics").c_str(), 0755);
  mkfifo(d.file("pipe").c_str(), 0644);
  ASSERT_EQ(symlink("sub", d.file("lnk").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", d.file("dead").c_str()), 0);
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  std::vector<std::string> got;
  bool truncated = true;
  ASSERT_EQ(DirReadEntries(&got, false, false, &truncated), 1);
  EXPECT_FALSE(truncated);
  // Plain byte order of the names; links followed; a dead link unexamined.
  EXPECT_EQ(got, entries({"d..", " Z.ppm", " b.gif", " dead", "dlnk", "fpipe", "xrun", "dsub"}));
  ASSERT_EQ(DirReadEntries(&got, true, true, &truncated), 1);
  EXPECT_EQ(got, entries({" Z.ppm", " b.gif", " dead", " lnk", " pipe", " run", " sub"}));
  ASSERT_EQ(chdir(old), 0);
}

TEST(DirReadEntries, StopsAtTheMostEntries) {
  testkit::TempDir d;
  for (int i = 0; i < DIR_MAX_ENTRIES + 10; i++) testkit::write_file(d.file('f' + std::to_string(i)), "");
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(d.path().c_str()), 0);
  std::vector<std::string> got;
  bool truncated = false;
  ASSERT_EQ(DirReadEntries(&got, true, true, &truncated), 1);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(got.size(), static_cast<size_t>(DIR_MAX_ENTRIES));
  ASSERT_EQ(chdir(old), 0);
}

TEST(Globify, HomeUsersAndWhatDoesNotFit) {
  const char *home = getenv("HOME");
  const std::string keep = home ? home : "";
  setenv("HOME", "/home/someone", 1);
  struct {
    const char *in, *out;
    int result;
  } cases[] = {
      {"~", "/home/someone", 0},
      {"~/pics/a.gif", "/home/someone/pics/a.gif", 0},
      {"~root/x", "/root/x", 0},
      {"~no-such-user-here/x", "~no-such-user-here/x", 1},
      {"plain/~x", "plain/~x", 0},
      {"", "", 0},
  };
  for (auto &c : cases) {
    std::string p = c.in;
    EXPECT_EQ(Globify(&p), c.result) << c.in;
    EXPECT_EQ(p, c.out) << c.in;
  }
  // A home and a rest that together cannot be a path are refused whole.
  std::string longRest = "~/" + std::string(PATH_MAX, 'a');
  const std::string before = longRest;
  EXPECT_EQ(Globify(&longRest), 1);
  EXPECT_EQ(longRest, before);
  unsetenv("HOME");
  std::string bare = "~/x";
  EXPECT_EQ(Globify(&bare), 0);
  EXPECT_EQ(bare, "./x");
  if (home) setenv("HOME", keep.c_str(), 1);
}

TEST(DirFullName, CommandsAbsoluteAndRelativeNames) {
  setenv("HOME", "/h", 1);
  EXPECT_EQ(DirFullName("| lpr", "/d/"), "| lpr");
  EXPECT_EQ(DirFullName("!cat", "/d/"), "!cat");
  EXPECT_EQ(DirFullName("/abs/a.gif", "/d/"), "/abs/a.gif");
  EXPECT_EQ(DirFullName("~/a.gif", "/d/"), "/h/a.gif");
  EXPECT_EQ(DirFullName("a.gif", "/d/"), "/d/a.gif");
  // No bound on the length: a long directory and name stay whole.
  const std::string dir = "/" + std::string(1500, 'd') + "/";
  EXPECT_EQ(DirFullName(std::string(255, 'n'), dir).size(), dir.size() + 255);
}

TEST(PSDialog, MaxOnLetterForSixFortyByFourEighty) {
  PSDialogState s;
  PSSetPaper(&s, 0, 0);
  PSMax(&s, 640, 480);
  EXPECT_EQ(s.wdial, 84);
  EXPECT_EQ(s.hdial, 84);
  EXPECT_DOUBLE_EQ(s.width, 7.467);  // 640 / 72 x 0.84
  EXPECT_DOUBLE_EQ(s.height, 5.6);
  // Centred.
  EXPECT_NEAR(s.posx, 0.517, 0.0011);
  EXPECT_DOUBLE_EQ(s.posy, 2.7);
}

TEST(PSDialog, PaperPositionsAndClamping) {
  PSDialogState s;
  PSSetPaper(&s, 1, 1);  // A4 landscape
  EXPECT_DOUBLE_EQ(s.pageW, 11.693);
  EXPECT_DOUBLE_EQ(s.pageH, 8.268);
  EXPECT_DOUBLE_EQ(s.scale, 200 / 11.693);
  PSSetPaper(&s, 0, 0);
  s.wdial = s.hdial = 100;
  PSComputeSize(&s, 144, 72);  // 2 x 1 inches
  EXPECT_DOUBLE_EQ(s.width, 2);
  EXPECT_DOUBLE_EQ(s.height, 1);
  PSOrigin(&s);
  EXPECT_DOUBLE_EQ(s.posx, 0);
  EXPECT_DOUBLE_EQ(s.posy, 10);
  // Far to the left: half of the picture may leave the page, no more.
  s.posx = -50;
  s.posy = 50;
  PSComputeSize(&s, 144, 72);
  EXPECT_DOUBLE_EQ(s.posx, -1);
  EXPECT_DOUBLE_EQ(s.posy, 10.5);
  PSCenter(&s);
  EXPECT_DOUBLE_EQ(s.posx, 3.25);
  EXPECT_DOUBLE_EQ(s.posy, 5);
}

TEST(PSDialog, Resources) {
  PSDialogState s;
  testing::internal::CaptureStderr();
  PSApplyResources(&s, "A4", "LandScape", 300);
  EXPECT_EQ(s.paper, 1);
  EXPECT_EQ(s.landscape, 1);
  EXPECT_EQ(s.wdial, 24);
  EXPECT_EQ(s.hdial, 24);
  PSApplyResources(&s, "letter", "sideways", 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.paper, 1);
  EXPECT_EQ(s.wdial, 24);
  EXPECT_NE(err.find("unknown 'pspaper' value:  letter\n\tValid choices:  8.5x11 A4 B5 A3 8.5x14 11x17 4x5 35mm\n"),
            std::string::npos);
  EXPECT_NE(err.find("unknown 'psorient' value:  sideways\n\tValid choices:  portrait landscape\n"), std::string::npos);
}

}  // namespace
