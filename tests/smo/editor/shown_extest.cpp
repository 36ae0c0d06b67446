// The page editor saves a page as it shows it: a person makes a page in
// smoedit, saves it, and the page looks the same when the editor opens it
// again and when the run time shows it from a flow. Looked at in pixels:
// the page's colour, a rich text typed into its "Rich Text" property, and
// a graphic given a picture file.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "smo/smotags.h"
#include "tests/smo/editor/editproc.h"
#include "tests/smo/editor/showpage.h"
#include "tests/smo/editor/xwindows.h"
#include "tests/support/pagereader.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

using namespace editproc;

// The editor's page size when no preferences name one.
constexpr int kEditW = 1024, kEditH = 864;
// Tools menu entries (no window manager: the main window sits at 0,0).
constexpr Point kToolsText{210, 185}, kToolStaticText{305, 254};
constexpr Point kToolsGraphics{210, 59}, kToolGraphic{290, 66};
// The Properties menu lists the class's own entries before Properties...:
// a static rich text has two, a graphic none.
constexpr Point kPropsMenu{259, 15};
Point props_entry(int i) { return {266, kFirstEntryY + i * kEntryStep}; }
constexpr int kRichTextEntry = 2, kGraphicEntry = 0;
// Rows of the property list, in class order: a static rich text's
// "Rich Text" and a graphic's "File Name".
constexpr int kRichTextRow = 5, kFileNameRow = 49;

// The first viewable window of that size under `from`, 0 when none.
Window sized(Display *d, Window from, int w, int h) {
  for (Window k : children(d, from)) {
    if (!viewable(d, k)) continue;
    const Rect r = geometry(d, k);
    if (r.w == w && r.h == h) return k;
    if (Window found = sized(d, k, w, h)) return found;
  }
  return 0;
}

// The top-level window of that name, 0 when none is viewable.
Window named(Display *d, const std::string &name) {
  for (Window w : children(d, DefaultRootWindow(d))) {
    char *text = nullptr;
    bool match = false;
    if (XFetchName(d, w, &text) && text) {
      match = name == text;
      XFree(text);
    }
    if (match && viewable(d, w)) return w;
  }
  return 0;
}

Point screen_point(Display *d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  return {rx, ry};
}
Point middle(Display *d, Window w) {
  const Rect r = geometry(d, w);
  return screen_point(d, w, r.w / 2, r.h / 2);
}

// The pixels of a rectangle of a window as the screen shows it (its
// children's too), row by row.
std::vector<unsigned long> pixels(Display *d, Window w, const Rect &r) {
  std::vector<unsigned long> out;
  XSync(d, False);
  XImage *img = XGetImage(d, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
  if (!img) return out;
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) out.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return out;
}

// The colour most of a rectangle has: a page's background, whatever grid
// points are drawn over it.
unsigned long most_common(const std::vector<unsigned long> &px) {
  std::map<unsigned long, int> count;
  for (unsigned long p : px) ++count[p];
  auto best = std::max_element(count.begin(), count.end(), [](auto &a, auto &b) { return a.second < b.second; });
  return best == count.end() ? ~0ul : best->first;
}

// A pixel as a page file's colour text reads: each component's high byte.
std::string colour_text(Display *d, unsigned long pixel) {
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
  char t[16];
  std::snprintf(t, sizeof t, "%03d,%03d,%03d", c.red >> 8, c.green >> 8, c.blue >> 8);
  return t;
}

// The pixel of a colour name in the display's default colour map.
unsigned long named_pixel(Display *d, const char *name) {
  XColor c{}, exact{};
  XAllocNamedColor(d, DefaultColormap(d, DefaultScreen(d)), name, &c, &exact);
  return c.pixel;
}

