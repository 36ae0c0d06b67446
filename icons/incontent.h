// Content strings of the input icons: fields separated by ";", the keyword
// tables, the per-kind rules that check every field, input masks, the
// validation expressions, key names both ways and the help trigger.
#pragma once
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>

// Kinds of extended input, in the order of szRBInputTypes.
enum InputKind : int { INX_TEXT = 0, INX_MOUSE = 1, INX_NUMERIC = 2, INX_DATE = 3 };
constexpr int INX_KINDS = 4;

// ---------------------------------------------------------------------------
// Split content strings.

constexpr int CV_MAX_TOKEN = 20;

struct CVcdata {
  char *text;                 // own copy; a NUL stands over each ";"
  int count;                  // fields found
  int length;                 // bytes of the text with all its NULs
  int offset[CV_MAX_TOKEN];   // -1 for an absent field
};

CVcdata *CVnew_cdata();
void CVfree_cdata(CVcdata *cdata);
void CVfree_cdata_str(CVcdata *cdata);
CVcdata *CVdup_cdata(const CVcdata *cdata);
// Gives the record a copy of the text, not yet split.
int CVset_cdata_str(CVcdata *cdata, const char *text);
// The field's text, "" when absent.
const char *CVcstr(const CVcdata *cdata, int index);
// Splits the text. 1 when the kind word is unknown (the caller reports it)
// or the count of fields is the kind's; otherwise 0 after a report.
int CVparse_content_str(CVcdata *cdata);
// Every "@@" of every field replaced by `with` (two characters).
void CVreplace_atat(CVcdata *cdata, const char *with);
// Every variable reference of every field expanded.
void CVexpand_cdata(CVcdata *cdata);

// Fields per kind.
extern const int token_cnt[INX_KINDS];

// ---------------------------------------------------------------------------
// Keyword tables. Word lists end with a null; code-label lists with a null
// code.

struct CodeLabel {
  const char *code;
  const char *label;
};

extern const char *const szRBInputTypes[];
extern const char *const szRBEcho[];
extern const char *const szRBMouseDirs[];
extern const char *const szRBMouseBtns[];
extern const char *const szRBNumericFmts[];
extern const char *const szRBDateFmts[];
extern const char *const szRBMonthFmts[];
extern const char *const szRBYearFmts[];
extern const char *const szRBSeparators[];
extern const CodeLabel txt_fmt_list[];
extern const CodeLabel caret_list[];
extern const CodeLabel cursor_list[];

// Indexes into the tables above.
enum : int { ECHO_ON = 0, ECHO_OFF = 1, ECHO_MASK = 2 };
enum : int { MDIR_UP = 0, MDIR_DOWN = 1, MDIR_DOUBLE = 2 };
enum : int { MBTN_RIGHT = 0, MBTN_MIDDLE = 1, MBTN_LEFT = 2, MBTN_ALL = 3 };
enum : int { NUM_REAL = 0, NUM_INTEGER = 1 };
enum : int { DATE_DMY = 0, DATE_MDY = 1, DATE_YMD = 2 };
enum : int { MONTH_NUMBER = 0, MONTH_NAME = 1 };
enum : int { YEAR_YY = 0, YEAR_CCYY = 1 };
enum : int { TXT_STANDARD = 0, TXT_UPPER = 1, TXT_LOWER = 2, TXT_LOGICAL = 3, TXT_YESNO = 4 };
enum : int { CARET_UNDERLINE = 0, CARET_VERTICAL = 1, CARET_SOLID = 2, CARET_GREY = 3, CARET_NONE = 4 };

// Index of the word equal to the text in any case, -1 when none.
int CVtoken_to_index(const char *text, const char *const *words);
// Index of the pair whose code (which 0) or label (which 1) equals the
// text in any case, -1 when none.
int CVselection_to_index(const char *text, const CodeLabel *list, int which);

// ---------------------------------------------------------------------------
// Field rules: one list per kind, checked by CVvalid_dlg_data; the same
// rows give the authoring dialog's defaults.

enum CvDataType : int {
  DT_KEYS = 0,     // terminating key list
  DT_CODE = 1,     // code of a code-label list
  DT_CHECK = 2,    // check box
  DT_WORD = 3,     // word of a word table
  DT_ECHOCHAR = 4, // echo character; n1 is the echo field
  DT_NAME = 5,     // variable name
  DT_EXPR = 6,     // validation expression
  DT_INT = 7,      // integer in n1..n2 (n1 0: see the special rules)
  DT_RECT = 8,     // point (n1 2) or rectangle (n1 4)
  DT_MASK = 9,     // input mask
  DT_END = 10,
};

// Integer rules of NUMERIC fields 2 and 3, kept in n1.
constexpr int INT_NUMERIC_LENGTH = -1;
constexpr int INT_NUMERIC_DECIMALS = -2;

