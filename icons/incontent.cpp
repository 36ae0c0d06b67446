// Content strings of the input icons and what they share: keyword tables,
// field rules, input masks, validation expressions, key names and the help
// trigger.
#include "icons/incontent.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/helpicon.h"
#include "core/report.h"
#include "core/restore.h"
#include "core/runstate.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/drawicons.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "icons/shr_expr.h"
#include "icons/vartrans.h"
#include "lib/cvstr.h"
#include "lib/display.h"

// ---------------------------------------------------------------------------
// Keyword tables. ORDER: the index enums of incontent.h.

const char *const szRBInputTypes[] = {"TEXT", "MOUSE", "NUMERIC", "DATE", nullptr};
const char *const szRBEcho[] = {"ON", "OFF", "MASK", nullptr};
const char *const szRBMouseDirs[] = {"MUP", "MDOWN", "DOUBLE", nullptr};
const char *const szRBMouseBtns[] = {"RIGHT", "MIDDLE", "LEFT", "ALL", nullptr};
const char *const szRBNumericFmts[] = {"REAL", "INTEGER", nullptr};
const char *const szRBDateFmts[] = {"DMY", "MDY", "YMD", nullptr};
const char *const szRBMonthFmts[] = {"MM", "MMM", nullptr};
const char *const szRBYearFmts[] = {"YY", "CCYY", nullptr};
const char *const szRBSeparators[] = {"/", ".", "-", ",", "S", nullptr};

// The row with a null code ends the list. CVselection_to_index stops on it, so it has to stay
// last.
const CodeLabel txt_fmt_list[] = {{"ST", "Standard"}, {"UC", "Uppercase"}, {"LC", "Lowercase"},
                                  {"LG", "Logical"},  {"YN", "Y or N"},    {nullptr, nullptr}};
const CodeLabel caret_list[] = {{"U", "Underline"},  {"V", "Vertical Line"}, {"S", "Solid Block"},
                                {"G", "Grey Block"}, {"N", "None"},          {nullptr, nullptr}};
const CodeLabel cursor_list[] = {{"ARROW", "Arrow"},        {"HAND", "Indexed Hand"}, {"LARROW", "Left Arrow"},
                                 {"RARROW", "Right Arrow"}, {"UPRROW", "Up Arrow"},   {"DARROW", "Down Arrow"},
                                 {"XHAIR", "Crosshair"},    {"IBEAM", "I Beam"},      {"NONE", "None"},
                                 {nullptr, nullptr}};

// Number of fields a complete record of each kind has, in the order of szRBInputTypes.
// CVparse_content_str refuses any other count, so a field added to a layout below needs its entry
// here raised with it.
const int token_cnt[INX_KINDS] = {14, 6, 15, 15};

// ---------------------------------------------------------------------------
// Field rules. ORDER: by field; each list ends with a row of field -1.

