// Colour and gamma mapping: the colour-editing state (intensity curve, hue
// remap, white remap, saturation offset, channel curves) applied to an 8-bit
// picture's map or a 24-bit picture's pixels, the HSV conversions, the
// normalising and equalising intensity curves, and the black-and-white
// ditherer's brightness curve. The state is all zero and `displayMods` off
// until a colour editor sets them; the load then only copies the map.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/Pv/image/pvtools.h"

// Computes displayed colours from original ones, for a colour map through Gammify1 and for 24-bit
// pixels through GammifyPic24. Both take hue, saturation and value, apply the intensity curve, the
// hue or white remap and the saturation offset, convert back and finish with the channel curves.
// The originals are only read, so repeated calls do not add up. Gammify1 relies on the cached
// hsvModCount, so count_hsv_mods must follow a change to the state. DoHistEq and DoNorm derive a
// new intensity curve from the picture and refresh that count themselves.
byte fsgamcr[256];

CurveGraph intGraf, rGraf, gGraf, bGraf;
// New hue for each whole degree, 0 to 359, as filled by build_hue_table.
int hueRemap[360];
HueRange hueRanges[6];
WhiteRemap whtHD;
int satAdjust;
int displayMods;
int hsvModCount;

namespace {

// The weights add up to 32, so the shift by 5 keeps a grey at its own level and the result within
// 0..255, fit to index a histogram.
int intensity(int r, int g, int b) { return (11 * r + 16 * g + 5 * b) >> 5; }

bool is_identity(const byte *f) {
  for (int i = 0; i < 256; ++i)
    if (f[i] != i) return false;
  return true;
}

bool hue_identity() {
  for (int i = 0; i < 360; ++i)
    if (hueRemap[i] != i) return false;
  return true;
}

// Counts the settings that make the HSV stage necessary. A white remap with zero saturation is
// left out, as by itself it leaves greys grey.
int hsv_conditions() {
  int n = 0;
  if (!hue_identity()) ++n;
  if (whtHD.enabled && whtHD.sat) ++n;
  if (satAdjust) ++n;
  if (!is_identity(intGraf.func)) ++n;
  return n;
}

}  // namespace

void gamma_trace(const char *) {}

void GenerateFSGamma() {
  // Dark greys dither to pure black and light ones to pure white.
  const int x[4] = {0, 16, 240, 255}, y[4] = {0, 0, 255, 255};
  double y2[4];
  InitSpline(x, y, 4, y2);
  for (int i = 0; i < 256; ++i) {
    const int j = static_cast<int>(EvalSpline(x, y, y2, 4, i));
    // A smooth curve through these knots can swing past 0 or 255 near the flat ends; without the
    // clamp, -3 would wrap to 253 and turn a dark grey white.
    fsgamcr[i] = static_cast<byte>(j < 0 ? 0 : j > 255 ? 255 : j);
  }
}

void GammifyColors() {
  if (picType != PIC8) return;
  if (displayMods) {
    for (int i = 0; i < numcols; ++i) Gammify1(i);
    return;
  }
  for (int i = 0; i < numcols; ++i) {
    rMap[i] = rcmap[i], gMap[i] = gcmap[i], bMap[i] = bcmap[i];
    // With no colours to allocate, each entry becomes black or white, split at a mean of 128:
    // 127,127,127 adds up to 381 and goes black.
    if (ncols == 0) cols[i] = (rMap[i] + gMap[i] + bMap[i] < 384) ? black : white;
  }
}

