// Drag and drop of graphic objects inside the run time, driven by xdotool
// as a person would: press on a draggable graphic, move in steps, release
// over a Transparent target or elsewhere, or end with button 3; the flow
// waits for the object's event and reads the drop result with the get
// verb. Afterwards the screen shows no trace of the drag image.
#include "tests/icons/rwharness.h"

#include <Xm/DrawingA.h>

#include <cstdlib>

#include "smo/defclass.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smodrag.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

std::string T(const std::string &t) { return Flow::text(t); }

// Tags of the graphic class's drag properties.
constexpr int TAG_DRAG_ENABLED = 4198, TAG_DRAG_MODE = 4029, TAG_DROP_RESULT = 4030, TAG_MOVE_MODE = 4201,
              TAG_STAY = 4200, TAG_OFFERED = 4203, TAG_ACCEPTED = 4199, TAG_PLACEMENT = 4190,
              TAG_DROP_OK = 4056, TAG_DROP_FAILED = 4057, TAG_DRAG_CANCEL = 4050, TAG_DRAG_CANCEL_APP = 4261,
              TAG_DROP_OK_APP = 4262, TAG_DROP_FAILED_APP = 4263;

std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

std::string picture(const std::string &name, const std::string &colour, int w, int h) {
  auto r = rwh::tool({"/usr/bin/ppmmake", colour, std::to_string(w), std::to_string(h)});
  EXPECT_EQ(r.status, 0) << r.err;
  return save(name, r.out);
}

SmoObject *named(int window, const std::string &name) {
  int count = 0;
  SmoObject **list = CVGetWindowObjLst(window, &count);
  for (int i = 0; list && i < count; ++i) {
    const char *n = SMOvalText(list[i], SMOpropTagToIndex(list[i], TAG_NAME));
    if (n && name == n) return list[i];
  }
  return nullptr;
}

std::vector<std::string> to_screen(int window, int x, int y) {
  RunWindow &w = rwins[window];
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), x, y, &rx, &ry, &child);
  return {std::to_string(rx), std::to_string(ry)};
}

// The whole screen, as pixels.
std::vector<unsigned long> screen(Display *d) {
  XSync(d, False);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          AllPlanes, ZPixmap);
  std::vector<unsigned long> out;
  if (!img) return out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return out;
}

struct Step {
  // The person's actions: "press", "release", "move X Y" (page points of
  // the first window, moved to in steps), "cancel" (button 3),
  // "other X Y" (a point of the second window).
  std::string what;
  int x = 0, y = 0;
};

// The xdotool arguments of `steps`, the pointer moving on from at_x, at_y
// (-1: from nowhere: the first move jumps), which are left where it ends.
std::vector<std::string> script(const std::vector<Step> &steps, int &at_x, int &at_y) {
  std::vector<std::string> a;
  for (const Step &s : steps) {
    if (s.what == "press") {
      a.insert(a.end(), {"mousedown", "1", "sleep", "0.1"});
    } else if (s.what == "release") {
      a.insert(a.end(), {"mouseup", "1", "sleep", "0.1"});
    } else if (s.what == "cancel") {
      a.insert(a.end(), {"click", "3", "sleep", "0.1"});
    } else if (s.what == "click") {
      a.insert(a.end(), {"click", "1", "sleep", "0.1"});
    } else {
      const int window = s.what == "other" ? 1 : 0;
      auto to = to_screen(window, s.x, s.y);
      const int tx = std::atoi(to[0].c_str()), ty = std::atoi(to[1].c_str());
      // From where the pointer is, in five steps.
      for (int k = 1; k <= 5; ++k) {
        const int px = at_x < 0 ? tx : at_x + (tx - at_x) * k / 5, py = at_y < 0 ? ty : at_y + (ty - at_y) * k / 5;
        a.insert(a.end(), {"mousemove", std::to_string(px), std::to_string(py), "sleep", "0.05"});
        if (at_x < 0) break;
      }
      at_x = tx;
      at_y = ty;
    }
  }
  return a;
}

