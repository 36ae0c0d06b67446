// Transparent objects inside the run time: the screen under a see-through
// object is captured and kept current when the display icon shows a new
// picture under it, when an opaque object under it changes (deferred to
// the engine's flush) and when it is made visible; marking reaches only
// the objects a change affects; the refresh never nests and always lets
// the server go; the unmap list takes any number of objects; and the
// Transparent class's hot area is input-only, never captured, and takes a
// click.
//
// The see-through objects here are objects of the Core class given a
// drawing area by the test, made transparent when their name starts
// "see": the machinery is the same for every class that shows what lies
// under it.
#include "tests/icons/rwharness.h"

#include <Xm/DrawingA.h>

#include <cstdlib>
#include <map>

#include "core/dispatch.h"
#include "smo/defclass.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "tests/support/pagewriter.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

std::string T(const std::string &t) { return Flow::text(t); }

std::string page_file(const std::vector<pw::Object> &objects) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Page page{"Shown", {bg}};
  for (const pw::Object &o : objects) page.objects.push_back(o);
  return pw::page_file({page});
}

std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

// A picture of one colour from netpbm.
std::string picture(const std::string &name, const std::string &colour, int w, int h) {
  auto r = rwh::tool({"/usr/bin/ppmmake", colour, std::to_string(w), std::to_string(h)});
  EXPECT_EQ(r.status, 0) << r.err;
  return save(name, r.out);
}

Window see_create(Widget parent, SmoObject *obj) {
  const char *name = SMOvalText(obj, SMOpropTagToIndex(obj, TAG_NAME));
  Arg args[2];
  XtSetArg(args[0], XmNmarginWidth, 0);
  XtSetArg(args[1], XmNmarginHeight, 0);
  Window w = SMODefaultCreate(name, xmDrawingAreaWidgetClass, parent, args, 2, obj);
  if (w && name && std::strncmp(name, "see", 3) == 0) {
    obj->transparent = 1;
    SmoTrnCountChange(obj, 0);
  }
  return w;
}

struct TrnTest : ::testing::Test {
  void SetUp() override {
    saved_create = SMOreg[SMO_CLASS_CORE].Create;
    saved_value = SMOreg[SMO_CLASS_CORE].OBJValue;
    SMOreg[SMO_CLASS_CORE].Create = see_create;
    SMOreg[SMO_CLASS_CORE].OBJValue = SMOdefaultOBJValue;
    SMOtrnCount = 0;
  }
  void TearDown() override {
    SMOreg[SMO_CLASS_CORE].Create = saved_create;
    SMOreg[SMO_CLASS_CORE].OBJValue = saved_value;
    SMOtrnCount = 0;
  }
  SmoCreateProc saved_create = nullptr;
  SmoOBJValueProc saved_value = nullptr;
};

SmoObject *named(const std::string &name) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  for (int i = 0; i < w.object_count; ++i) {
    const char *n = SMOvalText(w.objects[i], SMOpropTagToIndex(w.objects[i], TAG_NAME));
    if (n && name == n) return w.objects[i];
  }
  ADD_FAILURE() << "no object " << name;
  return nullptr;
}

// The colour a person sees at page point x, y, as r,g,b in 0..255.
std::vector<int> seen_at(int x, int y) {
  RunWindow &w = rwins[CURRENT_WINDOW];
  XColor c{};
  c.pixel = rwh::pixel_at(w.display, w.window, x, y);
  XQueryColor(w.display, CLIGetNodeInfo(w.display)->visual.colormap, &c);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// Near enough for an 8-bit screen's colour cells.
::testing::AssertionResult looks(const std::vector<int> &seen, const std::vector<int> &want) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(seen[i] - want[i]) > 48)
      return ::testing::AssertionFailure() << seen[0] << "," << seen[1] << "," << seen[2] << " is not " << want[0]
                                           << "," << want[1] << "," << want[2];
  return ::testing::AssertionSuccess();
}
const std::vector<int> RED{255, 0, 0}, BLUE{0, 0, 255}, GREEN{0, 255, 0}, YELLOW{255, 255, 0};

