// A page with a live and a static rich text through the product's page-file
// writer and reader: the control packs itself into the text property when
// the page is written, and reading the file back gives the same block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/i18n.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/richobj.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smovalid.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagewriter.h"
#include "tests/support/rtfwriter.h"
#include "tests/text/richkit.h"
#include "text/wyseprop.h"
#include "zoetra/scaler.h"

namespace pw = pagewriter;

namespace {

class RichPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GetI18NFiles(nullptr, 0, (testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid").c_str()); }
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    SMOregisterClasses();
    richkit::install();
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOtotalPags = 0;
    SetScalerRes(1024, 864);
    SMOForgetReadPages(0);
    SMOForgetReadPages(3);
  }
  void TearDown() override {
    clear();
    WyseResetHost();
    SMOfreeRegistry();
  }
  void clear() {
    for (int i = 0; i < SMOtotalObjs; ++i) {
      if (SMOWyseOf(SMOobj[i])) SMOWyseStateChange(SMOobj[i], 102);
      SMOremoveObjData(SMOobj[i]);
    }
    SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOForgetReadPages(0);
    SMOForgetReadPages(3);
  }
  int read(const std::string &path) { return SMOReadFileRun(nullptr, nullptr, path.c_str(), nullptr, 0, 0, 0); }
  SmoObject *of_class(int id) const {
    for (int i = 0; i < SMOtotalObjs; ++i)
      if (SMOobj[i]->cls->id == id) return SMOobj[i];
    return nullptr;
  }
  // The control an object gets when it is made: its content comes out of
  // the text property, which is then left without bytes.
  static WyseEdit *attach(SmoObject *obj) {
    WyseEdit *ed = WyseNewEdit(nullptr);
    ed->owner = ed->fmt.owner = obj;
    obj->class_data = ed;
    WyseInitContent(ed);
    return ed;
  }
  static std::string bytes(const SmoObject *obj, int index) {
    const SmoPropValue *v = obj->values[index];
    return v->data && v->size ? std::string(static_cast<const char *>(v->data), v->size) : std::string();
  }
  static int tag_of(int cls, int index) { return propINFO[SMOreg[cls].props[index]->prop]->tag; }
  // A page of one empty live rich text, written and read: the object, or
  // null when the page did not read.
  SmoObject *read_one_live_text() {
    pw::Object live;
    live.cls = "LiveCVText";
    live.width = live.height = 3200;
    pw::Object select;
    select.cls = "Select";
    select.code = 0;
    testkit::write_file(dir.file("in.smt"), pw::page_file({pw::Page{"Rich", {select, live}}}));
    return read(dir.file("in.smt")) == 1 ? of_class(SMO_CLASS_LIVETEXT) : nullptr;
  }
  testkit::TempDir dir;
};

struct Kind {
  int cls, text_prop, has_vars_prop;
};
const Kind KINDS[] = {{SMO_CLASS_LIVETEXT, WYSE_P_TEXT, WYSE_P_HAS_VARS},
                      {SMO_CLASS_STATICTEXT, WYSE_PS_TEXT, WYSE_PS_HAS_VARS}};

TEST_F(RichPage, WrittenAndReadBackGivesTheSameBlock) {
  // Three fonts, text colours and backgrounds, the three alignments and
  // spacings, written by the independent block writer.
  rtfw::Block golden;
  golden.colors = {{65535, 0, 0}, {0, 0, 65535}, {65535, 65535, 0}, {0, 65535, 0}};
  golden.fonts = {"FAM:Times;PNT:12", "FAM:Courier;PNT:10", "FAM:Helvetica;PNT:18"};
  golden.text = "left #NAME here\rcentred line\rright and wide";
  golden.runs = {{0, 16, 0, 1},  {16, 13, 1, 1}, {29, 14, 2, 1}, {0, 4, 0, 2},   {5, 5, 1, 2},
                 {16, 7, 3, 2},  {0, 4, 2, 3},   {29, 5, 3, 3},  {0, 16, 0, 7},  {16, 13, 1, 7},
                 {29, 14, 2, 7}, {0, 16, 10, 8}, {16, 13, 15, 8}, {29, 14, 20, 8}};
  golden.text_color = 1;
  golden.font = 2;
  golden.spacing = 15;
  golden.align = 1;
  const std::string block = rtfw::block(golden);

  pw::Object live;
  live.cls = "LiveCVText";
  live.width = live.height = 3200;
  live.props = {pw::blob(tag_of(SMO_CLASS_LIVETEXT, WYSE_P_TEXT), block)};
  pw::Object still = live;
  still.code = 0;
  still.area = 2;
  still.props = {pw::blob(tag_of(SMO_CLASS_STATICTEXT, WYSE_PS_TEXT), block)};
  pw::Object select;
  select.cls = "Select";
  select.code = 0;
  pw::Page page{"Rich", {select, live, still}};
  const std::string source = dir.file("source.smt");
  testkit::write_file(source, pw::page_file({page}));

  ASSERT_EQ(read(source), 1);
  std::string packed[2];
  for (int k = 0; k < 2; ++k) {
    SmoObject *obj = of_class(KINDS[k].cls);
    ASSERT_NE(obj, nullptr) << KINDS[k].cls;
    WyseEdit *ed = attach(obj);
    ASSERT_EQ(richkit::text(ed), golden.text);
    EXPECT_TRUE(bytes(obj, KINDS[k].text_prop).empty());
    // What the control packs of itself (packing twice gives the same).
    unsigned char *b = nullptr;
    unsigned size = 0;
    ASSERT_EQ(WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &b, &size), 1);
    packed[k].assign(reinterpret_cast<char *>(b), size);
    std::free(b);
  }

  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "written.smt"), 1);
  // The bytes were the property's only while the page was written.
  for (const Kind &k : KINDS) {
    EXPECT_TRUE(bytes(of_class(k.cls), k.text_prop).empty()) << k.cls;
    EXPECT_STREQ(SMOvalText(of_class(k.cls), k.has_vars_prop), "False") << k.cls;
  }
  clear();

  ASSERT_EQ(read(dir.file("written.smt")), 1);
  for (int k = 0; k < 2; ++k) {
    SmoObject *obj = of_class(KINDS[k].cls);
    ASSERT_NE(obj, nullptr) << KINDS[k].cls;
    const std::string back = bytes(obj, KINDS[k].text_prop);
    ASSERT_FALSE(back.empty()) << KINDS[k].cls;
    EXPECT_EQ(back, packed[k]) << KINDS[k].cls;
    EXPECT_STREQ(SMOvalText(obj, KINDS[k].has_vars_prop), "False") << KINDS[k].cls;
    // A control made from it holds the same text and packs the same block.
    WyseEdit *ed = attach(obj);
    EXPECT_EQ(richkit::text(ed), golden.text);
    unsigned char *b = nullptr;
    unsigned size = 0;
    ASSERT_EQ(WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &b, &size), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b), size), packed[k]) << KINDS[k].cls;
    std::free(b);
  }
}

