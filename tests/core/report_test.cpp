// Error reporting through numbered messages.
#include "core/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "tests/lib/msgbytes.h"
#include "tests/support/testkit.h"

namespace {

// The result 0 means that a code has no message. The mapping is no fixed offset, as gaps shift it:
// 22002 gives 2001 but 22022 gives 2018. It is not in order either, with 22319 giving 2099 and
// 22320 giving 2098, and 2034 belongs to 31002 instead of a code between 22038 and 22039.
TEST(Report, CodeTable) {
  struct {
    int code, message;
  } cases[] = {
      {0, 2000},     {22000, 0},    {22001, 0},    {22002, 2001}, {22004, 2003}, {22005, 0},
      {22006, 2004}, {22009, 2007}, {22016, 2014}, {22017, 2015}, {22019, 2017}, {22020, 0},
      {22021, 0},    {22022, 2018}, {22023, 2019}, {22024, 0},    {22025, 2020}, {22033, 2028},
      {22038, 2033}, {22039, 2035}, {22040, 2036}, {22070, 2066}, {22078, 2074}, {22079, 0},
      {22299, 0},    {22300, 2075}, {22304, 2079}, {22316, 2091}, {22318, 2093}, {22319, 2099},
      {22320, 2098}, {22321, 0},    {31002, 2034}, {31001, 0},    {31003, 0},    {-1, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(CVbeep_message_number(c.code), c.message) << c.code;
}

// Every report message shows its arguments: the text, the normalised code
// and the extra number.
std::string seen_text;
// Copies the text while the report is running, so the test can still compare it afterwards.
void remember_text() { seen_text = CVerr_text; }

TEST(Report, ReportsShowTheMappedMessage) {
  testkit::TempDir dir;
  std::vector<msgbytes::Record> records = msgbytes::letters();
  records.push_back({2000, 2, "RUNERR", "%s"});
  // These are the messages that the mapped codes in the cases below lead to, for example 22009 to
  // 2007 and 31002 to 2034.
  for (unsigned m : {2007u, 2014u, 2034u, 2098u, 2099u})
    records.push_back({m, 2, "M" + std::to_string(m), "[%s|%d|%d]"});
  records.push_back({2015, 4, "GRAVE", "grave %s"});
  testkit::write_file(dir.file("m.slb"), msgbytes::file(records));
  ASSERT_EQ(load_msg_file(nullptr), 1);
  ASSERT_EQ(load_msg_file(dir.file("m.slb").c_str()), 1);
  cv_error_init(nullptr, remember_text);

  // Short codes are raised by 20000: 2016 is reported as 22016 and 11002 as 31002. A null text
  // shows as empty. An unmapped code falls back to message 2000 and loses its own text in the
  // output, though CVerr_text still holds it. With code 0 the text is an argument and not a
  // format, so its %d and %n come out unchanged.
  struct {
    int code;
    const char *text;
    long extra;
    const char *shown;
  } cases[] = {
      {2016, nullptr, 0, "M2014-E-[|22016|0]\n"},   // the short form
      {22016, nullptr, 0, "M2014-E-[|22016|0]\n"},
      {22009, "\nFILE : /x", 3, "M2007-E-[\nFILE : /x|22009|3]\n"},
      {22005, "lost", 0, "RUNERR-E-Unknown Error Message: 22005\n"},
      {0, "as it is: %d %n", 0, "RUNERR-E-as it is: %d %n\n"},
      {31002, "t", 0, "M2034-E-[t|31002|0]\n"},
      {11002, "t", 0, "M2034-E-[t|31002|0]\n"},
      {22319, "", 0, "M2099-E-[|22319|0]\n"},
      {22320, "", -2, "M2098-E-[|22320|-2]\n"},
  };
  for (const auto &c : cases) {
    testing::internal::CaptureStdout();
    CVbeep(c.code, c.text, 0, c.extra);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << c.code;
    EXPECT_STREQ(CVerr_text, c.text ? c.text : "") << c.code;
  }

  // The reported text is readable while the report runs (here from the
  // callback that a severity-4 message triggers), even when it was CVerr.
  seen_text.clear();
  std::snprintf(CVerr, CVERR_SIZE, "bad header in %s", "a.qd");
  testing::internal::CaptureStdout();
  CVbeep(22017, CVerr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GRAVE-X-grave bad header in a.qd\n");
  EXPECT_EQ(seen_text, "bad header in a.qd");
  load_msg_file(nullptr);
}

// The shipped table has a message for every code that CVbeep maps, and each
// takes the three report arguments without falling back to its bare text.
TEST(Report, ShippedTableCoversEveryCode) {
  std::string path = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
  ASSERT_EQ(load_msg_file(nullptr), 1);
  ASSERT_EQ(load_msg_file(path.c_str()), 1);
  std::vector<int> codes = {0, 31002};
  // The range runs past 22320, the highest code of this series mapped in CodeTable, so a code
  // added up to 22400 is checked too.
  for (int c = 22000; c <= 22400; ++c) codes.push_back(c);
  int mapped = 0;
  for (int code : codes) {
    int number = CVbeep_message_number(code);
    if (!number) continue;
    ++mapped;
    // An assertion that ends the test, because the lines below use the text and could not work
    // with null.
    ASSERT_NE(msg_text(number), nullptr) << "message " << number << " for code " << code;
    EXPECT_LE(msg_severity(number), 5) << number;
    // The types matter as well as the count: a text, an int and a long, as in a real report.
    MsgArg args[] = {"text", code, 0L};
    char out[MSG_RESULT_SIZE];
    EXPECT_TRUE(msg_format(out, sizeof out, msg_text(number), args, 3)) << number << ": " << msg_text(number);
  }
  // Counts 0 and 31002 as well, which leaves 94 codes from the range. Adding or removing a mapping
  // means changing this number.
  EXPECT_EQ(mapped, 96);
  for (unsigned letter : {60005u, 60006u, 60007u, 60008u, 60009u, 60010u, 60012u}) {
    ASSERT_NE(msg_text(letter), nullptr) << letter;
    EXPECT_NE(msg_text(letter)[0], 0) << letter;
  }
  MsgArg name[] = {"cv_error"};
  char out[MSG_RESULT_SIZE];
  ASSERT_NE(msg_text(60071), nullptr);
  // Unlike the report messages, this one is formatted with a single argument.
  EXPECT_TRUE(msg_format(out, sizeof out, msg_text(60071), name, 1));
  load_msg_file(nullptr);
}

}  // namespace
