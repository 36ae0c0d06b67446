// The object part as the run time sees it. Pages of objects come with the
// object part itself; until then no object exists, the event queue stays
// empty and the object icon passes on.
#include "smo/smo.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/report.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/xutil.h"

Widget SMO_main_widget = nullptr;

namespace {

std::deque<SmoObjEvent> event_queue;

struct SmoDisplayFacts {
  Widget shell;
  Display *display;
  Screen *screen;
  int screen_num;
  int width, height, depth, vclass, map_entries;
  Colormap colormap;
} smo_facts;

}  // namespace

void CVinitSMO(Widget main_widget) {
  CliNodeInfo *info = CLIGetNodeInfo(XtDisplay(main_widget));
  smo_facts = {info->shell, info->display, info->screen, info->screen_num, info->width, info->height,
               info->visual.depth, info->visual.vclass, info->visual.map_entries, info->visual.colormap};
  SMO_main_widget = main_widget;
}

void CV_FlushQueue() { event_queue.clear(); }

int CV_QueueLength() { return static_cast<int>(event_queue.size()); }

void SMOClearColors() {}

void CVTimerTerm() {
  Display *d = RUNcurrent_display();
  if (d) CVTimerEnd(d, 0);
}

IcoHandle RUNobject_proc(CvHandle, IcoPacket *packet) {
  check_event();
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return packet->next;
}

void SMOTrnUpdateFlush(SmoObject **, int) {}
void SMOTrnUpdateDone() {}

// Window objects. No object exists yet, so a window's object and object
// list stay empty; the current object window is still kept.
namespace {
int object_window = -1;
int override_obj_events = 0;
}  // namespace

int CVInitWindowObj(Display *, int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return 0;
  rwins[window].window_object = nullptr;
  return 1;
}

void CVDeleteWindowObj(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  rwins[window].window_object = nullptr;
}

void CVdestroyAllObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  rwins[window].objects = nullptr;
  rwins[window].object_count = 0;
  if (object_window == window) object_window = -1;
  CV_FlushQueue();
}

void CVswapObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
  object_window = window;
}

void CVsetObjs(int window) {
  if (window < 0 || window >= MAX_RUN_WINDOWS) return;
}

void CVLeaveWindow() { object_window = -1; }

void CV_SmoEnterLeave(Widget, XtPointer, XEvent *, Boolean *) {}

void CV_SMOmouseClicks(Widget, int, XButtonEvent *, void *) {}

void OverideObjEvtHandling() { override_obj_events = 1; }

// No page holds a keyboard object yet: every key goes on to the window.
namespace {
void (*inputx_callback)(XEvent *event) = nullptr;
}  // namespace

int SMOKeyboardEvent(XKeyEvent *, int *pass_on, void *, char *) {
  if (pass_on) *pass_on = 0;
  return 0;
}

void SMOSetInputxCallback(void (*callback)(XEvent *event)) { inputx_callback = callback; }

// No object exists yet, so no transparent object has to step aside.
void TRNUnmapAll(int, int) {}
void TrnRemapObjs() {}

// The font cache. Fonts stay loaded for the life of the program; each
// description costs the server its widening loads once.
namespace {
struct CachedFont {
  Display *display;
  std::string description;
  XFontStruct *font;
};
std::vector<CachedFont> font_cache;

XFontStruct *default_font(Display *display) {
  for (const CachedFont &c : font_cache)
    if (c.display == display && c.description.empty()) return c.font;
  XFontStruct *fs = findBestMatchFont(display, "Times/Bold/Roman/Normal/10", nullptr, 1);
  if (fs) font_cache.push_back({display, "", fs});
  return fs;
}
}  // namespace

XFontStruct *UtLoadBestFont(Display *display, const char *description, int substitute) {
  if (!display) return nullptr;
  if (!description || !*description || std::strcmp(description, "XDefault") == 0) return default_font(display);
  for (const CachedFont &c : font_cache)
    if (c.display == display && c.description == description) return c.font;
  XFontStruct *fs = findBestMatchFont(display, description, nullptr, substitute);
  if (fs) font_cache.push_back({display, description, fs});
  return fs;
}

XFontStruct *UtFontIdToFontStruct(Display *display, Font id) {
  for (const CachedFont &c : font_cache)
    if (c.display == display && c.font->fid == id) return c.font;
  return default_font(display);
}

// Pages of objects come with the object part itself; until then no page
// can be read, which is reported as for any page file that cannot be read.
int SMOReadFileRun(Widget, Display *, const char *path, const char *, int, int, int) {
  std::string text = std::string("\nFILE : ") + (path ? path : "");
  CVbeep(22009, text.c_str());
  return 0;
}

void SMORefreshPageRun(Widget) {}

int SMOdoDaStaticAreaStuff(SmoObject **, int, char **text) {
  if (text) *text = nullptr;
  return 0;
}

const char *SMOprop_value_text(SmoObject *, int) { return nullptr; }

// No run window holds two objects yet, and fewer need no refresh.
void TRNUpdateAll(int) {}
