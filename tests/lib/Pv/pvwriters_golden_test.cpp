// The writers' exact bytes: every lossless writer, in every colours choice
// and option the save dialog offers, on pictures of 8 bits (few and many
// colours), 24 bits, grey, black and white (either entry darker), odd,
// narrow and tiny widths, and pictures larger than the output buffers, writes the same file as it did when these digests
// were taken (length and 64-bit FNV-1a of the whole file). A change of a
// writer's speed must not change a byte; a deliberate change of a format
// takes the new digests from `PVWRITERS_GOLDEN=print` and says why.
//
// TIFF files hold what libtiff makes of the strip: their digests are of
// libtiff 4.5 and are compared only with that version. A JPEG save (8-bit
// pictures widened through their maps, grey pictures with one component)
// is compared with cjpeg's file at the same quality, byte for byte but for
// the comment marker, which cjpeg does not write.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "tests/lib/Pv/pvsavetest.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using savetest::SavePic;
using testkit::TempDir;

const char *const COMMENT = "a test picture\nsecond line";

// 8 bits, every index in noise: many strings for the GIF coder (its table
// fills and clears) and little for run-length coders.
SavePic noise8(int w, int h) {
  SavePic p = savetest::pic8(w, h, 256);
  unsigned s = 99;
  for (byte &v : p.pix) {
    s = s * 1103515245u + 12345u;
    v = static_cast<byte>(s >> 16);
  }
  return p;
}

// 24 bits with noise: every pixel its own colour.
SavePic noise24(int w, int h) {
  SavePic p = savetest::pic24(w, h);
  unsigned s = 5;
  for (byte &v : p.pix) {
    s = s * 1103515245u + 12345u;
    v = static_cast<byte>(v ^ ((s >> 16) & 0x1f));
  }
  return p;
}

// Black and white noise: long coded rows for the CCITT coders.
SavePic noiseBW(int w, int h) {
  SavePic p = savetest::picBW(w, h);
  unsigned s = 3;
  for (byte &v : p.pix) {
    s = s * 1103515245u + 12345u;
    v = static_cast<byte>((s >> 16) & 1);
  }
  return p;
}

// 8 bits over a grey ramp, and a map whose entries repeat (the writers
// merge equal entries).
SavePic grey8(int w, int h) {
  SavePic p = savetest::pic8(w, h, 256);
  for (int i = 0; i < 256; i++) p.r[i] = p.g[i] = p.b[i] = static_cast<byte>(i);
  for (size_t i = 0; i < p.pix.size(); i++) p.pix[i] = static_cast<byte>((i * 7 + i / p.w * 3) & 255);
  return p;
}
SavePic repeats8(int w, int h) {
  SavePic p = savetest::pic8(w, h, 24);
  for (int i = 12; i < 24; i++) {
    p.r[i] = p.r[i - 12];
    p.g[i] = p.g[i - 12];
    p.b[i] = p.b[i - 12];
  }
  return p;
}

struct Picture {
  const char *name;
  SavePic pic;
  bool bw;  // two colours, as a black-and-white save hands it
};

std::vector<Picture> pictures() {
  return {
      {"p8", savetest::pic8(37, 23, 40), false},
      {"p8few", savetest::pic8(21, 9, 3), false},
      {"p8rep", repeats8(19, 11), false},
      {"p8noise", noise8(160, 120), false},
      {"p8w1", savetest::pic8(1, 7, 5), false},
      {"p24", savetest::pic24(37, 23), false},
      {"p24noise", noise24(97, 61), false},
      {"p24w1", savetest::pic24(1, 5), false},
      {"grey", grey8(41, 19), false},
      {"bw", savetest::picBW(37, 23), true},
      {"bwinv", savetest::picBW(37, 23, true), true},
      {"bw8", savetest::picBW(16, 6), true},
      {"bw1", savetest::picBW(1, 3), true},
      // Larger than the writers' and the TIFF coder's output buffers.
      {"p8big", noise8(700, 500), false},
      {"p24big", noise24(400, 300), false},
      {"bwbig", noiseBW(2000, 1100), true},
  };
}

// One way of writing a picture.
struct Writer {
  const char *name;
  int fmt;
  int option;  // TIFF compression row; PostScript variant
  bool bwOnly;
};

enum { PS_PLAIN, PS_COMPRESS, PS_PREVIEW_LANDSCAPE, PS_FILM };

