// 24-to-8-bit colour reduction and back. A picture of few colours keeps
// them exactly; otherwise the quick method (fixed 3-3-2 palette with error
// diffusion), the best method (median cut over an exact histogram) or the
// slow method (median cut over a 5-6-5-bit histogram with serpentine
// diffusion) picks at most 256 colours.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/Pv/image/pvtools.h"

// Turns 24-bit pictures into 8-bit indices with separate red, green and blue maps, and widens such
// pictures again. Conv24to8 bumps this counter, allocates the index buffer, tries quick_check
// unless noqcheck is set, and otherwise lets conv24 pick one of three quantisers that fill the
// same buffer and maps. The best method counts exact colours, cuts them into boxes and then looks
// up each pixel's nearest box colour through a hash cache. The slow method does its box cutting on
// a coarse histogram, then reuses that memory as a cache of nearest colours while dithering. The
// error limit table outlives a call; the other work memory is released before returning.
long pvConv24to8Calls;

namespace {

// ---- quick test

int pack(const byte *p) { return (p[0] << 16) | (p[1] << 8) | p[2]; }

// Index of `col` in the sorted table, or where it would go (as -1 - place).
int find_packed(const unsigned *tab, int n, unsigned col) {
  // Plain binary search. When it misses, low is the place that keeps the table sorted: for 25 in
  // {10, 20, 30} low ends at 2 and the result is -3, which the caller turns back into 2 with -1 -
  // at. The offset keeps a miss at place 0 distinct from a hit at index 0.
  int low = 0, high = n - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    if (col < tab[mid])
      high = mid - 1;
    else if (col > tab[mid])
      low = mid + 1;
    else
      return mid;
  }
  return -1 - low;
}

// ---- best method: exact histogram in a hash table, median cut

constexpr int HASH_SIZE = 6553;
// Limit on distinct colours before best_quant coarsens the picture and counts again.
constexpr int MAXCOLORS = 32767;

// Node of a bucket's chain, allocated with malloc and released by HashTable::clear.
struct HashNode {
  byte r, g, b;
  int value;  // count while counting, colour index while mapping
  HashNode *next;
};

// For byte inputs the sum is at most 255 * 90047 = 22961985, so it stays inside an int and the
// remainder is a valid, non-negative bucket number.
int hash_of(int r, int g, int b) { return (33023 * r + 30013 * g + 27011 * b) % HASH_SIZE; }

// Chained hash table keyed by exact r, g, b. The constructor catches a failed allocation and
// clears ok instead of throwing, so ok must be tested before find or add, which index the buckets
// unchecked.
struct HashTable {
  std::vector<HashNode *> bucket;
  bool ok;
  HashTable() : ok(true) {
    try {
      bucket.assign(HASH_SIZE, nullptr);
    } catch (...) {
      ok = false;
    }
  }
  ~HashTable() { clear(); }
  // Walks by reference, so every bucket is left null and the table can be filled again; best_quant
  // relies on this when it recounts after rescaling.
  void clear() {
    for (HashNode *&h : bucket) {
      while (h) {
        HashNode *n = h->next;
        free(h);
        h = n;
      }
    }
  }
  HashNode *find(int r, int g, int b) {
    for (HashNode *n = bucket[hash_of(r, g, b)]; n; n = n->next)
      if (n->r == r && n->g == g && n->b == b) return n;
    return nullptr;
  }
  // Puts the node at the head of its chain without looking for an equal colour, so callers call
  // find first. A null result means malloc failed and the table is unchanged.
  HashNode *add(int r, int g, int b, int value) {
    HashNode *n = static_cast<HashNode *>(malloc(sizeof(HashNode)));
    if (!n) return nullptr;
    n->r = static_cast<byte>(r), n->g = static_cast<byte>(g), n->b = static_cast<byte>(b);
    n->value = value;
    int h = hash_of(r, g, b);
    n->next = bucket[h];
    bucket[h] = n;
    return n;
  }
};

// One distinct colour and its pixel count; mediancut also uses the type for its result, with the
// count left at 0.
struct HistEntry {
  int r, g, b, count;
};

// A run of the histogram array: colors entries starting at ind, whose pixel counts add up to sum.
// The boxes partition the array, so sorting inside one box never disturbs another.
struct Box {
  int ind, colors;
  long long sum;
};

// Counts the rows' colours; false (table discarded) when a colour beyond
// MAXCOLORS arrives or memory runs out (*nomem set).
bool count_colors(byte **rows, int w, int h, HashTable &ht, int *ncolors, bool *nomem) {
  *ncolors = 0;
  for (int y = 0; y < h; ++y) {
    const byte *p = rows[y];
    for (int x = 0; x < w; ++x, p += 3) {
      if (HashNode *n = ht.find(p[0], p[1], p[2])) {
        ++n->value;
        continue;
      }
      // Reached just for a colour not yet in the table, so exactly MAXCOLORS distinct colours
      // still succeed. *nomem stays untouched here, which tells the caller to coarsen and retry
      // rather than give up.
      if (*ncolors >= MAXCOLORS) {
        ht.clear();
        return false;
      }
      if (!ht.add(p[0], p[1], p[2], 1)) {
        FatalError("ran out of memory computing hash table");
        ht.clear();
        *nomem = true;
        return false;
      }
      ++*ncolors;
    }
  }
  return true;
}

