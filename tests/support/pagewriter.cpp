// Test page writer: byte layouts of container files, page segments and 5.0
// page files, little-endian unless a 5.0 file asks for big-endian words.
#include "tests/support/pagewriter.h"

#include <cctype>
#include <ctime>

namespace pagewriter {

namespace {

void le16(std::string &out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void le32(std::string &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void set32(std::string &out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// Adding the literal "\0" would append nothing, since it reads as an empty C string.
std::string with_nul(const std::string &s) { return s + std::string(1, '\0'); }

constexpr std::uint32_t HEADER = 20, SECURITY = 18, SEG_HEADER = 10;

// Must match what container_bytes appends for a segment, because the header's catalog offset is
// computed from it before any segment is written. Name "abc" with 5 data bytes gives 10 + 4 + 5 =
// 19; an empty name takes no bytes, not even a NUL.
std::uint32_t segment_length(const Segment &s) {
  const std::uint32_t name = s.name.empty() ? 0 : static_cast<std::uint32_t>(s.name.size() + 1);
  return SEG_HEADER + name + static_cast<std::uint32_t>(s.data.size());
}

}  // namespace

// The first letter has none before it and is multiplied by itself, so "a" gives 65 * 65 = 4225,
// the same as "A".
std::uint32_t name_hash(const std::string &name) {
  if (name.empty()) return 0;
  std::uint32_t sum = 0;
  for (std::size_t k = 1; k <= name.size(); ++k) {
    auto up = [&](std::size_t i) { return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(name[i]))); };
    const std::uint32_t a = up(k - 1), b = k >= 2 ? up(k - 2) : up(0);
    sum += static_cast<std::uint32_t>(k) * a * b;
  }
  return sum;
}

// i must be below the segment count. With a first segment named "p1", its data starts at 38 + 10 +
// 3 = 51.
std::uint32_t data_offset(const Container &c, std::size_t i) {
  std::uint32_t at = HEADER + SECURITY;
  for (std::size_t k = 0; k < i; ++k) at += segment_length(c.segments[k]);
  const Segment &s = c.segments[i];
  return at + SEG_HEADER + (s.name.empty() ? 0 : static_cast<std::uint32_t>(s.name.size() + 1));
}

std::uint32_t catalog_offset(const Container &c) {
  std::uint32_t at = HEADER + SECURITY;
  for (const Segment &s : c.segments) at += segment_length(s);
  return at;
}

// Catalog entries gather in a string of their own while the segments are appended, since each
// needs its segment's offset. The checksum field at offset 34 is filled in last because it covers
// the catalog.
std::string container_bytes(const Container &c) {
  std::string out = "BRVF";
  le16(out, c.attributes);
  le16(out, 1);                          // version
  le16(out, c.file_type);
  le16(out, 3);                          // status: valid, security written
  // The current time also enters the checksum, so two calls with the same container can give
  // different bytes.
  le32(out, static_cast<std::uint32_t>(std::time(nullptr)));
  le32(out, catalog_offset(c));
  le16(out, 3);                          // security segment
  le16(out, 1);
  le32(out, SECURITY);
  le16(out, 0);
  le32(out, c.password_hash);
  const std::size_t checksum_at = out.size();
  le32(out, 0);
  std::string catalog;
  le16(catalog, 1);
  le16(catalog, 1);
  le32(catalog, static_cast<std::uint32_t>(12 + 16 * c.segments.size()));
  le16(catalog, 0);
  le16(catalog, static_cast<unsigned>(c.segments.size()));
  for (const Segment &s : c.segments) {
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    le16(out, s.type);
    le16(out, 1);
    le32(out, segment_length(s));
    le16(out, s.name.empty() ? 0 : static_cast<unsigned>(s.name.size() + 1));
    if (!s.name.empty()) out += with_nul(s.name);
    out += s.data;
    le16(catalog, 1);
    le16(catalog, s.type);
    le32(catalog, name_hash(s.name));
    le32(catalog, at);
    le32(catalog, segment_length(s));
  }
  out += catalog;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 34; ++i) sum += static_cast<unsigned char>(out[i]);
  // Both loops go through unsigned char, so bytes from 0x80 up add as positive numbers whatever
  // the sign of char.
  for (unsigned char b : catalog) sum += b;
  set32(out, checksum_at, sum);
  return out;
}

// ---- Property records

Value boolean(int tag, bool on) { return {static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(on ? 1 : 0), "", ""}; }
Value u8(int tag, unsigned n) { return {static_cast<std::uint16_t>(tag), 2, std::string(1, static_cast<char>(n & 0xff)), ""}; }
Value u16(int tag, unsigned n) {
  Value v{static_cast<std::uint16_t>(tag), 3, "", ""};
  le16(v.fixed, n);
  return v;
}
Value u32(int tag, std::uint32_t n, int type) {
  Value v{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), "", ""};
  le32(v.fixed, n);
  return v;
}
Value text(int tag, const std::string &s) {
  Value v{static_cast<std::uint16_t>(tag), 5, "", with_nul(s)};
  le32(v.fixed, static_cast<std::uint32_t>(v.var.size()));
  return v;
}
Value blob(int tag, const std::string &bytes) {
  Value v{static_cast<std::uint16_t>(tag), 6, "", bytes};
  le32(v.fixed, static_cast<std::uint32_t>(bytes.size()));
  return v;
}
// The fourth word fills the 8-byte fixed part of type 7. A component of 255 has a high byte of 0,
// which pagereader prints as 000.
Value color(int tag, unsigned r, unsigned g, unsigned b) {
  Value v{static_cast<std::uint16_t>(tag), 7, "", ""};
  le16(v.fixed, r);
  le16(v.fixed, g);
  le16(v.fixed, b);
  le16(v.fixed, 0);
  return v;
}
Value short_text(int tag, int type, const std::string &s) {
  Value v{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), "", with_nul(s)};
  le16(v.fixed, static_cast<unsigned>(v.var.size()));
  return v;
}
Value word(int tag, unsigned id) {
  Value v{static_cast<std::uint16_t>(tag), 10, "", ""};
  le16(v.fixed, id);
  return v;
}
// One byte each, h first. Read as a little-endian number, 1, 2, 3, 4 is 0x04030201, or 67305985.
Value timecode(int tag, unsigned h, unsigned m, unsigned s, unsigned f, int type) {
  Value v{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), "", ""};
  for (unsigned b : {h, m, s, f}) v.fixed += static_cast<char>(b & 0xff);
  return v;
}
Value quad(int tag, unsigned a, unsigned b, unsigned c, unsigned d) {
  Value v{static_cast<std::uint16_t>(tag), 14, "", ""};
  for (unsigned n : {a, b, c, d}) le16(v.fixed, n);
  return v;
}

