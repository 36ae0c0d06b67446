// Every writer, 8-bit, 24-bit and black-and-white pictures in the colours
// choices each format allows: the file is read back by the project's reader
// and by the format's standard tool, pixel for pixel where the format keeps
// the picture, JPEG against cjpeg's error at the same quality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Record;
using pvtest::Rgb;
using savetest::SavePic;
using testkit::TempDir;

// Picks the test picture built for a row: 8 bits through a 40-entry map, 24 bits, or black and
// white.
enum Src { S8, S24, SBW };
enum Expect {
  EXACT,     // the colours of the picture
  GREY,      // (11R + 16G + 5B) >> 5
  IRISGREY,  // the IRIS grey channel: (79R + 156G + 21B) >> 8
  REDUCED,   // 24 bits through a 256-colour map: close, reader and peer agree
  LOSSY,     // JPEG
};

// One row of the table. The name becomes both the output file's name and the gtest parameter name,
// so it must be unique and hold only letters, digits and underscores.
struct Case {
  const char *name;
  int fmt, colors;
  Src src;
  Expect expect;
};

// W multiple of 9 keeps the PostScript size whole points; not of 8, so bit
// rows end in a partial byte.
constexpr int W = 45, H = 27;

// A row's colours must be a choice its format allows. The XBM, Targa and FITS writers take no
// colours argument, so for them the field changes nothing in the call and the expectation alone
// says what comes back.
const Case cases[] = {
    {"gif8", F_GIF, F_FULLCOLOR, S8, EXACT},
    {"gif24", F_GIF, F_FULLCOLOR, S24, REDUCED},
    {"gif8grey", F_GIF, F_GREYSCALE, S8, GREY},
    {"gifbw", F_GIF, F_BWDITHER, SBW, EXACT},
    {"jpeg8", F_JPEG, F_FULLCOLOR, S8, LOSSY},
    {"jpeg24", F_JPEG, F_FULLCOLOR, S24, LOSSY},
    {"jpeggrey", F_JPEG, F_GREYSCALE, S24, LOSSY},
    {"tiff8", F_TIFF, F_FULLCOLOR, S8, EXACT},
    {"tiff24", F_TIFF, F_FULLCOLOR, S24, EXACT},
    {"tiff8grey", F_TIFF, F_GREYSCALE, S8, GREY},
    {"tiff24grey", F_TIFF, F_GREYSCALE, S24, GREY},
    {"tiffbw", F_TIFF, F_BWDITHER, SBW, EXACT},
    {"ps8", F_PS, F_FULLCOLOR, S8, EXACT},
    {"ps24", F_PS, F_FULLCOLOR, S24, EXACT},
    {"ps8grey", F_PS, F_GREYSCALE, S8, GREY},
    {"ps24grey", F_PS, F_GREYSCALE, S24, GREY},
    {"psbw", F_PS, F_BWDITHER, SBW, EXACT},
    {"ppmraw8", F_PBMRAW, F_FULLCOLOR, S8, EXACT},
    {"ppmraw24", F_PBMRAW, F_FULLCOLOR, S24, EXACT},
    {"pgmraw", F_PBMRAW, F_GREYSCALE, S24, GREY},
    {"pbmraw", F_PBMRAW, F_BWDITHER, SBW, EXACT},
    {"ppmascii", F_PBMASCII, F_FULLCOLOR, S8, EXACT},
    {"pgmascii", F_PBMASCII, F_GREYSCALE, S8, GREY},
    {"pbmascii", F_PBMASCII, F_BWDITHER, SBW, EXACT},
    {"xbm", F_XBM, F_BWDITHER, SBW, EXACT},
    {"xpm8", F_XPM, F_FULLCOLOR, S8, EXACT},
    {"xpm24", F_XPM, F_FULLCOLOR, S24, REDUCED},
    {"xpmgrey", F_XPM, F_GREYSCALE, S8, GREY},
    {"xpmbw", F_XPM, F_BWDITHER, SBW, EXACT},
    {"bmp8", F_BMP, F_FULLCOLOR, S8, EXACT},
    {"bmp24", F_BMP, F_FULLCOLOR, S24, EXACT},
    {"bmp8grey", F_BMP, F_GREYSCALE, S8, GREY},
    {"bmp24grey", F_BMP, F_GREYSCALE, S24, GREY},
    {"bmpbw", F_BMP, F_BWDITHER, SBW, EXACT},
    {"ras8", F_SUNRAS, F_FULLCOLOR, S8, EXACT},
    {"ras24", F_SUNRAS, F_FULLCOLOR, S24, EXACT},
    {"ras8grey", F_SUNRAS, F_GREYSCALE, S8, GREY},
    {"ras24grey", F_SUNRAS, F_GREYSCALE, S24, GREY},
    {"rasbw", F_SUNRAS, F_BWDITHER, SBW, EXACT},
    {"iris8", F_IRIS, F_FULLCOLOR, S8, EXACT},
    {"iris24", F_IRIS, F_FULLCOLOR, S24, EXACT},
    {"irisgrey", F_IRIS, F_GREYSCALE, S24, IRISGREY},
    {"irisbw", F_IRIS, F_BWDITHER, SBW, EXACT},
    {"tga8", F_TARGA, F_FULLCOLOR, S8, EXACT},
    {"tga24", F_TARGA, F_FULLCOLOR, S24, EXACT},
    {"fits8", F_FITS, F_GREYSCALE, S8, GREY},
    {"fits24", F_FITS, F_GREYSCALE, S24, GREY},
    {"fitsbw", F_FITS, F_BWDITHER, SBW, EXACT},
    {"pm8", F_PM, F_FULLCOLOR, S8, EXACT},
    {"pm24", F_PM, F_FULLCOLOR, S24, EXACT},
    {"pmgrey", F_PM, F_GREYSCALE, S24, GREY},
    {"pmbw", F_PM, F_BWDITHER, SBW, EXACT},
};

