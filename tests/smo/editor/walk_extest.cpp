// Every entry of the editor walked as a person walks it, on the test's X
// server with a window manager (mwm): each entry of the menu bar, of the
// ribbon and of the pop-up menus is chosen by pointer, one after the other,
// first on an opened page with objects, then on a new page. After each the
// test checks what the entry names (its dialog, its effect, or the status
// line's word where the editor has no dialog for it), closes what opened,
// and has the editor answer the next event: the Help menu comes up and goes
// again. The editor runs in the test's own process and must still be there:
// an entry that ends the program fails the test with the entry's name.
//
// The person's steps run from time-outs (the dialog kit's Script), so that
// a dialog that waits in a loop of its own is answered from inside it.
#include "tests/smo/editor/editkit.h"

#include <X11/IntrinsicP.h>
#include <Xm/CascadeB.h>
#include <Xm/FileSB.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MenuShell.h>
#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "lib/help.h"
#include "lib/namedcolor.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smotags.h"
#include "tests/lib/dialogkit.h"
#include "tests/support/testkit.h"

namespace {

using editkit::pump;
using editkit::pump_until;
using Step = std::function<bool()>;

// Process id of the window manager, set by the fork in SetUpTestSuite. Teardown kills and reaps it
// when it is above 0, so the initial -1 means nothing was started; kill() with -1 would signal
// every process the user may signal.
pid_t wm_pid = -1;
// The entry being walked; an exit of the program meanwhile names it.
std::string walking;

// Registered with atexit in SetUpTestSuite, so it runs when code in this process calls exit(). An
// empty name means no walk is under way and the exit goes on as normal; walk() and
// TearDownTestSuite empty it for that reason. An end by signal or by _exit does not come through
// here.
void ended_while_walking() {
  if (walking.empty()) return;
  std::fprintf(stderr, "\nThe editor ended while walking: %s\n", walking.c_str());
  std::fflush(stderr);
  // The status 3 replaces the one given to exit(), so an editor that leaves with 0 in the middle
  // of a walk still fails the test. _exit does not flush stdio, which is why stderr is flushed
  // just before.
  _exit(3);
}

// ---- Widgets as a person sees them ---------------------------------------------

// The text of a compound string, whatever its tags (the interface file's
// strings carry a character set, the program's the default tag).
std::string text_of(XmString s) {
  std::string out;
  XmStringContext ctx = nullptr;
  // A null string is caught before a context is made, so this early return has nothing to free.
  if (!s || !XmStringInitContext(&ctx, s)) return out;
  unsigned int length = 0;
  XtPointer value = nullptr;
  // Each round takes one component; its value is allocated by Motif and freed at the end of the
  // round. Value goes back to null before the next call, so a component that carries no value
  // cannot lead to a second free of the previous one. Text, separator, text comes out as
  // "first\nsecond".
  for (XmStringComponentType t; (t = XmStringGetNextTriple(ctx, &length, &value)) != XmSTRING_COMPONENT_END;
       value = nullptr) {
    if ((t == XmSTRING_COMPONENT_TEXT || t == XmSTRING_COMPONENT_LOCALE_TEXT) && value)
      out.append(static_cast<char *>(value), length);
    else if (t == XmSTRING_COMPONENT_SEPARATOR)
      out += '\n';
    XtFree(static_cast<char *>(value));
  }
  XmStringFreeContext(ctx);
  return out;
}

// Gives "" for null and for anything that is not a label, so callers can ask it of each widget in
// a tree. Push buttons, cascade buttons and toggles are subclasses of the label and answer as
// well. XtVaGetValues hands out a copy of a compound string, so it is freed here.
std::string label_of(Widget w) {
  if (!w || !(XmIsLabel(w) || XmIsLabelGadget(w))) return "";
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  const std::string out = text_of(s);
  XmStringFree(s);
  return out;
}

// Shown on the screen: a widget whose window is viewable, a gadget whose
// parent is.
bool visible(Widget w) {
  if (!w || !XtIsManaged(w)) return false;
  // A gadget has no window of its own to ask about, so the question goes up to its parent. The
  // managed test above has already been made for the gadget itself, since an unmanaged gadget in a
  // shown parent is not seen.
  if (!XtIsWidget(w)) return visible(XtParent(w));
  return editkit::viewable(w);
}

// A shell given as w is returned itself; null comes back when w is null or no shell stands above
// it.
Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

// Every widget under `root`, its pop-up shells too.
void each(Widget root, const std::function<void(Widget)> &f) {
  // Calls f on the widget first, then on its children, then on its pop-up shells, each with its
  // own subtree. The searches below keep the first match, so this order decides which of several
  // equal labels they find.
  if (!root) return;
  f(root);
  if (XtIsComposite(root)) {
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(root, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    // The list is copied because XmNchildren gives the parent's own array. A callback may change
    // that array while the loop runs, as rescue() does when it closes dialogs from inside the
    // walk.
    const std::vector<Widget> copy(kids, kids + n);
    for (Widget k : copy) each(k, f);
  }
  // Pop-up shells are not among the children; they hang in the core part, which gadgets lack.
  // Without this branch the menu panes and dialogs would not be reached from top_level.
  if (XtIsWidget(root)) {
    const std::vector<Widget> popups(root->core.popup_list, root->core.popup_list + root->core.num_popups);
    for (Widget p : popups) each(p, f);
  }
}

// The shown entry with this label in a menu pane that is up.
Widget menu_item(const std::string &label) {
  // The same label can stand in several menus: "Align Top" is in Object > Align and in the
  // ribbon's Align menu. The menu shell test leaves out buttons and dialog labels, and the visible
  // test picks the pane that is up now. Null means not up yet, which most steps take as a reason
  // to try again.
  Widget found = nullptr;
  each(top_level, [&](Widget w) {
    if (found || label_of(w) != label) return;
    Widget s = shell_of(w);
    if (s && XmIsMenuShell(s) && visible(w)) found = w;
  });
  return found;
}

// The walk also goes into the pull-down panes hung under the menu bar, whose entries may carry a
// title's text. Their shell is a menu shell and not the bar's, so comparing shells keeps to the
// bar itself. Visibility is left to the caller.
Widget menubar_item(const std::string &label) {
  Widget found = nullptr;
  each(SMOwidgets[SMO_W_MENUBAR], [&](Widget w) {
    if (!found && label_of(w) == label && shell_of(w) == shell_of(SMOwidgets[SMO_W_MENUBAR])) found = w;
  });
  return found;
}

// The dialog shown under the shell of that title.
Widget dialog(const std::string &title) {
  // Returns the shown child of the shell, not the shell. A closed dialog can keep its realized
  // shell and its title, so the title alone would not tell whether it is up; gone() relies on null
  // coming back in that case.
  Widget found = nullptr;
  each(top_level, [&](Widget w) {
    if (found || !XtIsShell(w) || XmIsMenuShell(w) || w == top_level || !XtIsRealized(w)) return;
    char *t = nullptr;
    XtVaGetValues(w, XmNtitle, &t, nullptr);
    if (!t || title != t) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n && !found; ++i)
      if (visible(kids[i])) found = kids[i];
  });
  return found;
}

// A shown button of a dialog, by its label.
Widget button_in(Widget root, const std::string &label) {
  // Any shown label with this text matches, whatever its class, and the first in walk order wins.
  // So the search is best started from the dialog and not from a widget higher up.
  Widget found = nullptr;
  each(root, [&](Widget w) {
    if (!found && label_of(w) == label && visible(w)) found = w;
  });
  return found;
}

// Clicks the middle of a widget or gadget through the X server, as a pointer would, and not
// through its callbacks. The widget must be non-null and realized, since its window is used for
// the translation.
void click_on(Widget w, int button = 1) {
  Position x = 0, y = 0;
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNx, &x, XmNy, &y, XmNwidth, &width, XmNheight, &height, nullptr);
  // A gadget draws in its parent's window, so its x and y are needed there; a widget is measured
  // from its own window, so they drop out. For x 10, y 20, 80 by 30, a gadget is clicked at (50,
  // 35) in the parent's window and a widget at (40, 15) in its own.
  if (XtIsWidget(w)) x = y = 0;
  Window child;
  int sx = 0, sy = 0;
  XTranslateCoordinates(SMOdisplay, XtWindowOfObject(w), DefaultRootWindow(SMOdisplay), x + width / 2,
                        y + height / 2, &sx, &sy, &child);
  dlgkit::xdo({"mousemove", std::to_string(sx), std::to_string(sy)});
  dlgkit::xdo({"click", std::to_string(button)});
}

