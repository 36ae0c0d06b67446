// Input masks and picture formats.
#include "text/inputmask.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

SmoTxHost smotx_host = {nullptr, nullptr};
unsigned char WyseBeepEnabled = 1;


namespace {

// ORDER: the picture characters.
const char PICTURE_CHARS[] = "9AXDMYB!";

// The allocator of masks and buffers takes 16-bit sizes.
constexpr std::size_t SMOTX_ALLOC_MAX = 0xffff;
void *zalloc(std::size_t n) { return n == 0 || n > SMOTX_ALLOC_MAX ? nullptr : std::calloc(1, n); }

int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }
bool is_letter(int c) { return c < 256 && std::isalpha(static_cast<unsigned char>(c)); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool editable_word(unsigned short w) {
  if (w & (SMOTX_LITERAL | SMOTX_SEPARATOR)) return false;
  int c = upper(w & 0xff);
  return c && std::strchr(PICTURE_CHARS, c);
}

int positions(const WyseEdit *ed) { return ed->mask ? ed->fmt.mask_positions : 0; }
bool editable(const WyseEdit *ed, int p) { return p >= 0 && p < positions(ed) && editable_word(ed->mask[p]); }
bool separator(const WyseEdit *ed, int p) { return p >= 0 && p < positions(ed) && (ed->mask[p] & SMOTX_SEPARATOR); }
char placeholder(const WyseEdit *ed) { return (ed->fmt.behaviour & WYSE_B_PLACEHOLDER) ? '_' : ' '; }

// Characters of the display text, read and written in place.
char get(const WyseEdit *ed, int p) {
  return p >= 0 && static_cast<unsigned>(p) < ed->text.used && ed->text.data ? ed->text.data[p] : '\0';
}
void put(WyseEdit *ed, int p, char c) {
  if (p >= 0 && static_cast<unsigned>(p) < ed->text.used && ed->text.data) ed->text.data[p] = c;
}
void set_empty(WyseEdit *ed, int p, bool empty) {
  if (p < 0 || p >= positions(ed)) return;
  if (empty)
    ed->mask[p] |= SMOTX_EMPTY;
  else
    ed->mask[p] &= static_cast<unsigned short>(~SMOTX_EMPTY);
}
bool is_empty(const WyseEdit *ed, int p) { return ed->mask[p] & SMOTX_EMPTY; }

void set_caret(WyseEdit *ed, int p) { WyseSend(ed, WYSE_SET_CARET, 0, p); }
void redraw(WyseEdit *ed) { WyseSend(ed, WYSE_REDRAW, 1, 0); }

void beep() {
  if (WyseBeepEnabled && smotx_host.beep) smotx_host.beep();
}

void raise(WyseEdit *ed, int a, int pa, int b, int pb) {
  if ((ed->fmt.behaviour & WYSE_B_RUNTIME) && smotx_host.event) smotx_host.event(ed->fmt.owner, a, pa, b, pb);
}
void enter_event(WyseEdit *ed) { raise(ed, 8003, 29, 8046, 4); }

void full_field(WyseEdit *ed) {
  if (ed->fmt.behaviour & WYSE_B_FULL_EVENT) raise(ed, 8023, 33, 8056, 5);
  if (ed->fmt.behaviour & WYSE_B_FULL_BEEP) beep();
}

bool enter_wanted(const WyseEdit *ed) {
  unsigned b = ed->fmt.behaviour;
  return (b & WYSE_B_RUNTIME) && (b & WYSE_B_ENTER_EVENT) && !(b & WYSE_B_NO_ENTER);
}

// The first editable position after p (forward) or before p (backward);
// none: the number of positions (forward) or 0 (backward); a result of 0
// that is not editable becomes the first editable position from the start.
int editable_search(const WyseEdit *ed, int p, bool forward) {
  int n = positions(ed), r;
  if (forward) {
    for (r = p + 1; r < n && !editable(ed, r); ++r) {
    }
  } else {
    for (r = p - 1; r > 0 && !editable(ed, r); --r) {
    }
    if (r < 0) r = 0;
  }
  if (r == 0 && !editable(ed, 0))
    for (r = 0; r < n && !editable(ed, r); ++r) {
    }
  return r;
}

// The editable position strictly before p, or -1.
int prev_editable(const WyseEdit *ed, int p) {
  for (int r = p - 1; r >= 0; --r)
    if (editable(ed, r)) return r;
  return -1;
}

// p itself when it is the limit or a filled editable position (showing
// no placeholder); else the next such position that way, or the limit.
bool on_sign(const WyseEdit *ed, int p);
int filled_search(const WyseEdit *ed, int p, bool forward, int limit) {
  char ph = placeholder(ed);
  for (;; p += forward ? 1 : -1) {
    if (p == limit) return p;
    if (p < 0 || p > positions(ed)) return limit;
    // The currency sign is shown over editable positions, but is no entry.
    if (editable(ed, p) && get(ed, p) != ph && !on_sign(ed, p)) return p;
  }
}

int decimal_position(const WyseEdit *ed) {
  for (int p = 0; p < positions(ed); ++p)
    if (!editable(ed, p) && !separator(ed, p) && (ed->mask[p] & 0xff) == static_cast<unsigned char>(ed->decimal))
      return p;
  return -1;
}

void zero_fill(WyseEdit *ed) {
  int n = positions(ed);
  if (n == 0) return;
  int d = decimal_position(ed);
  int start = (d >= 0 ? d : n) - 1;
  if (start < 0) start = 0;
  char ph = placeholder(ed);
  for (int p = start; p < n; ++p) {
    if (p == d) {
      set_empty(ed, p, false);
      put(ed, p, ed->decimal);
    } else if (editable(ed, p) && get(ed, p) == ph) {
      put(ed, p, '0');
      set_empty(ed, p, false);
    }
  }
}

// ---- The currency sign: the symbol and a space, directly left of the
// number. Both positions stay marked empty: they are no part of it.

bool is_currency(const WyseEdit *ed) { return ed->fmt.input_style == SMOTX_CURRENCY; }

// The symbol's position, or -1 when the field shows none.
int sign_position(const WyseEdit *ed) {
  if (!is_currency(ed)) return -1;
  for (int p = 0; p + 1 < positions(ed); ++p)
    if ((editable(ed, p) || separator(ed, p)) && get(ed, p) == ed->currency) return p;
  return -1;
}
bool on_sign(const WyseEdit *ed, int p) {
  int s = sign_position(ed);
  return s >= 0 && (p == s || p == s + 1);
}

// The first editable position that holds part of the number (flag filled),
// or the number of positions.
int number_start(const WyseEdit *ed) {
  for (int p = 0; p < positions(ed); ++p)
    if (editable(ed, p) && !is_empty(ed, p) && !on_sign(ed, p)) return p;
  return positions(ed);
}

// Shows the sign at s (symbol) and s + 1 (space).
void put_sign(WyseEdit *ed, int s) {
  put(ed, s, ed->currency);
  put(ed, s + 1, ' ');
  set_empty(ed, s, true);
  set_empty(ed, s + 1, true);
}

// A position the sign leaves: an empty editable position, a separator
// position keeping its separator.
void vacate(WyseEdit *ed, int p) {
  put(ed, p, separator(ed, p) ? ed->thousands : placeholder(ed));
  set_empty(ed, p, true);
}

// Places the sign at the third and second positions before the decimal
// character (or the end), clamped to the first position.
void place_sign(WyseEdit *ed) {
  int d = decimal_position(ed);
  int s = (d >= 0 ? d : positions(ed)) - 3;
  if (s < 0) s = 0;
  if (s + 1 < positions(ed)) put_sign(ed, s);
}

// One step of the sign; false when it cannot go that way.
bool sign_step(WyseEdit *ed, int s, bool left) {
  if (left ? s <= 0 : s + 2 >= positions(ed)) return false;
  if (left) {
    put_sign(ed, s - 1);
    vacate(ed, s + 1);
  } else {
    put_sign(ed, s + 1);
    vacate(ed, s);
  }
  return true;
}

// Moves the sign one place left (the number grows) or right (it shrinks).
// A sign whose space would stand before a separator goes one more step, so
// that it stays directly left of where the number starts. Returns the steps
// taken: 0 when the move is refused (left, while the number is only its
// "0"), -1 when it is impossible.
int move_sign(WyseEdit *ed, bool left) {
  int s = sign_position(ed);
  if (s < 0) return -1;
  if (left && get(ed, s + 2) == '0') return 0;
  if (!sign_step(ed, s, left)) return -1;
  s += left ? -1 : 1;
  if (!separator(ed, s + 2)) return 1;
  if (sign_step(ed, s, left)) return 2;
  sign_step(ed, s, !left);   // the first step is undone
  return -1;
}

// Separators show once the number reaches them.
void show_separators(WyseEdit *ed) {
  int n = positions(ed), f = number_start(ed);
  for (int p = 0; p < n; ++p) {
    if (!separator(ed, p) || on_sign(ed, p)) continue;
    bool reached = p > f && f < n;
    put(ed, p, reached ? ed->thousands : placeholder(ed));
    set_empty(ed, p, !reached);
  }
}

// Validators of the input styles.
int v_alpha(WyseEdit *, int *c) { return is_letter(*c) || *c == ' '; }
int v_alnum(WyseEdit *, int *c) { return is_letter(*c) || is_digit(*c) || *c == ' '; }
int v_logical(WyseEdit *ed, int *c) { return *c == upper(ed->true_char) || *c == upper(ed->false_char) ||
                                             *c == ed->true_char || *c == ed->false_char; }
int v_numeric(WyseEdit *ed, int *c) { return is_digit(*c) || *c == '+' || *c == '-' || *c == ed->decimal; }

struct MaskToFunc {
  int type;
  unsigned flags;
  SmoTxValidator validator;
};
// ORDER: the input styles, then the three case modes.
const MaskToFunc MASK_TO_FUNC[] = {
    {SMOTX_STANDARD, 0, nullptr},
    {SMOTX_ALPHABETIC, SMOTX_F_ALPHA, v_alpha},
    {SMOTX_ALPHANUMERIC, SMOTX_F_ALNUM, v_alnum},
    {SMOTX_CURRENCY, SMOTX_F_MASK | SMOTX_F_NUMERIC, nullptr},
    {SMOTX_FINANCIAL, SMOTX_F_MASK | SMOTX_F_NUMERIC, nullptr},
    {SMOTX_FIXED, SMOTX_F_MASK | SMOTX_F_NUMERIC, nullptr},
    {SMOTX_LOGICAL, SMOTX_F_UPPER | SMOTX_F_LOGICAL, v_logical},
    {SMOTX_NUMERIC, SMOTX_F_NUMERIC, v_numeric},
    {SMOTX_PICTURE, SMOTX_F_MASK, nullptr},
    {SMOTX_CASE_NONE, 0, nullptr},
    {SMOTX_CASE_UPPER, SMOTX_F_UPPER, nullptr},
    {SMOTX_CASE_LOWER, SMOTX_F_LOWER, nullptr},
};

// The characters of the run of D or M positions around p, read through the
// control's selection as the control offers them.
std::string run_text(WyseEdit *ed, int p, int *index) {
  int c = upper(ed->mask[p] & 0xff);
  int a = p, b = p;
  while (a > 0 && editable(ed, a - 1) && upper(ed->mask[a - 1] & 0xff) == c) --a;
  while (b + 1 < positions(ed) && editable(ed, b + 1) && upper(ed->mask[b + 1] & 0xff) == c) ++b;
  *index = p - a;
  char buffer[6] = "";
  int caret = ed->caret;
  WyseSend(ed, WYSE_SET_SELECTION, 0, a | ((b + 1) << 16));
  WyseSend(ed, WYSE_GET_SELECTION, sizeof buffer, reinterpret_cast<long>(buffer));
  WyseSend(ed, WYSE_SET_SELECTION, 0, caret | (caret << 16));
  WyseSend(ed, WYSE_SET_CARET, 0, caret);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// The picture character of position p accepts c (possibly changed).
bool picture_accepts(WyseEdit *ed, int p, int *c) {
  int pc = upper(ed->mask[p] & 0xff);
  switch (pc) {
    case '9':
    case 'Y':
      return is_digit(*c);
    case 'A':
      return is_letter(*c) || *c == ' ';
    case 'X':
      return is_letter(*c) || is_digit(*c) || *c == ' ';
    case 'B':
      return *c > 0 && *c < 256;
    case '!':
      if (*c <= 0 || *c >= 256) return false;
      *c = upper(*c);
      return true;
    case 'D':
    case 'M': {
      int i;
      std::string run = run_text(ed, p, &i);
      auto at = [&](int k) { return k < static_cast<int>(run.size()) ? run[static_cast<std::size_t>(k)] : '\0'; };
      char ph = placeholder(ed);
      if (pc == 'D') {
        if (i == 0) return *c >= '0' && *c <= '3';
        if (i == 1) return is_digit(*c) && !(at(0) == '3' && *c > '1');
        return true;
      }
      if (i == 0) {
        char second = at(1);
        bool second_empty = second == ph || second == '\0' || is_empty(ed, p + 1);
        return *c == '0' || (*c == '1' && (second_empty || (second >= '0' && second <= '2')));
      }
      if (i == 1) return is_digit(*c) && !(at(0) == '1' && *c > '2');
      return true;
    }
  }
  return false;
}

bool all_filled(const WyseEdit *ed) {
  for (int p = 0; p < positions(ed); ++p)
    if (editable(ed, p) && is_empty(ed, p)) return false;
  return true;
}

// Overwrites the position under the caret, as picture entry does.
bool overwrite(WyseEdit *ed, int c) {
  int p = ed->caret;
  if (!picture_accepts(ed, p, &c)) {
    beep();
    return false;
  }
  set_empty(ed, p, false);
  WyseSend(ed, WYSE_CHAR, static_cast<unsigned>(c & 0xff), 0);
  if (ed->caret < positions(ed) && !editable(ed, ed->caret)) set_caret(ed, editable_search(ed, ed->caret, true));
  return true;
}

void picture_entry(WyseEdit *ed, int c) {
  int n = positions(ed);
  if (ed->caret < n && !editable(ed, ed->caret)) set_caret(ed, editable_search(ed, ed->caret, true));
  if (ed->caret >= n) {
    if (all_filled(ed) && c != SMOTX_KEY_RETURN) full_field(ed);
    return;
  }
  if (c == SMOTX_KEY_RETURN) return;
  if (!overwrite(ed, c)) return;
  if (enter_wanted(ed) && all_filled(ed)) enter_event(ed);
}

void numeric_entry(WyseEdit *ed, int c) {
  int n = positions(ed);
  if (ed->caret < n) {
    set_caret(ed, filled_search(ed, ed->caret, true, n));
  } else {
    bool room = false;
    for (int p = 0; p < n && !room; ++p) room = editable(ed, p) && (is_empty(ed, p) || get(ed, p) == '0');
    if (!room) {
      if (c != SMOTX_KEY_RETURN) full_field(ed);
      return;
    }
  }
  if (c == SMOTX_KEY_RETURN) return;
  if (ed->caret < n) {
    if (overwrite(ed, c)) show_separators(ed);
  } else {
    // Calculator entry: the number moves left and the digit comes in at
    // the right; the currency sign makes room first.
    int moved = 0;
    if (is_currency(ed)) {
      moved = move_sign(ed, true);
      if (moved < 0) {
        full_field(ed);
        return;
      }
    }
    int last = prev_editable(ed, n);
    if (last < 0 || !picture_accepts(ed, last, &c)) {
      // Back as many steps as it took.
      for (int i = 0; i < moved; ++i) sign_step(ed, sign_position(ed), false);
      beep();
      return;
    }
    int p = number_start(ed);
    while (p < n && get(ed, p) == '0') ++p;
    if (p == 0) return;
    int q = prev_editable(ed, p);
    if (q < 0) return;
    for (int k = q + 1; k < p; ++k)
      if (separator(ed, k)) {
        put(ed, k, ed->thousands);
        set_empty(ed, k, false);
      }
    set_empty(ed, q, false);
    int from = q;
    for (int to = editable_search(ed, from, true); to < n; to = editable_search(ed, to, true)) {
      put(ed, from, get(ed, to));
      set_empty(ed, from, false);
      from = to;
    }
    put(ed, last, static_cast<char>(c));
    set_empty(ed, last, false);
    show_separators(ed);
    set_caret(ed, n);
    redraw(ed);
  }
  if (enter_wanted(ed) && all_filled(ed)) enter_event(ed);
}

void format_entry(WyseEdit *ed, int c, char *) {
  if (ed->format_flags & SMOTX_F_UPPER) c = upper(c);
  if (ed->format_flags & SMOTX_F_LOWER) c = std::tolower(static_cast<unsigned char>(c));
  if (ed->validator && !ed->validator(ed, &c)) {
    beep();
    return;
  }
  int len = static_cast<int>(ed->text.used);
  if (ed->format_flags & SMOTX_F_NUMERIC) {
    for (int p = ed->caret; p < len; ++p)
      if (get(ed, p) == '+' || get(ed, p) == '-') {
        set_caret(ed, p + 1);
        break;
      }
  }
  // Read after the message: the control may have moved its text.
  const char *text = ed->text.data ? ed->text.data : "";
  len = static_cast<int>(ed->text.used);
  int m = ed->fmt.max_length;
  bool limited = (ed->format_flags & SMOTX_F_MAXLEN) && m > 0;
  if (limited && len >= m && ((ed->flags & 1) || ed->caret >= len)) {
    full_field(ed);
    return;
  }
  if (ed->fmt.input_style == SMOTX_NUMERIC) {
    int signs = 0, decimals = 0;
    for (int p = 0; p < len; ++p) {
      signs += text[p] == '+' || text[p] == '-';
      decimals += text[p] == ed->decimal;
    }
    if (((c == '+' || c == '-') && ed->caret != 0 && signs == 1) || (c == ed->decimal && decimals == 1)) {
      beep();
      return;
    }
  }
  WyseSend(ed, WYSE_CHAR, static_cast<unsigned>(c & 0xff), 0);
  if (limited && enter_wanted(ed) && static_cast<int>(ed->text.used) >= m) enter_event(ed);
}

void align(WyseEdit *ed) { WyseSend(ed, WYSE_SET_ALIGN, 0, ed->fmt.input_style == SMOTX_PICTURE ? 0 : 2); }

}  // namespace

int SmoTx_IsCharReserved(int c) { return is_digit(c) || (c > 0 && c < 256 && std::strchr(PICTURE_CHARS, upper(c))); }

int SmoTx_DisplayToPicture(WyseEdit *ed, const char *picture, unsigned short *out) {
  int n = 0;
  bool numeric_sep = ed->fmt.input_style == SMOTX_CURRENCY || ed->fmt.input_style == SMOTX_FINANCIAL;
  for (const char *p = picture; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      if (!p[1]) {
        out[n] = 0;
        return 1;
      }
      out[n++] = static_cast<unsigned short>(static_cast<unsigned char>(*++p) | SMOTX_LITERAL);
    } else if (numeric_sep && c == static_cast<unsigned char>(ed->thousands)) {
      out[n++] = static_cast<unsigned short>(c | SMOTX_SEPARATOR);
    } else {
      out[n++] = c;
    }
  }
  out[n] = 0;
  return 0;
}

