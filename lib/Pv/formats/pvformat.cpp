// Picture format detection (the first 30 bytes of the file, never its name)
// and decompression of compress-format (".Z") files into a temporary copy.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvinput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/savefile.h"

// ---- the format registry

static bool isGIF(const unsigned char *b) {
  return !memcmp(b, "GIF87a", 6) || !memcmp(b, "GIF89a", 6);
}
static bool isPM(const unsigned char *b) { return !memcmp(b, "VIEW", 4) || !memcmp(b, "WEIV", 4); }
static bool isPBM(const unsigned char *b) { return b[0] == 'P' && b[1] >= '1' && b[1] <= '6'; }
static bool isXPM(const unsigned char *b) { return !memcmp(b, "/* XPM */", 9); }
// Also any text starting "/*": the pipeline drops a guess that does not read.
static bool isXBM(const unsigned char *b) {
  return !memcmp(b, "#define", 7) || (b[0] == '/' && b[1] == '*');
}
// Some writers clear the top bits of bytes 1 and 3.
static bool isSunRas(const unsigned char *b) {
  return b[0] == 0x59 && (b[1] & 0x7f) == 0x26 && b[2] == 0x6a && (b[3] & 0x7f) == 0x15;
}
static bool isBMP(const unsigned char *b) { return b[0] == 'B' && b[1] == 'M'; }
static bool isRLE(const unsigned char *b) { return b[0] == 0x52 && b[1] == 0xcc; }
static bool isIRIS(const unsigned char *b) {
  return (b[0] == 0x01 && b[1] == 0xda) || (b[0] == 0xda && b[1] == 0x01);
}
static bool isCompress(const unsigned char *b) { return b[0] == 0x1f && b[1] == 0x9d; }
static bool isPCX(const unsigned char *b) { return b[0] == 0x0a && b[1] < 6; }
static bool isIFF(const unsigned char *b) { return !memcmp(b, "FORM", 4) && !memcmp(b + 8, "ILBM", 4); }
static bool isTarga(const unsigned char *b) {
  static const unsigned char t[8] = {0, 0, 2, 0, 0, 0, 0, 0};
  return !memcmp(b, t, 8);
}
static bool isXWD(const unsigned char *b) { return b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 7; }
static bool isFITS(const unsigned char *b) { return !memcmp(b, "SIMPLE  ", 8) && b[29] == 'T'; }
static bool isJFIF(const unsigned char *b) { return b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff; }
static bool isTIFF(const unsigned char *b) {
  return (b[0] == 'M' && b[1] == 'M') || (b[0] == 'I' && b[1] == 'I');
}
static bool isPDS(const unsigned char *b) {
  return !memcmp(b, "NJPL1I00", 8) || !memcmp(b + 2, "NJPL1I", 6) || !memcmp(b, "CCSD3ZF", 7) ||
         !memcmp(b + 2, "CCSD3Z", 6) || !memcmp(b, "LBLSIZE=", 8);
}

// ORDER: detection order. The XPM test comes before the X11 bitmap's (both
// can start "/*"), TIFF's two letters only when nothing earlier holds.
static const PvFormatEntry formats[] = {
    {PVF_GIF, "GIF", isGIF, LoadGIF, nullptr},
    {PVF_PM, "PM", isPM, LoadPM, nullptr},
    {PVF_PBM, "PBM/PGM/PPM", isPBM, LoadPBM, nullptr},
    {PVF_XPM, "XPM", isXPM, LoadXPM, nullptr},
    {PVF_XBM, "X11 Bitmap", isXBM, LoadXBM, nullptr},
    {PVF_SUNRAS, "Sun Rasterfile", isSunRas, LoadSunRas, nullptr},
    {PVF_BMP, "BMP", isBMP, LoadBMP, nullptr},
    {PVF_UTAHRLE, "Utah RLE", isRLE, LoadRLE, nullptr},
    {PVF_IRIS, "IRIS RGB", isIRIS, LoadIRIS, nullptr},
    {PVF_COMPRESS, "compress", isCompress, nullptr, nullptr},
    {PVF_PCX, "PCX", isPCX, LoadPCX, nullptr},
    {PVF_IFF, "IFF ILBM", isIFF, LoadIFF, nullptr},
    {PVF_TARGA, "Targa", isTarga, LoadTarga, nullptr},
    {PVF_XWD, "X Window Dump", isXWD, LoadXWD, nullptr},
    {PVF_FITS, "FITS", isFITS, nullptr, LoadFITS},
    {PVF_JFIF, "JPEG", isJFIF, nullptr, LoadJFIF},
    {PVF_TIFF, "TIFF", isTIFF, LoadTIFF, nullptr},
    {PVF_PDSVICAR, "PDS/VICAR", isPDS, LoadPDS, nullptr},
};

