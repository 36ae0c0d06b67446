// Colour-map order and colour cells: which map entries a picture really
// uses, in which order their colours are asked for, and the display pixel
// each one gets. Cells come from the display's colour-cell manager and are
// listed in the display's picture-cell list; the picture bridge releases or
// keeps them after the load.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"
#include "lib/colorcell.h"
#include "lib/display.h"

unsigned long freecols[256];
int fc2pcol[256];
int rwthistime;
int directConv[256];
int cellgroup[256], curgroup, editColor;
byte rwpc2pc[256];
int cmapInGam;

namespace {

// The colour-cell manager's list that holds the picture component's cells.
constexpr int PV_COLOR_SET = 4;

// Display-menu rows of the colour-map modes: 6 + colorMapMode.
constexpr int DISP_CMAP_ROW = 6;

// Where the colour code's debug traces go: never standard output, which
// carries the program's own start-up and server texts.
void trace(const char *text) {
  if (DEBUG) fputs(text, stderr);
}

bool rw_visual() {
  return theVisual && (theVisual->c_class == PseudoColor || theVisual->c_class == GrayScale);
}

int grey(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

// An allocation request for an 8-bit colour (as a grey in mono mode).
void fill_request(XColor *xc, int r, int g, int b) {
  if (mono) r = g = b = grey(r, g, b);
  xc->red = static_cast<unsigned short>(r * 65535 / 255);
  xc->green = static_cast<unsigned short>(g * 65535 / 255);
  xc->blue = static_cast<unsigned short>(b * 65535 / 255);
  xc->flags = DoRed | DoGreen | DoBlue;
}

void set_disp(int c, const XColor &xc) {
  cols[c] = xc.pixel;
  rdisp[c] = static_cast<byte>(xc.red >> 8);
  gdisp[c] = static_cast<byte>(xc.green >> 8);
  bdisp[c] = static_cast<byte>(xc.blue >> 8);
}

int sqdist(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// Modes 1 and 2 on a colour-mapped visual may move to a private colormap
// when the shared one refuses a colour. Gives the new colormap or 0.
Colormap switch_to_private(int mode) {
  if ((mode != 1 && mode != 2) || !rw_visual() || LocalCmap) return 0;
  Colormap cm = XCreateColormap(theDisp, vrootW, theVisual, AllocNone);
  if (!cm) return 0;
  for (int i = 0; i < nfcols; ++i) pvFreeColors(theDisp, theCmap, &freecols[i], 1, 0);
  LocalCmap = cm;
  if (mainW && !useroot) {
    XSetWindowColormap(theDisp, mainW, LocalCmap);
    if (cmapInGam && gamW) XSetWindowColormap(theDisp, gamW, LocalCmap);
  }
  return cm;
}

bool already_held(unsigned long pixel) {
  for (int j = 0; j < nfcols; ++j)
    if (freecols[j] == pixel) return true;
  return false;
}

void allocReadOnlyCells() {
  Colormap cmap = LocalCmap ? LocalCmap : theCmap;
  bool failed[256];
  for (bool &f : failed) f = true;
  int unique = 0;
  rwthistime = 0;

  // Pass 1: the exact colours, most important first.
  for (int i = 0; i < numcols && unique < ncols; ++i) {
    int c = colAllocOrder[i];
    XColor xc;
    fill_request(&xc, rMap[c], gMap[c], bMap[c]);
    bool ok = false;
    if (!(colorMapMode == 2 && cmap == theCmap && rw_visual())) ok = pvAllocColor(theDisp, cmap, &xc) != 0;
    if (ok) {
      set_disp(c, xc);
      failed[c] = false;
      if (!already_held(xc.pixel)) ++unique;
      freecols[nfcols] = xc.pixel;
      fc2pcol[nfcols] = c;
      ++nfcols;
      continue;
    }
    trace("\n*** 1 Alloc failed!!! WE SHOULD NOT BE HERE EVER !!!\n");
    if (Colormap cm = switch_to_private(colorMapMode)) {
      cmap = cm;
      for (bool &f : failed) f = true;
      nfcols = 0;
      unique = 0;
      i = -1;
    }
  }
  if (nfcols == numcols) {
    if (DEBUG) {
      if (unique != numcols)
        SetISTR(8, "Got all %d colors.  (%d unique)", numcols, unique);
      else
        SetISTR(8, "Got all %d colors.", numcols);
      SetISTR(9, nullptr);
    }
    return;
  }

  // Pass 2: the nearest cells that already exist in the colormap.
  trace("\n*** 2 Alloc failed!!! WE SHOULD NOT BE HERE EVER !!!\n");
  if (DEBUG) SetISTR(8, "Got %d of %d colors.  (%d unique)", nfcols, numcols, unique);
  unsigned n = static_cast<unsigned>(ncells) < 256 ? static_cast<unsigned>(ncells) : 256;
  XColor defs[256];
  if (n > 0) {
    for (unsigned j = 0; j < n; ++j) defs[j].pixel = j;
    XQueryColors(theDisp, cmap, defs, static_cast<int>(n));
  }
  int close = 0;
  for (int i = 0; i < numcols && unique < ncols; ++i) {
    int c = colAllocOrder[i];
    if (!failed[c]) continue;
    int best = 1000000, at = -1;
    for (unsigned j = 0; j < n; ++j) {
      int d = sqdist(rMap[c], gMap[c], bMap[c], defs[j].red >> 8, defs[j].green >> 8, defs[j].blue >> 8);
      if (d < best) best = d, at = static_cast<int>(j);
    }
    if (at < 0) {
      FatalError("This Can't Happen! (How reassuring.)");
      continue;
    }
    XColor xc = defs[at];
    xc.flags = DoRed | DoGreen | DoBlue;
    if (pvAllocColor(theDisp, cmap, &xc)) {
      set_disp(c, xc);
      failed[c] = false;
      freecols[nfcols] = xc.pixel;
      fc2pcol[nfcols] = c;
      ++nfcols;
      ++close;
      ++unique;
    }
  }

  // Pass 3: what is still missing shares the nearest colour obtained.
  trace("\n*** 3 Alloc failed!!! WE SHOULD NOT BE HERE EVER !!!\n");
  bool reported = false;
  for (int i = 0; i < numcols; ++i) {
    int c = colAllocOrder[i];
    if (!failed[c]) continue;
    if (nfcols == 0) {
      if (!reported) FatalError("Pass3: Failed to alloc ANY colors!\n");
      reported = true;
      continue;
    }
    int best = 1000000, at = 0;
    for (int j = 0; j < nfcols; ++j) {
      int e = fc2pcol[j];
      int d = sqdist(rMap[c], gMap[c], bMap[c], rdisp[e], gdisp[e], bdisp[e]);
      if (d < best) best = d, at = e;
    }
    cols[c] = cols[at];
    rdisp[c] = rdisp[at];
    gdisp[c] = gdisp[at];
    bdisp[c] = bdisp[at];
  }
  if (close && DEBUG) SetISTR(9, "Got %d 'close' color%s.", close, close > 1 ? "s" : "");
}

// Read/write cells: only the colour editor's read/write mode asks for them,
// and this program never sets it. A cell can be stored into only when the
// manager allocated it privately (result 2); shared and nearest cells are
// treated as not obtained and their entries share an obtained one.
void allocReadWriteCells() {
  trace("\n*** 11 AllocRW !!! WE SHOULD NOT BE HERE EVER !!!\n");
  rwthistime = 1;
  Colormap cmap = LocalCmap ? LocalCmap : theCmap;
  CliNodeInfo *info = CLIGetNodeInfo(theDisp);
  bool got[256] = {};
  int obtained = 0;
  for (int i = 0; i < numcols && i < ncols; ++i) {
    int c = colAllocOrder[i];
    bool shared = false;
    if (cellgroup[c]) {
      for (int k = 0; k < i; ++k) {
        int e = colAllocOrder[k];
        if (cellgroup[e] == cellgroup[c] && got[e]) {
          cols[c] = cols[e];
          rwpc2pc[c] = rwpc2pc[e];
          rdisp[c] = rMap[c], gdisp[c] = gMap[c], bdisp[c] = bMap[c];
          got[c] = true;
          shared = true;
          break;
        }
      }
    }
    if (shared) continue;
    if (colorMapMode == 2 && cmap == theCmap && rw_visual()) {
      if (Colormap cm = switch_to_private(colorMapMode)) cmap = cm;
    }
    XColor xc;
    fill_request(&xc, rMap[c], gMap[c], bMap[c]);
    if (CLIBgetColorCell(theDisp, &xc, &info->sets[PV_COLOR_SET], 0) != 2) continue;
    cols[c] = xc.pixel;
    rdisp[c] = rMap[c], gdisp[c] = gMap[c], bdisp[c] = bMap[c];
    rwpc2pc[c] = static_cast<byte>(c);
    got[c] = true;
    freecols[nfcols] = xc.pixel;
    fc2pcol[nfcols] = c;
    ++nfcols;
    ++obtained;
  }
  if (nfcols == numcols) {
    if (DEBUG) SetISTR(8, "Got all %d colors.", numcols);
  } else if (obtained == 0 && !LocalCmap) {
    if (DEBUG) {
      const char *l1 = GetISTR(1);
      if (l1 && *l1) {
        char old[PV_ISTR_SIZE];
        snprintf(old, sizeof old, "%s", l1);
        SetISTR(1, "%s  %s", old, "No r/w cells available.  Using r/o color.");
      } else {
        SetISTR(1, "No r/w cells available.  Using r/o color.");
      }
    }
    allocReadOnlyCells();
    return;
  } else {
    if (DEBUG) SetISTR(8, "Got %d of %d colors.", nfcols, numcols);
    for (int i = 0; i < numcols; ++i) {
      int c = colAllocOrder[i];
      if (got[c]) continue;
      int best = 1000000, at = -1;
      for (int j = 0; j < nfcols; ++j) {
        int e = fc2pcol[j];
        int d = sqdist(rMap[c], gMap[c], bMap[c], rMap[e], gMap[e], bMap[e]);
        if (d < best) best = d, at = e;
      }
      if (at < 0) {
        FatalError("This Can't Happen! (How reassuring.)");
        continue;
      }
      cols[c] = cols[at];
      rwpc2pc[c] = static_cast<byte>(at);
      rdisp[c] = rMap[at], gdisp[c] = gMap[at], bdisp[c] = bMap[at];
    }
  }
  for (int j = 0; j < nfcols; ++j) {
    int c = fc2pcol[j];
    XColor xc;
    fill_request(&xc, rMap[c], gMap[c], bMap[c]);
    xc.pixel = freecols[j];
    XStoreColor(theDisp, cmap, &xc);
  }
}

// A private colormap is released with the colours: the windows that showed
// it fall back to their parent's.
void drop_private_cmap() {
  if (mainW) XSetWindowColormap(theDisp, mainW, None);
  if (cmapInGam && gamW) XSetWindowColormap(theDisp, gamW, None);
  XFreeColormap(theDisp, LocalCmap);
  LocalCmap = 0;
  nfcols = 0;
}

void promoteEditColor() {
  int at = -1;
  for (int i = 0; i < numcols; ++i)
    if (colAllocOrder[i] == editColor) at = i;
  if (at <= 0) return;
  for (int i = at; i > 0; --i) colAllocOrder[i] = colAllocOrder[i - 1];
  colAllocOrder[0] = static_cast<byte>(editColor);
}

}  // namespace

int topBitIndex(int value) {
  if (value < 0) return 31;
  for (int i = 30; i >= 0; --i)
    if (value & (1 << i)) return i;
  return -1;
}

void SortColormap(byte *pic, int width, int height, int *ncolors, byte *rmap, byte *gmap, byte *bmap,
                  byte *order, byte *trans) {
  struct Entry {
    int r, g, b, index, use, mindist;
  };
  Entry c[256];
  int placed[256];
  long count[256] = {};
  for (int i = 0; i < 256; ++i) order[i] = static_cast<byte>(i);
  const size_t n = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
  for (size_t i = 0; i < n; ++i) ++count[pic[i]];

  int k = 0;
  for (int i = 0; i < 256; ++i) {
    if (!count[i]) continue;
    rmap[k] = rmap[i], gmap[k] = gmap[i], bmap[k] = bmap[i];
    trans[i] = static_cast<byte>(k);
    // A count above what an int holds still means "used a lot".
    c[k] = {rmap[k], gmap[k], bmap[k], k, count[i] > 0x7fffffff ? 0x7fffffff : static_cast<int>(count[i]), 1000000};
    ++k;
  }
  if (DEBUG > 1) {
    fprintf(stderr, "%s: Desired colormap\n", cmd);
    for (int i = 0; i < k; ++i) fprintf(stderr, "(%3d  %02x,%02x,%02x %d)\n", i, c[i].r, c[i].g, c[i].b, c[i].use);
    fprintf(stderr, "\n\n");
  }
  if (k > 0) {
    int first = 0;
    for (int i = 1; i < k; ++i)
      if (c[i].use > c[first].use) first = i;
    placed[0] = first;
    c[first].use = 0;
    for (int w = 1; w < k; ++w) {
      const Entry &L = c[placed[w - 1]];
      int pick = -1;
      // The first ten and every odd position take the colour farthest from
      // all colours placed so far; the other even positions the most used.
      const bool far = w < 10 || (w & 1);
      for (int i = 0; i < k; ++i) {
        if (!c[i].use) continue;
        int d = sqdist(c[i].r, c[i].g, c[i].b, L.r, L.g, L.b);
        if (d < c[i].mindist) c[i].mindist = d;
      }
      for (int i = 0; i < k; ++i) {
        if (!c[i].use) continue;
        if (pick < 0 || (far ? c[i].mindist > c[pick].mindist : c[i].use > c[pick].use)) pick = i;
      }
      placed[w] = pick;
      c[pick].use = 0;
    }
  }
  for (int i = 0; i < k; ++i) order[i] = static_cast<byte>(c[placed[i]].index);
  *ncolors = k;
  if (DEBUG > 1) {
    fprintf(stderr, "%s: result of sorting colormap\n", cmd);
    for (int i = 0; i < k; ++i) fprintf(stderr, "(%3d  %02x,%02x,%02x)     ", i, rmap[i], gmap[i], bmap[i]);
    fprintf(stderr, "\n\n");
    fprintf(stderr, "%s: allocation order table\n", cmd);
    for (int i = 0; i < k; ++i) fprintf(stderr, "order[%d] = -> %d\n", i, order[i]);
    fprintf(stderr, "\n");
  }
}

void ColorCompress8(const byte *trans) {
  auto remap = [trans](byte *p, int w, int h) {
    if (!p || w <= 0 || h <= 0) return;
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n; ++i) p[i] = trans[p[i]];
  };
  remap(pic, pWIDE, pHIGH);
  if (cpic != pic) remap(cpic, cWIDE, cHIGH);
  if (epic != cpic) remap(epic, eWIDE, eHIGH);
}

void ChangeCmapMode(int mode, int redraw, int freemode) {
  if (useroot && (mode == 1 || mode == 2)) mode = 0;
  if (pic && (freemode == 0 || (freemode == 1 && !noFreeCols))) FreeColors();
  const int oldmode = colorMapMode;
  colorMapMode = mode;
  if (theVisual && theVisual->c_class == DirectColor) PVfillDirectConv(theDisp, theVisual, theCmap);

  // A new cube gives the open browser windows' icons new pixels (the
  // presentation program has no browser: anyBrowUp stays 0 there).
  if (mode == 3) {
    MakeStdCmaps();
  } else if (mode == 0) {
    const int want = (ncols > 0 && ncols < 64) ? 1 : 2;
    if (novbrowse || browPerfect || haveStdCmap != want) freeStdCmaps();
    if (!novbrowse && !browPerfect && !haveStdCmap) MakeStdCmaps();
  }
  if (anyBrowUp && (mode == 0 || mode == 3)) RegenBrowseIcons();

  const bool rw_possible = mode != 3 && rw_visual();
  dispMB.dim[PV_DISP_RWCOLORS] = !rw_possible;
  allocMode = (rw_possible && dispMB.lit[PV_DISP_RWCOLORS]) ? 1 : 0;
  for (int r = DISP_CMAP_ROW; r < DISP_CMAP_ROW + 4; ++r) dispMB.lit[r] = 0;
  if (mode >= 0 && mode <= 3) dispMB.lit[DISP_CMAP_ROW + mode] = 1;

  if (!pic) return;
  AllocColors();
  if (mode == 3 && epicMode == 0) {
    epicMode = 1;
    SetEpicMode();
    if (redraw) GenerateEpic(eWIDE, eHIGH);
  } else if (oldmode == 3 && mode != 3 && epicMode != 0) {
    epicMode = 0;
    SetEpicMode();
    if (redraw) GenerateEpic(eWIDE, eHIGH);
  }
  if (redraw) DrawEpic();
  SetCursors(-1);
}

void AllocColors() {
  nfcols = 0;
  if (ncols == 0) {
    for (int i = 0; i < numcols; ++i) rdisp[i] = rMap[i], gdisp[i] = gMap[i], bdisp[i] = bMap[i];
    rwthistime = 0;
    if (DEBUG) {
      SetISTR(8, "Dithering with 'black' & 'white'.");
      SetISTR(9, nullptr);
    }
    return;
  }
  if (colorMapMode == 3) {
    for (int i = 0; i < numcols; ++i) {
      int c = (rMap[i] & 0xe0) | ((gMap[i] & 0xe0) >> 3) | (bMap[i] >> 6);
      cols[i] = stdcols[c];
      rdisp[i] = stdrdisp[c], gdisp[i] = stdgdisp[c], bdisp[i] = stdbdisp[c];
    }
    rwthistime = 0;
    if (DEBUG) {
      int vc = theVisual ? theVisual->c_class : -1;
      if (picType == PIC24 && (vc == TrueColor || vc == DirectColor)) {
        SetISTR(8, "Using %s visual.", vc == TrueColor ? "TrueColor" : "DirectColor");
      } else {
        static const char *const names[] = {"", "2x2x2", "4x4x4", "4x8x4", "6x6x6", "8x8x4"};
        SetISTR(8, "Using %s colormap.", names[haveStdCmap >= 0 && haveStdCmap <= 5 ? haveStdCmap : 0]);
      }
      if (ncols > 0) SetISTR(9, "%s", PVcubeStatus());
    }
    return;
  }
  if (allocMode == 1)
    allocReadWriteCells();
  else
    allocReadOnlyCells();
}

void FreeColors() {
  if (LocalCmap) {
    drop_private_cmap();
    return;
  }
  for (int i = 0; i < nfcols; ++i) pvFreeColors(theDisp, theCmap, &freecols[i], 1, 0);
  nfcols = 0;
  if (theDisp) XFlush(theDisp);
}

int pvAllocColor(Display *display, Colormap, XColor *color) {
  Visual *v = theVisual;
  if (v && (v->c_class == TrueColor || v->c_class == DirectColor)) {
    const unsigned long asked[3] = {color->red, color->green, color->blue};
    unsigned short *ch[3] = {&color->red, &color->green, &color->blue};
    const unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    if (v->c_class == DirectColor) {
      int m = v->map_entries < 256 ? v->map_entries : 256;
      int s = 15 - topBitIndex(m - 1);
      for (unsigned short *c : ch) *c = static_cast<unsigned short>(directConv[(*c >> s) & 0xff] << s);
    }
    unsigned long pixel = 0;
    for (int i = 0; i < 3; ++i) {
      int t = 15 - topBitIndex(static_cast<int>(masks[i]));
      unsigned long x = t >= 0 ? static_cast<unsigned long>(*ch[i]) >> t : static_cast<unsigned long>(*ch[i]) << -t;
      x &= masks[i];
      pixel |= x;
      *ch[i] = static_cast<unsigned short>(t >= 0 ? x << t : x >> -t);
    }
    if (DEBUG > 1) {
      fprintf(stderr, "pvAlloc: col=%04lx,%04lx,%04lx -> exact=%04x,%04x,%04x\n", asked[0], asked[1], asked[2], color->red,
              color->green, color->blue);
      fprintf(stderr, "         mask=%04lx,%04lx,%04lx  pix=%08lx\n", masks[0], masks[1], masks[2], pixel);
    }
    color->pixel = pixel;
    return 1;
  }
  CliNodeInfo *info = CLIGetNodeInfo(display);
  return CLIBgetColorCell(display, color, &info->sets[PV_COLOR_SET], 0);
}

// The cells go back to the colour-cell manager, and out of the picture-cell
// list as well: a pixel left there could later free a cell some other user
// holds by then.
void pvFreeColors(Display *display, Colormap, unsigned long *pixels, int count, unsigned long) {
  trace("\n*** 33 pvFreeColors !!! WE SHOULD NOT BE HERE EVER !!!\n");
  if (!display || count <= 0) return;
  CliPixelList list;
  list.pixels.assign(pixels, pixels + count);
  list.count = count;
  CLIBdeallocateColors(display, &list);
  CliPixelList &set = CLIGetNodeInfo(display)->sets[PV_COLOR_SET];
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < set.count; ++j) {
      if (set.pixels[static_cast<size_t>(j)] != pixels[i]) continue;
      set.pixels.erase(set.pixels.begin() + j);
      --set.count;
      break;
    }
  }
}

