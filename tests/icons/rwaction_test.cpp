// Key names both ways, and the geometry and options rules of the window
// icons, without a display.
#include <gtest/gtest.h>

#include <string>

#include "icons/runwin.h"
#include "icons/rwaction.h"

namespace {

// The characters are copied into the returned std::string while buf is still alive, so callers
// never hold a pointer into this stack frame.
std::string name_of(KeySym k) {
  char buf[KEY_NAME_SIZE];
  return RUNvirt_to_str(k, buf);
}

// k starts at 0, which no caller expects back, so a match shows that the call wrote the keysym
// itself. Pass rc only where the status matters.
KeySym sym_of(const char *name, int *rc = nullptr) {
  KeySym k = 0;
  int r = RUNstr_to_virt(name, &k);
  if (rc) *rc = r;
  return k;
}

// Every row of the table: the keysym, the name it gets, and every name
// that gives it back (null when the name gives another keysym).
struct KeyRow {
  KeySym keysym;
  const char *name;
  // A row with a single name leaves the second slot null through aggregate initialization, and the
  // loop skips nulls. The row for 0xFFE2 has no names at all: it reads as "SHIFT", but "SHIFT"
  // gives back 0xFFE1, so only the first direction can be checked for it.
  const char *accepted[2];
};
// Mixed spellings such as "hElP" and "pf4" check that case is ignored. Numbered families are
// sampled at their ends (PF1 and PF4, KP_0 and KP_9, F1 and F20), where an offset error would
// show.
const KeyRow rows[] = {
    {0xFF08, "BS", {"BS", "backspace"}},     {0xFF09, "TAB", {"Tab"}},
    {0xFF0D, "RETURN", {"RETURN"}},          {0xFF50, "HOME", {"home"}},
    {0xFF51, "LEFT", {"LEFT", "Left_Arrow"}}, {0xFF52, "UP", {"UP", "UP_ARROW"}},
    {0xFF53, "RIGHT", {"RIGHT", "RIGHT_ARROW"}}, {0xFF54, "DOWN", {"DOWN", "DOWN_ARROW"}},
    {0xFF55, "PRIOR", {"PRIOR", "Previous"}}, {0xFF56, "NEXT", {"NEXT"}},
    {0xFF57, "END", {"END"}},                {0xFF60, "SELECT", {"SELECT"}},
    {0xFF63, "INS", {"INS", "INSERT"}},      {0xFF67, "DO", {"DO"}},
    {0xFF68, "FIND", {"FIND"}},              {0xFF6A, "HELP", {"Help", "hElP"}},
    {0xFF8D, "KP_ENTER", {"KP_ENTER"}},      {0xFF91, "PF1", {"PF1"}},
    {0xFF94, "PF4", {"pf4"}},                {0xFFAC, "KP_,", {"KP_,"}},
    {0xFFAD, "KP_-", {"KP_-"}},              {0xFFAE, "KP_DECIMAL", {"kp_decimal"}},
    {0xFFB0, "KP_0", {"KP_0"}},              {0xFFB9, "KP_9", {"KP_9"}},
    {0xFFBE, "F1", {"F1"}},                  {0xFFC7, "F10", {"f10"}},
    {0xFFD1, "F20", {"F20"}},                {0xFFE1, "SHIFT", {"SHIFT"}},
    {0xFFE2, "SHIFT", {nullptr}},            {0xFFE3, "CONTROL", {"control"}},
    {0xFFE4, "CONTROL", {nullptr}},          {0xFFE5, "CAPS_LOCK", {"CAPS_LOCK"}},
    {0xFFE9, "COMPOSE", {"COMPOSE"}},        {0xFFFF, "DEL", {"DEL", "Delete"}},
};

TEST(KeyNames, EveryRowBothWays) {
  for (const KeyRow &r : rows) {
    EXPECT_EQ(name_of(r.keysym), r.name) << std::hex << r.keysym;
    for (const char *a : r.accepted) {
      if (!a) continue;
      // Preset to a failing value, so the 0 expected below must come from the call.
      int rc = -1;
      EXPECT_EQ(sym_of(a, &rc), r.keysym) << a;
      EXPECT_EQ(rc, 0) << a;
    }
  }
}

// A keysym without a row becomes one character made of its low 8 bits: 0xFF0A & 0xFF is 0x0A.
TEST(KeyNames, OtherKeysAreTheirLowByte) {
  EXPECT_EQ(name_of('a'), "a");
  EXPECT_EQ(name_of('Z'), "Z");
  EXPECT_EQ(name_of(XK_eacute), "\xe9");
  EXPECT_EQ(name_of(0xFF0A), "\x0a");   // Linefeed: in no row
}

TEST(KeyNames, UnknownNamesGiveNoKey) {
  // Numbers just outside a family (F0, F21, PF5, KP_10), a leading zero and a bare prefix are all
  // refused. "a" is refused too, although name_of('a') gives "a", so ordinary characters do not
  // survive the round trip.
  for (const char *n : {"", "a", "F21", "F0", "PF5", "KP_10", "F01", "SHIFT-A", "LEFTARROW", "KP_"}) {
    int rc = 0;
    EXPECT_EQ(sym_of(n, &rc), 0xFFFFFFu) << n;
    EXPECT_NE(rc, 0) << n;
  }
  // A null name must fail like an unknown one and still store 0xFFFFFF; the 0 set here shows that
  // the store happened.
  KeySym k = 0;
  EXPECT_NE(RUNstr_to_virt(nullptr, &k), 0);
  EXPECT_EQ(k, 0xFFFFFFu);
}

// Each axis is judged alone. A size under 20 or over the display becomes the full display size,
// and a position whose far edge passes the display becomes 0: 1260 + 20 = 1280 stays, 1261 + 20 =
// 1281 does not. Centring ignores the given position: (1280 - 640) / 2 = 320 and (1024 - 480) / 2
// = 272.
TEST(WindowGeometry, FittedToTheDisplay) {
  struct Case {
    int x, y, w, h;
    bool centre;
    RwGeometry want;
  } cases[] = {
      {100, 50, 300, 200, false, {100, 50, 300, 200}},
      {-5, -5, 10, 10, false, {0, 0, 1280, 1024}},   // negatives wrap to large values
      {1260, 1004, 20, 20, false, {1260, 1004, 20, 20}},
      {1261, 1005, 20, 20, false, {0, 0, 20, 20}},
      {0, 0, 19, 1025, false, {0, 0, 1280, 1024}},
      {0, 0, 2000, 20, false, {0, 0, 1280, 20}},
      {5, 5, 640, 480, true, {320, 272, 640, 480}},
      {0, 0, 0, 0, true, {0, 0, 1280, 1024}},
      {0, 0, 641, 481, true, {319, 271, 641, 481}},   // halves toward zero
  };
  for (const Case &c : cases) {
    // The cast to 16 bits turns -5 into 65531, far past the right edge, which is why that case
    // ends at position 0.
    RwGeometry g = RWfit_geometry(static_cast<std::uint16_t>(c.x), static_cast<std::uint16_t>(c.y),
                                  static_cast<std::uint16_t>(c.w), static_cast<std::uint16_t>(c.h), 1280, 1024,
                                  c.centre);
    EXPECT_EQ(g.x, c.want.x) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(g.y, c.want.y) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(g.width, c.want.width) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(g.height, c.want.height) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

// Words may be split by commas or spaces. A "no-" form must not set the flag of the word inside
// it: "no-resize" leaves resize false.
TEST(WindowOptions, WordsAnywhereInAnyCase) {
  struct Case {
    const char *text;
    RwOptions want;   // resize, scrollbar, modal, no_close, no_minimize, no_maximize
  } cases[] = {
      {"", {false, false, false, false, false, false}},
      {"Resize,No-Close", {true, false, false, true, false, false}},
      {"no-resize", {false, false, false, false, false, false}},
      {"YES", {true, false, false, false, false, false}},
      {"yes please", {false, false, false, false, false, false}},   // "yes" counts only as the whole text
      {"scrollbar modal", {false, true, true, false, false, false}},
      {"no-scrollbar,no-modal", {false, false, false, false, false, false}},
      {"NO-MINIMIZE no-maximize", {false, false, false, false, true, true}},
  };
  for (const Case &c : cases) {
    RwOptions o = RWparse_options(c.text);
    EXPECT_EQ(o.resize, c.want.resize) << c.text;
    EXPECT_EQ(o.scrollbar, c.want.scrollbar) << c.text;
    EXPECT_EQ(o.modal, c.want.modal) << c.text;
    EXPECT_EQ(o.no_close, c.want.no_close) << c.text;
    EXPECT_EQ(o.no_minimize, c.want.no_minimize) << c.text;
    EXPECT_EQ(o.no_maximize, c.want.no_maximize) << c.text;
  }
}

}  // namespace
