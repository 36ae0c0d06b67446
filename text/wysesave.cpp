// The stored form of a rich text: packing a control into a save block,
// reading new and old blocks back into one, and inserting plain text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "smo/propif.h"
#include "smo/smoobj.h"
#include "text/inputmask.h"
#include "text/richtext.h"

namespace {

// A save block is a fixed header followed by four sections in the order colours, fonts, runs,
// text. Packing condenses the control's tables first, then copies runs and text, so stored row
// numbers match the stored tables. Unpacking copies the sections into a WyseSaveParts, checks each
// run against the block's own tables, and only then edits the control: stored rows are mapped to
// the control's rows, runs are placed, and the bytes go in last. Plain text takes a separate path,
// typed through the input mask if there is one and otherwise spliced in at the caret. Both paths
// mark the layout stale.
constexpr int LIVE_CLASS = 14;
constexpr int STATIC_CLASS = 16;
constexpr int LIVE_TRANSPARENCY = 71;

// Reads byte by byte, so neither the alignment of `p` nor the machine's byte order matters: 07 1A
// gives 0x1A07 when little, 0x071A when not.
unsigned short rd16(const unsigned char *p, bool little) {
  return little ? static_cast<unsigned short>(p[0] | p[1] << 8) : static_cast<unsigned short>(p[0] << 8 | p[1]);
}
// The top byte is made unsigned before the shift, because shifting a value of 128 or more by 24
// would not fit an int.
unsigned rd32(const unsigned char *p, bool little) {
  return little ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24)
                : (static_cast<unsigned>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}
// Stores the low 16 bits, low byte first; higher bits are dropped, so callers check or mask wider
// values beforehand.
void wr16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void wr32(unsigned char *p, unsigned v) {
  wr16(p, v & 0xFFFF);
  wr16(p + 2, v >> 16);
}

// Gives 0 without an owner or class, which matches neither class constant, so such a control has
// no background property.
int owner_class(const WyseEdit *ed) { return ed->owner && ed->owner->cls ? ed->owner->cls->id : 0; }

void fail(int message) { wyse_host.message(message); }

// A copy of `n` bytes of the block, or null for none.
bool copy_section(const unsigned char *from, std::size_t n, unsigned char **to) {
  *to = nullptr;
  // An empty section succeeds with a null pointer, which lets callers tell it from a failed
  // allocation.
  if (n == 0) return true;
  *to = static_cast<unsigned char *>(std::malloc(n));
  if (!*to) return false;
  std::memcpy(*to, from, n);
  return true;
}

// ---- Reading: the header and sections into parts, checked against the
// size of the data before anything in the control changes.
enum ParseResult { PARSE_OK, PARSE_BAD, PARSE_MEMORY };

// `p` must arrive zeroed. A failure part way leaves the sections copied so far in it, and the
// caller releases them with WyseFreeSaveParts.
ParseResult parse_new(const unsigned char *b, std::size_t size, WyseSaveParts *p) {
  if (size < WYSE_SAVE_HEADER) return PARSE_BAD;
  p->magic = rd16(b, true);
  p->version = rd16(b + 2, true);
  p->wrap_width = static_cast<short>(rd16(b + 4, true));
  p->run_bytes = rd16(b + 6, true);
  p->font_bytes = rd16(b + 8, true);
  p->text_bytes = rd16(b + 10, true);
  p->color_bytes = rd16(b + 12, true);
  p->reserved = rd16(b + 14, true);
  p->spare_word = static_cast<short>(rd16(b + 16, true));
  p->spacing = b[18];
  p->align = b[19];
  p->text_color = static_cast<short>(rd16(b + 20, true));
  p->background = rd16(b + 22, true);
  p->text_bg = static_cast<short>(rd16(b + 24, true));
  p->font = static_cast<short>(rd16(b + 26, true));
  // The sum is made in size_t from 16-bit counts, so it cannot wrap. Data longer than needed is
  // accepted, which the packer's extra trailing byte relies on; a run section must hold whole
  // records.
  std::size_t need = WYSE_SAVE_HEADER + std::size_t{p->color_bytes} + p->font_bytes + p->run_bytes + p->text_bytes;
  if (size < need || p->run_bytes % WYSE_STORED_RUN) return PARSE_BAD;
  const unsigned char *s = b + WYSE_SAVE_HEADER;
  if (!copy_section(s, p->color_bytes, &p->colors)) return PARSE_MEMORY;
  s += p->color_bytes;
  if (!copy_section(s, p->font_bytes, &p->font_table)) return PARSE_MEMORY;
  s += p->font_bytes;
  if (!copy_section(s, p->run_bytes, &p->runs)) return PARSE_MEMORY;
  s += p->run_bytes;
  if (!copy_section(s, p->text_bytes, &p->text)) return PARSE_MEMORY;
  return PARSE_OK;
}

// Old blocks come in either byte order and have a different header layout, but fill the same
// parts, so the rest of the unpacking is largely shared.
ParseResult parse_old(const unsigned char *b, std::size_t size, bool little, WyseSaveParts *p) {
  if (size < WYSE_OLD_HEADER) return PARSE_BAD;
  p->magic = rd16(b, little);
  p->version = rd16(b + 2, little);
  p->wrap_width = static_cast<short>(rd16(b + 4, little));
  p->run_bytes = rd16(b + 6, little);
  p->font_bytes = rd16(b + 8, little);
  unsigned stored_text = rd16(b + 10, little);
  p->color_bytes = rd16(b + 12, little);
  p->spacing = b[14];
  p->align = b[15];
  p->font = static_cast<short>(rd16(b + 16, little));
  p->spare_word = static_cast<short>(rd16(b + 18, little));
  // Old headers keep colour rows in 32 bits; the low half is enough, and 0xFFFF becomes -1 through
  // the cast to short.
  p->text_color = static_cast<short>(rd32(b + 20, little) & 0xFFFF);
  p->text_bg = static_cast<short>(rd32(b + 24, little) & 0xFFFF);
  // No background is read from an old header; this value fails the later test against the number
  // of stored colour rows, so the background stays -1.
  p->background = 0xFFFF;
  p->reserved = 0;
  // The size check uses the stored count with its NUL, before the count is reduced: a stored 4
  // needs four bytes here but yields three bytes of text.
  std::size_t need = WYSE_OLD_HEADER + std::size_t{p->color_bytes} + p->font_bytes + p->run_bytes + stored_text;
  if (size < need || p->run_bytes % WYSE_OLD_RUN) return PARSE_BAD;
  // The stored count includes the text's terminating NUL.
  p->text_bytes = static_cast<unsigned short>(stored_text ? stored_text - 1 : 0);
  const unsigned char *s = b + WYSE_OLD_HEADER;
  if (!copy_section(s, p->color_bytes, &p->colors)) return PARSE_MEMORY;
  s += p->color_bytes;
  if (!copy_section(s, p->font_bytes, &p->font_table)) return PARSE_MEMORY;
  s += p->font_bytes;
  if (!copy_section(s, p->run_bytes, &p->runs)) return PARSE_MEMORY;
  s += p->run_bytes;
  if (!copy_section(s, p->text_bytes, &p->text)) return PARSE_MEMORY;
  return PARSE_OK;
}

// The runs of the parts in the control's form.
std::vector<WyseRun> stored_runs(const WyseSaveParts &p, bool old, bool little) {
  std::vector<WyseRun> runs;
  int width = old ? WYSE_OLD_RUN : WYSE_STORED_RUN;
  // Both record widths have the same first nine bytes: start at 0, length at 2, value at 4, kind
  // at 8. Only the step between records depends on the format.
  for (int off = 0; off + width <= p.run_bytes; off += width) {
    const unsigned char *r = p.runs + off;
    // New blocks are little-endian whatever the machine, so `little` counts for old ones alone.
    bool le = old ? little : true;
    runs.push_back(WyseRun{rd16(r, le), rd16(r + 2, le), static_cast<int>(rd32(r + 4, le)), r[8]});
  }
  return runs;
}

// The number of rows of a stored table, or -1 when an old table's version
// word is not one of the two known.
int new_font_rows(const WyseSaveParts &p) {
  // Rows are NUL-terminated texts, ended by an empty one or by the end of the section. The bytes
  // "a", NUL, "bc", NUL, NUL give 2. The result is never negative.
  int rows = 0;
  for (std::size_t i = 0; i < p.font_bytes && p.font_table[i];) {
    const void *nul = std::memchr(p.font_table + i, 0, p.font_bytes - i);
    // A last text without its NUL is not counted, so a run naming it is rejected by runs_fit.
    if (!nul) break;
    ++rows;
    i = static_cast<const unsigned char *>(nul) - p.font_table + 1;
  }
  return rows;
}

// An old table carries its own version word, tested in both byte orders apart from the block's.
// The minimum of four bytes also covers the count that old_rows reads next.
bool old_version_known(const unsigned char *s, std::size_t n) {
  if (n < 4) return false;
  unsigned short le = rd16(s, true), be = rd16(s, false);
  return le == 0x0100 || le == 0x0200 || be == 0x0100 || be == 0x0200;
}

// Needs at least four bytes and a known version, both established by old_version_known. A
// `row_bytes` of 0 selects the variable-length font rows.
int old_rows(const unsigned char *s, std::size_t n, int row_bytes) {
  bool little = rd16(s, false) != 0x0100 && rd16(s, false) != 0x0200;
  int count = rd16(s + 2, little);
  // The stored count is capped by what fits: a 22-byte section with 6-byte rows has room for (22 -
  // 4) / 6 = 3, so a count of 5 becomes 3.
  if (row_bytes) return std::min<int>(count, static_cast<int>((n - 4) / row_bytes));
  // Font rows: as many NUL-terminated texts as the section holds.
  int rows = 0;
  // Unlike in a new table, an empty text counts as a row here; the stored count ends the scan.
  for (std::size_t i = 4; rows < count && i < n;) {
    const void *nul = std::memchr(s + i, 0, n - i);
    if (!nul) break;
    ++rows;
    i = static_cast<const unsigned char *>(nul) - s + 1;
  }
  return rows;
}

// Every run's row must be a row of the block's own tables.
bool runs_fit(const std::vector<WyseRun> &runs, int font_rows, int color_rows) {
  for (const WyseRun &r : runs) {
    if (r.kind >= WYSE_KINDS) return false;
    // Kind 1 indexes fonts, kinds 2 and 3 index colours. The other kinds hold plain values, so -1
    // here switches the range check off.
    int rows = r.kind == 1 ? font_rows : (r.kind == 2 || r.kind == 3) ? color_rows : -1;
    // A value of -1 names no row and passes. With three font rows, 0 to 2 are accepted and 3 is
    // not.
    if (rows >= 0 && r.value != -1 && (r.value < 0 || r.value >= rows)) return false;
  }
  return true;
}

// Turns a stored row into the control's row; -1 covers a row out of range, a missing map and a row
// the map marks as WYSE_NONE.
int mapped(const unsigned short *map, int stored, int value) {
  if (value < 0 || value >= stored || !map) return -1;
  return map[value] == WYSE_NONE ? -1 : map[value];
}

// Resets the contents but keeps the buffers, the font and colour tables and the base attributes,
// which the unpacker may still replace afterwards.
void empty_control(WyseEdit *ed) {
  ed->text.used = 0;
  if (ed->text.data) ed->text.data[0] = 0;
  ed->runs.used = 0;
  ed->caret = 0;
  ed->top_line = 0;
}

// Deletes a shown selection as the delete message does.
void delete_highlighted(WyseEdit *ed) {
  // Without a highlight region nothing is deleted, even if sel_start and sel_end record a
  // selection.
  if (!ed->highlight) return;
  XDestroyRegion(ed->highlight);
  // Cleared before the deletion, so nothing called from there can reach the destroyed region.
  ed->highlight = nullptr;
  if (ed->sel_start != WYSE_NONE && ed->sel_start < ed->sel_end) {
    bool whole = ed->sel_start == 0 && ed->sel_end >= ed->text.used;
    WyseDeleteRange(ed, ed->sel_start, ed->sel_end, whole);
  }
}

// Runs before a selection is deleted, so selected text still counts towards the limit; a
// replacement counts from zero. Exactly WYSE_MAX_TEXT is allowed. A refusal beeps, if the host
// can, and shows no message.
bool text_fits(const WyseEdit *ed, std::size_t adding, int flags) {
  std::size_t now = (flags & WYSE_UNPACK_REPLACE) ? 0 : ed->text.used;
  if (now + adding <= WYSE_MAX_TEXT) return true;
  if (wyse_host.beep) wyse_host.beep();
  return false;
}

// `at` must not exceed the used length, or the size of the tail would wrap. The runs are not
// touched; the caller adjusts them.
bool insert_bytes(WyseEdit *ed, unsigned at, const unsigned char *bytes, unsigned n) {
  // The comparison includes equality to keep room for the NUL: with 10 used, 5 to add and a
  // capacity of 15, `grow` is 10 + 5 + 1 - 15 = 1.
  if (ed->text.used + n >= ed->text.capacity) {
    unsigned grow = ed->text.used + n + 1 - ed->text.capacity;
    if (!StretchDynablk(&ed->text, static_cast<unsigned short>(grow))) return false;
  }
  // The tail moves first, and with memmove, because its old and new places can overlap.
  std::memmove(ed->text.data + at + n, ed->text.data + at, ed->text.used - at);
  if (n) std::memcpy(ed->text.data + at, bytes, n);
  ed->text.used += n;
  ed->text.data[ed->text.used] = 0;
  return true;
}

}  // namespace

