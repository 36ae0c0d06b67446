// Attribute runs of the rich-text control.
#include <algorithm>
#include <string>

#include "tests/text/richkit.h"

using richkit::Control;

namespace {

// The arguments of one InsertAttribute call. The range is half open: 4 to 7 covers characters 4, 5
// and 6.
struct Put {
  unsigned start, end;
  int kind, value;
};

// Within one kind a later run wins over what it overlaps: 9 on 5-6 cuts the run 4-7 into 4-5 and
// 6-7. Equal values merge into one run, and different kinds do not touch each other. Expected runs
// read "kind:start-end=value".
TEST(WyseRuns, InsertingKeepsKindsApart) {
  struct Case {
    const char *name;
    std::vector<Put> puts;
    const char *runs;
  } cases[] = {
      {"inner value splits", {{4, 7, 2, 5}, {5, 6, 2, 9}}, "2:4-5=5 2:5-6=9 2:6-7=5"},
      {"same value joins", {{4, 7, 2, 5}, {6, 9, 2, 5}}, "2:4-9=5"},
      {"other value replaces overlap", {{4, 7, 2, 5}, {6, 9, 2, 8}}, "2:4-6=5 2:6-9=8"},
      {"kinds overlap freely", {{0, 8, 1, 1}, {2, 4, 2, 3}}, "1:0-8=1 2:2-4=3"},
      {"hot text 0 only removes", {{2, 8, 4, 7}, {4, 6, 4, 0}}, "4:2-4=7 4:6-8=7"},
      {"hot text 0 adds nothing", {{2, 8, 4, 0}}, ""},
      {"empty range adds nothing", {{3, 3, 2, 4}}, ""},
      {"ordered by start", {{6, 8, 2, 1}, {0, 2, 1, 1}, {3, 4, 3, 1}}, "1:0-2=1 3:3-4=1 2:6-8=1"},
  };
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, "0123456789");
    for (const Put &p : k.puts) InsertAttribute(c, p.start, p.end, p.kind, p.value);
    EXPECT_EQ(richkit::runs(c), k.runs) << k.name;
  }
}

// The text is changed first and the runs are adjusted afterwards, so `run` is in positions from
// before the edit and `position` is where the edit begins. Deleting [2,5) from the run [3,8) takes
// characters 3 and 4, and the remaining three move down to [2,5).
TEST(WyseRuns, ResizingAfterEdits) {
  struct Case {
    const char *name;
    std::string text_after;   // the text once the edit is made
    Put run;
    unsigned position;
    int delta;
    const char *runs;
  } cases[] = {
      {"typing right after a run extends it", "0123456789x", {2, 5, 2, 1}, 5, 1, "2:2-6=1"},
      {"typing before a run moves it", "x0123456789", {2, 5, 2, 1}, 2, 1, "2:3-6=1"},
      {"typing at 0 extends a run from 0", "x0123456789", {0, 5, 2, 1}, 0, 1, "2:0-6=1"},
      {"a run wholly before stays", "0123456789", {0, 2, 2, 1}, 5, 3, "2:0-2=1"},
      {"deleting [2,5) from [3,8)", "01789", {3, 8, 2, 1}, 2, -3, "2:2-5=1"},
      {"deleting inside a run", "0123489", {1, 8, 2, 1}, 5, -3, "2:1-5=1"},
      {"a run ending at the deletion stays", "0123489", {1, 5, 2, 1}, 5, -3, "2:1-5=1"},
      {"a run deleted whole goes", "0189", {3, 7, 2, 1}, 2, -6, ""},
  };
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, k.text_after);
    // The run may reach past the shortened text here, as 3-8 does on the five characters "01789".
    // ResizeAttribute brings it back within the text.
    InsertAttribute(c, k.run.start, k.run.end, k.run.kind, k.run.value);
    ResizeAttribute(c, k.position, k.delta);
    EXPECT_EQ(richkit::runs(c), k.runs) << k.name;
  }
}

TEST(WyseRuns, JoinedParagraphTakesTheFollowingAlignment) {
  Control c;
  richkit::set_text(c, "left\rcentre\r");
  // The first paragraph with its carriage return covers 0-5 and the second covers 5-12. Kind 7
  // holds the alignment, 0 for the first and 1 for the second.
  InsertAttribute(c, 0, 5, 7, 0);
  InsertAttribute(c, 5, 12, 7, 1);
  WyseDeleteRange(c, 4, 5, 0);   // the carriage return between them
  EXPECT_EQ(richkit::text(c), "leftcentre\r");
  int values[WYSE_KINDS];
  // Positions 0 and 3 belonged to the first paragraph and had 0 before, so they show that its
  // alignment was replaced along its whole length. Position 6 comes from the second.
  for (unsigned pos : {0u, 3u, 6u}) {
    GetTextAttribute(c, pos, values, nullptr);
    EXPECT_EQ(values[7], 1) << pos;
  }
}

