// Fuzz target of the picture readers: any bytes, read as a picture file
// through detection, decompression and the format's reader, without X; no
// temporary file may stay behind. Built with FUZZ_REPLAY it reads the
// files it is given, so that a find is debugged like any test.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/Pv/pv.h"
#include "tests/fuzz/fuzztmp.h"

static std::string dir, input, temps;

static void cleanup() { unlink((dir + "/in").c_str()), rmdir(temps.c_str()), rmdir(dir.c_str()); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (dir.empty()) {
    std::string tmpl = fuzztmp::name_template("pvfuzz");
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl, input = dir + "/in", temps = dir + "/tmp";
#ifdef FUZZ_FINDS
    // Reports name the file: a name of its own makes them the same each time.
    if (chdir(tmpl.c_str()) != 0) abort();
    input = "in";
#endif
    snprintf(tmpdir, sizeof tmpdir, "%s", temps.c_str());
    // Small limits keep runs fast; the checks are the same. PV_FUZZ_REAL_LIMITS
    // in the environment keeps the real ones.
    if (!std::getenv("PV_FUZZ_REAL_LIMITS")) pvLimits = {1 << 22, 1 << 24};
    atexit(cleanup);
  }
  mkdir(temps.c_str(), 0700);
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  PictureInfo pinfo;
  if (PVreadFile(input.c_str(), &pinfo)) {
    std::printf("outcome: loaded %d x %d\n", pinfo.width, pinfo.height);
    std::free(pinfo.pixels), std::free(pinfo.comment);
  } else {
    std::printf("outcome: refused\n");
  }
  if (rmdir(temps.c_str()) != 0) abort();  // a temporary file was left
#ifdef FUZZ_FINDS
  // Each find runs in a child of its own that ends without running atexit.
  cleanup();
  dir.clear();
#endif
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