// The person's actions in three parts, each started once the run time has
// taken the part before: the press that picks the object up; the motions,
// once the drag loop holds the pointer; the rest, once the drag image has
// followed the pointer to where the motions end. Sent all at once, a busy
// machine lets the motions reach the pressed window before the drag grabs
// the pointer (the drag then takes that window for the one under the
// pointer), or the release end the drag before any motion was drawn.
struct Person {
  std::vector<std::string> parts[3];
  int end_x = -1, end_y = -1;   // where the motions end on the screen
  std::size_t next = 0;         // the part to start next
  std::vector<runkit::Child> running;   // the parts started
};
Person split(const std::vector<Step> &steps) {
  Person p;
  std::size_t moves_end = 1;
  while (moves_end < steps.size() && (steps[moves_end].what == "move" || steps[moves_end].what == "other"))
    ++moves_end;
  int at_x = -1, at_y = -1;
  const auto at = [&](std::size_t i) { return steps.begin() + static_cast<std::ptrdiff_t>(i); };
  p.parts[0] = script(std::vector<Step>(at(0), at(1)), at_x, at_y);
  p.parts[1] = script(std::vector<Step>(at(1), at(moves_end)), at_x, at_y);
  p.end_x = at_x;
  p.end_y = at_y;
  p.parts[2] = script(std::vector<Step>(at(moves_end), steps.end()), at_x, at_y);
  return p;
}
// Whether every part started so far has ended (its input is with the server).
bool idle(Person &p) {
  for (runkit::Child &part : p.running)
    if (!part.ended()) return false;
  return true;
}
// Waits for every part started (a guard against one that never ends).
void reap_all(Person &p) {
  for (runkit::Child &part : p.running) part.finish(60);
  p.running.clear();
}

// Serves events until the server has none left for us: everything drawn
// so far, exposures included, is on the screen.
void settle() {
  Display *d = rwins[0].display;
  rwh::pump_until([d] {
    XSync(d, False);
    return XPending(d) == 0;
  }, 30000);
}

struct Outcome {
  std::string event, result;
  std::vector<int> rect;
  int window = -1;
  bool screen_clean = false;
  bool image_seen = false;   // the red drag image on the screen during the drag
  std::vector<std::string> apps;   // the applications the object's event ran
};

// Looks at the screen while the drag loop runs (its timers still fire) and
// starts the person's next part when the run time is ready for it.
Outcome *watching = nullptr;
Person *person = nullptr;
void watch_drag(XtPointer, XtIntervalId *) {
  if (!watching) return;
  Display *d = rwins[0].display;
  const DragRecord &r = DragCurrentRecord();
  if (person && person->next < 3 && idle(*person)) {
    bool ready = true;
    if (person->next == 1) ready = DragDraggedObject() != nullptr;   // only the drag loop runs timers then
    if (person->next == 2 && !person->parts[1].empty())
      ready = DragImageShown() && std::abs(r.x + r.width / 2 - person->end_x) <= 1 &&
              std::abs(r.y + r.height / 2 - person->end_y) <= 1;
    if (ready) {
      // The grab asked for just before is with the server before any motion.
      XSync(d, False);
      const std::vector<std::string> &part = person->parts[person->next++];
      if (!part.empty()) person->running.emplace_back(rwh::xdo_later(part));
    }
  }
  if (DragImageShown()) {
    XColor c{};
    c.pixel = rwh::pixel_at(d, DefaultRootWindow(d), r.x + r.width / 2, r.y + r.height / 2);
    XQueryColor(d, CLIGetNodeInfo(d)->visual.colormap, &c);
    if (c.red > 0xC000 && c.green < 0x4000 && c.blue < 0x4000) watching->image_seen = true;
  }
  XtAppAddTimeOut(AppContext, 20, watch_drag, nullptr);
}

