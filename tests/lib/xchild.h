// Runs a test body in a child process of its own. Display records and the
// colour cells their connections hold last as long as the process, so each
// case that opens displays gets a process (and a colormap state) of its own.
// The child reports its own failures; the parent fails when the child did.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace xchild {

// The default visual's class and depth, asked over a connection of its own.
struct ScreenKind {
  int vclass = -1, depth = 0, entries = 0;
};
inline ScreenKind screen_kind() {
  ScreenKind k;
  if (Display *d = XOpenDisplay(nullptr)) {
    Visual *v = DefaultVisual(d, DefaultScreen(d));
    k.vclass = v->c_class;
    k.depth = DefaultDepth(d, DefaultScreen(d));
    k.entries = v->map_entries;
    XCloseDisplay(d);
  }
  return k;
}

template <class F> void run(F body) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with status " << status;
}

}  // namespace xchild
