// Stored pictures of graphic objects. A block arrives from a page file in
// the byte order of the machine that wrote it; every field is checked
// against the block before a pixel is read, and the pixels are read with the
// block's own byte order, bit order and masks, whatever the display uses.
#include "smo/imgblock.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/words.h"
#include "smo/sgi.h"
#include "smo/smovalid.h"

namespace {

// X images and pixmaps have 16-bit sizes on the wire.
constexpr std::uint32_t kMaxSide = 32767;
// Both the largest count a block may state and the length of the colour arrays, so a checked count
// can index them. Positions run 0 to 255, which leaves 256 free to mean "entry not used".
constexpr int kPaletteSize = 256;
// Pixel (4 bytes), red, green and blue (2 bytes each), flags and pad (1 byte each).
constexpr int kXRecord = 12;
// Red, green and blue, 2 bytes each; such an entry carries no pixel value.
constexpr int kEntry = 6;

// memcpy is used because a palette entry or a block pointer need not be aligned for a 32-bit load.
// The result is in host order, so a foreign block must be swapped first.
std::uint32_t get32(const unsigned char *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void put32(unsigned char *p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint16_t get16(const unsigned char *p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put16(unsigned char *p, std::uint16_t v) { std::memcpy(p, &v, 2); }
std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint16_t swap16(std::uint16_t v) { return __builtin_bswap16(v); }

// The index counts 32-bit words, not bytes: word 3 starts at byte 12.
std::uint32_t word(const unsigned char *block, int i) { return get32(block + 4 * i); }

int host_byte_order() { return bigE() ? MSBFirst : LSBFirst; }

// Asks the display which pixel size it uses for the depth. With no display, or a depth that it
// doesn't list, the size is chosen by range: 24 gives 32, 15 gives 16, 8 gives 8.
int bits_per_pixel_for(Display *d, int depth) {
  if (d) {
    int n = 0;
    XPixmapFormatValues *f = XListPixmapFormats(d, &n);
    int bpp = 0;
    for (int i = 0; i < n && f; ++i)
      if (f[i].depth == depth) bpp = f[i].bits_per_pixel;
    if (f) XFree(f);
    if (bpp) return bpp;
  }
  if (depth > 16) return 32;
  if (depth > 8) return 16;
  if (depth > 4) return 8;
  return depth > 1 ? 4 : 1;
}

// An X image in the display's format over pixel memory of our own (null
// data: allocated here, zeroed). `bpl` and `pad` 0: computed. Built with
// XInitImage, so a display record without a connection works too.
XImage *display_image(const CliNodeInfo *info, int width, int height, int bpl, int pad, char *data) {
  // On success the image takes over `data`; on a null return the caller still owns what it passed
  // in. calloc leaves the fields that are not set below at zero.
  auto *img = static_cast<XImage *>(std::calloc(1, sizeof(XImage)));
  if (!img) return nullptr;
  Display *d = info->display;
  img->width = width;
  img->height = height;
  img->format = ZPixmap;
  img->depth = info->visual.depth;
  img->bits_per_pixel = bits_per_pixel_for(d, img->depth);
  img->byte_order = d ? ImageByteOrder(d) : host_byte_order();
  img->bitmap_unit = d ? BitmapUnit(d) : 32;
  img->bitmap_bit_order = d ? BitmapBitOrder(d) : MSBFirst;
  img->bitmap_pad = pad ? pad : 32;
  const Visual *v = info->visual.info.visual;
  img->red_mask = v ? v->red_mask : info->visual.info.red_mask;
  img->green_mask = v ? v->green_mask : info->visual.info.green_mask;
  img->blue_mask = v ? v->blue_mask : info->visual.info.blue_mask;
  // Rounds the row up to whole pad units. Five pixels of 24 bits with pad 32 are 120 bits: (120 +
  // 31) / 32 = 4 units of 4 bytes, so 16 bytes. The 64-bit product keeps wide rows from
  // overflowing.
  const long long min_bpl = ((static_cast<long long>(width) * img->bits_per_pixel + img->bitmap_pad - 1) /
                             img->bitmap_pad) * (img->bitmap_pad / 8);
  img->bytes_per_line = bpl ? bpl : static_cast<int>(min_bpl);
  // Fills in the access functions that XGetPixel and XPutPixel call, and fails when the layout
  // fields do not fit together. It comes before the allocation, so a failure has just the
  // structure to free.
  if (!XInitImage(img)) {
    std::free(img);
    return nullptr;
  }
  if (!data) {
    data = static_cast<char *>(
        std::calloc(static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(height), 1));
    if (!data) {
      std::free(img);
      return nullptr;
    }
  }
  img->data = data;
  return img;
}

// Frees the pixels first and clears the pointer, since XDestroyImage would otherwise free the same
// memory again.
void free_image(XImage *img) {
  if (!img) return;
  std::free(img->data);
  img->data = nullptr;
  XDestroyImage(img);
}

// Shifts a channel value under a mask to 8 bits, and back.
unsigned channel_of(unsigned long pixel, unsigned long mask) {
  // Without this test the search for the lowest set bit would never end on a zero mask.
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
  // With mask 0xf800, shift is 11 and bits is 5. Pixel 0xffff gives v = 31, which moves up three
  // places to 248. Channels wider than 8 bits lose their low bits instead.
  const unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
  return bits >= 8 ? static_cast<unsigned>(v >> (bits - 8)) : static_cast<unsigned>(v << (8 - bits));
}
// Counterpart of channel_of. `v` must be at most 255 to stay under the mask: 248 with mask 0xf800
// becomes 248 >> 3 = 31, then 31 << 11 = 0xf800.
unsigned long channel_to(unsigned v, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!(mask & 1)) mask >>= 1, ++shift;
  while (mask & 1) mask >>= 1, ++bits;
  const unsigned long c = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
  return c << shift;
}

// Accepts a mask that is not zero, lies within the given number of bits and has no gaps;
// channel_of and channel_to count a single run and rely on this.
bool valid_mask(std::uint32_t m, int depth) {
  if (!m) return false;
  // The test for 32 comes first because shifting a 32-bit value by 32 is undefined.
  if (depth < 32 && (m >> depth)) return false;
  // One run of bits.
  while (!(m & 1)) m >>= 1;
  // Adding one to a solid run clears it: 0x1f & 0x20 is 0. A mask with a gap, such as 5, leaves a
  // bit (5 & 6 = 4) and is refused.
  return (m & (m + 1)) == 0;
}

// The block's kind of palette record: 12-byte X records when its first word
// is this host's marker, else 6-byte entries.
int record_size(const unsigned char *block) { return word(block, 0) == SMO_IMG_MARKER ? kXRecord : kEntry; }

// A working copy of a value's block in this host's order. An older block
// gets its missing marker slot (a zero word); x_form: the first word becomes
// the marker. The value itself is not touched, so a block that cannot be
// taken stays exactly as it was. False when the magic matches neither order
// or the header does not fit.
bool prepare_block(const SmoPropValue *v, bool x_form, std::vector<unsigned char> &b) {
  // An older block lacks the marker word, so it may be four bytes shorter than the full header.
  if (!v->data || v->size < SMO_IMG_HEADER - 4) return false;
  const auto *in = static_cast<const unsigned char *>(v->data);
  const std::uint32_t first = get32(in);
  // Both orders are tested because a block from the other kind of machine has its marker bytes
  // reversed. A block with neither gets a leading zero word, so that the header indexes fit both
  // sorts.
  if (first != SMO_IMG_MARKER && first != swap32(SMO_IMG_MARKER)) {
    b.assign(4, 0);
    b.insert(b.end(), in, in + v->size);
  } else {
    b.assign(in, in + v->size);
    // Makes record_size choose 12-byte records for an X block written in either order. An older
    // block keeps its zero word and is read with 6-byte entries.
    if (x_form) put32(b.data(), SMO_IMG_MARKER);
  }
  // A block that has a marker but is four bytes short passed the first test and is stopped here,
  // before header words are read.
  if (b.size() < SMO_IMG_HEADER) return false;
  // The magic decides the byte order of the whole header: equal means host order, equal after
  // swapping means the block must be swapped, anything else is refused.
  const std::uint32_t magic = word(b.data(), IMG_MAGIC);
  if (magic == SMO_IMG_MAGIC) return true;
  if (magic != swap32(SMO_IMG_MAGIC)) return false;
  // The palette is swapped too: make sure it lies inside the block first.
  if (!x_form && word(b.data(), 0) == SMO_IMG_MARKER) put32(b.data(), swap32(SMO_IMG_MARKER));
  // The header is still in foreign order here, so the count is swapped just for this check. Word 0
  // has been settled above, because it decides the entry size used in the sum below.
  const std::uint32_t count = swap32(word(b.data(), IMG_COUNT));
  if (count > kPaletteSize ||
      SMO_IMG_HEADER + static_cast<std::size_t>(count) * record_size(b.data()) > b.size()) {
    SMOmessage(16);
    return false;
  }
  // Swaps header and palette in place, but not the pixel rows. Those keep their own order, which
  // the IMG_BYTE_ORDER field describes.
  SMOswapGraphic(b.data());
  return true;
}

// Checks of the header against the block; the offset of the pixel rows.
bool x_block_ok(const unsigned char *b, std::size_t size, std::size_t *rows_at) {
  // Expects a block already in host order and at least a header long, as prepare_block leaves it.
  // `rows_at` is set on success alone.
  const std::uint32_t w = word(b, IMG_WIDTH), h = word(b, IMG_HEIGHT);
  const std::uint32_t depth = word(b, IMG_DEPTH), bpp = word(b, IMG_BPP), bpl = word(b, IMG_BPL);
  const std::uint32_t count = word(b, IMG_COUNT);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return false;
  // These fields are passed to Xlib as they are, where 0 is LSBFirst and 1 is MSBFirst.
  if (word(b, IMG_BYTE_ORDER) > 1 || word(b, IMG_BIT_ORDER) > 1) return false;
  const std::uint32_t unit = word(b, IMG_UNIT), pad = word(b, IMG_PAD);
  if ((unit != 8 && unit != 16 && unit != 32) || (pad != 8 && pad != 16 && pad != 32)) return false;
  if (depth == 0 || depth > 32) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Some pixel sizes exceed the depth, such as 32 bits for depth 24, but a pixel can't be smaller
  // than its depth.
  if (bpp < depth) return false;
  if (count > kPaletteSize) return false;
  // The fewest bytes a row can take, rounded up: 9 pixels of 1 bit need (9 + 7) / 8 = 2. Longer
  // rows are accepted as padding.
  if (bpl < (static_cast<std::uint64_t>(w) * bpp + 7) / 8) return false;
  const std::size_t start = SMO_IMG_HEADER + static_cast<std::size_t>(count) * record_size(b);
  // This must come before the next test, where size - start would wrap round to a huge value.
  if (start > size) return false;
  // The product is taken in 64 bits, since the row length comes from the block and has no upper
  // limit of its own.
  if (static_cast<std::uint64_t>(bpl) * h > size - start) return false;
  // A picture captured from a pixmap may carry no masks at all: the
  // display's own then apply. Masks that are given must be usable.
  const bool no_masks = !word(b, IMG_RED) && !word(b, IMG_GREEN) && !word(b, IMG_BLUE);
  // Masks matter above depth 8, where the pixel itself holds the colour. They are measured against
  // the pixel size, not the depth.
  if (depth > 8 && !no_masks && (!valid_mask(word(b, IMG_RED), static_cast<int>(bpp)) ||
                    !valid_mask(word(b, IMG_GREEN), static_cast<int>(bpp)) ||
                    !valid_mask(word(b, IMG_BLUE), static_cast<int>(bpp))))
    return false;
  *rows_at = start;
  return true;
}

// An image over the block's rows in the block's own layout (not owning them).
bool block_image(const unsigned char *b, const unsigned char *rows, XImage *img) {
  *img = XImage{};
  img->width = static_cast<int>(word(b, IMG_WIDTH));
  img->height = static_cast<int>(word(b, IMG_HEIGHT));
  img->format = ZPixmap;
  img->byte_order = static_cast<int>(word(b, IMG_BYTE_ORDER));
  img->bitmap_unit = static_cast<int>(word(b, IMG_UNIT));
  img->bitmap_bit_order = static_cast<int>(word(b, IMG_BIT_ORDER));
  img->bitmap_pad = static_cast<int>(word(b, IMG_PAD));
  img->depth = static_cast<int>(word(b, IMG_DEPTH));
  img->bytes_per_line = static_cast<int>(word(b, IMG_BPL));
  img->bits_per_pixel = static_cast<int>(word(b, IMG_BPP));
  img->red_mask = word(b, IMG_RED);
  img->green_mask = word(b, IMG_GREEN);
  img->blue_mask = word(b, IMG_BLUE);
  // The cast drops const because XImage has no read-only form; GPRconvert_idata reads from this
  // image and never writes to it. The rows must outlive the image.
  img->data = const_cast<char *>(reinterpret_cast<const char *>(rows));
  // XGetPixel works through functions that this call installs, so the image can't be read if it
  // fails.
  return XInitImage(img) != 0;
}

// Marks each entry as unused with pixel 256, a value no 8-bit pixel can have. The caller owns the
// array and releases it with free.
XColor *new_palette() {
  auto *p = static_cast<XColor *>(std::calloc(kPaletteSize, sizeof(XColor)));
  if (p)
    for (int i = 0; i < kPaletteSize; ++i) p[i].pixel = 256;
  return p;
}

// Entry i of the block goes to out[i], whatever pixel value its record holds. The caller must have
// checked that `count` entries lie inside the block and fit in `out`.
void read_palette(const unsigned char *b, int count, int rec, XColor *out) {
  const unsigned char *p = b + SMO_IMG_HEADER;
  for (int i = 0; i < count; ++i, p += rec) {
    XColor &c = out[i];
    if (rec == kXRecord) {
      c.pixel = get32(p);
      c.red = get16(p + 4);
      c.green = get16(p + 6);
      c.blue = get16(p + 8);
      c.flags = static_cast<char>(p[10]);
      c.pad = static_cast<char>(p[11]);
    } else {
      // Short entries have no pixel or flags, so the pixel is set to 0 and the three channels are
      // flagged as present.
      c.pixel = 0;
      c.red = get16(p);
      c.green = get16(p + 2);
      c.blue = get16(p + 4);
      c.flags = DoRed | DoGreen | DoBlue;
      c.pad = 0;
    }
  }
}

// Whether the display's image can take the block's rows byte for byte.
bool same_layout(const XImage &block, const XImage *disp) {
  if (block.depth != disp->depth || block.bits_per_pixel != disp->bits_per_pixel) return false;
  // The order of bytes within a pixel matters once a pixel spans more than one byte.
  if (block.bits_per_pixel > 8 && block.byte_order != disp->byte_order) return false;
  if (block.bits_per_pixel < 8 &&
      (block.bitmap_bit_order != disp->bitmap_bit_order || block.bitmap_unit != disp->bitmap_unit))
    return false;
  // Up to depth 8 the pixels are compared without regard to masks, as they are palette positions
  // or plain values.
  if (block.depth > 8 && (block.red_mask != disp->red_mask || block.green_mask != disp->green_mask ||
                          block.blue_mask != disp->blue_mask))
    return false;
  return true;
}

}  // namespace

// ---- X form ----------------------------------------------------------------

int GPRconvert_idata(SmoObject *obj, const unsigned char *rows, SmoImageRec *rec, unsigned char *block) {
  // Turns checked rows into an image for the display and stores it in `rec`. The block must have
  // passed x_block_ok. On 0 no image is handed over and `rec` remains the caller's to free.
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(SMOobjDisplay(obj));
  if (!info) return 0;
  const int count = static_cast<int>(word(block, IMG_COUNT));
  const int rec_size = record_size(block);
  XImage src;
  if (!block_image(block, rows, &src)) return 0;
  const int w = src.width, h = src.height;
  const int disp_depth = info->visual.depth;
  // A picture without masks is read with the display's. This changes `src` alone; the zeros in the
  // block are still there to be copied back further down.
  if (src.depth > 8 && !src.red_mask && !src.green_mask && !src.blue_mask) {
    const Visual *vis = info->visual.info.visual;
    src.red_mask = vis ? vis->red_mask : info->visual.info.red_mask;
    src.green_mask = vis ? vis->green_mask : info->visual.info.green_mask;
    src.blue_mask = vis ? vis->blue_mask : info->visual.info.blue_mask;
  }
  XColor colours[kPaletteSize];
  // Entries beyond the block's count keep pixel 256 and so stay marked as unused.
  for (auto &c : colours) c = XColor{256, 0, 0, 0, 0, 0};
  if (src.depth <= 8 && count > 0) {
    read_palette(block, count, rec_size, colours);
  }
  // Palette positions must lie within the palette.
  if (src.depth <= 8 && count > 0)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (XGetPixel(&src, x, y) >= static_cast<unsigned long>(count)) {
          SMOmessage(16);
          return 0;
        }
  XImage *out = nullptr;
  if (disp_depth == src.depth) {
    // A one-pixel image is enough to learn the display's layout, without allocating a full picture
    // that may not be needed.
    XImage *probe = display_image(info, 1, 1, 0, 0, nullptr);
    const bool same = probe && same_layout(src, probe);
    free_image(probe);
    if (same) {
      const std::size_t n = static_cast<std::size_t>(src.bytes_per_line) * static_cast<std::size_t>(h);
      auto *data = static_cast<char *>(std::malloc(n));
      if (!data) {
        SMOmessage(4);
        return 0;
      }
      // The rows are copied with their padding, which is why the block's own row length is passed
      // on to display_image.
      std::memcpy(data, rows, n);
      out = display_image(info, w, h, src.bytes_per_line, src.bitmap_pad, data);
      if (!out) {
        // display_image did not take the memory over, so it is released here; the null `out` is
        // reported after the branches.
        std::free(data);
      } else {
        // Equal where it matters for reading the pixels; kept as the block
        // had them, so that storing it again gives the same bytes.
        out->byte_order = src.byte_order;
        out->bitmap_unit = src.bitmap_unit;
        out->bitmap_bit_order = src.bitmap_bit_order;
        // Taken from the block and not from `src`, whose masks may have been filled in from the
        // display. A block that came without masks is thus stored again without them.
        out->red_mask = word(block, IMG_RED);
        out->green_mask = word(block, IMG_GREEN);
        out->blue_mask = word(block, IMG_BLUE);
      }
    } else {
      // Same depth but another layout: each pixel is read in the block's layout and written in the
      // display's.
      out = display_image(info, w, h, 0, 0, nullptr);
      if (out)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(&src, x, y);
            // At these depths the pixel number is carried over unchanged; its colour, if known, is
            // in the palette.
            if (src.depth <= 8) {
              XPutPixel(out, x, y, p);
            } else {
              // Each channel passes through 8 bits. A 6-bit green of 63 becomes 252, and under a
              // 5-bit mask 252 >> 3 = 31, so full strength stays full strength.
              XPutPixel(out, x, y,
                        channel_to(channel_of(p, src.red_mask), out->red_mask) |
                            channel_to(channel_of(p, src.green_mask), out->green_mask) |
                            channel_to(channel_of(p, src.blue_mask), out->blue_mask));
            }
          }
    }
  } else if (disp_depth >= 24 && src.depth == 8 && count > 0) {
    // Palette colours become true-colour pixels from their high bytes.
    out = display_image(info, w, h, 0, 0, nullptr);
    if (out)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The index is within range because each pixel was compared with the count above.
          const XColor &c = colours[XGetPixel(&src, x, y)];
          XPutPixel(out, x, y,
                    channel_to(c.red >> 8, out->red_mask) | channel_to(c.green >> 8, out->green_mask) |
                        channel_to(c.blue >> 8, out->blue_mask));
        }
  } else {
    // Other pairs of depths are not converted: no picture rather than a wrong one.
    SMOmessage(16);
    return 0;
  }
  if (!out) {
    SMOmessage(4);
    return 0;
  }
  rec->display_depth = disp_depth;
  rec->palette = nullptr;
  // A palette is kept for displays of up to 8 bits. On deeper ones it stays null, and
  // SMOimageToBlock then writes a count of 0.
  if (disp_depth <= 8) {
    rec->palette = new_palette();
    if (!rec->palette) {
      free_image(out);
      SMOmessage(4);
      return 0;
    }
    std::memcpy(rec->palette, colours, sizeof colours);
  }
  rec->image = out;
  return 1;
}