const PvFormatEntry *PVformatEntry(int code) {
  for (const PvFormatEntry &f : formats)
    if (f.code == code) return &f;
  return nullptr;
}

int ReadFileType(const char *path) {
  if (!path) return PVF_ERROR;
  FILE *fp = pv_fopen(path, "r");
  if (!fp) return PVF_ERROR;
  unsigned char head[PV_HEADLEN];
  size_t n = fread(head, 1, PV_HEADLEN, fp);
  fclose(fp);
  if (n < PV_HEADLEN) return PVF_UNKNOWN;
  for (const PvFormatEntry &f : formats)
    if (f.sniff(head)) return f.code;
  return PVF_UNKNOWN;
}

// ---- compress format
//
// Decoded here rather than by running a decompressor: same bytes as the
// system's "uncompress -c", no child process, and no file name ever passes
// through anything that could interpret it.
//
// Layout: 0x1f 0x9d, a flag byte (bits 0-4 the largest code width, bit 7
// block mode, which makes code 256 a table reset), then LZW codes packed
// least significant bit first, starting 9 bits wide. The encoder writes codes
// in groups of eight (one group is `width` bytes); when the width grows or the
// table is reset, the rest of the current group is padding and is skipped.

namespace {

// The decoded bytes go out through a buffer of their own, in large writes.
struct ZOut {
  static constexpr size_t CAP = 1 << 16;  // at least one decoded string (the stack's size)
  int fd;
  long long total = 0;
  long long limit;
  size_t used = 0;
  bool failed = false;
  unsigned char buf[CAP];

