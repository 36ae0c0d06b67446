// The object part on a real X server: start-up with the built class file
// and "smo.uid", widgets made from properties, the page background painting
// a run window, toolkit values, validation, colour texts and cursors.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <Mrm/MrmPublic.h>
#include <X11/Xresource.h>
#include <X11/cursorfont.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/runstate.h"
#include "icons/runwin.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "smo/defclass.h"
#include "smo/groups.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smoclasses.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smouid.h"
#include "smo/toolkit.h"
#include "tests/smo/smokit.h"
#include "lib/xutil.h"
#include "tests/support/rtshell.h"

namespace {

// Null until SetUpTestSuite creates it, then shared by the tests of the suite. It is realized
// there, so XtWindow(parent) is a real window by the time a test body runs.
Widget parent = nullptr;

// The toolkit and the object part start once for the suite, while the message list and the objects
// in made are renewed around each test. Changes to the class records in SMOreg, the resource
// database or rwins outlast the test that makes them, so a test that alters a shared record has to
// put it back.
class Smo : public ::testing::Test {
 protected:
  // Realizing top_level gives the page its window before any test asks for it. The ASSERTs stop
  // the set-up at the first failure, because the later steps use top_level and top_display.
  static void SetUpTestSuite() {
    ASSERT_TRUE(rtshell::open("smo_xtest"));
    XtVaSetValues(top_level, XmNwidth, 400, XmNheight, 300, nullptr);
    parent = XtVaCreateManagedWidget("page", xmDrawingAreaWidgetClass, top_level, XmNwidth, 400, XmNheight, 300,
                                     nullptr);
    XtRealizeWidget(top_level);
    ASSERT_TRUE(rtshell::start_smo());
  }
  void SetUp() override { smokit::start_recording(); }
  // The recorder goes first, so nothing reported during the clean-up is recorded. Several tests
  // have already called SMOremoveObjData on their objects, so it can run here a second time for
  // the same object.
  void TearDown() override {
    SMOsetMessageRecorder(nullptr);
    for (SmoObject *o : made) {
      SMOremoveObjData(o);
      int n = 1;
      // SMODeleteAllObjects takes a list and the address of its count, so each object is wrapped
      // in a list of one. The list comes from malloc, like the one make releases with std::free,
      // and is not freed here after the call.
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = o;
      SMODeleteAllObjects(one, &n);
    }
  }

  // Starting from a null list and a count of 0, the call returns a new list whose first entry is
  // the new object. Only the list is freed; the object stays alive through made until TearDown.
  // The cls argument indexes SMOreg directly and is not range checked.
  SmoObject *make(int cls) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(top_display, nullptr, &SMOreg[cls], &n);
    SmoObject *o = a[0];
    std::free(a);
    made.push_back(o);
    return o;
  }
  // Raw pointers that TearDown deletes, so a test must not delete an object it got from make.
  std::vector<SmoObject *> made;
  // Ids come back in the order they were reported, so comparing the whole vector checks the number
  // of messages as well as their kind.
  std::vector<int> ids() {
    std::vector<int> v;
    for (auto &m : smokit::messages()) v.push_back(m.id);
    return v;
  }
};

// Motif hands out a copy of XmNlabelString, which the caller must free. The text is held in a
// std::string before that happens.
std::string label_of(Widget w) {
  XmString s = nullptr;
  XtVaGetValues(w, XmNlabelString, &s, nullptr);
  std::string t = SMOgetCS(s);
  XmStringFree(s);
  return t;
}

