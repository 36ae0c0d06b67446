// Combo objects inside the run time: a page from the test page writer, a
// flow that waits for the object's events and reads its properties back,
// and xdotool dropping the list, choosing and pressing Return.
#include "tests/icons/rwharness.h"

#include <Xm/List.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <map>

#include "smo/comboobj.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/widgets/combobox.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

// Writes a one-page file holding a background object and a combo box of the given style, and
// returns its path. The show icons below open it by that path and by the page name "Combo".
std::string page_file(int style) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.props = {pw::color(TAG_BACKGROUND, 0xc000, 0xc000, 0xc000)};
  pw::Object combo;
  combo.cls = "Combo";
  combo.x = 1600;
  combo.y = 1600;
  combo.width = 8000;
  combo.height = 8000;
  combo.name = "combo";
  // The items are out of order with an empty part between them, and the selected text differs from
  // its item in case. The tests can therefore tell what the box made of the values from the values
  // themselves.
  combo.props = {pw::text(TAG_NAME, "combo"),           pw::text(TAG_ITEMS, "Cherry;;Apple;Banana"),
                 pw::boolean(TAG_SORTED, true),         pw::text(4225, "banana"),
                 pw::u8(TAG_STYLE, static_cast<unsigned>(style)), pw::boolean(TAG_COMBO_SELECT, true),
                 pw::boolean(TAG_COMBO_DEFAULT, true)};
  pw::Page page{"Combo", {bg, combo}};
  // The style is part of the file name, so pages of different styles do not overwrite each other,
  // while a second page of the same style replaces the first.
  std::string path = rwh::tmp().file("combo" + std::to_string(style) + ".smt");
  testkit::write_file(path, pw::page_file({page}));
  return path;
}

// Returns the first combo object of the current run window, or null when it has none. One match is
// enough because the page holds a single combo.
SmoObject *combo_object() {
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i)
    if (w.objects[i]->cls->id == SMO_CLASS_COMBO) return w.objects[i];
  return nullptr;
}

// Gives a screen point as two strings, ready to be xdotool arguments. A negative dx means half the
// width; otherwise dx counts from the left edge. In a widget 200 wide and 30 high, the default
// gives 100, 15 and a dx of 10 gives 10, 15, both before translation to the screen.
std::vector<std::string> at_middle(Widget w, int dx = -1) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  Position x = 0, y = 0;
  XtTranslateCoords(w, static_cast<Position>(dx < 0 ? width / 2 : dx), static_cast<Position>(height / 2), &x, &y);
  return {std::to_string(x), std::to_string(y)};
}

