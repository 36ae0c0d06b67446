// Utah RLE reader: a little-endian header (magic 0x52 0xcc), background
// values, an optional colour map of 16-bit entries and comment, then
// scan-line opcodes with per-channel byte and run data, rows counted from the
// bottom. One channel gives an 8-bit picture (greyscale, or pseudo-colour
// through the file's map), three or more a 24-bit one.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

enum { OP_SKIPLINES = 1, OP_SETCOLOR = 2, OP_SKIPPIXELS = 3, OP_BYTEDATA = 5, OP_RUNDATA = 6, OP_EOF = 7 };
constexpr int OP_LONG = 0x40;
constexpr int H_CLEARFIRST = 1, H_NO_BACKGROUND = 2, H_ALPHA = 4, H_COMMENT = 8;
constexpr int RLE_HEADER = 15;

struct RleState {
  const char *base = "";
  long filesize = 0;
  int xpos = 0, ypos = 0, width = 0, height = 0;
  int flags = 0, ncolors = 0, pixelbits = 0, ncmap = 0, cmaplen = 0;
  unsigned char bg[256] = {};
  // The map keeps 256 entries a channel; a longer map's surplus is read
  // and dropped.
  unsigned char cmap[3][256] = {};
  long long maplen = 0;
};

RleState st;

void note(const char *text) { PVreaderNote(st.base, text); }

int get16(FILE *fp) {
  int lo = getc_unlocked(fp);
  int hi = getc_unlocked(fp);
  return (lo & 0xff) | ((hi & 0xff) << 8);
}

// An opcode's operand: the next byte, or (long form) a skipped byte and a
// 16-bit number.
long operand(FILE *fp, int op) {
  if (op & OP_LONG) {
    getc_unlocked(fp);
    return get16(fp);
  }
  return getc_unlocked(fp) & 0xff;
}

// Decodes the scan lines into `pic` up to the end-of-image opcode or the
// end of the file. Positions are kept wide: skips add up without limit, and
// whatever lies outside the picture is read and dropped.
void decode(FILE *fp, unsigned char *pic, int w, int h, int nchan) {
  const int stride = nchan == 1 ? 1 : 3;
  const int shown = nchan < 3 ? nchan : 3;
  long long row = 0, col = 0;
  int chan = 0;
  long skips = 0;
  auto target = [&](long long c) -> unsigned char * {
    if (chan >= shown || row >= h || c >= w) return nullptr;
    return pic + (static_cast<std::size_t>(h - 1 - row) * w + static_cast<std::size_t>(c)) * stride + chan;
  };
  for (;;) {
    int op = getc_unlocked(fp);
    if (op == EOF) return;
    switch (op & 0x3f) {
      case OP_SKIPLINES:
        row += operand(fp, op);
        col = 0;
        if ((++skips & 127) == 0) WaitCursor();
        break;
      case OP_SETCOLOR:
        chan = getc_unlocked(fp) & 0xff;
        col = 0;
        break;
      case OP_SKIPPIXELS:
        col += operand(fp, op);
        break;
      case OP_BYTEDATA: {
        long n = operand(fp, op) + 1;
        unsigned char *p = target(col);
        long inside = p ? static_cast<long>(w - col < n ? w - col : n) : 0;
        for (long i = 0; i < n; i++) {
          int c = getc_unlocked(fp);
          if (c == EOF) return;
          if (i < inside) p[i * stride] = static_cast<unsigned char>(c);
        }
        if (n & 1) getc_unlocked(fp);
        col += n;
        break;
      }
      case OP_RUNDATA: {
        long n = operand(fp, op) + 1;
        int v = getc_unlocked(fp);
        getc_unlocked(fp);
        if (v == EOF) return;
        unsigned char *p = target(col);
        long inside = p ? static_cast<long>(w - col < n ? w - col : n) : 0;
        for (long i = 0; i < inside; i++) p[i * stride] = static_cast<unsigned char>(v);
        col += n;
        break;
      }
      case OP_EOF:
        return;
      default:
        break;  // no operand
    }
  }
}

