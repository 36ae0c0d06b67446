// FITS reader: pamtofits and ImageMagick files against their source (min-max
// scaling of the stored values: BSCALE and BZERO are not applied), cards and
// header faults written here, three-dimensional files and their page files,
// short data parts and truncation at every offset.
#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "tests/lib/Pv/pvtest.h"

// Files created in page directories ("pvpg..."), counted by standing in
// for the C library's open: the page files a load writes, even those it
// removes again before it returns.
static int pageFilesCreated;
extern "C" int open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  using Open = int (*)(const char *, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  if ((flags & O_CREAT) && strstr(path, "pvpg")) ++pageFilesCreated;
  return real(path, flags, mode);
}

namespace {

using pvtest::Picture;
using pvtest::Record;
using pvtest::tool;
using testkit::TempDir;
using testkit::write_file;

// ---- a small FITS writer

std::string card(const std::string &key, const std::string &value = "", bool isValue = true) {
  std::string c = key;
  c.resize(8, ' ');
  if (isValue) {
    c += "= ";
    std::string v = value;
    if (v.size() < 20) v = std::string(20 - v.size(), ' ') + v;  // right-justified to column 30
    c += v;
  } else {
    c += value;
  }
  c.resize(80, ' ');
  return c;
}

std::string header(int bitpix, const std::vector<long> &axes, const std::vector<std::string> &extra = {}) {
  std::string h = card("SIMPLE", "T") + card("BITPIX", std::to_string(bitpix)) +
                  card("NAXIS", std::to_string(axes.size()));
  for (size_t i = 0; i < axes.size(); i++) h += card("NAXIS" + std::to_string(i + 1), std::to_string(axes[i]));
  for (const std::string &e : extra) h += e;
  h += card("END", "", false);
  h.resize((h.size() + 2879) / 2880 * 2880, ' ');
  return h;
}

std::string pad(std::string data) {
  data.resize((data.size() + 2879) / 2880 * 2880, '\0');
  return data;
}

std::string be16(const std::vector<int> &v) {
  std::string s;
  for (int x : v) s += {static_cast<char>((x >> 8) & 255), static_cast<char>(x & 255)};
  return s;
}

class FitsTest : public ::testing::Test {
 protected:
  // The page files' base name must fit the record's 64 bytes, which a
  // temporary directory deep in a checkout may not leave room for: the
  // pages go to the test's directory by a short relative name.
  void SetUp() override {
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(temps.path().c_str()), 0);
    snprintf(tmpdir, sizeof tmpdir, "%s", ".");
  }
  void TearDown() override {
    tmpdir[0] = '\0';
    EXPECT_EQ(chdir(cwd), 0);
  }
  char cwd[4096] = "";
  std::string save(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  int load(const std::string &bytes, Record &rec, int quick = 0) {
    return LoadFITS(save("t.fits", bytes).c_str(), &rec, quick);
  }
  // Entries of the temporary directory.
  int tempsLeft() {
    int n = 0;
    if (DIR *d = opendir(temps.path().c_str())) {
      while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) n++;
      closedir(d);
    }
    return n;
  }
  TempDir dir, temps;
};

// Rows are stored bottom first.
Picture greyPic(int w, int h, unsigned seed) {
  Picture p = pvtest::colourPicture(w, h, 256, seed);
  for (size_t i = 0; i < p.rgb.size(); i += 3) p.rgb[i + 1] = p.rgb[i + 2] = p.rgb[i];
  p.rgb[0] = p.rgb[1] = p.rgb[2] = 0;  // the full range, so that scaling keeps 8-bit values
  p.rgb[3] = p.rgb[4] = p.rgb[5] = 255;
  return p;
}
std::string pgmOf(const Picture &p) {
  std::string s = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  for (size_t i = 0; i < p.rgb.size(); i += 3) s += static_cast<char>(p.rgb[i]);
  return s;
}

