// The widget classes on a real X server, each object made by its class on a
// page of our own: the push button's command, toggles and radio groups, the
// group box's label, the text fields' input events, the list's selection
// and the timers on the Xt clock. The editing branches run with the
// run-time flag cleared.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <Xm/ArrowB.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Form.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/mem.h"
#include "core/cvuvar.h"
#include "core/var.h"
#include "lib/cvu.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/comboobj.h"
#include "smo/defclass.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"
#include "smo/varobj.h"
#include "tests/smo/smokit.h"
#include "tests/support/rtshell.h"
#include "tests/support/xtimers.h"

namespace {

Widget parent = nullptr;
using Clock = std::chrono::steady_clock;

void pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (XtAppPending(AppContext)) {
      XtAppProcessEvent(AppContext, XtIMAll);
    } else {
      poll(nullptr, 0, 2);
    }
  }
}

std::vector<int> queued() {
  std::vector<int> v;
  for (int i = 0; const SmoObjEvent *e = CV_QueuedEvent(i); ++i) v.push_back(e->message);
  return v;
}

std::string label_of(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  std::string t = SMOgetCS(s);
  XmStringFree(s);
  return t;
}

class Widgets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("widgets_xtest"));
    XtVaSetValues(top_level, XmNwidth, 600, XmNheight, 400, nullptr);
    parent = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, top_level, XmNwidth, 600, XmNheight, 400,
                                     nullptr);
    XtRealizeWidget(top_level);
    ASSERT_TRUE(rtshell::start_smo());
    // The variable store the text fields fill references from.
    ASSERT_TRUE(MEMinit_pool());
    transbuf_setup();
  }
  void SetUp() override {
    smokit::start_recording();
    CV_FlushQueue();
    page.clear();
    page.push_back(make(SMO_CLASS_SELECT));
    publish();
  }
  void TearDown() override {
    SMO_RUNTIME = 1;
    SMOsetMessageRecorder(nullptr);
    CV_FlushQueue();
    for (auto it = page.rbegin(); it != page.rend(); ++it) {
      SmoObject *o = *it;
      if (o->cls->OBJValue && o->window) o->cls->OBJValue(o, 1, 0, nullptr);
      SMOremoveObjData(o);
      int n = 1;
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
    page.clear();
    SMOobj = nullptr;
    SMOtotalObjs = 0;
  }

  SmoObject *make(int cls) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    o->win_index = -1;
    return o;
  }
  void publish() {
    SMOobj = page.data();
    SMOtotalObjs = static_cast<int>(page.size());
  }
  // An object of the class on the page, its properties set by tag, made by
  // its class and shown.
  SmoObject *add(int cls, std::vector<std::pair<int, std::string>> props, int x = 10, int y = 10, int w = 120,
                 int h = 30, bool create = true) {
    SmoObject *o = make(cls);
    o->x = x, o->y = y, o->width = w, o->height = h;
    for (auto &[tag, text] : props) {
      const int i = SMOpropTagToIndex(o, tag);
      EXPECT_GE(i, 0) << tag;
      SMOsetPropValue(o, i, text.c_str());
    }
    page.push_back(o);
    publish();
    if (create) {
      o->parent = parent;
      o->window = o->cls->Create(parent, o);
      if (o->window && o->widgets[0]) SMOSetVisible(o, 1);
    }
    return o;
  }
  static void set(SmoObject *o, int pos, const char *text) { SMOsetPropValue(o, pos, text); }
  static std::string val(SmoObject *o, int pos) {
    const char *t = SMOvalText(o, pos);
    return t ? t : "(null)";
  }
  std::vector<SmoObject *> page;
};

// ---- Buttons ------------------------------------------------------------------

int command_changes = 0;
int count_command(SmoObject *obj, int code, int index, SmoObject *) {
  if (code == 2 && SMOinfo(obj, index)->tag == TAG_COMMAND) ++command_changes;
  return 1;
}

TEST_F(Widgets, PushButtonSendsItsCommandToTheFirstObjectOfThatName) {
  SmoObject *b = add(SMO_CLASS_BUTTON, {{TAG_NAME, "go"}, {TAG_TARGET_COMMAND, "Save Variable"},
                                        {TAG_TARGET_OBJECT, "VARS"}, {TAG_LABEL, "Go"}});
  SmoObject *v1 = add(SMO_CLASS_VARIABLE, {{TAG_NAME, "vars"}}, 0, 0, 0, 0, false);
  SmoObject *v2 = add(SMO_CLASS_VARIABLE, {{TAG_NAME, "Vars"}}, 0, 0, 0, 0, false);
  ASSERT_NE(b->window, 0u);
  EXPECT_EQ(XtClass(b->widgets[0]), xmPushButtonWidgetClass);
  EXPECT_STREQ(XtName(b->widgets[0]), "SMOgraphicArea");
  EXPECT_EQ(label_of(b->widgets[0]), "Go");
  SmoOBJValueProc before = SMOreg[SMO_CLASS_VARIABLE].OBJValue;
  SMOreg[SMO_CLASS_VARIABLE].OBJValue = count_command;
  command_changes = 0;
  XtCallCallbacks(b->widgets[0], XmNactivateCallback, nullptr);
  XtCallCallbacks(b->widgets[0], XmNactivateCallback, nullptr);
  SMOreg[SMO_CLASS_VARIABLE].OBJValue = before;
  const int cmd = SMOpropTagToIndex(v1, TAG_COMMAND);
  EXPECT_EQ(val(v1, cmd), "Save Variable");
  EXPECT_EQ(v2->values[cmd]->text, v2->cls->props[cmd]->def);
  EXPECT_EQ(command_changes, 2);   // pressed twice, sent twice
  // A button without a target, or with a target not on the page, does nothing.
  SmoObject *lone = add(SMO_CLASS_BUTTON, {{TAG_TARGET_COMMAND, "Load"}, {TAG_TARGET_OBJECT, "nobody"}});
  XtCallCallbacks(lone->widgets[0], XmNactivateCallback, nullptr);
  SmoObject *half = add(SMO_CLASS_BUTTON, {{TAG_TARGET_OBJECT, "vars"}});
  XtCallCallbacks(half->widgets[0], XmNactivateCallback, nullptr);
  EXPECT_EQ(val(v1, cmd), "Save Variable");
  EXPECT_TRUE(queued().empty());
}

