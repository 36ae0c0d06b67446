// Hot text under the pointer and clicks on it: the object events raised,
// the hot text and number recorded, the highlight under the pointer and
// the hot-text colour, and real pointer motion through the motion handler.
#include "tests/text/wysewinkit.h"

#include <unistd.h>

#include "smo/smo.h"
#include "smo/smoevents.h"
#include "tests/support/testkit.h"

using wysewin::Control;
using wysewin::Reference;
using wysewin::differ;
using wysewin::display;

namespace {

constexpr int CW = 6;
constexpr unsigned ENTER = 0x00100000u, LEAVE = 0x00080000u, CLICK = 0x00040000u, HIGHLIGHT = 0x00008000u,
                   COLOUR = 0x00002000u, OVER = 0x00010000u;
// "plain HOT1 more HOT2 end": hot text 1 at [6, 10), 2 at [16, 20).
const char TEXT[] = "plain HOT1 more HOT2 end";

XFontStruct *small() {
  static XFontStruct *f = XLoadQueryFont(display, "6x13");
  return f;
}
int line_height() { return small()->max_bounds.ascent + small()->max_bounds.descent; }

struct Hot {
  Control c{200, 60};
  richkit::FakeOwner owner{14};
  // The owner's properties all stand for one property record without a
  // tag: no sensitive property, so the events are only gated by their
  // switches.
  SmoPropInfo untagged{};
  SmoPropInfo *info_table[1] = {&untagged};
  SmoPropInfo **saved_info = propINFO;
  Hot() {
    propINFO = info_table;
    for (int prop : {38, 32, 37, 28}) owner.set(prop, "True");
    owner.obj.win_index = -1;
    c.ed->owner = c.ed->fmt.owner = &owner.obj;
    WyseUnBundleTxtBlk(c.ed, TEXT, sizeof TEXT - 1, WYSE_UNPACK_REPLACE);
    InsertAttribute(c.ed, 6, 10, 4, 1);
    InsertAttribute(c.ed, 16, 20, 4, 2);
    SetDirty(c.area, c.ed);
    CV_FlushQueue();
  }
  ~Hot() {
    WyseMouseMotionDisable(c.ed);
    CV_FlushQueue();
    c.ed->owner = c.ed->fmt.owner = nullptr;
    propINFO = saved_info;
  }
  // The pointer at the middle of character `at` of the first line.
  void event(int type, int at) {
    XEvent e{};
    e.type = type;
    if (type == MotionNotify) {
      e.xmotion.window = c.window();
      e.xmotion.x = at * CW + CW / 2;
      e.xmotion.y = 3;
    } else {
      e.xbutton.window = c.window();
      e.xbutton.button = Button1;
      e.xbutton.x = at * CW + CW / 2;
      e.xbutton.y = 3;
    }
    WyseHotTextEvent(c.ed, &e);
  }
};

// The queued events as "event/property" since the last call.
std::string drain() {
  std::string out;
  for (int i = 0; const SmoObjEvent *e = CV_QueuedEvent(i); ++i)
    out.append(out.empty() ? "" : " ").append(std::to_string(e->message)).append("/").append(std::to_string(e->property));
  CV_FlushQueue();
  return out;
}

TEST(WyseHotText, PointerAndClicksRaiseTheirEvents) {
  Hot h;
  h.c.ed->fmt.behaviour |= ENTER | LEAVE | CLICK;
  struct Step {
    int type, at;
    const char *events;
    const char *hot_text;   // recorded afterwards
  } steps[] = {
      {MotionNotify, 3, "", ""},              // plain text
      {MotionNotify, 7, "8033/32", "HOT1"},   // enters hot text 1
      {MotionNotify, 8, "", "HOT1"},          // within it: nothing new
      {MotionNotify, 17, "8033/32", "HOT2"},  // straight onto another: enter, no leave
      {MotionNotify, 13, "8034/37", "HOT2"},  // onto plain text: leave, once
      {MotionNotify, 12, "", "HOT2"},
      {ButtonPress, 7, "8019/38", "HOT2"},    // any press
      {ButtonRelease, 7, "8022/28", "HOT1"},  // release on hot text: the click
      {ButtonRelease, 2, "", "HOT1"},         // release elsewhere: nothing
  };
  for (const Step &s : steps) {
    h.event(s.type, s.at);
    EXPECT_EQ(drain(), s.events) << s.type << " at " << s.at;
    EXPECT_STREQ(h.c.ed->hot_text, s.hot_text) << s.type << " at " << s.at;
  }
  EXPECT_EQ(h.c.ed->fmt.hot_value, 1);
  EXPECT_FALSE(h.c.ed->fmt.behaviour & OVER);
  // The second click event when its property differs from its default.
  h.owner.set(3, "Other");
  h.event(ButtonRelease, 18);
  EXPECT_EQ(drain(), "8042/3");
  EXPECT_EQ(h.c.ed->fmt.hot_value, 2);
  // With every hot-text bit clear a press still raises its event.
  h.c.ed->fmt.behaviour &= ~(ENTER | LEAVE | CLICK);
  h.event(MotionNotify, 7);
  h.event(MotionNotify, 2);
  h.event(ButtonRelease, 7);
  EXPECT_EQ(drain(), "");
  h.event(ButtonPress, 2);
  EXPECT_EQ(drain(), "8019/38");
}

TEST(WyseHotText, HighlightUnderThePointerAndTheHotColour) {
  Hot h;
  WyseEdit *ed = h.c.ed;
  const int lh = line_height();
  auto plain = [&](Reference &r) {
    r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 0, lh - small()->descent, TEXT, false);
  };
  ed->fmt.behaviour |= HIGHLIGHT;
  h.event(MotionNotify, 8);
  EXPECT_NE(ed->highlight, nullptr);
  EXPECT_EQ(ed->fmt.hot_range, 6u | 10u << 16);
  {
    Reference r(h.c);
    plain(r);
    r.invert(6 * CW, 0, 4 * CW, lh);
    EXPECT_EQ(differ(h.c.shot(), r.shot()), 0);
  }
  h.event(MotionNotify, 2);
  EXPECT_EQ(ed->highlight, nullptr);
  {
    Reference r(h.c);
    plain(r);
    EXPECT_EQ(differ(h.c.shot(), r.shot()), 0);
  }
  // A click with the hot-text colour behaviour colours the range and
  // leaves no selection.
  XColor red{};
  red.red = 65535;
  red.flags = DoRed | DoGreen | DoBlue;
  ed->fmt.hot_color = WyseLoadColor(display, &ed->colors, red, 1, 0);
  ed->fmt.behaviour = (ed->fmt.behaviour & ~HIGHLIGHT) | COLOUR;
  h.event(ButtonRelease, 17);
  // Plain text came in with the default colour over all of it.
  const std::string hot = std::to_string(ed->fmt.hot_color);
  EXPECT_EQ(richkit::runs(ed, 2), "2:0-16=-1 2:16-20=" + hot + " 2:20-24=-1");
  EXPECT_EQ(ed->sel_start, 0xFFFF);
  EXPECT_EQ(ed->highlight, nullptr);
  Reference r(h.c);
  r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 0, lh - small()->descent, "plain HOT1 more ", false);
  r.text(small(), wysewin::pixel_of(65535, 0, 0), WhitePixel(display, 0), 16 * CW, lh - small()->descent, "HOT2",
         false);
  r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 20 * CW, lh - small()->descent, " end", false);
  EXPECT_EQ(differ(h.c.shot(), r.shot()), 0);
}

