// The class registry read from the built "smo.dat", and the reader's edges
// on small files written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "tests/smo/smokit.h"

namespace {

class BuiltRegistry : public ::testing::Test {
 protected:
  // Each test gets a freshly loaded registry. A fatal failure here keeps the test body from
  // running, so the tests can index SMOreg without checking the load themselves.
  void SetUp() override { ASSERT_TRUE(smokit::load_built()); }
  void TearDown() override { SMOfreeRegistry(); }
};

// Indexed by class id, so the order matters: kNames[15] is "Window" because class 15 is.
const char *kNames[28] = {"Select", "Core", "Graphic", "Button", "Arrow", "Toggle", "Radio",
                          "Group", "MotifText", "ScrolledMotifText", "List", "Time", "Transparent",
                          "StaticGraphic", "LiveCVText", "Window", "StaticCVText", "Movie", "Menu",
                          "MenuItem", "Unknown", "Audio", "CDAudio", "Keyboard", "System", "PictButton",
                          "Variable", "Combo"};

// A class's property entry holds an index into propINFO, where tag and type live, while the
// default belongs to the class's own entry. Two classes can therefore share a property and differ
// in its default. The helpers check no bounds; callers compare pos with prop_count first where it
// may be too large.
int tag_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->tag; }
int type_at(int cls, int pos) { return propINFO[SMOreg[cls].props[pos]->prop]->type; }
const char *def_at(int cls, int pos) { return SMOreg[cls].props[pos]->def; }

TEST_F(BuiltRegistry, ClassIdsAndNames) {
  // Fatal on a mismatch, since the loop below reads 28 entries.
  ASSERT_EQ(SMOtotalReg, 28);
  for (int id = 0; id < 28; ++id) {
    EXPECT_EQ(SMOreg[id].id, id);
    EXPECT_STREQ(SMOreg[id].name, kNames[id]);
  }
}

TEST_F(BuiltRegistry, PropertyCountsAndTagsFollowTheTable) {
  const auto &t = smokit::table();
  ASSERT_EQ(SMOtotalProps, static_cast<int>(t.props.size()));
  for (const auto &c : t.classes) {
    // The count has to match before the tags are read, or tag_at could run past the end of props.
    // Order counts as well: entry k of the table must be entry k of the class.
    ASSERT_EQ(SMOreg[c.id].prop_count, static_cast<int>(c.props.size())) << c.name;
    for (std::size_t k = 0; k < c.props.size(); ++k) EXPECT_EQ(tag_at(c.id, static_cast<int>(k)), c.props[k].tag);
  }
}

// Positions that class code reads by number.
TEST_F(BuiltRegistry, FixedPositions) {
  struct Pos {
    int cls, pos, tag;   // tag 0: any
  };
  // {15, 6, 4022} says that entry 6 of class 15 (Window) has tag 4022. A property inserted ahead
  // of such an entry shifts it and fails here, before class code reads the wrong one.
  const Pos cases[] = {
      {0, 0, 4007}, {15, 6, 4022}, {15, 14, 4097}, {3, 29, 4286}, {13, 0, 4015}, {13, 4, 4068},
      {2, 48, 4068}, {2, 57, 4015}, {19, 13, 4180}, {21, 1, 4151}, {22, 1, 4151}, {10, 21, 4082},
      {10, 29, 4104}, {10, 30, 4105}, {10, 31, 4110}, {8, 27, 4068}, {8, 36, 4096}, {8, 43, 4114},
      {8, 51, 4129}, {9, 42, 4114}, {11, 1, 4041}, {18, 16, 4123}, {14, 66, 4114}, {14, 41, 4068},
      {21, 7, 4068}, {17, 14, 4068}, {23, 6, 0}, {26, 0, 4151}, {27, 33, 0}, {25, 35, 4291},
  };
  for (const Pos &p : cases) {
    ASSERT_LT(p.pos, SMOreg[p.cls].prop_count) << SMOreg[p.cls].name << " " << p.pos;
    // With tag 0 only the existence of the position is checked, which the bound above has done.
    if (p.tag) {
      EXPECT_EQ(tag_at(p.cls, p.pos), p.tag) << SMOreg[p.cls].name << " " << p.pos;
    }
  }
  EXPECT_EQ(type_at(0, 0), 7);
  EXPECT_EQ(type_at(0, 2), 1);
  EXPECT_NE(tag_at(15, 18), 4123);
  EXPECT_GE(SMOreg[15].prop_count, 27);
  // The run window's object carries the event switches and applications.
  for (int tag : {4045, 4046, 4047, 4059, 4060, 4061, 4051, 4053, 4256, 4257, 4258, 4271, 4272, 4273, 4264, 4268}) {
    // These tags may stand at any position of class 15; only their presence is required.
    bool found = false;
    for (int k = 0; k < SMOreg[15].prop_count; ++k) found |= tag_at(15, k) == tag;
    EXPECT_TRUE(found) << tag;
  }
  EXPECT_STREQ(def_at(24, 2), "System");
}

