// Padding without a display: where the picture lands, the colour forms, the
// blend modes, and the background generator run directly with its temporary
// file removed on every outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvcolordb.h"
#include "lib/Pv/image/pvtools.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

using testkit::TempDir;

// Shared ground for the padding tests. DoPad works on globals, so a test installs a picture, calls
// DoPad and collects the pending result through take(). Because those globals outlive a test,
// SetUp sets the ones the tests depend on and TearDown releases or restores what could leak into
// the next.
class Pad : public testing::Test {
 protected:
  void SetUp() override {
    // Temporaries go into a directory that holds nothing else, so tempCount() can demand exactly
    // zero.
    snprintf(tmpdir, sizeof tmpdir, "%s", temps.path().c_str());
    theDisp = nullptr;  // colour names from the colour database file
    ncols = 256;
    conv24 = 6;
    noqcheck = 0;
    // fakeGenerator() overwrites this global path, so the original is kept here for TearDown to
    // put back.
    saved = padGenerator;
  }
  void TearDown() override {
    PVsetColorDbPath(nullptr);
    // A test may end with a result still pending, as SameSizeOpaqueRefused does after its 99
    // percent call. LoadPad hands the buffers over, so they are freed here and the next test's
    // take() cannot pick up a stale picture.
    PictureInfo pi;
    char name[PV_MAXPATHLEN];
    if (LoadPad(&pi, name)) free(pi.pixels), free(pi.comment);
    free(pic);
    pic = nullptr;
    snprintf(padGenerator, sizeof padGenerator, "%s", saved.c_str());
  }
  // A 24-bit picture of one colour, or with `fill` per pixel.
  void install(int w, int h, std::vector<byte> px) {
    // The global picture is owned through malloc and free, here as in TearDown, so the replacement
    // must come from malloc too. The vector has to hold three bytes a pixel, w * h * 3 in all,
    // since the type is set to 24-bit.
    free(pic);
    pic = static_cast<byte *>(malloc(px.size()));
    memcpy(pic, px.data(), px.size());
    picType = PIC24;
    pWIDE = w;
    pHIGH = h;
  }
  static std::vector<byte> solid(int w, int h, byte r, byte g, byte b) {
    std::vector<byte> v(static_cast<std::size_t>(w * h) * 3);
    for (std::size_t i = 0; i < v.size(); i += 3) v[i] = r, v[i + 1] = g, v[i + 2] = b;
    return v;
  }
  // The pending result, taken over.
  pvtest::Record *take() {
    // The record is the caller's to delete, which the tests do with unique_ptr. A null return
    // means that nothing was pending.
    auto *rec = new pvtest::Record;
    char name[PV_MAXPATHLEN];
    if (!LoadPad(rec, name)) {
      delete rec;
      return nullptr;
    }
    return rec;
  }
  size_t tempCount() {
    // Counts whatever lies in the temporary directory, whichever step left it there.
    size_t n = 0;
    for (auto &e : std::filesystem::directory_iterator(temps.path())) (void)e, ++n;
    return n;
  }
  // A generator of the test's own that leaves a mark and exits with `code`.
  std::string fakeGenerator(int code) {
    std::string path = dir.file("gen.sh");
    // The script writes its arguments to the file "ran" and nothing to its standard output. The
    // mark thus tells both whether the program was started and with which words, while the output
    // stays empty even when the exit code is 0.
    testkit::write_file(path, "#!/bin/sh\necho \"$@\" > " + dir.file("ran") + "\nexit " + std::to_string(code) + "\n");
    chmod(path.c_str(), 0755);
    snprintf(padGenerator, sizeof padGenerator, "%s", path.c_str());
    return path;
  }
  // Scripts, marks and input pictures belong in `dir`. Put into `temps`, they would be counted as
  // leftovers by tempCount().
  TempDir temps, dir;
  std::string saved;
};

