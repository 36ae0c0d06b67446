// Input masks on a headless control of the test's own: a plain text with a
// caret, a selection and insert mode, answering the messages the mask
// formatter sends. Pictures, styles, typed characters, keys and the events
// and bells of full fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/inputmask.h"

namespace {

// ---- the headless control

std::string text_of(const WyseEdit *ed) { return ed->text.data ? std::string(ed->text.data, ed->text.used) : ""; }
// The buffer holds one byte more than `used`, for the closing 0, and `capacity` counts that byte.
// The caret and selection stay as they are, so a caller that shortens or replaces the text sets
// them itself.
void set_text(WyseEdit *ed, const std::string &s) {
  ed->text.data = static_cast<char *>(std::realloc(ed->text.data, s.size() + 1));
  std::memcpy(ed->text.data, s.c_str(), s.size() + 1);
  ed->text.used = static_cast<unsigned>(s.size());
  ed->text.capacity = static_cast<unsigned>(s.size() + 1);
}

int alignment = -1, redraws = 0;

// Stands in for the control's message procedure. It edits a copy of the text, `t`, and stores it
// with set_text where the message changes it. A sel_start of 0xFFFF means no selection.
long headless(WyseEdit *ed, unsigned msg, unsigned w, long l) {
  std::string t = text_of(ed);
  bool sel = ed->sel_start != 0xFFFF && ed->sel_start != ed->sel_end;
  // Cuts the selection out of the copy only; the caller must still store `t`. The caret goes to
  // where the selection began.
  auto del_sel = [&] {
    t.erase(ed->sel_start, ed->sel_end - ed->sel_start);
    ed->caret = ed->sel_start;
    ed->sel_start = ed->sel_end = 0xFFFF;
  };
  switch (msg) {
    case WYSE_SET_TEXT:
      // A new text puts the caret at its end.
      set_text(ed, std::string(reinterpret_cast<const char *>(l), w));
      ed->caret = static_cast<unsigned short>(w);
      ed->sel_start = ed->sel_end = 0xFFFF;
      return 1;
    case WYSE_CHAR:
      if (sel) del_sel();
      // Bit 0 of flags is insert mode. At the end of the text there is nothing to overwrite, so
      // the character is appended in either mode.
      if ((ed->flags & 1) || ed->caret >= t.size())
        t.insert(ed->caret, 1, static_cast<char>(w));
      else
        t[ed->caret] = static_cast<char>(w);
      ++ed->caret;
      set_text(ed, t);
      return 1;
    case WYSE_SET_ALIGN:
      alignment = static_cast<int>(l);
      return 1;
    case WYSE_SET_SELECTION: {
      // The range is packed into `l`, start in the low 16 bits and end in the high ones, and the
      // end is cut to the text: 0x00050002 on a text of three characters selects from 2 to 3. An
      // empty range drops the selection and leaves the caret alone.
      unsigned s = static_cast<unsigned>(l) & 0xFFFF, e = (static_cast<unsigned>(l) >> 16) & 0xFFFF;
      e = std::min<unsigned>(e, static_cast<unsigned>(t.size()));
      if (s < e) {
        ed->sel_start = static_cast<unsigned short>(s);
        ed->sel_end = static_cast<unsigned short>(e);
        ed->caret = static_cast<unsigned short>(e);
      } else {
        ed->sel_start = ed->sel_end = 0xFFFF;
      }
      return 1;
    }
    // Answers with the length left, 0 for a text already empty. Without a selection the character
    // at the caret goes; at the end of the text nothing does.
    case WYSE_DELETE:
      if (t.empty()) return 0;
      if (sel)
        del_sel();
      else if (ed->caret < t.size())
        t.erase(ed->caret, 1);
      set_text(ed, t);
      return static_cast<long>(t.size());
    case WYSE_SET_CARET:
      ed->caret = static_cast<unsigned short>(std::min<long>(l & 0xFFFF, static_cast<long>(t.size())));
      ed->sel_start = ed->sel_end = 0xFFFF;
      return 1;
    case WYSE_INSERT_MODE:
      // A `w` of 0xFFFF only asks for the mode; any other value sets it first.
      if (w != 0xFFFF) ed->flags = static_cast<unsigned short>(w ? ed->flags | 1 : ed->flags & ~1);
      return ed->flags & 1;
    case WYSE_GET_SELECTION: {
      // Without a selection the whole text is given. `w` is the size of the buffer at `l`, so at
      // most w - 1 characters arrive there.
      std::string s = sel ? t.substr(ed->sel_start, ed->sel_end - ed->sel_start) : t;
      std::snprintf(reinterpret_cast<char *>(l), w, "%s", s.c_str());
      return w;
    }
    case WYSE_REDRAW:
      ++redraws;
      return 1;
  }
  return 1;
}

// The four numbers of one call to the host's event hook, in the order they came; the tests tell
// events apart by `a`.
struct Event {
  int a, pa, b, pb;
};
std::vector<Event> events;
int beeps = 0;
void on_event(SmoObject *, int a, int pa, int b, int pb) { events.push_back({a, pa, b, pb}); }
void on_beep() { ++beeps; }

// Holds one control, zeroed anew for each test, and the helpers that drive it. SetUp puts the
// headless procedure and the recording hooks into the library's globals, and TearDown puts the
// library's own procedure back, so that no later test sends to this control.
class Mask : public ::testing::Test {
 protected:
  WyseEdit ed{};
  void SetUp() override {
    WyseMessageProc = headless;
    smotx_host = {on_event, on_beep};
    events.clear();
    beeps = 0;
    // As a new control starts.
    ed.fmt.behaviour = 0x80000000u | WYSE_B_ENTER_EVENT | WYSE_B_FULL_BEEP | 0x01000000u | WYSE_B_PLACEHOLDER |
                       0x00001000u | WYSE_B_RUNTIME;
    ed.fmt.case_mode = SMOTX_CASE_NONE;
    // Bit 0 is set, so the control starts in insert mode.
    ed.flags = 0x0203;
    ed.sel_start = ed.sel_end = 0xFFFF;
    ed.currency = '$';
    ed.decimal = '.';
    ed.thousands = ',';
    ed.false_char = 'F';
    ed.true_char = 'T';
    set_text(&ed, "");
  }
  void TearDown() override {
    std::free(ed.mask);
    std::free(ed.scratch);
    std::free(ed.text.data);
    WyseMessageProc = WysEditProc;
    smotx_host = {nullptr, nullptr};
  }
  // The input style as the behaviour properties set it.
  void style(int s, int decimals = 0, int max_length = 0) {
    ed.fmt.input_style = static_cast<unsigned short>(s);
    ed.fmt.decimals = static_cast<unsigned short>(decimals);
    ed.fmt.max_length = static_cast<unsigned short>(max_length);
    // The numeric styles in this range are built by SmoTx_ResetInputMask, which gets nothing but
    // the control; the style, decimals and length must therefore be stored in it first. A failed
    // ASSERT leaves only this helper, and the test goes on.
    if (s >= SMOTX_CURRENCY && s <= SMOTX_FIXED)
      ASSERT_EQ(SmoTx_ResetInputMask(&ed), 1);
    else
      SmoTx_SetInputFormat(&ed, s, 1);
  }
  void picture(const char *p) {
    ed.fmt.input_style = SMOTX_PICTURE;
    ASSERT_EQ(SmoTx_SetInputMask(&ed, p, 1), 1);
    SmoTx_SetInputFormat(&ed, SMOTX_PICTURE, 1);
  }
  // Goes through the mask formatter, not straight to the control. The cast keeps characters above
  // 127 from turning negative.
  void type(const std::string &s) {
    for (char c : s) SmoTx_FormatChar(&ed, static_cast<unsigned char>(c), nullptr);
  }
  std::string text() const { return text_of(&ed); }
  void set_caret(int p) { WyseSend(&ed, WYSE_SET_CARET, 0, p); }
  void set_caret_start() { set_caret(0); }
};

TEST_F(Mask, TelephonePictureAndFullField) {
  picture("(999) 999-9999");
  EXPECT_EQ(ed.fmt.mask_positions, 14);
  // Fourteen positions and a closing 0 word, two bytes each: 15 * 2 = 30.
  EXPECT_EQ(ed.fmt.mask_bytes, 30);
  int literals = 0;
  // Counts the positions whose character is not a 9: the two brackets, the space and the dash.
  for (int p = 0; p < 14; ++p) literals += !std::strchr("9", ed.mask[p] & 0xff);
  EXPECT_EQ(literals, 4);
  for (int p = 0; p < 14; ++p) EXPECT_EQ(ed.mask[p] & SMOTX_LITERAL, 0) << p;   // no backslash anywhere
  EXPECT_EQ(text(), "(___) ___-____");
  EXPECT_EQ(alignment, 0);
  set_caret_start();
  // Nine digits leave one of the ten places open, so no event may come yet; the caret passes over
  // the brackets, space and dash by itself.
  type("555123456");
  EXPECT_TRUE(events.empty());
  type("7");
  EXPECT_EQ(text(), "(555) 123-4567");
  ASSERT_EQ(events.size(), 1u);   // complete: the Enter event
  EXPECT_EQ(events[0].a, 8003);
  EXPECT_EQ(events[0].pb, 4);
  // One more: the field is full (bell; the full event only when asked).
  type("8");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(events.size(), 1u);
  ed.fmt.behaviour |= WYSE_B_FULL_EVENT;
  type("8");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].a, 8023);
  EXPECT_EQ(text(), "(555) 123-4567");
  // A refused character rings the bell and changes nothing.
  set_caret_start();
  type("x");
  EXPECT_EQ(text(), "(555) 123-4567");
}

