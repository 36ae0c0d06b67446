// PM writer: the planes the PM reader takes back (one plane of bytes for a
// grey or black-and-white save, three for colour), big-endian "VIEW" header,
// the comment and a creator line after the pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"

namespace {

constexpr const char *PM_VERSION = "1.0";
constexpr long PM_MAGIC = 0x56494557;  // "VIEW"
constexpr long PM_C = 0x8001;

void PMPutLong(long word, PvOutBuf &out) {
  const byte b[4] = {static_cast<byte>((word >> 24) & 0xff), static_cast<byte>((word >> 16) & 0xff),
                     static_cast<byte>((word >> 8) & 0xff), static_cast<byte>(word & 0xff)};
  out.put(b, sizeof b);
}

}  // namespace

int WritePM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int,
            int colorstyle, const char *comment) {
  char creator[64];
  snprintf(creator, sizeof creator, "CREATOR: PV %s\n", PM_VERSION);
  const size_t clen = strlen(creator) + 1 + (comment ? strlen(comment) + 1 : 0);
  const int planes = colorstyle == F_FULLCOLOR ? 3 : 1;
  PvOutBuf out(fp);
  PMPutLong(PM_MAGIC, out);
  PMPutLong(planes, out);
  PMPutLong(h, out);
  PMPutLong(w, out);
  PMPutLong(1, out);
  PMPutLong(PM_C, out);
  PMPutLong(static_cast<long>(clen), out);

  // Each plane's bytes are made a buffer's piece at a time; the value of a
  // pixel depends on the picture's type and the colours choice only, so
  // each piece is one plain loop.
  byte greys[256], bw[256];
  for (int i = 0; i < 256; i++) {
    greys[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
    bw[i] = i ? 255 : 0;
  }
  const size_t npix = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (int plane = 0; plane < planes; plane++) {
    const byte *map = colorstyle == F_FULLCOLOR ? (plane == 0 ? rmap : plane == 1 ? gmap : bmap)
                      : colorstyle == F_GREYSCALE ? greys
                                                  : bw;
    for (size_t i = 0; i < npix;) {
      WaitCursor();
      const size_t n = std::min(PvOutBuf::CAP, npix - i);
      byte *d = out.room(n);
      if (ptype == PIC24) {
        const byte *p = pic + i * 3;
        if (colorstyle == F_FULLCOLOR) {
          for (size_t k = 0; k < n; k++) d[k] = p[k * 3 + plane];
        } else if (colorstyle == F_GREYSCALE) {
          for (size_t k = 0; k < n; k++, p += 3) d[k] = static_cast<byte>(PVgrey(p[0], p[1], p[2]));
        } else {
          for (size_t k = 0; k < n; k++, p += 3) d[k] = (p[0] | p[1] | p[2]) ? 255 : 0;
        }
      } else {
        const byte *p = pic + i;
        for (size_t k = 0; k < n; k++) d[k] = map[p[k]];
      }
      out.commit(n);
      i += n;
    }
  }
  if (comment) {
    out.put(comment, strlen(comment));
    out.put('\n');
  }
  out.put(creator, strlen(creator) + 1);
  out.flush();
  return ferror(fp) ? -1 : 0;
}
