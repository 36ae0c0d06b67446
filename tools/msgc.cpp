// Compiles the readable message table into the binary numbered message file.
//
// Input: one message a line, four fields separated by tabs: number,
// severity (0-5), label, text. Blank lines and lines starting with '#' are
// skipped. The text is copied as written: the two characters backslash and
// "n" stay an escape that the loader resolves.
// Output: per message four 16-bit little-endian words (number, severity,
// label length, text length), then the label and the text, unterminated.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/mainguard.h"

static void put16(std::string &out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

static int program_main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: msgc table.txt out.slb\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "msgc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string out, line;
  std::set<unsigned long> seen;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
      std::size_t tab = line.find('\t', pos);
      if (tab == std::string::npos) break;
      f.push_back(line.substr(pos, tab - pos));
      pos = tab + 1;
    }
    if (f.size() != 3) {
      std::cerr << argv[1] << ":" << lineno << ": expected number, severity, label and text\n";
      return 1;
    }
    f.push_back(line.substr(pos));
    char *end = nullptr;
    unsigned long number = std::strtoul(f[0].c_str(), &end, 10);
    if (*end || number > 0xffff) {
      std::cerr << argv[1] << ":" << lineno << ": bad message number\n";
      return 1;
    }
    unsigned long severity = std::strtoul(f[1].c_str(), &end, 10);
    if (*end || severity > 5) {
      std::cerr << argv[1] << ":" << lineno << ": severity must be 0 to 5\n";
      return 1;
    }
    if (!seen.insert(number).second) {
      std::cerr << argv[1] << ":" << lineno << ": message " << number << " given twice\n";
      return 1;
    }
    // The loader keeps labels of up to 191 and texts of up to 259 characters.
    if (f[2].size() > 191 || f[3].size() > 259) {
      std::cerr << argv[1] << ":" << lineno << ": label or text too long\n";
      return 1;
    }
    put16(out, number);
    put16(out, severity);
    put16(out, f[2].size());
    put16(out, f[3].size());
    out += f[2];
    out += f[3];
  }
  std::ofstream o(argv[2], std::ios::binary);
  o.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!o) {
    std::cerr << "msgc: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("msgc", program_main, argc, argv); }