const Writer writers[] = {
    {"gif", F_GIF, 0, false},
    {"pbmraw", F_PBMRAW, 0, false},
    {"pbmascii", F_PBMASCII, 0, false},
    {"xbm", F_XBM, 0, true},
    {"xpm", F_XPM, 0, false},
    {"bmp", F_BMP, 0, false},
    {"ras", F_SUNRAS, 0, false},
    {"iris", F_IRIS, 0, false},
    {"tga", F_TARGA, 0, false},
    {"fits", F_FITS, 0, false},
    {"pm", F_PM, 0, false},
    {"tiffnone", F_TIFF, TIFF_NONE_ROW, false},
    {"tifflzw", F_TIFF, TIFF_LZW_ROW, false},
    {"tiffpackbits", F_TIFF, TIFF_PACKBITS_ROW, false},
    {"tiffg3", F_TIFF, TIFF_G3_ROW, true},
    {"tiffg4", F_TIFF, TIFF_G4_ROW, true},
    {"ps", F_PS, PS_PLAIN, false},
    {"pscompress", F_PS, PS_COMPRESS, false},
    {"pspreview", F_PS, PS_PREVIEW_LANDSCAPE, false},
    {"psfilm", F_PS, PS_FILM, false},
};

// The colours choices a writer is given for a picture, as the save dialog
// offers them: a black-and-white picture comes from the B/W choice; Targa
// is colour only, FITS grey only.
std::vector<int> choicesFor(const Writer &wr, const Picture &p) {
  if (wr.fmt == F_TARGA) return p.bw ? std::vector<int>{} : std::vector<int>{F_FULLCOLOR};
  if (p.bw) return {F_BWDITHER};
  if (wr.bwOnly) return {};
  if (wr.fmt == F_FITS) return {F_GREYSCALE};
  return {F_FULLCOLOR, F_GREYSCALE};
}

const char *choiceName(int c) { return c == F_FULLCOLOR ? "full" : c == F_GREYSCALE ? "grey" : "bw"; }

int writeWith(const Writer &wr, int colors, SavePic &p, FILE *fp) {
  byte *px = p.pix.data();
  switch (wr.fmt) {
    case F_GIF: return WriteGIF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, COMMENT);
    case F_PBMRAW:
    case F_PBMASCII: return WritePBM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, wr.fmt == F_PBMRAW, COMMENT);
    case F_XBM: return WriteXBM(fp, px, p.w, p.h, p.r, p.g, p.b, "/pictures/golden.xbm");
    case F_XPM: return WriteXPM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, "/pictures/golden.xpm");
    case F_BMP: return WriteBMP(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors);
    case F_SUNRAS: return WriteSunRas(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors);
    case F_IRIS: return WriteIRIS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors);
    case F_TARGA: return WriteTarga(fp, px, p.type, p.w, p.h, p.r, p.g, p.b);
    case F_FITS: return WriteFITS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, COMMENT);
    case F_PM: return WritePM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, COMMENT);
    case F_TIFF:
      return WriteTIFF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, "golden.tif",
                       TIFFCompressionCode(wr.option), COMMENT);
    case F_PS: {
      PSLayout lay = PSCenteredLayout(wr.option == PS_FILM ? 6 : wr.option == PS_PREVIEW_LANDSCAPE ? 1 : 0,
                                      wr.option == PS_PREVIEW_LANDSCAPE, p.w, p.h, 100);
      lay.compress = wr.option == PS_COMPRESS && p.type == PIC8;
      lay.preview = wr.option == PS_PREVIEW_LANDSCAPE;
      return WritePS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, colors, "golden.ps", lay);
    }
  }
  return -1;
}

