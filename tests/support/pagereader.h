// Test page reader: the pages and object records of a SmartObject page
// file, read from the container and record layouts alone (no code shared
// with the product's readers), so that tests check saved files on their own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pagereader {

// One property record: its tag and value type, and the text it holds when
// it is a text (types 5, 8, 9, 11, 12), "True"/"False" (types 1 and 0) or a
// number (types 2, 3, 4, 13).
struct Prop {
  unsigned tag = 0, type = 0;
  std::string text;
};
// An item of a Menu's items block.
struct Item {
  std::string name;
  std::vector<Prop> props;
};
struct Object {
  std::string cls;
  std::uint32_t code = 0;
  int x = 0, y = 0, width = 0, height = 0;   // virtual units
  std::string name;                          // the record's stored name
  std::vector<Prop> props;                   // the class's and the kept ones
  std::vector<Item> items;                   // a Menu's items, in list order
  // The text of the first property of that tag, "" when none.
  std::string text(unsigned tag) const {
    for (const Prop &p : props)
      if (p.tag == tag) return p.text;
    return "";
  }
};
struct Page {
  std::string name;
  std::vector<Object> objects;
};

// The page segments (type 6) in catalog order; false with `error` set when
// the bytes are not a well-formed page file.
bool read(const std::string &bytes, std::vector<Page> &pages, std::string &error);

}  // namespace pagereader