void SmoTx_PictureToDisplay(WyseEdit *ed, const unsigned short *words, char *out, int display) {
  int n = 0;
  for (; *words; ++words) {
    unsigned short w = *words;
    char c = static_cast<char>(w & 0xff);
    if (display) {
      out[n++] = (w & SMOTX_LITERAL) ? c : (editable_word(w) || (w & SMOTX_SEPARATOR)) ? placeholder(ed) : c;
    } else {
      if (w & SMOTX_LITERAL) out[n++] = '\\';
      out[n++] = c;
    }
  }
  out[n] = '\0';
}

void SmoTx_PictureToMask(void *, const unsigned short *words, char *out) {
  int n = 0;
  for (; *words; ++words) out[n++] = static_cast<char>(*words & 0xff);
  out[n] = '\0';
}

void SmoTx_SetDefPicture(WyseEdit *ed, int format, char *out) {
  const char *base = format == SMOTX_CURRENCY    ? "999,999,999,999,999"
                     : format == SMOTX_FINANCIAL ? "9,999,999,999,999"
                     : format == SMOTX_FIXED     ? "9999999999999"
                                                 : "";
  std::string s = base;
  for (char &c : s)
    if (c == ',') c = ed->thousands;
  if (*base && ed->fmt.decimals > 0) {
    s += ed->decimal;
    s.append(std::min<int>(ed->fmt.decimals, 13), '9');
  }
  if (ed->fmt.max_length > 0 && ed->fmt.max_length < s.size()) s = s.substr(s.size() - ed->fmt.max_length);
  std::snprintf(out, 64, "%s", s.c_str());
}

