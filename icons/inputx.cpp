// The extended input icon: set-up of the entry from its content string,
// the wait with its time-out, the run window's events while it waits, and
// the results.
#include "icons/inputx.h"

#include <X11/cursorfont.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/flowicons.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/drawicons.h"
#include "icons/entryfield.h"
#include "icons/runwin.h"
#include "icons/rwaction.h"
#include "icons/vartrans.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/xutil.h"
#include "smo/smo.h"

// The one record shared by set-up, event handling, timers and results, so a single entry can be
// open at a time. inputx_cb ignores events while inx.open is false, which covers set-up and the
// help flow.
InputxEntry inx;
// Counts the bells that were rung; a bell swallowed by bell_muted is not counted.
int inputx_bells = 0;

namespace {

// One-shot flag: inputx_message_shown sets it, and the next inputx_bell clears it and stays
// silent, so a message that was just shown is not followed by a second signal.
bool bell_muted = false;

// Conversions of the extraction tables.
enum ExtractType : int { EX_KEYS, EX_CODE, EX_CHECK, EX_WORD, EX_CHAR, EX_NAME, EX_EXPR, EX_INT, EX_RECT, EX_MASK };

// One field of a content string and where its converted value goes. The target is null for the
// types that extract_field stores by itself, and a field of -1 ends a table.
struct ExtractRow {
  int field;
  int type;
  const char *const *words;
  const CodeLabel *codes;
  int InputxEntry::*target;   // for codes, words, check boxes and integers
};

// ORDER: by field, one table per kind.
const ExtractRow text_extr[] = {
    {1, EX_CODE, nullptr, txt_fmt_list, &InputxEntry::txt_fmt},
    {2, EX_CODE, nullptr, caret_list, &InputxEntry::caret},
    {3, EX_INT, nullptr, nullptr, &InputxEntry::length},
    {4, EX_CHECK, nullptr, nullptr, &InputxEntry::use_rect},
    {5, EX_CHECK, nullptr, nullptr, &InputxEntry::allow_empty},
    {6, EX_WORD, szRBEcho, nullptr, &InputxEntry::echo},
    {7, EX_CHAR, nullptr, nullptr, nullptr},
    {8, EX_KEYS, nullptr, nullptr, nullptr},
    {9, EX_CHECK, nullptr, nullptr, &InputxEntry::term_required},
    {10, EX_RECT, nullptr, nullptr, nullptr},
    {11, EX_MASK, nullptr, nullptr, nullptr},
    {12, EX_EXPR, nullptr, nullptr, nullptr},
    {13, EX_CHECK, nullptr, nullptr, &InputxEntry::start_empty},
    {-1, 0, nullptr, nullptr, nullptr},
};
const ExtractRow mouse_extr[] = {
    {1, EX_WORD, szRBMouseDirs, nullptr, &InputxEntry::mouse_dir},
    {2, EX_WORD, szRBMouseBtns, nullptr, &InputxEntry::mouse_btn},
    {3, EX_CODE, nullptr, cursor_list, &InputxEntry::cursor_shape},
    {4, EX_CHECK, nullptr, nullptr, &InputxEntry::area_only},
    {5, EX_RECT, nullptr, nullptr, nullptr},
    {-1, 0, nullptr, nullptr, nullptr},
};
const ExtractRow numeric_extr[] = {
    {1, EX_WORD, szRBNumericFmts, nullptr, &InputxEntry::num_fmt},
    {2, EX_INT, nullptr, nullptr, &InputxEntry::length},
    {3, EX_INT, nullptr, nullptr, &InputxEntry::decimals},
    {4, EX_CHECK, nullptr, nullptr, &InputxEntry::allow_empty},
    {5, EX_WORD, szRBEcho, nullptr, &InputxEntry::echo},
    {6, EX_CHAR, nullptr, nullptr, nullptr},
    {7, EX_NAME, nullptr, nullptr, nullptr},
    {8, EX_CODE, nullptr, caret_list, &InputxEntry::caret},
    {9, EX_KEYS, nullptr, nullptr, nullptr},
    {10, EX_CHECK, nullptr, nullptr, &InputxEntry::term_required},
    {11, EX_RECT, nullptr, nullptr, nullptr},
    {12, EX_MASK, nullptr, nullptr, nullptr},
    {13, EX_EXPR, nullptr, nullptr, nullptr},
    {14, EX_CHECK, nullptr, nullptr, &InputxEntry::start_empty},
    {-1, 0, nullptr, nullptr, nullptr},
};
// There is no mask row here: inputx_extract builds the date mask from the choices in fields 1 to
// 4.
const ExtractRow date_extr[] = {
    {1, EX_WORD, szRBDateFmts, nullptr, &InputxEntry::date_order},
    {2, EX_WORD, szRBMonthFmts, nullptr, &InputxEntry::month_fmt},
    {3, EX_WORD, szRBYearFmts, nullptr, &InputxEntry::year_fmt},
    {4, EX_WORD, szRBSeparators, nullptr, &InputxEntry::separator_index},
    {5, EX_WORD, szRBEcho, nullptr, &InputxEntry::echo},
    {6, EX_CHAR, nullptr, nullptr, nullptr},
    {7, EX_NAME, nullptr, nullptr, nullptr},
    {8, EX_CODE, nullptr, caret_list, &InputxEntry::caret},
    {9, EX_KEYS, nullptr, nullptr, nullptr},
    {10, EX_CHECK, nullptr, nullptr, &InputxEntry::term_required},
    {11, EX_CHECK, nullptr, nullptr, &InputxEntry::allow_empty},
    {12, EX_RECT, nullptr, nullptr, nullptr},
    {13, EX_EXPR, nullptr, nullptr, nullptr},
    {14, EX_CHECK, nullptr, nullptr, &InputxEntry::start_empty},
    {-1, 0, nullptr, nullptr, nullptr},
};
// Indexed directly by the input kind, so the order must stay that of InputKind.
const ExtractRow *const extraction[INX_KINDS] = {text_extr, mouse_extr, numeric_extr, date_extr};

// Pointer shapes of cursor_list, in its order.
const unsigned int cursor_shapes[] = {XC_arrow,          XC_hand2,      XC_sb_left_arrow, XC_sb_right_arrow,
                                      XC_sb_up_arrow,    XC_sb_down_arrow, XC_crosshair,  XC_xterm};
// Equal to the number of entries in cursor_shapes, so this index has no shape of its own and must
// be tested before that array is read.
constexpr int CURSOR_NONE_INDEX = 8;

// Used where the matching @_MONTH variable is missing or empty.
constexpr char month_names[12][4] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The grey block caret's 8 by 8 pattern.
const unsigned char grey_bits[] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};

