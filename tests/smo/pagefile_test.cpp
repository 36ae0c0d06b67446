// Page files without an X server: the run-time reader on the edges of the
// format (fixtures from the test page writer), the product's writer in a
// round trip, a write that fails half way, and 5.0 files in both byte
// orders.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/i18n.h"
#include "smo/page.h"
#include "smo/propif.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tests/smo/smokit.h"
#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"
#include "zoetra/scaler.h"

namespace pw = pagewriter;

namespace {

pw::Object background(std::vector<pw::Value> props = {}) {
  pw::Object o;
  o.cls = "Select";
  o.code = 0;
  o.props = std::move(props);
  return o;
}

pw::Object object(const std::string &cls, std::vector<pw::Value> props = {}, std::int16_t x = 0) {
  pw::Object o;
  o.cls = cls;
  o.x = x;
  o.width = 3200;
  o.height = 3200;
  o.props = std::move(props);
  return o;
}

class Pages : public ::testing::Test {
 protected:
  // Value words are written by their ids in the word tables.
  static void SetUpTestSuite() { GetI18NFiles(nullptr, 0, (testkit::env("RUNSHOW_RUNTIME_DIR") + "/uid").c_str()); }
  void SetUp() override {
    ASSERT_TRUE(smokit::load_built());
    smokit::start_recording();
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOtotalPags = 0;
    SetScalerRes(1024, 864);
    SMOForgetReadPages(0);
    SMOForgetReadPages(3);
  }
  void TearDown() override {
    clear();
    SMOfreeRegistry();
    SMOsetMessageRecorder(nullptr);
  }
  void clear() {
    for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
    SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMOForgetReadPages(0);
    SMOForgetReadPages(3);
  }
  std::string save(const std::string &name, const std::string &bytes) {
    const std::string path = dir.file(name);
    testkit::write_file(path, bytes);
    return path;
  }
  int read(const std::string &path, const char *page = nullptr, int x = 0, int y = 0, int window = 0) {
    return SMOReadFileRun(nullptr, nullptr, path.c_str(), page, x, y, window);
  }
  std::vector<int> classes() const {
    std::vector<int> ids;
    for (int i = 0; i < SMOtotalObjs; ++i) ids.push_back(SMOobj[i]->cls->id);
    return ids;
  }
  static std::string value(const SmoObject *o, int tag) {
    const int i = SMOLocateInx(o, tag);
    return i >= 0 && o->values[i]->text ? o->values[i]->text : "(none)";
  }
  static std::vector<int> ids(const SmoPage &page) {
    std::vector<int> v;
    for (int i = 0; i < page.count; ++i) v.push_back(page.objects[i]->cls->id);
    return v;
  }
  static bool is_default(const SmoObject *o, int tag) {
    const int i = SMOLocateInx(o, tag);
    return i >= 0 && o->values[i]->text == o->cls->props[i]->def;
  }
  testkit::TempDir dir;
};

// One property record read into one object: the text it holds after.
TEST_F(Pages, ValuesByTheirRecordType) {
  struct Case {
    const char *what;
    std::string cls;
    pw::Value record;
    int tag;
    std::string text;   // "(default)": the class default text
  } cases[] = {
      {"colour", "Button", pw::color(4007, 0xFFFF, 0x8080, 0x0000), 4007, "255,128,000"},
      {"four numbers, unsigned", "Button", pw::quad(4126, 0xFFFF, 2, 3, 4), 4126, "65535,   2,   3,   4"},
      {"false", "Button", pw::boolean(4123, false), 4123, "False"},
      {"true", "Button", pw::boolean(4123, true), 4123, "True"},
      {"u8", "Button", pw::u8(4126, 200), 4126, "200"},
      {"u16", "Button", pw::u16(4126, 60000), 4126, "60000"},
      {"u32 is signed", "Button", pw::u32(4126, 0xFFFFFFFE), 4126, "-2"},
      {"type 13 as 4", "Button", pw::u32(4126, 70000, 13), 4126, "70000"},
      {"text", "Button", pw::text(4086, "Press me"), 4086, "Press me"},
      {"short texts", "Button", pw::short_text(4086, 9, "Nine"), 4086, "Nine"},
      {"old image word reads as graphic", "Graphic", pw::word(4038, 6006), 4038, "GRAPHIC"},
      {"a value word", "Graphic", pw::word(4038, 6113), 4038, "True"},
      {"a number word on 4112", "Combo", pw::word(4112, 7000), 4112, "7000"},
      {"a number word on 4038", "Graphic", pw::word(4038, 7000), 4038, "7000"},
      {"a number word elsewhere", "Button", pw::word(4286, 7000), 4286, "(default)"},
      {"CD time code", "CDAudio", pw::timecode(4153, 1, 2, 3, 4), 4153, "001:02:03:04"},
      {"time code only where the class keeps one", "Button", pw::timecode(4126, 1, 0, 0, 0), 4126, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    pw::Page page{"p", {background(), object(c.cls, {c.record})}};
    ASSERT_EQ(read(save("v.smt", pw::page_file({page}))), 1);
    ASSERT_EQ(SMOtotalObjs, 2);
    const SmoObject *o = SMOobj[1];
    if (c.text == "(default)")
      EXPECT_TRUE(is_default(o, c.tag)) << value(o, c.tag);
    else
      EXPECT_EQ(value(o, c.tag), c.text);
  }
}

TEST_F(Pages, BinaryValuesAndUnknownTagsAreKept) {
  pw::Page page{"p", {background(), object("Button", {pw::blob(4086, std::string("\0\1\2", 3)), pw::quad(4999, 1, 2, 3, 4),
                                                       pw::text(4998, "kept")})}};
  ASSERT_EQ(read(save("b.smt", pw::page_file({page}))), 1);
  const SmoObject *o = SMOobj[1];
  const int i = SMOLocateInx(o, 4086);
  EXPECT_EQ(o->values[i]->text, o->cls->props[i]->def);   // the text stays the default
  ASSERT_EQ(o->values[i]->size, 3u);
  EXPECT_EQ(std::string(static_cast<char *>(o->values[i]->data), 3), std::string("\0\1\2", 3));
  ASSERT_NE(o->kept, nullptr);
  const SmoKeptProp *k = o->kept->first;
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->tag, 4999);
  EXPECT_EQ(k->type, 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(k->fixed), 8), std::string("\1\0\2\0\3\0\4\0", 8));
  ASSERT_NE(k->next, nullptr);
  EXPECT_EQ(k->next->tag, 4998);
  EXPECT_EQ(std::string(static_cast<char *>(k->next->data)), "kept");
  EXPECT_EQ(o->kept->last, k->next);
}

TEST_F(Pages, BackgroundColourMakesItOpaque) {
  pw::Page page{"p", {background({pw::boolean(4375, true), pw::color(4007, 0xFFFF, 0x8080, 0)})}};
  ASSERT_EQ(read(save("bg.smt", pw::page_file({page}))), 1);
  ASSERT_EQ(SMOtotalObjs, 1);
  EXPECT_EQ(value(SMOobj[0], 4007), "255,128,000");
  EXPECT_EQ(value(SMOobj[0], 4375), "False");
}

