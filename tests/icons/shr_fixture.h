// Test fixture shared by the expression engine's tests: the shipped message
// file, a work buffer filled with a marker byte, and compiling and printing
// with what the reporter printed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icons/shr_expr.h"
#include "lib/msgfile.h"
#include "tests/support/testkit.h"

namespace shrtest {

struct Compiled {
  int rc;
  std::string block;     // bytes of the block (empty for none)
  std::string reports;   // what the reporter printed
  std::string text;      // the text after compiling (upper-cased in place)
};

// A report as the reporter prints it without a dialog.
inline std::string report(const std::string &text) { return "RUNERR-E-" + text + "\n"; }

struct ShrFixture : ::testing::Test {
  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
  void SetUp() override {
    buffer.assign(SHR_MATH_BUFFER, 0xAA);
    runMath.buffer = reinterpret_cast<char *>(buffer.data());
  }
  void TearDown() override {
    SHR_set_db_access(nullptr);
    runMath.buffer = nullptr;
  }

  Compiled compile(const std::string &text) {
    Compiled c;
    c.text = text;
    testing::internal::CaptureStdout();
    c.rc = SHR_e4parse(c.text.data());
    c.reports = testing::internal::GetCapturedStdout();
    if (c.rc == 0 && runMath.length)
      c.block.assign(reinterpret_cast<char *>(buffer.data()) + runMath.start,
                     static_cast<std::size_t>(runMath.length));
    return c;
  }

  // Prints a copy of the block (as callers do, the block is not in the
  // work buffer while the walker writes there).
  std::string print(const std::string &block, int *rc = nullptr) {
    std::string copy = block;
    testing::internal::CaptureStdout();
    int r = SHR_infix(copy.data());
    last_reports = testing::internal::GetCapturedStdout();
    if (rc) *rc = r;
    return reinterpret_cast<char *>(buffer.data()) + runMath.start;
  }

  std::vector<unsigned char> buffer;
  std::string last_reports;
};

}  // namespace shrtest
