// Test support: rich-text save blocks (new format, and the older format in
// either byte order) written byte by byte from the layout alone, sharing no
// code with the control's packer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rtfw {

struct Run {
  std::uint16_t start, length;
  std::int32_t value;
  std::uint8_t kind;
};
struct Color {
  std::uint16_t r, g, b;
  bool transparent = false;
};
struct Block {
  std::int16_t wrap = 0, spare = 0;
  std::uint8_t spacing = 10, align = 0;
  std::int16_t text_color = -1;
  std::uint16_t background = 0xFFFF;
  std::int16_t text_bg = -1;
  std::int16_t font = 0;
  std::vector<Color> colors;
  std::vector<std::string> fonts;
  std::vector<Run> runs;
  std::string text;
};

// Appends a number of `bytes` bytes in the given byte order.
inline void put(std::string &s, std::uint32_t v, int bytes, bool big = false) {
  for (int i = 0; i < bytes; ++i) {
    int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
    s.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

inline std::string block(const Block &b) {
  std::string colors, fonts, runs;
  for (const Color &c : b.colors) {
    put(colors, c.r, 2);
    put(colors, c.g, 2);
    put(colors, c.b, 2);
    put(colors, c.transparent ? 0x80 : 0, 1);
    put(colors, 0, 1);
  }
  for (const std::string &f : b.fonts) fonts += f + '\0';
  if (!b.fonts.empty()) fonts += '\0';
  for (const Run &r : b.runs) {
    put(runs, r.start, 2);
    put(runs, r.length, 2);
    put(runs, static_cast<std::uint32_t>(r.value), 4);
    put(runs, r.kind, 1);
  }
  std::string s;
  put(s, 0x1A07, 2);                     // magic: 07 1A
  put(s, 54, 2);                         // version
  put(s, static_cast<std::uint16_t>(b.wrap), 2);
  put(s, runs.size(), 2);
  put(s, fonts.size(), 2);
  put(s, b.text.size(), 2);
  put(s, colors.size(), 2);
  put(s, 0, 2);                          // reserved
  put(s, static_cast<std::uint16_t>(b.spare), 2);
  put(s, b.spacing, 1);
  put(s, b.align, 1);
  put(s, static_cast<std::uint16_t>(b.text_color), 2);
  put(s, b.background, 2);
  put(s, static_cast<std::uint16_t>(b.text_bg), 2);
  put(s, static_cast<std::uint16_t>(b.font), 2);
  return s + colors + fonts + runs + b.text + '\0';
}

// The older block: 44-byte header, tables with their own version word
// (0x0200 every row, 0x0100 the rows in use), 12-byte runs and a counted
// trailing NUL. `big` gives the header, runs and tables big-endian.
inline std::string old_block(const Block &b, bool big, std::uint16_t table_version = 0x0200) {
  std::string colors, fonts, runs;
  if (!b.colors.empty()) {
    put(colors, table_version, 2, big);
    put(colors, b.colors.size(), 2, big);
    for (const Color &c : b.colors) {
      put(colors, c.r, 2, big);
      put(colors, c.g, 2, big);
      put(colors, c.b, 2, big);
    }
  }
  if (!b.fonts.empty()) {
    put(fonts, table_version, 2, big);
    put(fonts, b.fonts.size(), 2, big);
    for (const std::string &f : b.fonts) fonts += f + '\0';
  }
  for (const Run &r : b.runs) {
    put(runs, r.start, 2, big);
    put(runs, r.length, 2, big);
    put(runs, static_cast<std::uint32_t>(r.value), 4, big);
    put(runs, r.kind, 1);
    runs += "\x55\x55\x55";              // not read
  }
  std::string s;
  put(s, 0x1A08, 2, big);                // 1A 08 big-endian, 08 1A little
  put(s, 3, 2, big);                     // version, not used
  put(s, static_cast<std::uint16_t>(b.wrap), 2, big);
  put(s, runs.size(), 2, big);
  put(s, fonts.size(), 2, big);
  put(s, b.text.size() + 1, 2, big);     // with its NUL
  put(s, colors.size(), 2, big);
  put(s, b.spacing, 1);
  put(s, b.align, 1);
  put(s, static_cast<std::uint16_t>(b.font), 2, big);
  put(s, static_cast<std::uint16_t>(b.spare), 2, big);
  put(s, static_cast<std::uint16_t>(b.text_color), 4, big);
  put(s, static_cast<std::uint16_t>(b.text_bg), 4, big);
  s += std::string(16, '\x77');          // not read
  return s + colors + fonts + runs + b.text + '\0';
}

}  // namespace rtfw
