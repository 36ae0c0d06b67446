// Fuzz target of the colour texts: standard names, "r,g,b" numbers and
// colour names looked up, validated (in place) and turned into colours, on
// a 256-entry PseudoColor colormap kept in memory. Built with FUZZ_REPLAY
// it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/namedcolor.h"
#include "tests/lib/fakecmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static fakecmap::Map &map = fakecmap::new_map(PseudoColor, 256);
  static CliNodeInfo *info = fakecmap::open(map, 8);
  Display *d = info->display;
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(std::char_traits<char>::length(text.c_str()));
  XColor std_color{};
  const int named = CLILookupSTDColorName(d, text.c_str(), &std_color);
  const XColor *looked = CLILookupColor(d, text.c_str());
  const XColor back = StrToColor(d, text.c_str());
  std::vector<char> edit(text.begin(), text.end());
  edit.push_back('\0');
  const int valid = ValidateRGB(d, edit.data());
  std::printf("outcome: named %d, looked up %d, valid %d, %s\n", named, looked != nullptr, valid, ColorToStr(back));
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
