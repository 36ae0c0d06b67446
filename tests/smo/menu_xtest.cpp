// Menus inside the run time: a menu bar and a pop-up menu built from the
// MenuItem objects of a page from the test page writer; xdotool opens the
// cascades and chooses an entry, and the flow hears DefaultAction on that
// item.
#include "tests/icons/rwharness.h"

#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "smo/menu.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

// Builds one menu entry. Nesting is not stored as a tree: the level goes in as decimal text, and
// an entry belongs to the nearest earlier one with a smaller level. The name is what entry_of
// looks up later, the caption what the menu displays, so the two may differ.
pw::Item item(const std::string &name, int level, const std::string &caption, bool checked = false) {
  pw::Item it;
  it.name = name;
  it.props = {pw::text(4185, caption), pw::text(4182, std::to_string(level)), pw::text(4119, "True"),
              pw::boolean(4065, true), pw::boolean(4189, checked)};
  return it;
}

// Writes a one-page file holding a background and one menu, and returns its path. The style goes
// both into the menu's property and into the file name, so the "TopLevel" and "Popup" tests write
// separate files.
std::string page_file(const std::string &style, int x, int y) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.props = {pw::color(TAG_BACKGROUND, 0xc000, 0xc000, 0xc000)};
  pw::Object menu;
  menu.cls = "Menu";
  menu.x = static_cast<std::int16_t>(x);
  menu.y = static_cast<std::int16_t>(y);
  menu.width = 3000;
  menu.height = 3000;
  menu.name = "menu";
  // Levels 1, 2, 2, 1, 2, 3 give File with Open and Close, and Edit with More, which holds Deep.
  // The doubled backslash puts a literal backslash and a "t" into the caption, not a tab
  // character.
  menu.items = {item("file", 1, "&File"),          item("open", 2, "&Open\\tCtrl+O"), item("close", 2, "Close"),
                item("edit", 1, "Edit"),           item("more", 2, "More"),           item("deep", 3, "Deep")};
  menu.props = {pw::text(TAG_NAME, "menu"), pw::text(4298, style)};
  pw::Page page{"Menus", {bg, menu}};
  std::string path = rwh::tmp().file("menu" + style + ".smt");
  testkit::write_file(path, pw::page_file({page}));
  return path;
}

// Finds an entry by scanning the current run window, whose object array holds the menu items
// beside the page's own objects. The first match wins. The result is null when no object has the
// name, and also when the object has no widget yet.
Widget entry_of(const std::string &name) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i) {
    SmoObject *o = w.objects[i];
    const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
    if (n && name == n) return o->widgets[0];
  }
  return nullptr;
}

// The same scan as entry_of, for callers that need the object itself, such as its parent widget or
// its list of items.
SmoObject *object_of(const std::string &name) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i) {
    SmoObject *o = w.objects[i];
    const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
    if (n && name == n) return o;
  }
  return nullptr;
}

