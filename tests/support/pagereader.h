// Test page reader: the pages, object records and property records of a
// SmartObject page file, read from the container and record layouts alone
// (no code shared with the product's readers), so that tests check saved
// files on their own. It is strict: a header, security segment, checksum,
// catalog, segment frame or record length that does not add up is an error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pagereader {

// One property record as stored, and the text a reader makes of it.
struct Prop {
  unsigned tag = 0;
  unsigned type = 0;          // value type 0 .. 14
  std::string fixed;          // the fixed part's bytes
  std::string var;            // the variable part's bytes (a text keeps its NUL)
  std::string text;           // "True"/"False", the number, the text, "%03d,%03d,%03d" of a colour
};
struct Item {                 // a menu item inside its menu's record
  std::string name;
  std::vector<Prop> props;
};
struct Object {
  std::string cls;
  std::uint32_t code = 0;
  int x = 0, y = 0, width = 0, height = 0;   // virtual units
  std::uint32_t area = 0;
  std::string name;                          // the record's stored name
  std::vector<Item> items;                   // a menu's items block
  std::vector<Prop> props;                   // the property records after it
  // The property with that tag, null when the record has none.
  const Prop *prop(unsigned tag) const;
  // The text of the first property of that tag, "" when none.
  std::string text(unsigned tag) const {
    const Prop *p = prop(tag);
    return p ? p->text : "";
  }
};
struct Page {
  std::string name;
  std::vector<Object> objects;
};

// The page segments (type 6) in catalog order; false with `error` set when
// the bytes are not a well-formed page file of file type 1.
bool read(const std::string &bytes, std::vector<Page> &pages, std::string &error);

}  // namespace pagereader