// The peer that reads a format and writes PNM; empty: none.
std::vector<std::string> peerFor(int fmt, const std::string &file) {
  // Each command writes its PNM to standard output, which the test parses. The lists are argument
  // vectors; only FITS goes through a shell, where the file arrives as $1 instead of being pasted
  // into the script.
  switch (fmt) {
    case F_GIF: return {"giftopnm", file};
    case F_JPEG: return {"djpeg", "-pnm", file};
    case F_TIFF: return {"tifftopnm", "-quiet", file};
    case F_PS:
      // At 72 dots per inch one point is one pixel, so the 45 by 27 point page that writeAs lays
      // out comes back as 45 by 27 pixels. Another resolution would fail the size checks.
      return {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72", "-sDEVICE=ppmraw",
              "-sOutputFile=-", file};
    case F_PBMRAW:
    case F_PBMASCII: return {"convert", file, "ppm:-"};
    case F_XBM: return {"xbmtopbm", file};
    case F_XPM: return {"xpmtoppm", file};
    case F_BMP: return {"bmptopnm", "-quiet", file};
    case F_SUNRAS: return {"rasttopnm", file};
    case F_IRIS: return {"sgitopnm", file};
    case F_TARGA: return {"tgatoppm", file};
    // FITS keeps the bottom row first, and fitstopnm writes rows in file
    // order.
    case F_FITS: return {"sh", "-c", "fitstopnm -min 0 -max 255 \"$1\" | pamflip -topbottom", "sh", file};
    // PM ends here: its rows are checked by the project's reader alone.
    default: return {};
  }
}