// A flow's last drawing, after its page: a small red box in the run
// window's lower left corner, where no test page has objects. The run time does what a flow says in order,
// so once the box shows, the page was shown before it.
const std::vector<std::string> &marker() {
  static const std::vector<std::string> icons = {
      "icon type=104 name=\"Red\"\nslot text=\"RED\"\nslot text=\"RED\"\n",
      "icon type=98 name=\"Marker\"\nslot text=\"10,760,20,20\"\nslot text=\"\"\nslot text=\"1\"\nslot id=146\n"};
  return icons;
}
bool marker_shows(Display *d, Window run) {
  const std::vector<unsigned long> corner = pixels(d, run, {0, 700, 100, 100});
  return std::count(corner.begin(), corner.end(), named_pixel(d, "RED")) > 0;
}

// The description of the sample's page of widgets.
const std::string &sample_pgt() {
  static const std::string text = testkit::read_file(testkit::env("RUNSHOW_SOURCE_DIR") + "/samples/hello_widgets.pgt");
  return text;
}

// How many windows below `w` show (its objects' widgets, at any depth).
int viewable_below(Display *d, Window w) {
  int n = 0;
  for (Window k : children(d, w))
    if (viewable(d, k)) n += 1 + viewable_below(d, k);
  return n;
}

// A drag as a person makes it: press, move in steps, release.
void drag(Point from, int dx, int dy) {
  xdo({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
  constexpr int kSteps = 8;
  for (int s = 1; s <= kSteps; ++s)
    xdo({"mousemove", std::to_string(from.x + dx * s / kSteps), std::to_string(from.y + dy * s / kSteps)});
  xdo({"mouseup", "1"});
}

// The property list's controls, found in its form by their layout: two
// scrolled lists (the properties on the left, the words on the right), the
// value field above the words, and the row of buttons at the bottom.
struct PropDialog {
  Rect list, value, close;
  bool found = false;
  bool operator==(const PropDialog &) const = default;
};
Rect on_screen(Display *d, Window w) {
  const Rect r = geometry(d, w);
  const Point p = screen_point(d, w, 0, 0);
  return {p.x, p.y, r.w, r.h};
}
PropDialog prop_dialog(Display *d) {
  PropDialog out;
  const Window shell = named(d, "Properties");
  const std::vector<Window> top = shell ? children(d, shell) : std::vector<Window>{};
  if (top.size() != 1) return out;
  std::vector<Window> lists, plain;
  for (Window k : children(d, top[0])) {
    if (!viewable(d, k)) continue;
    (children(d, k).size() == 2 ? lists : plain).push_back(k);
  }
  if (lists.size() != 2 || plain.empty()) return out;
  std::sort(lists.begin(), lists.end(), [&](Window a, Window b) { return geometry(d, a).x < geometry(d, b).x; });
  // The list itself is the wider of its scrolled window's two children.
  std::vector<Window> parts = children(d, lists[0]);
  std::sort(parts.begin(), parts.end(), [&](Window a, Window b) { return geometry(d, a).w > geometry(d, b).w; });
  out.list = on_screen(d, parts[0]);
  const Rect words = geometry(d, lists[1]);
  int lowest = -1, tallest = 0;
  for (Window k : plain) {
    const Rect r = geometry(d, k);
    if (r.x == words.x && r.y + r.h <= words.y && r.h > tallest) {
      tallest = r.h;
      out.value = on_screen(d, k);
    }
    lowest = std::max(lowest, r.y);
  }
  // The rightmost of the bottom row is Close.
  int right = -1;
  for (Window k : plain) {
    const Rect r = geometry(d, k);
    if (r.y == lowest && r.x > right) {
      right = r.x;
      out.close = on_screen(d, k);
    }
  }
  out.found = tallest > 0 && right >= 0;
  return out;
}

// The page as the editor shows it: its drawing area, and a point of it on
// the screen.
struct PageArea {
  Display *d = nullptr;
  Window w = 0;
  Point at(int x, int y) const { return screen_point(d, w, x, y); }
};
PageArea page_area(Editor &ed) {
  PageArea p{ed.display(), 0};
  wait_until([&] { return (p.w = sized(p.d, DefaultRootWindow(p.d), kEditW, kEditH)) != 0; });
  return p;
}
// The windows of the page's objects.
std::vector<Window> objects_on(const PageArea &p) {
  std::vector<Window> out;
  for (Window k : children(p.d, p.w))
    if (viewable(p.d, k)) out.push_back(k);
  return out;
}
// Makes an object with a tool of the Tools menu in a box of the page and
// gives its window (0 when none came).
Window make_object(Editor &ed, const PageArea &p, Point cascade, Point tool, const Rect &box) {
  const std::size_t before = objects_on(p).size();
  if (!ed.choose({kToolsMenu, cascade, tool})) return 0;
  drag(p.at(box.x, box.y), box.w, box.h);
  if (!wait_until([&] { return objects_on(p).size() == before + 1; })) return 0;
  return objects_on(p).back();
}
// A selected object shows its eight handles, small windows inside its own.
int handles_in(Display *d, Window object) {
  int n = 0;
  for (Window w : children(d, object))
    if (viewable(d, w) && geometry(d, w).w == 10 && geometry(d, w).h == 10) ++n;
  return n;
}
// Empty page far from the objects: a click there unselects, and the page's
// colour is read there.
constexpr Rect kEmpty{450, 380, 200, 100};
void unselect(const PageArea &p) { click(p.at(kEmpty.x + 10, kEmpty.y + 10)); }

// Sets one property of an object through the property list, as a person
// does: select the object, Properties > Properties... (the menu's entry
// `entry`), the row by the
// arrow keys from the first, the value typed and Return, Close.
void set_property(Editor &ed, const PageArea &p, Window object, int entry, int row, const std::string &value) {
  click(middle(p.d, object));
  ASSERT_TRUE(wait_until([&] { return handles_in(p.d, object) == 8; })) << "the object was not selected";
  ASSERT_TRUE(ed.choose({kPropsMenu, props_entry(entry)}));
  ASSERT_TRUE(ed.wait_shows("Properties"));
  // The dialog takes the size of its contents when a row is chosen: its
  // controls are used once two looks a while apart find them in one place.
  PropDialog dlg;
  auto settled = [&] {
    return wait_until([&] {
      const PropDialog before = prop_dialog(p.d);
      sleep_ms(300);
      dlg = prop_dialog(p.d);
      return dlg.found && dlg == before;
    });
  };
  ASSERT_TRUE(settled()) << "the property list's controls";
  click({dlg.list.x + 30, dlg.list.y + 8});
  for (int i = 1; i < row; ++i) xdo({"key", "Down"});
  ASSERT_TRUE(settled()) << "the property list's controls";
  retype({dlg.value.x + dlg.value.w / 2, dlg.value.y + dlg.value.h / 2}, value);
  click({dlg.close.x + dlg.close.w / 2, dlg.close.y + dlg.close.h / 2});
  ASSERT_TRUE(ed.wait_gone("Properties"));
}

void save_as(Editor &ed, const std::string &path) {
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVEAS)}));
  ASSERT_TRUE(ed.wait_shows("Save As")) << "no file selection dialog";
  retype(kFileSelection, path);
  ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
}

