// Expression interpreter: evaluates a `MathCode` block into the caller's
// area. Every intermediate value lives in that area, each operand right
// after its sibling and the result written over its operands, so nothing is
// allocated while an expression runs.
#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/report.h"
#include "core/var.h"
#include "icons/shr_expr.h"
#include "lib/cvstr.h"

static_assert(std::endian::native == std::endian::little,
              "numbers in the code and in values are little-endian doubles");

namespace {

// Types of values; 0 is "not reported" in a type error, UNKNOWN a failed or
// missing operand.
constexpr int UNKNOWN = '?';
// The wanted type of a comparison operand: taken from the variable's text.
constexpr int INFER = 0;

struct Value {
  int type;
  int len;
  bool field;   // a database field itself, whose trailing blanks a comparison ignores
};

// Evaluation state of the one running call.
struct Exec {
  const unsigned char *pos;   // read position in the code
  const unsigned char *end;   // one past the block
  unsigned char *area;        // the caller's destination
  unsigned char *limit;       // values end at or before this
  int depth;
  int result_length;
  int pending;                // entries of `chain` in use
};
Exec X;

// A binary operator whose right operand has been evaluated and whose left
// one is still to come. The left operand is the last thing in an operator's
// code, so a left-grouped chain (A + B + C ...) nests one level per operator:
// it is walked in a loop over this table instead of by recursion. Every entry
// stands for one operator byte of a block, so the table cannot run out.
struct Pending {
  int op;
  unsigned char *p;   // where the right operand's value is
  Value r;
};
Pending chain[SHR_MATH_BUFFER];

// Converts degrees for SIN, COS and TAN. Not 180/pi: stored results (SIN(90)
// is exactly 1) depend on this rounded factor.
constexpr double DEGREES_PER_RADIAN = 57.29577952;
constexpr int FUNCTION_ROOM = 10;   // a function's result needs this much at its position
constexpr int MAX_ARGS = 3;

bool code_has(long n) { return X.end - X.pos >= n; }

bool room(const unsigned char *p, long long n) { return SHR_fits(p - X.area + n, X.limit - X.area); }

void put_number(unsigned char *p, double v) { std::memcpy(p, &v, 8); }
double get_number(const unsigned char *p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
void put_logical(unsigned char *p, bool v) {
  p[0] = v ? 1 : 0;
  p[1] = 0;
}
int get_logical(const unsigned char *p) { return p[0] | p[1] << 8; }

// A zero byte after a text when the area has room for it.
void terminate(unsigned char *p, int len) {
  if (p + len < X.limit) p[len] = 0;
}

bool number_value(unsigned char *p, double v, Value *out) {
  if (!room(p, 8)) return false;
  put_number(p, v);
  *out = {SHR_NUMERIC, 8, false};
  return true;
}

bool logical_value(unsigned char *p, bool v, Value *out) {
  if (!room(p, 2)) return false;
  put_logical(p, v);
  *out = {SHR_LOGICAL, 2, false};
  return true;
}

bool text_value(unsigned char *p, const void *text, long long len, Value *out) {
  if (!room(p, len)) return false;
  std::memmove(p, text, static_cast<std::size_t>(len));
  terminate(p, static_cast<int>(len));
  *out = {SHR_CHARACTER, static_cast<int>(len), false};
  return true;
}

// A text of known length as a number: `whole` asks that the whole text be a
// number (the comparisons' conversion), else the leading numeric part counts.
double text_number(const unsigned char *text, int len, bool *whole) {
  static char copy[SHR_EVAL_AREA + 1];   // values hold no terminator of their own
  int n = std::min(len, SHR_EVAL_AREA);
  std::memcpy(copy, text, static_cast<std::size_t>(n));
  copy[n] = 0;
  char stop = 0;
  double v = SHR_FNumCVT(copy, whole ? &stop : nullptr);
  if (whole) *whole = stop == 0;
  return v;
}

// Truncation toward zero through a 32-bit integer; values outside it stop at
// its ends rather than wrapping unpredictably.
int trunc32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

const char *type_name(int type) {
  switch (type) {
    case SHR_NUMERIC: return "Numeric";
    case SHR_CHARACTER: return "Character";
    case SHR_LOGICAL: return "Logical";
    case SHR_DATE: return "Date";
    default: return "Unknown";
  }
}

// "Bad Type, Operator or Function: " and the operand types in the order the
// operator reports them; a type of 0 is left out.
bool type_error(const char *name, int first, int second = 0, int third = 0) {
  static const char *const labels[] = {"\nFirst Operand Type: ", "\nSecond Operand Type: ",
                                       "\nThird Operand Type: "};
  const int types[] = {first, second, third};
  int n = std::snprintf(CVerr, CVERR_SIZE, "Bad Type, Operator or Function: %s", name);
  for (int i = 0; i < 3; ++i)
    if (types[i] && n > 0 && n < CVERR_SIZE)
      n += std::snprintf(CVerr + n, static_cast<std::size_t>(CVERR_SIZE - n), "%s%s", labels[i],
                         type_name(types[i]));
  CVbeep(0, CVerr);
  return false;
}

bool eval(unsigned char *p, int want, Value *out);

bool fail(int code) {
  SHR_u4error(code);
  return false;
}

bool variable(unsigned char *p, int want, Value *out) {
  if (!code_has(1)) return false;
  int n = *X.pos++;
  if (!code_has(n)) return false;
  char name[SHR_VAR_NAME_MAX + 3];   // VARins_var may add an "@"
  std::memcpy(name, X.pos, static_cast<std::size_t>(n));
  name[n] = 0;
  X.pos += n;

  if (std::strcmp(name, "@@") == 0) {
    // An empty value of the wanted type. Numbers and logicals get their zero
    // so that no consumer reads bytes the value never wrote.
    if (want == SHR_NUMERIC) return number_value(p, 0, out);
    if (want == SHR_LOGICAL) return logical_value(p, false, out);
    return text_value(p, "", 0, out);
  }
  VarHandle h = VARins_var(&VAR_TABLE, name);
  if (h == VAR_NONE) return false;   // the store has said why
  const char *text = VARget_vvalue(h);

  if (want == INFER) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text[0] == '.' && text[1] && text[2] == '.')
      want = SHR_LOGICAL;
    else if (digit(text[0]) || ((text[0] == '+' || text[0] == '-' || text[0] == '.') && digit(text[1])))
      want = SHR_NUMERIC;
    else
      want = SHR_CHARACTER;
  }
  if (want == SHR_NUMERIC) return number_value(p, SHR_FNumCVT(text, nullptr), out);
  if (want == SHR_LOGICAL) return logical_value(p, strcmpi(text, ".T.") == 0, out);
  return text_value(p, text, static_cast<long long>(std::strlen(text)), out);
}

