// String, number and byte utilities.
#include "lib/cvstr.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/testkit.h"

namespace {

// Reduces a comparison to -1, 0 or 1, so the table asks only for the direction of a difference and
// not for its size.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(CvStr, CaseInsensitiveCompare) {
  struct {
    const char *a, *b;
    int n;        // for strncmpi
    int full, counted;   // signs of strcmpi and strncmpi
  } cases[] = {
      {"abc", "ABD", 3, -1, -1},
      {"abc", "ABC", 3, 0, 0},
      {"ab", "abc", 5, -1, -1},
      {"abcX", "ABCY", 3, -1, 0},
      {"b", "a", 0, 1, 1},   // a count below 1 still compares the first characters
      {"Zeta", "zetA", 4, 0, 0},
  };
  // The two results part only where the first difference lies behind the count: "abcX" and "ABCY"
  // differ in their fourth character, so they are equal for a count of 3. A count beyond the end,
  // as with "ab" and 5, stops at the NUL.
  for (const auto &c : cases) {
    EXPECT_EQ(sign(strcmpi(c.a, c.b)), c.full) << c.a << " " << c.b;
    EXPECT_EQ(sign(strncmpi(c.a, c.b, c.n)), c.counted) << c.a << " " << c.b << " " << c.n;
  }
  const char *same = "x";
  // Null is a valid argument: two nulls are equal, and null sorts before any string. Here the
  // exact values -1 and 1 are expected, not just the sign.
  EXPECT_EQ(strcmpi(same, same), 0);
  EXPECT_EQ(strcmpi(nullptr, nullptr), 0);
  EXPECT_EQ(strcmpi(nullptr, "a"), -1);
  EXPECT_EQ(strcmpi("a", nullptr), 1);
  EXPECT_EQ(strncmpi(nullptr, "a", 3), -1);
  EXPECT_EQ(strncmpi("a", nullptr, 3), 1);
}

TEST(CvStr, CaseConversionIsAsciiOnly) {
  EXPECT_EQ(cv_toupper('a'), 'A');
  EXPECT_EQ(cv_toupper('z'), 'Z');
  EXPECT_EQ(cv_toupper('{'), '{');
  // A code above 127 stays as it is, whatever letter it may be in some locale.
  EXPECT_EQ(cv_toupper(0xe9), 0xe9);
  char text[] = "Mixed 1\xe9x";
  // The conversion happens in place and returns its argument, so the text has to be an array and
  // not a literal.
  EXPECT_EQ(strupr(text), text);
  EXPECT_STREQ(text, "MIXED 1\xe9X");
  EXPECT_STREQ(strlwr(text), "mixed 1\xe9x");
  // Null gives an empty string and not null, so the result can go straight into another string
  // function.
  EXPECT_STREQ(strupr(nullptr), "");
  EXPECT_STREQ(strlwr(nullptr), "");
}

TEST(CvStr, FindCharacter) {
  // Positions count from 1: 'c' is the only character of "abc" that is also in "cde", and it is
  // the third. That leaves 0 free to mean that nothing was found, which also covers empty and null
  // arguments.
  EXPECT_EQ(strfnd("abc", "cde"), 3);
  EXPECT_EQ(strfnd("abc", "x"), 0);
  EXPECT_EQ(strfnd("abc", ""), 0);
  EXPECT_EQ(strfnd("", "a"), 0);
  EXPECT_EQ(strfnd(nullptr, "a"), 0);
  EXPECT_EQ(strfnd("a", nullptr), 0);
}

TEST(CvStr, Tokens) {
  struct {
    const char *text;
    int n;
    int result;
    std::vector<const char *> slots;   // null for a cleared slot
  } cases[] = {
      {"a,b,c", 4, 3, {"a", "b", "c", nullptr}},
      {"a,b,c", 3, -1, {"a", "b,c", nullptr}},
      {"a,,b", 4, 3, {"a", "", "b", nullptr}},
      {"a,", 3, 2, {"a", "", nullptr}},
      {"abc", 2, 1, {"abc", nullptr}},
      {"a,b", 2, -1, {"a,b", nullptr}},
      {"", 3, 0, {nullptr, nullptr, nullptr}},
  };
  // n counts the slots with the closing null, so there is room for n - 1 tokens. "a,b,c" with 3
  // slots gives "a", then "b,c" uncut because no slot is left, then null, and the result is -1. An
  // empty text has no token at all, while "a," has two, the second one empty.
  for (const auto &c : cases) {
    // The tokens are pointers to writable text, so each literal is copied into an array first.
    char text[32];
    std::strcpy(text, c.text);
    char *slots[8];
    // A non-null filler: a slot that str2tokens forgot to clear would otherwise pass as null by
    // chance.
    for (char *&s : slots) s = reinterpret_cast<char *>(1);
    EXPECT_EQ(str2tokens(text, ",", slots, c.n), c.result) << c.text << " " << c.n;
    for (int i = 0; i < c.n; ++i) {
      if (c.slots[i]) {
        ASSERT_NE(slots[i], nullptr) << c.text << " slot " << i;
        EXPECT_STREQ(slots[i], c.slots[i]) << c.text << " slot " << i;
      } else {
        EXPECT_EQ(slots[i], nullptr) << c.text << " slot " << i;
      }
    }
  }
  char text[] = "a b";
  char *slots[2];
  // The only slot is needed for the closing null, so not even one token fits.
  EXPECT_EQ(str2tokens(text, " ", slots, 1), -1);
  EXPECT_EQ(str2tokens(nullptr, " ", slots, 2), -1);
  EXPECT_EQ(str2tokens(text, " ", nullptr, 2), -1);
}