// The button words a pressed button stands for.
int button_word(unsigned button) {
  // Translates X button numbers to indexes of szRBMouseBtns. The value for other buttons lies
  // outside 0..2, the range button_matches accepts for "ALL".
  switch (button) {
    case Button1: return MBTN_LEFT;
    case Button2: return MBTN_MIDDLE;
    case Button3: return MBTN_RIGHT;
    default: return 5;   // matches nothing, not even "ALL"
  }
}

// Gives VAR_NONE for an empty name; callers use that to mean there is nothing to store into.
// VARins_var gets a writable local copy of the name, not the caller's string.
VarHandle variable(const std::string &name) {
  if (name.empty()) return VAR_NONE;
  std::string buf = name;
  buf.push_back('\0');
  return VARins_var(&VAR_TABLE, buf.data());
}

// Falls back to the text itself when the translation gives null. The translated buffer belongs to
// this function, which copies and frees it.
std::string expanded(const char *text) {
  char *x = VARTranslateBuf(text, 0);
  if (!x) return text;
  std::string out = x;
  std::free(x);
  return out;
}

// Starts each month from the built-in name and lets a non-empty @_MONTH[n] replace it. The
// variable itself is changed to upper case too, while only three letters are kept here: "January"
// in @_MONTH[1] leaves "JANUARY" in the variable and "JAN" in months[0].
void read_months() {
  for (int n = 1; n <= 12; ++n) {
    std::snprintf(inx.months[n - 1], sizeof inx.months[n - 1], "%s", month_names[n - 1]);
    char name[32];
    std::snprintf(name, sizeof name, "@_MONTH[%d]", n);
    VarHandle h = VARlocate_variable(VAR_TABLE, name);
    if (h == VAR_NONE) continue;
    const char *value = VARget_vvalue(h);
    if (!value || !*value) continue;
    std::string up = value;
    strupr(up.data());
    if (up != value) VARput_vvalue(h, up.c_str());
    std::snprintf(inx.months[n - 1], sizeof inx.months[n - 1], "%.3s", up.c_str());
  }
}

// Puts every setting at its default before extraction. A field left empty in the content string is
// skipped there and keeps the value given here; -1 marks a choice that was not made, and the
// rectangle starts as the whole screen.
void reset_settings(int screen_width, int screen_height) {
  std::free(inx.validation);
  inx.validation = nullptr;
  inx.state = 0;
  inx.txt_fmt = inx.caret = inx.echo = -1;
  inx.echo_char = ' ';
  inx.length = 50;
  inx.decimals = 0;
  inx.num_fmt = -1;
  inx.use_rect = inx.allow_empty = inx.term_required = inx.start_empty = 0;
  inx.second_var[0] = '\0';
  inx.mask_text[0] = '\0';
  inx.date_order = inx.month_fmt = inx.year_fmt = inx.separator_index = -1;
  inx.separator = ' ';
  inx.mouse_dir = inx.mouse_btn = inx.cursor_shape = -1;
  inx.area_only = 0;
  inx.rect[0] = inx.rect[1] = 0;
  inx.rect[2] = static_cast<std::int16_t>(screen_width);
  inx.rect[3] = static_cast<std::int16_t>(screen_height);
  inx.term_count = 0;
  inx.ending = {CVKEY_NONE, 0};
  inx.mask = CvMask{};
  inx.count = inx.caret_index = inx.caret_pos = inx.drawn_width = 0;
  inx.raw[0] = inx.shown[0] = '\0';
  inx.fill = -1;
}

