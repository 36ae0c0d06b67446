// The language directory's paths and the one-file binary reader.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "lib/i18n.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/words.h"
#include "tests/support/testkit.h"

namespace {

// Works on files made in temporary directories to check two things: which directory GetI18NFiles
// picks from LANG, and how the binary reader steps through counted strings, characters and
// numbers. The helpers bytes and counted lay out the input byte by byte. The reader holds a single
// open input outside the fixture, so BinaryInput closes it before and after each of its tests. The
// path test depends on the order of its cases, because just the first GetI18NFiles call looks for
// the message hierarchy and the word tables.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// A 2-byte length in the host's order, then the characters.
std::string counted(const std::string &text) {
  unsigned n = static_cast<unsigned>(text.size());
  // Two bytes hold lengths up to 65535; a longer text would lose its high bits here. Ten
  // characters give 0a 00, which the swap below turns into 00 0a on a big-endian host.
  unsigned char le[2] = {static_cast<unsigned char>(n & 0xff), static_cast<unsigned char>(n >> 8)};
  std::string len(reinterpret_cast<char *>(le), 2);
  if constexpr (std::endian::native == std::endian::big) std::swap(len[0], len[1]);
  return len + text;
}

// Only the exact text EN_JP selects /JP/: another case, a suffix, an empty value or no value at
// all gives /US/. EN_JP has to stay the first case, since the captured reports name its directory.
TEST(LanguageFiles, LabelPathByLanguage) {
  struct {
    const char *lang;   // null: unset
    const char *dir;
  } cases[] = {
      {"EN_JP", "/JP/"}, {nullptr, "/US/"}, {"C", "/US/"}, {"en_JP", "/US/"}, {"EN_JP.UTF-8", "/US/"}, {"", "/US/"},
  };
  const char *saved = std::getenv("LANG");
  // Copied, because setenv and unsetenv may invalidate the pointer getenv returned.
  std::string keep = saved ? saved : "";
  testkit::TempDir dir;   // no language files: only the paths matter here
  for (const auto &c : cases) {
    if (c.lang) setenv("LANG", c.lang, 1);
    else unsetenv("LANG");
    // The null neighbours show that index 1 alone is written. The entry is released with free
    // below, so what the call leaves there must come from malloc.
    char *list[3] = {nullptr, strdup("old"), nullptr};
    // Compares pointers, not text: it holds for the first case, as the others point at a different
    // literal.
    bool first = (c.dir == cases[0].dir);
    if (first) {
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
    }
    GetI18NFiles(list, 1, "/data/uid");
    if (first) {
      // The first call looks for the message hierarchy and the word tables
      // in the chosen directory, finds none and goes on.
      std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err,
                "\nCan't open Message hierarchy: /data/uid/JP/messages.uid\n"
                "Can't open Verb Tri Table.\n");
      EXPECT_EQ(out, "WARNING.. Input File Open Error - '/data/uid/JP/verbs.tri'\n");
    }
    EXPECT_EQ(std::string(list[1]), std::string("/data/uid") + c.dir + "labelDefs.uid") << (c.lang ? c.lang : "unset");
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[2], nullptr);
    std::free(list[1]);
  }
  if (saved) setenv("LANG", keep.c_str(), 1);
  else unsetenv("LANG");
  // Later calls only hand out the path; every word stays unknown.
  EXPECT_EQ(LNG_BrvresGethInst(), nullptr);
  EXPECT_EQ(LIB_GetVerbID("Yes"), 0);
}

class BinaryInput : public ::testing::Test {
 protected:
  // Also runs with nothing open, so closing has to be harmless then.
  void SetUp() override { close_input_binary(); }
  void TearDown() override { close_input_binary(); }
  // Numbers the names (in1, in2), so one test can hold several files at once.
  std::string file(const std::string &content) {
    std::string path = dir_.file("in" + std::to_string(++n_));
    testkit::write_file(path, content);
    return path;
  }
  testkit::TempDir dir_;
  int n_ = 0;
};

