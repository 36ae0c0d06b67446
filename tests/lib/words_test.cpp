// Word lookups against the word tables the build made from data/words.txt,
// and the colour conversions.
#include "lib/words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/i18n.h"
#include "tests/support/testkit.h"
#include "tools/wordtab.h"

namespace {

using Lookup = int (*)(const char *);

class Words : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a list the first call loads the word tables only.
    std::string uid = testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid";
    GetI18NFiles(nullptr, 0, uid.c_str());
    ASSERT_NE(_cvVerbs.data, nullptr) << "the word tables did not load from " << uid;
  }
};

// A table made of the given words, in place of one of the five while a test
// runs.
class SwappedTable {
 public:
  SwappedTable(WordTable *slot, const std::vector<std::pair<std::string, int>> &words) : slot_(slot), saved_(*slot) {
    image_ = wordtab::build_trie(words);
    *slot = WordTable{reinterpret_cast<unsigned char *>(image_.data()), image_.size()};
  }
  ~SwappedTable() { *slot_ = saved_; }

 private:
  WordTable *slot_;
  WordTable saved_;
  std::string image_;
};

TEST_F(Words, LookupsIgnoreCaseAndMatchWholeWordsOnly) {
  struct {
    Lookup lookup;
    const char *word;
    int id;
  } cases[] = {
      {LIB_ColorStringToID, "Red", 4},
      {LIB_ColorStringToID, "RED", 4},
      {LIB_ColorStringToID, "red", 4},
      {LIB_ColorStringToID, "rEd", 4},
      {LIB_GetVerbID, "Yes", 264},
      {LIB_GetVerbID, "Yes No", 265},          // a word that continues another
      {LIB_GetVerbID, "YES NO CANCEL", 266},
      {LIB_GetVerbID, "Yes No Cancel,2", 0},   // a stored word followed by more
      {LIB_GetVerbID, "Yes No Canc", 0},       // a prefix of a stored word
      {LIB_GetVerbID, "Full", 0},              // a prefix of several
      {LIB_GetVerbID, "Full Size", 153},       // a blank, stored escaped
      {LIB_GetVerbID, "full  size", 0},
      {LIB_GetVerbID, "Upper Left", 253},
      {LIB_GetVerbID, "ani", 102},             // further words of an id
      {LIB_GetVerbID, "Animation", 102},
      {LIB_GetVerbID, "cvo", 357},
      {LIB_GetVerbID, "zzz", 0},
      {LIB_GetVerbID, "purple", 0},            // a colour is no verb
      {LIB_ObjPropValStringToID, "Hand1", 6176},              // a digit inside a word
      {LIB_ObjPropValStringToID, "bottom_left_corner", 6153}, // an underscore
      {LIB_ObjPropValStringToID, "Size NESW", 6236},
      {LIB_ObjPropValStringToID, "True", 6113},
      {LIB_ObjPropValStringToID, "XDefault", 6269},
      {LIB_ObjPropValStringToID, "default", 6051},
      {LIB_ObjPropertyStringToID, "X", 4130},  // a word of one letter
      {LIB_ObjPropertyStringToID, "Xy", 0},
      {LIB_ObjPropertyStringToID, "Visible", 4123},
      {LIB_ObjEventStringToID, "Button1Up", 8011},
      {LIB_ObjEventStringToID, "AppButton1Up", 8043},
      {LIB_ColorStringToID, "Lt Gray", 10},
      {LIB_ColorStringToID, "ltgray", 10},
      {LIB_ColorStringToID, "1red", 0},        // a word must start with a letter
      {LIB_ColorStringToID, " red", 0},
      {LIB_ColorStringToID, "_red", 0},
      {LIB_ColorStringToID, "", 0},
      {LIB_ColorStringToID, nullptr, 0},
      {LIB_ColorStringToID, "\xe9t\xe9", 0},
  };
  for (const auto &c : cases) EXPECT_EQ(c.lookup(c.word), c.id) << (c.word ? c.word : "(null)");
  EXPECT_EQ(LIB_IsValidColor("Navy"), 1);
  EXPECT_EQ(LIB_IsValidColor("Blueish"), 0);
}

TEST(WordLookUp, AWordStartingWithADigitOrABlankIsRefusedEvenWhenStored) {
  // Region of "a" holding, byte by byte, the words "1up" (id 99) and
  // " up" (id 98) as literal nodes, and "ab" (id 97).
  std::vector<unsigned char> t(58, 0);
  auto node = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) t.push_back(static_cast<unsigned char>(b));
  };
  t[4] = 58;                             // region of "a" starts after the header
  node({0x80 | 0x40 | 31, '1'});         // "1", a later sibling follows its subtree
  node({20});                            //   "u"
  node({15 | 0x20, 99, 0});              //     "p", word 99
  node({0x80 | 0x40 | 31, ' '});         // " "
  node({20});                            //   "u"
  node({15 | 0x20, 98, 0});              //     "p", word 98
  node({0x80 | 0});                      // "a"
  node({1 | 0x20, 97, 0});               //   "b", word 97
  t[2] = static_cast<unsigned char>(t.size());
  WordTable table{t.data(), t.size()};
  EXPECT_EQ(WordLookUp(&table, "ab"), 97);   // the table itself is sound
  EXPECT_EQ(WordLookUp(&table, "1up"), 0);
  EXPECT_EQ(WordLookUp(&table, " up"), 0);
  EXPECT_EQ(WordLookUp(&table, "up"), 0);
  EXPECT_EQ(WordLookUp(&table, "a1up"), 0);
}