TEST_F(Smo, StartUpBuildsTheRegistryWithItsLabels) {
  // An ASSERT, because the checks below index rows of SMOreg and would read past a shorter table.
  ASSERT_EQ(SMOtotalReg, 28);
  EXPECT_NE(SMOhierarchy, nullptr);
  EXPECT_STREQ(SMOreg[3].tools_label, "Button");
  EXPECT_STREQ(SMOreg[14].group_label, "Text");   // a group label with "Text" in it
  EXPECT_STREQ(SMOreg[3].group_label, "Buttons");
  EXPECT_STREQ(SMOreg[0].group_label, "");
  EXPECT_STREQ(SMOreg[0].props[2]->def, "False");   // the boolean words of the message hierarchy
  ASSERT_NE(SMOcore, nullptr);
  EXPECT_EQ(SMOcore->cls, &SMOreg[1]);
  // EXPECT_EQ on two C strings compares addresses, not characters: a fresh object's values point
  // at the class's own default texts instead of holding copies.
  for (int k = 0; k < SMOcore->cls->prop_count; ++k) EXPECT_EQ(SMOcore->values[k]->text, SMOreg[1].props[k]->def);
}

TEST_F(Smo, DefaultCreateMakesAPushButtonFromTheProperties) {
  SmoObject *o = make(SMO_CLASS_BUTTON);
  o->x = 10, o->y = 20, o->width = 120, o->height = 40;
  // Values are set before the widget exists, so the creation below has to pick them up from the
  // object.
  SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_BACKGROUND), "040,160,090");
  SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_LABEL), "Press");
  SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_FONT), "Adobe/Helvetica/Bold/Roman/Normal/12");
  SMOsetPropValue(o, SMOpropTagToIndex(o, TAG_CURSOR), "Watch");
  Window win = SMODefaultCreate("pb", xmPushButtonWidgetClass, parent, nullptr, 0, o);
  ASSERT_NE(win, 0u);
  Widget w = o->widgets[0];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(XtClass(w), xmPushButtonWidgetClass);
  EXPECT_EQ(win, XtWindow(w));
  // SMODefaultCreate leaves the widget unmanaged, so the test manages it. The XSync makes the
  // server handle the pending requests before the window's attributes are read.
  XtManageChild(w);
  XSync(top_display, False);
  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(top_display, win, &wa));
  EXPECT_EQ(wa.width, 120);
  EXPECT_EQ(wa.height, 40);
  EXPECT_EQ(o->width, 120);
  Pixel bg = 0;
  XtVaGetValues(w, XmNbackground, &bg, nullptr);
  XColor c{};
  // XQueryColor fills in sixteen-bit channels for the given pixel, and the shift by 8 brings them
  // to 0..255. The margin of 8 allows for a colour map without the exact shade: a red of 40 passes
  // from 32 to 48.
  c.pixel = bg;
  XQueryColor(top_display, SMOcmap, &c);
  EXPECT_NEAR(c.red >> 8, 40, 8);
  EXPECT_NEAR(c.green >> 8, 160, 8);
  EXPECT_NEAR(c.blue >> 8, 90, 8);
  EXPECT_EQ(label_of(w), "Press");
  XmFontList fl = nullptr;
  XtVaGetValues(w, XmNfontList, &fl, nullptr);
  EXPECT_NE(fl, nullptr);
  // A change reaches the widget through the class's default value operation.
  o->cls->OBJValue = SMOdefaultOBJValue;
  // SMOchangeVal returns 1 for an accepted change and 0 for a refused one, as the zero width below
  // shows.
  EXPECT_EQ(SMOchangeVal(o, SMOpropTagToIndex(o, TAG_LABEL), "Again", 0), 1);
  EXPECT_EQ(label_of(w), "Again");
  // A width change ends at the object's own size.
  EXPECT_EQ(SMOchangeVal(o, SMOpropTagToIndex(o, TAG_WIDTH), "150", 0), 1);
  XSync(top_display, False);
  XGetWindowAttributes(top_display, win, &wa);
  EXPECT_EQ(wa.width, 120);
  EXPECT_EQ(SMOchangeVal(o, SMOpropTagToIndex(o, TAG_WIDTH), "0", 0), 0);
  // The list holds only the refusal of width 0, so the creation and the accepted changes reported
  // nothing.
  EXPECT_EQ(ids(), (std::vector<int>{29}));
  // Operation 1 takes the widget away and must also clear widgets[0], so that no pointer to a
  // destroyed widget stays in the object.
  SMOdefaultOBJValue(o, 1, 0, nullptr);
  EXPECT_EQ(o->widgets[0], nullptr);
  // cls points into the shared SMOreg, so the operation is cleared again; otherwise later objects
  // of this class would run it too.
  o->cls->OBJValue = nullptr;
  SMOremoveObjData(o);
}

