// End to end inside the run time: a flow from the QD writer opens a run
// window, its display icon shows a page of a page file from the test page
// writer (named in other letters than stored, not the file's first page),
// the object icon switches on the window's button-1 release and waits for
// it, and xdotool clicks. The page and the flow are built from lists, so
// that objects and the icons that wait on them are added by one line each.
#include "tests/icons/rwharness.h"

#include <chrono>
#include <cstdlib>

#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"
#include "tests/support/pagewriter.h"
#include "tests/support/xtimers.h"

using rwh::Flow;
using rwh::run_flow;
namespace pw = pagewriter;

namespace {

constexpr int kVirtual = 32000;

pw::Object object(const std::string &cls, const std::string &name, int x, int y, int w, int h,
                  std::vector<pw::Value> props = {}) {
  pw::Object o;
  o.cls = cls;
  o.x = static_cast<std::int16_t>(x);
  o.y = static_cast<std::int16_t>(y);
  o.width = static_cast<std::int16_t>(w);
  o.height = static_cast<std::int16_t>(h);
  o.name = name;
  if (!name.empty()) props.push_back(pw::text(TAG_NAME, name));
  o.props = std::move(props);
  return o;
}

// The file: a first page that must not be shown, then the page the flow
// asks for. Its objects: the background in orange, an object of a class
// this program does not know, and a core object half way across.
std::string page_file(const std::vector<pw::Object> &more = {}) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.props = {pw::color(TAG_BACKGROUND, 0xFFFF, 0x8080, 0)};
  pw::Object black = bg;
  black.props = {pw::color(TAG_BACKGROUND, 0, 0, 0)};
  pw::Page first{"First", {black, object("Core", "decoy", 0, 0, 3200, 3200)}};
  pw::Page shown{"Shown", {bg, object("NoSuchClassAtAll", "ghost", 3200, 3200, 6400, 6400),
                           object("Core", "core1", kVirtual / 2, kVirtual / 4, 3200, 3200)}};
  for (const pw::Object &o : more) shown.objects.push_back(o);
  return pw::page_file({first, shown});
}

Flow &change(Flow &f, const std::string &kind, const std::string &name, const std::string &prop,
             const std::string &value) {
  return f.add(33, "change", {Flow::text(kind), Flow::text(name), Flow::text(prop), Flow::text(value)});
}

// The flow: a run window, the page, the switches, a probe that starts the
// person's clicks, the wait, and a probe that looks.
Flow page_flow(const std::string &path, const std::vector<std::vector<std::string>> &switches,
               const std::string &timeout) {
  Flow f;
  f.create("pagewin", "100,100,400,300");
  f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("SHOWN")});
  for (const auto &s : switches) change(f, s[0], s[1], s[2], s[3]);
  f.probe("act");
  f.add(36, "events", {"slot id=261", Flow::text(timeout)});
  f.probe("look");
  return f;
}

std::string colour_at(RunWindow &w, int x, int y) {
  XColor c{};
  c.pixel = rwh::pixel_at(w.display, w.window, x, y);
  XQueryColor(w.display, CLIGetNodeInfo(w.display)->visual.colormap, &c);
  return std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," + std::to_string(c.blue >> 8);
}

std::vector<std::string> screen_point(RunWindow &w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), x, y, &rx, &ry, &child);
  return {std::to_string(rx), std::to_string(ry)};
}

struct Seen {
  std::string colour, corner, event, name, window, timeout;
  std::vector<std::string> objects;   // class id and name of each entry
  std::vector<int> core_rect;
  std::string page_name;
  double waited = 0;
  std::vector<xtimers::Timer> wait;   // the wait's time-outs
};

// Runs the flow over the page; `act` is what the person does before the wait.
Seen run_page(const std::string &path, const std::vector<std::vector<std::string>> &switches,
              const std::string &timeout, const std::function<pid_t(RunWindow &)> &act) {
  Seen seen;
  pid_t pid = -1;
  std::chrono::steady_clock::time_point waiting;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    if (name == "act") {
      CV_FlushQueue();
      seen.colour = colour_at(w, 200, 150);
      seen.corner = colour_at(w, 5, 5);
      for (int i = 0; i < w.object_count; ++i) {
        SmoObject *o = w.objects[i];
        const char *n = SMOvalText(o, SMOpropTagToIndex(o, TAG_NAME));
        seen.objects.push_back(std::to_string(o->cls->id) + ":" + (n ? n : ""));
        if (n && std::string(n) == "core1") {
          seen.core_rect = {o->x, o->y, o->width, o->height};
          seen.page_name = SMOvalText(o, SMOpropTagToIndex(o, TAG_PAGE_NAME));
        }
      }
      if (const char *dir = std::getenv("RUNSHOW_SCREENSHOT_DIR")) {
        // For a person to look at: the whole screen with the page.
        rwh::tool({"/usr/bin/import", "-window", "root", std::string(dir) + "/page.png"});
      }
      xtimers::forget();
      pid = act ? act(w) : -1;
      waiting = std::chrono::steady_clock::now();
    } else {
      seen.waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count();
      seen.event = rwh::sysvar(SV_OBJECT_EVENT);
      seen.name = rwh::sysvar(SV_OBJECT_NAME);
      seen.window = rwh::sysvar(SV_OBJECT_WINDOW);
      seen.timeout = rwh::sysvar(SV_TIMEOUT);
    }
  };
  for (int row : {SV_OBJECT_EVENT, SV_OBJECT_NAME, SV_OBJECT_WINDOW}) VARset_sys_var(row, "");
  run_flow(page_flow(path, switches, timeout));
  rwh::reap(pid);
  seen.wait = xtimers::asked_for(static_cast<unsigned long>(std::atof(timeout.c_str()) * 1000));
  return seen;
}

