// The colour cells of the pictures the page editor shows, on an 8-bit
// PseudoColor screen where every cell counts: whichever way a page is taken
// down (switching pages, importing pages, the full-screen view, opening a
// file) the cells of its pictures (read from files or embedded in the page)
// go back to the colormap, and the pictures shown afterwards show their own
// colours. The cells are counted from a second client, as another program
// on the screen would find them: it takes every free read/write cell of the
// editor's colormap and gives them back.
// The editor runs in the test's own process (as smoedit starts, without its
// toolkit loop).
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <Xm/List.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "smo/editor/smoedit.h"
#include "smo/page.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/editor/cellkit.h"
#include "tests/smo/editor/editkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using editkit::pump;

using cellkit::kPicH;
using cellkit::kPicW;
using cellkit::kStripeW;
using cellkit::Rgb;
using cellkit::stripe_colour;

const char *const kPages[] = {"One", "Two", "Three", "Empty", "Inlaid", "Mixed", "Served"};

class EditorCells : public ::testing::Test {
 protected:
  static inline testkit::TempDir *dir = nullptr;
  static inline Display *other = nullptr;
  // The picture files, and the picture each object name shows.
  static inline std::vector<std::string> pictures;
  static inline std::map<std::string, int> picture_of;

  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    pump(200);
    XWindowAttributes wa{};
    XGetWindowAttributes(SMOdisplay, DefaultRootWindow(SMOdisplay), &wa);
    ASSERT_EQ(wa.visual->c_class, PseudoColor) << "this test wants an 8-bit PseudoColor screen";
    other = XOpenDisplay(DisplayString(SMOdisplay));
    ASSERT_NE(other, nullptr);
    dir = new testkit::TempDir;
    for (int k = 0; k < 3; ++k) pictures.push_back(cellkit::write_picture(*dir, k));
    // Pages One (picture 0), Two (pictures 0 and 1), Three (picture 2),
    // Empty, Inlaid (picture 3 embedded in the page), Mixed (picture 4
    // embedded, picture 1 from its file) and Served (picture 5 embedded in
    // the image-service form), in files that open on each of them: the
    // editor shows a file's last page, and the others stand before it in
    // turn.
    auto graphic = [](const std::string &name, int y, int picture) {
      picture_of[name] = picture;
      return pw::placed("Graphic", name, 40, y, 100, 40,
                        {pw::short_text(TAG_FILE, 9, pictures[static_cast<std::size_t>(picture)])});
    };
    // Shown in its own size (6032), the picture data in the X form (6141)
    // or the image-service form (6224).
    auto embedded = [](const std::string &name, int y, int picture, bool image_service = false) {
      picture_of[name] = picture;
      return pw::placed("Graphic", name, 40, y, 100, 40,
                        {pw::word(TAG_DISPLAY_SIZE, 6032),
                         pw::blob(4357, cellkit::stored_picture(picture, image_service)),
                         pw::word(4194, image_service ? 6224 : 6141)});
    };
    pw::Object bg;
    bg.cls = "Select";
    bg.code = 0;
    bg.width = bg.height = 32000;
    const std::vector<pw::Page> pages = {{"One", {bg, graphic("first", 40, 0)}},
                                         {"Two", {bg, graphic("second", 40, 0), graphic("third", 140, 1)}},
                                         {"Three", {bg, graphic("fourth", 40, 2)}},
                                         {"Empty", {bg}},
                                         {"Inlaid", {bg, embedded("inlaid", 40, 3)}},
                                         {"Mixed", {bg, embedded("mixed", 40, 4), graphic("fifth", 140, 1)}},
                                         {"Served", {bg, embedded("served", 40, 5, true)}}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
      std::vector<pw::Page> turn(pages.begin() + static_cast<long>(i) + 1, pages.end());
      turn.insert(turn.end(), pages.begin(), pages.begin() + static_cast<long>(i) + 1);
      testkit::write_file(file_of(pages[i].name), pw::page_file(turn));
    }
    // Pages to import, each with picture 2.
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      testkit::write_file(dir->file("extra" + n + ".smt"),
                          pw::page_file({{"Extra" + n, {bg, graphic("extra" + n, 40, 2)}}}));
    }
  }
  static void TearDownTestSuite() {
    if (other) XCloseDisplay(other);
    other = nullptr;
    delete dir;
    dir = nullptr;
  }
  static std::string file_of(const std::string &page) { return dir->file(page + ".smt"); }

  void SetUp() override {
    smokit::start_recording();
    SMOconfirm_clear = 0;
    SMOmodified = 0;
    SMOrunMenuCode(4);   // File > New gives back every cell the editor held
    pump(50);
  }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }

  static int count() {
    pump(50);
    return cellkit::free_cells(other, SMOcmap);
  }

  // The free cells while `page` is shown fresh: after File > New, the file
  // opened on it.
  static int fresh(const std::string &page) {
    SMOmodified = 0;
    SMOrunMenuCode(4);
    pump(50);
    EXPECT_EQ(SMOGetSmoFile(file_of(page).c_str(), 11), 1);
    return count();
  }

  // Each graphic of the shown page shows its picture's stripes in their own
  // colours (read back from the screen and looked up in the colormap).
  static void pictures_show_right() {
    XSync(SMOdisplay, False);
    for (int i = 1; i < SMOtotalObjs; ++i) {
      SmoObject *o = SMOobj[i];
      const int at = smokit::index_of(o, TAG_NAME);
      ASSERT_GE(at, 0);
      const std::string name = o->values[at]->text ? o->values[at]->text : "";
      SCOPED_TRACE("graphic " + name);
      ASSERT_EQ(picture_of.count(name), 1u);
      const int picture = picture_of[name];
      XWindowAttributes wa{};
      ASSERT_TRUE(XGetWindowAttributes(SMOdisplay, o->window, &wa));
      ASSERT_EQ(wa.map_state, IsViewable);
      const int w = std::min(wa.width, kPicW), h = std::min(wa.height, kPicH);
      const std::vector<Rgb> shown = cellkit::colours(o->window, 0, 0, w, h);
      ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
      int wrong = 0;
      std::string first_wrong;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const Rgb c = shown[static_cast<std::size_t>(y * w + x)];
          const Rgb want = stripe_colour(picture, x / kStripeW);
          if (c == want) continue;
          if (!wrong++) {
            char t[96];
            std::snprintf(t, sizeof t, "at %d,%d: %d,%d,%d instead of %d,%d,%d", x, y, c.r, c.g, c.b, want.r, want.g,
                          want.b);
            first_wrong = t;
          }
        }
      EXPECT_EQ(wrong, 0) << first_wrong;
    }
  }

  // Deletes the shown page's object `index` as Edit > Clear does; the
  // page keeps another picture, so its cells are not given back yet.
  static void delete_object(int index) {
    SMOselectObj(&index, 1);
    SMOselect = index;
    SMOrunMenuCode(17);
    pump(50);
  }
};

