// X11 bitmap writer: a C array named after the file, eight pixels a byte,
// the first pixel in the least significant bit, a set bit black.
#include <cctype>
#include <cstring>
#include <string>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/formats/pvwbuf.h"

std::string PVarrayName(const std::string &base) {
  std::string name = base.substr(0, base.find('.'));
  for (char &c : name)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) c = '_';
  return name;
}

int WriteXBM(FILE *fp, byte *pic, int w, int h, byte *rmap, byte *gmap, byte *bmap, const char *fname) {
  std::string name = BaseName(fname ? fname : "");
  name = PVarrayName(name);
  const char *n = name.c_str();
  fprintf(fp, "#define %s_width %d\n", n, w);
  fprintf(fp, "#define %s_height %d\n", n, h);
  fprintf(fp, "static char %s_bits[] = {\n", n);
  fputs(" ", fp);

  // A non-zero pixel sets its bit; when colour 0 is the darker one, it is
  // the one drawn in black.
  const int inv = PVgrey(rmap[0], gmap[0], bmap[0]) < PVgrey(rmap[1], gmap[1], bmap[1]) ? 0xff : 0;
  static const char hex[] = "0123456789abcdef";
  PvOutBuf out(fp);
  int col = 1;
  bool first = true;
  for (int y = 0; y < h; y++) {
    const byte *row = pic + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; x += 8) {
      int v = 0;
      for (int k = 0; k < 8 && x + k < w; k++)
        if (row[x + k]) v |= 1 << k;
      v ^= inv;
      if (x + 8 > w) v &= (1 << (w - x)) - 1;  // a partial byte keeps its pixels in the low bits
      byte *const start = out.room(8), *d = start;
      if (!first) {
        *d++ = ',';
        col++;
        if (col > 72) {
          *d++ = '\n';
          *d++ = ' ';
          col = 1;
        }
      }
      first = false;
      *d++ = '0';
      *d++ = 'x';
      *d++ = static_cast<byte>(hex[v >> 4]);
      *d++ = static_cast<byte>(hex[v & 15]);
      col += 4;
      out.commit(static_cast<size_t>(d - start));
    }
  }
  out.put("};\n", 3);
  out.flush();
  return ferror(fp) ? -1 : 0;
}
