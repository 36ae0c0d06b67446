// Fuzz target of the picture tools' text parsers of outside input: the text
// form of a curve graph (read from settings) and the pad's colour text. The
// first byte chooses the parser; a graph text that reads must write back to
// a text that reads the same, and must give a sound function table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/image/pvtools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] & 1) {
    int r = -1, g = -1, b = -1;
    if (PVparsePadColor(text.c_str(), &r, &g, &b) && (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)) abort();
    return 0;
  }
  CurveGraphState s;
  memset(&s, 0, sizeof s);
  if (Str2Graf(&s, text.c_str()) != 0) return 0;
  char out[PV_GRAF_STRLEN];
  Graf2Str(&s, out);
  CurveGraphState again;
  memset(&again, 0, sizeof again);
  again.gammamode = s.gammamode;
  if (Str2Graf(&again, out) != 0) abort();
  if (!s.gammamode && (again.nhands != s.nhands || memcmp(again.hands, s.hands, sizeof(GrafPoint) * s.nhands))) abort();
  CurveGraph gr;
  memset(&gr, 0, sizeof gr);
  InitGraf(&gr);
  SetGrafState(&gr, &s);
  for (int i = 1; i < gr.nhands; ++i)
    if (gr.hands[i].x <= gr.hands[i - 1].x) abort();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
