// IRIS RGB reader (SGI image files, magic 474): one byte per channel value,
// channels stored verbatim or run-length encoded through tables of row
// offsets and lengths. One or two channels give a greyscale picture from
// the first, three or more an RGB picture from the first three.
//
// Rows are stored bottom up; each row of each channel goes straight into its
// place in the picture (no intermediate work buffer).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"

namespace {

constexpr int IRIS_MAGIC = 474;
constexpr long IRIS_HEADER = 512;
constexpr size_t IRIS_TABLES_MAX = size_t{65535} * 256;

struct IrisHeader {
  int magic, storage, bpc, dimension, xsize, ysize, zsize;
};

const char *irisBase = "";

void note(const char *text) {
  if (DEBUG) SetISTR(1, "%s: %s", irisBase, text);
}

int getshort(PvInput &in) {
  int hi = in.get(), lo = in.get();
  return ((hi & 0xff) << 8) | (lo & 0xff);
}
unsigned long getlong(PvInput &in) {
  unsigned long v = 0;
  for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned long>(in.get() & 0xff);
  return v;
}

// Expands one encoded row into every `step`-th byte of `dst`: at most
// `width` values, and nothing read past the row's `len` bytes.
void expandRow(unsigned char *dst, int step, int width, const unsigned char *src, size_t len) {
  size_t i = 0;
  int x = 0;
  while (i < len && x < width) {
    int b = src[i++];
    int n = b & 0x7f;
    if (n == 0) break;
    if (n > width - x) n = width - x;
    if (b & 0x80) {
      size_t avail = len - i;
      if (static_cast<size_t>(n) > avail) n = static_cast<int>(avail);
      for (int k = 0; k < n; k++, x++) dst[x * step] = src[i + k];
      i += static_cast<size_t>(b & 0x7f);
    } else {
      if (i >= len) break;
      unsigned char v = src[i++];
      if (step == 1) memset(dst + x, v, static_cast<size_t>(n)), x += n;
      else for (int k = 0; k < n; k++, x++) dst[x * step] = v;
    }
  }
}

// Where channel c of file row r goes in the picture, or null when the
// channel is not shown.
struct Target {
  unsigned char *pic;
  int w, h, step, shown;
  unsigned char *at(int r, int c) const {
    if (c >= shown) return nullptr;
    return pic + (static_cast<size_t>(h - 1 - r) * w) * step + c;
  }
};

bool loadVerbatim(PvInput &in, const IrisHeader &hd, const Target &t) {
  std::vector<unsigned char> row(static_cast<size_t>(hd.xsize));
  in.seek(IRIS_HEADER);
  for (int c = 0; c < hd.zsize && !in.done(); c++) {
    for (int r = 0; r < hd.ysize; r++) {
      unsigned char *dst = t.at(r, c);
      if (dst && t.step == 1) {
        in.read(dst, row.size());
      } else {
        size_t got = in.read(row.data(), row.size());
        if (dst)
          for (size_t x = 0; x < got; x++) dst[x * 3] = row[x];
      }
      if (in.done()) break;
    }
  }
  return true;
}

// False with the message set when the file cannot be read.
bool loadRle(PvInput &in, const IrisHeader &hd, const Target &t, long filesize, const char **msg) {
  size_t n = static_cast<size_t>(hd.ysize) * hd.zsize;
  // The tables must lie in the file (checked before they are allocated),
  // and take no more than those of 65,535 rows of 256 channels (256 MiB):
  // a sparse file backs any size with nothing.
  if (filesize < IRIS_HEADER || static_cast<unsigned long long>(n) * 8 > static_cast<unsigned long long>(filesize - IRIS_HEADER) ||
      n > IRIS_TABLES_MAX) {
    *msg = "error reading scanline tables";
    return false;
  }
  std::vector<unsigned long> starts(n), lengths(n);
  size_t bufsize = static_cast<size_t>(hd.xsize) * 2 + 10;
  std::vector<unsigned char> rlebuf(bufsize);
  in.seek(IRIS_HEADER);
  for (size_t i = 0; i < n; i++) starts[i] = getlong(in);
  for (size_t i = 0; i < n; i++) lengths[i] = getlong(in);
  if (in.done()) {
    *msg = "error reading scanline tables";
    return false;
  }

  // Row by row where the offsets never decrease that way, else channel by
  // channel.
  bool rowMajor = true;
  unsigned long last = 0;
  for (int r = 0; r < hd.ysize && rowMajor; r++)
    for (int c = 0; c < hd.zsize; c++) {
      unsigned long s = starts[r + static_cast<size_t>(c) * hd.ysize];
      if (s < last) {
        rowMajor = false;
        break;
      }
      last = s;
    }

  unsigned long cur = static_cast<unsigned long>(IRIS_HEADER) + 8 * n;
  int outer = rowMajor ? hd.ysize : hd.zsize, inner = rowMajor ? hd.zsize : hd.ysize;
  for (int a = 0; a < outer; a++) {
    for (int b = 0; b < inner; b++) {
      int r = rowMajor ? a : b, c = rowMajor ? b : a;
      size_t idx = r + static_cast<size_t>(c) * hd.ysize;
      unsigned long len = lengths[idx];
      if (len > bufsize) {
        *msg = "rlebuf too small (corrupt image file?)";
        return false;
      }
      if (starts[idx] != cur) in.seek(static_cast<long>(starts[idx] > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : starts[idx]));
      size_t got = in.read(rlebuf.data(), len);
      unsigned char *dst = t.at(r, c);
      if (dst) expandRow(dst, t.step, hd.xsize, rlebuf.data(), got);
      cur = starts[idx] + len;
    }
  }
  return true;
}

int fail(FILE *fp, const char *text) {
  note(text);
  if (fp) fclose(fp);
  return 0;
}

}  // namespace

