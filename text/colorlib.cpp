// The smart-text colour library.
#include "text/colorlib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/colorcell.h"
#include "lib/namedcolor.h"
#include "lib/savefile.h"
#include "text/smtread.h"

namespace {

// ORDER: the rows before sorting; BLACK and WHITE first (both fixed).
const char *const ROW_NAMES[COLORLIB_ROWS] = {
    "BLACK",        "WHITE",          "DARKORCHID",     "GOLD",          "MEDIUMGOLDENROD",   "GOLDENROD",
    "LIGHTGREY",    "DARKSLATEGREY",  "DIMGREY",        "SANDYBROWN",    "INDIANRED",         "KHAKI",
    "PINK",         "PLUM",           "SALMON",         "MEDIUMTURQUOISE", "TURQUOISE",       "DARKTURQUOISE",
    "FIREBRICK",    "BROWN",          "ORANGE",         "ORANGERED",     "CORAL",             "RED",
    "MEDIUMVIOLETRED", "MAROON",      "MAGENTA",        "MEDIUMORCHID",  "ORCHID",            "SIENNA",
    "MEDIUMAQUAMARINE", "LIMEGREEN",  "DARKGREEN",      "DARKOLIVEGREEN", "FORESTGREEN",      "GREEN",
    "GREENYELLOW",  "PALEGREEN",      "SPRINGGREEN",    "MEDIUMFORESTGREEN", "YELLOWGREEN",   "MEDIUMSEAGREEN",
    "MEDIUMSPRINGGREEN", "SEAGREEN",  "CORNFLOWERBLUE", "AQUAMARINE",    "CYAN",              "LIGHTBLUE",
    "BLUE",         "BLUEVIOLET",     "SKYBLUE",        "NAVY",          "CADETBLUE",         "MEDIUMSLATEBLUE",
    "SLATEBLUE",    "DARKSLATEBLUE",  "MEDIUMBLUE",     "LIGHTSTEELBLUE", "STEELBLUE",        "MIDNIGHTBLUE",
    "TAN",          "THISTLE",        "VIOLET",         "VIOLETRED",     "WHEAT",             "YELLOW",
};

// Lines of the text palette block and colours per line.
constexpr int PALETTE_LINES = 11;
// Eleven lines of six colours make the 66 rows of the table. The reader demands 6 * 3 = 18 numbers
// on a line, and the writer breaks its lines at the same place.
constexpr int PALETTE_PER_LINE = 6;

void x_display_colors(Display *display, XColor *cell47, XColor *cell0, XColor *standard, XColor *custom,
                      int *depth) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  // A colormap smaller than 48 entries has no cell 47: its last cell stands in.
  unsigned long last = info->visual.map_entries > 0 ? static_cast<unsigned long>(info->visual.map_entries - 1) : 0;
  *cell47 = *CLIcolorstruct(display, std::min(47ul, last));
  *cell0 = *CLIcolorstruct(display, 0);
  int n = 0;
  // The colours are copied out before the array is freed. Slots the display does not fill keep
  // what the caller put there, which is zero in ColorLibSetup.
  if (XColor **a = CLIGetStdColors(display, &n)) {
    for (int i = 0; i < n && i < CLI_STD_COLORS; ++i) standard[i] = *a[i];
    CLIFreeColorArray(a, n);
  }
  if (XColor **a = CLIGetCustomColors(display, &n)) {
    for (int i = 0; i < n && i < CLI_CUSTOM_COLORS; ++i) custom[i] = *a[i];
    CLIFreeColorArray(a, n);
  }
  *depth = info->visual.depth;
}

