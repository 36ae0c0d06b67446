// The object icon inside the run time: flows change, read and delete
// properties of run windows, of objects and of the System object, and wait
// for object events that xdotool causes the way a person would (clicks,
// pointer crossings), or for their time-out.
#include "tests/icons/rwharness.h"

#include <chrono>
#include <cstdlib>

#include "smo/objicon.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/winobj.h"
#include "tests/support/pagewriter.h"
#include "tests/support/xtimers.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

// Builds a flow icon with code 33 from four text parameters in a fixed order: kind, name,
// property, value. Nothing is changed here; the property is set when run_flow reaches the icon.
// The flow is returned by reference so calls can be chained.
Flow &change(Flow &f, const std::string &kind, const std::string &name, const std::string &prop,
             const std::string &value) {
  return f.add(33, "change", {Flow::text(kind), Flow::text(name), Flow::text(prop), Flow::text(value)});
}
// Same layout as change(), but the fourth text is the variable that receives the property, which a
// test reads back with var() after the run.
Flow &get(Flow &f, const std::string &kind, const std::string &name, const std::string &prop,
          const std::string &var) {
  return f.add(34, "get", {Flow::text(kind), Flow::text(name), Flow::text(prop), Flow::text(var)});
}
// The verb travels as a "slot id=" parameter and the time-out as text in seconds: "0.5" asks for a
// 500 ms timer, while "-1" waits for the event however long it takes. The default verb 261 is the
// one that waits.
Flow &wait_events(Flow &f, const std::string &timeout, int verb = 261) {
  return f.add(36, "events", {"slot id=" + std::to_string(verb), Flow::text(timeout)});
}
Flow &erase(Flow &f, const std::string &kind, const std::string &name) {
  return f.add(35, "delete", {Flow::text(kind), Flow::text(name)});
}

std::string var(const char *name) {
  char buf[256];
  VARTranslateVariable(buf, name, sizeof buf);
  return buf;
}

// The centre of run window n on the screen, and a point well outside it.
std::vector<std::string> centre_of(int n) {
  // Half the stored width and height gives the centre inside the window, such as 200,150 for a
  // 400x300 one. The translation turns that into root coordinates, which xdotool's mousemove
  // expects, and the result is text because it becomes command arguments.
  RunWindow &w = rwins[n];
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), w.attributes.width / 2,
                        w.attributes.height / 2, &x, &y, &child);
  return {std::to_string(x), std::to_string(y)};
}

// A snapshot of the system variables an event icon fills. Tests take it inside a probe, because a
// later icon or the end of the flow may change the variables.
struct Reported {
  std::string event, name, window, data, timeout, usertime;
};
// The values are matched to the members by position, so this order must stay the same as the
// declaration in Reported.
Reported reported() {
  return {rwh::sysvar(SV_OBJECT_EVENT), rwh::sysvar(SV_OBJECT_NAME), rwh::sysvar(SV_OBJECT_WINDOW),
          rwh::sysvar(SV_OBJECT_DATA),  rwh::sysvar(SV_TIMEOUT),     rwh::sysvar(SV_USERTIME)};
}

// Empties the four event variables and the event queue, so that nothing left by an earlier case
// can end a wait or pass for a new report. The time-out and user time variables are left alone.
void clear_reports() {
  for (int row : {SV_OBJECT_EVENT, SV_OBJECT_NAME, SV_OBJECT_WINDOW, SV_OBJECT_DATA}) VARset_sys_var(row, "");
  CV_FlushQueue();
}

TEST(ObjectIcon, AClickOnTheRunWindowIsReportedToTheFlow) {
  struct Case {
    const char *kind, *name;
  } cases[] = {{"Object", "win1"}, {"Class", "Window"}};
  // The same window is addressed once by its own name and once by its class; both must switch the
  // event on.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    clear_reports();
    pid_t pid = -1;
    Reported got;
    // The callback captures this iteration's locals by reference, so it is set anew for each case
    // before the flow runs.
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name == "click") {
        auto at = centre_of(CURRENT_WINDOW);
        // The command runs in the background because the probe must return before the flow can
        // reach the wait. The 0.3 s pause puts the click after the wait has begun.
        pid = rwh::xdo_later({"mousemove", at[0], at[1], "sleep", "0.3", "click", "1"});
      } else {
        got = reported();
      }
    };
    Flow f;
    f.create("win1", "100,100,400,300");
    change(f, c.kind, c.name, "Button1 Up", "True");
    f.probe("click");
    wait_events(f, "5");
    f.probe("after");
    // Drops timers recorded so far, so the single 5000 ms timer counted below can only come from
    // this run.
    xtimers::forget();
    run_flow(f);
    rwh::reap(pid);
    const std::vector<xtimers::Timer> wait = xtimers::asked_for(5000);
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_FALSE(wait[0].fired) << "the click ended the wait";
    EXPECT_EQ(got.event, "Button1Up");
    EXPECT_EQ(got.name, "win1");
    EXPECT_EQ(got.window, "win1");
    EXPECT_EQ(got.timeout, "0");
    // Both probes were reached, so the flow went on past the wait.
    EXPECT_EQ(rwh::probes_reached().size(), 2u);
  }
}

