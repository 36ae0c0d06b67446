// The binary raster formats end to end: a flow written with the QD writer
// shows a BMP, PCX, IRIS, Sun or Targa file written by a Debian tool
// through the display icon, and what the window shows is read back. At
// depth 24 it must be the picture the writer was given; at depth 8
// PseudoColor (rasterpics.cmake) the same as the window showing that
// picture from a PPM file, with a picture of the eight colours every visual
// shows exactly.
// The harness first: Xlib's macros (None, Bool) break the test framework.
#include "tests/icons/rwharness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/icons/seen.h"
#include "tests/lib/Pv/pvtest.h"

using rwh::Flow;

namespace {

using pvtest::Picture;

// The colours of a rectangle of the current window, through its colormap.
Picture seen(int w, int h) {
  RunWindow &rw = rwins[CURRENT_WINDOW];
  const testpics::Picture shown = testpics::read_shown(rw.display, rw.window, rw.window, 0, 0, w, h);
  Picture p;
  if (shown.px.empty()) return p;
  p.w = shown.w, p.h = shown.h;
  for (const testpics::Rgb &c : shown.px)
    p.rgb.insert(p.rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                               static_cast<unsigned char>(c.b)});
  return p;
}

// "" when the pictures are the same, else where they first differ.
std::string differs(const Picture &got, const Picture &want) {
  if (got.w != want.w || got.h != want.h || got.rgb.size() != want.rgb.size()) return "could not read the window";
  for (int y = 0; y < want.h; y++)
    for (int x = 0; x < want.w; x++)
      if (!(got.at(x, y) == want.at(x, y))) {
        std::ostringstream s;
        s << "first at " << x << "," << y << ": " << got.at(x, y) << ", want " << want.at(x, y);
        return s.str();
      }
  return "";
}

// Saves what the window shows as a PPM in $DISPLAY_SHOTS, for a person to
// look at.
void shot(const std::string &name, int w, int h) {
  const char *dir = std::getenv("DISPLAY_SHOTS");
  if (!dir || !*dir) return;
  testkit::write_file(std::string(dir) + "/" + name + "-d" +
                          std::to_string(DefaultDepth(rwins[CURRENT_WINDOW].display, 0)) + ".ppm",
                      seen(w, h).ppm());
}

// Shows the file at the window's corner in a fresh window (160 x 120, or
// the size asked for when larger) and returns what the window shows there.
Picture shown(const std::string &path, int w, int h, const std::string &shotName = "") {
  const int winW = w > 160 ? w : 160, winH = h > 120 ? h : 120;
  Picture got;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    got = seen(w, h);
    if (!shotName.empty()) shot(shotName, 160, 120);
  };
  Flow flow;
  flow.create("w", "0,0," + std::to_string(winW) + "," + std::to_string(winH), "Title", "", "WHITE");
  flow.add(1, "show", {"slot id=352", Flow::text(path), Flow::text("0,0"), Flow::text("REPLACE")});
  rwh::run_flow(flow.probe("look"));
  return got;
}

const unsigned char PRIMARIES[8][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

Picture primaries(int w, int h) {
  Picture p;
  p.w = w, p.h = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char *c = PRIMARIES[(x / 5 + 3 * (y / 4)) % 8];
      p.rgb.insert(p.rgb.end(), {c[0], c[1], c[2]});
    }
  return p;
}

Picture greyOf(Picture p) {
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

std::string pgm(const Picture &p) {
  std::string s = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) s += static_cast<char>(p.rgb[i]);
  return s;
}

std::string save(const std::string &name, const std::string &bytes) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, bytes);
  return path;
}

