// Writes smart-text files for the tests, from the file format alone: a
// palette block, pages and text blocks with their bracketed headers.
#pragma once
#include <string>
#include <vector>

namespace smtw {

struct Rgb {
  int r = 0, g = 0, b = 0;   // 0 to 65535
};

// "*ColorTableStart", `lines` lines of six colours (18 numbers), then
// "*ColorTableEnd". Missing colours are written as 0 0 0.
inline std::string palette(const std::vector<Rgb> &colors, int lines = 11, const std::string &eol = "\n") {
  std::string s = "*ColorTableStart" + eol;
  for (int l = 0; l < lines; ++l) {
    for (int c = 0; c < 6; ++c) {
      std::size_t i = static_cast<std::size_t>(l * 6 + c);
      Rgb v = i < colors.size() ? colors[i] : Rgb{};
      s += ' ' + std::to_string(v.r) + ' ' + std::to_string(v.g) + ' ' + std::to_string(v.b);
    }
    s += eol;
  }
  return s + "*ColorTableEnd" + eol;
}

// The 14 header fields of a text block, with the format's defaults.
struct Block {
  int flags = 0, x = 0, y = 0, width = 40, height = 40;
  int color = 0, background = 0, border_color = 0, border_style = 1, border_width = 1;
  int shadow_style = 5, shadow_depth = 0, alignment = 15, spacing = 19;
  // The text exactly as its file lines are, line ends included.
  std::string text;
};

// A selectable block's flags for area number n.
inline int area_flags(int n) { return 0x20 | (n << 16); }

inline std::string header(const Block &b) {
  const int f[14] = {b.flags,        b.x,           b.y,          b.width,        b.height,
                     b.color,        b.background,  b.border_color, b.border_style, b.border_width,
                     b.shadow_style, b.shadow_depth, b.alignment,  b.spacing};
  std::string s = "*TextBlockStart[";
  for (int i = 0; i < 14; ++i) s.append(i ? ";" : "").append(std::to_string(f[i]));
  return s + "]";
}

inline std::string block(const Block &b, const std::string &eol = "\n") {
  std::string s = header(b) + eol + b.text;
  if (!b.text.empty() && b.text.back() != '\n') s += eol;
  return s + "*TextBlockEnd" + eol;
}

inline std::string page(const std::string &name, int width, int height, const std::vector<Block> &blocks,
                        const std::string &eol = "\n") {
  std::string s = "*PageStart[" + name + ";" + std::to_string(width) + ";" + std::to_string(height) + "]" + eol;
  for (const Block &b : blocks) s += block(b, eol);
  return s + "*PageEnd" + eol;
}

// A text format statement: "\[font;fg;bg]".
inline std::string stmt(const std::string &font, int fg, int bg) {
  return "\\[" + font + ";" + std::to_string(fg) + ";" + std::to_string(bg) + "]";
}

}  // namespace smtw
