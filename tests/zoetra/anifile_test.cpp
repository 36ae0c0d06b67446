// Animation files and the record store: files made byte by byte by the test
// writer are read back record for record; the older kinds are converted to
// the current layout; damaged files end quietly or with their report, and
// the records before the damage stay.
#include "zoetra/anifile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "tests/support/aniwriter.h"
#include "tests/support/testkit.h"

namespace {

namespace aw = aniwriter;
using Fields = std::vector<std::string>;

// Fixture for the tests below. read() turns bytes into a file, loads it and leaves the record
// chain in chain_ and the printed text in out_; records(), data() and parsed() then give views of
// that chain that can be compared. Labels such as ANIREQFLD are looked for in out_, so the message
// file is loaded once before the first test.
class AniFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    ASSERT_EQ(load_msg_file(slb.c_str()), 1);
  }
  void TearDown() override {
    // chain_ is still null in tests that never call read(), so data_destroy has to accept null.
    data_destroy(chain_);
    data_mgr_quit();
  }

  // Reads the bytes as a file; the reports printed meanwhile go to out_.
  AniRecord *read(const std::string &bytes, int *ok = nullptr) {
    testkit::write_file(dir_.file("t.ani"), bytes);
    // The chain of the previous call is freed here, so record pointers from an earlier read()
    // dangle once read() is called again. Compare or copy what is needed first.
    data_destroy(chain_);
    testing::internal::CaptureStdout();
    // Stands in for the result flag when the caller passes none, so the reader is always given a
    // place to write it.
    int dummy;
    chain_ = data_read_file_ok(dir_.file("t.ani").c_str(), ok ? ok : &dummy);
    out_ = testing::internal::GetCapturedStdout();
    return chain_;
  }
  // Follows the next links into a vector, so that tests can index records and check the count
  // before touching them. A null chain gives an empty vector.
  static std::vector<AniRecord *> records(AniRecord *r) {
    std::vector<AniRecord *> v;
    for (; r; r = r->next) v.push_back(r);
    return v;
  }
  // Built from the length and not as a C string, because the fields are separated by NUL bytes and
  // a plain conversion would stop at the first one.
  static std::string data(const AniRecord *r) { return std::string(r->data, static_cast<std::size_t>(r->length)); }
  // The fields of a record as the play loop sees them.
  static Fields parsed(AniRecord *r, int capacity = -50) {
    // The size matches the default capacity of -50. The minus sign turns off the check for
    // required fields, so records with empty fields can still be looked at; the magnitude is the
    // size of the array. A result of -1 leaves the vector empty.
    char *f[50];
    int n = tool_content_parse(r, f, capacity);
    Fields v;
    for (int i = 0; i < n; ++i) v.push_back(f[i]);
    return v;
  }

  testkit::TempDir dir_;
  AniRecord *chain_ = nullptr;
  std::string out_;
};

// Fields of a record of each type, each field its own text.
Fields sample_fields(int type) {
  // Type 3 gives "t3f0", "t3f1" and so on up to "t3f12". As no two texts are alike, a field that
  // lands in the wrong place or record shows up in a comparison.
  Fields f;
  int n = tool_content_nfields(type);
  for (int i = 0; i < n; ++i) f.push_back('t' + std::to_string(type) + 'f' + std::to_string(i));
  return f;
}

TEST_F(AniFile, FieldTables) {
  // Indexed by record type, from 0 to 11. Other tests rely on these counts, since parsing fills
  // missing trailing fields with empty ones up to the count of the type.
  const int counts[12] = {9, 10, 7, 13, 9, 2, 2, 4, 3, 3, 1, 1};
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(tool_content_nfields(t), counts[t]) << t;
    const ToolContentRow *rows = tool_content_table(t);
    for (int i = 0; i < counts[t]; ++i) {
      // The exceptions are field 0 of every type, the picture's file name (type 0, field 2) and
      // the nested file's name (type 5, field 1). Upper-casing a file name would name another file
      // where case matters.
      bool kept_as_typed = i == 0 || (t == 0 && i == 2) || (t == 5 && i == 1);
      EXPECT_EQ(rows[i].upper_on_save, kept_as_typed ? 0 : 1) << t << "/" << i;
      // Field 3 of a colour fill is the one unused slot. It still counts as a field, and the
      // conversion from the oldest kind puts an empty one there.
      EXPECT_EQ(tool_field_used(t, i), (t == 1 && i == 3) ? 0 : 1) << t << "/" << i;
    }
  }
  // A type outside the table has no fields, which callers can tell from the count without a
  // separate range check.
  EXPECT_EQ(tool_content_nfields(-1), 0);
  EXPECT_EQ(tool_content_table(0)[1].dflt, 18);
  EXPECT_EQ(tool_content_table(4)[1].dflt, 12);
  EXPECT_EQ(tool_content_table(3)[6].kind, TOOL_TOGGLE);

  AniRecord *r = data_create(ANI_SPRITE);
  ASSERT_NE(r, nullptr);
  // A new record holds its fields as empty strings of one NUL byte each, so a sprite with 13
  // fields starts at 13 bytes.
  EXPECT_EQ(r->length, 13);
  EXPECT_EQ(r->flags, 0);
  EXPECT_EQ(parsed(r), Fields(13, ""));
  data_destroy(r);
  r = data_create(-3);
  // Even a type without a table entry gets one NUL byte, so its data is never of length zero.
  EXPECT_EQ(r->length, 1);
  data_destroy(r);
}

