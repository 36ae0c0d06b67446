// GIF reader (87a and 89a): the first image of the file as an 8-bit picture.
//
// The whole file is read at once and the image's data sub-blocks are gathered
// into one buffer before decoding. Every byte of the file is fetched through
// a bounds check (bytes past the end read as 0, which ends every sub-block
// chain), and the decoder stops at the end of the gathered data.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int GIF_TABLE = 4096;   // codes of 12 bits at most
constexpr int GIF_STACK = 4097;   // one string of the table plus its first character

// EGA colours for a file with no colour table (entry i takes row i & 15).
const unsigned char egaPalette[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},
    {128, 0, 0},     {128, 0, 128},   {128, 128, 0},   {200, 200, 200},
    {100, 100, 100}, {100, 100, 255}, {100, 255, 100}, {100, 255, 255},
    {255, 100, 100}, {255, 100, 255}, {255, 255, 100}, {255, 255, 255},
};

struct GifState {
  unsigned char *file = nullptr;    // the file, 256 zero bytes after it
  unsigned char *raster = nullptr;  // the image's LZW data without block sizes, inside `file`
  long filesize = 0;
  long pos = 0;                     // read position in `file`
  long rasterLen = 0;
  const char *base = "";
  FILE *fp = nullptr;
  int version = 0;                  // 0 for 87a, 1 for 89a
  int hasGlobal = 0, bitsPerPixel = 0, colorTableSize = 0, bitMask = 0;
  int imageWidth = 0, imageHeight = 0, interlaced = 0;
  unsigned char *pic8 = nullptr;    // not yet handed to the record
  // LZW decoder.
  int codeSize = 0, initCodeSize = 0, clearCode = 0, endCode = 0, firstFree = 0, freeCode = 0;
  int maxCode = 0, readMask = 0;
  unsigned long bitOffset = 0;
  unsigned short prefix[GIF_TABLE];
  unsigned char suffix[GIF_TABLE];
  unsigned char outStack[GIF_STACK];
  // Interlace position.
  int xc = 0, yc = 0, pass = 0;
  long pixelCount = 0;
  int gotImage = 0;
};

GifState g;

int byteAt(long p) { return p >= 0 && p < g.filesize ? g.file[p] : 0; }
int nextByte() { return byteAt(g.pos++); }
int nextWord() {
  int lo = nextByte();
  return lo | (nextByte() << 8);
}

// Skips data sub-blocks up to and including the zero-size one. Past the end
// of the file every size reads 0.
void skipBlocks() {
  for (;;) {
    int n = nextByte();
    if (n == 0) return;
    g.pos += n;
    if (g.pos > g.filesize) return;
  }
}

}  // namespace

static void GIFWarning(const char *text) { PVreaderNote(g.base, text); }

static int GIFError(PictureInfo *pinfo, const char *text) {
  GIFWarning(text);
  if (g.fp) fclose(g.fp);
  g.fp = nullptr;
  free(g.file);
  free(g.pic8);
  g.file = g.raster = g.pic8 = nullptr;
  free(pinfo->pixels);
  free(pinfo->comment);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  return 0;
}

static void readColorTable(PictureInfo *pinfo, int n) {
  for (int i = 0; i < n; i++) {
    pinfo->red[i] = static_cast<unsigned char>(nextByte());
    pinfo->green[i] = static_cast<unsigned char>(nextByte());
    pinfo->blue[i] = static_cast<unsigned char>(nextByte());
  }
}