void quit(Editor &ed) {
  ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_EXIT)}));
  EXPECT_EQ(ed.wait_exit(kPatience), 0);
}

std::vector<pagereader::Page> read_pages(const std::string &path) {
  std::vector<pagereader::Page> pages;
  std::string error;
  EXPECT_TRUE(pagereader::read(testkit::read_file(path), pages, error)) << error;
  return pages;
}
const pagereader::Object *first_of(const std::vector<pagereader::Page> &pages, const std::string &cls) {
  for (const auto &page : pages)
    for (const auto &o : page.objects)
      if (o.cls == cls) return &o;
  return nullptr;
}

class Shown : public InTempDir {};

// A new page's colour was never chosen: it is saved without one, shows in
// the editor's own grey again when the editor opens it, and leaves the run
// window as it was (white) in the run time: the empty page of a fresh
// editor, and one made with File > New that holds a button.
TEST_F(Shown, ANewPageKeepsItsColourSavedReopenedAndRun) {
  const struct Case {
    const char *name;
    bool new_with_button;
  } cases[] = {{"fresh", false}, {"new", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(std::string(c.name) + ".smt");
    unsigned long edited = 0;
    {
      Editor ed(dir.path());
      ed.start({});
      ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
      PageArea p = page_area(ed);
      ASSERT_NE(p.w, 0u) << "no page area";
      if (c.new_with_button) {
        ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_NEW)}));
        ASSERT_NE(make_object(ed, p, kToolsButtons, kToolButton, {100, 100, 130, 60}), 0u) << "no button came";
      }
      edited = most_common(pixels(p.d, p.w, kEmpty));
      save_as(ed, path);
      quit(ed);
    }
    const auto pages = read_pages(path);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_FALSE(pages[0].objects.empty());
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pages[0].objects[0].prop(TAG_BACKGROUND), nullptr)
        << "a colour stored: " << pages[0].objects[0].text(TAG_BACKGROUND);
    {
      Editor ed(dir.path());
      ed.start({path});
      ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
      PageArea p = page_area(ed);
      ASSERT_NE(p.w, 0u);
      unsigned long reopened = ~0ul;
      wait_until([&] { return (reopened = most_common(pixels(p.d, p.w, kEmpty))) == edited; });
      EXPECT_EQ(reopened, edited) << colour_text(d, reopened) << " reopened, " << colour_text(d, edited) << " edited";
    }
    const pid_t rs = start_runshow(dir, path, pages[0].name, "Shown", 600, {}, marker());
    Window run = 0;
    EXPECT_TRUE(wait_until([&] { return (run = named(d, "Shown")) != 0; })) << testkit::read_file(file("runshow.err"));
    if (run) {
      EXPECT_TRUE(wait_until([&] { return marker_shows(d, run); })) << "the flow did not get past the page";
    }
    const unsigned long white = named_pixel(d, "WHITE");
    const unsigned long shown = run ? most_common(pixels(d, run, {600, 500, 300, 200})) : ~0ul;
    EXPECT_EQ(shown, white) << colour_text(d, shown) << " shown by the run time over its white window, "
                            << colour_text(d, edited) << " in the editor";
    kill(rs, SIGKILL);
    waitpid(rs, nullptr, 0);
    XCloseDisplay(d);
  }
}

