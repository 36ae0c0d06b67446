// The viewer's image algorithms: the frame every run goes through (the
// target rectangle, the 24-bit work pictures, the undo copy and the
// conversion back), "Undo All", and the algorithms that compute each pixel
// from a neighbourhood: blur, sharpen, edge detection, emboss, oil painting
// and despeckle. The viewer asks for their values (pvalgmenu.cpp).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/Pv/image/pvalg.h"
#include "lib/Pv/image/pvtools.h"

namespace {

// The undo copy: undoType tells whether it holds three bytes a pixel (PIC24) or one, and undoR,
// undoG and undoB are filled only for PIC8. A non-null undoPic is the sole sign that a copy is
// held. Its size isn't stored, so it fits only while pWIDE and pHIGH are those of the picture it
// was taken from.
byte *undoPic;
int undoType;
byte undoR[256], undoG[256], undoB[256];

// The row is widened before multiplying so that the offset is computed in size_t. With w = 10,
// pixel (2, 1) starts at byte (10 + 2) * 3 = 36.
inline byte *px(byte *p, int w, int x, int y) { return p + (static_cast<size_t>(y) * w + x) * 3; }
inline const byte *px(const byte *p, int w, int x, int y) { return p + (static_cast<size_t>(y) * w + x) * 3; }

void progress(int y, int ry, int rh, const char *label, int every) {
  ProgressMeter(ry, ry + rh - 1, y, label);
  if ((y - ry) % every == 0) WaitCursor();
}

}  // namespace

void PValgRun(const PvAlgKernel &kernel) {
  WaitCursor();
  int rx, ry, rw, rh;
  if (HaveSelection()) {
    GetSelRCoords(&rx, &ry, &rw, &rh);
  } else {
    rx = ry = 0;
    rw = pWIDE;
    rh = pHIGH;
  }
  // Kernels check neighbours against this rectangle only, not against the picture size, so it must
  // lie inside the picture.
  CropRect2Rect(&rx, &ry, &rw, &rh, 0, 0, pWIDE, pHIGH);
  byte *src, *dst;
  if (start24bitAlg(&src, &dst)) return;
  // Pixels a kernel leaves alone, such as those outside the rectangle, keep their old values
  // because the whole of dst becomes the result.
  pvbcopy(src, dst, static_cast<size_t>(pWIDE) * pHIGH * 3);
  kernel(src, dst, rx, ry, rw, rh);
  finish24bitAlg(src, dst);
}

// Reading stops at the first character that isn't a digit, so " 12x" gives 12, while "-5" gives 0.
int PValgNumber(const char *text) {
  long long n = 0;
  const char *p = text;
  while (*p == ' ') ++p;
  if (*p < '0' || *p > '9') return 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // Tested after each digit, so n is at most INT_MAX before the next multiplication and can't
    // overflow long long.
    if (n > INT_MAX) return INT_MAX;  // too large: out of every range
  }
  return static_cast<int>(n);
}

void PValgForget() {
  free(undoPic);
  undoPic = nullptr;
}

int PVhaveUndo() { return undoPic != nullptr; }

// Returns 0 with two buffers for finish24bitAlg, or 1 with nothing for the caller to release. For
// a PIC24 picture *src is pic itself, not a copy.
int start24bitAlg(byte **src, byte **dst) {
  *src = picType == PIC24 ? pic : Conv8to24(pic, pWIDE, pHIGH, rMap, gMap, bMap);
  if (!*src) {
    SetCursors(-1);
    return 1;
  }
  *dst = static_cast<byte *>(calloc(static_cast<size_t>(pWIDE) * pHIGH * 3, 1));
  if (!*dst) {
    SetCursors(-1);
    ErrPopUp("Unable to malloc() tmp 24-bit image in start24bitAlg()", "\nTough!");
    // Only a converted buffer is released here; for PIC24 *src is the live picture.
    if (picType == PIC8) free(*src);
    return 1;
  }
  return 0;
}

