// Object records and the property interface without an X server: making,
// copying, stripping and deleting objects of every class, and setting,
// reading and resetting properties by tag.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/pathfile.h"
#include "smo/defclass.h"
#include "smo/groups.h"
#include "smo/objicon.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoclasses.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smofile.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "smo/winobj.h"
#include "tests/smo/smokit.h"

namespace {

// Gives each test a freshly loaded class registry and recorded messages in place of an X display.
// Objects made through make() are noted in `made`, and TearDown releases them whatever the test
// did to them. Tests install their hooks in the class records of SMOreg, so a hook serves every
// object of that class, and one still set when a test ends is in place while TearDown runs.
class Objects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    smokit::start_recording();
  }
  void TearDown() override {
    // SMODeleteAllObjects works on a counted array, so each object is handed over in an array of
    // one. The array comes from malloc and is not freed here, so a local variable's address would
    // not do in its place.
    for (SmoObject *o : made) {
      SMOremoveObjData(o);
      int n = 1;
      SmoObject **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
    // The registry goes after the objects: their cls pointers lead into SMOreg, and their unset
    // values point at the default texts of its properties.
    SMOfreeRegistry();
    SMOsetMessageRecorder(nullptr);
  }
  // A null array and a count of 0 make the call start a new array with one entry. Only that array
  // is freed here; the object lives on in `made` until TearDown.
  SmoObject *make(int cls) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    made.push_back(o);
    return o;
  }
  // An object stays listed even when a test has already called SMOremoveObjData on it, so TearDown
  // makes that call a second time.
  std::vector<SmoObject *> made;
};

TEST_F(Objects, EveryClassStartsAtItsDefaults) {
  for (int id = 0; id < SMOtotalReg; ++id) {
    SmoObject *o = make(id);
    EXPECT_EQ(o->cls, &SMOreg[id]);
    EXPECT_EQ(o->window, 0u);
    EXPECT_EQ(o->pixmap, SMO_NO_PIXMAP);
    EXPECT_EQ(o->mask, SMO_NO_PIXMAP);
    for (int k = 0; k < o->cls->prop_count; ++k) {
      const SmoPropValue *v = o->values[k];
      // An unset value borrows the class's default text instead of copying it. Comparing pointers,
      // not contents, is what tells a borrowed text from a private one, and a borrowed one must
      // not be freed with the object.
      EXPECT_EQ(v->text, o->cls->props[k]->def);   // the very pointer
      EXPECT_EQ(v->pixmap, SMO_NO_PIXMAP);
      EXPECT_EQ(v->file_type, 0);
      EXPECT_EQ(v->class_word, -1);
      EXPECT_EQ(v->data, nullptr);
    }
  }
}

// Filled by the hook below and shared by the whole test program, so it has to be cleared before
// each step whose codes are compared.
std::vector<int> state_codes;
int record_state(SmoObject *, int code) {
  state_codes.push_back(code);
  return 1;
}

