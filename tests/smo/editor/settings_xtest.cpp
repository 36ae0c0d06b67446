// The editor's grid on the page area, the grid dialog, the preferences file
// in HOME, and the virtual display size that rescales every page.
#include "tests/smo/editor/editkit.h"

#include <Xm/Form.h>
#include <Xm/TextF.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/namedcolor.h"
#include "zoetra/scaler.h"

using namespace editkit;

namespace {

// The editor and the dialog's widgets are made once for the suite, while message recording starts
// and stops around each test. The grid, preference and display size settings are globals that
// outlive a test, so a test sets the ones it depends on.
class Settings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    start();
    // The grid dialog's fields and toggles, as the editor's interface file
    // makes them.
    Widget shell = XtVaCreatePopupShell("grid", topLevelShellWidgetClass, top, nullptr);
    // The form is created unmanaged and its children managed: managing the form opens the whole
    // dialog, and whether it is managed tells the tests if the dialog is open.
    Widget form = XtVaCreateWidget("gridform", xmFormWidgetClass, shell, nullptr);
    slots()[SMO_SLOT_GRID_SNAP] = XtVaCreateManagedWidget("snap", xmToggleButtonWidgetClass, form, nullptr);
    slots()[SMO_SLOT_GRID_SHOW] =
        XtVaCreateManagedWidget("show", xmToggleButtonWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                XmNtopWidget, slots()[SMO_SLOT_GRID_SNAP], nullptr);
    slots()[SMO_SLOT_GRID_WIDTH] =
        XtVaCreateManagedWidget("width", xmTextFieldWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                XmNtopWidget, slots()[SMO_SLOT_GRID_SHOW], nullptr);
    slots()[SMO_SLOT_GRID_HEIGHT] =
        XtVaCreateManagedWidget("height", xmTextFieldWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                XmNtopWidget, slots()[SMO_SLOT_GRID_WIDTH], nullptr);
    grid_dialog = form;
  }
  void SetUp() override { smokit::start_recording(); }
  void TearDown() override { SMOsetMessageRecorder(nullptr); }
  static Widget grid_dialog;

  // The ids in the order the messages came. Comparing the whole list with one id also proves that
  // no second message followed.
  std::vector<int> ids() {
    std::vector<int> v;
    for (auto &m : smokit::messages()) v.push_back(m.id);
    return v;
  }
};
Widget Settings::grid_dialog = nullptr;

// Asks the X server for a single pixel of the page area; 0 when no image comes back.
unsigned long pixel(int x, int y) {
  XImage *img = XGetImage(SMOdisplay, XtWindow(area), x, y, 1, 1, AllPlanes, ZPixmap);
  const unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
  if (img) XDestroyImage(img);
  return p;
}

TEST_F(Settings, TheGridMarksTheCornersOfEveryCell) {
  page({});
  // With cells of 8 by 6 a point is marked when x is 0 or 7 past a multiple of 8 and y is 0 or 5
  // past a multiple of 6. So 15,11 is marked (8 + 7, 6 + 5), while 803,605 is not: 605 is 600 + 5,
  // but 803 is 800 + 3.
  SMOdisplay_grid(8, 6, 1);
  pump();
  const unsigned long back = SMObackPixel;
  // The marks are XORed onto the background with the difference of white and black, so on a white
  // background they come out black.
  const unsigned long mark = back ^ (WhitePixelOfScreen(SMOscreen) ^ BlackPixelOfScreen(SMOscreen));
  ASSERT_NE(mark, back);
  struct At {
    int x, y;
    bool marked;
  } points[] = {{0, 0, true},   {7, 0, true},   {7, 5, true},   {0, 5, true},    {8, 6, true},
                {15, 11, true}, {3, 3, false},  {4, 0, false},  {0, 2, false},   {803, 605, false}};
  for (const At &p : points) EXPECT_EQ(pixel(p.x, p.y), p.marked ? mark : back) << p.x << "," << p.y;
  // Hidden: the background alone.
  SMOdisplay_grid(8, 6, 0);
  pump();
  EXPECT_EQ(pixel(0, 0), back);
  EXPECT_EQ(pixel(7, 5), back);
  // A cell below 2 pixels draws no grid.
  SMOdisplay_grid(0, 6, 1);
  pump();
  EXPECT_EQ(pixel(0, 0), back);
}

