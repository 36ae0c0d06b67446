// The editor's Page, Edit, Object and File entries in the test's own
// process (started as smoedit starts, without its toolkit loop): the page
// background's menu (the colour selector, the page name, the transparency
// question), the page dialog's layout and its Close, the file entries'
// sensitivity after File > New, the stacking order and the selection, the
// Object menu's Order and Align entries, a picture chosen for a picture
// button, the status line of an object without a name, and the question
// box's line breaks. Where a dialog waits in its own loop, a script of
// steps run from time-outs plays the person (the dialog kit's Script).
#include "tests/smo/editor/editkit.h"
#include "tests/smo/editor/colourpick.h"

#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>

#include <string>
#include <vector>

#include "lib/namedcolor.h"
#include "smo/defclass.h"
#include "smo/pictbutton.h"
#include "smo/smoclasses.h"
#include "smo/propif.h"
#include "smo/smocolor.h"
#include "smo/smotags.h"
#include "tests/lib/dialogkit.h"
#include "tests/support/testkit.h"

namespace {

using editkit::centre_of;
using editkit::pump;
using editkit::pump_until;
using editkit::viewable;

std::string field(int slot) {
  char *t = XmTextFieldGetString(SMOwidgets[slot]);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

bool sensitive(int slot) { return SMOwidgets[slot] && XtIsSensitive(SMOwidgets[slot]); }

std::vector<int> colour_at(Window w, int x, int y) {
  XSync(SMOdisplay, False);
  XImage *img = XGetImage(SMOdisplay, w, x, y, 1, 1, AllPlanes, ZPixmap);
  XColor c{};
  c.pixel = img ? XGetPixel(img, 0, 0) : 0;
  if (img) XDestroyImage(img);
  XQueryColor(SMOdisplay, SMOcmap, &c);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// The rectangle of a widget in its shell's window.
struct Rect {
  int x, y, w, h;
};
Rect rect_in(Widget w, Widget shell) {
  Window child;
  int x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), XtWindow(shell), 0, 0, &x, &y, &child);
  return {x, y, width, height};
}
bool overlap(Rect a, Rect b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }
bool inside(Rect a, Rect outer) {
  return a.x >= 0 && a.y >= 0 && a.x + a.w <= outer.w && a.y + a.h <= outer.h;
}

std::string name_of(SmoObject *o) {
  const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
  return n ? n : "";
}

// The question box's message, line by line.
std::vector<std::string> question_lines() {
  XmString s = nullptr;
  XtVaGetValues(SMOquestionBox(), XmNmessageString, &s, nullptr);
  std::vector<std::string> lines;
  if (!s) return lines;
  // Each separator between two texts starts the next line.
  std::string line;
  XmStringContext ctx = nullptr;
  if (XmStringInitContext(&ctx, s)) {
    unsigned int length = 0;
    XtPointer value = nullptr;
    for (XmStringComponentType t; (t = XmStringGetNextTriple(ctx, &length, &value)) != XmSTRING_COMPONENT_END;
         value = nullptr) {
      if (t == XmSTRING_COMPONENT_SEPARATOR) {
        lines.push_back(line);
        line.clear();
      } else if ((t == XmSTRING_COMPONENT_TEXT || t == XmSTRING_COMPONENT_LOCALE_TEXT) && value) {
        line.append(static_cast<char *>(value), length);
      }
      XtFree(static_cast<char *>(value));
    }
    XmStringFreeContext(ctx);
  }
  lines.push_back(line);
  XmStringFree(s);
  return lines;
}

bool question_shown() { return SMOquestionBox() && XtIsManaged(SMOquestionBox()) && viewable(SMOquestionBox()); }
// The box's buttons are gadgets: they draw in their parent's window.
void question_answer(unsigned char button) {
  Widget b = XmMessageBoxGetChild(SMOquestionBox(), button);
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  XtVaGetValues(b, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
  if (XtIsWidget(b)) x = y = 0;
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(SMOdisplay, XtWindowOfObject(b), DefaultRootWindow(SMOdisplay), x + w / 2, y + h / 2, &sx,
                        &sy, &child);
  dlgkit::xdo({"mousemove", std::to_string(sx), std::to_string(sy)});
  dlgkit::xdo({"click", "1"});
}
void question_bail() {
  if (SMOquestionBox()) XtCallCallbacks(SMOquestionBox(), XmNcancelCallback, nullptr);
}

class EditorMenus : public editkit::OnNewPage {
 protected:
  void SetUp() override {
    OnNewPage::SetUp();
    SMOsnap_to_grid = 0;
  }
  void TearDown() override {
    SMOUnselectAll();
    SMOdrawMode = 0;
    OnNewPage::TearDown();
  }
  // A push button named `name` drawn with the Tools menu's Button.
  static SmoObject *button(const char *name, int x, int y, int w, int h) {
    EXPECT_EQ(editkit::draw(SMO_CLASS_BUTTON, x, y, x + w, y + h), 1);
    SmoObject *o = SMOobj[SMOtotalObjs - 1];
    SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_NAME), name);
    pump(50);
    return o;
  }
  static void select(int index) {
    SMOUnselectAll();
    SMOselect = index;
    SMOselectObj(&index, 1);
    enable_OCC(1);
  }
  testkit::TempDir dir;
};

