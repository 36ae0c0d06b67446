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

}  // namespace

int writeJFIF(FILE *fp, byte *pic, int w, int h, int colorstyle, int quality, int smoothing, const char *comment) {
  if (!fp || !pic || w < 1 || h < 1) return 1;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  if (smoothing < 0) smoothing = 0;
  if (smoothing > 100) smoothing = 100;
  const bool grey = colorstyle == F_GREYSCALE;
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
  const size_t stride = static_cast<size_t>(w) * (grey ? 1 : 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = pic + cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  free(text);
  return ferror(fp) ? 1 : 0;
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
  byte *image = nullptr;
  if (style == F_GREYSCALE) {
    image = static_cast<byte *>(malloc(npix ? npix : 1));
    if (!image) {
      FatalError("writeJPEG: unable to malloc image8\n");
    } else if (ptype == PIC24) {
      for (size_t i = 0; i < npix; i++) image[i] = static_cast<byte>(PVgrey(pic[i * 3], pic[i * 3 + 1], pic[i * 3 + 2]));
    } else {
      for (size_t i = 0; i < npix; i++) image[i] = static_cast<byte>(PVgrey(rmap[pic[i]], gmap[pic[i]], bmap[pic[i]]));
    }
  } else if (ptype == PIC8) {
    image = static_cast<byte *>(malloc(npix ? npix * 3 : 1));
    if (!image) {
      FatalError("writeJPEG: unable to malloc image24\n");
    } else {
      for (size_t i = 0; i < npix; i++) {
        image[i * 3] = rmap[pic[i]];
        image[i * 3 + 1] = gmap[pic[i]];
        image[i * 3 + 2] = bmap[pic[i]];
      }
    }
  }
  int err = 1;
  if (image)
    err = writeJFIF(fp, image, w, h, style, quality, smoothing, picComments);
  else if (style != F_GREYSCALE && ptype == PIC24)
    err = writeJFIF(fp, pic, w, h, style, quality, smoothing, picComments);
  free(image);
  if (freeme) free(pic);
  return CloseOutFile(fp, name, err);
}
