// A rich text laid out and painted into its own drawing area, compared
// pixel for pixel with the same strings drawn by plain Xlib calls at the
// places worked out here from the fonts' metrics.
// GoogleTest before the X headers: X defines None as a macro.
#include "tests/text/richkit.h"

#include <X11/Intrinsic.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/rtfwriter.h"

namespace {

Display *display = nullptr;
const std::map<std::string, std::string> FONTS = {
    {"FAM:Small", "6x13"}, {"FAM:Big", "10x20"}, {"FAM:Mid", "9x15"}};

XFontStruct *load(Display *d, const char *spec) {
  auto it = FONTS.find(spec);
  return it == FONTS.end() ? nullptr : XLoadQueryFont(d, it->second.c_str());
}
int alloc(Display *d, XColor *c) { return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), c); }

std::vector<unsigned long> pixels(Drawable from, int w, int h) {
  XImage *im = XGetImage(display, from, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  std::vector<unsigned long> v;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) v.push_back(XGetPixel(im, i, j));
  XDestroyImage(im);
  return v;
}

unsigned long pixel_of(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  alloc(display, &c);
  return c.pixel;
}

TEST(WysePaint, LinesMatchPlainXlibDrawing) {
  int argc = 1;
  char name[] = "wysepaint";
  char *argv[] = {name, nullptr};
  XtAppContext app;
  Widget top = XtVaAppInitialize(&app, "WysePaint", nullptr, 0, &argc, argv, nullptr, nullptr);
  display = XtDisplay(top);
  const int W = 300, H = 200;
  Pixel white = WhitePixel(display, DefaultScreen(display)), black = BlackPixel(display, DefaultScreen(display));
  Widget area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, top, XmNwidth, W, XmNheight, H,
                                        XmNbackground, white, XmNforeground, black, XmNmarginWidth, 0,
                                        XmNmarginHeight, 0, nullptr);
  XtRealizeWidget(top);
  XSync(display, False);
  while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);

  richkit::install();
  wyse_host.load_font = load;
  wyse_host.perm_color = alloc;
  WyseEdit *ed = WyseNewEdit(display);
  ASSERT_NE(ed, nullptr);
  ed->own_window = 1;
  ed->draw_area = area;
  const short view[4] = {0, 0, W, H};
  WysEditProc(ed, 1090, 0, reinterpret_cast<long>(view));

  // A centred red title in the big font on yellow; a line in the small
  // font with a blue word in the middle font at 1.5 spacing; a
  // right-aligned last line with a transparent background.
  rtfw::Block b;
  b.fonts = {"FAM:Big", "FAM:Small", "FAM:Mid"};
  b.colors = {{65535, 0, 0}, {65535, 65535, 0}, {0, 0, 65535}, {0, 65535, 0, true}};
  b.font = 1;
  b.text_color = -1;
  b.text_bg = -1;
  b.text = "Title\rsmall BLUE end\rright";
  b.runs = {{0, 5, 0, 1},    {0, 5, 0, 2},   {0, 5, 1, 3},    {0, 6, 1, 7},    {5, 7, 1, 1},
            {5, 7, -1, 2},   {5, 16, -1, 3}, {6, 15, 0, 7},   {6, 15, 15, 8},  {12, 4, 2, 1},
            {12, 4, 2, 2},   {16, 10, 1, 1}, {16, 10, -1, 2}, {21, 5, 3, 3},   {21, 5, 2, 7}};
  const std::string block = rtfw::block(b);
  ASSERT_EQ(WyseUnBundleSaveBlk(ed, block.data(), block.size(), WYSE_UNPACK_REPLACE), 1);
  TextFormatter(ed, 0, -1);
  ASSERT_EQ(ed->lines, 3);
  XClearWindow(display, XtWindow(area));
  GC gc = XCreateGC(display, XtWindow(area), 0, nullptr);
  const short all[4] = {0, 0, W, H};
  WysPaint(gc, ed, all, 0);
  XSync(display, False);
  std::vector<unsigned long> shown = pixels(XtWindow(area), W, H);

  // The reference, from the fonts alone.
  XFontStruct *big = XLoadQueryFont(display, "10x20"), *small = XLoadQueryFont(display, "6x13"),
              *mid = XLoadQueryFont(display, "9x15");
  Pixmap ref = XCreatePixmap(display, XtWindow(area), W, H, DefaultDepth(display, DefaultScreen(display)));
  GC rg = XCreateGC(display, ref, 0, nullptr);
  XSetForeground(display, rg, white);
  XFillRectangle(display, ref, rg, 0, 0, W, H);
  const int wrap = W - 2;
  auto height = [](XFontStruct *f) { return f->max_bounds.ascent + f->max_bounds.descent; };
  auto draw = [&](XFontStruct *f, unsigned long fg, unsigned long bg, int x, int base, const std::string &s,
                  bool image) {
    XSetFont(display, rg, f->fid);
    XSetForeground(display, rg, fg);
    XSetBackground(display, rg, bg);
    if (image)
      XDrawImageString(display, ref, rg, x, base, s.c_str(), static_cast<int>(s.size()));
    else
      XDrawString(display, ref, rg, x, base, s.c_str(), static_cast<int>(s.size()));
  };
  // Line 1: centred.
  int h1 = height(big);
  int x1 = (wrap - XTextWidth(big, "Title", 5)) / 2;
  // The line's closing return is in the small font: the descent is the
  // larger of the two.
  draw(big, pixel_of(65535, 0, 0), pixel_of(65535, 65535, 0), x1, h1 - std::max(big->descent, small->descent),
       "Title", true);
  // Line 2: the tallest font gives the height; at 1.5 spacing.
  int y2 = h1;
  int h2 = std::max(height(small), height(mid));
  int d2 = std::max(small->descent, mid->descent);
  int base2 = y2 + h2 - d2;
  draw(small, black, white, 0, base2, "small ", true);
  int bx = XTextWidth(small, "small ", 6);
  draw(mid, pixel_of(0, 0, 65535), white, bx, base2, "BLUE", true);
  draw(small, black, white, bx + XTextWidth(mid, "BLUE", 4), base2, " end", true);
  // Line 3: right-aligned, the background not painted.
  int y3 = y2 + h2 * 15 / 10;
  int h3 = height(small);
  draw(small, black, white, wrap - XTextWidth(small, "right", 5), y3 + h3 - small->descent, "right", false);
  std::vector<unsigned long> expected = pixels(ref, W, H);
  EXPECT_EQ(ed->line[1].y, y2);
  EXPECT_EQ(ed->line[2].y, y3);
  int differ = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) differ += shown[i] != expected[i];
  EXPECT_EQ(differ, 0);
  int inked = 0;
  for (unsigned long p : shown) inked += p != white;
  EXPECT_GT(inked, 200);

  // Painting is suppressed while variables are substituted.
  XClearWindow(display, XtWindow(area));
  ed->painting_suppressed = 1;
  WysPaint(gc, ed, all, 0);
  XSync(display, False);
  for (unsigned long p : pixels(XtWindow(area), W, H)) ASSERT_EQ(p, white);
  WyseFreeEdit(ed);
  WyseResetHost();
}

}  // namespace
