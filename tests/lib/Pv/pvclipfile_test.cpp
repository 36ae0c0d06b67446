// The image clipboard's file read without a display: the block's length
// field is believed only as far as the file reaches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/Pv/pvviewer.h"
#include "tests/support/testkit.h"

namespace {

std::string said;
int remember(const char *text, const char **, int) {
  said = text ? text : "";
  return 0;
}

// Length (4 bytes), width and height (2 bytes each), low byte first.
std::string header(unsigned len, int w, int h) {
  std::string b(PV_CLIP_HEAD, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(len >> (8 * i));
  b[4] = static_cast<char>(w), b[5] = static_cast<char>(w >> 8);
  b[6] = static_cast<char>(h), b[7] = static_cast<char>(h >> 8);
  return b;
}

// The clip file's name is taken once a process, so one home serves all.
TEST(ClipFile, ShortFileClaimingAHugeBlockIsRefusedBeforeReading) {
  testkit::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  pvPopUpHook = remember;
  const std::string clip = home.file(".pvclip");

  struct Case {
    unsigned len;
    int w, h;
    size_t have;
    bool sound;
  } cases[] = {
      {200u << 20, 10000, 20000, PV_CLIP_HEAD + 100, false},  // 200 MB claimed, under a kilobyte there
      {PV_CLIP_HEAD + 17 * 9 + 1, 17, 9, PV_CLIP_HEAD + 17 * 9, false},  // one byte more than the file
      {PV_CLIP_HEAD + 17 * 9, 17, 9, PV_CLIP_HEAD + 17 * 9, true},
  };
  for (const Case &c : cases) {
    std::string bytes = header(c.len, c.w, c.h);
    bytes.resize(c.have, '\7');
    testkit::write_file(clip, bytes);
    said.clear();
    unsigned char *block = PVreadClipFile();
    if (c.sound) {
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char *>(block), c.have), bytes);
      EXPECT_EQ(said, "");
      free(block);
    } else {
      EXPECT_EQ(block, nullptr) << c.len;
      // Refused as damaged from its header, not after a failed allocation
      // or a short read.
      EXPECT_EQ(said, "The clipboard holds a damaged picture block.") << c.len;
      EXPECT_FALSE(testkit::file_exists(clip));
    }
  }
  pvPopUpHook = nullptr;
}

}  // namespace
