// The viewer's picture writers against their peers, at 12 and at 1
// megapixels: PPM, PGM and PBM (raw and text) against ppmtoppm, ppmtopgm
// and pamtopnm, JPEG against cjpeg at the same quality (baseline tables,
// the library's default sampling), TIFF LZW against pamtotiff -lzw, GIF
// against pamtogif, BMP against ppmtobmp, and the other formats against
// netpbm's writer of each (XBM, XPM, Sun raster, IRIS, Targa, FITS,
// PostScript). PM has no netpbm writer: its peer is ppmtoppm, which writes
// the same number of bytes (three planes of a byte a pixel).
//
// Both sides are timed the same way, as whole programs (wall clock, as a
// user waits for it): started as a process (fork, exec), reading the
// picture from a file, writing the output file, ending, the output synced
// to the disk.
// - ours: this program started again as a child that reads the picture
//   (the peer's PNM file through the viewer's reader; the 8-bit picture,
//   which no PNM holds with its map, as its pixels and maps in one read),
//   installs it as the viewer holds it after a load (loaded, cropped and
//   shown picture one buffer),
//   and saves as the viewer does when Ok is pressed: DoSave (or the JPEG,
//   TIFF and PostScript dialogs' Ok work, writeJPEG, SaveTIFFFile and
//   writePS) picks the save picture, opens a temporary file beside the
//   target, runs the writer, syncs the file to the disk and renames it.
// - the peer: the program with its standard input or argument the same
//   picture as a PNM file and its standard output a file in the same
//   directory; once it has ended its output is synced (fsync).
// Runs are paired (ours and the peer's, the order alternating) and the
// median of the pairs' ratios is reported with each side's median time, the
// ratio of processor times (user and system), and the ratio against the
// peer's time without the sync of its output ("unsynced": the peer's file
// may then still be in memory only, while the viewer's is on the disk).
// The bar: ours at most 1.0 x the peer, for each writer at both sizes.
// The load average is printed before and after; on a busy machine read the
// ratios beside it (the processor time of each side is printed too).
//   pvsave_bench [--runs12 N] [--runs1 N] [--only NAME] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "lib/Pv/formats/pvsave.h"
#include "lib/Pv/pv.h"

namespace {

// The pictures of one size: a photograph-like 24-bit picture, the
// same in 256 map colours, its grey version (8 bits over a grey ramp) and
// a black-and-white one.
struct Pictures {
  int w = 0, h = 0;
  std::vector<byte> rgb, pic8, grey, bw;
  byte rm[256], gm[256], bm[256];
};

Pictures makePictures(int w, int h) {
  Pictures p;
  p.w = w;
  p.h = h;
  const size_t n = static_cast<size_t>(w) * h;
  p.rgb.resize(n * 3);
  p.pic8.resize(n);
  p.grey.resize(n);
  p.bw.resize(n);
  for (int i = 0; i < 256; i++) {
    p.rm[i] = static_cast<byte>((i >> 5) * 36);
    p.gm[i] = static_cast<byte>(((i >> 2) & 7) * 36);
    p.bm[i] = static_cast<byte>((i & 3) * 85);
  }
  unsigned s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      const int noise = static_cast<int>((s >> 16) % 24);
      const int r = (x * 255 / w + noise) & 255, g = (y * 255 / h + noise / 2) & 255;
      int b = ((x / 200 + y / 150) % 2 ? 200 : 60) + noise / 3;
      if (b > 255) b = 255;
      const size_t i = static_cast<size_t>(y) * w + x;
      p.rgb[i * 3] = static_cast<byte>(r);
      p.rgb[i * 3 + 1] = static_cast<byte>(g);
      p.rgb[i * 3 + 2] = static_cast<byte>(b);
      p.pic8[i] = static_cast<byte>(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6));
      p.grey[i] = static_cast<byte>(PVgrey(r, g, b));
      p.bw[i] = PVgrey(r, g, b) + noise * 4 > 160 ? 1 : 0;
    }
  return p;
}

