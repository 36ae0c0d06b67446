// The database icon on dBASE III files: files it creates read back by
// shapelib's dbfdump and by python's dbfread, files those tools make used by
// flows, the command rules and their reports, and writes that fail leaving
// the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/var.h"
#include "core/walk.h"
#include "icons/database.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/runkit.h"
#include "tests/support/savekill.h"
#include "tests/support/testkit.h"

namespace {

using flowkit::text;

// Texts and numbers in one text, appended in turn: g++ 12 at -O3 takes
// "k" + std::to_string(n), once inlined, for an overlapping copy and warns
// (-Wrestrict).
template <class... Parts> std::string cat(const Parts &...parts) {
  std::string s;
  auto put = [&s](const auto &p) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(p)>>) s += std::to_string(p);
    else s += p;
  };
  (put(parts), ...);
  return s;
}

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
  // grows with the record, so that a reader that trusts the count sees it
  // even when the program is killed before CLOSE.
  auto size = file("people.dbf").size();
  EXPECT_EQ(file("people.dbf").back(), '\x1a');
  cmd("USE people.dbf");
  cmd("ADD");
  EXPECT_EQ(file("people.dbf").size(), size + 23);
  EXPECT_EQ(file("people.dbf").back(), '\x1a');
  EXPECT_EQ(static_cast<unsigned char>(file("people.dbf")[4]), 3u);
  cmd("REPLACE NAME WITH 'THREE'");
  cmd("LOCATE NAME = 'TWO'");
  cmd("DELETE");
  cmd("CLOSE");
  std::string bytes = file("people.dbf");
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 2u);
  EXPECT_EQ(dbfread(path), "NAME:C10.0,AGE:N3.0,PAY:N8.2,OK:L1.0\n'ONE'|0|0.0|False\n'THREE'|0|0.0|False\n");

  // A header stored big-endian (count, header length and record length)
  // reads as well, with nothing to repair.
  std::reverse(bytes.begin() + 4, bytes.begin() + 8);
  std::swap(bytes[8], bytes[9]);
  std::swap(bytes[10], bytes[11]);
  testkit::write_file(path, bytes);
  EXPECT_EQ(cmd("USE people.dbf"), "");
  cmd("LOCATE NAME = 'THREE'");
  EXPECT_EQ(found(), ".T.");
  cmd("CLOSE");
  // Only its header length big-endian: read as well, and the count and the
  // record length, which are then in the wrong order, told as repaired.
  std::reverse(bytes.begin() + 4, bytes.begin() + 8);
  std::swap(bytes[10], bytes[11]);
  testkit::write_file(path, bytes);
  EXPECT_NE(cmd("USE people.dbf").find("Record count 33554432, records in the file 2"), std::string::npos);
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

// ---------------------------------------------------------------------------
// Headers whose record count is wrong: the count is taken from what the file
// holds, the user is told, and no operation that deletes nothing loses a
// record; what is written back reads in other tools with the count right.

// The base file: made by shapelib, three records and the end byte.
const char *const kBase[] = {"R1:1", "R2:2", "R3:3"};

std::string make_base(const std::string &path) {
  EXPECT_EQ(testkit::run({"/usr/bin/dbfcreate", path, "-s", "NAME", "10", "-n", "QTY", "5", "0"}).status, 0);
  for (const char *r : kBase) {
    std::string s = r;
    EXPECT_EQ(testkit::run({"/usr/bin/dbfadd", path, s.substr(0, s.find(':')), s.substr(s.find(':') + 1)}).status, 0);
  }
  return testkit::read_file(path);
}

