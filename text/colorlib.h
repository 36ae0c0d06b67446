// The smart-text colour library: 66 named colour rows per display, to which
// the colour indexes of smart-text pages refer; the palette a page file
// carries is loaded into them and its cells freed after drawing.
//
// Also the binary palette file of fixed records and the writer of the text
// palette block; the run time calls neither.
#pragma once
#include <X11/Xlib.h>

#include <cstdio>

#include "lib/display.h"

constexpr int COLORLIB_ROWS = 66;
// Row flags.
enum : unsigned short { COLORLIB_NEW_CELL = 1, COLORLIB_FIXED = 2 };

struct ColorLibEntry {
  const char *name;       // fixed upper-case name; travels with the row
  unsigned short flags;
  XColor def;             // from the display at set-up
  XColor cur;             // the colour drawn with
};

// The colour rows of one display.
struct ColorLibTable {
  Display *display;
  ColorLibEntry rows[COLORLIB_ROWS];
  int size;               // rows in use, COLORLIB_ROWS after set-up
  CliPixelList palette_pixels;   // cells the last palette allocated
};

// What the library asks of a display. The X form reads the display's
// colours and takes cells through the colour-cell library; tests and the
// fuzz target put stand-ins here.
struct ColorLibOps {
  // The colours of colormap cells 47 and 0, the 48 standard and 16 custom
  // colours of the display, and its depth.
  void (*display_colors)(Display *display, XColor *cell47, XColor *cell0, XColor *standard, XColor *custom,
                         int *depth);
  // A cell for the colour's red, green and blue: fills its pixel (and the
  // colour the cell shows); appends a newly allocated cell to the list.
  int (*get_cell)(Display *display, XColor *color, CliPixelList *list);
  void (*free_cells)(Display *display, CliPixelList *list);
};
extern const ColorLibOps colorlib_x_ops;
extern const ColorLibOps *colorlib_ops;

// The table of the display whose page is drawn (null before any set-up).
extern ColorLibTable *ColorTable;

// Makes the display's table current, building it on first use.
void ColorLibSetup(Display *display);
// Forgets every display's table (tests).
void ColorLibReset();

int ReadAsciiPaletteFile(Display *display, Colormap colormap, std::FILE *file);
int ColorLibLoadColor(Display *display, Colormap colormap, XColor *color);
void ColorLibFreeCustomColors(Display *display, Colormap colormap);
unsigned long ColorLibIndexToColor(int index);
// A pixel, or -1 when no row matches.
long ColorLibGetNameValue(const char *name);
int ColorLibGetNameIndex(const char *name);
int SortRefTab();

// Not called by the run time.
int ColorLibFreeColorCell(Display *display, Colormap colormap, int index);
int WritePaletteFile(const char *path, int caller_value);
int ReadPaletteFile(Display *display, Colormap colormap, std::FILE *file);
int WriteColorTableToFile(std::FILE *file);

// Palette header: pairs of key and value, ended by a (0, 0) pair.
struct BRVXPalPair {
  int key, value;
};
BRVXPalPair *BRVXPalHeader_Read(std::FILE *file);
int BRVXPalHeader_Write(std::FILE *file, const BRVXPalPair *pairs);
BRVXPalPair *BRVXPalHeader_SetInfo(int rows, int caller_value);
int GetBRVXPalValue(const BRVXPalPair *pairs, int key);