// Reads the items from the list widget itself rather than from the object's property, so a test
// can compare the two.
std::vector<std::string> items_of(Widget box) {
  XmStringTable table = nullptr;
  int n = 0;
  // The table still belongs to the list widget and must not be freed here; only the converted text
  // of each item is ours to free.
  XtVaGetValues(CvComboBoxGetListWidget(box), XmNitems, &table, XmNitemCount, &n, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    char *t = nullptr;
    XmStringGetLtoR(table[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
    // An item without text is kept as an empty string, so indexes here stay in step with list
    // positions.
    out.push_back(t ? t : "");
    XtFree(t);
  }
  return out;
}

Flow &get(Flow &f, const std::string &prop, const std::string &var) {
  return f.add(34, "get", {Flow::text("Object"), Flow::text("combo"), Flow::text(prop), Flow::text(var)});
}

std::string var(const char *name) {
  char buf[256];
  VARTranslateVariable(buf, name, sizeof buf);
  return buf;
}

TEST(ComboObject, ChoosingReportsSelectAndReturnReportsDefaultAction) {
  const std::string path = page_file(2);
  std::map<std::string, std::string> seen;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    SmoObject *o = combo_object();
    ASSERT_NE(o, nullptr);
    Widget box = o->widgets[0];
    if (name == "act") {
      CV_FlushQueue();
      seen["items"] = "";
      for (const std::string &s : items_of(box)) seen["items"] += s + ";";
      // The values are read by property index, not by tag. Index 33 answers "Banana" as the item
      // is spelled, while index 28 keeps the page's "banana", as the change test below shows.
      seen["created pos"] = SMOvalText(o, 29);
      seen["created text"] = SMOvalText(o, 33);
      // Style 2 takes no typing.
      auto field = at_middle(CvComboBoxGetEditWidget(box), 10);
      // The click aims the keys at the field, so a field that took typing would no longer read
      // "Banana" afterwards.
      rwh::xdo({"mousemove", field[0], field[1], "click", "1", "sleep", "0.2", "type", "zz"});
      rwh::pump(200);
      seen["typed"] = SMOvalText(o, 33);
      auto arrow = at_middle(CvComboBoxGetArrowWidget(box));
      rwh::xdo({"mousemove", arrow[0], arrow[1], "click", "1"});
      // The list has to be dropped and laid out before the bounds of its items are asked for.
      rwh::pump(400);
      if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR"))   // for a person to look at
        rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/combo.png"});
      Widget list = CvComboBoxGetListWidget(box);
      Position bx = 0, by = 0;
      Dimension bw = 0, bh = 0;
      // List positions start at 1, so 3 is Cherry in the sorted list. The bounds are relative to
      // the list widget, hence the translation to the screen. An item out of view gives no bounds,
      // and then nothing is clicked.
      if (XmListPosToBounds(list, 3, &bx, &by, &bw, &bh)) {
        Position x = 0, y = 0;
        XtTranslateCoords(list, static_cast<Position>(bx + 10), static_cast<Position>(by + bh / 2), &x, &y);
        rwh::xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
      }
      rwh::pump(300);
      return;
    }
    // The flow arrives here after its wait and both get verbs, so the event variables and @p and
    // @t describe the choice just made.
    if (name == "chosen") {
      seen["event1"] = rwh::sysvar(SV_OBJECT_EVENT);
      seen["name1"] = rwh::sysvar(SV_OBJECT_NAME);
      seen["pos1"] = var("@p");
      seen["text1"] = var("@t");
      auto field = at_middle(CvComboBoxGetEditWidget(box), 10);
      // The field is clicked first so that Return goes to it and not to the list used before.
      rwh::xdo({"mousemove", field[0], field[1], "click", "1", "sleep", "0.2", "key", "Return"});
      return;
    }
    // Only the "returned" probe gets this far. Return must raise its own event and leave the
    // chosen item as it was.
    seen["event2"] = rwh::sysvar(SV_OBJECT_EVENT);
    seen["pos2"] = var("@p");
    seen["text2"] = var("@t");
  };
  Flow f;
  f.create("combowin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Combo")});
  f.probe("act");
  f.add(36, "events", {"slot id=261", Flow::text("5")});
  get(f, "Selected Position", "@p");
  get(f, "Selected Text", "@t");
  f.probe("chosen");
  f.add(36, "events", {"slot id=261", Flow::text("5")});
  get(f, "Selected Position", "@p");
  get(f, "Selected Text", "@t");
  f.probe("returned");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  // Sorted, without the empty item; the selected text named at creation.
  EXPECT_EQ(seen["items"], "Apple;Banana;Cherry;");
  EXPECT_EQ(seen["created text"], "Banana");
  EXPECT_EQ(seen["typed"], "Banana");
  EXPECT_EQ(seen["event1"], "Select");
  EXPECT_EQ(seen["name1"], "combo");
  EXPECT_EQ(seen["pos1"], "3");
  EXPECT_EQ(seen["text1"], "Cherry");
  EXPECT_EQ(seen["event2"], "DefaultAction");
  EXPECT_EQ(seen["pos2"], "3");
  EXPECT_EQ(seen["text2"], "Cherry");
}

