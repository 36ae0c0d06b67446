// PDS and VICAR reader: planetary images with text labels (fixed-length
// records), PDS files with variable-length records whose image data is
// Huffman-compressed (decoded by the program "vdcomp", our own), and VICAR files with
// an "LBLSIZE" label. 16-bit samples are stretched to 8 bits between two
// histogram cuts; "hist.tab" and "palette.tab" beside the picture take part.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/savefile.h"
#include "lib/Pv/formats/pdshuff.h"
#include "lib/Pv/pv.h"

#ifndef PV_VDCOMP_DEFAULT
#define PV_VDCOMP_DEFAULT "vdcomp"
#endif
// The setting counts only when it contains a slash and names a runnable file; a bare name such as
// the default makes runVdcomp search for the program itself.
char pdsDecompressor[1024] = PV_VDCOMP_DEFAULT;

namespace {

// The %20479s widths in pdsLine are this size less one for the closing zero, so the two must
// change together.
constexpr int LABELSIZE = 20480;  // one label line or record, or the VICAR label
constexpr int FIELDLEN = 55;
constexpr int NOTELEN = 999;

// Everything the label parsers hand to LoadPDS, which zeroes it before each load. Fields that no
// label sets therefore stay 0 or empty, and several checks rely on that: a zero header size means
// "not given", and an empty sample type means high byte first. There is one copy, so two loads
// must not overlap.
struct PdsState {
  // 1 and 4 are PDS labels in lines, 2 and 5 the same two signatures behind a two-byte record
  // length, 3 is VICAR. Kinds 2 and 5 take the Huffman path; 4 and 5 get the inverted grey ramp.
  int kind;
  bool fixedRecords;
  long labelSize;
  int lines, lineSamples, sampleBits;
  int headerRecords, headerRecordBytes, imageRecordBytes, recordBytes;
  int prefixBytes, suffixBytes;
  // noteContinues is true while a quoted NOTE is still open, so that pdsLine appends the unknown
  // lines that follow to the note.
  bool littleEndian, isImage, noteContinues;
  char spacecraft[FIELDLEN + 1], target[FIELDLEN + 1], filter[FIELDLEN + 1], gainMode[FIELDLEN + 1],
      editMode[FIELDLEN + 1], scanMode[FIELDLEN + 1], exposure[FIELDLEN + 1], shutterMode[FIELDLEN + 1],
      missionPhase[FIELDLEN + 1], instrument[FIELDLEN + 1], imageTime[FIELDLEN + 1];
  char sampleType[FIELDLEN + 1];
  char note[NOTELEN + 1];
  char label[LABELSIZE];
};
PdsState ps;

void note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Messages appear only when DEBUG is set; otherwise a failed load shows only in the zero that
// LoadPDS returns. The finished text goes through "%s" so that a percent sign from a path or label
// is not read as a format.
void note(const char *fmt, ...) {
  if (!DEBUG) return;
  char buf[PV_ISTR_SIZE];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  SetISTR(1, "%s", buf);
}

// Values longer than their field are cut.
void setField(char *field, const char *value) {
  size_t n = strnlen(value, FIELDLEN);
  memcpy(field, value, n);
  field[n] = '\0';
}

// The blank added after each piece separates joined lines, and pdsLabels trims the last one. A
// full note drops further text: at 999 characters the size left is 1, which holds just the closing
// zero.
void appendNote(const char *text) {
  size_t have = strlen(ps.note);
  snprintf(ps.note + have, sizeof ps.note - have, "%s ", text);
}

// The temporary file of a decompressed picture, removed on every outcome.
struct TempFile {
  char name[PV_MAXPATHLEN + 16] = "";
  ~TempFile() {
    if (name[0]) unlink(name);
  }
};

struct File {
  FILE *fp = nullptr;
  ~File() {
    if (fp) fclose(fp);
  }
  // Clearing the pointer keeps the destructor from closing the stream again and lets LoadPDS put
  // the decompressed file in its place.
  void close() {
    if (fp) fclose(fp);
    fp = nullptr;
  }
};

// A side file beside the picture: the path's last component replaced.
std::string sideFile(const char *path, const char *name) {
  // "/a/b.img" with "hist.tab" gives "/a/hist.tab"; a path without a slash gives the bare name,
  // looked up in the current directory.
  const char *slash = strrchr(path, '/');
  if (!slash) return name;
  return std::string(path, static_cast<size_t>(slash - path) + 1) + name;
}

// One label line of a fixed-record file: line feeds and carriage returns
// before it are skipped, it ends at a carriage return (with the line feed
// after it), a zero byte or the end of the file. Cut to the buffer.
int pds_read_label_line(FILE *fp, char *buf) {
  buf[0] = '\0';
  int c;
  while ((c = getc(fp)) == '\r' || c == '\n') {
  }
  if (c == EOF) return 0;
  int n = 0;
  for (; c != EOF && c != '\r' && c != 0; c = getc(fp))
    if (n < LABELSIZE - 1) buf[n++] = static_cast<char>(c);
  if (c == '\r') {
    // A carriage return may stand alone; the character after it then belongs to the next line and
    // is put back.
    int d = getc(fp);
    if (d != '\n' && d != EOF) ungetc(d, fp);
  }
  buf[n] = '\0';
  return n;
}

// Replaces the 16-bit samples in pinfo->pixels by 8-bit ones and frees the old buffer. On entry
// the width counts bytes, so it is halved here. On failure it returns 0 with the 16-bit buffer
// still in place, and LoadPDS frees it.
int pds_16_to_8(const char *path, PictureInfo *pinfo, int swap) {
  int w = pinfo->width / 2, h = pinfo->height;
  std::vector<unsigned char> lut;
  std::vector<uint32_t> hist;
  try {
    lut.resize(65536);
  } catch (...) {
    note("LoadPDS: couldn't malloc %d", 65536);
    return 0;
  }
  pinfo->width = w;
  try {
    hist.assign(65536, 0);
  } catch (...) {
    note("LoadPDS: couldn't malloc %d", 262144);
    return 0;
  }
  const unsigned char *src = pinfo->pixels;
  size_t n = static_cast<size_t>(w) * h;
  // Swaps the two bytes when the file's order differs from the machine's. The copy by memcpy reads
  // two bytes without asking the buffer for any alignment.
  auto sample = [&](size_t i) {
    uint16_t v;
    memcpy(&v, src + 2 * i, 2);
    return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
  };

  uint64_t total = 0;
  bool fromTab = false;
  std::string tab = sideFile(path, "hist.tab");
  if (FILE *fp = pv_fopen(tab.c_str(), "r")) {
    unsigned char raw[4];
    size_t i = 0;
    // The table is 65,536 counts of four bytes, low byte first. Widening each byte to 32 bits
    // before the shift keeps a high byte of 128 or more out of an int's sign bit.
    for (; i < 65536 && fread(raw, 1, 4, fp) == 4; i++) {
      hist[i] = raw[0] | (uint32_t{raw[1]} << 8) | (uint32_t{raw[2]} << 16) | (uint32_t{raw[3]} << 24);
      total += hist[i];
    }
    fclose(fp);
    fromTab = i == 65536;  // a short table is ignored
    if (!fromTab) {
      hist.assign(65536, 0);
      total = 0;
    }
  }
  if (!fromTab) {
    for (size_t i = 0; i < n; i++) hist[sample(i)]++;
    total = n;
  }

  // Each cut passes over one ten-thousandth of the samples: with 1,000,000 samples t is 100, and
  // low is the first value at which the running count exceeds 100. Values 0 and 65535 add to the
  // total but are left out of both searches. Below 10,000 samples t is 0, so the cuts are the
  // lowest and highest values present between those two.
  uint64_t t = total / 10000, sum = 0;
  // These starting values hold when no cut is found, as in a picture of zeros only: each v is then
  // below low, and the whole table becomes 0.
  long low = 65536, high = 1;
  for (long v = 1; v < 65535; v++)
    if ((sum += hist[static_cast<size_t>(v)]) > t) {
      low = v;
      break;
    }
  sum = 0;
  for (long v = 65534; v > 0; v--)
    if ((sum += hist[static_cast<size_t>(v)]) > t) {
      high = v;
      break;
    }
  // Values between the cuts map to 1 through 255. With low 100 and high 355, 100 gives 1, 227
  // gives 1 + 127 * 254 / 255 = 127, and 355 gives 255. Few samples can leave high below low; each
  // v then meets one of the first two tests, so the division runs only with a positive divisor.
  for (long v = 0; v < 65536; v++) {
    unsigned char out;
    if (v < low) out = 0;
    else if (v > high) out = 255;
    // Coinciding cuts leave nothing to stretch: their value takes the
    // middle grey.
    else if (high == low) out = 128;
    else out = static_cast<unsigned char>(1 + (v - low) * 254 / (high - low));
    lut[static_cast<size_t>(v)] = v == 0 ? 0 : out;
  }

  unsigned char *pic8 = PVallocPixels(n);
  if (!pic8) {
    note("LoadPDS: couldn't malloc %d", static_cast<int>(n));
    return 0;
  }
  for (size_t i = 0; i < n; i++) pic8[i] = lut[sample(i)];
  free(pinfo->pixels);
  pinfo->pixels = pic8;
  return 1;
}

// Each usable line is "index red green blue" in decimal. Blank lines, lines starting with # and
// lines with an index outside 0 to 255 are skipped. Returns 0 only when the file cannot be opened,
// and LoadPDS then builds a grey ramp.
int pds_read_palette(const char *path, PictureInfo *pinfo) {
  std::string name = sideFile(path, "palette.tab");
  FILE *fp = pv_fopen(name.c_str(), "r");
  if (!fp) return 0;
  char line[256];
  for (int i = 0; i < 256 && fgets(line, sizeof line, fp); i++) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#') continue;
    int idx, r, g, b;
    if (sscanf(p, "%d %d %d %d", &idx, &r, &g, &b) != 4 || idx < 0 || idx > 255) continue;
    pinfo->red[idx] = static_cast<unsigned char>(r);
    pinfo->green[idx] = static_cast<unsigned char>(g);
    pinfo->blue[idx] = static_cast<unsigned char>(b);
    if (g != r && r != b) pinfo->colorType = PV_FULLCOLOR;
  }
  fclose(fp);
  return 1;
}