// Expects a non-empty text, which the caller ensures. The text comes by value because several
// cases edit it in place.
void extract_field(const ExtractRow &row, std::string text) {
  switch (row.type) {
    case EX_KEYS:
      parse_term_keys(text.c_str());
      break;
    case EX_CODE:
      inx.*row.target = CVselection_to_index(text.c_str(), row.codes, 0);
      break;
    case EX_CHECK:
      inx.*row.target = strcmpi(text.c_str(), "X") == 0;
      break;
    case EX_WORD:
      inx.*row.target = CVtoken_to_index(text.c_str(), row.words);
      break;
    case EX_CHAR:
      inx.echo_char = text[0];
      break;
    case EX_NAME:
      std::snprintf(inx.second_var, sizeof inx.second_var, "%s", text.c_str());
      break;
    case EX_EXPR: {
      std::size_t b = text.find_first_not_of(' ');
      text = b == std::string::npos ? "" : text.substr(b);
      if (!text.empty() && text[0] == '(') {
        text.erase(0, 1);
        if (!text.empty() && text.back() == ')') text.pop_back();
      }
      // The record owns this copy; reset_settings, close_entry and inputx_reset free it. It stays
      // null when the field is empty or memory runs out.
      inx.validation = static_cast<char *>(std::malloc(text.size() + 1));
      if (inx.validation) std::memcpy(inx.validation, text.c_str(), text.size() + 1);
      break;
    }
    case EX_INT:
      if (text.size() > 128) text.resize(128);
      inx.*row.target = std::atoi(text.c_str());
      break;
    case EX_RECT: {
      strupr(text.data());
      RunRect r{};
      RUNparse_mouse(text.c_str(), &r, 4);
      // RUNparse_mouse gives a width and height, while the record keeps left, top, right, bottom:
      // x 10, y 20, width 100, height 30 become 10, 20, 110, 50. CVPtInRect relies on this form.
      inx.rect[0] = r.x;
      inx.rect[1] = r.y;
      inx.rect[2] = static_cast<std::int16_t>(r.x + r.width);
      inx.rect[3] = static_cast<std::int16_t>(r.y + r.height);
      break;
    }
    case EX_MASK:
      std::snprintf(inx.mask_text, sizeof inx.mask_text, "%s", text.c_str());
      break;
    default:
      std::fprintf(stderr, "UNEXPECTED: %s\n", "extract_content(type)");
      break;
  }
}

// Returns 0 for "no cursor" as well as on an error; show_pointer_shape then leaves the window with
// its inherited pointer shape.
Cursor setup_cursor(int shape) {
  if (shape == CURSOR_NONE_INDEX) return 0;
  if (shape < 0 || shape >= CURSOR_NONE_INDEX) {
    std::fprintf(stderr, "UNEXPECTED: %s\n", "setup_cursor(shape)");
    return 0;
  }
  return inx.display ? XCreateFontCursor(inx.display, cursor_shapes[shape]) : 0;
}

// Without the area restriction every position counts as inside.
bool inside_area(int x, int y) { return !inx.area_only || CVPtInRect(inx.rect, x, y); }

void show_pointer_shape(bool chosen) {
  if (!inx.display || !inx.window) return;
  if (chosen && inx.cursor) XDefineCursor(inx.display, inx.window, inx.cursor);
  else XUndefineCursor(inx.display, inx.window);
}

// One cell wider than the rectangle, so the saved background also covers the cell next to the last
// position: 10 cells of 8 pixels give 88.
int field_width() { return inx.rect[2] - inx.rect[0] + inx.cell_width; }
// Never less than 1, because X rejects a pixmap with a zero dimension.
int field_height() { return std::max(1, inx.rect[3] - inx.rect[1]); }
// A right-aligned field has its right edge at rect[0] and extends to the left: with rect[0] 200
// and a width of 88 the saved area starts at 112.
int background_x() { return inx.right_aligned ? inx.rect[0] - field_width() : inx.rect[0]; }

// Undoes open_entry. It returns at once when the entry is already closed, and the handles are
// zeroed after being freed, so a second call does no harm.
void close_entry() {
  if (!inx.open) return;
  // Must come first: the caret has to be taken off the window while its GC still exists.
  show_caret(false);
  if (inx.display && inx.window) XUndefineCursor(inx.display, inx.window);
  std::free(inx.validation);
  inx.validation = nullptr;
  if (inx.display) {
    if (inx.background) XFreePixmap(inx.display, inx.background);
    if (inx.cursor) XFreeCursor(inx.display, inx.cursor);
    if (inx.caret_gc) XFreeGC(inx.display, inx.caret_gc);
    if (inx.stipple) XFreePixmap(inx.display, inx.stipple);
  }
  inx.background = inx.stipple = 0;
  inx.cursor = 0;
  inx.caret_gc = nullptr;
  SMOSetInputxCallback(nullptr);
  cleanup_cv_inputx();
  inx.open = false;
}

void remove_timers() {
  if (inx.timer) XtRemoveTimeOut(inx.timer);
  if (inx.multi_timer) XtRemoveTimeOut(inx.multi_timer);
  inx.timer = inx.multi_timer = 0;
}

// Xt drops a time-out once it has fired, so the id is cleared here to keep remove_timers from
// removing it again. The flag makes inputx_check end the loop.
void timeout_proc(XtPointer, XtIntervalId *) {
  inx.timer = 0;
  inx.timed_out = 1;
  CVTimerEnd(inx.display, 0);
}

// Runs when no second press came within the multi-click time. The flag makes double_click_test
// refuse a late second press.
void multi_click_proc(XtPointer, XtIntervalId *) {
  inx.multi_timer = 0;
  inputx_bell();
  inx.multi_expired = 1;
}

