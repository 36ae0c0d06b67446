// GIF writer: one image with a global colour table of the picture's
// distinct colours, not interlaced, the comments in a comment extension;
// variable-width LZW codes from a hashed string table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/image/pvtools.h"

namespace {

constexpr int GIF_BITS = 12;
constexpr int GIF_MAXCODES = 1 << GIF_BITS;  // 4096 codes at most
constexpr int HSIZE = 5003;                  // 80% occupancy at 4096 codes
constexpr int BLOCKMAX = 254;

// One coder per process: the writer is not re-entrant.
struct GifCoder {
  FILE *fp;
  int initBits;      // width after a clear
  int nBits;         // current code width
  int maxcode;       // largest code of the width
  int clearCode, eofCode, freeEnt;
  int clearFlag;
  unsigned long acc;
  int accBits;
  long htab[HSIZE];
  unsigned short codetab[HSIZE];
  byte block[256];
  int blockLen;
};
GifCoder gc;

int maxcodeFor(int bits) { return bits == GIF_BITS ? GIF_MAXCODES : (1 << bits) - 1; }

void FlushChars() {
  if (gc.blockLen > 0) {
    putc(gc.blockLen, gc.fp);
    fwrite(gc.block, 1, static_cast<size_t>(gc.blockLen), gc.fp);
    gc.blockLen = 0;
  }
}

void CharOut(int c) {
  gc.block[gc.blockLen++] = static_cast<byte>(c);
  if (gc.blockLen >= BLOCKMAX) FlushChars();
}

void OutputCode(int code) {
  gc.acc |= static_cast<unsigned long>(code) << gc.accBits;
  gc.accBits += gc.nBits;
  while (gc.accBits >= 8) {
    CharOut(static_cast<int>(gc.acc & 0xff));
    gc.acc >>= 8;
    gc.accBits -= 8;
  }
  if (gc.freeEnt > gc.maxcode || gc.clearFlag) {
    if (gc.clearFlag) {
      gc.nBits = gc.initBits;
      gc.maxcode = maxcodeFor(gc.nBits);
      gc.clearFlag = 0;
    } else {
      gc.nBits++;
      gc.maxcode = maxcodeFor(gc.nBits);
    }
  }
  if (code == gc.eofCode) {
    while (gc.accBits > 0) {
      CharOut(static_cast<int>(gc.acc & 0xff));
      gc.acc >>= 8;
      gc.accBits -= 8;
    }
    gc.acc = 0;
    gc.accBits = 0;
    FlushChars();
    fflush(gc.fp);
  }
}

void clearHash() {
  for (long &slot : gc.htab) slot = -1;
}

// `initBits`: the initial code size plus one.
void CompressLZW(int initBits, FILE *fp, const byte *pic, size_t npix, const byte *trans) {
  gc.fp = fp;
  gc.initBits = initBits;
  gc.nBits = initBits;
  gc.maxcode = maxcodeFor(gc.nBits);
  gc.clearCode = 1 << (initBits - 1);
  gc.eofCode = gc.clearCode + 1;
  gc.freeEnt = gc.clearCode + 2;
  gc.clearFlag = 0;
  gc.acc = 0;
  gc.accBits = 0;
  gc.blockLen = 0;
  int hshift = 0;
  for (long f = HSIZE; f < 65536L; f *= 2) hshift++;
  hshift = 8 - hshift;
  clearHash();
  OutputCode(gc.clearCode);
  if (npix == 0) {
    OutputCode(gc.eofCode);
    return;
  }
  long ent = trans[pic[0]];
  for (size_t p = 1; p < npix; p++) {
    const long c = trans[pic[p]];
    const long fcode = (c << GIF_BITS) + ent;
    long i = (c << hshift) ^ ent;
    if (gc.htab[i] == fcode) {
      ent = gc.codetab[i];
      continue;
    }
    bool found = false;
    if (gc.htab[i] >= 0) {
      const long disp = i == 0 ? 1 : HSIZE - i;
      for (;;) {
        i -= disp;
        if (i < 0) i += HSIZE;
        if (gc.htab[i] == fcode) {
          ent = gc.codetab[i];
          found = true;
          break;
        }
        if (gc.htab[i] < 0) break;
      }
      if (found) continue;
    }
    OutputCode(static_cast<int>(ent));
    ent = c;
    if (gc.freeEnt < GIF_MAXCODES) {
      gc.codetab[i] = static_cast<unsigned short>(gc.freeEnt++);
      gc.htab[i] = fcode;
    } else {
      clearHash();
      gc.freeEnt = gc.clearCode + 2;
      gc.clearFlag = 1;
      OutputCode(gc.clearCode);
    }
  }
  OutputCode(static_cast<int>(ent));
  OutputCode(gc.eofCode);
}

void putWord(int w, FILE *fp) {
  putc(w & 0xff, fp);
  putc((w >> 8) & 0xff, fp);
}

}  // namespace

