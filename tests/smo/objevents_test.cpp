// Object events and window object lists without an X server: the choice of
// the button, crossing and focus events, the queue, the lists of run
// windows (destroying, raising, removing, finding), and the rectangle and
// stacking rules of object geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "icons/runwin.h"
#include "smo/objicon.h"
#include "smo/objlist.h"
#include "smo/page.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    CV_FlushQueue();
  }
  void TearDown() override {
    CV_FlushQueue();
    for (int n = 0; n < MAX_RUN_WINDOWS; ++n) {
      int count = rwins[n].object_count;
      for (int i = 0; i < count; ++i) SMOremoveObjData(rwins[n].objects[i]);
      if (rwins[n].objects) SMODeleteAllObjects(rwins[n].objects, &count);
      rwins[n].objects = nullptr;
      rwins[n].object_count = 0;
    }
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    for (SmoObject *o : loose) {
      SMOremoveObjData(o);
      int n = 1;
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
    SMOfreeRegistry();
  }
  // An object of the class that belongs to no list.
  SmoObject *make(int cls) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    loose.push_back(o);
    return o;
  }
  // Run window n gets objects of the classes, entry 0 a page background.
  std::vector<SmoObject *> fill(int n, const std::vector<int> &classes) {
    std::vector<SmoObject *> v;
    for (int cls : classes) {
      int count = 0;
      SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &count);
      CVAddToObjLst(n, a[0]);
      v.push_back(a[0]);
      std::free(a);
    }
    return v;
  }
  void set(SmoObject *o, int tag, const char *value) {
    const int i = SMOpropTagToIndex(o, tag);
    ASSERT_GE(i, 0) << tag;
    SMOsetPropValue(o, i, value);
  }
  std::vector<int> queued() {
    std::vector<int> v;
    for (int i = 0; CV_QueuedEvent(i); ++i) v.push_back(CV_QueuedEvent(i)->message);
    return v;
  }
  std::vector<SmoObject *> loose;
};

XButtonEvent button(int type, unsigned b, int x, int y) {
  XButtonEvent e{};
  e.type = type;
  e.button = b;
  e.x = x;
  e.y = y;
  return e;
}

TEST_F(Events, ButtonEventsByButtonKindAndProperty) {
  struct Case {
    int type;
    unsigned button;
    int switch_tag;      // set to "True" when non-zero
    int app_tag;         // given a file name when non-zero
    int want;            // 0: nothing queued
    bool app_index;
  } cases[] = {
      {ButtonRelease, 1, TAG_BUTTON1_UP, 0, EV_BUTTON1_UP, false},
      {ButtonRelease, 1, TAG_BUTTON1_UP, TAG_APP_BUTTON1_UP, EV_APP_BUTTON1_UP, true},   // the app event wins
      {ButtonPress, 1, TAG_BUTTON1_DOWN, 0, EV_BUTTON1_DOWN, false},
      {ButtonPress, 1, TAG_BUTTON1_UP, 0, 0, false},   // a press does not ask the release's switch
      {ButtonRelease, 2, TAG_BUTTON2_UP, 0, EV_BUTTON2_UP, false},
      {ButtonPress, 2, 0, TAG_APP_BUTTON2_DOWN, EV_APP_BUTTON2_DOWN, true},
      {ButtonRelease, 3, 0, TAG_APP_BUTTON3_UP, EV_APP_BUTTON3_UP, true},
      {ButtonPress, 3, TAG_BUTTON3_DOWN, 0, EV_BUTTON3_DOWN, false},
      {ButtonPress, 4, TAG_BUTTON1_DOWN, 0, 0, false},
      {ButtonRelease, 5, TAG_BUTTON1_UP, 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.button << " " << c.want);
    SmoObject *w = make(SMO_CLASS_WINDOW);
    if (c.switch_tag) set(w, c.switch_tag, "TRUE");
    if (c.app_tag) set(w, c.app_tag, "next.qd");
    XButtonEvent e = button(c.type, c.button, 5, 5);
    SMOobjectButton(nullptr, w, &e, nullptr, false);
    if (!c.want) {
      EXPECT_EQ(CV_QueueLength(), 0);
      continue;
    }
    ASSERT_EQ(queued(), std::vector<int>{c.want});
    EXPECT_EQ(CV_QueuedEvent(0)->object, w);
    EXPECT_EQ(CV_QueuedEvent(0)->property, c.app_index ? SMOpropTagToIndex(w, c.app_tag) : -1);
    EXPECT_EQ(c.app_index ? c.want - c.app_tag : SMO_APP_EVENT_OFFSET, SMO_APP_EVENT_OFFSET);
    CV_FlushQueue();
  }
}