std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

TEST(PageFlow, APageShownInTheRunWindowAndAClickReported) {
  const std::string path = save("shown.smt", page_file());
  struct Case {
    std::vector<std::string> on;
    bool click;
  } cases[] = {
      {{"Object", "pagewin", "Button1 Up", "True"}, true},
      {{"Class", "Window", "Button1 Up", "True"}, true},
      {{"Object", "pagewin", "Button1 Up", "True"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.on[0] << " " << c.click);
    Seen seen = run_page(path, {c.on}, "5", [&](RunWindow &w) -> pid_t {
      if (!c.click) return -1;
      auto at = screen_point(w, 30, 250);   // on the background, off every object
      return rwh::xdo_later({"mousemove", at[0], at[1], "sleep", "0.3", "click", "1"});
    });
    EXPECT_TRUE(rwh::reports().empty()) << rwh::reports().front();
    // The asked page, not the first; its background colour everywhere.
    EXPECT_EQ(seen.colour, "255,128,0");
    EXPECT_EQ(seen.corner, "255,128,0");
    // The object of an unknown class is gone without a trace.
    EXPECT_EQ(seen.objects, (std::vector<std::string>{"0:CVNOTSET", "1:core1"}));
    // Scaled from the virtual space to the display's 1280 x 1024.
    EXPECT_EQ(seen.core_rect, (std::vector<int>{640, 256, 128, 102}));
    EXPECT_EQ(seen.page_name, "Shown");
    ASSERT_EQ(seen.wait.size(), 1u);
    if (c.click) {
      EXPECT_FALSE(seen.wait[0].fired) << "the click ended the wait";
      EXPECT_EQ(seen.event, "Button1Up");
      EXPECT_EQ(seen.name, "pagewin");
      EXPECT_EQ(seen.window, "pagewin");
      EXPECT_EQ(seen.timeout, "0");
    } else {
      EXPECT_GE(seen.waited, 4.9);
      EXPECT_TRUE(seen.wait[0].fired);
      EXPECT_EQ(seen.event, "");
      EXPECT_EQ(seen.timeout, "1");
    }
  }
}

TEST(PageFlow, PointerEnteringAndLeavingTheWindowOverAPage) {
  const std::string path = save("cross.smt", page_file());
  struct Case {
    std::string prop, event;
    bool from_inside;
  } cases[] = {{"Mouse Enter", "MouseEnter", false}, {"Mouse Leave", "MouseLeave", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.event);
    Seen seen = run_page(path, {{"Object", "pagewin", c.prop, "True"}}, "5", [&](RunWindow &w) -> pid_t {
      // Off the window: the screen's corner (the window stands at 100, 100).
      const std::vector<std::string> inside = screen_point(w, 50, 50), outside{"5", "5"};
      const auto &from = c.from_inside ? inside : outside;
      const auto &to = c.from_inside ? outside : inside;
      rwh::xdo({"mousemove", from[0], from[1]});
      rwh::pump(100);
      CV_FlushQueue();
      return rwh::xdo_later({"sleep", "0.3", "mousemove", to[0], to[1]});
    });
    EXPECT_EQ(seen.event, c.event);
    EXPECT_EQ(seen.window, "pagewin");
    EXPECT_EQ(seen.timeout, "0");
    ASSERT_EQ(seen.wait.size(), 1u);
    EXPECT_FALSE(seen.wait[0].fired) << "the pointer ended the wait";
  }
}

// What the object part reported, as (message id, its texts).
std::vector<std::pair<int, std::vector<std::string>>> &smo_messages() {
  static std::vector<std::pair<int, std::vector<std::string>>> m;
  return m;
}
void note_smo_message(int id, const MsgArg *args, int nargs) {
  std::vector<std::string> texts;
  for (int i = 0; i < nargs; ++i) texts.push_back(args[i].kind == MsgArg::Str && args[i].s ? args[i].s : "?");
  smo_messages().push_back({id, texts});
}

// A page the file does not hold: the page reader says which page of which
// file (message 5, "%s not found:\n%s"), the window shows nothing of the
// file, and the flow goes on past the display icon. The same for a file of
// the older format.
TEST(PageFlow, APageTheFileDoesNotHoldIsReportedAndTheFlowGoesOn) {
  pw::OldPage old;
  old.name = "Only";
  old.objects.push_back(pw::OldObject{});
  struct Case {
    const char *what, *file;
    std::string bytes;
  } cases[] = {
      {"page file", "nopage.smt", page_file()},
      {"page file of the older format", "nopage50.smt", pw::old_file(500003, {old}, false)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = save(c.file, c.bytes);
    smo_messages().clear();
    SMOsetMessageRecorder(note_smo_message);
    int objects = -1;
    rwh::probe() = [&](const std::string &, IcoPacket *) { objects = rwins[CURRENT_WINDOW].object_count; };
    Flow f;
    f.create("pagewin", "100,100,400,300");
    f.add(1, "show", {"slot id=235", Flow::text(path), Flow::text("0,0"), Flow::text("Absent")});
    f.probe("after");
    run_flow(f);
    SMOsetMessageRecorder(nullptr);
    EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"after"})) << "the flow went on";
    EXPECT_TRUE(rwh::reports().empty());
    ASSERT_EQ(smo_messages().size(), 1u);
    EXPECT_EQ(smo_messages()[0].first, 5);
    // The display icon lower-cases the page name it was given.
    EXPECT_EQ(smo_messages()[0].second, (std::vector<std::string>{"Page \"absent\"", path}));
    EXPECT_LE(objects, 0) << "nothing of the file is shown";
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
