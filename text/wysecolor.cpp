// The colour table of a rich-text control: rows found again by RGB and
// transparent mark, the stored sections of new and old blocks, condensing.
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "text/richtext.h"

namespace {

// Keeps a control's colours as an array of rows in a growing block, where runs, fragments and
// attributes refer to a colour by its row number. Single colours enter through WyseLoadColor,
// which reuses an equal row or appends one. The two section loaders do the same for stored tables
// and return a map from stored row to table row, with which the caller can translate its numbers.
// WyseBundleColorTable writes the rows in the form WyseLoadColorTable reads.
// WyseCondenseColorTable drops unused rows and renumbers the references, so row numbers held
// elsewhere do not survive it.
constexpr unsigned short COLOR_GROWTH = 5 * sizeof(WyseColorEntry);
// Three 16-bit colour parts, low byte first, then a byte whose top bit is the transparent mark,
// then a zero byte.
constexpr int STORED_ROW = 8;
// Three 16-bit colour parts in the byte order the section's header shows, without a mark.
constexpr int OLD_ROW = 6;

unsigned short le16(const unsigned char *p) { return static_cast<unsigned short>(p[0] | p[1] << 8); }
unsigned short word_at(const unsigned char *p, bool little) {
  return little ? le16(p) : static_cast<unsigned short>(p[0] << 8 | p[1]);
}

XColor rgb(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

// The value of a run of these kinds is a row number of the colour table.
bool referenced_colour_kind(int kind) { return kind == 2 || kind == 3; }

}  // namespace

namespace {

// A new row at the table's end; WYSE_NONE when the table cannot grow.
unsigned short append_color(Display *display, Dynablk *table, XColor color, int allocate, unsigned char mark) {
  if (table->used + sizeof(WyseColorEntry) > table->capacity && !StretchDynablk(table, COLOR_GROWTH))
    return WYSE_NONE;
  const int count = WyseColorCount(table);
  // Taken only after the growth above, in case the block has moved.
  WyseColorEntry *row = WyseColorRows(table) + count;
  row->color = color;
  row->transparent = mark;
  if (allocate) wyse_host.perm_color(display, &row->color);
  // Raised last, so the row counts as part of the table only once it is filled.
  table->used += sizeof(WyseColorEntry);
  return static_cast<unsigned short>(count);
}

// What tells two rows apart: red, green, blue and the mark.
std::uint64_t color_key(const XColor &c, unsigned char mark) {
  // Each part has its own bits: the mark bit 0, blue 1 to 16, green 17 to 32, red 33 to 48. Blue 3
  // with the mark set and the rest 0 gives 7. The mark must be 0 or 1, or it would spill into
  // blue.
  return static_cast<std::uint64_t>(c.red) << 33 | static_cast<std::uint64_t>(c.green) << 17 |
         static_cast<std::uint64_t>(c.blue) << 1 | mark;
}

}  // namespace

// Returns the first equal row, or appends one. The allocate argument matters only for a new row; a
// row found is returned as it stands. WYSE_NONE comes back when the table cannot grow.
unsigned short WyseLoadColor(Display *display, Dynablk *table, XColor color, int allocate, int mark) {
  WyseColorEntry *rows = WyseColorRows(table);
  int count = WyseColorCount(table);
  unsigned char m = mark ? 1 : 0;
  for (int i = 0; i < count; ++i)
    if (rows[i].color.red == color.red && rows[i].color.green == color.green && rows[i].color.blue == color.blue &&
        rows[i].transparent == m)
      return static_cast<unsigned short>(i);
  return append_color(display, table, color, allocate, m);
}

unsigned short WyseLoadColorString(Display *display, Dynablk *table, const char *text, int allocate, int mark) {
  if (!text || strcasecmp(text, "CVNOTSET") == 0) return WYSE_NONE;
  XColor c = rgb(0, 0, 0);
  wyse_host.str_to_rgb(display, text, &c);   // an unknown name gives black
  c.flags = DoRed | DoGreen | DoBlue;
  return WyseLoadColor(display, table, c, allocate, mark);
}

// Returns 0 only when the map cannot be allocated; a section without a whole row succeeds with a
// null map. The map comes from malloc and passes to the caller. An entry is WYSE_NONE where the
// table could not grow.
int WyseLoadColorTable(Display *display, Dynablk *table, std::size_t length, const unsigned char *section,
                       unsigned short **map, int *stored) {
  *map = nullptr;
  *stored = 0;
  // Bytes after the last whole row are ignored: 20 bytes hold 2 rows.
  std::size_t count = length / STORED_ROW;
  if (count == 0) return 1;
  auto *m = static_cast<unsigned short *>(std::malloc(count * sizeof(unsigned short)));
  if (!m) return 0;
  // Each stored row finds its first equal row by a look-up: a block may
  // bring thousands, and a scan for each would grow with their square.
  std::unordered_map<std::uint64_t, unsigned short> first;
  first.reserve(static_cast<std::size_t>(WyseColorCount(table)) + count);
  const WyseColorEntry *rows = WyseColorRows(table);
  // emplace keeps an entry that is already there, so of equal rows the lowest number wins, as in
  // WyseLoadColor.
  for (int i = 0; i < WyseColorCount(table); ++i)
    first.emplace(color_key(rows[i].color, rows[i].transparent), static_cast<unsigned short>(i));
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char *r = section + i * STORED_ROW;
    const XColor c = rgb(le16(r), le16(r + 2), le16(r + 4));
    const unsigned char mark = (r[6] & 0x80) != 0 ? 1 : 0;
    auto found = first.find(color_key(c, mark));
    if (found != first.end()) {
      m[i] = found->second;
      continue;
    }
    m[i] = append_color(display, table, c, 1, mark);
    // Entered at once, so that a later equal row of the same section shares this one.
    if (m[i] != WYSE_NONE) first.emplace(color_key(c, mark), m[i]);
  }
  *map = m;
  *stored = static_cast<int>(count);
  return 1;
}

