// X window dump reader (file version 7): a header of 25 words, the window
// name, a colour map of 12-byte entries and the pixels, packed into units
// of 8, 16 or 32 bits. The four colour-mapped visual classes become 8-bit
// pictures, TrueColor and DirectColor 24-bit ones.
//
// A header written least significant byte first is byte-swapped (detection
// only passes big-endian headers, so this serves direct calls).
//
// Pixels of 16, 24 and 32 bits are whole bytes, as X lays out a ZPixmap:
// each line starts at its bytes-per-line offset and each pixel's bytes
// follow each other in the header's byte order. The bitmap unit and bit
// order only say how pixels smaller than a byte share a unit, so they do
// not apply there (ImageMagick writes 24-bit pixels in 32-bit units, three
// bytes a pixel). Smaller pixels go through the unit reader.
//
// TrueColor and DirectColor pixels are taken apart through the header's
// channel masks, each channel scaled to 8 bits: every dump the X server's
// own `xwd`, netpbm and ImageMagick write here says red is 0xff0000, and a
// 16-bit dump's 5-bit channels must reach full brightness. A DirectColor
// dump that carries a colour map for its channels shows each channel
// through it, as its screen did. Masks of 0 at 24 and 32 bits mean fixed
// positions (red in the low byte); masks that cannot describe the pixels
// (overlapping, broken, wider than a pixel, missing at 16 bits) are refused
// rather than shown as a wrong picture.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int XWD_HEADER = 100;
constexpr int XWD_MAP_ENTRY = 12;
constexpr std::size_t XWD_BUFFER = 1 << 16;

enum {
  W_HEADER_SIZE,
  W_VERSION,
  W_FORMAT,
  W_DEPTH,
  W_WIDTH,
  W_HEIGHT,
  W_XOFFSET,
  W_BYTE_ORDER,
  W_UNIT,
  W_BIT_ORDER,
  W_PAD,
  W_BPP,
  W_BPL,
  W_CLASS,
  W_RED_MASK,
  W_GREEN_MASK,
  W_BLUE_MASK,
  W_BITS_PER_RGB,
  W_MAP_ENTRIES,
  W_NCOLORS,
  W_COUNT = 25
};

const char *const classNames[6] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};

// A channel mask's bits moved down and shown as 0-255: scaled, or through
// the dump's colour map (DirectColor).
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  // The 8-bit value of every channel value, for channels of up to 16 bits
  // (wider ones are scaled as they come).
  unsigned char table[1 << 16];
  bool tabled = false;
  void set(std::uint32_t m, const unsigned char *map, int mapEntries) {
    mask = m;
    shift = 0;
    while (!((m >> shift) & 1)) shift++;
    max = m >> shift;
    tabled = max < sizeof table;
    if (!tabled) return;
    for (std::uint32_t c = 0; c <= max; c++)
      table[c] = static_cast<std::uint64_t>(max) < static_cast<std::uint64_t>(mapEntries) ? map[c] : scaled(c);
  }
  unsigned char scaled(std::uint64_t c) const {
    // As a colour-map entry would be: widened to 16 bits, its top byte.
    return static_cast<unsigned char>((c * 65535 / max) >> 8);
  }
  unsigned char of(std::uint32_t v) const {
    const std::uint32_t c = (v & mask) >> shift;
    return tabled ? table[c] : scaled(c);
  }
};

struct XwdState {
  const char *base = "";
  FILE *fp = nullptr;
  long filesize = 0;
  std::uint32_t h[W_COUNT] = {};
  bool swapped = false;
  unsigned char *pic = nullptr;  // the current load's picture buffer
  unsigned char *line = nullptr;  // one line of whole-byte pixels
  // The file's colour map scaled to 8 bits (entries past 256 are not kept).
  unsigned char r8[256] = {}, g8[256] = {}, b8[256] = {};
  int mapEntries = 0;
  Channel ch[3];  // red, green and blue of TrueColor and DirectColor pixels
  // The pixel reader.
  std::uint32_t unit = 0;
  int unitBits = 0, bpp = 0, bitsUsed = 0, shift = 0;
  std::uint32_t mask = 0;
  bool msbFirst = false, highBitsFirst = false, atEnd = false;
  // Bytes read ahead of the pixel reader.
  unsigned char buf[XWD_BUFFER];
  std::size_t bufLen = 0, bufPos = 0;
};

