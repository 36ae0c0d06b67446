// Fuzz target of the binary raster readers (BMP, PCX, IRIS, Sun, Targa,
// XWD, PM, Utah RLE, ILBM), each reached through the format registry. A
// file detected as one of them goes to its reader; any other bytes go to
// the reader the first byte picks, so that headers detection would refuse
// still reach a reader. A format whose reader is not built is passed over.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/Pv/pv.h"
#include "tests/fuzz/fuzztmp.h"

static const int rasterFormats[] = {PVF_BMP, PVF_PCX,     PVF_IRIS, PVF_SUNRAS, PVF_TARGA,
                                    PVF_XWD, PVF_PM,      PVF_UTAHRLE, PVF_IFF};

static std::string dir, input;

static void cleanup() { unlink(input.c_str()), rmdir(dir.c_str()); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (dir.empty()) {
    std::string tmpl = fuzztmp::name_template("rasterfuzz");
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
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  int code = ReadFileType(input.c_str());
  bool raster = false;
  for (int f : rasterFormats) raster = raster || f == code;
  if (!raster) code = rasterFormats[data[0] % (sizeof rasterFormats / sizeof rasterFormats[0])];
  const PvFormatEntry *e = PVformatEntry(code);
  if (!e || !e->load) return 0;
  PictureInfo pinfo{};
  pinfo.pageCount = 1;
  if (e->load(input.c_str(), &pinfo)) {
    if (!pinfo.pixels) abort();  // success promises a picture
    std::printf("outcome: loaded %d x %d\n", pinfo.width, pinfo.height);
    std::free(pinfo.pixels), std::free(pinfo.comment);
  } else if (pinfo.pixels || pinfo.comment) {
    abort();  // a failed load leaves nothing in the record
  } else {
    std::printf("outcome: refused\n");
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
