/*
 * Builds animation files as strings of bytes: a caller starts with header() and appends one
 * record() after another, whose data fields() can join from texts. Every multi-byte number passes
 * through word(), low byte first. Nothing is kept between calls.
 */
#include "tests/support/aniwriter.h"

namespace aniwriter {

std::uint16_t type_word(int record_type) {
  // Record type -> type word of the file: picture 2, colour fill 3,
  // restore 12, sprite 13, shapes 14, nested file 4, pause 8, wait 9,
  // lock 5, unlock 6, invert locks 7, comment 1.
  static const std::uint16_t words[12] = {2, 3, 12, 13, 14, 4, 8, 9, 5, 6, 7, 1};
  // A record type outside 0 to 11 gives type word 0, which no entry of the table uses.
  return (record_type >= 0 && record_type < 12) ? words[record_type] : 0;
}

std::string word(std::uint16_t value) {
  std::string s;
  s += static_cast<char>(value & 0xff);
  s += static_cast<char>(value >> 8);
  return s;
}

std::string header(std::uint8_t kind, std::uint8_t version) {
  std::string s;
  s += static_cast<char>(kind);
  s += static_cast<char>(version);
  if (kind == KIND_OLD) s += word(0x1234) + word(0x5678) + std::string(60, 'h');
  return s;
}

std::string fields(const std::vector<std::string> &texts) {
  std::string s;
  for (const std::string &t : texts) {
    s += t;
    // An empty text still leaves its NUL, so {"a", ""} becomes three bytes; no texts at all give
    // no bytes.
    s += '\0';
  }
  return s;
}

std::string raw_record(std::uint16_t flags, std::uint16_t type_word, std::uint16_t size, const std::string &data) {
  return word(flags) + word(type_word) + word(size) + data;
}

std::string record(std::uint16_t flags, std::uint16_t type_word, const std::string &data) {
  // The size word holds 16 bits, so the data must stay below 65536 bytes for it to match.
  return raw_record(flags, type_word, static_cast<std::uint16_t>(data.size()), data);
}

}  // namespace aniwriter
