// The X image of the display picture, in the display's own pixel format.
// The builders write the image data directly (no per-pixel Xlib calls); the
// packers only read the image's format fields, so every depth, bit order
// and byte order can be packed and checked without a server that offers it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/image/pvtools.h"

namespace {

const char bizarre[] = "This display's too bizarre.  Can't create XImage.";
// One static buffer serves no_code and the formatted messages of both packers, so a returned text
// holds until the next one is formatted. Callers report it at once and do not free it.
char message[160];

const char *no_code(int depth) {
  snprintf(message, sizeof message, "no code to handle this display type (%d bits deep)", depth);
  return message;
}

// The row must fit the line the image says it has; a hand-made image with
// a short line would otherwise be written past its end.
bool line_fits(const XImage *xim) {
  // The comparison is in bits and in long, so a wide image cannot overflow int: 10 pixels of 4
  // bits need 40 bits, which a line of 5 bytes just holds.
  return xim->data && xim->width >= 0 && xim->height >= 0 &&
         static_cast<long>(xim->bytes_per_line) * 8 >= static_cast<long>(xim->width) * xim->bits_per_pixel;
}

// Pixels of `bits` bits, 8/bits to a byte; `first_high` puts the first pixel
// of each byte in the high bits.
void pack_sub(XImage *xim, const byte *pic, const unsigned long *ltab, int bits, bool first_high) {
  // With 2 bits there are 4 pixels to a byte and the mask is 3; with 4 bits, 2 pixels and mask 15.
  const int per = 8 / bits, mask = (1 << bits) - 1;
  for (int y = 0; y < xim->height; ++y) {
    byte *o = reinterpret_cast<byte *>(xim->data) + static_cast<size_t>(y) * xim->bytes_per_line;
    const byte *p = pic + static_cast<size_t>(y) * xim->width;
    for (int x = 0; x < xim->width; ++x) {
      const int k = x % per;
      // For 2-bit pixels the second one (k = 1) is shifted by 4 when the first pixel is high, and
      // by 2 when it is low.
      const int shift = first_high ? 8 - bits * (k + 1) : bits * k;
      // The byte is cleared at its first pixel because the others are ORed in. Old data cannot
      // show through, and the unused bits of a short last byte end up 0.
      if (k == 0) o[x / per] = 0;
      o[x / per] = static_cast<byte>(o[x / per] | ((ltab[p[x]] & mask) << shift));
    }
  }
}

void pack_bytes(XImage *xim, const byte *pic, const unsigned long *ltab, unsigned long mask) {
  for (int y = 0; y < xim->height; ++y) {
    byte *o = reinterpret_cast<byte *>(xim->data) + static_cast<size_t>(y) * xim->bytes_per_line;
    const byte *p = pic + static_cast<size_t>(y) * xim->width;
    for (int x = 0; x < xim->width; ++x) o[x] = static_cast<byte>(ltab[p[x]] & mask);
  }
}

// One pixel value of `nbytes` bytes in the image byte order. `zero_top`
// writes the top byte of a 32-bit pixel as 0 (the indexed builders do).
inline void put(byte *o, unsigned long v, int nbytes, bool msb, bool zero_top) {
  // A 3-byte pixel needs no such masking, since its top byte is not written at all.
  if (zero_top && nbytes == 4) v &= 0xffffff;
  // The value 0x123456 in 3 bytes goes out as 12 34 56 when the high byte is first, otherwise as
  // 56 34 12.
  if (msb)
    for (int i = nbytes - 1; i >= 0; --i) *o++ = static_cast<byte>(v >> (8 * i));
  else
    for (int i = 0; i < nbytes; ++i) *o++ = static_cast<byte>(v >> (8 * i));
}

void pack_wide(XImage *xim, const byte *pic, const unsigned long *ltab, int nbytes) {
  const bool msb = xim->byte_order == MSBFirst;
  for (int y = 0; y < xim->height; ++y) {
    byte *o = reinterpret_cast<byte *>(xim->data) + static_cast<size_t>(y) * xim->bytes_per_line;
    const byte *p = pic + static_cast<size_t>(y) * xim->width;
    for (int x = 0; x < xim->width; ++x, o += nbytes) put(o, ltab[p[x]], nbytes, msb, true);
  }
}

// Which depths each builder handles.
bool depth_ok(int depth, bool for24) {
  // Depth 1 is absent because both builders hand it to one_bit_image before they ask here. Depths
  // 5 and 12 are taken for 8-bit pictures and refused for 24-bit ones.
  switch (depth) {
    case 2: case 4: case 6: case 8: case 15: case 16: case 24: case 32: return true;
    case 5: case 12: return !for24;
    default: return false;
  }
}

int image_pad(int depth, bool for24) {
  // The result is the multiple of bits each image line is padded to. At depth 8 the pad is 32, so
  // a row of 5 one-byte pixels takes 8 bytes; the packers therefore step rows by bytes_per_line,
  // not by width.
  if (for24) return 32;
  switch (depth) {
    case 2: case 4: case 5: case 6: return 8;
    case 12: case 15: case 16: return 16;
    default: return 32;
  }
}

// An image of the display's visual with zeroed data of its own.
XImage *new_image(int depth, int format, int pad, unsigned w, unsigned h, const char *createfail) {
  // A bytes_per_line of 0 makes Xlib work out the line length from width, depth and pad. The data
  // can be allocated only afterwards, because its size depends on that length.
  XImage *xim = XCreateImage(theDisp, theVisual, static_cast<unsigned>(depth), format, 0, nullptr, w, h, pad, 0);
  if (!xim) {
    FatalError(createfail);
    return nullptr;
  }
  // The data comes from the malloc family because XDestroyImage releases it with free along with
  // the structure. Zeroing gives the padding bytes, which no packer writes, a fixed value.
  xim->data = static_cast<char *>(calloc(static_cast<size_t>(xim->bytes_per_line) * h, 1));
  if (!xim->data) {
    FatalError("couldn't malloc imagedata");
    XDestroyImage(xim);
    return nullptr;
  }
  return xim;
}

// Black-and-white dithering: brightness (11 red, 16 green, 5 blue) through
// the dither curve, one int per pixel of a row.
struct Brightness {
  // Filled for 8-bit pictures only (type 0), one entry per colour index. For 24-bit pictures the
  // colour maps are never read, so callers may pass them as null.
  int table[256];
  int type;
  Brightness(int t, const byte *rmap, const byte *gmap, const byte *bmap) : type(t) {
    // The weights add up to 32, so the shift by 5 brings the sum back to 0..255: white gives 32 *
    // 255 >> 5 = 255, a valid index into the curve.
    if (type == 0)
      for (int i = 0; i < 256; ++i) table[i] = fsgamcr[(5 * bmap[i] + 11 * rmap[i] + 16 * gmap[i]) >> 5];
  }
  // The output is int rather than byte because the dithers add error shares to it, which can push
  // a value below 0 or above 255.
  void row(const byte *pic, int width, int y, int *out) const {
    if (type == 0) {
      const byte *p = pic + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) out[x] = table[p[x]];
    } else {
      const byte *p = pic + static_cast<size_t>(y) * width * 3;
      for (int x = 0; x < width; ++x, p += 3) out[x] = fsgamcr[(5 * p[2] + 11 * p[0] + 16 * p[1]) >> 5];
    }
  }
};

