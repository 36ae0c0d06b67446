// Drag and drop of graphic objects. A press on a draggable graphic starts
// a loop of its own with the pointer grabbed on the root window; a drag
// image follows the pointer, drawn straight onto the screen over a saved
// copy of what it covers, and changes while the pointer is over a target
// that accepts the object. The drop may move the object (in its page,
// onto the target or into another run window), tells it the target's
// name and raises its event.
#include "smo/smodrag.h"

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <vector>

#include "icons/runwin.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/words.h"
#include "smo/defclass.h"
#include "smo/dragmask.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/pixscale.h"
#include "smo/toolkit.h"

namespace {

// Positions in the graphic class's property list (the class description
// keeps them there).
enum DragIndex {
  // These numbers index obj->values directly. SMODoDragDrop refuses an object whose class has no
  // property at the highest of them, 48, so the reads made during a drag stay in range.
  DI_NAME = 0,
  DI_APP_CANCEL = 4,
  DI_APP_DROP_OK = 5,
  DI_APP_DROP_FAILED = 6,
  DI_MODE = 18,
  DI_TO_TOP = 19,
  DI_MASK_COLOUR = 20,
  DI_KEEP_POINTER = 21,
  DI_RESULT = 22,
  DI_IMAGE = 23,
  DI_IMAGE_VALID = 24,
  DI_MASK = 26,
  DI_MASK_VALID = 27,
  DI_ACTION = 28,
  DI_STAY = 29,
  DI_OFFERED = 30,
  DI_DISPLAY_TYPE = 31,
  DI_PLACEMENT = 32,
  DI_ACCEPTED = 33,
  DI_CANCEL = 40,
  DI_DROP_OK = 41,
  DI_DROP_FAILED = 42,
  DI_FALLBACK_IMAGE = 48,
};
// A Transparent target's accepted list and name.
constexpr int TRN_ACCEPTED = 6;
constexpr int TRN_NAME = 19;

constexpr int WORD_SCALE = 6030;
// A drop list of more entries than this is not valid.
constexpr std::size_t MAX_DROP_ENTRIES = 255;

// Place and size of the image on the screen. DragImage updates the place after each drawing;
// DragExec changes the size only after the old image has been taken away, because the saved
// background has the old size.
DragRecord curobj{};
// Set for the length of one drag. DragValidDrop reads the offered list from it, so without it no
// target is valid.
SmoObject *dragged = nullptr;
// A nonzero save_under means that an image is on the screen. keep_pix exists beside it only for
// images drawn without a mask, where the overlap method of DragImage needs it.
Pixmap save_under = 0, keep_pix = 0;

// The value text at a position; null for a missing position.
const char *value(const SmoObject *obj, int index) {
  if (!obj || !obj->cls || index < 0 || index >= obj->cls->prop_count) return nullptr;
  return obj->values[index]->text;
}

bool is(const SmoObject *obj, int index, const char *word) {
  const char *t = value(obj, index);
  return t && strcmpi(t, word) == 0;
}

// A list property that holds something: not missing, empty or "CVNOTSET".
const char *list_value(const SmoObject *obj, int index) {
  const char *t = value(obj, index);
  if (!t || !*t || strcmpi(t, "CVNOTSET") == 0) return nullptr;
  return t;
}

// The entries of a drop list, split at ";" and kept as they stand (blanks
// included); more than MAX_DROP_ENTRIES entries give false.
bool split_list(const char *text, std::vector<std::string> *out) {
  out->clear();
  const char *p = text;
  for (;;) {
    const char *end = std::strchr(p, ';');
    // An empty part is an entry too: "a;b;" gives "a", "b" and "".
    out->emplace_back(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
    if (out->size() > MAX_DROP_ENTRIES) return false;
    if (!end) return true;
    p = end + 1;
  }
}

Display *display_of(const SmoObject *obj) { return SMOobjDisplay(obj); }
CliNodeInfo *node_of(const SmoObject *obj) { return obj->node ? obj->node : CLIGetNodeInfo(display_of(obj)); }

GC root_gc(CliNodeInfo *info, GC *slot) {
  // The context is made on first use and kept in the caller's slot for later drags.
  // IncludeInferiors lets copies from and to the root window take in the windows lying on it,
  // which would otherwise be clipped out.
  if (!*slot) {
    XGCValues v{};
    v.subwindow_mode = IncludeInferiors;
    *slot = XCreateGC(info->display, info->root, GCSubwindowMode, &v);
  }
  return *slot;
}

// Where the image's top-left corner goes for a pointer at x, y on the
// screen: centred on it, never at negative coordinates.
void image_place(int x, int y, int width, int height, int *ix, int *iy) {
  *ix = x - width / 2;
  *iy = y - height / 2;
  // A pointer at x = 10 with an image 32 wide gives 10 - 16 = -6, which becomes 0.
  if (*ix < 0) *ix = 0;
  if (*iy < 0) *iy = 0;
}

void move_object(SmoObject *obj, int x, int y) {
  Widget w = obj->widgets[0];
  // When the object's window is its widget's own, the move goes through Xt so that the toolkit's
  // record of the position stays right. Otherwise the window is moved directly. The object's
  // fields are set in both cases.
  if (w && XtIsWidget(w) && XtWindow(w) == obj->window)
    XtMoveWidget(w, static_cast<Position>(x), static_cast<Position>(y));
  else if (SMOusableWindow(obj))
    XMoveWindow(display_of(obj), obj->window, x, y);
  obj->x = x;
  obj->y = y;
}

XRectangle x_rect(int x, int y, int width, int height) {
  XRectangle r;
  r.x = static_cast<short>(x);
  r.y = static_cast<short>(y);
  // The rectangle's fields have 16 bits, and a negative size would turn into a huge one, so it
  // becomes 0.
  r.width = static_cast<unsigned short>(width > 0 ? width : 0);
  r.height = static_cast<unsigned short>(height > 0 ? height : 0);
  return r;
}

}  // namespace

const DragRecord &DragCurrentRecord() { return curobj; }
bool DragImageShown() { return save_under != 0; }

// Compares the image's recorded place with a new one of the given size. On overlap it returns 1,
// with the shared rectangle in box and the old place minus the new one in region, which the caller
// must destroy. Without overlap it returns 0 and touches neither. An old place at x = 0 and a new
// one at x = 30, both 100 wide at the same height, share x 30 to 100 and leave 0 to 30 bare.
int DragOverlapRegion(const DragRecord *rec, int x, int y, int width, int height, Region *region, XRectangle *box) {
  Region old_r = XCreateRegion(), new_r = XCreateRegion(), both = XCreateRegion();
  XRectangle a = x_rect(rec->x, rec->y, rec->width, rec->height), b = x_rect(x, y, width, height);
  XUnionRectWithRegion(&a, old_r, old_r);
  XUnionRectWithRegion(&b, new_r, new_r);
  XIntersectRegion(old_r, new_r, both);
  const int overlap = XEmptyRegion(both) ? 0 : 1;
  if (overlap) {
    if (box) XClipBox(both, box);
    if (region) {
      Region rest = XCreateRegion();
      XSubtractRegion(old_r, new_r, rest);
      *region = rest;
    }
  }
  XDestroyRegion(old_r);
  XDestroyRegion(new_r);
  XDestroyRegion(both);
  return overlap;
}

// Draws the image at x, y, moves it there from its old place, or takes it away when remove is set.
// The background under it is saved before drawing and put back before the image moves on. The size
// comes from rec and must not change while an image is shown.
void DragImage(DragRecord *rec, Pixmap image, Pixmap mask, int x, int y, int remove, CliNodeInfo *info,
               GC image_gc, GC save_gc) {
  Display *d = info->display;
  const Window root = info->root;
  const unsigned w = static_cast<unsigned>(rec->width > 0 ? rec->width : 0);
  const unsigned h = static_cast<unsigned>(rec->height > 0 ? rec->height : 0);
  if (!w || !h) return;
  if (!save_under) {
    // Nothing is drawn yet: nothing to take away.
    if (remove) return;
    SMOflushExposes(d);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(d, DefaultScreen(d)));
    save_under = XCreatePixmap(d, root, w, h, depth);
    XCopyArea(d, root, save_under, save_gc, x, y, w, h, 0, 0);
    // A mask is installed by the caller before the first draw. Without one, any clip left in the
    // shared context from an earlier picture has to be cleared here.
    if (!mask) {
      keep_pix = XCreatePixmap(d, root, w, h, depth);
      XSetClipMask(d, image_gc, None);
    }
  } else {
    Region rest = nullptr;
    XRectangle box{};
    // Only unmasked images use the overlap method, which flickers less because the shared part is
    // not restored in between. With a mask the whole old place is restored first.
    const bool overlap = !remove && !mask && DragOverlapRegion(rec, x, y, static_cast<int>(w), static_cast<int>(h),
                                                               &rest, &box);
    if (!overlap) {
      // The restore must come before the new save. In the other order, parts of the old image
      // could be saved as background.
      XCopyArea(d, save_under, root, save_gc, 0, 0, w, h, rec->x, rec->y);
      if (!remove) XCopyArea(d, root, save_under, save_gc, x, y, w, h, 0, 0);
    } else {
      // Only the part of the old place the new one leaves bare is
      // restored; the part under both keeps its saved background, which
      // the new save would otherwise take from the image itself.
      XSetRegion(d, save_gc, rest);
      XCopyArea(d, save_under, root, save_gc, 0, 0, w, h, rec->x, rec->y);
      XSetClipMask(d, save_gc, None);
      // The saved background of the shared part is set aside, the new place is saved with the old
      // image still in it, and the kept part then covers those image pixels. With a width of 50
      // and a move from x = 100 to 120, the shared part is 30 wide: it is read at 20 in the old
      // save and written at 0 in the new one.
      XCopyArea(d, save_under, keep_pix, save_gc, box.x - rec->x, box.y - rec->y, box.width, box.height, 0, 0);
      XCopyArea(d, root, save_under, save_gc, x, y, w, h, 0, 0);
      XCopyArea(d, keep_pix, save_under, save_gc, 0, 0, box.width, box.height, box.x - x, box.y - y);
      XDestroyRegion(rest);
    }
    // Freeing the saved background marks the image as gone, so the next draw starts afresh and may
    // use another size or mask.
    if (remove) {
      XFreePixmap(d, save_under);
      save_under = 0;
      if (keep_pix) XFreePixmap(d, keep_pix);
      keep_pix = 0;
      XFlush(d);
      return;
    }
  }
  rec->x = x;
  rec->y = y;
  // The mask's coordinates start at the image's corner while the drawing is on the root window, so
  // the clip origin moves along with the image.
  if (mask) XSetClipOrigin(d, image_gc, x, y);
  if (image) XCopyArea(d, image, root, image_gc, 0, 0, w, h, x, y);
  XFlush(d);
}

