// Test page reader: the pages, object records and property records of a
// SmartObject page file, read from the container and record layouts alone
// (no code shared with the product's readers), so that tests check saved
// files on their own. It is strict: a header, security segment, checksum,
// catalog, segment frame or record length that does not add up is an error.
#pragma once
#include <cstdint>
#include <ostream>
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

// What a saved page file holds of each object, to compare a file before and
// after a save: its stored class name and code, place and size, and a
// menu's item names.
struct Stored {
  std::string cls;
  std::uint32_t code = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::string> items;
  bool operator==(const Stored &o) const = default;
};
std::ostream &operator<<(std::ostream &os, const Stored &s);

// Each page's objects as stored; empty with `error` set when the bytes are
// no well-formed page file.
std::vector<std::vector<Stored>> stored_objects(const std::string &bytes, std::string &error);

}  // namespace pagereader
