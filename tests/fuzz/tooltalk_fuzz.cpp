// Fuzz target of the request and pattern texts of the messaging layer: any
// text parsed as the ToolTalk icon hands it over (modifiers, operation,
// arguments). Built with FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/tooltalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(std::char_traits<char>::length(text.c_str()));
  CvttParsed p;
  const char *err = cvtt_parse(text.c_str(), &p);
  std::size_t values = 0;
  for (const CvttArg &a : p.args) values += a.value.size() + a.type.size();
  std::printf("outcome: %s, %zu arguments, %zu bytes of values\n", err ? "refused" : "parsed", p.args.size(), values);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