TEST(ObjectIcon, WithoutAnEventTheWaitTimesOut) {
  struct Case {
    const char *timeout;
    unsigned long ms;
    int least_seconds;   // of the user time the icon tells
  } cases[] = {{"0.5", 500, 0}, {"5", 5000, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.timeout);
    clear_reports();
    // A planted value shows that the time-out itself empties the event; without it the empty
    // string checked at the end would prove nothing.
    VARset_sys_var(SV_OBJECT_EVENT, "stale");
    Reported got;
    rwh::probe() = [&](const std::string &, IcoPacket *) { got = reported(); };
    Flow f;
    f.create("win1", "100,100,400,300");
    wait_events(f, c.timeout);
    f.probe("after");
    xtimers::forget();
    auto start = std::chrono::steady_clock::now();
    run_flow(f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall time must cover the whole time-out, which catches a timer that is asked for correctly
    // but ends the wait early.
    EXPECT_GE(seconds, static_cast<double>(c.ms) / 1000);
    const std::vector<xtimers::Timer> wait = xtimers::asked_for(c.ms);
    ASSERT_EQ(wait.size(), 1u);
    EXPECT_TRUE(wait[0].fired);
    EXPECT_EQ(got.timeout, "1");
    // Whole seconds the wait took: never fewer than the time-out's, and no
    // more than the run took.
    EXPECT_GE(std::atoi(got.usertime.c_str()), c.least_seconds) << got.usertime;
    // The upper bound allows for rounding: a run of 5.02 s accepts a user time of 5 or 6, and a
    // run of 0.6 s accepts 0 or 1.
    EXPECT_LE(std::atoi(got.usertime.c_str()), static_cast<int>(seconds) + 1) << got.usertime;
    EXPECT_EQ(got.event, "");   // a time-out empties the event
  }
}

TEST(ObjectIcon, ANegativeTimeOutWaitsForTheEvent) {
  clear_reports();
  pid_t pid = -1;
  Reported got;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "click") {
      auto at = centre_of(CURRENT_WINDOW);
      // The click comes 0.8 s after the move. Had "-1" been taken as an immediate time-out, the
      // "after" probe would see "1" in the time-out variable and no event.
      pid = rwh::xdo_later({"mousemove", at[0], at[1], "sleep", "0.8", "click", "1"});
    } else {
      got = reported();
    }
  };
  Flow f;
  f.create("win1", "100,100,400,300");
  change(f, "Object", "win1", "Button1 Up", "True");
  f.probe("click");
  wait_events(f, "-1");
  f.probe("after");
  run_flow(f);
  rwh::reap(pid);
  EXPECT_EQ(got.timeout, "0");
  EXPECT_EQ(got.event, "Button1Up");
}

TEST(ObjectIcon, PointerCrossingsOfTheRunWindow) {
  clear_reports();
  pid_t pid = -1;
  std::vector<std::string> events;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "in") {
      // The pointer starts at 5,5, outside the window placed at 100,100, so that the later move is
      // a real crossing. Pumping lets events from this move arrive before the flush discards them;
      // flushing first would leave them to end the wait.
      rwh::xdo({"mousemove", "5", "5"});
      rwh::pump(100);
      CV_FlushQueue();
      auto at = centre_of(CURRENT_WINDOW);
      pid = rwh::xdo_later({"sleep", "0.3", "mousemove", at[0], at[1]});
    } else if (name == "out") {
      // The first command is reaped before pid is reused for the second, otherwise its process id
      // would be lost.
      rwh::reap(pid);
      events.push_back(rwh::sysvar(SV_OBJECT_EVENT));
      pid = rwh::xdo_later({"sleep", "0.3", "mousemove", "5", "5"});
    } else {
      rwh::reap(pid);
      events.push_back(rwh::sysvar(SV_OBJECT_EVENT));
      events.push_back(rwh::sysvar(SV_OBJECT_NAME));
    }
  };
  Flow f;
  f.create("win1", "100,100,400,300");
  change(f, "Object", "win1", "Mouse Enter", "True");
  change(f, "Object", "win1", "Mouse Leave", "True");
  f.probe("in");
  wait_events(f, "5");
  f.probe("out");
  wait_events(f, "5");
  f.probe("done");
  run_flow(f);
  EXPECT_EQ(events, (std::vector<std::string>{"MouseEnter", "MouseLeave", "win1"}));
}

