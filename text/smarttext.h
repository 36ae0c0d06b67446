// Smart-text pages: text files with a palette, named pages and text blocks,
// some of them selectable areas, drawn into run windows.
#pragma once
#include <X11/Xlib.h>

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
// The selectable areas of the last page shown as "%d,%d,%d,%d" groups joined
// by ";", a new text the caller frees; null when there are none.
char *RUNsmart_text_getcoords();