// Frees the sections but not the struct, so it can serve as the deleter for parts on the stack.
// Clearing the pointers makes a second call harmless.
void WyseFreeSaveParts(WyseSaveParts *parts) {
  std::free(parts->colors);
  std::free(parts->font_table);
  std::free(parts->runs);
  std::free(parts->text);
  parts->colors = parts->font_table = parts->runs = parts->text = nullptr;
}

// The result is an index into the owner's properties; callers must test for -1 and against the
// class's property count.
int WyseBackgroundProp(const WyseEdit *ed) {
  switch (owner_class(ed)) {
    case LIVE_CLASS: return 14;
    case STATIC_CLASS: return 7;
    default: return -1;
  }
}

// Reads two bytes without a size, so the caller must make sure they exist. The outputs may be null
// and are written only on a match, leaving the caller's defaults otherwise.
int IsSaveBlk(const void *data, int *is_old, int *little_endian) {
  const auto *b = static_cast<const unsigned char *>(data);
  int old = 0, little = 1;
  int yes = 1;
  if (b[0] == 0x07 && b[1] == 0x1A) {
  } else if (b[0] == 0x1A && b[1] == 0x08) {
    old = 1;
    little = 0;
  } else if (b[0] == 0x08 && b[1] == 0x1A) {
    old = 1;
  } else {
    yes = 0;
  }
  if (yes) {
    if (is_old) *is_old = old;
    if (little_endian) *little_endian = little;
  }
  return yes;
}