// The sample's page of widgets (written from samples/hello_widgets.pgt;
// without its movie, which would bring in the media server) opened and
// saved with File > Save, nothing changed: its colour, never chosen, is
// still not stored, and the run time shows the saved page as it shows the
// sample, over what the flow drew before it (a filled box), pixel for
// pixel, instead of an opaque sheet of the editor's grey.
TEST_F(Shown, ASaveThatChangesNothingLeavesTheWindowAsTheFlowDrewIt) {
  std::string description;
  bool movie = false;
  for (std::size_t from = 0, eol; from < sample_pgt().size(); from = eol + 1) {
    eol = sample_pgt().find('\n', from);
    if (eol == std::string::npos) eol = sample_pgt().size();
    const std::string line = sample_pgt().substr(from, eol - from);
    if (line.rfind("object ", 0) == 0 || line.rfind("page ", 0) == 0) movie = line.rfind("object Movie", 0) == 0;
    if (!movie) description += line + "\n";
  }
  testkit::write_file(file("widgets.pgt"), description);
  const testkit::RunResult made =
      testkit::run({testkit::env("PAGEWRITE_BIN"), file("widgets.pgt"), file("sample.smt")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string saved = file("saved.smt");
  testkit::write_file(saved, testkit::read_file(file("sample.smt")));
  const auto sample_pages = read_pages(saved);
  ASSERT_FALSE(sample_pages.empty());
  ASSERT_EQ(sample_pages[0].objects[0].prop(TAG_BACKGROUND), nullptr) << "the sample has a colour";

  {
    struct stat before {};
    ASSERT_EQ(stat(saved.c_str(), &before), 0);
    Editor ed(dir.path());
    ed.start({saved});
    ASSERT_TRUE(ed.wait_title("SmartObject - " + saved)) << ed.title();
    ASSERT_NE(page_area(ed).w, 0u);
    ASSERT_TRUE(ed.choose({kFileMenu, file_entry(F_SAVE)}));
    // The save replaces the file.
    struct stat now {};
    EXPECT_TRUE(wait_until([&] { return stat(saved.c_str(), &now) == 0 && now.st_ino != before.st_ino; }));
    quit(ed);
  }
  const auto pages = read_pages(saved);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].objects[0].prop(TAG_BACKGROUND), nullptr)
      << "a colour stored: " << pages[0].objects[0].text(TAG_BACKGROUND);

  // The flow draws a box filled yellow, outlined navy, then shows the page;
  // the box and the white around it are looked at, left of the widgets.
  const std::vector<std::string> box = {
      "icon type=104 name=\"Colours\"\nslot text=\"NAVY\"\nslot text=\"YELLOW\"\n",
      "icon type=98 name=\"Box\"\nslot text=\"40,40,620,160\"\nslot text=\"\"\nslot text=\"3\"\nslot id=146\n"};
  const Rect around{20, 20, 680, 200};
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  // The page shown (the flow drew past it), and nothing changing any more.
  auto shown = [&](const std::string &path, std::vector<unsigned long> &seen, int &windows) {
    const pid_t rs = start_runshow(dir, path, "Widgets", "Shown", 600, box, marker());
    Window run = 0;
    EXPECT_TRUE(wait_until([&] { return (run = named(d, "Shown")) != 0; })) << testkit::read_file(file("runshow.err"));
    if (run) {
      EXPECT_TRUE(wait_until([&] { return marker_shows(d, run); })) << "the flow did not get past the page";
      EXPECT_TRUE(wait_until([&] {
        windows = viewable_below(d, run);
        const std::vector<unsigned long> first = pixels(d, run, around);
        sleep_ms(500);
        seen = pixels(d, run, around);
        return seen == first && viewable_below(d, run) == windows;
      }));
    }
    kill(rs, SIGKILL);
    waitpid(rs, nullptr, 0);
    wait_until([&] { return named(d, "Shown") == 0; });
  };
  std::vector<unsigned long> sample, again;
  int sample_windows = 0, again_windows = 0;
  shown(file("sample.smt"), sample, sample_windows);
  ASSERT_FALSE(sample.empty());
  const unsigned long yellow = named_pixel(d, "YELLOW"), white = named_pixel(d, "WHITE");
  EXPECT_GT(std::count(sample.begin(), sample.end(), yellow), 0) << "the box is not drawn";
  EXPECT_GT(std::count(sample.begin(), sample.end(), white), 0) << "the window is not white around the box";
  shown(saved, again, again_windows);
  EXPECT_GT(sample_windows, 0) << "no object of the page shows";
  EXPECT_EQ(again_windows, sample_windows);
  EXPECT_TRUE(again == sample) << "most of it is " << colour_text(d, most_common(again)) << ", the sample's "
                               << colour_text(d, most_common(sample));
  XCloseDisplay(d);
}

