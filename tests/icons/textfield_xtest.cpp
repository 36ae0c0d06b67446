// Text-entry fields drawn in a run window: typing edits them as a person
// sees it, the caret blinks, echo characters hide the text, and exposures
// draw the field again.
#include "tests/icons/rwharness.h"
#include "tests/support/xtimers.h"

#include <X11/XKBlib.h>
#include <Xm/DrawingA.h>

#include <set>

using rwh::Flow;
using rwh::run_flow;

namespace {

// Shared by make_field, which places the field here, and by ink_of, which draws its reference text
// at the same spot. Because both use one origin, the pixel sets of window and reference can be
// compared directly.
constexpr int FX = 20, FY = 40;   // where the fields start: x and baseline

// What drop_field needs to undo make_field: the window's index in rwins, the server's font and its
// metrics. The index is kept because CURRENT_WINDOW may change while the field lives.
struct Field {
  int n;
  Font font;
  XFontStruct *fs;
};

// Puts a field into the window CURRENT_WINDOW names, so tests with two windows set that first.
// With echo 1 the typed text shows; with echo 0 the echo_char stands in for each character, and 0
// for both shows nothing.
Field make_field(int echo, char echo_char, int own_gc) {
  Field f{CURRENT_WINDOW, 0, nullptr};
  RunWindow &w = rwins[f.n];
  f.font = XLoadFont(w.display, "fixed");
  f.fs = XQueryFont(w.display, f.font);
  setup_my_text_widget(w.drawing_area, w.display, w.gc, f.font, FX, FY, cv__find_color(w.display, "BLACK"),
                       cv__find_color(w.display, "WHITE"), -1, echo, echo_char, own_gc, w.pixmap);
  MANAGE_TEXT_WIDGET(w.drawing_area);
  return f;
}

void drop_field(Field &f) {
  // The field goes first because it draws with the font. The metrics came from XQueryFont on a
  // separately loaded font, so the structure and the server's font are released by separate calls.
  DESTROY_TEXT_WIDGET(rwins[f.n].drawing_area);
  XFreeFontInfo(nullptr, f.fs, 1);
  XUnloadFont(rwins[f.n].display, f.font);
}

// Follows CURRENT_WINDOW rather than a Field, and is null when that window has no field.
TwsSlot *slot() { return lookup_text_widget(rwins[CURRENT_WINDOW].drawing_area); }

// Sends key presses from outside the program and runs the event loop until the field holds the
// text wanted. That is the whole text afterwards, not the keys: "Left", "BackSpace" on "abc" wants
// "ac". A failure prints what the field held.
void type(const std::vector<std::string> &keys, const std::string &want) {
  std::vector<std::string> args{"key", "--delay", "20"};
  args.insert(args.end(), keys.begin(), keys.end());
  rwh::xdo(args);
  EXPECT_TRUE(rwh::pump_until([&] { return slot() && want == slot()->text; }, 15000)) << (slot() ? slot()->text : "");
}

// The pixels of the field's line that differ from the window's background:
// what a person reads there, whatever the colours.
std::set<std::pair<int, int>> ink(Display *d, Drawable w, unsigned long bg, XFontStruct *fs) {
  // The box spans one text line from ascent to descent around the baseline FY. Points are counted
  // from its corner, so equal text gives equal sets in a window and in a pixmap.
  int top = FY - fs->ascent, height = fs->ascent + fs->descent, width = 300;
  // Drawing requests still under way must reach the server before the image is read.
  XSync(d, False);
  XImage *img = XGetImage(d, w, FX, top, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
  std::set<std::pair<int, int>> out;
  if (!img) return out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (XGetPixel(img, x, y) != bg) out.insert({x, y});
  XDestroyImage(img);
  return out;
}

// The ink of a text drawn plainly with the same font.
std::set<std::pair<int, int>> ink_of(const Field &f, const std::string &text) {
  // The reference is drawn in black on white with the field's font, at FX and FY, in a pixmap of
  // the window's depth. At 400 pixels wide it holds the box ink() reads, which ends at 20 + 300 =
  // 320.
  RunWindow &w = rwins[f.n];
  unsigned long white = cv__find_color(w.display, "WHITE"), black = cv__find_color(w.display, "BLACK");
  Pixmap p = XCreatePixmap(w.display, w.window, 400, 100, static_cast<unsigned>(w.attributes.depth));
  GC gc = XCreateGC(w.display, p, 0, nullptr);
  XSetForeground(w.display, gc, white);
  // A new pixmap has undefined contents, so it is painted white first; leftovers would count as
  // ink.
  XFillRectangle(w.display, p, gc, 0, 0, 400, 100);
  XSetForeground(w.display, gc, black);
  XSetFont(w.display, gc, f.font);
  XDrawString(w.display, p, gc, FX, FY, text.c_str(), static_cast<int>(text.size()));
  auto out = ink(w.display, p, white, f.fs);
  XFreeGC(w.display, gc);
  XFreePixmap(w.display, p);
  return out;
}

// What the window shows on the field's line, the caret hidden.
std::set<std::pair<int, int>> shown(const Field &f) {
  RunWindow &w = rwins[f.n];
  // A caret caught while visible would count as ink and make the result depend on the moment of
  // the blink. Managing the field again afterwards lets the test go on typing.
  UNMANAGE_TEXT_WIDGET(w.drawing_area);
  auto out = ink(w.display, w.window, cv__find_color(w.display, "WHITE"), f.fs);
  MANAGE_TEXT_WIDGET(w.drawing_area);
  return out;
}

// Gives the caret's expected distance from FX when it stands just after the text.
int width_of(const Field &f, const std::string &text) {
  return XTextWidth(f.fs, text.c_str(), static_cast<int>(text.size()));
}

TEST(TextFields, TypingEditsTheFieldAsShown) {
  for (int own_gc : {0, 1}) {
    SCOPED_TRACE(own_gc ? "own inverting GC" : "window's GC");
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      Field f = make_field(1, 0, own_gc);
      rwh::point_into_window(150, 100);
      // No input is being waited for, so the keys only edit the field; ReturnEndsARequestedText
      // covers the other case.
      REQUESTED_INPUT = 0;
      type({"a", "b", "c"}, "abc");
      EXPECT_EQ(shown(f), ink_of(f, "abc"));
      // Left moves the caret between b and c, and BackSpace removes the b before it. That leaves
      // "ac" with the caret after the a.
      type({"Left", "BackSpace"}, "ac");
      EXPECT_EQ(slot()->caret_x, FX + width_of(f, "a"));
      EXPECT_EQ(shown(f), ink_of(f, "ac"));
      // The new character goes in at the caret, not at the end: "ac" becomes "axc" and the caret
      // follows the x.
      type({"x"}, "axc");
      EXPECT_EQ(shown(f), ink_of(f, "axc"));
      EXPECT_EQ(slot()->caret_x, FX + width_of(f, "ax"));
      // Control+Right jumps to the end and Control+Left to the start; the position of the next
      // typed letter proves each jump.
      type({"ctrl+Right", "y"}, "axcy");
      type({"ctrl+Left", "z"}, "zaxcy");
      EXPECT_EQ(shown(f), ink_of(f, "zaxcy"));
      drop_field(f);
    };
    run_flow(Flow().create("t", "100,100,400,200").probe("type"));
    // The expectations sit inside the probe, so a flow that never reached it would pass without
    // checking anything.
    EXPECT_EQ(rwh::probes_reached().size(), 1u);
  }
}

TEST(TextFields, ControlBackSpaceRemovesEverythingBeforeTheCaret) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Field f = make_field(1, 0, 0);
    rwh::point_into_window(150, 100);
    // Two Lefts from the end leave the caret between c and d, so Control+BackSpace takes "abc" and
    // the caret returns to the field's start.
    type({"a", "b", "c", "d", "e", "Left", "Left"}, "abcde");
    type({"ctrl+BackSpace"}, "de");
    EXPECT_EQ(slot()->caret_x, FX);
    EXPECT_EQ(shown(f), ink_of(f, "de"));
    type({"Delete"}, "de");   // nothing before the caret
    drop_field(f);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

TEST(TextFields, EchoCharactersHideTheText) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Field f = make_field(0, '*', 0);
    rwh::point_into_window(150, 100);
    type({"h", "e", "l", "l", "o"}, "hello");
    // The slot's text is the real "hello", which type() waited for, while the window must show one
    // star for each of the five letters.
    EXPECT_EQ(shown(f), ink_of(f, "*****"));
    // Cleared beforehand so that the "t" awaited below can only come from the exposure this test
    // causes.
    VARset_sys_var(SV_EXPOSE, "");
    rwh::cover_and_uncover(CURRENT_WINDOW);
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "t"; }, 15000));
    EXPECT_EQ(shown(f), ink_of(f, "*****"));
    drop_field(f);
    // Neither echo nor an echo character: nothing shows.
    RunWindow &w = rwins[CURRENT_WINDOW];
    // Restores the window from its pixmap, so stars left by the first field do not count as ink of
    // the second.
    XCopyArea(w.display, w.pixmap, w.window, w.gc, 0, 0, 400, 200, 0, 0);
    Field g = make_field(0, 0, 0);
    // The text is still stored, which type() confirms; only the drawing is left out.
    type({"s", "e", "c"}, "sec");
    EXPECT_TRUE(shown(g).empty());
    drop_field(g);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

