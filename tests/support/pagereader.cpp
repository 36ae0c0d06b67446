/*
 * Parses the bytes of a container file into pages, objects, menu items and properties, refusing
 * input whose lengths, offsets or checksum disagree. read checks the header, security segment and
 * catalog first, then walks the catalog entries and hands the data of each type 6 segment to
 * read_page. From there read_page and read_props advance one shared Cursor, whose ok flag goes
 * false at the first read past its end and is tested after groups of reads. Failures travel up as
 * false, with outer levels putting the object and page in front of the error text.
 */
#include "tests/support/pagereader.h"

#include <cctype>
#include <cstdio>

namespace pagereader {

namespace {

constexpr unsigned kMenuItemsTag = 4297;
// Size of the fixed part, indexed by value type. For types 5 and 6 these 4 bytes are a length, for
// 8, 9, 11 and 12 these 2 bytes are; read_props must reject types above 14 before indexing.
constexpr unsigned kFixedSize[15] = {0, 0, 1, 2, 4, 4, 4, 8, 2, 2, 2, 2, 2, 4, 8};

// A bounded little-endian reader over a string it does not own. A failed read clears ok and
// nothing sets it again, so callers can read several fields and test once. It needs at <= end <=
// b.size(), or the subtraction in bytes would wrap.
struct Cursor {
  const std::string &b;
  std::size_t at;
  std::size_t end;   // reads stop here
  bool ok = true;
  unsigned u8() {
    // The assignment binds tighter than the comma, so this clears ok and returns 0; "error = ...,
    // false" below works the same way.
    if (at >= end) return ok = false, 0;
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
  std::string bytes(std::size_t n) {
    if (n > end - at) return ok = false, "";
    std::string s = b.substr(at, n);
    at += n;
    return s;
  }
  // A stored text of `n` bytes that must end with its NUL (none when 0).
  std::string text(std::size_t n) {
    if (n == 0) return "";
    std::string s = bytes(n);
    // The one NUL allowed is the last byte: "ab\0" gives "ab", while "a\0b\0" fails.
    if (!ok || s.back() != '\0' || s.find('\0') != s.size() - 1) return ok = false, "";
    s.pop_back();
    return s;
  }
};

// Unlike Cursor, le16 and le32 check no bounds; the caller must have shown that the bytes exist.
unsigned le16(const std::string &f, std::size_t at) {
  return static_cast<unsigned char>(f[at]) | (static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8);
}
std::uint32_t le32(const std::string &f, std::size_t at) { return le16(f, at) | (static_cast<std::uint32_t>(le16(f, at + 2)) << 16); }

// Sums position times letter times preceding letter, upper-cased, wrapping at 32 bits; the first
// letter is its own predecessor. "Ab" gives 1*65*65 + 2*66*65 = 12805, and an empty name gives 0.
std::uint32_t name_hash(const std::string &name) {
  std::uint32_t sum = 0;
  for (std::size_t k = 1; k <= name.size(); ++k) {
    auto up = [&](std::size_t i) { return static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(name[i]))); };
    sum += static_cast<std::uint32_t>(k) * up(k - 1) * up(k >= 2 ? k - 2 : 0);
  }
  return sum;
}

std::string value_text(const Prop &p) {
  char buf[64];
  switch (p.type) {
    case 0: return "False";
    case 1: return "True";
    case 2: return std::to_string(static_cast<unsigned char>(p.fixed[0]));
    case 3:
    case 10: return std::to_string(le16(p.fixed, 0));
    case 4:
    case 13: return std::to_string(static_cast<std::int32_t>(le32(p.fixed, 0)));
    case 6: return "";
    case 7:
      // Each component is cut to its high byte, so 0x80ff prints as 128; the fourth word is
      // ignored.
      std::snprintf(buf, sizeof buf, "%03u,%03u,%03u", le16(p.fixed, 0) >> 8, le16(p.fixed, 2) >> 8, le16(p.fixed, 4) >> 8);
      return buf;
    case 14:
      std::snprintf(buf, sizeof buf, "%4u,%4u,%4u,%4u", le16(p.fixed, 0), le16(p.fixed, 2), le16(p.fixed, 4),
                    le16(p.fixed, 6));
      return buf;
    default: return p.var.empty() ? "" : p.var.substr(0, p.var.size() - 1);   // the texts
  }
}

bool read_props(Cursor &c, Object *menu, std::vector<Prop> &props, std::string &error);

// The menu-items block after its tag, value type and length (`length` is
// the whole block's).
bool read_items(Cursor &c, std::uint32_t length, Object &menu, std::string &error) {
  // length includes the 8 bytes of tag, type and length already read, and 12 leaves room for the
  // two words that follow. Testing the minimum first keeps length - 8 from wrapping.
  if (length < 12 || length - 8 > c.end - c.at) return error = "menu-items block length " + std::to_string(length), false;
  Cursor block{c.b, c.at, c.at + length - 8};
  block.u16();
  const unsigned count = block.u16();
  for (unsigned i = 0; i < count && block.ok; ++i) {
    const std::size_t start = block.at;
    const unsigned item_length = block.u16();
    block.u16();
    Item item;
    item.name = block.text(block.u16());
    // The null menu makes tag 4297 inside an item an ordinary type 6 value, so items blocks do not
    // nest.
    if (!block.ok || !read_props(block, nullptr, item.props, error)) return error = "menu item " + std::to_string(i) + ": " + error, false;
    if (block.at - start != item_length) return error = "menu item " + item.name + " length does not match", false;
    menu.items.push_back(item);
  }
  if (!block.ok || block.at != block.end) return error = "menu-items block does not add up", false;
  c.at = block.end;
  return true;
}

// The property count and the property records; in a menu's record the
// first may be its items block.
bool read_props(Cursor &c, Object *menu, std::vector<Prop> &props, std::string &error) {
  const unsigned count = c.u16();
  for (unsigned i = 0; i < count && c.ok; ++i) {
    Prop p;
    p.tag = c.u16();
    p.type = c.u16();
    if (!c.ok) break;
    if (p.type > 14) return error = "value type " + std::to_string(p.type) + " of tag " + std::to_string(p.tag), false;
    p.fixed = c.bytes(kFixedSize[p.type]);
    if (!c.ok) break;
    // The items block needs its own path because its length covers the whole record, while for
    // other type 6 values it counts the variable bytes alone. The block uses up one of count but
    // goes to menu->items, not to props.
    if (menu && i == 0 && p.tag == kMenuItemsTag && p.type == 6) {
      if (!read_items(c, le32(p.fixed, 0), *menu, error)) return false;
      continue;
    }
    std::size_t n = 0;
    if (p.type == 5 || p.type == 6) n = le32(p.fixed, 0);
    if (p.type == 8 || p.type == 9 || p.type == 11 || p.type == 12) n = le16(p.fixed, 0);
    p.var = c.bytes(n);
    if (!c.ok) break;
    const bool is_text = p.type == 5 || (p.type >= 8 && p.type <= 12 && p.type != 10);
    // Even an empty text stores its NUL, so length 0 is an error. value_text drops the last byte
    // unseen and relies on this check.
    if (is_text && (p.var.empty() || p.var.back() != '\0')) return error = "text of tag " + std::to_string(p.tag) + " without its NUL", false;
    p.text = value_text(p);
    props.push_back(p);
  }
  if (!c.ok) return error = "property records end early", false;
  return true;
}

bool read_page(const std::string &bytes, std::size_t from, std::size_t to, Page &page, std::string &error) {
  Cursor seg{bytes, from, to};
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
    o.area = seg.u32();
    const unsigned class_len = seg.u16(), name_len = seg.u16();
    o.cls = seg.text(class_len);
    o.name = seg.text(name_len);
    if (!seg.ok || class_len == 0) return error = "object " + std::to_string(i) + " header", false;
    if (!read_props(seg, &o, o.props, error)) return error = "object " + std::to_string(i) + " (" + o.cls + "): " + error, false;
    if (seg.at - start != record) return error = "object " + std::to_string(i) + " (" + o.cls + ") record length " + std::to_string(record) + ", its records take " + std::to_string(seg.at - start), false;
    page.objects.push_back(o);
  }
  if (!seg.ok) return error = "page " + page.name + " ends early", false;
  if (seg.at != to) return error = "page " + page.name + " has bytes after its last object", false;
  return true;
}

}  // namespace

