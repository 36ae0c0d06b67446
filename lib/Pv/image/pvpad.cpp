// Padding: the current picture, centred and blended at an opacity, on a new
// canvas of one colour, a generated background or another picture. The
// result waits as a pending picture until LoadPad hands it over; the
// current picture is never changed.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lib/cvstr.h"
#include "lib/savefile.h"
#include "lib/Pv/formats/pvcolordb.h"
#include "lib/Pv/image/pvtools.h"

#ifndef PV_PADGEN_DEFAULT
#define PV_PADGEN_DEFAULT "pvbg"
#endif
char padGenerator[PV_MAXPATHLEN] = PV_PADGEN_DEFAULT;

namespace {

struct Pending {
  byte *pic = nullptr;
  int type = 0, w = 0, h = 0;
  byte map[768] = {};
  char *comment = nullptr;
  char *fname = nullptr;
} pending;

void forget_pending() {
  free(pending.pic);
  free(pending.comment);
  free(pending.fname);
  pending.pic = nullptr;
  pending.comment = nullptr;
  pending.fname = nullptr;
}

void no_canvas(int w, int h) {
  ErrPopUp(cv_format("Error:  Can't alloc memory for %d x %d image.", w, h).c_str(), "\n:-(");
}

bool canvas_size_ok(int w, int h) { return w >= 1 && h >= 1 && static_cast<long long>(w) * h <= pvLimits.maxPixels; }

// A canvas of w x h 24-bit pixels, or null (reported) when it cannot be had.
// Its caller fills it whole.
byte *new_canvas(int w, int h) {
  byte *c = nullptr;
  if (canvas_size_ok(w, h)) c = PVallocPixelsUnset(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  if (!c) no_canvas(w, h);
  return c;
}

bool in_byte(int v) { return v >= 0 && v <= 255; }

// Blends picture colour (pr, pg, pb) onto canvas colour c by mode.
void blend(int pr, int pg, int pb, byte *c, int opacity, int mode) {
  int out[3];
  if (mode == 0) {
    const int p[3] = {pr, pg, pb};
    for (int i = 0; i < 3; ++i) out[i] = (c[i] * (100 - opacity)) / 100 + (opacity * p[i]) / 100;
  } else {
    const double a = opacity / 100.0;
    double hp, sp, vp, hc, sc, vc;
    rgb2hsv(pr, pg, pb, &hp, &sp, &vp);
    rgb2hsv(c[0], c[1], c[2], &hc, &sc, &vc);
    const double v = vp * vc * (1 - a) + vp * a;
    double h, s;
    if (mode == 1) {
      h = hp, s = sp;
    } else if (mode == 2) {
      const double hpr = hp < 0 ? -1 : std::floor(hp + 0.5), hcr = hc < 0 ? -1 : std::floor(hc + 0.5);
      if (hpr < 0 && hcr < 0) {
        h = -1, s = sp;
      } else if (hcr < 0) {
        h = hpr, s = opacity * sp / 100;
      } else if (hpr < 0) {
        h = hcr, s = (100 - opacity) * sc / 100;
      } else if (opacity == 100) {
        h = hpr, s = sp;
      } else if (opacity == 0) {
        h = hcr, s = sp;
      } else {
        const double rad = 3.14159 / 180, deg = 180 / 3.14159;
        const double x = a * std::cos(hpr * rad) * sp + (1 - a) * std::cos(hcr * rad) * sc;
        const double y = a * std::sin(hpr * rad) * sp + (1 - a) * std::sin(hcr * rad) * sc;
        s = std::sqrt(x * x + y * y);
        if (x == 0) {
          h = y >= 0 ? 90 : 270;
        } else {
          h = std::atan(y / x) * deg;
          if (x < 0) h += 180;
          while (h < 0) h += 360;
          while (h >= 360) h -= 360;
        }
      }
    } else if (mode == 3) {
      h = hp;
      s = sp * sc * (1 - a) + sp * a;
    } else {
      h = 0, s = 0;
    }
    hsv2rgb(h, s, v, &out[0], &out[1], &out[2]);
  }
  for (int i = 0; i < 3; ++i) c[i] = static_cast<byte>(out[i] < 0 ? 0 : out[i] > 255 ? 255 : out[i]);
}

// Where the picture lies on a cw x ch canvas, centred: its top-left corner
// on the canvas (negative: the picture is cropped), and the part of it on
// the canvas, columns xa..xb-1 and rows ya..yb-1.
struct Placement {
  int x0, y0, xa, xb, ya, yb;
  Placement(int pw, int ph, int cw, int ch)
      : x0((cw - pw) / 2), y0((ch - ph) / 2), xa(x0 < 0 ? -x0 : 0), xb(cw - x0 < pw ? cw - x0 : pw),
        ya(y0 < 0 ? -y0 : 0), yb(ch - y0 < ph ? ch - y0 : ph) {}
};

// The blend of n picture pixels p onto canvas pixels c. Mode 0 is the same
// sum for every channel: each term from a table, and a fully opaque
// picture simply copied.
struct Paster {
  int opacity, mode;
  int canvasPart[256], picturePart[256];
  Paster(int o, int m) : opacity(o), mode(m) {
    for (int v = 0; v < 256; ++v) canvasPart[v] = (v * (100 - o)) / 100, picturePart[v] = (o * v) / 100;
  }
  bool copies() const { return mode == 0 && opacity == 100; }
  void paste(byte *c, const byte *p, size_t n) const {
    n *= 3;
    if (copies()) {
      memcpy(c, p, n);
    } else if (mode == 0) {
      for (size_t i = 0; i < n; ++i) c[i] = static_cast<byte>(std::clamp(canvasPart[c[i]] + picturePart[p[i]], 0, 255));
    } else {
      for (size_t i = 0; i < n; i += 3) blend(p[i], p[i + 1], p[i + 2], c + i, opacity, mode);
    }
  }
};

// A read picture widened to 24 bits (its 8-bit buffer freed); null when
// memory ran out.
byte *as_24(PictureInfo *pi) {
  if (pi->type == PIC24) {
    byte *p = pi->pixels;
    pi->pixels = nullptr;
    return p;
  }
  byte *p = Conv8to24(pi->pixels, pi->width, pi->height, pi->red, pi->green, pi->blue);
  free(pi->pixels);
  pi->pixels = nullptr;
  return p;
}

// Reads the canvas file and pastes onto it at the file's own size.
int paste_file(const char *path, int opacity, int mode, bool generated) {
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  const int ok = PadReadImage(path, &pi);
  if (generated) unlink(path);
  if (!ok) {
    if (generated) ErrPopUp("Couldn't generate background image.  malloc() failure?", "\nOk");
    return 0;
  }
  free(pi.comment);
  pi.comment = nullptr;
  byte *canvas = as_24(&pi);
  if (!canvas) {
    ErrPopUp("Couldn't generate background image.  malloc() failure?", "\nOk");
    return 0;
  }
  return PadPaste(canvas, pi.width, pi.height, opacity, mode);
}

}  // namespace

int PVparsePadColor(const char *text, int *r, int *g, int *b) {
  if (!text) return 0;
  int rr, gg, bb;
  unsigned hex;
  if (sscanf(text, "%d,%d,%d", &rr, &gg, &bb) == 3 && in_byte(rr) && in_byte(gg) && in_byte(bb)) {
  } else if (sscanf(text, "%d %d %d", &rr, &gg, &bb) == 3 && in_byte(rr) && in_byte(gg) && in_byte(bb)) {
  } else if (sscanf(text, "0x%x", &hex) == 1 && hex <= 0xffffff) {
    rr = (hex >> 16) & 0xff, gg = (hex >> 8) & 0xff, bb = hex & 0xff;
  } else if (theDisp) {
    XColor exact, screen;
    if (!XLookupColor(theDisp, theCmap, text, &exact, &screen)) return 0;
    rr = exact.red >> 8, gg = exact.green >> 8, bb = exact.blue >> 8;
  } else {
    // Without a display the names come from the X colour database file.
    unsigned char rgb[3];
    if (!PVlookupColorName(text, rgb)) return 0;
    rr = rgb[0], gg = rgb[1], bb = rgb[2];
  }
  *r = rr, *g = gg, *b = bb;
  return 1;
}

int DoPad(int method, const char *text, int w, int h, int opacity, int mode) {
  forget_pending();
  if (!pic || pWIDE < 1 || pHIGH < 1) return 0;
  if (!text) text = "";
  if (method != PAD_LOAD && w == pWIDE && h == pHIGH && opacity == 100) {
    ErrPopUp("Padding to same size as pic while fully opaque has no effect.", "\nI see");
    return 0;
  }
  int ok = 1;
  if (method == PAD_SOLID)
    ok = PadSolid(text, w, h, opacity, mode);
  else if (method == PAD_GEN)
    ok = PadGenerated(text, w, h, opacity, mode);
  else if (method == PAD_LOAD)
    ok = PadImage(text, w, h, opacity, mode);
  if (!ok) {
    forget_pending();
    return 0;
  }
  if (picComments) pending.comment = strdup(picComments);
  pending.fname = strdup(fullfname);
  return 1;
}

int LoadPad(PictureInfo *pinfo, char *fname) {
  if (!pending.pic) return 0;
  pinfo->type = pending.type;
  if (pending.type == PIC8) {
    memcpy(pinfo->red, pending.map, 256);
    memcpy(pinfo->green, pending.map + 256, 256);
    memcpy(pinfo->blue, pending.map + 512, 256);
  }
  pinfo->pixels = pending.pic;
  pinfo->width = pending.w;
  pinfo->height = pending.h;
  pinfo->normw = pending.w;
  pinfo->normh = pending.h;
  pinfo->saveFormat = -1;
  pinfo->colorType = -1;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "<%s internal>", pending.type == PIC24 ? "24-bit" : "8-bit");
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d image", pending.w, pending.h);
  pinfo->comment = pending.comment;
  if (fname) snprintf(fname, PV_MAXPATHLEN, "%s", pending.fname ? pending.fname : "");
  free(pending.fname);
  pending.pic = nullptr;
  pending.comment = nullptr;
  pending.fname = nullptr;
  return 1;
}

