// GIF writer: one image with a global colour table of the picture's
// distinct colours, not interlaced, the comments in a comment extension;
// variable-width LZW codes from a hashed string table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"
#include "lib/Pv/image/pvtools.h"

namespace {

constexpr int GIF_BITS = 12;
constexpr int GIF_MAXCODES = 1 << GIF_BITS;  // 4096 codes at most
constexpr int HSIZE = 5003;                  // 80% occupancy at 4096 codes
constexpr int BLOCKMAX = 254;

// One coder per process: the writer is not re-entrant.
struct GifCoder {
  PvOutBuf *out;
  int initBits;      // width after a clear
  int nBits;         // current code width
  int maxcode;       // largest code of the width
  // The first two stay fixed for a picture; freeEnt is the next code to assign and starts again at
  // clearCode + 2 after each clear.
  int clearCode, eofCode, freeEnt;
  // Set just before the clear code goes out, so that OutputCode returns to initBits only after
  // writing that code at the old width.
  int clearFlag;
  // Bits not yet written, the oldest lowest. At most 7 remain between calls, so adding a 12-bit
  // code needs no more than 19.
  unsigned long acc;
  int accBits;
  int32_t htab[HSIZE];  // (pixel << 12) + prefix code; -1 empty
  // Code of the string whose key sits in the same slot of htab; meaningless while that slot is -1,
  // so clearHash leaves it alone.
  unsigned short codetab[HSIZE];
  byte block[256];
  int blockLen;
};
GifCoder gc;

// At 12 bits the limit is 4096, not 4095: freeEnt can reach 4096 but never exceed it, so
// OutputCode never widens to 13 bits.
int maxcodeFor(int bits) { return bits == GIF_BITS ? GIF_MAXCODES : (1 << bits) - 1; }

void FlushChars() {
  if (gc.blockLen > 0) {
    gc.out->put(gc.blockLen);
    gc.out->put(gc.block, static_cast<size_t>(gc.blockLen));
    gc.blockLen = 0;
  }
}

// block must have room on entry; flushing as soon as it holds 254 bytes keeps that true and keeps
// the length within its one size byte.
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
  // The width changes only after the code is written, because a decoder adds its table entries one
  // code later. Starting at 9 bits, the code sent when freeEnt is 512 still takes 9 bits and the
  // next takes 10.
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
  // Pads the last partial byte with zero bits and empties the block, so the caller can put the
  // zero-size block directly after it.
  if (code == gc.eofCode) {
    while (gc.accBits > 0) {
      CharOut(static_cast<int>(gc.acc & 0xff));
      gc.acc >>= 8;
      gc.accBits -= 8;
    }
    gc.acc = 0;
    gc.accBits = 0;
    FlushChars();
    gc.out->flush();
    fflush(gc.out->stream());
  }
}

void clearHash() {
  for (int32_t &slot : gc.htab) slot = -1;
}

