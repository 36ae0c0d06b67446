/*
 * Turns a File into the bytes of a QD file: a fixed header, a check word from version 6.02 on, the
 * icon count, the slot counts of all icons, then the icon records with their slots inside. write()
 * appends everything to one string, low byte first. It and header_crc() both take the header from
 * header_image(), so the check word is computed over the same bytes that are stored.
 */
#include "tests/support/qdwriter.h"

#include <stdexcept>

namespace qdw {
namespace {

std::uint16_t crc_table[256];
bool crc_ready = false;

// Each entry is what eight shift steps make of one byte value, so Crc::byte needs a single lookup;
// entry 1 comes out as 0xC0C1. The table must be filled before a Crc is fed, which header_crc()
// sees to.
void crc_init() {
  if (crc_ready) return;
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t c = static_cast<std::uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
    crc_table[i] = c;
  }
  crc_ready = true;
}

struct Crc {
  std::uint16_t v = 0;
  void byte(unsigned char b) { v = static_cast<std::uint16_t>(crc_table[(v ^ b) & 0xff] ^ (v >> 8)); }
  void text(const std::string &s) {
    for (char c : s) {
      if (c == '\0') break;
      byte(static_cast<unsigned char>(c));
    }
  }
  void num(std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) byte(static_cast<unsigned char>(value >> (8 * i)));
  }
};

void put8(std::string &o, unsigned v) { o.push_back(static_cast<char>(v & 0xff)); }
void put16(std::string &o, unsigned v) {
  put8(o, v);
  put8(o, v >> 8);
}
void put32(std::string &o, std::uint32_t v) {
  put16(o, v & 0xffff);
  put16(o, v >> 16);
}
// Pads with NULs or cuts: "WS" in width 3 gets one NUL, but a text of the full width ends without
// any.
void fixed(std::string &o, const std::string &s, std::size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, '\0');
  o += f;
}
void text_to_nul(std::string &o, const std::string &s) {
  o += s;
  o.push_back('\0');
  o.push_back('\0');   // the one further byte that the reader skips
}

std::string ident_text(const File &f) {
  std::string id;
  id.push_back('\x81');
  id += f.ident;
  id.push_back('\x81');
  return id;
}

int version_number(const std::string &v) {
  if (v.size() < 4) return 0;
  return 100 * (v[0] - '0') + 10 * (v[2] - '0') + (v[3] - '0');
}

// Chooses the layout of expression slots in write(). The order of the tests matters: QUILVAR at
// version 2.00 is class 2 even on platform IB.
int platform_class(const File &f) {
  if (f.platform == "WS" || f.platform == "LB") return 2;
  if (f.ident == "QUILVAR" && version_number(f.version) == 200) return 2;
  if (f.platform == "IB") return 1;
  return 3;
}

// The first 53 bytes of the header: everything the check word covers.
std::string header_image(const File &f) {
  std::string o;
  fixed(o, ident_text(f), 10);
  fixed(o, f.version, 6);
  put32(o, 0);
  fixed(o, std::string{f.access, f.runonly}, 3);
  fixed(o, f.platform, 3);
  put8(o, 0);
  put16(o, 0);
  put32(o, 0);
  put16(o, 0);
  o.append(16, '\0');
  put16(o, f.runonly == '1' ? 0xFEFE : 0);
  return o;
}

}  // namespace

// Computed from the bytes as written, so that texts cut to their field
// width, or without a NUL in it, are counted as the reader counts them: up
// to the first NUL, wherever it lies.
std::uint16_t header_crc(const File &f) {
  crc_init();
  const std::string h = header_image(f);
  // Stops at a NUL, not at the field's end. An ident of eight letters fills its ten bytes with the
  // two marks, so text(0) runs on through the version, which text(10) then counts again.
  auto text = [&h](std::size_t off) {
    std::size_t end = h.find('\0', off);
    return h.substr(off, (end == std::string::npos ? h.size() : end) - off);
  };
  Crc c;
  c.text(text(0));
  c.text(text(10));
  for (std::size_t i = 16; i < 20; ++i) c.byte(static_cast<unsigned char>(h[i]));
  c.text(text(20));
  c.text(text(23));
  // Counted by position, zeros included; bytes 35 to 50 are passed over.
  for (std::size_t i = 26; i < 35; ++i) c.byte(static_cast<unsigned char>(h[i]));
  c.byte(static_cast<unsigned char>(h[51]));
  c.byte(static_cast<unsigned char>(h[52]));
  return c.v;
}

std::string write(const File &f) {
  std::string o = header_image(f);
  const int version = version_number(f.version);
  if (version < 602) {
    // Cuts off the last header word, bytes 51 and 52; no check word follows either.
    o.resize(51);
  } else {
    std::uint16_t crc = header_crc(f);
    if (f.bad_crc) crc ^= 0x5a5a;
    put16(o, crc);
  }
  const int cls = platform_class(f);
  put16(o, static_cast<unsigned>(f.icons.size()));
  for (const auto &ic : f.icons) put16(o, static_cast<unsigned>(ic.slots.size()));
  for (const auto &ic : f.icons) {
    put16(o, ic.flags);
    put16(o, ic.type);
    text_to_nul(o, ic.name);
    put16(o, ic.prev);
    put16(o, ic.next);
    put16(o, ic.origin);
    put16(o, ic.alt);
    put16(o, ic.child);
    put32(o, ic.treepos);
    for (const auto &s : ic.slots) {
      put16(o, s.id);
      put16(o, s.attr);
      if (s.expr) {
        if (cls == 3) {
          // The length word is four more than the code bytes, so 3 bytes store 7, unless
          // raw_length supplies it. A zero length ends the slot here, without second word or code.
          unsigned len = s.raw_length ? s.length : (s.data.empty() ? 0 : s.data.size() + 4);
          put16(o, len);
          if (len != 0) {
            put16(o, s.second);
            o += s.data;
          }
        } else {
          // Here it is two more, so 3 bytes store 5, and no second word follows.
          unsigned len = s.raw_length ? s.length : (s.data.empty() ? 0 : s.data.size() + 2);
          put16(o, len);
          o += s.data;
        }
      } else {
        text_to_nul(o, s.data);
      }
    }
    if (f.extra_word) put16(o, 0);
  }
  return o;
}

}  // namespace qdw
