// Colours as texts: standard colour names ("RED", "LT GRAY"), X colour names
// and "r,g,b" numbers turned into XColor values and cells of a display, and
// colours turned back into "r,g,b" text. Also the copies of a display's
// standard and custom colours and the custom-colour setters the colour
// selector works on.
//
// Single results (an XColor, a text) live in static storage that the next
// call of the same routine overwrites.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "lib/xutil.h"

// 1 and the standard colour (its red, green, blue and pixel) whose name
// equals `name` with all blanks removed, case ignored; else 0.
int CLILookupSTDColorName(Display *display, const char *name, XColor *out);
// A colour with a cell for an "r,g,b" text (16-bit numbers, not scaled), a
// standard colour name or an X colour name; null when nothing matches.
XColor *CLILookupColor(Display *display, const char *text);
// 1 when `text` is a standard colour name or exactly three decimal numbers
// below 256 separated by single commas. An "r,g,b" text has its white space
// removed in place (of its first 128 characters).
int ValidateRGB(Display *display, char *text);
// "%d,%d,%d" of the colour's components scaled to 8 bits.
const char *ColorToStr(XColor color);
const char *CLIConvertRgbToStr(const XColor *color);
// "r,g,b" (8-bit numbers), else a standard colour's value, else black.
XColor StrToColor(Display *display, const char *text);
// The colormap's current colour of a pixel.
XColor *CLIcolorstruct(Display *display, unsigned long pixel);
// New arrays of new copies of the 48 standard (16 custom) colours; the
// count is set. Null when memory runs out. Freed with CLIFreeColorArray.
XColor **CLIGetStdColors(Display *display, int *count);
XColor **CLIGetCustomColors(Display *display, int *count);
void CLIFreeColorArray(XColor **array, int count);
// Stores the first n (at most 16) colours as custom colours 0 to n - 1.
void CLISetCustomColors(Display *display, XColor *colors, int n);
// Prepares the selector's selection for a colour: an entry holding its
// pixel, else a custom entry (the preferred one when 0 to 15, else the next
// of a countdown) that takes the colour.
void CLISetSelected(Display *display, XColor color, int preferred);
// 1 when the colormap is dynamic and no read-write cell can be had now.
struct CliNodeInfo;
int NoMoreCells(CliNodeInfo *info);

// What the selector dialog shows as selected: an index into the standard
// (custom == 0) or custom (custom == 1) entries, -1 for none.
struct CliSelection {
  int index;
  int custom;
};
CliSelection CLIGetSelection();
// Sets what the selector shows as selected.
void CLISetSelection(CliSelection selection);

// The colour selector dialog under `parent` (built once per parent) with
// Motif's dialog style; waits, passing events through `filter`, until Ok
// (the selected entry's colour) or Cancel or the window manager's close
// (null). The two numbers are not used.
XColor *CLISelector(Widget parent, int dialog_style, int ignored1, int ignored2, CvEventFilter filter);
// The selector's form dialog once built (for tests), else null.
Widget CLISelectorDialog();