void SmoTx_ClearMask(WyseEdit *ed) {
  std::free(ed->mask);
  std::free(ed->scratch);
  ed->mask = nullptr;
  ed->scratch = nullptr;
  ed->fmt.mask_bytes = 0;
  ed->fmt.mask_positions = 0;
  ed->format_flags &= ~0xFFFu;
  WyseSend(ed, WYSE_SET_SELECTION, 0, 0 | (0xFFFFL << 16));
  WyseSend(ed, WYSE_DELETE, 0, 0);
}

void SmoTx_AdjustMask(WyseEdit *ed) {
  for (int p = 0; p < positions(ed); ++p)
    if (editable(ed, p) || separator(ed, p)) set_empty(ed, p, true);
}

int SmoTx_SetInputMask(WyseEdit *ed, const char *picture, int clear) {
  if (!picture || !*picture) {
    if (clear && ed->mask) SmoTx_ClearMask(ed);
    return 1;
  }
  std::size_t len = std::strlen(picture);
  // Everything is allocated before the old mask goes: a field that cannot
  // have the new mask keeps its old one and its text.
  auto *words = static_cast<unsigned short *>(zalloc(2 * len + 2));
  char *display = static_cast<char *>(zalloc(len + 1));
  if (!words || !display) {
    std::free(words);
    std::free(display);
    return 0;
  }
  if (clear && ed->mask) SmoTx_ClearMask(ed);
  std::free(ed->mask);
  std::free(ed->scratch);
  WyseSend(ed, WYSE_INSERT_MODE, 0, 0);
  ed->mask = words;
  ed->scratch = display;
  SmoTx_DisplayToPicture(ed, picture, words);
  int n = 0;
  while (words[n]) ++n;
  ed->fmt.mask_positions = static_cast<short>(n);
  ed->fmt.mask_bytes = static_cast<short>(2 * n + 2);
  SmoTx_PictureToDisplay(ed, words, display, 1);
  WyseSend(ed, WYSE_SET_TEXT, static_cast<unsigned>(n), reinterpret_cast<long>(display));
  WyseSend(ed, WYSE_FOCUS_LOST, 0, 0);
  ed->fmt.picture_mode = ed->fmt.input_style == SMOTX_PICTURE;
  align(ed);
  return 1;
}

