// PVopen on a display: the display size a picture gets (aspect, clamping),
// the display mode, what stays of the picture state, and that failures are
// told by the component's messages and leave no temporary file.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using pvtest::Picture;
using testkit::TempDir;
using testkit::write_file;

class PVopenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    info = CLIGetNodeInfo(display);
  }
  void SetUp() override { cvModifyPath(PK_GRAPHIC, pictures.path().c_str()); }

  // Calls PVopen as the picture bridge does; returns the image and leaves
  // what was printed in `printed`.
  XImage *open(const std::string &path, int argc = 2, bool nullName = false) {
    std::string a1 = path;
    char a0[] = "pv";
    char *argv[] = {a0, nullName ? nullptr : a1.data(), nullptr};
    int flag = 1;
    testing::internal::CaptureStdout();
    XImage *im = PVopen(display, info->root, info, argc, argv, &flag);
    printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flag, 0);
    return im;
  }
  size_t picturesDirCount() {
    size_t n = 0;
    for (auto &e : std::filesystem::directory_iterator(pictures.path())) (void)e, n++;
    return n;
  }
  std::string file(const std::string &name, const std::string &bytes) {
    std::string path = dir.file(name);
    write_file(path, bytes);
    return path;
  }
  static std::string pgm(int w, int h) {
    std::string s = "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n";
    for (long i = 0; i < static_cast<long>(w) * h; i++) s += static_cast<char>((i * 5) & 0x3f);
    return s;
  }

  static Display *display;
  static CliNodeInfo *info;
  TempDir dir, pictures;
  std::string printed;
};
Display *PVopenTest::display;
CliNodeInfo *PVopenTest::info;

struct ImageRef {
  XImage *im;
  explicit ImageRef(XImage *i) : im(i) {}
  ~ImageRef() {
    if (im) XDestroyImage(im);
  }
};

TEST_F(PVopenTest, DisplaySizeAndMode) {
  // A GIF89a of 100 x 100 with aspect byte 113: pixels twice as wide as high.
  Picture sq = pvtest::colourPicture(100, 100, 50, 1);
  std::string gif = pvtest::tool({"ppmtogif", file("sq.ppm", sq.ppm())});
  gif.replace(0, 6, "GIF89a");
  gif[12] = static_cast<char>(113);

  struct Case {
    const char *name;
    std::string bytes;
    int w, h, mode, type, cmapMode;
  } cases[] = {
      {"larger than the display: shrunk keeping its aspect, smoothed", pgm(3000, 1000), 1280, 427, 2, PIC8, 0},
      {"exactly the display's size", pgm(1280, 1024), 1280, 1024, 0, PIC8, 0},
      {"aspect 2: the width grows", gif, 200, 100, 2, PIC8, 0},
      {"24-bit without scaling: dithered to the cube", sq.ppm(), 100, 100, 1, PIC24, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ImageRef im(open(file("p", c.bytes)));
    ASSERT_NE(im.im, nullptr) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(im.im->width, c.w);
    EXPECT_EQ(im.im->height, c.h);
    EXPECT_EQ(eWIDE, c.w);
    EXPECT_EQ(eHIGH, c.h);
    EXPECT_EQ(epicMode, c.mode);
    EXPECT_EQ(picType, c.type);
    EXPECT_EQ(colorMapMode, c.cmapMode);
    EXPECT_EQ(nfcols, 0);  // the cells are the caller's to release
    EXPECT_EQ(pic, nullptr);
    EXPECT_EQ(epic, nullptr);
    EXPECT_EQ(theImage, nullptr);
    EXPECT_EQ(std::string(tmpdir), pictures.path());
  }
}

TEST_F(PVopenTest, MissingArgumentsTouchNothing) {
  picType = 77;
  EXPECT_EQ(open("", 2, true), nullptr);
  EXPECT_EQ(open(file("a.pgm", pgm(2, 2)), 1), nullptr);
  EXPECT_EQ(picType, 77);
  EXPECT_EQ(printed, "");
}

// Compressed pictures come through the decompressor into the picture
// directory and are gone from it afterwards, whatever the outcome.
TEST_F(PVopenTest, CompressedFilesLeaveNothingBehind) {
  Picture p = pvtest::colourPicture(40, 30, 99, 2);
  std::string in = file("in", p.ppm());
  std::string comment = pvtest::tool({"pamtogif", "-comment", "kept nowhere", file("c.ppm", p.ppm())});
  std::string textIn = file("text", std::string(400, 'x') + "\nnot a picture at all\n");
  struct Case {
    const char *name;
    std::string z;
    bool image;
  } cases[] = {
      {"picture", pvtest::tool({"compress", "-c", "-f", in}), true},
      {"GIF with a comment", pvtest::tool({"compress", "-c", "-f", file("g", comment)}), true},
      {"not a picture", pvtest::tool({"compress", "-c", "-f", textIn}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ImageRef im(open(file("it's a \"pic\"; really.Z", c.z)));
    EXPECT_EQ(im.im != nullptr, c.image);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(picturesDirCount(), 0u);
  }
}

TEST_F(PVopenTest, FailuresTellTheirOwnLoad) {
  // A text file starting "/*" is a bitmap guess that does not read: silent.
  ImageRef text(open(file("notes.c", "/* a C file, nothing to see here at all */\nint x;\n")));
  EXPECT_EQ(text.im, nullptr);
  EXPECT_EQ(printed, "");

  std::string bad = file("bad.gif", "GIF89a" + std::string(7, '\0') + std::string(30, '\x05'));
  ImageRef gif(open(bad));
  EXPECT_EQ(gif.im, nullptr);
  EXPECT_EQ(printed, "\nCouldn't load file '" + bad + "'.\n");

  std::string longName = dir.path() + "/" + std::string(1100, 'n');
  ImageRef tooLong(open(longName));
  EXPECT_EQ(tooLong.im, nullptr);
  EXPECT_EQ(printed, "\n\nCan't open file '" + longName + "'\n\n  File name too long.\n\nBummer!\n\n");

  // A good picture after the failures: nothing of them is shown again.
  ImageRef good(open(file("ok.pgm", pgm(8, 8))));
  EXPECT_NE(good.im, nullptr);
  EXPECT_EQ(printed, "");
}

}  // namespace