unsigned u16_at(const std::string &b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32_at(const std::string &b, std::size_t at) {
  return u16_at(b, at) | static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16;
}
void put_u32(std::string &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// What the header says against what the file holds; "" when they agree and
// the file ends after its last record (with or without the end byte).
std::string count_mismatch(const std::string &b) {
  if (b.size() < 32) return "shorter than a header";
  unsigned h = u16_at(b, 8), r = u16_at(b, 10);
  if (r == 0 || h > b.size()) return "header length or record length unusable";
  std::size_t held = (b.size() - h) / r, tail = (b.size() - h) % r;
  std::string out;
  if (u32_at(b, 4) != held)
    out += cat("count ", u32_at(b, 4), ", records ", held, "; ");
  if (tail > 1 || (tail == 1 && b.back() != '\x1a')) out += std::to_string(tail) + " bytes after the records";
  return out;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The records as dbfread sees them (it reads up to the end byte, whatever
// the count says), file by file: NAME:QTY each, one line a file. One run of
// python for them all.
std::vector<std::string> dbfread_rows(const std::vector<std::string> &paths) {
  std::vector<std::string> argv = {
      "/usr/bin/python3", "-c",
      "import sys, dbfread\n"
      "for p in sys.argv[1:]:\n"
      "  try:\n"
      "    print(''.join('%s:%s ' % (r['NAME'], r['QTY']) for r in dbfread.DBF(p, char_decode_errors='replace')))\n"
      "  except Exception as e:\n"
      "    print('unreadable: %r' % e)\n"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  testkit::RunResult r = testkit::run(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines_of(r.out);
  out.resize(paths.size());
  return out;
}

// The records as dbfdump sees them (it reads as many as the count says).
std::vector<std::string> dbfdump_rows(const std::string &path) {
  std::vector<std::string> out;
  for (const std::string &line : lines_of(dbfdump(path))) {
    char name[64] = "", n[64] = "";
    if (std::sscanf(line.c_str(), "%63s %63s", name, n) == 2) out.push_back(std::string(name) + ":" + n);
  }
  if (!out.empty()) out.erase(out.begin());   // the field names
  return out;
}

struct Damage {
  const char *name;
  void (*apply)(std::string &bytes);
  bool cut;   // the last record is cut short: it is not a record any more
};

const Damage kDamages[] = {
    {"count consistent", [](std::string &) {}, false},
    {"count too large", [](std::string &b) { put_u32(b, 4, 5); }, false},
    {"count too small", [](std::string &b) { put_u32(b, 4, 1); }, false},
    {"count 0xFFFFFFFF", [](std::string &b) { put_u32(b, 4, 0xffffffffu); }, false},
    {"count byte-reversed", [](std::string &b) { put_u32(b, 4, 0x03000000u); }, false},
    {"count zero with records", [](std::string &b) { put_u32(b, 4, 0); }, false},
    {"file cut mid-record", [](std::string &b) { b.resize(b.size() - 9); }, true},
};

struct Operation {
  const char *name;
  std::vector<std::string> commands;   // "END" ends the run: every area closed
  std::vector<std::string> (*expect)(std::vector<std::string> records);
};

std::vector<std::string> with(std::vector<std::string> v, const std::string &add) {
  v.push_back(add);
  return v;
}
std::vector<std::string> without(std::vector<std::string> v, const std::string &gone) {
  v.erase(std::remove(v.begin(), v.end(), gone), v.end());
  return v;
}

const Operation kOperations[] = {
    {"USE and CLOSE", {"USE t.dbf", "CLOSE"}, [](std::vector<std::string> v) { return v; }},
    {"ADD", {"USE t.dbf", "ADD", "REPLACE NAME WITH 'NEW'", "REPLACE QTY WITH 9", "CLOSE"},
     [](std::vector<std::string> v) { return with(v, "NEW:9"); }},
    {"REPLACE", {"USE t.dbf", "LOCATE NAME = 'R2'", "REPLACE QTY WITH 42", "CLOSE"},
     [](std::vector<std::string> v) {
       std::replace(v.begin(), v.end(), std::string("R2:2"), std::string("R2:42"));
       return v;
     }},
    {"DELETE and pack", {"USE t.dbf", "LOCATE NAME = 'R1'", "DELETE", "CLOSE"},
     [](std::vector<std::string> v) { return without(v, "R1:1"); }},
    {"ADD, then a rewrite in the same run",
     {"USE t.dbf", "ADD", "REPLACE NAME WITH 'NEW'", "CLOSE", "USE t.dbf", "LOCATE NAME = 'R2'", "DELETE", "CLOSE"},
     [](std::vector<std::string> v) { return without(with(v, "NEW:0"), "R2:2"); }},
    {"ADD, closed by the end of the run", {"USE t.dbf", "ADD", "REPLACE NAME WITH 'NEW'", "END"},
     [](std::vector<std::string> v) { return with(v, "NEW:0"); }},
};

std::string join(const std::vector<std::string> &v) {
  std::string out;
  for (const std::string &s : v) out += s + " ";
  return out;
}

// Seven fields make a header of 257 bytes, 0x0101, whose length reads the
// same in both byte orders. The count stays in the standard order through
// USE, ADD and CLOSE, so that readers that trust it (dbfdump) list the
// records; a count that only the other order fits (as an earlier build
// wrote such files) is read in that order and mended to the standard one.
TEST_F(Database, SevenFieldHeadersKeepTheirCountInTheStandardOrder) {
  testkit::write_file(dir.file("seven.fmt"),
                      "dbase III format\nA,C,3,0\nB,C,3,0\nC,C,3,0\nD,C,3,0\nE,C,3,0\nF,C,3,0\nG,C,3,0");
  ASSERT_EQ(cmd("CREATE seven.dbf FROM seven.fmt"), "");
  const std::string path = dir.file("seven.dbf");
  ASSERT_EQ(file("seven.dbf").substr(8, 2), std::string("\x01\x01", 2));
  for (const char *name : {"'r1'", "'r2'", "'r3'"}) {
    EXPECT_EQ(cmd("USE seven.dbf"), "") << name;   // nothing to repair in a file of our own
    EXPECT_EQ(cmd("ADD"), "");
    EXPECT_EQ(cmd(std::string("REPLACE A WITH ") + name), "");
    EXPECT_EQ(cmd("REPLACE G WITH 'g'"), "");
    EXPECT_EQ(cmd("CLOSE"), "");
  }
  std::string bytes = file("seven.dbf");
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(dbfdump_rows(path).size(), 3u) << dbfdump(path);

  std::reverse(bytes.begin() + 4, bytes.begin() + 8);
  testkit::write_file(path, bytes);
  EXPECT_NE(cmd("USE seven.dbf").find("Record count 50331648, records in the file 3"), std::string::npos);
  EXPECT_EQ(cmd("LOCATE A = 'r3'"), "");
  EXPECT_EQ(found(), ".T.");
  EXPECT_EQ(cmd("CLOSE"), "");
  EXPECT_EQ(file("seven.dbf").substr(4, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(dbfdump_rows(path).size(), 3u) << dbfdump(path);
}

TEST_F(Database, DamagedRecordCountsLoseNoRecord) {
  const std::string path = dir.file("t.dbf");
  const std::string base = make_base(path);
  ASSERT_EQ(count_mismatch(base), "");
  // Each case's file as the operation left it, for dbfread at the end.
  std::vector<std::string> kept, expected_rows, names;
  for (const Damage &d : kDamages) {
    for (const Operation &op : kOperations) {
      const std::string name = std::string(d.name) + " x " + op.name;
      SCOPED_TRACE(name);
      std::string bytes = base;
      d.apply(bytes);
      testkit::write_file(path, bytes);
      std::vector<std::string> records(std::begin(kBase), std::end(kBase) - (d.cut ? 1 : 0));
      const std::vector<std::string> expected = op.expect(records);

      // The first USE tells of a repair exactly when the header needed one;
      // nothing else says anything.
      bool first = true;
      for (const std::string &c : op.commands) {
        testing::internal::CaptureStdout();
        if (c == "END") RUNclose_data_bases();
        else RUNdatabase_proc(0, icons.make(4, {text(c)}));
        std::string out = testing::internal::GetCapturedStdout();
        if (first && &d != &kDamages[0]) {
          EXPECT_NE(out.find("header of the database file was repaired"), std::string::npos) << c << ": " << out;
          EXPECT_NE(out.find("t.dbf"), std::string::npos) << out;
        } else {
          EXPECT_EQ(out, "") << c;
        }
        first = false;
      }
      EXPECT_EQ(meta_v, 0);
      meta_v = 0;

      const std::string after = file("t.dbf");
      const std::string mismatch = count_mismatch(after);
      EXPECT_EQ(mismatch, "");
      EXPECT_EQ(u32_at(after, 4), expected.size());
      kept.push_back(dir.file(cat("case", kept.size(), ".dbf").c_str()));
      testkit::write_file(kept.back(), after);
      expected_rows.push_back(join(expected));
      names.push_back(name);
      // dbfdump reads as many records as the count says, however many.
      if (mismatch.empty()) {
        EXPECT_EQ(join(dbfdump_rows(path)), join(expected));
      } else {
        ADD_FAILURE() << "dbfdump not run on a file whose count is wrong";
      }

      // Our own reader: no repair needed any more, and every record there.
      std::vector<std::string> ours;
      EXPECT_EQ(cmd("USE t.dbf"), "");
      cmd("LOCATE .T.");
      for (int guard = 0; found() == ".T." && guard < 20; ++guard) {
        cmd("STORE NAME TO @A");
        cmd("STORE QTY TO @B");
        ours.push_back(var("@A") + ":" + var("@B"));
        cmd("NEXT");
      }
      cmd("CLOSE");
      EXPECT_EQ(join(ours), join(expected));
      EXPECT_EQ(file("t.dbf").substr(4), after.substr(4)) << "reading it changed more than the date";
    }
  }
  const std::vector<std::string> rows = dbfread_rows(kept);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(rows[i], expected_rows[i]) << names[i] << " in dbfread";
}

// Writes that fail part-way (some bytes of one write in the file, then an
// error) at every point of ADD and CLOSE over a damaged header: the records
// that were in the file are all still there, and a later run writes the
// file back with the count right.
int writes_before_failure = 0;
bool failed_once = false;
ssize_t part_way_write(int fd, const void *data, size_t length) {
  if (writes_before_failure-- > 0) return ::write(fd, data, length);
  failed_once = true;
  if (length > 1) {
    ssize_t n = ::write(fd, data, length / 2);
    if (n < 0) return n;
  }
  errno = EIO;
  return -1;
}

TEST_F(Database, WritesFailingPartWayLoseNoRecord) {
  const std::string path = dir.file("t.dbf");
  const std::string sound = make_base(path);
  std::string damaged = sound;
  put_u32(damaged, 4, 0xffffffffu);
  const std::vector<std::string> all(std::begin(kBase), std::end(kBase));
  // Each attempt's file and what our reader saw in it, for dbfread at the end.
  std::vector<std::string> kept, seen_rows, names;
  std::string name;
  // ADD and CLOSE with the k-th write failing part-way; whether no write
  // failed (k was past the last one).
  auto attempt = [&](const std::string &start, int k) {
    testkit::write_file(path, start);
    cmd("USE t.dbf");
    writes_before_failure = k;
    failed_once = false;
    RUNdb_set_writer(part_way_write);
    testing::internal::CaptureStderr();
    cmd("ADD");
    cmd("REPLACE NAME WITH 'NEW'");
    cmd("CLOSE");
    testing::internal::GetCapturedStderr();
    RUNdb_set_writer(nullptr);
    const bool done = !failed_once;

    // Read back (the header mended again where the failure spoilt its
    // count) and closed with every write working.
    std::vector<std::string> ours;
    cmd("USE t.dbf");
    cmd("LOCATE .T.");
    for (int guard = 0; found() == ".T." && guard < 20; ++guard) {
      cmd("STORE NAME TO @A");
      cmd("STORE QTY TO @B");
      ours.push_back(var("@A") + ":" + var("@B"));
      cmd("NEXT");
    }
    cmd("CLOSE");
    const std::string seen = join(ours);
    EXPECT_TRUE(seen == join(all) || seen == join(with(all, "NEW:0")) || seen == join(with(all, ":0"))) << seen;
    if (done) {
      EXPECT_EQ(seen, join(with(all, "NEW:0")));
    }
    EXPECT_EQ(count_mismatch(file("t.dbf")), "");
    kept.push_back(dir.file(cat("case", kept.size(), ".dbf").c_str()));
    testkit::write_file(kept.back(), file("t.dbf"));
    seen_rows.push_back(seen);
    names.push_back(name);
    int leftovers = 0;
    DIR *dd = opendir(dir.path().c_str());
    while (dirent *e = readdir(dd)) leftovers += std::string(e->d_name).rfind("CVU", 0) == 0;
    closedir(dd);
    EXPECT_EQ(leftovers, 0);
    return done;
  };
  // A sound header gets its count in place; a mended one is written whole.
  for (const std::string *start : {&sound, static_cast<const std::string *>(&damaged)}) {
    for (int k = 0;; ++k) {
      name = (start == &sound ? "sound header, failing write " : "damaged header, failing write ") + std::to_string(k);
      SCOPED_TRACE(name);
      ASSERT_LT(k, 40) << "the writes never ran out";
      if (attempt(*start, k)) break;
    }
  }
  const std::vector<std::string> rows = dbfread_rows(kept);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(rows[i], seen_rows[i]) << names[i] << " in dbfread";
}

}  // namespace

// ---------------------------------------------------------------------------
// Kills and failed writes: whatever moment a program is killed at, and
// whatever write fails, every record whose write was completed is seen by
// every reader, none sees a record that was never made, and no stored record
// changes through a failure.

namespace kills {

using Rows = std::vector<std::string>;   // NAME:QTY of each live record, in order

// Whether the records a reader sees are those of the file before a command
// or after it: as many as either has, each field as in one of them (a
// record being written back when the kill came may show one field of each).
bool between(const Rows &seen, const Rows &before, const Rows &after) {
  if (seen.size() != before.size() && seen.size() != after.size()) return false;
  auto field = [](const std::string &row, int which) {
    std::size_t colon = row.find(':');
    return which == 0 ? row.substr(0, colon) : row.substr(colon + 1);
  };
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (int f = 0; f < 2; ++f) {
      bool ok = (i < before.size() && field(seen[i], f) == field(before[i], f)) ||
                (i < after.size() && field(seen[i], f) == field(after[i], f));
      if (!ok) return false;
    }
  return true;
}

// dbfdump's live records (it marks deleted ones, and shows a blank text as
// "(NULL)").
Rows dbfdump_live(const std::string &path) {
  Rows out;
  bool first = true;
  for (const std::string &line : lines_of(dbfdump(path))) {
    if (std::exchange(first, false) || line.find("(DELETED)") != std::string::npos) continue;
    char name[64] = "", n[64] = "";
    if (std::sscanf(line.c_str(), "%63s %63s", name, n) != 2) continue;
    out.push_back((std::string(name) == "(NULL)" ? "" : std::string(name)) + ":" + n);
  }
  return out;
}

// Runs one command, what it prints not captured (a child process's own
// output, or one capture around many commands).
void run(flowkit::Icons &icons, const std::string &command) {
  meta_v = 0;
  RUNdatabase_proc(0, icons.make(4, {text(command)}));
}

}  // namespace kills

// Our own records of a copy of the file (USE mends the copy, not the file
// other readers see), the copy left closed for them beside it.
kills::Rows our_rows(Database &t, const std::string &from, const std::string &copy) {
  testkit::write_file(t.dir.file(copy), t.file(from.c_str()));
  kills::Rows rows;
  // What USE reports of its mends is not looked at here.
  testing::internal::CaptureStdout();
  kills::run(t.icons, "USE " + copy);
  kills::run(t.icons, "LOCATE .T.");
  for (int guard = 0; found() == ".T." && guard < 100000; ++guard) {
    kills::run(t.icons, "STORE NAME TO @A");
    kills::run(t.icons, "STORE QTY TO @B");
    rows.push_back(var("@A") + ":" + var("@B"));
    kills::run(t.icons, "NEXT");
  }
  kills::run(t.icons, "CLOSE");
  testing::internal::GetCapturedStdout();
  return rows;
}

// A writer that kills the process at its n-th write: before the write, or
// after half of it, as a kill between two pages of one write leaves it.
int kill_at = 0;
bool kill_half = false;
ssize_t killing_write(int fd, const void *data, size_t length) {
  if (kill_at-- == 0) {
    if (kill_half && length > 1 && ::write(fd, data, length / 2) < 0) _exit(3);
    raise(SIGKILL);
  }
  return ::write(fd, data, length);
}

TEST_F(Database, KillAtEveryWriteLeavesNoGhostAndLosesNoRecord) {
  const std::string base = make_base(dir.file("t.dbf"));
  // Every command that writes: ADD (after a changed record), LOCATE and
  // DELETE writing back, DELETE, CLOSE writing back and rewriting.
  const std::vector<std::string> session = {
      "USE t.dbf", "ADD", "REPLACE NAME WITH 'A1'", "REPLACE QTY WITH 1", "ADD", "REPLACE NAME WITH 'A2'",
      "REPLACE QTY WITH 2", "LOCATE NAME = 'R2'", "REPLACE QTY WITH 22", "DELETE", "REPLACE QTY WITH 33",
      "ADD", "REPLACE NAME WITH 'A3'", "CLOSE"};
  // The records in the file after each command of a run without a kill
  // (the first before any).
  std::vector<kills::Rows> states;
  testkit::write_file(dir.file("t.dbf"), base);
  states.push_back(our_rows(*this, "t.dbf", "state.dbf"));
  for (const std::string &c : session) {
    cmd(c);
    states.push_back(our_rows(*this, "t.dbf", "state.dbf"));
  }
  ASSERT_EQ(join(states.back()), "R1:1 R3:33 A1:1 A2:2 A3:0 ");

  std::vector<std::string> files;
  std::vector<kills::Rows> ours;
  std::vector<std::string> names;
  for (bool half : {false, true}) {
    for (int k = 0;; ++k) {
      const std::string name = std::string(half ? "killed half-way through write " : "killed before write ") +
                               std::to_string(k);
      SCOPED_TRACE(name);
      ASSERT_LT(k, 60) << "the writes never ran out";
      testkit::write_file(dir.file("t.dbf"), base);
      testkit::RunResult r = testkit::run_in_child([&] {
        kill_at = k;
        kill_half = half;
        RUNdb_set_writer(killing_write);
        for (std::size_t i = 0; i < session.size(); ++i) {
          kills::run(icons, session[i]);
          std::printf("done %zu\n", i);
          std::fflush(stdout);
        }
        return 0;
      });
      if (r.status == 0) break;
      ASSERT_EQ(r.status, 128 + SIGKILL) << r.out << r.err;
      // The command the kill came in, and the file before and after it.
      const std::size_t killed = static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
      ASSERT_LT(killed, session.size());
      const kills::Rows &before = states[killed], &after = states[killed + 1];

      files.push_back(dir.file(cat("k", files.size(), ".dbf")));
      testkit::write_file(files.back(), file("t.dbf"));
      ours.push_back(our_rows(*this, "t.dbf", cat("k", files.size(), ".dbf")));
      files.push_back(dir.file(cat("k", files.size(), ".dbf")));   // our copy, closed
      ours.push_back(ours.back());
      names.push_back(name + " (" + session[killed] + ")");
      names.push_back(names.back() + ", closed by us");
      EXPECT_TRUE(kills::between(ours.back(), before, after))
          << session[killed] << ": " << join(ours.back()) << "| before " << join(before) << "| after " << join(after);
      // dbfdump trusts the count: it may lag the last record by one (the
      // kill came between the record and the count), never more.
      const kills::Rows dumped = kills::dbfdump_live(files[files.size() - 2]);
      kills::Rows short_one = ours.back();
      if (!short_one.empty()) short_one.pop_back();
      EXPECT_TRUE(dumped == ours.back() || dumped == short_one) << join(dumped) << "| ours " << join(ours.back());
      EXPECT_EQ(join(kills::dbfdump_live(files.back())), join(ours.back()));
      EXPECT_EQ(count_mismatch(testkit::read_file(files.back())), "");
    }
  }
  // dbfread, which reads up to the end byte, sees what we see, before our
  // USE mended anything and after.
  const std::vector<std::string> rows = dbfread_rows(files);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(rows[i], join(ours[i])) << names[i];
}

TEST_F(Database, RandomKillsDuringAddsLoseNoRecord) {
  make_base(dir.file("t.dbf"));
  kills::Rows model(std::begin(kBase), std::end(kBase));
  std::mt19937 random(51);
  std::vector<std::string> files;
  std::vector<kills::Rows> ours;
  const int runs = savekill::rounds(40);
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(cat("kill ", run));
    // The child adds records until it is killed, telling after each ADD
    // how many it made; their values reach the file at the next ADD.
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(progress[0]);
      int fd = open("/dev/null", O_WRONLY);
      dup2(fd, 1);
      kills::run(icons, "USE t.dbf");
      for (std::uint32_t i = 1;; ++i) {
        kills::run(icons, "ADD");
        if (::write(progress[1], &i, sizeof i) != sizeof i) _exit(2);
        const std::string name = cat("K", run, "_", i);
        kills::run(icons, "REPLACE NAME WITH '" + name + "'");
        kills::run(icons, cat("REPLACE QTY WITH ", i));
      }
    }
    close(progress[1]);
    // Killed at a moment after some records, somewhere in the next one.
    const std::uint32_t target = std::uniform_int_distribution<std::uint32_t>(1, 25)(random);
    std::uint32_t made = 0, n;
    while (made < target && ::read(progress[0], &n, sizeof n) == sizeof n) made = n;
    for (volatile unsigned spin = std::uniform_int_distribution<unsigned>(0, 200000)(random); spin > 0;) spin = spin - 1;
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    while (::read(progress[0], &n, sizeof n) == sizeof n) made = n;
    close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

    // Every record made and written back is there with its values; the last
    // one made may not have its values yet, and the one after it may be
    // there blank.
    files.push_back(dir.file(cat("r", files.size(), ".dbf")));
    testkit::write_file(files.back(), file("t.dbf"));
    const kills::Rows seen = our_rows(*this, "t.dbf", "view.dbf");
    ours.push_back(seen);
    kills::Rows done = model;
    for (std::uint32_t i = 1; i < made; ++i) done.push_back(cat("K", run, "_", i, ":", i));
    kills::Rows last = done, blank_last = done;
    if (made > 0) {
      last.push_back(cat("K", run, "_", made, ":", made));
      blank_last.push_back(":0");
    }
    kills::Rows one_more = blank_last;
    one_more.push_back(":0");
    kills::Rows one_more_valued = last;
    one_more_valued.push_back(":0");
    EXPECT_TRUE(kills::between(seen, blank_last, last) || kills::between(seen, one_more, one_more_valued))
        << made << " made; seen " << join(seen);
    // dbfdump: the same, or the last record missing when the kill came
    // between the record and the header's count.
    const kills::Rows dumped = kills::dbfdump_live(files.back());
    kills::Rows short_one = seen;
    if (!short_one.empty()) short_one.pop_back();
    EXPECT_TRUE(dumped == seen || dumped == short_one) << join(dumped) << "| ours " << join(seen);
    EXPECT_EQ(join(kills::dbfdump_live(dir.file("view.dbf"))), join(seen));
    EXPECT_EQ(count_mismatch(file("view.dbf")), "");
    files.push_back(dir.file(cat("r", files.size(), ".dbf")));
    testkit::write_file(files.back(), file("view.dbf"));
    ours.push_back(seen);
    model = seen;
  }
  EXPECT_GE(model.size(), static_cast<std::size_t>(runs) + std::size(kBase));
  // dbfread sees what we see in the file as the kill left it, and after our
  // USE and CLOSE.
  const std::vector<std::string> rows = dbfread_rows(files);
  std::size_t agree = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(rows[i], join(ours[i])) << files[i];
    agree += rows[i] == join(ours[i]);
  }
  std::fprintf(stderr, "%d kills: dbfread read %zu of %zu files as we do; the last holds %zu records\n", runs, agree,
               files.size(), model.size());
}

// Writes that fail for real: the file size limit (as a full disk, a write
// that fails part-way or at once) lies inside the record a command writes,
// or at the end of the file. Afterwards there is no current record, so
// that a REPLACE or DELETE meant for the record that could not be written
// lands nowhere, and every stored record is as it was.
struct FailedWrite {
  const char *name;
  std::vector<std::string> before;   // run with every write working
  off_t limit;                       // from here on no byte can be written
  const char *failing;
  bool told = false;                 // the user is told too, with the system's reason
};

// The file made by make_base: header 97 bytes, records of 16 (R1 at 97, R2
// at 113, R3 at 129), the end byte at 145.
const FailedWrite kFailedWrites[] = {
    {"ADD, not a byte more fits", {"USE t.dbf", "LOCATE NAME = 'R1'"}, 146, "ADD"},
    {"ADD, half a record fits", {"USE t.dbf", "LOCATE NAME = 'R1'"}, 146 + 8, "ADD"},
    {"a changed record written back by ADD", {"USE t.dbf", "LOCATE NAME = 'R3'", "REPLACE NAME WITH 'CHANGED'"},
     129 + 8, "ADD"},
    {"a changed record written back by LOCATE",
     {"USE t.dbf", "LOCATE NAME = 'R3'", "REPLACE NAME WITH 'CHANGED'"}, 129 + 8, "LOCATE .T."},
    {"a changed record written back by NEXT", {"USE t.dbf", "LOCATE .T.", "NEXT", "NEXT", "REPLACE QTY WITH 7"},
     129 + 3, "NEXT"},
    {"a changed record written back by CLOSE",
     {"USE t.dbf", "LOCATE NAME = 'R3'", "REPLACE NAME WITH 'CHANGED'"}, 129, "CLOSE"},
    {"DELETE", {"USE t.dbf", "LOCATE NAME = 'R3'"}, 129 + 8, "DELETE"},
    {"DELETE of a changed record", {"USE t.dbf", "LOCATE NAME = 'R3'", "REPLACE QTY WITH 7"}, 129, "DELETE"},
    {"CLOSE rewriting without a deleted record", {"USE t.dbf", "LOCATE NAME = 'R1'", "DELETE"}, 97 + 16, "CLOSE",
     true},
};

TEST_F(Database, FailedWritesLeaveNoCurrentRecordAndEveryRecordStored) {
  const std::string base = make_base(dir.file("t.dbf"));
  ASSERT_EQ(base.size(), 146u);
  for (const FailedWrite &row : kFailedWrites) {
    SCOPED_TRACE(row.name);
    testkit::write_file(dir.file("t.dbf"), base);
    const std::string before = dir.file("before.dbf");
    testkit::RunResult r = testkit::run_in_child([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      for (const std::string &c : row.before) kills::run(icons, c);
      testkit::write_file(before, file("t.dbf"));
      rlimit old{}, limit{};
      getrlimit(RLIMIT_FSIZE, &old);
      limit = old;
      limit.rlim_cur = static_cast<rlim_t>(row.limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      for (const char *c : {row.failing, "REPLACE NAME WITH 'NEWREC'", "DELETE"}) {
        std::printf("== %s\n", c);
        std::fflush(stdout);
        kills::run(icons, c);
      }
      std::fflush(stdout);
      setrlimit(RLIMIT_FSIZE, &old);
      kills::run(icons, "CLOSE");
      return 0;
    });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << "no write failed: " << r.err;
    // A record that cannot be written is told on standard error; a file
    // that cannot be rewritten is told to the user as well, once.
    const std::size_t told = r.out.find("NOWRITE-E-");
    if (row.told) {
      ASSERT_NE(told, std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("NOWRITE-", told + 1), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(std::string("t.dbf\n") + std::strerror(EFBIG), told), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(told, std::string::npos) << r.out;
    }
    // What REPLACE and DELETE said.
    const std::string closed = std::string(row.failing) == "CLOSE" ? "No database is in use" : "no current database record";
    for (const char *c : {"== REPLACE NAME WITH 'NEWREC'\n", "== DELETE\n"}) {
      std::size_t at = r.out.rfind(c);
      ASSERT_NE(at, std::string::npos) << r.out;
      std::size_t end = r.out.find("== ", at + 3);
      EXPECT_NE(r.out.substr(at, end == std::string::npos ? std::string::npos : end - at).find(closed),
                std::string::npos)
          << r.out;
    }
    const std::string after = file("t.dbf"), kept = testkit::read_file(before);
    EXPECT_EQ(after.substr(97), kept.substr(97)) << "a stored record changed";
    EXPECT_EQ(count_mismatch(after), "");
  }
}

// Files as a kill during ADD left them before ADD wrote its record whole: a
// record whose mark is the end byte it was writing over, in the middle of
// the file (later runs of an older version added records after it) or at
// its end. Within the count, where readers that trust the count list it,
// it is a record, blank, and kept; past the count and the end byte no
// reader lists anything, and USE drops it and says so. Afterwards every
// reader sees the same records, and new ones after them. Marks of other
// programs among the records are mended to what the readers that list
// them show: kept within the count.
struct CutAdd {
  const char *name;
  void (*apply)(std::string &bytes);   // the file of make_base: R1, R2, R3 at 97, 113, 129; the end byte
  const char *report;                  // what USE's repair report says of it
  const char *records;                 // what every reader sees after USE
};

const std::string kCutRecord = std::string(1, '\x1a') + std::string(10, ' ') + "    0";

const CutAdd kCutAdds[] = {
    {"cut in the middle", [](std::string &b) { b.insert(129, kCutRecord); },
     "17 bytes after the last whole record are dropped\nRecord 3: its mark 0x1A made blank (kept)",
     "R1:1 R2:2 :0 "},
    {"two marks of other programs in the middle",
     [](std::string &b) {
       b[113] = '\0';
       b[129] = 'X';
     },
     "2 records (the first record 2, mark 0x00): marks made blank (kept)", "R1:1 R2:2 R3:3 "},
    {"cut at the end", [](std::string &b) { b.insert(145, kCutRecord); },
     "17 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    {"cut at the end, and a record cut short after it", [](std::string &b) { b.insert(145, kCutRecord + "  "); },
     "19 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
};

TEST_F(Database, UseMendsWhatAnAddCutShortLeft) {
  const std::string base = make_base(dir.file("t.dbf"));
  std::vector<std::string> files, expected;
  for (const CutAdd &c : kCutAdds) {
    SCOPED_TRACE(c.name);
    std::string bytes = base;
    c.apply(bytes);
    testkit::write_file(dir.file("t.dbf"), bytes);
    const std::string out = cmd("USE t.dbf");
    EXPECT_NE(out.find("header of the database file was repaired"), std::string::npos) << out;
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    cmd("CLOSE");
    EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), c.records);
    EXPECT_EQ(cmd("USE t.dbf"), "") << "mended for good";
    cmd("ADD");
    cmd("REPLACE NAME WITH 'NEW'");
    cmd("CLOSE");
    const std::string all = std::string(c.records) + "NEW:0 ";
    EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), all);
    EXPECT_EQ(join(kills::dbfdump_live(dir.file("t.dbf"))), all);
    EXPECT_EQ(count_mismatch(file("t.dbf")), "");
    files.push_back(dir.file(cat("c", files.size(), ".dbf")));
    testkit::write_file(files.back(), file("t.dbf"));
    expected.push_back(all);
  }
  const std::vector<std::string> rows = dbfread_rows(files);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << kCutAdds[i].name;
}

// The records are the whole records that either common reader lists:
// dbfdump reads as many as the header's count says, dbfread reads up to the
// first mark that is the end byte, or to the end of the file. USE, LOCATE
// and ADD see that set, whatever the count says; CLOSE writes it back with
// a count and an end byte on which both readers agree, and USE reports the
// repair. Bytes after the end byte that neither reader lists are no
// records, whatever they look like, and neither is a record past the
// count that an ADD killed half-way left (marked deleted, cut short).
// The file of make_base: header 97 bytes, records of 16.
std::string record(char mark, const std::string &name, int qty) {
  char r[17];
  std::snprintf(r, sizeof r, "%c%-10s%5d", mark, name.c_str(), qty);
  return r;
}

struct ReaderCase {
  const char *name;
  unsigned count;         // the header's count
  std::string records;    // the bytes after the header
  const char *report;     // what USE's repair report says
  const char *listed;     // the records every reader lists afterwards
  unsigned deleted = 0;   // records the file keeps, marked deleted
};

const std::string kR1to3 = record(' ', "R1", 1) + record(' ', "R2", 2) + record(' ', "R3", 3);
const std::string kR4and5 = record(' ', "R4", 4) + record(' ', "R5", 5);

const ReaderCase kReaderCases[] = {
    // dbfread lists five, dbfdump three.
    {"count 3, five live records and no end byte", 3, kR1to3 + kR4and5, "Record count 3, records in the file 5",
     "R1:1 R2:2 R3:3 R4:4 R5:5 "},
    {"count 3, five records, the fifth deleted", 3, kR1to3 + record(' ', "R4", 4) + record('*', "R5", 5) + "\x1a",
     "Record count 3, records in the file 4\n17 bytes after the last whole record are dropped",
     "R1:1 R2:2 R3:3 R4:4 "},
    {"count 3, five records, the fifth deleted, no end byte", 3,
     kR1to3 + record(' ', "R4", 4) + record('*', "R5", 5),
     "Record count 3, records in the file 4\n16 bytes after the last whole record are dropped",
     "R1:1 R2:2 R3:3 R4:4 "},
    // dbfdump lists five, dbfread two.
    {"count 5, record 3's mark the end byte", 5,
     record(' ', "R1", 1) + record(' ', "R2", 2) + record('\x1a', "R3", 3) + kR4and5 + "\x1a",
     "Record 3: its mark 0x1A made blank (kept)", "R1:1 R2:2 R3:3 R4:4 R5:5 "},
    {"63 blanks after the end byte", 3, kR1to3 + "\x1a" + std::string(63, ' '),
     "64 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    {"511 zero bytes after the end byte", 3, kR1to3 + "\x1a" + std::string(511, '\0'),
     "512 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    {"a live record after the end byte", 3, kR1to3 + "\x1a R4            4\x1a",
     "18 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    {"a deleted record past the count, and an end byte", 3, kR1to3 + "*" + std::string(14, ' ') + "0\x1a",
     "17 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    {"half a record past the count", 3, kR1to3 + "*" + std::string(7, ' '),
     "8 bytes after the last whole record are dropped", "R1:1 R2:2 R3:3 "},
    // Past the count, a mark neither reader lists: deleted.
    {"count 3, record 4's mark another program's", 3, kR1to3 + record('X', "R4", 4) + record(' ', "R5", 5),
     "Record count 3, records in the file 5\nRecord 4: its mark 0x58 made * (deleted)", "R1:1 R2:2 R3:3 R5:5 ", 1},
};

TEST_F(Database, RecordsAreThoseEitherReaderLists) {
  std::string header = make_base(dir.file("t.dbf")).substr(0, 97);
  std::vector<std::string> files, expected;
  for (const ReaderCase &c : kReaderCases) {
    SCOPED_TRACE(c.name);
    put_u32(header, 4, c.count);
    testkit::write_file(dir.file("t.dbf"), header + c.records);
    const std::string out = cmd("USE t.dbf");
    EXPECT_NE(out.find("header of the database file was repaired"), std::string::npos) << out;
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    // A blank or zero QTY reads as 0: no record the file holds has it.
    EXPECT_EQ(cmd("LOCATE QTY = 0"), "");
    EXPECT_EQ(found(), ".F.");
    std::string seen;
    cmd("LOCATE .T.");
    for (int guard = 0; found() == ".T." && guard < 50; ++guard) {
      cmd("STORE NAME TO @A");
      cmd("STORE QTY TO @B");
      seen += var("@A") + ":" + var("@B") + " ";
      cmd("NEXT");
    }
    EXPECT_EQ(seen, c.listed);
    cmd("CLOSE");
    // Written back: both readers list the same records, the count says so.
    const std::string closed = file("t.dbf");
    EXPECT_EQ(count_mismatch(closed), "");
    EXPECT_EQ(closed.back(), '\x1a');
    EXPECT_EQ(join(kills::dbfdump_live(dir.file("t.dbf"))), c.listed);
    files.push_back(dir.file(cat("c", files.size(), ".dbf")));
    testkit::write_file(files.back(), closed);
    expected.push_back(c.listed);

    // ADD goes after them, and nothing else is left: no ghost, deleted or not.
    EXPECT_EQ(cmd("USE t.dbf"), "") << "mended for good";
    cmd("ADD");
    cmd("REPLACE NAME WITH 'NEW'");
    cmd("CLOSE");
    const std::string after = file("t.dbf");
    const std::size_t n =
        static_cast<std::size_t>(std::count(c.listed, c.listed + std::strlen(c.listed), ' ')) + c.deleted + 1;
    EXPECT_EQ(after.size(), 97u + n * 16 + 1);
    EXPECT_EQ(u32_at(after, 4), n);
    EXPECT_EQ(count_mismatch(after), "");
    const std::string all = std::string(c.listed) + "NEW:0 ";
    EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), all);
    EXPECT_EQ(join(kills::dbfdump_live(dir.file("t.dbf"))), all);
    files.push_back(dir.file(cat("c", files.size(), ".dbf")));
    testkit::write_file(files.back(), after);
    expected.push_back(all);
  }
  const std::vector<std::string> rows = dbfread_rows(files);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << kReaderCases[i / 2].name;
}

// USE mends such a file in place (what lies after the records, the marks,
// the count): killed before or half-way through any of its writes, it
// leaves a file whose records are the same, and a later USE and CLOSE make
// every reader list them.
TEST_F(Database, KillsDuringTheMendsOfUseLoseAndInventNoRecord) {
  std::string header = make_base(dir.file("t.dbf")).substr(0, 97);
  std::vector<std::string> files, expected;
  int kills = 0;
  // The first five files: a count, a tail and a count (with and without an
  // end byte), marks, a tail; the other tails are mended alike.
  for (const ReaderCase &c : std::vector<ReaderCase>(std::begin(kReaderCases), std::begin(kReaderCases) + 5)) {
    put_u32(header, 4, c.count);
    for (bool half : {false, true}) {
      for (int k = 0;; ++k) {
        SCOPED_TRACE(std::string(c.name) + (half ? ", killed half-way through write " : ", killed before write ") +
                     std::to_string(k));
        ASSERT_LT(k, 20) << "the writes never ran out";
        testkit::write_file(dir.file("t.dbf"), header + c.records);
        const testkit::RunResult r = testkit::run_in_child([&] {
          kill_at = k;
          kill_half = half;
          RUNdb_set_writer(killing_write);
          kills::run(icons, "USE t.dbf");
          kills::run(icons, "CLOSE");
          return 0;
        });
        if (r.status == 0) break;
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.out << r.err;
        ++kills;
        EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), c.listed);
        EXPECT_EQ(join(kills::dbfdump_live(dir.file("seen.dbf"))), c.listed);
        EXPECT_EQ(count_mismatch(file("seen.dbf")), "");
        files.push_back(dir.file(cat("k", files.size(), ".dbf")));
        testkit::write_file(files.back(), file("seen.dbf"));
        expected.push_back(c.listed);
      }
    }
  }
  EXPECT_GT(kills, 5);
  const std::vector<std::string> rows = dbfread_rows(files);
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << files[i];
}

