// Colour cells: shared cells where they can be had, private cells where they
// must, cells already held reused, and the nearest known colour once the
// colormap is full. Optional colour modes fix a colour cube or keep the upper
// half of an 8-bit colormap for other clients.
#include "lib/colorcell.h"

#include <X11/Xutil.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <strings.h>

#include "lib/display.h"

// --- The server, through Xlib -------------------------------------------------

namespace {

Status x_alloc_shared(CliNodeInfo *info, XColor *c) { return XAllocColor(info->display, info->visual.colormap, c); }

Status x_alloc_cells(CliNodeInfo *info, unsigned long *pixels, int n) {
  // A static colormap has no writable cells; asking is a protocol error.
  if (!CLIBdynamic_class(info->visual.info.c_class)) return 0;
  return XAllocColorCells(info->display, info->visual.colormap, False, nullptr, 0, pixels,
                          static_cast<unsigned>(n));
}

void x_store(CliNodeInfo *info, XColor *c, int n) { XStoreColors(info->display, info->visual.colormap, c, n); }
void x_query(CliNodeInfo *info, XColor *c, int n) { XQueryColors(info->display, info->visual.colormap, c, n); }

void x_free(CliNodeInfo *info, unsigned long *pixels, int n) {
  XFreeColors(info->display, info->visual.colormap, pixels, n, 0);
}

Status x_parse(CliNodeInfo *info, const char *spec, XColor *c) {
  return XParseColor(info->display, info->visual.colormap, spec, c);
}

}  // namespace

const CliColormapOps cli_x_ops = {x_alloc_shared, x_alloc_cells, x_store, x_query, x_free, x_parse};

// --- Pure pieces ---------------------------------------------------------------

void CLIBlist_add(CliPixelList *list, unsigned long pixel) {
  if (!list) return;
  if (list->count < 0) list->count = 0;
  auto at = static_cast<std::size_t>(list->count);
  if (at < list->pixels.size()) list->pixels[at] = pixel;
  else list->pixels.push_back(pixel);
  ++list->count;
}

unsigned CLIBcolor_distance(const XColor &cand, unsigned short red, unsigned short green, unsigned short blue) {
  // Arithmetic shift: a candidate up to 255 above the request scores 0 in
  // that channel, one 1 below scores (-1)^2.
  int dr = (static_cast<int>(cand.red) - red) >> 8;
  int dg = (static_cast<int>(cand.green) - green) >> 8;
  int db = (static_cast<int>(cand.blue) - blue) >> 8;
  return static_cast<unsigned>(3 * dr * dr + 4 * dg * dg + 2 * db * db);
}

int CLIBnearest(const XColor *cands, int count, unsigned short red, unsigned short green, unsigned short blue) {
  unsigned best = UINT_MAX;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    unsigned d = CLIBcolor_distance(cands[i], red, green, blue);
    if (d < best) {
      best = d;
      at = i;
      if (d == 0) break;
    }
  }
  return at;
}

void CLIBcube_entry(int n, int k, XColor *c) {
  if (k < 15) {
    c->red = c->green = c->blue = static_cast<unsigned short>(k * 4681);
    return;
  }
  int i = k - 15;
  auto level = [](int l, int step) { return static_cast<unsigned short>(l == 0 ? 0 : (l * step - 1) * 256); };
  c->red = level(i % 5, 64);
  c->blue = level((i / 5) % 5, 64);
  c->green = level(i / 25, n == 225 ? 32 : 64);
}

int CLIBcolor_mode(const char *value) {
  if (!value) return CLI_MODE_NORMAL;
  if (strcasecmp(value, "STATIC125") == 0) return CLI_MODE_STATIC125;
  if (strcasecmp(value, "STATIC225") == 0) return CLI_MODE_STATIC225;
  if (strcasecmp(value, "LOCK_BOTTOM_128") == 0) return CLI_MODE_LOCK_BOTTOM_128;
  return CLI_MODE_NORMAL;
}

// --- Cell bookkeeping ---------------------------------------------------------

