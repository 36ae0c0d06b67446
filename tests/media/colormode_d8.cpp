// The media server and CV_COLOR_MODE on an 8-bit PseudoColor screen: runshow
// takes its cube of 125 cells, and the server it starts (which shows no
// pictures) takes none for the mode it inherits, so it neither reports a
// cube it could not have nor holds cells the programs that draw need.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/qdwriter.h"
#include "tests/support/runkit.h"
#include "tests/support/runtree.h"
#include "tests/support/testkit.h"

namespace {

// Takes private cells of the default colormap until only `leave` are free
// (or none are to be had); they are given back with the connection.
int hold_all_but(Display *d, int leave) {
  Colormap cmap = DefaultColormap(d, DefaultScreen(d));
  std::vector<unsigned long> held;
  for (;;) {
    unsigned long p;
    if (!XAllocColorCells(d, cmap, False, nullptr, 0, &p, 1)) break;
    held.push_back(p);
  }
  const int free_cells = static_cast<int>(held.size());
  const int keep = free_cells > leave ? free_cells - leave : 0;
  if (keep < free_cells) XFreeColors(d, cmap, held.data() + keep, free_cells - keep, 0);
  XSync(d, False);
  return free_cells;
}

int lines_equal(const std::string &text, const std::string &line) {
  std::istringstream in(text);
  int n = 0;
  for (std::string l; std::getline(in, l);) n += l == line;
  return n;
}

}  // namespace

TEST(ColorMode, TheServerRunshowStartsTakesNoCube) {
  std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
  ASSERT_TRUE(display);
  Visual *visual = DefaultVisual(display.get(), DefaultScreen(display.get()));
  ASSERT_EQ(visual->c_class, PseudoColor);
  ASSERT_EQ(visual->map_entries, 256);
  // Room for runshow's cube and the few cells its toolkit takes, not for a
  // second cube: a server that asked for one would be refused.
  ASSERT_GT(hold_all_but(display.get(), 160), 160);

  testkit::TempDir dir;
  const std::string rt = testkit::own_runtime_tree(dir);
  // The sound driver: a stand-in that says it was started.
  const std::string aurix = rt + "/bin/aurix";
  testkit::write_file(aurix, "#!/bin/sh\n: > '" + dir.file("aurix-started") + "'\nexec '" +
                                 testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin/avpoke' \"$@\"\n");
  ASSERT_EQ(chmod(aurix.c_str(), 0700), 0);
  testkit::write_file(dir.file("a.qd"), qdw::write(qdw::parse("icon type=6 name=\"first\" next=none\n")));

  // MMAUDIO has runshow start its server and the sound device at start-up.
  const testkit::RunResult r =
      testkit::run({testkit::env("RUNSHOW_BIN"), dir.file("a.qd")}, dir.path(),
                   {"BRV_PATHFILE=" + rt + "/corvano.pth", "CV_COLOR_MODE=STATIC125", "MMAUDIO=1",
                    "AVHOST_PORT=" + std::to_string(testkit::free_port())},
                   120);
  ASSERT_FALSE(r.timed_out) << r.err;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(testkit::file_exists(dir.file("aurix-started"))) << "the server did not start its driver\n" << r.err;
  // runshow's cube: its one line of success, and no failure of anyone's.
  EXPECT_EQ(lines_equal(r.err, "."), 1) << r.err;
  EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("CV_COLOR_MODE"), std::string::npos) << r.err;
}