// Nothing here checks fixed against the type; a value built by hand must have the right size, or a
// reader loses step with the records after it.
std::string value_bytes(const Value &v) {
  std::string out;
  le16(out, v.tag);
  le16(out, v.type);
  return out + v.fixed + v.var;
}

namespace {

std::string props_bytes(const std::vector<Value> &props, std::size_t extra_records, const std::string &first) {
  std::string out;
  le16(out, static_cast<unsigned>(props.size() + extra_records));
  out += first;
  for (const Value &v : props) out += value_bytes(v);
  return out;
}

// For the menu of record_extras, "first" takes 2 + 2 + 2 + 6 + 2 = 14 bytes and "second", with one
// boolean, 2 + 2 + 2 + 7 + 2 + 4 = 19. With the two leading words the body is 37 bytes, and the
// block length 8 + 37 = 45.
std::string items_block(const std::vector<Item> &items) {
  std::string body;
  le16(body, 1);
  le16(body, static_cast<unsigned>(items.size()));
  for (const Item &it : items) {
    std::string rec;
    le16(rec, 0);   // length, set below
    le16(rec, 0);
    le16(rec, it.name.empty() ? 0 : static_cast<unsigned>(it.name.size() + 1));
    if (!it.name.empty()) rec += with_nul(it.name);
    rec += props_bytes(it.props, 0, "");
    rec[0] = static_cast<char>(rec.size() & 0xff);
    rec[1] = static_cast<char>((rec.size() >> 8) & 0xff);
    body += rec;
  }
  std::string block;
  le16(block, 4297);
  le16(block, 6);
  // Unlike in blob, this length includes the 8 bytes of tag, type and length.
  le32(block, static_cast<std::uint32_t>(8 + body.size()));
  return block + body;
}

}  // namespace