TEST_F(Objects, CopyIsDeepAndSharesTheKeptList) {
  SmoObject *o = make(SMO_CLASS_BUTTON);
  // The hook sits in the class record that the source and its copy share, so state changes of both
  // objects are recorded.
  o->cls->StateChange = record_state;
  const int name = SMOpropTagToIndex(o, TAG_NAME);
  SMOsetPropValue(o, name, "first");
  // The second text and the sized data are filled by hand so that the copy has every kind of owned
  // memory to duplicate. The data has no terminator, so its length of 3 comes from `size` alone.
  o->values[name]->text2 = strdup("second text");
  o->values[name]->data = std::malloc(3);
  std::memcpy(o->values[name]->data, "abc", 3);
  o->values[name]->size = 3;
  // The kept list is counted, not copied: it starts with one share, the copy makes it two, and
  // each removal of object data gives one back.
  o->kept = static_cast<SmoKeptList *>(std::calloc(1, sizeof(SmoKeptList)));
  o->kept->shares = 1;
  // A window number marks the source as shown. That is why removing its data later reports code
  // 102, while the copy, still at SMO_NO_WINDOW_YET, reports nothing.
  o->window = 4242;
  state_codes.clear();
  SmoObject *c = SMOcopyObject(o);
  made.push_back(c);
  EXPECT_EQ(state_codes, (std::vector<int>{100, 101}));
  EXPECT_EQ(c->window, SMO_NO_WINDOW_YET);
  EXPECT_NE(c->values[name]->text, o->values[name]->text);
  EXPECT_STREQ(c->values[name]->text, "first");
  EXPECT_STREQ(c->values[name]->text2, "second text");
  EXPECT_EQ(std::memcmp(c->values[name]->data, "abc", 3), 0);
  EXPECT_EQ(c->kept, o->kept);
  EXPECT_EQ(o->kept->shares, 2);
  // A property never set on the source stays unset in the copy: it points at the class default,
  // not at a duplicate of it.
  const int file = SMOpropTagToIndex(o, TAG_FILE);
  EXPECT_EQ(c->values[file]->text, c->cls->props[file]->def);
  EXPECT_EQ(c->values[file]->class_word, -1);
  // Freeing the copy's data leaves the source whole; the list goes at the
  // second release.
  state_codes.clear();
  SMOremoveObjData(c);
  EXPECT_TRUE(state_codes.empty()) << "a copy never shown gets no state changes";
  EXPECT_STREQ(o->values[name]->text, "first");
  EXPECT_EQ(o->kept->shares, 1);
  // This gives back the last share, so the list is freed and the pointer cleared.
  SMOremoveObjData(o);
  EXPECT_EQ(o->kept, nullptr);
  EXPECT_EQ(state_codes, (std::vector<int>{102}));
  // 4242 is no real window. It and the hook are cleared before TearDown removes this object's data
  // again.
  o->window = 0;
  o->cls->StateChange = nullptr;
}

int allocations_left = 0;
// Lets a set number of allocations through and fails the rest. With 2 left, the first two calls
// see 2 and 1 and succeed; the third sees 0 and gets null, as do later ones while the counter runs
// below zero.
void *failing_alloc(std::size_t n) { return allocations_left-- > 0 ? std::malloc(n) : nullptr; }

TEST_F(Objects, CopyOutOfMemoryKeepsDefaults) {
  SmoObject *o = make(SMO_CLASS_LIST);
  // Six private texts need more allocations than the two allowed below, so the copy runs out while
  // copying values 0 to 5.
  for (int k = 0; k < 6; ++k) SMOsetPropValue(o, k, "private");
  allocations_left = 2;
  SMOsetCopyAllocator(failing_alloc);
  SmoObject *c = SMOcopyObject(o);
  // Ends the use of the failing allocator at once, so that it cannot reach into later copies.
  SMOsetCopyAllocator(nullptr);
  made.push_back(c);
  // One message is expected for the whole copy, not one for each value that could not be
  // duplicated.
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 44);
  EXPECT_STREQ(c->values[0]->text, "private");
  EXPECT_STREQ(c->values[1]->text, "private");
  // Values 2 to 5 lost their private text and the later ones never had one. Both must end at the
  // class's own default pointer, which leaves the copy complete and fit to be released normally.
  for (int k = 2; k < c->cls->prop_count; ++k) EXPECT_EQ(c->values[k]->text, c->cls->props[k]->def) << k;
}