TEST_F(Pages, GeometryIsScaledAndMoved) {
  SetScalerRes(1280, 1024);
  pw::Object b = object("Button", {}, 16000);
  b.y = 16000;
  b.width = 3200;
  b.height = -150;
  pw::Object t = object("Time", {}, 16000);
  pw::Page page{"p", {background(), b, t}};
  ASSERT_EQ(read(save("g.smt", pw::page_file({page})), "p", 5, 7, 3), 1);
  ASSERT_EQ(SMOtotalObjs, 3);
  const SmoObject *o = SMOobj[1];
  EXPECT_EQ(o->x, 640 + 5);
  EXPECT_EQ(o->y, 512 + 7);
  EXPECT_EQ(o->width, 128);
  EXPECT_EQ(o->height, -4);   // negatives truncate
  EXPECT_EQ(o->win_index, 3);
  // Geometry properties without the offsets, for the classes that take them.
  EXPECT_EQ(value(o, TAG_X), "640");
  EXPECT_EQ(value(o, TAG_Y), "512");
  EXPECT_EQ(value(o, TAG_WIDTH), "128");
  EXPECT_EQ(value(o, TAG_HEIGHT), "-4");
  EXPECT_EQ(SMOobj[2]->x, 645);
  EXPECT_TRUE(is_default(SMOobj[2], TAG_X));   // not set for the Time class
  // The background sits at 0, 0 whatever the offsets.
  EXPECT_EQ(SMOobj[0]->x, 0);
  EXPECT_EQ(SMOobj[0]->y, 0);
}

TEST_F(Pages, ClassNamesAndCodes) {
  pw::Object graphic_button = object("OVK_GRAPHICBUTTON");
  pw::Object stranger = object("AVeryLongClassNameOfThirtyTwoChr", {pw::text(4086, "x"), pw::u16(4126, 9)});
  stranger.code = 0x12345679;
  pw::Object lower = object("button");   // names compare with their case
  pw::Object static_text = object("LiveCVText");
  static_text.code = 0;
  static_text.area = 7;
  static_text.name = "ignored";
  pw::Object named = object("Button");
  named.name = "btn1";
  pw::Page page{"p", {background(), graphic_button, stranger, lower, static_text, named}};
  ASSERT_EQ(read(save("c.smt", pw::page_file({page}))), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 3, 20, 20, 16, 3}));
  const SmoObject *u = SMOobj[2];
  ASSERT_NE(u->unknown, nullptr);
  EXPECT_STREQ(u->unknown->name, "AVeryLongClassNameOfThirtyTwoChr");
  EXPECT_EQ(u->unknown->code, 0x12345679);
  EXPECT_TRUE(u->flags & SMO_F_LIVE);
  EXPECT_FALSE(SMOobj[4]->flags & SMO_F_LIVE);
  EXPECT_EQ(value(SMOobj[4], TAG_AREA_NUMBER), "7");
  EXPECT_TRUE(is_default(SMOobj[4], TAG_NAME));
  EXPECT_EQ(value(SMOobj[5], TAG_NAME), "btn1");
}

TEST_F(Pages, AudioDeviceWordDecidesTheClass) {
  struct Case {
    const char *what;
    std::vector<pw::Value> props;
    int cls;
  } cases[] = {
      {"CD", {pw::text(4157, "CD")}, 22},
      {"cd", {pw::text(4157, "cd")}, 20},
      {"default device", {pw::text(4086, "x")}, 21},
      {"no properties", {}, 21},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    pw::Page page{"p", {background(), object("Audio", c.props)}};
    ASSERT_EQ(read(save("a.smt", pw::page_file({page}))), 1);
    EXPECT_EQ(classes(), (std::vector<int>{0, c.cls}));
    if (c.cls == 20) {
      EXPECT_STREQ(SMOobj[1]->unknown->name, "Audio");
    }
  }
}

TEST_F(Pages, MenuItemsStandBeforeTheirMenu) {
  pw::Object menu = object("Menu", {pw::text(4086, "after the items")});
  menu.items = {{"one", {pw::boolean(4123, false)}}, {"two", {}}, {"three", {}}};
  pw::Page page{"p", {background(), object("Button"), menu}};
  ASSERT_EQ(read(save("m.smt", pw::page_file({page})), nullptr, 0, 0, 3), 1);
  ASSERT_EQ(classes(), (std::vector<int>{0, 3, 19, 19, 19, 18}));
  SmoObject *m = SMOobj[5];
  EXPECT_EQ(value(m, TAG_ITEM_COUNT), "3");
  EXPECT_EQ(m->win_index, 3);
  const char *names[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    const SmoObject *item = SMOobj[2 + i];
    EXPECT_EQ(value(item, TAG_NAME), names[i]);
    EXPECT_EQ(item->win_index, 0);   // items keep index 0 in whatever window
    EXPECT_EQ(item->x, 0);
    const int link = SMOLocateInx(item, TAG_MENU_LINK);
    ASSERT_GE(link, 0);
    SmoObject *target = nullptr;
    std::memcpy(&target, item->values[link]->text, sizeof target);   // a pointer-sized cell
    EXPECT_EQ(target, m);
  }
  EXPECT_EQ(value(SMOobj[2], 4123), "False");
}

TEST_F(Pages, PagesAreFoundByNameInAnyCase) {
  pw::Page first{"First", {background({pw::color(4007, 0, 0, 0)}), object("Button")}};
  pw::Page second{"Second Page", {background({pw::color(4007, 0xFFFF, 0, 0)}), object("Time"), object("Time")}};
  const std::string path = save("n.smt", pw::page_file({first, second}));
  struct Case {
    const char *asked;
    int result;
    std::vector<int> cls;
    const char *name;
  } cases[] = {
      {"second page", 1, {0, 11, 11}, "Second Page"},
      {"SECOND PAGE", 1, {0, 11, 11}, "Second Page"},
      {"", 1, {0, 3}, "First"},
      {nullptr, 1, {0, 3}, "First"},
      {"third", 0, {}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.asked ? c.asked : "(null)");
    clear();
    EXPECT_EQ(read(path, c.asked), c.result);
    EXPECT_EQ(classes(), c.cls);
    if (c.name) {
      EXPECT_STREQ(SMOpag[0].name, c.name);
      EXPECT_STREQ(SMOcurrPage, c.name);
      EXPECT_EQ(SMOtotalPags, 1);
      EXPECT_EQ(SMOpag[0].objects, SMOobj);
      EXPECT_EQ(SMOpag[0].count, SMOtotalObjs);
    }
  }
  // Only the page the file does not hold is reported, naming it and the file.
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 5);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"Page \"third\"", path}));
}