bool field(unsigned char *p, Value *out) {
  if (!code_has(5)) return false;
  int type = X.pos[0], width = X.pos[1], offset = X.pos[3] | X.pos[4] << 8;
  X.pos += 5;
  const ShrDbAccess *db = SHR_db_access();
  if (!db || !db->in_use || !db->in_use()) return fail(SHR_ERR_NO_DB);
  int size = 0;
  const char *record = db->record ? db->record(&size) : nullptr;
  if (!record) return fail(SHR_ERR_NO_RECORD);
  // Stored code names its field by offset: one from another file may lie
  // outside this record.
  if (offset + width > size) return fail(SHR_ERR_FIELD);
  const char *text = record + offset;
  switch (type) {
    case 'N':
    case 'F': {
      int skip = 0;
      while (skip < width && text[skip] == ' ') ++skip;
      return number_value(p, text_number(reinterpret_cast<const unsigned char *>(text) + skip,
                                         width - skip, nullptr),
                          out);
    }
    case 'L': {
      char c = width > 0 ? text[0] : 0;
      return logical_value(p, c == 'T' || c == 't' || c == 'Y' || c == 'y', out);
    }
    default:
      // C and D; other types are shown as the text they hold. The zero byte
      // belongs to the value.
      if (!room(p, width + 1)) return false;
      std::memcpy(p, text, static_cast<std::size_t>(width));
      p[width] = 0;
      *out = {SHR_CHARACTER, width + 1, true};
      return true;
  }
}

