// Shared helpers of the writer tests: save pictures (8-bit with a map, 24-bit,
// black and white), writing through a writer into a file, reading PNM output
// of the peers, and what a picture must look like after a save.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvsave.h"
#include "tests/lib/Pv/pvtest.h"

namespace savetest {

using pvtest::Rgb;

// A picture as a writer takes it.
struct SavePic {
  int type = PIC8, w = 0, h = 0, nc = 0;
  std::vector<byte> pix;
  byte r[256] = {0}, g[256] = {0}, b[256] = {0};
  Rgb at(int x, int y) const {
    size_t i = static_cast<size_t>(y) * w + x;
    if (type == PIC24) return {pix[i * 3], pix[i * 3 + 1], pix[i * 3 + 2]};
    return {r[pix[i]], g[pix[i]], b[pix[i]]};
  }
};

// 8-bit: `nc` colours, every one used, in bands and noise.
inline SavePic pic8(int w, int h, int nc) {
  SavePic p;
  p.w = w;
  p.h = h;
  p.nc = nc;
  for (int i = 0; i < nc; i++) {
    p.r[i] = static_cast<byte>((i * 53 + 7) & 255);
    p.g[i] = static_cast<byte>((i * 101 + 40) & 255);
    p.b[i] = static_cast<byte>(i);
  }
  p.pix.resize(static_cast<size_t>(w) * h);
  unsigned s = 7;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      p.pix[static_cast<size_t>(y) * w + x] =
          static_cast<byte>(((x / 4 + y) % 5 == 0) ? (s >> 16) % nc : (x + y * 3) % nc);
    }
  return p;
}

// 24-bit: smooth ramps with more colours than a map holds.
inline SavePic pic24(int w, int h) {
  SavePic p;
  p.type = PIC24;
  p.w = w;
  p.h = h;
  p.pix.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      byte *q = &p.pix[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = static_cast<byte>(x * 255 / (w > 1 ? w - 1 : 1));
      q[1] = static_cast<byte>(y * 255 / (h > 1 ? h - 1 : 1));
      q[2] = static_cast<byte>((x * 7 + y * 13) & 255);
    }
  return p;
}

// Black and white as the save dispatch hands it: 0/1 pixels, entry 0 black.
inline SavePic picBW(int w, int h, bool whiteFirst = false) {
  SavePic p;
  p.w = w;
  p.h = h;
  p.nc = 2;
  p.r[1] = p.g[1] = p.b[1] = 255;
  if (whiteFirst) {
    p.r[0] = p.g[0] = p.b[0] = 255;
    p.r[1] = p.g[1] = p.b[1] = 0;
  }
  p.pix.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.pix[static_cast<size_t>(y) * w + x] = static_cast<byte>(((x * x + y * 3) / 5) & 1);
  return p;
}

// Writes through `fn` into `path`; the writer's result.
inline int writeFile(const std::string &path, const std::function<int(FILE *)> &fn) {
  FILE *fp = fopen(path.c_str(), "w+");
  if (!fp) return -99;
  int r = fn(fp);
  if (fclose(fp) != 0) r = -98;
  return r;
}

// A PNM image (P1..P6, maxval up to 255) as RGB.
struct Pnm {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  bool ok = false;
};

inline Pnm parsePnm(const std::string &s) {
  Pnm p;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size()) {
      if (s[i] == '#') {
        while (i < s.size() && s[i] != '\n') i++;
      } else if (isspace(static_cast<unsigned char>(s[i]))) {
        i++;
      } else {
        break;
      }
    }
  };
  auto num = [&]() -> int {
    skip();
    int v = 0;
    while (i < s.size() && isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  if (s.size() < 2 || s[0] != 'P') return p;
  const int kind = s[1] - '0';
  i = 2;
  p.w = num();
  p.h = num();
  int maxval = 1;
  if (kind != 1 && kind != 4) maxval = num();
  if (maxval < 1 || maxval > 255 || p.w < 1 || p.h < 1) return p;
  i++;
  const size_t n = static_cast<size_t>(p.w) * p.h;
  p.px.resize(n);
  auto scale = [&](int v) { return v * 255 / maxval; };
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      Rgb &c = p.px[static_cast<size_t>(y) * p.w + x];
      switch (kind) {
        case 1: {
          skip();
          int v = s[i++] == '1';
          c = v ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
          break;
        }
        case 4: {
          const size_t rowbytes = (static_cast<size_t>(p.w) + 7) / 8;
          const size_t at = i + y * rowbytes + x / 8;
          if (at >= s.size()) return p;
          int v = (static_cast<byte>(s[at]) >> (7 - x % 8)) & 1;
          c = v ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
          break;
        }
        case 2: {
          int v = scale(num());
          c = {v, v, v};
          break;
        }
        case 3: {
          int r = scale(num()), g = scale(num()), b = scale(num());
          c = {r, g, b};
          break;
        }
        case 5: {
          if (i >= s.size()) return p;
          int v = scale(static_cast<byte>(s[i++]));
          c = {v, v, v};
          break;
        }
        case 6: {
          if (i + 3 > s.size()) return p;
          c = {scale(static_cast<byte>(s[i])), scale(static_cast<byte>(s[i + 1])), scale(static_cast<byte>(s[i + 2]))};
          i += 3;
          break;
        }
        default:
          return p;
      }
    }
  p.ok = true;
  return p;
}

}  // namespace savetest
