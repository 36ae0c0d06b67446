// The stored picture of a graphic object: the `SmoImageBlock` a page file
// keeps as opaque bytes, the two in-memory forms (an X image with its
// colours, or an image-service image) and the conversions between them.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

#include "lib/pvbridge.h"
#include "smo/smoobj.h"

struct CliNodeInfo;

constexpr std::uint32_t SMO_IMG_MARKER = 0xff000001u;
constexpr std::uint32_t SMO_IMG_MAGIC = 0xfeedfab5u;
constexpr int SMO_IMG_HEADER = 60;
// Picture kinds, by value-word id.
constexpr int SMO_KIND_XIMAGE = 6141;
constexpr int SMO_KIND_SGI = 6224;

// The in-memory X form. The palette (256 records) exists only when the
// display had 8 bits or fewer; the record owns the image's pixel memory.
struct SmoImageRec {
  std::int32_t display_depth;
  XColor *palette;
  XImage *image;
};

// Header words, in host order once a block has been read.
enum SmoImageWord {
  IMG_MARKER, IMG_MAGIC, IMG_WIDTH, IMG_HEIGHT, IMG_BYTE_ORDER, IMG_UNIT, IMG_BIT_ORDER, IMG_PAD, IMG_DEPTH,
  IMG_BPL, IMG_BPP, IMG_RED, IMG_GREEN, IMG_BLUE, IMG_COUNT,
};

// The picture kind of a graphic object (value-word id of its kind
// property), -99 for other classes, 0 when unset.
int gPictureKind(const SmoObject *obj);
// The picture-data value of a graphic object; null for other classes.
SmoPropValue *gPictureData(const SmoObject *obj);

void makeImageIdata(SmoObject *obj, SmoPropValue *value, PixRec *rec);
void gGetColorTable(SmoObject *obj, XImage *image, XColor *table);
int convIdataToFileFormat(SmoObject *obj);
int convIdataFromFileFormat(SmoObject *obj);
int GPRconvert_idata(SmoObject *obj, const unsigned char *rows, SmoImageRec *rec, unsigned char *block);
int SGIconvIdataToFileFormat(SmoPropValue *value);
int SGIconvIdataFromFileFormat(SmoPropValue *value);
// RGB bytes of n pixels to at most 256 colours (keys red << 24 | green <<
// 16 | blue << 8, in order of appearance) and one index byte a pixel: the
// number of colours, or 0 at the 257th colour.
int SGIpalettize(const std::uint8_t *rgb, std::size_t n, std::uint32_t *colours, std::uint8_t *indices);
void SMOswapGraphic(unsigned char *block);
void obliterateImageIdata(SmoObject *obj);
int SMOGprStateChange(SmoObject *obj, int code);

// The same conversions on a value and its kind, for a display record of
// the caller's (the object routines above pass the object's). 1 when the
// value changed form.
int SMOimageFromBlock(SmoPropValue *value, int kind, CliNodeInfo *info);
int SMOimageToBlock(SmoPropValue *value, int kind);
// Frees the picture of a value, whatever its form.
void SMOimageRelease(SmoPropValue *value, int kind);
