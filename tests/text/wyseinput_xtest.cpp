// Two live rich-text fields on a page, used as a person would: xdotool
// types, presses editing and movement keys, clicks, drags and scrolls;
// xclip owns the X selections meanwhile, which the fields' own clipboard
// must leave alone.
// GoogleTest before the X headers: X defines None as a macro.
#include "tests/text/richkit.h"

#include <X11/Intrinsic.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "lib/xutil.h"
#include "smo/pagedisp.h"
#include "smo/smoobj.h"
#include "tests/support/runkit.h"
#include "tests/support/testkit.h"
#include "text/inputmask.h"
#include "text/wyseinput.h"

namespace {

Display *display = nullptr;
XtAppContext app;
Widget top = nullptr, page = nullptr;
XFontStruct *font = nullptr;   // 9x15: every character 9 pixels wide
constexpr int CW = 9;

XFontStruct *load(Display *, const char *) { return font; }

// The object events the fields raise, as "event/property".
std::vector<std::string> events;
void record_event(SmoObject *, int a, int pa, int, int) {
  events.push_back(std::to_string(a) + "/" + std::to_string(pa));
}
int alloc(Display *d, XColor *c) { return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), c); }

void pump(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 5);
  }
}

// The fields count a press as part of a series when it comes within this
// time of the last release. Long, so that a busy machine cannot pull apart
// the clicks of one xdotool run (60 ms apart as sent).
constexpr int kMultiClickMs = 1000;

// xdotool runs while the fields take their events. A series of quick clicks
// is always sent within one run: each run starts a new one, as if the last
// release were long ago.
void xdo(const std::vector<std::string> &args) {
  SMOLastButtonReleaseTime = 0;
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  runkit::Child run = runkit::spawn(argv);
  ASSERT_TRUE(run.running());
  // A guard against a run that never ends (its own sleeps count in it); such
  // a run is ended here, and fails.
  const bool ended = runkit::wait_until(
      [&] {
        if (run.ended()) return true;
        pump(10);
        return false;
      },
      60, 0);
  run.stop();
  // Whatever the run sent is with the server once it has ended: a round
  // trip brings every event it caused here, and all of them are handled
  // however long this process was kept from running.
  XSync(display, False);
  while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  pump(150);
  EXPECT_TRUE(ended && run.status() == 0) << "xdotool did not end well";
}

struct Field {
  WyseEdit *ed = nullptr;
  Widget scrolled = nullptr, area = nullptr, bar = nullptr;
  richkit::FakeOwner object{14};
  std::string win() const { return std::to_string(XtWindow(area)); }
};

void expose(Widget, XtPointer client, XtPointer call) {
  auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
  if (!cb->event || cb->event->type != Expose) return;
  auto *ed = static_cast<WyseEdit *>(client);
  const XExposeEvent &e = cb->event->xexpose;
  const short r[4] = {static_cast<short>(e.x), static_cast<short>(e.y), static_cast<short>(e.x + e.width),
                      static_cast<short>(e.y + e.height)};
  WyseInvalidateRect(ed->draw_area, r, 0, ed);
}

void make_field(Field &f, int x, int y, int w, int h, bool scroll_bar) {
  f.scrolled = XtVaCreateManagedWidget("field", xmScrolledWindowWidgetClass, page, XmNx, x, XmNy, y, XmNwidth, w,
                                       XmNheight, h, XmNscrollingPolicy, XmAPPLICATION_DEFINED,
                                       XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0, nullptr);
  int aw = scroll_bar ? w - 20 : w;
  f.area = XtVaCreateManagedWidget("text", xmDrawingAreaWidgetClass, f.scrolled, XmNwidth, aw, XmNheight, h,
                                   XmNmarginWidth, 0, XmNmarginHeight, 0, XmNtraversalOn, True, XmNbackground,
                                   WhitePixel(display, DefaultScreen(display)), XmNforeground,
                                   BlackPixel(display, DefaultScreen(display)), nullptr);
  if (scroll_bar)
    f.bar = XtVaCreateManagedWidget("bar", xmScrollBarWidgetClass, f.scrolled, XmNorientation, XmVERTICAL,
                                    XmNwidth, 20, nullptr);
  XmScrolledWindowSetAreas(f.scrolled, nullptr, f.bar, f.area);
  f.ed = WyseNewEdit(display);
  f.ed->own_window = 1;
  f.ed->scrolled = f.scrolled;
  f.ed->draw_area = f.area;
  f.ed->vscroll = f.bar;
  if (scroll_bar) f.ed->display_flags |= 2;
  XtVaSetValues(f.area, XmNuserData, f.ed, nullptr);
  XtAddCallback(f.area, XmNexposeCallback, expose, f.ed);
  f.object.obj.x = x;
  f.object.obj.y = y;
  f.object.obj.width = w;
  f.object.obj.height = h;
  f.object.obj.class_data = f.ed;
}

