// PBM, PGM and PPM reader ("P1" to "P6"): one header parser for the three
// formats, driven by a small record per magic number.
//
// Bitmaps become 8-bit pictures with a white/black map, greymaps 8-bit
// pictures with a grey ramp, pixmaps 24-bit pictures. Samples of maxval 256
// and above are two bytes, most significant first, as every writer of the
// format stores them; maxval is at most 65535.
#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/formats/pvinput.h"
#include "lib/Pv/formats/pvsize.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct PbmKind {
  const char *name;  // "PBM", "PGM", "PPM"
  int kind;          // 0 bitmap, 1 greymap, 2 pixmap
  int raw;
};

// Indexed by the magic digit minus 1.
const PbmKind kinds[6] = {
    {"PBM", 0, 0}, {"PGM", 1, 0}, {"PPM", 2, 0}, {"PBM", 0, 1}, {"PGM", 1, 1}, {"PPM", 2, 1},
};

// Numbers in a header or in ASCII data saturate here: any larger value is
// refused by the size check anyway, and the sum must not overflow an int.
constexpr long NUMBER_CAP = 1L << 30;
// Characters of one comment line that are kept.
constexpr int COMMENT_KEEP = 250;
// The largest maxval of the format: samples are at most two bytes.
constexpr int MAXVAL_MAX = 65535;

struct PbmState {
  int garbage = 0;
  long samples = 0;
  const char *base = "";
  long filesize = 0;
  size_t commentLen = 0, commentCap = 0;
};

PbmState st;

void note(const char *text) { PVreaderNote(st.base, text); }

// Appends one comment line (and its line feed) to the record's comment.
void addComment(PictureInfo *pinfo, const char *line, size_t n) {
  size_t need = st.commentLen + n + 2;
  if (need > st.commentCap) {
    size_t cap = st.commentCap ? st.commentCap : 256;
    while (cap < need) cap *= 2;
    char *p = static_cast<char *>(realloc(pinfo->comment, cap));
    if (!p) {
      // The comment is dropped; the picture still loads.
      FatalError(pinfo->comment ? "realloc failure in pvpbm getint" : "malloc failure in pvpbm getint");
      free(pinfo->comment);
      pinfo->comment = nullptr;
      st.commentLen = st.commentCap = 0;
      return;
    }
    pinfo->comment = p;
    st.commentCap = cap;
  }
  memcpy(pinfo->comment + st.commentLen, line, n);
  st.commentLen += n;
  pinfo->comment[st.commentLen++] = '\n';
  pinfo->comment[st.commentLen] = '\0';
}

// Reads the rest of a comment line after its "#". `dropBlank`: the number
// reader drops the line's first blank.
void readComment(FILE *fp, PictureInfo *pinfo, bool dropBlank) {
  char line[COMMENT_KEEP];
  size_t n = 0;
  bool dropped = !dropBlank;
  int c;
  while ((c = getc_unlocked(fp)) != EOF && c != '\n') {
    if (c == ' ' && !dropped) {
      dropped = true;
      continue;
    }
    if (n < sizeof line) line[n++] = static_cast<char>(c);
  }
  addComment(pinfo, line, n);
}

bool isSeparator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

int getint(FILE *fp, PictureInfo *pinfo) {
  int c;
  for (;;) {
    c = getc_unlocked(fp);
    if (c == EOF) return 0;
    if (c == '#') {
      readComment(fp, pinfo, true);
      continue;
    }
    if (isSeparator(c)) continue;
    if (c >= '0' && c <= '9') break;
    st.garbage = 1;
  }
  long v = 0;
  while (c >= '0' && c <= '9') {
    if (v < NUMBER_CAP) v = v * 10 + (c - '0');
    if (v > NUMBER_CAP) v = NUMBER_CAP;
    c = getc_unlocked(fp);
  }
  if (c != EOF) st.samples++;
  return static_cast<int>(v);
}

int getbit(FILE *fp, PictureInfo *pinfo) {
  for (;;) {
    int c = getc_unlocked(fp);
    if (c == EOF) return 0;
    if (c == '#') {
      readComment(fp, pinfo, false);
      continue;
    }
    if (isSeparator(c)) continue;
    if (c == '0' || c == '1') {
      st.samples++;
      return c - '0';
    }
    st.garbage = 1;
  }
}

// Two bytes, most significant first; 0 and not counted when either is
// missing.
int getshort(FILE *fp) {
  int hi = getc_unlocked(fp);
  int lo = getc_unlocked(fp);
  if (lo == EOF || hi == EOF) return 0;
  st.samples++;
  return (hi << 8) | lo;
}

int reduceMaxval(int maxval, int *shift) {
  *shift = 0;
  while (maxval >= 256) {
    maxval >>= 1;
    (*shift)++;
  }
  return maxval;
}