// A value's size tells its form: not zero is a stored block, zero is an in-memory picture. This
// turns the first into the second, and on failure leaves the value as it was.
int SMOimageFromBlock(SmoPropValue *v, int kind, CliNodeInfo *info) {
  if (!v || v->size == 0 || !v->data) return 0;
  if (kind == SMO_KIND_SGI) return SGIconvIdataFromFileFormat(v);
  if (kind != SMO_KIND_XIMAGE) return 0;
  std::vector<unsigned char> work;
  if (!prepare_block(v, true, work)) return 0;
  unsigned char *b = work.data();
  std::size_t rows_at = 0;
  if (!x_block_ok(b, work.size(), &rows_at)) {
    SMOmessage(16);
    return 0;
  }
  auto *rec = static_cast<SmoImageRec *>(std::calloc(1, sizeof(SmoImageRec)));
  if (!rec) {
    SMOmessage(4);
    return 0;
  }
  // GPRconvert_idata takes an object but needs just its node, so an empty object carrying `info`
  // serves.
  SmoObject holder{};
  holder.node = info;
  if (!GPRconvert_idata(&holder, b + rows_at, rec, b)) {
    std::free(rec);
    return 0;
  }
  // The old block is freed once the conversion has succeeded, so no failure above can lose the
  // picture.
  std::free(v->data);
  v->data = rec;
  v->size = 0;
  return 1;
}