TEST_F(Mask, PictureTexts) {
  struct Case {
    const char *picture, *display, *mask_text, *picture_again;
    int ends_in_backslash;
  } cases[] = {
      {"\\9-99", "9-__", "9-99", "\\9-99", 0},
      {"AX!", "___", "AX!", "AX!", 0},
      {"99\\", "__", "99", "99", 1},
  };
  // Each picture is turned into words once, and the words back into three texts: the empty field,
  // the mask text without backslashes, and the picture again. In "\9-99" the first 9 is a literal
  // and shows as itself, giving "9-__". A lone backslash at the end is reported by the result 1
  // and dropped.
  for (const Case &c : cases) {
    ed.fmt.input_style = SMOTX_PICTURE;
    unsigned short words[16] = {};
    EXPECT_EQ(SmoTx_DisplayToPicture(&ed, c.picture, words), c.ends_in_backslash) << c.picture;
    char out[40];
    SmoTx_PictureToDisplay(&ed, words, out, 1);
    EXPECT_STREQ(out, c.display);
    SmoTx_PictureToMask(nullptr, words, out);
    EXPECT_STREQ(out, c.mask_text);
    SmoTx_PictureToDisplay(&ed, words, out, 0);
    EXPECT_STREQ(out, c.picture_again);
  }
  for (int c : {'9', 'a', 'x', 'D', 'm', 'y', 'B', '!', '0'}) EXPECT_EQ(SmoTx_IsCharReserved(c), 1) << c;
  // These are the control's own currency, decimal, thousands and logical characters from SetUp;
  // they are ordinary characters in a picture.
  for (int c : {'$', '.', ',', 'F', 'T'}) EXPECT_EQ(SmoTx_IsCharReserved(c), 0) << c;
}

