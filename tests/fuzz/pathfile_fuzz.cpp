// Fuzz target of the path file: the input is written to a file and loaded
// as the path file; then every kind's directory is looked up, a name is
// completed with it as the editor and the run time complete names, and
// the names the UID library would be given are checked. The input's first
// line is also expanded as an environment reference and set as a kind's
// directory at run time. Built with FUZZ_REPLAY it replays the files it
// is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/i18n.h"
#include "lib/pathfile.h"
#include "tests/fuzz/fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = fuzzfile::scratch("pathfile_fuzz");
  if (!fuzzfile::put(path, data, size)) return 0;
  // The references the path files of the seeds use, with a value that
  // refers to itself.
  setenv("RUNSHOW_FUZZ_HOME", "/tmp", 1);
  setenv("RUNSHOW_FUZZ_SELF", "$RUNSHOW_FUZZ_SELF/x", 1);
  cvResetPathTable();
  if (!cvLoadPathFile(path.c_str())) return 0;
  int set = 0;
  for (const PathEntry *row = cv_path_table; row->kind >= 0; ++row) {
    const char *dir = cv_var_get(row->kind);
    if (!dir) continue;
    ++set;
    std::string uid = std::string(edit_add_path(row->kind, "run_cv.uid"));
    CVpath_fits(uid.c_str(), UID_NAME_MAX);
  }
  std::string first(reinterpret_cast<const char *>(data), size);
  first = first.substr(0, first.find_first_of("\r\n"));
  first.resize(std::strlen(first.c_str()));
  std::string expanded = CVfix_env(first.c_str());
  cvModifyPath(PK_TEXT, first.c_str());
  std::printf("outcome: %d kinds set\n", set);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