// Puts the field's saved background back before help draws over it.
void restore_background() {
  if (!inx.display || !inx.background || inx.kind == INX_MOUSE) return;
  show_caret(false);
  const int w = field_width(), h = field_height(), x = background_x(), y = inx.rect[1];
  // Both copies are needed: the window shows the result now, and the backing pixmap is what
  // open_entry saves from when the icon asks again. Restoring only the window would put the old
  // entry text into the next saved background.
  XCopyArea(inx.display, inx.background, inx.pixmap, inx.gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
            x, y);
  XCopyArea(inx.display, inx.background, inx.window, inx.gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
            x, y);
}

// The order matters. The background must be restored before close_entry frees its pixmap, and the
// entry must be closed before the help flow runs. State and done are set last because an input
// icon inside that flow uses the same record and would overwrite them.
void run_help(XEvent *event) {
  if (inx.timer) XtRemoveTimeOut(inx.timer);
  inx.timer = 0;
  restore_background();
  close_entry();
  CVneed_help(event, 1);
  inx.state = INX_ST_HELP;
  inx.done = -1;
}

// "ALL" accepts only the three named buttons, so the 5 that button_word gives for a wheel button
// fails here.
bool button_matches(int b) { return b == inx.mouse_btn || (inx.mouse_btn == MBTN_ALL && b >= 0 && b <= 2); }

// Completes the input only when the icon waits for a release. A wrong button or a position outside
// the area rings the bell and the wait goes on.
bool release_test(int b) {
  if (inx.mouse_dir != MDIR_UP) return false;
  if (button_matches(b) && inside_area(inx.last_x, inx.last_y)) return true;
  inputx_bell();
  return false;
}

// True completes an icon that waits for a press. For a double click this press can only be the
// first of the pair, so it starts the multi-click timer and returns false; double_click_test
// judges the second.
bool press_test(int b) {
  if (inx.mouse_dir == MDIR_DOWN) {
    if (button_matches(b) && inside_area(inx.last_x, inx.last_y)) return true;
    inputx_bell();
  } else if (inx.mouse_dir == MDIR_DOUBLE && inx.display) {
    // A new first press: an expiry noted for an earlier one is stale and
    // must not spoil this double click.
    inx.multi_expired = 0;
    // Only one multi-click timer may be pending, or the older one would expire in the middle of
    // the new pair.
    if (inx.multi_timer) XtRemoveTimeOut(inx.multi_timer);
    XtAppContext app = XtDisplayToApplicationContext(inx.display);
    inx.multi_timer = XtAppAddTimeOut(app, static_cast<unsigned long>(XtGetMultiClickTime(inx.display)),
                                      multi_click_proc, nullptr);
  }
  return false;
}

// Judges the second press of a pair. After an expiry it consumes the flag and returns false, and
// inputx_cb then hands the same press to press_test, where it counts as a new first press.
bool double_click_test(int b) {
  if (inx.multi_expired) {
    inx.multi_expired = 0;
    return false;
  }
  if (inx.multi_timer) XtRemoveTimeOut(inx.multi_timer);
  inx.multi_timer = 0;
  if (inx.mouse_dir != MDIR_DOUBLE) return false;
  if (button_matches(b) && inside_area(inx.last_x, inx.last_y)) return true;
  inputx_bell();
  return false;
}

