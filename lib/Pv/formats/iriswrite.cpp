// IRIS RGB writer: run-length coded channels (three for colour, one grey
// channel otherwise), rows from the bottom, the offset and length tables
// after the 512-byte header.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <new>

#include "lib/Pv/formats/pvsave.h"

namespace {

constexpr int IRIS_MAGIC = 474;
constexpr long IRIS_HEADER = 512;

void putShort(int v, FILE *fp) {
  putc((v >> 8) & 0xff, fp);
  putc(v & 0xff, fp);
}
void putLong(unsigned long v, FILE *fp) {
  putc(static_cast<int>((v >> 24) & 0xff), fp);
  putc(static_cast<int>((v >> 16) & 0xff), fp);
  putc(static_cast<int>((v >> 8) & 0xff), fp);
  putc(static_cast<int>(v & 0xff), fp);
}

// Runs of three or more equal bytes become repeat items, the rest literal
// items, at most 126 values an item; a 0 ends the row. Returns the length.
size_t compressRow(const byte *in, byte *out, int n) {
  byte *o = out;
  int i = 0;
  while (i < n) {
    int lit = i;
    // Extend the literal stretch up to the next run of three.
    while (i < n && !(i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2])) i++;
    while (lit < i) {
      int c = i - lit > 126 ? 126 : i - lit;
      *o++ = static_cast<byte>(0x80 | c);
      memcpy(o, in + lit, static_cast<size_t>(c));
      o += c;
      lit += c;
    }
    if (i >= n) break;
    int run = i;
    const byte v = in[i];
    while (i < n && in[i] == v && i - run < 126) i++;
    *o++ = static_cast<byte>(i - run);
    *o++ = v;
  }
  *o++ = 0;
  return static_cast<size_t>(o - out);
}

int writeIRIS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int,
              int colorstyle) {
  if (w > 0xffff || h > 0xffff) {
    FatalError("picture too large for an IRIS file");
    return -1;
  }
  const int chans = colorstyle == F_FULLCOLOR ? 3 : 1;
  for (int i = 0; i < 152; i++) putc(0, fp);
  if (fseek(fp, 0, SEEK_SET) != 0) return -1;
  putShort(IRIS_MAGIC, fp);
  putShort(0x0101, fp);
  putShort(chans == 3 ? 3 : 2, fp);
  putShort(w, fp);
  putShort(h, fp);
  putShort(chans, fp);
  putLong(0, fp);
  putLong(255, fp);
  putLong(0, fp);
  fwrite("no name", 1, 8, fp);
  if (ferror(fp)) return -1;

  const size_t tab = static_cast<size_t>(h) * chans;
  std::vector<unsigned long> starts(tab), lengths(tab);
  // An item carries at most 126 values behind one count byte, so a coded
  // row never exceeds this.
  std::vector<byte> chan(static_cast<size_t>(w) + 1), rle(static_cast<size_t>(w) * 2 + 10);
  unsigned long pos = static_cast<unsigned long>(IRIS_HEADER) + 8 * static_cast<unsigned long>(tab);
  if (fseek(fp, static_cast<long>(pos), SEEK_SET) != 0) return -1;
  for (int r = 0; r < h; r++) {
    const int y = h - 1 - r;
    for (int z = 0; z < chans; z++) {
      for (int x = 0; x < w; x++) {
        int cr, cg, cb;
        if (ptype == PIC24) {
          const byte *p = pic + (static_cast<size_t>(y) * w + x) * 3;
          cr = p[0];
          cg = p[1];
          cb = p[2];
        } else {
          const int c = pic[static_cast<size_t>(y) * w + x];
          cr = rmap[c];
          cg = gmap[c];
          cb = bmap[c];
        }
        chan[x] = static_cast<byte>(chans == 3 ? (z == 0 ? cr : z == 1 ? cg : cb) : (cr * 79 + cg * 156 + cb * 21) >> 8);
      }
      const size_t len = compressRow(chan.data(), rle.data(), w);
      starts[static_cast<size_t>(z) * h + r] = pos;
      lengths[static_cast<size_t>(z) * h + r] = static_cast<unsigned long>(len);
      if (fwrite(rle.data(), 1, len, fp) != len) return -1;
      pos += static_cast<unsigned long>(len);
    }
  }
  if (fseek(fp, IRIS_HEADER, SEEK_SET) != 0) return -1;
  for (unsigned long v : starts) putLong(v, fp);
  for (unsigned long v : lengths) putLong(v, fp);
  // Leave the stream after the rows: not every stream (a memory stream)
  // takes its end from the furthest byte written.
  if (fseek(fp, static_cast<long>(pos), SEEK_SET) != 0) return -1;
  return ferror(fp) ? -1 : 0;
}

}  // namespace

int WriteIRIS(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              int colorstyle) {
  // Memory that runs out fails the save; nothing is written from it.
  try {
    return writeIRIS(fp, pic, ptype, w, h, rmap, gmap, bmap, numcols, colorstyle);
  } catch (const std::bad_alloc &) {
    FatalError("unable to malloc in WriteIRIS()");
    return -1;
  }
}
