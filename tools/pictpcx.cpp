// Builds the page objects' editor pictures from their readable sources
// (data/pictures/*.txt): a colour PCX (8 bits, one plane, palette at the
// end) for displays deeper than 16 bits and a black-and-white PCX (1 bit)
// for the others.
//   pictpcx SOURCE COLOUR.pcx MONO.pcx
//
// Source: "#" starts a comment line; "size W H"; one "colour C R G B" line
// per character C used in the picture; then "pixels" and H rows of W
// characters.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> index;   // one palette index per pixel
};

int fail(const char *source, int line, const std::string &what) {
  std::fprintf(stderr, "pictpcx: %s:%d: %s\n", source, line, what.c_str());
  return 1;
}

int read_source(const char *source, Picture *pic) {
  std::ifstream in(source);
  if (!in) return fail(source, 0, "cannot be read");
  std::map<char, int> colours;
  std::string line;
  int n = 0;
  bool pixels = false;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (pixels) {
      if (static_cast<int>(pic->index.size()) >= pic->width * pic->height) {
        if (line.empty()) continue;
        return fail(source, n, "more rows than the size says");
      }
      if (static_cast<int>(line.size()) != pic->width) return fail(source, n, "row of the wrong width");
      for (char c : line) {
        auto it = colours.find(c);
        if (it == colours.end()) return fail(source, n, std::string("colour not declared: ") + c);
        pic->index.push_back(static_cast<std::uint8_t>(it->second));
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "size") {
      if (!(words >> pic->width >> pic->height) || pic->width <= 0 || pic->height <= 0 || pic->width > 1024 ||
          pic->height > 1024)
        return fail(source, n, "bad size");
    } else if (key == "colour") {
      std::string c;
      Rgb rgb{};
      if (!(words >> c >> rgb.r >> rgb.g >> rgb.b) || c.size() != 1 || colours.count(c[0]) || colours.size() >= 256)
        return fail(source, n, "bad colour");
      colours[c[0]] = static_cast<int>(pic->palette.size());
      pic->palette.push_back(rgb);
    } else if (key == "pixels") {
      if (!pic->width) return fail(source, n, "pixels before size");
      pixels = true;
    } else {
      return fail(source, n, "unknown line");
    }
  }
  if (static_cast<int>(pic->index.size()) != pic->width * pic->height) return fail(source, n, "too few rows");
  return 0;
}

void put16(std::vector<std::uint8_t> &out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

std::vector<std::uint8_t> header(const Picture &pic, int bits, int bytes_per_line) {
  std::vector<std::uint8_t> h;
  h.push_back(0x0a);   // manufacturer
  h.push_back(5);      // version: 3.0 with palette
  h.push_back(1);      // run-length encoded
  h.push_back(static_cast<std::uint8_t>(bits));
  put16(h, 0);
  put16(h, 0);
  put16(h, pic.width - 1);
  put16(h, pic.height - 1);
  put16(h, 72);
  put16(h, 72);
  // The 16-colour header palette: black and white for the 1-bit form.
  std::uint8_t pal16[48] = {};
  pal16[3] = pal16[4] = pal16[5] = 255;
  h.insert(h.end(), pal16, pal16 + 48);
  h.push_back(0);   // reserved
  h.push_back(1);   // planes
  put16(h, bytes_per_line);
  put16(h, 1);   // colour palette
  h.resize(128, 0);
  return h;
}

// Runs of at most 63; a single byte with both top bits set must be written
// as a run of one, or a reader takes it for a count.
void encode_row(std::vector<std::uint8_t> &out, const std::vector<std::uint8_t> &row) {
  for (std::size_t i = 0; i < row.size();) {
    std::size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 63) ++run;
    if (run > 1 || row[i] >= 0xc0) out.push_back(static_cast<std::uint8_t>(0xc0 | run));
    out.push_back(row[i]);
    i += run;
  }
}

std::vector<std::uint8_t> colour_pcx(const Picture &pic) {
  const int bpl = (pic.width + 1) & ~1;
  std::vector<std::uint8_t> out = header(pic, 8, bpl);
  for (int y = 0; y < pic.height; ++y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bpl), 0);
    for (int x = 0; x < pic.width; ++x) row[static_cast<std::size_t>(x)] = pic.index[y * pic.width + x];
    encode_row(out, row);
  }
  out.push_back(0x0c);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = i < static_cast<int>(pic.palette.size()) ? pic.palette[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
    out.push_back(static_cast<std::uint8_t>(c.r));
    out.push_back(static_cast<std::uint8_t>(c.g));
    out.push_back(static_cast<std::uint8_t>(c.b));
  }
  return out;
}

// Light colours become white (bit set), dark ones black.
std::vector<std::uint8_t> mono_pcx(const Picture &pic) {
  const int bpl = (((pic.width + 7) / 8) + 1) & ~1;
  std::vector<std::uint8_t> out = header(pic, 1, bpl);
  for (int y = 0; y < pic.height; ++y) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bpl), 0);
    for (int x = 0; x < pic.width; ++x) {
      const Rgb c = pic.palette[pic.index[y * pic.width + x]];
      if (c.r * 299 + c.g * 587 + c.b * 114 >= 128000) row[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
    }
    encode_row(out, row);
  }
  return out;
}

int write_file(const char *path, const std::vector<std::uint8_t> &bytes) {
  // Written beside the target and renamed, so an interrupted build leaves no
  // half picture behind.
  const std::string tmp = std::string(path) + ".tmp";
  std::FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail(path, 0, "cannot be written");
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path) != 0) {
    std::remove(tmp.c_str());
    return fail(path, 0, "cannot be written");
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pictpcx SOURCE COLOUR.pcx MONO.pcx\n");
    return 2;
  }
  Picture pic;
  if (read_source(argv[1], &pic)) return 1;
  if (write_file(argv[2], colour_pcx(pic))) return 1;
  return write_file(argv[3], mono_pcx(pic));
}