// Opposite of SMOimageFromBlock: requires size 0 and leaves a malloc'ed block with its size set.
// If the allocation fails the in-memory picture stays in place.
int SMOimageToBlock(SmoPropValue *v, int kind) {
  if (!v || v->size != 0 || !v->data) return 0;
  if (kind == SMO_KIND_SGI) return SGIconvIdataToFileFormat(v);
  if (kind != SMO_KIND_XIMAGE) return 0;
  auto *rec = static_cast<SmoImageRec *>(v->data);
  XImage *img = rec->image;
  // A palette is written whole, unused entries included, since their pixel value of 256 marks
  // them. That makes 256 * 12 = 3072 bytes.
  const int count = rec->palette ? kPaletteSize : 0;
  const std::size_t rows = static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(img->height);
  const std::size_t size = SMO_IMG_HEADER + static_cast<std::size_t>(count) * kXRecord + rows;
  auto *b = static_cast<unsigned char *>(std::malloc(size));
  if (!b) {
    SMOmessage(4);
    return 0;
  }
  // The order here must match the IMG_ word indexes that the readers use.
  const std::uint32_t header[15] = {
      SMO_IMG_MARKER, SMO_IMG_MAGIC, static_cast<std::uint32_t>(img->width), static_cast<std::uint32_t>(img->height),
      static_cast<std::uint32_t>(img->byte_order), static_cast<std::uint32_t>(img->bitmap_unit),
      static_cast<std::uint32_t>(img->bitmap_bit_order), static_cast<std::uint32_t>(img->bitmap_pad),
      static_cast<std::uint32_t>(img->depth), static_cast<std::uint32_t>(img->bytes_per_line),
      static_cast<std::uint32_t>(img->bits_per_pixel), static_cast<std::uint32_t>(img->red_mask),
      static_cast<std::uint32_t>(img->green_mask), static_cast<std::uint32_t>(img->blue_mask),
      static_cast<std::uint32_t>(count)};
  for (int i = 0; i < 15; ++i) put32(b + 4 * i, header[i]);
  unsigned char *p = b + SMO_IMG_HEADER;
  for (int i = 0; i < count; ++i, p += kXRecord) {
    const XColor &c = rec->palette[i];
    put32(p, static_cast<std::uint32_t>(c.pixel));
    put16(p + 4, c.red);
    put16(p + 6, c.green);
    put16(p + 8, c.blue);
    p[10] = static_cast<unsigned char>(c.flags);
    p[11] = static_cast<unsigned char>(c.pad);
  }
  // `p` now stands just after the palette, or at the end of the header when there is none. The
  // rows go out unswapped because the header states their byte order.
  std::memcpy(p, img->data, rows);
  // Must come after the rows and palette are copied, and before the value gets its new data and
  // size, because release acts on values of size 0.
  SMOimageRelease(v, kind);
  v->data = b;
  v->size = static_cast<std::uint32_t>(size);
  return 1;
}