TEST_F(Objects, DeletingFromAnArray) {
  int n = 0;
  SmoObject **a = nullptr;
  // The array may move as it grows, so the returned pointer replaces the old one while n goes from
  // 1 to 3. These objects are not in `made`; the test deletes them itself.
  for (int i = 0; i < 3; ++i) a = SMOCreateNewObject(nullptr, a, &SMOreg[SMO_CLASS_CORE], &n);
  ASSERT_EQ(n, 3);
  SmoObject *middle = a[1], *last = a[2];
  // An object on the stack that is not in the array: the call must neither change the count nor
  // try to free it.
  SmoObject stranger{};
  a = SMODeleteObject(a, &stranger, &n);
  EXPECT_EQ(n, 3);
  a = SMODeleteObject(a, middle, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(a[1], last);
  // The entries close up after each deletion, so taking entry 0 twice empties the array.
  a = SMODeleteObject(a, a[0], &n);
  a = SMODeleteObject(a, a[0], &n);
  ASSERT_NE(a, nullptr) << "an emptied array stays allocated";
  EXPECT_EQ(n, 0);
  // With nothing to delete, both calls return the same array, which is still the caller's to free.
  EXPECT_EQ(SMODeleteObject(a, nullptr, &n), a);
  EXPECT_EQ(SMODeleteAllObjects(a, &n), a);
  std::free(a);
}

int refuse_all(SmoObject *, int, int, SmoObject *) { return 0; }
int calls = 0;
// Counts the call, then answers 1, which accepts the change; refuse_all's 0 turns it down.
int count_calls(SmoObject *, int, int, SmoObject *) { return ++calls, 1; }
// The answer is non-zero as an int, but its low byte is 0, so it has to be read as a refusal.
int high_bits_only(SmoObject *, int, char *) { return 0x100; }

TEST_F(Objects, ChangeByTheRules) {
  SmoObject *o = make(SMO_CLASS_MOVIE);
  // The class hook runs only when a change is really applied, so `calls` tells applied changes
  // from skipped ones: 1 after the first, still 1 for the same text, 2 when forced, 4 after two
  // equal commands.
  o->cls->OBJValue = count_calls;
  const int name = SMOpropTagToIndex(o, TAG_NAME);
  calls = 0;
  SMOmodified = 0;
  EXPECT_EQ(SMOchangeVal(o, name, "clip", 0), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SMOmodified, 1);
  SMOmodified = 0;
  EXPECT_EQ(SMOchangeVal(o, name, "clip", 0), 1);   // the same text: nothing runs
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(SMOmodified, 0);
  EXPECT_EQ(SMOchangeVal(o, name, "clip", 1), 1);   // forced
  EXPECT_EQ(calls, 2);
  // The media command is applied every time.
  const int cmd = SMOpropTagToIndex(o, TAG_COMMAND);
  ASSERT_GE(cmd, 0);
  EXPECT_EQ(SMOchangeVal(o, cmd, "Play", 0), 1);
  EXPECT_EQ(SMOchangeVal(o, cmd, "Play", 0), 1);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(SMOchangeVal(o, -1, "x", 0), 0);
  // A refusing class leaves the old value in place.
  o->cls->OBJValue = refuse_all;
  EXPECT_EQ(SMOchangeVal(o, name, "other", 0), 0);
  EXPECT_STREQ(o->values[name]->text, "clip");
  // This property was never set, so a refusal must bring back the shared default pointer, not a
  // private text with the same content.
  const int family = SMOpropTagToIndex(o, TAG_FAMILY);
  EXPECT_EQ(SMOchangeVal(o, family, "fam", 0), 0);
  EXPECT_EQ(o->values[family]->text, o->cls->props[family]->def);
  // Only the low 8 bits of a validator's answer count.
  o->cls->OBJValue = nullptr;
  o->cls->ValidateProp = high_bits_only;
  EXPECT_EQ(SMOchangeVal(o, name, "third", 0), 0);
  EXPECT_STREQ(o->values[name]->text, "clip");
  o->cls->ValidateProp = nullptr;
}

TEST_F(Objects, SetGetResetByTag) {
  SmoObject *o = make(SMO_CLASS_BUTTON);
  const int name = SMOpropTagToIndex(o, TAG_NAME);
  const char *def = o->cls->props[name]->def;
  EXPECT_EQ(SMOpropTagToIndex(o, 9999), -1);
  // The text here is the class's own default; freeing it would damage every object of the class.
  SMOunsetPropValue(o, name);   // never set: nothing to free
  EXPECT_EQ(o->values[name]->text, def);
  // Setting always stores a private copy, yet SMOisSet goes by content. A value can therefore own
  // its text and still count as not set.
  SMOsetPropValue(o, name, def);   // equal in content, still private
  EXPECT_NE(o->values[name]->text, def);
  EXPECT_FALSE(SMOisSet(o, name));
  // The text returned is allocated for the caller, who frees it.
  char *got = SMOgetVal(o, name, 0);
  EXPECT_STREQ(got, def);
  std::free(got);
  const int file = SMOpropTagToIndex(o, TAG_FILE);
  SMOsetPropValue(o, file, "cvnotset");
  EXPECT_EQ(getFname(o), nullptr) << "getFname compares content, case ignored";
  SMOsetPropValue(o, file, "/a/b/pic.gif");
  EXPECT_STREQ(getFname(o), "/a/b/pic.gif");
  got = SMOgetVal(o, file, 0);
  EXPECT_STREQ(got, "pic.gif");   // file names read without their directory
  std::free(got);
  defFname(o);
  EXPECT_EQ(o->values[file]->text, o->cls->props[file]->def);
  const int wname = SMOpropTagToIndex(o, TAG_WIDGET_NAME);
  // Here the marker is only part of the name, and the name still counts as unset; getFname above
  // is checked against the whole value.
  SMOsetPropValue(o, wname, "xCVNOTSETx");
  EXPECT_EQ(getWidName(o), nullptr);
  SMOsetPropValue(o, wname, "pb");
  EXPECT_STREQ(getWidName(o), "pb");
  int id = SMO_CLASS_TIME;
  EXPECT_EQ(SMOfindRegistedType(&id), &SMOreg[SMO_CLASS_TIME]);
  id = 99;
  EXPECT_EQ(SMOfindRegistedType(&id), nullptr);
  EXPECT_EQ(id, 99);
}

std::vector<int> value_codes;
int record_value(SmoObject *, int code, int, SmoObject *) {
  value_codes.push_back(code);
  return 1;
}

// Each location form of an object read from and set on its rectangle; a
// set lays the object out again (value operation 5) and never leaves a
// side of 0 or less.
TEST_F(Objects, LocationForms) {
  struct Rect {
    int x, y, w, h;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  };
  const Rect start{30, 40, 100, 50};
  struct Case {
    int tag;
    const char *read;   // the text read from `start`
    const char *set;    // then set on `start`
    // The Bottom and Right cases move the object and keep its size: a bottom of 100 less the
    // height 50 gives y 50, and a right of 200 less the width 100 gives x 100. A side that comes
    // out at 0 or less becomes 10, as in 40 - 50 = -10 for the crossed corners. Small positive
    // sides stay, as the 3 by 4 rectangle shows.
    Rect after;
  } cases[] = {
      {TAG_AREA, "30,40,130,90", "10,20,110,70", {10, 20, 100, 50}},
      {TAG_AREA, "30,40,130,90", "50,60,40,50", {50, 60, 10, 10}},   // corners crossed
      {TAG_AREA, "30,40,130,90", "1,2,3", {30, 40, 100, 50}},        // half a corner
      {TAG_BOTTOM, "90", "100", {30, 50, 100, 50}},
      {TAG_HEIGHT, "50", "0", {30, 40, 100, 10}},
      {TAG_RIGHT, "130", "200", {100, 40, 100, 50}},
      {TAG_WIDTH, "100", "-5", {30, 40, 10, 50}},
      {TAG_SIZE, "100,50", "70,80", {30, 40, 70, 80}},
      {TAG_SIZE, "100,50", "70", {30, 40, 70, 50}},
      {TAG_X, "30", "5", {5, 40, 100, 50}},
      {TAG_POSITION, "30,40", "7,8", {7, 8, 100, 50}},
      {TAG_POSITION, "30,40", "9", {9, 40, 100, 50}},   // one number: x alone
      {TAG_RECTANGLE, "30,40,100,50", "1,2,3,4", {1, 2, 3, 4}},
      {TAG_RECTANGLE, "30,40,100,50", "1,2", {1, 2, 100, 50}},
      {TAG_Y, "40", "6", {30, 6, 100, 50}},
      {TAG_X, "30", "abc", {30, 40, 100, 50}},
      {TAG_WINDOW_ID, "0", "123", {30, 40, 100, 50}},   // no widget; read only
      {TAG_NAME, nullptr, "1,2", {30, 40, 100, 50}},     // not a location
  };
  SmoObject *o = make(SMO_CLASS_BUTTON);
  o->cls->OBJValue = record_value;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.tag) + " " + c.set);
    EXPECT_EQ(CV_LocationProp(c.tag), c.read ? c.tag : -1);
    // One object serves all cases, so its rectangle is put back before each.
    o->x = start.x, o->y = start.y, o->width = start.w, o->height = start.h;
    char *text = CV_GetLocationData(o, c.tag);
    // Even a tag that is no location gives an allocated text, an empty one, so the caller can free
    // the result in every case.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.read ? c.read : "");
    std::free(text);
    value_codes.clear();
    CV_SetLocationData(o, c.tag, c.set);
    EXPECT_EQ((Rect{o->x, o->y, o->width, o->height}), c.after)
        << o->x << "," << o->y << "," << o->width << "," << o->height;
    // The layout call depends on the tag, not on the text: "abc" for X changes nothing but still
    // reports code 5, while the window id and the name report none.
    const bool sets = c.read && c.tag != TAG_WINDOW_ID;
    EXPECT_EQ(value_codes, sets ? std::vector<int>{5} : std::vector<int>{});
  }
}

