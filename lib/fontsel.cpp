#include "lib/fontsel.h"

#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

int Fontdpi = 0;
char FontFoundry[64] = "";

void GetAllFonts(Display *display) {
  if (const char *v = XGetDefault(display, "CORVANE", "Fontdpi")) Fontdpi = std::atoi(v);
  if (const char *v = XGetDefault(display, "CORVANE", "FontFoundry"))
    std::snprintf(FontFoundry, sizeof FontFoundry, "%s", v);
}

void BuildCVFontString(const char *x_name, char *buffer) {
  std::memset(buffer, 0, CV_FONT_STRING_SIZE);
  if (!x_name || *x_name != '-') return;
  std::string out;
  const char *p = x_name + 1;
  // An empty foundry leaves no foundry and no slash.
  int field = 0;
  if (*p == '-') {
    ++p;
    field = 1;
  }
  auto capital = [](std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
  };
  // Fields: 0 foundry, 1 family, 2 weight, 3 slant, 4 set width, 5 add
  // style, 6 pixel size, 7 point size; the rest is not part of the text.
  while (field <= 7) {
    const char *end = std::strchr(p, '-');
    std::string value = end ? std::string(p, end) : std::string(p);
    switch (field) {
      case 0: case 1: case 2: case 4:
        out += capital(value) + "/";
        break;
      case 3: {
        const char c = value.empty() ? 'r' : static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
        out += (c == 'o') ? "Oblique/" : (c == 'i') ? "Italic/" : "Roman/";
        break;
      }
      case 7:
        out += std::to_string(std::atoi(value.c_str()) / 10);
        break;
      default:
        break;
    }
    if (!end) break;
    p = end + 1;
    ++field;
  }
  std::snprintf(buffer, CV_FONT_STRING_SIZE, "%s", out.c_str());
}
