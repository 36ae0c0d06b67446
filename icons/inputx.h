// The extended input icon (type 14): asks for a text, a number, a date or a
// mouse click while the flow waits, in an entry field it draws itself.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>

#include "core/dispatch.h"
#include "icons/incontent.h"

// States of the entry; 0 while it runs.
enum : int {
  INX_ST_HELP = 243,
  INX_ST_ESCAPE = 244,
  INX_ST_BLANK = 245,       // a misplaced blank or sign in a number
  INX_ST_TIMEOUT = 247,
  INX_ST_TABLE = 248,       // terminating-key table full, or a mask error
  INX_ST_NOMEM = 249,
  INX_ST_YEAR = 250,
  INX_ST_DAY = 251,
  INX_ST_MONTH = 252,
  INX_ST_MISSING = 253,
  INX_ST_TOO_LONG = 254,
};

constexpr int INX_TERM_KEYS = 25;
constexpr int INX_NAME_MAX = 20;   // characters of the second variable's name

// The one entry state: only one extended input runs at a time.
struct InputxEntry {
  // Settings from the content string (run-time defaults in open_entry).
  int kind;
  int state;
  int txt_fmt, caret, echo;   // table indexes, -1 for none
  char echo_char;
  int length, decimals, num_fmt;
  int use_rect, allow_empty, term_required, start_empty;
  char second_var[INX_NAME_MAX + 1];
  char mask_text[CV_MASK_TEXT_MAX + 1];
  char *validation;           // heap copy without its outer parentheses
  int date_order, month_fmt, year_fmt, separator_index;
  char separator;
  int mouse_dir, mouse_btn, cursor_shape, area_only;
  std::int16_t rect[4];       // left, top, right, bottom
  bool right_aligned;         // NUMERIC: the number ends at the field's x

  // The run window and the font.
  Display *display;
  Window window;
  Widget widget;
  GC gc;
  Pixmap pixmap;
  int win_width, win_height;
  int cell_width, line_height, ascent, descent;
  XFontStruct *font;

  // The entry: typed characters, and the text as shown.
  char raw[CV_ENTRY_MAX + 1];
  int count, caret_index;
  char shown[CV_ENTRY_MAX + 1];
  int caret_pos, drawn_width;
  CvMask mask;
  int fill;                   // -1 short, 0 exactly full, 1 too long
  CvKey term[INX_TERM_KEYS];
  int term_count;
  CvKey ending;               // code CVKEY_NONE when no key ended it
  char months[12][4];
  char decimal, triad;

  // Drawing resources.
  GC caret_gc;
  Pixmap stipple;
  Cursor cursor;
  Pixmap background;          // what the field covers
  bool caret_visible, caret_shown;

  // Mouse kind and the wait.
  int last_x, last_y;
  volatile int done;
  volatile int timed_out;
  int multi_expired;
  XtIntervalId timer, multi_timer;
  int last_button, armed_button;
  bool open;
};
extern InputxEntry inx;

IcoHandle RUNinputx_proc(CvHandle first, IcoPacket *icon);   // type 14
void inputx_cb(XEvent *event);
int inputx_check(XEvent *event);

// The settings of a split content string into the entry (the rectangle's
// default from the screen size given): the run-time defaults, then every
// field of the kind. The date template and the mask are compiled too.
// Needs no window; `open_entry` adds the window's part.
void inputx_extract(const CVcdata *cdata, int kind, int screen_width, int screen_height);
// The DATE mask built from the order, month form, year form and separator.
void inputx_date_template(int order, int month_fmt, int year_fmt, int separator_index, char *out);
// Puts a value into the entry as the prefill does and formats it.
void inputx_prefill(const char *value);
// Empties the entry and releases its heap parts (the expression).
void inputx_reset();

// Bells rung for refused keys and clicks (tests read it).
extern int inputx_bells;
void inputx_bell();
// Marks that a message was shown: the next bell stays silent.
void inputx_message_shown();
