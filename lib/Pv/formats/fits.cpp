// FITS reader: 2880-byte blocks, a header of 80-character cards, then
// big-endian integers or IEEE floating point, scaled so that the smallest
// sample is 0 and the largest 255. A three-dimensional image shows its
// first plane and leaves every plane as a page file of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"
#include "lib/savefile.h"

namespace {

constexpr int BLOCKSIZE = 2880;
constexpr int CARDLEN = 80;
constexpr int CARDS = BLOCKSIZE / CARDLEN;
constexpr const char *PV_VERSION = "1.0";

struct FitsStream {
  FILE *fp;
  int bitpix;
  int size;        // bytes per element
  int naxis;       // at most 3 kept
  long axes[3];
  long long numbers;  // elements of the image
  long long nrecords; // elements read so far
  char *comment;
  long long dataStart;  // file offset of the data
};

char *fitsblock;
float *exps4;   // 2^(e - 150) for the 256 single-precision exponents
double *exps8;  // 2^(e - 1075) for the 2048 double-precision exponents

// The card writer: kind 0 integer, 1 logical, 2 text (at most 72 characters
// from column 9), 3 keyword only.
void FITSWriteCard(char *card, const char *keyword, int kind, long value, const char *text) {
  memset(card, ' ', CARDLEN);
  size_t k = strlen(keyword);
  memcpy(card, keyword, k > 8 ? 8 : k);
  char num[24];
  switch (kind) {
    case 0:
      card[8] = '=';
      snprintf(num, sizeof num, "%20ld", value);
      memcpy(card + 10, num, 20);
      break;
    case 1:
      card[8] = '=';
      card[29] = value ? 'T' : 'F';
      break;
    case 2: {
      size_t n = strlen(text);
      memcpy(card + 8, text, n > 72 ? 72 : n);
      break;
    }
    default:
      break;
  }
}

const char *FITSGetKeyword(const char *card, const char *keyword, bool logical, long *result) {
  static char msg[64];
  int len = 8;
  while (len > 0 && card[len - 1] == ' ') len--;
  if (static_cast<size_t>(len) != strlen(keyword) || memcmp(card, keyword, static_cast<size_t>(len)) != 0) {
    snprintf(msg, sizeof msg, "Keyword %s not found in FITS file", keyword);
    return msg;
  }
  int start = 10;
  while (start < CARDLEN && card[start] == ' ') start++;
  if (start >= CARDLEN) return "FITS file has missing keyword value";
  if (logical) {
    if (start != 29 || (card[29] != 'T' && card[29] != 'F')) return "Keyword has bad logical value in FITS file";
    *result = card[29] == 'T';
    return nullptr;
  }
  if (start > 29) return "Keyword has bad integer value in FITS file";
  char num[32];
  memcpy(num, card + start, static_cast<size_t>(30 - start));
  num[30 - start] = '\0';
  if (sscanf(num, "%ld", result) != 1) return "Keyword has bad integer value in FITS file";
  return nullptr;
}

bool readBlock(FitsStream *fs) { return fread(fitsblock, 1, BLOCKSIZE, fs->fp) == BLOCKSIZE; }

// Columns 9 to 80 of a HISTORY or COMMENT card, trailing blanks removed,
// with a line break; an all-blank text adds nothing.
bool addComment(FitsStream *fs, size_t *cap, const char *card) {
  int n = CARDLEN;
  while (n > 8 && card[n - 1] == ' ') n--;
  n -= 8;
  if (n <= 0) return true;
  size_t have = fs->comment ? strlen(fs->comment) : 0;
  size_t need = have + static_cast<size_t>(n) + 2;
  // Beyond what the comment window shows, cards are passed over.
  if (static_cast<long long>(need) > PV_COMMENT_MAX) return true;
  if (!fs->comment || need > *cap) {
    size_t cap2 = *cap ? *cap : 256;
    while (need > cap2) cap2 *= 2;
    char *grown = static_cast<char *>(realloc(fs->comment, cap2));
    if (!grown) {
      FatalError("Insufficient memory for comment buffer");
      return false;
    }
    if (!fs->comment) grown[0] = '\0';
    fs->comment = grown;
    *cap = cap2;
  }
  memcpy(fs->comment + have, card + 8, static_cast<size_t>(n));
  fs->comment[have + n] = '\n';
  fs->comment[have + n + 1] = '\0';
  return true;
}

const char *FITSReadHeader(FitsStream *fs) {
  if (!readBlock(fs)) return "Error reading FITS file";
  long v = 0;
  const char *err = FITSGetKeyword(fitsblock, "SIMPLE", true, &v);
  if (err) return err;
  if (!v) return "Not a SIMPLE FITS file";
  if ((err = FITSGetKeyword(fitsblock + CARDLEN, "BITPIX", false, &v))) return err;
  if (v != 8 && v != 16 && v != 32 && v != 64 && v != -32 && v != -64) return "Bad BITPIX value in FITS file";
  fs->bitpix = static_cast<int>(v);
  fs->size = static_cast<int>(labs(v) / 8);
  if ((err = FITSGetKeyword(fitsblock + 2 * CARDLEN, "NAXIS", false, &v))) return err;
  if (v < 0 || v > 999) return "Bad NAXIS value in FITS file";
  if (v == 0) return "FITS file does not contain an image";
  if (v == 1) return "FITS file has fewer than two dimensions";
  int naxis = static_cast<int>(v);
  int card = 3;
  fs->axes[0] = fs->axes[1] = fs->axes[2] = 1;
  for (int i = 1; i <= naxis; i++, card++) {
    if (card == CARDS) {
      if (!readBlock(fs)) return "Error reading FITS file";
      card = 0;
    }
    char kw[16];
    snprintf(kw, sizeof kw, "NAXIS%d", i);
    if ((err = FITSGetKeyword(fitsblock + card * CARDLEN, kw, false, &v))) return err;
    if (v < 0) return "Bad NAXISn value in FITS file";
    if (v == 0) return "FITS file does not contain an image";
    // A side no picture buffer could hold is no better than a bad value.
    if (v > INT_MAX) return "Bad NAXISn value in FITS file";
    if (i <= 3) fs->axes[i - 1] = v;
    else if (v != 1) return "FITS file has more than three dimensions";
  }
  fs->naxis = naxis > 3 ? 3 : naxis;
  fs->numbers = static_cast<long long>(fs->axes[0]) * fs->axes[1];
  if (fs->numbers > pvLimits.maxPixels) return "Insufficient memory for image";
  fs->numbers *= fs->axes[2];

  size_t cap = 0;
  for (;; card++) {
    if (card == CARDS) {
      if (!readBlock(fs)) return "Unexpected eof in FITS file";
      card = 0;
    }
    const char *c = fitsblock + card * CARDLEN;
    if (memcmp(c, "END     ", 8) == 0) break;
    if ((memcmp(c, "HISTORY ", 8) == 0 || memcmp(c, "COMMENT ", 8) == 0) && !addComment(fs, &cap, c))
      return "Insufficient memory for comment buffer";
  }
  fs->dataStart = ftell(fs->fp);
  return nullptr;
}

void FITSClose(FitsStream *fs) {
  if (fs->fp) fclose(fs->fp);
  fs->fp = nullptr;
}

const char *FITSOpen(FitsStream *fs, const char *path, int *w, int *h, int *depth, int *bitpix) {
  memset(fs, 0, sizeof *fs);
  fs->fp = pv_fopen(path, "r");
  if (!fs->fp) return "Unable to open FITS file";
  const char *err = FITSReadHeader(fs);
  if (err) {
    FITSClose(fs);
    free(fs->comment);
    fs->comment = nullptr;
    return err;
  }
  *w = static_cast<int>(fs->axes[0]);
  *h = static_cast<int>(fs->axes[1]);
  *depth = fs->naxis == 2 ? 1 : static_cast<int>(fs->axes[2]);
  *bitpix = fs->bitpix;
  return nullptr;
}

bool makeExps() {
  if (exps4) return true;
  float *e4 = static_cast<float *>(malloc(256 * sizeof(float)));
  double *e8 = static_cast<double *>(malloc(2048 * sizeof(double)));
  if (!e4 || !e8) {
    free(e4);
    free(e8);
    FatalError("Insufficient memory for exps store");
    return false;
  }
  for (int i = 0; i < 256; i++) e4[i] = ldexpf(1.0f, i - 150);
  for (int i = 0; i < 2048; i++) e8[i] = ldexp(1.0, i - 1075);
  exps4 = e4;
  exps8 = e8;
  return true;
}

// Big-endian elements to host values in place. Floating point is decoded
// from its fields, so every bit pattern gives a number (no NaN).
bool FITSToHost(FitsStream *fs, unsigned char *buf, long long n) {
  switch (fs->bitpix) {
    case 16:
      for (long long i = 0; i < n; i++) {
        unsigned char *p = buf + i * 2;
        int16_t v = static_cast<int16_t>((p[0] << 8) | p[1]);
        memcpy(p, &v, 2);
      }
      break;
    case 32:
      for (long long i = 0; i < n; i++) {
        unsigned char *p = buf + i * 4;
        uint32_t u = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        int32_t v = static_cast<int32_t>(u);
        memcpy(p, &v, 4);
      }
      break;
    case 64:
      // Kept as big-endian; the scaling reads them itself.
      break;
    case -32:
      if (!makeExps()) return false;
      for (long long i = 0; i < n; i++) {
        unsigned char *p = buf + i * 4;
        uint32_t u = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        int e = static_cast<int>((u >> 23) & 0xff);
        uint32_t f = u & 0x7fffff;
        float v = (e == 0 && f == 0) ? 0.0f : (static_cast<float>(f) + 8388608.0f) * exps4[e];
        if (u >> 31) v = -v;
        memcpy(p, &v, 4);
      }
      break;
    case -64:
      if (!makeExps()) return false;
      for (long long i = 0; i < n; i++) {
        unsigned char *p = buf + i * 8;
        uint64_t u = 0;
        for (int k = 0; k < 8; k++) u = (u << 8) | p[k];
        int e = static_cast<int>((u >> 52) & 0x7ff);
        uint64_t f = u & 0xfffffffffffffULL;
        double v = (e == 0 && f == 0) ? 0.0 : (static_cast<double>(f) + 4503599627370496.0) * exps8[e];
        if (u >> 63) v = -v;
        memcpy(p, &v, 8);
      }
      break;
    default:
      break;
  }
  return true;
}

// The elements obtained; a file that stops inside the last block the image
// needs counts as complete, its missing elements 0.
long long FITSReadElements(FitsStream *fs, unsigned char *buf, long long n, bool *failed) {
  long long got = static_cast<long long>(fread(buf, static_cast<size_t>(fs->size), static_cast<size_t>(n), fs->fp));
  if (got < n && !ferror(fs->fp)) {
    long long bytes = fs->numbers * fs->size;
    long long blocks = (bytes + BLOCKSIZE - 1) / BLOCKSIZE;
    long long before = (blocks - 1) * BLOCKSIZE / fs->size - fs->nrecords;
    if (got >= before) {
      memset(buf + got * fs->size, 0, static_cast<size_t>((n - got) * fs->size));
      got = n;
    }
  }
  fs->nrecords += got;
  if (!FITSToHost(fs, buf, got)) *failed = true;
  return got;
}

unsigned char toByte(double v) {
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255) return 255;
  return static_cast<unsigned char>(v);
}

