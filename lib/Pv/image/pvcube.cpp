// The standard colour cube: a fixed set of colours, obtained once per load,
// through which 24-bit pictures are shown on displays that have no colour
// masks. Everything outside is indexed by a 3-3-2 colour index rrrgggbb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

// Obtains evenly spaced colours from the X colormap and fills tables that turn a 3-3-2 index into
// a pixel value and the colour meant for it. MakeStdCmaps picks a cube size from the visual and
// the colour count, frees the previous cube, requests colours in the order orderCubeColors gives,
// covers refusals with near colours and spreads the result over 256 indexes. freeStdCmaps gives
// back what stdfreecols lists, so it must run while theCmap is still the colormap those pixels
// came from. MakeBrowCmap fills the brow tables from a private colormap or leaves them to
// MakeStdCmaps.
byte stdr[256], stdg[256], stdb[256];
unsigned long stdcols[256];
byte stdrdisp[256], stdgdisp[256], stdbdisp[256];
// One entry per successful allocation, repeated pixels included; only the first stdnfcols entries
// are in use.
unsigned long stdfreecols[256];
byte browR[256], browG[256], browB[256];
unsigned long browcols[256];
Colormap browCmap;

namespace {

// Cube sizes, by the code kept in haveStdCmap.
enum { CUBE_NONE, CUBE_222, CUBE_444, CUBE_484, CUBE_666, CUBE_884 };
struct CubeSize {
  const char *label;
  int nr, ng, nb;  // levels per channel
};
// Indexed by the CUBE_ codes, so the rows must stay in the order of the enum. The product of the
// levels may not exceed 256, the size of the work arrays in MakeStdCmaps.
const CubeSize cube_sizes[] = {
    {"", 0, 0, 0}, {"2x2x2", 2, 2, 2}, {"4x4x4", 4, 4, 4}, {"4x8x4", 4, 8, 4}, {"6x6x6", 6, 6, 6}, {"8x8x4", 8, 8, 4},
};

char status_text[128];

// Level k of n levels: 255*k/(n-1), which gives the eight 3-bit levels
// 0, 36, ..., 255 and the four 2-bit levels 0, 85, 170, 255 exactly.
int level(int k, int n) { return n > 1 ? 255 * k / (n - 1) : 0; }

// Cube entry of a 3-3-2 index for each size.
int cube_entry(int size, int i) {
  // The results below must match the order in which MakeStdCmaps numbers its entries: red slowest,
  // blue fastest.
  const int r = i >> 5, g = (i >> 2) & 7, b = i & 3;
  switch (size) {
    case CUBE_222: return (r >> 2) * 4 + (g >> 2) * 2 + (b >> 1);
    case CUBE_444: return (r >> 1) * 16 + (g >> 1) * 4 + b;
    case CUBE_484: return (r >> 1) * 32 + g * 4 + b;
    // Rounds 7 steps to 5 for red and green and 3 steps to 5 for blue: r = 4 gives 47 / 14 = 3, b
    // = 1 gives 13 / 6 = 2.
    case CUBE_666: return ((10 * r + 7) / 14) * 36 + ((10 * g + 7) / 14) * 6 + (10 * b + 3) / 6;
    default: return i;
  }
}

int sqdist(int r, int g, int b, int r2, int g2, int b2) {
  return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
}

// The visual sets the preferred size and a small colour count lowers it: 200 colours on a
// TrueColor visual give 4x8x4 instead of 8x8x4. A count of 0 or of 256 and more leaves the
// preference as it is.
int choose_size() {
  const int vc = theVisual ? theVisual->c_class : PseudoColor;
  int start = (vc == TrueColor || vc == DirectColor) ? CUBE_884 : colorMapMode == 3 ? CUBE_484 : CUBE_444;
  if (ncols >= 1 && ncols <= 63) return CUBE_222;
  if (ncols >= 64 && ncols <= 127) return CUBE_444;
  if (ncols >= 128 && ncols <= 255 && start == CUBE_884) return CUBE_484;
  return start;
}

}  // namespace

const char *PVcubeStatus() { return status_text; }

