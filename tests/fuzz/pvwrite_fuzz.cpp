// Fuzz target of the picture writers: a picture of any size, type, map,
// pixels and comment from the bytes goes through every writer into memory,
// and back through the project's reader where there is one; a lossless
// format must give the picture back exactly. The comment also goes through
// the save name's suffix fixing. Built with FUZZ_REPLAY it replays files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "tests/fuzz/fuzztmp.h"

namespace {

std::string dir, file;

void cleanup() { unlink(file.c_str()), rmdir(dir.c_str()); }

struct Pic {
  int type, w, h, nc, colors;
  std::vector<byte> px;
  byte r[256], g[256], b[256];
  std::string comment;
  unsigned rgb(size_t i) const {
    if (type == PIC24) return (px[i * 3] << 16) | (px[i * 3 + 1] << 8) | px[i * 3 + 2];
    return (r[px[i]] << 16) | (g[px[i]] << 8) | b[px[i]];
  }
};

std::string toMemory(const Pic &cp, int fmt, int colors) {
  Pic p = cp;  // the writers take non-const buffers
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  byte *px = p.px.data();
  const char *c = p.comment.c_str();
  int r = 0;
  switch (fmt) {
    case F_GIF: r = WriteGIF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, c); break;
    case F_JPEG:
      // The JPEG save hands RGB, or one grey byte a pixel.
      r = writeJFIF(fp, px, p.w, p.h, p.type == PIC24 ? F_FULLCOLOR : F_GREYSCALE, 1 + p.nc % 100, p.nc % 3, c);
      break;
    case F_TIFF: r = WriteTIFF(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, "f", 5, c); break;
    case F_PS: {
      PSLayout lay = PSCenteredLayout(p.nc & 7, p.nc & 8, p.w, p.h, 100);
      lay.preview = p.nc & 16;
      lay.compress = p.nc & 32;
      r = WritePS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, colors, c, lay);
      break;
    }
    case F_PBMRAW:
    case F_PBMASCII:
      r = WritePBM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, fmt == F_PBMRAW, c);
      break;
    case F_XBM: r = p.type == PIC8 ? WriteXBM(fp, px, p.w, p.h, p.r, p.g, p.b, c) : 0; break;
    case F_XPM: r = WriteXPM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, c); break;
    case F_BMP: r = WriteBMP(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors); break;
    case F_SUNRAS: r = WriteSunRas(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors); break;
    case F_IRIS: r = WriteIRIS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors); break;
    case F_TARGA: r = WriteTarga(fp, px, p.type, p.w, p.h, p.r, p.g, p.b); break;
    case F_FITS: r = WriteFITS(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, c); break;
    case F_PM: r = WritePM(fp, px, p.type, p.w, p.h, p.r, p.g, p.b, p.nc, colors, c); break;
  }
  fclose(fp);
  std::string s(buf, len);
  free(buf);
  if (r != 0 && !(fmt == F_PBMRAW || fmt == F_PBMASCII)) abort();  // memory never refuses bytes
  return s;
}

// Whether the format gives this picture back exactly in these colours.
bool lossless(const Pic &p, int fmt, int colors) {
  if (colors == F_FULLCOLOR) {
    switch (fmt) {
      case F_GIF: case F_XPM: return p.type == PIC8;
      case F_TIFF: case F_PBMRAW: case F_PBMASCII: case F_BMP: case F_SUNRAS: case F_IRIS: case F_TARGA: case F_PM:
        return true;
      default: return false;
    }
  }
  if (colors == F_GREYSCALE)
    return fmt == F_GIF ? p.type == PIC8 : fmt == F_TIFF || fmt == F_PBMRAW || fmt == F_PM || fmt == F_FITS;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (dir.empty()) {
    std::string tmpl = fuzztmp::name_template("pvwr");
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl, file = dir + "/f";
    snprintf(tmpdir, sizeof tmpdir, "%s", dir.c_str());  // no path file is read for it
    atexit(cleanup);
  }
  if (size < 6) return 0;
  Pic p;
  p.w = 1 + data[0] % 48;
  p.h = 1 + data[1] % 48;
  p.type = data[2] & 1;
  p.colors = (data[2] >> 1) & 3;
  p.nc = 1 + data[3];  // 1..256
  const size_t clen = data[4] % 64;
  size_t at = 5;
  for (int i = 0; i < 256; i++) {
    p.r[i] = at < size ? data[at++] : static_cast<byte>(i);
    p.g[i] = at < size ? data[at++] : static_cast<byte>(i * 3);
    p.b[i] = at < size ? data[at++] : static_cast<byte>(i * 7);
    if (i >= p.nc) p.r[i] = p.g[i] = p.b[i] = 0;
  }
  for (size_t i = 0; i < clen && at < size; i++) p.comment += static_cast<char>(data[at++] ? data[at - 1] : ' ');
  const size_t n = static_cast<size_t>(p.w) * p.h * (p.type == PIC24 ? 3 : 1);
  p.px.resize(n);
  const size_t rest = size > at ? size - at : 0;
  for (size_t i = 0; i < n; i++) p.px[i] = rest ? data[at + i % rest] : static_cast<byte>(i);
  if (p.type == PIC8)
    for (byte &v : p.px) v = static_cast<byte>(v % p.nc);

  int readBack = 0, exact = 0;
  for (int fmt = F_GIF; fmt <= F_PM; fmt++) {
    (void)FixSaveSuffix(p.comment.c_str(), fmt, p.colors);
    const int colors = fmt == F_XBM ? F_BWDITHER : p.colors == F_REDUCED ? F_FULLCOLOR : p.colors;
    // Black and white as the save hands it: 0/1 pixels of an 8-bit picture.
    Pic q = p;
    if (colors == F_BWDITHER && q.type == PIC8)
      for (byte &v : q.px) v &= 1;
    const std::string bytes = toMemory(q, fmt, colors);
    // No reader for PostScript; detection reads the first 30 bytes, so a
    // shorter file (a Targa of one pixel) is not one the readers take.
    if (fmt == F_PS || bytes.size() < PV_HEADLEN) continue;
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    PictureInfo info;
    if (!PVreadFile(file.c_str(), &info)) {
      if (lossless(q, fmt, colors)) abort();  // a lossless file must read back
      continue;
    }
    readBack++;
    if (lossless(q, fmt, colors)) {
      exact++;
      if (info.width != q.w || info.height != q.h) abort();
      for (size_t i = 0; i < static_cast<size_t>(q.w) * q.h; i++) {
        unsigned want = q.rgb(i);
        if (colors == F_GREYSCALE) {
          const int g = PVgrey(want >> 16, (want >> 8) & 255, want & 255);
          want = (g << 16) | (g << 8) | g;
        }
        unsigned got;
        if (info.type == PIC24)
          got = (info.pixels[i * 3] << 16) | (info.pixels[i * 3 + 1] << 8) | info.pixels[i * 3 + 2];
        else
          got = (info.red[info.pixels[i]] << 16) | (info.green[info.pixels[i]] << 8) | info.blue[info.pixels[i]];
        if (got != want) abort();
      }
    }
    free(info.pixels);
    free(info.comment);
  }
  std::printf("outcome: %dx%d %s, %d files read back, %d exactly\n", p.w, p.h, p.type == PIC24 ? "24-bit" : "8-bit",
              readBack, exact);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
