// The design of a menu's items: insert, delete, rows and levels moved by
// the arrows, the check before OK (message 66), and the MenuItem objects
// replaced right before their Menu.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "lib/i18n.h"
#include "lib/msgfile.h"
#include "smo/editor/smoedit.h"
#include "smo/menu.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "tests/smo/smokit.h"
#include "tests/support/testkit.h"

namespace {

class MenuDesign : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    SMO_RUNTIME = 0;
    smokit::start_recording();
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOtotalPags = 0;
    SMOBackground(nullptr);
    item("first", "File", 1);
    item("second", "Open", 2);
    menu = add(SMO_CLASS_MENU);
    SMOsetPropValue(menu, 8, "2");
  }
  void TearDown() override {
    SMOsetMessageRecorder(nullptr);
    for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
    SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
    SMO_RUNTIME = 1;
  }
  SmoObject *add(int cls) {
    SMOobj = SMOCreateNewObject(nullptr, SMOobj, &SMOreg[cls], &SMOtotalObjs);
    return SMOobj[SMOtotalObjs - 1];
  }
  void item(const char *name, const char *caption, int level) {
    SmoObject *o = add(SMO_CLASS_MENUITEM);
    SMOsetPropValue(o, 10, name);
    SMOsetPropValue(o, 3, caption);
    SMOsetPropValue(o, 9, std::to_string(level).c_str());
  }
  // A recorded message as the dialog shows it: its text in the language
  // directory's source, formatted with the arguments it was given.
  static std::string shown(const smokit::Message &m) {
    std::ifstream in(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/i18n.txt");
    const std::string name = I18Nmessage[m.id].name;
    std::string line, text;
    while (std::getline(in, line)) {
      if (line.compare(0, name.size() + 1, name + " ") != 0) continue;
      const std::string q = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
      for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] == '\\' && i + 1 < q.size() && q[i + 1] == 'n') {
          text += '\n';
          ++i;
        } else {
          text += q[i];
        }
      }
    }
    std::vector<MsgArg> args;
    for (const std::string &a : m.args) args.emplace_back(a.c_str());
    char out[1000];
    EXPECT_TRUE(msg_format(out, sizeof out, text.c_str(), args.data(), static_cast<int>(args.size()))) << text;
    return out;
  }
  std::vector<int> ids() {
    std::vector<int> v;
    for (auto &m : smokit::messages()) v.push_back(m.id);
    return v;
  }
  SmoObject *menu = nullptr;
};

TEST_F(MenuDesign, TheDesignReadsTheItemsAndEditsThem) {
  SmoMenuDesign d;
  SMOMenuDesignFill(&d, menu);
  ASSERT_EQ(d.nodes.size(), 2u);
  EXPECT_EQ(d.nodes[0].name, "first");
  EXPECT_EQ(d.nodes[1].level, 2);
  EXPECT_EQ(SMOMenuMarkedCaption(d.nodes[1]), ">> Open");
  // Insert before row 1: an empty name, level 1, visible, enabled.
  d.current = 1;
  SMOMenuDesignInsert(&d);
  ASSERT_EQ(d.nodes.size(), 3u);
  EXPECT_EQ(d.nodes[0].name, "");
  EXPECT_EQ(SMOMenuMarkedCaption(d.nodes[0]), "> ");
  EXPECT_TRUE(d.nodes[0].visible && d.nodes[0].enabled && !d.nodes[0].checked);
  EXPECT_EQ(d.nodes[0].accelerator, "None");
  // Arrows: not above the first row, not onto the trailing row, levels 1..7.
  struct Step {
    int current;
    SmoMenuArrow arrow;
    int moved;
  } steps[] = {{1, SMO_ARROW_UP, 0}, {1, SMO_ARROW_LEFT, 0}, {3, SMO_ARROW_DOWN, 0}, {4, SMO_ARROW_UP, 0},
               {1, SMO_ARROW_DOWN, 1}};
  for (const Step &s : steps) {
    d.current = s.current;
    EXPECT_EQ(SMOMenuDesignArrow(&d, s.arrow), s.moved) << s.current << " " << s.arrow;
  }
  EXPECT_EQ(d.current, 2);
  EXPECT_EQ(d.nodes[0].name, "first");
  d.current = 3;
  for (int i = 0; i < 10; ++i) SMOMenuDesignArrow(&d, SMO_ARROW_RIGHT);
  EXPECT_EQ(d.nodes[2].level, 7);
  // Editing the trailing row appends; deleting it is refused.
  d.current = 4;
  EXPECT_EQ(SMOMenuDesignDelete(&d), 0);
  SMOMenuDesignEdit(&d)->name = "fourth";
  EXPECT_EQ(d.nodes.size(), 4u);
  d.current = 1;
  EXPECT_EQ(SMOMenuDesignDelete(&d), 1);
  EXPECT_EQ(d.nodes.size(), 3u);
}

