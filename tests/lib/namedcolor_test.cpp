// Colour texts and names on colormaps kept in memory: name lookup, the
// "r,g,b" validation that rewrites its text, the unscaled numbers of a
// lookup, colour copies and the custom-colour setters.
#include <gtest/gtest.h>

#include "lib/namedcolor.h"
#include "tests/lib/fakecmap.h"

#include <string>

namespace {

using fakecmap::Map;

struct Screen8 {
  Map &map = fakecmap::new_map(PseudoColor, 256);
  CliNodeInfo *info = fakecmap::open(map, 8);
  Display *d = map.key();
};

TEST(NamedColour, StandardNamesIgnoreBlanksAndCase) {
  Screen8 s;
  for (const char *name : {"lt gray", "Lt Gray", "LTGRAY", "\tlt\tgray "}) {
    XColor c{};
    ASSERT_EQ(CLILookupSTDColorName(s.d, name, &c), 1) << name;
    EXPECT_EQ(c.pixel, s.info->std_colors[8].pixel) << name;
    EXPECT_EQ(c.red, 0xc0c0) << name;
  }
  XColor c{};
  for (const char *name : {"", "   ", "nosuchcolour"}) EXPECT_EQ(CLILookupSTDColorName(s.d, name, &c), 0) << name;
  EXPECT_EQ(CLILookupSTDColorName(s.d, nullptr, &c), 0);
}

TEST(NamedColour, ValidateRgbTable) {
  Screen8 s;
  struct {
    const char *in;
    int valid;
    const char *after;   // the text once validated
  } cases[] = {
      {"255,0,0", 1, "255,0,0"},   {"255, 0, 0", 1, "255,0,0"}, {" 1 , 2 ,\t3 ", 1, "1,2,3"},
      {"256,0,0", 0, "256,0,0"},   {"1,2", 0, "1,2"},           {"1,2,3,", 0, "1,2,3,"},
      {"1,,3", 0, "1,,3"},         {"1,2,3x", 0, "1,2,3x"},     {"RED", 1, "RED"},
      {"lt gray", 1, "lt gray"},   {"purple haze", 0, "purple haze"},
      {"0000000000000000000000000001,2,3", 1, "0000000000000000000000000001,2,3"},
  };
  for (const auto &t : cases) {
    std::string text = t.in;
    EXPECT_EQ(ValidateRGB(s.d, text.data()), t.valid) << t.in;
    EXPECT_STREQ(text.c_str(), t.after) << t.in;
  }
  // Only the first 128 characters are looked at: what follows is dropped.
  std::string long_text = "1,2,3" + std::string(130, ' ') + "9";
  EXPECT_EQ(ValidateRGB(s.d, long_text.data()), 1);
  EXPECT_STREQ(long_text.c_str(), "1,2,3");
}

TEST(NamedColour, LookupTakesNumbersUnscaled) {
  Screen8 s;
  XColor *blue = CLILookupColor(s.d, "0,0,65535");
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->blue, 65535);
  XColor *dark = CLILookupColor(s.d, "0, 0, 255");
  ASSERT_NE(dark, nullptr);
  EXPECT_LT(dark->blue, 512);
  // A standard name gives the display's own entry, no new cell.
  int before = s.map.ours();
  XColor *red = CLILookupColor(s.d, "red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red, &s.info->std_colors[32].color);
  EXPECT_EQ(s.map.ours(), before);
  // An X colour name the server knows (the fake knows "#rrrrggggbbbb").
  XColor *x = CLILookupColor(s.d, "#123412341234");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->red >> 8, 0x12);
  EXPECT_EQ(CLILookupColor(s.d, "nosuchcolour"), nullptr);
  EXPECT_EQ(CLILookupColor(s.d, ""), nullptr);
  EXPECT_EQ(CLILookupColor(s.d, nullptr), nullptr);
}

TEST(NamedColour, TextsBackAndForth) {
  Screen8 s;
  XColor c{};
  c.red = 0xffff;
  c.green = 0x8000;
  c.blue = 0x00ff;
  EXPECT_STREQ(ColorToStr(c), "255,128,0");
  EXPECT_STREQ(CLIConvertRgbToStr(&c), "255,128,0");
  XColor r = StrToColor(s.d, "255,0,1");
  EXPECT_EQ(r.red, 65535);
  EXPECT_EQ(r.blue, 257);
  XColor n = StrToColor(s.d, "Navy");
  EXPECT_EQ(n.blue, 0x8000);
  XColor none = StrToColor(s.d, "nosuchcolour");
  EXPECT_EQ(none.red | none.green | none.blue, 0);
}

TEST(NamedColour, ColourStructReadsTheColormap) {
  Map &big = fakecmap::new_map(PseudoColor, 4096);
  fakecmap::open(big, 12);
  big.cells[300].c.red = 0x1234;
  XColor *spare = CLIcolorstruct(big.key(), 300);
  EXPECT_EQ(spare->pixel, 300u);
  EXPECT_EQ(spare->red, 0x1234);
  XColor *low = CLIcolorstruct(big.key(), 5);
  EXPECT_NE(low, spare);
  EXPECT_EQ(CLIcolorstruct(big.key(), 301), spare);   // the spare entry is reused
}

TEST(NamedColour, CopiesAndCustomColours) {
  Screen8 s;
  int n = 0;
  XColor **std = CLIGetStdColors(s.d, &n);
  ASSERT_NE(std, nullptr);
  ASSERT_EQ(n, 48);
  EXPECT_EQ(std[32]->pixel, s.info->std_colors[32].pixel);
  CLIFreeColorArray(std, n);
  CLIFreeColorArray(nullptr, 3);

  XColor want[2]{};
  want[0].red = 0x1111;
  want[1].green = 0x2222;
  CLISetCustomColors(s.d, want, 2);
  XColor **custom = CLIGetCustomColors(s.d, &n);
  ASSERT_EQ(n, 16);
  EXPECT_EQ(custom[0]->red >> 8, 0x11);
  EXPECT_EQ(custom[1]->green >> 8, 0x22);
  CLIFreeColorArray(custom, n);

  // A pixel that is both a custom and a standard entry's is the basic colour.
  s.info->custom_colors[4].pixel = s.info->std_colors[10].pixel;
  XColor both{};
  both.pixel = s.info->std_colors[10].pixel;
  CLISetSelected(s.d, both, -1);
  EXPECT_EQ(CLIGetSelection().index, 10);
  EXPECT_EQ(CLIGetSelection().custom, 0);
  // A colour nobody holds goes to the preferred custom entry.
  XColor fresh{};
  fresh.pixel = 99999;
  fresh.blue = 0x7777;
  CLISetSelected(s.d, fresh, 7);
  EXPECT_EQ(CLIGetSelection().index, 7);
  EXPECT_EQ(CLIGetSelection().custom, 1);
  EXPECT_EQ(s.info->custom_colors[7].color.blue >> 8, 0x77);
}

TEST(NamedColour, NoMoreCellsOnlyOnFullDynamicMaps) {
  Map &full = fakecmap::new_map(PseudoColor, 256);
  CliNodeInfo *info = fakecmap::open(full, 8);
  EXPECT_EQ(NoMoreCells(info), 0);
  for (auto &c : full.cells)
    if (c.refs == 0) c.refs = 1, c.other = true;
  EXPECT_EQ(NoMoreCells(info), 1);
  Map &fixed = fakecmap::new_map(TrueColor, 256);
  EXPECT_EQ(NoMoreCells(fakecmap::open(fixed, 24)), 0);
}

}  // namespace
