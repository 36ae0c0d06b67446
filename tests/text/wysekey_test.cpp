// Keys of the rich-text control on a headless control laid out with a
// stand-in font: every character 10 pixels wide, lines 20 pixels high.
// GoogleTest before the X headers: X defines None as a macro.
#include "tests/text/richkit.h"

#include <Xm/Xm.h>

#include <string>

#include "text/inputmask.h"
#include "text/wyseinput.h"

using richkit::Control;
using richkit::lay_out;

namespace {

long key(WyseEdit *ed, unsigned keysym, unsigned short mods = 0) {
  WyseMsgMods = mods;
  long r = WysEditProc(ed, 256, keysym, 0);
  WyseMsgMods = 0;
  return r;
}

std::string selection(const WyseEdit *ed) {
  if (ed->sel_start == WYSE_NONE) return "none";
  return std::to_string(ed->sel_start) + "-" + std::to_string(ed->sel_end);
}

// Three lines: "aaaa bbbb cccc " wraps before "dddd eeee", a paragraph mark
// ends that line and "xyz" is the last.
const std::string THREE = "aaaa bbbb cccc dddd eeee\rxyz";

TEST(WyseKeys, CaretMoves) {
  struct Case {
    unsigned from, keysym;
    unsigned short mods;
    unsigned to;
  } cases[] = {
      {17, WYSE_K_HOME, 0, 15},
      {17, WYSE_K_END, 0, 24},   // before the paragraph mark
      {2, WYSE_K_END, 0, 14},    // before the space the line wraps at
      {26, WYSE_K_END, 0, 28},   // the last line ends at the text's end
      {17, WYSE_K_HOME, WYSE_MOD_CONTROL, 0},
      {17, WYSE_K_END, WYSE_MOD_CONTROL, 28},
      {17, WYSE_K_LEFT, 0, 16},
      {0, WYSE_K_LEFT, 0, 0},
      {17, WYSE_K_RIGHT, 0, 18},
      {28, WYSE_K_RIGHT, 0, 28},
      {17, WYSE_K_UP, 0, 2},     // same x on the line above
      {2, WYSE_K_DOWN, 0, 17},
      {17, WYSE_K_DOWN, 0, 27},
      {27, WYSE_K_DOWN, 0, 27},  // the text moves up a line under the caret
      {3, WYSE_K_UP, 0, 0},      // the top line of an unscrolled text
      {0, WYSE_K_UP, 0, 0},
  };
  for (const Case &k : cases) {
    Control c;
    lay_out(c, THREE);
    c->caret = static_cast<unsigned short>(k.from);
    key(c, k.keysym, k.mods);
    EXPECT_EQ(c->caret, k.to) << "key " << std::hex << k.keysym << std::dec << " from " << k.from;
    EXPECT_EQ(c->sel_start, WYSE_NONE);
  }
  // A text that cannot scroll: Down on its last line goes to the line's end.
  Control c;
  lay_out(c, "abc");
  c->caret = 1;
  key(c, WYSE_K_DOWN);
  EXPECT_EQ(c->caret, 3);
  EXPECT_EQ(c->top_line, 0);
}

TEST(WyseKeys, ControlMovesByWords) {
  struct Case {
    unsigned from, keysym, to;
  } cases[] = {
      {2, WYSE_K_RIGHT, 6}, {6, WYSE_K_RIGHT, 8}, {5, WYSE_K_LEFT, 2}, {1, WYSE_K_LEFT, 0}, {0, WYSE_K_RIGHT, 3},
  };
  for (const Case &k : cases) {
    Control c;
    lay_out(c, "ab cd ef");
    c->caret = static_cast<unsigned short>(k.from);
    key(c, k.keysym, WYSE_MOD_CONTROL);
    EXPECT_EQ(c->caret, k.to) << "from " << k.from;
  }
}

TEST(WyseKeys, ShiftExtendsTheSelection) {
  Control c;
  lay_out(c, THREE);
  c->caret = 2;
  for (int i = 0; i < 3; ++i) key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
  EXPECT_EQ(selection(c), "2-5");
  ASSERT_NE(c->highlight, nullptr);   // shown inverted
  key(c, WYSE_K_LEFT, WYSE_MOD_SHIFT);
  EXPECT_EQ(selection(c), "2-4");
  key(c, WYSE_K_DOWN, WYSE_MOD_SHIFT);   // from the caret at 4 to 19 on the next line
  EXPECT_EQ(selection(c), "2-19");
  key(c, WYSE_K_HOME, WYSE_MOD_SHIFT);
  EXPECT_EQ(selection(c), "15-19");
  key(c, WYSE_K_END, WYSE_MOD_SHIFT | WYSE_MOD_CONTROL);
  EXPECT_EQ(selection(c), "15-28");
  // A move without Shift ends the selection and its highlight.
  key(c, WYSE_K_LEFT);
  EXPECT_EQ(selection(c), "none");
  EXPECT_EQ(c->highlight, nullptr);
  EXPECT_EQ(c->caret, 27);
  // Without the editable flag no key does anything.
  WysEditProc(c, 1072, 1, 0);
  key(c, WYSE_K_LEFT, WYSE_MOD_SHIFT);
  EXPECT_EQ(c->caret, 27);
}

TEST(WyseKeys, OnlyDeletingKeysTakeTheSelectionWithThem) {
  struct Case {
    unsigned keysym;
    const char *text, *selection;
  } cases[] = {
      {WYSE_K_SHIFT_L, "abcdef", "1-4"},
      {0xFFE2 /* right Shift */, "abcdef", "1-4"},
      {WYSE_K_CONTROL_L, "abcdef", "1-4"},
      {0xFFBE /* F1 */, "abcdef", "1-4"},
      {0xFFB5 /* keypad 5 */, "abcdef", "1-4"},
      {WYSE_K_DELETE, "aef", "none"},
      {WYSE_K_BACKSPACE, "aef", "none"},
      {WYSE_K_RETURN, "aef", "none"},
      {0x20, "aef", "none"},
  };
  for (const Case &k : cases) {
    Control c;
    lay_out(c, "abcdef");
    c->caret = 1;
    for (int i = 0; i < 3; ++i) key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
    ASSERT_EQ(selection(c), "1-4");
    key(c, k.keysym);
    EXPECT_EQ(richkit::text(c), k.text) << std::hex << k.keysym;
    EXPECT_EQ(selection(c), k.selection) << std::hex << k.keysym;
  }
}

TEST(WyseKeys, EditingKeys) {
  WyseClearClipboard();
  Control c;
  lay_out(c, "abc\rde");
  key(c, WYSE_K_BACKSPACE);   // at 0 with nothing selected: nothing
  EXPECT_EQ(richkit::text(c), "abc\rde");
  c->caret = 2;
  key(c, WYSE_K_BACKSPACE);
  EXPECT_EQ(richkit::text(c), "ac\rde");
  EXPECT_EQ(c->caret, 1);
  key(c, WYSE_K_DELETE);
  EXPECT_EQ(richkit::text(c), "a\rde");
  EXPECT_NE(c->flags & WYSE_F_MODIFIED, 0);
  // Insert toggles overwriting; a paragraph mark is never overwritten.
  key(c, WYSE_K_INSERT);
  EXPECT_EQ(c->flags & WYSE_F_INSERT, 0);
  WysEditProc(c, 258, 'X', 0);
  WysEditProc(c, 258, 'Y', 0);
  EXPECT_EQ(richkit::text(c), "aXY\rde");
  key(c, WYSE_K_INSERT);
  EXPECT_NE(c->flags & WYSE_F_INSERT, 0);
  // Shift+Delete cuts, Control+Insert copies, Shift+Insert pastes.
  c->caret = 0;
  key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
  key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
  key(c, WYSE_K_DELETE, WYSE_MOD_SHIFT);
  EXPECT_EQ(richkit::text(c), "Y\rde");
  c->caret = 4;
  key(c, WYSE_K_INSERT, WYSE_MOD_SHIFT);
  EXPECT_EQ(richkit::text(c), "Y\rdeaX");
  WysEditProc(c, 1093, 0, 2);   // what came in was the selection
  key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
  key(c, WYSE_K_INSERT, WYSE_MOD_CONTROL);
  EXPECT_EQ(richkit::text(c), "Y\rdeaX");
  WysEditProc(c, 1093, 0, 0);   // the caret to 0, nothing selected
  key(c, WYSE_K_INSERT, WYSE_MOD_SHIFT);
  EXPECT_EQ(richkit::text(c), "dY\rdeaX");
}

// Ten lines of "lineN" in a view three lines high.
std::string ten_lines() {
  std::string s;
  for (int i = 0; i < 10; ++i) s += "line" + std::to_string(i) + (i < 9 ? "\r" : "");
  return s;
}

TEST(WyseKeys, ScrollingByLinesAndPages) {
  Control c;
  lay_out(c, ten_lines(), 60);
  ASSERT_EQ(c->lines, 3);
  EXPECT_EQ(c->first_visible, 0);
  const int L = static_cast<int>(c->text.used);

  c->caret = 14;   // on the third line
  key(c, WYSE_K_DOWN);
  EXPECT_EQ(c->top_line, 1);
  EXPECT_EQ(c->first_visible, 6);
  EXPECT_EQ(c->caret, 20);
  key(c, WYSE_K_NEXT);   // down by the lines shown less one
  EXPECT_EQ(c->top_line, 3);
  EXPECT_EQ(c->first_visible, 18);
  key(c, WYSE_K_PRIOR);
  EXPECT_EQ(c->top_line, 0);
  EXPECT_EQ(c->caret, 0);
  key(c, WYSE_K_PRIOR);   // at the top: nothing
  EXPECT_EQ(c->top_line, 0);
  key(c, WYSE_K_END, WYSE_MOD_CONTROL);   // the caret's end scrolls into view
  EXPECT_EQ(c->caret, L);
  EXPECT_EQ(c->end_laid_out, L);
  EXPECT_EQ(c->top_line, 7);
  key(c, WYSE_K_NEXT);    // everything laid out: nothing
  EXPECT_EQ(c->top_line, 7);
  key(c, WYSE_K_HOME, WYSE_MOD_CONTROL);
  EXPECT_EQ(c->top_line, 0);
  EXPECT_EQ(c->first_visible, 0);
}

TEST(WyseKeys, TypingPastTheLastVisibleLineScrollsOneLine) {
  Control c;
  lay_out(c, "one\rtwo\rthree", 40);   // two lines shown
  ASSERT_EQ(c->lines, 2);
  c->caret = 8;   // the start of "three", below the view
  EXPECT_EQ(c->top_line, 0);
  WysEditProc(c, 258, 'X', 0);
  EXPECT_EQ(richkit::text(c), "one\rtwo\rXthree");
  EXPECT_EQ(c->top_line, 1);
  EXPECT_EQ(c->caret, 9);
}

TEST(WyseKeys, ScrollBarReasons) {
  Control c;
  lay_out(c, ten_lines(), 60);
  const unsigned L = c->text.used;
  WyseScrollReason(c, XmCR_TO_BOTTOM, 0);
  EXPECT_EQ(c->caret, L);
  EXPECT_EQ(c->end_laid_out, L);
  WyseScrollReason(c, XmCR_TO_TOP, 0);
  EXPECT_EQ(c->caret, 0);
  EXPECT_EQ(c->top_line, 0);
  WyseScrollReason(c, XmCR_INCREMENT, 0);
  EXPECT_EQ(c->top_line, 1);
  WyseScrollReason(c, XmCR_DECREMENT, 0);
  EXPECT_EQ(c->top_line, 0);
  WyseScrollReason(c, XmCR_PAGE_INCREMENT, 0);
  EXPECT_EQ(c->top_line, 2);
  WyseScrollReason(c, XmCR_DRAG, 40);
  EXPECT_NE(c->flags & WYSE_F_SLIDER, 0);
  EXPECT_EQ(c->caret, 40);
  WyseScrollReason(c, XmCR_VALUE_CHANGED, 40);
  EXPECT_EQ(c->flags & WYSE_F_SLIDER, 0);
  EXPECT_LE(c->first_visible, 40);
  EXPECT_GT(c->end_laid_out, 40);
}

// A paste selects what came in without showing it: BackSpace and Delete
// then take one character, never the pasted text the person cannot see
// selected; Shift+Delete cuts nothing.
TEST(WyseKeys, DeletingAfterAPasteTakesOneCharacter) {
  struct Case {
    unsigned keysym;
    unsigned short mods;
    const char *text;
  } cases[] = {
      {WYSE_K_BACKSPACE, 0, "abcY"},
      {WYSE_K_DELETE, 0, "XbcY"},
      {WYSE_K_DELETE, WYSE_MOD_SHIFT, "XabcY"},
  };
  for (const Case &k : cases) {
    WyseClearClipboard();
    Control from;
    lay_out(from, "abc");
    WysEditProc(from, 1073, 0, 3L << 16);
    WysEditProc(from, 769, 0, 0);
    Control c;
    lay_out(c, "XY");
    c->caret = 1;
    WysEditProc(c, 770, 0, 0);
    ASSERT_EQ(richkit::text(c), "XabcY");
    ASSERT_EQ(selection(c), "1-4");
    key(c, k.keysym, k.mods);
    EXPECT_EQ(richkit::text(c), k.text) << std::hex << k.keysym << " " << k.mods;
    TextFormatter(c, 0, -1);
  }
  // A selection that is shown goes with the key.
  Control c;
  lay_out(c, "XabcY");
  c->caret = 1;
  for (int i = 0; i < 3; ++i) key(c, WYSE_K_RIGHT, WYSE_MOD_SHIFT);
  key(c, WYSE_K_DELETE);
  EXPECT_EQ(richkit::text(c), "XY");
  WyseClearClipboard();
}

}  // namespace
