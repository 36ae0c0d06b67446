// The editor's frame in the test's own process (started as smoedit starts,
// without its toolkit loop): the grid of a page area that had no window
// yet, the status line after a click with a drawing tool, a new object's
// label, and the property list with the font dialog, for one object and for
// several through the core object. A person's pointer comes from xdotool
// while the test handles the events.
#include "tests/smo/editor/editkit.h"

#include <Xm/DrawingA.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/fontsel.h"
#include "smo/defclass.h"
#include "smo/propif.h"
#include "smo/richobj.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "tests/support/testkit.h"
#include "text/richtext.h"

namespace {

using editkit::centre_of;
using editkit::click;
using editkit::label_of;
using editkit::on_screen;
using editkit::Point;
using editkit::pump;
using editkit::xdo;

std::string field(int slot) {
  char *t = XmTextFieldGetString(SMOwidgets[slot]);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

unsigned long pixel(Window win, int x, int y) {
  XImage *img = XGetImage(SMOdisplay, win, x, y, 1, 1, AllPlanes, ZPixmap);
  const unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
  if (img) XDestroyImage(img);
  return p;
}

int prop_at(SmoObject *o, int tag) { return SMOpropTagToIndex(o, tag); }

class EditorFrame : public editkit::OnNewPage {
 protected:
  void SetUp() override {
    OnNewPage::SetUp();
    SMOsnap_to_grid = 0;
    SMOconfirm_clear = 0;
  }
  void TearDown() override {
    SMOUnselectAll();
    SMOdrawMode = 0;
    OnNewPage::TearDown();
  }
  // A push button drawn with the Tools menu's Button in this box.
  static SmoObject *button(int x, int y, int w, int h) {
    EXPECT_EQ(editkit::draw(SMO_CLASS_BUTTON, x, y, x + w, y + h), 1);
    pump(50);
    return SMOobj[SMOtotalObjs - 1];
  }
};

// The first page and the preferences ask for the grid before the editor's
// window exists; it is drawn as soon as the page area is shown.
TEST_F(EditorFrame, AGridAskedForBeforeTheWindowExistsIsDrawnWhenItIsShown) {
  Widget shell = XtVaAppCreateShell("gridpage", "Gridpage", topLevelShellWidgetClass, SMOdisplay, XmNx, 0, XmNy, 0,
                                    nullptr);
  Widget area = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, shell, XmNwidth, 64, XmNheight, 64,
                                        XmNbackground, SMObackPixel, nullptr);
  Widget kept = SMOwidgets[SMO_W_PAGE_AREA];
  SMOwidgets[SMO_W_PAGE_AREA] = area;
  SMOdisplay_grid(8, 8, 1);
  XtRealizeWidget(shell);
  pump(300);
  const Window win = XtWindow(area);
  const unsigned long back = pixel(win, 4, 4);
  EXPECT_EQ(back, SMObackPixel);
  // The corner points of the cells differ from the page's colour.
  for (Point p : {Point{0, 0}, Point{7, 0}, Point{8, 8}, Point{15, 15}, Point{47, 40}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_NE(pixel(win, p.x, p.y), back);
  }
  EXPECT_EQ(pixel(win, 12, 12), back);
  SMOwidgets[SMO_W_PAGE_AREA] = kept;
  XtDestroyWidget(shell);
  pump(50);
}

// A box of 10 pixels or less drawn with a tool is a click: the object under
// the pointer is selected and the status line shows its name and place.
TEST_F(EditorFrame, ATooSmallBoxSelectsAndTheStatusLineShowsTheObject) {
  SmoObject *o = button(100, 100, 120, 80);
  SMOsetPropValue(o, prop_at(o, TAG_NAME), "Knob");
  SMOcurrTyp = SMO_CLASS_BUTTON;
  SMOdrawMode = 1;
  const Point a = on_screen(120, 105), b = on_screen(130, 155);
  xdo({editkit::move(a.x, a.y), editkit::down(), editkit::move(a.x + 4, a.y + 20), editkit::move(b.x, b.y),
       editkit::up()});
  EXPECT_EQ(SMOselect, SMOtotalObjs - 1);
  EXPECT_EQ(SMOtotalObjs, 2);   // nothing new was drawn
  EXPECT_EQ(field(SMO_W_STATUS_OBJECT), "Knob");
  EXPECT_EQ(field(SMO_W_STATUS_POS), " 100, 100");
  EXPECT_EQ(field(SMO_W_STATUS_SIZE), " 120,  80");
}

// A new push button reads its class's name, not its widget's.
TEST_F(EditorFrame, ANewButtonReadsItsClassName) {
  SmoObject *o = button(50, 50, 100, 30);
  ASSERT_NE(o->widgets[0], nullptr);
  EXPECT_EQ(label_of(o->widgets[0]), SMOreg[SMO_CLASS_BUTTON].tools_label);
  EXPECT_NE(label_of(o->widgets[0]), "SMOgraphicArea");
  EXPECT_STREQ(SMOvalText(o, prop_at(o, TAG_LABEL)), SMOreg[SMO_CLASS_BUTTON].tools_label);
}

// The property menu's list: a value typed and applied, a font chosen in the
// font dialog (OK sets it, Cancel changes nothing), and Close unlocks.
TEST_F(EditorFrame, ThePropertyListAppliesValuesAndTheFontDialogSetsTheFont) {
  SmoObject *o = button(60, 60, 140, 40);
  // The third button selects the object and pops its property menu up;
  // released on the menu's last entry, it opens the list.
  const Point at = on_screen(120, 80);
  xdo({editkit::move(at.x, at.y), {"mousedown", "3"}});
  pump(200);
  EXPECT_EQ(SMOselect, SMOtotalObjs - 1);
  Widget entry = XtNameToWidget(SMOwidgets[SMO_W_PAGE_AREA], "*menu_popup");
  ASSERT_NE(entry, nullptr);
  WidgetList entries = nullptr;
  Cardinal n = 0;
  XtVaGetValues(entry, XmNchildren, &entries, XmNnumChildren, &n, nullptr);
  ASSERT_GT(n, 0u);
  entry = entries[n - 1];
  ASSERT_EQ(label_of(entry), "Properties...");
  ASSERT_TRUE(XtIsManaged(XtParent(entry)));
  const Point e = centre_of(entry);
  xdo({editkit::move(e.x - 10, e.y), editkit::move(e.x, e.y), {"mouseup", "3"}});
  pump(200);
  Widget dialog = SMOwidgets[SMO_W_PROPLIST];
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(XtIsManaged(dialog));
  EXPECT_TRUE(SMOAppLocked);
  EXPECT_FALSE(XtIsSensitive(SMOwidgets[SMO_W_MENUBAR]));
  int rows = 0;
  XtVaGetValues(SMOwidgets[SMO_W_PL_LIST], XmNitemCount, &rows, nullptr);
  EXPECT_EQ(rows, o->cls->prop_count);

  // The label: chosen in the list, typed, applied with the Apply button.
  const int label = prop_at(o, TAG_LABEL);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], label + 1, True);
  EXPECT_EQ(SMOcurrProp, label);
  EXPECT_FALSE(XtIsSensitive(SMOwidgets[SMO_W_PL_FONT]));
  XmTextFieldSetString(SMOwidgets[SMO_W_PL_VALUE], const_cast<char *>("Press me"));
  click(XtNameToWidget(dialog, "SMO_PL_APPLY"));
  EXPECT_STREQ(SMOvalText(o, label), "Press me");
  EXPECT_EQ(label_of(o->widgets[0]), "Press me");
  EXPECT_TRUE(SMOmodified);