// What the Part makes of a file's stored samples: min-max scaling (16-bit
// and floating point in their own precision), BSCALE and BZERO not applied,
// the file's last row on top.
Picture scaledAsStored(const std::string &file) {
  auto value = [&](const char *key) {
    for (size_t c = 0; c + 80 <= file.size(); c += 80)
      if (file.compare(c, 8, std::string(key) + std::string(8 - strlen(key), ' ')) == 0)
        return std::stol(file.substr(c + 10, 20));
    return 0L;
  };
  int bitpix = static_cast<int>(value("BITPIX"));
  int w = static_cast<int>(value("NAXIS1")), h = static_cast<int>(value("NAXIS2"));
  size_t end = 0;
  while (file.compare(end, 8, "END     ") != 0) end += 80;
  size_t at = (end / 2880 + 1) * 2880;
  int size = std::abs(bitpix) / 8;
  std::vector<double> v;
  for (int i = 0; i < w * h; i++) {
    uint64_t u = 0;
    for (int k = 0; k < size; k++) u = (u << 8) | static_cast<unsigned char>(file[at + i * size + k]);
    if (bitpix == 16) v.push_back(static_cast<int16_t>(u));
    else if (bitpix == -32) {
      uint32_t b = static_cast<uint32_t>(u);
      float f;
      memcpy(&f, &b, 4);
      v.push_back(f);
    } else {
      double d;
      memcpy(&d, &u, 8);
      v.push_back(d);
    }
  }
  double lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  Picture p;
  p.w = w, p.h = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int i = 0; i < w * h; i++) {
    int b;
    if (bitpix == 16) b = static_cast<int>(static_cast<float>(v[i] - lo) * (255.0f / static_cast<float>(hi - lo)));
    else if (bitpix == -32)
      b = static_cast<int>((static_cast<float>(v[i]) - static_cast<float>(lo)) *
                           (255.0f / (static_cast<float>(hi) - static_cast<float>(lo))));
    else b = static_cast<int>((v[i] - lo) * (255.0 / (hi - lo)));
    int y = h - 1 - i / w, x = i % w;
    for (int c = 0; c < 3; c++) p.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(b);
  }
  return p;
}

