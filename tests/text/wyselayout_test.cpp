// Line layout of the rich-text control with stand-in fonts of fixed
// widths.
#include <string>

#include "tests/text/richkit.h"

using richkit::Control;

namespace {

// Every character `width` pixels wide; ascent + descent the line height.
struct Font {
  XFontStruct fs;
  Font(int width, int ascent, int descent) : fs(richkit::fixed_font(width, ascent, descent)) {}
};

// A control with a 200 x 400 view (wrap width 198) whose row 0 is `font`.
void view(WyseEdit *ed, Font &font, short right = 200, short bottom = 400) {
  WyseFontRows(&ed->fonts)[0].font = &font.fs;
  const short r[4] = {0, 0, right, bottom};
  WysEditProc(ed, 1090, 0, reinterpret_cast<long>(r));
}

std::string lines(WyseEdit *ed) {
  std::string out;
  auto *f = reinterpret_cast<WyseFragment *>(ed->fragments.data);
  for (int l = 0; l < ed->lines; ++l) {
    const WyseLine &line = ed->line[l];
    out += "[";
    for (int i = line.first_fragment; i < line.first_fragment + line.fragment_count; ++i)
      if (!f[i].control) out += std::string(WyseText(ed) + f[i].start, f[i].count);
      else out += "^";
    out += "]";
  }
  return out;
}

TEST(WyseLayout, BreaksLinesAtSpacesAndInsideLongWords) {
  Font ten(10, 16, 4);
  struct Case {
    const char *text, *lines;
  } cases[] = {
      {"", ""},
      {"short", "[short]"},
      {"aaaa bbbb cccc dddd eeee", "[aaaa bbbb cccc ][dddd eeee]"},
      {"abcdefghijklmnopqrstuvwxyz", "[abcdefghijklmnopqr][stuvwxyz]"},
      {"one\rtwo", "[one^][two]"},
      {"end\r", "[end^][^]"},
      {"a\tb", "[a^b]"},
  };
  for (const Case &k : cases) {
    Control c;
    view(c, ten);
    richkit::set_text(c, k.text);
    TextFormatter(c, 0, -1);
    EXPECT_EQ(lines(c), k.lines) << k.text;
    EXPECT_EQ(richkit::text(c), k.text);   // the text is as it was
  }
}

TEST(WyseLayout, TabsSpacingAlignmentAndHeights) {
  Font ten(10, 16, 4);
  Control c;
  view(c, ten);
  richkit::set_text(c, "0123456789\tx\rab\rcd");
  InsertAttribute(c, 13, 16, 8, 15);   // "ab" at 1.5 spacing
  InsertAttribute(c, 16, 18, 7, 2);    // "cd" right-aligned
  TextFormatter(c, 0, -1);
  ASSERT_EQ(c->lines, 3);
  auto *f = reinterpret_cast<WyseFragment *>(c->fragments.data);
  EXPECT_EQ(f[1].control, 1);
  EXPECT_EQ(f[2].x, 128);   // the tab at 100 moves on to 128
  EXPECT_EQ(c->line[0].height, 20);
  EXPECT_EQ(c->line[1].y, 20);
  EXPECT_EQ(c->line[2].y, 50);   // 20 pixels at 1.5 spacing
  const WyseFragment &cd = f[c->line[2].first_fragment];
  EXPECT_EQ(cd.x, 198 - 20);
  EXPECT_EQ(c->line[2].descent, 4);
  EXPECT_EQ(c->known_lines, 2);
}

TEST(WyseLayout, TabReachingTheWrapWidthEndsTheLine) {
  Font ten(10, 16, 4);
  Control c;
  view(c, ten, 92);   // wrap width 90
  richkit::set_text(c, "abcdefgh\tij");
  TextFormatter(c, 0, -1);
  auto *f = reinterpret_cast<WyseFragment *>(c->fragments.data);
  EXPECT_EQ(lines(c), "[abcdefgh^][ij]");
  EXPECT_EQ(f[1].x, 90);
}

TEST(WyseLayout, SingleLineModeDrawsControlCharacters) {
  Font ten(10, 16, 4);
  Control c;
  view(c, ten);
  c->display_flags = 0;
  richkit::set_text(c, "ab\rcd");
  TextFormatter(c, 0, -1);
  EXPECT_EQ(lines(c), "[ab\rcd]");
}

TEST(WyseLayout, StretchesAndHeightsFitTheirByteFields) {
  Font narrow(1, 200, 100);   // 300 pixels tall
  Control c;
  view(c, narrow, 2000, 2000);
  std::string text(600, 'x');
  richkit::set_text(c, text);
  TextFormatter(c, 0, -1);
  ASSERT_EQ(c->lines, 1);
  auto *f = reinterpret_cast<WyseFragment *>(c->fragments.data);
  ASSERT_EQ(c->line[0].fragment_count, 3);
  EXPECT_EQ(f[0].count + f[1].count + f[2].count, 600);
  EXPECT_EQ(f[1].start, 255);
  EXPECT_EQ(f[1].x, 255);
  EXPECT_EQ(c->line[0].height, 255);
  EXPECT_EQ(c->line[0].descent, 100);
  // A later layout in a font of smaller descent measures it again.
  Font small(1, 10, 2);
  WyseFontRows(&c->fonts)[0].font = &small.fs;
  TextFormatter(c, 0, -1);
  EXPECT_EQ(c->line[0].descent, 2);
}

TEST(WyseLayout, AtMostAHundredLines) {
  Font ten(10, 3, 1);
  Control c;
  view(c, ten, 200, 30000);
  std::string text;
  for (int i = 0; i < 150; ++i) text += "l\r";
  richkit::set_text(c, text);
  TextFormatter(c, 0, -1);
  EXPECT_EQ(c->lines, 100);
}

// Scrolling down a view two lines high ends with the text's last lines in
// view, also when the text ends with a paragraph mark (whose empty last
// line must not let the view scroll on and on).
TEST(WyseLayout, ScrollingDownEndsAtTheLastLine) {
  Font ten(10, 16, 4);
  struct Case {
    const char *text, *last_view;
    int scrolls;
  } cases[] = {
      {"p0\rp1\rp2\rp3\rp4\r", "[p4^][^]", 4},
      {"p0\rp1\rp2\rp3\r\r", "[^][^]", 4},
      {"p0\rp1\rp2\rp3\rp4", "[p4]", 4},
      {"p0\r", "[p0^][^]", 0},
  };
  for (const Case &k : cases) {
    Control c;
    view(c, ten, 200, 40);
    richkit::set_text(c, k.text);
    TextFormatter(c, 0, -1);
    int scrolls = 0;
    while (scrolls < 50 && ScrollDown(nullptr, c, 1)) ++scrolls;
    EXPECT_EQ(scrolls, k.scrolls) << k.text;
    EXPECT_EQ(lines(c), k.last_view) << k.text;
    EXPECT_EQ(ScrollDown(nullptr, c, 5), 0) << k.text;
  }
}

}  // namespace