// Page > Background Color...: the colour chosen in the colour selector is
// the page's colour text, and the page area shows it under the grid.
TEST_F(EditorMenus, BackgroundColourTakesTheSelectorsChoice) {
  CliNodeInfo *info = CLIGetNodeInfo(SMOdisplay);
  ASSERT_TRUE(editkit::pick_basic_colour(23, 11));
  const XColor &chosen = info->std_colors[11].color;
  EXPECT_STREQ(SMOvalText(SMOobj[0], 0), SMOcvtRGBtoSTR(chosen.red, chosen.green, chosen.blue, 0));
  EXPECT_TRUE(SMOmodified);
  pump(100);
  EXPECT_EQ(colour_at(XtWindow(SMOwidgets[SMO_W_PAGE_AREA]), 5, 5),
            (std::vector<int>{chosen.red >> 8, chosen.green >> 8, chosen.blue >> 8}));
  EXPECT_FALSE(SMOAppLocked);
}

// Page > Page Name... asks for the current page's name; confirmed with
// Return it is also the page background's page-name property.
TEST_F(EditorMenus, PageNameRenamesTheCurrentPage) {
  SMOrunMenuCode(24);
  Widget dialog = SMOwidgets[SMO_W_PN_POP];
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  XmString title = nullptr;
  char *text = nullptr;
  XtVaGetValues(dialog, XmNdialogTitle, &title, nullptr);
  ASSERT_TRUE(XmStringGetLtoR(title, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text));
  EXPECT_STREQ(text, "Page Name");
  XtFree(text);
  XmStringFree(title);
  EXPECT_TRUE(SMOAppLocked);
  Widget typed = SMOwidgets[SMO_W_PN_TXT];
  EXPECT_EQ(field(SMO_W_PN_TXT), "untitled");
  XmTextFieldSetString(typed, const_cast<char *>("Front"));
  XtCallCallbacks(typed, XmNactivateCallback, nullptr);
  EXPECT_FALSE(XtIsManaged(dialog));
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_STREQ(SMOcurrPage, "Front");
  EXPECT_STREQ(SMOpag[SMOpage].name, "Front");
  EXPECT_STREQ(SMOvalText(SMOobj[0], 1), "Front");
}

// The page background's third choice asks "Page Transparent": Yes stores
// "True" and shows the editor's own background, No stores "False" and the
// page's colour comes back.
TEST_F(EditorMenus, PageTransparentIsAskedAndStored) {
  ASSERT_EQ(SMOchangeVal(SMOobj[0], 0, "255,0,0", 1), 1);
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    std::vector<std::string> asked;
    dlgkit::Script script({
        [&] {
          if (!question_shown()) return false;
          asked = question_lines();
          question_answer(yes ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON);
          return true;
        },
    }, question_bail, 1200);
    EXPECT_EQ(SMObackMenu(SMOobj[0], 2, nullptr), 1);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(asked, (std::vector<std::string>{"Page Transparent"}));
    EXPECT_STREQ(SMOvalText(SMOobj[0], 2), yes ? "True" : "False");
    pump(100);
    EXPECT_EQ(colour_at(XtWindow(SMOwidgets[SMO_W_PAGE_AREA]), 5, 5) == (std::vector<int>{255, 0, 0}), !yes);
  }
}