TEST_F(FitsTest, WritersFilesAgainstTheirSourceTable) {
  Picture src = greyPic(37, 23, 5);
  std::string pgm = save("s.pgm", pgmOf(src));
  struct Case {
    const char *name;
    std::vector<std::string> writer;
    int bitpix;
    bool flip;
  } cases[] = {
      // pamtofits stores the top row first (fitstopnm reads it back so);
      // the Part takes a file's last row as the top, as ImageMagick writes
      // them, so pamtofits's pictures come out upside down here.
      {"pamtofits 8 bits", {"pamtofits", pgm}, 8, true},
      {"ImageMagick 8 bits", {"/usr/bin/convert", pgm, "FITS:-"}, 8, false},
      {"ImageMagick 16 bits", {"/usr/bin/convert", pgm, "-depth", "16", "FITS:-"}, 16, false},
      {"ImageMagick 32-bit floating point",
       {"/usr/bin/convert", pgm, "-define", "quantum:format=floating-point", "-depth", "32", "FITS:-"}, -32, false},
      {"ImageMagick 64-bit floating point",
       {"/usr/bin/convert", pgm, "-define", "quantum:format=floating-point", "-depth", "64", "FITS:-"}, -64, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    std::string bytes = tool(c.writer);
    ASSERT_EQ(load(bytes, rec), 1);
    Picture want = src;
    if (c.flip) {
      size_t row = static_cast<size_t>(src.w) * 3;
      for (int y = 0; y < src.h; y++) memcpy(&want.rgb[y * row], &src.rgb[(src.h - 1 - y) * row], row);
    }
    if (c.bitpix != 8) {
      want = scaledAsStored(bytes);
      // Min-max scaling of a 0..255 picture keeps every level within one.
      for (size_t i = 0; i < want.rgb.size(); i++) ASSERT_LE(std::abs(want.rgb[i] - src.rgb[i]), 1) << i;
    }
    pvtest::expectSame(rec, want);
    EXPECT_EQ(std::string(rec.fullDesc), "FITS, bitpix: " + std::to_string(c.bitpix));
    EXPECT_EQ(std::string(rec.shortDesc), "37x23 FITS.");
    EXPECT_EQ(rec.colorType, PV_GREYSCALE);
    EXPECT_EQ(rec.saveFormat, PVS_FITS);
    EXPECT_EQ(rec.pageCount, 0);  // the reader leaves the pipeline's preset
  }
}

TEST_F(FitsTest, ScalingTable) {
  struct Case {
    const char *name;
    int bitpix;
    std::string data;
    std::vector<int> want;  // bytes in file order (one row)
  } cases[] = {
      {"16 bits -100, 0, 100", 16, be16({-100, 0, 100}), {0, 127, 255}},
      {"16 bits all equal", 16, be16({7, 7, 7}), {0, 0, 0}},
      {"8 bits all equal as they stand", 8, "\x09\x09\x09", {9, 9, 9}},
      {"32 bits", 32, std::string("\x80\0\0\0" "\0\0\0\0" "\x7f\xff\xff\xff", 12), {0, 127, 255}},
      {"32 bits all equal", 32, std::string("\0\0\0\5\0\0\0\5\0\0\0\5", 12), {0, 0, 0}},
      {"64 bits scaled like 32", 64,
       std::string("\xff\xff\xff\xff\xff\xff\xff\x9c" "\0\0\0\0\0\0\0\0" "\0\0\0\0\0\0\0\x64", 24), {0, 127, 255}},
      {"64 bits all equal", 64, std::string(24, '\1'), {0, 0, 0}},
      {"32-bit floats", -32, std::string("\xc0\0\0\0" "\0\0\0\0" "\x40\0\0\0", 12), {0, 127, 255}},
      {"64-bit floats", -64, std::string("\xc0\0\0\0\0\0\0\0" "\0\0\0\0\0\0\0\0" "\x40\0\0\0\0\0\0\0", 24),
       {0, 127, 255}},
      // The largest exponents decode past the float range: the span is
      // infinite, every byte 0, and no NaN reaches a conversion.
      {"floats of every exponent", -32, std::string("\x7f\xff\xff\xff" "\0\0\0\0" "\xff\x80\0\0", 12),
       {0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Record rec;
    ASSERT_EQ(load(header(c.bitpix, {3, 1}) + pad(c.data), rec), 1);
    for (int x = 0; x < 3; x++) EXPECT_EQ(rec.pixels[x], c.want[static_cast<size_t>(x)]) << x;
  }
}

TEST_F(FitsTest, HeaderFaultsTable) {
  std::string data = pad(std::string(4, '\1'));
  auto withCard = [&](int index, const std::string &c) {
    std::string h = header(8, {2, 2});
    h.replace(static_cast<size_t>(index) * 80, 80, c);
    return h + data;
  };
  struct Case {
    const char *name;
    std::string file;
    const char *text;
  } cases[] = {
      {"BITPIX 12", header(12, {2, 2}) + data, "Bad BITPIX value in FITS file"},
      {"NAXIS 1", header(8, {4}) + data, "FITS file has fewer than two dimensions"},
      {"NAXIS 0", header(8, {}) + data, "FITS file does not contain an image"},
      {"SIMPLE F", withCard(0, card("SIMPLE", "F")), "Not a SIMPLE FITS file"},
      {"SIMPLE not at column 30", withCard(0, card("SIMPLE", "T   ")), "Keyword has bad logical value in FITS file"},
      {"integer after column 30", withCard(3, card("NAXIS1", "", false).replace(10, 22, std::string(21, ' ') + "2")),
       "Keyword has bad integer value in FITS file"},
      {"NAXIS2 missing", withCard(4, card("NAXIS3", "2")), "Keyword NAXIS2 not found in FITS file"},
      {"no value", withCard(3, card("NAXIS1", "", false)), "FITS file has missing keyword value"},
      {"negative axis", withCard(3, card("NAXIS1", "-2")), "Bad NAXISn value in FITS file"},
      {"fourth axis of 2", header(8, {2, 2, 1, 2}) + data, "FITS file has more than three dimensions"},
      {"no END", std::string(header(8, {2, 2}), 0, 2880).replace(5 * 80, 80, card("HISTORY", "x", false)),
       "Unexpected eof in FITS file"},
      // Data that stops before the last block the image needs (a data part
      // inside one block is complete even when empty).
      {"no data", header(8, {3000, 1}), "Unexpected EOF reading FITS file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DEBUG = 1;
    SetISTR(1, nullptr);
    Record rec;
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(c.file, rec), 0);
    testing::internal::GetCapturedStdout();
    DEBUG = 0;
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(rec.comment, nullptr);
    EXPECT_EQ(std::string(GetISTR(1)), c.text);
  }
  // A value that begins before column 30 and runs past it is read as far
  // as column 30.
  Record rec;
  std::string c = card("NAXIS1", "", false);
  c.replace(10, 21, std::string(18, ' ') + "299");
  ASSERT_EQ(load(withCard(3, c), rec), 1);
  EXPECT_EQ(rec.width, 29);
}

TEST_F(FitsTest, CommentsAndAxes) {
  Record rec;
  std::string f = header(8, {2, 1, 1}, {card("COMMENT", "a", false), card("HISTORY", "   ", false),
                                          card("COMMENT", "b", false)}) + pad("\1\2");
  ASSERT_EQ(load(f, rec), 1);
  ASSERT_NE(rec.comment, nullptr);
  EXPECT_EQ(std::string(rec.comment), "a\nb\n");
  EXPECT_EQ(rec.pageCount, 0);  // NAXIS3 = 1: one picture, no page files
  EXPECT_EQ(tempsLeft(), 0);

  // Four axes, the fourth of length 1: three-dimensional.
  Record four;
  ASSERT_EQ(load(header(8, {2, 1, 2, 1}) + pad("\1\2\3\4"), four), 1);
  EXPECT_EQ(four.pageCount, 2);
  KillPageFiles(four.pageBase, four.pageCount);
  EXPECT_EQ(tempsLeft(), 0);
}

// Five planes: the picture is plane 1, pages 1 to 5 read back as two-
// dimensional files; a file cut in its third plane gives three pages, the
// missing part 128.
TEST_F(FitsTest, ThreeDimensionsPageByPage) {
  // Planes of 1,800 bytes: five take four blocks, so a cut in the third
  // plane is not inside the last block.
  const int w = 60, h = 30, planes = 5;
  auto val = [&](int p, int i) { return (p * 40 + i * 7) % 251; };
  std::string data;
  for (int p = 0; p < planes; p++)
    for (int i = 0; i < w * h; i++) data += static_cast<char>(val(p, i));
  std::string file = header(8, {w, h, planes}, {card("COMMENT", "five planes", false)}) + pad(data);
  Record rec;
  ASSERT_EQ(load(file, rec), 1);
  ASSERT_EQ(rec.pageCount, planes);
  ASSERT_NE(rec.pageBase[0], '\0');
  EXPECT_EQ(std::string(rec.pageBase).rfind("./pvpg", 0), 0u) << rec.pageBase;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) ASSERT_EQ(rec.pixels[y * w + x], val(0, (h - 1 - y) * w + x));
  for (int p = 1; p <= planes; p++) {
    Record page;
    std::string name = std::string(rec.pageBase) + std::to_string(p);
    ASSERT_EQ(LoadFITS(name.c_str(), &page, 0), 1) << name;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) ASSERT_EQ(page.pixels[y * w + x], val(p - 1, (h - 1 - y) * w + x));
    ASSERT_NE(page.comment, nullptr);
    EXPECT_NE(std::string(page.comment).find("five planes\n"), std::string::npos);
  }
  KillPageFiles(rec.pageBase, rec.pageCount);
  EXPECT_EQ(tempsLeft(), 0);

  Record cut;
  std::string shortFile = header(8, {w, h, planes}) + data.substr(0, 2 * w * h + w * h / 2);
  ASSERT_EQ(load(shortFile, cut), 1);
  ASSERT_EQ(cut.pageCount, 3);
  Record third;
  ASSERT_EQ(LoadFITS((std::string(cut.pageBase) + "3").c_str(), &third, 0), 1);
  // The first half of the third plane's file rows is there, the rest 128.
  for (int x = 0; x < w; x++) {
    EXPECT_EQ(third.pixels[(h - 1) * w + x], val(2, x));
    EXPECT_EQ(third.pixels[x], 128);
  }
  KillPageFiles(cut.pageBase, cut.pageCount);

  // Quick loads read the first plane only and write nothing.
  Record quick;
  ASSERT_EQ(load(file, quick, 1), 1);
  EXPECT_EQ(quick.pageCount, 0);
  EXPECT_EQ(tempsLeft(), 0);

  // Through the pipeline the page files and their directory go after the
  // load.
  Record piped;
  ASSERT_EQ(PVreadFile(save("p.fits", file).c_str(), &piped), 1);
  EXPECT_EQ(piped.pageCount, planes);
  EXPECT_EQ(tempsLeft(), 0);
}

// A cube of 4 x 4 x 100,000 planes (1.6 MB): the load that shows its first
// page writes no page file, and each page the viewer steps to writes that
// page's file alone; the count still offers every plane, and nothing stays.
TEST_F(FitsTest, ACubeOfManyPlanesWritesOnlyThePageShown) {
  const int planes = 100000;
  auto val = [](int p, int i) { return static_cast<unsigned char>((p * 7 + i * 13) & 255); };
  std::string data(16 * static_cast<size_t>(planes), '\0');
  for (int p = 0; p < planes; p++)
    for (int i = 0; i < 16; i++) data[static_cast<size_t>(p) * 16 + i] = static_cast<char>(val(p, i));
  const std::string path = save("cube.fits", header(8, {4, 4, planes}) + pad(data));

  pageFilesCreated = 0;
  Record first;
  ASSERT_EQ(PVreadFile(path.c_str(), &first), 1);
  EXPECT_EQ(pageFilesCreated, 0);
  EXPECT_EQ(first.pageCount, planes);
  EXPECT_NE(first.pageBase[0], '\0');
  EXPECT_EQ(tempsLeft(), 0);

  for (int page : {1, planes - 1}) {
    pageFilesCreated = 0;
    Record shown;
    ASSERT_EQ(PVreadPage(path.c_str(), page, &shown), 1) << page;
    EXPECT_EQ(pageFilesCreated, 1) << page;
    EXPECT_EQ(shown.pageCount, planes);
    ASSERT_EQ(shown.width, 4);
    ASSERT_EQ(shown.height, 4);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) ASSERT_EQ(shown.pixels[y * 4 + x], val(page, (3 - y) * 4 + x)) << page;
    EXPECT_EQ(tempsLeft(), 0) << page;
  }
}