// A page with the draggable graphic "dragme" (a red 40 x 40 picture) at
// 40, 40 and a Transparent hot area "hot" at 250, 150; a second run window
// "other" beside the first. `props` go to dragme, `accepted` to hot.
// Until the graphic class binds its own operations, a drawing area stands
// in for its widget: the drag loop needs only a window of the object.
Window stand_in_create(Widget parent, SmoObject *obj) {
  return SMODefaultCreate("SMOgraphicArea", xmDrawingAreaWidgetClass, parent, nullptr, 0, obj);
}
struct GraphicWindow {
  GraphicWindow() {
    if (SMOreg[SMO_CLASS_GRAPHIC].Create) return;
    SMOreg[SMO_CLASS_GRAPHIC].Create = stand_in_create;
    SMOreg[SMO_CLASS_GRAPHIC].OBJValue = SMOdefaultOBJValue;
    stood_in = true;
  }
  ~GraphicWindow() {
    if (!stood_in) return;
    SMOreg[SMO_CLASS_GRAPHIC].Create = nullptr;
    SMOreg[SMO_CLASS_GRAPHIC].OBJValue = nullptr;
  }
  bool stood_in = false;
};

struct Rect {
  int x, y, w, h;
};
Outcome drag(std::vector<pw::Value> props, const std::string &accepted, const std::vector<Step> &steps,
             bool compare_screen = false, Rect hot = {250, 150, 80, 64}) {
  static const std::string red = picture("red.ppm", "red", 40, 40);
  props.push_back(pw::short_text(TAG_FILE, 9, red));
  props.push_back(pw::boolean(TAG_DRAG_ENABLED, true));
  for (int tag : {TAG_DROP_OK, TAG_DROP_FAILED, TAG_DRAG_CANCEL}) props.push_back(pw::boolean(tag, true));
  std::vector<pw::Value> hot_props;
  if (!accepted.empty()) hot_props.push_back(pw::text(TAG_ACCEPTED, accepted));
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Page page{"Shown", {bg, pw::placed("Graphic", "dragme", 40, 40, 40, 40, props),
                          pw::placed("Transparent", "hot", hot.x, hot.y, hot.w, hot.h, hot_props)}};
  const std::string path = save("drag.smt", pw::page_file({page}));
  GraphicWindow graphic;
  Outcome out;
  Person acting;
  std::vector<unsigned long> before;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name.rfind("app:", 0) == 0) {
      out.apps.push_back(name.substr(4));
    } else if (name == "act") {
      CV_FlushQueue();
      RunWindow &w = rwins[0];
      auto start = to_screen(0, 60, 60);
      rwh::xdo({"mousemove", start[0], start[1]});
      settle();
      if (compare_screen) before = screen(w.display);
      // Screen places are known once the run windows are there.
      acting = split(steps);
      person = &acting;
      acting.running.emplace_back(rwh::xdo_later(acting.parts[acting.next++]));
      watching = &out;
      XtAppAddTimeOut(AppContext, 20, watch_drag, nullptr);
    } else {
      watching = nullptr;
      person = nullptr;
      reap_all(acting);
      settle();
      for (int n : {0, 1}) {
        if (SmoObject *o = named(n, "dragme")) {
          out.window = n;
          out.rect = {o->x, o->y, o->width, o->height};
        }
      }
      out.event = rwh::sysvar(SV_OBJECT_EVENT);
      char buf[256];
      VARTranslateVariable(buf, "@DROP", sizeof buf);
      out.result = buf;
      if (compare_screen) out.screen_clean = screen(rwins[0].display) == before;
    }
  };
  VARset_sys_var(SV_OBJECT_EVENT, "");
  Flow f;
  f.create("dragwin", "100,100,400,300");
  f.create("other", "620,100,300,300");
  f.set("dragwin");
  f.add(1, "show", {"slot id=235", T(path), T("0,0"), T("SHOWN")}).probe("act");
  // The wait's time-out is only a guard against a drag that never ends.
  f.add(36, "events", {"slot id=261", T("60")});
  f.add(34, "get", {T("Object"), T("dragme"), T("Drop Target"), T("@DROP")}).probe("look");
  f.destroy("dragwin").destroy("other");
  run_flow(f);
  return out;
}