// Dithering passes error only within the current row and to the one below, so two rows are enough.
// If just one allocation fails, ok() is false and the destructor still frees the other.
struct IntRows {
  int *cur, *next;
  explicit IntRows(int w)
      : cur(static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(w)))),
        next(static_cast<int *>(malloc(sizeof(int) * static_cast<size_t>(w)))) {}
  ~IntRows() {
    free(cur);
    free(next);
  }
  bool ok() const { return cur && next; }
};

// Floyd-Steinberg error diffusion, left to right, packed straight into the image's bits. It
// returns false only when the row buffers cannot be allocated, after reporting it.
bool ditherize1(XImage *xim, byte *pic, int type, int width, int height, byte *rmap, byte *gmap, byte *bmap) {
  IntRows rows(width);
  if (!rows.ok()) {
    FatalError("ran out of memory in floydDitherize1()\n");
    return false;
  }
  Brightness br(type, rmap, gmap, bmap);
  // A one-bit image can hold only the lowest bit of the display's black and white pixel values,
  // whichever of the two is 1.
  const int bbit = static_cast<int>(black & 1), wbit = static_cast<int>(white & 1);
  const bool msb = xim->bitmap_bit_order == MSBFirst;
  // Row 0 is loaded into next because each pass begins with a swap that makes next the current
  // row.
  br.row(pic, width, 0, rows.next);
  for (int y = 0; y < height; ++y) {
    std::swap(rows.cur, rows.next);
    const bool last = y == height - 1;
    // The row below must be loaded before this row is dithered: loading overwrites the buffer and
    // would wipe out the error shares added to it. On the last row there is no row below to read.
    if (!last) br.row(pic, width, y + 1, rows.next);
    byte *o = reinterpret_cast<byte *>(xim->data) + static_cast<size_t>(y) * xim->bytes_per_line;
    int acc = 0, n = 0;
    for (int x = 0; x < width; ++x) {
      const int v = rows.cur[x];
      int bit, err;
      // A value of 200 becomes white with error -55. The right neighbour gets -24, and the pixels
      // below left, below and below right get -10, -17 and -3; integer division drops the rest.
      if (v > 127)
        bit = wbit, err = v - 255;
      else
        bit = bbit, err = v;
      // With the high bit first, earlier pixels are pushed up as new ones arrive; otherwise pixel
      // n goes directly to bit n.
      acc = msb ? (acc << 1) | bit : acc | (bit << n);
      if (++n == 8) {
        *o++ = static_cast<byte>(acc);
        acc = n = 0;
      }
      // Shares that would fall outside the picture's left, right or bottom edge are dropped, not
      // given to another pixel.
      if (x < width - 1) rows.cur[x + 1] += err * 7 / 16;
      if (!last) {
        if (x > 0) rows.next[x - 1] += err * 3 / 16;
        rows.next[x] += err * 5 / 16;
        if (x < width - 1) rows.next[x + 1] += err / 16;
      }
    }
    // The pixels of a short last byte keep the positions a full byte gives.
    if (n) *o = static_cast<byte>(msb ? acc << (8 - n) : acc);
  }
  return true;
}