static void addComment(PictureInfo *pinfo) {
  long start = g.pos, total = 0;
  for (;;) {
    int n = nextByte();
    if (n == 0) break;
    total += n;
    g.pos += n;
    if (g.pos > g.filesize) break;
  }
  // Beyond what the comment window shows, a comment is passed over.
  const long long had = pinfo->comment ? static_cast<long long>(strlen(pinfo->comment)) + 1 : 0;
  if (total <= 0 || had + total > PV_COMMENT_MAX) return;
  char *text = static_cast<char *>(malloc(static_cast<size_t>(total) + 1));
  if (!text) {
    GIFWarning("couldn't malloc space for comments\n");
    return;
  }
  long out = 0;
  for (long p = start;;) {
    int n = byteAt(p++);
    if (n == 0 || out >= total) break;
    for (int i = 0; i < n && out < total; i++) text[out++] = static_cast<char>(byteAt(p++));
  }
  text[out] = '\0';
  if (!pinfo->comment) {
    pinfo->comment = text;
    return;
  }
  size_t old = strlen(pinfo->comment);
  char *both = static_cast<char *>(malloc(old + 1 + static_cast<size_t>(out) + 1));
  if (!both) {
    GIFWarning("couldn't malloc space for comments\n");
    free(text);
    return;
  }
  memcpy(both, pinfo->comment, old);
  both[old] = '\n';
  memcpy(both + old + 1, text, static_cast<size_t>(out) + 1);
  free(pinfo->comment);
  free(text);
  pinfo->comment = both;
}

static void doExtension(PictureInfo *pinfo) {
  int label = nextByte();
  if (DEBUG) fprintf(stderr, "GIF extension type 0x%02x\n", label);
  switch (label) {
    case 0x52: {  // aspect
      int size = nextByte();
      if (size == 2) {
        int num = nextByte(), den = nextByte();
        normaspect = (num && den) ? static_cast<float>(num) / static_cast<float>(den) : 1.0f;
        if (DEBUG)
          fprintf(stderr, "GIF87 aspect extension: %d:%d = %f\n\n", num, den, static_cast<double>(normaspect));
      } else {
        g.pos += size;
      }
      skipBlocks();
      break;
    }
    case 0xfe:
      addComment(pinfo);
      break;
    case 0x01: {  // plain text
      if (DEBUG) SetISTR(0, "%s:  %s", g.base, "PlainText extension found in GIF file.  Ignored.");
      int size = nextByte();
      int tgx = nextWord(), tgy = nextWord(), tgw = nextWord(), tgh = nextWord();
      int cw = nextByte(), ch = nextByte(), fgc = nextByte(), bgc = nextByte();
      if (size > 12) g.pos += size - 12;
      if (DEBUG)
        fprintf(stderr, "PlainText: tgrid=%d,%d %dx%d  cell=%dx%d  col=%d,%d\n", tgx, tgy, tgw, tgh, cw,
                ch, fgc, bgc);
      for (;;) {
        int n = nextByte();
        if (n == 0) break;
        for (int i = 0; i < n; i++) {
          int c = nextByte();
          if (DEBUG) fputc(c, stderr);
        }
        if (g.pos > g.filesize) break;
      }
      if (DEBUG) fprintf(stderr, "\n\n");
      break;
    }
    case 0xf9:
      if (DEBUG) {
        SetISTR(0, "%s:  %s", g.base, "Graphic Control Extension in GIF file.  Ignored.");
        fprintf(stderr, "Graphic Control extension\n\n");
      }
      skipBlocks();
      break;
    case 0xff:
      if (DEBUG) fprintf(stderr, "Application extension\n\n");
      skipBlocks();
      break;
    default:
      if (DEBUG) {
        SetISTR(0, "%s:  Unknown extension 0x%02x in GIF file.  Ignored.", g.base, label);
        fprintf(stderr, "unknown GIF extension 0x%02x\n\n", label);
      }
      skipBlocks();
      break;
  }
}

// Codes are read least significant bit first. A code that starts inside the
// gathered data and runs past it sees zero bits, as an encoder's padding
// would; the caller stops once the offset has reached the end of the data.
static int ReadGIFCode() {
  long byte = static_cast<long>(g.bitOffset >> 3);
  unsigned long raw = 0;
  if (byte < g.rasterLen) raw = g.raster[byte];
  if (byte + 1 < g.rasterLen) raw |= static_cast<unsigned long>(g.raster[byte + 1]) << 8;
  if (g.codeSize >= 8 && byte + 2 < g.rasterLen) raw |= static_cast<unsigned long>(g.raster[byte + 2]) << 16;
  raw >>= (g.bitOffset & 7);
  g.bitOffset += static_cast<unsigned long>(g.codeSize);
  return static_cast<int>(raw & static_cast<unsigned long>(g.readMask));
}

static bool codesLeft() { return g.bitOffset < static_cast<unsigned long>(g.rasterLen) * 8; }