void Gammify1(int i) {
  if (i < 0 || i > 255) return;
  int r = rcmap[i], g = gcmap[i], b = bcmap[i];
  if (DEBUG > 1) fprintf(stderr, "Gammify:  %d,%d,%d", r, g, b);
  if (hsvModCount > 0) {
    double h, s, v;
    rgb2hsv(r, g, b, &h, &s, &v);
    if (DEBUG > 1) fprintf(stderr, " -> %f,%f,%f", h, s, v);
    // Near black, tiny differences look like strong colour: 2,1,0 has full saturation. Values up
    // to 15 of 255 therefore lose theirs before the offset is added; the hue is kept, so they do
    // not count as white.
    if (v <= 0.0625) s = 0.0;
    int vi = static_cast<int>(std::floor(255.0 * v + 0.5));
    if (vi < 0) vi = 0;
    if (vi > 255) vi = 255;
    v = intGraf.func[vi] / 255.0;
    if (DEBUG > 1) fprintf(stderr, " (vi=%d) (v=%f)", vi, v);
    // A hue of -1 marks a grey, which has no entry in the hue table; the white remap applies to
    // greys only.
    if (h >= 0) {
      int hi = static_cast<int>(h);
      if (hi < 0) hi += 360;
      if (hi >= 360) hi -= 360;
      h = hueRemap[hi];
    } else if (whtHD.enabled) {
      s = whtHD.sat / 100.0;
      h = whtHD.hue;
      // Hue 0 is red, so without this a positive saturation offset would tint the greys red.
      if (whtHD.hue == 0 && whtHD.sat == 0) h = -1;
    }
    s += satAdjust / 100.0;
    if (s < 0) s = 0;
    if (s > 1) s = 1;
    hsv2rgb(h, s, v, &r, &g, &b);
    if (DEBUG > 1) fprintf(stderr, " -> %d,%d,%d", r, g, b);
  } else if (DEBUG > 1) {
    fprintf(stderr, " HSV stage skipped (is linear)");
  }
  rMap[i] = rGraf.func[r];
  gMap[i] = gGraf.func[g];
  bMap[i] = bGraf.func[b];
  if (DEBUG > 1) fprintf(stderr, " -> %d,%d,%d\n", rMap[i], gMap[i], bMap[i]);
  if (ncols == 0) cols[i] = (rMap[i] + gMap[i] + bMap[i] < 384) ? black : white;
}

// Gives the hue in degrees, or -1 for a grey, and saturation and value in 0..1. The largest
// channel picks the third of the colour circle and the other two the place within it: 255,128,0
// gives about 30 degrees.
void rgb2hsv(int r, int g, int b, double *hp, double *sp, double *vp) {
  const double rd = r / 255.0, gd = g / 255.0, bd = b / 255.0;
  double max = rd, min = rd;
  if (gd > max) max = gd;
  if (bd > max) max = bd;
  if (gd < min) min = gd;
  if (bd < min) min = bd;
  const double s = max == 0.0 ? 0.0 : (max - min) / max;
  double h = -1;
  if (s != 0.0) {
    const double d = max - min;
    if (rd == max)
      h = ((max - bd) - (max - gd)) / d;
    else if (gd == max)
      h = 2 + ((max - rd) - (max - bd)) / d;
    else
      h = 4 + ((max - gd) - (max - rd)) / d;
    h *= 60;
    // Red with more blue than green comes out negative: 255,0,128 gives about -30, which becomes
    // 330.
    if (h < 0) h += 360;
  }
  *hp = h;
  *sp = s;
  *vp = max;
}

void hsv2rgb(double h, double s, double v, int *rp, int *gp, int *bp) {
  double r, g, b;
  if (h == -1 || s == 0.0) {
    r = g = b = v;
  } else {
    if (h == 360.0) h = 0.0;
    h /= 60.0;
    int i = static_cast<int>(std::floor(h));
    if (i < 0) i = 0;
    // p is the lowest channel, q falls and t rises across a 60-degree sector. For h = 30 with s
    // and v at 1, f and t are 0.5 and the result is 255,128,0.
    const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 1: r = q, g = v, b = p; break;
      case 2: r = p, g = v, b = t; break;
      case 3: r = p, g = q, b = v; break;
      case 4: r = t, g = p, b = v; break;
      case 5: r = v, g = p, b = q; break;
      default: r = v, g = t, b = p; break;
    }
  }
  *rp = static_cast<int>(std::floor(255.0 * r + 0.5));
  *gp = static_cast<int>(std::floor(255.0 * g + 0.5));
  *bp = static_cast<int>(std::floor(255.0 * b + 0.5));
}

