// The rich-text objects under the page editor: the input-style dialog
// reached through the object's property menu and worked with the pointer,
// a file name linking the object to the file, and the static rich text
// keeping its own background while it is edited.
#include "tests/smo/editor/editkit.h"

#include <Xm/ToggleB.h>

#include <string>

#include "smo/propif.h"
#include "smo/richobj.h"
#include "smo/smouid.h"
#include "text/richtext.h"
#include "text/wyseprop.h"

using editkit::pump;

namespace {

const char *const STYLES[] = {"Standard", "Alphabetic", "Alphanumeric", "Currency", "Financial",
                              "Fixed",    "Logical",    "Numeric",      "Picture"};

class RichDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    editkit::start();
    // The editor's interface file beside the object part's, as smoedit
    // opens them.
    if (SMOhierarchy) MrmCloseHierarchy(SMOhierarchy);
    SMOhierarchy = nullptr;
    SMOeditOpenHierarchy();
  }
  void SetUp() override {
    editkit::page({});
    SMOselect = 0;
  }
  void TearDown() override {
    if (Widget d = WyseInputStyleDialog()) XtUnmanageChild(d);
    SMOselect = 0;
    pump(50);
  }
  // A rich-text object made on the shown page as the editor's tool makes it.
  static SmoObject *make(int cls, int x, int y, int w, int h, const std::vector<std::pair<int, const char *>> &props = {}) {
    SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[cls], &SMOtotalObjs);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    o->x = x, o->y = y, o->width = w, o->height = h;
    o->parent = editkit::area;
    for (const auto &p : props) SMOsetPropValue(o, p.first, p.second);
    o->window = o->cls->Create(editkit::area, o);
    SMOMapObject(o, 1);
    pump(100);
    return o;
  }
  static Widget toggle(const char *name) {
    return XtNameToWidget(WyseInputStyleDialog(), (std::string("*") + name).c_str());
  }
  static std::string styles_on() {
    std::string on;
    for (const char *s : STYLES)
      if (Widget t = toggle(s); t && XmToggleButtonGetState(t)) on += std::string(on.empty() ? "" : ",") + s;
    return on;
  }
  // Clicks the middle of a widget of the dialog.
  static void click(Widget w) {
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XtTranslateCoords(w, static_cast<Position>(width / 2), static_cast<Position>(height / 2), &x, &y);
    editkit::click(x, y);
  }
  static void open_from_menu() {
    // The third entry of the class's property menu.
    SMOpropM(nullptr, reinterpret_cast<XtPointer>(3L), nullptr);
    pump(200);
    ASSERT_NE(WyseInputStyleDialog(), nullptr);
    ASSERT_TRUE(XtIsManaged(WyseInputStyleDialog()));
  }
};

TEST_F(RichDialogs, InputStyleDialogSetsTheStyleChosenWithThePointer) {
  SmoObject *o = make(SMO_CLASS_LIVETEXT, 40, 40, 300, 120);
  WyseEdit *ed = SMOWyseOf(o);
  ASSERT_NE(ed, nullptr);
  SMOselect = SMOtotalObjs - 1;
  SMOsetPropValue(o, 53, "Currency");
  o->cls->OBJValue(o, 2, 53, nullptr);
  EXPECT_EQ(ed->fmt.input_style, 3);
  SMOsetPropValue(o, WYSE_P_SCROLL_BAR, "True");

  open_from_menu();
  EXPECT_EQ(styles_on(), "Currency");
  click(toggle("Picture"));
  EXPECT_EQ(styles_on(), "Picture");
  click(XtNameToWidget(WyseInputStyleDialog(), "*wyseIsOk"));
  EXPECT_FALSE(XtIsManaged(WyseInputStyleDialog()));
  EXPECT_STREQ(SMOvalText(o, 53), "Picture");
  EXPECT_EQ(ed->fmt.input_style, 8);
  // A new style in the editor starts without the scroll bar.
  EXPECT_STREQ(SMOvalText(o, WYSE_P_SCROLL_BAR), "False");

  // Reset shows the object's style again; Cancel changes nothing.
  open_from_menu();
  EXPECT_EQ(styles_on(), "Picture");
  click(toggle("Standard"));
  EXPECT_EQ(styles_on(), "Standard");
  click(XtNameToWidget(WyseInputStyleDialog(), "*wyseIsReset"));
  EXPECT_EQ(styles_on(), "Picture");
  click(toggle("Numeric"));
  click(XtNameToWidget(WyseInputStyleDialog(), "*wyseIsCancel"));
  EXPECT_FALSE(XtIsManaged(WyseInputStyleDialog()));
  EXPECT_STREQ(SMOvalText(o, 53), "Picture");
  EXPECT_EQ(ed->fmt.input_style, 8);
}

// Menu entries 1 and 2 go to the editor's object-type and block-style
// entries (which this editor answers in its status line); other entries
// do nothing; none of them ends the editor.
TEST_F(RichDialogs, OtherMenuEntriesReachTheEditorsEntries) {
  SmoObject *o = make(SMO_CLASS_LIVETEXT, 40, 40, 200, 80);
  SMOselect = SMOtotalObjs - 1;
  for (long choice : {0L, 1L, 2L, 4L}) {
    EXPECT_EQ(o->cls->OBJMenu(o, static_cast<int>(choice), nullptr), 1) << choice;
    pump(20);
    EXPECT_TRUE(!WyseInputStyleDialog() || !XtIsManaged(WyseInputStyleDialog())) << choice;
  }
}

// A file name given in the editor asks whether to link or embed; this
// editor links, so the object shows the file's text and keeps it linked.
TEST_F(RichDialogs, AFileNameLinksTheFile) {
  testkit::TempDir dir;
  const std::string path = dir.file("words.txt");
  testkit::write_file(path, "from the file\nsecond line");
  SmoObject *o = make(SMO_CLASS_LIVETEXT, 40, 40, 300, 120);
  WyseEdit *ed = SMOWyseOf(o);
  ASSERT_EQ(SMOchangeVal(o, WYSE_P_FILE, path.c_str(), 0), 1);
  EXPECT_EQ(std::string(WyseText(ed), ed->text.used), "from the file\rsecond line");
  EXPECT_NE(ed->fmt.behaviour & WYSE_B_LINKED, 0u);
}

// In the editor a static rich text is built like a live one, but its
// scrolled window and drawing area keep their own background.
TEST_F(RichDialogs, StaticTextKeepsItsBackgroundInTheEditor) {
  const Pixel red = [] {
    XColor c{};
    c.red = 65535;
    XAllocColor(SMOdisplay, DefaultColormap(SMOdisplay, DefaultScreen(SMOdisplay)), &c);
    return c.pixel;
  }();
  SmoObject *still = make(SMO_CLASS_STATICTEXT, 20, 200, 200, 60, {{WYSE_PS_BACKGROUND, "255,0,0"}});
  SmoObject *live = make(SMO_CLASS_LIVETEXT, 300, 200, 200, 60, {{WYSE_P_BACKGROUND, "255,0,0"}});
  ASSERT_NE(SMOWyseOf(still)->scrolled, nullptr);
  Pixel s = 0, a = 0, l = 0;
  XtVaGetValues(SMOWyseOf(still)->scrolled, XmNbackground, &s, nullptr);
  XtVaGetValues(SMOWyseOf(still)->draw_area, XmNbackground, &a, nullptr);
  XtVaGetValues(SMOWyseOf(live)->scrolled, XmNbackground, &l, nullptr);
  EXPECT_NE(s, red);
  EXPECT_EQ(a, s);
  EXPECT_EQ(l, red);
}

}  // namespace
