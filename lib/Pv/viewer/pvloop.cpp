// The viewer's event loop: waits for X events while a picture is shown,
// hands each to the window it belongs to, and moves, resizes and repaints
// the main picture window. It returns to the program that opened the viewer
// when the user asks for another picture, quits, or a time-out or an
// interrupt ends the wait.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/image/pvconv.h"
#include "lib/Pv/viewer/pvviewer.h"
#include "lib/xerrors.h"

int autoquit, waitloop, ninstall, showzoomcursor;
volatile int pvInterruptFlag;
Time lastEventTime;
int p_offx, p_offy, kludge_offx, kludge_offy;
int pvInterrupted;

namespace {

int exposeSeen;
int rotatesPending;
int fullRedraw;
int cropMoved, cropSaveX, cropSaveY;
char *cutCopy;
// Companions that were open when the main window was iconified.
int reInfo, reCtrl, reDir, reGam, rePS, reJPEG, reTIFF;

// Whether a size change of mainW to another size than the picture's is
// queued; the queue is only looked at, nothing removed.
int configPending() {
  XSync(theDisp, False);
  struct Look {
    bool found;
  } look{false};
  // XCheckIfEvent with a predicate that answers no leaves the queue alone;
  // the predicate does the looking.
  auto pred = [](Display *, XEvent *ev, XPointer arg) -> Bool {
    if (ev->type == ConfigureNotify && ev->xconfigure.window == mainW &&
        (ev->xconfigure.width != eWIDE || ev->xconfigure.height != eHIGH))
      reinterpret_cast<Look *>(arg)->found = true;
    return False;
  };
  XEvent ev;
  XCheckIfEvent(theDisp, &ev, pred, reinterpret_cast<XPointer>(&look));
  return look.found;
}

}  // namespace

void CheckZoomCursor(unsigned state) {
  const int want = (state & ControlMask) && !(state & ShiftMask) && !(state & Mod1Mask);
  if (want != showzoomcursor) {
    showzoomcursor = want;
    SetCursors(-1);
  }
}