// Returns a new malloc buffer of w * h * 3 bytes that the caller must free, or null when there is
// nothing to change or memory ran out; pic24 itself is not modified.
byte *GammifyPic24(byte *pic24, int w, int h) {
  if (!displayMods || !pic24 || w < 1 || h < 1) return nullptr;
  gamma_trace("start of GammifyPic24");
  const bool hsvmod = hsv_conditions() > 0;
  bool rgbmod = false;
  for (int i = 0; i < 256 && !rgbmod; ++i)
    if (rGraf.func[i] != i || gGraf.func[i] != i || bGraf.func[i] != i) rgbmod = true;
  if (!hsvmod && !rgbmod) return nullptr;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  byte *out = static_cast<byte *>(malloc(n * 3));
  if (!out) return nullptr;
  gamma_trace("NonLINEAR");
  const byte *ip = pic24;
  byte *op = out;
  for (size_t i = 0; i < n; ++i, ip += 3, op += 3) {
    if ((i & 0x7fff) == 0) WaitCursor();
    int r = ip[0], g = ip[1], b = ip[2];
    if (hsvmod) {
      int max = r > g ? r : g, min = r < g ? r : g;
      if (b > max) max = b;
      if (b < min) min = b;
      // Integer percentages replace the doubles of Gammify1. Slight tints round away: 255,253,254
      // gives 200 / 255 = 0 and is treated as grey.
      int s = max ? (max - min) * 100 / max : 0, hue = -1;
      if (s) {
        const int d = max - min;
        int x;
        if (r == max)
          x = (g - b) * 100 / d;
        else if (g == max)
          x = (b - r) * 100 / d + 200;
        else
          x = (r - g) * 100 / d + 400;
        // x counts hundredths of a 60-degree sector, 600 to the full circle: -50 becomes 550,
        // which is 330 degrees.
        if (x < 0) x += 600;
        hue = x * 60 / 100;
        if (hue >= 360) hue -= 360;
      }
      if (max <= 16) s = 0;
      const int v = intGraf.func[max];
      if (hue >= 0) {
        hue = hueRemap[hue];
      } else if (whtHD.enabled && (whtHD.hue || whtHD.sat)) {
        hue = whtHD.hue;
        s = whtHD.sat;
      }
      s += satAdjust;
      if (s < 0) s = 0;
      if (s > 100) s = 100;
      if (hue == -1 || s == 0) {
        r = g = b = v;
      } else {
        if (hue == 360) hue = 0;
        const int k = hue * 100 / 60, sector = k - k % 100, f = k % 100;
        // s and f are both percentages, hence the 10000. With hue 30, s = 100 and v = 200, f is
        // 50, p is 0 and t is 100, giving 200,100,0.
        const int p = v - v * s / 100, q = v - v * s * f / 10000, t = p + v * s * f / 10000;
        switch (sector) {
          case 0: r = v, g = t, b = p; break;
          case 100: r = q, g = v, b = p; break;
          case 200: r = p, g = v, b = t; break;
          case 300: r = p, g = q, b = v; break;
          case 400: r = t, g = p, b = v; break;
          case 500: r = v, g = p, b = q; break;
          default: r = g = b = 0; break;
        }
      }
      // The hue table and curves keep values in range; a remapped hue
      // outside 0..359 must still not index beyond the tables.
      r = r < 0 ? 0 : r > 255 ? 255 : r;
      g = g < 0 ? 0 : g > 255 ? 255 : g;
      b = b < 0 ? 0 : b > 255 ? 255 : b;
    }
    op[0] = rGraf.func[r];
    op[1] = gGraf.func[g];
    op[2] = bGraf.func[b];
  }
  gamma_trace("end of GammifyPic24");
  return out;
}

void count_hsv_mods() { hsvModCount = hsv_conditions(); }