// On success the caller owns the block and releases it with free. On failure it is null and the
// size 0. Packing also changes the control, since its tables are condensed.
int WyseBundleSaveBlk(WyseEdit *ed, int flags, unsigned char **block, unsigned *size) {
  *block = nullptr;
  *size = 0;
  // The background is loaded into the colour table before the condensing, which then returns its
  // row in the condensed table. WYSE_NONE stands when the owner has no such property.
  unsigned short background = WYSE_NONE;
  int bg_prop = WyseBackgroundProp(ed);
  if (bg_prop >= 0 && bg_prop < ed->owner->cls->prop_count)
    background = WyseLoadColorString(ed->display, &ed->colors, SMOvalText(ed->owner, bg_prop), 1,
                                     ed->owner->transparent);
  WyseCondenseFontTable(ed, &ed->fonts);
  background = WyseCondenseColorTable(ed, &ed->colors, background);

  const unsigned char *text = nullptr;
  unsigned text_len = 0;
  std::vector<WyseRun> runs;
  if (!(flags & WYSE_PACK_TABLES)) {
    // An empty selection packs the whole text, just as WYSE_PACK_ALL does.
    bool whole = (flags & WYSE_PACK_ALL) || ed->sel_start == ed->sel_end;
    const char *all = WyseText(ed);
    if (whole) {
      text = reinterpret_cast<const unsigned char *>(all);
      text_len = static_cast<unsigned>(strnlen(all, ed->text.used));
      runs.assign(WyseRuns(ed), WyseRuns(ed) + WyseRunCount(ed));
    } else {
      // Both ends are clamped to the text, so a selection of WYSE_NONE or one past the end cannot
      // read beyond it.
      unsigned from = std::min<unsigned>(ed->sel_start, ed->text.used);
      unsigned to = std::min<unsigned>(ed->sel_end, ed->text.used);
      if (to < from) to = from;
      text = reinterpret_cast<const unsigned char *>(all + from);
      text_len = to - from;
      // GetAttrSize answers in bytes; the vector must have its full size before MultiAttrGet
      // writes into it.
      runs.resize(GetAttrSize(ed, from, to) / sizeof(WyseRun));
      MultiAttrGet(ed, runs.data(), from, to);
    }
  }
  char *fonts = nullptr;
  unsigned char *colors = nullptr;
  unsigned short font_len = 0, color_len = 0;
  std::size_t run_len = runs.size() * WYSE_STORED_RUN;
  // Both lengths must fit the header's 16-bit fields. The tables are bundled only if they do;
  // otherwise the pointers stay null.
  bool ok = run_len <= 0xFFFF && text_len <= 0xFFFF && WyseBundleFontTable(&ed->fonts, &fonts, &font_len) &&
            WyseBundleColorTable(&ed->colors, &colors, &color_len);
  unsigned char *b = nullptr;
  // The extra byte stays zero from calloc and puts a NUL after the text. It is in the block's size
  // but not in the stored text length.
  std::size_t total = WYSE_SAVE_HEADER + 1 + std::size_t{color_len} + font_len + run_len + text_len;
  if (ok) b = static_cast<unsigned char *>(std::calloc(1, total));
  if (b) {
    wr16(b, WYSE_SAVE_MAGIC);
    wr16(b + 2, WYSE_SAVE_VERSION);
    wr16(b + 4, static_cast<unsigned short>(ed->wrap_width));
    wr16(b + 6, static_cast<unsigned>(run_len));
    wr16(b + 8, font_len);
    wr16(b + 10, text_len);
    wr16(b + 12, color_len);
    wr16(b + 16, ed->spare_word);
    b[18] = static_cast<unsigned char>(ed->attr[8]);
    b[19] = static_cast<unsigned char>(ed->attr[7]);
    // An attribute of -1 is stored as 0xFFFF and comes back as -1 when the parser casts it to
    // short.
    wr16(b + 20, static_cast<unsigned>(ed->attr[2]) & 0xFFFF);
    wr16(b + 22, background);
    wr16(b + 24, static_cast<unsigned>(ed->attr[3]) & 0xFFFF);
    wr16(b + 26, static_cast<unsigned>(ed->attr[1]) & 0xFFFF);
    // The section order here must stay the one parse_new walks, because the header stores lengths
    // and no offsets.
    unsigned char *s = b + WYSE_SAVE_HEADER;
    if (color_len) std::memcpy(s, colors, color_len);
    s += color_len;
    if (font_len) std::memcpy(s, fonts, font_len);
    s += font_len;
    for (const WyseRun &r : runs) {
      wr16(s, r.start);
      wr16(s + 2, r.length);
      wr32(s + 4, static_cast<unsigned>(r.value));
      s[8] = r.kind;
      s += WYSE_STORED_RUN;
    }
    if (text_len) std::memcpy(s, text, text_len);
  }
  std::free(fonts);
  std::free(colors);
  if (!b) {
    fail(WYSE_MSG_MALLOC_FAILED);
    return 0;
  }
  *block = b;
  *size = static_cast<unsigned>(total);
  return 1;
}