// Returns 0 and leaves pixel alone when the class has no mask colour property or it is not set.
int DragGetMaskColor(SmoObject *obj, unsigned long *pixel) {
  if (!obj || obj->cls->prop_count <= DI_MASK_COLOUR || !SMOisSet(obj, DI_MASK_COLOUR)) return 0;
  Display *d = display_of(obj);
  XColor c{};
  SMOcvtSTRtoRGB(d, value(obj, DI_MASK_COLOUR), 0, &c);
  *pixel = SMOgetColorIndex(d, &c);
  return 1;
}

// Gives 0 with a zero size when the property is empty or the picture cannot be had. SMODoDragDrop
// frees the pixmap it gets from here.
Pixmap DragGetPixmap(SmoObject *obj, int index, int *width, int *height) {
  *width = *height = 0;
  const char *file = list_value(obj, index);
  if (!file) return 0;
  int w = 0, h = 0;
  Pixmap p = SMOGetPixmap(obj, file, 0, 0, &w, &h);
  if (!p || p == SMO_NO_PIXMAP || w <= 0 || h <= 0) return 0;
  const char *type = value(obj, DI_DISPLAY_TYPE);
  if (type && LIB_ObjPropValStringToID(type) == WORD_SCALE) {
    // For this display type the picture is scaled to the object's size. The window's real size is
    // preferred, and the recorded one serves when there is no usable window.
    int ow = obj->width, oh = obj->height;
    XWindowAttributes wa;
    if (SMOusableWindow(obj) && XGetWindowAttributes(display_of(obj), obj->window, &wa)) {
      ow = wa.width;
      oh = wa.height;
    }
    if (ow > 0 && oh > 0 && (ow != w || oh != h)) {
      SMOscalePixmap(obj, node_of(obj)->image_gc, &p, w, h, ow, oh);
      w = ow;
      h = oh;
    }
  }
  *width = w;
  *height = h;
  return p;
}

