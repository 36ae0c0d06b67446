// The picture component's tools from the command line:
//   pvtool IN OUT OP [ARGS]
// reads IN with the picture readers, applies OP and writes OUT as a raw PPM
// (an 8-bit result through its colour map). OPs:
//   quick N | best N | slow N        reduce to at most N colours (few-colour
//                                    test first)
//   to24                             widen an 8-bit picture
//   crop X Y W H | autocrop          crop (clamped) or trim uniform borders
//   rotate cw|ccw | flip lr|tb       quarter turn or mirror
//   sub X Y W H                      cut out (refused outside the picture)
//   invert                           complement every byte
//   pad solid|gen|file TEXT W H OPACITY MODE
//                                    the picture on a colour, a generated
//                                    background or a picture file
// Exit 0 on success, 1 when the operation refuses or fails, 2 for a bad
// command line or an unreadable input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/pvtools.h"
#include "lib/savefile.h"

namespace {

int usage() {
  fprintf(stderr,
          "usage: pvtool IN OUT OP [ARGS]\n"
          "  OP: quick N | best N | slow N | to24 | crop X Y W H | autocrop | rotate cw|ccw |\n"
          "      flip lr|tb | sub X Y W H | invert | pad solid|gen|file TEXT W H OPACITY MODE\n");
  return 2;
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

// Writes the picture as a raw PPM: into a temporary beside OUT, synced,
// then renamed over it, so a failed run leaves no half-written file.
bool write_ppm(const char *path, const byte *p, int type, int w, int h, const byte *rm, const byte *gm,
               const byte *bm) {
  CvSaveFile out(path);
  if (FILE *f = out.stream()) {
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (type == PIC24) {
      out.write(p, 3 * n);
    } else {
      for (size_t i = 0; i < n && !out.failed(); ++i) {
        const byte c[3] = {rm[p[i]], gm[p[i]], bm[p[i]]};
        out.write(c, 3);
      }
    }
  }
  if (!out.commit()) {
    fprintf(stderr, "pvtool: %s: %s\n", path, strerror(out.error()));
    return false;
  }
  return true;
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

int main(int argc, char **argv) {
  CVignore_file_size_signal();
  if (argc < 4) return usage();
  const char *in = argv[1], *out = argv[2];
  const std::string op = argv[3];
  char **args = argv + 4;
  const int nargs = argc - 4;
  cmd = "pvtool";
  find_generator();
  // Temporary files (decompressed copies, generated backgrounds) go to the
  // usual place; this program has no path file of the run time.
  const char *t = getenv("TMPDIR");
  snprintf(tmpdir, sizeof tmpdir, "%s", t && *t ? t : "/tmp");

  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  if (!PVreadFile(in, &pi)) {
    fprintf(stderr, "pvtool: cannot read '%s'\n", in);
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
  ncols = 256;
  noqcheck = 0;
  conv24 = 6;  // the component's own method for what a pad reduces

  int v[5];
  auto fail = [](const char *what) {
    fprintf(stderr, "pvtool: %s failed\n", what);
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
    if (!widen()) return fail("to24");
  } else if (op == "crop" && nargs == 4 && numbers(args, 4, v)) {
    DoCrop(v[0], v[1], v[2], v[3]);
    return write_ppm(out, cpic, picType, cWIDE, cHIGH, rMap, gMap, bMap) ? 0 : 1;
  } else if (op == "autocrop" && nargs == 0) {
    DoAutoCrop();
    return write_ppm(out, cpic, picType, cWIDE, cHIGH, rMap, gMap, bMap) ? 0 : 1;
  } else if (op == "rotate" && nargs == 1 && (!strcmp(args[0], "cw") || !strcmp(args[0], "ccw"))) {
    const int w = pWIDE, h = pHIGH;
    RotatePic(pic, picType, &pWIDE, &pHIGH, strcmp(args[0], "cw") == 0 ? 0 : 1);
    if (pWIDE == w && pHIGH == h && w != h) return fail("rotate");
  } else if (op == "flip" && nargs == 1 && (!strcmp(args[0], "lr") || !strcmp(args[0], "tb"))) {
    FlipPic(pic, pWIDE, pHIGH, strcmp(args[0], "lr") == 0 ? 0 : 1);
  } else if (op == "sub" && nargs == 4 && numbers(args, 4, v)) {
    byte *s = PVGetSubImage(pic, picType, pWIDE, pHIGH, v[0], v[1], v[2], v[3]);
    if (!s) return fail("sub");
    const bool ok = write_ppm(out, s, picType, v[2], v[3], rMap, gMap, bMap);
    free(s);
    return ok ? 0 : 1;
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