TEST_F(Widgets, ButtonFamilyWidgetsAndArguments) {
  struct Case {
    int cls;
    WidgetClass wclass;
    int name_pos;
    unsigned char indicator;   // 0: not a toggle
  } cases[] = {
      {SMO_CLASS_BUTTON, xmPushButtonWidgetClass, 42, 0},
      {SMO_CLASS_ARROW, xmArrowButtonWidgetClass, 36, 0},
      {SMO_CLASS_TOGGLE, xmToggleButtonWidgetClass, 41, XmN_OF_MANY},
      {SMO_CLASS_RADIO, xmToggleButtonWidgetClass, 41, XmONE_OF_MANY},
  };
  for (const Case &c : cases) {
    SmoObject *o = add(c.cls, {});
    ASSERT_NE(o->window, 0u) << c.cls;
    EXPECT_EQ(XtClass(o->widgets[0]), c.wclass);
    EXPECT_STREQ(XtName(o->widgets[0]), "SMOgraphicArea");
    if (c.cls != SMO_CLASS_ARROW) {
      Boolean recompute = True;
      XtVaGetValues(o->widgets[0], XmNrecomputeSize, &recompute, nullptr);
      EXPECT_FALSE(recompute);
    }
    if (c.indicator) {
      unsigned char type = 0;
      XtVaGetValues(o->widgets[0], XmNindicatorType, &type, nullptr);
      EXPECT_EQ(type, c.indicator);
    }
    SmoObject *named = add(c.cls, {});
    set(named, c.name_pos, "myButton");
    named->cls->OBJValue(named, 1, 0, nullptr);
    named->window = named->cls->Create(parent, named);
    EXPECT_STREQ(XtName(named->widgets[0]), "myButton");
  }
  // A picture equal to its default (in another case) gives no pixmap.
  SmoObject *b = make(SMO_CLASS_BUTTON);
  set(b, 25, "cvnotset");
  EXPECT_FALSE(SMOisSet(b, 25));
  SMOremoveObjData(b);
  int n = 1;
  auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
  one[0] = b;
  SMODeleteAllObjects(one, &n);
}

TEST_F(Widgets, ToggleWritesItsStateBackWithoutAnEvent) {
  SmoObject *t = add(SMO_CLASS_TOGGLE, {{TAG_NAME, "tog"}, {TAG_BUTTON1_UP, "True"}});
  XmToggleButtonSetState(t->widgets[0], True, True);
  EXPECT_EQ(val(t, SMO_TOGGLE_STATE), "TRUE");
  char *got = SMOgetVal(t, SMO_TOGGLE_STATE, 0);
  EXPECT_STREQ(got, "TRUE");
  std::free(got);
  XmToggleButtonSetState(t->widgets[0], False, True);
  EXPECT_EQ(val(t, SMO_TOGGLE_STATE), "FALSE");
  EXPECT_TRUE(queued().empty());
  // The flow sets it: the widget follows.
  EXPECT_EQ(SMOchangeVal(t, SMO_TOGGLE_STATE, "true", 0), 1);
  EXPECT_TRUE(XmToggleButtonGetState(t->widgets[0]));
}

TEST_F(Widgets, RadioGroups) {
  auto radio = [&](const char *group, const char *state, const char *value) {
    return add(SMO_CLASS_RADIO, {{TAG_NAME, value}}, 10, 10, 120, 30, false), set(page.back(), SMO_RADIO_GROUP, group),
           set(page.back(), SMO_RADIO_STATE, state), set(page.back(), SMO_RADIO_VALUE, value), page.back();
  };
  SmoObject *a = radio("A", "True", "first");
  SmoObject *a2 = radio("a", "True", "second");
  SmoObject *b = radio("B", "False", "third");
  for (SmoObject *o : {a, a2, b}) {
    o->parent = parent;
    o->window = o->cls->Create(parent, o);
    ASSERT_NE(o->window, 0u);
  }
  // Both of A stored on: only the later one stays on.
  EXPECT_EQ(val(a, SMO_RADIO_STATE), "False");
  EXPECT_EQ(val(a2, SMO_RADIO_STATE), "True");
  EXPECT_FALSE(XmToggleButtonGetState(a->widgets[0]));
  EXPECT_TRUE(XmToggleButtonGetState(a2->widgets[0]));
  char *sel = SMOgetVal(a, SMO_RADIO_SELECTION, 0);
  EXPECT_STREQ(sel, "second");
  std::free(sel);
  // The user switches the first on: the other goes off.
  XmToggleButtonSetState(a->widgets[0], True, True);
  EXPECT_EQ(val(a, SMO_RADIO_STATE), "True");
  EXPECT_EQ(val(a2, SMO_RADIO_STATE), "False");
  EXPECT_FALSE(XmToggleButtonGetState(a2->widgets[0]));
  // Switching the one that is on off leaves it on.
  XmToggleButtonSetState(a->widgets[0], False, True);
  EXPECT_TRUE(XmToggleButtonGetState(a->widgets[0]));
  EXPECT_EQ(val(a, SMO_RADIO_STATE), "True");
  // B is a group of its own, untouched; none of it on: no selection text.
  EXPECT_EQ(val(b, SMO_RADIO_STATE), "False");
  EXPECT_EQ(SMOgetVal(b, SMO_RADIO_SELECTION, 0), nullptr);
  // The flow sets the one that is on to "False": the whole group is off.
  EXPECT_EQ(SMOchangeVal(a, SMO_RADIO_STATE, "False", 0), 1);
  EXPECT_FALSE(XmToggleButtonGetState(a->widgets[0]));
  EXPECT_FALSE(XmToggleButtonGetState(a2->widgets[0]));
  EXPECT_EQ(SMOgetVal(a2, SMO_RADIO_SELECTION, 0), nullptr);
  // Joining B while on takes B's selection over.
  EXPECT_EQ(SMOchangeVal(a2, SMO_RADIO_STATE, "TRUE", 0), 1);
  EXPECT_EQ(SMOchangeVal(a2, SMO_RADIO_GROUP, "b", 0), 1);
  EXPECT_TRUE(XmToggleButtonGetState(a2->widgets[0]));
  EXPECT_FALSE(XmToggleButtonGetState(b->widgets[0]));
  sel = SMOgetVal(b, SMO_RADIO_SELECTION, 0);
  EXPECT_STREQ(sel, "second");
  std::free(sel);
  EXPECT_TRUE(queued().empty());
}