// After true the entry is open and must be ended with close_entry, unless help has already closed
// it. After false there is nothing left to close and the icon is passed over.
bool open_entry(const CVcdata *cdata, int kind) {
  inx.open = false;
  inx.ending = {CVKEY_NONE, 0};
  inx.state = 0;
  inx.shown[0] = '\0';
  inx.caret_shown = false;
  inx.background = inx.stipple = 0;
  inx.cursor = 0;
  inx.caret_gc = nullptr;
  inx.timer = inx.multi_timer = 0;
  inx.last_button = inx.armed_button = -1;

  int n = setup_cv_inputx(inputx_cb);
  if (n < 0 || n > MAX_RUN_WINDOWS) {
    std::fprintf(stderr, "UNEXPECTED: %s\n", "setup_cv_inputx failure");
    return false;
  }
  RunWindow &w = rwins[n];
  inx.display = w.display;
  inx.window = w.window;
  inx.widget = w.drawing_area;
  inx.gc = w.gc;
  inx.pixmap = w.pixmap;
  inx.win_width = w.attributes.width;
  inx.win_height = w.attributes.height;
  CURRENT_FONT_ID = cv__load_font(inx.display, inx.gc, CURRENT_FONT, 1);
  SMOSetInputxCallback(inputx_cb);

  // Cleared before the fields are checked, so results of an earlier input icon do not survive even
  // when this one is refused.
  VARset_sys_var(SV_TIMEOUT, "0");
  VARset_sys_var(SV_USERTIME, "0");
  VARset_sys_var(SV_SELECTION, "");

  // Every field checked with its references expanded and "@@" standing for
  // an empty entry.
  if (CVcdata *check = CVdup_cdata(cdata)) {
    // Only the copy is changed; cdata keeps its "@@" for the real entry. A numeric "@@ > 5" is
    // checked as "00 > 5". Replacing before expanding leaves any "@@" that comes out of a
    // variable's value alone.
    CVreplace_atat(check, kind == INX_NUMERIC ? "00" : "\"\"");
    CVexpand_cdata(check);
    int bad = CVvalid_dlg_data(kind, nullptr, check);
    if (bad) {
      inx.kind = kind;
      inputx_bell();
      XFlush(inx.display);
      // The message is built before the copy is freed, because CVcstr points into that copy.
      std::snprintf(CVerr, sizeof CVerr, "ERR_BAD_PARAM: %s", CVcstr(check, bad));
      CVfree_cdata(check);
      CVbeep(0, CVerr);
      inputx_message_shown();
      SMOSetInputxCallback(nullptr);
      cleanup_cv_inputx();
      return false;
    }
    CVfree_cdata(check);
  }

  CliNodeInfo *info = CLIGetNodeInfo(inx.display);
  // Has to precede the font and rectangle work below, which reads the length, caret and rectangle
  // found here.
  inputx_extract(cdata, kind, info->width, info->height);

  // A mouse icon draws nothing, so it needs no font, caret GC or saved background.
  if (kind == INX_MOUSE) {
    inx.cursor = setup_cursor(inx.cursor_shape);
    inx.open = true;
    return true;
  }

  inx.font = cv__get_font_struct(inx.display, CURRENT_FONT_ID);
  if (!inx.font) CVbeep(0, "cv__get_font_struct failed in inputx");
  inx.cell_width = inx.font ? inx.font->max_bounds.width : 8;
  inx.ascent = inx.font ? inx.font->max_bounds.ascent : 12;
  inx.descent = inx.font ? inx.font->max_bounds.descent : 4;
  inx.line_height = inx.ascent + inx.descent;

  XGCValues v{};
  // Exclusive-or with all bits set inverts the pixels, so drawing the same caret a second time
  // removes it.
  v.function = GXxor;
  v.foreground = ~0ul;
  v.background = 0;
  inx.caret_gc = XCreateGC(inx.display, inx.window, GCFunction | GCForeground | GCBackground, &v);
  if (inx.caret == CARET_GREY) {
    inx.stipple = XCreateBitmapFromData(inx.display, inx.window, reinterpret_cast<const char *>(grey_bits), 8, 8);
    if (!inx.stipple) {
      CVbeep(0, "Can't Create Stipple");
      inputx_message_shown();
    } else {
      XSetStipple(inx.display, inx.caret_gc, inx.stipple);
      XSetFillStyle(inx.display, inx.caret_gc, FillStippled);
    }
  }

  // Only a text entry with its own rectangle keeps the authored size. Otherwise right and bottom
  // follow from the length and the font: left 100, length 10 and cells of 8 give right 180.
  if (!(kind == INX_TEXT && inx.use_rect)) {
    inx.rect[2] = static_cast<std::int16_t>(inx.rect[0] + inx.cell_width * inx.length);
    inx.rect[3] = static_cast<std::int16_t>(inx.rect[1] + inx.line_height);
  }

  const int bw = std::max(1, field_width()), bh = field_height();
  inx.background = XCreatePixmap(inx.display, inx.window, static_cast<unsigned>(bw), static_cast<unsigned>(bh),
                                 static_cast<unsigned>(w.attributes.depth));
  if (!inx.background) {
    std::fprintf(stderr, "UNEXPECTED: %s\n", "Can't Get Pixmap in open_entry");
    // close_entry does nothing for a closed entry, so the entry is marked open for a moment to
    // have the GC, stipple and callback released.
    inx.open = true;
    close_entry();
    return false;
  }
  // From the backing pixmap: the window itself may be covered.
  XCopyArea(inx.display, inx.pixmap, inx.background, inx.gc, background_x(), inx.rect[1], static_cast<unsigned>(bw),
            static_cast<unsigned>(bh), 0, 0);

  // Done before the check below, so an entry without echo never reports an unchosen caret.
  // Otherwise a caret of -1 is reported and the entry still opens, without a visible caret.
  if (inx.echo == ECHO_OFF) inx.caret = CARET_NONE;
  inx.caret_visible = inx.caret >= 0 && inx.caret <= CARET_NONE;
  if (!inx.caret_visible) std::fprintf(stderr, "UNEXPECTED: %s\n", "setup_caret(caret)");
  inx.open = true;
  return true;
}

// Waits for the input; true when it completed.
bool wait_for_input(double timeout_ms, CvWaitClock::time_point *start) {
  // Cleared before the timer is armed and the loop starts, since inputx_check ends the loop on any
  // leftover done or timed_out.
  inx.done = 0;
  inx.timed_out = 0;
  inx.multi_expired = 0;
  XtAppContext app = XtDisplayToApplicationContext(inx.display);
  // A time-out of 0 arms no timer, and the wait has no limit.
  if (timeout_ms > 0) inx.timer = XtAppAddTimeOut(app, static_cast<unsigned long>(timeout_ms), timeout_proc, nullptr);
  *start = CvWaitClock::now();
  CVEventLoop(inputx_check);
  // Several endings can be noted before the loop returns. An escape of the run wins over all
  // others, help and Control+E win over a time-out, and a time-out wins over a completed entry,
  // whose result is then not stored.
  if (USER_ESCAPE) {
    inx.state = INX_ST_ESCAPE;
    inx.done = -1;
  } else if (inx.timed_out && inx.state != INX_ST_HELP && inx.state != INX_ST_ESCAPE) {
    inx.state = INX_ST_TIMEOUT;
    inx.done = -1;
  }
  // A timer left running would fire into a later entry, as the record is shared.
  remove_timers();
  return inx.done == 1;
}

