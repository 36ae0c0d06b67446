// Test support: writes drawn-object (".cvo") files, big-endian, with every
// field the reader uses set from a plain description and the fields it
// ignores or replaces filled with noise.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cvow {

struct Object {
  std::int32_t type = 4;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::int32_t vx2 = 0, vy2 = 0, vx3 = 0, vy3 = 0;   // triangle vertices 2 and 3
  std::string text;    // text, or picture file name; 128 bytes at most (no NUL then)
  std::string font;
  std::int32_t fill = 0, outline = 0;
  std::int32_t line_width = 1, line_style = 0, join_style = 0;
  std::uint16_t fill_rgb[3] = {0, 0, 0};
  std::uint16_t line_rgb[3] = {0, 0, 0};
};

struct File {
  std::int32_t width = 0, height = 0;
  std::optional<std::int32_t> count;   // the header's count; the number of objects when unset
  std::vector<Object> objects;
};

constexpr int HEADER_SIZE = 16;
constexpr int RECORD_SIZE = 656;

std::string record(const Object &o);
std::string write(const File &f);

}  // namespace cvow