// Returns 1 when the block went in and 0 after a message or beep. WYSE_UNPACK_REPLACE empties the
// control first; WYSE_UNPACK_KEEP leaves a shown selection undeleted.
int WyseUnBundleSaveBlk(WyseEdit *ed, const void *data, std::size_t size, int flags) {
  int old = 0, little = 1;
  if (!data || size < 2 || !IsSaveBlk(data, &old, &little)) {
    fail(WYSE_MSG_BAD_FORMAT);
    return 0;
  }
  WyseSaveParts p{};
  // Releases the copied sections on every return below, including those after a parse that stopped
  // part way.
  std::unique_ptr<WyseSaveParts, void (*)(WyseSaveParts *)> guard(&p, WyseFreeSaveParts);
  const auto *b = static_cast<const unsigned char *>(data);
  ParseResult parsed = old ? parse_old(b, size, little, &p) : parse_new(b, size, &p);
  if (parsed == PARSE_MEMORY) {
    fail(WYSE_MSG_MALLOC_FAILED);
    return 0;
  }
  std::vector<WyseRun> runs;
  if (parsed == PARSE_OK) runs = stored_runs(p, old, little);
  // Every check of the data comes before the control changes.
  int font_rows = 0, color_rows = 0;
  bool good = parsed == PARSE_OK;
  if (good && old) {
    // A missing table is acceptable; one that is present must have a known version before its rows
    // are counted.
    good = (!p.font_bytes || old_version_known(p.font_table, p.font_bytes)) &&
           (!p.color_bytes || old_version_known(p.colors, p.color_bytes));
    if (good) {
      font_rows = p.font_bytes ? old_rows(p.font_table, p.font_bytes, 0) : 0;
      color_rows = p.color_bytes ? old_rows(p.colors, p.color_bytes, 6) : 0;
    }
  } else if (good) {
    font_rows = new_font_rows(p);
    color_rows = p.color_bytes / 8;
  }
  if (!good || !runs_fit(runs, font_rows, color_rows)) {
    fail(WYSE_MSG_BAD_FORMAT);
    return 0;
  }
  if (!text_fits(ed, p.text_bytes, flags)) return 0;

  if (!(flags & WYSE_UNPACK_KEEP)) delete_highlighted(ed);
  unsigned at;
  if (flags & WYSE_UNPACK_REPLACE) {
    empty_control(ed);
    at = 0;
  } else {
    // Text goes in at the start of a selection that is still recorded, otherwise at the caret. The
    // clamp keeps insert_bytes within its precondition.
    at = ed->sel_start != WYSE_NONE && ed->sel_start < ed->sel_end ? ed->sel_start : ed->caret;
    at = std::min(at, ed->text.used);
  }

  // Fonts: stored rows to the control's rows.
  int header_font = p.font;
  unsigned short *map = nullptr;
  int stored = 0;
  if (p.font_bytes) {
    int ok = old ? WyseLoadOldFontTable(ed->display, &ed->fonts, p.font_table, p.font_bytes, runs.data(),
                                        static_cast<int>(runs.size()), static_cast<unsigned short>(p.font), &map,
                                        &stored)
                 : WyseLoadFontTable(ed->display, &ed->fonts, reinterpret_cast<const char *>(p.font_table),
                                     p.font_bytes, &map, &stored);
    if (!ok) {
      fail(WYSE_MSG_MALLOC_FAILED);
      return 0;
    }
    // A font run whose row has no mapping falls back to row 0, while -1 is kept. With a map of {4,
    // WYSE_NONE}, value 0 becomes 4 and value 1 becomes 0.
    for (WyseRun &r : runs)
      if (r.kind == 1 && r.value != -1) r.value = std::max(0, mapped(map, stored, r.value));
    header_font = mapped(map, stored, header_font);
    std::free(map);
  } else {
    // Without a font table runs_fit let only -1 through for font runs, so there is nothing to
    // remap.
    header_font = 0;
  }
  if (header_font < 0 || header_font >= WyseFontCount(&ed->fonts)) header_font = 0;

  // Colours.
  int text_color = -1, text_bg = -1, background = -1;
  if (p.color_bytes) {
    // The font map has been freed by now, so the pointer is cleared before it is used again.
    map = nullptr;
    int ok = old ? WyseLoadOldColorTable(ed->display, &ed->colors, p.color_bytes, p.colors, runs.data(),
                                         static_cast<int>(runs.size()), static_cast<unsigned short>(p.text_color),
                                         static_cast<unsigned short>(p.text_bg), &map, &stored)
                 : WyseLoadColorTable(ed->display, &ed->colors, p.color_bytes, p.colors, &map, &stored);
    if (!ok) {
      fail(WYSE_MSG_MALLOC_FAILED);
      return 0;
    }
    // Unlike fonts, a colour with no mapping becomes -1 and not row 0.
    for (WyseRun &r : runs)
      if ((r.kind == 2 || r.kind == 3) && r.value != -1) r.value = mapped(map, stored, r.value);
    text_color = mapped(map, stored, p.text_color);
    text_bg = mapped(map, stored, p.text_bg);
    background = p.background < stored ? mapped(map, stored, p.background) : -1;
    std::free(map);
  }
  int colors = WyseColorCount(&ed->colors);
  if (text_color >= colors) text_color = -1;
  if (text_bg >= colors) text_bg = -1;
  if (background >= colors) background = -1;

  unsigned n = p.text_bytes;
  // The existing runs are adjusted for `n` characters at `at` before the block's own runs are
  // placed over that range; the bytes follow.
  if (n) ResizeAttribute(ed, at, static_cast<int>(n));
  MultiAttrInsert(ed, runs.data(), at, at + n, static_cast<unsigned>(runs.size() * sizeof(WyseRun)));
  if (!insert_bytes(ed, at, p.text, n)) return 0;
  ed->flags |= WYSE_F_STALE;

  if (flags & WYSE_UNPACK_REPLACE) {
    // With text and runs, the base attributes are those in force at position 0. Otherwise they
    // come from the header, at the same indices the packer read them from.
    if (!runs.empty() && n) {
      int values[WYSE_KINDS];
      GetTextAttribute(ed, 0, values, nullptr);
      std::memcpy(ed->attr, values, sizeof values);
    } else {
      ed->attr[7] = p.align;
      ed->attr[8] = p.spacing;
      ed->attr[2] = text_color;
      ed->attr[3] = text_bg;
      ed->attr[1] = header_font;
      ed->attr[4] = 0;
    }
    // The stored background is used only for its transparent flag, and only on a live control; its
    // colour is not applied here.
    if (owner_class(ed) == LIVE_CLASS && background >= 0 && WyseColorRows(&ed->colors)[background].transparent) {
      if (ed->owner->cls->prop_count > LIVE_TRANSPARENCY) SMOsetPropValue(ed->owner, LIVE_TRANSPARENCY, "True");
      ed->owner->transparent = 1;
    }
  }
  return 1;
}

