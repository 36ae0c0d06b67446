// The picture the viewer shows when it has no file to show, and two small
// drawing helpers for 8-bit pictures.
#include <cstdlib>
#include <cstring>

#include "lib/Pv/viewer/pvviewer.h"

namespace {

constexpr int DFLT_W = 480, DFLT_H = 270;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

// A display without colours gets the same picture: the display code dithers
// it to black and white like any other.
void LoadDfltPic(PictureInfo *pinfo) {
  auto *dpic = static_cast<unsigned char *>(calloc(static_cast<size_t>(DFLT_W) * DFLT_H, 1));
  if (!dpic) {
    FatalError("couldn't malloc 'dfltpic' in LoadDfltPic()");
    return;
  }
  unsigned char *p = dpic;
  for (const char *s : pvdflt_pic)
    for (; s[0] && s[1]; s += 2) *p++ = static_cast<unsigned char>(hexDigit(s[0]) << 4 | hexDigit(s[1]));

  memcpy(pinfo->red, pvdflt_r, 256);
  memcpy(pinfo->green, pvdflt_g, 256);
  memcpy(pinfo->blue, pvdflt_b, 256);
  SetMapEntry(pinfo, 250, 248, 184, 120);
  SetMapEntry(pinfo, 251, 255, 255, 255);
  SetMapEntry(pinfo, 252, 0, 0, 0);

  pinfo->pixels = dpic;
  pinfo->width = DFLT_W;
  pinfo->height = DFLT_H;
  pinfo->type = PIC8;
}

void SetMapEntry(PictureInfo *pinfo, int i, int r, int g, int b) {
  if (i < 0 || i > 255) return;
  pinfo->red[i] = static_cast<unsigned char>(r);
  pinfo->green[i] = static_cast<unsigned char>(g);
  pinfo->blue[i] = static_cast<unsigned char>(b);
}

int xbm2pic(const unsigned char *bits, int bw, int bh, unsigned char *pic8, int pw, int ph, int cx, int cy,
            int col) {
  if (!bits || !pic8 || bw <= 0 || bh <= 0) return 0;
  const int bpl = (bw + 7) / 8;
  const int x0 = cx - bw / 2, y0 = cy - bh / 2;
  for (int j = 0; j < bh; ++j) {
    const int y = y0 + j;
    if (y < 0 || y >= ph) continue;
    for (int i = 0; i < bw; ++i) {
      const int x = x0 + i;
      if (x < 0 || x >= pw) continue;
      if (bits[j * bpl + i / 8] & (1 << (i & 7))) pic8[static_cast<size_t>(y) * pw + x] = static_cast<unsigned char>(col);
    }
  }
  return 1;
}

// Text is not drawn into pictures in this program: an annotation stays a
// block of the background colour.
void DrawStr2Pic(const char *, int, int, unsigned char *, int, int, int) {}
