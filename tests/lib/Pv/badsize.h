// Small picture files whose headers claim far more than the files hold, one
// or more for every reader, with the text each reader refuses them with;
// and a few cut-short files that must still load. Shared by the readers'
// size test and the benchmark that times the refusals.
#pragma once
#include <string>
#include <vector>

#include "lib/Pv/pv.h"

namespace badsize {

using Loader = int (*)(const char *, PictureInfo *);

// One row of the table, filled by position in cases(), so a new field belongs at the end, with a
// default. Rows for refused files stop at `refusal` and leave w and h at 0.
struct Case {
  const char *name;
  const char *file;  // name of the fixture (its extension tells nothing)
  // The whole file, usually with zero bytes inside, so it has to be written by its size and not as
  // a C string.
  std::string bytes;
  Loader load;
  const char *refusal;  // text the refusal shows; null: the file loads
  int w = 0, h = 0;     // the size it loads at
};

// Low byte first. Only the low 16 bits survive: 8192 gives 00 20, and 65536 would give 00 00. The
// braces make a string of exactly two characters, so a zero byte is kept.
inline std::string le16(long v) { return {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255)}; }
// Low half first: 8388608 (0x800000) gives 00 00 80 00.
inline std::string le32(long v) { return le16(v & 0xffff) + le16((v >> 16) & 0xffff); }
inline std::string be16(long v) { return {static_cast<char>((v >> 8) & 255), static_cast<char>(v & 255)}; }
// Unsigned, so that a claim such as 0xfffffff0 fits even where long has 32 bits.
inline std::string be32(unsigned long v) {
  return be16(static_cast<long>((v >> 16) & 0xffff)) + be16(static_cast<long>(v & 0xffff));
}
inline std::string zeros(size_t n) { return std::string(n, '\0'); }
// Fills up to n, but also cuts a string that is already longer, so a header must fit its n.
inline std::string pad(std::string s, size_t n, char c = '\0') {
  s.resize(n, c);
  return s;
}