int WyseLoadOldColorTable(Display *display, Dynablk *table, std::size_t length, const unsigned char *section,
                          const WyseRun *runs, int run_count, unsigned short text_color, unsigned short text_bg,
                          unsigned short **map, int *stored) {
  *map = nullptr;
  *stored = 0;
  if (length < 4) return 0;
  unsigned short le = le16(section), be = word_at(section, false);
  bool little;
  int mode;
  // The first word shows both byte order and mode. Bytes 02 00 mean high byte first and mode 1, 00
  // 02 low byte first and mode 1; a 1 in place of the 2 gives mode 2. Any other word is refused.
  if (be == 0x0200 || be == 0x0100) {
    little = false;
    mode = be == 0x0200 ? 1 : 2;
  } else if (le == 0x0200 || le == 0x0100) {
    little = true;
    mode = le == 0x0200 ? 1 : 2;
  } else {
    return 0;
  }
  // The stored count is only an upper limit: with 5 stored in a section of 16 bytes, (16 - 4) / 6
  // leaves 2 rows.
  unsigned count = word_at(section + 2, little);
  if (count == 0) return 1;
  // Rows the section does not hold are not rows of the table.
  if ((length - 4) / OLD_ROW < count) count = static_cast<unsigned>((length - 4) / OLD_ROW);
  if (count == 0) return 1;
  // Mode 1 loads every row; mode 2 loads just those that a colour run or one of the two text
  // colours refers to.
  std::vector<bool> used(count, mode == 1);
  if (mode == 2) {
    for (int i = 0; i < run_count; ++i)
      if (referenced_colour_kind(runs[i].kind) && runs[i].value >= 0 && static_cast<unsigned>(runs[i].value) < count)
        used[runs[i].value] = true;
    if (text_color != 0xFFFF && text_color < count) used[text_color] = true;
    if (text_bg != 0xFFFF && text_bg < count) used[text_bg] = true;
  }
  // Cleared memory, because rows that are not loaded keep the map value 0.
  auto *m = static_cast<unsigned short *>(std::calloc(count, sizeof(unsigned short)));
  if (!m) return 0;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned char *r = section + 4 + i * OLD_ROW;
    if (used[i])
      m[i] = WyseLoadColor(display, table, rgb(word_at(r, little), word_at(r + 2, little), word_at(r + 4, little)), 1, 0);
  }
  *map = m;
  *stored = static_cast<int>(count);
  return 1;
}