namespace {

const char szUpperLeft[] = "Upper Left";
const char szFullSize[] = "Full Size";

// The meaning of the two numbers after the control depends on the type: for DT_INT a range, for
// DT_ECHOCHAR the field that holds the echo mode, for DT_RECT how many numbers are expected. Field
// 4 has control -1, which makes CVvalid_dlg_data pass over it.
const LayoutRow text_layout[] = {
    {0, DT_WORD, 0, 0, 0, szRBInputTypes, nullptr, "TEXT"},
    {1, DT_CODE, 1, 0, 0, nullptr, txt_fmt_list, "ST"},
    {2, DT_CODE, 2, 0, 0, nullptr, caret_list, "V"},
    {3, DT_INT, 3, 1, CV_ENTRY_MAX, nullptr, nullptr, "1"},
    {4, DT_CHECK, -1, 0, 0, nullptr, nullptr, "O"},
    {5, DT_CHECK, 5, 0, 0, nullptr, nullptr, "O"},
    {6, DT_WORD, 6, 0, 0, szRBEcho, nullptr, "OFF"},
    {7, DT_ECHOCHAR, 7, 6, 0, nullptr, nullptr, "#"},
    {8, DT_KEYS, 8, 0, 0, nullptr, nullptr, "RETURN"},
    {9, DT_CHECK, 9, 0, 0, nullptr, nullptr, "O"},
    {10, DT_RECT, 10, 2, 0, nullptr, nullptr, szUpperLeft},
    {11, DT_MASK, 11, 0, 0, nullptr, nullptr, ""},
    {12, DT_EXPR, 12, 0, 0, nullptr, nullptr, ""},
    {13, DT_CHECK, 13, 0, 0, nullptr, nullptr, "X"},
    {-1, DT_END, -1, 0, 0, nullptr, nullptr, nullptr},
};

// The area here needs four numbers, position and size, where the entry kinds give only a position
// of two.
const LayoutRow mouse_layout[] = {
    {0, DT_WORD, 0, 0, 0, szRBInputTypes, nullptr, "MOUSE"},
    {1, DT_WORD, 1, 0, 0, szRBMouseDirs, nullptr, "MDOWN"},
    {2, DT_WORD, 2, 0, 0, szRBMouseBtns, nullptr, "LEFT"},
    {3, DT_CODE, 3, 0, 0, nullptr, cursor_list, "ARROW"},
    {4, DT_CHECK, 4, 0, 0, nullptr, nullptr, "O"},
    {5, DT_RECT, 5, 4, 0, nullptr, nullptr, szFullSize},
    {-1, DT_END, -1, 0, 0, nullptr, nullptr, nullptr},
};

// The INT_NUMERIC_ markers take the place of a range minimum. They must not be positive, because
// valid_int takes a positive number as a fixed range and would not look at the REAL or INTEGER
// format.
const LayoutRow numeric_layout[] = {
    {0, DT_WORD, 0, 0, 0, szRBInputTypes, nullptr, "NUMERIC"},
    {1, DT_WORD, 1, 0, 0, szRBNumericFmts, nullptr, "REAL"},
    {2, DT_INT, 2, INT_NUMERIC_LENGTH, 0, nullptr, nullptr, "10"},
    {3, DT_INT, 3, INT_NUMERIC_DECIMALS, 0, nullptr, nullptr, "2"},
    {4, DT_CHECK, 4, 0, 0, nullptr, nullptr, "O"},
    {5, DT_WORD, 5, 0, 0, szRBEcho, nullptr, "ON"},
    {6, DT_ECHOCHAR, 6, 5, 0, nullptr, nullptr, "#"},
    {7, DT_NAME, 7, 0, 0, nullptr, nullptr, ""},
    {8, DT_CODE, 8, 0, 0, nullptr, caret_list, "V"},
    {9, DT_KEYS, 9, 0, 0, nullptr, nullptr, "RETURN"},
    {10, DT_CHECK, 10, 0, 0, nullptr, nullptr, "X"},
    {11, DT_RECT, 11, 2, 0, nullptr, nullptr, szUpperLeft},
    {12, DT_MASK, 12, 0, 0, nullptr, nullptr, ""},
    {13, DT_EXPR, 13, 0, 0, nullptr, nullptr, ""},
    {14, DT_CHECK, 14, 0, 0, nullptr, nullptr, "X"},
    {-1, DT_END, -1, 0, 0, nullptr, nullptr, nullptr},
};

// A date record has no DT_MASK row, and its echo character looks at field 5 for the echo mode.
const LayoutRow date_layout[] = {
    {0, DT_WORD, 0, 0, 0, szRBInputTypes, nullptr, "DATE"},
    {1, DT_WORD, 1, 0, 0, szRBDateFmts, nullptr, "MDY"},
    {2, DT_WORD, 2, 0, 0, szRBMonthFmts, nullptr, "MM"},
    {3, DT_WORD, 3, 0, 0, szRBYearFmts, nullptr, "YY"},
    {4, DT_WORD, 4, 0, 0, szRBSeparators, nullptr, "/"},
    {5, DT_WORD, 5, 0, 0, szRBEcho, nullptr, "ON"},
    {6, DT_ECHOCHAR, 6, 5, 0, nullptr, nullptr, "#"},
    {7, DT_NAME, 7, 0, 0, nullptr, nullptr, ""},
    {8, DT_CODE, 8, 0, 0, nullptr, caret_list, "V"},
    {9, DT_KEYS, 9, 0, 0, nullptr, nullptr, "RETURN"},
    {10, DT_CHECK, 10, 0, 0, nullptr, nullptr, "X"},
    {11, DT_CHECK, 11, 0, 0, nullptr, nullptr, "O"},
    {12, DT_RECT, 12, 2, 0, nullptr, nullptr, szUpperLeft},
    {13, DT_EXPR, 13, 0, 0, nullptr, nullptr, ""},
    {14, DT_CHECK, 14, 0, 0, nullptr, nullptr, "X"},
    {-1, DT_END, -1, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

// Indexed by the same kind number as token_cnt, which is the position of the first field's word in
// szRBInputTypes.
const LayoutRow *const layout[INX_KINDS] = {text_layout, mouse_layout, numeric_layout, date_layout};

// ---------------------------------------------------------------------------
// Split content strings.

CVcdata *CVnew_cdata() {
  auto *c = static_cast<CVcdata *>(std::calloc(1, sizeof(CVcdata)));
  if (!c) {
    CVbeep(0, "XtMalloc: CVcdata_new");
    return nullptr;
  }
  // An offset of 0 is a real one, the field at the very start of the text, so a field that is
  // absent needs -1 and the zeros of calloc will not do.
  for (int &o : c->offset) o = -1;
  return c;
}

// Empties the record but keeps the structure, which is then in the same state as one fresh from
// CVnew_cdata and can be filled again.
void CVfree_cdata_str(CVcdata *c) {
  if (!c) return;
  std::free(c->text);
  c->text = nullptr;
  c->count = 0;
  c->length = 0;
  for (int &o : c->offset) o = -1;
}

// Null is accepted: CVfree_cdata_str returns at once and free ignores it.
void CVfree_cdata(CVcdata *c) {
  CVfree_cdata_str(c);
  std::free(c);
}

// Stores an unsplit copy of the text; the offsets stay -1 until CVparse_content_str runs. The old
// text is freed first, so the argument must not point into this record, for example at a result of
// CVcstr.
int CVset_cdata_str(CVcdata *c, const char *text) {
  if (!c) return 0;
  CVfree_cdata_str(c);
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  c->text = static_cast<char *>(std::malloc(n + 1));
  if (!c->text) return 0;
  std::memcpy(c->text, text, n + 1);
  // The length counts the closing NUL: "ABC" gives 4. CVdup_cdata relies on this to copy the whole
  // block.
  c->length = static_cast<int>(n + 1);
  return 1;
}

// The fields are held as offsets and not as pointers, so they stay right for the copy once it has
// its own text. The caller owns the result and releases it with CVfree_cdata.
CVcdata *CVdup_cdata(const CVcdata *c) {
  if (!c || c->length <= 0 || !c->text) {
    CVbeep(0, "Bad Param: No Parameters");
    return nullptr;
  }
  auto *d = static_cast<CVcdata *>(std::malloc(sizeof(CVcdata)));
  char *text = static_cast<char *>(std::malloc(static_cast<std::size_t>(c->length)));
  if (!d || !text) {
    std::free(d);
    std::free(text);
    CVbeep(0, "XtMalloc: CVdup_cdata");
    return nullptr;
  }
  *d = *c;
  // Copies by length and not as a string, because a split record has a NUL after each field and a
  // string copy would stop at the first.
  std::memcpy(text, c->text, static_cast<std::size_t>(c->length));
  d->text = text;
  return d;
}

// Gives an empty string and not null for a field that is absent or out of range, so callers can
// compare the result directly. The pointer leads into the record's text and is dead once that text
// is set, rebuilt or freed.
const char *CVcstr(const CVcdata *c, int index) {
  if (!c || !c->text || index < 0 || index >= CV_MAX_TOKEN || c->offset[index] < 0) return "";
  return c->text + c->offset[index];
}

// Splits the text in place, writing a NUL over each ";". "A; B ;;C" becomes the four fields "A",
// "B", "" and "C" at offsets 0, 3, 6 and 7, with length 9. A ";" at the very end, or one with only
// spaces after it, adds no empty field.
int CVparse_content_str(CVcdata *c) {
  if (!c || !c->text) return 0;
  for (int &o : c->offset) o = -1;
  c->count = 0;
  char *text = c->text;
  int pos = 0, end_of_fields = 0;
  for (;;) {
    while (text[pos] == ' ') ++pos;
    if (!text[pos]) break;
    if (c->count == CV_MAX_TOKEN) {
      std::fprintf(stderr, "UNEXPECTED: %s\n", "parse_content_str: MAX_TOKEN");
      return 0;
    }
    int start = pos;
    c->offset[c->count++] = start;
    while (text[pos] && text[pos] != ';') ++pos;
    // Worked out before the ";" is overwritten. At the end of the text it stays on the NUL, so the
    // outer loop stops there and does not run past it.
    int next = text[pos] ? pos + 1 : pos;
    text[pos] = '\0';
    // Cuts blanks and control characters, such as a line end, from the tail of the field. The cast
    // keeps characters above 127 from counting as negative and being cut as well.
    for (int k = pos - 1; k >= start && static_cast<unsigned char>(text[k]) <= 32; --k) text[k] = '\0';
    end_of_fields = pos;
    pos = next;
  }
  c->length = end_of_fields + 1;
  int kind = CVtoken_to_index(CVcstr(c, 0), szRBInputTypes);
  // A record whose first word is no known input type passes with any number of fields; a known
  // type must have exactly its count.
  if (kind < 0 || c->count == token_cnt[kind]) return 1;
  CVbeep(0, "Invalid Arg: parse_content_str");
  return 0;
}

namespace {

// Rebuilds the record from its fields, each changed by `fn`.
template <class F> void rebuild_fields(CVcdata *c, F fn) {
  if (!c || !c->text) return;
  std::string text;
  // The new offsets are kept apart until the new text is in place, since an offset into one text
  // means nothing in the other.
  int offsets[CV_MAX_TOKEN];
  for (int i = 0; i < CV_MAX_TOKEN; ++i) {
    if (c->offset[i] < 0) {
      offsets[i] = -1;
      continue;
    }
    // Fields keep their index and are not split again, so a ";" that the change brings into a
    // field stays part of that field.
    offsets[i] = static_cast<int>(text.size());
    text += fn(std::string(c->text + c->offset[i]));
    text.push_back('\0');
  }
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy) return;   // the fields stay as they were
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  std::free(c->text);
  c->text = copy;
  // Each field has its own NUL and one more closes the block: "AB" and "C" take 5 bytes, and the
  // length is 6.
  c->length = static_cast<int>(text.size()) + 1;
  std::memcpy(c->offset, offsets, sizeof offsets);
}

}  // namespace

// Changes each field by itself through rebuild_fields, so pairs of "@" are looked for within a
// field and not across two. The replacement must not be null.
void CVreplace_atat(CVcdata *c, const char *with) {
  rebuild_fields(c, [&](std::string f) {
    for (std::size_t at = f.find("@@"); at != std::string::npos; at = f.find("@@", at + 2)) f.replace(at, 2, with);
    return f;
  });
}

// Each field is expanded on its own: a subscript left open in one field
// must not reach into the next.
void CVexpand_cdata(CVcdata *c) {
  rebuild_fields(c, [](std::string f) {
    char *x = VARTranslateBuf(f.c_str(), 0);
    // When the translation gives nothing, the field keeps its text. Otherwise the buffer is ours
    // to free once it has been copied.
    if (!x) return f;
    std::string out = x;
    std::free(x);
    return out;
  });
}

// Compares whole words without regard to case and gives the position of the first match, or -1 for
// none or for a null argument. Callers use that position as an index, so the order of a word table
// is part of its meaning.
int CVtoken_to_index(const char *text, const char *const *words) {
  if (!text || !words) return -1;
  for (int i = 0; words[i]; ++i)
    if (strcmpi(text, words[i]) == 0) return i;
  return -1;
}

// With `which` 0 the text is compared with the codes, otherwise with the labels: "UC" with 0 and
// "Uppercase" with 1 both give 1 in txt_fmt_list.
int CVselection_to_index(const char *text, const CodeLabel *list, int which) {
  if (!text || !list) return -1;
  for (int i = 0; list[i].code; ++i)
    if (strcmpi(text, which ? list[i].label : list[i].code) == 0) return i;
  return -1;
}

// ---------------------------------------------------------------------------
// Field checks.

bool CVis_reference(const char *text) {
  if (!CVisvariable(text)) return false;
  while (*text == ' ' || *text == '\t') ++text;
  int limit = static_cast<int>(std::strlen(text));
  while (limit > 0 && (text[limit - 1] == ' ' || text[limit - 1] == '\t')) --limit;
  // True only when the reference fills the whole text, outer blanks aside; a variable followed by
  // other text does not count. Only the low 16 bits of the result are the length, so the rest is
  // masked off.
  return (VARGetLength(text, limit) & 0xffff) == limit;
}

namespace {

// Takes the size from the display of the current run window, else from the top display, and falls
// back on the hardware record when there is neither. Both pointers are written in each case and
// must not be null.
void screen_size(int *w, int *h) {
  Display *d = nullptr;
  if (const RunWindow *rw = RUNcurrent_window()) d = rw->display;
  if (!d) d = top_display;
  if (d) {
    CliNodeInfo *info = CLIGetNodeInfo(d);
    *w = info->width;
    *h = info->height;
  } else {
    *w = hardware.width;
    *h = hardware.height;
  }
}

// Splits a key list at "," and ";"; blanks around a name do not count.
std::vector<std::string> key_names(const char *text) {
  std::vector<std::string> out;
  std::string s = text ? text : "";
  std::size_t at = 0;
  // Runs up to and including the end of the text, so that the last name, which has no comma after
  // it, is taken too. "RETURN, ,F1" gives "RETURN", " " and "F1"; an empty piece, as in ",,",
  // gives nothing.
  while (at <= s.size()) {
    std::size_t cut = s.find_first_of(",;", at);
    if (cut == std::string::npos) cut = s.size();
    std::string name = s.substr(at, cut - at);
    std::size_t b = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(name.substr(b, e - b + 1));
    else if (!name.empty()) out.push_back(" ");   // the blank key itself
    at = cut + 1;
  }
  return out;
}

// An empty list has no names to fail and so passes.
bool valid_keys(const char *text) {
  for (const std::string &name : key_names(text))
    if (CVget_str_vkey(name.c_str(), nullptr) == CVKEY_NONE) return false;
  return true;
}

// An empty field passes. For a numeric record the limits depend on the format in field 1: a length
// of 12 is accepted for REAL, which allows 1 to 23, but not for INTEGER, which stops at 11.
// Decimals are 1 to 10 for REAL and must be 0 otherwise.
bool valid_int(const LayoutRow &row, const CVcdata *c, const char *text) {
  if (!*text) return true;
  int v = std::atoi(text);
  if (row.n1 > 0) return v >= row.n1 && v <= row.n2;
  const char *format = CVcstr(c, 1);
  // A format held in a variable is not known yet, so no limit can be chosen and the number passes.
  if (CVisvariable(format)) return true;
  bool real = strcmpi(format, "REAL") == 0;
  if (row.n1 == INT_NUMERIC_LENGTH) return real ? v >= 1 && v <= 23 : v >= 1 && v <= 11;
  if (row.n1 == INT_NUMERIC_DECIMALS) return real ? v >= 1 && v <= 10 : v == 0;
  return true;
}

bool valid_rect(const LayoutRow &row, const char *text) {
  if (!*text) return true;
  RunRect r{};
  int n = RUNparse_mouse(text, &r, 4);
  // The count of numbers read must be exactly the one of the layout row: 2 for a position, 4 for
  // an area.
  if (n != row.n1) return false;
  int w = 0, h = 0;
  screen_size(&w, &h);
  // Both ends of the range are allowed, so a position equal to the screen width or height still
  // passes.
  if (r.x < 0 || r.x > w || r.y < 0 || r.y > h) return false;
  if (row.n1 == 4 && (r.width < 0 || r.width > w || r.height < 0 || r.height > h)) return false;
  return true;
}

bool valid_expr(const char *text) {
  std::string e = text;
  if (e.size() > 501) e.resize(501);
  std::size_t b = e.find_first_not_of(' ');
  e = b == std::string::npos ? "" : e.substr(b);
  if (!e.empty() && e[0] == '(') {
    e.erase(0, 1);
    if (!e.empty() && e.back() == ')') e.pop_back();
  }
  // Nothing but blanks, or an empty pair of parentheses, means that there is no condition to
  // check.
  if (e.find_first_not_of(' ') == std::string::npos) return true;
  // Compiled on its own first, because CVevaluate_validation gives 0 both for a text that does not
  // compile and for a condition that is false. After that only -1, a result that is not logical,
  // is a failure; true and false are equally good here.
  if (CVparse_validation(e.c_str()) != 0) return false;
  return CVevaluate_validation(e.c_str()) != -1;
}

// Consistency of a mask with the other fields, then its compilation.
bool valid_mask_field(int kind, const CVcdata *c, const char *mask) {
  if (!*mask) return true;
  CvMask m{};
  // Filled in before valid_mask is called, which keeps punctuation that is already set. Both then
  // work with the same decimal character.
  CVget_num_punc(&m.decimal, &m.triad);
  int len = static_cast<int>(std::strlen(mask));
  if (len > CV_MASK_TEXT_MAX) return false;
  if (kind == INX_NUMERIC) {
    const char *format = CVcstr(c, 1), *length = CVcstr(c, 2), *decimals = CVcstr(c, 3);
    // The mask can be compared with length and decimals only when these are written out and not
    // held in variables. With REAL, length 6 and 2 decimals, "999.99" fits: it has a decimal
    // character, 6 characters in all and 2 after the point.
    if (!CVisvariable(length) && !CVisvariable(decimals) && *format) {
      const char *dot = std::strchr(mask, m.decimal);
      bool real = std::strcmp(format, "REAL") == 0;
      if (real != (dot != nullptr)) return false;
      if (len != std::atoi(length)) return false;
      if (real && static_cast<int>(std::strlen(dot + 1)) != std::atoi(decimals)) return false;
    }
  }
  if (!valid_mask(mask, &m, len, kind)) return false;
  // Compares positions and not characters, so it must follow valid_mask, which counts them: "\-99"
  // has 4 characters but fills only 3 positions.
  if (kind == INX_TEXT && !CVisvariable(CVcstr(c, 3)) && m.capacity != std::atoi(CVcstr(c, 3))) return false;
  return true;
}

bool valid_field(int kind, const LayoutRow &row, const CVcdata *c) {
  const char *text = CVcstr(c, row.field);
  // A field that is just a variable passes whatever its type, since its value is only known when
  // the icon runs.
  if (CVis_reference(text)) return true;
  switch (row.type) {
    case DT_KEYS:
      return valid_keys(text);
    case DT_CODE:
      return CVselection_to_index(text, row.codes, 0) >= 0;
    case DT_CHECK:
      return strcmpi(text, "X") == 0 || strcmpi(text, "O") == 0;
    case DT_WORD:
      return CVtoken_to_index(text, row.words) >= 0;
    case DT_ECHOCHAR: {
      // The character matters only when the echo field named by the row is "MASK"; it must then be
      // one that can be shown.
      if (std::strcmp(CVcstr(c, row.n1), "MASK") != 0) return true;
      unsigned char ch = static_cast<unsigned char>(text[0]);
      return ch == ' ' || std::isalnum(ch) || std::ispunct(ch);
    }
    case DT_NAME:
      return true;
    case DT_EXPR:
      return valid_expr(text);
    case DT_INT:
      return valid_int(row, c, text);
    case DT_RECT:
      return valid_rect(row, text);
    case DT_MASK:
      return valid_mask_field(kind, c, text);
    default:
      std::fprintf(stderr, "UNEXPECTED: %s\n", "Invalid nDataType in CVvalid_dlg_data");
      return false;
  }
}

}  // namespace

// Goes through the rows of the kind in order and stops at the first field that fails, returning
// its number, so a later field is not looked at until the earlier ones are right. A kind out of
// range or a null record gives 0.
int CVvalid_dlg_data(int kind, const void *dialog, const CVcdata *c) {
  if (kind < 0 || kind >= INX_KINDS || !c) return 0;
  for (const LayoutRow *row = layout[kind]; row->type != DT_END; ++row) {
    if (row->control < 0) continue;
    if (dialog && CVis_reference(CVcstr(c, row->field))) continue;
    if (!valid_field(kind, *row, c)) return row->field;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Input masks.

bool MASKblank_allowed(int cls) {
  // In mask letters, "S", "Z" and "B" positions may stay blank while "9", "A" and "X" may not.
  // Month and day positions may hold a blank, century and year positions may not.
  return cls == MC_NONDIGIT || cls == MC_DIGIT_BLANK || cls == MC_ANY || cls == MC_MONTH || cls == MC_DAY;
}

bool MASKtakes_digit(int cls) {
  return cls == MC_DIGIT || cls == MC_ALNUM || cls == MC_DIGIT_BLANK || cls == MC_ANY || cls == MC_CENTURY ||
         cls == MC_YEAR || cls == MC_MONTH || cls == MC_DAY;
}

bool MASKtakes_letter(int cls) {
  // MC_MONTH_NAME is found here and MC_MONTH in MASKtakes_digit: "MMM" is typed as letters, "MM"
  // as digits.
  return cls == MC_LETTER || cls == MC_ALNUM || cls == MC_NONDIGIT || cls == MC_ANY || cls == MC_MONTH_NAME;
}

namespace {

constexpr int ERR_MASK_CHAR = 22071;
constexpr int ERR_MASK_DATE = 22070;

// Narrower than MASKtakes_digit: only "9" and "Z" count as digits beside a separator or decimal
// character.
bool digit_capable(int cls) { return cls == MC_DIGIT || cls == MC_DIGIT_BLANK; }

// Resets the results, so that a mask refused halfway does not look usable; positions already
// written stay in cls and lit, but the capacity is 0. Returns 0 so that valid_mask can return the
// call itself.
int mask_error(CvMask *out, int *state, int code, const char *rest) {
  out->capacity = 0;
  out->decimal_pos = -1;
  out->date_parts = 0;
  if (state) *state = 248;
  CVbeep(code, rest);
  return 0;
}

}  // namespace

// The first loop turns the mask into positions, each with a class and the character it came from;
// a second one checks neighbours in numeric masks. The text mask "99\-A" has 5 characters and
// gives 4 positions: digit, digit, literal "-" and letter. A null or empty mask is accepted with
// capacity 0.
int valid_mask(const char *mask, CvMask *out, int length, int kind, int *state) {
  out->capacity = 0;
  out->decimal_pos = -1;
  out->date_parts = 0;
  if (!out->decimal || !out->triad) CVget_num_punc(&out->decimal, &out->triad);
  if (!mask || length <= 0) return 1;
  // A mask character gives at most one position, so this cut also keeps n within CV_ENTRY_MAX and
  // within the arrays indexed by it.
  if (length > CV_ENTRY_MAX) length = CV_ENTRY_MAX;

  int src[CV_ENTRY_MAX + 1];   // the mask character each position came from
  int n = 0;
  auto put = [&](int cls, char lit, int from) {
    out->cls[n] = static_cast<unsigned char>(cls);
    out->lit[n] = lit;
    src[n] = from;
    ++n;
  };
  for (int i = 0; i < length; ++i) {
    const char ch = mask[i];
    const char up = static_cast<char>(cv_toupper(static_cast<unsigned char>(ch)));
    if (kind == INX_NUMERIC) {
      // strchr also finds the closing NUL of its list, so a NUL in the mask needs the test of its
      // own.
      if (!std::strchr("zZ9,.", ch) || ch == '\0') return mask_error(out, state, ERR_MASK_CHAR, mask + i);
      if (i >= 4 && mask[i - 2] == '9' && cv_toupper(mask[i - 1]) == 'Z' && mask[i] == '9')
        return mask_error(out, state, ERR_MASK_CHAR, mask + i);
      if (ch == out->decimal) {
        // The decimal character may be neither first nor last, and there may be only one.
        if (n == 0 || i == length - 1 || out->decimal_pos >= 0) return mask_error(out, state, ERR_MASK_CHAR, mask + i);
        out->decimal_pos = n;
        put(MC_DECIMAL, ch, i);
        continue;
      }
      if (ch == out->triad) {
        // At least three characters must follow a separator: in "9,999" it stands at 1 and passes,
        // in "99,99" it stands at 2 and is refused. Whether those three are digits is left to the
        // second loop.
        if (n == 0 || i >= length - 3) return mask_error(out, state, ERR_MASK_CHAR, mask + i);
        put(MC_SEPARATOR, ch, i);
        continue;
      }
    }
    // Looks ahead only within the length in use, which may end before the text does.
    auto next_is = [&](int k, char c) { return i + k < length && cv_toupper(mask[i + k]) == c; };
    switch (up) {
      case '9': put(MC_DIGIT, ch, i); break;
      case 'A': put(MC_LETTER, ch, i); break;
      case 'X': put(MC_ALNUM, ch, i); break;
      case 'S': put(MC_NONDIGIT, ch, i); break;
      case 'Z': put(MC_DIGIT_BLANK, ch, i); break;
      case 'B': put(MC_ANY, ch, i); break;
      case '\\':
        // A backslash takes no position: the next character is a literal.
        if (i + 1 >= length) return mask_error(out, state, ERR_MASK_CHAR, mask + i);
        ++i;
        // The character is stored as it stands, so "\9" shows a 9 and asks for no digit. The noted
        // source is the backslash, which is where the pair begins.
        put(MC_LITERAL, mask[i], i - 1);
        break;
      case 'C':
      case 'Y':
      case 'D':
        // Only a doubled letter is a date part; a single one is plain text. "CCYY" gives two
        // century and two year positions. Both characters are used up here, hence the extra step
        // of i.
        if (next_is(1, up)) {
          int cls = up == 'C' ? MC_CENTURY : up == 'Y' ? MC_YEAR : MC_DAY;
          out->date_parts |= up == 'C' ? DATE_PART_CENTURY : up == 'Y' ? DATE_PART_YEAR : DATE_PART_DAY;
          put(cls, ch, i);
          put(cls, mask[i + 1], i);
          ++i;
        } else {
          put(MC_LITERAL, ch, i);
        }
        break;
      case 'M':
        // Three letters are tried before two, or "MMM" would be taken as "MM" and a literal "M".
        if (next_is(1, 'M') && next_is(2, 'M')) {
          for (int k = 0; k < 3; ++k) put(MC_MONTH_NAME, mask[i + k], i);
          i += 2;
          out->date_parts |= DATE_PART_MONTH;
        } else if (next_is(1, 'M')) {
          put(MC_MONTH, ch, i);
          put(MC_MONTH, mask[i + 1], i);
          ++i;
          out->date_parts |= DATE_PART_MONTH;
        } else {
          put(MC_LITERAL, ch, i);
        }
        break;
      default:
        put(MC_LITERAL, ch, i);
        break;
    }
  }

  // A mask with any date part must have day, month and year; the century alone is optional.
  // "DD/MM/YY" passes and "MM/DD" does not. This holds for text masks too.
  const int needed = DATE_PART_DAY | DATE_PART_MONTH | DATE_PART_YEAR;
  if (out->date_parts && (out->date_parts & needed) != needed) return mask_error(out, state, ERR_MASK_DATE, "");

  if (kind == INX_NUMERIC) {
    // Done on the finished positions, because a character's right-hand neighbours are not yet
    // classed while the first loop is at it.
    for (int p = 0; p < n; ++p) {
      bool bad = false;
      if (out->cls[p] == MC_SEPARATOR) {
        bad = p == 0 || !digit_capable(out->cls[p - 1]);
        // In "9,99.9" the third position after the separator is the decimal character and not a
        // digit, so the mask is refused although enough characters follow.
        for (int k = 1; k <= 3 && !bad; ++k) bad = p + k >= n || !digit_capable(out->cls[p + k]);
      } else if (out->cls[p] == MC_DECIMAL) {
        bad = p == 0 || p + 1 >= n || !digit_capable(out->cls[p - 1]) || !digit_capable(out->cls[p + 1]);
      } else if (out->cls[p] == MC_DIGIT_BLANK && p > 0 && out->cls[p - 1] == MC_DIGIT) {
        // Before the decimal character an optional digit may not come right after a required one:
        // "Z9" passes, "9Z" does not. After it that order is allowed, as in "9.9Z".
        bad = out->decimal_pos < 0 || p < out->decimal_pos;
      }
      if (bad) return mask_error(out, state, ERR_MASK_CHAR, mask + src[p]);
    }
  }
  // Set only now that the checks have passed. It counts positions, which can be fewer than the
  // mask's characters.
  out->capacity = n;
  // n can be as large as CV_ENTRY_MAX, so both arrays need one element beyond it for this end
  // mark.
  out->cls[n] = 0;
  out->lit[n] = '\0';
  return 1;
}

// ---------------------------------------------------------------------------
// Validation expressions.

namespace {

// The compiled code and the interpreter's evaluation area share one block.
struct MathWork {
  std::vector<char> buffer;
  char *saved;
  // Points the interpreter at this block for as long as the object lives and remembers the buffer
  // in use before. Objects may be nested if they end in reverse order, as local ones do. Code
  // compiled into the block dies with it.
  MathWork() : buffer(SHR_MATH_BUFFER + SHR_EVAL_AREA + 16), saved(runMath.buffer) {
    runMath.buffer = buffer.data();
  }
  ~MathWork() { runMath.buffer = saved; }
};

// Compiles into the work buffer; the block (length word first), or null.
const unsigned char *compile(MathWork &w, const char *text) {
  std::string copy = text;
  if (SHR_e4parse(copy.data()) != 0) return nullptr;
  // An empty expression gives a block whose length word is 0, which CVevaluate_code takes as true.
  // Null is kept for a text that does not compile.
  if (runMath.length <= 0) return reinterpret_cast<const unsigned char *>("\0\0");
  return reinterpret_cast<const unsigned char *>(w.buffer.data() + runMath.start);
}

}  // namespace

// Only tells whether the text compiles, 0 or -1; the code itself is dropped with the work buffer.
int CVparse_validation(const char *text) {
  MathWork w;
  return compile(w, text ? text : "") ? 0 : -1;
}

// Gives 1 for true, 0 for false or a failed evaluation, and -1 when the result is not logical. No
// code, or an empty block, counts as true. The evaluation area is local, so the code may lie in a
// MathWork buffer or in a plain vector.
int CVevaluate_code(const unsigned char *code) {
  if (!code || (code[0] | code[1] << 8) == 0) return 1;
  std::vector<char> area(SHR_EVAL_AREA + 16);
  int status = 0;
  const char *v = SHR_e4exec(code, area.data(), &status, static_cast<int>(area.size()));
  if (!v) return 0;
  if (status != SHR_LOGICAL) return -1;
  return SHR_logical_of(v) ? 1 : 0;
}

// The work buffer must outlive the evaluation, as the code lies inside it. A text that does not
// compile gives 0, the same as a false condition.
int CVevaluate_validation(const char *text) {
  MathWork w;
  const unsigned char *code = compile(w, text ? text : "");
  if (!code) return 0;
  return CVevaluate_code(code);
}

namespace {

// What "@@" becomes before compiling: a text no author types (control
// characters), so its compiled constants are found again unambiguously.
const char PLACEHOLDER[] = "\x01\x1f\x01";
constexpr int PLACEHOLDER_LEN = sizeof PLACEHOLDER - 1;

// The visitor receives only the operation code, so its results go through these two variables.
// CVevaluate_with_entry sets them just before the walk, which means that one walk must end before
// another begins.
std::vector<int> *placeholder_nodes;   // offsets found by the visitor
const unsigned char *walked_block;

// Visits each operand and function node, noting the placeholder texts.
void find_placeholders(int op) {
  // The position is at the operation code on entry. Each case must move it exactly past its node,
  // or the walk would take data for the next operation.
  unsigned char *p = shr_walk.pos;
  switch (op) {
    case SHR_TRUE:
    case SHR_FALSE:
      shr_walk.pos += 1;
      return;
    case SHR_STR8:
      // Tested twice: the length byte may be read only once two bytes are known to be there, and
      // the text it announces needs its own test.
      if (!SHR_walk_room(2) || !SHR_walk_room(2 + p[1])) return;
      shr_walk.pos += 2 + p[1];
      return;
    case SHR_STR: {
      if (!SHR_walk_room(3)) return;
      int n = p[1] | p[2] << 8;
      if (!SHR_walk_room(3 + n)) return;
      // A text node has a 3-byte head, the code and a two-byte length with the low byte first. The
      // offset noted is counted from the start of the block, length word included, as the
      // replacement needs it.
      if (n == PLACEHOLDER_LEN && std::memcmp(p + 3, PLACEHOLDER, PLACEHOLDER_LEN) == 0)
        placeholder_nodes->push_back(static_cast<int>(p - walked_block));
      shr_walk.pos += 3 + n;
      return;
    }
    case SHR_STR32: {
      if (!SHR_walk_room(5)) return;
      long n = p[1] | p[2] << 8 | p[3] << 16 | static_cast<long>(p[4]) << 24;
      // The length is bounded before 5 is added and the sum is used as an int.
      if (n > SHR_MATH_BUFFER || !SHR_walk_room(5 + static_cast<int>(n))) {
        shr_walk.failed = 1;
        return;
      }
      shr_walk.pos += 5 + n;
      return;
    }
    case SHR_NUM:
      // One byte of code and the 8 bytes of a double.
      if (SHR_walk_room(9)) shr_walk.pos += 9;
      return;
    case SHR_VAR:
      if (!SHR_walk_room(2) || !SHR_walk_room(2 + p[1])) return;
      shr_walk.pos += 2 + p[1];
      return;
    case SHR_FIELD:
      if (SHR_walk_room(6)) shr_walk.pos += 6;
      return;
    default: {
      // Other nodes hold the code, a count and that many operands, which are walked one by one and
      // may be functions themselves. The shared position is used here and not p, because the inner
      // walks move it.
      ++shr_walk.pos;
      if (!SHR_walk_room(1)) return;
      int count = *shr_walk.pos++;
      for (int i = 0; i < count && !shr_walk.failed; ++i) SHR_get_infix(SHR_EMPTY);
      return;
    }
  }
}

}  // namespace

// Compiles the expression with a placeholder constant for each "@@" and then puts the entry into
// the compiled code. The entry itself never goes through the parser, so a quote or an operator in
// it stays plain data. A null or empty expression gives 1; one that does not compile gives 0.
int CVevaluate_with_entry(const char *expression, const char *value, bool as_number) {
  if (!expression) return 1;
  std::string e = expression;
  if (char *x = VARTranslateBuf(expression, 0)) {
    e = x;
    std::free(x);
  }
  // A text that already holds the control character could not be told from the placeholder.
  if (e.find(PLACEHOLDER[0]) != std::string::npos) return 0;
  const std::string quoted = std::string("\"") + PLACEHOLDER + "\"";
  for (std::size_t at = e.find("@@"); at != std::string::npos; at = e.find("@@", at + quoted.size()))
    e.replace(at, 2, quoted);

  std::vector<unsigned char> block;
  {
    MathWork w;
    const unsigned char *code = compile(w, e.c_str());
    if (!code) return 0;
    // The length word counts its own two bytes, so this copies the complete block out of the work
    // buffer before that buffer goes away.
    int length = code[0] | code[1] << 8;
    if (length == 0) return 1;
    block.assign(code, code + length);
  }
  // The node that stands in for the entry.
  std::vector<unsigned char> node;
  std::string v = value ? value : "";
  if (as_number) {
    char *end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    // The number must use up the whole entry and contain a digit: "12abc" fails because of what is
    // left over, "inf" because strtod would accept it without any digit.
    if (v.empty() || v.find_first_of("0123456789") == std::string::npos || !end || *end) return 0;
    node.push_back(SHR_NUM);
    unsigned char bytes[8];
    std::memcpy(bytes, &d, 8);   // little-endian, as the code stores numbers
    node.insert(node.end(), bytes, bytes + 8);
  } else {
    if (v.size() > CV_ENTRY_MAX) v.resize(CV_ENTRY_MAX);
    node = {SHR_STR, static_cast<unsigned char>(v.size() & 0xff), static_cast<unsigned char>(v.size() >> 8)};
    node.insert(node.end(), v.begin(), v.end());
  }

  std::vector<int> found;
  {
    MathWork w;
    placeholder_nodes = &found;
    walked_block = block.data();
    int rc = SHR_MATHinfix(block.data(), find_placeholders);
    placeholder_nodes = nullptr;
    if (rc != 0) return 0;
  }
  // Later nodes first, so that earlier offsets stay right.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    auto at = block.begin() + *it;
    // Takes out 6 bytes, 3 of head and 3 of placeholder text. The entry "ABCD" puts in 7, a number
    // 9. The place is worked out again for the insertion because erasing makes the iterator
    // invalid.
    block.erase(at, at + 3 + PLACEHOLDER_LEN);
    block.insert(block.begin() + *it, node.begin(), node.end());
  }
  if (!SHR_fits(static_cast<long long>(block.size()), SHR_CODE_MAX)) return 0;
  // The block has changed its size, so its length word is written anew, low byte first as
  // CVevaluate_code reads it.
  block[0] = static_cast<unsigned char>(block.size() & 0xff);
  block[1] = static_cast<unsigned char>(block.size() >> 8);
  return CVevaluate_code(block.data());
}

// Only the first character of each variable counts; a missing or empty one gives "," or ".".
// Either pointer may be null if the caller does not want that character.
void CVget_num_punc(char *decimal, char *triad) {
  auto first_char = [](const char *name, char dflt) {
    VarHandle v = VARlocate_variable(VAR_TABLE, name);
    const char *value = v == VAR_NONE ? nullptr : VARget_vvalue(v);
    return value && *value ? *value : dflt;
  };
  if (triad) *triad = first_char("@_TRIAD", ',');
  if (decimal) *decimal = first_char("@_DECIMAL", '.');
}

// ---------------------------------------------------------------------------
// Keys.

std::uint32_t CVget_str_vkey(const char *name, CvKey *key) {
  CvKey k{CVKEY_NONE, 0};
  const char *p = name ? name : "";
  for (;;) {
    // Prefixes may come in any order, but only in capitals.
    if (std::strncmp(p, "SHIFT-", 6) == 0) {
      k.mods |= CVK_SHIFT;
      p += 6;
    } else if (std::strncmp(p, "CONTROL-", 8) == 0) {
      k.mods |= CVK_CONTROL;
      p += 8;
    } else if (std::strncmp(p, "ALT-", 4) == 0) {
      k.mods |= CVK_ALT;
      p += 4;
    } else {
      break;
    }
  }
  if (p[0] && !p[1]) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    // "a" and "A" both give the code of "A" without shift. A character such as "%" gets the shift
    // flag by itself, so that it agrees with CVget_event_vkey, which reports shift when the key is
    // pressed with it.
    if ((c >= 32 && c <= 96) || (c >= 123 && c <= 126)) {
      k.code = c;
      if (std::strchr("~!@#$%^&*()_+{}|<>?:\"", c)) k.mods |= CVK_SHIFT;
    } else if (c >= 'a' && c <= 'z') {
      k.code = static_cast<std::uint32_t>(c - 'a' + 'A');
    }
  }
  if (k.code == CVKEY_NONE) {
    KeySym sym = KEY_UNKNOWN;
    if (RUNstr_to_virt(p, &sym) == 0) k.code = static_cast<std::uint32_t>(sym);
  }
  // For an unknown name the code is CVKEY_NONE, but prefixes already read are still in the
  // modifiers, so callers must test the code.
  if (key) *key = k;
  return k.code;
}

std::uint32_t CVget_event_vkey(XKeyEvent *event, CvKey *key) {
  char buf[8];
  KeySym sym = NoSymbol;
  XLookupString(event, buf, sizeof buf, &sym, nullptr);
  CvKey k{CVKEY_NONE, 0};
  switch (sym) {
    // A modifier pressed alone is no key yet and leaves the code at CVKEY_NONE.
    case XK_Shift_L: case XK_Shift_R: case XK_Control_L: case XK_Control_R: case XK_Caps_Lock:
    case XK_Shift_Lock: case XK_Meta_L: case XK_Meta_R: case XK_Alt_L: case XK_Alt_R:
      break;
    default: {
      unsigned state = event->state;
      if (state & ControlMask) k.mods |= CVK_CONTROL;
      // Return is keysym 0xff0d and BackSpace 0xff08, so their low bytes, 13 and 8, fall in the
      // range 1 to 31 for which Caps Lock is ignored.
      unsigned low = static_cast<unsigned>(sym & 0xff);
      // Caps Lock says nothing about keys such as Return or BackSpace.
      if ((state & ShiftMask) || ((state & LockMask) && !(low >= 1 && low <= 31))) k.mods |= CVK_SHIFT;
      if (state & Mod1Mask) k.mods |= CVK_ALT;
      // Letters are reduced to capitals, as in CVget_str_vkey, so the codes of both can be
      // compared; the case survives only in the shift flag.
      k.code = (sym >= 'a' && sym <= 'z') ? static_cast<std::uint32_t>(sym - 'a' + 'A') : static_cast<std::uint32_t>(sym);
      break;
    }
  }
  if (key) *key = k;
  return k.code;
}

// The buffer must hold CV_KEY_TEXT characters; a longer name is cut. No key gives an empty text.
// The prefixes are the ones CVget_str_vkey reads back.
char *CVget_vkey_str(const CvKey *key, char *text) {
  text[0] = '\0';
  if (!key || key->code == CVKEY_NONE) return text;
  std::uint32_t code = (key->code >= 'a' && key->code <= 'z') ? key->code - 'a' + 'A' : key->code;
  char name[KEY_NAME_SIZE + 1];
  RUNvirt_to_str(static_cast<KeySym>(code), name);
  std::string out;
  if (key->mods & CVK_CONTROL) out += "CONTROL-";
  // A name of one character gets no "SHIFT-", since a character such as "%" already implies it.
  if ((key->mods & CVK_SHIFT) && std::strlen(name) != 1) out += "SHIFT-";
  if (key->mods & CVK_ALT) out += "ALT-";
  out += name;
  if (key->mods) strupr(out.data());
  std::snprintf(text, CV_KEY_TEXT, "%s", out.c_str());
  return text;
}

// Returns whether the key was Return, with any modifiers, and not whether a name was found.
bool CVget_keypress_str(XKeyEvent *event, char *text) {
  CvKey k;
  CVget_event_vkey(event, &k);
  CVget_vkey_str(&k, text);
  return k.code == XK_Return;
}

// Counts whole seconds only: 2.9 seconds are stored as "2".
void CVset_usertime(CvWaitClock::time_point start) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(CvWaitClock::now() - start).count();
  VARset_sys_var(SV_USERTIME, std::to_string(static_cast<unsigned long>(seconds)).c_str());
}

// The four numbers are left, top, right and bottom, not a width and height, and all four edges
// belong to the area.
bool CVPtInRect(const std::int16_t *r, int x, int y) { return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]; }

