// XPM reader (version 3): a values line, one line per colour, one line per
// pixel row, all in double-quoted strings; pixels are tokens of a fixed
// number of characters looked up in a hash table of the colour lines.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "lib/Pv/pv.h"
#include "lib/Pv/formats/pvcolordb.h"

namespace {

// A token is at most 7 characters: it lives NUL-terminated in 8 bytes.
constexpr int XPM_MAXCPP = 7;
constexpr int XPM_HASHSIZE = 257;
constexpr int XPM_MAXCOLORS = (1 << 24) + 1;

struct XpmColorEntry {
  char token[XPM_MAXCPP + 1];
  unsigned char cv_index;     // 8-bit pictures: the map entry
  unsigned char cv_rgb[3];    // 24-bit pictures: the colour
};

// Chains hold their latest insertion last; lookups walk them backwards.
std::vector<std::vector<XpmColorEntry>> *hashtab;
int cpp;  // characters per pixel of the current file
int pushback = -1;
bool instring;
const char *xpmBase = "";

int XPMGetc(FILE *fp) {
  int c;
  if (pushback >= 0) c = pushback, pushback = -1;
  else c = getc_unlocked(fp);
  for (;;) {
    if (c == EOF) return -1;
    if (c == '"') {
      instring = !instring;
      return c;
    }
    if (instring || c != '/') return c;
    int c2 = getc_unlocked(fp);
    if (c2 == EOF) return -1;
    if (c2 != '*') {
      pushback = c2;
      return '/';
    }
    // A comment: dropped up to the next "*/".
    int prev = 0;
    for (;;) {
      c2 = getc_unlocked(fp);
      if (c2 == EOF) return -1;
      if (prev == '*' && c2 == '/') break;
      prev = c2;
    }
    c = getc_unlocked(fp);
  }
}

int XPMHash(const char *token) {
  unsigned sum = 0;
  for (int i = 0; i < cpp; i++) sum += static_cast<unsigned char>(token[i]);
  return static_cast<int>(sum % XPM_HASHSIZE);
}

int XPMHashInit() {
  hashtab = new (std::nothrow) std::vector<std::vector<XpmColorEntry>>();
  if (hashtab) {
    try {
      hashtab->resize(XPM_HASHSIZE);
      return 1;
    } catch (...) {
      delete hashtab;
      hashtab = nullptr;
    }
  }
  if (DEBUG) SetISTR(1, "Couldn't malloc hashtable in LoadXPM()!\n");
  return 0;
}

int XPMHashInsert(const XpmColorEntry &entry) {
  try {
    (*hashtab)[static_cast<size_t>(XPMHash(entry.token))].push_back(entry);
    return 1;
  } catch (...) {
    if (DEBUG) SetISTR(1, "Couldn't malloc hash entry in LoadXPM()!\n");
    return 0;
  }
}

const XpmColorEntry *XPMHashLookup(const char *token) {
  const std::vector<XpmColorEntry> &chain = (*hashtab)[static_cast<size_t>(XPMHash(token))];
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (memcmp(it->token, token, static_cast<size_t>(cpp)) == 0) return &*it;
  return nullptr;
}

// For tokens of one or two characters, the entry each possible token finds
// (what a lookup finds: the latest inserted), found by indexing instead of
// walking a chain; empty for longer tokens or too many entries to number.
std::vector<const XpmColorEntry *> directEntries;
std::vector<std::uint16_t> directIndex;  // by token bytes: 0 none, else entry + 1

void XPMDirectBuild() {
  directEntries.clear();
  directIndex.clear();
  if (cpp < 1 || cpp > 2) return;
  for (const std::vector<XpmColorEntry> &chain : *hashtab)
    for (const XpmColorEntry &e : chain) directEntries.push_back(&e);
  if (directEntries.size() >= 0xffff) {
    directEntries.clear();
    return;
  }
  directIndex.assign(size_t{1} << (8 * cpp), 0);
  // Chains keep their insertion order: the last of a token stays.
  for (size_t i = 0; i < directEntries.size(); i++) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(directEntries[i]->token);
    directIndex[cpp == 1 ? t[0] : (t[0] << 8 | t[1])] = static_cast<std::uint16_t>(i + 1);
  }
}

