// PBM, PGM and PPM writer: the colours choice picks the format (colour PPM,
// grey PGM, black and white PBM), the raw flag the binary form.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"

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
  const bool rgb = ptype == PIC24;
  int len = 0;  // values on the current line of a text file
  const size_t stride = static_cast<size_t>(w) * (rgb ? 3 : 1);
  PvOutBuf out(fp);

  if (raw && colorstyle == F_FULLCOLOR && rgb) {
    // The picture's rows are the file's rows.
    out.put(pic, stride * static_cast<size_t>(h));
  } else if (raw && colorstyle == F_FULLCOLOR) {
    constexpr size_t PIECE = PvOutBuf::CAP / 3;
    for (int y = 0; y < h; y++) {
      const byte *row = pic + stride * y;
      for (size_t x = 0; x < static_cast<size_t>(w);) {
        const size_t n = std::min(PIECE, static_cast<size_t>(w) - x);
        byte *d = out.room(n * 3);
        for (size_t i = 0; i < n; i++, d += 3) {
          const byte v = row[x + i];
          d[0] = rmap[v];
          d[1] = gmap[v];
          d[2] = bmap[v];
        }
        out.commit(n * 3);
        x += n;
      }
    }
  } else if (raw && colorstyle == F_GREYSCALE) {
    byte greys[256];
    for (int i = 0; i < 256; i++) greys[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
    constexpr size_t PIECE = PvOutBuf::CAP;
    for (int y = 0; y < h; y++) {
      const byte *row = pic + stride * y;
      for (size_t x = 0; x < static_cast<size_t>(w);) {
        const size_t n = std::min(PIECE, static_cast<size_t>(w) - x);
        byte *d = out.room(n);
        if (rgb) {
          const byte *s = row + x * 3;
          for (size_t i = 0; i < n; i++, s += 3) d[i] = static_cast<byte>(PVgrey(s[0], s[1], s[2]));
        } else {
          for (size_t i = 0; i < n; i++) d[i] = greys[row[x + i]];
        }
        out.commit(n);
        x += n;
      }
    }
  } else if (raw) {
    // Bits most significant first, each row padded to a whole byte with 0
    // bits. A set bit is black: a non-zero pixel, or a zero one when colour
    // 0 is the darker.
    const byte flip = dark0 ? 0xff : 0;
    const size_t whole = static_cast<size_t>(w) / 8, rest = static_cast<size_t>(w) % 8;
    std::vector<byte> bits(whole + (rest ? 1 : 0));
    for (int y = 0; y < h; y++) {
      const byte *p = pic + stride * y;
      byte *d = bits.data();
      for (size_t i = 0; i < whole; i++, p += 8)
        *d++ = static_cast<byte>(((p[0] != 0) << 7 | (p[1] != 0) << 6 | (p[2] != 0) << 5 | (p[3] != 0) << 4 |
                                  (p[4] != 0) << 3 | (p[5] != 0) << 2 | (p[6] != 0) << 1 | (p[7] != 0)) ^
                                 flip);
      if (rest) {
        int v = 0;
        for (size_t k = 0; k < rest; k++) v |= (p[k] != 0) << (7 - k);
        *d = static_cast<byte>((v ^ flip) & (0xff00 >> rest));
      }
      out.put(bits.data(), bits.size());
    }
  } else {
    // "%3d " of every value, ready to copy.
    char dec[256][4];
    for (int i = 0; i < 256; i++) {
      dec[i][0] = i >= 100 ? static_cast<char>('0' + i / 100) : ' ';
      dec[i][1] = i >= 10 ? static_cast<char>('0' + i / 10 % 10) : ' ';
      dec[i][2] = static_cast<char>('0' + i % 10);
      dec[i][3] = ' ';
    }
    const int perLine = colorstyle == F_FULLCOLOR ? 5 : colorstyle == F_GREYSCALE ? 17 : 35;
    for (int y = 0; y < h; y++) {
      const byte *row = pic + stride * y;
      for (int x = 0; x < w; x++) {
        int r, g, b;
        if (rgb) {
          r = row[x * 3];
          g = row[x * 3 + 1];
          b = row[x * 3 + 2];
        } else {
          r = rmap[row[x]];
          g = gmap[row[x]];
          b = bmap[row[x]];
        }
        byte *const start = out.room(13), *d = start;
        if (colorstyle == F_FULLCOLOR) {
          memcpy(d, dec[r], 4);
          memcpy(d + 4, dec[g], 4);
          memcpy(d + 8, dec[b], 4);
          d += 12;
        } else if (colorstyle == F_GREYSCALE) {
          memcpy(d, dec[PVgrey(r, g, b)], 4);
          d += 4;
        } else {
          *d++ = (row[x] == 0) == (dark0 != 0) ? '1' : '0';
          *d++ = ' ';
        }
        if (++len == perLine) {
          *d++ = '\n';
          len = 0;
        }
        out.commit(static_cast<size_t>(d - start));
      }
    }
  }
  if (!raw && len) out.put('\n');
  out.flush();
  return ferror(fp) ? -1 : 0;
}
