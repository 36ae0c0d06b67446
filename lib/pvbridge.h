// Bridge to the picture readers: every part of the program that shows a
// picture file reads it here, into an X image or a pixmap of the display.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>

// A picture read into a pixmap; the pixmap belongs to the caller, who frees
// it with CVFreePixRec.
struct PixRec {
  Pixmap pixmap;
  int width, height;
};
// A picture read into an X image; the image (with its pixel data) belongs to
// the caller, who frees it with CVFreeImgRec.
struct ImgRec {
  XImage *image;
  int width, height;
};

// Kinds of ImageHandle.
constexpr int IMG_KIND_DDIF = 2;     // needs image services this system lacks
constexpr int IMG_KIND_BRIDGE = 99;  // read through the bridge

// A picture opened with open_image. The image it holds is the handle's own.
struct ImageHandle {
  int kind;
  Display *display;
  XImage *image;
  std::uint16_t width, height;   // cut to the display's size
  ImgRec record;
};

// The picture component's colour set in the display record: the cells a
// picture takes are listed there until released or kept.
constexpr int PV_BRIDGE_COLOR_SET = 4;

// Reads a picture file. Either output may be null; with `keep_colors` the
// colour cells the picture took stay allocated, else they are released. 1 on
// success (the image and the pixmap are the caller's), 0 on failure: the
// picture component has said why.
int CVPvOpen(Display *display, GC gc, const char *name, XImage **image, Pixmap *pixmap, int *width, int *height,
             int keep_colors);
// One static record each, overwritten by the next call; null on failure. A
// pixmap that cannot be made leaves pixmap 0 with the picture's size.
PixRec *CVPvFileToPixmap(Display *display, GC gc, const char *name, int keep_colors);
ImgRec *CVPvFileToImage(Display *display, GC gc, const char *name, int keep_colors);
void CVFreePixRec(Display *display, PixRec *record);
void CVFreeImgRec(ImgRec *record);

ImageHandle *open_image(Display *display, const char *path);
// The run time's remover of a version suffix from a file extension, which
// open_image applies; installed by start-up (none: taken as it stands).
void CVPvSetVersionStripper(void (*strip)(char *extension));
// Puts the handle's image, from its origin, at the rectangle's position
// with the rectangle's size, through the display's own image GC.
int load_image(ImageHandle *handle, const XRectangle *rect, Drawable drawable);
void close_image(ImageHandle *handle);

// The older per-format entry points, forwarded to the above.
PixRec *GIFto_bitmap(Display *display, GC gc, const char *name);
PixRec *TIFto_bitmap(Display *display, GC gc, const char *name);
PixRec *PCXFileToPixmap(Display *display, const char *name, int ignored, GC gc);
PixRec *SUNFileToPixmap(Display *display, const char *name, int ignored, GC gc);
ImgRec *GIFto_image(Display *display, GC gc, const char *name);
ImgRec *PCXFileToImage(Display *display, const char *name, int ignored, GC gc);
ImgRec *SUNFileToImage(Display *display, const char *name, int ignored, GC gc);

// The record the format builders fill.
struct GprPicture {
  Display *display;
  const char *name;
  GC gc;
  Pixmap pixmap;    // out
  XImage *image;    // out
  int width, height;
};
int build_GIF(GprPicture *picture);
int GPRbuild_TIFF(GprPicture *picture);
int build_XBM(GprPicture *picture);

void GIFKillImage(XImage **image);
void PCXFree(ImgRec *record);
void GIFKillPixmap(Display *display, Pixmap *pixmap);

// Entry points of the older readers that have nothing left to do.
int GIFget_page(Display *display, const char *name, int page);
int GIFdisplay_file(Display *display, Drawable drawable, GC gc, const char *name);
int GIFget_pages_in_file(const char *name);
int TIFdisplay_file(Display *display, Drawable drawable, GC gc, const char *name);
ImgRec *XBMto_image(Display *display, GC gc, const char *name);
void XBMKillImage(XImage **image);
void XBMKillPixmap(Display *display, Pixmap *pixmap);
PixRec *XBMto_bitmap(Display *display, GC gc, const char *name);
int XBMdisplay_file(Display *display, Drawable drawable, GC gc, const char *name);
int PCXFileDisplay(Display *display, Drawable drawable, GC gc, const char *name);
int SUNFileDisplay(Display *display, Drawable drawable, GC gc, const char *name);
void PCXInit(Display *display, Colormap map);
void PCXshare_colors(int share);
void init_grf_color_lookup(Display *display);
unsigned long get_best_grf_color(Display *display, int red, int green, int blue);
void quit_grf_color_lookup();

// Stand-ins for image services this system does not have; nothing calls them.
int IdsCreatePresentSurface();
int IdsCreateRendering();
void IdsDeleteRendering();
void IdsDeletePresentSurface();
void ImgDeleteFrame();
void ImgCloseDDIFFile();
int ImgOpenDDIFFile();
int ImgImportDDIFFrame();
