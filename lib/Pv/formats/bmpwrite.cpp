// BMP writer: an uncompressed Windows bitmap, 24 bits for colour pictures,
// 1, 4 or 8 bits over the merged colour table of 8-bit pictures.
#include <cstdlib>
#include <memory>

#include "lib/Pv/formats/pvsave.h"

namespace {

void putShort(int v, FILE *fp) {
  putc(v & 0xff, fp);
  putc((v >> 8) & 0xff, fp);
}
void putInt(unsigned long v, FILE *fp) {
  putc(static_cast<int>(v & 0xff), fp);
  putc(static_cast<int>((v >> 8) & 0xff), fp);
  putc(static_cast<int>((v >> 16) & 0xff), fp);
  putc(static_cast<int>((v >> 24) & 0xff), fp);
}

}  // namespace

int WriteBMP(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle) {
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;
  std::unique_ptr<byte, decltype(&free)> grey(nullptr, free);
  byte ramp[256];
  if (ptype == PIC24 && colorstyle == F_GREYSCALE) {
    const size_t n = static_cast<size_t>(w) * h;
    grey.reset(static_cast<byte *>(malloc(n ? n : 1)));
    if (!grey) {
      FatalError("unable to malloc in WriteBMP()");
      return -1;
    }
    for (size_t i = 0; i < n; i++) grey.get()[i] = static_cast<byte>(PVgrey(pic[i * 3], pic[i * 3 + 1], pic[i * 3 + 2]));
    for (int i = 0; i < 256; i++) ramp[i] = static_cast<byte>(i);
    pic = grey.get();
    ptype = PIC8;
    rmap = gmap = bmap = ramp;
    numcols = 256;
  }

  // Equal entries share the index of the first; distinct colours are
  // numbered in order of first appearance.
  byte trans[256] = {0};
  byte outR[256], outG[256], outB[256];
  int ncolors = 0, bits = 24;
  if (ptype == PIC8) {
    for (int j = 0; j < numcols; j++) {
      int k = 0;
      while (k < j && !(rmap[k] == rmap[j] && gmap[k] == gmap[j] && bmap[k] == bmap[j])) k++;
      if (k < j) {
        trans[j] = trans[k];
      } else {
        trans[j] = static_cast<byte>(ncolors);
        outR[ncolors] = rmap[j];
        outG[ncolors] = gmap[j];
        outB[ncolors] = bmap[j];
        ncolors++;
      }
    }
    bits = (colorstyle == F_BWDITHER || ncolors < 3) ? 1 : ncolors > 16 ? 8 : 4;
    // An index outside the table (or beyond the bits) shows entry 0.
    for (int j = numcols; j < 256; j++) trans[j] = 0;
    for (int j = 0; j < 256; j++)
      if (trans[j] >= (1 << bits)) trans[j] = 0;
  }
  const unsigned long rowbytes = ((static_cast<unsigned long>(w) * bits + 31) / 32) * 4;
  const unsigned long imgsize = rowbytes * static_cast<unsigned long>(h);

  putc('B', fp);
  putc('M', fp);
  putInt(14 + 40 + 4 * static_cast<unsigned long>(ncolors) + imgsize, fp);
  putShort(0, fp);
  putShort(0, fp);
  putInt(54 + 4 * static_cast<unsigned long>(ncolors), fp);
  putInt(40, fp);
  putInt(static_cast<unsigned long>(w), fp);
  putInt(static_cast<unsigned long>(h), fp);
  putShort(1, fp);
  putShort(bits, fp);
  putInt(0, fp);
  putInt(imgsize, fp);
  putInt(2925, fp);
  putInt(2925, fp);
  putInt(static_cast<unsigned long>(ncolors), fp);
  putInt(static_cast<unsigned long>(ncolors), fp);
  for (int i = 0; i < ncolors; i++) {
    if (colorstyle == F_GREYSCALE) {
      const int g = PVgrey(outR[i], outG[i], outB[i]);
      putc(g, fp);
      putc(g, fp);
      putc(g, fp);
    } else {
      putc(outB[i], fp);
      putc(outG[i], fp);
      putc(outR[i], fp);
    }
    putc(0, fp);
  }

  for (int y = h - 1; y >= 0; y--) {
    unsigned long n = 0;
    if (bits == 24) {
      const byte *row = pic + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++) {
        putc(row[x * 3 + 2], fp);
        putc(row[x * 3 + 1], fp);
        putc(row[x * 3], fp);
      }
      n = static_cast<unsigned long>(w) * 3;
    } else {
      const byte *row = pic + static_cast<size_t>(y) * w;
      const int per = 8 / bits;
      for (int x = 0; x < w; x += per, n++) {
        int v = 0;
        for (int k = 0; k < per; k++) v = (v << bits) | (x + k < w ? trans[row[x + k]] : 0);
        putc(v, fp);
      }
    }
    for (; n < rowbytes; n++) putc(0, fp);
  }
  return (ferror(fp) || feof(fp)) ? -1 : 0;
}