bool viewable(const SmoObject *o) {
  XWindowAttributes wa;
  return XGetWindowAttributes(SMOobjDisplay(o), o->window, &wa) && wa.map_state == IsViewable;
}

Flow &change(Flow &f, const std::string &name, const std::string &prop, const std::string &value) {
  return f.add(33, "change", {T("Object"), T(name), T(prop), T(value)});
}

// Shows a picture at the window's corner, replacing what was there.
Flow &show_picture(Flow &f, const std::string &path) {
  return f.add(1, "show", {"slot id=352", T(path), T("0,0"), T("REPLACE")});
}
Flow &show_page(Flow &f, const std::string &path) {
  return f.add(1, "show", {"slot id=235", T(path), T("0,0"), T("SHOWN")});
}

TEST_F(TrnTest, SeeThroughObjectsShowTheScreenUnderThemAndStayCurrent) {
  const std::string red = picture("red.ppm", "red", 400, 300), blue = picture("blue.ppm", "blue", 400, 300);
  const std::string page = save("trn.smt", page_file({
      pw::placed("Core", "see1", 40, 40, 100, 80),
      pw::placed("Core", "wall", 200, 40, 100, 80, {pw::color(TAG_BACKGROUND, 0, 0xFFFF, 0)}),
      pw::placed("Core", "see2", 260, 80, 100, 80),
      pw::placed("Core", "see3", 40, 180, 60, 40, {pw::boolean(TAG_VISIBLE, false)}),
  }));
  std::map<std::string, std::function<void()>> looks_at;
  looks_at["first"] = [] {
    // The picture under them: red through both, the wall green.
    EXPECT_TRUE(looks(seen_at(90, 80), RED));
    EXPECT_TRUE(looks(seen_at(220, 60), GREEN));
    EXPECT_TRUE(looks(seen_at(280, 100), GREEN)) << "see2 over the wall";
    EXPECT_TRUE(looks(seen_at(340, 140), RED)) << "see2 beside the wall";
    EXPECT_TRUE(viewable(named("see1")));
    EXPECT_EQ(SMOtrnCount, 3);
  };
  looks_at["second"] = [] {
    // A new picture under them: they show it.
    EXPECT_TRUE(looks(seen_at(90, 80), BLUE));
    EXPECT_TRUE(looks(seen_at(340, 140), BLUE));
    EXPECT_TRUE(looks(seen_at(280, 100), GREEN));
  };
  looks_at["changed"] = [] {
    // The wall turned yellow at once; see2 over it waits for the flush.
    EXPECT_TRUE(looks(seen_at(220, 60), YELLOW));
    EXPECT_TRUE(looks(seen_at(280, 100), GREEN));
    EXPECT_TRUE(SMOTrnDeferred());
    SmoObject *wall = named("wall");
    EXPECT_EQ(wall->flags & SMO_F_DEFERRED, SMO_F_DEFERRED);
    // The transparent object made visible is not shown yet.
    SmoObject *see3 = named("see3");
    EXPECT_FALSE(viewable(see3));
    EXPECT_EQ(see3->flags & SMO_F_FIRST_CAPTURE, SMO_F_FIRST_CAPTURE);
    RUNflush_smo();
    EXPECT_FALSE(SMOTrnDeferred());
    EXPECT_TRUE(looks(seen_at(280, 100), YELLOW));
    EXPECT_TRUE(viewable(see3));
    // Shown already captured: the blue picture, not its own grey.
    EXPECT_TRUE(looks(seen_at(70, 200), BLUE));
    RunWindow &w = rwins[CURRENT_WINDOW];
    for (int i = 0; i < w.object_count; ++i)
      EXPECT_EQ(w.objects[i]->flags & (SMO_F_MARKED | SMO_F_REFRESHING | SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE), 0u)
          << i;
    if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR"))
      rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/transparent.png"});
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) { looks_at[name](); };
  Flow f;
  f.create("tw", "100,100,400,300");
  show_picture(f, red);
  show_page(f, page).probe("first");
  show_picture(f, blue).probe("second");
  change(f, "wall", "Background", "Yellow");
  change(f, "see3", "Visible", "True").probe("changed");
  run_flow(f);
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"first", "second", "changed"}));
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports().front();
}

