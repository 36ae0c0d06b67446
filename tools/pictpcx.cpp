// Builds the page editor's pictures (its button pictures and the faces of
// the objects that show nothing at run time) from a readable source into
// PCX files: every picture goes into OUTDIR/smocolorpcx/ in its colours and
// into OUTDIR/smomonopcx/ in black and white. Both are 8 bits a pixel, one
// plane, run-length coded, with the 256-entry palette at the end, which
// every PCX reader takes.
//   pictpcx SOURCE OUTDIR
//
// Source, a line at a time ('#' starts a comment line):
//   colour C R G B       the colour of character C (any character but a
//                        blank); the first colour is the background
//   picture NAME W H     followed by H rows of W characters
//   greyed NAME FROM     an insensitive copy of an earlier picture: every
//                        pixel but the background's drawn in the colour '='
// The colours are one palette, shared by the file's pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/mainguard.h"

namespace {

struct Rgb {
  int r, g, b;
};

struct Picture {
  std::string name;
  int width = 0, height = 0;
  std::vector<std::uint8_t> index;   // one palette index per pixel
};

struct Source {
  std::vector<Rgb> palette;
  std::vector<Picture> pictures;
};

// Pictures are button-sized; the cap keeps a faulty size line from asking
// for a large allocation.
constexpr int kMaxSide = 1024;

int fail(const std::string &where, int line, const std::string &what) {
  std::fprintf(stderr, "pictpcx: %s:%d: %s\n", where.c_str(), line, what.c_str());
  return 1;
}

bool get_line(std::istream &in, std::string &line, int &n) {
  if (!std::getline(in, line)) return false;
  ++n;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

const Picture *find_picture(const Source &src, const std::string &name) {
  for (const Picture &p : src.pictures)
    if (p.name == name) return &p;
  return nullptr;
}

// The name becomes a file name in the output directories.
bool good_name(const std::string &name) { return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos; }

// The whole source, refused when it is no regular file (a FIFO would keep
// the build waiting, /dev/zero would never end).
int read_text(const char *path, std::string *text) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(path, 0, "cannot be read");
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(path, 0, "is not a regular file");
  }
  char buf[65536];
  for (;;) {
    const ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      close(fd);
      return fail(path, 0, "cannot be read");
    }
    if (r == 0) break;
    text->append(buf, static_cast<std::size_t>(r));
  }
  close(fd);
  return 0;
}

int read_source(const char *path, Source *src) {
  std::string text;
  if (read_text(path, &text)) return 1;
  std::istringstream in(text);
  std::map<char, std::uint8_t> colours;
  std::string line;
  int n = 0;
  while (get_line(in, line, n)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string key, rest;
    words >> key;
    if (key == "colour") {
      std::string c;
      Rgb rgb{};
      if (!(words >> c >> rgb.r >> rgb.g >> rgb.b) || (words >> rest) || c.size() != 1 || colours.count(c[0]) ||
          rgb.r < 0 || rgb.r > 255 || rgb.g < 0 || rgb.g > 255 || rgb.b < 0 || rgb.b > 255)
        return fail(path, n, "bad colour");
      if (src->palette.size() >= 256) return fail(path, n, "more than 256 colours");
      colours[c[0]] = static_cast<std::uint8_t>(src->palette.size());
      src->palette.push_back(rgb);
    } else if (key == "picture") {
      Picture p;
      if (!(words >> p.name >> p.width >> p.height) || (words >> rest) || p.width <= 0 || p.height <= 0 ||
          p.width > kMaxSide || p.height > kMaxSide)
        return fail(path, n, "bad picture line");
      if (!good_name(p.name) || find_picture(*src, p.name)) return fail(path, n, "bad or repeated name " + p.name);
      for (int y = 0; y < p.height; ++y) {
        if (!get_line(in, line, n)) return fail(path, n, "too few rows");
        if (static_cast<int>(line.size()) != p.width) return fail(path, n, "row of the wrong width");
        for (char c : line) {
          auto it = colours.find(c);
          if (it == colours.end()) return fail(path, n, std::string("colour not declared: ") + c);
          p.index.push_back(it->second);
        }
      }
      src->pictures.push_back(std::move(p));
    } else if (key == "greyed") {
      std::string name, from;
      if (!(words >> name >> from) || (words >> rest)) return fail(path, n, "bad greyed line");
      if (!good_name(name) || find_picture(*src, name)) return fail(path, n, "bad or repeated name " + name);
      const Picture *original = find_picture(*src, from);
      if (!original) return fail(path, n, "no earlier picture " + from);
      auto grey = colours.find('=');
      if (grey == colours.end()) return fail(path, n, "greyed pictures need the colour '='");
      Picture p = *original;
      p.name = name;
      for (auto &px : p.index)
        if (px != 0) px = grey->second;
      src->pictures.push_back(std::move(p));
    } else {
      return fail(path, n, "unknown line");
    }
  }
  if (src->pictures.empty()) return fail(path, n, "no picture");
  return 0;
}