static void PutGIFPixel(int index) {
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  if (g.pass < 4 && g.yc < g.imageHeight)
    g.pic8[static_cast<long>(g.yc) * g.imageWidth + g.xc] = static_cast<unsigned char>(index);
  if (++g.xc < g.imageWidth) return;
  g.xc = 0;
  if (g.pass >= 4) return;
  g.yc += step[g.pass];
  // A pass whose first row lies beyond the picture is skipped at once, so a
  // picture of 1 to 4 rows takes its rows in the standard's order.
  while (g.yc >= g.imageHeight) {
    if (++g.pass >= 4) return;
    g.yc = start[g.pass];
  }
}

static void decode() {
  const long total = static_cast<long>(g.imageWidth) * g.imageHeight;
  long count = 0;
  auto put = [&](int index) {
    if (g.interlaced)
      PutGIFPixel(index);
    else
      g.pic8[count] = static_cast<unsigned char>(index);
    count++;
  };

  if (total == 0 || !codesLeft()) {
    g.pixelCount = 0;
    return;
  }
  int code = ReadGIFCode();
  int curCode = 0, oldCode = 0, finChar = 0;
  while (code != g.endCode && count < total) {
    if (code == g.clearCode) {
      g.codeSize = g.initCodeSize;
      g.maxCode = 1 << g.codeSize;
      g.readMask = g.maxCode - 1;
      g.freeCode = g.firstFree;
      if (!codesLeft()) break;
      code = ReadGIFCode();
      curCode = oldCode = code;
      finChar = code & g.bitMask;
      put(finChar);
    } else {
      if (g.freeCode >= GIF_TABLE) break;  // table full
      int inCode = code;
      curCode = code;
      int sp = 0;
      if (curCode >= g.freeCode) {
        curCode = oldCode;
        g.outStack[sp++] = static_cast<unsigned char>(finChar);
      }
      bool overflow = false;
      while (curCode > g.bitMask) {
        if (sp >= GIF_STACK - 1) {
          overflow = true;
          break;
        }
        g.outStack[sp++] = g.suffix[curCode];
        curCode = g.prefix[curCode];
      }
      if (overflow) break;
      finChar = curCode & g.bitMask;
      g.outStack[sp++] = static_cast<unsigned char>(finChar);
      // The string's first character is on top; a string that runs past the
      // picture's end keeps the pixels that still fit.
      while (sp > 0 && count < total) put(g.outStack[--sp]);
      g.prefix[g.freeCode] = static_cast<unsigned short>(oldCode);
      g.suffix[g.freeCode] = static_cast<unsigned char>(finChar);
      oldCode = inCode;
      g.freeCode++;
      if (g.freeCode >= g.maxCode && g.codeSize < 12) {
        g.codeSize++;
        g.maxCode *= 2;
        g.readMask = (1 << g.codeSize) - 1;
      }
    }
    if (count >= total || !codesLeft()) break;
    code = ReadGIFCode();
  }
  g.pixelCount = count;
}

// Pixels a file cut short never reaches show colour 0 rather than whatever
// the memory held: those after the last one stored, in the order the rows
// were stored (the interlace passes' order when interlaced).
static void clearUnreached() {
  const long w = g.imageWidth, h = g.imageHeight;
  long left = g.pixelCount;
  if (!g.interlaced) {
    memset(g.pic8 + left, 0, static_cast<size_t>(w * h - left));
    return;
  }
  static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; pass++)
    for (long y = start[pass]; y < h; y += step[pass]) {
      const long keep = left < w ? left : w;
      memset(g.pic8 + y * w + keep, 0, static_cast<size_t>(w - keep));
      left -= keep;
    }
}