XImage *one_bit_image(byte *pic, int type, unsigned w, unsigned h, byte *rmap, byte *gmap, byte *bmap) {
  XImage *xim = new_image(1, XYPixmap, 32, w, h, "couldn't create xim!");
  if (!xim) return nullptr;
  if (!ditherize1(xim, pic, type, static_cast<int>(w), static_cast<int>(h), rmap, gmap, bmap)) {
    XDestroyImage(xim);
    return nullptr;
  }
  return xim;
}

// Values of the black-and-white dither picture: the pixels themselves up to
// 8 bits deep, 0 and 1 deeper (a byte cannot hold a deeper pixel).
int dither_black() { return dispDEEP <= 8 ? static_cast<int>(black) : 0; }
int dither_white() { return dispDEEP <= 8 ? static_cast<int>(white) : 1; }
void dither_ltab(unsigned long *ltab) {
  // Up to 8 bits deep the dithered bytes are already display pixels, so the table is the identity.
  // Deeper, byte 0 maps to black and any other byte to white. It must agree with dither_black and
  // dither_white.
  for (int p = 0; p < 256; ++p) ltab[p] = dispDEEP <= 8 ? static_cast<unsigned long>(p) : p ? white : black;
}

}  // namespace

// Packs one byte per pixel through ltab, which needs an entry for every index used. Returns null
// on success, else a text for the caller to report; it neither frees the image nor shows the error
// itself.
const char *PVpackIndexed(XImage *xim, const byte *pic, const unsigned long *ltab, int for24) {
  const int depth = xim->depth, bpp = xim->bits_per_pixel;
  if (!depth_ok(depth, for24)) return no_code(depth);
  if (!line_fits(xim)) return bizarre;
  switch (depth) {
    case 2:
      // At depth 2 the bit order decides which pixel comes first in a byte, while the 4-bit case
      // below goes by the byte order.
      if (bpp == 2 || bpp == 4)
        pack_sub(xim, pic, ltab, bpp, xim->bitmap_bit_order == MSBFirst);
      else if (bpp == 8)
        pack_bytes(xim, pic, ltab, 0xff);
      else
        return bizarre;
      return nullptr;
    case 4:
      if (bpp == 4)
        pack_sub(xim, pic, ltab, 4, xim->byte_order == MSBFirst);
      else if (bpp == 8)
        pack_bytes(xim, pic, ltab, 0xff);
      else
        return bizarre;
      return nullptr;
    case 5:
    case 6:
    case 8:
      if (bpp != 8) return bizarre;
      // A 24-bit picture on a 6-bit display has the two top bits of each byte cleared; the other
      // cases keep the whole low byte.
      pack_bytes(xim, pic, ltab, (for24 && depth == 6) ? 0x3f : 0xff);
      return nullptr;
    case 12:
    case 15:
    case 16:
      if (bpp != 16) {
        if (depth != 12) return bizarre;
        snprintf(message, sizeof message, "No code for this type of display (depth=%d, bperpix=%d)", depth, bpp);
        return message;
      }
      pack_wide(xim, pic, ltab, 2);
      return nullptr;
    default:  // 24, 32
      // The storage size, not the depth, sets how many bytes are written: a depth of 24 may be
      // stored in 3 or 4 bytes per pixel.
      if (bpp != 24 && bpp != 32) return bizarre;
      pack_wide(xim, pic, ltab, bpp / 8);
      return nullptr;
  }
}

