// Smart-text pages: a page of a smart-text file drawn into a run window's
// drawable, and the selectable areas it leaves for the display icon.
#include "text/smarttext.h"

#include <Xm/List.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/fonts.h"
#include "lib/longread.h"
#include "lib/regfile.h"
#include "text/colorlib.h"
#include "text/smtlayout.h"
#include "text/smtread.h"

// Page state: the last page being drawn.
Display *thedisplay = nullptr;
Drawable thewindow = 0;
GC theNormalGC = nullptr;
int BaseX = 0, BaseY = 0;
int displaywidth = 0, displayheight = 0;
XFontStruct *SystemFont = nullptr;
Pixmap theNaturalShadowStipple = 0;

SmartTextArea CoordBuffer[SMT_MAX_AREAS];
int CoordBufferCnt = 0;

namespace {

// The stipple of every display a page was shown on: pixmaps belong to their
// display's server.
struct DisplayStipple {
  Display *display;
  Pixmap stipple;
};
std::vector<DisplayStipple> stipples;

// 16 by 16, a pixel set where x + y is odd: a 50 % checkerboard.
const unsigned char STIPPLE_BITS[32] = {0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55,
                                        0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa,
                                        0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55, 0xaa, 0xaa, 0x55, 0x55};

Pixmap display_stipple(Display *display) {
  for (const DisplayStipple &s : stipples)
    if (s.display == display) return s.stipple;
  Window root = DefaultRootWindow(display);
  // The original went through a temporary one-bit pixmap; the bitmap call
  // makes the same depth-1 pixmap directly.
  Pixmap p = XCreateBitmapFromData(display, root, reinterpret_cast<const char *>(STIPPLE_BITS), 16, 16);
  if (p) stipples.push_back({display, p});
  return p;
}

// The default font of every block, Times Bold 10, as the 75-dpi font of
// that size: pages were laid out for screens where 10 points are 10 pixels,
// and a server that also has 100-dpi fonts would otherwise hand out the
// 14-pixel face and push the text out of its boxes.
constexpr const char *SMT_DEFAULT_X_FONT = "-adobe-times-bold-r-normal--10-100-75-75-p-*-iso8859-1";

XFontStruct *x_load_font(const char *description) {
  Font id = 0;
  if (!*description) id = cv__load_font(thedisplay, theNormalGC, SMT_DEFAULT_X_FONT, 0);
  if (!id) id = cv__load_font(thedisplay, theNormalGC, description, 1);
  return id ? cv__get_font_struct(thedisplay, id) : nullptr;
}

void remember_area(const SmartTextBlock *b) {
  if (CoordBufferCnt >= SMT_MAX_AREAS) {
    std::printf("Too Many Selectable Areas\n");
    std::fflush(stdout);
    return;
  }
  SmartTextArea &a = CoordBuffer[CoordBufferCnt++];
  a.number = static_cast<short>((b->flags >> 16) & 0x7f);
  a.x = static_cast<short>(b->x + BaseX);
  a.y = static_cast<short>(b->y + BaseY);
  a.width = static_cast<short>(b->width);
  a.height = static_cast<short>(b->height);
}

void fill(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  XFillRectangle(thedisplay, thewindow, theNormalGC, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// A field of a block header as atoi reads it, held within int while it is
// read: a position and a size then add up without overflow.
long long size_field(const SegmentList *fields, int n) {
  return std::clamp<long long>(std::strtoll(ParseSegmentView(fields, n), nullptr, 10), INT_MIN, INT_MAX);
}

using SmtStream = std::unique_ptr<std::FILE, decltype(&std::fclose)>;
SmtStream open_page_file(const char *path) { return SmtStream(RUNSMT_OpenFile(path), &std::fclose); }

void shadow_fill_style(const SmartTextBlock *b) {
  if (b->shadow_style == SMT_SHADOW_STIPPLE) {
    XSetStipple(thedisplay, theNormalGC, theNaturalShadowStipple);
    XSetFillStyle(thedisplay, theNormalGC, FillStippled);
  }
}

}  // namespace

void RUNSMT_TxtBlkDrawBorder(SmartTextBlock *b, int shadow) {
  if (b->border_style == SMT_BORDER_NONE || b->border_color == -1) return;
  int w = b->width - (b->border_width + b->shadow_depth);
  int h = b->height - (b->border_width + b->shadow_depth);
  if (w < 0 || h < 0) return;
  XSetLineAttributes(thedisplay, theNormalGC, static_cast<unsigned>(b->border_width), LineSolid, CapButt,
                     JoinMiter);
  int x = BaseX + b->x + b->border_width / 2;
  int y = BaseY + b->y + b->border_width / 2;
  if (shadow) {
    XSetForeground(thedisplay, theNormalGC, static_cast<unsigned long>(ColorLibGetNameValue("BLACK")));
    shadow_fill_style(b);
    x += b->shadow_depth;
    y += b->shadow_depth;
  } else {
    XSetForeground(thedisplay, theNormalGC, ColorLibIndexToColor(b->border_color));
  }
  XDrawRectangle(thedisplay, thewindow, theNormalGC, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (shadow) XSetFillStyle(thedisplay, theNormalGC, FillSolid);
}

void RUNSMT_ExposeTxtBlk(SmartTextBlock *b) {
  int x = BaseX + b->x, y = BaseY + b->y;
  int depth = b->shadow_depth;
  bool has_text = b->text && b->length > 0;
  if (depth > 0) {
    XSetForeground(thedisplay, theNormalGC, static_cast<unsigned long>(ColorLibGetNameValue("BLACK")));
    shadow_fill_style(b);
    if (b->background != -1)
      fill(x + depth, y + depth, b->width - depth, b->height - depth);
    else if (has_text)
      RefreshTxtBlk(thedisplay, theNormalGC, thewindow, b, b->start, x + b->inner_x + depth, y + b->inner_y + depth,
                    b->inner_width, b->inner_height, 1);
    XSetFillStyle(thedisplay, theNormalGC, FillSolid);
  }
  if (b->background != -1 && b->inner_width >= 2 && b->inner_height >= 2) {
    XSetForeground(thedisplay, theNormalGC, ColorLibIndexToColor(b->background));
    fill(x + b->inner_x, y + b->inner_y, b->inner_width, b->inner_height);
  }
  if (b->border_width > 0) {
    if (b->background == -1) RUNSMT_TxtBlkDrawBorder(b, 1);
    RUNSMT_TxtBlkDrawBorder(b, 0);
  }
  if (has_text)
    RefreshTxtBlk(thedisplay, theNormalGC, thewindow, b, b->start, x + b->inner_x, y + b->inner_y, b->inner_width,
                  b->inner_height, 0);
}

int RUNSMT_LoadTxtBlk(std::FILE *file, const char *header, int *right, int *bottom) {
  SmartTextBlock b{};
  int r = RUNSMT_ReadTxtBlkFromFile(file, header, &b);
  if (r == SMT_OK) {
    if (smt_page_hooks.expose) smt_page_hooks.expose(&b);
    *right = std::max(*right, b.x + b.width);
    *bottom = std::max(*bottom, b.y + b.height);
    if (b.flags & SMT_AREA_FLAG) remember_area(&b);
  }
  RUNSMT_FreeTxtBlk(&b);
  return r;
}

int RUNSMT_DisplayPage(std::FILE *file, const char *page, int *right, int *bottom) {
  int w, h;
  int r = RUNSMT_GetPageHeader(file, page, &w, &h);
  if (r != SMT_OK) return r;
  char line[SMT_LINE_SIZE];
  // A page of many blocks takes long to draw: the user's escape ends it.
  CvEscapePace pace;
  while (RUNSMT_ReadLine(file, line, sizeof line)) {
    if (pace.step(std::strlen(line) + 1)) return SMT_NO_DRAW;
    if (RUNSMT_IsMarker(line, "*TextBlockStart")) {
      r = RUNSMT_LoadTxtBlk(file, line, right, bottom);
      if (r != SMT_OK) return r;
    } else if (RUNSMT_IsMarker(line, "*PageEnd")) {
      break;
    }
  }
  return SMT_OK;
}

SmtPageHooks smt_page_hooks = {RUNSMT_ExposeTxtBlk};

// Read whole, and only a regular file: a FIFO would hold the open until a
// writer came, and a line of a device such as /dev/zero would never end.
std::FILE *RUNSMT_OpenFile(const char *path) { return path ? CVfopen_regular_whole(path, SMT_FILE_MAX) : nullptr; }

int RUNsmart_text_display(Display *display, Drawable drawable, GC gc, const char *path, int x, int y,
                          const char *page, int *right, int *bottom) {
  thedisplay = display;
  thewindow = drawable;
  theNormalGC = gc;
  BaseX = x;
  BaseY = y;
  int scratch_r, scratch_b;
  if (!right) right = &scratch_r;
  if (!bottom) bottom = &scratch_b;
  *right = *bottom = 0;
  displaywidth = DisplayWidth(display, DefaultScreen(display));
  displayheight = DisplayHeight(display, DefaultScreen(display));
  smt_host.display_width = displaywidth;
  smt_host.display_height = displayheight;
  smt_host.load_font = x_load_font;
  smt_host.name_index = ColorLibGetNameIndex;
  SystemFont = RUNSMT_LoadFont("");

  if (!path || !*path) return SMT_NO_FILE;
  if (!page || !*page) return SMT_NO_PAGE;
  SmtStream file = open_page_file(path);
  if (!file) return SMT_NO_FILE;
  theNaturalShadowStipple = display_stipple(display);
  if (!theNaturalShadowStipple) return SMT_NO_DRAW;
  // Each display keeps its own colour rows: pixels of one server mean
  // nothing on another.
  ColorLibSetup(display);
  CoordBufferCnt = 0;
  Colormap cmap = DefaultColormap(display, DefaultScreen(display));
  ReadAsciiPaletteFile(display, cmap, file.get());
  int r = RUNSMT_DisplayPage(file.get(), page, right, bottom);
  ColorLibFreeCustomColors(display, cmap);
  return r;
}

char *RUNsmart_text_getcoords() {
  if (CoordBufferCnt == 0) return nullptr;
  // Neighbour exchanges until a pass makes none: equal numbers keep the
  // order of the page.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 0; i + 1 < CoordBufferCnt; ++i)
      if (CoordBuffer[i].number > CoordBuffer[i + 1].number) {
        std::swap(CoordBuffer[i], CoordBuffer[i + 1]);
        swapped = true;
      }
  }
  std::string text;
  for (int i = 0; i < CoordBufferCnt; ++i) {
    const SmartTextArea &a = CoordBuffer[i];
    char group[64];
    std::snprintf(group, sizeof group, "%s%d,%d,%d,%d", i ? ";" : "", a.x, a.y, a.width, a.height);
    text += group;
  }
  return strdup(text.c_str());
}

int RUNsmart_text_getsize(Display *display, const char *path, const char *page, int *right, int *bottom) {
  int scratch_r, scratch_b;
  if (!right) right = &scratch_r;
  if (!bottom) bottom = &scratch_b;
  *right = *bottom = 0;
  if (display) {
    smt_host.display_width = DisplayWidth(display, DefaultScreen(display));
    smt_host.display_height = DisplayHeight(display, DefaultScreen(display));
  }
  if (!path || !*path) return SMT_NO_FILE;
  if (!page || !*page) return SMT_NO_PAGE;
  SmtStream file = open_page_file(path);
  if (!file) return SMT_NO_FILE;
  int w, h;
  int r = RUNSMT_GetPageHeader(file.get(), page, &w, &h);
  if (r != SMT_OK) return r;
  char line[SMT_LINE_SIZE];
  while (RUNSMT_ReadLine(file.get(), line, sizeof line)) {
    if (RUNSMT_IsMarker(line, "*PageEnd")) break;
    if (!RUNSMT_IsMarker(line, "*TextBlockStart")) continue;
    // The whole line is split, so field 0 holds the marker and the flags.
    SegmentList *f = ParseSegments(line, static_cast<int>(std::strlen(line)), ';');
    if (!f) return SMT_NO_DRAW;
    long long bx = size_field(f, 1), by = size_field(f, 2), bw = size_field(f, 3), bh = size_field(f, 4);
    ParseSegmentFreeAll(f);
    *right = static_cast<int>(std::clamp<long long>(std::max<long long>(*right, bx + bw), INT_MIN, INT_MAX));
    *bottom = static_cast<int>(std::clamp<long long>(std::max<long long>(*bottom, by + bh), INT_MIN, INT_MAX));
  }
  return SMT_SHOWN;
}

int RUNsmart_text_getpages(Widget list, const char *path, int *count) {
  if (count) *count = 0;
  if (!list) return SMT_NO_FILE;
  SmtStream file = open_page_file(path);
  if (!file) return SMT_NO_FILE;
  XmListDeselectAllItems(list);
  XtVaSetValues(list, XmNitemCount, 0, XmNitems, nullptr, nullptr);
  char line[SMT_LINE_SIZE];
  int n = 0;
  while (RUNSMT_ReadLine(file.get(), line, sizeof line)) {
    if (!RUNSMT_IsMarker(line, "*PageStart")) continue;
    char *fields_text = RUNSMT_ParsePageLine(line);
    SegmentList *f = fields_text ? ParseSegments(fields_text, static_cast<int>(std::strlen(fields_text)), ';') : nullptr;
    std::free(fields_text);
    if (!f) return SMT_NO_DRAW;
    XmString item = XmStringCreate(const_cast<char *>(ParseSegmentView(f, 0)), const_cast<char *>("ISO8859-1"));
    XmListAddItemUnselected(list, item, 0);
    XmStringFree(item);
    ParseSegmentFreeAll(f);
    ++n;
  }
  if (count) *count = n;
  return SMT_SHOWN;
}
