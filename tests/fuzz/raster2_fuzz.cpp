// Fuzz target of the dump-format readers (XWD, PM, Utah RLE, ILBM), each
// reached through the format registry. A file detected as one of them goes
// to its reader; any other bytes go to the reader the first byte picks, so
// that headers detection would refuse (a little-endian XWD) still reach a
// reader. Success must give a picture, failure leave nothing in the record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/Pv/pv.h"
#include "tests/fuzz/fuzztmp.h"

static const int dumpFormats[] = {PVF_XWD, PVF_PM, PVF_UTAHRLE, PVF_IFF};

static std::string dir, input;

static void cleanup() { unlink(input.c_str()), rmdir(dir.c_str()); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (dir.empty()) {
    std::string tmpl = fuzztmp::name_template("raster2fuzz");
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl, input = dir + "/in";
#ifdef FUZZ_FINDS
    // Reports name the file: a name of its own makes them the same each time.
    if (chdir(tmpl.c_str()) != 0) abort();
    input = "in";
#endif
    snprintf(tmpdir, sizeof tmpdir, "%s", dir.c_str());
    pvLimits = {1 << 22, 1 << 24};  // small limits keep runs fast; the checks are the same
    atexit(cleanup);
  }
  if (size == 0) return 0;
  unlink(input.c_str());
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  int code = ReadFileType(input.c_str());
  bool ours = false;
  for (int f : dumpFormats) ours = ours || f == code;
  if (!ours) code = dumpFormats[data[0] % 4];
  const PvFormatEntry *e = PVformatEntry(code);
  if (!e || !e->load) abort();
  PictureInfo pinfo{};
  pinfo.pageCount = 1;
  if (e->load(input.c_str(), &pinfo)) {
    if (!pinfo.pixels) abort();
    std::printf("outcome: loaded %d x %d\n", pinfo.width, pinfo.height);
    std::free(pinfo.pixels), std::free(pinfo.comment);
  } else if (pinfo.pixels || pinfo.comment) {
    abort();
  } else {
    std::printf("outcome: refused\n");
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
