// The viewer's picture writers against their peers, at 12 and at 1
// megapixels: PPM, PGM and PBM (raw and text) against ppmtoppm, ppmtopgm
// and pamtopnm, JPEG against cjpeg at the same quality (baseline tables,
// the library's default sampling), TIFF LZW against pamtotiff -lzw, GIF
// against pamtogif, BMP against ppmtobmp, and the other formats against
// netpbm's writer of each (XBM, XPM, Sun raster, IRIS, Targa, FITS,
// PostScript; PM has none).
//
// How each side is timed (wall clock, as a user waits for it):
// - ours: the save the viewer does when Ok is pressed, in this process. The
//   picture is installed as the loaded and shown picture (as after a load),
//   then DoSave (or the JPEG, TIFF and PostScript dialogs' Ok work,
//   writeJPEG, SaveTIFFFile and writePS) picks the save picture, opens a temporary file beside the
//   target, runs the writer, syncs the file to the disk and renames it.
// - the peer: the program started as a process (fork, exec) with its
//   standard input or argument the same picture as a PNM file and its
//   standard output a file in the same directory; once it has ended its
//   output is synced to the disk too (fsync), so that both sides have put
//   the same kind of file on the disk when their clock stops. The peer's
//   time also holds its start and its reading of the input file, which the
//   viewer's save does not have: the picture is in memory already.
// Runs are paired (ours and the peer's, the order alternating) and the
// median of the pairs' ratios is reported with each side's median time, the
// ratio of processor times (user and system), and the ratio against the
// peer's time without the sync of its output ("unsynced": the peer's file
// may then still be in memory only, while the viewer's is on the disk).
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

// The three pictures of one size: a photograph-like 24-bit picture, the
// same in 256 map colours, and its grey version (8 bits over a grey ramp).
struct Pictures {
  int w = 0, h = 0;
  std::vector<byte> rgb, pic8, grey, bw;
  byte rm[256], gm[256], bm[256], ramp[256], bwmap[256];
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
    p.bwmap[i] = i ? 255 : 0;
    p.rm[i] = static_cast<byte>((i >> 5) * 36);
    p.gm[i] = static_cast<byte>(((i >> 2) & 7) * 36);
    p.bm[i] = static_cast<byte>((i & 3) * 85);
    p.ramp[i] = static_cast<byte>(i);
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

// Installs a picture as the viewer holds it after a load: loaded, cropped
// and shown picture all one buffer, its maps as the display colours.
void install(Pictures &p, Source src) {
  byte *px = src == P24 ? p.rgb.data() : src == P8 ? p.pic8.data() : src == PGREY ? p.grey.data() : p.bw.data();
  const byte *grey = src == PBW ? p.bwmap : p.ramp;
  const byte *r = src == P8 ? p.rm : grey, *g = src == P8 ? p.gm : grey, *b = src == P8 ? p.bm : grey;
  pic = cpic = epic = px;
  pWIDE = cWIDE = eWIDE = p.w;
  pHIGH = cHIGH = eHIGH = p.h;
  cXOFF = cYOFF = 0;
  picType = src == P24 ? PIC24 : PIC8;
  numcols = src == PBW ? 2 : 256;
  memcpy(rMap, r, 256);
  memcpy(gMap, g, 256);
  memcpy(bMap, b, 256);
  memcpy(rdisp, r, 256);
  memcpy(gdisp, g, 256);
  memcpy(bdisp, b, 256);
  epicMode = 0;
  ncols = 256;
  blkRGB = 0x000000;
  whtRGB = 0xffffff;
  picComments = nullptr;
  InitSelection();
}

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
      {"Targa 24-bit", P24, F_TARGA, F_FULLCOLOR, {"pamtotga"}, "in24.ppm"},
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

Timing timeOurs(const Case &c, const std::string &path) {
  unlink(path.c_str());
  const double c0 = benchkit::cpuSelf();
  const auto t0 = std::chrono::steady_clock::now();
  if (!saveOurs(c, path)) return {};
  return {seconds(t0), benchkit::cpuSelf() - c0};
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

Result runCase(const Case &c, Pictures &p, const std::string &dir, int runs) {
  install(p, c.src);
  const std::string mine = dir + "/ours.out", theirs = dir + "/peer.out";
  // One untimed run of each side fills the caches.
  timeOurs(c, mine);
  timePeer(c, dir, theirs);
  std::vector<double> ratios, o, q, cpuRatios, unsyncedRatios;
  for (int i = 0; i < runs; i++) {
    Timing a, b;
    if (i % 2 == 0) {
      a = timeOurs(c, mine);
      b = timePeer(c, dir, theirs);
    } else {
      b = timePeer(c, dir, theirs);
      a = timeOurs(c, mine);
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

}  // namespace

int main(int argc, char **argv) {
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
    printf("%s (%dx%d), %d paired runs\n", sz.label, sz.w, sz.h, sz.runs);
    printf("  %-18s %9s %9s %7s %7s %8s %11s %11s\n", "writer", "ours s", "peer s", "ratio", "cpu", "unsynced",
           "ours bytes", "peer bytes");
    fflush(stdout);
    results.emplace_back();
    for (const Case &c : cases()) {
      if (!only.empty() && only != c.name) {
        results.back().push_back({});
        continue;
      }
      const Result r = runCase(c, p, dir, sz.runs);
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
  }
  rmdir(dir.c_str());

  printf("ours/peer, wall time, median of paired runs (12 MP / 1 MP); beside it the same against\n"
         "the peer's time before its output was synced\n");
  int over = 0;
  for (size_t i = 0; i < cases().size(); i++) {
    const Result &a = results[0][i], &b = results[1][i];
    if (a.ratio < 0 && b.ratio < 0) continue;
    const bool bad = a.ratio > 1.0 || b.ratio > 1.0;
    over += bad;
    printf("  %-18s %5.2f / %5.2f   (%5.2f / %5.2f)%s\n", cases()[i].name, a.ratio, b.ratio, a.unsyncedRatio,
           b.unsyncedRatio, bad ? "  over 1.0" : "");
  }
  fflush(stdout);
  return failed ? 2 : over ? 1 : 0;
}
