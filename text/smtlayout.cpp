// Smart-text line layout and drawing.
#include "text/smtlayout.h"

#include <algorithm>
#include <climits>

#include "text/colorlib.h"

namespace {

constexpr char CR = 13;

// A change of font or of either colour ends a word, so the attributes of a word's first character
// hold for the whole word. Measuring and drawing rely on this and read no others.
bool same_attrs(const SmartTextAttr &a, const SmartTextAttr &b) {
  return a.font == b.font && a.foreground == b.foreground && a.background == b.background;
}

// A CR ends its word and its line; it shows nothing and takes no room
// (fonts with glyphs for control characters would draw one for it).
int visible(const SmartTextBlock *b, int from, int to) { return to - from + 1 - (b->text[to] == CR ? 1 : 0); }

// Zero for a CR or a missing font, so sums made character by character agree with the measure of a
// whole word.
int char_width(XFontStruct *font, char c) {
  if (!font || c == CR) return 0;
  int dir, asc, desc;
  XCharStruct all;
  XTextExtents(font, &c, 1, &dir, &asc, &desc, &all);
  return all.width;
}

// Width of characters from..to of one word (one font), or limit + 1 as soon
// as it passes the limit: a word only has to be known not to fit.
int measure(const SmartTextBlock *b, int from, int to, int limit) {
  XFontStruct *font = b->attrs[from].font;
  int n = visible(b, from, to);
  if (!font || n <= 0) return 0;
  // A short word takes one call and gives its true width, even past the limit; callers should only
  // test whether the result exceeds the limit.
  if (n < 64) {
    int dir, asc, desc;
    XCharStruct all;
    XTextExtents(font, b->text + from, n, &dir, &asc, &desc, &all);
    return all.width;
  }
  // A long word: X core fonts have no kerning, so widths add up.
  long long w = 0;
  for (int i = from; i <= to; ++i) {
    w += char_width(font, b->text[i]);
    // Adding 1 to INT_MAX would overflow, and EditMgr_GetPrevLineInfo passes INT_MAX to measure
    // without a limit.
    if (w > limit) return limit == INT_MAX ? INT_MAX : limit + 1;
  }
  return static_cast<int>(w);
}

int font_ascent(const XFontStruct *f) { return f ? f->ascent : 0; }
int font_descent(const XFontStruct *f) { return f ? f->descent : 0; }

// Raises the line's measures by one word and makes its end the line's end.
void add_word(SmartTextLine *line, const SmartTextBlock *b, int from, int to, int width) {
  XFontStruct *font = b->attrs[from].font;
  line->ascent = std::max(line->ascent, font_ascent(font));
  line->descent = std::max(line->descent, font_descent(font));
  line->width += width;
  if (line->first < 0) line->first = from;
  line->last = to;
  // Only the word's last character is tested, so a run of spaces in one set of attributes counts
  // as one gap.
  if (b->text[to] == ' ') ++line->spaces;
}

}  // namespace

// A length of 0 still gives the font's height, with no width; without a font all three results are
// 0.
void EditMgr_GetWordAttributes(XFontStruct *font, const char *text, int length, int *ascent, int *descent,
                               int *width) {
  *ascent = *descent = *width = 0;
  if (!font) return;
  int dir, asc, desc;
  XCharStruct all{};
  if (length > 0) XTextExtents(font, text, length, &dir, &asc, &desc, &all);
  // The font's extents, not the characters': lines of one font line up.
  *ascent = font->ascent;
  *descent = font->descent;
  *width = all.width;
}

// A word keeps the spaces that follow it: in "ab  cd" the word at index 0 ends at 3. An index past
// the text gives index - 1, an empty range. The test for the block's last character must come
// before the looks at i + 1, which would otherwise read past the end.
int EditMgr_FindWordEnd(int index, const SmartTextBlock *b) {
  if (index >= b->length) return index - 1;
  for (int i = index;; ++i) {
    char c = b->text[i];
    if (c == CR || i == b->length - 1) return i;
    if (!same_attrs(b->attrs[i], b->attrs[i + 1])) return i;
    if (c == ' ' && b->text[i + 1] != ' ') return i;
  }
}

// The backward match of EditMgr_FindWordEnd, and its break rules must stay the same: in "ab  cd"
// index 3 leads back to 0, and index 5 to 4.
int EditMgr_FindWordStart(int index, const SmartTextBlock *b) {
  if (index <= 0) return 0;
  if (index >= b->length) index = b->length - 1;
  // A word starts after a CR, after an attribute change, or after the last
  // space of a run that a non-space follows.
  for (int i = index; i > 0; --i) {
    char prev = b->text[i - 1];
    if (prev == CR || !same_attrs(b->attrs[i - 1], b->attrs[i])) return i;
    if (prev == ' ' && b->text[i] != ' ') return i;
  }
  return 0;
}

