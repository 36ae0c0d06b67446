// Rectangles and points given as icon parameters (a verb word that stands
// for a size of the current run window, or a list of numbers and
// variables), the selection areas of the menu input with their highlight
// and hit tests, pointer positions stored into variables, and the two
// trivial icons of the group (the administration icon and the push-button
// test).
#pragma once
#include <cstddef>
#include <X11/Xlib.h>

#include <cstdint>

#include "core/dispatch.h"

struct IcoPacket;

struct RunRect {
  std::int16_t x, y, width, height;
};

// Fill all four fields (the ones not given become 0) and return how many
// values were given, at most `count`.
int RUNparse_icondata(IcoPacket *icon, int slot, RunRect *rect, int count);
int RUNparse_mouse(const char *text, RunRect *rect, int count);

// The menu input's areas; the display icon borrows the first entry as a
// scratch rectangle.
constexpr int SEL_AREA_MAX = 128;
extern RunRect sel_areas[SEL_AREA_MAX];

// Reads up to `max_areas` rectangles (four numbers each) from a text: a
// verb word gives one rectangle, a list of numbers and @variables as many
// as it holds. Returns the count of numbers read (areas x 4 for a verb).
int RUNparse_areas(const char *text, RunRect *areas, int max_areas);

// Toggles the highlight of areas[index] in the current run window and its
// backing pixmap with the window's GC as the caller set it: style 0 the
// outline, style 1 filled, other styles nothing. Returns 0.
int RUNselect_area(const RunRect *areas, int style, int index);

// A point packed with x in the high 16 bits and y in the low 16 bits.
inline std::uint32_t RUNpack_point(int x, int y) {
  return (static_cast<std::uint32_t>(x) & 0xffffu) << 16 | (static_cast<std::uint32_t>(y) & 0xffffu);
}
// Index of the first area that contains the point (edges included), or -1.
int RUNis_in_area(const RunRect *areas, int count, std::uint32_t point);
bool PtInRect(const RunRect *area, std::uint32_t point);

void cv__invert_rec(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height);
void cv__invert_box(Display *display, Drawable drawable, GC gc, int x, int y, int width, int height);
// "x,y,width,height" into a buffer of `size` bytes, cut to fit.
void RUNrect_to_string(const RunRect *rect, char *text, std::size_t size);

// Stores a pointer position (x in the low 16 bits, y in the high 16 bits)
// into the variables the text names: "PX,PY" gets x and y apart, "POS"
// gets "x,y". Returns 0 for an empty text, else 1.
int RUNassign_mouse(std::uint32_t position, const char *names);
inline std::uint32_t RUNpack_position(int x, int y) {
  return (static_cast<std::uint32_t>(y) & 0xffffu) << 16 | (static_cast<std::uint32_t>(x) & 0xffffu);
}

IcoHandle RUNadmin_proc(CvHandle first, IcoPacket *icon);   // type 123

// Push buttons of older versions; no run-time object reports a press.
int pushbtn_pressed(int reset);
