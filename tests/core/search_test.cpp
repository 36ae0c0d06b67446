// Search paths and the file-name utilities around them.
#include "core/search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/globals.h"
#include "core/report.h"
#include "core/var.h"
#include "lib/pathfile.h"
#include "tests/support/testkit.h"

namespace {

using testkit::file_exists;
using testkit::TempDir;
using testkit::write_file;

// Changes the working directory for as long as the object lives. Because the destructor changes it
// back, a test that ends early through a failed ASSERT does not leave later tests in the wrong
// directory.
class InDir {
 public:
  // The old directory is read in the initializer list, before the body leaves it; read afterwards,
  // it would be the new one.
  explicit InDir(const std::string &dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// A picture directory with one picture and a text directory written with a
// trailing "/"; other kinds unset.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // canonical() gives an absolute path free of symbolic links, and the tests build their
    // expected strings from it.
    base = std::filesystem::canonical(tmp.path()).string();
    pics = base + "/pics";
    std::filesystem::create_directories(pics);
    std::filesystem::create_directories(base + "/texts");
    std::filesystem::create_directories(base + "/other");
    write_file(pics + "/a.gif", "GIF");
    write_file(base + "/other/b.gif", "GIF");
    pth = base + "/search.pth";
    // Each kind's name stands on a line of its own, with its directory on the next. Only the text
    // directory ends in "/", so the tests meet both spellings.
    write_file(pth, "@_GRAPHIC_PATH\n" + pics + "\n@_TEXT_PATH\n" + base + "/texts/\n");
    // The path table outlives a single test, so it is emptied before loading and again in
    // TearDown. If the load fails, the ASSERT keeps the test body from running on an empty table.
    cvResetPathTable();
    ASSERT_EQ(cvLoadPathFile(pth.c_str()), 1);
  }
  void TearDown() override { cvResetPathTable(); }