// A channel of a TrueColor pixel: the top bits of the 16-bit value, at the
// mask's place; and the 16-bit value that the pixel shows.
unsigned long channel(unsigned long mask, unsigned short v, unsigned short *shown) {
  // The search for the lowest set bit below would never end on an empty mask.
  if (!mask) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while ((mask >> (shift + bits)) & 1) ++bits;
  // With mask 0xf800 the shift is 11 and the width 5 bits, so 0x8000 keeps 0x8000 >> 11 = 16. The
  // colour shown is 16 * 65535 / 31 = 33824, and the pixel part is 16 << 11.
  unsigned long top = static_cast<unsigned long>(v) >> (16 - bits);
  // Dividing by the largest value of the field maps a full channel back to exactly 65535, so pure
  // white remains recognisable to ColorLibGetNameValue.
  unsigned long full = (1ul << bits) - 1;
  *shown = static_cast<unsigned short>(top * 65535 / full);
  return top << shift;
}

int x_get_cell(Display *display, XColor *color, CliPixelList *list) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  const Visual *v = info->visual.info.visual;
  // Other visual classes, and TrueColor below 15 planes, go through the colour-cell library
  // instead.
  if (info->visual.vclass == TrueColor && v && info->visual.depth >= 15) {
    // Every pixel of a TrueColor screen is fixed by its masks: nothing to
    // ask the server for and no cell to give back, so a page's 66 palette
    // colours cost no round trips.
    color->pixel = channel(v->red_mask, color->red, &color->red) | channel(v->green_mask, color->green, &color->green) |
                   channel(v->blue_mask, color->blue, &color->blue);
    // The list is left as it was, and that, not the 3, is what tells ColorLibLoadColor that no
    // cell was allocated.
    return 3;
  }
  return CLIBgetColorCell(display, color, list, 0);
}

void x_free_cells(Display *display, CliPixelList *list) { CLIBdeallocateColors(display, list); }

// Owns one table per display. ColorTable points into one of them; since the tables are held by
// pointer, growth of the vector does not move them.
std::vector<std::unique_ptr<ColorLibTable>> tables;

// The sum is widened first, as three full channels reach 196605, beyond 16 bits.
unsigned long brightness(const XColor &c) {
  return static_cast<unsigned long>(c.red) + c.green + c.blue;
}

// The row's colour back to its default, its new-cell mark cleared.
void restore_row(ColorLibEntry &row) {
  row.cur = row.def;
  // Only this bit is cleared, so a fixed row stays fixed.
  row.flags &= static_cast<unsigned short>(~COLORLIB_NEW_CELL);
}

// Loads one colour into a row as a palette does.
void load_row(Display *display, Colormap colormap, ColorLibEntry &row, unsigned short r, unsigned short g,
              unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  c.flags = DoRed | DoGreen | DoBlue;
  int got = ColorLibLoadColor(display, colormap, &c);
  // Copied after the load, because the call fills in the pixel and may replace red, green and blue
  // with what the cell really shows.
  row.cur = c;
  row.flags = got == 1 ? COLORLIB_NEW_CELL : 0;
}

// Stored numbers of the binary palette are big-endian, as the files the
// format was made for are.
bool put32(std::FILE *f, unsigned v) {
  // The bytes are taken by shifting, so the result does not depend on the machine's byte order: 66
  // is written as 0, 0, 0, 66.
  unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  return std::fwrite(b, 1, 4, f) == 4;
}
bool get32(std::FILE *f, unsigned *v) {
  unsigned char b[4];
  // A short read fails without touching the caller's value.
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = (unsigned{b[0]} << 24) | (unsigned{b[1]} << 16) | (unsigned{b[2]} << 8) | b[3];
  return true;
}

// One row's record: u32 pixel, u16 red, green, blue, u8 flags, u8 pad.
constexpr int RECORD_SIZE = 12;

}  // namespace

const ColorLibOps colorlib_x_ops = {x_display_colors, x_get_cell, x_free_cells};
const ColorLibOps *colorlib_ops = &colorlib_x_ops;
ColorLibTable *ColorTable = nullptr;

