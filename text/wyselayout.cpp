// Line layout of a rich text: the text from a line on is broken into
// fragments of one font and colour pair and into lines, as far down as the
// view reaches.
#include <algorithm>
#include <cstring>

#include "text/richtext.h"

namespace {

// Both growths are in bytes: room for eight more fragments here, and for 100 more two-byte line
// starts below.
constexpr unsigned short FRAGMENT_GROWTH = 8 * sizeof(WyseFragment);
constexpr unsigned short LINE_START_GROWTH = 200;
constexpr int TAB_STEP = 32;
// Fragment counts and heights, line heights and descents are bytes: a
// longer stretch is split into fragments and a taller font is clamped.
constexpr int BYTE_MAX = 255;

// Fetched again after each stretch, because the block may have moved.
WyseFragment *fragments(WyseEdit *ed) { return reinterpret_cast<WyseFragment *>(ed->fragments.data); }
unsigned short *line_starts(WyseEdit *ed) { return reinterpret_cast<unsigned short *>(ed->line_starts.data); }

XFontStruct *font_of(const WyseEdit *ed, unsigned row) {
  int count = WyseFontCount(&ed->fonts);
  if (count == 0) return nullptr;
  // A row outside the table falls back to row 0; a negative font value turns into a large unsigned
  // one and lands there too.
  return WyseFontRows(&ed->fonts)[row < static_cast<unsigned>(count) ? row : 0].font;
}

}  // namespace

unsigned GetTextSize(WyseEdit *ed, unsigned font, int widths[256]) {
  XFontStruct *fs = font_of(ed, font);
  if (!fs) {
    std::fill(widths, widths + 256, 0);
    return 0;
  }
  // A font without per_char has the same metrics for every character, those of max_bounds. With
  // it, codes outside the font's range keep a width of 0.
  if (fs->per_char) {
    std::fill(widths, widths + 256, 0);
    for (unsigned c = fs->min_char_or_byte2; c <= fs->max_char_or_byte2 && c < 256; ++c)
      widths[c] = fs->per_char[c - fs->min_char_or_byte2].width;
  } else {
    std::fill(widths, widths + 256, fs->max_bounds.width);
  }
  // The height goes into both halves of the result: ascent 12 and descent 3 give 0x000F000F.
  // TextFormatter uses the low half.
  unsigned h = static_cast<unsigned>(std::max(0, fs->max_bounds.ascent + fs->max_bounds.descent)) & 0xFFFF;
  return h | h << 16;
}

// Closes a line whose fragments are already filled in: it writes the line record, notes where the
// line starts in the text, and gives the fragments their shared height, line number and alignment
// offset.
void AddLine(WyseEdit *ed, unsigned first, unsigned count, int align, unsigned signature_base, int offset, int y,
             unsigned first_line, int fragment_height, int line_height) {
  unsigned c = ed->lines;
  if (c >= WYSE_MAX_LINES) return;
  fragment_height = std::clamp(fragment_height, 0, BYTE_MAX);
  line_height = std::clamp(line_height, 0, BYTE_MAX);
  WyseLine &line = ed->line[c];
  line.y = static_cast<short>(y);
  line.height = static_cast<unsigned char>(line_height);
  line.align = static_cast<unsigned char>(align);
  line.fragment_count = static_cast<unsigned short>(count);
  // Each layout measures its lines' descents afresh.
  line.descent = 0;
  // A 16-bit value mixing the line's characters, alignment, position and height.
  ed->signature[c] = static_cast<unsigned short>((signature_base << (align & 0xFF)) + y * line_height);
  unsigned entry = first_line + c;
  while (ed->line_starts.capacity < (entry + 1) * 2)
    if (!StretchDynablk(&ed->line_starts, LINE_START_GROWTH)) return;
  WyseFragment *f = fragments(ed);
  line_starts(ed)[entry] = f[first].start;
  ed->line_starts.used = entry * 2;
  if (f[first].count) ed->known_lines = static_cast<unsigned short>(entry);
  for (unsigned i = first; i < first + count; ++i) {
    f[i].height = static_cast<unsigned char>(fragment_height);
    f[i].x = static_cast<short>(f[i].x + offset);
    f[i].line = static_cast<unsigned char>(c);
    XFontStruct *fs = font_of(ed, f[i].font);
    if (fs) line.descent = static_cast<unsigned char>(std::clamp<int>(std::max<int>(line.descent, fs->descent), 0, BYTE_MAX));
  }
  line.first_fragment = static_cast<unsigned short>(first);
  // Counted last, so a line given up for lack of memory is not in ed->lines.
  ed->lines = static_cast<unsigned short>(c + 1);
}

