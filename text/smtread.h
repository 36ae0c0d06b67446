// Smart-text files: the reader of pages and text blocks.
//
// A smart-text file is plain text: a palette block, then named pages, each a
// list of text blocks ("*TextBlockStart[...]" header, text lines,
// "*TextBlockEnd"). Block text may change font and colours in mid-line with
// format statements "\[font;fg;bg]". The file is only read here.
#pragma once
#include <X11/Xlib.h>

#include <cstdio>

// Block header codes.
enum : int {
  SMT_AREA_FLAG = 0x20,  // flags: the block is a selectable area
  SMT_BORDER_NONE = 0,
  SMT_SHADOW_NONE = 5,
  SMT_SHADOW_SOLID = 6,
  SMT_SHADOW_STIPPLE = 7,
  SMT_ALIGN_LEFT = 15,
  SMT_ALIGN_CENTER = 16,
  SMT_ALIGN_RIGHT = 17,
  SMT_ALIGN_JUSTIFY = 18,
  SMT_SPACING_SINGLE = 19,
  SMT_SPACING_ONE_HALF = 20,
  SMT_SPACING_DOUBLE = 21,
};

// Results of the reader (and of the page display).
enum : int { SMT_OK = 0, SMT_ERR_FILE = 1, SMT_ERR_PAGE = 2, SMT_ERR_MEMORY = 3 };

// The default font of every block, in the form UtLoadBestFont takes.
constexpr const char *SMT_DEFAULT_FONT = "Times/Bold/Roman/Normal/10";

// Font and colours of one character.
struct SmartTextAttr {
  short background;     // colour index, -1 none
  short foreground;     // colour index
  XFontStruct *font;
};

// One text block while it is read and drawn.
struct SmartTextBlock {
  // The 14 header fields after validation, in file order.
  int flags, x, y, width, height, color, background, border_color, border_style, border_width, shadow_style,
      shadow_depth, alignment, spacing;
  // The box inside the border and the shadow.
  int inner_x, inner_y, inner_width, inner_height;
  int def_foreground, def_background;
  char *text;           // NUL-terminated, `length` bytes in use
  int length, capacity;
  SmartTextAttr *attrs; // one per byte of capacity
  int start;            // first character to draw
  XFontStruct *font;    // current font while the text is scanned
};

// Fields of a bracketed header.
struct SegmentList {
  int count;
  char **fields;
};

// What the reader asks of its surroundings. The page display points these
// at the display it draws on; the fuzz target points them at stand-ins so
// that files are read without an X server.
struct SmtReadHost {
  int display_width, display_height;
  // Best font for a description (empty: the default font); null when none.
  XFontStruct *(*load_font)(const char *description);
  // Index of the colour row with that name (BLACK, WHITE).
  int (*name_index)(const char *name);
  // Variable references replaced: a new text, or null to keep the text.
  char *(*translate)(const char *text, int length);
};
extern SmtReadHost smt_host;

// Reads one line into `line` (at most `size` - 1 bytes, NUL-terminated),
// dropping its LF when it has one: a long line comes in pieces, none of
// which loses a character. 0 at the end of the file.
int RUNSMT_ReadLine(std::FILE *file, char *line, int size);
// Line buffer of the reader.
constexpr int SMT_LINE_SIZE = 255;

int RUNSMT_GetPageHeader(std::FILE *file, const char *page, int *width, int *height);
// A new text (free it) with the field text of a page line; empty when the
// line has no "[" or no "]" after it.
char *RUNSMT_ParsePageLine(const char *line);
int RUNSMT_ReadTxtBlkFromFile(std::FILE *file, const char *header, SmartTextBlock *block);
int RUNSMT_ReadTxtBlkTextSeg(std::FILE *file, SmartTextBlock *block);
int RUNSMT_AdjustStringSpace(SmartTextBlock *block, int size);
int RUNSMT_InsertVariables(SmartTextBlock *block);
void RUNSMT_RemoveText(SmartTextBlock *block, int position, int count);
int RUNSMT_AddTextFormat(SmartTextBlock *block);
XFontStruct *RUNSMT_LoadFont(const char *description);
// Inner box of a block from its size, border and shadow.
void RUNSMT_TxtBlkConfigSizes(SmartTextBlock *block);
// Frees the block's text and attributes.
void RUNSMT_FreeTxtBlk(SmartTextBlock *block);

// Flags of ParseTxtFormatStmt.
enum : int { SMT_STMT_FONT = 1, SMT_STMT_BACKGROUND = 2, SMT_STMT_FOREGROUND = 4 };
int ParseTxtFormatStmt(const char *text, int length, char **font, int *background, int *foreground, int *flags);
// "\[font;fg;bg]" in a static buffer that the next call overwrites.
const char *BuildTxtFormatStmt(const char *font, int background, int foreground);

SegmentList *ParseSegments(const char *text, int length, char separator);
int AddSegment(SegmentList *list, const char *text, int length);
const char *ParseSegmentView(const SegmentList *list, int n);
int ParseSegmentCount(const SegmentList *list);
void ParseSegmentFreeAll(SegmentList *list);

int RUNSMT_strincmp(const char *a, const char *b, int n);
int RUNSMT_stricmp(const char *a, const char *b);
int SMT_strincmp(const char *a, const char *b, int n);
int SMT_stricmp(const char *a, const char *b);
int FindCharInString(const char *text, int c);
const char *SMT_strtok(const char *text, const char *set);
void swapint(int *a, int *b);

// True when the line begins with the marker (case ignored).
bool RUNSMT_IsMarker(const char *line, const char *marker);