TEST_F(Pages, FilesWithoutPages) {
  pw::Container other;
  other.segments = {{5, "not a page", "xx"}};
  const std::string none = save("none.smt", pw::page_file({})), others = save("o.smt", pw::container_bytes(other));
  for (const std::string *p : {&none, &others}) {
    EXPECT_EQ(read(*p), 1);
    EXPECT_EQ(read(*p, ""), 1);
    smokit::messages().clear();
    EXPECT_EQ(read(*p, "any"), 0);
    EXPECT_EQ(SMOtotalObjs, 0);
    // A page asked for by name and not there is reported.
    ASSERT_EQ(smokit::messages().size(), 1u);
    EXPECT_EQ(smokit::messages()[0].id, 5);
    smokit::messages().clear();
  }
  pw::Container wrong_type;
  wrong_type.file_type = 2;
  wrong_type.segments = {{6, "p", pw::page_bytes({"p", {background()}})}};
  EXPECT_EQ(read(save("t.smt", pw::container_bytes(wrong_type))), 0);
  wrong_type.file_type = 0;
  EXPECT_EQ(read(save("t.smt", pw::container_bytes(wrong_type))), 1);
  wrong_type.password_hash = pw::name_hash("pw");
  EXPECT_EQ(read(save("t.smt", pw::container_bytes(wrong_type))), 0);
  EXPECT_EQ(read(dir.file("missing.smt")), 0);
  EXPECT_TRUE(smokit::messages().empty());
}

// A page read into a window that holds it already takes only its
// background again; a window that was emptied takes the whole page.
TEST_F(Pages, SamePageTwiceIsNotAppendedTwice) {
  pw::Page page{"p", {background({pw::color(4007, 0, 0, 0)}), object("Button"), object("Time")}};
  pw::Page other{"q", {background({pw::color(4007, 0xFFFF, 0xFFFF, 0xFFFF)}), object("Time")}};
  const std::string path = save("twice.smt", pw::page_file({page, other}));
  ASSERT_EQ(read(path, "p"), 1);
  ASSERT_EQ(read(path, "P"), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 3, 11}));
  ASSERT_EQ(read(path, "q"), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 3, 11, 11}));
  EXPECT_EQ(value(SMOobj[0], 4007), "255,255,255");
  // The same page in another window is that window's own.
  SmoObject **saved = SMOobj;
  int saved_count = SMOtotalObjs;
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  ASSERT_EQ(read(path, "p", 0, 0, 3), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 3, 11}));
  clear();
  SMOobj = saved;
  SMOtotalObjs = saved_count;
  clear();
  ASSERT_EQ(read(path, "p"), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 3, 11}));
}