void SMOimageRelease(SmoPropValue *v, int kind) {
  if (!v || !v->data) return;
  if (v->size != 0) return;   // a block: the value's owner frees it
  if (kind == SMO_KIND_SGI) {
    SGIimageDelete(static_cast<SgiImage *>(v->data));
  } else if (kind == SMO_KIND_XIMAGE) {
    auto *rec = static_cast<SmoImageRec *>(v->data);
    std::free(rec->palette);
    free_image(rec->image);
    std::free(rec);
  } else {
    // The structure behind another kind is not known here, so the value keeps its pointer.
    return;
  }
  v->data = nullptr;
  v->size = 0;
}

// Reverses header words 1 to 14 and the palette in place. Word 0 is left alone, as it selects the
// entry size. The block must be in foreign order with its count already checked, as prepare_block
// does.
void SMOswapGraphic(unsigned char *block) {
  const int rec = record_size(block);
  for (int i = 1; i < 15; ++i) put32(block + 4 * i, swap32(word(block, i)));
  // Read after the header swap, so the count is now in host order.
  const std::uint32_t count = word(block, IMG_COUNT);
  unsigned char *p = block + SMO_IMG_HEADER;
  for (std::uint32_t i = 0; i < count && i < kPaletteSize; ++i, p += rec) {
    if (rec == kXRecord) {
      // The pixel and three channels are swapped; flags and pad are single bytes and have no
      // order.
      put32(p, swap32(get32(p)));
      for (int k = 0; k < 3; ++k) put16(p + 4 + 2 * k, swap16(get16(p + 4 + 2 * k)));
    } else {
      for (int k = 0; k < 3; ++k) put16(p + 2 * k, swap16(get16(p + 2 * k)));
    }
  }
}

