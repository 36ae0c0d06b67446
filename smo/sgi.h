// Image-service pictures and their windows. The platform's graphics library
// and image service do not exist here, so two small layers of our own stand
// in: an in-memory RGB image, and a display that shows such an image in a
// plain X window. The routines over them keep their tables, set-up flag,
// result codes and tear-downs.
#pragma once
#include <X11/Intrinsic.h>

#include <cstdint>
#include <map>
#include <vector>

#include "lib/display.h"
#include "smo/smoobj.h"

// ---- In-memory image --------------------------------------------------------

// Width x height pixels of three interleaved 8-bit channels (red, green,
// blue), origin at the upper left.
struct SgiImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  int coord_space = 1;        // upper-left origin
  int color_model = 3;        // RGB
};

SgiImage *SGIimageCreate(int width, int height);
// Opens a picture file through the picture pipeline; null when it cannot.
SgiImage *SGIimageOpen(const char *path);
// Reads or writes an RGB rectangle (3 bytes a pixel, rows top down); 0 when
// the rectangle does not lie inside the image.
int SGIimageGetRGB(const SgiImage *image, int x, int y, int width, int height, std::uint8_t *out);
int SGIimagePutRGB(SgiImage *image, int x, int y, int width, int height, const std::uint8_t *in);
// Resizes to width x height; kept pixels stay, new ones are black.
int SGIimageSetSize(SgiImage *image, int width, int height);
void SGIimageDelete(SgiImage *image);

// ---- Display stand-in -------------------------------------------------------

// Shows its image from the window's upper left with XPutImage.
struct SgiView {
  Display *display = nullptr;
  Window window = 0;
  SgiImage *image = nullptr;   // the top view, not owned
  // Colour-mapped screens: the cells taken for the image's colours.
  std::map<std::uint32_t, unsigned long> cells;
  CliPixelList pixels;
};
SgiView *SGIviewCreate(Display *display, Window window);
void SGIviewAdd(SgiView *view, SgiImage *image);
void SGIviewRedraw(SgiView *view);
void SGIviewDelete(SgiView *view);

// ---- Tables and routines ---------------------------------------------------

constexpr int SGI_SLOTS = 65;        // slot 0 is never handed out
constexpr int SGI_WINDOWS = 64;      // slot n's window at entry n - 1

struct SGIimageSlot {
  Display *display;
  SgiView *view;
  SgiImage *image;
};
extern SGIimageSlot SGIimages[SGI_SLOTS];
extern Window SGIglWindows[SGI_WINDOWS];
extern int SGItablesSet;

// Result codes of the load routines.
constexpr int SGI_NO_SLOT = 0;
constexpr int SGI_NOT_OPENED = -1;
constexpr int SGI_NO_WINDOW = -2;
constexpr int SGI_NO_INPUT = -3;

int bigE();
void SGIinitTables();
void SGIdestroyImage(int slot);
void SGIdestroyGLWidget(Window window);
void SGIobliterateImageIdata(SmoPropValue *value, Window gl_window, int image);

Window GLXCreateWindow(Display *display, Window parent, int x, int y, int width, int height);
Window SGIglWindow(Display *display, Window parent, int x, int y, int width, int height);
Widget SGIglWidget(Widget parent, int x, int y, int width, int height);
int SGIloadImageW(Display *display, const char *file, int x, int y, int input, Window parent, void *unused,
                  Window *windows, int *slots);
int SGIdisplayImageW(Display *display, const char *file, int x, int y, int input, Window parent, void *unused,
                     Window *windows, int *slots);
int SGIdisplayImage(Display *display, const char *file, int x, int y, int input, Widget parent, void *unused,
                    Window *windows, int *slots);
int SGIimageIdataToPmapThing(Display *display, SgiImage *image, int x, int y, void *unused, Window parent,
                             void *unused2, Window *windows, int *slots);
int SGImakeImageIdata(SmoPropValue *value, int slot, int x, int y);
int SGIrevealImageW(int slot);
int SGImapImageW(int slot);
int SGIzoomImage(int slot, int width, int height, double x_factor, double y_factor);
int SGIresizeImage(int slot, int width, int height);
int SGIimage_width(int slot);
int SGIimage_height(int slot);
void SGIdestroyImages(int *slots);
void SGIdestroyAllImages();
void SGIdestroyGLWidgets(Window *windows);
void SGIdestroyAllGLWidgets();
void SGIinitWidgetArray(Window *windows);
void SGIinitImageArray(int *slots);
int isGLXwindow(Window window);
int isGLXexpose(Display *display, Window window);
void SGIcheck_event(Display *display);
void SGIcheckproc(Display *display);
void SGIcheck_event_fetched(Display *display, XEvent *event);
void SGIshow_xy(Widget parent, int x, int y);
void SGInoshow_xy();
// The coordinate dialog once made; null before.
Widget SGIcoordDialog();