void SmoTx_SetInputFormat(WyseEdit *ed, int type, int apply) {
  if (type < 0 || type > SMOTX_CASE_LOWER) return;
  if (type <= SMOTX_PICTURE)
    ed->format_flags &= ~(0xFFFu | SMOTX_F_MAXLEN);
  else
    ed->format_flags &= ~(0xF000u | SMOTX_F_MAXLEN);
  if (ed->fmt.max_length) ed->format_flags |= SMOTX_F_MAXLEN;
  ed->validator = nullptr;
  const MaskToFunc &row = MASK_TO_FUNC[type];
  ed->format_flags |= row.flags;
  ed->validator = row.validator;
  if (!apply) return;
  switch (type) {
    case SMOTX_CURRENCY:
      SmoTx_AdjustMask(ed);
      place_sign(ed);
      SmoTx_AdjustMask(ed);
      zero_fill(ed);
      show_separators(ed);
      WyseSend(ed, WYSE_SET_ALIGN, 0, 2);
      break;
    case SMOTX_FINANCIAL:
    case SMOTX_FIXED:
      SmoTx_AdjustMask(ed);
      zero_fill(ed);
      show_separators(ed);
      WyseSend(ed, WYSE_SET_ALIGN, 0, 2);
      break;
    case SMOTX_LOGICAL:
      // The length is limited like any other maximum, or a second
      // character would be taken.
      ed->fmt.max_length = 1;
      ed->format_flags |= SMOTX_F_MAXLEN;
      break;
    case SMOTX_NUMERIC:
      WyseSend(ed, WYSE_SET_ALIGN, 0, 2);
      break;
    case SMOTX_PICTURE:
      if (ed->mask) SmoTx_AdjustMask(ed);
      break;
  }
}

