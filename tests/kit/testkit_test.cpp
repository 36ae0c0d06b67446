// The test kit's reader of other processes' /proc entries: an entry whose
// process ends while it is read gives nothing, never an exception.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/testkit.h"

namespace {

pid_t sleeper() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

void end(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(ReadProc, AProcessThatEndsGivesNothing) {
  const pid_t pid = sleeper();
  const std::string dir = "/proc/" + std::to_string(pid);
  // Opened while the process lives, read after it has gone: the read fails
  // (a stream would throw here).
  const int fd = open((dir + "/cmdline").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  end(pid);
  EXPECT_EQ(testkit::read_fd(fd), "");
  close(fd);
  // Gone before the open.
  for (const char *entry : {"/cmdline", "/environ", "/stat"}) EXPECT_EQ(testkit::read_proc(dir + entry), "") << entry;
}

TEST(ReadProc, ALivingProcessIsReadWhole) {
  const pid_t pid = sleeper();
  const std::string stat = testkit::read_proc("/proc/" + std::to_string(pid) + "/stat");
  end(pid);
  EXPECT_EQ(stat.rfind(std::to_string(pid) + " (", 0), 0u) << stat;
  EXPECT_EQ(stat.back(), '\n');
  EXPECT_NE(testkit::read_proc("/proc/self/cmdline").find("kit_testkit_test"), std::string::npos);
}

}  // namespace