TEST(ObjectIcon, TheSystemObjectAnswersAndWarpsThePointer) {
  Flow f;
  // No run window yet: only the System object answers.
  get(f, "Object", "System", "Screen Width", "@SW");
  get(f, "Object", "System", "Screen Height", "@SH");
  get(f, "Object", "System", "Name", "@SN");
  get(f, "family", "System", "Name", "@NOPE");
  f.create("win1", "100,100,400,300");
  // Screen Pointer is in root coordinates, whereas Window Pointer below is relative to the run
  // window's dialog. The probe between them records where the pointer really went.
  change(f, "Object", "System", "Screen Pointer", "100,200");
  f.probe("check");
  get(f, "Object", "System", "Window Pointer", "@WP");
  change(f, "Object", "System", "Window Pointer", "10,20");
  get(f, "Object", "System", "Screen Pointer", "@SP");
  std::string location;
  int dx = 0, dy = 0;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    location = rwh::xdo({"getmouselocation"}).out;
    RunWindow &w = rwins[CURRENT_WINDOW];
    Window child;
    // Translating 0,0 gives the dialog's origin on the screen. With an origin of 110,130, the
    // pointer at 100,200 reads as -10,70 in the window, and setting 10,20 there reads as 120,150
    // on the screen.
    XTranslateCoordinates(w.display, XtWindow(w.dialog), DefaultRootWindow(w.display), 0, 0, &dx, &dy, &child);
  };
  VARset_sys_var(SV_OBJECT_DATA, "");
  run_flow(f);
  EXPECT_EQ(var("@SW"), "1280");
  EXPECT_EQ(var("@SH"), "1024");
  EXPECT_EQ(var("@SN"), "System");   // the class default of the class description
  EXPECT_EQ(var("@NOPE"), "");
  // The first 11 characters are exactly "x:100 y:200"; the rest of xdotool's answer names the
  // screen and window and is not compared.
  EXPECT_EQ(location.substr(0, 11), "x:100 y:200");
  // The pointer relative to the run window's dialog, then set relative to it.
  EXPECT_EQ(var("@WP"), std::to_string(100 - dx) + "," + std::to_string(200 - dy));
  EXPECT_EQ(var("@SP"), std::to_string(dx + 10) + "," + std::to_string(dy + 20));
}

TEST(ObjectIcon, RunWindowPropertiesThroughTheIcon) {
  Flow f;
  f.create("w1", "50,50,200,150");
  f.create("w2", "300,50,200,150");
  // The new name differs from w1 only in case and still counts as taken, so w2 keeps its name, as
  // the read into @NAME shows.
  change(f, "Object", "w2", "Name", "W1");   // w1 has it already
  get(f, "Object", "w2", "Name", "@NAME");
  change(f, "Object", "w2", "Background", "255,128,0");
  get(f, "Object", "w2", "Background", "@BG");
  change(f, "Object", "w2", "Title", "Pages");
  get(f, "Object", "w2", "Title", "@TITLE");
  // After the rename the window must be found under its new name by the next icon, within the same
  // flow.
  change(f, "Object", "w1", "Name", "first");
  get(f, "Object", "first", "Name", "@RENAMED");
  f.probe("check");
  unsigned long shown = 0;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    int n = CV_LocateWindowID("w2");
    // The assertion leaves only the probe, not the test; the flow carries on and the colour checks
    // then work on pixel 0.
    ASSERT_GE(n, 0);
    shown = rwh::pixel_at(rwins[n].display, rwins[n].window, 20, 20);
  };
  run_flow(f);
  EXPECT_EQ(var("@NAME"), "w2");
  EXPECT_EQ(var("@BG"), "255,128,0");
  EXPECT_EQ(var("@TITLE"), "Pages");
  EXPECT_EQ(var("@RENAMED"), "first");
  XColor c{};
  c.pixel = shown;
  // A pixel value means something only through the colormap, so the server is asked for its red,
  // green and blue parts.
  XQueryColor(top_display, DefaultColormap(top_display, DefaultScreen(top_display)), &c);
  // X colour parts have 16 bits; the high byte is the 8-bit value, so 0x8080 gives 128.
  EXPECT_EQ(c.red >> 8, 255);
  EXPECT_EQ(c.green >> 8, 128);
  EXPECT_EQ(c.blue >> 8, 0);
}