TEST_F(Smo, UnknownObjectsAreNotCreatedAtRunTime) {
  SmoObject *o = make(SMO_CLASS_UNKNOWN);
  o->width = o->height = 20;
  // Called through the class's own slot. The object has a valid size, so the zero window does not
  // come from an empty rectangle.
  EXPECT_EQ(SMOreg[SMO_CLASS_UNKNOWN].Create(parent, o), 0u);
  EXPECT_EQ(o->widgets[0], nullptr);
}

// A run window of our own in slot 0: shell, drawing area, backing pixmap, GC.
void make_run_window() {
  RunWindow &rw = rwins[0];
  // The window is kept in rwins[0] after the test, and a second call finds it there and changes
  // nothing.
  if (rw.dialog) return;
  Widget shell = XtVaAppCreateShell("rw", "CORVANE", topLevelShellWidgetClass, top_display, XmNwidth, 200,
                                    XmNheight, 100, nullptr);
  Widget area = XtVaCreateManagedWidget("Runtime Graphic Window", xmDrawingAreaWidgetClass, shell, XmNwidth, 200,
                                        XmNheight, 100, nullptr);
  // XtWindow(area) is only valid after this call; the attributes, GC and pixmap below are all made
  // from that window.
  XtRealizeWidget(shell);
  rw.dialog = shell;
  rw.drawing_area = area;
  rw.display = top_display;
  rw.window = XtWindow(area);
  rw.width = 200;
  rw.height = 100;
  XGetWindowAttributes(top_display, rw.window, &rw.attributes);
  rw.gc = XCreateGC(top_display, rw.window, 0, nullptr);
  rw.pixmap = XCreatePixmap(top_display, rw.window, 200, 100, DefaultDepth(top_display, DefaultScreen(top_display)));
  // Waits up to 200 times 10 ms, about two seconds, for the window to become viewable, since
  // XGetImage on an unmapped window is a BadMatch error. If the time runs out, the function still
  // returns normally.
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes wa;
    XGetWindowAttributes(top_display, rw.window, &wa);
    if (wa.map_state == IsViewable) break;
    XSync(top_display, False);
    usleep(10000);
  }
}

