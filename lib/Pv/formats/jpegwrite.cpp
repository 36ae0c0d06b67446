// JPEG writer: JFIF through libjpeg with baseline tables, one comment marker
// that carries the picture's comments and a creator line; pictures that are
// grey anyway are written with one component.
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/formats/pvjpeg.h"
#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/image/pvtools.h"

namespace {

constexpr const char *JPEG_VERSION = "1.0";
// The data of one marker: its length field counts two bytes of its own.
constexpr size_t MARKER_MAX = 65533;

// The comment text written: the picture's comments without an earlier
// creator line, a blank line, then this writer's creator line.
std::string commentText(const char *comments, int quality, int smoothing) {
  char creator[128];
  snprintf(creator, sizeof creator, "%sPV %s  Quality = %d, Smoothing = %d\n", "CREATOR: ", JPEG_VERSION, quality,
           smoothing);
  if (!comments) return creator;
  std::string text = comments;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 9, "CREATOR: ") == 0) {
      size_t end = text.find('\n', at);
      text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
      break;
    }
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  while (text.size() < 2 || text.compare(text.size() - 2, 2, "\n\n") != 0) text += '\n';
  return text + creator;
}

// Where the compressor takes its rows from: row `y` of the picture as the
// library wants it, made in `buf` (w x components bytes) or found in place.
struct RowSource {
  const byte *(*row)(const RowSource &src, int y, byte *buf);
  const byte *pic;
  size_t stride;  // bytes of a picture row
  int w;
  const byte *r, *g, *b;  // maps of an 8-bit picture
  byte greys[256];        // grey of each map entry
};

const byte *rowInPlace(const RowSource &s, int y, byte *) { return s.pic + s.stride * y; }
const byte *rowWidened(const RowSource &s, int y, byte *buf) {
  const byte *p = s.pic + s.stride * y;
  byte *d = buf;
  for (int x = 0; x < s.w; x++, d += 3) {
    d[0] = s.r[p[x]];
    d[1] = s.g[p[x]];
    d[2] = s.b[p[x]];
  }
  return buf;
}
const byte *rowGreyOf24(const RowSource &s, int y, byte *buf) {
  const byte *p = s.pic + s.stride * y;
  for (int x = 0; x < s.w; x++, p += 3) buf[x] = static_cast<byte>(PVgrey(p[0], p[1], p[2]));
  return buf;
}
const byte *rowGreyOf8(const RowSource &s, int y, byte *buf) {
  const byte *p = s.pic + s.stride * y;
  for (int x = 0; x < s.w; x++) buf[x] = s.greys[p[x]];
  return buf;
}

// The file from rows: `grey` one component, else RGB. `buf` holds a row
// for sources that make their rows.
int compressJFIF(FILE *fp, const RowSource &src, byte *buf, int w, int h, bool grey, int quality, int smoothing,
                 const char *comment) {
  if (!fp || w < 1 || h < 1) return 1;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  if (smoothing < 0) smoothing = 0;
  if (smoothing > 100) smoothing = 100;
  char *text;
  try {
    std::string t = commentText(comment, quality, smoothing);
    if (t.size() > MARKER_MAX) t.resize(MARKER_MAX);
    text = strdup(t.c_str());
  } catch (const std::bad_alloc &) {
    text = nullptr;
  }
  if (!text) {
    FatalError("out of memory in writeJFIF()");
    return 1;
  }

  jpeg_compress_struct cinfo;
  JPEGErrorState jerr;
  jpeg_progress_mgr prog;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JPEGErrorExit;
  jerr.pub.output_message = JPEGOutputMessage;
  if (setjmp(jerr.setjmp_buffer)) {
    jpeg_destroy_compress(&cinfo);
    free(text);
    return 1;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, fp);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  prog.progress_monitor = JPEGProgressMonitor;
  cinfo.progress = &prog;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.smoothing_factor = smoothing;
  jpeg_start_compress(&cinfo, TRUE);
  jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(text),
                    static_cast<unsigned int>(strlen(text)));
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(src.row(src, static_cast<int>(cinfo.next_scanline), buf));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  free(text);
  return ferror(fp) ? 1 : 0;
}

}  // namespace

int writeJFIF(FILE *fp, byte *pic, int w, int h, int colorstyle, int quality, int smoothing, const char *comment) {
  if (!pic) return 1;
  const bool grey = colorstyle == F_GREYSCALE;
  RowSource src{};
  src.row = rowInPlace;
  src.pic = pic;
  src.stride = static_cast<size_t>(w) * (grey ? 1 : 3);
  src.w = w;
  return compressJFIF(fp, src, nullptr, w, h, grey, quality, smoothing, comment);
}

int writeJPEG(const char *name, int colors, int quality, int smoothing) {
  FILE *fp = OpenOutFile(name);
  if (!fp) return -1;
  jpegBase = BaseName(name);
  int ptype, w, h, freeme, nc;
  byte *rmap, *gmap, *bmap;
  byte *pic = GenSavePic(&ptype, &w, &h, &freeme, &nc, &rmap, &gmap, &bmap);
  if (!pic) {
    CloseOutFile(fp, name, 1);
    return 1;
  }
  // A picture whose colours are all grey is written as greyscale.
  int style = colors == F_GREYSCALE ? F_GREYSCALE : F_FULLCOLOR;
  const size_t npix = static_cast<size_t>(w) * h;
  if (style != F_GREYSCALE) {
    bool allGrey = true;
    if (ptype == PIC24) {
      for (size_t i = 0; i < npix && allGrey; i++)
        allGrey = pic[i * 3] == pic[i * 3 + 1] && pic[i * 3] == pic[i * 3 + 2];
    } else {
      for (int i = 0; i < nc && allGrey; i++) allGrey = rmap[i] == gmap[i] && rmap[i] == bmap[i];
    }
    if (allGrey) style = F_GREYSCALE;
  }
  // The library takes the picture a row at a time: grey bytes, or three
  // bytes a pixel, made from the save picture one row before it is taken.
  const bool grey = style == F_GREYSCALE;
  RowSource src{};
  src.pic = pic;
  src.stride = static_cast<size_t>(w) * (ptype == PIC24 ? 3 : 1);
  src.w = w;
  src.r = rmap;
  src.g = gmap;
  src.b = bmap;
  if (ptype == PIC24)
    src.row = grey ? rowGreyOf24 : rowInPlace;
  else
    src.row = grey ? rowGreyOf8 : rowWidened;
  if (grey && ptype == PIC8) {
    bool identity = true;
    for (int i = 0; i < 256; i++) {
      src.greys[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
      identity = identity && src.greys[i] == i;
    }
    // A grey ramp (a PGM as loaded) is its own grey: its rows go as they stand.
    if (identity) src.row = rowInPlace;
  }
  byte *row = nullptr;
  int err = 1;
  if (src.row != rowInPlace) {
    row = static_cast<byte *>(malloc(static_cast<size_t>(w) * (grey ? 1 : 3)));
    if (!row) FatalError(grey ? "writeJPEG: unable to malloc image8\n" : "writeJPEG: unable to malloc image24\n");
  }
  if (row || src.row == rowInPlace) err = compressJFIF(fp, src, row, w, h, grey, quality, smoothing, picComments);
  free(row);
  if (freeme) free(pic);
  return CloseOutFile(fp, name, err);
}