// Hands the picture to the writer of the row's format and returns the writer's code, 0 for
// success. The bytes go to fp; path is only the name that some writers take as an argument. A
// format without a case gives -1, which fails the test's assertion.
int writeAs(const Case &c, SavePic &p, FILE *fp, const std::string &path) {
  byte *px = p.pix.data();
  const char *comment = "a test picture\nsecond line";
  switch (c.fmt) {
    case F_GIF: return WriteGIF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors, comment);
    case F_JPEG: {
      // As the JPEG save hands it: grey bytes, or RGB.
      std::vector<byte> img;
      for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
          Rgb v = p.at(x, y);
          if (c.colors == F_GREYSCALE) {
            img.push_back(static_cast<byte>(PVgrey(v.r, v.g, v.b)));
          } else {
            img.push_back(static_cast<byte>(v.r));
            img.push_back(static_cast<byte>(v.g));
            img.push_back(static_cast<byte>(v.b));
          }
        }
      // The quality must stay equal to the 75 in cjpegError, otherwise the error bar would be
      // measured on a different compression.
      return writeJFIF(fp, img.data(), p.w, p.h, c.colors, 75, 0, comment);
    }
    case F_TIFF:
      // Group 4 codes two-level pictures only, so every other choice uses LZW. Both are lossless,
      // which the EXACT and GREY rows depend on.
      return WriteTIFF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors, path.c_str(),
                       TIFFCompressionCode(c.colors == F_BWDITHER ? TIFF_G4_ROW : TIFF_LZW_ROW), comment);
    case F_PS: {
      PSLayout lay;
      // 45 pixels give 45 / 72 = 0.625, the size at which ghostscript's 72 dots per inch return
      // one pixel for each picture pixel.
      lay.width = p.w / 72.0;
      lay.height = p.h / 72.0;
      return WritePS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, c.colors, path.c_str(), lay);
    }
    case F_PBMRAW:
    case F_PBMASCII:
      return WritePBM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors, c.fmt == F_PBMRAW, comment);
    case F_XBM: return WriteXBM(fp, px, p.w, p.h, p.r, p.g, p.b, path.c_str());
    case F_XPM: return WriteXPM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors, path.c_str());
    case F_BMP: return WriteBMP(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors);
    case F_SUNRAS: return WriteSunRas(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors);
    case F_IRIS: return WriteIRIS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors);
    case F_TARGA: return WriteTarga(fp, px, p.type, p.w, p.h, p.r, p.g, p.b);
    case F_FITS: return WriteFITS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, comment);
    case F_PM: return WritePM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c.colors, comment);
  }
  return -1;
}

// The colour a correct file must give back at x, y. The two grey formulas differ visibly: pure
// blue (0, 0, 255) gives 1275 >> 5 = 39 for GREY but 5355 >> 8 = 20 for IRISGREY. LOSSY and
// REDUCED rows get the picture's own colour, even when the file is written grey.
Rgb expected(const Case &c, const SavePic &p, int x, int y) {
  Rgb v = p.at(x, y);
  if (c.expect == GREY) {
    int g = PVgrey(v.r, v.g, v.b);
    return {g, g, g};
  }
  if (c.expect == IRISGREY) {
    int g = (v.r * 79 + v.g * 156 + v.b * 21) >> 8;
    return {g, g, g};
  }
  return v;
}

// Mean absolute difference per channel, 0 for identical pictures. The pixels in got must run row
// by row from the top and number at least w * h, as nothing here checks their count.
double meanError(const std::vector<Rgb> &got, const SavePic &p, const Case &c) {
  double sum = 0;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Rgb e = expected(c, p, x, y), g = got[static_cast<size_t>(y) * p.w + x];
      sum += std::abs(e.r - g.r) + std::abs(e.g - g.g) + std::abs(e.b - g.b);
    }
  return sum / (3.0 * p.w * p.h);
}

// Flattens the record in the same row order as the parsed PNM, so that both can be indexed by y *
// W + x and compared as whole vectors.
std::vector<Rgb> recordPixels(const Record &rec) {
  std::vector<Rgb> v;
  for (int y = 0; y < rec.height; y++)
    for (int x = 0; x < rec.width; x++) v.push_back(rec.at(x, y));
  return v;
}