// Called for completed input only, while the entry's text is still in the record. The mouse kind
// stores its position elsewhere.
void store_results(VarHandle var) {
  if (inx.kind == INX_MOUSE) return;
  if (inx.ending.code != CVKEY_NONE) {
    char name[CV_KEY_TEXT];
    CVget_vkey_str(&inx.ending, name);
    if (inx.kind == INX_TEXT && (inx.txt_fmt == TXT_LOGICAL || inx.txt_fmt == TXT_YESNO)) strupr(name);
    VARset_sys_var(SV_SELECTION, name);
  }
  // An allowed empty entry leaves the variable as it was. This return also skips the second
  // variable, which is therefore written only along with the first.
  if (var == VAR_NONE || (inx.allow_empty && inx.count == 0)) return;
  const std::string shown = entry_text();
  if (inx.kind == INX_DATE) {
    char date[16];
    db_date(shown.c_str(), date);
    VARput_vvalue(var, date);
  } else if (inx.kind == INX_NUMERIC) {
    VARput_vvalue(var, entry_number(shown).c_str());
  } else {
    VARput_vvalue(var, shown.c_str());
  }
  // The first variable got the converted date or number; the second gets the entry text before
  // that conversion.
  if ((inx.kind == INX_NUMERIC || inx.kind == INX_DATE) && inx.second_var[0])
    VARput_vvalue(variable(inx.second_var), shown.c_str());
}

}  // namespace

void inputx_bell() {
  if (bell_muted) {
    bell_muted = false;
    return;
  }
  ++inputx_bells;
  if (inx.display) XBell(inx.display, 0);
}

void inputx_message_shown() { bell_muted = true; }

// Drops the text and the validation only. Window resources and timers are left to close_entry and
// remove_timers.
void inputx_reset() {
  std::free(inx.validation);
  inx.validation = nullptr;
  inx.count = inx.caret_index = 0;
  inx.raw[0] = inx.shown[0] = '\0';
}

// Builds the mask of a date entry from the field choices: day-month-year with a numeric month, a
// four-digit year and "/" gives "DD/MM/CCYY". An unset choice gives an empty mask. The buffer must
// hold CV_MASK_TEXT_MAX + 1 characters.
void inputx_date_template(int order, int month_fmt, int year_fmt, int separator_index, char *out) {
  out[0] = '\0';
  if (order < 0 || order > 2 || month_fmt < 0 || year_fmt < 0 || separator_index < 0) return;
  const std::string day = "DD", month = month_fmt == MONTH_NAME ? "MMM" : "MM", year = year_fmt == YEAR_CCYY ? "CCYY" : "YY";
  const std::string parts[3][3] = {{day, month, year}, {month, day, year}, {year, month, day}};
  constexpr char MARK = '\x01';
  std::string t(127, ' ');
  // The parts go to columns 0, 10 and 20 with a mark in the column before the second and third, so
  // the places of the separators do not depend on the lengths of the parts.
  for (int i = 0; i < 3; ++i) t.replace(static_cast<std::size_t>(i * 10), parts[order][i].size(), parts[order][i]);
  t[9] = t[19] = MARK;
  // "MMM DD,CCYY": the month name stands apart from the day.
  if (order == DATE_MDY && month_fmt == MONTH_NAME && year_fmt == YEAR_CCYY && separator_index == 3) t[8] = MARK;
  t.erase(t.find_last_not_of(' ') + 1);
  // All padding goes here, which is why separators are still marks: a blank separator put in
  // earlier would vanish as well.
  t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
  // The word "S" stands for a blank; any other word gives its first character.
  const char sep = std::strcmp(szRBSeparators[separator_index], "S") == 0 ? ' ' : szRBSeparators[separator_index][0];
  std::string result;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != MARK) {
      result.push_back(t[i]);
    } else if (i + 1 < t.size() && t[i + 1] == MARK) {
      // Two marks in a row become one blank. With the extra mark at column 8, "MMM", two marks,
      // "DD", a mark and "CCYY" turn into "MMM DD,CCYY".
      result.push_back(' ');
      ++i;
    } else {
      result.push_back(sep);
    }
  }
  std::snprintf(out, CV_MASK_TEXT_MAX + 1, "%s", result.c_str());
}