// The margins are (200 - 100) / 2 = 50 and (100 - 50) / 2 = 25, so the picture covers x 50 to 149
// and y 25 to 74. The pixels checked lie just inside and just outside two opposite corners.
TEST_F(Pad, PictureCentredOnSolidCanvas) {
  install(100, 50, solid(100, 50, 10, 20, 30));
  ASSERT_EQ(DoPad(PAD_SOLID, "0,0,255", 200, 100, 100, 0), 1);
  std::unique_ptr<pvtest::Record> r(take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 200);
  EXPECT_EQ(r->height, 100);
  EXPECT_EQ(r->type, PIC24);
  EXPECT_EQ(r->at(49, 25), (pvtest::Rgb{0, 0, 255}));
  EXPECT_EQ(r->at(50, 24), (pvtest::Rgb{0, 0, 255}));
  EXPECT_EQ(r->at(50, 25), (pvtest::Rgb{10, 20, 30}));
  EXPECT_EQ(r->at(149, 74), (pvtest::Rgb{10, 20, 30}));
  EXPECT_EQ(r->at(150, 74), (pvtest::Rgb{0, 0, 255}));
  EXPECT_STREQ(r->fullDesc, "<24-bit internal>");
  EXPECT_STREQ(r->shortDesc, "200x100 image");
  EXPECT_EQ(take(), nullptr) << "the pending result is handed over once";
}

TEST_F(Pad, SmallerCanvasCropsSymmetrically) {
  std::vector<byte> px;
  // Red holds the pixel's index, y * 10 + x, so a value read back names its source. The offset is
  // (6 - 10) / 2 = -2, hence canvas pixel (5,5) shows picture pixel (7,7), red 77.
  for (int i = 0; i < 100; ++i) px.insert(px.end(), {static_cast<byte>(i), 0, 0});
  install(10, 10, px);
  ASSERT_EQ(DoPad(PAD_SOLID, "0 0 0", 6, 6, 100, 0), 1);
  std::unique_ptr<pvtest::Record> r(take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->at(0, 0).r, 22);  // picture pixel (2,2)
  EXPECT_EQ(r->at(5, 5).r, 77);
}

TEST_F(Pad, OpacityZeroLeavesTheCanvas) {
  install(4, 4, solid(4, 4, 200, 200, 200));
  ASSERT_EQ(DoPad(PAD_SOLID, "0x102030", 6, 6, 0, 0), 1);
  std::unique_ptr<pvtest::Record> r(take());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(r->at(x, y), (pvtest::Rgb{16, 32, 48}));
}

TEST_F(Pad, ColourForms) {
  install(2, 2, solid(2, 2, 1, 2, 3));
  // One colour in four spellings. The 2 x 2 picture sits at offset 1 on the 4 x 4 canvas, so (0,0)
  // shows the parsed colour and (1,1) the untouched picture.
  for (const char *text : {"255,0,0", "255 0 0", "0xff0000", "red"}) {
    ASSERT_EQ(DoPad(PAD_SOLID, text, 4, 4, 100, 0), 1) << text;
    std::unique_ptr<pvtest::Record> r(take());
    EXPECT_EQ(r->at(0, 0), (pvtest::Rgb{255, 0, 0})) << text;
    EXPECT_EQ(r->at(1, 1), (pvtest::Rgb{1, 2, 3})) << text;
  }
  // Refused are a component above 255, a hex number one past 0xffffff, an unknown name and an
  // empty text. A refusal must also leave no result pending.
  for (const char *text : {"256,0,0", "0x1000000", "no such colour", ""}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(DoPad(PAD_SOLID, text, 4, 4, 100, 0), 0) << text;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("Color specification '") + text + "' not recognized."), std::string::npos) << out;
    EXPECT_EQ(take(), nullptr);
  }
  int r, g, b;
  EXPECT_EQ(PVparsePadColor("256,0,0", &r, &g, &b), 0);
}

// Without a display a name is looked up in the colour database the picture
// readers use: its case does not matter, and a line out of range is none.
TEST_F(Pad, ColourNamesFromTheColourDatabase) {
  TempDir db;
  testkit::write_file(db.file("rgb.txt"), "! a comment\n  1   2   3\t\tPad Test Colour\n300 0 0\t\ttoo red\n");
  PVsetColorDbPath(db.file("rgb.txt").c_str());
  // Starting at -1 proves that the parser wrote all three components.
  int r = -1, g = -1, b = -1;
  EXPECT_EQ(PVparsePadColor("pad TEST colour", &r, &g, &b), 1);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PVparsePadColor("too red", &r, &g, &b), 0);
  // The same name is accepted in ColourForms, where no database path has been set by the test.
  EXPECT_EQ(PVparsePadColor("red", &r, &g, &b), 0) << "only that database is read";
}

