// Workstation dumps and their neighbours on screen: X window dumps (netpbm's
// and the X server's own `xwd`), PM, Utah RLE and IFF ILBM pictures shown by
// the display icon of flows written as QD files, read back from the window.
// At depth 24 the window holds the picture each writer was given; at depth
// 8 PseudoColor and 16 TrueColor (display_dumps.cmake) the same as the
// window showing that picture from a PPM file (a PGM for a greyscale
// picture, which stays 8-bit as PM greyscale does). On PseudoColor an EHB
// picture, 8-bit with 64 colours and no PPM twin of its kind, must show its
// colours exactly. At depth 16 the X server's dump has 5- and 6-bit
// channels, which must come out at full brightness.
// The harness first: Xlib's macros (None, Bool) break the test framework.
#include "tests/icons/rwharness.h"
#include "tests/icons/seen.h"

#include <algorithm>
#include <cstdlib>

#include "lib/display.h"

namespace {

using namespace testpics;


std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

std::string tool(const std::vector<std::string> &argv) {
  testkit::RunResult r = testkit::run(argv, "", {}, 30);
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  return r.out;
}

// PM, three planes (no Debian tool writes PM).
std::string pm(const Picture &p) {
  std::string s;
  auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (24 - 8 * i));
  };
  for (std::uint32_t v : {0x56494557u, 3u, static_cast<std::uint32_t>(p.h), static_cast<std::uint32_t>(p.w), 1u,
                          0x8001u, 0u})
    word(v);
  for (int k = 0; k < 3; k++)
    for (const Rgb &c : p.px) s += static_cast<char>(k == 0 ? c.r : k == 1 ? c.g : c.b);
  return s;
}

// Extra-Half-Brite ILBM (no Debian tool writes it): six planes of indices
// into 32 map entries, 32 to 63 the same at half brightness. Returns the
// file; `shown` is the picture it holds.
std::string ehb(int w, int h, Picture *shown) {
  std::vector<Rgb> map(32);
  for (int i = 0; i < 32; i++) map[static_cast<std::size_t>(i)] = {(i & 1) * 238, (i >> 1 & 1) * 170, (i >> 2 & 1) * 204};
  auto index = [](int x, int y) { return (x / 4 + 5 * (y / 3)) % 64; };
  *shown = make(w, h, [&](int x, int y) {
    int i = index(x, y);
    Rgb c = map[static_cast<std::size_t>(i % 32)];
    return i < 32 ? c : Rgb{c.r >> 1, c.g >> 1, c.b >> 1};
  });
  auto be = [](std::string &s, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; i--) s += static_cast<char>(v >> (8 * i));
  };
  std::string bmhd;
  be(bmhd, static_cast<std::uint32_t>(w), 2), be(bmhd, static_cast<std::uint32_t>(h), 2), be(bmhd, 0, 4);
  bmhd += {6, 0, 0, 0, 0, 0, 10, 11};
  be(bmhd, static_cast<std::uint32_t>(w), 2), be(bmhd, static_cast<std::uint32_t>(h), 2);
  std::string cmap;
  for (const Rgb &c : map) cmap += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  int rowbytes = (w + 15) / 16 * 2;
  std::string body;
  for (int y = 0; y < h; y++)
    for (int p = 0; p < 6; p++) {
      std::string row(static_cast<std::size_t>(rowbytes), '\0');
      for (int x = 0; x < w; x++)
        if (index(x, y) >> p & 1) row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      body += row;
    }
  std::string chunks;
  for (auto [id, data] : {std::pair<const char *, std::string>{"BMHD", bmhd}, {"CMAP", cmap},
                          {"CAMG", std::string("\0\0\0\x80", 4)}, {"BODY", body}}) {
    chunks += id;
    be(chunks, static_cast<std::uint32_t>(data.size()), 4);
    chunks += data;
  }
  std::string s = "FORM";
  be(s, static_cast<std::uint32_t>(chunks.size() + 4), 4);
  return s + "ILBM" + chunks;
}

// ---- what a person sees

// The colours of a rectangle of the current window, through its colormap.
Picture seen(int x, int y, int w, int h) {
  return read_shown(rwins[CURRENT_WINDOW].display, rwins[CURRENT_WINDOW].window, rwins[CURRENT_WINDOW].window, x, y, w,
                    h);
}

// The window area looked at, with a picture laid in at (X0, Y0).
constexpr int AW = 200, AH = 120, X0 = 10, Y0 = 20;
Picture with_picture(const Picture &pic) {
  return make(AW, AH, [&](int i, int j) {
    int u = i - X0, v = j - Y0;
    return (u >= 0 && v >= 0 && u < pic.w && v < pic.h) ? pic.at(u, v) : Rgb{255, 255, 255};
  });
}

// Saves what the window shows as a PPM in $DISPLAY_SHOTS, for a person to
// look at.
void shot(const std::string &name) {
  const char *dir = std::getenv("DISPLAY_SHOTS");
  if (!dir || !*dir || CURRENT_WINDOW < 0) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  XWindowAttributes a;
  XGetWindowAttributes(rw.display, rw.window, &a);
  testkit::write_file(std::string(dir) + "/" + name + "-d" + std::to_string(a.depth) + ".ppm",
                      seen(0, 0, a.width, a.height).ppm());
}