// A viewer killed while it showed a paged picture leaves its page
// directory: the next paged load removes it, with its pages, and leaves
// those of a process that still runs.
TEST_F(FitsTest, PagesOfAKilledViewerGoWithTheNextPagedLoad) {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string left = "pvpg" + std::to_string(gone) + ".0", alive = "pvpg1.0";
  for (const std::string &d : {left, alive}) {
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    write_file(d + "/p1", "page one");
    write_file(d + "/p2", "page two");
  }
  Record rec;
  ASSERT_EQ(load(header(8, {2, 1, 3}) + pad("\1\2\3\4\5\6"), rec), 1);
  ASSERT_EQ(rec.pageCount, 3);
  struct stat st;
  EXPECT_NE(stat(left.c_str(), &st), 0) << "the killed viewer's pages stay";
  EXPECT_EQ(stat((alive + "/p2").c_str(), &st), 0) << "a running process's pages went";
  KillPageFiles(rec.pageBase, rec.pageCount);
  for (const char *p : {"/p1", "/p2"}) unlink((alive + p).c_str());
  rmdir(alive.c_str());
  EXPECT_EQ(tempsLeft(), 0);
}

// A data part that stops inside its last block loads whole, the missing
// samples 0 before scaling.
TEST_F(FitsTest, ShortLastBlockLoadsWhole) {
  std::vector<int> v(2000, 1000);
  v[0] = -1000;
  std::string data = be16(v);  // 4000 bytes: two blocks
  Record rec;
  ASSERT_EQ(load(header(16, {1000, 2}) + data.substr(0, 3000), rec), 1);
  // Stored rows bottom first: file row 1 (elements 1000..1999) is row 0.
  EXPECT_EQ(rec.pixels[1000], 0);    // -1000
  EXPECT_EQ(rec.pixels[1001], 255);  // 1000
  EXPECT_EQ(rec.pixels[999], 127);   // element 1999, past the end: 0
}