namespace {

bool cube_mode(const CliNodeInfo *info) {
  return info->color_mode == CLI_MODE_STATIC125 || info->color_mode == CLI_MODE_STATIC225;
}

int record_count(const CliNodeInfo *info) { return static_cast<int>(info->cells.size()); }

// Pixels outside the table (a DirectColor pixel is made of three indexes and
// may be far above the number of entries) are not entered.
void set_table(CliNodeInfo *info, const XColor &c) {
  if (c.pixel < info->pixel_table.size()) info->pixel_table[c.pixel] = c;
}

void remember(CliNodeInfo *info, const XColor &request, const XColor &answer) {
  info->has_last = 1;
  info->last_request = request;
  info->last_answer = answer;
}

// The last answer must not outlive its cell: once released, the cell may be
// taken by another client and hold another colour.
void forget_if_freed(CliNodeInfo *info, unsigned long pixel) {
  if (info->has_last && info->last_answer.pixel == pixel) info->has_last = 0;
}

// The cells of the colormap no client holds: taken one at a time until the
// server refuses, and given back.
int free_cell_count(CliNodeInfo *info) {
  std::vector<unsigned long> taken;
  for (int i = 0; i < info->visual.map_entries; ++i) {
    unsigned long p;
    if (!info->ops->alloc_cells(info, &p, 1)) break;
    taken.push_back(p);
  }
  if (!taken.empty()) info->ops->free_cells(info, taken.data(), static_cast<int>(taken.size()));
  return static_cast<int>(taken.size());
}

// What to do when the cube cannot be had, after the system's own line: the
// mode is asked for in the environment, and its failure is otherwise only a
// line of numbers on standard error.
void cube_advice(CliNodeInfo *info, int n, bool scattered) {
  const int have = free_cell_count(info);
  std::fprintf(stderr, "\nCV_COLOR_MODE=STATIC%d needs %d free colour cells, one after the other, in the colormap; "
               "it has %d free%s, so colours are allocated as without CV_COLOR_MODE.\n",
               n, n, have, scattered ? " but not one after the other" : "");
  if (n == 225)
    std::fprintf(stderr, "Set CV_COLOR_MODE=STATIC125 (a cube of 125 cells) instead, or end the programs that hold "
                 "colour cells of the display; an 8-bit Xvfb never has 225 free.\n");
  else
    std::fprintf(stderr, "End the programs that hold colour cells of the display, or leave CV_COLOR_MODE unset.\n");
}

void setup_cube(CliNodeInfo *info, int mode) {
  int n = mode == CLI_MODE_STATIC225 ? 225 : 125;
  std::vector<unsigned long> px(static_cast<std::size_t>(n));
  if (!info->ops->alloc_cells(info, px.data(), n)) {
    std::fprintf(stderr, "\n1 load default map Alloc cels %d FAILED to alloc cells\n!", n);
    cube_advice(info, n, false);
    return;
  }
  std::fprintf(stderr, ".\n");
  if (px[0] + static_cast<unsigned long>(n) != px[static_cast<std::size_t>(n - 1)] + 1) {
    info->ops->free_cells(info, px.data(), n);
    std::fprintf(stderr, "\n2 load default map Alloc cells %d FAILED to alloc contiguous cells\n!", n);
    cube_advice(info, n, true);
    return;
  }
  info->cube_base = px[0];
  std::vector<XColor> cube(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    XColor &c = cube[static_cast<std::size_t>(k)];
    c.pixel = px[0] + static_cast<unsigned long>(k);
    c.flags = DoRed | DoGreen | DoBlue;
    CLIBcube_entry(n, k, &c);
  }
  info->ops->store(info, cube.data(), n);
  info->color_mode = mode;
  // The records hold the cube; they are candidates, not cells to release
  // one by one.
  info->cells.clear();
  for (const XColor &c : cube) info->cells.push_back({c, -1});
}

void setup_lock_bottom(CliNodeInfo *info) {
  std::vector<unsigned long> others;
  CliPixelList &kept = info->bottom128;
  kept.count = 0;
  // A colormap cannot give more cells than it has entries.
  for (int i = 0; i < info->visual.map_entries; ++i) {
    unsigned long p;
    if (!info->ops->alloc_cells(info, &p, 1)) break;
    if (p >= 128 && p <= 255) CLIBlist_add(&kept, p);
    else others.push_back(p);
  }
  if (!others.empty()) info->ops->free_cells(info, others.data(), static_cast<int>(others.size()));
  if (kept.count < 128) {
    std::fprintf(stderr, "\nUnable to LOCK color cells: %d-%d Actual total locked=%d\n", 128, 255, kept.count);
    return;
  }
  std::printf("\nSuccessfully Locked Bottom 128 colors !!!\n");
  for (int i = 0; i < kept.count; ++i) std::printf("\nLocked inx=%lu", kept.pixels[static_cast<std::size_t>(i)]);
  std::fflush(stdout);
  info->color_mode = CLI_MODE_LOCK_BOTTOM_128;
}

int nearest_cell(CliNodeInfo *info, XColor *c) {
  const XColor *cands = nullptr;
  int n = 0;
  std::vector<XColor> cube;
  if (cube_mode(info)) {
    cube.reserve(info->cells.size());
    for (const CliCellRecord &r : info->cells) cube.push_back(r.color);
    cands = cube.data();
    n = static_cast<int>(cube.size());
  } else {
    cands = info->pixel_table.data();
    n = static_cast<int>(info->pixel_table.size());
    if (info->color_mode == CLI_MODE_LOCK_BOTTOM_128 && n > 128) n = 128;
  }
  std::vector<XColor> greys;
  if (n > 0 && info->visual.vclass == GrayScale && info->visual.info.c_class != GrayScale) {
    // A colour screen run as grey shows each cell as it is: only the grey
    // ones (other clients hold colours) answer a grey request, while any
    // is there.
    for (int i = 0; i < n; ++i)
      if (cands[i].red == cands[i].green && cands[i].green == cands[i].blue) greys.push_back(cands[i]);
    if (!greys.empty()) {
      cands = greys.data();
      n = static_cast<int>(greys.size());
    }
  }
  if (n == 0) {
    // No candidate at all (a cube already given back): the first table entry.
    cands = info->pixel_table.data();
    n = info->pixel_table.empty() ? 0 : 1;
  }
  if (n > 0) *c = cands[CLIBnearest(cands, n, c->red, c->green, c->blue)];
  return 3;
}

void release_list(CliNodeInfo *info, CliPixelList *list) {
  for (int i = 0; i < list->count && i < static_cast<int>(list->pixels.size()); ++i) {
    unsigned long p = list->pixels[static_cast<std::size_t>(i)];
    for (CliCellRecord &r : info->cells) {
      if (r.color.pixel != p || (r.state != 1 && r.state != 2)) continue;
      info->ops->free_cells(info, &p, 1);
      forget_if_freed(info, p);
      r.color.pixel = CLI_FREE_PIXEL;
      r.state = -1;
      info->alloc_stop = -1;
      break;
    }
  }
  std::erase_if(info->cells, [](const CliCellRecord &r) { return r.state == -1; });
  list->count = 0;
}

}  // namespace

