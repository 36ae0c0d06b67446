// The viewer's algorithms that move or regroup pixels: blend, rotation by
// any angle, pixelize and spread, in the frame of pvalg.cpp.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lib/Pv/image/pvalg.h"
#include "lib/Pv/image/pvtools.h"

// The algorithms here work on 24-bit pictures, three bytes a pixel in rows of w pixels, and change
// only what a rectangle rx, ry, rw, rh calls for. Two parsers first turn the user's text into
// block sizes or spread distances. blend, rotate and pixelize read src and write dst, while spread
// swaps pixels within dst alone. Pixels are addressed through px, which checks no bounds, so the
// caller's rectangle must lie inside the picture.
long pvSpreadSeed;

namespace {

// The cast comes before the multiplication so that the offset of a large picture is not computed
// in int.
inline byte *px(byte *p, int w, int x, int y) { return p + (static_cast<size_t>(y) * w + x) * 3; }
inline const byte *px(const byte *p, int w, int x, int y) { return p + (static_cast<size_t>(y) * w + x) * 3; }

// "A" or "A x B" (blanks allowed around the 'x'); the count of numbers read.
int numbers(const char *text, int *a, int *b) {
  // The first 'x' ends the first number; without one the text is read to its end.
  const char *x = strchr(text, 'x');
  auto one = [](const char *s, const char *end, int *v) {
    while (s < end && *s == ' ') ++s;
    // A sign or any other non-digit fails here, so a number read is never negative.
    if (s >= end || *s < '0' || *s > '9') return false;
    long long n = 0;
    // Long digit strings stop at INT_MAX instead of overflowing; whatever follows the digits is
    // ignored.
    for (; s < end && *s >= '0' && *s <= '9'; ++s) n = std::min<long long>(n * 10 + (*s - '0'), INT_MAX);
    *v = static_cast<int>(n);
    return true;
  };
  const char *end = text + strlen(text);
  if (!one(text, x ? x : end, a)) return 0;
  if (!x) return 1;
  // "5x" gives 1, the same as "5"; callers look for the 'x' themselves to tell them apart.
  return one(x + 1, end, b) ? 2 : 1;
}

// Turns a point about the centre by phi radians, counterclockwise on screen. Since y grows
// downwards, heights are taken as cy - y: about (0,0), the point (1,0) turned by 90 degrees lands
// on (0,-1).
void rotatePoint(double cx, double cy, double px0, double py0, double phi, double *ox, double *oy) {
  const double d = std::sqrt((px0 - cx) * (px0 - cx) + (py0 - cy) * (py0 - cy));
  double dir;
  // A vertical direction would divide by zero below. atan covers only the right half plane, hence
  // the added M_PI for points left of the centre.
  if (px0 == cx) dir = py0 <= cy ? M_PI / 2 : 3 * M_PI / 2;
  else dir = std::atan((cy - py0) / (px0 - cx)) + (px0 < cx ? M_PI : 0);
  *ox = cx + std::cos(dir + phi) * d;
  *oy = cy - std::sin(dir + phi) * d;
}

}  // namespace

// "8" gives 8 x 8 blocks and "8 x 4" gives 8 by 4. On a refusal, zero sizes included, the outputs
// stay untouched.
int PVparsePixelize(const char *text, int *bw, int *bh) {
  int a = 0, b = 0;
  const int n = numbers(text, &a, &b);
  if (strchr(text, 'x') ? n != 2 : n != 1) return 0;
  if (n == 1) b = a;
  if (a <= 0 || b <= 0) return 0;
  *bw = a;
  *bh = b;
  return 1;
}

int PVparseSpread(const char *text, int *xf, int *yf) {
  int a = 0, b = 0;
  const int n = numbers(text, &a, &b);
  if (strchr(text, 'x') ? n != 2 : n != 1) return 0;
  // A lone number is handed on negated, which spread takes as a distance: "5" becomes -5, 0, while
  // "5x3" stays 5, 3.
  if (n == 1) {
    *xf = -a;
    *yf = 0;
  } else {
    *xf = a;
    *yf = b;
  }
  return 1;
}