void put16(std::vector<std::uint8_t> &out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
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

std::vector<std::uint8_t> pcx_bytes(const Picture &p, const std::vector<Rgb> &palette) {
  const int bytes_per_line = (p.width + 1) & ~1;   // even, as the format asks
  std::vector<std::uint8_t> out;
  out.push_back(0x0a);   // manufacturer
  out.push_back(5);      // version with a 256-colour palette
  out.push_back(1);      // run-length coded
  out.push_back(8);      // bits a pixel
  put16(out, 0);
  put16(out, 0);
  put16(out, p.width - 1);
  put16(out, p.height - 1);
  put16(out, 72);
  put16(out, 72);
  out.resize(out.size() + 48, 0);   // 16-colour palette, not used at 8 bits
  out.push_back(0);                 // reserved
  out.push_back(1);                 // planes
  put16(out, bytes_per_line);
  put16(out, 1);   // colour palette
  out.resize(128, 0);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes_per_line), 0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x)
      row[static_cast<std::size_t>(x)] = p.index[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                                 static_cast<std::size_t>(x)];
    encode_row(out, row);
  }
  out.push_back(0x0c);
  for (int i = 0; i < 256; ++i) {
    const Rgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<std::size_t>(i)] : Rgb{0, 0, 0};
    out.push_back(static_cast<std::uint8_t>(c.r));
    out.push_back(static_cast<std::uint8_t>(c.g));
    out.push_back(static_cast<std::uint8_t>(c.b));
  }
  return out;
}

// The black-and-white form: the background and the light colours white,
// the dark ones black.
Picture mono_picture(const Picture &p, const std::vector<Rgb> &palette) {
  Picture m = p;
  for (auto &px : m.index) {
    const Rgb &c = palette[px];
    px = px != 0 && (11 * c.r + 16 * c.g + 5 * c.b) / 32 < 160 ? 1 : 0;
  }
  return m;
}

bool make_dir(const std::string &path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

// Written beside the target, synced and renamed, so an interrupted build
// leaves no half picture behind.
int write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  const std::string tmp = path + ".tmp";
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(path, 0, "cannot be written");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<std::size_t>(w);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  if (close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return fail(path, 0, "cannot be written");
  }
  return 0;
}

}  // namespace

static int program_main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pictpcx SOURCE OUTDIR\n");
    return 2;
  }
  Source src;
  if (read_source(argv[1], &src)) return 1;
  const std::string out = argv[2], colour = out + "/smocolorpcx/", mono = out + "/smomonopcx/";
  for (const std::string &dir : {out, colour, mono})
    if (!make_dir(dir)) return fail(dir, 0, "cannot be made");
  const std::vector<Rgb> black_white = {{255, 255, 255}, {0, 0, 0}};
  for (const Picture &p : src.pictures) {
    if (write_file(colour + p.name, pcx_bytes(p, src.palette))) return 1;
    if (write_file(mono + p.name, pcx_bytes(mono_picture(p, src.palette), black_white))) return 1;
  }
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("pictpcx", program_main, argc, argv); }