// The object menu every class shares (object type, block style) has no
// dialog in this editor: it says so in the status line and goes on.
TEST_F(EditorMenus, TheSharedObjectMenuSaysWhatItLacks) {
  SmoObject *o = button("Knob", 100, 100, 80, 30);
  for (int code : {1, 2}) {
    XmTextFieldSetString(SMOwidgets[SMO_W_STATUS_AREA], const_cast<char *>(""));
    EXPECT_EQ(SMOdefaultOBJMenu(o, code, nullptr), 1);
    EXPECT_NE(field(SMO_W_STATUS_AREA).find("not available"), std::string::npos) << code;
  }
}

// Page > Page Maintenance...: the list leaves every button in sight, at the
// dialog's first size and larger; Close gives the editor back.
TEST_F(EditorMenus, ThePageDialogShowsItsButtonsAndCloseUnlocks) {
  SMOrunMenuCode(21);
  Widget dialog = SMOwidgets[SMO_W_PAGE_DB];
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  EXPECT_TRUE(SMOAppLocked);
  Widget shell = XtParent(dialog);
  Widget list = XtParent(SMOwidgets[SMO_W_PAGE_LIST]);   // its scrolled window
  auto check = [&](const char *when) {
    SCOPED_TRACE(when);
    const Rect whole = rect_in(dialog, shell);
    const Rect l = rect_in(list, shell);
    for (int code : {135, 136, 137, 138, 139, 134}) {
      Widget b = SMOwidgets[code];
      ASSERT_NE(b, nullptr) << code;
      EXPECT_TRUE(viewable(b)) << code;
      const Rect r = rect_in(b, shell);
      EXPECT_TRUE(inside(r, whole)) << code << " at " << r.x << "," << r.y;
      EXPECT_FALSE(overlap(r, l)) << code << " under the list";
    }
  };
  check("first size");
  Dimension w = 0, h = 0;
  XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
  XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(w + 200), XmNheight, static_cast<Dimension>(h + 150), nullptr);
  ASSERT_TRUE(pump_until([&] {
    Dimension now = 0;
    XtVaGetValues(dialog, XmNheight, &now, nullptr);
    return now >= h + 100;
  }));
  check("larger");
  editkit::click(SMOwidgets[134]);
  EXPECT_TRUE(pump_until([&] { return !XtIsManaged(dialog); }));
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_TRUE(sensitive(SMO_W_MENUBAR));
}

// Options > Grid...: the dialog's buttons act as pressed (the interface
// file hands their codes over by address): OK takes the cell, Cancel puts
// the fields back, and both give the editor back.
TEST_F(EditorMenus, TheGridDialogsButtonsGiveTheEditorBack) {
  SMOrunMenuCode(59);
  Widget dialog = SMOwidgets[SMO_W_GRID_DIALOG];
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  EXPECT_TRUE(SMOAppLocked);
  XmTextFieldSetString(SMOwidgets[SMO_W_GRID_WIDTH], const_cast<char *>("99"));
  editkit::click(XtNameToWidget(dialog, "gridCancel"));
  EXPECT_TRUE(pump_until([&] { return !XtIsManaged(dialog); }));
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_EQ(field(SMO_W_GRID_WIDTH), SMOgrid_width);

  SMOrunMenuCode(59);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  XmTextFieldSetString(SMOwidgets[SMO_W_GRID_WIDTH], const_cast<char *>("16"));
  XmTextFieldSetString(SMOwidgets[SMO_W_GRID_HEIGHT], const_cast<char *>("12"));
  editkit::click(XtNameToWidget(dialog, "gridOk"));
  EXPECT_TRUE(pump_until([&] { return !XtIsManaged(dialog); }));
  EXPECT_FALSE(SMOAppLocked);
  EXPECT_EQ(SMOgrid_widthI, 16);
  EXPECT_EQ(SMOgrid_heightI, 12);
  // The snap toggle follows a click.
  SMOrunMenuCode(59);
  ASSERT_TRUE(pump_until([&] { return viewable(dialog); }));
  const int snap = SMOsnap_to_grid;
  editkit::click(SMOwidgets[SMO_W_GRID_SNAP]);
  EXPECT_TRUE(pump_until([&] { return SMOsnap_to_grid_N == !snap; }));
  editkit::click(XtNameToWidget(dialog, "gridOk"));
  EXPECT_TRUE(pump_until([&] { return !XtIsManaged(dialog); }));
  EXPECT_EQ(SMOsnap_to_grid, !snap);
}