// GetTextAttribute fills one value per kind and returns the end of the stretch over which they all
// hold. A kind without a run at that position takes the control's own value from attr, as the 40
// set here shows.
TEST(WyseRuns, ValuesAtAPositionAndStretchEnds) {
  Control c;
  richkit::set_text(c, "0123456789");
  c->attr[2] = 40;
  InsertAttribute(c, 2, 8, 1, 3);
  InsertAttribute(c, 4, 6, 2, 7);
  int v[WYSE_KINDS];
  EXPECT_EQ(GetTextAttribute(c, 0, v, nullptr), 2u);   // the next run starts there
  EXPECT_EQ(v[1], c->attr[1]);
  EXPECT_EQ(GetTextAttribute(c, 2, v, nullptr), 4u);
  EXPECT_EQ(v[1], 3);
  EXPECT_EQ(v[2], 40);
  EXPECT_EQ(GetTextAttribute(c, 5, v, nullptr), 6u);
  EXPECT_EQ(v[2], 7);
  // No run starts after 8, so the stretch ends with the text, at 10.
  EXPECT_EQ(GetTextAttribute(c, 8, v, nullptr), 10u);
  EXPECT_EQ(v[1], c->attr[1]);
  // A range is packed with its start in the low 16 bits and its end above them. If no run of the
  // kind covers the position, the result is 0.
  EXPECT_EQ(GetAttributeRange(c, 5, 2), 4u | 6u << 16);
  EXPECT_EQ(GetAttributeRange(c, 7, 2), 0u);
  // The search returns a run that starts after the given position: from 2 it no longer finds the
  // run at 2. Passing 0xFFFF does find it, so that is the way to begin a search.
  EXPECT_EQ(SearchTextAttribute(c, 0xFFFF, 1), 2u | 8u << 16);
  EXPECT_EQ(SearchTextAttribute(c, 2, 1), 0u);
  EXPECT_EQ(SearchTextAttribute(c, 1, 2), 4u | 6u << 16);
}

// The range copied is [5,10). The run 3-7 is clipped to 5-7 and, less 5, becomes 0-2, while 7-12
// becomes 2-5. Runs that only touch an end of the range, 10-12 and 1-5, are left out.
TEST(WyseRuns, CopyingARangeRebasesAndClips) {
  struct Case {
    Put run;
    const char *copied;
  } cases[] = {
      {{3, 7, 2, 1}, "2:0-2=1"},
      {{7, 12, 2, 1}, "2:2-5=1"},
      {{0, 20, 2, 1}, "2:0-5=1"},
      {{10, 12, 2, 1}, ""},
      {{1, 5, 2, 1}, ""},
  };
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, "01234567890123456789");
    InsertAttribute(c, k.run.start, k.run.end, k.run.kind, k.run.value);
    // The size is in bytes, not runs. It has to be asked for with the same range as the copy,
    // since it sets how much room the copy gets.
    unsigned bytes = GetAttrSize(c, 5, 10);
    std::vector<WyseRun> out(bytes / sizeof(WyseRun));
    MultiAttrGet(c, out.data(), 5, 10);
    // The copied runs go into a second, emptied control so that they can be compared in the same
    // written form as the others.
    Control d;
    d->text.used = 0;
    d->runs.used = 0;
    for (const WyseRun &r : out) InsertAttribute(d, r.start, r.start + r.length, r.kind, r.value);
    EXPECT_EQ(richkit::runs(d), k.copied) << k.run.start << "-" << k.run.end;
  }
}

TEST(WyseRuns, ParagraphRunsOnlyIntoEmptyText) {
  // The members are start, length, value and kind. The third run starts at 4 + 1 = 5 and would end
  // at 10, but the limit cuts it to 5-6. Kinds 7 and 8 go in only when the control has no text, so
  // the second control takes just the third run.
  const WyseRun runs[] = {{0, 3, 2, 7}, {0, 3, 15, 8}, {1, 5, 3, 2}};
  Control c;
  c->runs.used = 0;
  MultiAttrInsert(c, runs, 4, 6, sizeof runs);
  EXPECT_EQ(richkit::runs(c), "7:4-6=2 8:4-6=15 2:5-6=3");
  Control d;
  richkit::set_text(d, "abcdefgh");
  MultiAttrInsert(d, runs, 4, 6, sizeof runs);
  EXPECT_EQ(richkit::runs(d), "2:5-6=3");
}