XwdState x;

std::uint32_t swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}
std::uint16_t swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// The next byte of the file; -1 at its end.
inline int nextByte() {
  if (x.bufPos == x.bufLen) {
    x.bufLen = fread(x.buf, 1, sizeof x.buf, x.fp);
    x.bufPos = 0;
    if (x.bufLen == 0) {
      x.atEnd = true;
      return -1;
    }
  }
  return x.buf[x.bufPos++];
}

void warn(const char *text) { PVreaderNote(x.base, text); }

int fail(const char *text) {
  PVreaderNote(x.base, text);
  free(x.pic);
  x.pic = nullptr;
  free(x.line);
  x.line = nullptr;
  if (x.fp) fclose(x.fp);
  x.fp = nullptr;
  return 0;
}

// Missing bytes at the end of the file read as 0xff.
std::uint32_t readUnit() {
  if (x.unitBits == 8) return static_cast<std::uint32_t>(nextByte()) & 0xff;
  int n = x.unitBits / 8;
  std::uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    std::uint32_t b = static_cast<std::uint32_t>(nextByte()) & 0xff;
    v |= x.msbFirst ? b << (8 * (n - 1 - i)) : b << (8 * i);
  }
  if (x.atEnd) warn("unexpected EOF");
  return v;
}

// The next pixel. Units are not restarted at line starts: a line's pad
// pixels are read like pixels. A pixel never straddles two units (a unit
// that cannot hold another whole pixel is left), so the shift stays inside
// the unit.
inline std::uint32_t getPixel() {
  if (x.bitsUsed + x.bpp > x.unitBits) {
    x.unit = readUnit();
    x.bitsUsed = 0;
    x.shift = x.highBitsFirst ? x.unitBits - x.bpp : 0;
  }
  std::uint32_t v = (x.unit >> x.shift) & x.mask;
  x.shift += x.highBitsFirst ? -x.bpp : x.bpp;
  x.bitsUsed += x.bpp;
  return v;
}

// Eight-bit pixels whose units hold them in file order (byte order and bit
// order agree, or units of one byte) and whose lines start on a unit: each
// line is then its pixels' bytes followed by its pad bytes.
bool bytesAsPixels() {
  const std::uint32_t bpl = x.h[W_BPL];
  return x.bpp == 8 && (x.unitBits == 8 || x.msbFirst == x.highBitsFirst) && bpl % (x.unitBits / 8) == 0 &&
         bpl <= XWD_BUFFER && x.bitsUsed + x.bpp > x.unitBits;
}

// Copies whole lines of such pixels while the file holds them; returns the
// first line not copied, which the pixel reader takes from there (a line
// the file ends in is read as the pixel reader reads it).
int copyRows(int w, int hgt) {
  const std::size_t bpl = x.h[W_BPL];
  int y = 0;
  for (; y < hgt; y++) {
    if (x.bufLen - x.bufPos < bpl) {
      memmove(x.buf, x.buf + x.bufPos, x.bufLen - x.bufPos);
      x.bufLen -= x.bufPos;
      x.bufPos = 0;
      x.bufLen += fread(x.buf + x.bufLen, 1, sizeof x.buf - x.bufLen, x.fp);
      if (x.bufLen < bpl) break;
    }
    if ((y & 63) == 0) WaitCursor();
    memcpy(x.pic + static_cast<std::size_t>(y) * w, x.buf + x.bufPos, static_cast<std::size_t>(w));
    x.bufPos += bpl;
  }
  return y;
}

