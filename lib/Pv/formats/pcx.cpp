// PCX reader: a 128-byte little-endian header, run-length encoded scan
// lines of one or more bit planes, and for 256-colour files a palette at the
// end (marker 12, then 768 bytes). Palette pictures become 8-bit pictures,
// three planes of 8 bits a 24-bit picture; both keep the header's width.
//
// Failures are reported to the user through message 60063, and each is the
// reason the load gives for failing (which a viewer tells in its notice).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/formats/pcxlib.h"
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"
#include "lib/msgfile.h"
#include "lib/regfile.h"

constexpr unsigned PCX_MSG = 60063;

unsigned char PCXrawHeader[PCX_HEADER_SIZE];

namespace {

PcxHeader pcxHeader;
// The file's base name for the reason of a failed load.
std::string pcxBase;

// The reader's text as one line: the reason of the failed load.
std::string oneLine(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A report of the reader: the load's reason, and message 60063 where the
// program has its message file (without it the message would say only
// that it is missing; the reason still reaches the caller).
void report(const std::string &text) {
  PVreaderNote(pcxBase.c_str(), oneLine(text).c_str());
  if (msg_text(PCX_MSG)) cv_error(PCX_MSG, text.c_str());
}

// The 16 colours of files of two or more planes that bring none.
const unsigned char defaultTable[16][3] = {
    {0, 0, 0},     {0, 0, 255},   {0, 255, 0},   {255, 255, 0}, {255, 0, 0},   {255, 0, 255},
    {0, 255, 255}, {255, 255, 255}, {0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// The read buffer, and a smaller one when that cannot be had.
constexpr size_t PCX_READ = 1 << 18;
constexpr size_t PCX_FALLBACK_READ = 65536;

struct PcxReadState {
  int fd = -1;
  unsigned char *line = nullptr;  // one slot per plane
  size_t slot = 0;                // bytes per line, made even
  unsigned char *readBuf = nullptr;
  size_t readSize = 0;
  size_t cur = 0, end = 0;
  bool eof = false;
  unsigned runCount = 0;  // a run carried into the next plane line
  unsigned char runValue = 0;
  bool odd = false;
};

// Static result of a load.
int pcxWidth = 0, pcxHeight = 0;
unsigned char *pcxPic = nullptr;

int readAll(int fd, void *buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, static_cast<char *>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int>(got);
}

bool refill(PcxReadState &st) {
  if (st.eof) return false;
  int n = readAll(st.fd, st.readBuf, st.readSize);
  st.cur = 0;
  st.end = n > 0 ? static_cast<size_t>(n) : 0;
  if (st.end == 0) st.eof = true;
  return st.end > 0;
}

// Decodes `count` bytes of one plane line; returns how many it could.
size_t PCXDecodePlaneLine(PcxReadState &st, unsigned char *dst, size_t count) {
  size_t i = 0;
  if (st.runCount) {
    size_t k = st.runCount < count ? st.runCount : count;
    memset(dst, st.runValue, k);
    i = k;
    st.runCount -= static_cast<unsigned>(k);
  }
  while (i < count) {
    if (st.cur == st.end && !refill(st)) break;
    // While a whole code (a run takes two bytes) is in the buffer, no
    // refill can be due.
    const unsigned char *src = st.readBuf + st.cur;
    const unsigned char *last = st.readBuf + st.end - 1;
    while (i < count && src < last) {
      unsigned b = *src++;
      if (b < 0xc0) {
        dst[i++] = static_cast<unsigned char>(b);
        continue;
      }
      unsigned n = b & 0x3f;
      unsigned char v = *src++;
      if (n <= count - i) {
        memset(dst + i, v, n);
        i += n;
      } else {
        memset(dst + i, v, count - i);
        st.runCount = n - static_cast<unsigned>(count - i);
        st.runValue = v;
        i = count;
      }
    }
    st.cur = static_cast<size_t>(src - st.readBuf);
    if (i == count || st.cur == st.end) continue;
    // One byte left in the buffer: a literal, or a run whose value the
    // next fill brings.
    unsigned char b = st.readBuf[st.cur++];
    if (b < 0xc0) {
      dst[i++] = b;
      continue;
    }
    unsigned n = b & 0x3f;
    if (st.cur == st.end && !refill(st)) break;
    unsigned char v = st.readBuf[st.cur++];
    size_t k = n < count - i ? n : count - i;
    memset(dst + i, v, k);
    i += k;
    if (n > k) {
      st.runCount = n - static_cast<unsigned>(k);
      st.runValue = v;
    }
  }
  return i;
}

bool dataLeft(const PcxReadState &st) { return st.runCount || !st.eof; }

// One byte per pixel from the plane slots, most significant bit first.
void PCXCombinePlanes(const PcxReadState &st, unsigned char *out, int width) {
  const PcxHeader &h = pcxHeader;
  const unsigned char *s0 = st.line, *s1 = s0 + st.slot, *s2 = s1 + st.slot, *s3 = s2 + st.slot;
  if (h.bitsPerPixel == 8) {
    memcpy(out, s0, static_cast<size_t>(width));
    return;
  }
  for (int x = 0; x < width; x++) {
    int byte = x >> 3, shift = 7 - (x & 7);
    int v = (s0[byte] >> shift) & 1;
    if (h.planes >= 3) v |= ((s1[byte] >> shift) & 1) << 1 | ((s2[byte] >> shift) & 1) << 2;
    if (h.planes == 4) v |= ((s3[byte] >> shift) & 1) << 3;
    out[x] = static_cast<unsigned char>(v);
  }
}

bool decodePalette(PcxReadState &st, int width, int height) {
  const PcxHeader &h = pcxHeader;
  // With four planes plane 0 is slot 0; with fewer the order is reversed.
  auto slotOf = [&](int p) { return st.line + (h.planes == 4 ? p : h.planes - 1 - p) * st.slot; };
  int y = 0;
  for (; y < height && dataLeft(st); y++) {
    if ((y & 63) == 0) WaitCursor();
    for (int p = 0; p < h.planes; p++) {
      unsigned char *dst = slotOf(p);
      size_t got = PCXDecodePlaneLine(st, dst, h.bytesPerLine);
      if (got < h.bytesPerLine) {
        // The data ended: what was not decoded is 0.
        memset(dst + got, 0, st.slot - got);
        for (int q = p + 1; q < h.planes; q++) memset(slotOf(q), 0, st.slot);
        break;
      }
    }
    PCXCombinePlanes(st, pcxPic + static_cast<size_t>(y) * width, width);
  }
  // Lines the data did not reach are 0.
  memset(pcxPic + static_cast<size_t>(y) * width, 0, static_cast<size_t>(height - y) * width);
  return true;
}

// Three planes of 8 bits: red, green and blue lines, one run-length stream
// for the whole picture. Returns false when there are no data at all.
bool decode24(PcxReadState &st, int width, int height) {
  const size_t bpl = pcxHeader.bytesPerLine;
  // The three plane lines of one line follow each other in the stream and
  // runs cross between them: they are decoded as one.
  unsigned char *planes = st.line;
  const size_t w = static_cast<size_t>(width);
  unsigned char largest = 0;
  bool any = false;
  int y = 0;
  for (; y < height && dataLeft(st); y++) {
    if ((y & 63) == 0) WaitCursor();
    size_t got = PCXDecodePlaneLine(st, planes, 3 * bpl);
    if (got) any = true;
    if (got < 3 * bpl) memset(planes + got, 0, 3 * bpl - got);
    // Padding bytes count toward the brightest sample as well; once a
    // sample of 255 is seen nothing is stretched and the search stops.
    if (largest < 255)
      for (size_t k = 0; k < got; k++) largest = planes[k] > largest ? planes[k] : largest;
    const unsigned char *r = planes, *g = planes + bpl, *b = planes + 2 * bpl;
    unsigned char *row = pcxPic + static_cast<size_t>(y) * w * 3;
    // A pixel as one four-byte store, its fourth byte overwritten by the
    // next pixel; the last pixel of the row in bytes, so nothing is written
    // past the row.
    size_t k = 0;
    for (; k + 1 < w; k++) {
      std::uint32_t v = r[k] | static_cast<std::uint32_t>(g[k]) << 8 | static_cast<std::uint32_t>(b[k]) << 16;
      memcpy(row + 3 * k, &v, 4);
    }
    row[3 * k] = r[k];
    row[3 * k + 1] = g[k];
    row[3 * k + 2] = b[k];
  }
  // Rows the data did not reach are black.
  memset(pcxPic + static_cast<size_t>(y) * w * 3, 0, static_cast<size_t>(height - y) * w * 3);
  if (!any) return false;
  // Files whose samples stop short of 255 are stretched to the full range.
  if (largest >= 1 && largest <= 254) {
    unsigned char scale[256];
    for (int v = 0; v <= largest; v++) scale[v] = static_cast<unsigned char>(v * 255 / largest);
    size_t n = w * height * 3;
    for (size_t i = 0; i < n; i++) pcxPic[i] = scale[pcxPic[i]];
  }
  return true;
}

bool supported(const PcxHeader &h) {
  int b = h.bitsPerPixel, p = h.planes;
  return (p == 1 && (b == 1 || b == 8)) || (b == 1 && (p == 3 || p == 4)) || (p == 3 && b == 8);
}

int PCXLoadFile(const char *path) {
  pcxBase = BaseName(path);
  pcxPic = nullptr;
  pcxWidth = pcxHeight = 0;
  errno = 0;
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) {
    PCXshowIOerr((std::string("\n PCX : Bad File Open ...\n") + " File : " + path).c_str());
    return 0;
  }
  memset(&pcxHeader, 0, sizeof pcxHeader);
  if (!LIB_PCXLoadHeader(&pcxHeader, fd)) {
    PCXerr("\nCould not read in PCX header info from file ...\nMost likely this file does not conform to ZSOFT "
           "PCX format.");
    close(fd);
    return 0;
  }
  if (!LIB_PCXFormatOK(&pcxHeader)) {
    PCXerr("\nBad PCX Header Information !\n");
    close(fd);
    return 0;
  }
  const PcxHeader &h = pcxHeader;
  // Other plane and bit combinations give nothing this reader can show.
  if (!supported(h)) {
    char text[128];
    snprintf(text, sizeof text, "\nUnsupported PCX format (%d planes, %d bits per pixel) !\n", h.planes,
             h.bitsPerPixel);
    PCXerr(text);
    close(fd);
    return 0;
  }
  // The window must give at least one pixel each way, and no wider a line
  // than the decoded bytes hold.
  int width = static_cast<int>(h.xmax) - h.xmin + 1;
  int height = static_cast<int>(h.ymax) - h.ymin + 1;
  long capacity = static_cast<long>(h.bytesPerLine) * 8 / h.bitsPerPixel;
  if (width > capacity) width = static_cast<int>(capacity);
  if (width < 1 || height < 1) {
    PCXerr("\nBad PCX picture size !\n");
    close(fd);
    return 0;
  }
  bool rgb = h.planes == 3 && h.bitsPerPixel == 8;
  if (static_cast<long long>(width) * height > pvLimits.maxPixels) {
    PCXerr("Insufficient resources to load PCX file !!!");
    close(fd);
    return 0;
  }
  // The data part against the decoded lines it must give: a run code and
  // its value, two bytes, give at most 63 bytes.
  long long decoded = static_cast<long long>(h.bytesPerLine) * h.planes * height;
  long long picBytes = static_cast<long long>(width) * height * (rgb ? 3 : 1);
  if (!PVfileHolds(LIB_FileLength(fd) - PCX_HEADER_SIZE, PVrunLeast(decoded, 2, 63), picBytes)) {
    PCXerr("\nPCX file too short for its picture size !\n");
    close(fd);
    return 0;
  }

  PcxReadState st;
  st.fd = fd;
  st.odd = (h.bytesPerLine & 1) != 0;
  st.slot = h.bytesPerLine + (st.odd ? 1 : 0);
  st.line = static_cast<unsigned char *>(calloc(st.slot * h.planes, 1));
  // The data part is read in pieces of a buffer that stays in the caches:
  // one buffer of the whole file would be fresh memory, cleared and then
  // filled by a copy, which costs more than the decoding.
  long dataSize = LIB_FileLength(fd) - PCX_HEADER_SIZE;
  st.readSize = dataSize > 0 && static_cast<size_t>(dataSize) < PCX_READ ? static_cast<size_t>(dataSize) : PCX_READ;
  st.readBuf = st.line ? static_cast<unsigned char *>(malloc(st.readSize)) : nullptr;
  if (st.line && !st.readBuf) {
    st.readSize = PCX_FALLBACK_READ;
    st.readBuf = static_cast<unsigned char *>(malloc(st.readSize));
    if (!st.readBuf) PCXerr("Insufficient resources to load PCX file !!!");
  }
  bool ok = st.line && st.readBuf;
  if (ok) {
    // Not cleared: the decoders write every byte of it.
    pcxPic = PVallocPixelsUnset(static_cast<size_t>(picBytes));
    if (!pcxPic) {
      PCXerr("Insufficient resources to load PCX file !!!");
      ok = false;
    }
  }
  if (ok) ok = rgb ? decode24(st, width, height) : decodePalette(st, width, height);
  if (!ok) {
    PCXerr("\nPCX load failed !!!\n");
    free(pcxPic);
    pcxPic = nullptr;
  } else {
    pcxWidth = width;
    pcxHeight = height;
  }
  free(st.line);
  free(st.readBuf);
  close(fd);
  return ok ? 1 : 0;
}

int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

}  // namespace

// ---- the library

void PCXerr(const char *text) { report(text ? text : ""); }

void PCXshowIOerr(const char *text) {
  if (errno == 0) return;
  report(std::string(text) + "\n \nSystem Error Message :\n " + strerror(errno));
  errno = 0;
}

long LIB_FileLength(int fd) {
  off_t here = lseek(fd, 0, SEEK_CUR);
  off_t end = lseek(fd, 0, SEEK_END);
  lseek(fd, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<long>(end);
}

void LIB_PCXConvertHeader(PcxHeader *hdr) {
  const unsigned char *r = PCXrawHeader;
  auto word = [r](int off) { return static_cast<std::uint16_t>(r[off] | r[off + 1] << 8); };
  hdr->manufacturer = r[0];
  hdr->version = r[1];
  hdr->encoding = r[2];
  hdr->bitsPerPixel = r[3];
  hdr->xmin = word(4);
  hdr->ymin = word(6);
  hdr->xmax = word(8);
  hdr->ymax = word(10);
  hdr->hres = word(12);
  hdr->vres = word(14);
  memcpy(hdr->colorMap, r + 16, 48);
  hdr->planes = r[65];
  hdr->bytesPerLine = word(66);
  hdr->paletteInfo = word(68);
}

int LIB_PCXLoadPalette(PcxHeader *hdr, int fd) {
  hdr->paletteFlag = PCX_PAL_NONE;
  if (hdr->version == 2) hdr->paletteFlag = PCX_PAL_HEADER;
  if (hdr->version == 5) {
    hdr->paletteFlag = PCX_PAL_HEADER;
    if (hdr->bitsPerPixel + hdr->planes > 8) {
      off_t here = lseek(fd, 0, SEEK_CUR);
      unsigned char marker = 0;
      if (lseek(fd, -769, SEEK_END) >= 0 && readAll(fd, &marker, 1) == 1 && marker == 12 &&
          readAll(fd, hdr->palette, 768) == 768)
        hdr->paletteFlag = PCX_PAL_TRAILING;
      lseek(fd, here, SEEK_SET);
    }
  }
  return hdr->version;
}

int LIB_PCXLoadHeader(PcxHeader *hdr, int fd) {
  if (readAll(fd, PCXrawHeader, PCX_HEADER_SIZE) < PCX_HEADER_SIZE) return 0;
  LIB_PCXConvertHeader(hdr);
  LIB_PCXLoadPalette(hdr, fd);
  return 1;
}

int LIB_PCXFormatOK(const PcxHeader *hdr) { return hdr->manufacturer == 10 && hdr->encoding == 1 ? 1 : 0; }

int LIB_PCXFileLoadHeader(PcxHeader *hdr, const char *path) {
  errno = 0;
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) {
    PCXshowIOerr((std::string("\n PCX : Bad File Open ...\n") + " File : " + path).c_str());
    return 0;
  }
  int r = LIB_PCXLoadHeader(hdr, fd);
  close(fd);
  return r;
}

int LIB_PCXFileHasPalette(const char *path) {
  static PcxHeader own;
  return LIB_PCXFileLoadHeader(&own, path) ? own.paletteFlag : 0;
}

int LIB_PCXSetSystemPalette(const PcxHeader *hdr) {
  if (hdr->paletteFlag != PCX_PAL_TRAILING) return 0;
  unsigned char six[768];
  for (int i = 0; i < 768; i++) six[i] = static_cast<unsigned char>(hdr->palette[i] >> 2);
  (void)six;  // there is no system palette to set here
  return 1;
}

std::uint16_t LIB_PCXNumColors(const PcxHeader *hdr) {
  int e = hdr->bitsPerPixel + hdr->planes - 1;
  return e >= 16 || e < 0 ? 0 : static_cast<std::uint16_t>(1u << e);
}

int LIB_ColorUpdateNeeded() { return 0; }

void LIB_ColorUpdate(int mode, unsigned char *planes, int bytesPerPlane) {
  if (mode == 0) return;
  unsigned char *p0 = planes, *p1 = planes + bytesPerPlane, *p2 = p1 + bytesPerPlane, *p3 = p2 + bytesPerPlane;
  for (int i = 0; i < bytesPerPlane; i++) {
    unsigned char t = p0[i];
    p0[i] = p2[i];
    p2[i] = t;
    if (mode == 16) p3[i] |= p0[i] | p1[i] | p2[i];
  }
}

void LIB_ReleaseMemory(void **block) {
  if (!block || !*block) return;
  free(*block);
  *block = nullptr;
}

// ---- the reader

int LoadPCX(const char *path, PictureInfo *pinfo) {
  pinfo->pixels = nullptr;
  pinfo->type = PIC8;
  pinfo->comment = nullptr;
  if (!PCXLoadFile(path)) return 0;

  const PcxHeader &h = pcxHeader;
  bool rgb = h.planes == 3 && h.bitsPerPixel == 8;
  pinfo->pixels = pcxPic;
  pinfo->width = pcxWidth;
  pinfo->height = pcxHeight;
  pinfo->type = rgb ? PIC24 : PIC8;
  pinfo->saveFormat = PVS_NONE;

  int bits = h.bitsPerPixel * h.planes;
  long n = bits >= 31 ? 1L << 30 : 1L << bits;
  int fill = n < 256 ? static_cast<int>(n) : 256;
  if (!rgb) {
    for (int i = 0; i < fill; i++) {
      const unsigned char *c;
      unsigned char ramp[3];
      if (h.planes == 4 && h.version >= 5) {
        c = h.colorMap + 3 * i;
      } else if (h.bitsPerPixel == 8) {
        // Without its trailing palette an 8-bit file is taken as greys.
        if (h.paletteFlag == PCX_PAL_TRAILING) {
          c = h.palette + 3 * i;
        } else {
          ramp[0] = ramp[1] = ramp[2] = static_cast<unsigned char>(i);
          c = ramp;
        }
      } else if (h.planes >= 2) {
        c = defaultTable[i];
      } else {
        break;
      }
      pinfo->red[i] = c[0];
      pinfo->green[i] = c[1];
      pinfo->blue[i] = c[2];
    }
    if (h.planes == 1 && h.bitsPerPixel < 8 &&
        grey(pinfo->red[0], pinfo->green[0], pinfo->blue[0]) == grey(pinfo->red[1], pinfo->green[1], pinfo->blue[1])) {
      if (DEBUG) fprintf(stderr, "PCX: no cmap:  using 1=white,0=black\n");
      pinfo->red[0] = pinfo->green[0] = pinfo->blue[0] = 0;
      pinfo->red[1] = pinfo->green[1] = pinfo->blue[1] = 255;
    }
  }

  long filesize = 0;
  struct stat sb;
  if (stat(path, &sb) == 0) filesize = static_cast<long>(sb.st_size);
  bool isGrey = !rgb;
  for (int i = 0; i < fill && isGrey; i++)
    isGrey = pinfo->red[i] == pinfo->green[i] && pinfo->green[i] == pinfo->blue[i];
  if (rgb || n >= 3 || (n == 2 && !isGrey)) {
    pinfo->colorType = isGrey ? PV_GREYSCALE : PV_FULLCOLOR;
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "%s PCX, %d plane%s, %d bit%s per pixel.  (%ld bytes)",
             isGrey ? "Greyscale" : "Color", h.planes, h.planes == 1 ? "" : "s", h.bitsPerPixel,
             h.bitsPerPixel == 1 ? "" : "s", filesize);
  } else {
    pinfo->colorType = PV_BWDITHER;
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "B&W PCX.  (%ld bytes)", filesize);
  }
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d PCX.", pcxWidth, pcxHeight);
  pcxPic = nullptr;
  return 1;
}
