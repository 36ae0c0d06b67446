// Pictures had a row at a time: a loaded picture seen through its rows, and
// a rectangle of one handed on in blocks of 24-bit rows, so a cut is written
// without a second copy of the picture.
#include <algorithm>
#include <cstring>
#include <new>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

bool PvPicRows::rgb(int y, int x, int n, byte *out) {
  const byte *r = row(y);
  if (!r) return false;
  if (type == PIC24) {
    memcpy(out, r + 3 * static_cast<size_t>(x), 3 * static_cast<size_t>(n));
    return true;
  }
  if (!tabMade_) {
    PVwidenTable(red, green, blue, &tab_);
    tabMade_ = true;
  }
  PVwiden8(r + x, static_cast<size_t>(n), tab_, out);
  return true;
}

PvHeldRows::PvHeldRows(const byte *p, int t, int w, int h, const byte *rmap, const byte *gmap, const byte *bmap)
    : pixels(p) {
  type = t;
  width = w;
  height = h;
  if (rmap) memcpy(red, rmap, 256);
  if (gmap) memcpy(green, gmap, 256);
  if (bmap) memcpy(blue, bmap, 256);
}

const byte *PvHeldRows::row(int y) {
  return pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * (type == PIC24 ? 3 : 1);
}

bool PVrectRows(PvPicRows &src, int x, int y, int w, int h, PvRowSink &sink) {
  if (x < 0 || y < 0 || w < 1 || h < 1 || x > src.width - w || y > src.height - h) return false;
  const size_t line = 3 * static_cast<size_t>(w);
  // A block of some 256 KiB stays in the cache between filling and writing.
  const size_t rows = std::clamp<size_t>((size_t{1} << 18) / line, 1, static_cast<size_t>(h));
  std::unique_ptr<byte[]> block(new (std::nothrow) byte[rows * line]);
  if (!block || !sink.begin(w, h)) return false;
  for (int r = 0; r < h;) {
    const int k = static_cast<int>(std::min(rows, static_cast<size_t>(h - r)));
    for (int i = 0; i < k; ++i)
      if (!src.rgb(y + r + i, x, w, block.get() + static_cast<size_t>(i) * line)) return false;
    if (!sink.rows(block.get(), k)) return false;
    r += k;
  }
  return true;
}
