// Save blocks of the rich-text control: golden blocks from the test writer,
// round trips, old blocks in both byte orders, and refused data.
#include <string>

#include "tests/support/rtfwriter.h"
#include "tests/text/richkit.h"

using richkit::Control;

namespace {

// Three paragraphs: a centred red title in the default font at 1.5
// spacing, a right-aligned body in Times with a blue word on yellow, and a
// hot "End" in Courier at double spacing.
rtfw::Block golden() {
  rtfw::Block b;
  b.spacing = 15;
  b.align = 1;
  b.text_color = 1;
  b.text_bg = 0;
  b.font = 0;
  b.colors = {{65535, 65535, 65535, true}, {65535, 0, 0}, {0, 0, 65535}, {65535, 65535, 0}};
  b.fonts = {"FAM:Helvetica;PNT:24", "FAM:Times;PNT:12", "FAM:Courier;PNT:10"};
  b.text = "Title\rBody text\rEnd";
  b.runs = {{0, 6, 1, 7},  {0, 6, 15, 8}, {0, 5, 0, 1},  {0, 5, 1, 2},  {6, 10, 1, 1}, {6, 4, 2, 2},
            {6, 4, 3, 3},  {6, 10, 2, 7}, {16, 3, 2, 1}, {16, 3, 4, 4}, {16, 3, 20, 8}};
  return b;
}

const char *GOLDEN_RUNS =
    "7:0-6=1 8:0-6=15 1:0-5=0 2:0-5=1 1:6-16=1 2:6-10=2 3:6-10=3 7:6-16=2 1:16-19=2 4:16-19=4 8:16-19=20";

std::string pack(WyseEdit *ed, int flags) {
  unsigned char *b = nullptr;
  unsigned n = 0;
  EXPECT_EQ(WyseBundleSaveBlk(ed, flags, &b, &n), 1);
  std::string s(reinterpret_cast<char *>(b), n);
  std::free(b);
  return s;
}

int unpack(WyseEdit *ed, const std::string &s, int flags) { return WyseUnBundleSaveBlk(ed, s.data(), s.size(), flags); }

TEST(WyseSaveBlock, GoldenBlockUnpacksToItsTextRunsAndAttributes) {
  Control c;
  ASSERT_EQ(unpack(c, rtfw::block(golden()), WYSE_UNPACK_REPLACE), 1);
  EXPECT_EQ(richkit::text(c), "Title\rBody text\rEnd");
  EXPECT_EQ(richkit::runs(c), GOLDEN_RUNS);
  const int attrs[WYSE_KINDS] = {0, 0, 1, 0, 0, 0, 0, 1, 15};
  for (int k = 0; k < WYSE_KINDS; ++k) EXPECT_EQ(c->attr[k], attrs[k]) << "kind " << k;
  EXPECT_STREQ(WyseFontRows(&c->fonts)[2].spec, "FAM:Courier;PNT:10");
  EXPECT_EQ(WyseColorRows(&c->colors)[3].color.green, 65535);
  EXPECT_EQ(c->caret, 0);
  // Its tables are exactly what it uses, so packing gives the same bytes.
  EXPECT_EQ(pack(c, WYSE_PACK_ALL), rtfw::block(golden()));
}

TEST(WyseSaveBlock, OldBlocksInBothByteOrders) {
  for (bool big : {true, false}) {
    Control c;
    std::string old = rtfw::old_block(golden(), big);
    EXPECT_EQ(old.substr(0, 2), big ? "\x1A\x08" : "\x08\x1A");
    ASSERT_EQ(unpack(c, old, WYSE_UNPACK_REPLACE), 1) << big;
    EXPECT_EQ(richkit::text(c), "Title\rBody text\rEnd");   // the stored NUL is not text
    // Old rows carry no mark, so the old white is a row of its own; once
    // packed it is gone (the text background is the control's marked white)
    // and the rows are those of the golden block.
    EXPECT_EQ(WyseColorCount(&c->colors), 5);
    EXPECT_EQ(pack(c, WYSE_PACK_ALL), rtfw::block(golden())) << big;
    EXPECT_EQ(richkit::runs(c), GOLDEN_RUNS);
  }
}

TEST(WyseSaveBlock, OldTablesInUseLoadOnlyWhatIsNamed) {
  rtfw::Block b = golden();
  b.fonts.push_back("FAM:NeverUsed");
  Control c;
  richkit::fonts_loaded.clear();
  ASSERT_EQ(unpack(c, rtfw::old_block(b, false, 0x0100), WYSE_UNPACK_REPLACE), 1);
  for (const std::string &f : richkit::fonts_loaded) EXPECT_NE(f, "FAM:NeverUsed");
  EXPECT_EQ(pack(c, WYSE_PACK_ALL), rtfw::block(golden()));
}

TEST(WyseSaveBlock, RoundTripsByteExact) {
  for (int flags : {1, 2, 4, 5}) {
    Control a;
    ASSERT_EQ(unpack(a, rtfw::block(golden()), WYSE_UNPACK_REPLACE), 1);
    WyseLoadFont(nullptr, &a->fonts, "FAM:Unused");   // condensing drops these
    XColor grey{};
    grey.red = grey.green = grey.blue = 30000;
    WyseLoadColor(nullptr, &a->colors, grey, 1, 0);
    std::string first = pack(a, flags);
    Control b;
    if (flags & WYSE_PACK_TABLES) {
      ASSERT_EQ(unpack(b, pack(a, WYSE_PACK_ALL), WYSE_UNPACK_REPLACE), 1);
      ASSERT_EQ(unpack(b, first, 0), 1);
    } else {
      ASSERT_EQ(unpack(b, first, WYSE_UNPACK_REPLACE), 1);
    }
    EXPECT_EQ(pack(b, flags), first) << "flags " << flags;
    EXPECT_EQ(pack(a, flags), first) << "packing twice, flags " << flags;
  }
}

TEST(WyseSaveBlock, HeaderAndSectionCounts) {
  Control c;
  std::string empty = pack(c, WYSE_PACK_ALL);
  // Header, one colour row, one font and its end, no runs, no text, the 0.
  ASSERT_EQ(empty.size(), 28u + 8 + 22 + 1);
  EXPECT_EQ(empty.substr(0, 4), std::string("\x07\x1A\x36\x00", 4));
  ASSERT_EQ(unpack(c, rtfw::block(golden()), WYSE_UNPACK_REPLACE), 1);
  std::string tables = pack(c, WYSE_PACK_TABLES | WYSE_PACK_ALL);
  EXPECT_EQ(tables.substr(6, 2), std::string("\0\0", 2));    // run bytes
  EXPECT_EQ(tables.substr(10, 2), std::string("\0\0", 2));   // text bytes
  EXPECT_EQ(tables.substr(12, 2), std::string("\x20\0", 2));   // four colour rows
  EXPECT_EQ(tables.size(), 29u + 32 + 58);
  // A selection packs its own text and the runs over it, rebased.
  c->sel_start = 6;
  c->sel_end = 10;
  Control d;
  ASSERT_EQ(unpack(d, pack(c, WYSE_PACK_SELECTION), WYSE_UNPACK_REPLACE), 1);
  EXPECT_EQ(richkit::text(d), "Body");
  EXPECT_EQ(richkit::runs(d), "1:0-4=1 2:0-4=2 3:0-4=3 7:0-4=2");
  // An empty selection packs everything.
  c->sel_start = c->sel_end = 3;
  EXPECT_EQ(pack(c, WYSE_PACK_SELECTION), pack(c, WYSE_PACK_ALL));
}

TEST(WyseSaveBlock, InsertingKeepsTheParagraphsOfTheText) {
  Control c;
  richkit::set_text(c, "ab\rcd");
  InsertAttribute(c, 0, 3, 7, 2);
  c->caret = 1;
  ASSERT_EQ(unpack(c, rtfw::block(golden()), 0), 1);
  EXPECT_EQ(richkit::text(c), "aTitle\rBody text\rEndb\rcd");
  EXPECT_EQ(richkit::runs(c, 7), "7:0-22=2");
  EXPECT_EQ(richkit::runs(c, 8), "");
  EXPECT_EQ(richkit::runs(c, 4), "4:17-20=4");
}

TEST(WyseSaveBlock, BadDataIsRefusedBeforeTheControlChanges) {
  auto with = [](auto change) {
    rtfw::Block b = golden();
    change(b);
    return rtfw::block(b);
  };
  std::string good = rtfw::block(golden());
  std::string odd_runs = good;
  odd_runs[6] = static_cast<char>(odd_runs[6] - 1);   // run bytes not whole records
  std::string bad_old = rtfw::old_block(golden(), true);
  bad_old[44] = 0x03;   // colour table version 0x0300
  struct Case {
    const char *name;
    std::string data;
  } cases[] = {
      {"not a block", "hello"},
      {"one byte", "\x07"},
      {"short header", good.substr(0, 20)},
      {"shorter than its counts", good.substr(0, good.size() - 5)},
      {"run bytes not whole runs", odd_runs},
      {"font row beyond the table", with([](rtfw::Block &b) { b.runs[2].value = 3; })},
      {"colour row beyond the table", with([](rtfw::Block &b) { b.runs[3].value = 4; })},
      {"colour run without a table", with([](rtfw::Block &b) { b.colors.clear(); })},
      {"unknown kind", with([](rtfw::Block &b) { b.runs[0].kind = 9; })},
      {"old block cut short", rtfw::old_block(golden(), false).substr(0, 60)},
      {"old table of unknown version", bad_old},
  };
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, "keep");
    richkit::messages.clear();
    EXPECT_EQ(WyseUnBundleSaveBlk(c, k.data.data(), k.data.size(), WYSE_UNPACK_REPLACE), 0) << k.name;
    EXPECT_EQ(richkit::messages, std::vector<int>{WYSE_MSG_BAD_FORMAT}) << k.name;
    EXPECT_EQ(richkit::text(c), "keep") << k.name;
    EXPECT_EQ(WyseColorCount(&c->colors), 1) << k.name;
  }
}

