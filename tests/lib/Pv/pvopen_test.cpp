// The open pipeline below the X image: detection, decompression, the reader
// and its checks (PVreadFile), with every temporary file removed and every
// failure told by the component's own messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "lib/Pv/pv.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using pvtest::Record;
using testkit::TempDir;
using testkit::write_file;

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override { snprintf(tmpdir, sizeof tmpdir, "%s", work.path().c_str()); }
  void TearDown() override { tmpdir[0] = '\0'; }
  size_t tmpCount() {
    size_t n = 0;
    for (auto &e : std::filesystem::directory_iterator(work.path())) (void)e, n++;
    return n;
  }
  // Loads and returns what was printed on standard output.
  std::string read(const std::string &path, Record &rec, int expect) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(PVreadFile(path.c_str(), &rec), expect) << path;
    return testing::internal::GetCapturedStdout();
  }
  std::string compressed(const std::string &data) {
    std::string in = dir.file("plain");
    write_file(in, data);
    return pvtest::tool({"compress", "-c", "-f", in});
  }
  TempDir dir, work;
};

TEST_F(ReadFile, CompressedPicturesUnderAnyName) {
  Picture src = pvtest::colourPicture(31, 17, 100, 2);
  std::string ppm = dir.file("src.ppm");
  write_file(ppm, src.ppm());
  std::string gifZ = compressed(pvtest::tool({"ppmtogif", "-interlace", ppm}));
  std::string ppmZ = compressed(src.ppm());
  for (const char *name : {"a.gif.Z", "no ending", "it's \"x\"; rm -f y.Z"}) {
    SCOPED_TRACE(name);
    for (const std::string *z : {&gifZ, &ppmZ}) {
      std::string path = dir.file(name);
      write_file(path, *z);
      Record rec;
      EXPECT_EQ(read(path, rec, 1), "");
      pvtest::expectSame(rec, src);
      EXPECT_TRUE(testkit::read_file(path) == *z);
      EXPECT_EQ(tmpCount(), 0u);
    }
  }
}

// A decompressed copy goes whatever the outcome of the load.
TEST_F(ReadFile, DecompressedCopyRemovedOnEveryOutcome) {
  struct Case {
    const char *name;
    std::string content;
    int result;
    std::string printed;
  } cases[] = {
      {"not a picture", "", 0, ""},
      {"unreadable bitmap guess", "/* nothing but a comment, long enough to detect */", 0, ""},
      {"bad GIF", "", 0, "\nCouldn't load file '$'.\n"},
      {"compressed twice", "", 0, "\nCouldn't load file '$'.\n"},
  };
  // Varied bytes after the header, so the compressed file reaches the 30
  // bytes detection needs.
  for (int i = 0; i < 300; i++) cases[0].content += static_cast<char>('a' + i * i * 7 % 26);
  for (int i = 0; i < 200; i++) cases[2].content += static_cast<char>(i * 7 % 251);
  cases[2].content.insert(0, "GIF89a" + std::string(40, '\x07'));
  cases[3].content = compressed(std::string(1000, 'p'));  // compressed again below
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("f.Z");
    write_file(path, compressed(c.content));
    Record rec;
    std::string printed = c.printed;
    if (size_t at = printed.find('$'); at != std::string::npos) printed.replace(at, 1, path);
    EXPECT_EQ(read(path, rec, c.result), printed);
    EXPECT_EQ(rec.pixels, nullptr);
    EXPECT_EQ(tmpCount(), 0u);
  }
}

TEST_F(ReadFile, OpenFailures) {
  Record rec;
  std::string missing = dir.file("missing.gif");
  EXPECT_EQ(read(missing, rec, 0),
            "\n\nCan't open file '" + missing + "'\n\n  No such file or directory.\n\nBummer!\n\n");

  // A name too long for the path buffer is refused, not cut.
  std::string longName = dir.path() + "/" + std::string(200, 'd') + "/" + std::string(200, 'd') + "/" +
                         std::string(200, 'd') + "/" + std::string(200, 'd') + "/" + std::string(250, 'f');
  ASSERT_GE(longName.size(), 1024u);
  EXPECT_EQ(read(longName, rec, 0),
            "\n\nCan't open file '" + longName + "'\n\n  File name too long.\n\nBummer!\n\n");

  // A broken compressed file: the notice with the caller's name (the
  // decompression's own text belongs to a debug level that the pipeline
  // never sets).
  std::string bad = dir.file("bad.Z");
  write_file(bad, std::string("\x1f\x9d\x90\xff\x01", 5) + std::string(30, '\0'));
  std::string out = read(bad, rec, 0);
  EXPECT_EQ(out.rfind("\n\nCan't open file '" + bad + "'", 0), 0u) << out;
  EXPECT_EQ(out.find("uncompress"), std::string::npos) << out;
  EXPECT_EQ(tmpCount(), 0u);
}

