// Colour cells: how a colour becomes a pixel of a display's colormap, and
// how the cells the program took are released again. All state lives in the
// display's CliNodeInfo.
#pragma once
#include <cstddef>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct CliNodeInfo;
struct CliPixelList;

// Sets up the colour state of a display once; a second call does nothing.
int CLIBinit(Display *display, CliNodeInfo *info);
// Returns 1 (shared cell allocated), 2 (private cell allocated and the colour
// stored) or 3 (a cell already there reused: the last request again, an equal
// colour held, a cube colour or the nearest colour) and fills the colour's
// pixel (and, for 3, its colour). A pixel obtained with 1 or 2 is appended
// to `list` when one is given.
int CLIBgetColorCell(Display *display, XColor *color, CliPixelList *list, int shared);
// Refreshes the pixel table, clears *count unless lock mode is on, and
// reopens allocation.
int CLIBloadup_ctable(Display *display, int *count);
void CLIBdeallocateColors(Display *display, CliPixelList *list);
void CLIBdeallocateAllColors(Display *display);
void CLIBset_lock_mode(Display *display, int on);
void CLICleanUp(Display *display);
void ScaleRGB(int direction, unsigned short *red, unsigned short *green, unsigned short *blue);
// Rewrites "r,g,b[,tail]" in place in a buffer of `size` bytes; the text
// can grow ("0,-1,-1" becomes "0,255,255"). A tail that does not fit is
// cut; when the numbers themselves do not fit the text is left as it was.
void ScaleColorStr(int direction, char *text, std::size_t size);

// Appends a pixel to a list (growing it).
void CLIBlist_add(CliPixelList *list, unsigned long pixel);

// The nearest-colour arithmetic: components differ by (candidate - request)
// >> 8, weighted 3, 4 and 2 for red, green and blue.
unsigned CLIBcolor_distance(const XColor &candidate, unsigned short red, unsigned short green,
                            unsigned short blue);
// Index of the nearest of `count` candidates (the earlier one on a tie; the
// first exact match ends the search); 0 when there is none.
int CLIBnearest(const XColor *candidates, int count, unsigned short red, unsigned short green,
                unsigned short blue);
// Entry k of an n-cell colour cube (n 125 or 225): greys, then red, blue
// and green levels. Fills red, green and blue.
void CLIBcube_entry(int n, int k, XColor *color);
// The mode a CV_COLOR_MODE value names (case ignored); normal for anything else.
int CLIBcolor_mode(const char *value);

// GrayScale, PseudoColor and DirectColor have writable colormaps.
// A DirectColor pixel for a colour: per channel the entry whose value is
// nearest, among the linear ramp the display set-up put into the free cells
// and the entries others hold; the colour becomes what the pixel shows.
// Nothing is allocated: on DirectColor every colour of the program is such
// a pixel.
void CLIBdirect_pixel(const CliNodeInfo *info, XColor *c);
// Loads that ramp into every cell of the colormap nobody holds, and notes
// what every entry of each channel holds.
void CLIBload_direct_ramp(CliNodeInfo *info);

inline bool CLIBdynamic_class(int vclass) { return vclass == GrayScale || vclass == PseudoColor || vclass == DirectColor; }