// After File > New from an opened file the new pages can be saved under a
// name: Save As stays sensitive, Save and Delete wait for a file name.
TEST_F(EditorMenus, FileEntriesFollowTheFileName) {
  EXPECT_FALSE(sensitive(SMO_W_FILE_SAVE));
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVEAS));
  button("One", 100, 100, 80, 30);
  ASSERT_EQ(SMOPutSmoFile(dir.file("first").c_str(), 11), 1);
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVE));
  EXPECT_TRUE(sensitive(SMO_W_FILE_DELETE));
  ASSERT_EQ(SMOGetSmoFile(dir.file("first.smt").c_str(), 11), 1);
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVE));
  SMOrunMenuCode(4);   // File > New
  EXPECT_STREQ(SMOtitle, "untitled");
  button("Two", 100, 100, 80, 30);
  EXPECT_TRUE(SMOmodified);
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVEAS));
  EXPECT_FALSE(sensitive(SMO_W_FILE_SAVE));
  EXPECT_FALSE(sensitive(SMO_W_FILE_DELETE));
  EXPECT_TRUE(sensitive(SMO_W_FILE_OPEN));
  ASSERT_EQ(SMOPutSmoFile(dir.file("second").c_str(), 11), 1);
  EXPECT_TRUE(sensitive(SMO_W_FILE_SAVE));
  SMOmodified = 0;
}

// Bring To Front moves the selected object to the top, and the selection
// goes with it: Cut then removes that object, not the one that took its
// place.
TEST_F(EditorMenus, TheSelectionFollowsTheOrderAndCutRemovesIt) {
  button("One", 100, 100, 80, 30);
  button("Two", 200, 100, 80, 30);
  button("Three", 300, 100, 80, 30);
  select(1);
  for (int code : {53, 54, 55, 56}) EXPECT_TRUE(sensitive(code)) << code;
  EXPECT_TRUE(sensitive(52));
  SMOrunMenuCode(53);   // Object > Order > Bring To Front
  ASSERT_EQ(name_of(SMOobj[3]), "One");
  EXPECT_EQ(SMOselect, 3);
  EXPECT_NE(SMOobj[3]->handles[0], 0u);
  SMOrunMenuCode(56);   // one place down
  EXPECT_EQ(name_of(SMOobj[2]), "One");
  EXPECT_EQ(SMOselect, 2);
  SMOrunMenuCode(14);   // Edit > Cut
  ASSERT_EQ(SMOtotalObjs, 3);
  EXPECT_EQ(name_of(SMOobj[1]), "Two");
  EXPECT_EQ(name_of(SMOobj[2]), "Three");
  for (int i = 1; i < SMOtotalObjs; ++i) EXPECT_EQ(SMOobj[i]->handles[0], 0u) << name_of(SMOobj[i]);
}

// The menu bar's Object > Order entries are reached with an object selected:
// chosen by pointer, Bring To Front moves it.
TEST_F(EditorMenus, ObjectOrderEntriesAreChosenFromTheMenuBar) {
  button("One", 100, 100, 80, 30);
  button("Two", 200, 100, 80, 30);
  select(1);
  EXPECT_TRUE(sensitive(52));
  EXPECT_FALSE(sensitive(45));   // align needs several
  Widget object_menu = SMOwidgets[SMO_W_OBJECT_CASCADE];
  ASSERT_NE(object_menu, nullptr);
  editkit::click(object_menu);
  Widget order_pane = XtParent(SMOwidgets[53]);
  Widget order_cascade = SMOwidgets[52];
  ASSERT_TRUE(pump_until([&] { return viewable(order_cascade); })) << "the Object menu did not come up";
  editkit::click(order_cascade);
  ASSERT_TRUE(pump_until([&] { return viewable(order_pane); })) << "the Order menu did not come up";
  editkit::click(SMOwidgets[53]);
  EXPECT_TRUE(pump_until([] { return SMOtotalObjs == 3 && name_of(SMOobj[2]) == "One"; }));
  EXPECT_EQ(SMOselect, 2);
  EXPECT_TRUE(pump_until([&] { return !viewable(order_pane); }));
  // Several selected: Align, not Order.
  int box[4] = {90, 90, 300, 140};
  SMOdoMultiSelect(box);
  ASSERT_EQ(SMOMultiselected(), 2);
  EXPECT_TRUE(sensitive(45));
  EXPECT_FALSE(sensitive(52));
  for (int code : {46, 47, 48, 49, 50, 51}) EXPECT_TRUE(sensitive(code)) << code;
  SMOUnselectAll();
  EXPECT_FALSE(sensitive(45));
  EXPECT_FALSE(sensitive(52));
}