// A temporary directory whose name leaves the 64-byte page name no room:
// the pages go to /tmp, and are removed from there as from anywhere.
TEST_F(FitsTest, LongTemporaryDirectoryPutsThePagesInTmp) {
  std::string deep = temps.path() + "/" + std::string(60, 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  snprintf(tmpdir, sizeof tmpdir, "%s", deep.c_str());
  Record rec;
  ASSERT_EQ(load(header(8, {2, 1, 3}) + pad("\1\2\3\4\5\6"), rec), 1);
  EXPECT_EQ(rec.pageCount, 3);
  const std::string base = rec.pageBase;
  EXPECT_EQ(base.rfind("/tmp/pvpg", 0), 0u) << base;
  KillPageFiles(rec.pageBase, rec.pageCount);
  struct stat st;
  EXPECT_NE(stat(base.substr(0, base.rfind('/')).c_str(), &st), 0) << "the page directory stays";
  rmdir(deep.c_str());
  EXPECT_EQ(tempsLeft(), 0);
}

TEST_F(FitsTest, TruncationAtEveryOffset) {
  std::string data;
  for (int i = 0; i < 3 * 4 * 2; i++) data += be16({i * 300 - 3000});
  std::string file = header(16, {3, 4, 2}, {card("COMMENT", "c", false)}) + pad(data);
  for (size_t cut = 0; cut < file.size(); cut += (cut < 2900 ? 1 : 7)) {
    Record rec;
    int ok = PVreadFile(save("cut.fits", file.substr(0, cut)).c_str(), &rec);
    EXPECT_EQ(ok, cut >= 2880 ? 1 : 0) << cut;  // the data part lies inside one block
    if (!ok) { EXPECT_EQ(rec.pixels, nullptr) << cut; }
    EXPECT_EQ(tempsLeft(), 0) << cut;
  }
}

}  // namespace