// ---------------------------------------------------------------------------
// Help.

namespace {

bool help_button_matches(const XEvent *e) {
  const bool press = e->type == ButtonPress, release = e->type == ButtonRelease;
  // The button fields of the event are valid only for these two types, so others must be turned
  // away before they are read.
  if (!press && !release) return false;
  const unsigned b = e->xbutton.button;
  switch (help_type) {
    case HELP_LEFT_PRESS: return press && b == Button1;
    case HELP_MIDDLE_PRESS: return press && b == Button2;
    case HELP_RIGHT_PRESS: return press && b == Button3;
    case HELP_LEFT_RELEASE: return release && b == Button1;
    case HELP_MIDDLE_RELEASE: return release && b == Button2;
    case HELP_RIGHT_RELEASE: return release && b == Button3;
    case HELP_ANY_BUTTON: return true;
    default: return false;
  }
}

std::string help_var_name() {
  VarNode *n = VARget_vlink(help_var);
  return n ? n->name : "";
}

}  // namespace

void CVrun_help_flow() {
  // The drawing state the help flow may change.
  const unsigned long fill = FILL_COLOR, outline = OUTLINE_COLOR, screen = SCREEN_COLOR;
  const int transparent = bTransparentFill;
  char font[CURRENT_FONT_SIZE];
  std::memcpy(font, CURRENT_FONT, sizeof font);
  const Font font_id = CURRENT_FONT_ID;
  // The help walk gets a state stack of its own: a help flow that runs off
  // its end would otherwise unwind the levels of the walk it interrupted.
  std::vector<MetaState> levels(meta_p_stack, meta_p_stack + stack_index);
  const int saved_index = stack_index;
  const IcoHandle saved_icon = cur_icon, saved_group = cur_loop_group;
  IcoPacket *const saved_packet = cur_packet;
  const int saved_current_icon = current_icon;

  // While this is 0, CVneed_help still recognises the trigger but does not start a second help
  // flow inside the first.
  in_course = 0;
  first_snapshot = 1;
  meta_v &= ~META_STOP;
  stack_index = 0;
  RUNmeta_p(help_ptr);
  in_course = 1;
  // The stop that ended the help flow is taken back, so that it does not end the interrupted walk
  // as well. Without this flag a stop set during help stays in force.
  if (exiting_help) {
    exiting_help = 0;
    meta_v &= ~META_STOP;
  }

  std::copy(levels.begin(), levels.end(), meta_p_stack);
  stack_index = saved_index;
  cur_icon = saved_icon;
  cur_loop_group = saved_group;
  cur_packet = saved_packet;
  current_icon = saved_current_icon;

  // Comes before the colours and font are put back, so that a change made to them while redrawing
  // is undone too.
  if (const RunWindow *rw = RUNcurrent_window(); rw && rw->snapshot) redraw_snap_area();
  FILL_COLOR = fill;
  OUTLINE_COLOR = outline;
  SCREEN_COLOR = screen;
  bTransparentFill = transparent;
  std::memcpy(CURRENT_FONT, font, sizeof font);
  CURRENT_FONT_ID = font_id;
}

