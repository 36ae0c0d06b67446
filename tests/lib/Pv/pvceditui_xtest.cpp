// The colour editor in the viewer, used with the pointer: each of the six
// hue ranges picked by its radio button loads that range into the From and
// To dials, and the four check boxes are drawn and toggle their flags.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

#include "lib/Pv/viewer/pvcedit.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/display.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

// Button 1 let go where it was pressed.
int releasedHere(Window, int *, int *, unsigned *mask) {
  *mask = 0;
  return 1;
}

// A press of button 1 at (x, y) of a window, as the event loop hands it on.
int press(Display *d, Window w, int x, int y) {
  XEvent ev{};
  ev.xbutton.type = ButtonPress;
  ev.xbutton.display = d;
  ev.xbutton.window = w;
  ev.xbutton.button = Button1;
  ev.xbutton.x = x;
  ev.xbutton.y = y;
  return GamCheckEvent(&ev);
}

bool inked(Display *d, Window w, int x, int y) { return pvtest::shows(d, w, x, y, infofg); }

TEST(ColourEditorInTheViewer, HueRangesAndCheckBoxesByPointer) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  PVreset(d, CLIGetNodeInfo(d));
  pvInteractive = 1;
  pvKeepPics = 1;
  mfinfo = XLoadQueryFont(d, "fixed");
  mfont = mfinfo ? mfinfo->fid : 0;
  monofinfo = mfinfo;
  monofont = mfont;
  if (mfont) XSetFont(d, theGC, mfont);
  PVmakeStipples();
  testkit::TempDir dir;
  testkit::write_file(dir.file("p.ppm"), pvtest::colourPicture(32, 8, 16, 3).ppm());
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  ASSERT_EQ(PVreadFile(dir.file("p.ppm").c_str(), &pi), 1);
  PVinstallPic(&pi);
  free(pi.pixels);
  CreateGam(nullptr, -1, -1, -1, -1, 0);
  NewCMap();
  GamBox(1);
  XSync(d, False);
  pvPointerHook = releasedHere;

  ASSERT_EQ(RBCount(hueRadio), 6);
  ASSERT_EQ(RBWhich(hueRadio), 0);
  // The ranges made different from one another first.
  for (int n = 0; n < 6; ++n) hueRanges[n].src_st = 10 + n * 50, hueRanges[n].src_en = 40 + n * 50;
  load_hue_range();
  for (int n : {3, 1, 5, 0, 4, 2}) {
    RBUTT *rb = hueRadio;
    for (int k = 0; k < n; ++k) rb = rb->next;
    EXPECT_EQ(press(d, rb->win, rb->x + 8, rb->y + 8), 1);
    EXPECT_EQ(RBWhich(hueRadio), n) << "range " << n + 1;
    EXPECT_EQ(srcHD.stval, 10 + n * 50) << "range " << n + 1 << " in the From dial";
    EXPECT_EQ(srcHD.enval, 40 + n * 50);
    EXPECT_TRUE(inked(d, rb->win, rb->x + 7, rb->y + 7)) << "drawn as the chosen one";
  }

  // The four boxes: each drawn with its mark while set, and toggled.
  struct Box {
    CheckBox *cb;
    int *flag;
  } boxes[] = {{&dispModsCB, &displayMods}, {&autoApplyCB, &autoApply}, {&dragApplyCB, &dragApply},
               {&autoResetCB, &autoReset}};
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.cb->str);
    CBRedraw(b.cb);
    if (b.cb->active) {  // an inactive box is greyed over
      EXPECT_EQ(inked(d, b.cb->win, b.cb->x + 7, b.cb->y + 11), b.cb->val != 0) << "the mark";
    }
    const int before = *b.flag;
    EXPECT_EQ(press(d, b.cb->win, b.cb->x + 8, b.cb->y + 8), 1);
    if (b.cb->active) {
      EXPECT_NE(*b.flag, before);
      EXPECT_EQ(b.cb->val, *b.flag);
      EXPECT_EQ(inked(d, b.cb->win, b.cb->x + 7, b.cb->y + 11), b.cb->val != 0);
    } else {
      EXPECT_EQ(*b.flag, before) << "an inactive box stays";
    }
  }
  pvPointerHook = nullptr;
  pvInteractive = 0;
}

}  // namespace
