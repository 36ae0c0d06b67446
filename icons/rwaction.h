// Input on the run windows: the Xt actions of their translation table, the
// key and motion handlers, key names, snapshots and the input hook of the
// extended input icon.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <cstdint>

#include "icons/textfield.h"

// Codes of REQUESTED_INPUT and LAST_INPUT_TYPE.
enum : int {
  INPUT_KEY = 1,
  INPUT_TEXT = 2,            // as a request only: a text ended with Return
  INPUT_B3_PRESS = 3,
  INPUT_B3_RELEASE = 4,
  INPUT_B2_PRESS = 5,
  INPUT_B2_RELEASE = 6,
  INPUT_B1_PRESS = 7,
  INPUT_B1_RELEASE = 8,
  INPUT_ANY_BUTTON = 9,      // as a request only
  INPUT_MOTION = 10,
};

// Set when the requested input has arrived; the waiting icon polls it.
extern volatile int CV__FUNCTION_COMPLETE;
// The last key or button event, whole.
extern XEvent RUNglobal_event;
extern XEvent *RUNglobal_event_ptr;

using CvInputCallback = void (*)(XEvent *event);
struct CvInputHook {
  CvInputCallback callback;
};
extern CvInputHook cbp;

// Names of keys: at least this many bytes for RUNvirt_to_str ("KP_DECIMAL").
constexpr int KEY_NAME_SIZE = 11;
// The keysym that no name gives.
constexpr KeySym KEY_UNKNOWN = 0xFFFFFF;
char *RUNvirt_to_str(KeySym keysym, char *name);
// 0 when the name is known; otherwise 1 and KEY_UNKNOWN.
int RUNstr_to_virt(const char *name, KeySym *keysym);

// Xt actions.
void RUN_window_BPmotion(Widget w, XEvent *event, String *params, Cardinal *nparams);
void RUN_window_buttons(Widget w, XEvent *event, String *params, Cardinal *nparams);
void RUN_window_refresh(Widget w, XEvent *event, String *params, Cardinal *nparams);
// Event handlers; client data is the window number.
void RUN_window_keys(Widget w, XtPointer window, XEvent *event, Boolean *cont);
void RUN_window_motion(Widget w, XtPointer window, XEvent *event, Boolean *cont);

// Snapshots of the current window.
void save_snap_image();
void redraw_snap_area();
void generate_exposure(int x, int y, int width, int height, int count);

// The extended input icon's hook on the current window.
int setup_cv_inputx(CvInputCallback callback);
void cleanup_cv_inputx();

void save_run_image(int x, int y, int width, int height);
void clear_window(Display *display, Drawable drawable, GC gc, unsigned long pixel, int width, int height);
void dummy_get_input();
void Rkeysym_event();
