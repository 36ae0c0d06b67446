// Dump-format benchmark: a 4000 x 3000 picture written at run time as an X
// window dump (netpbm's PseudoColor and DirectColor), a Utah RLE file, IFF
// ILBM files (8-plane palette and 24-plane) and a PM file (written here: no
// tool writes PM), each decoded into the picture record only (no colour
// reduction, no X image), warm cache, the median of several runs, side by
// side with netpbm's reader of the same file writing to /dev/null. PM has no
// other reader and is reported alone. The bar: a ratio of at most 1.0.
//
// Usage: pv_raster2_bench [work directory]   (default: a fresh one in /tmp)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/pv.h"

namespace {

constexpr int W = 4000, H = 3000;
constexpr int RUNS = 5;

double median(const std::function<void()> &f) { return benchkit::median(f, RUNS, true); }

using benchkit::run;
using benchkit::writeFile;

// A photograph-like picture of 256 colours: gradients, edges and noise.
std::vector<unsigned char> source() {
  std::vector<unsigned char> rgb(static_cast<size_t>(W) * H * 3);
  unsigned s = 12345;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      int noise = static_cast<int>((s >> 16) & 1);
      int band = ((x / 97 + y / 61) & 1) ? 4 : 0;
      unsigned char *p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
      p[0] = static_cast<unsigned char>(((x * 8 / W + noise) & 7) << 5);
      p[1] = static_cast<unsigned char>(((y * 8 / H) ^ band) << 5);
      p[2] = static_cast<unsigned char>(((x + y) / 250 % 4) << 6);
    }
  return rgb;
}

// PM, three planes of bytes.
void writePM(const std::string &path, const std::vector<unsigned char> &rgb) {
  std::string head;
  for (unsigned v : {0x56494557u, 3u, unsigned(H), unsigned(W), 1u, 0x8001u, 0u})
    for (int i = 3; i >= 0; i--) head += static_cast<char>(v >> (8 * i));
  std::vector<unsigned char> planes(rgb.size());
  size_t n = static_cast<size_t>(W) * H;
  for (size_t i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) planes[k * n + i] = rgb[3 * i + k];
  writeFile(path, head, planes);
}

void make(const char *what, const std::vector<std::string> &argv, const std::string &in, const std::string &out) {
  if (!run(argv, in, out)) {
    fprintf(stderr, "pv_raster2_bench: cannot write the %s file\n", what);
    exit(1);
  }
}

double ours(const std::string &path, int (*load)(const char *, PictureInfo *), const std::vector<unsigned char> &want) {
  // The picture must come out right, or the time means nothing.
  PictureInfo p{};
  if (!load(path.c_str(), &p) || p.width != W || p.height != H) {
    fprintf(stderr, "pv_raster2_bench: cannot read %s\n", path.c_str());
    exit(1);
  }
  for (size_t i = 0; i < static_cast<size_t>(W) * H; i++) {
    const unsigned char *q = p.type == PIC24 ? p.pixels + 3 * i : nullptr;
    unsigned char r = q ? q[0] : p.red[p.pixels[i]], g = q ? q[1] : p.green[p.pixels[i]],
                  b = q ? q[2] : p.blue[p.pixels[i]];
    if (r != want[3 * i] || g != want[3 * i + 1] || b != want[3 * i + 2]) {
      fprintf(stderr, "pv_raster2_bench: %s differs from its source at pixel %zu\n", path.c_str(), i);
      exit(1);
    }
  }
  free(p.pixels);
  free(p.comment);
  return median([&] {
    PictureInfo q{};
    if (!load(path.c_str(), &q)) exit(1);
    free(q.pixels);
    free(q.comment);
  });
}

double netpbm(const std::vector<std::string> &argv, const std::string &in) {
  return median([&] {
    if (!run(argv, in, "/dev/null")) {
      fprintf(stderr, "pv_raster2_bench: %s failed\n", argv[0].c_str());
      exit(1);
    }
  });
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    static char tmpl[] = "/tmp/pv_raster2_benchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
    // The pictures come to some 180 MB: the directory goes with the run,
    // also when a check ends it early through exit().
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(tmpl, ignored);
    });
  }
  std::vector<unsigned char> rgb = source();
  std::string ppm = dir + "/src.ppm";
  writeFile(ppm, "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n", rgb);
  // ILBM palette maps are cut to 4 bits a component: the palette file's
  // source keeps to values that survive the cut.
  std::vector<unsigned char> rgb4 = rgb;
  for (unsigned char &c : rgb4) c = static_cast<unsigned char>(c / 16 * 17);
  std::string ppm4 = dir + "/src4.ppm";
  writeFile(ppm4, "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n", rgb4);

  struct Row {
    const char *name;
    std::string file;
    std::vector<std::string> writer;
    std::string writerInput;
    int (*load)(const char *, PictureInfo *);
    const std::vector<unsigned char> *src;
    std::vector<std::string> reader;  // empty: no other reader
  } rows[] = {
      {"XWD PseudoColor 8", dir + "/p.xwd", {"pnmtoxwd"}, ppm, LoadXWD, &rgb, {"xwdtopnm"}},
      {"XWD DirectColor 32", dir + "/d.xwd", {"pnmtoxwd", "-directcolor"}, ppm, LoadXWD, &rgb, {"xwdtopnm"}},
      {"Utah RLE", dir + "/r.rle", {"pnmtorle"}, ppm, LoadRLE, &rgb, {"rletopnm"}},
      {"ILBM 8-plane palette", dir + "/p.iff", {"ppmtoilbm", "-maxplanes", "8"}, ppm4, LoadIFF, &rgb4, {"ilbmtoppm"}},
      {"ILBM 24-plane", dir + "/t.iff", {"ppmtoilbm", "-24force"}, ppm, LoadIFF, &rgb, {"ilbmtoppm"}},
      {"PM 3-plane", dir + "/r.pm", {}, "", LoadPM, &rgb, {}},
  };
  printf("%d x %d, median of %d warm runs\n", W, H, RUNS);
  benchkit::printLoad("before");
  printf("  %-22s %10s %10s %7s\n", "format", "reader", "netpbm", "ratio");
  bool pass = true;
  for (Row &r : rows) {
    if (r.writer.empty())
      writePM(r.file, rgb);
    else
      make(r.name, r.writer, r.writerInput, r.file);
    double a = ours(r.file, r.load, *r.src);
    if (r.reader.empty()) {
      printf("  %-22s %9.3fs %10s %7s\n", r.name, a, "-", "-");
      continue;
    }
    double b = netpbm(r.reader, r.file);
    printf("  %-22s %9.3fs %9.3fs %7.2f\n", r.name, a, b, a / b);
    pass = pass && a <= b;
  }
  benchkit::printLoad("after");
  printf("%s\n", pass ? "bar met: every ratio at most 1.0" : "bar missed");
  return pass ? 0 : 2;
}
