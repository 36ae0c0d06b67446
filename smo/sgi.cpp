// The image-service routines over our own image and display layers. The
// presentation program calls only the conversions and the three tear-downs;
// the display routines are a library for showing image-service pictures in
// windows of their own.
#include "smo/sgi.h"

#include <X11/Xutil.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/Label.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "lib/Pv/pv.h"
#include "lib/colorcell.h"
#include "lib/display.h"

// Keeps pictures as packed 24-bit RGB and shows them through numbered slots, each pairing an image
// with an X window and, once revealed, a view that paints it. A load reads or copies an image,
// take_slot finds it a slot and a window, and SGIrevealImageW maps the window and draws. Later
// exposes are matched to a slot by their window and repaint the whole picture. SGIimages is
// indexed by the slot, counted from 1, but the slot's window sits in SGIglWindows at slot - 1.
// Tear-down frees the image and keeps the window for the slot's next load.
SGIimageSlot SGIimages[SGI_SLOTS];
Window SGIglWindows[SGI_WINDOWS];
int SGItablesSet = 0;

// ---- In-memory image --------------------------------------------------------

namespace {

// Pixels of one image: the picture pipeline's own cap, well inside int
// arithmetic on 3 x width x height.
constexpr long long kMaxPixels = 1LL << 28;

// The product is taken in long long, so two large ints cannot overflow before the comparison. At
// the cap, 3 x 2^28 = 805306368 bytes still fits an int.
bool size_ok(int width, int height) {
  return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPixels;
}

// Subtracts instead of adding x + width, which could overflow. In an image 10 wide, a rectangle 4
// wide may start at x = 6 at most. Empty rectangles pass and copy nothing.
bool rect_inside(const SgiImage *image, int x, int y, int width, int height) {
  return image && x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= image->width - width &&
         y <= image->height - height;
}

}  // namespace

// The new image is black and belongs to the caller, who ends it with SGIimageDelete or hands it to
// take_slot.
SgiImage *SGIimageCreate(int width, int height) {
  if (!size_ok(width, height)) return nullptr;
  auto *image = new SgiImage;
  image->width = width;
  image->height = height;
  image->rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  return image;
}

SgiImage *SGIimageOpen(const char *path) {
  PictureInfo pinfo{};
  if (!path || !PVreadFile(path, &pinfo)) return nullptr;
  SgiImage *image = SGIimageCreate(pinfo.width, pinfo.height);
  if (image) {
    const std::size_t n = static_cast<std::size_t>(pinfo.width) * static_cast<std::size_t>(pinfo.height);
    // A PIC24 picture already holds RGB triples; in any other type each pixel is one byte that
    // indexes the red, green and blue tables.
    if (pinfo.type == PIC24) {
      std::memcpy(image->rgb.data(), pinfo.pixels, 3 * n);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = pinfo.pixels[i];
        image->rgb[3 * i] = pinfo.red[c];
        image->rgb[3 * i + 1] = pinfo.green[c];
        image->rgb[3 * i + 2] = pinfo.blue[c];
      }
    }
  }
  // The reader's buffers are released here also when SGIimageCreate refused the size, in which
  // case null is returned.
  std::free(pinfo.pixels);
  std::free(pinfo.comment);
  return image;
}

// The rows in out are packed without padding, so it must hold 3 x width x height bytes. A
// rectangle reaching outside the image is refused whole, not clipped. In an image 100 wide, (2, 3)
// starts at byte (3 x 100 + 2) x 3 = 906.
int SGIimageGetRGB(const SgiImage *image, int x, int y, int width, int height, std::uint8_t *out) {
  if (!rect_inside(image, x, y, width, height)) return 0;
  for (int r = 0; r < height; ++r)
    std::memcpy(out + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 3,
                image->rgb.data() + (static_cast<std::size_t>(y + r) * static_cast<std::size_t>(image->width) +
                                     static_cast<std::size_t>(x)) * 3,
                static_cast<std::size_t>(width) * 3);
  return 1;
}

int SGIimagePutRGB(SgiImage *image, int x, int y, int width, int height, const std::uint8_t *in) {
  if (!rect_inside(image, x, y, width, height)) return 0;
  for (int r = 0; r < height; ++r)
    std::memcpy(image->rgb.data() + (static_cast<std::size_t>(y + r) * static_cast<std::size_t>(image->width) +
                                     static_cast<std::size_t>(x)) * 3,
                in + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 3,
                static_cast<std::size_t>(width) * 3);
  return 1;
}

