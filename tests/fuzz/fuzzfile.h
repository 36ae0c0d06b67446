// What the file-reading fuzz targets share: the input written to a file of
// their own (the readers take paths), and the class registry the page
// readers need, loaded once from the built run time when the environment
// names it (RUNSHOW_RUNTIME_DIR).
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "smo/page.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"
#include "tests/fuzz/fuzztmp.h"

namespace fuzzfile {

inline std::string scratch(const char *name) {
  return fuzztmp::dir().append("/").append(name).append(".").append(std::to_string(getpid()));
}

inline bool put(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}
inline bool put(const std::string &path, const std::string &bytes) {
  return put(path, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

// Without the registry no page can be read, and a fuzzing run would only
// try the first bytes over and over: say so and stop rather than run idle.
inline bool registry() {
  static int loaded = -1;
  if (loaded < 0) {
    const char *dir = std::getenv("RUNSHOW_RUNTIME_DIR");
    loaded = dir && SMOloadRegistry((std::string(dir) + "/system/smo.dat").c_str()) ? 1 : 0;
    if (!loaded) {
      std::fprintf(stderr,
                   "The page readers need the class registry %s/system/smo.dat: set RUNSHOW_RUNTIME_DIR to a "
                   "built run time (for example build/runtime).\n",
                   dir ? dir : "$RUNSHOW_RUNTIME_DIR");
      std::exit(2);
    }
  }
  return loaded == 1;
}

// A fuzzing run of a page target, before its first input: the registry,
// and the readers' reports of a damaged file (a missing page's box, the
// system's error line) kept quiet, for a run meets thousands a minute and
// libFuzzer's own lines would drown. The replays report as the programs do.
inline void drop_message(int, const MsgArg *, int) {}
inline bool fuzzing_setup() {
  SMOsetMessageRecorder(drop_message);
  SMOsetReadErrorsQuiet(true);
  return registry();
}

}  // namespace fuzzfile
