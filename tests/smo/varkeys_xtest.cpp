// Variable and Keyboard objects inside the run time: a flow from the QD
// writer shows a page from the test page writer, changes and reads object
// properties with the object icon and waits for object events that xdotool
// causes by typing.
#include "tests/icons/rwharness.h"

#include <cstdlib>
#include <map>

#include "lib/cvu.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/smo/pagekit.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

// Coordinates and sizes are narrowed to 16 bits, so callers must stay within that range. The name
// is stored twice, in the object's own field and as a TAG_NAME property added after the caller's
// properties.
pw::Object object(const std::string &cls, const std::string &name, int x, int y, int w, int h,
                  std::vector<pw::Value> props = {}, std::uint32_t code = 1) {
  pw::Object o;
  o.cls = cls;
  o.code = code;
  o.x = static_cast<std::int16_t>(x);
  o.y = static_cast<std::int16_t>(y);
  o.width = static_cast<std::int16_t>(w);
  o.height = static_cast<std::int16_t>(h);
  o.name = name;
  props.push_back(pw::text(TAG_NAME, name));
  o.props = std::move(props);
  return o;
}

// The number varies the file name from call to call, so that one test's page is not simply written
// over another's.
std::string page_file(const std::vector<pw::Object> &objects) {
  return pagekit::page_file("vars" + std::to_string(rand()) + ".smt", "Vars", 0xc000, 0xc000, 0xc000, objects);
}

// Adds a step that sets a property of the named object. It takes effect when the flow runs, so the
// order of these calls is the order of the changes.
Flow &change(Flow &f, const std::string &name, const std::string &prop, const std::string &value) {
  return f.add(33, "change", {Flow::text("Object"), Flow::text(name), Flow::text(prop), Flow::text(value)});
}
// The last argument names the variable that receives the property; a probe placed after this step
// can read it with var().
Flow &get(Flow &f, const std::string &name, const std::string &prop, const std::string &var) {
  return f.add(34, "get", {Flow::text("Object"), Flow::text(name), Flow::text(prop), Flow::text(var)});
}
// The window is created before the page is shown in it, so this has to come ahead of steps that
// address objects on the page.
Flow &show(Flow &f, const std::string &path) {
  f.create("varwin", "100,100,500,400");
  return f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Vars")});
}

std::string var(const char *name) {
  char buf[4096];
  VARTranslateVariable(buf, name, sizeof buf);
  return buf;
}

std::vector<std::string> names_on_page() {
  std::vector<std::string> out;
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i) {
    // The property index is looked up per object from the tag. Text that is null becomes an empty
    // string, since a std::string cannot be built from null.
    const char *n = SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_NAME));
    out.push_back(n ? n : "");
  }
  return out;
}

TEST(VariableObject, AStaticObjectLoadsItsEntriesAndLeavesThePage) {
  const std::string path = page_file(
      {object("Variable", "loader", 100, 100, 3200, 3200, {pw::text(TAG_DATA, "@a\r\n1\r\nnote\r\n@b\n2\n")}, 0),
       object("Core", "stays", 6400, 6400, 3200, 3200)});
  std::vector<std::string> seen;
  // The probe runs inside run_flow and writes to a local by reference, so the flow has to finish
  // before seen goes out of scope.
  rwh::probe() = [&](const std::string &, IcoPacket *) { seen = names_on_page(); };
  Flow f;
  show(f, path);
  f.probe("look");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  EXPECT_EQ(var("@a"), "1");
  EXPECT_EQ(var("@b"), "2");
  // The loader is missing from the list although its variables are set: it did its work and was
  // taken off the page before the probe looked.
  EXPECT_EQ(seen, (std::vector<std::string>{"CVNOTSET", "stays"}));   // the background has no name
}

