// A headless rich-text control for the fuzz targets: every font is one
// stand-in, colour cells are made up from the RGB value, messages and the
// bell are counted.
#pragma once
#include <cstring>

#include "text/richtext.h"

namespace richhost {

inline int messages = 0;
inline XFontStruct font{};

inline void install() {
  wyse_host.load_font = [](Display *, const char *) { return &font; };
  wyse_host.perm_color = [](Display *, XColor *c) {
    c->pixel = c->red >> 8;
    return 1;
  };
  wyse_host.str_to_rgb = [](Display *, const char *, XColor *c) {
    c->red = c->green = c->blue = 0;
    return 0;
  };
  wyse_host.message = [](int) { ++messages; };
  wyse_host.beep = [] {};
  WyseTranslateVariable = nullptr;
}

}  // namespace richhost
