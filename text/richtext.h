// The rich-text control: its record, tables, attribute runs, stored block
// and files. The control is driven through messages (text/wyseedit.h); the
// routines here are its model, usable without a window.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/wyseedit.h"

// ---- What the control asks of the rest of the program. The defaults use
// the object part's font cache, colour cells and message dialogs; tests and
// fuzzers put their own in place.
struct WyseHost {
  XFontStruct *(*load_font)(Display *display, const char *spec);   // null: no font
  int (*perm_color)(Display *display, XColor *color);              // sets the pixel
  int (*str_to_rgb)(Display *display, const char *text, XColor *color);
  void (*message)(int id);                                        // a dialog message row
  void *(*realloc)(void *data, std::size_t size);
  void (*beep)();
};
extern WyseHost wyse_host;
void WyseResetHost();

// Rows of the dialog message table the control shows.
enum : int {
  WYSE_MSG_MALLOC_FAILED = 4,      // msg_k_MallocFailed
  WYSE_MSG_BAD_FILE_SPEC = 21,     // msg_k_BadFileSpec
  WYSE_MSG_NO_FILE_SIZE = 51,      // msg_k_NoFileSize
  WYSE_MSG_BAD_FORMAT = 53,        // msg_k_BadCVFormat
};

// ---- Record and blocks
constexpr const char *WYSE_DEFAULT_FONT = "FAM:Helvetica;PNT:24";
constexpr unsigned WYSE_NEW_BEHAVIOUR =
    0x80000000u | 0x40000000u | 0x04000000u | 0x01000000u | 0x00400000u | 0x00001000u | 0x00800000u;
constexpr unsigned WYSE_B_LINKED = 0x00200000u;   // the text came from the object's file

// Grows the block by `increment` bytes: 1, or 0 after the out-of-memory
// message with the block unchanged.
int StretchDynablk(Dynablk *block, unsigned short increment);
WyseEdit *WyseNewEdit(Display *display);
// Frees the control and everything it owns (the fonts stay in the cache,
// the colour cells with the display's object colours).
void WyseFreeEdit(WyseEdit *ed);
inline unsigned WyseTextLength(const WyseEdit *ed) { return ed->text.used; }
inline const char *WyseText(const WyseEdit *ed) { return ed->text.data ? ed->text.data : ""; }
inline WyseRun *WyseRuns(const WyseEdit *ed) { return reinterpret_cast<WyseRun *>(ed->runs.data); }
inline int WyseRunCount(const WyseEdit *ed) { return static_cast<int>(ed->runs.used / sizeof(WyseRun)); }
inline WyseFontEntry *WyseFontRows(const Dynablk *t) { return reinterpret_cast<WyseFontEntry *>(t->data); }
inline int WyseFontCount(const Dynablk *t) { return static_cast<int>(t->used / sizeof(WyseFontEntry)); }
inline WyseColorEntry *WyseColorRows(const Dynablk *t) { return reinterpret_cast<WyseColorEntry *>(t->data); }
inline int WyseColorCount(const Dynablk *t) { return static_cast<int>(t->used / sizeof(WyseColorEntry)); }

// ---- Font table
unsigned short WyseLoadFont(Display *display, Dynablk *table, const char *spec);
int WyseLoadFontTable(Display *display, Dynablk *table, const char *section, std::size_t length,
                      unsigned short **map, int *stored);
int WyseLoadOldFontTable(Display *display, Dynablk *table, const unsigned char *section, std::size_t length,
                         const WyseRun *runs, int run_count, unsigned short header_font, unsigned short **map,
                         int *stored);
int WyseBundleFontTable(const Dynablk *table, char **out, unsigned short *length);
void WyseCondenseFontTable(WyseEdit *ed, Dynablk *table);
void WyseFreeFontTable(Dynablk *table);

// ---- Colour table
unsigned short WyseLoadColor(Display *display, Dynablk *table, XColor color, int allocate, int mark);
unsigned short WyseLoadColorString(Display *display, Dynablk *table, const char *text, int allocate, int mark);
int WyseLoadColorTable(Display *display, Dynablk *table, std::size_t length, const unsigned char *section,
                       unsigned short **map, int *stored);
