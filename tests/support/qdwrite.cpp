// qdwrite: writes a QD file from its readable description.
//   qdwrite description.qdt out.qd
// The grammar of the description is given in qdparse.cpp.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "tests/support/qdwriter.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: qdwrite description.qdt out.qd\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "qdwrite: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    std::string bytes = qdw::write(qdw::parse(text.str()));
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "qdwrite: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const std::exception &e) {
    std::cerr << "qdwrite: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