// Packs red, green, blue triples for a display whose pixels are split by channel masks. All
// shifting and conversion is done once per channel value, so each pixel costs three lookups and
// two ORs. Returns null or an error text, like PVpackIndexed.
const char *PVpackMasks(XImage *xim, const byte *pic24, unsigned long rmask, unsigned long gmask, unsigned long bmask,
                        const int *dconv, int entries) {
  const int bpp = xim->bits_per_pixel;
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    snprintf(message, sizeof message, "Sorry, no code written to handle %d-bit %s", bpp,
             "TrueColor/DirectColor displays!");
    return message;
  }
  if (!line_fits(xim)) return bizarre;
  // Each channel's part of the pixel for each of its 256 values.
  unsigned long part[3][256];
  const unsigned long masks[3] = {rmask, gmask, bmask};
  // The map size is held to 1..256, since channel values are bytes and m - 1 must not go negative
  // below.
  int m = entries < 256 ? entries : 256;
  if (m < 1) m = 1;
  const int cshift = 7 - topBitIndex(m - 1);
  for (int ch = 0; ch < 3; ++ch) {
    // s aligns the top of an 8-bit value with the top of the mask. If topBitIndex gives 15 for
    // mask 0xf800, s is -8: value 0xff moves left to 0xff00 and the mask keeps 0xf800. A positive
    // s shifts right for masks that end below bit 7.
    const int s = 7 - topBitIndex(static_cast<int>(masks[ch]));
    for (int v = 0; v < 256; ++v) {
      unsigned long c = static_cast<unsigned long>(v);
      // dconv is indexed by colour-map entry, so the value is scaled down first and back up after.
      // With cshift 2, value 200 looks up entry 50 and the result is multiplied by 4. A null dconv
      // leaves the value as it is.
      if (dconv) c = static_cast<unsigned long>(dconv[(c >> cshift) & 255]) << cshift;
      c = s < 0 ? c << -s : c >> s;
      part[ch][v] = c & masks[ch];
    }
  }
  const int nbytes = bpp / 8;
  const bool msb = xim->byte_order == MSBFirst;
  for (int y = 0; y < xim->height; ++y) {
    byte *o = reinterpret_cast<byte *>(xim->data) + static_cast<size_t>(y) * xim->bytes_per_line;
    const byte *p = pic24 + static_cast<size_t>(y) * xim->width * 3;
    // A direct path for 4-byte pixels with the low byte first; it writes the same bytes as put
    // without its per-pixel branches.
    if (nbytes == 4 && !msb) {
      for (int x = 0; x < xim->width; ++x, p += 3, o += 4) {
        const unsigned long v = part[0][p[0]] | part[1][p[1]] | part[2][p[2]];
        o[0] = static_cast<byte>(v), o[1] = static_cast<byte>(v >> 8), o[2] = static_cast<byte>(v >> 16),
        o[3] = static_cast<byte>(v >> 24);
      }
    } else {
      // Here zero_top is false, so a mask that reaches into the top byte of a 32-bit pixel keeps
      // its bits.
      for (int x = 0; x < xim->width; ++x, p += 3, o += nbytes)
        put(o, part[0][p[0]] | part[1][p[1]] | part[2][p[2]], nbytes, msb, false);
    }
  }
  return nullptr;
}

