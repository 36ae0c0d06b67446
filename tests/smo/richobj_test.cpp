// The rich-text classes without a display: the operations the registry
// binds, the text properties they answer, and the packing of the control
// into the text and mask properties around a page write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "smo/propif.h"
#include "smo/richobj.h"
#include "tests/smo/smokit.h"
#include "tests/support/rtfwriter.h"
#include "tests/text/richkit.h"
#include "text/inputmask.h"
#include "text/wyseprop.h"

namespace {

// Runs the registered operations of the live and static text classes on one object at a time, with
// no X display. SetUp loads the registry and registers the classes, make() builds an object and
// links a control to it, and TearDown frees both before the registry goes. State change 100 packs
// the control into the object's property values, 101 empties the text and mask values again, and
// 102 frees the control. A test must therefore read packed bytes between 100 and 101.
class RichClass : public ::testing::Test {
 protected:
  SmoObject *obj = nullptr;
  WyseEdit *ed = nullptr;
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    SMOregisterClasses();
  }
  void TearDown() override {
    // Tests that do not call make() leave obj null and have just the host and the registry to
    // release. Otherwise 102 goes first, while the object still points at its control.
    if (obj) {
      SMOWyseStateChange(obj, 102);
      SMOremoveObjData(obj);
      int n = 1;
      auto **one = static_cast<SmoObject **>(std::malloc(sizeof(SmoObject *)));
      one[0] = obj;
      SMODeleteAllObjects(one, &n);
    }
    WyseResetHost();
    SMOfreeRegistry();
  }
  // Needs the registry from SetUp, since the new object takes its class from SMOreg[cls]. The
  // operations find the control through class_data; without that link they return without doing
  // anything. Just the array from SMOCreateNewObject is freed here, as the object lives on in obj.
  void make(int cls) {
    richkit::install();
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
    obj = a[0];
    std::free(a);
    ed = WyseNewEdit(nullptr);
    ed->owner = ed->fmt.owner = obj;
    obj->class_data = ed;
  }
  // The getter hands back a heap string that the caller frees. A null answer becomes "(null)",
  // because building a std::string from a null pointer is undefined.
  std::string get(int index) {
    char *t = SMOLiveWysePropGet(obj, index, 0);
    std::string s = t ? t : "(null)";
    std::free(t);
    return s;
  }
  // Copies by size and not up to a terminator, since packed blocks contain zero bytes.
  std::string prop_bytes(int index) {
    SmoPropValue *v = obj->values[index];
    return v->data ? std::string(static_cast<char *>(v->data), v->size) : std::string();
  }
};

TEST_F(RichClass, TheRegistryBindsTheClasses) {
  EXPECT_EQ(SMOreg[SMO_CLASS_LIVETEXT].Create, SMOLiveWyseCreate);
  EXPECT_EQ(SMOreg[SMO_CLASS_STATICTEXT].Create, SMOStaticWyseCreate);
  for (int id : {SMO_CLASS_LIVETEXT, SMO_CLASS_STATICTEXT}) {
    EXPECT_EQ(SMOreg[id].OBJValue, SMOWyseOBJValue);
    EXPECT_EQ(SMOreg[id].StateChange, SMOWyseStateChange);
    EXPECT_EQ(SMOreg[id].OBJMenu, SMOWyseOBJMenu);
    EXPECT_EQ(SMOreg[id].GetState, nullptr);
  }
  EXPECT_EQ(SMOreg[SMO_CLASS_LIVETEXT].PropGet, SMOLiveWysePropGet);
  EXPECT_EQ(SMOreg[SMO_CLASS_STATICTEXT].PropGet, nullptr);
}

// A carriage return becomes one space, but is dropped before a space or tab and at the end of the
// text. In "a\r\rb" neither return meets such a neighbour, so two spaces result; in "x\r\r" the
// first gives a space and the last one vanishes.
TEST_F(RichClass, JoinedLines) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"one\rtwo", "one two"}, {"one\r two", "one two"}, {"one\r\ttwo", "one\ttwo"},
      {"end\r", "end"},        {"a\r\rb", "a  b"},         {"", ""},
      {"\r", ""},              {"x\r\r", "x "},
  };
  for (const auto &c : cases) {
    char *j = WyseJoinLines(c.in.data(), static_cast<unsigned>(c.in.size()));
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(std::string(j), c.out) << c.in;
    std::free(j);
  }
}