// VICAR: keywords of the label text. Every fault is reported; any of them
// fails the load.
bool vicarLabel(FILE *fp, int consumed) {
  // The searches below want a blank before each keyword, so that NL= does not match inside a
  // longer name. This blank lets a keyword match at the very start of the text as well.
  ps.label[0] = ' ';
  long want = ps.labelSize - consumed;
  // Two bytes of the buffer are taken: the blank in front and the closing zero.
  if (want > LABELSIZE - 2) want = LABELSIZE - 2;
  size_t got = 0;
  if (want > 0 && fseek(fp, consumed, SEEK_SET) == 0) {
    got = fread(ps.label + 1, 1, static_cast<size_t>(want), fp);
    if (got != static_cast<size_t>(want)) got = 0;  // a short label holds no keyword
  }
  ps.label[1 + got] = '\0';
  // The label is text: a zero byte ends it.
  const char *lab = ps.label;
  bool ok = true;
  const char *at;
  if (!(at = strstr(lab, " NL="))) note("LoadPDS: bad NL in VICAR\n"), ok = false;
  else if (sscanf(at, " NL = %d", &ps.lines) != 1) note("LoadPDS: bad scan NL in VICAR\n"), ok = false;
  if (!(at = strstr(lab, " NS="))) note("LoadPDS: bad NS in VICAR\n"), ok = false;
  else if (sscanf(at, " NS = %d", &ps.lineSamples) != 1) note("LoadPDS: bad scan NS in VICAR\n"), ok = false;
  // NBB may be missing, which leaves the line prefix at 0; present but unreadable, it fails the
  // load.
  if ((at = strstr(lab, " NBB=")) && sscanf(at, " NBB = %d", &ps.prefixBytes) != 1)
    note("LoadPDS: bad scan NBB in VICAR\n"), ok = false;
  // Without INTFMT='HIGH' the samples count as low byte first, the opposite of the default in
  // pdsLabels.
  ps.littleEndian = !strstr(lab, " INTFMT='HIGH'");
  if (strstr(lab, " FORMAT='BYTE'")) ps.sampleBits = 8;
  else if (strstr(lab, " FORMAT='HALF'")) ps.sampleBits = 16;
  else if (strstr(lab, " FORMAT=")) note("LoadPDS: unsupported FORMAT in VICAR\n"), ok = false;
  else note("LoadPDS: bad FORMAT in VICAR\n"), ok = false;
  return ok;
}

