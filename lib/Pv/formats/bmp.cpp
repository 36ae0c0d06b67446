// BMP reader: Windows and OS/2 bitmaps of 1, 4, 8 and 24 bits per pixel,
// uncompressed or run-length encoded (RLE8, RLE4). Rows are stored bottom
// up, each padded to four bytes.
//
// Information headers of 40 and 64 bytes are read field by field, and so are
// the 108- and 124-byte headers that today's writers use: their first 40
// bytes are the Windows header, the rest is skipped. Every other size is the
// old OS/2 header of four 16-bit fields.
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"

namespace {

constexpr int BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2;

struct BmpHeader {
  long bfSize = 0, bfOffBits = 0, biSize = 0;
  long biWidth = 0, biHeight = 0;
  int biPlanes = 0, biBitCount = 0;
  long biCompression = 0, biSizeImage = 0, biXPels = 0, biYPels = 0, biClrUsed = 0, biClrImportant = 0;
};

const char *bmpBase = "";

void note(const char *text) { PVreaderNote(bmpBase, text); }

// Little-endian fields; a 32-bit one is signed.
int getshort(PvInput &in) {
  int lo = in.get(), hi = in.get();
  return (lo & 0xff) | ((hi & 0xff) << 8);
}
long getint(PvInput &in) {
  unsigned v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<unsigned>(in.get() & 0xff) << (8 * i);
  return static_cast<int>(v);
}

// The Windows layout: 40 and 64 bytes, and the first 40 of 108 and 124.
bool windowsLayout(long size) { return size == 40 || size == 64 || size == 108 || size == 124; }

// ---- uncompressed rows, read into the picture from its last row up

bool load1(PvInput &in, unsigned char *pic, int w, int h) {
  size_t rowBytes = (static_cast<size_t>(w) + 31) / 32 * 4;
  unsigned char *row = static_cast<unsigned char *>(malloc(rowBytes));
  if (!row) return true;
  for (int i = h - 1; i >= 0; i--) {
    if (((h - 1 - i) & 63) == 0) WaitCursor();
    size_t got = in.read(row, rowBytes);
    if (got < rowBytes) memset(row + got, 0, rowBytes - got);
    unsigned char *p = pic + static_cast<size_t>(i) * w;
    for (int x = 0; x < w; x++) p[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (in.done()) break;
  }
  free(row);
  return in.done();
}

bool load4(PvInput &in, unsigned char *pic, int w, int h) {
  size_t rowBytes = (static_cast<size_t>(w) + 7) / 8 * 4;
  unsigned char *row = static_cast<unsigned char *>(malloc(rowBytes));
  if (!row) return true;
  for (int i = h - 1; i >= 0; i--) {
    if (((h - 1 - i) & 63) == 0) WaitCursor();
    size_t got = in.read(row, rowBytes);
    if (got < rowBytes) memset(row + got, 0, rowBytes - got);
    unsigned char *p = pic + static_cast<size_t>(i) * w;
    for (int x = 0; x < w; x++) p[x] = (x & 1) ? row[x >> 1] & 0x0f : row[x >> 1] >> 4;
    if (in.done()) break;
  }
  free(row);
  return in.done();
}

bool load8(PvInput &in, unsigned char *pic, int w, int h) {
  size_t pad = (4 - static_cast<size_t>(w) % 4) % 4;
  for (int i = h - 1; i >= 0; i--) {
    if (((h - 1 - i) & 63) == 0) WaitCursor();
    in.read(pic + static_cast<size_t>(i) * w, static_cast<size_t>(w));
    for (size_t k = 0; k < pad; k++) in.get();  // read, so that a cut file shows
    if (in.done()) break;
  }
  return in.done();
}

bool load24(PvInput &in, unsigned char *pic, int w, int h) {
  size_t pad = static_cast<size_t>(w) % 4;
  size_t rowBytes = static_cast<size_t>(w) * 3;
  for (int i = h - 1; i >= 0; i--) {
    if (((h - 1 - i) & 63) == 0) WaitCursor();
    unsigned char *p = pic + static_cast<size_t>(i) * rowBytes;
    size_t got = in.read(p, rowBytes);
    for (size_t k = 0; k < pad; k++) in.get();
    for (size_t k = 0; k + 2 < got; k += 3) {
      unsigned char b = p[k];
      p[k] = p[k + 2];
      p[k + 2] = b;
    }
    if (got < rowBytes) memset(p + got / 3 * 3, 0, rowBytes - got / 3 * 3);
    if (in.done()) break;
  }
  return in.done();
}

// ---- run-length rows
//
// The stream's runs, moves and absolute runs may reach past the picture;
// only pixels inside it are stored. x never moves left but at an end of
// line, so it is held at the width once past it.
struct RleCursor {
  unsigned char *pic;
  int w, h;
  int x = 0, y = 0;  // y counts rows up from the bottom
  void put(int v) {
    if (x < w) pic[static_cast<size_t>(h - 1 - y) * w + x++] = static_cast<unsigned char>(v);
  }
  void run(int n, int v) {  // n copies of one value (RLE8)
    if (x < w) {
      int k = n < w - x ? n : w - x;
      memset(pic + static_cast<size_t>(h - 1 - y) * w + x, v, static_cast<size_t>(k));
      x += k;
    }
  }
};

// Returns true when the picture is incomplete.
bool loadRle(PvInput &in, unsigned char *pic, int w, int h, bool rle4) {
  RleCursor c{pic, w, h};
  while (c.y < h) {
    int n = in.get();
    if (n < 0) return true;
    if (n > 0) {
      int v = in.get();
      if (v < 0) return true;
      if (!rle4) {
        c.run(n, v);
      } else {
        for (int i = 0; i < n && c.x < w; i++) c.put((i & 1) ? v & 0x0f : v >> 4);
      }
    } else {
      int esc = in.get();
      if (esc < 0) return true;
      if (esc == 0) {
        c.x = 0;
        c.y++;
      } else if (esc == 1) {
        return false;
      } else if (esc == 2) {
        int dx = in.get(), dy = in.get();
        c.x += dx & 0xff;
        if (c.x > w) c.x = w;
        c.y += dy & 0xff;
      } else if (!rle4) {
        for (int i = 0; i < esc; i++) {
          int v = in.get();
          if (v < 0) break;
          c.put(v);
        }
        if (esc & 1) in.get();
      } else {
        int v = 0;
        for (int i = 0; i < esc; i++) {
          if ((i & 1) == 0) {
            v = in.get();
            if (v < 0) break;
          }
          c.put((i & 1) ? v & 0x0f : v >> 4);
        }
        if ((esc & 3) == 1 || (esc & 3) == 2) in.get();
      }
    }
    if (in.done()) return true;
  }
  return false;
}

int fail(FILE *fp, PictureInfo *pinfo, const char *text) {
  if (text) note(text);
  if (fp) fclose(fp);
  free(pinfo->pixels);
  pinfo->pixels = nullptr;
  return 0;
}

}  // namespace

int LoadBMP(const char *path, PictureInfo *pinfo) {
  bmpBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, pinfo, "couldn't open file");
  long filesize = PVfileSize(fp);
  PvInput in(fp);

