// PDS and VICAR reader: ImageMagick's VICAR files against their source;
// VICAR and both kinds of PDS labels written here; compressed files through
// our own "vdcomp" (from the test writer's files and a hand-worked example)
// and through a stand-in that shows how it is run; the 16-bit stretch,
// "hist.tab" and "palette.tab"; label faults and truncation at every offset.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/Pv/formats/pdshuff.h"
#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"
#include "tests/support/pdswriter.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::Rgb;
using pvtest::tool;
using testkit::TempDir;
using testkit::write_file;

class PdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    snprintf(tmpdir, sizeof tmpdir, "%s", temps.path().c_str());
    const char *p = getenv("PATH");
    savedPath = p ? p : "";
    ownVdcomp = pdsDecompressor;
  }
  void TearDown() override {
    tmpdir[0] = '\0';
    setenv("PATH", savedPath.c_str(), 1);
    snprintf(pdsDecompressor, sizeof pdsDecompressor, "%s", ownVdcomp.c_str());
    DEBUG = 0;
  }
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  int load(const std::string &bytes, Record &rec, const std::string &name = "t.img") {
    return LoadPDS(save(name, bytes).c_str(), &rec);
  }
  // The reader's last text, shown at a non-zero debug level.
  std::string failText(const std::string &bytes) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(bytes, rec), 0);
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
    return GetISTR(1);
  }
  int tempsLeft() {
    int n = 0;
    if (DIR *d = opendir(temps.path().c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
      closedir(d);
    }
    return n;
  }
  // A stand-in "vdcomp" first on the PATH, the run time's own out of the
  // way: it writes its arguments to "args" and `raw` on its standard
  // output, and exits with `status`.
  void standIn(const std::string &raw, int status) {
    pdsDecompressor[0] = '\0';
    std::string bin = tools.file("bin");
    mkdir(bin.c_str(), 0700);
    write_file(tools.file("raw"), raw);
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + tools.file("args") + "'\ncat '" +
                         tools.file("raw") + "'\nexit " + std::to_string(status) + "\n";
    write_file(bin + "/vdcomp", script);
    chmod((bin + "/vdcomp").c_str(), 0755);
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  }
  TempDir dir, temps, tools;
  std::string savedPath, ownVdcomp;
};

// ---- writers of the label kinds

std::string vicar(const std::string &keywords, const std::string &data, int lblsize = 200) {
  std::string label = "LBLSIZE=" + std::to_string(lblsize) + " " + keywords;
  label.resize(static_cast<size_t>(lblsize), ' ');
  return label + data;
}

// Fixed records: label lines ending in CR LF, padded to label records of
// 64 bytes, the data after them.
std::string pdsFixed(const std::string &magic, const std::vector<std::string> &lines, const std::string &data,
                     int records = 8) {
  std::string label = magic + "\r\n";
  for (const std::string &l : lines) label += l + "\r\n";
  label += "END\r\n";
  EXPECT_LE(label.size(), static_cast<size_t>(records) * 64);
  label.resize(static_cast<size_t>(records) * 64, ' ');
  return label + data;
}

// Variable-length records: a 16-bit length, least significant byte first,
// then the record, padded to an even length.
std::string record(const std::string &text) {
  std::string r = {static_cast<char>(text.size() & 255), static_cast<char>(text.size() >> 8)};
  r += text;
  if (text.size() & 1) r += '\0';
  return r;
}
std::string pdsVariable(const std::string &magic, const std::vector<std::string> &lines) {
  std::string f = record(magic);
  for (const std::string &l : lines) f += record(l);
  return f + record("END") + record("compressed image data follows");
}

std::string le16(const std::vector<int> &v) {
  std::string s;
  for (int x : v) s += {static_cast<char>(x & 255), static_cast<char>(x >> 8)};
  return s;
}

