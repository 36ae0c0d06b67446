// FITS writer: the primary header, then 8-bit grey values from the bottom
// row up, padded to whole 2,880-byte blocks.
#include <cstdlib>
#include <vector>

#include <new>

#include "lib/Pv/formats/pvsave.h"

namespace {

constexpr size_t FITS_BLOCK = 2880;

int writeFITS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              const char *comment) {
  if (const char *err = WriteFITSHeader(fp, w, h, comment)) {
    if (DEBUG) SetISTR(1, "%s", err);
    return -1;
  }
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;
  byte greys[256] = {0};
  for (int i = 0; i < numcols; i++) greys[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
  std::vector<byte> row(static_cast<size_t>(w) + 1);
  for (int y = h - 1; y >= 0; y--) {
    if (ptype == PIC24) {
      const byte *p = pic + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++) row[x] = static_cast<byte>(PVgrey(p[x * 3], p[x * 3 + 1], p[x * 3 + 2]));
    } else {
      const byte *p = pic + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; x++) row[x] = greys[p[x]];
    }
    if (fwrite(row.data(), 1, static_cast<size_t>(w), fp) != static_cast<size_t>(w)) return -1;
  }
  const size_t data = static_cast<size_t>(w) * h;
  for (size_t pad = (FITS_BLOCK - data % FITS_BLOCK) % FITS_BLOCK; pad > 0; pad--) putc(0, fp);
  // A data part the stream did not take fails the save like a header would.
  return ferror(fp) ? -1 : 0;
}

}  // namespace

int WriteFITS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              const char *comment) {
  // Memory that runs out fails the save; nothing is written from it.
  try {
    return writeFITS(fp, pic, ptype, w, h, rmap, gmap, bmap, numcols, comment);
  } catch (const std::bad_alloc &) {
    FatalError("Insufficient memory for FITS block buffer");
    return -1;
  }
}