TEST(VariableObject, ALiveObjectActsAtCreationAndOnEveryCommand) {
  const std::string path = page_file({object(
      "Variable", "store", 100, 100, 1000, 1000,
      {pw::u8(4196, 0), pw::text(4175, "x"), pw::word(4006, 6085),
       pw::text(TAG_DATA, "before\r\n@X\r\nfrom page\r\nafter\r\n")})});
  std::map<std::string, std::string> seen;
  // Values are filed under the probe's name before the probe changes anything, so each entry shows
  // what the preceding steps left behind.
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    seen[name + " @x"] = var("@x");
    seen[name + " @d"] = var("@d");
    if (name == "created") {
      RunWindow &w = rwins[CURRENT_WINDOW];
      for (int i = 0; i < w.object_count; ++i)
        if (w.objects[i]->cls->id == SMO_CLASS_VARIABLE)
          seen["size"] = std::to_string(w.objects[i]->width) + "x" + std::to_string(w.objects[i]->height);
      // The variable must differ from the page's data before the save step; otherwise a save that
      // did nothing would pass.
      cvuVarSet("@x", "two\nlines");
    }
    // Overwriting the variable after the save means the load step has to bring the saved value
    // back from the object's data.
    if (name == "saved") cvuVarSet("@x", "changed");
  };
  Flow f;
  show(f, path);
  f.probe("created");
  change(f, "store", "Command", "Save Variable");
  get(f, "store", "Data", "@d");
  f.probe("saved");
  change(f, "store", "Command", "Load Variable");
  f.probe("loaded");
  change(f, "store", "Command", "Remove Variable");
  get(f, "store", "Data", "@d");
  f.probe("removed");
  // Without data no action does anything, not even a save.
  change(f, "store", "Command", "Save Variable");
  get(f, "store", "Data", "@d");
  f.probe("empty");
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  // Checked apart from the values, because a flow that stopped early would leave later entries of
  // seen empty.
  EXPECT_EQ(rwh::probes_reached().size(), 5u);
  // The creation action loaded the entry; the text form has its fixed size.
  EXPECT_EQ(seen["created @x"], "from page");
  EXPECT_EQ(seen["size"], "350x200");
  // Saved in place, the text around the entry kept.
  EXPECT_EQ(seen["saved @d"], "before\r\n@X\r\ntwo\\nlines\r\nafter\r\n");
  EXPECT_EQ(seen["loaded @x"], "two\r\nlines");
  EXPECT_EQ(seen["removed @d"], "CVNOTSET");
  EXPECT_EQ(seen["empty @d"], "CVNOTSET");
}

TEST(KeyboardObject, KeysOfTheListAreReportedGoingDownAndUp) {
  const std::string path = page_file(
      {object("Keyboard", "keys", 0, 0, 0, 0,
              {pw::text(TAG_KEY_LIST, "SHIFT-A;F5"), pw::boolean(4058, true), pw::boolean(4062, true)}),
       object("Variable", "field", 1000, 1000, 1000, 1000, {pw::u8(4196, 0)})});
  struct Seen {
    std::string event, name, key;
  };
  std::vector<Seen> seen;
  // Keys as a person strikes them: xdotool's "key shift+a" lets go of Shift
  // before the letter, whose release then is a plain "a".
  auto type = [](const std::vector<std::string> &keys) {
    // Into the text field, which has the keyboard focus after a click.
    RunWindow &w = rwins[CURRENT_WINDOW];
    int x = 0, y = 0;
    Window child;
    // xdotool moves the pointer in screen coordinates, so the point 60,60 inside the window is
    // first converted to the root window's system.
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 60, 60, &x, &y, &child);
    // The pause gives the click time to move the focus. The "b" is not in the key list and must
    // cause no event; a report for it would upset the sequence checked at the end.
    std::vector<std::string> args{"mousemove", std::to_string(x), std::to_string(y), "click", "1", "sleep", "0.2",
                                  "key", "b"};
    args.insert(args.end(), keys.begin(), keys.end());
    rwh::xdo(args);
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "act") {
      CV_FlushQueue();
      type({"keydown", "shift", "keydown", "a", "keyup", "a", "keyup", "shift"});
      return;
    }
    seen.push_back({rwh::sysvar(SV_OBJECT_EVENT), rwh::sysvar(SV_OBJECT_NAME), var("@k")});
    // F5 is struck only after both Shift-A events have been seen, which keeps the order of the
    // four events fixed.
    if (seen.size() == 2) type({"key", "F5"});
  };
  Flow f;
  show(f, path);
  f.probe("act");
  // Two keys, each going down and up, make four rounds. Within a round the key name is fetched
  // after the wait and before the probe, so "@k" belongs to the event just received.
  for (int i = 0; i < 4; ++i) {
    f.add(36, "events", {"slot id=261", Flow::text("5")});
    get(f, "keys", "Key Name", "@k");
    f.probe("event");
  }
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  // This has to stop the test on failure, because the loop below indexes four elements.
  ASSERT_EQ(seen.size(), 4u);
  const char *want[][3] = {{"KeyDown", "keys", "SHIFT-A"}, {"KeyUp", "keys", "SHIFT-A"},
                           {"KeyDown", "keys", "F5"},      {"KeyUp", "keys", "F5"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].event, want[i][0]) << i;
    EXPECT_EQ(seen[i].name, want[i][1]) << i;
    EXPECT_EQ(seen[i].key, want[i][2]) << i;
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
