// A page file opened in the editor and saved unchanged with File > Save,
// in the test's own process (the editor started as smoedit starts, without
// its toolkit loop): every object of every kind keeps its class, place and
// size, on the page the editor shows and on one it never shows, for files
// of the current form and of the older 5.0 form. The changes the editor
// makes to objects it shows are those its classes make when they are drawn:
// the timer, keyboard, variable and menu symbols take their picture's size,
// a variable shown as text its fixed size, and a variable that has never
// been drawn in the editor (no display summary stored) is made live.
#include "tests/smo/editor/editkit.h"

#include <sys/stat.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "smo/smotags.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using editkit::pump;

// The editor's own display size, which pages are read and written at.
constexpr int kWidth = 1024, kHeight = 864;

// Pixels in the 32000-unit space: in tenths, rounded up from five.
int units(int pixels, int resolution) {
  const long q = static_cast<long>(pixels) * 32000 * 10 / resolution;
  return static_cast<int>(q / 10 + (q % 10 >= 5 ? 1 : 0));
}

struct Size {
  int w, h;
};

// A picture's size from its file's header: the last column and row less
// the first, and one.
Size picture_size(const std::string &name) {
  const bool colour = DefaultDepth(SMOdisplay, DefaultScreen(SMOdisplay)) > 16;
  const std::string path =
      testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/" + (colour ? "smocolorpcx/" : "smomonopcx/") + name;
  const std::string h = testkit::read_file(path);
  EXPECT_GE(h.size(), 12u) << path;
  if (h.size() < 12) return {0, 0};
  auto word = [&](int at) { return static_cast<unsigned char>(h[at]) | static_cast<unsigned char>(h[at + 1]) << 8; };
  return {word(8) - word(4) + 1, word(10) - word(6) + 1};
}

// The size of the first object of a class on the page shown, as drawn.
Size drawn_size(int cls) {
  for (int i = 0; i < SMOtotalObjs; ++i)
    if (SMOobj[i]->cls->id == cls && SMOobj[i]->widgets[0]) {
      Dimension w = 0, h = 0;
      XtVaGetValues(SMOobj[i]->widgets[0], XmNwidth, &w, XmNheight, &h, nullptr);
      return {w, h};
    }
  ADD_FAILURE() << "no object of class " << cls << " drawn";
  return {0, 0};
}

using pagereader::Stored;
std::vector<std::vector<Stored>> stored_objects(const std::string &path) {
  std::string error;
  std::vector<std::vector<Stored>> out = pagereader::stored_objects(testkit::read_file(path), error);
  EXPECT_TRUE(error.empty()) << error;
  return out;
}

ino_t inode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class Unchanged : public editkit::OnNewPage {
 protected:
  void TearDown() override {
    SMOmodified = 0;
    SMOrunMenuCode(4);
    OnNewPage::TearDown();
  }
  // Opens the file, lets the editor draw the page it shows, and saves the
  // file with File > Save.
  void open_and_save(const std::string &path) {
    ASSERT_EQ(SMOGetSmoFile(path.c_str(), 11), 1);
    pump(300);
    const ino_t before = inode_of(path);
    SMOrunMenuCode(6);
    pump(50);
    ASSERT_NE(inode_of(path), before) << "not saved";
    EXPECT_TRUE(smokit::messages().empty()) << "message " << smokit::messages()[0].id;
  }
  testkit::TempDir dir;
};

// How the object's size comes out of the save.
enum class Drawn {
  kept,       // as the file had it
  picture,    // the size of the class's picture (on the page shown)
  symbol,     // the size of the push button drawn around its picture (on the page shown)
  text_form,  // 350 x 200 pixels (on the page shown)
};

