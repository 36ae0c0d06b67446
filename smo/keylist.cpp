// Key lists: an item is "ALL" or any number of the prefixes "SHIFT-",
// "CONTROL-" and "ALT-" followed by a key name, all read without regard to
// case. Names are told apart by their length first.
#include "smo/keylist.h"

#include <X11/keysym.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/cvstr.h"

namespace {

// Unshifted and shifted characters of a key, in the order they are
// searched.
constexpr const char *SHIFT_PAIRS[][2] = {
    {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"}, {"5", "%"}, {"6", "^"}, {"7", "&"},
    {"8", "*"}, {"9", "("}, {"0", ")"}, {";", ":"}, {"=", "+"}, {",", "<"}, {"-", "_"},
    {".", ">"}, {"/", "?"}, {"`", "~"}, {"[", "{"}, {"\\", "|"}, {"]", "}"}, {"'", "\""},
};

// The table is read in both directions: KEYparse_item goes from name to keysym, key_name from
// `plain` back to name. A zero `shifted` means that "SHIFT-" only sets the modifier bit, while
// "SHIFT-PAUSE" also turns XK_Pause into XK_Break.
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

// Moves `p` only on a match, so the caller can try the next prefix at the same place.
bool take_prefix(const char *&p, const char *prefix) {
  std::size_t n = std::strlen(prefix);
  if (strncmpi(p, prefix, static_cast<int>(n)) != 0) return false;
  p += n;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Strips the prefixes, then chooses a reading by the length of what is left. `key` is written only
// on success and may be null for a mere check.
int KEYparse_item(const char *item, KeyListKey *key) {
  if (!item) return 0;
  const char *p = item;
  unsigned mask = 0;
  for (;;) {
    // Prefixes may come in any order or repeat, as each one only sets its bit. "SHIFT--" leaves
    // "-" as the key and becomes "_" with Shift.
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
      // The case follows the prefix, not the way the item is written: "A" gives the keysym of "a",
      // "SHIFT-a" that of "A", as X reports them.
      sym = static_cast<KeySym>(shift ? std::toupper(c) : std::tolower(c));
    } else {
      // For printable ASCII the keysym equals the character code. A character found in neither
      // column below is kept as it is.
      sym = c;
      for (const auto &pair : SHIFT_PAIRS) {
        if (c == static_cast<unsigned char>(pair[0][0])) {
          if (shift) sym = static_cast<unsigned char>(pair[1][0]);
          break;
        }
        if (c == static_cast<unsigned char>(pair[1][0])) {
          // A shifted character implies Shift, so "!" and "SHIFT-1" give the same mask and keysym.
          mask |= ShiftMask;
          break;
        }
      }
    }
  } else if ((len == 2 || len == 3) && (p[0] == 'F' || p[0] == 'f') && is_digit(p[1]) &&
             (len == 2 || is_digit(p[2]))) {
    // "F12" gives 1 * 10 + 2 = 12 and so XK_F1 + 11; "F0" and "F36" fall outside the range of
    // keysyms and are refused.
    const int n = len == 2 ? p[1] - '0' : (p[1] - '0') * 10 + (p[2] - '0');
    if (n < 1 || n > 35) return 0;
    sym = XK_F1 + static_cast<KeySym>(n - 1);
  } else if (len == 7 && strncmpi(p, "NUMPAD", 6) == 0 && is_digit(p[6])) {
    // Kept as the raw keypad keysym. keypad_meaning maps all ten digits elsewhere, so such an item
    // matches only when KEYkey_match skips that mapping.
    sym = XK_KP_0 + static_cast<KeySym>(p[6] - '0');
  } else {
    for (const Named &k : NAMED)
      if (std::strlen(k.name) == len && strcmpi(p, k.name) == 0) {
        sym = shift && k.shifted ? k.shifted : k.plain;
        break;
      }
  }
  // Unknown names end here, and so does a bare "SHIFT-", whose rest is empty.
  if (sym == NoSymbol) return 0;
  if (key) *key = {mask, sym};
  return 1;
}

// Splits the text as KEYlist_parse does but stores nothing, and one bad item fails the whole text
// instead of being dropped.
int KEYlist_validate(const char *text) {
  if (!text) return 1;
  // Items as a tokenizer on ";" gives them: empty ones are not items.
  std::string items = text;
  std::size_t at = 0;
  // The `<=` allows a last round on an empty rest: "A;" gives "A", then an empty item that is
  // skipped, then `at` is 3 and the loop ends.
  while (at <= items.size()) {
    std::size_t end = items.find(';', at);
    if (end == std::string::npos) end = items.size();
    std::string item = items.substr(at, end - at);
    if (!item.empty() && strcmpi(item.c_str(), "ALL") != 0 && !KEYparse_item(item.c_str(), nullptr)) return 0;
    at = end + 1;
  }
  return 1;
}

// ---- The parsed list and matching --------------------------------------------

namespace {

// Shared by the whole program and written only by KEYlist_parse. `owner` is a borrowed pointer, so
// the list has to be cleared before that object goes away.
struct ParsedList {
  SmoObject *owner = nullptr;
  bool all = false;
  std::vector<KeyListKey> keys;
} parsed;

// Other state bits, such as Lock, are cut off before the masks are compared for equality.
constexpr unsigned kModifiers = ShiftMask | ControlMask | Mod1Mask;

// Keypad keys, and the right-hand keypad's function keys, stand for the
// keys printed on them.
KeySym keypad_meaning(KeySym k) {
  // Digit and function keysyms of one keypad key lead to the same target, so an item "HOME"
  // catches that key with Num Lock on or off.
  static const struct {
    KeySym from, to;
  } kMap[] = {
      {XK_KP_Enter, XK_Return}, {XK_KP_Home, XK_Home},     {XK_KP_7, XK_Home},     {XK_KP_Left, XK_Left},
      {XK_KP_4, XK_Left},       {XK_KP_Up, XK_Up},         {XK_KP_8, XK_Up},       {XK_KP_Right, XK_Right},
      {XK_KP_6, XK_Right},      {XK_KP_Down, XK_Down},     {XK_KP_2, XK_Down},     {XK_KP_Prior, XK_Prior},
      {XK_KP_9, XK_Prior},      {XK_KP_Next, XK_Next},     {XK_KP_3, XK_Next},     {XK_KP_End, XK_End},
      {XK_KP_1, XK_End},        {XK_KP_Insert, XK_Insert}, {XK_KP_0, XK_Insert},   {XK_KP_Delete, XK_Delete},
      {XK_KP_Decimal, XK_Delete}, {XK_KP_5, XK_Clear},     {XK_F27, XK_Home},      {XK_F28, XK_Up},
      {XK_F29, XK_Prior},       {XK_F30, XK_Left},         {XK_F31, XK_Clear},     {XK_F32, XK_Right},
      {XK_F33, XK_End},         {XK_F34, XK_Down},         {XK_F35, XK_Next},
  };
  for (const auto &m : kMap)
    if (m.from == k) return m.to;
  return k;
}

bool shifted_character(KeySym k) {
  for (const auto &pair : SHIFT_PAIRS)
    if (k == static_cast<unsigned char>(pair[1][0])) return true;
  return false;
}

// The name of a key without its prefixes; empty for a key without one.
std::string key_name(KeySym k) {
  // The search below looks at `plain` only, so the two keysyms from the `shifted` column are named
  // first.
  if (k == XK_Break) return "PAUSE";
  if (k == XK_Sys_Req) return "SNAPSHOT";
  for (const Named &n : NAMED)
    if (n.plain == k) return n.name;
  if (k >= XK_KP_0 && k <= XK_KP_9) return "NUMPAD" + std::to_string(k - XK_KP_0);
  if (k >= XK_F1 && k <= XK_F35) return 'F' + std::to_string(k - XK_F1 + 1);
  // KEYparse_item yields none of these keysyms, so they are named only when "ALL" made the match.
  switch (k) {
    case XK_KP_Multiply: return "*";
    case XK_KP_Add: return "+";
    case XK_KP_Subtract: return "-";
    case XK_KP_Divide: return "/";
    default: break;
  }
  // The limit to ASCII comes first because isalpha is defined only for unsigned char values and
  // EOF.
  if (k < 0x80 && std::isalpha(static_cast<int>(k))) return std::string(1, static_cast<char>(std::toupper(static_cast<int>(k))));
  for (const auto &pair : SHIFT_PAIRS)
    if (k == static_cast<unsigned char>(pair[0][0]) || k == static_cast<unsigned char>(pair[1][0]))
      return std::string(1, static_cast<char>(k));
  return "";
}

}  // namespace

// Replaces the former list instead of adding to it; the owner is set even when the text is null or
// holds no valid item.
void KEYlist_parse(SmoObject *owner, const char *text) {
  parsed.owner = owner;
  parsed.all = false;
  parsed.keys.clear();
  if (!text) return;
  std::string items = text;
  parsed.keys.reserve(static_cast<std::size_t>(std::count(items.begin(), items.end(), ';')) + 1);
  std::size_t at = 0;
  while (at <= items.size()) {
    std::size_t end = items.find(';', at);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(at, end - at);
    KeyListKey key{};
    if (!item.empty() && strcmpi(item.c_str(), "ALL") == 0)
      parsed.all = true;
    else if (!item.empty() && KEYparse_item(item.c_str(), &key))
      parsed.keys.push_back(key);
    at = end + 1;
  }
}

SmoObject *KEYget_object() { return parsed.owner; }

char *KEYkey_match(unsigned state, KeySym keysym) {
  const unsigned mask = state & kModifiers;
  // Bit 0x40 (Mod4 on this server) skips the keypad mapping; the event then
  // keeps the keysym its key produced, so a keypad key held with Mod4
  // matches "NUMPAD7" rather than being lost.
  const KeySym k = (state & Mod4Mask) ? keysym : keypad_meaning(keysym);
  bool match = parsed.all;
  // The masks must be equal, not merely overlap: an item "A" does not match while Control is down.
  for (std::size_t i = 0; !match && i < parsed.keys.size(); ++i)
    match = parsed.keys[i].mask == mask && parsed.keys[i].keysym == k;
  if (!match) return nullptr;
  // Prefixes come out in a fixed order, whatever the list says: "CONTROL-ALT-DEL" is reported as
  // "ALT-CONTROL-DEL". A character such as "!" goes without "SHIFT-" because it already implies
  // it.
  std::string name;
  if (mask & Mod1Mask) name += "ALT-";
  if ((mask & ShiftMask) && !shifted_character(k)) name += "SHIFT-";
  if (mask & ControlMask) name += "CONTROL-";
  // A key without a name adds nothing here, so under "ALL" the result can be an empty text, which
  // is still a match and not null.
  name += key_name(k);
  return strdup(name.c_str());
}

char *KEYevent_match(XKeyEvent *event) {
  if (!event) return nullptr;
  char buffer[16];
  KeySym keysym = NoSymbol;
  // The lookup applies Shift, so Shift with "1" arrives as "!", the form KEYparse_item stores. The
  // buffer is only there for the call to fill.
  XLookupString(event, buffer, sizeof buffer, &keysym, nullptr);
  return KEYkey_match(event->state, keysym);
}