  int c0 = in.get(), c1 = in.get();
  if (c0 != 'B' || c1 != 'M') return fail(fp, pinfo, "file type != 'BM'");

  BmpHeader hd;
  hd.bfSize = getint(in);
  getshort(in);  // reserved
  getshort(in);
  hd.bfOffBits = getint(in);
  hd.biSize = getint(in);
  if (windowsLayout(hd.biSize)) {
    hd.biWidth = getint(in);
    hd.biHeight = getint(in);
    hd.biPlanes = getshort(in);
    hd.biBitCount = getshort(in);
    hd.biCompression = getint(in);
    hd.biSizeImage = getint(in);
    hd.biXPels = getint(in);
    hd.biYPels = getint(in);
    hd.biClrUsed = getint(in);
    hd.biClrImportant = getint(in);
  } else {
    hd.biWidth = getshort(in);
    hd.biHeight = getshort(in);
    hd.biPlanes = getshort(in);
    hd.biBitCount = getshort(in);
    hd.biSizeImage = ((static_cast<long>(hd.biBitCount) * hd.biPlanes * hd.biWidth + 31) / 32) * 4 * hd.biHeight;
  }

  if (DEBUG >= 2) {
    fprintf(stderr, "\nLoadBMP:\tbfSize=%ld, bfOffBits=%ld\n", hd.bfSize, hd.bfOffBits);
    fprintf(stderr, "\t\tbiSize=%ld, biWidth=%ld, biHeight=%ld, biPlanes=%d\n", hd.biSize, hd.biWidth, hd.biHeight,
            hd.biPlanes);
    fprintf(stderr, "\t\tbiBitCount=%d, biCompression=%ld, biSizeImage=%ld\n", hd.biBitCount, hd.biCompression,
            hd.biSizeImage);
    fprintf(stderr, "\t\tbiX,YPelsPerMeter=%ld,%ld  biClrUsed=%ld, biClrImp=%ld\n", hd.biXPels, hd.biYPels,
            hd.biClrUsed, hd.biClrImportant);
  }

  if (in.done()) return fail(fp, pinfo, "EOF reached in file header");

