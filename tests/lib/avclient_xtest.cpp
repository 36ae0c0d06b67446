// The media client against a scripted server of the test's own on a
// loopback port: a completion that arrives while a command waits goes to
// its callback and the wait goes on to the reply; a server that goes away
// during a wait fails the command instead of leaving it waiting.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/globals.h"
#include "lib/avclient.h"
#include "lib/mmproto.h"
#include "lib/xutil.h"
#include "tests/media/mmkit.h"
#include "tests/support/rtshell.h"
#include "tests/support/xtimers.h"

namespace {

// Serves one client: answers "<device> 0" to every command; a playasync is
// preceded by its completion (sent in a write of its own, a moment before);
// "Audio vanish" ends the server without a reply.
void serve(int listener) {
  const int c = accept(listener, nullptr, nullptr);
  MMFramer framer;
  char buf[2048];
  ssize_t n;
  while ((n = read(c, buf, sizeof buf)) > 0) {
    framer.feed(buf, static_cast<std::size_t>(n), [&](std::string &m) {
      std::string text = m;
      stripMMhandle(text);
      const std::string device = text.substr(0, text.find(' '));
      if (text == "Audio vanish") _exit(0);
      if (text.rfind("Audio playasync ", 0) == 0) {
        const std::string handle = text.substr(text.rfind(' ') + 1);
        mm_write_message(c, "playasync 3 - Audio " + handle);
        usleep(200000);
      }
      mm_write_message(c, device + " 0");
    });
  }
  _exit(0);
}

std::vector<int> &completed() {
  static std::vector<int> v;
  return v;
}
void on_complete(int handle) { completed().push_back(handle); }

TEST(AvClient, CompletionsDuringAWaitAndAServerThatGoes) {
  ASSERT_TRUE(rtshell::open("avclient_xtest"));

  const int port = mmtest::free_port();
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  const pid_t server = fork();
  if (server == 0) {
    // Under the media server's name: the client takes a program of another
    // name on the standard port for something else that listens there.
    prctl(PR_SET_NAME, "avhost");
    serve(listener);
  }
  close(listener);
  setenv("AVHOST_PORT", std::to_string(port).c_str(), 1);
  setenv("AVHOST", "127.0.0.1", 1);

  testkit::TempDir dir;
  call_avhost_init(top_display, dir.file("system").c_str());
  ASSERT_EQ(register_complete_cb(top_display, 42, "Audio", on_complete), 1);
  char reply[1280] = "";
  EXPECT_EQ(call_avhost(top_display, "Audio playasync tone.wav 0 0 -loop 1 -object 42", reply, sizeof reply), 1)
      << reply;
  EXPECT_EQ(completed(), std::vector<int>({42})) << "handed to its callback, not taken as the reply";

  // The server's going ends the wait: no time-out of it does.
  xtimers::forget();
  std::strcpy(reply, "");
  EXPECT_EQ(call_avhost(top_display, "Audio vanish", reply, sizeof reply), 0);
  EXPECT_STRNE(reply, "");
  for (const xtimers::Timer &t : xtimers::asked()) EXPECT_FALSE(t.fired) << t.interval << " ms";
  waitpid(server, nullptr, 0);
}

}  // namespace