// A picture file chosen for the selected picture button shows at once,
// with the selection's handles around the button's new size, not one dark
// handle left over its corner until the page is opened again.
TEST_F(EditorMenus, APictureChosenForAPictureButtonShowsAtOnce) {
  // A picture of a colour map, as most pictures of buttons are.
  const testkit::RunResult made = testkit::run(
      {"/usr/bin/convert", "-size", "80x60", "xc:red", "-type", "Palette", dir.file("red.pcx")}, "", {}, 60);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(editkit::draw(SMO_CLASS_PICTBUTTON, 100, 100, 240, 200), 1);
  SmoObject *o = SMOobj[SMOtotalObjs - 1];
  select(SMOtotalObjs - 1);
  pump(100);
  // As the property list's Apply sets it.
  ASSERT_EQ(SMOchangeVal(o, 23, dir.file("red.pcx").c_str(), 0), 1);
  pump(200);
  EXPECT_EQ(o->width, 80);
  EXPECT_EQ(o->height, 60);
  const Pixmap face = SMOPictButtonFrame(o, 0);
  ASSERT_NE(face, 0u);
  EXPECT_EQ(colour_at(face, 40, 30), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(colour_at(XtWindow(o->widgets[0]), 40, 30), (std::vector<int>{255, 0, 0}));
  // Every handle sits where the new size puts it, inside the button.
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(o->handles[i], 0u) << i;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    ASSERT_TRUE(XQueryTree(SMOdisplay, o->handles[i], &root, &parent, &kids, &n));
    if (kids) XFree(kids);
    EXPECT_EQ(parent, o->window) << i;
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(SMOdisplay, o->handles[i], &wa));
    int x = 0, y = 0;
    SMOhandlePos(i, 80, 60, &x, &y);
    EXPECT_EQ(wa.x, x) << i;
    EXPECT_EQ(wa.y, y) << i;
    EXPECT_EQ(wa.map_state, IsViewable) << i;
  }
  EXPECT_EQ(field(SMO_W_STATUS_SIZE), "  80,  60");
}

// An object without a name shows nothing in the status line's name field
// rather than the word of a value not set.
TEST_F(EditorMenus, AnObjectWithoutANameShowsABlankName) {
  ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 100, 100, 180, 130), 1);
  pump(50);
  XmTextFieldSetString(SMOwidgets[SMO_W_STATUS_OBJECT], const_cast<char *>("was"));
  SMOeditUi.object_status(SMOobj[SMOtotalObjs - 1]);
  EXPECT_EQ(field(SMO_W_STATUS_OBJECT), "");
  EXPECT_EQ(field(SMO_W_STATUS_AREA), "");
  EXPECT_EQ(field(SMO_W_STATUS_POS), " 100, 100");
}

// Save As over a file that exists asks before it writes: the question's
// line breaks are line breaks.
TEST_F(EditorMenus, TheOverwriteQuestionKeepsItsLines) {
  testkit::write_file(dir.file("there.smt"), "");
  std::vector<std::string> asked;
  dlgkit::Script script({
      [&] {
        if (!question_shown()) return false;
        asked = question_lines();
        question_answer(XmDIALOG_CANCEL_BUTTON);   // No
        return true;
      },
  }, question_bail, 1200);
  EXPECT_EQ(SMOPutSmoFile(dir.file("there.smt").c_str(), 11), 0);
  ASSERT_TRUE(script.finished());
  EXPECT_EQ(asked, (std::vector<std::string>{"", "File: " + dir.file("there.smt"), "Already Exists.", "",
                                             "Ok to overwrite ?"}));
  EXPECT_EQ(testkit::read_file(dir.file("there.smt")), "");
}

}  // namespace
