// The editor's pictures as netpbm reads them: every pixel of a colour PCX is
// its source's colour, of a black-and-white one the light-or-dark form, and
// greyed copies are drawn in '='; sources with faults are refused without
// leaving a picture.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace {

using Rgb = std::array<int, 3>;

// The source as its format says: colours (the first the background),
// pictures of rows, greyed copies of earlier pictures.
struct Source {
  std::map<char, Rgb> palette;
  char background = 0;
  std::map<std::string, std::vector<std::string>> pictures;
};

Source parse_source(const std::string &text) {
  Source s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "colour") {
      std::string ch;
      Rgb c{};
      w >> ch >> c[0] >> c[1] >> c[2];
      if (!s.background) s.background = ch[0];
      s.palette[ch[0]] = c;
    } else if (word == "picture") {
      std::string name;
      int width = 0, height = 0;
      w >> name >> width >> height;
      std::vector<std::string> rows(static_cast<std::size_t>(height));
      for (auto &r : rows) std::getline(in, r);
      s.pictures[name] = rows;
    } else if (word == "greyed") {
      std::string name, from;
      w >> name >> from;
      auto rows = s.pictures.at(from);
      for (auto &r : rows)
        for (char &c : r)
          if (c != s.background) c = '=';
      s.pictures[name] = rows;
    }
  }
  return s;
}

// pcxtoppm's P6 output: width, height and the pixels.
bool read_ppm(const std::string &bytes, int &width, int &height, std::vector<Rgb> &pixels) {
  std::istringstream in(bytes);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return false;
  in.get();
  pixels.clear();
  for (int i = 0; i < width * height; ++i) {
    const int r = in.get(), g = in.get(), b = in.get();
    if (b < 0) return false;
    pixels.push_back({r, g, b});
  }
  return true;
}

// Every named picture under <system>/smocolorpcx/ and smomonopcx/ reads
// back as its source.
void expect_built(const std::string &source, const std::string &system, const std::vector<std::string> &names) {
  const Source src = parse_source(testkit::read_file(source));
  for (const std::string &name : names) {
    const auto it = src.pictures.find(name + ".pcx");
    ASSERT_NE(it, src.pictures.end()) << name;
    const auto &rows = it->second;
    for (const char *set : {"smocolorpcx/", "smomonopcx/"}) {
      SCOPED_TRACE(std::string(set) + name);
      const testkit::RunResult r = testkit::run({"/usr/bin/pcxtoppm", system + "/" + set + name + ".pcx"});
      ASSERT_EQ(r.status, 0) << r.err;
      int width = 0, height = 0;
      std::vector<Rgb> pixels;
      ASSERT_TRUE(read_ppm(r.out, width, height, pixels));
      ASSERT_EQ(height, static_cast<int>(rows.size()));
      ASSERT_EQ(width, static_cast<int>(rows[0].size()));
      const bool mono = std::string(set) == "smomonopcx/";
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
          Rgb want = src.palette.at(c);
          if (mono) {
            const bool dark = c != src.background && (11 * want[0] + 16 * want[1] + 5 * want[2]) / 32 < 160;
            want = dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
          }
          ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], want) << "at " << x << "," << y;
        }
    }
  }
}

TEST(PictPcx, BuiltPicturesAreTheirSources) {
  const std::string system = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system";
  const std::string sources = testkit::env("PICTURE_SOURCES");
  // The thirteen buttons' pictures with their insensitive copies, the faces
  // of the Menu, timer and variable objects, and the keyboard object's key.
  const struct {
    const char *source;
    std::vector<std::string> names;
  } sets[] = {
      {"editor.txt",
       {"hipgego2", "dspgego2", "hipgemnt", "hipgenew", "hitools", "hialign", "dsalign", "hiorder", "dsorder", "hicut",
        "dscut", "hicopy", "dscopy", "hipaste", "dspaste", "hifulscr", "higrid", "smomenu", "objtimer", "objvar"}},
      {"smokey.txt", {"smokey"}},
  };
  for (const auto &set : sets) {
    SCOPED_TRACE(set.source);
    expect_built(sources + "/" + set.source, system, set.names);
  }
}

