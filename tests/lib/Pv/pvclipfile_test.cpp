// The image clipboard's file read without a display: the block's length
// field is believed only as far as the file reaches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/Pv/viewer/pvviewer.h"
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

// A FIFO at the clip file's place would hold the viewer up until a writer
// came, and a device would be read for ever: only a regular file is read,
// anything else is reported as a clip file that cannot be read. Each read
// runs in a child with a home of its own (the guard is only against a
// hang), so this process has taken no name yet for the test below.
TEST(ClipFile, WhatIsNoRegularFileIsRefusedAtOnce) {
  testkit::TempDir home;
  const std::string clip = home.file(".pvclip");
  for (const auto &[what, special] : testkit::hostile_files(home)) {
    SCOPED_TRACE(what);
    if (special.empty()) {
      std::printf("[ skipped ] %s: this test can read every file\n", what.c_str());
      continue;
    }
    unlink(clip.c_str());
    ASSERT_EQ(symlink(special.c_str(), clip.c_str()), 0);
    testkit::RunResult r = testkit::run_in_child(
        [&] {
          setenv("HOME", home.path().c_str(), 1);
          pvPopUpHook = remember;
          unsigned char *block = PVreadClipFile();
          std::printf("%s", said.c_str());
          return block ? 1 : 0;
        },
        2);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Can't read clipboard file '" + clip + "'"), std::string::npos) << r.out;
  }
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