TEST_F(Widgets, GroupBoxLabelFollowsTheShadowThickness) {
  SmoObject *g = add(SMO_CLASS_GROUP, {{TAG_LABEL, "Options"}}, 10, 10, 200, 120);
  ASSERT_NE(g->window, 0u);
  Widget board = g->widgets[0], label = g->widgets[1];
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(XtParent(label), board);
  EXPECT_EQ(label_of(label), "Options");
  auto place = [&] {
    Dimension mw = 0, mh = 0, sh = 0;
    Position x = 0, y = 0;
    XtVaGetValues(board, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNshadowThickness, &sh, nullptr);
    XtVaGetValues(label, XmNx, &x, XmNy, &y, nullptr);
    return std::vector<int>{x - mw, y - mh, sh};
  };
  auto p = place();
  EXPECT_EQ(p[0], p[2]);
  EXPECT_EQ(p[1], p[2]);
  const int shadow = SMOpropTagToIndex(g, TAG_SHADOW);
  ASSERT_EQ(SMOchangeVal(g, shadow, "9", 0), 1);
  p = place();
  EXPECT_EQ(p[2], 9);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 9);
  // Without a label text the label is empty, not the "not set" marker.
  SmoObject *bare = add(SMO_CLASS_GROUP, {}, 10, 150, 100, 60);
  EXPECT_EQ(label_of(bare->widgets[1]), "");
}

// ---- Text fields ------------------------------------------------------------------

void type_text(Widget w, const char *text) {
  for (const char *p = text; *p; ++p) {
    char one[2] = {*p, 0};
    XmTextInsert(w, XmTextGetLastPosition(w), one);
  }
}
void press_return(Widget w) {
  XmAnyCallbackStruct cb{};
  cb.reason = XmCR_ACTIVATE;
  XtCallCallbacks(w, XmNactivateCallback, &cb);
}

TEST_F(Widgets, SingleLineFieldReportsChangesAndCompletion) {
  struct Case {
    std::vector<std::pair<int, std::string>> props;
    std::string typed;
    bool enter;
    std::vector<int> events;
    std::string content;
  } cases[] = {
      // three changes, then Return completes without changing the content
      {{{TAG_EDIT_MODE, "False"}, {4064, "True"}, {4048, "True"}}, "abc", true, {8064, 8064, 8064, 8003}, "abc"},
      // maximum length 3: the fourth character is stored and completes
      {{{TAG_EDIT_MODE, "False"}, {4064, "True"}, {4048, "True"}, {TAG_MAX_LENGTH, "3"}},
       "abcd", false, {8064, 8064, 8064, 8003}, "abcd"},
      // a maximum beginning with 0 never completes by length
      {{{TAG_EDIT_MODE, "False"}, {4064, "True"}, {4048, "True"}, {TAG_MAX_LENGTH, "03"}},
       "abcd", false, {8064, 8064, 8064, 8064}, "abcd"},
      // application names win over the switches
      {{{TAG_EDIT_MODE, "False"}, {4064, "True"}, {4048, "True"}, {4259, "Done"}, {4265, "Edited"}},
       "ab", true, {8052, 8052, 8046}, "ab"},
      // switches off: no events, the content still follows
      {{{TAG_EDIT_MODE, "SingleLine"}}, "xy", true, {}, "xy"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    CV_FlushQueue();
    SmoObject *t = add(SMO_CLASS_MOTIFTEXT, c.props, 10, 10, 200, 30);
    ASSERT_NE(t->window, 0u);
    int mode = 0;   // the resource is an int
    XtVaGetValues(t->widgets[0], XmNeditMode, &mode, nullptr);
    EXPECT_EQ(mode, XmSINGLE_LINE_EDIT);
    type_text(t->widgets[0], c.typed.c_str());
    if (c.enter) press_return(t->widgets[0]);
    EXPECT_EQ(queued(), c.events);
    EXPECT_EQ(val(t, 43), c.content);
  }
  // "SingleLine" of an older page became "False".
  EXPECT_EQ(val(page.back(), TXT_EDIT_MODE), "False");
}

TEST_F(Widgets, PastesErasingAndProgramChanges) {
  SmoObject *t = add(SMO_CLASS_MOTIFTEXT, {{TAG_EDIT_MODE, "False"}, {4064, "True"}, {4048, "True"}}, 10, 10, 200, 30);
  Widget w = t->widgets[0];
  type_text(w, "old");
  CV_FlushQueue();
  // A paste with a newline completes and keeps the content.
  XmTextInsert(w, 3, const_cast<char *>("new\nline"));
  EXPECT_EQ(queued(), std::vector<int>{8003});
  EXPECT_EQ(val(t, 43), "old");
  // Erasing the field gives the default back and reports a change; erasing
  // it again, when it already is the default, reports nothing.
  CV_FlushQueue();
  XmTextReplace(w, 0, XmTextGetLastPosition(w), const_cast<char *>(""));
  EXPECT_EQ(t->values[43]->text, t->cls->props[43]->def);
  EXPECT_EQ(queued(), std::vector<int>{8064});
  CV_FlushQueue();
  TxtGetInput(w, reinterpret_cast<XtPointer>(t), nullptr);
  EXPECT_TRUE(queued().empty());
  // Every change the program makes is no input.
  ASSERT_EQ(SMOchangeVal(t, 43, "set by the flow", 0), 1);
  EXPECT_STREQ(XmTextGetString(w), "set by the flow");
  ASSERT_EQ(SMOchangeVal(t, SMOpropTagToIndex(t, TAG_WORD_WRAP), "True", 0), 1);
  ASSERT_EQ(SMOchangeVal(t, TXT_EDIT_MODE, "False", 0), 1);
  ASSERT_EQ(SMOchangeVal(t, SMOpropTagToIndex(t, TAG_FONT), "Adobe/Courier/Bold/Roman/Normal/14", 0), 1);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(val(t, 43), "set by the flow");
  EXPECT_EQ(TxtDontUpdate, 0);
}

TEST_F(Widgets, EditModeAndWordWrapChanges) {
  SmoObject *t = add(SMO_CLASS_MOTIFTEXT, {{TAG_VALUE, "one\ntwo"}, {TAG_EDIT_MODE, "MultipleLines"}}, 10, 10, 200, 80);
  EXPECT_EQ(val(t, TXT_EDIT_MODE), "True");
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "one\ntwo");
  ASSERT_EQ(SMOchangeVal(t, TXT_EDIT_MODE, "False", 0), 1);
  EXPECT_EQ(val(t, 43), "one");
  EXPECT_EQ(val(t, TXT_WRAP), "False");
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "one");
  ASSERT_EQ(SMOchangeVal(t, TXT_WRAP, "True", 0), 1);
  EXPECT_EQ(val(t, TXT_EDIT_MODE), "True");
  int mode = 0;   // the resource is an int
  XtVaGetValues(t->widgets[0], XmNeditMode, &mode, nullptr);
  EXPECT_EQ(mode, XmMULTI_LINE_EDIT);
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "one");
  EXPECT_TRUE(queued().empty());
}

