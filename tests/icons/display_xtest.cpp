// The display icon and the picture bridge on a real server: flows show
// pictures written by small writers and by netpbm, and what a person would
// see (every pixel read back and looked up in the window's colormap) is
// compared with the source picture, in the window, in its backing pixmap
// and after an exposure. Runs on TrueColor at depth 24 and 16, PseudoColor
// at depth 8 and DirectColor at depth 8 and 24 (display.cmake).
// The harness first: Xlib's macros (None, Bool) break the test framework.
#include "tests/icons/rwharness.h"
#include "tests/icons/seen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "icons/display.h"
#include "lib/colorcell.h"
#include "lib/msgfile.h"
#include "lib/pvbridge.h"
#include "smo/page.h"
#include "tests/support/cvowriter.h"
#include "tests/support/pagewriter.h"
#include "zoetra/effect.h"
#include "zoetra/scaler.h"
#include "tests/support/xmtext.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

// ---- pictures

using namespace testpics;

Picture black_white(int w, int h) {
  return make(w, h, [](int x, int y) { return ((x / 3 + y / 2) % 3) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
}

std::string pgm(const Picture &p) {
  std::string s = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (const Rgb &c : p.px) s += static_cast<char>(c.g);
  return s;
}
// Raw bitmap: 1 is black, rows padded to bytes.
std::string pbm(const Picture &p) {
  std::string s = "P4\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n";
  for (int y = 0; y < p.h; ++y)
    for (int x0 = 0; x0 < p.w; x0 += 8) {
      int byte = 0;
      for (int b = 0; b < 8; ++b)
        if (x0 + b < p.w && p.at(x0 + b, y).r == 0) byte |= 0x80 >> b;
      s += static_cast<char>(byte);
    }
  return s;
}
// X11 bitmap: 1 is black, least significant bit first.
std::string xbm(const Picture &p) {
  std::string s = "#define pic_width " + std::to_string(p.w) + "\n#define pic_height " + std::to_string(p.h) +
                  "\nstatic unsigned char pic_bits[] = {\n";
  char hex[16];
  for (int y = 0; y < p.h; ++y)
    for (int x0 = 0; x0 < p.w; x0 += 8) {
      int byte = 0;
      for (int b = 0; b < 8; ++b)
        if (x0 + b < p.w && p.at(x0 + b, y).r == 0) byte |= 1 << b;
      std::snprintf(hex, sizeof hex, "0x%02x,", byte);
      s += hex;
    }
  return s + "};\n";
}

std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

// Runs a Debian tool with the file as its last argument; its output.
std::string tool(const std::vector<std::string> &argv) {
  testkit::RunResult r = testkit::run(argv, "", {}, 30);
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  return r.out;
}

// ---- what a person sees

// The colours of a rectangle of a drawable of the current window, through
// the window's colormap; a rectangle reaching past it reads as empty.
Picture seen(Drawable dr, int x, int y, int w, int h) {
  return read_shown(rwins[CURRENT_WINDOW].display, rwins[CURRENT_WINDOW].window, dr, x, y, w, h);
}

// How far a shown component may lie from the picture's: a channel of n bits
// shows 2^n levels.
int tolerance(int bits) { return bits >= 8 ? 0 : (255 + (1 << bits) - 2) / ((1 << bits) - 1); }
int mask_bits(unsigned long mask) { return __builtin_popcountl(mask); }

Tolerance visual_tolerance() {
  XWindowAttributes a;
  XGetWindowAttributes(rwins[CURRENT_WINDOW].display, rwins[CURRENT_WINDOW].window, &a);
  Visual *v = a.visual;
  if (v->c_class == TrueColor || v->c_class == DirectColor || v->c_class == StaticColor)
    return {tolerance(mask_bits(v->red_mask)), tolerance(mask_bits(v->green_mask)), tolerance(mask_bits(v->blue_mask))};
  return {};
}

// The colour a person sees where the run time draws with a colour text.
Rgb shown_as(RunWindow &rw, const char *colour) {
  XWindowAttributes a;
  XGetWindowAttributes(rw.display, rw.window, &a);
  XColor c{};
  c.pixel = cv__find_color(rw.display, colour);
  XQueryColor(rw.display, a.colormap, &c);
  return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

Picture filled(int w, int h, Rgb c) {
  return make(w, h, [c](int, int) { return c; });
}
const Rgb WHITE{255, 255, 255};

// The window area a test looks at, and the same with a picture laid in.
constexpr int AW = 200, AH = 120;
Picture with_picture(const Picture &pic, int x, int y, Rgb background = WHITE) {
  return make(AW, AH, [&](int i, int j) {
    int u = i - x, v = j - y;
    return (u >= 0 && v >= 0 && u < pic.w && v < pic.h) ? pic.at(u, v) : background;
  });
}

// Saves what the window shows as a PPM in $DISPLAY_SHOTS, for a person to
// look at.
void shot(const std::string &name) {
  const char *dir = std::getenv("DISPLAY_SHOTS");
  if (!dir || !*dir || CURRENT_WINDOW < 0) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  Picture p = seen(rw.window, 0, 0, rw.attributes.width, rw.attributes.height);
  XWindowAttributes a;
  XGetWindowAttributes(rw.display, rw.window, &a);
  std::string file = std::string(dir) + "/" + name + "-d" + std::to_string(a.depth) + "-c" +
                     std::to_string(a.visual->c_class) + ".ppm";
  testkit::write_file(file, p.ppm());
}

// ---- flows

std::string T(const std::string &t) { return Flow::text(t); }
const std::string PICTURE = "slot id=352";
const std::string BY_EXTENSION = "slot id=107 attr=0x100";

// On DirectColor the display set-up puts a linear ramp into every free cell
// and the program's colours take none; but a server holds entries of its
// own (Xvfb: the first two of every channel, with values of no ramp), and
// one conversion table serves all three channels, so black and near-blacks
// come out a few steps off there. The pictures' own pixels are checked here
// through a linear map of the test's own, put in before the picture is read
// (the conversion table follows the map the display record names), with the
// window painted its white.
struct LinearMap {
  Colormap saved = 0, map = 0;

  void install(RunWindow &rw) {
    XWindowAttributes a;
    XGetWindowAttributes(rw.display, rw.window, &a);
    Visual *v = a.visual;
    if (v->c_class != DirectColor) return;
    CliNodeInfo *info = CLIGetNodeInfo(rw.display);
    map = XCreateColormap(rw.display, info->root, v, AllocAll);
    std::vector<XColor> cells;
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    const char flags[3] = {DoRed, DoGreen, DoBlue};
    for (int c = 0; c < 3; ++c) {
      unsigned long low = masks[c] & (~masks[c] + 1);
      unsigned long levels = masks[c] / low + 1;
      for (unsigned long i = 0; i < levels; ++i) {
        XColor x{};
        x.pixel = i * low;
        unsigned short value = static_cast<unsigned short>(65535 * i / (levels - 1));
        (c == 0 ? x.red : c == 1 ? x.green : x.blue) = value;
        x.flags = flags[c];
        cells.push_back(x);
      }
    }
    XStoreColors(rw.display, map, cells.data(), static_cast<int>(cells.size()));
    saved = info->visual.colormap;
    info->visual.colormap = map;
    XSetWindowColormap(rw.display, rw.window, map);
    GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
    XSetForeground(rw.display, gc, masks[0] | masks[1] | masks[2]);
    XFillRectangle(rw.display, rw.window, gc, 0, 0, 300, 200);
    XFillRectangle(rw.display, rw.pixmap, gc, 0, 0, 300, 200);
    XFreeGC(rw.display, gc);
  }
  void remove(RunWindow &rw) {
    if (!map) return;
    CLIGetNodeInfo(rw.display)->visual.colormap = saved;
    XSetWindowColormap(rw.display, rw.window, saved);
    XFreeColormap(rw.display, map);
    map = 0;
  }
};

// Display icons in a fresh 300 x 200 window; `look` runs in a probe after
// them. False when the run stopped before the probe.
using Slots = std::vector<std::string>;
bool show_all(const std::vector<Slots> &icons, const std::function<void(RunWindow &)> &look,
              const std::string &window_colour = "WHITE", bool linear_map = true) {
  bool looked = false;
  LinearMap linear;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &rw = rwins[CURRENT_WINDOW];
    if (name == "before") {
      if (linear_map) linear.install(rw);
      return;
    }
    looked = true;
    look(rw);
    linear.remove(rw);
  };
  Flow flow;
  flow.create("w", "0,0,300,200", "Title", "", window_colour).probe("before");
  for (const Slots &slots : icons) flow.add(1, "show", slots);
  run_flow(flow.probe("look"));
  return looked;
}
void show(const Slots &slots, const std::function<void(RunWindow &)> &look,
          const std::string &window_colour = "WHITE") {
  EXPECT_TRUE(show_all({slots}, look, window_colour)) << "the run stopped at the display icon";
}

// The text of the last report shown in the message dialog.
std::string dialog_message() {
  Widget dialog = XtNameToWidget(top_level, "*cv_error");
  if (!dialog) return "";
  XmString message = nullptr;
  XtVaGetValues(dialog, XmNmessageString, &message, nullptr);
  std::string out = xmtext::text_of(message);
  XmStringFree(message);
  return out;
}

// Scribbles over the window alone and has the server expose it: what comes
// back is what the backing pixmap holds.
void expose(RunWindow &rw) {
  GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
  XSetForeground(rw.display, gc, BlackPixel(rw.display, DefaultScreen(rw.display)));
  XFillRectangle(rw.display, rw.window, gc, 0, 0, 300, 200);
  XFreeGC(rw.display, gc);
  rwh::cover_and_uncover(CURRENT_WINDOW);
  rwh::pump(150);
}

// ---- the display icon shows pictures

TEST(DisplayIcon, PicturesInEveryModeTable) {
  Picture prim = primaries(40, 32), grey = greys(48, 30), bw = black_white(37, 21);
  std::string gif = tool({"/usr/bin/ppmtogif", save("prim.ppm", prim.ppm())});
  std::string gif_path = save("prim.gif", gif);
  std::string z_path = save("packed picture; \"it's\".gif.Z", tool({"/usr/bin/compress", "-c", "-f", gif_path}));
  char where[32] = "@WHERE";
  VARput_vvalue(VARins_var(&VAR_TABLE, where), "15,25");

  struct Case {
    const char *name;
    std::vector<std::string> slots;
    const Picture *pic;
    int x, y;
    bool in_pixmap;  // DIRECT leaves the backing pixmap as it was
  } cases[] = {
      {"GIF, REPLACE", {PICTURE, T(gif_path), T("10,20"), T("REPLACE")}, &prim, 10, 20, true},
      {"GIF by its extension, no mode", {BY_EXTENSION, T(gif_path), T("0,0"), T("")}, &prim, 0, 0, true},
      {"compressed GIF, odd name, overlay", {PICTURE, T(z_path), T("30,5"), T("cv-meta overlay")}, &prim, 30, 5, true},
      {"PGM, the Replace word", {PICTURE, T(save("grey.pgm", pgm(grey))), T("5,7"), "slot id=220"}, &grey, 5, 7, true},
      {"PBM, DIRECT", {PICTURE, T(save("bw.pbm", pbm(bw))), T("50,60"), T("direct")}, &bw, 50, 60, false},
      {"XBM, the Direct word", {PICTURE, T(save("bw.xbm", xbm(bw))), T("1,2"), "slot id=131"}, &bw, 1, 2, false},
      {"PPM, an effect text",
       {PICTURE, T(save("prim.ppm", prim.ppm())), T("20,10"), T("wipe,left,fast")},
       &prim,
       20,
       10,
       true},
      {"position from a variable", {PICTURE, T(gif_path), T("@WHERE"), T("")}, &prim, 15, 25, true},
      {"position word Upper Left", {PICTURE, T(gif_path), "slot id=253", T("")}, &prim, 0, 0, true},
      {"Replace with a colour option",
       {PICTURE, T(gif_path), T("12,14"), T("Replace -nostatic_colors")},
       &prim,
       12,
       14,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    show(c.slots, [&](RunWindow &rw) {
      Tolerance tol = visual_tolerance();
      Picture want = with_picture(*c.pic, c.x, c.y);
      Picture background = filled(AW, AH, WHITE);
      EXPECT_EQ(differs(seen(rw.window, 0, 0, AW, AH), want, tol), "") << "window";
      EXPECT_EQ(differs(seen(rw.pixmap, 0, 0, AW, AH), c.in_pixmap ? want : background, tol), "") << "backing pixmap";
      shot(std::string("mode-") + std::to_string(&c - cases));
      expose(rw);
      EXPECT_EQ(differs(seen(rw.window, 0, 0, AW, AH), c.in_pixmap ? want : background, tol), "")
          << "window after an exposure";
    });
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  }
}

// What the icon does besides showing a picture: contents it passes over,
// failures that stop the run (and what they report), and contents whose
// readers are not there.
TEST(DisplayIcon, WhatStopsTheRunTable) {
  Picture prim = primaries(40, 32);
  std::string gif = save("p.gif", tool({"/usr/bin/ppmtogif", save("p.ppm", prim.ppm())}));
  std::string missing = rwh::tmp().file("no such picture.gif");
  std::string truncated = save("cut.gif", "GIF89a" + std::string(7, '\0') + std::string(30, '\x05'));
  std::string text = save("notes.txt", "Nothing to see here.\n");
  std::string folder = rwh::tmp().file("pages");
  mkdir(folder.c_str(), 0700);
  std::string zero = save("zero.pgm", "P5 0 0 255\n");
  std::string page = save("old.pag", std::string("\x22\xa1\x07\x00", 4) + std::string(60, '\0'));  // 500002
  // An animation file of the current kind (2, version 5) without records.
  std::string animation = save("walk.ani", std::string("\x02\x05", 2));

  struct Case {
    const char *name;
    Slots slots;
    bool goes_on;
    std::vector<std::string> reports;  // dialog texts (CVbeep's), in order
    std::string printed;               // a part of what standard output got
    bool drawn;
  } cases[] = {
      {"kind word 0: passed over", {"slot id=0", T(gif), T("0,0"), T("")}, true, {}, "", false},
      {"missing file", {PICTURE, T(missing), T("0,0"), T("")}, false, {"\nFile : " + missing}, "", false},
      {"no file, no colour option",
       {PICTURE, T(""), T("0,0"), T("REPLACE")},
       false,
       {"Display Icon: No File Or Color-Effect To Display"},
       "",
       false},
      {"a picture that does not read",
       {PICTURE, T(truncated), T("0,0"), T("")},
       false,
       {"\nFile : " + truncated},
       "Couldn't load file '" + truncated + "'",
       false},
      {"a picture of no size",
       {PICTURE, T(zero), T("0,0"), T("")},
       false,
       {"\nFile : " + zero},
       "",
       false},
      {"a file of no picture format", {PICTURE, T(text), T("0,0"), T("")}, false, {"\nFile : " + text}, "", false},
      {"mode word Remove", {PICTURE, T(gif), T("0,0"), "slot id=218"}, true, {}, "", false},
      {"mode word Free", {PICTURE, T(gif), T("0,0"), "slot id=148"}, true, {}, "", false},
      {"mode word Load", {PICTURE, T(gif), T("0,0"), "slot id=176"}, true, {}, "", false},
      {"mode text Load Only", {PICTURE, T(gif), T("0,0"), T("load only")}, true, {}, "", false},
      {"a colour option alone", {PICTURE, T(""), T("0,0"), T("-static_colors")}, true, {}, "", false},
      {"animation: an empty file plays nothing", {"slot id=102", T(animation), T("0,0"), T("")}, true, {}, "", false},
      {"smart-text page: not in the file",
       {"slot id=235", T(text), T("0,0"), T("Page 1")},
       false,
       {"\nFile : " + text + "\nPage : page 1"},
       "",
       false},
      {"smart-text page: a directory", {"slot id=235", T(folder), T("0,0"), T("Page 1")}, false,
       {"\nFile : " + folder}, "", false},
      {"SmartObject page: not read, no message, the run goes on",
       {"slot id=235", T(page), T("0,0"), T("first")},
       true,
       {},
       "",
       false},
      {"drawn objects by extension",
       {BY_EXTENSION,
        T(save("d.cvo",
               [] {
                 cvow::File f;
                 cvow::Object box;
                 box.type = 1;
                 box.x2 = 20;
                 box.y2 = 10;
                 box.fill_rgb[0] = 255;
                 f.objects = {box};
                 return cvow::write(f);
               }())),
        T("0,0"), T("")},
       true,
       {},
       "",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    bool drawn = false;
    bool went_on = show_all({c.slots}, [&](RunWindow &rw) {
      drawn = differs(seen(rw.window, 0, 0, AW, AH), filled(AW, AH, WHITE)) != "";
      CLIBset_lock_mode(rw.display, 0);
    });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(went_on, c.goes_on);
    EXPECT_EQ(rwh::reports(), c.reports);
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    if (went_on) {
      EXPECT_EQ(drawn, c.drawn);
    }
  }
}

TEST(DisplayIcon, ColourOptionsSwitchTheLockMode) {
  struct Case {
    const char *mode;
    int lock;
  } cases[] = {
      {"-static_colors", 1},
      {"Replace -static_colors", 1},
      {"-static_colors -nostatic_colors", 0},
      {"-nostatic_colors -static_colors  ", 1},
      {"-NOSTATIC_COLORS", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    show({PICTURE, T(""), T("0,0"), T(c.mode)}, [&](RunWindow &rw) {
      CliNodeInfo *info = CLIGetNodeInfo(rw.display);
      EXPECT_EQ(info->lock_mode, c.lock);
      CLIBset_lock_mode(rw.display, 0);
    });
  }
}

// With the colour cells locked, a second picture cannot take the cells of
// the first: both keep their colours.
TEST(DisplayIcon, LockedColoursKeepEarlierPictures) {
  // 24 colours each, none of them the other's.
  Picture a = make(24, 16, [](int x, int y) { return Rgb{x / 4 * 40, 40 + y / 4 * 20, 200}; });
  Picture b = make(24, 16, [](int x, int y) { return Rgb{250 - x / 4 * 30, y / 4 * 50, 10}; });
  std::string ga = save("a.gif", tool({"/usr/bin/ppmtogif", save("a.ppm", a.ppm())}));
  std::string gb = save("b.gif", tool({"/usr/bin/ppmtogif", save("b.ppm", b.ppm())}));
  bool ok = show_all({{PICTURE, T(ga), T("0,0"), T("-static_colors")}, {PICTURE, T(gb), T("100,0"), T("")}},
                     [&](RunWindow &rw) {
                       Tolerance tol = visual_tolerance();
                       EXPECT_EQ(differs(seen(rw.window, 0, 0, 24, 16), a, tol), "") << "first picture";
                       EXPECT_EQ(differs(seen(rw.window, 100, 0, 24, 16), b, tol), "") << "second picture";
                       shot("locked");
                       CLIBset_lock_mode(rw.display, 0);
                     });
  EXPECT_TRUE(ok);
}

// Drawn-object files: laid over the window's content, drawn with their
// background, or drawn into a pixmap of their own and shown through an
// effect.
TEST(DisplayIcon, DrawnObjectModesTable) {
  cvow::File f;
  f.width = 60;
  f.height = 40;
  cvow::Object background;
  background.type = 1;
  background.x2 = 60;
  background.y2 = 40;
  background.fill_rgb[0] = background.fill_rgb[1] = 255;  // yellow
  cvow::Object box;
  box.type = 1;
  box.x1 = 10;
  box.y1 = 10;
  box.x2 = 20;
  box.y2 = 10;
  box.fill_rgb[2] = 255;  // blue
  f.objects = {background, box};
  std::string path = save("drawing.cvo", cvow::write(f));

  struct Case {
    const char *mode;
    bool with_background;
  } cases[] = {{"cv-meta overlay", false}, {"Overlay", false}, {"", true}, {"replace", true}, {"dissolve", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // Drawn objects take their colours from the colour cells, not through a
    // picture's conversion: the server's own map shows them.
    bool went_on = show_all(
        {{"slot id=357", T(path), T("30,20"), T(c.mode)}},
        [&](RunWindow &rw) {
          // The colours as the colour cells give them (a small DirectColor
          // map holds few of them).
          Rgb OLIVE = shown_as(rw, "OLIVE"), YELLOW = shown_as(rw, "255,255,0"), BLUE = shown_as(rw, "0,0,255");
          Picture want = make(AW, AH, [&](int x, int y) {
            if (x >= 40 && x < 60 && y >= 30 && y < 40) return BLUE;
            if (c.with_background && x >= 30 && x < 90 && y >= 20 && y < 60) return YELLOW;
            return OLIVE;
          });
          EXPECT_EQ(differs(seen(rw.window, 0, 0, AW, AH), want), "") << "window";
          EXPECT_EQ(differs(seen(rw.pixmap, 0, 0, AW, AH), want), "") << "backing pixmap";
        },
        "OLIVE", false);
    EXPECT_TRUE(went_on);
  }
}

// A picture larger than the display is brought to the display's size,
// keeping its aspect: the larger side fills the display. Blocks of 20
// pixels halve into blocks of 10 of the same colours.
TEST(PictureBridge, LargePicturesFitTheDisplay) {
  Picture big = make(2560, 1536, [](int x, int y) { return PRIMARIES[(x / 20 + 3 * (y / 20)) % 8]; });
  std::string path = save("big.ppm", big.ppm());
  Picture tall = make(600, 3000, [](int, int y) { return PRIMARIES[(y / 100) % 8]; });
  std::string tall_path = save("tall.ppm", tall.ppm());
  show({PICTURE, T(path), T("0,0"), T("")}, [&](RunWindow &rw) {
    Picture want = make(AW, AH, [](int x, int y) { return PRIMARIES[(x / 10 + 3 * (y / 10)) % 8]; });
    EXPECT_EQ(differs(seen(rw.window, 0, 0, AW, AH), want, visual_tolerance()), "");
    shot("large");

    CliNodeInfo *info = CLIGetNodeInfo(rw.display);
    PixRec *r = CVPvFileToPixmap(rw.display, rw.gc, path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, info->width);
    EXPECT_EQ(r->height, info->width * 1536 / 2560);
    CVFreePixRec(rw.display, r);
    r = CVPvFileToPixmap(rw.display, rw.gc, tall_path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, info->height);
    EXPECT_NEAR(r->width, info->height * 600 / 3000, 1);
    CVFreePixRec(rw.display, r);
  });
}

// The colour cells a picture takes go back when the bridge is not asked to
// keep them; kept, they stay allocated (and out of the picture's list).
TEST(PictureBridge, ColourCellsReleasedOrKept) {
  Picture odd = make(16, 8, [](int x, int y) { return Rgb{17 + x * 7, 91 + y * 3, 203 - x}; });
  std::string path = save("odd.gif", tool({"/usr/bin/ppmtogif", save("odd.ppm", odd.ppm())}));
  show({PICTURE, T(""), T("0,0"), T("-nostatic_colors")}, [&](RunWindow &rw) {
    CliNodeInfo *info = CLIGetNodeInfo(rw.display);
    bool cells = info->visual.vclass == PseudoColor || info->visual.vclass == GrayScale;
    std::size_t before = info->cells.size();

    PixRec *r = CVPvFileToPixmap(rw.display, rw.gc, path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(info->cells.size(), before) << "released";
    EXPECT_EQ(info->sets[PV_BRIDGE_COLOR_SET].count, 0);
    CVFreePixRec(rw.display, r);

    r = CVPvFileToPixmap(rw.display, rw.gc, path.c_str(), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(info->sets[PV_BRIDGE_COLOR_SET].count, 0);
    if (cells) {
      EXPECT_GT(info->cells.size(), before) << "kept";
      // The picture's pixels are cells the manager still holds.
      XImage *img = XGetImage(rw.display, r->pixmap, 0, 0, 16, 8, AllPlanes, ZPixmap);
      ASSERT_NE(img, nullptr);
      CliPixelList kept;
      for (std::size_t i = before; i < info->cells.size(); ++i) CLIBlist_add(&kept, info->cells[i].color.pixel);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          bool held = std::any_of(info->cells.begin(), info->cells.end(),
                                  [p](const CliCellRecord &c) { return c.color.pixel == p && c.state > 0; });
          EXPECT_TRUE(held) << "pixel " << p << " at " << x << "," << y;
        }
      XDestroyImage(img);
      CLIBdeallocateColors(rw.display, &kept);
      EXPECT_EQ(info->cells.size(), before);
    } else {
      EXPECT_EQ(info->cells.size(), before);
    }
    CVFreePixRec(rw.display, r);
  });
}

TEST(PictureBridge, RecordsHandlesAndRefusals) {
  Picture prim = primaries(40, 32);
  std::string gif = save("h.gif", tool({"/usr/bin/ppmtogif", save("h.ppm", prim.ppm())}));
  std::string img = save("scan.IMG", prim.ppm());
  std::string missing = rwh::tmp().file("gone.gif");
  show({PICTURE, T(""), T("0,0"), T("-nostatic_colors")}, [&](RunWindow &rw) {
    Display *d = rw.display;
    // One static record: the second read overwrites it, the first pixmap
    // stays the caller's.
    PixRec *first = CVPvFileToPixmap(d, rw.gc, gif.c_str(), 0);
    ASSERT_NE(first, nullptr);
    Pixmap kept = first->pixmap;
    PixRec *second = CVPvFileToPixmap(d, rw.gc, gif.c_str(), 0);
    ASSERT_EQ(second, first);
    EXPECT_NE(second->pixmap, kept);
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    EXPECT_TRUE(XGetGeometry(d, kept, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 32u);
    XFreePixmap(d, kept);
    CVFreePixRec(d, second);
    EXPECT_EQ(second->pixmap, 0u);

    // Files that would need image services are refused, whatever the case.
    testing::internal::CaptureStdout();
    EXPECT_EQ(CVPvFileToPixmap(d, rw.gc, img.c_str(), 0), nullptr);
    EXPECT_EQ(open_image(d, img.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NO IMAGE SERVICESNO IMAGE SERVICES");
    EXPECT_EQ(rwh::reports().size(), 0u);

    // A missing file: message 60058 and nothing else.
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_image(d, missing.c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    rwh::pump(100);
    EXPECT_EQ(rwh::reports().size(), 1u);
    EXPECT_NE(dialog_message().find(get_msg(60058, missing.c_str())), std::string::npos) << dialog_message();
    rwh::reports().clear();

    // Each handle owns its image (the bridge's record is shared): closing
    // one leaves the other whole. A handle puts exactly the rectangle it is
    // given.
    ImageHandle *one = open_image(d, gif.c_str());
    ImageHandle *handle = open_image(d, gif.c_str());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(one->image, handle->image);
    close_image(one);
    EXPECT_EQ(handle->kind, IMG_KIND_BRIDGE);
    EXPECT_EQ(handle->width, 40);
    EXPECT_EQ(handle->height, 32);
    GC gc = XCreateGC(d, rw.window, 0, nullptr);
    XSetForeground(d, gc, CLIGetNodeInfo(d)->white_pixel);
    XFillRectangle(d, rw.window, gc, 0, 0, AW, AH);
    XFreeGC(d, gc);
    Picture before = seen(rw.window, 0, 0, AW, AH);
    XRectangle rect = {5, 6, 10, 7};
    EXPECT_EQ(load_image(handle, &rect, rw.window), 1);
    Picture want = make(AW, AH, [&](int i, int j) {
      return (i >= 5 && i < 15 && j >= 6 && j < 13) ? prim.at(i - 5, j - 6) : before.at(i, j);
    });
    EXPECT_EQ(differs(seen(rw.window, 0, 0, AW, AH), want, visual_tolerance()), "");
    close_image(handle);
    close_image(nullptr);

    // The forwards free what they are given and clear it.
    ImgRec *rec = PCXFileToImage(d, gif.c_str(), 0, rw.gc);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->width, 40);
    XImage *image = rec->image;
    rec->image = nullptr;
    GIFKillImage(&image);
    EXPECT_EQ(image, nullptr);
    PixRec *pr = GIFto_bitmap(d, rw.gc, gif.c_str());
    ASSERT_NE(pr, nullptr);
    GIFKillPixmap(d, &pr->pixmap);
    EXPECT_EQ(pr->pixmap, 0u);
  });
}

TEST(DisplayIcon, EffectTextsSplitAtCommas) {
  struct Case {
    std::string text, effect, direction, speed;
  } cases[] = {
      {"wipe,left,fast", "wipe", "left", "fast"},
      {"", "NONE", "NONE", "NONE"},
      {"dissolve", "dissolve", "NONE", "NONE"},
      {"box,,3", "box", "NONE", "3"},
      {",down", "NONE", "down", "NONE"},
      {" slide , up ", " slide ", " up ", "NONE"},  // white space is kept
      {"a,b,c,d", "a", "b", "c"},
      {std::string(200, 'e'), std::string(EFFECT_WORD_SIZE - 1, 'e'), "NONE", "NONE"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char effect[EFFECT_WORD_SIZE], direction[EFFECT_WORD_SIZE], speed[EFFECT_WORD_SIZE];
    RUNparse_effects(c.text.c_str(), effect, direction, speed);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(direction, c.direction);
    EXPECT_EQ(speed, c.speed);
  }
}

// A container file of one page segment, as the page files are stored.
std::string container(std::uint32_t password_hash, int entries, int checksum_error) {
  auto le16 = [](std::string &s, unsigned v) { s += {static_cast<char>(v), static_cast<char>(v >> 8)}; };
  auto le32 = [&](std::string &s, std::uint32_t v) {
    le16(s, v & 0xffff);
    le16(s, v >> 16);
  };
  std::string segment;  // at 38: header, name "page 1", 4 bytes of data
  le16(segment, 6);
  le16(segment, 1);
  le32(segment, 10 + 7 + 4);
  le16(segment, 7);
  segment += std::string("page 1\0", 7) + "DATA";
  std::uint32_t catalog_at = 38 + static_cast<std::uint32_t>(segment.size());
  std::string catalog;
  le16(catalog, 1);  // id
  le16(catalog, 1);  // version
  le32(catalog, 12 + 16 * static_cast<std::uint32_t>(entries));
  le16(catalog, 0);
  le16(catalog, static_cast<unsigned>(entries));
  for (int i = 0; i < entries; ++i) {
    le16(catalog, 1);       // mask
    le16(catalog, 6);       // segment type
    le32(catalog, 0x1234);  // name hash
    le32(catalog, 38);
    le32(catalog, static_cast<std::uint32_t>(segment.size()));
  }
  std::string head = "BRVF";
  le16(head, 0);  // attributes
  le16(head, 1);  // version
  le16(head, 1);  // file type: page file
  le16(head, 3);  // status: structure and security written
  le32(head, 0);  // time stamp
  le32(head, catalog_at);
  le16(head, 3);  // security segment: type, version, length, no name
  le16(head, 1);
  le32(head, 18);
  le16(head, 0);
  le32(head, password_hash);
  std::uint32_t sum = 0;
  for (unsigned char b : head) sum += b;
  for (unsigned char b : catalog) sum += b;
  le32(head, sum + static_cast<std::uint32_t>(checksum_error));
  return head + segment + catalog;
}

TEST(DisplayIcon, PageFilesTable) {
  auto word = [](std::uint32_t v, bool big) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(big ? 3 - i : i)] = static_cast<char>(v >> (8 * i));
    return s + "rest of the page";
  };
  struct Case {
    const char *name;
    std::string bytes;
    int page;
  } cases[] = {
      {"container file", container(0, 1, 0), 1},
      {"container with a wrong checksum", container(0, 1, 1), 0},
      {"container asking for a password", container(0x5151, 1, 0), 0},
      {"container without pages", container(0, 0, 0), 1},
      {"500002 little-endian", word(500002, false), 1},
      {"500000 big-endian", word(500000, true), 1},
      {"500003 little-endian", word(500003, false), 1},
      {"500004", word(500004, false), 0},
      {"499999 big-endian", word(499999, true), 0},
      {"three bytes", std::string("\x22\xa1\x07", 3), 0},
      {"a text file", "*PageStart first\n", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_page_file(save("page.bin", c.bytes).c_str()), c.page);
  }
  EXPECT_EQ(is_page_file(rwh::tmp().file("not there").c_str()), 0);
}

// Before a page is read the scaler gets the display size from the system
// variables, each kept within 200 to 2000.
TEST(DisplayIcon, PageScalingFollowsTheDisplayVariables) {
  std::string page = save("scaled.pag", container(0, 1, 0));
  std::string width = rwh::sysvar(SV_DISPLAY_WIDTH), height = rwh::sysvar(SV_DISPLAY_HEIGHT);
  struct Case {
    const char *w, *h;
    int px, py;  // what the virtual far corner becomes
  } cases[] = {{"100", "5000", 200, 2000}, {"640", "480", 640, 480}, {"", "abc", 200, 200}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.w) + "x" + c.h);
    VARset_sys_var(SV_DISPLAY_WIDTH, c.w);
    VARset_sys_var(SV_DISPLAY_HEIGHT, c.h);
    show({"slot id=235", T(page), T("0,0"), T("")}, [&](RunWindow &) {
      std::int16_t x = SCALER_VIRTUAL, y = SCALER_VIRTUAL;
      ScaleCoordPt(0, &x, &y);
      EXPECT_EQ(x, c.px);
      EXPECT_EQ(y, c.py);
    });
    EXPECT_TRUE(rwh::reports().empty());   // a page that cannot be read shows no message
  }
  VARset_sys_var(SV_DISPLAY_WIDTH, width.c_str());
  VARset_sys_var(SV_DISPLAY_HEIGHT, height.c_str());
}

// The page name of slot 3 reaches the page reader, whose names match
// without regard to case: the second page is read, not the first.
TEST(DisplayIcon, PageNameReachesTheReader) {
  auto object = [](const char *cls, std::uint32_t code) {
    pagewriter::Object o;
    o.cls = cls;
    o.code = code;
    return o;
  };
  pagewriter::Page cover{"Cover", {object("Select", 0), object("Button", 1)}};
  // Timers with a time of their own: an unset time is refused with a message.
  pagewriter::Object timer = object("Time", 1);
  timer.props.push_back(pagewriter::short_text(4166, 12, "0:30"));
  pagewriter::Page second{"Second Page", {object("Select", 0), timer, timer}};
  std::string page = save("named.smt", pagewriter::page_file({cover, second}));
  show({"slot id=235", T(page), T("0,0"), T("SECOND PAGE")}, [&](RunWindow &) {
    EXPECT_STREQ(SMOpag[0].name, "Second Page");
    std::vector<int> classes;
    for (int i = 0; i < SMOpag[0].count; ++i) classes.push_back(SMOpag[0].objects[i]->cls->id);
    EXPECT_EQ(classes, (std::vector<int>{0, 11, 11}));
  });
  EXPECT_TRUE(rwh::reports().empty());
}

// The transition engine's contract as the display icon relies on it.
TEST(DisplayIcon, EffectsEndWithTheWholeContent) {
  show({PICTURE, T(""), T("0,0"), T("-nostatic_colors")}, [&](RunWindow &rw) {
    Display *d = rw.display;
    CliNodeInfo *info = CLIGetNodeInfo(d);
    unsigned depth = static_cast<unsigned>(info->visual.depth);
    Pixmap source = XCreatePixmap(d, rw.window, 20, 10, depth);
    Pixmap second = XCreatePixmap(d, rw.window, 40, 40, depth);
    GC gc = XCreateGC(d, rw.window, 0, nullptr);
    XSetForeground(d, gc, info->black_pixel);
    XFillRectangle(d, source, gc, 0, 0, 20, 10);
    XSetForeground(d, gc, info->white_pixel);
    XFillRectangle(d, second, gc, 0, 0, 40, 40);
    XFillRectangle(d, rw.window, gc, 0, 0, 40, 40);
    auto count_black = [&](Drawable dr) {
      int n = 0;
      XSync(d, False);
      XImage *img = XGetImage(d, dr, 0, 0, 40, 40, AllPlanes, ZPixmap);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) n += XGetPixel(img, x, y) == info->black_pixel;
      XDestroyImage(img);
      return n;
    };
    EffectSpec spec{};
    translate_effects("NO SUCH EFFECT", "NONE", nullptr, "NONE", &spec);
    EXPECT_EQ(spec.effect, EFFECT_COPY);
    EXPECT_EQ(spec.speed, 1);
    EXPECT_EQ(spec.duration, 0);
    spec.source = source;
    spec.target = rw.window;
    spec.target2 = second;
    spec.dst_x = 5;
    spec.dst_y = 6;
    spec.width = 20;
    spec.height = 10;
    volatile int abort = 1;  // a plain copy is done even when stopped
    EXPECT_EQ(do_effect(d, gc, &abort, &spec), 1);
    EXPECT_EQ(count_black(rw.window), 200);
    EXPECT_EQ(count_black(second), 200);
    EXPECT_EQ(rwh::pixel_at(d, second, 5, 6), info->black_pixel);

    XFillRectangle(d, second, gc, 0, 0, 40, 40);
    EffectSpec no_target = spec;
    no_target.target = 0;
    EXPECT_EQ(do_effect(d, gc, nullptr, &no_target), 0);
    EffectSpec no_source = spec;
    no_source.source = 0;
    EXPECT_EQ(do_effect(d, gc, nullptr, &no_source), 0);
    EXPECT_EQ(count_black(second), 0) << "refused effects draw nothing";
    XFreeGC(d, gc);
    XFreePixmap(d, source);
    XFreePixmap(d, second);
  });
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
