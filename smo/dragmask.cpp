// Transparency masks of pictures.
#include "smo/dragmask.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "lib/display.h"

// Reads the picture back into client memory, compares its pixels into a one-bit image of the
// requested size, and uploads that to a new pixmap, which the caller must free.
Pixmap DragGenMaskPix(SmoObject *obj, Pixmap picture, int width, int height, unsigned long transparent) {
  Display *d = SMOobjDisplay(obj);
  if (!d || !picture || picture == SMO_NO_PIXMAP || width <= 0 || height <= 0) return 0;
  Window root;
  int x, y;
  unsigned pw, ph, border, depth;
  if (!XGetGeometry(d, picture, &root, &x, &y, &pw, &ph, &border, &depth)) return 0;
  XImage *src = XGetImage(d, picture, 0, 0, pw, ph, AllPlanes, ZPixmap);
  if (!src) return 0;
  // Rows are padded to whole bytes, as XCreateImage is told below: a width of 17 takes (17 + 7) /
  // 8 = 3 bytes.
  const int bpl = (width + 7) / 8;
  auto *bits = static_cast<char *>(std::calloc(static_cast<std::size_t>(bpl) * static_cast<std::size_t>(height), 1));
  XImage *mask = bits ? XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 1, XYPixmap, 0, bits,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 8, bpl)
                      : nullptr;
  if (!mask) {
    std::free(bits);
    XDestroyImage(src);
    return 0;
  }
  // Beyond the picture (a window larger than it) nothing shows.
  const int w = std::min(width, static_cast<int>(pw)), h = std::min(height, static_cast<int>(ph));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (XGetPixel(src, i, j) != transparent) XPutPixel(mask, i, j, 1);
  Pixmap out = XCreatePixmap(d, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
  GC gc = XCreateGC(d, out, 0, nullptr);
  // XYPixmap data is copied bit for bit; XYBitmap data would take the GC's default foreground 0
  // and background 1 and come out inverted.
  XPutImage(d, out, gc, mask, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFreeGC(d, gc);
  // Also frees bits, which belongs to the image once XCreateImage succeeds.
  XDestroyImage(mask);
  XDestroyImage(src);
  return out;
}
