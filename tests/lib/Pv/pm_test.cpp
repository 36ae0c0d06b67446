// PM reader: no Debian tool writes PM, so the files come from a small
// writer here that follows the layout (seven header words, the planes, the
// comment), in both byte orders, checked against their source pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using testkit::TempDir;
using testkit::write_file;

// Both are values of the form word, the sixth header word, at byte 20 of the file.
constexpr std::int32_t PM_C = 0x8001, PM_I = 0x8004;

// The defaults give a one-plane, one-band PM_C file with no pixels. Tests set the fields and call
// bytes() last. Nothing here checks that data fits planes, rows and columns, which lets a test
// write a header that disagrees with what follows it.
struct Pm {
  bool swapped = false;  // "WEIV": every word least significant byte first
  std::int32_t planes = 1, rows = 0, columns = 0, bands = 1, form = PM_C;
  std::string data, comment;
  // Zero or more is written as it stands, even when it differs from the comment's real length. A
  // negative size cannot be written this way.
  std::int32_t commentSize = -1;  // -1: the comment's length

  std::string bytes() const {
    std::string s;
    // For byte i the shift is 24 - 8i, or 8i when swapped, and the cast keeps the low eight bits.
    // So 0x56494557 comes out as "VIEW" or as "WEIV".
    auto word = [&](std::uint32_t v) {
      for (int i = 0; i < 4; i++) s += static_cast<char>(swapped ? v >> (8 * i) : v >> (24 - 8 * i));
    };
    word(0x56494557);
    for (std::int32_t v : {planes, rows, columns, bands, form,
                           commentSize >= 0 ? commentSize : static_cast<std::int32_t>(comment.size())})
      word(static_cast<std::uint32_t>(v));
    // Only the header words follow the byte order. The data goes out as given, so whoever fills it
    // must lay out PM_I pixels to match swapped.
    return s + data + comment;
  }
};

// The planes of a picture: one plane of its red (greyscale), or red, green,
// blue and an optional fourth plane.
Pm planar(const Picture &p, int planes) {
  Pm pm;
  pm.planes = planes;
  pm.rows = p.h;
  pm.columns = p.w;
  // Each plane is written whole before the next. The fourth is filled with 0x5a, which is not in
  // the source picture's channels, so a reader that mixed it into the colours would fail the
  // comparison. The test on k also keeps i + k within the pixel.
  for (int k = 0; k < planes; k++)
    for (size_t i = 0; i < p.rgb.size(); i += 3) pm.data += static_cast<char>(k < 3 ? p.rgb[i + k] : 0x5a);
  return pm;
}

// PM_I: one word a pixel; in a "VIEW" file unused, blue, green, red in file
// order, in a "WEIV" file red, green, blue, unused.
Pm words(const Picture &p, bool swapped) {
  Pm pm;
  pm.swapped = swapped;
  pm.form = PM_I;
  pm.rows = p.h;
  pm.columns = p.w;
  for (size_t i = 0; i < p.rgb.size(); i += 3) {
    unsigned char r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
    // The unused byte is 0x77 rather than zero, so that taking it for a colour shows up as a wrong
    // pixel.
    pm.data += swapped ? std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\x77'}
                       : std::string{'\x77', static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  }
  return pm;
}

class PmTest : public ::testing::Test {
 protected:
  void TearDown() override { DEBUG = 0; }
  // The file is always named t.pm, which is why the expected messages begin with "t.pm:". The
  // result is LoadPM's own: 1 for a loaded picture, 0 for a refused one.
  int load(const std::string &bytes, Record &rec) {
    std::string path = dir.file("t.pm");
    unlink(path.c_str());  // a new file: rewriting one in place waits for the disk
    write_file(path, bytes);
    return LoadPM(path.c_str(), &rec);
  }
  // Loads bytes that must be refused and returns the message left in GetISTR(1). What went to
  // stderr is handed back through err when that is given.
  std::string failure(const std::string &bytes, std::string *err = nullptr) {
    DEBUG = 1;
    // Cleared before the load, so that the text returned below belongs to this file and not to an
    // earlier case.
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(bytes, rec), 0);
    std::string e = testing::internal::GetCapturedStderr();
    // The text is dropped, but the call is needed: it ends the capture, and googletest allows only
    // one stdout capture at a time.
    testing::internal::GetCapturedStdout();
    if (err) *err = e;
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
    return GetISTR(1);
  }
  TempDir dir;
};

// Works on its own copy. Red is the channel kept because planar() writes red when asked for one
// plane.
Picture greyOf(Picture p) {
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  return p;
}

