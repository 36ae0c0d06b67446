// The X colour database (rgb.txt: lines of red, green and blue from 0 to
// 255 and a name) read without a display, so that a program without one
// names colours as the X server does: case does not matter, blanks do.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct PvNamedColor {
  std::string name;  // in lower case
  unsigned char rgb[3];
};

// One line of the database (without its line end): 1 with the colour and
// its name (blanks around it removed), 0 for a comment ("!"), a line
// without three numbers and a name, or a number outside 0..255.
int PVcolorDbLine(const char *line, std::size_t len, unsigned char rgb[3], std::string *name);
// The colours of a whole database text, sorted by name; of names that
// differ only in case the first one listed counts.
std::vector<PvNamedColor> PVcolorDbParse(const char *data, std::size_t len);
// Looks a colour name up in the X colour database file
// (/usr/share/X11/rgb.txt, else /etc/X11/rgb.txt), read on first use.
// 1 with the colour, 0 for a name it does not hold.
int PVlookupColorName(const char *name, unsigned char rgb[3]);
// The file PVlookupColorName reads (tests point it elsewhere); read again
// on the next lookup.
void PVsetColorDbPath(const char *path);
