// Font resources and the font catalogue.
#pragma once
#include <X11/Xlib.h>

// Reads the "Fontdpi" and "FontFoundry" resources of the display.
void GetAllFonts(Display *display);
extern int Fontdpi;
extern char FontFoundry[64];