bool arithmetic(int op, unsigned char *p, const Value &r, const Value &l, Value *out) {
  if (r.type != SHR_NUMERIC || l.type != SHR_NUMERIC)
    return type_error(SHR_operator(op)->name, l.type, r.type);
  double a = get_number(p + r.len), b = get_number(p);
  double v = 0;
  switch (op) {
    case SHR_ADD: v = a + b; break;
    case SHR_SUB: v = a - b; break;
    case SHR_MUL: v = a * b; break;
    case SHR_DIV: v = b == 0 ? b : a / b; break;   // the zero divisor is the result
    default: v = std::pow(a, b); break;
  }
  return number_value(p, v, out);
}

// .NOT. .NOT. ... A: a run of them is counted, not nested.
bool negation(unsigned char *p, Value *out) {
  long count = 1;
  while (code_has(1) && *X.pos == SHR_NOT) ++X.pos, ++count;
  Value r;
  if (!eval(p, SHR_LOGICAL, &r)) return false;
  if (r.type != SHR_LOGICAL) return type_error(".NOT.", r.type);
  return logical_value(p, (get_logical(p) == 0) == (count % 2 == 1), out);
}

bool logical(int op, unsigned char *p, const Value &r, const Value &l, Value *out) {
  if (r.type != SHR_LOGICAL || l.type != SHR_LOGICAL)
    return type_error(SHR_operator(op)->name, r.type, l.type);
  bool a = get_logical(p + r.len) != 0, b = get_logical(p) != 0;
  return logical_value(p, op == SHR_AND ? (a && b) : (a || b), out);
}

bool holds(int op, int cmp) {
  switch (op) {
    case SHR_GE: return cmp >= 0;
    case SHR_LE: return cmp <= 0;
    case SHR_GT: return cmp > 0;
    case SHR_LT: return cmp < 0;
    case SHR_EQ: return cmp == 0;
    default: return cmp != 0;
  }
}

bool holds(int op, double a, double b) {
  switch (op) {
    case SHR_GE: return a >= b;
    case SHR_LE: return a <= b;
    case SHR_GT: return a > b;
    case SHR_LT: return a < b;
    case SHR_EQ: return a == b;
    default: return a != b;
  }
}

// Texts compare bytewise as far as the shorter goes (a zero byte ends it),
// then by length; a field's own zero byte and trailing blanks do not count.
int compare_texts(const unsigned char *a, const Value &va, const unsigned char *b, const Value &vb) {
  int n = std::min(va.len, vb.len);
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) break;
  }
  auto length = [](const unsigned char *t, const Value &v) {
    int len = v.len;
    if (v.field) {
      if (len > 0) --len;
      while (len > 0 && t[len - 1] == ' ') --len;
    }
    return len;
  };
  int la = length(a, va), lb = length(b, vb);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

bool comparison(int op, unsigned char *p, const Value &r, const Value &l, Value *out) {
  const char *name = SHR_operator(op)->name;
  unsigned char *lp = p + r.len;
  if (r.type == SHR_CHARACTER && l.type == SHR_CHARACTER)
    return logical_value(p, holds(op, compare_texts(lp, l, p, r)), out);
  if (r.type == SHR_LOGICAL && l.type == SHR_LOGICAL) {
    if (op != SHR_EQ && op != SHR_NE) return type_error(name, r.type, l.type);
    return logical_value(p, holds(op, get_logical(lp) - get_logical(p)), out);
  }
  // Mixed types meet as numbers: a text must be a number as a whole. A
  // logical has no number: it is a type error, not a read of 8 bytes from 2.
  int rt = r.type, lt = l.type;
  double rv = 0, lv = 0;
  bool whole = true;
  if (rt == SHR_NUMERIC) rv = get_number(p);
  if (lt == SHR_NUMERIC) lv = get_number(lp);
  if (rt == SHR_CHARACTER) {
    rv = text_number(p, r.len, &whole);
    rt = whole ? SHR_NUMERIC : UNKNOWN;
  }
  if (lt == SHR_CHARACTER) {
    lv = text_number(lp, l.len, &whole);
    lt = whole ? SHR_NUMERIC : UNKNOWN;
  }
  if (rt != SHR_NUMERIC || lt != SHR_NUMERIC) return type_error(name, rt, lt);
  return logical_value(p, holds(op, lv, rv), out);
}