// Fills the record from the content fields without touching the window. The kind must be valid, as
// it indexes the table list. Defaults come first, then the fields, then the mask, which depends on
// both.
void inputx_extract(const CVcdata *cdata, int kind, int screen_width, int screen_height) {
  reset_settings(screen_width, screen_height);
  inx.kind = kind;
  CVget_num_punc(&inx.decimal, &inx.triad);
  read_months();
  for (const ExtractRow *row = extraction[kind]; row->field >= 0; ++row) {
    std::string text = CVcstr(cdata, row->field);
    // A field that names a variable stands for its value; the second
    // variable's name (field 7) is a name, never a value.
    if (row->field != 7 && CVis_reference(text.c_str())) {
      text = expanded(text.c_str());
      // For a value of blanks only the search gives npos, and the smaller of the two is the whole
      // size, so the text becomes empty and the default stays.
      text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    }
    if (text.empty()) continue;
    extract_field(*row, text);
  }
  // The entry buffers hold no more positions than this, whatever the content string asks for.
  if (inx.length > CV_ENTRY_MAX) inx.length = CV_ENTRY_MAX;
  inx.right_aligned = kind == INX_NUMERIC;
  if (kind == INX_DATE && inx.separator_index >= 0)
    inx.separator = std::strcmp(szRBSeparators[inx.separator_index], "S") == 0 ? ' ' : szRBSeparators[inx.separator_index][0];
  if (kind == INX_MOUSE) return;

  char mask[CV_MASK_TEXT_MAX + 1];
  if (kind == INX_DATE) {
    inputx_date_template(inx.date_order, inx.month_fmt, inx.year_fmt, inx.separator_index, mask);
    // A date's length always comes from its mask: "DD/MM/CCYY" gives 10 in place of the default
    // 50.
    inx.length = static_cast<int>(std::strlen(mask));
  } else {
    std::snprintf(mask, sizeof mask, "%s", inx.mask_text);
  }
  // Set before compiling so that the mask uses the same characters as the entry; left at 0 they
  // would be read afresh.
  inx.mask.decimal = inx.decimal;
  inx.mask.triad = inx.triad;
  int state = 0;
  valid_mask(mask, &inx.mask, static_cast<int>(std::strlen(mask)), kind, &state);
  // valid_mask has already reported the error and left a capacity of 0, so the entry goes on
  // without a mask and the next bell is muted.
  if (state) {
    inx.state = state;
    inputx_message_shown();
  }
  inx.count = inx.caret_index = 0;
  inx.raw[0] = '\0';
  format_entry(false);
}

// Loads a variable's value as if it had been typed and puts the caret at its end. Null counts as
// empty, and leading blanks are dropped.
void inputx_prefill(const char *value) {
  std::string v = value ? value : "";
  v.erase(0, std::min(v.size(), v.find_first_not_of(' ')));
  // The cut comes before literals and separators are dropped, so they count towards the length
  // here.
  if (static_cast<int>(v.size()) > inx.length) v.resize(static_cast<std::size_t>(std::max(inx.length, 0)));
  inx.count = 0;
  for (std::size_t i = 0; i < v.size() && inx.count < CV_ENTRY_MAX; ++i) {
    const char c = v[i];
    // The mask is matched by position in the value, not by characters kept. With the mask "99/99"
    // and "12/34" the "/" stands at position 2 in both and is skipped, which leaves "1234" in the
    // buffer.
    const int p = static_cast<int>(i);
    // The buffer holds only typed characters: literals come from the mask.
    if ((inx.kind == INX_TEXT || inx.kind == INX_DATE) && p < inx.mask.capacity && inx.mask.cls[p] == MC_LITERAL &&
        inx.mask.lit[p] == c)
      continue;
    // Thousands separators are not kept: with "," as separator, "1,234" becomes "1234".
    if (inx.kind == INX_NUMERIC && c == inx.triad) continue;
    inx.raw[inx.count++] = c;
  }
  inx.raw[inx.count] = '\0';
  inx.caret_index = inx.count;
  format_entry(false);
}

// Loop condition of the wait: 1 goes on, 0 ends it. The event is dispatched first because its
// handling may set done or the escape flag tested next.
int inputx_check(XEvent *event) {
  CVcheck_event(event);
  if (pushbtn_pressed(0) || inx.done || USER_ESCAPE) return 0;
  return inx.timed_out ? 0 : 1;
}

// Receives the run window's events while an entry is open. It never leaves the wait directly: it
// sets done and state, and inputx_check sees them after the event.
void inputx_cb(XEvent *event) {
  if (!inx.open || USER_ESCAPE || !event) return;
  switch (event->type) {
    case KeyPress:
    case KeyRelease:
      inx.last_x = event->xkey.x;
      inx.last_y = event->xkey.y;
      break;
    case ButtonPress:
    case ButtonRelease:
      inx.last_x = event->xbutton.x;
      inx.last_y = event->xbutton.y;
      break;
    case MotionNotify:
      inx.last_x = event->xmotion.x;
      inx.last_y = event->xmotion.y;
      break;
    default:
      return;
  }

  if (event->type == MotionNotify) {
    // With an area the pointer shape follows each crossing of its edge. Without one, the shape set
    // before the wait stays.
    if (inx.kind == INX_MOUSE && inx.area_only) show_pointer_shape(inside_area(inx.last_x, inx.last_y));
    return;
  }

  if (event->type == KeyPress || event->type == KeyRelease) {
    int pass_on = 0;
    // Releases are offered here too before being dropped, since SMO objects may want both halves
    // of a key stroke.
    if (SMOKeyboardEvent(&event->xkey, &pass_on, nullptr, nullptr)) return;
    if (event->type == KeyRelease) return;
    // Tested before the entry sees the key, so the armed help key can be neither typed nor used to
    // end the input.
    if (CVneed_help(event, 0)) {
      run_help(event);
      return;
    }
    CvKey key;
    if (CVget_event_vkey(&event->xkey, &key) == CVKEY_NONE) return;
    // Control+E, and only with Control, leaves the input and the run.
    if (key.code == 'E' && key.mods == CVK_CONTROL) {
      inx.ending = key;
      inx.state = INX_ST_ESCAPE;
      inx.done = -1;
      return;
    }
    // A mouse icon takes no keys beyond help and Control+E.
    if (inx.kind == INX_MOUSE) return;
    if (handle_key(key.code, key.mods) == 2) inx.done = 1;
    return;
  }

  const int b = button_word(event->xbutton.button);
  if (event->type == ButtonPress) {
    // A double click needs press, release, press of one button. The first press sets last_button,
    // its release copies that to armed_button, and the next press matches it. Every press disarms
    // again, so another button in between breaks the pair.
    if (b == inx.armed_button && double_click_test(b)) inx.done = 1;
    else if (CVneed_help(event, 0)) run_help(event);
    else if (press_test(b)) inx.done = 1;
    inx.armed_button = -1;
    inx.last_button = b;
    return;
  }
  if (release_test(b)) {
    inx.done = 1;
    inx.armed_button = inx.last_button = -1;
  } else if (b == inx.last_button) {
    inx.armed_button = b;
  }
}

