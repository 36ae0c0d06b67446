// The rich-text control's record, font table and colour table.
#include <string>
#include <vector>

#include "tests/text/richkit.h"

using richkit::Control;

namespace {

// Pixel and flags stay zero, so a colour built here is described by its three channels alone.
XColor rgb(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

TEST(WyseRecord, NewControlHasItsDocumentedStart) {
  Control c;
  ASSERT_NE(c.ed, nullptr);
  EXPECT_EQ(c->flags, 0x0203);
  EXPECT_EQ(c->focus_state, 2);
  EXPECT_EQ(c->sel_start, 0xFFFF);
  EXPECT_EQ(c->sel_end, 0xFFFF);
  EXPECT_EQ(c->fmt.behaviour, 0x80000000u | 0x40000000u | 0x04000000u | 0x01000000u | 0x00400000u | 0x00001000u |
                                  0x00800000u);
  EXPECT_EQ(c->fmt.case_mode, 9);
  EXPECT_EQ(std::string({c->currency, c->decimal, c->thousands, c->false_char, c->true_char}), "$.,FT");
  EXPECT_EQ(c->text.capacity, 1024u);
  EXPECT_EQ(c->text.used, 0u);
  EXPECT_EQ(c->text.data[0], 0);
  EXPECT_EQ(c->default_bg, -1);
  EXPECT_EQ(c->display_flags, 1u);
  EXPECT_EQ(c->pending_count, 5);
  // Kinds 1 to 3 hold table rows: font row 0, no text colour row (-1), and background row 0, the
  // marked white checked below. Kind 8 is line spacing in tenths, so 10 is single spacing.
  const int expect[WYSE_KINDS] = {0, 0, -1, 0, 0, 0, 0, 0, 10};
  for (int k = 0; k < WYSE_KINDS; ++k) EXPECT_EQ(c->attr[k], expect[k]) << "kind " << k;
  ASSERT_EQ(WyseColorCount(&c->colors), 1);
  const WyseColorEntry &white = WyseColorRows(&c->colors)[0];
  EXPECT_EQ(white.color.red, 65535);
  EXPECT_EQ(white.transparent, 1);
  EXPECT_EQ(white.color.pixel, 0xFFFFFFu);   // a permanent cell was asked for
  ASSERT_EQ(WyseFontCount(&c->fonts), 1);
  EXPECT_STREQ(WyseFontRows(&c->fonts)[0].spec, "FAM:Helvetica;PNT:24");
}

TEST(WyseRecord, StretchFailureKeepsTheBlockAndReportsOutOfMemory) {
  Control c;
  richkit::fail_realloc_after = 0;
  // A copy of the record, taken before the call, lets the test see that a failed stretch changes
  // neither the pointer nor the capacity. Storing the null result of a failed realloc would lose
  // the text.
  Dynablk before = c->text;
  EXPECT_EQ(StretchDynablk(&c->text, 1024), 0);
  EXPECT_EQ(c->text.data, before.data);
  EXPECT_EQ(c->text.capacity, before.capacity);
  EXPECT_EQ(richkit::messages, std::vector<int>{WYSE_MSG_MALLOC_FAILED});
}

TEST(WyseFontTable, RowsAreFoundAgainByExactSpec) {
  Control c;
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, "FAM:Helvetica;PNT:24"), 0);
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, "fam:Helvetica;PNT:24"), 1);   // case matters
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, "FAM:Times;PNT:12"), 2);
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, "FAM:Times;PNT:12"), 2);
  // No font: no row, and the caller falls back to the first.
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, "FAM:NOFONT"), 0);
  // An empty font description would end a stored table early: it is no row either.
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, ""), 0);
  // Row 0 is also the answer when nothing could be loaded, so the return values above cannot tell
  // a found row from a refused one. The count can: Helvetica, the lower-case spelling and Times,
  // and nothing for the two refused specs.
  EXPECT_EQ(WyseFontCount(&c->fonts), 3);
}

