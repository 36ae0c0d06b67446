// The page editor's boxes, reached from its menus as a person reaches them
// and answered with Escape and with the window manager's close. A box that
// the editor waits on: the menu's work ends as the box's Cancel (or No)
// ends it, nothing is thrown away or written, and the box is gone. A box
// that stays up beside the editor (the page, grid and property boxes, the
// objects' style boxes): it goes as its Cancel or Close makes it go, what
// was typed or chosen in it is not taken, and the editor is given back.
#include "tests/smo/editor/editkit.h"
// After gtest and the toolkit.
#include "tests/lib/langkit.h"

#include <X11/IntrinsicP.h>
#include <Xm/DialogS.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "lib/fontsel.h"
#include "lib/help.h"
#include "lib/namedcolor.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smotags.h"

using langkit::Watch;

namespace {

Widget application_shell() {
  Widget w = SMOmain_widget;
  while (w && !XtIsApplicationShell(w)) w = XtParent(w);
  return w;
}

std::string title() {
  char *t = nullptr;
  XtVaGetValues(application_shell(), XmNtitle, &t, nullptr);
  return t ? t : "";
}

struct Row {
  const char *what;
  int menu_code;
  std::function<void()> before;   // the state the menu entry finds
  const char *box;                // the widget name of the box answered
  std::function<void()> after;    // what must hold once the entry is done
  // A box on the way to the one answered, and what the test does in it.
  const char *on_the_way = nullptr;
  std::function<void(Widget)> pass = nullptr;
};

class EditorBoxes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    editkit::pump(200);
  }
};