// The page starts with style 1, and the flow goes to style 2 and back, which shows that the change
// works in both directions on a live box.
TEST(ComboObject, EveryStyleSetsWhetherTheFieldTakesTyping) {
  const std::string path = page_file(1);
  std::map<std::string, std::string> seen;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    SmoObject *o = combo_object();
    Boolean editable = False;
    XtVaGetValues(o->widgets[0], XmNeditable, &editable, nullptr);
    // The probe's name is the key, so the names in the flow and in the expectations must match
    // exactly.
    seen[name] = editable ? "editable" : "fixed";
  };
  Flow f;
  f.create("combowin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Combo")});
  f.probe("style 1");
  f.add(33, "change", {Flow::text("Object"), Flow::text("combo"), Flow::text("Style"), Flow::text("2")});
  f.probe("style 2");
  f.add(33, "change", {Flow::text("Object"), Flow::text("combo"), Flow::text("Style"), Flow::text("1")});
  f.probe("style 1 again");
  run_flow(f);
  EXPECT_EQ(seen["style 1"], "editable");
  EXPECT_EQ(seen["style 2"], "fixed");
  EXPECT_EQ(seen["style 1 again"], "editable");
}

// The list's selected positions, as text.
std::string selected_of(Widget box) {
  int *positions = nullptr, count = 0;
  std::string out;
  // Motif allocates the array only when something is selected, so it is freed only in this branch.
  // No selection gives an empty string; positions 2 and 3 would give "2,3".
  if (XmListGetSelectedPos(CvComboBoxGetListWidget(box), &positions, &count)) {
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(positions[i]);
    XtFree(reinterpret_cast<char *>(positions));
  }
  return out;
}

// Every item gets its own ";", so an empty item still shows: "a" and an empty one give "a;;",
// while no items give an empty string.
std::string joined(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &s : items) out += s + ";";
  return out;
}