TEST_F(Widgets, ContentWithVariablesFilesAndScrolledFields) {
  cvuVarSet("@NAME", "Ann");
  testkit::TempDir dir;
  testkit::write_file(dir.file("notes.txt"), "from the file\nsecond line");
  const std::string file = dir.file("notes.txt");
  struct Case {
    int cls;
    std::vector<std::pair<int, std::string>> props;
    std::string shown, stored, file_prop;
  } cases[] = {
      {SMO_CLASS_MOTIFTEXT, {{TAG_VALUE, "Hello @NAME"}}, "Hello Ann", "Hello @NAME", "CVNOTSET"},
      {SMO_CLASS_MOTIFTEXT, {{TAG_FILE, file}}, "from the file\nsecond line", "CVNOTSET", file},
      // a content wins over a file, which is forgotten
      {SMO_CLASS_MOTIFTEXT, {{TAG_FILE, file}, {TAG_VALUE, "mine"}}, "mine", "mine", "CVNOTSET"},
      {SMO_CLASS_SCROLLEDTEXT, {{TAG_VALUE, "@NAME\nand more"}}, "Ann\nand more", "@NAME\nand more", "CVNOTSET"},
      {SMO_CLASS_SCROLLEDTEXT, {{TAG_FILE, file}}, "from the file\nsecond line", "CVNOTSET", file},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shown);
    SmoObject *t = add(c.cls, c.props, 10, 10, 200, 80);
    ASSERT_NE(t->window, 0u);
    Widget w = TxtWidget(t);
    char *s = XmTextGetString(w);
    EXPECT_EQ(std::string(s), c.shown);
    XtFree(s);
    EXPECT_EQ(val(t, TxtContentPos(t)), c.stored);
    EXPECT_EQ(val(t, TXT_FILE), c.file_prop);
    if (c.cls == SMO_CLASS_SCROLLEDTEXT) {
      EXPECT_EQ(t->widgets[0], XtParent(w));
      EXPECT_EQ(t->window, XtWindow(t->widgets[0]));
      EXPECT_EQ(t->values[TXT_FILE]->file_type, 9);
    }
  }
  EXPECT_TRUE(queued().empty());
  // A scrolled field of negative width is not made.
  SmoObject *neg = add(SMO_CLASS_SCROLLEDTEXT, {}, 10, 10, -5, 40);
  EXPECT_EQ(neg->window, 0u);
}

TEST_F(Widgets, MultiLineFieldCompletesWhenFocusLeaves) {
  SmoObject *t = add(SMO_CLASS_SCROLLEDTEXT, {{4064, "True"}, {4048, "True"}}, 10, 10, 200, 80);
  type_text(TxtWidget(t), "a\nb");
  EXPECT_EQ(queued(), (std::vector<int>{8064, 8064, 8064}));
  EXPECT_EQ(val(t, 42), "a\nb");
  XEvent ev{};
  ev.type = FocusOut;
  TxtFocusChange(TxtWidget(t), reinterpret_cast<XtPointer>(t), &ev, nullptr);
  EXPECT_EQ(queued().back(), 8003);
}

TEST_F(Widgets, FileAccessQuestionInTheEditor) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("f.txt"), "file text");
  SmoObject *t = add(SMO_CLASS_MOTIFTEXT, {{TAG_VALUE, "typed"}}, 10, 10, 200, 30);
  SMO_RUNTIME = 0;
  // A file name reset to "not set" empties the field and asks nothing.
  SMOsetPropValue(t, TXT_FILE, "CVNOTSET");
  TxtQueryFileAccess(t);
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "");
  // Linking keeps the file and makes the field read-only; embedding takes
  // the text in and forgets the file.
  SMOsetPropValue(t, TXT_FILE, dir.file("f.txt").c_str());
  TxtFileAccessOkCb(t, 1);
  Boolean editable = True;
  XtVaGetValues(t->widgets[0], XmNeditable, &editable, nullptr);
  EXPECT_FALSE(editable);
  EXPECT_EQ(val(t, 43), "CVNOTSET");
  EXPECT_EQ(val(t, TXT_FILE), dir.file("f.txt"));
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "file text");
  TxtFileAccessOkCb(t, 0);
  XtVaGetValues(t->widgets[0], XmNeditable, &editable, nullptr);
  EXPECT_TRUE(editable);
  EXPECT_EQ(val(t, 43), "file text");
  EXPECT_EQ(val(t, TXT_FILE), "CVNOTSET");
  SMOsetPropValue(t, TXT_FILE, dir.file("f.txt").c_str());
  TxtFileAccessCancelCb(t);
  EXPECT_EQ(val(t, TXT_FILE), "CVNOTSET");
  EXPECT_STREQ(XmTextGetString(t->widgets[0]), "");
  // This program has no editor: the question itself ends it.
  auto r = testkit::run_in_child([&] {
    // The child shares the display connection with this process and must
    // send nothing on it: no watch cursor for the change.
    SMO_main_widget = nullptr;
    SMOchangeVal(t, TXT_FILE, dir.file("f.txt").c_str(), 0);
    return 0;
  }, 10);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Fatal internal error. CV in SMO UI\n");
}

// ---- List -----------------------------------------------------------------------

std::vector<std::string> list_items(Widget list) {
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(SMOgetCS(items[i]));
  return out;
}
std::vector<int> selected(Widget list) {
  int *pos = nullptr, n = 0;
  std::vector<int> out;
  if (XmListGetSelectedPos(list, &pos, &n)) out.assign(pos, pos + n);
  XtFree(reinterpret_cast<char *>(pos));
  return out;
}