int WyseLoadOldColorTable(Display *display, Dynablk *table, std::size_t length, const unsigned char *section,
                          const WyseRun *runs, int run_count, unsigned short text_color,
                          unsigned short text_bg, unsigned short **map, int *stored);
int WyseBundleColorTable(const Dynablk *table, unsigned char **out, unsigned short *length);
// Returns the background row's new number (0xFFFF stays 0xFFFF).
unsigned short WyseCondenseColorTable(WyseEdit *ed, Dynablk *table, unsigned short background);

// ---- Attribute runs
void InsertAttribute(WyseEdit *ed, unsigned start, unsigned end, int kind, int value);
void ResizeAttribute(WyseEdit *ed, unsigned position, int delta);
unsigned GetTextAttribute(WyseEdit *ed, unsigned position, int values[WYSE_KINDS], int *scan);
unsigned GetAttributeRange(const WyseEdit *ed, unsigned position, int kind);
unsigned SearchTextAttribute(const WyseEdit *ed, unsigned position, int kind);
unsigned GetAttrSize(const WyseEdit *ed, unsigned start, unsigned end);
void MultiAttrGet(const WyseEdit *ed, WyseRun *out, unsigned start, unsigned end);
void MultiAttrInsert(WyseEdit *ed, const WyseRun *runs, unsigned offset, unsigned limit, unsigned bytes);
void SetAutoPos(WyseEdit *ed, unsigned position, int kind, int value);
void SetDefaultAttr(WyseEdit *ed);

// ---- Text edits of the model (no painting)
// Deletes [start, end); with `carry` the attributes of the first deleted
// character stay pending at start when the text becomes empty.
void WyseDeleteRange(WyseEdit *ed, unsigned start, unsigned end, int carry);
// Puts the pending kinds' values over the one character at `position`.
void WyseApplyPending(WyseEdit *ed, unsigned position);
// The whole paragraphs around the selection or caret, with their closing
// carriage returns.
void GetParagraph(const WyseEdit *ed, unsigned *start, unsigned *end);
// The set-attribute messages: kinds 7 and 8 go to whole paragraphs, the
// others to the selection; the value becomes pending (and the base) either
// way.
void WyseSetAttribute(WyseEdit *ed, int kind, int value);
// The set-selection message: start < end selects (caret to the end), else
// nothing is selected.
void WyseSelect(WyseEdit *ed, unsigned start, unsigned end);
// The delete message: the selection, else the character at the caret;
// the length afterwards (0 for an empty text).
unsigned WyseDelete(WyseEdit *ed);

// ---- Text utilities of the messages
// The buffer size a plain-text copy of the selection (mode 2, when one is
// set) or of the whole text needs: a carriage return is copied with a line
// feed after it, and the copy ends with a 0.
unsigned _AscLen(const WyseEdit *ed, int mode);
// Copies at most size - 1 characters of that range and a 0; the number
// written.
unsigned _AscPut(const WyseEdit *ed, unsigned size, char *buffer, int mode);
// The first position from start where the n bytes of s are found, or -1.
long QuickSearch(const char *text, unsigned start, unsigned length, const char *s, unsigned n);
// The search of whole words from start: the control has none, so -1
// always (the word-search message answers "not found").
long WordSearch(const char *text, unsigned start);
// Enters one character at the caret (inserting, or overwriting outside
// insert mode); 0 when refused.
int WyseEnterChar(WyseEdit *ed, int c);

// The controls' own clipboard: copying packs the selection (or the whole
// text) into it; pasting inserts it at the caret and selects what came in,
// or rings the bell when it is empty (0 then).
int PutClipboard(WyseEdit *ed);
int GetClipboard(WyseEdit *ed);
void WyseClearClipboard();

// ---- Line layout
// The advance widths of one font of the table and its line height (in both
// 16-bit halves of the result).
unsigned GetTextSize(WyseEdit *ed, unsigned font, int widths[256]);
void AddLine(WyseEdit *ed, unsigned first, unsigned count, int align, unsigned signature_base, int offset, int y,
             unsigned first_line, int fragment_height, int line_height);
