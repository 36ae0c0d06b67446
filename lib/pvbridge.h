// Bridge to the picture readers.
#pragma once
#include <X11/Xlib.h>

void PCXInit(Display *display, Colormap map);

// A picture read into a pixmap; the pixmap belongs to the caller.
struct PixRec {
  Pixmap pixmap;
  int width, height;
};
// A picture read into an X image; the caller frees it with PCXFree.
struct ImgRec {
  XImage *image;
  int width, height;
};
// Reads a picture file into an X image of the display (one static record,
// overwritten by the next call); null when it cannot be read, after the
// picture component has said why.
ImgRec *PCXFileToImage(Display *display, const char *name, int ignored, GC gc);
void PCXFree(ImgRec *record);