// --- Set-up ---------------------------------------------------------------------

int CLIBinit(Display *, CliNodeInfo *info) {
  if (info->colorlib_ready) return 1;
  info->lock_mode = 0;
  info->locked.count = 0;
  info->color_mode = CLI_MODE_NORMAL;
  info->has_last = 0;
  if (info->pixel_table.empty()) {
    std::size_t n = info->visual.map_entries > 0 ? static_cast<std::size_t>(info->visual.map_entries) : 1;
    info->pixel_table.assign(n, XColor{});
    for (std::size_t j = 0; j < n; ++j) info->pixel_table[j].pixel = j;
  }
  const char *mode = std::getenv("CV_COLOR_MODE");
  if (CLIBdynamic_class(info->visual.vclass) && info->visual.map_entries > 250 && mode && *mode) {
    int m = CLIBcolor_mode(mode);
    if (m == CLI_MODE_STATIC125 || m == CLI_MODE_STATIC225) setup_cube(info, m);
    else if (m == CLI_MODE_LOCK_BOTTOM_128) setup_lock_bottom(info);
  }
  if (!cube_mode(info)) {
    info->cells.clear();
    int count = 0;
    CLIBloadup_ctable(info->display, &count);
  }
  info->colorlib_ready = 1;
  return 1;
}

