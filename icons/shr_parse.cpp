// Expression compiler: text to `MathCode` by operator precedence, with the
// postfix output written backwards from the end of the work buffer so that
// it reads forwards as the executable prefix form without a second pass.
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "core/report.h"
#include "icons/shr_expr.h"

namespace {

// ORDER ShrOp: one row per operator opcode, SHR_ADD to SHR_CAT. "-" binds
// tighter than "+" and "/" tighter than "*": stored expressions were
// compiled with these ranks, so they stay as they are.
constexpr ShrOperator op_table[] = {
    {7, " + ", "+"},              // SHR_ADD
    {8, " - ", "-"},              // SHR_SUB
    {9, " * ", "*"},              // SHR_MUL
    {10, " / ", "/"},             // SHR_DIV
    {11, " ^ ", "**  or  ^"},     // SHR_POW
    {4, " .AND. ", ".AND."},      // SHR_AND
    {3, " .OR. ", ".OR."},        // SHR_OR
    {5, " .NOT. ", ".NOT."},      // SHR_NOT
    {6, " >= ", ">="},            // SHR_GE
    {6, " <= ", "<="},            // SHR_LE
    {6, " > ", ">"},              // SHR_GT
    {6, " < ", "<"},              // SHR_LT
    {6, " = ", "="},              // SHR_EQ
    {6, " <> ", "# or <>"},       // SHR_NE
    {6, " $ ", "$"},              // SHR_IN
    {7, " & ", "&"},              // SHR_CAT
};
static_assert(std::size(op_table) == SHR_OP_LAST - SHR_OP_FIRST + 1, "ORDER ShrOp");
constexpr int MARK_PRECEDENCE = 2;   // below every operator: popping stops at a mark

// Operator spellings; a spelling comes before any shorter one it begins with.
struct Spelling {
  const char *text;
  unsigned char op;
};
constexpr Spelling spellings[] = {
    {"**", SHR_POW},    {"*", SHR_MUL},    {"<=", SHR_LE},     {"<>", SHR_NE},
    {"<", SHR_LT},      {">=", SHR_GE},    {">", SHR_GT},      {".AND.", SHR_AND},
    {".OR.", SHR_OR},   {".NOT.", SHR_NOT}, {"#", SHR_NE},     {"$", SHR_IN},
    {"&", SHR_CAT},     {"+", SHR_ADD},    {"-", SHR_SUB},     {"/", SHR_DIV},
    {"=", SHR_EQ},      {"^", SHR_POW},
};

struct Function {
  unsigned char op;
  const char *name;
};
constexpr Function functions[] = {
    {SHR_SQRT, "SQRT"},     {SHR_ABS, "ABS"},       {SHR_INT, "INT"},     {SHR_ROUND, "ROUND"},
    {SHR_SIN, "SIN"},       {SHR_COS, "COS"},       {SHR_TAN, "TAN"},     {SHR_LOG, "LOG"},
    {SHR_LOG10, "LOG10"},   {SHR_STRING, "STRING"}, {SHR_FORMAT, "FORMAT"}, {SHR_UPPER, "UPPER"},
    {SHR_LOWER, "LOWER"},   {SHR_EXTRACT, "EXTRACT"}, {SHR_LEN, "LEN"},
};

struct ErrorText {
  int code;
  const char *text;
};
constexpr ErrorText error_texts[] = {
    {SHR_ERR_ARGLIST, "Expecting \",\" or \")\" while Evaluating Expression"},
    {SHR_ERR_INCOMPLETE, "Expression is not Complete"},
    {SHR_ERR_OVERFLOW, "Overflow while Evaluating Expression"},
    {SHR_ERR_BRACKET, "Right Bracket Missing in Expression"},
    {SHR_ERR_FUNCTION, "Unrecognized Function in Expression"},
    {SHR_ERR_OPERATOR, "Unrecognized Operator in Expression"},
    {SHR_ERR_VALUE, "Unrecognized Value in Expression"},
    {SHR_ERR_STRING, "Unterminated String in Expression"},
    {SHR_ERR_NO_DB, "String values need quotes or No data base open"},
    // Older systems failed here without a word; a field read needs a
    // positioned work area, so say so.
    {SHR_ERR_NO_RECORD, "No current record in data base"},
    {SHR_ERR_FIELD, "Illegal field name"},
};

const ShrDbAccess *db_access = nullptr;

unsigned char *work() { return reinterpret_cast<unsigned char *>(runMath.buffer); }

// Compiler state, reset by every SHR_e4parse.
struct Parser {
  unsigned char *s;   // scan position in the text
  int sp;             // operator stack: entries buffer[sp .. 63], top at sp
  int out;            // output: bytes buffer[out .. 5998]
  int depth;          // operand nesting
};
Parser P;

constexpr int OUT_END = SHR_MATH_BUFFER - 1;   // the output's first byte goes below this
constexpr int LENGTH_WORD = 2;
constexpr int NUMBER_TEXT_MAX = 50;            // a numeric constant is read from at most 50 characters
constexpr int IDENT_MAX = 255;                 // longer identifiers name no field (dBASE names hold 10)

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

void skip_blanks() {
  while (*P.s && *P.s < 0x21) ++P.s;
}

bool starts(const unsigned char *at, const char *word) {
  return std::strncmp(reinterpret_cast<const char *>(at), word, std::strlen(word)) == 0;
}

// Output grows downwards and leaves room for the block's length word above
// the operator stack.
int emit(const void *bytes, int n) {
  if (!SHR_fits(n, P.out - SHR_OPSTACK_SIZE - LENGTH_WORD)) return -1;
  P.out -= n;
  std::memcpy(work() + P.out, bytes, static_cast<std::size_t>(n));
  return 0;
}

int emit_op(unsigned char op) { return emit(&op, 1); }

int push(unsigned char op) {
  if (!SHR_fits(1, P.sp)) return -1;
  work()[--P.sp] = op;
  return 0;
}

int top() { return P.sp < SHR_OPSTACK_SIZE ? work()[P.sp] : int{SHR_EMPTY}; }
void pop() {
  if (P.sp < SHR_OPSTACK_SIZE) ++P.sp;
}

int expression();
int operand();

// Reads one operator at the scan position into *op.
int read_operator(unsigned char *op) {
  for (const Spelling &sp : spellings) {
    if (starts(P.s, sp.text)) {
      P.s += std::strlen(sp.text);
      *op = sp.op;
      return 0;
    }
  }
  return SHR_u4error(SHR_ERR_OPERATOR);
}

// number := [+|-] digits [. digits] [E [+|-] digits], also .digits; read
// from at most 50 characters. A trailing "." that begins .AND., .OR. or
// .NOT. belongs to the operator (1.AND.X).
int number() {
  char text[NUMBER_TEXT_MAX + 1];
  int avail = 0;
  while (avail < NUMBER_TEXT_MAX && P.s[avail]) {
    text[avail] = static_cast<char>(P.s[avail]);
    ++avail;
  }
  text[avail] = 0;
  int i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  while (is_digit(text[i])) ++i;
  if (text[i] == '.') {
    ++i;
    while (is_digit(text[i])) ++i;
  }
  bool negative_exponent = false;
  if (text[i] == 'E' || text[i] == 'e') {
    int j = i + 1;
    if (text[j] == '+' || text[j] == '-') negative_exponent = text[j++] == '-';
    if (is_digit(text[j])) {
      while (is_digit(text[j])) ++j;
      i = j;
    } else {
      negative_exponent = false;
    }
  }
  if (text[i - 1] == '.' &&
      (starts(P.s + i - 1, ".AND.") || starts(P.s + i - 1, ".OR.") || starts(P.s + i - 1, ".NOT.")))
    --i;
  P.s += i;

  // from_chars: the same grammar as the C library's conversion, without its
  // locale (a decimal comma would break stored expressions) and its hex form.
  const char *first = text[0] == '+' ? text + 1 : text;
  double value = 0;
  auto [end, ec] = std::from_chars(first, text + i, value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // With at most 50 characters only the exponent's sign can go out of range.
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (text[0] == '-') value = -value;
  }
  unsigned char node[9] = {SHR_NUM};
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int k = 0; k < 8; ++k) node[1 + k] = static_cast<unsigned char>(bits >> (8 * k));
  return emit(node, 9);
}