TEST_F(Mask, LogicalTakesOneTrueOrFalseCharacter) {
  style(SMOTX_LOGICAL);
  EXPECT_EQ(ed.fmt.max_length, 1);
  type("x");
  EXPECT_EQ(text(), "");
  EXPECT_EQ(beeps, 1);
  // A small letter is accepted and stored as the control's true_char, "T".
  type("t");
  EXPECT_EQ(text(), "T");
  type("F");
  EXPECT_EQ(text(), "T");   // full
  EXPECT_EQ(beeps, 2);
}

TEST_F(Mask, NumericSigns) {
  style(SMOTX_NUMERIC);
  EXPECT_EQ(alignment, 2);
  type("-12");
  // The second sign is refused with a bell, as the text has one already; below, the second decimal
  // point and the letter ring the other two.
  type("-");
  EXPECT_EQ(text(), "-12");
  EXPECT_EQ(beeps, 1);
  type(".5.");
  EXPECT_EQ(text(), "-12.5");
  EXPECT_EQ(beeps, 2);
  type("a");
  EXPECT_EQ(beeps, 3);
  // In a text without a sign, a sign typed at the start is taken.
  set_text(&ed, "12");
  // set_text goes past the message procedure, so the caret has to be placed by hand.
  ed.caret = 0;
  type("-");
  EXPECT_EQ(text(), "-12");
}

