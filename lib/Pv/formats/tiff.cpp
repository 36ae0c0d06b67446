// TIFF reader: the TIFF library parses the file and decodes strips and
// tiles; the reader picks the pictures it takes, reads the strips or tiles
// itself and places their samples as colour-map indices (bilevel, grey,
// palette) or red, green, blue bytes (RGB, YCbCr).
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"
#include "lib/regfile.h"

namespace {

// The state of one load.
struct TiffState {
  const char *filename;
  long filesize;
  unsigned char *rmap, *gmap, *bmap;
  uint16_t bitspersample, samplesperpixel, photometric;
  int orientation;
  int stoponerr;
  uint16_t *redcmap, *greencmap, *bluecmap;
  float *ycbcrcoeffs;
  uint16_t ycbcrsubsampling[2];
  float *refblackwhite;
  float D1, D2, D3, D4;
  // Unpack tables: for byte value b, its 8 / bits samples from the top bits
  // down, at b * (8 / bits).
  std::vector<unsigned char> bwmap, palmap;
};
TiffState ts;

void tiffMessage(const char *module, const char *warn, const char *fmt, va_list ap) {
  char buf[2048];
  int n = 0;
  if (module) n = snprintf(buf, sizeof buf, "%s: ", module);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) n = 0;
  int m = snprintf(buf + n, sizeof buf - n, "%s", warn);
  if (m > 0) n += m < static_cast<int>(sizeof buf) - n ? m : static_cast<int>(sizeof buf) - n - 1;
  vsnprintf(buf + n, sizeof buf - n, fmt, ap);
  size_t len = strlen(buf);
  if (len + 1 < sizeof buf) buf[len] = '.', buf[len + 1] = '\0';
  if (DEBUG) SetISTR(1, "%s", buf);
}

void tiff_error_handler(const char *module, const char *fmt, va_list ap) { tiffMessage(module, "", fmt, ap); }
void tiff_warning_handler(const char *module, const char *fmt, va_list ap) {
  tiffMessage(module, "Warning, ", fmt, ap);
}

// Reports through the installed handler, as the library does.
void tiffError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void tiffError(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  tiff_error_handler(ts.filename, fmt, ap);
  va_end(ap);
}
void tiffWarning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void tiffWarning(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  tiff_warning_handler(ts.filename, fmt, ap);
  va_end(ap);
}

bool makeUnpack(std::vector<unsigned char> &table) {
  int bits = ts.bitspersample;
  int per = 8 / bits, mask = (1 << bits) - 1;
  table.assign(256 * static_cast<size_t>(per), 0);
  for (int b = 0; b < 256; b++)
    for (int k = 0; k < per; k++)
      table[static_cast<size_t>(b) * per + k] = static_cast<unsigned char>((b >> (8 - bits * (k + 1))) & mask);
  return true;
}
int makebwmap() { return makeUnpack(ts.bwmap) ? 1 : 0; }
int makecmap() { return makeUnpack(ts.palmap) ? 1 : 0; }

// ---- placing

// Where the block's rows go: the first at `row`, the next one below (top-
// first files) or above (bottom-first files).
struct Place {
  unsigned char *pic;  // the whole picture
  int width;           // picture width in pixels
  int bpp;             // bytes per picture pixel
  int row, step;       // first destination row, +1 or -1
  int x0;              // first destination column
  unsigned char *at(int k) const {
    return pic + (static_cast<size_t>(row + step * k) * width + x0) * bpp;
  }
};

enum PlaceKind { P_NONE, P_UNPACK, P_RGB8, P_RGB16, P_RGB8SEP, P_RGB16SEP, P_YCBCR };

PlaceKind pickPlace(int planar) {
  int bits = ts.bitspersample, spp = ts.samplesperpixel;
  switch (ts.photometric) {
    case PHOTOMETRIC_PALETTE:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return spp == 1 && bits <= 8 ? P_UNPACK : P_NONE;
    case PHOTOMETRIC_RGB:
      if (spp < 3) return P_NONE;
      if (planar == PLANARCONFIG_SEPARATE) return bits == 8 ? P_RGB8SEP : bits == 16 ? P_RGB16SEP : P_NONE;
      return bits == 8 ? P_RGB8 : bits == 16 ? P_RGB16 : P_NONE;
    case PHOTOMETRIC_YCBCR: {
      int h = ts.ycbcrsubsampling[0], v = ts.ycbcrsubsampling[1];
      bool okh = h == 1 || h == 2 || h == 4, okv = v == 1 || v == 2 || v == 4;
      return spp == 3 && bits == 8 && planar != PLANARCONFIG_SEPARATE && okh && okv ? P_YCBCR : P_NONE;
    }
    default:
      return P_NONE;
  }
}