TEST(WyseSaveBlock, TextBeyondThePositionLimitIsRefusedWithTheBell) {
  Control c;
  std::string big(WYSE_MAX_TEXT - 3, 'x');
  ASSERT_EQ(WyseUnBundleTxtBlk(c, big.c_str(), big.size(), 0), 1);
  rtfw::Block b;
  b.text = "four";
  EXPECT_EQ(unpack(c, rtfw::block(b), 0), 0);
  EXPECT_EQ(richkit::beeps, 1);
  EXPECT_EQ(c->text.used, WYSE_MAX_TEXT - 3);
  EXPECT_EQ(WyseUnBundleTxtBlk(c, "four", 4, 0), 0);
  EXPECT_EQ(richkit::beeps, 2);
  EXPECT_EQ(WyseUnBundleTxtBlk(c, "abc", 3, 0), 1);   // exactly the limit
  EXPECT_EQ(c->text.used, WYSE_MAX_TEXT);
  EXPECT_EQ(unpack(c, rtfw::block(b), WYSE_UNPACK_REPLACE), 1);   // replacing frees the room
  EXPECT_EQ(richkit::text(c), "four");
}

TEST(WyseSaveBlock, PlainTextTurnsLineFeedsIntoReturns) {
  struct Case {
    std::string in, text;
  } cases[] = {{"a\nb", "a\rb"}, {"a\r\nb", "a\r\rb"}, {"", ""}, {std::string("ab\0cd", 5), "ab"}};
  for (const Case &k : cases) {
    Control c;
    ASSERT_EQ(WyseUnBundleTxtBlk(c, k.in.data(), k.in.size(), WYSE_UNPACK_REPLACE), 1);
    EXPECT_EQ(richkit::text(c), k.text);
    EXPECT_EQ(c->caret, 0);
  }
  // Inserted at the caret, which stays; the runs after it move.
  Control c;
  richkit::set_text(c, "abcd");
  InsertAttribute(c, 2, 4, 2, 0);
  c->caret = 2;
  ASSERT_EQ(WyseUnBundleTxtBlk(c, "XY", 2, 0), 1);
  EXPECT_EQ(richkit::text(c), "abXYcd");
  EXPECT_EQ(richkit::runs(c), "2:4-6=0");
  EXPECT_EQ(c->caret, 2);
}

TEST(WyseSaveBlock, IsSaveBlkLooksAtTwoBytes) {
  struct Case {
    const char *bytes;
    int yes, old, little;
  } cases[] = {{"\x07\x1A", 1, 0, 1}, {"\x1A\x08", 1, 1, 0}, {"\x08\x1A", 1, 1, 1}, {"\x1A\x07", 0, 0, 0},
               {"ab", 0, 0, 0}};
  for (const Case &k : cases) {
    int old = -1, little = -1;
    EXPECT_EQ(IsSaveBlk(k.bytes, &old, &little), k.yes) << k.bytes;
    if (k.yes) {
      EXPECT_EQ(old, k.old);
      EXPECT_EQ(little, k.little);
    }
  }
}

}  // namespace