// Starts either at text line first_line with an empty layout or, with restart, at a fragment of
// the present layout, keeping the lines above it. Each turn of the outer loop makes one fragment,
// and AddLine is called when a line is full or the text ends.
void TextFormatter(WyseEdit *ed, unsigned first_line, int restart) {
  const char *text = WyseText(ed);
  const unsigned length = ed->text.used;
  int x = ed->view_left, y = ed->view_top;
  unsigned cached_font = 0xFFFF;
  int scan = 0;
  int widths[256] = {};
  int values[WYSE_KINDS];
  std::memcpy(values, ed->attr, sizeof values);
  unsigned frag_count, pos;
  // The restart fragment should be the first of its line: text is read from its start, but
  // fragments are written from the line's first one.
  if (restart >= 0 && static_cast<unsigned>(restart) < ed->fragments.used / sizeof(WyseFragment)) {
    const WyseFragment &r = fragments(ed)[restart];
    unsigned k = r.line;
    ed->lines = static_cast<unsigned short>(k);
    y = ed->line[k].y;
    frag_count = ed->line[k].first_fragment;
    pos = r.start;
  } else {
    ed->lines = 0;
    frag_count = 0;
    // A line start outside the table, or one past the text, falls back to the beginning.
    pos = ed->line_starts.data && (first_line + 1) * 2 <= ed->line_starts.capacity ? line_starts(ed)[first_line] : 0;
    if (pos > length) pos = 0;
    ed->first_visible = static_cast<unsigned short>(pos);
  }
  const bool single = !(ed->display_flags & 1);
  ed->flags &= static_cast<unsigned short>(~WYSE_F_STALE);
  const int wrap = ed->wrap_width;

  int last_height = 0, line_height = 0;
  unsigned line_first = frag_count;
  unsigned checksum = 0, since_break = 0;
  bool has_break = false;
  unsigned break_pos = 0, break_frags = 0;
  int break_x = 0, break_height = 0;
  int scan_at_line = scan;
  bool final_return_seen = false;   // a closing carriage return gives an empty last line
  bool tail_line = false;           // the line being made is that empty last line
  bool stop = false;

  while (!stop && pos < length && y < ed->view_bottom) {
    unsigned end = GetTextAttribute(ed, pos, values, &scan);
    // Guarantees at least one character of progress per attribute run.
    if (end <= pos) end = pos + 1;
    if ((frag_count + 1) * sizeof(WyseFragment) > ed->fragments.capacity &&
        !StretchDynablk(&ed->fragments, FRAGMENT_GROWTH))
      break;
    WyseFragment *f = &fragments(ed)[frag_count];
    *f = WyseFragment{};
    f->start = static_cast<unsigned short>(pos);
    f->font = static_cast<unsigned>(values[1]);
    f->fg = values[2];
    f->bg = values[3];
    // The low 16 bits are a signed shift: 0xFFFE moves the fragment 2 to the left.
    x += static_cast<short>(values[6] & 0xFFFF);
    f->x = static_cast<short>(x);
    // Widths are measured again only on a font change. The line takes the height of its tallest
    // font.
    if (f->font != cached_font) {
      last_height = static_cast<int>(GetTextSize(ed, f->font, widths) & 0xFFFF);
      cached_font = f->font;
      line_height = std::max(line_height, last_height);
    }
    unsigned count = 0;
    bool line_ended = false;
    // The count is stored in a byte, so a run stops at 255 characters and the next fragment
    // carries on from there.
    while (pos < end && !line_ended && count < BYTE_MAX) {
      unsigned char ch = static_cast<unsigned char>(text[pos]);
      bool revisit = final_return_seen && pos == length - 1;
      if (ch >= 32) {
        int w = widths[ch];
        if (x + w < wrap) {
          x += w;
          ++count;
          ++pos;
          since_break += ch;
          if (ch == ' ') {
            // Remembers the state just behind a space, including which fragment of the line holds
            // it, so that the line can be cut back to this point.
            has_break = true;
            break_pos = pos;
            break_x = x;
            break_frags = frag_count - line_first + 1;
            break_height = line_height;
            checksum += since_break;
            since_break = 0;
          }
          continue;
        }
        // The character does not fit: the line ends.
        line_ended = true;
        // The text position may go back, so the attribute scan must return to where this line
        // began.
        scan = scan_at_line;
        if (has_break && !single) {
          // In "one two three", when "three" does not fit, the line is cut back to position 8.
          // Fragments begun after the space are dropped and written again on the next line, and
          // the one holding the space gets its count worked out afresh.
          x = break_x;
          line_height = break_height;
          frag_count = line_first + break_frags - 1;
          f = &fragments(ed)[frag_count];
          count = break_pos - f->start;
          pos = break_pos;
          since_break = 0;
        } else if (count >= 2) {
          // No space to break at: the last character that fitted moves to the next line as well.
          --pos;
          --count;
          x -= widths[static_cast<unsigned char>(text[pos])];
        } else if (count == 0) {
          // Taken although it is too wide; otherwise a character wider than the view would never
          // be passed and the loop would not end.
          x += w;
          ++count;
          ++pos;
          checksum += ch;
        }
        break;
      }
      if (count > 0) break;   // a control character starts a fragment of its own
      ++count;
      ++pos;
      // In a single-line control, returns and tabs are only characters with a width.
      if (single) {
        x += widths[ch];
        break;
      }
      f->control = 1;
      if (ch == '\r' && !revisit) {
        line_ended = true;
        // For "ab\r" the position reaches 3, the length, and goes back to 2. The return is then
        // met a second time and makes the empty last line, which starts at 2.
        if (pos == length) {
          final_return_seen = true;
          pos = length - 1;   // the next line starts at it again
        }
      } else if (ch == '\t') {
        // Goes to the next multiple of 32, even from an exact one: 40 and 32 both give 64.
        x = (x / TAB_STEP + 1) * TAB_STEP;
        if (x >= wrap) {
          x = wrap;
          f->x = static_cast<short>(wrap);
          line_ended = true;
        } else if (pos == length) {
          f->x = static_cast<short>(x);
        }
      }
      if (revisit) {
        final_return_seen = false;
        pos = length;
        tail_line = true;
      }
      break;
    }
    f->count = static_cast<unsigned char>(count);
    // An empty fragment is not counted, and its slot is used again.
    if (count) ++frag_count;
    bool text_done = pos >= length && !final_return_seen;
    if ((line_ended || text_done) && frag_count > line_first) {
      int align = values[7] & 0xFF;
      // Bit 1 centres and bit 2 aligns right: with wrap 200 and a line ending at 150, the offset
      // is 25 or 50.
      int offset = (align & 1) ? (wrap - x) / 2 : (align & 2) ? wrap - x : 0;
      AddLine(ed, line_first, frag_count - line_first, align, (checksum + since_break) * static_cast<unsigned>(x) & 0xFFFF,
              offset, y, first_line, line_height, line_height);
      // The empty line after a closing carriage return starts at that
      // return again, so counting it as a known line would let every
      // scroll down lay out the last paragraph once more, one line lower,
      // without end: the text's last known line is the return's own.
      if (tail_line && ed->lines >= 2 && ed->known_lines == first_line + ed->lines - 1u)
        ed->known_lines = static_cast<unsigned short>(ed->known_lines - 1);
      tail_line = false;
      if (single) stop = true;
      // Line spacing is in tenths: a height of 15 with a spacing of 12 moves down 18.
      y += line_height * (values[8] & 0xFFFF) / 10;
      x = ed->view_left;
      // The next line may go on in the same font, which would not set its height again.
      line_height = last_height;
      has_break = false;
      checksum = since_break = 0;
      line_first = frag_count;
      scan_at_line = scan;
    }
  }
  // When the view holds a single line, the start of the next one is noted as well, so that a later
  // layout can begin there.
  if (pos < length && ed->lines == 1) {
    unsigned entry = ed->known_lines + 1u;
    while (ed->line_starts.capacity < (entry + 1) * 2)
      if (!StretchDynablk(&ed->line_starts, LINE_START_GROWTH)) return;
    line_starts(ed)[entry] = static_cast<unsigned short>(pos);
    ed->known_lines = static_cast<unsigned short>(entry);
  }
  ed->fragments.used = static_cast<unsigned>(frag_count * sizeof(WyseFragment));
  if (frag_count) {
    ed->end_laid_out = static_cast<unsigned short>(pos);
    // When the last line reaches below the view, only the text up to its last fragment counts as
    // visible.
    ed->last_visible =
        static_cast<unsigned short>(y > ed->view_bottom ? fragments(ed)[frag_count - 1].start : pos);
  }
}