// Returns the raw pixel value, not a colour. The point must lie inside the drawable, and a window
// must be viewable, or XGetImage fails. The value is taken out before XDestroyImage frees the
// data.
unsigned long pixel_at(Drawable d, int x, int y) {
  XSync(top_display, False);
  XImage *img = XGetImage(top_display, d, x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

TEST_F(Smo, PageBackgroundPaintsTheRunWindow) {
  make_run_window();
  const Window win = rwins[0].window;
  SmoObject *bg = make(SMO_CLASS_SELECT);
  // Ties the object to rwins[0], whose window, pixmap and colours are checked below.
  bg->win_index = 0;
  XColor want{};
  SMOcvtSTRtoRGB(top_display, "040,160,090", 0, &want);
  // The expected pixel comes from the same conversion and the same colour map as the painting, so
  // it can be compared exactly even where the shade is only approximated.
  const unsigned long pixel = SMOgetColorIndex(top_display, &want);
  // Colour "CVNOTSET": nothing is painted.
  XSetWindowBackground(top_display, win, WhitePixel(top_display, 0));
  // Setting a window's background does not repaint it; clearing does. The pixel is then read back
  // as the reference for "not painted".
  XClearWindow(top_display, win);
  const unsigned long white = pixel_at(win, 5, 5);
  // The run window is returned even though nothing was painted, so the result does not tell
  // whether painting took place.
  EXPECT_EQ(SMOSelectCreate(rwins[0].drawing_area, bg), win);
  EXPECT_EQ(pixel_at(win, 5, 5), white);
  // Transparent: left alone, whatever the colour.
  SMOsetPropValue(bg, 0, "040,160,090");
  // Here property 0 is the colour and property 2 the transparent flag, both given by index. The
  // flag wins over a colour that is set.
  SMOsetPropValue(bg, 2, "True");
  SMOSelectCreate(rwins[0].drawing_area, bg);
  EXPECT_EQ(pixel_at(win, 5, 5), white);
  SMOsetPropValue(bg, 2, "False");
  SMOSelectCreate(rwins[0].drawing_area, bg);
  EXPECT_EQ(pixel_at(win, 5, 5), pixel);
  // A point near the far corner shows that the whole window was filled, and the next check that
  // the backing pixmap was painted with it.
  EXPECT_EQ(pixel_at(win, 190, 90), pixel);
  EXPECT_EQ(pixel_at(rwins[0].pixmap, 150, 50), pixel);
  EXPECT_EQ(SMObackPixel, pixel);
  EXPECT_EQ(SCREEN_COLOR, pixel);
  // Turning the pixel back into a colour checks the shade itself, which comparing two results of
  // the same conversion would not.
  XColor got{};
  got.pixel = pixel_at(win, 5, 5);
  XQueryColor(top_display, SMOcmap, &got);
  EXPECT_NEAR(got.red >> 8, 40, 8);
  EXPECT_NEAR(got.green >> 8, 160, 8);
  SMOremoveObjData(bg);
}

TEST_F(Smo, ColourTexts) {
  XColor c{};
  EXPECT_EQ(SMOcvtSTRtoRGB(top_display, "300,0,0", 0, &c), 1);
  // The value is not limited to 255 but cut to eight bits: 300 becomes 44, and spreading 44 over
  // sixteen bits gives 44 * 257 = 11308. Refusing such texts is left to SMOvalidatePropVal, which
  // answers "256,0,0" with message 26.
  EXPECT_EQ(c.red, 11308);
  EXPECT_EQ(SMOcvtSTRtoRGB(top_display, "nosuchcolour", 0, &c), 0);
  // c still held the red of the call before, so the zero sum shows that a failed conversion clears
  // the colour.
  EXPECT_EQ(c.red + c.green + c.blue, 0);
  EXPECT_EQ(SMOcvtSTRtoRGB(top_display, "rEd", 0, &c), 1);
  EXPECT_EQ(c.red, 65535);
  // The last argument picks the form: 0 gives decimal bytes, where 0x8080 >> 8 is 128, 2 gives two
  // hex digits a channel and 1 gives four. Another value, here 7, yields an empty text.
  EXPECT_STREQ(SMOcvtRGBtoSTR(0xFFFF, 0x8080, 0, 0), "255,128,0");
  EXPECT_STREQ(SMOcvtRGBtoSTR(0xFFFF, 0x8080, 0, 2), "#ff8000");
  EXPECT_STREQ(SMOcvtRGBtoSTR(1, 2, 3, 1), "#000100020003");
  EXPECT_STREQ(SMOcvtRGBtoSTR(1, 2, 3, 7), "");
}

TEST_F(Smo, ToolkitValues) {
  // Each tag is converted on an object of the first class that has it.
  std::map<int, SmoObject *> by_class;
  // Tries the classes in id order, skips rows without a name and makes an object the first time a
  // class is looked at. Null means that no class carries the tag.
  auto holder = [&](int tag) -> SmoObject * {
    for (int id = 0; id < SMOtotalReg; ++id) {
      if (!SMOreg[id].name) continue;
      // A reference into the map: a new id starts as null, and assigning to o stores the object
      // for later lookups. The map does not own it; make has already listed it in made.
      SmoObject *&o = by_class[id];
      if (!o) o = make(id);
      if (SMOpropTagToIndex(o, tag) >= 0) return o;
    }
    return nullptr;
  };
  auto cvt = [&](int tag, const char *text) -> XtArgVal {
    SmoObject *o = holder(tag);
    if (!o) {
      // ADD_FAILURE records the problem without stopping, so the remaining cases still run; -999
      // matches none of the expected values.
      ADD_FAILURE() << "no class has tag " << tag;
      return -999;
    }
    return SMOcvtValue(o, SMOpropTagToIndex(o, tag), nullptr, text, nullptr);
  };
  struct Case {
    int tag;
    const char *text;
    XtArgVal want;
  };
  // Words are matched without regard to case, and an unknown word falls back to a default instead
  // of failing: "LEFT" is not an arrow word and gives XmARROW_RIGHT, "yes" counts as false.
  // Numbers may have a leading blank or sign. A maximum length of 0 becomes 500000, and unset
  // sizes get their own defaults, such as 10 for the height.
  const Case cases[] = {
      {TAG_MAX_LENGTH, "0", 500000}, {TAG_MAX_LENGTH, "12", 12},
      {TAG_ARROW_DIRECTION, "ARROWLEFT", XmARROW_LEFT}, {TAG_ARROW_DIRECTION, "arrowleft", XmARROW_LEFT},
      {TAG_ARROW_DIRECTION, "LEFT", XmARROW_RIGHT}, {TAG_ARROW_DIRECTION, "XmARROW_DOWN", XmARROW_DOWN},
      {TAG_ALIGNMENT, "END", XmALIGNMENT_END}, {TAG_ALIGNMENT, "Center", XmALIGNMENT_CENTER},
      {TAG_ALIGNMENT, "beginning", XmALIGNMENT_BEGINNING}, {TAG_LABEL_TYPE, "Text", XmSTRING},
      {TAG_LABEL_TYPE, "GRAPHIC", XmPIXMAP}, {TAG_SCROLLBAR_PLACEMENT, "TOPLEFT", XmTOP_LEFT},
      {TAG_SCROLLBAR_PLACEMENT, "nonsense", XmBOTTOM_RIGHT}, {TAG_SENSITIVE, "TRUE", 1},
      {TAG_SENSITIVE, "yes", 0}, {TAG_TRAVERSAL, "False", 0}, {TAG_SET, "true", 1},
      {TAG_SHADOW, " -4", -4}, {TAG_WIDTH, "+7", 7}, {TAG_EDIT_MODE, "SINGLELINE", XmSINGLE_LINE_EDIT},
      {TAG_EDIT_MODE, "True", XmMULTI_LINE_EDIT}, {TAG_HEIGHT, "CVNOTSET", 10},   // no resource
      {TAG_MARGIN_WIDTH, "cvnotset", 2}, {TAG_BORDER_WIDTH, "CVNOTSET", 1}, {TAG_NAME, "x", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(cvt(c.tag, c.text), c.want) << c.tag << " " << c.text;
  EXPECT_STREQ(reinterpret_cast<char *>(cvt(TAG_VALUE, "CVNOTSET")), "");
  EXPECT_STREQ(reinterpret_cast<char *>(cvt(TAG_VALUE, "typed")), "typed");
  // The background from the resource database when the value is not set.
  EXPECT_EQ(cvt(TAG_BACKGROUND, "CVNOTSET"), 0);
  XrmDatabase db = XrmGetDatabase(top_display);
  // The put may create a database if db is null and stores it through the pointer, so db is set on
  // the display again afterwards. The red entry stays there for later tests.
  XrmPutStringResource(&db, "SmartObject.background", "red");
  XrmSetDatabase(top_display, db);
  XColor red{};
  red.red = 65535;
  EXPECT_EQ(static_cast<unsigned long>(cvt(TAG_BACKGROUND, "CVNOTSET")), SMOgetColorIndex(top_display, &red));
  // The 128th compound string since a flush frees the 127 before it.
  SMOflushArgData();
  // The flush just before makes the count start at zero, whatever earlier conversions left.
  for (int i = 0; i < 127; ++i) cvt(TAG_LABEL, "x");
  EXPECT_EQ(SMOargStringCount(), 127);
  cvt(TAG_LABEL, "y");
  EXPECT_EQ(SMOargStringCount(), 1);
  SMOflushArgData();
  for (auto &[id, o] : by_class) SMOremoveObjData(o);
}

TEST_F(Smo, TimeTexts) {
  struct Case {
    const char *text;
    int ok, h, m, s;
  };
  // Fields are read from the right: "45" is seconds, "1:30" minutes and seconds. An empty field
  // counts as 0, so ":5" is five seconds. "90" is refused, not carried into minutes, and
  // "000000001" is refused although its value is small.
  const Case cases[] = {{"1:30", 1, 0, 1, 30}, {"2:00:00", 1, 2, 0, 0}, {"45", 1, 0, 0, 45}, {"90", 0, 0, 0, 0},
                        {"24:00:00", 0, 0, 0, 0}, {"1:2:3:4", 0, 0, 0, 0}, {"1a", 0, 0, 0, 0},
                        {"000000001", 0, 0, 0, 0}, {":5", 1, 0, 0, 5}};
  for (const Case &c : cases) {
    // Cleared for every case, so the ids checked below belong to this text alone.
    smokit::messages().clear();
    // Starting at -1 shows that an accepted time writes all three results, even the fields the
    // text leaves out.
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(SMOfetchTimeData(nullptr, "Time", c.text, &h, &m, &s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(h, c.h);
      EXPECT_EQ(m, c.m);
      EXPECT_EQ(s, c.s);
      EXPECT_TRUE(ids().empty());
    } else {
      EXPECT_EQ(ids(), (std::vector<int>{25})) << c.text;
    }
  }
  int h, m, s;
  smokit::messages().clear();
  // The three results have no value before this call and are not read after it.
  EXPECT_EQ(SMOfetchTimeData(nullptr, "Time", "", &h, &m, &s), 0);
  EXPECT_TRUE(ids().empty()) << "an empty time is refused silently";
}

TEST_F(Smo, Validation) {
  testkit::TempDir dir;
  // The files contain only "x", yet pic.gif is accepted below, so the check judges the type by the
  // file name and not by the contents.
  for (const char *f : {"pic.gif", "pic.tif", "notes.txt"}) testkit::write_file(dir.file(f), "x");
  SmoObject *button = make(SMO_CLASS_BUTTON);
  SmoObject *cd = make(SMO_CLASS_CDAUDIO);
  // The class matters as well as the tag: the same .tif file is refused with message 33 on the
  // button and accepted here.
  SmoObject *graphic = make(SMO_CLASS_GRAPHIC);
  SmoObject *keyboard = make(SMO_CLASS_KEYBOARD);
  struct Case {
    SmoObject *obj;
    int tag;      // or -1 - position
    std::string text;
    int message;  // 0 valid
  };
  const std::string gif = dir.file("pic.gif"), tif = dir.file("pic.tif"), txt = dir.file("notes.txt"),
                    missing = dir.file("none.gif");
  // The same bad input can give different messages, since each kind of property has its own: 28
  // for the thickness, 29 for the width, 69 for the disc times. Empty text is refused for the
  // width and the font but accepted for the thickness, label, file and key list. "End of Media"
  // must match in case, while alignment words need not.
  const Case cases[] = {
      {button, TAG_DELETE_PROTECT, "TRUE", 0}, {button, TAG_DELETE_PROTECT, "yes", 31},
      {button, TAG_SHADOW, "-5", 28}, {button, TAG_SHADOW, "1 0", 28}, {button, TAG_SHADOW, "", 0},
      {button, TAG_SHADOW, "End of Media", 0}, {button, TAG_SHADOW, "end of media", 28},
      {button, TAG_WIDTH, "0", 29}, {button, TAG_WIDTH, "", 29}, {button, TAG_WIDTH, "12", 0},
      {cd, -15, "3:02:15:00", 0}, {cd, -15, "3", 0}, {cd, -16, "3:100", 69}, {cd, -17, "3:2:60", 69},
      {cd, -24, "x", 69}, {cd, -25, "  ", 0},
      {button, TAG_BACKGROUND, "255, 0 ,0", 0}, {button, TAG_BACKGROUND, "256,0,0", 26},
      {button, TAG_BACKGROUND, "None", 0}, {button, TAG_BACKGROUND, "lt gray", 0},
      {button, TAG_BACKGROUND, "1,2", 26},
      {button, TAG_FILE, missing, 5}, {button, TAG_FILE, tif, 33}, {button, TAG_FILE, txt, 32},
      {button, TAG_FILE, gif, 0}, {button, TAG_FILE, "", 0}, {graphic, TAG_FILE, tif, 0},
      {button, TAG_ALIGNMENT, "center", 0}, {button, TAG_ALIGNMENT, "middle", 31},
      {button, TAG_LABEL_TYPE, "bitmap", 0}, {button, TAG_CURSOR, "Watch", 0}, {button, TAG_CURSOR, "Nope", 30},
      {button, TAG_FONT, "", 31}, {button, TAG_LABEL, "", 0},
      {button, TAG_NAME, "anything", 0},
      {keyboard, TAG_KEY_LIST, "SHIFT-A;CONTROL-F12;ALL", 0}, {keyboard, TAG_KEY_LIST, "", 0},
      {keyboard, TAG_KEY_LIST, "A;F0", 31}, {keyboard, TAG_KEY_LIST, "FOO", 31},
  };
  for (const Case &c : cases) {
    smokit::messages().clear();
    // A negative entry is a property index with its sign turned, so -15 means index 15; other
    // entries are looked up by tag.
    const int index = c.tag < 0 ? -c.tag : SMOpropTagToIndex(c.obj, c.tag);
    ASSERT_GE(index, 0) << c.tag;
    // The function takes a writable buffer, so each case gets its own copy and the table stays as
    // it is. A text over 255 characters would be cut.
    char text[256];
    std::snprintf(text, sizeof text, "%s", c.text.c_str());
    EXPECT_EQ(SMOvalidatePropVal(c.obj, index, text), c.message ? 0 : 1) << c.tag << " '" << c.text << "'";
    if (c.message) {
      EXPECT_EQ(ids(), (std::vector<int>{c.message})) << c.tag << " " << c.text;
    } else {
      EXPECT_TRUE(ids().empty()) << c.tag << " " << c.text;
    }
  }
  // The message arguments name the property without its directory words.
  smokit::messages().clear();
  char t[] = "1 0";
  SMOvalidatePropVal(button, SMOpropTagToIndex(button, TAG_SHADOW), t);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"Shadow Thickness", "1 0"}));
  smokit::messages().clear();
  std::string m = missing;
  std::vector<char> mt(m.begin(), m.end());
  // The range copied from the string leaves out its terminating zero, which the C interface needs.
  mt.push_back('\0');
  SMOvalidatePropVal(button, SMOpropTagToIndex(button, TAG_FILE), mt.data());
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"property", missing}));
  // A colour of three numbers is stored without its blanks.
  const int bgi = SMOpropTagToIndex(button, TAG_BACKGROUND);
  EXPECT_EQ(SMOchangeVal(button, bgi, " 1 , 2 , 3 ", 0), 1);
  EXPECT_STREQ(button->values[bgi]->text, "1,2,3");
  // Enumerated words: "CVNOTSET" exactly, or a label.
  const int align = SMOpropTagToIndex(button, TAG_ALIGNMENT);
  (void)align;
  SmoObject *time = make(SMO_CLASS_TIME);
  char style[] = "CVNOTSET", lower[] = "cvnotset", alarm[] = "alarm";
  EXPECT_EQ(SMOvalidatePropVal(time, 7, style), 1);
  EXPECT_EQ(SMOvalidatePropVal(time, 7, lower), 0);
  EXPECT_EQ(SMOvalidatePropVal(time, 7, alarm), 1);
  for (SmoObject *o : {button, cd, graphic, keyboard, time}) SMOremoveObjData(o);
}

