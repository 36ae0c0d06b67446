// Raster format benchmark: a 4000 x 3000 picture written at run time in
// each binary raster format by a Debian writer, decoded through the format
// registry into the PictureInfo only (no colour reduction, no X image), beside
// netpbm's reader of the same file writing to /dev/null. Each side is timed
// several times with a warm cache; the median counts. The bar: a ratio (ours
// over netpbm's) of at most 1.0.
//
// A row whose reader is not built is reported and passed over.
//
// Usage: pv_formats_bench [work directory]   (default: a fresh one in /tmp)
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

double median(const std::function<void()> &f) { return benchkit::median(f, RUNS, false); }

using benchkit::run;

// Two sources: a photograph-like picture of many colours (gradients, edges,
// noise) and the same reduced to 256 colours (3 bits of red and green, 2 of
// blue) for the colour-mapped variants.
void writeSources(const std::string &full, const std::string &mapped) {
  std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3), few(rgb.size());
  unsigned s = 12345;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      int noise = static_cast<int>((s >> 16) & 7);
      int band = ((x / 97 + y / 61) & 1) ? 40 : 0;
      size_t i = (static_cast<size_t>(y) * W + x) * 3;
      rgb[i] = static_cast<unsigned char>(x * 255 / W + noise);
      rgb[i + 1] = static_cast<unsigned char>((y * 200 / H) + band);
      rgb[i + 2] = static_cast<unsigned char>(((x + y) / 50) % 256);
      few[i] = rgb[i] & 0xe0;
      few[i + 1] = rgb[i + 1] & 0xe0;
      few[i + 2] = rgb[i + 2] & 0xc0;
    }
  for (const auto &[path, data] : {std::make_pair(full, &rgb), std::make_pair(mapped, &few)}) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f) exit(1);
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(data->data(), 1, data->size(), f);
    fclose(f);
  }
}

struct Row {
  const char *name;
  int code;                          // format in the registry
  std::vector<std::string> writer;   // reads the source on standard input
  bool mapped;                       // from the 256-colour source
  const char *file;
  std::vector<std::string> netpbm;   // reads the file on standard input
  int width = W;
};

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    char tmpl[] = "/tmp/pvfmtbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  std::string full = dir + "/full.ppm", mapped = dir + "/mapped.ppm";
  writeSources(full, mapped);

  const std::vector<Row> rows = {
      {"BMP 24-bit", PVF_BMP, {"ppmtobmp", "-bpp", "24"}, false, "24.bmp", {"bmptopnm"}},
      {"BMP 8-bit", PVF_BMP, {"ppmtobmp", "-bpp", "8"}, true, "8.bmp", {"bmptopnm"}},
      {"BMP RLE8", PVF_BMP, {"convert", "ppm:-", "-type", "Palette", "-compress", "RLE", "BMP3:-"}, true, "rle8.bmp",
       {"bmptopnm"}},
      {"PCX 24-bit", PVF_PCX, {"ppmtopcx", "-24bit"}, false, "24.pcx", {"pcxtoppm"}},
      {"PCX 8-bit", PVF_PCX, {"ppmtopcx", "-8bit"}, true, "8.pcx", {"pcxtoppm"}},
      {"IRIS RGB run-length", PVF_IRIS, {"pnmtosgi"}, false, "rle.rgb", {"sgitopnm"}},
      {"IRIS RGB verbatim", PVF_IRIS, {"pnmtosgi", "-verbatim"}, false, "verbatim.rgb", {"sgitopnm"}},
      {"Sun 24-bit standard", PVF_SUNRAS, {"pnmtorast", "-standard"}, false, "24.ras", {"rasttopnm"}},
      {"Sun 8-bit byte-encoded", PVF_SUNRAS, {"pnmtorast"}, true, "8.ras", {"rasttopnm"}},
      {"Targa", PVF_TARGA, {"pamtotga", "-rgb", "-norle"}, false, "24.tga", {"tgatoppm"}},
      {"XWD", PVF_XWD, {"pnmtoxwd"}, false, "24.xwd", {"xwdtopnm"}},
      {"Utah RLE", PVF_UTAHRLE, {"pnmtorle"}, false, "24.rle", {"rletopnm"}},
      {"ILBM 24-bit", PVF_IFF, {"ppmtoilbm", "-24force"}, false, "24.ilbm", {"ilbmtoppm"}},
  };

  printf("pv_formats_bench: %dx%d, median of %d runs, seconds\n", W, H, RUNS);
  printf("  %-24s %10s %10s %8s\n", "format", "reader", "netpbm", "ratio");
  int over = 0;
  for (const Row &r : rows) {
    const PvFormatEntry *e = PVformatEntry(r.code);
    if (!e || !e->load) {
      printf("  %-24s not readable here: row passed over\n", r.name);
      continue;
    }
    std::string path = dir + "/" + r.file;
    if (!run(r.writer, r.mapped ? mapped : full, path)) {
      printf("  %-24s the writer failed: row passed over\n", r.name);
      continue;
    }
    double ours = median([&] {
      PictureInfo p{};
      p.pageCount = 1;
      if (!e->load(path.c_str(), &p) || p.width != r.width || p.height != H) {
        fprintf(stderr, "pv_formats_bench: %s: cannot read %s\n", r.name, path.c_str());
        exit(1);
      }
      free(p.pixels);
      free(p.comment);
    });
    double theirs = median([&] {
      if (!run(r.netpbm, path, "/dev/null")) {
        fprintf(stderr, "pv_formats_bench: %s failed\n", r.netpbm[0].c_str());
        exit(1);
      }
    });
    double ratio = ours / theirs;
    if (ratio > 1.0) over++;
    printf("  %-24s %10.3f %10.3f %8.2f%s\n", r.name, ours, theirs, ratio, ratio > 1.0 ? "  over the bar" : "");
    unlink(path.c_str());
  }
  unlink(full.c_str());
  unlink(mapped.c_str());
  if (argc <= 1) rmdir(dir.c_str());
  return over ? 2 : 0;
}