// Message 17 refuses the width and 18 the height. Trailing letters, an empty field, a number below
// 2 and one too long for an int are all refused. The row that is taken has to stay last, because
// the Cancel check after the loop expects its 12.
TEST_F(Settings, TheGridDialogRefusesWhatIsNoCellSize) {
  struct Case {
    const char *width, *height;
    int message;   // 0: taken
  } cases[] = {{"12a", "8", 17}, {"", "8", 17},   {"0", "8", 17},  {"1", "8", 17},
               {"8", "x", 18},   {"8", "", 18},   {"123456789012345678901234", "8", 17},
               {"12", "16", 0}};
  XtManageChild(grid_dialog);
  for (const Case &c : cases) {
    // Text and number are kept side by side, so both are reset. No row enters 10, so finding 10
    // afterwards proves that a refused entry left the settings alone.
    std::snprintf(SMOgrid_width, sizeof SMOgrid_width, "10");
    std::snprintf(SMOgrid_height, sizeof SMOgrid_height, "10");
    SMOgrid_widthI = SMOgrid_heightI = 10;
    smokit::messages().clear();
    XmTextFieldSetString(slot_of(SMO_SLOT_GRID_WIDTH), const_cast<char *>(c.width));
    XmTextFieldSetString(slot_of(SMO_SLOT_GRID_HEIGHT), const_cast<char *>(c.height));
    XtManageChild(grid_dialog);
    int ok = 109;   // as the interface file hands it over: by its address
    SMOgrid_calls(nullptr, &ok, nullptr);
    if (c.message) {
      EXPECT_EQ(ids(), std::vector<int>{c.message}) << c.width << " x " << c.height;
      EXPECT_TRUE(XtIsManaged(grid_dialog)) << c.width;   // kept for a correction
      EXPECT_EQ(SMOgrid_widthI, 10);
      EXPECT_STREQ(SMOgrid_width, "10");
    } else {
      EXPECT_TRUE(ids().empty());
      EXPECT_FALSE(XtIsManaged(grid_dialog));
      EXPECT_EQ(SMOgrid_widthI, 12);
      EXPECT_EQ(SMOgrid_heightI, 16);
    }
  }
  // Cancel puts the fields back from the settings.
  XmTextFieldSetString(slot_of(SMO_SLOT_GRID_WIDTH), const_cast<char *>("99"));
  int cancel = 110;
  SMOgrid_calls(nullptr, &cancel, nullptr);
  // Motif returns a copy of the text, which the caller must free with XtFree.
  char *w = XmTextFieldGetString(slot_of(SMO_SLOT_GRID_WIDTH));
  EXPECT_STREQ(w, "12");
  XtFree(w);
}

TEST_F(Settings, PreferencesAreWrittenInTheirOrderAndReadAsATable) {
  testkit::TempDir home;
  // Replaces any HOME already set, before the first preferences call, so the file of the person
  // running the test is neither read nor written.
  setenv("HOME", home.path().c_str(), 1);
  std::snprintf(SMOgrid_width, sizeof SMOgrid_width, "8");
  std::snprintf(SMOgrid_height, sizeof SMOgrid_height, "6");
  SMOshow_grid = 0;
  SMOsnap_to_grid = 1;
  SMOconfirm_clear = 1;
  SMO_COMPATMODE = 0;
  SMOvirt_width = 1280;
  SMOvirt_height = 1024;
  XColor custom[16] = {};
  // 4369 is 0x1111, so the sixteen greys run evenly from 0 to 15 * 4369 = 65535, the full range of
  // a component.
  for (int i = 0; i < 16; ++i) custom[i].red = custom[i].green = custom[i].blue = static_cast<unsigned short>(i * 4369);
  CLISetCustomColors(SMOdisplay, custom, 16);
  ASSERT_EQ(SMOputPrefs(), 1);
  const std::string text = testkit::read_file(home.file("SmartObject.info"));
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Eight settings, the screen colour, an empty line and sixteen custom colours: 8 + 1 + 1 + 16 =
  // 26.
  ASSERT_EQ(lines.size(), 26u);
  const char *heads[] = {"DISPLAYWIDTH: 1280", "DISPLAYHEIGHT: 1024", "GRIDW: 8", "GRIDH: 6", "SHOW GRID: FALSE",
                         "SNAP TO GRID: TRUE", "CONFIRM CLEAR: TRUE", "CROSS PLATFORM AUTHORING: FALSE"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i], heads[i]);
  EXPECT_EQ(lines[8].rfind("SCREEN COLOR: ", 0), 0u);
  EXPECT_EQ(lines[9], "");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lines[10 + i].rfind("CUSTOM COLOR #" + std::to_string(i) + ": ", 0), 0u);
  EXPECT_FALSE(testkit::file_exists(home.file("SmartObject.info.tmp")));

  // A file with one line changes that setting and leaves the others.
  testkit::write_file(home.file("SmartObject.info"), "SNAP TO GRID: true\nGRIDWIDTH: 16\nCUSTOM COLOR #40: 1,1,1\n");
  // Turned off first, so a 1 afterwards can only come from the file. The file also has a
  // lower-case true, the key GRIDWIDTH where GRIDW is written, and a custom colour 40 beyond the
  // last index, 15, which must do no harm.
  SMOsnap_to_grid = 0;
  SMOgetPrefs();
  EXPECT_EQ(SMOsnap_to_grid, 1);
  EXPECT_STREQ(SMOgrid_width, "16");
  EXPECT_EQ(SMOgrid_widthI, 16);
  EXPECT_STREQ(SMOgrid_height, "6");
  EXPECT_EQ(SMOshow_grid, 0);
  EXPECT_EQ(SMOvirt_width, 1280);
  // Reading the preferences has to bring the dialog's toggle into line as well as the variable.
  EXPECT_TRUE(XmToggleButtonGetState(slot_of(SMO_SLOT_GRID_SNAP)));
  // Custom colours the file does not list keep their values.
  int n = 0;
  XColor **now = CLIGetCustomColors(SMOdisplay, &n);
  ASSERT_EQ(n, 16);
  EXPECT_EQ(now[5]->red, 5 * 4369);
  CLIFreeColorArray(now, n);
  // No file: nothing changes.
  std::remove(home.file("SmartObject.info").c_str());
  SMOgetPrefs();
  EXPECT_EQ(SMOsnap_to_grid, 1);
}