// Crops or pads at the right and bottom without scaling. From 4 x 4 to 6 x 2, two rows of four
// pixels are kept and the last two pixels of each row are black.
int SGIimageSetSize(SgiImage *image, int width, int height) {
  if (!image || !size_ok(width, height)) return 0;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  const int w = std::min(width, image->width), h = std::min(height, image->height);
  // Copied row by row because the row length changes with the width; one block copy would shear
  // the picture.
  for (int r = 0; r < h; ++r)
    std::memcpy(rgb.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * 3,
                image->rgb.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(image->width) * 3,
                static_cast<std::size_t>(w) * 3);
  image->rgb.swap(rgb);
  image->width = width;
  image->height = height;
  return 1;
}

void SGIimageDelete(SgiImage *image) { delete image; }

// ---- Display stand-in -------------------------------------------------------

SgiView *SGIviewCreate(Display *display, Window window) {
  if (!display || !window) return nullptr;
  auto *view = new SgiView;
  view->display = display;
  view->window = window;
  return view;
}

// Only the pointer is kept. The image has to outlive its use by the view, and whoever replaces the
// image must add the new one before the next redraw.
void SGIviewAdd(SgiView *view, SgiImage *image) {
  if (view) view->image = image;
}

void SGIviewRedraw(SgiView *view) {
  if (!view || !view->image) return;
  Display *d = view->display;
  CliNodeInfo *info = CLIGetNodeInfo(d);
  XWindowAttributes wa;
  if (!XGetWindowAttributes(d, view->window, &wa)) return;
  // Only the part common to window and image is drawn, from the top left corner; the picture is
  // never scaled to the window.
  const int w = std::min(wa.width, view->image->width), h = std::min(wa.height, view->image->height);
  if (w <= 0 || h <= 0) return;
  XImage *img = XCreateImage(d, wa.visual, static_cast<unsigned>(wa.depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!img) return;
  // Allocated with calloc because XDestroyImage releases the data with free. The size uses
  // bytes_per_line, which includes the padding of each row to 32 bits.
  img->data = static_cast<char *>(std::calloc(static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(h), 1));
  if (!img->data) {
    XDestroyImage(img);
    return;
  }
  const bool direct = wa.visual->c_class == TrueColor || wa.visual->c_class == DirectColor;
  // Fits an 8-bit value into the bits of a visual's colour mask. For mask 0xF800 the shift is 11
  // and the width 5 bits, so 255 becomes 255 >> 3 = 31, and 31 << 11 gives 0xF800.
  auto channel = [](unsigned long mask, unsigned v) {
    if (!mask) return 0ul;
    int shift = 0, bits = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    while (mask & 1) mask >>= 1, ++bits;
    return (static_cast<unsigned long>(bits >= 8 ? v << (bits - 8) : v >> (8 - bits))) << shift;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t *p = view->image->rgb.data() +
                              (static_cast<std::size_t>(y) * static_cast<std::size_t>(view->image->width) +
                               static_cast<std::size_t>(x)) * 3;
      unsigned long pixel;
      if (direct) {
        pixel = channel(wa.visual->red_mask, p[0]) | channel(wa.visual->green_mask, p[1]) |
                channel(wa.visual->blue_mask, p[2]);
      } else {
        // A colour-mapped screen: one cell per colour, through the colour
        // cell manager, kept by the view until it goes.
        const std::uint32_t key = (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        // Looking the colour up first means the cell manager is asked once per distinct colour,
        // not once per pixel, and later redraws reuse the same cells.
        auto it = view->cells.find(key);
        if (it == view->cells.end()) {
          XColor c{};
          // Multiplying by 257 spreads 0..255 over X's full 16-bit range: 255 x 257 = 65535.
          c.red = static_cast<unsigned short>(p[0] * 257);
          c.green = static_cast<unsigned short>(p[1] * 257);
          c.blue = static_cast<unsigned short>(p[2] * 257);
          c.flags = DoRed | DoGreen | DoBlue;
          CLIBgetColorCell(d, &c, &view->pixels, 1);
          it = view->cells.emplace(key, c.pixel).first;
        }
        pixel = it->second;
      }
      XPutPixel(img, x, y, pixel);
    }
  XPutImage(d, view->window, info->image_gc ? info->image_gc : DefaultGC(d, DefaultScreen(d)), img, 0, 0, 0, 0,
            static_cast<unsigned>(w), static_cast<unsigned>(h));
  XDestroyImage(img);
}

// The cells go back while the view's list of them still exists. Neither the image nor the window
// is touched.
void SGIviewDelete(SgiView *view) {
  if (!view) return;
  if (view->pixels.count > 0) CLIBdeallocateColors(view->display, &view->pixels);
  delete view;
}

// ---- Tables -------------------------------------------------------------------

int bigE() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  // The 16-bit value 1 is stored low byte first on a little-endian machine, so first is 1 and the
  // answer 0; on a big-endian one first is 0 and the answer 255.
  return first == 0 ? 255 : 0;
}

// Only overwrites the entries. Nothing they refer to is deleted, so anything still loaded has to
// be torn down beforehand.
void SGIinitTables() {
  for (auto &s : SGIimages) s = SGIimageSlot{};
  for (auto &w : SGIglWindows) w = 0;
  SGItablesSet = 1;
}

namespace {

void set_up() {
  if (!SGItablesSet) SGIinitTables();
}

// A slot counts as free when it has no image, even if its window and display remain from an
// earlier load. Since slot 0 is never given out, 0 can mean that none is left.
int free_slot() {
  for (int i = 1; i < SGI_SLOTS; ++i)
    if (!SGIimages[i].image) return i;
  return 0;
}

int slot_of_window(Window window) {
  for (int i = 1; i < SGI_SLOTS; ++i)
    if (SGIglWindows[i - 1] == window) return i;
  return 0;
}

// The range is tested before the table is indexed; the order of the conditions matters.
bool good_slot(int slot) { return SGItablesSet && slot > 0 && slot < SGI_SLOTS && SGIimages[slot].image; }

// A window for the slot: its own from an earlier load, resized and moved
// under the parent, or a new one.
Window slot_window(Display *display, int slot, Window parent, int x, int y, int width, int height) {
  if (!display || !parent) return 0;
  Window w = SGIglWindows[slot - 1];
  if (w) {
    // The kept window may have the size of another picture and, after SGIdestroyGLWidget, hang
    // under the root window, so both are set anew.
    XResizeWindow(display, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XReparentWindow(display, w, parent, x, y);
  } else {
    w = SGIglWindow(display, parent, x, y, width, height);
    SGIglWindows[slot - 1] = w;
  }
  return w;
}

// Gives the image a slot and a window and records both with the caller.
int take_slot(Display *display, SgiImage *image, int x, int y, Window parent, Window *windows, int *slots) {
  // Takes over the image: on either failure it is deleted here, so callers must not use or free it
  // after the call.
  const int slot = free_slot();
  if (!slot) {
    SGIimageDelete(image);
    return SGI_NO_SLOT;
  }
  Window w = slot_window(display, slot, parent, x, y, image->width, image->height);
  if (!w) {
    SGIimageDelete(image);
    return SGI_NO_WINDOW;
  }
  SGIimages[slot].display = display;
  SGIimages[slot].image = image;
  // The caller's arrays are indexed by slot, like SGIimages, and so need SGI_SLOTS entries.
  if (windows) windows[slot] = w;
  if (slots) slots[slot] = slot;
  return slot;
}

// Accepts only the last expose of a series, where count is 0, because one redraw covers the whole
// picture. As a predicate for XCheckIfEvent it must not call Xlib itself.
Bool gl_expose(Display *, XEvent *event, XPointer) {
  if (event->type != Expose || event->xexpose.count != 0) return False;
  const int slot = slot_of_window(event->xexpose.window);
  return slot && SGIimages[slot].view ? True : False;
}

}  // namespace

void SGIdestroyImage(int slot) {
  // The display is set by the first load and never cleared here, so it tells a used slot from an
  // untouched one and still serves SGIdestroyGLWidget afterwards.
  if (!SGItablesSet || slot <= 0 || slot >= SGI_SLOTS || !SGIimages[slot].display) return;
  // The view goes first, as it points at the image. Clearing both pointers frees the slot and
  // makes a second call harmless.
  SGIviewDelete(SGIimages[slot].view);
  SGIimageDelete(SGIimages[slot].image);
  SGIimages[slot].view = nullptr;
  SGIimages[slot].image = nullptr;
}

void SGIdestroyGLWidget(Window window) {
  if (!SGItablesSet || !window) return;
  int slot = slot_of_window(window);
  // A window not in the table borrows the display of slot 1, the first slot to be given out.
  if (!slot) slot = 1;
  Display *d = SGIimages[slot].display;
  if (!d) return;
  // The window is hidden and moved under the root, not destroyed. X destroys children with their
  // parent, so this lets it outlive the page window and be reused by slot_window.
  XUnmapWindow(d, window);
  XReparentWindow(d, window, RootWindow(d, DefaultScreen(d)), 0, 0);
}

// The value's data must be null or an image made by SGImakeImageIdata, since it is deleted as one.
void SGIobliterateImageIdata(SmoPropValue *value, Window gl_window, int image) {
  SGIdestroyGLWidget(gl_window);
  SGIdestroyImage(image);
  if (!value) return;
  SGIimageDelete(static_cast<SgiImage *>(value->data));
  value->data = nullptr;
  value->size = 0;
}

// ---- Windows ---------------------------------------------------------------

Window GLXCreateWindow(Display *display, Window parent, int x, int y, int width, int height) {
  // X rejects a window with a zero side, so such sizes are turned away before the request. The
  // window is created unmapped.
  if (!display || !parent || width <= 0 || height <= 0) return 0;
  const int screen = DefaultScreen(display);
  return XCreateSimpleWindow(display, parent, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             BlackPixel(display, screen), BlackPixel(display, screen));
}

Window SGIglWindow(Display *display, Window parent, int x, int y, int width, int height) {
  Window w = GLXCreateWindow(display, parent, x, y, width, height);
  // Without this selection the server would send no expose events for the window, and
  // SGIcheck_event would find nothing to repaint.
  if (w) XSelectInput(display, w, ExposureMask);
  return w;
}

Widget SGIglWidget(Widget parent, int x, int y, int width, int height) {
  if (!parent) return nullptr;
  return XtVaCreateManagedWidget("glwidget", xmDrawingAreaWidgetClass, parent, XmNx, x, XmNy, y, XmNwidth, width,
                                 XmNheight, height, nullptr);
}

int SGIloadImageW(Display *display, const char *file, int x, int y, int input, Window parent, void *,
                  Window *windows, int *slots) {
  set_up();
  // Checked before the file is read, so that a full table does not cost a decode.
  if (!free_slot()) return SGI_NO_SLOT;
  SgiImage *image = SGIimageOpen(file);
  if (!image) return SGI_NOT_OPENED;
  // A picture file read through the pipeline has one input.
  if (input > 1) {
    SGIimageDelete(image);
    return SGI_NO_INPUT;
  }
  return take_slot(display, image, x, y, parent, windows, slots);
}

int SGIdisplayImageW(Display *display, const char *file, int x, int y, int input, Window parent, void *unused,
                     Window *windows, int *slots) {
  // In synchronous mode the server has handled each request before the call returns, so windows
  // are made and mapped step by step.
  XSynchronize(display, True);
  const int slot = SGIloadImageW(display, file, x, y, input, parent, unused, windows, slots);
  if (slot > 0) SGIrevealImageW(slot);
  XSynchronize(display, False);
  return slot;
}

int SGIdisplayImage(Display *display, const char *file, int x, int y, int input, Widget parent, void *unused,
                    Window *windows, int *slots) {
  // A widget has no window until it is realized, so the parent must be realized first.
  if (!parent || !XtWindow(parent)) return SGI_NO_WINDOW;
  return SGIdisplayImageW(display, file, x, y, input, XtWindow(parent), unused, windows, slots);
}

int SGIimageIdataToPmapThing(Display *display, SgiImage *image, int x, int y, void *, Window parent, void *,
                             Window *windows, int *slots) {
  set_up();
  if (!image) return SGI_NOT_OPENED;
  // The slot gets its own copy because take_slot and the later tear-down delete the image they
  // hold; the caller's image stays the caller's.
  SgiImage *copy = SGIimageCreate(image->width, image->height);
  if (!copy) return SGI_NOT_OPENED;
  copy->rgb = image->rgb;
  return take_slot(display, copy, x, y, parent, windows, slots);
}

// Copies the slot's picture into the value, so the two can be freed independently. Earlier data is
// overwritten, not released; clear the value first.
int SGImakeImageIdata(SmoPropValue *value, int slot, int, int) {
  if (!value || !good_slot(slot)) return 0;
  const SgiImage *from = SGIimages[slot].image;
  SgiImage *image = SGIimageCreate(from->width, from->height);
  if (!image) return 0;
  image->rgb = from->rgb;
  // Size 0 keeps code that frees property bytes, such as drop_bytes in richobj.cpp, from passing
  // this C++ object to free.
  value->size = 0;
  value->data = image;
  return 1;
}

int SGImapImageW(int slot) {
  if (!good_slot(slot)) return 0;
  SGIimageSlot &s = SGIimages[slot];
  Window w = SGIglWindows[slot - 1];
  XMapWindow(s.display, w);
  // The new view has no image yet, and SGIviewRedraw does nothing until SGIviewAdd supplies one.
  if (!s.view) s.view = SGIviewCreate(s.display, w);
  return s.view != nullptr;
}

int SGIrevealImageW(int slot) {
  if (!SGImapImageW(slot)) return 0;
  SGIimageSlot &s = SGIimages[slot];
  // The window is mapped by now, which matters because X discards drawing into an unmapped window.
  // The closing event check repaints for any expose that is already queued.
  SGIviewAdd(s.view, s.image);
  SGIviewRedraw(s.view);
  XFlush(s.display);
  SGIcheck_event(s.display);
  return 1;
}

// The factors scale the picture, while width and height only resize the window and are ignored
// unless both are positive. The result replaces the slot's image, so repeated zooms multiply.
// Writing the test as !(factor > 0) also refuses NaN.
int SGIzoomImage(int slot, int width, int height, double x_factor, double y_factor) {
  if (!good_slot(slot) || !(x_factor > 0) || !(y_factor > 0)) return 0;
  SGIimageSlot &s = SGIimages[slot];
  const SgiImage *from = s.image;
  const double zw = from->width * x_factor, zh = from->height * y_factor;
  // Checked as doubles, before a huge value could overflow the cast to int. The cast drops
  // fractions: 5 x 3 at 1.5 gives 7.5 x 4.5, so 7 x 4.
  if (zw < 1 || zh < 1 || zw * zh > static_cast<double>(kMaxPixels)) return 0;
  SgiImage *zoomed = SGIimageCreate(static_cast<int>(zw), static_cast<int>(zh));
  if (!zoomed) return 0;
  // Nearest pixel: every output pixel takes the source pixel it falls on.
  for (int y = 0; y < zoomed->height; ++y) {
    // At factor 1.5, output row 4 takes source row 2 (2.67 cut down). The minimum keeps rounding
    // from stepping past the last row.
    const int sy = std::min(from->height - 1, static_cast<int>(y / y_factor));
    for (int x = 0; x < zoomed->width; ++x) {
      const int sx = std::min(from->width - 1, static_cast<int>(x / x_factor));
      std::memcpy(&zoomed->rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(zoomed->width) + static_cast<std::size_t>(x)) * 3],
                  &from->rgb[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(from->width) + static_cast<std::size_t>(sx)) * 3], 3);
    }
  }
  if (width > 0 && height > 0 && SGIglWindows[slot - 1])
    XResizeWindow(s.display, SGIglWindows[slot - 1], static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Safe only after the copy loop, as from points at this image. The view holds the old pointer
  // too until SGIviewAdd below replaces it.
  SGIimageDelete(s.image);
  s.image = zoomed;
  if (s.view) {
    SGIviewAdd(s.view, zoomed);
    SGIviewRedraw(s.view);
  }
  return 1;
}