// Motif returns an allocated copy of the field's text; it is moved into a std::string and freed
// here, so callers own nothing.
std::string field(int slot) {
  char *t = XmTextFieldGetString(SMOwidgets[slot]);
  std::string s = t ? t : "";
  XtFree(t);
  return s;
}

// Looks the name up among the objects of the current page, from index 1 because entry 0 is the
// page background. Objects without a name are passed over, and of two with the same name the lower
// index wins. The steps look an object up again each time, since its place in the array changes
// with the order entries.
SmoObject *named(const std::string &name) {
  for (int i = 1; i < SMOtotalObjs; ++i) {
    const char *n = SMOvalText(SMOobj[i], SMOpropTagToIndex(SMOobj[i], TAG_NAME));
    if (n && name == n) return SMOobj[i];
  }
  return nullptr;
}
int index_of(const std::string &name) { return SMOGetObjPos(named(name), SMOobj, SMOtotalObjs); }

// The box may not exist before the first question, so its pointer is tested before its visibility.
bool question_up() { return SMOquestionBox() && visible(SMOquestionBox()); }
std::string question_text() {
  XmString s = nullptr;
  XtVaGetValues(SMOquestionBox(), XmNmessageString, &s, nullptr);
  const std::string out = text_of(s);
  XmStringFree(s);
  return out;
}

// The keyboard focus is in the shell's window or below it.
bool has_focus(Widget shell) {
  // Climbs from the window that has the focus towards the root and stops when it meets the shell's
  // window. The climb is needed because the focus may be in a window further down than the shell
  // itself.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(SMOdisplay, &focus, &revert);
  // None and PointerRoot are special values that XGetInputFocus can return, not windows, so
  // neither may reach XQueryTree. Reaching the root window means the focus is in some other tree.
  for (Window w = focus; w && w != PointerRoot && w != DefaultRootWindow(SMOdisplay);) {
    if (w == XtWindow(shell)) return true;
    Window root, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(SMOdisplay, w, &root, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    w = parent;
  }
  return false;
}

// One entry walked: what the test sets up first (a selection), then the
// person's steps and what they check.
struct Row {
  // Identifies the row in the failure trace, in the progress line and in the message printed if
  // the program exits meanwhile.
  std::string name;
  // Run by walk() itself before the script starts, and may be null. What it reads or selects is
  // the state just before this row, not the state when the table was built.
  std::function<void()> set_up;
  // Kept in groups so that the helpers below, which return lists of steps, can be put side by side
  // in a table; flat() joins them in order.
  std::vector<std::vector<Step>> steps;
};

// ---- The person's steps --------------------------------------------------------------

Step act(std::function<void()> f) {
  // A step that is done after one call. It reports true even when an EXPECT inside f fails, so the
  // failure is recorded once and the row still goes on to close what it opened.
  return [f] {
    f();
    return true;
  };
}
// Returns f as it is; the name marks a step that waits. Since f is called again for as long as it
// returns false, it should only look and not act.
Step until(std::function<bool()> f) { return f; }

// A menu path chosen by pointer: the menu bar's title, then each entry once
// the pane that holds it is up; the last pane must go again.
std::vector<Step> choose(std::vector<std::string> path) {
  // Builds one step for each label and a last one that waits. {"Object", "Align", "Align Left"}
  // gives four: three clicks, each tried until its entry is shown, then the wait for "Align Left"
  // to disappear.
  std::vector<Step> steps;
  // Shared by the steps, which run long after this function has returned. The click steps store
  // the widget they used, and the final step asks about the last one stored.
  auto last = std::make_shared<Widget>(nullptr);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const std::string label = path[i];
    const bool first = i == 0;
    steps.push_back([label, first, last] {
      Widget w = first ? menubar_item(label) : menu_item(label);
      if (!w || !visible(w)) return false;
      // A greyed entry is recorded as a failure but clicked all the same. The row then stops at
      // the step that waits for the effect, and the message here tells why.
      EXPECT_TRUE(XtIsSensitive(w)) << label << " is insensitive";
      *last = w;
      click_on(w);
      return true;
    });
  }
  steps.push_back([last] { return !visible(*last); });
  return steps;
}

// Some menu pane is up.
bool any_menu_up() {
  // Asks viewable() of the shell directly. A pop-up shell is popped up and not managed by its
  // parent, so visible(), which demands a managed widget, would answer no.
  bool up = false;
  each(top_level, [&](Widget w) {
    if (!up && XtIsShell(w) && XmIsMenuShell(w) && XtIsRealized(w) && editkit::viewable(w)) up = true;
  });
  return up;
}
// Escape until no menu pane is up.
Step menus_closed() {
  // Sends at most one Escape per try and returns false after it, so the next try looks again.
  // Nested panes that close one level at a time are therefore all taken down, and no key is sent
  // once nothing is up.
  return [] {
    if (!any_menu_up()) return true;
    dlgkit::xdo({"key", "Escape"});
    return false;
  };
}

// An entry that must be insensitive now: its menu comes up and the entry
// is greyed (or a greyed cascade holds it back), and the menu goes again.
std::vector<Step> greyed(std::vector<std::string> path) {
  // Opens the path up to the entry before the last and checks the last without clicking it. The
  // path needs at least one label, as its last one is read while the steps are built.
  std::vector<Step> steps;
  // Set when a title or cascade on the way is itself greyed. What lies below cannot be opened
  // then, so the remaining steps pass at once. With {"Object", "Align", "Align Left"} and Align
  // greyed, "Align Left" is never looked for.
  auto held = std::make_shared<bool>(false);
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const std::string label = path[i];
    const bool first = i == 0;
    steps.push_back([label, first, held] {
      if (*held) return true;
      Widget w = first ? menubar_item(label) : menu_item(label);
      if (!w || !visible(w)) return false;
      if (!XtIsSensitive(w)) {
        *held = true;
        return true;
      }
      click_on(w);
      return true;
    });
  }
  steps.push_back([held, entry = path.back()] {
    if (*held) return true;
    Widget w = menu_item(entry);
    if (!w) return false;
    EXPECT_FALSE(XtIsSensitive(w)) << entry << " is sensitive";
    return true;
  });
  // A greyed entry does not take its menu down as a chosen one does, so the panes opened on the
  // way are closed here before the next row.
  steps.push_back(menus_closed());
  return steps;
}

