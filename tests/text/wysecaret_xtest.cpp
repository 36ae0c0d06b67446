// Positions and pixels of a laid-out rich text, the caret drawn as an
// I-beam and its blink, and scrolling the caret into view.
#include "tests/text/wysewinkit.h"
#include "tests/support/xtimers.h"

#include <chrono>
#include <thread>

using wysewin::Control;
using wysewin::Reference;
using wysewin::differ;
using wysewin::display;

namespace {

constexpr int CW = 6;   // the kit's default font is 6x13

XFontStruct *small() {
  static XFontStruct *f = XLoadQueryFont(display, "6x13");
  return f;
}
int line_height() { return small()->max_bounds.ascent + small()->max_bounds.descent; }

void set_plain(Control &c, const char *text) {
  WysEditProc(c.ed, 1088, static_cast<unsigned>(std::strlen(text)), reinterpret_cast<long>(text));
}

// Pumps events, then sleeps `ms` (the blink is a time-out).
void wait_ms(int ms) {
  wysewin::app().pump();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void draw_caret(Reference &r, unsigned long pixel, int x, int y, int h) {
  XSetForeground(display, r.gc, pixel);
  XSetLineAttributes(display, r.gc, 1, LineSolid, CapButt, JoinMiter);
  XDrawLine(display, r.pm, r.gc, x - 2, y, x + 3, y);
  XDrawLine(display, r.pm, r.gc, x - 2, y + h, x + 3, y + h);
  XDrawLine(display, r.pm, r.gc, x, y, x, y + h);
}

TEST(WyseCaret, PositionsAndPixels) {
  Control c(126, 80);   // wrap 124: 20 characters a line
  set_plain(c, "ab cd\rxyz end");
  const int h = line_height();
  struct Case {
    int x, y;
    unsigned position;
  } clicks[] = {
      {0, 2, 0},            // left edge
      {CW + 2, 2, 1},       // left half of "b": before it
      {CW + 4, 2, 2},       // right half of "b": after it
      {-5, -5, 0},          // negative counts as 0
      {100, 2, 5},          // beyond the line: before its paragraph mark
      {100, h + 2, 13},     // beyond the last line: its end
      {10, 70, 13},         // below the last line: the end of the last line
      {2 * CW, h + 1, 8},   // second line, at a character's left edge
  };
  for (const Case &k : clicks) {
    EXPECT_EQ(CursorByXY(c.area, c.ed, k.x, k.y), k.position) << k.x << "," << k.y;
    long point = (k.x & 0xFFFF) | static_cast<long>(k.y & 0xFFFF) << 16;
    EXPECT_EQ(WysEditProc(c.ed, 1112, 0, point), k.position);
  }
  struct Pos {
    unsigned position;
    int x;
  } xs[] = {{0, 0}, {2, 2 * CW}, {5, 5 * CW}, {6, 0}, {9, 3 * CW}, {13, 7 * CW}};
  for (const Pos &p : xs) {
    int x = -1;
    EXPECT_GE(PosToCursor(c.area, c.ed, p.position, &x), 0);
    EXPECT_EQ(x, p.x) << p.position;
  }
  // A click beyond a line that ends with a space goes before the space.
  set_plain(c, "aaaa bbbb cccc dddd eeee");
  ASSERT_EQ(c.ed->lines, 2);
  EXPECT_EQ(CursorByXY(c.area, c.ed, 123, 2), 19u);
}

TEST(WyseCaret, EmptyTextCaretBlinks) {
  Control c(120, 60);
  c.ed->focus_state = 0;
  EnableCursor(c.area, c.ed, 1);
  EXPECT_TRUE(c.ed->flags & WYSE_F_CARET);
  EXPECT_EQ(WyseCurrentTimerEdt, c.ed);
  // Switching it on toggles the caret twice (drawn, then placed again),
  // so it is hidden until the first blink, shown until the next, and so
  // on; each look is taken as a blink comes, before it acts. Every blink
  // is asked of the toolkit for 500 ms.
  Reference on(c), off(c);
  draw_caret(on, BlackPixel(display, 0), 3, 1, 20);
  xtimers::forget();
  std::vector<std::vector<unsigned long>> looks;
  xtimers::on_fire() = [&](const xtimers::Timer &t) {
    if (t.data == c.ed) looks.push_back(c.shot());
  };
  for (int i = 0; i < 4000 && looks.size() < 4; ++i) wait_ms(5);
  xtimers::on_fire() = nullptr;
  ASSERT_EQ(looks.size(), 4u);
  for (std::size_t i = 0; i < looks.size(); ++i)
    EXPECT_EQ(differ(looks[i], (i % 2 ? on : off).shot()), 0) << "phase " << i;
  std::vector<xtimers::Timer> blinks;
  for (const xtimers::Timer &t : xtimers::asked())
    if (t.data == c.ed) blinks.push_back(t);
  EXPECT_GE(blinks.size(), 4u);
  for (const xtimers::Timer &t : blinks) EXPECT_EQ(t.interval, 500u);
  EnableCursor(c.area, c.ed, 0);
  EXPECT_FALSE(c.ed->flags & WYSE_F_CARET);
  EXPECT_EQ(WyseTimer, 0u);
  EXPECT_EQ(differ(c.shot(), off.shot()), 0);
}

TEST(WyseCaret, CaretOnALineCutByTheViewEndsBelowIt) {
  const int h = line_height();
  Control c(120, h + 5);   // the second line passes the view's bottom
  set_plain(c, "one\rtwo");
  c.ed->flags |= WYSE_F_CARET;
  UpdateCursor(c.area, c.ed, 5);
  EXPECT_EQ(c.ed->caret_x, CW);
  EXPECT_EQ(c.ed->caret_y, h);
  EXPECT_EQ(c.ed->caret_h, (h + 5) - h + 1);
  WyseDisableCaret(c.ed);
}

TEST(WyseCaret, ScrollingBringsTheCaretIntoView) {
  const int h = line_height();
  Control c(126, 3 * h);   // three lines shown
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r";
  text += "last";
  set_plain(c, text.c_str());
  ASSERT_EQ(c.ed->top_line, 0);
  UpdateCursor(c.area, c.ed, static_cast<unsigned>(text.size()));
  EXPECT_EQ(c.ed->caret, text.size());
  EXPECT_GT(c.ed->top_line, 0);
  EXPECT_EQ(c.ed->end_laid_out, text.size());
  // The last line is on screen.
  Reference r(c);
  int shown = c.ed->lines;
  for (int i = 0; i < shown; ++i) {
    int line = c.ed->top_line + i;
    std::string s = line < 10 ? "line " + std::to_string(line) : "last";
    r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 0, i * h + h - small()->descent, s, false);
  }
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
  // The scroll bar's slider is at the bottom.
  int maximum = 0, value = 0, slider = 0;
  c.ed->display_flags |= 2;
  WyseUpdateScrollBar(c.ed);
  XtVaGetValues(c.vbar, XmNmaximum, &maximum, XmNvalue, &value, XmNsliderSize, &slider, nullptr);
  EXPECT_EQ(value + slider, maximum);
  EXPECT_EQ(value, static_cast<int>(text.size()));
  // Back to the start.
  UpdateCursor(c.area, c.ed, 0);
  EXPECT_EQ(c.ed->top_line, 0);
  EXPECT_EQ(c.ed->first_visible, 0);
  WyseUpdateScrollBar(c.ed);
  XtVaGetValues(c.vbar, XmNvalue, &value, XmNsliderSize, &slider, nullptr);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(slider, static_cast<int>(c.ed->end_laid_out));
}

TEST(WyseCaret, AViewWithNoHeightStillPlacesTheCaret) {
  // Scrolling the caret into view ends even when the view shows no line.
  Control c(126, 40);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r";
  set_plain(c, text.c_str());
  c.ed->view_bottom = c.ed->view_top;
  c.ed->flags |= WYSE_F_STALE;
  EXPECT_EQ(UpdateCursor(c.area, c.ed, static_cast<unsigned>(text.size())), 1);
  EXPECT_EQ(c.ed->caret, text.size());
  WyseDisableCaret(c.ed);
}

}  // namespace
