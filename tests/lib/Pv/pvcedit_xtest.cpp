// The colour editor on an 8-bit display with read/write colour cells: a
// change of the curves is applied by storing the cells in place, and a
// second client reads the new colours with XQueryColors.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvcedit.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/display.h"
#include "tests/lib/Pv/pvtest.h"

namespace {

TEST(ColourEditor, ReadWriteCellsStoredInPlace) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  if (DefaultVisual(d, DefaultScreen(d))->c_class != PseudoColor) GTEST_SKIP() << "needs a PseudoColor display";
  PVreset(d, CLIGetNodeInfo(d));
  pvKeepPics = 1;
  mfinfo = XLoadQueryFont(d, "fixed");
  mfont = mfinfo ? mfinfo->fid : 0;
  monofinfo = mfinfo;
  monofont = mfont;
  PVmakeStipples();

  testkit::TempDir dir;
  std::string ppm = "P6\n32 8\n255\n";
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) ppm += std::string{static_cast<char>(x * 8), static_cast<char>(100), static_cast<char>(200 - x * 4)};
  testkit::write_file(dir.file("p.ppm"), ppm);
  pvtest::tool({"convert", dir.file("p.ppm"), dir.file("p.gif")});
  PictureInfo pi;
  memset(&pi, 0, sizeof pi);
  ASSERT_EQ(PVreadFile(dir.file("p.gif").c_str(), &pi), 1);
  ASSERT_EQ(pi.type, PIC8);
  PVinstallPic(&pi);
  free(pi.pixels);
  mainW = XCreateSimpleWindow(d, rootW, 0, 0, eWIDE, eHIGH, 0, black, black);
  XMapWindow(d, mainW);
  XSync(d, False);

  SelectDispMB(PV_DISP_RWCOLORS);
  ASSERT_EQ(allocMode, 1);
  ASSERT_EQ(rwthistime, 1) << "read/write cells were obtained";
  CreateGam(nullptr, -1, -1, -1, -1, 0);
  NewCMap();
  const std::vector<unsigned long> before(cols, cols + numcols);

  PVgamCommand(G_BUP_BR);  // "Brite": every handle of the intensity curve up by 10
  PVgamCommand(G_BAPPLY);
  XSync(d, False);
  EXPECT_EQ(std::vector<unsigned long>(cols, cols + numcols), before) << "the cells stay, their colours change";

  Display *other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  int changed = 0;
  for (int i = 0; i < numcols; ++i) {
    XColor c;
    c.pixel = cols[i];
    XQueryColor(other, LocalCmap ? LocalCmap : theCmap, &c);
    EXPECT_EQ(c.red >> 8, rdisp[i]) << "entry " << i;
    EXPECT_EQ(c.green >> 8, gdisp[i]) << "entry " << i;
    EXPECT_EQ(c.blue >> 8, bdisp[i]) << "entry " << i;
    changed += rdisp[i] != rorg[i] || gdisp[i] != gorg[i] || bdisp[i] != borg[i];
  }
  EXPECT_GT(changed, numcols / 2) << "the brighter curve reached the cells";
  XCloseDisplay(other);
}

}  // namespace
