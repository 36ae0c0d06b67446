// PBM, PGM and PPM writer: the colours choice picks the format (colour PPM,
// grey PGM, black and white PBM), the raw flag the binary form.
#include <cstring>

#include "lib/Pv/formats/pvsave.h"

namespace {

constexpr const char *PBM_VERSION = "1.0";

// Comment lines as "# " lines; empty lines are not written.
void writeComment(FILE *fp, const char *comment) {
  for (const char *p = comment; p && *p;) {
    const char *e = strchr(p, '\n');
    size_t n = e ? static_cast<size_t>(e - p) : strlen(p);
    if (n) {
      fputs("# ", fp);
      fwrite(p, 1, n, fp);
      putc('\n', fp);
    }
    p += n;
    if (*p == '\n') p++;
  }
}

}  // namespace

int WritePBM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int,
             int colorstyle, int raw, const char *comment) {
  if (ptype == PIC24 && colorstyle == F_BWDITHER) {
    FatalError("PIC24 and B/W Stipple in WritePBM()\n");
    return -1;
  }
  const int magic = (colorstyle == F_FULLCOLOR ? 3 : colorstyle == F_GREYSCALE ? 2 : 1) + (raw ? 3 : 0);
  fprintf(fp, "P%d\n", magic);
  fprintf(fp, "# CREATOR: PV %s\n", PBM_VERSION);
  writeComment(fp, comment);
  fprintf(fp, "%d %d\n", w, h);
  if (colorstyle != F_BWDITHER) fprintf(fp, "255\n");
  if (ferror(fp)) return -1;

  // PBM: 1 is black; colour 0 is black when it is the darker one.
  const int dark0 = PVgrey(rmap[0], gmap[0], bmap[0]) < PVgrey(rmap[1], gmap[1], bmap[1]);
  int len = 0;
  for (int y = 0; y < h; y++) {
    const byte *row = pic + static_cast<size_t>(y) * w * (ptype == PIC24 ? 3 : 1);
    if (colorstyle == F_BWDITHER && raw) {
      int acc = 0, bits = 0;
      for (int x = 0; x < w; x++) {
        acc = (acc << 1) | ((row[x] == 0) == (dark0 != 0) ? 1 : 0);
        if (++bits == 8) {
          putc(acc, fp);
          acc = bits = 0;
        }
      }
      if (bits) putc(acc << (8 - bits), fp);
      continue;
    }
    for (int x = 0; x < w; x++) {
      int r, g, b;
      if (ptype == PIC24) {
        r = row[x * 3];
        g = row[x * 3 + 1];
        b = row[x * 3 + 2];
      } else {
        r = rmap[row[x]];
        g = gmap[row[x]];
        b = bmap[row[x]];
      }
      if (colorstyle == F_FULLCOLOR) {
        if (raw) {
          putc(r, fp);
          putc(g, fp);
          putc(b, fp);
        } else {
          fprintf(fp, "%3d %3d %3d ", r, g, b);
          if (++len == 5) {
            putc('\n', fp);
            len = 0;
          }
        }
      } else if (colorstyle == F_GREYSCALE) {
        if (raw) {
          putc(PVgrey(r, g, b), fp);
        } else {
          fprintf(fp, "%3d ", PVgrey(r, g, b));
          if (++len == 17) {
            putc('\n', fp);
            len = 0;
          }
        }
      } else {
        fputs((row[x] == 0) == (dark0 != 0) ? "1 " : "0 ", fp);
        if (++len == 35) {
          putc('\n', fp);
          len = 0;
        }
      }
    }
  }
  if (!raw && len) putc('\n', fp);
  return ferror(fp) ? -1 : 0;
}
