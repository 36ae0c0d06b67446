// The time object: an invisible timer on a page that raises an event after
// a delay, at every period or at a time of day, or counts seconds. It has
// no widget at run time; its Xt time-out is its only state. In the editor it
// is a push button with a timer picture and a dialog of its four styles.
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "lib/cvstr.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smowidgets.h"
#include "smo/toolkit.h"

namespace {

constexpr long kDay = 86400000;
constexpr unsigned long kCountUpPeriod = 1000;
constexpr unsigned long kAlarmRecheck = 10000;

// The running time-out of each armed object. The value record's class word
// says whether one is recorded (1) or not (-1); the id itself, a pointer
// sized handle, lives here.
std::map<const SmoObject *, XtIntervalId> timers;

const char *system_clock() {
  static char text[64];
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &local);
  return text;
}
TimClock clock_source = nullptr;
const char *clock_text() { return clock_source ? clock_source() : system_clock(); }

XtAppContext app_context() {
  Widget w = SMOtop_level ? SMOtop_level : SMO_main_widget;
  return w ? XtWidgetToApplicationContext(w) : nullptr;
}

int style_id(const SmoObject *obj) {
  const char *t = SMOvalText(obj, TIM_STYLE);
  return t ? LIB_ObjPropValStringToID(t) : 0;
}

long interval_ms(SmoObject *obj) {
  int h = 0, m = 0, s = 0;
  // A refused text counts as no time at all, whatever part of it was read.
  if (!SMOfetchTimeData(obj, nullptr, SMOvalText(obj, TIM_TIME), &h, &m, &s)) return 0;
  return s * 1000L + m * 60000L + h * 3600000L;
}

void record(SmoObject *obj, XtIntervalId id) {
  timers[obj] = id;
  obj->values[TIM_TIME]->class_word = 1;
}

void record_none(SmoObject *obj) {
  timers.erase(obj);
  obj->values[TIM_TIME]->class_word = -1;
}

void remove_timer(SmoObject *obj) {
  auto it = timers.find(obj);
  if (it != timers.end()) XtRemoveTimeOut(it->second);
  record_none(obj);
}

void start(SmoObject *obj, unsigned long delay) {
  XtAppContext app = app_context();
  if (!app) {
    record_none(obj);
    return;
  }
  record(obj, XtAppAddTimeOut(app, delay, TimTimeout, reinterpret_cast<XtPointer>(obj)));
}

void clock_failed(const char *text) {
  std::printf("\ngot unexpected value from 'ctime'=[%s].\nALARM Object failed.\n", text);
  std::fflush(stdout);
}

void raise_event(SmoObject *obj) { SMOgenObjEvent(obj, EV_TIMER, TIM_SENSITIVE, EV_APP_TIMER, TIM_APP_EVENT); }

}  // namespace

void TimSetClock(TimClock clock) { clock_source = clock; }

long TimRecorded(const SmoObject *obj) {
  return timers.count(obj) ? 1 : -1;
}

long TimAlarmDelay(const char *text, long alarm_ms, long *now_ms) {
  if (!text) return -1;
  const char *first = std::strchr(text, ':');
  const char *second = first ? std::strchr(first + 1, ':') : nullptr;
  if (!first || !second || first - text < 2 || std::strlen(second) < 3) return -1;
  auto two = [](const char *p) {
    return (p[0] >= '0' && p[0] <= '9' ? p[0] - '0' : 0) * 10 + (p[1] >= '0' && p[1] <= '9' ? p[1] - '0' : 0);
  };
  const long now = two(first - 2) * 3600000L + two(first + 1) * 60000L + two(second + 1) * 1000L;
  if (now_ms) *now_ms = now;
  if (now < alarm_ms) return alarm_ms - now;
  if (now > alarm_ms) return alarm_ms - now + kDay;
  return 500;
}

void TimSetTimer(SmoObject *obj) {
  const int style = style_id(obj);
  remove_timer(obj);
  const int s = TIM_SENSITIVE;
  const char *sense = SMOvalText(obj, s);
  if (!sense || strcmpi(sense, "true") != 0) return;
  long delay = 0;
  if (style == PV_COUNT_UP) {
    SMOsetPropValue(obj, TIM_TIME, "0");
    delay = static_cast<long>(kCountUpPeriod);
  } else if (style == PV_ALARM) {
    const long alarm = interval_ms(obj);
    const char *text = clock_text();
    delay = TimAlarmDelay(text, alarm, nullptr);
    if (delay < 0) {
      clock_failed(text);
      return;
    }
  } else {
    delay = interval_ms(obj);
    if (delay == 0) return;
  }
  start(obj, static_cast<unsigned long>(delay));
}