// The colours for `newcolors` boxes into cmap (in maxval units); false when
// memory runs out.
bool mediancut(std::vector<HistEntry> &chv, int colors, long long sum, int maxval, int newcolors,
               std::vector<HistEntry> &cmap) {
  std::vector<Box> bv;
  try {
    bv.resize(static_cast<size_t>(newcolors));
    cmap.assign(static_cast<size_t>(newcolors), HistEntry{0, 0, 0, 0});
  } catch (...) {
    FatalError("unable to malloc in mediancut()");
    return false;
  }
  // Starts with one box over the whole histogram; newcolors must be at least 1 for this element to
  // exist.
  bv[0] = {0, colors, sum};
  int boxes = 1;
  while (boxes < newcolors) {
    int bi = 0;
    while (bi < boxes && bv[bi].colors < 2) ++bi;
    // Each box is down to one colour, so nothing is left to split. The unused entries of cmap keep
    // the zeros they were assigned.
    if (bi == boxes) break;
    const int indx = bv[bi].ind, clrs = bv[bi].colors;
    const long long sm = bv[bi].sum;
    int minr = chv[indx].r, maxr = minr, ming = chv[indx].g, maxg = ming, minb = chv[indx].b, maxb = minb;
    for (int i = 1; i < clrs; ++i) {
      const HistEntry &e = chv[indx + i];
      minr = std::min(minr, e.r), maxr = std::max(maxr, e.r);
      ming = std::min(ming, e.g), maxg = std::max(maxg, e.g);
      minb = std::min(minb, e.b), maxb = std::max(maxb, e.b);
    }
    // Ranges weighed by how much each channel counts in the brightness.
    const int rl = 77 * (maxr - minr), gl = 150 * (maxg - ming), bl = 29 * (maxb - minb);
    // Just this box's run is sorted, along its widest weighted channel, so that a cut at one
    // position separates low from high values of that channel.
    auto first = chv.begin() + indx, last = first + clrs;
    if (rl >= gl && rl >= bl)
      std::stable_sort(first, last, [](const HistEntry &a, const HistEntry &b) { return a.r < b.r; });
    else if (gl >= bl)
      std::stable_sort(first, last, [](const HistEntry &a, const HistEntry &b) { return a.g < b.g; });
    else
      std::stable_sort(first, last, [](const HistEntry &a, const HistEntry &b) { return a.b < b.b; });

    long long lowersum = chv[indx].count;
    const long long halfsum = sm / 2;
    // Starting at 1 and stopping at clrs - 1 leaves at least one colour on each side. With counts
    // 5, 1, 1, 1 the half is 4, the first colour already exceeds it, and the cut gives boxes of 5
    // and 3 pixels.
    int k = 1;
    while (k < clrs - 1 && lowersum < halfsum) lowersum += chv[indx + k++].count;
    bv[bi].colors = k;
    bv[bi].sum = lowersum;
    bv[boxes] = {indx + k, clrs - k, sm - lowersum};
    ++boxes;
    // Keeps the most populous box first, so the scan at the top of the loop finds the largest box
    // that can still be split.
    std::stable_sort(bv.begin(), bv.begin() + boxes, [](const Box &a, const Box &b) { return a.sum > b.sum; });
  }
  // Each box's colour is the mean of its entries weighted by pixel count, so a frequent colour
  // pulls harder than a rare one.
  for (int bi = 0; bi < boxes; ++bi) {
    // 64-bit sums: a 12-megapixel picture's count x value passes 2^31.
    long long r = 0, g = 0, b = 0, n = 0;
    for (int i = 0; i < bv[bi].colors; ++i) {
      const HistEntry &e = chv[bv[bi].ind + i];
      r += static_cast<long long>(e.r) * e.count;
      g += static_cast<long long>(e.g) * e.count;
      b += static_cast<long long>(e.b) * e.count;
      n += e.count;
    }
    if (n == 0) n = 1;
    cmap[bi] = {static_cast<int>(std::min<long long>(r / n, maxval)), static_cast<int>(std::min<long long>(g / n, maxval)),
                static_cast<int>(std::min<long long>(b / n, maxval)), 0};
  }
  return true;
}

// ---- slow method: 5-6-5 histogram boxes, lazily filled inverse map

constexpr int HIST_R = 32, HIST_G = 64, HIST_B = 32;
// Position in the 65536-cell histogram, with blue varying fastest: one step of green is 32 cells
// and one step of red is 2048.
inline int cell(int r, int g, int b) { return (r * HIST_G + g) * HIST_B + b; }

