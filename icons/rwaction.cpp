// Input on the run windows. X input becomes the run time's input state
// here: which window got it, where the pointer is, which key by what name,
// whether the input a waiting icon asked for has arrived, and which parts
// of a window come back from its backing pixmap.
#include "icons/rwaction.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/escape.h"
#include "core/globals.h"
#include "core/helpicon.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/drawicons.h"
#include "icons/runwin.h"
#include "lib/cvstr.h"
#include "lib/fonts.h"
#include "smo/smo.h"
#include "zoetra/zoetra.h"

// The button, motion and key handlers in this file only raise this flag, when BRVneeds_help() is
// true or the input matches REQUESTED_INPUT. They never lower it, so a wait has to start with it
// at 0.
volatile int CV__FUNCTION_COMPLETE = 0;
// The last button or key event, copied by keep_event(); motion is not kept here.
// RUNglobal_event_ptr stays null until the first such event.
XEvent RUNglobal_event;
XEvent *RUNglobal_event_ptr = nullptr;
CvInputHook cbp = {nullptr};

namespace {

// ORDER: by keysym. A keysym's first row gives its name; a name gives the
// keysym of the first row that accepts it (so "SHIFT" is Shift_L).
struct KeyName {
  KeySym keysym;
  const char *name;
  const char *alias;   // a second accepted name, or null
};
const KeyName key_names[] = {
    {0xFF08, "BS", "BACKSPACE"},   {0xFF09, "TAB", nullptr},        {0xFF0D, "RETURN", nullptr},
    {0xFF50, "HOME", nullptr},     {0xFF51, "LEFT", "LEFT_ARROW"},  {0xFF52, "UP", "UP_ARROW"},
    {0xFF53, "RIGHT", "RIGHT_ARROW"}, {0xFF54, "DOWN", "DOWN_ARROW"}, {0xFF55, "PRIOR", "PREVIOUS"},
    {0xFF56, "NEXT", nullptr},     {0xFF57, "END", nullptr},        {0xFF60, "SELECT", nullptr},
    {0xFF63, "INS", "INSERT"},     {0xFF67, "DO", nullptr},         {0xFF68, "FIND", nullptr},
    {0xFF6A, "HELP", nullptr},     {0xFF8D, "KP_ENTER", nullptr},   {0xFFAC, "KP_,", nullptr},
    {0xFFAD, "KP_-", nullptr},     {0xFFAE, "KP_DECIMAL", nullptr}, {0xFFE1, "SHIFT", nullptr},
    {0xFFE2, "SHIFT", nullptr},    {0xFFE3, "CONTROL", nullptr},    {0xFFE4, "CONTROL", nullptr},
    {0xFFE5, "CAPS_LOCK", nullptr}, {0xFFE9, "COMPOSE", nullptr},   {0xFFFF, "DEL", "DELETE"},
};

// Numbered runs of keys: the name is the prefix and a number.
struct KeyRange {
  // Both ends are inclusive, and base is the number given to first: 0xFFB3 is three past 0xFFB0
  // with base 0, so it is KP_3.
  KeySym first, last;
  const char *prefix;
  int base;
};
const KeyRange key_ranges[] = {
    {0xFF91, 0xFF94, "PF", 1},   // KP_F1..KP_F4
    {0xFFB0, 0xFFB9, "KP_", 0},  // KP_0..KP_9
    {0xFFBE, 0xFFD1, "F", 1},    // F1..F20
};

// The client data carries the slot number itself, not an address. The dialog check turns away an
// event that arrives for a slot already freed, so callers must treat -1 as "ignore".
int window_of(XtPointer client) {
  long n = reinterpret_cast<long>(client);
  if (n < 0 || n >= MAX_RUN_WINDOWS || !rwins[n].dialog) return -1;
  return static_cast<int>(n);
}

// Numbers in the input variables keep their four low-order digits.
void set_xy_var(int row, int a, int b) {
  // Two strings of at most 15 characters, a comma and the terminator need 32 bytes, so text cannot
  // truncate.
  char one[16], two[16], text[40];
  itoa(a, one, 4);
  itoa(b, two, 4);
  std::snprintf(text, sizeof text, "%s,%s", one, two);
  VARset_sys_var(row, text);
}

void keep_event(XEvent *event) {
  // Xt's event is only valid while it is being dispatched, so code that looks at it later needs
  // this copy.
  RUNglobal_event = *event;
  RUNglobal_event_ptr = &RUNglobal_event;
}

void traverse_to_drawing_area(int n) {
  if (rwins[n].scrolled && rwins[n].drawing_area) XmProcessTraversal(rwins[n].drawing_area, XmTRAVERSE_CURRENT);
}

// Shared by the translation action and the event handler for motion, which differ only in how they
// find the slot. The input variables are set whether or not motion was requested.
void pointer_moved(int n, XEvent *event) {
  LAST_INPUT_TYPE = INPUT_MOTION;
  rwins[n].x = event->xmotion.x;
  rwins[n].y = event->xmotion.y;
  VARset_sys_var(SV_INPUT_WINDOW, user_index[n]);
  set_xy_var(SV_INPUT_WIN_XY, event->xmotion.x, event->xmotion.y);
  if (REQUESTED_INPUT == INPUT_MOTION) CV__FUNCTION_COMPLETE = 1;
  traverse_to_drawing_area(n);
}

// The null test matters because setup_cv_inputx() stores whatever callback it is given.
void inputx_event_handler(Widget, XtPointer, XEvent *event, Boolean *) {
  if (cbp.callback) cbp.callback(event);
}

// The sum is 1 + 4 + 8 + 64. Adding and removing the handler must use the same mask, or some
// events would stay selected.
constexpr EventMask INPUTX_MASK = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;   // 77

// Guards each use of rwins[CURRENT_WINDOW] below; without it a freed slot could hand null handles
// to Xlib.
bool current_ok() { return RUNcurrent_window() != nullptr; }

}  // namespace

