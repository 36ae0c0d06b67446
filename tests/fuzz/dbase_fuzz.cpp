// Fuzz target of the dBASE reader and the database icon: any bytes, written
// as a database file in a private data directory, then used, searched,
// stepped through, read into variables, changed, extended, pruned, closed
// and used again by database icons made in memory. Built with FUZZ_REPLAY it
// replays the files it is given.
#include "tests/fuzz/dbfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  dbfuzz::set_up();
  dbfuzz::write_file("F.DBF", data, size);
  dbfuzz::session("F.DBF");
  dbfuzz::tear_down();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
