#include "tests/support/pagereader.h"

#include <string>

namespace pagereader {

namespace {

struct Cursor {
  const std::string &b;
  std::size_t at;
  bool ok = true;
  unsigned u8() {
    if (at >= b.size()) return ok = false, 0;
    return static_cast<unsigned char>(b[at++]);
  }
  unsigned u16() {
    const unsigned lo = u8();
    return lo | (u8() << 8);
  }
  std::uint32_t u32() {
    const std::uint32_t lo = u16();
    return lo | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::string text(std::size_t n) {
    if (n == 0) return "";
    if (at + n > b.size()) return ok = false, "";
    std::string s = b.substr(at, n);
    at += n;
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
};

// Fixed-part sizes by value type 0 to 14.
constexpr unsigned kFixed[] = {0, 0, 1, 2, 4, 4, 4, 8, 2, 2, 2, 2, 2, 4, 8};

// One property record; false when its type is unknown.
bool read_prop(Cursor &c, Prop &p) {
  p.tag = c.u16();
  p.type = c.u16();
  switch (p.type) {
    case 0: p.text = "False"; return c.ok;
    case 1: p.text = "True"; return c.ok;
    case 2: p.text = std::to_string(c.u8()); return c.ok;
    case 3: p.text = std::to_string(c.u16()); return c.ok;
    case 4:
    case 13: p.text = std::to_string(static_cast<std::int32_t>(c.u32())); return c.ok;
    case 5: p.text = c.text(c.u32()); return c.ok;
    case 6: c.text(c.u32()); return c.ok;
    case 8: case 9: case 11: case 12: p.text = c.text(c.u16()); return c.ok;
    default:
      if (p.type >= sizeof kFixed / sizeof kFixed[0]) return false;
      c.text(kFixed[p.type]);
      return c.ok;
  }
}

// A Menu's items block (its first property record, tag 4297, type 6).
bool read_items(Cursor &c, std::vector<Item> &items) {
  const std::size_t start = c.at;
  c.u16();
  c.u16();
  const std::uint32_t length = c.u32();
  c.u16();   // format
  const unsigned count = c.u16();
  for (unsigned i = 0; i < count && c.ok; ++i) {
    const std::size_t item_start = c.at;
    const unsigned record = c.u16();
    c.u16();
    Item it;
    it.name = c.text(c.u16());
    const unsigned props = c.u16();
    for (unsigned k = 0; k < props && c.ok; ++k) {
      Prop p;
      if (!read_prop(c, p)) return false;
      it.props.push_back(p);
    }
    if (c.at != item_start + record) return false;
    items.push_back(it);
  }
  return c.ok && c.at == start + length;
}

}  // namespace

bool read(const std::string &bytes, std::vector<Page> &pages, std::string &error) {
  pages.clear();
  if (bytes.size() < 20 || bytes.compare(0, 4, "BRVF") != 0) return error = "not a container file", false;
  Cursor head{bytes, 16};
  const std::uint32_t catalog = head.u32();
  Cursor cat{bytes, catalog};
  cat.u16();
  cat.u16();
  cat.u32();
  cat.u16();
  const unsigned entries = cat.u16();
  if (!cat.ok) return error = "catalog beyond the file", false;
  for (unsigned e = 0; e < entries; ++e) {
    cat.u16();
    const unsigned type = cat.u16();
    cat.u32();
    const std::uint32_t offset = cat.u32();
    const std::uint32_t length = cat.u32();
    if (!cat.ok) return error = "catalog entry beyond the file", false;
    if (type != 6) continue;
    Cursor seg{bytes, offset};
    seg.u16();
    seg.u16();
    seg.u32();
    Page page;
    page.name = seg.text(seg.u16());
    seg.u16();   // page header format
    const unsigned count = seg.u16();
    for (unsigned i = 0; i < count && seg.ok; ++i) {
      const std::size_t start = seg.at;
      const std::uint32_t record = seg.u32();
      Object o;
      o.x = static_cast<std::int16_t>(seg.u16());
      o.y = static_cast<std::int16_t>(seg.u16());
      o.width = static_cast<std::int16_t>(seg.u16());
      o.height = static_cast<std::int16_t>(seg.u16());
      o.code = seg.u32();
      seg.u32();   // area
      const unsigned class_len = seg.u16(), name_len = seg.u16();
      o.cls = seg.text(class_len);
      o.name = seg.text(name_len);
      const unsigned props = seg.u16();
      for (unsigned k = 0; k < props && seg.ok; ++k) {
        // A menu's items block comes first and counts as one record.
        if (k == 0 && o.cls == "Menu" && seg.at + 2 <= bytes.size() &&
            (static_cast<unsigned char>(bytes[seg.at]) | static_cast<unsigned char>(bytes[seg.at + 1]) << 8) == 4297) {
          if (!read_items(seg, o.items)) return error = "menu items block of " + o.name + " is malformed", false;
          continue;
        }
        Prop p;
        if (!read_prop(seg, p)) return error = "property of unknown value type in " + o.cls, false;
        o.props.push_back(p);
      }
      if (record < 24 || start + record > offset + length) return error = "object record out of its page", false;
      seg.at = start + record;
      page.objects.push_back(o);
    }
    if (!seg.ok) return error = "page " + page.name + " ends early", false;
    pages.push_back(page);
  }
  return true;
}

}  // namespace pagereader