int PadSolid(const char *text, int w, int h, int opacity, int mode) {
  int r, g, b;
  if (!PVparsePadColor(text, &r, &g, &b)) {
    ErrPopUp(cv_format("Error:  Color specification '%s' not recognized.", text).c_str(), "\nOk");
    return 0;
  }
  byte *canvas = new_canvas(w, h);
  if (!canvas) return 0;
  // The first row pixel by pixel, the others copied from it.
  const size_t row = static_cast<size_t>(w) * 3;
  for (size_t i = 0; i < row; i += 3) {
    canvas[i] = static_cast<byte>(r);
    canvas[i + 1] = static_cast<byte>(g);
    canvas[i + 2] = static_cast<byte>(b);
  }
  for (int y = 1; y < h; ++y) memcpy(canvas + y * row, canvas, row);
  return PadPaste(canvas, w, h, opacity, mode);
}

int PVpadSolidRows(PvPicRows &src, const char *text, int w, int h, int opacity, int mode, PvRowSink &sink) {
  if (src.width < 1 || src.height < 1) return 0;
  if (!text) text = "";
  // What DoPad and PadSolid refuse, in their order and words.
  if (w == src.width && h == src.height && opacity == 100) {
    ErrPopUp("Padding to same size as pic while fully opaque has no effect.", "\nI see");
    return 0;
  }
  int r, g, b;
  if (!PVparsePadColor(text, &r, &g, &b)) {
    ErrPopUp(cv_format("Error:  Color specification '%s' not recognized.", text).c_str(), "\nOk");
    return 0;
  }
  if (!canvas_size_ok(w, h)) {
    no_canvas(w, h);
    return 0;
  }
  const byte colour[3] = {static_cast<byte>(r), static_cast<byte>(g), static_cast<byte>(b)};
  const Placement at(src.width, src.height, w, h);
  const Paster paster(opacity, mode);
  const int n = at.xb - at.xa;

  // An 8-bit picture's pad is reduced to 8 bits again, which keeps it exact
  // when it has few enough colours: then each colour-map index stands for
  // one colour of the result, worked out once. More colours than that are
  // reduced on the whole canvas.
  PvWidenTable indexed;
  if (src.type != PIC24) {
    if (noqcheck) return -1;
    bool used[256] = {};
    for (int y = at.ya; y < at.yb; ++y) {
      const byte *p = src.row(y);
      if (!p) return 0;
      for (int x = at.xa; x < at.xb; ++x) used[p[x]] = true;
    }
    byte map[3][256] = {};
    std::vector<unsigned> colours;
    const bool covered = at.x0 + at.xa == 0 && at.x0 + at.xb == w && at.y0 + at.ya == 0 && at.y0 + at.yb == h;
    if (!covered) colours.push_back((r << 16) | (g << 8) | b);
    for (int i = 0; i < 256; ++i) {
      if (!used[i]) continue;
      byte c[3] = {colour[0], colour[1], colour[2]};
      const byte p[3] = {src.red[i], src.green[i], src.blue[i]};
      paster.paste(c, p, 1);
      map[0][i] = c[0], map[1][i] = c[1], map[2][i] = c[2];
      colours.push_back((c[0] << 16) | (c[1] << 8) | c[2]);
    }
    std::sort(colours.begin(), colours.end());
    const size_t distinct = static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
    const int limit = ncols <= 0 ? 255 : std::min(ncols, 256);  // as Conv24to8 takes it
    if (distinct > static_cast<size_t>(limit)) return -1;
    PVwidenTable(map[0], map[1], map[2], &indexed);
  }

  const size_t line = 3 * static_cast<size_t>(w);
  // A block of some 256 KiB of rows stays in the cache between filling and
  // writing.
  const size_t rows = std::clamp<size_t>((size_t{1} << 18) / line, 1, static_cast<size_t>(h));
  std::unique_ptr<byte[]> block(new (std::nothrow) byte[(rows + 1) * line]);
  std::unique_ptr<byte[]> staged(paster.copies() ? nullptr : new (std::nothrow) byte[3 * static_cast<size_t>(n)]);
  if (!block || (!paster.copies() && !staged)) {
    no_canvas(w, h);
    return 0;
  }
  // The canvas row, copied under every row before the picture goes on it.
  byte *blank = block.get() + rows * line;
  for (size_t i = 0; i < line; i += 3) memcpy(blank + i, colour, 3);
  if (!sink.begin(w, h)) return 0;
  size_t k = 0;
  for (int cy = 0; cy < h; ++cy) {
    byte *row = block.get() + k * line;
    memcpy(row, blank, line);
    const int y = cy - at.y0;
    if (y >= at.ya && y < at.yb) {
      byte *c = row + 3 * static_cast<size_t>(at.x0 + at.xa);
      if (src.type != PIC24) {
        const byte *p = src.row(y);
        if (!p) return 0;
        PVwiden8(p + at.xa, static_cast<size_t>(n), indexed, c);
      } else if (paster.copies()) {
        if (!src.rgb(y, at.xa, n, c)) return 0;
      } else {
        if (!src.rgb(y, at.xa, n, staged.get())) return 0;
        paster.paste(c, staged.get(), static_cast<size_t>(n));
      }
    }
    if (++k == rows || cy == h - 1) {
      if (!sink.rows(block.get(), static_cast<int>(k))) return 0;
      k = 0;
    }
  }
  return 1;
}

