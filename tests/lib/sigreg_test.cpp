// The child-process registry: registered children's ends reach their
// callbacks from the program's own loop, others are only reaped, and the
// table's limits hold.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "lib/sigreg.h"

namespace {

std::vector<std::pair<int, int>> seen;   // (pid, value)

void record(int signal, int pid, int value) {
  EXPECT_EQ(signal, SIGCHLD);
  seen.emplace_back(pid, value);
}

pid_t child_exiting_after_ms(int ms) {
  pid_t pid = fork();
  if (pid == 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    _exit(0);
  }
  return pid;
}

// Pumps until `n` children were reaped or a second has passed.
int pump_until(int n) {
  int reaped = 0;
  for (int i = 0; i < 100 && reaped < n; ++i) {
    reaped += sigreg_pump();
    if (reaped < n) usleep(10000);
  }
  return reaped;
}

// Runs first in a fresh process: nothing is registered yet.
TEST(ChildRegistryDeathTest, UnregisterBeforeAnyRegistrationEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(unregister_signal(SIGCHLD, 1), testing::ExitedWithCode(1), "");
}

TEST(ChildRegistry, RefusalsStillSetTheRegistryUp) {
  EXPECT_EQ(register_signal(SIGCHLD, 0, record, 1), 0);
  EXPECT_GE(sigreg_fd(), 0);
  EXPECT_EQ(register_signal(SIGCHLD, 123, nullptr, 1), 0);
  EXPECT_EQ(register_signal(65, 123, record, 1), 0);
  EXPECT_EQ(unregister_signal(SIGCHLD, 999999), -1);
}

TEST(ChildRegistry, CallbacksOnlyForRegisteredChildren) {
  seen.clear();
  pid_t mine = child_exiting_after_ms(10);
  pid_t other = child_exiting_after_ms(10);
  ASSERT_EQ(register_signal(SIGCHLD, mine, record, 7), 1);
  EXPECT_EQ(pump_until(2), 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], std::make_pair(static_cast<int>(mine), 7));
  // Both are gone: nothing is left for anyone to reap.
  EXPECT_EQ(waitpid(other, nullptr, WNOHANG), -1);
  EXPECT_NE(unregister_signal(SIGCHLD, mine), -1);
  EXPECT_EQ(unregister_signal(SIGCHLD, mine), -1);
}

TEST(ChildRegistry, SeveralEndsInOneWakeUpAllReachTheirCallbacks) {
  seen.clear();
  std::vector<pid_t> pids;
  for (int i = 0; i < 5; ++i) {
    pids.push_back(child_exiting_after_ms(5));
    ASSERT_EQ(register_signal(SIGCHLD, pids.back(), record, i), 1);
  }
  usleep(200000);   // all have ended before anyone pumps
  EXPECT_EQ(pump_until(5), 5);
  EXPECT_EQ(seen.size(), 5u);
  for (pid_t p : pids) unregister_signal(SIGCHLD, p);
}

TEST(ChildRegistry, SixtyFiveRegistrationsDoNotFit) {
  for (int i = 0; i < SIGREG_ROWS; ++i) ASSERT_EQ(register_signal(SIGCHLD, 100000 + i, record, i), 1) << i;
  EXPECT_EQ(register_signal(SIGCHLD, 200000, record, 0), 0);
  for (int i = 0; i < SIGREG_ROWS; ++i) EXPECT_NE(unregister_signal(SIGCHLD, 100000 + i), -1);
  EXPECT_EQ(register_signal(SIGCHLD, 200000, record, 0), 1);
  unregister_signal(SIGCHLD, 200000);
}

// A program waiting in a loop of its own watches the wake-up descriptor.
TEST(ChildRegistry, TheWakeUpDescriptorIsReadableWhenAChildEnds) {
  int fd = sigreg_start();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fd, sigreg_fd());
  sigreg_pump();   // nothing left over from earlier cases
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  pid_t child = child_exiting_after_ms(5);
  int ready;
  // The signal itself may interrupt the wait.
  while ((ready = poll(&p, 1, 5000)) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(pump_until(1), 1);
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << "reaped";
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the pump empties the pipe";
}

// At the program's end every child nobody registered is ended and reaped:
// one that ends when asked, one deaf to the request, and one that a child
// left behind when it ended (the program adopts it). A registered child is
// its registrant's to end.
TEST(ChildRegistry, EndingTheChildrenLeavesOnlyRegisteredOnes) {
  ASSERT_EQ(sigreg_adopt_orphans(), 1);
  sigreg_pump();
  auto forever = [](bool deaf) {
    pid_t pid = fork();
    if (pid == 0) {
      if (deaf) signal(SIGTERM, SIG_IGN);
      for (;;) pause();
    }
    return pid;
  };
  const pid_t polite = forever(false), deaf = forever(true), owned = forever(false);
  // A child that starts a deaf child of its own and ends at once.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t parent = fork();
  if (parent == 0) {
    pid_t orphan = fork();
    if (orphan == 0) {
      signal(SIGTERM, SIG_IGN);
      for (;;) pause();
    }
    (void)!write(fds[1], &orphan, sizeof orphan);
    _exit(0);
  }
  pid_t orphan = 0;
  ASSERT_EQ(read(fds[0], &orphan, sizeof orphan), static_cast<ssize_t>(sizeof orphan));
  close(fds[0]);
  close(fds[1]);
  ASSERT_EQ(register_signal(SIGCHLD, owned, record, 1), 1);

  // The middle parent ends by itself and may be reaped before it is asked to
  // end: only the two that wait for ever and the orphan are sure to be counted.
  EXPECT_GE(sigreg_end_children(100), 3);
  for (pid_t pid : {polite, deaf, parent, orphan}) {
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << pid << " was reaped";
    EXPECT_EQ(kill(pid, 0), -1) << pid << " is gone";
  }
  EXPECT_EQ(kill(owned, 0), 0) << "the registered child is left";
  seen.clear();
  kill(owned, SIGKILL);
  EXPECT_EQ(pump_until(1), 1);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{owned, 1}}));
  unregister_signal(SIGCHLD, owned);
}

}  // namespace