// A mask of one run of bits that a pixel of `bpp` bits holds.
bool maskFits(std::uint32_t m, std::uint32_t bpp) {
  if (m == 0 || (bpp < 32 && (m >> bpp) != 0)) return false;
  const std::uint32_t low = m & (~m + 1);  // the lowest bit set
  const std::uint32_t run = m + low;       // carries out of a single run, leaving no bit of it
  return (run & m) == 0;
}

// Pixels the unit reader does not take: whole bytes, read a line at a time.
bool wholeBytes(std::uint32_t bpp) { return bpp == 16 || bpp == 24 || bpp == 32; }

// The next `used` bytes of the pixel data into `dst`, then the rest of a
// line of `bpl` bytes skipped; false when the file ended first (missing
// bytes read as 0xff).
bool readLine(unsigned char *dst, std::size_t used, std::uint64_t bpl) {
  std::uint64_t want = bpl;
  std::size_t got = 0;
  while (want > 0) {
    if (x.bufPos == x.bufLen) {
      x.bufLen = fread(x.buf, 1, sizeof x.buf, x.fp);
      x.bufPos = 0;
      if (x.bufLen == 0) {
        x.atEnd = true;
        break;
      }
    }
    std::size_t n = x.bufLen - x.bufPos;
    if (n > want) n = static_cast<std::size_t>(want);
    if (got < used) {
      const std::size_t copy = n < used - got ? n : used - got;
      memcpy(dst + got, x.buf + x.bufPos, copy);
      got += copy;
    }
    x.bufPos += n;
    want -= n;
  }
  if (got < used) memset(dst + got, 0xff, used - got);
  return want == 0;
}

// The pixel of `n` bytes at `p`, most significant byte first or last.
inline std::uint32_t wordAt(const unsigned char *p, std::size_t n, bool msbFirst) {
  std::uint32_t v = 0;
  if (msbFirst)
    for (std::size_t i = 0; i < n; i++) v = v << 8 | p[i];
  else
    for (std::size_t i = n; i-- > 0;) v = v << 8 | p[i];
  return v;
}

// Skips n bytes; false when the file ends first.
bool skipBytes(std::uint64_t n) {
  if (n == 0) return true;
  long pos = ftell(x.fp);
  if (pos < 0 || n > static_cast<std::uint64_t>(x.filesize - pos)) return false;
  return fseek(x.fp, static_cast<long>(n), SEEK_CUR) == 0;
}