// Only graphic and transparent objects can be drop targets; a window of any other class gives
// null.
SmoObject *SMOFindDropObj(Window window) {
  Window run_window = 0;
  int index = -1;
  SmoObject *obj = CVGetObjFromWindow(window, &run_window, &index);
  if (!obj || !obj->cls) return nullptr;
  const int id = obj->cls->id;
  return id == SMO_CLASS_GRAPHIC || id == SMO_CLASS_TRANSPARENT ? obj : nullptr;
}

int DragValidDrop(SmoObject *target) {
  if (!target || !dragged || target == dragged || !target->cls) return 0;
  const char *offered = list_value(dragged, DI_OFFERED);
  const char *accepted = nullptr;
  switch (target->cls->id) {
    case SMO_CLASS_GRAPHIC: accepted = list_value(target, DI_ACCEPTED); break;
    case SMO_CLASS_TRANSPARENT: accepted = list_value(target, TRN_ACCEPTED); break;
    default: return 0;
  }
  // "ALL" on either side is enough, even when the other side has no list. Otherwise both lists are
  // needed and one common entry decides, ignoring case: "red;blue" matches "Blue;green", but "
  // blue" with its blank does not match "blue".
  if ((offered && strcmpi(offered, "ALL") == 0) || (accepted && strcmpi(accepted, "ALL") == 0)) return 1;
  if (!offered || !accepted) return 0;
  // Copies are split; the property values stay as they are.
  std::vector<std::string> give, take;
  if (!split_list(offered, &give) || !split_list(accepted, &take)) return 0;
  for (const std::string &g : give)
    for (const std::string &t : take)
      if (strcmpi(g.c_str(), t.c_str()) == 0) return 1;
  return 0;
}