TEST(DragDrop, TheDropListsDecideAndTheFlowHearsTheOutcome) {
  struct Case {
    const char *name;
    std::string offered, accepted;
    std::vector<Step> steps;
    std::string event, result;
    std::vector<int> rect;
  } cases[] = {
      // Moved and centred on the target (move and "Centered" by default).
      {"a shared entry", "a;b", "b", {{"press"}, {"move", 290, 180}, {"release"}}, "DropOk", "hot", {270, 162, 40, 40}},
      {"ALL offered", "ALL", "", {{"press"}, {"move", 290, 180}, {"release"}}, "DropOk", "hot", {270, 162, 40, 40}},
      // Entries keep their blanks; elsewhere the object lands under the
      // pointer, its image centred on it.
      {"a blank after the ;", "a; b", "b", {{"press"}, {"move", 290, 180}, {"release"}}, "DropFailed", "CVNOTSET",
       {270, 160, 40, 40}},
      {"over nothing", "a;b", "b", {{"press"}, {"move", 150, 250}, {"release"}}, "DropFailed", "CVNOTSET",
       {130, 230, 40, 40}},
      // Button 3 ends it: no drop event, and the object still moves.
      {"button 3", "a;b", "b", {{"press"}, {"move", 150, 250}, {"cancel"}, {"release"}}, "DragCancel", "CVNOTSET",
       {130, 230, 40, 40}},
      // A press and release without motion is a drop at the pointer.
      {"no motion", "a;b", "b", {{"press"}, {"release"}}, "DropFailed", "CVNOTSET", {40, 40, 40, 40}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = drag({pw::text(TAG_OFFERED, c.offered)}, c.accepted, c.steps);
    EXPECT_EQ(o.event, c.event);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.rect, c.rect);
    EXPECT_EQ(o.window, 0);
    // The image follows the pointer once it moves.
    EXPECT_EQ(o.image_seen, c.steps.size() > 2);
  }
}

// An application written as a flow of one probe icon, whose name tells the
// test that it ran, left as an object application is left (exit icon,
// leave the object application).
std::string application(const std::string &name) {
  Flow app;
  app.probe("app:" + name).add(89, "leave", {"slot id=363"});
  return save(name + ".qd", qdw::write(qdw::parse(app.str())));
}

