/*
 * Lays out a drawn-object file in memory: write() makes a zeroed header and appends a fixed-size
 * record() for each object. The helpers overwrite bytes in place, high byte first, and never
 * lengthen the string, so it must have its full size before they are called.
 */
#include "tests/support/cvowriter.h"

#include <cstring>

namespace cvow {

namespace {

void put32(std::string &b, std::size_t at, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  b[at] = static_cast<char>(u >> 24);
  b[at + 1] = static_cast<char>(u >> 16);
  b[at + 2] = static_cast<char>(u >> 8);
  b[at + 3] = static_cast<char>(u);
}

void put16(std::string &b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v >> 8);
  b[at + 1] = static_cast<char>(v);
}

void put_text(std::string &b, std::size_t at, const std::string &t) {
  // Clearing all 128 bytes first replaces the noise and pads a short text with NULs; a text of 128
  // bytes or more fills the field and has no NUL.
  std::memset(&b[at], 0, 128);
  std::memcpy(&b[at], t.data(), t.size() < 128 ? t.size() : 128);
}

}  // namespace

std::string record(const Object &o) {
  // Noise everywhere the reader must not look.
  std::string b(RECORD_SIZE, '\xa5');
  // Offsets not written from here on, such as 4 to 19 and 44 to 51, keep the 0xa5 noise.
  put32(b, 0, o.type);
  put32(b, 20, o.x1);
  put32(b, 24, o.y1);
  put32(b, 28, o.x2);
  put32(b, 32, o.y2);
  put32(b, 36, o.vx2);
  put32(b, 40, o.vy2);
  put32(b, 52, o.vx3);
  put32(b, 56, o.vy3);
  put_text(b, 348, o.text);
  put_text(b, 476, o.font);
  put32(b, 608, o.fill);
  put32(b, 612, o.outline);
  put32(b, 616, o.line_width);
  put32(b, 620, o.line_style);
  put32(b, 624, o.join_style);
  for (int i = 0; i < 3; ++i) {
    // Three 16-bit values each: the fill colour takes bytes 636 to 641, the line colour 648 to
    // 653.
    put16(b, 636 + 2 * static_cast<std::size_t>(i), o.fill_rgb[i]);
    put16(b, 648 + 2 * static_cast<std::size_t>(i), o.line_rgb[i]);
  }
  return b;
}

std::string write(const File &f) {
  std::string b(HEADER_SIZE, '\0');
  put32(b, 0, 0x43564f31);   // not read
  put32(b, 4, f.width);
  put32(b, 8, f.height);
  // A count that is set goes in as it is, so the header can disagree with the records that follow:
  // a count of 5 with one object still gives 16 + 656 bytes.
  put32(b, 12, f.count ? *f.count : static_cast<std::int32_t>(f.objects.size()));
  for (const Object &o : f.objects) b += record(o);
  return b;
}

}  // namespace cvow
