// The picture component's tools from the command line:
//   pvtool IN OUT OP [ARGS]
// reads IN with the picture readers, applies OP and writes OUT, always as a
// raw PPM (an 8-bit result through its colour map); see usage() for the
// operations. Colour names of an XPM input come from the X colour database
// file, as an X server would give them. Notices go to standard error
// without their buttons. Exit 0 on success, 1 when the operation refuses
// or fails, 2 for a bad command line or an unreadable input.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/image/pvtools.h"
#include "lib/cvstr.h"
#include "lib/mainguard.h"
#include "lib/savefile.h"

namespace {

// The usage: asked for (-h, --help) on standard output, after a command
// line it cannot take on standard error.
int usage(bool asked = false) {
  fprintf(asked ? stdout : stderr,
          "usage: pvtool IN OUT OP [ARGS]\n"
          "       pvtool -h | --help\n"
          "Reads the picture IN, applies OP and writes OUT, always as a raw PPM (P6).\n"
          "A file whose name begins with '-' is given as ./-NAME.\n"
          "OP:\n"
          "  quick N        a picture of at most N colours (1..256) as it is; any other on the fixed\n"
          "                 256-colour cube (8 reds, 8 greens, 4 blues, dithered), whatever N\n"
          "  slow N         reduce to at most N colours (1..256), the careful method\n"
          "  best N         reduce to at most N colours (1..256), the best method\n"
          "  to24           an 8-bit picture written through its colour map\n"
          "  crop X Y W H   keep that rectangle (clamped to the picture)\n"
          "  autocrop       trim borders of one colour\n"
          "  rotate cw|ccw  a quarter turn clockwise or counter-clockwise\n"
          "  flip lr|tb     mirror left-right or top-bottom\n"
          "  sub X Y W H    cut out that rectangle, which must lie inside the picture\n"
          "  invert         complement every colour\n"
          "  pad solid|gen|file TEXT W H OPACITY MODE\n"
          "                 the picture centred on a W x H canvas (each 1..32767):\n"
          "                   solid  TEXT is the canvas colour: a name ('orange'), 'r,g,b'\n"
          "                          or '0xrrggbb'\n"
          "                   gen    TEXT is what the background generator (pvbg) draws:\n"
          "                          'solid COLOUR' or 'ramp COLOUR COLOUR' (left to right),\n"
          "                          a colour written as for solid or '#rrggbb'; no -w, -h,\n"
          "                          -g or '>' (W x H is passed as -g)\n"
          "                   file   TEXT is a picture file, the canvas at its own size\n"
          "                 OPACITY 0..100: how much of the picture covers the canvas\n"
          "                 MODE: 0 RGB, 1 intensity, 2 hue, 3 saturation taken from the picture\n"
          "Exit status: 0 done; 1 the operation failed; 2 a bad command line or an\n"
          "unreadable input.\n");
  return asked ? 0 : 2;
}

bool told;  // a notice said why

// Notices (refusals, failures) are this program's messages.
void notice(const char *text) {
  told = true;
  std::string t;
  bool space = false;
  for (const char *p = text; *p; ++p) {
    const bool ws = *p == ' ' || *p == '\n' || *p == '\t';
    if (ws) {
      space = !t.empty();
      continue;
    }
    if (space) t += ' ';
    space = false;
    t += *p;
  }
  fprintf(stderr, "pvtool: %s\n", t.c_str());
}

bool number(const char *s, int *v) {
  char *end;
  errno = 0;
  const long n = strtol(s, &end, 10);
  if (end == s || *end || errno || n < INT_MIN || n > INT_MAX) return false;
  *v = static_cast<int>(n);
  return true;
}

bool numbers(char **args, int n, int *out) {
  for (int i = 0; i < n; ++i)
    if (!number(args[i], &out[i])) return false;
  return true;
}

// What is wrong with an operation and its arguments, named before the
// usage; empty when the command line is well formed.
std::string command_fault(const std::string &op, char **args, int nargs) {
  struct Form {
    const char *op;
    int nargs;
    const char *shape;   // the arguments, as the usage writes them
    const char *words;   // the words the first argument may be, or null
    int firstNumber;     // index of the first numeric argument (nargs: none)
  };
  // Numbers with bounds: the argument's index, its name in the usage and
  // the values it may take. A number outside them is a wrong command line,
  // as a wrong word is, not something to clamp or guess at.
  struct Range {
    const char *op;
    int index;
    const char *name;
    int low, high;
  };
  static const Range ranges[] = {
      {"quick", 0, "N", 1, 256},         {"best", 0, "N", 1, 256},     {"slow", 0, "N", 1, 256},
      {"pad", 2, "W", 1, 32767},         {"pad", 3, "H", 1, 32767},    {"pad", 4, "OPACITY", 0, 100},
      {"pad", 5, "MODE", 0, 3},
  };
  static const Form forms[] = {
      {"quick", 1, "N", nullptr, 0},         {"best", 1, "N", nullptr, 0},
      {"slow", 1, "N", nullptr, 0},          {"to24", 0, "", nullptr, 0},
      {"crop", 4, "X Y W H", nullptr, 0},    {"sub", 4, "X Y W H", nullptr, 0},
      {"autocrop", 0, "", nullptr, 0},       {"rotate", 1, "cw|ccw", "cw ccw", 1},
      {"flip", 1, "lr|tb", "lr tb", 1},      {"invert", 0, "", nullptr, 0},
      {"pad", 6, "solid|gen|file TEXT W H OPACITY MODE", "solid gen file", 2},
  };
  for (const Form &f : forms) {
    if (op != f.op) continue;
    if (nargs != f.nargs) {
      if (f.nargs == 0)
        return cv_format("%s takes no arguments, but %d %s given", f.op, nargs, nargs == 1 ? "was" : "were");
      return cv_format("%s takes %d argument%s (%s), but %d %s given", f.op, f.nargs, f.nargs == 1 ? "" : "s",
                       f.shape, nargs, nargs == 1 ? "was" : "were");
    }
    if (f.words) {
      const std::string list = std::string(" ") + f.words + " ";
      if (list.find(std::string(" ") + args[0] + " ") == std::string::npos)
        return cv_format("%s takes %s first, not '%s'", f.op, f.shape, args[0]);
    }
    for (int i = f.words ? f.firstNumber : 0; i < nargs; ++i) {
      int v;
      if (!number(args[i], &v)) return cv_format("%s: '%s' is not a whole number", f.op, args[i]);
    }
    for (const Range &r : ranges) {
      int v;
      if (op != r.op || !number(args[r.index], &v) || (v >= r.low && v <= r.high)) continue;
      // A file canvas has the file's own size; its W and H are not used.
      if (op == "pad" && r.index < 4 && !strcmp(args[0], "file")) continue;
      return cv_format("%s: %s is %d..%d, not %d", r.op, r.name, r.low, r.high, v);
    }
    return "";
  }
  return cv_format("unknown operation '%s'", op.c_str());
}

// The pixels of a raw PPM: a 24-bit picture as it is, an 8-bit one widened
// through its colour map a block at a time, so no widened copy of the whole
// picture is ever made.
bool write_pixels(CvSaveFile &out, const byte *p, int type, size_t n, const byte *rm, const byte *gm,
                  const byte *bm) {
  if (type == PIC24) return out.write(p, 3 * n);
  PvWidenTable tab;
  PVwidenTable(rm, gm, bm, &tab);
  constexpr size_t BLOCK = 16384;  // pixels: the block stays in the cache
  static byte buf[3 * BLOCK];
  for (size_t i = 0; i < n; i += BLOCK) {
    const size_t k = std::min(BLOCK, n - i);
    PVwiden8(p + i, k, tab, buf);
    if (!out.write(buf, 3 * k)) return false;
  }
  return true;
}

bool write_header(CvSaveFile &out, int w, int h) {
  char head[64];
  const int hn = snprintf(head, sizeof head, "P6\n%d %d\n255\n", w, h);
  return !out.failed() && out.write(head, static_cast<size_t>(hn));
}

// Writes the picture as a raw PPM: into a temporary beside OUT, synced,
// then renamed over it, so a failed run leaves no half-written file.
bool write_ppm(const char *path, const byte *p, int type, int w, int h, const byte *rm, const byte *gm,
               const byte *bm) {
  CvSaveFile out(path);
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Written straight to the descriptor in large blocks, not through stdio.
  if (write_header(out, w, h)) write_pixels(out, p, type, n, rm, gm, bm);
  if (!out.commit()) {
    fprintf(stderr, "pvtool: %s: %s\n", path, strerror(out.error()));
    return false;
  }
  return true;
}

// A raw PPM written as its rows are decoded.
struct PpmSink final : PvRowSink {
  explicit PpmSink(CvSaveFile &f) : out(f) {}
  bool begin(int w, int h) override {
    width = static_cast<size_t>(w);
    return write_header(out, w, h);
  }
  bool rows(const byte *rgb, int n) override { return out.write(rgb, 3 * width * static_cast<size_t>(n)); }
  CvSaveFile &out;
  size_t width = 0;
};

// to24 of a JPEG file: decoded straight into OUT a block of rows at a time,
// so the picture is never held whole (a fresh 36 MB buffer costs more than
// the decoding). False, with nothing written, when that did not work: the
// ordinary road then reads the file and reports as it always does.
bool stream_jpeg(const char *in, const char *out) {
  if (strlen(in) >= PV_MAXPATHLEN || ReadFileType(in) != PVF_JFIF) return false;
  CvSaveFile f(out);
  if (f.failed()) return false;
  PpmSink sink(f);
  return PVjpegRows24(in, sink) && f.commit();
}

// The operations done a row at a time, on a file read in place or on the
// loaded picture: the output is made as the rows come, never as a second
// whole picture.
bool rows_op(const std::string &op, char **args, int nargs, int *v) {
  if ((op == "crop" || op == "sub") && nargs == 4) return numbers(args, 4, v);
  if (op == "autocrop") return nargs == 0;
  return op == "pad" && nargs == 6 && !strcmp(args[0], "solid") && numbers(args + 2, 4, v);
}

// Does a row operation from `src` into OUT: the exit status, or -1 (nothing
// written, nothing said) when a pad must be made whole.
int by_rows(PvPicRows &src, const std::string &op, char **args, const int *v, const char *out) {
  int x = 0, y = 0, w = src.width, h = src.height;
  if (op == "crop") {
    x = v[0], y = v[1], w = v[2], h = v[3];
    PVclampCrop(src.width, src.height, &x, &y, &w, &h);
  } else if (op == "sub") {
    x = v[0], y = v[1], w = v[2], h = v[3];
    if (x < 0 || y < 0 || w < 1 || h < 1 || x > src.width - w || y > src.height - h) {
      fprintf(stderr, "pvtool: sub: the rectangle %d,%d %dx%d does not lie inside the %dx%d picture\n", x, y, w, h,
              src.width, src.height);
      return 1;
    }
  } else if (op == "autocrop") {
    // The bounds take one pass over the rows and the cut a second, so a
    // file read in place is read twice. Keeping the rows of the first pass
    // would hold the whole picture (36 MB for 12 megapixels) where a block
    // of 128 KiB streams now, and reading the file through a mapping would
    // turn a file cut short under us into a crash instead of a failed read.
    const int cut = PVautoCropBounds(src, &x, &y, &w, &h);
    if (cut < 0) {
      fprintf(stderr, "pvtool: autocrop failed\n");
      return 1;
    }
    if (cut == 0) x = y = 0, w = src.width, h = src.height;
  }
  CvSaveFile f(out);
  PpmSink sink(f);
  bool ok;
  if (op == "pad") {
    const int made = PVpadSolidRows(src, args[1], v[0], v[1], v[2], v[3], sink);
    if (made < 0) return -1;
    ok = made > 0;
  } else {
    ok = PVrectRows(src, x, y, w, h, sink);
  }
  if (!ok && !f.failed()) {
    if (!told) fprintf(stderr, "pvtool: %s failed\n", op.c_str());
    return 1;
  }
  if (!f.commit()) {
    fprintf(stderr, "pvtool: %s: %s\n", out, strerror(f.error()));
    return 1;
  }
  return 0;
}

// The loaded picture in 24-bit form (the picture state follows).
bool widen() {
  if (picType == PIC24) return true;
  byte *p = Conv8to24(pic, pWIDE, pHIGH, rMap, gMap, bMap);
  if (!p) return false;
  free(pic);
  pic = cpic = epic = p;
  picType = PIC24;
  return true;
}

// The pad's background generator lives beside this program.
void find_generator() {
  char self[PV_MAXPATHLEN];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  char *slash = strrchr(self, '/');
  if (!slash) return;
  *slash = '\0';
  std::string cand = std::string(self) + "/pvbg";
  if (access(cand.c_str(), X_OK) == 0) snprintf(padGenerator, sizeof padGenerator, "%s", cand.c_str());
}

}  // namespace