TEST_F(BuiltRegistry, DefaultsResolveByValueType) {
  EXPECT_STREQ(def_at(0, 0), "CVNOTSET");     // a colour without a default
  EXPECT_STREQ(def_at(0, 2), "False");        // a boolean
  EXPECT_STREQ(def_at(3, 29), "TEXT");        // a value word (6042)
  EXPECT_STREQ(def_at(11, 7), "Periodic");    // a value word (6017)
  EXPECT_STREQ(def_at(22, 22), "CD");         // CD audio's device is the word page files compare
  EXPECT_STREQ(def_at(21, 23), "Sampled Sound");
  for (int id = 0; id < 28; ++id)
    for (int k = 0; k < SMOreg[id].prop_count; ++k) {
      ASSERT_NE(def_at(id, k), nullptr);
      // Type 1 is the boolean type, whose default has to arrive as one of these two words.
      if (type_at(id, k) == 1) {
        EXPECT_TRUE(!std::strcmp(def_at(id, k), "True") || !std::strcmp(def_at(id, k), "False"));
      }
      // A default that is absent reads "CVNOTSET", so an empty string would mean that one was not
      // resolved.
      EXPECT_STRNE(def_at(id, k), "") << SMOreg[id].name << " " << k;
    }
}

TEST_F(BuiltRegistry, ValueWordsAreSortedByText) {
  // Counts the properties that have value words, so that the test cannot pass by finding none to
  // compare.
  int with_values = 0;
  for (int i = 0; i < SMOtotalProps; ++i) {
    const SmoPropInfo *p = propINFO[i];
    if (!p->value_count) continue;
    ++with_values;
    ASSERT_NE(p->value_labels, nullptr);
    for (int k = 1; k < p->value_count; ++k) {
      char a[64], b[64];
      // The values are message numbers, so their texts have to be fetched to check the order.
      // Comparing neighbours is enough, and equal texts are allowed.
      smokit::text_of(p->values[k - 1], a, sizeof a);
      smokit::text_of(p->values[k], b, sizeof b);
      EXPECT_LE(std::strcmp(a, b), 0) << p->tag;
    }
  }
  EXPECT_GT(with_values, 5);
}

TEST_F(BuiltRegistry, TheResourceNames) {
  // A set, because several properties may carry the same resource name; the 32 below counts
  // distinct names.
  std::set<std::string> names;
  for (int i = 0; i < SMOtotalProps; ++i) {
    if (propINFO[i]->resource) {
      EXPECT_EQ(propINFO[i]->kind, 1);
      names.insert(propINFO[i]->resource);
    }
  }
  EXPECT_EQ(names.size(), 32u);
  for (const char *n : {"background", "fontList", "labelString", "XmSTRING", "scrollBarPlacement", "set"})
    EXPECT_EQ(names.count(n), 1u) << n;
  EXPECT_STREQ(propINFO[SMOreg[0].props[0]->prop]->name, "Background");
  EXPECT_EQ(SMOreg[15].OBJValue != nullptr, true);
  EXPECT_NE(SMOreg[0].Create, nullptr);
  // A class may come without a handler, as class 24 (System) does here, so callers have to test
  // the pointer.
  EXPECT_EQ(SMOreg[24].OBJValue, nullptr);
}

// ---- Small files --------------------------------------------------------

classtab::Table tiny() {
  // The smallest table that reaches the reader's cases: a colour, a boolean, a property with three
  // value words and a text. The tests below compute byte offsets from its four properties, and
  // from all four being in class 0, so a change here moves those offsets.
  classtab::Table t;
  t.props = {{4007, 1, 7, {}}, {4123, 0, 1, {}}, {4285, 1, 10, {6041, 6003, 6040}}, {4097, 0, 5, {}}};
  classtab::Class a;
  a.id = 0;
  a.name = "Select";
  a.tools = "cls00";
  // "-" stands for no default and "#6003" for the text of message 6003, so these load as
  // "CVNOTSET" and "Center".
  a.props = {{4007, 1, "-", {}}, {4123, 1, "True", {}}, {4285, 1, "#6003", {}}, {4097, 1, "Page", {}}};
  classtab::Class b;
  b.id = 1;
  b.name = "Core";
  b.tools = "cls01";
  // Class 1 has no properties, which covers the case where the reader leaves props and prop_flags
  // null.
  t.classes = {a, b};
  return t;
}