// Bubble sort of the current table, brightest default first; it returns the number of passes.
// Defaults of brightness 10, 30, 20 become 30, 20, 10 in the first pass, and the second finds
// nothing to swap, so the result is 2. Whole rows move, name and flags included, and the indexes
// used by the palette readers and ColorLibIndexToColor refer to this sorted order.
int SortRefTab() {
  if (!ColorTable) return 0;
  ColorLibEntry *rows = ColorTable->rows;
  int n = ColorTable->size, passes = 0;
  bool swapped = true;
  while (swapped && passes < n - 1) {
    swapped = false;
    ++passes;
    for (int i = 0; i + 1 < n; ++i)
      if (brightness(rows[i].def) < brightness(rows[i + 1].def)) {
        std::swap(rows[i], rows[i + 1]);
        swapped = true;
      }
  }
  return passes;
}

// A display seen before gets its old table back as it was left, with the colours of its last
// palette still in the rows; only a new display is queried and sorted.
void ColorLibSetup(Display *display) {
  for (auto &t : tables)
    if (t->display == display) {
      ColorTable = t.get();
      return;
    }
  auto t = std::make_unique<ColorLibTable>();
  t->display = display;
  ColorLibEntry *rows = t->rows;
  for (int i = 0; i < COLORLIB_ROWS; ++i) rows[i] = ColorLibEntry{ROW_NAMES[i], 0, {}, {}};
  // The marks are set while the row numbers still match ROW_NAMES; the sort then carries them
  // along with the rows.
  rows[0].flags = rows[1].flags = COLORLIB_FIXED;
  XColor standard[CLI_STD_COLORS] = {}, custom[CLI_CUSTOM_COLORS] = {};
  int depth = 0;
  // Cell 47 becomes the default of the row named BLACK and cell 0 that of the row named WHITE. The
  // arrays start as zeros, so a colour the display does not supply stays 0, 0, 0.
  colorlib_ops->display_colors(display, &rows[0].def, &rows[1].def, standard, custom, &depth);
  for (int i = 0; i < CLI_STD_COLORS; ++i) rows[2 + i].def = standard[i];
  // Two rows, 48 standard and 16 custom colours fill the 66 rows exactly.
  for (int i = 0; i < CLI_CUSTOM_COLORS; ++i) rows[2 + CLI_STD_COLORS + i].def = custom[i];
  t->size = COLORLIB_ROWS;
  // This too counts in the order of ROW_NAMES and must come before the sort: WHEAT takes the
  // default of YELLOW.
  if (depth > 4) rows[64].def = rows[65].def;
  // With a single plane the rows after the first two share one default. As the first two are fixed
  // already, the whole table is now fixed and ReadPaletteFile loads nothing into it.
  if (depth == 1)
    for (int i = 2; i < COLORLIB_ROWS; ++i) {
      rows[i].def = rows[1].def;
      rows[i].flags = COLORLIB_FIXED;
    }
  // SortRefTab works on the current table, so this must be set first. Moving the owner into the
  // vector leaves the table where it is, and rows stays valid.
  ColorTable = t.get();
  tables.push_back(std::move(t));
  SortRefTab();
  // Gives the rows a colour to draw with before any palette is loaded.
  for (int i = 0; i < COLORLIB_ROWS; ++i) rows[i].cur = rows[i].def;
}

void ColorLibReset() {
  tables.clear();
  // The pointer led into the tables just destroyed; null makes the other functions return early
  // until the next set-up.
  ColorTable = nullptr;
}

int ColorLibLoadColor(Display *display, Colormap, XColor *color) {
  if (!ColorTable) return 2;
  // Whether a cell was allocated is read from the growth of the list, not from the result of
  // get_cell: 1 means a new cell that must be freed later, 2 means none was added or there is no
  // table.
  int before = ColorTable->palette_pixels.count;
  colorlib_ops->get_cell(display, color, &ColorTable->palette_pixels);
  return ColorTable->palette_pixels.count > before ? 1 : 2;
}

void ColorLibFreeCustomColors(Display *display, Colormap) {
  if (!ColorTable || ColorTable->palette_pixels.count == 0) return;
  colorlib_ops->free_cells(display, &ColorTable->palette_pixels);
  // With the count at zero a second call returns at once instead of freeing the same cells again.
  ColorTable->palette_pixels.count = 0;
}

