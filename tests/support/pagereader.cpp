#include "tests/support/pagereader.h"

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