XImage *Pic8ToXImage(byte *pic, unsigned int wide, unsigned int high, unsigned long *ltab, byte *rmap, byte *gmap,
                     byte *bmap) {
  if (!pic) return nullptr;
  if (DEBUG > 1) fprintf(stderr, "Pic8ToXImage(): creating a %dx%d Ximage, %d bits deep\n", wide, high, dispDEEP);
  if (dispDEEP == 1) return one_bit_image(pic, 0, wide, high, rmap, gmap, bmap);

  byte *dith = nullptr;
  unsigned long dtab[256];
  const unsigned long *tab = ltab;
  // With no colours to allocate, the picture is dithered to black and white and gets its own pixel
  // table. If the dither fails, the original indexes and the caller's ltab are used instead.
  if (ncols == 0) {
    dith = FSDither(pic, 0, static_cast<int>(wide), static_cast<int>(high), rmap, gmap, bmap, dither_black(),
                    dither_white());
    if (dith) {
      pic = dith;
      dither_ltab(dtab);
      tab = dtab;
    }
  }
  if (!depth_ok(dispDEEP, false)) {
    FatalError(no_code(dispDEEP));
    free(dith);
    return nullptr;
  }
  XImage *xim = new_image(dispDEEP, ZPixmap, image_pad(dispDEEP, false), wide, high, "couldn't create xim!");
  if (xim) {
    // The packer's text is reported before the image is destroyed, and the caller then gets null.
    if (const char *err = PVpackIndexed(xim, pic, tab, 0)) {
      FatalError(err);
      XDestroyImage(xim);
      xim = nullptr;
    }
  }
  // The image has its own data by now, so the dithered copy can go; free does nothing when there
  // was none.
  free(dith);
  return xim;
}

XImage *Pic24ToXImage(byte *pic, unsigned int wide, unsigned int high) {
  if (!pic) return nullptr;
  if (dispDEEP == 1) return one_bit_image(pic, 1, wide, high, nullptr, nullptr, nullptr);

  // TrueColor and DirectColor pixels are composed from the visual's masks, with directConv applied
  // for DirectColor only. The other classes go on to the dithering below, which reduces the
  // picture to one byte per pixel.
  const int vc = theVisual->c_class;
  if (vc == TrueColor || vc == DirectColor) {
    XImage *xim = new_image(dispDEEP, ZPixmap, 32, wide, high, "couldn't create X image!");
    if (!xim) return nullptr;
    if (const char *err = PVpackMasks(xim, pic, theVisual->red_mask, theVisual->green_mask, theVisual->blue_mask,
                                      vc == DirectColor ? directConv : nullptr, theVisual->map_entries)) {
      FatalError(err);
      XDestroyImage(xim);
      return nullptr;
    }
    return xim;
  }

  // A display this builder has no packing for (3, 5, 7 bits and the like)
  // is said so, on the status line and on standard error, instead of the
  // load ending with no picture and no word.
  if (!depth_ok(dispDEEP, true)) {
    const char *text = no_code(dispDEEP);
    SetISTR(0, "%s", text);
    FatalError(text);
    return nullptr;
  }
  byte *p8;
  unsigned long tab[256];
  // The colour dither's bytes are looked up in stdcols, which must hold at least 256 pixel values
  // for the copy; the black-and-white one uses the dither table.
  if (ncols) {
    p8 = Do332ColorDither(pic, nullptr, static_cast<int>(wide), static_cast<int>(high), nullptr, nullptr, nullptr,
                          stdrdisp, stdgdisp, stdbdisp, 256);
    memcpy(tab, stdcols, sizeof tab);
  } else {
    p8 = FSDither(pic, 1, static_cast<int>(wide), static_cast<int>(high), nullptr, nullptr, nullptr, dither_black(),
                  dither_white());
    dither_ltab(tab);
  }
  if (!p8) {
    FatalError("out of memory in Pic24ToXImage()\n");
    return nullptr;
  }
  XImage *xim = new_image(dispDEEP, ZPixmap, 32, wide, high, "couldn't create xim!");
  if (xim) {
    if (const char *err = PVpackIndexed(xim, p8, tab, 1)) {
      FatalError(err);
      XDestroyImage(xim);
      xim = nullptr;
    }
  }
  free(p8);
  return xim;
}

