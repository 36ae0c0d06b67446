// pagewrite DESCRIPTION OUTPUT: writes a SmartObject page file from a
// readable description, one statement a line ('#' starts a comment):
//
//   page NAME                     a page (the name is the rest of the line)
//   object CLASS X Y W H [CODE [AREA]]
//                                 an object record, geometry in virtual units,
//                                 class code 1 unless given
//   name TEXT                     the object's stored name
//   item NAME                     a menu item; the values that follow are its own
//   bool TAG 0|1      u8 TAG N    u16 TAG N    u32 TAG N    u32t TAG N (type 13)
//   text TAG TEXT     hex TAG HEX (type 6)     color TAG R G B (16-bit each)
//   str TYPE TAG TEXT (types 8, 9, 11, 12)     word TAG ID
//   time TAG H M S F  quad TAG A B C D         raw TAG TYPE FIXEDHEX [VARHEX]
//
// A description whose first statement is "old VERSION little|big" writes a
// 5.0 file instead:
//   page NAME
//   object CLASS X Y X2 Y2 W H
//   prop OLDTAG FILETYPE VALUE   (the value is the rest of the line)
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tests/support/pagewriter.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: pagewrite DESCRIPTION OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "pagewrite: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string bytes, error;
  if (!pagewriter::from_description(description, bytes, error)) {
    std::cerr << "pagewrite: " << error << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << bytes;
  return out ? 0 : 1;
}
