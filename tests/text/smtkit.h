// Stand-ins for the smart-text reader's surroundings: fonts made in memory
// (fixed-width, so widths are known without a server), colour rows by
// name, colour cells without a server, and a variable service that knows
// one variable.
#pragma once
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/colorlib.h"
#include "text/smtread.h"

namespace smtkit {

// A fixed-width font: every byte `width` pixels wide.
inline XFontStruct make_font(Font id, int width, int ascent, int descent) {
  XFontStruct f{};
  f.fid = id;
  f.min_char_or_byte2 = 0;
  f.max_char_or_byte2 = 255;
  f.all_chars_exist = True;
  XCharStruct cs{};
  cs.rbearing = static_cast<short>(width);
  cs.width = static_cast<short>(width);
  cs.ascent = static_cast<short>(ascent);
  cs.descent = static_cast<short>(descent);
  f.min_bounds = f.max_bounds = cs;
  f.ascent = ascent;
  f.descent = descent;
  return f;
}

// The default font and two named ones.
inline XFontStruct small_font = make_font(1, 6, 8, 2);    // "" (default)
inline XFontStruct big_font = make_font(2, 10, 11, 3);    // "Big"
inline XFontStruct wide_font = make_font(3, 50, 8, 2);    // "Wide"

inline XFontStruct *load_font(const char *d) {
  if (!*d) return &small_font;
  if (std::strcmp(d, "Big") == 0) return &big_font;
  if (std::strcmp(d, "Wide") == 0) return &wide_font;
  return nullptr;
}

// Rows BLACK and WHITE sit where brightness sorting might put them.
constexpr int BLACK_ROW = 7, WHITE_ROW = 3;
inline int name_index(const char *name) {
  if (std::strcmp(name, "BLACK") == 0) return BLACK_ROW;
  if (std::strcmp(name, "WHITE") == 0) return WHITE_ROW;
  return -2;
}

// "@NAME" becomes "Ann"; texts without it are not expanded (null).
inline char *translate(const char *text, int) {
  std::string s = text;
  std::size_t at = s.find("@NAME");
  if (at == std::string::npos) return nullptr;
  s.replace(at, 5, "Ann");
  return strdup(s.c_str());
}

inline void install(int width = 800, int height = 600) {
  smt_host = SmtReadHost{width, height, load_font, name_index, translate};
}

// Colour cells handed out in order, on an 8-bit display with white at 47.
inline void stand_in_display_colors(Display *, XColor *c47, XColor *c0, XColor *, XColor *, int *depth) {
  c47->red = c47->green = c47->blue = 65535;
  *c0 = XColor{};
  *depth = 8;
}
inline int stand_in_cell(Display *, XColor *c, CliPixelList *list) {
  c->pixel = static_cast<unsigned long>(list->count);
  list->pixels.resize(static_cast<std::size_t>(list->count));
  list->pixels.push_back(c->pixel);
  return ++list->count, 2;
}
inline void stand_in_free_cells(Display *, CliPixelList *list) { list->count = 0; }
inline const ColorLibOps stand_in_colors = {stand_in_display_colors, stand_in_cell, stand_in_free_cells};

// An open stream over the bytes (closed by the caller).
inline std::FILE *open_bytes(const std::string &bytes) {
  std::FILE *f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

}  // namespace smtkit
