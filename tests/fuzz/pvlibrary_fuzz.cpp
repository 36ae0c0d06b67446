// Fuzz target of the library formats, JPEG and TIFF: any bytes that detect
// as one of them, read through the pipeline's reader table without X.
// Built with FUZZ_REPLAY it reads the files it is given.
#include "tests/fuzz/pvfamily.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return pvfamily::one(data, size, {PVF_JFIF, PVF_TIFF});
}

#include "tests/fuzz/fuzzmain.h"
