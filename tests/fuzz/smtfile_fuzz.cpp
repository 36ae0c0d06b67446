// Fuzz target of the smart-text page reader as the display icon reaches
// it: the input is written to a file, opened the way the page display
// opens it, and its page "Demo" read with its palette, laid out line by
// line with stand-in fonts and colours, and measured from the file as the
// page-size entry does. Built with FUZZ_REPLAY it replays the files it is
// given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzzfile.h"
#include "tests/text/smtkit.h"
#include "text/colorlib.h"
#include "text/smarttext.h"
#include "text/smtlayout.h"

namespace {

void lay_out(SmartTextBlock *b) {
  SmartTextLine line;
  for (int i = 0; EditMgr_GetOneLinesInfo(i, b, &line, b->inner_width); i = line.last + 1) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = fuzzfile::scratch("smtfile_fuzz");
  if (!fuzzfile::put(path, data, size)) return 0;
  smtkit::install();
  smt_host.translate = nullptr;
  colorlib_ops = &smtkit::stand_in_colors;
  smt_page_hooks.expose = lay_out;
  ColorLibSetup(nullptr);
  int right = 0, bottom = 0;
  if (std::FILE *f = RUNSMT_OpenFile(path.c_str())) {
    ReadAsciiPaletteFile(nullptr, 0, f);
    CoordBufferCnt = 0;
    int r = RUNSMT_DisplayPage(f, "Demo", &right, &bottom);
    std::fclose(f);
    std::printf("outcome: page %d, extent %d x %d, %d areas\n", r, right, bottom, CoordBufferCnt);
  }
  std::free(RUNsmart_text_getcoords());
  ColorLibFreeCustomColors(nullptr, 0);
  int r = RUNsmart_text_getsize(nullptr, path.c_str(), "Demo", &right, &bottom);
  std::printf("outcome: size %d, extent %d x %d\n", r, right, bottom);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
