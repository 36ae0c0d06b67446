// aniwrite: writes an animation file (the current kind) from a readable
// description, one record a line:
//   <record type 0-11> | <field 0 (a comment)> | <field 1> | ...
// Blank lines and lines starting with '#' are passed over. Fields are taken
// as written between the bars, without the blanks around them.
//   aniwrite description.ant out.ani
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/aniwriter.h"

namespace {

std::string trim(const std::string &s) {
  std::size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: aniwrite description.ant out.ani\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "aniwrite: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string bytes = aniwriter::header(aniwriter::KIND_2, 5), line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      std::size_t bar = line.find('|', at);
      parts.push_back(trim(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
    int type = std::atoi(parts[0].c_str());
    if (parts[0].empty() || parts[0].find_first_not_of("0123456789") != std::string::npos || type > 11) {
      std::cerr << "aniwrite: line " << number << ": a record type 0 to 11 comes first\n";
      return 1;
    }
    parts.erase(parts.begin());
    bytes += aniwriter::record(0, aniwriter::type_word(type), aniwriter::fields(parts));
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "aniwrite: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
