// Font descriptions, substitution and loading.
#include "lib/fonts.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "lib/display.h"
#include "lib/fontsel.h"
#include "lib/ini.h"
#include "lib/pathfile.h"
#include "smo/smo.h"

int cv_font_loads = 0;

namespace {

constexpr const char *WILD_X_NAME = "-*-*-*-*-*--*-*-*-*-*-*-*-*";
constexpr const char *SUBST_FILE = "cvfont.ini";

// Cuts the text to fit FONT_TEXT_SIZE and returns a buffer the caller must release with free; null
// when memory runs out.
char *heap_text(const std::string &text) {
  char *out = static_cast<char *>(std::calloc(1, FONT_TEXT_SIZE));
  if (out) std::snprintf(out, FONT_TEXT_SIZE, "%s", text.c_str());
  return out;
}

// Keeps empty pieces, so the result has one more piece than there are separators: "a//b" gives
// three and an empty text gives one. The callers' checks on the number of parts rest on this.
std::vector<std::string> split(const char *text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (const char *p = text; *p; ++p) {
    if (*p == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  out.push_back(cur);
  return out;
}

bool same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// The value of the first item whose tag is one of the given ones (the
// first three letters of an item are its tag).
bool tagged_value(const std::vector<std::string> &items, std::initializer_list<const char *> tags,
                  std::string &value) {
  // Items are walked first and tags second, so the earliest item wins whatever the order of the
  // tags. "PNT:12" and "PNT12" both give "12"; value is left alone when nothing matches.
  for (const std::string &item : items) {
    for (const char *tag : tags) {
      if (item.size() < 3 || strncasecmp(item.c_str(), tag, 3) != 0) continue;
      value = item.size() > 3 && item[3] == ':' ? item.substr(4) : item.substr(3);
      return true;
    }
  }
  return false;
}

bool all_digits(const char *s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// A size in a description, read as atoi reads it (blanks, a sign, digits)
// but held at FONT_NUMBER_MAX while the digits come: no font has a million
// points, and the sums made of a size must not overflow.
constexpr long FONT_NUMBER_MAX = 999999;
long font_number(const char *s) {
  while (std::isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  long n = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const int digit = *s - '0';
    // The test comes before the multiplication so n cannot pass the limit: in "1234567" n is
    // 123456 when the 7 arrives, above (999999 - 7) / 10 = 99999, and becomes 999999. Further
    // digits leave it there.
    n = n > (FONT_NUMBER_MAX - digit) / 10 ? FONT_NUMBER_MAX : n * 10 + digit;
  }
  return negative ? -n : n;
}

// The "Fontdpi" and "FontFoundry" settings: "*" when unset or "0".
std::string dpi_setting() { return Fontdpi > 0 ? std::to_string(Fontdpi) : std::string("*"); }
std::string foundry_setting() {
  std::string f = FontFoundry;
  if (std::size_t blank = f.find(' '); blank != std::string::npos) f.resize(blank);
  return f.empty() || f == "0" ? std::string("*") : f;
}

// The fields of an X name that a match works with.
struct XName {
  std::string foundry, family, weight, slant, width, points, resx, resy;

  static XName parse(const char *name) {
    // The leading dash is skipped so that field 0 is the foundry. Fields 5 and 6, the added style
    // and pixel size, are not kept; str() writes them as empty and "*". A missing or empty field
    // among those kept also becomes "*".
    std::vector<std::string> f = split(name + (*name == '-' ? 1 : 0), '-');
    auto at = [&](std::size_t i) { return i < f.size() && !f[i].empty() ? f[i] : std::string("*"); };
    return {at(0), at(1), at(2), at(3), at(4), at(7), at(8), at(9)};
  }
  std::string str() const {
    return "-" + foundry + "-" + family + "-" + weight + "-" + slant + "-" + width + "--*-" + points + "-" + resx +
           "-" + resy + "-*-*-*-*";
  }
};

std::string to_x_name(const char *description) {
  if (description[0] == '-') return description;
  char x[FONT_TEXT_SIZE];
  CVFontNameToX(description, x);
  return x;
}

// "cvfont.ini": descriptions replaced whole, and families replaced.
struct Substitutes {
  bool read = false;
  std::vector<std::pair<std::string, std::string>> full;     // X name -> X name
  std::vector<std::pair<std::string, std::string>> family;   // family -> family
} subst;

void read_section(const char *path, const char *section, std::vector<std::pair<std::string, std::string>> &out,
                  bool as_x_names) {
  // The key list says it was cut by answering size - 2; grow until it fits.
  std::vector<char> keys(1024);
  for (;;) {
    int n = GetPrivateProfileString(section, nullptr, "", keys.data(), static_cast<int>(keys.size()), path);
    if (n <= 0) return;
    // A list still cut at 1 MiB is used as far as it goes, which bounds the growth.
    if (n < static_cast<int>(keys.size()) - 2 || keys.size() >= (1u << 20)) break;
    keys.resize(keys.size() * 2);
  }
  for (const char *k = keys.data(); *k; k += std::strlen(k) + 1) {
    char value[FONT_TEXT_SIZE];
    if (GetPrivateProfileString(section, k, "", value, sizeof value, path) <= 0) continue;
    // Full names are brought to X form on both sides, because findBestMatchFont compares them with
    // a name that has gone through the same conversion.
    if (as_x_names)
      out.emplace_back(to_x_name(k), to_x_name(value));
    else
      out.emplace_back(k, value);
  }
}

void read_substitutes() {
  if (subst.read) return;
  // Set before the file is read, so a missing or empty file is not looked for again at each font
  // request.
  subst.read = true;
  const char *dir = cv_var_get(PK_QUENDAL);
  std::string path = dir && *dir ? dir : "./";
  if (path.back() != '/') path += '/';
  path += SUBST_FILE;
  read_section(path.c_str(), "FullFontSubstitutes", subst.full, true);
  read_section(path.c_str(), "FontSubstitutes", subst.family, false);
}

XFontStruct *try_load(Display *display, const std::string &pattern) {
  ++cv_font_loads;
  return XLoadQueryFont(display, pattern.c_str());
}

// The first name the server lists for a pattern (the pattern itself when
// it lists none).
void server_name(Display *display, const std::string &pattern, char *x_name) {
  if (!x_name) return;
  int n = 0;
  char **names = XListFonts(display, pattern.c_str(), 1, &n);
  std::snprintf(x_name, FONT_TEXT_SIZE, "%s", names && n > 0 ? names[0] : pattern.c_str());
  if (names) XFreeFontNames(names);
}

}  // namespace

// Null means the text is not in tagged form; an empty string means it is, but lacks a family or a
// size. "FAM:Times;WGT:Bold;PNT:12" becomes "Adobe/Times/Bold/Roman/Normal/12", with defaults for
// the tags left out.
char *TaggedFontToInternal(const char *tagged) {
  if (!tagged || !std::strchr(tagged, ';') || std::strcmp(tagged, "XDefault") == 0) return nullptr;
  std::vector<std::string> items = split(tagged, ';');
  std::string foundry = "Adobe", family, weight = "Medium", slant = "Roman", width = "Normal", size, v;
  if (!tagged_value(items, {"FAM"}, family)) return heap_text("");
  if (tagged_value(items, {"FND"}, v)) foundry = v;
  if (tagged_value(items, {"WGT"}, v)) weight = same(v, "Regular") ? "Medium" : v;
  if (tagged_value(items, {"SLT"}, v)) slant = v;
  // The tagged form is written with "WDT:"; older pages wrote "WID".
  if (tagged_value(items, {"WDT", "WID"}, v)) width = v;
  if (tagged_value(items, {"PNT"}, v) || tagged_value(items, {"HGT"}, v))
    size = std::to_string(std::labs(font_number(v.c_str())));
  else
    return heap_text("");
  return heap_text(foundry + "/" + family + "/" + weight + "/" + slant + "/" + width + "/" + size);
}

// Leaves out the values that TaggedFontToInternal fills in by itself. HGT is the point size in
// pixels at DPI, multiplied before the division: 12 points at 96 give 12 * 96 / 72 = 16.
char *InternalFontToTagged(const char *internal) {
  if (!internal || !std::strchr(internal, '/') || std::strcmp(internal, "XDefault") == 0) return nullptr;
  std::vector<std::string> p = split(internal, '/');
  if (p.size() != 6) return heap_text("");
  std::string out = "FAM:" + p[1] + ";PNT:" + p[5] + ";HGT:" + std::to_string(font_number(p[5].c_str()) * DPI / 72);
  if (!same(p[0], "Adobe")) out += ";FND:" + p[0];
  if (!same(p[2], "Medium")) out += ";WGT:" + p[2];
  if (!same(p[3], "Roman")) out += ";SLT:" + p[3];
  if (!same(p[4], "Normal")) out += ";WDT:" + p[4];
  return heap_text(out);
}

// Splits a description into five parts, or six with a foundry in front, and puts slant and size in
// X form: "Roman" becomes "r" and "12" becomes "120", tenths of a point. Another number of parts
// leaves count at 0 and the parts empty.
void ParseCVFont(const char *internal, int *count, char parts[6][FONT_PART_SIZE]) {
  *count = 0;
  for (int i = 0; i < 6; ++i) parts[i][0] = '\0';
  if (!internal) return;
  std::vector<std::string> p = split(internal + (*internal == '/' ? 1 : 0), '/');
  if (p.size() != 5 && p.size() != 6) return;
  // 0 for five parts, 1 for six, where the foundry comes first.
  std::size_t first = p.size() - 5;   // family's index
  for (std::size_t i = 0; i < p.size(); ++i) std::snprintf(parts[i], FONT_PART_SIZE, "%s", p[i].c_str());
  char *slant = parts[first + 2];
  if (slant[0]) {
    slant[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(slant[0])));
    slant[1] = '\0';
  }
  char *points = parts[first + 4];
  // A wildcard or other text stays as it is.
  if (all_digits(points)) std::snprintf(points, FONT_PART_SIZE, "%ld", font_number(points) * 10);
  *count = static_cast<int>(p.size());
}

// Returns 1 with the X name, or 0 with the all-wildcard name, so x_name is filled either way. It
// must hold FONT_TEXT_SIZE bytes. With no dpi set, "Adobe/Times/Bold/Roman/Normal/12" gives
// "-Adobe-Times-Bold-r-Normal--*-120-*-*-*-*-*-*".
int CVFontNameToX(const char *description, char *x_name) {
  std::snprintf(x_name, FONT_TEXT_SIZE, "%s", WILD_X_NAME);
  if (!description) return 0;
  std::string internal = description;
  if (std::strpbrk(description, ":;")) {
    char *conv = TaggedFontToInternal(description);
    if (!conv) return 0;
    internal = conv;
    std::free(conv);
  }
  int n = 0;
  char parts[6][FONT_PART_SIZE];
  ParseCVFont(internal.c_str(), &n, parts);
  if (n != 5 && n != 6) return 0;
  std::string foundry = n == 6 ? parts[0] : foundry_setting();
  int f = n - 5;
  std::string dpi = dpi_setting();
  const int length = std::snprintf(x_name, FONT_TEXT_SIZE, "-%s-%s-%s-%s-%s--*-%s-%s-%s-*-*-*-*", foundry.c_str(),
                                   parts[f], parts[f + 1], parts[f + 2], parts[f + 3], parts[f + 4], dpi.c_str(),
                                   dpi.c_str());
  // A name cut short at the buffer's end would name another font.
  if (length < 0 || length >= FONT_TEXT_SIZE) {
    std::snprintf(x_name, FONT_TEXT_SIZE, "%s", WILD_X_NAME);
    return 0;
  }
  return 1;
}

// Tries the wanted name first, then looser patterns, and returns the first font that loads; the
// substitutes are applied before the first try. x_name gets the wanted pattern on a direct hit, a
// name listed by the server after a looser one, and an empty string when nothing loads.
XFontStruct *findBestMatchFont(Display *display, const char *description, char *x_name, int substitute) {
  if (!display) return nullptr;
  read_substitutes();
  std::string name = to_x_name(description ? description : "");

  bool replaced = false;
  if (substitute) {
    for (const auto &[from, to] : subst.full) {
      if (same(name, from.c_str())) {
        name = to;
        replaced = true;
        break;
      }
    }
  }
  XName x = XName::parse(name.c_str());
  // A full replacement is taken as final: its family is not replaced again.
  if (substitute && !replaced) {
    for (const auto &[from, to] : subst.family) {
      if (same(x.family, from.c_str())) {
        x.family = to;
        break;
      }
    }
  }

  std::string pattern = x.str();
  if (XFontStruct *fs = try_load(display, pattern)) {
    if (x_name) std::snprintf(x_name, FONT_TEXT_SIZE, "%s", pattern.c_str());
    return fs;
  }
  x.foundry = '*';
  const XName base = x;
  // Each pass starts again from the name with any foundry and lets one
  // more field go at each step; the family goes last of all.
  using Field = std::string XName::*;
  const std::vector<std::vector<Field>> passes = {
      {&XName::weight, &XName::points},
      {&XName::slant, &XName::weight, &XName::points},
      {&XName::family, &XName::slant, &XName::weight, &XName::points},
  };
  // With the first try above this makes at most 11 load requests: the name with any foundry, then
  // 2, 3 and 4 steps from the passes. The first pass, for instance, drops the weight, then weight
  // and points.
  std::vector<std::string> tries = {base.str()};
  for (const auto &pass : passes) {
    XName w = base;
    for (Field f : pass) {
      w.*f = '*';
      tries.push_back(w.str());
    }
  }
  for (const std::string &t : tries) {
    if (XFontStruct *fs = try_load(display, t)) {
      server_name(display, t, x_name);
      return fs;
    }
  }
  if (x_name) x_name[0] = '\0';
  return nullptr;
}

// The gc may be null, and it keeps its font when nothing loads; the answer is then 0.
Font cv__load_font(Display *display, GC gc, const char *description, int substitute) {
  XFontStruct *fs = UtLoadBestFont(display, description, substitute);
  if (!fs) return 0;
  if (gc) XSetFont(display, gc, fs->fid);
  return fs->fid;
}

XFontStruct *cv__get_font_struct(Display *display, Font id) { return UtFontIdToFontStruct(display, id); }

// The outputs are zeroed first, so empty text or an unknown font gives zeros. The height is that
// of the inked characters of this text, ascent plus descent, rather than the line height of the
// font.
void get_font_size(Display *display, const char *text, Font id, int *lbearing, int *ascent, int *width,
                   int *height) {
  *lbearing = *ascent = *width = *height = 0;
  if (!text || !*text) return;
  XFontStruct *fs = cv__get_font_struct(display, id);
  if (!fs) return;
  int dir, asc, desc;
  XCharStruct all;
  XTextExtents(fs, text, static_cast<int>(std::strlen(text)), &dir, &asc, &desc, &all);
  *lbearing = all.lbearing;
  *ascent = all.ascent;
  *width = all.width;
  *height = all.ascent + all.descent;
}

// Also clears the read flag, so the next findBestMatchFont reads the file afresh.
void cv_font_forget_substitutes() { subst = Substitutes{}; }
