// XPM writer: version 3, one character a pixel for up to 64 colours, two
// otherwise, from a fixed alphabet; colours as #rrggbb.
#include <cstdlib>
#include <memory>
#include <string>

#include <new>

#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/image/pvtools.h"

namespace {

constexpr const char *XPM_CODES = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

int writeXPM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, const char *fname) {
  std::string name = BaseName(fname ? fname : "");
  name = PVarrayName(name);
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;

  byte rtemp[256], gtemp[256], btemp[256];
  byte trans[256];
  for (int i = 0; i < 256; i++) trans[i] = static_cast<byte>(i);
  std::unique_ptr<byte, decltype(&free)> pic8(nullptr, free);
  if (ptype == PIC24) {
    if (DEBUG) printf("WriteXPM(): Write a colortype %d, PIC24 image.\n", colorstyle);
    byte rm[256], gm[256], bm[256];
    pic8.reset(Conv24to8(pic, w, h, 256, rm, gm, bm));
    if (!pic8) {
      if (DEBUG) SetISTR(1, "%s:  Unable to convert to 8-bit image in WriteXPM()", name.c_str());
      return 1;
    }
    if (DEBUG) printf("WriteXPM(): Converted 24bit image.\n");
    // Only the indices the reduced picture uses are written, compacted in
    // index order.
    bool used[256] = {false};
    const size_t n = static_cast<size_t>(w) * h;
    if (DEBUG) printf("WriteXPM(): Counting colors (width: %d, height: %d)...\n", w, h);
    for (size_t i = 0; i < n; i++) used[pic8.get()[i]] = true;
    if (DEBUG) printf("WriteXPM(): building translation table...\n");
    numcols = 0;
    for (int i = 0; i < 256; i++)
      if (used[i]) {
        trans[i] = static_cast<byte>(numcols);
        rtemp[numcols] = rm[i];
        gtemp[numcols] = gm[i];
        btemp[numcols] = bm[i];
        numcols++;
      }
    if (DEBUG) printf("WriteXPM(): Converted 24bit image now has %d colors.\n", numcols);
    pic = pic8.get();
    rmap = rtemp;
    gmap = gtemp;
    bmap = btemp;
  } else if (DEBUG) {
    printf("WriteXPM(): Write a %d color, colortype %d, PIC8 image.\n", numcols, colorstyle);
  }
  // An index at or beyond the colour count names no colour; it shows the
  // first one.
  if (ptype != PIC24)
    for (int i = numcols; i < 256; i++) trans[i] = 0;
  if (numcols == 0) {
    // A picture needs at least one colour line for its pixels to name.
    rtemp[0] = gtemp[0] = btemp[0] = 0;
    rmap = rtemp;
    gmap = gtemp;
    bmap = btemp;
    numcols = 1;
  }
  const int cpp = numcols > 64 ? 2 : 1;

  fprintf(fp, "/* XPM */\n");
  fprintf(fp, "static char *%s[] = {\n", name.c_str());
  fprintf(fp, "/* width height num_colors chars_per_pixel */\n");
  fprintf(fp, "\"   %3d   %3d   %6d            %1d\",\n", w, h, numcols, cpp);
  fprintf(fp, "/* colors */\n");
  for (int i = 0; i < numcols; i++) {
    int r = rmap[i], g = gmap[i], b = bmap[i];
    if (colorstyle == F_GREYSCALE) r = g = b = PVgrey(r, g, b);
    if (cpp == 1)
      fprintf(fp, "\"%c c #%02x%02x%02x\",\n", XPM_CODES[i], r, g, b);
    else
      fprintf(fp, "\"%c%c c #%02x%02x%02x\",\n", XPM_CODES[i / 64], XPM_CODES[i % 64], r, g, b);
  }
  fprintf(fp, "/* pixels */\n");
  std::string line;
  line.reserve(static_cast<size_t>(w) * cpp + 4);
  for (int y = 0; y < h; y++) {
    line.assign(1, '"');
    const byte *row = pic + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; x++) {
      const int c = trans[row[x]];
      if (cpp == 1) {
        line += XPM_CODES[c];
      } else {
        line += XPM_CODES[c / 64];
        line += XPM_CODES[c % 64];
      }
    }
    if (y != h - 1) line += "\",\n";
    fputs(line.c_str(), fp);
  }
  return fprintf(fp, "\"\n};\n") < 0 || ferror(fp) ? 1 : 0;
}

}  // namespace

int WriteXPM(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
             int colorstyle, const char *fname) {
  // Memory that runs out fails the save; nothing is written from it.
  try {
    return writeXPM(fp, pic, ptype, w, h, rmap, gmap, bmap, numcols, colorstyle, fname);
  } catch (const std::bad_alloc &) {
    FatalError("unable to malloc in WriteXPM()");
    return 1;
  }
}
