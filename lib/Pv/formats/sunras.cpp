// Sun rasterfile reader: a 32-byte big-endian header, an optional colour
// map and rows of 1, 8, 24 or 32 bits, each padded to 16 bits, plain or
// byte-encoded (0x80 introduces a run). Detection lets the top bits of
// magic bytes 1 and 3 go; the reader wants the exact magic.
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"

namespace {

constexpr unsigned long RAS_MAGIC = 0x59a66a95;
constexpr int RT_BYTE_ENCODED = 2, RT_FORMAT_RGB = 3;
constexpr int RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2;
constexpr unsigned char RAS_RLE = 0x80;

struct SunHeader {
  unsigned long magic, width, height, depth, length, type, maptype, maplength;
};

const char *sunBase = "";

// Run state of the byte-encoded rows: a run may go on into the next row.
int runCount = 0, runValue = 0;

void note(const char *text) { PVreaderNote(sunBase, text); }

// A byte missing at the end of the file reads as 255.
unsigned long getWord(PvInput &in) {
  unsigned long v = 0;
  for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned long>(in.get() & 0xff);
  return v;
}

// Fills `n` bytes of a byte-encoded row; returns how many it could.
size_t readEncoded(unsigned char *buf, size_t n, PvInput &in, bool first) {
  if (first) runCount = runValue = 0;
  size_t i = 0;
  while (i < n) {
    if (runCount > 0) {
      size_t k = static_cast<size_t>(runCount) < n - i ? static_cast<size_t>(runCount) : n - i;
      memset(buf + i, runValue, k);
      i += k;
      runCount -= static_cast<int>(k);
      continue;
    }
    int c = in.get();
    if (c < 0) break;
    if (c != RAS_RLE) {
      buf[i++] = static_cast<unsigned char>(c);
      continue;
    }
    int count = in.get();
    if (count < 0) break;
    if (count == 0) {
      buf[i++] = RAS_RLE;
      continue;
    }
    int v = in.get();
    if (v < 0) break;
    runValue = v;
    runCount = count + 1;
  }
  return i;
}

int fail(FILE *fp, const char *text) {
  if (text) note(text);
  if (fp) fclose(fp);
  return 0;
}

}  // namespace