TEST_F(PmTest, EveryFormAndByteOrderTable) {
  Picture colour = pvtest::colourPicture(23, 11, 256, 2);
  // The pattern depends on the byte's position and wraps at 256: byte 52 is XORed with 260, of
  // which the cast leaves 4.
  for (size_t i = 0; i < colour.rgb.size(); i++) colour.rgb[i] = static_cast<unsigned char>(colour.rgb[i] ^ (i * 5));
  Picture grey = greyOf(pvtest::colourPicture(17, 9, 256, 3));
  struct Case {
    const char *name;
    Pm pm;
    const Picture *src;
    int type, colorType;
    const char *kind;
  } cases[] = {
      {"1-plane PM_C", planar(grey, 1), &grey, PIC8, PV_GREYSCALE, "8-bit greyscale.  (1 plane PM_C)"},
      {"3-plane PM_C", planar(colour, 3), &colour, PIC24, PV_FULLCOLOR, "24-bit color.  (3 plane PM_C)"},
      {"4-plane PM_C", planar(colour, 4), &colour, PIC24, PV_FULLCOLOR, "24-bit color.  (4 plane PM_C)"},
      {"PM_I VIEW", words(colour, false), &colour, PIC24, PV_FULLCOLOR, "24-bit color.  (1 plane PM_I)"},
      {"PM_I WEIV", words(colour, true), &colour, PIC24, PV_FULLCOLOR, "24-bit color.  (1 plane PM_I)"},
  };
  // Only this case has a comment; the others take the branch that expects a null one.
  cases[0].pm.comment = "a grey picture";
  for (bool swap : {false, true})
    for (Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (swap ? " swapped" : ""));
      Pm pm = c.pm;
      // PM_I cases already have their byte order from words(). Swapping just their header would
      // contradict the pixel bytes, so they run unchanged in both passes.
      if (swap && pm.form == PM_C) pm.swapped = true;
      std::string bytes = pm.bytes();
      Record rec;
      ASSERT_EQ(load(bytes, rec), 1);
      EXPECT_EQ(rec.type, c.type);
      pvtest::expectSame(rec, *c.src);
      EXPECT_EQ(rec.colorType, c.colorType);
      EXPECT_EQ(rec.saveFormat, PVS_PM);
      EXPECT_EQ(rec.normw, c.src->w);
      EXPECT_EQ(rec.normh, c.src->h);
      // The size is that of the whole file. For the grey case it is 28 header bytes, 17 x 9 = 153
      // of data and 14 of comment: 195.
      EXPECT_EQ(std::string(rec.fullDesc),
                "PM, " + std::string(c.kind) + "  (" + std::to_string(bytes.size()) + " bytes)");
      EXPECT_EQ(std::string(rec.shortDesc), std::to_string(c.src->w) + "x" + std::to_string(c.src->h) + " PM.");
      if (pm.comment.empty()) {
        EXPECT_EQ(rec.comment, nullptr);
      } else {
        ASSERT_NE(rec.comment, nullptr);
        EXPECT_STREQ(rec.comment, pm.comment.c_str());
      }
      // The grey map must be the identity, so that a pixel's index is also its grey level.
      if (c.type == PIC8) {
        for (int i = 0; i < 256; i++) ASSERT_EQ((Rgb{rec.red[i], rec.green[i], rec.blue[i]}), (Rgb{i, i, i}));
      }
    }
}

TEST_F(PmTest, ThroughTheFormatTableAndTheWordLayout) {
  Pm pm;
  pm.form = PM_I;
  pm.rows = pm.columns = 1;
  // The explicit length is needed because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  pm.data = std::string("\x00\x30\x20\x10", 4);
  std::string path = dir.file("w.pm");
  // The header accounts for 28 + 4 = 32 bytes and the file has 40; the extra bytes must not stop
  // it from being recognised or read.
  write_file(path, pm.bytes() + std::string(8, '\0'));
  EXPECT_EQ(ReadFileType(path.c_str()), PVF_PM);
  Record rec;
  ASSERT_EQ(PVreadFile(path.c_str(), &rec), 1);
  EXPECT_EQ(rec.at(0, 0), (Rgb{0x10, 0x20, 0x30}));
  pm.swapped = true;
  // The same pixel word, 0x00302010, now least significant byte first, so the colour must come out
  // the same.
  pm.data = std::string("\x10\x20\x30\x00", 4);
  Record twin;
  ASSERT_EQ(load(pm.bytes(), twin), 1);
  EXPECT_EQ(twin.at(0, 0), (Rgb{0x10, 0x20, 0x30}));
}