// Text linked to the object's file leaves only the tables in the page.
TEST_F(RichPage, LinkedTextIsWrittenWithoutItsText) {
  SmoObject *obj = read_one_live_text();
  ASSERT_NE(obj, nullptr);
  WyseEdit *ed = attach(obj);
  richkit::set_text(ed, "from the file");
  ed->fmt.behaviour |= WYSE_B_LINKED;
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
  clear();
  ASSERT_EQ(read(dir.file("out.smt")), 1);
  const std::string back = bytes(of_class(SMO_CLASS_LIVETEXT), WYSE_P_TEXT);
  ASSERT_GE(back.size(), 29u);
  // Run and text counts 0, the tables still there.
  EXPECT_EQ(back.substr(6, 2), std::string("\0\0", 2));
  EXPECT_EQ(back.substr(10, 2), std::string("\0\0", 2));
  EXPECT_NE(back.substr(8, 2), std::string("\0\0", 2));
  EXPECT_EQ(back.find("from the file"), std::string::npos);
}

// The input style is one of its nine words: a name passes validation, is
// written to the page as its word and reads back as that name.
TEST_F(RichPage, AnInputStyleIsKeptByItsName) {
  constexpr int INPUT_STYLE = 53;
  SmoObject *obj = read_one_live_text();
  ASSERT_NE(obj, nullptr);
  attach(obj);
  EXPECT_STREQ(SMOvalText(obj, INPUT_STYLE), "Standard");
  smokit::start_recording();
  char picture[] = "picture", sideways[] = "Sideways";
  EXPECT_EQ(SMOvalidatePropVal(obj, INPUT_STYLE, picture), 1);
  EXPECT_EQ(SMOvalidatePropVal(obj, INPUT_STYLE, sideways), 0);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 31);
  SMOsetMessageRecorder(nullptr);
  SMOsetPropValue(obj, INPUT_STYLE, "Picture");
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
  clear();
  ASSERT_EQ(read(dir.file("out.smt")), 1);
  ASSERT_NE(of_class(SMO_CLASS_LIVETEXT), nullptr);
  EXPECT_STREQ(SMOvalText(of_class(SMO_CLASS_LIVETEXT), INPUT_STYLE), "Picture");
}

}  // namespace