// Bytes of one source row of `cols` pixels (one plane for separate planes).
size_t rowBytes(PlaceKind k, int cols) {
  size_t bits = ts.bitspersample;
  size_t spp = (k == P_RGB8SEP || k == P_RGB16SEP) ? 1 : ts.samplesperpixel;
  return (static_cast<size_t>(cols) * spp * bits + 7) / 8;
}

// YCbCr data units of one block `cols` wide and `rows` high.
size_t ycbcrBytes(int cols, int rows) {
  size_t h = ts.ycbcrsubsampling[0], v = ts.ycbcrsubsampling[1];
  return ((static_cast<size_t>(cols) + h - 1) / h) * ((static_cast<size_t>(rows) + v - 1) / v) * (h * v + 2);
}

size_t blockBytes(PlaceKind k, int cols, int rows) {
  return k == P_YCBCR ? ycbcrBytes(cols, rows) : rowBytes(k, cols) * static_cast<size_t>(rows);
}

unsigned char ycc(float v) {
  v += 0.5f;
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 255.0f) return 255;
  return static_cast<unsigned char>(v);
}

// Places a block decoded into `src` (three planes for separate planes),
// `bw` pixels wide in the file, of which `cols` lie in the picture.
void placeBlock(PlaceKind k, unsigned char *const src[3], int bw, int cols, int rows, const Place &d,
                const unsigned char *ctab, size_t ctabSize) {
  auto conv = [&](unsigned v) -> unsigned char {
    if (!ctab) return static_cast<unsigned char>(v);
    return ctab[v < ctabSize ? v : ctabSize - 1];
  };
  if (k == P_YCBCR) {
    int h = ts.ycbcrsubsampling[0], v = ts.ycbcrsubsampling[1];
    int units = (bw + h - 1) / h;
    const unsigned char *p = src[0];
    float *rb = ts.refblackwhite;
    float ry = rb[1] - rb[0], rcb = rb[3] - rb[2], rcr = rb[5] - rb[4];
    if (ry == 0) ry = 1;
    if (rcb == 0) rcb = 1;
    if (rcr == 0) rcr = 1;
    for (int uy = 0; uy * v < rows; uy++)
      for (int ux = 0; ux < units; ux++, p += h * v + 2) {
        float cb = (p[h * v] - rb[2]) * 127.0f / rcb, cr = (p[h * v + 1] - rb[4]) * 127.0f / rcr;
        for (int j = 0; j < v; j++) {
          int r = uy * v + j;
          if (r >= rows) break;
          unsigned char *out = d.at(r);
          for (int i = 0; i < h; i++) {
            int c = ux * h + i;
            if (c >= cols) break;
            float y = (p[j * h + i] - rb[0]) * 255.0f / ry;
            unsigned char *o = out + c * 3;
            o[0] = ycc(y + cr * ts.D1);
            o[1] = ycc(y - cb * ts.D4 - cr * ts.D2);
            o[2] = ycc(y + cb * ts.D3);
          }
        }
      }
    return;
  }
  size_t rb = rowBytes(k, bw);
  for (int r = 0; r < rows; r++) {
    unsigned char *out = d.at(r);
    size_t off = rb * static_cast<size_t>(r);
    const unsigned char *s = src[0] + off;
    switch (k) {
      case P_UNPACK: {
        const std::vector<unsigned char> &tab = ts.photometric == PHOTOMETRIC_PALETTE ? ts.palmap : ts.bwmap;
        int per = 8 / ts.bitspersample;
        if (per == 1) {
          memcpy(out, s, static_cast<size_t>(cols));
          break;
        }
        // A byte may hold more pixels than remain in the row.
        for (int c = 0; c < cols; c += per, s++) {
          int n = cols - c < per ? cols - c : per;
          memcpy(out + c, &tab[static_cast<size_t>(*s) * per], static_cast<size_t>(n));
        }
        break;
      }
      case P_RGB8: {
        int spp = ts.samplesperpixel;
        for (int c = 0; c < cols; c++, s += spp, out += 3)
          out[0] = conv(s[0]), out[1] = conv(s[1]), out[2] = conv(s[2]);
        break;
      }
      case P_RGB16: {
        int spp = ts.samplesperpixel;
        for (int c = 0; c < cols; c++, s += 2 * spp, out += 3)
          for (int i = 0; i < 3; i++) {
            uint16_t v;
            memcpy(&v, s + 2 * i, 2);
            out[i] = ctab ? conv(v) : static_cast<unsigned char>(v & 0xff);
          }
        break;
      }
      case P_RGB8SEP: {
        const unsigned char *pl[3] = {src[0] + off, src[1] + off, src[2] + off};
        for (int c = 0; c < cols; c++, out += 3)
          for (int i = 0; i < 3; i++) out[i] = conv(pl[i][c]);
        break;
      }
      case P_RGB16SEP: {
        const unsigned char *pl[3] = {src[0] + off, src[1] + off, src[2] + off};
        for (int c = 0; c < cols; c++, out += 3)
          for (int i = 0; i < 3; i++) {
            uint16_t v;
            memcpy(&v, pl[i] + 2 * c, 2);
            out[i] = ctab ? conv(v) : static_cast<unsigned char>(v & 0xff);
          }
        break;
      }
      default:
        break;
    }
  }
}