TEST_F(Smo, NamedCursors) {
  EXPECT_TRUE(SMOValidateCursor(6164));
  // Shapes in the X cursor font go up in twos, as each is followed by its mask. For the first four
  // ids the shape is 34 + 2 * (id - 6164): 6181 gives 34 + 34 = 68, XC_left_ptr. Id 6230 is
  // outside that rule, which would give 166 and not 152.
  EXPECT_EQ(SMOCursorShape(6164), XC_crosshair);
  EXPECT_EQ(SMOCursorShape(6163), XC_cross_reverse);
  EXPECT_EQ(SMOCursorShape(6184), XC_leftbutton);
  EXPECT_EQ(SMOCursorShape(6181), XC_left_ptr);
  EXPECT_EQ(SMOCursorShape(6230), 152);
  // Valid ids are not one unbroken range: 6225 is refused although it lies between ids accepted
  // here.
  EXPECT_FALSE(SMOValidateCursor(6225));
  Window w = XtWindow(parent);
  EXPECT_EQ(SMOCursorWin(top_display, w, 6222), 1);
  EXPECT_EQ(SMOCursorWin(top_display, w, 6051), 1);
  EXPECT_EQ(SMOCursorWin(top_display, w, 9999), 0);
  EXPECT_EQ(SMOCursor(parent, 256 + 150), 1);
  EXPECT_EQ(SMOCursor(parent, 153), 0);
  EXPECT_EQ(SMOCursorReset(parent), 1);
}

