// Targa writer: uncompressed 24-bit, top-left origin.
#include "lib/Pv/formats/pvsave.h"

int WriteTarga(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap) {
  // The header holds 16-bit sizes: a larger picture cannot be described.
  if (w > 0xffff || h > 0xffff) {
    FatalError("picture too large for a Targa file");
    return -1;
  }
  for (int i = 0; i < 12; i++) putc(i == 2 ? 2 : 0, fp);
  putc(w & 0xff, fp);
  putc((w >> 8) & 0xff, fp);
  putc(h & 0xff, fp);
  putc((h >> 8) & 0xff, fp);
  putc(24, fp);
  putc(32, fp);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const byte *row = pic + static_cast<size_t>(y) * w * (ptype == PIC24 ? 3 : 1);
    for (int x = 0; x < w; x++) {
      if (ptype != PIC8) {
        putc(row[x * 3 + 2], fp);
        putc(row[x * 3 + 1], fp);
        putc(row[x * 3], fp);
      } else {
        putc(bmap[row[x]], fp);
        putc(gmap[row[x]], fp);
        putc(rmap[row[x]], fp);
      }
    }
  }
  return ferror(fp) ? -1 : 0;
}