TEST_F(Widgets, ListItemsSelectionAndEvents) {
  SmoObject *l = add(SMO_CLASS_LIST, {{TAG_ITEMS, "b;B;a"}, {TAG_SORTED, "True"}, {TAG_SELECTED_ITEMS, "a"},
                                      {TAG_SELECTED_POSITION, "2"}, {4065, "True"}, {4066, "True"}},
                     10, 10, 150, 120);
  ASSERT_NE(l->window, 0u);
  Widget list = l->widgets[1];
  EXPECT_EQ(XtParent(list), l->widgets[0]);
  EXPECT_STREQ(XtName(list), "SMOlist_box");
  EXPECT_EQ(list_items(list), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_TRUE(selected(list).empty());   // a new list shows no selection
  int top = 0;
  XtVaGetValues(list, XmNtopItemPosition, &top, nullptr);
  EXPECT_EQ(top, 1);
  unsigned char policy = 0;
  XtVaGetValues(list, XmNselectionPolicy, &policy, nullptr);
  EXPECT_EQ(policy, XmSINGLE_SELECT);
  // The user selects the second item, then double-clicks it.
  XmListSelectPos(list, 2, True);
  EXPECT_EQ(val(l, LST_SELECTED), "a");
  EXPECT_EQ(val(l, LST_POSITION), "2");
  XmListCallbackStruct cb{};
  cb.reason = XmCR_DEFAULT_ACTION;
  cb.item = XmStringCreateLocalized(const_cast<char *>("b"));
  cb.item_position = 3;
  XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
  XmStringFree(cb.item);
  EXPECT_EQ(val(l, LST_SELECTED), "b");
  EXPECT_EQ(val(l, LST_POSITION), "3");
  EXPECT_EQ(queued(), (std::vector<int>{8014, 8015}));
  // Application names win.
  CV_FlushQueue();
  set(l, LST_APP_SELECT, "Picked");
  set(l, LST_APP_DEFAULT, "Chosen");
  XmListSelectPos(list, 1, True);
  cb.item = XmStringCreateLocalized(const_cast<char *>("B"));
  cb.item_position = 1;
  XtCallCallbacks(list, XmNdefaultActionCallback, &cb);
  XmStringFree(cb.item);
  EXPECT_EQ(queued(), (std::vector<int>{8061, 8062}));
  // The flow: two named selected items select one (single selection), by
  // text without regard to case; a position selects and scrolls.
  ASSERT_EQ(SMOchangeVal(l, LST_SELECTED, "A;b", 0), 1);
  EXPECT_EQ(selected(list).size(), 1u);
  ASSERT_EQ(SMOchangeVal(l, LST_POSITION, "2", 0), 1);
  EXPECT_EQ(selected(list), std::vector<int>{2});
  // Items replaced, and kept when the new text is empty.
  ASSERT_EQ(SMOchangeVal(l, LST_ITEMS, ";;x;;y;", 0), 1);
  EXPECT_EQ(list_items(list), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(SMOchangeVal(l, LST_ITEMS, "", 0), 1);
  EXPECT_EQ(list_items(list), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(SMOchangeVal(l, LST_ITEMS, "z;Y;x", 0), 1);
  EXPECT_EQ(list_items(list), (std::vector<std::string>{"Y", "x", "z"}));
  ASSERT_EQ(SMOchangeVal(l, LST_SORTED, "False", 0), 1);
  EXPECT_EQ(list_items(list), (std::vector<std::string>{"z", "Y", "x"}));
  // A list of negative size is not made.
  SmoObject *neg = add(SMO_CLASS_LIST, {}, 0, 0, 10, -1);
  EXPECT_EQ(neg->window, 0u);
}

// ---- Time objects ---------------------------------------------------------------

// The time-outs an object asked for since the last forget().
std::vector<xtimers::Timer> asked_by(const SmoObject *o) {
  std::vector<xtimers::Timer> out;
  for (const xtimers::Timer &t : xtimers::asked(TimTimeout))
    if (t.data == o) out.push_back(t);
  return out;
}
std::size_t fired(const std::vector<xtimers::Timer> &timers) {
  std::size_t n = 0;
  for (const xtimers::Timer &t : timers) n += t.fired;
  return n;
}

// Serves events until `done` (false when the hang guard ends the wait).
bool pump_until(const std::function<bool()> &done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    if (XtAppPending(AppContext))
      XtAppProcessEvent(AppContext, XtIMAll);
    else
      poll(nullptr, 0, 1);
  }
  return done();
}

TEST_F(Widgets, CountDownFiresOnceAndRestartsWhenSensitiveAgain) {
  xtimers::forget();
  SmoObject *t = add(SMO_CLASS_TIME, {{4167, "Count Down"}, {4166, "0:01"}}, 0, 0, 0, 0);
  EXPECT_EQ(t->window, static_cast<Window>(reinterpret_cast<std::uintptr_t>(t)));
  EXPECT_FALSE(SMOusableWindow(t));
  EXPECT_EQ(t->widgets[0], nullptr);
  EXPECT_EQ(TimRecorded(t), 1);
  ASSERT_EQ(asked_by(t).size(), 1u);
  EXPECT_EQ(asked_by(t)[0].interval, 1000u);
  ASSERT_TRUE(pump_until([] { return CV_QueueLength() >= 1; }));
  EXPECT_EQ(queued(), std::vector<int>{8000});
  EXPECT_EQ(TimRecorded(t), -1);
  pump(1200);
  EXPECT_EQ(queued().size(), 1u);   // once
  EXPECT_EQ(asked_by(t).size(), 1u) << "nothing armed again";
  // Insensitive before it fires: nothing; sensitive again: the full time.
  CV_FlushQueue();
  xtimers::forget();
  // (The text differs from the default "True": an unchanged text changes
  // nothing.)
  ASSERT_EQ(SMOchangeVal(t, TIM_SENSITIVE, "true", 0), 1);
  pump(100);
  ASSERT_EQ(SMOchangeVal(t, TIM_SENSITIVE, "false", 0), 1);
  EXPECT_EQ(TimRecorded(t), -1);
  ASSERT_EQ(asked_by(t).size(), 1u);
  EXPECT_TRUE(asked_by(t)[0].removed || asked_by(t)[0].fired);
  pump(700);
  // A time-out that came before the change, if the machine was that slow,
  // raised its event; none comes after it.
  EXPECT_EQ(queued().size(), fired(asked_by(t)));
  CV_FlushQueue();
  xtimers::forget();
  ASSERT_EQ(SMOchangeVal(t, TIM_SENSITIVE, "True", 0), 1);
  ASSERT_EQ(asked_by(t).size(), 1u);
  EXPECT_EQ(asked_by(t)[0].interval, 1000u);
  ASSERT_TRUE(pump_until([] { return CV_QueueLength() >= 1; }));
  EXPECT_EQ(queued(), std::vector<int>{8000});
}

TEST_F(Widgets, PeriodicCountUpAndApplicationEvents) {
  xtimers::forget();
  SmoObject *p = add(SMO_CLASS_TIME, {{4167, "Periodic"}, {4166, "1"}, {4276, "Tick"}}, 0, 0, 0, 0);
  SmoObject *up = add(SMO_CLASS_TIME, {{4167, "Count Up"}, {4166, "77"}}, 0, 0, 0, 0);
  // Another case of the style's text still counts, past 60 without a report.
  SmoObject *up2 = add(SMO_CLASS_TIME, {{4167, "count up"}}, 0, 0, 0, 0);
  EXPECT_EQ(val(up, TIM_TIME), "0");
  set(up2, TIM_TIME, "59");
  // Three periods of each: an event at every one, a count at every second.
  ASSERT_TRUE(pump_until([&] {
    return fired(asked_by(p)) >= 3 && fired(asked_by(up)) >= 3 && fired(asked_by(up2)) >= 3;
  }));
  for (const SmoObject *o : {p, up, up2})
    for (const xtimers::Timer &t : asked_by(o)) EXPECT_EQ(t.interval, 1000u);
  EXPECT_EQ(queued(), std::vector<int>(fired(asked_by(p)), 8063));
  EXPECT_EQ(val(up, TIM_TIME), std::to_string(fired(asked_by(up))));
  EXPECT_EQ(val(up2, TIM_TIME), std::to_string(59 + fired(asked_by(up2))));
  EXPECT_TRUE(smokit::messages().empty());
  // The period is read again at every time-out.
  set(p, TIM_TIME, "0:02");
  xtimers::forget();
  CV_FlushQueue();
  ASSERT_TRUE(pump_until([&] { return !asked_by(p).empty(); }));
  EXPECT_EQ(queued().size(), 1u);
  EXPECT_EQ(asked_by(p)[0].interval, 2000u);
}

TEST_F(Widgets, RefusedTimesArmNothing) {
  for (const char *bad : {"24:00:00", "90", "1:2:3:4", "abc"}) {
    smokit::messages().clear();
    SmoObject *t = add(SMO_CLASS_TIME, {{4167, "Count Down"}, {4166, bad}}, 0, 0, 0, 0);
    EXPECT_EQ(TimRecorded(t), -1) << bad;
    ASSERT_EQ(smokit::messages().size(), 1u) << bad;
    EXPECT_EQ(smokit::messages()[0].id, 25);
  }
  SmoObject *zero = add(SMO_CLASS_TIME, {{4167, "Periodic"}, {4166, "0"}}, 0, 0, 0, 0);
  EXPECT_EQ(TimRecorded(zero), -1);
}

const char *clock_now = "Mon Dec 14 10:00:00 2026\n";
const char *fixed_clock() { return clock_now; }

TEST_F(Widgets, AlarmOnAnInjectedClock) {
  TimSetClock(fixed_clock);
  xtimers::forget();
  clock_now = "Mon Dec 14 10:00:00 2026\n";
  SmoObject *now = add(SMO_CLASS_TIME, {{4167, "Alarm"}, {4166, "10:00:00"}}, 0, 0, 0, 0);
  SmoObject *early = add(SMO_CLASS_TIME, {{4167, "Alarm"}, {4166, "9:00:00"}}, 0, 0, 0, 0);
  // Due now: half a second; due an hour ago: tomorrow.
  ASSERT_EQ(asked_by(now).size(), 1u);
  EXPECT_EQ(asked_by(now)[0].interval, 500u);
  ASSERT_EQ(asked_by(early).size(), 1u);
  EXPECT_EQ(asked_by(early)[0].interval, 23 * 3600 * 1000u);
  ASSERT_TRUE(pump_until([] { return CV_QueueLength() >= 1; }));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(CV_QueuedEvent(0)->object, now);
  EXPECT_EQ(TimRecorded(early), 1);   // tomorrow
  // A clock without its colons: reported on standard output, nothing armed.
  clock_now = "garbled";
  testing::internal::CaptureStdout();
  SmoObject *bad = add(SMO_CLASS_TIME, {{4167, "Alarm"}, {4166, "1:00:00"}}, 0, 0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\ngot unexpected value from 'ctime'=[garbled].\nALARM Object failed.\n");
  EXPECT_EQ(TimRecorded(bad), -1);
  TimSetClock(nullptr);
}

TEST_F(Widgets, TimerStyleDialogInTheEditor) {
  SmoObject *t = add(SMO_CLASS_TIME, {{4167, "Count Down"}, {4166, "5"}, {4123, "True"}}, 20, 20, 40, 40, false);
  SMO_RUNTIME = 0;
  t->parent = parent;
  t->window = t->cls->Create(parent, t);
  ASSERT_NE(t->window, 0u);
  EXPECT_STREQ(XtName(t->widgets[0]), "SMOtimer");
  EXPECT_EQ(TimRecorded(t), -1);   // the editor runs no timer
  Widget d = TimStyles(t);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(XtName(d), "TimStyleWid");
  Widget down = XtNameToWidget(d, "*Count Down"), up = XtNameToWidget(d, "*Count Up");
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_TRUE(XmToggleButtonGetState(down));
  XmToggleButtonSetState(up, True, True);
  EXPECT_FALSE(XmToggleButtonGetState(down));
  XmToggleButtonSetState(up, False, True);   // one style stays chosen
  EXPECT_TRUE(XmToggleButtonGetState(up));
  XtCallCallbacks(XtNameToWidget(d, "*Ok"), XmNactivateCallback, nullptr);
  EXPECT_FALSE(XtIsManaged(d));
  EXPECT_EQ(val(t, TIM_STYLE), "Count Up");
  EXPECT_EQ(val(t, TIM_TIME), "0");
  // Reused; Cancel changes nothing.
  EXPECT_EQ(TimStyles(t), d);
  EXPECT_TRUE(XmToggleButtonGetState(up));
  XmToggleButtonSetState(XtNameToWidget(d, "*Alarm"), True, True);
  XtCallCallbacks(XtNameToWidget(d, "*Cancel"), XmNactivateCallback, nullptr);
  EXPECT_EQ(val(t, TIM_STYLE), "Count Up");
  SMOTimOBJValue(t, 1, 0, nullptr);
  EXPECT_EQ(t->widgets[0], nullptr);
  t->window = 0;
}

// ---- Editing paths: pictures, the item-list dialog, style dialogs, import --------

std::string dialog_title(Widget d) {
  XmString t = nullptr;
  XtVaGetValues(d, XmNdialogTitle, &t, nullptr);
  std::string s = t ? SMOgetCS(t) : "";
  XmStringFree(t);
  return s;
}

// Placed in the editor, the time, keyboard and variable objects show the
// pictures built for them and take their size.
TEST_F(Widgets, EditorPicturesGiveTheObjectsTheirSize) {
  const struct {
    int cls;
    const char *widget;
  } cases[] = {{SMO_CLASS_TIME, "SMOtimer"}, {SMO_CLASS_KEYBOARD, "SMOkeyboardArea"}, {SMO_CLASS_VARIABLE, "SMOvariable"}};
  SMO_RUNTIME = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.widget);
    testing::internal::CaptureStdout();
    SmoObject *o = add(c.cls, {}, 20, 20, 5, 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(o->window, 0u);
    EXPECT_STREQ(XtName(o->widgets[0]), c.widget);
    unsigned char type = 0;
    Pixmap pixmap = 0;
    XtVaGetValues(o->widgets[0], XmNlabelType, &type, XmNlabelPixmap, &pixmap, nullptr);
    EXPECT_EQ(type, XmPIXMAP);
    EXPECT_NE(pixmap, XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(o->width, 32);
    EXPECT_EQ(o->height, 32);
  }
  // Every variable object shows the one picture.
  SmoObject *a = page[page.size() - 1];
  SmoObject *b = add(SMO_CLASS_VARIABLE, {}, 60, 20, 5, 5);
  Pixmap pa = 0, pb = 1;
  XtVaGetValues(a->widgets[0], XmNlabelPixmap, &pa, nullptr);
  XtVaGetValues(b->widgets[0], XmNlabelPixmap, &pb, nullptr);
  EXPECT_EQ(pa, pb);
  SMOVariableOBJValue(b, 102, 0, nullptr);
  EXPECT_EQ(b->widgets[0], nullptr);
  b->window = 0;
}

TEST_F(Widgets, ListDialogInTheEditor) {
  SMO_RUNTIME = 0;
  SmoObject *l = add(SMO_CLASS_LIST, {{TAG_ITEMS, "b;B;a"}, {TAG_SORTED, "True"}}, 10, 10, 150, 120);
  ASSERT_NE(l->window, 0u);
  ASSERT_EQ(l->cls->OBJMenu(l, 1, nullptr), 1);
  ASSERT_NE(SMOlist, nullptr);
  EXPECT_TRUE(XtIsManaged(SMOlist));
  EXPECT_EQ(dialog_title(SMOlist), "List Box Data");
  Widget dl = XtNameToWidget(SMOlist, "*list");
  ASSERT_NE(dl, nullptr);
  EXPECT_EQ(list_items(dl), (std::vector<std::string>{"B", "a", "b"}));
  // A new entry goes after the selected one; without a selection, last.
  XmListSelectPos(dl, 1, False);
  XmTextFieldSetString(SMOlist_txt, const_cast<char *>("c"));
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_ADD), nullptr);
  EXPECT_EQ(list_items(dl), (std::vector<std::string>{"B", "c", "a", "b"}));
  XmListDeselectAllItems(dl);
  XmTextFieldSetString(SMOlist_txt, const_cast<char *>("A"));
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_ADD), nullptr);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_ADD), nullptr);   // empty field: nothing
  EXPECT_EQ(list_items(dl), (std::vector<std::string>{"B", "c", "a", "b", "A"}));
  XmListSelectPos(dl, 3, False);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_DELETE), nullptr);
  EXPECT_EQ(list_items(dl), (std::vector<std::string>{"B", "c", "b", "A"}));
  // Accepted: sorted by bytes, each item ended by ";", shown by the list.
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_OK), nullptr);
  EXPECT_FALSE(XtIsManaged(SMOlist));
  EXPECT_EQ(val(l, LST_ITEMS), "A;B;b;c;");
  EXPECT_EQ(list_items(l->widgets[1]), (std::vector<std::string>{"A", "B", "b", "c"}));
  // Cancel keeps the items; an emptied list accepted is the default again.
  ASSERT_EQ(l->cls->OBJMenu(l, 1, nullptr), 1);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_CLEAR), nullptr);
  EXPECT_TRUE(list_items(dl).empty());
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_CANCEL), nullptr);
  EXPECT_EQ(val(l, LST_ITEMS), "A;B;b;c;");
  ASSERT_EQ(l->cls->OBJMenu(l, 1, nullptr), 1);
  EXPECT_EQ(list_items(dl).size(), 4u);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_CLEAR), nullptr);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_OK), nullptr);
  EXPECT_EQ(l->values[LST_ITEMS]->text, l->cls->props[LST_ITEMS]->def);
  // The block-style dialog belongs to an editor this program does not have.
  // (Time for a sanitizer's leak check at the child's exit.)
  auto r = testkit::run_in_child([&] { return l->cls->OBJMenu(l, 2, nullptr); }, 10);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "Fatal internal error. CV in SMO UI\n");
}