  // A boolean offers its two words; choosing one fills the value field.
  const int sensitive = prop_at(o, TAG_SENSITIVE);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], sensitive + 1, True);
  int words = 0;
  XtVaGetValues(SMOwidgets[SMO_W_PL_WORDS], XmNitemCount, &words, nullptr);
  EXPECT_EQ(words, 2);
  XmListSelectPos(SMOwidgets[SMO_W_PL_WORDS], 2, True);
  EXPECT_EQ(field(SMO_W_PL_VALUE), "False");

  // The font: Cancel in the font dialog keeps the value, OK sets it.
  const int font = prop_at(o, TAG_FONT);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], font + 1, True);
  ASSERT_TRUE(XtIsSensitive(SMOwidgets[SMO_W_PL_FONT]));
  const std::string before = SMOvalText(o, font);
  click(SMOwidgets[SMO_W_PL_FONT]);
  pump(500);
  ASSERT_NE(FontWidgets[0], nullptr);
  ASSERT_TRUE(XtIsManaged(FontWidgets[0]));
  click(FontWidgets[11]);
  EXPECT_FALSE(XtIsManaged(FontWidgets[0]));
  EXPECT_EQ(std::string(SMOvalText(o, font)), before);
  EXPECT_TRUE(SMOAppLocked);   // the list still holds the editor
  click(SMOwidgets[SMO_W_PL_FONT]);
  pump(300);
  click(FontWidgets[10]);
  EXPECT_FALSE(XtIsManaged(FontWidgets[0]));
  EXPECT_TRUE(SMOisSet(o, font));
  EXPECT_NE(std::string(SMOvalText(o, font)), before);
  EXPECT_EQ(field(SMO_W_PL_VALUE), SMOvalText(o, font));

  click(XtNameToWidget(dialog, "SMO_PL_CLOSE"));
  EXPECT_FALSE(XtIsManaged(dialog));
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_TRUE(XtIsSensitive(SMOwidgets[SMO_W_MENUBAR]));
}