// Only ever raised, so the test's expected total counts from the start of the program.
int closes = 0;
void count_close(Widget, XtPointer, XtPointer) { ++closes; }

// Registers 101 dialogs, then closes the first and the last. If a late row had taken the place of
// an early one, one of the two callbacks would not run.
TEST_F(Smo, TheCloseTableNeverReplacesARow) {
  Widget shell = XtVaAppCreateShell("dialogs", "CORVANE", topLevelShellWidgetClass, top_display, nullptr);
  std::vector<Widget> dialogs;
  for (int i = 0; i < 101; ++i) {
    dialogs.push_back(XtCreateWidget("d", xmFormWidgetClass, shell, nullptr, 0));
    SMOtrapWMdelete(dialogs.back(), count_close, nullptr);
  }
  // At least, not exactly, 101, because rows may have been there before this test.
  EXPECT_GE(SMOwmRows(), 101);
  // Called directly, with the dialog as client data, so no window manager is needed and the
  // dialogs are never mapped.
  SMOwmDelete(shell, dialogs[0], nullptr);
  SMOwmDelete(shell, dialogs[100], nullptr);
  EXPECT_EQ(closes, 2);
  // The rows are removed while the widgets still exist; destroying the shell then destroys the
  // dialogs with it.
  for (Widget d : dialogs) SMOdelWM(d);
  XtDestroyWidget(shell);
}