// A graphic object, left half blue and right half white, with white as
// its transparent colour: through the right half the screen under it.
TEST(TransparentGraphic, SeesTheNewPictureUnderItAndAppearsCapturedAfterTheFlush) {
  const std::string red = picture("gred.ppm", "red", 400, 300), yellow = picture("gyellow.ppm", "yellow", 400, 300);
  auto half = rwh::tool({"/usr/bin/convert", "-size", "30x40", "xc:blue", "-size", "30x40", "xc:white", "+append",
                         "ppm:-"});
  ASSERT_EQ(half.status, 0) << half.err;
  const std::string glass = save("glass.ppm", half.out);
  auto graphic = [&](const std::string &name, int x, int y, bool visible) {
    std::vector<pw::Value> props{pw::short_text(TAG_FILE, 9, glass), pw::word(TAG_DISPLAY_SIZE, 6032),
                                 pw::text(TAG_TRANSPARENT_COLOR, "255,255,255")};
    if (!visible) props.push_back(pw::boolean(TAG_VISIBLE, false));
    return pw::placed("Graphic", name, x, y, 60, 40, props);
  };
  const std::string page = save("glass.smt", page_file({graphic("glass", 100, 100, true),
                                                          graphic("later", 200, 160, false)}));
  std::map<std::string, std::function<void()>> looks_at;
  looks_at["first"] = [] {
    EXPECT_EQ(named("glass")->transparent, 1);
    EXPECT_TRUE(looks(seen_at(110, 120), BLUE));
    EXPECT_TRUE(looks(seen_at(150, 120), RED)) << "through the white half";
  };
  looks_at["second"] = [] {
    EXPECT_TRUE(looks(seen_at(110, 120), BLUE));
    EXPECT_TRUE(looks(seen_at(150, 120), YELLOW)) << "the new picture under it";
    // Made visible by the object icon: nothing shows before the engine's
    // flush, the screen there is still the picture.
    SmoObject *later = named("later");
    EXPECT_FALSE(viewable(later));
    EXPECT_EQ(later->flags & (SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE), SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE);
    EXPECT_TRUE(SMOTrnDeferred());
    EXPECT_TRUE(looks(seen_at(210, 180), YELLOW)) << "shown before the flush";
  };
  looks_at["flushed"] = [] {
    // The window-set icon made the engine flush: the graphic appears,
    // already showing what lies under its white half.
    SmoObject *later = named("later");
    EXPECT_FALSE(SMOTrnDeferred());
    EXPECT_TRUE(viewable(later));
    EXPECT_EQ(later->flags & (SMO_F_MARKED | SMO_F_REFRESHING | SMO_F_DEFERRED | SMO_F_FIRST_CAPTURE), 0u);
    EXPECT_TRUE(looks(seen_at(210, 180), BLUE));
    EXPECT_TRUE(looks(seen_at(250, 180), YELLOW)) << "shown with its background captured";
    if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR")) {
      Display *d = rwins[CURRENT_WINDOW].display;
      rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/glass-d" +
                                                           std::to_string(DefaultDepth(d, DefaultScreen(d))) + ".png"});
    }
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) { looks_at[name](); };
  Flow f;
  f.create("gw", "100,100,400,300");
  show_picture(f, red);
  show_page(f, page).probe("first");
  show_picture(f, yellow);
  change(f, "later", "Visible", "True").probe("second");
  f.set("gw").probe("flushed");
  run_flow(f);
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"first", "second", "flushed"}));
  EXPECT_TRUE(rwh::reports().empty()) << rwh::reports().front();
}