// Odd widths pad their rows; runs longer than 63 and single indexes from
// 0xc0 on need the run-length form; a greyed copy of such a picture.
TEST(PictPcx, OddWidthsHighIndexesAndLongRuns) {
  std::string alphabet;
  for (int c = 0x21; c <= 0xff; ++c)
    if (c != 0x7f) alphabet += static_cast<char>(c);
  ASSERT_GT(alphabet.size(), 0xd0u);
  const int colours = static_cast<int>(alphabet.size());   // more than 0xc0 of them
  std::ostringstream s;
  s << "# test\n";
  for (int i = 0; i < colours; ++i)
    s << "colour " << alphabet[static_cast<std::size_t>(i)] << ' ' << i % 256 << ' ' << 255 - i << ' ' << (i * 7) % 256
      << '\n';
  s << "picture t.pcx 201 3\n";
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 201; ++x)
      s << alphabet[static_cast<std::size_t>(y == 1 ? colours - 1 : (x * 7 + y * 3 + 0xc0) % colours)];
    s << '\n';
  }
  s << "greyed g.pcx t.pcx\n";
  testkit::TempDir dir;
  testkit::write_file(dir.file("t.txt"), s.str());
  const auto r = testkit::run({testkit::env("PICTPCX_BIN"), dir.file("t.txt"), dir.file("out")});
  ASSERT_EQ(r.status, 0) << r.err;
  expect_built(dir.file("t.txt"), dir.file("out"), {"t", "g"});
  // Readers may take an odd line length; the format asks for an even one.
  for (const char *set : {"smocolorpcx", "smomonopcx"}) {
    const std::string pcx = testkit::read_file(dir.file("out") + "/" + set + "/t.pcx");
    ASSERT_GT(pcx.size(), 128u);
    EXPECT_EQ(static_cast<unsigned char>(pcx[66]) | static_cast<unsigned char>(pcx[67]) << 8, 202) << set;
  }
}

TEST(PictPcx, FaultySourcesAreRefused) {
  // Most faults follow a good picture, which must not be written either.
  const std::string good = "colour a 0 0 0\ncolour = 9 9 9\npicture a.pcx 2 1\naa\n";
  const std::pair<const char *, const char *> after_good[] = {
      {"picture b.pcx 2 2\naa\na\n", "row of the wrong width"},
      {"picture b.pcx 2 2\naa\nab\n", "colour not declared: b"},
      {"picture b.pcx 2 2\naa\n", "too few rows"},
      {"picture b.pcx 2 1\naa\naa\n", "unknown line"},
      {"picture b.pcx 0 2\n", "bad picture line"},
      {"picture b.pcx 1025 1\n", "bad picture line"},
      {"picture a.pcx 1 1\na\n", "bad or repeated name a.pcx"},
      {"picture ../b.pcx 1 1\na\n", "bad or repeated name ../b.pcx"},
      {"colour b 0 0\n", "bad colour"},
      {"colour b 0 256 0\n", "bad colour"},
      {"colour a 1 1 1\n", "bad colour"},
  };
  testkit::TempDir dir;
  std::vector<std::pair<std::string, std::string>> cases = {
      {good + "greyed b.pcx c.pcx\n", "no earlier picture c.pcx"},
      {"colour a 0 0 0\npicture a.pcx 1 1\na\ngreyed b.pcx a.pcx\n", "greyed pictures need the colour '='"},
      {"colour a 0 0 0\n", "no picture"},
      {good + "sise 1 1\n", "unknown line"},
  };
  for (const auto &[tail, error] : after_good) cases.emplace_back(good + tail, error);
  struct Bad {
    std::string what, path, error;
  };
  std::vector<Bad> sources;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string path = dir.file("bad" + std::to_string(i) + ".txt");
    testkit::write_file(path, cases[i].first);
    sources.push_back({cases[i].first, path, cases[i].second});
  }
  // No regular file: refused at once, never waited on; the message names it.
  for (const auto &[what, path] : testkit::special_files(dir)) sources.push_back({what, path, path});
  for (const auto &[what, path, error] : sources) {
    SCOPED_TRACE(what);
    const auto r = testkit::run({testkit::env("PICTPCX_BIN"), path, dir.file("out")}, "", {}, 10);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
    EXPECT_FALSE(testkit::file_exists(dir.file("out/smocolorpcx/a.pcx")));
    EXPECT_FALSE(testkit::file_exists(dir.file("out/smomonopcx/a.pcx")));
  }
}

}  // namespace