// ---- Image-service form --------------------------------------------------------

int SGIpalettize(const std::uint8_t *rgb, std::size_t n, std::uint32_t *colours, std::uint8_t *indices) {
  // Gives each new colour the next position, so pixels A, B, A yield indices 0, 1, 0 and a result
  // of 2. A result of 0 means there was no pixel or more than 256 colours, and the outputs must
  // then not be used.
  int found = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Red takes the top byte and the lowest stays 0: (1, 2, 3) becomes 0x01020300.
    // SGIconvIdataToFileFormat takes the channels apart by these positions.
    const std::uint32_t key = (static_cast<std::uint32_t>(rgb[3 * i]) << 24) |
                              (static_cast<std::uint32_t>(rgb[3 * i + 1]) << 16) |
                              (static_cast<std::uint32_t>(rgb[3 * i + 2]) << 8);
    int k = 0;
    while (k < found && colours[k] != key) ++k;
    if (k == found) {
      // A 257th colour would not fit in the table or in a one-byte index.
      if (found == kPaletteSize) return 0;
      colours[found++] = key;
    }
    indices[i] = static_cast<std::uint8_t>(k);
  }
  return found;
}

int SGIconvIdataToFileFormat(SmoPropValue *v) {
  if (!v || v->size != 0 || !v->data) return 0;
  auto *image = static_cast<SgiImage *>(v->data);
  const std::size_t n = static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
  std::vector<std::uint8_t> rgb(3 * n);
  std::vector<std::uint8_t> indices(n);
  SGIimageGetRGB(image, 0, 0, image->width, image->height, rgb.data());
  std::uint32_t colours[kPaletteSize];
  // A count of 0 makes the rest of this function write plain RGB instead of palette indices.
  const int count = SGIpalettize(rgb.data(), n, colours, indices.data());
  const int depth = count ? 8 : 24;
  // For 100 by 50 pixels, ten colours need 60 + 5000 bytes after the header, while plain RGB needs
  // 15000.
  const std::size_t size = SMO_IMG_HEADER + (count ? kEntry * static_cast<std::size_t>(count) + n : 3 * n);
  auto *b = static_cast<unsigned char *>(std::malloc(size));
  if (!b) {
    SMOmessage(4);
    return 0;
  }
  // Rows have no padding, so the row length is width * depth / 8: 100 bytes for 100 indexed
  // pixels, 300 for RGB.
  const std::uint32_t header[15] = {SMO_IMG_MARKER, SMO_IMG_MAGIC,
                                    static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height),
                                    bigE() ? 1u : 0u, 1, 0, 1, static_cast<std::uint32_t>(depth),
                                    static_cast<std::uint32_t>(image->width * depth / 8), static_cast<std::uint32_t>(depth),
                                    0xff000000u, 0x00ff0000u, 0x0000ff00u, static_cast<std::uint32_t>(count)};
  for (int i = 0; i < 15; ++i) put32(b + 4 * i, header[i]);
  unsigned char *p = b + SMO_IMG_HEADER;
  for (int i = 0; i < count; ++i, p += kEntry) {
    // The 8-bit channel goes in the low byte of a 16-bit slot, which is where the reader looks for
    // it.
    put16(p, static_cast<std::uint16_t>(colours[i] >> 24));
    put16(p + 2, static_cast<std::uint16_t>((colours[i] >> 16) & 0xff));
    put16(p + 4, static_cast<std::uint16_t>((colours[i] >> 8) & 0xff));
  }
  std::memcpy(p, count ? indices.data() : rgb.data(), count ? n : 3 * n);
  SGIimageDelete(image);
  v->data = b;
  v->size = static_cast<std::uint32_t>(size);
  return 1;
}