TEST(TextFields, ExposureDrawsTheFieldAgain) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    // Here the field has its own GC; the echo test above covers exposure with the window's GC.
    Field f = make_field(1, 0, 1);
    rwh::point_into_window(150, 100);
    type({"o", "k"}, "ok");
    rwh::cover_and_uncover(CURRENT_WINDOW);
    VARset_sys_var(SV_EXPOSE, "");
    EXPECT_TRUE(rwh::pump_until([] { return rwh::sysvar(SV_EXPOSE) == "t"; }, 15000));
    EXPECT_EQ(shown(f), ink_of(f, "ok"));
    drop_field(f);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

// The caret blinks at the pace the field asks of the toolkit: every blink
// time-out is asked for 275 ms, and each one turns the caret over, as a
// person sees it. How closely a machine keeps that pace is the caret
// benchmark's to measure.
TEST(TextFields, CaretBlinksEvery275ms) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    // Old timer records go before the field is made, because making it already asks for the first
    // blink.
    xtimers::forget();
    Field f = make_field(1, 0, 0);
    TwsSlot *s = slot();
    RunWindow &w = rwins[f.n];
    // What the caret and its pixel were as each blink came, before it acts.
    std::vector<int> shown;
    std::vector<unsigned long> seen;
    // The hook sees every toolkit timer, so others are filtered out by their procedure. It runs
    // before the blink acts, and so records the state the previous blink left.
    xtimers::on_fire() = [&](const xtimers::Timer &t) {
      if (t.proc != cv__cursor_timer) return;
      shown.push_back(s->caret_shown);
      seen.push_back(rwh::pixel_at(w.display, w.window, s->caret_x, FY));
    };
    const bool blinked = rwh::pump_until([&] { return shown.size() >= 5; }, 20000);
    // The hook refers to local variables of this probe, so it is removed before the ASSERT below
    // can leave the function.
    xtimers::on_fire() = nullptr;
    ASSERT_TRUE(blinked) << shown.size() << " blinks";
    const std::vector<xtimers::Timer> blinks = xtimers::asked(cv__cursor_timer);
    // Five blinks that fired plus the one the fifth asked for make six requests.
    ASSERT_GE(blinks.size(), 6u);
    for (const xtimers::Timer &t : blinks) EXPECT_EQ(t.interval, 275u);
    // Neighbouring records must differ both in the slot's flag and in the pixel on the baseline,
    // so a flag that flips without any drawing fails too.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
      EXPECT_NE(shown[i], shown[i + 1]) << i;
      // A person sees the caret come and go.
      EXPECT_NE(seen[i], seen[i + 1]) << i;
    }
    drop_field(f);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

