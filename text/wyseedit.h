// The record of one rich-text control, as far as the input masks use it,
// and the one entry through which everything speaks to the control.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct SmoObject;
struct WyseEdit;

// A growable byte block of the control.
struct Dynablk {
  char *data;
  unsigned capacity;
  unsigned used;
};

// Accepts (non-zero) or refuses a typed character; may change it (the '!'
// picture position enters upper case).
using SmoTxValidator = int (*)(WyseEdit *ed, int *c);

// The input-format block: the state of the mask formatter.
struct WyseInputFormat {
  SmoObject *owner;             // where the object events go
  Widget draw_area;             // where the messages go
  unsigned behaviour;           // behaviour word
  unsigned hot_range;           // start low, end high 16 bits
  unsigned short decimals;
  unsigned short max_length;    // 0: none
  unsigned short input_style;   // 0 to 8
  unsigned short case_mode;     // 9 none, 10 upper, 11 lower
  short hot_value;
  short picture_mode;           // 1 when the input style is 8
  short mask_positions;
  short mask_bytes;
  int normal_cursor, hover_cursor;   // cursor string ids, -1 none
  int hot_color;                // colour-table row
};

// An attribute run: `kind` gives the characters [start, start + length)
// the value; kinds 1 to 3 are table rows, 4 the hot-text number, 7 and 8
// paragraph alignment and spacing.
struct WyseRun {
  unsigned short start;
  unsigned short length;
  int value;
  unsigned char kind;
};

// A row of the font table: the cached font (the cache owns it) and the
// font description it was loaded from.
constexpr int WYSE_FONT_SPEC_SIZE = 128;
struct WyseFontEntry {
  XFontStruct *font;
  char spec[WYSE_FONT_SPEC_SIZE];
};

// A row of the colour table; a text background of a marked row is not
// painted.
struct WyseColorEntry {
  XColor color;
  unsigned char transparent;
};

// One stretch of a laid-out line in one font and colour pair.
struct WyseFragment {
  unsigned font;
  int fg;                       // colour row, -1 the draw area's foreground
  int bg;                       // colour row, -1 the draw area's background
  unsigned short start;
  short x;
  unsigned char height;
  unsigned char count;
  unsigned char line;
  unsigned char control;        // bit 0: one control character, never drawn
};

// One laid-out line.
struct WyseLine {
  unsigned char height;
  unsigned char align;
  unsigned short first_fragment;
  unsigned short fragment_count;
  short y;
  unsigned char descent;
};

constexpr int WYSE_MAX_LINES = 100;
constexpr int WYSE_KINDS = 9;
constexpr int WYSE_PENDING_MAX = 5;
constexpr unsigned short WYSE_NONE = 0xFFFF;
// Positions are 16-bit with 0xFFFF meaning none, so a text holds at most
// this many characters.
constexpr unsigned WYSE_MAX_TEXT = 65534;

// Flags word bits.
enum : unsigned short {
  WYSE_F_INSERT = 0x0001,
  WYSE_F_EDITABLE = 0x0002,
  WYSE_F_MODIFIED = 0x0008,
  WYSE_F_CARET = 0x0020,
  WYSE_F_DRAG_COPY = 0x0040,
  WYSE_F_DRAG_MOVE = 0x0080,
  WYSE_F_STALE = 0x0100,
  WYSE_F_DRAG_OK = 0x0200,
  WYSE_F_SLIDER = 0x1000,
};

// Fields in record order.
struct WyseEdit {
  SmoObject *owner;
  unsigned char painting_suppressed;
  int focus_state;              // 0 active, 1 selected, 2 inactive
  WyseInputFormat fmt;
  unsigned format_flags;        // SMOTX_F_*; 0 for a plain field
  SmoTxValidator validator;
  unsigned short *mask;         // host order, ended by a 0 word; null: none
  char *scratch;                // the formatter's display buffer
  char currency, decimal, thousands, false_char, true_char;
  char hot_text[249];
  Widget scrolled, draw_area, vscroll;
  unsigned char own_window;     // 1: own scrolled window and draw area
  unsigned char motion_watched;
  short caret_x, caret_y, caret_h;
  Dynablk colors;               // WyseColorEntry rows
  Dynablk fonts;                // WyseFontEntry rows
  Dynablk runs;                 // WyseRun records
  Dynablk fragments;            // WyseFragment records
  // The text (always NUL-terminated after the used bytes).
  Dynablk text;
  Dynablk spare_block;
  Dynablk line_starts;          // 16-bit text positions
  unsigned short sel_start, sel_end;   // 0xFFFF: none
  unsigned short caret;
  unsigned short flags;         // WYSE_F_*
  short pending_pos;
  unsigned short pending_count;
  unsigned short top_line, lines, first_visible, end_laid_out, last_visible, known_lines;
  short wrap_width;
  unsigned short spare_word;
  Region highlight;
  short view_left, view_top, view_right, view_bottom;
  int default_bg;
  unsigned display_flags;       // bit 0 multi-line, bit 1 vertical scroll bar
  WyseLine line[WYSE_MAX_LINES];
  unsigned short signature[WYSE_MAX_LINES];
  unsigned short pending_kinds[WYSE_PENDING_MAX];
  int attr[WYSE_KINDS];
  // The display the control's fonts and colour cells belong to.
  Display *display;
};

// Messages of the control that the mask formatter sends.
enum : unsigned {
  WYSE_FOCUS_LOST = 8,
  WYSE_SET_TEXT = 12,           // wparam length, lparam text
  WYSE_CHAR = 258,              // wparam character
  WYSE_SET_ALIGN = 1031,        // lparam 0 left, 1 centre, 2 right
  WYSE_SET_SELECTION = 1073,    // lparam start low, end high 16 bits
  WYSE_DELETE = 1074,
  WYSE_SET_CARET = 1093,        // lparam position
  WYSE_INSERT_MODE = 1097,      // wparam 0 off, 0xFFFF query, other on
  WYSE_GET_SELECTION = 1104,    // wparam buffer size, lparam buffer
  WYSE_REDRAW = 1106,
};

// The control's message entry (text/wysemsg.cpp); messages it does not
// handle answer 0.
long WysEditProc(WyseEdit *ed, unsigned message, unsigned wparam, long lparam);
// Every message of the mask formatter goes through here (tests put a
// headless control of their own in its place).
extern long (*WyseMessageProc)(WyseEdit *ed, unsigned message, unsigned wparam, long lparam);
inline long WyseSend(WyseEdit *ed, unsigned message, unsigned wparam, long lparam) {
  return WyseMessageProc(ed, message, wparam, lparam);
}

// Repaints an exposed area of the control's view: clears it, draws the
// text clipped to it and inverts the selection highlight again.
void WysUpdateContent(WyseEdit *ed, int x, int y, int width, int height);
