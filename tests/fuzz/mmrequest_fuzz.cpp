// Fuzz target of request handling in the media server and its drivers: any
// bytes, cut into reads at the sizes the first byte picks, framed as the
// server frames a connection, each message stripped of its client id and
// run through the driver library as the server runs its own verbs (no
// numbers on replies) and as a driver runs a device's verbs (caller numbers,
// the busy and init rules, completions), with the options of the drivers'
// commands read from the words. Replies go to /dev/null. Built with
// FUZZ_REPLAY it replays the files it is given.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/mmproto.h"
#include "media/mmdriver.h"
#include "media/mmforms.h"

namespace {

int handled = 0;

int verb(char **words) {
  // Every handler sees a null-ended word list beginning with two words.
  int n = 0;
  while (words[n]) ++n;
  if (n > 20) std::abort();
  MMOptions o = mm_options(words, 2);
  if (o.positional > n) std::abort();
  long value;
  unsigned long u;
  for (int i = 2; words[i]; ++i) {
    mm_number(words[i], &value);
    mm_unsigned(words[i], &u);
  }
  ++handled;
  // Some verbs answer, some leave the driver busy, as real ones do.
  if (words[1][0] == 'p') return WriteParent("fuzz", "playasync", "3", "%s %lu", words[0], o.object);
  if (words[1][0] == 'w') return 0;
  return WriteParent("fuzz", nullptr, "0", "%s", words[n - 1]);
}

MMCommandRow server_verbs[] = {{"source", verb}, {"binary", verb}, {"init", verb},
                               {"term", verb},   {"stop", verb},   {"", nullptr}};
MMCommandRow device_verbs[] = {{"init", verb},      {"playasync", verb}, {"CdPlay", verb},
                               {"wait", verb},      {"term", verb},      {"seek", nullptr},
                               {"playtowait", verb}, {"", nullptr}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (size == 0) return 0;
  std::size_t chunk = 1 + data[0] % 64;
  MMFramer framer;
  mm_driver_reset_state();
  SetParent_fd(sink);
  for (std::size_t at = 1; at < size; at += chunk) {
    std::size_t n = std::min(chunk, size - at);
    framer.feed(reinterpret_cast<const char *>(data + at), n, [](std::string &message) {
      if (message.size() > MM_TEXT_MAX || message.find('\0') != std::string::npos) std::abort();
      std::string server = message;
      int id = stripMMhandle(server);
      if (id < -1) std::abort();
      caller_id = -2;
      ExecCmd("avhost", server.c_str(), server_verbs, sizeof server_verbs / sizeof server_verbs[0]);
      caller_id = -1;
      ExecCmd("driver", message.c_str(), device_verbs, sizeof device_verbs / sizeof device_verbs[0]);
      // Whatever reply the driver makes reads by the client's rule.
      MMReply r = mm_read_reply(message);
      if (r.ok != (r.code == "0")) std::abort();
      mm_is_completion(message, nullptr, nullptr);
    });
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
