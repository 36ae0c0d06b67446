// Test support: writes QD files from a plain description, so that tests and
// the bundled sample can make the applications they run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qdw {

constexpr std::uint16_t NONE = 0xffff;

struct Slot {
  std::uint16_t id = 0x3fff;   // free text
  std::uint16_t attr = 0;
  std::string data;            // text; for an expression slot the code bytes
  bool expr = false;           // slot 1 of a Variable icon: a compiled expression
  bool raw_length = false;     // expression: write `length` as the stored length word
  std::uint16_t length = 0;
  std::uint16_t second = 0;    // class-3 expressions: the second length word
};

struct Icon {
  std::uint16_t flags = 0x0002;
  std::uint16_t type = 0;
  std::string name;
  // 1-based positions of the target icons in the file, or NONE / 0xfffe.
  std::uint16_t prev = NONE, next = NONE, origin = NONE, alt = NONE, child = NONE;
  std::uint32_t treepos = 0;
  std::vector<Slot> slots;
};

struct File {
  std::string ident = "CORVANO";   // seven letters between the two 0x81 bytes
  std::string version = "6.02";
  char access = '0';
  char runonly = '0';
  std::string platform = "WS";
  bool bad_crc = false;            // store a check word that does not match
  bool extra_word = false;         // one more 16-bit word after each icon record
  std::vector<Icon> icons;
};

// CRC-16 of the header as the reader computes it.
std::uint16_t header_crc(const File &f);

// The bytes of the QD file.
std::string write(const File &f);

// Reads the readable description (see qdwrite.cpp for its grammar). Throws
// std::runtime_error with a line number on a mistake.
File parse(const std::string &text);

}  // namespace qdw