// A box of histogram cells with inclusive bounds on each axis. volume is the squared weighted
// length of its diagonal, and colorcount is the number of non-empty cells, not of pixels.
struct SlowBox {
  int r0, r1, g0, g1, b0, b1;
  long volume;
  long colorcount;
};

// Points into the middle of its allocation so that negative errors index it directly; it is
// therefore not a pointer that free accepts.
int *error_limit;  // indexed -255..255; built once, kept

bool build_error_limit() {
  if (error_limit) return true;
  int *table = static_cast<int *>(malloc(511 * sizeof(int)));
  if (!table) return false;
  table += 255;
  for (int e = 0; e <= 255; ++e) {
    // Small errors pass whole, middle ones grow at half rate and large ones stop at 32, which
    // damps streaks from diffusion: 10 gives 10, 30 gives 23, and 48 or more gives 32.
    int v = e <= 15 ? e : e <= 47 ? 16 + (e - 16) / 2 : 32;
    table[e] = v;
    table[-e] = -v;
  }
  // Published after it is filled, so a non-null pointer always means a complete table.
  error_limit = table;
  return true;
}

// Clamps first because the carried error may exceed the table's range; build_error_limit must have
// succeeded before this is called.
inline int limit(int e) {
  if (e < -255) e = -255;
  if (e > 255) e = 255;
  return error_limit[e];
}

// Pulls each bound in to the outermost slice that holds a colour, then refreshes volume and
// colorcount. Later axes scan the ranges already narrowed by earlier ones. With non-empty slices
// at both ends, a later cut through the middle leaves a colour in each half.
void shrink_box(const uint16_t *hist, SlowBox &b) {
  auto slice_r = [&](int r) {
    for (int g = b.g0; g <= b.g1; ++g)
      for (int bb = b.b0; bb <= b.b1; ++bb)
        if (hist[cell(r, g, bb)]) return true;
    return false;
  };
  auto slice_g = [&](int g) {
    for (int r = b.r0; r <= b.r1; ++r)
      for (int bb = b.b0; bb <= b.b1; ++bb)
        if (hist[cell(r, g, bb)]) return true;
    return false;
  };
  auto slice_b = [&](int bb) {
    for (int r = b.r0; r <= b.r1; ++r)
      for (int g = b.g0; g <= b.g1; ++g)
        if (hist[cell(r, g, bb)]) return true;
    return false;
  };
  if (b.r1 > b.r0)
    for (int r = b.r0; r <= b.r1; ++r)
      if (slice_r(r)) {
        b.r0 = r;
        break;
      }
  if (b.r1 > b.r0)
    for (int r = b.r1; r >= b.r0; --r)
      if (slice_r(r)) {
        b.r1 = r;
        break;
      }
  if (b.g1 > b.g0)
    for (int g = b.g0; g <= b.g1; ++g)
      if (slice_g(g)) {
        b.g0 = g;
        break;
      }
  if (b.g1 > b.g0)
    for (int g = b.g1; g >= b.g0; --g)
      if (slice_g(g)) {
        b.g1 = g;
        break;
      }
  if (b.b1 > b.b0)
    for (int bb = b.b0; bb <= b.b1; ++bb)
      if (slice_b(bb)) {
        b.b0 = bb;
        break;
      }
  if (b.b1 > b.b0)
    for (int bb = b.b1; bb >= b.b0; --bb)
      if (slice_b(bb)) {
        b.b1 = bb;
        break;
      }
  // The factors are the cell widths in 8-bit levels (8, 4, 8) times the channel weights 2, 3 and 1
  // that fill_inverse also uses. A box of a single cell gets volume 0, which marks it as not
  // splittable.
  const long d0 = (b.r1 - b.r0) * 16L, d1 = (b.g1 - b.g0) * 12L, d2 = (b.b1 - b.b0) * 8L;
  b.volume = d0 * d0 + d1 * d1 + d2 * d2;
  long n = 0;
  for (int r = b.r0; r <= b.r1; ++r)
    for (int g = b.g0; g <= b.g1; ++g)
      for (int bb = b.b0; bb <= b.b1; ++bb)
        if (hist[cell(r, g, bb)]) ++n;
  b.colorcount = n;
}