int SmoTx_ResetInputMask(WyseEdit *ed) {
  int style = ed->fmt.input_style;
  if (style == SMOTX_PICTURE && !ed->mask) return 0;
  std::string picture;
  if (style == SMOTX_PICTURE) {
    // Sized by the picture: every position may carry an escape.
    picture.resize(2 * static_cast<std::size_t>(positions(ed)) + 1);
    SmoTx_PictureToDisplay(ed, ed->mask, picture.data(), 0);
    picture.resize(std::strlen(picture.c_str()));
  } else {
    char def[64];
    SmoTx_SetDefPicture(ed, style, def);
    picture = def;
  }
  if (!SmoTx_SetInputMask(ed, picture.c_str(), 1)) return 0;
  SmoTx_SetInputFormat(ed, style, 1);
  return 1;
}

int SmoTx_RestoreInputMask(WyseEdit *ed, const unsigned short *stored, std::size_t stored_words,
                           unsigned short *out) {
  WyseSend(ed, WYSE_INSERT_MODE, 0, 0);
  // A stored mask need not end with its 0 word: it ends with its size.
  std::size_t n = 0;
  while (n < stored_words && n < 0x7FFF && stored[n]) {
    out[n] = stored[n];
    ++n;
  }
  out[n] = 0;
  ed->fmt.mask_positions = static_cast<short>(n);
  ed->fmt.mask_bytes = static_cast<short>(2 * n + 2);
  ed->fmt.picture_mode = ed->fmt.input_style == SMOTX_PICTURE;
  align(ed);
  return 1;
}

