// The record of one rich-text control, as far as the input masks use it,
// and the one entry through which everything speaks to the control.
#pragma once
#include <X11/Intrinsic.h>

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

// Fields in record order; the rich-text control fills in what lies between
// (widgets, colour and font tables, runs, layout).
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
  // The text (always NUL-terminated after the used bytes), selection and
  // caret, and the flags word (0x0001: insert mode).
  Dynablk text;
  unsigned short sel_start, sel_end;   // 0xFFFF: none
  unsigned short caret;
  unsigned short flags;
  // The control's view rectangle: x, y, width, height.
  short view_rect[4];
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

// The control's message entry. The rich-text control provides it; until
// a control exists in the program it answers 0 to everything.
long WysEditProc(WyseEdit *ed, unsigned message, unsigned wparam, long lparam);
// Every message of the mask formatter goes through here (tests put a
// headless control of their own in its place).
extern long (*WyseMessageProc)(WyseEdit *ed, unsigned message, unsigned wparam, long lparam);
inline long WyseSend(WyseEdit *ed, unsigned message, unsigned wparam, long lparam) {
  return WyseMessageProc(ed, message, wparam, lparam);
}

// Repaints a rectangle of the control's view: clears it, draws the text
// clipped to it and inverts the selection highlight again. The rich-text
// control installs its painter here; until one exists nothing is painted.
void WysUpdateContent(WyseEdit *ed, int x, int y, int width, int height);
extern void (*WyseUpdateContentProc)(WyseEdit *ed, int x, int y, int width, int height);