const std::vector<std::string> IMAGE_LABELS = {
    "RECORD_TYPE = FIXED_LENGTH", "RECORD_BYTES = 64", "LABEL_RECORDS = 8", "FILE_TYPE = IMAGE",
    "SPACECRAFT_NAME = VOYAGER 2", "TARGET_NAME = IO", "FILTER_NAME = CLEAR", "IMAGE_TIME = 1979-07-09T21:20",
    "EXPOSURE_DURATION =   0.96 <SECONDS>", "NOTE = \"first part", "  second part\"", "IMAGE_LINES = 3",
    "LINE_SAMPLES = 4", "SAMPLE_BITS = 8"};

TEST_F(PdsTest, ImageMagickVicarAgainstTheSource) {
  Picture src = pvtest::colourPicture(37, 23, 256, 2);
  for (size_t i = 0; i < src.rgb.size(); i += 3) src.rgb[i + 1] = src.rgb[i + 2] = src.rgb[i];
  std::string pgm = save("s.pgm", tool({"ppmtopgm", save("s.ppm", src.ppm())}));
  std::string bytes = tool({"/usr/bin/convert", pgm, "VICAR:-"});
  Record rec;
  ASSERT_EQ(load(bytes, rec, "s.vic"), 1);
  pvtest::expectSame(rec, src);
  for (int i = 0; i < 256; i++) ASSERT_EQ(rec.red[i], i);
  EXPECT_EQ(std::string(rec.fullDesc), "VICAR, 8 bits per pixel. (" + std::to_string(bytes.size()) + " bytes)");
  EXPECT_EQ(std::string(rec.shortDesc), "37x23 VICAR. ");
  EXPECT_EQ(rec.saveFormat, PVS_NONE);
  EXPECT_EQ(rec.colorType, PV_GREYSCALE);
  EXPECT_EQ(rec.normw, 37);
  // Through detection and the reader table.
  Record again;
  ASSERT_EQ(PVreadFile(save("again.vic", bytes).c_str(), &again), 1);
  pvtest::expectSame(again, src);
}

TEST_F(PdsTest, VicarLabelsTable) {
  std::string bytes16 = le16({1, 1000, 2000, 3000});
  std::string be = {0, 1, 3, static_cast<char>(0xe8), 7, static_cast<char>(0xd0), 11, static_cast<char>(0xb8)};
  struct Case {
    const char *name;
    std::string file;
    std::vector<int> want;  // the first row
  } cases[] = {
      {"bytes", vicar("FORMAT='BYTE' NL=1 NS=4", "\x01\x02\x03\x04"), {1, 2, 3, 4}},
      {"line prefix bytes", vicar("FORMAT='BYTE' NL=2 NS=2 NBB=3", "pre\x05\x06" "pre\x07\x08"), {5, 6}},
      // 16-bit samples: cuts at the lowest and the highest value.
      {"halfwords least significant byte first", vicar("FORMAT='HALF' NL=1 NS=4", bytes16), {1, 85, 170, 255}},
      {"INTFMT='HIGH'", vicar("FORMAT='HALF' INTFMT='HIGH' NL=1 NS=4", be), {1, 85, 170, 255}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(c.file, rec), 1);
    ASSERT_EQ(rec.width, static_cast<int>(c.want.size()));
    for (size_t x = 0; x < c.want.size(); x++) EXPECT_EQ(rec.pixels[x], c.want[x]) << x;
  }
}

