// Decoder of Huffman-compressed PDS images (see pdshuff.h).
#include "lib/Pv/formats/pdshuff.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The histogram object: 511 counts of four bytes.
constexpr size_t HIST_BYTES = PDS_HIST_ITEMS * 4;
// A record's length is a 16-bit number.
constexpr size_t RECORD_MAX = 65535;
// Labels end within this many records, or the file is not one.
constexpr long LABEL_RECORDS_MAX = 100000;

// Reads strictly forward, so the decoder has to take labels, histogram and image in rising record
// order. `in` stays the caller's and is not closed here; `rec` is overwritten by each next().
struct Records {
  explicit Records(FILE *f) : in(f) {}
  FILE *in;
  long number = 0;  // of the record last read, from 1
  std::vector<unsigned char> rec;

  // The next record into `rec`; false at the end of the file, with `cut`
  // set when the file ends inside a record.
  bool next(bool *cut) {
    *cut = false;
    unsigned char len[2];
    size_t got = fread(len, 1, 2, in);
    if (got == 0) return false;
    if (got < 2) {
      *cut = true;
      return false;
    }
    // Bytes 0x44 0x03 give 0x0344, a record of 836 bytes. A length of 0 is valid too: `rec`
    // becomes empty and the record still counts in `number`.
    size_t n = len[0] | static_cast<size_t>(len[1]) << 8;
    rec.resize(n);
    if (fread(rec.data(), 1, n, in) != n) {
      *cut = true;
      return false;
    }
    if (n & 1) getc(in);  // the pad byte; the last record may lack it
    number++;
    return true;
  }
};