TEST_F(Objects, TheObjectEventRule) {
  SmoObject *o = make(SMO_CLASS_BUTTON);
  const int sw = SMOpropTagToIndex(o, TAG_BUTTON1_UP), app = SMOpropTagToIndex(o, TAG_APP_BUTTON1_UP);
  const int sens = SMOpropTagToIndex(o, TAG_SENSITIVE);
  ASSERT_GE(sw, 0);
  ASSERT_GE(app, 0);
  ASSERT_GE(sens, 0);
  CV_FlushQueue();
  // The queue is not flushed between the steps, so each later check looks at the next position,
  // and the length of 3 at the end proves that the insensitive object added nothing.
  SMOgenObjEvent(o, EV_BUTTON1_UP, sw, EV_APP_BUTTON1_UP, app);   // switch off, name unset
  EXPECT_EQ(CV_QueueLength(), 0);
  SMOsetPropValue(o, sw, "TRUE");
  SMOgenObjEvent(o, EV_BUTTON1_UP, sw, EV_APP_BUTTON1_UP, app);
  ASSERT_EQ(CV_QueueLength(), 1);
  EXPECT_EQ(CV_QueuedEvent(0)->message, EV_BUTTON1_UP);
  // A name equal to its default apart from case is not set.
  SMOsetPropValue(o, app, "cvnotset");
  SMOgenObjEvent(o, EV_BUTTON1_UP, sw, EV_APP_BUTTON1_UP, app);
  EXPECT_EQ(CV_QueuedEvent(1)->message, EV_BUTTON1_UP);
  // The application event wins.
  SMOsetPropValue(o, app, "sub.qd");
  SMOgenObjEvent(o, EV_BUTTON1_UP, sw, EV_APP_BUTTON1_UP, app);
  EXPECT_EQ(CV_QueuedEvent(2)->message, EV_APP_BUTTON1_UP);
  // An application event carries the index of the property that named it.
  EXPECT_EQ(CV_QueuedEvent(2)->property, app);
  // Not sensitive: nothing at all.
  SMOsetPropValue(o, sens, "False");
  SMOgenObjEvent(o, EV_BUTTON1_UP, sw, EV_APP_BUTTON1_UP, app);
  EXPECT_EQ(CV_QueueLength(), 3);
  CV_FlushQueue();
}