// Finds the start marker, then loads up to eleven lines of six colours into the rows in sorted
// order. The cells of the previous palette are given back first, so that the new one can use them.
// The result is 0 for a complete block, but also without a table or a marker; -3 means the block
// broke off and the remaining rows went back to their defaults.
int ReadAsciiPaletteFile(Display *display, Colormap colormap, std::FILE *file) {
  if (!ColorTable) return 0;
  ColorLibFreeCustomColors(display, colormap);
  char line[SMT_LINE_SIZE];
  bool found = false;
  while (RUNSMT_ReadLine(file, line, sizeof line))
    if (RUNSMT_IsMarker(line, "*ColorTableStart")) {
      found = true;
      break;
    }
  if (!found) return 0;
  int good = 0;
  for (; good < PALETTE_LINES; ++good) {
    if (!RUNSMT_ReadLine(file, line, sizeof line)) break;
    unsigned short v[PALETTE_PER_LINE * 3];
    int n = 0;
    char *p = line;
    while (n < PALETTE_PER_LINE * 3) {
      char *end;
      long x = std::strtol(p, &end, 10);
      // No number could be read here, at the end of the line or at other text; the count check
      // after the loop decides whether the line was complete.
      if (end == p) break;
      // Only the low 16 bits are kept: 65536 becomes 0 and -1 becomes 65535.
      v[n++] = static_cast<unsigned short>(static_cast<unsigned long>(x) & 0xffff);
      p = end;
    }
    // A short line is refused before any of its colours is loaded, so its rows are reset below
    // with the rest. Numbers after the eighteenth are ignored.
    if (n < PALETTE_PER_LINE * 3) break;
    for (int c = 0; c < PALETTE_PER_LINE; ++c) {
      // The fourth colour of the third line has good = 2 and c = 3, which is row 15.
      int row = good * PALETTE_PER_LINE + c;
      if (row < ColorTable->size)
        load_row(display, colormap, ColorTable->rows[row], v[3 * c], v[3 * c + 1], v[3 * c + 2]);
    }
  }
  if (good == PALETTE_LINES) return 0;
  // If the fourth line is bad, good is 3 and rows 18 to 65 are reset, while the 18 rows already
  // loaded keep the palette's colours.
  for (int row = good * PALETTE_PER_LINE; row < ColorTable->size; ++row) restore_row(ColorTable->rows[row]);
  return -3;
}

long ColorLibGetNameValue(const char *name) {
  if (!ColorTable || !name) return -1;
  // Exactly "WHITE" and "BLACK" go by value: the first row showing pure
  // white or black, whatever its name.
  bool white = std::strcmp(name, "WHITE") == 0, black = std::strcmp(name, "BLACK") == 0;
  for (int i = 0; i < ColorTable->size; ++i) {
    // The current colour is compared, not the default, so the answer for WHITE or BLACK can change
    // with each palette. Other spellings such as "white" are looked up by name, ignoring case.
    const XColor &c = ColorTable->rows[i].cur;
    bool match = white   ? c.red == 65535 && c.green == 65535 && c.blue == 65535
                 : black ? c.red == 0 && c.green == 0 && c.blue == 0
                         : RUNSMT_stricmp(ColorTable->rows[i].name, name) == 0;
    if (match) return static_cast<long>(c.pixel);
  }
  return -1;
}

// The index is a place in the sorted table, so the same name can have another index on another
// display. -2 means no table, no name or no match.
int ColorLibGetNameIndex(const char *name) {
  if (!ColorTable || !name) return -2;
  for (int i = 0; i < ColorTable->size; ++i)
    if (RUNSMT_stricmp(ColorTable->rows[i].name, name) == 0) return i;
  return -2;
}