TEST(TextFields, OneBlinkAtATime) {
  rwh::probe() = [](const std::string &name, IcoPacket *) {
    if (name == "fields") {
      // make_field reads CURRENT_WINDOW, so setting it between the calls gives each window its own
      // field.
      CURRENT_WINDOW = 0;
      make_field(1, 0, 0);
      CURRENT_WINDOW = 1;
      make_field(1, 0, 0);
      // Waits until the second field's caret has shown, so the blinking is known to work before
      // the flow destroys the first window.
      EXPECT_TRUE(rwh::pump_until([] { return lookup_text_widget(rwins[1].drawing_area)->caret_shown; }, 15000));
      return;
    }
    // The first window went with its field; nothing blinks into it.
    rwh::pump(700);
    // The 700 ms just pumped exceed two blink periods (2 * 275 = 550), time enough for a blink
    // still aimed at the destroyed window to fire.
    ASSERT_NE(lookup_text_widget(rwins[1].drawing_area), nullptr);
    EXPECT_EQ(TEXT_WIDGET_COUNT, 1);
  };
  run_flow(Flow().create("one", "0,0,300,200").create("two", "400,0,300,200").probe("fields").destroy("one").probe(
      "after"));
  EXPECT_EQ(rwh::probes_reached().size(), 2u);
}

