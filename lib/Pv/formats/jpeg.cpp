// JPEG reader: the JPEG library decodes; this is the glue around it (error
// exit back into the reader, messages into the status lines, comment
// markers collected, reduced-size decoding for quick loads).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvjpeg.h"

// The library hooks, shared by the reader and the viewer's writer.
const char *jpegBase = "";

void JPEGOutputMessage(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, buffer);
  if (DEBUG) SetISTR(1, "%s: %s", jpegBase, buffer);
}

[[noreturn]] void JPEGErrorExit(j_common_ptr cinfo) {
  JPEGErrorState *err = reinterpret_cast<JPEGErrorState *>(cinfo->err);
  (*cinfo->err->output_message)(cinfo);
  longjmp(err->setjmp_buffer, 1);
}

void JPEGProgressMonitor(j_common_ptr cinfo) {
  if ((cinfo->progress->completed_passes & 63) == 0) WaitCursor();
  // The library asks for each few rows: the user's escape is served here
  // (by time), and ends the decoding through the reader's error exit.
  if (cinfo->is_decompressor && PVloadEscaped(0)) {
    cinfo->err->msg_code = JERR_FILE_READ;
    (*cinfo->err->error_exit)(cinfo);
  }
}

namespace {

unsigned char *jpegPic;
char *jpegComment;

unsigned int next_jpeg_byte(j_decompress_ptr cinfo) {
  jpeg_source_mgr *src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) {
    cinfo->err->msg_code = JERR_CANT_SUSPEND;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  src->bytes_in_buffer--;
  return *src->next_input_byte++;
}

// Comment markers are joined without a separator. A marker whose data holds
// a zero byte adds nothing; a comment that cannot be stored is dropped, its
// bytes still consumed so that decoding goes on.
boolean pv_process_comment(j_decompress_ptr cinfo) {
  unsigned int length = next_jpeg_byte(cinfo) << 8;
  length += next_jpeg_byte(cinfo);
  // The length counts its own two bytes: below 2 is no marker at all.
  if (length < 2) {
    cinfo->err->msg_code = JERR_BAD_LENGTH;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
  }
  const size_t body = length >= 2 ? length - 2 : 0;

  const size_t have = jpegComment ? strlen(jpegComment) : 0;
  char *p = nullptr;
  if (have <= static_cast<size_t>(PV_COMMENT_MAX) - body) {
    char *grown = static_cast<char *>(realloc(jpegComment, have + body + 1));
    if (!grown) {
      FatalError("out of memory in pv_process_comment");
      free(jpegComment);
      jpegComment = nullptr;
    } else {
      jpegComment = grown;
      jpegComment[have] = '\0';
      p = jpegComment + have;
    }
  }

  bool zero = false;
  char *const start = p;
  for (size_t k = 0; k < body; ++k) {
    unsigned int c = next_jpeg_byte(cinfo);
    if (c == 0) zero = true;
    if (p) *p++ = static_cast<char>(c);
  }
  if (p) *(zero ? start : p) = '\0';
  return TRUE;
}

// Decodes the file into the picture, or with a sink hands it over a block of
// rows at a time (24-bit; the library widens a grey file's rows, each
// sample to three equal ones, as its grey ramp would)
// and keeps no picture.
int decodeJFIF(const char *path, PictureInfo *pinfo, int quick, PvRowSink *sink) {
  jpegBase = BaseName(path);
  jpegPic = nullptr;
  jpegComment = nullptr;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  pinfo->type = PIC8;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return 0;
  long filesize = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) filesize = ftell(fp);
  fseek(fp, 0L, SEEK_SET);

  jpeg_decompress_struct cinfo;
  JPEGErrorState jerr;
  jpeg_progress_mgr prog;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JPEGErrorExit;
  jerr.pub.output_message = JPEGOutputMessage;

  if (setjmp(jerr.setjmp_buffer)) {
    jpeg_destroy_decompress(&cinfo);
    fclose(fp);
    free(jpegPic);
    free(jpegComment);
    jpegPic = nullptr;
    jpegComment = nullptr;
    pinfo->pixels = nullptr;
    pinfo->comment = nullptr;
    return 0;
  }

  jpeg_create_decompress(&cinfo);
  jpeg_set_marker_processor(&cinfo, JPEG_COM, pv_process_comment);
  prog.progress_monitor = JPEGProgressMonitor;
  cinfo.progress = &prog;
  jpeg_stdio_src(&cinfo, fp);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_calc_output_dimensions(&cinfo);
  pinfo->normw = static_cast<int>(cinfo.output_width);
  pinfo->normh = static_cast<int>(cinfo.output_height);