// Cuts a word too wide for its line, forward from index or, with direction 0, backward, and
// returns the last index taken. The character at index is taken even when it alone is too wide, so
// a caller gets ahead by at least one. The sum must stay below width: with characters of 10 and a
// width of 30, two are taken.
int EditMgr_FindWordTruncate(int index, const SmartTextBlock *b, int width, int *ascent, int *descent,
                             int *out_width, int direction) {
  XFontStruct *font = b->attrs[index].font;
  *ascent = font_ascent(font);
  *descent = font_descent(font);
  int end = index;
  int w = char_width(font, b->text[index]);
  if (direction) {
    int limit = EditMgr_FindWordEnd(index, b);
    while (end < limit) {
      int next = w + char_width(font, b->text[end + 1]);
      if (next >= width) break;
      w = next;
      ++end;
    }
  } else {
    int limit = EditMgr_FindWordStart(index, b);
    while (end > limit) {
      int next = w + char_width(font, b->text[end - 1]);
      if (next >= width) break;
      w = next;
      --end;
    }
  }
  *out_width = w;
  return end;
}

// Integer arithmetic rounds down: a line of 13 gives 13, 19 at one and a half, and 26 for other
// spacings.
int EditMgr_GetLineHeight(int spacing, const SmartTextLine *line) {
  int h = line->ascent + line->descent;
  if (spacing == SMT_SPACING_SINGLE) return h;
  if (spacing == SMT_SPACING_ONE_HALF) return h * 15 / 10;
  return h * 20 / 10;
}

// The meaning of pad depends on the alignment: with 30 pixels left over, centring stores 15,
// justifying over 4 gaps stores 7 for each and drops the remaining 2, and other alignments store
// 30. A line wider than the box gets 0.
void EditMgr_CalcPadSize(SmartTextLine *line, int alignment, int width) {
  int pad = std::max(0, width - line->width);
  if (alignment == SMT_ALIGN_CENTER)
    pad /= 2;
  else if (alignment == SMT_ALIGN_JUSTIFY)
    pad = line->spaces > 0 ? pad / line->spaces : 0;
  line->pad = pad;
}

// Fills a line from start with whole words, cutting only a first word that is too wide. Success
// takes at least one character, so a caller going on at last + 1 reaches the end of the text,
// where 0 is returned.
int EditMgr_GetOneLinesInfo(int start, const SmartTextBlock *b, SmartTextLine *line, int width) {
  *line = SmartTextLine{-1, -1, 0, 0, 0, 0, 0, 0};
  if (start < 0 || start >= b->length) return 0;
  int i = start;
  while (i < b->length) {
    int end = EditMgr_FindWordEnd(i, b);
    bool first = line->first < 0;
    int room = first ? width : width - line->width;
    int w = measure(b, i, end, std::max(room, 0));
    if (first && w > width) {
      int asc, desc;
      end = EditMgr_FindWordTruncate(i, b, width, &asc, &desc, &w, 1);
      add_word(line, b, i, end, w);
      if (b->text[end] == CR) line->spaces = 0;
      break;
    }
    if (!first && w > room) break;
    add_word(line, b, i, end, w);
    if (b->text[end] == CR) {
      // With no gaps counted, a justified line that ends in a CR is not stretched.
      line->spaces = 0;
      break;
    }
    i = end + 1;
  }
  // A space at the line's end separates no words, so it gets no share of the padding.
  if (b->text[line->last] == ' ' && line->spaces > 0) --line->spaces;
  EditMgr_CalcPadSize(line, b->alignment, width);
  return 1;
}

