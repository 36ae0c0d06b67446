// Pictures the display tests make and compare: pixels as RGB triples, written
// as PPM or PGM, in patterns every visual shows exactly.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace testpics {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Picture {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  Rgb at(int x, int y) const { return px[static_cast<std::size_t>(y * w + x)]; }
  std::string ppm() const {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (const Rgb &c : px) s += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    return s;
  }
  std::string pgm() const {
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (const Rgb &c : px) s += static_cast<char>(c.g);
    return s;
  }
};

inline Picture make(int w, int h, const std::function<Rgb(int, int)> &f) {
  Picture p;
  p.w = w;
  p.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px.push_back(f(x, y));
  return p;
}

// The eight colours every visual shows exactly (each component 0 or 255),
// in stripes and rows, so that a picture shown shifted or mirrored differs.
inline const Rgb PRIMARIES[8] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                 {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
inline Picture primaries(int w, int h) {
  return make(w, h, [](int x, int y) { return PRIMARIES[(x / 5 + 3 * (y / 4)) % 8]; });
}
// Greys for the grey-map readers: 0, 36, ..., 252.
inline Picture greys(int w, int h) {
  return make(w, h, [](int x, int y) {
    int v = ((x / 6 + y / 5) % 8) * 36;
    return Rgb{v, v, v};
  });
}

}  // namespace testpics
