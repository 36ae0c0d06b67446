// Smart-text files: page headers, block headers and block text.
#include "text/smtread.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib/cvu.h"

// Turns an open smart-text file into pages and blocks, and asks for display size, fonts, colour
// rows and variable expansion through this one shared table. RUNSMT_GetPageHeader leaves the file
// just after the matching page line; RUNSMT_ReadTxtBlkFromFile then takes a block's header line
// and reads its text from the same position. That text is joined, expanded and stripped of format
// statements, in this order, which leaves one attribute entry for each character. Until the table
// is filled in, fonts load as null and colour names give row 0.
SmtReadHost smt_host = {1024, 768, nullptr, nullptr, cvuVarTranslateBuf};

namespace {

// A block's text stops growing here: far more than any block can show, and
// the variable service takes 16-bit lengths below that anyway.
constexpr int SMT_TEXT_MAX = 1 << 24;

// Decimal integer in the manner of atoi, but saturating instead of
// overflowing: header fields are out-of-range checked afterwards, so a huge
// number only has to stay huge.
int read_int(const char *s) {
  if (!s) return 0;
  long v = std::strtol(s, nullptr, 10);
  // Matters where long is wider than int; where it is not, strtol has already stopped at the limit
  // itself.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int field_int(const SegmentList *list, int n) { return read_int(ParseSegmentView(list, n)); }

// The cast is needed because isspace is undefined for negative values, which bytes above 127 have
// where char is signed.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int name_index(const char *name) { return smt_host.name_index ? smt_host.name_index(name) : 0; }

// Keeps `v` when lo <= v <= hi, else the default.
int valid(int v, int lo, int hi, int def) { return v >= lo && v <= hi ? v : def; }

// The last colour row; colour fields accept -1 (none) to this.
constexpr int SMT_LAST_COLOR = 65;

// Reads the rest of a line that came in pieces.
void skip_rest(std::FILE *file) {
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
}

// One line or piece: 1 a whole line, 2 a piece of a longer line, 0 the end.
// Read byte by byte, so that a NUL in a line (where its text stops) cannot
// hide where the line ends.
int read_piece(std::FILE *file, char *line, int size) {
  int n = 0, c = EOF;
  while (n < size - 1 && (c = std::getc(file)) != EOF && c != '\n') line[n++] = static_cast<char>(c);
  line[n] = '\0';
  if (c == '\n') return 1;
  // A last line without LF still counts as a whole line; only an end with nothing read gives 0.
  if (c == EOF) return n > 0 ? 1 : 0;
  // The buffer is full: the line ends here when its LF comes next.
  c = std::getc(file);
  // A line of exactly 254 characters fills a 255-byte buffer. Without this look ahead it would be
  // reported as a piece, followed by an empty line that is not in the file.
  if (c == '\n' || c == EOF) return 1;
  std::ungetc(c, file);
  return 2;
}

}  // namespace

int RUNSMT_ReadLine(std::FILE *file, char *line, int size) {
  int r = read_piece(file, line, size);
  // What does not fit is read and dropped, so the next call begins at a new line.
  // RUNSMT_ReadTxtBlkTextSeg uses read_piece directly because it must keep long lines.
  if (r == 2) skip_rest(file);
  return r != 0;
}

bool RUNSMT_IsMarker(const char *line, const char *marker) {
  return RUNSMT_strincmp(line, marker, static_cast<int>(std::strlen(marker))) == 0;
}

// ---- text utilities

int RUNSMT_strincmp(const char *a, const char *b, int n) {
  // Two nulls are equal, and a null sorts before any text.
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  for (int i = 0; i < n; ++i) {
    int ca = std::toupper(static_cast<unsigned char>(a[i]));
    int cb = std::toupper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    // Both characters are equal here, so a zero means both texts ended. RUNSMT_stricmp passes
    // INT_MAX and relies on this stop.
    if (!ca) return 0;
  }
  return 0;
}

int RUNSMT_stricmp(const char *a, const char *b) { return RUNSMT_strincmp(a, b, INT_MAX); }
int SMT_strincmp(const char *a, const char *b, int n) { return RUNSMT_strincmp(a, b, n); }
int SMT_stricmp(const char *a, const char *b) { return RUNSMT_stricmp(a, b); }

int FindCharInString(const char *text, int c) {
  if (!text || !*text) return -1;
  const char *p = std::strchr(text, c);
  // strchr also finds the terminating NUL, so a search for 0 is turned into -1 here.
  return p && c ? static_cast<int>(p - text) : -1;
}

// Unlike strtok it keeps no position: it returns the text before the first character of the set,
// so "12;34" with ";" gives "12". The result is cut at 299 characters and lasts until the next
// call.
const char *SMT_strtok(const char *text, const char *set) {
  static char buffer[300];
  int n = 0;
  if (text)
    while (text[n] && n < 299 && !std::strchr(set ? set : "", text[n])) ++n;
  if (n) std::memcpy(buffer, text, static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return buffer;
}

void swapint(int *a, int *b) {
  int t = *a;
  *a = *b;
  *b = t;
}

// ---- fields

int AddSegment(SegmentList *list, const char *text, int length) {
  while (length > 0 && is_space(text[length - 1])) --length;
  char *field = static_cast<char *>(std::malloc(static_cast<std::size_t>(length) + 1));
  if (!field) return 0;
  if (length) std::memcpy(field, text, static_cast<std::size_t>(length));
  field[length] = '\0';
  // The result is held apart from the list, so that after a failed realloc list->fields still owns
  // the old array and can be freed.
  char **grown =
      static_cast<char **>(std::realloc(list->fields, sizeof(char *) * static_cast<std::size_t>(list->count + 1)));
  if (!grown) {
    std::free(field);
    return 0;
  }
  list->fields = grown;
  list->fields[list->count++] = field;
  return 1;
}

// Empty fields are kept so that positions hold: "a; b ;;c" gives "a", "b", "" and "c". Nothing is
// added after a final separator, so "a;" gives one field. The caller frees the list; null means
// memory ran out.
SegmentList *ParseSegments(const char *text, int length, char separator) {
  auto *list = static_cast<SegmentList *>(std::calloc(1, sizeof(SegmentList)));
  if (!list) return nullptr;
  int start = 0;
  // Trims leading spaces only; AddSegment trims the trailing ones.
  auto add = [&](int end) {
    while (start < end && is_space(text[start])) ++start;
    return AddSegment(list, text + start, end - start);
  };
  for (int i = 0; i < length; ++i) {
    if (text[i] != separator) continue;
    if (!add(i)) {
      ParseSegmentFreeAll(list);
      return nullptr;
    }
    start = i + 1;
  }
  if (start < length && !add(length)) {
    ParseSegmentFreeAll(list);
    return nullptr;
  }
  return list;
}

const char *ParseSegmentView(const SegmentList *list, int n) {
  // A missing field reads as empty, which field_int turns into 0, so short headers need no checks
  // by the caller. The pointer returned for a present field belongs to the list and dies with it.
  if (!list || n < 0 || n >= list->count) return "";
  return list->fields[n];
}

int ParseSegmentCount(const SegmentList *list) { return list ? list->count : 0; }

void ParseSegmentFreeAll(SegmentList *list) {
  if (!list) return;
  for (int i = 0; i < list->count; ++i) std::free(list->fields[i]);
  std::free(list->fields);
  std::free(list);
}

// ---- page header

char *RUNSMT_ParsePageLine(const char *line) {
  const char *open = line ? std::strchr(line, '[') : nullptr;
  const char *close = open ? std::strchr(open + 1, ']') : nullptr;
  if (!close) return strdup("");
  return strndup(open + 1, static_cast<std::size_t>(close - open - 1));
}

int RUNSMT_GetPageHeader(std::FILE *file, const char *page, int *width, int *height) {
  char line[SMT_LINE_SIZE];
  while (RUNSMT_ReadLine(file, line, sizeof line)) {
    if (!RUNSMT_IsMarker(line, "*PageStart")) continue;
    char *fields_text = RUNSMT_ParsePageLine(line);
    if (!fields_text) return SMT_ERR_MEMORY;
    SegmentList *fields = ParseSegments(fields_text, static_cast<int>(std::strlen(fields_text)), ';');
    std::free(fields_text);
    if (!fields) return SMT_ERR_MEMORY;
    // Case is ignored, and a null page name matches a page whose name is empty.
    bool found = RUNSMT_stricmp(ParseSegmentView(fields, 0), page ? page : "") == 0;
    if (found) {
      int w = field_int(fields, 1), h = field_int(fields, 2);
      // Zero, negative or missing sizes mean the display's: "Main;640" gives width 640 and the
      // display height.
      if (width) *width = w > 0 ? w : smt_host.display_width;
      if (height) *height = h > 0 ? h : smt_host.display_height;
    }
    ParseSegmentFreeAll(fields);
    if (found) return SMT_OK;
  }
  return SMT_ERR_PAGE;
}

// ---- blocks

XFontStruct *RUNSMT_LoadFont(const char *description) {
  return smt_host.load_font ? smt_host.load_font(description ? description : "") : nullptr;
}

void RUNSMT_TxtBlkConfigSizes(SmartTextBlock *b) {
  // Must come before the frame is summed, or a depth without a shadow would still shrink the inner
  // box.
  if (b->shadow_style == SMT_SHADOW_NONE) b->shadow_depth = 0;
  b->inner_x = b->inner_y = b->border_width;
  // In 64 bits: width and depth are validated, but the sum must not wrap.
  long long frame = static_cast<long long>(b->shadow_depth) + 2LL * b->border_width;
  // The border counts on both sides, the shadow once: width 200, border 2 and depth 5 leave 200 -
  // 9 = 191. A frame larger than the block gives 0, not a negative size.
  b->inner_width = static_cast<int>(std::max(0LL, b->width - frame));
  b->inner_height = static_cast<int>(std::max(0LL, b->height - frame));
}

void RUNSMT_FreeTxtBlk(SmartTextBlock *b) {
  std::free(b->text);
  std::free(b->attrs);
  b->text = nullptr;
  b->attrs = nullptr;
  b->length = b->capacity = 0;
}

// Resizes the text only. The attributes are sized from the capacity, so RUNSMT_AddTextFormat has
// to run after the last growth.
int RUNSMT_AdjustStringSpace(SmartTextBlock *b, int size) {
  if (size < 1) size = 1;
  char *grown = static_cast<char *>(std::realloc(b->text, static_cast<std::size_t>(size)));
  if (!grown) return 0;
  // The first allocation is uninitialised; this makes it an empty string.
  if (!b->text) grown[0] = '\0';
  b->text = grown;
  b->capacity = size;
  if (b->length >= size) {
    b->length = size - 1;
    b->text[b->length] = '\0';
  }
  return 1;
}

void RUNSMT_RemoveText(SmartTextBlock *b, int position, int count) {
  if (!b->text || b->length <= 0 || count <= 0 || position < 0 || position >= b->length) return;
  if (count > b->length - position) count = b->length - position;
  // The extra byte moves the NUL along: taking 2 at position 1 from "abcdef" moves "def" and its
  // NUL, leaving "adef". Attributes are not shifted.
  std::memmove(b->text + position, b->text + position + count,
               static_cast<std::size_t>(b->length - position - count) + 1);
  b->length -= count;
}

int RUNSMT_InsertVariables(SmartTextBlock *b) {
  // The variable service counts lengths in 16 bits; a longer text would come
  // back cut, so it stays as written.
  if (!b->text || b->length <= 0 || b->length >= 0xffff || !smt_host.translate) return 0;
  char *expanded = smt_host.translate(b->text, b->length + 1);
  if (!expanded) return 0;
  int n = static_cast<int>(std::strlen(expanded));
  // When the expansion is too long or memory runs out, the text stays as written.
  if (n < SMT_TEXT_MAX && (n < b->capacity || RUNSMT_AdjustStringSpace(b, n + 1))) {
    std::memcpy(b->text, expanded, static_cast<std::size_t>(n) + 1);
    b->length = n;
  }
  std::free(expanded);
  return 0;
}

// Returns 1 when the text is a statement to be removed, even if memory ran out, in which case no
// flag is set and no colour is written. "\[;4;-1]" gives no font, foreground 4 and background -1.
// A colour left out reads 0 and still sets its flag. The caller frees the font text.
int ParseTxtFormatStmt(const char *text, int length, char **font, int *background, int *foreground, int *flags) {
  *flags = 0;
  if (font) *font = nullptr;
  if (!text || length <= 4 || text[0] != '\\' || text[1] != '[') return 0;
  // Between "\[" and the closing "]".
  SegmentList *fields = ParseSegments(text + 2, length - 3, ';');
  if (!fields) return 1;
  const char *description = ParseSegmentView(fields, 0);
  if (*description && font) {
    *font = strdup(description);
    if (*font) *flags |= SMT_STMT_FONT;
  }
  *foreground = field_int(fields, 1);
  *background = field_int(fields, 2);
  *flags |= SMT_STMT_FOREGROUND | SMT_STMT_BACKGROUND;
  ParseSegmentFreeAll(fields);
  return 1;
}

const char *BuildTxtFormatStmt(const char *font, int background, int foreground) {
  static char buffer[SMT_LINE_SIZE + 32];
  // The statement has the foreground first, while the parameters have the background first.
  std::snprintf(buffer, sizeof buffer, "\\[%s;%d;%d]", font ? font : "", foreground, background);
  return buffer;
}

// Edits the text in place: "ab\[;4;-1]cd" becomes "abcd", with the defaults on "ab" and foreground
// 4 without background on "cd". Removal happens at i, whose attribute is not yet written, so the
// entries before it stay aligned.
int RUNSMT_AddTextFormat(SmartTextBlock *b) {
  std::free(b->attrs);
  b->attrs = static_cast<SmartTextAttr *>(
      std::calloc(static_cast<std::size_t>(b->capacity > 0 ? b->capacity : 1), sizeof(SmartTextAttr)));
  if (!b->attrs) {
    // The text goes too, so a block never keeps text without attributes.
    RUNSMT_FreeTxtBlk(b);
    return SMT_ERR_MEMORY;
  }
  // Colour indexes are kept in 16 bits; anything beyond the table draws as
  // an unknown index does, so large values only need to stay out of range.
  auto index16 = [](int v) { return static_cast<short>(std::min(v, static_cast<int>(SHRT_MAX))); };
  int fg = b->def_foreground, bg = b->def_background;
  int i = 0;
  while (i < b->length) {
    char c = b->text[i];
    if (c == '\t') {
      RUNSMT_RemoveText(b, i, 1);
      // No step forward: the next character has moved to i.
      continue;
    }
    if (c == '\\' && b->text[i + 1] == '[') {
      const char *close = std::strchr(b->text + i, ']');
      // Without a closing bracket the backslash is kept as an ordinary character.
      if (close) {
        int n = static_cast<int>(close - (b->text + i)) + 1;
        char *description = nullptr;
        int new_bg = 0, new_fg = 0, flags = 0;
        if (ParseTxtFormatStmt(b->text + i, n, &description, &new_bg, &new_fg, &flags)) {
          if (flags & SMT_STMT_FONT) {
            // A font that cannot be loaded leaves the current one in force.
            if (XFontStruct *f = RUNSMT_LoadFont(description)) b->font = f;
          }
          std::free(description);
          // -1 is a valid "none"; anything lower keeps the current colour.
          if ((flags & SMT_STMT_FOREGROUND) && new_fg >= -1) fg = new_fg;
          if ((flags & SMT_STMT_BACKGROUND) && new_bg >= -1) bg = new_bg;
          RUNSMT_RemoveText(b, i, n);
          continue;
        }
      }
    }
    b->attrs[i] = SmartTextAttr{index16(bg), index16(fg), b->font};
    ++i;
  }
  return SMT_OK;
}

int RUNSMT_ReadTxtBlkTextSeg(std::FILE *file, SmartTextBlock *b) {
  char line[SMT_LINE_SIZE];
  bool line_start = true;
  for (;;) {
    int r = read_piece(file, line, sizeof line);
    if (r == 0) break;
    // Only a true line start can end the block; the same words at the start of a later piece of a
    // long line are text.
    if (line_start && RUNSMT_IsMarker(line, "*TextBlockEnd")) {
      if (r == 2) skip_rest(file);
      break;
    }
    // Set before empty lines are skipped, so a marker after an empty line is still seen.
    line_start = r == 1;
    int n = static_cast<int>(std::strlen(line));
    if (n == 0) continue;
    if (b->length + n >= SMT_TEXT_MAX) return SMT_ERR_MEMORY;
    // Equality also grows, to leave room for the NUL: with capacity 300 and length 250, 49 more
    // bytes fit, while 50 raise the capacity to 450.
    if (b->length + n >= b->capacity) {
      // Grows at least by half, so a long text is not copied once per line.
      int want = std::max(b->capacity + n + 1, b->capacity + b->capacity / 2);
      if (!RUNSMT_AdjustStringSpace(b, want)) return SMT_ERR_MEMORY;
    }
    // Nothing is put between lines, so a word break across two lines needs a space in the file.
    std::memcpy(b->text + b->length, line, static_cast<std::size_t>(n) + 1);
    b->length += n;
  }
  if (b->length == 0) return SMT_OK;
  // Expanded first, so format statements inside variable values take effect as well.
  RUNSMT_InsertVariables(b);
  return RUNSMT_AddTextFormat(b);
}

int RUNSMT_ReadTxtBlkFromFile(std::FILE *file, const char *header, SmartTextBlock *b) {
  // Frees the old text before the reset below would lose its pointers, so the block must come in
  // zeroed or holding pointers it owns.
  RUNSMT_FreeTxtBlk(b);
  *b = SmartTextBlock{};
  int black = name_index("BLACK"), white = name_index("WHITE");
  b->font = RUNSMT_LoadFont("");
  b->def_foreground = black;
  b->def_background = -1;

  // Fields: from the last "[" before the first "]" to that "]".
  const char *close = std::strchr(header, ']');
  const char *end = close ? close : header + std::strlen(header);
  const char *open = nullptr;
  for (const char *p = header; p < end; ++p)
    if (*p == '[') open = p;
  SegmentList *fields = nullptr;
  if (open) {
    fields = ParseSegments(open + 1, static_cast<int>(end - open - 1), ';');
    if (!fields) return SMT_ERR_MEMORY;
  }
  // A line without "[" has no fields: every field reads 0, as a missing one.
  int f[14];
  // A missing field's 0 lies outside the shadow style, alignment and spacing codes, which then
  // take their defaults, but it is a valid colour row, border style and border width.
  for (int i = 0; i < 14; ++i) f[i] = field_int(fields, i);
  ParseSegmentFreeAll(fields);

  int dw = smt_host.display_width, dh = smt_host.display_height;
  b->flags = f[0];
  b->border_color = valid(f[7], -1, SMT_LAST_COLOR, black);
  b->border_style = valid(f[8], 0, 4, 1);
  b->border_width = valid(f[9], 0, 40, 1);
  b->shadow_style = valid(f[10], SMT_SHADOW_NONE, SMT_SHADOW_STIPPLE, SMT_SHADOW_NONE);
  b->shadow_depth = valid(f[11], 0, 40, 0);
  b->alignment = valid(f[12], SMT_ALIGN_LEFT, SMT_ALIGN_JUSTIFY, SMT_ALIGN_LEFT);
  b->spacing = valid(f[13], SMT_SPACING_SINGLE, SMT_SPACING_DOUBLE, SMT_SPACING_SINGLE);
  b->color = valid(f[5], -1, SMT_LAST_COLOR, black);
  b->background = valid(f[6], -1, SMT_LAST_COLOR, white);
  // A position off the display becomes 0, whereas too large a width or height is cut to the
  // display's.
  b->x = valid(f[1], 0, dw, 0);
  b->y = valid(f[2], 0, dh, 0);
  b->width = f[3] < 0 ? 40 : std::min(f[3], dw);
  b->height = f[4] < 0 ? 40 : std::min(f[4], dh);
  // Needs the validated sizes, border and shadow set above.
  RUNSMT_TxtBlkConfigSizes(b);
  return RUNSMT_ReadTxtBlkTextSeg(file, b);
}