  if (quick) {
    unsigned qw = cinfo.output_width / 160, qh = cinfo.output_height / 120;
    unsigned q = qw < qh ? qw : qh;
    cinfo.scale_num = 1;
    cinfo.scale_denom = q < 3 ? 1 : q < 5 ? 2 : q < 9 ? 4 : 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&cinfo);
  }

  bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey && !sink ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.quantize_colors = FALSE;
  if (DEBUG)
    SetISTR(0, grey ? "Loading %dx%d Greyscale JPEG (%ld bytes)..." : "Loading %dx%d Color JPEG (%ld bytes)...",
            static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), filesize);
  if (grey)
    for (int i = 0; i < 256; i++)
      pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(i);

  jpeg_calc_output_dimensions(&cinfo);
  int comps = cinfo.output_components;
  int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  if (comps != 1 && comps != 3) {
    if (DEBUG) SetISTR(1, "%s:  can't read %d-plane JPEG file!", jpegBase, comps);
    jpeg_destroy_decompress(&cinfo);
    fclose(fp);
    free(jpegComment);
    jpegComment = nullptr;
    return 0;
  }
  pinfo->type = comps == 3 ? PIC24 : PIC8;

  // The library refuses sides above 65,500; the product is the component's
  // own limit on one picture.
  long long npix = static_cast<long long>(w) * h;
  const size_t stride = static_cast<size_t>(w) * comps;
  constexpr JDIMENSION ROWS = 16;
  if (npix > pvLimits.maxPixels) jpegPic = nullptr;
  else if (sink) jpegPic = static_cast<unsigned char *>(malloc(ROWS * stride));  // one block of rows
  else jpegPic = PVallocPixelsUnset(static_cast<size_t>(npix) * comps);  // every row is decoded into
  if (!jpegPic) {
    if (DEBUG) SetISTR(1, "%s:  can't read JPEG file - out of memory", jpegBase);
    jpeg_destroy_decompress(&cinfo);
    fclose(fp);
    free(jpegComment);
    jpegComment = nullptr;
    return 0;
  }

  if (sink && !sink->begin(w, h)) longjmp(jerr.setjmp_buffer, 1);

  jpeg_start_decompress(&cinfo);
  // The library fills as many of the rows offered as one call decodes; a
  // data error ends the read through the error exit, and data that end
  // early are padded by the library, so every row is written.
  JSAMPROW rows[ROWS];
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION at = cinfo.output_scanline, n = std::min(ROWS, cinfo.output_height - at);
    for (JDIMENSION i = 0; i < n; i++) rows[i] = jpegPic + (sink ? i : at + i) * stride;
    // No rows only from a source that suspends (a file's never does): the
    // finish below then refuses the short picture.
    const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
    if (got == 0) break;
    if (sink && !sink->rows(jpegPic, static_cast<int>(got))) longjmp(jerr.setjmp_buffer, 1);
  }
  if (sink) {
    free(jpegPic);
    jpegPic = nullptr;
  }

  pinfo->pixels = jpegPic;
  pinfo->width = w;
  pinfo->height = h;
  pinfo->saveFormat = PVS_JPEG;
  if (grey) {
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "Greyscale JPEG. (%ld bytes)", filesize);
    pinfo->colorType = PV_GREYSCALE;
  } else {
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "Color JPEG. (%ld bytes)", filesize);
    pinfo->colorType = PV_FULLCOLOR;
  }
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d %s JPEG. ", w, h, grey ? "Greyscale " : "Color ");

  // Finishing reads the markers after the picture's data, comments among
  // them: the comment is handed over only then.
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(fp);
  pinfo->comment = jpegComment;
  jpegComment = nullptr;
  jpegPic = nullptr;
  return 1;
}

}  // namespace

int LoadJFIF(const char *path, PictureInfo *pinfo, int quick) { return decodeJFIF(path, pinfo, quick, nullptr); }

int PVjpegRows24(const char *path, PvRowSink &sink) {
  PictureInfo pinfo;
  memset(&pinfo, 0, sizeof pinfo);
  if (!decodeJFIF(path, &pinfo, 0, &sink)) return 0;
  free(pinfo.comment);
  return 1;
}
