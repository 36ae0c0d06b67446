// The run window as an object (class 15), the location properties of
// objects and run windows, and the System object.
#include "smo/winobj.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "icons/runwin.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/smouid.h"

namespace {

// These positions index the window class's property table, and the object's values array runs
// parallel to it. They have to follow the order of that table: if a property is inserted before
// one of them, the code reads or writes a neighbour instead.
constexpr int kWindowCursorPos = 6;
constexpr int kWindowNamePos = 14;
constexpr int kWindowVisibleGuardPos = 18;
constexpr std::size_t kWindowText = 256;
// Room for four numbers of up to six characters each: 4 * 6 digits or signs, 3 commas and the
// closing zero make 28 bytes.
constexpr std::size_t kLocationText = 30;

// Guards rwins as well as user_index, which share the same index. The valid numbers run from 0 to
// MAX_RUN_WINDOWS - 1.
bool bad_window(int n) { return n < 0 || n >= MAX_RUN_WINDOWS; }

// The buffer comes zero-filled, and the getters rely on it: a tag for which nothing is written
// still returns a valid empty string. The size includes the closing zero, and the caller releases
// the text with free.
char *new_text(std::size_t size) {
  auto *t = static_cast<char *>(std::calloc(size, 1));
  if (!t) SMOoutOfMemory();
  return t;
}

// Climbs from the widget itself, so a shell passed in is returned as it is. Null in gives null
// out, as does a tree without a shell, so callers have to test the result.
Widget shell_of(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

// A property without text counts as off, and the case of "True" does not matter.
bool value_on(const SmoObject *obj, int pos) {
  const char *t = SMOvalText(obj, pos);
  return t && strcmpi(t, "True") == 0;
}

// The rectangle a location property presents.
struct Rect {
  // w and h are sizes, not the far corner. The right and bottom edges are always derived as x + w
  // and y + h.
  int x, y, w, h;
};

// Measures the window manager's frame around the dialog, not the dialog itself. The geometry goes
// into locals first, so on failure *r is untouched and the caller can fill in its own values.
bool window_rect(int n, Rect *r) {
  const RunWindow &rw = rwins[n];
  if (!rw.dialog) return false;
  Window frame = CV_GetMwmShell(rw.dialog);
  if (!frame) return false;
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  if (!XGetGeometry(rw.display, frame, &root, &x, &y, &w, &h, &border, &depth)) return false;
  *r = Rect{x, y, static_cast<int>(w), static_cast<int>(h)};
  return true;
}

// For a rectangle at 10,20 that is 100 wide and 50 high, the area is "10,20,110,70" (two corners),
// the rectangle "10,20,100,50" (corner and size), the right edge "110" and the bottom "70". An
// unknown tag writes nothing and leaves the caller's text empty.
void format_location(char *text, const Rect &r, int tag, unsigned long id) {
  switch (tag) {
    case TAG_AREA: std::snprintf(text, kLocationText, "%d,%d,%d,%d", r.x, r.y, r.x + r.w, r.y + r.h); break;
    case TAG_BOTTOM: std::snprintf(text, kLocationText, "%d", r.y + r.h); break;
    case TAG_HEIGHT: std::snprintf(text, kLocationText, "%d", r.h); break;
    case TAG_RIGHT: std::snprintf(text, kLocationText, "%d", r.x + r.w); break;
    case TAG_WIDTH: std::snprintf(text, kLocationText, "%d", r.w); break;
    case TAG_SIZE: std::snprintf(text, kLocationText, "%d,%d", r.w, r.h); break;
    case TAG_X: std::snprintf(text, kLocationText, "%d", r.x); break;
    case TAG_POSITION: std::snprintf(text, kLocationText, "%d,%d", r.x, r.y); break;
    case TAG_RECTANGLE: std::snprintf(text, kLocationText, "%d,%d,%d,%d", r.x, r.y, r.w, r.h); break;
    case TAG_Y: std::snprintf(text, kLocationText, "%d", r.y); break;
    case TAG_WINDOW_ID: std::snprintf(text, kLocationText, "%lu", id); break;
    default: break;
  }
}

// Parses the value into the rectangle by the tag's form. Numbers missing
// from the end leave their fields as they are; an area or an edge without
// all its numbers changes nothing, since half a corner has no meaning.
void parse_location(const char *value, int tag, Rect *r) {
  int a[4] = {0, 0, 0, 0};
  // got counts the leading numbers that could be read, and each case below tests it before using
  // a[]. "640" gives 1, so a size changes only its width; an empty value gives EOF, which is
  // negative and fails every test.
  const int got = std::sscanf(value, "%d,%d,%d,%d", &a[0], &a[1], &a[2], &a[3]);
  switch (tag) {
    case TAG_AREA:
      // The far corner is turned into a size: "10,20,110,70" becomes x 10, y 20, width 100, height
      // 50.
      if (got == 4) *r = Rect{a[0], a[1], a[2] - a[0], a[3] - a[1]};
      break;
    case TAG_BOTTOM:
      // Moving an edge shifts the rectangle and keeps its size: with a height of 100, a bottom of
      // 300 gives y = 200. The right edge works the same way on x.
      if (got >= 1) r->y = a[0] - r->h;
      break;
    case TAG_RIGHT:
      if (got >= 1) r->x = a[0] - r->w;
      break;
    case TAG_HEIGHT:
      if (got >= 1) r->h = a[0];
      break;
    case TAG_WIDTH:
      if (got >= 1) r->w = a[0];
      break;
    case TAG_X:
      if (got >= 1) r->x = a[0];
      break;
    case TAG_Y:
      if (got >= 1) r->y = a[0];
      break;
    case TAG_SIZE:
      if (got >= 1) r->w = a[0];
      if (got >= 2) r->h = a[1];
      break;
    case TAG_POSITION:
      if (got >= 1) r->x = a[0];
      if (got >= 2) r->y = a[1];
      break;
    case TAG_RECTANGLE:
      if (got >= 1) r->x = a[0];
      if (got >= 2) r->y = a[1];
      if (got >= 3) r->w = a[2];
      if (got >= 4) r->h = a[3];
      break;
    default:
      break;
  }
  // Runs for every tag, even when nothing was parsed, so no caller gets a width or height below 1.
  // An area whose corners are swapped yields a negative size and ends up as 10 here.
  CV_CheckWH(&r->w, &r->h);
}

// The result can still be null when SMOdisplay is, which is why the System object's functions test
// it before any X call.
Display *current_display() {
  if (const RunWindow *rw = RUNcurrent_window(); rw && rw->display) return rw->display;
  return SMOdisplay;
}

Window current_system_window(Display *d) {
  if (const RunWindow *rw = RUNcurrent_window(); rw && XtIsRealized(rw->dialog)) return XtWindow(rw->dialog);
  return DefaultRootWindow(d);
}

// Returns the default text from the class registry, not the value of an object. An unregistered
// class, a position past the table or a missing default gives an empty string, so the result can
// go straight to a %s format.
const char *system_default(int pos) {
  if (SMO_CLASS_SYSTEM >= SMOtotalReg) return "";
  const SmoClass &c = SMOreg[SMO_CLASS_SYSTEM];
  return (pos < c.prop_count && c.props[pos]->def) ? c.props[pos]->def : "";
}

}  // namespace

// ---- Window object ------------------------------------------------------------

int CVInitWindowObj(Display *display, int window) {
  // The registry slot may exist without a registered class in it, so the name is checked as well
  // as the count. Returns 0 when no object is made and 1 otherwise.
  if (bad_window(window) || SMO_CLASS_WINDOW >= SMOtotalReg || !SMOreg[SMO_CLASS_WINDOW].name) return 0;
  SmoClass *cls = &SMOreg[SMO_CLASS_WINDOW];
  SmoObject *obj = NewObjectRecord(cls);
  obj->cls = cls;
  obj->kind = SMO_CLASS_WINDOW;
  obj->win_index = window;
  obj->node = display ? CLIGetNodeInfo(display) : nullptr;
  obj->pixmap = obj->mask = SMO_NO_PIXMAP;
  // Zero marks a handle as having no window.
  for (Window &h : obj->handles) h = 0;
  for (int i = 0; i < cls->prop_count; ++i) {
    SmoPropValue *v = obj->values[i];
    *v = SmoPropValue{};
    // The text points at the class's own default string; no copy is made here.
    v->text = cls->props[i]->def;
    v->file_type = -1;
    v->pixmap = SMO_NO_PIXMAP;
    v->class_word = -1;
  }
  rwins[window].window_object = obj;
  // The object is attached to its run window before the name is set. The name property starts as a
  // copy of what user_index holds, with an empty string for a window without a name.
  if (kWindowNamePos < cls->prop_count) SMOsetPropValue(obj, kWindowNamePos, user_index[window] ? user_index[window] : "");
  return 1;
}

// Releases what CVInitWindowObj set up. Events and object data go first, while the record and its
// class are still usable; then each value, the array that holds them, and the record. Clearing
// window_object at the end makes a second call return early.
void CVDeleteWindowObj(int window) {
  if (bad_window(window)) return;
  SmoObject *obj = rwins[window].window_object;
  if (!obj) return;
  CVdeleteSmoEvents(obj);
  SMOremoveObjData(obj);
  for (int i = 0; i < obj->cls->prop_count; ++i) std::free(obj->values[i]);
  std::free(obj->values);
  std::free(obj);
  rwins[window].window_object = nullptr;
}

// Returns the lowest matching window number, or -1 for a null name or no match. Slots without a
// name are skipped.
int CV_LocateWindowID(const char *name) {
  if (!name) return -1;
  for (int n = 0; n < MAX_RUN_WINDOWS; ++n)
    if (user_index[n] && strcmpi(user_index[n], name) == 0) return n;
  return -1;
}

// Null means there is no such window, object or property; an empty string means the property
// exists but has nothing to show now, such as the title of an unrealized shell. Background, name
// and title are read from the live window state, and the other tags from the stored property text.
char *CV_GetWindowData(int window, int tag) {
  if (bad_window(window)) return nullptr;
  SmoObject *obj = rwins[window].window_object;
  if (!obj) return nullptr;
  const int i = SMOpropTagToIndex(obj, tag);
  if (i < 0) return nullptr;
  const RunWindow &rw = rwins[window];
  char *text = new_text(kWindowText);
  switch (tag) {
    case TAG_BACKGROUND: {
      if (!rw.dialog) break;
      Pixel p = 0;
      XtVaGetValues(rw.dialog, XmNbackground, &p, nullptr);
      // The widget only knows a pixel number, so the server is asked for the colour behind it, in
      // the node's colormap if the object has a node and else in SMOcmap.
      XColor c{};
      c.pixel = p;
      Colormap cmap = obj->node ? obj->node->visual.colormap : SMOcmap;
      XQueryColor(rw.display, cmap, &c);
      std::snprintf(text, kWindowText, "%s", SMOcvtRGBtoSTR(c.red, c.green, c.blue, 0));
      break;
    }
    case TAG_NAME:
      std::snprintf(text, kWindowText, "%s", user_index[window] ? user_index[window] : "");
      break;
    case TAG_TITLE: {
      Widget shell = shell_of(rw.dialog);
      char *name = nullptr;
      // The title is read back from the X window, where CV_SetWindowData stores it with
      // XStoreName. XFetchName allocates the string, so it is released with XFree and not free.
      if (shell && XtIsRealized(shell) && XFetchName(rw.display, XtWindow(shell), &name) && name) {
        std::snprintf(text, kWindowText, "%s", name);
        XFree(name);
      }
      break;
    }
    default:
      std::snprintf(text, kWindowText, "%s", SMOvalText(obj, i) ? SMOvalText(obj, i) : "");
      break;
  }
  return text;
}

// Stores the value as a property and then applies it to the live window for the tags that have an
// effect there. A window that is not yet built keeps the stored value, and the steps that need its
// widgets are skipped.
void CV_SetWindowData(int window, int tag, const char *value) {
  if (bad_window(window) || !value) return;
  SmoObject *obj = rwins[window].window_object;
  if (!obj) return;
  const int i = SMOpropTagToIndex(obj, tag);
  if (i < 0) return;
  RunWindow &rw = rwins[window];
  // A name another window uses is refused before anything is stored, so the
  // window keeps its old name also as a property.
  if (tag == TAG_NAME) {
    for (int n = 0; n < MAX_RUN_WINDOWS; ++n)
      if (n != window && user_index[n] && *user_index[n] && strcmpi(user_index[n], value) == 0) return;
  }
  SMOsetPropValue(obj, i, value);
  Widget shell = shell_of(rw.dialog);
  switch (tag) {
    case TAG_BACKGROUND: {
      if (!rw.display || !rw.dialog) break;
      XColor c{};
      SMOcvtSTRtoRGB(rw.display, value, 0, &c);
      const unsigned long pixel = SMOgetColorIndex(rw.display, &c);
      XtVaSetValues(rw.dialog, XmNbackground, pixel, nullptr);
      if (shell) XtVaSetValues(shell, XmNbackground, pixel, nullptr);
      const CliNodeInfo *node = CLIGetNodeInfo(rw.display);
      // The fill covers the node's full width and height, or the run window's own size when no
      // node is known.
      const unsigned w = static_cast<unsigned>(node ? node->width : rw.width);
      const unsigned h = static_cast<unsigned>(node ? node->height : rw.height);
      if (rw.gc) {
        // The drawing context keeps this pixel as its foreground after the fill.
        XSetForeground(rw.display, rw.gc, pixel);
        if (rw.pixmap) XFillRectangle(rw.display, rw.pixmap, rw.gc, 0, 0, w, h);
        if (rw.window) XFillRectangle(rw.display, rw.window, rw.gc, 0, 0, w, h);
      }
      XFlush(rw.display);
      break;
    }
    case TAG_CURSOR: {
      const int id = LIB_ObjPropValStringToID(SMOvalText(obj, kWindowCursorPos));
      if (id && rw.window) SMOCursorWin(rw.display, rw.window, id);
      break;
    }
    case TAG_FOCUS: {
      // This comes before CURRENT_WINDOW changes, so RUNcurrent_display is still asked while the
      // previous window is the current one.
      CVChangeDefaultRGBs(RUNcurrent_display(), rw.display);
      if (window != CURRENT_WINDOW) {
        CURRENT_WINDOW = window;
        if (rw.dialog && XtIsRealized(rw.dialog))
          XSetInputFocus(rw.display, XtWindow(rw.dialog), RevertToPointerRoot, CurrentTime);
      }
      if (strcmpi(value, "True") == 0) OverideObjEvtHandling();
      break;
    }
    case TAG_NAME:
      // user_index owns its strings: each is allocated with strdup and released with free, so a
      // literal must never be put there.
      std::free(user_index[window]);
      user_index[window] = strdup(value);
      break;
    case TAG_TITLE:
      if (shell && XtIsRealized(shell)) XStoreName(rw.display, XtWindow(shell), value);
      break;
    case TAG_VISIBLE: {
      if (!shell || !XtIsRealized(shell)) break;
      const bool on = strcmpi(value, "True") == 0, guard = value_on(obj, kWindowVisibleGuardPos);
      if (on && !guard) XMapWindow(rw.display, XtWindow(shell));
      if (!on && guard) XUnmapWindow(rw.display, XtWindow(shell));
      break;
    }
    default:
      break;
  }
}

void CVTimerTerm() {
  // Without a current run window the main display's loop is woken.
  Display *d = RUNcurrent_display();
  if (d) CVTimerEnd(d, 0);
}

// ---- Location -------------------------------------------------------------------

int CV_LocationProp(int tag) {
  switch (tag) {
    case TAG_AREA: case TAG_BOTTOM: case TAG_HEIGHT: case TAG_RIGHT: case TAG_WIDTH: case TAG_SIZE:
    case TAG_X: case TAG_POSITION: case TAG_RECTANGLE: case TAG_Y: case TAG_WINDOW_ID:
      return tag;
    default:
      return -1;
  }
}

// Corrects both values in place. Zero and negative sizes become 10, while 1 and up stay; X refuses
// windows with a zero width or height.
void CV_CheckWH(int *width, int *height) {
  if (*width <= 0) *width = 10;
  if (*height <= 0) *height = 10;
}

char *CV_GetLocationData(SmoObject *obj, int tag) {
  if (!obj) return nullptr;
  char *text = new_text(kLocationText);
  Widget w = obj->widgets[0];
  // The position and size come from the object's record, not from its widget, so they are
  // available before it is realized. Only the window id needs the realized widget and is 0 until
  // then.
  format_location(text, Rect{obj->x, obj->y, obj->width, obj->height}, tag,
                  w && XtIsRealized(w) ? XtWindowOfObject(w) : 0);
  return text;
}

char *CV_GetLocationData(int window, int tag) {
  if (bad_window(window)) return nullptr;
  Rect r{};
  if (!window_rect(window, &r)) return nullptr;
  char *text = new_text(kLocationText);
  // The rectangle is the frame's, but the id reported is the run window's own window.
  format_location(text, r, tag, rwins[window].window);
  return text;
}

void CV_SetLocationData(SmoObject *obj, int tag, const char *value) {
  if (!obj || !value || tag == TAG_WINDOW_ID || CV_LocationProp(tag) < 0) return;
  Rect r{obj->x, obj->y, obj->width, obj->height};
  // Parsing starts from the present rectangle, so parts that the value doesn't give keep their
  // numbers.
  parse_location(value, tag, &r);
  obj->x = r.x;
  obj->y = r.y;
  obj->width = r.w;
  obj->height = r.h;
  // The record is updated first, so the class's handler finds the new rectangle in the object. A
  // class without a handler just keeps the new numbers.
  if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 5, 0, nullptr);
}

