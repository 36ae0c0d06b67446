// Crop, auto-crop, rotate, flip and sub-pictures on the picture state,
// without a display.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvviewer.h"

namespace {

class Geometry : public testing::Test {
 protected:
  void install(int type, int w, int h, const std::vector<byte> &px) {
    TearDown();  // a picture installed before
    pic = static_cast<byte *>(malloc(px.size()));
    memcpy(pic, px.data(), px.size());
    picType = type;
    pWIDE = cWIDE = eWIDE = w;
    pHIGH = cHIGH = eHIGH = h;
    cXOFF = cYOFF = 0;
    cpic = epic = pic;
    egampic = nullptr;
    maxWIDE = maxHIGH = 10000;
    InitSelection();
  }
  void TearDown() override {
    FreeEpic();
    if (cpic && cpic != pic) free(cpic);
    free(pic);
    pic = cpic = epic = nullptr;
  }
  static std::vector<byte> ramp(int n) {
    std::vector<byte> v(n);
    for (int i = 0; i < n; ++i) v[i] = static_cast<byte>(i);
    return v;
  }
};

TEST_F(Geometry, CropClamps) {
  struct Case {
    int x, y, w, h, cx, cy, cw, ch;
  } cases[] = {{-3, -3, 0, 0, 0, 0, 1, 1},   {8, 8, 5, 5, 8, 8, 2, 2},   {20, 20, 5, 5, 9, 9, 1, 1},
               {2, 3, 4, 5, 2, 3, 4, 5},     {0, 0, 10, 10, 0, 0, 10, 10}};
  for (const Case &c : cases) {
    install(PIC8, 10, 10, ramp(100));
    DoCrop(c.x, c.y, c.w, c.h);
    EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{c.cx, c.cy, c.cw, c.ch}))
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(cpic[0], pic[c.cy * 10 + c.cx]);
    const bool whole = c.cw == 10 && c.ch == 10;
    EXPECT_EQ(cpic == pic, whole);
    EXPECT_EQ(but[BUT_UNCROP].active, whole ? 0 : 1);
    EXPECT_EQ(eWIDE, c.cw);
    TearDown();
  }
}

TEST_F(Geometry, CropKeepsTheMagnification) {
  install(PIC24, 10, 10, std::vector<byte>(300, 7));
  eWIDE = 20, eHIGH = 30;
  DoCrop(0, 0, 5, 5);
  EXPECT_EQ(eWIDE, 10);
  EXPECT_EQ(eHIGH, 15);
  maxWIDE = maxHIGH = 4;  // the crop itself exceeds the maximum
  DoCrop(0, 0, 8, 6);
  EXPECT_EQ(eWIDE, 4);
  EXPECT_EQ(eHIGH, 3);
}

TEST_F(Geometry, UnCropWithoutCrop) {
  install(PIC8, 4, 4, ramp(16));
  EXPECT_EQ(UnCrop(), 0);
  EXPECT_EQ(cpic, pic);
  EXPECT_EQ(cWIDE, 4);
}

TEST_F(Geometry, OneColourAutoCropsToBottomRight) {
  install(PIC8, 6, 5, std::vector<byte>(30, 9));
  EXPECT_EQ(DoAutoCrop(), 1);
  EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{5, 4, 1, 1}));
}

TEST_F(Geometry, AutoCropBorders8) {
  // 7 x 6 of colour 1 with a 3 x 2 inside at (2,1): rows 0 and 3..5,
  // columns 0..1 and 5..6 go.
  std::vector<byte> p(42, 1);
  for (int y = 1; y < 3; ++y)
    for (int x = 2; x < 5; ++x) p[y * 7 + x] = static_cast<byte>(10 + y * 7 + x);
  install(PIC8, 7, 6, p);
  EXPECT_EQ(DoAutoCrop(), 1);
  EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{2, 1, 3, 2}));
  EXPECT_EQ(DoAutoCrop(), 0) << "nothing uniform is left";
}

