// Long reads: the block reader hands out a file's bytes and words across
// its block boundaries exactly as the file holds them, and asks the escape
// check once for each MB read (the time may add asks, never take one away);
// once the check says the user escaped, the reader ends as at the end of
// the file, without reading on and without calling it an error.
#include "lib/longread.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "tests/support/testkit.h"

namespace {

int asks = 0;
int escape_at = 0;   // the ask that says "escaped"; 0: never
int counting_check() { return ++asks == escape_at ? 1 : 0; }

class LongRead : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = CVescape_check();
    asks = escape_at = 0;
    CVset_escape_check(counting_check);
  }
  void TearDown() override {
    CVset_escape_check(saved_);
    if (fd_ >= 0) close(fd_);
  }
  int open_file(const std::string &bytes) {
    const std::string path = dir_.file("f");
    testkit::write_file(path, bytes);
    fd_ = open(path.c_str(), O_RDONLY);
    return fd_;
  }
  int open_hole(off_t size) {
    const std::string path = dir_.file("hole");
    testkit::write_file(path, "");
    EXPECT_EQ(truncate(path.c_str(), size), 0);
    fd_ = open(path.c_str(), O_RDONLY);
    return fd_;
  }

  testkit::TempDir dir_;
  CvEscapeCheck saved_ = nullptr;
  int fd_ = -1;
};

TEST_F(LongRead, BytesWordsAndBlocksAcrossBoundaries) {
  // An odd length, so that a word straddles each block boundary.
  std::string bytes(3 * CvBlockReader::BLOCK + 5, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  CvBlockReader in(open_file(bytes));
  EXPECT_EQ(in.byte(), static_cast<unsigned char>(bytes[0]));
  std::size_t at = 1;
  // Words to just past the first boundary, then a read across the second.
  while (at + 2 <= CvBlockReader::BLOCK + 3) {
    const int w = in.word();
    ASSERT_EQ(w, static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8) << at;
    at += 2;
  }
  std::string chunk(CvBlockReader::BLOCK + 100, '\0');
  ASSERT_TRUE(in.read(chunk.data(), chunk.size()));
  EXPECT_EQ(chunk, bytes.substr(at, chunk.size()));
  at += chunk.size();
  // The rest, and then the end: a short read takes what is there.
  std::string rest(bytes.size() - at + 10, '\0');
  EXPECT_EQ(in.read_some(rest.data(), rest.size()), bytes.size() - at);
  EXPECT_EQ(rest.substr(0, bytes.size() - at), bytes.substr(at));
  EXPECT_EQ(in.byte(), -1);
  EXPECT_EQ(in.word(), -1);
  EXPECT_FALSE(in.escaped());
  EXPECT_EQ(in.error(), 0);
}

TEST_F(LongRead, AsksOncePerMegabyteAndStopsWhenEscaped) {
  {
    SCOPED_TRACE("8 MB read to the end");
    CvBlockReader in(open_hole(off_t{8} << 20));
    std::vector<char> block(1 << 16);
    std::size_t total = 0;
    while (std::size_t n = in.read_some(block.data(), block.size())) total += n;
    EXPECT_EQ(total, std::size_t{8} << 20);
    EXPECT_GE(asks, 7);
    EXPECT_FALSE(in.escaped());
    close(fd_);
    fd_ = -1;
  }
  {
    SCOPED_TRACE("escaped at the third ask");
    asks = 0;
    escape_at = 3;
    CvBlockReader in(open_hole(off_t{64} << 20));
    std::size_t total = 0;
    while (in.byte() >= 0) ++total;
    EXPECT_TRUE(in.escaped());
    EXPECT_EQ(in.error(), 0);
    EXPECT_EQ(asks, 3) << "not asked again once escaped";
    EXPECT_LE(total, std::size_t{3} << 20) << "it read no further";
    EXPECT_EQ(in.byte(), -1);
  }
}

TEST_F(LongRead, PaceWithoutACheckAndZeroedPaces) {
  CVset_escape_check(nullptr);
  EXPECT_EQ(CVuser_escaped(), 0);
  CvEscapePace pace;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(pace.step(std::size_t{1} << 20));
  CVset_escape_check(counting_check);
  escape_at = 1;
  // A zeroed pace begins at its first step: a step of a megabyte asks.
  CvEscapePace fresh{};
  EXPECT_TRUE(fresh.step(std::size_t{1} << 20));
  EXPECT_TRUE(fresh.step(0)) << "once escaped, every step says so";
  EXPECT_EQ(asks, 1);
}

// read_word stays a word reader of a descriptor whose position its callers
// go on reading from: it moves by two bytes, and a last odd byte is no word.
TEST_F(LongRead, ReadWordLeavesThePositionAfterTheWord) {
  const int fd = open_file(std::string("\x34\x12\x78\x56\x9a", 5));
  EXPECT_EQ(read_word(fd), 0x1234);
  char c = 0;
  ASSERT_EQ(read(fd, &c, 1), 1);
  EXPECT_EQ(c, '\x78');
  EXPECT_EQ(read_word(fd), 0x9a56);
  EXPECT_EQ(read_word(fd), -1);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
}

}  // namespace
