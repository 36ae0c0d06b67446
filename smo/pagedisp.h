// Showing a page's objects, and the small services of object geometry,
// stacking, pointer input and the question box that go with it.
#pragma once
#include <X11/Intrinsic.h>

#include "smo/smoobj.h"

// Shows the objects of a page under the widget: every object's class makes
// its widgets (at run time only entry 0 and objects without a window yet),
// objects whose Create fails are dropped, the rest are mapped in list order.
// *objects and *count are the page's list, updated in place. (The page
// table's SMODisplayPage passes one of its rows.)
void SMODisplayObjects(Widget w, SmoObject ***objects, int *count, const char *page_name);
void SMOUnmapObject(SmoObject *obj, int flush);
// Classes 9 and 10: their main widget is a scrolled window around the
// second widget.
int SMOSetVisibleExtra(SmoObject *obj, Widget w, int show);

// ---- Geometry and stacking ----------------------------------------------------

// Order codes of SMOobjOrder.
constexpr int SMO_ORDER_TOP = 53;
constexpr int SMO_ORDER_BOTTOM = 54;
constexpr int SMO_ORDER_UP = 55;
constexpr int SMO_ORDER_DOWN = 56;

// The edge lines x + width and y + height count as inside.
int SMOpoint_in_object(const SmoObject *obj, int x, int y);
void SMOobj_rect(const SmoObject *obj, int *x, int *y, int *width, int *height);
// Region tests: the edge lines do not count, and an empty rectangle never
// overlaps.
int SMOobject_in_rect(const SmoObject *obj, int x, int y, int width, int height);
int SMOobject_overlap_rect(const SmoObject *obj, int x, int y, int width, int height);
int SMOGetObjPos(const SmoObject *obj, SmoObject *const *list, int count);
int SMOBadWindow(const SmoObject *obj);
void SMOobjOrder(SmoObject *obj, SmoObject **list, int count, int code, int refresh);
void SMOrestack_objwins(int index);
void TRNUpdate();

// ---- Pointer input --------------------------------------------------------------

extern Time SMOLastButtonReleaseTime;
extern Window SMOLastButtonReleaseWindow;
// A press or release in page coordinates on an object: the rectangle test
// (`check_rect`), the mask test, then its button event.
void SMOobjectButton(Widget w, SmoObject *obj, XButtonEvent *event, Widget mask_widget, bool check_rect);
void SMOoverrideEventHandling(SmoObject *obj);
void SMOdetectDoubleClick(SmoObject *obj);
int SMOMaskedTransparent(const SmoObject *obj);
int SMOPointInMask(SmoObject *obj, int x, int y);
void SMOPropagateButtonEvt(XButtonEvent *event, SmoObject *obj, SmoObject **list, int count);
void SMOPropagateDBClickEvt(XButtonEvent *event, SmoObject *obj, SmoObject **list, int count);
int SMOWaitForFlag(volatile int *flag);
int SMOflushAllEvents();
void SMOcheck_event();
void SMOcheck_event_fetched();

// ---- Watch cursor, file check, question box ----------------------------------------

void SMOsetWatch();
void SMOclearWatch();
bool SMOFileOk(const char *path);
// Asks the question with Yes and No (or one Acknowledge button) and waits:
// 1 for Yes or Acknowledge, 0 for No or a close by the window manager.
int SMOyes(const char *question, int acknowledge_only);
// The same box with Yes (1), No (0) and Cancel (2); 0 when closed.
int SMOask3(const char *question);
// The question box once made (tests press its buttons); null before.
Widget SMOquestionBox();
