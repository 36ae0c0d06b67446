// The PCX reader's small library: the 128-byte header, its checks and the
// trailing 256-colour palette, on file descriptors. Its state is static:
// one load at a time.
#pragma once
#include <cstdint>

struct PcxHeader {
  std::uint8_t manufacturer, version, encoding, bitsPerPixel;
  std::uint16_t xmin, ymin, xmax, ymax, hres, vres;
  std::uint8_t colorMap[48];  // 16 RGB triplets
  std::uint8_t planes;
  std::uint16_t bytesPerLine, paletteInfo;
  std::uint8_t paletteFlag;  // PCX_PAL_*
  std::uint8_t palette[768];  // the trailing palette, when read
};

constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_PAL_NONE = 0, PCX_PAL_HEADER = 1, PCX_PAL_TRAILING = 2;

// The raw header of the last load, as read.
extern unsigned char PCXrawHeader[PCX_HEADER_SIZE];

int LIB_PCXLoadHeader(PcxHeader *hdr, int fd);
void LIB_PCXConvertHeader(PcxHeader *hdr);
int LIB_PCXLoadPalette(PcxHeader *hdr, int fd);
int LIB_PCXFormatOK(const PcxHeader *hdr);
long LIB_FileLength(int fd);
int LIB_PCXFileLoadHeader(PcxHeader *hdr, const char *path);
int LIB_PCXFileHasPalette(const char *path);
int LIB_PCXSetSystemPalette(const PcxHeader *hdr);
std::uint16_t LIB_PCXNumColors(const PcxHeader *hdr);
int LIB_ColorUpdateNeeded();
void LIB_ColorUpdate(int mode, unsigned char *planes, int bytesPerPlane);
void LIB_ReleaseMemory(void **block);

// Reports through message 60063.
void PCXerr(const char *text);
void PCXshowIOerr(const char *text);
