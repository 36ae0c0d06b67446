// Fuzz target of the viewer's text windows and colour-editor settings: any
// bytes as a text viewer's text (line scan, every text row and dump row at
// scrolled offsets), and as the colour editor's preset resource values.
// The first byte chooses; rows must stay within their width.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/Pv/viewer/pvcedit.h"
#include "lib/Pv/viewer/pvtext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    TextViewWindow tv{};
    tv.textData = text.data();
    tv.textLength = static_cast<long>(text.size());
    if (!PVscanText(&tv)) return 0;
    const int lines = PVtextLines(&tv);
    if (lines < 0 || lines > tv.lineStartCount) abort();
    const int ncols = 1 + (data[0] >> 1) % 90, skip = (data[0] >> 3) * 3;
    std::vector<char> row(static_cast<size_t>(ncols) + 1);
    for (int i = -1; i <= tv.lineStartCount && i < 200; ++i) {
      PVtextRow(&tv, i, skip, ncols, row.data());
      if (strlen(row.data()) != static_cast<size_t>(ncols)) abort();
    }
    for (int i = -1; i <= tv.hexRows && i < 200; ++i) {
      PVdumpRow(&tv, i, skip % 80, ncols, row.data());
      if (strlen(row.data()) != static_cast<size_t>(ncols)) abort();
    }
    // The mode switch keeps its place inside the text.
    tv.rowsShown = 5;
    tv.vScroll.val = tv.lineStartCount / 2;
    PVtextMode(&tv, 1);
    PVtextMode(&tv, 0);
    if (tv.vScroll.val < 0) abort();
    free(tv.lineStarts);
    return 0;
  }
  static const char *const keys[] = {"huemap1", "huemap6", "whtmap", "satval", "igraf", "bgraf", "huemap0"};
  ColorEditState s{};
  const char *key = keys[(data[0] >> 1) % 7];
  if (PVparseGamResource(&s, key, text.c_str())) {
    for (const HueRange &r : s.hueRanges)
      if (r.src_st < 0 || r.src_st > 359 || r.dst_en < 0 || r.dst_en > 359) abort();
    if (s.satval < -100 || s.satval > 100 || s.white.sat < 0 || s.white.sat > 100) abort();
    char out[2048];
    PVgamResourceText(&s, out, sizeof out);
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