unsigned long ColorLibIndexToColor(int index) {
  if (ColorTable && index >= 0 && index < ColorTable->size) return ColorTable->rows[index].cur.pixel;
  // An index outside the table draws in white, found by value among the current colours.
  return static_cast<unsigned long>(ColorLibGetNameValue("WHITE"));
}

int ColorLibFreeColorCell(Display *display, Colormap, int index) {
  if (!ColorTable || index < 0 || index >= ColorTable->size) return index;
  ColorLibEntry &row = ColorTable->rows[index];
  // Only a row that allocated its own cell has one to give back; other rows just return to their
  // default.
  if (row.flags & COLORLIB_NEW_CELL) {
    // A list of one, so that the palette's other cells stay allocated.
    CliPixelList one;
    one.pixels.push_back(row.cur.pixel);
    one.count = 1;
    colorlib_ops->free_cells(display, &one);
    // The cell is no longer the palette's to free.
    CliPixelList &list = ColorTable->palette_pixels;
    for (int i = 0; i < list.count; ++i)
      if (list.pixels[static_cast<std::size_t>(i)] == row.cur.pixel) {
        list.pixels.erase(list.pixels.begin() + i);
        --list.count;
        break;
      }
    row.flags = 0;
  }
  row.cur = row.def;
  return index;
}

// Writes the current colours in the layout ReadAsciiPaletteFile expects: the marker, then six
// colours of three numbers per line. Pixels and flags are left out, as the reader obtains new
// cells.
int WriteColorTableToFile(std::FILE *file) {
  if (!ColorTable) return 1;
  std::fprintf(file, "%s\n", "*ColorTableStart");
  int i = 0;
  for (; i < ColorTable->size; ++i) {
    const XColor &c = ColorTable->rows[i].cur;
    std::fprintf(file, " %5d %5d %5d", c.red, c.green, c.blue);
    if (i % PALETTE_PER_LINE == PALETTE_PER_LINE - 1) std::fputc('\n', file);
  }
  // Ends a line left incomplete; with 66 rows the last line is full and nothing is added.
  if (i % PALETTE_PER_LINE) std::fputc('\n', file);
  std::fprintf(file, "%s\n", "*ColorTableEnd");
  return 1;
}

// ---- binary palette files

BRVXPalPair *BRVXPalHeader_SetInfo(int rows, int caller_value) {
  // Room for three pairs and the closing (0, 0). The caller releases it with free.
  auto *p = static_cast<BRVXPalPair *>(std::calloc(4, sizeof(BRVXPalPair)));
  if (!p) return nullptr;
  p[0] = {1, 1};
  p[1] = {2, rows};
  p[2] = {3, caller_value};
  p[3] = {0, 0};
  return p;
}

int GetBRVXPalValue(const BRVXPalPair *pairs, int key) {
  if (!pairs) return 0;
  // The search ends only where key and value are both 0. A result of 0 can mean a missing key or a
  // stored 0.
  for (; pairs->key != 0 || pairs->value != 0; ++pairs)
    if (pairs->key == key) return pairs->value;
  return 0;
}

int BRVXPalHeader_Write(std::FILE *file, const BRVXPalPair *pairs) {
  if (!pairs) return 0;
  unsigned n = 0;
  while (pairs[n].key != 0) ++n;
  // The count goes first and the closing pair is not stored, so the three pairs of
  // BRVXPalHeader_SetInfo take 4 + 3 * 8 = 28 bytes.
  if (!put32(file, n)) return 0;
  for (unsigned i = 0; i < n; ++i)
    if (!put32(file, static_cast<unsigned>(pairs[i].key)) || !put32(file, static_cast<unsigned>(pairs[i].value)))
      return 0;
  return 1;
}

