// Nothing a run started outlives the program: the media server (started
// at start-up here, with a driver that ignores the request to end and
// lingers after the server has gone) and a program icon's program that
// left a process of its own running. When the program's own end has been
// waited for, no process of its process group is left.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/qdwriter.h"
#include "tests/support/runtree.h"
#include "tests/support/testkit.h"

namespace {

using testkit::TempDir;

std::string script(const std::string &path, const std::string &body) {
  testkit::write_file(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// The processes of a process group, each as "pid command".
std::vector<std::string> group_members(pid_t group) {
  std::vector<std::string> out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string stat = testkit::read_proc("/proc/" + std::string(e->d_name) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0, pgrp = 0;
    if (!(fields >> state >> ppid >> pgrp) || pgrp != group) continue;
    std::string cmd = testkit::read_proc("/proc/" + std::string(e->d_name) + "/cmdline");
    for (char &c : cmd)
      if (c == '\0') c = ' ';
    out.push_back(std::to_string(pid) + " (" + state + ") " + cmd);
  }
  closedir(d);
  return out;
}

// A run-time tree of the test's own (testkit::own_runtime_tree) with
// `driver` as the sound driver. Its path file.
std::string own_tree(const TempDir &dir, const std::string &driver) {
  const std::string root = testkit::own_runtime_tree(dir);
  script(root + "/bin/aurix", driver);
  return root + "/corvano.pth";
}

std::string slot(const std::string &text) { return "slot text=\"" + text + "\"\n"; }

TEST(ProgramEnd, NoProcessOfTheRunOutlivesTheProgram) {
  TempDir dir;
  const std::string avpoke = testkit::env("RUNSHOW_RUNTIME_DIR") + "/bin/avpoke";
  // The sound driver: answers as a driver does, and when the server has
  // gone lingers on, deaf to the request to end.
  const std::string driver_pid = dir.file("driver.pid");
  const std::string pathfile =
      own_tree(dir, "trap '' TERM\necho $$ > " + driver_pid + "\n" + avpoke + " \"$@\"\nexec sleep 600\n");
  // The program icon's program leaves a process of its own behind when it
  // is killed at the end of the run.
  const std::string left_pid = dir.file("left.pid");
  const std::string spawner =
      script(dir.file("spawner.sh"), "sleep 600 &\necho $! > " + left_pid + ".new\nmv " + left_pid + ".new " +
                                         left_pid + "\nexec sleep 600\n");
  const std::string waiter =
      script(dir.file("waiter.sh"), "i=0\nwhile [ ! -s " + left_pid + " ] && [ $i -lt 1200 ]; do sleep 0.05; "
                                    "i=$((i+1)); done\n");
  const std::string course = dir.file("children.qd");
  testkit::write_file(course, qdw::write(qdw::parse("icon type=90 name=\"EXEC\" next=2\n" + slot(spawner) +
                                                    "icon type=90 name=\"EXEC/W\" next=none\n" + slot(waiter))));
  const std::string log = dir.file("runshow.log");
  const int port = testkit::free_port();

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    setenv("BRV_PATHFILE", pathfile.c_str(), 1);
    setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
    setenv("MMAUDIO", "1", 1);   // the sound device is prepared at start-up
    unsetenv("AVHOST");
    if (std::freopen(log.c_str(), "w", stdout) && std::freopen(log.c_str(), "a", stderr)) {
      const std::string bin = testkit::env("RUNSHOW_BIN");
      execl(bin.c_str(), bin.c_str(), course.c_str(), static_cast<char *>(nullptr));
    }
    _exit(127);
  }
  setpgid(pid, pid);   // whichever of the two runs first
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  const std::vector<std::string> left = group_members(pid);
  kill(-pid, SIGKILL);   // leaves nothing behind when the test fails

  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << testkit::read_file(log);
  EXPECT_EQ(left, std::vector<std::string>{});
  // What there was to end: the driver was started and answered, the
  // program left its process.
  const std::string printed = testkit::read_file(log);
  EXPECT_NE(printed.find("received: "), std::string::npos) << printed;
  EXPECT_TRUE(testkit::file_exists(driver_pid));
  EXPECT_TRUE(testkit::file_exists(left_pid));
}

}  // namespace
