// Benchmark: request and reply round trips per second over a private
// session bus, between two processes of the messaging layer (one handles a
// pattern, one sends waiting requests), beside python3-dbus making the same
// calls on the same bus (a python client of a python handler, and of the
// layer's handler), with the load average beside them; the bar: the layer
// no slower than python3-dbus. Needs a display (tests/support/with-xvfb.sh).
//   tooltalk_bench [calls]
#include <X11/Intrinsic.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "core/globals.h"
#include "lib/display.h"
#include "lib/tooltalk.h"
#include "lib/xutil.h"

namespace {

std::map<std::string, std::string> vars;
const char *get_var(const char *name) {
  auto it = vars.find(name ? name : "");
  return it == vars.end() ? nullptr : it->second.c_str();
}
const char *set_var(const char *name, const char *value, int length) {
  if (!name || name[0] != '@') return nullptr;
  vars[name] = std::string(value, static_cast<std::size_t>(length));
  // The handler answers with what came in, plus one.
  if (vars.count("@k")) vars["@r"] = std::to_string(std::atoi(vars["@k"].c_str()) + 1);
  return vars[name].c_str();
}

void open_display() {
  int argc = 1;
  char arg0[] = "tooltalk_bench";
  char *argv[] = {arg0, nullptr};
  CliNodeInfo *info = CVXopen("CORVANE", nullptr, &argc, argv);
  top_level = info->shell;
  CVset_main_shell(top_level);
  AppContext = AC = info->app;
  top_display = info->display;
}

const char *python_side = R"(
import dbus, dbus.service, dbus.mainloop.glib, sys, time, os
from gi.repository import GLib
if sys.argv[1] == 'serve':
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    class H(dbus.service.Object):
        @dbus.service.method('org.corvane.ToolTalk', in_signature='i', out_signature='i')
        def PyEcho(self, k):
            return k + 1
    name = dbus.service.BusName('org.corvane.ToolTalk.PyEcho', bus)
    H(bus, '/org/corvane/ToolTalk')
    print('ready', flush=True)
    GLib.MainLoop().run()
else:
    op, n = sys.argv[2], int(sys.argv[3])
    bus = dbus.SessionBus()
    obj = bus.get_object('org.corvane.ToolTalk.' + op, '/org/corvane/ToolTalk')
    call = obj.get_dbus_method(op, 'org.corvane.ToolTalk')
    call(dbus.Int32(0))
    t = time.monotonic()
    for k in range(n):
        assert call(dbus.Int32(k)) == k + 1
    print(n / (time.monotonic() - t))
)";

// A program started with its output to `out`, its errors thrown away.
pid_t spawn(const std::vector<std::string> &args, const std::string &out) { return benchkit::spawn(args, "", out); }

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool wait_for_text(const std::string &path, const std::string &text, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (slurp(path).find(text) != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  // Opening the toolkit's display ends the program when there is none:
  // find out before anything is made that would be left behind.
  if (Display *probe = XOpenDisplay(nullptr)) {
    XCloseDisplay(probe);
  } else {
    std::printf("cannot open the display (run it under tests/support/with-xvfb.sh)\n");
    return 1;
  }
  char dir_template[] = "/tmp/tooltalk_bench.XXXXXX";
  const std::string dir = mkdtemp(dir_template) ? dir_template : "/tmp";
  // The bus's and the peers' files go with the run, however it ends.
  struct RemoveDir {
    std::string path;
    ~RemoveDir() {
      std::error_code ignored;
      if (path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
  } remove_dir{dir};
  // A bus of the benchmark's own.
  const std::string bus_out = dir + "/bus";
  pid_t bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, bus_out);
  if (!wait_for_text(bus_out, "\n", 10)) {
    std::printf("no dbus-daemon\n");
    return 1;
  }
  std::string address = slurp(bus_out);
  address.resize(address.find('\n'));
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // The layer's handler, in a process of its own.
  pid_t handler = fork();
  if (handler == 0) {
    open_display();
    cvtt_start(AppContext, top_level, nullptr);
    if (const char *err = cvtt_register("Echo(in int @k, out int @r)", nullptr, get_var, set_var, 0)) {
      std::fprintf(stderr, "%s\n", err);
      _exit(1);
    }
    for (;;) XtAppProcessEvent(AppContext, XtIMAll);
  }
  const std::string script = dir + "/side.py";
  std::ofstream(script) << python_side;
  pid_t py_server = spawn({"/usr/bin/python3", script, "serve"}, dir + "/pyserve");
  if (!wait_for_text(dir + "/pyserve", "ready", 20)) std::printf("python handler did not start\n");
  usleep(300000);

  open_display();
  cvtt_start(AppContext, top_level, nullptr);
  // The first call also joins the session.
  cvtt_request("Echo(in int 0, out int @r)", 1, 1, get_var, set_var, 5000);
  // The machine may be busy with other work: each side is measured in
  // several rounds, the sides taking turns to go first, and the best round
  // of each counts.
  constexpr int ROUNDS = 5;
  int wrong = 0;
  double layer = 0, py_py = 0, py_layer = 0;
  auto layer_round = [&] {
    auto t = std::chrono::steady_clock::now();
    for (int k = 0; k < calls; ++k) {
      const std::string text = "Echo(in int " + std::to_string(k) + ", out int @r)";
      if (cvtt_request(text.c_str(), 1, 1, get_var, set_var, 5000) || std::atoi(vars["@r"].c_str()) != k + 1) ++wrong;
    }
    layer = std::max(layer, calls / std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
  };
  auto python_rounds = [&] {
    for (auto [op, best] : {std::pair<const char *, double *>{"PyEcho", &py_py}, {"Echo", &py_layer}}) {
      const std::string out = dir + "/py" + op;
      pid_t c = spawn({"/usr/bin/python3", script, "call", op, std::to_string(calls)}, out);
      waitpid(c, nullptr, 0);
      *best = std::max(*best, std::atof(slurp(out).c_str()));
    }
  };
  for (int round = 0; round < ROUNDS; ++round) {
    if (round % 2) {
      python_rounds();
      layer_round();
    } else {
      layer_round();
      python_rounds();
    }
  }
  cvtt_quit(1);

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("calls: %d a round, best of %d rounds (wrong answers: %d)\n", calls, ROUNDS, wrong);
  std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("layer -> layer handler:    %8.0f round trips/s\n", layer);
  std::printf("python -> python handler:  %8.0f round trips/s\n", py_py);
  std::printf("python -> layer handler:   %8.0f round trips/s\n", py_layer);
  const bool met = layer >= py_py;
  std::printf("bar: the layer no slower than python3-dbus (%.0f >= %.0f): %s\n", layer, py_py, met ? "met" : "MISSED");

  for (pid_t p : {handler, py_server, bus}) {
    kill(p, SIGTERM);
    waitpid(p, nullptr, 0);
  }
  return wrong == 0 && met ? 0 : 1;
}
