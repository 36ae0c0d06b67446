// The database icon on dBASE III files: files it creates read back by
// shapelib's dbfdump and by python's dbfread, files those tools make used by
// flows, the command rules and their reports, and writes that fail leaving
// the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/var.h"
#include "core/walk.h"
#include "icons/database.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/testkit.h"

namespace {

using flowkit::text;

std::string found() { return VARget_vvalue(VARis_sys_var("@_FOUND")); }

std::string var(const char *name) {
  char *v = VARMallocTranslateVariable(name);
  std::string s = v ? v : "";
  std::free(v);
  return s;
}

// dbfread's view of a file: one line per record, the fields as Python shows them.
std::string dbfread(const std::string &path) {
  testkit::RunResult r = testkit::run(
      {"/usr/bin/python3", "-c",
       "import sys, dbfread\n"
       "t = dbfread.DBF(sys.argv[1], char_decode_errors='replace')\n"
       "print(','.join(f.name + ':' + f.type + str(f.length) + '.' + str(f.decimal_count) for f in t.fields))\n"
       "for r in t: print('|'.join(repr(v) for v in r.values()))\n",
       path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

std::string dbfdump(const std::string &path) {
  testkit::RunResult r = testkit::run({"/usr/bin/dbfdump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

struct Database : ::testing::Test {
  testkit::TempDir dir;
  flowkit::Icons icons;

  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
  void SetUp() override {
    cvModifyPath(PK_DATA, dir.path().c_str());
    cvModifyPath(PK_FORMAT, dir.path().c_str());
    meta_v = 0;
  }
  void TearDown() override {
    RUNclose_data_bases();
    RUNdb_set_writer(nullptr);
  }
  // Runs one command; what it printed.
  std::string cmd(const std::string &command) {
    IcoPacket *p = icons.make(4, {text(command)});
    testing::internal::CaptureStdout();
    RUNdatabase_proc(0, p);
    return testing::internal::GetCapturedStdout();
  }
  void people() {
    testkit::write_file(dir.file("people.fmt"), "dbase III format\nNAME,C,10,0\n  AGE,N,3,0\nPAY,N,8,2\nOK,L,1,0");
    ASSERT_EQ(cmd("CREATE people.dbf FROM people.fmt"), "");
    ASSERT_EQ(meta_v, 0);
  }
  std::string file(const char *name) { return testkit::read_file(dir.file(name)); }
};

TEST_F(Database, CreatedFilesReadBackInOtherTools) {
  people();
  EXPECT_EQ(dbfread(dir.file("people.dbf")), "NAME:C10.0,AGE:N3.0,PAY:N8.2,OK:L1.0\n");
  EXPECT_EQ(cmd("USE people.dbf"), "");
  for (const char *c : {"ADD", "REPLACE NAME WITH 'OAK'", "REPLACE AGE WITH 31", "REPLACE PAY WITH -12.5",
                        "REPLACE OK WITH .T.", "ADD", "REPLACE NAME WITH 'ELM'", "REPLACE AGE WITH 7",
                        "REPLACE PAY WITH '3.1'", "CLOSE"})
    EXPECT_EQ(cmd(c), "") << c;
  EXPECT_EQ(dbfread(dir.file("people.dbf")),
            "NAME:C10.0,AGE:N3.0,PAY:N8.2,OK:L1.0\n"
            "'OAK'|31|-12.5|True\n"
            "'ELM'|7|3.1|False\n");
  std::string dump = dbfdump(dir.file("people.dbf"));
  EXPECT_NE(dump.find("OAK"), std::string::npos) << dump;
  EXPECT_NE(dump.find("-12.50"), std::string::npos) << dump;
}

TEST_F(Database, FilesOfOtherToolsAreUsedLocatedAndChanged) {
  std::string path = dir.file("trees.dbf");
  ASSERT_EQ(testkit::run({"/usr/bin/dbfcreate", path, "-s", "NAME", "10", "-n", "HEIGHT", "6", "1"}).status, 0);
  for (auto [name, height] : {std::pair{"OAK", "20.5"}, {"ASH", "9"}, {"OAK", "3"}})
    ASSERT_EQ(testkit::run({"/usr/bin/dbfadd", path, name, height}).status, 0);
  EXPECT_EQ(cmd("USE trees.dbf"), "");
  EXPECT_EQ(cmd("LOCATE NAME = 'OAK'"), "");
  EXPECT_EQ(found(), ".T.");
  EXPECT_EQ(cmd("STORE HEIGHT TO @H"), "");
  EXPECT_EQ(var("@H"), "20.5");
  EXPECT_EQ(cmd("NEXT"), "");
  EXPECT_EQ(found(), ".T.");
  EXPECT_EQ(cmd("REPLACE HEIGHT WITH 4.25"), "");
  EXPECT_EQ(cmd("NEXT"), "");
  EXPECT_EQ(found(), ".F.");
  // No current record now: every record command says so.
  for (const char *c : {"NEXT", "DELETE", "REPLACE NAME WITH 'X'", "STORE NAME TO @N", "FROB"})
    EXPECT_NE(cmd(c).find("no current database record"), std::string::npos) << c;
  EXPECT_EQ(cmd("LOCATE NAME = 'ASH'"), "");
  EXPECT_EQ(cmd("DELETE"), "");
  EXPECT_EQ(cmd("CLOSE"), "");
  std::string rows = dbfread(path);
  EXPECT_NE(rows.find("'OAK'|20.5"), std::string::npos) << rows;
  EXPECT_NE(rows.find("'OAK'|4.2"), std::string::npos) << rows;   // cut to one decimal, not rounded
  EXPECT_EQ(rows.find("ASH"), std::string::npos) << rows;
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
}

TEST_F(Database, CommandEdgeCases) {
  // A field name of 11 characters: reported, and no file is left.
  testkit::write_file(dir.file("bad.fmt"), "DBASE\nELEVENCHARS,C,5,0\n");
  EXPECT_NE(cmd("CREATE bad.dbf FROM bad.fmt").find("Invalid field"), std::string::npos);
  EXPECT_FALSE(testkit::file_exists(dir.file("bad.dbf")));
  EXPECT_EQ(meta_v & META_STOP, META_STOP);
  meta_v = 0;
  testkit::write_file(dir.file("nodb.fmt"), "FOXPRO\nA,C,5,0\n");
  EXPECT_NE(cmd("CREATE x.dbf FROM nodb.fmt").find("does not begin with DBASE"), std::string::npos);
  meta_v = 0;
  EXPECT_NE(cmd("ADD").find("No database is in use"), std::string::npos);

  people();
  EXPECT_EQ(cmd("USE people.dbf"), "");
  cmd("ADD");
  struct {
    const char *value;
    const char *stored;   // the PAY field's 8 bytes, or null when refused
  } numbers[] = {{"-12.5", "  -12.50"}, {"0.05", "    0.05"}, {"2.349", "    2.34"}, {"'-7.1'", "   -7.10"},
                 {"99999.99", "99999.99"}, {"123456.7", nullptr}, {"'abc'", nullptr}};
  for (const auto &n : numbers) {
    std::string out = cmd(std::string("REPLACE PAY WITH ") + n.value);
    cmd("STORE PAY TO @P");
    if (n.stored) {
      EXPECT_EQ(out, "") << n.value;
      EXPECT_EQ(var("@P"), std::string(n.stored).substr(std::string(n.stored).find_first_not_of(' ')))
          << n.value;
    } else if (std::string(n.value) == "'abc'") {
      // A character value is taken literally, not validated.
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find("does not fit"), std::string::npos) << n.value << out;
    }
  }
  EXPECT_NE(cmd("REPLACE NAME WITH 'MUCH TOO LONG'").find("does not fit"), std::string::npos);
  EXPECT_NE(cmd("REPLACE NAME WITH 5").find("Wrong type"), std::string::npos);
  cmd("REPLACE NAME WITH 'AB'");
  cmd("STORE NAME TO @N");
  EXPECT_EQ(var("@N"), "AB");
  cmd("STORE OK TO @L");
  EXPECT_EQ(var("@L"), ".F.");
  EXPECT_NE(cmd("LOCATE AGE + 1").find("logical"), std::string::npos);

  // The same name again selects its area; the eleventh file finds none free.
  for (int i = 1; i < DB_AREAS; ++i) {
    std::string name = 't' + std::to_string(i) + ".dbf";
    ASSERT_EQ(cmd("CREATE " + name + " FROM people.fmt"), "");
    ASSERT_EQ(cmd("USE " + name), "");
  }
  EXPECT_EQ(cmd("USE PEOPLE.DBF"), "");
  EXPECT_EQ(dbase.current, 0);
  ASSERT_EQ(cmd("CREATE t10.dbf FROM people.fmt"), "");
  EXPECT_NE(cmd("USE t10.dbf").find("No database work area is free"), std::string::npos);
  EXPECT_EQ(meta_v & META_STOP, META_STOP);
  EXPECT_EQ(dbase.current, 0);
}

TEST_F(Database, HeadersEndOfFileByteAndDeletion) {
  people();
  std::string path = dir.file("people.dbf");
  cmd("USE people.dbf");
  cmd("ADD");
  cmd("REPLACE NAME WITH 'ONE'");
  cmd("ADD");
  cmd("REPLACE NAME WITH 'TWO'");
  cmd("CLOSE");
  // ADD and CLOSE leave the end byte 0x1A; the next ADD overwrites it with
  // its record and ends the file with a new one. The count in the header
  // grows only at CLOSE.
  auto size = file("people.dbf").size();
  EXPECT_EQ(file("people.dbf").back(), '\x1a');
  cmd("USE people.dbf");
  cmd("ADD");
  EXPECT_EQ(file("people.dbf").size(), size + 23);
  EXPECT_EQ(file("people.dbf").back(), '\x1a');
  EXPECT_EQ(static_cast<unsigned char>(file("people.dbf")[4]), 2u);
  cmd("REPLACE NAME WITH 'THREE'");
  cmd("LOCATE NAME = 'TWO'");
  cmd("DELETE");
  cmd("CLOSE");
  std::string bytes = file("people.dbf");
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 2u);
  EXPECT_EQ(dbfread(path), "NAME:C10.0,AGE:N3.0,PAY:N8.2,OK:L1.0\n'ONE'|0|0.0|False\n'THREE'|0|0.0|False\n");

  // The header length stored big-endian reads as well.
  std::swap(bytes[8], bytes[9]);
  testkit::write_file(path, bytes);
  EXPECT_EQ(cmd("USE people.dbf"), "");
  cmd("LOCATE NAME = 'THREE'");
  EXPECT_EQ(found(), ".T.");
  cmd("CLOSE");
  // Not a database at all: refused with the header's dump.
  testkit::write_file(dir.file("junk.dbf"), std::string(64, 'j'));
  EXPECT_NE(cmd("USE junk.dbf").find("Header Len"), std::string::npos);
  EXPECT_EQ(dbase.in_use, 0);
  meta_v = 0;
  cmd("EXIST junk.dbf");
  EXPECT_EQ(found(), ".T.");
  cmd("EXIST nothere.dbf");
  EXPECT_EQ(found(), ".F.");
}

// Writes that fail at a chosen moment.
int writes_left = 0;
ssize_t failing_write(int fd, const void *data, size_t length) {
  if (writes_left-- <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, length);
}

TEST_F(Database, FailedWritesLeaveTheFileAsItWas) {
  people();
  cmd("USE people.dbf");
  cmd("ADD");
  cmd("REPLACE NAME WITH 'KEEP'");
  cmd("CLOSE");
  const std::string before = file("people.dbf");

  RUNdb_set_writer(failing_write);
  writes_left = 0;
  cmd("USE people.dbf");
  testing::internal::CaptureStderr();
  cmd("ADD");
  cmd("REPLACE NAME WITH 'LOST'");
  cmd("LOCATE NAME = 'KEEP'");   // writes the record back: that fails too
  cmd("DELETE");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("DBadd"), std::string::npos) << err;
  EXPECT_EQ(file("people.dbf"), before);
  // CLOSE cannot write its compacted copy: the old file stays whole.
  cmd("CLOSE");
  EXPECT_EQ(file("people.dbf").substr(32), before.substr(32));
  RUNdb_set_writer(nullptr);

  // A CREATE that fails keeps the file it would have replaced.
  RUNdb_set_writer(failing_write);
  writes_left = 0;
  EXPECT_NE(cmd("CREATE people.dbf FROM people.fmt"), "");
  RUNdb_set_writer(nullptr);
  EXPECT_EQ(file("people.dbf").substr(32), before.substr(32));
  int leftovers = 0;
  DIR *d = opendir(dir.path().c_str());
  while (dirent *e = readdir(d)) leftovers += std::string(e->d_name).rfind("CVU", 0) == 0;
  closedir(d);
  EXPECT_EQ(leftovers, 0);
}

}  // namespace
