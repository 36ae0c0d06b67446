// The object icon: changes, reads and deletes properties of the objects of
// the current run window, of run windows and of the System object, and waits
// for object events, which it reports in the object system variables.
#include "smo/objicon.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/program.h"
#include "core/report.h"
#include "core/search.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/runwin.h"
#include "lib/cvstr.h"
#include "lib/i18n.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/groups.h"
#include "smo/objlist.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "smo/toolkit.h"
#include "smo/winobj.h"

namespace {

// Any value other than kTimerFired keeps the wait going, since CVSmoEvntChk compares timer_word
// with that one constant alone.
constexpr int kTimerWaiting = 999999;
constexpr int kTimerFired = -1;
constexpr int kVerbEvents = 261;
// Compared with the property type from SMOinfo. The 9 that CVGetPathTypes gives for TXT goes into
// file_type instead, so the two numbers must not be mixed.
constexpr int kFileType = 9;
constexpr std::size_t kSubAppPathMax = 127;
constexpr std::size_t kFullPathMax = 1023;

// The wait of the events verb; one at a time.
volatile int timer_word = kTimerFired;
// Nonzero only while a time-out is pending. Xt drops a time-out once it has fired, so timed_out
// clears the id and CV_DoObjEvents does not remove it a second time.
XtIntervalId timer_id = 0;

bool bad_window(int n) { return n < 0 || n >= MAX_RUN_WINDOWS; }

// A slot's text cut at `max` characters.
std::string slot_text(IcoPacket *p, int slot, std::size_t max) {
  std::string t = RUNslot_text(p, slot);
  if (t.size() > max) t.resize(max);
  return t;
}

// The value slot of a change: the text of a word, or the data text.
std::string value_text(IcoPacket *p, int slot) {
  // A packet without this slot gives an empty text, which CV_DoObjChange accepts as a value; only
  // a null value is turned away there.
  if (slot >= p->nslots) return "";
  const int id = p->slot[slot].id;
  if (id < SLOT_ID_FREE) {
    char word[256] = "";
    LoadString(nullptr, id, word, sizeof word);
    return word;
  }
  return slot_text(p, slot, 255);
}

// Null matches nothing, not even another null, so an object whose class lacks the compared
// property is never selected by family, page or name.
bool same(const char *a, const char *b) { return a && b && strcmpi(a, b) == 0; }

const char *value_by_tag(SmoObject *obj, int tag) {
  const int i = SMOpropTagToIndex(obj, tag);
  return i >= 0 ? SMOvalText(obj, i) : nullptr;
}

// The name may be either of the class's two labels. Unlike same(), this passes it on untested, so
// it must not be null.
bool class_matches(const SmoObject *obj, const char *name) {
  return strcmpi(obj->cls->tools_label, name) == 0 || strcmpi(obj->cls->group_label, name) == 0;
}

Display *current_display() { return RUNcurrent_display(); }

// Used where the wait can end without a new X event: when the time-out fires, and when events are
// already queued before the loop starts.
void wake_current() {
  Display *d = current_display();
  if (!d) return;
  const RunWindow *rw = RUNcurrent_window();
  const Window w = rw ? rw->window : 0;
  CVTimerEnd(d, w);
}

// Needs both a dialog and a non-empty user name; set_on_windows passes over every other entry of
// rwins.
bool has_user_name(int n) { return rwins[n].dialog && user_index[n] && *user_index[n]; }

// 1 done or skipped, 0 refused by validation.
int set_on_object(SmoObject *obj, int tag, const char *value) {
  const int i = CVfindMatchingProp(obj, tag);
  // An object without the property counts as done, so that a change to a whole class or family
  // carries on past it.
  if (i < 0) return 1;
  // Place and size go through the location setter and cannot be refused: the result is 1 whatever
  // the value.
  if (CV_LocationProp(tag) >= 0) {
    CV_SetLocationData(obj, tag, value);
    return 1;
  }
  // For a file property this call also updates the stored file_type, so it belongs directly before
  // the change of the value itself.
  const std::string v = CV_SMOadd_path(value, tag, obj, i);
  return SMOchangeVal(obj, i, v.c_str(), 0);
}

void set_on_window(int n, int tag, const char *value) {
  // A window's place and size are its frame's, whatever its class lists.
  if (CV_LocationProp(tag) >= 0)
    CV_SetLocationData(n, tag, value);
  else
    CV_SetWindowData(n, tag, value);
}

void set_on_windows(int tag, const char *value) {
  for (int n = 0; n < MAX_RUN_WINDOWS; ++n)
    if (has_user_name(n)) set_on_window(n, tag, value);
}

// Objects from entry `first` that pass the test, taken before any is
// changed: a change may reorder the list.
template <class Test> std::vector<SmoObject *> select(int first, Test test) {
  std::vector<SmoObject *> v;
  // Callers pass 1 to leave out entry 0, the page background, and 0 to let it take part in the
  // test.
  for (int i = first; i < SMOtotalObjs; ++i)
    if (SMOobj[i] && test(SMOobj[i])) v.push_back(SMOobj[i]);
  return v;
}

int set_all(const std::vector<SmoObject *> &objects, int tag, const char *value) {
  // Stops at the first refusal. Objects changed before it keep the new value, and those after it
  // keep the old one.
  for (SmoObject *obj : objects)
    if (!set_on_object(obj, tag, value)) return 0;
  return 1;
}

// RUNobject_proc releases the result with free, so both getters used here have to hand over a text
// of its own; null means the class lacks the property.
char *get_from_object(SmoObject *obj, int tag) {
  const int i = CVfindMatchingProp(obj, tag);
  if (i < 0) return nullptr;
  if (CV_LocationProp(tag) >= 0) return CV_GetLocationData(obj, tag);
  return SMOgetVal(obj, i, 0);
}

void destroy(SmoObject *obj) {
  // An object whose window index is out of range is removed from the current window's list,
  // because CVdestroyObj does nothing for a bad window.
  const int window = bad_window(obj->win_index) ? CURRENT_WINDOW : obj->win_index;
  CVdestroyObj(window, obj, 0);
}

void destroy_group(const std::vector<SmoObject *> &objects) {
  if (objects.empty()) return;
  const int g = SMOGroupCreate();
  for (SmoObject *obj : objects) SMOGroupAddObj(g, obj);
  // The members are unmapped together before the first one is destroyed, and the group is freed
  // while all of them still exist.
  SMOGroupUnmap(g);
  SMOGroupFree(g);
  for (SmoObject *obj : objects) destroy(obj);
}

void timed_out(XtPointer, XtIntervalId *) {
  // Set before the wake-up, so that the check already finds the wait over when the loop runs it
  // again.
  timer_word = kTimerFired;
  timer_id = 0;
  wake_current();
  // No event is reported after a time-out, so the names and data of an earlier one must not stay
  // readable.
  VARset_sys_var(SV_OBJECT_NAME, "");
  VARset_sys_var(SV_OBJECT_EVENT, "");
  VARset_sys_var(SV_OBJECT_DATA, "");
}

}  // namespace