TEST_F(Pad, BlendModes) {
  // The wanted colours are fixed numbers for picture 200,100,0 on canvas 64,64,128 at half
  // opacity. For mode 0, red is 64 * 50 / 100 + 50 * 200 / 100 = 32 + 100 = 132.
  struct Case {
    int mode;
    pvtest::Rgb want;
  } cases[] = {{0, {132, 82, 64}}, {1, {150, 75, 0}}, {2, {150, 108, 104}}, {3, {150, 94, 38}}, {9, {150, 150, 150}}};
  install(1, 1, {200, 100, 0});
  for (const Case &c : cases) {
    // On a canvas three wide the single pixel lands at x = 1, so x = 0 must keep the plain canvas
    // colour in every mode.
    ASSERT_EQ(DoPad(PAD_SOLID, "64,64,128", 3, 1, 50, c.mode), 1);
    std::unique_ptr<pvtest::Record> r(take());
    EXPECT_EQ(r->at(1, 0), c.want) << "mode " << c.mode;
    EXPECT_EQ(r->at(0, 0), (pvtest::Rgb{64, 64, 128}));
  }
}

// Mode 0 pixel by pixel against its formula, for 24-bit and 8-bit
// pictures on canvases larger, smaller and larger one way only (odd
// offsets), at opacities inside and outside 0..100.
TEST_F(Pad, ModeZeroAgreesWithItsFormula) {
  const int pw = 7, ph = 5;
  // Neighbouring pixels differ, so a shift by one column or row shows up. Blue needs no mask: its
  // largest value is (6 + 4) * 20 = 200.
  auto colour = [](int x, int y) { return pvtest::Rgb{(x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x + y) * 20}; };
  const pvtest::Rgb canvas = {64, 128, 250};
  struct Canvas {
    int w, h;
  } canvases[] = {{11, 9}, {4, 3}, {10, 2}};
  for (bool eight : {false, true})
    for (const Canvas &c : canvases)
      for (int opacity : {0, 37, 100, 150, -20}) {
        SCOPED_TRACE(std::string(eight ? "8-bit " : "24-bit ") + std::to_string(c.w) + "x" + std::to_string(c.h) +
                     " at " + std::to_string(opacity));
        std::vector<byte> px;
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x) {
            const pvtest::Rgb v = colour(x, y);
            px.insert(px.end(), {static_cast<byte>(v.r), static_cast<byte>(v.g), static_cast<byte>(v.b)});
          }
        install(pw, ph, px);
        if (eight) {  // the same colours through a map, one entry a pixel
          // The map is filled from px, not from pic, whose bytes become indices in the next step.
          // The 35 pixels fit the 256 values an index byte can hold.
          for (int i = 0; i < pw * ph; ++i) rMap[i] = px[3 * i], gMap[i] = px[3 * i + 1], bMap[i] = px[3 * i + 2];
          for (int i = 0; i < pw * ph; ++i) pic[i] = static_cast<byte>(i);
          // Has to follow install(), which sets the type to 24-bit.
          picType = PIC8;
        }
        ASSERT_EQ(DoPad(PAD_SOLID, "64,128,250", c.w, c.h, opacity, 0), 1);
        std::unique_ptr<pvtest::Record> r(take());
        ASSERT_TRUE(r);
        // Integer division truncates toward zero, so a canvas 4 wide gives (4 - 7) / 2 = -1, not
        // -2, and shows picture columns 1 to 4.
        const int x0 = (c.w - pw) / 2, y0 = (c.h - ph) / 2;
        // Both products are divided separately, and the rounding depends on it: canvas 128 and
        // picture 5 at opacity 37 give 80 + 1 = 81, where one common division would give 82.
        // Opacities outside 0..100 can leave the byte range, for instance -64 + 7 = -57 at 150, so
        // the sum is clamped.
        auto mix = [&](int cv, int pv) { return std::clamp((cv * (100 - opacity)) / 100 + (opacity * pv) / 100, 0, 255); };
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            const int px0 = x - x0, py0 = y - y0;
            // Outside the picture the canvas colour stays unblended, whatever the opacity.
            pvtest::Rgb want = canvas;
            if (px0 >= 0 && px0 < pw && py0 >= 0 && py0 < ph) {
              const pvtest::Rgb p = colour(px0, py0);
              want = {mix(canvas.r, p.r), mix(canvas.g, p.g), mix(canvas.b, p.b)};
            }
            ASSERT_EQ(r->at(x, y), want) << x << "," << y;
          }
      }
}