void CV_SetLocationData(int window, int tag, const char *value) {
  if (bad_window(window) || !value || tag == TAG_WINDOW_ID || CV_LocationProp(tag) < 0) return;
  RunWindow &rw = rwins[window];
  Widget shell = shell_of(rw.dialog);
  if (!shell) return;
  Rect r{};
  // Without a window manager there is no frame: the shell's own place and
  // size stand for it.
  if (!window_rect(window, &r)) {
    // These need Xt's own types: XtVaGetValues writes through the pointers in the size of each
    // resource, and an int would be filled only in part.
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, nullptr);
    r = Rect{x, y, w, h};
  }
  parse_location(value, tag, &r);
  CVPositionPopup(rw.display, shell, r.x, r.y);
  XtVaSetValues(shell, XmNwidth, static_cast<Dimension>(r.w), XmNheight, static_cast<Dimension>(r.h), nullptr);
}

// ---- System object -------------------------------------------------------------

char *CV_DoSystemObjGet(int tag) {
  char *text = new_text(kWindowText);
  Display *d = current_display();
  // The coordinates are relative to the window passed in. When the pointer is on another screen,
  // XQueryPointer sets them to zero and the text is "0,0".
  auto pointer = [&](Window relative_to) {
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask;
    if (d) XQueryPointer(d, relative_to, &root, &child, &rx, &ry, &wx, &wy, &mask);
    std::snprintf(text, kWindowText, "%d,%d", wx, wy);
  };
  // Zeroed so that the texts are empty if uname fails.
  struct utsname u {};
  const int scr = d ? DefaultScreen(d) : 0;
  switch (tag) {
    case TAG_NAME: std::snprintf(text, kWindowText, "%s", system_default(2)); break;
    case TAG_SYS_TBD_1: case TAG_SYS_TBD_2: case TAG_SYS_TBD_3: std::snprintf(text, kWindowText, "TBD"); break;
    case TAG_SYS_FALSE: std::snprintf(text, kWindowText, "False"); break;
    case TAG_SYS_WINDOW_POINTER:
      if (d) pointer(current_system_window(d));
      break;
    case TAG_SYS_SCREEN_POINTER:
      if (d) pointer(RootWindow(d, scr));
      break;
    case TAG_SYS_OS:
      uname(&u);
      std::snprintf(text, kWindowText, "%s", u.sysname);
      break;
    case TAG_SYS_OS_RELEASE:
      uname(&u);
      // AIX keeps the major number in version and the minor one in release, so "7" and "2" are
      // joined to "7.2". Other systems have the whole text in release.
      if (std::strcmp(u.sysname, "AIX") == 0)
        std::snprintf(text, kWindowText, "%s.%s", u.version, u.release);
      else
        std::snprintf(text, kWindowText, "%s", u.release);
      break;
    case TAG_SYS_VERSION: std::snprintf(text, kWindowText, "%s", system_default(5)); break;
    case TAG_SYS_PRODUCT: std::snprintf(text, kWindowText, "%s", system_default(6)); break;
    case TAG_SYS_COLORMAP_SIZE:
      if (d) std::snprintf(text, kWindowText, "%d", DefaultVisual(d, scr)->map_entries);
      break;
    case TAG_SYS_SCREEN_HEIGHT:
      if (d) std::snprintf(text, kWindowText, "%d", DisplayHeight(d, scr));
      break;
    case TAG_SYS_MAX_COLORMAPS:
      if (d) std::snprintf(text, kWindowText, "%d", MaxCmapsOfScreen(ScreenOfDisplay(d, scr)));
      break;
    case TAG_SYS_SCREEN_WIDTH:
      if (d) std::snprintf(text, kWindowText, "%d", DisplayWidth(d, scr));
      break;
    default:
      break;
  }
  return text;
}

void CV_DoSystemObjSet(int tag, const char *value) {
  Display *d = current_display();
  if (!d || !value) return;
  int x = 0, y = 0;
  // Both numbers are required, in the "x,y" form that CV_DoSystemObjGet returns; "120" alone moves
  // nothing.
  if (std::sscanf(value, "%d,%d", &x, &y) != 2) return;
  if (tag == TAG_SYS_WINDOW_POINTER)
    XWarpPointer(d, 0, current_system_window(d), 0, 0, 0, 0, x, y);
  else if (tag == TAG_SYS_SCREEN_POINTER)
    XWarpPointer(d, 0, RootWindow(d, DefaultScreen(d)), 0, 0, 0, 0, x, y);
  else
    return;
  // Warping the pointer sends no reply, so without the flush the request could wait in Xlib's
  // buffer until some later call.
  XFlush(d);
}
