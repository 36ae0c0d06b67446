/*
 * Converts between colour names, "r,g,b" texts, pixels and XColor values, and keeps the custom
 * colours and the current selection of a colour selector. The per-display state comes from
 * CLIGetNodeInfo, whose standard and custom tables the functions search, copy or change. Server
 * work goes through the node's ops or CLIBgetColorCell. The selection and the next custom entry to
 * overwrite are shared by all displays, and several results live in static storage that a later
 * call overwrites.
 */
#include "lib/namedcolor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "lib/colorcell.h"
#include "lib/display.h"

namespace {

// A colour name is cut at 63 characters (the lookup's name buffer).
constexpr std::size_t NAME_MAX_CHARS = 63;
// ValidateRGB looks at no more than this many characters of an "r,g,b" text.
constexpr std::size_t RGB_TEXT_MAX = 128;

// The selector's selection and the custom entry CLISetSelected overwrites
// next when nothing holds the colour: 0 first, then 15 down to 0, again.
CliSelection selection = {-1, 0};
int next_custom = 0;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The text without blanks, cut at `limit` characters.
void strip_blanks(const char *text, char *out, std::size_t limit) {
  std::size_t n = 0;
  // The limit counts kept characters only, so skipped blanks use up none of it and out needs limit
  // + 1 bytes.
  for (const char *p = text; *p && n < limit; ++p)
    if (!is_blank(*p)) out[n++] = *p;
  out[n] = '\0';
}

// Blanks are taken out of the sought name but not out of the table's, so "Light Blue" finds an
// entry "lightblue" and misses one stored as "light blue".
int std_index(CliNodeInfo *info, const char *name) {
  char stripped[NAME_MAX_CHARS + 1];
  strip_blanks(name, stripped, NAME_MAX_CHARS);
  if (!*stripped) return -1;
  for (int i = 0; i < CLI_STD_COLORS; ++i)
    if (info->std_colors[i].name && strcasecmp(info->std_colors[i].name, stripped) == 0) return i;
  return -1;
}

// ColorToStr and CLIConvertRgbToStr both return this one buffer: a caller that needs two texts at
// once must copy the first.
const char *rgb_text(const XColor &c) {
  static char buf[3 * 12];
  unsigned short r = c.red, g = c.green, b = c.blue;
  ScaleRGB(0, &r, &g, &b);
  std::snprintf(buf, sizeof buf, "%d,%d,%d", r, g, b);
  return buf;
}

// The array and each colour are separate blocks, so the caller releases them with
// CLIFreeColorArray and the count given here. When memory runs out, the result is null and *count
// is left as it was.
XColor **copy_entries(const CliColorEntry *entries, int n, int *count) {
  auto **array = static_cast<XColor **>(std::calloc(static_cast<std::size_t>(n), sizeof(XColor *)));
  if (!array) return nullptr;
  for (int i = 0; i < n; ++i) {
    array[i] = static_cast<XColor *>(std::malloc(sizeof(XColor)));
    if (!array[i]) {
      // Entries 0 to i - 1 are the ones allocated so far.
      CLIFreeColorArray(array, i);
      return nullptr;
    }
    *array[i] = entries[i].color;
    // The entry's own pixel replaces whatever pixel its colour carries.
    array[i]->pixel = entries[i].pixel;
  }
  if (count) *count = n;
  return array;
}

// Puts a colour into custom entry i: into its own read-write cell when it has
// one (the change shows at once wherever the pixel is used), else into a new
// cell recorded as the display's own.
void set_custom(Display *display, CliNodeInfo *info, int i, XColor color) {
  CliColorEntry &e = info->custom_colors[i];
  color.pixel = e.pixel;
  color.flags = DoRed | DoGreen | DoBlue;
  if (e.state == 2) {
    info->ops->store(info, &color, 1);
    e.color = color;
    return;
  }
  // The returned state decides whether the next change of this entry stores in place or asks for a
  // cell again. The pixel is read back from color, which the call receives by address.
  e.state = CLIBgetColorCell(display, &color, &info->own_pixels, 0);
  e.color = color;
  e.pixel = color.pixel;
}

}  // namespace

