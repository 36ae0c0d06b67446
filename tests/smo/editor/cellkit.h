// Colour cells of the editor's pictures on an 8-bit PseudoColor screen:
// pictures of stripes in colours nobody else uses, the free cells of a
// colormap as a second client finds them, and the colours a window shows.
#pragma once
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "smo/smocore.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace cellkit {

// A picture of kStripes vertical stripes, each of its own colour, none of
// them a colour the editor or the toolkit uses; picture k's colours (k from
// 0 to 5) are apart from every other picture's.
constexpr int kStripes = 24, kStripeW = 2, kPicW = kStripes * kStripeW, kPicH = 16;
struct Rgb {
  int r, g, b;
  bool operator<(const Rgb &o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
inline Rgb stripe_colour(int picture, int stripe) {
  return {5 + 10 * stripe, 17 + 80 * (picture % 3) + 40 * (picture / 3), 251 - 9 * stripe};
}

// Picture k as a GIF in the directory (written as PPM, converted by
// netpbm): its colours come to the editor one by one, where a 24-bit
// picture would be shown through the picture component's colour cube.
inline std::string write_picture(const testkit::TempDir &dir, int picture) {
  std::string bytes = "P6\n" + std::to_string(kPicW) + " " + std::to_string(kPicH) + "\n255\n";
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) {
      const Rgb c = stripe_colour(picture, x / kStripeW);
      bytes += static_cast<char>(c.r);
      bytes += static_cast<char>(c.g);
      bytes += static_cast<char>(c.b);
    }
  const std::string stem = dir.file("stripes" + std::to_string(picture));
  testkit::write_file(stem + ".ppm", bytes);
  const testkit::RunResult r = testkit::run({"/bin/sh", "-c", "ppmtogif '" + stem + ".ppm' > '" + stem + ".gif'"});
  EXPECT_EQ(r.status, 0) << r.err;
  return stem + ".gif";
}

// Picture k as embedded in a page. The X form, as the editor captures one:
// an 8-bit image with its palette of X colour records, the stripes at
// palette positions spread over the colormap, so that the cells a showing
// gets fall on positions other stripes use. The image-service form: a
// palette of 8-bit parts (one entry a stripe) and rows of palette indices.
inline std::string stored_picture(int picture, bool image_service = false) {
  pagewriter::ImageBlock b;
  b.width = kPicW;
  b.height = kPicH;
  b.depth = b.bits_per_pixel = 8;
  b.bytes_per_line = kPicW;
  b.red_mask = b.green_mask = b.blue_mask = 0;
  auto position = [&](int stripe) { return image_service ? stripe : 10 * stripe + 3; };
  if (image_service) {
    b.x_records = false;
    b.unit = b.pad = 1;
    b.palette.resize(kStripes);
  } else {
    b.palette.resize(256, pagewriter::ImageColour{256, 0, 0, 0, 0});
  }
  const int scale = image_service ? 1 : 257;
  for (int s = 0; s < kStripes; ++s) {
    const Rgb c = stripe_colour(picture, s);
    b.palette[static_cast<std::size_t>(position(s))] = {
        static_cast<std::uint32_t>(position(s)), static_cast<std::uint16_t>(c.r * scale),
        static_cast<std::uint16_t>(c.g * scale), static_cast<std::uint16_t>(c.b * scale), 7};
  }
  for (int y = 0; y < kPicH; ++y)
    for (int x = 0; x < kPicW; ++x) b.rows += static_cast<char>(position(x / kStripeW));
  return pagewriter::image_block(b, false);
}

// The free read/write cells of the colormap, as a second client finds
// them: it takes one after the other until the server refuses, then gives
// them all back.
inline int free_cells(Display *other, Colormap cmap) {
  XSync(SMOdisplay, False);
  std::vector<unsigned long> taken;
  unsigned long pixel = 0;
  while (taken.size() < 4096 && XAllocColorCells(other, cmap, False, nullptr, 0, &pixel, 1)) taken.push_back(pixel);
  if (!taken.empty()) XFreeColors(other, cmap, taken.data(), static_cast<int>(taken.size()), 0);
  XSync(other, False);
  return static_cast<int>(taken.size());
}

// The colour (8-bit parts) of each pixel of a window's rectangle, row by
// row, looked up in the editor's colormap.
inline std::vector<Rgb> colours(Window w, int x, int y, int width, int height) {
  std::vector<Rgb> out;
  XSync(SMOdisplay, False);
  XImage *img = XGetImage(SMOdisplay, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                          ZPixmap);
  if (!img) return out;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      XColor c{};
      c.pixel = XGetPixel(img, i, j);
      XQueryColor(SMOdisplay, SMOcmap, &c);
      out.push_back({c.red >> 8, c.green >> 8, c.blue >> 8});
    }
  XDestroyImage(img);
  return out;
}

// How many of picture k's colours a window shows anywhere.
inline int colours_of_picture_shown(Window w, int picture) {
  XWindowAttributes wa{};
  if (!XGetWindowAttributes(SMOdisplay, w, &wa)) return 0;
  const std::vector<Rgb> shown = colours(w, 0, 0, wa.width, wa.height);
  const std::set<Rgb> seen(shown.begin(), shown.end());
  int n = 0;
  for (int s = 0; s < kStripes; ++s) n += static_cast<int>(seen.count(stripe_colour(picture, s)));
  return n;
}

}  // namespace cellkit
