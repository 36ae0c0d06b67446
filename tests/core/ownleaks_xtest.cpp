// A flow that draws in a run window, run as a person runs the program:
// without LSAN_OPTIONS in the environment. It ends with status 0. In a
// sanitizer build the leak checker then has only the suppressions the
// program carries itself; without them every run ended with status 1 on
// what the X toolkit and Motif keep until the process ends, and even a
// clean run closed with the checker's table of the suppressions it used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

TEST(OwnLeakSuppressions, ARunEndsWithZeroWithoutLeakOptions) {
  testkit::TempDir dir;
  const std::string qd = dir.file("write.qd");
  testkit::write_file(qd, qdw::write(qdw::parse("icon type=97 name=\"Hello\" next=2\n"
                                                "slot text=\"Hello from runshow!\"\n"
                                                "slot text=\"70,90\"\n"
                                                "icon type=6 name=\"end\" next=none\n")));
  unsetenv("LSAN_OPTIONS");
  const testkit::RunResult r = testkit::run({testkit::env("RUNSHOW_BIN"), qd});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Suppressions used"), std::string::npos) << r.err;
}

}  // namespace