// With `run` 0 it only tells whether the event is the help trigger. Otherwise a match also runs
// the help flow, provided the course is in progress and not already in help.
int CVneed_help(XEvent *event, int run, const char *) {
  if (!event || !ICOisact(help_ptr)) return 0;
  bool matched = false;
  if (event->type == KeyPress) {
    if (help_type == HELP_KEY) {
      CvKey k;
      CVget_event_vkey(&event->xkey, &k);
      // The modifiers must agree exactly: with F1 as the help key, SHIFT-F1 does not match.
      matched = k.code != CVKEY_NONE && k.code == help_data.keysym && k.mods == help_data.modifiers;
    }
  } else if (help_button_matches(event)) {
    const int x = event->xbutton.x, y = event->xbutton.y;
    // The edges count on both sides: with x 10 and width 5, positions 10 to 15 match.
    matched = x >= help_data.x && x <= help_data.x + help_data.width && y >= help_data.y &&
              y <= help_data.y + help_data.height;
  }
  if (!matched || !run || !in_course) return matched;

  std::string var = help_var_name();
  // The key name or mouse position is stored before the help flow starts, so that the flow can use
  // it. Without a help variable nothing is stored.
  if (!var.empty()) {
    if (event->type == KeyPress) {
      CvKey k;
      CVget_event_vkey(&event->xkey, &k);
      char name[CV_KEY_TEXT];
      VARput_vvalue(help_var, CVget_vkey_str(&k, name));
    } else {
      RUNassign_mouse(RUNpack_position(event->xbutton.x, event->xbutton.y), var.c_str());
    }
  }
  CVrun_help_flow();
  return 1;
}