TEST_F(Geometry, AutoCrop24) {
  // 40 x 40 grey border 5 wide around a picture with noise in it.
  const int w = 40, h = 40;
  std::vector<byte> p(w * h * 3, 128);
  for (int y = 5; y < 35; ++y)
    for (int x = 5; x < 35; ++x)
      for (int c = 0; c < 3; ++c) p[(y * w + x) * 3 + c] = static_cast<byte>((x * 37 + y * 11 + c * 90) & 0xff);
  install(PIC24, w, h, p);
  EXPECT_EQ(DoAutoCrop(), 1);
  EXPECT_EQ((std::vector<int>{cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{5, 5, 30, 30}));
}

TEST_F(Geometry, AutoCrop24NarrowNeverTrimsTopOrBottom) {
  // 16 wide: a row's limit is 6*16/100 = 0, so no row is border.
  std::vector<byte> p(16 * 10 * 3, 50);
  install(PIC24, 16, 10, p);
  DoAutoCrop();
  EXPECT_EQ(cYOFF, 0);
  EXPECT_EQ(cHIGH, 10);
  install(PIC24, 2, 2, std::vector<byte>(12, 0));
  EXPECT_EQ(DoAutoCrop(), 0) << "sides under 3 are left";
}

// The auto-crop's border, found a side at a time as a person would check
// it: rows from the top and the bottom, columns from the left and the
// right, each tested whole. x, y, w, h of what is kept; all 0 when nothing
// is cut.
std::vector<int> scanSides(const std::vector<byte> &p, int type, int w, int h) {
  const int b = type == PIC24 ? 3 : 1;
  auto at = [&](int x, int y) { return &p[(static_cast<size_t>(y) * w + x) * b]; };
  auto near = [](int a, int c, int lim) { return std::abs(a - c) <= lim; };
  int top = 0, bot = 0, left = 0, right = 0;
  if (type == PIC24) {
    if (w < 3 || h < 3) return {0, 0, 0, 0};
    const byte *rt = at(w / 2, 0), *rb = at(w / 2, h - 1), *rl = at(0, h / 2), *rr = at(w - 1, h / 2);
    const int rowlim = 6 * w / 100, collim = 6 * h / 100;
    // A pixel passes when its difference from the reference is near grey;
    // along the top row the difference from the previous difference too.
    auto passes = [&](const int *d, const int *s) {
      return near(d[0], d[1], 38) && near(d[0], d[2], 38) && near(d[2], d[1], 38) && near(s[0], s[1], 15) &&
             near(s[0], s[2], 15) && near(s[2], s[1], 15);
    };
    auto row = [&](int y, const byte *ref, bool first) {
      int fails = 0, prev[3] = {ref[0], ref[1], ref[2]};
      for (int x = 0; x < w; ++x) {
        const byte *q = at(x, y);
        const int d[3] = {q[0] - ref[0], q[1] - ref[1], q[2] - ref[2]};
        const int s2[3] = {q[0] - prev[0], q[1] - prev[1], q[2] - prev[2]};
        fails += !passes(d, first ? s2 : d);
        if (first) std::copy(d, d + 3, prev);
      }
      return rowlim > 0 && fails < rowlim;
    };
    auto col = [&](int x, const byte *ref) {
      int fails = 0;
      for (int y = 0; y < h; ++y) {
        const byte *q = at(x, y);
        const int d[3] = {q[0] - ref[0], q[1] - ref[1], q[2] - ref[2]};
        fails += !passes(d, d);
      }
      return collim > 0 && fails < collim;
    };
    while (top + 1 < h && row(top, rt, true)) ++top;
    while (top + bot + 1 < h && row(h - 1 - bot, rb, false)) ++bot;
    while (left + 1 < w && col(left, rl)) ++left;
    while (left + right + 1 < w && col(w - 1 - right, rr)) ++right;
  } else {
    const byte tl = *at(0, 0), bl = *at(0, h - 1), tr = *at(w - 1, 0);
    auto row = [&](int y, byte c) {
      for (int x = 0; x < w; ++x)
        if (*at(x, y) != c) return false;
      return true;
    };
    auto col = [&](int x, byte c) {
      for (int y = 0; y < h; ++y)
        if (*at(x, y) != c) return false;
      return true;
    };
    while (top + 1 < h && row(top, tl)) ++top;
    while (top + bot + 1 < h && row(h - 1 - bot, bl)) ++bot;
    while (left + 1 < w && col(left, tl)) ++left;
    while (left + right + 1 < w && col(w - 1 - right, tr)) ++right;
  }
  if (!(top || bot || left || right)) return {0, 0, 0, 0};
  return {left, top, w - left - right, h - top - bot};
}

// Random pictures with borders of random widths in which some pixels, up
// to a little over the limit of a side, stray from the border colour (or,
// in 24 bits, only shift its brightness, which still counts as border):
// the auto-crop, which reads every row once in order, keeps what the scan
// a side at a time keeps.
TEST_F(Geometry, AutoCropAgreesWithScanningEachSide) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int cut = 0;
  for (int round = 0; round < 3000; ++round) {
    const int type = round % 2 ? PIC24 : PIC8, b = type == PIC24 ? 3 : 1;
    const int w = pick(1, 120), h = pick(1, 120);
    std::vector<byte> p(static_cast<size_t>(w) * h * b);
    byte bg[3] = {static_cast<byte>(pick(0, 255)), static_cast<byte>(pick(0, 255)), static_cast<byte>(pick(0, 255))};
    // A top row is border in 24 bits only when its colour is near grey.
    if (pick(0, 1)) bg[1] = static_cast<byte>(std::clamp(bg[0] + pick(-6, 6), 0, 255)), bg[2] = bg[0];
    const int l = pick(0, w / 2), r = pick(0, w / 2), t = pick(0, h / 2), bo = pick(0, h / 2);
    const int stray = pick(0, 12);  // per cent of the border's pixels
    // Sometimes the outer columns stray all the way down: the sides are
    // then settled at once, while a wide top border (a few stray pixels in
    // a row still leave it border) goes on.
    const bool edges = pick(0, 3) == 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        byte *q = &p[(static_cast<size_t>(y) * w + x) * b];
        const bool inside = (x >= l && x < w - r && y >= t && y < h - bo) || (edges && (x == 0 || x == w - 1));
        for (int c = 0; c < b; ++c) q[c] = bg[c];
        if (inside || pick(0, 99) < stray) {
          for (int c = 0; c < b; ++c) q[c] = static_cast<byte>(pick(0, 255));
        } else if (type == PIC24 && pick(0, 3) == 0) {
          const int shift = pick(-40, 40);
          for (int c = 0; c < 3; ++c) q[c] = static_cast<byte>(std::clamp(bg[c] + shift, 0, 255));
        }
      }
    PvHeldRows rows(p.data(), type, w, h, nullptr, nullptr, nullptr);
    int x = 0, y = 0, kw = 0, kh = 0;
    const int got = PVautoCropBounds(rows, &x, &y, &kw, &kh);
    const std::vector<int> want = scanSides(p, type, w, h);
    const std::vector<int> kept = got == 1 ? std::vector<int>{x, y, kw, kh} : std::vector<int>(4, 0);
    ASSERT_EQ(kept, want)
        << (type == PIC24 ? "24" : "8") << "-bit " << w << "x" << h << " round " << round;
    cut += got == 1;
  }
  EXPECT_GT(cut, 1000) << "most pictures have a border to cut";
}