// A block's runs put in together leave the table exactly as putting them
// in one at a time does: overlaps, equal values that join, hot-text 0,
// runs out of order, across the limit, and runs already in the table; and
// the usual block, in order and apart within each kind, going in after the
// table's runs.
TEST(WyseRuns, ABlockGoesInAsItsRunsOneAtATime) {
  // The seed is fixed, so a failing round can be repeated. The low 8 bits are shifted out because
  // they repeat after short periods in a generator of this type.
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    const bool empty = round % 5 == 0, ordered = round % 2 == 1;
    Control batch, single;
    for (WyseEdit *ed : {static_cast<WyseEdit *>(batch), static_cast<WyseEdit *>(single)}) {
      richkit::set_text(ed, empty ? "" : std::string(60, 'x'));
      // An empty text buffer is what lets the paragraph kinds 7 and 8 through, so every fifth
      // round covers that path.
      if (empty) ed->text.used = 0;
    }
    const unsigned offset = ordered ? 20 + next(10) : next(10), limit = offset + 10 + next(45);
    std::vector<Put> before(next(12));
    for (Put &p : before) {
      // In order, the block goes in after every run of the table.
      p.start = ordered ? next(offset) : next(60);
      // In an ordered round the start is below the offset, so the argument of next is at least 1
      // and never divides by zero. The end is at most the offset itself.
      p.end = p.start + 1 + next(ordered ? offset - p.start : 20);
      p.kind = static_cast<int>(next(WYSE_KINDS));
      p.value = static_cast<int>(next(3));
    }
    for (const Put &p : before) {
      InsertAttribute(batch, p.start, p.end, p.kind, p.value);
      InsertAttribute(single, p.start, p.end, p.kind, p.value);
    }
    std::vector<WyseRun> block(next(30));
    unsigned start = 0, kind_end[WYSE_KINDS + 1] = {};
    for (WyseRun &r : block) {
      const unsigned kind = next(WYSE_KINDS + 1);
      // Starts never go down, and a run begins no earlier than the last one of its kind ended.
      // Runs of different kinds may still overlap.
      if (ordered) start = std::max(start + next(3), kind_end[kind]);
      r = {static_cast<unsigned short>(ordered ? start : next(50)), static_cast<unsigned short>(next(25)),
           static_cast<int>(next(3)), static_cast<unsigned char>(kind)};
      kind_end[kind] = r.start + r.length;
    }
    MultiAttrInsert(batch, block.data(), offset, limit, static_cast<unsigned>(block.size() * sizeof(WyseRun)));
    for (const WyseRun &r : block) {
      // This loop spells out the expected rule: drop paragraph kinds when there is text, shift by
      // the offset, skip runs that start at or past the limit, and clip the rest to it.
      if ((r.kind == 7 || r.kind == 8) && single->text.used != 0) continue;
      const unsigned at = offset + r.start;
      if (at < limit) InsertAttribute(single, at, std::min(at + r.length, limit), r.kind, r.value);
    }
    ASSERT_EQ(richkit::runs(batch), richkit::runs(single));
  }
}

TEST(WyseRuns, PendingKindsAndReset) {
  Control c;
  c->pending_count = 0;
  // At most five kinds are held as pending. Kind 7 comes sixth and is not listed, yet its value
  // still reaches attr, while kind 4 changes neither.
  for (int kind : {1, 2, 3, 4, 5, 6, 7}) SetAutoPos(c, 3, kind, 20 + kind);
  EXPECT_EQ(c->pending_count, 5);   // kind 4 never pending, a sixth kind not added
  EXPECT_EQ(std::vector<unsigned short>(c->pending_kinds, c->pending_kinds + 5),
            (std::vector<unsigned short>{1, 2, 3, 5, 6}));
  EXPECT_EQ(c->attr[4], 0);
  EXPECT_EQ(c->attr[7], 27);
  EXPECT_EQ(c->pending_pos, 3);
  SetDefaultAttr(c);   // pending position not 0: kinds 2 to 8 go back
  EXPECT_EQ(c->attr[1], 21);
  EXPECT_EQ(c->attr[2], -1);
  EXPECT_EQ(c->attr[7], 0);
  EXPECT_EQ(c->attr[8], 10);
  // Going back to the defaults does not clear the list of pending kinds, it only sets the pending
  // position to 0.
  EXPECT_EQ(c->pending_count, 5);
  c->attr[2] = 9;
  SetDefaultAttr(c);   // pending position 0 now: the style stays
  EXPECT_EQ(c->attr[2], 9);
}

// The runs go with the text, so the first character's style is moved into the control's own value.
// Text put in afterwards takes it from there, which is why "xy" gets style 4.
TEST(WyseRuns, DeletingEverythingKeepsTheFirstCharactersStyle) {
  Control c;
  richkit::set_text(c, "abc");
  InsertAttribute(c, 0, 3, 2, 4);
  WyseDeleteRange(c, 0, 3, 1);
  EXPECT_EQ(richkit::text(c), "");
  EXPECT_EQ(WyseRunCount(c), 0);
  EXPECT_EQ(c->attr[2], 4);
  ASSERT_EQ(WyseUnBundleTxtBlk(c, "xy", 2, 0), 1);
  EXPECT_EQ(richkit::runs(c, 2), "2:0-2=4");
}

}  // namespace
