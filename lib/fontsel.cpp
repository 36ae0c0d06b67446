#include "lib/fontsel.h"

#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>

int Fontdpi = 0;
char FontFoundry[64] = "";

void GetAllFonts(Display *display) {
  if (const char *v = XGetDefault(display, "CORVANE", "Fontdpi")) Fontdpi = std::atoi(v);
  if (const char *v = XGetDefault(display, "CORVANE", "FontFoundry"))
    std::snprintf(FontFoundry, sizeof FontFoundry, "%s", v);
}