// Starts from the identity and overwrites the degrees of each changed range. Neighbouring ranges
// may share an end degree, and the later one then decides it.
void build_hue_table() {
  for (int i = 0; i < 360; ++i) hueRemap[i] = i;
  for (int r = 0; r < 6; ++r) {
    const HueRange &hr = hueRanges[r];
    if (hr.src_st == hr.dst_st && hr.src_en == hr.dst_en && hr.src_ccw == hr.dst_ccw) continue;
    if (DEBUG)
      fprintf(stderr, "mapping %d: %d,%d %s  %d,%d %s\n", r, hr.src_st, hr.src_en, hr.src_ccw ? "ccw" : "cw", hr.dst_st,
              hr.dst_en, hr.dst_ccw ? "ccw" : "cw");
    auto norm = [](int v) { return ((v % 360) + 360) % 360; };
    // Degrees travelled from start to end in the range's own direction, across 0 if need be: 330
    // to 30 clockwise is 60.
    const int n = hr.src_ccw ? norm(hr.src_st - hr.src_en + 360) : norm(hr.src_en - hr.src_st + 360);
    // A range of a single degree is mapped directly, as the loop below divides by n.
    if (n == 0) {
      hueRemap[norm(hr.src_st)] = norm(hr.dst_st);
      continue;
    }
    const int m = hr.dst_ccw ? norm(hr.dst_st - hr.dst_en + 360) : norm(hr.dst_en - hr.dst_st + 360);
    const int sstep = hr.src_ccw ? -1 : 1, dstep = hr.dst_ccw ? -1 : 1;
    int hh = norm(hr.src_st), sum = 0;
    // Both ends are included. sum grows by m each step and is divided by n, so rounding errors do
    // not build up: with n = 60 and m = 30, step 1 adds 0 degrees and step 60 exactly 30.
    for (int i = 0; i <= n; ++i) {
      hueRemap[hh] = norm(hr.dst_st + sum / n + 360);
      if (DEBUG) fprintf(stderr, "(%d->%d)  ", hh, hueRemap[hh]);
      hh = norm(hh + sstep);
      sum += dstep * m;
    }
    if (DEBUG) fprintf(stderr, "\n");
  }
}

