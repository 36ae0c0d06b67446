// The expression engine: compiler to byte code (SHR_e4parse), interpreter
// (SHR_e4exec) and the walker that prints byte code back as infix text or
// hands its nodes to a visitor (SHR_MATHinfix).
//
// A compiled expression (`MathCode`) is a 16-bit little-endian length (the
// word itself included; 0 means no expression) followed by exactly one node.
// A node is an opcode and its operands; an operator is followed by its right
// operand, then its left one; a function by its argument count, then its
// arguments from the last to the first. QD files store this form, so every
// opcode and layout here is fixed.
#pragma once
#include <bit>
#include <cstdint>

#include "core/restore.h"

// Opcodes. ORDER: the operators 17..32 index the operator table of
// shr_parse.cpp; keep them consecutive.
enum ShrOp : unsigned char {
  SHR_TRUE = 1,     // .T.
  SHR_FALSE = 2,    // .F.
  SHR_STR8 = 3,     // u8 length, text (read, never written)
  SHR_NUM = 4,      // 8-byte little-endian double
  SHR_STR32 = 5,    // u32 length, text: older files; the QD reader rewrites it
  SHR_STR = 6,      // u16 length, text
  SHR_ADD = 17,
  SHR_SUB = 18,
  SHR_MUL = 19,
  SHR_DIV = 20,
  SHR_POW = 21,
  SHR_AND = 22,
  SHR_OR = 23,
  SHR_NOT = 24,     // one operand
  SHR_GE = 25,
  SHR_LE = 26,
  SHR_GT = 27,
  SHR_LT = 28,
  SHR_EQ = 29,
  SHR_NE = 30,
  SHR_IN = 31,      // $
  SHR_CAT = 32,     // &
  SHR_SQRT = 64,
  SHR_ABS = 65,
  SHR_INT = 66,
  SHR_ROUND = 67,
  SHR_SIN = 68,
  SHR_COS = 69,
  SHR_TAN = 70,
  SHR_LOG = 71,
  SHR_LOG10 = 72,
  SHR_STRING = 96,
  SHR_FORMAT = 97,
  SHR_UPPER = 98,
  SHR_LOWER = 99,
  SHR_EXTRACT = 100,
  SHR_LEN = 101,
  SHR_VAR = 144,    // u8 n, name with its "@" and a zero byte (n bytes)
  SHR_FIELD = 145,  // type letter, width, decimals, u16 offset in the record
  SHR_MARK = 253,   // "(" or a function's argument list, on the operator stack
  SHR_EMPTY = 254,  // what an empty operator stack reads as
};
constexpr int SHR_OP_FIRST = SHR_ADD;
constexpr int SHR_OP_LAST = SHR_CAT;

// Limits. The work buffer's first 64 bytes are the operator stack (one byte
// an entry, growing down from byte 64); compiled output is written backwards
// from byte 5,999 and may not come below byte 64, so a block holds at most
// 5,935 bytes with its length word.
constexpr int SHR_MATH_BUFFER = 6000;
constexpr int SHR_OPSTACK_SIZE = 64;
constexpr int SHR_CODE_MAX = SHR_MATH_BUFFER - 1 - SHR_OPSTACK_SIZE;
// A variable reference stores its name's length + 1 in a byte.
constexpr int SHR_VAR_NAME_MAX = 254;
// Values are built in the 3,000 bytes from the caller's destination; a
// result shorter than that gets a zero byte after it.
constexpr int SHR_EVAL_AREA = 3000;
// Nesting of the compiler's, the interpreter's and the walker's recursion,
// beyond which error 540 is reported. Left-grouped chains (A + B + C ...)
// and runs of .NOT. are followed in loops and do not count; what remains
// nests through parentheses, function arguments and right operands, each of
// which holds an entry of the 64-entry operator stack while the compiler
// reads it, so compiled text stays far inside the bound. The bound keeps the
// stack in use to a few hundred frames in any build (a sanitizer's frames
// are several times larger) whatever stored code claims.
constexpr int SHR_DEPTH_MAX = 256;

// Error codes of SHR_u4error.
enum ShrError : int {
  SHR_ERR_ARGLIST = 520,    // "," or ")" expected
  SHR_ERR_INCOMPLETE = 530,
  SHR_ERR_OVERFLOW = 540,   // every limit above
  SHR_ERR_BRACKET = 560,
  SHR_ERR_FUNCTION = 570,
  SHR_ERR_OPERATOR = 575,
  SHR_ERR_VALUE = 580,
  SHR_ERR_STRING = 590,
  SHR_ERR_NO_DB = 600,
  SHR_ERR_NO_RECORD = 610,
  SHR_ERR_FIELD = 620,
};

