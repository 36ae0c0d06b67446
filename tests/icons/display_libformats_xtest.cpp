// The display icon shows JPEG, TIFF, XPM, FITS, PDS (plain and compressed,
// the latter through the run time's own "vdcomp") and VICAR pictures in flows written with the QD writer. At depth 24 the
// window, read back, equals the picture the writer was given (JPEG: djpeg's
// decode of the same file); on any visual it equals the window showing the
// same picture from a PPM file (PGM for grey pictures). Runs at depth 24 and on 8-bit PseudoColor
// (display_libformats.cmake).
// The harness first: Xlib's macros (None, Bool) break the test framework.
#include "tests/icons/rwharness.h"
#include "tests/icons/seen.h"
#include "tests/support/pdswriter.h"


#include <algorithm>
#include <cstdlib>

using rwh::Flow;

namespace {

using namespace testpics;


// A netpbm file (P5 or P6) as a picture.
Picture fromPnm(const std::string &pnm) {
  Picture p;
  int maxval = 0, n = 0;
  char magic[3] = {};
  sscanf(pnm.c_str(), "%2s %d %d %d%n", magic, &p.w, &p.h, &maxval, &n);
  const unsigned char *d = reinterpret_cast<const unsigned char *>(pnm.data()) + n + 1;
  bool grey = std::string(magic) == "P5";
  for (int i = 0; i < p.w * p.h; i++)
    p.px.push_back(grey ? Rgb{d[i], d[i], d[i]} : Rgb{d[i * 3], d[i * 3 + 1], d[i * 3 + 2]});
  return p;
}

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

// The colours of a rectangle of the current window, through its colormap.
Picture seen(int x, int y, int w, int h) {
  return read_shown(rwins[CURRENT_WINDOW].display, rwins[CURRENT_WINDOW].window, rwins[CURRENT_WINDOW].window, x, y, w,
                    h);
}

// Saves what the window shows as a PPM in $DISPLAY_SHOTS, for a person to
// look at.
void shot(const std::string &name) {
  const char *dir = std::getenv("DISPLAY_SHOTS");
  if (!dir || !*dir) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  XWindowAttributes a;
  XGetWindowAttributes(rw.display, rw.window, &a);
  testkit::write_file(std::string(dir) + "/" + name + "-d" + std::to_string(a.depth) + ".ppm",
                      seen(0, 0, a.width, a.height).ppm());
}

const std::string PICTURE = "slot id=352";
constexpr int X0 = 10, Y0 = 20;

// Shows the file in a fresh window and reads the picture's rectangle back.
Picture show(const std::string &path, int w, int h, const std::string &name, int *depth = nullptr) {
  Picture got;
  rwh::probe() = [&](const std::string &, IcoPacket *) {
    got = seen(X0, Y0, w, h);
    shot(name);
    XWindowAttributes a;
    XGetWindowAttributes(rwins[CURRENT_WINDOW].display, rwins[CURRENT_WINDOW].window, &a);
    if (depth) *depth = a.depth;
  };
  Flow flow;
  flow.create("w", "0,0,300,200", "Title", "", "WHITE");
  flow.add(1, "show", {PICTURE, Flow::text(path), Flow::text(std::to_string(X0) + "," + std::to_string(Y0)),
                       Flow::text("")});
  rwh::run_flow(flow.probe("look"));
  return got;
}

// Label lines of a fixed-record PDS file in label records of 64 bytes.
std::string pdsLabel(const std::string &magic, const std::vector<std::string> &lines, int records) {
  std::string label = magic + "\r\n";
  for (const std::string &l : lines) label += l + "\r\n";
  label += "END\r\n";
  label.resize(static_cast<std::size_t>(records) * 64, ' ');
  return label;
}

TEST(DisplayIcon, LibraryAndScienceFormatsTable) {
  Picture prim = primaries(40, 32), grey = greys(48, 30);
  std::string prim_ppm = save("prim.ppm", prim.ppm());
  std::string grey_pgm = save("grey.pgm", grey.pgm());

  std::string jpeg = save("prim.jpg", tool({"/usr/bin/cjpeg", prim_ppm}));
  Picture jpeg_seen = fromPnm(tool({"/usr/bin/djpeg", "-pnm", jpeg}));

  std::string w = std::to_string(grey.w), h = std::to_string(grey.h);
  std::string raw;
  for (const Rgb &c : grey.px) raw += static_cast<char>(c.g);
  std::string pds = save("grey.pds", pdsLabel("NJPL1I00PDS",
                                              {"RECORD_BYTES = 64", "LABEL_RECORDS = 6", "FILE_TYPE = IMAGE",
                                               "IMAGE_LINES = " + h, "LINE_SAMPLES = " + w, "SAMPLE_BITS = 8"},
                                              6) +
                                         raw);
  // A compressed file from the test writer, decoded by the run time's own
  // "vdcomp".
  std::vector<unsigned char> greyBytes(raw.begin(), raw.end());
  std::string huffman = save("packed grey; \"one\".imq", pdswriter::file(greyBytes, grey.w, grey.h));

  struct Case {
    const char *name;
    std::string file;
    const Picture *pic;
  } cases[] = {
      {"jpeg", jpeg, &jpeg_seen},
      {"tiff", save("prim.tif", tool({"/usr/bin/pamtotiff", prim_ppm})), &prim},
      {"tiff-tiles", save("tiles.tif", tool({"/usr/bin/convert", prim_ppm, "-define", "tiff:tile-geometry=16x16", "tiff:-"})),
       &prim},
      // Colour names, resolved through the display's colour database.
      {"xpm", save("prim.xpm", tool({"/usr/bin/ppmtoxpm", prim_ppm})), &prim},
      {"fits", save("grey.fits", tool({"/usr/bin/convert", grey_pgm, "FITS:-"})), &grey},
      {"vicar", save("grey.vic", tool({"/usr/bin/convert", grey_pgm, "VICAR:-"})), &grey},
      {"pds", pds, &grey},
      {"pds-huffman", huffman, &grey},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int depth = 0;
    Picture got = show(c.file, c.pic->w, c.pic->h, c.name, &depth);
    EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
    // Grey pictures are 8-bit pictures with a grey map: beside a PGM file
    // (a PPM file is a 24-bit picture, dithered on 8-bit displays).
    bool isGrey = c.pic == &grey;
    Picture from_ppm = show(save(isGrey ? "same.pgm" : "same.ppm", isGrey ? c.pic->pgm() : c.pic->ppm()), c.pic->w,
                            c.pic->h, std::string(c.name) + "-ppm");
    EXPECT_EQ(differs(got, from_ppm), "") << "against the same picture from a PPM file";
    ASSERT_NE(depth, 0) << "the run stopped before the picture was looked at";
    if (depth == 24) {
      EXPECT_EQ(differs(got, *c.pic), "") << "against the writer's picture";
    }
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
