// Fuzz target of the database icon's format files: any bytes, written as a
// format file, then CREATE FROM it; a database it made is used, changed and
// closed like any other. Built with FUZZ_REPLAY it replays the files it is
// given.
#include "tests/fuzz/dbfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  dbfuzz::set_up();
  dbfuzz::write_file("F.FMT", data, size);
  dbfuzz::run("CREATE N.DBF FROM F.FMT");
  dbfuzz::session("N.DBF");
  dbfuzz::tear_down();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