TEST(TextFields, LimitsOfAField) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Field f = make_field(1, 0, 0);
    Widget da = rwins[f.n].drawing_area;
    std::string full(127, 'q');
    // 127 characters fill a field completely; the key sent next is dropped and the text stays as
    // it was.
    EXPECT_EQ(TWS_SET_STRING(da, full.c_str()), 127);
    TEXT_WIDGET_KEYS(da, 'r', "r", 0);
    EXPECT_EQ(std::string(TWS_GET_STRING(da)), full) << "the 128th character is ignored";
    TWS_SET_STRING(da, "ab");
    // The keys are passed straight to the field's handler, with no server in between. Neither a
    // Tab nor a Control combination may add a character.
    TEXT_WIDGET_KEYS(da, XK_Tab, "\t", 0);
    TEXT_WIDGET_KEYS(da, 'a', "\x01", ControlMask);   // Control+A types no character
    EXPECT_STREQ(TWS_GET_STRING(da), "ab");
    // BackSpace in an empty field rings the bell.
    Display *d = rwins[f.n].display;
    // XkbQueryExtension reads the version wanted from major and minor, so they need values
    // beforehand; event_base returns the one event type shared by all Xkb events.
    int opcode, event_base, error_base, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(d, &opcode, &event_base, &error_base, &major, &minor));
    XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    // With nothing to remove, BackSpace must ring and leave the caret at the field's start.
    TWS_SET_STRING(da, "");
    TEXT_WIDGET_KEYS(da, XK_BackSpace, "\b", 0);
    // Read straight from the queue: the toolkit would drop the event.
    bool rang = false;
    // Waits up to about a second, 100 rounds of 10 ms. Each XSync brings arrived events into the
    // queue, and the inner loop takes out the Xkb ones and looks for a bell among them.
    for (int i = 0; i < 100 && !rang; ++i) {
      XSync(d, False);
      XEvent e;
      while (XCheckTypedEvent(d, event_base, &e))
        if (reinterpret_cast<XkbEvent *>(&e)->any.xkb_type == XkbBellNotify) rang = true;
      if (!rang) poll(nullptr, 0, 10);
    }
    // The third argument names the events to change and the fourth their new state, so 0 switches
    // bell events off again.
    XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, 0);
    EXPECT_TRUE(rang);
    EXPECT_EQ(slot()->caret_x, FX);
    drop_field(f);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