TEST_F(Events, AnApplicationValueLikeItsDefaultIsNotSet) {
  SmoObject *w = make(SMO_CLASS_WINDOW);
  set(w, TAG_APP_BUTTON1_UP, "cvnotset");   // the default, "CVNOTSET", in other letters
  XButtonEvent e = button(ButtonRelease, 1, 0, 0);
  SMOobjectButton(nullptr, w, &e, nullptr, false);
  EXPECT_EQ(CV_QueueLength(), 0);
}

TEST_F(Events, TheRectangleTestIncludesTheRightAndBottomEdges) {
  SmoObject *o = make(SMO_CLASS_WINDOW);
  o->x = 10, o->y = 20, o->width = 30, o->height = 40;
  set(o, TAG_BUTTON1_UP, "True");
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {40, 60, true}, {41, 60, false}, {40, 61, false}, {9, 30, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    XButtonEvent e = button(ButtonRelease, 1, c.x, c.y);
    SMOobjectButton(nullptr, o, &e, nullptr, true);
    EXPECT_EQ(CV_QueueLength(), c.inside ? 1 : 0);
    EXPECT_EQ(SMOpoint_in_object(o, c.x, c.y), c.inside ? 1 : 0);
    CV_FlushQueue();
  }
}

TEST_F(Events, ACrossingOrFocusChangeQueuesItsEvent) {
  struct Case {
    int cls, type, switch_tag, app_tag, want;
  } cases[] = {
      {SMO_CLASS_WINDOW, EnterNotify, TAG_ENTER, 0, EV_ENTER},
      {SMO_CLASS_WINDOW, LeaveNotify, TAG_LEAVE, 0, EV_LEAVE},
      {SMO_CLASS_WINDOW, EnterNotify, TAG_ENTER, TAG_APP_ENTER, EV_APP_ENTER},
      {SMO_CLASS_WINDOW, LeaveNotify, 0, TAG_APP_LEAVE, EV_APP_LEAVE},
      {SMO_CLASS_WINDOW, EnterNotify, TAG_LEAVE, 0, 0},
      {SMO_CLASS_BUTTON, FocusIn, TAG_FOCUS_IN, 0, EV_FOCUS_IN},
      {SMO_CLASS_BUTTON, FocusOut, TAG_FOCUS_OUT, 0, EV_FOCUS_OUT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.want);
    SmoObject *o = make(c.cls);
    if (c.switch_tag) set(o, c.switch_tag, "True");
    if (c.app_tag) set(o, c.app_tag, "x.qd");
    XEvent e{};
    e.type = c.type;
    if (c.type == FocusIn || c.type == FocusOut)
      CV_SmoFocusChange(nullptr, o, &e, nullptr);
    else
      CV_SmoEnterLeave(nullptr, o, &e, nullptr);
    EXPECT_EQ(queued(), c.want ? std::vector<int>{c.want} : std::vector<int>{});
    CV_FlushQueue();
  }
}

TEST_F(Events, AnInsensitiveObjectRaisesNothing) {
  SmoObject *o = make(SMO_CLASS_WINDOW);
  set(o, TAG_SENSITIVE, "False");
  set(o, TAG_ENTER, "True");
  set(o, TAG_BUTTON1_UP, "True");
  XEvent e{};
  e.type = EnterNotify;
  CV_SmoEnterLeave(nullptr, o, &e, nullptr);
  XButtonEvent b = button(ButtonRelease, 1, 0, 0);
  SMOobjectButton(nullptr, o, &b, nullptr, false);
  CV_ObjEvent(o, EV_TIMER, -1);
  CV_ObjEvent(nullptr, EV_TIMER, -1);
  EXPECT_EQ(CV_QueueLength(), 0);
  // The queue itself takes anything.
  EXPECT_NE(CV_AddToQueue(o, EV_TIMER, -1), nullptr);
  EXPECT_EQ(CV_QueueLength(), 1);
}

