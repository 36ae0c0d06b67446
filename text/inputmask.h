// Input masks and picture formats of rich-text entry fields: an input style
// restricts what may be typed; the numeric styles and the picture style lay
// out every display position with a mask of 16-bit words.
#pragma once
#include <cstddef>
#include "text/wyseedit.h"

// Mask word bits; the low byte is the position's character.
enum : unsigned short {
  SMOTX_LITERAL = 0x100,
  SMOTX_SEPARATOR = 0x200,
  SMOTX_EMPTY = 0x400,
};

// Format flags.
enum : unsigned {
  SMOTX_F_MASK = 0x1,
  SMOTX_F_NUMERIC = 0x4,
  SMOTX_F_ALPHA = 0x10,
  SMOTX_F_ALNUM = 0x20,
  SMOTX_F_LOGICAL = 0x40,
  SMOTX_F_UPPER = 0x1000,
  SMOTX_F_LOWER = 0x2000,
  SMOTX_F_MAXLEN = 0x1000000,
};

// Input styles.
enum : int {
  SMOTX_STANDARD = 0, SMOTX_ALPHABETIC, SMOTX_ALPHANUMERIC, SMOTX_CURRENCY, SMOTX_FINANCIAL, SMOTX_FIXED,
  SMOTX_LOGICAL, SMOTX_NUMERIC, SMOTX_PICTURE, SMOTX_CASE_NONE, SMOTX_CASE_UPPER, SMOTX_CASE_LOWER,
};

// Behaviour word bits the formatter reads.
enum : unsigned {
  WYSE_B_PLACEHOLDER = 0x00400000,   // empty positions show '_'
  WYSE_B_RUNTIME = 0x00800000,
  WYSE_B_FULL_EVENT = 0x10000000,
  WYSE_B_NO_ENTER = 0x02000000,
  WYSE_B_FULL_BEEP = 0x04000000,
  WYSE_B_ENTER_EVENT = 0x40000000,
};

// What the formatter asks of the object part: raising an object event
// (as SMOgenObjEvent takes its arguments) and ringing the bell. The
// rich-text classes install them; null ones do nothing.
struct SmoTxHost {
  void (*event)(SmoObject *owner, int event_a, int prop_a, int event_b, int prop_b);
  void (*beep)();
};
extern SmoTxHost smotx_host;
// 0 silences the bell of the control and its formatter.
extern unsigned char WyseBeepEnabled;

// Key symbols the formatter handles.
enum : int {
  SMOTX_KEY_BACKSPACE = 0xFF08,
  SMOTX_KEY_RETURN = 0xFF0D,
  SMOTX_KEY_LEFT = 0xFF51,
  SMOTX_KEY_RIGHT = 0xFF53,
  SMOTX_KEY_INSERT = 0xFF63,
  SMOTX_KEY_SHIFT_L = 0xFFE1,
  SMOTX_KEY_CONTROL_L = 0xFFE3,
  SMOTX_KEY_DELETE = 0xFFFF,
};

int SmoTx_SetInputMask(WyseEdit *ed, const char *picture, int clear);
void SmoTx_SetInputFormat(WyseEdit *ed, int type, int apply);
int SmoTx_ResetInputMask(WyseEdit *ed);
// Copies a stored mask of `stored_words` words (up to its 0 word when it
// has one) into out, which holds stored_words + 1 words, and ends it with 0.
int SmoTx_RestoreInputMask(WyseEdit *ed, const unsigned short *stored, std::size_t stored_words, unsigned short *out);
void SmoTx_ClearMask(WyseEdit *ed);
void SmoTx_AdjustMask(WyseEdit *ed);
int SmoTx_DisplayToPicture(WyseEdit *ed, const char *picture, unsigned short *out);
// out must hold a byte per mask word plus one (display) or two (picture).
void SmoTx_PictureToDisplay(WyseEdit *ed, const unsigned short *words, char *out, int display);
void SmoTx_PictureToMask(void *ignored, const unsigned short *words, char *out);
// out must hold 64 bytes.
void SmoTx_SetDefPicture(WyseEdit *ed, int format, char *out);
int SmoTx_IsCharReserved(int c);
int SmoTx_FormatChar(WyseEdit *ed, int c, char *text);
int SmoTx_FormatKey(WyseEdit *ed, int keysym);
int SmoTx_Delete(WyseEdit *ed, int forward);