// The first row to fill; the effective orientation is 1 (rows filled from
// the bottom up) or 4 (from the top down).
int setorientation(TIFF *tif, int height) {
  uint16_t o = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &o);
  switch (o) {
    case ORIENTATION_TOPLEFT:
      ts.orientation = 1;
      return height - 1;
    case ORIENTATION_BOTLEFT:
      ts.orientation = 4;
      return 0;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
    case ORIENTATION_LEFTBOT:
      tiffWarning("using bottom-left orientation");
      ts.orientation = 4;
      return 0;
    default:
      tiffWarning("using top-left orientation");
      ts.orientation = 1;
      return height - 1;
  }
}

int readBlocks(TIFF *tif, unsigned char *pic, const unsigned char *ctab, size_t ctabSize, int height, int width,
               int bpp, bool tiled, bool separate) {
  uint16_t planar = separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG;
  PlaceKind k = pickPlace(planar);
  if (k == P_NONE) {
    tiffError("Can not handle format");
    return 0;
  }
  uint32_t bw = static_cast<uint32_t>(width), bh;
  if (tiled) {
    uint32_t tw = 0, tl = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    if (tw == 0 || tl == 0 || tw > 65536 || tl > 65536) {
      tiffError("Can not handle format");
      return 0;
    }
    bw = tw, bh = tl;
  } else {
    uint32_t rps = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    bh = rps == 0 || rps > static_cast<uint32_t>(height) ? static_cast<uint32_t>(height) : rps;
  }
  int nplanes = separate ? 3 : 1;
  // The buffer holds what the placing reads, and the library is asked to
  // decode no more than that.
  size_t alloc = blockBytes(k, static_cast<int>(bw), static_cast<int>(bh));
  // Tiles may reach past the picture, but not by more than a picture's
  // worth of 16-bit samples or 16 MiB: larger tile tags are not a picture.
  size_t most = static_cast<size_t>(width) * height * 8;
  if (alloc > (most > (16u << 20) ? most : (16u << 20))) {
    tiffError("Can not handle format");
    return 0;
  }
  std::vector<unsigned char> buf;
  try {
    buf.resize(alloc * nplanes);
  } catch (...) {
    if (!separate || tiled) tiffError(tiled ? "No space for tile buffer" : "No space for strip buffer");
    return 0;
  }
  unsigned char *planes[3] = {buf.data(), buf.data() + (separate ? alloc : 0), buf.data() + (separate ? 2 * alloc : 0)};

  int y = setorientation(tif, height);
  int step = ts.orientation == 1 ? -1 : 1;
  for (uint32_t r = 0; r < static_cast<uint32_t>(height); r += bh) {
    int n = static_cast<int>(r + bh > static_cast<uint32_t>(height) ? height - r : bh);
    // The user's escape, served between rows of blocks, ends the reading.
    if (PVloadEscaped(alloc * nplanes)) return 0;
    for (uint32_t c = 0; c < static_cast<uint32_t>(width); c += bw) {
      int cols = static_cast<int>(c + bw > static_cast<uint32_t>(width) ? width - c : bw);
      for (int p = 0; p < nplanes; p++) {
        // A block the library cannot read is placed as zeroes, not as the
        // previous block's samples.
        memset(planes[p], 0, alloc);
        if (tiled)
          TIFFReadEncodedTile(tif, TIFFComputeTile(tif, c, r, 0, static_cast<uint16_t>(p)), planes[p],
                              static_cast<tmsize_t>(alloc));
        else
          TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, r, static_cast<uint16_t>(p)), planes[p],
                               static_cast<tmsize_t>(blockBytes(k, width, n)));
      }
      Place d{pic, width, bpp, y, step, static_cast<int>(c)};
      placeBlock(k, planes, static_cast<int>(bw), cols, n, d, ctab, ctabSize);
    }
    y += step * n;
  }
  return 1;
}

