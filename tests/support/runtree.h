// A run-time tree of a test's own, for runs whose programs (the media
// server's drivers, say) the test chooses.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/testkit.h"

namespace testkit {

// "rt" in `dir`: a system directory of links to the built tree's system
// files, a bin directory holding a link to the built media server (the
// caller adds the drivers it wants there), and the built tree's path file,
// corvano.pth, naming that system directory instead. The tree's directory;
// throws when it cannot be made.
inline std::string own_runtime_tree(const TempDir &dir) {
  namespace fs = std::filesystem;
  const std::string runtime = env("RUNSHOW_RUNTIME_DIR");
  const std::string root = dir.file("rt");
  for (const char *sub : {"", "/system", "/bin"})
    if (mkdir((root + sub).c_str(), 0755) != 0) throw std::runtime_error("cannot make " + root + sub);
  for (const fs::directory_entry &e : fs::directory_iterator(runtime + "/system"))
    fs::create_symlink(e.path(), root + "/system/" + e.path().filename().string());
  fs::create_symlink(runtime + "/bin/avhost", root + "/bin/avhost");
  std::istringstream in(read_file(runtime + "/corvano.pth"));
  std::string paths, line;
  bool system_next = false;
  while (std::getline(in, line)) {
    paths += (system_next ? root + "/system" : line) + "\n";
    system_next = line == "@_CV_SYSTEM_PATH";
  }
  write_file(root + "/corvano.pth", paths);
  return root;
}

}  // namespace testkit