// Scans in stored order, so a repeated tag yields its first record. The pointer leads into props
// and is lost once that vector is changed.
const Prop *Object::prop(unsigned tag) const {
  for (const Prop &p : props)
    if (p.tag == tag) return &p;
  return nullptr;
}

bool read(const std::string &bytes, std::vector<Page> &pages, std::string &error) {
  pages.clear();
  constexpr std::size_t kHeader = 20, kSecurity = 18, kSegHeader = 10;
  // The smallest file is 20 + 18 + 12 = 50 bytes, the last 12 being an empty catalog. This keeps
  // the fixed offsets read below in range.
  if (bytes.size() < kHeader + kSecurity + 12 || bytes.compare(0, 4, "BRVF") != 0) return error = "not a container file", false;
  if (le16(bytes, 6) != 1) return error = "container version " + std::to_string(le16(bytes, 6)), false;
  if (le16(bytes, 8) != 1) return error = "file type " + std::to_string(le16(bytes, 8)) + ", not a page file", false;
  if ((le16(bytes, 10) & 1) == 0) return error = "status flags without their valid bit", false;
  if (le16(bytes, 20) != 3 || le16(bytes, 22) != 1 || le32(bytes, 24) != kSecurity || le16(bytes, 28) != 0)
    return error = "security segment header", false;
  const std::uint32_t catalog = le32(bytes, 16);
  if (catalog < kHeader + kSecurity || catalog > bytes.size() - 12) return error = "catalog beyond the file", false;
  if (le16(bytes, catalog) != 1 || le16(bytes, catalog + 2) != 1) return error = "catalog id or version", false;
  const unsigned entries = le16(bytes, catalog + 10);
  const std::uint32_t catalog_length = le32(bytes, catalog + 4);
  if (catalog_length != 12 + 16 * entries) return error = "catalog length", false;
  if (static_cast<std::size_t>(catalog) + catalog_length != bytes.size()) return error = "the catalog is not the last thing in the file", false;
  std::uint32_t sum = 0;
  // The checksum covers bytes 0 to 33, just before the stored sum at 34, and the whole catalog.
  // Segment contents are not in it.
  for (std::size_t i = 0; i < 34; ++i) sum += static_cast<unsigned char>(bytes[i]);
  for (std::size_t i = catalog; i < bytes.size(); ++i) sum += static_cast<unsigned char>(bytes[i]);
  if (sum != le32(bytes, 34)) return error = "checksum", false;
  std::size_t expected_offset = kHeader + kSecurity;   // segments follow one another
  for (unsigned e = 0; e < entries; ++e) {
    const std::size_t at = catalog + 12 + 16 * e;
    const unsigned mask = le16(bytes, at), type = le16(bytes, at + 2);
    const std::uint32_t hash = le32(bytes, at + 4), offset = le32(bytes, at + 8), length = le32(bytes, at + 12);
    const std::string which = "segment " + std::to_string(e);
    if (mask != 1) return error = which + " mask", false;
    // Each segment must start where the one before ended, the first at 38, which rules out gaps
    // and overlaps. The minimum length also keeps the header reads below inside the file.
    if (offset != expected_offset || length < kSegHeader || offset + static_cast<std::size_t>(length) > catalog)
      return error = which + " out of place", false;
    expected_offset = offset + static_cast<std::size_t>(length);
    if (le16(bytes, offset) != type || le16(bytes, offset + 2) != 1 || le32(bytes, offset + 4) != length)
      return error = which + " header does not match its catalog entry", false;
    Cursor head{bytes, offset + kSegHeader, offset + static_cast<std::size_t>(length)};
    const std::string name = head.text(le16(bytes, offset + 8));
    if (!head.ok) return error = which + " name", false;
    if (name_hash(name) != hash) return error = which + " name hash", false;
    // Other types are skipped only here, after their frame, name and hash have been checked.
    if (type != 6) continue;
    Page page;
    page.name = name;
    if (!read_page(bytes, head.at, head.end, page, error)) return error = "page " + name + ": " + error, false;
    pages.push_back(page);
  }
  if (expected_offset != catalog) return error = "bytes between the last segment and the catalog", false;
  return true;
}

std::ostream &operator<<(std::ostream &os, const Stored &s) {
  os << s.cls << " code " << s.code << " at " << s.x << "," << s.y << " " << s.w << "x" << s.h;
  for (const std::string &i : s.items) os << " item " << i;
  return os;
}

std::vector<std::vector<Stored>> stored_objects(const std::string &bytes, std::string &error) {
  std::vector<Page> pages;
  std::vector<std::vector<Stored>> out;
  if (!read(bytes, pages, error)) return out;
  for (const Page &p : pages) {
    // Added before the objects, so that a page without objects still has its entry.
    out.emplace_back();
    for (const Object &o : p.objects) {
      Stored s{o.cls, o.code, o.x, o.y, o.width, o.height, {}};
      for (const Item &i : o.items) s.items.push_back(i.name);
      out.back().push_back(s);
    }
  }
  return out;
}

}  // namespace pagereader
