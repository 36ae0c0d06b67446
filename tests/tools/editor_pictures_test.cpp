// The page editor's button pictures as the build writes them: netpbm's
// pcxtoppm reads every colour and black-and-white file back to exactly the
// pixels of the readable source.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace {

using Rgb = std::array<int, 3>;

// Picture rows are kept as text, one character per pixel, and `palette` turns a character into its
// colour. `pictures` is keyed by the name as the source writes it, which the test looks up with
// ".pcx" on the end.
struct Source {
  std::map<char, Rgb> palette;
  // Zero until the first palette line, whose character becomes the background; later palette lines
  // leave it alone.
  char background = 0;
  std::map<std::string, std::vector<std::string>> pictures;
};

// Reads the source the way its header describes it (greyed copies drawn
// in '=' where the original is not background).
Source read_source() {
  Source s;
  std::ifstream in(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/editor_pictures.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "palette") {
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
      // Rows come straight from the file, not through the outer loop, so a row that is empty or
      // starts with '#' is still taken as pixels.
      for (auto &r : rows) std::getline(in, r);
      s.pictures[name] = rows;
    } else if (word == "greyed") {
      std::string name, from;
      w >> name >> from;
      // A copy, so the original keeps its characters. The picture must stand earlier in the file,
      // since `at` throws for an unknown name.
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
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixel bytes that
  // happen to have whitespace values.
  in.get();
  pixels.clear();
  for (int i = 0; i < width * height; ++i) {
    const int r = in.get(), g = in.get(), b = in.get();
    // Once the stream has run out, each further `get` gives a negative value too, so testing the
    // last of the three catches a pixel cut short anywhere.
    if (b < 0) return false;
    pixels.push_back({r, g, b});
  }
  return true;
}

TEST(EditorPictures, EveryFileReadsBackAsItsSource) {
  const Source src = read_source();
  // The thirteen buttons' pictures with their insensitive copies, and the
  // faces of the Menu, timer and variable objects.
  const std::vector<std::string> wanted = {"hipgego2", "dspgego2", "hipgemnt", "hipgenew", "hitools", "hialign",
                                           "dsalign", "hiorder", "dsorder", "hicut", "dscut", "hicopy", "dscopy",
                                           "hipaste", "dspaste", "hifulscr", "higrid", "smomenu",
                                           "objtimer", "objvar"};
  const std::string system = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/";
  for (const std::string &name : wanted) {
    const auto it = src.pictures.find(name + ".pcx");
    ASSERT_NE(it, src.pictures.end()) << name;
    const auto &rows = it->second;
    for (const char *set : {"smocolorpcx/", "smomonopcx/"}) {
      SCOPED_TRACE(std::string(set) + name);
      const testkit::RunResult r = testkit::run({"/usr/bin/pcxtoppm", system + set + name + ".pcx"});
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
          // Throws for a character without a palette line, so greyed copies need one for '='.
          Rgb want = src.palette.at(c);
          if (mono) {
            // The weights add up to 32, giving a brightness of 0 to 255. Pure red gives 2805 / 32
            // = 87 and turns black, while a grey of 192 stays 192 and turns white. The background
            // is white whatever its colour.
            const bool dark = c != src.background && (11 * want[0] + 16 * want[1] + 5 * want[2]) / 32 < 160;
            want = dark ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
          }
          // The pixels were stored row by row from the top, hence y * width + x. The first
          // mismatch ends the test.
          ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], want) << "at " << x << "," << y;
        }
    }
  }
}

}  // namespace
