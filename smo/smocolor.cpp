// Colour texts ("r,g,b" or a standard colour name) and the colour cells
// objects take, listed so that all of them go back at the end of a run.
#include "smo/smocolor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/namedcolor.h"
#include "smo/smo.h"
#include "smo/smocore.h"

namespace {
// Colours allocated on the object part's display outside any object.
CliPixelList program_pixels;
}  // namespace

// Fills in red, green, blue and flags only; no colour cell is taken and pixel is left alone. Null
// arguments return 0 with the colour untouched, while an unknown name returns 0 with black.
int SMOcvtSTRtoRGB(Display *display, const char *text, int form, XColor *color) {
  if (!text || !color) return 0;
  if (std::strchr(text, ',')) {
    if (form == 0) {
      short r = 0, g = 0, b = 0;
      std::sscanf(text, "%hd,%hd,%hd", &r, &g, &b);
      // Multiplying by 257 spreads 0-255 over the full 16 bits: 255 gives 65535 and 128 gives
      // 32896. The mask wraps larger numbers, so 300 becomes 44, and a component missing from the
      // text stays 0.
      color->red = static_cast<unsigned short>((r & 0xff) * 257);
      color->green = static_cast<unsigned short>((g & 0xff) * 257);
      color->blue = static_cast<unsigned short>((b & 0xff) * 257);
    } else if (*text) {
      unsigned r = 0, g = 0, b = 0;
      std::sscanf(text + 1, form == 1 ? "%04x%04x%04x" : "%02x%02x%02x", &r, &g, &b);
      color->red = static_cast<unsigned short>(r);
      color->green = static_cast<unsigned short>(g);
      color->blue = static_cast<unsigned short>(b);
    }
    color->flags = DoRed | DoGreen | DoBlue;
    return 1;
  }
  XColor found{};
  if (display && CLILookupSTDColorName(display, text, &found)) {
    color->red = found.red;
    color->green = found.green;
    color->blue = found.blue;
    color->flags = DoRed | DoGreen | DoBlue;
    return 1;
  }
  color->red = color->green = color->blue = 0;
  color->flags = DoRed | DoGreen | DoBlue;
  return 0;
}

// The result lives in one static buffer that the next call overwrites, so copy it before
// converting a second colour. An unknown form gives an empty text.
const char *SMOcvtRGBtoSTR(unsigned short red, unsigned short green, unsigned short blue, int form) {
  static char text[32];
  switch (form) {
    case 0:
      // Undoes the scaling by 257 in SMOcvtSTRtoRGB: 32896 >> 8 is 128 again.
      std::snprintf(text, sizeof text, "%d,%d,%d", red >> 8, green >> 8, blue >> 8);
      break;
    case 1:
      std::snprintf(text, sizeof text, "#%04x%04x%04x", red, green, blue);
      break;
    case 2:
      std::snprintf(text, sizeof text, "#%02x%02x%02x", red * 255 / 65535, green * 255 / 65535, blue * 255 / 65535);
      break;
    default:
      text[0] = '\0';
  }
  return text;
}

// Records the cell in the display's SMO_COLOR_SET, the set that SMOClearColors gives back.
int SMOget_PermColor(Display *display, XColor *color) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  return CLIBgetColorCell(display, color, &info->sets[SMO_COLOR_SET], 1);
}

unsigned long SMOgetColorIndex(Display *display, XColor *color) {
  SMOget_PermColor(display, color);
  return color->pixel;
}

// A null or unparsable spec becomes black instead of an error. While SMOcmap is still 0, the
// default colormap of the given display is used for parsing.
unsigned long SMOcvt_ColorStringP(Display *display, const char *spec, XColor *color) {
  *color = XColor{};
  if (!spec || !XParseColor(display, SMOcmap ? SMOcmap : DefaultColormap(display, DefaultScreen(display)), spec, color))
    *color = XColor{};
  color->flags = DoRed | DoGreen | DoBlue;
  return SMOgetColorIndex(display, color);
}

// Like SMOcvt_ColorStringP, but tied to SMOdisplay and SMOcmap, so it needs CVinitSMO to have run.
// It returns the caller's own structure.
XColor *SMOcvt_ColorStringS(const char *spec, XColor *color) {
  *color = XColor{};
  if (!spec || !XParseColor(SMOdisplay, SMOcmap, spec, color)) *color = XColor{};
  color->flags = DoRed | DoGreen | DoBlue;
  CLIBgetColorCell(SMOdisplay, color, &program_pixels, 1);
  return color;
}

// The null list means the cell is not entered in the set SMOClearColors walks.
int SMOget_WritableColor(XColor *color) { return CLIBgetColorCell(SMOdisplay, color, nullptr, 1); }

// Asks the server for the RGB values behind a pixel; the static result lasts until the next call.
XColor *SMOColorStruct(unsigned long pixel) {
  static XColor c;
  c = XColor{};
  c.pixel = pixel;
  XQueryColor(SMOdisplay, SMOcmap, &c);
  return &c;
}

// True from 17 map entries up, so 16 gives false, as does the initial 0 before CVinitSMO.
bool SMOdoColor() { return SMOmach[0] > 16; }

void SMOClearColors() {
  int n = 0;
  CliNodeInfo **nodes = CLIGetNodeInfoList(&n);
  for (int i = 0; i < n; ++i)
    if (nodes[i] && nodes[i]->display) CLIBdeallocateColors(nodes[i]->display, &nodes[i]->sets[SMO_COLOR_SET]);
}

// Reading the error also clears errno, so a second call with no new failure returns null.
const char *GetSysIOErr() {
  if (errno == 0) return nullptr;
  const char *text = std::strerror(errno);
  errno = 0;
  return text;
}