// One line against the keyword table; false when the load must fail,
// *end when the labels end.
bool pdsLine(char *line, bool *end) {
  char v[LABELSIZE];
  char v2[LABELSIZE];
  int n;
  // A recognised keyword closes an open note even without its closing quote; the branches for NOTE
  // and for unknown lines clear this flag.
  bool endsNote = true;
  auto word = [&](const char *pat) { return sscanf(line, pat, v) == 1; };
  auto num = [&](const char *pat, int *out) { return sscanf(line, pat, out) == 1; };

  if (strcmp(line, "END") == 0) {
    *end = true;
  } else if (word(" RECORD_TYPE = %20479s")) {
    if (strncmp(v, "VARIABLE_LENGTH", 15) != 0 && strncmp(v, "FIXED_LENGTH", 12) != 0) {
      note("LoadPDS: unsupported record type \"%.64s\"\n", v);
      return false;
    }
  } else if (num(" RECORD_BYTES = %d", &n)) {
    ps.recordBytes = n;
    // RECORD_BYTES fills the specific sizes only while they are 0, and HEADER_RECORD_BYTES or
    // IMAGE_RECORD_BYTES overwrite what is there, so the specific keyword wins whichever comes
    // first.
    if (!ps.headerRecordBytes) ps.headerRecordBytes = n;
    if (!ps.imageRecordBytes) ps.imageRecordBytes = n;
  } else if (word(" FILE_TYPE = %20479s")) {
    ps.noteContinues = false;
    if (strncmp(v, "IMAGE", 5) == 0) {
      ps.isImage = true;
    } else {
      // Another file type ends the labels with isImage false, and pdsLabels then refuses the file.
      ps.isImage = false;
      *end = true;
    }
  } else if (num(" HEADER_RECORDS = %d", &n) || num(" LABEL_RECORDS = %d", &n)) {
    ps.headerRecords = n;
  } else if (num(" IMAGE_LINES = %d", &n) || num(" LINES = %d", &n)) {
    ps.lines = n;
    // A line count is enough to mark an image, so a label without FILE_TYPE can load.
    ps.isImage = true;
  } else if (num(" LINE_SAMPLES = %d", &n)) {
    ps.lineSamples = n;
  } else if (num(" HEADER_RECORD_BYTES = %d", &n)) {
    ps.headerRecordBytes = n;
  } else if (num(" IMAGE_RECORD_BYTES = %d", &n)) {
    ps.imageRecordBytes = n;
  } else if (num(" LINE_PREFIX_BYTES = %d", &n)) {
    ps.prefixBytes = n;
  } else if (num(" LINE_SUFFIX_BYTES = %d", &n)) {
    ps.suffixBytes = n;
  } else if (num(" SAMPLE_BITS = %d", &n)) {
    ps.sampleBits = n;
  } else if (word(" SAMPLE_TYPE = %20479s")) {
    setField(ps.sampleType, v);
  } else if (sscanf(line, " SPACECRAFT_NAME = %20479s %20479s", v, v2) == 2) {
    // With two words or more the field takes the rest of the line from the first word on: "VOYAGER
    // 1" stays whole where a single %s would keep "VOYAGER". This test must stay ahead of the
    // one-word form, which matches such lines too.
    setField(ps.spacecraft, strstr(strchr(line, '='), v));
  } else if (word(" SPACECRAFT_NAME = %20479s")) {
    setField(ps.spacecraft, v);
  } else if (word(" TARGET_NAME = %20479s") || word(" TARGET_BODY = %20479s")) {
    setField(ps.target, v);
  } else if (word(" MISSION_PHASE_NAME = %20479s") || word(" MISSION_PHASE = %20479s")) {
    setField(ps.missionPhase, v);
  } else if (word(" INSTRUMENT_NAME = %20479s")) {
    setField(ps.instrument, v);
  } else if (word(" GAIN_MODE_ID = %20479s") || word(" INSTRUMENT_GAIN_STATE = %20479s")) {
    setField(ps.gainMode, v);
  } else if (word(" EDIT_MODE_ID = %20479s") || word(" INSTRUMENT_EDIT_MODE = %20479s")) {
    setField(ps.editMode, v);
  } else if (word(" SCAN_MODE_ID = %20479s") || word(" INSTRUMENT_SCAN_RATE = %20479s")) {
    setField(ps.scanMode, v);
  } else if (word(" SHUTTER_MODE_ID = %20479s") || word(" INSTRUMENT_SHUTTER_MODE = %20479s")) {
    setField(ps.shutterMode, v);
  } else if (word(" SPACECRAFT_EVENT_TIME = %20479s") || word(" IMAGE_TIME = %20479s")) {
    setField(ps.imageTime, v);
  } else if (word(" FILTER_NAME = %20479s") || word(" INSTRUMENT_FILTER_NAME = %20479s")) {
    setField(ps.filter, v);
  } else if (word(" EXPOSURE_DURATION = %20479s") || word(" INSTRUMENT_EXPOSURE_DURATION = %20479s")) {
    // Takes the rest of the line rather than one word, so that a unit after the number is kept.
    const char *p = strchr(line, '=') + 1;
    while (*p == ' ' || *p == '\t') p++;
    setField(ps.exposure, p);
  } else if (word("NOTE = %20479s")) {
    const char *p = strchr(line, '=') + 1;
    while (*p == ' ' || *p == '\t' || *p == '"') p++;
    appendNote(p);
    size_t len = strlen(p);
    // A text that does not end in a quote goes on in the next lines. An opening quote alone on the
    // line leaves p empty, and that also counts as open.
    ps.noteContinues = !(len > 0 && p[len - 1] == '"');
    endsNote = false;
  } else {
    endsNote = false;
    if (ps.noteContinues) {
      const char *p = line;
      while (*p == ' ' || *p == '\t' || *p == '"') p++;
      appendNote(p);
      if (strchr(line, '"')) ps.noteContinues = false;
    }
  }
  if (endsNote) ps.noteContinues = false;
  return true;
}