bool containment(unsigned char *p, const Value &r, const Value &l, Value *out) {
  if (r.type != SHR_CHARACTER || l.type != SHR_CHARACTER) return type_error("$", r.type, l.type);
  const unsigned char *text = p, *part = p + r.len;
  bool found = l.len == 0;
  // Candidates start at character boundaries only.
  for (int at = 0; !found && l.len <= r.len && at <= r.len - l.len; at += SHR_is_lead(text[at]) ? 2 : 1)
    found = std::memcmp(text + at, part, static_cast<std::size_t>(l.len)) == 0;
  return logical_value(p, found, out);
}

bool concatenation(unsigned char *p, const Value &r, const Value &l, Value *out) {
  if (r.type != SHR_CHARACTER || l.type != SHR_CHARACTER) return type_error("&", l.type, r.type);
  std::rotate(p, p + r.len, p + r.len + l.len);   // left text first
  terminate(p, r.len + l.len);
  *out = {SHR_CHARACTER, r.len + l.len, false};
  return true;
}

bool is_binary(int op) { return op >= SHR_OP_FIRST && op <= SHR_OP_LAST && op != SHR_NOT; }
bool is_comparison(int op) { return op >= SHR_GE && op <= SHR_NE; }

// The type a binary operator asks of its operands' variables.
int operand_type(int op) {
  if (op <= SHR_POW) return SHR_NUMERIC;
  if (op == SHR_AND || op == SHR_OR) return SHR_LOGICAL;
  if (is_comparison(op)) return INFER;
  return SHR_CHARACTER;
}

// Right operand at p, left one after it, the result written over both.
bool apply(int op, unsigned char *p, const Value &r, const Value &l, Value *out) {
  if (op <= SHR_POW) return arithmetic(op, p, r, l, out);
  if (op == SHR_AND || op == SHR_OR) return logical(op, p, r, l, out);
  if (is_comparison(op)) return comparison(op, p, r, l, out);
  if (op == SHR_IN) return containment(p, r, l, out);
  return concatenation(p, r, l, out);
}

// A binary operator and every binary operator that is its left operand, its
// left operand's left operand... Operands are evaluated right first, with no
// short cut. A comparison whose operand failed says so with its own type
// error, as does every comparison above it.
bool binary(int op, unsigned char *p, Value *out) {
  const int base = X.pending;
  unsigned char *q = p;
  Value v;
  bool ok = true;
  for (;;) {
    Value r;
    if (!eval(q, operand_type(op), &r)) {
      if (is_comparison(op)) type_error(SHR_operator(op)->name, UNKNOWN, UNKNOWN);
      ok = false;
      break;
    }
    if (!SHR_fits(X.pending + 1, SHR_MATH_BUFFER)) {
      ok = false;
      break;
    }
    chain[X.pending++] = {op, q, r};
    q += r.len;
    if (code_has(1) && is_binary(*X.pos)) {
      op = *X.pos++;
      continue;
    }
    ok = eval(q, operand_type(op), &v);
    break;
  }
  while (X.pending > base) {
    const Pending &f = chain[--X.pending];
    if (ok)
      ok = apply(f.op, f.p, f.r, v, &v);
    else if (is_comparison(f.op))
      type_error(SHR_operator(f.op)->name, f.r.type, UNKNOWN);
  }
  if (ok) *out = v;
  return ok;
}