TEST(WyseFontTable, GrowsByFiveRows) {
  Control c;
  unsigned first = c->fonts.capacity;
  EXPECT_EQ(first, 5 * sizeof(WyseFontEntry));
  // The control starts with one row, so the fourth load fills the five-row block and the fifth has
  // to grow it, leaving six rows in room for ten.
  for (int i = 1; i <= 5; ++i) WyseLoadFont(nullptr, &c->fonts, ("FAM:F" + std::to_string(i)).c_str());
  EXPECT_EQ(WyseFontCount(&c->fonts), 6);
  EXPECT_EQ(c->fonts.capacity, 2 * first);
}

TEST(WyseFontTable, OverlongSpecIsCutToTheRowField) {
  Control c;
  // 4 + 200 = 204 characters, of which the row keeps 127 and the terminating NUL. The search has
  // to compare the cut form too: a comparison with the full spec would never match, and each load
  // would add another row.
  std::string spec = "FAM:" + std::string(200, 'x');
  unsigned short row = WyseLoadFont(nullptr, &c->fonts, spec.c_str());
  ASSERT_EQ(row, 1);
  EXPECT_EQ(std::strlen(WyseFontRows(&c->fonts)[row].spec), 127u);
  EXPECT_EQ(richkit::fonts_loaded.back(), spec.substr(0, 127));
  // The same long spec finds the same row.
  EXPECT_EQ(WyseLoadFont(nullptr, &c->fonts, spec.c_str()), row);
}

TEST(WyseFontTable, SectionsPackAndLoad) {
  Control c;
  char *out = nullptr;
  unsigned short len = 0;
  ASSERT_EQ(WyseBundleFontTable(&c->fonts, &out, &len), 1);
  // The spec has 20 characters, then its own NUL, then an empty string that ends the section: 22
  // bytes.
  EXPECT_EQ(std::string(out, len), std::string("FAM:Helvetica;PNT:24\0\0", 22));
  std::free(out);
  Dynablk empty{};
  ASSERT_EQ(WyseBundleFontTable(&empty, &out, &len), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(len, 0);

  // The empty string at the end is part of the section, so the call passes sizeof less one, which
  // drops only the NUL the compiler adds.
  const char section[] = "FAM:Times;PNT:12\0FAM:Helvetica;PNT:24\0\0";
  unsigned short *map = nullptr;
  int stored = 0;
  ASSERT_EQ(WyseLoadFontTable(nullptr, &c->fonts, section, sizeof section - 1, &map, &stored), 1);
  ASSERT_EQ(stored, 2);
  // The map is indexed by stored row and gives the table row: Times is new and becomes row 1,
  // while Helvetica is found as the row 0 the control began with.
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 0);
  std::free(map);
  // A section holding only its end mark loads successfully but gives no map. The variable still
  // holds the freed pointer here, so the null must come from the call itself.
  ASSERT_EQ(WyseLoadFontTable(nullptr, &c->fonts, "\0", 1, &map, &stored), 1);
  EXPECT_EQ(map, nullptr);
}

TEST(WyseFontTable, OldSectionInUseModeLoadsOnlyNamedRows) {
  struct Case {
    const char *name;
    std::string section;
    int result;
    std::vector<std::string> loaded;
  };
  // Three strings of six bytes each, NUL included. Old sections have no empty string at the end;
  // the count in their header says how many follow.
  const std::string texts = std::string("FAM:A\0FAM:B\0FAM:C\0", 18);
  const WyseRun runs[] = {{0, 3, 2, 1}, {0, 3, 1, 2}};   // kind 1 names row 2; the colour run is no font
  // The first word is the version and the second the row count, in the same byte order. 0x0200
  // loads every row and 0x0100 only those in use; which byte is non-zero tells the order. In use,
  // FAM:C comes from the run and FAM:A from the font row 0 passed after the run count, so only
  // FAM:B is left out.
  const Case cases[] = {
      {"all rows, big-endian", std::string("\x02\x00\x00\x03", 4) + texts, 1, {"FAM:A", "FAM:B", "FAM:C"}},
      {"all rows, little-endian", std::string("\x00\x02\x03\x00", 4) + texts, 1, {"FAM:A", "FAM:B", "FAM:C"}},
      {"in use, big-endian", std::string("\x01\x00\x00\x03", 4) + texts, 1, {"FAM:A", "FAM:C"}},
      {"in use, little-endian", std::string("\x00\x01\x03\x00", 4) + texts, 1, {"FAM:A", "FAM:C"}},
      {"unknown version", std::string("\x03\x00\x00\x03", 4) + texts, 0, {}},
  };
  for (const Case &k : cases) {
    Control c;
    // Cleared after the control is made, so that a font loaded by its creation does not count as
    // one from the section.
    richkit::fonts_loaded.clear();
    unsigned short *map = nullptr;
    int stored = 0;
    EXPECT_EQ(WyseLoadOldFontTable(nullptr, &c->fonts, reinterpret_cast<const unsigned char *>(k.section.data()),
                                   k.section.size(), runs, 2, 0, &map, &stored),
              k.result)
        << k.name;
    EXPECT_EQ(richkit::fonts_loaded, k.loaded) << k.name;
    std::free(map);
  }
}