int tiff_read_pixels(TIFF *tif, int width, int height, unsigned char *pic) {
  int bpp = 1;
  uint16_t minv = 0, maxv = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_MINSAMPLEVALUE, &minv);
  TIFFGetFieldDefaulted(tif, TIFFTAG_MAXSAMPLEVALUE, &maxv);
  std::vector<unsigned char> ctab;
  bool needTable = false;

  switch (ts.photometric) {
    case PHOTOMETRIC_PALETTE: {
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &ts.redcmap, &ts.greencmap, &ts.bluecmap)) {
        tiffError("Missing required \"Colormap\" tag");
        return 0;
      }
      long n = 1L << ts.bitspersample;
      bool wide = false;
      for (long i = 0; i < n && !wide; i++)
        wide = ts.redcmap[i] >= 256 || ts.greencmap[i] >= 256 || ts.bluecmap[i] >= 256;
      if (!wide) tiffWarning("Assuming 8-bit colormap");
      for (long i = 0; i < n && i < 256; i++) {
        if (wide) {
          ts.rmap[i] = static_cast<unsigned char>(ts.redcmap[i] * 255L / 65535);
          ts.gmap[i] = static_cast<unsigned char>(ts.greencmap[i] * 255L / 65535);
          ts.bmap[i] = static_cast<unsigned char>(ts.bluecmap[i] * 255L / 65535);
        } else {
          ts.rmap[i] = static_cast<unsigned char>(ts.redcmap[i]);
          ts.gmap[i] = static_cast<unsigned char>(ts.greencmap[i]);
          ts.bmap[i] = static_cast<unsigned char>(ts.bluecmap[i]);
        }
      }
      if (ts.bitspersample <= 8 && !makecmap()) return 0;
      break;
    }
    case PHOTOMETRIC_YCBCR: {
      TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRCOEFFICIENTS, &ts.ycbcrcoeffs);
      TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &ts.ycbcrsubsampling[0], &ts.ycbcrsubsampling[1]);
      TIFFGetFieldDefaulted(tif, TIFFTAG_REFERENCEBLACKWHITE, &ts.refblackwhite);
      float lr = ts.ycbcrcoeffs[0], lg = ts.ycbcrcoeffs[1], lb = ts.ycbcrcoeffs[2];
      if (lg == 0) lg = 1;  // no division by a zero luma
      ts.D1 = 2 - 2 * lr;
      ts.D2 = ts.D1 * lr / lg;
      ts.D3 = 2 - 2 * lb;
      ts.D4 = ts.D3 * lb / lg;
    }
      [[fallthrough]];
    case PHOTOMETRIC_RGB:
      bpp = 3;
      if (minv == 0 && maxv == 255) break;
      needTable = true;
      break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      needTable = true;
      break;
    default:
      tiffError("Unknown photometric tag %u", ts.photometric);
      return 0;
  }

  if (needTable) {
    // Indexed by the raw sample: values past MaxSampleValue take the last
    // entry, and equal cuts divide by 1, not 0.
    long span = static_cast<long>(maxv) - minv;
    if (span < 1) span = 1;
    size_t size = static_cast<size_t>(1) << (ts.bitspersample > 8 ? 16 : 8);
    try {
      ctab.resize(size);
    } catch (...) {
      tiffError("No space for photometric conversion table");
      return 0;
    }
    bool white = ts.photometric == PHOTOMETRIC_MINISWHITE;
    for (size_t i = 0; i < size; i++) {
      long v = static_cast<long>(i) < span ? static_cast<long>(i) : span;
      ctab[i] = static_cast<unsigned char>(white ? 255 * (span - v) / span : 255 * v / span);
    }
    long nmap = span < 255 ? span + 1 : 256;
    if (static_cast<long>(maxv) - minv < 1) nmap = 1;
    for (long i = 0; i < nmap; i++) ts.rmap[i] = ts.gmap[i] = ts.bmap[i] = ctab[static_cast<size_t>(i)];
    if (ts.photometric != PHOTOMETRIC_RGB && ts.photometric != PHOTOMETRIC_YCBCR) {
      if (ts.bitspersample <= 8 && !makebwmap()) return 0;
      ctab.clear();  // grey pictures keep their samples as colour-map indices
    }
  }

  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  bool separate = planar == PLANARCONFIG_SEPARATE && ts.samplesperpixel > 1;
  return readBlocks(tif, pic, ctab.empty() ? nullptr : ctab.data(), ctab.size(), height, width, bpp,
                    TIFFIsTiled(tif) != 0, separate);
}

