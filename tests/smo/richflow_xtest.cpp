// Rich-text objects end to end inside the run time: a page file from the
// test page writer carries a live and a static rich text whose text
// properties hold save blocks of the test block writer; a QD flow shows the
// page with a display icon, changes properties with the object icon and
// reads the texts back with the get verb, saving every variable.
#include "tests/core/qdflow.h"
// After the harness (it includes gtest before Xlib).
#include <Xm/Xm.h>

#include <array>
#include <map>

#include "smo/propif.h"
#include "smo/richobj.h"
#include "smo/smo.h"
#include "smo/smotags.h"
#include "tests/smo/pagekit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/rtfwriter.h"
#include "text/richtext.h"
#include "text/wyseprop.h"

namespace pw = pagewriter;
using pagekit::find;
using pagekit::read_saved;

namespace {

constexpr std::uint16_t T_WINDOW = 120, T_DISPLAY = 1, T_CHANGE = 33, T_GET = 34, T_SAVE = 53;

// Blue text in the default font's family at a size the test display has.
std::string block(const std::string &text) {
  rtfw::Block b;
  b.colors = {{0, 0, 65535}, {65535, 0, 0}};
  b.fonts = {"FAM:Helvetica;PNT:18"};
  b.text = text;
  const auto n = static_cast<std::uint16_t>(text.size());
  b.runs = {{0, n, 0, 2}, {0, n, 0, 1}};
  return rtfw::block(b);
}

// The page "rich" on white.
std::string page_file(const std::vector<pw::Object> &objects) {
  return pagekit::page_file("rich.smt", "rich", 0xFFFF, 0xFFFF, 0xFFFF, objects);
}

// Pixels of the colour in a rectangle of a window.
int count_colour(Display *d, Window win, int x, int y, int w, int h, unsigned r, unsigned g, unsigned b) {
  XImage *im = XGetImage(d, win, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!im) return -1;
  XColor c{};
  c.red = static_cast<unsigned short>(r * 257);
  c.green = static_cast<unsigned short>(g * 257);
  c.blue = static_cast<unsigned short>(b * 257);
  XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
  int n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) n += XGetPixel(im, i, j) == c.pixel;
  XDestroyImage(im);
  return n;
}

struct Look {
  std::string live_text, live_block_text;
  int live_blue = -1, static_blue = -1, outside_blue = -1;
  bool static_gone = false;
  bool scroll_managed = false, editable = true;
  unsigned display_flags = 0;
  unsigned char transparent = 0;
  int case_mode = 0;
  std::string runs_fg;
};