TEST(TextFields, ReturnEndsARequestedText) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    Field f = make_field(1, 0, 0);
    RunWindow &w = rwins[f.n];
    rwh::point_into_window(150, 100);
    REQUESTED_INPUT = INPUT_TEXT;
    CV__FUNCTION_COMPLETE = 0;
    type({"h", "i"}, "hi");
    // Letters alone do not finish a text request; only Return does. The text then arrives in
    // last_input without a line end.
    EXPECT_EQ(CV__FUNCTION_COMPLETE, 0);
    rwh::xdo({"key", "Return"});
    EXPECT_TRUE(rwh::pump_until([] { return CV__FUNCTION_COMPLETE == 1; }, 15000));
    EXPECT_EQ(w.last_input_kind, 0);
    EXPECT_STREQ(w.last_input, "hi");
    // A request for one key shows the key in an echoing field.
    REQUESTED_INPUT = INPUT_KEY;
    // The flag still holds 1 from the text request, so without this reset the wait below would end
    // at once.
    CV__FUNCTION_COMPLETE = 0;
    rwh::xdo({"key", "j"});
    EXPECT_TRUE(rwh::pump_until([] { return CV__FUNCTION_COMPLETE == 1; }, 15000));
    // The field still held "hi", so the key is appended there, while last_input gets the single
    // key only.
    EXPECT_STREQ(slot()->text, "hij");
    EXPECT_STREQ(w.last_input, "j");
    REQUESTED_INPUT = 0;
    drop_field(f);
  };
  run_flow(Flow().create("t", "100,100,400,200").probe("x"));
}

TEST(TextFields, SlotsAreFoundByTheirWidget) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    CURRENT_WINDOW = 0;
    Field a = make_field(1, 0, 0);
    CURRENT_WINDOW = 1;
    Field b = make_field(1, 0, 1);
    EXPECT_EQ(TEXT_WIDGET_COUNT, 2);
    // Dropping the first of two fields must not disturb the second, which is then still found and
    // can be set and read through its own widget.
    drop_field(a);
    EXPECT_EQ(TEXT_WIDGET_COUNT, 1);
    Widget da = rwins[1].drawing_area;
    ASSERT_NE(lookup_text_widget(da), nullptr);
    TWS_SET_STRING(da, "still");
    EXPECT_STREQ(TWS_GET_STRING(da), "still");
    EXPECT_EQ(lookup_text_widget(rwins[0].drawing_area), nullptr);
    // Twenty fields at most.
    std::vector<Widget> extra;
    // With b already there, the twenty new ones would make 21. So 19 fit, the last is refused with
    // one report, and it can't be looked up afterwards.
    for (int i = 0; i < 20; ++i) {
      Widget w = XtCreateManagedWidget("f", xmDrawingAreaWidgetClass, rwins[0].dialog, nullptr, 0);
      extra.push_back(w);
      setup_my_text_widget(w, rwins[0].display, rwins[0].gc, b.font, 0, 10, 0, 0, -1, 1, 0, 0, rwins[0].pixmap);
    }
    EXPECT_EQ(TEXT_WIDGET_COUNT, 20);
    ASSERT_EQ(rwh::reports().size(), 1u);
    EXPECT_EQ(rwh::reports()[0], "Number of Text Widgets exceeds MAXIMUM.");
    EXPECT_EQ(lookup_text_widget(extra.back()), nullptr);
    // The list includes the refused widget, so destroying must also cope with one that has no
    // slot. The extras go before b because they draw with its font.
    for (Widget w : extra) DESTROY_TEXT_WIDGET(w);
    drop_field(b);
    EXPECT_EQ(TEXT_WIDGET_COUNT, 0);
  };
  run_flow(Flow().create("one", "0,0,300,200").create("two", "400,0,300,200").probe("x"));
}

TEST(TextFields, DestroyingTheWindowDestroysItsField) {
  rwh::probe() = [](const std::string &name, IcoPacket *) {
    if (name == "make") {
      // The field is deliberately not dropped: destroying its window must release the slot, which
      // the "after" probe checks.
      make_field(1, 0, 1);
      EXPECT_EQ(TEXT_WIDGET_COUNT, 1);
    } else {
      EXPECT_EQ(TEXT_WIDGET_COUNT, 0);
    }
  };
  run_flow(Flow().create("t", "0,0,300,200").probe("make").destroy("t").probe("after"));
  // Both probes must have run, as the count after the destruction is checked only in the second.
  EXPECT_EQ(rwh::probes_reached().size(), 2u);
}

}  // namespace

// The tests use run windows and their flows, so they are started from within the run time instead
// of from a plain gtest main.
int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