int tiff_read_image(TIFF *tif, int width, int height, unsigned char *pic, int stop) {
  uint16_t bits = 1, spp = 1, photo = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    tiffError("Sorry, can not handle %d-bit pictures", bits);
    return 0;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  if (spp != 1 && spp != 3 && spp != 4) {
    tiffError("Sorry, can not handle %d-channel images", spp);
    return 0;
  }
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo)) {
    photo = spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    tiffError("No \"PhotometricInterpretation\" tag, assuming %s\n", spp == 1 ? "min-is-black" : "RGB");
  }
  ts.bitspersample = bits;
  ts.samplesperpixel = spp;
  ts.photometric = photo;
  ts.stoponerr = stop;
  ts.bwmap.clear();
  ts.palmap.clear();
  int ok = tiff_read_pixels(tif, width, height, pic);
  ts.bwmap.clear();
  ts.palmap.clear();
  return ok;
}

unsigned char *loadPalette(TIFF *tif, uint32_t w, uint32_t h, int photo, int bps, PictureInfo *pinfo) {
  if (photo == PHOTOMETRIC_MINISWHITE || photo == PHOTOMETRIC_MINISBLACK) {
    pinfo->colorType = bps == 1 ? PV_BWDITHER : PV_GREYSCALE;
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "TIFF, %u-bit, %s format.  (%ld bytes)", bps,
             photo == PHOTOMETRIC_MINISBLACK ? "min-is-black" : "min-is-white", ts.filesize);
  } else if (photo == PHOTOMETRIC_PALETTE) {
    pinfo->colorType = PV_FULLCOLOR;
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "TIFF, %u-bit, palette format.  (%ld bytes)", bps,
             ts.filesize);
  }
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%lux%lu TIFF.", static_cast<unsigned long>(w),
           static_cast<unsigned long>(h));
  unsigned char *pic8 = PVallocPixels(static_cast<size_t>(w) * h);
  if (!pic8) {
    FatalError("loadPalette() - couldn't malloc 'pic8'");
    return nullptr;
  }
  if (tiff_read_image(tif, static_cast<int>(w), static_cast<int>(h), pic8, 0)) return pic8;
  free(pic8);
  return nullptr;
}

unsigned char *loadColor(TIFF *tif, uint32_t w, uint32_t h, int photo, int bps, PictureInfo *pinfo) {
  pinfo->colorType = PV_FULLCOLOR;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "TIFF, %u-bit, %s format.  (%ld bytes)", bps,
           photo == PHOTOMETRIC_RGB ? "RGB" : photo == PHOTOMETRIC_YCBCR ? "YCbCr" : "???", ts.filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%lux%lu TIFF.", static_cast<unsigned long>(w),
           static_cast<unsigned long>(h));
  unsigned char *pic24 = PVallocPixels(static_cast<size_t>(w) * h * 3);
  if (!pic24) {
    FatalError("loadColor() - couldn't malloc 'pic24'");
    return nullptr;
  }
  if (tiff_read_image(tif, static_cast<int>(w), static_cast<int>(h), pic24, 0)) {
    pinfo->type = PIC24;
    return pic24;
  }
  free(pic24);
  return nullptr;
}