// Objects of a page made in code in the current run window.
struct PageObjects {
  std::vector<SmoObject *> objs;
  // Creates one object of a class and appends it to the current run window's list. Name and family
  // are set before it joins the list, and a null leaves the class default. It needs an open run
  // window, so it is called from a probe.
  SmoObject *add(int cls, const char *name, const char *family = nullptr) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(rwins[CURRENT_WINDOW].display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    // Only the returned array is freed; the object it pointed to lives on in the window's list.
    std::free(a);
    if (name) SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_NAME), name);
    if (family) SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_FAMILY), family);
    CVAddToObjLst(CURRENT_WINDOW, o);
    objs.push_back(o);
    return o;
  }
  // Gives the object an X window of its own in the run window.
  void window(SmoObject *o, int x) {
    // The object's own rectangle and its X window are given the same numbers, so both sides agree
    // on the place. A new X window goes on top of its siblings, so calling this in list order
    // makes the X stacking match the list.
    RunWindow &w = rwins[CURRENT_WINDOW];
    o->x = x, o->y = 10, o->width = 40, o->height = 40;
    o->window = XCreateSimpleWindow(w.display, w.window, x, 10, 40, 40, 0, 0, 0);
    XMapWindow(w.display, o->window);
  }
};

std::vector<std::string> names() {
  std::vector<std::string> v;
  RunWindow &w = rwins[CURRENT_WINDOW];
  // Starts at 1 because entry 0 holds the Select object that the test adds first. The names come
  // out in list order, which is also the stacking order.
  for (int i = 1; i < w.object_count; ++i) v.push_back(SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_NAME)));
  return v;
}

TEST(ObjectIcon, ObjectsAreChangedReadAndDeletedByNameFamilyAndClass) {
  PageObjects page;
  std::vector<std::string> after_delete, after_stacking;
  std::vector<Window> stacked, listed;
  std::vector<std::string> visible;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    if (name == "make") {
      // Must be added first: the loops over the objects skip entry 0.
      page.add(SMO_CLASS_SELECT, nullptr);
      page.add(SMO_CLASS_CORE, "s");
      page.add(SMO_CLASS_CORE, "dup", "fam");
      SmoObject *prot = page.add(SMO_CLASS_CORE, "dup", "fam");
      // Of the three objects named "dup", the second one is protected and the third is in another
      // family, so the deletion and the later family change each have something they must leave
      // alone.
      SMOsetPropValue(prot, SMOpropTagToIndex(prot, TAG_DELETE_PROTECT), "TRUE");
      page.add(SMO_CLASS_CORE, "dup", "other");
      page.add(SMO_CLASS_UNKNOWN, "u", "fam2");
      SmoObject *c = page.add(SMO_CLASS_CORE, "c", "fam2");
      for (int i = 1; i < w.object_count; ++i) page.window(w.objects[i], 50 * i);
      // Overrides the 300 that the loop gave it (50 * 6), so a read of 77 can only have come from
      // this object.
      c->x = 77;
      // The globals are pointed at the list after the last add, when the array and its count are
      // final.
      SMOobj = w.objects;
      SMOtotalObjs = w.object_count;
    } else if (name == "deleted") {
      after_delete = names();
    } else if (name == "stacked") {
      after_stacking = names();
      Window root, parent, *children = nullptr;
      unsigned n = 0;
      // XQueryTree lists children from bottom to top, the same direction as the object list, so
      // the two can be compared directly. The array belongs to Xlib and is released with XFree.
      XQueryTree(w.display, w.window, &root, &parent, &children, &n);
      stacked.assign(children, children + n);
      if (children) XFree(children);
      for (int i = 1; i < w.object_count; ++i) listed.push_back(w.objects[i]->window);
      for (int i = 1; i < w.object_count; ++i) {
        const char *v = SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_VISIBLE));
        // An object whose class lacks the property yields null, recorded as "-" so that the
        // positions still line up.
        visible.push_back(v ? v : "-");
      }
    }
  };
  Flow f;
  f.create("page", "100,100,400,300");
  f.probe("make");
  get(f, "family", "fam2", "X", "@X");   // the Unknown member lacks it: the next one answers
  get(f, "Object", "u", "X", "@UX");
  erase(f, "object", "dup");              // the second "dup" is protected: it ends the verb
  f.probe("deleted");
  // Moves "s" from place 1 to place 3, past the two remaining "dup" objects.
  change(f, "Object", "s", "Stacking Order", "+ 2");
  // After the deletion only the protected "dup" is left in this family, so just one object turns
  // invisible.
  change(f, "family", "fam", "Visible", "false");
  f.probe("stacked");
  run_flow(f);
  EXPECT_EQ(var("@X"), "77");
  EXPECT_EQ(var("@UX"), "");
  EXPECT_EQ(after_delete, (std::vector<std::string>{"s", "dup", "dup", "u", "c"}));
  // "s" went two places up; the X windows follow.
  EXPECT_EQ(after_stacking, (std::vector<std::string>{"dup", "dup", "s", "u", "c"}));
  // The run window may have children that belong to no object; they are filtered out while the
  // server's order is kept.
  std::vector<Window> ours;
  for (Window x : stacked)
    if (std::find(listed.begin(), listed.end(), x) != listed.end()) ours.push_back(x);
  EXPECT_EQ(ours, listed);
  EXPECT_EQ(visible, (std::vector<std::string>{"false", "True", "True", "-", "True"}));
}

