// The shared body of the picture-family fuzz targets: any bytes, read as a
// picture file through detection and the reader when detection gives one
// of the family's formats, without X; no temporary file may stay behind.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "lib/Pv/formats/pdshuff.h"
#include "lib/Pv/pv.h"
#include "tests/fuzz/fuzztmp.h"

namespace pvfamily {

inline std::string dir, input, temps, bin;

inline void cleanup() {
  unlink(input.c_str()), rmdir(temps.c_str());
  if (!bin.empty()) unlink((bin + "/vdcomp").c_str()), rmdir(bin.c_str());
  rmdir(dir.c_str());
}

// A stand-in for the PDS decompressor, first on the PATH and in place of
// the run time's own (its decoder has a target of its own): the file's
// bytes after its first 64, and a failure for files of odd length.
inline void installVdcomp() {
  pdsDecompressor[0] = '\0';
  bin = dir + "/bin";
  mkdir(bin.c_str(), 0700);
  std::ofstream(bin + "/vdcomp") << "#!/bin/sh\ntail -c +65 \"$1\"\nn=$(wc -c < \"$1\")\nexit $((n % 2))\n";
  chmod((bin + "/vdcomp").c_str(), 0700);
  const char *path = getenv("PATH");
  setenv("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

inline int one(const std::uint8_t *data, std::size_t size, std::initializer_list<int> codes, bool vdcomp = false) {
  if (dir.empty()) {
    std::string tmpl = fuzztmp::name_template("pvfam");
    if (!mkdtemp(tmpl.data())) abort();
    dir = tmpl, input = dir + "/in", temps = dir + "/tmp";
    snprintf(tmpdir, sizeof tmpdir, "%s", temps.c_str());
    pvLimits = {1 << 22, 1 << 24};  // small limits keep runs fast; the checks are the same
    if (vdcomp) installVdcomp();
    atexit(cleanup);
  }
  mkdir(temps.c_str(), 0700);
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
  int code = ReadFileType(input.c_str());
  bool ours = false;
  for (int c : codes) ours = ours || c == code;
  if (ours) {
    PictureInfo pinfo;
    if (PVreadFile(input.c_str(), &pinfo)) std::free(pinfo.pixels), std::free(pinfo.comment);
  }
  if (rmdir(temps.c_str()) != 0) abort();  // a temporary file was left
  return 0;
}

}  // namespace pvfamily