TEST_F(RichClass, TextPropertiesReadFromTheControl) {
  make(SMO_CLASS_LIVETEXT);
  richkit::set_text(ed, "two\rlines\r");
  EXPECT_EQ(get(WYSE_P_ONE_LINE), "two lines");
  EXPECT_EQ(get(WYSE_P_STORED_TEXT), "two\rlines\r");
  // The stored length counts the carriage returns: 3 + 1 + 5 + 1 = 10.
  EXPECT_EQ(get(WYSE_P_LENGTH), "10");
  EXPECT_EQ(get(WYSE_P_HOT_VALUE), "");
  EXPECT_EQ(get(WYSE_P_HOT_WORD), "");
  std::strcpy(ed->hot_text, "word");
  ed->fmt.hot_value = 7;
  EXPECT_EQ(get(WYSE_P_HOT_WORD), "word");
  EXPECT_EQ(get(WYSE_P_HOT_VALUE), "7");
  // Other positions read as any property does.
  SMOsetPropValue(obj, 23, "False");
  EXPECT_EQ(get(23), "False");

  // Fill characters lead a money field's text but not its value.
  const struct {
    int style;
    bool placeholder;
    const char *want;
  } fills[] = {{SMOTX_CURRENCY, true, "$ 1.00"}, {SMOTX_FINANCIAL, false, "$ 1.00"},
               {SMOTX_FIXED, true, "$ 1.00"},    {SMOTX_FIXED, false, "__$ 1.00"},
               {SMOTX_STANDARD, true, "__$ 1.00"}};
  // The text is set once for all rows, so a read must not alter the control: the third row gets
  // the text without "__" and the fourth still expects to find it. Fixed style drops the fill with
  // the placeholder flag on, while Standard keeps it even then.
  richkit::set_text(ed, "__$ 1.00");
  for (const auto &f : fills) {
    ed->fmt.input_style = static_cast<unsigned short>(f.style);
    if (f.placeholder)
      ed->fmt.behaviour |= WYSE_B_PLACEHOLDER;
    else
      ed->fmt.behaviour &= ~WYSE_B_PLACEHOLDER;
    EXPECT_EQ(get(WYSE_P_STORED_TEXT), f.want) << f.style;
    EXPECT_EQ(get(WYSE_P_ONE_LINE), f.want) << f.style;
  }
}

TEST_F(RichClass, PackedAroundAPageWrite) {
  // The content as a page brings it: a block of another writer.
  rtfw::Block golden;
  golden.colors = {{65535, 0, 0}, {0, 0, 65535}};
  golden.fonts = {"FAM:Times;PNT:12", "FAM:Courier;PNT:10"};
  golden.text = "pay @X now\rsecond";
  // Each run begins with its start and length. The return at offset 10 counts as a character, so
  // the second line is 11 + 6 = 17, the length of the whole text.
  golden.runs = {{0, 3, 0, 2}, {3, 7, 1, 2}, {0, 17, 0, 1}, {11, 6, 1, 1}, {0, 11, 1, 7}, {11, 6, 15, 8}};
  const std::string block0 = rtfw::block(golden);

  std::string written[2];
  // The first round packs what was loaded from the foreign block, the second what was loaded from
  // the first round's result. Equal results show that loading and packing again loses and reorders
  // nothing.
  for (std::string &w : written) {
    make(SMO_CLASS_LIVETEXT);
    SmoPropValue *v = obj->values[WYSE_P_TEXT];
    const std::string &source = &w == &written[0] ? block0 : written[0];
    v->data = std::malloc(source.size());
    std::memcpy(v->data, source.data(), source.size());
    v->size = static_cast<std::uint32_t>(source.size());
    WyseInitContent(ed);
    EXPECT_EQ(richkit::text(ed), "pay @X now\rsecond");
    ASSERT_EQ(SMOWyseStateChange(obj, 100), 1);
    EXPECT_STREQ(SMOvalText(obj, WYSE_P_HAS_VARS), "True");
    // The copy has to be taken here, because state change 101 below leaves the property with no
    // data.
    w = prop_bytes(WYSE_P_TEXT);
    // Without a mask the mask and format properties stay as they were.
    EXPECT_EQ(obj->values[WYSE_P_MASK]->size, 0u);
    EXPECT_EQ(obj->values[WYSE_P_FORMAT_FLAGS]->text, obj->cls->props[WYSE_P_FORMAT_FLAGS]->def);
    ASSERT_EQ(SMOWyseStateChange(obj, 101), 1);
    EXPECT_EQ(obj->values[WYSE_P_TEXT]->size, 0u);
    EXPECT_EQ(obj->values[WYSE_P_TEXT]->data, nullptr);
    // Running the fixture by hand gives the next round a new registry and object. TearDown leaves
    // obj pointing at freed memory, so it is cleared before anything can tear it down a second
    // time.
    TearDown();
    obj = nullptr;
    SetUp();
  }
  EXPECT_FALSE(written[0].empty());
  EXPECT_EQ(written[1], written[0]);

  make(SMO_CLASS_LIVETEXT);
  richkit::set_text(ed, "plain");
  ASSERT_EQ(SMOWyseStateChange(obj, 100), 1);
  EXPECT_STREQ(SMOvalText(obj, WYSE_P_HAS_VARS), "False");
  SMOWyseStateChange(obj, 101);
}