  ZOut(int f, long long lim) : fd(f), limit(lim) {}
  void put(const unsigned char *p, size_t n) {
    total += static_cast<long long>(n);
    if (total > limit) failed = true;
    if (failed) return;
    if (used + n > CAP) flush();
    memcpy(buf + used, p, n);
    used += n;
  }
  void flush() {
    size_t off = 0;
    // A long decompression serves the user's escape, which ends it as a
    // failed write would (the pipeline then tells nothing).
    if (PVloadEscaped(used)) failed = true;
    while (!failed && off < used) {
      ssize_t w = write(fd, buf + off, used - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failed = true;
      else off += static_cast<size_t>(w);
    }
    used = 0;
  }
};

}  // namespace

// Returns 1 when the whole stream decoded, 0 for corrupt data or a write
// failure.
static int unlzw(const unsigned char *in, size_t insize, ZOut &out) {
  constexpr int INIT_BITS = 9, MAX_BITS = 16, CLEAR = 256, FIRST = 257;
  if (insize < 3 || in[0] != 0x1f || in[1] != 0x9d) return 0;
  int maxbits = in[2] & 0x1f;
  bool block_mode = (in[2] & 0x80) != 0;
  if (maxbits > MAX_BITS) return 0;
  const long maxmaxcode = 1L << maxbits;

  std::vector<unsigned short> prefix(1 << MAX_BITS);
  std::vector<unsigned char> suffix(1 << MAX_BITS);
  std::vector<unsigned char> stack(1 << MAX_BITS);
  for (int i = 0; i < 256; i++) suffix[i] = static_cast<unsigned char>(i);

  const unsigned char *data = in + 3;
  const unsigned long long nbits = static_cast<unsigned long long>(insize - 3) * 8;
  unsigned long long pos = 0, groupStart = 0;
  int n_bits = INIT_BITS;
  long maxcode = (1L << n_bits) - 1;
  long free_ent = block_mode ? FIRST : 256;
  long oldcode = -1;
  int finchar = 0;

  // Skip the rest of the current group of eight codes.
  auto align = [&]() {
    unsigned long long g = static_cast<unsigned long long>(n_bits) * 8;
    unsigned long long rel = pos - groupStart;
    pos = groupStart + (rel + g - 1) / g * g;
    groupStart = pos;
  };

  for (;;) {
    if (free_ent > maxcode) {
      align();
      ++n_bits;
      maxcode = n_bits == maxbits ? maxmaxcode : (1L << n_bits) - 1;
    }
    if (pos + static_cast<unsigned long long>(n_bits) > nbits) break;  // end of data
    size_t byte = static_cast<size_t>(pos >> 3);
    unsigned long v = data[byte];
    if (byte + 1 < insize - 3) v |= static_cast<unsigned long>(data[byte + 1]) << 8;
    if (byte + 2 < insize - 3) v |= static_cast<unsigned long>(data[byte + 2]) << 16;
    long code = static_cast<long>((v >> (pos & 7)) & ((1UL << n_bits) - 1));
    pos += static_cast<unsigned long long>(n_bits);

    if (oldcode == -1) {
      if (code >= 256) return 0;
      finchar = static_cast<int>(code);
      oldcode = code;
      unsigned char c = static_cast<unsigned char>(finchar);
      out.put(&c, 1);
      continue;
    }
    if (code == CLEAR && block_mode) {
      free_ent = FIRST - 1;
      align();
      n_bits = INIT_BITS;
      maxcode = (1L << n_bits) - 1;
      continue;
    }
    long incode = code;
    size_t sp = stack.size();
    if (code >= free_ent) {
      if (code > free_ent) return 0;
      stack[--sp] = static_cast<unsigned char>(finchar);
      code = oldcode;
    }
    while (code >= 256) {
      // A chain is at most one entry per table slot long.
      if (sp == 0) return 0;
      stack[--sp] = suffix[code];
      code = prefix[code];
    }
    if (sp == 0) return 0;
    finchar = suffix[code];
    stack[--sp] = static_cast<unsigned char>(finchar);
    out.put(stack.data() + sp, stack.size() - sp);
    if (free_ent < maxmaxcode) {
      prefix[free_ent] = static_cast<unsigned short>(oldcode);
      suffix[free_ent] = static_cast<unsigned char>(finchar);
      free_ent++;
    }
    oldcode = incode;
    if (out.failed) return 0;
  }
  out.flush();
  return out.failed ? 0 : 1;
}

// The whole file in a buffer of its own (released with free()), or null
// when it cannot be read or is over the limit.
static unsigned char *readWhole(const char *path, size_t *size) {
  FILE *fp = pv_fopen(path, "r");
  if (!fp) return nullptr;
  unsigned char *bytes = nullptr;
  if (fseek(fp, 0L, SEEK_END) == 0) {
    long n = ftell(fp);
    if (n >= 0 && n <= pvLimits.maxFileBytes && fseek(fp, 0L, SEEK_SET) == 0) {
      *size = static_cast<size_t>(n);
      bytes = PVallocPixelsUnset(*size);  // filled whole by the read
      if (bytes && fread(bytes, 1, *size, fp) != *size) {
        free(bytes);
        bytes = nullptr;
      }
    }
  }
  fclose(fp);
  return bytes;
}

static bool copyFailed;

int PVuncompressCopyFailed() { return copyFailed; }

// The open-failure notice that follows quotes the system's error text, so
// errno is kept as the failing step left it.
static int uncompressFailed(const char *path, const char *tmpname) {
  int e = errno;
  if (tmpname && *tmpname) unlink(tmpname);
  if (DEBUG) SetISTR(0, "Unable to uncompress '%s'.", BaseName(path));
  Warning();
  errno = e;
  return 0;
}

int UncompressFile(const char *path, char *out) {
  out[0] = '\0';
  copyFailed = false;
  // Named with the process's id: a copy left by a killed viewer goes with
  // the next decompression.
  std::string temp;
  int fd = CVtemp_file(tmpdir[0] ? tmpdir : "/tmp", "pvu", temp);
  if (fd < 0) {
    copyFailed = true;
    return uncompressFailed(path, nullptr);
  }
  if (temp.size() >= PV_MAXPATHLEN) {
    close(fd);
    errno = ENAMETOOLONG;
    return uncompressFailed(path, temp.c_str());
  }
  const char *name = temp.c_str();
  snprintf(out, PV_MAXPATHLEN, "%s", name);
  if (DEBUG) SetISTR(0, "Uncompressing '%s'...", BaseName(path));

  int ok = 0;
  errno = 0;
  size_t size = 0;
  if (unsigned char *bytes = readWhole(path, &size)) {
    auto zo = std::make_unique<ZOut>(fd, pvLimits.maxFileBytes);
    ok = unlzw(bytes, size, *zo);
    // A write that failed below the size limit is the directory's fault
    // (full, or a quota), not the picture's.
    if (!ok && zo->failed && zo->total <= zo->limit && errno != 0) copyFailed = true;
    if (!ok && errno == 0) errno = EIO;  // corrupt data
    free(bytes);
  }
  if (close(fd) != 0) {
    if (ok) copyFailed = true;
    ok = 0;
  }
  if (!ok) {
    out[0] = '\0';
    return uncompressFailed(path, name);
  }
  return 1;
}