// Every location form, by its name in a flow, sets a button's place and
// size on its widget, and reads back in its own form.
TEST(ObjectIcon, LocationFormsPlaceAnObjectsWidget) {
  pagewriter::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pagewriter::Object button;
  button.cls = "Button";
  button.code = 3;
  button.x = button.y = 1000;
  button.width = 4000;
  button.height = 1500;
  button.name = "btn";
  button.props = {pagewriter::text(TAG_NAME, "btn")};
  const std::string path = rwh::tmp().file("location.smt");
  testkit::write_file(path, pagewriter::page_file({{"Place", {bg, button}}}));

  // Each case starts from the rectangle the one before left, so their order matters. Right and
  // Bottom move the object and keep its size: 200 - 90 gives x 110, and 100 - 25 gives y 75. Area
  // takes two corners, so 5,6,105,56 is 100 wide and 50 high.
  struct Case {
    const char *form, *value;
    const char *rectangle;   // what "Rectangle" reads after
  } const cases[] = {
      {"Rectangle", "10,20,100,40", "10,20,100,40"}, {"Position", "30,35", "30,35,100,40"},
      {"Size", "80,30", "30,35,80,30"},              {"X", "12", "12,35,80,30"},
      {"Y", "14", "12,14,80,30"},                    {"Width", "90", "12,14,90,30"},
      {"Height", "25", "12,14,90,25"},               {"Right", "200", "110,14,90,25"},
      {"Bottom", "100", "110,75,90,25"},             {"Area", "5,6,105,56", "5,6,100,50"},
  };
  Flow f;
  f.create("place", "100,100,500,400");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Place")});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    change(f, "Object", "btn", cases[i].form, cases[i].value);
    get(f, "Object", "btn", "Rectangle", "@R" + std::to_string(i));
    // The probe is named after the case's index, which the callback turns back into a number to
    // file the widget's geometry in the right slot.
    f.probe(std::to_string(i));
  }
  // Read once after the last case; the order must match the want array below.
  const char *const reads[] = {"Area", "Bottom", "Height", "Right", "Width", "Size", "X", "Position", "Y"};
  for (const char *form : reads) get(f, "Object", "btn", form, std::string("@") + form);
  std::vector<std::string> shown(std::size(cases));
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    const int at = CVfindObj(w.objects, w.object_count, "btn");
    ASSERT_GE(at, 0);
    SmoObject *o = w.objects[at];
    ASSERT_NE(o->widgets[0], nullptr);
    XWindowAttributes a{};
    // The geometry is asked of the X server, so the test sees the place the widget really has and
    // not just the numbers stored in the object.
    XGetWindowAttributes(XtDisplay(o->widgets[0]), XtWindow(o->widgets[0]), &a);
    shown[std::stoul(name)] = std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.width) + "," +
                              std::to_string(a.height);
  };
  run_flow(f);
  EXPECT_TRUE(rwh::reports().empty());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].form);
    EXPECT_EQ(var(("@R" + std::to_string(i)).c_str()), cases[i].rectangle);
    EXPECT_EQ(shown[i], cases[i].rectangle) << "the widget";
  }
  // All follow from the final rectangle 5,6,100,50: Right is 5 + 100 and Bottom is 6 + 50.
  const char *const want[] = {"5,6,105,56", "56", "50", "105", "100", "100,50", "5", "5,6", "6"};
  for (std::size_t i = 0; i < std::size(reads); ++i)
    EXPECT_EQ(var((std::string("@") + reads[i]).c_str()), want[i]) << reads[i];
}