// Hands the bytes straight to the reader without a file; the name is only a label for the call.
bool load(const std::string &bytes) {
  return SMOloadRegistryBytes(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), "t.dat") == 1;
}

struct Fixture : ::testing::Test {
  // The text source must be in place before a load, because defaults given as message numbers are
  // turned into text while loading.
  void SetUp() override { SMOsetTextSource(smokit::text_of); }
  // Also runs after a refused load, when SMOreg is null.
  void TearDown() override { SMOfreeRegistry(); }
};
using SmallFile = Fixture;

TEST_F(SmallFile, MagicIsBigEndian) {
  std::string d = classtab::build_dat(tiny());
  // The length is given because the string starts with zero bytes, where a plain literal would
  // end.
  ASSERT_EQ(d.substr(0, 4), std::string("\0\0\xff\x77", 4));
  EXPECT_TRUE(load(d));
  std::string little = d;
  little.replace(0, 4, std::string("\xff\x77\0\0", 4));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(load(little));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not a class description file"), std::string::npos);
  // The good load came first, so this also shows that a refused file leaves the registry empty and
  // does not keep the earlier classes.
  EXPECT_EQ(SMOtotalReg, 0);
  EXPECT_EQ(SMOreg, nullptr);
}

TEST_F(SmallFile, DefaultBytes) {
  std::string d = classtab::build_dat(tiny());
  // A 20-byte header, four property records of 252 bytes and the 134-byte class record come first,
  // so class 0's own property entries start at 1162. Each takes 316 bytes with its default at 250;
  // the boolean's is at 1162 + 316 + 250 = 1728.
  const std::size_t cls0 = 20 + 4 * 252 + 134;
  // Boolean byte 2 is true.
  d[cls0 + 316 + 250] = 2;
  // A text default whose first two bytes read 6000 is message 6000.
  d[cls0 + 3 * 316 + 250] = 0x17;
  // High byte first, 0x17 and 0x70 make 0x1770, which is 6000.
  d[cls0 + 3 * 316 + 251] = 0x70;
  ASSERT_TRUE(load(d));
  EXPECT_STREQ(SMOreg[0].props[1]->def, "True");
  EXPECT_STREQ(SMOreg[0].props[3]->def, "Alarm");
  EXPECT_STREQ(SMOreg[0].props[2]->def, "Center");
  EXPECT_STREQ(SMOreg[0].props[0]->def, "CVNOTSET");
  EXPECT_EQ(SMOreg[1].prop_count, 0);
  EXPECT_EQ(SMOreg[1].props, nullptr);
  EXPECT_EQ(SMOreg[1].prop_flags, nullptr);
  // Value words sorted by text: Center, END, BEGINNING sorted byte-wise.
  const SmoPropInfo *align = propINFO[2];
  // The file lists 6041, 6003, 6040. By bytes "BEGINNING" comes before "Center" and "Center"
  // before "END", so the loaded order is the reverse.
  EXPECT_EQ(align->values[0], 6040);   // "BEGINNING"
  EXPECT_EQ(align->values[1], 6003);   // "Center"
  EXPECT_EQ(align->values[2], 6041);   // "END"
}

// A text source in which only message 6003 is empty; other numbers go to the normal one.
int blank_6003(int id, char *buffer, int size) {
  if (id == 6003) {
    *buffer = '\0';
    return 0;
  }
  return smokit::text_of(id, buffer, size);
}

TEST_F(SmallFile, WordWithAnEmptyTextIsNotSet) {
  // Replaces the source the fixture set, and has to do so before the load. The next test's SetUp
  // puts the normal one back.
  SMOsetTextSource(blank_6003);
  ASSERT_TRUE(load(classtab::build_dat(tiny())));
  EXPECT_STREQ(SMOreg[0].props[2]->def, "CVNOTSET");
}

TEST_F(SmallFile, DuplicateIdTheLaterWins) {
  classtab::Table t = tiny();
  t.classes[1].id = 0;
  t.classes[1].name = "Second";
  ASSERT_TRUE(load(classtab::build_dat(t)));
  EXPECT_STREQ(SMOreg[0].name, "Second");
  EXPECT_EQ(SMOreg[0].prop_count, 0);
  // The slot for id 1 exists but no record filled it, so its name is null.
  EXPECT_EQ(SMOreg[1].name, nullptr);
}

