// Object events: the program-wide queue the object icon reads, the gate
// every event passes, the pointer, crossing and focus handlers that choose
// an event, and the override that takes keys away from object widgets.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <new>

#include "icons/runwin.h"
#include "lib/xutil.h"
#include "smo/objlist.h"
#include "smo/propif.h"
#include "smo/pagedisp.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/objicon.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"

namespace {

// Oldest first. The records live in the queue itself (no allocation per
// event); a pointer handed out stays valid while events are appended and
// until its record, or one before it in the middle of the queue, is removed.
//
// The queue's blocks come from slabs of 2 MB, each one huge page where the
// system allows: a burst of events touches fresh memory, and page by page
// the faults cost more than the queueing. A block given back is used again
// first; a slab whose blocks are all given back is returned, the last one
// excepted.
class QueueBlocks {
 public:
  static constexpr std::size_t kBlock = 512;        // the queue's own block is 512 bytes
  static constexpr std::size_t kSlab = 2u << 20;    // one huge page

  static void *take(std::size_t bytes) {
    if (bytes > kBlock) return ::operator new(bytes);
    if (!partial) add_slab();
    Slab *s = partial;
    void *block;
    if (s->free_list) {
      block = s->free_list;
      s->free_list = *static_cast<void **>(block);
    } else {
      block = s->bump;
      s->bump += kBlock;
    }
    ++s->live;
    if (!s->free_list && s->bump == end_of(s)) unlist(s);
    return block;
  }

  static void give(void *block, std::size_t bytes) {
    if (bytes > kBlock) {
      ::operator delete(block);
      return;
    }
    Slab *s = slab_of(block);
    *static_cast<void **>(block) = s->free_list;
    s->free_list = block;
    --s->live;
    if (!s->listed) {
      s->next = partial;
      s->listed = true;
      partial = s;
    }
    if (s->live == 0 && slabs > 1) {
      unlist(s);
      --slabs;
      std::free(s);
    }
  }

 private:
  // A slab's first block holds its record.
  struct Slab {
    Slab *next;       // the next slab with room
    char *bump;       // the first block never handed out
    void *free_list;  // blocks given back
    std::size_t live;
    bool listed;
  };
  static_assert(sizeof(Slab) <= kBlock);

  static inline Slab *partial = nullptr;   // the slabs with room
  static inline std::size_t slabs = 0;

  static char *end_of(Slab *s) { return reinterpret_cast<char *>(s) + kSlab; }
  static Slab *slab_of(void *block) {
    return reinterpret_cast<Slab *>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{kSlab} - 1));
  }
  static void add_slab() {
    void *memory = std::aligned_alloc(kSlab, kSlab);
    if (!memory) throw std::bad_alloc();
    madvise(memory, kSlab, MADV_HUGEPAGE);   // a hint: without it the slab is used page by page
    Slab *s = static_cast<Slab *>(memory);
    *s = Slab{partial, static_cast<char *>(memory) + kBlock, nullptr, 0, true};
    partial = s;
    ++slabs;
  }
  static void unlist(Slab *s) {
    for (Slab **p = &partial; *p; p = &(*p)->next)
      if (*p == s) {
        *p = s->next;
        break;
      }
    s->listed = false;
  }
};

template <class T>
struct BlockAllocator {
  using value_type = T;
  BlockAllocator() = default;
  template <class U>
  BlockAllocator(const BlockAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(QueueBlocks::take(n * sizeof(T))); }
  void deallocate(T *p, std::size_t n) { QueueBlocks::give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const BlockAllocator<U> &) const {
    return true;
  }
};

std::deque<SmoObjEvent, BlockAllocator<SmoObjEvent>> event_queue;

// The sensitive property's place in the class of the last objects seen:
// the gate looks it up for every event, and few classes raise them.
struct SensitiveSlot {
  const SmoClass *cls = nullptr;
  SmoPropDesc **props = nullptr;
  int index = -1;
};
SensitiveSlot sensitive_slots[4];
unsigned sensitive_next = 0;

int sensitive_index(SmoObject *obj) {
  const SmoClass *cls = obj->cls;
  if (!cls) return SMOpropTagToIndex(obj, TAG_SENSITIVE);
  for (const SensitiveSlot &s : sensitive_slots)
    if (s.cls == cls && s.props == cls->props) return s.index;
  const int index = SMOpropTagToIndex(obj, TAG_SENSITIVE);
  sensitive_slots[sensitive_next++ % std::size(sensitive_slots)] = {cls, cls->props, index};
  return index;
}

}  // namespace

