// The display picture: sizes, modes and the buffers that share memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

// Under AddressSanitizer an impossible allocation must give null, as it
// does without it, rather than end the test.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

class DisplayPicture : public testing::Test {
 protected:
  // A malloc'd picture installed as the load installs it.
  void install(int type, int w, int h, const byte *pixels) {
    const size_t n = static_cast<size_t>(w) * h * (type == PIC8 ? 1 : 3);
    pic = static_cast<byte *>(malloc(n));
    memcpy(pic, pixels, n);
    picType = type;
    pWIDE = cWIDE = eWIDE = w;
    pHIGH = cHIGH = eHIGH = h;
    cXOFF = cYOFF = 0;
    cpic = epic = pic;
    egampic = nullptr;
    ncols = 256;
    epicMode = 0;
  }
  void TearDown() override {
    FreeEpic();
    if (cpic && cpic != pic) free(cpic);
    free(pic);
    pic = cpic = epic = nullptr;
  }
};

TEST_F(DisplayPicture, SameSizeSharesTheBuffer) {
  byte px[4] = {1, 2, 3, 4};
  install(PIC8, 2, 2, px);
  GenerateEpic(2, 2);
  EXPECT_EQ(epic, cpic);
  FreeEpic();
  EXPECT_EQ(epic, nullptr);
  EXPECT_EQ(cpic[3], 4) << "the shared buffer is not freed";
}

TEST_F(DisplayPicture, NearestNeighbourDoublesPixels) {
  byte px[4] = {10, 11, 12, 13};
  install(PIC8, 4, 1, px);
  GenerateEpic(8, 2);
  ASSERT_NE(epic, nullptr);
  ASSERT_NE(epic, cpic);
  const byte want[8] = {10, 10, 11, 11, 12, 12, 13, 13};
  EXPECT_EQ(memcmp(epic, want, 8), 0);
  EXPECT_EQ(memcmp(epic + 8, want, 8), 0);
}

TEST_F(DisplayPicture, TwentyFourBitInModeOneIsNotDithered) {
  byte px[6] = {1, 2, 3, 4, 5, 6};
  install(PIC24, 2, 1, px);
  epicMode = 1;
  GenerateEpic(4, 1);
  ASSERT_NE(epic, nullptr);
  const byte want[12] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
  EXPECT_EQ(memcmp(epic, want, 12), 0);
  EXPECT_EQ(epicMode, 1);
}

TEST_F(DisplayPicture, DitheredModeUsesTheColoursShown) {
  // The map asks for (200, 0, 0) but the display shows entry 0 as black
  // and entry 1 as red: a flat area comes out as a mix of both.
  byte px[64];
  memset(px, 0, sizeof px);
  install(PIC8, 8, 8, px);
  numcols = 2;
  rMap[0] = 200, gMap[0] = 0, bMap[0] = 0;
  rdisp[0] = 0, gdisp[0] = 0, bdisp[0] = 0;
  rdisp[1] = 255, gdisp[1] = 0, bdisp[1] = 0;
  epicMode = 1;
  GenerateEpic(8, 8);
  ASSERT_NE(epic, nullptr);
  ASSERT_NE(epic, cpic);
  int ones = 0;
  for (int i = 0; i < 64; ++i) ones += epic[i];
  EXPECT_NEAR(ones, 64 * 200 / 255, 8);
}

TEST_F(DisplayPicture, SmoothModeShrinksBothKinds) {
  byte px24[4 * 4 * 3];
  for (int i = 0; i < 48; ++i) px24[i] = static_cast<byte>(i % 3 == 0 ? 200 : 40);
  install(PIC24, 4, 4, px24);
  epicMode = 2;
  GenerateEpic(2, 2);
  ASSERT_NE(epic, nullptr);
  EXPECT_EQ(epicMode, 2);
  EXPECT_EQ(epic[0], 200);
  EXPECT_EQ(epic[1], 40);
  TearDown();

  byte px8[16] = {};
  install(PIC8, 4, 4, px8);
  numcols = 1;
  rMap[0] = rdisp[0] = 9;
  gMap[0] = gdisp[0] = 8;
  bMap[0] = bdisp[0] = 7;
  epicMode = 2;
  GenerateEpic(3, 1);
  ASSERT_NE(epic, nullptr);
  EXPECT_EQ(epic[0] | epic[1] | epic[2], 0);
}