TEST_F(Unchanged, EveryObjectKeepsItsClassPlaceAndSize) {
  struct Case {
    const char *what;
    pw::Object stored;
    const char *cls;            // the class name written back, null: as stored
    std::uint32_t code;         // the class code written back from the page not shown
    std::uint32_t shown_code;   // ... and from the page shown
    Drawn drawn;
    const char *picture;
  };
  using pw::unplaced;
  const pw::RecordExtras extra = pw::record_extras();
  const std::vector<Case> cases = {
      {"graphic", unplaced("Graphic", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"graphic stored static", unplaced("Graphic", 0), "StaticGraphic", 0, 0, Drawn::kept, nullptr},
      {"static graphic", extra.static_graphic, nullptr, 0, 0, Drawn::kept, nullptr},
      {"button", unplaced("Button", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"button labelled GRAPHIC", unplaced("Button", 1, {pw::word(TAG_LABEL_TYPE, 6097)}), "OVK_GRAPHICBUTTON", 1, 1,
       Drawn::kept, nullptr},
      {"graphic button labelled TEXT", unplaced("OVK_GRAPHICBUTTON", 1, {pw::word(TAG_LABEL_TYPE, 6042)}), "Button", 1,
       1, Drawn::kept, nullptr},
      {"arrow", unplaced("Arrow", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"toggle with a name", extra.named_toggle, nullptr, 1, 1, Drawn::kept, nullptr},
      {"radio", unplaced("Radio", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"group", unplaced("Group", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"text", unplaced("MotifText", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"scrolled text", unplaced("ScrolledMotifText", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"list", unplaced("List", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"time", unplaced("Time", 1), nullptr, 1, 1, Drawn::picture, "objtimer.pcx"},
      {"transparent", unplaced("Transparent", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"live rich text", unplaced("LiveCVText", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"live rich text stored static", unplaced("LiveCVText", 0), "StaticCVText", 0, 0, Drawn::kept, nullptr},
      {"static rich text", extra.static_text, nullptr, 0, 0, Drawn::kept, nullptr},
      {"window", unplaced("Window", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"movie", unplaced("Movie", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"menu with its items", extra.menu, nullptr, 1, 1, Drawn::symbol, nullptr},
      {"menu item before no menu", unplaced("MenuItem", 1, {pw::text(TAG_NAME, "lonely")}), nullptr, 1, 1, Drawn::kept,
       nullptr},
      {"unknown class", unplaced("Strange", 7, {pw::text(4086, "kept")}), nullptr, 7, 7, Drawn::kept, nullptr},
      {"audio", unplaced("Audio", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"audio on the CD device", unplaced("Audio", 1, {pw::word(4157, 6082)}), "CDAudio", 1, 1, Drawn::kept, nullptr},
      {"audio on the MIDI device (unknown)", unplaced("Audio", 1, {pw::word(4157, 6081)}), nullptr, 1, 1, Drawn::kept,
       nullptr},
      {"CD audio", unplaced("CDAudio", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"keyboard", unplaced("Keyboard", 1), nullptr, 1, 1, Drawn::picture, "smokey.pcx"},
      {"picture button", unplaced("PictButton", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"live variable", unplaced("Variable", 1, {pw::u8(4111, 1)}), nullptr, 1, 1, Drawn::picture, "objvar.pcx"},
      {"static variable", unplaced("Variable", 0, {pw::u8(4111, 1)}), nullptr, 0, 0, Drawn::picture, "objvar.pcx"},
      {"static variable never drawn", unplaced("Variable", 0), nullptr, 0, 1, Drawn::picture, "objvar.pcx"},
      {"variable shown as text", unplaced("Variable", 1, {pw::u8(4111, 2), pw::u8(4196, 0)}), nullptr, 1, 1,
       Drawn::text_form, nullptr},
      {"combination box", unplaced("Combo", 1), nullptr, 1, 1, Drawn::kept, nullptr},
      {"menu item last on the page", unplaced("MenuItem", 1, {pw::text(TAG_NAME, "last")}), nullptr, 1, 1, Drawn::kept,
       nullptr},
  };
  pw::Object background = unplaced("Select", 0);
  background.width = background.height = 32000;
  const Stored background_stored{"Select", 0, 0, 0, 32000, 32000, {}};
  // Places and sizes that no pixel gives back exactly, a different one for
  // each object, in rows across the page.
  std::vector<pw::Object> objects{background};
  std::vector<Stored> unseen{background_stored}, shown{background_stored};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    pw::Object o = c.stored;
    const int n = static_cast<int>(i);
    o.x = static_cast<std::int16_t>(101 + (n % 8) * 3907);
    o.y = static_cast<std::int16_t>(99 + (n / 8) * 3911);
    o.width = static_cast<std::int16_t>(3001 + 7 * (n % 5));
    o.height = static_cast<std::int16_t>(2999 - 5 * (n % 5));
    objects.push_back(o);
    std::vector<std::string> items;
    for (const pw::Item &item : o.items) items.push_back(item.name);
    const std::string cls = c.cls ? c.cls : o.cls;
    unseen.push_back({cls, c.code, o.x, o.y, o.width, o.height, items});
    Stored s{cls, c.shown_code, o.x, o.y, o.width, o.height, items};
    if (c.drawn == Drawn::picture) {
      const Size p = picture_size(c.picture);
      s.w = units(p.w, kWidth);
      s.h = units(p.h, kHeight);
    } else if (c.drawn == Drawn::text_form) {
      s.w = units(350, kWidth);
      s.h = units(200, kHeight);
    }
    shown.push_back(s);
  }
  // The editor shows the last page of a file it opens.
  const std::string path = dir.file("every.smt");
  testkit::write_file(path, pw::page_file({{"Not shown", objects}, {"Shown", objects}}));
  ASSERT_NO_FATAL_FAILURE(open_and_save(path));
  ASSERT_STREQ(SMOcurrPage, "Shown");
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i].drawn == Drawn::symbol) {
      const Size d = drawn_size(SMO_CLASS_MENU);
      shown[i + 1].w = units(d.w, kWidth);
      shown[i + 1].h = units(d.h, kHeight);
    }

  const std::vector<std::vector<Stored>> got = stored_objects(path);
  ASSERT_EQ(got.size(), 2u);
  const std::vector<Stored> *want[] = {&unseen, &shown};
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p == 0 ? "page not shown" : "page shown");
    ASSERT_EQ(got[p].size(), want[p]->size());
    EXPECT_EQ(got[p][0], (*want[p])[0]) << "page background";
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[p][i + 1], (*want[p])[i + 1]) << cases[i].what;
  }
}

// The fuzzers' page of every value type, saved unchanged: what changes is
// what the classes change, nothing else. A button labelled with a picture
// (label type 6113) is written as a graphic button, an Audio object on the
// CD device as CDAudio, a LiveCVText stored with the static code as
// StaticCVText; the Time object on the page shown (the last) takes its
// picture's size. Every place and size of the page not shown stays.
TEST_F(Unchanged, ThePageOfEveryValueTypeChangesOnlyWhatItsClassesChange) {
  const std::string path = dir.file("every_type.smt");
  const testkit::RunResult r = testkit::run({testkit::env("PAGEWRITE_BIN"),
                                             testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/fuzz/seeds/page/every_type.pgt",
                                             path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<Stored>> before = stored_objects(path);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(open_and_save(path));
  ASSERT_STREQ(SMOcurrPage, "second");
  const std::vector<std::vector<Stored>> after = stored_objects(path);
  ASSERT_EQ(after.size(), 2u);

  std::vector<Stored> want = before[0];
  for (Stored &s : want) {
    if (s.cls == "Button") s.cls = "OVK_GRAPHICBUTTON";
    if (s.cls == "Audio") s.cls = "CDAudio";
    if (s.cls == "LiveCVText" && s.code == 0) s.cls = "StaticCVText";
  }
  EXPECT_EQ(after[0], want);

  ASSERT_EQ(after[1].size(), before[1].size());
  ASSERT_EQ(after[1].size(), 2u);
  EXPECT_EQ(after[1][0], before[1][0]);
  Stored time = before[1][1];
  ASSERT_EQ(time.cls, "Time");
  const Size p = picture_size("objtimer.pcx");
  time.w = units(p.w, kWidth);
  time.h = units(p.h, kHeight);
  EXPECT_EQ(after[1][1], time);
}

// A 5.0 page holds its objects by class id, in pixels: saved in the current
// form, each keeps its class, and its place and size are its pixels in
// virtual units.
TEST_F(Unchanged, EveryObjectOfAnOldPageKeepsItsClass) {
  struct Case {
    int id;
    const char *cls;
    std::uint32_t code;
    Drawn drawn;
    const char *picture;
  } cases[] = {
      {2, "Graphic", 1, Drawn::kept, nullptr},       {3, "Button", 1, Drawn::kept, nullptr},
      {4, "Arrow", 1, Drawn::kept, nullptr},         {5, "Toggle", 1, Drawn::kept, nullptr},
      {6, "Radio", 1, Drawn::kept, nullptr},         {7, "Group", 1, Drawn::kept, nullptr},
      {8, "MotifText", 1, Drawn::kept, nullptr},     {9, "ScrolledMotifText", 1, Drawn::kept, nullptr},
      {10, "List", 1, Drawn::kept, nullptr},         {11, "Time", 1, Drawn::picture, "objtimer.pcx"},
      {12, "Transparent", 1, Drawn::kept, nullptr},  {13, "StaticGraphic", 0, Drawn::kept, nullptr},
      {14, "LiveCVText", 1, Drawn::kept, nullptr},   {15, "Window", 1, Drawn::kept, nullptr},
      {16, "StaticCVText", 0, Drawn::kept, nullptr}, {17, "Movie", 1, Drawn::kept, nullptr},
      {18, "Menu", 1, Drawn::symbol, nullptr}, {21, "Audio", 1, Drawn::kept, nullptr},
      {22, "CDAudio", 1, Drawn::kept, nullptr},      {23, "Keyboard", 1, Drawn::picture, "smokey.pcx"},
      {25, "PictButton", 1, Drawn::kept, nullptr},
      // An old file keeps no display summary: drawn, the variable is new.
      {26, "Variable", 1, Drawn::picture, "objvar.pcx"}, {27, "Combo", 1, Drawn::kept, nullptr},
  };
  pw::OldObject background;
  background.width = kWidth;
  background.height = kHeight;
  std::vector<pw::OldObject> objects{background};
  std::vector<Stored> want{{"Select", 0, 0, 0, 32000, 32000, {}}};
  for (const Case &c : cases) {
    pw::OldObject o;
    o.cls = c.id;
    const int n = static_cast<int>(objects.size());
    o.x = 7 + (n % 8) * 120;
    o.y = 9 + (n / 8) * 150;
    o.width = 93 + n;
    o.height = 61 - n;
    objects.push_back(o);
    Stored s{c.cls, c.code, units(o.x, kWidth), units(o.y, kHeight), units(o.width, kWidth), units(o.height, kHeight), {}};
    if (c.drawn == Drawn::picture) {
      const Size p = picture_size(c.picture);
      s.w = units(p.w, kWidth);
      s.h = units(p.h, kHeight);
    }
    want.push_back(s);
  }
  const std::string path = dir.file("old.smt");
  testkit::write_file(path, pw::old_file(500003, {{"Old", objects}}, false));
  ASSERT_NO_FATAL_FAILURE(open_and_save(path));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].drawn == Drawn::symbol) {
      const Size d = drawn_size(SMO_CLASS_MENU);
      want[i + 1].w = units(d.w, kWidth);
      want[i + 1].h = units(d.h, kHeight);
    }
  const std::vector<std::vector<Stored>> got = stored_objects(path);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[0][i], want[i]) << want[i].cls;
}

}  // namespace
