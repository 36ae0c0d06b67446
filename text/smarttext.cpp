// Smart-text pages. Reading and drawing pages comes with the smart-text
// issue; until then a page that exists cannot be drawn, and no page shown
// leaves selectable areas.
#include "text/smarttext.h"

#include <cstdio>

int RUNsmart_text_display(Display *, Drawable, GC, const char *path, int, int, const char *page, int *right,
                          int *bottom) {
  if (right) *right = 0;
  if (bottom) *bottom = 0;
  if (!path || !*path) return SMT_NO_FILE;
  std::FILE *f = std::fopen(path, "r");
  if (!f) return SMT_NO_FILE;
  std::fclose(f);
  if (!page || !*page) return SMT_NO_PAGE;
  return SMT_NO_DRAW;
}

char *RUNsmart_text_getcoords() { return nullptr; }