// Every type round trips through the file; flags 0x1 and 0x2 are dropped on
// writing and all other bits kept.
TEST_F(AniFile, WriterToReaderRoundTrip) {
  // want collects the bytes the writer should produce while bytes collects the input. Both start
  // from the same header and part where flags or type words are normalised.
  std::string bytes = aw::header(aw::KIND_2, 5), want = bytes;
  for (int t = 0; t < 12; ++t) {
    std::string d = aw::fields(sample_fields(t));
    // For type 3 this gives 0x307: the low three bits set and the type in the high byte. The
    // writer should turn it into 0x304, which shows that 0x4 and the high bits survive.
    auto flags = static_cast<std::uint16_t>(0x7 | (t << 8));
    bytes += aw::record(flags, aw::type_word(t), d);
    want += aw::record(flags & ~0x3, aw::type_word(t), d);
  }
  // Type words that name records which never play, and an empty record.
  bytes += aw::record(0, 0, aw::fields({"x"})) + aw::record(0, 10, "") + aw::record(0, 11, aw::fields({"y"}));
  // The words 0, 10 and 11 are all read as type -1, and -1 is written as word 0, so the original
  // 10 and 11 do not come back. The record without data gains one NUL byte.
  want += aw::record(0, 0, aw::fields({"x"})) + aw::record(0, 0, std::string(1, '\0')) +
          aw::record(0, 0, aw::fields({"y"}));
  std::vector<AniRecord *> v = records(read(bytes));
  // Twelve playing types and three records that never play.
  ASSERT_EQ(v.size(), 15u);
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(v[t]->type, t);
    // The reader keeps bits 0x1 and 0x2 as they stand in the file; dropping them is left to the
    // writer.
    EXPECT_EQ(v[t]->flags, 0x7 | (t << 8));
    EXPECT_EQ(parsed(v[t]), sample_fields(t));
    // The writer and the list operations depend on the back links as well as the next links, so
    // the first record must have none and the others must point to their neighbour.
    EXPECT_EQ(v[t]->prev, t ? v[t - 1] : nullptr);
  }
  EXPECT_EQ(v[12]->type, -1);
  EXPECT_EQ(v[13]->type, -1);
  EXPECT_EQ(data(v[13]), std::string(1, '\0'));   // an empty record has its one empty field
  EXPECT_EQ(out_, "");

  // Both ends are included: passing the first and the last record writes the whole chain.
  ASSERT_EQ(data_write_file(dir_.file("w.ani").c_str(), v.front(), v.back()), 1);
  EXPECT_EQ(testkit::read_file(dir_.file("w.ani")), want);

  // Through the store: load, save, load again.
  ASSERT_EQ(data_load(dir_.file("w.ani").c_str()), 1);
  EXPECT_EQ(anilist.count, 15);
  // Loading a file of the current version does not count as an edit. Version '1' files are the
  // exception, as a later test shows.
  EXPECT_EQ(data_change, 0);
  ASSERT_EQ(data_save(dir_.file("s.ani").c_str()), 1);
  EXPECT_EQ(testkit::read_file(dir_.file("s.ani")), testkit::read_file(dir_.file("w.ani")));
  struct stat st;
  ASSERT_EQ(stat(dir_.file("s.ani").c_str(), &st), 0);
  // umask has no call that only reads it, so it is set to 0 to learn the old value and put back at
  // once.
  mode_t mask = umask(0);
  umask(mask);
  // A saved file must get the permissions of an ordinary new file, whatever way it was written.
  // With a mask of 022 that is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // A part of the store.
  ASSERT_EQ(data_save_cut(dir_.file("c.ani").c_str(), data_link_from_loc(1), data_link_from_loc(2)), 1);
  EXPECT_EQ(testkit::read_file(dir_.file("c.ani")),
            aw::header(2, 5) + aw::record(0x104, 3, aw::fields(sample_fields(1))) +
                aw::record(0x204, 12, aw::fields(sample_fields(2))));
}

TEST_F(AniFile, NegativeTypesComeBackThroughTheMap) {
  // A negative type t is written as the word -t - 1, so -1, -2 and -6 become 0, 1 and 5. Read
  // back, 1 and 5 are the words of a comment and a lock, while 0 stays a record that never plays.
  AniRecord *a = data_create(-1), *b = data_create(-2), *c = data_create(-6);
  a->next = b;
  b->prev = a;
  b->next = c;
  c->prev = b;
  // A null last record means writing on to the end of the chain.
  ASSERT_EQ(data_write_file(dir_.file("n.ani").c_str(), a, nullptr), 1);
  data_destroy(a);
  std::string bytes = testkit::read_file(dir_.file("n.ani"));
  EXPECT_EQ(bytes, aw::header(2, 5) + aw::record(0, 0, std::string(1, '\0')) + aw::record(0, 1, std::string(1, '\0')) +
                       aw::record(0, 5, std::string(1, '\0')));
  std::vector<AniRecord *> v = records(read(bytes));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0]->type, -1);
  EXPECT_EQ(v[1]->type, ANI_COMMENT);
  EXPECT_EQ(v[2]->type, ANI_LOCK);
}

TEST_F(AniFile, HeaderOnlyIsAnEmptyStore) {
  int ok = 0;
  // A null chain alone does not say whether the read failed. The flag tells a valid file without
  // records (1) from a refused one (0).
  EXPECT_EQ(read(aw::header(2, 5), &ok), nullptr);
  EXPECT_EQ(ok, 1);
  testkit::write_file(dir_.file("e.ani"), aw::header(2, 5));
  ASSERT_EQ(data_load(dir_.file("e.ani").c_str()), 1);
  EXPECT_EQ(anilist.count, 0);
  EXPECT_EQ(anilist.first, nullptr);
}