// Text typed into a static rich text's "Rich Text" property is drawn at
// once, saved, and drawn the same when the page is opened again.
TEST_F(Shown, TextTypedIntoARichTextIsDrawnSavedAndReadBack) {
  const Rect box{60, 60, 300, 100};
  const std::string path = file("rich.smt");
  std::vector<unsigned long> typed;
  Rect shown_box;
  {
    Editor ed(dir.path());
    ed.start({});
    ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
    PageArea p = page_area(ed);
    ASSERT_NE(p.w, 0u) << "no page area";
    const Window text = make_object(ed, p, kToolsText, kToolStaticText, box);
    ASSERT_NE(text, 0u) << "no rich text came";
    shown_box = geometry(p.d, text);
    unselect(p);
    ASSERT_TRUE(wait_until([&] { return handles_in(p.d, text) == 0; }));
    const std::vector<unsigned long> empty = pixels(p.d, p.w, shown_box);
    set_property(ed, p, text, kRichTextEntry, kRichTextRow, "Hello page");
    unselect(p);
    ASSERT_TRUE(wait_until([&] { return handles_in(p.d, text) == 0; }));
    wait_until([&] { return pixels(p.d, p.w, shown_box) != empty; });
    typed = pixels(p.d, p.w, shown_box);
    EXPECT_NE(typed, empty) << "the text typed is not drawn";
    save_as(ed, path);
    quit(ed);
  }
  const auto pages = read_pages(path);
  const pagereader::Object *rich = first_of(pages, "StaticCVText");
  ASSERT_NE(rich, nullptr);
  const pagereader::Prop *block = rich->prop(TAG_RICH_TEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block->var.find("Hello page"), std::string::npos) << "the text typed is not saved";

  Editor ed(dir.path());
  ed.start({path});
  ASSERT_TRUE(ed.wait_title("SmartObject - " + path)) << ed.title();
  PageArea p = page_area(ed);
  ASSERT_NE(p.w, 0u);
  wait_until([&] { return pixels(p.d, p.w, shown_box) == typed; });
  EXPECT_TRUE(pixels(p.d, p.w, shown_box) == typed) << "the text reopened is not drawn as it was typed";
}

