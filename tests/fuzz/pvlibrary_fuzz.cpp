// Fuzz target of the library formats, JPEG and TIFF: any bytes that detect
// as one of them, read through the pipeline's reader table without X; a
// JPEG is also read row block by row block, as pvtool's to24 reads it, and
// must hand over no more rows than its height, each of them whole.
// Built with FUZZ_REPLAY it reads the files it is given.
#include "lib/Pv/image/pvconv.h"
#include "tests/fuzz/pvfamily.h"

namespace {

struct Rows final : PvRowSink {
  bool begin(int w, int h) override {
    if (w < 1 || h < 1) abort();
    width = w, height = h;
    return true;
  }
  bool rows(const byte *rgb, int n) override {
    got += n;
    if (n < 1 || got > height) abort();
    unsigned sum = 0;
    for (size_t i = 0; i < 3 * static_cast<size_t>(width) * n; i++) sum += rgb[i];  // every byte is there
    total += sum;
    return true;
  }
  int width = 0, height = 0, got = 0;
  unsigned total = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  pvfamily::one(data, size, {PVF_JFIF, PVF_TIFF});
  if (ReadFileType(pvfamily::input.c_str()) == PVF_JFIF) {
    Rows rows;
    if (PVjpegRows24(pvfamily::input.c_str(), rows) && rows.got != rows.height) abort();
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
