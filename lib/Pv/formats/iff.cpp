// IFF ILBM reader: "FORM", a size, "ILBM", then big-endian chunks (BMHD,
// CMAP, CAMG, BODY) holding interleaved bit planes, plain or ByteRun1
// compressed. Palette pictures of up to 8 planes, Extra-Half-Brite, HAM
// with 6 and with 8 planes, and 24-plane true colour.
//
// The file is read whole and parsed in memory. Every chunk, the BODY and the
// ByteRun1 stream are held to the bytes the file has: a chunk that claims
// more is cut at the end of the file, and BODY rows the file does not hold
// read as 0.
#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvsize.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// More planes than a 24-bit picture has are refused: the rows of such a
// BODY would be larger than the picture made from them.
constexpr int IFF_MAX_PLANES = 24;
constexpr std::uint32_t CAMG_HAM = 0x800, CAMG_EHB = 0x80;

enum IffMode { NORMAL, EHB, HAM, HAM8, TRUE24 };
const char *const modeNames[] = {"IFF ILBM", "EHB ILBM", "HAM ILBM", "HAM8 ILBM", "24BIT ILBM"};
const char *const traceNames[] = {"Normal ILBM", "EHB ILBM", "HAM ILBM", "HAM8 ILBM", "24BIT ILBM"};

const char *iffBase = "";
long iffFileSize = 0;

}  // namespace

