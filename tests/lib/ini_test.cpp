// INI profile files: what the reader finds in a file, how the writer
// rewrites it, and that a failed rewrite leaves the old file whole.
#include "lib/ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <climits>
#include <cstring>

#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace {

// Runs the profile reader and writer on small INI files and compares results, buffers and file
// contents exactly. Tests write their input through put, whose default name stays the same, so
// each table row replaces the file of the row before. The string reader returns the number of
// characters stored, or -1 when the file cannot be opened, while the writer returns 1 or 0;
// PrivProfErr then tells of a failure and is empty again after a call that succeeds.
// ini_fail_write sets a state that outlives a test, so TearDown clears it even when an assertion
// ends the test early.
class Ini : public ::testing::Test {
 protected:
  void TearDown() override { ini_fail_write(0); }
  std::string put(const std::string &text, const std::string &name = "t.ini") {
    std::string path = dir.file(name);
    testkit::write_file(path, text);
    return path;
  }
  // Leaves out names that begin with a dot, which covers the directory's own two entries. The
  // order is whatever readdir gives, so comparing the result directly suits a single expected
  // name.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    DIR *d = opendir(dir.path().c_str());
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
    return out;
  }
  testkit::TempDir dir;
};

// A missing key has two outcomes: if another header follows the section, the default is copied and
// its length 3 returned; if the file ends first, the buffer is empty and the result 0. Blanks
// around the = are kept, so "k = v" holds the key "k " with the value " v".
TEST_F(Ini, ReadsValuesAsWrittenTable) {
  struct Case {
    const char *name, *text, *section, *key;
    int size;
    // Characters stored, without the terminator: abcdef in a buffer of 4 becomes abc and gives 3.
    int result;
    const char *value;
  } cases[] = {
      {"plain", "[s]\nk=v\n", "s", "k", 64, 1, "v"},
      {"blanks belong to the key", "[s]\nk = v\n", "s", "k", 64, 0, ""},
      {"blanks belong to the value", "[s]\nk = v\n", "s", "k ", 64, 2, " v"},
      {"missing before a header gives the default", "[s]\nj=1\n[t]\nk=2\n", "s", "k", 64, 3, "dft"},
      {"missing in the last section", "[s]\nj=1\n", "s", "k", 64, 0, ""},
      {"section case matters", "[S]\nk=v\n", "s", "k", 64, 0, ""},
      {"key case matters", "[s]\nK=v\n[t]\n", "s", "k", 64, 3, "dft"},
      {"missing section", "[a]\nk=v\n", "s", "k", 64, 0, ""},
      {"comments are skipped", "[s]\n;k=x\nk=v\n", "s", "k", 64, 1, "v"},
      {"a line without = runs on", "[s]\nab\ncd=v\n", "s", "ab\ncd", 64, 1, "v"},
      {"no = left ends the parse", "[s]\nk=v\njunk\n", "s", "zz", 64, 0, ""},
      {"leading white space skipped", "  \t[s]\r\n   k=v\r\n", "s", "k", 64, 1, "v"},
      {"value ends at a carriage return", "[s]\r\nk=v w\r\n", "s", "k", 64, 3, "v w"},
      {"text after ] is no key", "[s] note=1\nk=v\n", "s", "note", 64, 0, ""},
      {"the value is cut to the buffer", "[s]\nk=abcdef\n", "s", "k", 4, 3, "abc"},
      {"the first section of a name counts", "[s]\nk=1\n[s]\nk=2\n", "s", "k", 64, 1, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = put(c.text);
    char buf[64];
    // With no zero byte left in the buffer, the comparison below passes only if the reader
    // terminates its text, in the empty results too.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dft", buf, c.size, path.c_str()), c.result);
    EXPECT_STREQ(buf, c.value);
    // A key or section that is not found is no error.
    EXPECT_STREQ(PrivProfErr(), "");
  }
}

// A null key asks for the names of the section's keys, each ended by a zero byte, with one more
// zero after the last. For a and bb that makes 2 + 3 = 5 counted bytes and a sixth that is not
// counted.
TEST_F(Ini, ListsKeysWithinTheBuffer) {
  std::string path = put("[s]\na=1\n; c=3\nbb=2\n[t]\nd=4\n");
  struct Case {
    int size, result;
    // Built with an explicit length, since the zeros inside would otherwise end the string at the
    // first name.
    std::string bytes;
  } cases[] = {
      {10, 5, std::string("a\0bb\0\0", 6)},
      {7, 5, std::string("a\0bb\0\0", 6)},
      {6, 4, std::string("a\0\0", 3)},   // cut: size - 2
      {4, 2, std::string("a\0\0", 3)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString("s", nullptr, "", buf, c.size, path.c_str()), c.result);
    EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
    // The first byte past the stated size must still hold the filler; buf is larger than the
    // largest size, so the index stays inside it.
    EXPECT_EQ(buf[c.size], 'x') << "written past the buffer";
  }
}

TEST_F(Ini, ReadsNumbers) {
  std::string path = put("[s]\nn=42\nneg=-5\nbig=99999999999999999999\n[t]\n");
  EXPECT_EQ(GetPrivateProfileInt("s", "n", 7, path.c_str()), 42);
  EXPECT_EQ(GetPrivateProfileInt("s", "big", 7, path.c_str()), INT_MAX);   // held while read, no overflow
  // A negative number gives 0, not the default; the default is for a key that is not there, and -1
  // for a file that cannot be opened.
  EXPECT_EQ(GetPrivateProfileInt("s", "neg", 7, path.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileInt("s", "none", 7, path.c_str()), 7);
  EXPECT_EQ(GetPrivateProfileInt("s", "n", 7, dir.file("absent.ini").c_str()), -1);
}

TEST_F(Ini, MissingFileIsAnErrorUntilTheNextCall) {
  std::string absent = dir.file("absent.ini");
  char buf[32] = "x";
  EXPECT_EQ(GetPrivateProfileString("s", "k", "d", buf, sizeof buf, absent.c_str()), -1);
  // On an open failure the buffer is emptied; the default "d" is not copied.
  EXPECT_STREQ(buf, "");
  std::string err = PrivProfErr();
  // rfind with position 0 tests for a prefix, so the system's own error text may follow.
  EXPECT_EQ(err.rfind("File Open Failure\n  File: " + absent + "\n   ", 0), 0u) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos);
  std::string path = put("[s]\nk=v\n");
  EXPECT_EQ(GetPrivateProfileString("s", "k", "d", buf, sizeof buf, path.c_str()), 1);
  EXPECT_STREQ(PrivProfErr(), "");
}

// The writer matches keys more loosely than the reader: "k =old" counts as k and is replaced,
// while kk is left as a different key. When a section follows the changed one, the blank line
// before its header is written as \r\n, whether or not the file had one there.
TEST_F(Ini, WritesTable) {
  struct Case {
    const char *name, *before, *section, *key, *after;
  } cases[] = {
      {"empty file", "", "s", "k", "[s]\nk=v\n"},
      {"new section at the end", "[a]\nx=1\n", "s", "k", "[a]\nx=1\n\n[s]\nk=v\n"},
      {"section case matters", "[S]\nk=1\n", "s", "k", "[S]\nk=1\n\n[s]\nk=v\n"},
      {"key replaced", "[s]\nk=old\nj=2\n", "s", "k", "[s]\nk=v\nj=2\n"},
      {"key followed by a blank replaced", "[s]\nk =old\n", "s", "k", "[s]\nk=v\n"},
      {"longer key kept", "[s]\nkk=1\n", "s", "k", "[s]\nkk=1\nk=v\n"},
      {"added at the end of the file", "[s]\nj=2", "s", "k", "[s]\nj=2\nk=v\n"},
      {"added before the next section", "[s]\nj=2\n\n[t]\nk=9\n", "s", "k", "[s]\nj=2\nk=v\n\r\n[t]\nk=9\n"},
      {"other sections untouched", "[t]\nk=9\n[s]\nk=1\n[u]\nk=8\n", "s", "k", "[t]\nk=9\n[s]\nk=v\n\r\n[u]\nk=8\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = put(c.before);
    ASSERT_EQ(WritePrivateProfileString(c.section, c.key, "v", path.c_str()), 1) << PrivProfErr();
    EXPECT_EQ(testkit::read_file(path), c.after);
    char buf[16];
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "", buf, sizeof buf, path.c_str()), 1);
    EXPECT_STREQ(buf, "v");
    // A second write of the same value changes nothing.
    ASSERT_EQ(WritePrivateProfileString(c.section, c.key, "v", path.c_str()), 1);
    // Shows that the separator before the next section does not pile up with repeated writes.
    EXPECT_EQ(testkit::read_file(path), c.after);
  }
}