TEST_F(SmallFile, EveryShortFileIsRefused) {
  const std::string d = classtab::build_dat(tiny());
  testing::internal::CaptureStdout();
  // Every length below 40 is tried, which covers the header and the start of the first property
  // record; after that steps of 97 keep the number of loads small.
  for (std::size_t n = 0; n < d.size(); n += (n < 40 ? 1 : 97)) {
    EXPECT_FALSE(load(d.substr(0, n))) << n;
    EXPECT_EQ(SMOtotalReg, 0) << n;
  }
  EXPECT_FALSE(load(d.substr(0, d.size() - 1)));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ends inside a class record"), std::string::npos);
  // The uncut bytes still load, so the refusals above came from the missing end alone.
  EXPECT_TRUE(load(d));
}

TEST_F(SmallFile, OutOfRangeIdsAndCountsAreRefused) {
  struct Case {
    std::size_t at;
    std::string bytes;
    const char *why;
  };
  // Here cls0 is the class record itself, at 1028; its property entries follow 134 bytes later.
  const std::size_t cls0 = 20 + 4 * 252;
  // Each case overwrites one field: with two classes id 2 is one too many, and with four property
  // records index 9 points past them. The lengths are spelled out because most of the strings
  // begin with a zero byte.
  const Case cases[] = {
      {cls0, std::string("\0\x02", 2), "a class id lies outside"},
      {cls0, std::string("\xff\xff", 2), "a class id lies outside"},
      {20 + 4, std::string("\0\x7c", 2), "more value words"},                         // 124 > 123
      {cls0 + 134 + 8, std::string("\0\x79", 2), "more value words"},                 // 121 > 120
      {cls0 + 134 + 4, std::string("\0\x09", 2), "names no property record"},
      {cls0 + 2, std::string("\0\x0b", 2), "impossible counts"},
      {12, std::string("\x10\0\0\0", 4), "shorter than its class records"},
  };
  const std::string d = classtab::build_dat(tiny());
  for (const Case &c : cases) {
    std::string bad = d;
    // As many bytes go in as come out, so the file keeps its length and only the changed field can
    // cause the refusal.
    bad.replace(c.at, c.bytes.size(), c.bytes);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load(bad)) << c.why;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(c.why), std::string::npos) << c.why;
    EXPECT_EQ(SMOtotalReg, 0);
  }
}

// A class's editor menu: its entry count, label symbols and flag bytes in
// the class record, read only in editing mode.
TEST_F(SmallFile, EditorMenuEntriesAreReadInEditingModeOnly) {
  classtab::Table t = tiny();
  t.classes[1].menus = {{"mnA", 0}, {"mnB", 8}};
  const std::string d = classtab::build_dat(t);
  // Class 1 follows class 0's record and its four entries: 1028 + 134 + 4 * 316 = 2426.
  const std::size_t cls1 = 20 + 4 * 252 + 134 + 4 * 316;
  EXPECT_EQ(d.substr(cls1 + 2, 2), std::string("\0\x02", 2));
  EXPECT_EQ(d.substr(cls1 + 43, 4), std::string("mnA\0", 4));
  EXPECT_EQ(d.substr(cls1 + 51, 4), std::string("mnB\0", 4));
  // Labels take 8 bytes each from offset 43, so ten of them end at 123, where the flags begin with
  // one byte per entry. The 8 of the second entry is therefore at 124.
  EXPECT_EQ(d.substr(cls1 + 123, 3), std::string("\0\x08\0", 3));
  for (int runtime : {1, 0}) {
    SCOPED_TRACE(runtime);
    // Set before the load, since the reader decides while reading whether to keep the menu
    // entries.
    SMO_RUNTIME = runtime;
    ASSERT_TRUE(load(d));
    EXPECT_EQ(SMOreg[0].menu_count, 0);
    if (runtime) {
      EXPECT_EQ(SMOreg[1].menu_count, 0);
      EXPECT_EQ(SMOreg[1].menu_labels, nullptr);
    } else {
      ASSERT_EQ(SMOreg[1].menu_count, 2);
      EXPECT_NE(SMOreg[1].menu_labels[0], nullptr);
      EXPECT_NE(SMOreg[1].menu_labels[1], nullptr);
      EXPECT_EQ(SMOreg[1].menu_flags[0], 0);
      EXPECT_EQ(SMOreg[1].menu_flags[1], 8);
    }
    // Frees this round's registry so that the next mode starts from an empty one.
    SMOfreeRegistry();
  }
  SMO_RUNTIME = 1;
}

TEST_F(SmallFile, MissingFileIsReportedByTheFileLayer) {
  testing::internal::CaptureStdout();
  // Goes through the entry that opens a file, unlike load(). The report gives the bare file name
  // first and then the full path.
  EXPECT_EQ(SMOloadRegistry("/nonexistent/smo.dat"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to open file smo.dat\n\nError opening specified file: /nonexistent/smo.dat\n");
}

}  // namespace