// BMP: file header, 40-byte information header, a table of `colours`
// entries, then `data`.
inline std::string bmp(long w, long h, int bits, long colours, const std::string &data, long offBits = -1,
                       int compression = 0) {
  // Where the pixels really start: with 2 colours 14 + 40 + 8 = 62, so 68 bytes of data make a
  // file of 130. An `offBits` of 0 or more replaces this only in the header's offset field; the
  // file size field stays true.
  long off = 14 + 40 + 4 * colours;
  std::string s = "BM" + le32(off + static_cast<long>(data.size())) + le32(0) + le32(offBits < 0 ? off : offBits);
  s += le32(40) + le32(w) + le32(h) + le16(1) + le16(bits) + le32(compression) + le32(0) + le32(2835) + le32(2835) +
       le32(colours) + le32(0);
  // Entry i is the grey (i, i, i) and a zero byte, four bytes each as the offset above counts
  // them.
  for (long i = 0; i < colours; i++) s += std::string{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
  return s + data;
}

// xmax and ymax are the last column and row, so the picture is one larger each way: 65535 claims
// 65,536, the most 16 bits can say. `bpl` counts the bytes of one plane's line: 1000 pixels in 3
// planes of 8 bits take 3000 bytes a line.
inline std::string pcx(long xmax, long ymax, int bits, int planes, long bpl, const std::string &data) {
  std::string h = std::string{10, 5, 1, static_cast<char>(bits)} + le16(0) + le16(0) + le16(xmax) + le16(ymax) +
                  le16(72) + le16(72) + zeros(48) + std::string(1, '\0') + std::string(1, static_cast<char>(planes)) +
                  le16(bpl) + le16(1);
  // The fields above come to 70 bytes; the data must start at 128.
  return pad(h, 128) + data;
}

// `bodyLen` is only what the BODY chunk claims and need not match body.size(); that gap is what
// the 0xfffffff0 row tests.
inline std::string ilbm(int w, int h, int planes, int compression, unsigned long bodyLen, const std::string &body) {
  // These fields must add up to 20 bytes, the length written after "BMHD" below.
  std::string bmhd = be16(w) + be16(h) + be16(0) + be16(0) + std::string{static_cast<char>(planes), 0,
                                                                       static_cast<char>(compression), 0} +
                     be16(0) + std::string{10, 11} + be16(w) + be16(h);
  std::string chunks = "ILBM" + std::string("BMHD") + be32(20) + bmhd + "BODY" + be32(bodyLen) + body;
  // The outer length is the true one: with a body of 16 bytes, 4 + 28 + 8 + 16 = 56. Only the
  // inner claim is false.
  return "FORM" + be32(static_cast<unsigned long>(chunks.size())) + chunks;
}

// A little-endian TIFF of one strip of 8-bit grey samples.
inline std::string tiff(long w, long h, unsigned long stripAt, unsigned long stripBytes, int compression,
                        const std::string &data) {
  // One directory entry. The table stays in ascending tag order, as TIFF asks, and its values are
  // written as 16 bits for type 3 and 32 bits for type 4.
  struct Entry {
    int tag, type;
    unsigned long value;
  } entries[] = {{256, 4, static_cast<unsigned long>(w)},
                 {257, 4, static_cast<unsigned long>(h)},
                 {258, 3, 8},
                 {259, 3, static_cast<unsigned long>(compression)},
                 {262, 3, 1},
                 {273, 4, stripAt},
                 {277, 3, 1},
                 {278, 4, static_cast<unsigned long>(h)},
                 {279, 4, stripBytes}};
  // The directory follows this 8-byte header at once, hence offset 8. The 9 is the number of
  // entries above; adding one means changing it here and in TIFF_DATA.
  std::string s = "II*" + std::string(1, '\0') + le32(8) + le16(9);
  for (const Entry &e : entries) {
    s += le16(e.tag) + le16(e.type) + le32(1);
    // A 16-bit value sits at the front of the four-byte field: 32773 gives 05 80 00 00.
    s += e.type == 3 ? le16(static_cast<long>(e.value)) + le16(0) : le32(static_cast<long>(e.value));
  }
  // The zero says that no other directory follows. The data then starts at 8 + 2 + 108 + 4 = 122.
  return s + le32(0) + data;
}
// Where tiff() puts its data.
constexpr unsigned long TIFF_DATA = 8 + 2 + 9 * 12 + 4;

// Eight words, 32 bytes, with no colour map, so the data follows directly.
inline std::string sun(long w, long h, int depth, int type, const std::string &data) {
  return be32(0x59a66a95) + be32(w) + be32(h) + be32(depth) + be32(0) + be32(type) + be32(0) + be32(0) + data;
}

// An 18-byte header with 24 bits a pixel: 5000 x 5000 claims 75,000,000 bytes.
inline std::string targa(long w, long h, const std::string &data) {
  return std::string{0, 0, 2} + zeros(9) + le16(w) + le16(h) + std::string{24, 0} + data;
}

// The header is filled to its fixed 512 bytes. With one byte a sample, 4000 x 4000 x 3 claims
// 48,000,000.
inline std::string iris(long w, long h, int z, int storage, const std::string &data) {
  return pad(be16(474) + std::string{static_cast<char>(storage), 1} + be16(3) + be16(w) + be16(h) + be16(z), 512) +
         data;
}

inline std::string xwd(long w, long h, const std::string &data) {
  // 25 words make the 100 bytes that the first word states. A line takes w bytes at 8 bits a
  // pixel, and no colour entries come before the data.
  const unsigned long f[25] = {100, 7, 2, 8, static_cast<unsigned long>(w), static_cast<unsigned long>(h), 0, 1, 8, 1,
                               8, 8, static_cast<unsigned long>(w), 3, 0, 0, 0, 8, 0, 0, static_cast<unsigned long>(w),
                               static_cast<unsigned long>(h), 0, 0, 0};
  std::string s;
  for (unsigned long v : f) s += be32(v);
  return s + data;
}

// The height goes before the width here, unlike in the other builders; a square picture would not
// show a swap.
inline std::string pm(long w, long h, const std::string &data) {
  return be32(0x56494557) + be32(1) + be32(h) + be32(w) + be32(1) + be32(0x8001) + be32(0) + data;
}

inline std::string fits(long w, long h, const std::string &data) {
  auto card = [](const std::string &key, const std::string &value) {
    // The value ends at column 30: "5000" gets 16 blanks before it. A value over 20 characters
    // would make the unsigned subtraction wrap and the string constructor throw.
    std::string c = pad(key, 8, ' ') + "= " + std::string(20 - value.size(), ' ') + value;
    return pad(c, 80, ' ');
  };
  std::string head = card("SIMPLE", "T") + card("BITPIX", "8") + card("NAXIS", "2") +
                     card("NAXIS1", std::to_string(w)) + card("NAXIS2", std::to_string(h)) + pad("END", 80, ' ');
  // Six cards take 480 bytes; blanks fill the header to one 2880-byte block, where the data
  // starts.
  return pad(head, 2880, ' ') + data;
}

inline std::string gif(long w, long h, const std::string &lzw) {
  // 0x80 announces a global colour table of two entries, the six bytes added next.
  std::string s = "GIF89a" + le16(w) + le16(h) + std::string{static_cast<char>(0x80), 0, 0};
  s += std::string{0, 0, 0, static_cast<char>(255), static_cast<char>(255), static_cast<char>(255)};
  s += ',' + le16(0) + le16(0) + le16(w) + le16(h) + std::string(1, '\0');
  // The code size, then a single data block whose length is one byte, so `lzw` can hold at most
  // 255 bytes; an empty block and the trailer end the file.
  s += std::string(1, 2) + std::string(1, static_cast<char>(lzw.size())) + lzw + std::string(1, '\0') + ";";
  return s;
}

// Takes no picture data: the file is 17 bytes long whatever size it claims.
inline std::string utahRle(long w, long h) {
  return std::string{0x52, static_cast<char>(0xcc)} + le16(0) + le16(0) + le16(w) + le16(h) +
         std::string{2, 3, 8, 0, 0} + std::string(1, '\0') + std::string(1, 7);
}

// LoadFITS takes a third argument, so it does not fit Loader by itself.
inline int loadFits(const char *path, PictureInfo *p) { return LoadFITS(path, p, 0); }

// Builds every file anew at each call, some of them hundreds of kilobytes, so a timing should keep
// the result and not call this inside the measured part. File names differ from row to row, so all
// can lie in one directory.
inline std::vector<Case> cases() {
  // Twenty bytes stand for the data of most refused files. In the RLE8 row they read as ten runs
  // of 17 pixels, 170 of the 64,000,000 claimed.
  const std::string some(20, '\x11');
  return {
      // The five named in the report that asked for these checks.
      {"BMP 1-bit of width 8,388,608 in 130 bytes", "wide.bmp", bmp(8388608, 17, 1, 2, std::string(68, '\x55')),
       LoadBMP, "File too short for its picture size."},
      {"BMP whose pixels lie past the end", "far.bmp", bmp(4, 4, 8, 2, std::string(16, '\1'), 1000000), LoadBMP,
       "Pixel data past the end of the file."},
      {"PCX of 148 bytes claiming 65,536 x 65,536", "huge.pcx", pcx(65535, 65535, 1, 1, 8192, some), LoadPCX,
       "Insufficient resources to load PCX file"},
      {"ILBM whose BODY claims 0xfffffff0 bytes", "body.iff", ilbm(320, 200, 8, 0, 0xfffffff0, std::string(16, '\3')),
       LoadIFF, "pviff: file too short for its picture size"},
      {"TIFF whose strip lies past the end", "far.tif", tiff(8, 8, 1000000, 64, 1, std::string(64, '\5')), LoadTIFF,
       "Strip offset past the end of the file"},
      // Every other reader of uncompressed or run-length data.
      {"BMP RLE8 of 8000 x 8000", "rle.bmp", bmp(8000, 8000, 8, 2, some + std::string{0, 1}, -1, 1), LoadBMP,
       "File too short for its picture size."},
      {"PCX 8-bit of 8000 x 8000", "wide.pcx", pcx(7999, 7999, 8, 1, 8000, some), LoadPCX,
       "PCX file too short for its picture size"},
      {"ILBM ByteRun1 of 4000 x 4000", "big.iff", ilbm(4000, 4000, 8, 1, 16, std::string(16, '\3')), LoadIFF,
       "pviff: file too short for its picture size"},
      {"TIFF of 5000 x 5000 holding 100 bytes", "short.tif",
       tiff(5000, 5000, TIFF_DATA, 25000000, 1, std::string(100, '\5')), LoadTIFF,
       "File too short for its picture size"},
      {"TIFF PackBits of 5000 x 5000 holding 100 bytes", "packed.tif",
       tiff(5000, 5000, TIFF_DATA, 100, 32773, std::string(100, '\5')), LoadTIFF,
       "File too short for its picture size"},
      {"Sun byte-encoded of 8000 x 8000", "rle.ras", sun(8000, 8000, 8, 2, some), LoadSunRas,
       "file too short for its picture size"},
      {"Sun plain of 8000 x 8000", "plain.ras", sun(8000, 8000, 8, 1, some), LoadSunRas, "file read error"},
      {"Targa of 5000 x 5000", "big.tga", targa(5000, 5000, some), LoadTarga, "file too short for its picture size"},
      {"IRIS verbatim of 4000 x 4000 x 3", "big.rgb", iris(4000, 4000, 3, 0, some), LoadIRIS,
       "file too short for its picture size"},
      {"XWD of 5000 x 5000", "big.xwd", xwd(5000, 5000, some), LoadXWD, "file too short for its image size"},
      {"PM of 5000 x 5000", "big.pm", pm(5000, 5000, some), LoadPM, "file read error"},
      {"FITS of 5000 x 5000", "big.fits", fits(5000, 5000, some), loadFits, "FITS file too short for its image size"},
      {"GIF of 5000 x 5000", "big.gif", gif(5000, 5000, "\x8c\x2d\x99"), LoadGIF,
       "GIF file too short for its picture size"},
      {"X11 bitmap of 10000 x 10000", "big.xbm",
       "#define t_width 10000\n#define t_height 10000\nstatic char t_bits[] = {\n0x00, 0x00 };\n", LoadXBM,
       "file too short for its bitmap size"},
      {"XPM of 5000 x 5000", "big.xpm", "/* XPM */\nstatic char *t[] = {\n\"5000 5000 2 1\",\n\"a c #000000\",\n\"b c #ffffff\",\n\"ab\"\n};\n",
       LoadXPM, "Not enough memory to load pixmap"},
      {"PGM of 5000 x 5000", "big.pgm", "P5\n5000 5000\n255\n" + some, LoadPBM, "File too short for its picture size."},
      {"Utah RLE of 16000 x 16000", "big.rle", utahRle(16000, 16000), LoadRLE,
       "RLE file too short for its picture size."},
      {"VICAR of 5000 x 5000", "big.vic", pad("LBLSIZE=100 FORMAT='BYTE' NL=5000 NS=5000", 100, ' ') + some, LoadPDS,
       "LoadPDS: error reading image data"},
      // Cut short, but holding enough of their data: they load, the rest
      // filled.
      {"BMP 8-bit of 1200 x 1000 holding 200 rows", "cut.bmp", bmp(1200, 1000, 8, 2, std::string(1200 * 200, '\1')),
       LoadBMP, nullptr, 1200, 1000},
      {"PGM of 1500 x 1000 holding 100 rows", "cut.pgm", "P5\n1500 1000\n255\n" + std::string(1500 * 100, '\7'),
       LoadPBM, nullptr, 1500, 1000},
      {"PCX 24-bit of 1000 x 1000 holding 100 lines", "cut.pcx",
       pcx(999, 999, 8, 3, 1000, std::string(3000 * 100, '\x21')), LoadPCX, nullptr, 1000, 1000},
  };
}

}  // namespace badsize
