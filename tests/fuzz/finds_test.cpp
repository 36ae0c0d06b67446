// Every committed find of a fuzz target, replayed in every build: each file
// under tests/fuzz/crashes/<target>/ goes through the target once more, in
// a child process of its own (a crash or a hang fails the test, not the
// suite), and what the target prints (the run time's reports, then its one
// "outcome:" line) must be what the find's .outcome file beside it says.
// Built once per target from <target>_fuzz.cpp with FUZZ_FINDS and
// FUZZ_TARGET; a new target or a new find is picked up by its files alone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ematch.h"
#include "tests/support/testkit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// A database file written by the run time carries the day it was written in
// its header, and the header's dump shows it: the date lines say "today"
// on both sides, whatever day the test runs.
std::string today_as_any_day(const std::string &text) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    const bool last = end == std::string::npos;
    std::string line = text.substr(from, last ? std::string::npos : end - from);
    std::vector<std::string> m;
    if (ematch::whole(line, "( *(Year|Month|Day) = x)[0-9A-F]+", &m)) line = m[1] + "<today>";
    out += line;
    if (last) break;
    out += '\n';
    from = end + 1;
  }
  return out;
}

}  // namespace

TEST(FuzzFinds, EachGivesItsDocumentedOutcome) {
  const std::filesystem::path dir = testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/fuzz/crashes/" FUZZ_TARGET;
  std::vector<std::filesystem::path> finds;
  if (std::filesystem::is_directory(dir))
    for (const auto &e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() != ".outcome") finds.push_back(e.path());
  std::sort(finds.begin(), finds.end());
  for (const auto &find : finds) {
    SCOPED_TRACE(find.string());
    const std::string bytes = testkit::read_file(find.string());
    const std::string outcome = find.string() + ".outcome";
    ASSERT_TRUE(testkit::file_exists(outcome)) << "each find documents what it must give in " << outcome;
    // The child ends without atexit (or is killed at its time-out), so its
    // scratch files go into a directory of its own, removed here.
    testkit::TempDir scratch;
    testkit::RunResult r = testkit::run_in_child(
        [&] {
          setenv("TMPDIR", scratch.path().c_str(), 1);
          LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
          return 0;
        },
        60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(today_as_any_day(r.out), today_as_any_day(testkit::read_file(outcome)));
  }
}