void describe(PictureInfo *pinfo, const PbmKind &k) {
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "%s, %s format.  (%ld bytes)", k.name,
           k.raw ? "raw" : "ascii", st.filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d %s.", pinfo->width, pinfo->height, k.name);
}

// The first `got` bytes of a raw bitmap row of w pixels as w pixels of 0
// and 1 (as many as they hold): each byte gives its eight pixels through a
// table, the last one only those inside the row.
void spreadBits(const unsigned char *bytes, size_t got, int w, unsigned char *row) {
  static unsigned char spread[256][8];
  if (!spread[1][7])
    for (int c = 0; c < 256; c++)
      for (int b = 0; b < 8; b++) spread[c][b] = static_cast<unsigned char>((c >> (7 - b)) & 1);
  const size_t full = std::min(got, static_cast<size_t>(w) / 8);
  for (size_t i = 0; i < full; i++) memcpy(row + 8 * i, spread[bytes[i]], 8);
  if (got > full) memcpy(row + 8 * full, spread[bytes[full]], static_cast<size_t>(w) - 8 * full);
}

int readBitmap(FILE *fp, PictureInfo *pinfo, const PbmKind &k) {
  int w = pinfo->width, h = pinfo->height;
  unsigned char *pix = PVallocPixels(static_cast<size_t>(w) * h);
  if (!pix) {
    note("couldn't malloc 'pic8'");
    return 0;
  }
  pinfo->pixels = pix;
  pinfo->type = PIC8;
  pinfo->colorType = PV_BWDITHER;
  describe(pinfo, k);
  pinfo->red[0] = pinfo->green[0] = pinfo->blue[0] = 255;
  pinfo->red[1] = pinfo->green[1] = pinfo->blue[1] = 0;

  if (w == 0 || h == 0) return 1;  // nothing to read; the pipeline refuses the size

  if (k.raw) {
    std::vector<unsigned char> bytes((static_cast<size_t>(w) + 7) / 8);
    bool truncated = false;
    for (int y = 0; y < h && !truncated; y++) {
      if ((y & 15) == 0) WaitCursor();
      const size_t got = fread(bytes.data(), 1, bytes.size(), fp);
      truncated = got < bytes.size();
      spreadBits(bytes.data(), got, w, pix + static_cast<size_t>(y) * w);
    }
    if (truncated) note("File appears to be truncated.");
    return 1;
  }

  st.samples = 0;
  long total = static_cast<long>(w) * h;
  for (long i = 0; i < total && !feof(fp); i++) {  // past the end: 0, as the buffer holds
    if (w && (i % w) == 0 && ((i / w) & 63) == 0) WaitCursor();
    pix[i] = static_cast<unsigned char>(getbit(fp, pinfo));
  }
  if (st.samples != total) note("File appears to be truncated.");
  if (st.garbage) {
    note("Garbage characters in image data.");
    return 0;
  }
  return 1;
}

// Reads `count` samples of greymap or pixmap data into `dst`.
void readSamples(FILE *fp, PictureInfo *pinfo, const PbmKind &k, unsigned char *dst, long count, int maxval,
                 int shift) {
  st.samples = 0;
  if (k.raw && maxval < 256) {
    // A block at a time, serving the user's escape between blocks; an
    // escaped read ends as a short file does.
    constexpr long BLOCK = 1L << 20;
    while (st.samples < count) {
      const long want = std::min(BLOCK, count - st.samples);
      const auto got = static_cast<long>(fread(dst + st.samples, 1, static_cast<size_t>(want), fp));
      st.samples += got;
      if (got < want || PVloadEscaped(static_cast<size_t>(got))) break;
    }
    memset(dst + st.samples, 0, static_cast<size_t>(count - st.samples));  // what the file does not hold
    return;
  }
  // At the end of the file every further sample would read as an uncounted
  // 0, which the buffer already holds: stop there, so a short file that
  // declares a large picture does not spin through it.
  for (long i = 0; i < count && !feof(fp); i++) {
    int v = k.raw ? getshort(fp) : getint(fp, pinfo);
    dst[i] = static_cast<unsigned char>(v >> shift);
  }
}

// The picture's buffer: raw bytes are read over it whole (readSamples
// clears what the file does not hold), the other forms fill it sample by
// sample over zeros.
unsigned char *samplesBuffer(size_t n, const PbmKind &k, int maxval) {
  return k.raw && maxval < 256 ? PVallocPixelsUnset(n) : PVallocPixels(n);
}

bool checkSamples(long expected) {
  if (st.samples != expected) note("File appears to be truncated.");
  if (st.garbage) {
    note("Garbage characters in image data.");
    return false;
  }
  return true;
}