// The asked 100 x 5000 is clamped to 200 x 2000, and objects scale by new size over old. On the
// shown page x becomes 640 * 200 / 1280 = 100, y 512 * 2000 / 1024 = 1000, the width 128 * 200 /
// 1280 = 20 and the height 64 * 2000 / 1024 = 125.
TEST_F(Settings, ADisplaySizeIsClampedAndRescalesEveryPage) {
  page({{640, 512, 128, 64}});
  // A second page, not shown.
  ASSERT_EQ(SMOCreateNewPage(SMOdisplay, "Other"), 1);
  // The call returns the object array to use from here on, so it is assigned back. Index 1 is the
  // new button, since index 0 holds the page's background.
  SMOobj = SMOCreateNewObject(SMOdisplay, SMOobj, &SMOreg[SMO_CLASS_BUTTON], &SMOtotalObjs);
  SMOobj[1]->x = 320, SMOobj[1]->y = 256, SMOobj[1]->width = 64, SMOobj[1]->height = 32;
  // The second page is saved before page 0 becomes current again. SMOobj and SMOtotalObjs describe
  // one page at a time and are pointed back at page 0 below.
  SMOsaveCurrentPage();
  SMOsetPage(0);
  SMODisplayPage(area, 0);
  SMOobj = SMOpag[0].objects;
  SMOtotalObjs = SMOpag[0].count;
  pump();
  // The old size is the divisor of the scaling, so it is fixed here instead of taken from whatever
  // an earlier test left.
  SMOvirt_width = 1280;
  SMOvirt_height = 1024;
  SmoSetDisplaySize(100, 5000);
  pump();
  EXPECT_EQ(SMOvirt_width, 200);
  EXPECT_EQ(SMOvirt_height, 2000);
  // Shown page: position and size scaled (the button may be resized).
  SmoObject *shown = SMOobj[1];
  EXPECT_EQ(shown->x, 100);
  EXPECT_EQ(shown->y, 1000);
  EXPECT_EQ(shown->width, 20);
  EXPECT_EQ(shown->height, 125);
  EXPECT_EQ(SMOobj[0]->width, 200);
  EXPECT_EQ(SMOobj[0]->height, 2000);
  // The other page too.
  SmoObject *other = SMOpag[1].objects[1];
  EXPECT_EQ(other->x, 50);
  EXPECT_EQ(other->y, 500);
  EXPECT_EQ(SMOpag[1].objects[0]->width, 200);
  // The scaler follows the new size.
  std::int16_t vx = 200, vy = 2000;
  // Converts the point in place to units in which the full display is 32000 each way, so the far
  // corner 200,2000 gives 32000 twice.
  ScaleCoordPt(1, &vx, &vy);
  EXPECT_EQ(vx, 32000);
  EXPECT_EQ(vy, 32000);
  // The same size again changes no object.
  SmoSetDisplaySize(200, 2000);
  EXPECT_EQ(SMOobj[1]->x, 100);
  // Puts the real screen size back, because the virtual size is shared by whatever runs later in
  // this process.
  SmoSetDisplaySize(WidthOfScreen(SMOscreen), HeightOfScreen(SMOscreen));
}

}  // namespace