TEST_F(TrnTest, AChangeMarksOnlyTheTransparentObjectsItAffects) {
  // In list order: t0 under t1; the wall over t1; t2 over the wall; t3 apart.
  const std::string page = save("mark.smt", page_file({
      pw::placed("Core", "see0", 20, 20, 60, 40),
      pw::placed("Core", "see1", 40, 40, 100, 80),
      pw::placed("Core", "wall", 60, 60, 100, 80),
      pw::placed("Core", "see2", 150, 100, 80, 60),
      pw::placed("Core", "see3", 300, 200, 50, 50),
  }));
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    const char *all[] = {"see0", "see1", "see2", "see3"};
    struct Case {
      const char *changed;
      std::vector<std::string> marked;
    } cases[] = {
        // An opaque object: the transparent ones above it, not see1 below.
        {"wall", {"see2"}},
        // A transparent object: every overlapping one, itself, below and above.
        {"see1", {"see0", "see1"}},
        {"see2", {"see2"}},
        {"see3", {"see3"}},
    };
    RunWindow &w = rwins[CURRENT_WINDOW];
    for (const Case &c : cases) {
      SCOPED_TRACE(c.changed);
      SMOTrnMarkForUpdate(named(c.changed));
      std::vector<std::string> marked;
      for (const char *n : all)
        if (named(n)->flags & SMO_F_MARKED) marked.push_back(n);
      EXPECT_EQ(marked, c.marked);
      // The refresh takes them all and leaves no mark.
      EXPECT_EQ(SMOTrnUpdateMarked(w.objects, w.object_count), 1);
      for (const char *n : all) {
        EXPECT_EQ(named(n)->flags & (SMO_F_MARKED | SMO_F_REFRESHING), 0u) << n;
        EXPECT_TRUE(viewable(named(n))) << n;
      }
    }
  };
  Flow f;
  f.create("tw", "100,100,400,300");
  show_page(f, page).probe("look");
  run_flow(f);
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

int nested_result = -1, exposures_seen = 0;
std::vector<int> x_errors;
int note_error(Display *, XErrorEvent *e) {
  x_errors.push_back(e->error_code);
  return 0;
}
void expose_during_refresh(Widget, XtPointer, XEvent *e, Boolean *) {
  if (e->type != Expose) return;
  ++exposures_seen;
  // A refresh asked for from inside one: marked now, run by the running
  // one, never nested.
  SmoObject *see2 = named("see2");
  SMOTrnMarkForUpdate(see2);
  RunWindow &w = rwins[CURRENT_WINDOW];
  nested_result = SMOTrnUpdateMarked(w.objects, w.object_count);
  // An X error in the middle of the refresh.
  XMapWindow(w.display, static_cast<Window>(0x7ffffff0));
}

TEST_F(TrnTest, ARefreshNeverNestsAndAlwaysLetsTheServerGo) {
  const std::string page = save("nest.smt", page_file({
      pw::placed("Core", "see1", 40, 40, 100, 80),
      pw::placed("Core", "see2", 250, 150, 100, 80),
  }));
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    Widget area = named("see1")->parent;
    XtAddEventHandler(area, ExposureMask, False, expose_during_refresh, nullptr);
    XErrorHandler old = XSetErrorHandler(note_error);
    exposures_seen = 0;
    x_errors.clear();
    SMOTrnMarkForUpdate(named("see1"));
    EXPECT_EQ(SMOTrnUpdateMarked(w.objects, w.object_count), 1);
    XSync(w.display, False);
    XSetErrorHandler(old);
    XtRemoveEventHandler(area, ExposureMask, False, expose_during_refresh, nullptr);
    EXPECT_GE(exposures_seen, 1);
    EXPECT_EQ(nested_result, 0);
    EXPECT_FALSE(x_errors.empty());
    for (const char *n : {"see1", "see2"}) {
      EXPECT_EQ(named(n)->flags & (SMO_F_MARKED | SMO_F_REFRESHING), 0u) << n;
      EXPECT_TRUE(viewable(named(n))) << n;
    }
    // Another client gets through: the grab is gone.
    auto r = testkit::run({"/usr/bin/xwininfo", "-root"}, "", {}, 5);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
  };
  Flow f;
  f.create("tw", "100,100,400,300");
  show_page(f, page).probe("look");
  run_flow(f);
  EXPECT_EQ(rwh::probes_reached().size(), 1u);
}

