// A colormap kept in memory that answers the colour-cell code as an X server
// would (shared read-only cells with reference counts, read-write cells,
// all-or-nothing multi-cell requests), so the cell policy can be watched
// below the X layer: on a two-entry screen, which Xvfb cannot make, or on a
// colormap larger than any Xvfb offers. The record's display pointer is the
// key of the fake; it is never used as a connection.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/colorcell.h"
#include "lib/display.h"

namespace fakecmap {

struct Cell {
  int refs = 0;          // 0 free
  bool writable = false;
  bool other = false;    // held by another client
  XColor c{};
};

struct Map {
  int vclass = PseudoColor;
  std::vector<Cell> cells;
  bool refuse_shared = false;
  int shared_calls = 0, cell_calls = 0, bad_requests = 0;

  Map(int vc, int entries) : vclass(vc), cells(static_cast<std::size_t>(entries)) {
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i].c.pixel = i;
    if (vc == StaticGray || vc == StaticColor || vc == TrueColor) {
      // A fixed ramp from black to white.
      for (std::size_t i = 0; i < cells.size(); ++i) {
        auto v = static_cast<unsigned short>(cells.size() > 1 ? i * 65535 / (cells.size() - 1) : 0);
        cells[i].c.red = cells[i].c.green = cells[i].c.blue = v;
      }
    }
  }
  Display *key() { return reinterpret_cast<Display *>(this); }
  bool fixed() const { return vclass == StaticGray || vclass == StaticColor || vclass == TrueColor; }
  // Cells in use by anyone.
  int used() const {
    int n = 0;
    for (const Cell &c : cells) n += c.refs > 0;
    return n;
  }
  // Cells this program holds (not another client's).
  int ours() const {
    int n = 0;
    for (const Cell &c : cells) n += c.refs > 0 && !c.other;
    return n;
  }
  // Another client takes a read-write cell with this colour.
  void take(unsigned long p, unsigned short r = 0, unsigned short g = 0, unsigned short b = 0) {
    Cell &c = cells.at(p);
    c.refs = 1;
    c.writable = true;
    c.other = true;
    c.c.red = r;
    c.c.green = g;
    c.c.blue = b;
  }
  void take_all_free() {
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (cells[i].refs == 0) take(i);
  }
};

inline Map *map_of(CliNodeInfo *info) { return reinterpret_cast<Map *>(info->display); }

inline Status alloc_shared(CliNodeInfo *info, XColor *c) {
  Map *m = map_of(info);
  ++m->shared_calls;
  if (m->refuse_shared) return 0;
  if (m->fixed()) {
    std::size_t best = 0;
    long bd = -1;
    for (std::size_t i = 0; i < m->cells.size(); ++i) {
      const XColor &k = m->cells[i].c;
      long d = std::labs(long(k.red) - c->red) + std::labs(long(k.green) - c->green) + std::labs(long(k.blue) - c->blue);
      if (bd < 0 || d < bd) bd = d, best = i;
    }
    *c = m->cells[best].c;
    return 1;
  }
  for (Cell &k : m->cells) {
    if (k.refs > 0 && !k.writable && k.c.red == c->red && k.c.green == c->green && k.c.blue == c->blue) {
      ++k.refs;
      c->pixel = k.c.pixel;
      return 1;
    }
  }
  for (Cell &k : m->cells) {
    if (k.refs == 0) {
      k.refs = 1;
      k.writable = false;
      k.other = false;
      k.c.red = c->red;
      k.c.green = c->green;
      k.c.blue = c->blue;
      c->pixel = k.c.pixel;
      return 1;
    }
  }
  return 0;
}

inline Status alloc_cells(CliNodeInfo *info, unsigned long *pixels, int n) {
  Map *m = map_of(info);
  ++m->cell_calls;
  if (m->fixed()) return 0;
  std::vector<std::size_t> got;
  for (std::size_t i = 0; i < m->cells.size() && static_cast<int>(got.size()) < n; ++i)
    if (m->cells[i].refs == 0) got.push_back(i);
  if (static_cast<int>(got.size()) < n) return 0;
  for (int i = 0; i < n; ++i) {
    Cell &k = m->cells[got[static_cast<std::size_t>(i)]];
    k.refs = 1;
    k.writable = true;
    k.other = false;
    pixels[i] = k.c.pixel;
  }
  return 1;
}

inline void store(CliNodeInfo *info, XColor *colors, int n) {
  Map *m = map_of(info);
  for (int i = 0; i < n; ++i) {
    const XColor &c = colors[i];
    if (c.pixel >= m->cells.size() || !m->cells[c.pixel].writable || m->cells[c.pixel].refs == 0) {
      ++m->bad_requests;   // BadAccess or BadValue on a server
      continue;
    }
    XColor &k = m->cells[c.pixel].c;
    if (c.flags & DoRed) k.red = c.red;
    if (c.flags & DoGreen) k.green = c.green;
    if (c.flags & DoBlue) k.blue = c.blue;
  }
}

inline void query(CliNodeInfo *info, XColor *colors, int n) {
  Map *m = map_of(info);
  for (int i = 0; i < n; ++i) {
    if (colors[i].pixel >= m->cells.size()) {
      ++m->bad_requests;
      continue;
    }
    colors[i] = m->cells[colors[i].pixel].c;
    colors[i].flags = DoRed | DoGreen | DoBlue;
  }
}

inline void free_cells(CliNodeInfo *info, unsigned long *pixels, int n) {
  Map *m = map_of(info);
  for (int i = 0; i < n; ++i) {
    if (pixels[i] >= m->cells.size() || m->cells[pixels[i]].refs == 0 || m->cells[pixels[i]].other) {
      ++m->bad_requests;
      continue;
    }
    if (--m->cells[pixels[i]].refs == 0) m->cells[pixels[i]].writable = false;
  }
}

// "#rrrrggggbbbb", the only form the colour tables use.
inline Status parse(CliNodeInfo *, const char *spec, XColor *c) {
  unsigned r, g, b;
  if (!spec || std::strlen(spec) != 13 || spec[0] != '#' || std::sscanf(spec + 1, "%4x%4x%4x", &r, &g, &b) != 3)
    return 0;
  c->red = static_cast<unsigned short>(r);
  c->green = static_cast<unsigned short>(g);
  c->blue = static_cast<unsigned short>(b);
  c->flags = DoRed | DoGreen | DoBlue;
  return 1;
}

inline const CliColormapOps ops = {alloc_shared, alloc_cells, store, query, free_cells, parse};

// A fake map that lives as long as the program, as display records do: a
// record is found by its map's address, which must never be reused.
inline Map &new_map(int vclass, int entries) { return *new Map(vclass, entries); }

// A display record on the fake map, set up (colour mode, named colours,
// complement colours) as a real display's would be.
inline CliNodeInfo *open(Map &m, int depth) {
  auto *info = new CliNodeInfo{};
  info->display = m.key();
  CliVisual v{};
  v.depth = depth;
  v.colormap = 1;
  v.vclass = m.vclass;
  v.map_entries = static_cast<int>(m.cells.size());
  v.info.depth = depth;
  v.info.c_class = m.vclass;
  v.info.colormap_size = v.map_entries;
  info->default_visual = v;
  info->visual = v;
  info->screen_num = 0;
  info->black_pixel = 0;
  info->white_pixel = m.cells.size() - 1;
  info->ops = &ops;
  return CLIAddNodeInfo(info);
}

}  // namespace fakecmap
