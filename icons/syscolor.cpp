// System colours.
#include "icons/syscolor.h"

#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "core/globals.h"
#include "core/report.h"
#include "core/var.h"
#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/namedcolor.h"

// Turns colour texts into pixels and fills the colour globals of the main display. cv__set_colors
// has to run first: until then the caret GC is null and the standard pixels are 0. A colour text
// goes through cv__find_color, which tries numbers, standard names and X names in that order and
// falls back to black. On a colour display, numbers and X names end in cv__best_color_match, while
// a standard name brings its pixel from the lookup.
GC CURSOR_GC = nullptr;
unsigned long CV_LIB_BLACK, CV_LIB_WHITE, CV_LIB_RED, CV_LIB_GREEN, CV_LIB_BLUE, CV_LIB_FIREBRICK, CV_LIB_LIGHTGREY,
    CV_LIB_LIGHTBLUE;

namespace {

// Indexes into a display's std_colors. cv__set_colors reads the same two entries through the
// literals 0 and 47, so both places must change together.
constexpr int STD_WHITE = 0, STD_BLACK = 47;

// The main display's colour kind: a two-entry colormap is monochrome (start-up
// turns its size into 0).
bool monochrome() { return hardware.cmap_size == 0 || hardware.cmap_size == 2; }

}  // namespace

void cv__set_colors() {
  CliNodeInfo *info = CLIGetNodeInfo(top_display);
  CURSOR_GC = XCreateGC(top_display, info->root, 0, nullptr);
  XSetFunction(top_display, CURSOR_GC, GXinvert);
  XSetLineAttributes(top_display, CURSOR_GC, 2, LineSolid, CapButt, JoinMiter);
  if (hardware.cmap_size == 2) hardware.cmap_size = 0;
  char depth[8];
  std::snprintf(depth, sizeof depth, "%d", info->visual.depth % 1000);
  VARset_sys_var(SV_DISPLAY_DEPTH, depth);
  const CliColorEntry *s = info->std_colors;
  CV_LIB_BLACK = s[47].pixel;
  CV_LIB_WHITE = s[0].pixel;
  CV_LIB_RED = s[32].pixel;
  CV_LIB_GREEN = s[24].pixel;
  CV_LIB_BLUE = s[43].pixel;
  CV_LIB_FIREBRICK = s[38].pixel;
  CV_LIB_LIGHTGREY = s[8].pixel;
  CV_LIB_LIGHTBLUE = s[21].pixel;
}

int colorStringToCoord(const char *text, XColor *rgb, int) {
  rgb->red = rgb->green = rgb->blue = 0;
  if (!text || !*text) return 0;
  // Read as "%hd,%hd,%hd" would: each number narrowed to 16 bits, then only
  // its low 8 bits count (256 is 0, -1 is 255).
  long v[3] = {0, 0, 0};
  // The scan stops at the first thing that is no number: "10,20" leaves v[2] at 0, and a text
  // starting with "@" leaves all three at 0.
  std::sscanf(text, "%ld,%ld,%ld", &v[0], &v[1], &v[2]);
  rgb->red = static_cast<unsigned short>(v[0]);
  rgb->green = static_cast<unsigned short>(v[1]);
  rgb->blue = static_cast<unsigned short>(v[2]);
  ScaleRGB(1, &rgb->red, &rgb->green, &rgb->blue);
  rgb->flags = DoRed | DoGreen | DoBlue;
  return 3;
}

int cv__best_color_match(Display *display, XColor *color) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  CLIBgetColorCell(display, color, &info->sets[0], 0);
  return 1;
}

unsigned long cv__find_color(Display *display, const char *text) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  unsigned long black = info->std_colors[STD_BLACK].pixel;
  if (!text) return black;
  // The first character alone decides: "12,0,0" is read as numbers, while "-1,0,0" goes on as a
  // name. The cast is needed because isdigit is undefined for a negative char.
  if (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '@') {
    if (monochrome()) return black;
    XColor c{};
    colorStringToCoord(text, &c, 3);
    cv__best_color_match(display, &c);
    return c.pixel;
  }
  if (monochrome()) return strcasecmp(text, "BLACK") == 0 ? black : info->std_colors[STD_WHITE].pixel;
  XColor c{};
  if (CLILookupSTDColorName(display, text, &c)) return c.pixel;
  XColor exact{}, screen{};
  if (*text && XLookupColor(display, info->visual.colormap, text, &exact, &screen)) {
    screen.flags = DoRed | DoGreen | DoBlue;
    cv__best_color_match(display, &screen);
    return screen.pixel;
  }
  CVbeep(0, ("\nFindColor Error : Bad Color Name '" + std::string(text) + "'\n").c_str());
  return black;
}

void loadup_ctable(Display *display) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  CLIBloadup_ctable(display, &info->sets[0].count);
}

void deallocate_pcx_colors(Display *display) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  CLIBdeallocateColors(display, &info->sets[0]);
}

XColor *returncolorstruct(unsigned long pixel) {
  // Every call returns this one static XColor, so the next call overwrites it and the caller must
  // not free it.
  static XColor c;
  c = XColor{};
  c.pixel = pixel;
  CliNodeInfo *info = CLIGetNodeInfo(top_display);
  // A pixel the colormap does not have would be a protocol error, which
  // ends the program; it reads as black instead.
  int depth = info->visual.depth;
  // With direct pixels the depth sets the limit: depth 24 gives 16777216. Other visuals go by
  // colormap entries, so with 256 entries pixel 255 is queried and 256 is not.
  unsigned long limit = (info->visual.vclass == TrueColor || info->visual.vclass == DirectColor) && depth < 32
                            ? (1UL << depth)
                            : static_cast<unsigned long>(info->visual.map_entries);
  if (pixel < limit) XQueryColor(top_display, info->visual.colormap, &c);
  return &c;
}

// Takes the colour by value: the pixel lands in this copy, and the caller's XColor stays
// unchanged.
unsigned long cv__load_color(XColor color) {
  CLIBgetColorCell(top_display, &color, nullptr, 1);
  return color.pixel;
}

namespace {
int int_table[256];
int srt_compare(const void *a, const void *b) { return *static_cast<const int *>(a) - *static_cast<const int *>(b); }
}  // namespace

void sort_int_table() { std::qsort(int_table, 256, sizeof int_table[0], srt_compare); }

void display_total_rw_cells(const char *) {}
void load_new_color_map(const char *) {}
void print_map() {}