// Cuts at the first NUL before trimming, so padding of either kind cannot keep an "END" record
// from matching exactly. A blank record gives "".
std::string trimmed(const std::vector<unsigned char> &rec) {
  std::string s(rec.begin(), rec.end());
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// "KEY = value": the key and the value's leading number, when the line has
// that form and the number is a positive int.
bool keyNumber(const std::string &line, std::string *key, long *value) {
  // With `=` at position 0 there is no key, and `eq - 1` below would wrap to the largest size_t.
  size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  size_t ke = line.find_last_not_of(" \t", eq - 1);
  if (ke == std::string::npos) return false;
  *key = line.substr(0, ke + 1);
  const char *p = line.c_str() + eq + 1;
  while (*p == ' ' || *p == '\t') p++;
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  errno = 0;
  char *end;
  long v = strtol(p, &end, 10);
  if (errno || v <= 0 || v > INT_MAX) return false;
  *value = v;
  return true;
}

bool fail(std::string *why, const std::string &text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Works on one list kept in rising order of count. Counts 1, 1, 2 for entries a, b, c: a goes
// right and b left under a joint of count 2, which is placed before c; the root then has the joint
// right and c left. As a 1 bit goes left, the codes are a=00, b=01, c=1. An empty histogram leaves
// root at -1.
PdsHuffTree PDShuffTree(const std::uint32_t *hist) {
  PdsHuffTree t;
  struct Entry {
    // Wider than the histogram's 32 bits, because joining adds counts and 511 large ones would
    // overflow.
    std::uint64_t count;
    int node;
  };
  std::vector<Entry> list;
  for (int i = 0; i < PDS_HIST_ITEMS; i++) {
    if (!hist[i]) continue;
    PdsHuffTree::Node leaf;
    leaf.item = i;
    t.nodes.push_back(leaf);
    Entry e{hist[i], static_cast<int>(t.nodes.size()) - 1};
    // Stable: after every entry of the same count.
    size_t at = list.size();
    while (at > 0 && list[at - 1].count > e.count) at--;
    list.insert(list.begin() + static_cast<long>(at), e);
  }
  if (list.empty()) return t;
  // Each round takes two entries out and puts one in, so the loop ends with the root alone. A
  // single entry skips it, and the root is then a leaf.
  while (list.size() > 1) {
    PdsHuffTree::Node joint;
    joint.right = list[0].node;
    joint.left = list[1].node;
    t.nodes.push_back(joint);
    Entry e{list[0].count + list[1].count, static_cast<int>(t.nodes.size()) - 1};
    list.erase(list.begin(), list.begin() + 2);
    size_t at = 0;
    while (at < list.size() && list[at].count < e.count) at++;
    list.insert(list.begin() + static_cast<long>(at), e);
  }
  t.root = list[0].node;
  return t;
}

bool PDShuffDecode(FILE *in, FILE *out, std::string *why) {
  Records r(in);
  bool cut = false;
  if (!r.next(&cut)) return fail(why, "no records");
  std::string first(r.rec.begin(), r.rec.end());
  if (first.compare(0, 11, "NJPL1I00PDS") != 0 && first.compare(0, 6, "CCSD3Z") != 0)
    return fail(why, "not a compressed PDS file");

  long histAt = 0, imageAt = 0, lines = 0, samples = 0, bits = 8;
  bool ended = false;
  while (!ended) {
    if (r.number >= LABEL_RECORDS_MAX) return fail(why, "no END to the labels");
    if (!r.next(&cut)) return fail(why, "the labels have no END");
    std::string line = trimmed(r.rec);
    std::string key;
    long v;
    if (line == "END") ended = true;
    else if (!keyNumber(line, &key, &v)) continue;
    else if (key == "^ENCODING_HISTOGRAM") histAt = v;
    else if (key == "^IMAGE") imageAt = v;
    else if (key == "LINES" || key == "IMAGE_LINES") lines = v;
    else if (key == "LINE_SAMPLES") samples = v;
    else if (key == "SAMPLE_BITS") bits = v;
  }
  long labelEnd = r.number;
  if (!histAt) return fail(why, "no ^ENCODING_HISTOGRAM pointer");
  if (!imageAt) return fail(why, "no ^IMAGE pointer");
  // Skipping works only forwards, so both objects must lie ahead of the record last read, the
  // histogram first.
  if (histAt <= labelEnd || imageAt <= histAt) return fail(why, "object pointers out of order");
  if (!lines || !samples) return fail(why, "no LINES or LINE_SAMPLES");
  if (bits != 8) return fail(why, "only 8-bit samples are compressed");
  // A line is one record: its first sample, then at least a bit per sample.
  if (samples > 1 + 8 * static_cast<long>(RECORD_MAX - 1)) return fail(why, "LINE_SAMPLES too large for a record");

  std::vector<unsigned char> histBytes;
  // Stops with the histogram's first record as the next one to read.
  while (r.number + 1 < histAt)
    if (!r.next(&cut)) return fail(why, "the file ends before the histogram");
  while (histBytes.size() < HIST_BYTES) {
    if (r.number + 1 >= imageAt) return fail(why, "the histogram is cut short");
    if (!r.next(&cut)) return fail(why, "the file ends inside the histogram");
    // The 2044 bytes may span records: with 836 bytes a record, 836, 836 and 372 are taken, and
    // the rest of the third is dropped.
    size_t want = HIST_BYTES - histBytes.size();
    size_t n = r.rec.size() < want ? r.rec.size() : want;
    histBytes.insert(histBytes.end(), r.rec.begin(), r.rec.begin() + static_cast<long>(n));
  }
  std::uint32_t hist[PDS_HIST_ITEMS];
  for (int i = 0; i < PDS_HIST_ITEMS; i++) {
    const unsigned char *b = &histBytes[static_cast<size_t>(i) * 4];
    hist[i] = b[0] | static_cast<std::uint32_t>(b[1]) << 8 | static_cast<std::uint32_t>(b[2]) << 16 |
              static_cast<std::uint32_t>(b[3]) << 24;
  }
  PdsHuffTree tree = PDShuffTree(hist);
  const PdsHuffTree::Node *nodes = tree.nodes.data();
  // With one difference only, every bit is its code.
  bool single = tree.root >= 0 && nodes[tree.root].item >= 0;

  while (r.number + 1 < imageAt)
    if (!r.next(&cut)) return fail(why, "the file ends before the image");
  std::vector<unsigned char> out_line(static_cast<size_t>(samples));
  for (long y = 0; y < lines; y++) {
    if (!r.next(&cut)) return fail(why, "the file ends at line " + std::to_string(y));
    const std::vector<unsigned char> &rec = r.rec;
    if (rec.empty()) return fail(why, "line " + std::to_string(y) + " is empty");
    unsigned prev = rec[0];
    out_line[0] = static_cast<unsigned char>(prev);
    size_t n = 1, want = static_cast<size_t>(samples);
    // A line of one sample needs no codes, so only wider ones need a tree.
    if (n < want && tree.root < 0) return fail(why, "line " + std::to_string(y) + " has differences but no histogram");
    // Each line starts at the root again. `at` is kept outside the byte loop because a code may
    // run over from one byte into the next.
    int at = tree.root;
    for (size_t k = 1; k < rec.size() && n < want; k++) {
      unsigned byte = rec[k];
      for (int bit = 7; bit >= 0 && n < want; bit--) {
        int item;
        if (single) {
          item = nodes[tree.root].item;
        } else {
          // A joint has both children, so this step never reaches -1; a root that is a leaf has
          // none, which is why `single` is handled apart.
          at = (byte >> bit) & 1 ? nodes[at].left : nodes[at].right;
          item = nodes[at].item;
          if (item < 0) continue;
          at = tree.root;
        }
        // The difference is item - 255, and modulo 256 subtracting that equals subtracting item +
        // 1. Item 258 (difference 3) after sample 100: 100 - 259 = -159, masked to 97.
        prev = (prev - static_cast<unsigned>(item + 1)) & 0xff;
        out_line[n++] = static_cast<unsigned char>(prev);
      }
    }
    if (n < want) return fail(why, "line " + std::to_string(y) + " is cut short");
    if (fwrite(out_line.data(), 1, want, out) != want) return fail(why, std::string("write: ") + strerror(errno));
  }
  if (fflush(out) != 0) return fail(why, std::string("write: ") + strerror(errno));
  return true;
}