// Runs the icon and returns where the walk goes on: the next icon normally, on a time-out and
// after bad content, this icon again after help, or ICO_NONE when the run ends. The slots hold the
// variable name, the content string and the time-out in seconds.
IcoHandle RUNinputx_proc(CvHandle first, IcoPacket *p) {
  IcoHandle result = p->next;
  const std::string var_name = RUNslot_text(p, 0);

  // A content string that is one reference is that variable's value, with
  // the value's own references expanded.
  std::string content = RUNslot_text(p, 1);
  if (CVis_reference(content.c_str()) && content.find(';') == std::string::npos)
    content = expanded(expanded(content.c_str()).c_str());

  std::string seconds = RUNslot_text(p, 2);
  if (seconds.size() > 63) seconds.resize(63);
  double timeout_ms = std::trunc(std::strtod(seconds.c_str(), nullptr) * 1000.0);
  // Written as a negated test so that a NaN read from the text becomes 0 like a negative value.
  // "2.5" gives 2500 ms, and "0.0004" truncates to 0, which means no time-out.
  if (!(timeout_ms > 0)) timeout_ms = 0;
  // Xt counts in unsigned long milliseconds.
  timeout_ms = std::min(timeout_ms, 4294967295.0);

  CVcdata *cdata = CVnew_cdata();
  if (!cdata) return result;
  CVset_cdata_str(cdata, content.c_str());
  if (!CVparse_content_str(cdata)) {
    CVfree_cdata(cdata);
    return result;
  }
  const int kind = CVtoken_to_index(CVcstr(cdata, 0), szRBInputTypes);
  if (kind < 0) {
    CVbeep(22072, CVcstr(cdata, 0));
    CVfree_cdata(cdata);
    return result;
  }
  if (!open_entry(cdata, kind)) {
    CVfree_cdata(cdata);
    return result;
  }

  // A mouse position is assigned by name after the wait, so that kind needs no variable handle.
  const VarHandle var = kind == INX_MOUSE ? VAR_NONE : variable(var_name);
  if (kind == INX_MOUSE) {
    Window root, child;
    int rx, ry, x = 0, y = 0;
    unsigned mask;
    // Gives the tests and the pointer shape a true position before the first motion event arrives.
    XQueryPointer(inx.display, inx.window, &root, &child, &rx, &ry, &x, &y, &mask);
    inx.last_x = x;
    inx.last_y = y;
    show_pointer_shape(inside_area(x, y));
  } else {
    // Starting empty clears both variables at once, so they stay empty if the input times out.
    // Otherwise the old value is offered, except in a one-character field that needs no
    // terminating key, which it would already fill.
    if (inx.start_empty) {
      if (inx.second_var[0]) VARput_vvalue(variable(inx.second_var), "");
      if (var != VAR_NONE) VARput_vvalue(var, "");
    } else if (inx.term_required || inx.length != 1) {
      inputx_prefill(var != VAR_NONE ? VARget_vvalue(var) : "");
    }
    inx.caret_index = inx.count;
    draw_entry();
    show_caret(true);
  }

  CvWaitClock::time_point start;
  const bool completed = wait_for_input(timeout_ms, &start);
  const int state = inx.state;
  // The elapsed time and the result are stored only for completed input; after a time-out or an
  // escape @_USERTIME keeps the "0" set by open_entry.
  if (completed) {
    CVset_usertime(start);
    if (kind == INX_MOUSE) {
      if (!var_name.empty()) RUNassign_mouse(RUNpack_position(inx.last_x, inx.last_y), var_name.c_str());
    } else {
      store_results(var);
    }
  }

  switch (state) {
    case INX_ST_HELP:
      // Help closed the entry; the icon asks again unless help ended the run.
      CVfree_cdata(cdata);
      // Returning the first handle runs the whole icon again with a new entry.
      if (USER_ESCAPE) {
        meta_v |= META_STOP;
        return ICO_NONE;
      }
      return (meta_v & META_STOP) ? ICO_NONE : first;
    case INX_ST_ESCAPE:
      result = ICO_NONE;
      meta_v |= META_STOP;
      break;
    case INX_ST_TIMEOUT:
      // Tells the flow that the input timed out; the walk still goes on with the next icon.
      VARset_sys_var(SV_TIMEOUT, "1");
      break;
    default:
      break;
  }
  close_entry();
  CVfree_cdata(cdata);
  return result;
}