// The gate lets an event through when the sensitive value reads "True" in
// any case, and for nothing else.
TEST_F(Events, OnlyTrueInAnyCaseIsSensitive) {
  SmoObject *o = make(SMO_CLASS_WINDOW);
  const struct {
    const char *value;
    bool passes;
  } cases[] = {{"True", true},   {"TRUE", true},  {"tRuE", true}, {"False", false}, {"Truex", false},
               {"Tru", false},   {"", false},     {" True", false}, {"T\x80ue", false}};
  for (const auto &c : cases) {
    set(o, TAG_SENSITIVE, c.value);
    CV_FlushQueue();
    CV_ObjEvent(o, EV_TIMER, -1);
    EXPECT_EQ(CV_QueueLength(), c.passes ? 1 : 0) << c.value;
  }
}

// Far more events than one stretch of the queue's memory holds keep their
// order while records leave from the head, from the middle and by object,
// and the queue fills again as before once it was emptied.
TEST_F(Events, ALongQueueKeepsItsOrderThroughRemovals) {
  SmoObject *a = make(SMO_CLASS_CORE), *b = make(SMO_CLASS_CORE);
  for (int round = 0; round < 2; ++round) {
    constexpr int kEvents = 300000;
    for (int i = 0; i < kEvents; ++i) CV_ObjEvent(i % 3 ? a : b, i, -1);
    ASSERT_EQ(CV_QueueLength(), kEvents);
    for (int i = 0; i < 1000; ++i) {   // from the head, as the object icon takes them
      ASSERT_EQ(CV_FetchObjEvent()->message, i);
      CV_RemoveObjEvent(CV_FetchObjEvent());
    }
    CV_RemoveObjEvent(const_cast<SmoObjEvent *>(CV_QueuedEvent(5000)));   // event 6000, of b
    CVdeleteSmoEvents(a);
    int expected = 1002;   // b's events are those of a multiple of 3
    for (int i = 0; const SmoObjEvent *e = CV_QueuedEvent(i); ++i, expected += 3) {
      if (expected == 6000) expected += 3;
      ASSERT_EQ(e->message, expected) << i;
      ASSERT_EQ(e->object, b);
    }
    EXPECT_EQ(expected, kEvents);
    CV_FlushQueue();
  }
}

TEST_F(Events, TheQueueKeepsArrivalOrderAndRemovesByObjectOrRecord) {
  SmoObject *a = make(SMO_CLASS_CORE), *b = make(SMO_CLASS_CORE);
  CV_ObjEvent(a, 8001, -1);
  CV_ObjEvent(b, 8002, -1);
  CV_ObjEvent(a, 8003, 4);
  EXPECT_EQ(CV_FetchObjEvent()->message, 8001);
  EXPECT_EQ(CV_MatchEvent(b)->message, 8002);
  SmoObjEvent stray{a, 1, -1};
  CV_RemoveObjEvent(&stray);   // not queued: nothing changes
  EXPECT_EQ(queued(), (std::vector<int>{8001, 8002, 8003}));
  CV_RemoveObjEvent(CV_MatchEvent(b));
  EXPECT_EQ(queued(), (std::vector<int>{8001, 8003}));
  CVdeleteSmoEvents(a);
  EXPECT_EQ(CV_FetchObjEvent(), nullptr);
  EXPECT_EQ(CV_MatchEvent(a), nullptr);
  CV_ObjEvent(b, 8004, -1);   // the queue works again after it was emptied
  EXPECT_EQ(queued(), std::vector<int>{8004});
}

TEST_F(Events, DestroyingAWindowsObjectsKeepsOtherWindowsEvents) {
  auto w0 = fill(0, {SMO_CLASS_SELECT, SMO_CLASS_CORE, SMO_CLASS_UNKNOWN});
  auto w1 = fill(1, {SMO_CLASS_SELECT, SMO_CLASS_CORE});
  CV_ObjEvent(w0[1], 8001, -1);
  CV_ObjEvent(w1[1], 8002, -1);
  CV_ObjEvent(w0[2], 8003, -1);
  CV_ObjEvent(w1[0], 8004, -1);
  CVdestroyAllObjs(0);
  EXPECT_EQ(rwins[0].objects, nullptr);
  EXPECT_EQ(rwins[0].object_count, 0);
  EXPECT_EQ(SMOobj, nullptr);
  EXPECT_EQ(SMOtotalObjs, 0);
  EXPECT_EQ(queued(), (std::vector<int>{8002, 8004}));
  // An empty window leaves the queue alone.
  CVdestroyAllObjs(0);
  CVdestroyAllObjs(2);
  EXPECT_EQ(queued(), (std::vector<int>{8002, 8004}));
  EXPECT_EQ(rwins[1].object_count, 2);
}