// Returns a malloc'd picture of bval and wval bytes that the caller frees, or null for an empty
// picture or lack of memory. The input picture is not changed.
byte *FSDither(byte *pic, int type, int width, int height, byte *rmap, byte *gmap, byte *bmap, int bval, int wval) {
  if (!pic || width < 1 || height < 1) return nullptr;
  byte *out = static_cast<byte *>(malloc(static_cast<size_t>(width) * height));
  if (!out) return nullptr;
  IntRows rows(width);
  if (!rows.ok()) {
    FatalError("ran out of memory in FSDither()\n");
    free(out);
    return nullptr;
  }
  Brightness br(type, rmap, gmap, bmap);
  const byte B = static_cast<byte>(bval), W = static_cast<byte>(wval);
  br.row(pic, width, 0, rows.next);
  for (int y = 0; y < height; ++y) {
    std::swap(rows.cur, rows.next);
    const bool last = y == height - 1;
    if (!last) br.row(pic, width, y + 1, rows.next);
    byte *o = out + static_cast<size_t>(y) * width;
    // Rows run right to left, so the shares are mirrored from ditherize1. A value of 100 becomes
    // black with error 100: the left neighbour gets 43, and the pixels below, below left and below
    // right get 31, 6 and 18.
    for (int x = width - 1; x >= 0; --x) {
      const int v = rows.cur[x];
      int err;
      if (v > 127)
        o[x] = W, err = v - 255;
      else
        o[x] = B, err = v;
      if (x > 0) rows.cur[x - 1] += err * 7 / 16;
      if (!last) {
        rows.next[x] += err * 5 / 16;
        if (x > 0) rows.next[x - 1] += err / 16;
        if (x < width - 1) rows.next[x + 1] += err * 3 / 16;
      }
    }
  }
  return out;
}

void floydDitherize1(XImage *xim, byte *pic, int type, int width, int height, byte *rmap, byte *gmap, byte *bmap) {
  if (!xim || !xim->data || !pic) return;
  ditherize1(xim, pic, type, width, height, rmap, gmap, bmap);
}

void CreateXImage() {
  if (pvKeepPics)
    PVdropImage();
  else
    pvDestroyImage(theImage);
  // Cleared before building, so a build that fails or is skipped leaves null and not a pointer to
  // the destroyed image.
  theImage = nullptr;
  if (!epic) GenerateEpic(eWIDE, eHIGH);
  if (picType == PIC24) {
    // egampic may be the same buffer as epic, which is still needed here, so it is freed only when
    // it is separate.
    if (egampic && egampic != epic) free(egampic);
    egampic = GammifyPic24(epic, eWIDE, eHIGH);
    // Without a separate mapped copy, egampic shares epic's buffer and the picture is built from
    // epic as it stands.
    if (!egampic) egampic = epic;
  }
  if (epic && eWIDE > 0 && eHIGH > 0) {
    if (picType == PIC8)
      theImage = Pic8ToXImage(epic, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH), cols, rMap, gMap, bMap);
    else
      theImage = Pic24ToXImage(egampic, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH));
  }
  // A tool that works on the picture after the load keeps the pictures.
  if (pvKeepPics) return;
  // The X image holds its own copy of the pixels, so the display picture is no longer needed; a
  // later call generates it again when epic is null.
  FreeEpic();
  if (cpic) {
    // When the cropped picture is the loaded picture's buffer, pic is cleared as well, or it would
    // point at freed memory. Otherwise pic keeps its own buffer.
    if (cpic == pic) pic = nullptr;
    free(cpic);
    cpic = nullptr;
  }
}

// Rebuilds the X image and shows it: on the root in a root mode, else in the
// viewer's window. The presentation program has neither, so there only the
// image is rebuilt.
void DrawEpic() {
  CreateXImage();
  // A root mode ends here, even if no image could be built; the window drawing below does require
  // one.
  if (useroot && mainW) {
    MakeRootPic();
    return;
  }
  if (mainW && theImage && !useroot)
    XPutImage(theDisp, mainW, theGC, theImage, 0, 0, 0, 0, static_cast<unsigned>(eWIDE), static_cast<unsigned>(eHIGH));
}
