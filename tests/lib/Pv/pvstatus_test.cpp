// Status lines, notices and byte and string utilities of the picture
// component.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/Pv/pv.h"

namespace {

// These tests share process-wide state: the debug flag, the picture type, the format name and the
// status lines. Each test therefore starts from an 8-bit picture with no format name and every
// line empty, and leaves debugging off for whatever runs next.
class StatusLines : public ::testing::Test {
 protected:
  void SetUp() override {
    DEBUG = 0;
    picType = PIC8;
    formatStr[0] = '\0';
    for (int i = PV_ISTR_LINES - 1; i >= 0; i--) SetISTR(i, nullptr);  // 8 rebuilds 0
  }
  void TearDown() override { DEBUG = 0; }
};

TEST_F(StatusLines, LinesOutsideTheTenStoreNothing) {
  EXPECT_EQ(GetISTR(10), nullptr);
  EXPECT_EQ(GetISTR(-1), nullptr);
  SetISTR(10, "x");
  SetISTR(-1, "x");
  // Reading back every valid line shows that the two rejected writes did not land in a neighbour.
  for (int i = 0; i < PV_ISTR_LINES; i++) EXPECT_STREQ(GetISTR(i), "") << i;
}

TEST_F(StatusLines, LineEightRebuildsLineZero) {
  SetISTR(8, nullptr);
  EXPECT_STREQ(GetISTR(0), "  8-bit mode.  ");
  picType = PIC24;
  snprintf(formatStr, sizeof formatStr, "GIF");
  SetISTR(8, "Got %d colors.", 12);
  EXPECT_STREQ(GetISTR(8), "Got 12 colors.");
  EXPECT_STREQ(GetISTR(0), "GIF  24-bit mode.  Got 12 colors.");
}

// The text is stored either way; the debug flag decides only whether it is also printed.
TEST_F(StatusLines, LineOneRaisesTheAlertOnlyWhenDebugging) {
  testing::internal::CaptureStdout();
  SetISTR(1, "%s:  %s", "a.gif", "broken");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(GetISTR(1), "a.gif:  broken");
  DEBUG = 1;
  testing::internal::CaptureStdout();
  SetISTR(1, "warned");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nwarned\n");
}

// Texts longer than a line are cut at 1,024 characters, line 0's rebuild
// included.
TEST_F(StatusLines, LongTextsAreCut) {
  std::string big(5000, 'w');
  SetISTR(3, "%s", big.c_str());
  EXPECT_EQ(strlen(GetISTR(3)), 1024u);
  SetISTR(8, "%s%s", big.c_str(), big.c_str());
  EXPECT_EQ(strlen(GetISTR(8)), 1024u);
  EXPECT_EQ(strlen(GetISTR(0)), 1024u);
  EXPECT_EQ(std::string(GetISTR(0)).substr(0, 17), "  8-bit mode.  ww");
  EXPECT_STREQ(GetISTR(4), "");  // the neighbour is untouched
}

// Warning shows what line 0 holds now; with nothing there it prints nothing
// (rather than an earlier picture's text or a bare blank notice).
TEST_F(StatusLines, WarningPrintsLineZero) {
  SetISTR(0, "Couldn't load file '%s'.", "x.gif");
  testing::internal::CaptureStdout();
  Warning();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCouldn't load file 'x.gif'.\n");
  SetISTR(0, nullptr);
  testing::internal::CaptureStdout();
  Warning();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(StatusLines, NoticesAndFatalErrors) {
  testing::internal::CaptureStdout();
  ErrPopUp("Can't open file 'x'\n\n  No such file or directory.", "\nBummer!");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\nCan't open file 'x'\n\n  No such file or directory.\n\nBummer!\n\n");
  // Each label is printed as it stands, leading control character included, and followed by a
  // newline.
  const char *labels[] = {"\nOk", "\033Cancel"};
  testing::internal::CaptureStdout();
  PopUp("Sure?", labels, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nSure?\n\nOk\n\033Cancel\n\n");
  testing::internal::CaptureStderr();
  // The call returns here, so the captured text can still be checked.
  FatalError("couldn't malloc 'pic24'");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corvane: couldn't malloc 'pic24'\n");
}

TEST(PvUtil, BaseName) {
  EXPECT_STREQ(BaseName("/a/b/c.gif"), "c.gif");
  EXPECT_STREQ(BaseName("/a/b/"), "");
  EXPECT_STREQ(BaseName("name"), "name");
}

TEST(PvUtil, Bytes) {
  char buf[16] = "abcdefgh";
  // The arguments are source, destination, count. Copying forwards would reread bytes already
  // overwritten and give "abababab".
  pvbcopy(buf, buf + 2, 6);  // destination after the source: copied backwards
  EXPECT_STREQ(buf, "ababcdef");
  pvbcopy(buf + 2, buf, 6);
  EXPECT_STREQ(buf, "abcdefef");
  pvbcopy(buf, buf, 4);
  EXPECT_STREQ(buf, "abcdefef");

  // Bytes compare as unsigned: as signed values 0x80 would be -128 and sort below 0x7f.
  const unsigned char hi[] = {0x80}, lo[] = {0x7f};
  EXPECT_EQ(pvbcmp(hi, lo, 1), 1);
  EXPECT_EQ(pvbcmp(lo, hi, 1), -1);
  EXPECT_EQ(pvbcmp("abc", "abd", 2), 0);
  EXPECT_EQ(pvbcmp("abc", "xyz", 0), 0);

  pvbzero(buf, 3);
  EXPECT_EQ(buf[0] | buf[1] | buf[2], 0);
  EXPECT_EQ(buf[3], 'd');
}

TEST(PvUtil, Strings) {
  const char *text = "hello world";
  EXPECT_EQ(pv_strstr(text, ""), text);
  EXPECT_EQ(pv_strstr(text, "world"), text + 6);
  EXPECT_EQ(pv_strstr(text, "worlds"), nullptr);
  char mixed[] = "MiXeD 1";
  EXPECT_STREQ(lower_str(mixed), "mixed 1");
  char wd[4096];
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_STREQ(pv_getwd(wd, sizeof wd), here);
  // A buffer too small for the directory gets $PWD, cut to fit.
  setenv("PWD", "/from/pwd", 1);
  // Four bytes hold three characters and the terminator. The fallback is reached only if the
  // current directory's path is longer than three characters.
  char small[4];
  EXPECT_STREQ(pv_getwd(small, sizeof small), "/fr");
}

TEST(PvUtil, CursorKeys) {
  EXPECT_EQ(CursorKey(XK_Left, 0, 0), 1);
  EXPECT_EQ(CursorKey(XK_KP_6, 0, 0), 2);
  EXPECT_EQ(CursorKey(XK_R8, 0, 0), 3);
  EXPECT_EQ(CursorKey(XK_Up, 1, 1), 5);
  EXPECT_EQ(CursorKey(XK_Next, 1, 1), 8);
  // Next gives 8 with both flags set but 6 here, so the second flag has its effect on this key
  // only together with the third.
  EXPECT_EQ(CursorKey(XK_Next, 1, 0), 6);
  EXPECT_EQ(CursorKey(XK_a, 0, 0), 0);
  char buf[4];
  int len = 0;
  // The length starts at 0, so both the byte and the length of 1 come from the call.
  RemapKeyCheck(0x1000ff00, buf, &len);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(buf[0], 4);
}

}  // namespace