void CVforgetEventClasses() {
  for (SensitiveSlot &s : sensitive_slots) s = SensitiveSlot{};
}

namespace {

int override_obj_events = 0;
void (*inputx_callback)(XEvent *event) = nullptr;

// One row per X event kind: the application property and event, the switch
// property and the plain event (0 where there is none).
struct EventChoice {
  int app_prop, app_event, switch_prop, plain_event;
};

// ORDER: button 1..3, release then press.
constexpr EventChoice kButtonChoices[3][2] = {
    {{TAG_APP_BUTTON1_UP, EV_APP_BUTTON1_UP, TAG_BUTTON1_UP, EV_BUTTON1_UP},
     {TAG_APP_BUTTON1_DOWN, EV_APP_BUTTON1_DOWN, TAG_BUTTON1_DOWN, EV_BUTTON1_DOWN}},
    {{TAG_APP_BUTTON2_UP, EV_APP_BUTTON2_UP, TAG_BUTTON2_UP, EV_BUTTON2_UP},
     {TAG_APP_BUTTON2_DOWN, EV_APP_BUTTON2_DOWN, TAG_BUTTON2_DOWN, EV_BUTTON2_DOWN}},
    {{TAG_APP_BUTTON3_UP, EV_APP_BUTTON3_UP, TAG_BUTTON3_UP, EV_BUTTON3_UP},
     {TAG_APP_BUTTON3_DOWN, EV_APP_BUTTON3_DOWN, TAG_BUTTON3_DOWN, EV_BUTTON3_DOWN}},
};
constexpr EventChoice kEnter = {TAG_APP_ENTER, EV_APP_ENTER, TAG_ENTER, EV_ENTER};
constexpr EventChoice kLeave = {TAG_APP_LEAVE, EV_APP_LEAVE, TAG_LEAVE, EV_LEAVE};
constexpr EventChoice kFocusIn = {0, 0, TAG_FOCUS_IN, EV_FOCUS_IN};
constexpr EventChoice kFocusOut = {0, 0, TAG_FOCUS_OUT, EV_FOCUS_OUT};

// The application event wins over the plain one.
void choose(SmoObject *obj, const EventChoice &c) {
  if (c.app_prop) {
    const int i = CVObjSelectedApp(obj, c.app_prop);
    if (i >= 0) {
      CV_ObjEvent(obj, c.app_event, i);
      return;
    }
  }
  if (CVObjSelectedCallback(obj, c.switch_prop)) CV_ObjEvent(obj, c.plain_event, -1);
}

}  // namespace

// ---- Queue --------------------------------------------------------------------

void CV_FlushQueue() { event_queue.clear(); }

int CV_QueueLength() { return static_cast<int>(event_queue.size()); }

void CV_ObjEvent(SmoObject *obj, int message, int property) {
  if (!obj) return;
  const int s = sensitive_index(obj);
  if (s >= 0 && !SMOisOn(obj, s)) return;
  CV_AddToQueue(obj, message, property);
}

SmoObjEvent *CV_AddToQueue(SmoObject *obj, int message, int property) {
  event_queue.push_back(SmoObjEvent{obj, message, property});
  return &event_queue.back();
}

const SmoObjEvent *CV_QueuedEvent(int i) {
  if (i < 0 || i >= static_cast<int>(event_queue.size())) return nullptr;
  return &event_queue[static_cast<std::size_t>(i)];
}

SmoObjEvent *CV_FetchObjEvent() { return event_queue.empty() ? nullptr : &event_queue.front(); }

SmoObjEvent *CV_MatchEvent(SmoObject *obj) {
  for (auto &e : event_queue)
    if (e.object == obj) return &e;
  return nullptr;
}

void CVdeleteSmoEvents(SmoObject *obj) {
  std::erase_if(event_queue, [obj](const SmoObjEvent &e) { return e.object == obj; });
}

void CV_RemoveObjEvent(SmoObjEvent *record) {
  if (!record || event_queue.empty()) return;
  if (&event_queue.front() == record) {
    event_queue.pop_front();
    return;
  }
  for (auto it = event_queue.begin(); it != event_queue.end(); ++it)
    if (&*it == record) {
      event_queue.erase(it);
      return;
    }
}