// The strips or tiles against the file: a picture none of whose data
// starts inside the file is refused (a file cut short keeps the blocks it
// holds, and the library places the rest as zeros), and so is one whose
// data the file holds less than a small part of, where the data's size is
// known: uncompressed samples as they stand, PackBits runs of at most 128
// bytes from two.
const char *blocksFit(TIFF *tif, uint32_t w, uint32_t h, uint16_t bps, uint16_t spp) {
  bool tiled = TIFFIsTiled(tif) != 0;
  uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t *offsets = nullptr, *counts = nullptr;
  if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
    return nullptr;  // the library reports what it cannot read
  const uint64_t size = static_cast<uint64_t>(ts.filesize);
  long long have = 0;
  bool any = false, inside = false;
  for (uint32_t i = 0; i < n; i++) {
    if (counts[i] == 0) continue;  // a block left out
    any = true;
    if (offsets[i] >= size) continue;
    inside = true;
    have += static_cast<long long>(size - offsets[i] < counts[i] ? size - offsets[i] : counts[i]);
  }
  if (any && !inside) return tiled ? "Tile offset past the end of the file" : "Strip offset past the end of the file";
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  long long data = (static_cast<long long>(w) * spp * bps + 7) / 8 * h;
  long long least;
  if (compression == COMPRESSION_NONE) least = data;
  else if (compression == COMPRESSION_PACKBITS) least = PVrunLeast(data, 2, 128);
  else return nullptr;
  long long picture = static_cast<long long>(w) * h * (spp == 1 ? 1 : 3);
  return PVfileHolds(have, least, picture > data ? picture : data) ? nullptr : "File too short for its picture size";
}

}  // namespace

int LoadTIFF(const char *path, PictureInfo *pinfo) {
  pinfo->type = PIC8;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  TIFFSetErrorHandler(tiff_error_handler);
  TIFFSetWarningHandler(tiff_warning_handler);
  ts = TiffState();

  FILE *fp = pv_fopen(path, "r");
  if (!fp) {
    if (DEBUG) SetISTR(1, "%s: %s.", "LoadTIFF()", "couldn't open file");
    return 0;
  }
  fseek(fp, 0L, SEEK_END);
  ts.filesize = ftell(fp);
  fclose(fp);

  ts.rmap = pinfo->red;
  ts.gmap = pinfo->green;
  ts.bmap = pinfo->blue;
  ts.filename = path;

  // Opened once more for the library, on the regular file itself: the
  // name may lead somewhere else by now.
  const int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) return 0;
  TIFF *tif = TIFFFdOpen(fd, path, "r");
  if (!tif) {
    close(fd);
    return 0;
  }

  uint16_t o = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &o);
  switch (o) {
    case 1: case 2: case 5: case 6: o = 4; break;
    case 3: case 4: case 7: case 8: o = 1; break;
    default: break;
  }
  TIFFSetField(tif, TIFFTAG_ORIENTATION, o);

  uint32_t w = 0, h = 0;
  uint16_t bps = 1, photo = 0, spp = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  // Without the tag the descriptions name the interpretation the reading
  // assumes.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photo)) photo = spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;

  unsigned char *pic = nullptr;
  // Sizes are checked before anything is allocated for them.
  if (w == 0 || h == 0 || static_cast<long long>(w) * h > pvLimits.maxPixels) {
    tiffError("Sorry, can not handle %lux%lu pictures", static_cast<unsigned long>(w), static_cast<unsigned long>(h));
  } else if (const char *why = blocksFit(tif, w, h, bps, spp)) {
    tiffError("%s", why);
  } else if (spp == 1) {
    pic = loadPalette(tif, w, h, photo, bps, pinfo);
  } else {
    pic = loadColor(tif, w, h, photo, bps, pinfo);
  }

  char *desc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &desc) && desc && desc[0] &&
      !(strlen(desc) == 4 && memcmp(desc, "\xF7\xFF\xEB\xF8", 4) == 0))
    pinfo->comment = strdup(desc);

  TIFFClose(tif);
  pinfo->pixels = pic;
  pinfo->width = static_cast<int>(w);
  pinfo->height = static_cast<int>(h);
  pinfo->saveFormat = PVS_TIFF;
  if (pic) return 1;
  free(pinfo->comment);
  pinfo->comment = nullptr;
  return 0;
}
