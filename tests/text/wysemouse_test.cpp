// The pointer messages of the rich-text control on a headless control laid
// out with a stand-in font: every character 10 pixels wide, lines 20
// pixels high.
#include <string>

#include "tests/text/richkit.h"
#include "text/wyseinput.h"

using richkit::Control;
using richkit::lay_out;

namespace {

long at(int x, int y) { return static_cast<long>(static_cast<unsigned>(y) << 16 | static_cast<unsigned>(x)); }
void press(WyseEdit *ed, int x, int y, unsigned short mods = 0) {
  WyseMsgMods = mods;
  WysEditProc(ed, 513, 0, at(x, y));
}
void move(WyseEdit *ed, int x, int y) { WysEditProc(ed, 512, 1, at(x, y)); }
void release(WyseEdit *ed, int x, int y) {
  WysEditProc(ed, 514, 0, at(x, y));
  WyseMsgMods = 0;
}

std::string selection(const WyseEdit *ed) {
  if (ed->sel_start == WYSE_NONE) return "none";
  return std::to_string(ed->sel_start) + "-" + std::to_string(ed->sel_end);
}

TEST(WyseMouse, ClickPlacesTheCaret) {
  struct Case {
    int x, y;
    unsigned caret;
  } cases[] = {
      {23, 5, 2},    // left half of a character: before it
      {27, 5, 3},    // right half: after it
      {500, 5, 14},  // beyond a wrapped line: before the space it ends with
      {500, 30, 24}, // beyond a paragraph: before its mark
      {15, 300, 28}, // below the last line: the end of it
      {-5, -5, 0},
  };
  for (const Case &k : cases) {
    Control c;
    lay_out(c, "aaaa bbbb cccc dddd eeee\rxyz");
    press(c, k.x, k.y);
    release(c, k.x, k.y);
    EXPECT_EQ(c->caret, k.caret) << k.x << "," << k.y;
    EXPECT_EQ(selection(c), "none");
    EXPECT_EQ(WysEditProc(c, 1112, 0, at(k.x, k.y)), static_cast<long>(k.caret));
  }
}

TEST(WyseMouse, DraggingSelects) {
  Control c;
  lay_out(c, "aaaa bbbb cccc dddd eeee\rxyz");
  press(c, 5, 5);
  move(c, 45, 5);
  EXPECT_EQ(selection(c), "0-4");
  ASSERT_NE(c->highlight, nullptr);
  move(c, 25, 25);   // onto the next line
  EXPECT_EQ(selection(c), "0-17");
  move(c, 65, 5);    // back inside: the nearer end follows
  EXPECT_EQ(selection(c), "6-17");
  release(c, 65, 5);
  EXPECT_EQ(selection(c), "6-17");
  EXPECT_EQ(c->caret, 6);
  // A plain click elsewhere ends it.
  press(c, 175, 25);
  release(c, 175, 25);
  EXPECT_EQ(selection(c), "none");
  EXPECT_EQ(c->highlight, nullptr);
  EXPECT_EQ(c->caret, 24);
  // Shift-click selects from the caret to the pointer.
  press(c, 25, 5, WYSE_MOD_SHIFT);
  EXPECT_EQ(selection(c), "2-24");
  release(c, 25, 5);
  // A read-only control does not select.
  Control r;
  lay_out(r, "abcdef");
  WysEditProc(r, 1072, 1, 0);
  press(r, 5, 5);
  move(r, 45, 5);
  EXPECT_EQ(selection(r), "none");
}

TEST(WyseMouse, DraggingBeyondTheViewScrolls) {
  Control c;
  std::string s;
  for (int i = 0; i < 10; ++i) s += "line" + std::to_string(i) + "\r";
  lay_out(c, s, 60);
  press(c, 5, 5);
  move(c, 25, 70);
  EXPECT_EQ(c->top_line, 1);
  move(c, 25, 70);
  EXPECT_EQ(c->top_line, 2);
  EXPECT_EQ(selection(c), "0-30");   // to the end of the lowest line shown
  move(c, 25, -3);
  EXPECT_EQ(c->top_line, 1);
  release(c, 25, 5);
}

TEST(WyseMouse, RepeatedClicksSelectWordLineAndAll) {
  struct Case {
    const char *text;
    unsigned caret, mods;
    const char *selection;
  } cases[] = {
      {"hello world again", 7, 0, "6-12"},      // the word and its space
      {"hello world again", 14, 0, "12-17"},    // the last word
      {"hello world\ragain", 8, 0, "6-11"},     // a paragraph mark is not taken
      {"hello world again", 17, 0, "12-17"},    // at the end: the last word
      {"ab cd ab", 1, 8, "6-8"},                // Control: the next occurrence
      {"ab cd ef", 1, 8, "0-3"},                // one occurrence: stays
      {"ab cd ab", 1, 8 | 4, "0-3"},            // Shift cancels the search
  };
  for (const Case &k : cases) {
    Control c;
    lay_out(c, k.text);
    c->caret = static_cast<unsigned short>(k.caret);
    WysEditProc(c, 515, k.mods, 0);
    EXPECT_EQ(selection(c), k.selection) << k.text << " at " << k.caret;
    EXPECT_EQ(c->caret, c->sel_start);
  }
  Control c;
  lay_out(c, "aaaa bbbb cccc dddd eeee\rxyz");
  c->caret = 17;
  WyseTripleClick(c);
  EXPECT_EQ(selection(c), "15-25");
  ASSERT_NE(c->highlight, nullptr);
  WyseQuadClick(c);
  EXPECT_EQ(selection(c), "0-28");
  // Not in a read-only control.
  Control r;
  lay_out(r, "hello world");
  WysEditProc(r, 1072, 1, 0);
  r->caret = 2;
  WysEditProc(r, 515, 0, 0);
  EXPECT_EQ(selection(r), "none");
}

TEST(WyseMouse, HighlightMessageAndRegions) {
  Control c;
  lay_out(c, "aaaa bbbb cccc dddd eeee\rxyz");
  WysEditProc(c, 1123, 1, at(2, 17));
  EXPECT_EQ(selection(c), "2-17");
  ASSERT_NE(c->highlight, nullptr);
  XRectangle box;
  XClipBox(c->highlight, &box);
  // From x 20 on the first line to x 20 on the second, across the view.
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y, 0);
  EXPECT_EQ(box.width, 200);
  EXPECT_EQ(box.height, 40);
  EXPECT_TRUE(XPointInRegion(c->highlight, 25, 5));
  EXPECT_FALSE(XPointInRegion(c->highlight, 15, 5));
  EXPECT_TRUE(XPointInRegion(c->highlight, 15, 25));
  EXPECT_FALSE(XPointInRegion(c->highlight, 25, 25));
  WysEditProc(c, 1123, 0, 0);
  EXPECT_EQ(c->highlight, nullptr);
  // A range wholly below the laid-out text is recorded but not shown.
  Control d;
  std::string s;
  for (int i = 0; i < 10; ++i) s += "line" + std::to_string(i) + "\r";
  lay_out(d, s, 40);
  HighlightText(d->draw_area, d, 40, 45);
  EXPECT_EQ(selection(d), "40-45");
  EXPECT_EQ(d->highlight, nullptr);
}