int readGreymap(FILE *fp, PictureInfo *pinfo, const PbmKind &k, int maxval) {
  long total = static_cast<long>(pinfo->width) * pinfo->height;
  unsigned char *pix = samplesBuffer(static_cast<size_t>(total), k, maxval);
  if (!pix) {
    note("couldn't malloc 'pic8'");
    return 0;
  }
  pinfo->pixels = pix;
  pinfo->type = PIC8;
  pinfo->colorType = PV_GREYSCALE;
  describe(pinfo, k);

  int shift;
  int reduced = reduceMaxval(maxval, &shift);
  for (int i = 0; i <= reduced; i++)
    pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>((i * 255) / reduced);

  WaitCursor();
  readSamples(fp, pinfo, k, pix, total, maxval, shift);
  return checkSamples(total) ? 1 : 0;
}

int readPixmap(FILE *fp, PictureInfo *pinfo, const PbmKind &k, int maxval) {
  long total = static_cast<long>(pinfo->width) * pinfo->height * 3;
  unsigned char *pix = samplesBuffer(static_cast<size_t>(total), k, maxval);
  if (!pix) {
    FatalError("couldn't malloc 'pic24'");
    return 0;
  }
  pinfo->pixels = pix;
  pinfo->type = PIC24;
  pinfo->colorType = PV_FULLCOLOR;
  describe(pinfo, k);

  int shift;
  int reduced = reduceMaxval(maxval, &shift);
  WaitCursor();
  readSamples(fp, pinfo, k, pix, total, maxval, shift);
  if (!checkSamples(total)) return 0;

  if (reduced != 255) {
    unsigned char scale[256] = {};
    for (int v = 0; v <= reduced; v++) scale[v] = static_cast<unsigned char>((v * 255) / reduced);
    for (long i = 0; i < total; i++) pix[i] = scale[pix[i]];
  }
  return 1;
}

}  // namespace

int LoadPBM(const char *path, PictureInfo *pinfo) {
  st = PbmState();
  st.base = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) {
    note("can't open file");
    return 0;
  }
  st.filesize = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) st.filesize = ftell(fp);
  fseek(fp, 0L, SEEK_SET);

  int c0 = getc_unlocked(fp), c1 = getc_unlocked(fp);
  if (c0 != 'P' || c1 < '1' || c1 > '6') {
    note("unknown format");
    fclose(fp);
    return 0;
  }
  const PbmKind &k = kinds[c1 - '1'];

  int w = getint(fp, pinfo);
  int h = getint(fp, pinfo);
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  int maxval = 1;
  if (k.kind != 0) {
    maxval = getint(fp, pinfo);
    if (maxval == 0) st.garbage = 1;
  }
  if (st.garbage) {
    fclose(fp);
    free(pinfo->comment);
    pinfo->comment = nullptr;
    note("Garbage characters in header.");
    return 0;
  }
  if (maxval > MAXVAL_MAX) {
    fclose(fp);
    free(pinfo->comment);
    pinfo->comment = nullptr;
    note("Bad maxval in header.");
    return 0;
  }
  // Refused before anything is allocated: see PvLimits.
  if (static_cast<long long>(w) * h > pvLimits.maxPixels) {
    fclose(fp);
    free(pinfo->comment);
    pinfo->comment = nullptr;
    note("Picture too large.");
    return 0;
  }
  // The data the file holds against what the header claims. Raw bitmaps
  // take a byte per 8 pixels of each row, raw greymaps and pixmaps one or
  // two bytes per sample; ASCII data takes at least a character per sample.
  {
    long long npix = static_cast<long long>(w) * h;
    long long samples = k.kind == 2 ? npix * 3 : npix;
    long long least = samples;
    if (k.raw && k.kind == 0) least = (static_cast<long long>(w) + 7) / 8 * h;
    else if (k.raw && maxval >= 256) least = samples * 2;
    long here = ftell(fp);
    if (!PVfileHolds(here < 0 ? 0 : st.filesize - here, least, samples)) {
      fclose(fp);
      free(pinfo->comment);
      pinfo->comment = nullptr;
      note("File too short for its picture size.");
      return 0;
    }
  }
  pinfo->saveFormat = k.raw ? PVS_PBMRAW : PVS_PBMASCII;

  int ok;
  if (k.kind == 0)
    ok = readBitmap(fp, pinfo, k);
  else if (k.kind == 1)
    ok = readGreymap(fp, pinfo, k, maxval);
  else
    ok = readPixmap(fp, pinfo, k, maxval);

  fclose(fp);
  if (!ok) {
    free(pinfo->pixels);
    free(pinfo->comment);
    pinfo->pixels = nullptr;
    pinfo->comment = nullptr;
    return 0;
  }
  return 1;
}