namespace {

// A guard against a child that never ends, far beyond what a busy machine
// takes.
constexpr double GUARD_S = 60;

// How another run puts a new file in the file's place: the bytes written
// beside it, then renamed over it. 0 when that worked.
int replace_file(const std::string &path, const std::string &bytes) {
  const std::string temp = path + ".new";
  testkit::write_file(temp, bytes);
  return rename(temp.c_str(), path.c_str()) == 0 ? 0 : 1;
}

// A holder of the file's use lock in another process, as another run's
// work area (shared) or another run's CLOSE or CREATE putting a new file in
// place (exclusive): it takes the lock, says so and stops until killed.
runkit::Child stopped_holder(const std::string &path, short type) { return runkit::lock_holder(path, type, DB_USE_LOCK); }

}  // namespace

// Another run holds the file's write lock and does not let go (it was
// stopped in the middle of an ADD): each command that must wait for it
// tells, once the wait's limit is reached, what did not happen, and the run
// goes on; the file is as it was. Once the holder is gone, the same
// commands work.
TEST_F(Database, AStoppedLockHolderIsReportedAndTheRunGoesOn) {
  const std::string path = dir.file("t.dbf");
  make_base(path);
  const std::string before = file("t.dbf");
  EXPECT_EQ(cmd("USE t.dbf"), "");
  runkit::Child holder = runkit::lock_holder(path, F_WRLCK, DB_WRITE_LOCK);
  ASSERT_TRUE(holder.running()) << "the holder did not take its lock";

  RUNdb_set_lock_limit(200);
  const struct {
    const char *command;
    const char *told;
  } cases[] = {
      {"ADD", "Another program kept it locked for 1 s: no record was added"},
      {"REPLACE NAME WITH 'LOST'", "no current database record"},
      {"CLOSE", "Another program kept it locked for 1 s: its header was not brought up to date"},
      {"USE t.dbf", "Another program kept it locked for 1 s: it is not used"},
  };
  for (const auto &row : cases) {
    meta_v = 0;
    const std::string out = cmd(row.command);
    EXPECT_NE(out.find(row.told), std::string::npos) << row.command << ": " << out;
    EXPECT_EQ(out.find("t.dbf") != std::string::npos, std::strstr(row.told, "locked") != nullptr) << out;
    // A USE that cannot be done stops the run; the others let it go on.
    EXPECT_EQ(meta_v & META_STOP, std::string(row.command).rfind("USE", 0) == 0 ? META_STOP : 0) << row.command;
  }
  EXPECT_EQ(dbase.in_use, 0);
  EXPECT_EQ(file("t.dbf"), before);
  holder.stop();
  RUNdb_set_lock_limit(0);

  meta_v = 0;
  for (const char *command : {"USE t.dbf", "ADD", "REPLACE NAME WITH 'NEW'", "CLOSE"}) EXPECT_EQ(cmd(command), "");
  EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), "R1:1 R2:2 R3:3 NEW:0 ");
}