// Inverse colour map of the 4 x 8 x 4-cell block that holds cell (r, g, b).
void fill_inverse(uint16_t *hist, int r, int g, int b, const byte *cm0, const byte *cm1, const byte *cm2, int ncolors) {
  // Drops to blocks of 32 levels on each axis, so one search serves 128 neighbouring cells.
  r >>= 2, g >>= 3, b >>= 2;  // block coordinates
  // Centres of the block's first and last cells. For red cell 13 the block is 3, and its four
  // cells are centred at 100, 108, 116 and 124.
  const int minc0 = (r << 5) + 4, minc1 = (g << 5) + 2, minc2 = (b << 5) + 4;
  const int maxc0 = minc0 + 24, maxc1 = minc1 + 28, maxc2 = minc2 + 24;
  const int cen0 = (minc0 + maxc0) >> 1, cen1 = (minc1 + maxc1) >> 1, cen2 = (minc2 + maxc2) >> 1;

  long mindist[256];
  long minmax = 0x7fffffffL;
  // Gives the least and greatest squared weighted distance from x to the range lo..hi. Inside the
  // range the least is 0 and the greatest is measured to the farther end.
  auto span = [](int x, int lo, int hi, int cen, int scale, long *mn, long *mx) {
    long t;
    if (x < lo) {
      t = (x - lo) * scale, *mn = t * t;
      t = (x - hi) * scale, *mx = t * t;
    } else if (x > hi) {
      t = (x - hi) * scale, *mn = t * t;
      t = (x - lo) * scale, *mx = t * t;
    } else {
      *mn = 0;
      t = (x <= cen ? x - hi : x - lo) * scale;
      *mx = t * t;
    }
  };
  for (int i = 0; i < ncolors; ++i) {
    long mn, mx, a, c;
    span(cm0[i], minc0, maxc0, cen0, 2, &mn, &mx);
    span(cm1[i], minc1, maxc1, cen1, 3, &a, &c);
    mn += a, mx += c;
    span(cm2[i], minc2, maxc2, cen2, 1, &a, &c);
    mn += a, mx += c;
    mindist[i] = mn;
    // minmax is the smallest worst-case distance: some colour is at least this near to every cell
    // of the block. A colour whose best case is farther cannot win a cell and is left out of the
    // list.
    if (mx < minmax) minmax = mx;
  }
  int list[256], nlist = 0;
  for (int i = 0; i < ncolors; ++i)
    if (mindist[i] <= minmax) list[nlist++] = i;

  constexpr int S0 = 16, S1 = 12, S2 = 8;  // weighted steps between centres
  long best[4 * 8 * 4];
  byte bestc[4 * 8 * 4] = {};
  for (long &d : best) d = 0x7fffffffL;
  for (int li = 0; li < nlist; ++li) {
    const int ic = list[li];
    // Squared distances are advanced by addition, since (d + S)^2 = d^2 + 2dS + S^2, and the
    // increment itself grows by 2 * S^2. With d = 10 and S = 16, 100 + 576 = 676 = 26^2, and the
    // next increment is 576 + 512 = 1088, giving 1764 = 42^2.
    long inc0 = (minc0 - cm0[ic]) * 2L, inc1 = (minc1 - cm1[ic]) * 3L, inc2 = (minc2 - cm2[ic]) * 1L;
    long dist0 = inc0 * inc0 + inc1 * inc1 + inc2 * inc2;
    inc0 = inc0 * (2 * S0) + S0 * S0;
    inc1 = inc1 * (2 * S1) + S1 * S1;
    inc2 = inc2 * (2 * S2) + S2 * S2;
    int k = 0;
    long xx0 = inc0;
    for (int i0 = 0; i0 < 4; ++i0) {
      long dist1 = dist0, xx1 = inc1;
      for (int i1 = 0; i1 < 8; ++i1) {
        long dist2 = dist1, xx2 = inc2;
        for (int i2 = 0; i2 < 4; ++i2, ++k) {
          // The strict comparison gives a tie to the lower colour index.
          if (dist2 < best[k]) best[k] = dist2, bestc[k] = static_cast<byte>(ic);
          dist2 += xx2;
          xx2 += 2 * S2 * S2;
        }
        dist1 += xx1;
        xx1 += 2 * S1 * S1;
      }
      dist0 += xx0;
      xx0 += 2 * S0 * S0;
    }
  }
  int k = 0;
  // Stores the whole block at once, in the order k was counted above. The plus 1 keeps index 0
  // apart from an unfilled cell, and index 255 becomes 256, so the cells must be wider than a
  // byte.
  for (int i0 = 0; i0 < 4; ++i0)
    for (int i1 = 0; i1 < 8; ++i1)
      for (int i2 = 0; i2 < 4; ++i2, ++k)
        hist[cell((r << 2) + i0, (g << 3) + i1, (b << 2) + i2)] = static_cast<uint16_t>(bestc[k] + 1);
}

}  // namespace