// Reads n elements as bytes scaled to 0..255; the elements obtained, or -1
// when memory ran out.
long long FITSReadImage(FitsStream *fs, unsigned char *dst, long long n) {
  bool failed = false;
  if (fs->bitpix == 8) return FITSReadElements(fs, dst, n, &failed);
  size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(fs->size);
  unsigned char *raw = static_cast<unsigned char *>(malloc(bytes ? bytes : 1));
  if (!raw) {
    char msg[80];
    snprintf(msg, sizeof msg, "Insufficient memory for raw image of %lld bytes", static_cast<long long>(bytes));
    FatalError(msg);
    return -1;
  }
  long long got = FITSReadElements(fs, raw, n, &failed);
  if (failed) {
    free(raw);
    return -1;
  }
  if (got <= 0) {
    free(raw);
    return got;
  }
  switch (fs->bitpix) {
    case 16: {
      const int16_t *v = reinterpret_cast<const int16_t *>(raw);
      int16_t lo = v[0], hi = v[0];
      for (long long i = 1; i < got; i++) lo = v[i] < lo ? v[i] : lo, hi = v[i] > hi ? v[i] : hi;
      float s = hi == lo ? 0.0f : 255.0f / static_cast<float>(hi - lo);
      for (long long i = 0; i < got; i++) dst[i] = toByte(static_cast<float>(v[i] - lo) * s);
      break;
    }
    case 32: {
      const int32_t *v = reinterpret_cast<const int32_t *>(raw);
      int32_t lo = v[0], hi = v[0];
      for (long long i = 1; i < got; i++) lo = v[i] < lo ? v[i] : lo, hi = v[i] > hi ? v[i] : hi;
      double diff = static_cast<double>(hi) - lo;
      float s = hi == lo ? 1.0f : static_cast<float>(255.0 / diff);
      if (s < 255.0f / 2.1e9f) {
        for (long long i = 0; i < got; i++)
          dst[i] = toByte((static_cast<float>(v[i]) - static_cast<float>(lo)) * s);
      } else {
        for (long long i = 0; i < got; i++)
          dst[i] = toByte(static_cast<float>(static_cast<int64_t>(v[i]) - lo) * s);
      }
      break;
    }
    case 64: {
      // Scaled like 32-bit integers.
      auto at = [&](long long i) {
        const unsigned char *p = raw + i * 8;
        uint64_t u = 0;
        for (int k = 0; k < 8; k++) u = (u << 8) | p[k];
        return static_cast<int64_t>(u);
      };
      int64_t lo = at(0), hi = lo;
      for (long long i = 1; i < got; i++) {
        int64_t x = at(i);
        lo = x < lo ? x : lo, hi = x > hi ? x : hi;
      }
      double diff = static_cast<double>(hi) - static_cast<double>(lo);
      float s = hi == lo ? 1.0f : static_cast<float>(255.0 / diff);
      if (s < 255.0f / 2.1e9f) {
        for (long long i = 0; i < got; i++)
          dst[i] = toByte((static_cast<float>(at(i)) - static_cast<float>(lo)) * s);
      } else {
        for (long long i = 0; i < got; i++) dst[i] = toByte(static_cast<float>(at(i) - lo) * s);
      }
      break;
    }
    case -32: {
      const float *v = reinterpret_cast<const float *>(raw);
      float lo = v[0], hi = v[0];
      for (long long i = 1; i < got; i++) lo = v[i] < lo ? v[i] : lo, hi = v[i] > hi ? v[i] : hi;
      float s = hi == lo ? 0.0f : 255.0f / (hi - lo);
      for (long long i = 0; i < got; i++) dst[i] = toByte((v[i] - lo) * s);
      break;
    }
    case -64: {
      const double *v = reinterpret_cast<const double *>(raw);
      double lo = v[0], hi = v[0];
      for (long long i = 1; i < got; i++) lo = v[i] < lo ? v[i] : lo, hi = v[i] > hi ? v[i] : hi;
      double s = hi == lo ? 0.0 : 255.0 / (hi - lo);
      for (long long i = 0; i < got; i++) dst[i] = toByte((v[i] - lo) * s);
      break;
    }
    default:
      break;
  }
  free(raw);
  return got;
}

