// The command-file reader: lines cut to the buffer, and a buffer too small
// for one character reads nothing instead of succeeding for ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/cmdfile.h"
#include "tests/support/testkit.h"

namespace {

TEST(CommandFile, LinesFitTheirBuffer) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("c.ini"), "Audio init\r\n# a comment\nOverlay1 INIT\n");
  struct Case {
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {128, {"Audio init", "# a comment", "Overlay1 INIT"}},
      {6, {"Audio", " init", "", "# a c", "ommen", "t", "Overl", "ay1 I", "NIT"}},
      {1, {}},
      {0, {}},
  };
  for (const Case &k : cases) {
    ASSERT_EQ(open_input(dir.file("c.ini").c_str()), 1);
    std::vector<std::string> lines;
    char buffer[128];
    while (lines.size() < 20 && read_line(buffer, k.size)) lines.push_back(buffer);
    close_input();
    EXPECT_EQ(lines, k.lines) << k.size;
  }
}

}  // namespace
