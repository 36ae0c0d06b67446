// Smart-text pages on a real server: a page written by the test writer is
// drawn into a pixmap and compared pixel for pixel with the same boxes,
// borders, shadows and strings drawn by plain Xlib calls with the same
// fonts and geometry; the default font, the page's extent and areas, and
// the result codes.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/display.h"
#include "lib/fonts.h"
#include "smo/smo.h"
#include "tests/support/smtwriter.h"
#include "tests/support/testkit.h"
#include "text/colorlib.h"
#include "text/smarttext.h"
#include "text/smtread.h"

namespace {

int argc_ = 1;
char arg0_[] = "smarttext_xtest";
char *argv_[] = {arg0_, nullptr};

CliNodeInfo *info() {
  static CliNodeInfo *i = CVXopen("CORVANE", nullptr, &argc_, argv_);
  return i;
}

// Palette colour k: distinct on every 24-bit screen; 0 black, 1 white.
smtw::Rgb pal(int k) {
  if (k == 0) return {0, 0, 0};
  if (k == 1) return {65535, 65535, 65535};
  return {(k * 37 % 256) * 257, (k * 91 % 256) * 257, (k * 53 % 256) * 257};
}
std::vector<smtw::Rgb> palette() {
  std::vector<smtw::Rgb> v;
  for (int k = 0; k < 66; ++k) v.push_back(pal(k));
  return v;
}
unsigned long pixel_of(const smtw::Rgb &c) {
  XColor x{};
  x.red = static_cast<unsigned short>(c.r);
  x.green = static_cast<unsigned short>(c.g);
  x.blue = static_cast<unsigned short>(c.b);
  XAllocColor(info()->display, DefaultColormap(info()->display, 0), &x);
  return x.pixel;
}

char *no_variables(const char *, int) { return nullptr; }

// A drawable of the screen's depth cleared to grey, and a GC on it.
struct Canvas {
  Display *d;
  Pixmap p;
  GC gc;
  int w, h;
  Canvas(int width, int height) : d(info()->display), w(width), h(height) {
    p = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(w), static_cast<unsigned>(h),
                      static_cast<unsigned>(DefaultDepth(d, 0)));
    gc = XCreateGC(d, p, 0, nullptr);
    XSetForeground(d, gc, pixel_of({30000, 30000, 30000}));
    XFillRectangle(d, p, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  ~Canvas() {
    XFreeGC(d, gc);
    XFreePixmap(d, p);
  }
  std::vector<unsigned long> pixels() const {
    XImage *im = XGetImage(d, p, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    std::vector<unsigned long> v;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(XGetPixel(im, x, y));
    XDestroyImage(im);
    return v;
  }
};

// Where two canvases first differ, for the failure message.
std::string first_difference(const Canvas &a, const Canvas &b) {
  auto pa = a.pixels(), pb = b.pixels();
  int count = 0;
  std::string where;
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (pa[i] != pb[i]) {
      if (count < 20)
        where += "at " + std::to_string(i % static_cast<std::size_t>(a.w)) + "," +
                std::to_string(i / static_cast<std::size_t>(a.w)) + " (" + std::to_string(pa[i]) + " not " +
                std::to_string(pb[i]) + ") ";
      ++count;
    }
  return count ? std::to_string(count) + " pixels differ, first " + where : "";
}

class SmartText : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  std::string path;
  void SetUp() override {
    path = dir.file("page.txt");
    smt_host.translate = no_variables;
  }
  int show(Canvas &c, const std::string &file, const char *page, int x = 0, int y = 0, int *right = nullptr,
           int *bottom = nullptr) {
    testkit::write_file(path, file);
    int r = RUNsmart_text_display(c.d, c.p, c.gc, path.c_str(), x, y, page, right, bottom);
    XSync(c.d, False);
    return r;
  }
};

TEST_F(SmartText, DefaultFontIsTheSeventyFiveDpiTimesBoldTen) {
  Canvas c(10, 10);
  ASSERT_EQ(show(c, smtw::palette(palette()) + smtw::page("p", 0, 0, {}), "p"), SMT_SHOWN);
  ASSERT_NE(SystemFont, nullptr);
  unsigned long atom = 0;
  ASSERT_TRUE(XGetFontProperty(SystemFont, XA_FONT, &atom));
  char *name = XGetAtomName(c.d, atom);
  EXPECT_NE(std::strstr(name, "-Times-Bold-R-Normal--10-100-75-75-"), nullptr) << name;
  XFree(name);
}

// Plain Xlib drawing of what a block must show.
struct Reference {
  Canvas &c;
  XFontStruct *font;
  Pixmap stipple;
  explicit Reference(Canvas &canvas) : c(canvas) {
    font = SystemFont;
    static const unsigned char bits[32] = {0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55,
                                           0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa,
                                           0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55};
    stipple = XCreateBitmapFromData(c.d, DefaultRootWindow(c.d), reinterpret_cast<const char *>(bits), 16, 16);
    XSetFont(c.d, c.gc, font->fid);
  }
  ~Reference() { XFreePixmap(c.d, stipple); }
  void fg(int k) { XSetForeground(c.d, c.gc, pixel_of(pal(k))); }
  void fill(int x, int y, int w, int h, bool stippled = false) {
    if (stippled) {
      XSetStipple(c.d, c.gc, stipple);
      XSetFillStyle(c.d, c.gc, FillStippled);
    }
    XFillRectangle(c.d, c.p, c.gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetFillStyle(c.d, c.gc, FillSolid);
  }
  void rect(int x, int y, int w, int h, int line, bool stippled = false) {
    XSetLineAttributes(c.d, c.gc, static_cast<unsigned>(line), LineSolid, CapButt, JoinMiter);
    if (stippled) {
      XSetStipple(c.d, c.gc, stipple);
      XSetFillStyle(c.d, c.gc, FillStippled);
    }
    XDrawRectangle(c.d, c.p, c.gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetFillStyle(c.d, c.gc, FillSolid);
  }
  int width(const std::string &s) { return XTextWidth(font, s.data(), static_cast<int>(s.size())); }
  int asc() { return font->ascent; }
  int line() { return font->ascent + font->descent; }
  void text(int x, int baseline, const std::string &s) {
    XDrawString(c.d, c.p, c.gc, x, baseline, s.data(), static_cast<int>(s.size()));
  }
  void image_text(int x, int baseline, const std::string &s, int bg) {
    XSetBackground(c.d, c.gc, pixel_of(pal(bg)));
    XDrawImageString(c.d, c.p, c.gc, x, baseline, s.data(), static_cast<int>(s.size()));
  }
};

TEST_F(SmartText, BlocksMatchPlainXlibDrawing) {
  const int W = 640, H = 400;
  Canvas page(W, H);
  std::vector<smtw::Block> blocks;
  smtw::Block a;   // solid shadow, thick border, left text
  a.x = 10; a.y = 10; a.width = 200; a.height = 60;
  a.background = 2; a.border_color = 3; a.border_style = 1; a.border_width = 3;
  a.shadow_style = 6; a.shadow_depth = 5;
  a.text = "Solid shadow\n";
  blocks.push_back(a);
  smtw::Block b;   // stippled shadow, centred, one and a half spacing, CR LF lines
  b.x = 230; b.y = 10; b.width = 180; b.height = 80;
  b.background = 4; b.border_color = 5; b.border_style = 3; b.border_width = 2;
  b.shadow_style = 7; b.shadow_depth = 6; b.alignment = 16; b.spacing = 20;
  b.text = "one\r\ntwo\r\n";
  blocks.push_back(b);
  smtw::Block c;   // transparent, no border, text shadow, colour change
  c.x = 10; c.y = 100; c.width = 200; c.height = 40;
  c.background = -1; c.border_color = -1; c.border_width = 0;
  c.shadow_style = 6; c.shadow_depth = 4;
  c.text = smtw::stmt("", 9, -1) + "Red " + smtw::stmt("", 6, -1) + "Green\n";
  blocks.push_back(c);
  smtw::Block d;   // right aligned, double spacing, TABs, LF join
  d.x = 230; d.y = 100; d.width = 180; d.height = 70;
  d.background = 10; d.border_color = 11; d.border_width = 1;
  d.alignment = 17; d.spacing = 21;
  d.text = "a\tb\nc\r\nde\n";
  blocks.push_back(d);
  smtw::Block e;   // justified; width set below from the font
  e.x = 10; e.y = 180; e.height = 60;
  e.background = 12; e.border_color = 13; e.border_width = 1; e.alignment = 18;
  e.text = "aa bb cc dd\n";
  smtw::Block f;   // text on a background of its own; transparent block with
                   // a border and a stippled border shadow
  f.x = 430; f.y = 10; f.width = 180; f.height = 50;
  f.background = -1; f.border_color = 14; f.border_width = 2;
  f.shadow_style = 7; f.shadow_depth = 3;
  f.text = "x" + smtw::stmt("", 7, 8) + "Back" + smtw::stmt("", 7, -1) + " y\n";
  blocks.push_back(f);

  // The reference needs the default font: show an empty page first.
  ASSERT_EQ(show(page, smtw::palette(palette()) + smtw::page("p", 0, 0, {}), "p"), SMT_SHOWN);
  XFontStruct *font = SystemFont;
  auto tw = [&](const std::string &s) { return XTextWidth(font, s.data(), static_cast<int>(s.size())); };
  // The font has a glyph for a CR: line ends must not show it.
  ASSERT_GT(tw("\r"), 0);
  e.width = 2 + tw("aa bb cc ") + tw("dd") / 2;
  blocks.push_back(e);

  int right = 0, bottom = 0;
  ASSERT_EQ(show(page, smtw::palette(palette()) + smtw::page("Demo", 0, 0, blocks), "demo", 0, 0, &right, &bottom),
            SMT_SHOWN);
  EXPECT_EQ(right, 610);
  EXPECT_EQ(bottom, 240);
  int black = ColorLibGetNameIndex("BLACK");   // the default text colour

  Canvas ref(W, H);
  Reference r(ref);
  // a
  r.fg(0); r.fill(15, 15, 195, 55);
  r.fg(2); r.fill(13, 13, 189, 49);
  r.fg(3); r.rect(11, 11, 192, 52, 3);
  r.fg(black); r.text(13, 13 + r.asc(), "Solid shadow");
  // b
  r.fg(0); r.fill(236, 16, 174, 74, true);
  r.fg(4); r.fill(232, 12, 180 - 10, 80 - 10);
  r.fg(5); r.rect(231, 11, 180 - 8, 80 - 8, 2);
  r.fg(black);
  r.text(232 + (170 - r.width("one")) / 2, 12 + r.asc(), "one");
  r.text(232 + (170 - r.width("two")) / 2, 12 + r.line() * 15 / 10 + r.asc(), "two");
  // c: the text in black 4 pixels right and down, then in its colours
  r.fg(0); r.text(14, 104 + r.asc(), "Red "); r.text(14 + r.width("Red "), 104 + r.asc(), "Green");
  r.fg(9); r.text(10, 100 + r.asc(), "Red ");
  r.fg(6); r.text(10 + r.width("Red "), 100 + r.asc(), "Green");
  // d
  r.fg(10); r.fill(231, 101, 178, 68);
  r.fg(11); r.rect(230, 100, 179, 69, 1);
  r.fg(black);
  r.text(231 + 178 - r.width("abc"), 101 + r.asc(), "abc");
  r.text(231 + 178 - r.width("de"), 101 + r.line() * 2 + r.asc(), "de");
  // f: the text's shadow in black through the stipple (image text fills
  // solid, on whatever background the GC holds: still its initial one),
  // border shadow through the stipple, border, then the text
  r.fg(0);
  XSetStipple(ref.d, ref.gc, r.stipple);
  XSetFillStyle(ref.d, ref.gc, FillStippled);
  r.text(435, 15 + r.asc(), "x");
  XDrawImageString(ref.d, ref.p, ref.gc, 435 + r.width("x"), 15 + r.asc(), "Back", 4);
  r.text(435 + r.width("xBack"), 15 + r.asc(), " y");
  XSetFillStyle(ref.d, ref.gc, FillSolid);
  r.fg(0); r.rect(431 + 3, 11 + 3, 180 - 5, 50 - 5, 2, true);
  r.fg(14); r.rect(431, 11, 175, 45, 2);
  r.fg(black); r.text(432, 12 + r.asc(), "x");
  r.fg(7); r.image_text(432 + r.width("x"), 12 + r.asc(), "Back", 8);
  r.text(432 + r.width("xBack"), 12 + r.asc(), " y");
  // e: "aa bb cc " stretched over its two inner spaces, then "dd"
  r.fg(12); r.fill(11, 181, e.width - 2, 58);
  r.fg(13); r.rect(10, 180, e.width - 1, 59, 1);
  r.fg(black);
  int pad = (e.width - 2 - r.width("aa bb cc ")) / 2;
  r.text(11, 181 + r.asc(), "aa ");
  r.text(11 + r.width("aa ") + pad, 181 + r.asc(), "bb ");
  r.text(11 + r.width("aa bb ") + 2 * pad, 181 + r.asc(), "cc ");
  r.text(11, 181 + r.line() + r.asc(), "dd");
  XSync(ref.d, False);

  EXPECT_EQ(first_difference(page, ref), "");
}

TEST_F(SmartText, ResultsExtentAndAreas) {
  Canvas c(300, 300);
  std::string pal_text = smtw::palette(palette());
  smtw::Block sel;
  sel.flags = smtw::area_flags(5);
  sel.x = 10; sel.y = 20; sel.width = 30; sel.height = 40;
  smtw::Block two = sel;
  two.flags = smtw::area_flags(2);
  two.x = 50;
  smtw::Block plain = sel;
  plain.flags = 65536;   // area number 1 but not selectable
  int right, bottom;
  ASSERT_EQ(show(c, pal_text + smtw::page("p", 0, 0, {sel, two, plain}), "P", 100, 50, &right, &bottom), SMT_SHOWN);
  EXPECT_EQ(right, 80);
  EXPECT_EQ(bottom, 60);
  char *t = RUNsmart_text_getcoords();
  EXPECT_STREQ(t, "150,70,30,40;110,70,30,40");
  std::free(t);

  // A file that cannot be opened keeps the last page's areas; a missing
  // page gives 2 and none.
  EXPECT_EQ(RUNsmart_text_display(c.d, c.p, c.gc, dir.file("nosuch").c_str(), 0, 0, "p", &right, &bottom),
            SMT_NO_FILE);
  EXPECT_EQ(CoordBufferCnt, 2);
  EXPECT_EQ(show(c, pal_text + smtw::page("p", 0, 0, {sel}), "q"), SMT_NO_PAGE);
  EXPECT_EQ(RUNsmart_text_getcoords(), nullptr);
  EXPECT_EQ(show(c, pal_text + smtw::page("p", 0, 0, {sel}), nullptr), SMT_NO_PAGE);
  EXPECT_EQ(RUNsmart_text_display(c.d, c.p, c.gc, nullptr, 0, 0, "p", &right, &bottom), SMT_NO_FILE);
  // No palette block before the page: the page is never found.
  EXPECT_EQ(show(c, smtw::page("p", 0, 0, {sel}), "p"), SMT_NO_PAGE);
  // An empty page: no extent, no areas.
  ASSERT_EQ(show(c, pal_text + smtw::page("p", 0, 0, {}), "p", 0, 0, &right, &bottom), SMT_SHOWN);
  EXPECT_EQ(right + bottom, 0);
  EXPECT_EQ(RUNsmart_text_getcoords(), nullptr);
}

TEST_F(SmartText, MoreThan128AreasKeepTheFirst128) {
  Canvas c(50, 50);
  std::vector<smtw::Block> blocks(130);
  for (auto &b : blocks) {
    b.flags = smtw::area_flags(1);
    b.width = b.height = 2;
  }
  testkit::write_file(path, smtw::palette(palette()) + smtw::page("p", 0, 0, blocks));
  testing::internal::CaptureStdout();
  EXPECT_EQ(RUNsmart_text_display(c.d, c.p, c.gc, path.c_str(), 0, 0, "p", nullptr, nullptr), SMT_SHOWN);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(CoordBufferCnt, 128);
  EXPECT_EQ(out, "Too Many Selectable Areas\nToo Many Selectable Areas\n");
}

}  // namespace