int WriteGIF(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, const char *comment) {
  if (!fp) {
    fprintf(stderr, "WriteGIF: file not open for writing\n");
    return 1;
  }
  // The screen descriptor holds 16-bit sizes.
  if (w > 0xffff || h > 0xffff || w < 0 || h < 0) {
    FatalError("picture too large for a GIF file");
    return -1;
  }
  // The reduction fills only the entries it uses; the others are black
  // (they are written in the table, and must not be what was in memory).
  byte rtemp[256] = {0}, gtemp[256] = {0}, btemp[256] = {0};
  std::unique_ptr<byte, decltype(&free)> pic8(nullptr, free);
  if (ptype == PIC24) {
    pic8.reset(Conv24to8(pic, w, h, 256, rtemp, gtemp, btemp));
    if (!pic8) {
      FatalError("Unable to malloc in WriteGIF()");
      return -1;
    }
    pic = pic8.get();
    rmap = rtemp;
    gmap = gtemp;
    bmap = btemp;
    numcols = 256;
  }
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;

  byte trans[256] = {0};
  byte outR[256] = {0}, outG[256] = {0}, outB[256] = {0};
  int ncolors = 0;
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
  int bits = 1;
  while (bits < 8 && (1 << bits) < ncolors) bits++;
  // An index beyond the colour count would name a code outside the table.
  for (int j = numcols; j < 256; j++) trans[j] = 0;
  const int initCodeSize = bits < 2 ? 2 : bits;
  if (DEBUG)
    fprintf(stderr, "WrGIF: pic=%lx, w,h=%dx%d, numcols=%d, Bits%d,Cmap=%d\n",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pic)), w, h, numcols, bits, 1 << bits);

  const bool hasComment = comment && *comment;
  fwrite(hasComment ? "GIF89a" : "GIF87a", 1, 6, fp);
  putWord(w, fp);
  putWord(h, fp);
  putc(0xf0 | (bits - 1), fp);
  putc(0, fp);
  putc(0, fp);
  for (int i = 0; i < (1 << bits); i++) {
    if (colorstyle == F_GREYSCALE) {
      const int g = PVgrey(outR[i], outG[i], outB[i]);
      putc(g, fp);
      putc(g, fp);
      putc(g, fp);
    } else {
      putc(outR[i], fp);
      putc(outG[i], fp);
      putc(outB[i], fp);
    }
  }
  if (hasComment) {
    putc(0x21, fp);
    putc(0xfe, fp);
    for (size_t left = strlen(comment); left > 0;) {
      const size_t n = left > 255 ? 255 : left;
      putc(static_cast<int>(n), fp);
      fwrite(comment, 1, n, fp);
      comment += n;
      left -= n;
    }
    putc(0, fp);
  }
  putc(0x2c, fp);
  putWord(0, fp);
  putWord(0, fp);
  putWord(w, fp);
  putWord(h, fp);
  putc(0, fp);
  putc(initCodeSize, fp);
  CompressLZW(initCodeSize + 1, fp, pic, static_cast<size_t>(w) * h, trans);
  putc(0, fp);
  putc(0x3b, fp);
  return ferror(fp) ? -1 : 0;
}