int WyseUnBundleTxtBlk(WyseEdit *ed, const char *text, std::size_t length, int flags) {
  // The text ends at its first NUL, even if the caller gave a longer length.
  length = strnlen(text, length);
  // Text that is the control's own scratch buffer skips the mask. In this branch the flags have no
  // effect, and the result is 1 even if characters were refused.
  if (ed->mask && text != ed->scratch) {
    // Through the mask: the field is cleared to its mask and each character
    // typed, silently refusing what the style does not take.
    std::string copy(text, length);
    SmoTx_ResetInputMask(ed);
    // The bell setting is global, so it is saved and put back after the typing.
    unsigned char bell = WyseBeepEnabled;
    WyseBeepEnabled = 0;
    for (char c : copy) SmoTx_FormatChar(ed, static_cast<unsigned char>(c), nullptr);
    WyseBeepEnabled = bell;
    return 1;
  }
  if (!text_fits(ed, length, flags)) return 0;
  if (!(flags & WYSE_UNPACK_KEEP)) delete_highlighted(ed);
  if (flags & WYSE_UNPACK_REPLACE) empty_control(ed);
  unsigned old = ed->text.used;
  // Read after the deletion or emptying above, since both can change the length and the caret.
  unsigned at = std::min<unsigned>(ed->caret, old);
  // Room for the terminating NUL and 1024 further bytes.
  std::size_t capacity = old + length + 1025;
  auto *buffer = static_cast<char *>(wyse_host.realloc(nullptr, capacity));
  if (!buffer) {
    fail(WYSE_MSG_MALLOC_FAILED);
    return 0;
  }
  // The new buffer is built from three pieces: with "abcd", the caret at 2 and "XY" to insert, it
  // becomes "ab", "XY", "cd". Newlines turn into carriage returns one for one, so no length
  // changes.
  if (at) std::memcpy(buffer, ed->text.data, at);
  for (std::size_t i = 0; i < length; ++i) buffer[at + i] = text[i] == '\n' ? '\r' : text[i];
  if (old > at) std::memcpy(buffer + at + length, ed->text.data + at, old - at);
  // Freed only after all the copying, so `text` may itself point into the control's old buffer.
  std::free(ed->text.data);
  ed->text.data = buffer;
  ed->text.capacity = static_cast<unsigned>(capacity);
  ed->text.used = static_cast<unsigned>(old + length);
  ed->text.data[ed->text.used] = 0;
  if (old == 0) {
    // Text put into an empty control takes the attributes chosen while it
    // was empty.
    for (int i = 0; i < ed->pending_count && i < WYSE_PENDING_MAX; ++i)
      InsertAttribute(ed, 0, static_cast<unsigned>(length), ed->pending_kinds[i], ed->attr[ed->pending_kinds[i]]);
  } else if (length) {
    // In a control that already had text, only the runs are adjusted for the new length; the
    // pending attributes are not applied.
    ResizeAttribute(ed, at, static_cast<int>(length));
  }
  ed->flags |= WYSE_F_STALE;
  return 1;
}
