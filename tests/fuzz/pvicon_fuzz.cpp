// Fuzz target of the visual browser's icon files (".pvpics" holds whatever
// anyone put there): the bytes are written as an icon file and read back.
// A read icon is never larger than an icon may be and its description is
// one line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/Pv/viewer/pvbrowse.h"
#include "tests/fuzz/fuzztmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::string path;
  if (path.empty()) {
    std::string tmpl = fuzztmp::name_template("pvicon");
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) abort();
    close(fd);
    path = tmpl;
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  int w = 0, h = 0;
  std::string info;
  unsigned char *pix = PVbrowseReadIcon(path.c_str(), &w, &h, &info);
  if (pix) {
    if (w < 1 || h < 1 || w > PV_BR_ICONW || h > PV_BR_ICONH) abort();
    if (info.find('\n') != std::string::npos) abort();
    volatile unsigned char last = pix[static_cast<size_t>(w) * h * 3 - 1];  // all of it is there
    (void)last;
    free(pix);
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