// EXTRACT(start, count, text), in bytes, never splitting a double-byte
// character: a start inside one, or a start below 1, gives one byte less.
bool extract(unsigned char *p, const Value &text, double start, double count, Value *out) {
  long long len = text.len;
  long long s = static_cast<long long>(trunc32(start)) - 1;
  long long o = 0;
  if (s > 0)
    while (o < s && o < len) o += SHR_is_lead(p[o]) ? 2 : 1;
  o = std::min(o, len);
  long long c = trunc32(count);
  if (o > s) --c;
  if (c > 0) {
    long long covered = 0;
    for (long long at = o; covered < c && at < len; at += SHR_is_lead(p[at]) ? 2 : 1)
      covered += SHR_is_lead(p[at]) ? 2 : 1;
    if (covered > c) --c;
  }
  if (c < 0 || o + c > len) c = len - o;
  return text_value(p, p + o, c, out);
}

struct FunctionRule {
  unsigned char op;
  int want[MAX_ARGS];   // first, second, third argument
};
constexpr FunctionRule function_rules[] = {
    {SHR_SQRT, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_ABS, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_INT, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_ROUND, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_SIN, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_COS, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_TAN, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_LOG, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_LOG10, {SHR_NUMERIC, SHR_NUMERIC, SHR_NUMERIC}},
    {SHR_STRING, {SHR_CHARACTER, SHR_CHARACTER, SHR_CHARACTER}},
    {SHR_FORMAT, {SHR_CHARACTER, SHR_CHARACTER, SHR_CHARACTER}},
    {SHR_UPPER, {SHR_CHARACTER, SHR_CHARACTER, SHR_CHARACTER}},
    {SHR_LOWER, {SHR_CHARACTER, SHR_CHARACTER, SHR_CHARACTER}},
    {SHR_EXTRACT, {SHR_NUMERIC, SHR_NUMERIC, SHR_CHARACTER}},
    {SHR_LEN, {SHR_CHARACTER, SHR_CHARACTER, SHR_CHARACTER}},
};

bool function(int op, unsigned char *p, Value *out) {
  const FunctionRule *rule = nullptr;
  for (const FunctionRule &r : function_rules)
    if (r.op == op) rule = &r;
  if (!rule || !code_has(1)) return false;
  const char *name = SHR_function_name(op);
  int count = *X.pos++;
  if (!room(p, FUNCTION_ROOM)) return false;
  // More arguments than a function takes would leave code behind that the
  // rest of the expression would read as its own; STRING takes exactly one.
  if (count > MAX_ARGS || (op == SHR_STRING && count != 1)) return type_error(name, 0);

  Value arg[MAX_ARGS] = {{UNKNOWN, 0, false}, {UNKNOWN, 0, false}, {UNKNOWN, 0, false}};
  unsigned char *at[MAX_ARGS] = {p, p, p};
  unsigned char *q = p;
  for (int i = count - 1; i >= 0; --i) {   // stored last to first
    if (!eval(q, rule->want[i], &arg[i])) return false;
    at[i] = q;
    q += arg[i].len;
  }
  const int t0 = arg[0].type, t1 = arg[1].type, t2 = arg[2].type;

  switch (op) {
    case SHR_STRING:
      if (t0 != SHR_CHARACTER) return false;   // silently, as ever
      *out = {SHR_CHARACTER, arg[0].len, false};
      return true;
    case SHR_FORMAT: {
      if (t0 != SHR_CHARACTER || t1 != SHR_CHARACTER || t2 != SHR_CHARACTER)
        return type_error(name, t0, t1, t2);
      // Filled after the operands: the template is read while it is filled.
      int tlen = arg[2].len;
      if (!room(q, tlen)) return false;
      if (!RUNformat(reinterpret_cast<char *>(q), reinterpret_cast<const char *>(at[0]), arg[0].len,
                     reinterpret_cast<const char *>(at[2]), tlen,
                     reinterpret_cast<const char *>(at[1]), arg[1].len))
        return false;
      return text_value(p, q, tlen, out);
    }
    case SHR_EXTRACT:
      if (t0 != SHR_NUMERIC || t1 != SHR_NUMERIC || t2 != SHR_CHARACTER)
        return type_error(name, t0, t1, t2);
      return extract(p, arg[2], get_number(at[0]), get_number(at[1]), out);
    case SHR_UPPER:
    case SHR_LOWER:
    case SHR_LEN: {
      if (t0 != SHR_CHARACTER) return type_error(name, t0);
      if (op == SHR_LEN) return number_value(p, arg[0].len, out);
      unsigned char *t = at[0];
      for (int i = 0; i < arg[0].len; ++i)
        t[i] = static_cast<unsigned char>(op == SHR_UPPER ? std::toupper(t[i]) : std::tolower(t[i]));
      return text_value(p, t, arg[0].len, out);
    }
    default:
      break;
  }
  // The nine numeric functions; a second argument is evaluated, not used.
  if (t0 != SHR_NUMERIC) return type_error(name, t0, count >= 2 ? t1 : UNKNOWN);
  double x = get_number(at[0]), v = x;
  switch (op) {
    case SHR_SQRT: v = x >= 0 ? std::sqrt(x) : x; break;
    case SHR_ABS: v = std::fabs(x); break;
    case SHR_INT: v = trunc32(x); break;
    case SHR_ROUND: v = std::floor(x + 0.5); break;   // halves go up: ROUND(-2.5) is -2
    case SHR_SIN: v = std::sin(x / DEGREES_PER_RADIAN); break;
    case SHR_COS: v = std::cos(x / DEGREES_PER_RADIAN); break;
    case SHR_TAN: v = std::tan(x / DEGREES_PER_RADIAN); break;
    case SHR_LOG: v = x > 0 ? std::log(x) : x; break;
    case SHR_LOG10: v = x > 0 ? std::log10(x) : x; break;
    default: break;
  }
  return number_value(p, v, out);
}

