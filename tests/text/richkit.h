// A headless rich-text control for tests: fonts, colour cells and messages
// come from a fake host that records what the control asked for.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "smo/smoobj.h"
#include "text/richtext.h"

namespace richkit {

inline std::vector<int> messages;
inline std::vector<std::string> fonts_loaded;
inline int beeps = 0;
inline int fail_realloc_after = -1;   // -1 never
inline XFontStruct fake_font{};

inline XFontStruct *load_font(Display *, const char *spec) {
  fonts_loaded.push_back(spec);
  return std::strstr(spec, "NOFONT") ? nullptr : &fake_font;
}
inline int perm_color(Display *, XColor *c) {
  c->pixel = (c->red >> 8) << 16 | (c->green >> 8) << 8 | c->blue >> 8;
  return 1;
}
// "r,g,b" in 8-bit steps, or a few names; anything else is black.
inline int str_to_rgb(Display *, const char *text, XColor *c) {
  unsigned r = 0, g = 0, b = 0;
  int ok = 1;
  if (std::sscanf(text, "%u,%u,%u", &r, &g, &b) != 3) {
    if (!std::strcmp(text, "red")) r = 255;
    else if (!std::strcmp(text, "blue")) b = 255;
    else if (!std::strcmp(text, "white")) r = g = b = 255;
    else ok = 0;
  }
  c->red = static_cast<unsigned short>(r * 257);
  c->green = static_cast<unsigned short>(g * 257);
  c->blue = static_cast<unsigned short>(b * 257);
  return ok;
}
inline void message(int id) { messages.push_back(id); }
inline void *counted_realloc(void *p, std::size_t n) {
  if (fail_realloc_after == 0) return nullptr;
  if (fail_realloc_after > 0) --fail_realloc_after;
  return std::realloc(p, n);
}
inline void beep() { ++beeps; }

inline void install() {
  wyse_host = WyseHost{load_font, perm_color, str_to_rgb, message, counted_realloc, beep};
  WyseTranslateVariable = nullptr;   // tests that need variables put their own
  messages.clear();
  fonts_loaded.clear();
  beeps = 0;
  fail_realloc_after = -1;
}

// A fresh control on the fake host, freed at the end of the scope.
struct Control {
  WyseEdit *ed;
  Control() {
    install();
    ed = WyseNewEdit(nullptr);
  }
  ~Control() {
    WyseFreeEdit(ed);
    WyseResetHost();
  }
  WyseEdit *operator->() const { return ed; }
  operator WyseEdit *() const { return ed; }
};

inline std::string text(const WyseEdit *ed) { return std::string(WyseText(ed), ed->text.used); }

inline void set_text(WyseEdit *ed, const std::string &s) {
  ed->text.used = 0;
  ed->runs.used = 0;
  ed->caret = 0;
  ASSERT_EQ(WyseUnBundleTxtBlk(ed, s.c_str(), s.size(), WYSE_UNPACK_REPLACE), 1);
  ed->runs.used = 0;   // tests set their own runs
}

// A stand-in font: every character `width` pixels wide, ascent + descent
// the line height.
inline XFontStruct fixed_font(int width, int ascent, int descent) {
  XFontStruct fs{};
  fs.max_bounds.width = static_cast<short>(width);
  fs.max_bounds.ascent = static_cast<short>(ascent);
  fs.max_bounds.descent = static_cast<short>(descent);
  fs.ascent = ascent;
  fs.descent = descent;
  return fs;
}

// Every character 10 pixels wide, lines 20 pixels high.
inline XFontStruct ten_font = fixed_font(10, 16, 4);

// A control with a window of its own (never painted here) holding `text`
// in ten_font, laid out in a view 200 wide (wrap width 198, 19 characters
// a line) and `bottom` high.
inline void lay_out(WyseEdit *ed, const std::string &text, short bottom = 400) {
  WyseFontRows(&ed->fonts)[0].font = &ten_font;
  ed->own_window = 1;
  set_text(ed, text);
  const short r[4] = {0, 0, 200, bottom};
  WysEditProc(ed, 1090, 0, reinterpret_cast<long>(r));
  TextFormatter(ed, 0, -1);
}

// Runs as "kind:start-end=value" in run order.
inline std::string runs(const WyseEdit *ed, int kind = -1) {
  std::string out;
  for (int i = 0; i < WyseRunCount(ed); ++i) {
    const WyseRun &r = WyseRuns(ed)[i];
    if (kind >= 0 && r.kind != kind) continue;
    char b[64];
    std::snprintf(b, sizeof b, "%s%d:%d-%d=%d", out.empty() ? "" : " ", r.kind, r.start, r.start + r.length, r.value);
    out += b;
  }
  return out;
}

}  // namespace richkit

namespace richkit {

// A rich-text object of class 14 (live) or 16 (static) as far as the
// control reads it: every property unset ("CVNOTSET") until a test sets it.
struct FakeOwner {
  static constexpr int PROPS = 90;
  SmoClass cls{};
  SmoPropDesc desc[PROPS]{};
  SmoPropDesc *descs[PROPS]{};
  SmoPropValue value[PROPS]{};
  SmoPropValue *values[PROPS]{};
  SmoObject obj{};
  char unset[9] = "CVNOTSET";
  explicit FakeOwner(int id) {
    cls.id = static_cast<std::int16_t>(id);
    cls.prop_count = PROPS;
    cls.props = descs;
    for (int i = 0; i < PROPS; ++i) {
      desc[i].def = unset;
      descs[i] = &desc[i];
      value[i].text = unset;
      values[i] = &value[i];
    }
    obj.cls = &cls;
    obj.values = values;
  }
  ~FakeOwner() {
    for (SmoPropValue &v : value)
      if (v.text != unset) std::free(v.text);
  }
  void set(int index, const char *text) {
    if (value[index].text != unset) std::free(value[index].text);
    value[index].text = strdup(text);
  }
  const char *get(int index) const { return value[index].text; }
};

}  // namespace richkit