void saveOrigPic() {
  FreeEpic();
  // cpic may be the same buffer as pic, which is still needed for the copy below.
  if (cpic && cpic != pic) free(cpic);
  cpic = nullptr;
  PVdropImage();
  pvDestroyImage(theImage);
  theImage = nullptr;
  // A copy already held is kept, so after several runs in a row undo goes back to the picture
  // before the first.
  if (!undoPic) {
    const size_t n = static_cast<size_t>(pWIDE) * pHIGH * (picType == PIC24 ? 3 : 1);
    undoPic = static_cast<byte *>(malloc(n));
    if (!undoPic) {
      FatalError("out of memory in 'saveOrigPic()'");
    } else {
      memcpy(undoPic, pic, n);
      undoType = picType;
      if (picType == PIC8) {
        memcpy(undoR, rorg, 256);
        memcpy(undoG, gorg, 256);
        memcpy(undoB, borg, 256);
      }
    }
  }
  // An 8-bit picture is replaced by a newly converted one, whereas a 24-bit pic stays because it
  // is also the src that finish24bitAlg writes into.
  if (picType == PIC8) {
    free(pic);
    pic = nullptr;
  }
}

void finish24bitAlg(byte *src, byte *dst) {
  // Must come before the memcpy: with PIC24, src is pic, and the undo copy would otherwise receive
  // the result.
  saveOrigPic();
  memcpy(src, dst, static_cast<size_t>(pWIDE) * pHIGH * 3);
  free(dst);
  if (picType == PIC24) {
    pic = src;
  } else {
    pic = Conv24to8(src, pWIDE, pHIGH, ncols, rMap, gMap, bMap);
    free(src);
    if (!pic) {
      SetCursors(-1);
      ErrPopUp("Some sort of failure occured in 24to8 conversion\n", "\nDamn!");
      // The old pic is already freed by now, so the undo copy is what can be shown again; this
      // drops the effect of earlier runs too.
      AlgUndoAll();
      return;
    }
  }
  InstallNewPic();
}

void AlgUndoAll() {
  if (!undoPic) return;
  WaitCursor();
  const int w = pWIDE, h = pHIGH;
  KillOldPics();
  pWIDE = w;
  pHIGH = h;
  picType = undoType;
  Set824Menus(undoType);
  // The buffer passes from undoPic to pic. Clearing undoPic prevents a double free and lets the
  // next run take a fresh copy.
  pic = undoPic;
  undoPic = nullptr;
  if (picType == PIC8) {
    memcpy(rMap, undoR, 256);
    memcpy(gMap, undoG, 256);
    memcpy(bMap, undoB, 256);
  }
  InstallNewPic();
}

// ---- kernels

void blurConvolv(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh, int n) {
  // Integer halving makes n = 2 and n = 3 both reach one pixel each way, a 3 x 3 window.
  const int half = n / 2;
  for (int y = ry; y < ry + rh; ++y) {
    progress(y, ry, rh, "Blur", 16);
    const int y0 = std::max(ry, y - half), y1 = std::min(ry + rh - 1, y + half);
    for (int x = rx; x < rx + rw; ++x) {
      const int x0 = std::max(rx, x - half), x1 = std::min(rx + rw - 1, x + half);
      long sr = 0, sg = 0, sb = 0;
      for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i) {
          const byte *p = px(src, w, i, j);
          sr += p[0], sg += p[1], sb += p[2];
        }
      // The window is cut at the rectangle's edges, so the divisor varies: with n = 3 a corner
      // averages 4 pixels, not 9.
      const long cnt = static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1);
      byte *d = px(dst, w, x, y);
      d[0] = static_cast<byte>(sr / cnt), d[1] = static_cast<byte>(sg / cnt), d[2] = static_cast<byte>(sb / cnt);
    }
  }
}