// Rebuilds an RGB image from a stored block. It works on a copy, and replaces the value's data
// after everything has succeeded.
int SGIconvIdataFromFileFormat(SmoPropValue *v) {
  if (!v || v->size == 0 || !v->data) return 0;
  std::vector<unsigned char> work;
  if (!prepare_block(v, false, work)) return 0;
  const unsigned char *b = work.data();
  const std::uint32_t w = word(b, IMG_WIDTH), h = word(b, IMG_HEIGHT), count = word(b, IMG_COUNT);
  const std::uint32_t bpl = word(b, IMG_BPL);
  bool ok = w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && count <= kPaletteSize;
  const std::size_t start = SMO_IMG_HEADER + static_cast<std::size_t>(count) * kEntry;
  // Becomes 0 when the palette would run past the block, so the subtraction can't wrap.
  const std::uint64_t avail = ok && start <= work.size() ? work.size() - start : 0;
  // Without a palette, rows are packed RGB and the row length field is not used. 3ull is needed
  // because 3 * 32767 * 32767 exceeds 32 bits once it is unsigned and compared with a 64-bit size.
  if (ok && count == 0) ok = start <= work.size() && 3ull * w * h <= avail;
  // The last row need not be padded: width 10, row length 12 and height 3 need 12 * 2 + 10 = 34
  // bytes.
  if (ok && count > 0) ok = bpl >= w && static_cast<std::uint64_t>(bpl) * (h - 1) + w <= avail;
  const unsigned char *rows = b + start;
  if (ok && count > 0)
    for (std::uint32_t y = 0; ok && y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (rows[static_cast<std::size_t>(y) * bpl + x] >= count) {
          ok = false;
          // Leaves the inner loop; the outer one stops because it tests `ok`.
          break;
        }
  if (!ok) {
    SMOmessage(16);
    return 0;
  }
  SgiImage *image = SGIimageCreate(static_cast<int>(w), static_cast<int>(h));
  if (!image) {
    SMOmessage(4);
    return 0;
  }
  if (count == 0) {
    std::memcpy(image->rgb.data(), rows, 3ull * w * h);
  } else {
    const unsigned char *pal = b + SMO_IMG_HEADER;
    std::uint8_t *o = image->rgb.data();
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Each index was found to be below the count, so the entry lies inside the palette.
        const unsigned char *e = pal + kEntry * rows[static_cast<std::size_t>(y) * bpl + x];
        *o++ = static_cast<std::uint8_t>(get16(e) & 0xff);
        *o++ = static_cast<std::uint8_t>(get16(e + 2) & 0xff);
        *o++ = static_cast<std::uint8_t>(get16(e + 4) & 0xff);
      }
  }
  std::free(v->data);
  v->data = image;
  v->size = 0;
  return 1;
}