struct LayoutRow {
  int field;
  int type;
  int control;                // -1: never validated
  int n1, n2;
  const char *const *words;
  const CodeLabel *codes;
  const char *dflt;           // what the authoring dialog offers
};
extern const LayoutRow *const layout[INX_KINDS];

// Checks the fields of the kind's rules in order. 0 when all pass, else the
// index of the first failing field. With a dialog record, fields that are
// variable references are not checked either.
int CVvalid_dlg_data(int kind, const void *dialog, const CVcdata *cdata);

// True when the text (blanks around it aside) is one variable reference.
bool CVis_reference(const char *text);

// ---------------------------------------------------------------------------
// Input masks.

enum MaskClass : unsigned char {
  MC_LETTER = 1,       // A
  MC_DIGIT,            // 9
  MC_ALNUM,            // X
  MC_NONDIGIT,         // S
  MC_DIGIT_BLANK,      // Z
  MC_ANY,              // B
  MC_LITERAL,          // \c and every other character
  MC_DECIMAL,          // the decimal character (NUMERIC)
  MC_SEPARATOR,        // the thousands separator (NUMERIC)
  MC_CENTURY,          // CC
  MC_YEAR,             // YY
  MC_MONTH,            // MM
  MC_MONTH_NAME,       // MMM
  MC_DAY,              // DD
};

// Date parts present in a mask.
constexpr int DATE_PART_DAY = 1, DATE_PART_MONTH = 2, DATE_PART_YEAR = 4, DATE_PART_CENTURY = 8;

// Masks and entries hold at most this many positions and characters.
constexpr int CV_ENTRY_MAX = 256;
constexpr int CV_MASK_TEXT_MAX = 64;   // characters of an authored mask

struct CvMask {
  unsigned char cls[CV_ENTRY_MAX + 1];
  char lit[CV_ENTRY_MAX + 1];
  int capacity;       // positions; 0 is no mask
  int decimal_pos;    // -1 when none
  int date_parts;
  char decimal, triad;   // read with CVget_num_punc when 0
};

bool MASKblank_allowed(int cls);   // blank accepted at completion
bool MASKtakes_digit(int cls);
bool MASKtakes_letter(int cls);

// Compiles `length` characters of a mask. 1 on success or for an empty
// mask; 0 on an error, reported, with the capacity 0 and *state 248.
int valid_mask(const char *mask, CvMask *out, int length, int kind, int *state = nullptr);

// ---------------------------------------------------------------------------
// Validation expressions.

// 0 when the text compiles, -1 when it does not or memory runs out.
int CVparse_validation(const char *text);
// 1 for a true logical result (and for an empty text), 0 for false or a
// text that does not compile, -1 for a result that is not logical.
int CVevaluate_validation(const char *text);
// The same for a compiled block (its length word first).
int CVevaluate_code(const unsigned char *code);
// Evaluates an expression in which every "@@" stands for the entry: as a
// text, or as a number when `as_number` is set (the value then reads as a
// plain decimal number). The entry goes in as a value of the compiled
// code, so nothing typed can change the expression; the expression's own
// @references are expanded first and the entry never is. 0 as well when
// the number does not read.
int CVevaluate_with_entry(const char *expression, const char *value, bool as_number);

// The decimal character and the thousands separator of number entry.
void CVget_num_punc(char *decimal, char *triad);

// ---------------------------------------------------------------------------
// Keys: a key code (a keysym, letters as the upper-case letter) and
// modifier bits.

constexpr std::uint32_t CVKEY_NONE = 0xffffff;
constexpr std::uint32_t CVK_SHIFT = 1, CVK_CONTROL = 4, CVK_ALT = 8;

struct CvKey {
  std::uint32_t code;
  std::uint32_t mods;
};

// Texts of key names: "CONTROL-SHIFT-ALT-" and the longest name.
constexpr int CV_KEY_TEXT = 32;

std::uint32_t CVget_str_vkey(const char *name, CvKey *key);
std::uint32_t CVget_event_vkey(XKeyEvent *event, CvKey *key);
char *CVget_vkey_str(const CvKey *key, char *text);
bool CVget_keypress_str(XKeyEvent *event, char *text);

// Point inside a rectangle given as left, top, right, bottom; edges count.
bool CVPtInRect(const std::int16_t *ltrb, int x, int y);

// @_USERTIME: the whole seconds since the wait began, on the monotonic
// clock (two readings of the wall clock's seconds may differ by one more).
using CvWaitClock = std::chrono::steady_clock;
void CVset_usertime(CvWaitClock::time_point start);

// ---------------------------------------------------------------------------
// Help.

// True when the event is the armed help key or help click. With `run` set
// and a course running, the help flow is also run before returning.
int CVneed_help(XEvent *event, int run, const char *button_word = nullptr);
// Runs the help flow as a nested walk (the key text or position already
// stored): saves and restores the drawing state and the walk's own levels.
void CVrun_help_flow();