// A graphic given a picture file through its "File Name" shows the
// picture at once, not only when the page is opened again.
TEST_F(Shown, AGraphicShowsItsPictureFileAtOnce) {
  // A red picture of 64 x 48.
  std::string ppm = "P6\n64 48\n255\n";
  for (int i = 0; i < 64 * 48; ++i) ppm += std::string("\xff\x00\x00", 3);
  testkit::write_file(file("red.ppm"), ppm);

  Editor ed(dir.path());
  ed.start({});
  ASSERT_TRUE(ed.wait_title("SmartObject - untitled")) << ed.title();
  PageArea p = page_area(ed);
  ASSERT_NE(p.w, 0u) << "no page area";
  const Window graphic = make_object(ed, p, kToolsGraphics, kToolGraphic, {100, 100, 200, 160});
  ASSERT_NE(graphic, 0u) << "no graphic came";
  XColor red{};
  red.red = 0xffff;
  red.flags = DoRed | DoGreen | DoBlue;
  ASSERT_TRUE(XAllocColor(p.d, DefaultColormap(p.d, DefaultScreen(p.d)), &red));
  auto red_pixels = [&] {
    const Rect r = geometry(p.d, graphic);
    const std::vector<unsigned long> px = pixels(p.d, p.w, r);
    return std::count(px.begin(), px.end(), red.pixel);
  };
  EXPECT_EQ(red_pixels(), 0);
  set_property(ed, p, graphic, kGraphicEntry, kFileNameRow, file("red.ppm"));
  unselect(p);
  ASSERT_TRUE(wait_until([&] { return handles_in(p.d, graphic) == 0; }));
  wait_until([&] { return red_pixels() == 64 * 48; });
  EXPECT_EQ(red_pixels(), 64 * 48) << "the picture is not shown";

  const std::string path = file("graphic.smt");
  save_as(ed, path);
  const auto pages = read_pages(path);
  const pagereader::Object *g = first_of(pages, "Graphic");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->text(TAG_FILE), file("red.ppm"));
}

}  // namespace