void FITSFlipRows(unsigned char *data, int w, int h) {
  unsigned char tmp[4096];
  for (int i = 0; i < h / 2; i++) {
    unsigned char *a = data + static_cast<size_t>(i) * w, *b = data + static_cast<size_t>(h - 1 - i) * w;
    for (int x = 0; x < w; x += static_cast<int>(sizeof tmp)) {
      size_t n = static_cast<size_t>(w - x) < sizeof tmp ? static_cast<size_t>(w - x) : sizeof tmp;
      memcpy(tmp, a + x, n);
      memcpy(a + x, b + x, n);
      memcpy(b + x, tmp, n);
    }
  }
}

bool writeBlock(FILE *fp) { return fwrite(fitsblock, 1, BLOCKSIZE, fp) == BLOCKSIZE; }

}  // namespace

const char *WriteFITSHeader(FILE *fp, int width, int height, const char *comment) {
  if (!fitsblock && !(fitsblock = static_cast<char *>(malloc(BLOCKSIZE)))) return "Error writing FITS file";
  memset(fitsblock, ' ', BLOCKSIZE);
  char creator[CARDLEN];
  snprintf(creator, sizeof creator, "Written by PV %s", PV_VERSION);
  FITSWriteCard(fitsblock, "SIMPLE", 1, 1, nullptr);
  FITSWriteCard(fitsblock + CARDLEN, "BITPIX", 0, 8, nullptr);
  FITSWriteCard(fitsblock + 2 * CARDLEN, "NAXIS", 0, 2, nullptr);
  FITSWriteCard(fitsblock + 3 * CARDLEN, "NAXIS1", 0, width, nullptr);
  FITSWriteCard(fitsblock + 4 * CARDLEN, "NAXIS2", 0, height, nullptr);
  FITSWriteCard(fitsblock + 5 * CARDLEN, "HISTORY", 2, 0, creator);
  int card = 6;
  if (comment) {
    const char *p = comment;
    while (*p == '\n') p++;
    while (*p) {
      char line[73];
      int n = 0;
      while (p[n] && p[n] != '\n' && n < 72) n++;
      memcpy(line, p, static_cast<size_t>(n));
      line[n] = '\0';
      p += n;
      while (*p == '\n') p++;
      if (strcmp(line, creator) == 0) continue;
      if (card == CARDS) {
        if (!writeBlock(fp)) return "Error writing FITS file";
        memset(fitsblock, ' ', BLOCKSIZE);
        card = 0;
      }
      FITSWriteCard(fitsblock + card++ * CARDLEN, "COMMENT", 2, 0, line);
    }
  }
  if (card == CARDS) {
    if (!writeBlock(fp)) return "Error writing FITS file";
    memset(fitsblock, ' ', BLOCKSIZE);
    card = 0;
  }
  FITSWriteCard(fitsblock + card * CARDLEN, "END", 3, 0, nullptr);
  if (!writeBlock(fp)) return "Error writing FITS file";
  return nullptr;
}