TEST_F(MenuDesign, OkRefusesAMissingNameAndASkippedLevel) {
  struct Case {
    std::vector<SmoMenuNode> nodes;
    const char *text;
  } cases[] = {
      {{{"a", "", "", ""}, {"", "", "", ""}}, "Menu item must have an object name"},
      {{{"a", "", "", "", "None", 2}}, "Menu item skipped a level"},
      {{{"a", "", "", ""}, {"b", "", "", "", "None", 3}}, "Menu item skipped a level"},
  };
  for (const Case &c : cases) {
    smokit::messages().clear();
    EXPECT_EQ(SMOMenuDesignApply(menu, c.nodes), 0);
    ASSERT_EQ(ids(), std::vector<int>{66});
    EXPECT_EQ(smokit::messages()[0].args, std::vector<std::string>{c.text});
    // The dialog tells why.
    EXPECT_EQ(shown(smokit::messages()[0]), std::string("The menu is not valid:\n") + c.text);
    // Nothing changed: the two old items still stand before the menu.
    EXPECT_EQ(SMOtotalObjs, 4);
    EXPECT_STREQ(SMOvalText(menu, 8), "2");
  }
}

TEST_F(MenuDesign, OkReplacesTheItemsRightBeforeTheMenu) {
  std::vector<SmoMenuNode> nodes(3);
  nodes[0].name = "file", nodes[0].caption = "&File";
  nodes[1].name = "open", nodes[1].caption = "Open", nodes[1].level = 2, nodes[1].accelerator = "Ctrl+D";
  nodes[2].name = "quit", nodes[2].caption = "Quit", nodes[2].level = 2, nodes[2].checked = true,
  nodes[2].family = "f", nodes[2].data = "d";
  ASSERT_EQ(SMOMenuDesignApply(menu, nodes), 1);
  ASSERT_EQ(SMOtotalObjs, 5);
  EXPECT_EQ(SMOobj[4], menu);
  EXPECT_STREQ(SMOvalText(menu, 8), "3");
  const char *names[] = {"file", "open", "quit"};
  for (int i = 0; i < 3; ++i) {
    SmoObject *it = SMOobj[1 + i];
    ASSERT_EQ(it->cls->id, SMO_CLASS_MENUITEM);
    EXPECT_STREQ(SMOvalText(it, 10), names[i]);
    SmoObject *linked = nullptr;
    std::memcpy(&linked, it->values[13]->text, sizeof linked);
    EXPECT_EQ(linked, menu);
  }
  EXPECT_STREQ(SMOvalText(SMOobj[2], 9), "2");
  EXPECT_STREQ(SMOvalText(SMOobj[2], 0), "Ctrl+D");
  EXPECT_STREQ(SMOvalText(SMOobj[3], 4), "True");
  EXPECT_STREQ(SMOvalText(SMOobj[3], 8), "f");
  EXPECT_STREQ(SMOvalText(SMOobj[1], 14), "True");
  EXPECT_EQ(SMOmodified, 1);
  // Read back, the design holds what was applied.
  SmoMenuDesign d;
  SMOMenuDesignFill(&d, menu);
  ASSERT_EQ(d.nodes.size(), 3u);
  EXPECT_EQ(d.nodes[2].name, "quit");
  EXPECT_TRUE(d.nodes[2].checked);
}

}  // namespace

// The Menu class carries its editor menu (styles, design, block style) in
// the class description file; only the editing mode reads it, and only the
// editing mode enters the class's menu operation.
TEST(MenuClassEditorMenu, ReadInEditingModeOnly) {
  for (int runtime : {1, 0}) {
    SCOPED_TRACE(runtime);
    SMO_RUNTIME = runtime;
    ASSERT_TRUE(smokit::load_built());
    const SmoClass &menu = SMOreg[SMO_CLASS_MENU];
    EXPECT_EQ(menu.OBJMenu, SMOMenuOBJMenu);
    if (runtime) {
      EXPECT_EQ(menu.menu_count, 0);
      EXPECT_EQ(menu.menu_labels, nullptr);
    } else {
      ASSERT_EQ(menu.menu_count, 3);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NE(menu.menu_labels[i], nullptr);
        EXPECT_EQ(menu.menu_flags[i], 0);
      }
    }
    EXPECT_EQ(SMOreg[SMO_CLASS_MENUITEM].menu_count, 0);
    SMOfreeRegistry();
  }
  SMO_RUNTIME = 1;
  // The run time never opens a dialog through it.
  ASSERT_TRUE(smokit::load_built());
  SMOobj = SMOCreateNewObject(nullptr, SMOobj, &SMOreg[SMO_CLASS_MENU], &SMOtotalObjs);
  SmoObject *obj = SMOobj[SMOtotalObjs - 1];
  for (int choice : {1, 2, 3}) EXPECT_EQ(SMOMenuOBJMenu(obj, choice, nullptr), 0);
  SMOremoveObjData(obj);
  SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
}
