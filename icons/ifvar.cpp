// If and Variable icons, and the run-window services kept with them.
#include "icons/ifvar.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/flowicons.h"
#include "core/param.h"
#include "core/report.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "icons/areas.h"
#include "icons/shr_expr.h"
#include "icons/vartrans.h"
#include "lib/cvstr.h"

namespace {

// Word ids of the If icon's comparison (slot 1) and kind (slot 3), and the
// Variable icon's clear-all word.
enum Verb : int {
  VERB_TEXT = 115,
  VERB_CLEAR_ALL = 117,
  VERB_NUMBERS = 192,
  VERB_POINT_IN_RECT = 217,
  VERB_STRING = 243,
  VERB_EQUAL = 293,
  VERB_NOT_EQUAL = 294,
  VERB_LESS = 295,
  VERB_GREATER = 296,
};

// SHR_FNum2Buf's digit limit for stored numbers: 15 significant digits and
// no exponent; anything larger is stored as "0".
constexpr int NUMBER_DIGITS = 33;

// The text a number is stored as. Whole numbers of at most 15 digits are
// their digits whatever the rest of the rule says, and counters are what
// Variable icons compute most: they skip the general formatting.
const char *number_text(double v, char *buffer) {
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    *std::to_chars(buffer, buffer + NUMBER_DIGITS, static_cast<long long>(v)).ptr = '\0';
    return buffer;
  }
  return SHR_FNum2Buf(v, buffer, NUMBER_DIGITS);
}

// A real icon: not one of the special handles (none, end, the run-only mark).
bool is_icon(IcoHandle h) { return h >= 0x10000; }

// ---------------------------------------------------------------------------
// Pattern matching.

unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

bool same(char a, char b, bool exact) {
  const auto x = static_cast<unsigned char>(a), y = static_cast<unsigned char>(b);
  return exact ? x == y : upper(x) == upper(y);
}

// The n bytes of the literal stand at t (which may be shorter).
bool equal_n(const char *t, const char *literal, std::size_t n, bool exact) {
  for (std::size_t i = 0; i < n; ++i)
    if (!t[i] || !same(t[i], literal[i], exact)) return false;
  return true;
}

bool lead(char c) { return SHR_is_lead(static_cast<unsigned char>(c)); }

// The first place from t where the n bytes of the stretch follow, or null.
// Matching case-insensitively the search gives up at a double-byte
// character; matching exactly, at a first byte found as the second half of
// one.
const char *search(const char *t, const char *end, const char *stretch, std::size_t n, bool exact) {
  bool second_half = false;
  for (const char *q = t;; ++q) {
    if (static_cast<std::size_t>(end - q) < n) return nullptr;
    if (n == 0) return q;
    if (same(*q, stretch[0], exact)) {
      if (exact && second_half) return nullptr;
      if (equal_n(q, stretch, n, exact)) return q;
    }
    if (!exact && lead(*q)) return nullptr;
    second_half = !second_half && lead(*q);
  }
}

// `at` falls on the second byte of a double-byte character counted from t.
bool splits_character(const char *t, const char *at) {
  const char *q = t;
  while (q < at) q += lead(*q) && q[1] ? 2 : 1;
  return q != at;
}

