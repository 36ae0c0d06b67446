// System colours: colour texts to pixels per display, the run time's fixed
// colours and caret GC, and the run time's picture colours (colour set 0 of
// each display record) kept in step with the colour-cell manager.
#pragma once
#include <X11/Xlib.h>

// Inverting GC on the main display's root window; text-entry carets are
// drawn with it.
extern GC CURSOR_GC;
// Pixels of the main display's standard colours, set at start-up.
extern unsigned long CV_LIB_BLACK, CV_LIB_WHITE, CV_LIB_RED, CV_LIB_GREEN, CV_LIB_BLUE, CV_LIB_FIREBRICK,
    CV_LIB_LIGHTGREY, CV_LIB_LIGHTBLUE;

void cv__set_colors();
// The pixel for a colour text ("RED", an X colour name, or "r,g,b" with
// components 0 to 255) on a display; black when the text names nothing.
unsigned long cv__find_color(Display *display, const char *text);
// Reads up to three numbers "r,g,b" into 16-bit components (each number's
// low 8 bits, times 257). Returns 0 for an empty text, else 3.
int colorStringToCoord(const char *text, XColor *rgb, int ignored);
// The nearest colour cell for the colour's red, green and blue; the pixel is
// stored in the colour. Returns 1.
int cv__best_color_match(Display *display, XColor *color);
void loadup_ctable(Display *display);
// Gives back the colours obtained for the pictures of a display.
void deallocate_pcx_colors(Display *display);
XColor *returncolorstruct(unsigned long pixel);
unsigned long cv__load_color(XColor color);
void sort_int_table();
// Hooks that do nothing.
void display_total_rw_cells(const char *label);
void load_new_color_map(const char *file_name);
void print_map();
