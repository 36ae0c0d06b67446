// BMP writer: an uncompressed Windows bitmap, 24 bits for colour pictures,
// 1, 4 or 8 bits over the merged colour table of 8-bit pictures.
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"

namespace {

void putShort(int v, PvOutBuf &out) {
  out.put(v & 0xff);
  out.put((v >> 8) & 0xff);
}
void putInt(unsigned long v, PvOutBuf &out) {
  out.put(static_cast<int>(v & 0xff));
  out.put(static_cast<int>((v >> 8) & 0xff));
  out.put(static_cast<int>((v >> 16) & 0xff));
  out.put(static_cast<int>((v >> 24) & 0xff));
}

}  // namespace

int WriteBMP(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle) {
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;
  // A 24-bit grey save is 8 bits of grey over a grey ramp, made a row at a
  // time from the colours.
  const bool grey24 = ptype == PIC24 && colorstyle == F_GREYSCALE;
  const byte *const pic24 = pic;
  byte ramp[256];
  if (grey24) {
    for (int i = 0; i < 256; i++) ramp[i] = static_cast<byte>(i);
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

  PvOutBuf out(fp);
  out.put('B');
  out.put('M');
  putInt(14 + 40 + 4 * static_cast<unsigned long>(ncolors) + imgsize, out);
  putShort(0, out);
  putShort(0, out);
  putInt(54 + 4 * static_cast<unsigned long>(ncolors), out);
  putInt(40, out);
  putInt(static_cast<unsigned long>(w), out);
  putInt(static_cast<unsigned long>(h), out);
  putShort(1, out);
  putShort(bits, out);
  putInt(0, out);
  putInt(imgsize, out);
  putInt(2925, out);
  putInt(2925, out);
  putInt(static_cast<unsigned long>(ncolors), out);
  putInt(static_cast<unsigned long>(ncolors), out);
  for (int i = 0; i < ncolors; i++) {
    if (colorstyle == F_GREYSCALE) {
      const int g = PVgrey(outR[i], outG[i], outB[i]);
      out.put(g);
      out.put(g);
      out.put(g);
    } else {
      out.put(outB[i]);
      out.put(outG[i]);
      out.put(outR[i]);
    }
    out.put(0);
  }

  // One file row at a time, its padding zero.
  std::vector<byte> line(rowbytes, 0);
  for (int y = h - 1; y >= 0; y--) {
    byte *d = line.data();
    if (bits == 24) {
      const byte *s = pic + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    } else if (grey24) {
      const byte *s = pic24 + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++, s += 3) d[x] = trans[PVgrey(s[0], s[1], s[2])];
    } else if (bits == 8) {
      const byte *row = pic + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; x++) d[x] = trans[row[x]];
    } else {
      const byte *row = pic + static_cast<size_t>(y) * w;
      const int per = 8 / bits;
      for (int x = 0; x < w; x += per) {
        int v = 0;
        for (int k = 0; k < per; k++) v = (v << bits) | (x + k < w ? trans[row[x + k]] : 0);
        *d++ = static_cast<byte>(v);
      }
    }
    out.put(line.data(), line.size());
  }
  out.flush();
  return (ferror(fp) || feof(fp)) ? -1 : 0;
}