void build_histeq_curve(int *curve, int *low, int *high) {
  long long hist[256] = {};
  long long total = 0;
  // Measures the picture at display size when there is one, else the loaded picture. Without
  // either, the curve, low and high are left at 0.
  const byte *p = epic ? epic : pic;
  const int w = epic ? eWIDE : pWIDE, h = epic ? eHIGH : pHIGH;
  *low = 0;
  *high = 0;
  for (int i = 0; i < 256; ++i) curve[i] = 0;
  if (!p || w < 1 || h < 1) return;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (picType == PIC24) {
    int lo = 255, hi = 0;
    for (size_t i = 0; i < n; ++i, p += 3) {
      const int v = intensity(p[0], p[1], p[2]);
      ++hist[v];
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    *low = lo;
    *high = hi;
  } else {
    int inten[256];
    // Intensity is worked out once per map entry and looked up for each pixel, from the original
    // map and not the edited one.
    for (int i = 0; i < 256; ++i) inten[i] = intensity(rcmap[i], gcmap[i], bcmap[i]);
    for (size_t i = 0; i < n; ++i) ++hist[inten[p[i]]];
    int lo = 0;
    while (lo < 255 && !hist[lo]) ++lo;
    int hi = 255;
    while (hi > 0 && !hist[hi]) --hi;
    *low = lo;
    *high = hi;
  }
  total = static_cast<long long>(n);
  if (DEBUG) {
    fprintf(stderr, "intensity histogram:  ");
    for (long long c : hist) fprintf(stderr, "%d ", static_cast<int>(c));
    fprintf(stderr, "\n\n");
  }
  long long below = 0;
  for (int i = 0; i < 256; ++i) {
    // Each level gets the share of pixels strictly darker than it. With half the pixels at 10 and
    // half at 200, level 10 gets 0 and level 200 gets 127.
    curve[i] = static_cast<int>(below * 255 / total);
    below += hist[i];
  }
  int k = 255;
  while (k > 0 && !hist[k]) --k;
  // Stretches the curve so that the brightest level in use reaches 255, as 200 does in that case;
  // levels above it would overshoot and are clamped. A picture of one level has 0 here, and 255
  // avoids dividing by it.
  const int e = curve[k] ? curve[k] : 255;
  for (int i = 0; i < 256; ++i) {
    int v = curve[i] * 255 / e;
    curve[i] = v < 0 ? 0 : v > 255 ? 255 : v;
  }
  if (DEBUG) {
    fprintf(stderr, "intensity eq curve:  ");
    for (int i = 0; i < 256; ++i) fprintf(stderr, "%d ", curve[i]);
    fprintf(stderr, "\n\n");
  }
}

void DoHistEq() {
  int curve[256], low, high;
  build_histeq_curve(curve, &low, &high);
  for (int i = 0; i < 256; ++i) intGraf.func[i] = static_cast<byte>(curve[i]);
  // The curve was written straight into func, so the handles are moved onto it to agree with what
  // is applied.
  for (int i = 0; i < intGraf.nhands && i < PV_GRAF_MAXHANDS; ++i) {
    const int x = intGraf.hands[i].x < 0 ? 0 : intGraf.hands[i].x > 255 ? 255 : intGraf.hands[i].x;
    intGraf.hands[i].y = static_cast<short>(curve[x]);
  }
  intGraf.entergamma = 0;
  if (gamUp) {
    if (intGraf.gwin) XClearWindow(theDisp, intGraf.gwin);
    RedrawGraf(&intGraf, 1);
  }
  count_hsv_mods();
}

void DoNorm() {
  int low, high;
  // A 24-bit picture has no map to scan, so the extremes come from its histogram and the curve is
  // discarded. For an 8-bit picture every map entry counts, whether or not a pixel uses it.
  if (picType == PIC24) {
    int curve[256];
    build_histeq_curve(curve, &low, &high);
  } else {
    low = 255, high = 0;
    for (int i = 0; i < numcols; ++i) {
      const int v = intensity(rcmap[i], gcmap[i], bcmap[i]);
      if (v < low) low = v;
      if (v > high) high = v;
    }
  }
  CurveGraphState gs;
  GetGrafState(&intGraf, &gs);
  gs.spline = 0;
  gs.gammamode = 0;
  gs.entergamma = 0;
  // The inner handles send the darkest intensity to 0 and the brightest to 255, stretching the
  // range between them.
  gs.nhands = 4;
  gs.hands[0] = {0, 0};
  gs.hands[1] = {static_cast<short>(low), 0};
  gs.hands[2] = {static_cast<short>(high), 255};
  gs.hands[3] = {255, 255};
  // At the extremes an inner handle would share its x with an end handle, so it is moved one step
  // inward, onto the diagonal.
  if (low <= 0) gs.hands[1] = {1, 1};
  if (high > 254) gs.hands[2] = {254, 254};
  SetGrafState(&intGraf, &gs);
  count_hsv_mods();
}

// Needed before editing starts, because zeroed state is not neutral: a hue table of zeros sends
// every hue to 0. The ranges are set before the table is built from them, and the count comes last
// as it reads all the rest.
void PVresetColorState() {
  InitGraf(&intGraf);
  InitGraf(&rGraf);
  InitGraf(&gGraf);
  InitGraf(&bGraf);
  for (int i = 0; i < 6; ++i) {
    // Six ranges of 60 degrees centred on multiples of 60: the first runs from 330 to 30, the last
    // from 270 to 330. Source equals destination, so build_hue_table leaves the identity.
    const int st = (60 * i + 330) % 360, en = (60 * i + 390) % 360;
    hueRanges[i] = {st, en, 0, st, en, 0};
  }
  build_hue_table();
  whtHD = {0, 0, 0};
  satAdjust = 0;
  count_hsv_mods();
}