// Returns a malloc'ed buffer of w * h indices that the caller frees, or null for an empty picture
// or a failure. The maps need room for 256 entries whatever nc is, because the quick method writes
// all of them; the other paths may leave the tail unwritten.
byte *Conv24to8(byte *pic24, int w, int h, int nc, byte *rm, byte *gm, byte *bm) {
  ++pvConv24to8Calls;
  if (!pic24 || w < 1 || h < 1) return nullptr;
  byte *pic8 = static_cast<byte *>(malloc(static_cast<size_t>(w) * static_cast<size_t>(h)));
  if (!pic8) {
    fprintf(stderr, "%s: Conv24to8() - failed to allocate 'pic8'\n", cmd);
    return nullptr;
  }
  if (nc <= 0) nc = 255;
  if (nc > 256) nc = 256;  // the maps hold 256 entries
  if (!noqcheck && quick_check(pic24, w, h, pic8, rm, gm, bm, nc)) {
    if (DEBUG) SetISTR(0, "No color compression was necessary.\n");
    return pic8;
  }
  int fail;
  // Values other than 5 and 7 select the slow method. The quick method takes no nc because its
  // palette is fixed.
  if (conv24 == 5) {
    if (DEBUG) SetISTR(0, "Doing 'quick' 24-bit to 8-bit conversion.");
    fail = quick_quant(pic24, w, h, pic8, rm, gm, bm);
  } else if (conv24 == 7) {
    if (DEBUG) SetISTR(0, "Doing 'best' 24-bit to 8-bit conversion.");
    fail = best_quant(pic24, w, h, pic8, rm, gm, bm, nc);
  } else {
    if (DEBUG) SetISTR(0, "Doing 'slow' 24-bit to 8-bit conversion.");
    fail = slow_quant(pic24, w, h, pic8, rm, gm, bm, nc);
  }
  if (fail) {
    free(pic8);
    return nullptr;
  }
  return pic8;
}

// Returns 1 when the picture has at most maxcol colours and 0 otherwise, the opposite sense to the
// quantisers' 0 for success. pic8 and the maps are untouched on 0.
int quick_check(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int maxcol) {
  if (maxcol > 256) maxcol = 256;
  unsigned colors[256];
  int n = 0;
  const size_t npix = static_cast<size_t>(w) * static_cast<size_t>(h);
  const byte *p = pic24;
  for (size_t i = 0; i < npix; ++i, p += 3) {
    unsigned col = static_cast<unsigned>(pack(p));
    int at = find_packed(colors, n, col);
    if (at >= 0) continue;
    if (n >= maxcol) return 0;
    at = -1 - at;
    // Opens a gap to keep the table sorted. The test above guarantees n < maxcol, so the shifted
    // tail still fits.
    memmove(colors + at + 1, colors + at, static_cast<size_t>(n - at) * sizeof colors[0]);
    colors[at] = col;
    ++n;
  }
  p = pic24;
  // Indices are looked up in a second pass because each insertion moves the colours behind it.
  // Every colour is in the table by now, so the result is never negative.
  for (size_t i = 0; i < npix; ++i, p += 3) pic8[i] = static_cast<byte>(find_packed(colors, n, static_cast<unsigned>(pack(p))));
  for (int i = 0; i < n; ++i) {
    rmap[i] = static_cast<byte>(colors[i] >> 16);
    gmap[i] = static_cast<byte>(colors[i] >> 8);
    bmap[i] = static_cast<byte>(colors[i]);
  }
  return 1;
}

int quick_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap) {
  byte pr[256], pg[256], pb[256];
  for (int i = 0; i < 256; ++i) {
    // Spreads the 8 red levels over 0-255 with rounding, so 0xe0 becomes 255 and 0x20 becomes 36.
    // Green sits in bits 4-2 of the index and blue, with 4 levels, in bits 1-0.
    pr[i] = static_cast<byte>(((i & 0xe0) * 255 + 112) / 224);
    pg[i] = static_cast<byte>((((i << 3) & 0xe0) * 255 + 112) / 224);
    pb[i] = static_cast<byte>((((i << 6) & 0xc0) * 255 + 96) / 192);
  }
  const size_t rowlen = static_cast<size_t>(w) * 3;
  int *thisline = static_cast<int *>(malloc(rowlen * sizeof(int)));
  int *nextline = static_cast<int *>(malloc(rowlen * sizeof(int)));
  if (!thisline || !nextline) {
    free(thisline);
    free(nextline);
    fprintf(stderr, "%s: unable to allocate memory in quick_quant()\n", cmd);
    return 1;
  }
  const byte *src = pic24;
  // The first row goes into nextline because each pass begins by swapping the two buffers.
  for (size_t i = 0; i < rowlen; ++i) nextline[i] = *src++;
  for (int y = 0; y < h; ++y) {
    if ((y & 63) == 0) WaitCursor();
    std::swap(thisline, nextline);
    const bool lastline = y == h - 1;
    if (!lastline)
      for (size_t i = 0; i < rowlen; ++i) nextline[i] = *src++;
    int *tp = thisline, *np = nextline;
    byte *out = pic8 + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, tp += 3, np += 3) {
      const bool lastpix = x == w - 1;
      // Diffused error can push a value out of range. Clamping before the index is formed keeps it
      // valid and also drops the excess instead of passing it on.
      int r = std::clamp(tp[0], 0, 255), g = std::clamp(tp[1], 0, 255), b = std::clamp(tp[2], 0, 255);
      // For (200, 100, 50) this is 192 | 12 | 0 = 204. The palette red there is 219, so an error
      // of -19 is passed on.
      const int idx = (r & 0xe0) | ((g & 0xe0) >> 3) | ((b & 0xc0) >> 6);
      out[x] = static_cast<byte>(idx);
      const int err[3] = {r - pr[idx], g - pg[idx], b - pb[idx]};
      for (int c = 0; c < 3; ++c) {
        const int e = err[c];
        // Shares of 7, 5, 3 and 1 sixteenths go right, below, below left and below right, skipping
        // neighbours outside the picture. Division truncates: -19 gives -8, -5, -3 and -1, and the
        // remaining -2 is lost.
        if (!lastpix) tp[3 + c] += (e * 7) / 16;
        if (!lastline) {
          np[c] += (e * 5) / 16;
          if (x > 0) np[c - 3] += (e * 3) / 16;
          if (!lastpix) np[3 + c] += e / 16;
        }
      }
    }
  }
  free(thisline);
  free(nextline);
  memcpy(rmap, pr, 256);
  memcpy(gmap, pg, 256);
  memcpy(bmap, pb, 256);
  return 0;
}

