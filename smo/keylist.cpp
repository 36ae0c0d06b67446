// Key lists: an item is "ALL" or any number of the prefixes "SHIFT-",
// "CONTROL-" and "ALT-" followed by a key name, all read without regard to
// case. Names are told apart by their length first.
#include "smo/keylist.h"

#include <X11/keysym.h>

#include <cctype>
#include <cstring>
#include <string>

#include "lib/cvstr.h"

namespace {

// Unshifted and shifted characters of a key, in the order they are
// searched.
constexpr const char *SHIFT_PAIRS[][2] = {
    {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"}, {"7", "&"},
    {"8", "*"}, {"9", "("}, {"0", ")"}, {";", ":"}, {"=", "+"}, {",", "<"}, {"-", "_"},
    {".", ">"}, {"/", "?"}, {"`", "~"}, {"[", "{"}, {"\\", "|"}, {"]", "}"}, {"'", "\""},
};

struct Named {
  const char *name;
  KeySym plain, shifted;   // shifted: the key with "SHIFT-" (0: the same)
};
constexpr Named NAMED[] = {
    {"BS", XK_BackSpace, 0},   {"UP", XK_Up, 0},           {"DOWN", XK_Down, 0},
    {"LEFT", XK_Left, 0},      {"RIGHT", XK_Right, 0},     {"DEL", XK_Delete, 0},
    {"END", XK_End, 0},        {"ESC", XK_Escape, 0},      {"INS", XK_Insert, 0},
    {"TAB", XK_Tab, 0},        {"HELP", XK_Help, 0},       {"HOME", XK_Home, 0},
    {"NEXT", XK_Next, 0},      {"PRIOR", XK_Prior, 0},     {"CLEAR", XK_Clear, 0},
    {"SPACE", XK_space, 0},    {"PAUSE", XK_Pause, XK_Break},
    {"CANCEL", XK_Cancel, 0},  {"RETURN", XK_Return, 0},   {"SELECT", XK_Select, 0},
    {"SCROLL", XK_Scroll_Lock, 0},                         {"EXECUTE", XK_Execute, 0},
    {"CAPITAL", XK_Caps_Lock, 0},                          {"NUMLOCK", XK_Num_Lock, 0},
    {"SNAPSHOT", XK_Print, XK_Sys_Req},
};

bool take_prefix(const char *&p, const char *prefix) {
  std::size_t n = std::strlen(prefix);
  if (strncmpi(p, prefix, static_cast<int>(n)) != 0) return false;
  p += n;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int KEYparse_item(const char *item, KeyListKey *key) {
  if (!item) return 0;
  const char *p = item;
  unsigned mask = 0;
  for (;;) {
    if (take_prefix(p, "SHIFT-"))
      mask |= ShiftMask;
    else if (take_prefix(p, "CONTROL-"))
      mask |= ControlMask;
    else if (take_prefix(p, "ALT-"))
      mask |= Mod1Mask;
    else
      break;
  }
  const bool shift = mask & ShiftMask;
  const std::size_t len = std::strlen(p);
  KeySym sym = NoSymbol;
  if (len == 1) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalpha(c)) {
      sym = static_cast<KeySym>(shift ? std::toupper(c) : std::tolower(c));
    } else {
      sym = c;
      for (const auto &pair : SHIFT_PAIRS) {
        if (c == static_cast<unsigned char>(pair[0][0])) {
          if (shift) sym = static_cast<unsigned char>(pair[1][0]);
          break;
        }
        if (c == static_cast<unsigned char>(pair[1][0])) {
          mask |= ShiftMask;
          break;
        }
      }
    }
  } else if ((len == 2 || len == 3) && (p[0] == 'F' || p[0] == 'f') && is_digit(p[1]) &&
             (len == 2 || is_digit(p[2]))) {
    const int n = len == 2 ? p[1] - '0' : (p[1] - '0') * 10 + (p[2] - '0');
    if (n < 1 || n > 35) return 0;
    sym = XK_F1 + static_cast<KeySym>(n - 1);
  } else if (len == 7 && strncmpi(p, "NUMPAD", 6) == 0 && is_digit(p[6])) {
    sym = XK_KP_0 + static_cast<KeySym>(p[6] - '0');
  } else {
    for (const Named &k : NAMED)
      if (std::strlen(k.name) == len && strcmpi(p, k.name) == 0) {
        sym = shift && k.shifted ? k.shifted : k.plain;
        break;
      }
  }
  if (sym == NoSymbol) return 0;
  if (key) *key = {mask, sym};
  return 1;
}

int KEYlist_validate(const char *text) {
  if (!text) return 1;
  // Items as a tokenizer on ";" gives them: empty ones are not items.
  std::string items = text;
  std::size_t at = 0;
  while (at <= items.size()) {
    std::size_t end = items.find(';', at);
    if (end == std::string::npos) end = items.size();
    std::string item = items.substr(at, end - at);
    if (!item.empty() && strcmpi(item.c_str(), "ALL") != 0 && !KEYparse_item(item.c_str(), nullptr)) return 0;
    at = end + 1;
  }
  return 1;
}