// Broken pages: the read fails and what it appended goes again.
TEST_F(Pages, FailedReadsLeaveTheListAsItWas) {
  const pw::Page good{"good", {background(), object("Button")}};
  auto with = [](std::vector<pw::Value> bad) {
    return pw::Page{"p", {background(), object("Button"), object("Time"), object("Button", std::move(bad))}};
  };
  pw::Value huge = pw::text(4086, "x");
  huge.fixed = std::string("\xff\xff\xff\x7f", 4);   // a length far beyond the segment
  pw::Value beyond = pw::text(4086, "x");
  beyond.fixed = std::string("\x40\0\0\0", 4);        // past the page, into the next segment
  struct Case {
    const char *what;
    pw::Page page;
  } cases[] = {
      {"value type 15", with({pw::Value{4086, 15, "", ""}})},
      {"text length beyond the file", with({huge})},
      {"text length beyond the segment", with({beyond})},
      {"short fixed part", with({pw::Value{4086, 4, "\1", ""}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    const std::string path = save("f.smt", pw::page_file({good, c.page, good}));
    ASSERT_EQ(read(path, "good"), 1);
    SmoObject *before = SMOobj[1];
    EXPECT_EQ(read(path, "p"), 0);
    EXPECT_EQ(classes(), (std::vector<int>{0, 3}));
    EXPECT_EQ(SMOobj[1], before);
    EXPECT_EQ(SMOpag[0].count, 2);
    clear();
    EXPECT_EQ(read(path, "p"), 0);
    EXPECT_EQ(SMOtotalObjs, 0);
    EXPECT_EQ(SMOobj, nullptr);
  }
  // A page header that claims more objects than it holds.
  pw::Container c;
  c.segments = {{6, "p", pw::page_bytes(good).substr(0, 2) + std::string("\x10\0", 2) + pw::object_bytes(background())}};
  clear();
  EXPECT_EQ(read(save("short.smt", pw::container_bytes(c))), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
}

// A class of more properties than the reader's scratch table holds is
// refused, not read past the table's end.
TEST_F(Pages, ClassBeyondTheScratchTableIsRefused) {
  classtab::Table t = smokit::table();
  for (auto &cls : t.classes) {
    if (cls.id != SMO_CLASS_BUTTON) continue;
    for (int tag = 4900; static_cast<int>(cls.props.size()) <= SMO_SCRATCH_VALUES; ++tag) {
      t.props.push_back({tag, 0, 5, {}});
      cls.props.push_back({tag, 1, "-", {}});
    }
  }
  const std::string dat = classtab::build_dat(t);
  SMOfreeRegistry();
  ASSERT_EQ(SMOloadRegistryBytes(reinterpret_cast<const unsigned char *>(dat.data()), dat.size(), "big.dat"), 1);
  ASSERT_GT(SMOreg[SMO_CLASS_BUTTON].prop_count, SMO_SCRATCH_VALUES);
  pw::Page page{"p", {background(), object("Time"), object("Button", {pw::text(4950, "x")})}};
  EXPECT_EQ(read(save("wide.smt", pw::page_file({page}))), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
}

// ---- The product's writer --------------------------------------------------

std::string without_stamp(std::string bytes) {
  for (std::size_t i : {12, 13, 14, 15, 34, 35, 36, 37})
    if (i < bytes.size()) bytes[i] = 0;
  return bytes;
}

TEST_F(Pages, WriterRoundTrip) {
  pw::Object menu = object("Menu", {pw::text(4086, "menu")});
  menu.items = {{"one", {pw::boolean(4123, false)}}, {"two", {pw::text(4999, "item's own")}}};
  pw::Object stranger = object("AVeryLongClassNameOfThirtyTwoChr", {pw::quad(4132, 1, 2, 3, 4), pw::text(4990, "z")});
  stranger.code = 0x51;
  pw::Object button = object("Button", {pw::text(4086, "Label"), pw::boolean(4123, false), pw::color(4007, 0xFFFF, 0x8080, 0),
                                        pw::blob(4996, std::string("\0\1\2", 3)), pw::quad(4997, 0xFFFF, 2, 3, 4)}, 16000);
  pw::Object picture = object("Graphic", {pw::word(4038, 6030)});
  button.name = "btn1";
  pw::Object graphic = object("Button", {pw::word(4286, 6113)});
  pw::Object static_text = object("LiveCVText");
  static_text.code = 0;
  static_text.area = 4;
  pw::Page page{"Page One", {background({pw::color(4007, 0xFFFF, 0x8080, 0)}), button, graphic, stranger, menu, static_text, picture}};
  const std::string source = save("source.smt", pw::page_file({page}));
  ASSERT_EQ(read(source, "page one"), 1);
  ASSERT_EQ(classes(), (std::vector<int>{0, 3, 3, 20, 19, 19, 18, 16, 2}));

  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "first.smt"), 1);
  const std::string first = testkit::read_file(dir.file("first.smt"));
  // Written again from what it reads, the file is the same.
  clear();
  ASSERT_EQ(read(dir.file("first.smt"), "Page One"), 1);
  ASSERT_EQ(classes(), (std::vector<int>{0, 3, 3, 20, 19, 19, 18, 16, 2}));
  ASSERT_EQ(SMOWriteFile(dir.path().c_str(), "/second.smt"), 1);
  EXPECT_EQ(without_stamp(testkit::read_file(dir.file("second.smt"))), without_stamp(first));

  // What came back.
  const SmoObject *b = SMOobj[1];
  EXPECT_EQ(b->x, 512);
  EXPECT_EQ(value(b, TAG_NAME), "btn1");
  EXPECT_EQ(value(b, 4086), "Label");
  EXPECT_EQ(value(b, 4123), "False");
  EXPECT_EQ(value(b, 4007), "255,128,000");
  EXPECT_EQ(value(SMOobj[8], 4038), "Scale");
  ASSERT_NE(b->kept, nullptr);
  EXPECT_EQ(b->kept->first->tag, 4996);
  EXPECT_EQ(b->kept->first->size, 3u);
  EXPECT_EQ(b->kept->last->tag, 4997);
  EXPECT_EQ(value(SMOobj[0], 4007), "255,128,000");
  const SmoObject *u = SMOobj[3];
  EXPECT_STREQ(u->unknown->name, "AVeryLongClassNameOfThirtyTwoChr");
  EXPECT_EQ(u->unknown->code, 0x51);
  EXPECT_EQ(value(SMOobj[6], TAG_ITEM_COUNT), "2");
  EXPECT_EQ(value(SMOobj[5], TAG_NAME), "two");
  EXPECT_EQ(value(SMOobj[7], TAG_AREA_NUMBER), "4");

  // The stored form, field by field where the writer decides.
  ASSERT_GT(first.size(), 80u);
  EXPECT_EQ(first.substr(8, 2), std::string("\1\0", 2));   // file type 1
  // The button at x 512 of 1024 is stored at 16000, its colour as 16-bit
  // components, and the unknown object with its own name and code.
  EXPECT_NE(first.find(std::string("\x80\x3e", 2)), std::string::npos);
  EXPECT_NE(first.find(std::string("\xff\xff\x80\x80\0\0\0\0", 8)), std::string::npos);
  EXPECT_NE(first.find(std::string("AVeryLongClassNameOfThirtyTwoChr\0", 33)), std::string::npos);
  EXPECT_NE(first.find(std::string("OVK_GRAPHICBUTTON\0", 18)), std::string::npos);
}

// An object written where the file put it gets its stored place and size
// back exactly, though pixels and virtual units do not convert back (100
// units are 3 pixels at 1024, and 3 pixels 94 units); one moved, or written
// at a display size where the stored value no longer gives its pixels, is
// written from its pixels. The page background's are written as read.
TEST_F(Pages, WriterKeepsThePlacesOfObjectsWhereTheFilePutThem) {
  struct Case {
    const char *what;
    int dx;                  // pixels the object is moved right before the write
    int write_w, write_h;    // the display size written at
    std::vector<int> place;  // the object's x, y, width, height written
  } cases[] = {
      {"unchanged", 0, 1024, 864, {100, 15, 4999, 31999}},
      // 3 pixels right of 3 is 6: 187.5 units.
      {"moved", 3, 1024, 864, {188, 15, 4999, 31999}},
      // 3 pixels across are 48 units at 2000, where 100 units would be 6
      // pixels; down, the size is the same and so are the stored values.
      {"another display width", 0, 2000, 864, {48, 15, 2560, 31999}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    SetScalerRes(1024, 864);
    pw::Object b = object("Button", {}, 100);
    b.y = 15;
    b.width = 4999;
    b.height = 31999;
    pw::Object bg = background();
    bg.width = bg.height = 0;
    ASSERT_EQ(read(save("in.smt", pw::page_file({{"p", {bg, b}}}))), 1);
    ASSERT_EQ(SMOtotalObjs, 2);
    EXPECT_EQ((std::vector<int>{SMOobj[1]->x, SMOobj[1]->y, SMOobj[1]->width, SMOobj[1]->height}),
              (std::vector<int>{3, 0, 160, 864}));
    SMOobj[1]->x += c.dx;
    SetScalerRes(c.write_w, c.write_h);
    ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
    std::vector<pagereader::Page> pages;
    std::string error;
    ASSERT_TRUE(pagereader::read(testkit::read_file(dir.file("out.smt")), pages, error)) << error;
    ASSERT_EQ(pages[0].objects.size(), 2u);
    const pagereader::Object &o = pages[0].objects[1];
    EXPECT_EQ((std::vector<int>{o.x, o.y, o.width, o.height}), c.place);
    const pagereader::Object &page = pages[0].objects[0];
    EXPECT_EQ((std::vector<int>{page.x, page.y, page.width, page.height}), (std::vector<int>{0, 0, 0, 0}));
  }
}

// Bit 0 of a stored class code says live or static; written back, it is
// what the object is: set but for the page background and the static
// graphic and rich text, and for a Variable object as its live flag says
// (the one class that keeps the difference in the flag alone: a static
// Variable only loads its data, a live one shows it).
TEST_F(Pages, WriterStoresTheLiveCodeEachClassHas) {
  struct Case {
    const char *cls;
    std::uint32_t stored;
    int id;
    bool live;
    std::uint32_t written;
  } cases[] = {
      {"Variable", 1, 26, true, 1},
      {"Variable", 0, 26, false, 0},
      {"Variable", 0x80000003, 26, true, 1},
      {"Variable", 0x80000002, 26, false, 0},
      {"Button", 0, 3, false, 1},
      {"Graphic", 1, 2, true, 1},
      {"Graphic", 0, 13, false, 0},
      {"LiveCVText", 1, 14, true, 1},
      {"LiveCVText", 0, 16, false, 0},
  };
  pw::Object back = background();
  back.code = 1;
  pw::Page page{"p", {back}};
  for (const Case &c : cases) {
    pw::Object o = object(c.cls);
    o.code = c.stored;
    page.objects.push_back(o);
  }
  ASSERT_EQ(read(save("live.smt", pw::page_file({page}))), 1);
  // Read back, an object is as live as the code it was written with.
  auto check = [&](bool again) {
    SCOPED_TRACE(again ? "read back" : "as read");
    ASSERT_EQ(SMOtotalObjs, static_cast<int>(std::size(cases)) + 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
      const SmoObject *o = SMOobj[k + 1];
      EXPECT_EQ(o->cls->id, cases[k].id) << k;
      EXPECT_EQ((o->flags & SMO_F_LIVE) != 0, again ? cases[k].written == 1 : cases[k].live) << k;
    }
  };
  check(false);
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
  std::vector<pagereader::Page> pages;
  std::string error;
  ASSERT_TRUE(pagereader::read(testkit::read_file(dir.file("out.smt")), pages, error)) << error;
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].objects.size(), std::size(cases) + 1);
  EXPECT_EQ(pages[0].objects[0].code, 0u) << "page background";
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(pages[0].objects[k + 1].code, cases[k].written) << k << " " << cases[k].cls << " " << cases[k].stored;
  clear();
  ASSERT_EQ(read(dir.file("out.smt")), 1);
  check(true);
}

TEST_F(Pages, WriterMenuItemCountIsTheItemsWritten) {
  pw::Object menu = object("Menu");
  menu.items = {{"one", {}}, {"two", {}}};
  pw::Page page{"p", {background(), menu}};
  ASSERT_EQ(read(save("menu.smt", pw::page_file({page}))), 1);
  // The menu claims five items; two stand before it.
  const int at = SMOLocateInx(SMOobj[3], TAG_ITEM_COUNT);
  SMOsetPropValue(SMOobj[3], at, "5");
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
  clear();
  ASSERT_EQ(read(dir.file("out.smt")), 1);
  EXPECT_EQ(classes(), (std::vector<int>{0, 19, 19, 18}));
  EXPECT_EQ(value(SMOobj[3], TAG_ITEM_COUNT), "2");
}

// A page background's colour is stored when it was chosen, as chosen, and
// not at all when it never was: a colour record cannot say "not set" (the
// text would be stored as black), and a page without one leaves the window
// under it as it was. A transparent page stores no colour either.
TEST_F(Pages, WriterStoresOnlyAChosenPageColour) {
  const pw::Value orange = pw::color(TAG_BACKGROUND, 0xFFFF, 0x8080, 0);
  struct Case {
    const char *what;
    std::vector<pw::Value> stored;   // the background's records in the file read
    const char *colour;              // then set through the property interface, null for none
    const char *transparent;
    const char *written;             // the colour record's text in the file written, null for none
  } cases[] = {
      {"never chosen", {}, nullptr, nullptr, nullptr},
      {"chosen in the file read", {orange}, nullptr, nullptr, "255,128,000"},
      {"chosen black", {}, "0,0,0", nullptr, "000,000,000"},
      {"chosen, opaque in lower case", {}, "10,20,30", "false", "010,020,030"},
      {"chosen, then made transparent", {orange}, nullptr, "True", nullptr},
      {"set back to not set", {orange}, "CVNOTSET", nullptr, nullptr},
      {"set back in another case", {orange}, "cvnotset", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    ASSERT_EQ(read(save("in.smt", pw::page_file({{"p", {background(c.stored), object("Button")}}}))), 1);
    if (c.colour) SMOsetPropValue(SMOobj[0], SMOLocateInx(SMOobj[0], TAG_BACKGROUND), c.colour);
    if (c.transparent) SMOsetPropValue(SMOobj[0], SMOLocateInx(SMOobj[0], 4375), c.transparent);
    ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "out.smt"), 1);
    std::vector<pagereader::Page> pages;
    std::string error;
    ASSERT_TRUE(pagereader::read(testkit::read_file(dir.file("out.smt")), pages, error)) << error;
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].objects.size(), 2u);
    const pagereader::Prop *colour = pages[0].objects[0].prop(TAG_BACKGROUND);
    if (c.written) {
      ASSERT_NE(colour, nullptr);
      EXPECT_EQ(colour->text, c.written);
    } else {
      EXPECT_EQ(colour, nullptr) << colour->text;
    }
    // Read back, a page without a colour has none; one with a colour is
    // opaque.
    clear();
    ASSERT_EQ(read(dir.file("out.smt")), 1);
    EXPECT_EQ(value(SMOobj[0], TAG_BACKGROUND), c.written ? c.written : "CVNOTSET");
    EXPECT_EQ(is_default(SMOobj[0], TAG_BACKGROUND), !c.written);
    EXPECT_EQ(is_default(SMOobj[0], 4375), !c.written);
  }
}