// ---- Object routines -----------------------------------------------------

namespace {
// Position of the picture data among an object's values; the value after it holds the kind. Other
// classes give -1.
int data_position(const SmoObject *obj) {
  if (!obj || !obj->cls) return -1;
  if (obj->cls->id == SMO_CLASS_GRAPHIC) return 34;
  if (obj->cls->id == SMO_CLASS_STATICGRAPHIC) return 2;
  return -1;
}
}  // namespace

SmoPropValue *gPictureData(const SmoObject *obj) {
  const int at = data_position(obj);
  return at >= 0 && at < obj->cls->prop_count ? obj->values[at] : nullptr;
}

// -99 means the object has no picture kind at all, while 0 means the kind is there but has no
// text.
int gPictureKind(const SmoObject *obj) {
  const int at = data_position(obj);
  if (at < 0 || at + 1 >= obj->cls->prop_count) return -99;
  const char *text = obj->values[at + 1]->text;
  if (!text || !*text) return 0;
  return LIB_ObjPropValStringToID(text);
}

// Collects each pixel value once and asks the display for the colours in a single request. `table`
// needs 256 entries, is indexed by pixel value, and has 256 in the pixel field of unused entries.
void gGetColorTable(SmoObject *obj, XImage *image, XColor *table) {
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(SMOobjDisplay(obj));
  bool seen[kPaletteSize] = {};
  std::vector<XColor> ask;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // The range test comes first, as it guards the index into `seen`. Larger pixels are passed
      // over.
      if (p < kPaletteSize && !seen[p]) {
        seen[p] = true;
        XColor c{};
        c.pixel = p;
        ask.push_back(c);
      }
    }
  if (!ask.empty() && info->display)
    XQueryColors(info->display, info->visual.colormap, ask.data(), static_cast<int>(ask.size()));
  for (int i = 0; i < kPaletteSize; ++i) table[i] = XColor{256, 0, 0, 0, 0, 0};
  for (const XColor &c : ask) table[c.pixel] = c;
}