TEST_F(RichClass, MaskStoredLittleEndian) {
  make(SMO_CLASS_LIVETEXT);
  ed->fmt.input_style = SMOTX_PICTURE;
  ASSERT_EQ(SmoTx_SetInputMask(ed, "9\\-A", 1), 1);
  SmoTx_SetInputFormat(ed, SMOTX_PICTURE, 1);
  ASSERT_EQ(SMOWyseStateChange(obj, 100), 1);
  std::string mask = prop_bytes(WYSE_P_MASK);
  ASSERT_EQ(mask.size(), static_cast<std::size_t>(ed->fmt.mask_bytes));
  ASSERT_EQ(mask.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    // Rebuilds a 16-bit word from its low byte and then its high byte: bytes 34 12 give 0x1234.
    // The casts keep a byte of 0x80 or more from being sign-extended over the upper bits.
    unsigned word = static_cast<unsigned char>(mask[2 * i]) | static_cast<unsigned char>(mask[2 * i + 1]) << 8;
    EXPECT_EQ(word, ed->mask[i]) << i;
  }
  EXPECT_EQ(std::string(SMOvalText(obj, WYSE_P_FORMAT_FLAGS)), std::to_string(ed->format_flags));
  SMOWyseStateChange(obj, 101);
  EXPECT_EQ(obj->values[WYSE_P_MASK]->size, 0u);
}

TEST_F(RichClass, LinkedTextKeepsOnlyTheTables) {
  make(SMO_CLASS_STATICTEXT);
  richkit::set_text(ed, "from the file");
  ed->fmt.behaviour |= WYSE_B_LINKED;
  ASSERT_EQ(SMOWyseStateChange(obj, 100), 1);
  std::string stored = prop_bytes(WYSE_PS_TEXT);
  // The checks below read offsets 6 to 11, so at least 12 bytes must be there.
  ASSERT_GE(stored.size(), 12u);
  // The header's run and text byte counts are 0.
  EXPECT_EQ(stored[6] | stored[7] << 8, 0);
  EXPECT_EQ(stored[10] | stored[11] << 8, 0);
  EXPECT_EQ(stored.find("from the file"), std::string::npos);
  SMOWyseStateChange(obj, 101);
}

TEST_F(RichClass, FreedWithTheObjectData) {
  make(SMO_CLASS_LIVETEXT);
  EXPECT_EQ(SMOWyseStateChange(obj, 103), 1);
  // After this the control is gone and class_data is null, but the object itself remains for
  // TearDown to delete.
  EXPECT_EQ(SMOWyseStateChange(obj, 102), 1);
  EXPECT_EQ(obj->class_data, nullptr);
  // Without a record every operation does nothing.
  EXPECT_EQ(SMOWyseStateChange(obj, 100), 1);
  EXPECT_EQ(SMOWyseOBJValue(obj, 2, 23, nullptr), 1);
  // The pointer would dangle after 102. TearDown works from obj alone, and its own 102 then finds
  // no control to free.
  ed = nullptr;
}

}  // namespace
