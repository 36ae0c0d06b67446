// Font descriptions, substitution and loading.
//
// Three forms name a font: the tagged description of authored applications
// and pages ("FAM:Helvetica;PNT:24;WGT:Bold"), the slash-separated internal
// description (Adobe/Helvetica/Bold/Roman/Normal/24, or five parts without
// the foundry), and the X logical font name the server is asked for.
#pragma once
#include <X11/Xlib.h>

// Size of the heap texts the converters return.
constexpr int FONT_TEXT_SIZE = 256;
// One part of an internal description.
constexpr int FONT_PART_SIZE = 64;

// A new heap text (free it) with the internal description, or null when the
// text holds no ";" or is "XDefault"; empty without a family, or without
// either a points or a height item.
char *TaggedFontToInternal(const char *tagged);
// A new heap text with the tagged description, or null when the text holds
// no "/" or is "XDefault"; empty unless it has exactly six parts.
char *InternalFontToTagged(const char *internal);
// Splits an internal description (one leading "/" skipped) into its parts.
// Five or six parts: the slant becomes its first letter in lower case and
// numeric points are multiplied by 10; *count is the number of parts. Any
// other number of parts reports 0.
void ParseCVFont(const char *internal, int *count, char parts[6][FONT_PART_SIZE]);
// The X name of a description (tagged or internal) into x_name (at least
// FONT_TEXT_SIZE bytes). 1 when it had five or six parts and the name fits;
// otherwise 0 and a name of wildcards.
int CVFontNameToX(const char *description, char *x_name);

// Loads the font that best matches a description or an X name, applying
// the substitutions of "cvfont.ini" when `substitute` is set and widening
// the pattern until a font loads. The server's name for it goes to x_name
// (at least FONT_TEXT_SIZE bytes, may be null). Null when nothing matches.
XFontStruct *findBestMatchFont(Display *display, const char *description, char *x_name, int substitute);

// The font id of the best match for a description (through the font cache
// of the object part), set into the GC when one is given; 0 when none.
Font cv__load_font(Display *display, GC gc, const char *description, int substitute);
XFontStruct *cv__get_font_struct(Display *display, Font id);
// Left bearing, ascent, width and ascent plus descent of the text; all 0
// for a null or empty text or an unknown font.
void get_font_size(Display *display, const char *text, Font id, int *lbearing, int *ascent, int *width,
                   int *height);

// Test hooks: font loads asked of the server so far, and forgetting the
// substitution tables so the next match reads "cvfont.ini" again.
extern int cv_font_loads;
void cv_font_forget_substitutes();
