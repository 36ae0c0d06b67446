// Font resources and the font catalogue.
#pragma once
#include <X11/Xlib.h>

// Reads the "Fontdpi" and "FontFoundry" resources of the display.
void GetAllFonts(Display *display);
extern int Fontdpi;
extern char FontFoundry[64];

// Size of the buffer BuildCVFontString fills.
constexpr int CV_FONT_STRING_SIZE = 200;
// The slash-separated internal description of an X logical font name
// ("-adobe-helvetica-bold-r-normal--14-140-75-75-p-77-iso8859-1" gives
// "Adobe/Helvetica/Bold/Roman/Normal/14") into a zeroed buffer of
// CV_FONT_STRING_SIZE bytes. An empty foundry field leaves the foundry out.
void BuildCVFontString(const char *x_name, char *buffer);