int PadGenerated(const char *text, int w, int h, int opacity, int mode) {
  if (strstr(text, "-h") || strstr(text, "-w") || strstr(text, "-g") || strchr(text, '>')) {
    ErrPopUp("Error:  No redirection or '-h', '-w' or '-g' options are allowed.", "\nOk");
    return 0;
  }
  // The generator runs directly with its words as separate arguments: no
  // shell ever sees the user's text.
  char geom[64];
  snprintf(geom, sizeof geom, "%dx%d", w, h);
  std::vector<std::string> words = {padGenerator, "-g", geom};
  std::string cmdline = std::string(padGenerator) + " -g " + geom;
  for (const char *p = text; *p;) {
    while (*p == ' ' || *p == '\t') ++p;
    const char *e = p;
    while (*e && *e != ' ' && *e != '\t') ++e;
    if (e > p) {
      words.emplace_back(p, e);
      cmdline += " " + words.back();
    }
    p = e;
  }
  std::vector<char *> argv;
  for (std::string &s : words) argv.push_back(s.data());
  argv.push_back(nullptr);

  auto failed = [&cmdline](const std::string &why) {
    ErrPopUp(cv_format("Error:  Running '%s' failed, for some reason.\n%s", cmdline.c_str(), why.c_str()).c_str(),
             "\nDoh!");
    return 0;
  };
  const char *dir = tmpdir[0] ? tmpdir : "/tmp";
  // Created exclusively, mode 0600, named with the process's id: one left
  // by a killed viewer goes with the next.
  std::string made;
  const int fd = CVtemp_file(dir, "pv", made);
  if (fd < 0) return failed(cv_format("No temporary file in %s: %s.", dir, strerror(errno)));
  const char *tmp = made.c_str();
  // The generator's complaints are kept to say why it failed; a pipe
  // carries the reason an exec did not happen (closed unread on success).
  std::string errsMade;
  const int efd = CVtemp_file(dir, "pv", errsMade);
  const char *errs = errsMade.c_str();
  int report[2] = {-1, -1};
  if (efd < 0 || pipe2(report, O_CLOEXEC) < 0) {
    const int e = errno;
    close(fd);
    unlink(tmp);
    if (efd >= 0) close(efd), unlink(errs);
    return failed(cv_format("No temporary file in %s: %s.", dir, strerror(e)));
  }
  unlink(errs);  // read through its descriptor; nothing is left behind
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, 1);
    dup2(efd, 2);
    close(fd);
    close(efd);
    CVdefault_file_size_signal();
    execv(argv[0], argv.data());
    const int e = errno;
    ssize_t n = write(report[1], &e, sizeof e);
    (void)n;
    _exit(127);
  }
  const int forkErr = errno;
  close(fd);
  close(report[1]);
  int execErr = 0;
  ssize_t got;
  while ((got = read(report[0], &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof execErr)) execErr = 0;
  close(report[0]);
  int status = -1;
  if (pid > 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    unlink(tmp);
    std::string why;
    if (pid < 0) {
      why = cv_format("No new process: %s.", strerror(forkErr));
    } else if (execErr) {
      why = cv_format("The program could not be started: %s.", strerror(execErr));
    } else if (WIFSIGNALED(status)) {
      why = cv_format("The program was ended by signal %d (%s).", WTERMSIG(status), strsignal(WTERMSIG(status)));
    } else {
      why = cv_format("The program ended with status %d.", WEXITSTATUS(status));
      // Its first line on standard error says what it disliked.
      char said[256];
      const ssize_t k = pread(efd, said, sizeof said - 1, 0);
      if (k > 0) {
        said[k] = '\0';
        said[strcspn(said, "\n")] = '\0';
        if (said[0]) why += cv_format(" It said: %s", said);
      }
    }
    close(efd);
    return failed(why);
  }
  close(efd);
  return paste_file(tmp, opacity, mode, true);
}