void TimTimeout(XtPointer client, XtIntervalId *id) {
  auto *obj = static_cast<SmoObject *>(client);
  auto it = timers.find(obj);
  if (it == timers.end() || (id && it->second != *id)) return;
  const int style = style_id(obj);
  // A count is a number of seconds, whatever the case of the style's text:
  // it is never read as a time text.
  const long interval = style == PV_COUNT_UP ? 0 : interval_ms(obj);
  record_none(obj);
  if (style == PV_ALARM) {
    long now = 0;
    const char *text = clock_text();
    if (TimAlarmDelay(text, interval, &now) < 0) {
      clock_failed(text);
    } else if (now < interval) {
      start(obj, kAlarmRecheck);
    } else {
      raise_event(obj);
    }
  } else if (style == PV_COUNT_DOWN) {
    raise_event(obj);
  } else if (style == PV_COUNT_UP) {
    const char *t = SMOvalText(obj, TIM_TIME);
    const long count = (t ? std::atol(t) : 0) + 1;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", count);
    SMOsetPropValue(obj, TIM_TIME, buf);
    start(obj, kCountUpPeriod);
  } else {
    raise_event(obj);
    if (interval > 0) start(obj, static_cast<unsigned long>(interval));
  }
  CVTimerEnd(SMOdisplay, 0);
}

int SMOTimOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  switch (code) {
    case 0:
    case 5:
      return 0;
    case 1:
      if (SMO_RUNTIME) {
        remove_timer(obj);
      } else {
        SMOdefaultOBJValue(obj, 1, index, other);
      }
      return 1;
    case 2:
      if (SMO_RUNTIME && index >= 0 && index < obj->cls->prop_count && SMOinfo(obj, index)->tag == TAG_SENSITIVE)
        TimSetTimer(obj);
      return 1;
    default:
      return 1;
  }
}

Window SMOTimCreate(Widget parent, SmoObject *obj) {
  if (SMO_RUNTIME) {
    record_none(obj);
    TimSetTimer(obj);
    return static_cast<Window>(reinterpret_cast<std::uintptr_t>(obj));
  }
  if (!SMOvalidObjSize(obj)) return 0;
  // The timer picture of the display's kind, under the system directory.
  Display *d = SMOobjDisplay(obj);
  const bool mono = d && DefaultDepth(d, DefaultScreen(d)) <= 16;
  const std::string file = std::string(mono ? "smomonopcx" : "smocolorpcx") + "/objtimer.pcx";
  // Under the system directory itself: a name with a directory in it
  // would be looked up by its last part alone.
  const char *dir = SMOadd_path(2, "");
  const std::string path = std::string(dir ? dir : "") + file;
  int width = 0, height = 0;
  Pixmap pixmap = SMOGetPixmap(obj, path.c_str(), 0, 0, &width, &height);
  Arg args[5];
  Cardinal n = 0;
  XtSetArg(args[n], XmNrecomputeSize, True); ++n;
  if (pixmap != SMO_NO_PIXMAP) {
    XtSetArg(args[n], XmNlabelType, XmPIXMAP); ++n;
    XtSetArg(args[n], XmNlabelPixmap, pixmap); ++n;
    obj->width = width;
    obj->height = height;
  }
  Window win = SMODefaultCreate("SMOtimer", xmPushButtonWidgetClass, parent, args, n, obj);
  if (!win) return 0;
  SMOoverrideEventHandling(obj);
  return win;
}

// ---- The style dialog (editing) ---------------------------------------------

namespace {
struct StyleDialog {
  Widget form = nullptr;
  Widget toggles[4] = {};
  SmoObject *obj = nullptr;
};
StyleDialog dialog;
const char *const kStyleNames[4] = {"Periodic", "Count Down", "Count Up", "Alarm"};

int style_row(const SmoObject *obj) {
  switch (style_id(obj)) {
    case PV_COUNT_DOWN: return 1;
    case PV_COUNT_UP: return 2;
    case PV_ALARM: return 3;
    default: return 0;
  }
}
}  // namespace