// The pictures as the peers read them.
void writeInputs(const Pictures &p, const std::string &dir) {
  const std::string head6 = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  const std::string head5 = "P5\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
  benchkit::writeFile(dir + "/in24.ppm", head6, p.rgb);
  std::vector<byte> expanded(p.pic8.size() * 3);
  for (size_t i = 0; i < p.pic8.size(); i++) {
    expanded[i * 3] = p.rm[p.pic8[i]];
    expanded[i * 3 + 1] = p.gm[p.pic8[i]];
    expanded[i * 3 + 2] = p.bm[p.pic8[i]];
  }
  benchkit::writeFile(dir + "/in8.ppm", head6, expanded);
  benchkit::writeFile(dir + "/grey.pgm", head5, p.grey);
  // PBM: 1 is black, entry 0 of the bitmap's map.
  std::vector<byte> bits;
  for (int y = 0; y < p.h; y++) {
    int acc = 0, nbits = 0;
    for (int x = 0; x < p.w; x++) {
      acc = acc << 1 | (p.bw[static_cast<size_t>(y) * p.w + x] == 0);
      if (++nbits == 8) {
        bits.push_back(static_cast<byte>(acc));
        acc = nbits = 0;
      }
    }
    if (nbits) bits.push_back(static_cast<byte>(acc << (8 - nbits)));
  }
  benchkit::writeFile(dir + "/bw.pbm", "P4\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n", bits);
}

enum Source { P24, P8, PGREY, PBW };

// The picture as our side's child reads it: the peer's own PNM file, but
// for the 8-bit picture, which a PPM cannot hold as 8 bits with a map: that
// one is "w h type ncolours\n", the three maps (256 bytes each) and the
// pixels, a third of the bytes the peer reads.
const char *const sourceFiles[] = {"in24.ppm", "src8.pic", "grey.pgm", "bw.pbm"};

void writeSource8(const Pictures &p, const std::string &dir) {
  const std::string head = std::to_string(p.w) + " " + std::to_string(p.h) + " " + std::to_string(PIC8) + " 256\n";
  std::vector<byte> body(p.rm, p.rm + 256);
  body.insert(body.end(), p.gm, p.gm + 256);
  body.insert(body.end(), p.bm, p.bm + 256);
  body.insert(body.end(), p.pic8.begin(), p.pic8.end());
  benchkit::writeFile(dir + "/" + sourceFiles[P8], head, body);
}

// Our side's child: reads `source`, installs it, saves it to `out`.
int saveChild(int format, int colors, const std::string &source, const std::string &out);

