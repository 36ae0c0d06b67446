// The program icon's wait inside a running presentation: while EXEC/W
// waits for its program, the run window goes on answering the display, and
// the user's escape ends a wait for a program that never ends. And
// the module's small services that need the run time's words and windows.
#include "tests/icons/drawkit.h"

#include <signal.h>
#include <sys/stat.h>

#include <memory>

#include "core/mem.h"
#include "core/program.h"
#include "core/runstate.h"
#include "icons/menuinput.h"
#include "lib/words.h"

namespace {

constexpr int T_PROGRAM = 90;

std::string script(const std::string &name, const std::string &body) {
  std::string path = rwh::tmp().file(name);
  testkit::write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// While EXEC/W waits, the window is scribbled over, covered and uncovered
// (from time-outs that fire inside the wait): the wait's own event loop
// must repaint it from the backing pixmap before the program ends.
TEST(ProgramIcon, RunWindowAnswersExposuresWhileWaiting) {
  struct Look {
    std::string waiting, done;
    int step = 0;
    bool still_waiting = false;
    std::vector<unsigned long> window, pixmap;
  } look;
  look.waiting = rwh::tmp().file("waiting");
  look.done = rwh::tmp().file("looked");
  std::string waiter = script("waiter.sh", "touch " + look.waiting + "\ni=0\nwhile [ ! -e " + look.done +
                                               " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
  static Look *current = nullptr;
  current = &look;
  struct Step {
    static void run(XtPointer, XtIntervalId *) {
      Look &l = *current;
      if (l.step == 0) {
        if (!testkit::file_exists(l.waiting)) {
          XtAppAddTimeOut(AppContext, 50, run, nullptr);
          return;
        }
        RunWindow &rw = rwins[CURRENT_WINDOW];
        GC gc = XCreateGC(rw.display, rw.window, 0, nullptr);
        XSetForeground(rw.display, gc, cv__find_color(rw.display, "LIME"));
        XFillRectangle(rw.display, rw.window, gc, 0, 0, drawkit::W, drawkit::H);
        XFreeGC(rw.display, gc);
        rwh::cover_and_uncover(CURRENT_WINDOW);
        l.step = 1;
        XtAppAddTimeOut(AppContext, 500, run, nullptr);
        return;
      }
      RunWindow &rw = rwins[CURRENT_WINDOW];
      l.window = drawkit::pixels(rw.display, rw.window);
      l.pixmap = drawkit::pixels(rw.display, rw.pixmap);
      l.still_waiting = !testkit::file_exists(l.done);
      testkit::write_file(l.done, "");
      l.step = 2;
    }
  };
  XtAppAddTimeOut(AppContext, 50, Step::run, nullptr);
  rwh::Flow f;
  f.create("w", "0,0,300,200", "Title", "", "WHITE");
  f.add(104, "colour", {rwh::Flow::text("RED"), rwh::Flow::text("BLUE")});
  f.add(98, "box", {rwh::Flow::text("50,60,100,80"), rwh::Flow::text(""), rwh::Flow::text("0"), "slot id=146"});
  f.add(T_PROGRAM, "EXEC/W", {rwh::Flow::text(waiter)});
  rwh::run_flow(f);
  current = nullptr;
  ASSERT_EQ(look.step, 2) << "the time-outs did not run inside the wait";
  EXPECT_TRUE(look.still_waiting);
  ASSERT_FALSE(look.pixmap.empty());
  EXPECT_EQ(drawkit::compare(look.window, look.pixmap), "") << "the window after the exposure";
  // The pixmap holds the box: the window did not merely stay as it was.
  EXPECT_NE(look.pixmap[static_cast<std::size_t>(100 * drawkit::W + 100)], look.pixmap[0]);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
}

// A program waited for that never ends (it stopped itself, as Control+Z
// stops one), started directly and through the command interpreter: the
// user's escape ends the wait and the run, and the program ends with the
// run. A guard of the test's own kills the program when the escape did not
// end the wait, so that the wait ends instead of never.
TEST(ProgramIcon, TheEscapeEndsTheWaitForAProgramThatNeverEnds) {
  for (const char *road : {"EXEC/W", "shell"}) {
    SCOPED_TRACE(road);
    const std::string tag = road[0] == 'E' ? "exec" : "shell";
    const std::string pid_file = rwh::tmp().file("stopped_" + tag + ".pid");
    const std::string stopper = script("stopper_" + tag + ".sh", "echo $$ > " + pid_file + "\nkill -STOP $$\n");
    const auto stopped = [pid_file] { return std::atoi(testkit::read_file(pid_file).c_str()); };
    pid_t typist = -1;
    std::unique_ptr<runkit::Guard> guard;
    rwh::probe() = [&](const std::string &name, IcoPacket *) {
      if (name != "type") return;
      rwh::point_into_window();
      typist = rwh::escape_later("1");
      guard = std::make_unique<runkit::Guard>(60, [stopped] {
        if (const int pid = stopped(); pid > 0) kill(pid, SIGKILL);
      });
    };
    rwh::Flow f;
    f.create("w", "100,100,300,200").probe("type");
    f.add(T_PROGRAM, road, {rwh::Flow::text(stopper)});
    rwh::run_flow(f.probe("after"));
    rwh::reap(typist);
    EXPECT_FALSE(guard && guard->end()) << "the escape did not end the wait";
    EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"type"}) << "the run ends at the escape";
    const int pid = stopped();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(runkit::gone(pid)) << "the program outlived the run";
    kill(pid, SIGKILL);
    EXPECT_EQ(RUNprograms_started, 0);
  }
}

TEST(ProgramServices, WordTextsLastIconsAndTheCourseTitle) {
  char label[64];
  LIB_IDToString(6300, label);
  ASSERT_STRNE(label, "");
  EXPECT_STREQ(IDToString(6300), label);
  EXPECT_STREQ(IDToString(9999), "");

  // The last icon of a chain, of a single icon, and of a chain that loops.
  IcoHandle a = ICOnew_packet(0), b = ICOnew_packet(0), c = ICOnew_packet(0);
  for (IcoHandle h : {a, b, c}) ICOpacket(h)->next = ICO_NONE;
  EXPECT_EQ(CVMget_last(a), a);
  ICOpacket(a)->next = b;
  ICOpacket(b)->next = c;
  EXPECT_EQ(CVMget_last(a), c);
  EXPECT_EQ(CVMget_last(b), c);
  ICOpacket(c)->next = a;
  EXPECT_EQ(CVMget_last(a), c);
  EXPECT_EQ(CVMget_last(ICO_NONE), ICO_NONE);
  for (IcoHandle h : {a, b, c}) MEMpfree_packet(h);
  set_current_course();   // nothing to show: there is no authoring window
}

// A hot key is the current window's last key when it is one of the running
// menu's labels, in any case.
TEST(ProgramServices, HotKeyIsALabelOfTheRunningMenu) {
  rwh::Flow f;
  f.probe("window");
  struct Case {
    bool labels;
    int key;
    int hot;
  } cases[] = {{true, 'q', 1}, {true, 'Q', 1}, {true, 'x', 0}, {false, 'q', 0}};
  for (const Case &c : cases) {
    int got = -1;
    rwh::probe() = [&](const std::string &, IcoPacket *) {
      RunWindow *w = RUNcurrent_window();
      ASSERT_NE(w, nullptr);
      const int kept = bLabelsDefined;
      const CvKey kept_label = ipLabelsArray[0];
      bLabelsDefined = c.labels;
      ipLabelsArray[0] = {'Q', 0};
      w->last_key = c.key;
      got = INPhot_key();
      bLabelsDefined = kept;
      ipLabelsArray[0] = kept_label;
    };
    rwh::run_flow(f, 0x01);
    EXPECT_EQ(got, c.hot) << static_cast<char>(c.key) << " labels " << c.labels;
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