// A toggle of the Options menu switched over: its setting follows.
Row option_toggle(const std::string &label, int slot, int *setting) {
  // The state before the click is read in the set-up, because the table is built before its first
  // row runs. The table uses each toggle in two rows: the first finds false, say, and expects true
  // and a setting of 1, the second finds true and expects 0, which leaves the option as it was.
  auto before = std::make_shared<bool>(false);
  return {"Options > " + label + ": switched over", [before, slot] { *before = XmToggleButtonGetState(SMOwidgets[slot]); },
          {choose({"Options", label}), {until([before, slot, setting] {
             return XmToggleButtonGetState(SMOwidgets[slot]) == !*before && *setting == (*before ? 0 : 1);
           })}}};
}

// A ribbon button pressed.
std::vector<Step> ribbon(int slot) {
  // One step, tried until the button is shown, then clicked once. It does not wait for an effect,
  // so a row adds its own wait after it.
  return {[slot] {
    Widget w = SMOwidgets[slot];
    if (!w || !visible(w)) return false;
    EXPECT_TRUE(XtIsSensitive(w)) << "ribbon button " << slot << " is insensitive";
    click_on(w);
    return true;
  }};
}
std::vector<Step> ribbon_greyed(int slot) {
  // Waits until the button is shown before checking that it is greyed; a button that is not there
  // would otherwise pass for one that is off.
  return {until([slot] { return SMOwidgets[slot] && visible(SMOwidgets[slot]); }),
          act([slot] { EXPECT_FALSE(XtIsSensitive(SMOwidgets[slot])) << "ribbon button " << slot; })};
}

