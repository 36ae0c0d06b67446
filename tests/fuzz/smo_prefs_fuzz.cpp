// Fuzz target of the editor's preferences file: any bytes read as
// "SmartObject.info" into the settings record, and the colours it names
// merged into a stand-in of the display's sixteen custom colours (no
// display). Built with FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <cstdio>

#include "smo/editor/smoedit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  SmoPrefs p;
  SMOprefsInit(&p);
  SMOprefsText(&p, reinterpret_cast<const char *>(data), size);
  // The stand-in: what the display had, with the listed entries replaced.
  unsigned short custom[16][3] = {};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c)
      custom[i][c] = static_cast<unsigned short>(p.custom_set[i] ? p.custom[i][c] : i * 4096);
  unsigned sum = 0;
  for (auto &entry : custom) sum += entry[0] + entry[1] + entry[2];
  std::printf("outcome: grid %s x %s, snap %d show %d, display %d x %d, screen %d, colours %u\n",
              p.have_grid_width ? p.grid_width : "-", p.have_grid_height ? p.grid_height : "-", p.snap, p.show,
              p.virt_width, p.virt_height, p.have_screen, sum);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