int best_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int descols) {
  if (descols < 1) descols = 1;
  if (descols > 256) descols = 256;
  // One heap row per picture row: the rescaling below changes them.
  byte **rows = static_cast<byte **>(calloc(static_cast<size_t>(h), sizeof(byte *)));
  if (!rows) {
    FatalError("couldn't allocate 'pixels' array");
    return 1;
  }
  // Usable after a partial allocation too: calloc left the unfilled row pointers null, and free
  // ignores those.
  auto free_rows = [&]() {
    for (int y = 0; y < h; ++y) free(rows[y]);
    free(rows);
  };
  const size_t rowlen = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; ++y) {
    rows[y] = static_cast<byte *>(malloc(rowlen));
    if (!rows[y]) {
      FatalError("couldn't allocate a row of pixels array");
      free_rows();
      return 1;
    }
    memcpy(rows[y], pic24 + y * rowlen, rowlen);
  }

  int maxval = 255, colors = 0;
  std::vector<HistEntry> chv;
  {
    HashTable ht;
    if (!ht.ok) {
      FatalError("ran out of memory allocating hash table");
      free_rows();
      return 1;
    }
    // Repeats the count at about half the precision until the colours fit. maxval goes 255, 127,
    // 63, 31, 15, and at 15 there are at most 4096 colours, so the loop ends. A value of 200
    // becomes 99 in the first reduction.
    for (;;) {
      bool nomem = false;
      if (count_colors(rows, w, h, ht, &colors, &nomem)) break;
      if (nomem) {
        free_rows();
        return 1;
      }
      const int newmax = maxval / 2;
      for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < rowlen; ++i) rows[y][i] = static_cast<byte>(rows[y][i] * newmax / maxval);
      maxval = newmax;
    }
    try {
      // Reserving here keeps the allocation inside the try; the push_back calls below then never
      // reallocate.
      chv.reserve(static_cast<size_t>(colors));
    } catch (...) {
      FatalError("ran out of memory generating histogram");
      free_rows();
      return 1;
    }
    for (HashNode *b : ht.bucket)
      for (HashNode *n = b; n; n = n->next) chv.push_back({n->r, n->g, n->b, n->value});
  }

  std::vector<HistEntry> cmap;
  // The pixel count equals the sum of all histogram counts, as the first box requires.
  if (!mediancut(chv, colors, static_cast<long long>(w) * h, maxval, descols, cmap)) {
    free_rows();
    return 1;
  }
  chv.clear();
  chv.shrink_to_fit();

  // A second table, now mapping a colour to its palette index, so the linear search runs once per
  // distinct colour.
  HashTable cache;
  if (!cache.ok) {
    FatalError("ran out of memory allocating hash table");
    free_rows();
    return 1;
  }
  for (int y = 0; y < h; ++y) {
    const byte *p = rows[y];
    byte *out = pic8 + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += 3) {
      if (HashNode *n = cache.find(p[0], p[1], p[2])) {
        out[x] = static_cast<byte>(n->value);
        continue;
      }
      int ind = 0;
      if (descols > 1) {
        long dist = 2000000000L;
        // Also visits entries mediancut left at zero. That happens when each colour has its own
        // box, so an exact match at distance 0 exists, and the strict comparison keeps the first
        // match.
        for (int i = 0; i < descols; ++i) {
          const long dr = p[0] - cmap[i].r, dg = p[1] - cmap[i].g, db = p[2] - cmap[i].b;
          const long d = dr * dr + dg * dg + db * db;
          if (d < dist) dist = d, ind = i;
        }
      }
      if (!cache.add(p[0], p[1], p[2], ind)) {
        FatalError("ran out of memory adding to hash table");
        free_rows();
        return 1;
      }
      out[x] = static_cast<byte>(ind);
    }
    ProgressMeter(0, h - 1, y, "24 -> 8");
    if ((y & 31) == 0) WaitCursor();
  }
  for (int i = 0; i < descols; ++i) {
    // Brings the palette from 0..maxval back to 0-255; the rows were rescaled, so matching had to
    // be finished in the smaller units first.
    rmap[i] = static_cast<byte>(cmap[i].r * 255 / maxval);
    gmap[i] = static_cast<byte>(cmap[i].g * 255 / maxval);
    bmap[i] = static_cast<byte>(cmap[i].b * 255 / maxval);
  }
  free_rows();
  return 0;
}

