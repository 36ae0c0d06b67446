// Writes stored-picture blocks of graphic objects into a directory, each
// preceded by the byte the image fuzz target reads first (form and depth):
// both forms, both byte orders, an older 14-word block.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/pagewriter.h"

using pagewriter::ImageBlock;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blockwrite DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The selecting byte goes out ahead of the block, and `big` sets only the byte order the block
  // is built in. The temporary stream closes at the end of the statement, so each file is complete
  // before the next.
  auto write = [&](const std::string &name, char first, const ImageBlock &b, bool big) {
    std::ofstream(dir + "/" + name, std::ios::binary) << first << pagewriter::image_block(b, big);
  };
  ImageBlock rgb;
  rgb.width = 3;
  rgb.height = 2;
  rgb.bytes_per_line = 12;
  // Two rows of 12 bytes make 24; the largest value, 23 * 10 = 230, still fits a byte.
  for (int i = 0; i < 24; ++i) rgb.rows += static_cast<char>(i * 10);
  write("x24_little", 0, rgb, false);
  write("x24_big", 0, rgb, true);
  ImageBlock pal;
  pal.width = 5;
  pal.height = 2;
  pal.depth = pal.bits_per_pixel = 8;
  pal.bytes_per_line = 8;
  for (int i = 0; i < 256; ++i)
    pal.palette.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(i << 8), 0x8000, 0, 7});
  // The length is given because the bytes contain NULs, at which a plain literal would end. Each
  // row is five pixels and three bytes of padding, 8 in all.
  pal.rows = std::string("\x00\x01\x02\x03\x04\x00\x00\x00\x05\x06\x07\x08\x09\x00\x00\x00", 16);
  write("x8_on_24", 0, pal, true);
  write("x8_on_8", 2, pal, false);
  ImageBlock old = pal;
  old.marked = false;
  old.x_records = false;
  // Ten entries are enough, as the pixels run from 0 to 9.
  old.palette.resize(10);
  write("older_big", 0, old, true);
  ImageBlock sgi = old;
  sgi.marked = true;
  // With a pad of 1 the rows lose their filler: 5 bytes each, 10 in all.
  sgi.unit = sgi.pad = 1;
  sgi.bytes_per_line = 5;
  sgi.rows = std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);
  write("sgi8_little", 1, sgi, false);
  write("sgi8_big", 1, sgi, true);
  ImageBlock sgi24 = sgi;
  sgi24.depth = sgi24.bits_per_pixel = 24;
  // Five pixels of three bytes make 15 a row, hence the 30 bytes of two rows below.
  sgi24.bytes_per_line = 15;
  sgi24.palette.clear();
  sgi24.rows = std::string(30, '\x42');
  write("sgi24_big", 1, sgi24, true);
  return 0;
}
