// Drawing icons in a run window on a real server: each flow draws, then a
// probe compares the backing pixmap and the window (scribbled over, then
// repainted by a real exposure) with the picture the icons should make,
// drawn by hand with Xlib. Runs at depth 24 and depth 8.
#include "tests/icons/drawkit.h"

#include "icons/drawicons.h"

using drawkit::check_picture;
using drawkit::Expect;
using drawkit::H;
using drawkit::Ref;
using drawkit::W;
using rwh::Flow;
using rwh::run_flow;

namespace {

// Slots reach the flow as strings in its own notation. T wraps a plain text, while strings such as
// "slot id=146" already are slots and go in as they stand.
std::string T(const std::string &t) { return Flow::text(t); }
// The slot that makes a closed shape fill. The table also passes id 196 in the same place, and
// that one leaves the box open.
const std::string FILL = "slot id=146";
// The same id with attr=3. It differs from FILL only when the fill colour is transparent: FILL
// then leaves the box open, this one paints it white.
const std::string FILL_FOREIGN = "slot id=146 attr=3";
const std::string NO_FILL = T("");

// One icon of a flow: its type number and its slots. The slots are positional, so a slot that is
// not wanted still needs a placeholder when another follows it.
struct Icon {
  int type;
  std::vector<std::string> slots;
};
// Colours are drawing state and not part of a shape, so this icon has to come before the shapes it
// should affect. The outline comes first, then the fill.
Icon colour(const std::string &outline, const std::string &fill) { return {104, {T(outline), T(fill)}}; }
// The first three arguments are wrapped as texts here, but fill must already be a slot, because it
// may be a verb id such as FILL.
Icon box(const std::string &rect, const std::string &size, const std::string &lw, const std::string &fill) {
  return {98, {T(rect), T(size), T(lw), fill}};
}

// Runs the icons in a fresh window and compares the result from a probe placed after the last of
// them. The probe runs while the window still exists, which check_picture needs for reading its
// pixmap and its pixels.
void run_icons(const char *background, const std::vector<Icon> &icons, const Expect &expect) {
  bool looked = false;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    looked = true;
    check_picture(background, expect);
  };
  Flow f;
  // The window is as large as the W by H area that check_picture reads, so the comparison covers
  // the picture up to its edges.
  f.create("w", "0,0,300,200", "Title", "", background);
  for (const Icon &i : icons) f.add(i.type, "icon", i.slots);
  run_flow(f.probe("look"));
  // A run that stops before the probe compares nothing and would otherwise pass unnoticed.
  EXPECT_TRUE(looked);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

// The font the text cases expect when no font icon has set one. Sizes in these X font names are
// tenths of a point, so 180 is 18 points.
const char *COURIER18 = "-Adobe-Courier-Bold-r-Normal--*-180-*-*-*-*-*-*";

// Each row gives the icons to run and a function that draws the same picture with plain Xlib
// calls. Rows that should draw nothing have an empty function, so they are compared with the bare
// background.
TEST(DrawIcons, PicturesTable) {
  struct Case {
    const char *name;
    const char *background;
    std::vector<Icon> icons;
    Expect expect;
  } cases[] = {
      {"box outline", "WHITE", {colour("RED", "BLUE"), box("50,60,100,80", "", "1", NO_FILL)},
       [](const Ref &r) {
         // The reference GC arrives with the background colour as its foreground, so a row that
         // draws has to choose its own colour first.
         r.fg("RED");
         r.line(1);
         // X draws this outline one pixel beyond the size, over x 50 to 150 and y 60 to 140,
         // whereas a fill of the same numbers ends at 149 and 139.
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"box from a point and a size", "WHITE", {colour("RED", "BLUE"), box("50,60", "100,80", "1", NO_FILL)},
       [](const Ref &r) {
         // The same picture as the row before: the size may follow the position in one slot or
         // stand in the slot after it.
         r.fg("RED");
         r.line(1);
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"box filled, line width 0", "WHITE", {colour("RED", "BLUE"), box("50,60,100,80", "", "0", FILL)},
       [](const Ref &r) {
         // To X a line width of 0 means a thin line, not an absent one, so the icon itself has to
         // leave out the outline. Only the fill is expected.
         r.fg("BLUE");
         XFillRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"box filled and outlined", "WHITE", {colour("RED", "BLUE"), box("50,60,100,80", "", "3", FILL)},
       [](const Ref &r) {
         r.fg("BLUE");
         XFillRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
         // The outline goes on after the fill. At width 3 the left edge covers x 49 to 51, and a
         // fill drawn later would paint over its inner part.
         r.fg("RED");
         r.line(3);
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"open box of line width 0 draws nothing", "WHITE",
       {colour("RED", "BLUE"), box("50,60,100,80", "", "0", NO_FILL)}, [](const Ref &) {}},
      {"a verb other than fill leaves it open", "WHITE",
       {colour("RED", "BLUE"), box("50,60,100,80", "", "1", "slot id=196")},
       [](const Ref &r) {
         r.fg("RED");
         r.line(1);
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"transparent fill leaves a box open", "YELLOW",
       {colour("RED", "Transparent"), box("50,60,100,80", "", "1", FILL)},
       [](const Ref &r) {
         // The yellow background matters: a transparent fill is held as white, so a box wrongly
         // filled would not show on a white window.
         r.fg("RED");
         r.line(1);
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"transparent fill, a foreign fill verb fills white", "YELLOW",
       {colour("RED", "Transparent"), box("50,60,100,80", "", "1", FILL_FOREIGN)},
       [](const Ref &r) {
         // Here the white that stands in for the transparent colour really is painted, and it
         // shows against the yellow.
         r.fg("WHITE");
         XFillRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
         r.fg("RED");
         r.line(1);
         XDrawRectangle(r.d, r.pm, r.gc, 50, 60, 100, 80);
       }},
      {"circle of radius 10 at 50,50 is the arc in 40,40,20,20", "WHITE",
       {colour("RED", "BLUE"), {99, {T("50,50"), T("10"), T("1"), FILL}}},
       [](const Ref &r) {
         r.fg("BLUE");
         // X measures arcs in 64ths of a degree, so 23040 is 360 * 64, the full circle. The box
         // starts at 50 - 10 = 40 and is 2 * 10 = 20 wide and high.
         XFillArc(r.d, r.pm, r.gc, 40, 40, 20, 20, 0, 23040);
         r.fg("RED");
         r.line(1);
         XDrawArc(r.d, r.pm, r.gc, 40, 40, 20, 20, 0, 23040);
       }},
      {"ellipse in its box", "WHITE", {colour("RED", "BLUE"), {105, {T("20,30"), T("100,40"), T("2"), FILL}}},
       [](const Ref &r) {
         r.fg("BLUE");
         // Unlike the circle's centre and radius, the ellipse's slots are the corner and the size
         // of its box, so they reach X unchanged.
         XFillArc(r.d, r.pm, r.gc, 20, 30, 100, 40, 0, 23040);
         r.fg("RED");
         r.line(2);
         XDrawArc(r.d, r.pm, r.gc, 20, 30, 100, 40, 0, 23040);
       }},
      {"open circle of line width 0 draws nothing", "WHITE",
       {colour("RED", "BLUE"), {99, {T("50,50"), T("10"), T("0"), NO_FILL}}}, [](const Ref &) {}},
      {"line", "WHITE", {colour("NAVY", "BLUE"), {100, {T("10,10"), T("200,150"), T("3")}}},
       [](const Ref &r) {
         // A line takes the outline colour. NAVY differs from the fill colour BLUE, so a mix-up of
         // the two would show.
         r.fg("NAVY");
         r.line(3);
         XDrawLine(r.d, r.pm, r.gc, 10, 10, 200, 150);
       }},
      {"line of width 0 draws nothing", "WHITE", {colour("NAVY", "BLUE"), {100, {T("10,10"), T("200,150"), T("0")}}},
       [](const Ref &) {}},
      {"write: text on the fill colour, below the position", "WHITE",
       {colour("RED", "BLUE"), {97, {T("Hello"), T("20,30")}}},
       [](const Ref &r) {
         XFontStruct *fs = r.font(COURIER18);
         // A failed assertion leaves this function only, and the comparison still follows. It is
         // needed because the font's metrics are read through fs below.
         ASSERT_NE(fs, nullptr);
         r.fg("RED");
         XSetBackground(r.d, r.gc, r.px("BLUE"));
         // XDrawImageString takes a baseline, so a plain text position is moved down by the font's
         // largest ascent plus descent. It also paints the character cells in the GC's background,
         // here the fill colour.
         XDrawImageString(r.d, r.pm, r.gc, 20, 30 + fs->max_bounds.ascent + fs->max_bounds.descent, "Hello", 5);
         XFreeFont(r.d, fs);
       }},
      {"write: a position of source class 2 is the baseline", "WHITE",
       {colour("RED", "BLUE"), {97, {T("Hello"), "slot attr=2 text=\"20,30\""}}},
       [](const Ref &r) {
         XFontStruct *fs = r.font(COURIER18);
         ASSERT_NE(fs, nullptr);
         r.fg("RED");
         XSetBackground(r.d, r.gc, r.px("BLUE"));
         // With attr=2 the y of 30 is used as the baseline itself, without the shift of the row
         // before.
         XDrawImageString(r.d, r.pm, r.gc, 20, 30, "Hello", 5);
         XFreeFont(r.d, fs);
       }},
      {"write: transparent text draws the letters only", "YELLOW",
       {colour("RED", "Transparent"), {97, {T("Hello"), "slot attr=3 text=\"20,30\""}}},
       [](const Ref &r) {
         XFontStruct *fs = r.font(COURIER18);
         ASSERT_NE(fs, nullptr);
         r.fg("RED");
         // XDrawString sets only the pixels of the letters, so the yellow stays visible between
         // them. A position with attr=3 is a baseline as well.
         XDrawString(r.d, r.pm, r.gc, 20, 30, "Hello", 5);
         XFreeFont(r.d, fs);
       }},
      {"write: an empty text draws nothing", "WHITE", {colour("RED", "BLUE"), {97, {T(""), T("20,30")}}},
       [](const Ref &) {}},
      {"font icon: a tagged description", "WHITE",
       {colour("RED", "BLUE"), {96, {T("FAM:Helvetica;WGT:Bold;PNT:24")}}, {97, {T("Big"), "slot attr=2 text=\"5,60\""}}},
       [](const Ref &r) {
         // PNT:24 becomes 240 in the font name, in tenths of a point, and the family and weight go
         // into their own fields.
         XFontStruct *fs = r.font("-Adobe-Helvetica-Bold-r-Normal--*-240-*-*-*-*-*-*");
         ASSERT_NE(fs, nullptr);
         r.fg("RED");
         XSetBackground(r.d, r.gc, r.px("BLUE"));
         XDrawImageString(r.d, r.pm, r.gc, 5, 60, "Big", 3);
         XFreeFont(r.d, fs);
       }},
      {"font icon: a description without a family changes nothing", "WHITE",
       {colour("RED", "BLUE"), {96, {T("PNT:24;WGT:Bold")}}, {97, {T("Hi"), "slot attr=2 text=\"5,60\""}}},
       [](const Ref &r) {
         // Without FAM the size and weight are ignored too, so the text keeps the default font.
         // The row before chose Helvetica, so this also needs each run to start from the default
         // again.
         XFontStruct *fs = r.font(COURIER18);
         ASSERT_NE(fs, nullptr);
         r.fg("RED");
         XSetBackground(r.d, r.gc, r.px("BLUE"));
         XDrawImageString(r.d, r.pm, r.gc, 5, 60, "Hi", 2);
         XFreeFont(r.d, fs);
       }},
      {"clear paints the whole window", "WHITE",
       {colour("RED", "BLUE"), box("50,60,100,80", "", "1", FILL), {86, {T("OLIVE")}}},
       [](const Ref &r) {
         r.fg("OLIVE");
         // The box drawn earlier must vanish completely, and the repaint after the exposure must
         // not bring it back.
         XFillRectangle(r.d, r.pm, r.gc, 0, 0, W, H);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    run_icons(c.background, c.icons, c.expect);
  }
}

TEST(DrawIcons, TextFileInItsArea) {
  std::string path = rwh::tmp().file("lines.txt");
  // The first line has a tab and a carriage return, the others end in a plain newline, so the
  // expected strings below cover the treatment of all three characters.
  testkit::write_file(path, "ab\tc\r\nline two\nthree\nfour\nfive\nsix\n");
  run_icons("WHITE", {colour("RED", "BLUE"), {56, {T(path), T("30,40,150,50")}}}, [](const Ref &r) {
    XFontStruct *fs = r.font(COURIER18);
    ASSERT_NE(fs, nullptr);
    XRectangle clip = {30, 40, 150, 50};
    // The area keeps x 30 to 179 and y 40 to 89. A line that starts inside it may still reach past
    // its edge, and that part has to be cut off.
    XSetClipRectangles(r.d, r.gc, 0, 0, &clip, 1, Unsorted);
    r.fg("RED");
    XSetBackground(r.d, r.gc, r.px("BLUE"));
    // Lines are spaced by the font's own ascent and descent, not by the max_bounds values that
    // place a single written text.
    int lh = fs->ascent + fs->descent;
    // The tab fills up to column 8, so "ab" gets six blanks. The carriage return and the newline
    // each give one blank, hence two after "c" and one after the other lines.
    const char *lines[] = {"ab      c  ", "line two ", "three ", "four ", "five ", "six "};
    int i = 0;
    // The first baseline is one line height below the top, and lines go on while the baseline is
    // inside the area. With a line height of 20 these are 60 and 80, and 100 is out.
    for (int base = 40 + lh; base < 90; base += lh, ++i)
      XDrawImageString(r.d, r.pm, r.gc, 30, base, lines[i], static_cast<int>(std::strlen(lines[i])));
    XSetClipMask(r.d, r.gc, None);
    XFreeFont(r.d, fs);
  });
  // A position alone: every line, nothing clipped.
  run_icons("WHITE", {colour("RED", "BLUE"), {56, {T(path), T("30,40"), T("")}}}, [](const Ref &r) {
    XFontStruct *fs = r.font(COURIER18);
    ASSERT_NE(fs, nullptr);
    r.fg("RED");
    XSetBackground(r.d, r.gc, r.px("BLUE"));
    int lh = fs->ascent + fs->descent;
    const char *lines[] = {"ab      c  ", "line two ", "three ", "four ", "five ", "six "};
    // The same baselines as in the clipped case, but all six lines are drawn, however far down
    // they reach.
    for (int i = 0; i < 6; ++i)
      XDrawImageString(r.d, r.pm, r.gc, 30, 40 + (i + 1) * lh, lines[i], static_cast<int>(std::strlen(lines[i])));
    XFreeFont(r.d, fs);
  });
}

TEST(DrawIcons, MissingFilesStopTheRun) {
  struct Case {
    const char *name;
    Icon icon;
  } cases[] = {
      {"text file", {56, {T("/nonexistent/t.txt"), T("0,0,100,100")}}},
      {"palette", {104, {T("RED"), T("BLUE"), T("/nonexistent/p.pal")}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Flow f;
    f.create("w", "0,0,300,200").add(c.icon.type, "icon", c.icon.slots).probe("after");
    run_flow(f);
    // The probe after the icon is not reached, so the failed file ended the run and was not just
    // skipped.
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{});
    // An assertion and not an expectation, because the next line reads the first report.
    ASSERT_EQ(rwh::reports().size(), 1u);
    // The file name has a report line of its own. Only the directory is looked for, since both
    // rows share it.
    EXPECT_NE(rwh::reports()[0].find("\nFILE : /nonexistent/"), std::string::npos) << rwh::reports()[0];
  }
  // The default palette and an empty text file name pass on.
  run_flow(Flow().create("w", "0,0,300,200")
               .add(104, "icon", {T(""), T(""), T("default")})
               .add(56, "icon", {T(""), T("0,0,10,10")})
               .probe("after"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"after"});
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

TEST(DrawIcons, ColourIconSetsTheDrawingState) {
  struct Case {
    const char *name;
    // The rows give the same colours as names, as word ids and as red, green, blue numbers. The
    // last row expects black and white, the colours a run starts with.
    std::vector<std::string> slots;
    const char *outline, *fill;
    int transparent;
  } cases[] = {
      {"names", {T("RED"), T("BLUE")}, "RED", "BLUE", 0},
      {"word ids", {"slot id=4", "slot id=6"}, "RED", "BLUE", 0},
      {"numbers", {T("255,0,0"), T("0,0,255")}, "RED", "BLUE", 0},
      {"the transparent word: white", {T("RED"), T("Transparent")}, "RED", "WHITE", 1},
      {"the transparent word's id", {T("RED"), "slot id=248"}, "RED", "WHITE", 1},
      {"empty texts keep what was", {T(""), T("")}, "BLACK", "WHITE", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      Display *d = RUNcurrent_display();
      // Pixel values depend on the display's visual and colormap, so both sides are looked up on
      // the display of the run and not compared with fixed numbers.
      EXPECT_EQ(OUTLINE_COLOR, cv__find_color(d, c.outline));
      // A transparent fill still has a real colour, white, and only the separate flag tells it
      // from a chosen white.
      EXPECT_EQ(FILL_COLOR, cv__find_color(d, c.fill));
      EXPECT_EQ(bTransparentFill, c.transparent);
    };
    run_flow(Flow().create("w", "0,0,300,200").add(104, "colour", c.slots).probe("look"));
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"look"});
  }
  // A later fill colour ends transparent fill.
  rwh::probe() = [](const std::string &, IcoPacket *) { EXPECT_EQ(bTransparentFill, 0); };
  run_flow(Flow().create("w", "0,0,300,200").add(104, "c", {T(""), T("Transparent")}).add(104, "c", {T(""), T("RED")}).probe("look"));
}

TEST(DrawIcons, ClearSetsTheScreenColourAndBackground) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    // The second clear has an empty text, so this shows that it neither resets nor replaces the
    // colour the first one stored.
    EXPECT_EQ(SCREEN_COLOR, cv__find_color(rw.display, "TEAL"));
    EXPECT_EQ(SETARG_EXPOSE, 0);
    // A clear without a colour uses the last one.
    EXPECT_EQ(rwh::pixel_at(rw.display, rw.window, 299, 199), cv__find_color(rw.display, "TEAL"));
  };
  run_flow(Flow().create("w", "0,0,300,200").add(86, "clear", {T("TEAL")}).add(86, "clear", {T("")}).probe("look"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"look"});
}

TEST(DrawIcons, SnapshotOnAndOff) {
  rwh::probe() = [](const std::string &name, IcoPacket *) {
    if (name == "on") {
      EXPECT_EQ(snapshot, 1);
      // Switching on must give the current window its own snapshot as well as setting the global
      // flag.
      EXPECT_NE(rwins[CURRENT_WINDOW].snapshot, nullptr);
    } else {
      EXPECT_EQ(snapshot, 0);
    }
  };
  run_flow(Flow()
               .create("w", "0,0,300,200")
               .add(103, "snap", {"slot id=196"})
               .probe("on")
               .add(103, "snap", {"slot id=146"})
               .probe("off"));
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"on", "off"}));
}

// Even a box that draws nothing looks for the escape key.
TEST(DrawIcons, EscapeDuringADrawingIconStopsTheRun) {
  rwh::probe() = [](const std::string &, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    XEvent e = rwh::escape_event(rw.display, rw.window);
    // The key press only lands in the event queue. Nothing in the probe reads it, so it waits for
    // the next icon that looks for input.
    XSendEvent(rw.display, rw.window, False, KeyPressMask, &e);
    // Makes the server handle the sent event before the probe returns, otherwise the box could
    // look for the key too early.
    XSync(rw.display, False);
  };
  run_flow(Flow().create("w", "0,0,300,200").probe("send").add(98, "box", {T("1,1,5,5"), T(""), T("0"), T("")}).probe("after"));
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"send"});
}

// A two-colour display draws outlines by inversion, so they show on black
// and white alike; the GC goes back to copying.
TEST(DrawIcons, MonochromeDisplayInvertsOutlines) {
  // hardware is global and outlives the run, so its real value is kept for putting back.
  std::uint16_t kept = hardware.cmap_size;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (name == "mono") {
      // The display is turned into a two-colour one only after the window exists, so just the box
      // is drawn under the pretence.
      hardware.cmap_size = 0;
      return;
    }
    hardware.cmap_size = kept;
    unsigned long white = cv__find_color(rw.display, "WHITE");
    // Inverting a whole unsigned long also sets bits that a pixel does not have. At depth 24 the
    // mask is 0xffffff, at depth 8 it is 0xff.
    unsigned long mask = (1ul << CLIGetNodeInfo(rw.display)->visual.depth) - 1;
    EXPECT_EQ(rwh::pixel_at(rw.display, rw.pixmap, 50, 60), ~white & mask);
    // This point lies inside the box, away from its outline, so it has to keep the white
    // background.
    EXPECT_EQ(rwh::pixel_at(rw.display, rw.pixmap, 100, 100), white);
    XGCValues v;
    XGetGCValues(rw.display, rw.gc, GCFunction, &v);
    EXPECT_EQ(v.function, GXcopy);
  };
  run_flow(Flow().create("w", "0,0,300,200").probe("mono").add(98, "box", {T("50,60,100,80"), T(""), T("1"), T("")}).probe("look"));
  // Put back here as well, in case the run stopped before the "look" probe could do it.
  hardware.cmap_size = kept;
  EXPECT_EQ(rwh::probes_reached(), (std::vector<std::string>{"mono", "look"}));
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