SmoObject *DragDraggedObject() { return dragged; }
void DragSetDraggedObject(SmoObject *obj) { dragged = obj; }

// Runs one whole drag and returns only when it has ended. The pictures ending in _a are shown
// while no valid target is under the pointer, those ending in _b over a valid one. The pixmaps
// remain the caller's to free.
void DragExec(SmoObject *obj, Pixmap image_b, Pixmap image_a, Pixmap mask_b, Pixmap mask_a, int width_b,
              int height_b, int width_a, int height_a, int click_mode, int to_top, int keep_pointer, int move,
              int stay) {
  Display *d = display_of(obj);
  CliNodeInfo *info = node_of(obj);
  const char *placement = list_value(obj, DI_PLACEMENT);
  const bool centred = placement && strcmpi(placement, "Centered") == 0;
  GC image_gc = root_gc(info, &info->drag_image_gc);
  GC save_gc = root_gc(info, &info->drag_save_gc);

  Pixmap blank_pm = 0;
  Cursor blank = None;
  if (!keep_pointer) {
    // A 1 x 1 cursor with an empty mask: the pointer is hidden.
    blank_pm = XCreatePixmap(d, info->root, 1, 1, 1);
    GC gc = XCreateGC(d, blank_pm, 0, nullptr);
    XSetForeground(d, gc, 0);
    XFillRectangle(d, blank_pm, gc, 0, 0, 1, 1);
    XFreeGC(d, gc);
    XColor black{};
    blank = XCreatePixmapCursor(d, blank_pm, blank_pm, &black, &black, 0, 0);
  }
  Pixmap image = image_a, mask = mask_a;
  XSetClipMask(d, image_gc, mask ? mask : None);
  curobj.width = width_a;
  curobj.height = height_a;

  const unsigned event_mask =
      ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask;
  // With owner events on, motion over the program's own windows is reported for the window under
  // the pointer. SMOFindDropObj depends on that to find the target.
  XGrabPointer(d, info->root, True, event_mask, GrabModeAsync, GrabModeAsync, None, blank, CurrentTime);
  XAllowEvents(d, AsyncBoth, CurrentTime);

  bool valid = false, ended_by_3 = false, first_release = false;
  SmoObject *target = nullptr;
  // The object being moved is taken off the screen, so the pointer meets the windows beneath it
  // and its old place shows what lies there.
  if (move && SMOusableWindow(obj)) XUnmapWindow(d, obj->window);
  SMOflushExposes(d);

  int last_x = 0, last_y = 0;
  Window last_window = 0;
  {
    // Where the pointer is now, should the drop come with no event of its own.
    Window r, c;
    int wx, wy;
    unsigned m;
    XQueryPointer(d, info->root, &r, &c, &last_x, &last_y, &wx, &wy, &m);
  }
  XtAppContext app = XtDisplayToApplicationContext(d);
  // Events are fetched but mostly not dispatched, so the rest of the interface does not react to
  // the mouse or the keys until the drag ends.
  for (bool done = false; !done;) {
    XEvent ev;
    XtAppNextEvent(app, &ev);
    switch (ev.type) {
      case ButtonPress:
        if (ev.xbutton.button != Button3) break;
        ended_by_3 = true;
        // A press of the third button cancels. The target is kept, though, and together with
        // ended_by_3 it still decides below whether the object moves to the target's window.
        valid = false;
        last_x = ev.xbutton.x_root;
        last_y = ev.xbutton.y_root;
        last_window = ev.xbutton.window;
        SMOgenObjEvent(obj, 8029, DI_CANCEL, 8048, DI_APP_CANCEL);
        done = true;
        break;
      case ButtonRelease:
        last_x = ev.xbutton.x_root;
        last_y = ev.xbutton.y_root;
        last_window = ev.xbutton.window;
        // In click mode the object is picked up by one click and dropped by the next, so two
        // releases pass before the loop ends. Without it the first release is the drop.
        if (click_mode && !first_release) {
          // The release of the press that picked the object up.
          first_release = true;
          break;
        }
        done = true;
        break;
      case MotionNotify: {
        // Only the latest position counts.
        while (XCheckTypedEvent(d, MotionNotify, &ev)) {
        }
        last_x = ev.xmotion.x_root;
        last_y = ev.xmotion.y_root;
        last_window = ev.xmotion.window;
        if (click_mode && !first_release) break;
        const bool was_valid = valid;
        target = SMOFindDropObj(ev.xmotion.window);
        valid = DragValidDrop(target) != 0;
        if (!valid) target = nullptr;
        if (valid != was_valid) {
          // The old image is removed while its size and mask are still in force. Only then are the
          // picture, mask and size exchanged, as the saved background fits just the old size.
          DragImage(&curobj, image, mask, curobj.x, curobj.y, 1, info, image_gc, save_gc);
          image = valid ? image_b : image_a;
          mask = valid ? mask_b : mask_a;
          curobj.width = valid ? width_b : width_a;
          curobj.height = valid ? height_b : height_a;
          if (mask) XSetClipMask(d, image_gc, mask);
        }
        int ix = 0, iy = 0;
        image_place(last_x, last_y, curobj.width, curobj.height, &ix, &iy);
        DragImage(&curobj, image, mask, ix, iy, 0, info, image_gc, save_gc);
        break;
      }
      case EnterNotify:
      case LeaveNotify:
      case Expose:
      case GraphicsExpose:
      case NoExpose:
        // These are dispatched so that windows uncovered during the drag still get redrawn.
        XtDispatchEvent(&ev);
        break;
      default:
        // Keys and everything else made during a drag are lost.
        break;
    }
  }
  int ix = 0, iy = 0;
  // The image's corner, not the pointer, is the drop position, and ix and iy serve again below to
  // place the object.
  image_place(last_x, last_y, curobj.width, curobj.height, &ix, &iy);
  DragImage(&curobj, image, mask, ix, iy, 1, info, image_gc, save_gc);

  // Into another run window.
  Widget new_parent = nullptr;
  int new_window = -1;
  // There are two ways into another window: over a target that lives there, or over no target but
  // on a window that find_tag matches to another run window with a drawing area. The first also
  // covers a cancelled drag when the object need not stay where it was.
  if (target && target->win_index != obj->win_index && move && (valid || (ended_by_3 && !stay))) {
    new_parent = target->parent;
    new_window = target->win_index;
  } else if (!target && !valid && move && !stay && last_window && obj->parent &&
             last_window != XtWindow(obj->parent)) {
    Widget w = XtWindowToWidget(d, last_window);
    const int n = w ? find_tag(w) : -1;
    if (n >= 0 && n != obj->win_index && rwins[n].drawing_area) {
      new_parent = rwins[n].drawing_area;
      new_window = n;
    }
  }
  if (new_parent) {
    // The widget is not carried over to its new parent: the class destroys it with code 1 and
    // creates it anew there. The object leaves its old list before win_index changes and then
    // joins the list of the new window.
    if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 1, 0, nullptr);
    obj->window = obj->cls->Create ? obj->cls->Create(new_parent, obj) : 0;
    if (obj->window) SMOMapObject(obj, 0);
    CVRemoveFromObjLst(obj);
    obj->win_index = new_window;
    obj->parent = new_parent;
    CVAddToObjLst(new_window, obj);
  }
  // Shows the object again after it was unmapped at the start of a move.
  if (SMOusableWindow(obj)) XMapWindow(d, obj->window);

  if (valid && target) {
    if (move) {
      int nx = 0, ny = 0;
      if (centred) {
        // A target at x = 200 and 100 wide with an object 40 wide gives 200 + 50 - 20 = 230, so
        // both centres fall together.
        nx = target->x + target->width / 2 - obj->width / 2;
        ny = target->y + target->height / 2 - obj->height / 2;
      } else if (target->parent && XtWindow(target->parent)) {
        Window child;
        XTranslateCoordinates(d, info->root, XtWindow(target->parent), ix, iy, &nx, &ny, &child);
      }
      // Each axis is checked by itself, and a position outside the screen's range is replaced by
      // the target's own corner on that axis.
      if (nx < 0 || nx >= info->width) nx = target->x;
      if (ny < 0 || ny >= info->height) ny = target->y;
      move_object(obj, nx, ny);
      if (to_top) CVBringObjToTop(obj);
    }
    const char *name = value(target, target->cls->id == SMO_CLASS_GRAPHIC ? DI_NAME : TRN_NAME);
    // The result is stored before the event is raised, so whatever answers the event can already
    // read the target's name.
    SMOchangeVal(obj, DI_RESULT, name ? name : "CVNOTSET", 0);
    SMOgenObjEvent(obj, 8027, DI_DROP_OK, 8049, DI_APP_DROP_OK);
  } else {
    // Without a valid target a moving object is still put down where it was released, unless it
    // has to stay. Its parent may just have changed above, and the position is worked out relative
    // to the new one.
    if (move && !stay && obj->parent && XtWindow(obj->parent)) {
      int nx = 0, ny = 0;
      Window child;
      XTranslateCoordinates(d, info->root, XtWindow(obj->parent), ix, iy, &nx, &ny, &child);
      move_object(obj, nx, ny);
    }
    SMOchangeVal(obj, DI_RESULT, "CVNOTSET", 0);
    if (to_top) CVBringObjToTop(obj);
    // A cancelled drag has already raised its own event in the loop and does not count as a failed
    // drop.
    if (!ended_by_3) SMOgenObjEvent(obj, 8028, DI_DROP_FAILED, 8050, DI_APP_DROP_FAILED);
  }

  XSync(d, False);
  XEvent ev;
  // Motion left over from the drag is thrown away while the pointer is still grabbed, so that it
  // does not reach the normal handlers afterwards.
  while (XCheckMaskEvent(d, PointerMotionMask | ButtonMotionMask, &ev)) {
  }
  XUngrabPointer(d, CurrentTime);
  XFlush(d);
  if (blank != None) XFreeCursor(d, blank);
  if (blank_pm) XFreePixmap(d, blank_pm);
}

