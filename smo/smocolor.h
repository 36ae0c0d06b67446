// Colour texts of property values and the colour cells of objects.
#pragma once
#include <X11/Xlib.h>

// The display record's pixel set that lists the cells objects took.
constexpr int SMO_COLOR_SET = 6;

int SMOcvtSTRtoRGB(Display *display, const char *text, int form, XColor *color);
const char *SMOcvtRGBtoSTR(unsigned short red, unsigned short green, unsigned short blue, int form);
int SMOget_PermColor(Display *display, XColor *color);
unsigned long SMOgetColorIndex(Display *display, XColor *color);
unsigned long SMOcvt_ColorStringP(Display *display, const char *spec, XColor *color);
XColor *SMOcvt_ColorStringS(const char *spec, XColor *color);
int SMOget_WritableColor(XColor *color);
XColor *SMOColorStruct(unsigned long pixel);
bool SMOdoColor();
const char *GetSysIOErr();
