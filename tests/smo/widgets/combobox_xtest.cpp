// The combination box on a real X server: the keyboard actions at the ends
// of the list under single and browse select, type-ahead, sorted insertion,
// the selection kept by position, the list dropped down by the arrow and
// chosen from with xdotool, and Motif's own XmComboBox beside ours.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/BulletinB.h>
#include <Xm/ComboBox.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "smo/widgets/combobox.h"
#include "tests/support/testkit.h"

namespace {

XtAppContext app = nullptr;
Widget top = nullptr, board = nullptr;

void pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    usleep(5000);
  }
}

// Everything the server has made of the requests so far is handled: the
// crossings of a list shell mapped under the pointer come before a case's
// own events, however late a busy machine lets them arrive.
void settle(Display *d) {
  for (int round = 0; round < 2; ++round) {
    XSync(d, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
}

// Lets the toolkit go idle once, so that work procedures run.
void idle() {
  bool fired = false;
  XtAppAddTimeOut(app, 30, [](XtPointer c, XtIntervalId *) { *static_cast<bool *>(c) = true; }, &fired);
  while (!fired) XtAppProcessEvent(app, XtIMAll);
}

std::vector<std::string> warnings;
void record_warning(String, String, String, String text, String *params, Cardinal *n) {
  char buf[512];
  std::snprintf(buf, sizeof buf, text, *n > 0 ? params[0] : "", *n > 1 ? params[1] : "");
  warnings.push_back(buf);
}

class ComboBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    alarm(100);
    static int argc = 1;
    static char name[] = "combobox_xtest";
    static char *argv[] = {name, nullptr};
    top = XtOpenApplication(&app, "Combo", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass, nullptr, 0);
    ASSERT_NE(top, nullptr);
    XtVaSetValues(top, XmNwidth, 600, XmNheight, 400, XmNx, 50, XmNy, 50, nullptr);
    board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, top, XmNwidth, 600, XmNheight, 400,
                                    nullptr);
    XtRealizeWidget(top);
    pump(200);
  }
  void TearDown() override {
    for (Widget w : made) XtDestroyWidget(w);
    made.clear();
    pump(50);
  }
  Widget box(std::vector<std::string> items, unsigned char policy = XmBROWSE_SELECT, bool editable = false,
             bool sorted = false, int x = 10) {
    Arg a[6];
    Cardinal n = 0;
    XtSetArg(a[n], XmNselectionPolicy, policy); ++n;
    XtSetArg(a[n], XmNeditable, editable); ++n;
    XtSetArg(a[n], CvNsorted, sorted); ++n;
    XtSetArg(a[n], XmNx, x); ++n;
    XtSetArg(a[n], XmNy, 10); ++n;
    XtSetArg(a[n], XmNwidth, 200); ++n;
    Widget w = CvCreateComboBox(board, "combo", a, n);
    for (const std::string &s : items) add(w, s, 0);
    XtManageChild(w);
    made.push_back(w);
    pump(50);
    return w;
  }
  static void add(Widget w, const std::string &s, int pos) {
    XmString x = XmStringCreateLocalized(const_cast<char *>(s.c_str()));
    CvComboBoxAddItem(w, x, pos);
    XmStringFree(x);
  }
  static void act(Widget w, const char *what) {
    String params[1] = {const_cast<char *>(what)};
    XtCallActionProc(CvComboBoxGetEditWidget(w), const_cast<char *>("ComboBox-Manager"), nullptr, params, 1);
  }
  static std::string text(Widget w) {
    char *t = CvComboBoxGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
  }
  static std::vector<std::string> items(Widget w) {
    XmStringTable table = nullptr;
    int n = 0;
    XtVaGetValues(CvComboBoxGetListWidget(w), XmNitems, &table, XmNitemCount, &n, nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      char *t = nullptr;
      XmStringGetLtoR(table[i], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
      out.push_back(t ? t : "");
      XtFree(t);
    }
    return out;
  }
  std::vector<Widget> made;
};