static int ReadGIFImage(PictureInfo *pinfo) {
  g.pos += 4;  // left and top: not used
  g.imageWidth = nextWord();
  g.imageHeight = nextWord();
  int flags = nextByte();
  g.interlaced = (flags & 0x40) != 0;
  if (flags & 0x80)
    readColorTable(pinfo, 1 << ((flags & 7) + 1));
  else if (!g.hasGlobal && DEBUG)
    GIFWarning("No colormap in this GIF file.  Assuming EGA colors.");

  int c = nextByte();
  // Tables hold 4,096 codes of at most 12 bits: a minimum code size above 11
  // would start past them.
  if (c > 11) return GIFError(pinfo, "corrupt GIF file (LZW code size)");
  g.clearCode = 1 << c;
  g.endCode = g.clearCode + 1;
  g.firstFree = g.freeCode = g.clearCode + 2;
  g.codeSize = g.initCodeSize = c + 1;
  g.maxCode = 1 << g.codeSize;
  g.readMask = g.maxCode - 1;

  // Gather the sub-blocks where they lie, over their own size bytes: the
  // gathered data always end before the next block to read, and nothing
  // before that is read again. Only bytes inside the file are moved, so the
  // gathered data never exceed the file.
  g.raster = g.file + (g.pos < g.filesize ? g.pos : g.filesize);
  g.rasterLen = 0;
  for (;;) {
    int n = nextByte();
    if (n == 0) break;
    long avail = g.filesize - g.pos;
    long take = n < avail ? n : (avail > 0 ? avail : 0);
    if (take > 0) memmove(g.raster + g.rasterLen, g.file + g.pos, static_cast<size_t>(take));
    g.rasterLen += take;
    g.pos += n;
    if (g.pos > g.filesize) {
      if (DEBUG) GIFWarning("This GIF file seems to be truncated.  Winging it.");
      break;
    }
  }

  if (DEBUG)
    fprintf(stderr, "pv: LoadGIF() - picture is %dx%d, %d bits, %sinterlaced\n", g.imageWidth, g.imageHeight,
            g.bitsPerPixel, g.interlaced ? "" : "non-");

  long long npix = static_cast<long long>(g.imageWidth) * g.imageHeight;
  if (npix > pvLimits.maxPixels) return GIFError(pinfo, "couldn't malloc 'pic8'");
  // The picture against its data: a code takes three bits at least and
  // gives at most 4,096 pixels.
  if (!PVfileHolds(g.rasterLen, PVrunLeast(npix, 3, 8 * 4096), npix))
    return GIFError(pinfo, "GIF file too short for its picture size");
  // Pixels the data never reach are cleared after decoding.
  g.pic8 = PVallocPixelsUnset(npix > 0 ? static_cast<size_t>(npix) : 1);
  if (!g.pic8) return GIFError(pinfo, "couldn't malloc 'pic8'");

  g.bitOffset = 0;
  g.xc = g.yc = g.pass = 0;
  // A corrupt stream can use codes it never defined: they read as empty
  // entries, not as what an earlier file left.
  memset(g.prefix, 0, sizeof g.prefix);
  memset(g.suffix, 0, sizeof g.suffix);
  decode();
  if (g.pixelCount < npix) {
    clearUnreached();
    if (DEBUG) GIFWarning("This GIF file seems to be truncated.  Winging it.");
  }

  if (g.fp) fclose(g.fp);
  g.fp = nullptr;
  pinfo->pixels = g.pic8;
  g.pic8 = nullptr;
  pinfo->width = pinfo->normw = g.imageWidth;
  pinfo->height = pinfo->normh = g.imageHeight;
  pinfo->type = PIC8;
  pinfo->saveFormat = PVS_GIF;
  pinfo->colorType = PV_FULLCOLOR;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "GIF%s, %d bit%s per pixel, %sinterlaced.  (%ld bytes)",
           g.version ? "89" : "87", g.bitsPerPixel, g.bitsPerPixel == 1 ? "" : "s",
           g.interlaced ? "" : "non-", g.filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d GIF%s.", g.imageWidth, g.imageHeight,
           g.version ? "89" : "87");
  return 1;
}

// Skips an image after the first: descriptor, local table, code size, data.
static void skipImage() {
  g.pos += 8;
  int flags = nextByte();
  if (flags & 0x80) g.pos += 3L * (1 << ((flags & 7) + 1));
  g.pos++;  // code size
  skipBlocks();
}