  TempDir tmp;
  std::string base, pics, pth;
};

TEST_F(SearchTest, ResolvesNamesByKind) {
  setenv("RS_PIC", "a.gif", 1);
  struct Case {
    int kind;
    const char *name;
    std::string want;
  } cases[] = {
      {PK_GRAPHIC, "a.gif", pics + "/a.gif"},
      {PK_GRAPHIC, "b.gif", pics + "/b.gif"},          // whether or not it exists
      {PK_GRAPHIC, "/nope/a.gif", pics + "/a.gif"},    // found by its last component
      {PK_GRAPHIC, "/nope/c.gif", "/nope/c.gif"},      // found nowhere: as given
      {PK_GRAPHIC, "other/b.gif", "other/b.gif"},      // exists as given (relative)
      {PK_TEXT, "t.txt", base + "/texts/t.txt"},
      {PK_HELP, "x.hlp", "x.hlp"},                     // a kind without directory
      {PK_GRAPHIC, nullptr, pics + "/"},
      {PK_GRAPHIC, "$RS_PIC", pics + "/a.gif"},
      {PK_PATHFILE, "CORVANO.VAR", pth},
      {PK_PATHFILE, nullptr, pth},
  };
  // The "other/b.gif" case needs this: the name exists only as seen from base.
  InDir in(base);
  for (const Case &c : cases)
    EXPECT_EQ(std::string(CVMadd_path(c.kind, c.name)), c.want) << c.kind << " " << (c.name ? c.name : "null");
  // The environment belongs to the whole process, so the variable would otherwise reach later
  // tests.
  unsetenv("RS_PIC");
}

// A resolved path holds at most 1023 characters, with the NUL at index 1023. The directory alone
// is 1101 characters long, so even "a.gif" comes back cut to 1023.
TEST_F(SearchTest, CutsLongPathsToFit) {
  std::string dir = "/" + std::string(1100, 'd');
  cvModifyPath(PK_GRAPHIC, dir.c_str());
  std::string name(1500, 'n'), slashed = "/x/" + std::string(1500, 's');
  for (const std::string &n : {std::string("a.gif"), name, slashed}) {
    std::string got = CVMadd_path(PK_GRAPHIC, n.c_str());
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(search_path[1023], '\0');
  }
  // With a short directory the cut falls inside the name: the front of the joined path is kept and
  // the end is lost.
  cvModifyPath(PK_GRAPHIC, pics.c_str());
  EXPECT_EQ(std::string(CVMadd_path(PK_GRAPHIC, name.c_str())), (pics + "/" + name).substr(0, 1023));
}

using InPlace = void (*)(char *);

TEST_F(SearchTest, InPlaceFileNameRoutines) {
  // capitalize returns a value, unlike the other routines in the table. This wrapper gives it
  // their signature and checks that the value is 0; as it captures nothing, it converts to a plain
  // function pointer.
  InPlace upper = [](char *t) { EXPECT_EQ(capitalize(t), 0); };
  struct Case {
    const char *what;
    InPlace fn;
    std::string in, want;
  } cases[] = {
      {"strip_path", strip_path, "", ""},
      {"strip_path", strip_path, base, ""},                       // a directory empties
      {"strip_path", strip_path, "/usr/bin/prog -x a", "prog"},
      {"strip_path", strip_path, "prog", "prog"},
      {"CVstrip_args", CVstrip_args, "prog -x", "prog"},
      {"CVstrip_args", CVstrip_args, "", ""},
      {"strip_file_from_path", strip_file_from_path, base, base + "/"},
      {"strip_file_from_path", strip_file_from_path, base + "/", base + "/"},
      {"strip_file_from_path", strip_file_from_path, "/a/b/c.txt", "/a/b/"},
      {"strip_file_from_path", strip_file_from_path, "c.txt", ""},
      {"strip_ext", strip_ext, "/a.d/b.txt", "/a.d/b"},
      {"strip_ext", strip_ext, "/a.d/b", "/a"},                   // the last "." anywhere
      {"strip_ext", strip_ext, "noext", "noext"},
      {"CVMfix_path", CVMfix_path, "/a", "/a/"},
      {"CVMfix_path", CVMfix_path, "/a/", "/a/"},
      {"CVMfix_path", CVMfix_path, "", ""},
      {"CVMfix_path", CVMfix_path, std::string(1023, 'f'), std::string(1023, 'f')},   // full
      {"capitalize", upper, "abc/Def-1.gif", "ABC/DEF-1.GIF"},
  };
  for (const Case &c : cases) {
    // The routines work in place and CVMfix_path may add a "/", so each gets a buffer of full
    // size, not one fitted to its text.
    char buf[SEARCH_PATH_SIZE];
    std::strcpy(buf, c.in.c_str());
    c.fn(buf);
    EXPECT_EQ(std::string(buf), c.want) << c.what << "(" << c.in.substr(0, 40) << ")";
  }
  // Both leave everything as it was: paths resolve the same afterwards, and
  // version suffixes stay.
  const std::string before = CVMadd_path(PK_GRAPHIC, "x.gif");
  CVMcorrect_path();
  EXPECT_EQ(std::string(CVMadd_path(PK_GRAPHIC, "x.gif")), before);
  for (std::string text : {"a;1", "dir/file.qd;12", "file.qd", ""}) {
    std::string copy = text;
    // The comparison below includes the length, so a NUL written into the middle of the text would
    // also count as a change.
    strip_version(copy.data());
    EXPECT_EQ(copy, text);
  }
}

TEST_F(SearchTest, PathPredicates) {
  // The result is the position counted from 1, which leaves 0 free for "not found": in "/a/b" the
  // last "/" has index 2, giving 3.
  EXPECT_EQ(strfnd_last("/a/b", "/"), 3);
  EXPECT_EQ(strfnd_last("a/b", "/x"), 2);   // only the pattern's first character
  EXPECT_EQ(strfnd_last("bare", "/"), 0);
  EXPECT_EQ(strfnd_last("", "/"), 0);
  EXPECT_EQ(strfnd_last(nullptr, "/"), 0);
  EXPECT_EQ(strfnd_last("a/b", ""), 0);

  EXPECT_EQ(directory_spec(base.c_str()), 1);
  EXPECT_EQ(directory_spec((pics + "/").c_str()), 1);
  EXPECT_EQ(directory_spec((pics + "/a.gif").c_str()), 0);
  EXPECT_EQ(directory_spec((base + "/*").c_str()), 0);
  EXPECT_EQ(directory_spec(""), 0);
  EXPECT_EQ(directory_spec(nullptr), 0);

  // The path need not exist: the "/" in the name is enough. "." counts without one.
  EXPECT_EQ(BRVhas_path("no/such"), 1);
  EXPECT_EQ(BRVhas_path("."), 1);
  EXPECT_EQ(BRVhas_path("bare.gif"), 0);
  EXPECT_EQ(BRVhas_path(""), 0);

  // A trailing "/" makes no difference on either side: pics is stored without one and texts with
  // one, and both spellings match both.
  EXPECT_EQ(path_is_a_default(pics.c_str()), 1);
  EXPECT_EQ(path_is_a_default((pics + "/").c_str()), 1);
  EXPECT_EQ(path_is_a_default((base + "/texts").c_str()), 1);
  EXPECT_EQ(path_is_a_default((base + "/texts/").c_str()), 1);
  EXPECT_EQ(path_is_a_default((base + "/other").c_str()), 0);
  EXPECT_EQ(path_is_a_default(""), 1);   // an unset kind counts as an empty directory

  EXPECT_STREQ(CVMget_help_dir("intro"), "HELP\\intro");
}

TEST_F(SearchTest, FoldsPathVariables) {
  VARbuild_sysvar();
  // Mixed case makes either folding visible, and the missing final "/" shows that madd_path adds
  // it.
  VARset_sys_var(SV_GRAPHIC_PATH, "/Data/Pics");
  struct Case {
    int running, lower, upper;
    const char *want;
  } cases[] = {
      {0, 1, 1, "/Data/Pics/"},   // outside a run nothing is folded
      {1, 0, 0, "/Data/Pics/"},
      {1, 1, 0, "/data/pics/"},
      {1, 0, 1, "/DATA/PICS/"},
      {1, 1, 1, "/data/pics/"},   // lower case wins
  };
  for (const Case &c : cases) {
    doing_run = static_cast<std::int16_t>(c.running);
    cv__lowercase = static_cast<std::int16_t>(c.lower);
    cv__uppercase = static_cast<std::int16_t>(c.upper);
    char buf[SEARCH_PATH_SIZE];
    madd_path(buf, SV_GRAPHIC_PATH);
    EXPECT_STREQ(buf, c.want) << c.running << c.lower << c.upper;
  }
  // These are globals of the program; left set, they would make later tests appear to be inside a
  // run.
  doing_run = cv__lowercase = cv__uppercase = 0;
}

TEST_F(SearchTest, WritabilityTest) {
  InDir in(base);   // unset kinds test the working directory
  testing::internal::CaptureStdout();
  // Any nonzero value will do; it makes the clearing below observable.
  errno = EIO;
  test_system_io(1);   // start-up's form: only clears the error number
  EXPECT_EQ(errno, 0);
  test_system_io(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // A successful test removes both its files, in the working directory used for unset kinds as
  // well as in the picture directory.
  for (const std::string &dir : {base, pics})
    for (const char *f : {"/BrevantIOTest.fil", "/BrevantIOTest1.fil"}) EXPECT_FALSE(file_exists(dir + f));

  // A directory that cannot be written.
  cvModifyPath(PK_GRAPHIC, "/nonexistent-runshow-dir/pics");
  testing::internal::CaptureStdout();
  BRVtest_path(PK_GRAPHIC);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ Test_System_IO Warning ] : Cannot OPEN @_GRAPHIC_PATH file for Create/Write access.\n"
            "\nError opening specified file: /nonexistent-runshow-dir/pics/BrevantIOTest.fil\n");

