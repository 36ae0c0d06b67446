// The font table of a rich-text control: rows found again by their spec
// text, the stored sections of new and old blocks, condensing before a save.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/richtext.h"

namespace {

constexpr unsigned short FONT_GROWTH = 5 * sizeof(WyseFontEntry);

// Reads a 16-bit word of an old section in its own byte order.
unsigned short word_at(const unsigned char *p, bool little) {
  return little ? static_cast<unsigned short>(p[0] | p[1] << 8) : static_cast<unsigned short>(p[0] << 8 | p[1]);
}

// The byte order and mode of an old table's version word: 0 unknown,
// 1 all rows, 2 only the rows in use.
int old_mode(const unsigned char *p, bool *little) {
  unsigned short le = word_at(p, true), be = word_at(p, false);
  if (be == 0x0200 || be == 0x0100) {
    *little = false;
    return be == 0x0200 ? 1 : 2;
  }
  if (le == 0x0200 || le == 0x0100) {
    *little = true;
    return le == 0x0200 ? 1 : 2;
  }
  return 0;
}

}  // namespace

unsigned short WyseLoadFont(Display *display, Dynablk *table, const char *spec) {
  // The row field holds 127 characters: a longer spec is cut to it, both
  // when looking for its row and when storing it, so it finds its row again.
  char key[WYSE_FONT_SPEC_SIZE];
  std::strncpy(key, spec ? spec : "", sizeof key - 1);
  key[sizeof key - 1] = 0;
  // A stored table ends at its first empty text, so an empty spec cannot be
  // a row: it shows in the first font.
  if (!key[0]) return 0;
  WyseFontEntry *rows = WyseFontRows(table);
  int count = WyseFontCount(table);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(rows[i].spec, key) == 0) return static_cast<unsigned short>(i);
  if (table->used + sizeof(WyseFontEntry) > table->capacity && !StretchDynablk(table, FONT_GROWTH)) return 0;
  XFontStruct *font = wyse_host.load_font(display, key);
  if (!font) return 0;
  WyseFontEntry *row = WyseFontRows(table) + count;
  row->font = font;
  std::memcpy(row->spec, key, sizeof key);
  table->used += sizeof(WyseFontEntry);
  return static_cast<unsigned short>(count);
}

int WyseLoadFontTable(Display *display, Dynablk *table, const char *section, std::size_t length,
                      unsigned short **map, int *stored) {
  *map = nullptr;
  *stored = 0;
  std::vector<std::size_t> starts;
  for (std::size_t p = 0; p < length && section[p];) {
    const void *nul = std::memchr(section + p, 0, length - p);
    if (!nul) break;   // an unterminated last text is not a row
    starts.push_back(p);
    p = static_cast<const char *>(nul) - section + 1;
  }
  if (starts.empty()) return 1;
  auto *m = static_cast<unsigned short *>(std::malloc(starts.size() * sizeof(unsigned short)));
  if (!m) return 0;
  for (std::size_t i = 0; i < starts.size(); ++i) m[i] = WyseLoadFont(display, table, section + starts[i]);
  *map = m;
  *stored = static_cast<int>(starts.size());
  return 1;
}

int WyseLoadOldFontTable(Display *display, Dynablk *table, const unsigned char *section, std::size_t length,
                         const WyseRun *runs, int run_count, unsigned short header_font, unsigned short **map,
                         int *stored) {
  *map = nullptr;
  *stored = 0;
  if (length < 4) return 0;
  bool little = false;
  int mode = old_mode(section, &little);
  if (!mode) return 0;
  unsigned count = word_at(section + 2, little);
  if (count == 0) return 1;
  std::vector<bool> used(count, mode == 1);
  if (mode == 2) {
    for (int i = 0; i < run_count; ++i)
      if (runs[i].kind == 1 && runs[i].value != -1 && runs[i].value >= 0 && static_cast<unsigned>(runs[i].value) < count)
        used[runs[i].value] = true;
    if (header_font != 0xFFFF && header_font < count) used[header_font] = true;
  }
  auto *m = static_cast<unsigned short *>(std::calloc(count, sizeof(unsigned short)));
  if (!m) return 0;
  std::size_t p = 4;
  unsigned i = 0;
  for (; i < count && p < length; ++i) {
    const void *nul = std::memchr(section + p, 0, length - p);
    if (!nul) break;
    if (used[i]) m[i] = WyseLoadFont(display, table, reinterpret_cast<const char *>(section + p));
    p = static_cast<const unsigned char *>(nul) - section + 1;
  }
  *map = m;
  *stored = static_cast<int>(i);
  return 1;
}

int WyseBundleFontTable(const Dynablk *table, char **out, unsigned short *length) {
  *out = nullptr;
  *length = 0;
  int count = WyseFontCount(table);
  if (count == 0) return 1;
  std::size_t total = 1;
  const WyseFontEntry *rows = WyseFontRows(table);
  for (int i = 0; i < count; ++i) total += std::strlen(rows[i].spec) + 1;
  if (total > 0xFFFF) return 0;   // the section's count is 16-bit
  char *buffer = static_cast<char *>(std::malloc(total));
  if (!buffer) return 0;
  char *p = buffer;
  for (int i = 0; i < count; ++i) {
    std::size_t n = std::strlen(rows[i].spec) + 1;
    std::memcpy(p, rows[i].spec, n);
    p += n;
  }
  *p = 0;
  *out = buffer;
  *length = static_cast<unsigned short>(total);
  return 1;
}

void WyseCondenseFontTable(WyseEdit *ed, Dynablk *table) {
  int count = WyseFontCount(table);
  if (count == 0) return;
  std::vector<int> newrow(count, -1);
  WyseRun *runs = WyseRuns(ed);
  int run_count = WyseRunCount(ed);
  std::vector<bool> used(count, false);
  for (int i = 0; i < run_count; ++i)
    if (runs[i].kind == 1 && runs[i].value >= 0 && runs[i].value < count) used[runs[i].value] = true;
  if (ed->attr[1] >= 0 && ed->attr[1] < count) used[ed->attr[1]] = true;
  std::size_t bytes = table->used;
  auto *fresh = static_cast<WyseFontEntry *>(std::malloc(bytes ? bytes : 1));
  if (!fresh) return;
  WyseFontEntry *rows = WyseFontRows(table);
  int kept = 0;
  for (int i = 0; i < count; ++i)
    if (used[i]) {
      fresh[kept] = rows[i];
      newrow[i] = kept++;
    }
  for (int i = 0; i < run_count; ++i)
    if (runs[i].kind == 1 && runs[i].value >= 0 && runs[i].value < count && newrow[runs[i].value] >= 0)
      runs[i].value = newrow[runs[i].value];
  auto *frags = reinterpret_cast<WyseFragment *>(ed->fragments.data);
  for (std::size_t f = 0; frags && f < ed->fragments.used / sizeof(WyseFragment); ++f)
    if (frags[f].font < static_cast<unsigned>(count) && newrow[frags[f].font] >= 0)
      frags[f].font = static_cast<unsigned>(newrow[frags[f].font]);
  if (ed->attr[1] >= 0 && ed->attr[1] < count) ed->attr[1] = newrow[ed->attr[1]];
  std::free(table->data);
  table->data = reinterpret_cast<char *>(fresh);
  table->capacity = static_cast<unsigned>(bytes);
  table->used = static_cast<unsigned>(kept * sizeof(WyseFontEntry));
}

void WyseFreeFontTable(Dynablk *table) {
  std::free(table->data);
  table->data = nullptr;
  table->capacity = table->used = 0;
}