int CVObjSelectedApp(SmoObject *obj, int tag) {
  const int i = SMOpropTagToIndex(obj, tag);
  return (i >= 0 && SMOisSet(obj, i)) ? i : -1;
}

bool CVObjSelectedCallback(SmoObject *obj, int tag) {
  const int i = SMOpropTagToIndex(obj, tag);
  return i >= 0 && SMOisOn(obj, i);
}

// ---- Event sources ----------------------------------------------------------

void CV_SMOmouseClicks(Widget w, int window, XButtonEvent *event, void *) {
  if (window < 0 || window >= MAX_RUN_WINDOWS || !event) return;
  SmoObject *obj = rwins[window].window_object;
  if (!obj) return;
  SMOobjectButton(w, obj, event, w, false);
}

void SMOobjectButton(Widget w, SmoObject *obj, XButtonEvent *event, Widget mask_widget, bool check_rect) {
  if (!obj || !event) return;
  if (check_rect && !SMOpoint_in_object(obj, event->x, event->y)) {
    override_obj_events = 1;
    return;
  }
  if (check_rect && SMOMaskedTransparent(obj) && !SMOPointInMask(obj, event->x, event->y)) {
    int count = 0;
    SmoObject **list = CVGetWindowObjLst(obj->win_index, &count);
    SMOPropagateButtonEvt(event, obj, list, count);
    return;
  }
  (void)w;
  (void)mask_widget;
  if (event->button < Button1 || event->button > Button3) return;
  const int release = event->type == ButtonRelease ? 0 : 1;
  choose(obj, kButtonChoices[event->button - Button1][release]);
}

void CV_SmoEnterLeave(Widget, XtPointer client, XEvent *event, Boolean *) {
  auto *obj = static_cast<SmoObject *>(client);
  if (!obj || !event) return;
  if (event->type == EnterNotify)
    choose(obj, kEnter);
  else if (event->type == LeaveNotify)
    choose(obj, kLeave);
}

void CV_SmoFocusChange(Widget, XtPointer client, XEvent *event, Boolean *) {
  auto *obj = static_cast<SmoObject *>(client);
  if (!obj || !event) return;
  if (event->type == FocusIn)
    choose(obj, kFocusIn);
  else if (event->type == FocusOut)
    choose(obj, kFocusOut);
}

// ---- Override -----------------------------------------------------------------

void OverideObjEvtHandling() { override_obj_events = 1; }

int SMOobjEventsOverridden() { return override_obj_events; }

void SMOSetInputxCallback(void (*callback)(XEvent *event)) { inputx_callback = callback; }

void SMOoverrideRawHandler(Widget, XtPointer, XEvent *event, Boolean *cont) {
  if (!event) return;
  const bool key = event->type == KeyPress || event->type == KeyRelease;
  if (key) {
    int pass_on = 1;
    if (SMOKeyboardEvent(&event->xkey, &pass_on, nullptr, nullptr)) {
      // The Keyboard object that took the key says whether the window's
      // own handlers (and the widget's) still get it.
      if (!pass_on) *cont = False;
      return;
    }
  }
  if (!override_obj_events) return;
  if (event->type == KeyPress) {
    // The extended input icon sets its callback while it runs and clears it
    // when it ends: a callback here means that icon is the current one.
    if (inputx_callback) inputx_callback(event);
    *cont = False;
  } else if (event->type == KeyRelease) {
    *cont = False;
  } else {
    override_obj_events = 0;
  }
}

namespace {
void select_only(Widget, XtPointer, XEvent *, Boolean *) {}
}  // namespace

void SetOverideObjEvtCb(SmoObject *obj) {
  if (!obj) return;
  for (Widget w : obj->widgets)
    if (w) {
      XtInsertRawEventHandler(w, KeyPressMask | KeyReleaseMask | ButtonPressMask | FocusChangeMask, False,
                              SMOoverrideRawHandler, nullptr, XtListHead);
      // A raw handler selects nothing, and most widgets do not ask for key
      // releases, which a Keyboard object reports too.
      XtAddEventHandler(w, KeyReleaseMask, False, select_only, nullptr);
    }
}