BRVXPalPair *BRVXPalHeader_Read(std::FILE *file) {
  unsigned n;
  if (!get32(file, &n)) return nullptr;
  // The writer puts three pairs; a count beyond any header is a damaged file,
  // not a reason to allocate gigabytes.
  if (n > 4096) return nullptr;
  // One pair more than the file holds; calloc leaves it zero, and it becomes the closing pair that
  // GetBRVXPalValue needs.
  auto *p = static_cast<BRVXPalPair *>(std::calloc(n + 1, sizeof(BRVXPalPair)));
  if (!p) return nullptr;
  for (unsigned i = 0; i < n; ++i) {
    unsigned k, v;
    if (!get32(file, &k) || !get32(file, &v)) {
      std::free(p);
      return nullptr;
    }
    p[i] = {static_cast<int>(k), static_cast<int>(v)};
  }
  return p;
}

int WritePaletteFile(const char *path, int caller_value) {
  if (!path || !*path || !ColorTable) return -4;
  // The path ends at the first semicolon: "a.pal;x" writes "a.pal". A path that starts with one
  // has no name left and fails.
  std::string target(path, std::strcspn(path, ";"));
  if (target.empty()) return -4;
  // Written beside the target and renamed over it, so a failed write never
  // leaves half a palette in its place.
  CvSaveFile out(target);
  std::FILE *f = out.stream();
  if (!f) return -4;
  // The header comes from calloc, so it must be released with free rather than delete.
  std::unique_ptr<BRVXPalPair, decltype(&std::free)> header(BRVXPalHeader_SetInfo(ColorTable->size, caller_value),
                                                            &std::free);
  bool ok = header && BRVXPalHeader_Write(f, header.get());
  for (int i = 0; ok && i < ColorTable->size; ++i) {
    const ColorLibEntry &row = ColorTable->rows[i];
    // Cleared for each row, so the pad byte at offset 11 is written as zero.
    unsigned char rec[RECORD_SIZE] = {};
    unsigned pixel = static_cast<unsigned>(row.cur.pixel);
    unsigned short rgb[3] = {row.cur.red, row.cur.green, row.cur.blue};
    // Highest byte first: pixel 0x123456 is stored as 00 12 34 56.
    for (int b = 0; b < 4; ++b) rec[b] = static_cast<unsigned char>(pixel >> (24 - 8 * b));
    for (int c = 0; c < 3; ++c) {
      // Red lands at offsets 4 and 5, green at 6 and 7, blue at 8 and 9, where ReadPaletteFile
      // looks for them.
      rec[4 + 2 * c] = static_cast<unsigned char>(rgb[c] >> 8);
      rec[5 + 2 * c] = static_cast<unsigned char>(rgb[c]);
    }
    rec[10] = static_cast<unsigned char>(row.cur.flags);
    ok = out.write(rec, RECORD_SIZE);
  }
  // The commit is tried only after each record was written; a failure at either step gives -4.
  return ok && out.commit() ? 0 : -4;
}

int ReadPaletteFile(Display *display, Colormap colormap, std::FILE *file) {
  if (!ColorTable) return -3;
  ColorLibFreeCustomColors(display, colormap);
  // Read only to move the stream past the header to the first record; its values, the row count
  // among them, are not used.
  std::free(BRVXPalHeader_Read(file));
  for (int i = 0; i < ColorTable->size; ++i) {
    unsigned char rec[RECORD_SIZE];
    if (std::fread(rec, 1, RECORD_SIZE, file) != RECORD_SIZE) {
      // The file ended early: this row and those after it return to their defaults, while earlier
      // rows keep what was loaded.
      for (int j = i; j < ColorTable->size; ++j) restore_row(ColorTable->rows[j]);
      return -3;
    }
    ColorLibEntry &row = ColorTable->rows[i];
    // The check comes after the read, so the record of a fixed row is still consumed and the next
    // row gets its own record.
    if (row.flags & COLORLIB_FIXED) continue;
    auto u16 = [&](int at) { return static_cast<unsigned short>((rec[at] << 8) | rec[at + 1]); };
    // Only the three channels are used. The stored pixel and flags belong to the display that
    // wrote the file, so a cell is requested anew.
    load_row(display, colormap, row, u16(4), u16(6), u16(8));
  }
  return 0;
}