// 'text' or "text": no escapes; the other quote may stand inside.
int quoted() {
  unsigned char quote = *P.s;
  const unsigned char *from = P.s + 1;
  const unsigned char *close =
      reinterpret_cast<const unsigned char *>(std::strchr(reinterpret_cast<const char *>(from), quote));
  if (!close) return SHR_u4error(SHR_ERR_STRING);
  std::size_t n = static_cast<std::size_t>(close - from);
  P.s = const_cast<unsigned char *>(close) + 1;
  // The output's room (5,935 bytes) is checked before the length is stored.
  if (!SHR_fits(static_cast<long long>(n) + 3, P.out - SHR_OPSTACK_SIZE - LENGTH_WORD)) return -1;
  if (emit(from, static_cast<int>(n)) < 0) return -1;
  unsigned char head[3] = {SHR_STR, static_cast<unsigned char>(n & 0xff),
                           static_cast<unsigned char>(n >> 8)};
  return emit(head, 3);
}

// @name: up to a blank, ")", "," or the end; operators do not end it, so
// @X+1 is one name.
int variable() {
  const unsigned char *from = P.s;
  while (*P.s && *P.s != ' ' && *P.s != ')' && *P.s != ',') ++P.s;
  long long n = P.s - from;
  if (!SHR_fits(n, SHR_VAR_NAME_MAX)) return -1;
  if (!SHR_fits(n + 3, P.out - SHR_OPSTACK_SIZE - LENGTH_WORD)) return -1;
  unsigned char zero = 0;
  if (emit(&zero, 1) < 0 || emit(from, static_cast<int>(n)) < 0) return -1;
  unsigned char head[2] = {SHR_VAR, static_cast<unsigned char>(n + 1)};
  return emit(head, 2);
}