int slow_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int descols) {
  if (descols < 1) descols = 1;
  if (descols > 256) descols = 256;
  const bool have_limit = build_error_limit();
  uint16_t *hist = static_cast<uint16_t *>(malloc(HIST_R * HIST_G * HIST_B * sizeof(uint16_t)));
  // One error triple per pixel plus a dummy at each end, so the row loop needs no special case for
  // its first pixel in either direction.
  int16_t *fserr = static_cast<int16_t *>(malloc((static_cast<size_t>(w) + 2) * 3 * sizeof(int16_t)));
  if (!have_limit || !hist || !fserr) {
    free(hist);
    free(fserr);
    fprintf(stderr, "%s: slow_quant() - failed to allocate workspace\n", cmd);
    return 1;
  }
  memset(hist, 0, HIST_R * HIST_G * HIST_B * sizeof(uint16_t));
  const size_t npix = static_cast<size_t>(w) * static_cast<size_t>(h);
  const byte *p = pic24;
  for (size_t i = 0; i < npix; ++i, p += 3) {
    uint16_t &c = hist[cell(p[0] >> 3, p[1] >> 2, p[2] >> 3)];
    // Saturates instead of wrapping: a count that returned to 0 would make its colour look absent.
    if (c < 65535) ++c;
  }

  SlowBox boxes[256];
  boxes[0] = {0, HIST_R - 1, 0, HIST_G - 1, 0, HIST_B - 1, 0, 0};
  shrink_box(hist, boxes[0]);
  int nboxes = 1;
  while (nboxes < descols) {
    int pick = -1;
    // Early splits favour the box with the most occupied cells, later ones the largest extent. For
    // 256 colours the switch comes once there are 129 boxes.
    if (nboxes * 2 <= descols) {
      long maxc = 0;
      for (int i = 0; i < nboxes; ++i)
        if (boxes[i].colorcount > maxc && boxes[i].volume > 0) maxc = boxes[i].colorcount, pick = i;
    } else {
      long maxv = 0;
      for (int i = 0; i < nboxes; ++i)
        if (boxes[i].volume > maxv) maxv = boxes[i].volume, pick = i;
    }
    // No box spans more than one cell, so the palette stays smaller than asked for and nboxes is
    // its real size.
    if (pick < 0) break;
    SlowBox &b1 = boxes[pick];
    SlowBox &b2 = boxes[nboxes];
    b2 = b1;
    const int wr = (b1.r1 - b1.r0) * 16, wg = (b1.g1 - b1.g0) * 12, wb = (b1.b1 - b1.b0) * 8;
    // Cuts the longest weighted axis at its middle; ties go to green first, then red. A positive
    // volume guarantees that this axis has at least two cells, so neither half is empty of cells.
    if (wb > wr && wb > wg) {
      const int m = (b1.b0 + b1.b1) / 2;
      b1.b1 = m, b2.b0 = m + 1;
    } else if (wg >= wr) {
      const int m = (b1.g0 + b1.g1) / 2;
      b1.g1 = m, b2.g0 = m + 1;
    } else {
      const int m = (b1.r0 + b1.r1) / 2;
      b1.r1 = m, b2.r0 = m + 1;
    }
    shrink_box(hist, b1);
    shrink_box(hist, b2);
    ++nboxes;
  }
  for (int i = 0; i < nboxes; ++i) {
    const SlowBox &b = boxes[i];
    // 64-bit sums: cell counts times centres over a large picture pass 2^31.
    long long total = 0, s0 = 0, s1 = 0, s2 = 0;
    for (int r = b.r0; r <= b.r1; ++r)
      for (int g = b.g0; g <= b.g1; ++g)
        for (int bb = b.b0; bb <= b.b1; ++bb) {
          const long long c = hist[cell(r, g, bb)];
          if (!c) continue;
          total += c;
          // Uses the centre of the cell in 8-bit levels, since the histogram no longer knows the
          // exact values.
          s0 += c * (8 * r + 4);
          s1 += c * (4 * g + 2);
          s2 += c * (8 * bb + 4);
        }
    if (total == 0) total = 1;
    rmap[i] = static_cast<byte>((s0 + total / 2) / total);
    gmap[i] = static_cast<byte>((s1 + total / 2) / total);
    bmap[i] = static_cast<byte>((s2 + total / 2) / total);
  }

  // The histogram becomes the inverse colour map: 0 not yet computed, else
  // the index plus 1.
  memset(hist, 0, HIST_R * HIST_G * HIST_B * sizeof(uint16_t));
  memset(fserr, 0, (static_cast<size_t>(w) + 2) * 3 * sizeof(int16_t));
  for (int y = 0; y < h; ++y) {
    if ((y & 63) == 0) WaitCursor();
    ProgressMeter(0, h - 1, y, "Dither");
    const byte *in = pic24 + static_cast<size_t>(y) * w * 3;
    byte *out = pic8 + static_cast<size_t>(y) * w;
    int dir, dir3;
    int16_t *ep;
    // Odd rows run right to left, so diffused error does not drift to one side.
    if (y & 1) {
      in += (static_cast<size_t>(w) - 1) * 3;
      out += w - 1;
      dir = -1, dir3 = -3;
      ep = fserr + (static_cast<size_t>(w) + 1) * 3;  // the dummy after the last pixel
    } else {
      dir = 1, dir3 = 3;
      ep = fserr;  // the dummy before the first pixel
    }
    // Errors are kept in sixteenths. cur carries the share for the next pixel, while bpreverr and
    // belowerr collect next-row shares not yet stored.
    int cur[3] = {0, 0, 0}, belowerr[3] = {0, 0, 0}, bpreverr[3] = {0, 0, 0};
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        // ep trails one pixel behind, so ep[dir3 + c] is what the previous row left for this
        // pixel. Adding 8 before the shift rounds the sixteenths to whole levels.
        int v = (cur[c] + ep[dir3 + c] + 8) >> 4;
        v = limit(v) + in[c];
        cur[c] = std::clamp(v, 0, 255);
      }
      uint16_t *cp = &hist[cell(cur[0] >> 3, cur[1] >> 2, cur[2] >> 3)];
      // Computes nearest colours on demand, so just the blocks the picture touches cost a search;
      // afterwards *cp is non-zero.
      if (*cp == 0) fill_inverse(hist, cur[0] >> 3, cur[1] >> 2, cur[2] >> 3, rmap, gmap, bmap, nboxes);
      const int idx = *cp - 1;
      *out = static_cast<byte>(idx);
      cur[0] -= rmap[idx], cur[1] -= gmap[idx], cur[2] -= bmap[idx];
      for (int c = 0; c < 3; ++c) {
        const int err = cur[c];
        // The entry behind this pixel is complete once it gets the 3/16 share, and its old value
        // was already read one step earlier, so one array can serve both rows. The 5/16 and 1/16
        // shares move along in the two accumulators.
        ep[c] = static_cast<int16_t>(bpreverr[c] + err * 3);
        bpreverr[c] = belowerr[c] + err * 5;
        belowerr[c] = err;
        cur[c] = err * 7;
      }
      in += dir3;
      out += dir;
      ep += dir3;
    }
    // Stores the last pixel's entry, which no following pixel completes; the next row reads it
    // first.
    for (int c = 0; c < 3; ++c) ep[c] = static_cast<int16_t>(bpreverr[c]);
  }
  free(hist);
  free(fserr);
  return 0;
}