// Clicks the middle of a widget once it is mapped.
bool click(const std::string &name) {
  Widget w = nullptr;
  // The name is looked up afresh on each round, because an entry in a pull-down becomes usable
  // only after the click that posts it has been handled.
  rwh::pump_until([&] {
    w = entry_of(name);
    return w && XtIsRealized(w) && XtIsManaged(w) && XtWindow(w);
  }, 3000);
  // The wait may also end by running out of time, with a widget that has no window to translate
  // coordinates from. The callers ignore the false result, so a missed click shows up later as a
  // wrong event or name.
  if (!w || !XtWindow(w)) return false;
  rwh::pump(200);
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  int x = 0, y = 0;
  Window child;
  // xdotool moves the pointer in screen coordinates, so the middle is translated to the root
  // window: a 60 by 20 entry whose corner is at 110,130 on the screen is clicked at 140,140.
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), width / 2, height / 2, &x, &y,
                        &child);
  rwh::xdo({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"});
  // Serves the events of the click, so that a cascade has posted its pull-down before the next
  // click looks for an entry in it.
  rwh::pump(300);
  return true;
}

std::string kind(Widget w) {
  if (!w) return "none";
  return XmIsCascadeButton(w) ? "cascade" : XmIsPushButton(w) ? "push" : XmIsToggleButton(w) ? "toggle" : "other";
}

// One probe function serves both probes of the flow: "act" measures the menu and clicks, then the
// events icon takes up what the clicks raised, and "look" reads the result from the system
// variables.
TEST(Menu, AMenuBarFromItemLevelsReportsTheChosenItem) {
  const std::string path = page_file("TopLevel", 9000, 9000);
  std::map<std::string, std::string> seen;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "act") {
      // Drops events raised while the page was being shown, so that the events icon can only meet
      // those of the clicks below.
      CV_FlushQueue();
      SmoObject *menu = object_of("menu");
      // A failed assertion leaves only this probe function; the flow runs on and the expectations
      // after run_flow are still checked.
      ASSERT_NE(menu, nullptr);
      // At the top left, page-wide, wherever the object stands.
      Position x = -1, y = -1;
      Dimension width = 0;
      XtVaGetValues(menu->widgets[0], XmNx, &x, XmNy, &y, XmNwidth, &width, nullptr);
      seen["bar"] = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width);
      Dimension page_width = 0;
      XtVaGetValues(menu->parent, XmNwidth, &page_width, nullptr);
      seen["page"] = std::to_string(page_width);
      Widget deep = entry_of("deep");
      Widget more = entry_of("more");
      seen["kinds"] = kind(entry_of("file")) + " " + kind(entry_of("open")) + " " + kind(more) + " " + kind(deep);
      // Deep hangs in a pull-down posted from More, in Edit's pull-down.
      Widget more_sub = nullptr;
      XtVaGetValues(more, XmNsubMenuId, &more_sub, nullptr);
      seen["deep under more"] = more_sub && XtParent(deep) == more_sub ? "yes" : "no";
      // The order follows the cascade: Edit posts the pull-down with More, and More the one with
      // Deep.
      click("edit");
      click("more");
      if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR"))   // for a person to look at
        rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/menu.png"});
      // Comes after the screenshot, since choosing an entry takes the posted menus down.
      click("deep");
      return;
    }
    seen["event"] = rwh::sysvar(SV_OBJECT_EVENT);
    seen["name"] = rwh::sysvar(SV_OBJECT_NAME);
  };
  Flow f;
  f.create("menuwin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Menus")});
  f.probe("act");
  f.add(36, "events", {"slot id=261", Flow::text("5")});
  f.probe("look");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  // If "act" never ran, both strings are empty and "" still differs from "0,0,", so the test
  // cannot pass by default.
  EXPECT_EQ(seen["bar"], "0,0," + seen["page"]);
  // File and More have entries below them and become cascades; Open and Deep have none and become
  // push buttons.
  EXPECT_EQ(seen["kinds"], "cascade push cascade push");
  EXPECT_EQ(seen["deep under more"], "yes");
  EXPECT_EQ(seen["event"], "DefaultAction");
  EXPECT_EQ(seen["name"], "deep");
}

// Two top-level menus on one page: the second bar stands right below the
// first, both as wide as the page, so neither hides the other.
TEST(Menu, TwoMenuBarsStandOneBelowTheOther) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Page page{"Bars", {bg}};
  for (const char *name : {"upper", "lower"}) {
    // Both menus get the same position, so any offset between the bars comes from the run time and
    // not from the page.
    pw::Object menu;
    menu.cls = "Menu";
    menu.x = 5000;
    menu.y = 5000;
    menu.width = 3000;
    menu.height = 3000;
    menu.name = name;
    // The menu's name is put in front of the item names to keep them unique, as the lookups stop
    // at the first match.
    menu.items = {item(std::string(name) + "file", 1, "File"), item(std::string(name) + "open", 2, "Open")};
    menu.props = {pw::text(TAG_NAME, name), pw::text(4298, "TopLevel")};
    page.objects.push_back(menu);
  }
  const std::string path = rwh::tmp().file("bars.smt");
  testkit::write_file(path, pw::page_file({page}));
  // The -1 lets the check for y 0 fail if the probe never filled the values in.
  struct Bar {
    Position y = -1;
    Dimension width = 0, height = 0;
  } upper, lower;
  Dimension page_width = 0;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    for (auto [name, bar] : {std::pair<const char *, Bar *>{"upper", &upper}, {"lower", &lower}}) {
      SmoObject *menu = object_of(name);
      ASSERT_NE(menu, nullptr) << name;
      XtVaGetValues(menu->widgets[0], XmNy, &bar->y, XmNwidth, &bar->width, XmNheight, &bar->height, nullptr);
      XtVaGetValues(menu->parent, XmNwidth, &page_width, nullptr);
    }
  };
  Flow f;
  f.create("barwin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Bars")});
  f.probe("look");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  EXPECT_EQ(upper.y, 0);
  // Without this check a bar of height 0 would let the lower one pass at y 0. With a height of 30,
  // the lower bar must stand at 30.
  EXPECT_GT(upper.height, 0);
  EXPECT_EQ(lower.y, upper.y + upper.height);
  EXPECT_EQ(upper.width, page_width);
  EXPECT_EQ(lower.width, page_width);
}

