// Builds the page editor's button pictures from their readable source
// (data/editor_pictures.txt) into PCX files: every picture goes into
// <out>/smocolorpcx/ in its colours and into <out>/smomonopcx/ in black and
// white. The files are 8-bit, one plane, run-length coded, with the
// 256-entry palette at the end, which every PCX reader takes.
//
// Source: "palette" lines "<char> <r> <g> <b>" set the colour of a
// character; "picture <name> <width> <height>" is followed by <height>
// rows of <width> characters; "greyed <name> <from>" makes an insensitive
// copy of an earlier picture (every colour but the first palette entry's
// becomes grey). '#' starts a comment line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

struct Picture {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;   // palette indices
};

void put16(std::vector<std::uint8_t> &out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

// One row's bytes in PCX run-length code: runs of up to 63, and a single
// byte of 0xC0 or more written as a run of one.
void encode_row(std::vector<std::uint8_t> &out, const std::uint8_t *row, int n) {
  for (int i = 0; i < n;) {
    int run = 1;
    while (i + run < n && run < 63 && row[i + run] == row[i]) ++run;
    if (run > 1 || row[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(row[i]);
    i += run;
  }
}

std::vector<std::uint8_t> pcx_bytes(const Picture &p, const std::vector<Rgb> &palette) {
  std::vector<std::uint8_t> out;
  const int bytes_per_line = p.width + (p.width & 1);   // even, as the format asks
  out.push_back(10);   // manufacturer
  out.push_back(5);    // version with a 256-colour palette
  out.push_back(1);    // run-length coding
  out.push_back(8);    // bits per pixel
  put16(out, 0);
  put16(out, 0);
  put16(out, p.width - 1);
  put16(out, p.height - 1);
  put16(out, 72);
  put16(out, 72);
  for (int i = 0; i < 48; ++i) out.push_back(0);   // 16-colour palette, unused
  out.push_back(0);
  out.push_back(1);    // planes
  put16(out, bytes_per_line);
  put16(out, 1);       // colour palette
  while (out.size() < 128) out.push_back(0);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes_per_line), 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) row[static_cast<std::size_t>(x)] = p.pixels[static_cast<std::size_t>(y * p.width + x)];
    encode_row(out, row.data(), bytes_per_line);
  }
  out.push_back(12);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
    out.push_back(static_cast<std::uint8_t>(c.r));
    out.push_back(static_cast<std::uint8_t>(c.g));
    out.push_back(static_cast<std::uint8_t>(c.b));
  }
  return out;
}

bool write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

int fail(int line, const std::string &why) {
  std::cerr << "pcxc: line " << line << ": " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: pcxc source.txt outdir\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "pcxc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<char, int> index_of;
  std::vector<Rgb> palette;
  std::vector<Picture> pictures;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "palette") {
      std::string ch;
      Rgb c{};
      if (!(words >> ch >> c.r >> c.g >> c.b) || ch.size() != 1) return fail(n, "bad palette line");
      if (palette.size() >= 256) return fail(n, "more than 256 colours");
      index_of[ch[0]] = static_cast<int>(palette.size());
      palette.push_back(c);
    } else if (word == "picture") {
      Picture p;
      if (!(words >> p.name >> p.width >> p.height) || p.width <= 0 || p.height <= 0 || p.width > 512 ||
          p.height > 512)
        return fail(n, "bad picture line");
      for (int y = 0; y < p.height; ++y) {
        if (!std::getline(in, line)) return fail(n, "picture ends early");
        ++n;
        if (static_cast<int>(line.size()) != p.width) return fail(n, "row of the wrong width");
        for (char ch : line) {
          auto it = index_of.find(ch);
          if (it == index_of.end()) return fail(n, std::string("colour not in the palette: ") + ch);
          p.pixels.push_back(static_cast<std::uint8_t>(it->second));
        }
      }
      pictures.push_back(p);
    } else if (word == "greyed") {
      std::string name, from;
      if (!(words >> name >> from)) return fail(n, "bad greyed line");
      const Picture *src = nullptr;
      for (const Picture &p : pictures)
        if (p.name == from) src = &p;
      if (!src) return fail(n, "no earlier picture " + from);
      auto grey = index_of.find('=');
      if (grey == index_of.end()) return fail(n, "greyed pictures need the colour '='");
      Picture p = *src;
      p.name = name;
      for (auto &px : p.pixels)
        if (px != 0) px = static_cast<std::uint8_t>(grey->second);
      pictures.push_back(p);
    } else {
      return fail(n, "unknown line");
    }
  }
  // The monochrome set: the background (entry 0) white, light colours
  // white, dark ones black.
  std::vector<Rgb> mono_palette = {{255, 255, 255}, {0, 0, 0}};
  std::vector<std::uint8_t> mono_of(palette.size(), 0);
  for (std::size_t i = 1; i < palette.size(); ++i) {
    const Rgb &c = palette[i];
    mono_of[i] = (11 * c.r + 16 * c.g + 5 * c.b) / 32 < 160 ? 1 : 0;
  }
  const std::string out = argv[2];
  mkdir(out.c_str(), 0777);
  mkdir((out + "/smocolorpcx").c_str(), 0777);
  mkdir((out + "/smomonopcx").c_str(), 0777);
  for (const Picture &p : pictures) {
    if (!write_file(out + "/smocolorpcx/" + p.name, pcx_bytes(p, palette))) return fail(0, "cannot write " + p.name);
    Picture m = p;
    for (auto &px : m.pixels) px = mono_of[px];
    if (!write_file(out + "/smomonopcx/" + p.name, pcx_bytes(m, mono_palette))) return fail(0, "cannot write " + p.name);
  }
  return 0;
}
