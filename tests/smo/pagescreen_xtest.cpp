// Pages of objects on a real X server: a page shown in a run window (its
// background colour, objects created or dropped, a second page), stacking
// order of the object windows, clicks on masked graphics, the double-click
// count and the question box, driven with xdotool where a person would act.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <X11/Xutil.h>
#include <Xm/DrawingA.h>
#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/objlist.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/toolkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/testkit.h"
#include "tests/support/rtshell.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

// A class's Create for the test: a drawing area with the object's
// geometry, colour and the default handlers; graphic objects also count
// double clicks.
Window test_create(Widget parent, SmoObject *obj) {
  Window w = SMODefaultCreate("testobj", xmDrawingAreaWidgetClass, parent, nullptr, 0, obj);
  if (w && obj->cls->id == SMO_CLASS_GRAPHIC) SMOdetectDoubleClick(obj);
  return w;
}

constexpr int kMultiClickMs = 1000;

class Page : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("pagescreen_xtest"));
    // Long, so that a busy machine cannot pull apart the clicks of one
    // xdotool run (60 ms apart as sent); series are kept further apart.
    XtSetMultiClickTime(top_display, kMultiClickMs);
    XtVaSetValues(top_level, XmNwidth, 100, XmNheight, 100, nullptr);
    XtRealizeWidget(top_level);
    ASSERT_TRUE(rtshell::start_smo());
    for (int id : {SMO_CLASS_BUTTON, SMO_CLASS_GRAPHIC}) {
      SMOreg[id].Create = test_create;
      SMOreg[id].OBJValue = SMOdefaultOBJValue;
    }
    make_run_window();
  }

  static void make_run_window() { rtshell::make_run_window(kWidth, kHeight); }
  // By default a guard against what never comes, which a busy machine does
  // not reach; a short `ms` with a condition that never holds gives room.
  static bool wait_for(const std::function<bool()> &done, int ms = 30000) { return rtshell::pump_until(done, ms); }

  void SetUp() override {
    smokit::start_recording();
    CV_FlushQueue();
  }
  void TearDown() override {
    CVdestroyAllObjs(0);
    CV_FlushQueue();
    SMOsetMessageRecorder(nullptr);
  }

  // Appends an object of the class to run window 0 at x, y, w, h.
  SmoObject *add(int cls, int x, int y, int w, int h) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    o->x = x, o->y = y, o->width = w, o->height = h;
    CVAddToObjLst(0, o);
    return o;
  }
  void set(SmoObject *o, int tag, const char *value) {
    const int i = SMOpropTagToIndex(o, tag);
    ASSERT_GE(i, 0) << tag;
    SMOsetPropValue(o, i, value);
  }
  void show(const char *page = "Page2") {
    SMODisplayObjects(rwins[0].drawing_area, &rwins[0].objects, &rwins[0].object_count, page);
    wait_for([] { return false; }, 100);
  }

  static unsigned long pixel_at(int x, int y) {
    XSync(top_display, False);
    XImage *img = XGetImage(top_display, rwins[0].window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
  }
  // The colour shown at x, y as "r,g,b" in 8-bit parts.
  static std::string colour_at(int x, int y) {
    XColor c{};
    c.pixel = pixel_at(x, y);
    XQueryColor(top_display, SMOcmap, &c);
    return std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," + std::to_string(c.blue >> 8);
  }
  static std::string colour_of(const char *text) {
    XColor c{};
    SMOcvtSTRtoRGB(top_display, text, 0, &c);
    c.pixel = SMOgetColorIndex(top_display, &c);
    XQueryColor(top_display, SMOcmap, &c);
    return std::to_string(c.red >> 8) + "," + std::to_string(c.green >> 8) + "," + std::to_string(c.blue >> 8);
  }

  static void xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = testkit::run(argv, "", {}, 20);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // Where page position x, y is on the screen.
  static std::vector<std::string> screen_at(int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(top_display, rwins[0].window, DefaultRootWindow(top_display), x, y, &rx, &ry, &child);
    return {std::to_string(rx), std::to_string(ry)};
  }
  static void click_at(int x, int y, const std::vector<std::string> &more = {"click", "1"}) {
    auto at = screen_at(x, y);
    // Not --sync: it waits for a motion that never comes when the pointer is
    // there already. The server takes the click after the move all the same.
    std::vector<std::string> args{"mousemove", at[0], at[1]};
    args.insert(args.end(), more.begin(), more.end());
    xdo(args);
  }

  std::vector<std::pair<SmoObject *, int>> events() {
    std::vector<std::pair<SmoObject *, int>> v;
    for (int i = 0; CV_QueuedEvent(i); ++i) v.push_back({CV_QueuedEvent(i)->object, CV_QueuedEvent(i)->message});
    return v;
  }
  std::vector<Window> stacking() {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(top_display, rwins[0].window, &root, &parent, &children, &n);
    std::vector<Window> v(children, children + n);
    if (children) XFree(children);
    return v;
  }
};

