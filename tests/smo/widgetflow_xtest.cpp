// End to end inside the run time: for each widget family a page file from
// the test page writer, a QD flow that shows it with a display icon, loops
// on the object icon's event wait logging "@_OBJECT_EVENT", "@_OBJECT_NAME"
// and "@_OBJECT_DATA", reads properties back with the get verb and saves
// every variable with a save icon; xdotool clicks and types as a person
// would, and the test reads the saved file.
#include "tests/core/qdflow.h"
// After the harness (it includes gtest before Xlib).
#include <Xm/List.h>
#include <Xm/Text.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smotags.h"
#include "smo/smowidgets.h"
#include "tests/smo/pagekit.h"
#include "tests/support/pagewriter.h"

namespace pw = pagewriter;
using pagekit::find;
using pagekit::read_saved;

namespace {

constexpr std::uint16_t T_GROUP = 6, T_LOOP_INDEX = 2, T_LOOP_END = 102, T_DISPLAY = 1, T_WINDOW = 120,
                        T_EVENTS = 36, T_GET = 34, T_SAVE = 53, T_PAUSE = 85;
constexpr std::uint16_t LOOP_FLAGS = 0x0012;

// An object placed in pixels of the display, its data "d-" and its name.
pw::Object object(const std::string &cls, const std::string &name, int x, int y, int w, int h,
                  std::vector<pw::Value> props = {}) {
  pw::Object o = pw::placed(cls, name, x, y, w, h, std::move(props));
  o.props.push_back(pw::text(TAG_DATA, "d-" + name));
  return o;
}

// The page on light grey, in a file of its name.
std::string page_file(const std::string &page, const std::vector<pw::Object> &objects) {
  return pagekit::page_file(page + ".smt", page, 0xE000, 0xE000, 0xE000, objects);
}

struct Get {
  std::string object, property, variable;
};

// The flow: a run window, the page, a probe where the person starts, the
// event loop of `events` waits, the gets, a pause, a probe and the save.
// The waits' time-out is a guard against an event that never comes, unless
// a test means the wait to run out.
Flow page_flow(const std::string &path, const std::string &page, int events, const std::vector<Get> &gets,
               const std::string &saved, const std::string &timeout = "60", const std::string &pause = "") {
  Flow f;
  int last = f.add(T_WINDOW, {T("100,100,600,400"), T(""), T("Widgets"), T(""), T("WHITE"), T("pagewin")});
  auto chain = [&](int icon) {
    f[last].next = static_cast<std::uint16_t>(icon);
    last = icon;
  };
  chain(f.variable("@NAME", "'Ann'"));
  chain(f.variable("@LOG", "''"));
  chain(f.variable("@I", "0"));
  chain(f.add(T_DISPLAY, {W(235), T(path), T("0,0"), T(page)}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "act";
  const int loop = f.add(T_GROUP, {});
  chain(loop);
  f[loop].flags = LOOP_FLAGS;
  const int index = f.add(T_LOOP_INDEX, {T("@I"), T(std::to_string(events)), W(264)});
  const int wait = f.add(T_EVENTS, {W(261), T(timeout)});
  const int log = f.variable("@LOG", "@LOG & @_OBJECT_EVENT & '|' & @_OBJECT_NAME & '|' & @_OBJECT_DATA & ';'");
  const int end = f.add(T_LOOP_END, {});
  f[loop].child = static_cast<std::uint16_t>(index);
  f[index].next = static_cast<std::uint16_t>(wait);
  f[wait].next = static_cast<std::uint16_t>(log);
  f[log].next = static_cast<std::uint16_t>(end);
  f[end].alt = static_cast<std::uint16_t>(index);
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "waited";
  if (!pause.empty()) chain(f.add(T_PAUSE, {T(pause)}));
  for (const Get &g : gets) chain(f.add(T_GET, {T("Object"), T(g.object), T(g.property), T(g.variable)}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "look";
  chain(f.add(T_SAVE, {T(saved), W(0), T("")}));
  return f;
}

// Screen position of x, y in a widget's window.
std::vector<std::string> on(Widget w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(XtDisplay(w), XtWindow(w), DefaultRootWindow(XtDisplay(w)), x, y, &rx, &ry, &child);
  return {std::to_string(rx), std::to_string(ry)};
}
std::vector<std::string> middle(Widget w) {
  Dimension width = 0, height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  return on(w, width / 2, height / 2);
}

// The person's steps, one xdotool command each, in a child process.
using Steps = std::vector<std::vector<std::string>>;
pid_t later(const Steps &steps) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const auto &s : steps) {
    if (s.size() == 2 && s[0] == "sleep") {
      usleep(static_cast<useconds_t>(std::atof(s[1].c_str()) * 1e6));
      continue;
    }
    rwh::xdo(s);
  }
  _exit(0);
}
std::vector<std::string> click_at(const std::vector<std::string> &at, const std::string &repeat = "1") {
  return {"mousemove", at[0], at[1], "sleep", "0.2", "click", "--repeat", repeat, "--delay", "80", "1"};
}

struct Outcome {
  std::map<std::string, std::string> vars;
  double waited = 0;
};

Outcome run_page(const Flow &flow, const std::string &saved,
             const std::function<pid_t(RunWindow &)> &act, const std::function<void(RunWindow &)> &look = {}) {
  Outcome r;
  pid_t pid = -1;
  auto start = std::chrono::steady_clock::now();
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    if (name == "act") {
      CV_FlushQueue();
      pid = act ? act(w) : -1;
      start = std::chrono::steady_clock::now();
    } else if (name == "waited") {
      r.waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } else if (name == "look" && look) {
      look(w);
    }
  };
  run_course(flow, "widgets.qd");
  rwh::probe() = nullptr;
  rwh::reap(pid);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  r.vars = read_saved(saved);
  return r;
}

TEST(WidgetFlow, ButtonsTogglesAndRadioGroups) {
  const std::string path = page_file(
      "Buttons",
      {object("Button", "go", 20, 20, 120, 40,
              {pw::boolean(TAG_BUTTON1_UP, true), pw::text(TAG_LABEL, "Go"), pw::text(TAG_TARGET_COMMAND, "Save Variable"),
               pw::text(TAG_TARGET_OBJECT, "VARS")}),
       object("Variable", "vars", 0, 0, 0, 0),
       object("Toggle", "tog", 20, 80, 120, 40, {pw::boolean(TAG_BUTTON1_UP, true), pw::text(TAG_LABEL, "Tog")}),
       object("Radio", "r1", 200, 20, 120, 40,
              {pw::text(4204, "G"), pw::boolean(TAG_SET, true), pw::text(TAG_LABEL, "first")}),
       object("Radio", "r2", 200, 80, 120, 40, {pw::text(4204, "g"), pw::text(TAG_LABEL, "second")})});
  const std::string saved = rwh::tmp().file("buttons.var");
  Flow f = page_flow(path, "buttons", 3,
                     {{"vars", "Command", "@CMD"}, {"tog", "Set", "@TOG"}, {"r1", "Set", "@RA"},
                      {"r2", "Set", "@RB"}, {"r2", "Label", "@LB"}},
                     saved);
  Outcome r = run_page(f, saved, [](RunWindow &w) -> pid_t {
    SmoObject *go = find(w, "go"), *tog = find(w, "tog"), *a = find(w, "r2");
    if (!go || !tog || !a) return -1;
    // go; the second radio button twice (it stays on); the toggle on and off
    return later({click_at(middle(go->widgets[0])), {"sleep", "0.4"}, click_at(middle(a->widgets[0])),
                  {"sleep", "0.6"}, click_at(middle(a->widgets[0])), {"sleep", "0.6"},
                  click_at(middle(tog->widgets[0])), {"sleep", "0.6"}, click_at(middle(tog->widgets[0]))});
  });
  EXPECT_EQ(r.vars["@LOG"], "Button1Up|go|d-go;Button1Up|tog|d-tog;Button1Up|tog|d-tog;");
  EXPECT_EQ(r.vars["@CMD"], "Save Variable");
  EXPECT_EQ(r.vars["@TOG"], "FALSE");
  EXPECT_EQ(r.vars["@RA"], "False");
  EXPECT_EQ(r.vars["@RB"], "True");
  EXPECT_EQ(r.vars["@LB"], "second");
}

TEST(WidgetFlow, TypingIntoTextFields) {
  const std::string path = page_file(
      "Texts", {object("MotifText", "field", 20, 20, 200, 36,
                       {pw::word(TAG_EDIT_MODE, 6114), pw::boolean(4064, true), pw::boolean(4048, true)}),
                object("MotifText", "short", 20, 80, 200, 36,
                       {pw::word(TAG_EDIT_MODE, 6114), pw::boolean(4064, true), pw::boolean(4048, true),
                        pw::u8(TAG_MAX_LENGTH, 3)}),
                object("ScrolledMotifText", "shown", 260, 20, 240, 120, {pw::text(TAG_VALUE, "Dear @NAME, hello")})});
  const std::string saved = rwh::tmp().file("texts.var");
  Flow f = page_flow(path, "Texts", 8, {{"field", "Value", "@F"}, {"short", "Value", "@S"}, {"shown", "Value", "@V"}},
                     saved);
  std::string shown;
  Outcome r = run_page(
      f, saved,
      [&](RunWindow &w) -> pid_t {
        SmoObject *field = find(w, "field"), *sh = find(w, "short"), *v = find(w, "shown");
        if (!field || !sh || !v) return -1;
        char *t = XmTextGetString(v->widgets[1]);
        shown = t;
        XtFree(t);
        return later({click_at(on(field->widgets[0], 20, 15)), {"type", "--delay", "60", "abc"},
                      {"key", "Return"}, {"sleep", "0.3"}, click_at(on(sh->widgets[0], 20, 15)),
                      {"type", "--delay", "60", "abcd"}});
      });
  EXPECT_EQ(shown, "Dear Ann, hello");
  EXPECT_EQ(r.vars["@LOG"],
            "Changed|field|d-field;Changed|field|d-field;Changed|field|d-field;Enter|field|d-field;"
            "Changed|short|d-short;Changed|short|d-short;Changed|short|d-short;Enter|short|d-short;");
  EXPECT_EQ(r.vars["@F"], "abc");
  EXPECT_EQ(r.vars["@S"], "abcd");
  EXPECT_EQ(r.vars["@V"], "Dear @NAME, hello");   // the stored reference
}

TEST(WidgetFlow, ListSelectionAndDoubleClick) {
  const std::string path = page_file(
      "Lists", {object("List", "lst", 20, 20, 200, 150,
                       {pw::text(TAG_ITEMS, "one;two;three"), pw::boolean(4065, true), pw::boolean(4066, true)})});
  const std::string saved = rwh::tmp().file("lists.var");
  // The first wait ends at the first selection; its values are read at once.
  Flow f = page_flow(path, "Lists", 1, {{"lst", "Selected Items", "@S1"}, {"lst", "Selected Position", "@P1"}},
                     saved);
  Outcome r = run_page(f, saved, [](RunWindow &w) -> pid_t {
    SmoObject *l = find(w, "lst");
    if (!l) return -1;
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XmListPosToBounds(l->widgets[1], 2, &x, &y, &width, &height);
    return later({click_at(on(l->widgets[1], x + 10, y + height / 2))});
  });
  EXPECT_EQ(r.vars["@LOG"], "Select|lst|d-lst;");
  EXPECT_EQ(r.vars["@S1"], "two");
  EXPECT_EQ(r.vars["@P1"], "2");

  // The two presses of the double click come from one xdotool run 80 ms
  // apart, but a busy machine may hold xdotool back between them: the
  // list's double-click interval, taken from the display when the list is
  // made, is widened for this page so that they still count as one.
  int nodes = 0;
  CliNodeInfo **node = CLIGetNodeInfoList(&nodes);
  ASSERT_GT(nodes, 0);
  const int multi_click = XtGetMultiClickTime(node[0]->display);
  for (int i = 0; i < nodes; ++i) XtSetMultiClickTime(node[i]->display, 10000);
  const std::string saved2 = rwh::tmp().file("lists2.var");
  Flow g = page_flow(path, "Lists", 2, {{"lst", "Selected Items", "@S2"}, {"lst", "Selected Position", "@P2"}},
                     saved2);
  r = run_page(g, saved2, [](RunWindow &w) -> pid_t {
    SmoObject *l = find(w, "lst");
    if (!l) return -1;
    Position x = 0, y = 0;
    Dimension width = 0, height = 0;
    XmListPosToBounds(l->widgets[1], 3, &x, &y, &width, &height);
    return later({click_at(on(l->widgets[1], x + 10, y + height / 2), "2")});
  });
  node = CLIGetNodeInfoList(&nodes);
  for (int i = 0; i < nodes; ++i) XtSetMultiClickTime(node[i]->display, multi_click);
  EXPECT_EQ(r.vars["@LOG"], "Select|lst|d-lst;DefaultAction|lst|d-lst;");
  EXPECT_EQ(r.vars["@S2"], "three");
  EXPECT_EQ(r.vars["@P2"], "3");
}

TEST(WidgetFlow, TimersOnTheFlowsClock) {
  const std::string path = page_file(
      "Timers", {object("Time", "down", 0, 0, 0, 0, {pw::word(4167, 6015), pw::short_text(4166, 12, "0:02")}),
                 object("Time", "up", 0, 0, 0, 0, {pw::word(4167, 6016)})});
  const std::string saved = rwh::tmp().file("timers.var");
  Flow f = page_flow(path, "Timers", 1, {{"up", "Time", "@UP"}}, saved, "60", "1.5");
  // The count-up object's ticks as its time-outs fire, through the wait
  // and the pause after it.
  static const SmoObject *down, *up;
  static int ticks;
  down = up = nullptr;
  ticks = 0;
  int ticks_seen = -1;
  xtimers::on_fire() = [](const xtimers::Timer &t) {
    if (t.proc == TimTimeout && t.data == up) ++ticks;
  };
  Outcome r = run_page(
      f, saved,
      [](RunWindow &w) -> pid_t {
        down = find(w, "down");
        up = find(w, "up");
        return -1;
      },
      [&](RunWindow &) { ticks_seen = ticks; });
  xtimers::on_fire() = nullptr;
  EXPECT_EQ(r.vars["@LOG"], "Timer|down|d-down;");
  // Never well before the count down's two seconds: the toolkit keeps its
  // time-outs on another clock, a millisecond apart from this one.
  EXPECT_GE(r.waited, 1.95);
  std::vector<xtimers::Timer> counted;
  for (const xtimers::Timer &t : xtimers::asked(TimTimeout))
    if (t.data == down || t.data == up) counted.push_back(t);
  ASSERT_FALSE(counted.empty());
  for (const xtimers::Timer &t : counted) EXPECT_EQ(t.interval, t.data == down ? 2000u : 1000u);
  EXPECT_GE(ticks_seen, 2) << "a tick before the count down's end, and one in the pause";
  EXPECT_EQ(r.vars["@UP"], std::to_string(ticks_seen));
}

// Every class of these widgets on one page: each has its window, mapped;
// the timer and the keyboard object have none, and a menu bar's entries
// live in its menus. With RUNSHOW_SCREENSHOT_DIR set the screen is kept.
TEST(WidgetFlow, EveryClassOnOnePage) {
  pw::Object menu = object("Menu", "menu", 0, 0, 300, 30, {pw::text(4298, "TopLevel")});
  auto entry = [](const std::string &name, int level, const std::string &caption) {
    pw::Item it;
    it.name = name;
    it.props = {pw::text(4185, caption), pw::text(4182, std::to_string(level)), pw::text(4119, "True")};
    return it;
  };
  menu.items = {entry("file", 1, "&File"), entry("open", 2, "&Open\\tCtrl+O"), entry("edit", 1, "Edit")};
  const std::string path = page_file(
      "All", {menu,
              object("Button", "b", 20, 50, 100, 36, {pw::text(TAG_LABEL, "Button")}),
              object("Arrow", "ar", 140, 50, 40, 36),
              object("Toggle", "t", 20, 95, 100, 30, {pw::text(TAG_LABEL, "Toggle"), pw::boolean(TAG_SET, true)}),
              object("Radio", "r1", 20, 130, 100, 28, {pw::text(TAG_LABEL, "Radio 1"), pw::boolean(TAG_SET, true)}),
              object("Radio", "r2", 20, 160, 100, 28, {pw::text(TAG_LABEL, "Radio 2")}),
              object("Group", "g", 200, 50, 180, 140, {pw::text(TAG_LABEL, "Group")}),
              object("MotifText", "mt", 20, 200, 170, 34, {pw::text(TAG_VALUE, "MotifText")}),
              object("ScrolledMotifText", "st", 200, 200, 180, 80, {pw::text(TAG_VALUE, "Scrolled\ntext")}),
              object("List", "l", 400, 50, 150, 140, {pw::text(TAG_ITEMS, "Apple;banana;Berry")}),
              object("Combo", "cb", 400, 200, 150, 100,
                     {pw::text(TAG_ITEMS, "Cherry;Apple"), pw::text(4225, "Apple"), pw::u8(TAG_STYLE, 1)}),
              object("Variable", "var", 20, 300, 100, 30, {pw::u8(4196, 1)}),
              object("Keyboard", "kb", 0, 0, 0, 0, {pw::text(4144, "F5")}),
              object("Time", "tm", 0, 0, 0, 0, {pw::word(4167, 6016)})});
  const std::string saved = rwh::tmp().file("all.var");
  Flow f = page_flow(path, "All", 1, {}, saved, "0.2");
  std::vector<std::string> mapped;
  run_page(f, saved, nullptr, [&](RunWindow &w) {
    XSync(w.display, False);
    if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR")) {
      // For a person to look at: the whole screen with the page.
      const int depth = DefaultDepth(w.display, DefaultScreen(w.display));
      rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/widgets-" + std::to_string(depth) + ".png"});
    }
    for (int i = 1; i < w.object_count; ++i) {
      SmoObject *o = w.objects[i];
      const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
      XWindowAttributes wa{};
      const bool viewable = SMOusableWindow(o) && XGetWindowAttributes(w.display, o->window, &wa) &&
                            wa.map_state == IsViewable;
      mapped.push_back(std::string(n ? n : "?") + (viewable ? "+" : "-"));
    }
  });
  EXPECT_EQ(mapped, (std::vector<std::string>{"file-", "open-", "edit-", "menu+", "b+", "ar+", "t+", "r1+", "r2+",
                                              "g+", "mt+", "st+", "l+", "cb+", "var+", "kb-", "tm-"}));
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