TEST_F(AniFile, KindOneFix) {
  std::string bytes = aw::header(aw::KIND_1, 9) +
                      aw::record(0, aw::type_word(0), aw::fields({"c", "", "Pics/Logo.GIF", "O", ""})) +
                      aw::record(0, aw::type_word(0), aw::fields({"c", "tiff", "A.TIF"})) +
                      aw::record(0, aw::type_word(5), aw::fields({"C", "Sub/Intro.ANI"})) +
                      aw::record(0, aw::type_word(6), aw::fields({"C", "2"}));
  std::vector<AniRecord *> v = records(read(bytes));
  ASSERT_EQ(v.size(), 4u);
  // The empty format becomes RGB and the file name is lower-cased, while the comment and the
  // toggle keep their case. Putting in RGB rebuilds the record, so the missing trailing fields are
  // stored too.
  EXPECT_EQ(parsed(v[0]), Fields({"c", "RGB", "pics/logo.gif", "O", "", "", "", "", ""}));
  EXPECT_EQ(parsed(v[1]), Fields({"c", "tiff", "a.tif", "", "", "", "", "", ""}));
  EXPECT_EQ(data(v[1]), aw::fields({"c", "tiff", "a.tif"}));   // only lower-cased, not rebuilt
  // The name of a nested file is lower-cased like a picture's, but its comment "C" is left alone.
  EXPECT_EQ(data(v[2]), aw::fields({"C", "sub/intro.ani"}));
  EXPECT_EQ(data(v[3]), aw::fields({"C", "2"}));
  // Kind 2 files are taken as they stand.
  v = records(read(aw::header(2, 5) + aw::record(0, 2, aw::fields({"c", "", "Pics/Logo.GIF"}))));
  // The same empty format and mixed-case name must come through unchanged here, which ties both
  // corrections to kind 1.
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(parsed(v[0])[2], "Pics/Logo.GIF");
  EXPECT_EQ(parsed(v[0])[1], "");
}

// The oldest kind: no comment field, old speed words, 16-bit colours, shape
// words spelt out, sprite fields in another order.
TEST_F(AniFile, OldKindConversionTable) {
  // Each case is one record of the oldest kind. Colours are scaled from 16 to 8 bits by dividing
  // by 256: 65535,32768,0 becomes 255,128,0. In "5,,6,7" the three components become 0, the gap
  // included, and the rest is kept, so the text grows to "0,0,0,7".
  struct Case {
    const char *name;
    // Written to the file as it is: the oldest kind stores the record type itself, where the newer
    // kinds go through a map of type words.
    int type;
    Fields old_fields;   // as stored, without the comment
    Fields want;         // the fields after loading
  } cases[] = {
      {"picture: VERY SLOW becomes SLOWEST, the duration VERY FAST",
       0, {"GIF", "a.gif", "X", "10,10", "WIPE", "UP", "VERY SLOW"},
       {"", "GIF", "a.gif", "X", "10,10", "WIPE", "UP", "SLOWEST", "VERY FAST"}},
      {"picture: SLOW becomes SLOWER", 0, {"GIF", "a", "O", "", "", "", "SLOW"},
       {"", "GIF", "a", "O", "", "", "", "SLOWER", "VERY FAST"}},
      {"picture: FAST becomes FASTEST", 0, {"GIF", "a", "O", "", "", "", "FAST"},
       {"", "GIF", "a", "O", "", "", "", "FASTEST", "VERY FAST"}},
      {"picture: VERY FAST becomes NORMAL", 0, {"GIF", "a", "O", "", "", "", "VERY FAST"},
       {"", "GIF", "a", "O", "", "", "", "NORMAL", "VERY FAST"}},
      {"picture: MEDIUM is no old speed word and stays", 0, {"GIF", "a", "O", "", "", "", "MEDIUM"},
       {"", "GIF", "a", "O", "", "", "", "MEDIUM", "VERY FAST"}},
      {"picture: compared exactly", 0, {"GIF", "a", "O", "", "", "", "very slow"},
       {"", "GIF", "a", "O", "", "", "", "very slow", "VERY FAST"}},
      {"colour fill: 16-bit colour scaled, a field inserted",
       1, {"100,50", "65535,32768,0", "X", "5,5", "DISSOLVE", "", "FAST"},
       {"", "100,50", "255,128,0", "", "X", "5,5", "DISSOLVE", "", "FASTEST", "VERY FAST"}},
      {"colour fill: a colour text that grows when rewritten", 1, {"1,1", "5,,6,7", "O", "", "", "", ""},
       {"", "1,1", "0,0,0,7", "", "O", "", "", "", "", "VERY FAST"}},
      {"colour fill: a named colour stays", 1, {"100,50", "WHITE", "O", "", "", "", ""},
       {"", "100,50", "WHITE", "", "O", "", "", "", "", "VERY FAST"}},
      {"restore", 2, {"0,0,10,10", "20,20", "WIPE", "DOWN", "VERY SLOW"},
       {"", "0,0,10,10", "20,20", "WIPE", "DOWN", "SLOWEST", "VERY FAST"}},
      {"sprite: fields reordered, mask colour scaled, polygons on lines",
       3, {"10,10", "0,0", "0,0,100,0", "12", "25", "7", "1,1,2,2,3,3,1,1,5,5,6,6,7,7,5,5", "X", "O", "rel",
           "512,256,65280", "9,9"},
       {"", "10,10", "0,0", "0,0,100,0", "12", "25", "X", "2,1,255", "9,9", "1,1,2,2,3,3,1,1\r\n;5,5,6,6,7,7,5,5",
        "rel", "7", "O"}},
      {"shapes: word cut to its letter, speed and duration swapped",
       4, {"rectangles", "X", "2", "0,0,5,5", "3", "SPEEDY", "10", "O"},
       {"", "R", "X", "2", "0,0,5,5", "3", "10", "SPEEDY", "O"}},
      {"lock: ellipses", 8, {"ellipses", "0,0,5,5"}, {"", "E", "0,0,5,5"}},
      {"unlock: polygons", 9, {"polygons", "0,0,5,5,0,9"}, {"", "P", "0,0,5,5,0,9"}},
      {"nested file: data kept behind the comment", 5, {"Sub.ani"}, {"", "Sub.ani"}},
      {"pause", 6, {"2"}, {"", "2"}},
      {"wait", 7, {"X", "O", "5"}, {"", "X", "O", "5"}},
      {"invert locks", 10, {}, {""}},
      {"comment records have no comment field added", 11, {"note"}, {"note"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The new comment field moves everything up by one. For the sprite the order changes as well:
    // counted from 0, old fields 5, 6, 7, 8, 9, 10 and 11 end up in slots 11, 9, 6, 12, 10, 7 and
    // 8.
    std::vector<AniRecord *> v = records(
        read(aw::header(aw::KIND_OLD, '3') + aw::record(0, static_cast<std::uint16_t>(c.type), aw::fields(c.old_fields))));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]->type, c.type);
    Fields got = parsed(v[0]);
    // Cut or padded to the length of the expected list. If parsing failed, the comparison then
    // shows a row of empty fields against the wanted ones.
    got.resize(c.want.size());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(out_, "");
  }
}