TEST_F(PdsTest, LabelFaultsTable) {
  struct Case {
    const char *name;
    std::string file;
    std::string text;
  } cases[] = {
      {"blanks around NL's equals sign", vicar("FORMAT='BYTE' NL = 1 NS=4", "abcd"), "LoadPDS: bad NL in VICAR\n"},
      {"NL unreadable", vicar("FORMAT='BYTE' NL=x NS=4", "abcd"), "LoadPDS: bad scan NL in VICAR\n"},
      {"no NS", vicar("FORMAT='BYTE' NL=1", "abcd"), "LoadPDS: bad NS in VICAR\n"},
      {"REAL samples", vicar("FORMAT='REAL' NL=1 NS=1", "abcd"), "LoadPDS: unsupported FORMAT in VICAR\n"},
      {"no FORMAT", vicar("NL=1 NS=4", "abcd"), "LoadPDS: bad FORMAT in VICAR\n"},
      {"FILE_TYPE other than IMAGE first",
       pdsFixed("NJPL1I00PDS", {"RECORD_BYTES = 64", "LABEL_RECORDS = 8", "FILE_TYPE = TABLE", "IMAGE_LINES = 1",
                                "LINE_SAMPLES = 4", "SAMPLE_BITS = 8"}, "abcd"),
       "This looks like a PDS/VICAR image, but not enough.\n"},
      {"unsupported record type", pdsFixed("NJPL1I00PDS", {"RECORD_TYPE = STREAM"}, ""),
       "LoadPDS: unsupported record type \"STREAM\"\n"},
      {"data shorter than the label says", pdsFixed("NJPL1I00PDS", IMAGE_LABELS, "abc"),
       "LoadPDS: error reading image data"},
      {"12-bit samples",
       pdsFixed("NJPL1I00PDS", {"RECORD_BYTES = 64", "LABEL_RECORDS = 8", "IMAGE_LINES = 1", "LINE_SAMPLES = 4",
                                "SAMPLE_BITS = 12"}, "abcdefgh"),
       "LoadPDS: unsupported sample bits 12"},
      {"no magic", std::string("NOT A PDS FILE AT ALL"), "LoadPDS: can't handle this file, for some reason\n"},
      {"variable labels end early", record("NJPL1I00PDS") + record("RECORD_TYPE = VARIABLE_LENGTH"),
       "LoadPDS: j is EOF\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = failText(c.file);
    if (!c.text.empty()) { EXPECT_EQ(text, c.text); }
  }
  Record rec;
  EXPECT_EQ(LoadPDS(dir.file("missing.img").c_str(), &rec), 0);
}

TEST_F(PdsTest, FixedRecordLabelsAndComment) {
  std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
  Record rec;
  ASSERT_EQ(load(pdsFixed("NJPL1I00PDS", IMAGE_LABELS, data, 8), rec), 1);
  EXPECT_EQ(rec.width, 4);
  EXPECT_EQ(rec.height, 3);
  EXPECT_EQ(rec.pixels[11], 12);
  EXPECT_EQ(rec.red[10], 10);
  EXPECT_EQ(std::string(rec.shortDesc), "4x3 PDS. ");
  ASSERT_NE(rec.comment, nullptr);
  std::string c = rec.comment;
  char want[2000];
  snprintf(want, sizeof want,
           "Spacecraft: %-28sTarget: %-32s\nFilter: %-32sMission phase: %-24s\nImage time: %-28sGain mode: %-29s\n"
           "Edit mode: %-29sScan mode: %-29s\nExposure: %-30sShutter mode: %-25s\n"
           "Instrument: %-28sImage time: %-28s\nImage Note: %-28s",
           "VOYAGER 2", "IO", "CLEAR", "", "1979-07-09T21:20", "", "", "", "0.96 <SECONDS>", "", "",
           "1979-07-09T21:20", "first part second part");
  EXPECT_EQ(c, want);

  // CCSD3Z at byte 0: the grey ramp runs from white to black.
  Record inv;
  ASSERT_EQ(load(pdsFixed("CCSD3ZF0000100000001", IMAGE_LABELS, data, 8), inv), 1);
  EXPECT_EQ(inv.red[0], 255);
  EXPECT_EQ(inv.red[255], 0);

  // Prefix and suffix bytes around every line.
  std::vector<std::string> labels = IMAGE_LABELS;
  labels.push_back("LINE_PREFIX_BYTES = 2");
  labels.push_back("LINE_SUFFIX_BYTES = 1");
  Record framed;
  ASSERT_EQ(load(pdsFixed("NJPL1I00PDS", labels, "pp\x01\x02\x03\x04s" "pp\x05\x06\x07\x08s" "pp\x09\x0a\x0b\x0cs"),
                 framed),
            1);
  for (int i = 0; i < 12; i++) EXPECT_EQ(framed.pixels[i], i + 1);
  EXPECT_EQ(failText(pdsFixed("NJPL1I00PDS", labels, "pp\x01\x02\x03\x04s" "pp\x05\x06\x07\x08s" "pp\x09")),
            "LoadPDS: unexpected EOF reading line 2");
}

// Label lines and records longer than the label buffer are cut, values
// longer than their fields too.
TEST_F(PdsTest, LongLinesAreCut) {
  std::vector<std::string> labels = IMAGE_LABELS;
  labels[5] = "TARGET_NAME = " + std::string(30000, 'T');
  labels[2] = "LABEL_RECORDS = 600";
  std::string file = "NJPL1I00PDS\r\n";
  for (const std::string &l : labels) file += l + "\r\n";
  file += "END\r\n";
  file.resize(64 * 600, ' ');
  file += std::string(12, '\x07');
  Record rec;
  ASSERT_EQ(load(file, rec), 1);
  ASSERT_NE(rec.comment, nullptr);
  EXPECT_NE(std::string(rec.comment).find("Target: " + std::string(55, 'T') + "\n"), std::string::npos);

  // A variable-length record of 65,534 bytes.
  standIn(std::string(12, '\x05'), 0);
  std::vector<std::string> vlabels = {"RECORD_TYPE = VARIABLE_LENGTH", "RECORD_BYTES = 64", "LABEL_RECORDS = 8",
                                      "NOTE = \"" + std::string(65000, 'n') + "\"", "IMAGE_LINES = 3",
                                      "LINE_SAMPLES = 4", "SAMPLE_BITS = 8"};
  Record big;
  ASSERT_EQ(load(pdsVariable("NJPL1I00PDS", vlabels), big), 1);
  EXPECT_EQ(big.pixels[0], 5);
}

// Compressed files: how "vdcomp" is run (a stand-in from the PATH when the
// run time's own is not there): the path as one argument, its output read
// and removed on every outcome.
TEST_F(PdsTest, CompressedThroughVdcompTable) {
  std::vector<std::string> labels = {"RECORD_TYPE = VARIABLE_LENGTH", "RECORD_BYTES = 836", "LABEL_RECORDS = 3",
                                     "IMAGE_LINES = 2", "LINE_SAMPLES = 3", "SAMPLE_BITS = 8",
                                     "SPACECRAFT_NAME = VOYAGER_1"};
  std::string raw = "\x10\x20\x30\x40\x50\x60";
  struct Case {
    const char *name, *file, *magic;
    int status;
    int ok;
    int ramp0;
  } cases[] = {
      {"NJPL1I00PDS at byte 2", "c1.imq", "NJPL1I00PDS", 0, 1, 0},
      {"CCSD3Z at byte 2: white to black", "c2.imq", "CCSD3ZF0000100000001", 0, 1, 255},
      {"blanks, quotes and a semicolon in the name", "pic ture \"it's\"; rm -rf x.imq", "NJPL1I00PDS", 0, 1, 0},
      {"the decompressor fails", "bad.imq", "NJPL1I00PDS", 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    standIn(raw, c.status);
    std::string path = save(c.file, pdsVariable(c.magic, labels));
    Record rec;
    ASSERT_EQ(LoadPDS(path.c_str(), &rec), c.ok);
    EXPECT_EQ(testkit::read_file(tools.file("args")), path + "\n-\n4\n");
    EXPECT_EQ(tempsLeft(), 0);
    if (!c.ok) continue;
    EXPECT_EQ(rec.width, 3);
    EXPECT_EQ(rec.pixels[5], 0x60);
    EXPECT_EQ(rec.red[0], c.ramp0);
    EXPECT_EQ(std::string(rec.shortDesc), "3x2 PDS (Huffman). ");
    EXPECT_NE(std::string(rec.fullDesc).find("PDS, 8 bits per pixel, Huffman-encoded. ("), std::string::npos);
  }
  // Output shorter than the picture; no decompressor at all.
  standIn("\x01", 0);
  EXPECT_EQ(failText(pdsVariable("NJPL1I00PDS", labels)), "LoadPDS: error reading image data");
  EXPECT_EQ(tempsLeft(), 0);
  setenv("PATH", tools.file("nowhere").c_str(), 1);
  EXPECT_EQ(failText(pdsVariable("NJPL1I00PDS", labels)), "Unable to de-Huffmanize '" + dir.file("t.img") + "'.");
  EXPECT_EQ(tempsLeft(), 0);
}

// A 4 x 4 picture worked by hand. Differences (previous minus this sample)
// 0 six times, -1 four times, +1 and -2 once: entries 255, 254, 256 and
// 253. Joining 253 and 256 (2), then that and 254 (6, ahead of 255's 6),
// then that and 255 gives the codes 255 "1", 254 "01", 256 "001", 253
// "000" (a set bit to the left); each line is its first sample and its
// codes packed from the top bit.
const unsigned char HAND_PIXELS[16] = {10, 10, 12, 12, 10, 11, 11, 10, 20, 20, 20, 20, 5, 6, 7, 8};
const char *const HAND_LINES[4] = {"\x0a\x88", "\x0a\x64", "\x14\xe0", "\x05\x54"};

TEST_F(PdsTest, HuffmanCodesWorkedByHand) {
  std::vector<unsigned char> px(HAND_PIXELS, HAND_PIXELS + 16);
  std::vector<std::uint32_t> hist = pdswriter::histogram(px, 4, 4);
  EXPECT_EQ(hist[253], 1u);
  EXPECT_EQ(hist[254], 4u);
  EXPECT_EQ(hist[255], 6u);
  EXPECT_EQ(hist[256], 1u);

  // The writer's codes and lines.
  std::vector<std::string> code = pdswriter::codes(hist);
  EXPECT_EQ(code[253], "000");
  EXPECT_EQ(code[254], "01");
  EXPECT_EQ(code[255], "1");
  EXPECT_EQ(code[256], "001");
  for (int y = 0; y < 4; y++) EXPECT_EQ(pdswriter::line(&px[static_cast<size_t>(y) * 4], 4, code), std::string(HAND_LINES[y], 2)) << y;

  // The decoder's tree: the same codes, walked from the root.
  PdsHuffTree tree = PDShuffTree(hist.data());
  auto walk = [&](const std::string &bits) {
    int at = tree.root;
    for (char b : bits) at = b == '1' ? tree.nodes[static_cast<size_t>(at)].left : tree.nodes[static_cast<size_t>(at)].right;
    return tree.nodes[static_cast<size_t>(at)].item;
  };
  EXPECT_EQ(walk("000"), 253);
  EXPECT_EQ(walk("01"), 254);
  EXPECT_EQ(walk("1"), 255);
  EXPECT_EQ(walk("001"), 256);

  // The decoder on a file made of the hand-worked lines.
  std::string handFile = pdswriter::file(px, 4, 4);
  std::string lines;
  for (const char *l : HAND_LINES) lines += pdswriter::record(std::string(l, 2));
  ASSERT_EQ(handFile.substr(handFile.size() - lines.size()), lines);
  FILE *in = fmemopen(handFile.data(), handFile.size(), "r");
  char *outBuf = nullptr;
  size_t outLen = 0;
  FILE *out = open_memstream(&outBuf, &outLen);
  std::string why;
  EXPECT_TRUE(PDShuffDecode(in, out, &why)) << why;
  fclose(in);
  fclose(out);
  EXPECT_EQ(std::string(outBuf, outLen), std::string(reinterpret_cast<const char *>(HAND_PIXELS), 16));
  free(outBuf);
}

// Our own "vdcomp" on the test writer's files: its output is the picture
// byte for byte, and the reader loads the picture.
TEST_F(PdsTest, CompressedFilesOfTheTestWriter) {
  Picture grey = pvtest::colourPicture(37, 23, 256, 8);
  std::vector<unsigned char> px;
  for (size_t i = 0; i < grey.rgb.size(); i += 3) px.push_back(grey.rgb[i]);
  std::vector<unsigned char> flat(12, 77), one = {200, 3, 4};
  struct Case {
    const char *name;
    const std::vector<unsigned char> *px;
    int w, h;
    std::string sfdu;
    int recordBytes;
    int ramp0;
  } cases[] = {
      {"NJPL1I00PDS", &px, 37, 23, "NJPL1I00PDS1 = SFDU_LABEL", 836, 0},
      {"CCSD3ZF: white to black", &px, 37, 23, "CCSD3ZF0000100000001NJPL3IF0PDS200000001 = SFDU_LABEL", 1024, 255},
      {"one difference only", &flat, 4, 3, "NJPL1I00PDS1 = SFDU_LABEL", 836, 0},
      {"one sample a line: no differences", &one, 1, 3, "NJPL1I00PDS1 = SFDU_LABEL", 836, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    pdswriter::Options o;
    o.sfdu = c.sfdu;
    o.recordBytes = c.recordBytes;
    std::string path = save("c.imq", pdswriter::file(*c.px, c.w, c.h, o));
    testkit::RunResult r = testkit::run({pdsDecompressor, path, "-", "4"}, "", {}, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.px->begin(), c.px->end()));

    Record rec;
    ASSERT_EQ(LoadPDS(path.c_str(), &rec), 1);
    ASSERT_EQ(rec.width, c.w);
    ASSERT_EQ(rec.height, c.h);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec.pixels), static_cast<size_t>(c.w * c.h)),
              std::string(c.px->begin(), c.px->end()));
    EXPECT_EQ(rec.red[0], c.ramp0);
    EXPECT_EQ(tempsLeft(), 0);
  }
}