TEST(RasterPictures, EveryFormatShowsItsPicture) {
  Display *d = XtDisplay(top_level);
  bool deep = DefaultDepth(d, DefaultScreen(d)) >= 24;
  constexpr int W = 40, H = 32;
  // At depth 24 pictures of many colours; at depth 8 the eight colours
  // that show exactly both as a picture's own cells and on the cube a
  // 24-bit picture is dithered to.
  Picture many = deep ? pvtest::colourPicture(W, H, 256, 3) : primaries(W, H);
  Picture sixteen = deep ? pvtest::colourPicture(W, H, 16, 5) : primaries(W, H);
  Picture grey = deep ? greyOf(pvtest::colourPicture(W, H, 256, 7)) : greyOf(primaries(W, H));
  std::string pMany = save("many.ppm", many.ppm()), p16 = save("16.ppm", sixteen.ppm()),
              pGrey = save("grey.pgm", pgm(grey));
  struct Case {
    const char *name, *file;
    std::vector<std::string> argv;
    const Picture *source;
    const std::string *ppm;
  } cases[] = {
      {"BMP 24-bit", "24.bmp", {"ppmtobmp", "-bpp", "24", pMany}, &many, &pMany},
      {"BMP 8-bit", "8.bmp", {"ppmtobmp", "-bpp", "8", pMany}, &many, &pMany},
      {"BMP 4-bit OS/2", "4.bmp", {"ppmtobmp", "-os2", "-bpp", "4", p16}, &sixteen, &p16},
      {"BMP RLE8", "rle8.bmp", {"convert", pMany, "-type", "Palette", "-compress", "RLE", "BMP3:-"}, &many, &pMany},
      {"BMP 124-byte header", "v5.bmp", {"convert", pMany, "-type", "TrueColor", "BMP:-"}, &many, &pMany},
      {"PCX 4 planes", "4.pcx", {"ppmtopcx", "-planes", "4", p16}, &sixteen, &p16},
      {"PCX 8-bit", "8.pcx", {"ppmtopcx", "-8bit", pMany}, &many, &pMany},
      {"PCX 24-bit", "24.pcx", {"ppmtopcx", "-24bit", pMany}, &many, &pMany},
      {"IRIS RGB", "rle.rgb", {"pnmtosgi", pMany}, &many, &pMany},
      {"IRIS greyscale", "grey.rgb", {"pnmtosgi", "-verbatim", pGrey}, &grey, &pGrey},
      {"Sun byte-encoded", "8.ras", {"pnmtorast", pMany}, &many, &pMany},
      {"Sun 24-bit", "24.ras", {"convert", pMany, "-type", "TrueColor", "sun:-"}, &many, &pMany},
      {"Targa", "24.tga", {"/bin/sh", "-c", "pamtotga -rgb -norle < \"$1\"", "sh", pMany}, &many, &pMany},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = save(c.file, pvtest::tool(c.argv));
    Picture got = shown(path, W, H, std::string("raster-") + c.file);
    if (deep) {
      EXPECT_EQ(differs(got, *c.source), "") << "against the source";
    } else {
      EXPECT_EQ(differs(got, shown(*c.ppm, W, H)), "") << "against the PPM's window";
      EXPECT_EQ(differs(got, *c.source), "") << "against the source";
    }
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  }
}

// A palette PCX wider than the display shows its whole width, scaled down
// as the display icon scales every picture: the same as the same picture
// from an 8-bit BMP, its red right-hand band at the window's right.
TEST(RasterPictures, WidePalettePcxShowsItsWholeWidth) {
  Display *d = XtDisplay(top_level);
  bool deep = DefaultDepth(d, DefaultScreen(d)) >= 24;
  constexpr int W = 4000, H = 3000;
  Picture p;
  p.w = W, p.h = H;
  p.rgb.resize(static_cast<std::size_t>(W) * H * 3);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Blocks of the primaries but red, which only the band right of
      // x = 3600 shows.
      const unsigned char *c = x >= 3600 ? PRIMARIES[1] : PRIMARIES[2 + (x / 500 + y / 500) % 6];
      std::memcpy(&p.rgb[(static_cast<std::size_t>(y) * W + x) * 3], c, 3);
    }
  std::string ppm = save("wide.ppm", p.ppm());
  std::string pcx = save("wide.pcx", pvtest::tool({"ppmtopcx", "-8bit", ppm}));
  std::string bmp = save("wide.bmp", pvtest::tool({"ppmtobmp", "-bpp", "8", ppm}));
  // 4000 x 3000 on a 1280 x 1024 display: 1280 x 960.
  Picture fromPcx = shown(pcx, 1280, 960, "raster-wide.pcx");
  Picture fromBmp = shown(bmp, 1280, 960);
  EXPECT_EQ(differs(fromPcx, fromBmp), "");
  if (deep && fromPcx.w == 1280) {
    EXPECT_EQ(fromPcx.at(1270, 480), (pvtest::Rgb{255, 0, 0}));
  }
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
