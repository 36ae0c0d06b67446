// The editing panels of animation records: a record's fields shown in the
// panel of its type (toggles, texts, defaults, shape words, sensitivity
// links), and new record data made from a panel, byte for byte, and written
// as an animation file through a temporary file that replaces the old one.
#include "tests/lib/dialogkit.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "tests/support/aniwriter.h"
#include "zoetra/anifile.h"
#include "zoetra/anipanel.h"

namespace {

namespace aw = aniwriter;
using Fields = std::vector<std::string>;

// One panel a record type, its widgets by their numbers, as an editor
// builds them: a toggle button per toggle row, a text per text row (the
// first text of each panel a multi-line XmText, the others XmTextFields).
std::map<int, std::map<int, Widget>> panels;

Widget panel_widget(int type, int number) {
  auto p = panels.find(type);
  if (p == panels.end()) return nullptr;
  auto w = p->second.find(number);
  return w == p->second.end() ? nullptr : w->second;
}

void build_panels() {
  for (int type = 0; type < ANI_TYPE_COUNT; ++type) {
    Widget box = XtVaCreateManagedWidget(("panel" + std::to_string(type)).c_str(), xmRowColumnWidgetClass, top_level,
                                         nullptr);
    const ToolContentRow *rows = tool_content_table(type);
    bool first_text = true;
    for (int i = 0; rows[i].kind != TOOL_END; ++i) {
      // Built by appending: g++ 12 at -O3 misreads a literal put in front of
      // a temporary string as an overlapping copy.
      std::string name = "f";
      name += std::to_string(i);
      Widget w;
      if (rows[i].kind == TOOL_TOGGLE) {
        w = XtVaCreateManagedWidget(name.c_str(), xmToggleButtonWidgetClass, box, nullptr);
      } else if (first_text) {
        w = XtVaCreateManagedWidget(name.c_str(), xmTextWidgetClass, box, XmNeditMode, XmMULTI_LINE_EDIT, nullptr);
        first_text = false;
      } else {
        w = XtVaCreateManagedWidget(name.c_str(), xmTextFieldWidgetClass, box, nullptr);
      }
      panels[type][rows[i].widget] = w;
    }
  }
  tool_panel_widget_hook = panel_widget;
}

Widget field_widget(int type, int field) { return panel_widget(type, tool_content_table(type)[field].widget); }

std::string text_of(Widget w) {
  char *s = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::string out = s ? s : "";
  XtFree(s);
  return out;
}
void set_text(Widget w, const std::string &s) {
  if (XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>(s.c_str()));
  else XmTextSetString(w, const_cast<char *>(s.c_str()));
}

// What the panel of a type shows, field by field: "X" or "O" for a toggle,
// the text for a text.
Fields shown(int type) {
  Fields out;
  const ToolContentRow *rows = tool_content_table(type);
  for (int i = 0; rows[i].kind != TOOL_END; ++i) {
    Widget w = field_widget(type, i);
    out.push_back(rows[i].kind == TOOL_TOGGLE ? (XmToggleButtonGetState(w) ? "X" : "O") : text_of(w));
  }
  return out;
}

// Shows the fields through a buffer of exactly the data's bytes, so that a
// read past them is caught by the sanitizer build.
void init(int type, const std::string &data) {
  std::vector<char> exact(data.begin(), data.end());
  tool_content_init(type, exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()));
}

std::string save(int type, const char *const *fixed = nullptr) {
  int length = -1;
  char *data = tool_content_save(type, &length, fixed);
  EXPECT_NE(data, nullptr);
  if (!data) return "";
  EXPECT_EQ(data[length], '\0') << "one NUL more follows the data";
  std::string out(data, static_cast<std::size_t>(length));
  std::free(data);
  return out;
}

class AniPanel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str()), 1);
    dlgkit::open_display();
    build_panels();
  }
};

