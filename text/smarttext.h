// Smart-text pages: text files with a palette, named pages and text blocks,
// some of them selectable areas, drawn into run windows.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdio>

struct SmartTextBlock;

// Results of RUNsmart_text_display.
enum : int {
  SMT_SHOWN = 0,
  SMT_NO_FILE = 1,    // no path, or the file cannot be opened for reading
  SMT_NO_PAGE = 2,    // no page name, or the page is not in the file
  SMT_NO_DRAW = 3,    // the page cannot be drawn
};

// Draws the named page with its top-left corner at x, y and reports the
// page's extent (largest right and bottom edge, without the base).
int RUNsmart_text_display(Display *display, Drawable drawable, GC gc, const char *path, int x, int y,
                          const char *page, int *right, int *bottom);
// The selectable areas of the last page shown, by area number, as
// "%d,%d,%d,%d" groups joined by ";", a new text the caller frees; null
// when there are none.
char *RUNsmart_text_getcoords();

// One selectable area of the page shown last.
struct SmartTextArea {
  short number;         // bits 16 to 22 of the block's flags
  short x, y;           // with the base position
  short width, height;
};
constexpr int SMT_MAX_AREAS = 128;
extern SmartTextArea CoordBuffer[SMT_MAX_AREAS];
extern int CoordBufferCnt;

// Page state of the page being drawn.
extern Display *thedisplay;
extern Drawable thewindow;
extern GC theNormalGC;
extern int BaseX, BaseY;
extern int displaywidth, displayheight;
extern XFontStruct *SystemFont;
extern Pixmap theNaturalShadowStipple;

// A smart-text file opened for reading its palette and pages: a regular
// file only, read whole into memory, so that no read of it can wait or run
// on. A file of more than SMT_FILE_MAX bytes is refused: no page file comes
// near it, and reading it would hold the run up. Null, with errno set, when
// it cannot be read.
constexpr std::size_t SMT_FILE_MAX = 16 << 20;
std::FILE *RUNSMT_OpenFile(const char *path);
int RUNSMT_DisplayPage(std::FILE *file, const char *page, int *right, int *bottom);
int RUNSMT_LoadTxtBlk(std::FILE *file, const char *header, int *right, int *bottom);
void RUNSMT_ExposeTxtBlk(SmartTextBlock *block);
void RUNSMT_TxtBlkDrawBorder(SmartTextBlock *block, int shadow);

// How a block that was read is drawn: the page display draws it on the
// page's drawable; the fuzz target lays it out without a server.
struct SmtPageHooks {
  void (*expose)(SmartTextBlock *block);
};
extern SmtPageHooks smt_page_hooks;

// Not called by the run time: a page's extent without drawing it, and the
// page names of a file added to a Motif list.
int RUNsmart_text_getsize(Display *display, const char *path, const char *page, int *right, int *bottom);
int RUNsmart_text_getpages(Widget list, const char *path, int *count);