static std::uint32_t IFFReadWord(const unsigned char *p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
static std::uint32_t IFFReadLong(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

static int IFFFail(const char *name, const char *text) {
  PVreaderNote(BaseName(name), text);
  return 0;
}

// ByteRun1: a control byte c below 128 copies c + 1 literal bytes, above
// 128 repeats the next byte 257 - c times; 128 does nothing. Stops at the
// end of either buffer. The whole BODY is one stream, not row by row.
static void IFFDecrunch(const unsigned char *src, unsigned char *dst, long srclen, long dstlen) {
  while (srclen > 0 && dstlen > 0) {
    int c = *src++;
    if (c < 128) {
      long n = c + 1;
      if (n >= srclen || n > dstlen) return;
      memcpy(dst, src, static_cast<size_t>(n));
      src += n, dst += n;
      srclen -= n + 1;
      dstlen -= n;
    } else if (c > 128) {
      long n = 257 - c;
      if (srclen < 2 || n > dstlen) return;
      memset(dst, *src++, static_cast<size_t>(n));
      dst += n;
      srclen -= 2;
      dstlen -= n;
    } else {
      srclen--;  // the no-op still uses its byte, or a run of them reads on past the source
    }
  }
}

int LoadIFF(const char *path, PictureInfo *pinfo) {
  iffBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;

  FILE *fp = pv_fopen(path, "r");
  if (!fp) return IFFFail(path, "cannot open file");
  long size = 0;
  if (fseek(fp, 0L, SEEK_END) == 0) size = ftell(fp);
  fseek(fp, 0L, SEEK_SET);
  iffFileSize = size < 0 ? 0 : size;
  if (iffFileSize > pvLimits.maxFileBytes) {
    fclose(fp);
    FatalError("pviff: cannot malloc file buffer");
    return 0;
  }
  unsigned char *file = PVallocPixels(static_cast<size_t>(iffFileSize) + 1);
  if (!file) {
    fclose(fp);
    FatalError("pviff: cannot malloc file buffer");
    return 0;
  }
  const long filesize = static_cast<long>(fread(file, 1, static_cast<size_t>(iffFileSize), fp));
  fclose(fp);

  if (filesize < 4 || memcmp(file, "FORM", 4) != 0) {
    free(file);
    return IFFFail(path, "not an IFF file");
  }
  if (filesize < 12 || memcmp(file + 8, "ILBM", 4) != 0) {
    free(file);
    return IFFFail(path, "not an ILBM file");
  }
  if (DEBUG) fprintf(stderr, "IFF ILBM file recognized\n");

  // Walk the chunks.
  int w = 0, h = 0, planes = 0, compression = 0;
  bool header = false, haveCamg = false;
  std::uint32_t camg = 0;
  const unsigned char *body = nullptr;
  long bodyLen = 0, bodyAvail = 0;
  long pos = 12;
  while (pos + 8 <= filesize && !body) {
    const unsigned char *id = file + pos;
    std::uint32_t len = IFFReadLong(file + pos + 4);
    const unsigned char *data = file + pos + 8;
    long avail = filesize - pos - 8;  // bytes of the chunk the file holds
    if (static_cast<std::uint64_t>(len) < static_cast<std::uint64_t>(avail)) avail = static_cast<long>(len);
    // Fields of a cut chunk read as 0.
    unsigned char field[16] = {};
    memcpy(field, data, static_cast<size_t>(avail < 16 ? avail : 16));
    if (!memcmp(id, "BMHD", 4)) {
      w = static_cast<int>(IFFReadWord(field));
      h = static_cast<int>(IFFReadWord(field + 2));
      planes = field[8];
      compression = field[10];
      header = true;
    } else if (!memcmp(id, "CMAP", 4)) {
      long n = (static_cast<long>(len) + (len & 1)) / 3;
      for (long i = 0; i < n && i < 256 && 3 * i + 2 < avail; i++) {
        pinfo->red[i] = data[3 * i];
        pinfo->green[i] = data[3 * i + 1];
        pinfo->blue[i] = data[3 * i + 2];
      }
    } else if (!memcmp(id, "CAMG", 4)) {
      camg = IFFReadLong(field);
      haveCamg = true;
    } else if (!memcmp(id, "BODY", 4)) {
      if (!header) {
        free(file);
        return 0;
      }
      body = data;
      bodyLen = static_cast<long>(len);
      bodyAvail = avail;
    } else if (DEBUG) {
      fprintf(stderr, "Skipping unknown chunk '%c%c%c%c'\n", id[0], id[1], id[2], id[3]);
    }
    pos += 8 + static_cast<long>(len) + (len & 1);
  }
  if (!body) {
    free(file);
    return 0;
  }
  if (planes > IFF_MAX_PLANES) {
    free(file);
    return IFFFail(path, "too many bit planes");
  }
  // Refused before allocating: see PvLimits.
  if (static_cast<long long>(w) * h > pvLimits.maxPixels) {
    free(file);
    return IFFFail(path, "pviff: no memory for decoded picture");
  }

  const long rowbytes = (w + 15) / 16 * 2;
  const long planeBytes = rowbytes * h * planes;
  // The BODY the file holds against its length and against the rows it must
  // give: its bytes as they stand, or ByteRun1 runs of at most 128 bytes
  // from two.
  {
    long long picBytes = static_cast<long long>(w) * h * 3;  // at most
    long long least = compression == 1 ? PVrunLeast(planeBytes, 2, 128) : planeBytes;
    if (!PVfileHolds(bodyAvail, bodyLen, bodyLen) ||
        !PVfileHolds(bodyAvail, least, picBytes > planeBytes ? picBytes : planeBytes)) {
      free(file);
      return IFFFail(path, "pviff: file too short for its picture size");
    }
  }
  unsigned char *expanded = nullptr;
  if (compression == 1) {
    expanded = PVallocPixels(static_cast<size_t>(planeBytes) + 1);
    if (!expanded) {
      free(file);
      FatalError("pviff: cannot malloc() decrunch buffer");
      return 0;
    }
    long srclen = bodyLen + (bodyLen & 1);
    if (srclen > bodyAvail) srclen = bodyAvail;
    IFFDecrunch(body, expanded, srclen, planeBytes);
    free(file);
    file = nullptr;
    body = expanded;
  } else if (bodyAvail < planeBytes) {
    // The rows the file does not hold read as 0.
    expanded = PVallocPixels(static_cast<size_t>(planeBytes) + 1);
    if (!expanded) {
      free(file);
      return IFFFail(path, "pviff: no memory for decoded picture");
    }
    memcpy(expanded, body, static_cast<size_t>(bodyAvail));
    free(file);
    file = nullptr;
    body = expanded;
  }

  IffMode mode = NORMAL;
  if (planes == 24)
    mode = TRUE24;
  else if (planes == 8 && haveCamg && (camg & CAMG_HAM))
    mode = HAM8;
  else if (planes >= 6 && planes != 8 && haveCamg && (camg & CAMG_EHB))
    mode = EHB;
  else if (planes >= 6 && planes != 8 && haveCamg && (camg & CAMG_HAM))
    mode = HAM;
  if (DEBUG)
    fprintf(stderr, "LoadIFF: %s %dx%d, planes=%d (%d cols), comp=%d\n", traceNames[mode], w, h, planes, 1 << planes,
            compression);

  if (mode == NORMAL || mode == EHB || mode == HAM) {
    if (DEBUG) fprintf(stderr, "Converting CMAP from normal ILBM CMAP\n");
    int n = mode == EHB ? 32 : mode == HAM ? 16 : (planes >= 8 ? 256 : 1 << planes);
    for (int i = 0; i < n; i++) {
      pinfo->red[i] = static_cast<unsigned char>(pinfo->red[i] / 16 * 17);
      pinfo->green[i] = static_cast<unsigned char>(pinfo->green[i] / 16 * 17);
      pinfo->blue[i] = static_cast<unsigned char>(pinfo->blue[i] / 16 * 17);
    }
  }

  const bool deep = mode == HAM || mode == HAM8 || mode == TRUE24;
  const size_t npix = static_cast<size_t>(w) * h;
  unsigned char *pic = PVallocPixels(deep ? npix * 3 : npix);
  if (!pic) {
    free(file);
    free(expanded);
    return IFFFail(path, "pviff: no memory for decoded picture");
  }
  if (mode == EHB) {
    if (DEBUG) fprintf(stderr, "Doubling CMAP for EHB mode\n");
    for (int i = 0; i < 32; i++) {
      pinfo->red[i + 32] = pinfo->red[i] >> 1;
      pinfo->green[i + 32] = pinfo->green[i] >> 1;
      pinfo->blue[i + 32] = pinfo->blue[i] >> 1;
    }
  }

  // A row's pixel values gathered from its planes, eight planes at a time:
  // byte j of spread[v] is bit 7 - j of v (the first pixel is in the most
  // significant bit), so eight plane bytes shifted by their plane number and
  // or-ed give eight pixels' bytes of that group of planes. Group 0 holds
  // the low 8 bits of every value (all the index and HAM modes use), groups
  // 1 and 2 the green and blue of a 24-plane picture.
  static std::uint64_t spread[256];
  if (!spread[255]) {
    for (int v = 0; v < 256; v++)
      for (int j = 0; j < 8; j++)
        if (v >> (7 - j) & 1) spread[v] |= std::uint64_t{1} << (8 * j);
  }
  const int groups = (planes + 7) / 8;
  const size_t span = static_cast<size_t>(rowbytes) * 8;
  std::vector<unsigned char> vals(3 * span + 8);
  for (int y = 0; y < h; y++) {
    if ((y & 63) == 0) WaitCursor();
    const unsigned char *row = body + static_cast<size_t>(y) * rowbytes * planes;
    for (int g = 0; g < groups; g++) {
      unsigned char *out = &vals[static_cast<size_t>(g) * span];
      const int first = 8 * g, last = planes < first + 8 ? planes : first + 8;
      for (long b = 0; b < rowbytes; b++) {
        std::uint64_t acc = 0;
        for (int p = first; p < last; p++) acc |= spread[row[static_cast<size_t>(p) * rowbytes + b]] << (p - first);
        for (int j = 0; j < 8; j++) out[8 * b + j] = static_cast<unsigned char>(acc >> (8 * j));
      }
    }
    const unsigned char *low = vals.data();
    if (!deep) {
      memcpy(pic + static_cast<size_t>(y) * w, low, static_cast<size_t>(w));
      continue;
    }
    unsigned char *out = pic + static_cast<size_t>(y) * w * 3;
    if (mode == TRUE24) {
      // Red is bits 0 to 7 of the value, green 8 to 15, blue 16 to 23.
      const unsigned char *gv = low + span, *bv = low + 2 * span;
      for (int i = 0; i < w; i++, out += 3) out[0] = low[i], out[1] = gv[i], out[2] = bv[i];
      continue;
    }
    int r = pinfo->red[0], g = pinfo->green[0], b = pinfo->blue[0];
    for (int i = 0; i < w; i++, out += 3) {
      std::uint32_t v = low[i];
      if (mode == HAM) {
        int c = static_cast<int>(v & 0x0f);
        switch (v & 0x30) {
          case 0x00: r = pinfo->red[c], g = pinfo->green[c], b = pinfo->blue[c]; break;
          case 0x10: b = c * 17; break;
          case 0x20: r = c * 17; break;
          default: g = c * 17; break;
        }
      } else {
        int c = static_cast<int>(v & 0x3f);
        switch (v & 0xc0) {
          case 0x00: r = pinfo->red[c], g = pinfo->green[c], b = pinfo->blue[c]; break;
          case 0x40: b = (c << 2) | (b & 3); break;
          case 0x80: r = (c << 2) | (r & 3); break;
          default: g = (c << 2) | (g & 3); break;
        }
      }
      out[0] = static_cast<unsigned char>(r), out[1] = static_cast<unsigned char>(g), out[2] = static_cast<unsigned char>(b);
    }
  }

  pinfo->pixels = pic;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = deep ? PIC24 : PIC8;
  pinfo->saveFormat = PVS_NONE;
  pinfo->colorType = PV_FULLCOLOR;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "%s (%ld bytes)", modeNames[mode], iffFileSize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d ILBM.", w, h);
  free(expanded);
  free(file);
  return 1;
}