// `initBits`: the initial code size plus one.
void CompressLZW(int initBits, PvOutBuf *out, const byte *pic, size_t npix, const byte *trans) {
  gc.out = out;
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
  // The sizes 5003, 10006, 20012 and 40024 are below 65536, giving 4, and hshift ends as 8 - 4 =
  // 4. A pixel of 255 then gives at most 4080 before the xor with a 12-bit prefix, so the first
  // slot is at most 4095, inside htab.
  for (long f = HSIZE; f < 65536L; f *= 2) hshift++;
  hshift = 8 - hshift;
  clearHash();
  OutputCode(gc.clearCode);
  // An empty picture still gets a clear and an end code; pic[0] must not be read.
  if (npix == 0) {
    OutputCode(gc.eofCode);
    return;
  }
  int32_t ent = trans[pic[0]];
  for (size_t p = 1; p < npix; p++) {
    const int32_t c = trans[pic[p]];
    // Unique for each prefix and pixel pair, since ent is below 4096, and never negative, so it
    // can't match the -1 of an empty slot.
    const int32_t fcode = (c << GIF_BITS) + ent;
    int32_t i = (c << hshift) ^ ent;
    if (gc.htab[i] == fcode) {
      ent = gc.codetab[i];
      continue;
    }
    bool found = false;
    if (gc.htab[i] >= 0) {
      // HSIZE is prime, so this fixed step visits every slot, and fewer than 4096 are ever filled:
      // the search must meet the key or an empty slot. In the latter case i stays there for the
      // insertion below.
      const int32_t disp = i == 0 ? 1 : HSIZE - i;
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
    // The longest known string ends here; its code goes out and the pixel that broke it starts the
    // next string.
    OutputCode(static_cast<int>(ent));
    ent = c;
    if (gc.freeEnt < GIF_MAXCODES) {
      gc.codetab[i] = static_cast<unsigned short>(gc.freeEnt++);
      gc.htab[i] = fcode;
    } else {
      // All 4096 codes are assigned, so the new string is not stored. Keys and numbering must
      // restart together with the decoder's, which the clear code resets.
      clearHash();
      gc.freeEnt = gc.clearCode + 2;
      gc.clearFlag = 1;
      OutputCode(gc.clearCode);
    }
  }
  OutputCode(static_cast<int>(ent));
  OutputCode(gc.eofCode);
}

void putWord(int w, PvOutBuf &out) {
  out.put(w & 0xff);
  out.put((w >> 8) & 0xff);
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
  // Owns the reduced picture until return, as pic points into it during compression.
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
  // Equal colours share one output index, taken from the first match, whose trans entry is already
  // set. Colours A, B, A give trans 0, 1, 0 and ncolors 2.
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
  // GIF's minimum code size is 2 even for two colours, so this can exceed the table's bits.
  const int initCodeSize = bits < 2 ? 2 : bits;
  if (DEBUG)
    fprintf(stderr, "WrGIF: pic=%lx, w,h=%dx%d, numcols=%d, Bits%d,Cmap=%d\n",
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pic)), w, h, numcols, bits, 1 << bits);

  const bool hasComment = comment && *comment;
  PvOutBuf out(fp);
  // Comment extensions belong to 89a, so the older signature is used only without one.
  out.put(hasComment ? "GIF89a" : "GIF87a", 6);
  putWord(w, out);
  putWord(h, out);
  // Global table present, 8 bits of colour resolution, unsorted; the low three bits give the table
  // size, as 2 for 8 entries.
  out.put(0xf0 | (bits - 1));
  out.put(0);
  out.put(0);
  // The table is a full power of two: 5 colours give 8 rows, the last three black.
  for (int i = 0; i < (1 << bits); i++) {
    if (colorstyle == F_GREYSCALE) {
      const int g = PVgrey(outR[i], outG[i], outB[i]);
      out.put(g);
      out.put(g);
      out.put(g);
    } else {
      out.put(outR[i]);
      out.put(outG[i]);
      out.put(outB[i]);
    }
  }
  if (hasComment) {
    out.put(0x21);
    out.put(0xfe);
    // A sub-block's size is one byte: 600 characters go out as 255, 255 and 90. None is empty, as
    // a zero size would end the comment.
    for (size_t left = strlen(comment); left > 0;) {
      const size_t n = left > 255 ? 255 : left;
      out.put(static_cast<int>(n));
      out.put(comment, n);
      comment += n;
      left -= n;
    }
    out.put(0);
  }
  out.put(0x2c);
  putWord(0, out);
  putWord(0, out);
  putWord(w, out);
  putWord(h, out);
  out.put(0);
  out.put(initCodeSize);
  CompressLZW(initCodeSize + 1, &out, pic, static_cast<size_t>(w) * h, trans);
  out.put(0);
  out.put(0x3b);
  out.flush();
  // Asked only after the flush, so errors in the last buffered bytes count too.
  return ferror(fp) ? -1 : 0;
}
