// Shared helpers of the picture reader tests: source pictures, running the
// netpbm and ImageMagick writers, and reading a record's pixels back as RGB.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/support/testkit.h"

namespace pvtest {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream &operator<<(std::ostream &os, const Rgb &c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// The pixel value the window shows at (x, y), once the server has done all
// asked of it, in `value`; false when it cannot be read.
inline bool pixel(Display *d, Window w, int x, int y, unsigned long *value) {
  XSync(d, False);
  XImage *im = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!im) return false;
  *value = XGetPixel(im, 0, 0);
  XDestroyImage(im);
  return true;
}

// The window shows the pixel value `ink` at (x, y), once the server has
// done all asked of it.
inline bool shows(Display *d, Window w, int x, int y, unsigned long ink) {
  unsigned long value = 0;
  return pixel(d, w, x, y, &value) && value == ink;
}

// A 24-bit source picture.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // w*h*3
  Rgb at(int x, int y) const {
    const unsigned char *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return {p[0], p[1], p[2]};
  }
  std::string ppm() const {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    s.append(reinterpret_cast<const char *>(rgb.data()), rgb.size());
    return s;
  }
};

// A picture of at most `ncolors` distinct colours (ncolors <= 256), with
// runs and noise so that the LZW table fills and is reset.
inline Picture colourPicture(int w, int h, int ncolors, unsigned seed = 1) {
  Picture p;
  p.w = w;
  p.h = h;
  p.rgb.resize(static_cast<size_t>(w) * h * 3);
  std::vector<Rgb> pal(ncolors);
  for (int i = 0; i < ncolors; i++) pal[i] = {(i * 37) & 255, (i * 91 + 17) & 255, (i * 13 + 200) & 255};
  // Distinct colours even when the formulas collide.
  for (int i = 0; i < ncolors; i++) pal[i].b = i;
  unsigned s = seed;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      int idx = ((x / 3 + y) % 7 == 0) ? static_cast<int>((s >> 16) % ncolors) : (x * 3 + y * 5) % ncolors;
      unsigned char *q = &p.rgb[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = static_cast<unsigned char>(pal[idx].r);
      q[1] = static_cast<unsigned char>(pal[idx].g);
      q[2] = static_cast<unsigned char>(pal[idx].b);
    }
  return p;
}

// Owns the record's pixels and comment.
struct Record : PictureInfo {
  Record() : PictureInfo() {}
  ~Record() {
    free(pixels);
    free(comment);
  }
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
  Rgb at(int x, int y) const {
    size_t i = static_cast<size_t>(y) * width + x;
    if (type == PIC24) return {pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]};
    int c = pixels[i];
    return {red[c], green[c], blue[c]};
  }
};

// Runs a writer; its standard output is the result. Fails the test when the
// program fails.
inline std::string which(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string cand = dirs.substr(start, end - start) + "/" + name;
    if (access(cand.c_str(), X_OK) == 0) return cand;
    start = end + 1;
  }
  return name;
}

inline std::string tool(std::vector<std::string> argv) {
  argv[0] = which(argv[0]);
  testkit::RunResult r = testkit::run(argv, "", {}, 60);
  EXPECT_EQ(r.status, 0) << argv[0] << ": " << r.err;
  return r.out;
}

// Every pixel of the record against the source.
inline void expectSame(const Record &rec, const Picture &src) {
  ASSERT_EQ(rec.width, src.w);
  ASSERT_EQ(rec.height, src.h);
  ASSERT_NE(rec.pixels, nullptr);
  int bad = 0;
  for (int y = 0; y < src.h; y++)
    for (int x = 0; x < src.w; x++)
      if (!(rec.at(x, y) == src.at(x, y)) && bad++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << rec.at(x, y) << " expected " << src.at(x, y);
  EXPECT_EQ(bad, 0);
}

}  // namespace pvtest