// Another run packs the file (it holds the file alone and puts a new file
// in its place) while this one's USE, which opened the old file, waits for
// it: the USE opens the file the name now names, and its records and its
// ADD are those of the new file.
TEST_F(Database, UseAfterAnotherRunReplacedTheFileOpensTheNewOne) {
  const std::string path = dir.file("t.dbf");
  const std::string old_file = make_base(path);
  std::string packed = old_file;
  packed.replace(97, 16, record(' ', "NEWFILE", 9));
  runkit::Child packer = runkit::lock_holder(path, F_WRLCK, DB_USE_LOCK, [&] {
    // Long enough for the USE to have opened the old file and to wait.
    usleep(300000);
    return replace_file(path, packed);
  });
  ASSERT_TRUE(packer.running());
  EXPECT_EQ(cmd("USE t.dbf"), "");
  ASSERT_EQ(packer.wait(GUARD_S), 0);
  cmd("STORE NAME TO @A");
  EXPECT_EQ(var("@A"), "NEWFILE");
  for (const char *command : {"ADD", "REPLACE NAME WITH 'ADDED'", "CLOSE"}) EXPECT_EQ(cmd(command), "") << command;
  EXPECT_EQ(join(our_rows(*this, "t.dbf", "seen.dbf")), "NEWFILE:9 R2:2 R3:3 ADDED:0 ");
}