// The third button on a point of the page: the property pop-up comes up.
std::vector<Step> popup_at(std::function<editkit::Point()> where) {
  // The place is given as a function and worked out when the step runs. Earlier rows align,
  // reorder and move the objects, so a point taken while the table is built could be out of date.
  return {act([where] {
            const editkit::Point p = where();
            dlgkit::xdo({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            dlgkit::xdo({"click", "3"});
          }),
          until([] { return menu_item("Properties...") != nullptr; })};
}
// The third button where no object is: the click is taken (the editor
// answers the Help menu after it) and no pop-up comes.
std::vector<std::vector<Step>> no_popup_at(std::function<editkit::Point()> where);
// The object's x and y are page coordinates, and on_screen turns the middle into a screen point.
// An object at x 300 with width 80 is aimed at 340. A name that is not on the page gives (0, 0).
editkit::Point middle_of(const std::string &name) {
  SmoObject *o = named(name);
  return o ? editkit::on_screen(o->x + o->width / 2, o->y + o->height / 2) : editkit::Point{0, 0};
}
// A pop-up's entry chosen.
std::vector<Step> pick(const std::string &label) {
  // Keeps the chosen entry between the two steps, so that the second can wait for that same widget
  // to disappear. The next step then starts with the pop-up out of the way.
  auto w = std::make_shared<Widget>(nullptr);
  return {[label, w] {
            *w = menu_item(label);
            if (!*w) return false;
            click_on(*w);
            return true;
          },
          [w] { return !visible(*w); }};
}

// Comes true once a shown dialog with this title is found. gone() is its opposite and is true for
// a dialog that has not come up yet too, so it belongs after a shows() of the same title.
Step shows(const std::string &title) { return [title] { return dialog(title) != nullptr; }; }
Step gone(const std::string &title) { return [title] { return dialog(title) == nullptr; }; }
// Looks up the dialog and its button afresh on each try and returns false until both are shown, so
// the click happens once, on a button that can take it.
Step press(const std::string &title, const std::string &label) {
  return [title, label] {
    Widget d = dialog(title);
    Widget b = d ? button_in(d, label) : nullptr;
    if (!b) return false;
    click_on(b);
    return true;
  };
}
// A dialog that shows, then closed with one of its buttons.
std::vector<Step> shown_then(const std::string &title, const std::string &button) {
  return {shows(title), press(title, button), gone(title)};
}
// Looks for the text anywhere in the status line, so words around it do not matter.
Step status_says(const std::string &text) {
  return [text] { return field(SMO_W_STATUS_AREA).find(text) != std::string::npos; };
}

// The question box: its text checked, then a button by label.
std::vector<Step> asked(const std::string &text, const std::string &answer) {
  // Four steps: wait for the box, check its text, click the answer, wait until the box is gone.
  // The text is searched for and not compared whole, so "Save file" matches a longer question that
  // contains it.
  return {until([] { return question_up(); }),
          act([text] { EXPECT_NE(question_text().find(text), std::string::npos) << question_text(); }),
          act([answer] { click_on(button_in(SMOquestionBox(), answer)); }),
          until([] { return !question_up(); })};
}

// A file selection: the name typed into its selection field and OK, or
// Cancel.
std::vector<Step> file_selection(const std::string &title, const std::string &name) {
  // An empty name stands for Cancel; any other is put into the selection field, replacing what is
  // there, and confirmed with OK. The final gone() makes the row wait for the closing before it
  // checks the file.
  return {shows(title), [title, name] {
            Widget fsb = dialog(title);
            if (!fsb) return false;
            if (name.empty()) {
              click_on(XmFileSelectionBoxGetChild(fsb, XmDIALOG_CANCEL_BUTTON));
            } else {
              XmTextFieldSetString(XmFileSelectionBoxGetChild(fsb, XmDIALOG_TEXT), const_cast<char *>(name.c_str()));
              click_on(XmFileSelectionBoxGetChild(fsb, XmDIALOG_OK_BUTTON));
            }
            return true;
          },
          gone(title)};
}

// The full-screen view leaves through the window manager's Close.
std::vector<Step> full_screen_and_back() {
  // Opens nothing itself: the menu or ribbon step before it does. It waits for the view, gives it
  // the focus with a click near its lower right corner, and closes it by key.
  return {until([] { return SMOfullScreenShown() == 1 && visible(SMOwidgets[SMO_W_FULLDRAW]); }),
          act([] {
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(SMOdisplay, XtWindow(SMOwidgets[SMO_W_FULLDRAW]), DefaultRootWindow(SMOdisplay),
                                  SMOmach[2] - 20, SMOmach[3] - 20, &x, &y, &child);
            dlgkit::xdo({"mousemove", std::to_string(x), std::to_string(y)});
            dlgkit::xdo({"click", "1"});
          }),
          until([] { return has_focus(shell_of(SMOwidgets[SMO_W_FULLSCREEN])); }),
          act([] { dlgkit::xdo({"key", "alt+F4"}); }), until([] { return SMOfullScreenShown() == 0; })};
}

// The editor answers the next event: the Help menu comes up and goes.
std::vector<Step> answers() {
  // Added by walk() to the end of each row. An insensitive Help title is no failure here but a
  // reason to try again. The last step waits for the pane to go, so that the next row does not
  // start with a menu posted.
  return {until([] {
            Widget help = menubar_item("Help");
            if (!help || !visible(help) || !XtIsSensitive(help)) return false;
            click_on(help);
            return true;
          }),
          until([] { return menu_item("Overview...") != nullptr; }), act([] { dlgkit::xdo({"key", "Escape"}); }),
          until([] { return menu_item("Overview...") == nullptr; })};
}

// That nothing comes up cannot be waited for. So the click is followed by answers(), whose events
// come after it; once those have been handled, a pop-up caused by the click would have shown
// itself. The checks then find neither a pop-up nor a selected object.
std::vector<std::vector<Step>> no_popup_at(std::function<editkit::Point()> where) {
  return {{act([where] {
             const editkit::Point p = where();
             dlgkit::xdo({"mousemove", std::to_string(p.x), std::to_string(p.y)});
             dlgkit::xdo({"click", "3"});
           })},
          answers(),
          {act([] { EXPECT_EQ(menu_item("Properties..."), nullptr); EXPECT_EQ(SMOselect, 0); })}};
}

// Whatever a failed row left up is closed, so that the next row starts
// with the editor given back.
void rescue() {
  // Handed to the Script in walk(). It records each shown dialog as a failure by its widget name,
  // then closes it through its callbacks and not by pointer, so it does not depend on another
  // window being out of the way.
  each(top_level, [](Widget w) {
    if (!XtIsShell(w) || XmIsMenuShell(w) || w == top_level || !XtIsRealized(w)) return;
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) {
      Widget d = kids[i];
      // The editor's main window passes the tests above when its shell is not top_level; closing
      // it here would end the editor itself.
      if (!visible(d) || d == SMOmain_widget) continue;
      ADD_FAILURE() << "left up: " << XtName(d);
      // Message and file selection boxes have a cancel callback of their own, which serves
      // whatever their buttons are labelled.
      if (XmIsMessageBox(d) || XmIsFileSelectionBox(d)) {
        XtCallCallbacks(d, XmNcancelCallback, nullptr);
        continue;
      }
      // The other dialogs are closed by the first of these labels that is shown. Cancel is tried
      // first, so that a half-filled dialog is left without its values being applied.
      for (const char *l : {"Cancel", "Close", "Exit"})
        if (Widget b = button_in(d, l)) {
          XtCallCallbacks(b, XmNactivateCallback, nullptr);
          break;
        }
    }
  });
  if (SMOfullScreenShown()) SMOfull_screen();
  // A lock left on would keep the editor from answering the rows that follow, so it is reported
  // and then taken off.
  if (SMOAppLocked) {
    ADD_FAILURE() << "the editor stayed locked";
    SMOlockApp(0);
  }
}

// Joins the groups in the order given; empty groups add nothing.
std::vector<Step> flat(const std::vector<std::vector<Step>> &parts) {
  std::vector<Step> all;
  for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// ---- The page and the selections the rows start from --------------------------------------

void select(const std::string &name) {
  // Leaves exactly the named object selected. The old selection goes first, so that a row does not
  // act on what the previous one left selected.
  SMOUnselectAll();
  int i = index_of(name);
  // Index 0 is the background, which these rows do not select. A failed assertion returns from
  // this function alone; the row still runs and fails at its own check.
  ASSERT_GT(i, 0) << name;
  SMOselect = i;
  SMOselectObj(&i, 1);
  enable_OCC(1);
}
void select_both() {
  SMOUnselectAll();
  SmoObject *a = named("One"), *b = named("Two");
  ASSERT_TRUE(a && b);
  // Left, top, right and bottom of both objects, widened by 2 on each side so that both lie wholly
  // inside. After scatter() puts One at (40, 40) and Two at (300, 90), the box starts at (38, 38).
  int box[4] = {std::min(a->x, b->x) - 2, std::min(a->y, b->y) - 2, std::max(a->x + a->width, b->x + b->width) + 2,
                std::max(a->y + a->height, b->y + b->height) + 2};
  SMOdoMultiSelect(box);
  // The count must be exactly 2: fewer means that the box missed one, more that it caught a
  // neighbour, and the alignments would then act on the wrong set.
  ASSERT_EQ(SMOMultiselected(), 2);
}
// Puts One and Two where the alignments have something to do.
void scatter() {
  SMOUnselectAll();
  // Snapping would round the aligned places to the grid.
  SMOsnap_to_grid = 0;
  // The two places differ in x as well as in y, so no alignment row can pass with nothing moved.
  // Each row calls this again, since the row before it has lined the objects up.
  SMOmoveObject(named("One"), 40, 40);
  SMOmoveObject(named("Two"), 300, 90);
}
// Lets centres differ by one unit, because halving a whole number drops the half. A width of 81
// has its middle at 40.5 but counts as 40, so two objects centred as well as whole units allow may
// still come out one apart.
bool near(int a, int b) { return std::abs(a - b) <= 1; }

// The window manager, the editor and the folder are made once for the suite and shared through
// static members, because the rows build on one another's state. The order matters: home folder,
// window manager, exit handler, editor, then the wait for the frame.
class EditorWalk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    editkit::private_home();   // the window manager's home too
    std::fflush(nullptr);
    // Forked before the editor starts, so the child does not inherit the editor's connection to
    // the X server.
    wm_pid = fork();
    ASSERT_GE(wm_pid, 0);
    if (wm_pid == 0) {
      char *argv[] = {const_cast<char *>("/usr/bin/mwm"), nullptr};
      execv(argv[0], argv);
      // Reached when execv fails. _exit ends the child at once; returning would let a second copy
      // of the test run on.
      _exit(127);
    }
    // Registered before the editor starts, so the handler is in place for the first row. Until
    // walk() sets a name it does nothing.
    std::atexit(ended_while_walking);
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    // The window manager has taken the main shell into its frame.
    ASSERT_TRUE(pump_until([] { return SMOwmVisible == 1 && has_focus_possible(); }, 120000))
        << "mwm did not take the editor in";
    dir = new testkit::TempDir;
  }
  // Tells whether the main shell has been put into a frame. A window manager such as mwm gives a
  // window a new parent, so the shell's window is no longer a direct child of the root. A failed
  // query counts as not yet, and pump_until asks again.
  static bool has_focus_possible() {
    Window root, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Widget shell = XtParent(SMOmain_widget);
    if (!XQueryTree(SMOdisplay, XtWindow(shell), &root, &parent, &kids, &n)) return false;
    if (kids) XFree(kids);
    return parent != root;
  }
  static void TearDownTestSuite() {
    // A walk that ended on a fatal failure leaves its name set. It is emptied here, so that the
    // normal exit of the test program is not reported as the editor ending.
    walking.clear();
    delete dir;
    dir = nullptr;
    if (wm_pid > 0) {
      kill(wm_pid, SIGKILL);   // mwm does not leave on SIGTERM
      // Collects the killed child, so that no zombie is left behind.
      waitpid(wm_pid, nullptr, 0);
    }
  }
  void SetUp() override { smokit::start_recording(); }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }

  static testkit::TempDir *dir;

  // A page file of two pages, the first with two buttons, a live rich text
  // and a menu, opened as File > Open opens it.
  static void open_page_with_objects() {
    SMOmodified = 0;
    SMOrunMenuCode(4);
    ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 40, 40, 160, 80), 1);
    // A newly drawn object is the last of the array, so it is named through index SMOtotalObjs - 1
    // right after it is drawn. The rows find the objects by these names.
    SMOsetPropValue(SMOobj[SMOtotalObjs - 1], SMOpropTagToIndex(SMOobj[SMOtotalObjs - 1], TAG_NAME), "One");
    ASSERT_EQ(editkit::draw(SMO_CLASS_BUTTON, 300, 90, 380, 120), 1);
    SMOsetPropValue(SMOobj[SMOtotalObjs - 1], SMOpropTagToIndex(SMOobj[SMOtotalObjs - 1], TAG_NAME), "Two");
    ASSERT_EQ(editkit::draw(SMO_CLASS_LIVETEXT, 40, 200, 260, 300), 1);
    SMOsetPropValue(SMOobj[SMOtotalObjs - 1], SMOpropTagToIndex(SMOobj[SMOtotalObjs - 1], TAG_NAME), "Rich");
    // The fourth object. With the background the page then holds five, the number the first row
    // expects to find unchanged after Cancel.
    ASSERT_EQ(editkit::draw(SMO_CLASS_MENU, 400, 200, 520, 240), 1);
    SMOsetPropValue(SMOobj[SMOtotalObjs - 1], SMOpropTagToIndex(SMOobj[SMOtotalObjs - 1], TAG_NAME), "Menu1");
    ASSERT_EQ(SMOCreateNewPage(SMOdisplay, "Second"), 1);
    SMOsetPage(0);
    // Page 0 is made current before the save. The name is passed without an extension and read
    // back as walk.smt, which is also the path that the File > Save row removes and waits for.
    ASSERT_EQ(SMOPutSmoFile(dir->file("walk").c_str(), 11), 1);
    ASSERT_EQ(SMOGetSmoFile(dir->file("walk.smt").c_str(), 11), 1);
    // A file opens on its last page; the walk starts on the first.
    SMOsetPage(0);
    SMOreset_page_sense();
    // Building and switching pages may count as changes. Cleared here, so that a save question
    // appears in the rows that set the flag themselves and not in others.
    SMOmodified = 0;
    pump(200);
  }

  // Walks the rows one by one; each prints what it showed.
  static void walk(const std::string &page, const std::vector<Row> &rows) {
    for (const Row &row : rows) {
      SCOPED_TRACE(row.name);
      // Set before the set-up runs, so an exit during the set-up is reported under this row too.
      walking = page + ": " + row.name;
      if (row.set_up) row.set_up();
      pump(50);
      std::vector<Step> steps = flat(row.steps);
      const std::vector<Step> tail = answers();
      // The Help menu check goes to the end of the same script, so a row is not finished until the
      // editor has answered it.
      steps.insert(steps.end(), tail.begin(), tail.end());
      const std::size_t total = steps.size();
      {
        // The patience is a guard against a step that never comes true (a
        // hang), counted in tries: a busy machine only makes it slower.
        dlgkit::Script script(steps, rescue, 2400);
        // A script that does not get to its end stops this walk here, and its remaining rows are
        // not run. A script that ended early is only recorded on the next line, and the walk goes
        // on with the next row.
        ASSERT_TRUE(pump_until([&] { return script.reached() == total; }, 600000)) << "stuck in " << row.name;
        EXPECT_TRUE(script.finished()) << row.name << " stopped at step " << script.reached();
      }
      // A dialog that was closed but left the editor locked, or a question still open, is charged
      // to the row that caused it and not to the next.
      EXPECT_FALSE(SMOAppLocked) << row.name;
      EXPECT_FALSE(question_up()) << row.name;
      std::printf("walked %s: %s | status: %s\n", page.c_str(), row.name.c_str(), field(SMO_W_STATUS_AREA).c_str());
      std::fflush(stdout);
    }
    walking.clear();
  }
};
testkit::TempDir *EditorWalk::dir = nullptr;