PvPnmRows::~PvPnmRows() {
  if (fp_) fclose(fp_);
}

bool PvPnmRows::open(const char *path) {
  st = PbmState();
  st.base = BaseName(path);
  fp_ = pv_fopen(path, "r");
  if (!fp_) return false;
  struct stat sb;
  if (fstat(fileno(fp_), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
  const int c0 = getc_unlocked(fp_), c1 = getc_unlocked(fp_);
  if (c0 != 'P' || c1 < '4' || c1 > '6') return false;
  // The header read exactly as LoadPBM reads it; its comments are dropped.
  PictureInfo scratch;
  memset(&scratch, 0, sizeof scratch);
  const int w = getint(fp_, &scratch), h = getint(fp_, &scratch);
  const int maxval = c1 == '4' ? 1 : getint(fp_, &scratch);
  free(scratch.comment);
  // Two-byte samples, and whatever LoadPBM refuses, go the ordinary road.
  if (st.garbage || w < 1 || h < 1 || maxval < 1 || maxval > 255) return false;
  if (static_cast<long long>(w) * h > pvLimits.maxPixels) return false;
  const long here = ftell(fp_);
  if (here < 0) return false;
  magic_ = c1;
  width = w;
  height = h;
  fileRow_ = c1 == '4' ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * (c1 == '6' ? 3 : 1);
  pixelRow_ = static_cast<size_t>(w) * (c1 == '6' ? 3 : 1);
  // A file that does not hold every row is filled up by LoadPBM, with a
  // warning: that road tells it.
  data_ = here;
  if (static_cast<long long>(sb.st_size) - data_ < static_cast<long long>(fileRow_) * h) return false;
  if (c1 == '6') {
    type = PIC24;
    scaled_ = maxval != 255;
    for (int v = 0; v <= maxval; v++) scale_[v] = static_cast<byte>((v * 255) / maxval);
  } else {
    type = PIC8;
    if (c1 == '4') {
      red[0] = green[0] = blue[0] = 255;
    } else {
      for (int i = 0; i <= maxval; i++) red[i] = green[i] = blue[i] = static_cast<byte>((i * 255) / maxval);
    }
  }
  // Blocks of some 128 KiB of rows; a single row however long.
  blockRows_ = static_cast<int>(
      std::clamp<size_t>((size_t{1} << 17) / std::max(fileRow_, pixelRow_), 1, static_cast<size_t>(h)));
  raw_.reset(new (std::nothrow) byte[static_cast<size_t>(blockRows_) * fileRow_]);
  if (c1 == '4') spread_.reset(new (std::nothrow) byte[static_cast<size_t>(blockRows_) * pixelRow_]);
  return raw_ && (c1 != '4' || spread_);
}

bool PvPnmRows::readAt(long long at, byte *to, size_t n) {
  while (n > 0) {
    const ssize_t got = pread(fileno(fp_), to, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // the file shrank under us
    to += got;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Reads the block holding row y: the rows from y on, or up to y when the
// reading goes backwards or starts at the last row.
bool PvPnmRows::load(int y) {
  const bool back = (count_ > 0 && y < first_) || y == height - 1;
  const int start = back ? std::max(0, y - blockRows_ + 1) : y;
  const int n = std::min(blockRows_, height - start);
  count_ = 0;
  if (!readAt(data_ + static_cast<long long>(start) * static_cast<long long>(fileRow_), raw_.get(),
              static_cast<size_t>(n) * fileRow_))
    return false;
  if (magic_ == '4') {
    for (int i = 0; i < n; i++)
      spreadBits(raw_.get() + i * fileRow_, fileRow_, width, spread_.get() + i * pixelRow_);
  } else if (scaled_) {
    byte *p = raw_.get();
    for (size_t i = 0, all = static_cast<size_t>(n) * fileRow_; i < all; i++) p[i] = scale_[p[i]];
  }
  first_ = start;
  count_ = n;
  return true;
}

const byte *PvPnmRows::row(int y) {
  if (!fp_ || y < 0 || y >= height) return nullptr;
  if ((count_ == 0 || y < first_ || y >= first_ + count_) && !load(y)) return nullptr;
  return (magic_ == '4' ? spread_.get() : raw_.get()) + static_cast<size_t>(y - first_) * pixelRow_;
}

bool PvPnmRows::rgb(int y, int x, int n, byte *out) {
  // Pixmap bytes are the pixels: read straight to where they go.
  if (magic_ == '6' && !scaled_ && y >= 0 && y < height && (count_ == 0 || y < first_ || y >= first_ + count_))
    return readAt(data_ + static_cast<long long>(y) * static_cast<long long>(fileRow_) + 3LL * x, out,
                  3 * static_cast<size_t>(n));
  return PvPicRows::rgb(y, x, n, out);
}