TEST_F(EditorBoxes, EscapeAndTheCloseEndWhatTheBoxAsked) {
  testkit::TempDir dir;
  // A directory under a page file's name: the file check refuses it.
  const std::string folder = dir.file("pages.smt");
  mkdir(folder.c_str(), 0755);
  const Row rows[] = {
      // No must not be the answer: it would throw the unsaved pages away.
      {"the question whether to save before opening another file", 5, [] { SMOmodified = 1; }, "MsgDialog",
       [] { EXPECT_EQ(SMOmodified, 1) << "the pages were given up"; }},
      {"File > Open's file selection", 5, [] { SMOmodified = 0; }, "Open",
       [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"File > Save As's file selection", 7, [] {}, "Save As", [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"the question whether to delete the file", 8, [] {}, "MsgDialog",
       [] { EXPECT_EQ(title(), "SmartObject - untitled"); }},
      {"a message of the object part", 7, [] {}, "Error", [] { EXPECT_EQ(title(), "SmartObject - untitled"); },
       "Save As",
       [folder](Widget d) {
         XmTextFieldSetString(XmFileSelectionBoxGetChild(d, XmDIALOG_TEXT), const_cast<char *>(folder.c_str()));
         XmPushButtonCallbackStruct cb{};
         cb.reason = XmCR_ACTIVATE;
         XtCallCallbacks(XmFileSelectionBoxGetChild(d, XmDIALOG_OK_BUTTON), XmNactivateCallback, &cb);
       }},
      {"Help > Overview's help viewer", 64, [] {}, "Help", [] { EXPECT_LT(help_level(), 0); }},
      {"Page > Background Color's colour selector", 23, [] { SMOmodified = 0; }, "ColorSelector",
       [] { EXPECT_EQ(SMOmodified, 0) << "a colour was taken"; }},
  };
  for (const Row &row : rows) {
    for (bool escape : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (escape ? ", Escape" : ", close"));
      std::fprintf(stderr, "%s, %s\n", row.what, escape ? "Escape" : "close");
      alarm(120);   // a wait that never ends fails the test instead of hanging it
      row.before();
      Watch way{row.on_the_way ? row.on_the_way : "", [&](Widget d) { row.pass(d); }, application_shell()};
      if (row.on_the_way) langkit::watch(&way);
      Watch w{row.box, [&](Widget d) { langkit::escape_or_close(d, escape); }, application_shell()};
      langkit::watch(&w);
      SMOrunMenuCode(row.menu_code);
      alarm(0);
      EXPECT_TRUE(w.seen) << "no box";
      row.after();
      XSync(SMOdisplay, False);
      EXPECT_EQ(langkit::shown_dialog(row.box, application_shell()), nullptr) << "the box is still up";
    }
  }
  SMOmodified = 0;
}

// ---- Boxes that stay up beside the editor ----

// A box shown under a dialog shell of that title (the title a person reads).
Widget shown_box(const std::string &title) {
  Widget found = nullptr;
  std::function<void(Widget)> walk = [&](Widget w) {
    if (found || !w) return;
    if (XtIsShell(w) && XtIsSubclass(w, xmDialogShellWidgetClass)) {
      char *t = nullptr;
      XtVaGetValues(w, XmNtitle, &t, nullptr);
      WidgetList kids = nullptr;
      Cardinal n = 0;
      XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
      XWindowAttributes wa;
      if (t && title == t && n > 0 && XtIsManaged(kids[0]) && XtWindow(w) &&
          XGetWindowAttributes(XtDisplay(w), XtWindow(w), &wa) && wa.map_state == IsViewable)
        found = kids[0];
    }
    if (XtIsComposite(w)) {
      WidgetList kids = nullptr;
      Cardinal n = 0;
      XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
      for (Cardinal i = 0; i < n; ++i) walk(kids[i]);
    }
    if (XtIsWidget(w))
      for (Cardinal i = 0; i < w->core.num_popups; ++i) walk(w->core.popup_list[i]);
  };
  walk(application_shell());
  return found;
}

// Everything a Cancel must leave as it was: the pages' names and every
// value and flag of the shown page's objects.
std::string editor_state() {
  std::string s;
  for (int p = 0; p < SMOtotalPags; ++p) s += std::string("page ") + SMOpag[p].name + "\n";
  s += "at " + std::to_string(SMOpage) + "\n";
  for (int i = 0; i < SMOtotalObjs; ++i) {
    SmoObject *o = SMOobj[i];
    s += "object " + std::to_string(o->cls->id) + " " + std::to_string(o->flags) + ":";
    for (int k = 0; k < o->cls->prop_count; ++k) s += std::string(" ") + (SMOisSet(o, k) ? SMOvalText(o, k) : "-");
    s += "\n";
  }
  return s + "grid " + SMOgrid_width + "x" + SMOgrid_height + " size " + std::to_string(SMOvirt_width) + "x" +
         std::to_string(SMOvirt_height) + "\n";
}

std::string field_text(Widget w) {
  char *t = w ? XmTextFieldGetString(w) : nullptr;
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

void set_field(int slot, const char *text) { XmTextFieldSetString(SMOwidgets[slot], const_cast<char *>(text)); }

// The first object of that class on the shown page.
SmoObject *object_of(int cls) {
  for (int i = 0; i < SMOtotalObjs; ++i)
    if (SMOobj[i]->cls->id == cls) return SMOobj[i];
  return nullptr;
}

void object_menu(int cls, int choice) {
  SmoObject *o = object_of(cls);
  ASSERT_NE(o, nullptr);
  o->cls->OBJMenu(o, choice, nullptr);
}

// A radio box's choice switched to another, as a click makes it.
void choose_other(Widget box) {
  std::function<bool(Widget)> walk = [&](Widget w) {
    if (XmIsToggleButton(w) && !XmToggleButtonGetState(w)) {
      XmToggleButtonSetState(w, True, True);
      return true;
    }
    if (!XtIsComposite(w)) return false;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i)
      if (walk(kids[i])) return true;
    return false;
  };
  EXPECT_TRUE(walk(box)) << "no choice to change";
}

struct BoxRow {
  const char *title;               // the box's title
  std::function<void()> open;      // as its menu entry or button opens it
  std::function<void(Widget)> change;   // what a person does in it before giving up
  const char *under = nullptr;     // the box it opens over, which keeps the editor
};

TEST_F(EditorBoxes, EscapeAndTheCloseDoWhatCancelOrCloseDoes) {
  // A page with an object of every class that has a box of its own, and a
  // second page for Go To.
  SMOrunMenuCode(4);
  ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 20, 20, 120, 60), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_MENU, 20, 80, 120, 110), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_VARIABLE, 20, 130, 200, 170), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_COMBO, 220, 20, 360, 50), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_LIST, 220, 80, 360, 180), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_TIME, 380, 20, 420, 60), 1);
  ASSERT_EQ(editkit::draw(SMO_CLASS_LIVETEXT, 380, 80, 560, 180), 1);
  SMOsaveCurrentPage();
  ASSERT_EQ(SMOCreateNewPage(SMOdisplay, "second"), 1);
  SMOsetPage(0);
  SMOmodified = 0;
  editkit::pump(200);

  SmoObject *button = object_of(SMO_CLASS_BUTTON);
  const int font = SMOpropTagToIndex(button, TAG_FONT);
  ASSERT_GE(font, 0);
  const auto properties = [=] { SMOpropList(button, font); };
  const auto page_box = [] { SMOrunMenuCode(21); };
  const auto name_typed = [](Widget) { set_field(SMO_W_PN_TXT, "typed"); };

  const BoxRow rows[] = {
      {"New Page", [] { SMOrunMenuCode(20); }, name_typed},
      {"Page Maintenance", page_box, [](Widget) { XmListSelectPos(SMOwidgets[SMO_W_PAGE_LIST], 2, False); }},
      {"New Page", [] { SMOrunMenuCode(135); }, name_typed, "Page Maintenance"},
      {"Rename Page", [] { SMOrunMenuCode(136); }, name_typed, "Page Maintenance"},
      {"Copy Page", [] { SMOrunMenuCode(137); }, name_typed, "Page Maintenance"},
      {"Import Pages", [] { SMOrunMenuCode(139); }, nullptr, "Page Maintenance"},
      {"Go To Page", [] { SMOrunMenuCode(27); }, [](Widget) { XmListSelectPos(SMOwidgets[SMO_W_GOTO_LIST], 2, False); }},
      {"Grid",
       [] { SMOrunMenuCode(59); },
       [](Widget) {
         set_field(SMO_W_GRID_WIDTH, "33");
         XmToggleButtonSetState(SMOwidgets[SMO_W_GRID_SNAP], !SMOsnap_to_grid, True);
       }},
      {"Display Size", [] { SMOrunMenuCode(63); }, [](Widget) { set_field(SMO_W_DISP_WIDTH, "900"); }},
      {"Properties", properties, [](Widget) { set_field(SMO_W_PL_VALUE, "typed"); }},
      {"Font", [] { int font_button = 3; SMOpropListButtons(nullptr, &font_button, nullptr); }, nullptr, "Properties"},
      {"Menu Styles", [] { object_menu(SMO_CLASS_MENU, 1); }, choose_other},
      {"Menu Design", [] { object_menu(SMO_CLASS_MENU, 2); }, nullptr},
      {"Variable Types", [] { object_menu(SMO_CLASS_VARIABLE, 1); }, choose_other},
      {"ComboBox Styles", [] { object_menu(SMO_CLASS_COMBO, 1); }, choose_other},
      {"List Box Data", [] { object_menu(SMO_CLASS_LIST, 1); }, nullptr},
      {"Timer Styles", [] { object_menu(SMO_CLASS_TIME, 1); }, choose_other},
      {"Input Style", [] { object_menu(SMO_CLASS_LIVETEXT, 3); }, choose_other},
  };
  // The boxes that others open over, and how their own Close closes them.
  const struct {
    const char *title;
    std::function<void()> open, close;
  } unders[] = {
      {"Page Maintenance", page_box, [] { SMOrunMenuCode(134); }},
      {"Properties", properties, [] { int close = 2; SMOpropListButtons(nullptr, &close, nullptr); }},
  };
  for (const BoxRow &row : rows) {
    // Escape, the close, and Escape again: the box comes back after each.
    for (bool escape : {true, false, true}) {
      SCOPED_TRACE(std::string(row.title) + (escape ? ", Escape" : ", close"));
      std::fprintf(stderr, "%s, %s\n", row.title, escape ? "Escape" : "close");
      for (const auto &u : unders) {
        const bool wanted = row.under && u.title == std::string(row.under);
        if (wanted && !shown_box(u.title)) u.open();
        if (!wanted && shown_box(u.title)) u.close();
        ASSERT_TRUE(editkit::pump_until([&] { return (shown_box(u.title) != nullptr) == wanted; })) << u.title;
      }
      const std::string before = editor_state();
      const int locked = SMOAppLocked;
      row.open();
      Widget box = nullptr;
      ASSERT_TRUE(editkit::pump_until([&] { return (box = shown_box(row.title)) != nullptr; })) << "no box";
      if (row.change) row.change(box);
      editkit::pump(50);
      langkit::escape_or_close(box, escape);
      EXPECT_TRUE(editkit::pump_until([&] { return shown_box(row.title) == nullptr; })) << "the box is still up";
      EXPECT_EQ(editor_state(), before) << "what was typed or chosen was taken";
      EXPECT_EQ(SMOmodified, 0);
      EXPECT_EQ(SMOAppLocked, locked) << "the editor was not given back as it was";
      if (row.under) {
        EXPECT_NE(shown_box(row.under), nullptr) << row.under << " went too";
      }
      // The box comes again as it was: what was typed is gone.
      if (std::string(row.title) == "Grid") {
        EXPECT_EQ(field_text(SMOwidgets[SMO_W_GRID_WIDTH]), SMOgrid_width);
      }
    }
  }
  // The editor works as before.
  EXPECT_EQ(SMOAppLocked, 0);
  EXPECT_TRUE(XtIsSensitive(SMOwidgets[SMO_W_MENUBAR]));
  SMOrunMenuCode(20);
  ASSERT_TRUE(editkit::pump_until([] { return shown_box("New Page") != nullptr; }));
  set_field(SMO_W_PN_TXT, "third");
  int ok = 1;
  SMOgetPageButtons(nullptr, &ok, nullptr);
  EXPECT_EQ(SMOtotalPags, 3);
  EXPECT_STREQ(SMOpag[SMOpage].name, "third");
  SMOmodified = 0;
}

}  // namespace
