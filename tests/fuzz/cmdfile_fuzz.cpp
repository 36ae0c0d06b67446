// Fuzz target of the command-file reader: any bytes as an input file, read
// by every reader in turn (lines of a size the first byte picks, characters,
// hexadecimal and decimal numbers, counted strings and byte blocks), each
// from the start of the file and until it fails or the file ends. Built with
// FUZZ_REPLAY it replays the files it is given.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/cmdfile.h"
#include "tests/fuzz/fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Removed after every input, so that no run leaves it behind.
  static const std::string path = fuzzfile::scratch("cmdfile_fuzz");
  if (size == 0) return 0;
  if (!fuzzfile::put(path, data + 1, size - 1)) {
    unlink(path.c_str());
    return 0;
  }
  // A reader that fails closes the input: each reader starts on it afresh.
  auto reopen = [] {
    close_input();
    return open_input(path.c_str());
  };
  if (!reopen()) {
    unlink(path.c_str());
    return 0;
  }
  int line_size = 1 + data[0] % 160;
  char line[161];
  std::memset(line, 0x55, sizeof line);
  while (read_line(line, line_size))
    if (std::strlen(line) >= static_cast<std::size_t>(line_size)) std::abort();
  rewind_input();
  reopen();
  long value;
  for (int i = 0; i < 64 && read_long(&value); ++i) {
  }
  reopen();
  for (int i = 0; i < 64 && read_long_decimal(&value); ++i) {
  }
  reopen();
  for (int i = 0; i < 64; ++i) {
    char *s = nullptr;
    int ok = read_string(&s);
    std::free(s);
    if (!ok) break;
  }
  reopen();
  for (int i = 0; i < 64; ++i) {
    unsigned char *bytes = nullptr;
    long length = 0;
    int ok = read_hex(&bytes, &length);
    std::free(bytes);
    if (!ok) break;
  }
  reopen();
  char c;
  while (read_char(&c)) {
  }
  iseof();
  close_input();
  unlink(path.c_str());
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  hextolong(text.c_str());
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