// name(arg, ...): the mark keeps the arguments' operators apart from those
// of the expression around the call.
int function_call(const unsigned char *name, int len) {
  const Function *f = nullptr;
  for (const Function &fn : functions)
    if (static_cast<int>(std::strlen(fn.name)) == len && std::memcmp(fn.name, name, len) == 0) f = &fn;
  if (!f) return SHR_u4error(SHR_ERR_FUNCTION);
  ++P.s;   // "("
  if (push(SHR_MARK) < 0) return -1;
  int count = 0;
  if (*P.s == ')') {
    ++P.s;   // only "()" with nothing between is an empty list
  } else {
    for (;;) {
      if (expression() < 0) return -1;
      skip_blanks();
      if (!SHR_fits(++count, 255)) return -1;   // the count is a byte
      if (*P.s == ')') {
        ++P.s;
        break;
      }
      if (*P.s == ',') {
        ++P.s;
        continue;
      }
      if (!*P.s) return SHR_u4error(SHR_ERR_BRACKET);
      return SHR_u4error(SHR_ERR_ARGLIST);
    }
  }
  pop();
  unsigned char node[2] = {f->op, static_cast<unsigned char>(count)};
  return emit(node, 2);
}

int field(const unsigned char *name, int len) {
  const ShrDbAccess *db = db_access;
  if (!db || !db->in_use || !db->in_use()) return SHR_u4error(SHR_ERR_NO_DB);
  int size = 0;
  if (!db->record || !db->record(&size)) return -1;   // no current record: silent
  char copy[IDENT_MAX + 1];
  char type = 0;
  int width = 0, decimals = 0, pos = -1;
  if (len <= IDENT_MAX && db->get_data_pos) {
    std::memcpy(copy, name, static_cast<std::size_t>(len));
    copy[len] = 0;
    pos = db->get_data_pos(copy, &type, &width, &decimals);
  }
  // The node keeps width and decimals in a byte and the offset in 16 bits.
  if (pos < 0 || pos > 0xffff || width < 0 || width > 0xff || decimals < 0 || decimals > 0xff)
    return SHR_u4error(SHR_ERR_FIELD);
  unsigned char node[6] = {SHR_FIELD,
                           static_cast<unsigned char>(type),
                           static_cast<unsigned char>(width),
                           static_cast<unsigned char>(decimals),
                           static_cast<unsigned char>(pos & 0xff),
                           static_cast<unsigned char>(pos >> 8)};
  return emit(node, 6);
}

// identifier := (letter | _ | \ | byte >= 0x80) {letter | digit | byte >= 0x80 | \ | . | _}
// followed by "(" it names a function, otherwise a database field.
int identifier() {
  const unsigned char *from = P.s;
  for (;;) {
    unsigned char c = *P.s;
    if (SHR_is_lead(c) && P.s[1]) {
      P.s += 2;
    } else if (is_letter(c) || is_digit(c) || c >= 0x80 || c == '\\' || c == '.' || c == '_') {
      ++P.s;
    } else {
      break;
    }
  }
  int len = static_cast<int>(P.s - from);
  const unsigned char *after = P.s;
  skip_blanks();
  if (*P.s == '(') return function_call(from, len);
  P.s = const_cast<unsigned char *>(after);
  return field(from, len);
}

