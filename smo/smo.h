// What the run time uses of the object part: start-up, the object-event
// queue, window objects, and the object icon.
#pragma once
#include <X11/Intrinsic.h>
#include "core/packet.h"

struct SmoObject;

// The widget the object part's dialogs hang from; null until CVinitSMO.
extern Widget SMO_main_widget;

struct SmoObjEvent {
  SmoObject *object;
  int message;
  int property;
};

// Starts the object part: caches the display facts and builds the class
// registry. 0 when the class description cannot be used (reported).
int CVinitSMO(Widget main_widget);
// Paints run window n with the pixel (window, backing pixmap and
// background) and makes it the run time's screen colour.
void CVSetRunWinBackground(int window, unsigned long pixel);
void CV_FlushQueue();
int CV_QueueLength();
void SMOClearColors();
void CVTimerTerm();
IcoHandle RUNobject_proc(CvHandle first, IcoPacket *packet);

// Transparent-object refreshes the dispatcher flushes before some icons.
void SMOTrnUpdateFlush(SmoObject **objects, int count);
void SMOTrnUpdateDone();

// Window objects: the object of each run window and the objects shown in it.
int CVInitWindowObj(Display *display, int window);
void CVDeleteWindowObj(int window);
void CVdestroyAllObjs(int window);
void CVswapObjs(int window);
void CVsetObjs(int window);
void CVLeaveWindow();
// Event handler for EnterNotify and LeaveNotify; client data is the window object.
void CV_SmoEnterLeave(Widget w, XtPointer client_data, XEvent *event, Boolean *cont);
void CV_SMOmouseClicks(Widget w, int window, XButtonEvent *event, void *unused);
void OverideObjEvtHandling();
// Offers a key event to the keyboard object of the current page: 1 when it
// took the key (*pass_on then says whether the key goes on), else 0.
int SMOKeyboardEvent(XKeyEvent *event, int *pass_on, void *ignored, char *text);
// The extended input icon's event callback, handed the keys no keyboard
// object takes while objects hold the run window's events; null when none.
void SMOSetInputxCallback(void (*callback)(XEvent *event));

// Transparent objects stepping aside while the clear icon repaints a window.
void TRNUnmapAll(int window, int flag);
void TrnRemapObjs();

// The object part's font cache, per display and per description: a miss
// loads the best match (lib/fonts.h) and keeps it; an empty description, or
// "XDefault", gives the default font ("Times/Bold/Roman/Normal/10").
XFontStruct *UtLoadBestFont(Display *display, const char *description, int substitute);
// The cached font with that id on that display, else the default font.
XFontStruct *UtFontIdToFontStruct(Display *display, Font id);

// Pages of objects shown by the display icon.
// Reads the named page (letter case ignored; the first page when no name is
// given) of a page file into the current object list for run window
// `window`, its objects at x, y; 1, or 0 without a message when the file or
// the page cannot be read (the objects of a failed read are taken out again).
int SMOReadFileRun(Widget drawing_area, Display *display, const char *path, const char *page, int x, int y,
                   int window);
// Shows the page that was read under the widget.
void SMORefreshPageRun(Widget drawing_area);
// The rectangles of the static graphic and static text objects, sorted by
// area number, as "%d,%d,%d,%d;" groups in a new text (*text, the caller
// frees it; null when none). Returns the number of areas.
int SMOdoDaStaticAreaStuff(SmoObject **objects, int count, char **text);
// The value text of the property at `position` of an object's property
// list; null when the object or the property has none.
const char *SMOprop_value_text(SmoObject *object, int position);
// Position of the window object's property that asks for pages scaled to
// the window's size ("True").
constexpr int SMO_WINDOW_SCALE_PROP = 26;
// Lets the transparent objects of a run window capture its new background.
void TRNUpdateAll(int window);
