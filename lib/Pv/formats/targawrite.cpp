// Targa writer: uncompressed 24-bit, top-left origin.
#include <algorithm>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"

int WriteTarga(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap) {
  // The header holds 16-bit sizes: a larger picture cannot be described.
  if (w > 0xffff || h > 0xffff) {
    FatalError("picture too large for a Targa file");
    return -1;
  }
  PvOutBuf out(fp);
  // Image type 2 (uncompressed true colour), the size, 24 bits a pixel and
  // descriptor 32 (rows from the top).
  byte header[18] = {0, 0, 2};
  header[12] = static_cast<byte>(w & 0xff);
  header[13] = static_cast<byte>((w >> 8) & 0xff);
  header[14] = static_cast<byte>(h & 0xff);
  header[15] = static_cast<byte>((h >> 8) & 0xff);
  header[16] = 24;
  header[17] = 32;
  out.put(header, sizeof header);
  // Pixels blue, green, red, made a piece of a row at a time in the buffer.
  constexpr size_t PIECE = PvOutBuf::CAP / 3;
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const byte *row = pic + static_cast<size_t>(y) * w * (ptype == PIC24 ? 3 : 1);
    for (size_t x = 0; x < static_cast<size_t>(w);) {
      const size_t n = std::min(PIECE, static_cast<size_t>(w) - x);
      byte *d = out.room(n * 3);
      if (ptype != PIC8) {
        const byte *s = row + x * 3;
        for (size_t i = 0; i < n; i++, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
      } else {
        const byte *s = row + x;
        for (size_t i = 0; i < n; i++, d += 3) d[0] = bmap[s[i]], d[1] = gmap[s[i]], d[2] = rmap[s[i]];
      }
      out.commit(n * 3);
      x += n;
    }
  }
  out.flush();
  return ferror(fp) ? -1 : 0;
}
