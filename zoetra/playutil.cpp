// Field readers of the animation player.
#include "zoetra/playutil.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "zoetra/ascii_lists.h"

// Turns the comma-separated text of record fields into numbers, points, rectangles and X regions.
// Words in a field stand for shared values: the play size, the picture size, or the last position
// and size that handlers store through the mouse_set_last functions. The larger readers build on
// the smaller ones, with get_region using the rectangle and point lists. Numbers are first held to
// the int range, then narrowed to the 16 bits of X coordinates. Lists and regions are allocated
// here and belong to the caller.
int play_w = 0, play_h = 0;
std::uint16_t image_width = 0, image_height = 0;
void (*updt_mouse_field_hook)(int, int, int) = nullptr;

namespace {

// Kept for the life of the program: a record may take "the last x" of a
// record of the animation before.
std::int16_t last_x = 0, last_y = 0;
std::uint16_t last_w = 0, last_h = 0;

enum : int {
  MSG_ELLIPSES = 11, MSG_RECTANGLES = 12, MSG_POLYGONS = 13,
  MSG_CENTRED = 28, MSG_LAST_X = 29, MSG_LAST_Y = 30, MSG_LAST_W = 31, MSG_LAST_H = 32,
  MSG_PLAY_SIZE = 34, MSG_PICTURE_W = 35, MSG_PICTURE_H = 36,
};

MsgKeywordRow size_words[] = {{MSG_PLAY_SIZE, nullptr}, {MSG_LAST_W, nullptr},    {MSG_LAST_H, nullptr},
                              {MSG_LAST_X, nullptr},    {MSG_LAST_Y, nullptr},    {MSG_PICTURE_W, nullptr},
                              {MSG_PICTURE_H, nullptr}, {0, nullptr}};

// Has to run before begins_with_msg is used: until then the row texts are null, no word matches,
// and a word field would be read as a number.
void load_size_words() {
  static bool loaded = false;
  if (loaded) return;
  load_ascii_msg_table(size_words, 1);
  loaded = true;
}

const char *size_word(int number) {
  for (const MsgKeywordRow *row = size_words; row->number; ++row)
    if (row->number == number) return row->text;
  return nullptr;
}

// A field begins with a word when it starts with the word's whole text.
bool begins_with(const char *field, const char *word) {
  // An empty word is refused, since it would otherwise match every field.
  return word && *word && std::strncmp(field, word, std::strlen(word)) == 0;
}
bool begins_with_msg(const char *field, int number) { return begins_with(field, size_word(number)); }

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool number_char(char c) { return digit(c) || c == '-' || c == '+'; }

// atoi without its overflow: out-of-range values stop at the int limits.
int to_int(const char *p) {
  while (space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  // Digits are dropped once v reaches the limit, so it cannot overflow: "99999999999" stops at
  // 9999999999 and is then cut to INT_MAX.
  for (; digit(*p); ++p)
    if (v < INT_MAX) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}
// Values outside 16 bits wrap: 40000 becomes -25536.
std::int16_t to_i16(int v) { return static_cast<std::int16_t>(v); }

// Stays on the terminator when the text has run out, so missing trailing fields read as 0.
const char *skip_to_comma(const char *p) {
  while (*p && *p != ',') ++p;
  if (*p == ',') ++p;
  while (space(*p)) ++p;
  return p;
}

// Merges the polygon into the caller's region and frees the temporary one. Under the even-odd
// rule, areas a polygon encloses twice are left as holes.
void polygon_region(Region *all, const std::vector<XPoint> &points) {
  Region r = XPolygonRegion(const_cast<XPoint *>(points.data()), static_cast<int>(points.size()), EvenOddRule);
  if (!r) return;
  XUnionRegion(*all, r, *all);
  XDestroyRegion(r);
}

}  // namespace

void mouse_get_last(int *x, int *y, int *width, int *height) {
  if (x) *x = last_x;
  if (y) *y = last_y;
  if (width) *width = last_w;
  if (height) *height = last_h;
}

void mouse_set_last_xy(int x, int y) {
  last_x = to_i16(x);
  last_y = to_i16(y);
  // The hook receives the values as passed in, before narrowing.
  if (updt_mouse_field_hook) updt_mouse_field_hook(4, x, y);
}

void mouse_set_last_wh(int width, int height) {
  last_w = static_cast<std::uint16_t>(width);
  last_h = static_cast<std::uint16_t>(height);
  if (updt_mouse_field_hook) updt_mouse_field_hook(5, width, height);
}

// Cuts the text in place, so it must be writable and outlive the fields, which point into it.
// Missing fields point at one shared empty string and not at null: "10, 20" read as three fields
// gives "10", "20" and "". Text past the last field is ignored.
void parse_field(char *text, char **fields, int n) {
  static char empty[1] = "";
  for (int i = 0; i < n; ++i) fields[i] = empty;
  if (!text) return;
  char *p = text;
  for (int i = 0; i < n && *p; ++i) {
    while (space(*p)) ++p;
    fields[i] = p;
    while (*p && *p != ',') ++p;
    if (*p == ',') *p++ = '\0';
  }
}

// Counts one comma per point, so points must be separated by something else: "1,2 3,4" holds two
// commas and gives (1,2) and (3,4). The caller frees the list; null with count 0 means no points.
AniPoint *get_point_list(const char *text, int *count) {
  int n = 0;
  if (text)
    for (const char *p = text; *p; ++p)
      if (*p == ',') ++n;
  *count = 0;
  if (n == 0) return nullptr;
  auto *points = static_cast<AniPoint *>(std::calloc(static_cast<std::size_t>(n) + 1, sizeof(AniPoint)));
  if (!points) {
    cv_error(60060, "play_util", __LINE__);
    return nullptr;
  }
  const char *p = text;
  for (int i = 0; i < n; ++i) {
    while (*p && !number_char(*p)) ++p;
    points[i].x = to_i16(to_int(p));
    while (*p && *p != ',') ++p;
    if (*p == ',') ++p;
    while (*p && !number_char(*p)) ++p;
    points[i].y = to_i16(to_int(p));
    while (number_char(*p)) ++p;
  }
  *count = n;
  return points;
}

void get_location(const char *text, AniPoint *point) {
  std::string centred = get_msg(MSG_CENTRED), lx = get_msg(MSG_LAST_X), ly = get_msg(MSG_LAST_Y);
  // At most 49 characters are read; parse_field then cuts this copy and not the record's text.
  char copy[50];
  std::snprintf(copy, sizeof copy, "%s", text ? text : "");
  char *f[2];
  parse_field(copy, f, 2);
  // Halving truncates toward zero: a picture larger than the play area
  // gets a negative offset.
  if (begins_with(f[0], centred.c_str())) point->x = to_i16((play_w - image_width) / 2);
  else if (begins_with(f[0], lx.c_str())) point->x = last_x;
  else point->x = to_i16(to_int(f[0]));
  // A play height of 200 and a picture height of 301 give -101 / 2 = -50.
  if (begins_with(f[1], centred.c_str())) point->y = to_i16((play_h - image_height) / 2);
  else if (begins_with(f[1], ly.c_str())) point->y = last_y;
  else point->y = to_i16(to_int(f[1]));
}

// Reads one rectangle and returns where the next begins, or the end of the text. The text must not
// be null, but rect may be, which serves to count.
const char *get_rectangle(const char *text, XRectangle *rect) {
  load_size_words();
  const char *p = text;
  while (space(*p)) ++p;
  int x = begins_with_msg(p, MSG_LAST_X) ? last_x : to_int(p);
  p = skip_to_comma(p);
  int y = begins_with_msg(p, MSG_LAST_Y) ? last_y : to_int(p);
  p = skip_to_comma(p);
  int w = begins_with_msg(p, MSG_PLAY_SIZE) ? play_w
          : begins_with_msg(p, MSG_LAST_W) ? last_w
          : begins_with_msg(p, MSG_PICTURE_W) ? image_width
                                               : to_int(p);
  // A missing or zero size means the whole play area: "10,20,0,50" is as wide as play_w and 50
  // high.
  if (w == 0) w = play_w;
  p = skip_to_comma(p);
  int h = begins_with_msg(p, MSG_PLAY_SIZE) ? play_h
          : begins_with_msg(p, MSG_LAST_H) ? last_h
          : begins_with_msg(p, MSG_PICTURE_H) ? image_height
                                               : to_int(p);
  if (h == 0) h = play_h;
  // The next rectangle begins at the next digit, so it cannot begin with a
  // word or a sign.
  while (number_char(*p)) ++p;
  while (*p && !digit(*p)) ++p;
  if (rect) {
    rect->x = to_i16(x);
    rect->y = to_i16(y);
    rect->width = static_cast<unsigned short>(w);
    rect->height = static_cast<unsigned short>(h);
  }
  return p;
}

// Walks the text twice, first to count and then to fill. Both passes advance alike, so the array
// fits exactly. The caller frees it.
XRectangle *get_rectangles(const char *text, int *count) {
  *count = 0;
  if (!text) return nullptr;
  int n = 0;
  for (const char *p = text; *p;) {
    const char *next = get_rectangle(p, nullptr);
    ++n;
    // A call that does not advance would otherwise repeat forever.
    if (next == p) break;
    p = next;
  }
  if (n == 0) return nullptr;
  auto *rects = static_cast<XRectangle *>(std::calloc(static_cast<std::size_t>(n), sizeof(XRectangle)));
  if (!rects) {
    cv_error(60060, "play_util", __LINE__);
    return nullptr;
  }
  const char *p = text;
  for (int i = 0; i < n; ++i) p = get_rectangle(p, &rects[i]);
  *count = n;
  return rects;
}

// Each field has its own picture and last-size word, and a 0 falls back to the play size: "0,50"
// gives play_w by 50.
void get_area(const char *text, int *width, int *height) {
  load_size_words();
  // Split on a copy: the record's own text stays as it is for the next play.
  std::string copy = text ? text : "";
  char *f[2];
  parse_field(copy.data(), f, 2);
  int w = begins_with_msg(f[0], MSG_PICTURE_W) ? image_width
          : begins_with_msg(f[0], MSG_PLAY_SIZE) ? play_w
          : begins_with_msg(f[0], MSG_LAST_W) ? last_w
                                               : to_int(f[0]);
  int h = begins_with_msg(f[1], MSG_PICTURE_H) ? image_height
          : begins_with_msg(f[1], MSG_PLAY_SIZE) ? play_h
          : begins_with_msg(f[1], MSG_LAST_H) ? last_h
                                               : to_int(f[1]);
  *width = w ? w : play_w;
  *height = h ? h : play_h;
}

// Returns a region the caller must destroy, or null for an unknown shape, missing geometry or an
// empty result.
Region get_region(const char *shape_word, const char *geometry) {
  if (!shape_word || !geometry || !*geometry) return nullptr;
  char c = shape_word[0];
  bool ellipses = c == get_msg(MSG_ELLIPSES)[0];
  bool rectangles = !ellipses && c == get_msg(MSG_RECTANGLES)[0];
  bool polygons = !ellipses && !rectangles && c == get_msg(MSG_POLYGONS)[0];
  if (!ellipses && !rectangles && !polygons) return nullptr;
  Region all = XCreateRegion();
  if (!all) {
    cv_error(60060, "play_util", __LINE__);
    return nullptr;
  }
  if (ellipses || rectangles) {
    int n = 0;
    XRectangle *rects = get_rectangles(geometry, &n);
    for (int i = 0; i < n; ++i) {
      const XRectangle &r = rects[i];
      if (rectangles) {
        XUnionRectWithRegion(const_cast<XRectangle *>(&r), all, all);
        continue;
      }
      // The squared diagonal sets how many corners approximate the ellipse: a 30 by 40 box gives
      // 900 + 1600 = 2500, hence 30.
      double e = static_cast<double>(r.width) * r.width + static_cast<double>(r.height) * r.height;
      int count = e < 100 ? 15 : e < 1000 ? 20 : e < 10000 ? 30 : e < 100000 ? 40 : e < 1000000 ? 50 : 60;
      int hw = r.width / 2, hh = r.height / 2;
      std::vector<XPoint> v(static_cast<std::size_t>(count));
      for (int k = 0; k < count; ++k) {
        // Spreads the corners evenly round the circle; 15 corners are 24 degrees apart.
        double a = k * (6.2831854 / count);
        v[k].x = static_cast<short>(static_cast<int>(r.x + hw + std::cos(a) * hw));
        v[k].y = static_cast<short>(static_cast<int>(r.y + hh + std::sin(a) * hh));
      }
      polygon_region(&all, v);
    }
    std::free(rects);
  } else {
    int n = 0;
    AniPoint *pts = get_point_list(geometry, &n);
    // One list can hold several polygons, each ended by its first point coming again. In "0,0 9,0
    // 9,9 0,0 20,20 ..." the search stops at index 3, and the next polygon starts at index 4.
    for (int i = 0; i < n;) {
      int j = i + 1;
      while (j < n && (pts[j].x != pts[i].x || pts[j].y != pts[i].y)) ++j;
      std::vector<XPoint> v;
      for (int k = i; k < j; ++k) v.push_back({pts[k].x, pts[k].y});
      // A polygon the list leaves open is closed by its first point again.
      if (j == n) v.push_back({pts[i].x, pts[i].y});
      // Fewer than three points enclose no area.
      if (v.size() >= 3) polygon_region(&all, v);
      i = j + 1;
    }
    std::free(pts);
  }
  // Null instead of an empty region lets change_locks leave the locks alone.
  if (XEmptyRegion(all)) {
    XDestroyRegion(all);
    return nullptr;
  }
  return all;
}
