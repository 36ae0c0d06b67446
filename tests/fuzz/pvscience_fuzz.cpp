// Fuzz target of the science formats, FITS and PDS/VICAR: any bytes that
// detect as one of them, read through the pipeline (page files of
// three-dimensional FITS and the decompressor's output must not stay), with
// a stand-in "vdcomp" first on the PATH. Built with FUZZ_REPLAY it reads
// the files it is given.
#include "tests/fuzz/pvfamily.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  return pvfamily::one(data, size, {PVF_FITS, PVF_PDSVICAR}, true);
}

#include "tests/fuzz/fuzzmain.h"