struct Case {
  const char *name;
  Source src;
  int format, colors;              // the save dialog's rows
  std::vector<std::string> peer;   // the peer's argument vector
  const char *peerInput;           // its standard input (a file of the bench's directory)
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"PPM 24-bit", P24, F_PBMRAW, F_FULLCOLOR, {"ppmtoppm"}, "in24.ppm"},
      {"PPM 8-bit", P8, F_PBMRAW, F_FULLCOLOR, {"ppmtoppm"}, "in8.ppm"},
      {"PGM from 24-bit", P24, F_PBMRAW, F_GREYSCALE, {"ppmtopgm"}, "in24.ppm"},
      {"JPEG 24-bit", P24, F_JPEG, F_FULLCOLOR, {"cjpeg", "-quality", "75", "-baseline"}, "in24.ppm"},
      {"JPEG 8-bit", P8, F_JPEG, F_FULLCOLOR, {"cjpeg", "-quality", "75", "-baseline"}, "in8.ppm"},
      {"JPEG grey", PGREY, F_JPEG, F_FULLCOLOR, {"cjpeg", "-quality", "75", "-baseline"}, "grey.pgm"},
      {"TIFF LZW 24-bit", P24, F_TIFF, F_FULLCOLOR, {"pamtotiff", "-lzw"}, "in24.ppm"},
      {"TIFF LZW 8-bit", P8, F_TIFF, F_FULLCOLOR, {"pamtotiff", "-lzw"}, "in8.ppm"},
      {"TIFF LZW grey", PGREY, F_TIFF, F_GREYSCALE, {"pamtotiff", "-lzw"}, "grey.pgm"},
      {"GIF 8-bit", P8, F_GIF, F_FULLCOLOR, {"pamtogif"}, "in8.ppm"},
      {"GIF grey", PGREY, F_GIF, F_FULLCOLOR, {"pamtogif"}, "grey.pgm"},
      {"BMP 8-bit", P8, F_BMP, F_FULLCOLOR, {"ppmtobmp"}, "in8.ppm"},
      {"BMP 24-bit", P24, F_BMP, F_FULLCOLOR, {"ppmtobmp"}, "in24.ppm"},
      {"PBM from 1-bit", PBW, F_PBMRAW, F_BWDITHER, {"pamtopnm"}, "bw.pbm"},
      {"PPM ascii 24-bit", P24, F_PBMASCII, F_FULLCOLOR, {"pamtopnm", "-plain"}, "in24.ppm"},
      {"PGM ascii grey", PGREY, F_PBMASCII, F_GREYSCALE, {"pamtopnm", "-plain"}, "grey.pgm"},
      {"PBM ascii 1-bit", PBW, F_PBMASCII, F_BWDITHER, {"pamtopnm", "-plain"}, "bw.pbm"},
      {"XBM 1-bit", PBW, F_XBM, F_BWDITHER, {"pbmtoxbm"}, "bw.pbm"},
      {"XPM 8-bit", P8, F_XPM, F_FULLCOLOR, {"ppmtoxpm"}, "in8.ppm"},
      {"Sun ras 8-bit", P8, F_SUNRAS, F_FULLCOLOR, {"pnmtorast"}, "in8.ppm"},
      {"Sun ras 24-bit", P24, F_SUNRAS, F_FULLCOLOR, {"pnmtorast"}, "in24.ppm"},
      {"IRIS 24-bit", P24, F_IRIS, F_FULLCOLOR, {"pnmtosgi"}, "in24.ppm"},
      {"IRIS grey", PGREY, F_IRIS, F_GREYSCALE, {"pnmtosgi"}, "grey.pgm"},
      {"Targa 24-bit", P24, F_TARGA, F_FULLCOLOR, {"pamtotga", "-norle"}, "in24.ppm"},
      {"Targa 8-bit", P8, F_TARGA, F_FULLCOLOR, {"pamtotga", "-rgb", "-norle"}, "in8.ppm"},
      {"PM 24-bit", P24, F_PM, F_FULLCOLOR, {"ppmtoppm"}, "in24.ppm"},
      {"PM 8-bit", P8, F_PM, F_FULLCOLOR, {"ppmtoppm"}, "in8.ppm"},
      {"FITS grey", PGREY, F_FITS, F_GREYSCALE, {"pamtofits"}, "grey.pgm"},
      {"PostScript 24-bit", P24, F_PS, F_FULLCOLOR, {"pnmtops", "-noturn"}, "in24.ppm"},
      {"PostScript grey", PGREY, F_PS, F_GREYSCALE, {"pnmtops", "-noturn"}, "grey.pgm"},
  };
  return all;
}

// The viewer's save of the installed picture to `path`; false when it failed.
bool saveOurs(const Case &c, const std::string &path) {
  saveChoice = PvSaveChoice();
  saveChoice.format = c.format;
  saveChoice.colors = c.colors;
  if (c.format == F_JPEG) return writeJPEG(path.c_str(), c.colors, JPEG_DEFAULT_QUALITY, JPEG_DEFAULT_SMOOTHING) == 0;
  if (c.format == F_TIFF) return SaveTIFFFile(path.c_str(), c.colors, TIFF_LZW_ROW) == 0;
  if (c.format == F_PS) {
    // The PostScript dialog's first layout: a pixel a point, centred on
    // the first paper.
    return writePS(path.c_str(), c.colors, PSCenteredLayout(0, 0, pWIDE, pHIGH, 100)) == 0;
  }
  return DoSave(path.c_str()) == 0;
}