TEST(ObjectIcon, QueuedEventsAreReportedAtOnceAndStripped) {
  PageObjects page;
  std::vector<Reported> got;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "make") {
      clear_reports();
      page.add(SMO_CLASS_SELECT, nullptr);
      SmoObject *o = page.add(SMO_CLASS_CORE, "obj");
      SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_DATA), "payload");
      // Both events are queued before the flow reaches the wait, and in this order; each events
      // icon then takes the oldest one. The -1 stands where the last test passes a property index.
      CV_ObjEvent(o, EV_APP_BUTTON1_UP, -1);
      CV_ObjEvent(o, EV_ENTER, -1);
    } else {
      got.push_back(reported());
    }
  };
  Flow f;
  f.create("page", "100,100,400,300");
  f.probe("make");
  wait_events(f, "5");
  f.probe("first");
  wait_events(f, "", 262);   // any other verb reports at once too
  f.probe("second");
  wait_events(f, "", 262);   // an empty queue: only the time-out variables change
  f.probe("third");
  // Clears the event variables, which the third events icon left holding the previous report.
  f.add(37, "empty", {Flow::text("EMPTY")});
  f.probe("emptied");
  xtimers::forget();
  run_flow(f);
  // The queued events ended the first wait, not its time-out.
  for (const xtimers::Timer &t : xtimers::asked_for(5000)) EXPECT_FALSE(t.fired);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].event, "Button1Up");
  EXPECT_EQ(got[0].name, "obj");
  EXPECT_EQ(got[0].data, "payload");
  EXPECT_EQ(got[0].window, "page");
  EXPECT_EQ(got[1].event, "MouseEnter");
  // The queue was already empty, so the event is still the one from the second report, while
  // time-out and user time read "0".
  EXPECT_EQ(got[2].event, "MouseEnter");
  EXPECT_EQ(got[2].timeout, "0");
  EXPECT_EQ(got[2].usertime, "0");
  EXPECT_EQ(got[3].event, "");
  EXPECT_EQ(got[3].name, "");
  EXPECT_EQ(got[3].data, "");
}

TEST(ObjectIcon, AnEventNamingAMissingApplicationEndsTheFlowWithAReport) {
  PageObjects page;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "make") return;
    clear_reports();
    page.add(SMO_CLASS_SELECT, nullptr);
    SmoObject *win = rwins[CURRENT_WINDOW].window_object;
    // The property's index goes along with the event, so the event carries the place where the
    // application's name is stored.
    const int app = SMOpropTagToIndex(win, TAG_APP_BUTTON1_UP);
    SMOsetPropValue(win, app, "nosuchcourse.qd");
    CV_ObjEvent(win, EV_APP_BUTTON1_UP, app);
  };
  Flow f;
  f.create("page", "100,100,400,300");
  f.probe("make");
  wait_events(f, "5");
  f.probe("never");
  run_flow(f);
  // The "never" probe is missing from the list: the flow stopped at the events icon when the
  // application could not be found.
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"make"});
  // The event variables are filled before the application is looked for, so they hold the event
  // even though the flow ended.
  EXPECT_EQ(rwh::sysvar(SV_OBJECT_EVENT), "Button1Up");
  ASSERT_EQ(rwh::reports().size(), 1u);
  EXPECT_NE(rwh::reports()[0].find("nosuchcourse.qd"), std::string::npos) << rwh::reports()[0];
}

}  // namespace

// The harness sets up the run time around the tests, and its result becomes the exit status.
int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