int entries_in(const std::string &path) {
  int n = 0;
  DIR *d = opendir(path.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// A write that fails half way (the file size limit) leaves the old file
// as it was and no temporary file behind.
TEST_F(Pages, FailedWriteLeavesTheOldFile) {
  std::vector<pw::Object> many{background()};
  for (int i = 0; i < 300; ++i) many.push_back(object("Button", {pw::text(4086, std::string(100, 'a' + i % 26))}));
  ASSERT_EQ(read(save("big.smt", pw::page_file({{"big", many}}))), 1);
  const std::string old = pw::page_file({{"old", {background()}}});
  const std::string target = save("target.smt", old);
  const int files = entries_in(dir.path());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8000, 8000};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(SMOWriteFile((dir.path() + "/").c_str(), "target.smt") == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should fail";
  EXPECT_EQ(testkit::read_file(target), old);
  EXPECT_EQ(entries_in(dir.path()), files);
  // Without the limit it goes through.
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "target.smt"), 1);
  clear();
  ASSERT_EQ(read(target), 1);
  EXPECT_EQ(SMOtotalObjs, 301);
  EXPECT_EQ(entries_in(dir.path()), files);
}

// ---- Saved unchanged -------------------------------------------------------------

using pagereader::Stored;
std::vector<std::vector<Stored>> stored_objects(const std::string &bytes) {
  std::string error;
  std::vector<std::vector<Stored>> out = pagereader::stored_objects(bytes, error);
  EXPECT_TRUE(error.empty()) << error;
  return out;
}