namespace {

// The interrupt only sets a flag: Xlib may not be called from a signal
// handler. The loop turns the flag into what the interrupt asks for.
void onInterrupt(int) { pvInterruptFlag = 1; }

void serveInterrupt() {
  pvInterruptFlag = 0;
  if (psUp) PSDialog(0);
  if (jpegUp) JPEGDialog(0);
  if (tiffUp) TIFFDialog(0);
  ClosePopUp();
  pvInterrupted = 1;
  FakeKeyPress(ctrlW ? ctrlW : mainW, XK_Return);
}

void handleExpose(XEvent *event, int *done, int *retval) {
  XExposeEvent *e = &event->xexpose;
  const Window win = e->window;
  if (PUCheckEvent(event) || PSCheckEvent(event) || JPEGCheckEvent(event) || TIFFCheckEvent(event) ||
      GamCheckEvent(event) || BrowseCheckEvent(event, retval, done) || TextCheckEvent(event, retval, done))
    return;
  if (win == nList.win) {
    if (e->count == 0) LSRedraw(&nList, 0);
    return;
  }
  if (win == nList.scrl.win) {
    if (e->count == 0) SCRedraw(&nList.scrl);
    return;
  }
  if (dirW && (win == dList.win || win == dList.scrl.win || win == dnamW)) {
    if (e->count == 0) {
      if (win == dnamW) RedrawDNamW();
      else if (win == dList.win) LSRedraw(&dList, 0);
      else SCRedraw(&dList.scrl);
    }
    return;
  }
  if (win != mainW && win != ctrlW && win != dirW && win != infoW) return;
  if (win == mainW && configPending()) return;

  Region reg = XCreateRegion();
  XRectangle r{static_cast<short>(e->x), static_cast<short>(e->y), static_cast<unsigned short>(e->width),
               static_cast<unsigned short>(e->height)};
  XUnionRectWithRegion(&r, reg, reg);
  XEvent more;
  while (XCheckWindowEvent(theDisp, win, ExposureMask, &more)) {
    r = {static_cast<short>(more.xexpose.x), static_cast<short>(more.xexpose.y),
         static_cast<unsigned short>(more.xexpose.width), static_cast<unsigned short>(more.xexpose.height)};
    XUnionRectWithRegion(&r, reg, reg);
  }
  XRectangle box;
  XClipBox(reg, &box);
  XSetRegion(theDisp, theGC, reg);

  if (win == mainW) {
    int x = box.x, y = box.y, w = box.width, h = box.height;
    if (fullRedraw) {
      x = y = 0;
      w = eWIDE;
      h = eHIGH;
      XSetClipMask(theDisp, theGC, None);
      fullRedraw = 0;
    }
    DrawWindow(x, y, w, h);
    XSetClipMask(theDisp, theGC, None);
    if (HaveSelection()) DrawSelection(0);
    exposeSeen = 1;
    XSync(theDisp, False);
  } else if (win == infoW) {
    // The information window is cleared and drawn whole: under the clip
    // all but the exposed part would stay blank.
    XSetClipMask(theDisp, theGC, None);
    RedrawInfo(box.x, box.y, box.width, box.height);
  } else if (win == ctrlW) {
    RedrawCtrl(box.x, box.y, box.width, box.height);
  } else if (win == dirW) {
    RedrawDirW(box.x, box.y, box.width, box.height);
  }
  XSetClipMask(theDisp, theGC, None);
  XDestroyRegion(reg);
}

void handleClientMessage(XEvent *event) {
  if (PUCheckEvent(event)) return;
  static Atom proto = None, del = None;
  if (proto == None) {
    proto = XInternAtom(theDisp, "WM_PROTOCOLS", False);
    del = XInternAtom(theDisp, "WM_DELETE_WINDOW", False);
  }
  XClientMessageEvent *c = &event->xclient;
  if (c->message_type != proto || static_cast<Atom>(c->data.l[0]) != del) return;
  if (BrowseDelWin(c->window) || TextDelWin(c->window)) return;
  const Window w = c->window;
  if (w == infoW) InfoBox(0);
  else if (w == gamW) GamBox(0);
  else if (w == ctrlW) CtrlBox(0);
  else if (w == dirW) DirBox(0);
  else if (w == psW) PSDialog(0);
  else if (w == jpegW) JPEGDialog(0);
  else if (w == tiffW) TIFFDialog(0);
  else if (w == mainW) Quit(0);
}

void handleConfigure(XEvent *event, int *done, int *retval) {
  if (BrowseCheckEvent(event, retval, done) || TextCheckEvent(event, retval, done)) return;
  XConfigureEvent *c = &event->xconfigure;
  const Window w = c->window;
  if (w != ctrlW && w != gamW && w != infoW && w != mainW && w != dirW) return;
  if (rootW != vrootW) {
    Window child;
    XTranslateCoordinates(theDisp, rootW, vrootW, c->x, c->y, &c->x, &c->y, &child);
  }
  if (c->send_event) {
    XSizeHints hints;
    long supplied;
    if (XGetWMNormalHints(theDisp, w, &hints, &supplied)) {
      hints.x = c->x;
      hints.y = c->y;
      XSetWMNormalHints(theDisp, w, &hints);
    }
  }
  if (w != mainW) return;

  if (c->width < 100 && c->height < 100) ignoreConfigs = 0;
  if (ignoreConfigs == 1 && c->send_event && (c->width != eWIDE || c->height != eHIGH)) {
    ignoreConfigs = 0;
    return;
  }
  ignoreConfigs = 0;

  if (rotatesPending == 0) {
    if (configPending()) return;
    if (c->width == eWIDE && c->height == eHIGH) return;
    Resize(c->width, c->height);
    XEvent junk;
    while (XCheckWindowEvent(theDisp, mainW, ExposureMask, &junk)) {
    }
    DrawWindow(0, 0, c->width, c->height);
    if (HaveSelection()) DrawSelection(0);
    exposeSeen = 1;
    XSync(theDisp, False);
    SetCursors(-1);
  } else {
    --rotatesPending;
    if (rotatesPending == 0) {
      fullRedraw = 1;
      SetCursors(-1);
    }
  }
}

void lowerAutoclose() {
  if (autoclose >= 2) autoclose -= 2;
}

void handleMap() {
  if (!autoclose) return;
  lowerAutoclose();
  if (reInfo) InfoBox(1);
  if (reCtrl) CtrlBox(1);
  if (reDir) DirBox(reDir);
  if (reGam) GamBox(1);
  if (rePS) PSDialog(1);
  if (reJPEG) JPEGDialog(1);
  if (reTIFF) TIFFDialog(1);
  reInfo = reCtrl = reDir = reGam = rePS = reJPEG = reTIFF = 0;
  UnHideBrowseWindows();
  UnHideTextWindows();
}

void handleUnmap(bool mainUnmapped) {
  if (!autoclose) return;
  lowerAutoclose();
  if (infoUp) reInfo = 1, InfoBox(0);
  if (ctrlUp && mainUnmapped) reCtrl = 1, CtrlBox(0);
  if (dirUp) reDir = dirUp, DirBox(0);
  if (gamUp) reGam = 1, GamBox(0);
  if (psUp) rePS = 1, PSDialog(0);
  if (jpegUp) reJPEG = 1, JPEGDialog(0);
  if (tiffUp) reTIFF = 1, TIFFDialog(0);
  HideBrowseWindows();
  HideTextWindows();
}

// The frame a window manager put a window in: the child of the root (or
// of the virtual root) that holds it; the window itself when it has none.
Window frameOf(Window w) {
  for (;;) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(theDisp, w, &root, &parent, &kids, &n)) return w;
    if (kids) XFree(kids);
    if (!parent || parent == root || parent == rootW || parent == vrootW) return w;
    w = parent;
  }
}