// ---- Handler -----------------------------------------------------------------------

IcoHandle RUNobject_proc(CvHandle, IcoPacket *packet) {
  // A local copy, because the events case passes its address on and may put a sub-application icon
  // in front of the old successor.
  IcoHandle next = packet->next;
  const int type = packet->type;
  const bool have_window = RUNcurrent_window() != nullptr;
  // Change and delete search SMOobj and SMOtotalObjs, so the current window's list has to be in
  // place before they run.
  if (type != 34 && have_window) CVswapObjs(CURRENT_WINDOW);
  // Without a run window a change or delete is passed over and the flow goes on. A read still
  // runs, since the System object can be read without a window.
  if ((type == 33 || type == 35) && !have_window) return next;
  switch (type) {
    case 33:
      CV_DoObjChange(slot_text(packet, 0, 49).c_str(), slot_text(packet, 1, 127).c_str(),
                     slot_text(packet, 2, 63).c_str(), value_text(packet, 3).c_str(), CURRENT_WINDOW);
      break;
    case 34: {
      const std::string name = RUNslot_stored(packet, 3);
      std::string buf = name;
      buf.push_back('\0');
      // The buffer includes its closing null, so a size of 1 means an empty variable name, and
      // then nothing is read.
      const VarHandle h = buf.size() > 1 ? VARins_var(&VAR_TABLE, buf.data()) : VAR_NONE;
      if (h == VAR_NONE) break;
      char *text = CV_DoObjGet(slot_text(packet, 0, 49).c_str(), slot_text(packet, 1, 127).c_str(),
                               slot_text(packet, 2, 63).c_str(), CURRENT_WINDOW);
      // A property that cannot be read stores an empty text, so the variable does not keep its
      // former value.
      VARput_vvalue(h, text ? text : "");
      std::free(text);
      break;
    }
    case 35:
      CV_DoObjDelete(slot_text(packet, 0, 49).c_str(), slot_text(packet, 1, 127).c_str());
      break;
    case 36:
      CV_DoObjEvents(&next, RUNslot_verb(packet, 0), slot_text(packet, 1, 7).c_str());
      break;
    case 37: {
      std::string word = value_text(packet, 0);
      if (word.size() > 49) word.resize(49);
      // Only this word has an effect: it empties the event queue and the three variables that
      // describe the last event. Any other word leaves both alone.
      if (strcmpi(word.c_str(), "empty") == 0) {
        CV_FlushQueue();
        VARset_sys_var(SV_OBJECT_NAME, "");
        VARset_sys_var(SV_OBJECT_EVENT, "");
        VARset_sys_var(SV_OBJECT_DATA, "");
      }
      break;
    }
    default:
      break;
  }
  SMOflushArgData();
  // A user escape outranks whatever successor the icon chose: the stop flag is set and no next
  // icon is returned.
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return next;
}

