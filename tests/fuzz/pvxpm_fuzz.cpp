// Fuzz target of the XPM reader: any bytes that detect as XPM, read without
// a display (numeric colours only). Built with FUZZ_REPLAY it reads the
// files it is given.
#include "tests/fuzz/pvfamily.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return pvfamily::one(data, size, {PVF_XPM});
}

#include "tests/fuzz/fuzzmain.h"