// Malformed compressed files are refused by "vdcomp" with status 1 and a
// reason, and the reader fails cleanly.
TEST_F(PdsTest, MalformedCompressedFilesAreRefused) {
  std::vector<unsigned char> px(HAND_PIXELS, HAND_PIXELS + 16);
  std::string good = pdswriter::file(px, 4, 4);
  auto without = [&](const std::string &label) {
    std::string f = good;
    size_t at = f.find(label);
    f.replace(at, label.size(), std::string(label.size(), ' '));
    return f;
  };
  auto lastLineCut = [&]() {
    std::string f = good;
    f[f.size() - 4] = 1;  // the last record says it holds one byte of its two
    return f;
  };
  struct Case {
    const char *name;
    std::string file;
    const char *why;
  } cases[] = {
      {"not PDS", std::string("\x05\x00hello\x00", 8), "not a compressed PDS file"},
      {"no END", good.substr(0, good.find("END\0") - 2), "the labels have no END"},
      {"no histogram pointer", without("^ENCODING_HISTOGRAM"), "no ^ENCODING_HISTOGRAM pointer"},
      {"no image pointer", without("^IMAGE ="), "no ^IMAGE pointer"},
      {"no line count", without(" LINES = 4"), "no LINES or LINE_SAMPLES"},
      {"file ends in the histogram", good.substr(0, good.find("END\0") + 600), "the file ends inside the histogram"},
      {"a line cut short", lastLineCut(), "line 3 is cut short"},
      {"lines missing", good.substr(0, good.size() - 4), "the file ends at line 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = save("bad.imq", c.file);
    testkit::RunResult r = testkit::run({pdsDecompressor, path, "-", "4"}, "", {}, 60);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    Record rec;
    EXPECT_EQ(LoadPDS(path.c_str(), &rec), 0);
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(tempsLeft(), 0);
  }
  testkit::RunResult usage = testkit::run({pdsDecompressor, "x", "out.img", "4"}, "", {}, 60);
  EXPECT_EQ(usage.status, 2);
}

// The stretch: threshold a ten-thousandth of the samples; the cuts are the
// first values from either end whose running count exceeds it.
TEST_F(PdsTest, SixteenBitStretchAndSideFiles) {
  std::vector<int> v;
  v.insert(v.end(), 30, 10);
  v.insert(v.end(), 9940, 1000);
  v.insert(v.end(), 30, 60000);
  std::string file = vicar("FORMAT='HALF' NL=100 NS=100", le16(v));
  Record rec;
  ASSERT_EQ(load(file, rec), 1);
  EXPECT_EQ(rec.width, 100);
  EXPECT_EQ(rec.pixels[0], 1);
  EXPECT_EQ(rec.pixels[100], 5);
  EXPECT_EQ(rec.pixels[9999], 255);

  // One value everywhere: the cuts coincide and it takes the middle grey.
  Record flat;
  ASSERT_EQ(load(vicar("FORMAT='HALF' NL=2 NS=2", le16({500, 500, 500, 500})), flat), 1);
  EXPECT_EQ(flat.pixels[0], 128);

  // hist.tab beside the picture gives the counts: here 100 and 200 hold
  // everything, so 150 lies halfway.
  std::string hist(65536 * 4, '\0');
  hist[100 * 4] = 50;
  hist[200 * 4] = 50;
  save("hist.tab", hist);
  Record tab;
  ASSERT_EQ(load(vicar("FORMAT='HALF' NL=1 NS=3", le16({150, 10, 60000})), tab), 1);
  EXPECT_EQ(tab.pixels[0], 1 + 50 * 254 / 100);
  EXPECT_EQ(tab.pixels[1], 0);
  EXPECT_EQ(tab.pixels[2], 255);
  // A short table is ignored.
  save("hist.tab", hist.substr(0, 1000));
  Record own;
  ASSERT_EQ(load(vicar("FORMAT='HALF' NL=1 NS=3", le16({150, 10, 60000})), own), 1);
  EXPECT_EQ(own.pixels[0], 1 + 140 * 254 / 59990);
  unlink(dir.file("hist.tab").c_str());

  // palette.tab: comment and blank lines skipped (they count toward the
  // 256 lines), entries set, full colour once a colour is not grey.
  save("palette.tab", "# index r g b\n\n  1 10 20 30\n 2 5 5 5\n300 1 1 1\n");
  Record pal;
  ASSERT_EQ(load(vicar("FORMAT='BYTE' NL=1 NS=2", "\x01\x02"), pal), 1);
  EXPECT_EQ(pal.at(0, 0), (Rgb{10, 20, 30}));
  EXPECT_EQ(pal.at(1, 0), (Rgb{5, 5, 5}));
  EXPECT_EQ(pal.colorType, PV_FULLCOLOR);
  EXPECT_EQ(pal.normw, 0);  // set only with the grey ramp
}

TEST_F(PdsTest, TruncationAtEveryOffset) {
  std::string files[] = {vicar("FORMAT='HALF' NL=2 NS=3 NBB=1", "p" + le16({1, 2, 3}) + "q" + le16({4, 5, 6}), 80),
                         pdsFixed("NJPL1I00PDS", IMAGE_LABELS, "abcdefghijkl", 8)};
  for (const std::string &f : files)
    for (size_t cut = 0; cut < f.size(); cut++) {
      Record rec;
      int ok = PVreadFile(save("cut.img", f.substr(0, cut)).c_str(), &rec);
      EXPECT_EQ(ok, 0) << cut;
      EXPECT_EQ(rec.pixels, nullptr) << cut;
      EXPECT_EQ(tempsLeft(), 0) << cut;
    }
}

}  // namespace
