// Smart-text line layout and drawing: a block's text, in which every
// character carries its font and colours, broken into lines that fit the
// block's inner width, aligned, spaced and drawn word by word.
#pragma once
#include <X11/Xlib.h>

#include "text/smtread.h"

// The layout of one line.
struct SmartTextLine {
  int first, last;      // character indexes; -1 while empty
  int ascent, descent;  // largest of the line's fonts
  int spaces;           // words ending in a space, less a trailing one
  int width;            // sum of the words' widths, trailing spaces included
  int pad;              // what the alignment distributes
  int spare;
};

// Where a caret would stand: filled by the drawing when asked.
struct SmartTextCaret {
  int index;                          // the character to find
  int line_x, line_top, line_height;  // at the line's start
  int x, top, height;                 // at the character
};

void RefreshTxtBlk(Display *display, GC gc, Drawable drawable, SmartTextBlock *block, int start, int x, int y,
                   int width, int height, int shadow);
int EditMgr_GetOneLinesInfo(int start, const SmartTextBlock *block, SmartTextLine *line, int width);
void EditMgr_DrawText(Display *display, GC gc, Drawable drawable, const SmartTextBlock *block,
                      const SmartTextLine *line, SmartTextCaret *caret, int x, int baseline, int shadow,
                      int caret_flag);
int EditMgr_FindWordEnd(int index, const SmartTextBlock *block);
int EditMgr_FindWordStart(int index, const SmartTextBlock *block);
int EditMgr_FindWordTruncate(int index, const SmartTextBlock *block, int width, int *ascent, int *descent,
                             int *out_width, int direction);
void EditMgr_GetWordAttributes(XFontStruct *font, const char *text, int length, int *ascent, int *descent,
                               int *width);
int EditMgr_GetLineHeight(int spacing, const SmartTextLine *line);
void EditMgr_CalcPadSize(SmartTextLine *line, int alignment, int width);
// Not called by the run time: the line that ends at the index.
int EditMgr_GetPrevLineInfo(int end, const SmartTextBlock *block, SmartTextLine *line, int width);