int LoadIRIS(const char *path, PictureInfo *pinfo) {
  irisBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, "can't open file");
  long filesize = PVfileSize(fp);
  PvInput in(fp);

  IrisHeader hd;
  hd.magic = getshort(in);
  hd.storage = in.get();
  hd.bpc = in.get();
  hd.dimension = getshort(in);
  hd.xsize = getshort(in);
  hd.ysize = getshort(in);
  hd.zsize = getshort(in);
  if (in.done()) return fail(fp, "error in header info");
  if (hd.magic != IRIS_MAGIC) return fail(fp, "bad magic number");
  if (hd.bpc != 1) return fail(fp, "image must have 1 byte per pix chan");
  // A file of no channels has nothing to show, one of no rows or columns
  // nothing to read.
  if (hd.zsize == 0) return fail(fp, "image has no channels");
  if (hd.xsize == 0 || hd.ysize == 0) return fail(fp, "bad picture size");
  if (static_cast<long long>(hd.xsize) * hd.ysize > pvLimits.maxPixels) return fail(fp, "Picture too large.");

  bool rgb = hd.zsize >= 3;
  size_t npix = static_cast<size_t>(hd.xsize) * hd.ysize;
  // The channels shown against what the file holds after the header: a
  // byte a value stored verbatim; run-length rows behind their tables of
  // eight bytes a row, two bytes of a run giving at most 127 values.
  {
    long long shown = static_cast<long long>(npix) * (rgb ? 3 : 1);
    long long least = hd.storage == 1 ? 8LL * hd.ysize * hd.zsize + PVrunLeast(shown, 2, 127) : shown;
    if (!PVfileHolds(filesize - IRIS_HEADER, least, shown)) return fail(fp, "file too short for its picture size");
  }
  unsigned char *pic = PVallocPixels(rgb ? npix * 3 : npix);
  if (!pic) {
    FatalError("couldn't malloc pic824 in LoadIRIS()");
    fclose(fp);
    return 0;
  }
  Target t{pic, hd.xsize, hd.ysize, rgb ? 3 : 1, rgb ? 3 : 1};

  const char *msg = nullptr;
  bool ok;
  try {
    ok = hd.storage == 1 ? loadRle(in, hd, t, filesize, &msg) : loadVerbatim(in, hd, t);
  } catch (const std::bad_alloc &) {
    FatalError("out of memory in LoadIRIS()");
    ok = false;
  }
  if (!ok) {
    free(pic);
    fclose(fp);
    if (msg) note(msg);
    return 0;
  }
  bool truncated = in.done();
  fclose(fp);

  pinfo->pixels = pic;
  pinfo->width = pinfo->normw = hd.xsize;
  pinfo->height = pinfo->normh = hd.ysize;
  pinfo->type = rgb ? PIC24 : PIC8;
  pinfo->colorType = rgb ? PV_FULLCOLOR : PV_GREYSCALE;
  pinfo->saveFormat = PVS_IRIS;
  if (!rgb)
    for (int i = 0; i < 256; i++) pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(i);
  const char *how = hd.storage == 1 ? ", RLE compressed." : ".";
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, rgb ? "IRIS RGB format%s  (%ld bytes)" : "IRIS Greyscale format%s  (%ld bytes)",
           how, filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, rgb ? "%dx%d IRIS RGB." : "%dx%d IRIS Greyscale.", hd.xsize,
           hd.ysize);
  if (truncated) note("File appears to be truncated.");
  return 1;
}
