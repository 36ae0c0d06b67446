// The language directory on a real X server: start-up opens the label file
// with the run time's UID file and the message hierarchy with the word
// texts; every word id converts to its text and back; a missing directory
// or file is reported as start-up goes on.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <filesystem>
#include <string>
#include <vector>

#include "lib/words.h"
#include "tests/support/qdwriter.h"
#include "tools/wordtab.h"

namespace fs = std::filesystem;

namespace {

class LanguageFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(langkit::open_language("i18n_xtest")); }
};

TEST_F(LanguageFiles, BothHierarchiesAreOpen) {
  ASSERT_NE(LNG_BrvresGethInst(), nullptr);
  char buffer[64];
  EXPECT_EQ(LabelSymtoText(hierarchy, "label_cancel", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Cancel");
  EXPECT_EQ(LabelSymtoText(hierarchy, "run_cv_title", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "Corvane Run Window");
  // A literal that is not there is no failure to report.
  testing::internal::CaptureStderr();
  EXPECT_EQ(LabelSymtoText(hierarchy, "label_none", buffer, sizeof buffer), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(buffer, "Undefined");
  EXPECT_EQ(LabelSymtoText(hierarchy, "label_cancel", buffer, 4), 1);   // cut to the buffer
  EXPECT_STREQ(buffer, "Can");
}

TEST_F(LanguageFiles, EveryIdConvertsToItsTextAndBack) {
  auto entries = wordtab::read_table(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/words.txt");
  using Lookup = int (*)(const char *);
  const Lookup lookups[] = {LIB_ColorStringToID, LIB_GetVerbID, LIB_ObjPropertyStringToID, LIB_ObjPropValStringToID,
                            LIB_ObjEventStringToID};
  for (const auto &e : entries) {
    char text[64];
    int n = LIB_IDToString(e.id, text);
    EXPECT_EQ(std::string(text), e.text) << e.id;
    EXPECT_EQ(n, static_cast<int>(e.text.size()));
    if (wordtab::text_only(e.id))
      EXPECT_EQ(LIB_ObjPropValStringToID(text), 0) << text;
    else
      EXPECT_EQ(lookups[wordtab::table_of(e.id)](text), e.id) << text;
  }
  char text[64];
  EXPECT_EQ(LIB_ObjPropertyIDToString(4123, text), 7);
  EXPECT_STREQ(text, "Visible");
  EXPECT_EQ(LIB_ObjEventIDToString(8043, text), 12);
  EXPECT_STREQ(text, "AppButton1Up");
  EXPECT_EQ(LIB_ObjPropValIDToString(6113, text), 4);
  // The value words beyond the table have texts, but no value-table id.
  EXPECT_EQ(LIB_IDToString(6300, text), 8);
  EXPECT_STREQ(text, "TopLevel");
  EXPECT_EQ(LIB_ObjPropValIDToString(6300, text), 0);
  LIB_VerbToString(153, text);
  EXPECT_STREQ(text, "Full Size");
}

TEST_F(LanguageFiles, LoadStringCutsToTheBufferAndCachesWholeTexts) {
  char small[8], big[64], cut[32];
  // Through the cache: a first short request does not shorten later ones.
  EXPECT_EQ(LoadString(nullptr, 100, small, sizeof small), 7);
  EXPECT_STREQ(small, "Abort R");
  EXPECT_EQ(LoadString(nullptr, 100, big, sizeof big), 18);
  EXPECT_STREQ(big, "Abort Retry Ignore");
  // A long message in 32 bytes: 31 characters.
  EXPECT_EQ(LoadString(LNG_BrvresGethInst(), 24000, cut, sizeof cut), 31);
  EXPECT_EQ(std::string(cut), std::string("%s: variable references cannot be expanded").substr(0, 31));
  // Ids without a literal give an empty text.
  EXPECT_EQ(LoadString(nullptr, 9999, big, sizeof big), 0);
  EXPECT_STREQ(big, "");
  EXPECT_EQ(LoadString(nullptr, 22000, big, sizeof big), 8);
  EXPECT_STREQ(big, "Message ");
}

TEST_F(LanguageFiles, MessageRowsFetchTheirTexts) {
  for (I18nMessageRow &row : I18Nmessage) {
    std::string text = LNG_MessageText(&row);
    EXPECT_FALSE(text.empty()) << row.name;
    EXPECT_EQ(text.find("Literal"), std::string::npos) << text;
  }
  EXPECT_STREQ(I18Nmessage[I18N_INFO_TITLE].text, "Information");
  // A text of several lines comes back with its line breaks.
  EXPECT_STREQ(LNG_MessageText(&I18Nmessage[5]), "%s not found:\n%s");
  // A row whose literal is missing says which.
  I18nMessageRow missing{3, "msg_k_NoSuchText", I18N_ERROR, nullptr};
  EXPECT_STREQ(LNG_MessageText(&missing), "Can't Find Message Literal: msg_k_NoSuchText\n");
  std::free(missing.text);
}

// ---- Start-up with language files missing --------------------------------------

// A copy of the built UID directory and a path file that points at it.
struct Runtime {
  testkit::TempDir dir;
  std::string uid, pathfile, qd;
  Runtime() {
    uid = dir.file("uid");
    fs::copy(langkit::runtime() + "/uid", uid, fs::copy_options::recursive);
    pathfile = dir.file("corvano.pth");
    testkit::write_file(pathfile, "@_CV_SYSTEM_PATH\n" + langkit::runtime() + "/system\n@_UID_PATH\n" + uid + "\n");
    qd = dir.file("a.qd");
    testkit::write_file(qd, qdw::write(qdw::parse("icon type=6 name=\"only\" next=none\n")));
  }
  testkit::RunResult run(const std::vector<std::string> &env = {}) {
    std::vector<std::string> e = {"BRV_PATHFILE=" + pathfile};
    e.insert(e.end(), env.begin(), env.end());
    return testkit::run({testkit::env("RUNSHOW_BIN"), qd}, dir.path(), e);
  }
};

TEST(StartupLanguage, AllFilesPresentNothingIsReported) {
  Runtime rt;
  auto r = rt.run();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Can't"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

TEST(StartupLanguage, MissingMessageFileIsReportedAndTheRunGoesOn) {
  Runtime rt;
  fs::remove(rt.uid + "/US/messages.uid");
  auto r = rt.run();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("\nCan't open Message hierarchy: " + rt.uid + "/US/messages.uid\n"), std::string::npos)
      << r.err;
}

TEST(StartupLanguage, MissingWordTableIsReportedAndTheRunGoesOn) {
  Runtime rt;
  fs::remove(rt.uid + "/US/event.tri");
  auto r = rt.run();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("Can't open Event Tri Table.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("WARNING.. Input File Open Error - '" + rt.uid + "/US/event.tri'\n"), std::string::npos)
      << r.out;
}

TEST(StartupLanguage, MissingLanguageDirectory) {
  // "EN_JP" selects a directory this tree does not build: the message
  // hierarchy and the word tables are reported missing, and then the label
  // file, which start-up cannot do without.
  Runtime rt;
  auto r = rt.run({"LANG=EN_JP"});
  std::size_t messages = r.err.find("\nCan't open Message hierarchy: " + rt.uid + "/JP/messages.uid\n");
  std::size_t tables = r.err.find("Can't open Verb Tri Table.\n");
  std::size_t drm = r.err.find("Can't open DRM hierarchy");
  EXPECT_NE(messages, std::string::npos) << r.err;
  EXPECT_NE(tables, std::string::npos) << r.err;
  EXPECT_NE(drm, std::string::npos) << r.err;
  EXPECT_LT(messages, drm);
  EXPECT_NE(r.status, 0);
}

}  // namespace