TEST(WyseFontTable, CondensingRenumbersRunsAndAttribute) {
  Control c;
  unsigned short times = WyseLoadFont(nullptr, &c->fonts, "FAM:Times");
  unsigned short courier = WyseLoadFont(nullptr, &c->fonts, "FAM:Courier");
  richkit::set_text(c, "abcdef");
  InsertAttribute(c, 0, 3, 1, times);
  InsertAttribute(c, 3, 6, 1, courier);
  // The attribute starts at row 0 and would keep Helvetica in use. Moving it to Courier leaves row
  // 0 named by neither a run nor the attribute.
  c->attr[1] = courier;
  WyseCondenseFontTable(c, &c->fonts);   // row 0 is unused now
  ASSERT_EQ(WyseFontCount(&c->fonts), 2);
  EXPECT_STREQ(WyseFontRows(&c->fonts)[0].spec, "FAM:Times");
  // Times moves from row 1 to 0 and Courier from 2 to 1. Runs and attribute must be renumbered
  // along with the rows, or they would name the wrong font or a row past the end.
  EXPECT_EQ(richkit::runs(c, 1), "1:0-3=0 1:3-6=1");
  EXPECT_EQ(c->attr[1], 1);
}

TEST(WyseColorTable, RowsMatchOnRgbAndMark) {
  Control c;
  EXPECT_EQ(WyseLoadColor(nullptr, &c->colors, rgb(65535, 65535, 65535), 1, 1), 0);
  // The mark is part of the match: the same white without it is not row 0 but a new row.
  EXPECT_EQ(WyseLoadColor(nullptr, &c->colors, rgb(65535, 65535, 65535), 1, 0), 1);
  EXPECT_EQ(WyseLoadColorString(nullptr, &c->colors, "cvnotset", 1, 0), 0xFFFF);
  EXPECT_EQ(WyseColorCount(&c->colors), 2);
  // An unknown name falls back to black and gets a real row, unlike "cvnotset", which gives 0xFFFF
  // and adds nothing.
  unsigned short black = WyseLoadColorString(nullptr, &c->colors, "no such colour", 1, 0);
  const XColor &b = WyseColorRows(&c->colors)[black].color;
  EXPECT_EQ(b.red + b.green + b.blue, 0);
  EXPECT_EQ(WyseLoadColorString(nullptr, &c->colors, "0,0,0", 1, 0), black);
}

TEST(WyseColorTable, GrowsByFiveRowsAndFailsWithNone) {
  Control c;
  EXPECT_EQ(c->colors.capacity, 5 * sizeof(WyseColorEntry));
  for (int i = 1; i <= 5; ++i) WyseLoadColor(nullptr, &c->colors, rgb(i, 0, 0), 1, 0);
  EXPECT_EQ(c->colors.capacity, 10 * sizeof(WyseColorEntry));
  // Five loads made six rows and grew the block to ten; these four fill it, so the next new colour
  // must grow it and meets the failing realloc.
  for (int i = 6; i <= 9; ++i) WyseLoadColor(nullptr, &c->colors, rgb(i, 0, 0), 1, 0);
  richkit::fail_realloc_after = 0;
  EXPECT_EQ(WyseLoadColor(nullptr, &c->colors, rgb(99, 0, 0), 1, 0), 0xFFFF);
  EXPECT_EQ(WyseColorCount(&c->colors), 10);
}