TEST_F(DisplayPicture, GreyDisplaysDitherTheGreys) {
  // On a grey display entry 1 (blue) shows its grey, 39. A smoothed blue
  // area must come out as entry 1, not as the black nearest to blue itself.
  byte px[16];
  memset(px, 1, sizeof px);
  install(PIC8, 4, 4, px);
  numcols = 3;
  const byte r[3] = {0, 0, 255}, g[3] = {0, 0, 255}, b[3] = {0, 255, 255};
  for (int i = 0; i < 3; ++i) {
    rMap[i] = r[i], gMap[i] = g[i], bMap[i] = b[i];
    rdisp[i] = gdisp[i] = bdisp[i] = static_cast<byte>((11 * r[i] + 16 * g[i] + 5 * b[i]) >> 5);
  }
  mono = 1;
  for (int mode : {1, 2}) {
    epicMode = mode;
    GenerateEpic(2, 2);
    ASSERT_NE(epic, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(epic[i], 1) << "mode " << mode;
  }
  mono = 0;
}

TEST_F(DisplayPicture, NoMemoryLeavesModeZeroAndNoPicture) {
  // A display size no memory holds: smoothing fails, the mode drops to raw
  // with the menu marks, the plain copy fails too and says so.
  byte px[4] = {};
  install(PIC8, 2, 2, px);
  numcols = 1;
  epicMode = 2;
  testing::internal::CaptureStderr();
  GenerateEpic(400000, 400000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(epic, nullptr);
  EXPECT_EQ(epicMode, 0);
  EXPECT_EQ(dispMB.dim[0], 1);
  EXPECT_NE(err.find("GenerateEpic():  unable to malloc 'epic'"), std::string::npos) << err;
}

TEST_F(DisplayPicture, NoCroppedPictureNoDisplayPicture) {
  cpic = pic = nullptr;
  GenerateEpic(4, 4);
  EXPECT_EQ(epic, nullptr);
}

TEST_F(DisplayPicture, MenuMarksFollowTheMode) {
  struct {
    int mode, type, ncols;
    int raw, dith, smooth;
  } cases[] = {
      {0, PIC8, 256, 1, 0, 0}, {0, PIC24, 256, 1, 1, 0}, {0, PIC8, 0, 1, 1, 0}, {1, PIC8, 256, 0, 1, 0},
      {2, PIC8, 256, 0, 1, 1},
  };
  for (auto c : cases) {
    epicMode = c.mode, picType = c.type, ncols = c.ncols;
    SetEpicMode();
    EXPECT_EQ(dispMB.dim[0], c.raw) << c.mode;
    EXPECT_EQ(dispMB.dim[1], c.dith) << c.mode;
    EXPECT_EQ(dispMB.dim[2], c.smooth) << c.mode;
  }
  epicMode = 7;
  dispMB.dim[0] = 9;
  SetEpicMode();
  EXPECT_EQ(dispMB.dim[0], 9) << "other modes leave the marks";
}

TEST(Selection, CropRect2Rect) {
  struct {
    int in[4], want[4];
  } cases[] = {
      {{-5, -5, 3, 3}, {0, 0, 1, 1}},
      {{8, 2, 10, 4}, {8, 2, 2, 4}},
      {{2, 3, 4, 5}, {2, 3, 4, 5}},
      {{20, 20, 5, 5}, {9, 9, 1, 1}},
  };
  for (auto c : cases) {
    int x = c.in[0], y = c.in[1], w = c.in[2], h = c.in[3];
    CropRect2Rect(&x, &y, &w, &h, 0, 0, 10, 10);
    EXPECT_EQ(x, c.want[0]);
    EXPECT_EQ(y, c.want[1]);
    EXPECT_EQ(w, c.want[2]);
    EXPECT_EQ(h, c.want[3]);
  }
  InitSelection();
  EXPECT_EQ(HaveSelection(), 0);
  EXPECT_EQ(GetSelType(), 0);
}

}  // namespace