void start_field(Field &f) {
  Dimension w = 0, h = 0;
  XtVaGetValues(f.area, XmNwidth, &w, XmNheight, &h, nullptr);
  const short view[4] = {0, 0, static_cast<short>(w), static_cast<short>(h)};
  WysEditProc(f.ed, 1090, 0, reinterpret_cast<long>(view));
  WyseKeyInit(f.ed);
  WyseMouseInit(f.ed);
  WyseScrollInit(f.ed);
}

Field A, B;
SmoObject *objects[2];

class WyseInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "wyseinput";
    static char *argv[] = {name, nullptr};
    top = XtVaAppInitialize(&app, "WyseInput", nullptr, 0, &argc, argv, nullptr, nullptr);
    display = XtDisplay(top);
    XtSetMultiClickTime(display, kMultiClickMs);
    CVset_main_context(app);
    CVset_main_shell(top);
    font = XLoadQueryFont(display, "9x15");
    ASSERT_NE(font, nullptr);
    richkit::install();
    smotx_host.event = record_event;
    wyse_host.load_font = load;
    wyse_host.perm_color = alloc;
    page = XtVaCreateManagedWidget("page", xmBulletinBoardWidgetClass, top, XmNwidth, 400, XmNheight, 300,
                                   XmNmarginWidth, 0, XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    make_field(A, 10, 10, 320, 100, true);
    make_field(B, 10, 160, 300, 60, false);
    XtRealizeWidget(top);
    start_field(A);
    start_field(B);
    objects[0] = &A.object.obj;
    objects[1] = &B.object.obj;
    SMOobj = objects;
    SMOtotalObjs = 2;
    pump(300);
  }
  static void TearDownTestSuite() {
    smotx_host.event = nullptr;
    SMOobj = nullptr;
    SMOtotalObjs = 0;
  }
  void SetUp() override {
    for (Field *f : {&A, &B}) {
      WysEditProc(f->ed, 1073, 0, 0);
      WysEditProc(f->ed, 1088, 0, reinterpret_cast<long>(""));
      WysEditProc(f->ed, 1097, 1, 0);
    }
    events.clear();
    pump(50);
  }
  // A point of a field's window at character `column` of line `row`.
  static std::vector<std::string> at(const Field &f, int column, int row = 0) {
    return {"mousemove", "--window", f.win(), std::to_string(column * CW + 2), std::to_string(row * 15 + 7)};
  }
  static std::vector<std::string> click(const Field &f, int column, int row = 0, int times = 1) {
    std::vector<std::string> a = at(f, column, row);
    a.insert(a.end(), {"click", "--repeat", std::to_string(times), "--delay", "60", "1"});
    return a;
  }
  static std::string text(const Field &f) { return richkit::text(f.ed); }
  static std::string selection(const Field &f) {
    if (f.ed->sel_start == WYSE_NONE) return "none";
    return std::to_string(f.ed->sel_start) + "-" + std::to_string(f.ed->sel_end);
  }
  static unsigned long pixel(const Field &f, int x, int y) {
    XImage *im = XGetImage(display, XtWindow(f.area), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return p;
  }
};