TEST_F(ComboBox, ActionsAtTheEndsOfTheList) {
  const struct {
    unsigned char policy;
    int start;   // 0: no selection
    const char *action;
    int pos;
    const char *text;
  } cases[] = {
      {XmBROWSE_SELECT, 3, "down", 3, "three"},   // Down on the last item stays there
      {XmSINGLE_SELECT, 3, "down", 3, "three"},
      {XmBROWSE_SELECT, 1, "up", 1, "one"},
      {XmSINGLE_SELECT, 1, "up", 0, ""},          // single select: up from the first clears
      {XmBROWSE_SELECT, 0, "bottom", 3, "three"},
      {XmBROWSE_SELECT, 0, "up", 1, "one"},
      {XmBROWSE_SELECT, 2, "top", 1, "one"},
      {XmBROWSE_SELECT, 1, "page-down", 3, "three"},
      {XmBROWSE_SELECT, 2, "wipe-out", 2, "two"},   // nothing under browse select
      {XmSINGLE_SELECT, 2, "wipe-out", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.policy == XmSINGLE_SELECT ? " single" : " browse"));
    Widget w = box({"one", "two", "three"}, c.policy);
    if (c.start) CvComboBoxSelectPos(w, c.start, False);
    act(w, c.action);
    EXPECT_EQ(CvComboBoxGetSelectedPos(w), c.pos);
    EXPECT_EQ(text(w), c.text);
    XtDestroyWidget(w);
    made.clear();
  }
}

TEST_F(ComboBox, TypingALetterSelectsTheNextItemBeginningWithIt) {
  Widget w = box({"Apple", "banana", "Berry"});
  std::vector<int> chosen;
  XtAddCallback(w, CvNselectionCallback, [](Widget, XtPointer c, XtPointer d) {
    static_cast<std::vector<int> *>(c)->push_back(static_cast<CvComboBoxSelectionCallbackStruct *>(d)->index);
  }, &chosen);
  CvComboBoxSelectPos(w, 2, False);
  Widget edit = CvComboBoxGetEditWidget(w);
  XmTextFieldInsert(edit, 0, const_cast<char *>("b"));
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 3);
  EXPECT_EQ(text(w), "Berry");
  XmTextFieldInsert(edit, 0, const_cast<char *>("B"));   // wraps round
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 2);
  EXPECT_EQ(text(w), "banana");
  XmTextFieldInsert(edit, 0, const_cast<char *>("z"));   // nothing begins with it
  EXPECT_EQ(text(w), "banana");
  // A whole item selects it; with the list not dropped down, the list's
  // notification stops at the box.
  XmTextFieldInsert(edit, 0, const_cast<char *>("Apple"));
  EXPECT_EQ(text(w), "Apple");
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 1);
  EXPECT_EQ(chosen, (std::vector<int>{3, 2}));
  // XmNvalue on a box that is not editable leaves the field alone.
  XtVaSetValues(w, XmNvalue, "typed", nullptr);
  EXPECT_EQ(text(w), "Apple");
}

TEST_F(ComboBox, SortedInsertionGoesAfterAnEqualItem) {
  Widget w = box({"b", "a", "c"}, XmBROWSE_SELECT, false, true);
  EXPECT_EQ(items(w), (std::vector<std::string>{"a", "b", "c"}));
  // Items compare by their first letter only: "b2" equals "b".
  XtAddCallback(w, CvNsortingCallback, [](Widget, XtPointer, XtPointer d) {
    auto *s = static_cast<CvComboBoxSortingCallbackStruct *>(d);
    static std::string adding;
    char *t = nullptr;
    XmStringGetLtoR(s->item, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
    if (s->operation == CV_OPERATION_START) adding = t;
    if (s->operation == CV_OPERATION_COMPARE) s->result = adding[0] - t[0];
    XtFree(t);
  }, nullptr);
  add(w, "b2", 0);
  add(w, "a2", 0);
  add(w, "d", 0);
  EXPECT_EQ(items(w), (std::vector<std::string>{"a", "a2", "b", "b2", "c", "d"}));
}

TEST_F(ComboBox, TheSelectionStaysAtItsPositionWhenItemsComeBeforeIt) {
  Widget w = box({"one", "two", "three"});
  CvComboBoxSelectPos(w, 2, False);
  add(w, "zero", 1);
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 2);
  EXPECT_EQ(text(w), "two");   // the field keeps its text
  // Deleting the selected item selects what is now there.
  CvComboBoxDeletePos(w, 2);
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 2);
  EXPECT_EQ(text(w), "two");
  CvComboBoxDeleteAllItems(w);
  EXPECT_EQ(CvComboBoxGetSelectedPos(w), 0);
}