TEST_F(Pad, SameSizeOpaqueRefused) {
  install(3, 3, solid(3, 3, 1, 1, 1));
  testing::internal::CaptureStdout();
  EXPECT_EQ(DoPad(PAD_SOLID, "red", 3, 3, 100, 0), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Padding to same size as pic while fully opaque has no effect."),
            std::string::npos);
  // One percent less than opaque is enough to make the same size acceptable.
  EXPECT_EQ(DoPad(PAD_SOLID, "red", 3, 3, 99, 0), 1);
}

TEST_F(Pad, EightBitPictureGivesEightBitResult) {
  free(pic);
  // One index byte a pixel, all zero, so the whole picture shows map entry 0. install() is
  // bypassed because it sets up 24-bit pictures only.
  pic = static_cast<byte *>(calloc(4, 1));
  picType = PIC8;
  pWIDE = pHIGH = 2;
  rMap[0] = 9, gMap[0] = 8, bMap[0] = 7;
  // The horizontal margin is (4 - 2) / 2 = 1 and the vertical one 0, so the picture begins at
  // (1,0).
  ASSERT_EQ(DoPad(PAD_SOLID, "1,2,3", 4, 2, 100, 0), 1);
  std::unique_ptr<pvtest::Record> r(take());
  EXPECT_EQ(r->type, PIC8);
  EXPECT_STREQ(r->fullDesc, "<8-bit internal>");
  EXPECT_EQ(r->at(0, 0), (pvtest::Rgb{1, 2, 3}));
  EXPECT_EQ(r->at(1, 0), (pvtest::Rgb{9, 8, 7}));
}

TEST_F(Pad, GeneratorRunsDirectly) {
  install(10, 10, solid(10, 10, 0, 255, 0));
  // The project's generator: a ramp from red to blue at the asked size.
  ASSERT_EQ(DoPad(PAD_GEN, "  ramp  red   blue ", 50, 40, 100, 0), 1);
  std::unique_ptr<pvtest::Record> r(take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 50);
  EXPECT_EQ(r->height, 40);
  EXPECT_EQ(r->at(0, 0), (pvtest::Rgb{255, 0, 0}));
  EXPECT_EQ(r->at(49, 39), (pvtest::Rgb{0, 0, 255}));
  // The 10 x 10 picture starts at (50 - 10) / 2 = 20 and (40 - 10) / 2 = 15.
  EXPECT_EQ(r->at(20, 15), (pvtest::Rgb{0, 255, 0}));
  EXPECT_EQ(tempCount(), 0u) << "the temporary is removed";

  // Words reach the program one by one, with no shell between.
  fakeGenerator(0);
  EXPECT_EQ(DoPad(PAD_GEN, "a;b $(x) 'c d'", 5, 5, 100, 0), 0);
  // The semicolon, the $(x) and the quotes arrive literally; a shell would have acted on them.
  // Since echo joins its arguments with single blanks, this line does not show where one word ends
  // and the next begins.
  EXPECT_EQ(testkit::read_file(dir.file("ran")), "-g 5x5 a;b $(x) 'c d'\n");
  EXPECT_EQ(tempCount(), 0u) << "an empty output is no picture; the temporary goes";
}

