// Fuzz target of the media client's reply reader: any bytes, in reads of at
// most 1,024 bytes as the client reads its socket, framed into messages;
// each read by the reply rule (head, code, text) and checked for being a
// completion. The code must be digits, success exactly code "0", and the
// parts must come from the message. Built with FUZZ_REPLAY it replays the
// files it is given.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/mmproto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t chunk = 1 + (data[0] * 4) % 1024;
  MMFramer framer(1023);
  for (std::size_t at = 1; at < size; at += chunk) {
    std::size_t n = std::min(chunk, size - at);
    framer.feed(reinterpret_cast<const char *>(data + at), n, [](std::string &m) {
      MMReply r = mm_read_reply(m);
      for (char c : r.code)
        if (!std::isdigit(static_cast<unsigned char>(c))) std::abort();
      if (r.ok != (r.code == "0")) std::abort();
      if (r.head.size() + r.code.size() + r.text.size() > m.size()) std::abort();
      std::string failure = mm_failure_text(r);
      std::string device;
      unsigned long handle = 0;
      if (mm_is_completion(m, &device, &handle) && (device.empty() || m.find(device) == std::string::npos))
        std::abort();
      std::string copy = m;
      stripMMhandle(copy);
      if (copy.size() > m.size()) std::abort();
    });
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