// --- Getting a cell --------------------------------------------------------------

static int get_cell(CliNodeInfo *info, XColor *c, CliPixelList *list, int shared) {
  const CliColormapOps *ops = info->ops;
  int vclass = info->visual.vclass;
  if (vclass == GrayScale) {
    // Each product is divided on its own, as the stored cells expect. X
    // does not say which primary drives a GrayScale screen, and a
    // PseudoColor screen shown as grey shows all three: the grey level goes
    // into every component.
    const auto grey = static_cast<unsigned short>(c->red * 30 / 100 + c->green * 59 / 100 + c->blue * 11 / 100);
    c->red = c->green = c->blue = grey;
  }
  if (info->has_last && info->last_request.red == c->red && info->last_request.green == c->green &&
      info->last_request.blue == c->blue) {
    *c = info->last_answer;
    return 3;
  }
  XColor request = *c;
  if (vclass == DirectColor) {
    // A cell of its own would overwrite the ramp every picture is shown
    // through; the ramp already holds the nearest colour.
    CLIBdirect_pixel(info, c);
    remember(info, request, *c);
    return 3;
  }
  if (cube_mode(info)) {
    nearest_cell(info, c);
    remember(info, request, *c);
    return 3;
  }
  if (vclass == StaticGray || vclass == StaticColor || vclass == TrueColor) {
    if (ops->alloc_shared(info, c)) CLIBlist_add(list, c->pixel);
    else c->pixel = info->white_pixel;
    remember(info, *c, *c);
    return 1;
  }
  for (auto r = info->cells.rbegin(); r != info->cells.rend(); ++r) {
    if (r->color.red == c->red && r->color.green == c->green && r->color.blue == c->blue) {
      *c = r->color;
      remember(info, *c, *c);
      return 3;
    }
  }
  if (info->alloc_stop != record_count(info)) {
    if (shared && ops->alloc_shared(info, c)) {
      // The colour as asked for, not the server's nearest: equal requests
      // find this record again.
      c->red = request.red;
      c->green = request.green;
      c->blue = request.blue;
      CLIBlist_add(list, c->pixel);
      set_table(info, *c);
      info->cells.push_back({*c, 1});
      remember(info, request, *c);
      return 1;
    }
    unsigned long p;
    if (ops->alloc_cells(info, &p, 1)) {
      c->pixel = p;
      c->flags = DoRed | DoGreen | DoBlue;
      ops->store(info, c, 1);
      CLIBlist_add(list, p);
      if (info->lock_mode) CLIBlist_add(&info->locked, p);
      info->cells.push_back({*c, 2});
      set_table(info, *c);
      remember(info, request, *c);
      return 2;
    }
    info->alloc_stop = record_count(info);
  }
  nearest_cell(info, c);
  remember(info, request, *c);
  return 3;
}

namespace {

struct Channel {
  int shift = 0, bits = 0;
};

Channel channel_of(unsigned long mask) {
  Channel ch;
  if (!mask) return ch;
  while (!(mask & 1)) {
    mask >>= 1;
    ++ch.shift;
  }
  while (mask & 1) {
    mask >>= 1;
    ++ch.bits;
  }
  return ch;
}

unsigned short ramp_value(unsigned long index, int bits) {
  unsigned long top = (1ul << bits) - 1;
  return top ? static_cast<unsigned short>(index * 65535 / top) : 0;
}

}  // namespace