// cjpeg's error on the same picture at the same quality.
double cjpegError(const SavePic &p, const Case &c, const TempDir &dir) {
  std::string ppm = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Rgb v = p.at(x, y);
      ppm += static_cast<char>(v.r);
      ppm += static_cast<char>(v.g);
      ppm += static_cast<char>(v.b);
    }
  testkit::write_file(dir.file("src.ppm"), ppm);
  std::vector<std::string> args = {"cjpeg", "-quality", "75", "-baseline"};
  // cjpeg greys the colour source itself here, while writeAs greys with PVgrey. Both errors are
  // then taken against the colour picture, so the loss from greying is in the bar as well as in
  // the value held against it.
  if (c.colors == F_GREYSCALE) args.push_back("-grayscale");
  args.insert(args.end(), {"-outfile", dir.file("ref.jpg"), dir.file("src.ppm")});
  pvtest::tool(args);
  savetest::Pnm ref = savetest::parsePnm(pvtest::tool({"djpeg", "-pnm", dir.file("ref.jpg")}));
  EXPECT_TRUE(ref.ok);
  return meanError(ref.px, p, c);
}

class WriterTable : public ::testing::TestWithParam<Case> {};

TEST_P(WriterTable, ReadBackByTheReaderAndThePeer) {
  const Case &c = GetParam();
  SavePic p = c.src == S8 ? savetest::pic8(W, H, 40) : c.src == S24 ? savetest::pic24(W, H) : savetest::picBW(W, H);
  TempDir dir;
  const std::string path = dir.file(std::string(c.name) + ".out");
  // The file must be complete before either reader opens it, so a writer's failure ends the test
  // at this point.
  ASSERT_EQ(savetest::writeFile(path, [&](FILE *fp) { return writeAs(c, p, fp, path); }), 0);

  // PostScript has no reader here: ghostscript alone reads it back.
  std::vector<Rgb> mine;
  if (c.fmt != F_PS) {
    Record rec;
    ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1) << "the project's reader takes " << c.name;
    ASSERT_EQ(rec.width, W);
    ASSERT_EQ(rec.height, H);
    mine = recordPixels(rec);
  }

  std::vector<std::string> peer = peerFor(c.fmt, path);
  savetest::Pnm theirs;
  if (!peer.empty()) {
    theirs = savetest::parsePnm(pvtest::tool(peer));
    ASSERT_TRUE(theirs.ok) << peer[0];
    ASSERT_EQ(theirs.w, W);
    ASSERT_EQ(theirs.h, H);
  }

  if (c.expect == LOSSY) {
    // Allows 5 percent and a quarter level over cjpeg: an error of 4.0 there gives a bar of 4.45.
    const double bar = cjpegError(p, c, dir) * 1.05 + 0.25;
    // Fails when cjpeg's own error is 0, since the comparison would then show nothing about loss.
    EXPECT_GT(bar, 0.25) << "the picture loses something in JPEG";
    EXPECT_LE(meanError(mine, p, c), bar);
    EXPECT_LE(meanError(theirs.px, p, c), bar);
    return;
  }
  if (c.expect == REDUCED) {
    EXPECT_LT(meanError(mine, p, c), 6.0);
    // The loss comes from reducing the colours before coding, so two decoders of the same file
    // must agree exactly. Naming peer[0] needs a peer, which both REDUCED formats, GIF and XPM,
    // have.
    EXPECT_EQ(mine, theirs.px) << "reader and " << peer[0] << " see the same colours";
    return;
  }
  int badMine = 0, badPeer = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Rgb e = expected(c, p, x, y);
      const size_t i = static_cast<size_t>(y) * W + x;
      // The mismatch is tested before the counter is raised, so every bad pixel counts but only
      // the first three are printed. An empty vector means that side did not read the format and
      // is passed over.
      if (!mine.empty() && !(mine[i] == e) && badMine++ < 3) ADD_FAILURE() << "reader " << x << "," << y << ": " << mine[i] << " want " << e;
      if (!peer.empty() && !(theirs.px[i] == e) && badPeer++ < 3)
        ADD_FAILURE() << peer[0] << " " << x << "," << y << ": " << theirs.px[i] << " want " << e;
    }
  EXPECT_EQ(badMine, 0);
  EXPECT_EQ(badPeer, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