TEST_F(Mask, FixedFieldIsACalculator) {
  // Digits enter at the right and push the others left past the point: 5, 7, 3, 9 give 0.05, 0.57,
  // 5.73, 57.39. The caret stays at 16, the end of the text, and BackSpace and Delete both take
  // the last digit off again.
  style(SMOTX_FIXED, 2);
  EXPECT_EQ(text(), "____________0.00");
  const char *steps[] = {"____________0.05", "____________0.57", "____________5.73", "___________57.39"};
  const char *digits = "5739";
  for (int i = 0; i < 4; ++i) {
    type(std::string(1, digits[i]));
    EXPECT_EQ(text(), steps[i]) << i;
    EXPECT_EQ(ed.caret, 16);
  }
  EXPECT_EQ(SmoTx_FormatKey(&ed, SMOTX_KEY_BACKSPACE), 1);
  EXPECT_EQ(text(), "____________5.73");
  SmoTx_FormatKey(&ed, SMOTX_KEY_DELETE);
  EXPECT_EQ(text(), "____________0.57");
  type("a");
  EXPECT_EQ(text(), "____________0.57");
  EXPECT_EQ(beeps, 1);
}

TEST_F(Mask, CurrencySignStaysLeftOfTheNumber) {
  style(SMOTX_CURRENCY);
  std::string t = text();
  ASSERT_EQ(t.size(), 19u);
  EXPECT_EQ(t.substr(14), "__$ 0");
  struct Step {
    char digit;
    const char *tail;
  } steps[] = {{'1', "_$ 1"}, {'2', "$ 12"}, {'3', "$ 123"}, {'4', "$ 1,234"}, {'5', "$ 12,345"}};
  for (const Step &s : steps) {
    type(std::string(1, s.digit));
    std::string now = text();
    EXPECT_EQ(now.substr(now.size() - std::strlen(s.tail)), s.tail) << s.digit;
    // The first character that is no placeholder must be the sign itself. Only the tail "_$ 1"
    // starts with a placeholder, hence the one added: 19 - 4 + 1 = 16.
    EXPECT_EQ(now.find_first_not_of('_'), now.size() - std::strlen(s.tail) + (s.tail[0] == '_'));
  }
  SmoTx_FormatKey(&ed, SMOTX_KEY_BACKSPACE);
  EXPECT_EQ(text().substr(19 - 7), "$ 1,234");
}

// The sign's moves one step at a time: a number that is only its "0" keeps
// the sign where it is; a sign whose space would stand before a separator
// goes one step more; a sign that cannot move fills the field (a second
// step that cannot be taken undoes the first); a refused character puts
// the sign back; a deleted digit takes it back to the right. "<" is
// BackSpace.
TEST_F(Mask, CurrencySignMovesStepByStep) {
  // In the second case "$ 123" fills all five places, so 4 and 5 each ring the bell. In the third,
  // "$ 1,234" would need seven places where there are six, so the 4 is refused and "_$ 123" comes
  // back.
  struct Case {
    int decimals, max_length;
    const char *keys;
    std::vector<const char *> shown;
    int beeps;
  } cases[] = {
      {2, 0, "57391a2<<",
       {"________________$ 0.05", "________________$ 0.57", "________________$ 5.73", "_______________$ 57.39",
        "______________$ 573.91", "______________$ 573.91", "____________$ 5,739.12", "______________$ 573.91",
        "_______________$ 57.39"},
       1},
      {0, 5, "12345", {"__$ 1", "_$ 12", "$ 123", "$ 123", "$ 123"}, 2},
      {0, 6, "1234<", {"___$ 1", "__$ 12", "_$ 123", "_$ 123", "__$ 12"}, 1},
      {0, 0, "0", {"________________$ 0"}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    beeps = 0;
    style(SMOTX_CURRENCY, c.decimals, c.max_length);
    std::string fresh = text();
    // Looks at the three characters before the decimals: with two decimals the point and digits
    // take three more, so it starts six from the end, otherwise three.
    EXPECT_EQ(fresh.substr(fresh.size() - 3 - (c.decimals ? c.decimals + 1 : 0), 3), "$ 0") << fresh;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      if (c.keys[i] == '<')
        SmoTx_FormatKey(&ed, SMOTX_KEY_BACKSPACE);
      else
        type(std::string(1, c.keys[i]));
      EXPECT_EQ(text(), c.shown[i]) << "after " << std::string(c.keys, i + 1);
    }
    EXPECT_EQ(beeps, c.beeps);
  }
}