static int program_main(int argc, char **argv) {
  CVignore_file_size_signal();
  if (argc > 1 && (!strcmp(argv[1], "-h") || !strcmp(argv[1], "--help"))) return usage(true);
  // The program takes no option but -h: a word in the place of IN or OUT
  // that reads as one is named as what it is, not taken for a file name
  // (nor shift the operation to the next word). A file whose name begins
  // with '-' is given as ./-NAME.
  for (int i = 1; i < argc && i < 3; ++i) {
    if (argv[i][0] == '-' && argv[i][1]) {
      fprintf(stderr, "pvtool: unknown option '%s'\n", argv[i]);
      return usage();
    }
  }
  if (argc < 4) {
    if (argc > 1) {
      fprintf(stderr, "pvtool: %s\n", argc == 2 ? "no output file and no operation given" : "no operation given");
    }
    return usage();
  }
  const char *in = argv[1], *out = argv[2];
  const std::string op = argv[3];
  char **args = argv + 4;
  const int nargs = argc - 4;
  const std::string fault = command_fault(op, args, nargs);
  if (!fault.empty()) {
    fprintf(stderr, "pvtool: %s\n", fault.c_str());
    return usage();
  }
  cmd = "pvtool";
  pvNoticeHook = notice;
  find_generator();
  // Temporary files (decompressed copies, generated backgrounds) go to the
  // usual place; this program has no path file of the run time.
  const char *t = getenv("TMPDIR");
  snprintf(tmpdir, sizeof tmpdir, "%s", t && *t ? t : "/tmp");
  tmpdirOrigin = t && *t ? "named by TMPDIR: set TMPDIR to a directory that exists and can be written"
                         : "TMPDIR is not set: set it to a directory that exists and can be written";

  ncols = 256;
  noqcheck = 0;
  conv24 = 6;  // the component's own method for what a pad reduces

  if (op == "to24" && nargs == 0 && stream_jpeg(in, out)) return 0;
  int v[5];
  const bool byRows = rows_op(op, args, nargs, v);
  // A raw PBM, PGM or PPM file is read in place a block of rows at a time.
  if (byRows && strlen(in) < PV_MAXPATHLEN && ReadFileType(in) == PVF_PBM) {
    PvPnmRows file;
    if (file.open(in)) {
      const int status = by_rows(file, op, args, v, out);
      if (status >= 0) return status;
    }
  }

  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  if (!PVreadFile(in, &pi)) {
    const char *why;
    if (!PVloadFailure(&why)) {  // a file that does not open was told already
      char text[PV_MAXPATHLEN + 300];
      PVloadFailureText(in, text, sizeof text);
      notice(text);
    }
    return 2;
  }
  free(pi.comment);
  pic = cpic = epic = pi.pixels;
  pWIDE = cWIDE = eWIDE = pi.width;
  pHIGH = cHIGH = eHIGH = pi.height;
  cXOFF = cYOFF = 0;
  picType = pi.type;
  memcpy(rMap, pi.red, 256);
  memcpy(gMap, pi.green, 256);
  memcpy(bMap, pi.blue, 256);
  maxWIDE = maxHIGH = INT_MAX;

  if (byRows) {
    PvHeldRows held(pic, picType, pWIDE, pHIGH, rMap, gMap, bMap);
    const int status = by_rows(held, op, args, v, out);
    if (status >= 0) return status;
  }
  auto fail = [](const char *what) {
    if (!told) fprintf(stderr, "pvtool: %s failed\n", what);
    return 1;
  };

  if ((op == "quick" || op == "best" || op == "slow") && nargs == 1 && numbers(args, 1, v)) {
    if (!widen()) return fail(op.c_str());
    conv24 = op == "quick" ? 5 : op == "best" ? 7 : 6;
    byte r[256] = {}, g[256] = {}, b[256] = {};
    byte *p8 = Conv24to8(pic, pWIDE, pHIGH, v[0], r, g, b);
    if (!p8) return fail(op.c_str());
    const bool ok = write_ppm(out, p8, PIC8, pWIDE, pHIGH, r, g, b);
    free(p8);
    return ok ? 0 : 1;
  }
  if (op == "to24" && nargs == 0) {
    // An 8-bit picture is widened as it is written.
  } else if (op == "rotate" && nargs == 1 && (!strcmp(args[0], "cw") || !strcmp(args[0], "ccw"))) {
    const int w = pWIDE, h = pHIGH;
    RotatePic(pic, picType, &pWIDE, &pHIGH, strcmp(args[0], "cw") == 0 ? 0 : 1);
    if (pWIDE == w && pHIGH == h && w != h) return fail("rotate");
  } else if (op == "flip" && nargs == 1 && (!strcmp(args[0], "lr") || !strcmp(args[0], "tb"))) {
    FlipPic(pic, pWIDE, pHIGH, strcmp(args[0], "lr") == 0 ? 0 : 1);
  } else if (op == "invert" && nargs == 0) {
    if (!widen()) return fail("invert");
    InvertPic24(pic, pWIDE, pHIGH);
  } else if (op == "pad" && nargs == 6 && numbers(args + 2, 4, v)) {
    const std::string how = args[0];
    const int method = how == "solid" ? PAD_SOLID : how == "gen" ? PAD_GEN : how == "file" ? PAD_LOAD : -1;
    if (method < 0) return usage();
    if (!DoPad(method, args[1], v[0], v[1], v[2], v[3])) return fail("pad");
    PictureInfo pad;
    memset(&pad, 0, sizeof pad);
    char name[PV_MAXPATHLEN];
    if (!LoadPad(&pad, name)) return fail("pad");
    const bool ok = write_ppm(out, pad.pixels, pad.type, pad.width, pad.height, pad.red, pad.green, pad.blue);
    free(pad.pixels);
    free(pad.comment);
    return ok ? 0 : 1;
  } else {
    return usage();
  }
  return write_ppm(out, pic, picType, pWIDE, pHIGH, rMap, gMap, bMap) ? 0 : 1;
}

int main(int argc, char **argv) { return CVguard_main("pvtool", program_main, argc, argv); }