// Makes the first write fail, then the second, and so on, so the rewrite is interrupted at
// successive points. Sections before and after the changed one give it text to copy on both sides.
TEST_F(Ini, FailedRewriteLeavesTheOldFileWhole) {
  const std::string before = "[a]\nx=1\n[s]\nk=old\nj=2\n[t]\ny=3\n";
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    std::string path = put(before);
    ini_fail_write(n);
    int r = WritePrivateProfileString("s", "k", "new", path.c_str());
    ini_fail_write(0);
    if (r == 1) break;   // fewer writes than n: nothing failed
    EXPECT_EQ(testkit::read_file(path), before);
    std::string err = PrivProfErr();
    EXPECT_NE(err.find("Error"), std::string::npos) << err;
    // The old content is not enough: a failed rewrite must also remove whatever file it was
    // building beside the original.
    EXPECT_EQ(entries(), std::vector<std::string>{"t.ini"}) << "a temporary file was left";
  }
}

// The writer does not create a file: even an empty one has to exist first, as in the first row of
// WritesTable.
TEST_F(Ini, WriterErrors) {
  std::string absent = dir.file("absent.ini");
  EXPECT_EQ(WritePrivateProfileString("s", "k", "v", absent.c_str()), 0);
  EXPECT_EQ(std::string(PrivProfErr()).rfind("File Open Error\n  File: " + absent + "\n   ", 0), 0u);
  EXPECT_FALSE(testkit::file_exists(absent));
}

TEST_F(Ini, RewriteKeepsPermissionsAndLinks) {
  std::string path = put("[s]\nk=1\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string link = dir.file("link.ini");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  // Writes through the link. Replacing the link's own name with a new file would turn it into a
  // regular file and leave the target with the old value.
  ASSERT_EQ(WritePrivateProfileString("s", "k", "2", link.c_str()), 1) << PrivProfErr();
  struct stat st;
  // lstat looks at the link itself; the stat below looks at the file it points to.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::read_file(path), "[s]\nk=2\n");
}

}  // namespace