// What is no regular file is refused at once, as a file that cannot be
// opened, whatever its name says it holds; a compressed name goes the
// same way.
TEST_F(ReadFile, SpecialFilesAreRefusedAtOnce) {
  const struct {
    const char *what, *why;
  } reasons[] = {{"a FIFO", "Invalid argument"},
                 {"a link to /dev/zero", "Invalid argument"},
                 {"a directory", "Is a directory"},
                 {"a symbolic link loop", "Too many levels of symbolic links"}};
  auto files = testkit::special_files(dir);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto &[what, path] = files[i];
    ASSERT_EQ(what, reasons[i].what);
    for (const std::string &name : {path, path + ".Z"}) {
      if (name != path) {
        ASSERT_EQ(rename(path.c_str(), name.c_str()), 0);
        if (what == "a symbolic link loop") {   // it loops through its own name
          ASSERT_EQ(unlink(name.c_str()), 0);
          ASSERT_EQ(symlink(name.c_str(), name.c_str()), 0);
        }
      }
      SCOPED_TRACE(what + " " + name);
      testkit::RunResult r = testkit::run_in_child([&] {
        Record rec;
        return PVreadFile(name.c_str(), &rec);
      });
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "\n\nCan't open file '" + name + "'\n\n  " + reasons[i].why + ".\n\nBummer!\n\n");
    }
  }
  EXPECT_EQ(tmpCount(), 0u);
}

// What the reader reports is this load's failure, never an older text.
TEST_F(ReadFile, WarningTellsThisLoad) {
  SetISTR(0, "an earlier picture's colours");
  std::string path = dir.file("x.gif");
  write_file(path, "GIF87a" + std::string(7, '\0') + std::string(30, '\x09'));
  Record rec;
  EXPECT_EQ(read(path, rec, 0), "\nCouldn't load file '" + path + "'.\n");

  std::string zero = dir.file("zero.pgm");
  write_file(zero, "P5 0 7 255" + std::string(30, ' '));
  EXPECT_EQ(read(zero, rec, 0), "\nImage size '0x0' not allowed.\n");
}

// A detected format whose reader is not built is refused with the
// component's own message.
TEST_F(ReadFile, FormatWithoutReader) {
  std::string path = dir.file("x.bmp");
  write_file(path, "BM" + std::string(60, '\0'));
  Record rec;
  EXPECT_EQ(read(path, rec, 0), "\nCouldn't load file '" + path + "'.\n");
}

TEST_F(ReadFile, PagesRemovedAfterTheLoad) {
  // Page files of a multi-page picture: base name and 1..count.
  std::string base = work.path() + "/pvpXXXX";
  for (int i = 1; i <= 3; i++) write_file(base + std::to_string(i), "page");
  write_file(base + "4", "not a page of this picture");
  EXPECT_EQ(KillPageFiles(base.c_str(), 3), 0);
  EXPECT_EQ(tmpCount(), 1u);
  EXPECT_EQ(KillPageFiles("", 3), 0);
}

TEST(FixAspect, GrowsOrShrinksOneSide) {
  struct Case {
    float aspect;
    int grow, w, h, max;
    int ew, eh;
  } cases[] = {
      {2.0f, 1, 100, 100, 1280, 200, 100},  // grow: the width doubles
      {2.0f, 0, 100, 100, 1280, 100, 50},   // shrink: the height halves
      {0.5f, 1, 100, 100, 1280, 100, 200},
      {2.0f, 1, 1000, 1000, 1280, 1280, 640},  // clamped, keeping the ratio
      {100.0f, 0, 10, 10, 1280, 10, 1},        // at least 1
  };
  for (const Case &c : cases) {
    normaspect = c.aspect;
    cWIDE = eWIDE = c.w;
    cHIGH = eHIGH = c.h;
    maxWIDE = maxHIGH = c.max;
    int w, h;
    FixAspect(c.grow, &w, &h);
    EXPECT_EQ(w, c.ew) << c.aspect << " " << c.grow;
    EXPECT_EQ(h, c.eh) << c.aspect << " " << c.grow;
  }
  normaspect = 1.0f;
}

}  // namespace
