// A smart-text page shown by the display icon of a flow: drawn at the
// icon's position in the run window (compared with the same page drawn
// directly, its @variables written out), its selectable areas in
// @_TEXT_AREAS by area number and all of them counted in @_NUM_AREAS, and a
// menu input over those areas answered by a click.
#include "tests/icons/inputkit.h"

#include "core/var.h"
#include "tests/support/smtwriter.h"
#include "text/smarttext.h"

using namespace inputkit;

namespace {

constexpr std::uint16_t T_DISPLAY = 1, PAGE_CONTENT = 235, PICK_LEFT_PRESS = 209, OUTLINE = 111;

qdw::Slot V(const std::string &name) {
  qdw::Slot s;
  s.id = 0x8000 | 0x3fff;
  s.data = name;
  return s;
}

std::vector<smtw::Rgb> palette() {
  std::vector<smtw::Rgb> v;
  for (int k = 0; k < 66; ++k)
    v.push_back(k == 0 ? smtw::Rgb{} : smtw::Rgb{(k * 37 % 256) * 257, (k * 91 % 256) * 257, (k * 53 % 256) * 257});
  return v;
}

// Three selectable blocks, area numbers 5, 2 and 2 in page order.
std::string page_file(const std::string &greeting) {
  std::vector<smtw::Block> blocks(3);
  const int numbers[3] = {5, 2, 2};
  for (int i = 0; i < 3; ++i) {
    smtw::Block &b = blocks[static_cast<std::size_t>(i)];
    b.flags = smtw::area_flags(numbers[i]);
    b.x = 10 + 150 * i;
    b.y = 10;
    b.width = 120;
    b.height = 60;
    b.background = 3 + i;
    b.border_color = 10;
    b.border_width = 2;
    b.shadow_style = 6;
    b.shadow_depth = 3;
    b.alignment = 16;
    b.text = i == 0 ? greeting + "\r\n" + smtw::stmt("", 12, 7) + "choose\n" : "Block " + std::to_string(i) + "\n";
  }
  return smtw::palette(palette()) + smtw::page("Menu", 0, 0, blocks);
}

std::vector<unsigned long> pixels(Display *d, Drawable from, int x, int y, int w, int h) {
  XImage *im = XGetImage(d, from, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  std::vector<unsigned long> v;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) v.push_back(XGetPixel(im, i, j));
  XDestroyImage(im);
  return v;
}

TEST(SmartTextIcon, PageAreasAndAClickedMenu) {
  flowkit::clear_variables();
  flowkit::set("@WHO", "Ann");
  std::string path = rwh::tmp().file("menu.txt");
  testkit::write_file(path, page_file("Hello @WHO"));
  std::string literal = rwh::tmp().file("literal.txt");
  testkit::write_file(literal, page_file("Hello Ann"));

  Chain flow;
  flow.window("100,100,640,400")
      .add(T_DISPLAY, {W(PAGE_CONTENT), T(path), T("20,30"), T("menu")}, "show")
      .probe("shown")
      .add(T_MENU, {V("@_TEXT_AREAS"), T("10"), W(PICK_LEFT_PRESS), W(OUTLINE), T("")}, "menu")
      .probe("after");
  std::string areas, count;
  std::vector<unsigned long> shown, reference;
  pid_t person = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "shown") return;
    areas = rwh::sysvar(SV_TEXT_AREAS);
    count = rwh::sysvar(SV_NUM_AREAS);
    RunWindow &w = rwins[CURRENT_WINDOW];
    XSync(w.display, False);
    shown = pixels(w.display, w.window, 30, 40, 450, 60);
    // The same page with its variable written out, drawn directly.
    Pixmap p = XCreatePixmap(w.display, w.window, 640, 400, static_cast<unsigned>(DefaultDepth(w.display, 0)));
    GC gc = XCreateGC(w.display, p, 0, nullptr);
    // Around the blocks the window shows its background.
    XSetForeground(w.display, gc, pixels(w.display, w.window, 25, 35, 1, 1)[0]);
    XFillRectangle(w.display, p, gc, 0, 0, 640, 400);
    EXPECT_EQ(RUNsmart_text_display(w.display, p, gc, literal.c_str(), 20, 30, "Menu", nullptr, nullptr), SMT_SHOWN);
    reference = pixels(w.display, p, 30, 40, 450, 60);
    XFreeGC(w.display, gc);
    XFreePixmap(w.display, p);
    // Then a person clicks the area-5 block, the last in area order.
    person = later({point(80, 60), {"click", "1"}});
  };
  run(flow);
  rwh::reap(person);
  EXPECT_TRUE(reached("after"));
  // By area number; equal numbers in page order.
  EXPECT_EQ(areas, "180,40,120,60;330,40,120,60;30,40,120,60");
  // Every area counted, as pages of objects count theirs.
  EXPECT_EQ(count, "3");
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(shown == reference) << "the page in the window differs from the page drawn directly";
  EXPECT_EQ(rwh::sysvar(SV_SELECTION), "3");
  flowkit::clear_variables();
}

TEST(SmartTextIcon, MissingPageStopsTheRun) {
  std::string path = rwh::tmp().file("pages.txt");
  testkit::write_file(path, page_file("x"));
  Chain flow;
  flow.window().add(T_DISPLAY, {W(PAGE_CONTENT), T(path), T("0,0"), T("Nosuch")}, "show").probe("after");
  run(flow);
  EXPECT_FALSE(reached("after"));
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
