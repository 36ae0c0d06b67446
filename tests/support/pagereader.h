// Test page reader: the pages and object records of a SmartObject page
// file, read from the container and record layouts alone (no code shared
// with the product's readers), so that tests check saved files on their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pagereader {

struct Object {
  std::string cls;
  std::uint32_t code = 0;
  int x = 0, y = 0, width = 0, height = 0;   // virtual units
  std::string name;                          // the record's stored name
};
struct Page {
  std::string name;
  std::vector<Object> objects;
};

// The page segments (type 6) in catalog order; false with `error` set when
// the bytes are not a well-formed page file.
bool read(const std::string &bytes, std::vector<Page> &pages, std::string &error);

}  // namespace pagereader