TEST_F(Page, APageShowsItsBackgroundAndDropsWhatCannotBeMade) {
  SmoObject *bg = add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
  set(bg, TAG_BACKGROUND, "255,128,0");
  bg->win_index = 0;
  SmoObject *unknown = add(SMO_CLASS_UNKNOWN, 10, 10, 50, 50);
  set(unknown, TAG_NAME, "mystery");
  SmoObject *core = add(SMO_CLASS_CORE, 0, 0, 10, 10);
  SmoObject *btn = add(SMO_CLASS_BUTTON, 200, 100, 80, 40);
  set(btn, TAG_BACKGROUND, "0,0,255");
  show();
  // The unknown object is gone from the page and from the window's list.
  ASSERT_EQ(rwins[0].object_count, 3);
  EXPECT_EQ(rwins[0].objects[1], core);
  EXPECT_EQ(rwins[0].objects[2], btn);
  EXPECT_EQ(SMOobj, rwins[0].objects);
  EXPECT_EQ(colour_at(5, 5), colour_of("255,128,0"));
  EXPECT_EQ(colour_at(kWidth - 5, kHeight - 5), colour_of("255,128,0"));
  EXPECT_EQ(colour_at(240, 120), colour_of("0,0,255"));
  EXPECT_EQ(btn->flags & SMO_F_SHOWN, SMO_F_SHOWN);
  EXPECT_STREQ(SMOvalText(btn, SMOpropTagToIndex(btn, TAG_PAGE_NAME)), "Page2");
  EXPECT_EQ(core->window, 0u);
  // A second page in the same window: the button keeps its window, the new
  // object is made, the background is made again.
  const Window kept = btn->window;
  SmoObject *bg2 = add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
  (void)bg2;
  SmoObject *btn2 = add(SMO_CLASS_BUTTON, 20, 20, 30, 30);
  show("Third");
  EXPECT_EQ(btn->window, kept);
  EXPECT_TRUE(SMOusableWindow(btn2));
  EXPECT_STREQ(SMOvalText(btn, SMOpropTagToIndex(btn, TAG_PAGE_NAME)), "Page2");
  EXPECT_STREQ(SMOvalText(btn2, SMOpropTagToIndex(btn2, TAG_PAGE_NAME)), "Third");
  // Hidden objects keep their widgets.
  set(btn, TAG_VISIBLE, "FALSE");
  SMOMapObject(btn, 1);
  EXPECT_EQ(btn->flags & SMO_F_SHOWN, 0u);
  EXPECT_FALSE(XtIsManaged(btn->widgets[0]));
  EXPECT_EQ(colour_at(240, 120), colour_of("255,128,0"));
  set(btn, TAG_VISIBLE, "true");
  SMOMapObject(btn, 1);
  EXPECT_EQ(colour_at(240, 120), colour_of("0,0,255"));
}

