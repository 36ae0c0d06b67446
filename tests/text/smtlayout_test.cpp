// Smart-text line layout with fixed-width stand-in fonts (smtkit.h): word
// ends, line breaks, truncated words, pads of the four alignments and line
// heights of the three spacings.
#include <gtest/gtest.h>

#include <string>

#include "tests/text/smtkit.h"
#include "text/smtlayout.h"

namespace {

// A block whose text is read from `lines` (statements included).
struct Text {
  SmartTextBlock b{};
  explicit Text(const std::string &lines, int alignment = SMT_ALIGN_LEFT) {
    smtkit::install();
    std::FILE *f = smtkit::open_bytes(lines + "\n*TextBlockEnd\n");
    RUNSMT_ReadTxtBlkFromFile(f, "*TextBlockStart[]", &b);
    std::fclose(f);
    b.alignment = alignment;
  }
  ~Text() { RUNSMT_FreeTxtBlk(&b); }
  SmartTextLine line(int start, int width) {
    SmartTextLine l;
    EXPECT_EQ(EditMgr_GetOneLinesInfo(start, &b, &l, width), 1);
    return l;
  }
};

TEST(SmtWords, WordEnds) {
  struct Case {
    std::string text;
    int index, end;
  } cases[] = {
      {"ab  cd", 0, 3},     // carries its trailing spaces
      {"  ab", 0, 1},       // leading spaces are a word of their own
      {"ab\rcd", 0, 2},     // a CR ends the word
      {"abc", 1, 2},        // the last character
      {"abc", 3, 2},        // past the end: the index less one
      {"ab\\[Big;0;-1]cd", 0, 1},   // a change of attributes
  };
  for (const Case &c : cases) {
    Text t(c.text);
    EXPECT_EQ(EditMgr_FindWordEnd(c.index, &t.b), c.end) << c.text;
  }
}

TEST(SmtLines, BreaksBeforeAWordThatDoesNotFit) {
  Text t("aaa bbb ccc");
  SmartTextLine l = t.line(0, 50);
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(l.last, 7);
  EXPECT_EQ(l.width, 48);       // trailing space included
  EXPECT_EQ(l.spaces, 1);       // less the trailing one
  EXPECT_EQ(l.ascent, 8);
  EXPECT_EQ(l.descent, 2);
  l = t.line(8, 50);
  EXPECT_EQ(l.first, 8);
  EXPECT_EQ(l.last, 10);
  SmartTextLine none;
  EXPECT_EQ(EditMgr_GetOneLinesInfo(11, &t.b, &none, 50), 0);
}

TEST(SmtLines, PadOfEachAlignment) {
  struct Case {
    int alignment, pad;
  } cases[] = {{SMT_ALIGN_LEFT, 2}, {SMT_ALIGN_CENTER, 1}, {SMT_ALIGN_RIGHT, 2}, {SMT_ALIGN_JUSTIFY, 2}};
  for (const Case &c : cases) {
    Text t("aaa bbb ccc", c.alignment);
    EXPECT_EQ(t.line(0, 50).pad, c.pad) << c.alignment;
  }
  // Justified: the spare room shared among the inner spaces.
  Text j("a b c d eeeeeeeeee", SMT_ALIGN_JUSTIFY);
  SmartTextLine l = j.line(0, 60);   // "a b c d " is 48 wide, three inner spaces
  EXPECT_EQ(l.spaces, 3);
  EXPECT_EQ(l.pad, 4);
  // One word: nothing to stretch.
  Text one("abc", SMT_ALIGN_JUSTIFY);
  EXPECT_EQ(one.line(0, 60).pad, 0);
}

TEST(SmtLines, CrEndsTheLineAndIsNotStretched) {
  Text t("ab cd\r\nef", SMT_ALIGN_JUSTIFY);
  ASSERT_EQ(std::string(t.b.text), "ab cd\ref");
  SmartTextLine l = t.line(0, 200);
  EXPECT_EQ(l.last, 5);
  EXPECT_EQ(l.spaces, 0);
  EXPECT_EQ(l.pad, 0);
  EXPECT_EQ(t.line(6, 200).first, 6);
}

TEST(SmtLines, WideWordsAreCutIntoPiecesNarrowerThanTheWidth) {
  Text t("abcdefghij");
  SmartTextLine l = t.line(0, 25);
  EXPECT_EQ(l.last, 3);         // 4 characters: 24 < 25
  EXPECT_EQ(l.width, 24);
  EXPECT_EQ(t.line(4, 25).last, 7);
  // A single character wider than the width stands alone.
  Text w("\\[Wide;0;-1]xy");
  EXPECT_EQ(w.line(0, 30).last, 0);
  EXPECT_EQ(w.line(1, 30).last, 1);
  // A word exactly as wide as the room fits.
  Text e("abcde");
  EXPECT_EQ(e.line(0, 30).last, 4);
}

TEST(SmtLines, MixedFontsRaiseAscentAndDescent) {
  Text t("ab\\[Big;0;-1]cd");
  SmartTextLine l = t.line(0, 200);
  EXPECT_EQ(l.ascent, 11);
  EXPECT_EQ(l.descent, 3);
  EXPECT_EQ(l.width, 2 * 6 + 2 * 10);
}

TEST(SmtLines, LineHeights) {
  SmartTextLine l{};
  l.ascent = 11;
  l.descent = 3;
  EXPECT_EQ(EditMgr_GetLineHeight(SMT_SPACING_SINGLE, &l), 14);
  EXPECT_EQ(EditMgr_GetLineHeight(SMT_SPACING_ONE_HALF, &l), 21);
  EXPECT_EQ(EditMgr_GetLineHeight(SMT_SPACING_DOUBLE, &l), 28);
}

TEST(SmtLines, PreviousLineTakesWholeWordsBackwards) {
  Text t("aaa bbb ccc");
  SmartTextLine l;
  ASSERT_EQ(EditMgr_GetPrevLineInfo(10, &t.b, &l, 50), 1);
  EXPECT_EQ(l.first, 4);
  EXPECT_EQ(l.last, 10);
  EXPECT_EQ(l.width, 42);
}

}  // namespace