int PadImage(const char *text, int, int, int opacity, int mode) {
  char name[PV_MAXPATHLEN];
  if (sscanf(text, "%1023s", name) != 1) {
    ErrPopUp("Error:  The entered string is not valid.", "\nOk");
    return 0;
  }
  return paste_file(name, opacity, mode, false);
}

int PadReadImage(const char *path, PictureInfo *pinfo) {
  char copy[PV_MAXPATHLEN] = "";
  const char *rpath = path;
  errno = 0;
  int code = ReadFileType(path);
  if (code == PVF_COMPRESS) {
    if (!UncompressFile(path, copy)) {
      ErrPopUp(cv_format("Error:  Couldn't uncompress file '%s'", path).c_str(), "\nOk");
      return 0;
    }
    rpath = copy;
    code = ReadFileType(rpath);
  }
  int ok = 0;
  if (code == PVF_ERROR) {
    ErrPopUp(cv_format("Couldn't open file '%s'\n\n  %s.", path, strerror(errno)).c_str(), "\nOk");
  } else if (code == PVF_UNKNOWN) {
    ErrPopUp(cv_format("Error:  File '%s' not in a recognized format.", path).c_str(), "\nOk");
  } else {
    memset(pinfo, 0, sizeof *pinfo);
    ok = ReadPicFile(rpath, code, pinfo, 1);
    if (pinfo->pageBase[0]) KillPageFiles(pinfo->pageBase, pinfo->pageCount);
    if (!ok || pinfo->width < 1 || pinfo->height < 1 || !pinfo->pixels) {
      free(pinfo->pixels);
      free(pinfo->comment);
      pinfo->pixels = nullptr;
      pinfo->comment = nullptr;
      ErrPopUp(cv_format("Couldn't load file '%s'.", path).c_str(), "\nOk");
      ok = 0;
    }
  }
  if (copy[0]) unlink(copy);
  return ok;
}

