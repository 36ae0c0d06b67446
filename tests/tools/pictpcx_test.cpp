// The editor pictures as netpbm reads them: every pixel of the colour PCX
// is its source's colour, the black-and-white one its light-or-dark form;
// sources with faults are refused without leaving a picture.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace {

struct Rgb {
  int r, g, b;
};

struct Source {
  int w = 0, h = 0;
  std::vector<Rgb> pixels;
};

Source parse_source(const std::string &text) {
  Source s;
  std::map<char, Rgb> colours;
  std::istringstream in(text);
  std::string line;
  bool pixels = false;
  while (std::getline(in, line)) {
    if (pixels) {
      for (char c : line) s.pixels.push_back(colours.at(c));
      continue;
    }
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "size") words >> s.w >> s.h;
    if (key == "colour") {
      std::string c;
      Rgb v{};
      words >> c >> v.r >> v.g >> v.b;
      colours[c[0]] = v;
    }
    if (key == "pixels") pixels = true;
  }
  return s;
}

// A raw PPM as pcxtoppm writes it (maxval 255).
Source parse_ppm(const std::string &bytes) {
  Source p;
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.w >> p.h >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) return {};
  for (int i = 0; i < p.w * p.h; ++i) {
    Rgb c{in.get(), in.get(), in.get()};
    if (!in) return {};
    p.pixels.push_back(c);
  }
  return p;
}

Source pcx_to_ppm(const std::string &pcx) {
  const testkit::RunResult r = testkit::run({"/usr/bin/pcxtoppm", pcx});
  EXPECT_EQ(r.status, 0) << r.err;
  return parse_ppm(r.out);
}

bool light(const Rgb &c) { return c.r * 299 + c.g * 587 + c.b * 114 >= 128000; }

void expect_pictures(const std::string &source, const std::string &colour, const std::string &mono) {
  const Source want = parse_source(testkit::read_file(source));
  ASSERT_GT(want.w, 0) << source;
  const Source got = pcx_to_ppm(colour);
  ASSERT_EQ(got.w, want.w) << colour;
  ASSERT_EQ(got.h, want.h) << colour;
  int wrong = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    const Rgb a = want.pixels[i], b = got.pixels[i];
    if (a.r != b.r || a.g != b.g || a.b != b.b) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << colour;
  const Source bw = pcx_to_ppm(mono);
  ASSERT_EQ(bw.w, want.w) << mono;
  ASSERT_EQ(bw.h, want.h) << mono;
  wrong = 0;
  for (std::size_t i = 0; i < want.pixels.size(); ++i) {
    const int v = light(want.pixels[i]) ? 255 : 0;
    const Rgb b = bw.pixels[i];
    if (b.r != v || b.g != v || b.b != v) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << mono;
}

TEST(PictPcx, BuiltPicturesAreTheirSources) {
  const std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR"), src = testkit::env("PICTURE_SOURCES");
  for (const char *name : {"smokey"}) {
    SCOPED_TRACE(name);
    expect_pictures(src + "/" + name + ".txt", rt + "/system/smocolorpcx/" + name + ".pcx",
                    rt + "/system/smomonopcx/" + name + ".pcx");
  }
}

// Odd widths pad their rows; bytes from 0xc0 on (the black-and-white form's
// light rows) and runs longer than 63 need the run-length form.
TEST(PictPcx, OddWidthsHighIndexesAndLongRuns) {
  testkit::TempDir dir;
  const char alphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$%&()*+,-./:;<=>?@[]^_{|}~";
  std::ostringstream s;
  const int colours = 85;
  s << "# test\nsize 201 3\n";
  for (int i = 0; i < colours; ++i) s << "colour " << alphabet[i] << ' ' << i * 3 << ' ' << 255 - i << ' ' << i << '\n';
  s << "pixels\n";
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 201; ++x) s << alphabet[y == 1 ? 84 : (x * 7 + y) % colours];
    s << '\n';
  }
  testkit::write_file(dir.file("t.txt"), s.str());
  const auto r = testkit::run({testkit::env("PICTPCX_BIN"), dir.file("t.txt"), dir.file("c.pcx"), dir.file("m.pcx")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_pictures(dir.file("t.txt"), dir.file("c.pcx"), dir.file("m.pcx"));
}

TEST(PictPcx, FaultySourcesAreRefused) {
  const struct {
    const char *text;
    const char *error;
  } cases[] = {
      {"size 2 2\ncolour a 0 0 0\npixels\naa\na\n", "row of the wrong width"},
      {"size 2 2\ncolour a 0 0 0\npixels\naa\nab\n", "colour not declared: b"},
      {"size 2 2\ncolour a 0 0 0\npixels\naa\n", "too few rows"},
      {"size 2 1\ncolour a 0 0 0\npixels\naa\naa\n", "more rows than the size says"},
      {"size 0 2\n", "bad size"},
      {"size 1 1\ncolour a 0 0\n", "bad colour"},
      {"size 1 1\ncolour a 0 0 0\ncolour a 1 1 1\n", "bad colour"},
      {"colour a 0 0 0\npixels\n", "pixels before size"},
      {"sise 1 1\n", "unknown line"},
  };
  testkit::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    testkit::write_file(dir.file("bad.txt"), c.text);
    const auto r = testkit::run({testkit::env("PICTPCX_BIN"), dir.file("bad.txt"), dir.file("c.pcx"), dir.file("m.pcx")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(testkit::file_exists(dir.file("c.pcx")));
  }
}

}  // namespace