// ---- Change, get, delete --------------------------------------------------------

int CV_DoObjChange(const char *kind, const char *name, const char *property, const char *value, int window) {
  (void)window;
  // Incomplete input and unknown properties count as done; 0 is kept for a value that a setter
  // refused. An empty value is allowed, a null one is not.
  if (!kind || !*kind || !property || !*property || !value) return 1;
  const int tag = LIB_ObjPropertyStringToID(property);
  if (!tag) return 1;
  if (same(kind, "Object")) {
    if (!name || !*name) return 1;
    // Names are tried in a fixed order: run window, then object of the current list, then System.
    // A window or object called System therefore hides the System object.
    const int n = CV_LocateWindowID(name);
    if (n >= 0) {
      set_on_window(n, tag, value);
      return 1;
    }
    const int i = CVfindObj(SMOobj, SMOtotalObjs, name);
    if (i >= 0) {
      SmoObject *obj = SMOobj[i];
      // Stacking is a matter of the object's position in the list, so it goes to
      // SMOsetStackPosition instead of the ordinary value setter.
      if (tag == TAG_STACKING) {
        if (CVfindMatchingProp(obj, tag) >= 0) SMOsetStackPosition(obj, value);
        return 1;
      }
      return set_on_object(obj, tag, value);
    }
    if (same(name, "System")) CV_DoSystemObjSet(tag, value);
    return 1;
  }
  if (same(kind, "Class")) {
    if (same(name, "Window")) {
      set_on_windows(tag, value);
      return 1;
    }
    // Takes over only when the property is visibility and the value is TRUE or FALSE. Everything
    // else returns 0 and is set object by object below.
    if (CVGroupVisibility(window, tag, kind, name, value)) return 1;
    return set_all(select(1, [&](SmoObject *o) { return class_matches(o, name); }), tag, value);
  }
  if (same(kind, "family") || same(kind, "page")) {
    if (CVGroupVisibility(window, tag, kind, name, value)) return 1;
    const int key = same(kind, "family") ? TAG_FAMILY : TAG_PAGE_NAME;
    // Starts at entry 0, so the page background is changed too when its own family or page name
    // matches.
    return set_all(select(0, [&](SmoObject *o) { return same(value_by_tag(o, key), name); }), tag, value);
  }
  if (same(kind, "all")) {
    // Visibility for all is applied to objects alone; any other property also reaches the run
    // windows that have a user name.
    if (tag != TAG_VISIBLE) set_on_windows(tag, value);
    if (CVGroupVisibility(window, tag, kind, name, value)) return 1;
    return set_all(select(0, [&](SmoObject *o) { return SMOpropTagToIndex(o, tag) >= 0; }), tag, value);
  }
  return 1;
}

