// Fuzz target of rich-text save blocks: the first byte chooses the unpack
// flags and a start text, the rest is a block (new or old format) read into
// a headless control. Whatever the control then holds must pack into a
// block that reads back. Built with FUZZ_REPLAY it replays files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/richhost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  richhost::install();
  WyseEdit *ed = WyseNewEdit(nullptr);
  if (!ed) return 0;
  int flags = data[0] & 3;
  if (data[0] & 4) {
    WyseUnBundleTxtBlk(ed, "start\rtext", 10, WYSE_UNPACK_REPLACE);
    ed->caret = 3;
  }
  int ok = WyseUnBundleSaveBlk(ed, data + 1, size - 1, flags);
  unsigned char *block = nullptr;
  unsigned n = 0;
  int packed = WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &block, &n);
  int again = -1;
  if (packed) {
    WyseEdit *back = WyseNewEdit(nullptr);
    again = WyseUnBundleSaveBlk(back, block, n, WYSE_UNPACK_REPLACE);
    WyseFreeEdit(back);
    // What the control packs it must read again.
    if (again != 1) std::abort();
  }
  std::printf("outcome: unpack %d, text %u, runs %d, repacked %d %u\n", ok, ed->text.used, WyseRunCount(ed), again,
              n);
  std::free(block);
  WyseFreeEdit(ed);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