// Lays the text out from line `first_line` of the line-start table, or,
// with a restart fragment (not -1), from the start of the line holding it.
void TextFormatter(WyseEdit *ed, unsigned first_line, int restart);
// Paints the laid-out lines that the rectangle (left, top, right, bottom)
// reaches; the number of line records looked at.
int WysPaint(GC gc, WyseEdit *ed, const short rect[4], int caret);

// ---- Save blocks
constexpr int WYSE_SAVE_HEADER = 28;
constexpr unsigned short WYSE_SAVE_MAGIC = 0x1A07;
constexpr unsigned short WYSE_SAVE_VERSION = 54;
constexpr int WYSE_OLD_HEADER = 44;
constexpr int WYSE_STORED_RUN = 9;
constexpr int WYSE_OLD_RUN = 12;

// Pack flags.
enum : int { WYSE_PACK_ALL = 1, WYSE_PACK_SELECTION = 2, WYSE_PACK_TABLES = 4 };
// Unpack flags.
enum : int { WYSE_UNPACK_REPLACE = 1, WYSE_UNPACK_KEEP = 2 };

struct WyseSaveParts {
  unsigned short magic, version;
  short wrap_width;
  unsigned short run_bytes, font_bytes, text_bytes, color_bytes, reserved;
  short spare_word;
  unsigned char spacing, align;
  short text_color;
  unsigned short background;
  short text_bg;
  short font;
  unsigned char *colors;
  unsigned char *font_table;
  unsigned char *runs;
  unsigned char *text;
};
void WyseFreeSaveParts(WyseSaveParts *parts);

int IsSaveBlk(const void *data, int *is_old, int *little_endian);
int WyseBundleSaveBlk(WyseEdit *ed, int flags, unsigned char **block, unsigned *size);
// `size` bounds what the reader looks at; a block that claims more than it
// holds, or whose runs name rows its tables do not have, is a bad format.
int WyseUnBundleSaveBlk(WyseEdit *ed, const void *block, std::size_t size, int flags);
int WyseUnBundleTxtBlk(WyseEdit *ed, const char *text, std::size_t length, int flags);
// The background-colour and transparency property positions of the owner's
// class (live 14 and 71, static 7 and 3); -1 when the control has no owner.
int WyseBackgroundProp(const WyseEdit *ed);

// ---- Save-block messages and variables
unsigned char *SaveText(WyseEdit *ed, unsigned char *fallback, unsigned *size);
unsigned GetSaveBlkSize(WyseEdit *ed, int flags);
int RestoreText(WyseEdit *ed, const void *data, std::size_t size);
int InsertText(WyseEdit *ed, const void *data, std::size_t size);
int WyseHasVar(const WyseEdit *ed);
// The translation of a reference ("@NAME"): a heap copy of the value or
// null; the variable store's, unless a test puts its own in place (null
// translates every reference to nothing).
extern char *(*WyseTranslateVariable)(const char *reference);
int WyseDoVarSubstitution(WyseEdit *ed);

// ---- Files
// Opens a path that passes the object part's file check; opening for
// writing asks before an existing file is overwritten. -1 on failure.
int WyseOpenFile(const char *path, int flags);
void WyseCloseFile(int fd);
int WysePasteFromAnyFile(WyseEdit *ed, const char *path, int flags);
int WysePasteFromRtfFile(WyseEdit *ed, const char *path, int flags);
int WysePasteFromTxtFile(WyseEdit *ed, const char *path, int flags);
// Write the selection, or everything when nothing is selected: a "*.ftt"
// container with one type-7 segment "untitled", or plain text with LF line
// ends (asking before an existing file is replaced). 1 on success; the
// target is replaced only by a complete, synced file.
int WyseCopyToRtfFile(WyseEdit *ed, const char *path);
int WyseCopyToTxtFile(WyseEdit *ed, const char *name);