// A move of the picture window asks for the place of its frame's outer
// corner (the window manager's NorthWest gravity, as for the place the
// user gave), while the viewer reckons with the place of the window's
// inside. The child offsets are the distance between the two, less the
// border that SetWindowPos takes off itself; whatever the depth at which
// the manager nests the window, a move to where the window is keeps it
// there.
void handleReparent(XReparentEvent *) {
  XSync(theDisp, False);
  // Placed by its frame's corner on an edge the user counted from, the
  // window is moved from now on by its frame's top-left corner.
  XSizeHints hints;
  long supplied = 0;
  if (XGetWMNormalHints(theDisp, mainW, &hints, &supplied) && (hints.flags & PWinGravity) &&
      hints.win_gravity != NorthWestGravity) {
    hints.win_gravity = NorthWestGravity;
    XSetWMNormalHints(theDisp, mainW, &hints);
  }
  ch_offx = ch_offy = p_offx = p_offy = 0;
  XWindowAttributes xwa;
  const Window frame = frameOf(mainW);
  if (frame != mainW && XGetWindowAttributes(theDisp, frame, &xwa)) {
    Window child;
    int fx = 0, fy = 0, cx = 0, cy = 0;
    XTranslateCoordinates(theDisp, frame, rootW, -xwa.border_width, -xwa.border_width, &fx, &fy, &child);
    XTranslateCoordinates(theDisp, mainW, rootW, 0, 0, &cx, &cy, &child);
    XGetWindowAttributes(theDisp, mainW, &xwa);
    const int border = xwa.border_width ? xwa.border_width : bwidth;
    ch_offx = cx - fx - border;
    ch_offy = cy - fy - border;
  }
  // Moved only when it does not fit on the display: a place the user gave
  // stays.
  GetWindowPos(&xwa);
  int x = xwa.x, y = xwa.y;
  if (x + eWIDE > dispWIDE) x = dispWIDE - eWIDE;
  if (y + eHIGH > dispHIGH) y = dispHIGH - eHIGH;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x == xwa.x && y == xwa.y) return;
  xwa.x = x;
  xwa.y = y;
  xwa.width = eWIDE;
  xwa.height = eHIGH;
  SetWindowPos(&xwa);
}

void handleSelectionRequest(XSelectionRequestEvent *req) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = theDisp;
  reply.requestor = req->requestor;
  reply.selection = req->selection;
  reply.target = req->target;
  reply.time = req->time;
  reply.property = None;
  if (req->owner == ctrlW && req->selection == XA_PRIMARY && req->target == XA_STRING) {
    const Atom prop = req->property != None ? req->property : req->target;
    const char *text = cutCopy ? cutCopy : "";
    xerrcode = 0;
    XChangeProperty(theDisp, req->requestor, prop, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text), static_cast<int>(strlen(text) + 1));
    XSync(theDisp, False);
    reply.property = xerrcode ? None : prop;
  }
  XSendEvent(theDisp, req->requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&reply));
  XSync(theDisp, False);
}

long nowSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec;
}

}  // namespace