  // A rename that fails: the second name is a directory with something in it.
  std::filesystem::create_directories(pics + "/BrevantIOTest1.fil/keep");
  cvModifyPath(PK_GRAPHIC, pics.c_str());
  testing::internal::CaptureStdout();
  BRVtest_path(PK_GRAPHIC);
  // The printed text is dropped, as the check below reads the report from CVerr_text.
  testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start, so this is a prefix test. The system's own
  // message that follows is left unchecked.
  EXPECT_EQ(std::string(CVerr_text).rfind(
                "[ Test_System_IO Warning ] : Cannot RENAME @_GRAPHIC_PATH files.\n"
                "You may have insufficient priviliages to author files -\n"
                "in this directory : " + pics + " \n \nSystem Error Message : ", 0),
            0u)
      << CVerr_text;
  EXPECT_EQ(errno, 0);
}

TEST(SearchIOError, ReportsOnlyASetErrorNumber) {
  testing::internal::CaptureStdout();
  // Puts a known text into CVerr_text; finding it unchanged after the first call shows that
  // nothing was reported while errno was 0.
  CVbeep(0, "earlier report");
  errno = 0;
  BRVshowIOerr("nothing wrong");
  EXPECT_STREQ(CVerr_text, "earlier report");

  errno = ENOENT;
  BRVshowIOerr("reading x");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::string(CVerr_text),
            std::string("reading x\n \nSystem Error Message : ") + std::strerror(ENOENT));
  // Reporting also clears the error number, so a second call would not report the same error
  // again.
  EXPECT_EQ(errno, 0);
}

}  // namespace