TEST_F(Geometry, RotateThreeByTwo) {
  std::vector<byte> p = {1, 2, 3, 4, 5, 6};
  int w = 3, h = 2;
  picType = PIC8;
  RotatePic(p.data(), PIC8, &w, &h, 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(p, (std::vector<byte>{4, 1, 5, 2, 6, 3}));
  p = {1, 2, 3, 4, 5, 6};
  w = 3, h = 2;
  RotatePic(p.data(), PIC8, &w, &h, 1);
  EXPECT_EQ(p, (std::vector<byte>{3, 6, 2, 5, 1, 4}));
  // 24-bit pixels move whole.
  std::vector<byte> q = {1, 2, 3, 4, 5, 6};
  w = 2, h = 1;
  RotatePic(q.data(), PIC24, &w, &h, 0);
  EXPECT_EQ(q, (std::vector<byte>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
}

TEST_F(Geometry, FourTurnsRestoreThePictureAndCrop) {
  for (int dir : {0, 1}) {
    install(PIC8, 7, 5, ramp(35));
    DoCrop(1, 2, 3, 2);
    const std::vector<byte> crop(cpic, cpic + 6);
    for (int i = 0; i < 4; ++i) {
      DoRotate(dir);
      // The cropped picture stays the matching part of the turned picture.
      for (int y = 0; y < cHIGH; ++y)
        for (int x = 0; x < cWIDE; ++x) ASSERT_EQ(cpic[y * cWIDE + x], pic[(cYOFF + y) * pWIDE + cXOFF + x]);
    }
    EXPECT_EQ((std::vector<int>{pWIDE, pHIGH, cXOFF, cYOFF, cWIDE, cHIGH}), (std::vector<int>{7, 5, 1, 2, 3, 2}));
    EXPECT_EQ(std::vector<byte>(pic, pic + 35), ramp(35));
    EXPECT_EQ(std::vector<byte>(cpic, cpic + 6), crop);
    TearDown();
  }
}

TEST_F(Geometry, Flips) {
  install(PIC24, 2, 1, {1, 2, 3, 4, 5, 6});
  Flip(0);
  EXPECT_EQ(std::vector<byte>(pic, pic + 6), (std::vector<byte>{4, 5, 6, 1, 2, 3}));
  TearDown();
  install(PIC8, 3, 3, ramp(9));
  Flip(1);
  EXPECT_EQ(std::vector<byte>(pic, pic + 9), (std::vector<byte>{6, 7, 8, 3, 4, 5, 0, 1, 2}));
  FlipPic(pic, 3, 3, 0);
  EXPECT_EQ(std::vector<byte>(pic, pic + 9), (std::vector<byte>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(Geometry, SubPictures) {
  std::vector<byte> p = ramp(12);
  byte *s = PVGetSubImage(p.data(), PIC8, 4, 3, 0, 0, 4, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::vector<byte>(s, s + 12), p);
  free(s);
  s = PVGetSubImage(p.data(), PIC24, 2, 2, 1, 1, 1, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::vector<byte>(s, s + 3), (std::vector<byte>{9, 10, 11}));
  free(s);
  struct Bad {
    int x, y, w, h;
  } bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 5, 1}, {0, 0, 1, 4}, {0, 0, 0, 1}, {3, 0, 2, 1}, {0, 0, 1, 0}};
  for (const Bad &b : bad) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(PVGetSubImage(p.data(), PIC8, 4, 3, b.x, b.y, b.w, b.h), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("PVGetSubImage:  value out of range (shouldn't happen!)"), std::string::npos);
  }
}

TEST_F(Geometry, InvertAndSameModeSwitch) {
  std::vector<byte> p = {0, 1, 254, 255, 128, 127};
  InvertPic24(p.data(), 2, 1);
  EXPECT_EQ(p, (std::vector<byte>{255, 254, 1, 0, 127, 128}));
  install(PIC8, 2, 2, ramp(4));
  conv24MB.lit[PV_CONV24_8BIT] = 0;
  conv24MB.lit[PV_CONV24_24BIT] = 0;
  byte *before = pic;
  Change824Mode(PIC8);
  EXPECT_EQ(pic, before);
  EXPECT_EQ(conv24MB.lit[PV_CONV24_8BIT], 0) << "not even the marks change";
}

#if defined(__SANITIZE_ADDRESS__)
#define PV_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_UNDER_ASAN 1
#endif
#endif

TEST_F(Geometry, FailedSwitchSetsTheMarksBack) {
#ifdef PV_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit cannot make allocations fail under AddressSanitizer";
#else
  // In a child whose address space leaves no room for the 24-bit copy of a
  // 64-megapixel picture, the switch fails and the marks show 8 bits again.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int w = 8192, h = 8192;
    install(PIC8, 1, 1, {0});
    free(pic);
    pic = cpic = epic = static_cast<byte *>(calloc(static_cast<size_t>(w) * h, 1));
    pWIDE = cWIDE = eWIDE = w;
    pHIGH = cHIGH = eHIGH = h;
    conv24MB.lit[PV_CONV24_8BIT] = 1;
    conv24MB.lit[PV_CONV24_24BIT] = 0;
    struct rlimit lim;
    getrlimit(RLIMIT_AS, &lim);
    FILE *f = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!f || fscanf(f, "%lu", &pages) != 1) _exit(3);
    fclose(f);
    lim.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (64ul << 20);
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
    byte *before = pic;
    Change824Mode(PIC24);
    const bool ok = pic == before && picType == PIC8 && conv24MB.lit[PV_CONV24_8BIT] == 1 &&
                    conv24MB.lit[PV_CONV24_24BIT] == 0 && dispMB.dim[PV_DISP_NORMCOLORS] == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
