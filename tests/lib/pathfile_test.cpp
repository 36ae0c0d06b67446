// Path file, path kinds and environment expansion of paths.
#include "lib/pathfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace {

using testkit::TempDir;
using testkit::write_file;

// Sets (or, with null, removes) an environment variable while in scope.
class EnvVar {
 public:
  // The old value is copied into a string before the variable is changed, since setenv may
  // invalidate the pointer getenv gave. A variable that was not set leaves old_ empty, which is
  // not the same as one set to an empty text.
  EnvVar(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  EnvVar(const char *name, const std::string &value) : EnvVar(name, value.c_str()) {}
  // Puts back the old value, or removes the variable if there was none. Objects in one scope end
  // in reverse order, so two of them on one name unwind correctly.
  ~EnvVar() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Works in a directory while in scope.
class InDir {
 public:
  // old_ is initialised before the body runs, so it holds the directory that was current before
  // the change.
  explicit InDir(const std::string &dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // An InDir must end before the temporary directory it points into does. It is therefore declared
  // after any local TempDir it uses; the fixture's own outlives the test body.
  ~InDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// Resolves symbolic links and "..", so expected texts still match when the temporary directory is
// reached through a link. The path has to exist, or canonical throws.
std::string real(const std::string &path) { return std::filesystem::canonical(path).string(); }

// Makes a null result a comparable text: an unexpected null fails one check instead of crashing,
// and tables can expect "<null>".
std::string str(const char *text) { return text ? text : "<null>"; }

// The path table outlives a single test, so it is reset on both sides. After a reset the next
// lookup counts as a first use and searches for a default path file, unless a test loads one
// first.
class PathFileTest : public ::testing::Test {
 protected:
  void SetUp() override { cvResetPathTable(); }
  void TearDown() override { cvResetPathTable(); }

  // Writes a path file into the temporary directory and loads it.
  int load(const std::string &text, const std::string &name = "test.pth") {
    // Returns the loader's own result, 1 when the file was taken. A different name lets one test
    // load a second file.
    write_file(tmp.file(name), text);
    return cvLoadPathFile(tmp.file(name).c_str());
  }

  TempDir tmp;
};

TEST_F(PathFileTest, ExpandsEnvironmentReferences) {
  EnvVar home("HOME", "/home/ann"), root("RS_ROOT", "/"), sub("RS_SUB", "pics");
  // The value of RS_NESTED is stored with its "$" intact, as setenv expands nothing.
  // "$RS_NESTED/y" thus becomes "$RS_SUB/x/y" and then "pics/x/y".
  EnvVar slashed("RS_SLASHED", "/v/"), nested("RS_NESTED", "$RS_SUB/x");
  EnvVar unset("RS_UNSET", nullptr);
  struct Case {
    const char *in;
    const char *want;
  } cases[] = {
      {"$HOME/pics", "/home/ann/pics"},
      {"$HOME.old", "/home/ann/old"},      // the ending "." is dropped, one "/" put in
      {"$HOME", "/home/ann"},
      {"$RS_UNSET/x", "./x"},             // unknown: "." in place of "$" and name
      {"$RS_ROOT/../bin", "../bin"},      // "/../bin" loses its leading "/"
      {"/data/$RS_SUB/x", "/data/pics/x"},
      {"/data$RS_SUB", "/data/pics"},     // exactly one "/" before the value
      {"$RS_SLASHED/x", "/v/x"},          // and exactly one after it
      {"/a/$RS_SLASHED", "/a/v/"},
      {"$RS_NESTED/y", "pics/x/y"},       // a value's own references expand too
      {"cost$", "cost$"},                 // "$" naming nothing stays
      {"$/x $RS_SUB", "$/x /pics"},
  };
  for (const Case &c : cases) EXPECT_EQ(str(CVfix_env(c.in)), c.want) << c.in;

  const char *plain = "/no/references";
  // Two char pointers are compared here, not their texts: a path without references comes back as
  // the caller's own pointer.
  EXPECT_EQ(CVfix_env(plain), plain);
  EXPECT_EQ(CVfix_env(nullptr), nullptr);
}

TEST_F(PathFileTest, RefusesOverlongAndEndlessExpansions) {
  std::string edge = "/" + std::string(1020, 'e');   // 1,021 characters
  EnvVar e("RS_EDGE", edge), longv("RS_LONG", std::string(1100, 'x'));
  // Expansions that never settle: RS_SELF yields itself without growing, RS_GROW gains "/a" each
  // round, and RS_PING and RS_PONG yield each other. A check on length alone would not stop the
  // first or the last.
  EnvVar self("RS_SELF", "$RS_SELF"), grow("RS_GROW", "$RS_GROW/a");
  EnvVar ping("RS_PING", "$RS_PONG"), pong("RS_PONG", "$RS_PING");

  // 1,023 characters still fit the 1,024-byte result.
  EXPECT_EQ(str(CVfix_env("$RS_EDGE/a")), edge + "/a");

  // The 1,030 characters before the reference are over the limit by themselves, whatever the value
  // adds.
  std::string too_long_input = std::string(1030, 'a') + "$RS_EDGE";
  std::vector<std::string> refused = {
      "$RS_EDGE/ab",   // 1,024 characters
      "$RS_LONG/a", "$RS_SELF", "/b/$RS_GROW", "$RS_PING/x", too_long_input,
  };
  for (const std::string &in : refused) {
    testing::internal::CaptureStderr();
    const char *got = CVfix_env(in.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // A refusal hands back the caller's pointer, unexpanded, and the message below quotes that
    // same input.
    EXPECT_EQ(got, in.c_str()) << in.substr(0, 40);
    EXPECT_EQ(err, "\nFile or Directory Spec Too long: < " + in + " > exceeds [1024] chars\n");
  }
}

TEST_F(PathFileTest, MakesDottedDirectoriesAbsolute) {
  std::filesystem::create_directories(tmp.file("sub.d"));
  std::filesystem::create_directories(tmp.file("plain"));
  write_file(tmp.file("plain/f.txt"), "x");
  std::string base = real(tmp.path());
  // The relative rows and the "sub.d" checks further down depend on this working directory.
  InDir in(tmp.path());
  struct Case {
    std::string in, want;
  } cases[] = {
      {".", base},
      {"./plain", base + "/plain"},
      {"sub.d", base + "/sub.d"},
      {"sub.d/new.gif", base + "/sub.d/new.gif"},   // the file need not exist
      {tmp.path() + "/sub.d/../plain/x", base + "/plain/x"},
      {"plain/f.txt", "plain/f.txt"},               // no "." in the directory part
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case &c : cases) {
    // The path is rewritten in place, so each row gets a fresh buffer of full size.
    char buf[PATH_BUF_SIZE];
    std::strcpy(buf, c.in.c_str());
    CVexpand_path(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.want) << c.in;
  }
  EXPECT_EQ(real("."), base);   // the working directory is back

  // A result longer than the caller's buffer is refused, the path kept.
  char small[8] = "sub.d";
  testing::internal::CaptureStderr();
  CVexpand_path(small, sizeof small);
  std::string refused = testing::internal::GetCapturedStderr();
  // "sub.d" takes 6 of the 8 bytes with its terminator, but the absolute form is longer than the
  // buffer. The message quotes that absolute form, not the text passed in.
  EXPECT_STREQ(small, "sub.d");
  EXPECT_EQ(refused, "\nFile or Directory Spec Too long: < " + base + "/sub.d > exceeds [1024] chars\n");

  char missing[PATH_BUF_SIZE] = "nosuch.d/x";
  testing::internal::CaptureStderr();
  CVexpand_path(missing, sizeof missing);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(missing, "nosuch.d/x");
  // Only the start of the message is compared. It names the directory "nosuch.d", not the whole
  // path.
  EXPECT_EQ(err.rfind("nosuch.d: ", 0), 0u) << err;
}

TEST_F(PathFileTest, ParsesThePathFile) {
  EnvVar lib("RS_LIBROOT", "/opt/rs");
  std::string base = real(tmp.path());
  InDir in(tmp.path());
  // Each key takes the line after its own as its directory. A "." is made absolute on the way to
  // the result, which is why the empty line and the key without a following line both read back as
  // base, while "relative/uid", having no dot, stays relative.
  ASSERT_EQ(load("A comment line that names no key\n"
                 "x@_GRAPHIC_PATHy\n"           // a key anywhere, even inside a line
                 "  /data /pics \t\n"           // white space removed
                 "@_GRAPHIC_PATH\n/second\n"    // only the first occurrence counts
                 "@_TEXT_PATH\n"
                 "\n"                           // empty line: "."
                 "@_AUDIO_PATH\r\n/audio\r\n"
                 "@_DATA_PATH\n\\dos\\data\n"
                 "@_LIB_PATH\n$RS_LIBROOT/lib\n"
                 "@_UID_PATH\nrelative/uid\n"
                 "@_FORMAT_PATH"),              // a key on the last line: "."
            1);
  struct Case {
    int kind;
    std::string want;
  } cases[] = {
      {PK_GRAPHIC, "/data/pics"}, {PK_TEXT, base}, {PK_AUDIO, "/audio"},
      {PK_DATA, "/dos/data"},     {PK_LIB, "/opt/rs/lib"}, {PK_UID, "relative/uid"},
      {PK_FORMAT, base},          {PK_HELP, "<null>"},     {PK_MOVIE, "<null>"},
  };
  for (const Case &c : cases) EXPECT_EQ(str(cv_var_get(c.kind)), c.want) << c.kind;

  // A second file changes only the kinds it names.
  ASSERT_EQ(load("@_TEXT_PATH\n/texts\n", "second.pth"), 1);
  EXPECT_EQ(str(cv_var_get(PK_TEXT)), "/texts");
  EXPECT_EQ(str(cv_var_get(PK_GRAPHIC)), "/data/pics");
}

TEST_F(PathFileTest, KnowsEveryPathKind) {
  // Written out by hand rather than taken from the table, so that a row lost or renumbered there
  // shows up as a wrong or null directory.
  const int kinds[] = {5, 7, 9, 3, 0, 23, 24, 19, 20, 2, 8, 6, 27, 4, 1, 35, 21, 26};
  std::string text;
  // The rows from the first negative kind on are left out. Each directory carries its kind's
  // number, kind 5 getting "/k5", so two rows mixed up cannot go unnoticed.
  for (const PathEntry *row = cv_path_table; row->kind >= 0; ++row)
    text += std::string(row->key) + "\n/k" + std::to_string(row->kind) + "\n";
  ASSERT_EQ(load(text), 1);
  for (int kind : kinds) EXPECT_EQ(str(cv_var_get(kind)), "/k" + std::to_string(kind));
  // Gaps between the kinds, numbers past them and these negative ones give null instead of reading
  // outside the table.
  for (int kind : {10, 22, 36, -2, -3, -5, 1000}) EXPECT_EQ(cv_var_get(kind), nullptr) << kind;
  // Pins the row's position: index 18 follows directly on the 18 kinds listed above.
  EXPECT_EQ(std::string(cv_path_table[18].key), "$BRV_PATHFILE");
  EXPECT_LT(cv_path_table[21].kind, -3);
}

TEST_F(PathFileTest, LoadFailures) {
  std::filesystem::create_directories(tmp.file("dir.pth"));
  EXPECT_EQ(cvLoadPathFile(nullptr), 0);
  EXPECT_EQ(cvLoadPathFile(""), 0);
  EXPECT_EQ(cvLoadPathFile(tmp.file("missing.pth").c_str()), 0);
  EXPECT_EQ(cvLoadPathFile(tmp.file("dir.pth").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp.file("fifo.pth").c_str(), 0600), 0);
  EXPECT_EQ(cvLoadPathFile(tmp.file("fifo.pth").c_str()), 0);   // must not wait for a writer
  for (const auto &[what, path] : testkit::special_files(tmp)) {
    SCOPED_TRACE(what);
    // Run in a child so that a reader that blocks is reported as timed out instead of hanging the
    // suite. The status is the loader's return value, so 0 means the file was refused.
    testkit::RunResult r = testkit::run_in_child([&, file = path] { return cvLoadPathFile(file.c_str()); });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
  }

  // The name is expanded before it is opened.
  write_file(tmp.file("env.pth"), "@_HELP_PATH\n/help\n");
  EnvVar dir("RS_PTHDIR", tmp.path());
  EXPECT_EQ(cvLoadPathFile("$RS_PTHDIR/env.pth"), 1);
  EXPECT_EQ(str(cv_var_get(PK_HELP)), "/help");
}

TEST_F(PathFileTest, FindsThePathFileOnFirstUse) {
  std::string pth = tmp.file("named.pth");
  write_file(pth, "@_GRAPHIC_PATH\n/named\n");
  {
    EnvVar named("BRV_PATHFILE", pth);
    EXPECT_EQ(str(cv_var_get(PK_GRAPHIC)), "/named");
    EXPECT_EQ(str(cv_var_get(PK_PATHFILE)), pth);
  }
  // Without this reset the table stays loaded and the next lookup would not search again.
  cvResetPathTable();

  EnvVar unset("BRV_PATHFILE", nullptr);
  // Two more directories keep the candidates apart: corvano.pth lies only in cwd and corvano.var
  // only in var.
  TempDir cwd, var;
  write_file(cwd.file("corvano.pth"), "@_GRAPHIC_PATH\n/current\n");
  write_file(var.file("corvano.var"), "@_GRAPHIC_PATH\n/var\n");
  EnvVar brv_var("BRV_VAR", var.path());
  {
    InDir in(cwd.path());
    // The search has to run before "/t" is stored, as the lookups below find both the file's
    // graphic directory and the changed text directory. BRV_VAR is set too, so this also shows
    // that the current directory comes first.
    cvModifyPath(PK_TEXT, "/t");   // also a first use
    EXPECT_EQ(str(cv_var_get(PK_GRAPHIC)), "/current");
    EXPECT_EQ(str(cv_var_get(PK_PATHFILE)), "corvano.pth");
    EXPECT_EQ(str(cv_var_get(PK_TEXT)), "/t");
  }
  cvResetPathTable();
  {
    // tmp holds named.pth but no corvano.pth, so the search goes on to BRV_VAR.
    InDir in(tmp.path());
    EXPECT_EQ(str(cv_var_get(PK_GRAPHIC)), "/var");
    EXPECT_EQ(str(cv_var_get(PK_PATHFILE)), var.path() + "/corvano.var");
  }
}

// The fatal texts go to standard output; the death tests read them on
// standard error, so the child sends one to the other.
void first_use_to_stderr() {
  dup2(2, 1);
  cv_var_get(PK_GRAPHIC);
}

TEST_F(PathFileTest, NoPathFileIsFatal) {
  {
    EnvVar named("BRV_PATHFILE", tmp.file("missing.pth"));
    // The expected text is a regular expression, hence the escaped brackets and full stops. SetUp
    // has emptied the table, so the child's lookup is a first use.
    EXPECT_EXIT(first_use_to_stderr(), testing::ExitedWithCode(255),
                "\nFATAL ERROR: Could not load " + tmp.file("missing.pth") +
                    " \n\nThe environment variable BRV_PATHFILE specifies the path file "
                    "\\(.pth\\)\nto be load by default.\n"
                    // and then why, and what to set
                    "It could not be loaded: No such file or directory\\. Set BRV_PATHFILE to ");
  }
  EnvVar unset("BRV_PATHFILE", nullptr), var("BRV_VAR", tmp.path());
  // tmp serves as both the current directory and BRV_VAR and holds neither default file, so every
  // place fails.
  InDir in(tmp.path());
  EXPECT_EXIT(first_use_to_stderr(), testing::ExitedWithCode(255),
              "^\nFATAL ERROR: Could not locate a default path file.\n\n"
              "A default path file \\(.pth\\) must be either:\n"
              "  1. Identifed by the environment variable BRV_PATHFILE\n"
              ".*\n"
              "  2. In the current directory with the name corvano.pth\n"
              // and then what was looked for where
              "  3. Named corvano.var in the directory of BRV_VAR \\(.*/corvano.var: No such file or directory\\)\n"
              "BRV_PATHFILE is not set, and ./corvano.pth could not be loaded \\(No such file or directory\\)\\.\n");
}

TEST_F(PathFileTest, ModifiesAPath) {
  EnvVar sub("RS_SUB", "pics");
  std::string base = real(tmp.path());
  InDir in(tmp.path());
  // Something must be loaded first: on an empty table cvModifyPath would itself search for a
  // default path file, and finding none is fatal.
  ASSERT_EQ(load("@_GRAPHIC_PATH\n/start\n"), 1);
  struct Case {
    int kind;
    const char *text;
    std::string want;
  } cases[] = {
      {PK_GRAPHIC, "\\win\\pics", "/win/pics"},
      {PK_GRAPHIC, "", "/win/pics"},        // an empty text keeps the directory
      {PK_GRAPHIC, nullptr, "/win/pics"},
      {PK_GRAPHIC, "/data/$RS_SUB/", "/data/pics"},   // the "/" ending the name goes
      {PK_GRAPHIC, ".", base},
      {10, "/not/a/kind", "<null>"},
  };
  // The rows build on each other: the empty and the null text expect the directory that the first
  // row set.
  for (const Case &c : cases) {
    cvModifyPath(c.kind, c.text);
    EXPECT_EQ(str(cv_var_get(c.kind)), c.want) << str(c.text);
  }

  std::string huge = "/" + std::string(1500, 'd');
  cvModifyPath(PK_GRAPHIC, huge.c_str());
  // An overlong directory is cut, not refused: of 1,501 characters the first 1,023 stay, which
  // with the terminator makes 1,024 bytes.
  EXPECT_EQ(str(cv_var_get(PK_GRAPHIC)), huge.substr(0, 1023));
}

TEST_F(PathFileTest, EditorPaths) {
  EnvVar sub("RS_SUB", "pics");
  std::string base = real(tmp.path());
  InDir in(tmp.path());
  // One directory without an ending "/", one with it and one empty, so that the joins below must
  // each come out with exactly one "/".
  ASSERT_EQ(load("@_GRAPHIC_PATH\n/data/pics\n@_TEXT_PATH\n/texts/\n@_VARIABLE_PATH\n\n"), 1);
  struct Case {
    int kind;
    const char *name;
    std::string want;
  } cases[] = {
      {PK_GRAPHIC, "a.gif", "/data/pics/a.gif"},
      {PK_TEXT, "b.txt", "/texts/b.txt"},
      {PK_GRAPHIC, "sub\\c.gif", "/data/pics/sub/c.gif"},
      {PK_GRAPHIC, "$RS_SUB", "/data/pics/pics"},
      {PK_GRAPHIC, "/abs/$RS_SUB/x.gif", "/abs/pics/x.gif"},   // a path is only expanded
      {PK_GRAPHIC, nullptr, "/data/pics/"},
      {PK_VARIABLE, "v.var", base + "/v.var"},                 // directory "." made absolute
      {PK_HELP, "h.hlp", "h.hlp"},   // no directory: the name stays bare, not "/h.hlp"
  };
  // The leading "/" decides: "sub\c.gif" contains a separator yet is still joined to the
  // directory, while "/abs/..." is not.
  for (const Case &c : cases) EXPECT_EQ(str(edit_add_path(c.kind, c.name)), c.want) << str(c.name);
}

TEST(PathFileText, HeapTextsAndSlashes) {
  char *s = nullptr;
  // Starting from a null pointer, the call allocates the text and stores it in s.
  EXPECT_STREQ(CVFileCat(&s, "abc"), "abc");
  char *before = s;
  // Adding nothing leaves the block where it is. A real addition may move it, so before is not
  // used after this.
  EXPECT_EQ(CVFileCat(&s, ""), before);
  EXPECT_EQ(CVFileCat(&s, nullptr), before);
  EXPECT_STREQ(CVFileCat(&s, "def"), "abcdef");
  // The old text is replaced, not added to, and a null source gives an empty text rather than a
  // null pointer.
  EXPECT_STREQ(CVFileDup(&s, "x"), "x");
  EXPECT_STREQ(CVFileDup(&s, nullptr), "");
  std::free(s);

  char text[] = "a\\b\\c/d";
  // Works in place, so it needs a writable array and not a string literal.
  fix_slashes(text);
  EXPECT_STREQ(text, "a/b/c/d");
  fix_slashes(nullptr);
}

}  // namespace