TEST_F(Words, EveryWordOfTheSourceTableFindsItsId) {
  auto entries = wordtab::read_table(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/words.txt");
  const WordTable *tables[] = {&_cvColors, &_cvVerbs, &_cvProps, &_cvPropVals, &_cvEvents};
  int words = 0, text_only = 0;
  for (const auto &e : entries) {
    if (wordtab::text_only(e.id)) {
      // Display texts only: the value table does not hold them.
      for (const std::string &w : e.words) EXPECT_EQ(WordLookUp(&_cvPropVals, w.c_str()), 0) << w;
      ++text_only;
      continue;
    }
    const WordTable *t = tables[wordtab::table_of(e.id)];
    for (const std::string &w : e.words) {
      EXPECT_EQ(WordLookUp(t, w.c_str()), e.id) << w;
      std::string upper = w;
      for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(WordLookUp(t, upper.c_str()), e.id) << upper;
      ++words;
    }
    EXPECT_EQ(WordLookUp(t, (e.words[0] + "#").c_str()), 0) << e.words[0];
  }
  EXPECT_EQ(entries.size() - text_only, 1043u);   // every id of the five ranges
  EXPECT_EQ(text_only, 3);                        // TopLevel, Popup, Centered
  EXPECT_GT(words, 1043);
}

TEST_F(Words, ColourIdsOutsideTheirRangeAreNoColours) {
  SwappedTable t(&_cvColors, {{"crimson", 30}, {"ink", 1}, {"white", 3}});
  EXPECT_EQ(WordLookUp(&_cvColors, "crimson"), 30);
  EXPECT_EQ(LIB_ColorStringToID("crimson"), 0);
  EXPECT_EQ(LIB_ColorStringToID("ink"), 0);
  EXPECT_EQ(LIB_IsValidColor("crimson"), 0);
  EXPECT_EQ(LIB_ColorStringToID("white"), 3);
  // Not a colour, so read as numbers: none.
  EXPECT_EQ(LIB_ColorStringToValue("crimson"), 0u);
}

TEST_F(Words, ColourValues) {
  struct {
    const char *text;
    std::uint32_t value;
  } cases[] = {
      {"255,128,0", 0x80FF},
      {"300,0,0", 0x12C},          // a field over 255 runs into the next byte
      {"0,0,255", 0xFF0000},
      {" 1 , 2x , 3", 0x030201},   // everything but digits is passed over
      {"1,2,3,4", 0x220201},       // only the first two commas divide
      {"7", 7},                    // missing fields count 0
      {"", 0},
      {"Red", 0x0000FF},
      {"blue", 0xFF0000},
      {"Lt Red", 0x8080FF},
      {"Silver", 0xC0C0C0},
  };
  for (const auto &c : cases) EXPECT_EQ(LIB_ColorStringToValue(c.text), c.value) << c.text;
  EXPECT_EQ(LIB_ColorStringToValue(nullptr), 0u);
  EXPECT_EQ(LIB_ColorIDToValue(1), 0u);
  EXPECT_EQ(LIB_ColorIDToValue(25), 0u);
  EXPECT_EQ(LIB_ColorIDToValue(2), 0u);
  EXPECT_EQ(LIB_ColorIDToValue(5), 0x00FF00u);
  EXPECT_EQ(LIB_ColorIDToValue(24), 0xC0C0C0u);
}

TEST_F(Words, TextsOfIdsOutsideATablesRangeAreEmpty) {
  char buffer[64] = "x";
  EXPECT_EQ(LIB_ObjPropertyIDToString(3999, buffer), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "x");
  EXPECT_EQ(LIB_ObjEventIDToString(8066, buffer), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "x");
  EXPECT_EQ(LIB_ObjPropValIDToString(6282, buffer), 0);
  EXPECT_STREQ(buffer, "");
  std::strcpy(buffer, "x");
  LIB_VerbToString(374, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(Words, EmptyAndDamagedTablesKnowNoWordAndStayInside) {
  WordTable empty;
  EXPECT_EQ(WordLookUp(&empty, "red"), 0);
  EXPECT_EQ(WordLookUp(nullptr, "red"), 0);

  // Every shortened copy of a real table, and copies with their header
  // offsets pointing past the end: lookups give an id or 0, and read only
  // the bytes they are given (an exact-size heap copy each time).
  const char *probes[] = {"yes", "yes no cancel", "full size", "upper left", "zoom out", "abort retry ignore"};
  std::string image(reinterpret_cast<const char *>(_cvVerbs.data), _cvVerbs.size);
  for (std::size_t n = 0; n <= image.size(); ++n) {
    std::vector<unsigned char> copy(image.begin(), image.begin() + static_cast<long>(n));
    WordTable t{copy.data(), copy.size()};
    for (const char *w : probes) {
      int id = WordLookUp(&t, w);
      if (n == image.size()) EXPECT_NE(id, 0) << w;
      else EXPECT_TRUE(id == 0 || id == LIB_GetVerbID(w)) << w << " at " << n;
    }
  }
  for (std::size_t at : {std::size_t{2}, std::size_t{4 + 2 * 24}, std::size_t{4 + 2 * 25}, std::size_t{56}}) {
    std::vector<unsigned char> copy(image.begin(), image.end());
    copy[at] = 0xff;
    copy[at + 1] = 0xff;
    WordTable t{copy.data(), copy.size()};
    for (const char *w : probes) WordLookUp(&t, w);
  }
}

}  // namespace