int WyseBundleColorTable(const Dynablk *table, unsigned char **out, unsigned short *length) {
  *out = nullptr;
  *length = 0;
  int count = WyseColorCount(table);
  if (count == 0) return 1;
  // 8191 rows make 65528 bytes and still fit; 8192 would need 65536.
  if (count * STORED_ROW > 0xFFFF) return 0;   // the section's count is 16-bit
  auto *buffer = static_cast<unsigned char *>(std::malloc(count * STORED_ROW));
  if (!buffer) return 0;
  const WyseColorEntry *rows = WyseColorRows(table);
  for (int i = 0; i < count; ++i) {
    unsigned char *r = buffer + i * STORED_ROW;
    const unsigned short v[3] = {rows[i].color.red, rows[i].color.green, rows[i].color.blue};
    for (int k = 0; k < 3; ++k) {
      // Written low byte first on any machine, to match le16 on loading.
      r[2 * k] = static_cast<unsigned char>(v[k]);
      r[2 * k + 1] = static_cast<unsigned char>(v[k] >> 8);
    }
    r[6] = rows[i].transparent ? 0x80 : 0;
    r[7] = 0;
  }
  *out = buffer;
  *length = static_cast<unsigned short>(count * STORED_ROW);
  return 1;
}

unsigned short WyseCondenseColorTable(WyseEdit *ed, Dynablk *table, unsigned short background) {
  int count = WyseColorCount(table);
  if (count == 0) return background;
  std::vector<bool> used(count, false);
  // Filters out negative numbers and those past the end, which would index outside used and
  // newrow.
  auto in_table = [count](long v) { return v >= 0 && v < count; };
  WyseRun *runs = WyseRuns(ed);
  int run_count = WyseRunCount(ed);
  for (int i = 0; i < run_count; ++i)
    if (referenced_colour_kind(runs[i].kind) && in_table(runs[i].value)) used[runs[i].value] = true;
  if (in_table(ed->attr[2])) used[ed->attr[2]] = true;
  if (in_table(ed->attr[3])) used[ed->attr[3]] = true;
  if (background != WYSE_NONE && in_table(background)) used[background] = true;
  std::size_t bytes = table->used;
  // Allocated before any reference changes, so on failure the table and all numbers stay as they
  // were.
  auto *fresh = static_cast<WyseColorEntry *>(std::malloc(bytes));
  if (!fresh) return background;
  // Old row to new row, -1 for a dropped one. With rows 1 and 3 of four in use it becomes -1, 0,
  // -1, 1.
  std::vector<int> newrow(count, -1);
  WyseColorEntry *rows = WyseColorRows(table);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (used[i]) {
      fresh[kept] = rows[i];
      newrow[i] = kept++;
    }
  // No run can receive -1 here, since the same test marked its row as used above.
  for (int i = 0; i < run_count; ++i)
    if (referenced_colour_kind(runs[i].kind) && in_table(runs[i].value)) runs[i].value = newrow[runs[i].value];
  auto *frags = reinterpret_cast<WyseFragment *>(ed->fragments.data);
  for (std::size_t f = 0; frags && f < ed->fragments.used / sizeof(WyseFragment); ++f) {
    if (in_table(frags[f].fg) && newrow[frags[f].fg] >= 0) frags[f].fg = newrow[frags[f].fg];
    if (in_table(frags[f].bg) && newrow[frags[f].bg] >= 0) frags[f].bg = newrow[frags[f].bg];
  }
  if (in_table(ed->attr[2])) ed->attr[2] = newrow[ed->attr[2]];
  if (in_table(ed->attr[3])) ed->attr[3] = newrow[ed->attr[3]];
  if (background != WYSE_NONE && in_table(background)) background = static_cast<unsigned short>(newrow[background]);
  std::free(table->data);
  table->data = reinterpret_cast<char *>(fresh);
  // The new block is as large as the old used part, so dropped rows leave room: two of four kept
  // means two can be added before it must grow.
  table->capacity = static_cast<unsigned>(bytes);
  table->used = static_cast<unsigned>(kept * sizeof(WyseColorEntry));
  return background;
}