bool eval_node(unsigned char *p, int want, Value *out) {
  if (!code_has(1)) return false;
  int op = *X.pos++;
  switch (op) {
    case SHR_TRUE:
    case SHR_FALSE:
      return logical_value(p, op == SHR_TRUE, out);
    case SHR_STR8:
    case SHR_STR: {
      int head = op == SHR_STR ? 2 : 1;
      if (!code_has(head)) return false;
      int n = op == SHR_STR ? (X.pos[0] | X.pos[1] << 8) : X.pos[0];
      X.pos += head;
      if (!code_has(n)) return false;
      const unsigned char *text = X.pos;
      X.pos += n;
      return text_value(p, text, n, out);
    }
    case SHR_NUM: {
      if (!code_has(8)) return false;
      double v = get_number(X.pos);
      X.pos += 8;
      return number_value(p, v, out);
    }
    case SHR_VAR:
      return variable(p, want, out);
    case SHR_FIELD:
      return field(p, out);
    case SHR_NOT:
      return negation(p, out);
    default:
      if (is_binary(op)) return binary(op, p, out);
      // Functions; opcode 5 (loading rewrites it) and unknown codes fail silently.
      return SHR_function_name(op) && function(op, p, out);
  }
}

bool eval(unsigned char *p, int want, Value *out) {
  if (!SHR_fits(X.depth + 1, SHR_DEPTH_MAX)) return false;
  ++X.depth;
  bool ok = eval_node(p, want, out);
  --X.depth;
  return ok;
}

}  // namespace

char *SHR_e4exec(const void *code, char *dest, int *status, int dest_size) {
  int ignored;
  if (!status) status = &ignored;
  *status = -1;
  X.result_length = 0;
  if (!code || !dest || dest_size < 1) return nullptr;
  const auto *block = static_cast<const unsigned char *>(code);
  int length = block[0] | block[1] << 8;
  if (length == 0) return nullptr;
  if (!SHR_fits(length, SHR_MATH_BUFFER)) return nullptr;
  X.pos = block + 2;
  X.end = block + std::max(length, 2);
  X.area = reinterpret_cast<unsigned char *>(dest);
  X.limit = X.area + std::min(SHR_EVAL_AREA, dest_size - 1);
  X.depth = 0;
  X.pending = 0;
  Value v;
  if (!eval(X.area, SHR_CHARACTER, &v)) return nullptr;
  X.area[v.len] = 0;   // within dest_size: values end at or before the limit
  X.result_length = v.len;
  *status = v.type;
  return dest;
}

int SHR_e4length() { return X.result_length; }