TEST(CvStr, TemplateFill) {
  struct {
    const char *data, *templ, *codes;
    int result;
    const char *out;
  } cases[] = {
      {"123", "(a) b-c", "abc", 1, "(1) 2-3"},
      {"12", "(a) b-c", "abc", 1, "(1) 2-c"},      // fewer data than codes
      {"123", "a-a-c", "axc", 1, "1-a-3"},          // only the first occurrence; x uses up its 2
      {"123", "(a) b-c", "aba", 0, nullptr},        // a code given twice
      {"123", "", "abc", 0, nullptr},
      {"123", "abc", "", 0, nullptr},
  };
  // Each code names the place in the template for the data character at the same index: with codes
  // "abc" and data "123", 'a' becomes 1, 'b' becomes 2 and 'c' becomes 3. The other template
  // characters are copied as they are.
  for (const auto &c : cases) {
    char dest[32];
    // The filler shows where writing stopped. RUNformat adds no NUL, so the result is compared by
    // the template's length and the byte after it must still be '#'.
    std::memset(dest, '#', sizeof dest);
    int tl = static_cast<int>(std::strlen(c.templ));
    EXPECT_EQ(RUNformat(dest, c.data, static_cast<int>(std::strlen(c.data)), c.templ, tl, c.codes,
                        static_cast<int>(std::strlen(c.codes))),
              c.result)
        << c.templ << " " << c.codes;
    if (c.out) {
      EXPECT_EQ(std::string(dest, static_cast<std::size_t>(tl)), c.out);
      EXPECT_EQ(dest[tl], '#') << "nothing is written past the template's length";
    }
  }
}

TEST(CvStr, SortComparators) {
  const char *texts[] = {"pear", "apple", "fig"};
  // qsort hands over pointers to the array's elements, so the comparator receives pointers to char
  // pointers, not the strings.
  std::qsort(texts, 3, sizeof texts[0], srt_string_compare);
  EXPECT_STREQ(texts[0], "apple");
  EXPECT_STREQ(texts[2], "pear");

  // The comparator reaches the text through the first member, so text has to stay in front. As
  // plain text the order would be "10", "120", "9".
  struct Size {
    const char *text;
    int other;
  } s10{"10", 0}, s9{"9", 0}, s120{"120", 0}, s9b{"9", 1};
  Size *sizes[] = {&s120, &s9, &s10, &s9b};
  std::qsort(sizes, 4, sizeof sizes[0], srt_size_compare);
  EXPECT_STREQ(sizes[0]->text, "9");
  EXPECT_STREQ(sizes[1]->text, "9");
  EXPECT_STREQ(sizes[2]->text, "10");
  EXPECT_STREQ(sizes[3]->text, "120");
  // qsort may leave the two "9" entries in either order, so they are compared by text and result
  // only. They differ in other, which must not count.
  EXPECT_EQ(srt_size_compare(&sizes[0], &sizes[1]), 0);
  EXPECT_EQ(srt_size_compare(&sizes[3], &sizes[2]), 1);
}

TEST(CvStr, FileNamePieces) {
  EXPECT_STREQ(strip_fname("/a/b/c.txt"), "c.txt");
  EXPECT_STREQ(strip_fname("c.txt"), "c.txt");
  // First everything up to the last "/" goes, then everything up to the first ":" in what is left,
  // so the second colon stays.
  EXPECT_STREQ(strip_fname("/dir/host:file:x"), "file:x");
  EXPECT_STREQ(strip_fname("/dir/"), "");
  std::string long_name(5000, 'n');
  // The result is limited to 1023 characters; a longer name is cut, not refused.
  EXPECT_EQ(std::strlen(strip_fname(long_name.c_str())), 1023u);
  EXPECT_STREQ(strip_vrsn("a;1"), "a;1");

  // A dot in a directory name is no extension; only the part after the last "/" is searched.
  EXPECT_EQ(find_ext("/a.b/c"), nullptr);
  const char *path = "/a/c.tar.gz";
  // The result points into the caller's string, at the last dot itself: index 8, not the one at
  // index 4.
  EXPECT_EQ(find_ext(path), path + 8);
  char writable[] = "x.y";
  EXPECT_EQ(find_ext(writable), writable + 1);
  // find_ext takes const and writable text, and the cast picks one of the two; a bare nullptr
  // would fit both and not compile.
  EXPECT_EQ(find_ext(static_cast<const char *>(nullptr)), nullptr);
}