TEST_F(AniFile, OldKindLineFeedsAndFailedChecks) {
  // A carriage return goes before every line feed, in every type.
  std::vector<AniRecord *> v =
      records(read(aw::header(aw::KIND_OLD, '3') + aw::record(0, 11, aw::fields({"a\nb", "c\n"})) +
                   aw::record(0, 4, aw::fields({"RECT", "X", "1", "0,0,5,5\n9,9,1,1", "", "", "", "X"}))));
  ASSERT_EQ(v.size(), 2u);
  // Comment records are not rebuilt field by field, yet their line feeds are changed too,
  // including one at the very end of a field.
  EXPECT_EQ(data(v[0]), aw::fields({"a\r\nb", "c\r\n"}));
  // Index 4 was field 3 in the file, because the conversion puts the comment field in front.
  EXPECT_EQ(parsed(v[1])[4], "0,0,5,5\r\n9,9,1,1");
  EXPECT_EQ(parsed(v[1])[1], "R");

  // A required field empty: only the line feeds change.
  v = records(read(aw::header(aw::KIND_OLD, '3') + aw::record(0, 0, aw::fields({"GIF", "", "O", "1\n2", "", "", "SLOW"}))));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_NE(out_.find("ANIREQFLD"), std::string::npos) << out_;
  // The leading NUL is the added comment and the trailing one an empty ninth field. SLOW stays
  // SLOW and no duration is filled in, since the failed check stops the conversion of the fields
  // themselves.
  EXPECT_EQ(data(v[0]), std::string(1, '\0') + aw::fields({"GIF", "", "O", "1\r\n2", "", "", "SLOW"}) + std::string(1, '\0'));
}

TEST_F(AniFile, OldVersionsAddSpriteToggles) {
  // Twelve fields in the old order, without the comment. The required ones are filled so that the
  // conversion is not stopped by a failed check.
  Fields sprite = {"10,10", "0,0", "0,0,9,0", "", "", "", "", "O", "O", "", "", ""};
  // Version '1' of the oldest kind: the offset toggle "O" after the old
  // fields, and room for the clear-mask field.
  std::vector<AniRecord *> v = records(read(aw::header(aw::KIND_OLD, '1') + aw::record(0, 3, aw::fields(sprite))));
  ASSERT_EQ(v.size(), 1u);
  // These globals are set by the read itself and describe the file read last, so they have to be
  // checked before the next read().
  EXPECT_EQ(add_animate_offset, 1);
  EXPECT_EQ(add_animate_clr_mask, 1);
  EXPECT_EQ(parsed(v[0])[1], "10,10");
  // Kind 2 with version '1': two fields appended, "O" and an empty one.
  Fields now = sample_fields(3);
  // Cuts the sprite down to 11 fields by dropping the last two, indexes 11 and 12, which are the
  // ones the version '1' upgrade appends.
  now.resize(11);
  v = records(read(aw::header(aw::KIND_2, '1') + aw::record(0, 13, aw::fields(now))));
  ASSERT_EQ(v.size(), 1u);
  Fields want = now;
  want.push_back("O");
  want.push_back("");
  EXPECT_EQ(parsed(v[0]), want);
  v = records(read(aw::header(aw::KIND_2, '2') + aw::record(0, 13, aw::fields(now))));
  // Version '2' needs no offset toggle, so the value 1 left by the previous file must be reset.
  // The clear-mask field is still missing there.
  EXPECT_EQ(add_animate_offset, 0);
  EXPECT_EQ(add_animate_clr_mask, 1);
  // Without the offset upgrade nothing puts "O" into slot 11, and parsing gives an empty field.
  want[11] = "";
  EXPECT_EQ(parsed(v[0]), want);
  // Version '1' marks the store as changed when loaded.
  testkit::write_file(dir_.file("v1.ani"), aw::header(aw::KIND_2, '1'));
  ASSERT_EQ(data_load(dir_.file("v1.ani").c_str()), 1);
  // The file holds no records at all, so the change mark comes from the version in the header and
  // not from a record that was converted.
  EXPECT_EQ(data_change, 1);
}