// CREATE of a file that a work area has open, of this run or another, keeps
// the file and says so, and the run stops as after any CREATE that cannot
// be done: the new file would leave that work area adding its records to
// a file no name leads to. Once the file is closed, CREATE empties it.
TEST_F(Database, CreateKeepsAFileAWorkAreaHasOpen) {
  people();
  const std::string path = dir.file("t.dbf");
  const std::string empty = file("people.dbf");
  struct Holder {
    const char *what;
    std::function<bool()> take;   // false when the holder could not be made
    std::function<void()> let_go;
    const char *told;
  };
  runkit::Child holder;
  const Holder holders[] = {
      {"this run's work area", [&] { return cmd("USE t.dbf").empty(); }, [&] { cmd("CLOSE"); },
       "This run has it open (USE without CLOSE): it was not created"},
      {"another run's work area", [&] { return (holder = stopped_holder(path, F_RDLCK)).running(); },
       [&] { holder.stop(); }, "Another run has it open (USE): it was not created"},
      {"a stopped program holding it alone", [&] { return (holder = stopped_holder(path, F_WRLCK)).running(); },
       [&] { holder.stop(); }, "Another program kept it locked for 1 s: it was not created"},
  };
  for (const Holder &h : holders) {
    SCOPED_TRACE(h.what);
    const std::string before = make_base(path);
    ASSERT_TRUE(h.take());
    RUNdb_set_lock_limit(200);
    meta_v = 0;
    const std::string out = cmd("CREATE t.dbf FROM people.fmt");
    RUNdb_set_lock_limit(0);
    EXPECT_EQ(out.rfind("NOWRITE-E-", 0), 0u) << out;
    EXPECT_NE(out.find("\nDatabase File : " + path + "\n" + h.told), std::string::npos) << out;
    EXPECT_EQ(meta_v & META_STOP, META_STOP);
    EXPECT_EQ(file("t.dbf"), before);
    h.let_go();
    // This run's CLOSE gives the header today's date.
    EXPECT_EQ(file("t.dbf").substr(4), before.substr(4));
    meta_v = 0;
    EXPECT_EQ(cmd("CREATE t.dbf FROM people.fmt"), "");
    EXPECT_EQ(file("t.dbf"), empty);
  }
}

