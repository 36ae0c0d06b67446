// Where the crop and the auto-crop cut, and the size a cropped picture is
// shown at: the arithmetic behind the viewer's crop commands
// (viewer/pvcropcmd.cpp) and the command-line tool's cut, on no window.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/Pv/image/pvtools.h"

int pvKeepPics;

void PVdropImage() {
  if (pvKeepPics && theImage) XDestroyImage(theImage);
  theImage = nullptr;
}

// The display size that keeps the maximum: the size itself when it fits,
// else scaled down by the larger ratio and rounded.
void fit_max(int w, int h, int *ew, int *eh) {
  if (w > maxWIDE || h > maxHIGH) {
    const double rw = static_cast<double>(w) / maxWIDE, rh = static_cast<double>(h) / maxHIGH;
    const double r = rw > rh ? rw : rh;
    *ew = static_cast<int>(w / r + 0.5);
    *eh = static_cast<int>(h / r + 0.5);
  } else {
    *ew = w;
    *eh = h;
  }
}

namespace {

// Border colour test of the 24-bit auto-crop (see bounds24).
inline bool in(int v, int lim) { return v >= -lim && v <= lim; }

[[gnu::always_inline]] inline bool colour_passes(int dr, int dg, int db, int sr, int sg, int sb) {
  return in(dr - dg, 38) && in(dr - db, 38) && in(db - dg, 38) && in(sr - sg, 15) && in(sr - sb, 15) &&
         in(sb - sg, 15);
}

// A row (top or bottom edge) is border when fewer than `limit` pixels fail.
bool row_is_border(const byte *row, int w, const byte *ref, int limit, bool top) {
  if (limit <= 0) return false;
  int fails = 0, pr = ref[0], pg = ref[1], pb = ref[2];
  for (int x = 0; x < w && fails < limit; ++x, row += 3) {
    const int dr = row[0] - ref[0], dg = row[1] - ref[1], db = row[2] - ref[2];
    bool ok;
    // The top edge's second differences take the pixel itself less the
    // previous pixel's difference (the reference colour for the first).
    if (top)
      ok = colour_passes(dr, dg, db, row[0] - pr, row[1] - pg, row[2] - pb);
    else
      ok = colour_passes(dr, dg, db, dr, dg, db);
    if (top) pr = dr, pg = dg, pb = db;
    if (!ok) ++fails;
  }
  return fails < limit;
}

// The border test of one pixel of a side column: colour_passes with both
// differences the same, where the narrower bounds decide. Inline, as it runs
// for every pixel of the side columns.
[[gnu::always_inline]] inline bool col_pixel_passes(const byte *p, const byte *ref) {
  const int dr = p[0] - ref[0], dg = p[1] - ref[1], db = p[2] - ref[2];
  return static_cast<unsigned>(dr - dg + 15) <= 30 && static_cast<unsigned>(dr - db + 15) <= 30 &&
         static_cast<unsigned>(db - dg + 15) <= 30;
}

// The auto-crop of a 24-bit picture, its rows taken once in order (and the
// bottom ones again backwards). A side column is border when fewer than
// `collim` of its pixels fail; the columns' counts are kept for those still
// in question only: left of the first column seen to fail against the left
// reference and right of the last one seen to fail against the right one.
int bounds24(PvPicRows &src, int *ox, int *oy, int *ow, int *oh) {
  const int w = src.width, h = src.height;
  if (w < 3 || h < 3) return 0;
  byte reft[3], refb[3], refl[3], refr[3];
  const byte *r;
  if (!(r = src.row(0))) return -1;
  memcpy(reft, r + 3 * (w / 2), 3);
  if (!(r = src.row(h - 1))) return -1;
  memcpy(refb, r + 3 * (w / 2), 3);
  if (!(r = src.row(h / 2))) return -1;
  memcpy(refl, r, 3);
  memcpy(refr, r + 3 * (w - 1), 3);
  const int rowlim = (6 * w) / 100, collim = (6 * h) / 100;

  // firstL: the leftmost column failing against refl (w: none yet);
  // lastR: the rightmost failing against refr (-1: none yet). No limit
  // means no column is border.
  int firstL = collim > 0 ? w : 0, lastR = collim > 0 ? -1 : w - 1;
  std::vector<int> failL(static_cast<size_t>(w), 0), failR(static_cast<size_t>(w), 0);
  int top = 0;
  bool topDone = rowlim <= 0;
  for (int y = 0; y < h && (!topDone || firstL > 0 || lastR < w - 1); ++y) {
    if (!(r = src.row(y))) return -1;
    if (!topDone) {
      if (top + 1 < h && row_is_border(r, w, reft, rowlim, true))
        ++top;
      else
        topDone = true;
    }
    const int endL = firstL;
    for (int x = 0; x < endL; ++x)
      if (!col_pixel_passes(r + 3 * x, refl) && ++failL[x] >= collim && x < firstL) firstL = x;
    const int fromR = lastR;
    for (int x = w - 1; x > fromR; --x)
      if (!col_pixel_passes(r + 3 * x, refr) && ++failR[x] >= collim && x > lastR) lastR = x;
  }
  const int left = std::min(firstL, w - 1);
  const int right = std::min(w - 1 - lastR, w - 1 - left);
  int bot = 0;
  while (rowlim > 0 && top + bot + 1 < h) {
    if (!(r = src.row(h - 1 - bot))) return -1;
    if (!row_is_border(r, w, refb, rowlim, false)) break;
    ++bot;
  }
  if (!(top || bot || left || right)) return 0;
  *ox = left, *oy = top, *ow = w - left - right, *oh = h - top - bot;
  return *ow >= 1 && *oh >= 1 ? 1 : 0;
}

// The auto-crop of an 8-bit picture: sides of exactly one colour index, the
// top-left pixel's at the top and the left, the bottom-left's at the bottom,
// the top-right's at the right.
int bounds8(PvPicRows &src, int *ox, int *oy, int *ow, int *oh) {
  const int w = src.width, h = src.height;
  const byte *r;
  if (!(r = src.row(0))) return -1;
  const byte tl = r[0], tr = r[w - 1];
  if (!(r = src.row(h - 1))) return -1;
  const byte bl = r[0];
  auto uniform = [w](const byte *p, byte c) {
    for (int x = 0; x < w; ++x)
      if (p[x] != c) return false;
    return true;
  };
  // firstL: the leftmost column with a pixel not tl; lastR: the rightmost
  // with one not tr.
  int firstL = w, lastR = -1, top = 0;
  bool topDone = false;
  for (int y = 0; y < h && (!topDone || firstL > 0 || lastR < w - 1); ++y) {
    if (!(r = src.row(y))) return -1;
    if (!topDone) {
      if (top + 1 < h && uniform(r, tl))
        ++top;
      else
        topDone = true;
    }
    for (int x = 0; x < firstL; ++x)
      if (r[x] != tl) {
        firstL = x;
        break;
      }
    for (int x = w - 1; x > lastR; --x)
      if (r[x] != tr) {
        lastR = x;
        break;
      }
  }
  const int left = std::min(firstL, w - 1);
  const int right = std::min(w - 1 - lastR, w - 1 - left);
  int bot = 0;
  while (top + bot + 1 < h) {
    if (!(r = src.row(h - 1 - bot))) return -1;
    if (!uniform(r, bl)) break;
    ++bot;
  }
  if (!(top || bot || left || right)) return 0;
  *ox = left, *oy = top, *ow = w - left - right, *oh = h - top - bot;
  return 1;
}

}  // namespace

void PVclampCrop(int pw, int ph, int *x, int *y, int *w, int *h) {
  *x = std::clamp(*x, 0, pw - 1);
  *y = std::clamp(*y, 0, ph - 1);
  *w = std::clamp(*w, 1, pw - *x);
  *h = std::clamp(*h, 1, ph - *y);
}

int PVautoCropBounds(PvPicRows &src, int *x, int *y, int *w, int *h) {
  if (src.width < 1 || src.height < 1) return 0;
  return src.type == PIC24 ? bounds24(src, x, y, w, h) : bounds8(src, x, y, w, h);
}