// The record length counts its own 4 bytes and is known only at the end. A "StaticGraphic" without
// name or properties takes 24 + 14 + 2 = 40. An empty class still stores its NUL, whereas an empty
// name is left out with length 0.
std::string object_bytes(const Object &o) {
  std::string out;
  le32(out, 0);   // record length, set below
  for (std::int16_t n : {o.x, o.y, o.width, o.height}) le16(out, static_cast<std::uint16_t>(n));
  le32(out, o.code);
  le32(out, o.area);
  le16(out, static_cast<unsigned>(o.cls.size() + 1));
  le16(out, o.name.empty() ? 0 : static_cast<unsigned>(o.name.size() + 1));
  out += with_nul(o.cls);
  if (!o.name.empty()) out += with_nul(o.name);
  const bool menu = !o.items.empty();
  // The items block counts as one more property record and must come first, the only place where
  // pagereader takes it as items.
  out += props_bytes(o.props, menu ? 1 : 0, menu ? items_block(o.items) : "");
  set32(out, 0, static_cast<std::uint32_t>(out.size()));
  return out;
}

std::string page_bytes(const Page &p) {
  std::string out;
  le16(out, 1);
  le16(out, static_cast<unsigned>(p.objects.size()));
  for (const Object &o : p.objects) out += object_bytes(o);
  return out;
}

std::string page_file(const std::vector<Page> &pages) {
  Container c;
  for (const Page &p : pages) c.segments.push_back({6, p.name, page_bytes(p)});
  return container_bytes(c);
}

// ---- 5.0 files

std::string old_file(std::uint32_t version, const std::vector<OldPage> &pages, bool big) {
  // Two words, 500 page offsets and two zero words put the first page at byte 2016. Offsets not
  // yet known are written as 0 and patched through put32; they count from the start of the file.
  std::string out;
  auto w32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (big ? 8 * (3 - i) : 8 * i)) & 0xff);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (big ? 8 * (3 - i) : 8 * i)) & 0xff);
  };
  w32(version);
  w32(static_cast<std::uint32_t>(pages.size()));
  const std::size_t offsets_at = out.size();
  for (int i = 0; i < 500; ++i) w32(0);
  w32(0);
  w32(0);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const OldPage &page = pages[p];
    // A page past the 500th gets no slot in the table and is reached only through the next-page
    // word before it.
    if (p < 500) put32(offsets_at + 4 * p, static_cast<std::uint32_t>(out.size()));
    w32(static_cast<std::uint32_t>(page.objects.size()));
    w32(0);
    // Cut to 127 characters so that the 128-byte field keeps a closing NUL.
    std::string name = page.name.substr(0, 127);
    name.resize(128, '\0');
    out += name;
    const std::size_t next_page_at = out.size();
    w32(0);
    for (const OldObject &o : page.objects) {
      w32(static_cast<std::uint32_t>(o.cls));
      for (std::int32_t v : {o.x, o.y, o.x2, o.y2, o.width, o.height}) w32(static_cast<std::uint32_t>(v));
      for (int i = 0; i < 8; ++i) w32(0);
      w32(0);
      w32(static_cast<std::uint32_t>(o.props.size()));
      w32(0);
      const std::size_t next_object_at = out.size();
      w32(0);
      for (const OldProp &pr : o.props) {
        // Versions below 500003 have one zero word here, so old_tag and file_type are not stored.
        if (version >= 500003) {
          w32(pr.old_tag);
          w32(pr.file_type);
        } else {
          w32(0);
        }
        w32(static_cast<std::uint32_t>(pr.text2.size()));
        w32(static_cast<std::uint32_t>(pr.value.size()));
        w32(static_cast<std::uint32_t>(pr.data.size()));
        out += pr.text2;
        out += pr.value;
        if (version > 500000) out += pr.data;
      }
      // Points just past this object's properties: at the next object, or after the last one at
      // the end of the page. The next-page word works the same way and on the last page holds the
      // file size.
      put32(next_object_at, static_cast<std::uint32_t>(out.size()));
    }
    put32(next_page_at, static_cast<std::uint32_t>(out.size()));
  }
  return out;
}