TEST(WyseColorTable, SectionsPackAndLoad) {
  Control c;
  // Eight bytes a row: red, green and blue as 16-bit words, low byte first, then the mark byte
  // (0x80 when set) and a zero. The bytes 0x00, 0xFF are therefore red 0xFF00.
  const unsigned char section[16] = {0x00, 0xFF, 0, 0, 0, 0, 0x80, 0, 1, 0, 2, 0, 3, 0, 0x00, 0};
  unsigned short *map = nullptr;
  int stored = 0;
  ASSERT_EQ(WyseLoadColorTable(nullptr, &c->colors, 16, section, &map, &stored), 1);
  ASSERT_EQ(stored, 2);
  const WyseColorEntry *rows = WyseColorRows(&c->colors);
  EXPECT_EQ(rows[map[0]].color.red, 0xFF00);
  EXPECT_EQ(rows[map[0]].transparent, 1);
  EXPECT_EQ(rows[map[1]].color.blue, 3);
  EXPECT_EQ(rows[map[1]].transparent, 0);
  std::free(map);
  unsigned char *out = nullptr;
  unsigned short len = 0;
  ASSERT_EQ(WyseBundleColorTable(&c->colors, &out, &len), 1);
  // Three rows of eight bytes: the control's own white, then the two just loaded, which pack back
  // to the bytes they came from.
  ASSERT_EQ(len, 24);
  EXPECT_EQ(0, std::memcmp(out, "\xff\xff\xff\xff\xff\xff\x80\x00", 8));
  EXPECT_EQ(0, std::memcmp(out + 8, section, 16));
  std::free(out);
  // Seven bytes do not make one row, which counts as an empty section: success and a null map.
  ASSERT_EQ(WyseLoadColorTable(nullptr, &c->colors, 7, section, &map, &stored), 1);
  EXPECT_EQ(map, nullptr);
}

// A stored row finds the first row of the same colour and mark, already in
// the table or earlier in the section, as loading the rows one at a time
// finds it; a table that cannot grow gives none.
TEST(WyseColorTable, StoredRowsFindTheFirstEqualRow) {
  auto row = [](unsigned short r, unsigned short g, unsigned short b, bool mark) {
    return std::string{static_cast<char>(r & 0xff), static_cast<char>(r >> 8), static_cast<char>(g & 0xff),
                       static_cast<char>(g >> 8),   static_cast<char>(b & 0xff), static_cast<char>(b >> 8),
                       static_cast<char>(mark ? 0x80 : 0), 0};
  };
  // Stored rows 3 and 4 repeat rows 1 and 0, row 2 differs from row 0 only by its mark, and rows 2
  // and 5 are already in the table.
  const std::string section = row(1, 2, 3, false) + row(9, 9, 9, false) + row(1, 2, 3, true) +
                              row(9, 9, 9, false) + row(1, 2, 3, false) + row(7, 0, 0, false);
  Control c;
  const unsigned short n = static_cast<unsigned short>(WyseColorCount(&c->colors));
  WyseLoadColor(nullptr, &c->colors, rgb(7, 0, 0), 1, 0);        // row n
  WyseLoadColor(nullptr, &c->colors, rgb(1, 2, 3), 1, 1);        // row n + 1, marked
  unsigned short *map = nullptr;
  int stored = 0;
  ASSERT_EQ(WyseLoadColorTable(nullptr, &c->colors, section.size(),
                               reinterpret_cast<const unsigned char *>(section.data()), &map, &stored), 1);
  ASSERT_EQ(stored, 6);
  // With n = 1 the table already holds rows 0 to 2, so the plain (1,2,3) becomes row 3 and the
  // grey row 4. The other four stored rows add nothing, which makes n + 4 = 5 rows in all.
  const unsigned short new_plain = n + 2, new_grey = n + 3;
  EXPECT_EQ(std::vector<unsigned short>(map, map + 6),
            (std::vector<unsigned short>{new_plain, new_grey, static_cast<unsigned short>(n + 1), new_grey, new_plain,
                                         n}));
  EXPECT_EQ(WyseColorCount(&c->colors), n + 4);
  std::free(map);

  Control full;
  // The condition is tested before each load, so the table is filled to its capacity without
  // growing. None of these reds equals a stored row, so each lookup below needs a new row.
  for (int i = 1; full->colors.used + sizeof(WyseColorEntry) <= full->colors.capacity; ++i)
    WyseLoadColor(nullptr, &full->colors, rgb(static_cast<unsigned short>(100 + i), 0, 0), 1, 0);
  richkit::fail_realloc_after = 0;
  // The load still succeeds when no row can be added; the failure shows only as 0xFFFF in each map
  // entry, so callers have to check the entries.
  ASSERT_EQ(WyseLoadColorTable(nullptr, &full->colors, section.size(),
                               reinterpret_cast<const unsigned char *>(section.data()), &map, &stored), 1);
  EXPECT_EQ(std::vector<unsigned short>(map, map + 6),
            (std::vector<unsigned short>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));
  std::free(map);
}

