// The entry field of the extended input icon. The typed characters are
// kept apart from the text as shown: the mask puts literals between them,
// numbers are aligned on the decimal point, and echo characters may stand
// in for them.
#include "icons/entryfield.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/report.h"
#include "core/runstate.h"
#include "lib/cvstr.h"
#include "icons/inputx.h"

namespace {

// Edits, formats, checks and paints one input field whose whole state lives in the shared record
// inx. handle_key changes the typed characters in inx.raw, and format_entry derives from them the
// shown text, the caret position, the fill sign and the state. draw_entry paints that result and
// toggles the caret around it. When a terminating key comes or the field is full, check_entry
// tests the text against the mask and check_validation evaluates the caller's expression. The
// caret position and fill are only as fresh as the last format_entry call, so code that reads them
// formats first.
int sign(int v) { return (v > 0) - (v < 0); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The cast is needed because isalnum is undefined for negative char values.
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Callers pass masked as false when they need the real characters, as the completion check does.
char shown_char(char c, bool masked) { return masked && inx.echo == ECHO_MASK ? inx.echo_char : c; }

// Changes the typed characters themselves and not just their display, so the value handed on has
// the same case: a typed "t" in a logical field becomes "T".
void convert_case() {
  bool upper = false, lower = false;
  if (inx.kind == INX_TEXT) {
    upper = inx.txt_fmt == TXT_UPPER || inx.txt_fmt == TXT_LOGICAL || inx.txt_fmt == TXT_YESNO;
    lower = inx.txt_fmt == TXT_LOWER;
  } else if (inx.kind == INX_DATE) {
    upper = inx.month_fmt == MONTH_NAME;
  }
  for (int i = 0; i < inx.count; ++i) {
    unsigned char c = static_cast<unsigned char>(inx.raw[i]);
    if (upper && c >= 'a' && c <= 'z') inx.raw[i] = static_cast<char>(c - 'a' + 'A');
    if (lower && c >= 'A' && c <= 'Z') inx.raw[i] = static_cast<char>(c - 'A' + 'a');
  }
}

// Returns false in every case so that a formatter can record the state and leave in one statement.
bool too_long() {
  inx.state = INX_ST_TOO_LONG;
  inx.fill = 1;
  return false;
}

bool format_plain(bool masked) {
  for (int i = 0; i < inx.count; ++i) inx.shown[i] = shown_char(inx.raw[i], masked);
  inx.shown[inx.count] = '\0';
  // With length 5, three characters give -1, five give 0 and six give 1. handle_key takes anything
  // but -1 as full.
  inx.fill = sign(inx.count - inx.length);
  inx.caret_pos = inx.caret_index;
  return true;
}

// Skips literal positions (and separators, which typing never fills).
int past_fixed(int p) {
  const CvMask &m = inx.mask;
  while (p < m.capacity && (m.cls[p] == MC_LITERAL || m.cls[p] == MC_SEPARATOR)) ++p;
  // Returns the capacity when only fixed positions are left.
  return p;
}

bool format_masked(bool masked) {
  const CvMask &m = inx.mask;
  // k counts the typed characters placed and last is the mask position of the latest. With a mask
  // of two digits, a "/" and two digits, "123" shows as "12/3 " with the caret at position 4 and
  // fill -1.
  int k = 0, last = -1;
  inx.caret_pos = -1;
  for (int p = 0; p < m.capacity; ++p) {
    if (m.cls[p] == MC_LITERAL) {
      inx.shown[p] = m.lit[p];
      continue;
    }
    // Literals were skipped above, so the caret does not rest on one. The test for a negative
    // value keeps the first match, since k stops growing once the text runs out.
    if (k == inx.caret_index && inx.caret_pos < 0) inx.caret_pos = p;
    if (k < inx.count) {
      inx.shown[p] = shown_char(inx.raw[k++], masked);
      last = p;
    } else {
      inx.shown[p] = ' ';
    }
  }
  inx.shown[m.capacity] = '\0';
  if (inx.caret_pos < 0) inx.caret_pos = m.capacity;
  if (k < inx.count) return too_long();
  // Literals behind the last character count as filled, so a mask of two digits and ")" is
  // complete after two digits. An empty entry stays at 0 even when the mask begins with literals.
  int filled = inx.count ? past_fixed(last + 1) : 0;
  inx.fill = sign(filled - m.capacity);
  return true;
}

// Numbers: the integer digits end at the mask's decimal position (or its
// end), the fraction follows it; separators show once a digit stands
// before them.
bool format_number(bool masked) {
  const CvMask &m = inx.mask;
  const int cap = m.capacity;
  const int int_end = m.decimal_pos >= 0 ? m.decimal_pos : cap;
  // Splits the typed text at its first decimal character. Without one, all of it belongs to the
  // integer part.
  const char *dot = static_cast<const char *>(std::memchr(inx.raw, inx.decimal, static_cast<std::size_t>(inx.count)));
  const int dec_at = dot ? static_cast<int>(dot - inx.raw) : -1;
  const int int_len = dec_at >= 0 ? dec_at : inx.count;

  // placed holds the typed character at each mask position, zero where there is none. where maps
  // the other way, from typed index to mask position, and stays -1 for a character that found no
  // room.
  char placed[CV_ENTRY_MAX + 1] = {};
  int where[CV_ENTRY_MAX + 1];
  for (int i = 0; i <= inx.count; ++i) where[i] = -1;
  for (int p = 0; p < cap; ++p) inx.shown[p] = m.cls[p] == MC_LITERAL ? m.lit[p] : ' ';
  inx.shown[cap] = '\0';

  bool overflow = false;
  // Filling from the right keeps the number against the decimal position. With three digits, a
  // point and two digits, "12.5" shows as " 12.5 ".
  int j = int_len - 1;
  for (int p = int_end - 1; p >= 0; --p) {
    if (m.cls[p] == MC_LITERAL || m.cls[p] == MC_SEPARATOR || m.cls[p] == MC_DECIMAL) continue;
    if (j < 0) break;
    placed[p] = inx.raw[j];
    inx.shown[p] = shown_char(inx.raw[j], masked);
    where[j--] = p;
  }
  // Integer characters left over found no position in the mask.
  if (j >= 0) overflow = true;
  int k = dec_at >= 0 ? dec_at + 1 : inx.count;
  if (m.decimal_pos >= 0) {
    // The decimal character appears as soon as anything is typed, but enters placed only when the
    // user typed it. Otherwise the fill count would include a character that is not in the entry.
    if (inx.count > 0) inx.shown[m.decimal_pos] = inx.decimal;
    if (dec_at >= 0) {
      placed[m.decimal_pos] = inx.decimal;
      where[dec_at] = m.decimal_pos;
    }
    for (int p = m.decimal_pos + 1; p < cap && k < inx.count; ++p) {
      if (m.cls[p] == MC_LITERAL || m.cls[p] == MC_SEPARATOR) continue;
      placed[p] = inx.raw[k];
      inx.shown[p] = shown_char(inx.raw[k], masked);
      where[k++] = p;
    }
  } else if (dec_at >= 0) {
    overflow = true;   // no place for a decimal character
  }
  if (k < inx.count) overflow = true;

  int separators = 0;
  // Starts at 1 because each separator looks at the position before it. With a mask of one digit,
  // a separator and three digits, "1234" shows one and "234" shows none.
  for (int p = 1; p < cap; ++p)
    if (m.cls[p] == MC_SEPARATOR && is_digit(placed[p - 1])) {
      inx.shown[p] = inx.triad;
      ++separators;
    }

  // On an existing character the caret takes that character's mask position, or 0 if it found no
  // room.
  if (inx.caret_index < inx.count) {
    inx.caret_pos = where[inx.caret_index] >= 0 ? where[inx.caret_index] : 0;
  } else if (dec_at < 0) {
    inx.caret_pos = int_end;   // the next digit joins the integer part
  } else {
    // After "12.5" in the mask of three digits, a point and two digits, the 5 stands at position 4
    // and the caret goes to 5.
    inx.caret_pos = where[inx.count - 1] >= 0 ? where[inx.count - 1] + 1 : int_end;
  }
  inx.caret_pos = past_fixed(inx.caret_pos);
  // Reported only now, so that the shown text and caret are usable even for an entry that is too
  // long.
  if (overflow) return too_long();

  // An integer is full when its digits match the digit positions; signs and separators do not
  // count. "-123" therefore counts as three digits.
  if (inx.num_fmt == NUM_INTEGER) {
    int positions = 0, digits = 0;
    for (int p = 0; p < int_end; ++p)
      if (m.cls[p] == MC_DIGIT || m.cls[p] == MC_DIGIT_BLANK) ++positions;
    for (int i = 0; i < int_len; ++i)
      if (is_digit(inx.raw[i])) ++digits;
    inx.fill = sign(digits - positions);
  } else {
    // Here the sign, the typed decimal character and the visible separators count as well. In the
    // mask of three digits, a point and two digits, "123" gives 3 of 6 and "123.45" gives 6 of 6.
    int filled = separators;
    for (int p = 0; p < cap; ++p)
      if (placed[p]) ++filled;
    inx.fill = sign(filled - cap);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The completion check, on a copy of the shown text.

struct CheckResult {
  // 0 means no error was found.
  int state = 0;
  // Shown to the user below the "Invalid Entry Format" line.
  std::string reason;
};

bool fail(CheckResult *r, int state, const std::string &reason) {
  r->state = state;
  r->reason = reason;
  return false;
}

// Marks the place in a copy, so that a gap at position 3 of "12/ 4" is reported as "12/?4".
bool missing(CheckResult *r, const std::string &d, int p) {
  std::string shown = d;
  shown[static_cast<std::size_t>(p)] = '?';
  return fail(r, INX_ST_MISSING, "Missing Req'd Character \"" + shown + "\"");
}

int two_digits(const std::string &d, int p) {
  // A blank or any other non-digit counts as 0, so " 5" gives 5 and "1 " gives 10.
  auto v = [&](int i) { return is_digit(d[static_cast<std::size_t>(i)]) ? d[static_cast<std::size_t>(i)] - '0' : 0; };
  return v(p) * 10 + v(p + 1);
}

// Leading zeros and separators of the integer part, the zero before the
// decimal point and after a bare one.
void normalise_number(std::string &d) {
  // The text must still match the mask position by position. "0,012" becomes "   12", with the
  // same length.
  const CvMask &m = inx.mask;
  const int cap = m.capacity;
  const int int_end = m.decimal_pos >= 0 ? m.decimal_pos : cap;
  auto digit_pos = [&](int p) { return m.cls[p] == MC_DIGIT || m.cls[p] == MC_DIGIT_BLANK; };
  bool leading = true;   // only blanks and zeros so far
  for (int p = 0; p < int_end; ++p) {
    char &c = d[static_cast<std::size_t>(p)];
    if (m.cls[p] == MC_SEPARATOR) {
      // A separator among the leading zeros goes with them. Only there: a
      // "0" inside a number (10,000) keeps its separator.
      if (leading) {
        c = ' ';
        if (p > 0) d[static_cast<std::size_t>(p - 1)] = ' ';
      }
      continue;
    }
    if (!digit_pos(p) || !leading) continue;
    // The last digit position of the integer part keeps its zero, so "000" ends as "  0" and not
    // as blanks.
    bool more = false;
    for (int q = p + 1; q < int_end && !more; ++q) more = digit_pos(q);
    if (c == '0' && more) c = ' ';
    else if (c != ' ' && c != '0') leading = false;
  }
  if (m.decimal_pos > 0) {
    // Gives ".50" its leading zero. A fraction that is all blank gets one zero as well, where the
    // mask allows a blank there, so "12." becomes "12.0".
    char &before = d[static_cast<std::size_t>(m.decimal_pos - 1)];
    if (before == ' ') before = '0';
    bool bare = true;
    for (int q = m.decimal_pos + 1; q < cap; ++q) bare = bare && d[static_cast<std::size_t>(q)] == ' ';
    if (bare && m.decimal_pos + 1 < cap && MASKblank_allowed(m.cls[m.decimal_pos + 1]))
      d[static_cast<std::size_t>(m.decimal_pos + 1)] = '0';
  }
}

// Misplaced blanks of a number: after a digit of the integer part, right
// after the decimal point, in the fraction before a later non-zero digit,
// and a separator not followed by three digits.
bool number_layout_ok(const std::string &d, int p) {
  const CvMask &m = inx.mask;
  const int cap = m.capacity;
  const int int_end = m.decimal_pos >= 0 ? m.decimal_pos : cap;
  const char c = d[static_cast<std::size_t>(p)];
  if (m.cls[p] == MC_SEPARATOR) {
    if (c == ' ') return true;
    // Rejects "1,23", where fewer than three digits follow the separator.
    for (int k = 1; k <= 3; ++k)
      if (p + k >= cap || !is_digit(d[static_cast<std::size_t>(p + k)])) return false;
    return true;
  }
  if (c != ' ') return true;
  // Blanks before the number pass, but one directly after a digit, as in "1 2", does not.
  if (p < int_end) return !(p > 0 && is_digit(d[static_cast<std::size_t>(p - 1)]));
  // normalise_number has already put a zero here for a bare point where the mask permits it, so a
  // blank still present is an error.
  if (m.decimal_pos >= 0 && p == m.decimal_pos + 1) return false;
  // "1.5 2" is refused, while "1.5 0" passes because only a later digit from 1 to 9 counts.
  if (m.decimal_pos >= 0 && p > m.decimal_pos)
    for (int q = p + 1; q < cap; ++q)
      if (d[static_cast<std::size_t>(q)] >= '1' && d[static_cast<std::size_t>(q)] <= '9') return false;
  return true;
}

bool check_dates(const std::string &d, CheckResult *r) {
  const CvMask &m = inx.mask;
  // A century of -1 means the mask has none, and a month of 0 means no month was read.
  int century = -1, year = 0, month = 0, day = 0;
  bool have_day = false;
  for (int p = 0; p < m.capacity;) {
    const int cls = m.cls[p];
    if (cls == MC_CENTURY || cls == MC_YEAR || cls == MC_MONTH || cls == MC_DAY) {
      const int v = two_digits(d, p);
      if (cls == MC_CENTURY) century = v;
      else if (cls == MC_YEAR) year = v;
      else if (cls == MC_MONTH) {
        // Also keeps the index into the table of month lengths within range.
        if (v < 1 || v > 12) return fail(r, INX_ST_MONTH, "Invalid Month");
        month = v;
      } else {
        // Only zero can be refused here: the upper limit depends on month and year, which may
        // stand later in the mask.
        if (v == 0) return fail(r, INX_ST_DAY, "Invalid Day");
        day = v;
        have_day = true;
      }
      p += 2;
    } else if (cls == MC_MONTH_NAME) {
      int found = 0;
      for (int i = 0; i < 12 && !found; ++i)
        if (strncmpi(d.c_str() + p, inx.months[i], 3) == 0) found = i + 1;
      if (!found) return fail(r, INX_ST_MONTH, "Invalid Month");
      month = found;
      p += 3;
    } else {
      ++p;
    }
  }
  // Masks without date parts have nothing more to check.
  if (!m.date_parts) return true;
  // Without a century the year is one of the 1900s.
  const int full = (century < 0 ? 19 : century) * 100 + year;
  if (full == 0) return fail(r, INX_ST_YEAR, "Invalid Year");
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A year "00" without a century is 1900, divisible by 100 but not by 400, so 29 February is
  // refused. With century 20 it is 2000 and passes.
  const bool leap = (full % 4 == 0 && full % 100 != 0) || full % 400 == 0;
  if (have_day && month >= 1 && day > days[month - 1] + (month == 2 && leap ? 1 : 0))
    return fail(r, INX_ST_DAY, "Invalid Day");
  return true;
}

// The whole check on the unmasked shown text, which it normalises.
bool check_text(std::string &d, CheckResult *r) {
  // Formats without echo characters, so inx.shown holds the real text afterwards. Drawing formats
  // the entry again in its own mode.
  if (!format_entry(false)) {
    d = inx.shown;
    return fail(r, INX_ST_TOO_LONG, "Entry Too Long");
  }
  d = inx.shown;
  const CvMask &m = inx.mask;
  if (!m.capacity) return true;
  const bool number = inx.kind == INX_NUMERIC;
  // Has to come before the loop, whose layout rules expect leading zeros and a bare point to be
  // settled.
  if (number) normalise_number(d);
  for (int p = 0; p < m.capacity; ++p) {
    const int cls = m.cls[p];
    if (cls == MC_LITERAL) continue;
    // Stands before the skip of separators and decimals because the layout check covers them too.
    if (number && !number_layout_ok(d, p)) return fail(r, INX_ST_BLANK, "");
    if (cls == MC_DECIMAL || cls == MC_SEPARATOR) continue;
    if (!MASKblank_allowed(cls) && !is_alnum(d[static_cast<std::size_t>(p)])) return missing(r, d, p);
  }
  if (!check_dates(d, r)) return false;
  // Leading blanks can go only now, since the checks above index the text by mask position. A text
  // of blanks alone becomes empty, and trailing blanks stay.
  d.erase(0, d.find_first_not_of(' ') == std::string::npos ? d.size() : d.find_first_not_of(' '));
  return true;
}

bool is_term_key(const CvKey &k) {
  for (int i = 0; i < inx.term_count; ++i)
    if (inx.term[i].code == k.code && inx.term[i].mods == k.mods) return true;
  return false;
}

// i must be below the count. The move includes the terminating zero, so the text stays terminated.
void delete_at(int i) {
  std::memmove(inx.raw + i, inx.raw + i + 1, static_cast<std::size_t>(inx.count - i));
  --inx.count;
}

int text_width(const char *s, int n) {
  if (n <= 0) return 0;
  // Without a loaded font each character is taken as one cell wide.
  return inx.font ? XTextWidth(inx.font, s, n) : n * inx.cell_width;
}

// The caret's rectangle: x and width; false when it is not to be drawn.
bool caret_place(int *x, int *width) {
  if (!inx.caret_visible || inx.echo == ECHO_OFF || inx.kind == INX_MOUSE || !inx.display) return false;
  // Measures the text in the form the user sees, since echo characters can differ in width from
  // the typed ones.
  format_entry(inx.echo == ECHO_MASK);
  const int len = static_cast<int>(std::strlen(inx.shown));
  const int at = inx.caret_pos < len ? inx.caret_pos : len;
  // For right alignment rect[0] is the right edge, so the part from the caret onward is
  // subtracted. With no font, 10-pixel cells, an edge at 200 and two characters behind the caret,
  // x is 180.
  if (inx.right_aligned) *x = inx.rect[0] - text_width(inx.shown + at, len - at);
  else *x = inx.rect[0] + text_width(inx.shown, at);
  *width = at < len ? text_width(inx.shown + at, 1) : inx.cell_width / 2;
  if (*width < 1) *width = 1;
  // A caret starting beyond the window is not drawn.
  return *x < inx.win_width && inx.rect[1] < inx.win_height;
}

// Where the caret was last drawn, kept so that show_caret can remove it there even after the text
// has changed.
int caret_x = 0, caret_width = 0;

}  // namespace

// ---------------------------------------------------------------------------

bool format_entry(bool echo_masked) {
  inx.state = 0;
  // Must come before the formatters, which copy the typed characters as they stand.
  convert_case();
  // A capacity of 0 means no mask; numbers without one are also shown as typed.
  if (!inx.mask.capacity) return format_plain(echo_masked);
  if (inx.kind == INX_NUMERIC) return format_number(echo_masked);
  return format_masked(echo_masked);
}

// Judges c against the mask class under the caret, so the entry must have been formatted since the
// last change. The caller passes an unsigned char value, as isalpha requires.
bool char_allowed(int c) {
  const CvMask &m = inx.mask;
  const bool has_mask = m.capacity > 0;
  const int cls = has_mask && inx.caret_pos >= 0 && inx.caret_pos < m.capacity ? m.cls[inx.caret_pos] : 0;
  if (inx.kind == INX_TEXT) {
    // The test for zero is needed because strchr also finds the terminating zero.
    if (inx.txt_fmt == TXT_LOGICAL) return c && std::strchr("TtFf", c);
    if (inx.txt_fmt == TXT_YESNO) return c && std::strchr("YyNn", c);
    if (cls == MC_NONDIGIT) return !is_digit(static_cast<char>(c));
    if (cls == MC_ANY) return true;
  }
  if (inx.kind == INX_NUMERIC) {
    // Digits and separators pass wherever the caret is, because format_number decides their
    // position and reports an entry that does not fit.
    if (is_digit(static_cast<char>(c)) || c == inx.triad) return true;
    if (c == inx.decimal)
      return inx.num_fmt == NUM_REAL && !std::memchr(inx.raw, inx.decimal, static_cast<std::size_t>(inx.count));
    if (c == '-' || c == '+') {
      // A sign is accepted only while no digit, separator, decimal character or other sign has
      // been typed.
      for (int i = 0; i < inx.count; ++i) {
        char r = inx.raw[i];
        if (is_digit(r) || r == inx.triad || r == inx.decimal || r == '-' || r == '+') return false;
      }
      return true;
    }
    if (!has_mask) return false;
  }
  if (!has_mask) return true;
  if (inx.caret_pos < 0 || inx.caret_pos >= m.capacity) return false;
  // A blank is also let through on fixed positions.
  if (c == ' ') return MASKblank_allowed(cls) || cls == MC_LITERAL || cls == MC_DECIMAL || cls == MC_SEPARATOR;
  if (cls == MC_DECIMAL) return c == inx.decimal;
  if (is_digit(static_cast<char>(c))) return MASKtakes_digit(cls);
  if (std::isalpha(c)) return MASKtakes_letter(cls);
  return false;
}

// Overwrites at the caret and appends at the end: "abc" with the caret at 1 and an X becomes
// "aXc". Returns false when there is no room; whether c is permitted is left to the caller.
bool put_char(int c) {
  if (inx.caret_index >= inx.count) {
    if (inx.count >= CV_ENTRY_MAX || (inx.mask.capacity && inx.count >= inx.mask.capacity)) return false;
    inx.raw[inx.count++] = static_cast<char>(c);
    inx.raw[inx.count] = '\0';
  } else {
    inx.raw[inx.caret_index] = static_cast<char>(c);
  }
  ++inx.caret_index;
  return true;
}

// Returns 2 when the entry is finished, with the key in inx.ending, and 1 while it goes on.
int handle_key(std::uint32_t code, std::uint32_t mods) {
  const CvKey key{code, mods};
  if (is_term_key(key)) {
    const bool empty = inx.count == 0;
    // An empty entry ends without any check, and only where that is allowed. If a check fails, the
    // key goes on to be handled below like any other.
    if ((inx.allow_empty && empty) || (!empty && check_entry() && check_validation())) {
      inx.ending = key;
      return 2;
    }
  }

  switch (code) {
    case XK_BackSpace:
    case XK_Delete:
    case XK_Left:
    case XK_Right:
    case XK_Home:
    case XK_End: {
      bool moved = true;
      if (code == XK_BackSpace) {
        moved = inx.caret_index > 0;
        // The caret steps back first and then the character under it goes: "abc" with the caret at
        // 2 becomes "ac" with the caret at 1.
        if (moved) delete_at(--inx.caret_index);
      } else if (code == XK_Delete) {
        moved = inx.caret_index < inx.count;
        if (moved) delete_at(inx.caret_index);
      } else if (code == XK_Left) {
        moved = inx.caret_index > 0;
        if (moved) --inx.caret_index;
      } else if (code == XK_Right) {
        moved = inx.caret_index < inx.count;
        if (moved) ++inx.caret_index;
      } else {
        inx.caret_index = code == XK_Home ? 0 : inx.count;
      }
      if (!moved) inputx_bell();
      draw_entry();
      return 1;
    }
    default:
      break;
  }

  std::string chars;
  // For letters the case follows the shift modifier alone, whatever case the key code carries.
  if (code >= 32 && code <= 126) {
    char c = static_cast<char>(code);
    if (std::isalpha(static_cast<unsigned char>(c)))
      c = static_cast<char>((mods & CVK_SHIFT) ? std::toupper(static_cast<unsigned char>(c))
                                               : std::tolower(static_cast<unsigned char>(c)));
    chars.assign(1, c);
  } else {
    char name[CV_KEY_TEXT];
    // Other keys may yield several characters, which are then entered one by one.
    chars = CVget_vkey_str(&key, name);
  }
  if (chars.empty()) return 1;
  // Number entry takes the separator key for the decimal point: on many
  // keyboards the two swap places.
  if (inx.kind == INX_NUMERIC && chars.size() == 1 && chars[0] == inx.triad) chars[0] = inx.decimal;

  // char_allowed below reads the caret position this computes.
  format_entry(inx.echo == ECHO_MASK);
  // The test is skipped for a one-character field that needs no terminating key and is neither
  // logical nor yes/no, so such a field takes any key that yields text.
  const bool strict = (inx.kind == INX_TEXT && (inx.txt_fmt == TXT_LOGICAL || inx.txt_fmt == TXT_YESNO)) ||
                      inx.term_required || inx.length != 1;
  if (strict && (chars.size() > 1 || !char_allowed(static_cast<unsigned char>(chars[0])))) {
    inputx_bell();
    return 1;
  }

  for (char c : chars) {
    // At the end of a full entry the user has to press a terminating key. Overwriting inside the
    // text remains possible.
    if (inx.caret_index == inx.count && inx.term_required && inx.fill != -1) {
      inputx_bell();
      return 1;
    }
    if (put_char(static_cast<unsigned char>(c))) draw_entry();
    format_entry(inx.echo == ECHO_MASK);
    // A field without a required terminating key ends by itself once full. The fill test must come
    // first, because the checks show messages and would otherwise complain about each unfinished
    // entry.
    if (!inx.term_required && inx.length != 1 && inx.fill != -1 && check_entry() && check_validation()) {
      inx.ending = key;
      return 2;
    }
  }

  if (inx.term_required || inx.length != 1) return 1;
  // A one-character field without a terminating key takes this key.
  if (check_validation()) {
    inx.ending = key;
    return 2;
  }
  // A refused character is removed so that the next key starts with an empty field.
  inx.count = 0;
  inx.caret_index = 0;
  inx.raw[0] = '\0';
  draw_entry();
  return 1;
}

void draw_entry() {
  if (inx.echo == ECHO_OFF) {
    // Nothing is painted without echo, but the caret position and fill must still follow the
    // typing.
    format_entry(false);
    return;
  }
  format_entry(inx.echo == ECHO_MASK);
  if (!inx.display || !inx.pixmap) return;
  // The caret has to go before the text is repainted; removing it afterwards would mark the new
  // picture instead.
  show_caret(false);
  const int top = inx.rect[1];
  // One extra cell leaves room for the caret behind the last character.
  const int field_width = inx.rect[2] - inx.rect[0] + inx.cell_width;
  const int height = inx.line_height > 0 ? inx.line_height : 1;
  const int bg_x = inx.right_aligned ? inx.rect[0] - field_width : inx.rect[0];
  // Restoring the saved background wipes the old text, which transparent drawing would otherwise
  // leave visible.
  if (inx.background && field_width > 0)
    XCopyArea(inx.display, inx.background, inx.pixmap, inx.gc, 0, 0, static_cast<unsigned>(field_width),
              static_cast<unsigned>(height), bg_x, top);
  const int len = static_cast<int>(std::strlen(inx.shown));
  const int w = text_width(inx.shown, len);
  const int x = inx.right_aligned ? inx.rect[0] - w : inx.rect[0];
  if (bTransparentFill) XDrawString(inx.display, inx.pixmap, inx.gc, x, top + inx.ascent, inx.shown, len);
  else XDrawImageString(inx.display, inx.pixmap, inx.gc, x, top + inx.ascent, inx.shown, len);
  // Repaint the field and whatever the last text covered beyond it.
  int left = std::min(bg_x, x), right = std::max(bg_x + field_width, x + w);
  // A left-aligned field at 10 that is 80 wide and last showed 120 pixels of text is copied up to
  // 130, so the old tail disappears.
  if (inx.right_aligned) left = std::min(left, inx.rect[0] - inx.drawn_width);
  else right = std::max(right, inx.rect[0] + inx.drawn_width);
  if (right > left)
    XCopyArea(inx.display, inx.pixmap, inx.window, inx.gc, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(height), left, top);
  // Set after the copy, which still needs the previous width.
  inx.drawn_width = w;
  show_caret(true);
}

void draw_caret(int x, int y, int width) {
  if (!inx.display || !inx.caret_gc) return;
  const int h = inx.line_height > 0 ? inx.line_height : 1;
  // Window and pixmap get the same marks, so a repaint from the pixmap agrees with the recorded
  // caret state.
  for (Drawable d : {static_cast<Drawable>(inx.window), static_cast<Drawable>(inx.pixmap)}) {
    if (!d) continue;
    switch (inx.caret) {
      case CARET_UNDERLINE:
        // The last pixel is x + width - 1: a caret 8 wide at 20 covers 20 to 27.
        XDrawLine(inx.display, d, inx.caret_gc, x, y + h - 1, x + width - 1, y + h - 1);
        break;
      case CARET_VERTICAL:
        XDrawLine(inx.display, d, inx.caret_gc, x, y, x, y + h - 1);
        break;
      case CARET_SOLID:
      case CARET_GREY:
        XFillRectangle(inx.display, d, inx.caret_gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(h));
        break;
      case CARET_NONE:
        break;
      default:
        std::fprintf(stderr, "UNEXPECTED: %s\n", "draw_caret");
        return;
    }
  }
  XFlush(inx.display);
}

void show_caret(bool visible) {
  // Drawing toggles the caret, so a second call for the same state would undo the first.
  if (visible == inx.caret_shown) return;
  if (visible) {
    // The flag stays false when there is no place for a caret, so a later hide draws nothing.
    if (!caret_place(&caret_x, &caret_width)) return;
    draw_caret(caret_x, inx.rect[1], caret_width);
    inx.caret_shown = true;
  } else {
    // The same place it was drawn at: drawing it again removes it.
    draw_caret(caret_x, inx.rect[1], caret_width);
    inx.caret_shown = false;
  }
}

bool check_entry() {
  std::string d;
  CheckResult r;
  if (check_text(d, &r)) return true;
  // check_text reports through r, and the formatting inside it resets inx.state, so the state is
  // stored afterwards.
  inx.state = r.state;
  inputx_bell();
  if (inx.display) XFlush(inx.display);
  CVbeep(0, ("Invalid Entry Format\n" + r.reason).c_str());
  inputx_message_shown();
  return false;
}

std::string entry_text() {
  std::string d;
  CheckResult r;
  // The result is ignored on purpose: callers get the text as far as it was normalised, even when
  // it fails the check.
  check_text(d, &r);
  return d;
}

// Drops separators, blanks and literals, so "1,234.5" gives "1234.5" when the point is the decimal
// character.
std::string entry_number(const std::string &shown) {
  std::string out;
  for (char c : shown)
    if (is_digit(c) || c == inx.decimal || c == '-' || c == '+') out.push_back(c);
  return out;
}

bool check_validation() {
  // An expression that does not refer to the entry through "@@" is not evaluated here and counts
  // as passed.
  if (!inx.validation || !std::strstr(inx.validation, "@@")) return true;
  std::string value;
  bool number = false;
  switch (inx.kind) {
    case INX_TEXT:
      value = entry_text();
      break;
    case INX_NUMERIC:
      value = entry_number(entry_text());
      number = true;
      break;
    case INX_DATE: {
      char date[16];
      db_date(entry_text().c_str(), date);
      value = date;
      break;
    }
    default:
      std::fprintf(stderr, "UNEXPECTED: %s\n", "nType in translate_validation");
      return true;
  }
  if (number) {
    // The expression sees the number itself, whatever the decimal character.
    for (char &c : value)
      if (c == inx.decimal) c = '.';
  }
  // Any result other than 1 refuses the entry.
  if (CVevaluate_with_entry(inx.validation, value.c_str(), number) == 1) return true;
  CVbeep(0, "Invalid Entry Value");
  inputx_message_shown();
  return false;
}

// Writes eight characters, year, month and day, plus the terminating zero, so out needs nine
// bytes. "05-MAR-1998" in day, month, year order with a four-digit year gives "19980305".
void db_date(const char *shown, char *out) {
  std::string day = "00", month = "00", year = "0000";
  int parts[3];
  switch (inx.date_order) {
    case DATE_DMY: parts[0] = 'D', parts[1] = 'M', parts[2] = 'Y'; break;
    case DATE_MDY: parts[0] = 'M', parts[1] = 'D', parts[2] = 'Y'; break;
    case DATE_YMD: parts[0] = 'Y', parts[1] = 'M', parts[2] = 'D'; break;
    default:
      std::fprintf(stderr, "UNEXPECTED: %s\n", "db_date");
      std::memcpy(out, "00000000", 9);
      return;
  }
  const char *p = shown ? shown : "";
  auto skip_to = [&](bool letters) {
    while (*p && (letters ? !std::isalpha(static_cast<unsigned char>(*p)) : !is_digit(*p))) ++p;
  };
  auto take = [&](int n) {
    std::string s;
    // A text that ends early is filled up with blanks, which become zeros at the end.
    for (int i = 0; i < n && *p; ++i) s.push_back(*p++);
    while (static_cast<int>(s.size()) < n) s.push_back(' ');
    return s;
  };
  for (int part : parts) {
    if (part == 'M' && inx.month_fmt == MONTH_NAME) {
      skip_to(true);
      std::string name = take(3);
      // Month 13 stands for a name that matches none of the twelve.
      int found = 13;
      for (int i = 0; i < 12; ++i)
        if (strncmpi(name.c_str(), inx.months[i], 3) == 0) {
          found = i + 1;
          break;
        }
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02d", found);
      month = buf;
    } else if (part == 'M' || part == 'D') {
      skip_to(false);
      // A single digit followed by a non-digit gets a leading zero, so "5/" gives "05" and the "/"
      // is not taken into the number.
      std::string v = (*p && !is_digit(p[1])) ? '0' + take(1) : take(2);
      (part == 'M' ? month : day) = v;
    } else {
      skip_to(false);
      if (inx.year_fmt == YEAR_CCYY) {
        year = take(4);
      } else {
        // A two-digit year takes its century from the current date: "98" becomes "2098" when the
        // clock reads 2000 or later.
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        year = (local.tm_year + 1900 >= 2000 ? "20" : "19") + take(2);
      }
    }
  }
  std::string all = year + month + day;
  all.resize(8, '0');
  for (char &c : all)
    if (c == ' ') c = '0';
  std::memcpy(out, all.data(), 8);
  out[8] = '\0';
}

// Adds to the keys already in the table and does not reset the count.
void parse_term_keys(const char *list) {
  std::string s = list ? list : "";
  std::size_t at = 0;
  // After the last name at becomes one more than the length, which ends the loop even for an empty
  // list.
  while (at <= s.size()) {
    std::size_t cut = s.find(',', at);
    if (cut == std::string::npos) cut = s.size();
    std::string name = s.substr(at, cut - at);
    at = cut + 1;
    std::size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
    if (b == std::string::npos) {
      // Nothing between two commas is skipped, while blanks alone mean the blank key.
      if (name.empty()) continue;
      name = " ";   // the blank key itself
    } else {
      name = name.substr(b, e - b + 1);
    }
    // The names that no longer fit are dropped, and those stored before them stay in force.
    if (inx.term_count >= INX_TERM_KEYS) {
      inx.state = INX_ST_TABLE;
      CVbeep(0, "Table full: term_key table");
      inputx_message_shown();
      return;
    }
    CvKey k;
    CVget_str_vkey(name.c_str(), &k);
    inx.term[inx.term_count++] = k;
  }
}
