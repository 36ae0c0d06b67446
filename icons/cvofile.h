// Drawn-object files (".cvo": simple vector objects and PCX pictures made
// by the authoring tools) and plain text files, drawn straight into a run
// window or a pixmap.
#pragma once
#include <cstddef>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/pvbridge.h"

// The file is big-endian throughout: a 16-byte header, then records of 656
// bytes one after another.
constexpr int CVO_HEADER_SIZE = 16;
constexpr int CVO_RECORD_SIZE = 656;
// Objects of one file: far beyond any drawing (43 MB of records); a sparse
// file would back millions with nothing.
constexpr std::size_t CVO_MAX_RECORDS = 1 << 16;
// The picture table: a file naming more pictures has the rest reported and
// left undrawn.
constexpr int CVO_MAX_PICTURES = 50;
constexpr int CVO_TEXT_SIZE = 128;

enum : std::int32_t {
  CVO_END = 0,
  CVO_FILLED_RECT = 1,
  CVO_RECT = 4,
  CVO_ELLIPSE = 6,
  CVO_TRIANGLE = 10,
  CVO_LINE = 12,
  CVO_CIRCLE = 14,
  CVO_PICTURE = 18,
  CVO_RECT2 = 20,
  CVO_TEXT = 30,
  CVO_SKIPPED = 99,   // the background record of a drawing laid over
};

struct CvoHeader {
  std::int32_t width, height, count;
};

// One object record with what the reader fills in (pixels, picture, font).
struct CvoObject {
  std::int32_t type;
  unsigned long fill_pixel, line_pixel;
  Pixmap picture;
  int picture_width, picture_height;
  std::int32_t x1, y1, x2, y2;
  std::int32_t vx2, vy2, vx3, vy3;   // second and third vertex of a triangle
  char text[CVO_TEXT_SIZE];          // text, or picture file name
  char font[CVO_TEXT_SIZE];
  Font font_id;
  std::int32_t fill, outline;
  std::int32_t line_width, line_style, join_style;
  std::uint16_t fill_rgb[3], line_rgb[3];
};

extern CvoHeader GPRHEADER;

// Draws the whole file into a new pixmap of the drawing's size (the caller
// owns the pixmap; the record is static); null when the file cannot be read.
PixRec *CVOto_bitmap(Display *display, GC gc, const char *path, int background);
// Draws the file with its top-left corner at x, y into the window and then
// into the pixmap when one is given; background 0 leaves out the first
// record. 1 when drawn, 0 when the file cannot be read.
int CVOdisplay_object_file(Display *display, Window window, Pixmap pixmap, GC gc, const char *path,
                           int background, int x, int y);
// Draws records in order up to the first of type 0.
void CVOdraw_all_objects(Display *display, Drawable drawable, GC gc, const CvoObject *records);
// "r,g,b" into a buffer of `size` bytes, cut to fit.
void rgbs_to_string(int red, int green, int blue, char *text, std::size_t size);

// Draws a text file line by line from baseline y plus one line height;
// with a width or height limit it stops when the baseline reaches y plus
// the height. 1 when the file was read, 0 when it did not open.
int draw_text_file(Display *display, Drawable drawable, GC gc, Font font, const char *path, int x, int y,
                   int width, int height);

// The lines draw_text_file makes of the file's bytes.
constexpr int TEXT_LINE_MAX = 255;
std::vector<std::string> DTFsplit_lines(const std::string &bytes);