TEST_F(Page, StackingOrderRestacksTheObjectWindows) {
  add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
  const char *colours[] = {"255,0,0", "0,255,0", "0,0,255"};
  std::vector<SmoObject *> o;
  for (int i = 0; i < 3; ++i) {
    o.push_back(add(SMO_CLASS_BUTTON, 50 + 20 * i, 50 + 20 * i, 100, 100));
    set(o.back(), TAG_BACKGROUND, colours[i]);
  }
  show();
  auto windows = [&](std::vector<int> order) {
    std::vector<Window> v;
    for (int i : order) v.push_back(o[static_cast<std::size_t>(i)]->window);
    return v;
  };
  // Later entries lie on top.
  EXPECT_EQ(stacking(), windows({0, 1, 2}));
  EXPECT_EQ(colour_at(100, 100), colour_of("0,0,255"));
  struct Step {
    int obj, code;
    std::vector<int> list;   // objects from entry 1, bottom first
  } steps[] = {
      {0, SMO_ORDER_TOP, {1, 2, 0}}, {0, SMO_ORDER_BOTTOM, {0, 1, 2}}, {0, SMO_ORDER_UP, {1, 0, 2}},
      {2, SMO_ORDER_DOWN, {1, 2, 0}}, {1, SMO_ORDER_DOWN, {1, 2, 0}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << s.obj << " " << s.code);
    SMOobjOrder(o[static_cast<std::size_t>(s.obj)], rwins[0].objects, rwins[0].object_count, s.code, 1);
    std::vector<SmoObject *> want;
    for (int i : s.list) want.push_back(o[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::vector<SmoObject *>(rwins[0].objects + 1, rwins[0].objects + 4), want);
    EXPECT_EQ(stacking(), windows(s.list));
  }
  // The top object shows where all three overlap.
  wait_for([] { return false; }, 100);
  EXPECT_EQ(colour_at(100, 100), colour_of("255,0,0"));
}

TEST_F(Page, AClickOnTheSeeThroughPartOfAMaskedGraphicReachesTheObjectBelow) {
  add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
  SmoObject *below = add(SMO_CLASS_BUTTON, 100, 100, 100, 100);
  set(below, TAG_BUTTON1_UP, "True");
  SmoObject *graphic = add(SMO_CLASS_GRAPHIC, 100, 100, 100, 100);
  set(graphic, TAG_BUTTON1_UP, "True");
  show();
  // The mask: the left half opaque.
  Pixmap mask = XCreatePixmap(top_display, rwins[0].window, 100, 100, 1);
  GC gc = XCreateGC(top_display, mask, 0, nullptr);
  XSetForeground(top_display, gc, 0);
  XFillRectangle(top_display, mask, gc, 0, 0, 100, 100);
  XSetForeground(top_display, gc, 1);
  XFillRectangle(top_display, mask, gc, 0, 0, 50, 100);
  XFreeGC(top_display, gc);
  graphic->mask = mask;
  graphic->transparent = 1;
  ASSERT_EQ(SMOMaskedTransparent(graphic), 1);
  struct Case {
    int x, y;
    SmoObject *want;
  } cases[] = {{120, 150, graphic}, {180, 150, below}, {149, 100, graphic}, {150, 199, below}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    CV_FlushQueue();
    click_at(c.x, c.y);
    ASSERT_TRUE(wait_for([] { return CV_QueueLength() > 0; }));
    wait_for([] { return false; }, 50);
    EXPECT_EQ(events(), (std::vector<std::pair<SmoObject *, int>>{{c.want, EV_BUTTON1_UP}}));
  }
  // The hit test takes the right and bottom edge lines as inside; the mask
  // does not reach them, so they are see-through.
  EXPECT_EQ(SMOPointInMask(graphic, 100, 150), 1);
  EXPECT_EQ(SMOPointInMask(graphic, 200, 150), 0);
  EXPECT_EQ(SMOPointInMask(graphic, 120, 200), 0);
  EXPECT_EQ(SMOPointInMask(graphic, 99, 150), 0);
  // With nothing below but the background a see-through click does nothing.
  CVRemoveFromObjLst(below);
  CV_FlushQueue();
  XButtonEvent e{};
  e.type = ButtonRelease;
  e.button = 1;
  e.x = 180;
  e.y = 150;
  e.window = graphic->window;
  SMOobjectButton(graphic->widgets[0], graphic, &e, nullptr, true);
  EXPECT_EQ(CV_QueueLength(), 0);
  CVAddToObjLst(0, below);
  graphic->mask = SMO_NO_PIXMAP;
  XFreePixmap(top_display, mask);
}

TEST_F(Page, QuickClicksReportADoubleClickOnTheSecondFifthAndEighth) {
  add(SMO_CLASS_SELECT, 0, 0, kWidth, kHeight);
  SmoObject *g = add(SMO_CLASS_GRAPHIC, 50, 50, 100, 100);
  set(g, TAG_DOUBLE_CLICK, "True");
  SmoObject *other = add(SMO_CLASS_GRAPHIC, 250, 50, 100, 100);
  set(other, TAG_DOUBLE_CLICK, "True");
  show();
  auto doubles = [&](SmoObject *o) {
    int n = 0;
    for (auto &e : events()) n += e.first == o && e.second == EV_DOUBLE_CLICK;
    return n;
  };
  struct Case {
    int clicks, want;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}, {5, 2}, {8, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clicks);
    CV_FlushQueue();
    // Well apart from the series before.
    usleep((kMultiClickMs + 200) * 1000);
    click_at(100, 100, {"click", "--repeat", std::to_string(c.clicks), "--delay", "60", "1"});
    wait_for([&] { return doubles(g) >= c.want; });
    wait_for([] { return false; }, 300);   // room for a report too many
    EXPECT_EQ(doubles(g), c.want);
  }
  // A quick click on another object than the one last released on counts
  // nothing.
  CV_FlushQueue();
  usleep((kMultiClickMs + 200) * 1000);
  auto a = screen_at(100, 100), b = screen_at(300, 100);
  xdo({"mousemove", a[0], a[1], "click", "1", "mousemove", b[0], b[1], "click", "1", "mousemove", a[0], a[1],
       "click", "1", "click", "1"});
  wait_for([] { return false; }, 300);
  EXPECT_EQ(doubles(other), 0);
  EXPECT_EQ(doubles(g), 1);   // the control: back on the first, two quick clicks count
}

