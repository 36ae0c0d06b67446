// Fuzz target of the help module reader: the first line of the input is a
// topic request, the rest the text of every module file (so includes may
// lead in circles); the index is built, the topic searched and its list of
// additional topics made, and the topic is browsed by a reader whose steps
// (choose a row, which may not be there, or go back) come from the bytes of
// the input. Built with FUZZ_REPLAY it replays the files it is given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/help.h"

namespace {

// At most this many steps, then Exit.
constexpr int STEPS = 64;

struct ByteReader : HelpView {
  std::string steps;
  int waits = 0, level = -1, deepest = -1, closes = 0;
  std::size_t listed = 0;
  void show(const HelpTopic &, const std::vector<const HelpTopic *> &related, int lv) override {
    level = lv;
    deepest = std::max(deepest, lv);
    listed = related.size();
  }
  HelpStep wait() override {
    if (waits == STEPS || steps.empty()) return {HELP_EXIT, 0};
    const auto c = static_cast<unsigned char>(steps[static_cast<std::size_t>(waits++) % steps.size()]);
    if (c % 3 == 0) return {HELP_GO_BACK, 0};
    return {HELP_CHOSEN, static_cast<int>((c / 3) % (listed + 2))};
  }
  void close() override { ++closes; }
};

}  // namespace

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
  ByteReader reader;
  reader.steps = input;
  if (t) help_browse(lib, t, reader);
  std::printf("outcome: %s, %zu listed, message %d, deepest level %d, closed %d\n", t ? "found" : "not found",
              related.size(), listed ? 0 : message, reader.deepest, reader.closes);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