// Crops or pads the picture in place, so a view's pointer stays valid. The window keeps its size
// and shows the change at its next redraw.
int SGIresizeImage(int slot, int width, int height) {
  if (!good_slot(slot)) return 0;
  return SGIimageSetSize(SGIimages[slot].image, width, height);
}

int SGIimage_width(int slot) { return good_slot(slot) ? SGIimages[slot].image->width : 0; }
int SGIimage_height(int slot) { return good_slot(slot) ? SGIimages[slot].image->height : 0; }

// The caller's entries are not cleared. Reset the array before reusing it, or a stale number could
// destroy a picture loaded into that slot since.
void SGIdestroyImages(int *slots) {
  if (!slots) return;
  for (int i = 0; i < SGI_SLOTS; ++i)
    if (slots[i]) SGIdestroyImage(slots[i]);
}

void SGIdestroyAllImages() {
  for (int i = 1; i < SGI_SLOTS; ++i) SGIdestroyImage(i);
}

void SGIdestroyGLWidgets(Window *windows) {
  if (!windows) return;
  for (int i = 0; i < SGI_SLOTS; ++i)
    if (windows[i]) SGIdestroyGLWidget(windows[i]);
}

void SGIdestroyAllGLWidgets() {
  for (int i = 0; i < SGI_WINDOWS; ++i)
    if (SGIglWindows[i]) SGIdestroyGLWidget(SGIglWindows[i]);
}

