// Builds the viewer's default picture from its readable description
// (data/pvdflt.txt): writes a C++ source with the picture as 1,350 strings of
// hexadecimal pixel pairs (five a row, 100, 100, 100, 100 and 80 pixels) and
// its red, green and blue tables.
//   pvdfltc SOURCE OUTPUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/mainguard.h"

namespace {

constexpr int W = 480, H = 270, MAXINDEX = 196;

unsigned char pix[W * H];
unsigned char rmap[256], gmap[256], bmap[256];

int fail(int line, const std::string &what) {
  fprintf(stderr, "pvdfltc: line %d: %s\n", line, what.c_str());
  return 1;
}

void box(int x, int y, int w, int h, int idx) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (i >= 0 && i < W && j >= 0 && j < H) pix[j * W + i] = static_cast<unsigned char>(idx);
}

void hueColour(double t, int *r, int *g, int *b) {
  const double h = t * 6.0;
  const int k = static_cast<int>(h) % 6;
  const double f = h - static_cast<int>(h);
  const int up = static_cast<int>(255 * f + 0.5), dn = 255 - up;
  const int tab[6][3] = {{255, up, 0}, {dn, 255, 0}, {0, 255, up}, {0, dn, 255}, {up, 0, 255}, {255, 0, dn}};
  *r = tab[k][0], *g = tab[k][1], *b = tab[k][2];
}

}  // namespace

static int program_main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pvdfltc SOURCE OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "pvdfltc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string text;
  int lineno = 0;
  auto idxOk = [](int i) { return i >= 0 && i <= MAXINDEX; };
  while (std::getline(in, text)) {
    ++lineno;
    if (size_t c = text.find('#'); c != std::string::npos) text.erase(c);
    std::istringstream ls(text);
    std::string op;
    if (!(ls >> op)) continue;
    std::vector<int> v;
    int n;
    while (ls >> n) v.push_back(n);
    if (!ls.eof()) return fail(lineno, "not a number");
    auto want = [&](size_t k) { return v.size() == k; };
    if (op == "ramp" && want(8)) {
      if (!idxOk(v[0]) || !idxOk(v[1]) || v[1] < v[0]) return fail(lineno, "bad index range");
      const int span = v[1] - v[0];
      for (int i = v[0]; i <= v[1]; ++i) {
        const int k = i - v[0];
        auto mix = [&](int a, int b) { return span ? a + (b - a) * k / span : a; };
        rmap[i] = static_cast<unsigned char>(mix(v[2], v[5]));
        gmap[i] = static_cast<unsigned char>(mix(v[3], v[6]));
        bmap[i] = static_cast<unsigned char>(mix(v[4], v[7]));
      }
    } else if (op == "hue" && want(2)) {
      if (!idxOk(v[0]) || !idxOk(v[1]) || v[1] < v[0]) return fail(lineno, "bad index range");
      const int span = v[1] - v[0] + 1;
      for (int i = v[0]; i <= v[1]; ++i) {
        int r, g, b;
        hueColour(static_cast<double>(i - v[0]) / span, &r, &g, &b);
        rmap[i] = static_cast<unsigned char>(r), gmap[i] = static_cast<unsigned char>(g),
        bmap[i] = static_cast<unsigned char>(b);
      }
    } else if (op == "colour" && want(4)) {
      if (!idxOk(v[0])) return fail(lineno, "bad index");
      rmap[v[0]] = static_cast<unsigned char>(v[1]), gmap[v[0]] = static_cast<unsigned char>(v[2]),
      bmap[v[0]] = static_cast<unsigned char>(v[3]);
    } else if (op == "fill" && want(1)) {
      if (!idxOk(v[0])) return fail(lineno, "bad index");
      box(0, 0, W, H, v[0]);
    } else if (op == "rect" && want(5)) {
      if (!idxOk(v[4])) return fail(lineno, "bad index");
      box(v[0], v[1], v[2], v[3], v[4]);
    } else if ((op == "vbands" || op == "hbands") && want(6)) {
      if (!idxOk(v[4]) || !idxOk(v[5]) || v[5] < v[4]) return fail(lineno, "bad index range");
      const int nb = v[5] - v[4] + 1, extent = op == "vbands" ? v[2] : v[3];
      for (int k = 0; k < extent; ++k) {
        const int idx = v[4] + k * nb / extent;
        if (op == "vbands") box(v[0] + k, v[1], 1, v[3], idx);
        else box(v[0], v[1] + k, v[2], 1, idx);
      }
    } else if (op == "frame" && want(6)) {
      if (!idxOk(v[5])) return fail(lineno, "bad index");
      const int x = v[0], y = v[1], w = v[2], h = v[3], t = v[4];
      box(x, y, w, t, v[5]);
      box(x, y + h - t, w, t, v[5]);
      box(x, y, t, h, v[5]);
      box(x + w - t, y, t, h, v[5]);
    } else {
      return fail(lineno, "unknown command or wrong count: " + op);
    }
  }

  std::string tmp = std::string(argv[2]) + ".tmp";
  FILE *out = fopen(tmp.c_str(), "w");
  if (!out) {
    fprintf(stderr, "pvdfltc: cannot write %s\n", tmp.c_str());
    return 1;
  }
  fprintf(out, "// Made by pvdfltc from data/pvdflt.txt; do not edit.\n");
  fprintf(out, "#include \"lib/Pv/viewer/pvviewer.h\"\n\nconst char *const pvdflt_pic[1350] = {\n");
  static const int counts[5] = {100, 100, 100, 100, 80};
  for (int y = 0; y < H; ++y) {
    int x = 0;
    for (int part = 0; part < 5; ++part) {
      fputs("  \"", out);
      for (int k = 0; k < counts[part]; ++k, ++x) fprintf(out, "%02x", pix[y * W + x]);
      fputs("\",\n", out);
    }
  }
  fputs("};\n", out);
  const unsigned char *maps[3] = {rmap, gmap, bmap};
  const char *names[3] = {"pvdflt_r", "pvdflt_g", "pvdflt_b"};
  for (int m = 0; m < 3; ++m) {
    fprintf(out, "\nconst unsigned char %s[256] = {", names[m]);
    for (int i = 0; i < 256; ++i) fprintf(out, "%s%d,", i % 16 ? " " : "\n  ", maps[m][i]);
    fputs("\n};\n", out);
  }
  if (fclose(out) != 0 || rename(tmp.c_str(), argv[2]) != 0) {
    fprintf(stderr, "pvdfltc: cannot write %s\n", argv[2]);
    remove(tmp.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("pvdfltc", program_main, argc, argv); }