TEST_F(AniPanel, ARecordShownInThePanelOfItsType) {
  struct Case {
    const char *name;
    int type;
    Fields data;    // the record's fields
    Fields panel;   // what the panel shows
  } cases[] = {
      {"picture: fields as they are; an empty format shows message 18", 0,
       {"a note", "", "pics/a.gif", "X", "10,10", "DISSOLVE", "UP", "FAST", "SLOW"},
       {"a note", "RGB", "pics/a.gif", "X", "10,10", "DISSOLVE", "UP", "FAST", "SLOW"}},
      {"picture: a toggle that is not X is off", 0, {"", "GIF", "b", "O", "", "", "", "", ""},
       {"", "GIF", "b", "O", "", "", "", "", ""}},
      {"picture: an empty toggle takes its row's state", 0, {"", "GIF", "b", "", "", "", "", "", ""},
       {"", "GIF", "b", "O", "", "", "", "", ""}},
      {"shapes: a first letter shows its whole word", 4, {"", "E", "X", "2", "1,1,5,5", "", "", "", "O"},
       {"", "ELLIPSES", "X", "2", "1,1,5,5", "", "", "", "O"}},
      {"shapes: an empty shape shows message 12", 4, {"", "", "", "", "", "", "", "", ""},
       {"", "RECTANGLES", "O", "", "", "", "", "", "O"}},
      {"shapes: a word no shape begins with stays", 4, {"", "QUADS", "O", "", "", "", "", "", ""},
       {"", "QUADS", "O", "", "", "", "", "", "O"}},
      {"lock: polygons", 8, {"", "POLY", "1,1,2,2,1,1"}, {"", "POLYGONS", "1,1,2,2,1,1"}},
      {"unlock: the whole word", 9, {"", "RECTANGLES", "0,0,9,9"}, {"", "RECTANGLES", "0,0,9,9"}},
      // A record shorter than its type: the fields it lacks are empty.
      {"wait: two fields of four", 7, {"w", "X"}, {"w", "X", "O", ""}},
      {"pause: a last field without its NUL", 6, {"p", "3"}, {"p", "3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Something else first, so that every widget is shown anew.
    const Fields other(c.panel.size(), "X");
    init(c.type, aw::fields(other));
    std::string data = aw::fields(c.data);
    if (std::string(c.name).find("without its NUL") != std::string::npos) data.pop_back();
    init(c.type, data);
    EXPECT_EQ(shown(c.type), c.panel);
  }
}

// A toggle's link makes the field it enables sensitive exactly when it is
// on; a field the editor does not edit is left as it stands.
TEST_F(AniPanel, LinksAndFieldsNotEdited) {
  for (const char *state : {"X", "O", ""}) {
    init(ANI_PICTURE, aw::fields({"", "GIF", "a", state, "1,1"}));
    EXPECT_EQ(XtIsSensitive(field_widget(ANI_PICTURE, 4)), std::string(state) == "X") << state;
    init(ANI_COLOR_FILL, aw::fields({"", "5,5", "RED", "unused", state}));
    EXPECT_EQ(XtIsSensitive(field_widget(ANI_COLOR_FILL, 5)), std::string(state) == "X") << state;
  }
  set_text(field_widget(ANI_COLOR_FILL, 3), "left alone");
  init(ANI_COLOR_FILL, aw::fields({"", "5,5", "RED", "from the record", "X"}));
  EXPECT_EQ(text_of(field_widget(ANI_COLOR_FILL, 3)), "left alone");
}

// A colour fill made in its panel: texts upper-cased except the comment,
// toggles as X or O, the field the editor does not edit taken from the
// fixed fields; the data and the file it is saved in, byte for byte.
TEST_F(AniPanel, RecordDataMadeFromThePanelAndSaved) {
  init(ANI_COLOR_FILL, aw::fields({}));
  const Fields typed = {"Sunset, slowly", "100,50", "orange", "", "", "5,5", "dissolve", "up", "slower", "Very Fast"};
  for (int i : {0, 1, 2, 5, 6, 7, 8, 9}) set_text(field_widget(ANI_COLOR_FILL, i), typed[static_cast<std::size_t>(i)]);
  XmToggleButtonSetState(field_widget(ANI_COLOR_FILL, 4), True, False);
  const char *fixed[] = {"x", "x", "x", "Kept As Is", "x", "x", "x", "x", "x", "x"};
  const std::string data = save(ANI_COLOR_FILL, fixed);
  const std::string want("Sunset, slowly\0" "100,50\0" "ORANGE\0" "Kept As Is\0" "X\0" "5,5\0" "DISSOLVE\0"
                         "UP\0" "SLOWER\0" "VERY FAST\0",
                         75);
  EXPECT_EQ(data, want);

  // Without fixed fields the field that is not edited is empty; file names
  // keep their case.
  EXPECT_EQ(save(ANI_COLOR_FILL).substr(29, 4), std::string("\0X\0" "5", 4));
  init(ANI_NESTED, aw::fields({"inner", "Sub/Inner.ani"}));
  EXPECT_EQ(save(ANI_NESTED), std::string("inner\0Sub/Inner.ani\0", 20));

  // The record in an animation file: kind 2, version 5, then flags, the
  // type word (a colour fill is file type 3) and the size, little-endian,
  // and the data.
  AniRecord *r = data_create(ANI_COLOR_FILL);
  ASSERT_NE(r, nullptr);
  int length = 0;
  char *made = tool_content_save(ANI_COLOR_FILL, &length, fixed);
  ASSERT_NE(made, nullptr);
  std::free(r->data);
  r->data = made;
  r->length = static_cast<std::int16_t>(length);
  r->flags = 0x0106;   // disabled and marked: the mark is not stored
  testkit::TempDir dir;
  const std::string path = dir.file("fill.ani");
  testkit::write_file(path, "the old file");
  // A second name of the old file: a write in place would change it too.
  ASSERT_EQ(link(path.c_str(), dir.file("old.ani").c_str()), 0);
  ASSERT_EQ(data_write_file(path.c_str(), r, r), 1);
  const std::string file = std::string("\x02\x05", 2) + std::string("\x04\x01", 2) + std::string("\x03\x00", 2) +
                           std::string("\x4b\x00", 2) + want;
  EXPECT_EQ(testkit::read_file(path), file);
  EXPECT_EQ(testkit::read_file(dir.file("old.ani")), "the old file");
  // Nothing else is left beside them.
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fill.ani", "old.ani"}));
  data_destroy(r);
}

// Every type: the data of a record shown in its panel and saved unchanged
// is the record's data again (its texts in upper case where they are kept
// so, its toggles X or O).
TEST_F(AniPanel, ShownAndSavedUnchangedIsTheSameData) {
  for (int type = 0; type < ANI_TYPE_COUNT; ++type) {
    SCOPED_TRACE(type);
    const ToolContentRow *rows = tool_content_table(type);
    Fields f;
    std::vector<const char *> fixed;
    for (int i = 0; rows[i].kind != TOOL_END; ++i) {
      if (rows[i].kind == TOOL_TOGGLE) f.push_back(i % 2 ? "X" : "O");
      else if (rows[i].upper_on_save) f.push_back("T" + std::to_string(type) + "F" + std::to_string(i));
      else f.push_back("t" + std::to_string(type) + "f" + std::to_string(i));
    }
    if (type == ANI_SHAPES || type == ANI_LOCK || type == ANI_UNLOCK) f[1] = "POLYGONS";
    for (const std::string &s : f) fixed.push_back(s.c_str());
    init(type, aw::fields(f));
    EXPECT_EQ(save(type, fixed.data()), aw::fields(f));
  }
  int length = 7;
  EXPECT_EQ(tool_content_save(-1, &length, nullptr), nullptr);
  EXPECT_EQ(tool_content_save(ANI_TYPE_COUNT, &length, nullptr), nullptr);
  EXPECT_EQ(length, 7);
}

}  // namespace