TEST_F(Objects, StaticAreasInAreaOrder) {
  char *text = nullptr;
  SmoObject *plain = make(SMO_CLASS_BUTTON);
  // A page without static objects gives a count of 0 and leaves the text pointer null, so there is
  // nothing to free.
  EXPECT_EQ(SMOdoDaStaticAreaStuff(&plain, 1, &text), 0);
  EXPECT_EQ(text, nullptr);
  std::vector<SmoObject *> page{plain};
  // The objects are made out of order, each with an x of ten times its area number. The expected
  // text thus shows both the sorting and that the plain button in front is left out.
  const int areas[] = {3, 1, 2};
  for (int k = 0; k < 3; ++k) {
    SmoObject *o = make(k == 1 ? SMO_CLASS_STATICGRAPHIC : SMO_CLASS_STATICTEXT);
    o->x = 10 * areas[k], o->y = 1, o->width = 2, o->height = 3;
    SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_AREA_NUMBER), std::to_string(areas[k]).c_str());
    page.push_back(o);
  }
  EXPECT_EQ(SMOdoDaStaticAreaStuff(page.data(), static_cast<int>(page.size()), &text), 3);
  EXPECT_STREQ(text, "10,1,2,3;20,1,2,3;30,1,2,3;");
  std::free(text);
  // More than 256 static objects are all listed.
  std::vector<SmoObject *> many(300, page[1]);
  EXPECT_EQ(SMOdoDaStaticAreaStuff(many.data(), 300, &text), 300);
  std::free(text);
}