void TimStyleTogs(Widget w, XtPointer, XtPointer call) {
  const auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call);
  // Exactly one style is chosen: the one switched on, or the one the user
  // tried to switch off.
  if (cb && !cb->set) {
    XmToggleButtonSetState(w, True, False);
    return;
  }
  for (Widget t : dialog.toggles)
    if (t && t != w) XmToggleButtonSetState(t, False, False);
}

void TimStyleButtons(Widget, XtPointer client, XtPointer) {
  const bool ok = reinterpret_cast<std::intptr_t>(client) == 1;
  if (ok && dialog.obj) {
    for (int i = 0; i < 4; ++i) {
      if (!XmToggleButtonGetState(dialog.toggles[i])) continue;
      SMOchangeVal(dialog.obj, TIM_STYLE, kStyleNames[i], 0);
      // A count is no time text, which the time check would refuse in
      // the editor: it is stored as it stands.
      if (i == 2 && !SMOchangeVal(dialog.obj, TIM_TIME, "0", 0)) SMOsetPropValue(dialog.obj, TIM_TIME, "0");
      break;
    }
  }
  XtUnmanageChild(dialog.form);
}

Widget TimStyles(SmoObject *obj) {
  if (!dialog.form) {
    Widget parent = SMO_main_widget ? SMO_main_widget : SMOtop_level;
    if (!parent) return nullptr;
    Arg args[2];
    XmString title = XmStringCreateLocalized(const_cast<char *>("Timer Styles"));
    XtSetArg(args[0], XmNdialogTitle, title);
    XtSetArg(args[1], XmNautoUnmanage, False);
    dialog.form = XmCreateFormDialog(parent, const_cast<char *>("TimStyleWid"), args, 2);
    XmStringFree(title);
    Widget box = XtVaCreateManagedWidget("styles", xmRowColumnWidgetClass, dialog.form, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, nullptr);
    for (int i = 0; i < 4; ++i) {
      dialog.toggles[i] = XtVaCreateManagedWidget(kStyleNames[i], xmToggleButtonWidgetClass, box, XmNindicatorType,
                                                  XmONE_OF_MANY, nullptr);
      XtAddCallback(dialog.toggles[i], XmNvalueChangedCallback, TimStyleTogs, nullptr);
    }
    Widget ok = XtVaCreateManagedWidget("Ok", xmPushButtonWidgetClass, dialog.form, XmNtopAttachment,
                                        XmATTACH_WIDGET, XmNtopWidget, box, XmNleftAttachment, XmATTACH_FORM,
                                        XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget cancel = XtVaCreateManagedWidget("Cancel", xmPushButtonWidgetClass, dialog.form, XmNtopAttachment,
                                            XmATTACH_WIDGET, XmNtopWidget, box, XmNrightAttachment,
                                            XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(ok, XmNactivateCallback, TimStyleButtons, reinterpret_cast<XtPointer>(1));
    XtAddCallback(cancel, XmNactivateCallback, TimStyleButtons, reinterpret_cast<XtPointer>(0));
    // Escape and the window manager's close cancel as the button does.
    XtVaSetValues(dialog.form, XmNcancelButton, cancel, nullptr);
    set_destroy_cb(XtParent(dialog.form), TimStyleButtons, reinterpret_cast<XtPointer>(0));
  }
  dialog.obj = obj;
  const int row = style_row(obj);
  for (int i = 0; i < 4; ++i) XmToggleButtonSetState(dialog.toggles[i], i == row, False);
  XtManageChild(dialog.form);
  return dialog.form;
}

int SMOTimOBJMenu(SmoObject *obj, int code, void *data) {
  if (code == 1) return TimStyles(obj) ? 1 : 0;
  return SMOdefaultOBJMenu(obj, code, data);
}

void SMOTimeRegister(SmoClass *cls) {
  cls->OBJMenu = SMOTimOBJMenu;
  cls->OBJValue = SMOTimOBJValue;
  cls->Create = SMOTimCreate;
  cls->PropGet = nullptr;
  cls->StateChange = nullptr;
  cls->GetState = nullptr;
}
