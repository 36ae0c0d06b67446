// Walker over `MathCode`: prints a block back as infix text, or hands every
// operand and function node to a visitor (the QD reader rewrites older
// operands in place this way). Output is built backwards from byte 5,999 of
// the work buffer, the mirror of how the compiler wrote the code.
#include <cstdio>
#include <cstring>

#include "icons/shr_expr.h"
#include "lib/cvstr.h"

ShrWalk shr_walk;

namespace {

struct Printer {
  int out;        // the text is buffer[out .. 5998]; byte 5,999 holds its zero
  int floor;      // output may not come below this
  bool overflow;
  int depth;
  ShrVisitor visitor;
};
Printer W;

unsigned char *work() { return reinterpret_cast<unsigned char *>(runMath.buffer); }

constexpr int TEXT_END = SHR_MATH_BUFFER - 1;
constexpr int NUMBER_DIGITS = 33;   // SHR_FNum2Buf's limit for expression numbers

void put(const char *text) { SHR_put_infix(text, static_cast<int>(std::strlen(text))); }

// Texts print between double quotes, or single ones when they begin with a
// double quote (there is no escape inside a quoted text).
void print_text(const unsigned char *text, int n) {
  const char *quote = n > 0 && text[0] == '"' ? "'" : "\"";
  put(quote);
  SHR_put_infix(reinterpret_cast<const char *>(text), n);
  put(quote);
}

// A function: its arguments are stored last to first, which is the order in
// which backwards output wants them.
void print_function(int op) {
  ++shr_walk.pos;
  if (!SHR_walk_room(1)) return;
  int count = *shr_walk.pos++;
  SHR_put_right_paren();
  for (int i = 0; i < count && !shr_walk.failed; ++i) {
    if (i) put(",");
    SHR_get_infix(SHR_EMPTY);
  }
  if (const char *name = SHR_function_name(op)) {
    put("(");
    put(name);
  }
}

// The built-in visitor.
void print_operand(int op) {
  unsigned char *p = shr_walk.pos;
  switch (op) {
    case SHR_TRUE:
    case SHR_FALSE:
      put(op == SHR_TRUE ? ".T." : ".F.");
      shr_walk.pos += 1;
      return;
    case SHR_STR8:
    case SHR_STR:
    case SHR_STR32: {
      // Opcode 5 only reaches here from code that loading did not rewrite.
      int head = op == SHR_STR8 ? 1 : (op == SHR_STR ? 2 : 4);
      if (!SHR_walk_room(1 + head)) return;
      long n = 0;
      for (int k = head - 1; k >= 0; --k) n = n << 8 | p[1 + k];
      if (!SHR_walk_room(1 + head + static_cast<int>(n > 0xffff ? 0x10000 : n))) return;
      print_text(p + 1 + head, static_cast<int>(n));
      shr_walk.pos += 1 + head + n;
      return;
    }
    case SHR_NUM: {
      if (!SHR_walk_room(9)) return;
      char text[NUMBER_DIGITS + 4];
      put(SHR_FNum2Buf(SHR_number_of(p + 1), text, NUMBER_DIGITS));
      shr_walk.pos += 9;
      return;
    }
    case SHR_VAR: {
      if (!SHR_walk_room(2) || !SHR_walk_room(2 + p[1])) return;
      int n = p[1];
      const void *zero = std::memchr(p + 2, 0, static_cast<std::size_t>(n));
      SHR_put_infix(reinterpret_cast<const char *>(p + 2),
                    zero ? static_cast<int>(static_cast<const unsigned char *>(zero) - (p + 2)) : n);
      shr_walk.pos += 2 + n;
      return;
    }
    case SHR_FIELD: {
      // The code keeps the field's offset, not its name: the open database
      // may name it, else the offset stands in.
      if (!SHR_walk_room(6)) return;
      int offset = p[4] | p[5] << 8;
      const ShrDbAccess *db = SHR_db_access();
      const char *name = db && db->field_name ? db->field_name(offset) : nullptr;
      char stand_in[24];
      if (!name) {
        std::snprintf(stand_in, sizeof stand_in, "_FIELD%d", offset);
        name = stand_in;
      }
      put(name);
      shr_walk.pos += 6;
      return;
    }
    default:
      print_function(op);
      return;
  }
}

// An operator and its operands; parentheses where the operator binds less
// than its parent, or as much under "-" or "/" (their right operand would
// otherwise read differently, and the left one keeps the grouping visible).
bool parenthesised(int op, int parent) {
  int mine = SHR_operator(op)->precedence, theirs = SHR_precedence(parent);
  return mine < theirs || (mine == theirs && (parent == SHR_SUB || parent == SHR_DIV));
}

// The left operand comes last in an operator's code, so a left-grouped chain
// (A + B + C ...) and a run of .NOT.s would nest one level per operator:
// both are walked in a loop. Output goes backwards, so each operator's "("
// is written after everything to its right; they are all the same
// character, so a count of them is enough.
void operator_node(int op, int parent) {
  int opens = 0;
  for (;;) {
    const ShrOperator *o = SHR_operator(op);
    if (!o) {
      shr_walk.failed = 1;
      break;
    }
    ++shr_walk.pos;
    if (parenthesised(op, parent)) {
      SHR_put_right_paren();
      ++opens;
    }
    if (op == SHR_NOT) {
      long count = 1;
      while (shr_walk.pos < shr_walk.end && *shr_walk.pos == SHR_NOT) ++shr_walk.pos, ++count;
      SHR_get_infix(op);   // its one operand
      for (long i = 0; i < count && !W.overflow; ++i) put(o->print);
      break;
    }
    SHR_get_infix(op);   // the right operand
    put(o->print);
    // The left operand: another operator continues the chain.
    if (shr_walk.failed || shr_walk.pos >= shr_walk.end) {
      SHR_get_infix(op);
      break;
    }
    int next = *shr_walk.pos;
    if (next < 16 || next > SHR_OP_LAST) {
      SHR_get_infix(op);
      break;
    }
    parent = op;
    op = next;
  }
  while (opens-- > 0) put("(");
}

}  // namespace