TEST_F(Objects, ClassNamesAndCodes) {
  struct Case {
    const char *name;
    int code, id;
    bool live;
  };
  // Names are matched with their case: "Button" gives class 3 and "button" class 20. The code
  // matters too, as "Graphic" gives 13 with 0 and 2 with 1. One object goes through all rows, so a
  // row that is not live also checks that the flag of an earlier row was cleared.
  const Case cases[] = {
      {"Button", 1, 3, true},          {"button", 1, 20, true},       {"OVK_GRAPHICBUTTON", 0, 3, false},
      {"Graphic", 0, 13, false},       {"Graphic", 1, 2, true},       {"LiveCVText", 0, 16, false},
      {"StaticGraphic", 0, 13, false}, {"Variable", 0, 26, false},
  };
  SmoObject *o = make(SMO_CLASS_BUTTON);
  for (const Case &c : cases) {
    int id = -1;
    EXPECT_EQ(SMOClassNameToId(c.name, c.code, &id, o), 1);
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ((o->flags & SMO_F_LIVE) != 0, c.live) << c.name;
  }
  const char *name = nullptr;
  std::int32_t code = 0;
  // 29 is a property index, not a tag. The value there decides which of two names a button gets.
  SMOsetPropValue(o, 29, "text");
  SMOIdToClassName(SMO_CLASS_BUTTON, &code, &name, o);
  EXPECT_STREQ(name, "Button");
  EXPECT_EQ(code, 1);
  SMOsetPropValue(o, 29, "GRAPHIC");
  SMOIdToClassName(SMO_CLASS_BUTTON, &code, &name, o);
  EXPECT_STREQ(name, "OVK_GRAPHICBUTTON");
  // Set to 1 first, so that the 0 expected below shows that the call wrote the code.
  code = 1;
  SMOIdToClassName(SMO_CLASS_STATICGRAPHIC, &code, &name, o);
  EXPECT_STREQ(name, "StaticGraphic");
  EXPECT_EQ(code, 0);
}

// Groups are global state, and the first id is 0 only if no group is alive when this test begins.
// Freeing group 0 while 1 lives does not give 0 out again, so the next id is 2; once all are
// freed, numbering restarts at 0.
TEST(Groups, IdsRestartOnlyWhenEmpty) {
  EXPECT_EQ(SMOGroupCreate(), 0);
  EXPECT_EQ(SMOGroupCreate(), 1);
  SMOGroupFree(0);
  EXPECT_EQ(SMOGroupCreate(), 2);
  SMOGroupFree(1);
  SMOGroupFree(2);
  EXPECT_EQ(SMOGroupCreate(), 0);
  int n = -1;
  EXPECT_EQ(SMOGroupGetList(7, &n), nullptr);
  EXPECT_EQ(n, 0);
  SmoObject a{}, b{};
  SMOGroupAddObj(0, &a);
  SMOGroupAddObj(0, &b);
  // A null object and a group that does not exist are both ignored, which leaves the count at 2.
  SMOGroupAddObj(0, nullptr);
  SMOGroupAddObj(5, &a);
  SmoObject **list = SMOGroupGetList(0, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[1], &b);
  // The group holds pointers to local objects, so it is freed before they go out of scope. That
  // also leaves no group behind.
  SMOGroupFree(0);
}