// After each step the page shown holds exactly the cells of its own
// pictures: as many are free as when that page is shown fresh after
// File > New. A page left keeps nothing, and the pictures shown after the
// cells went back still show their colours.
TEST_F(EditorCells, EveryWayOfTakingAPageDownGivesItsCellsBack) {
  struct Step {
    std::function<void()> act;
    const char *like;    // the page shown fresh that holds the same pictures
  };
  struct Row {
    const char *what;
    const char *opens;   // the page the file opens on
    bool drop_third;     // Two's second picture deleted first (its cells wait for the page to go)
    std::vector<Step> steps;
  };
  int imported = 0;
  auto import_one = [&] {
    SMOrunMenuCode(139);   // the import dialog
    ASSERT_EQ(SMOGetImpFile(dir->file("extra" + std::to_string(imported++ % 3) + ".smt").c_str(), 11), 1);
    XmListSelectPos(SMOwidgets[SMO_W_IMPORT_LIST], 1, False);
    SMOrunMenuCode(173);   // import the selected page
    SMOrunMenuCode(171);   // close the dialog
  };
  auto next = [] { SMOrunMenuCode(25); };
  auto previous = [] { SMOrunMenuCode(26); };
  auto full_screen = [] { SMOrunMenuCode(57); };
  auto open = [](const char *page) { return [page] { ASSERT_EQ(SMOGetSmoFile(file_of(page).c_str(), 11), 1); }; };
  const Row rows[] = {
      {"switching pages back and forth", "Empty", false,
       {{previous, "Three"}, {previous, "Two"}, {previous, "One"}, {next, "Two"}, {next, "Three"}, {next, "Empty"},
        {previous, "Three"}, {previous, "Two"}, {previous, "One"}, {next, "Two"}}},
      // The editor shows the page imported last.
      {"importing pages", "Two", false,
       {{import_one, "Three"}, {previous, "Two"}, {import_one, "Three"}, {import_one, "Three"}}},
      // The view shows the same page again: what it gives back is the
      // picture deleted from the page before.
      {"the full-screen view", "Two", true,
       {{full_screen, "One"}, {full_screen, "One"}, {full_screen, "One"}, {full_screen, "One"}}},
      {"opening files", "Two", false,
       {{open("Three"), "Three"}, {open("One"), "One"}, {open("Two"), "Two"}, {open("Empty"), "Empty"},
        {open("Two"), "Two"}}},
      // Embedded pictures take their cells anew each time their page comes
      // back, and show their colours through them.
      {"switching pages with embedded pictures", "Served", false,
       {{previous, "Mixed"}, {previous, "Inlaid"}, {previous, "Empty"}, {next, "Inlaid"}, {next, "Mixed"},
        {previous, "Inlaid"}, {next, "Mixed"}, {next, "Served"}, {previous, "Mixed"}, {previous, "Inlaid"},
        {previous, "Empty"}, {previous, "Three"}, {next, "Empty"}, {next, "Inlaid"}, {next, "Mixed"},
        {next, "Served"}}},
      {"opening files with embedded pictures", "Inlaid", false,
       {{open("Mixed"), "Mixed"}, {open("Inlaid"), "Inlaid"}, {open("Empty"), "Empty"}, {open("Mixed"), "Mixed"},
        {open("One"), "One"}}},
  };
  // What each page holds when shown fresh; once before the rows, so that
  // whatever the editor's dialogs take of the colormap once is taken.
  std::map<std::string, int> fresh_count;
  for (const char *page : kPages) fresh_count[page] = fresh(page);
  EXPECT_LT(fresh_count["Two"], fresh_count["One"]);
  EXPECT_LT(fresh_count["One"], fresh_count["Empty"]);
  // An embedded picture holds a cell of each of its colours while shown.
  EXPECT_EQ(fresh_count["Inlaid"], fresh_count["Empty"] - cellkit::kStripes);
  EXPECT_EQ(fresh_count["Served"], fresh_count["Empty"] - cellkit::kStripes);
  EXPECT_LT(fresh_count["Mixed"], fresh_count["Inlaid"]);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    SMOmodified = 0;
    SMOrunMenuCode(4);
    ASSERT_EQ(SMOGetSmoFile(file_of(row.opens).c_str(), 11), 1);
    if (row.drop_third) {
      ASSERT_EQ(SMOtotalObjs, 3);
      delete_object(2);
      ASSERT_EQ(SMOtotalObjs, 2);
    }
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1) + ", like page " + row.steps[i].like);
      row.steps[i].act();
      pump(50);
      EXPECT_EQ(count(), fresh_count[row.steps[i].like]);
      pictures_show_right();
    }
    if (SMOfullScreenShown()) full_screen();
  }
  // Nothing was lost on the way.
  for (const char *page : kPages) EXPECT_EQ(fresh(page), fresh_count[page]) << page;
}

}  // namespace

