// Animation files byte by byte, for tests: a header, then records of three
// 16-bit little-endian words (flags, type word, size) and the data. Every
// part is its own call so that a test can damage any of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace aniwriter {

// Kinds of file: the current and the older binary kind, and the oldest,
// whose kind byte is the character '1' and whose header has 64 bytes more.
constexpr std::uint8_t KIND_2 = 2;
constexpr std::uint8_t KIND_1 = 1;
constexpr std::uint8_t KIND_OLD = '1';

// Type words of kinds 1 and 2 for the record types 0 to 11.
std::uint16_t type_word(int record_type);

std::string word(std::uint16_t value);
// Kind and version bytes; for KIND_OLD the two spare words and 60 bytes.
std::string header(std::uint8_t kind, std::uint8_t version);
// Fields joined, each with its NUL.
std::string fields(const std::vector<std::string> &texts);
// A record whose size word is the data's length.
std::string record(std::uint16_t flags, std::uint16_t type_word, const std::string &data);
// A record with any size word (negative, too long, too short).
std::string raw_record(std::uint16_t flags, std::uint16_t type_word, std::uint16_t size, const std::string &data);

}  // namespace aniwriter