TEST(WyseDrag, DroppingInTheSameControl) {
  struct Case {
    unsigned short flag;
    int x;
    const char *text;
  } cases[] = {
      {WYSE_F_DRAG_MOVE, 75, " cd eabf"},   // measured in the text without the word
      {WYSE_F_DRAG_COPY, 75, "ab cd eabf"},
      {WYSE_F_DRAG_MOVE, 0, "cd ab ef"},   // before it: nothing to measure
  };
  for (const Case &k : cases) {
    WyseClearClipboard();
    Control c;
    lay_out(c, "ab cd ef");
    HighlightText(c->draw_area, c, 0, 2);
    if (k.x == 0) HighlightText(c->draw_area, c, 3, 6);
    c->flags |= k.flag;
    int x = k.x, y = 5;
    ASSERT_TRUE(DropCheck(c, c, x, y));
    DropText(c, c, x, y);
    EXPECT_EQ(richkit::text(c), k.text);
  }
  // Back inside the selection: refused.
  Control c;
  lay_out(c, "ab cd ef");
  HighlightText(c->draw_area, c, 3, 6);
  EXPECT_FALSE(DropCheck(c, c, 45, 5));
  // Pressing inside a highlighted selection starts a drag; Control copies.
  press(c, 45, 5, WYSE_MOD_CONTROL);
  EXPECT_NE(c->flags & WYSE_F_DRAG_COPY, 0);
  EXPECT_EQ(selection(c), "3-6");
}

TEST(WyseDrag, DroppingOnAnotherControlCarriesTheStyle) {
  WyseClearClipboard();
  Control a, b;
  lay_out(a, "red plain");
  lay_out(b, "[]");
  XColor red{};
  red.red = 65535;
  InsertAttribute(a, 0, 3, 2, WyseLoadColor(nullptr, &a->colors, red, 1, 0));
  HighlightText(a->draw_area, a, 0, 3);
  a->flags |= WYSE_F_DRAG_MOVE;
  ASSERT_TRUE(DropCheck(a, b, 15, 5));
  DropText(a, b, 15, 5);
  EXPECT_EQ(richkit::text(a), " plain");
  EXPECT_EQ(richkit::text(b), "[red]");
  int v[WYSE_KINDS];
  GetTextAttribute(b, 2, v, nullptr);
  ASSERT_GE(v[2], 0);
  EXPECT_EQ(WyseColorRows(&b->colors)[v[2]].color.red, 65535);
}

}  // namespace
