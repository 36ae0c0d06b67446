// Test page writer: SmartObject page files (a container file of page
// segments) and page files of the older 5.0 format, written byte by byte
// from the layouts alone. It shares no code with the product's container
// library or page writer, so that a fault both made could not hide.
//
// The `pagewrite` command writes a page file from a readable description
// (see pagewrite.cpp for its form); from_description does it in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pagewriter {

// ---- Container files
struct Segment {
  std::uint16_t type = 6;
  std::string name;           // without its NUL; empty for none
  std::string data;
};
struct Container {
  std::uint16_t file_type = 1;
  std::uint16_t attributes = 0;
  std::uint32_t password_hash = 0;
  std::vector<Segment> segments;
};
// The name hash of segment names and passwords (names compare upper-cased).
std::uint32_t name_hash(const std::string &name);
std::string container_bytes(const Container &c);
// Offsets in the bytes container_bytes gives: the catalog and the data of
// segment i.
std::uint32_t catalog_offset(const Container &c);
std::uint32_t data_offset(const Container &c, std::size_t i);

// ---- Page segments: one property record, as stored.
struct Value {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::string fixed;          // the fixed part (its size goes by the type)
  std::string var;            // the variable part
};
Value boolean(int tag, bool on);                        // types 1 and 0
Value u8(int tag, unsigned n);                          // 2
Value u16(int tag, unsigned n);                         // 3
Value u32(int tag, std::uint32_t n, int type = 4);      // 4 or 13
Value text(int tag, const std::string &s);              // 5, with its NUL
Value blob(int tag, const std::string &bytes);          // 6
Value color(int tag, unsigned r, unsigned g, unsigned b);   // 7, 16-bit components
Value short_text(int tag, int type, const std::string &s);  // 8, 9, 11, 12
Value word(int tag, unsigned id);                       // 10
Value timecode(int tag, unsigned h, unsigned m, unsigned s, unsigned f, int type = 4);
Value quad(int tag, unsigned a, unsigned b, unsigned c, unsigned d);   // 14
std::string value_bytes(const Value &v);

struct Item {
  std::string name;
  std::vector<Value> props;
};
struct Object {
  std::int16_t x = 0, y = 0, width = 0, height = 0;   // virtual units
  std::string cls;
  std::uint32_t code = 1;
  std::uint32_t area = 0;
  std::string name;                                   // empty: none stored
  std::vector<Item> items;                            // a menu's items, as its first record
  std::vector<Value> props;
};
// An object placed in pixels of the 1280 x 1024 screen the pages are drawn
// for, stored in the page file's 32000-unit space, with its name both as
// the object's and as its name property (tag 4097).
Object placed(const std::string &cls, const std::string &name, int x, int y, int w, int h,
              std::vector<Value> props = {});
// An object of that stored class name and code with those properties, not
// yet placed (at 0,0, of no size).
Object unplaced(const std::string &cls, std::uint32_t code, std::vector<Value> props = {});
// For tables of every kind of object a page holds: the objects whose record
// holds more than a class, a code and properties. A static graphic and a
// static rich text with their area numbers, a menu with two items (the
// second with a property of its own) and a toggle with a stored name.
struct RecordExtras {
  Object static_graphic, static_text, menu, named_toggle;
};
RecordExtras record_extras();
struct Page {
  std::string name;
  std::vector<Object> objects;
};
std::string object_bytes(const Object &o);
std::string page_bytes(const Page &p);
// A page file: one segment of type 6 per page, file type 1.
std::string page_file(const std::vector<Page> &pages);

// ---- Stored pictures of graphic objects (the picture-data value's bytes)
struct ImageColour {
  std::uint32_t pixel = 0;          // X records only
  std::uint16_t red = 0, green = 0, blue = 0;
  std::uint8_t flags = 7;           // X records only
};
struct ImageBlock {
  bool marked = true;               // false: an older block without its marker word
  bool x_records = true;            // 12-byte X colour records; false: 6-byte entries
  std::uint32_t width = 0, height = 0;
  std::uint32_t byte_order = 0, unit = 32, bit_order = 0, pad = 32;
  std::uint32_t depth = 24, bytes_per_line = 0, bits_per_pixel = 32;
  std::uint32_t red_mask = 0xff0000, green_mask = 0xff00, blue_mask = 0xff;
  std::vector<ImageColour> palette; // its size is the stored count
  std::string rows;                 // the pixel rows as stored, never swapped
};
// The block with every header word and palette number big-endian (big) or
// little-endian.
std::string image_block(const ImageBlock &b, bool big);

// ---- 5.0 files
struct OldProp {
  std::uint32_t old_tag = 0;        // Prop3 only
  std::uint32_t file_type = 0;      // Prop3 only
  std::string text2;
  std::string value;
  std::string data;
};
struct OldObject {
  std::int32_t cls = 0;
  std::int32_t x = 0, y = 0, x2 = 0, y2 = 0, width = 0, height = 0;
  std::vector<OldProp> props;
};
struct OldPage {
  std::string name;
  std::vector<OldObject> objects;
};
// version 500000..500003; every 32-bit word big-endian when big is set.
std::string old_file(std::uint32_t version, const std::vector<OldPage> &pages, bool big);

// ---- Descriptions
// The bytes of the file a description describes; false, with the line and
// why in `error`, for a statement that cannot be taken.
bool from_description(const std::string &description, std::string &bytes, std::string &error);

}  // namespace pagewriter