int LoadSunRas(const char *path, PictureInfo *pinfo) {
  sunBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, "unable to open file");
  long filesize = PVfileSize(fp);
  PvInput in(fp);

  SunHeader hd;
  hd.magic = getWord(in);
  hd.width = getWord(in);
  hd.height = getWord(in);
  hd.depth = getWord(in);
  hd.length = getWord(in);
  hd.type = getWord(in);
  hd.maptype = getWord(in);
  hd.maplength = getWord(in);
  if (hd.magic != RAS_MAGIC) return fail(fp, "not a Sun rasterfile");

  if (hd.depth != 1 && hd.depth != 8 && hd.depth != 24 && hd.depth != 32) {
    fprintf(stderr, "Sun rasterfile image has depth %d\n", static_cast<int>(hd.depth));
    fprintf(stderr, "Depths supported are 1, 8, 24, and 32\n");
    return fail(fp, nullptr);
  }
  if (hd.type > RT_FORMAT_RGB) {
    fprintf(stderr, "Sun rasterfile of unsupported type %d\n", static_cast<int>(hd.type));
    return fail(fp, nullptr);
  }
  if (hd.maptype > RMT_RAW) {
    fprintf(stderr, "Sun rasterfile colormap of unsupported type %d\n", static_cast<int>(hd.maptype));
    return fail(fp, nullptr);
  }

  // Width and height are 32-bit words with no limit of their own: the
  // picture must fit the size limit before anything is allocated, each side
  // first, so that their product cannot pass the largest number.
  long long w = hd.width, h = hd.height;
  int depth = static_cast<int>(hd.depth);
  if (w == 0 || h == 0) return fail(fp, "bad picture size");
  if (w > pvLimits.maxPixels || h > pvLimits.maxPixels || w * h > pvLimits.maxPixels)
    return fail(fp, "Picture too large.");
  long long isize = hd.length ? static_cast<long long>(hd.length) : depth * w * h / 8;
  long long csize = hd.maptype != RMT_NONE ? static_cast<long long>(hd.maplength) : 0;
  bool rgb = depth >= 24;
  size_t lsize = static_cast<size_t>(w * h * (rgb ? 3 : 1));
  size_t linesize = static_cast<size_t>((w * depth + 15) / 16 * 2);
  if (DEBUG) {
    fprintf(stderr, "%s: LoadSunRas() - loading a %dx%d pic, %d planes\n", cmd, static_cast<int>(w),
            static_cast<int>(h), depth);
    fprintf(stderr, "type %d, maptype %d, isize %d, csize %d, lsize %d, linesize %d\n", static_cast<int>(hd.type),
            static_cast<int>(hd.maptype), static_cast<int>(isize), static_cast<int>(csize), static_cast<int>(lsize),
            static_cast<int>(linesize));
  }

  if (hd.maptype == RMT_EQUAL_RGB && csize != 0) {
    // The maps hold 256 entries: a longer map is read past, not stored.
    long long n = csize / 3;
    unsigned char *maps[3] = {pinfo->red, pinfo->green, pinfo->blue};
    for (unsigned char *m : maps) {
      long long keep = n < 256 ? n : 256;
      in.read(m, static_cast<size_t>(keep));
      in.skip(static_cast<long>(n - keep));
    }
  } else if (hd.maptype == RMT_RAW && csize != 0) {
    in.skip(static_cast<long>(csize));
  } else if (depth == 1) {
    pinfo->red[0] = pinfo->green[0] = pinfo->blue[0] = 0;
    pinfo->red[1] = pinfo->green[1] = pinfo->blue[1] = 255;
  } else if (depth == 8) {
    for (int i = 0; i < 256; i++) pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(i);
  }

  // The rows the file holds against what the header claims: plain rows
  // whole (a plain file cut short fails anyway), byte-encoded ones at most
  // 256 bytes from the three of a run.
  {
    long long have = filesize - in.tell();
    long long rows = static_cast<long long>(linesize) * h;
    long long least = hd.type == RT_BYTE_ENCODED ? PVrunLeast(rows, 3, 256) : rows;
    if (have < 0 || (hd.type != RT_BYTE_ENCODED && have < least)) return fail(fp, "file read error");
    if (!PVfileHolds(have, least, static_cast<long long>(lsize))) return fail(fp, "file too short for its picture size");
  }

  unsigned char *pic = PVallocPixels(lsize);
  unsigned char *line = static_cast<unsigned char *>(malloc(linesize));
  if (!pic || !line) {
    free(pic);
    free(line);
    FatalError("Can't allocate memory for image\n");
    return fail(fp, nullptr);
  }

  size_t W = static_cast<size_t>(w);
  for (long long y = 0; y < h; y++) {
    if ((y & 31) == 0) WaitCursor();
    if (hd.type == RT_BYTE_ENCODED) {
      if (readEncoded(line, linesize, in, y == 0) < linesize) break;
    } else if (in.read(line, linesize) < linesize) {
      free(pic);
      free(line);
      return fail(fp, "file read error");
    }
    unsigned char *p = pic + static_cast<size_t>(y) * W * (rgb ? 3 : 1);
    switch (depth) {
      case 1:
        for (size_t x = 0; x < W; x++) p[x] = 1 - ((line[x >> 3] >> (7 - (x & 7))) & 1);
        break;
      case 8: memcpy(p, line, W); break;
      case 24: memcpy(p, line, W * 3); break;
      default:
        for (size_t x = 0; x < W; x++) memcpy(p + 3 * x, line + 4 * x + 1, 3);
        break;
    }
  }
  free(line);
  if (DEBUG) fprintf(stderr, "Sun ras: image loaded!\n");

  if (rgb && hd.type != RT_FORMAT_RGB) {
    for (size_t k = 0; k < lsize; k += 3) {
      unsigned char b = pic[k];
      pic[k] = pic[k + 2];
      pic[k + 2] = b;
    }
  }

  pinfo->pixels = pic;
  pinfo->width = pinfo->normw = static_cast<int>(w);
  pinfo->height = pinfo->normh = static_cast<int>(h);
  pinfo->type = rgb ? PIC24 : PIC8;
  pinfo->colorType = depth == 1 ? PV_BWDITHER : PV_FULLCOLOR;
  pinfo->saveFormat = PVS_SUNRAS;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "Sun %s rasterfile.  (%d plane%s)  (%ld bytes)",
           hd.type == RT_BYTE_ENCODED ? "rle" : "standard", depth, depth == 1 ? "" : "s",
           static_cast<long>(isize + static_cast<long long>(hd.maplength) + 32));
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d Sun Rasterfile.", static_cast<int>(w),
           static_cast<int>(h));
  fclose(fp);
  return 1;
}
