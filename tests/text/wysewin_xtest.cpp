// The control's window on a real server: repainting rectangles and
// exposures, the selection highlight shown and taken off, and the control
// under a point. Pixels are compared with plain Xlib drawing.
#include "tests/text/wysewinkit.h"

#include <array>

#include "smo/smoobj.h"

using wysewin::Control;
using wysewin::Reference;
using wysewin::differ;
using wysewin::display;

namespace {

// The default font row of the kit is the 6x13 font: 6 pixels a character.
constexpr int CW = 6;

XFontStruct *small() {
  static XFontStruct *f = XLoadQueryFont(display, "6x13");
  return f;
}
int line_height() { return small()->max_bounds.ascent + small()->max_bounds.descent; }

// Plain text in the default font, black on the unpainted white.
void draw_lines(Reference &r, const std::vector<std::string> &lines) {
  const int h = line_height();
  for (std::size_t i = 0; i < lines.size(); ++i)
    r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 0,
           static_cast<int>(i) * h + h - small()->descent, lines[i], false);
}

void set_plain(Control &c, const char *text) {
  ASSERT_EQ(WyseUnBundleTxtBlk(c.ed, text, std::strlen(text), WYSE_UNPACK_REPLACE), 1);
}

TEST(WyseWindow, RepaintingAStaleRectangleLaysOutFirst) {
  Control c(200, 80);
  set_plain(c, "Hello world\rsecond");
  ASSERT_TRUE(c.ed->flags & WYSE_F_STALE);
  const short view[4] = {0, 0, 200, 80};
  WyseInvalidateRect(c.area, view, 1, c.ed);
  EXPECT_FALSE(c.ed->flags & WYSE_F_STALE);
  EXPECT_EQ(c.ed->lines, 2);
  Reference r(c);
  draw_lines(r, {"Hello world", "second"});
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);

  // A rectangle over part of the view repaints only there: paint the
  // window black first and the outside stays black.
  XSetWindowBackground(display, c.window(), BlackPixel(display, 0));
  XClearWindow(display, c.window());
  XSetWindowBackground(display, c.window(), WhitePixel(display, 0));
  const short part[4] = {0, 0, 30, 80};
  WyseInvalidateRect(c.area, part, 1, c.ed);
  XSetForeground(display, r.gc, BlackPixel(display, 0));
  XFillRectangle(display, r.pm, r.gc, 30, 0, 170, 80);
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
}

TEST(WyseWindow, AnExposureRepaintsFromTheText) {
  Control c(200, 80);
  set_plain(c, "exposed text");
  SetDirty(c.area, c.ed);
  XClearArea(display, c.window(), 0, 0, 0, 0, True);   // the server sends the exposure
  wysewin::app().pump();
  Reference r(c);
  draw_lines(r, {"exposed text"});
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
}

TEST(WyseWindow, HighlightIsInvertedAndTakenOff) {
  Control c(200, 80);
  set_plain(c, "abc\rdefgh");
  SetDirty(c.area, c.ed);
  const int h = line_height();
  // On one line, then over two lines, then back to a shorter range: only
  // the difference is inverted each time, so the screen always shows the
  // current range.
  struct Case {
    unsigned start, end;
    std::vector<std::array<int, 4>> boxes;   // x, y, w, h
  } cases[] = {
      {0, 2, {{0, 0, 2 * CW, h}}},
      {1, 6, {{CW, 0, 200 - CW, h}, {0, h, 2 * CW, h}}},
      {5, 7, {{CW, h, 2 * CW, h}}},
  };
  for (const Case &k : cases) {
    HighlightText(c.area, c.ed, k.start, k.end);
    EXPECT_EQ(c.ed->sel_start, k.start);
    EXPECT_EQ(c.ed->sel_end, k.end);
    Reference r(c);
    draw_lines(r, {"abc", "defgh"});
    for (auto b : k.boxes) r.invert(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(differ(c.shot(), r.shot()), 0) << k.start << "-" << k.end;
    // Repainting the view keeps the highlight shown.
    const short view[4] = {0, 0, 200, 80};
    WyseInvalidateRect(c.area, view, 1, c.ed);
    EXPECT_EQ(differ(c.shot(), r.shot()), 0) << k.start << "-" << k.end;
  }
  EXPECT_EQ(UnHighlightText(c.area, c.ed), 1);
  EXPECT_EQ(UnHighlightText(c.area, c.ed), 0);
  Reference plain(c);
  draw_lines(plain, {"abc", "defgh"});
  EXPECT_EQ(differ(c.shot(), plain.shot()), 0);

  // A range below the laid-out text is recorded, not shown.
  c.ed->end_laid_out = 3;
  HighlightText(c.area, c.ed, 5, 7);
  EXPECT_EQ(c.ed->highlight, nullptr);
  EXPECT_EQ(c.ed->sel_start, 5);
  EXPECT_EQ(differ(c.shot(), plain.shot()), 0);
}

TEST(WyseWindow, ControlUnderAPointIsTheTopmostRichText) {
  Control a(200, 100, 10, 10);
  Control b(200, 100, 100, 50);
  Control far(50, 50, 400, 300);
  SmoClass live{}, stat{}, other{};
  live.id = 14;
  stat.id = 16;
  other.id = 3;
  SmoObject oa{}, ob{}, onot{}, ofar{};
  auto place = [](SmoObject &o, SmoClass *cls, WyseEdit *ed, int x, int y, int w, int h) {
    o.cls = cls;
    o.class_data = ed;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = h;
  };
  place(oa, &live, a.ed, 10, 10, 200, 100);
  place(ob, &stat, b.ed, 100, 50, 200, 100);
  place(onot, &other, nullptr, 0, 0, 600, 400);   // above both, not a rich text
  place(ofar, &live, far.ed, 400, 300, 50, 50);
  SmoObject *list[] = {&oa, &ob, &onot, &ofar};
  SmoObject **saved = SMOobj;
  int saved_total = SMOtotalObjs;
  SMOobj = list;
  SMOtotalObjs = 4;
  struct Case {
    short x, y;         // in a's draw area
    Widget found;
    short fx, fy;       // in the found area
  } cases[] = {
      {150, 60, b.area, 60, 20},   // over both: the later one
      {20, 20, a.area, 20, 20},    // over a only
      {5, 300, nullptr, 0, 0},     // over none
      {395, 295, far.area, 5, 5},
  };
  for (const Case &k : cases) {
    short p[2] = {k.x, k.y};
    Widget w = WyseGetWidgetFromPoint(a.area, p);
    EXPECT_EQ(w, k.found) << k.x << "," << k.y;
    if (k.found) {
      EXPECT_EQ(p[0], k.fx);
      EXPECT_EQ(p[1], k.fy);
      EXPECT_EQ(WyseRecordOf(w), static_cast<WyseEdit *>(k.found == a.area ? a.ed : k.found == b.area ? b.ed : far.ed));
    }
  }
  SMOobj = saved;
  SMOtotalObjs = saved_total;
}

}  // namespace
