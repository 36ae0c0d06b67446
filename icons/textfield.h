// Text-entry fields of the run windows: a one-line field drawn straight
// into a run window's drawing area, with its own blinking caret.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <cstdint>

constexpr int MAX_TEXT_WIDGETS = 20;
constexpr int TWS_TEXT_SIZE = 128;   // at most 127 characters
constexpr unsigned long TWS_BLINK_MS = 275;

struct TwsSlot {
  Widget widget;            // the drawing area; null marks a free slot
  Window window;
  Display *display;
  GC gc;                    // own inverting GC, or the window's GC
  unsigned long foreground, background;
  Pixmap pixmap;            // the run window's backing pixmap
  Font font_id;
  XFontStruct *font;
  std::int16_t own_gc;
  std::int16_t echo;
  char echo_char;           // shown for each character when echo is 0; 0 shows nothing
  int limit;                // kept for callers; editing does not use it
  int x, y;                 // first character's x and the baseline
  int length;
  char text[TWS_TEXT_SIZE];
  int caret_x;
  int caret_y;
  int typing_height;
  std::int16_t caret_shown;
  std::int16_t managed;
};

extern TwsSlot TWS[MAX_TEXT_WIDGETS];
extern int TEXT_WIDGET_COUNT;

void setup_my_text_widget(Widget widget, Display *display, GC window_gc, Font font_id, int x, int y,
                          unsigned long foreground, unsigned long background, int limit, int echo,
                          char echo_char, int own_gc, Pixmap pixmap);
TwsSlot *GET_NEW_TEXT_WIDGET(Widget widget, Display *display, GC window_gc, int own_gc);
void MANAGE_TEXT_WIDGET(Widget widget);
void UNMANAGE_TEXT_WIDGET(Widget widget);
void DESTROY_TEXT_WIDGET(Widget widget);
void TEXT_WIDGET_KEYS(Widget widget, KeySym keysym, const char *typed, unsigned int state);
void TEXT_WIDGET_REFRESH(Widget w, XEvent *event, String *params, Cardinal *nparams);
TwsSlot *lookup_text_widget(Widget widget);
int TWS_IS_MANAGED(Widget widget);
const char *TWS_GET_STRING(Widget widget);
// Returns the slot number for a null text, 0 for a hidden field or an empty
// text, else the number of characters fed to the field.
int TWS_SET_STRING(Widget widget, const char *text);
void RESTART_TW_TIMER(Widget widget);
void cv__cursor_timer(XtPointer client_data, XtIntervalId *id);
void display_typing_cursor(TwsSlot *slot);
int CURfind_char_pos(TwsSlot *slot);
int CURchar_width(TwsSlot *slot, char c);
int my_isprint(int c);
// Empties every slot (the start of a run).
void TWS_EMPTY_ALL();

// Motif text widget helpers.
void setup_text_widget(Widget text, int x, int y, unsigned long foreground, unsigned long background,
                       XFontStruct *font);
void change_text_font(Widget text, XFontStruct *font);