TEST_F(WyseInput, TypingAndEditingKeys) {
  xdo(click(A, 0));
  EXPECT_EQ(A.ed->focus_state, 0);
  xdo({"type", "--delay", "20", "hello world"});
  EXPECT_EQ(text(A), "hello world");
  xdo({"key", "--delay", "20", "BackSpace", "Home", "Delete", "End", "d"});
  EXPECT_EQ(text(A), "ello world");
  xdo({"key", "--delay", "20", "ctrl+Left"});
  EXPECT_EQ(A.ed->caret, 4);
  xdo({"key", "--delay", "20", "shift+Right", "shift+Right", "shift+Right"});
  EXPECT_EQ(selection(A), "4-7");
  ASSERT_NE(A.ed->highlight, nullptr);
  // The highlight shows inverted: white behind the selected space.
  EXPECT_NE(pixel(A, 4 * CW + 4, 7), WhitePixel(display, DefaultScreen(display)));
  // Shift alone, and a function key, leave the selection alone.
  xdo({"key", "--delay", "20", "shift", "F5"});
  EXPECT_EQ(selection(A), "4-7");
  EXPECT_EQ(text(A), "ello world");
  xdo({"key", "Delete"});
  EXPECT_EQ(text(A), "ellorld");
  EXPECT_EQ(A.ed->highlight, nullptr);
  EXPECT_EQ(pixel(A, 4 * CW + 4, 7), WhitePixel(display, DefaultScreen(display)));
  xdo({"key", "--delay", "20", "Insert", "X", "Insert", "Y"});   // overwrite, then insert again
  EXPECT_EQ(text(A), "elloXYld");
  xdo({"key", "--delay", "20", "End", "Return", "z"});
  EXPECT_EQ(text(A), "elloXYld\rz");
  EXPECT_EQ(events, std::vector<std::string>{"8003/29"});   // the Enter event
  // Without the multi-line behaviour Return only raises the event.
  A.ed->fmt.behaviour &= ~0x01000000u;
  xdo({"key", "Return"});
  A.ed->fmt.behaviour |= 0x01000000u;
  EXPECT_EQ(text(A), "elloXYld\rz");
  EXPECT_EQ(events.size(), 2u);
  xdo({"key", "--delay", "20", "Up"});
  EXPECT_EQ(A.ed->caret, 1);
}

TEST_F(WyseInput, PointerSelects) {
  xdo(click(A, 0));
  xdo({"type", "--delay", "10", "alpha beta gamma"});
  xdo(click(A, 6));
  EXPECT_EQ(A.ed->caret, 6);
  EXPECT_EQ(selection(A), "none");
  // Drag from 0 to 5.
  std::vector<std::string> drag = at(A, 0);
  std::vector<std::string> to = at(A, 5);
  drag.insert(drag.end(), {"mousedown", "1", "sleep", "0.2", to[0], to[1], to[2], to[3], to[4], "sleep", "0.2",
                           "mouseup", "1"});
  xdo(drag);
  EXPECT_EQ(selection(A), "0-5");
  EXPECT_NE(pixel(A, 2 * CW + 4, 7), pixel(A, 8 * CW + 4, 7));
  xdo(click(A, 7, 0, 2));
  EXPECT_EQ(selection(A), "6-11");   // "beta" and its space
  EXPECT_EQ(std::count(events.begin(), events.end(), "8004/30"), 1);
  xdo(click(A, 7, 0, 4));
  EXPECT_EQ(selection(A), "0-16");
  xdo(click(A, 13, 0, 5));   // a fifth quick press counts as a double click again
  EXPECT_EQ(selection(A), "11-16");
  // A press later than the multi-click time after the last release starts
  // a new series: a plain click that drops the selection.
  std::vector<std::string> late = click(A, 7, 0, 2);
  late.push_back("sleep");
  late.push_back(std::to_string(kMultiClickMs / 1000.0 + 0.2));
  for (const std::string &a : click(A, 3)) late.push_back(a);
  xdo(late);
  EXPECT_EQ(selection(A), "none");
  EXPECT_EQ(A.ed->caret, 3);
}

TEST_F(WyseInput, DraggingTextMovesOrCopiesIt) {
  xdo(click(A, 0));
  xdo({"type", "--delay", "10", "alpha beta gamma"});
  xdo(click(A, 1, 0, 2));   // "alpha "
  ASSERT_EQ(selection(A), "0-6");
  std::vector<std::string> drag = at(A, 2);
  std::vector<std::string> to = at(A, 16);
  drag.insert(drag.end(), {"mousedown", "1", "sleep", "0.2", to[0], to[1], to[2], to[3], to[4], "sleep", "0.2",
                           "mouseup", "1"});
  xdo(drag);
  EXPECT_EQ(text(A), "beta gammaalpha ");
  // Control copies, here into the other field.
  xdo(click(A, 1, 0, 2));
  ASSERT_EQ(selection(A), "0-5");
  drag = at(A, 2);
  to = at(B, 0);
  drag.insert(drag.end(), {"keydown", "ctrl", "mousedown", "1", "sleep", "0.2", to[0], to[1], to[2], to[3],
                           to[4], "sleep", "0.2", "mouseup", "1", "keyup", "ctrl"});
  xdo(drag);
  EXPECT_EQ(text(B), "beta ");
  EXPECT_EQ(text(A), "beta gammaalpha ");
}

