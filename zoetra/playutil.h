// Readers of the geometry fields of animation records: points, locations,
// rectangles, areas and regions. Fields hold numbers or the words of a few
// numbered messages ("centred", "the last x", "the picture's width"...),
// and the last position and size that earlier records left.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

// The play size of the animation being played, set by the player.
extern int play_w, play_h;
// Size of the picture buffer (the last picture a picture record loaded).
extern std::uint16_t image_width, image_height;

struct AniPoint {
  std::int16_t x, y;
};

// The editor's hook for its position (4) and size (5) fields; none here.
extern void (*updt_mouse_field_hook)(int field, int a, int b);

void mouse_get_last(int *x, int *y, int *width, int *height);
void mouse_set_last_xy(int x, int y);
void mouse_set_last_wh(int width, int height);

// Splits text in place into up to n comma-separated fields (every entry is
// set, to the empty text when there is no field).
void parse_field(char *text, char **fields, int n);
// A heap array of count + 1 points (the caller frees it), or null with
// count 0. Every comma counts one point.
AniPoint *get_point_list(const char *text, int *count);
void get_location(const char *text, AniPoint *point);
// Reads one rectangle (into rect when given) and returns where the next one
// begins (the next digit after the height), or the text's end.
const char *get_rectangle(const char *text, XRectangle *rect);
XRectangle *get_rectangles(const char *text, int *count);
void get_area(const char *text, int *width, int *height);
// The region of a shape word's shapes (ellipses, rectangles, polygons), or
// null when there is none.
Region get_region(const char *shape_word, const char *geometry);