int fail(FILE *fp, PictureInfo *pinfo, const char *text) {
  note(text);
  if (fp) fclose(fp);
  free(pinfo->comment);
  pinfo->comment = nullptr;
  return 0;
}

}  // namespace

int LoadRLE(const char *path, PictureInfo *pinfo) {
  st = RleState();
  st.base = BaseName(path);
  pinfo->type = PIC8;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return fail(nullptr, pinfo, "unable to open file");
  if (fseek(fp, 0L, SEEK_END) == 0) st.filesize = ftell(fp);
  fseek(fp, 0L, SEEK_SET);

  int m0 = getc_unlocked(fp), m1 = getc_unlocked(fp);
  if (m0 != 0x52 || m1 != 0xcc) return fail(fp, pinfo, "unrecognized magic number");

  st.xpos = get16(fp);
  st.ypos = get16(fp);
  st.width = get16(fp);
  st.height = get16(fp);
  st.flags = getc_unlocked(fp) & 0xff;
  st.ncolors = getc_unlocked(fp) & 0xff;
  st.pixelbits = getc_unlocked(fp) & 0xff;
  st.ncmap = getc_unlocked(fp) & 0xff;
  st.cmaplen = getc_unlocked(fp) & 0xff;
  if (DEBUG) {
    fprintf(stderr, "RLE: %dx%d image at %d,%d\n", st.width, st.height, st.xpos, st.ypos);
    fprintf(stderr, "flags: 0x%02x  (%s%s%s%s)\n", st.flags, (st.flags & H_CLEARFIRST) ? "CLEARFIRST " : "",
            (st.flags & H_NO_BACKGROUND) ? "NO_BG " : "", (st.flags & H_ALPHA) ? "ALPHA " : "",
            (st.flags & H_COMMENT) ? "COMMENT" : "");
  }

  // A map the file cannot hold is not walked: it ends in the header.
  bool mapFits = st.ncmap == 0 || (st.cmaplen < 32 && static_cast<long long>(st.ncmap) * (2LL << st.cmaplen) <=
                                                         st.filesize - RLE_HEADER);
  st.maplen = st.cmaplen < 32 ? 1LL << st.cmaplen : 0;
  if (DEBUG)
    fprintf(stderr, "%d bands, %d pixelbits, %d cmap bands, %lld cmap entries\n", st.ncolors, st.pixelbits,
            st.ncmap, st.maplen);

  if (!(st.flags & H_NO_BACKGROUND)) {
    for (int i = 0; i < st.ncolors; i++) st.bg[i] = static_cast<unsigned char>(getc_unlocked(fp));
    if (DEBUG) {
      fprintf(stderr, "background value: ");
      for (int i = 0; i < st.ncolors; i++) fprintf(stderr, "0x%02x ", st.bg[i]);
      fprintf(stderr, "\n");
    }
  } else {
    getc_unlocked(fp);
  }
  if ((st.ncolors & 1) == 0) getc_unlocked(fp);

  if (mapFits) {
    for (int c = 0; c < st.ncmap && !feof(fp); c++)
      for (long long i = 0; i < st.maplen && !feof(fp); i++) {
        int v = get16(fp);
        if (c < 3 && i < 256) st.cmap[c][i] = static_cast<unsigned char>(v >> 8);
      }
    if (DEBUG) {
      if (st.ncmap) {
        fprintf(stderr, "Colormap:\n");
        for (long long i = 0; i < st.maplen && i < 256; i++) {
          fprintf(stderr, "(");
          for (int c = 0; c < st.ncmap && c < 3; c++) fprintf(stderr, "%02x ", st.cmap[c][i]);
          fprintf(stderr, ")  ");
        }
        fprintf(stderr, "\n\n");
      } else {
        fprintf(stderr, "No colormap\n");
      }
    }
  }

  if (st.flags & H_COMMENT) {
    int len = get16(fp);
    if (len) {
      char *text = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
      int n = 0;
      for (int i = 0; i < len; i++) {
        int c = getc_unlocked(fp);
        if (c == EOF) break;
        if (text) text[n++] = c ? static_cast<char>(c) : '\n';
      }
      if (text) {
        text[n] = '\0';
        pinfo->comment = text;
      }
      if (len & 1) getc_unlocked(fp);
      if (DEBUG && text) fprintf(stderr, "Comment: (%d bytes) '%s'\n\n", len, text);
    }
  }

  if (!mapFits || feof(fp) || ferror(fp)) return fail(fp, pinfo, "EOF reached in RLE header.\n");

  const char *bad = nullptr;
  if (st.ncolors == 0 || st.ncolors == 2) bad = "Unsupt. # of channels in RLE file.\n";
  if (st.pixelbits != 8) bad = "Only 8-bit pixels supported in RLE files.\n";
  if (st.ncmap != 0 && st.ncmap != 1 && st.ncmap != 3 && st.ncmap != st.ncolors)
    bad = "Invalid # of colormap channels in RLE file.\n";
  if (st.width < 1 || st.height < 1) bad = "Bogus size in RLE header.\n";
  if (bad) return fail(fp, pinfo, bad);

  const int w = st.width, h = st.height, nchan = st.ncolors;
  // Refused before allocating: see PvLimits.
  if (static_cast<long long>(w) * h > pvLimits.maxPixels) return fail(fp, pinfo, "unable to allocate image data.\n");
  const size_t npix = static_cast<size_t>(w) * h;
  const size_t bytes = nchan == 1 ? npix : npix * 3;
  // The scan lines the file holds against the picture: the longest run, a
  // long run opcode of six bytes, gives 65,536 values of one channel (skips
  // and the background may cover more, but no writer leans on them for a
  // picture many times its file).
  {
    long here = ftell(fp);
    if (!PVfileHolds(here < 0 ? 0 : st.filesize - here, PVrunLeast(static_cast<long long>(bytes), 6, 65536),
                     static_cast<long long>(bytes)))
      return fail(fp, pinfo, "RLE file too short for its picture size.\n");
  }
  unsigned char *pic = PVallocPixels(bytes);
  if (!pic) return fail(fp, pinfo, "unable to allocate image data.\n");

  if ((st.flags & H_CLEARFIRST) && !(st.flags & H_NO_BACKGROUND)) {
    if (nchan == 1) {
      memset(pic, st.bg[0], npix);
    } else {
      for (size_t i = 0; i < npix; i++) memcpy(pic + 3 * i, st.bg, 3);
    }
  }

  decode(fp, pic, w, h, nchan);
  if (feof(fp) || ferror(fp)) note("RLE file appears to be truncated.");
  fclose(fp);

  const long long mask = st.maplen - 1;
  if (st.ncmap == 1) {
    for (size_t i = 0; i < bytes; i++) pic[i] = st.cmap[0][pic[i] & mask];
  } else if (st.ncmap >= 3 && nchan >= 3) {
    for (size_t i = 0; i < bytes; i += 3) {
      pic[i] = st.cmap[0][pic[i] & mask];
      pic[i + 1] = st.cmap[1][pic[i + 1] & mask];
      pic[i + 2] = st.cmap[2][pic[i + 2] & mask];
    }
  }

  pinfo->pixels = pic;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->saveFormat = PVS_NONE;
  if (nchan == 1) {
    pinfo->type = PIC8;
    bool grey = st.ncmap <= 1;
    pinfo->colorType = grey ? PV_GREYSCALE : PV_FULLCOLOR;
    for (int i = 0; i < 256; i++) {
      pinfo->red[i] = grey ? static_cast<unsigned char>(i) : st.cmap[0][i];
      pinfo->green[i] = grey ? static_cast<unsigned char>(i) : st.cmap[1][i];
      pinfo->blue[i] = grey ? static_cast<unsigned char>(i) : st.cmap[2][i];
    }
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "%s RLE.  (%ld bytes)", grey ? "Greyscale" : "PseudoColor",
             st.filesize);
  } else {
    pinfo->type = PIC24;
    pinfo->colorType = PV_FULLCOLOR;
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "TrueColor RLE.  (%ld bytes)", st.filesize);
  }
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d RLE.", w, h);
  return 1;
}