namespace {

// Writes page k (from 1), the plane k - 1 of `data`, to base name + k.
// Null when it was written whole; else the failure, with `written` telling
// whether a file (a short one) stays.
const char *writePage(const char *base, int k, const unsigned char *data, const char *comment, int w, int h,
                      bool *written) {
  *written = false;
  const size_t plane = static_cast<size_t>(w) * h;
  char name[80];
  snprintf(name, sizeof name, "%s%d", base, k);
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
  FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (!fp) {
    if (fd >= 0) close(fd);
    return "Unable to open temporary file";
  }
  if (WriteFITSHeader(fp, w, h, comment)) {
    fclose(fp);
    unlink(name);
    return "I/O error writing temporary file";
  }
  size_t put = fwrite(data + plane * static_cast<size_t>(k - 1), 1, plane, fp);
  if (fclose(fp) != 0 && put == plane) put = plane - 1;
  if (put == 0) {
    unlink(name);
    return "I/O error writing temporary file";
  }
  *written = true;
  return put < plane ? "I/O error writing temporary file" : nullptr;
}

// Page files go into a directory of their own under the temporary
// directory, created exclusively: nothing else can own or foresee a page
// name. Page k is the base name followed by k. The directory carries the
// process id, so that one left by a killed viewer goes with the next.
//
// When a page is wanted (`pageWanted` from 0), only that page's file is
// written, and the count is every plane read: the pipeline's own load
// wants the first page, the picture itself, and writes none, and the
// viewer's page stepping writes the one page it shows. A cube of many small
// planes would otherwise write a file per plane before its first showed.
int FITSWritePages(const unsigned char *data, const char *comment, int w, int h, int planes, char *base) {
  base[0] = '\0';
  if (planes <= 1 && pageWanted >= 0) return 1;
  std::string made;
  // The base name must fit the record's 64-byte field. A temporary directory
  // whose name leaves no room for it (a deep TMPDIR or picture directory)
  // would cost the picture its pages: they go to /tmp instead.
  const std::string under = tmpdir[0] && strlen(tmpdir) + sizeof "/pvpg4294967295.4294967295/p" < 64 ? tmpdir : "/tmp";
  if (CVtemp_dir(under, "pvpg", made) != 0 || made.size() + 3 > 64) {
    if (!made.empty()) rmdir(made.c_str());
    if (DEBUG) SetISTR(1, "Unable to build temporary filename");
    return 1;
  }
  char dir[PV_MAXPATHLEN];
  snprintf(dir, sizeof dir, "%s", made.c_str());
  size_t dlen = strlen(dir);
  memcpy(base, dir, dlen);
  memcpy(base + dlen, "/p", 3);
  const char *fail = nullptr;
  bool written = false;
  if (pageWanted >= 0) {
    if (pageWanted >= 1 && pageWanted < planes) fail = writePage(base, pageWanted + 1, data, comment, w, h, &written);
    if (fail && DEBUG) SetISTR(1, "%s", fail);
    return planes;
  }
  int count = 0;
  for (int k = 1; k <= planes && !fail; k++) {
    fail = writePage(base, k, data, comment, w, h, &written);
    if (written) count++;
  }
  if (count == 1) {
    char name[80];
    snprintf(name, sizeof name, "%s1", base);
    unlink(name);
  }
  if (count <= 1) {
    rmdir(dir);
    base[0] = '\0';
  }
  if (fail && DEBUG) SetISTR(1, "%s", fail);
  return count == 0 ? 1 : count;
}

}  // namespace