void CLIBdirect_pixel(const CliNodeInfo *info, XColor *c) {
  const XVisualInfo &v = info->visual.info;
  const unsigned long masks[3] = {v.red_mask, v.green_mask, v.blue_mask};
  unsigned short *values[3] = {&c->red, &c->green, &c->blue};
  unsigned long pixel = 0;
  for (int k = 0; k < 3; ++k) {
    Channel ch = channel_of(masks[k]);
    if (!ch.bits) continue;
    const std::vector<unsigned short> &held = info->direct_channel[k];
    unsigned long index = 0;
    if (held.empty()) {
      // No ramp noted (the set-up has not run): the plain linear step.
      unsigned long top = (1ul << ch.bits) - 1;
      index = (static_cast<unsigned long>(*values[k]) * top + 32767) / 65535;
      *values[k] = ramp_value(index, ch.bits);
    } else {
      long best = -1;
      for (std::size_t e = 0; e < held.size(); ++e) {
        long d = std::labs(static_cast<long>(held[e]) - static_cast<long>(*values[k]));
        if (best < 0 || d < best) {
          best = d;
          index = e;
        }
      }
      *values[k] = held[index];
    }
    pixel |= index << ch.shift;
  }
  c->pixel = pixel;
  c->flags = DoRed | DoGreen | DoBlue;
}

void CLIBload_direct_ramp(CliNodeInfo *info) {
  const CliColormapOps *ops = info->ops;
  const XVisualInfo &v = info->visual.info;
  const Channel ch[3] = {channel_of(v.red_mask), channel_of(v.green_mask), channel_of(v.blue_mask)};
  std::vector<unsigned long> got;
  // Each read-write cell takes one free entry of every channel; taking them
  // until none is left reaches every free entry.
  for (int i = 0; i < info->visual.map_entries; ++i) {
    unsigned long p;
    if (!ops->alloc_cells(info, &p, 1)) break;
    got.push_back(p);
  }
  std::vector<XColor> ramp;
  for (unsigned long p : got) {
    XColor c{};
    c.pixel = p;
    unsigned short *values[3] = {&c.red, &c.green, &c.blue};
    for (int k = 0; k < 3; ++k)
      if (ch[k].bits) *values[k] = ramp_value((p >> ch[k].shift) & ((1ul << ch[k].bits) - 1), ch[k].bits);
    c.flags = DoRed | DoGreen | DoBlue;
    ramp.push_back(c);
  }
  if (!ramp.empty()) ops->store(info, ramp.data(), static_cast<int>(ramp.size()));
  // Freed again: the cells stay anybody's, and keep the ramp meanwhile.
  if (!got.empty()) ops->free_cells(info, got.data(), static_cast<int>(got.size()));
  // What every entry holds now, ramp or not.
  for (int k = 0; k < 3; ++k) {
    info->direct_channel[k].clear();
    if (!ch[k].bits) continue;
    std::vector<XColor> q(1ul << ch[k].bits);
    for (std::size_t e = 0; e < q.size(); ++e) q[e].pixel = e << ch[k].shift;
    ops->query(info, q.data(), static_cast<int>(q.size()));
    for (const XColor &x : q) info->direct_channel[k].push_back(k == 0 ? x.red : k == 1 ? x.green : x.blue);
  }
}

int CLIBgetColorCell(Display *display, XColor *color, CliPixelList *list, int shared) {
  return get_cell(CLIGetNodeInfo(display), color, list, shared);
}

// --- Refresh and release ---------------------------------------------------------------

int CLIBloadup_ctable(Display *display, int *count) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (cube_mode(info)) return 1;
  bool default_map = info->visual.colormap == info->default_visual.colormap;
  if (CLIBdynamic_class(info->visual.vclass) && (default_map || !info->table_read)) {
    // A private colormap is read back once; afterwards only this library
    // changes it and the table stays current.
    std::size_t n = info->pixel_table.size();
    std::vector<char> held(n, 0);
    for (const CliCellRecord &r : info->cells) {
      if (r.color.pixel < n && !held[r.color.pixel]) {
        held[r.color.pixel] = 1;
        info->pixel_table[r.color.pixel] = r.color;
      }
    }
    std::vector<XColor> ask;
    for (std::size_t j = 0; j < n; ++j) {
      if (held[j]) continue;
      XColor c{};
      c.pixel = j;
      ask.push_back(c);
    }
    if (!ask.empty()) info->ops->query(info, ask.data(), static_cast<int>(ask.size()));
    for (XColor &c : ask) {
      c.flags = DoRed | DoGreen | DoBlue;
      info->pixel_table[c.pixel] = c;
    }
    info->table_read = 1;
  }
  if (count && !info->lock_mode) *count = 0;
  info->alloc_stop = -1;
  return 1;
}