TEST_F(BinaryInput, AStringLongerThanTheBufferIsCutAndItsRestSkipped) {
  std::string path = file(counted("abcdefghij") + counted("xy") + "Z");
  ASSERT_EQ(open_input_binary(path.c_str()), 1);
  char small[5];
  testing::internal::CaptureStdout();
  // Returns 1 although the text is cut: four characters and the terminator fill the five bytes,
  // and the other six characters are read past.
  EXPECT_EQ(read_string_binary(small, sizeof small), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING.. Buffer Too Small For read string\n");
  EXPECT_STREQ(small, "abcd");
  // The next read starts at the next string, not inside the first.
  char next[8];
  EXPECT_EQ(read_string_binary(next, sizeof next), 1);
  EXPECT_STREQ(next, "xy");
  unsigned char c = 0;
  EXPECT_EQ(read_char_binary(&c), 1);
  EXPECT_EQ(c, 'Z');
}

TEST_F(BinaryInput, StringsThatFitAndEmptyStrings) {
  std::string path = file(counted("") + counted("abcd"));
  ASSERT_EQ(open_input_binary(path.c_str()), 1);
  // Filled beforehand, so the empty string shows that a terminator was really written.
  char buf[5] = "zzzz";
  EXPECT_EQ(read_string_binary(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(read_string_binary(buf, sizeof buf), 1);   // exactly size - 1
  EXPECT_STREQ(buf, "abcd");
  // Using up the last byte does not yet count as the end; a read that comes up short does.
  EXPECT_FALSE(iseof_binary());
}

TEST_F(BinaryInput, NumbersInTheHostsByteOrder) {
  std::string path = file(bytes({0x01, 0x02, 0x03, 0x04, 0xff}));
  ASSERT_EQ(open_input_binary(path.c_str()), 1);
  long v = 0;
  EXPECT_EQ(read_long_binary(&v, 4), 1);
  if constexpr (std::endian::native == std::endian::little) EXPECT_EQ(v, 0x04030201);
  else EXPECT_EQ(v, 0x01020304);
  EXPECT_EQ(read_long_binary(nullptr, 1), 0);
  // Neither refused call consumes input: the one-byte read after them still finds 0xff.
  EXPECT_EQ(read_long_binary(&v, 0), 0);
  EXPECT_EQ(read_long_binary(&v, 1), 1);
  // The earlier four-byte value is replaced whole, and the byte is not sign-extended to -1.
  EXPECT_EQ(v, 0xff);
}

TEST_F(BinaryInput, ShortReadsEndTheInput) {
  std::string path = file("abc");
  ASSERT_EQ(open_input_binary(path.c_str()), 1);
  char buf[8];
  testing::internal::CaptureStdout();
  // Four bytes are asked of a file of three. The failure also closes the input, which is why the
  // next open below needs no close before it.
  EXPECT_EQ(read_blk_binary(buf, 4), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING.. Unexpected EOF\n");
  EXPECT_TRUE(iseof_binary());
  EXPECT_EQ(get_ifd(), -1);
  // A string whose length runs past the end of the file.
  path = file(counted("abcdef").substr(0, 4));
  ASSERT_EQ(open_input_binary(path.c_str()), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read_string_binary(buf, sizeof buf), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(iseof_binary());
}

TEST_F(BinaryInput, OneFileAtATime) {
  std::string a = file("a"), b = file("b");
  EXPECT_TRUE(iseof_binary());   // nothing open
  ASSERT_EQ(open_input_binary(a.c_str()), 1);
  testing::internal::CaptureStdout();
  // A refused open leaves the first file's descriptor and position alone, as the read below shows.
  EXPECT_EQ(open_input_binary(b.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING.. Input Already Open\n");
  unsigned char c;
  EXPECT_EQ(read_char_binary(&c), 1);
  EXPECT_EQ(c, 'a');   // still the first file
  // Without this the next open would report an open input instead of the missing file.
  close_input_binary();
  std::string missing = dir_.file("none");
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_input_binary(missing.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING.. Input File Open Error - '" + missing + "'\n");
  EXPECT_EQ(set_ifd(-1), -1);
}

}  // namespace
