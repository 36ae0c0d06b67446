// The picture tools' background generator: writes a PPM picture of the
// size given by "-g WxH" on standard output, from the words that follow:
//   solid COLOUR          one colour
//   ramp COLOUR COLOUR    left to right from the first colour to the second
// A colour is "r,g,b", "0xRRGGBB", "#RRGGBB" or a name of the X colour
// database. Exit status 0, or 1 with a message on standard error.

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/formats/pvcolordb.h"
#include "lib/mainguard.h"

namespace {

struct Rgb {
  int r, g, b;
};

// Bounds the picture to what the readers take back (2^28 pixels).
constexpr long long MAX_PIXELS = 1LL << 28;

bool byte_ok(int v) { return v >= 0 && v <= 255; }

bool parse_colour(const char *text, Rgb *c) {
  int r, g, b, used = 0;
  unsigned hex;
  if (sscanf(text, "%d,%d,%d%n", &r, &g, &b, &used) == 3 && !text[used] && byte_ok(r) && byte_ok(g) && byte_ok(b)) {
    *c = {r, g, b};
    return true;
  }
  if ((sscanf(text, "0x%x%n", &hex, &used) == 1 || sscanf(text, "#%x%n", &hex, &used) == 1) && !text[used] &&
      hex <= 0xffffff) {
    *c = {static_cast<int>(hex >> 16), static_cast<int>((hex >> 8) & 0xff), static_cast<int>(hex & 0xff)};
    return true;
  }
  unsigned char rgb[3];
  if (!PVlookupColorName(text, rgb)) return false;
  *c = {rgb[0], rgb[1], rgb[2]};
  return true;
}

int usage(const char *why) {
  fprintf(stderr, "pvbg: %s\nusage: pvbg -g WxH solid COLOUR | ramp COLOUR COLOUR\n", why);
  return 1;
}

}  // namespace

static int program_main(int argc, char **argv) {
  // A write past the file size limit fails and is reported, not a signal.
  signal(SIGXFSZ, SIG_IGN);
  int w = 0, h = 0;
  std::vector<const char *> words;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-g") == 0 && i + 1 < argc) {
      int used = 0;
      if (sscanf(argv[++i], "%dx%d%n", &w, &h, &used) != 2 || argv[i][used]) return usage("bad geometry");
    } else {
      words.push_back(argv[i]);
    }
  }
  if (w < 1 || h < 1 || static_cast<long long>(w) * h > MAX_PIXELS) return usage("bad or missing geometry");
  if (words.empty()) return usage("no background named");
  Rgb a{}, b{};
  const std::string kind = words[0];
  if (kind == "solid" && words.size() == 2) {
    if (!parse_colour(words[1], &a)) return usage("unknown colour");
    b = a;
  } else if (kind == "ramp" && words.size() == 3) {
    if (!parse_colour(words[1], &a) || !parse_colour(words[2], &b)) return usage("unknown colour");
  } else {
    return usage("unknown background");
  }
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    const int d = w > 1 ? w - 1 : 1;
    row[3 * x] = static_cast<unsigned char>(a.r + (b.r - a.r) * x / d);
    row[3 * x + 1] = static_cast<unsigned char>(a.g + (b.g - a.g) * x / d);
    row[3 * x + 2] = static_cast<unsigned char>(a.b + (b.b - a.b) * x / d);
  }
  printf("P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y)
    if (fwrite(row.data(), 1, row.size(), stdout) != row.size()) return usage("write failed");
  return fflush(stdout) == 0 ? 0 : usage("write failed");
}

int main(int argc, char **argv) { return CVguard_main("pvbg", program_main, argc, argv); }