int LoadGIF(const char *path, PictureInfo *pinfo) {
  g.pixelCount = 0;
  g.pass = g.yc = g.xc = 0;
  g.bitOffset = 0;
  g.file = g.raster = g.pic8 = nullptr;
  g.fp = nullptr;
  g.version = 0;
  g.gotImage = 0;
  g.pos = 0;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  g.base = BaseName(path);

  g.fp = pv_fopen(path, "r");
  if (!g.fp) return GIFError(pinfo, "can't open file");
  if (fseek(g.fp, 0L, SEEK_END) != 0) return GIFError(pinfo, "GIF data read failed");
  g.filesize = ftell(g.fp);
  if (g.filesize < 0 || fseek(g.fp, 0L, SEEK_SET) != 0) return GIFError(pinfo, "GIF data read failed");
  if (g.filesize > pvLimits.maxFileBytes) return GIFError(pinfo, "not enough memory to read gif file");

  // The whole file is read over the buffer; the 256 bytes after it read
  // as zeros.
  g.file = PVallocPixelsUnset(static_cast<size_t>(g.filesize) + 256);
  if (!g.file) return GIFError(pinfo, "not enough memory to read gif file");
  memset(g.file + g.filesize, 0, 256);
  if (g.filesize > 0 && fread(g.file, static_cast<size_t>(g.filesize), 1, g.fp) != 1)
    return GIFError(pinfo, "GIF data read failed");

  if (g.filesize >= 6 && !memcmp(g.file, "GIF87a", 6))
    g.version = 0;
  else if (g.filesize >= 6 && !memcmp(g.file, "GIF89a", 6))
    g.version = 1;
  else
    return GIFError(pinfo, "not a GIF file");

  g.pos = 6;
  nextWord();  // screen width: not used
  nextWord();  // screen height
  int flags = nextByte();
  nextByte();  // background index
  int aspect = nextByte();
  if (aspect) {
    if (!g.version) return GIFError(pinfo, "corrupt GIF file (screen descriptor)");
    normaspect = static_cast<float>(aspect + 15) / 64.0f;
    if (DEBUG) fprintf(stderr, "GIF89 aspect = %f\n", static_cast<double>(normaspect));
  }
  g.hasGlobal = (flags & 0x80) != 0;
  g.bitsPerPixel = (flags & 7) + 1;
  g.colorTableSize = 1 << g.bitsPerPixel;
  g.bitMask = g.colorTableSize - 1;
  numcols = g.colorTableSize;

  if (g.hasGlobal) {
    readColorTable(pinfo, g.colorTableSize);
  } else {
    for (int i = 0; i < 256; i++) {
      pinfo->red[i] = egaPalette[i & 15][0];
      pinfo->green[i] = egaPalette[i & 15][1];
      pinfo->blue[i] = egaPalette[i & 15][2];
    }
  }

  for (;;) {
    if (DEBUG) fprintf(stderr, "LoadGIF: ");
    long at = g.pos;
    int block = nextByte();
    if (block == 0x21) {
      doExtension(pinfo);
    } else if (block == 0x2c) {
      if (DEBUG) fprintf(stderr, "imagesep (got=%d)  ", g.gotImage);
      if (!g.gotImage) {
        if (DEBUG) fprintf(stderr, "  at start: offset=0x%lx\n", g.pos);
        if (!ReadGIFImage(pinfo)) return 0;  // GIFError has cleaned up
        g.gotImage = 1;
        if (DEBUG) fprintf(stderr, "  at end:   dataptr=0x%lx\n", g.pos);
      } else {
        skipImage();
      }
    } else if (block == 0x3b) {
      if (DEBUG) fprintf(stderr, "trailer");
      break;
    } else {
      if (DEBUG) fprintf(stderr, "block type 0x%02x  ", block);
      if (at >= g.filesize) break;  // no trailer
      char text[80];
      snprintf(text, sizeof text, "Unknown block type (0x%02x) at offset 0x%lx", block, at);
      if (!g.gotImage) return GIFError(pinfo, text);
      GIFWarning(text);
      break;
    }
    if (DEBUG) fprintf(stderr, "\n");
  }

  if (g.fp) fclose(g.fp);
  g.fp = nullptr;
  free(g.file);
  g.file = g.raster = nullptr;
  if (!g.gotImage) return GIFError(pinfo, "no image data found in GIF file");
  return 1;
}