// A flow changes the items, the selected text and the selected position of
// a sorted box; a value the class refuses leaves the property and the box
// as they were. The class's own validator, case by case.
TEST(ComboObject, ItemsSelectedTextAndPositionChangedByAFlow) {
  const std::string path = page_file(2);
  // The first two fields come from the widget and the other three from the object's properties,
  // because a change can reach one and not the other.
  struct State {
    std::string items, selected, prop_items, prop_text, prop_pos;
  };
  std::map<std::string, State> seen;
  std::vector<std::string> refused;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    SmoObject *o = combo_object();
    ASSERT_NE(o, nullptr);
    Widget box = o->widgets[0];
    seen[name] = {joined(items_of(box)), selected_of(box), SMOvalText(o, 21), SMOvalText(o, 28), SMOvalText(o, 29)};
    // The validator cases run at this probe alone, since their answers depend on the box holding
    // exactly three known items.
    if (name != "kiwi") return;
    // The items are Date, Fig and Kiwi now.
    const struct {
      int index;
      const char *text;
      int valid;
    } cases[] = {
        {31, "1", 1},  {31, "2", 1},   {31, "4", 1},         {31, "3", 0},   {31, "0", 0},
        {28, "Fig", 1}, {28, "Plum", 0}, {28, "Fig;Kiwi", 0}, {28, "CVNOTSET", 1},   // the default
        {29, "0", 1},  {29, "1", 1},   {29, "3", 1},         {29, "4", 0},   {29, "-1", 0}, {29, "2x", 0}, {29, "", 0},
        {32, "12", 1},   // any other property: the common validation
    };
    for (const auto &c : cases) {
      // The validator takes writable text, so each case hands it a fresh copy instead of the
      // literal.
      std::string text = c.text;
      if (SMOCmbValidateProp(o, c.index, text.data()) != c.valid)
        refused.push_back(std::to_string(c.index) + " \"" + c.text + "\"");
    }
  };
  auto change = [](Flow &f, const char *prop, const char *value) {
    f.add(33, "change", {Flow::text("Object"), Flow::text("combo"), Flow::text(prop), Flow::text(value)});
  };
  Flow f;
  f.create("combowin", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Combo")});
  f.probe("created");
  change(f, "Items", "Kiwi;Fig;;Date");
  f.probe("items");
  change(f, "Selected Text", "Fig");
  f.probe("fig");
  change(f, "Selected Text", "Plum");   // not an item
  f.probe("plum");
  // Positions count in the sorted box, so 3 is Kiwi, although Date is the third item in the
  // property's text.
  change(f, "Selected Position", "3");
  f.probe("kiwi");
  change(f, "Selected Position", "9");   // beyond the items
  f.probe("nine");
  change(f, "Items", "");
  f.probe("no items");
  // Sorting goes off before the items are set, so the box takes them in the order given.
  change(f, "Sorted", "False");
  change(f, "Items", "Kiwi;Fig;Date");
  f.probe("unsorted");
  get(f, "Selected Position", "@p");
  get(f, "Selected Text", "@t");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports()[0];
  EXPECT_EQ(refused, std::vector<std::string>{}) << "the validator's answers differ";
  struct Want {
    const char *probe;
    State state;
  } const want[] = {
      {"created", {"Apple;Banana;Cherry;", "2", "Cherry;;Apple;Banana", "banana", "CVNOTSET"}},
      // New items replace the old, sorted and unselected.
      {"items", {"Date;Fig;Kiwi;", "", "Kiwi;Fig;;Date", "banana", "CVNOTSET"}},
      {"fig", {"Date;Fig;Kiwi;", "2", "Kiwi;Fig;;Date", "Fig", "CVNOTSET"}},
      {"plum", {"Date;Fig;Kiwi;", "2", "Kiwi;Fig;;Date", "Fig", "CVNOTSET"}},
      // A position selects its item, whose text becomes the selected text.
      {"kiwi", {"Date;Fig;Kiwi;", "3", "Kiwi;Fig;;Date", "Kiwi", "3"}},
      {"nine", {"Date;Fig;Kiwi;", "3", "Kiwi;Fig;;Date", "Kiwi", "3"}},
      // An empty list leaves the box's items.
      {"no items", {"Date;Fig;Kiwi;", "3", "", "Kiwi", "3"}},
      {"unsorted", {"Kiwi;Fig;Date;", "", "Kiwi;Fig;Date", "Kiwi", "3"}},
  };
  for (const Want &w : want) {
    SCOPED_TRACE(w.probe);
    // A probe that never ran yields an empty State, which fails because every expected row has
    // items in the box.
    const State &s = seen[w.probe];
    EXPECT_EQ(s.items, w.state.items);
    EXPECT_EQ(s.selected, w.state.selected);
    EXPECT_EQ(s.prop_items, w.state.prop_items);
    EXPECT_EQ(s.prop_text, w.state.prop_text);
    EXPECT_EQ(s.prop_pos, w.state.prop_pos);
  }
  // Nothing is selected in the box by now, so the get verb answers with the stored properties,
  // which still hold the last accepted position and text.
  EXPECT_EQ(var("@p"), "3");
  EXPECT_EQ(var("@t"), "Kiwi");
}

// Calls the splitter directly, without a box. Sorting goes by character code, so "b;;a;B" becomes
// B, a, b, with the capital first. The unset marker, empty text and bare separators all give no
// items.
TEST(ComboObject, ItemsSplitWithoutEmptyParts) {
  const struct {
    const char *text;
    bool sorted;
    std::vector<std::string> items;
  } cases[] = {
      {"b;;a;", false, {"b", "a"}}, {"b;;a;B", true, {"B", "a", "b"}}, {"CVNOTSET", false, {}}, {"", false, {}},
      {";;", false, {}},
  };
  for (const auto &c : cases) EXPECT_EQ(SMOCmbSplit(c.text, c.sorted), c.items) << c.text;
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
