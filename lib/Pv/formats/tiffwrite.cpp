// TIFF writer: one strip through libtiff, written to the caller's stream;
// RGB, palette, grey or 1-bit by the picture type and colours choice.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "lib/Pv/formats/pvsave.h"

namespace {

// Compression codes of the dialog's rows.
const int tiffCodes[TIFF_NROWS] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX3,
                                   COMPRESSION_CCITTFAX4};

// Bytes of coded data gathered before they are written.
constexpr tmsize_t RAW_BUFFER = 256 * 1024;

// libtiff reaches the stream through these; the stream must be seekable
// (the directory is written after the strip and points back to it). The
// furthest byte written is kept here: not every stream (a memory stream)
// measures its end by what was written last.
struct TiffOut {
  FILE *fp;
  toff_t end;
};
tmsize_t tiffRead(thandle_t h, void *buf, tmsize_t n) {
  return static_cast<tmsize_t>(fread(buf, 1, static_cast<size_t>(n), static_cast<TiffOut *>(h)->fp));
}
tmsize_t tiffWrite(thandle_t h, void *buf, tmsize_t n) {
  TiffOut *out = static_cast<TiffOut *>(h);
  size_t got = fwrite(buf, 1, static_cast<size_t>(n), out->fp);
  if (got != static_cast<size_t>(n)) return -1;
  const off_t here = ftello(out->fp);
  if (here > 0 && static_cast<toff_t>(here) > out->end) out->end = static_cast<toff_t>(here);
  return n;
}
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  TiffOut *out = static_cast<TiffOut *>(h);
  if (whence == SEEK_END) {
    off += out->end;
    whence = SEEK_SET;
  }
  if (fseeko(out->fp, static_cast<off_t>(off), whence) != 0) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(ftello(out->fp));
}
int tiffClose(thandle_t h) { return fflush(static_cast<TiffOut *>(h)->fp) == 0 ? 0 : -1; }
toff_t tiffSize(thandle_t h) { return static_cast<TiffOut *>(h)->end; }
int tiffMap(thandle_t, void **, toff_t *) { return 0; }
void tiffUnmap(thandle_t, void *, toff_t) {}

void writeMessage(const char *module, const char *fmt, va_list ap) {
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, ap);
  if (DEBUG) SetISTR(1, "%s: %s", module ? module : "", buf);
}

// Routes libtiff's messages to the status line while one write runs.
struct TiffHandlers {
  TIFFErrorHandler err, warn;
  TiffHandlers() : err(TIFFSetErrorHandler(writeMessage)), warn(TIFFSetWarningHandler(writeMessage)) {}
  ~TiffHandlers() {
    TIFFSetErrorHandler(err);
    TIFFSetWarningHandler(warn);
  }
};

}  // namespace

int TIFFCompressionCode(int row) { return row >= 0 && row < TIFF_NROWS ? tiffCodes[row] : COMPRESSION_NONE; }

int WriteTIFF(FILE *fp, byte *pic, int ptype, int w, int h, byte *rmap, byte *gmap, byte *bmap, int numcols,
              int colorstyle, const char *fname, int comp, const char *comment) {
  if (w < 1 || h < 1) return 1;
  if (numcols < 0) numcols = 0;
  if (numcols > 256) numcols = 256;
  TiffHandlers handlers;
  TiffOut out{fp, 0};
  TIFF *tif = TIFFClientOpen(fname ? fname : "", "w", static_cast<thandle_t>(&out), tiffRead, tiffWrite, tiffSeek,
                             tiffClose, tiffSize, tiffMap, tiffUnmap);
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(comp));
  if (comment && *comment) TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, comment);
  if (comp == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, static_cast<uint32_t>(5));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(h));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1200.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 1200.0f);

  // Data the file holds as the picture has them go to the strip in one
  // piece; grey and bit data are made a row at a time into the same strip,
  // each row just before the library takes it (a converted copy of the
  // whole picture would be fresh memory for every save, which costs more
  // than the conversion itself).
  enum { AS_IS, GREY_OF_RGB, GREY_OF_MAP, BITS } data = AS_IS;
  const size_t npix = static_cast<size_t>(w) * h;
  tmsize_t size = static_cast<tmsize_t>(npix);
  byte greys[256] = {0};
  byte inv = 0;
  if (ptype == PIC24) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    if (colorstyle == F_GREYSCALE) {
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      data = GREY_OF_RGB;
    } else {
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      size = static_cast<tmsize_t>(npix * 3);
    }
  } else if (colorstyle == F_GREYSCALE) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    for (int i = 0; i < numcols; i++) greys[i] = static_cast<byte>(PVgrey(rmap[i], gmap[i], bmap[i]));
    data = GREY_OF_MAP;
  } else if (colorstyle == F_BWDITHER) {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // A set bit is the lighter colour.
    inv = PVgrey(rmap[1], gmap[1], bmap[1]) < PVgrey(rmap[0], gmap[0], bmap[0]) ? 0xff : 0;
    data = BITS;
  } else {
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    uint16_t red[256], green[256], blue[256];
    for (int i = 0; i < 256; i++) {
      red[i] = static_cast<uint16_t>(rmap[i] * 65535L / 255);
      green[i] = static_cast<uint16_t>(gmap[i] * 65535L / 255);
      blue[i] = static_cast<uint16_t>(bmap[i] * 65535L / 255);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
  }
  bool ok = true;
  // The coder's output goes to the file a piece at a time through a buffer
  // that stays in the cache; by default the library would take one as large
  // as the whole strip, fresh memory for every save.
  if (!TIFFWriteBufferSetup(tif, nullptr, RAW_BUFFER)) ok = false;
  // A strip the library could not write fails the save.
  if (ok && data == AS_IS) {
    if (TIFFWriteEncodedStrip(tif, 0, pic, size) < 0) ok = false;
  } else if (ok) {
    std::vector<byte> line;
    try {
      line.resize(static_cast<size_t>(w));
    } catch (const std::bad_alloc &) {
      FatalError("unable to malloc in WriteTIFF()");
      ok = false;
    }
    for (int y = 0; y < h && ok; y++) {
      byte *d = line.data();
      if (data == GREY_OF_RGB) {
        const byte *p = pic + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; x++, p += 3) d[x] = static_cast<byte>(PVgrey(p[0], p[1], p[2]));
      } else if (data == GREY_OF_MAP) {
        const byte *p = pic + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; x++) d[x] = greys[p[x]];
      } else {
        // Eight pixels a byte, most significant first, the row's last byte
        // filled with 0 bits before the inversion.
        const byte *p = pic + static_cast<size_t>(y) * w;
        const size_t rowbytes = (static_cast<size_t>(w) + 7) / 8;
        memset(d, 0, rowbytes);
        for (int x = 0; x < w; x++)
          if (p[x]) d[x >> 3] |= static_cast<byte>(0x80 >> (x & 7));
        for (size_t i = 0; i < rowbytes; i++) d[i] ^= inv;
      }
      if (TIFFWriteScanline(tif, d, static_cast<uint32_t>(y), 0) < 0) ok = false;
    }
  }
  if (ok && !TIFFFlush(tif)) ok = false;
  TIFFClose(tif);
  // The library ends by rewriting the header: leave the stream after the
  // last byte of the file.
  if (fseeko(fp, static_cast<off_t>(out.end), SEEK_SET) != 0) ok = false;
  if (fflush(fp) == EOF || ferror(fp)) ok = false;
  return ok ? 0 : 1;
}