// Builds the line that ends at end, adding words from right to left. A CR at end itself belongs to
// this line; one further left stops the search.
int EditMgr_GetPrevLineInfo(int end, const SmartTextBlock *b, SmartTextLine *line, int width) {
  *line = SmartTextLine{-1, -1, 0, 0, 0, 0, 0, 0};
  if (end < 0 || end >= b->length) return 0;
  int i = end;
  int first = end;
  while (i >= 0) {
    // A CR before the end index ends the line before it.
    if (i < end && b->text[i] == CR) break;
    int start = EditMgr_FindWordStart(i, b);
    int w = measure(b, start, i, INT_MAX);
    if (line->last < 0 && w > width) {
      int asc, desc;
      start = EditMgr_FindWordTruncate(i, b, width, &asc, &desc, &w, 0);
    } else if (line->last >= 0 && line->width + w > width) {
      break;
    }
    XFontStruct *font = b->attrs[start].font;
    line->ascent = std::max(line->ascent, font_ascent(font));
    line->descent = std::max(line->descent, font_descent(font));
    line->width += w;
    if (b->text[i] == ' ') ++line->spaces;
    if (line->last < 0) line->last = i;
    first = start;
    // Even a single character was wider than the box, so nothing more can join it.
    if (w > width) break;
    i = start - 1;
  }
  line->first = first;
  if (b->text[line->last] == ' ' && line->spaces > 0) --line->spaces;
  EditMgr_CalcPadSize(line, b->alignment, width);
  return 1;
}

void EditMgr_DrawText(Display *display, GC gc, Drawable drawable, const SmartTextBlock *b,
                      const SmartTextLine *line, SmartTextCaret *caret, int x, int baseline, int shadow,
                      int caret_flag) {
  if (line->first < 0) return;
  // Centring has already halved the pad, so both alignments just shift by it.
  if (b->alignment == SMT_ALIGN_CENTER || b->alignment == SMT_ALIGN_RIGHT) x += line->pad;
  bool track = caret_flag && caret;
  if (track) {
    int h = line->ascent + line->descent;
    // The line's start is the caret's place unless a run below ends just before its index.
    caret->line_x = caret->x = x;
    caret->line_top = caret->top = baseline - line->ascent;
    caret->line_height = caret->height = h ? h : 20;
  }
  XFontStruct *last_font = nullptr;
  long last_fg = LONG_MIN;
  for (int i = line->first; i <= line->last;) {
    // A word cut to fit ends at the line's last character, short of its own end.
    int end = std::min(EditMgr_FindWordEnd(i, b), line->last);
    // Splits the word so that x after the first part is the caret's position: for a word at 4 to 9
    // and a caret at 7, 4 to 6 is drawn first, then 7 to 9.
    if (track && caret->index > i && caret->index <= end) end = caret->index - 1;
    const SmartTextAttr &a = b->attrs[i];
    int asc, desc, w;
    int n = visible(b, i, end);
    EditMgr_GetWordAttributes(a.font, b->text + i, n, &asc, &desc, &w);
    if (a.font && a.font != last_font) {
      XSetFont(display, gc, a.font->fid);
      last_font = a.font;
    }
    // A shadow keeps the foreground that RefreshTxtBlk set once, whatever the text's colours.
    if (!shadow) {
      long fg = static_cast<long>(ColorLibIndexToColor(a.foreground));
      if (fg != last_fg) {
        XSetForeground(display, gc, static_cast<unsigned long>(fg));
        last_fg = fg;
      }
    }
    if (n <= 0) {
      // A lone CR: nothing to draw.
    } else if (a.background == -1) {
      XDrawString(display, drawable, gc, x, baseline, b->text + i, n);
    } else {
      if (!shadow) XSetBackground(display, gc, ColorLibIndexToColor(a.background));
      XDrawImageString(display, drawable, gc, x, baseline, b->text + i, n);
    }
    x += w;
    if (b->alignment == SMT_ALIGN_JUSTIFY && b->text[end] == ' ') x += line->pad;
    if (track && end + 1 == caret->index) {
      caret->x = x;
      caret->top = baseline - line->ascent;
      caret->height = line->ascent + line->descent ? line->ascent + line->descent : 20;
    }
    i = end + 1;
  }
}

void RefreshTxtBlk(Display *display, GC gc, Drawable drawable, SmartTextBlock *b, int start, int x, int y,
                   int width, int height, int shadow) {
  if (shadow) XSetForeground(display, gc, static_cast<unsigned long>(ColorLibGetNameValue("BLACK")));
  SmartTextLine line;
  if (height <= 0 || !EditMgr_GetOneLinesInfo(start, b, &line, width)) return;
  int used = 0;
  // The test uses the bare line height, the step below the spaced one: in a box of 40,
  // double-spaced lines of 13 start at 0 and 26, and the second still fits. A line that would be
  // cut off is not drawn.
  while (used + line.ascent + line.descent <= height) {
    EditMgr_DrawText(display, gc, drawable, b, &line, nullptr, x, y + used + line.ascent, shadow, 0);
    used += EditMgr_GetLineHeight(b->spacing, &line);
    if (used >= height) break;
    if (!EditMgr_GetOneLinesInfo(line.last + 1, b, &line, width)) break;
  }
}
