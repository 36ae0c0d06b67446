// Numbered message file: loading, lookup, formatting and reports without a
// display.
#include "lib/msgfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lib/msgbytes.h"
#include "tests/support/testkit.h"

namespace {

using msgbytes::Record;

// Runs each test against an empty message table. The table belongs to the library and outlives a
// test, and loading appends to it, so it is cleared both before and after; a test that loads
// several unrelated files must clear it in between with load_msg_file(nullptr).
class MsgFile : public ::testing::Test {
 protected:
  void SetUp() override { load_msg_file(nullptr); }
  void TearDown() override {
    // Drops a test's own allocator first, so that one left installed by a test that ended early
    // can't reach the next test.
    msg_set_allocator(nullptr);
    load_msg_file(nullptr);
  }
  // Writes the bytes to a file and loads it.
  int load(const std::string &bytes, const char *name = "m.slb") {
    testkit::write_file(dir.file(name), bytes);
    return load_msg_file(dir.file(name).c_str());
  }
  // Appends the severity letters after the test's own records, so prefixed results can be built.
  // The string overload adds nothing, which suits tests that need a letter to be absent or that
  // count allocations.
  int load(std::vector<Record> records) {
    for (const Record &r : msgbytes::letters()) records.push_back(r);
    return load(msgbytes::file(records));
  }
  testkit::TempDir dir;
};

TEST_F(MsgFile, LoadsRecordsAndFindsTheFirstOfANumber) {
  ASSERT_EQ(load({{100, 2, "FIRST", "first text"},
                  {7, 5, "", "no label"},
                  {100, 1, "SECOND", "second text"}}),
            1);
  EXPECT_STREQ(msg_text(100), "first text");
  EXPECT_STREQ(msg_label(100), "FIRST");
  EXPECT_EQ(msg_severity(100), 2);
  EXPECT_STREQ(msg_label(7), "");
  EXPECT_EQ(msg_severity(7), 5);
  // An unknown number gives 0xffff rather than 0, since 0 is a valid severity; text and label give
  // null instead.
  EXPECT_EQ(msg_severity(8), 0xffff);
  EXPECT_EQ(msg_text(8), nullptr);
  EXPECT_EQ(msg_label(8), nullptr);

  // A second file is appended: its records come after those loaded.
  testkit::write_file(dir.file("more.slb"),
                      msgbytes::file({{100, 0, "THIRD", "third"}, {101, 3, "NEW", "new"}}));
  EXPECT_EQ(load_msg_file(dir.file("more.slb").c_str()), 1);
  EXPECT_STREQ(msg_text(100), "first text");
  EXPECT_STREQ(msg_text(101), "new");

  // A null path empties the table and counts as success.
  EXPECT_EQ(load_msg_file(nullptr), 1);
  EXPECT_EQ(msg_text(100), nullptr);
}

TEST_F(MsgFile, RecordCutShortAtTheEndIsDropped) {
  std::string good = msgbytes::record({1, 2, "ONE", "one"});
  // This record takes 19 bytes: 8 for the four words, 3 for the label, 8 for the text. Cuts at 1
  // and 5 fall in the words, 9 leaves one label character, and 18 lacks only the last text byte.
  // Each load still returns 1 and keeps the record before.
  std::string last = msgbytes::record({2, 2, "TWO", "two text"});
  // Cut inside the four words, inside the label, inside the text.
  for (std::size_t cut : {std::size_t{1}, std::size_t{5}, std::size_t{9}, last.size() - 1}) {
    load_msg_file(nullptr);
    EXPECT_EQ(load(good + last.substr(0, cut)), 1) << cut;
    EXPECT_STREQ(msg_text(1), "one") << cut;
    EXPECT_EQ(msg_text(2), nullptr) << cut;
  }
  load_msg_file(nullptr);
  EXPECT_EQ(load(std::string()), 1);   // an empty file is no error
}

TEST_F(MsgFile, MissingFileIsReported) {
  std::string path = dir.file("absent.slb");
  testing::internal::CaptureStdout();
  EXPECT_EQ(load_msg_file(path.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't Open Message File: " + path + "\n");
}

TEST_F(MsgFile, OverlongLabelsAndTextsAreCut) {
  std::string label(300, 'L'), text(400, 't');
  // Both strings exceed what is stored, 191 label and 259 text characters, so the loader has to
  // skip the rest of each to find the next record.
  ASSERT_EQ(load({{1, 2, label, text}, {2, 2, "NEXT", "next"}}), 1);
  EXPECT_EQ(std::strlen(msg_label(1)), 191u);
  EXPECT_EQ(std::strlen(msg_text(1)), 259u);
  EXPECT_STREQ(msg_text(2), "next");   // the record after is read in step
  // A 191-character label and its prefix still leave the result bounded.
  const char *r = get_msgf(true, 1);
  // Label, "-E-" and text would make 191 + 3 + 259 = 453 characters; the result stops at 255. The
  // first 194 show that the label and prefix come through whole and only the text is shortened.
  EXPECT_EQ(std::strlen(r), 255u);
  EXPECT_EQ(std::string(r, 194), label.substr(0, 191) + "-E-");
}

// Fails the allocation with the given index; the ones before succeed.
int alloc_calls, alloc_fail_at;
// Counts calls from zero and fails just one of them; calls after the failing one succeed again.
void *failing_alloc(std::size_t n) { return alloc_calls++ == alloc_fail_at ? nullptr : std::malloc(n); }

TEST_F(MsgFile, OutOfMemoryKeepsWhatWasLoaded) {
  // Per record: entry, label, text, then the conversion list.
  struct {
    // Zero-based index over both records: the first uses allocations 0 to 3, so 4 to 7 are the
    // second record's entry, label, text and conversion list. A failure for the list is reported
    // with the same line as one for the text.
    int fail_at;
    const char *line;
  } cases[] = {{4, "Insufficient Memory For Message File Entry\n"},
               {5, "Insufficient Memory For Message File Label\n"},
               {6, "Insufficient Memory For Message File Text\n"},
               {7, "Insufficient Memory For Message File Text\n"}};
  for (const auto &c : cases) {
    load_msg_file(nullptr);
    alloc_calls = 0;
    alloc_fail_at = c.fail_at;
    msg_set_allocator(failing_alloc);
    testing::internal::CaptureStdout();
    // Loads exactly two records, without the severity letters, so that the indexes hold. A failure
    // returns 0, yet the first record stays usable and the second is not findable.
    EXPECT_EQ(load(msgbytes::file({{1, 2, "ONE", "one"}, {2, 2, "TWO", "two"}})), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    msg_set_allocator(nullptr);
    EXPECT_STREQ(msg_text(1), "one");
    EXPECT_EQ(msg_text(2), nullptr);
  }
}

TEST_F(MsgFile, UnknownNumber) {
  ASSERT_EQ(load({{1, 2, "ONE", "one %s"}}), 1);
  EXPECT_STREQ(get_msg(123, "ignored", 5), "Message #123 Not Found");
  // 65535 is the largest number a 16-bit field can hold. With a prefix requested, the not-found
  // text still comes without label or letter.
  EXPECT_STREQ(get_msgf(true, 65535), "Message #65535 Not Found");
}

TEST_F(MsgFile, EscapesArePlainLineBreaks) {
  // In the file these are a backslash followed by a letter, not control characters. Only backslash
  // and n together become a line break. The third text holds two backslashes and an n: the first
  // backslash stays and the second pairs with the n.
  ASSERT_EQ(load({{1, 2, "L\\n", "a\\nb\\n"},
                  {2, 2, "L", "lone \\ stays, \\t too"},
                  {3, 2, "L", "\\\\n"}}),
            1);
  EXPECT_STREQ(get_msg(1), "a\nb\n");
  EXPECT_STREQ(get_msgf(true, 1), "L\\n-E-a\nb\n");   // the label is not processed
  EXPECT_STREQ(get_msg(2), "lone \\ stays, \\t too");
  EXPECT_STREQ(get_msg(3), "\\\n");
}

TEST_F(MsgFile, PrefixCarriesLabelAndSeverityLetter) {
  // Indexed by severity, 0 to 5; the order is part of what is tested.
  const char letters[] = {'I', 'W', 'E', 'F', 'X', 'S'};
  for (unsigned sev = 0; sev < 6; ++sev) {
    load_msg_file(nullptr);
    ASSERT_EQ(load({{1, sev, "LBL", "text %d"}}), 1);
    EXPECT_EQ(std::string(get_msgf(true, 1, 42)), std::string("LBL-") + letters[sev] + "-text 42");
    EXPECT_STREQ(get_msgf(false, 1, 42), "text 42");
    EXPECT_STREQ(get_msg(1, 42), "text 42");
  }
  load_msg_file(nullptr);
  // Severity 9 has no letter and shows as a question mark. An empty label still leaves its dash in
  // front of the letter.
  ASSERT_EQ(load({{1, 2, "", "empty label"}, {2, 9, "ODD", "odd severity"}}), 1);
  EXPECT_STREQ(get_msgf(true, 1), "-E-empty label");
  EXPECT_STREQ(get_msgf(true, 2), "ODD-?-odd severity");

  // Without its letter message the result is that message's own not-found text.
  load_msg_file(nullptr);
  // Loaded as bytes to leave the letters out. Severity 2 needs message 60007, and its not-found
  // text replaces the entire result, label included. Without a prefix no letter is looked up, so
  // the plain text still works.
  ASSERT_EQ(load(msgbytes::file({{1, 2, "LBL", "text"}})), 1);
  EXPECT_STREQ(get_msgf(true, 1), "Message #60007 Not Found");
  EXPECT_STREQ(get_msg(1), "text");
}

// Each row is checked twice: as a loaded message through get_msg_v and directly through
// msg_format. Integers are narrowed to the size the conversion names, so %hd turns 70000 into
// 70000 - 65536 = 4464 and %hhu turns 257 into 1.
TEST_F(MsgFile, ConversionsMatchTheirTypedArguments) {
  struct {
    const char *text;
    std::vector<MsgArg> args;
    const char *result;
  } cases[] = {
      {"%s|%d|%ld", {"txt", 22016, 7L}, "txt|22016|7"},
      {"[%5.2f][%-4s][%04x]", {3.14159, "ab", 255}, "[ 3.14][ab  ][00ff]"},
      {"%x %u %X", {-1, -1, 0xabcLL}, "ffffffff 4294967295 ABC"},   // without ll: 32 bits
      {"%lld %llx", {-5000000000LL, -1}, "-5000000000 ffffffffffffffff"},
      {"%hd %hhu", {70000, 257}, "4464 1"},
      {"%c%c %o %i %g %e", {'o', 'k', 8, -3, 0.5, 1500.0}, "ok 10 -3 0.5 1.500000e+03"},
      {"100%% %s", {"sure"}, "100% sure"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%s", {static_cast<const char *>(nullptr)}, "(null)"},
      {"only %s", {"one", 2, 3.0}, "only one"},   // more arguments than conversions
      {"no conversion", {}, "no conversion"},
      // From here on nothing fits: the bare text is shown.
      {"%s and %d", {"one"}, "%s and %d"},          // too few
      {"%d", {"text"}, "%d"},                       // wrong kind
      {"%s", {5}, "%s"},
      {"%f", {5}, "%f"},
      {"%d%n", {1, 2}, "%d%n"},                     // refused conversions
      {"%*d", {3, 4}, "%*d"},
      {"%1$s", {"a"}, "%1$s"},
      {"%p", {1}, "%p"},
      {"%ls", {"a"}, "%ls"},
      {"%1000d", {1}, "%1000d"},
      {"%.1000f", {1.0}, "%.1000f"},
      {"tail %", {1}, "tail %"},
  };
  // Index of the first row whose text is shown bare. Rows that format must stay above it, and
  // adding one there means raising this number.
  const unsigned first_bare = 11;
  std::vector<Record> records;
  for (unsigned i = 0; i < std::size(cases); ++i) records.push_back({i + 1, 2, "F", cases[i].text});
  ASSERT_EQ(load(records), 1);
  for (unsigned i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const MsgArg *args = c.args.empty() ? nullptr : c.args.data();
    int n = static_cast<int>(c.args.size());
    EXPECT_STREQ(get_msg_v(i + 1, false, args, n), c.result) << c.text;
    char out[MSG_RESULT_SIZE];
    // The return value tells the two outcomes apart: true when the arguments were formatted in,
    // false when the bare text was copied.
    EXPECT_EQ(msg_format(out, sizeof out, c.text, args, n), i < first_bare) << c.text;
    EXPECT_STREQ(out, c.result) << c.text;
  }
}

TEST_F(MsgFile, ResultsAreBounded) {
  std::string arg(400, 'a');
  // The first result would be 401 characters, the second 300 through its field width; both end at
  // 255.
  ASSERT_EQ(load({{1, 2, "L", "x%s"}, {2, 2, "L", "%300d"}}), 1);
  EXPECT_EQ(std::strlen(get_msg(1, arg)), 255u);
  EXPECT_EQ(std::strlen(get_msg(2, 5)), 255u);

  char small[8];
  // The filler reveals any write past the size passed in. With size 6, five characters and the
  // terminator fill bytes 0 to 5, and byte 6 must still be '#'.
  std::memset(small, '#', sizeof small);
  MsgArg a[] = {arg.c_str()};
  // Cutting the result short is not a failure: this returns true, while the bare text below
  // returns false because a string doesn't fit %d.
  EXPECT_TRUE(msg_format(small, 6, "%s!", a, 1));
  EXPECT_STREQ(small, "aaaaa");
  EXPECT_EQ(small[6], '#');
  EXPECT_FALSE(msg_format(small, 6, "bare %d text", a, 1));
  EXPECT_STREQ(small, "bare ");
}

// Texts made of conversion pieces at random, with arguments of every kind:
// whatever a data file holds, formatting stays in bounds and either formats
// or shows the bare text.
TEST_F(MsgFile, RandomTextsStayInBounds) {
  // The percent sign is listed three times to make conversions frequent. The pick below uses
  // sizeof minus one to leave out the terminator.
  const char alphabet[] = "%%%sdiuxXcofeEgGnp*$.0123456789hlLq-+ #\\nab";
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, giving values from 0 to 32767, so every run
  // tests the same texts and a failing number can be reproduced.
  auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7fff; };
  std::vector<Record> records;
  for (unsigned m = 1; m <= 500; ++m) {
    std::string text;
    for (unsigned k = next() % 300; k > 0; --k) text += alphabet[next() % (sizeof alphabet - 1)];
    // The ranges go past the limits on purpose: severities 6 and 7 have no letter, labels reach
    // 249 characters and texts 299, so storing cuts some of them too.
    records.push_back({m, next() % 8, std::string(next() % 250, 'L'), text});
  }
  ASSERT_EQ(load(records), 1);
  std::string big(300, 'b');
  const MsgArg arg_sets[][4] = {{"s", 1, 2.5, big}, {7, 8, 9, 10}, {1.5, "x", 3, 4.5}};
  for (unsigned m = 1; m <= 500; ++m)
    for (const auto &args : arg_sets)
      for (bool prefix : {false, true}) {
        const char *r = get_msg_v(m, prefix, args, 4);
        ASSERT_LE(std::strlen(r), 255u) << m;
      }
}

// ---- Reports before the dialog has a parent ---------------------------------

int callbacks;
void count_callback() { ++callbacks; }

TEST_F(MsgFile, ReportsWithoutParentGoToStandardOutput) {
  ASSERT_EQ(load({{1, 2, "PLAIN", "failed: %s (%d)"}, {2, 4, "GRAVE", "very bad\\nreally"}}), 1);
  testing::internal::CaptureStdout();
  // Relies on no earlier test in this program having called cv_error_init; this is the only one
  // here that does.
  EXPECT_EQ(cv_error(1, "early", 1), 1);   // before any cv_error_init
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PLAIN-E-failed: early (1)\n");

  cv_error_init(nullptr, count_callback);
  // Had this call taken effect, the callback would be gone and the count after the severity 4
  // report below would stay 0.
  cv_error_init(nullptr, nullptr);   // only the first call counts
  callbacks = 0;

  testing::internal::CaptureStdout();
  EXPECT_EQ(cv_error(1, "disk", 5), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PLAIN-E-failed: disk (5)\n");
  EXPECT_EQ(callbacks, 0);

  testing::internal::CaptureStdout();
  cv_error(2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GRAVE-X-very bad\nreally\n");
  EXPECT_EQ(callbacks, 1);   // severity 4 calls back

  testing::internal::CaptureStdout();
  EXPECT_EQ(inform(2), 1);
  // The number 7 can't fill %s, so the text appears unformatted, but the report still returns 1.
  EXPECT_EQ(inform(1, 7), 1);   // does not fit: bare text
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "very bad\nreally\nfailed: %s (%d)\n");
  EXPECT_EQ(callbacks, 1);   // inform never calls back

  testing::internal::CaptureStdout();
  cv_error(99);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Message #99 Not Found\n");

  cv_error_kill();   // lets cv_error_init take effect again
  cv_error_init(nullptr, nullptr);
  testing::internal::CaptureStdout();
  cv_error(2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GRAVE-X-very bad\nreally\n");
  // Still 1: neither the not-found report nor the severity 4 report after the kill called back, as
  // the new registration has no callback.
  EXPECT_EQ(callbacks, 1);
}

}  // namespace