// A page file read by the editor's reader and written back by its writer
// keeps every object, in its order, with its class, place and size, for
// every kind of object a page holds, whoever wrote the file. Where the
// stored class name or code changes, the class the object reads as does
// not: the name follows from the object's class and, for a button, its
// label type; the code's live bit follows from the class.
TEST_F(Pages, EveryObjectKeepsItsClassPlaceAndSizeThroughAnUnchangedSave) {
  struct Case {
    const char *what;
    pw::Object stored;
    const char *cls;        // the class name written back, null: as stored
    std::uint32_t code;     // the class code written back
  };
  using pw::unplaced;
  const pw::RecordExtras extra = pw::record_extras();
  const std::vector<Case> cases = {
      {"page background", unplaced("Select", 0), nullptr, 0},
      {"graphic", unplaced("Graphic", 1), nullptr, 1},
      {"graphic stored static", unplaced("Graphic", 0), "StaticGraphic", 0},
      {"static graphic", extra.static_graphic, nullptr, 0},
      {"static graphic stored live", unplaced("StaticGraphic", 1), nullptr, 0},
      {"button", unplaced("Button", 1), nullptr, 1},
      {"button labelled TEXT", unplaced("Button", 1, {pw::word(TAG_LABEL_TYPE, 6042)}), nullptr, 1},
      {"button labelled GRAPHIC", unplaced("Button", 1, {pw::word(TAG_LABEL_TYPE, 6097)}), "OVK_GRAPHICBUTTON", 1},
      {"graphic button labelled BITMAP", unplaced("OVK_GRAPHICBUTTON", 1, {pw::word(TAG_LABEL_TYPE, 6043)}), nullptr,
       1},
      {"graphic button labelled TEXT", unplaced("OVK_GRAPHICBUTTON", 1, {pw::word(TAG_LABEL_TYPE, 6042)}), "Button", 1},
      {"arrow", unplaced("Arrow", 1), nullptr, 1},
      {"toggle with a name", extra.named_toggle, nullptr, 1},
      {"radio", unplaced("Radio", 1), nullptr, 1},
      {"group", unplaced("Group", 1), nullptr, 1},
      {"text", unplaced("MotifText", 1), nullptr, 1},
      {"scrolled text", unplaced("ScrolledMotifText", 1), nullptr, 1},
      {"list", unplaced("List", 1), nullptr, 1},
      {"time", unplaced("Time", 1, {pw::boolean(TAG_SENSITIVE, true)}), nullptr, 1},
      {"transparent", unplaced("Transparent", 1), nullptr, 1},
      {"live rich text", unplaced("LiveCVText", 1), nullptr, 1},
      {"live rich text stored static", unplaced("LiveCVText", 0), "StaticCVText", 0},
      {"static rich text", extra.static_text, nullptr, 0},
      {"window", unplaced("Window", 1), nullptr, 1},
      {"movie", unplaced("Movie", 1), nullptr, 1},
      {"menu with its items", extra.menu, nullptr, 1},
      {"menu item before no menu", unplaced("MenuItem", 1, {pw::text(TAG_NAME, "lonely")}), nullptr, 1},
      {"unknown class", unplaced("Strange", 7, {pw::text(4086, "kept")}), nullptr, 7},
      {"audio", unplaced("Audio", 1), nullptr, 1},
      {"audio on the CD device", unplaced("Audio", 1, {pw::word(4157, 6082)}), "CDAudio", 1},
      {"audio on the MIDI device (unknown)", unplaced("Audio", 1, {pw::word(4157, 6081)}), nullptr, 1},
      {"CD audio", unplaced("CDAudio", 1), nullptr, 1},
      {"keyboard", unplaced("Keyboard", 1), nullptr, 1},
      {"picture button", unplaced("PictButton", 1), nullptr, 1},
      {"live variable", unplaced("Variable", 1, {pw::u8(4111, 1)}), nullptr, 1},
      {"static variable", unplaced("Variable", 0, {pw::u8(4111, 1)}), nullptr, 0},
      {"combination box", unplaced("Combo", 1), nullptr, 1},
      {"menu item last on the page", unplaced("MenuItem", 1, {pw::text(TAG_NAME, "last")}), nullptr, 1},
  };
  // Places and sizes that no pixel of the display size gives back exactly,
  // a different one for each object.
  std::vector<pw::Object> objects;
  std::vector<Stored> want;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    pw::Object o = cases[i].stored;
    const int n = static_cast<int>(i);
    o.x = static_cast<std::int16_t>(101 + 811 * n);
    o.y = static_cast<std::int16_t>(99 + 733 * n);
    o.width = static_cast<std::int16_t>(3001 + 7 * n);
    o.height = static_cast<std::int16_t>(2999 - 5 * n);
    objects.push_back(o);
    std::vector<std::string> items;
    for (const pw::Item &item : o.items) items.push_back(item.name);
    want.push_back({cases[i].cls ? cases[i].cls : o.cls, cases[i].code, o.x, o.y, o.width, o.height, items});
  }
  const std::string source = save("every.smt", pw::page_file({{"Every", objects}, {"Second", {objects[0], objects[5]}}}));
  ASSERT_EQ(stored_objects(testkit::read_file(source)).size(), 2u);

  // The display size pages are read and written at, as the editor has it.
  SetScalerRes(1024, 864);
  ASSERT_EQ(SMOReadFile(source.c_str()), 1);
  ASSERT_EQ(SMOtotalPags, 2);
  ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "saved.smt"), 1);
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  SMODeleteAll();
  const std::vector<std::vector<Stored>> got = stored_objects(testkit::read_file(dir.file("saved.smt")));
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[0][i], want[i]) << cases[i].what;
  EXPECT_EQ(got[1], (std::vector<Stored>{want[0], want[5]}));

  // Read again, each object is of the class the first read made of it.
  std::vector<int> first_read, second_read;
  for (const std::string &path : {source, dir.file("saved.smt")}) {
    ASSERT_EQ(SMOReadFile(path.c_str()), 1);
    std::vector<int> &ids_read = path == source ? first_read : second_read;
    ids_read = ids(SMOpag[0]);
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMODeleteAll();
  }
  EXPECT_EQ(second_read, first_read);
}

// ---- The editor's readers ------------------------------------------------------

