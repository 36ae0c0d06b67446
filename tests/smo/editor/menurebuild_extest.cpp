// Menus whose entries the editor changes while it runs: the Properties menu
// on a Tools choice, the Tools menu when cross-platform authoring is
// switched, the page's pop-up on a third-button press. Motif's menu pane
// keeps the entry that has its focus and, for its menu entries, does not
// forget one that is destroyed: a pane made again while an entry of it had
// the focus, and then clicked from its title, reached the freed entry. Here
// the pane is up with the focus on an entry when it is made again; then its
// title is clicked, the pane goes, and what it keeps is one of its entries.
// The editor runs in the test's own process, started as smoedit starts.
#include "tests/smo/editor/editkit.h"
#include "tests/support/xmtext.h"

#include <Xm/CascadeB.h>
#include <Xm/ManagerP.h>
#include <Xm/MenuShell.h>
#include <Xm/ToggleB.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using editkit::pump;
using editkit::xdo;

// An entry's text, whatever tag its segments carry (the interface file's
// carry a character set, the program's the default one).
std::string label_of(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  std::string out = xmtext::text_of(s, false);
  XmStringFree(s);
  return out;
}

std::vector<Widget> entries_of(Widget pane, bool managed_only = true) {
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(pane, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  std::vector<Widget> out;
  for (Cardinal i = 0; i < n; ++i)
    if (!managed_only || XtIsManaged(kids[i])) out.push_back(kids[i]);
  return out;
}

std::vector<std::string> labels_of(Widget pane) {
  std::vector<std::string> out;
  for (Widget w : entries_of(pane)) out.push_back(label_of(w));
  return out;
}

Widget entry(Widget pane, const std::string &label) {
  for (Widget w : entries_of(pane))
    if (label_of(w) == label) return w;
  return nullptr;
}

Widget menubar_title(const std::string &label) { return entry(SMOwidgets[SMO_W_MENUBAR], label); }

// The pane is up on the screen (the menu bar's panes share one shell,
// whose first child is the one posted).
bool posted(Widget pane) {
  Widget shell = XtParent(pane);
  if (!shell || !XmIsMenuShell(shell) || !XtIsRealized(shell) || !editkit::viewable(shell)) return false;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(shell, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  return n > 0 && kids[0] == pane;
}

// The entry the pane keeps as its focus: none, or one of its own that has
// not gone.
::testing::AssertionResult remembers_a_live_entry(Widget pane) {
  Widget kept = reinterpret_cast<XmManagerWidget>(pane)->manager.active_child;
  if (!kept) return ::testing::AssertionSuccess();
  for (Widget w : entries_of(pane, false))
    if (w == kept && !w->core.being_destroyed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the pane keeps an entry that is no longer its own";
}

void click_at(Widget w) {
  ASSERT_NE(w, nullptr);
  const editkit::Point p = editkit::centre_of(w);
  xdo({editkit::move(p.x - 3, p.y), editkit::move(p.x, p.y), editkit::down(), editkit::up()});
}

// A menu-bar title clicked, then (once its pane is up) the entry walked
// and chosen.
void choose(const std::string &title, Widget pane, const std::string &label) {
  ASSERT_NO_FATAL_FAILURE(click_at(menubar_title(title)));
  ASSERT_TRUE(editkit::pump_until([&] { return posted(pane); })) << title << " did not come up";
  Widget w = entry(pane, label);
  ASSERT_NE(w, nullptr) << label;
  ASSERT_NO_FATAL_FAILURE(click_at(w));
  ASSERT_TRUE(editkit::pump_until([&] { return !posted(pane); })) << title << " stayed up";
}

// The title clicked twice: the pane comes up, and goes again.
void title_twice(const std::string &title, Widget pane) {
  ASSERT_NO_FATAL_FAILURE(click_at(menubar_title(title)));
  ASSERT_TRUE(editkit::pump_until([&] { return posted(pane); })) << title << " did not come up";
  ASSERT_NO_FATAL_FAILURE(click_at(menubar_title(title)));
  ASSERT_TRUE(editkit::pump_until([&] { return !posted(pane); })) << title << " stayed up";
}

class MenuRebuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    pump(300);
  }
  void SetUp() override {
    SMOmodified = 0;
    SMOrunMenuCode(4);   // File > New
    pump(100);
  }
};

// A pane up with the focus on an entry (the person's arrow key), made
// again meanwhile, then its title clicked: the pane goes and keeps a live
// entry, and it shows the entries of the new choice.
struct Case {
  const char *name;
  const char *title;
  int pane_slot;
  std::function<void()> before;   // what the pane shows first
  std::function<void()> remake;   // what makes it again
  std::vector<std::string> after; // its entries then ({}: as before)
};

void toggle_cross_platform() {
  XmToggleButtonCallbackStruct cb{};
  cb.reason = XmCR_VALUE_CHANGED;
  cb.set = SMO_COMPATMODE ? False : True;
  int code = SMO_W_OPT_COMPAT;
  SMOoptions_Togcalls(nullptr, &code, &cb);
}

void tool(int cls) { SMOtools(nullptr, reinterpret_cast<XtPointer>(static_cast<long>(cls)), nullptr); }

TEST_F(MenuRebuild, APaneMadeAgainWhileAnEntryHasItsFocus) {
  const Case cases[] = {
      {"Properties, another tool chosen", "Properties", SMO_W_PROP_PANE, [] { tool(SMO_CLASS_MENU); },
       [] { tool(SMO_CLASS_SELECT); }, {"Properties..."}},
      {"Properties, a class with entries chosen", "Properties", SMO_W_PROP_PANE, [] { tool(SMO_CLASS_LIVETEXT); },
       [] { tool(SMO_CLASS_MENU); }, {"Menu Styles...", "Menu Design...", "Block Style...", "Properties..."}},
      {"Tools, cross-platform authoring switched", "Tools", SMO_W_TOOLS_PANE, [] {}, toggle_cross_platform, {}},
      {"Tools, cross-platform authoring switched back", "Tools", SMO_W_TOOLS_PANE, [] {}, toggle_cross_platform, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Widget pane = SMOwidgets[c.pane_slot];
    c.before();
    pump(100);
    const std::vector<std::string> shown = labels_of(pane);
    ASSERT_NO_FATAL_FAILURE(click_at(menubar_title(c.title)));
    ASSERT_TRUE(editkit::pump_until([&] { return posted(pane); })) << c.title << " did not come up";
    xdo({{"key", "Down"}});
    ASSERT_NE(reinterpret_cast<XmManagerWidget>(pane)->manager.active_child, nullptr) << "no entry has the focus";
    c.remake();
    pump(100);
    EXPECT_TRUE(remembers_a_live_entry(pane));
    ASSERT_NO_FATAL_FAILURE(click_at(menubar_title(c.title)));
    ASSERT_TRUE(editkit::pump_until([&] { return !posted(pane); })) << c.title << " stayed up";
    EXPECT_TRUE(remembers_a_live_entry(pane));
    EXPECT_EQ(labels_of(pane), c.after.empty() ? shown : c.after);
  }
}

// A person's way to the same: an entry walked, then the menu made again
// from another menu; the title clicked twice shows the new entries.
TEST_F(MenuRebuild, AnEntryChosenThenAToolThenTheTitleTwice) {
  Widget tools = SMOwidgets[SMO_W_TOOLS_PANE], props = SMOwidgets[SMO_W_PROP_PANE];
  ASSERT_NO_FATAL_FAILURE(choose("Tools", tools, "Menu"));
  ASSERT_NO_FATAL_FAILURE(choose("Properties", props, "Menu Styles..."));
  ASSERT_NO_FATAL_FAILURE(choose("Tools", tools, "Select"));
  EXPECT_TRUE(remembers_a_live_entry(props));
  ASSERT_NO_FATAL_FAILURE(title_twice("Properties", props));
  EXPECT_EQ(labels_of(props), std::vector<std::string>{"Properties..."});
  ASSERT_NO_FATAL_FAILURE(choose("Tools", tools, "Menu"));
  ASSERT_NO_FATAL_FAILURE(title_twice("Properties", props));
  EXPECT_EQ(labels_of(props),
            (std::vector<std::string>{"Menu Styles...", "Menu Design...", "Block Style...", "Properties..."}));
}

// The page's pop-up made again for each object the third button presses.
TEST_F(MenuRebuild, ThePopUpFollowsTheObjectPressed) {
  ASSERT_EQ(editkit::draw(SMO_CLASS_LIVETEXT, 40, 40, 200, 90), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 40, 200, 200, 250), 1);
  pump(100);
  const editkit::Point text = editkit::on_screen(120, 65), button = editkit::on_screen(120, 225);
  Widget popup = nullptr;
  for (const editkit::Point at : {text, button, text}) {
    xdo({editkit::move(at.x, at.y), {"mousedown", "3"}});
    popup = XtNameToWidget(SMOwidgets[SMO_W_PAGE_AREA], "*menu_popup");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(editkit::pump_until([&] { return posted(popup); }));
    // Walked over its first entry, and let go off it.
    const editkit::Point e = editkit::centre_of(entries_of(popup).front());
    xdo({editkit::move(e.x, e.y), editkit::move(e.x + 3, e.y + 1), editkit::move(button.x + 300, button.y + 200),
         {"mouseup", "3"}});
    ASSERT_TRUE(editkit::pump_until([&] { return !posted(popup); }));
    EXPECT_TRUE(remembers_a_live_entry(popup));
    EXPECT_EQ(labels_of(popup).back(), "Properties...");
    EXPECT_EQ(labels_of(popup).size(), at.y == text.y ? 4u : 1u);
  }
}

}  // namespace