int SmoTx_FormatChar(WyseEdit *ed, int c, char *text) {
  if (c == SMOTX_KEY_BACKSPACE) return 1;
  if (ed->mask && (ed->format_flags & SMOTX_F_MASK)) {
    if (ed->fmt.input_style == SMOTX_PICTURE)
      picture_entry(ed, c);
    else
      numeric_entry(ed, c);
  } else {
    format_entry(ed, c, text);
  }
  return 1;
}

int SmoTx_FormatKey(WyseEdit *ed, int keysym) {
  if (!ed->mask) return 0;
  switch (keysym) {
    case SMOTX_KEY_BACKSPACE:
      SmoTx_Delete(ed, (ed->format_flags & SMOTX_F_NUMERIC) != 0);
      return 1;
    case SMOTX_KEY_LEFT:
      set_caret(ed, editable_search(ed, ed->caret, false));
      return 1;
    case SMOTX_KEY_RIGHT:
      set_caret(ed, editable_search(ed, ed->caret, true));
      return 1;
    case SMOTX_KEY_INSERT:
    case SMOTX_KEY_SHIFT_L:
    case SMOTX_KEY_CONTROL_L:
      return 0;
    case SMOTX_KEY_DELETE:
      SmoTx_Delete(ed, 1);
      return 1;
    default:
      if (ed->sel_start != ed->sel_end && ed->sel_start != 0xFFFF) SmoTx_Delete(ed, 1);
      return 0;
  }
}