int EventLoop() {
  struct sigaction sa{};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGQUIT, &sa, nullptr);

  exposeSeen = 0;
  if (useroot) {
    exposeSeen = 1;
  } else if (mainW) {
    XSync(theDisp, False);
    XWindowAttributes xwa;
    if (XGetWindowAttributes(theDisp, mainW, &xwa) && xwa.map_state != IsViewable) exposeSeen = 1;
  }

  int done = 0, retval = 0;
  long startTime = -1;
  while (!done) {
    if (pvInterruptFlag) serveInterrupt();
    if (waitsec >= 0 && exposeSeen && startTime < 0 && !XPending(theDisp)) startTime = nowSeconds();

    if ((waitsec == -1 && !polling && !HaveSelection()) || XPending(theDisp)) {
      // A blocking wait the interrupt can still end: wait on the connection
      // with pselect, SIGQUIT let through only there.
      if (!XPending(theDisp)) {
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGQUIT);
        sigprocmask(SIG_BLOCK, &block, &old);
        if (!pvInterruptFlag) {
          fd_set fds;
          FD_ZERO(&fds);
          const int fd = ConnectionNumber(theDisp);
          FD_SET(fd, &fds);
          pselect(fd + 1, &fds, nullptr, nullptr, nullptr, &old);
        }
        sigprocmask(SIG_SETMASK, &old, nullptr);
        continue;
      }
      XEvent event;
      XNextEvent(theDisp, &event);
      retval = HandleEvent(&event, &done);
    } else {
      if (HaveSelection()) {
        DrawSelection(0);
        DrawSelection(1);
        XFlush(theDisp);
        Timer(200);
      }
      if (polling) {
        if (CheckPoll(2)) return -10;
        if (!XPending(theDisp)) sleep(1);
      }
      if (startTime >= 0 && nowSeconds() - startTime >= waitsec) {
        retval = waitloop ? -6 : -4;
        done = 1;
      } else if (!XPending(theDisp) && !HaveSelection() && !polling) {
        // Waiting for the first expose or for the time to run out: short
        // naps, so neither is missed by much and the wait costs no CPU.
        usleep(100000);
      }
    }
  }
  if (!useroot && cropMoved) WUnCrop();
  cropMoved = 0;
  return retval;
}

int HandleEvent(XEvent *event, int *donep) {
  int done = 0, retval = 0;
  switch (event->type) {
    case KeyPress:
    case KeyRelease:
      lastEventTime = event->xkey.time;
      HandleKey(&event->xkey, &done, &retval);
      break;
    case ButtonPress:
      lastEventTime = event->xbutton.time;
      HandleButton(&event->xbutton, &done, &retval);
      break;
    case Expose: handleExpose(event, &done, &retval); break;
    case ClientMessage: handleClientMessage(event); break;
    case ConfigureNotify: handleConfigure(event, &done, &retval); break;
    case MapNotify:
      if (event->xmap.window == mainW || (useroot && event->xmap.window == ctrlW)) handleMap();
      break;
    case UnmapNotify:
      if ((!useroot && event->xunmap.window == mainW) || (useroot && event->xunmap.window == ctrlW))
        handleUnmap(event->xunmap.window == mainW);
      break;
    case ReparentNotify:
      if (event->xreparent.window == mainW) handleReparent(&event->xreparent);
      break;
    case EnterNotify:
    case LeaveNotify:
      if (event->xcrossing.window == mainW) {
        if (event->type == EnterNotify) CheckZoomCursor(event->xcrossing.state);
        if (LocalCmap && !ninstall) {
          if (event->type == EnterNotify) XInstallColormap(theDisp, LocalCmap);
          else XUninstallColormap(theDisp, LocalCmap);
        }
      }
      break;
    case SelectionRequest: handleSelectionRequest(&event->xselectionrequest); break;
    default: break;
  }
  pvInterrupted = 0;
  *donep = done;
  return retval;
}

