// X11 bitmap reader: "#define name_width", "#define name_height", then an
// array of "0x" bytes, eight pixels each, least significant bit first.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdlib>
#include <cstring>

namespace {

// The largest side a bitmap file may declare.
constexpr int XBM_MAX_SIDE = 10000;
// Lines are read this many characters at a time; a longer line counts as
// several.
constexpr int XBM_LINE = 256;

unsigned char hexval[256];

void initHex() {
  static bool done = false;
  if (done) return;
  memset(hexval, 255, sizeof hexval);
  for (int i = 0; i < 10; i++) hexval['0' + i] = static_cast<unsigned char>(i);
  for (int i = 0; i < 6; i++) {
    hexval['a' + i] = static_cast<unsigned char>(10 + i);
    hexval['A' + i] = static_cast<unsigned char>(10 + i);
  }
  done = true;
}

const char *xbmBase = "";

int fail(FILE *fp, PictureInfo *pinfo, const char *text) {
  PVreaderNote(xbmBase, text);
  if (fp) fclose(fp);
  free(pinfo->pixels);
  pinfo->pixels = nullptr;
  return 0;
}

// Finds the next "#define <name> <number>" line whose name contains `key`.
bool findDefine(FILE *fp, const char *key, int *value) {
  char line[XBM_LINE];
  while (fgets(line, sizeof line, fp)) {
    if (strncmp(line, "#define", 7) != 0) continue;
    char name[XBM_LINE];
    int v;
    if (sscanf(line, "#define %255s %d", name, &v) != 2) continue;
    if (!strstr(name, key)) continue;
    *value = v;
    return true;
  }
  return false;
}

// Reads up to and including the next "0x"; false at the end of the file.
bool skipToHex(FILE *fp) {
  int prev = 0, c;
  while ((c = getc_unlocked(fp)) != EOF) {
    if (prev == '0' && c == 'x') return true;
    prev = c;
  }
  return false;
}

}  // namespace

int LoadXBM(const char *path, PictureInfo *pinfo) {
  initHex();
  xbmBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, pinfo, "couldn't open file");
  long filesize = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) filesize = ftell(fp);
  fseek(fp, 0L, SEEK_SET);

  int w = 0, h = 0;
  if (!findDefine(fp, "_width", &w)) return fail(fp, pinfo, "EOF reached in header info.");
  if (!findDefine(fp, "_height", &h)) return fail(fp, pinfo, "EOF reached in header info.");
  if (!skipToHex(fp)) return fail(fp, pinfo, "No bitmap data found");
  if (w < 1 || w > XBM_MAX_SIDE || h < 1 || h > XBM_MAX_SIDE) return fail(fp, pinfo, "not an XBM file");
  // The items the file holds against the picture: each byte of eight
  // pixels of a row takes two characters at least, and a "0x" before it.
  {
    long here = ftell(fp);
    long long least = (static_cast<long long>(w) + 7) / 8 * h * 2;
    if (!PVfileHolds(here < 0 ? 0 : filesize - here, least, static_cast<long long>(w) * h))
      return fail(fp, pinfo, "file too short for its bitmap size");
  }

  unsigned char *pix = PVallocPixels(static_cast<size_t>(w) * h);
  if (!pix) return fail(fp, pinfo, "couldn't malloc 'pic8'");
  pinfo->pixels = pix;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = PIC8;
  pinfo->colorType = PV_BWDITHER;
  pinfo->saveFormat = PVS_XBM;
  pinfo->red[0] = pinfo->green[0] = pinfo->blue[0] = 255;
  pinfo->red[1] = pinfo->green[1] = pinfo->blue[1] = 0;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "X11 Bitmap  (%ld bytes)", filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d X11 Bitmap.", w, h);

  bool done = false;
  for (int y = 0; y < h && !done; y++) {
    unsigned char *row = pix + static_cast<size_t>(y) * w;
    int bit = 0, byte = 0;
    for (int x = 0; x < w; x++) {
      if (bit == 0) {
        int c1 = getc_unlocked(fp);
        int c2 = c1 == EOF ? EOF : getc_unlocked(fp);
        if (c2 == EOF) {
          PVreaderNote(xbmBase, "The file would appear to be truncated.");
          byte = 0;
          done = true;
        } else {
          if (hexval[c2] != 255)
            byte = (16 * hexval[c1] + hexval[c2]) & 0xff;
          else  // a one-digit item
            byte = hexval[c1] != 255 ? hexval[c1] : 0;
          skipToHex(fp);
        }
      }
      row[x] = static_cast<unsigned char>(byte & 1);
      byte >>= 1;
      bit = (bit + 1) & 7;
      if (done) break;
    }
  }
  fclose(fp);
  return 1;
}