int CLILookupSTDColorName(Display *display, const char *name, XColor *out) {
  if (!name || !*name) return 0;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  int i = std_index(info, name);
  if (i < 0) return 0;
  const CliColorEntry &e = info->std_colors[i];
  out->red = e.color.red;
  out->green = e.color.green;
  out->blue = e.color.blue;
  out->flags = DoRed | DoGreen | DoBlue;
  out->pixel = e.pixel;
  return 1;
}

// The result is either the static colour, valid until the next call, or for a standard name a
// pointer into the node's own table, where a write would change the standard colour.
XColor *CLILookupColor(Display *display, const char *text) {
  static XColor result;
  if (!text || !*text) return nullptr;
  char copy[NAME_MAX_CHARS + 1];
  strip_blanks(text, copy, NAME_MAX_CHARS);
  CliNodeInfo *info = CLIGetNodeInfo(display);
  result = XColor{};
  if (std::strchr(copy, ',')) {
    // Numbers taken as 16-bit components as they stand: "0,0,255" is a very
    // dark blue, not blue.
    unsigned long v[3] = {0, 0, 0};
    // Components that are not given stay 0: "10,20" gives 10, 20, 0.
    const char *p = copy;
    for (int k = 0; k < 3 && *p; ++k) {
      v[k] = std::strtoul(p, nullptr, 10);
      p = std::strchr(p, ',');
      if (!p) break;
      ++p;
    }
    // The casts keep the low 16 bits, so 65536 becomes 0.
    result.red = static_cast<unsigned short>(v[0]);
    result.green = static_cast<unsigned short>(v[1]);
    result.blue = static_cast<unsigned short>(v[2]);
    result.flags = DoRed | DoGreen | DoBlue;
    CLIBgetColorCell(display, &result, nullptr, 1);
    return &result;
  }
  int i = std_index(info, copy);
  if (i >= 0) return &info->std_colors[i].color;
  if (!*copy || !info->ops->parse(info, copy, &result)) return nullptr;
  result.flags = DoRed | DoGreen | DoBlue;
  CLIBgetColorCell(display, &result, nullptr, 1);
  return &result;
}

// A text with two commas or more is rewritten in place without its white space, even when the
// answer is 0. A text without a comma is checked as a standard name and left alone.
int ValidateRGB(Display *display, char *text) {
  if (!text) return 0;
  const char *first = std::strchr(text, ',');
  if (!first) {
    XColor c;
    return CLILookupSTDColorName(display, text, &c);
  }
  if (!std::strchr(first + 1, ',')) return 0;
  // Keep the non-white characters of the first 128, in order.
  std::size_t n = 0;
  for (std::size_t i = 0; i < RGB_TEXT_MAX && text[i]; ++i)
    if (!std::isspace(static_cast<unsigned char>(text[i]))) text[n++] = text[i];
  text[n] = '\0';
  const char *p = text;
  for (int group = 0; group < 3; ++group) {
    int value = 0, digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      // The value stops growing once it reaches 256, so a long run of digits cannot overflow:
      // "99999" stops at 999 and is refused.
      if (value < 256) value = value * 10 + (*p - '0');
      ++digits;
      ++p;
    }
    if (digits == 0 || value >= 256) return 0;
    if (group < 2) {
      if (*p != ',') return 0;
      ++p;
    }
  }
  // Anything after the third number, such as a fourth component, makes the text invalid.
  return *p == '\0';
}

const char *ColorToStr(XColor color) { return rgb_text(color); }

const char *CLIConvertRgbToStr(const XColor *color) { return color ? rgb_text(*color) : nullptr; }