// A picture embedded in the page (an 8-bit image with its palette, as the
// editor captures one) is shown through cells obtained anew each time its
// page is shown, and its pixels are moved to them: its page switched away
// from and back to shows the palette's colours every time.
TEST_F(EditorCells, AnEmbeddedPictureShowsItsColoursEachTimeItsPageComesBack) {
  // 40 columns of their own colours at palette positions spread over the
  // whole colormap, so that the cells a showing gets fall on positions
  // other columns use.
  constexpr int kColumns = 40, kStep = 6;
  auto colour_of = [](int k) { return Rgb{200 - 3 * k, 30 + 5 * k, 100}; };
  pw::ImageBlock b;
  b.width = kColumns;
  b.height = 4;
  b.depth = b.bits_per_pixel = 8;
  b.bytes_per_line = kColumns;
  b.red_mask = b.green_mask = b.blue_mask = 0;
  b.palette.resize(256, pw::ImageColour{256, 0, 0, 0, 0});
  for (int k = 0; k < kColumns; ++k) {
    const Rgb c = colour_of(k);
    b.palette[static_cast<std::size_t>(k * kStep)] = {static_cast<std::uint32_t>(k * kStep),
                                                      static_cast<std::uint16_t>(c.r * 257),
                                                      static_cast<std::uint16_t>(c.g * 257),
                                                      static_cast<std::uint16_t>(c.b * 257), 7};
  }
  for (int y = 0; y < 4; ++y)
    for (int k = 0; k < kColumns; ++k) b.rows += static_cast<char>(k * kStep);
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.width = bg.height = 32000;
  // Clip mode (6032), the picture data and its kind (X form, 6141).
  const pw::Object embedded =
      pw::placed("Graphic", "embedded", 40, 40, 100, 20,
                 {pw::word(4038, 6032), pw::blob(4357, pw::image_block(b, false)), pw::word(4194, 6141)});
  const std::string path = dir->file("embedded.smt");
  testkit::write_file(path, pw::page_file({{"Other", {bg}}, {"Embedded", {bg, embedded}}}));
  ASSERT_EQ(SMOGetSmoFile(path.c_str(), 11), 1);
  for (int showing = 1; showing <= 4; ++showing) {
    SCOPED_TRACE("showing " + std::to_string(showing));
    if (showing > 1) {
      SMOrunMenuCode(26);   // to the other page
      pump(50);
      SMOrunMenuCode(25);   // and back
    }
    pump(100);
    ASSERT_EQ(SMOtotalObjs, 2);
    const std::vector<Rgb> shown = cellkit::colours(SMOobj[1]->window, 0, 0, kColumns, 1);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kColumns));
    int wrong = 0;
    for (int k = 0; k < kColumns; ++k) wrong += !(shown[static_cast<std::size_t>(k)] == colour_of(k));
    EXPECT_EQ(wrong, 0);
  }
}