int LoadFITS(const char *path, PictureInfo *pinfo, int quick) {
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  if (!fitsblock && !(fitsblock = static_cast<char *>(malloc(BLOCKSIZE)))) {
    FatalError("Insufficient memory for FITS block buffer");
    return 0;
  }
  FitsStream fs;
  int w, h, depth, bitpix;
  const char *err = FITSOpen(&fs, path, &w, &h, &depth, &bitpix);
  if (err) {
    if (DEBUG) SetISTR(1, "%s", err);
    return 0;
  }
  if (quick) depth = 1;

  // Room for the planes the file can hold (a short last block counts as
  // complete, so one block more): a header may claim any number.
  long long plane = static_cast<long long>(w) * h;
  long long filesize = 0;
  struct stat st;
  if (fstat(fileno(fs.fp), &st) == 0) filesize = st.st_size;
  long long avail = (filesize - fs.dataStart + BLOCKSIZE) / fs.size + 1;
  long long planes = depth;
  if ((avail + plane - 1) / plane < planes) planes = (avail + plane - 1) / plane;
  if (planes < 1) planes = 1;
  long long total = plane * planes;
  // The first plane against the data the file holds: its elements as they
  // stand.
  if (!PVfileHolds(filesize - fs.dataStart, plane * fs.size, total)) {
    if (DEBUG) SetISTR(1, "%s", "FITS file too short for its image size");
    FITSClose(&fs);
    free(fs.comment);
    return 0;
  }
  unsigned char *image = PVallocPixels(static_cast<size_t>(total));
  if (!image) {
    FatalError("Insufficient memory for image");
    FITSClose(&fs);
    free(fs.comment);
    return 0;
  }
  long long got = FITSReadImage(&fs, image, total);
  bool ioerr = ferror(fs.fp) != 0;
  FITSClose(&fs);
  if (got < 0) {
    free(image);
    free(fs.comment);
    return 0;
  }
  if (got == 0) {
    if (DEBUG) SetISTR(1, "%s", ioerr ? "I/O error reading FITS file" : "Unexpected EOF reading FITS file");
    free(image);
    free(fs.comment);
    return 0;
  }
  if (got < total) {
    if (DEBUG) SetISTR(1, "%s", ioerr ? "Truncated FITS file due to I/O error" : "Truncated FITS file");
    memset(image + got, 128, static_cast<size_t>(total - got));
  }

  int pages = 1;
  char base[64] = "";
  if (depth > 1) {
    int obtained = static_cast<int>((got - 1) / plane + 1);
    pages = FITSWritePages(image, fs.comment, w, h, obtained, base);
    unsigned char *shrunk = static_cast<unsigned char *>(realloc(image, static_cast<size_t>(plane)));
    if (shrunk) image = shrunk;
  }
  FITSFlipRows(image, w, h);

  pinfo->pixels = image;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = PIC8;
  for (int i = 0; i < 256; i++) pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(i);
  pinfo->saveFormat = PVS_FITS;
  pinfo->colorType = PV_GREYSCALE;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "FITS, bitpix: %d", bitpix);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d FITS.", w, h);
  pinfo->comment = fs.comment;
  if (pages > 1) {
    pinfo->pageCount = pages;
    memcpy(pinfo->pageBase, base, sizeof pinfo->pageBase);
  }
  return 1;
}