TEST_F(Mask, DayAndMonthRuns) {
  struct Case {
    const char *typed, *shown;
    int beeps;
  } cases[] = {
      {"12", "__/12", 0},   // caret starts in the month run below
      {"13", "__/1_", 1},
      {"03", "__/03", 0},
      {"2", "__/__", 1},
  };
  for (const Case &c : cases) {
    beeps = 0;
    picture("DD/MM");
    // Position 3 is the first place of the month, just behind the slash.
    set_caret(3);
    // A digit is checked against what stands before it: 13 keeps the 1 and refuses the 3, and a 2
    // is refused at once, since no month starts with it. Days below follow the same pattern, 32
    // leaving "3_".
    type(c.typed);
    EXPECT_EQ(text(), c.shown) << c.typed;
    EXPECT_EQ(beeps, c.beeps) << c.typed;
  }
  struct Day {
    const char *typed, *shown;
  } days[] = {{"4", "__/__"}, {"31", "31/__"}, {"32", "3_/__"}, {"29", "29/__"}};
  for (const Day &d : days) {
    picture("DD/MM");
    set_caret_start();
    type(d.typed);
    EXPECT_EQ(text(), d.shown) << d.typed;
  }
}

TEST_F(Mask, MaximumLengthRaisesEnterThenRefuses) {
  style(SMOTX_STANDARD);
  ed.fmt.max_length = 5;
  // style() ran with a length of 0, so the format is set again for the new maximum to take effect.
  SmoTx_SetInputFormat(&ed, SMOTX_STANDARD, 1);
  EXPECT_TRUE(ed.format_flags & SMOTX_F_MAXLEN);
  type("abcd");
  EXPECT_TRUE(events.empty());
  type("e");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].a, 8003);
  type("f");
  EXPECT_EQ(text(), "abcde");
  EXPECT_EQ(beeps, 1);
  // Without the run-time bit no event at all.
  events.clear();
  ed.fmt.behaviour &= ~WYSE_B_RUNTIME;
  // One short of the maximum again, so the next character completes the field just as the "e"
  // above did.
  set_text(&ed, "abcd");
  ed.caret = 4;
  type("e");
  EXPECT_TRUE(events.empty());
}

TEST_F(Mask, CaseStyleAfterNumericKeepsItsFlagsButNotItsValidator) {
  style(SMOTX_NUMERIC);
  // The flags of both styles add up, but the numeric validator is gone, so a letter is taken and
  // turned into a capital.
  SmoTx_SetInputFormat(&ed, SMOTX_CASE_UPPER, 1);
  EXPECT_TRUE(ed.format_flags & SMOTX_F_NUMERIC);
  EXPECT_TRUE(ed.format_flags & SMOTX_F_UPPER);
  EXPECT_EQ(ed.validator, nullptr);
  type("a");
  EXPECT_EQ(text(), "A");
  SmoTx_SetInputFormat(&ed, 12, 1);   // unknown: nothing changes
  EXPECT_TRUE(ed.format_flags & SMOTX_F_UPPER);
}