void PVwidenTable(const byte *rmap, const byte *gmap, const byte *bmap, PvWidenTable *tab) {
  for (int i = 0; i < 256; ++i) {
    const byte rgb0[4] = {rmap[i], gmap[i], bmap[i], 0};
    // Copies bytes rather than building a number, so red comes first in memory whatever the
    // machine's byte order.
    memcpy(&tab->rgb0[i], rgb0, 4);
  }
}

void PVwiden8(const byte *in, size_t n, const PvWidenTable &tab, byte *out) {
  // Without this, n - 1 would wrap around and the final copy would read far outside the input.
  if (n == 0) return;
  // Four bytes a pixel, the fourth overwritten by the next pixel: one store
  // instead of three. The last pixel is written with its three bytes.
  for (size_t i = 0; i + 1 < n; ++i, out += 3) memcpy(out, &tab.rgb0[in[i]], 4);
  memcpy(out, &tab.rgb0[in[n - 1]], 3);
}

// Returns a new buffer of three bytes a pixel owned by the caller, or null for an empty picture or
// failed allocation. The maps are read for all 256 indices, even those the picture does not use.
byte *Conv8to24(byte *pic8, int w, int h, const byte *rmap, const byte *gmap, const byte *bmap) {
  if (!pic8 || w < 1 || h < 1) return nullptr;
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  byte *pic24 = PVallocPixelsUnset(n * 3);  // every byte is written below
  if (!pic24) return nullptr;
  PvWidenTable tab;
  PVwidenTable(rmap, gmap, bmap, &tab);
  constexpr size_t BLOCK = 1 << 17;
  // Works in blocks of 131072 pixels so that WaitCursor runs regularly. PVwiden8 ends each block
  // with a three-byte write, so a block stays within its own part of the output.
  for (size_t i = 0; i < n; i += BLOCK) {
    WaitCursor();
    PVwiden8(pic8 + i, std::min(BLOCK, n - i), tab, pic24 + 3 * i);
  }
  return pic24;
}
void Init24to8() {}  // nothing to set up: the slow method builds its table on first use