TEST(Helpers, TextsAndPaths) {
  // Positions count from 1, and 0 means not found or nothing to find. "cde" is reported at 3 in
  // "abc", where only its first letter matches before the text ends.
  EXPECT_EQ(SMOstrfnd("abc", "cde"), 3);
  EXPECT_EQ(SMOstrfnd("abc", ""), 0);
  EXPECT_EQ(SMOstrfnd_last("abcabc", "b"), 5);
  char p[64] = "/a/b/c.smt";
  // The path is cut in place and keeps its last slash; a bare name has no directory and becomes
  // empty.
  SMOstrip_file_from_path(p);
  EXPECT_STREQ(p, "/a/b/");
  char q[64] = "name.smt";
  SMOstrip_file_from_path(q);
  EXPECT_STREQ(q, "");
  char r[64] = "/x/y/prog -arg";
  // Drops the arguments after the program name as well as the directory.
  SMOstrip_path(r);
  EXPECT_STREQ(r, "prog");
  char buf[16];
  EXPECT_STREQ(SMOitoa(-42, buf, 10), "-42");
}

// A file name is found in its path kind's directory; a path that would not
// fit is refused with the path search's notice, never cut to another name.
TEST(Helpers, PathsThatDoNotFitAreRefused) {
  testkit::TempDir tmp;
  const std::string dir = tmp.path() + "/" + std::string(100, 'd');
  const std::string pth = tmp.file("long.pth");
  testkit::write_file(pth, "@_GRAPHIC_PATH\n" + dir + "\n");
  ASSERT_TRUE(cvLoadPathFile(pth.c_str()));
  // The directory, a slash and `fits` make exactly 1,023 characters, which with the terminator
  // fills 1,024 bytes; `over` needs one more.
  const std::string fits(1022 - dir.size(), 'f'), over(1023 - dir.size(), 'o');
  // At 1,001 characters this fits alone, but it would not with the directory of over 100
  // characters in front, so the result also shows that nothing was added.
  const std::string absolute = '/' + std::string(1000, 'a');
  struct Case {
    std::string name, path;
    bool refused;
  } cases[] = {
      {fits, dir + "/" + fits, false},             // 1,023 characters in all
      {over, "", true},                            // one more
      {std::string(1100, 'n'), "", true},          // the name alone is too long
      {absolute, absolute, false},                 // a path of its own that fits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.size());
    testing::internal::CaptureStderr();
    const std::string got = SMOadd_path(5, c.name.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.path);
    EXPECT_EQ(err, c.refused ? "\nFile or Directory Spec Too long: < " + c.name + " > exceeds [1024] chars\n" : "");
  }
}

// What the object icon stores for a file property: "NULL" for an empty
// value or one starting "NUL" in any case, else the full path of the path
// kind its extension (up to three letters after the last dot, in any case)
// names, with the file type recorded in the value and the class told
// (code 7) before; a property of another type keeps its value untouched.
std::vector<std::pair<int, int>> value_calls;
int record_file_value(SmoObject *, int code, int index, SmoObject *) {
  value_calls.emplace_back(code, index);
  return 1;
}

