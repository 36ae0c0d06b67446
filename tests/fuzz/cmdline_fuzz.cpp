// Fuzz target of the program icon's command splitting: any text (up to its
// first NUL) split by BRVparse_command_line with a few variables and an
// environment variable set, among them values that hold blanks, quotes,
// references to themselves and nothing at all. Every word must be a whole
// text and the path must fit its buffer. Built with FUZZ_REPLAY it replays
// the files it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/program.h"
#include "core/var.h"

namespace {

void set(const char *name, const char *value) {
  std::string n = name;
  n.append(2, '\0');
  VARput_vvalue(VARins_var(&VAR_TABLE, n.data()), value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static bool once = [] {
    setenv("FUZZDIR", "/usr/bin", 1);
    setenv("FUZZSELF", "$FUZZSELF/x", 1);
    return true;
  }();
  (void)once;
  set("@A", "/usr/bin/env");
  set("@B", "one two 'three' \"four\" ; $(five)");
  set("@D", "/tmp/");
  set("@E", "");
  set("@L", "@L");
  set("@M", "@A @B @L");
  set("@P", "x/@P/y");
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(std::strlen(text.c_str()));
  char path[1024 + 16];
  std::memset(path, 0x55, sizeof path);
  char **words = nullptr;
  int n = BRVparse_command_line(text.c_str(), path, &words);
  if (n > 0) {
    if (!words || std::memchr(path, '\0', 1024) == nullptr) std::abort();
    for (int i = 0; i < n; ++i)
      if (!words[i]) std::abort();
    if (words[n]) std::abort();   // the vector ends with a null word
  }
  BRVfree_parse(words, n);
  VARdlc_vall(VAR_TABLE);
  VAR_TABLE = VAR_NONE;
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
