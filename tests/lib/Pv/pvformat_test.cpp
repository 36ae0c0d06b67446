// Format detection by the first 30 bytes, and decompression of files written
// by compress.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using testkit::TempDir;
using testkit::write_file;

// Detection looks at 30 bytes, so a short head is filled with zeros to that length. A head of
// exactly 30 stays as it is: the FITS one has its T as the last of the 30 bytes, and a shorter
// read would miss it.
std::string padded(std::string head) {
  head.resize(30, '\0');
  return head;
}

// Appends one char at a time so that zero bytes inside a head are kept. A string literal turned
// into a std::string would end at the first of them, which the Targa, XWD and IFF heads could not
// survive.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Near misses stand beside the heads that must match: P0 and P7 around the PBM digits, GIF88a
// between the two GIF versions, PCX version 6 after 5. The second Sun head is the first with the
// top bit of each byte cleared (0xa6 becomes 0x26, 0x95 becomes 0x15).
TEST(ReadFileType, MagicTable) {
  TempDir dir;
  std::string sun1 = bytes({0x59, 0xa6, 0x6a, 0x95}), sun2 = bytes({0x59, 0x26, 0x6a, 0x15});
  struct Case {
    const char *name;
    std::string head;
    int code;
  } cases[] = {
      {"GIF87a", padded("GIF87a"), PVF_GIF},
      {"GIF89a", padded("GIF89a"), PVF_GIF},
      {"GIF88a", padded("GIF88a"), PVF_UNKNOWN},
      {"VIEW", padded("VIEW"), PVF_PM},
      {"WEIV", padded("WEIV"), PVF_PM},
      {"P1", padded("P1"), PVF_PBM},
      {"P6", padded("P6"), PVF_PBM},
      {"P7", padded("P7"), PVF_UNKNOWN},
      {"P0", padded("P0"), PVF_UNKNOWN},
      {"XPM before XBM", padded("/* XPM */"), PVF_XPM},
      {"#define", padded("#define x_width 1"), PVF_XBM},
      {"any /* text", padded("/* hello"), PVF_XBM},
      {"Sun raster", padded(sun1), PVF_SUNRAS},
      {"Sun raster, top bits cleared", padded(sun2), PVF_SUNRAS},
      {"BMP", padded("BM"), PVF_BMP},
      {"Utah RLE", padded(bytes({0x52, 0xcc})), PVF_UTAHRLE},
      {"IRIS", padded(bytes({0x01, 0xda})), PVF_IRIS},
      {"IRIS swapped", padded(bytes({0xda, 0x01})), PVF_IRIS},
      {"compress", padded(bytes({0x1f, 0x9d, 0x90})), PVF_COMPRESS},
      {"PCX version 5", padded(bytes({0x0a, 0x05})), PVF_PCX},
      {"PCX version 6", padded(bytes({0x0a, 0x06})), PVF_UNKNOWN},
      {"IFF ILBM", padded("FORM" + bytes({0, 0, 1, 0}) + "ILBM"), PVF_IFF},
      {"IFF not ILBM", padded("FORM" + bytes({0, 0, 1, 0}) + "8SVX"), PVF_UNKNOWN},
      {"Targa", padded(bytes({0, 0, 2, 0, 0, 0, 0, 0})), PVF_TARGA},
      {"XWD", padded(bytes({0, 0, 0, 100, 0, 0, 0, 7})), PVF_XWD},
      {"FITS", padded("SIMPLE  =                    T"), PVF_FITS},
      {"FITS without T", padded("SIMPLE  =                    F"), PVF_UNKNOWN},
      {"JPEG", padded(bytes({0xff, 0xd8, 0xff, 0xe0})), PVF_JFIF},
      {"TIFF II", padded("II*"), PVF_TIFF},
      {"TIFF MM", padded("MM" + bytes({0, 42})), PVF_TIFF},
      {"PDS NJPL1I00", padded("NJPL1I00"), PVF_PDSVICAR},
      {"PDS at 2", padded("xxNJPL1I"), PVF_PDSVICAR},
      {"PDS CCSD3ZF", padded("CCSD3ZF"), PVF_PDSVICAR},
      {"PDS CCSD3Z at 2", padded("xxCCSD3Z"), PVF_PDSVICAR},
      {"VICAR", padded("LBLSIZE="), PVF_PDSVICAR},
      {"nothing", padded("hello world, nothing here"), PVF_UNKNOWN},
      {"29 bytes of GIF89a", std::string("GIF89a") + std::string(23, '\0'), PVF_UNKNOWN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("f");
    // The same name is rewritten for each case, so the answer can come only from the content.
    write_file(path, c.head);
    EXPECT_EQ(ReadFileType(path.c_str()), c.code);
  }
  // A file that cannot be opened is PVF_ERROR, while one that opens but is a byte too short, the
  // last case above, is PVF_UNKNOWN.
  EXPECT_EQ(ReadFileType(dir.file("missing").c_str()), PVF_ERROR);
  EXPECT_EQ(ReadFileType(nullptr), PVF_ERROR);
}

// The inputs live in dir and the decompressed files go to work, so that counting the entries of
// work shows exactly what a call left behind.
class Uncompress : public ::testing::Test {
 protected:
  // tmpdir is a global buffer that UncompressFile reads, so it has to be set before each test and
  // emptied afterwards, when work goes away.
  void SetUp() override { snprintf(tmpdir, sizeof tmpdir, "%s", work.path().c_str()); }
  void TearDown() override { tmpdir[0] = '\0'; }
  // The temporary directory holds nothing but what the test put there.
  size_t tmpCount() {
    size_t n = 0;
    for (auto &e : std::filesystem::directory_iterator(work.path())) (void)e, n++;
    return n;
  }
  TempDir dir, work;
  // What a failing decompression prints at a debug level: the failure's
  // text only when the level is set.
  static std::string failureNotice(const std::string &path, int level) {
    // DEBUG is global. It goes back to its old value before the captured text is returned, so a
    // test can call this at several levels in a row.
    const int kept = DEBUG;
    DEBUG = level;
    SetISTR(0, nullptr);
    char out[PV_MAXPATHLEN];
    testing::internal::CaptureStdout();
    EXPECT_EQ(UncompressFile(path.c_str(), out), 0);
    DEBUG = kept;
    return testing::internal::GetCapturedStdout();
  }
};

// A fixed seed gives the same bytes on each run. The unsigned product wraps, and the top eight
// bits are taken because the low bits of such a generator repeat after short periods. An alphabet
// of 256 gives raw bytes; a smaller one gives letters from 'a' on, so 3 gives a, b and c.
std::string sample(size_t n, unsigned seed, int alphabet) {
  std::string s;
  unsigned v = seed;
  for (size_t i = 0; i < n; i++) {
    v = v * 1664525u + 1013904223u;
    s += static_cast<char>(alphabet == 256 ? (v >> 24) : 'a' + (v >> 24) % alphabet);
  }
  return s;
}

// Widths from 9 to 16 bits, text that fills the table and is reset, and
// random bytes.
TEST_F(Uncompress, SameBytesAsCompressWrote) {
  // The run of q's makes the decoder meet codes it has not finished defining: after the first q
  // the next code already stands for "qq".
  std::vector<std::string> inputs = {
      "",
      "x",
      sample(5000, 1, 3),
      sample(300000, 2, 12),
      sample(200000, 3, 256),
      std::string(100000, 'q'),
  };
  std::string in = dir.file("in");
  int k = 0, decoded = 0;
  for (const std::string &data : inputs) {
    write_file(in, data);
    for (const char *bits : {"9", "10", "12", "13", "16"}) {
      SCOPED_TRACE("input " + std::to_string(k) + " -b " + bits);
      // Without -f compress writes no compressed output when there is no saving, as with the
      // empty, one-byte and random inputs.
      testkit::RunResult r = testkit::run({pvtest::which("compress"), "-c", "-f", "-b", bits, in});
      ASSERT_TRUE(r.status == 0 || r.status == 2) << r.err;  // 2: no saving, written anyway
      std::string z = dir.file("f.Z");
      write_file(z, r.out);
      // The system decompressor is the reference. (compress -b 9 writes
      // broken streams once its table fills: refused, or read as other
      // bytes, by every decoder alike.)
      testkit::RunResult sys = testkit::run({pvtest::which("compress"), "-d", "-c", z});
      char out[PV_MAXPATHLEN];
      testing::internal::CaptureStdout();
      int ok = UncompressFile(z.c_str(), out);
      testing::internal::GetCapturedStdout();
      // Where the reference refuses the stream, ours must refuse it too, and there is nothing to
      // compare.
      if (sys.status != 0) {
        EXPECT_EQ(ok, 0);
        continue;
      }
      // From 10 bits up the reference is itself checked against the input, so that agreeing with
      // it means the bytes are right.
      if (std::string(bits) != "9") {
        ASSERT_TRUE(sys.out == data);
      }
      ASSERT_EQ(ok, 1);
      // rfind with position 0 tests for a prefix: the output must lie in tmpdir under a name
      // starting with pvu.
      EXPECT_EQ(std::string(out).rfind(work.path() + "/pvu", 0), 0u) << out;
      EXPECT_TRUE(testkit::read_file(out) == sys.out);
      // The caller owns the decompressed file and removes it; the count of 0 at the end depends on
      // this.
      unlink(out);
      decoded++;
    }
    k++;
  }
  // Six inputs at the four widths above 9 make 24. Without this check a reference that refused its
  // streams would let the loop pass with nothing compared.
  EXPECT_GE(decoded, 24);
  EXPECT_EQ(tmpCount(), 0u);
}

// Without block mode (flag bit 7 clear) code 256 is an ordinary string, not
// a table reset. The compress here writes no such files any decoder reads,
// so this one is made by hand: "ABABABA" as the codes 'A', 'B', 256 ("AB")
// and 258 (the string being defined: "ABA").
TEST_F(Uncompress, WithoutBlockMode) {
  // The low five bits of the third byte hold the largest code width: 0x10 is 16, and 0x90 would
  // add the block mode flag.
  std::string z = bytes({0x1f, 0x9d, 0x10});  // magic; 16-bit codes, no block mode
  unsigned long acc = 0;
  int nbits = 0;
  for (int code : {65, 66, 256, 258}) {
    // Codes are packed from the low bit up, nine bits each. The four need 36 bits, so unsigned
    // long must be wider than 32.
    acc |= static_cast<unsigned long>(code) << nbits;
    nbits += 9;
  }
  // Takes the low byte first; the 36 bits come out as 41 84 00 14 08 in hex, the last byte only
  // half used. The decoder defines 256 as AB, 257 as BA and 258 as AB plus its own first letter.
  for (; nbits > 0; nbits -= 8, acc >>= 8) z += static_cast<char>(acc & 0xff);
  std::string path = dir.file("nb.Z");
  write_file(path, z);
  char out[PV_MAXPATHLEN];
  ASSERT_EQ(UncompressFile(path.c_str(), out), 1);
  std::string got = testkit::read_file(out);
  unlink(out);
  EXPECT_EQ(got, "ABABABA");
}

TEST_F(Uncompress, CorruptOrCutDataFailsAndLeavesNothing) {
  std::string in = dir.file("in");
  write_file(in, sample(20000, 4, 20));
  std::string z = pvtest::tool({"compress", "-c", "-f", in});
  std::string path = dir.file("bad.Z");
  // 0x91 asks for 17 bits in its low five. The bytes ff 01 start with the nine-bit code 511, where
  // only a plain byte may stand. In the third case 41 fe gives 65, then 511 follows while the
  // table has hardly begun.
  struct Case {
    const char *name;
    std::string data;
  } cases[] = {
      {"17-bit codes", z.substr(0, 2) + "\x91" + z.substr(3)},
      {"first code not a byte", bytes({0x1f, 0x9d, 0x90, 0xff, 0x01})},
      {"code past the table", z.substr(0, 3) + bytes({0x41, 0xfe, 0xff, 0xff})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.data);
    EXPECT_EQ(failureNotice(path, 0), "");
    // The notice names the file without its directory.
    EXPECT_EQ(failureNotice(path, 1), "\nUnable to uncompress 'bad.Z'.\n");
    EXPECT_EQ(tmpCount(), 0u);
  }
  // Cut anywhere: the whole codes that are there decode, like the system
  // decompressor does.
  for (size_t n = 3; n < z.size(); n += 97) {
    // The step of 97 is one more than a multiple of 8, so successive cuts fall at different places
    // within the packed codes.
    write_file(path, z.substr(0, n));
    char out[PV_MAXPATHLEN];
    testkit::RunResult sys = testkit::run({pvtest::which("compress"), "-d", "-c", path});
    int ok = UncompressFile(path.c_str(), out);
    if (ok) {
      EXPECT_TRUE(testkit::read_file(out) == sys.out) << n;
      unlink(out);
    }
  }
  EXPECT_EQ(tmpCount(), 0u);
}

// The codes for a run of one letter stand for 1, 2, 3 and so on letters, so about 316 of them
// cover the 50000. The compressed file is thus far below 10000 bytes, and it is the output that
// meets the limit.
TEST_F(Uncompress, OutputLimit) {
  PvLimits old = pvLimits;
  std::string in = dir.file("in");
  write_file(in, std::string(50000, 'a'));
  std::string z = dir.file("big.Z");
  write_file(z, pvtest::tool({"compress", "-c", "-f", in}));
  pvLimits.maxFileBytes = 10000;
  char out[PV_MAXPATHLEN];
  testing::internal::CaptureStdout();
  EXPECT_EQ(UncompressFile(z.c_str(), out), 0);
  testing::internal::GetCapturedStdout();
  // pvLimits is global and must be restored for later tests. The checks before this line are
  // EXPECTs, which do not return early and skip it.
  pvLimits = old;
  EXPECT_EQ(tmpCount(), 0u);
}

// The file's own name and content stay; names with blanks, quotes and
// semicolons are nothing special.
TEST_F(Uncompress, AnyNameAndTheFileStaysAsItWas) {
  std::string in = dir.file("in");
  write_file(in, "some picture bytes\n");
  std::string z = pvtest::tool({"compress", "-c", "-f", in});
  for (const char *name : {"plain", "with blanks.Z", "it's \"quoted\".Z", "semi;colon; rm -rf x.Z", "$(echo).Z"}) {
    SCOPED_TRACE(name);
    std::string path = dir.file(name);
    write_file(path, z);
    char out[PV_MAXPATHLEN];
    // A name that went through a shell would be split or expanded here. The name without .Z shows
    // that the suffix is not needed.
    ASSERT_EQ(UncompressFile(path.c_str(), out), 1);
    EXPECT_EQ(testkit::read_file(out), "some picture bytes\n");
    unlink(out);
    EXPECT_TRUE(testkit::read_file(path) == z);
  }
}

TEST_F(Uncompress, TemporaryDirectoryMissing) {
  snprintf(tmpdir, sizeof tmpdir, "%s", (work.path() + "/nonexistent").c_str());
  std::string path = dir.file("f.Z");
  // The data is good, a single code for 'A', so the failure can come only from the directory.
  write_file(path, bytes({0x1f, 0x9d, 0x90, 0x41, 0x00}));
  EXPECT_EQ(failureNotice(path, 0), "");
  EXPECT_EQ(failureNotice(path, 1), "\nUnable to uncompress 'f.Z'.\n");
}

}  // namespace