void DrawWindow(int x, int y, int w, int h) {
  if (!theImage) {
    if (DEBUG) fprintf(stderr, "Tried to DrawWindow when theImage was NULL\n");
    return;
  }
  if (x + w < eWIDE) ++w;
  if (y + h < eHIGH) ++h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + w > theImage->width) w = theImage->width - x;
  if (y + h > theImage->height) h = theImage->height - y;
  if (w <= 0 || h <= 0) return;
  XPutImage(theDisp, mainW, theGC, theImage, x, y, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void WResize(int w, int h) {
  if (w < 1) w = 1;
  if (w > maxWIDE) w = maxWIDE;
  if (h < 1) h = 1;
  if (h > maxHIGH) h = maxHIGH;
  if (useroot) {
    Resize(w, h);
    MakeRootPic();
    SetCursors(-1);
    return;
  }
  if (!mainW) return;
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  if (xwa.x + w > vrWIDE) xwa.x = vrWIDE - w;
  if (xwa.y + h > vrHIGH) xwa.y = vrHIGH - h;
  xwa.width = w;
  xwa.height = h;
  SetWindowPos(&xwa);
}

void WRotate() {
  if (but[BUT_CROP].active) BTSetActive(&but[BUT_CROP], 0);
  if (!useroot && !mainW) return;  // no window shows the picture
  if (useroot || eWIDE == eHIGH) {
    DrawEpic();
    SetCursors(-1);
    return;
  }
  ++rotatesPending;
  XClearWindow(theDisp, mainW);
  GenExpose(mainW, 0, 0, eWIDE, eHIGH);
  WResize(eWIDE, eHIGH);
  if (eWIDE > maxWIDE || eHIGH > maxHIGH) {
    const double r = std::max(static_cast<double>(eWIDE) / maxWIDE, static_cast<double>(eHIGH) / maxHIGH);
    WResize(static_cast<int>(eWIDE / r + 0.5), static_cast<int>(eHIGH / r + 0.5));
  }
}

void WCrop(int w, int h, int dx, int dy) {
  if (useroot) {
    MakeRootPic();
    SetCursors(-1);
    return;
  }
  if (!mainW) return;
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  if (!cropMoved) {
    cropSaveX = xwa.x;
    cropSaveY = xwa.y;
    cropMoved = 1;
  }
  int ex, ey;
  CoordC2E(dx, dy, &ex, &ey);
  xwa.x += ex;
  xwa.y += ey;
  xwa.width = w;
  xwa.height = h;
  GenExpose(mainW, 0, 0, eWIDE, eHIGH);
  SetWindowPos(&xwa);
}

void WUnCrop() {
  if (useroot) {
    MakeRootPic();
    SetCursors(-1);
    return;
  }
  if (!mainW) return;
  XWindowAttributes xwa;
  GetWindowPos(&xwa);
  if (cropMoved) {
    xwa.x = cropSaveX;
    xwa.y = cropSaveY;
    cropMoved = 0;
  }
  xwa.width = eWIDE;
  xwa.height = eHIGH;
  if (xwa.x + eWIDE > vrWIDE) xwa.x = vrWIDE - eWIDE;
  if (xwa.y + eHIGH > vrHIGH) xwa.y = vrHIGH - eHIGH;
  if (xwa.x < 0) xwa.x = 0;
  if (xwa.y < 0) xwa.y = 0;
  SetWindowPos(&xwa);
  GenExpose(mainW, 0, 0, eWIDE, eHIGH);
}

void GetWindowPos(XWindowAttributes *xwa) {
  if (!XGetWindowAttributes(theDisp, mainW, xwa)) {
    memset(xwa, 0, sizeof *xwa);
    return;
  }
  Window child;
  XTranslateCoordinates(theDisp, mainW, rootW, 0, 0, &xwa->x, &xwa->y, &child);
}

void SetWindowPos(XWindowAttributes *xwa) {
  if (!xwa->border_width) xwa->border_width = bwidth;
  XWindowChanges xwc;
  xwc.x = xwa->x - xwa->border_width - ch_offx;
  xwc.y = xwa->y - xwa->border_width - ch_offy;
  if (xwa->width < dispWIDE && xwc.x < p_offx) xwc.x = p_offx;
  if (xwa->height < dispHIGH && xwc.y < p_offy) xwc.y = p_offy;
  xwc.x += kludge_offx;
  xwc.y += kludge_offy;
  xwc.width = xwa->width > 0 ? xwa->width : 1;
  xwc.height = xwa->height > 0 ? xwa->height : 1;
  if (DEBUG) fprintf(stderr, "SWP: %d,%d %dx%d\n", xwc.x, xwc.y, xwc.width, xwc.height);
  XConfigureWindow(theDisp, mainW, CWX | CWY | CWWidth | CWHeight, &xwc);
}

void NewCutBuffer(const char *str) {
  if (!str) return;
  XStoreBytes(theDisp, str, static_cast<int>(strlen(str)));
  XSetSelectionOwner(theDisp, XA_PRIMARY, ctrlW, lastEventTime);
  free(cutCopy);
  cutCopy = strdup(str);
}

int pvErrorHandler(Display *disp, XErrorEvent *err) {
  XUngrabServer(disp);
  XUngrabButton(disp, AnyButton, 0, rootW);
  xerrcode = err->error_code;
  const int req = err->request_code, code = err->error_code;
  if (code == BadAlloc || (code == BadAccess && req == 88) || req == 113 || (code == BadLength && req == 18) ||
      (code == BadMatch && req == 73) || (code == BadWindow && req == 20))
    return 0;
  // Any other is reported once and the viewer goes on: a failed request
  // is no reason to end it.
  return CVx_request_error(disp, err);
}