// Header and colour map; 0 on success, else the result of fail().
int readHeader(PictureInfo *pinfo) {
  unsigned char raw[XWD_HEADER];
  if (fread(raw, 1, XWD_HEADER, x.fp) != XWD_HEADER) return !fail("couldn't read X11 XWD file header");
  for (int i = 0; i < W_COUNT; i++)
    x.h[i] = static_cast<std::uint32_t>(raw[4 * i]) << 24 | static_cast<std::uint32_t>(raw[4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(raw[4 * i + 2]) << 8 | raw[4 * i + 3];
  x.swapped = x.h[W_VERSION] != 7;
  if (x.swapped)
    for (std::uint32_t &w : x.h) w = swap32(w);
  // A header size below 100 skips nothing (the window name is optional).
  if (x.h[W_HEADER_SIZE] > XWD_HEADER && !skipBytes(x.h[W_HEADER_SIZE] - XWD_HEADER))
    return !fail("couldn't read rest of X11 XWD file header");

  char msg[128];
  if (x.h[W_DEPTH] > 24) return !fail("can't handle X11 pixmap_depth > 24");
  if (x.h[W_BITS_PER_RGB] > 24) return !fail("can't handle X11 bits_per_rgb > 24");
  if (x.h[W_FORMAT] != 2 && x.h[W_DEPTH] != 1) {
    snprintf(msg, sizeof msg, "can't handle X11 pixmap_format %d with depth != 1", static_cast<int>(x.h[W_FORMAT]));
    return !fail(msg);
  }
  std::uint32_t unit = x.h[W_UNIT];
  if (unit != 8 && unit != 16 && unit != 32) {
    snprintf(msg, sizeof msg, "X11 bitmap_unit (%d) is non-standard - can't handle", static_cast<int>(unit));
    return !fail(msg);
  }
  // The unit reader needs whole pixels inside a unit; larger pixels are
  // whole bytes. A line must hold its width (the pad count is what is left
  // of it).
  std::uint32_t bpp = x.h[W_BPP];
  if (bpp > 8 && !wholeBytes(bpp)) {
    snprintf(msg, sizeof msg, "X11 bits_per_pixel (%d) is non-standard - can't handle", static_cast<int>(bpp));
    return !fail(msg);
  }
  if (bpp < 1 || (!wholeBytes(bpp) && bpp > unit)) return !fail("bits per pixel do not fit the bitmap unit");
  if (static_cast<std::uint64_t>(x.h[W_BPL]) * 8 / bpp < x.h[W_WIDTH])
    return !fail("bytes per line too few for the width");

  // Colour map. Entries of 16 bytes (4 more before each) are told by the
  // file's size; the entries' own pixel fields are not used.
  std::uint64_t ncolors = x.h[W_NCOLORS];
  std::uint64_t entry = XWD_MAP_ENTRY;
  if (x.h[W_HEADER_SIZE] + static_cast<std::uint64_t>(x.h[W_HEIGHT]) * x.h[W_BPL] + ncolors * 16 ==
      static_cast<std::uint64_t>(x.filesize))
    entry = 16;
  // Checked before reading: a count the file cannot hold is not walked.
  long here = ftell(x.fp);
  if (here < 0 || ncolors * entry > static_cast<std::uint64_t>(x.filesize - here))
    return !fail("couldn't read X11 XWD colormap");
  bool grey = true;
  unsigned char *r8 = x.r8, *g8 = x.g8, *b8 = x.b8;
  memset(x.r8, 0, sizeof x.r8), memset(x.g8, 0, sizeof x.g8), memset(x.b8, 0, sizeof x.b8);
  for (std::uint64_t i = 0; i < ncolors; i++) {
    unsigned char e[16];
    if (fread(e, 1, entry, x.fp) != entry) return !fail("couldn't read X11 XWD colormap");
    const unsigned char *c = e + (entry - XWD_MAP_ENTRY) + 4;
    std::uint16_t rgb[3];
    for (int k = 0; k < 3; k++) {
      rgb[k] = static_cast<std::uint16_t>(c[2 * k] << 8 | c[2 * k + 1]);
      if (x.swapped) rgb[k] = swap16(rgb[k]);
    }
    unsigned char r = static_cast<unsigned char>(rgb[0] * 255u / 65535u);
    unsigned char g = static_cast<unsigned char>(rgb[1] * 255u / 65535u);
    unsigned char b = static_cast<unsigned char>(rgb[2] * 255u / 65535u);
    if (r != g || g != b) grey = false;
    if (i < 256) r8[i] = r, g8[i] = g, b8[i] = b;
  }

  int n = static_cast<int>(ncolors < 256 ? ncolors : 256);
  x.mapEntries = n;
  switch (x.h[W_CLASS]) {
    case StaticGray:
      if (bpp == 1) {
        pinfo->red[0] = pinfo->green[0] = pinfo->blue[0] = 255;
        pinfo->red[1] = pinfo->green[1] = pinfo->blue[1] = 0;
      } else {
        int ramp = bpp >= 8 ? 256 : 1 << bpp;
        for (int i = 0; i < ramp && i < n; i++) pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = r8[i];
      }
      break;
    case GrayScale:
    case StaticColor:
    case PseudoColor:
      for (int i = 0; i < n; i++) {
        pinfo->red[i] = r8[i];
        pinfo->green[i] = grey ? r8[i] : g8[i];
        pinfo->blue[i] = grey ? r8[i] : b8[i];
      }
      break;
    default:
      break;
  }
  if (x.h[W_CLASS] > DirectColor) return !fail("unknown visual class");
  // A colour-mapped pixel is stored in a byte: a deeper one would lose its
  // high bits and show another colour.
  if (x.h[W_CLASS] < TrueColor && bpp > 8 && x.h[W_DEPTH] > 8) {
    snprintf(msg, sizeof msg, "can't handle X11 colour-mapped pixmap_depth %d > 8", static_cast<int>(x.h[W_DEPTH]));
    return !fail(msg);
  }

  x.unitBits = static_cast<int>(unit);
  x.bpp = static_cast<int>(bpp);
  x.mask = bpp == 32 ? 0xffffffffu : (1u << bpp) - 1;
  x.msbFirst = x.h[W_BYTE_ORDER] == 1;
  x.highBitsFirst = x.h[W_BIT_ORDER] == 1;
  x.bitsUsed = x.unitBits;  // the first call reads a unit
  return 0;
}

}  // namespace

int LoadXWD(const char *path, PictureInfo *pinfo) {
  x.base = BaseName(path);
  x.pic = nullptr;
  x.line = nullptr;
  x.bufLen = x.bufPos = 0;
  x.atEnd = false;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  x.fp = pv_fopen(path, "r");
  if (!x.fp) return fail("can't open file");
  x.filesize = 0;
  if (fseek(x.fp, 0L, SEEK_END) == 0) x.filesize = ftell(x.fp);
  fseek(x.fp, 0L, SEEK_SET);
  if (x.filesize < 0) x.filesize = 0;

  if (readHeader(pinfo)) return 0;

  int w = static_cast<int>(x.h[W_WIDTH] & 0x7fffffff), hgt = static_cast<int>(x.h[W_HEIGHT] & 0x7fffffff);
  if (x.h[W_WIDTH] != static_cast<std::uint32_t>(w) || x.h[W_HEIGHT] != static_cast<std::uint32_t>(hgt))
    return fail("image size too large");
  std::uint64_t pad = static_cast<std::uint64_t>(x.h[W_BPL]) * 8 / x.h[W_BPP] - x.h[W_WIDTH];
  bool truecolor = x.h[W_CLASS] >= TrueColor;
  if (truecolor) {
    std::uint32_t masks[3] = {x.h[W_RED_MASK], x.h[W_GREEN_MASK], x.h[W_BLUE_MASK]};
    if (!masks[0] && !masks[1] && !masks[2] && x.bpp >= 24) masks[0] = 0xff, masks[1] = 0xff00, masks[2] = 0xff0000;
    const std::uint32_t bpp = x.h[W_BPP];
    if (!maskFits(masks[0], bpp) || !maskFits(masks[1], bpp) || !maskFits(masks[2], bpp) ||
        (masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]))
      return fail(wholeBytes(bpp) ? "colour masks do not describe the pixels"
                                  : "True/Direct only supports 16, 24, and 32 bits");
    // Only a DirectColor dump's map holds its channels' colours; a
    // TrueColor dump's map is the server's, not the picture's.
    const bool direct = x.h[W_CLASS] == DirectColor;
    const unsigned char *maps[3] = {x.r8, x.g8, x.b8};
    for (int k = 0; k < 3; k++) x.ch[k].set(masks[k], maps[k], direct ? x.mapEntries : 0);
  }
  // Refused before allocating: see PvLimits.
  if (static_cast<long long>(w) * hgt > pvLimits.maxPixels) return fail("image size too large");
  std::size_t npix = static_cast<std::size_t>(w) * static_cast<std::size_t>(hgt);
  // The pixmap the file holds against its lines, stored as they stand.
  long here = ftell(x.fp);
  if (!PVfileHolds(here < 0 ? 0 : x.filesize - here, static_cast<long long>(x.h[W_BPL]) * hgt,
                   static_cast<long long>(truecolor ? npix * 3 : npix)))
    return fail("file too short for its image size");

  x.pic = PVallocPixels(truecolor ? npix * 3 : npix);
  if (!x.pic) return fail(truecolor ? "couldn't malloc 'pic24'" : "couldn't malloc 'pic8'");

  // Past the end of the file every unit reads all ones: once the last unit
  // read is used up, the rest of the picture is filled with that pixel
  // rather than read a unit at a time.
  auto spent = [] { return x.atEnd && x.bitsUsed + x.bpp > x.unitBits; };
  if (w == 0 || hgt == 0) {
    // nothing to read; the pipeline refuses the size
  } else if (wholeBytes(x.h[W_BPP])) {
    const std::size_t bytes = x.h[W_BPP] / 8, used = static_cast<std::size_t>(w) * bytes;
    x.line = static_cast<unsigned char *>(malloc(used));
    if (!x.line) return fail("out of memory");
    const bool msb = x.msbFirst;
    bool warned = false;
    for (int y = 0; y < hgt; y++) {
      if ((y & 63) == 0) WaitCursor();
      if (!readLine(x.line, used, x.h[W_BPL]) && !warned) {
        warn("unexpected EOF");
        warned = true;
      }
      const unsigned char *p = x.line;
      if (truecolor) {
        unsigned char *row = x.pic + static_cast<std::size_t>(y) * w * 3;
        for (int i = 0; i < w; i++, p += bytes, row += 3) {
          const std::uint32_t v = wordAt(p, bytes, msb);
          row[0] = x.ch[0].of(v), row[1] = x.ch[1].of(v), row[2] = x.ch[2].of(v);
        }
      } else {
        unsigned char *row = x.pic + static_cast<std::size_t>(y) * w;
        for (int i = 0; i < w; i++, p += bytes) row[i] = static_cast<unsigned char>(wordAt(p, bytes, msb));
      }
    }
    free(x.line);
    x.line = nullptr;
  } else if (!truecolor) {
    int y = 0;
    if (bytesAsPixels()) y = copyRows(w, hgt);
    for (; y < hgt; y++) {
      unsigned char *row = x.pic + static_cast<std::size_t>(y) * w;
      if (spent()) {
        memset(row, static_cast<unsigned char>(x.mask), static_cast<std::size_t>(w) * (hgt - y));
        break;
      }
      if ((y & 63) == 0) WaitCursor();
      for (int i = 0; i < w; i++) row[i] = static_cast<unsigned char>(getPixel());
      for (std::uint64_t i = 0; i < pad && !spent(); i++) getPixel();
    }
  } else {
    // TrueColor and DirectColor pixels of a byte or less (the 3-3-2 visual).
    for (int y = 0; y < hgt; y++) {
      if ((y & 63) == 0) WaitCursor();
      unsigned char *row = x.pic + static_cast<std::size_t>(y) * w * 3;
      for (int i = 0; i < w; i++, row += 3) {
        const std::uint32_t v = spent() ? x.mask : getPixel();
        row[0] = x.ch[0].of(v), row[1] = x.ch[1].of(v), row[2] = x.ch[2].of(v);
      }
      for (std::uint64_t i = 0; i < pad && !spent(); i++) getPixel();
    }
  }

  pinfo->pixels = x.pic;
  x.pic = nullptr;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = hgt;
  pinfo->type = truecolor ? PIC24 : PIC8;
  pinfo->colorType = x.h[W_CLASS] <= GrayScale ? PV_GREYSCALE : PV_FULLCOLOR;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "XWD, %d-bit %s.  (%d bytes)", x.bpp, classNames[x.h[W_CLASS]],
           static_cast<int>(x.filesize));
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d XWD.", w, hgt);
  fclose(x.fp);
  x.fp = nullptr;
  return 1;
}
