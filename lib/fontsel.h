// Font resources, the font catalogue and the font selection dialog.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

// Reads the "Fontdpi" and "FontFoundry" resources of the display.
void GetAllFonts(Display *display);
extern int Fontdpi;
extern char FontFoundry[64];
// The resolution the dialog's font patterns use: "*" when "Fontdpi" is
// missing or "0" (every resolution).
std::string FontselDpi();

// Size of the buffer BuildCVFontString fills.
constexpr int CV_FONT_STRING_SIZE = 200;
// The slash-separated internal description of an X logical font name
// ("-adobe-helvetica-bold-r-normal--14-140-75-75-p-77-iso8859-1" gives
// "Adobe/Helvetica/Bold/Roman/Normal/14") into a zeroed buffer of
// CV_FONT_STRING_SIZE bytes. An empty foundry field leaves the foundry out.
void BuildCVFontString(const char *x_name, char *buffer);

// The catalogue of installed fonts: foundries, their families, their
// styles, their point sizes (decipoints as texts, in numeric order; "0" is
// "Any Size" of a scalable font).
struct FontStyleEntry {
  std::string weight, slant, width, label;
  std::vector<std::string> sizes;
};
struct FontFamilyEntry {
  std::string name;
  std::vector<FontStyleEntry> styles;
};
struct FontFoundryEntry {
  std::string name;
  std::vector<FontFamilyEntry> families;
};
// Builds a catalogue from X font names as the server lists them: aliases
// (names not starting with "-"), names without weight and slant, and
// scaled instances of scalable fonts are left out.
std::vector<FontFoundryEntry> FontselBuildCatalogue(std::vector<std::string> names);
extern std::vector<FontFoundryEntry> MyFontList;
extern int foundry_cnt;

// The selection as 1-based list positions.
struct FontInfoRec {
  int foundry, family, style, size;
};
extern FontInfoRec FontInfo;

// The dialog and its parts: 0 dialog, 1 foundry field, 2 foundry list,
// 3 family field, 4 family list, 5 style field, 6 style list, 7 size field,
// 8 size list, 9 sample, 10 OK, 11 Cancel.
constexpr int FONT_WIDGETS = 12;
extern Widget FontWidgets[FONT_WIDGETS];

using FontOkProc = void (*)(int ok, const char *x_name, const char *tagged);
using FontCancelProc = void (*)(int, const char *, const char *);
// Remembers the callbacks; with `show` 1 shows the dialog (centred over the
// parent) preset to the tagged description when one is given. OK calls
// back with 1, the chosen X name and tagged description; Cancel and the
// window manager's close with three zeros.
void InvokeFontBox(Widget parent, int show, int x, int y, const char *tagged, FontOkProc ok, FontCancelProc cancel);
