// Location properties of a run window under a window manager (Debian's mwm
// on the private Xvfb): reads give the frame's place and size, decoration
// included; a new place puts the frame there; a new size sizes the shell.
#include "tests/icons/rwharness.h"

#include <csignal>

#include "smo/winobj.h"

using rwh::Flow;
using rwh::run_flow;

namespace {

Flow &change(Flow &f, const std::string &name, const std::string &prop, const std::string &value) {
  return f.add(33, "change", {Flow::text("Object"), Flow::text(name), Flow::text(prop), Flow::text(value)});
}
Flow &get(Flow &f, const std::string &name, const std::string &prop, const std::string &var) {
  return f.add(34, "get", {Flow::text("Object"), Flow::text(name), Flow::text(prop), Flow::text(var)});
}

std::string var(const char *name) {
  char buf[256];
  VARTranslateVariable(buf, name, sizeof buf);
  return buf;
}

bool managed_screen(Display *d) {
  XWindowAttributes wa;
  XGetWindowAttributes(d, DefaultRootWindow(d), &wa);
  return (wa.all_event_masks & SubstructureRedirectMask) != 0;
}

struct WindowManager {
  pid_t pid = -1;
  WindowManager() {
    pid = fork();
    if (pid == 0) {
      const char *argv[] = {"/usr/bin/mwm", nullptr};
      execv(argv[0], const_cast<char **>(argv));
      _exit(127);
    }
  }
  ~WindowManager() {
    if (pid > 0) {
      // mwm does not leave on SIGTERM.
      kill(pid, SIGKILL);
      rwh::reap(pid);
    }
  }
};

TEST(WindowFrame, LocationsOfARunWindowAreItsFrames) {
  WindowManager wm;
  ASSERT_GT(wm.pid, 0);
  ASSERT_TRUE(rwh::pump_until([] { return managed_screen(top_display); }, 10000)) << "mwm did not start";
  Flow f;
  f.create("framed", "100,100,400,300");
  f.probe("settle");
  get(f, "framed", "Size", "@SIZE");
  get(f, "framed", "Rectangle", "@RECT");
  change(f, "framed", "Position", "200,150");
  f.probe("moved");
  get(f, "framed", "Position", "@POS");
  get(f, "framed", "Window ID", "@ID");
  change(f, "framed", "Size", "300,200");
  f.probe("sized");
  rwh::Geometry frame, frame_moved;
  Dimension shell_w = 0, shell_h = 0;
  Window area = 0;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    RunWindow &w = rwins[CURRENT_WINDOW];
    auto framed = [&] { return CV_GetMwmShell(w.dialog) != 0; };
    ASSERT_TRUE(rwh::pump_until(framed, 20000));
    rwh::pump(300);
    if (name == "settle") frame = rwh::xwininfo(CV_GetMwmShell(w.dialog));
    if (name == "moved") frame_moved = rwh::xwininfo(CV_GetMwmShell(w.dialog));
    if (name == "sized") {
      XtVaGetValues(XtParent(w.dialog), XmNwidth, &shell_w, XmNheight, &shell_h, nullptr);
      area = w.window;
    }
  };
  run_flow(f);
  ASSERT_GT(frame.width, 400);   // the decoration is part of the frame
  EXPECT_EQ(var("@SIZE"), std::to_string(frame.width) + "," + std::to_string(frame.height));
  EXPECT_EQ(var("@RECT"), std::to_string(frame.x) + "," + std::to_string(frame.y) + "," +
                              std::to_string(frame.width) + "," + std::to_string(frame.height));
  EXPECT_EQ(frame_moved.x, 200);
  EXPECT_EQ(frame_moved.y, 150);
  EXPECT_EQ(var("@POS"), "200,150");
  EXPECT_EQ(var("@ID"), std::to_string(area));
  // Setting the size sets the shell's, without the decoration.
  EXPECT_EQ(shell_w, 300);
  EXPECT_EQ(shell_h, 200);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