// Reached only from the colour editor, which this program never creates.
// Without the editor the edited entry's colour is its editable colour.
void ApplyEditColor(int nostore) {
  if (editColor < 0 || editColor > 255) return;
  rMap[editColor] = rcmap[editColor];
  gMap[editColor] = gcmap[editColor];
  bMap[editColor] = bcmap[editColor];
  if (curgroup) {
    for (int i = 0; i < numcols; ++i) {
      if (i == editColor || cellgroup[i] != curgroup) continue;
      rcmap[i] = rcmap[editColor], gcmap[i] = gcmap[editColor], bcmap[i] = bcmap[editColor];
      rMap[i] = rMap[editColor], gMap[i] = gMap[editColor], bMap[i] = bMap[editColor];
    }
  }
  if (!nostore && allocMode == 1 && rwthistime) {
    int sharing = 0;
    for (int i = 0; i < numcols; ++i)
      if (rwpc2pc[i] == rwpc2pc[editColor]) ++sharing;
    if (curgroup)
      for (int i = 0; i < numcols; ++i)
        if (i != editColor && cellgroup[i] == curgroup) --sharing;
    if (sharing == 1) {
      XColor xc;
      fill_request(&xc, rMap[editColor], gMap[editColor], bMap[editColor]);
      xc.pixel = cols[editColor];
      XStoreColor(theDisp, LocalCmap ? LocalCmap : theCmap, &xc);
      trace("\n2 XStoreColor\n");
      rdisp[editColor] = rMap[editColor], gdisp[editColor] = gMap[editColor], bdisp[editColor] = bMap[editColor];
      return;
    }
  }
  FreeColors();
  promoteEditColor();
  AllocColors();
  DrawEpic();
}