TEST_F(Pages, EditorListsReadsAndImportsPages) {
  pw::Page a{"Alpha", {background(), object("Button")}};
  pw::Page b{"Beta", {background(), object("Time"), object("Time")}};
  const std::string path = save("pages.smt", pw::page_file({a, b}));
  int count = -1;
  char **names = SMOget_pages_in_file(path.c_str(), &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[0], "Alpha");
  EXPECT_STREQ(names[1], "Beta");
  EXPECT_EQ(SMOfree_page_list(names, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SMOget_pages_in_file(save("none.smt", pw::page_file({})).c_str(), &count), nullptr);
  EXPECT_EQ(count, 0);
  names = SMOget_pages_in_file(save("old.smt", pw::old_file(500003, {{"one", {}}, {"two", {}}}, true)).c_str(), &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(names[1], "two");
  SMOfree_page_list(names, &count);

  ASSERT_EQ(SMOReadFile(path.c_str()), 1);
  ASSERT_EQ(SMOtotalPags, 2);
  EXPECT_STREQ(SMOpag[1].name, "Beta");
  EXPECT_EQ(ids(SMOpag[0]), (std::vector<int>{0, 3}));
  EXPECT_EQ(ids(SMOpag[1]), (std::vector<int>{0, 11, 11}));
  // Importing two names of which the first exists already.
  pw::Page gamma{"Gamma", {background(), object("Time")}};
  const std::string more = save("more.smt", pw::page_file({pw::Page{"beta", {background()}}, gamma}));
  const char *wanted[] = {"BETA", "gamma", nullptr};
  ASSERT_EQ(SMOImportPages(more.c_str(), wanted), 1);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 43);
  ASSERT_EQ(SMOtotalPags, 3);
  EXPECT_STREQ(SMOpag[2].name, "Gamma");
  EXPECT_EQ(ids(SMOpag[2]), (std::vector<int>{0, 11}));
  EXPECT_EQ(SMOmodified, 1);
  // Not a page file; an old file given to an import.
  smokit::messages().clear();
  EXPECT_EQ(SMOReadFile(save("text.smt", "a text file, long enough for a header").c_str()), 0);
  EXPECT_EQ(SMOImportPages(save("old.smt", pw::old_file(500003, {}, false)).c_str(), wanted), 0);
  ASSERT_EQ(smokit::messages().size(), 2u);
  EXPECT_EQ(smokit::messages()[0].id, 42);
  EXPECT_EQ(smokit::messages()[1].id, 67);
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  SMODeleteAll();
}

// The descriptions the pagewrite command turns into page files read as
// they say.
TEST_F(Pages, PagewriteCommand) {
  struct Case {
    const char *description;
    const char *page;
    std::vector<int> classes;
  } cases[] = {
      {"every_type.pgt", "first page", {0, 3, 19, 19, 18, 20, 22, 16}},
      {"every_type.pgt", "SECOND", {0, 11}},
      {"old_little.pgt", "second", {0, 2}},
      {"old_big.pgt", "first", {0, 3}},
      {"old_prop2.pgt", nullptr, {0, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.description);
    clear();
    const std::string out = dir.file("out.smt");
    testkit::RunResult r = testkit::run(
        {testkit::env("PAGEWRITE_BIN"), testkit::env("RUNSHOW_SOURCE_DIR") + "/tests/fuzz/seeds/page/" + c.description, out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read(out, c.page), 1);
    EXPECT_EQ(classes(), c.classes);
  }
}

// A page segment whose length claims 3 GiB, in a file made that long with
// nothing but the page's few bytes and a hole (the catalog after it): more
// than any page holds, so it is memory not taken (message 4), and nothing
// of the page is read. The same page of its own length reads.
TEST_F(Pages, APageSegmentClaimingMoreThanAnyPageIsNotTakenIntoMemory) {
  pw::Container c;
  c.segments.push_back({6, "p", pw::page_bytes({"p", {background(), object("Button")}})});
  std::string bytes = pw::container_bytes(c);
  ASSERT_EQ(read(save("page.smt", bytes), "p"), 1);
  clear();
  smokit::messages().clear();

  auto set32 = [](std::string &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  const std::uint32_t segment = pw::data_offset(c, 0) - 10 - 2;   // its header and "p"
  const std::uint32_t claim = std::uint32_t{3} << 30;
  std::string catalog = bytes.substr(pw::catalog_offset(c));
  bytes.resize(pw::catalog_offset(c));
  set32(bytes, segment + 4, claim);        // the segment's length
  set32(catalog, 12 + 12, claim);          // its catalog entry's
  set32(bytes, 16, segment + claim);       // where the catalog lies
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 34; ++i) sum += static_cast<unsigned char>(bytes[i]);
  for (unsigned char b : catalog) sum += b;
  set32(bytes, 34, sum);
  const std::string path = save("huge.smt", bytes);
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, catalog.data(), catalog.size(), static_cast<off_t>(segment) + claim),
            static_cast<ssize_t>(catalog.size()));
  close(fd);

  EXPECT_EQ(read(path, "p"), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 4);   // "Out of memory."
  unlink(path.c_str());
}

// ---- 5.0 files ---------------------------------------------------------------

class OldPages : public Pages {};

TEST_F(OldPages, BothByteOrders) {
  pw::OldObject bg;
  bg.cls = 0;
  pw::OldObject button;
  button.cls = 3;
  button.x = 12;
  button.y = 34;
  button.width = 50;
  button.height = 20;
  button.props = {{5029, 0, "", "77", ""}, {5065, 0, "", "65535,32768,0", ""}, {5079, 0, "", "XDefault", ""},
                  {4000, 0, "", "bad tag", ""}, {5999, 0, "", "unknown tag", ""}, {5042, 0, "", "oldname", ""}};
  pw::OldObject unknown;
  unknown.cls = 20;
  unknown.props = {{5079, 0, "", "skipped", ""}};
  pw::OldPage first{"first", {bg}};
  pw::OldPage second{"Second", {bg, button, unknown}};
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    clear();
    const std::string path = save("old.smt", pw::old_file(500003, {first, second}, big));
    EXPECT_TRUE(SMOFileIs50(path.c_str()));
    ASSERT_EQ(read(path, "SECOND", 3, 4, 3), 1);
    ASSERT_EQ(classes(), (std::vector<int>{0, 3}));
    const SmoObject *b = SMOobj[1];
    EXPECT_EQ(b->x, 15);
    EXPECT_EQ(b->y, 38);
    EXPECT_EQ(b->width, 50);
    EXPECT_EQ(value(b, TAG_X), "77");                 // 5029 arrives as 4130, in pixels
    EXPECT_EQ(value(b, 4007), "255,128,000");         // 5065 is the background colour
    EXPECT_TRUE(is_default(b, 4086));                 // "XDefault" reads as the default
    EXPECT_EQ(value(b, TAG_NAME), "oldname");
    EXPECT_EQ(b->win_index, 3);
    EXPECT_STREQ(SMOpag[0].name, "Second");
    EXPECT_EQ(SMOtotalPags, 0);
  }
}