TEST_F(Objects, FileValuesBecomePathsByTheirExtension) {
  // A class with a file property and a property of another type.
  int cls = -1, file_at = -1, other_at = -1;
  // Searches the registry for a property of type 9 instead of relying on a certain class. The
  // break leaves only the inner loop; the test of `cls` ends the outer one.
  for (int id = 0; id < SMOtotalReg && cls < 0; ++id)
    for (int k = 0; k < SMOreg[id].prop_count; ++k)
      if (propINFO[SMOreg[id].props[k]->prop]->type == 9) {
        cls = id, file_at = k;
        // When the file property is not the first, property 0 is of another type, since the search
        // stops at the first match. When it is the first, property 1 is taken and the assertion
        // below checks its type.
        other_at = k == 0 ? 1 : 0;
        break;
      }
  ASSERT_GE(cls, 0) << "no class has a file property";
  ASSERT_NE(propINFO[SMOreg[cls].props[other_at]->prop]->type, 9);
  testkit::TempDir tmp;
  const std::string qd = tmp.path() + "/apps", text = tmp.path() + "/texts", pics = tmp.path() + "/pics";
  // Each path kind gets its own directory, so the stored path shows which kind was chosen. The
  // directories are never created: only the text of the path is checked.
  cvModifyPath(PK_QUENDAL, qd.c_str());
  cvModifyPath(PK_TEXT, text.c_str());
  cvModifyPath(PK_GRAPHIC, pics.c_str());
  struct Case {
    std::string value, stored;
    int file_type;
  } cases[] = {
      {"", "NULL", -1},
      {"NUL", "NULL", -1},
      {"nul.gif", "NULL", -1},
      {"NuLlify.qd", "NULL", -1},
      {"NULL", "NULL", -1},
      {"NU.qd", qd + "/NU.qd", 10},
      {"app.qd", qd + "/app.qd", 10},
      {"APP.Qd", qd + "/APP.Qd", 10},
      {"notes.ftt", text + "/notes.ftt", 12},
      {"notes.TXT", text + "/notes.TXT", 9},
      {"page.smt", text + "/page.smt", 11},
      {"page.smtx", text + "/page.smtx", 11},   // three letters are compared
      {"a.b.txt", text + "/a.b.txt", 9},        // after the last dot
      {"pic.gif", pics + "/pic.gif", 0},
      {"app.q", pics + "/app.q", 0},
      {"no_extension", pics + "/no_extension", 0},
      {"app.qd.gif", pics + "/app.qd.gif", 0},
  };
  SmoObject *o = make(cls);
  o->cls->OBJValue = record_file_value;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    value_calls.clear();
    // 77 is no expected type, so a leftover shows up as a missing write, also in the rows that
    // store "NULL" and expect -1.
    o->values[file_at]->file_type = 77;
    EXPECT_EQ(CV_SMOadd_path(c.value.c_str(), 0, o, file_at), c.stored);
    EXPECT_EQ(o->values[file_at]->file_type, c.file_type);
    EXPECT_EQ(value_calls, (std::vector<std::pair<int, int>>{{7, file_at}}));
  }
  // Not a file property: kept as it is, nobody told.
  value_calls.clear();
  o->values[other_at]->file_type = 77;
  EXPECT_EQ(CV_SMOadd_path("NUL.qd", 0, o, other_at), "NUL.qd");
  EXPECT_EQ(CV_SMOadd_path("", 0, o, other_at), "");
  EXPECT_EQ(o->values[other_at]->file_type, 77);
  EXPECT_TRUE(value_calls.empty());

  // The kinds alone, and no kinds for an empty name.
  int type = -5, kind = -5;
  EXPECT_EQ(CVGetPathTypes("", &type, &kind), 0);
  EXPECT_EQ(CVGetPathTypes("x.Smt", &type, &kind), 1);
  EXPECT_EQ((std::vector<int>{type, kind}), (std::vector<int>{11, PK_TEXT}));
  EXPECT_EQ(CVGetPathTypes("x.qd", &type, &kind), 1);
  EXPECT_EQ((std::vector<int>{type, kind}), (std::vector<int>{10, PK_QUENDAL}));
}

}  // namespace

TEST(FileAccess, OpenHonoursTheMode) {
  testkit::TempDir dir;
  // The mask belongs to the whole process, so it is fixed for the check and put back afterwards;
  // the result then does not depend on the mask the tests were started with.
  const mode_t old = umask(022);
  int fd = _MOPEN(dir.file("a").c_str(), O_CREAT | O_WRONLY, 0600, "x");
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat st {};
  stat(dir.file("a").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  umask(old);
  testkit::write_file(dir.file("b"), std::string(60, 'x'));
  fd = _MOPEN(dir.file("b").c_str(), O_RDONLY, 0, "x");
  char buf[100];
  // Asking for 100 bytes of a 60-byte file gives the number really read, not an error.
  EXPECT_EQ(_MREAD(fd, buf, 100), 60);
  close(fd);
  // The answer is 0 for a file that is there and 1 for one that is not, so it must not be read as
  // a yes or no.
  EXPECT_EQ(_MACCESS(dir.file("none").c_str()), 1);
  EXPECT_EQ(_MACCESS(dir.file("b").c_str()), 0);
  testing::internal::CaptureStdout();
  // The last argument names the caller and heads the notice, which goes to standard output, not to
  // standard error.
  EXPECT_EQ(_MOPEN(dir.file("none").c_str(), O_RDONLY, 0, "caller"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "caller\nError opening specified file: " + dir.file("none") + "\n");
}