TEST(CvStr, Directories) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("f.txt"), "x");
  std::string slash = dir.path() + "/";
  EXPECT_EQ(valid_path(dir.path().c_str()), 1);
  EXPECT_EQ(valid_path(slash.c_str()), 1);
  EXPECT_EQ(valid_path("/"), 1);
  EXPECT_EQ(valid_path(dir.file("f.txt").c_str()), 0);
  EXPECT_EQ(valid_path(dir.file("none").c_str()), 0);
  EXPECT_EQ(valid_path(""), 0);
  EXPECT_EQ(valid_path(nullptr), 0);

  struct {
    std::string in, out;
  } cases[] = {
      {dir.path(), dir.path()},                   // a directory stays
      {slash, slash},                             // its trailing "/" too
      {dir.file("f.txt"), dir.path()},            // a file is cut to its directory
      {dir.file("*.txt"), dir.path()},            // a pattern as well
      {"nodir", "nodir"},                         // no "/": nothing to cut
  };
  // Whatever is not an existing directory is cut at its last "/", so the pattern needs no matching
  // file.
  for (const auto &c : cases) {
    std::string buf = c.in;
    EXPECT_EQ(strippath(buf.data()), buf.data());
    // Compared through c_str because strippath shortens the text inside the buffer and the
    // std::string does not learn its new length.
    EXPECT_STREQ(buf.c_str(), c.out.c_str()) << c.in;
  }
  EXPECT_STREQ(strippath(nullptr), "");
}

TEST(CvStr, Environment) {
  setenv("CVSTR_TEST_SYMBOL", "value", 1);
  // Removed by hand, so a variable inherited from the caller's environment cannot change the
  // result.
  unsetenv("CVSTR_TEST_NONE");
  EXPECT_STREQ(get_symbol("CVSTR_TEST_SYMBOL"), "value");
  EXPECT_STREQ(get_symbol("CVSTR_TEST_NONE", 7), "");
  EXPECT_STREQ(get_symbol(nullptr), "");
}

TEST(CvStr, IntegerToText) {
  struct {
    long value;
    int n;
    const char *text;
  } cases[] = {
      {0, 10, "0"},           {12345, 3, "345"},     {1005, 3, "5"},
      {-42, 10, "-42"},       {-12345, 3, "-345"},   {-1000, 3, "0"},
      {7, 1, "7"},            {98765, 4, "8765"},    {INT_MAX, 10, "2147483647"},
      {INT_MIN, 10, "-2147483648"},                  {INT_MIN, 4, "-3648"},
  };
  // n limits the digits and not the sign, and the last digits are the ones kept: -12345 with 3
  // gives "-345". Zeros that then stand in front are dropped, so 1005 becomes "5", and -1000
  // becomes "0" without a sign. INT_MIN has no positive counterpart in an int, so its digits
  // cannot be had by simply negating it.
  for (const auto &c : cases) {
    char buf[16];
    EXPECT_EQ(itoa(static_cast<int>(c.value), buf, c.n), buf);
    EXPECT_STREQ(buf, c.text) << c.value << " " << c.n;
    EXPECT_STREQ(ltoa(c.value, buf, c.n), c.text) << c.value << " " << c.n;
  }
}