// Syncs a finished peer's output, as the viewer's save syncs its own.
bool syncFile(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double tvSeconds(const timeval &t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

struct Timing {
  double wall = -1, cpu = -1;
  double unsynced = -1;  // the peer's wall time before its output was synced
};

Timing timeOurs(const Case &c, const std::string &dir, const std::string &path) {
  unlink(path.c_str());
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  const std::vector<std::string> argv = {self, "--save-child", std::to_string(c.format), std::to_string(c.colors),
                                         dir + "/" + sourceFiles[c.src], path};
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = benchkit::spawn(argv, "", "");
  if (pid < 0) return {};
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {seconds(t0), tvSeconds(ru.ru_utime) + tvSeconds(ru.ru_stime)};
}

Timing timePeer(const Case &c, const std::string &dir, const std::string &path) {
  unlink(path.c_str());
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = benchkit::spawn(c.peer, dir + "/" + c.peerInput, path);
  if (pid < 0) return {};
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  const double ended = seconds(t0);
  if (!syncFile(path)) return {};
  return {seconds(t0), tvSeconds(ru.ru_utime) + tvSeconds(ru.ru_stime), ended};
}

long sizeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

struct Result {
  double ratio = -1, ours = -1, peer = -1, cpuRatio = -1, unsyncedRatio = -1;
  long oursBytes = -1, peerBytes = -1;
};

Result runCase(const Case &c, const std::string &dir, int runs) {
  const std::string mine = dir + "/ours.out", theirs = dir + "/peer.out";
  // One untimed run of each side fills the caches.
  timeOurs(c, dir, mine);
  timePeer(c, dir, theirs);
  std::vector<double> ratios, o, q, cpuRatios, unsyncedRatios;
  for (int i = 0; i < runs; i++) {
    Timing a, b;
    if (i % 2 == 0) {
      a = timeOurs(c, dir, mine);
      b = timePeer(c, dir, theirs);
    } else {
      b = timePeer(c, dir, theirs);
      a = timeOurs(c, dir, mine);
    }
    if (a.wall <= 0 || b.wall <= 0) return {};
    ratios.push_back(a.wall / b.wall);
    unsyncedRatios.push_back(a.wall / b.unsynced);
    o.push_back(a.wall);
    q.push_back(b.wall);
    if (b.cpu > 0) cpuRatios.push_back(a.cpu / b.cpu);
  }
  Result r;
  r.ratio = medianOf(ratios);
  r.ours = medianOf(o);
  r.peer = medianOf(q);
  r.cpuRatio = medianOf(cpuRatios);
  r.unsyncedRatio = medianOf(unsyncedRatios);
  r.oursBytes = sizeOf(mine);
  r.peerBytes = sizeOf(theirs);
  unlink(mine.c_str());
  unlink(theirs.c_str());
  return r;
}

int saveChild(int format, int colors, const std::string &source, const std::string &out) {
  int w = 0, h = 0, type = 0, nc = 0;
  byte *px = nullptr;
  if (source.size() > 4 && source.compare(source.size() - 4, 4, ".pic") == 0) {
    FILE *f = fopen(source.c_str(), "rb");
    if (!f) return 1;
    if (fscanf(f, "%d %d %d %d", &w, &h, &type, &nc) != 4 || fgetc(f) != '\n' || w < 1 || h < 1) return 1;
    if (fread(rMap, 1, 256, f) != 256 || fread(gMap, 1, 256, f) != 256 || fread(bMap, 1, 256, f) != 256) return 1;
    const size_t n = static_cast<size_t>(w) * h * (type == PIC24 ? 3 : 1);
    px = static_cast<byte *>(malloc(n));
    if (!px || fread(px, 1, n, f) != n) return 1;
    fclose(f);
  } else {
    // The peer's own input, through the viewer's reader; its temporary
    // place as pvtool sets it (this program has no path file).
    const char *t = getenv("TMPDIR");
    snprintf(tmpdir, sizeof tmpdir, "%s", t && *t ? t : "/tmp");
    PictureInfo info{};
    if (!PVreadFile(source.c_str(), &info)) return 1;
    px = info.pixels;
    w = info.width, h = info.height, type = info.type;
    nc = type == PIC24 ? 0 : info.colorType == PV_BWDITHER ? 2 : 256;
    memcpy(rMap, info.red, 256);
    memcpy(gMap, info.green, 256);
    memcpy(bMap, info.blue, 256);
    free(info.comment);
  }
  pic = cpic = epic = px;
  pWIDE = cWIDE = eWIDE = w;
  pHIGH = cHIGH = eHIGH = h;
  cXOFF = cYOFF = 0;
  picType = type;
  numcols = nc;
  memcpy(rdisp, rMap, 256);
  memcpy(gdisp, gMap, 256);
  memcpy(bdisp, bMap, 256);
  epicMode = 0;
  ncols = 256;
  blkRGB = 0x000000;
  whtRGB = 0xffffff;
  picComments = nullptr;
  InitSelection();
  outFileAsk = [](const char *, const char **, int) { return 0; };
  Case c{};
  c.format = format;
  c.colors = colors;
  return saveOurs(c, out) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 6 && std::string(argv[1]) == "--save-child")
    return saveChild(atoi(argv[2]), atoi(argv[3]), argv[4], argv[5]);
  int runs12 = 7, runs1 = 15;
  std::string only, base = "/tmp";
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--runs12" && i + 1 < argc) runs12 = atoi(argv[++i]);
    else if (a == "--runs1" && i + 1 < argc) runs1 = atoi(argv[++i]);
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else if (a == "--dir" && i + 1 < argc) base = argv[++i];
    else {
      fprintf(stderr, "usage: pvsave_bench [--runs12 N] [--runs1 N] [--only NAME] [--dir DIR]\n");
      return 2;
    }
  }
  if (runs12 < 1) runs12 = 1;
  if (runs1 < 1) runs1 = 1;
  std::string tmpl = base + "/pvsavebenchXXXXXX";
  if (!mkdtemp(tmpl.data())) {
    perror("mkdtemp");
    return 2;
  }
  const std::string dir = tmpl;
  // Saves never ask: every target is removed before its run.
  outFileAsk = [](const char *, const char **, int) { return 0; };
  benchkit::printLoadAround();

  struct Size {
    const char *label;
    int w, h, runs;
  } sizes[] = {{"12 MP", 4000, 3000, runs12}, {"1 MP", 1000, 1000, runs1}};
  std::vector<std::vector<Result>> results;
  int failed = 0;
  for (const Size &sz : sizes) {
    Pictures p = makePictures(sz.w, sz.h);
    writeInputs(p, dir);
    writeSource8(p, dir);
    printf("%s (%dx%d), %d paired runs; both sides timed as whole programs (start, read the picture file,\n"
           "write, end, output synced)\n",
           sz.label, sz.w, sz.h, sz.runs);
    printf("  %-18s %9s %9s %7s %7s %8s %11s %11s\n", "writer", "ours s", "peer s", "ratio", "cpu", "unsynced",
           "ours bytes", "peer bytes");
    fflush(stdout);
    results.emplace_back();
    for (const Case &c : cases()) {
      if (!only.empty() && only != c.name) {
        results.back().push_back({});
        continue;
      }
      const Result r = runCase(c, dir, sz.runs);
      results.back().push_back(r);
      if (r.ratio < 0) {
        printf("  %-18s could not be run (%s)\n", c.name, c.peer[0].c_str());
        failed = 1;
      } else {
        printf("  %-18s %9.4f %9.4f %7.2f %7.2f %8.2f %11ld %11ld\n", c.name, r.ours, r.peer, r.ratio, r.cpuRatio,
               r.unsyncedRatio, r.oursBytes, r.peerBytes);
      }
      fflush(stdout);
    }
    pic = cpic = epic = nullptr;
    for (const char *f : {"in24.ppm", "in8.ppm", "grey.pgm", "bw.pbm"}) unlink((dir + "/" + f).c_str());
    unlink((dir + "/" + sourceFiles[P8]).c_str());
  }
  rmdir(dir.c_str());

  printf("ours/peer, wall time, median of paired runs (12 MP / 1 MP), bar: at most 1.0 for each; beside it\n"
         "the same against the peer's time before its output was synced\n");
  int over = 0;
  for (size_t i = 0; i < cases().size(); i++) {
    const Result &a = results[0][i], &b = results[1][i];
    if (a.ratio < 0 && b.ratio < 0) continue;
    const bool bad = a.ratio > 1.0 || b.ratio > 1.0;
    over += bad;
    printf("  %-18s %5.2f / %5.2f   (%5.2f / %5.2f)%s\n", cases()[i].name, a.ratio, b.ratio, a.unsyncedRatio,
           b.unsyncedRatio, bad ? "  over 1.0" : "");
  }
  printf("%s\n", failed ? "a writer could not be run" : over ? "bar missed" : "every bar met");
  fflush(stdout);
  return failed ? 2 : over ? 1 : 0;
}