// operand := ( expression ) | .T. | .TRUE. | .F. | .FALSE. | .NOT. operand
//          | number | quoted text | @variable | function call | field
int operand_body() {
  skip_blanks();
  const unsigned char *s = P.s;
  unsigned char c = s[0];
  if (c == '(') {
    ++P.s;
    if (push(SHR_MARK) < 0 || expression() < 0) return -1;
    skip_blanks();
    if (*P.s != ')') return SHR_u4error(SHR_ERR_BRACKET);
    ++P.s;
    pop();
    return 0;
  }
  static const struct {
    const char *word;
    unsigned char op;
  } constants[] = {{".TRUE.", SHR_TRUE}, {".T.", SHR_TRUE}, {".FALSE.", SHR_FALSE}, {".F.", SHR_FALSE}};
  for (const auto &k : constants) {
    if (starts(s, k.word)) {
      P.s += std::strlen(k.word);
      return emit_op(k.op);
    }
  }
  if (starts(s, ".NOT.")) {
    // .NOT. takes the one operand after it: .NOT. A = B is (.NOT. A) = B.
    // A run of them is counted rather than nested.
    long count = 0;
    while (starts(P.s, ".NOT.")) {
      P.s += 5;
      ++count;
      skip_blanks();
    }
    if (operand() < 0) return -1;
    for (long i = 0; i < count; ++i)
      if (emit_op(SHR_NOT) < 0) return -1;
    return 0;
  }
  bool sign = c == '+' || c == '-';
  if (is_digit(c) || ((sign || c == '.') && is_digit(s[1])) || (sign && s[1] == '.' && is_digit(s[2])))
    return number();
  if (c == '"' || c == '\'') return quoted();
  if (c == '@') return variable();
  if (is_letter(c) || c == '_' || c == '\\' || c >= 0x80) return identifier();
  return SHR_u4error(SHR_ERR_VALUE);   // also a sign before anything but a number
}

int operand() {
  if (!SHR_fits(P.depth + 1, SHR_DEPTH_MAX)) return -1;
  ++P.depth;
  int rc = operand_body();
  --P.depth;
  return rc;
}

// expression := operand {operator operand}. An operator first sends out
// every stacked operator whose precedence is not lower (left grouping); the
// expression ends before ")", "," or the end of the text.
int expression() {
  if (operand() < 0) return -1;
  for (;;) {
    skip_blanks();
    unsigned char c = *P.s;
    if (!c || c == ')' || c == ',') {
      while (top() != SHR_MARK && top() != SHR_EMPTY) {
        if (emit_op(static_cast<unsigned char>(top())) < 0) return -1;
        pop();
      }
      return 0;
    }
    unsigned char op = 0;
    if (read_operator(&op) < 0) return -1;
    // .NOT. takes one operand: written between two it would drop the left one.
    if (op == SHR_NOT) return SHR_u4error(SHR_ERR_OPERATOR);
    while (SHR_precedence(top()) >= SHR_precedence(op)) {
      if (emit_op(static_cast<unsigned char>(top())) < 0) return -1;
      pop();
    }
    if (push(op) < 0 || operand() < 0) return -1;
  }
}

// Upper-cases letters outside quotes; an unclosed quote stops it (the scanner
// reports it).
void upper_outside_quotes(char *text) {
  for (char *p = text; *p; ++p) {
    if (*p == '\'' || *p == '"') {
      char *close = std::strchr(p + 1, *p);
      if (!close) return;
      p = close;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
}

}  // namespace

const ShrOperator *SHR_operator(int opcode) {
  if (opcode < SHR_OP_FIRST || opcode > SHR_OP_LAST) return nullptr;
  return &op_table[opcode - SHR_OP_FIRST];
}

int SHR_precedence(int opcode) {
  if (const ShrOperator *op = SHR_operator(opcode)) return op->precedence;
  return opcode == SHR_MARK ? MARK_PRECEDENCE : 0;
}

const char *SHR_function_name(int opcode) {
  for (const Function &f : functions)
    if (f.op == opcode) return f.name;
  return nullptr;
}

void SHR_set_db_access(const ShrDbAccess *access) { db_access = access; }
const ShrDbAccess *SHR_db_access() { return db_access; }

int SHR_u4error(int code, const char *) {
  const char *text = nullptr;
  for (const ErrorText &e : error_texts)
    if (e.code == code) text = e.text;
  if (text) {
    CVbeep(0, text);
  } else {
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Expression error %d", code);
    CVbeep(0, unknown);
  }
  return -1;
}

int SHR_fits(long long need, long long room) {
  if (need <= room) return 1;
  SHR_u4error(SHR_ERR_OVERFLOW);
  return 0;
}

int SHR_e4parse(char *text) {
  runMath.length = 0;
  runMath.start = 0;
  if (!text || !*text) return 0;
  if (!runMath.buffer) return -1;
  upper_outside_quotes(text);
  P.s = reinterpret_cast<unsigned char *>(text);
  P.sp = SHR_OPSTACK_SIZE;
  P.out = OUT_END;
  P.depth = 0;
  if (expression() < 0) return -1;
  // Whatever follows a ")" or "," that closes nothing is ignored.
  if (top() != SHR_EMPTY) return SHR_u4error(SHR_ERR_INCOMPLETE);
  P.out -= LENGTH_WORD;   // emit() kept room for it
  int length = OUT_END - P.out;
  work()[P.out] = static_cast<unsigned char>(length & 0xff);
  work()[P.out + 1] = static_cast<unsigned char>(length >> 8);
  runMath.length = static_cast<std::int16_t>(length);
  runMath.start = static_cast<std::int16_t>(P.out);
  return 0;
}