// A 5.0 page whose button carries data claiming 2 GiB, in a file made 64
// GB long with a hole: more than any text or picture of a page, so it is
// not taken into memory; the page is reported as unreadable and not read.
TEST_F(OldPages, DataClaimingMoreThanAnyPictureIsNotTakenIntoMemory) {
  pw::OldObject bg;
  pw::OldObject button;
  button.cls = 3;
  button.props = {{5029, 0, "", "", "DATA-HERE"}};
  std::string bytes = pw::old_file(500003, {{"p", {bg, button}}}, false);
  const std::size_t data = bytes.find("DATA-HERE");
  ASSERT_NE(data, std::string::npos);
  // The record's last word, just before its data, is the data's length.
  for (int i = 0; i < 4; ++i) bytes[data - 4 + i] = static_cast<char>(0x7fffffffu >> (8 * i));
  const std::string path = save("huge.smt", bytes);
  ASSERT_EQ(truncate(path.c_str(), off_t{64} << 30), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(read(path), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Encountered error reading object properties, Prop3."), std::string::npos) << out;
  unlink(path.c_str());
}

TEST_F(OldPages, Prop2RecordsFollowTheClassList) {
  pw::OldObject button;
  button.cls = 3;
  // Button's list starts 5001 5003 5063 ...: the third record is 5063 (4285).
  button.props = {{0, 0, "", "a", ""}, {0, 0, "", "b", ""}, {0, 0, "", "Center", ""}};
  pw::OldObject bg;
  const std::string path = save("p2.smt", pw::old_file(500002, {{"p", {bg, button}}}, true));
  ASSERT_EQ(read(path), 1);
  ASSERT_EQ(classes(), (std::vector<int>{0, 3}));
  EXPECT_EQ(value(SMOobj[1], 4285), "Center");
}

TEST_F(OldPages, EdgesAndFailures) {
  pw::OldObject bg;
  pw::OldObject button;
  button.cls = 3;
  button.props = {{5086, 0, "", "True", ""}};
  std::string name(200, 'N');   // longer than the record holds: cut, and still terminated
  const std::string path = save("e.smt", pw::old_file(500003, {{name, {bg, button}}}, false));
  ASSERT_EQ(read(path, std::string(127, 'n').c_str()), 1);
  EXPECT_EQ(std::string(SMOpag[0].name), std::string(127, 'N'));
  clear();
  // A page that is not there: 0, the list as it was.
  EXPECT_EQ(read(path, "missing"), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
  // ... and reported, naming the page and the file.
  ASSERT_EQ(smokit::messages().size(), 1u);
  EXPECT_EQ(smokit::messages()[0].id, 5);
  EXPECT_EQ(smokit::messages()[0].args, (std::vector<std::string>{"Page \"missing\"", path}));
  smokit::messages().clear();
  // No pages: 1 with nothing read.
  EXPECT_EQ(read(save("none.smt", pw::old_file(500003, {}, true))), 1);
  EXPECT_EQ(SMOtotalObjs, 0);
  // Properties of the oldest versions cannot be read.
  EXPECT_EQ(read(save("v0.smt", pw::old_file(500001, {{"p", {bg, button}}}, false))), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
  // A text length beyond the file fails without reading on.
  std::string b = pw::old_file(500003, {{"p", {bg, button}}}, false);
  const std::size_t record = 2016 + 140 + 76 + 76;   // the button's first property record
  b[record + 12] = '\xff';
  b[record + 13] = '\xff';
  b[record + 14] = '\xff';
  b[record + 15] = '\x7f';
  EXPECT_EQ(read(save("long.smt", b)), 0);
  EXPECT_EQ(SMOtotalObjs, 0);
  // Not old files.
  for (std::uint32_t v : {499999u, 500004u}) {
    std::string w(4, '\0');
    for (int i = 0; i < 4; ++i) w[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    EXPECT_FALSE(SMOFileIs50(save("w.smt", w + "rest").c_str()));
  }
  EXPECT_FALSE(SMOFileIs50(dir.file("missing").c_str()));
  EXPECT_TRUE(smokit::messages().empty());
}

// A damaged file's system error line goes to standard error, in both
// formats, unless the readers are told to keep it quiet (as a fuzzing run,
// which reads thousands a minute, does).
TEST_F(OldPages, DamagedFilesSayWhyUnlessQuiet) {
  pw::OldObject bg;
  pw::OldObject button;
  button.cls = 3;
  button.props = {{5086, 0, "", "True", ""}};
  std::string old = pw::old_file(500003, {{"p", {bg, button}}}, false);
  const std::size_t record = 2016 + 140 + 76 + 76;   // the button's first property record
  old.replace(record + 12, 4, "\xff\xff\xff\x7f");  // a text length beyond the file
  const std::string files[] = {
      save("new.smt", pw::page_file({pw::Page{"p", {background(), object("Button", {pw::Value{4086, 15, "", ""}})}}})),
      save("old.smt", old)};
  for (const bool quiet : {false, true}) {
    for (const std::string &path : files) {
      SCOPED_TRACE(path + (quiet ? ", quiet" : ""));
      SMOsetReadErrorsQuiet(quiet);
      testing::internal::CaptureStderr();
      EXPECT_EQ(read(path), 0);
      const std::string err = testing::internal::GetCapturedStderr();
      if (quiet) EXPECT_EQ(err, "");
      else EXPECT_NE(err.find("Error Reading/Writing SMO file"), std::string::npos) << err;
      clear();
    }
  }
  SMOsetReadErrorsQuiet(false);
}

// A menu's item block is where a menu keeps the copies of its items while
// it runs; bytes an old file stores under its tag are not those copies and
// are dropped, so that nothing takes them for copies when the menu goes.
TEST_F(OldPages, StoredBytesNeverStandForAMenusItemCopies) {
  pw::OldObject bg;
  pw::OldObject menu;
  menu.cls = SMO_CLASS_MENU;
  menu.props = {{5144, 0, "", "", std::string(32, '\x41')}, {5042, 0, "", "menu", ""}};
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    clear();
    ASSERT_EQ(read(save("m.smt", pw::old_file(500003, {{"p", {bg, menu}}}, big))), 1);
    ASSERT_EQ(classes(), (std::vector<int>{0, SMO_CLASS_MENU}));
    const SmoObject *m = SMOobj[1];
    EXPECT_EQ(value(m, TAG_NAME), "menu");
    const int at = SMOLocateInx(m, TAG_MENU_ITEMS);
    ASSERT_GE(at, 0);
    EXPECT_EQ(m->values[at]->data, nullptr);
    EXPECT_EQ(m->values[at]->size, 0u);
  }
}

// A 5.0 page holds its objects by class id and in pixels: saved in the
// current form, each keeps its class, and its place and size are the
// pixels in virtual units.
TEST_F(OldPages, EveryObjectKeepsItsClassThroughASaveInTheCurrentForm) {
  struct Case {
    int id;
    const char *cls;
    std::uint32_t code;
  } cases[] = {
      {0, "Select", 0},       {2, "Graphic", 1},      {3, "Button", 1},       {4, "Arrow", 1},
      {5, "Toggle", 1},       {6, "Radio", 1},        {7, "Group", 1},        {8, "MotifText", 1},
      {9, "ScrolledMotifText", 1}, {10, "List", 1},   {11, "Time", 1},        {12, "Transparent", 1},
      {13, "StaticGraphic", 0}, {14, "LiveCVText", 1}, {15, "Window", 1},     {16, "StaticCVText", 0},
      {17, "Movie", 1},       {18, "Menu", 1},        {21, "Audio", 1},       {22, "CDAudio", 1},
      {23, "Keyboard", 1},    {25, "PictButton", 1},  {26, "Variable", 0},    {27, "Combo", 1},
  };
  auto scaled = [](int v, int resolution) {
    const long q = static_cast<long>(v) * 32000 * 10 / resolution;
    return static_cast<int>(q / 10 + (q % 10 >= 5 ? 1 : 0));
  };
  std::vector<pw::OldObject> objects;
  std::vector<Stored> want;
  for (const Case &c : cases) {
    pw::OldObject o;
    o.cls = c.id;
    const int n = static_cast<int>(objects.size());
    if (c.id != 0) {
      o.x = 7 + 37 * n;
      o.y = 9 + 29 * n;
      o.width = 93 + n;
      o.height = 61 - n;
    }
    objects.push_back(o);
    if (c.id == 0)
      want.push_back({c.cls, c.code, 0, 0, 32000, 32000, {}});
    else
      want.push_back({c.cls, c.code, scaled(o.x, 1024), scaled(o.y, 864), scaled(o.width, 1024), scaled(o.height, 864), {}});
  }
  // The editor's display: a page background it makes covers it.
  const int display[2] = {SMOmach[2], SMOmach[3]};
  SMOmach[2] = 1024;
  SMOmach[3] = 864;
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const std::string source = save("old.smt", pw::old_file(500003, {{"Old", objects}}, big));
    SetScalerRes(1024, 864);
    ASSERT_EQ(SMOReadFile(source.c_str()), 1);
    ASSERT_EQ(SMOWriteFile((dir.path() + "/").c_str(), "saved.smt"), 1);
    SMOobj = nullptr;
    SMOtotalObjs = 0;
    SMODeleteAll();
    const std::vector<std::vector<Stored>> got = stored_objects(testkit::read_file(dir.file("saved.smt")));
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[0][i], want[i]) << cases[i].cls;
  }
  SMOmach[2] = display[0];
  SMOmach[3] = display[1];
}

}  // namespace