// The synchronisation that mapping uses: a request sent since the last one
// brings a round trip (and the events it caused); none sent, none made.
TEST_F(Smo, SyncingTwiceWithNothingSentBetweenCostsOneRoundTrip) {
  Display *d = top_display;
  SMOsyncDisplay(d);
  // The serial number the next request will get. With the last processed serial one below it, the
  // server has dealt with everything sent so far.
  const unsigned long after_first = XNextRequest(d);
  EXPECT_EQ(LastKnownRequestProcessed(d), after_first - 1);
  SMOsyncDisplay(d);
  EXPECT_EQ(XNextRequest(d), after_first) << "a second synchronisation went to the server";

  // Mapping a window: its MapNotify is in the queue once the call returns.
  Window w = XCreateSimpleWindow(d, XtWindow(parent), 0, 0, 10, 10, 0, 0, 0);
  // Has to come before the mapping, or the server would not report MapNotify to this client.
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  SMOsyncDisplay(d);
  // Creating, selecting and mapping use three requests, which alone would bring the serial to
  // after_first + 3. A higher number proves that the synchronisation sent one of its own.
  EXPECT_GT(XNextRequest(d), after_first + 3);
  EXPECT_EQ(LastKnownRequestProcessed(d), XNextRequest(d) - 1);
  XEvent ev;
  // This check does not wait for events, so it passes only if the MapNotify has already arrived.
  EXPECT_TRUE(XCheckTypedWindowEvent(d, w, MapNotify, &ev));
  XDestroyWindow(d, w);
  SMOsyncDisplay(d);
}

}  // namespace
