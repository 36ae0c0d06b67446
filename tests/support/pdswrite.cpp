// Writes the seeds of the compressed PDS decoder's fuzz target into a
// directory: files of the test writer to decode (first byte 0) and pictures
// to compress and decode again (first byte odd).
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pdswriter.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  auto put = [&](const std::string &name, char first, const std::string &bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << first << bytes;
  };
  const std::vector<unsigned char> hand = {10, 10, 12, 12, 10, 11, 11, 10, 20, 20, 20, 20, 5, 6, 7, 8};
  std::vector<unsigned char> ramp;
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 13; x++) ramp.push_back(static_cast<unsigned char>(x * 19 + y * 7 + (x * y) % 5));
  pdswriter::Options ccsd;
  ccsd.sfdu = "CCSD3ZF0000100000001NJPL3IF0PDS200000001 = SFDU_LABEL";
  ccsd.recordBytes = 1024;
  put("hand.imq", 0, pdswriter::file(hand, 4, 4));
  put("ramp.imq", 0, pdswriter::file(ramp, 13, 9));
  put("ramp_ccsd.imq", 0, pdswriter::file(ramp, 13, 9, ccsd));
  put("flat.imq", 0, pdswriter::file(std::vector<unsigned char>(12, 77), 4, 3));
  put("column.imq", 0, pdswriter::file({200, 3, 4}, 1, 3));
  put("roundtrip", 3, std::string(1, 12) + std::string(ramp.begin(), ramp.end()));
  return 0;
}