TEST_F(Events, DestroyingOneObjectTakesItsEventsAndItsEntry) {
  auto w = fill(3, {SMO_CLASS_SELECT, SMO_CLASS_CORE, SMO_CLASS_CORE});
  CV_ObjEvent(w[1], 8001, -1);
  CV_ObjEvent(w[2], 8002, -1);
  EXPECT_EQ(CVdestroyObj(3, nullptr, 0), nullptr);
  SmoObject **list = CVdestroyObj(3, w[1], 1);
  ASSERT_EQ(rwins[3].object_count, 2);
  EXPECT_EQ(list, rwins[3].objects);
  EXPECT_EQ(list[1], w[2]);
  EXPECT_EQ(SMOtotalObjs, 2);
  EXPECT_EQ(queued(), std::vector<int>{8002});
}

// A list that loses its last object loses its array too (the sanitizer
// build's leak check sees one left behind): the page display dropping an
// object it could not make, and the object icon destroying one.
TEST_F(Events, AListEmptiedOfItsLastObjectKeepsNoArray) {
  // Without a widget to draw on the page background cannot be made: the
  // display drops it, and with it the only entry of the window's list.
  fill(2, {SMO_CLASS_SELECT});
  CVswapObjs(2);
  SMOpag[0].objects = SMOobj;
  SMOpag[0].count = SMOtotalObjs;
  SMORefreshPageRun(nullptr);
  EXPECT_EQ(SMOpag[0].count, 0);
  EXPECT_EQ(SMOpag[0].objects, nullptr);
  EXPECT_EQ(rwins[2].object_count, 0);
  EXPECT_EQ(rwins[2].objects, nullptr);
  EXPECT_EQ(SMOobj, nullptr);

  auto w = fill(4, {SMO_CLASS_SELECT});
  EXPECT_EQ(CVdestroyObj(4, w[0], 1), nullptr);
  EXPECT_EQ(rwins[4].object_count, 0);
  EXPECT_EQ(rwins[4].objects, nullptr);
  EXPECT_EQ(SMOtotalObjs, 0);
  SMOpag[0] = SmoPage{};
}

TEST_F(Events, BringingToTheTopSearchesAboveTheBackground) {
  auto w = fill(0, {SMO_CLASS_SELECT, SMO_CLASS_CORE, SMO_CLASS_CORE, SMO_CLASS_CORE});
  auto order = [&] { return std::vector<SmoObject *>(rwins[0].objects, rwins[0].objects + rwins[0].object_count); };
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  CVBringObjToTop(w[3]);   // already last: nothing, not even the current list
  EXPECT_EQ(SMOobj, nullptr);
  CVBringObjToTop(w[0]);   // the background never moves
  EXPECT_EQ(order(), w);
  CVBringObjToTop(w[1]);
  EXPECT_EQ(order(), (std::vector<SmoObject *>{w[0], w[2], w[3], w[1]}));
  EXPECT_EQ(SMOobj, rwins[0].objects);
  EXPECT_EQ(SMOtotalObjs, 4);
}

