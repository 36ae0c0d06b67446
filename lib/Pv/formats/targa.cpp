// Targa reader: uncompressed 24-bit pictures (image type 2) without an
// identification field or colour map, so the pixels start at offset 18.
// Rows are bottom up unless descriptor bit 0x20 is set, and may be stored
// two- or four-way interleaved.
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"

namespace {

constexpr long TGA_HEADER = 18;

const char *tgaBase = "";
long tgaFileSize = 0;

int fail(FILE *fp, const char *text) {
  PVreaderNote(tgaBase, text);
  if (fp) fclose(fp);
  return 0;
}

// The picture row of file row i (before the bottom-up flip). With a height
// that does not divide by the interleave, some file rows land past the
// last row; the caller drops them.
int pictureRow(int i, int h, int interleave) {
  if (interleave == 1) {
    int half = h / 2;
    return i < half ? 2 * i : 2 * (i - half) + 1;
  }
  if (interleave == 2) {
    int q1 = h / 4, q2 = 2 * h / 4, q3 = 3 * h / 4;
    if (i < q1) return 4 * i;
    if (i < q2) return 4 * (i - q1) + 1;
    if (i < q3) return 4 * (i - q2) + 2;
    return 4 * (i - q3) + 3;
  }
  return i;
}

}  // namespace

int LoadTarga(const char *path, PictureInfo *pinfo) {
  tgaBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, "can't open file");
  tgaFileSize = PVfileSize(fp);
  if (tgaFileSize < TGA_HEADER) return fail(fp, "file is too short");
  PvInput in(fp);

  in.skip(12);
  int w = in.get();
  w |= in.get() << 8;
  int h = in.get();
  h |= in.get() << 8;
  if (w <= 0 || h <= 0) return fail(fp, "error in Targa header (bad image size)");
  int bpp = in.get();
  int desc = in.get();
  if (bpp != 24) return fail(fp, "unsupported type (not 24-bit)");
  // 65535 x 65535 pixels fit in no buffer this program may take.
  if (static_cast<long long>(w) * h > pvLimits.maxPixels) return fail(fp, "Picture too large.");

  size_t rowBytes = static_cast<size_t>(w) * 3;
  // The rows the file holds against what the header claims: three bytes a
  // pixel after the header.
  long long least = static_cast<long long>(rowBytes) * h;
  if (!PVfileHolds(tgaFileSize - TGA_HEADER, least, least)) return fail(fp, "file too short for its picture size");
  unsigned char *pic = PVallocPixels(rowBytes * h);
  if (!pic) {
    FatalError("couldn't malloc 'pic24'");
    fclose(fp);
    return 0;
  }

  bool topFirst = (desc & 0x20) != 0;
  int interleave = (desc >> 6) & 3;
  if (interleave == 3) interleave = 0;
  bool truncated = false;
  for (int i = 0; i < h && !truncated; i++) {
    int r = pictureRow(i, h, interleave);
    if (r >= h) {
      in.skip(static_cast<long>(rowBytes));
      continue;
    }
    if (!topFirst) r = h - r - 1;
    unsigned char *row = pic + static_cast<size_t>(r) * rowBytes;
    size_t got = in.read(row, rowBytes);
    if (got < rowBytes) {
      memset(row + got, 0, rowBytes - got);
      truncated = true;
    }
  }
  for (size_t k = 0; k < rowBytes * h; k += 3) {
    unsigned char b = pic[k];
    pic[k] = pic[k + 2];
    pic[k + 2] = b;
  }
  if (truncated) PVreaderNote(tgaBase, "File appears to be truncated.");
  fclose(fp);

  pinfo->pixels = pic;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = PIC24;
  pinfo->saveFormat = PVS_TARGA;
  pinfo->colorType = PV_FULLCOLOR;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "Targa, uncompressed RGB.  (%ld bytes)", tgaFileSize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d Targa.", w, h);
  return 1;
}
