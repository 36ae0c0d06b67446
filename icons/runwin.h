// Run windows: the 20 top-level windows icons draw into, on one or more X
// displays, each with a backing pixmap from which it is repainted.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <cstdint>

#include "core/dispatch.h"

constexpr int MAX_RUN_WINDOWS = 20;
constexpr int RUN_WINDOW_TEXT_SIZE = 128;

struct SmoObject;

struct RunWindow {
  Widget dialog;          // the bulletin-board dialog; null marks a free slot
  Widget scrolled;        // between dialog and drawing area, or null
  Widget drawing_area;    // "Runtime Graphic Window": everything is drawn here
  Display *display;
  Window window;          // the drawing area's window
  XWindowAttributes attributes;   // width and height follow every resize
  Screen *screen;
  int screen_num;
  GC gc;                  // every drawing into the window and its pixmap uses it
  XImage *snapshot;
  Pixmap pixmap;          // the master copy of the window's contents
  std::int16_t titled;
  std::int32_t x, y;      // last pointer position; the requested position until then
  std::int32_t height, width;   // the requested size
  std::int16_t last_input_kind; // 1 a key, 0 the text of the window's text-entry field
  std::int32_t last_key;
  char last_input[RUN_WINDOW_TEXT_SIZE];
  SmoObject *window_object;
  SmoObject **objects;
  int object_count;
};

// The key-sequence record of a window: the last key pressed with Control.
struct CtrlSeq {
  std::int32_t shift;     // 1 once Shift was held; never cleared by the key handler
  std::int32_t hit;
  std::int32_t keysym;
};

extern RunWindow rwins[MAX_RUN_WINDOWS];
extern char *user_index[MAX_RUN_WINDOWS];   // authored names; "" for a free slot
extern CtrlSeq ctrl_seq_hit[MAX_RUN_WINDOWS];
extern CtrlSeq ctrl_seq_hlp[MAX_RUN_WINDOWS];
extern int TOTAL_RUN_WINDOWS;
extern int WINDOW_COUNT;
extern Widget BRVdestroy_flag;   // the dialog being destroyed, else null

// Icon handlers: 112 and 120 create, 121 sets the current window, 122 destroys.
IcoHandle window_create_proc(CvHandle first, IcoPacket *icon);
IcoHandle window_set_proc(CvHandle first, IcoPacket *icon);
IcoHandle window_destroy_proc(CvHandle first, IcoPacket *icon);

int cv__create_default_window(void *ignored, IcoPacket *icon);
void destroy_window(int n);
// 1 when found and destroyed; 0 after reporting that it was not found.
int window_destroy_by_name(const char *name);
// The window whose dialog or drawing area is the widget, -1 when none.
int find_tag(Widget w);
void CVPositionRunWindow(Display *display, Widget dialog, int x, int y);
void CVPositionPopup(Display *display, Widget popup, int x, int y);
Window CV_GetMwmShell(Widget w);
void CVChangeDefaultRGBs(Display *from, Display *to);
void window_add_handlers(int n);
void RUN_window_config(Widget w, XtPointer window, XEvent *event, Boolean *cont);
void Rfocus_event(Widget w, XtPointer window, XEvent *event, Boolean *cont);
int window_is_icon(Widget w);
void window_iconify(Widget w);
void window_uniconify(Widget w);
void window_deiconify(Widget w);
void RUN_window_destroy();

// Empties every slot (the start of a run).
void RUNclear_run_windows();
// The current run window; null when there is none (no window made yet,
// or its slot freed).
RunWindow *RUNcurrent_window();
// The display of the current run window, or the main display.
Display *RUNcurrent_display();
// The font of the current window's GC, or null without a current window.
XFontStruct *RUNcurrent_font_struct();

// The options text of a window-create icon.
struct RwOptions {
  bool resize, scrollbar, modal, no_close, no_minimize, no_maximize;
};
RwOptions RWparse_options(const char *text);

// Position and size as an icon gives them (unsigned 16-bit), fitted to a
// display of the given size; `centre` centres the window on it.
struct RwGeometry {
  int x, y, width, height;
};
RwGeometry RWfit_geometry(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                          int display_width, int display_height, bool centre);