TEST(WyseColorTable, OldSectionsByVersionWord) {
  // Three rows: red, green, blue; the runs name row 1 and the header row 2.
  auto section = [](bool big, unsigned short version) {
    std::string s;
    auto put = [&](unsigned v) {
      s.push_back(static_cast<char>(big ? v >> 8 : v & 0xFF));
      s.push_back(static_cast<char>(big ? v & 0xFF : v >> 8));
    };
    put(version);
    put(3);
    // Old colour rows are three words, six bytes, with no mark, and so load as unmarked.
    const unsigned rows[3][3] = {{0xF000, 0, 0}, {0, 0xF000, 0}, {0, 0, 0xF000}};
    for (auto &r : rows)
      for (unsigned v : r) put(v);
    return s;
  };
  const WyseRun runs[] = {{0, 1, 1, 2}};
  struct Case {
    bool big;
    unsigned short version;
    int result, rows_added;
  } cases[] = {{true, 0x0200, 1, 3}, {false, 0x0200, 1, 3}, {true, 0x0100, 1, 2}, {false, 0x0100, 1, 2},
               {false, 0x0300, 0, 0}};
  for (const Case &k : cases) {
    Control c;
    std::string s = section(k.big, k.version);
    unsigned short *map = nullptr;
    // Starting from -1 shows that a refused section sets the count to zero rather than leaving it
    // alone.
    int stored = -1;
    // The two values after the run count are rows named by the header. 0xFFFF names none and 2
    // names blue, so with version 0x0100 the run's green and this blue load and red is skipped.
    EXPECT_EQ(WyseLoadOldColorTable(nullptr, &c->colors, s.size(), reinterpret_cast<const unsigned char *>(s.data()),
                                    runs, 1, 0xFFFF, 2, &map, &stored),
              k.result);
    EXPECT_EQ(WyseColorCount(&c->colors) - 1, k.rows_added) << k.big << " " << k.version;
    if (k.result) {
      // The map keeps the stored numbering even when row 0 was skipped, so entries 1 and 2 are
      // still green and blue.
      EXPECT_EQ(WyseColorRows(&c->colors)[map[1]].color.green, 0xF000);
      EXPECT_EQ(WyseColorRows(&c->colors)[map[2]].color.blue, 0xF000);
      EXPECT_EQ(WyseColorRows(&c->colors)[map[2]].transparent, 0);
    } else {
      EXPECT_EQ(stored, 0);
    }
    std::free(map);
  }
}

TEST(WyseColorTable, CondensingKeepsTheBackgroundRow) {
  Control c;
  unsigned short red = WyseLoadColor(nullptr, &c->colors, rgb(65535, 0, 0), 1, 0);
  unsigned short unused = WyseLoadColor(nullptr, &c->colors, rgb(1, 1, 1), 1, 0);
  unsigned short bg = WyseLoadColor(nullptr, &c->colors, rgb(0, 0, 65535), 1, 1);
  richkit::set_text(c, "abc");
  InsertAttribute(c, 0, 2, 2, red);
  c->attr[3] = -1;   // row 0 (white) is used by nothing now
  (void)unused;
  // No run or attribute names the blue row; it survives only because it is passed as the
  // background. Red moves from row 1 to 0 and blue from 3 to 1, while white and the unused colour
  // go.
  EXPECT_EQ(WyseCondenseColorTable(c, &c->colors, bg), 1);
  ASSERT_EQ(WyseColorCount(&c->colors), 2);
  EXPECT_EQ(richkit::runs(c, 2), "2:0-2=0");
  EXPECT_EQ(WyseColorRows(&c->colors)[1].color.blue, 65535);
}

}  // namespace