TEST_F(TrnTest, TheUnmapListTakesAnyNumberOfObjectsAndALoneBackgroundIsLeftAlone) {
  std::vector<pw::Object> many;
  for (int i = 0; i < 300; ++i) many.push_back(pw::placed("Core", "see" + std::to_string(i), 40 + i % 50, 40, 40, 40));
  const std::string crowded = save("many.smt", page_file(many)), empty = save("empty.smt", page_file({}));
  std::vector<std::string> counts;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    TRNUnmapAll(CURRENT_WINDOW, 1);
    counts.push_back(name + ":" + std::to_string(TrnUnmappedCount()));
    int shown = 0;
    for (int i = 1; i < w.object_count; ++i) shown += viewable(w.objects[i]);
    TrnRemapObjs();
    int back = 0;
    for (int i = 1; i < w.object_count; ++i) back += viewable(w.objects[i]);
    counts.push_back(std::to_string(shown) + "->" + std::to_string(back));
    EXPECT_EQ(TrnUnmappedCount(), 0);
  };
  Flow f;
  f.create("tw", "100,100,400,300");
  show_page(f, crowded).probe("crowded");
  f.create("tw2", "200,200,300,200");
  show_page(f, empty).probe("alone");
  run_flow(f);
  EXPECT_EQ(counts, (std::vector<std::string>{"crowded:300", "0->300", "alone:0", "0->0"}));
}

TEST_F(TrnTest, ATransparentHotAreaIsInputOnlyUncapturedAndTakesAClick) {
  const std::string red = picture("red2.ppm", "red", 400, 300);
  const std::string page = save("hot.smt", page_file({
      pw::placed("Transparent", "hot", 40, 40, 100, 80, {pw::boolean(TAG_BUTTON1_UP, true)}),
  }));
  pid_t clicker = -1;
  XErrorHandler old_handler = nullptr;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    if (name == "before") {
      x_errors.clear();
      old_handler = XSetErrorHandler(note_error);
      return;
    }
    if (name != "look") return;
    // Colours given to a hot area are no window attributes of it: an
    // input-only window refuses them.
    XSync(w.display, False);
    XSetErrorHandler(old_handler);
    EXPECT_TRUE(x_errors.empty()) << "X error " << x_errors.front();
    SmoObject *hot = named("hot");
    ASSERT_NE(hot, nullptr);
    XWindowAttributes a{};
    ASSERT_NE(XGetWindowAttributes(w.display, hot->window, &a), 0);
    EXPECT_EQ(a.c_class, InputOnly);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(hot->transparent, 1);
    EXPECT_EQ(SMOtrnCount, 0) << "hot areas are not counted";
    // Never captured: a capture would give an input-only window a
    // background, which the server refuses.
    x_errors.clear();
    XErrorHandler old = XSetErrorHandler(note_error);
    TrnGetBackground(hot, hot->x, hot->y, hot->width, hot->height);
    SMOTrnMarkForUpdate(hot);
    SMOTrnUpdateMarked(w.objects, w.object_count);
    TRNUpdateAll(CURRENT_WINDOW);
    XSync(w.display, False);
    XSetErrorHandler(old);
    EXPECT_TRUE(x_errors.empty()) << x_errors.front();
    // The picture shows through it.
    EXPECT_TRUE(looks(seen_at(90, 80), RED));
    CV_FlushQueue();
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), 90, 80, &x, &y, &child);
    clicker = rwh::xdo_later({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "click", "1"});
  };
  for (int row : {SV_OBJECT_EVENT, SV_OBJECT_NAME}) VARset_sys_var(row, "");
  Flow f;
  f.create("tw", "100,100,400,300");
  show_picture(f, red);
  show_page(f, page).probe("before");
  change(f, "hot", "Background", "Green");
  change(f, "hot", "Border Color", "Blue");
  change(f, "hot", "Cursor", "Watch");
  f.probe("look");
  f.add(36, "events", {"slot id=261", T("5")});
  run_flow(f);
  rwh::reap(clicker);
  EXPECT_EQ(rwh::sysvar(SV_OBJECT_EVENT), "Button1Up");
  EXPECT_EQ(rwh::sysvar(SV_OBJECT_NAME), "hot");
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
