// Fuzz target of the QD reader: any bytes, loaded as a QD file and freed.
// Built with FUZZ_REPLAY it is a program that loads the files it is
// given, so that a find is debugged like any test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/packet.h"
#include "core/restore.h"

static const std::uint8_t *in_data;
static std::size_t in_size, in_pos;

// Pieces of at most 700 bytes take even small inputs through the refills.
static int mem_read(void *buffer, int n) {
  if (in_pos >= in_size) return -1;
  const std::size_t k = std::min({static_cast<std::size_t>(n), std::size_t{700}, in_size - in_pos});
  std::memcpy(buffer, in_data + in_pos, k);
  in_pos += k;
  return static_cast<int>(k);
}
static void mem_close() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  in_data = data, in_size = size, in_pos = 0;
  if (!cvInitIn(mem_read, mem_close)) return 0;
  const IcoHandle head = RSTrestore_reader("fuzz.qd");
  std::printf("outcome: %s\n", ICOisact(head) ? "loaded" : "refused");
  if (ICOisact(head)) ICOdlc_all(head);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