const XpmColorEntry *XPMDirectLookup(const char *token) {
  if (directIndex.empty()) return XPMHashLookup(token);
  const unsigned char *t = reinterpret_cast<const unsigned char *>(token);
  const std::uint16_t i = directIndex[cpp == 1 ? t[0] : (t[0] << 8 | t[1])];
  return i ? directEntries[i - 1] : nullptr;
}

void XPMHashFree() {
  directEntries.clear();
  directIndex.clear();
  delete hashtab;
  hashtab = nullptr;
}

int XPMFail(const char *name, const char *text) {
  PVreaderNote(name, text);
  return 0;
}

int hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RGB" to "#RRRRGGGGBBBB" as the X server reads them (the digits are the
// top bits of each 16-bit component), and "rgb:r/g/b" with 1 to 4 digits a
// component (scaled to the full range).
bool parseNumeric(const char *spec, unsigned short rgb[3]) {
  size_t n = strlen(spec);
  if (spec[0] == '#') {
    size_t digits = n - 1;
    if (digits == 0 || digits % 3 || digits > 12) return false;
    size_t per = digits / 3;
    for (int c = 0; c < 3; c++) {
      unsigned v = 0;
      for (size_t i = 0; i < per; i++) {
        int h = hexval(spec[1 + c * per + i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<unsigned>(h);
      }
      rgb[c] = static_cast<unsigned short>(v << (16 - 4 * per));
    }
    return true;
  }
  if (strncasecmp(spec, "rgb:", 4) == 0) {
    const char *p = spec + 4;
    for (int c = 0; c < 3; c++) {
      unsigned v = 0, digits = 0;
      for (; *p && *p != '/'; p++, digits++) {
        int h = hexval(*p);
        if (h < 0 || digits == 4) return false;
        v = v * 16 + static_cast<unsigned>(h);
      }
      if (digits == 0 || (c < 2 && *p != '/') || (c == 2 && *p)) return false;
      if (*p) p++;
      rgb[c] = static_cast<unsigned short>(v * 65535u / ((1u << (4 * digits)) - 1));
    }
    return true;
  }
  return false;
}

}  // namespace

// Colour names go to the display's colour database; without a display to
// the X colour database file, which holds the same names, so a program
// without a display reads the same colours.
int XPMResolveColor(const char *spec, unsigned char rgb[3]) {
  unsigned short c[3];
  if (theDisp && theCmap) {
    XColor x;
    if (!XParseColor(theDisp, theCmap, spec, &x)) return 0;
    c[0] = x.red, c[1] = x.green, c[2] = x.blue;
  } else if (!parseNumeric(spec, c)) {
    return PVlookupColorName(spec, rgb);
  }
  for (int i = 0; i < 3; i++) rgb[i] = static_cast<unsigned char>(c[i] >> 8);
  return 1;
}

int (*pvXpmResolver)(const char *spec, unsigned char rgb[3]) = XPMResolveColor;

namespace {

struct XpmLoad {
  FILE *fp = nullptr;
  unsigned char *pic = nullptr;
  std::vector<XpmColorEntry> entries;
  ~XpmLoad() {
    if (fp) fclose(fp);
    free(pic);
    XPMHashFree();
  }
};

int skipToQuote(FILE *fp) {
  int c;
  while ((c = XPMGetc(fp)) != -1 && c != '"') {
  }
  return c;
}

void updateColorType(int *ctype, const unsigned char c[3]) {
  bool equal = c[0] == c[1] && c[1] == c[2];
  if (*ctype == PV_BWDITHER) {
    if (!equal) *ctype = PV_FULLCOLOR;
    else if (c[0] != 0 && c[0] != 255) *ctype = PV_GREYSCALE;
  } else if (*ctype == PV_GREYSCALE && !equal) {
    *ctype = PV_FULLCOLOR;
  }
}

}  // namespace

int LoadXPM(const char *path, PictureInfo *pinfo) {
  xpmBase = BaseName(path);
  pinfo->pixels = nullptr;
  pinfo->comment = nullptr;
  pushback = -1;
  instring = false;
  XPMHashFree();
  XpmLoad ld;

  ld.fp = pv_fopen(path, "r");
  if (!ld.fp) return XPMFail(xpmBase, "couldn't open file");
  fseek(ld.fp, 0L, SEEK_END);
  long filesize = ftell(ld.fp);
  fseek(ld.fp, 0L, SEEK_SET);
  FILE *fp = ld.fp;

  char values[80];
  int n = 0, c;
  if (skipToQuote(fp) == -1) return XPMFail(xpmBase, "error parsing values line");
  while ((c = XPMGetc(fp)) != -1 && c != '"') {
    if (n >= 79) return XPMFail(xpmBase, "error parsing values line");
    values[n++] = static_cast<char>(c);
  }
  if (c == -1) return XPMFail(xpmBase, "error parsing values line");
  values[n] = '\0';
  // Numbers the line does not hold stay 0: not above 0, so invalid.
  int w = 0, h = 0, ncolors = 0;
  cpp = 0;
  sscanf(values, "%d %d %d %d", &w, &h, &ncolors, &cpp);
  if (ncolors <= 0 || cpp <= 0) return XPMFail(xpmBase, "No colours in Xpm?");
  // Tokens live in 8-byte fields; sizes no file of this length can hold
  // are refused before anything is allocated for them.
  if (cpp > XPM_MAXCPP || w < 0 || h < 0) return XPMFail(xpmBase, "error parsing values line");
  long long npix = static_cast<long long>(w) * h;
  // More colours than 24 bits tell apart (and "None") are never needed; a
  // sparse file backs any count with nothing.
  if (ncolors > filesize || ncolors > XPM_MAXCOLORS || npix > pvLimits.maxPixels || npix * cpp > filesize)
    return XPMFail(xpmBase, "Not enough memory to load pixmap");

  bool is24 = ncolors > 256;
  WaitCursor();
  if (!XPMHashInit()) return XPMFail(xpmBase, "Not enough memory to hash colormap");
  try {
    ld.entries.resize(static_cast<size_t>(ncolors));
  } catch (...) {
    return XPMFail(xpmBase, "Not enough memory to load pixmap");
  }
  // Every pixel is written, or the load fails.
  ld.pic = PVallocPixelsUnset(static_cast<size_t>(npix) * (is24 ? 3 : 1));
  if (!ld.pic) return XPMFail(xpmBase, "Not enough memory to load pixmap");

  int ctype = PV_BWDITHER;
  for (int i = 0; i < ncolors; i++) {
    XpmColorEntry &e = ld.entries[static_cast<size_t>(i)];
    if (skipToQuote(fp) == -1) return XPMFail(xpmBase, "Error reading colormap");
    for (int k = 0; k < cpp; k++) {
      if ((c = XPMGetc(fp)) == -1) return XPMFail(xpmBase, "Error reading colormap");
      e.token[k] = static_cast<char>(c);
    }
    e.token[cpp] = '\0';
    // c: the character after the blanks, the start of the next pair.
    while ((c = XPMGetc(fp)) == ' ' || c == '\t') {
    }
    if (c == -1) return XPMFail(xpmBase, "Error parsing colormap line");
    bool ended = c == '"';
    while (!ended) {
      char key[3] = {};
      int kn = 0;
      for (; c != -1 && c != ' ' && c != '\t' && c != '"'; c = XPMGetc(fp))
        if (kn < 2) key[kn++] = static_cast<char>(c);
      if (c == '"') break;  // a key without a colour ends the line
      while (c == ' ' || c == '\t') c = XPMGetc(fp);
      if (c == -1) return XPMFail(xpmBase, "Error parsing colormap line");
      char color[40];
      int cn = 0;
      for (; c != -1 && c != ' ' && c != '\t' && c != '"'; c = XPMGetc(fp))
        if (cn < 39) color[cn++] = static_cast<char>(c);
      color[cn] = '\0';
      while (c == ' ' || c == '\t') c = XPMGetc(fp);
      ended = c == '"' || c == -1;

      if (key[0] == 's') continue;
      unsigned char rgb[3];
      if (!pvXpmResolver(color, rgb)) {
        // The format's transparent colour, written "none" by many tools.
        if (strcasecmp(color, "None") == 0) {
          rgb[0] = 0xB2, rgb[1] = 0xC0, rgb[2] = 0xDC;
        } else {
          rgb[0] = rgb[1] = rgb[2] = 0x80;
          if (DEBUG) {
            SetISTR(0, "%s:  unknown color spec '%s'", xpmBase, color);
            Timer(1000);
          }
        }
      }
      if (is24) {
        memcpy(e.cv_rgb, rgb, 3);
      } else {
        pinfo->red[i] = rgb[0], pinfo->green[i] = rgb[1], pinfo->blue[i] = rgb[2];
        e.cv_index = static_cast<unsigned char>(i);
      }
      updateColorType(&ctype, rgb);
      XPMHashInsert(e);
      if (key[0] == 'c') {
        while (!ended) {
          c = XPMGetc(fp);
          ended = c == '"' || c == -1;
        }
      }
    }
    if (i % 13 == 0) WaitCursor();
  }

  XPMDirectBuild();
  unsigned char *out = ld.pic;
  char token[XPM_MAXCPP + 1] = {};
  auto put = [&](const XpmColorEntry *e) {
    if (is24) {
      memcpy(out, e->cv_rgb, 3);
      out += 3;
    } else {
      *out++ = e->cv_index;
    }
  };
  // Pixels are read a piece of a row at a time, into a buffer of 64 KB.
  const size_t piece = std::max<size_t>(1, 65536 / static_cast<size_t>(cpp));
  std::vector<char> text(piece * static_cast<size_t>(cpp));
  for (int y = 0; y < h; y++) {
    if (skipToQuote(fp) == -1) return XPMFail(xpmBase, "Error reading colormap");
    int x = 0;
    // Inside the string every character is itself up to a quote: the pixels
    // before the first quote are taken from one read, and the file goes
    // back to the pixel holding it (a regular file seeks), which is read a
    // character at a time below, as is the rest of the row.
    while (pushback < 0 && instring && x < w) {
      const size_t want = std::min(piece, static_cast<size_t>(w - x)) * static_cast<size_t>(cpp);
      const size_t got = fread(text.data(), 1, want, fp);
      const void *quote = memchr(text.data(), '"', got);
      const size_t plain = quote ? static_cast<size_t>(static_cast<const char *>(quote) - text.data()) : got;
      const size_t whole = plain / static_cast<size_t>(cpp);
      const size_t back = got - whole * static_cast<size_t>(cpp);
      if (back > 0 && fseek(fp, -static_cast<long>(back), SEEK_CUR) != 0)
        return XPMFail(xpmBase, "Error reading colormap");
      for (size_t i = 0; i < whole; i++, x++) {
        const XpmColorEntry *e = XPMDirectLookup(text.data() + i * static_cast<size_t>(cpp));
        if (!e) return XPMFail(xpmBase, "Can't map resolve into colormap");
        put(e);
      }
      if (whole * static_cast<size_t>(cpp) < want) break;
    }
    for (; x < w; x++) {
      for (int k = 0; k < cpp; k++) {
        // Inside a string a character is itself, a quote ending the string:
        // taken here without the call.
        if (pushback < 0 && instring) {
          c = getc_unlocked(fp);
          if (c == EOF) c = -1;
          else if (c == '"') instring = false;
        } else {
          c = XPMGetc(fp);
        }
        if (c == -1) return XPMFail(xpmBase, "Error reading colormap");
        token[k] = static_cast<char>(c);
      }
      const XpmColorEntry *e = XPMDirectLookup(token);
      if (!e) return XPMFail(xpmBase, "Can't map resolve into colormap");
      put(e);
    }
    XPMGetc(fp);  // the closing quote
    if (y % 7 == 0) WaitCursor();
  }

  pinfo->pixels = ld.pic;
  ld.pic = nullptr;
  pinfo->width = pinfo->normw = w;
  pinfo->height = pinfo->normh = h;
  pinfo->type = is24 ? PIC24 : PIC8;
  pinfo->saveFormat = PVS_XPM;
  pinfo->colorType = ctype;
  snprintf(pinfo->fullDesc, sizeof pinfo->fullDesc, "Xpm v3 Pixmap (%ld bytes)", filesize);
  snprintf(pinfo->shortDesc, sizeof pinfo->shortDesc, "%dx%d Xpm.", w, h);
  return 1;
}