// Reads labels until END, then works out where the image starts and the byte order. Files with
// line labels are read on from the 13 bytes LoadPDS consumed, so the first line seen is the
// remainder of the opening one.
bool pdsLabels(FILE *fp, const unsigned char *magic) {
  bool variable = ps.kind == 2 || ps.kind == 5;
  if (variable) {
    // Skips the opening record, which holds the signature. Records are padded to an even length: a
    // length of 33 takes 34 bytes, and the next record starts at 2 + 34 = 36.
    long len = magic[0] | (magic[1] << 8);
    len += len & 1;
    if (fseek(fp, 2 + len, SEEK_SET) != 0) {
      note("LoadPDS: bad fread reading labels\n");
      return false;
    }
  }
  bool end = false;
  while (!end) {
    if (!variable) {
      if (pds_read_label_line(fp, ps.label) == 0) {
        note("corrupt or incomplete PDS labels (low fread)");
        // Running out of lines is not fatal by itself: the labels gathered so far still load if
        // they pass the test at the end. In files with variable-length records the end of the file
        // before END fails the load.
        break;
      }
    } else {
      unsigned char lb[2];
      if (fread(lb, 1, 2, fp) != 2) {
        note("LoadPDS: j is EOF\n");
        return false;
      }
      // A record reaches 65,535 bytes; the label buffer keeps its start.
      long len = lb[0] | (lb[1] << 8);
      len += len & 1;
      long keep = len < LABELSIZE - 1 ? len : LABELSIZE - 1;
      if (fread(ps.label, 1, static_cast<size_t>(keep), fp) != static_cast<size_t>(keep) ||
          (len > keep && fseek(fp, len - keep, SEEK_CUR) != 0)) {
        note("LoadPDS: bad fread reading labels\n");
        return false;
      }
      ps.label[keep] = '\0';
    }
    if (!pdsLine(ps.label, &end)) return false;
  }
  size_t n = strlen(ps.note);
  while (n > 0 && (ps.note[n - 1] == ' ' || ps.note[n - 1] == '"')) ps.note[--n] = '\0';
  // The product is tested in long long because two large label values could overflow an int. Zero
  // means that a label was missing.
  if (ps.isImage && static_cast<long long>(ps.headerRecords) * ps.headerRecordBytes != 0) {
    ps.labelSize = static_cast<long>(ps.headerRecords) * ps.headerRecordBytes;
    // Decided only now because SAMPLE_TYPE may stand anywhere in the labels. Anything but these
    // two prefixes, a missing type included, counts as high byte first.
    ps.littleEndian = strncmp(ps.sampleType, "VAX_", 4) == 0 || strncmp(ps.sampleType, "LSB_", 4) == 0;
    return true;
  }
  note("This looks like a PDS/VICAR image, but not enough.\n");
  return false;
}