TEST_F(ComboBox, ShowAndHideDropTheListAndOtherWidgetsAreRefused) {
  Widget w = box({"one", "two"});
  std::vector<int> reasons;
  XtAddCallback(w, CvNdropDownCallback, [](Widget, XtPointer c, XtPointer d) {
    static_cast<std::vector<int> *>(c)->push_back(static_cast<CvComboBoxDropDownCallbackStruct *>(d)->reason);
  }, &reasons);
  EXPECT_EQ(CvComboBoxShowList(w), 0);
  EXPECT_TRUE(CvComboBoxListShown(w));
  EXPECT_EQ(CvComboBoxHideList(w), 0);
  EXPECT_FALSE(CvComboBoxListShown(w));
  EXPECT_EQ(reasons, (std::vector<int>{CV_CR_SHOW_LIST, CV_CR_HIDE_LIST}));

  XtAppSetWarningMsgHandler(app, record_warning);
  warnings.clear();
  XmString s = XmStringCreateLocalized(const_cast<char *>("x"));
  EXPECT_EQ(CvComboBoxAddItem(board, s, 0), 1);
  EXPECT_EQ(CvComboBoxItemPos(board, s), 0);
  XmStringFree(s);
  XtAppSetWarningMsgHandler(app, nullptr);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0],
            "Warning: XmComboBoxAddItem called on widget named board beeing not a descendant of class XmComboBox!");
}

// Ours beside Motif's own: the same items, the arrow clicked, an item
// chosen from the dropped list as a person would.
TEST_F(ComboBox, OursBesideMotifsDroppedAndChosenFrom) {
  Widget ours = box({"Apple", "banana", "Berry"}, XmBROWSE_SELECT, false, false, 10);
  Widget motif = XtVaCreateManagedWidget("motif", xmComboBoxWidgetClass, board, XmNx, 300, XmNy, 10, XmNwidth, 200,
                                         XmNcomboBoxType, XmDROP_DOWN_LIST, nullptr);
  made.push_back(motif);
  for (const char *t : {"Apple", "banana", "Berry"}) {
    XmString s = XmStringCreateLocalized(const_cast<char *>(t));
    XmComboBoxAddItem(motif, s, 0, False);
    XmStringFree(s);
  }
  EXPECT_STREQ(XtClass(ours) == cvComboBoxWidgetClass ? "ours" : "other", "ours");
  EXPECT_NE(XtClass(motif), cvComboBoxWidgetClass);
  pump(200);
  std::vector<int> chosen;
  XtAddCallback(ours, CvNselectionCallback, [](Widget, XtPointer c, XtPointer d) {
    static_cast<std::vector<int> *>(c)->push_back(static_cast<CvComboBoxSelectionCallbackStruct *>(d)->index);
  }, &chosen);
  Widget arrow = CvComboBoxGetArrowWidget(ours);
  Dimension aw = 0, ah = 0;
  XtVaGetValues(arrow, XmNwidth, &aw, XmNheight, &ah, nullptr);
  Position ax = 0, ay = 0;
  XtTranslateCoords(arrow, static_cast<Position>(aw / 2), static_cast<Position>(ah / 2), &ax, &ay);
  testkit::run({"/usr/bin/xdotool", "mousemove", std::to_string(ax), std::to_string(ay), "click", "1"}, "", {}, 10);
  pump(400);
  ASSERT_TRUE(CvComboBoxListShown(ours));
  Widget list = CvComboBoxGetListWidget(ours);
  // The second row of the dropped list.
  Position bx = 0, by = 0;
  Dimension bw = 0, bh = 0;
  ASSERT_TRUE(XmListPosToBounds(list, 2, &bx, &by, &bw, &bh));
  Position lx = 0, ly = 0;
  XtTranslateCoords(list, static_cast<Position>(bx + 10), static_cast<Position>(by + bh / 2), &lx, &ly);
  const int row = 2;
  testkit::run({"/usr/bin/xdotool", "mousemove", std::to_string(lx), std::to_string(ly), "click", "1"}, "", {}, 10);
  pump(400);
  ASSERT_FALSE(chosen.empty());
  EXPECT_EQ(chosen.back(), row);
  EXPECT_EQ(CvComboBoxGetSelectedPos(ours), row);
  EXPECT_EQ(text(ours), "banana");
  EXPECT_FALSE(CvComboBoxListShown(ours));   // choosing closes the list
}