// Captures a pixmap into the value as an X picture. The old content is released after the capture
// is complete, so a failure leaves it in place.
void makeImageIdata(SmoObject *obj, SmoPropValue *value, PixRec *pix) {
  if (!value || !pix || !pix->pixmap) return;
  Display *d = SMOobjDisplay(obj);
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(d);
  auto *rec = static_cast<SmoImageRec *>(std::calloc(1, sizeof(SmoImageRec)));
  if (!rec) {
    SMOmessage(4);
    return;
  }
  rec->display_depth = info->visual.depth;
  rec->image = XGetImage(d, pix->pixmap, 0, 0, static_cast<unsigned>(pix->width), static_cast<unsigned>(pix->height),
                         AllPlanes, ZPixmap);
  if (!rec->image) {
    std::free(rec);
    return;
  }
  if (rec->display_depth <= 8) {
    rec->palette = new_palette();
    if (!rec->palette) {
      XDestroyImage(rec->image);
      std::free(rec);
      SMOmessage(4);
      return;
    }
    gGetColorTable(obj, rec->image, rec->palette);
  }
  // A stored block is plain memory. With size 0 the value must be null or hold an X picture, since
  // it is released as that kind.
  if (value->size) std::free(value->data);
  else SMOimageRelease(value, SMO_KIND_XIMAGE);
  value->size = 0;
  value->data = rec;
}

int convIdataToFileFormat(SmoObject *obj) { return SMOimageToBlock(gPictureData(obj), gPictureKind(obj)); }

// A null value covers a null object or one of another class, so `obj` can be read after the test.
int convIdataFromFileFormat(SmoObject *obj) {
  SmoPropValue *v = gPictureData(obj);
  if (!v) return 0;
  CliNodeInfo *info = obj->node ? obj->node : CLIGetNodeInfo(SMOobjDisplay(obj));
  return SMOimageFromBlock(v, gPictureKind(obj), info);
}

void obliterateImageIdata(SmoObject *obj) {
  SmoPropValue *v = gPictureData(obj);
  const int kind = gPictureKind(obj);
  if (!v || (kind != SMO_KIND_XIMAGE && kind != SMO_KIND_SGI)) return;
  // A block that converts is released in its in-memory form; one that does
  // not stays a block, which the object's value frees with the object.
  if (v->size) {
    // The display is tested before its node is looked up, so an object with neither leaves its
    // block as it is.
    CliNodeInfo *info = obj->node ? obj->node : (SMOobjDisplay(obj) ? CLIGetNodeInfo(SMOobjDisplay(obj)) : nullptr);
    if (!info || !SMOimageFromBlock(v, kind, info)) return;
  }
  if (kind == SMO_KIND_SGI) SGIobliterateImageIdata(v, 0, 0);
  else SMOimageRelease(v, kind);
}

// 100 puts the picture in block form, 101 brings it into memory, and 102 releases pixmaps and
// picture. The result is 1 even if a conversion failed; the value then still has its former form.
int SMOGprStateChange(SmoObject *obj, int code) {
  switch (code) {
    case 100: convIdataToFileFormat(obj); break;
    case 101: convIdataFromFileFormat(obj); break;
    case 102: {
      Display *d = SMOobjDisplay(obj);
      if (d && obj->pixmap != SMO_NO_PIXMAP && obj->pixmap) XFreePixmap(d, obj->pixmap);
      if (d && obj->mask != SMO_NO_PIXMAP && obj->mask) XFreePixmap(d, obj->mask);
      // Resetting both ids keeps a second 102 from freeing the same pixmaps again.
      obj->pixmap = obj->mask = SMO_NO_PIXMAP;
      obliterateImageIdata(obj);
      break;
    }
    default: break;
  }
  return 1;
}