// Sharpens only the HSV value, keeping hue and saturation, by removing a share f (in percent) of
// the 3 x 3 mean. The outermost pixels lack a full neighbourhood and keep what dst held.
void doSharpConvov(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh, int f) {
  if (rw < 3 || rh < 3) return;
  std::vector<double> rows[3];
  try {
    for (auto &r : rows) r.resize(static_cast<size_t>(rw));
  } catch (const std::bad_alloc &) {
    ErrPopUp("Malloc() error in doSharpConvov().", "\nDoh!");
    return;
  }
  auto fill = [&](std::vector<double> &row, int y) {
    for (int i = 0; i < rw; ++i) {
      const byte *p = px(src, w, rx + i, y);
      double hh, s, v;
      rgb2hsv(p[0], p[1], p[2], &hh, &s, &v);
      row[static_cast<size_t>(i)] = v;
    }
  };
  fill(rows[0], ry);
  fill(rows[1], ry + 1);
  const double k = f / 100.0;
  for (int y = ry + 1; y <= ry + rh - 2; ++y) {
    progress(y, ry, rh, "Sharpen", 16);
    fill(rows[2], y + 1);
    for (int x = rx + 1; x <= rx + rw - 2; ++x) {
      const size_t i = static_cast<size_t>(x - rx);
      double sum = 0;
      for (auto &r : rows) sum += r[i - 1] + r[i] + r[i + 1];
      const byte *p = px(src, w, x, y);
      double hh, s, v;
      rgb2hsv(p[0], p[1], p[2], &hh, &s, &v);
      // Dividing by 1 - k restores the level, so flat areas don't change. With k = 0.5, v = 0.6
      // and a mean of 0.5, the result is (0.6 - 0.25) / 0.5 = 0.7.
      v = (v - k * sum / 9) / (1 - k);
      v = std::clamp(v, 0.0, 1.0);
      int r, g, b;
      hsv2rgb(hh, s, v, &r, &g, &b);
      byte *d = px(dst, w, x, y);
      d[0] = static_cast<byte>(std::clamp(r, 0, 255));
      d[1] = static_cast<byte>(std::clamp(g, 0, 255));
      d[2] = static_cast<byte>(std::clamp(b, 0, 255));
    }
    // Moves the window down a row: the two newer rows shift up and the oldest lands in rows[2],
    // where the next fill overwrites it.
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
  }
}

void edgeConvolv(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh) {
  for (int y = ry + 1; y <= ry + rh - 2; ++y) {
    progress(y, ry, rh, "Edge Detect", 64);
    for (int x = rx + 1; x <= rx + rw - 2; ++x)
      for (int c = 0; c < 3; ++c) {
        auto v = [&](int dx, int dy) { return static_cast<int>(px(src, w, x + dx, y + dy)[c]); };
        const int gx = (v(1, -1) + v(1, 0) + v(1, 1)) - (v(-1, -1) + v(-1, 0) + v(-1, 1));
        const int gy = (v(-1, 1) + v(0, 1) + v(1, 1)) - (v(-1, -1) + v(0, -1) + v(1, -1));
        // Each difference is at most 3 * 255 = 765, so a third of it fits a byte.
        px(dst, w, x, y)[c] = static_cast<byte>(std::max(abs(gx), abs(gy)) / 3);
      }
  }
  int m = 0;
  for (int y = ry; y < ry + rh; ++y)
    for (int x = rx; x < rx + rw; ++x) {
      const byte *p = px(dst, w, x, y);
      // Weighted grey: the weights add up to 32, hence the shift by 5.
      m = std::max(m, (11 * p[0] + 16 * p[1] + 5 * p[2]) >> 5);
    }
  // Nothing to stretch in an all-black result, and m is the divisor below.
  if (m <= 0) return;
  for (int y = ry; y < ry + rh; ++y)
    for (int x = rx; x < rx + rw; ++x) {
      byte *p = px(dst, w, x, y);
      // Scales so that the brightest grey reaches 255. A single channel can exceed m: with m = 51,
      // a channel of 60 gives 300 and is capped.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<byte>(std::min(255, p[c] * 255 / m));
    }
}

void doAngleConvolv(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh) {
  // The one-pixel border is not computed below, so it stays at this mid-grey.
  for (int y = ry; y < ry + rh; ++y)
    for (int x = rx; x < rx + rw; ++x) memset(px(dst, w, x, y), 128, 3);
  for (int y = ry + 1; y <= ry + rh - 2; ++y) {
    progress(y, ry, rh, "Convolve", 64);
    for (int x = rx + 1; x <= rx + rw - 2; ++x)
      for (int c = 0; c < 3; ++c) {
        auto v = [&](int dx, int dy) { return static_cast<int>(px(src, w, x + dx, y + dy)[c]); };
        // The weights sum to zero, so a flat area gives 128, and brightness rising towards the
        // lower right gives more. The extremes are 1020 / 8 = 127 either way.
        const int s = (-2 * v(-1, -1) - v(0, -1) - v(-1, 0) + v(1, 0) + v(0, 1) + 2 * v(1, 1)) / 8;
        px(dst, w, x, y)[c] = static_cast<byte>(std::clamp(128 + s, 0, 255));
      }
  }
  for (int y = ry; y < ry + rh; ++y)
    for (int x = rx; x < rx + rw; ++x) {
      byte *p = px(dst, w, x, y);
      const byte g = static_cast<byte>((11 * p[0] + 16 * p[1] + 5 * p[2]) >> 5);
      p[0] = p[1] = p[2] = g;
    }
}