// Named keys are tried first, then the ranges: 0xFF92 is one past 0xFF91 with base 1, giving
// "PF2". Other keysyms keep just their low byte, so 0x41 gives "A". The buffer belongs to the
// caller and must hold KEY_NAME_SIZE bytes; the result points to it.
char *RUNvirt_to_str(KeySym keysym, char *name) {
  for (const KeyName &k : key_names)
    if (k.keysym == keysym) {
      std::snprintf(name, KEY_NAME_SIZE, "%s", k.name);
      return name;
    }
  for (const KeyRange &r : key_ranges)
    if (keysym >= r.first && keysym <= r.last) {
      std::snprintf(name, KEY_NAME_SIZE, "%s%d", r.prefix, static_cast<int>(keysym - r.first) + r.base);
      return name;
    }
  name[0] = static_cast<char>(keysym & 0xff);
  name[1] = '\0';
  return name;
}

// Returns 0 when the name is found and 1 otherwise, leaving KEY_UNKNOWN in keysym. Case is
// ignored. It accepts only names from the two tables, so a plain character such as "A", which
// RUNvirt_to_str() does produce, is refused.
int RUNstr_to_virt(const char *name, KeySym *keysym) {
  *keysym = KEY_UNKNOWN;
  if (!name) return 1;
  for (const KeyName &k : key_names)
    if (strcasecmp(name, k.name) == 0 || (k.alias && strcasecmp(name, k.alias) == 0)) {
      *keysym = k.keysym;
      return 0;
    }
  for (const KeyRange &r : key_ranges) {
    std::size_t plen = std::strlen(r.prefix);
    if (strncasecmp(name, r.prefix, plen) != 0) continue;
    const char *digits = name + plen;
    // With at most two digits v cannot exceed 99, so the sum below cannot overflow.
    if (!*digits || std::strlen(digits) > 2) continue;
    int v = 0;
    bool ok = true;
    for (const char *p = digits; *p; ++p) {
      if (*p < '0' || *p > '9') ok = false;
      else v = v * 10 + (*p - '0');
    }
    // "F01" is not a name the table produces.
    if (!ok || (digits[0] == '0' && digits[1])) continue;
    // For the F keys this is 19 + 1 = 20, so "F21" is refused, while "F12" becomes 0xFFBE + 11 =
    // 0xFFC9.
    int last = static_cast<int>(r.last - r.first) + r.base;
    if (v < r.base || v > last) continue;
    *keysym = r.first + static_cast<KeySym>(v - r.base);
    return 0;
  }
  return 1;
}