// The rows of the menu bar, the ribbon and the pop-ups on a page with
// objects.
std::vector<Row> rows_with_objects(testkit::TempDir &dir) {
  // The rows run in this order and lean on it. Copy fills the buffer that Paste uses, and Cut
  // removes what Paste added. Save As makes other.smt the current file, the name that the Delete
  // question must then show. The order rows follow One from the top to index 1, to 2 and back to
  // 1.
  const std::string walk_file = dir.file("walk.smt"), other_file = dir.file("other.smt");
  // Filled in by a row's set-up and read by its steps, hence shared and not copied into each.
  // Several rows can use the same counter because each sets it again before its own steps run.
  auto count = std::make_shared<int>(0);
  auto page = std::make_shared<int>(0);
  std::vector<Row> rows = {
      // ---- File
      {"File > New: the save question, Cancel", [] { SMOmodified = 1; },
       {choose({"File", "New"}), asked("Save file", "Cancel"),
        {until([] { return SMOtotalObjs == 5 && SMOmodified; })}}},
      {"File > Open...: the file selection, Cancel", [] { SMOmodified = 0; },
       {choose({"File", "Open..."}), file_selection("Open", "")}},
      {"File > Save: the named file written", [walk_file] { std::remove(walk_file.c_str()); },
       {choose({"File", "Save"}), {until([walk_file] { return access(walk_file.c_str(), F_OK) == 0; })}}},
      {"File > Save As...: the file selection, a new name, OK", nullptr,
       {choose({"File", "Save As..."}), file_selection("Save As", other_file),
        {until([other_file] { return access(other_file.c_str(), F_OK) == 0 && other_file == SMOtitle; })}}},
      {"File > Delete: the question, No", nullptr,
       {choose({"File", "Delete"}), asked("Delete File: " + other_file, "No"),
        {until([other_file] { return access(other_file.c_str(), F_OK) == 0; })}}},
      {"File > Set Path From File...: the file selection, Cancel", nullptr,
       {choose({"File", "Set Path From File..."}), file_selection("Set Path From File", "")}},
      {"File > Exit: the save question, Cancel", [] { SMOmodified = 1; },
       {choose({"File", "Exit"}), asked("Save file", "Cancel")}},
      // ---- Edit
      {"Edit > Copy", [] { select("One"); },
       {choose({"Edit", "Copy"}), {until([] { return SMOpaste_buffer && XtIsSensitive(SMOwidgets[16]); })}}},
      {"Edit > Paste", [count] { *count = SMOtotalObjs; },
       {choose({"Edit", "Paste"}), {until([count] { return SMOtotalObjs == *count + 1; })}}},
      {"Edit > Cut (the pasted copy)",
       [count] {
         *count = SMOtotalObjs;
         // The pasted copy is the last object and is selected by index. Looking it up by name
         // could find the object it was copied from.
         SMOUnselectAll();
         int last = SMOtotalObjs - 1;
         SMOselect = last;
         SMOselectObj(&last, 1);
         enable_OCC(1);
       },
       {choose({"Edit", "Cut"}), {until([count] { return SMOtotalObjs == *count - 1; })}}},
      {"Edit > Clear: the question, Yes",
       [count] {
         // Adds an object straight from the paste buffer, so that Clear takes away this copy. The
         // count is read after it, so the check for one less brings the page back to what it was.
         SMOpaste();
         *count = SMOtotalObjs;
         // The question must come up for the row to answer it, so the confirm option is switched
         // on here whatever it was before.
         SMOconfirm_clear = 1;
       },
       {choose({"Edit", "Clear"}), asked("Clear Selected Objects?", "Yes"),
        {until([count] { return SMOtotalObjs == *count - 1; })}}},
      // ---- Page
      {"Page > New Page...: the page-name dialog, a name, Ok", nullptr,
       {choose({"Page", "New Page..."}), {shows("New Page"), act([] {
          // The text goes straight into the dialog's field instead of being typed, which does not
          // depend on the keyboard focus. The file began with two pages, so the new one makes
          // three, and with pages counted from 0 it is current as number 2.
          XmTextFieldSetString(SMOwidgets[SMO_W_PN_TXT], const_cast<char *>("Walked"));
        }), press("New Page", "Ok"), gone("New Page"), until([] { return SMOtotalPags == 3 && SMOpage == 2; })}}},
      {"Page > Previous Page", nullptr, {choose({"Page", "Previous Page"}), {until([] { return SMOpage == 1; })}}},
      {"Page > Next Page", nullptr, {choose({"Page", "Next Page"}), {until([] { return SMOpage == 2; })}}},
      {"Page > Go To Page...: the list, the first page, OK", nullptr,
       {choose({"Page", "Go To Page..."}),
        {shows("Go To Page"), act([] { XmListSelectPos(SMOwidgets[SMO_W_GOTO_LIST], 1, False); }),
         press("Go To Page", "OK"), gone("Go To Page"), until([] { return SMOpage == 0; })}}},
      {"Page > Go To Page...: Cancel", nullptr, {choose({"Page", "Go To Page..."}), shown_then("Go To Page", "Cancel")}},
      {"Page > Page Maintenance...: Close", nullptr,
       {choose({"Page", "Page Maintenance..."}), shown_then("Page Maintenance", "Close")}},
      {"Page > Page Maintenance... > New...: the page-name dialog, Cancel", nullptr,
       {choose({"Page", "Page Maintenance..."}),
        {shows("Page Maintenance"), press("Page Maintenance", "New...")}, shown_then("New Page", "Cancel"),
        shown_then("Page Maintenance", "Close")}},
      {"Page > Page Maintenance... > Rename...: the page-name dialog, Cancel", nullptr,
       {choose({"Page", "Page Maintenance..."}),
        {shows("Page Maintenance"), press("Page Maintenance", "Rename...")}, shown_then("Rename Page", "Cancel"),
        shown_then("Page Maintenance", "Close")}},
      {"Page > Page Maintenance... > Copy...: a copy of the page", [page] { *page = SMOtotalPags; },
       {choose({"Page", "Page Maintenance..."}),
        {shows("Page Maintenance"), press("Page Maintenance", "Copy..."), shows("Copy Page"), act([] {
           XmTextFieldSetString(SMOwidgets[SMO_W_PN_TXT], const_cast<char *>("Copied"));
         }),
         press("Copy Page", "Ok"), gone("Copy Page"), until([page] { return SMOtotalPags == *page + 1; })},
        shown_then("Page Maintenance", "Close")}},
      {"Page > Page Maintenance... > Delete: the current page deleted", [page] { *page = SMOtotalPags; },
       {choose({"Page", "Page Maintenance..."}),
        {shows("Page Maintenance"), press("Page Maintenance", "Delete"),
         until([page] { return SMOtotalPags == *page - 1; })},
        shown_then("Page Maintenance", "Close")}},
      {"Page > Page Maintenance... > Import... > File...: the file selection, Cancel", nullptr,
       {choose({"Page", "Page Maintenance..."}),
        {shows("Page Maintenance"), press("Page Maintenance", "Import..."), shows("Import Pages"),
         press("Import Pages", "File...")},
        file_selection("Open", ""), shown_then("Import Pages", "Close"), shown_then("Page Maintenance", "Close")}},
      {"Page > Background Color...: the colour selector, a colour, Ok", [] { SMOsetPage(0); },
       {choose({"Page", "Background Color..."}),
        {shows("Color"), act([] {
           // Aims inside one cell of the colour grid, with 22 pixels from cell to cell. Column 3
           // and row 1, both from 0, give x = 5 + 66 + 10 = 81 and y = 10 + 22 + 10 = 42. The next
           // step expects index 11, that is 8 + 3, one full row of eight and three more.
           dlgkit::click(XtNameToWidget(CLISelectorDialog(), "basicColors"), 5 + 3 * 22 + 10, 10 + 1 * 22 + 10);
         }),
         until([] { return CLIGetSelection().index == 11; }), press("Color", "Ok"), gone("Color"),
         until([] { return SMOisSet(SMOobj[0], 0); })}}},
      {"Page > Page Name...: the page-name dialog, Cancel", nullptr,
       {choose({"Page", "Page Name..."}), shown_then("Page Name", "Cancel")}},
      // ---- Object
      {"Object > Align > Align Left", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Align Left"}), {until([] { return named("One")->x == named("Two")->x; })}}},
      {"Object > Align > Align Right", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Align Right"}), {until([] {
          // Right edges are compared, not x, since the two buttons have different widths and their
          // left sides stay apart.
          return named("One")->x + named("One")->width == named("Two")->x + named("Two")->width;
        })}}},
      {"Object > Align > Align Top", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Align Top"}), {until([] { return named("One")->y == named("Two")->y; })}}},
      {"Object > Align > Align Bottom", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Align Bottom"}), {until([] {
          return named("One")->y + named("One")->height == named("Two")->y + named("Two")->height;
        })}}},
      {"Object > Align > Center Horizontally", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Center Horizontally"}), {until([] {
          return near(named("One")->x + named("One")->width / 2, named("Two")->x + named("Two")->width / 2);
        })}}},
      {"Object > Align > Center Vertically", [] { scatter(); select_both(); },
       {choose({"Object", "Align", "Center Vertically"}), {until([] {
          return near(named("One")->y + named("One")->height / 2, named("Two")->y + named("Two")->height / 2);
        })}}},
      {"Object > Order > Bring To Front", [] { select("One"); },
       {choose({"Object", "Order", "Bring To Front"}),
        {until([] { return index_of("One") == SMOtotalObjs - 1 && SMOselect == SMOtotalObjs - 1; })}}},
      {"Object > Order > Send To Back", [] { select("One"); },
       {choose({"Object", "Order", "Send To Back"}), {until([] { return index_of("One") == 1 && SMOselect == 1; })}}},
      {"Object > Order > Move Up", [] { select("One"); },
       {choose({"Object", "Order", "Move Up"}), {until([] { return index_of("One") == 2 && SMOselect == 2; })}}},
      {"Object > Order > Move Down", [] { select("One"); },
       {choose({"Object", "Order", "Move Down"}), {until([] { return index_of("One") == 1 && SMOselect == 1; })}}},
      // ---- Options
      {"Options > Full Screen: the view, the window manager's Close", [] { SMOUnselectAll(); },
       {choose({"Options", "Full Screen"}), full_screen_and_back()}},
      {"Options > Hide Tools: said in the status line", nullptr,
       {choose({"Options", "Hide Tools"}), {status_says("Hide Tools: not available")}}},
      {"Options > Grid...: the grid dialog, Cancel", nullptr, {choose({"Options", "Grid..."}), shown_then("Grid", "Cancel")}},
      {"Options > Grid...: the grid dialog, OK", nullptr, {choose({"Options", "Grid..."}), shown_then("Grid", "OK")}},
      {"Options > Display Size...: the dialog, Cancel", nullptr,
       {choose({"Options", "Display Size..."}), shown_then("Display Size", "Cancel")}},
      option_toggle("Confirm Clear", SMO_W_OPT_CONFIRM, &SMOconfirm_clear),
      option_toggle("Confirm Clear", SMO_W_OPT_CONFIRM, &SMOconfirm_clear),
      option_toggle("Save Settings", SMO_W_OPT_SAVESET, &SMOsave_settings),
      option_toggle("Save Settings", SMO_W_OPT_SAVESET, &SMOsave_settings),
      option_toggle("Cross Platform Authoring", SMO_W_OPT_COMPAT, &SMO_COMPATMODE),
      option_toggle("Cross Platform Authoring", SMO_W_OPT_COMPAT, &SMO_COMPATMODE),
      // ---- Help
      {"Help > Overview...: the help viewer, Exit", nullptr,
       {choose({"Help", "Overview..."}),
        {until([] { return help_dialog() && visible(help_dialog()); }),
         act([] { click_on(XtNameToWidget(help_dialog(), "Exit_btn")); }),
         until([] { return !visible(help_dialog()); })}}},
      {"Help > About...: the help viewer, Exit", nullptr,
       {choose({"Help", "About..."}),
        {until([] { return help_dialog() && visible(help_dialog()); }),
         act([] { click_on(XtNameToWidget(help_dialog(), "Exit_btn")); }),
         until([] { return !visible(help_dialog()); })}}},
      // ---- Ribbon
      {"Ribbon Next", [] { SMOsetPage(0); }, {ribbon(SMO_W_RB_NEXT), {until([] { return SMOpage == 1; })}}},
      {"Ribbon Prev", nullptr, {ribbon(SMO_W_RB_PREV), {until([] { return SMOpage == 0; })}}},
      {"Ribbon GoTo: the go-to dialog, Cancel", nullptr, {ribbon(SMO_W_RB_GOTO), shown_then("Go To Page", "Cancel")}},
      {"Ribbon Pages: the page dialog, Close", nullptr,
       {ribbon(SMO_W_RB_PAGEMNT), shown_then("Page Maintenance", "Close")}},
      {"Ribbon New: the page-name dialog, Cancel", nullptr, {ribbon(SMO_W_RB_NEWPAGE), shown_then("New Page", "Cancel")}},
      {"Ribbon Tools > Keyboard: the tool chosen", nullptr,
       {ribbon(SMO_W_RB_TOOLS), pick("Keyboard"), {status_says("Tool: Keyboard"), until([] {
          // The status line and the current type are both checked, so the word alone does not pass
          // for a changed tool. The row leaves the tool chosen; the next one clears SMOdrawMode
          // before it selects objects.
          return SMOcurrTyp == SMO_CLASS_KEYBOARD;
        })}}},
      {"Ribbon Align > Align Top", [] { SMOdrawMode = 0; scatter(); select_both(); },
       {ribbon(SMO_W_RB_ALIGN), pick("Align Top"), {until([] { return named("One")->y == named("Two")->y; })}}},
      {"Ribbon Order > Bring To Front", [] { select("One"); },
       {ribbon(SMO_W_RB_ORDER), pick("Bring To Front"),
        {until([] { return index_of("One") == SMOtotalObjs - 1 && SMOselect == SMOtotalObjs - 1; })}}},
      {"Ribbon Copy", [] { select("Two"); }, {ribbon(SMO_W_RB_COPY), {until([] { return SMOpaste_buffer != nullptr; })}}},
      {"Ribbon Paste", [count] { *count = SMOtotalObjs; },
       {ribbon(SMO_W_RB_PASTE), {until([count] { return SMOtotalObjs == *count + 1; })}}},
      {"Ribbon Cut (the pasted copy)",
       [count] {
         *count = SMOtotalObjs;
         // As with Edit > Cut, the copy is taken by its index at the end of the array, so the
         // original stays for the rows that follow.
         SMOUnselectAll();
         int last = SMOtotalObjs - 1;
         SMOselect = last;
         SMOselectObj(&last, 1);
         enable_OCC(1);
       },
       {ribbon(SMO_W_RB_CUT), {until([count] { return SMOtotalObjs == *count - 1; })}}},
      {"Ribbon Full: the view, the window manager's Close", [] { SMOUnselectAll(); },
       {ribbon(SMO_W_RB_FULLSCR), full_screen_and_back()}},
      {"Ribbon Hide: said in the status line", nullptr,
       {ribbon(SMO_W_RB_HIDE), {status_says("Hide Tools: not available")}}},
      {"Ribbon Grid: the grid dialog, Cancel", nullptr, {ribbon(SMO_W_RB_GRID), shown_then("Grid", "Cancel")}},
      // ---- Pop-ups of the objects
      {"Pop-up of a button > Properties...: the property list, Close", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Two"); }), pick("Properties..."), shown_then("Properties", "Close")}},
      {"Pop-up of the rich text > Object Type...: said in the status line", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Rich"); }), pick("Object Type..."), {status_says("Object type: not available")}}},
      {"Pop-up of the rich text > Block Style...: said in the status line", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Rich"); }), pick("Block Style..."), {status_says("Block style: not available")}}},
      {"Pop-up of the rich text > Input Style...: the input-style dialog, Cancel", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Rich"); }), pick("Input Style..."), shown_then("Input Style", "Cancel")}},
      {"Pop-up of the rich text > Properties...: the property list, Close", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Rich"); }), pick("Properties..."), shown_then("Properties", "Close")}},
      {"Pop-up of the menu > Menu Styles...: the style dialog, Cancel", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Menu1"); }), pick("Menu Styles..."), shown_then("Menu Styles", "Cancel")}},
      {"Pop-up of the menu > Menu Design...: the design dialog, Cancel", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Menu1"); }), pick("Menu Design..."), shown_then("Menu Design", "Cancel")}},
      {"Pop-up of the menu > Block Style...: said in the status line", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Menu1"); }), pick("Block Style..."), {status_says("Block style: not available")}}},
      {"Pop-up of the menu > Properties...: the property list, Close", [] { SMOUnselectAll(); },
       {popup_at([] { return middle_of("Menu1"); }), pick("Properties..."), shown_then("Properties", "Close")}},
      {"Pop-up of two selected > Properties...: the shared property list, Close", [] { select_both(); },
       {popup_at([] { return middle_of("One"); }), pick("Properties..."),
        {shows("Properties"), until([] { return label_of(SMOwidgets[SMO_W_PL_OBJECT]) == "Object: several selected"; }),
         press("Properties", "Close"), gone("Properties")}}},
      {"Third button on the empty page: no pop-up (the page has no property menu)", [] { SMOUnselectAll(); },
       no_popup_at([] { return editkit::on_screen(700, 600); })},
  };
  return rows;
}

// Every tool of the Tools menu chosen, and the Properties menu's entries for
// the last (its class's entries and the property list).
std::vector<Row> tool_rows() {
  // The paths are read from the menu itself, so a tool added to it is walked without a change
  // here. The editor must be running when this is called, and the table holds what the menu shows
  // at that moment.
  std::vector<Row> rows;
  Widget pane = SMOwidgets[SMO_W_TOOLS_PANE];
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(pane, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; ++i) {
    Widget k = kids[i];
    // Leaves out entries that are not shown and those without a text, such as separators; neither
    // could be found by label and clicked.
    if (!XtIsManaged(k) || label_of(k).empty()) continue;
    Widget sub = nullptr;
    // Asked of cascade buttons, which are the ones that have a submenu. For a plain entry sub
    // stays null and the path ends at the entry itself; submenus are followed one level down.
    if (XmIsCascadeButton(k)) XtVaGetValues(k, XmNsubMenuId, &sub, nullptr);
    std::vector<std::vector<std::string>> paths;
    if (sub) {
      WidgetList entries = nullptr;
      Cardinal m = 0;
      XtVaGetValues(sub, XmNchildren, &entries, XmNnumChildren, &m, nullptr);
      for (Cardinal j = 0; j < m; ++j)
        if (!label_of(entries[j]).empty()) paths.push_back({"Tools", label_of(k), label_of(entries[j])});
    } else {
      paths.push_back({"Tools", label_of(k)});
    }
    for (const auto &p : paths) {
      std::string name;
      // Joins the labels for the row's name: {"Tools", "Menu"} becomes "Tools > Menu". The status
      // line is then expected to name the last label.
      for (const std::string &s : p) name += (name.empty() ? "" : " > ") + s;
      rows.push_back({name + ": the tool chosen", nullptr,
                      {choose(p), {status_says("Tool: " + p.back())}}});
    }
  }
  // The Properties menu follows the last tool chosen: walk it for the Menu
  // tool, whose class has entries of its own; with no object selected
  // those have no object to act on and say so.
  rows.push_back({"Tools > Menu: the tool chosen", nullptr, {choose({"Tools", "Menu"}), {status_says("Tool: Menu")}}});
  for (const char *entry : {"Menu Styles...", "Menu Design...", "Block Style..."})
    rows.push_back({std::string("Properties > ") + entry + ": said in the status line (no object selected)", nullptr,
                    {choose({"Properties", entry}), {status_says("This property has no editor")}}});
  rows.push_back({"Properties > Properties...: the property list, Close", nullptr,
                  {choose({"Properties", "Properties..."}), shown_then("Properties", "Close")}});
  // Puts the pointer back as the last row, so that the walk that follows does not start with a
  // drawing tool in hand.
  rows.push_back({"Tools > Select: the pointer again", nullptr, {choose({"Tools", "Select"}), {status_says("Tool: Select")}}});
  return rows;
}

// The rows of a new page: what needs an object, a file or another page is
// greyed; the rest works as on a page with objects.
std::vector<Row> rows_on_a_new_page(testkit::TempDir &dir) {
  // The greyed rows come first, while the page is empty and has no file. Paste then adds an
  // object, Save As gives the page its file and makes File > Save sensitive, and the last row can
  // use Save, which the first row found greyed.
  const std::string saved = dir.file("fresh.smt");
  // Read by the Paste row, which takes its object from the buffer filled on the earlier page. The
  // copy has to outlive File > New for that row to pass.
  auto count = std::make_shared<int>(0);
  return {
      {"File > Save: greyed", nullptr, {greyed({"File", "Save"})}},
      {"File > Delete: greyed", nullptr, {greyed({"File", "Delete"})}},
      {"Edit > Cut: greyed", nullptr, {greyed({"Edit", "Cut"})}},
      {"Edit > Copy: greyed", nullptr, {greyed({"Edit", "Copy"})}},
      {"Edit > Clear: greyed", nullptr, {greyed({"Edit", "Clear"})}},
      {"Page > Next Page: greyed", nullptr, {greyed({"Page", "Next Page"})}},
      {"Page > Previous Page: greyed", nullptr, {greyed({"Page", "Previous Page"})}},
      {"Page > Go To Page...: greyed", nullptr, {greyed({"Page", "Go To Page..."})}},
      {"Object > Align: greyed", nullptr, {greyed({"Object", "Align", "Align Left"})}},
      {"Object > Order: greyed", nullptr, {greyed({"Object", "Order", "Bring To Front"})}},
      {"Ribbon Prev, Next, GoTo, Align, Order, Cut, Copy: greyed", nullptr,
       {ribbon_greyed(SMO_W_RB_PREV), ribbon_greyed(SMO_W_RB_NEXT), ribbon_greyed(SMO_W_RB_GOTO),
        ribbon_greyed(SMO_W_RB_ALIGN), ribbon_greyed(SMO_W_RB_ORDER), ribbon_greyed(SMO_W_RB_CUT),
        ribbon_greyed(SMO_W_RB_COPY)}},
      {"File > Open...: the file selection, Cancel", nullptr, {choose({"File", "Open..."}), file_selection("Open", "")}},
      {"File > Set Path From File...: the file selection, Cancel", nullptr,
       {choose({"File", "Set Path From File..."}), file_selection("Set Path From File", "")}},
      {"Page > Page Maintenance...: Close", nullptr,
       {choose({"Page", "Page Maintenance..."}), shown_then("Page Maintenance", "Close")}},
      {"Page > Background Color...: the colour selector, Cancel", nullptr,
       {choose({"Page", "Background Color..."}), shown_then("Color", "Cancel")}},
      {"Page > Page Name...: the page-name dialog, Cancel", nullptr,
       {choose({"Page", "Page Name..."}), shown_then("Page Name", "Cancel")}},
      {"Options > Hide Tools: said in the status line", nullptr,
       {choose({"Options", "Hide Tools"}), {status_says("Hide Tools: not available")}}},
      {"Options > Grid...: the grid dialog, Cancel", nullptr, {choose({"Options", "Grid..."}), shown_then("Grid", "Cancel")}},
      {"Options > Display Size...: the dialog, Cancel", nullptr,
       {choose({"Options", "Display Size..."}), shown_then("Display Size", "Cancel")}},
      {"Options > Full Screen: the view, the window manager's Close", nullptr,
       {choose({"Options", "Full Screen"}), full_screen_and_back()}},
      {"Help > Overview...: the help viewer, Exit", nullptr,
       {choose({"Help", "Overview..."}),
        {until([] { return help_dialog() && visible(help_dialog()); }),
         act([] { click_on(XtNameToWidget(help_dialog(), "Exit_btn")); }),
         until([] { return !visible(help_dialog()); })}}},
      {"Ribbon Pages: the page dialog, Close", nullptr,
       {ribbon(SMO_W_RB_PAGEMNT), shown_then("Page Maintenance", "Close")}},
      {"Ribbon Grid: the grid dialog, Cancel", nullptr, {ribbon(SMO_W_RB_GRID), shown_then("Grid", "Cancel")}},
      {"Ribbon Hide: said in the status line", nullptr,
       {ribbon(SMO_W_RB_HIDE), {status_says("Hide Tools: not available")}}},
      {"Third button on the empty page: no pop-up (the page has no property menu)", nullptr,
       no_popup_at([] { return editkit::on_screen(300, 300); })},
      {"Edit > Paste: the copy from the page before", [count] { *count = SMOtotalObjs; },
       {choose({"Edit", "Paste"}), {until([count] { return SMOtotalObjs == *count + 1; })}}},
      {"File > Save As...: the new page saved, OK", nullptr,
       {choose({"File", "Save As..."}), file_selection("Save As", saved),
        {until([saved] { return access(saved.c_str(), F_OK) == 0 && saved == SMOtitle; }),
         until([] { return XtIsSensitive(SMOwidgets[SMO_W_FILE_SAVE]); })}}},
      {"File > Save: the new page's file written", [saved] { std::remove(saved.c_str()); },
       {choose({"File", "Save"}), {until([saved] { return access(saved.c_str(), F_OK) == 0; })}}},
  };
}

// One test and not several, since the second half needs what the first leaves behind: the paste
// buffer, and a page with changes that File > New can drop.
TEST_F(EditorWalk, EveryEntryOnAPageWithObjectsAndOnANewPage) {
  ASSERT_NO_FATAL_FAILURE(open_page_with_objects());
  walk("page with objects", rows_with_objects(*dir));
  // The tool table is built here, after the walk above has finished, so it reads the menu as those
  // rows left it.
  walk("page with objects", tool_rows());

  // File > New from the opened page, the changes let go.
  walk("page with objects", {{"File > New: the save question, No", [] { SMOmodified = 1; },
                              {choose({"File", "New"}), asked("Save file", "No"),
                               {until([] { return SMOtotalObjs <= 1 && std::string(SMOtitle) == "untitled"; })}}}});
  walk("new page", rows_on_a_new_page(*dir));
  // The same tools once more, now on the page that the rows before have filled and saved. The
  // table is built anew, and its Properties rows again need that no object is selected.
  walk("new page", tool_rows());
  SMOmodified = 0;
}

}  // namespace