TEST_F(Widgets, ComboBoxInTheEditor) {
  constexpr int ITEMS = 21, STYLE = 31;
  SMO_RUNTIME = 0;
  SmoObject *c = add(SMO_CLASS_COMBO, {{TAG_ITEMS, "y;x"}}, 10, 10, 150, 100);
  ASSERT_NE(c->window, 0u);
  // A stand-in: field, arrow and the striped place of the list.
  EXPECT_EQ(XtClass(c->widgets[0]), xmFormWidgetClass);
  for (const char *child : {"arrow", "text", "draw"}) EXPECT_NE(XtNameToWidget(c->widgets[0], child), nullptr) << child;
  // The style dialog opens on the stored style (the class default 2).
  ASSERT_EQ(c->cls->OBJMenu(c, 1, nullptr), 1);
  Widget d = XtNameToWidget(SMO_main_widget ? SMO_main_widget : SMOtop_level, "*Object Styles");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dialog_title(d), "ComboBox Styles");
  Widget down = XtNameToWidget(d, "*Drop Down"), list = XtNameToWidget(d, "*Drop Down List"),
         simple = XtNameToWidget(d, "*Simple");
  ASSERT_TRUE(down && list && simple);
  EXPECT_FALSE(XmToggleButtonGetState(down));
  EXPECT_TRUE(XmToggleButtonGetState(list));
  XmToggleButtonSetState(simple, True, True);
  EXPECT_FALSE(XmToggleButtonGetState(list));   // a radio box
  XtCallCallbacks(XtNameToWidget(d, "*Ok"), XmNactivateCallback, nullptr);
  EXPECT_FALSE(XtIsManaged(d));
  EXPECT_EQ(val(c, STYLE), "4");
  ASSERT_EQ(c->cls->OBJMenu(c, 1, nullptr), 1);
  EXPECT_TRUE(XmToggleButtonGetState(XtNameToWidget(d, "*Simple")));
  XmToggleButtonSetState(XtNameToWidget(d, "*Drop Down"), True, True);
  XtCallCallbacks(XtNameToWidget(d, "*Cancel"), XmNactivateCallback, nullptr);
  EXPECT_EQ(val(c, STYLE), "4");
  // The dialog takes at most 50 choices.
  std::vector<const char *> many(51, "x");
  EXPECT_EQ(SMOObjStyleDialog(c, "t", many.data(), many.data(), 51, 0, STYLE), nullptr);
  EXPECT_NE(SMOObjStyleDialog(c, "t", many.data(), many.data(), 50, 0, STYLE), nullptr);
  XtUnmanageChild(d);
  // The item-list dialog, titled for combo boxes.
  ASSERT_EQ(c->cls->OBJMenu(c, 2, nullptr), 1);
  EXPECT_EQ(dialog_title(SMOlist), "Combo Box Data");
  Widget dl = XtNameToWidget(SMOlist, "*list");
  EXPECT_EQ(list_items(dl), (std::vector<std::string>{"y", "x"}));
  XmListDeselectAllItems(dl);
  XmTextFieldSetString(SMOlist_txt, const_cast<char *>("z"));
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_ADD), nullptr);
  SMOlist_calls(nullptr, reinterpret_cast<XtPointer>(LST_DIALOG_OK), nullptr);
  EXPECT_EQ(val(c, ITEMS), "y;x;z;");
  auto r = testkit::run_in_child([&] { return c->cls->OBJMenu(c, 3, nullptr); }, 10);
  EXPECT_EQ(r.status, 255);
}

