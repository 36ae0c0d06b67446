// Saving a 4000 x 3000 picture: GIF of 256 colours beside pamtogif and
// ppmtogif, JPEG at quality 75 beside cjpeg -quality 75 -baseline, all on
// the same picture in the same run. Prints times (best of three) and sizes.
// Bars: GIF within 1.5x pamtogif's time and 1.1x its size; JPEG within 1.2x
// cjpeg's time.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/formats/pvsave.h"

namespace {

constexpr int W = 4000, H = 3000;

double bestOf3(const std::function<bool()> &fn) {
  double best = 1e30;
  for (int i = 0; i < 3; i++) {
    auto t0 = std::chrono::steady_clock::now();
    if (!fn()) return -1;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

long sizeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool writeWith(const std::string &path, const std::function<int(FILE *)> &fn) {
  FILE *fp = fopen(path.c_str(), "w");
  if (!fp) return false;
  int r = fn(fp);
  return fclose(fp) == 0 && r == 0;
}

void row(const char *what, double secs, long bytes) { printf("  %-34s %8.3f s %11ld bytes\n", what, secs, bytes); }

}  // namespace

int main() {
  benchkit::printLoadAround();
  char tmpl[] = "/tmp/pvsavebenchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // A photograph-like picture: smooth light over two gradients, texture and
  // edges, as 24 bits and as 256 map colours.
  std::vector<byte> rgb(static_cast<size_t>(W) * H * 3), pic8(static_cast<size_t>(W) * H);
  byte rm[256], gm[256], bm[256];
  for (int i = 0; i < 256; i++) {
    rm[i] = static_cast<byte>((i >> 5) * 36);
    gm[i] = static_cast<byte>(((i >> 2) & 7) * 36);
    bm[i] = static_cast<byte>((i & 3) * 85);
  }
  unsigned s = 12345;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      s = s * 1103515245u + 12345u;
      const int noise = static_cast<int>((s >> 16) % 24);
      int r = (x * 255 / W + noise) & 255, g = (y * 255 / H + noise / 2) & 255;
      int b = ((x / 200 + y / 150) % 2 ? 200 : 60) + noise / 3;
      byte *p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
      p[0] = static_cast<byte>(r);
      p[1] = static_cast<byte>(g);
      p[2] = static_cast<byte>(b > 255 ? 255 : b);
      const int idx = ((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6 > 3 ? 3 : b >> 6);
      pic8[static_cast<size_t>(y) * W + x] = static_cast<byte>(idx);
    }
  // The same pictures for the peers.
  const std::string ppm8 = dir + "/in8.ppm", ppm24 = dir + "/in24.ppm";
  {
    FILE *f = fopen(ppm8.c_str(), "w");
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    for (byte v : pic8) {
      putc(rm[v], f);
      putc(gm[v], f);
      putc(bm[v], f);
    }
    fclose(f);
    f = fopen(ppm24.c_str(), "w");
    fprintf(f, "P6\n%d %d\n255\n", W, H);
    fwrite(rgb.data(), 1, rgb.size(), f);
    fclose(f);
  }

  printf("GIF, %dx%d, 256 colours\n", W, H);
  const std::string gifOurs = dir + "/ours.gif", gifPam = dir + "/pam.gif", gifPpm = dir + "/ppm.gif";
  const double tOurs = bestOf3([&] {
    return writeWith(gifOurs, [&](FILE *fp) {
      return WriteGIF(fp, pic8.data(), PIC8, W, H, rm, gm, bm, 256, F_FULLCOLOR, nullptr);
    });
  });
  const double tPam = bestOf3([&] { return benchkit::run({"pamtogif"}, ppm8, gifPam); });
  const double tPpm = bestOf3([&] { return benchkit::run({"ppmtogif"}, ppm8, gifPpm); });
  row("WriteGIF", tOurs, sizeOf(gifOurs));
  row("pamtogif (reads the PPM)", tPam, sizeOf(gifPam));
  row("ppmtogif (reads the PPM)", tPpm, sizeOf(gifPpm));
  if (tPam > 0)
    printf("  time %.2fx pamtogif (bar 1.5), size %.3fx (bar 1.1)\n", tOurs / tPam,
           static_cast<double>(sizeOf(gifOurs)) / static_cast<double>(sizeOf(gifPam)));

  printf("JPEG, %dx%d, 24 bits, quality 75\n", W, H);
  const std::string jOurs = dir + "/ours.jpg", jRef = dir + "/cjpeg.jpg";
  const double tj = bestOf3([&] {
    return writeWith(jOurs, [&](FILE *fp) { return writeJFIF(fp, rgb.data(), W, H, F_FULLCOLOR, 75, 0, nullptr); });
  });
  const double tc = bestOf3([&] { return benchkit::run({"cjpeg", "-quality", "75", "-baseline"}, ppm24, jRef); });
  row("writeJFIF", tj, sizeOf(jOurs));
  row("cjpeg (reads the PPM)", tc, sizeOf(jRef));
  if (tc > 0) printf("  time %.2fx cjpeg (bar 1.2)\n", tj / tc);

  for (const std::string &f : {ppm8, ppm24, gifOurs, gifPam, gifPpm, jOurs, jRef}) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