// ---- Window-system layer
// Rectangles are (left, top, right, bottom), right and bottom exclusive.
// The modifier state of the last key or button event the control handled:
// bit 0 Shift, bit 1 Control.
extern unsigned short WyseMsgMods;
// The static rich text being created on its page (it has no widget of its
// own, so messages find it here); null otherwise.
extern WyseEdit *WyseCurrentStatic;
// The control of a widget: the static one being created, else the
// record kept as the widget's XmNuserData.
WyseEdit *WyseRecordOf(Widget w);
// The GC the control draws with: its owner's display record's, or one of
// the module's for a control without an owner.
GC WyseGetGC(WyseEdit *ed);
void WyseReleaseGC(Display *display);
Region CreateRectRgnIndirect(const short rect[4]);
// Mode 3: the exclusive combination of a and b; any other mode the union.
int CombineRgn(Region destination, Region a, Region b, int mode);
int WyseInvertRgn(GC gc, Region region, WyseEdit *ed);
// Repaints a rectangle now, laying the text out first when it is stale;
// the highlight inside it is shown again.
void WyseInvalidateRect(Widget w, const short rect[4], int flag, WyseEdit *ed);
// Repaints the bounding box of the region now, without the highlight
// (which is how a highlight is taken off). The region stays the caller's.
void WyseInvalidateRgn(Widget w, Region region, int flag, WyseEdit *ed);
// The draw area of the rich text under a point given in w's window
// (topmost object first), the point rewritten into that draw area's
// window; null when none. Rich-text objects keep their control as their
// class data.
Widget WyseGetWidgetFromPoint(Widget w, short point[2]);
void SetFocus(Widget w);
// -1 while the left Shift or left Control key is held, else 0.
int GetKeyState(KeySym key);

// ---- View: exposure, scrolling and the selection highlight
// Lays out again from the top line and repaints what changed; with `fast`
// the rest of the caret's line is repainted first from the old layout.
void RedrawText(Widget w, WyseEdit *ed, unsigned top_line, int fast);
// Marks the layout stale and repaints the whole view at once.
void SetDirty(Widget w, WyseEdit *ed);
void WyseSetViewRect(WyseEdit *ed);
void WyseDrawInit(WyseEdit *ed);
void WyseDrawDisable(WyseEdit *ed);
// 1 when scrolled, 0 when not possible.
int ScrollDown(Widget w, WyseEdit *ed, unsigned lines);
int ScrollUp(Widget w, WyseEdit *ed, unsigned lines);
void WyseUpdateScrollBar(WyseEdit *ed);
// Selects [start, end) and shows it inverted (only the difference to a
// highlight already shown is inverted).
void HighlightText(Widget w, WyseEdit *ed, unsigned start, unsigned end);
// Repaints the highlight away; 1 when there was one.
int UnHighlightText(Widget w, WyseEdit *ed);

// ---- Caret and positions
int CursorToFragment(const WyseEdit *ed, unsigned position);
int PosToCursor(Widget w, WyseEdit *ed, unsigned position, int *x);
unsigned CursorByXY(Widget w, WyseEdit *ed, int x, int y);
int UpdateCursor(Widget w, WyseEdit *ed, unsigned position);
void PresentCursor(Widget w, WyseEdit *ed, int fragment, int x);
void EnableCursor(Widget w, WyseEdit *ed, int on);
void FindCursor(Widget w, WyseEdit *ed, unsigned position);
void WyseShowCaret(Widget w, WyseEdit *ed);
void WyseHideCaret(Widget w, WyseEdit *ed);
void WyseDisableCaret(WyseEdit *ed);
// The blink: one time-out for the whole program.
extern XtIntervalId WyseTimer;
extern WyseEdit *WyseCurrentTimerEdt;

// ---- Hot text
// Set whenever the hot-text handling raised an object event, so the
// button handling does not pass the same pointer event on to the object.
extern unsigned char WyseObjEventRaised;
// Watch pointer motion over the draw area for hot text (once), or stop.
void WyseMouseMotionInit(WyseEdit *ed);
void WyseMouseMotionDisable(WyseEdit *ed);
// A press, release or motion of the pointer over the control.
void WyseHotTextEvent(WyseEdit *ed, XEvent *event);
// The printable characters among the first 248 of the range (start low,
// end high 16 bits) and a 0 into `text` (249 bytes); the kind-4 value at
// the position into `value`. The number of characters copied.
int WyseGetHotText(WyseEdit *ed, unsigned range, unsigned position, char *text, short *value);
