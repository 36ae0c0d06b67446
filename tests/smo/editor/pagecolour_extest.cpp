// A page's colour through the editor's own file commands, in the test's own
// process (the editor started as smoedit starts, without its toolkit loop):
// a colour never chosen is saved as none and the page opens again in the
// editor's own background; a colour chosen in the colour selector is saved
// and opens again as chosen; and a page opened from a file takes its
// colour with it when it is deleted (the sanitizer build's leak check
// sees what it leaves).
#include "tests/smo/editor/editkit.h"
#include "tests/smo/editor/colourpick.h"

#include <string>
#include <vector>

#include "lib/namedcolor.h"
#include "smo/propif.h"
#include "smo/smocolor.h"
#include "smo/smotags.h"
#include "tests/lib/dialogkit.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using editkit::pump;

// The colour of the page area at a point, as "%03d,%03d,%03d".
std::string shown_colour() {
  Window w = XtWindow(SMOwidgets[SMO_W_PAGE_AREA]);
  XSync(SMOdisplay, False);
  XImage *img = XGetImage(SMOdisplay, w, 5, 5, 1, 1, AllPlanes, ZPixmap);
  XColor c{};
  c.pixel = img ? XGetPixel(img, 0, 0) : 0;
  if (img) XDestroyImage(img);
  XQueryColor(SMOdisplay, SMOcmap, &c);
  char t[16];
  std::snprintf(t, sizeof t, "%03d,%03d,%03d", c.red >> 8, c.green >> 8, c.blue >> 8);
  return t;
}

// The page background's record of the first page of a saved file.
const pagereader::Prop *stored_colour(const std::string &path, std::vector<pagereader::Page> &pages) {
  std::string error;
  EXPECT_TRUE(pagereader::read(testkit::read_file(path), pages, error)) << error;
  if (pages.empty() || pages[0].objects.empty()) return nullptr;
  return pages[0].objects[0].prop(TAG_BACKGROUND);
}

std::vector<std::string> page_names() {
  std::vector<std::string> names;
  for (int i = 0; i < SMOtotalPags; ++i) names.push_back(SMOpag[i].name);
  return names;
}

class PageColour : public editkit::OnNewPage {
 protected:
  testkit::TempDir dir;
};

// A new page's colour was never chosen: it is saved without one, and the
// page opens again in the editor's own background.
TEST_F(PageColour, NeverChosenIsSavedAsNoneAndOpensInTheEditorsBackground) {
  const std::string editors = shown_colour();
  const std::string path = dir.file("plain.smt");
  ASSERT_EQ(SMOPutSmoFile(path.c_str(), 11), 1);
  std::vector<pagereader::Page> pages;
  const pagereader::Prop *colour = stored_colour(path, pages);
  EXPECT_EQ(colour, nullptr) << "stored " << colour->text;

  SMOrunMenuCode(4);
  ASSERT_EQ(SMOGetSmoFile(path.c_str(), 11), 1);
  pump(100);
  EXPECT_STREQ(SMOvalText(SMOobj[0], 0), "CVNOTSET");
  EXPECT_EQ(shown_colour(), editors);
}

// Page > Background Color...: the colour chosen in the selector is saved
// as chosen, and the page opens again in it.
TEST_F(PageColour, ChosenIsSavedAndOpensAsChosen) {
  ASSERT_TRUE(editkit::pick_basic_colour(23, 11));
  const XColor &chosen = CLIGetNodeInfo(SMOdisplay)->std_colors[11].color;
  char text[16];
  std::snprintf(text, sizeof text, "%03d,%03d,%03d", chosen.red >> 8, chosen.green >> 8, chosen.blue >> 8);

  const std::string path = dir.file("chosen.smt");
  ASSERT_EQ(SMOPutSmoFile(path.c_str(), 11), 1);
  std::vector<pagereader::Page> pages;
  const pagereader::Prop *colour = stored_colour(path, pages);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->text, text);

  SMOrunMenuCode(4);
  ASSERT_EQ(SMOGetSmoFile(path.c_str(), 11), 1);
  pump(100);
  EXPECT_EQ(shown_colour(), text);
}

// A page opened from a file holds the colour and the opacity read with it;
// deleting the page, the only one (a new "untitled" takes its place) or
// one of two, frees them with the page, and the page area shows the page
// that is left in its own colour.
TEST_F(PageColour, AnOpenedPageDeletedTakesItsColourWithIt) {
  auto page = [](const std::string &name) {
    pw::Object bg;
    bg.cls = "Select";
    bg.code = 0;
    bg.width = bg.height = 32000;
    bg.props = {pw::color(TAG_BACKGROUND, 0xFFFF, 0x8080, 0)};
    pw::Object button;
    button.cls = "Button";
    button.code = 3;
    button.x = button.y = 3200;
    button.width = 5000;
    button.height = 1500;
    button.props = {pw::text(4086, "Press")};
    return pw::Page{name, {bg, button}};
  };
  const std::string editors = shown_colour();
  const struct Case {
    const char *what;
    std::vector<pw::Page> pages;
    std::vector<std::string> left;
    std::string shown;   // the page area's colour after
  } cases[] = {
      {"the only page", {page("Front")}, {"untitled"}, editors},
      {"one of two", {page("Front"), page("Back")}, {"Front"}, "255,128,000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("coloured.smt");
    testkit::write_file(path, pw::page_file(c.pages));
    ASSERT_EQ(SMOGetSmoFile(path.c_str(), 11), 1);
    ASSERT_STREQ(SMOvalText(SMOobj[0], 0), "255,128,000");
    SMOrunMenuCode(21);    // the page dialog
    SMOrunMenuCode(138);   // delete the current page
    SMOrunMenuCode(134);   // close
    EXPECT_EQ(page_names(), c.left);
    pump(100);
    EXPECT_EQ(shown_colour(), c.shown) << "the page shown is not the page left";
    SMOmodified = 0;
    SMOrunMenuCode(4);
  }
}

}  // namespace