int PadPaste(byte *canvas, int cw, int ch, int opacity, int mode) {
  if (!canvas) return 0;
  if (!pic) {
    free(canvas);
    return 0;
  }
  const Placement at(pWIDE, pHIGH, cw, ch);
  const Paster paster(opacity, mode);
  PvHeldRows src(pic, picType, pWIDE, pHIGH, rMap, gMap, bMap);
  std::vector<byte> rgbRow(at.xb > at.xa ? static_cast<size_t>(at.xb - at.xa) * 3 : 0);
  for (int y = at.ya; y < at.yb && at.xb > at.xa; ++y) {
    byte *c = canvas + (static_cast<size_t>(at.y0 + y) * cw + at.x0 + at.xa) * 3;
    const byte *p = rgbRow.data();
    if (picType == PIC24)
      p = src.row(y) + 3 * static_cast<size_t>(at.xa);
    else
      src.rgb(y, at.xa, at.xb - at.xa, rgbRow.data());
    paster.paste(c, p, static_cast<size_t>(at.xb - at.xa));
  }
  if (picType == PIC24) {
    pending.pic = canvas;
    pending.type = PIC24;
  } else {
    byte *p8 = Conv24to8(canvas, cw, ch, ncols, pending.map, pending.map + 256, pending.map + 512);
    free(canvas);
    if (!p8) {
      ErrPopUp("Failure occured in 24to8 conversion\n", "\nDamn!");
      return 0;
    }
    pending.pic = p8;
    pending.type = PIC8;
  }
  pending.w = cw;
  pending.h = ch;
  return 1;
}