// The flow probes the menu before and after an icon sets its Visible property, so the same widget
// is seen hidden first and then shown.
TEST(Menu, APopupMenuOpensWhenTheFlowSetsItVisible) {
  const std::string path = page_file("Popup", 3200, 3200);
  std::map<std::string, std::string> seen;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    SmoObject *menu = object_of("menu");
    if (name == "before") {
      CV_FlushQueue();
      seen["before"] = XtIsManaged(menu->widgets[0]) ? "shown" : "hidden";
      return;
    }
    if (name == "act") {
      // The widget's state and the property are recorded separately because they differ here: the
      // menu is up while Visible already reads "False".
      seen["shown"] = XtIsManaged(menu->widgets[0]) ? "shown" : "hidden";
      seen["visible"] = SMOvalText(menu, SMOpropTagToIndex(menu, TAG_VISIBLE));
      seen["file kind"] = kind(entry_of("file"));
      click("file");
      click("close");
      return;
    }
    seen["event"] = rwh::sysvar(SV_OBJECT_EVENT);
    seen["name"] = rwh::sysvar(SV_OBJECT_NAME);
  };
  Flow f;
  f.create("menuwin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Menus")});
  f.probe("before");
  f.add(33, "change", {Flow::text("Object"), Flow::text("menu"), Flow::text("Visible"), Flow::text("True")});
  f.probe("act");
  f.add(36, "events", {"slot id=261", Flow::text("5")});
  f.probe("look");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  EXPECT_EQ(seen["before"], "hidden");
  EXPECT_EQ(seen["shown"], "shown");
  EXPECT_EQ(seen["visible"], "False");   // back to "False" once popped up
  EXPECT_EQ(seen["file kind"], "cascade");
  EXPECT_EQ(seen["event"], "DefaultAction");
  EXPECT_EQ(seen["name"], "close");
}

// Menus that cannot be made (their items block holds no items, as the
// editor saves a menu emptied of its items) are dropped from the page, each
// after its data is freed, and the rest of the page is shown. Each drop
// shrinks the object array and may move it: the page row and the run
// window follow it, and the next menu's freeing looks at the array as it
// is now.
TEST(Menu, MenusThatCannotBeMadeAreDroppedAndTheRestOfThePageShown) {
  // The items block of a menu without items, as the editor writes it.
  const pw::Value no_items{4297, 6, std::string("\x0c\0\0\0", 4), std::string("\x01\0\0\0", 4)};
  // Makes a named page object. The name is added after the given properties, so callers pass only
  // what is special to the object.
  auto object = [](const std::string &cls, const std::string &name, std::vector<pw::Value> props = {}) {
    pw::Object o;
    o.cls = cls;
    o.x = 1000;
    o.y = 1000;
    o.width = 4000;
    o.height = 4000;
    o.name = name;
    o.props = std::move(props);
    o.props.push_back(pw::text(TAG_NAME, name));
    return o;
  };
  auto empty_menu = [&](const std::string &name) { return object("Menu", name, {no_items}); };
  pw::Object made = object("Menu", "made", {pw::text(4298, "TopLevel")});
  made.items = {item("first", 1, "First"), item("second", 2, "Second")};
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  // The expected names are in array order. The background has no name and reads as "CVNOTSET", and
  // a menu's items stand before the menu itself, hence "first", "second", "made". In the first
  // case six objects shrink to four.
  struct Case {
    const char *what;
    std::vector<pw::Object> objects;
    std::vector<std::string> shown;
  } cases[] = {
      {"two menus without items after a variable and two lists",
       {bg, object("Variable", "var"), object("List", "list1"), object("List", "list2"), empty_menu("empty1"),
        empty_menu("empty2")},
       {"CVNOTSET", "var", "list1", "list2"}},
      {"a menu with items between two without",
       {bg, empty_menu("empty1"), made, empty_menu("empty2"), object("List", "list1")},
       {"CVNOTSET", "first", "second", "made", "list1"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = rwh::tmp().file("emptymenus.smt");
    testkit::write_file(path, pw::page_file({{"Menus", c.objects}}));
    std::vector<std::string> shown;
    bool in_step = false;
    std::vector<std::string> items_of_made;
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      RunWindow &w = rwins[CURRENT_WINDOW];
      for (int i = 0; i < w.object_count; ++i) {
        const char *n = SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_NAME));
        // A missing name is kept as an empty string, so that the object still counts in the
        // comparison.
        shown.push_back(n ? n : "");
      }
      // Pointers and counts are both compared: a shrink that moves the array leaves an old pointer
      // behind, and one that does not move it can still leave an old count.
      in_step = w.objects == SMOpag[0].objects && w.object_count == SMOpag[0].count && w.objects == SMOobj &&
                w.object_count == SMOtotalObjs;
      // Only the second case has this menu. Its items must still be found after the drops before
      // and after it.
      if (SmoObject *menu = object_of("made")) {
        for (SmoObject *it : SMOMenuFindItems(menu))
          items_of_made.push_back(SMOvalText(it, SMOpropTagToIndex(it, TAG_NAME)));
        EXPECT_NE(menu->widgets[0], nullptr) << "the menu with items is made";
      }
    };
    Flow f;
    f.create("menuwin", "100,100,500,400");
    f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Menus")});
    f.probe("look");
    run_flow(f);
    EXPECT_TRUE(rwh::reports().empty());
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(in_step) << "the window, the page row and the current list are one array";
    if (std::find(c.shown.begin(), c.shown.end(), "made") != c.shown.end()) {
      EXPECT_EQ(items_of_made, (std::vector<std::string>{"first", "second"}));
    }
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
