// Word lookups in the trie tables, and the conversions between words, ids
// and colour values.
#include "lib/words.h"

#include "lib/i18n.h"

WordTable _cvColors, _cvVerbs, _cvProps, _cvPropVals, _cvEvents;

// ORDER: colour ids 2 to 24.
const std::uint32_t _cvuCLR[CV_COLOR_LAST - CV_COLOR_FIRST + 1] = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,
    0xC0C0C0, 0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0x808080,
    0x8080FF, 0x80FF80, 0xFF8080, 0x80FFFF, 0xFF80FF, 0xFFFF80, 0xC0C0C0,
};

namespace {

// Layout of a table file.
constexpr std::size_t kEndOffset = 2;
constexpr std::size_t kRegionStarts = 4;
constexpr std::size_t kZEnd = 56;
constexpr std::size_t kFirstNode = 58;
constexpr unsigned char kLiteral = 31;
constexpr unsigned char kEnds = 0x20;
constexpr unsigned char kHasNext = 0x40;
constexpr unsigned char kIsNext = 0x80;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

}  // namespace

int WordLookUp(const WordTable *table, const char *word) {
  if (!table || !table->data || !word) return 0;
  const unsigned char *data = table->data;
  const std::size_t size = table->size;
  unsigned char first = fold(static_cast<unsigned char>(word[0]));
  if (first < 'a' || first > 'z' || size < kFirstNode) return 0;
  auto at16 = [data](std::size_t at) -> std::size_t { return data[at] | (data[at + 1] << 8); };

  int k = first - 'a';
  std::size_t start = at16(kRegionStarts + 2 * k);
  if (!start) return 0;
  std::size_t end = 0;
  if (k < 25) end = at16(kRegionStarts + 2 * (k + 1));
  else end = at16(kZEnd);
  if (!end) end = at16(kEndOffset);
  // A damaged header must not lead outside the file.
  if (end > size) end = size;
  if (start < kFirstNode || start >= end) return 0;

  // The skip counter passes over the subtree of a node whose later sibling
  // is wanted: later-sibling marks close subtrees, has-sibling marks open
  // them. The region's top node carries the mark that ends the first skip.
  int skip = 1;
  const char *pos = word;
  std::size_t p = start;
  while (p < end) {
    unsigned char node = data[p++];
    unsigned char c;
    if ((node & 0x1f) == kLiteral) {
      if (p >= end) return 0;
      c = data[p++];
    } else {
      c = static_cast<unsigned char>('a' + (node & 0x1f));
    }
    int id = 0;
    if (node & kEnds) {
      if (p + 2 > end) return 0;
      id = static_cast<int>(at16(p));
      p += 2;
    }
    if (skip) {
      if (node & kIsNext) --skip;
      if (skip) {
        if (node & kHasNext) ++skip;
        continue;
      }
    }
    unsigned char want = fold(static_cast<unsigned char>(*pos));
    if (c == want) {
      if (pos[1] == '\0') return (node & kEnds) ? id : 0;
      ++pos;
      // The next node must be this node's first child, which never carries
      // the later-sibling mark.
      if (p >= end || (data[p] & kIsNext)) return 0;
      continue;
    }
    if (c > want || !(node & kHasNext)) return 0;
    skip = 1;
  }
  return 0;
}

int LIB_GetVerbID(const char *word) { return WordLookUp(&_cvVerbs, word); }

int LIB_ColorStringToID(const char *word) {
  int id = WordLookUp(&_cvColors, word);
  return (id >= CV_COLOR_FIRST && id <= CV_COLOR_LAST) ? id : 0;
}

int LIB_IsValidColor(const char *word) { return LIB_ColorStringToID(word) ? 1 : 0; }
int LIB_ObjPropertyStringToID(const char *word) { return WordLookUp(&_cvProps, word); }
int LIB_ObjEventStringToID(const char *word) { return WordLookUp(&_cvEvents, word); }
int LIB_ObjPropValStringToID(const char *word) { return WordLookUp(&_cvPropVals, word); }

int LIB_IDToString(int id, char *buffer) { return LoadString(nullptr, id, buffer, 64); }

void LIB_VerbToString(int id, char *buffer) {
  if (!buffer) return;
  buffer[0] = '\0';
  if (id < 374) LIB_IDToString(id, buffer);
}

static int id_text_in(int id, int low, int high, char *buffer) {
  if (!buffer) return 0;
  buffer[0] = '\0';
  if (id < low || id > high) return 0;
  return LIB_IDToString(id, buffer) & 0xff;
}

int LIB_ObjPropertyIDToString(int id, char *buffer) { return id_text_in(id, 4000, 4397, buffer); }
int LIB_ObjEventIDToString(int id, char *buffer) { return id_text_in(id, 8000, 8065, buffer); }
int LIB_ObjPropValIDToString(int id, char *buffer) { return id_text_in(id, 6000, 6281, buffer); }

std::uint32_t LIB_ColorIDToValue(int id) {
  return (id >= CV_COLOR_FIRST && id <= CV_COLOR_LAST) ? _cvuCLR[id - CV_COLOR_FIRST] : 0;
}

std::uint32_t LIB_ColorStringToValue(const char *word) {
  if (!word) return 0;
  if (int id = LIB_ColorStringToID(word)) return LIB_ColorIDToValue(id);
  // Three fields at the first two commas; each field's digits make its
  // number, anything else in it is passed over. Numbers are not limited to
  // 255: a larger one runs into the next colour's byte.
  std::uint32_t field[3] = {0, 0, 0};
  int f = 0;
  for (const char *s = word; *s; ++s) {
    if (*s == ',' && f < 2) {
      ++f;
    } else if (*s >= '0' && *s <= '9') {
      field[f] = field[f] * 10 + static_cast<std::uint32_t>(*s - '0');
    }
  }
  return field[0] | (field[1] << 8) | (field[2] << 16);
}