// The test for a regular file matters because a directory can pass the X_OK check too.
bool runnable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// "vdcomp" as the run time was built with it, else beside the running
// program, else from the PATH; run directly with an argument vector: the
// path is one argument that nothing interprets. Its standard output is
// `out`.
bool runVdcomp(const char *path, int out) {
  std::string prog;
  if (strchr(pdsDecompressor, '/') && runnable(pdsDecompressor)) prog = pdsDecompressor;
  char self[PV_MAXPATHLEN];
  // readlink writes no closing zero, so one byte is kept back for it.
  ssize_t n = prog.empty() ? readlink("/proc/self/exe", self, sizeof self - 1) : -1;
  if (n > 0) {
    self[n] = '\0';
    std::string cand = self;
    cand = cand.substr(0, cand.rfind('/') + 1) + "vdcomp";
    if (runnable(cand)) prog = cand;
  }
  const char *env = getenv("PATH");
  std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  // An empty element of the PATH means the current directory. The <= lets a trailing one count: in
  // "/bin:" the second round starts at 5, the string's length, and tries "./vdcomp".
  for (size_t start = 0; prog.empty() && start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string cand = (dir.empty() ? std::string(".") : dir) + "/vdcomp";
    if (runnable(cand)) prog = cand;
    start = end + 1;
  }
  if (prog.empty()) return false;
  char *argv[] = {const_cast<char *>("vdcomp"), const_cast<char *>(path), const_cast<char *>("-"),
                  const_cast<char *>("4"), nullptr};
  // Flushed before the fork so that the child does not inherit a copy of unwritten output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child gets an empty standard input, so it cannot take input meant for the viewer.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    dup2(out, 1);
    CVdefault_file_size_signal();
    execv(prog.c_str(), argv);
    // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied from
    // the viewer, and 127 makes the parent see a failure.
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Finds the kind from the first bytes, lets vicarLabel or pdsLabels fill ps, and positions the
// stream at the samples, for Huffman files by decompressing into a temporary file first. The
// samples are then checked, read, reduced to 8 bits if needed and given a palette. Returns 1 with
// pixels owned by pinfo, or 0 with pixels null.
int LoadPDS(const char *path, PictureInfo *pinfo) {
  memset(&ps, 0, sizeof ps);
  pinfo->type = PIC8;
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  File f;
  TempFile temp;
  f.fp = pv_fopen(path, "r");
  if (!f.fp) {
    note("LoadPDS: can't open %s\n", path);
    return 0;
  }
  struct stat st;
  long filesize = fstat(fileno(f.fp), &st) == 0 ? static_cast<long>(st.st_size) : 0;

  unsigned char magic[14] = {};
  // 13 bytes cover the longest test, an 11-byte signature after a two-byte length. The 14th byte
  // stays zero so that sscanf can treat the array as a string.
  size_t got = fread(magic, 1, 13, f.fp);
  if (got != 13) {
    note("LoadPDS: couldn't read magic #: %d,%s", static_cast<int>(got), path);
    return 0;
  }
  const char *m = reinterpret_cast<const char *>(magic);
  int consumed = 0, lbl = 0;
  if (memcmp(m, "NJPL1I00PDS", 11) == 0) ps.kind = 1;
  else if (memcmp(m + 2, "NJPL1I00PDS", 11) == 0) ps.kind = 2;
  else if (memcmp(m, "CCSD3Z", 6) == 0) ps.kind = 4;
  else if (memcmp(m + 2, "CCSD3Z", 6) == 0) ps.kind = 5;
  else if (sscanf(m, "LBLSIZE = %d%n", &lbl, &consumed) >= 1 && consumed > 0) ps.kind = 3, ps.labelSize = lbl;
  if (!ps.kind) {
    note("LoadPDS: can't handle this file, for some reason\n");
    return 0;
  }
  bool huffman = ps.kind == 2 || ps.kind == 5;
  ps.fixedRecords = !huffman;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc,
           huffman ? "Huffman-encoded PDS, 8 bits per pixel. (%ld bytes)" : "PDS/VICAR, 8 bits per pixel. (%ld bytes)",
           filesize);

  if (ps.kind == 3) {
    if (!vicarLabel(f.fp, consumed)) return 0;
  } else if (!pdsLabels(f.fp, magic)) {
    return 0;
  }

  if (DEBUG) {
    std::string info = ps.spacecraft;
    for (const char *part : {ps.target, ps.filter, ps.imageTime})
      if (*part) info += (info.empty() ? "" : ", ") + std::string(part);
    SetISTR(1, "%s", info.c_str());
  }

  const char *kindText;
  if (huffman) {
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "PDS, %d bits per pixel, Huffman-encoded. (%ld bytes)",
             ps.sampleBits, filesize);
    // vdcomp opens the picture by its path, so this stream is no longer needed.
    f.close();
    // Named with the process's id: a copy left by a killed viewer goes with
    // the next one.
    std::string made;
    int fd = CVtemp_file(tmpdir[0] ? tmpdir : "/tmp", "pvhuff", made);
    if (fd >= 0) snprintf(temp.name, sizeof temp.name, "%s", made.c_str());
    // A name too long for temp.name was cut there and would not find the file again, so the file
    // is removed by its full name and the cut one cleared.
    if (fd >= 0 && made.size() >= sizeof temp.name) {
      close(fd);
      unlink(made.c_str());
      fd = -1;
      temp.name[0] = '\0';
    }
    if (fd < 0) {
      note("Unable to de-Huffmanize '%s'.", path);
      return 0;
    }
    if (DEBUG) SetISTR(0, "De-Huffmanizing '%s'...", path);
    bool ran = runVdcomp(path, fd);
    close(fd);
    if (!ran) {
      note("Unable to de-Huffmanize '%s'.", path);
      return 0;
    }
    f.fp = fopen(temp.name, "r");
    if (!f.fp) {
      note("LoadPDS: can't open uncompressed file %s\n", temp.name);
      return 0;
    }
    kindText = "PDS (Huffman)";
  } else {
    snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc,
             ps.kind == 3 ? "VICAR, %d bits per pixel. (%ld bytes)" : "PDS, %d bits per pixel. (%ld bytes)",
             ps.sampleBits, filesize);
    kindText = ps.kind == 3 ? "VICAR" : "PDS";
    if (fseek(f.fp, ps.labelSize, SEEK_SET) != 0) {
      note("LoadPDS: error reading image data");
      return 0;
    }
  }

  // Only 8 and 16-bit samples make a picture; sizes the data cannot hold
  // are refused before anything is allocated.
  long datasize = fstat(fileno(f.fp), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  long long linelen = static_cast<long long>(ps.lineSamples) * (ps.sampleBits / 8);
  long long bytes = linelen * ps.lines;
  if (ps.sampleBits != 8 && ps.sampleBits != 16) {
    note("LoadPDS: unsupported sample bits %d", ps.sampleBits);
    return 0;
  }
  if (ps.lines <= 0 || ps.lineSamples <= 0 || ps.prefixBytes < 0 || ps.suffixBytes < 0 ||
      static_cast<long long>(ps.lines) * ps.lineSamples > pvLimits.maxPixels) {
    note("LoadPDS: couldn't malloc %lld", bytes);
    return 0;
  }
  // A first test only, since datasize includes the label; a file that passes but ends early is
  // caught by the reads below.
  if (bytes > datasize) {
    note("LoadPDS: error reading image data");
    return 0;
  }
  unsigned char *data = PVallocPixels(static_cast<size_t>(bytes));
  if (!data) {
    note("LoadPDS: couldn't malloc %lld", bytes);
    return 0;
  }

  // Decompressed data is read as one block, whatever prefix and suffix the labels name.
  if ((ps.prefixBytes == 0 && ps.suffixBytes == 0) || huffman) {
    if (fread(data, 1, static_cast<size_t>(bytes), f.fp) != static_cast<size_t>(bytes)) {
      note("LoadPDS: error reading image data");
      free(data);
      return 0;
    }
  } else {
    for (int i = 0; i < ps.lines; i++) {
      const char *fail = nullptr;
      // fseek can succeed beyond the end of the file, so the position is compared with the size as
      // well.
      if (fseek(f.fp, ps.prefixBytes, SEEK_CUR) != 0 || ftell(f.fp) > datasize) fail = "prefix";
      else if (fread(data + i * linelen, 1, static_cast<size_t>(linelen), f.fp) != static_cast<size_t>(linelen))
        fail = "line";
      else if (fseek(f.fp, ps.suffixBytes, SEEK_CUR) != 0 || ftell(f.fp) > datasize) fail = "suffix";
      if (fail) {
        if (strcmp(fail, "line") == 0) note("LoadPDS: unexpected EOF reading line %d", i);
        else note("LoadPDS: unexpected EOF reading %s", fail);
        free(data);
        return 0;
      }
    }
  }
  f.close();
  if (temp.name[0]) unlink(temp.name), temp.name[0] = '\0';

  pinfo->pixels = data;
  // For 16-bit samples this is twice the real width until pds_16_to_8 halves it.
  pinfo->width = static_cast<int>(linelen);
  pinfo->height = ps.lines;
  if (ps.sampleBits == 16) {
    int hostLittle = 1;
    unsigned char first;
    memcpy(&first, &hostLittle, 1);
    // Swap when exactly one side is low byte first: a high-byte-first file on a little-endian
    // machine gives 0 ^ 1 = 1, matching orders give 0.
    int swap = (ps.littleEndian ? 1 : 0) ^ (first ? 1 : 0);
    if (!pds_16_to_8(path, pinfo, swap)) {
      free(pinfo->pixels);
      pinfo->pixels = nullptr;
      return 0;
    }
  }

  pinfo->saveFormat = PVS_NONE;
  pinfo->colorType = PV_GREYSCALE;
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d %s. ", pinfo->width, pinfo->height, kindText);

  // The comment is optional: without memory it stays null and the load still succeeds. 2000 bytes
  // hold the longest text: 12 fields of 55, a note of 999 and 154 characters of captions and line
  // feeds make 1813, plus the closing zero.
  if (char *c = static_cast<char *>(malloc(2000))) {
    snprintf(c, 2000,
             "Spacecraft: %-28sTarget: %-32s\n"
             "Filter: %-32sMission phase: %-24s\n"
             "Image time: %-28sGain mode: %-29s\n"
             "Edit mode: %-29sScan mode: %-29s\n"
             "Exposure: %-30sShutter mode: %-25s\n"
             "Instrument: %-28sImage time: %-28s\n"
             "Image Note: %-28s",
             ps.spacecraft, ps.target, ps.filter, ps.missionPhase, ps.imageTime, ps.gainMode, ps.editMode,
             ps.scanMode, ps.exposure, ps.shutterMode, ps.instrument, ps.imageTime, ps.note);
    pinfo->comment = c;
  }

  if (pds_read_palette(path, pinfo)) return 1;
  // Kinds 4 and 5 are shown inverted through the palette, sample 0 as 255; the pixels themselves
  // stay unchanged.
  bool invert = ps.kind == 4 || ps.kind == 5;
  for (int i = 0; i < 256; i++)
    pinfo->red[i] = pinfo->green[i] = pinfo->blue[i] = static_cast<unsigned char>(invert ? 255 - i : i);
  pinfo->normw = pinfo->width;
  pinfo->normh = pinfo->height;
  return 1;
}