int SmoTx_Delete(WyseEdit *ed, int forward) {
  int n = positions(ed);
  bool selection = ed->sel_start != 0xFFFF && ed->sel_start != ed->sel_end;
  int a, b;
  if (selection) {
    a = ed->sel_start;
    b = editable_search(ed, ed->sel_end, false);
  } else if (forward) {
    a = b = ed->caret;
  } else {
    if (ed->caret == 0) return 0;
    a = b = editable_search(ed, ed->caret, false);
  }
  int caret = ed->caret;
  WyseSend(ed, WYSE_SET_SELECTION, 0, a | (a << 16));
  set_caret(ed, a);
  char ph = placeholder(ed);
  if (ed->fmt.input_style == SMOTX_PICTURE || !(ed->format_flags & SMOTX_F_NUMERIC)) {
    for (int p = a; p <= b && p < n; ++p)
      if (editable(ed, p) && get(ed, p) != ph) {
        put(ed, p, ph);
        set_empty(ed, p, true);
        redraw(ed);
      }
    return 1;
  }
  // Numeric: the number stays right-aligned.
  int d = decimal_position(ed);
  int f = number_start(ed);
  while (f < n && (get(ed, f) == '0' || f == d)) ++f;
  int from, to;
  if (selection) {
    from = std::max(a, f);
    to = b;
  } else {
    if (caret <= f || !editable(ed, caret - 1)) return 1;
    from = to = caret - 1;
  }
  if (separator(ed, from)) from = from - 1;
  const int units = prev_editable(ed, d >= 0 ? d : n);
  int freed_left_of_units = 0;
  for (int r = from; r <= to && r < n; ++r) {
    if (!editable(ed, r)) continue;
    int left = number_start(ed);
    if (left > r) continue;
    // Every character from the number's start to r moves one editable
    // position to the right.
    int dst = r;
    for (int src = prev_editable(ed, dst); src >= left; src = prev_editable(ed, src)) {
      put(ed, dst, get(ed, src));
      dst = src;
    }
    put(ed, dst, ph);
    set_empty(ed, dst, true);
    if (dst < units) ++freed_left_of_units;
    for (int p = dst + 1; p < n && !editable(ed, p); ++p)
      if (!separator(ed, p) && p != d) put(ed, p, ph);
  }
  // The sign follows the number's left end back to the right.
  if (is_currency(ed))
    for (int i = 0; i < freed_left_of_units; ++i) move_sign(ed, false);
  zero_fill(ed);
  show_separators(ed);
  redraw(ed);
  if (selection) set_caret(ed, std::min(to + 1, n));
  return 1;
}