// Greedy farthest-first order: the brightest colour leads, then comes whichever colour lies
// farthest from all those already picked. If the colormap fills up midway, the colours obtained so
// far are still spread over the cube. The count may be at most 256, because of dist and the byte
// indexes.
void orderCubeColors(const byte *r, const byte *g, const byte *b, int count, byte *order) {
  if (count <= 0) return;
  int dist[256];
  int first = 0, bright = -1;
  for (int i = 0; i < count; ++i) {
    int v = r[i] * r[i] + g[i] * g[i] + b[i] * b[i];
    if (v > bright) bright = v, first = i;
  }
  // Larger than the greatest possible squared distance, 3 * 255 * 255 = 195075, so the first
  // comparison always replaces it.
  for (int i = 0; i < count; ++i) dist[i] = 1000000;
  order[0] = static_cast<byte>(first);
  int last = first;
  for (int w = 1; w < count; ++w) {
    int pick = 0, far = 0;
    for (int i = 0; i < count; ++i) {
      // Only the newest pick can shorten a distance, so dist stays the distance to the nearest
      // pick without comparing against all of them again. Picked colours drop to 0 and are not
      // chosen again while a different colour remains.
      int d = sqdist(r[i], g[i], b[i], r[last], g[last], b[last]);
      if (d < dist[i]) dist[i] = d;
      if (dist[i] > far) far = dist[i], pick = i;
    }
    order[w] = static_cast<byte>(pick);
    last = pick;
  }
}

