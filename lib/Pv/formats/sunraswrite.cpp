// Sun rasterfile writer: standard (uncoded) rows of 1, 8 or 24 bits, with an
// equal-RGB colour map for 8 bits.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/Pv/formats/pvsave.h"

namespace {

// Writes one picture to an already open stream: header, optional colour map, then rows from the
// top down. Input is first reduced to one of three depths, which then decides row size, map and
// packing. Both buffers are obtained before the first byte goes out, so a return of 1 leaves the
// stream untouched, while 2 means output may be partial. The stream is flushed but not closed.
constexpr unsigned long RAS_MAGIC = 0x59a66a95;

// Shifts fix the order at most significant byte first on any host; bits above the low 32 are
// dropped.
void putLong(unsigned long v, FILE *fp) {
  putc(static_cast<int>((v >> 24) & 0xff), fp);
  putc(static_cast<int>((v >> 16) & 0xff), fp);
  putc(static_cast<int>((v >> 8) & 0xff), fp);
  putc(static_cast<int>(v & 0xff), fp);
}

}  // namespace

int WriteSunRas(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
                int colorstyle) {
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;
  // A 24-bit grey save becomes 8 bits of grey over a grey ramp.
  std::unique_ptr<byte, decltype(&free)> grey(nullptr, free);
  // Declared outside the branch because the map pointers may refer to it until the colour map is
  // written.
  byte ramp[256];
  if (ptype == PIC24 && colorstyle == F_GREYSCALE) {
    const size_t n = static_cast<size_t>(w) * h;
    // malloc(0) may return null, which would look like a failed allocation.
    grey.reset(static_cast<byte *>(malloc(n ? n : 1)));
    if (!grey) {
      if (DEBUG) SetISTR(1, "Can't allocate memory for save!\n");
      return 1;
    }
    for (size_t i = 0; i < n; i++) grey.get()[i] = static_cast<byte>(PVgrey(pic[i * 3], pic[i * 3 + 1], pic[i * 3 + 2]));
    for (int i = 0; i < 256; i++) ramp[i] = static_cast<byte>(i);
    pic = grey.get();
    ptype = PIC8;
    rmap = gmap = bmap = ramp;
    numcols = 256;
  }
  const int depth = ptype == PIC24 ? 24 : colorstyle == F_BWDITHER ? 1 : 8;
  int linesize = depth == 24 ? w * 3 : depth == 1 ? (w + 7) / 8 : w;
  // Rows are padded to an even length: 17 one-bit pixels need 3 bytes and take 4.
  if (linesize & 1) linesize++;
  if (DEBUG) fprintf(stderr, "WriteSunRas: d %d, linesize %d numcols %d\n", depth, linesize, numcols);

  std::unique_ptr<byte, decltype(&free)> line(static_cast<byte *>(malloc(linesize ? linesize : 1)), free);
  if (!line) {
    if (DEBUG) SetISTR(1, "Can't allocate memory for save!\n");
    return 1;
  }
  putLong(RAS_MAGIC, fp);
  putLong(static_cast<unsigned long>(w), fp);
  putLong(static_cast<unsigned long>(h), fp);
  putLong(static_cast<unsigned long>(depth), fp);
  putLong(static_cast<unsigned long>(h) * linesize, fp);
  putLong(1, fp);
  putLong(depth == 8 ? 1 : 0, fp);
  putLong(depth == 8 ? static_cast<unsigned long>(numcols) * 3 : 0, fp);
  if (depth == 8) {
    // The map goes out as planes, all reds, then greens, then blues, so 256 colours take 768
    // bytes.
    const byte *maps[3] = {rmap, gmap, bmap};
    for (int m = 0; m < 3; m++)
      for (int i = 0; i < numcols; i++)
        putc(colorstyle == F_GREYSCALE ? PVgrey(rmap[i], gmap[i], bmap[i]) : maps[m][i], fp);
  }

  // A set bit is black: invert when colour 0 is the darker one.
  const int inv = depth == 1 && PVgrey(rmap[0], gmap[0], bmap[0]) < PVgrey(rmap[1], gmap[1], bmap[1]) ? 0xff : 0;
  byte *lb = line.get();
  for (int y = 0; y < h; y++) {
    const byte *row = pic + static_cast<size_t>(y) * w * (ptype == PIC24 ? 3 : 1);
    // Clears a possible pad byte before the pixels are stored, since without padding this byte
    // belongs to them.
    lb[linesize - 1] = 0;
    if (depth == 24) {
      for (int x = 0; x < w; x++) {
        // Memory holds red first, the file blue first.
        lb[x * 3] = row[x * 3 + 2];
        lb[x * 3 + 1] = row[x * 3 + 1];
        lb[x * 3 + 2] = row[x * 3];
      }
    } else if (depth == 8) {
      memcpy(lb, row, static_cast<size_t>(w));
    } else {
      memset(lb, 0, static_cast<size_t>(linesize));
      // The leftmost pixel takes the top bit: x = 10 sets 0x20 in byte 1.
      for (int x = 0; x < w; x++)
        if (row[x]) lb[x >> 3] |= static_cast<byte>(0x80 >> (x & 7));
      for (int i = 0; i < (w + 7) / 8; i++) lb[i] ^= static_cast<byte>(inv);
    }
    if (fwrite(lb, 1, static_cast<size_t>(linesize), fp) != static_cast<size_t>(linesize)) {
      if (DEBUG) SetISTR(1, "Write failed during save!\n");
      return 2;
    }
  }
  // Also catches failed putc calls from the header and map, whose results go unchecked.
  if (fflush(fp) == EOF || ferror(fp)) {
    if (DEBUG) SetISTR(1, "Write failed during save!\n");
    return 2;
  }
  return 0;
}
