// The pad question's choice lists, read again from the resources each time:
// resource choices first, then the built-in ones up to ten; a long display
// name is cut.
#include <gtest/gtest.h>
// After the test framework: Xlib's macros clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "lib/Pv/viewer/pvviewer.h"
#include "lib/display.h"

namespace {

TEST(PadChoices, ResourcesFirstThenBuiltInUpToTen) {
  Display *d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  PVreset(d, CLIGetNodeInfo(d));
  std::string res;
  for (int i = 0; i < 8; ++i) res += "pv.pad.color.val" + std::to_string(i) + ": #" + std::to_string(100000 + i) + "\n";
  res += "pv.pad.color.name3: a name of twenty-five ch\n";
  res += "pv.pad.load.val0: /tmp/back.ppm\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(res.data()), static_cast<int>(res.size()));
  XSync(d, False);

  const char *names[10], *vals[10];
  ASSERT_EQ(PVpadChoices(0, names, vals), 10);
  EXPECT_EQ(std::string(vals[0]), "#100000");
  EXPECT_EQ(std::string(names[0]), "#100000") << "without a name: the value";
  EXPECT_EQ(std::string(names[3]), "a name of twenty-f...");  // 24 characters: 18 and "..."
  EXPECT_EQ(std::string(names[8]), "black") << "room for two built-in colours";
  EXPECT_EQ(std::string(names[9]), "red");

  EXPECT_EQ(PVpadChoices(1, names, vals), 8);
  EXPECT_EQ(std::string(names[0]), "Black->White");
  ASSERT_EQ(PVpadChoices(2, names, vals), 1);
  EXPECT_EQ(std::string(vals[0]), "/tmp/back.ppm");

  // Read again: a removed resource goes from the list.
  XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
  XSync(d, False);
  ASSERT_EQ(PVpadChoices(0, names, vals), 9);
  EXPECT_EQ(std::string(names[8]), "50% gray");
  EXPECT_EQ(std::string(vals[8]), "gray50");
  EXPECT_EQ(PVpadChoices(2, names, vals), 0);
  XCloseDisplay(d);
}

}  // namespace