// Resources of the children given in the resource database under the box's
// name reach the children; a label bitmap becomes a pixmap of the label's
// depth in the label's colours.
TEST_F(ComboBox, ResourceDatabaseDefaultsOfForwardedResources) {
  testkit::TempDir dir;
  // 8 x 2: the first row set, the second clear (laid out as Xlib writes it).
  testkit::write_file(dir.file("l.xbm"),
                      "#define l_width 8\n#define l_height 2\nstatic unsigned char l_bits[] = {\n   0xff, 0x00};\n");
  XrmDatabase db = XtDatabase(XtDisplay(top));
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"*dbbox.maxLength", "3"},       {"*dbbox.columns", "5"},
      {"*dbbox.items", "Apple,banana,Berry"}, {"*dbbox.labelMarginLeft", "7"},
      {"*dbbox.labelType", "xmpixmap"}, {"*dbbox.labelPixmap", dir.file("l.xbm")},
      {"*dbbox.listSpacing", "4"},     {"*dbbox2.labelString", "Name"},
      {"*dbbox2.itemCount", "0"},      {"*dbbox2.labelPixmap", dir.file("missing.xbm")},
  };
  for (const auto &[k, v] : entries) XrmPutStringResource(&db, k.c_str(), v.c_str());
  // The toolkit takes the picture entries without a word: the box reads
  // them itself.
  testing::internal::CaptureStderr();
  Widget w = XtVaCreateManagedWidget("dbbox", cvComboBoxWidgetClass, board, CvNshowLabel, True, nullptr);
  made.push_back(w);
  Widget w2 = XtVaCreateManagedWidget("dbbox2", cvComboBoxWidgetClass, board, CvNshowLabel, True, XmNy, 80, nullptr);
  made.push_back(w2);
  pump(100);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  int max = 0, spacing = 0;
  short columns = 0;
  XtVaGetValues(CvComboBoxGetEditWidget(w), XmNmaxLength, &max, XmNcolumns, &columns, nullptr);
  EXPECT_EQ(max, 3);
  EXPECT_EQ(columns, 5);
  Dimension sp = 0;
  XtVaGetValues(CvComboBoxGetListWidget(w), XmNlistSpacing, &sp, nullptr);
  spacing = sp;
  EXPECT_EQ(spacing, 4);
  EXPECT_EQ(items(w), (std::vector<std::string>{"Apple", "banana", "Berry"}));
  // Read back through the box as well.
  max = 0;
  XtVaGetValues(w, XmNmaxLength, &max, nullptr);
  EXPECT_EQ(max, 3);
  Widget label = CvComboBoxGetLabelWidget(w);
  unsigned char type = 0;
  Dimension left = 0;
  Pixmap pixmap = 0;
  Pixel fg = 0, bg = 0;
  XtVaGetValues(label, XmNlabelType, &type, XmNmarginLeft, &left, XmNlabelPixmap, &pixmap, XmNforeground, &fg,
                XmNbackground, &bg, nullptr);
  EXPECT_EQ(type, XmPIXMAP);
  EXPECT_EQ(left, 7);
  ASSERT_NE(pixmap, XmUNSPECIFIED_PIXMAP);
  Window root = 0;
  int x = 0, y = 0;
  unsigned pw = 0, ph = 0, border = 0, depth = 0;
  ASSERT_TRUE(XGetGeometry(XtDisplay(top), pixmap, &root, &x, &y, &pw, &ph, &border, &depth));
  EXPECT_EQ(pw, 8u);
  EXPECT_EQ(ph, 2u);
  int label_depth = 0;
  XtVaGetValues(label, XmNdepth, &label_depth, nullptr);
  EXPECT_EQ(depth, static_cast<unsigned>(label_depth));
  XImage *img = XGetImage(XtDisplay(top), pixmap, 0, 0, 8, 2, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(XGetPixel(img, 3, 0), fg);
  EXPECT_EQ(XGetPixel(img, 3, 1), bg);
  XDestroyImage(img);
  // The second box: a compound-text label, an item count of 0 ignored, a
  // bitmap that cannot be read left out.
  Widget label2 = CvComboBoxGetLabelWidget(w2);
  XmString s = nullptr;
  XtVaGetValues(label2, XmNlabelString, &s, XmNlabelType, &type, nullptr);
  char *t = nullptr;
  XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t);
  EXPECT_STREQ(t, "Name");
  XtFree(t);
  XmStringFree(s);
  EXPECT_EQ(type, XmSTRING);
  EXPECT_TRUE(items(w2).empty());
  XrmPutStringResource(&db, "*dbbox.labelPixmap", "");
  XrmPutStringResource(&db, "*dbbox.items", "");
}

