// The colour list of a play: colour texts turned into colour cells, and a
// record of the cells the play took, released when it ends.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "lib/colorcell.h"
#include "lib/display.h"
#include "lib/msgfile.h"
#include "lib/namedcolor.h"
#include "zoetra/player.h"

namespace {

ColorNode *color_list = nullptr;
// The cells this play allocated itself: a cell the colour library already
// held for someone else (an equal colour, a standard colour) is not ours to
// release.
CliPixelList own_cells;
// Displays of depth 4 or less: every colour is pixel 0.
ColorNode static_node;
char static_name[32];

constexpr std::size_t COLOR_TEXT_SIZE = 116;

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A colour for a text as the colour library reads it: "r,g,b" of 16-bit
// numbers, a standard colour name, or an X colour name; the cell it took is
// added to own_cells. False when nothing matches.
bool lookup(const char *text, XColor *out, bool *allocated) {
  *allocated = false;
  CliNodeInfo *info = ani::node;
  if (std::strchr(text, ',')) {
    unsigned long v[3] = {0, 0, 0};
    const char *p = text;
    for (int k = 0; k < 3 && p; ++k) {
      v[k] = std::strtoul(p, nullptr, 10);
      p = std::strchr(p, ',');
      if (p) ++p;
    }
    *out = XColor{};
    out->red = static_cast<unsigned short>(v[0]);
    out->green = static_cast<unsigned short>(v[1]);
    out->blue = static_cast<unsigned short>(v[2]);
  } else if (CLILookupSTDColorName(ani::display, text, out)) {
    return true;
  } else {
    *out = XColor{};
    if (!info->ops->parse(info, text, out)) return false;
  }
  out->flags = DoRed | DoGreen | DoBlue;
  int before = own_cells.count;
  int how = CLIBgetColorCell(ani::display, out, &own_cells, 1);
  *allocated = (how == 1 || how == 2) && own_cells.count > before;
  return true;
}

}  // namespace

void color_init() {
  color_list = nullptr;
  own_cells.count = 0;
  own_cells.pixels.clear();
}

ColorNode *color_add(const ColorNode *node) {
  auto *copy = static_cast<ColorNode *>(std::malloc(sizeof(ColorNode)));
  if (!copy) {
    cv_error(60060, "color_mgr", __LINE__);
    return nullptr;
  }
  *copy = *node;
  copy->next = color_list;
  color_list = copy;
  return copy;
}

ColorNode *color_find(const char *text) {
  char work[COLOR_TEXT_SIZE];
  if (!text || std::strlen(text) >= sizeof work) {
    cv_error(57, text ? text : "");
    return nullptr;
  }
  const char *start = text;
  while (blank(*start)) ++start;
  std::size_t n = std::strlen(start);
  while (n > 0 && blank(start[n - 1])) --n;
  std::memcpy(work, start, n);
  work[n] = '\0';

  if (ani::dflt_depth <= 4) {
    if (n >= sizeof static_name) {
      cv_error(57, work);
      return nullptr;
    }
    std::memcpy(static_name, work, n + 1);
    static_node = ColorNode{};
    static_node.name = static_name;
    static_node.color = *CLIcolorstruct(ani::display, 0);
    static_node.color.pixel = 0;
    return &static_node;
  }

  // One cell per colour text and play: an animation of many colour records
  // would otherwise take a cell for each and run a small colormap dry.
  for (ColorNode *c = color_list; c; c = c->next)
    if (c->name && std::strcmp(c->name, work) == 0) return c;

  // r,g,b of 8-bit numbers become 16-bit numbers before the lookup.
  char scaled[COLOR_TEXT_SIZE + 64];
  std::memcpy(scaled, work, n + 1);
  if (std::isdigit(static_cast<unsigned char>(scaled[0]))) ScaleColorStr(1, scaled, sizeof scaled);

  ColorNode node{};
  bool allocated = false;
  if (!*scaled || !lookup(scaled, &node.color, &allocated)) {
    cv_error(57, work);
    return nullptr;
  }
  node.allocated = allocated ? 1 : 0;
  node.name = static_cast<char *>(std::malloc(n + 1));
  if (node.name) std::memcpy(node.name, work, n + 1);
  ColorNode *added = node.name ? color_add(&node) : nullptr;
  if (!added) {
    if (!node.name) cv_error(60060, "color_mgr", __LINE__);
    std::free(node.name);
    if (allocated && !ani::true_color) {
      CliPixelList one;
      CLIBlist_add(&one, node.color.pixel);
      CLIBdeallocateColors(ani::display, &one);
      // The same pixel leaves our own record too.
      for (int i = 0; i < own_cells.count; ++i)
        if (own_cells.pixels[static_cast<std::size_t>(i)] == node.color.pixel) {
          own_cells.pixels.erase(own_cells.pixels.begin() + i);
          --own_cells.count;
          break;
        }
    }
    return nullptr;
  }
  return added;
}

void color_quit() {
  if (ani::display && own_cells.count > 0 && !ani::true_color) CLIBdeallocateColors(ani::display, &own_cells);
  own_cells.count = 0;
  own_cells.pixels.clear();
  while (color_list) {
    ColorNode *next = color_list->next;
    std::free(color_list->name);
    std::free(color_list);
    color_list = next;
  }
}

int color_cells_held() { return own_cells.count; }