void RUN_window_buttons(Widget w, XEvent *event, String *, Cardinal *) {
  int n = find_tag(w);
  if (n < 0 || !event || (event->type != ButtonPress && event->type != ButtonRelease)) return;
  bool press = event->type == ButtonPress;
  if (press) OverideObjEvtHandling();
  switch (event->xbutton.button) {
    case Button1: LAST_INPUT_TYPE = press ? INPUT_B1_PRESS : INPUT_B1_RELEASE; break;
    case Button2: LAST_INPUT_TYPE = press ? INPUT_B2_PRESS : INPUT_B2_RELEASE; break;
    case Button3: LAST_INPUT_TYPE = press ? INPUT_B3_PRESS : INPUT_B3_RELEASE; break;
    default: break;
  }
  rwins[n].x = event->xbutton.x;
  rwins[n].y = event->xbutton.y;
  // A waiting animation hears the buttons: a press is condition 0, a
  // release condition 1.
  chk_stop_sign(press ? 0 : 1);
  // The event is stored before the completion flag goes up, so whoever sees the flag also finds
  // the matching event.
  keep_event(event);
  if (BRVneeds_help() || LAST_INPUT_TYPE == REQUESTED_INPUT ||
      (REQUESTED_INPUT == INPUT_ANY_BUTTON && LAST_INPUT_TYPE >= 3 && LAST_INPUT_TYPE <= 31))
    CV__FUNCTION_COMPLETE = 1;
  VARset_sys_var(SV_INPUT_WINDOW, user_index[n]);
  set_xy_var(SV_INPUT_WIN_XY, event->xbutton.x, event->xbutton.y);
  set_xy_var(SV_INPUT_WIN_WH, rwins[n].attributes.width, rwins[n].attributes.height);
  traverse_to_drawing_area(n);
  // Comes last, when the pointer position and the input variables already describe this click.
  CV_SMOmouseClicks(w, n, &event->xbutton, nullptr);
}

void RUN_window_BPmotion(Widget w, XEvent *event, String *, Cardinal *) {
  int n = find_tag(w);
  if (n < 0 || !event || event->type != MotionNotify) return;
  pointer_moved(n, event);
}

void RUN_window_motion(Widget, XtPointer window, XEvent *event, Boolean *) {
  int n = window_of(window);
  if (n < 0 || !event || event->type != MotionNotify) return;
  pointer_moved(n, event);
}