void SHR_put_infix(const char *text, int n) {
  if (W.overflow || n <= 0) return;
  // A visitor's text is a by-product: it is cut short without a report.
  if (W.visitor ? n > W.out - W.floor : !SHR_fits(n, W.out - W.floor)) {
    W.overflow = true;
    return;
  }
  W.out -= n;
  std::memcpy(work() + W.out, text, static_cast<std::size_t>(n));
}

void SHR_put_right_paren() { SHR_put_infix(")", 1); }

int SHR_walk_room(int n) {
  if (n >= 0 && shr_walk.end - shr_walk.pos >= n) return 1;
  shr_walk.failed = 1;
  return 0;
}

void SHR_get_infix(int parent) {
  if (shr_walk.failed) return;
  if (shr_walk.pos >= shr_walk.end) {   // an operand is missing
    shr_walk.failed = 1;
    return;
  }
  int op = *shr_walk.pos;
  if (op == 0) return;   // a zero byte ends this branch
  if (!SHR_fits(W.depth + 1, SHR_DEPTH_MAX)) {
    shr_walk.failed = 1;
    return;
  }
  ++W.depth;
  if (op >= 16 && op <= SHR_OP_LAST)
    operator_node(op, parent);
  else if (W.visitor)
    W.visitor(op);
  else
    print_operand(op);
  --W.depth;
}

int SHR_MATHinfix(void *code, ShrVisitor visitor) {
  if (!code || !runMath.buffer) return -1;
  auto *block = static_cast<unsigned char *>(code);
  int length = block[0] | block[1] << 8;
  shr_walk = {block, block + 2, block + (length < 2 ? 2 : length), 0};
  W = {TEXT_END, SHR_OPSTACK_SIZE, false, 0, visitor};
  // A block inside the work buffer must not be overwritten while it is read.
  if (block >= work() && block < work() + SHR_MATH_BUFFER) {
    int block_end = static_cast<int>(shr_walk.end - work());
    if (block_end > W.floor) W.floor = block_end;
  }
  if (W.floor <= TEXT_END)
    work()[TEXT_END] = 0;
  else
    SHR_put_infix("", 1);   // no room at all: refused as any overflow
  if (length != 0) SHR_get_infix(SHR_EMPTY);
  if (!visitor) {
    if (W.overflow) W.out = TEXT_END;   // no part of a text
    runMath.start = static_cast<std::int16_t>(W.out);
  }
  if (length == 1) shr_walk.failed = 1;
  return shr_walk.failed || (!visitor && W.overflow) ? -1 : 0;
}

int SHR_infix(void *code) { return SHR_MATHinfix(code, nullptr); }