char *CV_DoObjGet(const char *kind, const char *name, const char *property, int window) {
  if (!kind || !*kind || !property || !*property) return nullptr;
  const int tag = LIB_ObjPropertyStringToID(property);
  if (!tag) return nullptr;
  // With no usable window there are no objects to look up, so only the System object can answer.
  if (bad_window(window) || !rwins[window].dialog) {
    if (same(kind, "Object") && same(name, "System")) return CV_DoSystemObjGet(tag);
    return nullptr;
  }
  if (same(kind, "Object")) {
    const int n = CV_LocateWindowID(name);
    if (n >= 0) return CV_LocationProp(tag) >= 0 ? CV_GetLocationData(n, tag) : CV_GetWindowData(n, tag);
    const int i = CVfindObj(SMOobj, SMOtotalObjs, name);
    if (i >= 0) return get_from_object(SMOobj[i], tag);
    if (same(name, "System")) return CV_DoSystemObjGet(tag);
    return nullptr;
  }
  if (same(kind, "family") || same(kind, "page")) {
    const int key = same(kind, "family") ? TAG_FAMILY : TAG_PAGE_NAME;
    for (int i = 0; i < SMOtotalObjs; ++i) {
      SmoObject *obj = SMOobj[i];
      // Members that lack the property are passed over, so the answer comes from the first one
      // that has it, not simply from the first member.
      if (same(value_by_tag(obj, key), name) && CVfindMatchingProp(obj, tag) >= 0) return get_from_object(obj, tag);
    }
  }
  return nullptr;
}

void CV_DoObjDelete(const char *kind, const char *name) {
  SMOselect = 0;
  if (!kind || !name) return;
  auto unprotected = [](SmoObject *o) { return !IsObjDelProt(o); };
  if (same(kind, "all")) {
    // Starts at 1, so deleting all objects keeps the page background.
    destroy_group(select(1, unprotected));
  } else if (same(kind, "object")) {
    for (;;) {
      const int i = CVfindObj(SMOobj, SMOtotalObjs, name);
      // The name is looked up afresh each round because a deletion changes the list. A protected
      // object must end the loop, as the same lookup would go on finding it. With three objects of
      // one name and the second protected, the first goes and the other two stay.
      if (i < 0 || IsObjDelProt(SMOobj[i])) return;
      destroy(SMOobj[i]);
    }
  } else if (same(kind, "class")) {
    destroy_group(select(0, [&](SmoObject *o) { return unprotected(o) && class_matches(o, name); }));
  } else if (same(kind, "family") || same(kind, "page")) {
    const int key = same(kind, "family") ? TAG_FAMILY : TAG_PAGE_NAME;
    destroy_group(select(0, [&](SmoObject *o) { return unprotected(o) && same(value_by_tag(o, key), name); }));
  }
}

// ---- Events ---------------------------------------------------------------------

int CVSmoEvntChk(XEvent *event) {
  // Nonzero tells CVEventLoop to keep waiting. The X event is handled before the test, so an
  // object event that it queues ends the wait in this same call. A null event just repeats the
  // test.
  if (event) CVcheck_event(event);
  return timer_word != kTimerFired && CV_QueueLength() == 0 && !USER_ESCAPE;
}

void CV_SMOtimer(XtPointer client, XtIntervalId *id) { timed_out(client, id); }