TEST_F(Pad, GeneratorFailureAndRefusals) {
  install(4, 4, solid(4, 4, 1, 1, 1));
  fakeGenerator(3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(DoPad(PAD_GEN, "solid red", 8, 8, 100, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error:  Running '" + std::string(padGenerator) + " -g 8x8 solid red' failed, for some reason."),
            std::string::npos)
      << out;
  EXPECT_TRUE(testkit::file_exists(dir.file("ran")));
  EXPECT_EQ(tempCount(), 0u);

  // Each failure says why: the status and what the program said, a
  // program that could not start, one that was killed.
  struct Why {
    // An empty script stands for a program file that does not exist. In the first case the
    // expected text ends after "no such colour", so only the first line of the program's messages
    // is quoted.
    std::string script, said;
  } whys[] = {
      {"#!/bin/sh\necho 'no such colour' >&2\necho more >&2\nexit 3\n",
       "failed, for some reason.\nThe program ended with status 3. It said: no such colour\n"},
      {"", "failed, for some reason.\nThe program could not be started: No such file or directory.\n"},
      {"#!/bin/sh\nkill -9 $$\n", "failed, for some reason.\nThe program was ended by signal 9 (Killed).\n"},
  };
  for (const Why &w : whys) {
    const std::string path = dir.file("why.sh");
    // Removes the script of the round before; otherwise the case without a script would run that
    // one instead of failing to start.
    unlink(path.c_str());
    if (!w.script.empty()) {
      testkit::write_file(path, w.script);
      chmod(path.c_str(), 0755);
    }
    snprintf(padGenerator, sizeof padGenerator, "%s", path.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(DoPad(PAD_GEN, "solid red", 8, 8, 100, 0), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(w.said), std::string::npos) << out;
    EXPECT_EQ(tempCount(), 0u) << "neither the picture's nor the messages' temporary is left";
  }
  // Brings back the script that leaves a mark, without which the check for "ran" below would prove
  // nothing.
  fakeGenerator(3);

  for (const char *bad : {"solid red > /tmp/x", "-g 5x5", "solid -h", "-w"}) {
    // The mark from the first run of this test is still there and would look like a program
    // started in spite of the refusal.
    unlink(dir.file("ran").c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(DoPad(PAD_GEN, bad, 8, 8, 100, 0), 0) << bad;
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error:  No redirection or '-h', '-w' or '-g' options are allowed."), std::string::npos);
    EXPECT_FALSE(testkit::file_exists(dir.file("ran"))) << "refused before anything runs";
    EXPECT_EQ(tempCount(), 0u);
  }
}

TEST_F(Pad, PictureFileCompressedOrNot) {
  install(2, 2, solid(2, 2, 9, 9, 9));
  pvtest::Picture bg;
  bg.w = 6;
  bg.h = 4;
  bg.rgb.assign(6 * 4 * 3, 77);
  // Varied enough that the compressed file is longer than a format sniff.
  for (size_t i = 3; i < bg.rgb.size(); ++i) bg.rgb[i] = static_cast<byte>(i * 37);
  std::string plain = dir.file("bg.ppm");
  testkit::write_file(plain, bg.ppm());
  // A second copy is needed because compress replaces its input with the .Z file, and the plain
  // one is still to be loaded.
  testkit::write_file(dir.file("bgz.ppm"), bg.ppm());
  pvtest::tool({"compress", "-f", dir.file("bgz.ppm")});
  for (std::string path : {plain, dir.file("bgz.ppm.Z")}) {
    // The size is passed as 0 x 0 and the result takes that of the background file, 6 x 4. The 2 x
    // 2 picture therefore starts at (2,1).
    ASSERT_EQ(DoPad(PAD_LOAD, (path + " ignored words").c_str(), 0, 0, 100, 0), 1) << path;
    std::unique_ptr<pvtest::Record> r(take());
    EXPECT_EQ(r->width, 6);
    EXPECT_EQ(r->at(0, 0), (pvtest::Rgb{77, 77, 77}));
    EXPECT_EQ(r->at(2, 1), (pvtest::Rgb{9, 9, 9}));
    EXPECT_EQ(r->at(5, 3), bg.at(5, 3));
    EXPECT_EQ(tempCount(), 0u);
  }
  testing::internal::CaptureStdout();
  // A text of blanks holds no file name and gets a message of its own, distinct from that for a
  // file that cannot be opened.
  EXPECT_EQ(DoPad(PAD_LOAD, "   ", 0, 0, 100, 0), 0);
  EXPECT_EQ(DoPad(PAD_LOAD, dir.file("none").c_str(), 0, 0, 100, 0), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error:  The entered string is not valid."), std::string::npos);
  EXPECT_NE(out.find("Couldn't open file '" + dir.file("none") + "'"), std::string::npos);
}

}  // namespace