  char text[128];
  int bits = hd.biBitCount;
  long comp = hd.biCompression;
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || hd.biPlanes != 1 || comp < BI_RGB || comp > BI_RLE4) {
    snprintf(text, sizeof text, "Bogus BMP File!  (bitCount=%d, Planes=%d, Compression=%ld)", bits, hd.biPlanes,
             comp);
    return fail(fp, pinfo, text);
  }
  if (((bits == 1 || bits == 24) && comp != BI_RGB) || (bits == 4 && comp == BI_RLE8) ||
      (bits == 8 && comp == BI_RLE4)) {
    snprintf(text, sizeof text, "Bogus BMP File!  (bitCount=%d, Compression=%ld)", bits, comp);
    return fail(fp, pinfo, text);
  }
  // A negative height (a top-down picture to newer writers) is not read; a
  // colour table of more than 256 entries cannot be held. Both are refused
  // before anything is allocated, as is a picture past the size limit.
  if (hd.biWidth <= 0 || hd.biHeight <= 0) {
    snprintf(text, sizeof text, "Bogus BMP File!  (Width=%ld, Height=%ld)", hd.biWidth, hd.biHeight);
    return fail(fp, pinfo, text);
  }
  if (hd.biClrUsed < 0 || hd.biClrUsed > 256) {
    snprintf(text, sizeof text, "Bogus BMP File!  (ClrUsed=%ld)", hd.biClrUsed);
    return fail(fp, pinfo, text);
  }
  if (static_cast<long long>(hd.biWidth) * hd.biHeight > pvLimits.maxPixels)
    return fail(fp, pinfo, "Picture too large.");
  int w = static_cast<int>(hd.biWidth), h = static_cast<int>(hd.biHeight);

  long gap = 0;
  if (hd.biSize != 12) {
    if (hd.biSize > 40) in.skip(hd.biSize - 40);
    gap = hd.bfOffBits - hd.biSize - 14;
  }

  if (bits != 24) {
    int entries = hd.biClrUsed ? static_cast<int>(hd.biClrUsed) : 1 << bits;
    for (int i = 0; i < entries; i++) {
      pinfo->blue[i] = static_cast<unsigned char>(in.get());
      pinfo->green[i] = static_cast<unsigned char>(in.get());
      pinfo->red[i] = static_cast<unsigned char>(in.get());
      if (hd.biSize != 12) {
        in.get();
        gap -= 4;
      }
    }
    if (in.done()) return fail(fp, pinfo, "EOF reached in BMP colormap");
    if (DEBUG >= 2) {
      fprintf(stderr, "LoadBMP:  BMP colormap:  (RGB order)\n");
      for (int i = 0; i < entries; i++) fprintf(stderr, "%02x%02x%02x  ", pinfo->red[i], pinfo->green[i], pinfo->blue[i]);
      fprintf(stderr, "\n\n");
    }
  }
  if (hd.biSize != 12 && gap > 0) in.skip(gap);

  size_t npix = static_cast<size_t>(w) * h;
  // The pixel data the file holds against what the header claims: rows
  // padded to four bytes, or a run-length stream in which two bytes give at
  // most 255 pixels (moves and the end of the picture may cover more, but
  // no writer leans on them for a picture many times its file).
  {
    long long have = filesize - in.tell();
    long long rowBytes = (static_cast<long long>(w) * bits + 31) / 32 * 4;
    long long least = comp == BI_RGB ? rowBytes * h : PVrunLeast(static_cast<long long>(npix), 2, 255);
    if (have < 0) return fail(fp, pinfo, "Pixel data past the end of the file.");
    if (!PVfileHolds(have, least, static_cast<long long>(bits == 24 ? npix * 3 : npix)))
      return fail(fp, pinfo, "File too short for its picture size.");
  }
  pinfo->pixels = PVallocPixels(bits == 24 ? npix * 3 : npix);
  if (!pinfo->pixels) return fail(fp, pinfo, bits == 24 ? "couldn't malloc 'pic24'" : "couldn't malloc 'pic8'");

  WaitCursor();
  bool incomplete;
  switch (bits) {
    case 1: incomplete = load1(in, pinfo->pixels, w, h); break;
    case 4: incomplete = comp == BI_RLE4 ? loadRle(in, pinfo->pixels, w, h, true) : load4(in, pinfo->pixels, w, h); break;
    case 8: incomplete = comp == BI_RLE8 ? loadRle(in, pinfo->pixels, w, h, false) : load8(in, pinfo->pixels, w, h); break;
    default: incomplete = load24(in, pinfo->pixels, w, h); break;
  }
  if (incomplete) note("File appears truncated.  Winging it.\n");
  fclose(fp);

  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = bits == 24 ? PIC24 : PIC8;
  pinfo->colorType = PV_FULLCOLOR;
  pinfo->saveFormat = PVS_BMP;
  const char *kind = hd.biSize == 12 ? "Old OS/2 " : hd.biSize == 40 ? "Windows " : "";
  const char *how = comp == BI_RLE4 ? ", RLE4 compressed" : comp == BI_RLE8 ? ", RLE8 compressed" : "";
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "%sBMP, %d bit%s per pixel%s.  (%ld bytes)", kind, bits,
           bits == 1 ? "" : "s", how, filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d BMP.", w, h);
  return 1;
}