// With several objects selected the property list is the core object's,
// and a value applied there reaches every listed object, even when one of
// them was selected alone before the box.
TEST_F(EditorFrame, SeveralSelectedTakeAValueThroughTheCoreObject) {
  SmoObject *a = button(40, 300, 100, 30);
  SmoObject *b = button(200, 300, 100, 30);
  SmoObject *c = button(400, 300, 100, 30);
  int first = 1;
  SMOselect = first;
  SMOselectObj(&first, 1);
  int box[4] = {20, 280, 320, 350};
  SMOdoMultiSelect(box);
  ASSERT_EQ(SMOMultiselected(), 2);
  SMOpropM(nullptr, reinterpret_cast<XtPointer>(-1L), nullptr);
  pump(100);
  const int sensitive = prop_at(SMOcore, TAG_SENSITIVE);
  ASSERT_GE(sensitive, 0);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], sensitive + 1, True);
  EXPECT_EQ(SMOcurrProp, sensitive);
  XmTextFieldSetString(SMOwidgets[SMO_W_PL_VALUE], const_cast<char *>("False"));
  click(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_APPLY"));
  for (SmoObject *o : {a, b}) EXPECT_STREQ(SMOvalText(o, prop_at(o, TAG_SENSITIVE)), "False");
  EXPECT_FALSE(SMOisSet(c, prop_at(c, TAG_SENSITIVE)));
  click(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_CLOSE"));
  EXPECT_FALSE(SMOAppLocked);

  // The same value for another selection reaches it too, though the core
  // object holds that value already.
  int others[4] = {180, 280, 520, 350};
  SMOdoMultiSelect(others);
  ASSERT_EQ(SMOMultiselected(), 2);
  SMOpropM(nullptr, reinterpret_cast<XtPointer>(-1L), nullptr);
  pump(100);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], sensitive + 1, True);
  EXPECT_EQ(field(SMO_W_PL_VALUE), "False");
  click(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_APPLY"));
  EXPECT_STREQ(SMOvalText(c, prop_at(c, TAG_SENSITIVE)), "False");
  click(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_CLOSE"));
}

// A new object is built without a word about the default block style.
TEST_F(EditorFrame, BuildingAnObjectLeavesTheStatusLineAlone) {
  XmTextFieldSetString(SMOwidgets[SMO_W_STATUS_AREA], const_cast<char *>(""));
  button(300, 300, 100, 30);
  EXPECT_EQ(field(SMO_W_STATUS_AREA), "");
}

// A changed rectangle property shows its new text in the status line's
// area field, as the change is made.
TEST_F(EditorFrame, ARectangleChangeShowsInTheStatusLine) {
  SmoObject *o = button(300, 300, 100, 30);
  // No class of the shipped table has the rectangle property: the label
  // stands in for it while the test runs.
  const int label = prop_at(o, TAG_LABEL);
  SmoPropInfo *info = SMOinfo(o, label);
  const std::int16_t kept = info->tag;
  info->tag = TAG_RECTANGLE;
  XmTextFieldSetString(SMOwidgets[SMO_W_STATUS_AREA], const_cast<char *>(""));
  EXPECT_EQ(SMOchangeVal(o, label, "10,20,30,40", 0), 1);
  info->tag = kept;
  EXPECT_EQ(field(SMO_W_STATUS_AREA), "10,20,30,40");
}

// A picture file that does not exist: refused, and the property goes back
// to its default with the property list's field emptied for a new name.
TEST_F(EditorFrame, AMissingPictureFileResetsThePropertyAndEmptiesTheField) {
  testkit::TempDir dir;
  const std::string kept_file = dir.file("kept.gif");
  testkit::write_file(kept_file, "GIF89a");
  SmoObject *o = button(60, 60, 140, 40);
  const int file = prop_at(o, TAG_FILE);
  ASSERT_GE(file, 0);
  SMOsetPropValue(o, file, kept_file.c_str());
  int index = SMOtotalObjs - 1;
  SMOselect = index;
  SMOselectObj(&index, 1);
  SMOpropM(nullptr, reinterpret_cast<XtPointer>(-1L), nullptr);
  pump(100);
  XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], file + 1, True);
  ASSERT_EQ(SMOcurrProp, file);
  EXPECT_EQ(field(SMO_W_PL_VALUE), kept_file);
  const std::string missing = dir.file("missing.gif");
  XmTextFieldSetString(SMOwidgets[SMO_W_PL_VALUE], const_cast<char *>(missing.c_str()));
  XtCallCallbacks(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_APPLY"), XmNactivateCallback, nullptr);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 5);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"property", missing}));
  EXPECT_EQ(o->values[file]->text, o->cls->props[file]->def);
  EXPECT_EQ(field(SMO_W_PL_VALUE), "");
  XtCallCallbacks(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_CLOSE"), XmNactivateCallback, nullptr);
  EXPECT_FALSE(SMOAppLocked);
}

// A text applied to a static rich text's Rich Text becomes its content;
// when the object takes its text from its file the text is refused, and
// the status line says so rather than dropping it without a word.
TEST_F(EditorFrame, ARichTextTakesATypedTextOrSaysItWasNotTaken) {
  const struct Case {
    const char *file;
    const char *content;
    const char *status;
  } cases[] = {{nullptr, "Typed text", "Rich Text: Typed text"}, {"story.txt", "", "Rich Text: not taken"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_EQ(editkit::draw(SMO_CLASS_STATICTEXT, 60, 60, 360, 160), 1);
    pump(50);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    ASSERT_NE(SMOWyseOf(o), nullptr);
    const int rich = prop_at(o, TAG_RICH_TEXT);
    ASSERT_GE(rich, 0);
    if (c.file) SMOsetPropValue(o, prop_at(o, TAG_FILE), c.file);
    int index = SMOtotalObjs - 1;
    SMOselect = index;
    SMOselectObj(&index, 1);
    SMOpropM(nullptr, reinterpret_cast<XtPointer>(-1L), nullptr);
    pump(100);
    XmListSelectPos(SMOwidgets[SMO_W_PL_LIST], rich + 1, True);
    ASSERT_EQ(SMOcurrProp, rich);
    XmTextFieldSetString(SMOwidgets[SMO_W_PL_VALUE], const_cast<char *>("Typed text"));
    XtCallCallbacks(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_APPLY"), XmNactivateCallback, nullptr);
    EXPECT_EQ(std::string(WyseText(SMOWyseOf(o)), WyseTextLength(SMOWyseOf(o))), c.content);
    EXPECT_EQ(field(SMO_W_STATUS_AREA), c.status);
    XtCallCallbacks(XtNameToWidget(SMOwidgets[SMO_W_PROPLIST], "SMO_PL_CLOSE"), XmNactivateCallback, nullptr);
    EXPECT_FALSE(SMOAppLocked);
    SMOUnselectAll();
  }
}

// What lies under a transparent object changes in the editor: the object
// shows the new colour at once, read back from its window.
TEST_F(EditorFrame, ATransparentObjectShowsAChangeUnderItAtOnce) {
  SmoObject *under = button(100, 400, 240, 120);
  const int bg = prop_at(under, TAG_BACKGROUND);
  ASSERT_EQ(SMOchangeVal(under, bg, "255,0,0", 0), 1);
  pump(100);
  // The see-through object: a drawing area of the core class, over the
  // button's middle.
  SmoClass &core = SMOreg[SMO_CLASS_CORE];
  const SmoCreateProc kept_create = core.Create;
  const SmoOBJValueProc kept_value = core.OBJValue;
  core.Create = [](Widget parent, SmoObject *obj) {
    Arg args[2];
    XtSetArg(args[0], XmNmarginWidth, 0);
    XtSetArg(args[1], XmNmarginHeight, 0);
    Window w = SMODefaultCreate("see", xmDrawingAreaWidgetClass, parent, args, 2, obj);
    obj->transparent = 1;
    SmoTrnCountChange(obj, 0);
    return w;
  };
  core.OBJValue = SMOdefaultOBJValue;
  SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &core, &SMOtotalObjs);
  SmoObject *see = SMOobj[SMOtotalObjs - 1];
  see->x = 120, see->y = 420, see->width = 60, see->height = 40;
  see->parent = SMOwidgets[SMO_W_PAGE_AREA];
  see->window = core.Create(see->parent, see);
  core.Create = kept_create;
  core.OBJValue = kept_value;
  ASSERT_NE(see->window, 0u);
  SMOMapObject(see, 1);
  pump(100);
  SMOTrnUpdate(under);   // the first capture
  pump(100);
  auto seen = [&] {
    XSync(SMOdisplay, False);
    XImage *img = XGetImage(SMOdisplay, see->window, 30, 20, 1, 1, AllPlanes, ZPixmap);
    XColor c{};
    c.pixel = img ? XGetPixel(img, 0, 0) : 0;
    if (img) XDestroyImage(img);
    XQueryColor(SMOdisplay, SMOcmap, &c);
    return std::vector<int>{c.red >> 8, c.green >> 8, c.blue >> 8};
  };
  EXPECT_EQ(seen(), (std::vector<int>{255, 0, 0}));
  ASSERT_EQ(SMOchangeVal(under, bg, "0,0,255", 0), 1);
  pump(100);
  EXPECT_EQ(seen(), (std::vector<int>{0, 0, 255}));
  SmoTrnCountChange(see, 1);
}

}  // namespace
