// The behaviour properties of rich-text objects on their controls, content
// set-up from stored bytes and files, and the rich-text file writers; real
// object records of the built class table, a control on the fake host.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "smo/propif.h"
#include "smo/smoobj.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/rtfwriter.h"
#include "tests/support/testkit.h"
#include "tests/text/richkit.h"
#include "text/inputmask.h"
#include "text/wyseprop.h"

namespace {

// Gives the tests below a directory of their own and its path as a string. The order of the two
// members matters: members are initialised in the order they are declared, and path is read from
// dir.
struct TempDir {
  testkit::TempDir dir;  // under $TMPDIR, removed with the object
  std::string path = dir.path();
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
  // file, so the bytes are on disk before the path is returned. Binary mode keeps line ends as
  // given.
  std::string write(const std::string &name, const std::string &bytes) const {
    std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A rich-text object of the built class table with a headless control.
class RichObject : public ::testing::Test {
 protected:
  // Null until make() runs. TearDown() takes null to mean that there is nothing to free.
  SmoObject *obj = nullptr;
  WyseEdit *ed = nullptr;

  void SetUp() override { ASSERT_TRUE(smokit::load_built()); }
  // Takes things down in the reverse order of their making: the control first, because its owner
  // pointers refer to the object, then the object, and the class registry last, because the object
  // was made from one of its entries. It does not null obj and ed, so a caller that goes on
  // afterwards must do that itself.
  void TearDown() override {
    if (obj) {
      if (ed) WyseFreeEdit(ed);
      SMOremoveObjData(obj);
      int n = 1;
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = obj;
      SMODeleteAllObjects(one, &n);
    }
    WyseResetHost();
    SMOfreeRegistry();
  }
  // The fake host goes in before the control is created. Only the first object of the returned
  // array is kept, and the array itself is freed here. No property is applied yet: a test can
  // still call set() or bytes() and then start the control with WyseMiscPropInit().
  void make(int cls) {
    richkit::install();
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
    obj = a[0];
    std::free(a);
    ed = WyseNewEdit(nullptr);
    ed->owner = ed->fmt.owner = obj;
    ed->own_window = 0;   // headless: no window to scroll or show a caret in
  }
  // Stores the value in the object without telling the control. Before WyseMiscPropInit() this
  // prepares creation; afterwards change() is needed for the control to follow.
  void set(int pos, const char *text) { SMOsetPropValue(obj, pos, text); }
  void change(int pos, const char *text) {
    set(pos, text);
    WysePropChange(ed, pos);
  }
  // Puts raw bytes straight into the value's slot, with an explicit size because they may contain
  // zeros. The slot's old pointer is overwritten, not freed, so use this on a value that holds no
  // data yet.
  void bytes(int pos, const std::string &b) {
    SmoPropValue *v = obj->values[pos];
    v->data = std::malloc(b.size());
    std::memcpy(v->data, b.data(), b.size());
    v->size = static_cast<std::uint32_t>(b.size());
  }
  std::string text() const { return richkit::text(ed); }
};

// Sets each case's properties before WyseMiscPropInit(), so what is checked is the state at
// creation, not the effect of a later change.
TEST_F(RichObject, CreationAppliesTheBehaviourProperties) {
  const struct Case {
    const char *what;
    std::vector<std::pair<int, const char *>> props;
    std::function<void(WyseEdit *)> check;
  } cases[] = {
      {"defaults", {}, [](WyseEdit *e) {
         EXPECT_TRUE(e->flags & WYSE_F_EDITABLE);
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_MULTI_LINE, WYSE_B_MULTI_LINE);
         EXPECT_EQ(e->display_flags, 1u);
         EXPECT_EQ(e->fmt.input_style, 0);
         EXPECT_EQ(e->fmt.case_mode, 9);
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_DRAG_SETTING, 0u);   // position 69 is "False"
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_PLACEHOLDER, WYSE_B_PLACEHOLDER);
         EXPECT_EQ(e->fmt.normal_cursor, -1);
       }},
      {"editable but not sensitive", {{23, "True"}, {24, "False"}},
       [](WyseEdit *e) { EXPECT_FALSE(e->flags & WYSE_F_EDITABLE); }},
      {"not editable", {{23, "False"}}, [](WyseEdit *e) { EXPECT_FALSE(e->flags & WYSE_F_EDITABLE); }},
      {"single line", {{59, "False"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_MULTI_LINE, 0u);
         EXPECT_EQ(e->display_flags, 0u);
       }},
      {"events", {{33, "True"}, {29, "True"}, {54, "True"}, {28, "On"}, {32, "True"}, {37, "True"}},
       [](WyseEdit *e) {
         // The whole mask is compared with itself, so all six bits must be set; a mere non-zero
         // check would pass with one.
         unsigned want = WYSE_B_FULL_EVENT | WYSE_B_ENTER_EVENT | WYSE_B_NO_ENTER | WYSE_B_HOT_CLICK |
                         WYSE_B_HOVER_ENTER | WYSE_B_HOVER_LEAVE;
         EXPECT_EQ(e->fmt.behaviour & want, want);
       }},
      {"format characters", {{9, "#"}, {10, ","}, {12, "."}, {13, "yes"}, {11, "no"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->currency, '#');
         EXPECT_EQ(e->decimal, ',');
         EXPECT_EQ(e->thousands, '.');
         // Only the first letter of the word counts, and it is put in upper case: "yes" gives Y
         // and "no" gives N.
         EXPECT_EQ(e->true_char, 'Y');
         EXPECT_EQ(e->false_char, 'N');
       }},
      // Digits, blanks and picture characters cannot be format characters.
      {"reserved format characters", {{9, "9"}, {10, "x"}, {12, " "}, {13, " t"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->currency, '$');
         EXPECT_EQ(e->decimal, '.');
         EXPECT_EQ(e->thousands, ',');
         EXPECT_EQ(e->true_char, 'T');
       }},
      {"placeholder off", {{7, "false"}},
       [](WyseEdit *e) { EXPECT_EQ(e->fmt.behaviour & WYSE_B_PLACEHOLDER, 0u); }},
      {"currency with decimals and a short maximum", {{53, "currency"}, {22, "2"}, {51, "4"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.input_style, SMOTX_CURRENCY);
         EXPECT_EQ(e->fmt.decimals, 2);
         // The maximum of 4 set at position 51 is widened to make room for the currency picture.
         // The text shown fills the 8 exactly: two underscores, "$ " and "0.00".
         EXPECT_EQ(e->fmt.max_length, 8);
         EXPECT_NE(e->mask, nullptr);
         EXPECT_EQ(richkit::text(e), "__$ 0.00");
       }},
      {"currency without decimals", {{53, "Currency"}, {51, "2"}},
       [](WyseEdit *e) { EXPECT_EQ(e->fmt.max_length, 5); }},
      {"logical", {{53, "LOGICAL"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.input_style, SMOTX_LOGICAL);
         EXPECT_EQ(e->fmt.max_length, 1);
       }},
      {"unknown style", {{53, "Roman"}}, [](WyseEdit *e) { EXPECT_EQ(e->fmt.input_style, 0); }},
      {"hot colour", {{48, "red"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_HOT_COLOR, WYSE_B_HOT_COLOR);
         // The row is used as an index just below, so a bad one must stop the check here. A failed
         // ASSERT leaves only this lambda, and the loop still cleans up.
         ASSERT_GE(e->fmt.hot_color, 1);
         EXPECT_EQ(WyseColorRows(&e->colors)[e->fmt.hot_color].color.red, 65535);
         EXPECT_EQ(WyseColorRows(&e->colors)[e->fmt.hot_color].transparent, 0);
       }},
      {"hot word application", {{3, "app.qd"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_HOT_APP, WYSE_B_HOT_APP);
       }},
      {"drag", {{69, "True"}}, [](WyseEdit *e) {
         EXPECT_EQ(e->fmt.behaviour & WYSE_B_DRAG_SETTING, WYSE_B_DRAG_SETTING);
         EXPECT_TRUE(e->flags & WYSE_F_DRAG_OK);
       }},
      {"upper case", {{68, "uPPERcASE"}}, [](WyseEdit *e) { EXPECT_EQ(e->fmt.case_mode, 10); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    make(SMO_CLASS_LIVETEXT);
    for (const auto &[pos, value] : c.props) set(pos, value);
    WyseMiscPropInit(ed);
    c.check(ed);
    // Every case needs a fresh object, so the fixture is taken down and set up by hand. The
    // pointers are nulled in between so that the fixture's own TearDown() after the last case
    // frees nothing twice, and SetUp() loads again the registry that TearDown() released.
    TearDown();
    obj = nullptr;
    ed = nullptr;
    SetUp();
  }
}

TEST_F(RichObject, ChangesApplyAtOnce) {
  make(SMO_CLASS_LIVETEXT);
  WyseMiscPropInit(ed);
  richkit::set_text(ed, "abcde");
  // A shorter maximum cuts text that is already there: "abcde" becomes "abc".
  change(51, "3");
  EXPECT_EQ(text(), "abc");
  EXPECT_EQ(ed->fmt.max_length, 3);

  // Case: every character, Latin-1 letters too; the division sign stays.
  richkit::set_text(ed, "ab\xE9\xF7z");
  change(68, "UPPERcase");
  // Upper case lies 0x20 below lower case in Latin-1, so 0xE9 becomes 0xC9. The same step would
  // turn the division sign 0xF7 into 0xD7, the multiplication sign, which is why it is exempt.
  EXPECT_EQ(text(), "AB\xC9\xF7Z");
  change(68, "lowercase");
  EXPECT_EQ(text(), "ab\xE9\xF7z");
  change(68, "MixedCase");
  EXPECT_EQ(ed->fmt.case_mode, 9);

  // Alignment and spacing go to every run of their kind and to typing next.
  richkit::set_text(ed, "one\rtwo");
  InsertAttribute(ed, 0, 4, 7, 2);
  InsertAttribute(ed, 4, 7, 7, 0);
  InsertAttribute(ed, 0, 7, 8, 10);
  change(95, "Center");
  // Both runs take the new value but keep their own bounds; equal neighbours are not joined into
  // 0-7.
  EXPECT_EQ(richkit::runs(ed, 7), "7:0-4=1 7:4-7=1");
  EXPECT_EQ(ed->attr[7], 1);
  change(94, "1.5");
  // Spacing is held in tenths of a line, so "1.5" is stored as 15 and single spacing as 10.
  EXPECT_EQ(richkit::runs(ed, 8), "8:0-7=15");
  EXPECT_EQ(ed->attr[8], 15);
  change(31, "FAM:Courier;PNT:10");
  // The attribute is a row number in the control's font table, so the specification has to be
  // looked up through it. The std::string makes this a comparison of contents and not of pointers.
  EXPECT_EQ(WyseFontRows(&ed->fonts)[ed->attr[1]].spec, std::string("FAM:Courier;PNT:10"));

  // The value property becomes the whole content and reverts to its default.
  change(66, "new text");
  EXPECT_EQ(text(), "new text");
  EXPECT_EQ(obj->values[66]->text, obj->cls->props[66]->def);

  // Editable follows the sensitive property.
  change(24, "False");
  EXPECT_FALSE(ed->flags & WYSE_F_EDITABLE);
  change(24, "True");
  EXPECT_TRUE(ed->flags & WYSE_F_EDITABLE);
  // Position 24 is True again here, so 23 alone now turns editing off: the control is editable
  // only while both allow it.
  change(23, "False");
  EXPECT_FALSE(ed->flags & WYSE_F_EDITABLE);

  // Transparency on: no frame.
  change(71, "TRUE");
  EXPECT_EQ(obj->transparent, 1);
  // The frame is removed by writing "0" into the object's own values at 78 and 77, so the stored
  // properties change along with the display.
  EXPECT_STREQ(SMOvalText(obj, 78), "0");
  EXPECT_STREQ(SMOvalText(obj, 77), "0");
  change(71, "False");
  EXPECT_EQ(obj->transparent, 0);
}

// The flag rows switch their bit on at creation only (the new control's
// word holds the defaults); a change from the flow turns them on and off.
TEST_F(RichObject, FlagPropertiesSwitchBothWaysOnChange) {
  const struct Case {
    int pos;
    unsigned bit;
    bool on_at_creation;   // with the class defaults
  } cases[] = {
      {52, WYSE_B_FULL_BEEP, true},     {33, WYSE_B_FULL_EVENT, false},   {29, WYSE_B_ENTER_EVENT, true},
      {49, WYSE_B_HOT_HIGHLIGHT, false}, {28, WYSE_B_HOT_CLICK, false},   {32, WYSE_B_HOVER_ENTER, false},
      {37, WYSE_B_HOVER_LEAVE, false},
  };
  make(SMO_CLASS_LIVETEXT);
  WyseMiscPropInit(ed);
  for (const Case &k : cases) {
    // Checked just before this row's first change, while the bits of the rows above have been left
    // on. It therefore also shows that switching one property does not disturb the bits of the
    // others.
    EXPECT_EQ((ed->fmt.behaviour & k.bit) != 0, k.on_at_creation) << k.pos;
    change(k.pos, "True");
    EXPECT_EQ(ed->fmt.behaviour & k.bit, k.bit) << k.pos;
    change(k.pos, "False");
    EXPECT_EQ(ed->fmt.behaviour & k.bit, 0u) << k.pos;
    // For a bit that was on at creation the first "True" changes nothing, so this is the step that
    // shows it can come back after being switched off.
    change(k.pos, "True");
    EXPECT_EQ(ed->fmt.behaviour & k.bit, k.bit) << k.pos;
  }
}

// Runs of kind 4 number the hot texts, and a change at position 47 colours those with the given
// number. With 2, "bb" at 3-5 and "cc" at 6-8 get a colour run, while "aa", number 1, gets none.
// The colour row comes from position 48, so that must be set before creation.
TEST_F(RichObject, HotTextColourByNumber) {
  make(SMO_CLASS_LIVETEXT);
  set(48, "blue");
  WyseMiscPropInit(ed);
  richkit::set_text(ed, "aa bb cc");
  InsertAttribute(ed, 0, 2, 4, 1);
  InsertAttribute(ed, 3, 5, 4, 2);
  InsertAttribute(ed, 6, 8, 4, 2);
  change(47, "2");
  int hot = ed->fmt.hot_color;
  EXPECT_EQ(richkit::runs(ed, 2), "2:3-5=" + std::to_string(hot) + " 2:6-8=" + std::to_string(hot));
  // Colouring the runs must not leave one of them selected.
  EXPECT_EQ(ed->sel_start, WYSE_NONE);
}

// Mode 10 raises, 11 lowers and 9 leaves the character alone; the change is made in place.
TEST(WyseCase, CharacterTable) {
  const struct {
    int mode;
    unsigned char in, out;
  } cases[] = {
      {10, 'a', 'A'}, {10, 'z', 'Z'}, {10, 'A', 'A'}, {10, '1', '1'}, {10, 0xE0, 0xC0}, {10, 0xFE, 0xDE},
      {10, 0xF7, 0xF7}, {10, 0xFF, 0xDF}, {11, 'Q', 'q'}, {11, 0xC0, 0xE0}, {11, 0xDF, 0xFF}, {11, 0xD7, 0xD7},
      {11, 0xE9, 0xE9}, {9, 'a', 'a'}, {9, 'A', 'A'},
  };
  for (const auto &c : cases) {
    char ch = static_cast<char>(c.in);
    WyseSetCharCase(c.mode, &ch);
    // Where char is signed, 0xC0 would read as -64 and never equal 192, hence the cast back. The
    // int makes the message print a number instead of a character.
    EXPECT_EQ(static_cast<unsigned char>(ch), c.out) << c.mode << " " << int(c.in);
  }
  const char *names[] = {"Standard", "ALPHABETIC", "alphanumeric", "Currency", "Financial",
                         "fixed",    "Logical",    "Numeric",      "PICTURE"};
  // The place in the list is the style number, and upper or lower case in the name does not
  // matter.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(WyseNameToIs(names[i]), i);
  // The whole name must match. An unknown or null name falls back to 0, which is also the number
  // of "Standard".
  EXPECT_EQ(WyseNameToIs("Picture9"), 0);
  EXPECT_EQ(WyseNameToIs(nullptr), 0);
}

TEST(WyseMaskBytes, StoredWordsAreLittleEndian) {
  unsigned short host[3] = {0x0139, 0x4239, 0};
  unsigned char b[6];
  std::memcpy(b, host, 6);
  // The length is in bytes, not words. The same call converts both ways, so the test holds on
  // either kind of machine: the bytes stay put where words are already little-endian and change
  // places in pairs elsewhere.
  WyseByteSwapInputMask(b, 6);
  const unsigned char stored[6] = {0x39, 0x01, 0x39, 0x42, 0, 0};
  EXPECT_EQ(std::memcmp(b, stored, 6), 0);
  WyseByteSwapInputMask(b, 6);
  EXPECT_EQ(std::memcmp(b, host, 6), 0);
}

TEST_F(RichObject, ContentFromStoredBytes) {
  make(SMO_CLASS_LIVETEXT);
  rtfw::Block b;
  b.colors = {{65535, 0, 0}};
  b.fonts = {"FAM:Times;PNT:12"};
  b.text = "sum @SUM.";
  // A run is start, length, value and kind: all nine characters take colour row 0 as kind 2 and
  // font row 0 as kind 1.
  b.runs = {{0, 9, 0, 2}, {0, 9, 0, 1}};
  bytes(80, rtfw::block(b));
  set(85, "True");
  // A picture mask stored without its closing 0 word: only its own words.
  bytes(58, std::string("\x39\x00\x28\x01\x41\x00", 6));
  set(53, "Picture");
  // The reference arrives with its "@" but without the full stop that ends it, so the stop stays
  // in the text. The answer is a malloc'd string, empty for an unknown name.
  WyseTranslateVariable = [](const char *ref) -> char * { return strdup(std::strcmp(ref, "@SUM") ? "" : "12"); };
  WyseMiscPropInit(ed);
  EXPECT_EQ(text(), "sum 12.");
  // The value takes the attributes of its "@".
  int values[WYSE_KINDS];
  // In "sum 12." the value stands at 4 and 5, so this looks at its second character, which has no
  // counterpart of its own in the "@".
  GetTextAttribute(ed, 5, values, nullptr);
  ASSERT_GE(values[2], 0);
  EXPECT_EQ(WyseColorRows(&ed->colors)[values[2]].color.red, 65535);
  // Once the control has taken the content over, the object no longer holds the bytes.
  EXPECT_EQ(obj->values[80]->size, 0u);
  EXPECT_EQ(obj->values[80]->data, nullptr);
  ASSERT_NE(ed->mask, nullptr);
  // Six bytes make three words; the closing 0 checked below is added on loading and not counted.
  EXPECT_EQ(ed->fmt.mask_positions, 3);
  EXPECT_EQ(ed->mask[0], 0x39);
  EXPECT_EQ(ed->mask[1], 0x128);
  EXPECT_EQ(ed->mask[2], 0x41);
  EXPECT_EQ(ed->mask[3], 0);
  // The text form keeps each word's low byte: 0x39 is "9", 0x28 is "(" and 0x41 is "A". The 0x01
  // above the bracket does not show.
  EXPECT_STREQ(SMOvalText(obj, 58), "9(A");
  EXPECT_EQ(obj->values[58]->size, 0u);
}

TEST_F(RichObject, BlockAndLinkedFile) {
  TempDir dir;
  std::string file = dir.write("linked.txt", "from the file\nsecond");
  make(SMO_CLASS_STATICTEXT);
  rtfw::Block b;
  b.colors = {{0, 0, 65535}};
  b.fonts = {"FAM:Times;PNT:12"};
  b.text_color = 0;
  b.text = "stored";
  b.runs = {{0, 6, 0, 2}};
  bytes(4, rtfw::block(b));
  set(0, file.c_str());
  WyseMiscPropInit(ed);
  // The linked file wins over the text "stored" in the block, and its line feed becomes the
  // control's carriage return.
  EXPECT_EQ(text(), "from the file\rsecond");
  EXPECT_EQ(ed->fmt.behaviour & WYSE_B_LINKED, WYSE_B_LINKED);
  // The file's text takes the block's current attributes.
  int values[WYSE_KINDS];
  GetTextAttribute(ed, 3, values, nullptr);
  EXPECT_EQ(WyseColorRows(&ed->colors)[values[2]].color.blue, 65535);
  EXPECT_EQ(WyseColorRows(&ed->colors)[values[2]].color.red, 0);

  // A file-name change loads the file as content of its own (not linked).
  std::string other = dir.write("other.txt", "other");
  SMOsetPropValue(obj, 0, other.c_str());
  WysePropChange(ed, 0);
  EXPECT_EQ(text(), "other");
  EXPECT_EQ(ed->fmt.behaviour & WYSE_B_LINKED, 0u);
}

TEST_F(RichObject, WritersRoundTrip) {
  TempDir dir;
  make(SMO_CLASS_LIVETEXT);
  richkit::set_text(ed, "red\rline two");
  unsigned short red = WyseLoadColorString(nullptr, &ed->colors, "red", 1, 0);
  InsertAttribute(ed, 0, 3, 2, red);

  std::string rich = dir.path + "/out.ftt";
  // The umask belongs to the whole process, so it is changed for this one write and put back at
  // once. 0666 less 027 gives the 0640 expected below.
  const mode_t mask = umask(027);
  ASSERT_EQ(WyseCopyToRtfFile(ed, rich.c_str()), 1);
  umask(mask);
  std::string bytes = slurp(rich);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), "BRVF");
  unsigned char *block = nullptr;
  unsigned size = 0;
  // Nothing is selected, yet the bundle has to equal the one in the file, which holds the whole
  // text.
  ASSERT_EQ(WyseBundleSaveBlk(ed, WYSE_PACK_SELECTION, &block, &size), 1);
  // One segment: 1, 1, the block's size, the block.
  std::string expected;
  rtfw::put(expected, 1, 2);
  rtfw::put(expected, 1, 2);
  rtfw::put(expected, size, 4);
  expected.append(reinterpret_cast<char *>(block), size);
  std::free(block);
  EXPECT_NE(bytes.find(expected), std::string::npos);
  EXPECT_NE(bytes.find(std::string("untitled")), std::string::npos);
  // A new file gets 0666 less the umask; one written again keeps its mode.
  struct stat st;
  ASSERT_EQ(stat(rich.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // 0604 differs from the 0640 of the first write, so a mode worked out afresh from 0666 and that
  // umask would be noticed.
  chmod(rich.c_str(), 0604);
  ASSERT_EQ(WyseCopyToRtfFile(ed, rich.c_str()), 1);
  ASSERT_EQ(stat(rich.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);

  richkit::Control other;
  ASSERT_EQ(WysePasteFromAnyFile(other, rich.c_str(), WYSE_UNPACK_REPLACE), 1);
  EXPECT_EQ(richkit::text(other), "red\rline two");
  // The other control has a colour table of its own and may use another row number, so the colour
  // itself is compared, not the row.
  EXPECT_EQ(WyseColorRows(&other->colors)[WyseRuns(other)[0].value].color.red, 65535);

  // Plain text: the selection only, line ends as LF.
  std::string plain = dir.path + "/out.txt";
  WyseSelect(ed, 2, 8);
  ASSERT_EQ(WyseCopyToTxtFile(ed, plain.c_str()), 1);
  // Positions 2 to 8 of "red\rline two" are the "d", the return and "line"; the end is not
  // included.
  EXPECT_EQ(slurp(plain), "d\nline");
  // An empty selection stands for the whole text.
  WyseSelect(ed, 0, 0);
  ASSERT_EQ(WyseCopyToTxtFile(ed, (dir.path + "/all.txt").c_str()), 1);
  EXPECT_EQ(slurp(dir.path + "/all.txt"), "red\nline two");
  // Nothing is left beside the targets.
  EXPECT_EQ(std::system(("test $(ls " + dir.path + " | wc -l) -eq 3").c_str()), 0);

  // A target that cannot be written leaves nothing behind and fails.
  EXPECT_EQ(WyseCopyToRtfFile(ed, "/nonexistent/dir/x.ftt"), 0);
  EXPECT_EQ(WyseCopyToTxtFile(ed, "/nonexistent/dir/x.txt"), 0);
}

}  // namespace
