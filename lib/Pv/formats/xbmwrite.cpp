// X11 bitmap writer: a C array named after the file, eight pixels a byte,
// the first pixel in the least significant bit, a set bit black.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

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
  const byte inv = PVgrey(rmap[0], gmap[0], bmap[0]) < PVgrey(rmap[1], gmap[1], bmap[1]) ? 0xff : 0;
  // "0x" and two digits for every byte value.
  static const char hex[] = "0123456789abcdef";
  char text[256][4];
  for (int v = 0; v < 256; v++) text[v][0] = '0', text[v][1] = 'x', text[v][2] = hex[v >> 4], text[v][3] = hex[v & 15];
  PvOutBuf out(fp);
  const size_t whole = static_cast<size_t>(w) / 8, rest = static_cast<size_t>(w) % 8;
  std::vector<byte> bits(whole + (rest ? 1 : 0));
  int col = 1;
  bool first = true;
  for (int y = 0; y < h; y++) {
    // Eight pixels a byte, the first in the least significant bit; a
    // partial byte keeps its pixels in the low bits and the rest clear.
    const byte *p = pic + static_cast<size_t>(y) * w;
    byte *d = bits.data();
    for (size_t i = 0; i < whole; i++, p += 8)
      *d++ = static_cast<byte>(((p[0] != 0) | (p[1] != 0) << 1 | (p[2] != 0) << 2 | (p[3] != 0) << 3 |
                                (p[4] != 0) << 4 | (p[5] != 0) << 5 | (p[6] != 0) << 6 | (p[7] != 0) << 7) ^
                               inv);
    if (rest) {
      int v = 0;
      for (size_t k = 0; k < rest; k++) v |= (p[k] != 0) << k;
      *d = static_cast<byte>((v ^ inv) & ((1 << rest) - 1));
    }
    for (const byte v : bits) {
      byte *const start = out.room(8), *t = start;
      if (!first) {
        *t++ = ',';
        if (++col > 72) {
          *t++ = '\n';
          *t++ = ' ';
          col = 1;
        }
      }
      first = false;
      memcpy(t, text[v], 4);
      col += 4;
      out.commit(static_cast<size_t>(t + 4 - start));
    }
  }
  out.put("};\n", 3);
  out.flush();
  return ferror(fp) ? -1 : 0;
}
