// PM writer: the planes the PM reader takes back (one plane of bytes for a
// grey or black-and-white save, three for colour), big-endian "VIEW" header,
// the comment and a creator line after the pixels.
#include <cstdlib>
#include <cstring>

#include "lib/Pv/formats/pvsave.h"

namespace {

constexpr const char *PM_VERSION = "1.0";
constexpr long PM_MAGIC = 0x56494557;  // "VIEW"
constexpr long PM_C = 0x8001;

void PMPutLong(long word, FILE *fp) {
  putc(static_cast<int>((word >> 24) & 0xff), fp);
  putc(static_cast<int>((word >> 16) & 0xff), fp);
  putc(static_cast<int>((word >> 8) & 0xff), fp);
  putc(static_cast<int>(word & 0xff), fp);
}

}  // namespace

int WritePM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int,
            int colorstyle, const char *comment) {
  char creator[64];
  snprintf(creator, sizeof creator, "CREATOR: PV %s\n", PM_VERSION);
  const size_t clen = strlen(creator) + 1 + (comment ? strlen(comment) + 1 : 0);
  const int planes = colorstyle == F_FULLCOLOR ? 3 : 1;
  PMPutLong(PM_MAGIC, fp);
  PMPutLong(planes, fp);
  PMPutLong(h, fp);
  PMPutLong(w, fp);
  PMPutLong(1, fp);
  PMPutLong(PM_C, fp);
  PMPutLong(static_cast<long>(clen), fp);

  const size_t npix = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (int plane = 0; plane < planes; plane++) {
    const byte *map = plane == 0 ? rmap : plane == 1 ? gmap : bmap;
    for (size_t i = 0; i < npix; i++) {
      if ((i & 0x3fff) == 0) WaitCursor();
      int v;
      if (ptype == PIC24) {
        const byte *p = pic + i * 3;
        if (colorstyle == F_FULLCOLOR)
          v = p[plane];
        else if (colorstyle == F_GREYSCALE)
          v = PVgrey(p[0], p[1], p[2]);
        else
          v = (p[0] | p[1] | p[2]) ? 255 : 0;
      } else {
        const int c = pic[i];
        if (colorstyle == F_FULLCOLOR)
          v = map[c];
        else if (colorstyle == F_GREYSCALE)
          v = PVgrey(rmap[c], gmap[c], bmap[c]);
        else
          v = c ? 255 : 0;
      }
      putc(v, fp);
    }
  }
  if (comment) {
    fputs(comment, fp);
    putc('\n', fp);
  }
  fwrite(creator, 1, strlen(creator) + 1, fp);
  return ferror(fp) ? -1 : 0;
}