// Value types: the letters SHR_e4exec gives as its status.
constexpr int SHR_NUMERIC = 'N';
constexpr int SHR_CHARACTER = 'C';
constexpr int SHR_LOGICAL = 'L';
constexpr int SHR_DATE = 'D';

// The work area of the compiler and the walker, `runMath` (core/restore.h,
// where the QD reader keeps a buffer in it for a whole load): the caller sets
// its buffer (at least SHR_MATH_BUFFER bytes) before each call; `length` is
// the compiled block's length (0 for an empty text), `start` the offset of
// the block (compiler) or of the printed text (walker).
static_assert(RUNMATH_SIZE == SHR_MATH_BUFFER, "one work buffer size");

// Compiles the text into runMath.buffer; the text is upper-cased in place
// outside quotes, so callers pass a copy they own. 0 on success (length 0
// for an empty text, nothing written), -1 after reporting the error.
int SHR_e4parse(char *text);

// Evaluates the block at `code` into `dest`, of which `dest_size` bytes may
// be written (at most SHR_EVAL_AREA + 1 are used). Returns dest with
// *status the type letter, or null with *status -1 (most failures are
// reported; a zero length word is not).
char *SHR_e4exec(const void *code, char *dest, int *status, int dest_size = SHR_EVAL_AREA + 1);
// Length of the last successful result (a text may hold zero bytes of a
// database field; a zero byte always follows it).
int SHR_e4length();
// A result's value: Numeric is an 8-byte little-endian double, Logical a
// 16-bit little-endian 1 or 0.
inline double SHR_number_of(const void *value) {
  const auto *b = static_cast<const unsigned char *>(value);
  std::uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
  return std::bit_cast<double>(bits);
}
inline int SHR_logical_of(const void *value) {
  const auto *b = static_cast<const unsigned char *>(value);
  return b[0] | b[1] << 8;
}

// Walker. Without a visitor it prints the block as infix text, which ends at
// byte 5,999 of runMath.buffer and starts at runMath.start. With a visitor,
// every node that is not an operator goes to the visitor, which must move
// shr_walk.pos past it (calling SHR_get_infix once per argument of a
// function, with parent SHR_EMPTY). 0 when the whole block was walked; -1
// when it runs past its length, nests too deep or the printed text does not
// fit (a failed print is reported).
using ShrVisitor = void (*)(int opcode);
int SHR_MATHinfix(void *code, ShrVisitor visitor);
int SHR_infix(void *code);
void SHR_get_infix(int parent);
void SHR_put_right_paren();
// Writes text in front of the printed output (the output grows backwards).
void SHR_put_infix(const char *text, int n);

struct ShrWalk {
  unsigned char *block;   // the block's length word; a visitor that shortens the
                          // block rewrites it and moves `end` with it
  unsigned char *pos;     // read position
  unsigned char *end;     // one past the block
  int failed;             // a node ran past `end`, or the nesting got too deep
};
extern ShrWalk shr_walk;
// 1 when n bytes can be read at shr_walk.pos; otherwise marks the walk
// failed and gives 0. Visitors check every node with it before reading it.
int SHR_walk_room(int n);

// Reports a parse or evaluation error by code through the message reporter
// (the text is not shown). Returns -1.
int SHR_u4error(int code, const char *text = nullptr);
// The one check of every limit: 1 when `need` fits `room`, else error 540
// is reported and the result is 0.
int SHR_fits(long long need, long long room);

// What the engine needs of the database icon's current work area. The
// database icon installs its table; without one no database is in use.
struct ShrDbAccess {
  int (*in_use)();   // 1 while any work area holds an open file
  // The current record of the current work area and its size, or null when
  // the area has no current record.
  const char *(*record)(int *size);
  // The first field whose name begins with `name` (case ignored): its type
  // letter, width and decimals; returns its offset in the record, or -1.
  int (*get_data_pos)(const char *name, char *type, int *width, int *decimals);
  // The name of the field at that offset of the current work area, or null;
  // used only to print a compiled field reference. May be null.
  const char *(*field_name)(int offset);
};
void SHR_set_db_access(const ShrDbAccess *access);
const ShrDbAccess *SHR_db_access();

// Shift-JIS lead bytes: such a byte and the next one make one character.
inline bool SHR_is_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

// The operator table, shared by compiler, interpreter and printer.
struct ShrOperator {
  int precedence;
  const char *print;   // infix text, blanks included
  const char *name;    // name in the type-error report
};
// The row of an operator opcode (SHR_OP_FIRST..SHR_OP_LAST), else null.
const ShrOperator *SHR_operator(int opcode);
// Precedence of an operator, of SHR_MARK (2) and of anything else (0).
int SHR_precedence(int opcode);
// The name of a function opcode, or null.
const char *SHR_function_name(int opcode);
