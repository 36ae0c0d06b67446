// A page file opened in smoedit and saved unchanged keeps every object's
// stored place and size, whatever the editor's display size: the whole-page
// background, objects at the edges of the 32000-unit space, and places that
// no pixel of the display size gives back exactly. A second unchanged save
// writes the same bytes as the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "smo/smotags.h"
#include "tests/smo/editor/editproc.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;
using namespace editproc;

pw::Object stored(const char *cls, std::uint32_t code, const std::string &name, int x, int y, int w, int h) {
  pw::Object o;
  o.cls = cls;
  o.code = code;
  o.x = static_cast<std::int16_t>(x);
  o.y = static_cast<std::int16_t>(y);
  o.width = static_cast<std::int16_t>(w);
  o.height = static_cast<std::int16_t>(h);
  if (!name.empty()) {
    o.name = name;
    o.props.push_back(pw::text(TAG_NAME, name));
  }
  return o;
}

// The page background as pages are written: the whole 32000 x 32000.
pw::Object background(int w = 32000, int h = 32000) { return stored("Select", 0, "", 0, 0, w, h); }

// Places and sizes in virtual units. At most display sizes 100 units are no
// whole pixel, 31999 is within a pixel of the far edge, and -16 is a
// little left of the page.
const std::vector<pw::Page> kPages = {
    {"Edges",
     {background(), stored("Button", 3, "corner", 0, 0, 3200, 1600),
      stored("Button", 3, "far", 28799, 30399, 3200, 1600), stored("Toggle", 5, "odd", 100, 150, 4999, 1001),
      stored("Button", 3, "left", -16, 20000, 3000, 1500)}},
    // A page never shown while the editor runs, with a background of
    // another size than the whole page.
    {"Other", {background(0, 0), stored("Toggle", 5, "odd2", 7777, 3333, 2222, 1111)}},
};

ino_t inode_of(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Geometry {
  std::string page, cls, name;
  int x, y, w, h;
  bool operator==(const Geometry &o) const {
    return page == o.page && cls == o.cls && name == o.name && x == o.x && y == o.y && w == o.w && h == o.h;
  }
};
std::ostream &operator<<(std::ostream &os, const Geometry &g) {
  return os << g.page << "/" << g.cls << " " << g.name << " " << g.x << "," << g.y << " " << g.w << "x" << g.h;
}

std::vector<Geometry> geometries(const std::string &bytes) {
  std::vector<pagereader::Page> pages;
  std::string error;
  EXPECT_TRUE(pagereader::read(bytes, pages, error)) << error;
  std::vector<Geometry> out;
  for (const auto &p : pages)
    for (const auto &o : p.objects) out.push_back({p.name, o.cls, o.name, o.x, o.y, o.width, o.height});
  return out;
}

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Everything the pages hold, as text: the container around them carries
// the time of the save.
std::string pages_of(const std::string &bytes) {
  std::vector<pagereader::Page> pages;
  std::string error;
  if (!pagereader::read(bytes, pages, error)) return "unreadable: " + error;
  std::ostringstream out;
  auto props = [&](const std::vector<pagereader::Prop> &list) {
    for (const auto &p : list) out << " " << p.tag << ":" << p.type << ":" << hex(p.fixed + p.var);
  };
  for (const auto &p : pages) {
    out << "page " << p.name << "\n";
    for (const auto &o : p.objects) {
      out << o.cls << " " << o.code << " " << o.name << " " << o.x << "," << o.y << " " << o.width << "x" << o.height
          << " area " << o.area;
      for (const auto &i : o.items) {
        out << " item " << i.name;
        props(i.props);
      }
      props(o.props);
      out << "\n";
    }
  }
  return out.str();
}

// Opens the file in the editor, saves it with File > Save and leaves.
void open_and_save(const std::string &home, const std::string &path) {
  Editor ed(home);
  ed.start({path});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
  const ino_t before = inode_of(path);
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
  ASSERT_TRUE(wait_until([&] { return inode_of(path) != before; })) << "not saved";
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(ed.wait_exit(30000), 0);
}

TEST(Resave, AnUnchangedPageKeepsEveryPlaceAndSize) {
  const struct {
    const char *prefs;
  } cases[] = {
      {""},   // the editor's own 1024 x 864
      {"DISPLAYWIDTH: 800\nDISPLAYHEIGHT: 600\n"},
      {"DISPLAYWIDTH: 1280\nDISPLAYHEIGHT: 1024\n"},   // the screen's own size
      {"DISPLAYWIDTH: 1500\nDISPLAYHEIGHT: 1100\n"},   // beyond the screen
  };
  const std::string written = pw::page_file(kPages);
  const std::vector<Geometry> want = geometries(written);
  for (const auto &c : cases) {
    SCOPED_TRACE(*c.prefs ? c.prefs : "default size");
    testkit::TempDir home;
    if (*c.prefs) testkit::write_file(home.file("SmartObject.info"), c.prefs);
    const std::string path = home.file("pages.smt");
    testkit::write_file(path, written);

    open_and_save(home.path(), path);
    if (HasFatalFailure()) return;
    const std::string first = testkit::read_file(path);
    const std::vector<Geometry> got = geometries(first);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]);

    open_and_save(home.path(), path);
    if (HasFatalFailure()) return;
    EXPECT_EQ(pages_of(testkit::read_file(path)), pages_of(first)) << "a second unchanged save wrote other pages";
  }
}

// A 5.0 page holds pixels and no stored virtual places: saved in the
// current form, its background covers the whole page at any display size,
// never more (the scaler's limit of 32767 units).
TEST(Resave, AnOldPageSavedAtAnyDisplaySizeKeepsAWholePageBackground) {
  const struct {
    const char *prefs;
    int w, h;
  } cases[] = {{"", 1024, 864}, {"DISPLAYWIDTH: 800\nDISPLAYHEIGHT: 600\n", 800, 600}};
  pw::OldObject bg;
  bg.cls = 0;
  pw::OldObject button;
  button.cls = 3;
  button.x = 40;
  button.y = 30;
  button.width = 80;
  button.height = 20;
  button.props = {{5042, 0, "", "old", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.w);
    testkit::TempDir home;
    if (*c.prefs) testkit::write_file(home.file("SmartObject.info"), c.prefs);
    const std::string path = home.file("old.smt");
    testkit::write_file(path, pw::old_file(500003, {{"Old", {bg, button}}}, false));
    open_and_save(home.path(), path);
    if (HasFatalFailure()) return;
    auto scaled = [](int v, int from) {
      const long q = static_cast<long>(v) * 32000 * 10 / from;
      return static_cast<int>(q / 10 + (q % 10 >= 5 ? 1 : 0));
    };
    const std::vector<Geometry> want = {{"Old", "Select", "", 0, 0, 32000, 32000},
                                        {"Old", "Button", "old", scaled(40, c.w), scaled(30, c.h), scaled(80, c.w),
                                         scaled(20, c.h)}};
    EXPECT_EQ(geometries(testkit::read_file(path)), want);
  }
}

}  // namespace
