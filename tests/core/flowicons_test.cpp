// Flow and timing icons called one at a time: loop counting, the exit
// requests, the values the date, random, shuffle and parse icons store, and
// pauses that do not wait.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>
#include <string>

#include "core/dispatch.h"
#include "core/flowicons.h"
#include "core/walk.h"
#include "tests/core/flowkit.h"
#include "tests/support/ematch.h"

using namespace flowkit;

namespace {

// Hands icon packets built in memory straight to their handlers in run_proc_table, so each call
// shows one icon's effect. A test reads that effect from the returned handle, from run-time
// globals such as meta_v and first_iteration, and from the @ variables. The globals and the
// variable table outlast a test, so the fixture resets them, and loops over cases set them again
// where an old value could hide a result.
constexpr IcoHandle NEXT = 0x7fff0;   // never followed: the handlers only return it
constexpr IcoHandle ALT = 0x7fff8;

struct FlowIconsTest : ::testing::Test {
  static void SetUpTestSuite() { load_messages(); }
  void SetUp() override {
    meta_v = 0;
    exit_loop_count = 0;
    exiting_help = 0;
    exiting_objapp = 0;
    first_iteration = 0;
    USER_ESCAPE = 0;
    stack_index = 0;
  }
  // ExitRequests pushes a level and does not pop it, so stack_index is reset here, before the
  // fixture's destruction frees the packet that level refers to.
  void TearDown() override {
    clear_variables();
    USER_ESCAPE = 0;
    stack_index = 0;
  }
  IcoPacket *icon(std::uint16_t type, std::initializer_list<SlotDef> slots) {
    IcoPacket *p = icons.make(type, slots);
    p->next = NEXT;
    p->alt = ALT;
    return p;
  }
  Icons icons;
};

IcoHandle run(IcoPacket *p) { return run_proc_table[p->type].handler(ICOhandle(p), p); }

TEST_F(FlowIconsTest, LoopIndexRestartingCountsFromZeroOnEntry) {
  set("@I", "7");
  IcoPacket *p = icon(2, {var("@I"), text("3"), word(264)});
  first_iteration = 1;   // the walk has just reached the loop group
  // With first_iteration set, the first pass drops the old 7 and stores 1; the flag is then clear,
  // so later passes add 1. Going on from 7 would give 8, past the limit of 3.
  for (const char *expect : {"1", "2", "3"}) {
    EXPECT_EQ(run(p), NEXT);
    EXPECT_EQ(get("@I"), expect);
    EXPECT_EQ(first_iteration, 0);
  }
  EXPECT_EQ(run(p), ICO_NONE);   // the fourth pass ends the body
  EXPECT_EQ(get("@I"), "3");

  // Without the restarting mode a later entry goes on from the value.
  IcoPacket *q = icon(2, {var("@I"), text("3"), word(187)});
  first_iteration = 1;
  EXPECT_EQ(run(q), ICO_NONE);
  EXPECT_EQ(get("@I"), "3");
}

TEST_F(FlowIconsTest, LoopIndexNamesAndLimits) {
  set("@N", "2");
  set("@K", "x");
  struct Case {
    SlotDef name, limit;
    // -1 marks a loop that must not end. @MISSING is never created, so each pass counts 0 + 1 = 1
    // again, within a limit of 1 but past a limit of 0.
    int passes;             // passes that continue before no icon comes back
    const char *variable;   // the variable and its value afterwards
    const char *value;
  } cases[] = {
      {text("K"), var("@N"), 2, "@K", "2"},              // "@" put in front; "x" counts as 0
      {text("@MISSING"), text("1"), -1, "@MISSING", "(missing)"},   // never ends, stores nothing
      {text("@MISSING"), text("0"), 0, "@MISSING", "(missing)"},
      {text("@K"), text("-5"), 0, "@K", "x"},
      {none(), text("9"), 0, nullptr, nullptr},           // no name: no icon
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.text + " limit " + c.limit.text);
    set("@K", "x");
    IcoPacket *p = icon(2, {c.name, c.limit, none()});
    const int tries = c.passes < 0 ? 5 : c.passes;
    for (int i = 0; i < tries; ++i) EXPECT_EQ(run(p), NEXT) << "pass " << i;
    if (c.passes >= 0) {
      EXPECT_EQ(run(p), ICO_NONE);
    }
    if (c.variable) {
      EXPECT_EQ(get(c.variable), c.value);
    }
  }
}