TEST_F(Events, ListsAreFoundAddedAndShrunkPerWindow) {
  auto w0 = fill(0, {SMO_CLASS_SELECT, SMO_CLASS_CORE});
  auto w1 = fill(1, {SMO_CLASS_SELECT, SMO_CLASS_CORE, SMO_CLASS_CORE});
  EXPECT_EQ(w1[2]->win_index, 1);
  // An object that another window holds: removing it changes only that
  // window.
  CVRemoveFromObjLst(w1[1]);
  EXPECT_EQ(rwins[0].object_count, 2);
  ASSERT_EQ(rwins[1].object_count, 2);
  EXPECT_EQ(rwins[1].objects[1], w1[2]);
  loose.push_back(w1[1]);
  int count = -1;
  EXPECT_EQ(CVGetWindowObjLst(1, &count), rwins[1].objects);
  EXPECT_EQ(count, 2);
  // The run window's own X window gives its Window object, with no objects
  // asked; an object's window gives the object.
  SmoObject *wobj = make(SMO_CLASS_WINDOW);
  rwins[5].window = 0x400005;
  rwins[5].window_object = wobj;
  w0[1]->window = 0x400077;
  Window rw = 0;
  int index = 0;
  EXPECT_EQ(CVGetObjFromWindow(0x400005, &rw, &index), wobj);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(rw, 0x400005u);
  EXPECT_EQ(CVGetObjFromWindow(0x400077, &rw, &index), w0[1]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(CVGetObjFromWindow(0x400099, &rw, &index), nullptr);
  EXPECT_EQ(index, -1);
  w0[1]->window = 0;
  rwins[5].window = 0;
  rwins[5].window_object = nullptr;
  // Swapping and storing move the current list between windows.
  CVswapObjs(1);
  EXPECT_EQ(SMOobj, rwins[1].objects);
  EXPECT_EQ(CVcurrentObjectWindow(), 1);
  CVLeaveWindow();
  EXPECT_EQ(CVcurrentObjectWindow(), -1);
  EXPECT_EQ(CVsetObjsData(2), &rwins[2]);
  EXPECT_EQ(rwins[2].objects, rwins[1].objects);
  rwins[2].objects = nullptr;
  rwins[2].object_count = 0;
}

TEST(EventWait, TimeOutTextsInMilliseconds) {
  struct Case {
    const char *text;
    unsigned long ms;
  } cases[] = {{"", 0},    {"0.5", 500}, {"5", 5000},  {"1.9999", 1999}, {"-1", 0},
               {"-0.5", 0}, {"ten", 0},   {"1e12", 4294967295ul}, {"3s", 3000}};
  for (const Case &c : cases) EXPECT_EQ(CV_TimeoutMs(c.text), c.ms) << c.text;
  EXPECT_EQ(CV_TimeoutMs(nullptr), 0ul);
}

TEST_F(Events, RegionTestsLeaveTheEdgeLinesOut) {
  SmoObject *o = make(SMO_CLASS_CORE);
  o->x = 10, o->y = 10, o->width = 20, o->height = 20;
  struct Case {
    int x, y, w, h, in, overlap;
  } cases[] = {
      {10, 10, 20, 20, 1, 1}, {0, 0, 100, 100, 1, 1}, {11, 10, 20, 20, 0, 1},
      {30, 10, 5, 5, 0, 0},   // starts on the right edge line: no overlap
      {15, 15, 0, 5, 0, 0},   // empty rectangles never overlap
      {29, 29, 5, 5, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
    EXPECT_EQ(SMOobject_in_rect(o, c.x, c.y, c.w, c.h), c.in);
    EXPECT_EQ(SMOobject_overlap_rect(o, c.x, c.y, c.w, c.h), c.overlap);
  }
}

TEST_F(Events, StackingOrderMovesWithinTheList) {
  struct Case {
    int p, code;
    std::vector<int> want;   // the entries' first positions, after the move
  } cases[] = {
      {2, SMO_ORDER_TOP, {0, 1, 3, 4, 2}}, {4, SMO_ORDER_TOP, {0, 1, 2, 3, 4}},
      {3, SMO_ORDER_BOTTOM, {0, 3, 1, 2, 4}}, {1, SMO_ORDER_BOTTOM, {0, 1, 2, 3, 4}},
      {1, SMO_ORDER_UP, {0, 2, 1, 3, 4}}, {3, SMO_ORDER_UP, {0, 1, 2, 4, 3}},   // second highest: to the top
      {4, SMO_ORDER_UP, {0, 1, 2, 3, 4}}, {3, SMO_ORDER_DOWN, {0, 1, 3, 2, 4}},
      {2, SMO_ORDER_DOWN, {0, 2, 1, 3, 4}}, {1, SMO_ORDER_DOWN, {0, 1, 2, 3, 4}},
      {2, 57, {0, 1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " " << c.code);
    std::vector<SmoObject *> objs;
    for (int i = 0; i < 5; ++i) objs.push_back(make(SMO_CLASS_CORE));
    std::vector<SmoObject *> list = objs;
    SMOobjOrder(objs[static_cast<std::size_t>(c.p)], list.data(), 5, c.code, 0);
    std::vector<int> got;
    for (SmoObject *o : list) got.push_back(SMOGetObjPos(o, objs.data(), 5));
    EXPECT_EQ(got, c.want);
  }
  SmoObject *stranger = make(SMO_CLASS_CORE);
  std::vector<SmoObject *> list{make(SMO_CLASS_CORE), make(SMO_CLASS_CORE)};
  SMOobjOrder(stranger, list.data(), 2, SMO_ORDER_TOP, 0);
  EXPECT_EQ(SMOGetObjPos(stranger, list.data(), 2), -1);
}

}  // namespace
