// The README's example session of the media tester, run as written: its
// shell lines in a directory of the test's own (with "build" leading to this
// build's files), its command file through avprobe with the real server and
// drivers, the printed lines compared with the README's, the video window
// beside the command box, and the tester ended by typing BYE into its
// command box, after which nothing of it is left running. With
// AVPROBE_README_WM=mwm the session runs under a window manager, which puts
// the command box where it likes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runkit.h"
#include "tests/support/testkit.h"
#include "tests/support/wmkit.h"

namespace {

// A guard against a hang, not a measure: a busy machine may be slow.
constexpr int GUARD_S = 120;

struct Step {
  std::string command;              // after "$ "
  std::vector<std::string> shown;   // the lines the README shows after it
};

// The indented lines of the example session in the media server's section.
std::vector<Step> readme_session() {
  const std::string readme = testkit::read_file(testkit::env("RUNSHOW_SOURCE_DIR") + "/README.md");
  const std::size_t section = readme.find("### The media server and its tools");
  std::vector<Step> steps;
  if (section == std::string::npos) return steps;
  std::istringstream lines(readme.substr(section, readme.find("\n## ", section) - section));
  std::string line;
  bool in_session = false;
  while (std::getline(lines, line)) {
    if (line.rfind("    $ ", 0) == 0) {
      in_session = true;
      steps.push_back({line.substr(6), {}});
    } else if (in_session && line.rfind("    ", 0) == 0) {
      steps.back().shown.push_back(line.substr(4));
    } else if (in_session) {
      break;
    }
  }
  return steps;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  return out;
}

int line_count(const std::string &text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Whether a process of the group still runs (an ended one not yet reaped
// does not count).
bool group_runs(pid_t group) {
  DIR *proc = opendir("/proc");
  if (!proc) return false;
  bool runs = false;
  while (dirent *e = readdir(proc)) {
    const std::string stat = testkit::read_proc(std::string("/proc/") + e->d_name + "/stat");
    const std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group &&
        state != 'Z')
      runs = true;
  }
  closedir(proc);
  return runs;
}

std::string xdotool(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testkit::run(argv, "", {}, 30).out;
}

struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// A window's place on the screen, as xdotool tells it.
Area area_of(const std::string &window) {
  const std::string text = xdotool({"getwindowgeometry", window});
  Area a;
  const std::size_t at = text.find("Position: "), size = text.find("Geometry: ");
  if (at == std::string::npos || size == std::string::npos ||
      std::sscanf(text.c_str() + at, "Position: %d,%d", &a.x, &a.y) != 2 ||
      std::sscanf(text.c_str() + size, "Geometry: %dx%d", &a.w, &a.h) != 2)
    return Area{};
  return a;
}

TEST(AvprobeReadme, TheExampleSessionRunsAsWritten) {
  const std::vector<Step> steps = readme_session();
  ASSERT_GE(steps.size(), 3u) << "no example session in the README's media section";
  std::unique_ptr<wmkit::WindowManager> wm;
  std::unique_ptr<Display, int (*)(Display *)> desktop(nullptr, XCloseDisplay);
  if (testkit::env("AVPROBE_README_WM") == "mwm") {
    wm = std::make_unique<wmkit::WindowManager>();
    ASSERT_TRUE(wm->running()) << "mwm did not start";
    // A desktop with windows open already: the manager places the next
    // ones down and to the right of them, not where they asked to go.
    desktop.reset(XOpenDisplay(nullptr));
    ASSERT_TRUE(desktop);
    for (int i = 0; i < 4; ++i) {
      Window w = XCreateSimpleWindow(desktop.get(), DefaultRootWindow(desktop.get()), 0, 0, 200, 100, 0, 0, 0);
      XStoreName(desktop.get(), w, ("open before " + std::to_string(i)).c_str());
      XMapWindow(desktop.get(), w);
      XSync(desktop.get(), False);
      ASSERT_FALSE(xdotool({"search", "--sync", "--onlyvisible", "--name", "^open before " + std::to_string(i) + "$"})
                       .empty());
    }
  }
  testkit::TempDir dir;
  char build[PATH_MAX];
  ASSERT_NE(realpath((testkit::env("RUNSHOW_RUNTIME_DIR") + "/..").c_str(), build), nullptr);
  // "build" holds links to this build's entries, so that what the session
  // writes under build/ stays the test's own (the variants run at once).
  ASSERT_EQ(mkdir(dir.file("build").c_str(), 0700), 0);
  if (DIR *entries = opendir(build)) {
    while (dirent *e = readdir(entries)) {
      const std::string name = e->d_name;
      // A try/ left by a session run by hand is not the test's.
      if (name == "." || name == ".." || name == "try") continue;
      ASSERT_EQ(symlink((std::string(build) + "/" + name).c_str(), dir.file("build/" + name).c_str()), 0) << name;
    }
    closedir(entries);
  }
  // The test's own server port, so that tests running meanwhile never meet.
  const std::string port = "AVHOST_PORT=" + std::to_string(testkit::free_port());

  bool ran = false;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.command);
    // "cat > NAME <<'EOF'": the lines up to EOF are the file's.
    if (step.command.rfind("cat > ", 0) == 0) {
      const std::size_t here = step.command.find(" <<'EOF'");
      ASSERT_NE(here, std::string::npos);
      ASSERT_FALSE(step.shown.empty());
      ASSERT_EQ(step.shown.back(), "EOF");
      const std::vector<std::string> body(step.shown.begin(), step.shown.end() - 1);
      testkit::write_file(dir.file(step.command.substr(6, here - 6)), joined(body));
      continue;
    }
    if (step.command.find("avprobe") == std::string::npos) {
      const testkit::RunResult r = testkit::run({"/bin/sh", "-c", step.command}, dir.path(), {port}, GUARD_S);
      ASSERT_EQ(r.status, 0) << r.err;
      continue;
    }
    // The tester stays open after its file: it runs on while the test
    // waits for the lines, then is ended as the README says.
    const std::string out = dir.file("avprobe.out"), err = dir.file("avprobe.err");
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(o, 1);
      dup2(e, 2);
      putenv(const_cast<char *>(port.c_str()));
      execl("/bin/sh", "sh", "-c", step.command.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Whatever happens, nothing of the session outlives the test.
    runkit::Child tester(pid, true);
    const int want = line_count(joined(step.shown));
    runkit::wait_until([&] { return line_count(testkit::read_file(out)) >= want; }, GUARD_S, 100);
    EXPECT_EQ(testkit::read_file(out), joined(step.shown)) << testkit::read_file(err);

    // The video window leaves the command box free.
    const std::string box = xdotool({"search", "--sync", "--name", "^AV Probe$"});
    ASSERT_FALSE(box.empty());
    const std::string window = box.substr(0, box.find('\n'));
    const std::string video = xdotool({"search", "--sync", "--name", "^Video test window$"});
    ASSERT_FALSE(video.empty());
    const Area a = area_of(window), v = area_of(video.substr(0, video.find('\n')));
    ASSERT_GT(a.w * a.h, 0);
    ASSERT_GT(v.w * v.h, 0);
    EXPECT_TRUE(a.x + a.w <= v.x || v.x + v.w <= a.x || a.y + a.h <= v.y || v.y + v.h <= a.y)
        << "the video window (" << v.x << "," << v.y << " " << v.w << "x" << v.h << ") covers the command box ("
        << a.x << "," << a.y << " " << a.w << "x" << a.h << ")";

    // BYE typed into the command box ends the tester and its server.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"mousemove", "--window", window, "200", "178", "click", "1"});
    xdotool({"type", "--delay", "50", "BYE"});
    xdotool({"key", "Return"});
    EXPECT_EQ(tester.wait(GUARD_S), 0) << "the tester did not end on BYE";
    EXPECT_TRUE(runkit::wait_until([&] { return !group_runs(pid); }, GUARD_S, 100))
        << "a process of the tester (its server, a driver) is still running";
    ran = true;
  }
  EXPECT_TRUE(ran) << "the session runs no avprobe";
}

}  // namespace