int SMODoDragDrop(SmoObject *obj) {
  if (!obj || !obj->cls || obj->cls->prop_count <= DI_FALLBACK_IMAGE) return 1;
  Display *d = display_of(obj);
  const bool click_mode = is(obj, DI_MODE, "Click");
  const bool to_top = is(obj, DI_TO_TOP, "TRUE");
  const bool keep_pointer = is(obj, DI_KEEP_POINTER, "TRUE");
  const bool move = is(obj, DI_ACTION, "Move");
  const bool stay = is(obj, DI_STAY, "TRUE");
  dragged = obj;

  unsigned long colour = 0;
  const bool coloured = DragGetMaskColor(obj, &colour) != 0;
  Pixmap mask_a = 0, mask_b = 0;
  int w = 0, h = 0;
  auto mask_from_file = [&](int index) -> Pixmap {
    // A mask picture is read at the display's depth; a clip mask has one
    // plane, so its white is taken as clear and everything else as opaque.
    Pixmap p = DragGetPixmap(obj, index, &w, &h);
    if (!p) return 0;
    Pixmap m = DragGenMaskPix(obj, p, w, h, node_of(obj)->white_pixel);
    XFreePixmap(d, p);
    return m;
  };
  const char *mask_text_a = value(obj, DI_MASK), *mask_text_b = value(obj, DI_MASK_VALID);
  // Equal names are loaded once and share one pixmap, which the freeing at the end has to allow
  // for.
  const bool masks_same = mask_text_a && mask_text_b && std::strcmp(mask_text_a, mask_text_b) == 0;
  // A mask colour takes precedence over mask pictures. Its masks are made from the images
  // themselves and so must wait until those are loaded.
  if (!coloured) {
    mask_a = mask_from_file(DI_MASK);
    mask_b = masks_same ? mask_a : mask_from_file(DI_MASK_VALID);
  }

  int wa = 0, ha = 0, wb = 0, hb = 0;
  const char *text_a = value(obj, DI_IMAGE), *text_b = value(obj, DI_IMAGE_VALID);
  const bool images_same = text_a && text_b && std::strcmp(text_a, text_b) == 0;
  Pixmap image_a = DragGetPixmap(obj, DI_IMAGE, &wa, &ha);
  Pixmap image_b = images_same ? 0 : DragGetPixmap(obj, DI_IMAGE_VALID, &wb, &hb);
  // The fallback picture is tried before the shared case below, so two equal names that cannot be
  // loaded both end up with the fallback.
  if (!image_a) image_a = DragGetPixmap(obj, DI_FALLBACK_IMAGE, &wa, &ha);
  auto free_masks = [&]() {
    if (mask_a) XFreePixmap(d, mask_a);
    // Both states may share one mask, which must be freed only once.
    if (mask_b && mask_b != mask_a) XFreePixmap(d, mask_b);
  };
  // With no picture at all there is no drag: the dragged object is cleared and no event is raised.
  if (!image_a && !image_b) {
    free_masks();
    dragged = nullptr;
    return 1;
  }
  if (images_same) {
    image_b = image_a;
    wb = wa;
    hb = ha;
  } else if (!image_b) {
    image_b = DragGetPixmap(obj, DI_FALLBACK_IMAGE, &wb, &hb);
  }
  // Without a picture for one state the other's serves, so that nothing
  // is drawn from a pixmap that does not exist.
  if (!image_a) {
    image_a = image_b;
    wa = wb;
    ha = hb;
  } else if (!image_b) {
    image_b = image_a;
    wb = wa;
    hb = ha;
  }
  // Tells whether both states ended up with the same pixmap, by equal names or by substitution.
  // One mask is then enough, and the image is freed only once.
  const bool one_image = image_a == image_b;
  if (coloured) {
    mask_a = DragGenMaskPix(obj, image_a, wa, ha, colour);
    mask_b = one_image ? mask_a : DragGenMaskPix(obj, image_b, wb, hb, colour);
  }
  DragExec(obj, image_b, image_a, mask_b, mask_a, wb, hb, wa, ha, click_mode, to_top, keep_pointer, move, stay);
  dragged = nullptr;
  XFreePixmap(d, image_a);
  if (!one_image) XFreePixmap(d, image_b);
  free_masks();
  return 1;
}