void CV_DoObjEvents(IcoHandle *next, int verb, const char *timeout) {
  VARset_sys_var(SV_USERTIME, "0");
  VARset_sys_var(SV_TIMEOUT, "0");
  if (verb != kVerbEvents) {
    CV_ProcessObjEvent(next);
    return;
  }
  // Must come before the loop: while the word still reads kTimerFired, CVSmoEvntChk ends the wait
  // at once.
  timer_word = kTimerWaiting;
  const unsigned long ms = CV_TimeoutMs(timeout);
  const std::time_t start = std::time(nullptr);
  timer_id = 0;
  // With 0 ms no timer is started, and the wait lasts until an object event or a user escape.
  if (ms && AppContext) timer_id = XtAppAddTimeOut(AppContext, ms, timed_out, nullptr);
  if (CV_QueueLength() > 0) wake_current();
  CVEventLoop(CVSmoEvntChk);
  // An id still set here means that something else ended the wait. Left in place, the timer would
  // fire later and clear the object variables in the middle of other work.
  if (timer_id) {
    XtRemoveTimeOut(timer_id);
    timer_id = 0;
  }
  // Only a time-out reports the seconds waited. They are whole clock seconds, so a wait of 2.5
  // seconds gives 2 or 3.
  if (timer_word == kTimerFired) {
    VARset_sys_var(SV_USERTIME, std::to_string(static_cast<long>(std::time(nullptr) - start)).c_str());
    VARset_sys_var(SV_TIMEOUT, "1");
    return;
  }
  timer_word = kTimerFired;
  VARset_sys_var(SV_TIMEOUT, "0");
  if (USER_ESCAPE) return;
  CV_ProcessObjEvent(next);
}

void CV_ProcessObjEvent(IcoHandle *next) {
  SmoObjEvent *head = CV_FetchObjEvent();
  if (!head) return;
  char text[64] = "";
  LIB_ObjEventIDToString(head->message, text);
  if (!*text) return;
  // The record leaves the queue before anything can run a nested event
  // loop (the report of a missing application does) and change the queue.
  const SmoObjEvent e = *head;
  CV_RemoveObjEvent(head);
  // The pointer is still good because CVdestroyObj and CVdestroyAllObjs delete an object's queued
  // events before its record goes.
  SmoObject *obj = e.object;
  // The prefix App is dropped from the reported name: an event text AppStart would be stored as
  // Start.
  VARset_sys_var(SV_OBJECT_EVENT, std::strncmp(text, "App", 3) == 0 ? text + 3 : text);
  const char *name = value_by_tag(obj, TAG_NAME);
  VARset_sys_var(SV_OBJECT_NAME, name && *name ? name : "");
  const int data = SMOpropTagToIndex(obj, TAG_DATA);
  // Without a data property that has been set, the variable is emptied, so it never shows the data
  // of an earlier event's object.
  VARset_sys_var(SV_OBJECT_DATA, data >= 0 && SMOisSet(obj, data) ? SMOvalText(obj, data) : "");
  const int w = obj->win_index;
  VARset_sys_var(SV_OBJECT_WINDOW, !bad_window(w) && user_index[w] ? user_index[w] : "");
  // The property index is checked against the class's list before use. A file property leads to a
  // sub-application icon that takes the old *next as its own successor, so the flow resumes after
  // it.
  if (e.property >= 0 && e.property < obj->cls->prop_count && SMOinfo(obj, e.property)->type == kFileType && next)
    *next = RUN_SMOapp(next, SMOvalText(obj, e.property));
}

IcoHandle RUN_SMOapp(IcoHandle *next, const char *file) {
  // The text CVNOTSET counts as no file at all: no icon is made, and nothing is reported.
  if (!file || std::strcmp(file, "CVNOTSET") == 0) return ICO_NONE;
  const std::string path = CVMadd_path(SV_QUENDAL_PATH, file);
  // A path too long for the sub-application icon cannot name its file.
  if (path.size() > kSubAppPathMax || file_not_found(path.c_str())) {
    CVbeep(22009, ("\nFILE : " + path).c_str());
    return ICO_NONE;
  }
  const IcoHandle h = ICOnew_packet(2);
  if (h == ICO_NONE) return ICO_NONE;
  IcoPacket *p = ICOpacket(h);
  p->type = ICO_T_SUBAPP;
  p->prev = p->origin = p->alt = p->child = ICO_NONE;
  // Copied now, because the caller then overwrites *next with the handle returned here.
  p->next = next ? *next : ICO_NONE;
  CONcput_data(p, 0, path.c_str());
  p->slot[0].id = SLOT_ID_KEEPTEXT;
  p->slot[1].id = 137;
  RUNown_packet(h);
  return h;
}