// 320 x 200, one plane, a 10-byte comment: 64,000 + 10 + 28 bytes.
TEST_F(PmTest, DescriptionCountsDataCommentAndHeader) {
  Pm pm;
  pm.rows = 200;
  pm.columns = 320;
  pm.data.assign(64000, '\x40');
  pm.comment = "0123456789";
  Record rec;
  ASSERT_EQ(load(pm.bytes(), rec), 1);
  EXPECT_STREQ(rec.fullDesc, "PM, 8-bit greyscale.  (1 plane PM_C)  (64038 bytes)");
  EXPECT_STREQ(rec.comment, "0123456789");
}

TEST_F(PmTest, RefusedFilesTable) {
  // Starts from a sound 2-row, 3-column file of 28 + 6 = 34 bytes and applies one change, so a
  // refusal comes from that change. Cutting at 27 loses the header's last byte, cutting at 33 the
  // last pixel.
  auto with = [](auto change) {
    Pm pm;
    pm.rows = 2, pm.columns = 3;
    pm.data = "abcdef";
    change(pm);
    return pm.bytes();
  };
  const std::string unsupported = "t.pm:  PM file in unsupported format";
  struct Case {
    const char *name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"2-plane PM_C", with([](Pm &p) { p.planes = 2, p.data += p.data; }), unsupported},
      {"5-plane PM_C", with([](Pm &p) { p.planes = 5; }), unsupported},
      {"3-plane PM_I", with([](Pm &p) { p.planes = 3, p.form = PM_I; }), unsupported},
      {"2 bands", with([](Pm &p) { p.bands = 2; }), unsupported},
      {"unknown form", with([](Pm &p) { p.form = 0x8002; }), unsupported},
      {"not PM", "VIEX" + with([](Pm &) {}).substr(4), "t.pm:  not a PM file"},
      {"header cut short", with([](Pm &) {}).substr(0, 27), "t.pm:  error reading header"},
      {"data one byte short", with([](Pm &) {}).substr(0, 33), "t.pm:  file read error"},
      {"0 planes: nothing to read", with([](Pm &p) { p.planes = 0; }), "t.pm:  file read error"},
      {"negative planes", with([](Pm &p) { p.planes = -3; }), "t.pm:  file read error"},
      // Sizes no file of this length holds: refused before any allocation.
      {"huge size", with([](Pm &p) { p.rows = p.columns = 0x7fffffff; }), "t.pm:  file read error"},
      {"negative size", with([](Pm &p) { p.rows = -2, p.columns = -3; }), "t.pm:  file read error"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(failure(c.bytes, &err), c.text);
    if (c.text == unsupported) {
      EXPECT_EQ(err, "PM picture not in a displayable format.\n(ie, 1-plane PM_I, or 1-, 3-, or 4-plane PM_C)\n");
    }
  }
}

// A comment cut short, or claiming more than the file has, is left out.
TEST_F(PmTest, ShortCommentIsDropped) {
  Pm pm;
  pm.rows = 1, pm.columns = 2;
  pm.data = "ab";
  pm.comment = "hello";
  // Six is one more than "hello" holds. In both cases the load must still succeed and keep the
  // pixels.
  for (std::int32_t size : {6, 0x7fffffff}) {
    pm.commentSize = size;
    Record rec;
    ASSERT_EQ(load(pm.bytes(), rec), 1);
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_EQ(rec.at(1, 0), (Rgb{'b', 'b', 'b'}));
  }
}

TEST_F(PmTest, TruncatedAtEveryOffset) {
  Picture p = pvtest::colourPicture(5, 3, 16, 9);
  for (Pm pm : {planar(p, 3), words(p, true)}) {
    pm.comment = "comment";
    std::string full = pm.bytes();
    // The shortest length that loads: 28 + 45 = 73 for the three planes, 28 + 60 = 88 for the
    // words.
    size_t data = 28 + pm.data.size();
    for (size_t n = 0; n <= full.size(); n++) {
      Record rec;
      int r = load(full.substr(0, n), rec);
      EXPECT_EQ(r, n >= data ? 1 : 0) << n;
      if (r) {
        pvtest::expectSame(rec, p);
        // From the end of the data up to one byte short of the full file the picture loads without
        // its comment. For the planes that is lengths 73 to 79, and only 80 brings the comment.
        EXPECT_EQ(rec.comment != nullptr, n == full.size()) << n;
      } else {
        EXPECT_EQ(rec.pixels, nullptr);
        EXPECT_EQ(rec.comment, nullptr);
      }
    }
  }
}

}  // namespace