XColor StrToColor(Display *display, const char *text) {
  XColor c{};
  c.flags = DoRed | DoGreen | DoBlue;
  if (!text) return c;
  if (std::strchr(text, ',')) {
    int v[3] = {0, 0, 0};
    // Scanning stops at the first mismatch and the rest stay 0: "10,x,5" gives 10, 0, 0. Unlike in
    // CLILookupColor, the numbers then go through ScaleRGB.
    std::sscanf(text, "%d,%d,%d", &v[0], &v[1], &v[2]);
    c.red = static_cast<unsigned short>(v[0]);
    c.green = static_cast<unsigned short>(v[1]);
    c.blue = static_cast<unsigned short>(v[2]);
    ScaleRGB(1, &c.red, &c.green, &c.blue);
    return c;
  }
  // An unknown name leaves the colour at 0, 0, 0, and the pixel is not filled in for a known one
  // either.
  XColor std{};
  if (CLILookupSTDColorName(display, text, &std)) {
    c.red = std.red;
    c.green = std.green;
    c.blue = std.blue;
  }
  return c;
}

XColor *CLIcolorstruct(Display *display, unsigned long pixel) {
  static XColor table[256];
  static XColor spare;
  // Pixels below 256 have a slot each, so their results can be held side by side; larger ones
  // share the spare, which the next such call overwrites.
  XColor *entry = pixel < 256 ? &table[pixel] : &spare;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  *entry = XColor{};
  entry->pixel = pixel;
  info->ops->query(info, entry, 1);
  // Set again so that the result carries the requested pixel whatever the query left there.
  entry->pixel = pixel;
  return entry;
}

XColor **CLIGetStdColors(Display *display, int *count) {
  return copy_entries(CLIGetNodeInfo(display)->std_colors, CLI_STD_COLORS, count);
}

XColor **CLIGetCustomColors(Display *display, int *count) {
  return copy_entries(CLIGetNodeInfo(display)->custom_colors, CLI_CUSTOM_COLORS, count);
}

void CLIFreeColorArray(XColor **array, int count) {
  if (!array) return;
  for (int i = 0; i < count; ++i) std::free(array[i]);
  std::free(array);
}

void CLISetCustomColors(Display *display, XColor *colors, int n) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (!colors || info->visual.map_entries <= 16) return;
  if (n > CLI_CUSTOM_COLORS) n = CLI_CUSTOM_COLORS;
  for (int i = 0; i < n; ++i) set_custom(display, info, i, colors[i]);
}

void CLISetSelected(Display *display, XColor color, int preferred) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  selection = {-1, 0};
  for (int i = 0; i < CLI_CUSTOM_COLORS; ++i)
    if (info->custom_colors[i].pixel == color.pixel) {
      selection = {i, 1};
      break;
    }
  // A standard entry with the pixel wins over a custom one.
  for (int i = 0; i < CLI_STD_COLORS; ++i)
    if (info->std_colors[i].pixel == color.pixel) {
      selection = {i, 0};
      break;
    }
  if (selection.index >= 0) return;
  int i;
  // A valid preferred entry is used without advancing the rotation.
  if (preferred >= 0 && preferred < CLI_CUSTOM_COLORS) {
    i = preferred;
  } else {
    i = next_custom;
    next_custom = next_custom == 0 ? CLI_CUSTOM_COLORS - 1 : next_custom - 1;
  }
  selection = {i, 1};
  // With 16 map entries or fewer only the selection moves and the custom entry keeps its colour.
  if (info->visual.map_entries > 16) set_custom(display, info, i, color);
}

CliSelection CLIGetSelection() { return selection; }
void CLISetSelection(CliSelection s) { selection = s; }

// Finds out by allocating one cell and giving it back at once. A null node or a visual class that
// is not dynamic answers 0 without trying.
int NoMoreCells(CliNodeInfo *info) {
  if (!info || !CLIBdynamic_class(info->visual.vclass)) return 0;
  unsigned long pixel;
  if (!info->ops->alloc_cells(info, &pixel, 1)) return 1;
  info->ops->free_cells(info, &pixel, 1);
  return 0;
}
