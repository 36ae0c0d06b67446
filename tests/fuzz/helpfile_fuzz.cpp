// Fuzz target of the help module reader: the first line of the input is a
// topic request, the rest the text of every module file (so includes may
// lead in circles); the index is built, the topic searched and its list of
// additional topics made. Built with FUZZ_REPLAY it replays the files it is
// given.
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/help.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string request = input.substr(0, eol);
  const std::string text = eol == std::string::npos ? std::string() : input.substr(eol + 1);
  HelpLibrary lib([&text](const std::string &, std::string &out) {
    out = text;
    return true;
  });
  const HelpTopic *t = lib.find(help_split_request(request.c_str()));
  std::vector<const HelpTopic *> related;
  int message = 0;
  const bool listed = t && lib.related(t, related, &message);
  std::printf("outcome: %s, %zu listed, message %d\n", t ? "found" : "not found", related.size(), listed ? 0 : message);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