TEST(WyseHotText, OnlyPrintableCharactersOfTheFirst248AreRecorded) {
  richkit::Control c;
  std::string text(300, 'a');
  text[10] = '\t';
  text[250] = 'b';
  WyseUnBundleTxtBlk(c, text.data(), text.size(), WYSE_UNPACK_REPLACE);
  InsertAttribute(c, 0, 300, 4, 9);
  char got[249];
  short value = 0;
  EXPECT_EQ(WyseGetHotText(c, 300u << 16, 5, got, &value), 247);
  EXPECT_EQ(std::string(got), std::string(247, 'a'));
  EXPECT_EQ(value, 9);
}

TEST(WyseHotText, RealPointerMotionReachesTheHandler) {
  Hot h;
  h.c.ed->fmt.behaviour |= ENTER | LEAVE;
  WyseMouseMotionInit(h.c.ed);
  WyseMouseMotionInit(h.c.ed);   // once only
  EXPECT_EQ(h.c.ed->motion_watched, 1);
  auto move_to = [&](int at) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(display, h.c.window(), DefaultRootWindow(display), at * CW + CW / 2, 4, &rx, &ry, &child);
    testkit::RunResult r = testkit::run({"/usr/bin/xdotool", "mousemove", std::to_string(rx), std::to_string(ry)});
    ASSERT_EQ(r.status, 0) << r.err;
    for (int i = 0; i < 20; ++i) {
      wysewin::app().pump();
      usleep(10000);
    }
  };
  move_to(2);
  drain();
  move_to(7);
  EXPECT_EQ(drain(), "8033/32");
  move_to(12);
  EXPECT_EQ(drain(), "8034/37");
  WyseMouseMotionDisable(h.c.ed);
  EXPECT_EQ(h.c.ed->motion_watched, 0);
  move_to(7);
  EXPECT_EQ(drain(), "");
}

}  // namespace
