// The common end of every fuzz target, included after its
// LLVMFuzzerTestOneInput. Built with FUZZ_REPLAY (and FUZZ_NAME) the target
// is a program that replays the files it is given, so that a find is
// debugged like any test; built with FUZZ_FINDS it is linked into the test
// that replays every committed find (finds_test.cpp); otherwise a fuzzing
// run silences standard output, where the run time prints its reports.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#ifdef FUZZ_REPLAY
int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s: %s (%zu bytes)\n", FUZZ_NAME, argv[i], bytes.size());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return 0;
}
#elif !defined(FUZZ_FINDS)
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
#ifdef FUZZ_SETUP
  // What a target needs before its first input (it may stop the run with
  // a word to its user: its standard error is still open here).
  FUZZ_SETUP();
#endif
  std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;
  return 0;
}
#endif