// Presses a button of the question box once it shows, from inside its wait.
struct Press {
  unsigned char child;   // XmDIALOG_OK_BUTTON, ..., or 0 for a close by the window manager
  std::vector<std::string> labels;   // of the buttons it showed
};
Press press;

void press_when_shown(XtPointer, XtIntervalId *) {
  Widget box = SMOquestionBox();
  if (!box || !XtIsManaged(box) || !XtIsRealized(box)) {
    XtAppAddTimeOut(AppContext, 50, press_when_shown, nullptr);
    return;
  }
  XSync(top_display, False);
  for (unsigned char which : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON}) {
    Widget b = XmMessageBoxGetChild(box, which);
    if (!XtIsManaged(b)) continue;
    XmString s = nullptr;
    XtVaGetValues(b, XmNlabelString, &s, nullptr);
    press.labels.push_back(SMOgetCS(s));
    XmStringFree(s);
  }
  if (!press.child) {
    // What a window manager sends when the user closes the window.
    Widget shell = XtParent(box);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(shell);
    ev.xclient.message_type = XInternAtom(top_display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(top_display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(top_display, XtWindow(shell), False, NoEventMask, &ev);
    XFlush(top_display);
    return;
  }
  // The buttons may be gadgets: the toolkit knows where they are.
  Widget b = XmMessageBoxGetChild(box, press.child);
  Position x = 0, y = 0;
  Dimension w = 0, h = 0;
  XtVaGetValues(b, XmNwidth, &w, XmNheight, &h, nullptr);
  XtTranslateCoords(b, static_cast<Position>(w / 2), static_cast<Position>(h / 2), &x, &y);
  auto r = testkit::run({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, "", {},
                        20);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Page, TheQuestionBoxAnswersByTheButtonPressed) {
  struct Case {
    int acknowledge;
    unsigned char child;
    int want;
    std::vector<std::string> labels;
  } cases[] = {
      {0, XmDIALOG_OK_BUTTON, 1, {"Yes", "No"}},
      {0, XmDIALOG_CANCEL_BUTTON, 0, {"Yes", "No"}},
      {1, XmDIALOG_OK_BUTTON, 1, {"Acknowledge"}},
      {0, 0, 0, {"Yes", "No"}},   // closed by the window manager
      {0, XmDIALOG_OK_BUTTON, 1, {"Yes", "No"}},   // after an acknowledgement, two buttons again
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.acknowledge << " " << int(c.child));
    press = Press{c.child, {}};
    XtAppAddTimeOut(AppContext, 50, press_when_shown, nullptr);
    EXPECT_EQ(SMOyes("Overwrite the file?", c.acknowledge), c.want);
    EXPECT_EQ(press.labels, c.labels);
    EXPECT_FALSE(XtIsManaged(SMOquestionBox()));
  }
  Widget shell = XtParent(SMOquestionBox());
  char *title = nullptr;
  XtVaGetValues(shell, XmNtitle, &title, nullptr);
  EXPECT_STREQ(title, "Smart Object");
}

TEST_F(Page, TheFileCheckRefusesEmptyNamesAndDirectories) {
  testkit::TempDir dir;
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {{"", false}, {dir.path(), false}, {dir.file("a*.txt"), true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    smokit::messages().clear();
    EXPECT_EQ(SMOFileOk(c.path.c_str()), c.ok);
    ASSERT_EQ(smokit::messages().size(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(smokit::messages()[0].id, 21);
    }
  }
}

}  // namespace
