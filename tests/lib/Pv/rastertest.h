// Shared helpers of the binary raster reader tests (BMP, PCX, IRIS, Sun,
// Targa): byte builders for tiny fixtures, a fixture class that loads bytes
// through one reader, and the check of every prefix of a file.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace rastertest {

using Loader = int (*)(const char *, PictureInfo *);

// Little- and big-endian numbers as bytes.
inline std::string le16(int v) { return {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
inline std::string le32(long v) { return le16(static_cast<int>(v & 0xffff)) + le16(static_cast<int>((v >> 16) & 0xffff)); }
inline std::string be16(int v) { return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}; }
inline std::string be32(unsigned long v) {
  return be16(static_cast<int>((v >> 16) & 0xffff)) + be16(static_cast<int>(v & 0xffff));
}
inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Runs a writer that reads its picture from standard input (the file is
// passed to a shell as a positional argument, never inside the command).
inline std::string toolStdin(const std::string &cmdline, const std::string &input) {
  return pvtest::tool({"/bin/sh", "-c", cmdline + " < \"$1\"", "sh", input});
}

class RasterTest : public ::testing::Test {
 protected:
  explicit RasterTest(Loader l) : loader(l) {}
  void TearDown() override { DEBUG = 0; }
  std::string src(const std::string &b, const std::string &name) {
    std::string path = dir.file(name);
    testkit::write_file(path, b);
    return path;
  }
  int load(const std::string &b, pvtest::Record &rec, const char *name = "t.pic") {
    return loader(src(b, name).c_str(), &rec);
  }
  // The reader's notice on status line 1 (shown at a non-zero debug level).
  std::string loadNote(const std::string &b, int expect) {
    DEBUG = 1;
    SetISTR(1, nullptr);
    pvtest::Record rec;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(b, rec), expect);
    testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    DEBUG = 0;
    if (!expect) { EXPECT_EQ(rec.pixels, nullptr); }
    return GetISTR(1);
  }
  // Every prefix of the file: a clean failure, or a picture of the full
  // size with its pixels.
  void truncatedAtEveryOffset(const std::string &file, int w, int h) {
    testing::internal::CaptureStdout();  // reports some readers print
    for (size_t n = 0; n <= file.size(); n++) {
      pvtest::Record rec;
      int ok = load(file.substr(0, n), rec);
      if (ok) {
        ASSERT_NE(rec.pixels, nullptr) << n;
        ASSERT_EQ(rec.width, w) << n;
        ASSERT_EQ(rec.height, h) << n;
      } else {
        ASSERT_EQ(rec.pixels, nullptr) << n;
      }
    }
    testing::internal::GetCapturedStdout();
  }
  Loader loader;
  std::string err;  // what the last loadNote printed on standard error
  testkit::TempDir dir;
};

}  // namespace rastertest
