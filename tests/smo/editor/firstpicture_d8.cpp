// The first pictures the page editor shows, on the page it starts with,
// before it has cleared any page: their colour cells stay taken while they
// show, so that a later picture cannot take a cell from under them, and go
// back with the page. On an 8-bit PseudoColor screen, counted from a second
// client; the editor runs in the test's own process as smoedit starts, and
// this program starts it afresh (a page cleared before would hide the
// state it starts in).
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <string>

#include "smo/editor/smoedit.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/editor/cellkit.h"
#include "tests/smo/editor/editkit.h"
#include "tests/smo/smokit.h"
#include "tests/support/testkit.h"

namespace {

using cellkit::colours_of_picture_shown;
using cellkit::kStripes;
using editkit::pump;

// An object drawn with the Tools menu's tool and given a picture file, as
// its property sheet's Apply gives it.
SmoObject *drawn_with_picture(int cls, int y, const std::string &picture) {
  if (editkit::draw(cls, 40, y, 160, y + 60) != 1) return nullptr;
  SmoObject *o = SMOobj[SMOtotalObjs - 1];
  const int at = smokit::index_of(o, TAG_FILE);
  if (at < 0 || SMOchangeVal(o, at, picture.c_str(), 0) != 1) return nullptr;
  pump(100);
  return o;
}

Window window_of(SmoObject *o) {
  return o->widgets[0] && XtWindow(o->widgets[0]) ? XtWindow(o->widgets[0]) : o->window;
}

TEST(EditorFirstPictures, KeepTheirCellsWhileShownAndGiveThemBackWithThePage) {
  ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
  pump(200);
  XWindowAttributes wa{};
  XGetWindowAttributes(SMOdisplay, DefaultRootWindow(SMOdisplay), &wa);
  ASSERT_EQ(wa.visual->c_class, PseudoColor) << "this test wants an 8-bit PseudoColor screen";
  Display *other = XOpenDisplay(DisplayString(SMOdisplay));
  ASSERT_NE(other, nullptr);
  testkit::TempDir dir;
  const std::string first = cellkit::write_picture(dir, 0), second = cellkit::write_picture(dir, 1);
  SMOconfirm_clear = 0;
  const int before = cellkit::free_cells(other, SMOcmap);

  // A picture button (its picture read through the picture loader), then a
  // graphic with another picture.
  SmoObject *button = drawn_with_picture(SMO_CLASS_PICTBUTTON, 40, first);
  ASSERT_NE(button, nullptr);
  // The button shows its first frame: some of the picture's stripes.
  const int on_button = colours_of_picture_shown(window_of(button), 0);
  EXPECT_GT(on_button, 0);
  SmoObject *graphic = drawn_with_picture(SMO_CLASS_GRAPHIC, 160, second);
  ASSERT_NE(graphic, nullptr);
  // Each picture holds a cell of each of its colours, and shows its own.
  EXPECT_EQ(cellkit::free_cells(other, SMOcmap), before - 2 * kStripes);
  EXPECT_EQ(colours_of_picture_shown(window_of(button), 0), on_button);
  EXPECT_EQ(colours_of_picture_shown(window_of(button), 1), 0);
  EXPECT_EQ(colours_of_picture_shown(window_of(graphic), 1), kStripes);

  // File > New takes the page down, and every cell comes back.
  SMOmodified = 0;
  SMOrunMenuCode(4);
  pump(100);
  EXPECT_EQ(cellkit::free_cells(other, SMOcmap), before);
  XCloseDisplay(other);
}

}  // namespace
