// The text utilities of the rich-text control: the paragraphs around the
// selection or caret, the plain byte search and the (empty) word search.
#include <string>

#include "tests/text/richkit.h"
#include "text/wyseinput.h"

using richkit::Control;

namespace {

TEST(WyseTextUtilities, ParagraphAroundTheSelectionOrCaret) {
  struct Case {
    const char *text;
    unsigned caret, sel_start, sel_end;
    unsigned start, end;
  } cases[] = {
      {"abc", 1, WYSE_NONE, WYSE_NONE, 0, 3},        // one paragraph without a closing mark: all of it
      {"ab\rcd\ref", 4, WYSE_NONE, WYSE_NONE, 3, 6},  // with its closing mark
      {"ab\rcd\ref", 3, WYSE_NONE, WYSE_NONE, 3, 6},
      {"ab\rcd\ref", 0, WYSE_NONE, WYSE_NONE, 0, 3},
      {"ab\rcd", 5, WYSE_NONE, WYSE_NONE, 3, 5},      // the caret at the end
      {"ab\rcd\ref", 0, 1, 4, 0, 6},                  // a selection over two paragraphs
  };
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, k.text);
    c->caret = static_cast<unsigned short>(k.caret);
    c->sel_start = static_cast<unsigned short>(k.sel_start);
    c->sel_end = static_cast<unsigned short>(k.sel_end);
    unsigned s = 0, e = 0;
    GetParagraph(c, &s, &e);
    EXPECT_EQ(s, k.start) << k.text << " at " << k.caret;
    EXPECT_EQ(e, k.end) << k.text << " at " << k.caret;
  }
}

TEST(WyseTextUtilities, QuickSearch) {
  struct Case {
    const char *text;
    unsigned start;
    const char *s;
    long at;
  } cases[] = {
      {"abcabc", 0, "abc", 0}, {"abcabc", 1, "abc", 3}, {"abcabc", 4, "abc", -1},   // longer than the rest
      {"abc", 0, "abd", -1},   {"a\rb", 0, "\rb", 1},   {"abc", 2, "", 2},
  };
  for (const Case &k : cases) {
    std::string t = k.text;
    EXPECT_EQ(QuickSearch(t.c_str(), k.start, static_cast<unsigned>(t.size()), k.s, static_cast<unsigned>(std::strlen(k.s))),
              k.at)
        << k.text << " " << k.s;
  }
}

// The control has no search of whole words: every word, found in the text
// or not, from any start, gives -1, and its message answers "not found".
TEST(WyseTextUtilities, WordSearchFindsNothing) {
  struct Case {
    const char *word;
    unsigned start;
  } cases[] = {
      {"cd", 0},       // a whole word of the text
      {"ab", 0},       // the text's first word, at the start
      {"ab", 6},       // its last word, from where it stands
      {"b", 0},        // part of a word
      {"zz", 0},       // not in the text
      {"", 0},         // no word
      {nullptr, 0},    // no text at all
      {"ab", 0xFFFF},  // a start beyond the text
  };
  Control c;
  richkit::set_text(c, "ab\rcd\rab");
  for (const Case &k : cases) {
    const std::string what = std::string(k.word ? k.word : "(null)") + " from " + std::to_string(k.start);
    EXPECT_EQ(WordSearch(k.word, k.start), -1) << what;
    EXPECT_EQ(WysEditProc(c, 1121, k.start, reinterpret_cast<long>(k.word)), 0xFFFFFFFFL) << what;
  }
}

}  // namespace
