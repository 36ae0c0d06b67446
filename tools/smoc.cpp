// Builds the class description file "smo.dat" and the UIL source of the
// class labels from the readable class table:
//   smoc classes.txt out/smo.dat out/smo.uil
// The file is written to a temporary name, synced and renamed, so a run
// time never sees half of it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "lib/mainguard.h"
#include "tools/classtab.h"

static bool write_whole(const std::string &path, const std::string &bytes) {
  const std::string tmp = path + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

static int program_main(int argc, char **argv) {
  if (argc != 4) {
    std::cerr << "usage: smoc classes.txt smo.dat smo.uil\n";
    return 2;
  }
  try {
    const classtab::Table t = classtab::read_table(argv[1]);
    if (!write_whole(argv[2], classtab::build_dat(t)) || !write_whole(argv[3], classtab::build_uil(t))) {
      std::cerr << "smoc: cannot write the output files\n";
      return 1;
    }
  } catch (const std::exception &e) {
    std::cerr << "smoc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("smoc", program_main, argc, argv); }