int MakeStdCmaps() {
  for (int i = 0; i < 256; ++i) {
    // These tables hold the ideal 3-3-2 colours whatever cube size is chosen; the std*disp tables
    // hold the colours of the actual cube.
    stdr[i] = static_cast<byte>(255 * (i >> 5) / 7);
    stdg[i] = static_cast<byte>(255 * ((i >> 2) & 7) / 7);
    stdb[i] = static_cast<byte>(85 * (i & 3));
  }
  const int size = choose_size();
  if (DEBUG) fprintf(stderr, "MakeStdCmaps: have=%d, des=%d, ncols=%d\n", haveStdCmap, size, ncols);
  // A cube of the wanted size is kept with its pixels and status text, and 0 tells the caller that
  // nothing was allocated.
  if (haveStdCmap && haveStdCmap == size) return 0;

  // Must come before stdnfcols is cleared, since the old pixels are found through that count.
  freeStdCmaps();
  stdnfcols = 0;
  memset(stdcols, 0, sizeof stdcols);
  memset(stdfreecols, 0, sizeof stdfreecols);

  const CubeSize &cs = cube_sizes[size];
  const int len = cs.nr * cs.ng * cs.nb;
  byte cr[256], cg[256], cb[256], order[256];
  int k = 0;
  for (int ri = 0; ri < cs.nr; ++ri)
    for (int gi = 0; gi < cs.ng; ++gi)
      for (int bi = 0; bi < cs.nb; ++bi, ++k) {
        cr[k] = static_cast<byte>(level(ri, cs.nr));
        cg[k] = static_cast<byte>(level(gi, cs.ng));
        cb[k] = static_cast<byte>(level(bi, cs.nb));
      }
  orderCubeColors(cr, cg, cb, len, order);
  bool failed[256];
  unsigned long pixel[256] = {};
  int disp[256];
  for (int i = 0; i < len; ++i) failed[i] = false, disp[i] = i;

  int unique = 0, close = 0;
  bool nasty = false;
  if (ncols) {
    int got = 0;
    for (int w = 0; w < len; ++w) {
      const int e = order[w];
      XColor xc;
      // Scales a byte to the 16 bits X expects, so 255 becomes 65535 and 128 becomes 32896.
      xc.red = static_cast<unsigned short>(cr[e] * 65535 / 255);
      xc.green = static_cast<unsigned short>(cg[e] * 65535 / 255);
      xc.blue = static_cast<unsigned short>(cb[e] * 65535 / 255);
      xc.flags = DoRed | DoGreen | DoBlue;
      if (!pvAllocColor(theDisp, theCmap, &xc)) {
        failed[e] = true;
        continue;
      }
      pixel[e] = xc.pixel;
      ++got;
      bool seen = false;
      for (int j = 0; j < stdnfcols; ++j) seen = seen || stdfreecols[j] == xc.pixel;
      if (!seen) ++unique;
      // Recorded even when the pixel was seen before, so that each allocation is matched by one
      // free. An entry is recorded in pass 1 or in pass 2 but not in both, which keeps the list
      // within 256.
      stdfreecols[stdnfcols++] = xc.pixel;
    }

    if (got < len) {
      // Pass 2: the nearest cells the colormap already has.
      unsigned n = static_cast<unsigned>(ncells) < 256 ? static_cast<unsigned>(ncells) : 256;
      XColor defs[256];
      if (n > 0) {
        for (unsigned j = 0; j < n; ++j) defs[j].pixel = j;
        XQueryColors(theDisp, theCmap, defs, static_cast<int>(n));
      }
      for (int e = 0; e < len; ++e) {
        if (!failed[e]) continue;
        int best = 1000000, at = -1;
        for (unsigned j = 0; j < n; ++j) {
          int d = sqdist(cr[e], cg[e], cb[e], defs[j].red >> 8, defs[j].green >> 8, defs[j].blue >> 8);
          if (d < best) best = d, at = static_cast<int>(j);
        }
        if (at < 0) {
          nasty = true;
          continue;
        }
        // Asking for the exact colour of an existing cell lets the server share that cell instead
        // of needing a free one. If this fails too, the entry stays marked for pass 3.
        XColor xc = defs[at];
        xc.flags = DoRed | DoGreen | DoBlue;
        if (pvAllocColor(theDisp, theCmap, &xc)) {
          pixel[e] = xc.pixel;
          failed[e] = false;
          ++close;
          stdfreecols[stdnfcols++] = xc.pixel;
        }
      }
      // Pass 3: what is still missing is shown with the nearest cube colour
      // obtained.
      for (int e = 0; e < len; ++e) {
        if (!failed[e]) continue;
        int best = 1000000, at = 0;
        for (int j = 0; j < len; ++j) {
          if (failed[j]) continue;
          int d = sqdist(cr[e], cg[e], cb[e], cr[j], cg[j], cb[j]);
          if (d < best) best = d, at = j;
        }
        // The search starts at entry 0 and moves to any obtained entry, so a failed entry here
        // means that no cube colour was obtained at all.
        if (failed[at]) {
          nasty = true;
          continue;
        }
        pixel[e] = pixel[at];
        disp[e] = at;
        failed[e] = false;
      }
    }
  }

  // Spreads the cube over all 256 indexes; in a 2x2x2 cube, 32 neighbouring colours share one
  // entry. With no colours to allocate, the pixels are all 0 but the display colours are still
  // filled in.
  for (int i = 0; i < 256; ++i) {
    const int s = disp[cube_entry(size, i)];
    stdcols[i] = pixel[s];
    stdrdisp[i] = cr[s], stdgdisp[i] = cg[s], stdbdisp[i] = cb[s];
  }
  // The browser borrows these pixels without allocating them again, so they become stale once
  // freeStdCmaps has run.
  if (!browPerfect) {
    memcpy(browR, stdr, 256);
    memcpy(browG, stdg, 256);
    memcpy(browB, stdb, 256);
    memcpy(browcols, stdcols, sizeof browcols);
  }
  haveStdCmap = size;

  if (DEBUG > 1) {
    fprintf(stderr, "MakeStdCmaps:  ncols=%d  maplen=%d\n", ncols, len);
    fprintf(stderr, "  std*[]= ");
    for (int i = 0; i < 256; ++i) fprintf(stderr, "%02x,%02x,%02x  ", stdr[i], stdg[i], stdb[i]);
    fprintf(stderr, "\n\n  disp[]= ");
    for (int i = 0; i < 256; ++i) fprintf(stderr, "%02x,%02x,%02x  ", stdrdisp[i], stdgdisp[i], stdbdisp[i]);
    fprintf(stderr, "\n\n  stdcols[]= ");
    for (int i = 0; i < 256; ++i) fprintf(stderr, "%02lx ", stdcols[i]);
    fprintf(stderr, "\n\n  stdfreecols[%d] = ", stdnfcols);
    for (int i = 0; i < stdnfcols; ++i) fprintf(stderr, "%02lx ", stdfreecols[i]);
    fprintf(stderr, "\n\n");
  }

  if (unique == len)
    snprintf(status_text, sizeof status_text, "Got all %d colors.", unique);
  else if (close)
    snprintf(status_text, sizeof status_text, "Got %d out of %d colors.  (%d close color%s)", unique, len, close,
             close >= 2 ? "s" : "");
  else
    snprintf(status_text, sizeof status_text, "Got %d out of %d colors.", unique, len);

  if (nasty) FatalError("something nasty happened in makeStdCmap()\n");
  return ncols ? 1 : 0;
}