uint64_t fnv1a(const std::string &s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

struct Digest {
  size_t size;
  uint64_t hash;
};

// Taken from the writers as they were before their output was buffered by
// rows (PVWRITERS_GOLDEN=print prints this table).
const std::map<std::string, Digest> &golden() {
  static const std::map<std::string, Digest> table = {
#include "tests/lib/Pv/pvwriters_golden.inc"
  };
  return table;
}

bool tiffVersionOfDigests() { return strstr(TIFFGetVersion(), "Version 4.5.") != nullptr; }

TEST(WriterBytes, EveryWriterWritesTheBytesItWrote) {
  const bool print = getenv("PVWRITERS_GOLDEN") && strcmp(getenv("PVWRITERS_GOLDEN"), "print") == 0;
  const bool tiffComparable = tiffVersionOfDigests();
  TempDir dir;
  int compared = 0;
  std::vector<Picture> pics = pictures();
  for (Picture &pic : pics) {
    for (const Writer &wr : writers) {
      for (int colors : choicesFor(wr, pic)) {
        const std::string name = std::string(wr.name) + "/" + pic.name + "/" + choiceName(colors);
        SCOPED_TRACE(name);
        const std::string path = dir.file("out");
        ASSERT_EQ(savetest::writeFile(path, [&](FILE *fp) { return writeWith(wr, colors, pic.pic, fp); }), 0);
        const std::string bytes = testkit::read_file(path);
        ASSERT_FALSE(bytes.empty());
        if (print) {
          printf("    {\"%s\", {%zu, 0x%016" PRIx64 "ull}},\n", name.c_str(), bytes.size(), fnv1a(bytes));
          continue;
        }
        if (wr.fmt == F_TIFF && !tiffComparable) continue;
        auto it = golden().find(name);
        ASSERT_NE(it, golden().end()) << "no digest for " << name;
        EXPECT_EQ(bytes.size(), it->second.size);
        EXPECT_EQ(fnv1a(bytes), it->second.hash);
        compared++;
      }
    }
  }
  if (!print) {
    EXPECT_GT(compared, 300);
  }
}

// ---- JPEG: the whole save against cjpeg

// Installs a picture as the viewer's loaded and shown picture.
struct Installed {
  explicit Installed(SavePic &p) {
    pic = cpic = epic = p.pix.data();
    pWIDE = cWIDE = eWIDE = p.w;
    pHIGH = cHIGH = eHIGH = p.h;
    cXOFF = cYOFF = 0;
    picType = p.type;
    numcols = p.nc;
    memcpy(rMap, p.r, 256);
    memcpy(gMap, p.g, 256);
    memcpy(bMap, p.b, 256);
    memcpy(rdisp, p.r, 256);
    memcpy(gdisp, p.g, 256);
    memcpy(bdisp, p.b, 256);
    epicMode = 0;
    ncols = 256;
    picComments = nullptr;
    InitSelection();
    saveChoice = PvSaveChoice();
    saveChoice.format = F_JPEG;
  }
  ~Installed() {
    pic = cpic = epic = nullptr;
    saveChoice = PvSaveChoice();
  }
};

// The picture as cjpeg reads it: PGM when it is written grey, else PPM.
std::string pnmOf(const SavePic &p, bool grey) {
  std::string s = std::string(grey ? "P5\n" : "P6\n") + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const pvtest::Rgb v = p.at(x, y);
      if (grey) {
        s += static_cast<char>(PVgrey(v.r, v.g, v.b));
      } else {
        s += static_cast<char>(v.r);
        s += static_cast<char>(v.g);
        s += static_cast<char>(v.b);
      }
    }
  return s;
}

// The file without its comment marker, which follows the JFIF marker; the
// marker's text in `comment` ("" when it is not there).
std::string withoutComment(const std::string &jpg, std::string *comment) {
  comment->clear();
  const size_t at = 20;  // SOI (2) and the JFIF marker (2 + 16)
  if (jpg.size() < at + 4 || static_cast<byte>(jpg[at]) != 0xff || static_cast<byte>(jpg[at + 1]) != 0xfe) return jpg;
  const size_t len = static_cast<size_t>(static_cast<byte>(jpg[at + 2])) << 8 | static_cast<byte>(jpg[at + 3]);
  *comment = jpg.substr(at + 4, len - 2);
  return jpg.substr(0, at) + jpg.substr(at + 2 + len);
}

TEST(WriterBytes, JpegSaveIsCjpegsFileAtTheSameQuality) {
  struct Row {
    const char *name;
    SavePic pic;
    int colors, quality;
    bool writtenGrey;
  } rows[] = {
      {"24-bit", noise24(97, 61), F_FULLCOLOR, 75, false},
      {"24-bit odd", savetest::pic24(37, 23), F_FULLCOLOR, 90, false},
      {"24-bit as grey", savetest::pic24(37, 23), F_GREYSCALE, 75, true},
      {"8-bit", savetest::pic8(37, 23, 40), F_FULLCOLOR, 75, false},
      {"8-bit noise", noise8(160, 120), F_FULLCOLOR, 30, false},
      {"8-bit as grey", savetest::pic8(37, 23, 40), F_GREYSCALE, 75, true},
      {"grey map", grey8(41, 19), F_FULLCOLOR, 75, true},
      {"one pixel wide", savetest::pic24(1, 5), F_FULLCOLOR, 75, false},
  };
  TempDir dir;
  for (Row &r : rows) {
    SCOPED_TRACE(r.name);
    Installed st(r.pic);
    const std::string ours = dir.file("ours.jpg"), theirs = dir.file("cjpeg.jpg"), in = dir.file("in.pnm");
    unlink(ours.c_str());
    ASSERT_EQ(writeJPEG(ours.c_str(), r.colors, r.quality, 0), 0);
    testkit::write_file(in, pnmOf(r.pic, r.writtenGrey));
    char creator[128];
    snprintf(creator, sizeof creator, "CREATOR: PV 1.0  Quality = %d, Smoothing = 0\n", r.quality);
    pvtest::tool({"cjpeg", "-quality", std::to_string(r.quality), "-baseline", "-outfile", theirs, in});
    const std::string a = testkit::read_file(ours), b = testkit::read_file(theirs);
    ASSERT_FALSE(b.empty()) << "cjpeg wrote nothing";
    std::string comment;
    const std::string bare = withoutComment(a, &comment);
    EXPECT_EQ(comment, creator);
    EXPECT_EQ(bare.size(), b.size());
    EXPECT_TRUE(bare == b) << "the save differs from cjpeg's file";
  }
}

}  // namespace