TEST(RichFlow, PageShowsLiveAndStaticTextAndTakesChanges) {
  const std::string path = page_file(
      {pw::placed("LiveCVText", "live", 20, 20, 300, 80,
              {pw::blob(TAG_RICH_TEXT, block("live one\rline two"))}),
       pw::placed("StaticCVText", "note", 20, 200, 300, 60, {pw::blob(TAG_RICH_TEXT, block("static words"))})});
  const std::string saved = rwh::tmp().file("rich.var");
  Flow f;
  Look before, after;
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  auto look = [](Look &l) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    SmoObject *live = find(w, "live");
    l.static_gone = find(w, "note") == nullptr;
    XSync(w.display, False);
    CV_FlushQueue();
    l.static_blue = count_colour(w.display, w.window, 20, 200, 300, 60, 0, 0, 255);
    l.outside_blue = count_colour(w.display, w.window, 340, 200, 200, 60, 0, 0, 255);
    if (!live) return;
    WyseEdit *ed = SMOWyseOf(live);
    if (!ed) return;
    l.live_text = std::string(WyseText(ed), ed->text.used);
    Widget da = ed->draw_area;
    Dimension dw = 0, dh = 0;
    XtVaGetValues(da, XmNwidth, &dw, XmNheight, &dh, nullptr);
    l.live_blue = count_colour(w.display, XtWindow(da), 0, 0, std::min<int>(dw, 280), std::min<int>(dh, 70), 0, 0, 255);
    l.scroll_managed = ed->vscroll && XtIsManaged(ed->vscroll);
    l.editable = ed->flags & WYSE_F_EDITABLE;
    l.display_flags = ed->display_flags;
    l.transparent = live->transparent;
    l.case_mode = ed->fmt.case_mode;
  };
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name == "before") look(before);
    if (name == "after") look(after);
  };
  int last = f.add(T_WINDOW, {T("100,100,600,400"), T(""), T("Rich"), T(""), T("WHITE"), T("richwin")});
  auto chain = [&](int icon) {
    f[last].next = static_cast<std::uint16_t>(icon);
    last = icon;
  };
  chain(f.add(T_DISPLAY, {W(235), T(path), T("0,0"), T("rich")}));
  chain(f.add(T_GET, {T("Object"), T("live"), T("Stored Text"), T("@STORED")}));
  chain(f.add(T_GET, {T("Object"), T("live"), T("Value"), T("@ONELINE")}));
  chain(f.add(T_GET, {T("Object"), T("live"), T("Text Length"), T("@LENGTH")}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "before";
  chain(f.add(T_CHANGE, {T("Object"), T("live"), T("Value"), T("changed text")}));
  chain(f.add(T_CHANGE, {T("Object"), T("live"), T("Case"), T("UpperCase")}));
  chain(f.add(T_CHANGE, {T("Object"), T("live"), T("Vertical Scroll Bar"), T("True")}));
  chain(f.add(T_CHANGE, {T("Object"), T("live"), T("Editable"), T("False")}));
  chain(f.add(T_CHANGE, {T("Object"), T("live"), T("Transparent"), T("True")}));
  chain(f.add(T_GET, {T("Object"), T("live"), T("Stored Text"), T("@CHANGED")}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "after";
  chain(f.add(T_SAVE, {T(saved), W(0), T("")}));
  run_course(f, "rich.qd");
  rwh::probe() = nullptr;
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  auto vars = read_saved(saved);

  EXPECT_EQ(before.live_text, "live one\rline two");
  EXPECT_GT(before.live_blue, 20);         // painted in the block's colour
  EXPECT_TRUE(before.static_gone);         // the page keeps only its painting
  EXPECT_GT(before.static_blue, 20);
  EXPECT_EQ(before.outside_blue, 0);
  EXPECT_FALSE(before.scroll_managed);
  EXPECT_TRUE(before.editable);
  // The variable file writes a line break of a value as "\r" after a
  // leading 0x10.
  EXPECT_EQ(vars["@STORED"], "\x10live one\\rline two");
  EXPECT_EQ(vars["@ONELINE"], "live one line two");
  EXPECT_EQ(vars["@LENGTH"], "17");

  EXPECT_EQ(after.live_text, "CHANGED TEXT");
  EXPECT_EQ(after.case_mode, 10);
  EXPECT_TRUE(after.scroll_managed);
  EXPECT_EQ(after.display_flags & 2, 2u);
  EXPECT_FALSE(after.editable);
  EXPECT_EQ(after.transparent, 1);
  EXPECT_EQ(vars["@CHANGED"], "CHANGED TEXT");
}


// A picture mask as the page stores it: little-endian words, editable
// positions marked empty, a closing 0 word.
std::string stored_mask(const std::string &picture) {
  std::string s;
  for (char c : picture) {
    unsigned w = static_cast<unsigned char>(c);
    if (c == '9') w |= 0x400;
    rtfw::put(s, w, 2);
  }
  rtfw::put(s, 0, 2);
  return s;
}

std::string plain_block(const std::string &text) {
  rtfw::Block b;
  b.colors = {{0, 0, 0}};
  b.fonts = {"FAM:Courier;PNT:18"};
  b.text = text;
  b.runs = {{0, static_cast<std::uint16_t>(text.size()), 0, 1}, {0, static_cast<std::uint16_t>(text.size()), 0, 2}};
  return rtfw::block(b);
}

TEST(RichFlow, MaskedFieldsShowTheirFormats) {
  auto field = [](const std::string &name, int y, std::vector<pw::Value> props) {
    return pw::placed("LiveCVText", name, 20, y, 400, 50, std::move(props));
  };
  const std::string path = page_file(
      {field("fixed", 20, {pw::text(4112, "Fixed"), pw::text(4023, "2"), pw::text(4080, "6")}),
       field("phone", 100, {pw::text(4112, "Picture"), pw::blob(TAG_RICH_TEXT, plain_block("(___) ___-____")),
                            pw::blob(4078, stored_mask("(999) 999-9999"))}),
       field("money", 180, {pw::text(4112, "Currency"), pw::text(4023, "2"), pw::text(4080, "4")})});
  const std::string saved = rwh::tmp().file("masks.var");
  Flow f;
  int last = f.add(T_WINDOW, {T("100,100,600,400"), T(""), T("Masks"), T(""), T("WHITE"), T("maskwin")});
  auto chain = [&](int icon) {
    f[last].next = static_cast<std::uint16_t>(icon);
    last = icon;
  };
  chain(f.add(T_DISPLAY, {W(235), T(path), T("0,0"), T("rich")}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "look";
  for (const char *n : {"fixed", "phone", "money"})
    chain(f.add(T_GET, {T("Object"), T(n), T("Stored Text"), T(std::string("@") + n)}));
  chain(f.add(T_SAVE, {T(saved), W(0), T("")}));
  struct Field {
    std::string text;
    int style = -1, positions = -1, max_length = -1;
    unsigned format_flags = 0;
    std::string mask_property;
  };
  std::map<std::string, Field> seen;
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "look") return;
    RunWindow &w = rwins[CURRENT_WINDOW];
    for (const char *n : {"fixed", "phone", "money"}) {
      SmoObject *o = find(w, n);
      WyseEdit *e = o ? SMOWyseOf(o) : nullptr;
      if (!e) continue;
      Field &fd = seen[n];
      fd.text.assign(WyseText(e), e->text.used);
      fd.style = e->fmt.input_style;
      fd.positions = e->mask ? e->fmt.mask_positions : 0;
      fd.max_length = e->fmt.max_length;
      fd.format_flags = e->format_flags;
      fd.mask_property = SMOvalText(o, WYSE_P_MASK);
    }
  };
  run_course(f, "masks.qd");
  rwh::probe() = nullptr;
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  auto vars = read_saved(saved);
  // A fresh Fixed field: placeholders, then 0, the decimal point, two 0s.
  EXPECT_EQ(seen["fixed"].text, "__0.00");
  EXPECT_EQ(seen["fixed"].style, 5);
  EXPECT_EQ(seen["fixed"].positions, 6);
  // Currency: the maximum raised to decimals + 6, the sign left of the 0.
  EXPECT_EQ(seen["money"].max_length, 8);
  EXPECT_EQ(seen["money"].text, "__$ 0.00");
  EXPECT_EQ(seen["money"].format_flags & 0x5, 0x5u);
  // The stored picture mask in place, its picture text in the property.
  EXPECT_EQ(seen["phone"].text, "(___) ___-____");
  EXPECT_EQ(seen["phone"].style, 8);
  EXPECT_EQ(seen["phone"].positions, 14);
  EXPECT_EQ(seen["phone"].mask_property, "(999) 999-9999");
  // The flow reads the values without the leading fill.
  EXPECT_EQ(vars["@fixed"], "0.00");
  EXPECT_EQ(vars["@money"], "$ 0.00");
  EXPECT_EQ(vars["@phone"], "(___) ___-____");
}

// Screen position of a point in a rich text's own window.
std::vector<std::string> screen_at(WyseEdit *e, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  Display *d = XtDisplay(e->draw_area);
  XTranslateCoordinates(d, XtWindow(e->draw_area), DefaultRootWindow(d), x, y, &rx, &ry, &child);
  return {std::to_string(rx), std::to_string(ry)};
}

TEST(RichFlow, TypingIntoLiveFieldsReachesTheTextAndTheFlow) {
  auto field = [](const std::string &name, int y, std::vector<pw::Value> props) {
    return pw::placed("LiveCVText", name, 20, y, 400, 50, std::move(props));
  };
  const std::string path = page_file(
      {field("plain", 20, {}), field("fixed", 100, {pw::text(4112, "Fixed"), pw::text(4023, "2"), pw::text(4080, "6")}),
       field("phone", 180, {pw::text(4112, "Picture"), pw::blob(TAG_RICH_TEXT, plain_block("(___) ___-____")),
                            pw::blob(4078, stored_mask("(999) 999-9999")), pw::boolean(4048, true)})});
  const std::string saved = rwh::tmp().file("typed.var");
  constexpr std::uint16_t T_EVENTS = 36;
  Flow f;
  int last = f.add(T_WINDOW, {T("100,100,600,400"), T(""), T("Typing"), T(""), T("WHITE"), T("typewin")});
  auto chain = [&](int icon) {
    f[last].next = static_cast<std::uint16_t>(icon);
    last = icon;
  };
  chain(f.add(T_DISPLAY, {W(235), T(path), T("0,0"), T("rich")}));
  chain(f.add(rwh::T_PROBE, {}));
  f[last].name = "act";
  chain(f.add(T_EVENTS, {W(261), T("10")}));
  chain(f.variable("@EV", "@_OBJECT_EVENT & '|' & @_OBJECT_NAME"));
  for (const char *n : {"plain", "fixed", "phone"})
    chain(f.add(T_GET, {T("Object"), T(n), T("Stored Text"), T(std::string("@") + n)}));
  chain(f.add(T_SAVE, {T(saved), W(0), T("")}));
  pid_t pid = -1;
  run_proc_table[rwh::T_PROBE] = {rwh::probe_handler, 0};
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "act") return;
    RunWindow &w = rwins[CURRENT_WINDOW];
    // One xdotool command a field: its "type" takes the rest of a line.
    std::vector<std::vector<std::string>> steps;
    // A person clicks into each field and types: at the start of the
    // plain and the telephone field, past the end of the calculator's
    // number. The telephone number fills its picture, which completes the
    // input.
    const struct {
      const char *name, *text;
      int x;
    } typed[] = {{"plain", "abc", 2}, {"fixed", "57", 390}, {"phone", "5551234567", 2}};
    for (const auto &[n, text, x] : typed) {
      SmoObject *o = find(w, n);
      WyseEdit *e = o ? SMOWyseOf(o) : nullptr;
      ASSERT_NE(e, nullptr) << n;
      const auto at = screen_at(e, x, 20);
      steps.push_back({"mousemove", at[0], at[1], "sleep", "0.3", "click", "1", "sleep", "0.3", "type", "--delay",
                       "80", text});
    }
    pid = fork();
    if (pid == 0) {
      for (const auto &s : steps) rwh::xdo(s);
      _exit(0);
    }
  };
  run_course(f, "typing.qd");
  rwh::probe() = nullptr;
  rwh::reap(pid);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  auto vars = read_saved(saved);
  EXPECT_EQ(vars["@plain"], "abc");
  EXPECT_EQ(vars["@fixed"], "0.57");   // the field is a calculator
  EXPECT_EQ(vars["@phone"], "(555) 123-4567");
  EXPECT_EQ(vars["@EV"], "Enter|phone");
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