TEST(CvStr, TextToNumber) {
  struct {
    const char *text;
    double value;
    char error;
  } cases[] = {
      {"12a", 12, 'a'},
      {"3.25", 3.25, 0},
      {"-0.5", -0.5, 0},
      {"+7", 7, 0},
      {".5", 0.5, 0},
      {"1.", 1, 0},
      {"-", 0, 0},            // a lone sign reads as 0 without error
      {"", 0, '1'},
      {".", 0, '1'},
      {" 1", 0, ' '},         // no leading blanks
      {"1e5", 1, 'e'},        // no exponent
      {"4294967295", 4294967295.0, 0},
      {"-4294967295", -4294967295.0, 0},
      // Beyond 32 bits: refused at the overflowing digit, not wrapped.
      {"4294967296", 429496729, '6'},
      {"-99999999999.5", -999999999, '9'},
  };
  // The error is the character that stopped the reading, 0 when the whole text was used and '1'
  // when there was no digit; the value is what was read up to there. For "4294967296" the step
  // 429496729 * 10 + 6 would pass 4294967295, so the '6' is refused and 429496729 is returned.
  for (const auto &c : cases) {
    // Starts with a value that no row expects, so a successful call has to write the 0 itself.
    char error = 'z';
    EXPECT_EQ(SHR_FNumCVT(c.text, &error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_EQ(SHR_FNumCVT("", nullptr), 0);
  EXPECT_EQ(SHR_FNumCVT("12.5x", nullptr), 12.5);
  EXPECT_EQ(SHR_FNumCVT(nullptr, nullptr), 0);
  // The fraction adds digit / 10^k step by step, so 0.1 + 0.02 + 0.003.
  EXPECT_EQ(SHR_FNumCVT("0.123", nullptr), 0.1 + 2 / 100.0 + 3 / 1000.0);
}

TEST(CvStr, NumberToText) {
  struct {
    double value;
    int n;
    const char *text;
  } cases[] = {
      {2.5, 33, "2.5"},
      {-0.125, 33, "-0.125"},
      {100, 33, "100"},
      {1e-40, 33, "0"},
      {0, 33, "0"},
      {-0.0, 33, "0"},
      {0.1, 33, "0.1"},
      {1.0 / 3, 33, "0.333333333333333"},
      {2.0 / 3, 33, "0.666666666666667"},
      {123456.789, 33, "123456.789"},
      {-1e-5, 33, "-0.00001"},
      {1e-32, 33, "0.00000000000000000000000000000001"},
      {1e-33, 33, "0.000000000000000000000000000000001"},   // 32 zeros: fits
      {1e-34, 33, "0"},      // 33 zeros before the first digit
      {1e32, 33, "100000000000000000000000000000000"},
      {1e33, 33, "0"},       // 34 digits before the point
      {123.45, 3, "123"},    // exactly n digits before the point
      {1234.5, 3, "0"},
      {1e300 * 1e300, 33, "0"},
  };
  // n limits the digits before the point and, for small values, the zeros after it; beyond either
  // limit the text is "0". At most 15 significant digits are written, which is why 2.0 / 3 ends in
  // a rounded 7. The last row is infinity and gives "0" too.
  for (const auto &c : cases) {
    char buf[64];
    EXPECT_EQ(SHR_FNum2Buf(c.value, buf, c.n), buf);
    EXPECT_STREQ(buf, c.text) << c.value << " n " << c.n;
  }
}

TEST(CvStr, ByteSwaps) {
  EXPECT_EQ(UtByteSwap4(0x12345678u), 0x78563412u);
  EXPECT_EQ(UtByteSwap2(0x1234), 0x3412);
  XColor c{};
  c.pixel = 0x11223344;
  c.red = 0x0102;
  c.green = 0x0304;
  c.blue = 0x0506;
  c.flags = 7;
  // Every field is swapped by its own width, the pixel as four bytes and the colours as two. flags
  // is a single byte and stays.
  UtByteSwapXColor(&c);
  EXPECT_EQ(c.pixel, 0x44332211u);
  EXPECT_EQ(c.red, 0x0201);
  EXPECT_EQ(c.green, 0x0403);
  EXPECT_EQ(c.blue, 0x0605);
  EXPECT_EQ(c.flags, 7);
}

TEST(CvStr, WordsAndBlocks) {
  testkit::TempDir dir;
  std::string path = dir.file("w.bin");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write_word(fd, 0x1234), 1);
  EXPECT_EQ(write_word(fd, 0xabcdef), 1);   // only the low 16 bits
  EXPECT_EQ(write_blk(fd, "xyz", 3), 1);
  close(fd);
  // Words are stored low byte first, so 0x1234 is written as 34 12. The length 7 is two words and
  // the three bytes of the block.
  EXPECT_EQ(testkit::read_file(path), std::string("\x34\x12\xef\xcd" "xyz", 7));

  fd = open(path.c_str(), O_RDONLY);
  EXPECT_EQ(read_word(fd), 0x1234);
  EXPECT_EQ(read_word(fd), 0xcdef);
  char buf[8] = {};
  EXPECT_EQ(read_blk(fd, buf, 2), 1);
  EXPECT_STREQ(buf, "xy");
  // A block counts only when it is complete. The one byte left is used up by the attempt, so the
  // next read finds the end.
  EXPECT_EQ(read_blk(fd, buf, 2), 0);   // one byte left: short
  EXPECT_EQ(read_word(fd), -1);         // at the end
  close(fd);

  testkit::write_file(path, "\x01");
  fd = open(path.c_str(), O_RDONLY);
  // -1 cannot be mistaken for data, since a word read from a file lies between 0 and 65535.
  EXPECT_EQ(read_word(fd), -1);         // a lone byte is no word
  close(fd);
  EXPECT_EQ(read_word(-1), -1);
  EXPECT_EQ(write_word(-1, 1), 0);
  EXPECT_EQ(write_blk(-1, "a", 1), 0);
}

}  // namespace