void blend(byte *dst, int w, int, const byte *src, int rx, int ry, int rw, int rh) {
  // Smaller rectangles have no interior to fill.
  if (rw < 3 || rh < 3) return;
  double s[3] = {0, 0, 0};
  long cnt = 0;
  // Averages the border. Both loops visit the corners, so these count twice: a 3 x 3 rectangle
  // gives cnt 12 from 8 pixels.
  for (int x = rx; x < rx + rw; ++x)
    for (int y : {ry, ry + rh - 1}) {
      const byte *p = px(src, w, x, y);
      for (int c = 0; c < 3; ++c) s[c] += p[c];
      ++cnt;
    }
  for (int y = ry; y < ry + rh; ++y)
    for (int x : {rx, rx + rw - 1}) {
      const byte *p = px(src, w, x, y);
      for (int c = 0; c < 3; ++c) s[c] += p[c];
      ++cnt;
    }
  const int A[3] = {static_cast<int>(s[0] / cnt), static_cast<int>(s[1] / cnt), static_cast<int>(s[2] / cnt)};
  const int cx = rx + rw / 2, cy = ry + rh / 2;
  for (int y = ry + 1; y <= ry + rh - 2; ++y) {
    ProgressMeter(ry + 1, ry + rh - 2, y, "Blend");
    if (y % 16 == 0) WaitCursor();
    for (int x = rx + 1; x <= rx + rw - 2; ++x) {
      const int dx = x - cx, dy = y - cy;
      byte *d = px(dst, w, x, y);
      // The centre has no direction to follow and takes the plain average.
      if (dx == 0 && dy == 0) {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<byte>(A[c]);
        continue;
      }
      int bx, by;
      if (dx == 0) {
        bx = cx;
        by = dy > 0 ? ry + rh - 1 : ry;
      } else if (dy == 0) {
        by = cy;
        bx = dx > 0 ? rx + rw - 1 : rx;
      } else if (std::fabs(static_cast<double>(rh) / rw) < std::fabs(static_cast<double>(dy) / dx)) {
        by = dy >= 0 ? ry + rh - 1 : ry;
        bx = cx + (by - cy) * dx / dy;
      } else {
        bx = dx >= 0 ? rx + rw - 1 : rx;
        by = cy + (bx - cx) * dy / dx;
      }
      // With even sizes the centre is off the middle and the ray can overshoot: in a 12 x 6
      // rectangle at 0,0, pixel (4,4) gives by = 6, cut to 5.
      bx = std::clamp(bx, rx, rx + rw - 1);
      by = std::clamp(by, ry, ry + rh - 1);
      const double d1 = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      const double d2 = std::sqrt(static_cast<double>(bx - cx) * (bx - cx) + static_cast<double>(by - cy) * (by - cy));
      // The border colour's share grows with the square of the distance: halfway out, f is 0.25.
      const double f = d2 > 0 ? (d1 / d2) * (d1 / d2) : 0;
      const byte *B = px(src, w, bx, by);
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<byte>(std::clamp(A[c] + static_cast<int>((B[c] - A[c]) * f), 0, 255));
    }
  }
}

void rotate(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, double angle, int clear) {
  if (rw < 1 || rh < 1) return;
  const double cx = rx + (rw - 1) * 0.5, cy = ry + (rh - 1) * 0.5, th = angle * M_PI / 180.0;
  int minx = INT_MAX, miny = INT_MAX, maxx = INT_MIN, maxy = INT_MIN;
  const int corners[4][2] = {{rx, ry}, {rx, ry + rh}, {rx + rw, ry}, {rx + rw, ry + rh}};
  for (const auto &c : corners) {
    double ox, oy;
    rotatePoint(cx, cy, c[0], c[1], th, &ox, &oy);
    const int ix = static_cast<int>(std::lround(ox)), iy = static_cast<int>(std::lround(oy));
    minx = std::min(minx, ix), maxx = std::max(maxx, ix);
    miny = std::min(miny, iy), maxy = std::max(maxy, iy);
  }
  // The box has a margin of one pixel at its left and top and is cropped to the picture, because
  // the loop below writes all over it, also outside the rectangle.
  int bx = minx - 1, by = miny - 1, bw = maxx - minx + 2, bh = maxy - miny + 2;
  CropRect2Rect(&bx, &by, &bw, &bh, 0, 0, w, h);
  // Clearing must come before drawing, which then covers part of it. It also means src and dst
  // must be separate buffers.
  if (clear)
    for (int y = ry; y < ry + rh; ++y)
      for (int x = rx; x < rx + rw; ++x) {
        byte *d = px(dst, w, x, y);
        d[0] = static_cast<byte>(clearR), d[1] = static_cast<byte>(clearG), d[2] = static_cast<byte>(clearB);
      }
  auto inCols = [&](int x) { return x >= rx && x < rx + rw; };
  auto inRows = [&](int y) { return y >= ry && y < ry + rh; };
  for (int y = by; y < by + bh; ++y) {
    ProgressMeter(by, by + bh - 1, y, "Rotate");
    if (y % 16 == 0) WaitCursor();
    for (int x = bx; x < bx + bw; ++x) {
      double sx, sy;
      // Each target pixel is turned back to its source, so the result has no holes.
      rotatePoint(cx, cy, x, y, -th, &sx, &sy);
      if (sx > -0.5 && sx < 0) sx = 0;
      if (sy > -0.5 && sy < 0) sy = 0;
      const double fxl = std::floor(sx), fyl = std::floor(sy);
      // Targets whose source lies outside the rectangle keep what dst holds.
      if (fxl < rx || fxl >= rx + rw || fyl < ry || fyl >= ry + rh) continue;
      const int ix = static_cast<int>(fxl), iy = static_cast<int>(fyl);
      // Offsets from the middle of the source pixel choose the neighbours: sx = 10.2 gives fx =
      // -0.3 and nx = 9.
      const double fx = sx - ix - 0.5, fy = sy - iy - 0.5;
      const int nx = fx < 0 ? ix - 1 : ix + 1, ny = fy < 0 ? iy - 1 : iy + 1;
      const double ax = std::fabs(fx), ay = std::fabs(fy);
      // A neighbour outside the rectangle gets weight 0 and is not read below; w0 takes up its
      // share, so the weights still add up to 1.
      const double wx = inCols(nx) ? (1 - ay) * ax * 0.7 : 0;
      const double wy = inRows(ny) ? (1 - ax) * ay * 0.7 : 0;
      const double wxy = inCols(nx) && inRows(ny) ? ax * ay * 0.7 : 0;
      const double w0 = 1 - wx - wy - wxy;
      byte *d = px(dst, w, x, y);
      for (int c = 0; c < 3; ++c) {
        double v = w0 * px(src, w, ix, iy)[c];
        if (wx > 0) v += wx * px(src, w, nx, iy)[c];
        if (wy > 0) v += wy * px(src, w, ix, ny)[c];
        if (wxy > 0) v += wxy * px(src, w, nx, ny)[c];
        d[c] = static_cast<byte>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
      }
    }
  }
}

