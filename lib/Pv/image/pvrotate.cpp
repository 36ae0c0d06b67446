// Whole-picture transformations: quarter turns, mirroring, inversion and
// sub-pictures, each on one buffer. The viewer's commands that turn or
// mirror the shown picture (viewer/pvrotatecmd.cpp) apply them to the
// loaded, cropped and display pictures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lib/Pv/image/pvtools.h"

void RotatePic(byte *pic, int type, int *wp, int *hp, int dir) {
  if (!pic || *wp < 1 || *hp < 1) return;
  const int w = *wp, h = *hp, b = type == PIC8 ? 1 : 3;
  const size_t n = static_cast<size_t>(w) * h * b;
  byte *tmp = static_cast<byte *>(malloc(n));
  if (!tmp) {
    FatalError("Not enough memory to rotate!");
    return;
  }
  byte *o = tmp;
  if (dir == 0) {
    // Output row i is source column i read from the bottom row up.
    for (int i = 0; i < w; ++i)
      for (int y = h - 1; y >= 0; --y, o += b) memcpy(o, pic + (static_cast<size_t>(y) * w + i) * b, b);
  } else {
    for (int i = 0; i < w; ++i) {
      const int x = w - 1 - i;
      for (int y = 0; y < h; ++y, o += b) memcpy(o, pic + (static_cast<size_t>(y) * w + x) * b, b);
    }
  }
  memcpy(pic, tmp, n);
  free(tmp);
  *wp = h;
  *hp = w;
}

void FlipPic(byte *p, int w, int h, int axis) {
  if (!p || w < 1 || h < 1) return;
  const int b = picType == PIC8 ? 1 : 3;
  const size_t row = static_cast<size_t>(w) * b;
  if (axis == 0) {
    for (int y = 0; y < h; ++y) {
      byte *r = p + y * row;
      for (int j = 0; j < w / 2; ++j)
        for (int k = 0; k < b; ++k) std::swap(r[j * b + k], r[(w - 1 - j) * b + k]);
    }
  } else {
    for (int i = 0; i < h / 2; ++i) {
      byte *a = p + i * row, *c = p + (h - 1 - i) * row;
      for (size_t k = 0; k < row; ++k) std::swap(a[k], c[k]);
    }
  }
}

void InvertPic24(byte *p, int w, int h) {
  if (!p || w < 1 || h < 1) return;
  const size_t n = static_cast<size_t>(w) * h * 3;
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<byte>(~p[i]);
}

byte *PVGetSubImage(const byte *p, int type, int w, int h, int x, int y, int sw, int sh) {
  if (!p || x < 0 || y < 0 || sw < 1 || sh < 1 || x > w - sw || y > h - sh) {
    fprintf(stderr, "PVGetSubImage:  w,h=%d,%d  sel = %d,%d %dx%d\n", w, h, x, y, sw, sh);
    FatalError("PVGetSubImage:  value out of range (shouldn't happen!)");
    return nullptr;
  }
  const int b = type == PIC8 ? 1 : 3;
  byte *out = PVallocPixelsUnset(static_cast<size_t>(sw) * sh * b);  // filled whole below
  if (!out) {
    FatalError("out of memory in PVGetSubImage");
    return nullptr;
  }
  for (int r = 0; r < sh; ++r)
    memcpy(out + static_cast<size_t>(r) * sw * b, p + (static_cast<size_t>(y + r) * w + x) * b,
           static_cast<size_t>(sw) * b);
  return out;
}
