// The viewer's screen grab: after an optional delay the user clicks a
// window (button 1), drags a rectangle (button 2) or cancels (button 3); the
// automatic grab takes the window under the pointer. The area is read with
// XGetImage and turned into a picture of the component's kind, which
// LoadGrab hands over like a reader would.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lib/Pv/viewer/pvgrab.h"
#include "lib/Pv/viewer/pvviewer.h"

namespace {

// Grabs part of the screen into a static picture that waits there until it is collected. Grab
// finds the area and the window to read, takeImage fetches the pixels while the server is grabbed,
// and PVconvertImage turns them into 8-bit indexes with a colour map or into 24-bit RGB. LoadGrab
// then hands the buffer over and clears grabPic, so each grab can be collected once. Every way out
// of takeImage releases the server, because other clients, the window manager included, stand
// still until then.
byte *grabPic;
int gWIDE, gHIGH, gbits;
byte grabmapR[256], grabmapG[256], grabmapB[256];
int grabInProgress, hidewins;
// rectDrawn tells whether the rubber band is on the screen; rectMask is the index of the plane
// mask it was last drawn with.
int rectDrawn, rectMask;
GC rootGC;

// Asks for the pointer's root position, the button mask and the top-level window under it.
// XQueryPointer returns false when the pointer is on another screen, so a caller must check the
// result before it uses the mask.
bool pointer(Window *child, int *rx, int *ry, unsigned *mask, Window *root = nullptr) {
  if (pvPointerHook) {
    // The pointer as the viewer's controls ask for it, so that it can be
    // scripted: its place on the root, and the root's child there.
    const bool ok = pvPointerHook(rootW, rx, ry, mask);
    Window c = 0;
    int x, y;
    if (ok) XTranslateCoordinates(theDisp, rootW, rootW, *rx, *ry, &x, &y, &c);
    if (child) *child = c;
    if (root) *root = rootW;
    return ok;
  }
  Window r, c;
  int wx, wy;
  const bool ok = XQueryPointer(theDisp, rootW, &r, &c, rx, ry, &wx, &wy, mask);
  if (child) *child = c;
  if (root) *root = r;
  return ok;
}

void ungrab() {
  XUngrabServer(theDisp);
  XUngrabButton(theDisp, AnyButton, 0, rootW);
  // A press the poll saw first is still queued; it is not the viewer's.
  XSync(theDisp, False);
  XEvent ev;
  while (XCheckTypedWindowEvent(theDisp, rootW, ButtonPress, &ev)) {
  }
}

// Cuts a root rectangle to the screen: x -20 with width 100 becomes x 0 with width 80. The size
// must be changed before the position is zeroed. An area wholly outside ends with a width or
// height of 0 or less, which takeImage tests for.
void clipToScreen(int *x, int *y, int *w, int *h) {
  if (*x < 0) *w += *x, *x = 0;
  if (*y < 0) *h += *y, *y = 0;
  if (*x + *w > dispWIDE) *w = dispWIDE - *x;
  if (*y + *h > dispHIGH) *h = dispHIGH - *y;
}

void rootRect(int x, int y, int w, int h, bool draw) {
  // Erasing works by inverting the same planes again, so the mask of the last draw is set first;
  // only a new draw steps on to the next of the eight masks.
  XSetPlaneMask(theDisp, rootGC, xorMasks[rectMask]);
  if (draw) {
    if (rectDrawn || w < 2 || h < 2) return;
    rectMask = (rectMask + 1) & 7;
    XSetPlaneMask(theDisp, rootGC, xorMasks[rectMask]);
    XDrawRectangle(theDisp, rootW, rootGC, x, y, w - 1, h - 1);
    rectDrawn = 1;
  } else if (rectDrawn) {
    XDrawRectangle(theDisp, rootW, rootGC, x, y, w - 1, h - 1);
    rectDrawn = 0;
  }
}

void invertGC() {
  XSetFunction(theDisp, rootGC, GXinvert);
  // Without IncludeInferiors, drawing on the root would be clipped away wherever a window covers
  // it.
  XSetSubwindowMode(theDisp, rootGC, IncludeInferiors);
}
// rootGC is the screen's default GC, shared with other drawing, so each invertGC must be paired
// with this.
void restoreGC() {
  XSetFunction(theDisp, rootGC, GXcopy);
  XSetSubwindowMode(theDisp, rootGC, ClipByChildren);
  XSetPlaneMask(theDisp, rootGC, AllPlanes);
}

bool hasState(Window w, Atom state) {
  Atom type = None;
  int fmt;
  unsigned long n, after;
  unsigned char *data = nullptr;
  // A length of 0 asks for no data: the returned type alone tells whether the property exists,
  // being None when it does not.
  XGetWindowProperty(theDisp, w, state, 0, 0, False, AnyPropertyType, &type, &fmt, &n, &after, &data);
  if (data) XFree(data);
  return type != None;
}

Window searchChildren(Window w, Atom state) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(theDisp, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  // All direct children are tested before any of them is searched deeper, so the match nearest to
  // w wins.
  for (unsigned i = 0; i < n && !found; ++i)
    if (hasState(kids[i], state)) found = kids[i];
  for (unsigned i = 0; i < n && !found; ++i) found = searchChildren(kids[i], state);
  if (kids) XFree(kids);
  return found;
}

Window clientWindow(Window w) {
  // With True the atom is looked up but not created. None means that no client has ever used it,
  // so no window can carry the property and w itself is taken.
  Atom state = XInternAtom(theDisp, "WM_STATE", True);
  if (state == None || hasState(w, state)) return w;
  return searchChildren(w, state);
}

// The window a press at root (rx, ry) on top-level `top` stands for.
Window pickWindow(Window top, int rx, int ry) {
  if (!top || top == rootW) return rootW;
  int x, y;
  Window child = 0;
  XTranslateCoordinates(theDisp, rootW, top, rx, ry, &x, &y, &child);
  if (!child) return top;
  Window client = clientWindow(child);
  if (!client) return top;
  XWindowAttributes ta, ca;
  // When frame and client agree in visual class, colormap and depth, the frame is read and the
  // picture includes its decoration. When they differ the client is read alone, since XGetImage
  // leaves the contents of children of another depth undefined.
  if (XGetWindowAttributes(theDisp, top, &ta) && XGetWindowAttributes(theDisp, client, &ca) &&
      ca.visual->c_class == ta.visual->c_class && ca.colormap == ta.colormap && ca.depth == ta.depth)
    return top;
  return client;
}

int getxcolors(XWindowAttributes *wa, XColor **colors) {
  *colors = nullptr;
  // TrueColor pixels are decoded by their masks alone, so 0 colours is a normal result here and
  // not a failure.
  if (wa->visual->c_class == TrueColor || wa->colormap == None) return 0;
  const int n = wa->visual->map_entries;
  if (n <= 0) return 0;
  *colors = static_cast<XColor *>(calloc(static_cast<size_t>(n), sizeof(XColor)));
  if (!*colors) {
    FatalError("malloc failed in getxcolors()");
    return 0;
  }
  if (wa->visual->c_class == DirectColor) {
    // Entry i gets a pixel with index i in all three channels, so that one query reads the three
    // ramps together: with 8 bits each, entry 1 is 0x010101.
    const unsigned long masks[3] = {wa->visual->red_mask, wa->visual->green_mask, wa->visual->blue_mask};
    unsigned long parts[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      (*colors)[i].pixel = parts[0] | parts[1] | parts[2];
      for (int c = 0; c < 3; ++c) {
        // Isolates the lowest bit of the mask, which is one step of that channel: 0x100 for mask
        // 0xff00. A channel with fewer steps than n starts again at 0.
        const unsigned long low = masks[c] & (~masks[c] + 1);
        parts[c] += low;
        if (parts[c] > masks[c] || !low) parts[c] = 0;
      }
    }
  } else {
    for (int i = 0; i < n; ++i) (*colors)[i].pixel = static_cast<unsigned long>(i);
  }
  XQueryColors(theDisp, wa->colormap, *colors, n);
  return n;
}

int takeImage(Window win, int x, int y, int w, int h) {
  clipToScreen(&x, &y, &w, &h);
  if (w <= 0 || h <= 0) {
    ungrab();
    return 0;
  }
  XWindowAttributes wa;
  if (!XGetWindowAttributes(theDisp, win, &wa)) {
    ungrab();
    ErrPopUp("Unable to get window attributes for clicked-on window\n", "\nThat Sucks!");
    return 0;
  }
  int ix, iy;
  Window child;
  // The area is in root coordinates, but XGetImage wants the window's own: for a window at (100,
  // 50), root point (120, 70) becomes (20, 20).
  XTranslateCoordinates(theDisp, rootW, win, x, y, &ix, &iy, &child);
  // Cleared just before the read, so that what is found after XSync is not left from an earlier
  // error.
  xerrcode = 0;
  XImage *image = XGetImage(theDisp, win, ix, iy, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
  XSync(theDisp, False);
  if (xerrcode || !image || !image->data) {
    if (image) XDestroyImage(image);
    // The server is released before the message appears, since the window manager could not handle
    // a new window while it is grabbed.
    ungrab();
    char msg[128];
    snprintf(msg, sizeof msg, "Unable to get image (%d,%d %dx%d) from display", ix, iy, w, h);
    ErrPopUp(msg, "\nThat Sucks!");
    return 0;
  }
  XColor *colors;
  // The colours are read before the server is released, so no other client can change the colormap
  // between the image and its palette.
  const int ncolors = getxcolors(&wa, &colors);
  ungrab();
  XBell(theDisp, 0);
  XBell(theDisp, 0);
  const int r = PVconvertImage(image, wa.visual ? wa.visual : theVisual, colors, ncolors);
  XDestroyImage(image);
  free(colors);
  return r;
}

}  // namespace

// Finds the right shift that brings a channel down to bit 0 and the further shift that makes it 8
// bits wide, negative meaning to the right. Mask 0xf800 gives 11 and 3; the 10-bit mask 0x3ff00000
// gives 20 and -2.
int PVchannelShifts(unsigned long mask, int *shift, int *shift8) {
  *shift = *shift8 = 0;
  // A channel of no bits has no position and no width: it reads as 0.
  if (!mask) return 0;
  while (!(mask & 1)) mask >>= 1, ++*shift;
  unsigned long v = mask;
  while (v >= 256) v >>= 1, --*shift8;
  while (v < 128) v <<= 1, ++*shift8;
  return 1;
}

int PVconvertImage(XImage *image, Visual *visual, XColor *colors, int ncolors) {
  const int unit = image->bitmap_unit;
  if (unit != 8 && unit != 16 && unit != 32) {
    char msg[160];
    snprintf(msg, sizeof msg, "%s\nReturned image bitmap_unit (%d) non-standard.", "Can't deal with this display.",
             unit);
    ErrPopUp(msg, "\nThat Sucks!");
    return 0;
  }
  const int vclass = visual->c_class;
  if (!ncolors && vclass != TrueColor) {
    char msg[160];
    snprintf(msg, sizeof msg, "%s\nOnly TrueColor displays can have no colormap.", "Can't deal with this display.");
    ErrPopUp(msg, "\nThat Sucks!");
    return 0;
  }
  const int bpp = image->bits_per_pixel;
  // A pixel must fit within one unit, as the loop below takes each from a single load.
  if (bpp <= 0 || bpp > 32 || bpp > unit) return 0;
  free(grabPic);
  grabPic = nullptr;
  gWIDE = image->width;
  gHIGH = image->height;
  const bool direct = vclass == TrueColor || vclass == DirectColor;
  // An 8-bit index cannot reach past 256 colours, so larger colormaps are expanded to RGB like the
  // direct visuals.
  gbits = (direct || ncolors > 256) ? 24 : 8;
  grabPic = static_cast<byte *>(malloc(static_cast<size_t>(gWIDE) * gHIGH * (gbits == 24 ? 3 : 1)));
  if (!grabPic) {
    FatalError("unable to malloc grabPic in convertImage()");
    return 0;
  }
  if (gbits == 8)
    for (int i = 0; i < ncolors; ++i) {
      // X colour components have 16 bits; the high byte is kept. Map entries from ncolors up keep
      // older values, but no pixel refers to them.
      grabmapR[i] = static_cast<byte>(colors[i].red >> 8);
      grabmapG[i] = static_cast<byte>(colors[i].green >> 8);
      grabmapB[i] = static_cast<byte>(colors[i].blue >> 8);
    }
  const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
  int shift[3], shift8[3];
  for (int c = 0; c < 3; ++c) PVchannelShifts(masks[c], &shift[c], &shift8[c]);

  // 32 is handled apart because shifting by the full width of a 32-bit long is undefined; 16 bits
  // give 0xffff.
  const unsigned long pmask = bpp == 32 ? 0xffffffffUL : (1UL << bpp) - 1;
  byte *out = grabPic;
  for (int y = 0; y < gHIGH; ++y) {
    // Rows start at multiples of bytes_per_line, which skips any padding, and sh = -1 forces a
    // fresh load for each row.
    const byte *p = reinterpret_cast<const byte *>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
    unsigned long u = 0;
    int sh = -1;
    for (int x = 0; x < gWIDE; ++x) {
      const bool msb = image->bitmap_bit_order == MSBFirst;
      // A new unit is loaded once the shift leaves the current one. With 8-bit pixels in a 32-bit
      // unit, sh runs 0, 8, 16, 24 and 32 triggers the load; most significant first it runs 24,
      // 16, 8, 0 and -8 does.
      if (sh < 0 || sh > unit - bpp) {
        // The unit in the image's byte order, whatever the host's.
        const bool big = image->byte_order == MSBFirst;
        if (unit == 8) {
          u = *p++;
        } else if (unit == 16) {
          u = big ? (static_cast<unsigned long>(p[0]) << 8 | p[1]) : (static_cast<unsigned long>(p[1]) << 8 | p[0]);
          p += 2;
        } else {
          const unsigned long b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
          u = big ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
          p += 4;
        }
        sh = msb ? unit - bpp : 0;
      }
      const unsigned long pix = (u >> sh) & pmask;
      sh = msb ? sh - bpp : sh + bpp;
      if (vclass == TrueColor) {
        for (int c = 0; c < 3; ++c) {
          const unsigned long v = (pix & masks[c]) >> shift[c];
          *out++ = static_cast<byte>(shift8[c] >= 0 ? v << shift8[c] : v >> -shift8[c]);
        }
      } else if (vclass == DirectColor) {
        for (int c = 0; c < 3; ++c) {
          // Each channel of a DirectColor pixel is its own index into the colormap, so the three
          // components may come from three different entries.
          const unsigned long i = (pix & masks[c]) >> shift[c];
          const unsigned short comp =
              i < static_cast<unsigned long>(ncolors) ? (c == 0 ? colors[i].red : c == 1 ? colors[i].green : colors[i].blue)
                                                      : 0;
          *out++ = static_cast<byte>(comp >> 8);
        }
      } else {
        unsigned long v = pix;
        // No colour exists for it: shown as entry 0.
        if (v >= static_cast<unsigned long>(ncolors)) {
          FatalError("convertImage(): pixvalue >= ncolors");
          v = 0;
        }
        if (gbits == 24) {
          *out++ = static_cast<byte>(colors[v].red >> 8);
          *out++ = static_cast<byte>(colors[v].green >> 8);
          *out++ = static_cast<byte>(colors[v].blue >> 8);
        } else {
          *out++ = static_cast<byte>(v);
        }
      }
    }
  }
  return 1;
}

int Grab() {
  // The delay loop below handles viewer events, which could ask for another grab; that one is
  // turned away here.
  if (grabInProgress) return 0;
  const int answer = GrabPopUp(&hidewins, &grabDelay);
  if (answer == 2) return 0;
  const bool autograb = answer == 1;
  if (hidewins) {
    autoclose += 2;
    if (mainW && dispMode == 0) XUnmapWindow(theDisp, mainW);
    else if (ctrlW) CtrlBox(0);
    XSync(theDisp, False);
  }
  if (grabDelay > 0) {
    grabInProgress = 1;
    // time() counts whole seconds, so the wait can be up to a second short: a delay of 3 begun at
    // 10.9 ends at 13.0.
    const time_t until = time(nullptr) + grabDelay;
    while (time(nullptr) < until) {
      // Events are handled during the wait, so the viewer goes on repainting; a result other than
      // quit only rings.
      if (XPending(theDisp)) {
        XEvent ev;
        XNextEvent(theDisp, &ev);
        int done = 0;
        const int code = HandleEvent(&ev, &done);
        if (done) {
          if (code == -1) Quit(0);
          else XBell(theDisp, 0);
        }
      }
      Timer(100);
    }
    grabInProgress = 0;
  }
  rootGC = DefaultGC(theDisp, theScreen);
  // An earlier grab that was not collected is dropped here, so after a cancelled grab LoadGrab
  // finds nothing.
  free(grabPic);
  grabPic = nullptr;
  XBell(theDisp, 0);

  int result = 0;
  int rx = 0, ry = 0;
  unsigned mask = 0;
  Window top = 0, qroot = 0;
  if (!autograb) {
    // The grab reports its press too: a click shorter than a poll's turn
    // (or than the time a busy machine leaves between turns) would
    // otherwise go unseen, the button up again before the pointer is asked.
    XGrabButton(theDisp, AnyButton, 0, rootW, False, ButtonPressMask, GrabModeAsync, GrabModeSync, None, tcross);
    for (;;) {
      if (pointer(&top, &rx, &ry, &mask, &qroot) && (mask & (Button1Mask | Button2Mask | Button3Mask))) break;
      if (XPending(theDisp)) {
        XEvent ev;
        XNextEvent(theDisp, &ev);
        if (ev.type == ButtonPress && ev.xbutton.window == rootW) {
          // Indexed by button number, which starts at 1; entry 0 is only a filler.
          const unsigned pressed[] = {0, Button1Mask, Button2Mask, Button3Mask};
          if (ev.xbutton.button >= 1 && ev.xbutton.button <= 3) {
            // The button is grabbed on the root, so subwindow is the root's child under the
            // pointer, the same window the poll would report.
            top = ev.xbutton.subwindow;
            rx = ev.xbutton.x_root;
            ry = ev.xbutton.y_root;
            qroot = ev.xbutton.root;
            mask = pressed[ev.xbutton.button];
            break;
          }
          // Presses of other buttons, such as a scroll wheel's, are dropped and the wait goes on.
          continue;
        }
        int done = 0;
        const int code = HandleEvent(&ev, &done);
        if (done) {
          if (code == -1) {
            ungrab();
            Quit(0);
          } else {
            XBell(theDisp, 0);
          }
        }
      } else {
        usleep(10000);
      }
    }
  } else {
    // The server is grabbed before the pointer is asked, so the window found cannot move or vanish
    // before it is read.
    XGrabServer(theDisp);
    if (!pointer(&top, &rx, &ry, &mask, &qroot)) {
      fprintf(stderr, "pv: XQueryPointer failed!\n");
      XUngrabServer(theDisp);
      goto done;
    }
    // From here the automatic grab is treated as a click with button 1 on the window under the
    // pointer.
    mask = Button1Mask;
  }

  // Button 3 is tested first, so it cancels even when another button is held too; a press on
  // another screen also cancels.
  if ((mask & Button3Mask) || qroot != rootW) {
    Window c;
    int x, y;
    unsigned m;
    while (pointer(&c, &x, &y, &m) && (m & Button3Mask)) usleep(10000);
    ungrab();
    XBell(theDisp, 0);
    XBell(theDisp, 0);
    goto done;
  }

  {
    Window src = rootW;
    int x = 0, y = 0, w = dispWIDE, h = dispHIGH;
    if (mask & Button1Mask) {
      if (!autograb) {
        Window c;
        int px, py;
        unsigned m;
        while (pointer(&c, &px, &py, &m) && (m & Button1Mask)) usleep(10000);
      }
      // For the root itself, the full-screen rectangle set above stays in force.
      src = pickWindow(top, rx, ry);
      if (src != rootW) {
        Window groot;
        int gx, gy;
        unsigned gw, gh, bw, depth;
        if (XGetGeometry(theDisp, src, &groot, &gx, &gy, &gw, &gh, &bw, &depth)) {
          Window c;
          XTranslateCoordinates(theDisp, src, rootW, 0, 0, &x, &y, &c);
          w = static_cast<int>(gw);
          h = static_cast<int>(gh);
        } else {
          // The geometry could not be read, for instance because the window has gone; the whole
          // screen is taken instead.
          src = rootW;
        }
      }
      clipToScreen(&x, &y, &w, &h);
      invertGC();
      // Each outline is inverted twice, so after five flashes the pixels are back as they were
      // before the image is read.
      for (int i = 0; i < 5; ++i) {
        XDrawRectangle(theDisp, rootW, rootGC, x, y, w - 1, h - 1);
        XFlush(theDisp);
        Timer(100);
        XDrawRectangle(theDisp, rootW, rootGC, x, y, w - 1, h - 1);
        XFlush(theDisp);
        Timer(100);
      }
      restoreGC();
      XSync(theDisp, False);
    } else {
      // Rubber band with button 2.
      const int sx = rx, sy = ry;
      const Window stTop = top;
      // Nothing else may draw during the drag: inverting a second time restores the screen only if
      // the pixels under the band are unchanged.
      XGrabServer(theDisp);
      invertGC();
      int cx = sx, cy = sy;
      w = h = 0;
      x = sx, y = sy;
      for (;;) {
        Window c;
        int px, py;
        unsigned m;
        const bool ok = pointer(&c, &px, &py, &m);
        if (ok && !(m & Button2Mask)) {
          top = c;
          cx = px, cy = py;
          break;
        }
        // The old outline is removed before x, y, w and h change, as the erase needs the values it
        // was drawn with.
        rootRect(x, y, w, h, false);
        if (ok && (px != cx || py != cy)) {
          cx = px, cy = py;
          // The drag may go in any direction: from (300, 200) to (250, 260) gives x 250, y 200,
          // width 50 and height 60.
          x = std::min(sx, cx), y = std::min(sy, cy);
          w = std::abs(cx - sx), h = std::abs(cy - sy);
        }
        rootRect(x, y, w, h, true);
        XFlush(theDisp);
        usleep(10000);
      }
      x = std::min(sx, cx), y = std::min(sy, cy);
      w = std::abs(cx - sx), h = std::abs(cy - sy);
      rootRect(x, y, w, h, false);
      restoreGC();
      XUngrabServer(theDisp);
      // If both corners lie in the same child of the same top-level window, that client is read
      // instead of the root, and so with its own visual and colormap. Otherwise src stays the
      // root.
      if (top && top == stTop) {
        int ax, ay, bx, by;
        Window ca = 0, cb = 0;
        XTranslateCoordinates(theDisp, rootW, top, sx, sy, &ax, &ay, &ca);
        XTranslateCoordinates(theDisp, rootW, top, cx, cy, &bx, &by, &cb);
        if (ca && ca == cb) {
          const Window client = clientWindow(ca);
          src = client ? client : ca;
        }
      }
    }
    WaitCursor();
    // The automatic grab already holds the server; the other paths take it here, and takeImage
    // releases it for both.
    if (!autograb) XGrabServer(theDisp);
    result = takeImage(src, x, y, w, h);
    SetCursors(-1);
  }

done:
  if (hidewins) {
    autoclose += 2;
    if (mainW && dispMode == 0) {
      XMapRaised(theDisp, mainW);
      XSync(theDisp, False);
      bool mapped = false;
      for (;;) {
        XEvent ev;
        XNextEvent(theDisp, &ev);
        int d = 0;
        HandleEvent(&ev, &d);
        if (ev.type == MapNotify && ev.xmap.window == mainW) mapped = true;
        // Each event has gone through HandleEvent before this test, so the viewer has seen the one
        // that ends the wait.
        if (mapped && ev.type == ConfigureNotify && ev.xconfigure.window == mainW) break;
      }
    } else if (ctrlW) {
      CtrlBox(1);
    }
  }
  return result;
}

int LoadGrab(PictureInfo *pinfo) {
  if (!grabPic) return 0;
  // The buffer now belongs to pinfo. Clearing grabPic keeps the next Grab from freeing it and
  // makes a second LoadGrab return 0.
  pinfo->pixels = grabPic;
  grabPic = nullptr;
  pinfo->width = pinfo->normw = gWIDE;
  pinfo->height = pinfo->normh = gHIGH;
  pinfo->type = gbits == 24 ? PIC24 : PIC8;
  if (gbits == 8) {
    memcpy(pinfo->red, grabmapR, 256);
    memcpy(pinfo->green, grabmapG, 256);
    memcpy(pinfo->blue, grabmapB, 256);
  }
  pinfo->saveFormat = -1;
  pinfo->colorType = -1;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "<%s internal>", gbits == 24 ? "24-bit" : "8-bit");
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d image.", gWIDE, gHIGH);
  pinfo->comment = nullptr;
  return 1;
}