int match(const char *p, const char *text) {
  const char *t = text;
  const char *const end = text + std::strlen(text);
  bool exact = false;
  for (;;) {
    const char *slash = std::strchr(p, '/');
    if (!slash) {
      const std::size_t n = std::strlen(p);
      return static_cast<std::size_t>(end - t) == n && equal_n(t, p, n, exact) ? 0 : 1;
    }
    const std::size_t literal = static_cast<std::size_t>(slash - p);
    if (!equal_n(t, p, literal, exact)) return 1;
    t += literal;
    p = slash;
    switch (p[1]) {
      case '#':
        exact = false;
        p += 2;
        break;
      case '$':
        exact = true;
        p += 2;
        break;
      case '?':
        if (t == end) return 1;
        if (!lead(*t)) {
          ++t;
          p += 2;
        } else if (std::strlen(p + 2) < 2) {
          return 1;
        } else if (p[2] == '/' && p[3] == '?') {
          // A double-byte character takes two "/?".
          t += t[1] ? 2 : 1;
          p += 4;
        } else {
          p += 2;
        }
        break;
      case '*':
      case '%': {
        const bool rest_free = p[1] == '%';
        p += 2;
        const char *next = std::strchr(p, '/');
        const std::size_t n = next ? static_cast<std::size_t>(next - p) : std::strlen(p);
        if (!next) {
          if (n == 0) return 0;   // whatever is left
          if (rest_free) return search(t, end, p, n, exact) ? 0 : 1;
          // The stretch must end the text; the final comparison decides.
          if (static_cast<std::size_t>(end - t) < n) return 1;
          if (splits_character(t, end - n)) return 1;
          t = end - n;
          break;
        }
        const char *at = search(t, end, p, n, exact);
        if (!at) return 1;
        t = at + n;
        p = next;
        break;
      }
      default:
        // A slash before an ordinary character stands for a slash.
        if (*t != '/') return 1;
        ++t;
        p += 1;
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Comparisons.

bool compare_texts(IcoPacket *p, int comparison) {
  // A copy: the right value may be read through the same conversion buffer.
  const std::string left = RUNslot_text(p, 0);
  switch (comparison) {
    case VERB_EQUAL:
      return RUNpattern_match(RUNslot_stored(p, 2), left.c_str()) == 0;
    case VERB_NOT_EQUAL:
      return RUNpattern_match(RUNslot_stored(p, 2), left.c_str()) != 0;
    case VERB_LESS:
      return strcmpi(left.c_str(), RUNslot_text(p, 2)) < 0;
    case VERB_GREATER:
      return strcmpi(left.c_str(), RUNslot_text(p, 2)) > 0;
    default:
      return false;
  }
}

bool compare_numbers(IcoPacket *p, int comparison) {
  char left_error = 0, right_error = 0;
  const double a = SHR_FNumCVT(RUNslot_text(p, 0), &left_error);
  const double b = SHR_FNumCVT(RUNslot_text(p, 2), &right_error);
  if (left_error || right_error) return comparison == VERB_NOT_EQUAL;
  switch (comparison) {
    case VERB_EQUAL: return a == b;
    case VERB_NOT_EQUAL: return a != b;
    case VERB_LESS: return a < b;
    case VERB_GREATER: return a > b;
    default: return true;
  }
}

RunRect icon_rect(IcoPacket *p, int k, int count) {
  RunRect r{};
  if (k < p->nslots) RUNparse_icondata(p, k, &r, count);
  return r;
}

bool compare_point(IcoPacket *p, int comparison) {
  const RunRect pt = icon_rect(p, 0, 2), rc = icon_rect(p, 2, 4);
  // Both edges belong to the rectangle.
  const bool inside = pt.x >= rc.x && pt.x <= rc.x + rc.width && pt.y >= rc.y && pt.y <= rc.y + rc.height;
  return comparison == VERB_EQUAL ? inside : !inside;
}

bool if_holds(IcoPacket *p) {
  const int comparison = p->nslots > 1 ? p->slot[1].id : 0;
  switch (const int kind = RUNslot_verb(p, 3)) {
    case VERB_TEXT:
    case VERB_STRING:
      return compare_texts(p, comparison);
    case VERB_NUMBERS:
      return compare_numbers(p, comparison);
    case VERB_POINT_IN_RECT:
      return compare_point(p, comparison);
    default:
      if (kind == SLOT_ID_FREE) {
        CVbeep(0, "If Missing Data");
      } else {
        std::snprintf(CVerr, CVERR_SIZE, "Invalid If Type - '%s'", RUNslot_text(p, 1));
        CVbeep(0, CVerr);
      }
      return true;
  }
}

}  // namespace

int RUNpattern_match(const char *pattern, const char *text) {
  if (!pattern) pattern = "";
  if (!text) text = "";
  char *expanded = std::strchr(pattern, '@') ? VARTranslateBuf(pattern, 0) : nullptr;
  const int result = match(expanded ? expanded : pattern, text);
  std::free(expanded);
  return result;
}

IcoHandle RUNif_proc(CvHandle, IcoPacket *p) {
  if (if_holds(p)) return p->next;
  return is_icon(p->origin) ? p->alt : ICO_ALTERNATIVE;
}

IcoHandle RUNvariable_proc(CvHandle, IcoPacket *p) {
  const char *target = RUNslot_stored(p, 0);
  if (target[0] != '@' && RUNslot_verb(p, 0) == VERB_CLEAR_ALL) {
    VARdlc_vall(VAR_TABLE);
    VAR_TABLE = VAR_NONE;
    return p->next;
  }
  // The store normalises the name in place and may put an "@" in front.
  char small[64];
  std::string large;
  char *name = small;
  const std::size_t len = std::strlen(target);
  if (len + 2 <= sizeof small) {
    std::memcpy(small, target, len + 1);
  } else {
    large.assign(target, len);
    large.append(2, '\0');
    name = large.data();
  }
  const VarHandle h = VARins_var(&VAR_TABLE, name);

  const auto *code = reinterpret_cast<const unsigned char *>(p->nslots > 1 ? p->slot[1].data : nullptr);
  if (!code || (code[0] | code[1] << 8) == 0) {
    VARput_vvalue(h, "");
    return p->next;
  }
  // Outside a run (no work buffer) the icon still evaluates.
  static char spare[RUN_BUFF_SIZE];
  char *area = hRUN_buff ? hRUN_buff : spare;
  int status = -1;
  if (!SHR_e4exec(code, area, &status, RUN_BUFF_SIZE)) {
    CVbeep(0, "ERROR : BAD VARIABLE EXPRESSION");
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  switch (status) {
    case SHR_LOGICAL:
      VARput_vvalue(h, SHR_logical_of(area) == 1 ? ".T." : ".F.");
      break;
    case SHR_NUMERIC: {
      char number[NUMBER_DIGITS + 4];
      VARput_vvalue(h, number_text(SHR_number_of(area), number));
      break;
    }
    default:
      VARput_vvalue(h, area);
      break;
  }
  return p->next;
}

// ---------------------------------------------------------------------------
// Run-window services.

Pixmap CVGetBackPix(int n) {
  if (n < 0 || n >= MAX_RUN_WINDOWS || !rwins[n].dialog) return None;
  return rwins[n].pixmap;
}

void CVApplyBackPix(int n) {
  if (n < 0 || n >= MAX_RUN_WINDOWS || !rwins[n].dialog || !rwins[n].drawing_area || !rwins[n].pixmap) return;
  Widget w = rwins[n].drawing_area;
  // A gadget has no window of its own: its parent's shows the picture.
  Widget holder = XtIsWidget(w) ? w : XtParent(w);
  Display *d = XtDisplay(holder);
  Window win = XtWindow(holder);
  if (!win) return;
  XSetWindowBackgroundPixmap(d, win, rwins[n].pixmap);
  XClearWindow(d, win);
  XFlush(d);
}

void CV_WMdelete(Widget, XtPointer, XtPointer) {
  USER_ESCAPE = 1;
  meta_v |= META_STOP;
}