void doOilPaint(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh, int n) {
  // An odd n is raised to the next even one, so the window reaches one pixel further up and left:
  // n = 3 becomes 4, covering offsets -2 to +1.
  if (n % 2) ++n;
  const int half = n / 2;
  std::vector<unsigned> vals, counts;
  try {
    // Room for the worst case, in which every pixel of the window has a different colour.
    vals.resize(static_cast<size_t>(n) * n);
    counts.resize(static_cast<size_t>(n) * n);
  } catch (const std::bad_alloc &) {
    FatalError("can't malloc nnrect[] in doOilPaint()\n");
    return;
  }
  for (int y = ry; y < ry + rh; ++y) {
    progress(y, ry, rh, "Oil Paint", 16);
    for (int x = rx; x < rx + rw; ++x) {
      size_t k = 0;
      for (int j = y - half; j < y - half + n; ++j)
        for (int i = x - half; i < x - half + n; ++i) {
          if (i < rx || i >= rx + rw || j < ry || j >= ry + rh) continue;
          const byte *p = px(src, w, i, j);
          const unsigned v = static_cast<unsigned>(p[0]) << 16 | static_cast<unsigned>(p[1]) << 8 | p[2];
          size_t f = 0;
          while (f < k && vals[f] != v) ++f;
          // A new colour starts at zero because the line below counts it.
          if (f == k) vals[k] = v, counts[k++] = 0;
          ++counts[f];
        }
      size_t best = 0;
      for (size_t f = 1; f < k; ++f)
        if (counts[f] > counts[best]) best = f;
      byte *d = px(dst, w, x, y);
      d[0] = static_cast<byte>(vals[best] >> 16), d[1] = static_cast<byte>(vals[best] >> 8),
      d[2] = static_cast<byte>(vals[best]);
    }
  }
}

// Takes the median of each channel separately, so the resulting colour may be one that no pixel in
// the window has.
void doMedianFilter(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh, int n) {
  // A mask wider than the rectangle takes in nothing more.
  const int span = 2 * std::max(rw, rh) + 1;
  if (n > span) n = span;
  const int half = n / 2;
  std::vector<int> ch[3];
  try {
    for (auto &c : ch) c.resize(static_cast<size_t>(n) * n);
  } catch (const std::bad_alloc &) {
    FatalError("can't malloc in doMedianFilter!");
    return;
  }
  auto shellSort = [](int *a, int cnt) {
    // The last pass has gap 1, a plain insertion sort, which leaves the array fully ordered.
    for (int gap = cnt / 2; gap > 0; gap /= 2)
      for (int i = gap; i < cnt; ++i)
        for (int j = i - gap; j >= 0 && a[j] > a[j + gap]; j -= gap) std::swap(a[j], a[j + gap]);
  };
  for (int y = ry; y < ry + rh; ++y) {
    progress(y, ry, rh, "DeSpeckle", 16);
    const int y0 = std::max(ry, y - half), y1 = std::min(ry + rh - 1, y + half);
    for (int x = rx; x < rx + rw; ++x) {
      const int x0 = std::max(rx, x - half), x1 = std::min(rx + rw - 1, x + half);
      int cnt = 0;
      for (int j = y0; j <= y1; ++j)
        for (int i = x0; i <= x1; ++i, ++cnt) {
          const byte *p = px(src, w, i, j);
          ch[0][static_cast<size_t>(cnt)] = p[0], ch[1][static_cast<size_t>(cnt)] = p[1],
          ch[2][static_cast<size_t>(cnt)] = p[2];
        }
      byte *d = px(dst, w, x, y);
      for (int c = 0; c < 3; ++c) {
        int *a = ch[c].data();
        shellSort(a, cnt);
        // Windows cut at the edges can hold an even number of pixels; then the two middle values
        // are averaged: 10, 20, 30, 200 gives 25.
        d[c] = static_cast<byte>(cnt % 2 ? a[cnt / 2] : (a[cnt / 2 - 1] + a[cnt / 2]) / 2);
      }
    }
  }
}
