// Where the fuzz targets make their scratch files and directories: $TMPDIR
// when it is set (every test of the suite has one of its own, removed with
// what is in it), else /tmp.
#pragma once
#include <cstdlib>
#include <string>

namespace fuzztmp {

inline std::string dir() {
  const char *tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A name template for mkdtemp or mkstemp: <dir>/<prefix>XXXXXX.
inline std::string name_template(const char *prefix) { return dir().append("/").append(prefix).append("XXXXXX"); }

}  // namespace fuzztmp