TEST_F(FlowIconsTest, ExitRequests) {
  struct Case {
    SlotDef verb;
    int bits, loops, help, objapp;
    const char *report;
  } cases[] = {
      {word(121), META_GROUP, 0, 1, 1, nullptr},
      {word(123), META_STOP, 0, 0, 0, nullptr},
      {word(262), META_STOP, 0, 0, 0, nullptr},
      {word(160), META_STOP, 0, 1, 0, nullptr},
      {word(168), META_SUBAPP, 0, 1, 1, nullptr},
      {word(181), META_LOOPS, 1, 1, 1, nullptr},
      {word(363), META_SUBAPP, 0, 0, 1, nullptr},
      {text("2"), META_LOOPS, 2, 1, 1, nullptr},
      {word(244), META_STOP, 0, 1, 1, "ERROR : Quendal Subroutine not Loaded."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("verb " + std::to_string(c.verb.id) + " " + c.verb.text);
    meta_v = 0;
    // No row expects 7, so every verb must rewrite exit_loop_count; a help or objapp flag expected
    // as 0 must have been cleared from 1.
    exit_loop_count = 7;
    exiting_help = 1;
    exiting_objapp = 1;
    IcoPacket *p = icon(89, {c.verb});
    std::string out = reports([&] { EXPECT_EQ(run(p), ICO_NONE); });
    EXPECT_EQ(meta_v, c.bits);
    EXPECT_EQ(exit_loop_count, c.loops);
    EXPECT_EQ(exiting_help, c.help);
    EXPECT_EQ(exiting_objapp, c.objapp);
    if (c.report) {
      EXPECT_NE(out.find(c.report), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }

  // Inside a subroutine the exit leaves it.
  IcoPacket *subr = icon(7, {});
  // With a subroutine level on the stack, verb 244 gives META_SUBR instead of the stop and report
  // seen in the table.
  RUNpush_state(ICOhandle(subr), LEVEL_SUBR);
  meta_v = 0;
  EXPECT_EQ(run(icon(89, {word(244)})), ICO_NONE);
  EXPECT_EQ(meta_v, META_SUBR);
}

TEST_F(FlowIconsTest, LoopIconsAndHomeHonourTheEscapeKey) {
  first_iteration = 1;
  EXPECT_EQ(run(icon(101, {})), NEXT);
  EXPECT_EQ(first_iteration, 0);
  EXPECT_EQ(run(icon(102, {})), ALT);
  EXPECT_EQ(run(icon(48, {})), NEXT);
  EXPECT_EQ(meta_v, 0);
  for (std::uint16_t type : {101, 102, 48}) {
    USER_ESCAPE = 1;
    meta_v = 0;
    EXPECT_EQ(run(icon(type, {})), ICO_NONE) << type;
    EXPECT_EQ(meta_v, META_STOP) << type;
  }
}

// A pause that waits starts its timer flag afresh and sets it when its time
// is up; one that does not wait never touches it.
TEST_F(FlowIconsTest, PausesThatDoNotWait) {
  // None of these is a time above zero. Every ordered comparison with nan is false, so a check for
  // seconds <= 0 alone would not catch it.
  for (const char *seconds : {"0", "-1", "abc", "", "nan"}) {
    SCOPED_TRACE(seconds);
    CV__TIMER = 7;
    EXPECT_EQ(run(icon(85, {text(seconds)})), NEXT);
    EXPECT_EQ(CV__TIMER, 7) << "no wait began";
  }
  CV__TIMER = 7;
  EXPECT_EQ(run(icon(85, {text("0.01")})), NEXT);
  EXPECT_EQ(CV__TIMER, 1);
}

TEST_F(FlowIconsTest, DateAndTime) {
  // Five seconds ago, so verb 135 gives 5, or 6 when the clock ticks over before the call.
  meta_start_time = std::time(nullptr) - 5;
  struct Case {
    std::uint16_t verb;
    const char *pattern;
  } cases[] = {
      {126, "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{4}"},
      {127, "[0-9]{8}"},
      {246, "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"},
      {135, "[56]"},
      {999, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.verb);
    EXPECT_EQ(run(icon(76, {text("@WHEN"), word(c.verb)})), NEXT);
    EXPECT_TRUE(ematch::whole(get("@WHEN"), c.pattern)) << get("@WHEN");
  }
  // The digits are today's, month and day with their leading zero.
  std::time_t now = std::time(nullptr);
  char today[16];
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
  run(icon(76, {text("@WHEN"), word(127)}));
  EXPECT_EQ(get("@WHEN"), today);
}

TEST_F(FlowIconsTest, RandomNumbers) {
  EXPECT_EQ(run(icon(110, {text("@R"), text("5"), text("5")})), NEXT);
  EXPECT_EQ(get("@R"), "5");
  EXPECT_EQ(RandomSeeded, 1);

  std::set<int> seen;
  IcoPacket *p = icon(110, {text("@R"), text("9"), text("1")});
  // The bounds are given high first and must still span 1 to 9. With even draws, 300 of them miss
  // a given number with a chance of (8/9)^300, about 5 in 10^16.
  for (int i = 0; i < 300; ++i) {
    run(p);
    int v = std::stoi(get("@R"));
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 9);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 9u);

  // The widest range does not overflow.
  run(icon(110, {text("@R"), text("-2147483648"), text("2147483647")}));
  // This range holds 4,294,967,296 values, one more than a 32-bit unsigned count can express.
  long long v = std::stoll(get("@R"));
  EXPECT_GE(v, -2147483648LL);
  EXPECT_LE(v, 2147483647LL);
}

TEST_F(FlowIconsTest, ShuffleMovesValuesNotNames) {
  std::multiset<std::string> before;
  for (int i = 1; i <= 10; ++i) {
    set("@DECK[" + std::to_string(i) + "]", "card" + std::to_string(i));
    before.insert("card" + std::to_string(i));
  }
  set("@ONE[1]", "alone");
  bool moved = false;
  // A fair shuffle of ten values keeps their order once in 3,628,800 times, so up to five rounds
  // are allowed before the test fails.
  for (int round = 0; round < 5 && !moved; ++round) {
    EXPECT_EQ(run(icon(111, {text("@DECK")})), NEXT);
    std::multiset<std::string> after;
    for (int i = 1; i <= 10; ++i) {
      std::string v = get("@DECK[" + std::to_string(i) + "]");
      after.insert(v);
      if (v != "card" + std::to_string(i)) moved = true;
    }
    EXPECT_EQ(after, before);
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(run(icon(111, {text("ONE")})), NEXT);
  EXPECT_EQ(get("@ONE[1]"), "alone");
  EXPECT_EQ(run(icon(111, {text("@NOSUCH")})), NEXT);
  EXPECT_EQ(get("@NOSUCH"), "(missing)");
  EXPECT_EQ(run(icon(111, {none()})), NEXT);
}

TEST_F(FlowIconsTest, Parse) {
  struct Case {
    // Without delimiters the text splits at spaces, and word 116 gives one element per character.
    // Repeated or trailing delimiters make no empty elements: a,b;;c; counts 3.
    SlotDef text, delimiters;
    std::vector<std::string> elements;
  } cases[] = {
      {text("  one  two"), text(" "), {"one", "two"}},
      {text("  one  two"), none(), {"one", "two"}},
      {text("a,b;;c;"), text(",;"), {"a", "b", "c"}},
      {text("abc"), word(116), {"a", "b", "c"}},
      {text("x y"), text("Z"), {"x y"}},
      {var("@LIST[1]"), text(" "), {"from", "the", "array"}},   // the text is an element it replaces
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.text + " by " + c.delimiters.text);
    clear_variables();
    set("@LIST[1]", "from the array");
    set("@LIST[9]", "old");
    // In the last case the text is @LIST[1] itself, so it has to be read before the old array is
    // dropped.
    EXPECT_EQ(run(icon(108, {c.text, text("@COUNT"), c.delimiters, text("LIST")})), NEXT);
    EXPECT_EQ(get("@COUNT"), std::to_string(c.elements.size()));
    for (std::size_t i = 0; i < c.elements.size(); ++i)
      EXPECT_EQ(get("@LIST[" + std::to_string(i + 1) + "]"), c.elements[i]);
    EXPECT_EQ(get("@LIST[9]"), "(missing)");
  }

  // An empty text counts 0 and leaves the old array.
  clear_variables();
  set("@LIST[1]", "kept");
  EXPECT_EQ(run(icon(108, {none(), text("@COUNT"), none(), text("@LIST")})), NEXT);
  EXPECT_EQ(get("@COUNT"), "0");
  EXPECT_EQ(get("@LIST[1]"), "kept");

  EXPECT_TRUE(RUNisparse(',', ",;"));
  EXPECT_FALSE(RUNisparse('a', ",;"));
  // A bare strchr would match the list's own terminating NUL, so the end of a text must be ruled
  // out separately.
  EXPECT_FALSE(RUNisparse('\0', ",;"));
}

}  // namespace