void PVfillDirectConv(Display *display, Visual *visual, Colormap cmap) {
  memset(directConv, 0, sizeof directConv);
  if (!display || !visual || visual->c_class != DirectColor) return;
  const int m = visual->map_entries < 256 ? visual->map_entries : 256;
  if (m < 1) return;
  // Each channel's subfield: its bit position and its number of cells. A
  // table value i reaches cell i*n/m of a subfield of n cells (the pixel
  // builders shift it into place and cut it to the subfield's mask).
  struct Sub {
    int shift, cells;
  } sub[3];
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  for (int c = 0; c < 3; ++c) {
    unsigned long mk = masks[c];
    int s = 0;
    while (mk && !(mk & 1)) mk >>= 1, ++s;
    sub[c] = {s, static_cast<int>(mk) + 1};
  }
  XColor cell[256];
  for (int i = 0; i < m; ++i) {
    unsigned long pixel = 0;
    for (int c = 0; c < 3; ++c)
      pixel |= (static_cast<unsigned long>(i * sub[c].cells / m) << sub[c].shift) & masks[c];
    cell[i].pixel = pixel;
  }
  XQueryColors(display, cmap, cell, m);
  // Level j of the m levels wants the intensity j/(m-1) in every channel;
  // it gets the table value whose cells come nearest (a linear colormap
  // gives the identity; the first of equals wins).
  for (int j = 0; j < m; ++j) {
    const long want = m > 1 ? 65535L * j / (m - 1) : 65535L;
    long best = -1;
    for (int i = 0; i < m; ++i) {
      long d = labs(cell[i].red - want) + labs(cell[i].green - want) + labs(cell[i].blue - want);
      if (best < 0 || d < best) best = d, directConv[j] = i;
    }
  }
}