// Runs a flow that opens a white window and shows the file at (X0, Y0);
// what the window shows then.
Picture shown(const std::string &path, const std::string &shot_name = "") {
  Picture got;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "look") return;
    got = seen(0, 0, AW, AH);
    if (!shot_name.empty()) shot(shot_name);
  };
  rwh::Flow flow;
  flow.create("w", "0,0,300,200", "Title", "", "WHITE");
  flow.add(1, "show", {"slot id=352", rwh::Flow::text(path), rwh::Flow::text("10,20"), rwh::Flow::text("REPLACE")});
  rwh::run_flow(flow.probe("look"));
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  return got;
}

int visualClass() { return CLIGetNodeInfo(XtDisplay(top_level))->visual.vclass; }
bool trueColour24() { return CLIGetNodeInfo(XtDisplay(top_level))->visual.depth == 24 && visualClass() == TrueColor; }

// A picture put into a small window of its own, dumped by the X server's
// `xwd` (a TrueColor dump at depth 24, PseudoColor at depth 8).
std::string serverDump(const Picture &p) {
  Display *d = XtDisplay(top_level);
  int screen = DefaultScreen(d);
  Colormap cmap = DefaultColormap(d, screen);
  XSetWindowAttributes wa{};
  wa.override_redirect = True;
  Window w = XCreateWindow(d, RootWindow(d, screen), 700, 600, static_cast<unsigned>(p.w), static_cast<unsigned>(p.h),
                           0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &wa);
  XMapRaised(d, w);
  XSync(d, False);
  GC gc = XCreateGC(d, w, 0, nullptr);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      XColor c{};
      c.red = static_cast<unsigned short>(p.at(x, y).r * 257);
      c.green = static_cast<unsigned short>(p.at(x, y).g * 257);
      c.blue = static_cast<unsigned short>(p.at(x, y).b * 257);
      XAllocColor(d, cmap, &c);
      XSetForeground(d, gc, c.pixel);
      XDrawPoint(d, w, gc, x, y);
    }
  XFreeGC(d, gc);
  XSync(d, False);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", w);
  std::string path = rwh::tmp().file("server.xwd");
  tool({"/usr/bin/xwd", "-silent", "-id", id, "-out", path});
  XDestroyWindow(d, w);
  XSync(d, False);
  return path;
}

TEST(DumpPictures, EveryFormatOnScreenTable) {
  Picture prim = primaries(40, 32), ehbPicture;
  Picture grey = make(33, 21, [](int x, int y) {
    int v = ((x / 4 + y / 3) % 8) * 36;
    return Rgb{v, v, v};
  });
  std::string primPpm = save("prim.ppm", prim.ppm());
  std::string greyPm;
  {
    std::string s = "VIEW";
    for (std::uint32_t v : {1u, 21u, 33u, 1u, 0x8001u, 0u})
      for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (24 - 8 * i));
    for (const Rgb &c : grey.px) s += static_cast<char>(c.r);
    greyPm = save("grey.pm", s);
  }
  std::string greyPgm = "P5\n33 21\n255\n";
  for (const Rgb &c : grey.px) greyPgm += static_cast<char>(c.r);
  greyPgm = save("grey.pgm", greyPgm);
  struct Case {
    const char *name;
    std::string path;
    const Picture *pic;
    std::string reference;  // the same picture as PPM (or PGM) file
  } cases[] = {
      {"xwd-netpbm", save("prim.xwd", tool({"/usr/bin/pnmtoxwd", primPpm})), &prim, primPpm},
      {"xwd-netpbm-direct", save("direct.xwd", tool({"/usr/bin/pnmtoxwd", "-directcolor", primPpm})), &prim, primPpm},
      {"xwd-server", serverDump(prim), &prim, primPpm},
      {"pm", save("prim.pm", pm(prim)), &prim, primPpm},
      {"pm-grey", greyPm, &grey, greyPgm},
      {"rle", save("prim.rle", tool({"/usr/bin/pnmtorle", primPpm})), &prim, primPpm},
      {"ilbm", save("prim.iff", tool({"/usr/bin/ppmtoilbm", primPpm})), &prim, primPpm},
      {"ilbm-24", save("prim24.iff", tool({"/usr/bin/ppmtoilbm", "-24force", primPpm})), &prim, primPpm},
      {"ilbm-ehb", save("ehb.iff", ehb(48, 30, &ehbPicture)), &ehbPicture, save("ehb.ppm", ehbPicture.ppm())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Picture got = shown(c.path, c.name);
    bool exact = trueColour24() || (c.pic == &ehbPicture && visualClass() == PseudoColor);
    if (exact) {
      EXPECT_EQ(differs(got, with_picture(*c.pic)), "");
    } else {
      EXPECT_EQ(differs(got, shown(c.reference)), "");
      EXPECT_NE(differs(got, shown(save("other.ppm", primaries(40, 31).ppm()))), "") << "a control that must differ";
    }
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