std::string image_block(const ImageBlock &b, bool big) {
  std::string out;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
      out += static_cast<char>((v >> shift) & 0xff);
    }
  };
  if (b.marked) put(0xff000001u, 4);
  const std::uint32_t header[] = {0xfeedfab5u, b.width, b.height, b.byte_order, b.unit, b.bit_order, b.pad,
                                  b.depth, b.bytes_per_line, b.bits_per_pixel, b.red_mask, b.green_mask,
                                  b.blue_mask, static_cast<std::uint32_t>(b.palette.size())};
  for (std::uint32_t w : header) put(w, 4);
  // An X record takes 4 + 3 * 2 + 2 = 12 bytes, a plain entry 6. flags is a single byte, so big
  // does not affect it.
  for (const ImageColour &c : b.palette) {
    if (b.x_records) put(c.pixel, 4);
    put(c.red, 2);
    put(c.green, 2);
    put(c.blue, 2);
    if (b.x_records) {
      out += static_cast<char>(c.flags);
      out += '\0';
    }
  }
  return out + b.rows;
}

Object placed(const std::string &cls, const std::string &name, int x, int y, int w, int h, std::vector<Value> props) {
  constexpr int NAME_TAG = 4097;
  Object o;
  o.cls = cls;
  // 32000 units over 1280 pixels is 25 each, and over 1024 pixels 31.25, hence 125 / 4.
  // Multiplying first loses only the final fraction: y = 10 gives 1250 / 4 = 312. The 16-bit
  // fields end at 32767, so x above 1310 or y above 1048 does not fit.
  o.x = static_cast<std::int16_t>(x * 25);
  o.y = static_cast<std::int16_t>(y * 125 / 4);
  o.width = static_cast<std::int16_t>(w * 25);
  o.height = static_cast<std::int16_t>(h * 125 / 4);
  o.name = name;
  // Comes after the caller's properties and is added even for an empty name, when the record
  // itself stores none.
  props.push_back(text(NAME_TAG, name));
  o.props = std::move(props);
  return o;
}

Object unplaced(const std::string &cls, std::uint32_t code, std::vector<Value> props) {
  Object o;
  o.cls = cls;
  o.code = code;
  o.props = std::move(props);
  return o;
}

RecordExtras record_extras() {
  constexpr int NAME_TAG = 4097, LABEL_TAG = 4086;
  RecordExtras r;
  r.static_graphic = unplaced("StaticGraphic", 0);
  r.static_graphic.area = 2;
  r.static_text = unplaced("StaticCVText", 0);
  r.static_text.area = 5;
  r.menu = unplaced("Menu", 1, {text(LABEL_TAG, "menu")});
  r.menu.items = {{"first", {}}, {"second", {boolean(4123, false)}}};
  // The name is given twice, here as a property and below as the record's name, as placed does.
  r.named_toggle = unplaced("Toggle", 1, {text(NAME_TAG, "named")});
  r.named_toggle.name = "named";
  return r;
}

}  // namespace pagewriter