void CLIBdeallocateColors(Display *display, CliPixelList *list) {
  if (!list) return;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (cube_mode(info)) return;
  int vclass = info->visual.vclass;
  bool static_class = vclass == StaticGray || vclass == StaticColor || vclass == TrueColor || vclass == DirectColor;
  if (info->lock_mode || static_class || list->count <= 0 || info->visual.map_entries <= 2) {
    list->count = 0;
    return;
  }
  release_list(info, list);
}

void CLIBdeallocateAllColors(Display *display) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (cube_mode(info)) {
    std::vector<unsigned long> px;
    for (const CliCellRecord &r : info->cells) px.push_back(r.color.pixel);
    if (!px.empty()) info->ops->free_cells(info, px.data(), static_cast<int>(px.size()));
    info->cells.clear();
    info->alloc_stop = -1;
    info->has_last = 0;
    return;
  }
  info->lock_mode = 0;
  if (info->locked.count > 0) CLIBdeallocateColors(display, &info->locked);
  info->locked.count = 0;
  for (CliCellRecord &r : info->cells) {
    if (r.state != 1 && r.state != 2) continue;
    unsigned long p = r.color.pixel;
    info->ops->free_cells(info, &p, 1);
    r.color.pixel = CLI_FREE_PIXEL;
    r.state = -1;
  }
  info->cells.clear();
  info->alloc_stop = -1;
  info->has_last = 0;
  // The upper half held by LOCK_BOTTOM_128 goes back too, so that nothing
  // this program took outlives the call.
  if (info->bottom128.count > 0) {
    info->ops->free_cells(info, info->bottom128.pixels.data(), info->bottom128.count);
    info->bottom128.count = 0;
    if (info->color_mode == CLI_MODE_LOCK_BOTTOM_128) info->color_mode = CLI_MODE_NORMAL;
  }
}

void CLIBset_lock_mode(Display *display, int on) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  if (cube_mode(info)) return;
  if (on) {
    info->lock_mode = 1;
    return;
  }
  info->lock_mode = 0;
  if (info->locked.count > 0) CLIBdeallocateColors(display, &info->locked);
}

void CLICleanUp(Display *display) {
  CliNodeInfo *info = CLIGetNodeInfo(display);
  CLIBdeallocateColors(display, &info->own_pixels);
}

// --- Scaling between 8-bit and 16-bit components ----------------------------------------

void ScaleRGB(int direction, unsigned short *red, unsigned short *green, unsigned short *blue) {
  for (unsigned short *c : {red, green, blue}) {
    if (direction) *c = static_cast<unsigned short>((*c & 255) * 257);
    else *c = static_cast<unsigned short>(*c >> 8);
  }
}

void ScaleColorStr(int direction, char *text, std::size_t size) {
  if (!text || size == 0) return;
  const char *p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return;
  unsigned short v[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      p = std::strchr(p, ',');
      if (!p) return;
      ++p;
      while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    }
    char *end = nullptr;
    v[i] = static_cast<unsigned short>(std::strtoul(p, &end, 10));
    p = end;
  }
  char tail[38] = "";
  if (const char *comma = std::strchr(p, ',')) std::snprintf(tail, sizeof tail, "%s", comma);
  ScaleRGB(direction, &v[0], &v[1], &v[2]);
  char numbers[24];
  const int n = std::snprintf(numbers, sizeof numbers, "%u,%u,%u", v[0], v[1], v[2]);
  if (static_cast<std::size_t>(n) >= size) return;
  std::snprintf(text, size, "%s%s", numbers, tail);
}