void RUN_window_keys(Widget w, XtPointer window, XEvent *event, Boolean *) {
  // While that icon runs, everything below is skipped, including the Control+Shift+E stop and the
  // recording of the last key.
  if (current_icon == ICO_T_INPUTX) return;   // that icon reads keys through its hook
  int n = window_of(window);
  if (n < 0 || !event || event->type != KeyPress) return;
  char typed[2] = {0, 0};
  KeySym sym = NoSymbol;
  // The buffer length of 1 leaves typed[1] at zero, because XLookupString does not terminate its
  // text. Keys without text leave typed empty.
  XLookupString(&event->xkey, typed, 1, &sym, nullptr);
  unsigned state = event->xkey.state;
  // The stop combination returns before the key is recorded, so last_input and ctrl_seq_hit keep
  // their earlier values.
  if (sym == XK_E && (state & ControlMask) && (state & ShiftMask)) {
    USER_ESCAPE = 1;
    VARset_sys_var(SV_INPUT_WINDOW, user_index[n]);
    zoetra_stop();
    return;
  }
  RunWindow &rw = rwins[n];
  TwsSlot *field = lookup_text_widget(rw.drawing_area);
  // Return ends a text request: the window then records the field's whole text instead of a key
  // name, and last_key keeps the previous key. Without a field the text is empty; longer text is
  // cut to fit last_input.
  bool text_done = REQUESTED_INPUT == INPUT_TEXT && sym == XK_Return;
  if (text_done) {
    rw.last_input_kind = 0;
    std::snprintf(rw.last_input, sizeof rw.last_input, "%s", field ? field->text : "");
  } else {
    rw.last_key = static_cast<std::int32_t>(sym);
    rw.last_input_kind = 1;
    char name[KEY_NAME_SIZE];
    std::snprintf(rw.last_input, sizeof rw.last_input, "%s", RUNvirt_to_str(sym, name));
  }
  // Modifier keys are left out so that pressing Control or Shift on its own does not overwrite the
  // recorded key. Control with c stores hit 1 and keysym 0x63.
  if ((state & ControlMask) && sym != XK_Shift_L && sym != XK_Shift_R && sym != XK_Control_L &&
      sym != XK_Control_R) {
    if (state & ShiftMask) ctrl_seq_hit[n].shift = 1;
    ctrl_seq_hit[n].hit = 1;
    ctrl_seq_hit[n].keysym = static_cast<std::int32_t>(sym);
  }
  LAST_INPUT_TYPE = INPUT_KEY;
  VARset_sys_var(SV_INPUT_WINDOW, user_index[n]);
  keep_event(event);
  if (BRVneeds_help() || REQUESTED_INPUT == INPUT_KEY || text_done) {
    // A key that satisfies a key request reaches the text field only if that field echoes. The
    // Return that ends a text request is not passed on at all.
    if (REQUESTED_INPUT == INPUT_KEY && field && (field->echo || field->echo_char))
      TEXT_WIDGET_KEYS(rw.drawing_area, sym, typed, state);
    CV__FUNCTION_COMPLETE = 1;
  } else {
    TEXT_WIDGET_KEYS(w, sym, typed, state);
  }
}

void RUN_window_refresh(Widget w, XEvent *event, String *, Cardinal *) {
  check_event();
  int n = find_tag(w);
  if (n < 0 || !event || event->type != Expose) return;
  RunWindow &rw = rwins[n];
  // An Expose can arrive while a window is partly built or being torn down; copying then would use
  // handles that are missing or about to go.
  if (!rw.dialog || !rw.gc || !rw.pixmap || rw.dialog == BRVdestroy_flag) return;
  const XExposeEvent &e = event->xexpose;
  bool menu = DOING_INPUT_MENU == n;
  // The GC is in xor mode while an input menu is up on this window. Copying that way would combine
  // the pixmap with what is on screen instead of replacing it, so copy mode is set for this one
  // request and xor put back.
  if (menu) XSetFunction(rw.display, rw.gc, GXcopy);
  XCopyArea(rw.display, rw.pixmap, rw.window, rw.gc, e.x, e.y, static_cast<unsigned>(e.width),
            static_cast<unsigned>(e.height), e.x, e.y);
  if (menu) XSetFunction(rw.display, rw.gc, GXxor);
  VARset_sys_var(SV_EXPOSE, user_index[n]);
}

// The pixmap's own size bounds every read and write of it: a window that
// grew past its pixmap must not make the server refuse the request.
static void pixmap_size(const RunWindow &rw, int *w, int *h) {
  // XGetGeometry returns 0 on failure; that case and a missing pixmap both report 0 by 0, which
  // makes the callers skip their image request.
  Window root;
  int x, y;
  unsigned pw = 0, ph = 0, border, depth;
  if (!rw.pixmap || !XGetGeometry(rw.display, rw.pixmap, &root, &x, &y, &pw, &ph, &border, &depth)) pw = ph = 0;
  *w = static_cast<int>(pw);
  *h = static_cast<int>(ph);
}

// Keeps one snapshot per window, so an earlier one is freed first. It reads the pixmap, not the
// window, whose covered parts could not be read reliably. A window 800 wide over a 640 pixmap is
// saved 640 wide, since XGetImage fails outside the pixmap.
void save_snap_image() {
  if (!current_ok()) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  if (rw.snapshot) {
    XDestroyImage(rw.snapshot);
    rw.snapshot = nullptr;
  }
  int pw, ph;
  pixmap_size(rw, &pw, &ph);
  int w = std::min(rw.attributes.width, pw), h = std::min(rw.attributes.height, ph);
  // Every plane: a mask of 0xff would keep only 8 bits of a deeper picture.
  if (w > 0 && h > 0)
    rw.snapshot = XGetImage(rw.display, rw.pixmap, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            AllPlanes, ZPixmap);
  if (!rw.snapshot) CVbeep(0, "\n[XGetImage] Could Not create image\n");
}

