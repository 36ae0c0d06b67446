// Fuzz target of the class description reader: any bytes read as "smo.dat"
// and the registry freed again. Built with FUZZ_REPLAY it replays files.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "smo/smoobj.h"

// Texts stand in for the message hierarchy: short, and empty for some ids
// so the "not set" paths run too.
static int fuzz_text(int id, char *buffer, int size) {
  if (id % 7 == 0) {
    *buffer = '\0';
    return 0;
  }
  return std::snprintf(buffer, static_cast<std::size_t>(size), "w%d", id % 97);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  SMOsetTextSource(fuzz_text);
  SMOloadRegistryBytes(data, size, "fuzz.dat");
  SMOfreeRegistry();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