// A negative time-out would wrap to 4,294,967,295 ms in the unsigned count;
// it means no time-out, as an empty text does, and so does a text that is
// no number.
unsigned long CV_TimeoutMs(const char *text) {
  if (!text) return 0;
  char *end = nullptr;
  const double seconds = std::strtod(text, &end);
  // Only the start of the text has to be a number: 2.5 gives 2500 and 1.5x gives 1500, while inf
  // gives no time-out.
  if (end == text || !std::isfinite(seconds) || seconds <= 0) return 0;
  const double ms = seconds * 1000.0;
  // Capped before the cast, as 5000000 seconds would be 5,000,000,000 ms. A fraction of a
  // millisecond is cut, so 0.0004 seconds becomes 0 and thus no time-out.
  return ms >= 4294967295.0 ? 4294967295ul : static_cast<unsigned long>(ms);
}

// ---- Lookups and values -------------------------------------------------------------

int CVfindObj(SmoObject **objects, int count, const char *name) {
  for (int i = 1; objects && name && i < count; ++i)
    if (same(value_by_tag(objects[i], TAG_NAME), name)) return i;
  return -1;
}

int CVfindMatchingProp(SmoObject *obj, int tag) { return obj ? SMOpropTagToIndex(obj, tag) : -1; }

int CVGetPathTypes(const char *name, int *file_type, int *path_kind) {
  // An empty name leaves both results untouched, so callers must set them beforehand, as
  // CV_SMOadd_path does.
  if (!name || !*name) return 0;
  const char *dot = std::strrchr(name, '.');
  // Holds the first three characters after the last dot, in capitals: notes.txt gives TXT and
  // photo.jpeg gives JPE. An extension that is not in the table below keeps type 0 and the graphic
  // path.
  char ext[4] = "";
  if (dot)
    for (int k = 0; k < 3 && dot[1 + k]; ++k) ext[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[1 + k])));
  struct Kind {
    const char *ext;
    int type, path;
  };
  static const Kind kinds[] = {{"QD", 10, SV_QUENDAL_PATH}, {"FTT", 12, SV_TEXT_PATH}, {"TXT", 9, SV_TEXT_PATH},
                               {"SMT", 11, SV_TEXT_PATH}};
  *file_type = 0;
  *path_kind = SV_GRAPHIC_PATH;
  for (const Kind &k : kinds)
    if (std::strcmp(ext, k.ext) == 0) {
      *file_type = k.type;
      *path_kind = k.path;
    }
  return 1;
}

std::string CV_SMOadd_path(const char *value, int, SmoObject *obj, int index) {
  // Only file properties are rewritten; any other value is returned as it came, with no side
  // effect.
  if (!obj || index < 0 || index >= obj->cls->prop_count || SMOinfo(obj, index)->type != kFileType) return value;
  // An empty value, or one beginning with NUL in any case, means no file: file_type becomes -1 and
  // the stored text is NULL.
  if (!*value || strncasecmp(value, "NUL", 3) == 0) {
    if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 7, index, nullptr);
    obj->values[index]->file_type = -1;
    return "NULL";
  }
  int type = 0, kind = 0;
  CVGetPathTypes(value, &type, &kind);
  if (obj->cls->OBJValue) obj->cls->OBJValue(obj, 7, index, nullptr);
  obj->values[index]->file_type = type;
  std::string full = CVMadd_path(kind, value);
  if (full.size() > kFullPathMax) full.resize(kFullPathMax);
  // When no full path results, the value is kept as given, so the property is not emptied by the
  // lookup.
  return full.empty() ? value : full;
}