// Another run's CLOSE holds the file alone while it puts a packed copy in
// its place: CREATE waits for it (it is no work area's use), and empties
// the file the name then leads to.
TEST_F(Database, CreateWaitsForAnotherRunsCloseAndReplacesItsFile) {
  people();
  const std::string path = dir.file("t.dbf");
  const std::string empty = file("people.dbf");
  make_base(path);
  runkit::Child packer = runkit::lock_holder(path, F_WRLCK, DB_USE_LOCK, [&] {
    // Long enough for the CREATE to wait.
    usleep(300000);
    return replace_file(path, testkit::read_file(path));
  });
  ASSERT_TRUE(packer.running());
  EXPECT_EQ(cmd("CREATE t.dbf FROM people.fmt"), "");
  ASSERT_EQ(packer.wait(GUARD_S), 0);
  EXPECT_EQ(meta_v, 0);
  EXPECT_EQ(file("t.dbf"), empty);
}

// A format file is a few lines: one that no header could need (a 64 GB
// file, sparse past its first lines) is not taken into memory. It is the
// report of memory that cannot be had for the format text (22016), and the
// program ends with status 1, before the icon after the CREATE. A file
// just within the limit, a field line for each field a header holds each
// with a long remark, is made as any other.
TEST_F(Database, AFormatFileNoHeaderNeedsEndsTheProgramWithTheMemoryReport) {
  people();
  const std::string huge = dir.file("huge.fmt");
  testkit::write_file(huge, "dbase III\nNAME,C,10,0\n");
  ASSERT_EQ(truncate(huge.c_str(), off_t{64} << 30), 0);
  IcoPacket *create = icons.make(4, {text("CREATE big.dbf FROM huge.fmt")});
  IcoPacket *after = icons.make(4, {text("CREATE after.dbf FROM people.fmt")});
  EXPECT_EXIT(
      {
        // The report goes to standard output where no dialog is up.
        dup2(2, 1);
        RUNdatabase_proc(0, create);
        RUNdatabase_proc(0, after);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "NOMEM-.*Out of memory.*\nfailure allocating memory at DB_CREATE");
  EXPECT_FALSE(testkit::file_exists(dir.file("big.dbf")));
  EXPECT_FALSE(testkit::file_exists(dir.file("after.dbf")));

  std::string many = "DBASE\n";
  const std::string remark(440, ' ');
  for (int i = 0; i < 2046; ++i) many += cat("F", i, ",C,1,0", remark, "; one letter\n");
  ASSERT_LT(many.size(), std::size_t{1} << 20);
  testkit::write_file(dir.file("many.fmt"), many);
  EXPECT_EQ(cmd("CREATE many.dbf FROM many.fmt"), "");
  EXPECT_EQ(meta_v, 0);
  EXPECT_EQ(file("many.dbf").size(), 32u + 32 * 2046 + 1);
  // One field more than a header holds is a field it cannot take.
  testkit::write_file(dir.file("more.fmt"), many + "LAST,C,1,0\n");
  EXPECT_NE(cmd("CREATE more.dbf FROM more.fmt").find("Invalid field"), std::string::npos);
  EXPECT_FALSE(testkit::file_exists(dir.file("more.dbf")));
}

// Another program cuts a file a run has in use (header 97 bytes) to 0, 40,
// 64 or 96 bytes, or writes other fields over its header. The run's next
// write (an ADD, the change of a REPLACE, the count of CLOSE) would land
// at the old header length behind zeros, or across other fields: it is
// told, and writes nothing, so the file stays as the other program left
// it. A file left alone, or whose header another dBASE program wrote with
// its own reserved bytes, takes every write (controls).
TEST_F(Database, AFileCutOrRewrittenByAnotherProgramIsToldAndNotWritten) {
  testkit::write_file(dir.file("k.fmt"), "DBASE\nNAME,C,10,0\nQTY,N,5,0\n");
  auto cut_to = [](off_t n) { return [n](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), n), 0); }; };
  auto set_byte = [](std::size_t at, char value) {
    return [at, value](const std::string &p) {
      std::string b = testkit::read_file(p);
      b[at] = value;
      testkit::write_file(p, b);
    };
  };
  const struct {
    const char *what;
    std::function<void(const std::string &)> change;   // the other program's
    bool told;
  } changes[] = {
      {"left alone", [](const std::string &) {}, false},
      {"reserved bytes written",
       [&](const std::string &p) {
         set_byte(14, 1)(p);
         set_byte(32 + 20, 7)(p);
       },
       false},
      {"cut to 0", cut_to(0), true},
      {"cut to 40", cut_to(40), true},
      {"cut to 64", cut_to(64), true},
      {"cut to 96", cut_to(96), true},
      {"its first field made 12 wide", set_byte(32 + 16, 12), true},
      {"its second field renamed", set_byte(64 + 1, 'X'), true},
  };
  const struct {
    const char *what;
    std::vector<const char *> commands;
    std::size_t told_by;   // the command whose output tells it
    const char *rows;      // dbfread's records of a file left alone
  } writes[] = {
      {"ADD", {"ADD", "CLOSE"}, 0, "'A'|0\n''|0\n"},
      {"REPLACE", {"REPLACE NAME WITH 'B'", "CLOSE"}, 1, "'B'|0\n"},
      {"CLOSE", {"CLOSE"}, 0, "'A'|0\n"},
  };
  for (const auto &c : changes)
    for (const auto &w : writes) {
      SCOPED_TRACE(cat(c.what, ", then ", w.what));
      unlink(dir.file("k.dbf").c_str());
      ASSERT_EQ(cmd("CREATE k.dbf FROM k.fmt"), "");
      for (const char *setup : {"USE k.dbf", "ADD", "REPLACE NAME WITH 'A'", "CLOSE", "USE k.dbf"})
        ASSERT_EQ(cmd(setup), "") << setup;
      ASSERT_EQ(file("k.dbf").size(), 97u + 16 + 1);
      c.change(dir.file("k.dbf"));
      const std::string left = file("k.dbf");
      for (std::size_t i = 0; i < w.commands.size(); ++i) {
        const std::string out = cmd(w.commands[i]);
        if (!c.told) {
          EXPECT_EQ(out, "") << w.commands[i];
        } else if (i == w.told_by) {
          EXPECT_NE(out.find("The file cannot be written"), std::string::npos) << w.commands[i] << ": " << out;
        }
      }
      EXPECT_EQ(dbase.in_use, 0);
      if (!c.told) {
        EXPECT_EQ(dbfread(dir.file("k.dbf")), cat("NAME:C10.0,QTY:N5.0\n", w.rows));
      } else {
        EXPECT_EQ(file("k.dbf"), left);
      }
      meta_v = 0;
    }
}