TEST_F(AniFile, PolygonsOnLines) {
  // A polygon ends where a point equals its first point, and "\n;" goes in front of the next one.
  // In the first case 10,10 comes back as the fourth point, so the break falls before 40,40.
  // Blanks at the break are dropped, and a semicolon after the closing point stays.
  struct Case {
    const char *in;
    const char *out;   // null: kept as it is
  } cases[] = {
      {"10,10,20,20,30,30,10,10,40,40,50,50,60,60,40,40", "10,10,20,20,30,30,10,10\n;40,40,50,50,60,60,40,40"},
      {"1,1;2,2;3,3;1,1; 5,5;6,6;7,7;5,5", "1,1;2,2;3,3;1,1;\n;5,5;6,6;7,7;5,5"},
      {"1,1,2,2,1,1,3,3,4,4,3,3,5,5,6,6,5,5", "1,1,2,2,1,1\n;3,3,4,4,3,3\n;5,5,6,6,5,5"},
      {"  1,1,2,2,1,1,3,3,4,4,3,3", "  1,1,2,2,1,1\n;3,3,4,4,3,3"},
      {"10,10,20,20,30,30,10,10", nullptr},
      {"10,10,20,20,30,30", nullptr},
      {"", nullptr},
      {"abc", nullptr},
  };
  for (const Case &c : cases) {
    std::string out;
    bool changed = ani_polygons_on_lines(c.in, &out);
    // False means there is nothing to break: one closed polygon, one that never closes, or text
    // without points. The output string is looked at only when the result is true.
    EXPECT_EQ(changed, c.out != nullptr) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST_F(AniFile, FieldSplitting) {
  AniRecord *r = data_create(ANI_PAUSE);
  // An empty required field: reported with the check, accepted without.
  char *f[20];
  testing::internal::CaptureStdout();
  // A positive capacity asks for the required-field check. The pause record's second field is
  // required and empty in a new record, so the parse fails.
  EXPECT_EQ(tool_content_parse(r, f, 20), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ANIREQFLD"), std::string::npos);
  EXPECT_EQ(tool_content_parse(r, f, -20), 2);
  // Too small a capacity: at most capacity - 1 fields fit.
  testing::internal::CaptureStdout();
  // The sign drops the required-field check but not the limit. A magnitude of 2 leaves room for
  // one field, and a pause has two, so it fails; -3 is the smallest that works.
  EXPECT_EQ(tool_content_parse(r, f, -2), -1);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ANIFIELDS"), std::string::npos);
  EXPECT_EQ(tool_content_parse(r, f, -3), 2);
  data_destroy(r);

  // Required-if: field k beginning with 'X' makes the field required.
  struct Case {
    const char *name;
    int type;
    Fields fields;
    // Either the field count of the type, on success, or -1 when a required field is empty.
    int want;
  } cases[] = {
      {"picture: a location needed when the file name begins with X", 0, {"", "GIF", "Xmas.gif", "O", ""}, -1},
      {"picture: the toggle is not the field named", 0, {"", "GIF", "mas.gif", "X", ""}, 9},
      {"colour fill: when the colour begins with X", 1, {"", "1,1", "X", "", "O", ""}, -1},
      {"colour fill: a colour", 1, {"", "1,1", "RED", "", "X", ""}, 10},
      {"shapes: line width needed when the shape word begins with X", 4, {"", "X", "O", "", "0,0,1,1", "", "", "", "O"}, -1},
      {"shapes: rectangles", 4, {"", "R", "O", "", "0,0,1,1", "", "", "", "O"}, 9},
      {"shapes: the toggles are required", 4, {"", "R", "", "", "0,0,1,1", "", "", "", "O"}, -1},
      {"wait: nothing required", 7, {}, 4},
  };
  for (const Case &c : cases) {
    AniRecord *x = data_create(c.type);
    std::vector<char *> p;
    // data_set_fields takes writable char pointers, so they point into a copy of the case. The
    // copy must not change while the pointers are in use.
    Fields copy = c.fields;
    for (std::string &s : copy) p.push_back(s.data());
    ASSERT_EQ(data_set_fields(x, p.data(), static_cast<int>(p.size())), 1);
    testing::internal::CaptureStdout();
    // The positive capacity keeps the check on, which is what these cases test. The report is
    // captured and dropped, since the result alone decides.
    EXPECT_EQ(tool_content_parse(x, f, 20), c.want) << c.name;
    testing::internal::GetCapturedStdout();
    data_destroy(x);
  }
}

TEST_F(AniFile, CarriageReturns) {
  int n = 3;
  // InsertCR returns a new buffer that the caller must free, and updates the length through the
  // pointer: 3 bytes become 4.
  char *t = InsertCR("a\nb", &n);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::string(t, 4), "a\r\nb");
  EXPECT_EQ(n, 4);
  // StripCR works in place and returns the same pointer, so there is still one buffer to free.
  EXPECT_EQ(StripCR(t, &n), t);
  EXPECT_EQ(std::string(t, static_cast<std::size_t>(n)), "a\nb");
  std::free(t);
  n = 3;
  // Null means that no line feed was found and the caller should keep its own text. It is not an
  // error, and the length stays as it was.
  EXPECT_EQ(InsertCR("abc", &n), nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(InsertCR(nullptr, &n), nullptr);
  // Without a length the text is taken up to its NUL. The result must end in a NUL as well, as the
  // string comparison below depends on it.
  t = InsertCR("\n\n", nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "\r\n\r\n");
  std::free(t);
  // Only the first n bytes count.
  n = 1;
  // The line feed is the second byte and lies outside the given length, so nothing is inserted.
  EXPECT_EQ(InsertCR("a\n", &n), nullptr);
}

TEST_F(AniFile, StoreOperations) {
  ASSERT_EQ(data_mgr_init(), 1);
  std::vector<AniRecord *> r;
  for (int t : {ANI_PAUSE, ANI_WAIT, ANI_COMMENT, ANI_LOCK}) r.push_back(data_create(t));
  // r[0] and r[1] are linked by hand to form a chain of two, which the insert below must take in
  // whole.
  r[0]->next = r[1];
  r[1]->prev = r[0];
  data_mgr_reset(&anilist);
  // A null position appends at the end; a record as position puts the chain in front of it. The
  // numbers at the right are the types in list order after each step.
  data_insert(&anilist, r[0], nullptr);                // 6 7
  data_insert(&anilist, r[2], r[0]);                   // 11 6 7
  data_insert(&anilist, r[3], nullptr);                // 11 6 7 8
  // Inserting nothing must leave the count and both ends alone.
  data_insert(&anilist, nullptr, nullptr);
  EXPECT_EQ(data_change, 1);
  EXPECT_EQ(anilist.count, 4);
  EXPECT_EQ(anilist.first, r[2]);
  EXPECT_EQ(anilist.last, r[3]);
  EXPECT_EQ(data_link_from_loc(0), r[2]);
  // A negative location is taken as the start of the list, while one past the end gives null.
  // Relative steps differ: going back beyond the first record gives null, as checked below.
  EXPECT_EQ(data_link_from_loc(-3), r[2]);
  EXPECT_EQ(data_link_from_loc(3), r[3]);
  EXPECT_EQ(data_link_from_loc(4), nullptr);
  EXPECT_EQ(data_loc_from_link(r[1]), 2);
  EXPECT_EQ(data_link_from_loc_rel(r[0], 2), r[3]);
  EXPECT_EQ(data_link_from_loc_rel(r[0], -1), r[2]);
  EXPECT_EQ(data_link_from_loc_rel(r[0], -2), nullptr);
  EXPECT_EQ(data_link_from_loc_rel(r[0], 0), r[0]);

  // Copies the records from r[0] to r[1] into a list of their own. The originals stay in the
  // store, which the removal below relies on.
  AniList *copy = data_block_copy(r[0], r[1]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 2);
  EXPECT_EQ(copy->first->type, ANI_PAUSE);
  EXPECT_EQ(copy->last->type, ANI_WAIT);
  EXPECT_EQ(copy->first->next, copy->last);
  AniRecord *copied = copy->first;

  // Removing cuts the chain out without freeing it. Its outer links become null and the neighbours
  // are joined, so the caller owns the records and destroys them further down.
  data_remove(&anilist, r[0], r[1]);                   // 11 8
  EXPECT_EQ(anilist.count, 2);
  EXPECT_EQ(r[2]->next, r[3]);
  EXPECT_EQ(r[3]->prev, r[2]);
  EXPECT_EQ(r[0]->prev, nullptr);
  EXPECT_EQ(r[1]->next, nullptr);
  // A record that is no longer in the list gives the count, here 2, which is one past the last
  // valid location.
  EXPECT_EQ(data_loc_from_link(r[0]), 2);
  data_remove(&anilist, r[3], nullptr);
  EXPECT_EQ(anilist.last, r[2]);
  // The store takes over the copied chain of two, so the count goes from 1 to 3.
  data_insert(&anilist, copied, nullptr);              // 11 6 7
  EXPECT_EQ(anilist.count, 3);
  data_destroy(r[0]);
  data_destroy(r[3]);

  // A nested load keeps the store's change mark.
  data_change = 0;
  testkit::write_file(dir_.file("n.ani"), aw::header(2, 5) + aw::record(0, 8, aw::fields({"", "1"})));
  AniList nested{};
  // Loads into a list of the caller and not into the store, so its records must be destroyed by
  // the caller.
  EXPECT_EQ(data_tmp_load(dir_.file("n.ani").c_str(), &nested), 1);
  EXPECT_EQ(nested.count, 1);
  EXPECT_EQ(data_change, 0);
  data_destroy(nested.first);
  // Paste at the front.
  EXPECT_EQ(data_load_paste(dir_.file("n.ani").c_str(), anilist.first), 1);
  EXPECT_EQ(anilist.count, 4);
  EXPECT_EQ(anilist.first->type, ANI_PAUSE);
  EXPECT_EQ(anilist.first->next, r[2]);
  // A failed load leaves the store alone.
  testing::internal::CaptureStdout();
  EXPECT_EQ(data_load(dir_.file("missing.ani").c_str()), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ANINOREAD"), std::string::npos);
  // The file has to be read before the old records are given up, or a wrong name would cost the
  // user the current store.
  EXPECT_EQ(anilist.count, 4);
}

// Damaged files: the records before the damage are kept; the Part's reports
// where it has one; never a crash.
TEST_F(AniFile, EveryTruncation) {
  // The type word differs by kind for the same pause record: 8 in kinds 1 and 2, which use the
  // map, and 6 in the oldest kind.
  struct Kind {
    std::uint8_t kind, version;
    std::uint16_t type_word;
  } kinds[] = {{aw::KIND_2, 5, 8}, {aw::KIND_1, 7, 8}, {aw::KIND_OLD, '2', 6}};
  for (const Kind &k : kinds) {
    std::string head = aw::header(k.kind, k.version);
    std::vector<std::size_t> ends;   // where each whole record ends
    std::string bytes = head;
    for (const char *s : {"1", "22", "333"}) {
      // The oldest kind has no comment field.
      bytes += aw::record(0, k.type_word, k.kind == aw::KIND_OLD ? aw::fields({s}) : aw::fields({"", s}));
      ends.push_back(bytes.size());
    }
    // Cuts at every length from the empty file to the complete one, so each boundary inside the
    // header, a record header and the data is hit.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(std::to_string(k.kind) + " cut at " + std::to_string(cut));
      int ok = -1;
      std::vector<AniRecord *> v = records(read(bytes.substr(0, cut), &ok));
      // Counts the records that end at or before the cut. A record cut anywhere inside is dropped
      // as a whole, never returned in part.
      std::size_t whole = 0;
      while (whole < ends.size() && ends[whole] <= cut) ++whole;
      EXPECT_EQ(v.size(), whole);
      // The oldest kind's 60 spare bytes may come short, not missing.
      std::size_t accepted = k.kind == aw::KIND_OLD ? 7 : head.size();
      // The oldest kind needs a kind byte, a version byte, two words and at least one spare byte,
      // which makes 7: a cut at 6 is refused and one at 7 accepted. For the other kinds the 2-byte
      // header is enough.
      EXPECT_EQ(ok, cut >= accepted ? 1 : 0);
      for (AniRecord *r : v) EXPECT_EQ(r->type, ANI_PAUSE);
      EXPECT_EQ(out_, "");
    }
  }
}

TEST_F(AniFile, DamagedRecords) {
  const std::string good = aw::record(0, 8, aw::fields({"", "1"}));
  struct Case {
    const char *name;
    std::string header;
    std::string damaged;
    // Always 1 in these cases: the good record in front of the damage.
    std::size_t want;          // records read
    // A word of 0xFFFF or data that runs out ends the file without a message; other type words
    // outside the known range are reported.
    const char *report;        // label in the output, or "" for none
  } cases[] = {
      {"flags word 0xFFFF", aw::header(2, 5), aw::record(0xFFFF, 8, aw::fields({"", "1"})), 1, ""},
      {"type word 0xFFFF", aw::header(2, 5), aw::record(0, 0xFFFF, aw::fields({"", "1"})), 1, ""},
      {"size word 0xFFFF", aw::header(2, 5), aw::raw_record(0, 8, 0xFFFF, aw::fields({"", "1"})), 1, ""},
      {"type word 15", aw::header(2, 5), aw::record(0, 15, aw::fields({"", "1"})), 1, "ANIRECTYPE"},
      {"type word 0x7FFF", aw::header(2, 5), aw::record(0, 0x7FFF, aw::fields({"", "1"})), 1, "ANIRECTYPE"},
      {"type word 0x8000", aw::header(2, 5), aw::record(0, 0x8000, aw::fields({"", "1"})), 1, "ANIRECTYPE"},
      {"type word 0xFFFE", aw::header(1, 5), aw::record(0, 0xFFFE, aw::fields({"", "1"})), 1, "ANIRECTYPE"},
      {"old kind: record type 12", aw::header('1', '3'), aw::record(0, 12, aw::fields({"1"})), 1, "ANIRECTYPE"},
      {"old kind: record type 0x4000", aw::header('1', '3'), aw::record(0, 0x4000, aw::fields({"1"})), 1, "ANIRECTYPE"},
      {"size longer than the file", aw::header(2, 5), aw::raw_record(0, 8, 40, aw::fields({"", "1"})), 1, ""},
      {"size 32767 with nothing behind", aw::header(2, 5), aw::raw_record(0, 13, 0x7FFF, ""), 1, ""},
      {"old kind sprite of 32767 bytes", aw::header('1', '1'), aw::raw_record(0, 3, 0x7FFF, std::string(0x7FFF, 'a')), 1, ""},
  };
  // A header that starts with '1' is of the oldest kind, whose leading good record needs type word
  // 6 and no comment field.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The records behind the damage are never reached.
    std::string bytes = c.header + (c.header[0] == '1' ? aw::record(0, 6, aw::fields({"1"})) : good) + c.damaged + good;
    std::vector<AniRecord *> v = records(read(bytes));
    EXPECT_EQ(v.size(), c.want);
    if (*c.report) EXPECT_NE(out_.find(c.report), std::string::npos) << out_;
    else EXPECT_EQ(out_, "");
  }

  // Negative and zero sizes: a record of empty fields, the next header
  // follows at once.
  for (std::uint16_t size : {0, 0x8000, 0xFFFE}) {
    std::vector<AniRecord *> v = records(read(aw::header(2, 5) + aw::raw_record(0, 8, size, "") + good));
    ASSERT_EQ(v.size(), 2u) << size;
    // No data is read for such a size, and the pause record gets its two empty fields, one NUL
    // each.
    EXPECT_EQ(data(v[0]), std::string(2, '\0'));
    EXPECT_EQ(parsed(v[1]), Fields({"", "1"}));
  }
  // A negative record type in the oldest kind is kept and never plays.
  std::vector<AniRecord *> v = records(read(aw::header('1', '3') + aw::record(0, 0xFFFD, aw::fields({"x"})) +
                                            aw::record(0, 6, aw::fields({"1"}))));
  ASSERT_EQ(v.size(), 2u);
  // 0xFFFD is -3 as a signed 16-bit number. Types above the range are refused in this kind, but
  // negative ones pass.
  EXPECT_EQ(v[0]->type, -3);
  EXPECT_EQ(v[1]->type, ANI_PAUSE);
}

// A zero-filled tail (six zero bytes make a record of type -1) and records
// of 32,767 bytes each are read up to the store's bounds, a million
// records or 64 MB of record data, with a report; the records before are
// kept. The files are holes past their first bytes.
TEST_F(AniFile, HugeFilesStopAtTheStoreBoundsWithAReport) {
  const std::string path = dir_.file("huge.ani");
  // Does the work of read() without its file writing, since these files are made in place and
  // their contents never need to be held in memory by the test.
  auto load = [&](int *ok) {
    data_destroy(chain_);
    testing::internal::CaptureStdout();
    chain_ = data_read_file_ok(path.c_str(), ok);
    out_ = testing::internal::GetCapturedStdout();
    return records(chain_);
  };
  {
    SCOPED_TRACE("zero-filled tail of 8 MB");
    testkit::write_file(path, aw::header(2, 5) + aw::record(0, 8, aw::fields({"", "1"})));
    // truncate extends the file with a hole that reads as zeros. At six bytes a record, 8 MB would
    // give about 1.4 million records, more than the bound allows.
    ASSERT_EQ(truncate(path.c_str(), off_t{8} << 20), 0);
    int ok = -1;
    std::vector<AniRecord *> v = load(&ok);
    // Stopping at the bound still counts as a successful read, so a caller learns of the lost tail
    // from the report alone.
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(v.size(), static_cast<std::size_t>(ANI_RECORDS_MAX));
    EXPECT_EQ(v.front()->type, ANI_PAUSE);
    EXPECT_EQ(v.back()->type, -1);
    EXPECT_NE(out_.find("NOMEMORY"), std::string::npos) << out_;
  }
  {
    SCOPED_TRACE("records of 32,767 bytes to 70 MB");
    testkit::write_file(path, aw::header(2, 5));
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Just the six header bytes, announcing 32,767 bytes of data that are left as a hole.
    const std::string head = aw::raw_record(0, 8, 0x7FFF, "");
    const off_t step = static_cast<off_t>(head.size()) + 0x7FFF;
    // Starts at 2, behind the file header, and moves on by 6 + 32,767 = 32,773 bytes, so each
    // header lands where the reader expects it. Opening without truncation keeps the file header
    // in place.
    for (off_t at = 2; at < (off_t{70} << 20); at += step)
      ASSERT_EQ(pwrite(fd, head.data(), head.size(), at), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(ftruncate(fd, off_t{70} << 20), 0);
    close(fd);
    int ok = -1;
    std::vector<AniRecord *> v = load(&ok);
    EXPECT_EQ(ok, 1);
    // 64 MB is 67,108,864 bytes, which holds 2,048 whole records of 32,767. The file has room for
    // over 2,200, so the bound is what ends the read.
    EXPECT_EQ(v.size(), std::size_t{(64 << 20) / 0x7FFF});
    EXPECT_NE(out_.find("NOMEMORY"), std::string::npos) << out_;
  }
  {
    SCOPED_TRACE("a file within the bounds: no report");
    testkit::write_file(path, aw::header(2, 5) + aw::record(0, 8, aw::fields({"", "1"})));
    // The file header takes 2 bytes and the pause record 6 + 3, which makes 11. The 6,000 zero
    // bytes behind them are 1,000 more records, 1,001 in all.
    ASSERT_EQ(truncate(path.c_str(), 11 + 6 * 1000), 0);
    int ok = -1;
    EXPECT_EQ(load(&ok).size(), 1001u);
    EXPECT_EQ(out_, "");
  }
}

TEST_F(AniFile, ManyFieldsAndFieldsWithoutNul) {
  Fields many;
  // One-letter fields from "a" to "y", far more than the two that a pause record has.
  for (int i = 0; i < 25; ++i) many.push_back(std::string(1, static_cast<char>('a' + i)));
  std::vector<AniRecord *> v = records(read(aw::header(2, 5) + aw::record(0, 8, aw::fields(many)) +
                                            aw::record(0, 8, "x") + aw::record(0, 14, std::string("R\0X\0002", 5))));
  ASSERT_EQ(v.size(), 3u);
  char *f[20];
  // Fields beyond the type's count are ignored and not reported as an error.
  EXPECT_EQ(tool_content_parse(v[0], f, 20), 2);
  EXPECT_STREQ(f[0], "a");
  EXPECT_STREQ(f[1], "b");
  // The data is the single byte "x" without a NUL. It must still end as a string, and the missing
  // second field comes out empty.
  EXPECT_EQ(tool_content_parse(v[1], f, -20), 2);
  EXPECT_STREQ(f[0], "x");
  EXPECT_STREQ(f[1], "");
  // The octal escape takes three digits, so the five bytes are R, NUL, X, NUL and the character 2.
  // The unfinished last field is read as "2", and fields 3 to 8 are filled with empty strings.
  EXPECT_EQ(tool_content_parse(v[2], f, -20), 9);
  EXPECT_STREQ(f[2], "2");
  EXPECT_STREQ(f[3], "");
  EXPECT_STREQ(f[8], "");
}

TEST_F(AniFile, RefusedFiles) {
  // Files that end inside the header are refused without a message; a version or kind that is not
  // accepted prints a report.
  struct Case {
    const char *name;
    std::string bytes;
    const char *report;
  } cases[] = {
      {"empty file", "", ""},
      {"kind byte only", std::string(1, '\2'), ""},
      {"version 4", aw::header(2, 4), "ANIVERSION"},
      {"version 0 of kind 1", aw::header(1, 0), "ANIVERSION"},
      {"old kind, version '4'", aw::header('1', '4'), "ANIVERSION"},
      {"old kind, version 5", aw::header('1', 5), "ANIVERSION"},
      {"old kind without its spare words", std::string("1") + "3" + aw::word(0), ""},
      {"old kind without its 60 bytes", std::string("1") + "3" + aw::word(0) + aw::word(0), ""},
      // No dialog here: the question cannot be asked, which is a no.
      {"unknown kind", aw::header(7, 5) + aw::record(0, 8, aw::fields({"", "1"})), "NODIALOG"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int ok = -1;
    EXPECT_EQ(read(c.bytes, &ok), nullptr);
    // Starting from -1 proves that the reader sets the flag on failure too and does not just leave
    // it untouched.
    EXPECT_EQ(ok, 0);
    if (*c.report) EXPECT_NE(out_.find(c.report), std::string::npos) << out_;
    else EXPECT_EQ(out_, "");
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(data_read_file(dir_.file("none.ani").c_str()), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ANINOREAD"), std::string::npos);
  // The report has to name the file as well as the reason.
  EXPECT_NE(out.find("none.ani"), std::string::npos);

  testing::internal::CaptureStdout();
  // The directory does not exist, so creating the file fails before any record matters, and null
  // can be passed for the chain.
  EXPECT_EQ(data_write_file(dir_.file("no/such/dir.ani").c_str(), nullptr, nullptr), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("ANINOWRITE"), std::string::npos);
}

}  // namespace