TEST(DragDrop, ApplicationEventsWinOverTheSwitchesAndRunTheirApplication) {
  // The object names an application for each outcome; its switches are
  // on too, but the application form is the one raised. The flow sees the
  // event's plain name, runs the application and then reads the result.
  const std::string ok = application("okapp"), failed = application("failapp"), cancel = application("cancelapp");
  const std::vector<pw::Value> props{pw::text(TAG_OFFERED, "a;b"), pw::short_text(TAG_DROP_OK_APP, 9, ok),
                                     pw::short_text(TAG_DROP_FAILED_APP, 9, failed),
                                     pw::short_text(TAG_DRAG_CANCEL_APP, 9, cancel)};
  struct Case {
    const char *name;
    std::vector<Step> steps;
    std::string event, app, result;
  } cases[] = {
      {"onto the target", {{"press"}, {"move", 290, 180}, {"release"}}, "DropOk", "okapp", "hot"},
      {"elsewhere", {{"press"}, {"move", 150, 250}, {"release"}}, "DropFailed", "failapp", "CVNOTSET"},
      {"button 3", {{"press"}, {"move", 290, 180}, {"cancel"}, {"release"}}, "DragCancel", "cancelapp", "CVNOTSET"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = drag(props, "b", c.steps);
    EXPECT_EQ(o.event, c.event);
    EXPECT_EQ(o.apps, std::vector<std::string>{c.app});
    EXPECT_EQ(o.result, c.result);
  }
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports().front();
}

TEST(DragDrop, ClickModeStayAndAnotherRunWindow) {
  {
    SCOPED_TRACE("click mode: picked up by a click, dropped by the next");
    Outcome o = drag({pw::text(TAG_OFFERED, "b"), pw::text(TAG_DRAG_MODE, "Click")}, "b",
                     {{"click"}, {"move", 290, 180}, {"click"}});
    EXPECT_EQ(o.event, "DropOk");
    EXPECT_EQ(o.result, "hot");
    EXPECT_EQ(o.rect, (std::vector<int>{270, 162, 40, 40}));
  }
  {
    SCOPED_TRACE("stay: a drop elsewhere leaves it, and the screen as it was");
    Outcome o = drag({pw::text(TAG_OFFERED, "b"), pw::boolean(TAG_STAY, true)}, "b",
                     {{"press"}, {"move", 150, 250}, {"move", 200, 100}, {"release"}}, true);
    EXPECT_EQ(o.event, "DropFailed");
    EXPECT_EQ(o.rect, (std::vector<int>{40, 40, 40, 40}));
    EXPECT_TRUE(o.image_seen);
    EXPECT_TRUE(o.screen_clean);
  }
  {
    SCOPED_TRACE("placed where dropped, not centred");
    Outcome o = drag({pw::text(TAG_OFFERED, "b"), pw::text(TAG_PLACEMENT, "Free")}, "b",
                     {{"press"}, {"move", 300, 190}, {"release"}});
    EXPECT_EQ(o.event, "DropOk");
    EXPECT_EQ(o.rect, (std::vector<int>{280, 170, 40, 40}));
  }
  {
    SCOPED_TRACE("centred off the page: the target's own place");
    Outcome o = drag({pw::text(TAG_OFFERED, "b")}, "b", {{"press"}, {"move", 4, 180}, {"release"}}, false,
                     {0, 150, 8, 64});
    EXPECT_EQ(o.event, "DropOk");
    EXPECT_EQ(o.rect, (std::vector<int>{0, 162, 40, 40}));
  }
  {
    SCOPED_TRACE("into another run window");
    Outcome o = drag({pw::text(TAG_OFFERED, "b")}, "b", {{"press"}, {"other", 100, 100}, {"release"}});
    EXPECT_EQ(o.event, "DropFailed");
    EXPECT_EQ(o.window, 1);
    EXPECT_EQ(o.rect, (std::vector<int>{80, 80, 40, 40}));
  }
}

TEST(DragDrop, ValidDropTable) {
  // Lists split at ";" without trimming; "ALL" on either side; more than
  // 255 entries are no list.
  SmoClass *g = &SMOreg[SMO_CLASS_GRAPHIC], *t = &SMOreg[SMO_CLASS_TRANSPARENT];
  int n = 0;
  SmoObject **a = SMOCreateNewObject(top_display, nullptr, g, &n);
  SmoObject *from = a[0];
  std::free(a);
  n = 0;
  a = SMOCreateNewObject(top_display, nullptr, t, &n);
  SmoObject *to = a[0];
  std::free(a);
  std::string many;
  for (int i = 0; i < 256; ++i) many += 'x' + std::to_string(i) + ';';
  many += "b";
  struct Case {
    std::string offered, accepted;
    int valid;
  } cases[] = {
      {"a;b", "b", 1}, {"a; b", "b", 0}, {"b", "a;b;c", 1}, {"ALL", "CVNOTSET", 1}, {"CVNOTSET", "all", 1},
      {"a", "CVNOTSET", 0}, {"CVNOTSET", "a", 0}, {"A", "a", 1}, {many, "b", 0}, {"", "", 0},
  };
  for (const Case &c : cases) {
    SMOsetPropValue(from, SMOpropTagToIndex(from, TAG_OFFERED), c.offered.c_str());
    SMOsetPropValue(to, SMOpropTagToIndex(to, TAG_ACCEPTED), c.accepted.c_str());
    DragSetDraggedObject(from);
    EXPECT_EQ(DragValidDrop(to), c.valid) << c.offered << " / " << c.accepted;
    EXPECT_EQ(DragValidDrop(from), 0) << "never onto itself";
    EXPECT_EQ(DragValidDrop(nullptr), 0);
  }
  // Only graphic and Transparent objects are targets.
  n = 0;
  a = SMOCreateNewObject(top_display, nullptr, &SMOreg[SMO_CLASS_CORE], &n);
  SmoObject *core = a[0];
  std::free(a);
  EXPECT_EQ(DragValidDrop(core), 0);
  DragSetDraggedObject(nullptr);
  for (SmoObject *o : {from, to, core}) {
    SMOremoveObjData(o);
    n = 1;
    auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
    one[0] = o;
    SMODeleteAllObjects(one, &n);
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