// xclip as another client owning CLIPBOARD and PRIMARY.
pid_t own_selection(const char *selection, const std::string &content) {
  int in[2];
  if (pipe(in) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    execl("/usr/bin/xclip", "xclip", "-quiet", "-selection", selection, "-i", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(in[0]);
  ssize_t n = write(in[1], content.data(), content.size());
  (void)n;
  close(in[1]);
  return pid;
}

std::string selection_text(const char *selection) {
  testkit::RunResult r = testkit::run({"/usr/bin/xclip", "-o", "-selection", selection}, "", {}, 10);
  return r.out;
}

TEST_F(WyseInput, OwnClipboardLeavesTheXSelectionsAlone) {
  pid_t clip = own_selection("clipboard", "peer clipboard");
  pid_t primary = own_selection("primary", "peer primary");
  pump(500);
  ASSERT_EQ(selection_text("clipboard"), "peer clipboard");
  // A red word in A.
  WysEditProc(A.ed, 1088, 0, reinterpret_cast<long>("red plain"));
  XColor red{};
  red.red = 65535;
  red.flags = DoRed | DoGreen | DoBlue;
  InsertAttribute(A.ed, 0, 3, 2, WyseLoadColor(display, &A.ed->colors, red, 1, 0));
  WysEditProc(A.ed, 1106, 0, 0);
  xdo(click(A, 0));
  xdo({"key", "--delay", "20", "shift+Right", "shift+Right", "shift+Right", "ctrl+Insert"});
  xdo(click(B, 0));
  // A paste leaves the caret before what came in.
  xdo({"key", "--delay", "20", "shift+Insert", "End", "space", "shift+Insert"});
  EXPECT_EQ(text(B), "red red");
  int v[WYSE_KINDS];
  GetTextAttribute(B.ed, 5, v, nullptr);
  ASSERT_GE(v[2], 0);
  EXPECT_EQ(WyseColorRows(&B.ed->colors)[v[2]].color.red, 65535);
  // Cut with Shift+Delete.
  xdo(click(A, 0));
  xdo({"key", "--delay", "20", "ctrl+End", "shift+Left", "shift+Left", "shift+Delete", "Home", "shift+Insert"});
  EXPECT_EQ(text(A), "inred pla");
  EXPECT_EQ(selection_text("clipboard"), "peer clipboard");
  EXPECT_EQ(selection_text("primary"), "peer primary");
  EXPECT_EQ(text(B).find("peer"), std::string::npos);
  for (pid_t p : {clip, primary}) {
    if (p > 0) kill(p, SIGTERM);
    int status;
    if (p > 0) waitpid(p, &status, 0);
  }
}

TEST_F(WyseInput, ScrollBarAndKeysScroll) {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "line " + std::to_string(i) + (i < 19 ? "\r" : "");
  WysEditProc(A.ed, 1088, 0, reinterpret_cast<long>(s.c_str()));
  pump(100);
  ASSERT_EQ(A.ed->top_line, 0);
  int value = 0, maximum = 0, slider = 0;
  XtVaGetValues(A.bar, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(maximum, 2 * static_cast<int>(A.ed->text.used));
  // The lower arrow of the scroll bar: one line down.
  Dimension bh = 0;
  XtVaGetValues(A.bar, XmNheight, &bh, nullptr);
  xdo({"mousemove", "--window", std::to_string(XtWindow(A.bar)), "10", std::to_string(bh - 5), "click", "1"});
  EXPECT_EQ(A.ed->top_line, 1);
  xdo(click(A, 0));
  xdo({"key", "--delay", "30", "Next"});
  EXPECT_GT(A.ed->top_line, 1);
  xdo({"key", "--delay", "30", "ctrl+End"});
  EXPECT_EQ(A.ed->end_laid_out, A.ed->text.used);
  XtVaGetValues(A.bar, XmNvalue, &value, nullptr);
  EXPECT_EQ(value, static_cast<int>(A.ed->text.used));   // the slider at the bottom
  xdo({"key", "--delay", "30", "ctrl+Home"});
  EXPECT_EQ(A.ed->top_line, 0);
}

}  // namespace