void pixelize(const byte *src, int w, int, byte *dst, int rx, int ry, int rw, int rh, int bw, int bh) {
  if (rw < 1 || rh < 1 || bw < 1 || bh < 1) return;
  // Blocks larger than the rectangle make one block.
  bw = std::min(bw, rw);
  bh = std::min(bh, rh);
  const int rows = (rh + bh - 1) / bh, cols = (rw + bw - 1) / bw;
  // Centres the grid, so cut blocks fall at both ends: width 10 with blocks of 4 gives columns of
  // 3, 4 and 3.
  const int y0 = ry - ((rows * bh - rh) / 2), x0 = rx - ((cols * bw - rw) / 2);
  for (int r = 0; r < rows; ++r) {
    ProgressMeter(0, rows - 1, r, "Pixelize");
    const int ya = std::max(ry, y0 + r * bh), yb = std::min(ry + rh, y0 + (r + 1) * bh);
    for (int k = 0; k < cols; ++k) {
      const int xa = std::max(rx, x0 + k * bw), xb = std::min(rx + rw, x0 + (k + 1) * bw);
      long s[3] = {0, 0, 0}, cnt = 0;
      for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x, ++cnt)
          for (int c = 0; c < 3; ++c) s[c] += px(src, w, x, y)[c];
      if (!cnt) continue;
      // Written only once the whole block is summed, so the average never includes its own output.
      for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x)
          for (int c = 0; c < 3; ++c) px(dst, w, x, y)[c] = static_cast<byte>(s[c] / cnt);
    }
  }
}

void spread(byte *dst, int w, int, int rx, int ry, int rw, int rh, int xf, int yf) {
  // A nonzero pvSpreadSeed makes the result repeatable; otherwise the clock seeds it.
  srand48(pvSpreadSeed ? pvSpreadSeed : static_cast<long>(time(nullptr)));
  const bool dist = xf < 0;
  const int d = -xf;
  for (int y = ry; y < ry + rh; ++y) {
    ProgressMeter(ry, ry + rh - 1, y, "Spread");
    for (int x = rx; x < rx + rw; ++x) {
      const long r1 = std::labs(lrand48());
      int x0, x1, y0, y1;
      if (dist) {
        x0 = std::max(x - d, rx), x1 = std::min(x + d, rx + rw - 1);
        y0 = std::max(y - d, ry), y1 = std::min(y + d, ry + rh - 1);
      } else {
        x0 = std::max(x - xf, rx), x1 = std::min(x + xf, rx + rw - 1);
        y0 = std::max(y - yf, ry), y1 = std::min(y + yf, ry + rh - 1);
      }
      // The range is clipped to the rectangle but still contains x, so the divisor is at least 1
      // for distances that are not negative.
      const int nx = x0 + static_cast<int>(r1 % (x1 - x0 + 1));
      if (dist) {
        // What the horizontal step leaves of the distance limits the vertical one: with d = 5 and
        // a step of 3, ny stays within 2 rows.
        const int e = d - std::abs(nx - x);
        y0 = std::max(y - e, y0);
        y1 = std::min(y + e, y1);
      }
      const long r2 = std::labs(lrand48());
      const int ny = y0 + static_cast<int>(r2 % (y1 - y0 + 1));
      byte *a = px(dst, w, x, y), *b = px(dst, w, nx, ny);
      // Swapping loses no pixel, though one moved ahead may be moved again when the loop reaches
      // it.
      for (int c = 0; c < 3; ++c) std::swap(a[c], b[c]);
    }
  }
}