// The drop-down list stays open while the focus moves only where the box
// expects the pointer to come back: the arrow's own grab, the list's shell,
// a grab or a persistent drop-down on the application's shell, and with
// window-manager handling the list shell's crossings.
TEST_F(ComboBox, FocusLossHidesTheListUnlessItIsExpectedBack) {
  enum Then { NOTHING, ARROW_GRAB_LEAVE, ARROW_GRAB_THEN_NORMAL_LEAVE, ENTER_LIST_SHELL, SHELL_GRAB_FOCUS_OUT,
              SHELL_FOCUS_OUT, PERSISTENT_SHELL_FOCUS_OUT, TWM_CROSSING_FIRST };
  const struct {
    Then then;
    bool shown;
  } cases[] = {{NOTHING, false},          {ARROW_GRAB_LEAVE, true},     {ARROW_GRAB_THEN_NORMAL_LEAVE, false},
               {ENTER_LIST_SHELL, true},  {SHELL_GRAB_FOCUS_OUT, true}, {SHELL_FOCUS_OUT, false},
               {PERSISTENT_SHELL_FOCUS_OUT, true}, {TWM_CROSSING_FIRST, true}};
  Display *d = XtDisplay(top);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.then);
    Widget w = XtVaCreateManagedWidget("focusbox", cvComboBoxWidgetClass, board, XmNwidth, 200,
                                       CvNpersistentDropDown, c.then == PERSISTENT_SHELL_FOCUS_OUT,
                                       CvNtwmHandlingOn, c.then == TWM_CROSSING_FIRST, nullptr);
    add(w, "one", 0);
    add(w, "two", 0);
    pump(50);
    ASSERT_EQ(CvComboBoxShowList(w), 0);
    pump(50);
    ASSERT_TRUE(CvComboBoxListShown(w));
    settle(d);
    Widget arrow = CvComboBoxGetArrowWidget(w);
    Widget list_shell = XtParent(XtParent(CvComboBoxGetListWidget(w)));
    auto crossing = [&](Widget on, int type, int mode) {
      XEvent ev{};
      ev.xcrossing.type = type;
      ev.xcrossing.display = d;
      ev.xcrossing.window = XtWindow(on);
      ev.xcrossing.mode = mode;
      ev.xcrossing.detail = NotifyAncestor;
      XtDispatchEvent(&ev);
    };
    auto shell_focus_out = [&](int mode) {
      XEvent ev{};
      ev.xfocus.type = FocusOut;
      ev.xfocus.display = d;
      ev.xfocus.window = XtWindow(top);
      ev.xfocus.mode = mode;
      ev.xfocus.detail = NotifyNonlinear;
      XtDispatchEvent(&ev);
    };
    if (c.then == TWM_CROSSING_FIRST) crossing(list_shell, EnterNotify, NotifyNormal);
    XmAnyCallbackStruct lose{XmCR_LOSING_FOCUS, nullptr};
    XtCallCallbacks(CvComboBoxGetEditWidget(w), XmNlosingFocusCallback, &lose);
    switch (c.then) {
      case ARROW_GRAB_LEAVE: crossing(arrow, LeaveNotify, NotifyGrab); break;
      case ARROW_GRAB_THEN_NORMAL_LEAVE:
        crossing(arrow, LeaveNotify, NotifyGrab);
        crossing(arrow, LeaveNotify, NotifyNormal);
        break;
      case ENTER_LIST_SHELL: crossing(list_shell, EnterNotify, NotifyNormal); break;
      case SHELL_GRAB_FOCUS_OUT: shell_focus_out(NotifyGrab); break;
      case SHELL_FOCUS_OUT:
      case PERSISTENT_SHELL_FOCUS_OUT: shell_focus_out(NotifyNormal); break;
      default: break;
    }
    idle();
    EXPECT_EQ(static_cast<bool>(CvComboBoxListShown(w)), c.shown);
    XtDestroyWidget(w);
    pump(20);
  }
}

}  // namespace