TEST_F(Mask, KeysTheMaskDoesNotTake) {
  EXPECT_EQ(SmoTx_FormatKey(&ed, SMOTX_KEY_DELETE), 0);   // no mask
  picture("99-99");
  // A result of 0 means the mask leaves the key to the control.
  for (int k : {SMOTX_KEY_INSERT, SMOTX_KEY_SHIFT_L, SMOTX_KEY_CONTROL_L}) EXPECT_EQ(SmoTx_FormatKey(&ed, k), 0);
  set_caret(0);
  EXPECT_EQ(SmoTx_FormatKey(&ed, SMOTX_KEY_RIGHT), 1);
  EXPECT_EQ(ed.caret, 1);
  SmoTx_FormatKey(&ed, SMOTX_KEY_RIGHT);
  EXPECT_EQ(ed.caret, 3);   // over the literal
  type("12");
  EXPECT_EQ(text(), "__-12");
  // The digit's place turns back into a placeholder; the places of a picture do not close up.
  SmoTx_FormatKey(&ed, SMOTX_KEY_BACKSPACE);
  EXPECT_EQ(text(), "__-1_");
  EXPECT_EQ(SmoTx_FormatChar(&ed, SMOTX_KEY_BACKSPACE, nullptr), 1);   // absorbed
  EXPECT_EQ(text(), "__-1_");
}

TEST_F(Mask, ResetRebuildsLongPictures) {
  // An escaped picture text far longer than 51 characters.
  std::string p;
  // Forty times three characters make a text of 120, but only 80 positions, since a backslash
  // takes no position of its own.
  for (int i = 0; i < 40; ++i) p += "\\A9";
  picture(p.c_str());
  ASSERT_EQ(ed.fmt.mask_positions, 80);
  // Position 0 is the literal A; the first place to type in is 1.
  set_caret(1);
  type("5");
  ASSERT_EQ(SmoTx_ResetInputMask(&ed), 1);
  EXPECT_EQ(ed.fmt.mask_positions, 80);
  EXPECT_EQ(ed.mask[0], 'A' | SMOTX_LITERAL);
  // The rebuilt field is empty: the 5 typed above is gone.
  EXPECT_EQ(text().substr(0, 4), "A_A_");
}

TEST_F(Mask, SetMaskThatCannotBeAllocatedKeepsTheOldMaskAndText) {
  picture("99");
  set_caret_start();
  type("4");
  unsigned short *old = ed.mask;
  // With its closing 0 word the mask would take 40001 * 2 = 80002 bytes, more than the 65535 that
  // 16 bits can count.
  std::string huge(40000, '9');   // beyond the 16-bit allocator
  EXPECT_EQ(SmoTx_SetInputMask(&ed, huge.c_str(), 1), 0);
  EXPECT_EQ(ed.mask, old);
  EXPECT_EQ(ed.fmt.mask_positions, 2);
  EXPECT_EQ(text(), "4_");
}

TEST_F(Mask, ClearAndRestore) {
  picture("9-9");
  unsigned short stored[4] = {'9', '-', '9', 0};
  SmoTx_ClearMask(&ed);
  EXPECT_EQ(ed.mask, nullptr);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(ed.format_flags & 0xFFF, 0u);
  unsigned short out[5] = {};
  // The size is given in words, the closing 0 included: four words make three positions and 8
  // bytes.
  EXPECT_EQ(SmoTx_RestoreInputMask(&ed, stored, 4, out), 1);
  EXPECT_EQ(ed.fmt.mask_positions, 3);
  EXPECT_EQ(ed.fmt.mask_bytes, 8);
  EXPECT_EQ(out[1], '-');
  EXPECT_EQ(ed.flags & 1, 0);   // overwrite mode
}

TEST_F(Mask, RestoreStopsAtTheStoredSize) {
  // A page file's mask without its 0 word, followed by bytes that are not
  // the mask's.
  unsigned short stored[5] = {'9', '-', '9', 'X', 'Y'};
  // Filled with a pattern so that the 0 checked in out[3] can only come from the restore itself.
  unsigned short out[4] = {0x5555, 0x5555, 0x5555, 0x5555};
  EXPECT_EQ(SmoTx_RestoreInputMask(&ed, stored, 3, out), 1);
  EXPECT_EQ(ed.fmt.mask_positions, 3);
  EXPECT_EQ(out[2], '9');
  EXPECT_EQ(out[3], 0);
}

}  // namespace