TEST_F(Widgets, VariableObjectInTheEditor) {
  constexpr int DISPLAY = 2, SUMMARY = 10, DATA = 9, WRAP = 11;
  testkit::TempDir dir;
  testkit::write_file(dir.file("in.txt"), "@c\r\n3\r\n");
  SMO_RUNTIME = 0;
  SmoObject *v = add(SMO_CLASS_VARIABLE, {}, 20, 20, 5, 5);
  ASSERT_NE(v->window, 0u);
  // A new object: a live button, word wrap on.
  EXPECT_EQ(val(v, DISPLAY), "1");
  EXPECT_EQ(val(v, WRAP), "True");
  EXPECT_EQ(val(v, SUMMARY), "1");
  EXPECT_TRUE(v->flags & SMO_F_LIVE);
  EXPECT_EQ(SMOVariableGetState(v, 105), 4);
  EXPECT_EQ(SMOVariableGetState(v, 106), 2);
  // The live/static dialog: OK stores the choice, Cancel shows the flag again.
  ASSERT_EQ(SMOVariableOBJMenu(v, 1, nullptr), 1);
  Widget d = SMOVariableStyles(v);
  EXPECT_STREQ(XtName(d), "VariableStyles");
  EXPECT_EQ(dialog_title(d), "Variable Types");
  Widget live = XtNameToWidget(d, "*radioBox.Live"), fixed = XtNameToWidget(d, "*radioBox.Static");
  ASSERT_TRUE(live && fixed);
  EXPECT_TRUE(XmToggleButtonGetState(live));
  XmToggleButtonSetState(fixed, True, True);
  XtCallCallbacks(XtNameToWidget(d, "*rowColumn.OK"), XmNactivateCallback, nullptr);
  EXPECT_FALSE(XtIsManaged(d));
  EXPECT_FALSE(v->flags & SMO_F_LIVE);
  EXPECT_EQ(SMOVariableGetState(v, 106), 1);
  SMOVariableStyles(v);
  EXPECT_TRUE(XmToggleButtonGetState(fixed));
  XmToggleButtonSetState(live, True, True);
  XtCallCallbacks(XtNameToWidget(d, "*rowColumn.Cancel"), XmNactivateCallback, nullptr);
  EXPECT_FALSE(v->flags & SMO_F_LIVE);
  EXPECT_TRUE(XmToggleButtonGetState(fixed));
  EXPECT_FALSE(XmToggleButtonGetState(live));
  // Import asks for the file, then appends its text without carriage returns.
  ASSERT_EQ(SMOVariableOBJMenu(v, 4, nullptr), 1);
  Widget fs = XtNameToWidget(SMO_main_widget ? SMO_main_widget : SMOtop_level, "*Import File");
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(dialog_title(fs), "Import File");
  XtUnmanageChild(fs);
  set(v, DATA, "@a\r\n1\r\n");
  ASSERT_EQ(SMOVariableImport(v, dir.file("in.txt").c_str()), 1);
  EXPECT_EQ(val(v, DATA), "@a\r\n1\r\n@c\n3\n");
  // Switched to the text form: the data shown, and stored back with CRLF.
  ASSERT_EQ(SMOVariableOBJMenu(v, 2, nullptr), 1);
  EXPECT_EQ(val(v, DISPLAY), "0");
  EXPECT_EQ(val(v, SUMMARY), "2");
  ASSERT_NE(v->widgets[1], nullptr);
  char *shown = XmTextGetString(v->widgets[1]);
  EXPECT_STREQ(shown, "@a\n1\n@c\n3\n");
  XtFree(shown);
  EXPECT_EQ(val(v, DATA), "@a\r\n1\r\n@c\r\n3\r\n");
  ASSERT_EQ(SMOVariableImport(v, dir.file("in.txt").c_str()), 1);
  shown = XmTextGetString(v->widgets[1]);
  EXPECT_STREQ(shown, "@a\n1\n@c\n3\n@c\n3\n");
  XtFree(shown);
  ASSERT_EQ(SMOVariableOBJMenu(v, 3, nullptr), 1);
  EXPECT_EQ(val(v, WRAP), "False");
  EXPECT_EQ(val(v, SUMMARY), "3");
}

}  // namespace