void freeStdCmaps() {
  if (DEBUG) fprintf(stderr, "freeStdCmaps:  haveStdCmap = %d\n", haveStdCmap);
  // Frees one pixel per call, so a pixel listed twice is released twice, as it was allocated.
  if (haveStdCmap)
    for (int i = 0; i < stdnfcols; ++i) pvFreeColors(theDisp, theCmap, &stdfreecols[i], 1, 0);
  stdnfcols = 0;
  haveStdCmap = CUBE_NONE;
}

// The visual browser's colours: its own colormap of the 3-3-2 cube on a
// colour-mapped display, else the standard cube. The viewer makes them
// before its browser; the presentation program has no browser.
void MakeBrowCmap() {
  if (DEBUG) fprintf(stderr, "MakeBrowCmap:  perfect = %d, ncols = %d\n", browPerfect, ncols);
  // A private colormap is used only on PseudoColor and GrayScale visuals; anything else falls back
  // to the standard cube.
  if (!ncols || !theVisual || (theVisual->c_class != PseudoColor && theVisual->c_class != GrayScale))
    browPerfect = 0;
  if (!browPerfect) {
    MakeStdCmaps();
    return;
  }
  for (int i = 0; i < 256; ++i) {
    browR[i] = static_cast<byte>(255 * (i >> 5) / 7);
    browG[i] = static_cast<byte>(255 * ((i >> 2) & 7) / 7);
    browB[i] = static_cast<byte>(85 * (i & 3));
    browcols[i] = 0;
  }
  byte order[256];
  orderCubeColors(browR, browG, browB, 256, order);
  browCmap = XCreateColormap(theDisp, rootW, theVisual, AllocNone);
  if (!browCmap) {
    fprintf(stderr, "Couldn't create private colormap for browser!\n");
    browPerfect = 0;
    MakeStdCmaps();
    return;
  }
  bool got[256] = {};
  for (int w = 0; w < 256; ++w) {
    const int i = order[w];
    XColor xc;
    xc.red = static_cast<unsigned short>(browR[i] << 8);
    xc.green = static_cast<unsigned short>(browG[i] << 8);
    xc.blue = static_cast<unsigned short>(browB[i] << 8);
    xc.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(theDisp, browCmap, &xc)) {
      browcols[i] = xc.pixel;
      got[i] = true;
      if (DEBUG > 1)
        fprintf(stderr, "makebrowcmap: Phase 1: Alloc %x,%x,%x succeeded!\n", browR[i], browG[i], browB[i]);
    }
  }
  // Refused colours take the pixel of the nearest one obtained. got is not set for them, so a
  // borrowed pixel is never used as a match for another colour.
  for (int i = 0; i < 256; ++i) {
    if (got[i]) continue;
    int best = 1000000, at = -1;
    for (int j = 0; j < 256; ++j) {
      if (!got[j]) continue;
      int d = sqdist(browR[i], browG[i], browB[i], browR[j], browG[j], browB[j]);
      if (d < best) best = d, at = j;
    }
    if (at < 0) {
      FatalError("something nasty happened in makeStdCmap()\n");
      continue;
    }
    browcols[i] = browcols[at];
    if (DEBUG > 1)
      fprintf(stderr, "makebrowcmap: closest to %x,%x,%x = %x,%x,%x\n", browR[i], browG[i], browB[i], browR[at],
              browG[at], browB[at]);
  }
}
