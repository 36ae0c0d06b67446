// Picture benchmark of the library formats, XPM and the science formats: a
// 4000 x 3000 picture written at run time by the Debian writers (cjpeg,
// pamtotiff, ppmtoxpm, pamtofits, ImageMagick's VICAR; the PDS file by this
// program), each decoded into the PictureInfo only (no colour reduction, no
// X image), warm cache, median of several runs, side by side with the
// format's own reader writing to /dev/null: djpeg, tifftopnm and tiffcp (to
// a file), xpmtoppm, fitstopnm, ImageMagick for VICAR; PDS alone.
// The bar: at most 1.0 x the netpbm readers, within 1.1 x djpeg and tiffcp.
//
// Usage: pv_library_bench [work directory]   (default: a fresh one in /tmp)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/pv.h"

namespace {

constexpr int W = 4000, H = 3000;
constexpr int RUNS = 5;

double median(const std::function<void()> &f) { return benchkit::median(f, RUNS, true); }

using benchkit::run;

void mustRun(const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
  if (!run(argv, in, out)) {
    fprintf(stderr, "pv_library_bench: %s failed\n", argv[0].c_str());
    exit(1);
  }
}

// A photograph-like picture: gradients, edges and noise; `levels` limits
// the colours (XPM files of millions of colours are no real case).
void writeSource(const std::string &path, bool grey, int levels) {
  std::vector<unsigned char> px(static_cast<size_t>(W) * H * (grey ? 1 : 3));
  unsigned s = 12345;
  int step = 256 / levels;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      int noise = static_cast<int>((s >> 16) & 15);
      int band = ((x / 97 + y / 61) & 1) ? 64 : 0;
      int v[3] = {(x * 255 / W + noise) & 255, ((y * 255 / H) ^ band) & 255, ((x + y) / 30 + noise) & 255};
      size_t at = (static_cast<size_t>(y) * W + x) * (grey ? 1 : 3);
      for (int c = 0; c < (grey ? 1 : 3); c++) px[at + c] = static_cast<unsigned char>(v[c] / step * step);
    }
  FILE *f = fopen(path.c_str(), "w");
  if (!f) exit(1);
  fprintf(f, "%s\n%d %d\n255\n", grey ? "P5" : "P6", W, H);
  fwrite(px.data(), 1, px.size(), f);
  fclose(f);
}

// A fixed-record PDS file of 16-bit samples, least significant byte first.
void writePds(const std::string &path, const std::string &pgm) {
  FILE *in = fopen(pgm.c_str(), "r");
  if (!in) exit(1);
  int w, h, maxval;
  if (fscanf(in, "P5 %d %d %d", &w, &h, &maxval) != 3) exit(1);
  fgetc(in);
  std::vector<unsigned char> g(static_cast<size_t>(w) * h);
  if (fread(g.data(), 1, g.size(), in) != g.size()) exit(1);
  fclose(in);
  std::string label = "NJPL1I00PDS\r\nRECORD_TYPE = FIXED_LENGTH\r\nRECORD_BYTES = 512\r\nLABEL_RECORDS = 2\r\n"
                      "FILE_TYPE = IMAGE\r\nIMAGE_LINES = " + std::to_string(h) + "\r\nLINE_SAMPLES = " +
                      std::to_string(w) + "\r\nSAMPLE_BITS = 16\r\nSAMPLE_TYPE = LSB_INTEGER\r\nEND\r\n";
  label.resize(1024, ' ');
  FILE *out = fopen(path.c_str(), "w");
  if (!out) exit(1);
  fwrite(label.data(), 1, label.size(), out);
  std::vector<unsigned char> s(g.size() * 2);
  for (size_t i = 0; i < g.size(); i++) s[2 * i] = static_cast<unsigned char>(g[i] * 37), s[2 * i + 1] = g[i];
  fwrite(s.data(), 1, s.size(), out);
  fclose(out);
}

double ours(const char *what, const std::string &path, const std::function<int(const char *, PictureInfo *)> &load) {
  return median([&] {
    PictureInfo p{};
    if (!load(path.c_str(), &p) || p.width != W || p.height != H) {
      fprintf(stderr, "pv_library_bench: %s: cannot read %s\n", what, path.c_str());
      exit(1);
    }
    free(p.pixels);
    free(p.comment);
  });
}

double peer(const std::vector<std::string> &argv, const std::string &out = "/dev/null") {
  return median([&] { mustRun(argv, "", out); });
}

void row(const char *format, double t, const char *tool, double p, double bar) {
  if (p > 0)
    printf("  %-6s %8.3f s   %-22s %8.3f s   ratio %5.2f (bar %.1f)%s\n", format, t, tool, p, t / p, bar,
           t / p > bar ? "  OVER" : "");
  else
    printf("  %-6s %8.3f s   %-22s\n", format, t, tool);
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char tmpl[] = "/tmp/pvlibbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  snprintf(tmpdir, sizeof tmpdir, "%s", dir.c_str());
  std::string ppm = dir + "/src.ppm", pgm = dir + "/src.pgm", ppm256 = dir + "/src256.ppm";
  writeSource(ppm, false, 256);
  writeSource(pgm, true, 256);
  writeSource(ppm256, false, 4);  // 4 levels a channel: 64 colours
  std::string jpg = dir + "/p.jpg", tif = dir + "/p.tif", xpm = dir + "/p.xpm", fits = dir + "/p.fits",
              vic = dir + "/p.vic", pds = dir + "/p.pds";
  mustRun({"cjpeg", ppm}, "", jpg);
  mustRun({"pamtotiff", ppm}, "", tif);
  mustRun({"ppmtoxpm", "-hexonly", ppm256}, "", xpm);
  mustRun({"pamtofits", pgm}, "", fits);
  mustRun({"/usr/bin/convert", pgm, "VICAR:" + vic}, "", "/dev/null");
  writePds(pds, pgm);

  printf("pv_library_bench: %dx%d, median of %d runs after a warm-up, in %s\n", W, H, RUNS, dir.c_str());
  benchkit::printLoad("before");
  auto jfif = [](const char *p, PictureInfo *r) { return LoadJFIF(p, r, 0); };
  auto fitsq = [](const char *p, PictureInfo *r) { return LoadFITS(p, r, 0); };
  row("JPEG", ours("JPEG", jpg, jfif), "djpeg", peer({"djpeg", "-pnm", jpg}), 1.1);
  double t = ours("TIFF", tif, LoadTIFF);
  row("TIFF", t, "tifftopnm", peer({"tifftopnm", tif}), 1.0);
  std::string copy = dir + "/copy.tif";
  row("TIFF", t, "tiffcp (to a file)", median([&] { mustRun({"tiffcp", tif, copy}, "", "/dev/null"); }), 1.1);
  row("XPM", ours("XPM", xpm, LoadXPM), "xpmtoppm", peer({"xpmtoppm", xpm}), 1.0);
  row("FITS", ours("FITS", fits, fitsq), "fitstopnm", peer({"fitstopnm", fits}), 1.0);
  row("VICAR", ours("VICAR", vic, LoadPDS), "ImageMagick (PGM)", peer({"/usr/bin/convert", vic, "pgm:-"}), 1.0);
  row("PDS", ours("PDS", pds, LoadPDS), "(none)", 0, 0);
  if (argc <= 1) {
    for (const char *f : {"src.ppm", "src.pgm", "src256.ppm", "p.jpg", "p.tif", "p.xpm", "p.fits", "p.vic", "p.pds",
                          "copy.tif"})
      unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
  }
  benchkit::printLoad("after");
  return 0;
}