// Uses up the snapshot: a second call without a new save_snap_image() only reports an error. The
// copied area fits window, snapshot and pixmap alike, so widths of 800, 640 and 700 give 640.
void redraw_snap_area() {
  if (!current_ok()) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  if (!rw.snapshot) {
    CVbeep(0, "\n[XPutImage] Save Image is NULL ... Could Not restore image\n");
    return;
  }
  int pw, ph;
  pixmap_size(rw, &pw, &ph);
  int w = std::min({rw.attributes.width, rw.snapshot->width, pw});
  int h = std::min({rw.attributes.height, rw.snapshot->height, ph});
  if (w > 0 && h > 0)
    XPutImage(rw.display, rw.pixmap, rw.gc, rw.snapshot, 0, 0, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
  XDestroyImage(rw.snapshot);
  rw.snapshot = nullptr;
  // Only the pixmap has been written so far; the window shows the restored picture once this
  // Expose is handled.
  generate_exposure(0, 0, rw.attributes.width, rw.attributes.height, 0);
  XFlush(rw.display);
}

// Sends the current window an Expose and then dispatches whatever is pending, timers and other
// input included. Handlers can therefore run inside this call and change shared input state before
// it returns. When AC is null the event is sent but not processed here.
void generate_exposure(int x, int y, int width, int height, int count) {
  if (!current_ok()) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  XEvent e{};
  e.xexpose.type = Expose;
  e.xexpose.display = rw.display;
  e.xexpose.window = rw.window;
  e.xexpose.x = x;
  e.xexpose.y = y;
  e.xexpose.width = width;
  e.xexpose.height = height;
  e.xexpose.count = count;
  XSendEvent(rw.display, rw.window, False, ExposureMask, &e);
  // The sent event must be back in the queue before the queue is emptied.
  XSync(rw.display, False);
  if (AC)
    while (XtAppPending(AC)) XtAppProcessEvent(AC, XtIMAll);
}

// Returns the current window's number, or -1 without one. The callback is stored before the
// handler is added, so the first event already finds it. Font and colours go into the window's own
// GC and stay there after cleanup.
int setup_cv_inputx(CvInputCallback callback) {
  if (!current_ok()) return -1;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  cbp.callback = callback;
  XtAddEventHandler(rw.drawing_area, INPUTX_MASK, False, inputx_event_handler, nullptr);
  CURRENT_FONT_ID = cv__load_font(rw.display, rw.gc, CURRENT_FONT, 1);
  XSetForeground(rw.display, rw.gc, OUTLINE_COLOR);
  if (!bTransparentFill) XSetBackground(rw.display, rw.gc, FILL_COLOR);
  return CURRENT_WINDOW;
}

// Xt removes a handler only from the widget it was added to, so CURRENT_WINDOW must still be the
// window setup_cv_inputx() used. The callback in cbp stays set.
void cleanup_cv_inputx() {
  if (!current_ok()) return;
  XtRemoveEventHandler(rwins[CURRENT_WINDOW].drawing_area, INPUTX_MASK, False, inputx_event_handler, nullptr);
}

// Copies the opposite way to RUN_window_refresh(). Anything drawn straight into the window must be
// saved like this, or the next Expose paints the old pixmap contents over it.
void save_run_image(int x, int y, int width, int height) {
  if (!current_ok() || width <= 0 || height <= 0) return;
  RunWindow &rw = rwins[CURRENT_WINDOW];
  XCopyArea(rw.display, rw.window, rw.pixmap, rw.gc, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height), x, y);
}

// Works on a window or a pixmap, and leaves the GC's foreground at pixel, so later drawing with
// that GC must set its own colour.
void clear_window(Display *display, Drawable drawable, GC gc, unsigned long pixel, int width, int height) {
  if (width <= 0 || height <= 0) return;
  XSetForeground(display, gc, pixel);
  XFillRectangle(display, drawable, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void dummy_get_input() {}
void Rkeysym_event() {}