// Run this on a new array before the first load; SGIdestroyGLWidgets takes every nonzero entry for
// a window.
void SGIinitWidgetArray(Window *windows) {
  for (int i = 0; i < SGI_SLOTS; ++i) windows[i] = 0;
}

void SGIinitImageArray(int *slots) {
  for (int i = 0; i < SGI_SLOTS; ++i) slots[i] = 0;
}

int isGLXwindow(Window window) {
  if (!SGItablesSet) {
    SGIinitTables();
    return 0;
  }
  const int slot = slot_of_window(window);
  // The display outlasts the image, so a window still counts after its picture has been destroyed.
  return slot && SGIimages[slot].display ? 1 : 0;
}

// Returns 1 when the window had a view and was repainted, which tells an event loop that the
// expose has been dealt with.
int isGLXexpose(Display *, Window window) {
  if (!SGItablesSet || !window) return 0;
  const int slot = slot_of_window(window);
  if (!slot || !SGIimages[slot].view) return 0;
  SGIviewRedraw(SGIimages[slot].view);
  XFlush(SGIimages[slot].display);
  return 1;
}

// Takes the matching exposes off the queue without waiting; all other events stay there for the
// program's own loop.
void SGIcheck_event(Display *display) {
  if (!SGItablesSet || !display) return;
  XEvent ev;
  while (XCheckIfEvent(display, &ev, gl_expose, nullptr)) isGLXexpose(display, ev.xexpose.window);
}