int CVGroupVisibility(int, int tag, const char *kind, const char *name, const char *value) {
  // 0 means not handled here and sends the caller on to its ordinary setters; 1 means finished,
  // even when no object matched.
  if (tag != TAG_VISIBLE || !value || (strcmpi(value, "TRUE") != 0 && strcmpi(value, "FALSE") != 0)) return 0;
  std::vector<SmoObject *> members;
  if (same(kind, "Class")) {
    members = select(1, [&](SmoObject *o) { return class_matches(o, name); });
  } else if (same(kind, "page") || same(kind, "family")) {
    const int key = same(kind, "family") ? TAG_FAMILY : TAG_PAGE_NAME;
    // Starts at 1, unlike the ordinary family and page change, so showing or hiding a page this
    // way leaves its background entry alone.
    members = select(1, [&](SmoObject *o) { return same(value_by_tag(o, key), name); });
  } else if (same(kind, "all")) {
    members = select(1, [&](SmoObject *o) { return SMOpropTagToIndex(o, tag) >= 0; });
  } else {
    return 0;
  }
  const int g = SMOGroupCreate();
  for (SmoObject *obj : members) {
    const int i = SMOpropTagToIndex(obj, tag);
    // Members chosen by class, page or family need not have a visibility property; those without
    // it stay out of the group.
    if (i < 0) continue;
    CVChangeVisProp(obj, i, value);
    SMOGroupAddObj(g, obj);
  }
  // The values are stored first and the whole group is then mapped or unmapped in one call,
  // instead of each object on its own.
  if (strcmpi(value, "FALSE") == 0)
    SMOGroupUnmap(g);
  else
    SMOGroupMap(g);
  SMOGroupFree(g);
  return 1;
}

void CVChangeVisProp(SmoObject *obj, int index, const char *value) {
  const char *now = SMOvalText(obj, index);
  // An unchanged value is not stored again, but CVGroupVisibility still adds the object to the
  // group it maps or unmaps.
  if (now && strcmpi(now, value) == 0) return;
  SMOsetPropValue(obj, index, value);
}

bool IsObjDelProt(SmoObject *obj) {
  // An object without this property, or with any text other than True, can be deleted.
  const char *t = value_by_tag(obj, TAG_DELETE_PROTECT);
  return t && strcmpi(t, "True") == 0;
}

void SMOsetStackPosition(SmoObject *obj, const char *value) {
  if (!obj || !value || !*value || SMOpropTagToIndex(obj, TAG_STACKING) < 0 || SMOBadWindow(obj)) return;
  if (bad_window(obj->win_index)) return;
  RunWindow &rw = rwins[obj->win_index];
  SmoObject **list = rw.objects;
  const int n = rw.object_count;
  const int p = SMOGetObjPos(obj, list, n);
  if (p < 0) return;
  if (strcmpi(value, "TOP") == 0) {
    SMOobjOrder(obj, list, n, SMO_ORDER_TOP, 1);
    return;
  }
  if (strcmpi(value, "BOTTOM") == 0) {
    SMOobjOrder(obj, list, n, SMO_ORDER_BOTTOM, 1);
    return;
  }
  std::string t;
  // Blanks are dropped before the sign and number are read, so "+ 2" means the same as "+2".
  for (const char *c = value; *c; ++c)
    if (*c != ' ' && *c != '\t') t.push_back(*c);
  int move = 0;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    const int count = std::atoi(t.c_str() + 1);
    // A count that is zero or unreadable leaves the object where it is.
    if (count <= 0) return;
    move = t[0] == '+' ? count : -count;
  } else {
    const int place = std::atoi(t.c_str());
    if (place <= 0) return;
    // A plain number is a place in the list and is turned into a distance: from position 2, place
    // 5 gives a move of 3, and the present place gives 0, which does nothing.
    move = place - p;
  }
  if (move > 0) {
    // A target at or past the last entry is handled as TOP. With 8 objects and position 2, +3
    // takes three steps up to 5, while +5 would reach 7 and goes to the top. The last argument is
    // 1 on the final step only.
    if (p + move < n - 1) {
      for (int k = 1; k <= move; ++k) SMOobjOrder(obj, list, n, SMO_ORDER_UP, k == move);
    } else {
      SMOobjOrder(obj, list, n, SMO_ORDER_TOP, 1);
    }
  } else if (move < 0) {
    const int m = -move;
    // Entry 0 is the page background, so 1 is the lowest place and a target of 1 or less becomes
    // BOTTOM. From position 4, -2 takes two steps down, and -3 goes to the bottom.
    if (p - m >= 2) {
      for (int k = 1; k <= m; ++k) SMOobjOrder(obj, list, n, SMO_ORDER_DOWN, k == m);
    } else {
      SMOobjOrder(obj, list, n, SMO_ORDER_BOTTOM, 1);
    }
  }
}