void SGIcheckproc(Display *display) { SGIcheck_event(display); }

void SGIcheck_event_fetched(Display *display, XEvent *event) {
  // This event has already left the queue, so the check below could not find it and it is tested
  // directly.
  if (event && gl_expose(display, event, nullptr)) isGLXexpose(display, event->xexpose.window);
  SGIcheck_event(display);
}

// ---- Coordinate dialog -----------------------------------------------------

namespace {
// One dialog serves all calls. Both widgets are null until SGIshow_xy first builds them, and its
// parent argument matters only then.
Widget g_coord_dialog = nullptr;
Widget g_coord_label = nullptr;
}  // namespace

Widget SGIcoordDialog() { return g_coord_dialog; }

void SGIshow_xy(Widget parent, int x, int y) {
  if (!g_coord_dialog) {
    if (!parent) return;
    g_coord_dialog = XmCreateBulletinBoardDialog(parent, const_cast<char *>("GLX Cords"), nullptr, 0);
    XtVaSetValues(g_coord_dialog, XmNwidth, 100, XmNheight, 100, nullptr);
    g_coord_label = XtVaCreateManagedWidget("Xy label", xmLabelWidgetClass, g_coord_dialog, XmNx, 0, XmNy, 0,
                                            XmNwidth, 50, XmNheight, 50, XmNrecomputeSize, False, nullptr);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d", x, y);
  XmString s = XmStringCreateLocalized(text);
  XtVaSetValues(g_coord_label, XmNlabelString, s, nullptr);
  // The label keeps its own copy of the string, so this one is freed at once.
  XmStringFree(s);
  XtManageChild(g_coord_dialog);
}

// Only hides the dialog; the next SGIshow_xy shows the same one again.
void SGInoshow_xy() {
  if (g_coord_dialog) XtUnmanageChild(g_coord_dialog);
}
