// Reading and writing variable files, the load- and save-variables icons,
// and the buffered file layer beneath.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/walk.h"
#include "core/var.h"
#include "icons/varfile.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/core/flowkit.h"
#include "tests/support/savekill.h"
#include "tests/support/testkit.h"

namespace {

template <class F> std::string reports(F fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

struct VarFileTest : ::testing::Test {
  testkit::TempDir dir;
  VarHandle tree = VAR_NONE;

  static void SetUpTestSuite() {
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
  void TearDown() override { VARdlc_vall(tree); }

  std::string file(const std::string &bytes, const char *name = "vars.var") {
    testkit::write_file(dir.file(name), bytes);
    return dir.file(name);
  }
  int load(const std::string &path, const char *var = nullptr) {
    return RUNload_vars(&tree, path.c_str(), var, var != nullptr, PK_VARIABLE);
  }
  // "name=value" for every variable and element of the tree, in order;
  // "name=(none)" for one without value.
  std::vector<std::string> contents() const {
    std::vector<std::string> out;
    for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next) {
      for (VarHandle e = v->elements; VarNode *el = VARget_vlink(e); e = el->elements)
        out.push_back(std::string(v->name) + "[" + el->name + "]=" + (el->value ? el->value : "(none)"));
      out.push_back(std::string(v->name) + "=" + (v->value ? v->value : "(none)"));
    }
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST_F(VarFileTest, ReadingRules) {
  struct Case {
    const char *what;
    std::string bytes;
    Lines expect;
  } cases[] = {
      {"pairs, stored in name order", "@SCORE\n10\n@NAME\nAnn\n", {"@NAME=Ann", "@SCORE=10"}},
      {"carriage returns dropped", "@A\r\n1\r\n@B\r\ntwo words\r\n", {"@A=1", "@B=two words"}},
      {"other bytes below 32 dropped", "@A\x01\nx\ty\x1f\n", {"@A=xy"}},
      // " @B" is skipped as a name line, and so is the "2" that follows it.
      {"lines not starting with @ skipped", "header\nnote\n@A\n1\n @B\n2\n@C\n3\n",
       {"@A=1", "@C=3"}},
      {"leading \\n of a value", "@A\n\\nrest\n@B\nx\\ny\n", {"@A=\n rest", "@B=x\\ny"}},
      {"empty value line", "@A\n\n@B\n2\n", {"@A=(none)", "@B=2"}},
      {"last value without line feed", "@A\n5", {"@A=5"}},
      {"name at the end without value", "@A\n1\n@B", {"@A=1", "@B=(none)"}},
      {"elements", "@LIST[2]\nb\n@LIST[1]\na\n", {"@LIST[1]=a", "@LIST[2]=b", "@LIST=(none)"}},
      {"empty file", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(file(c.bytes)), 1);
    EXPECT_EQ(contents(), c.expect);
    VARdlc_vall(tree);
    tree = VAR_NONE;
  }
}

TEST_F(VarFileTest, LongLinesAreCut) {
  std::string value(7000, 'v');
  EXPECT_EQ(load(file("@A\n" + value + "\n@B\nb\n")), 1);
  EXPECT_EQ(std::strlen(VARget_vvalue(VARlocate_variable(tree, "@A"))), 5999u);
  EXPECT_STREQ(VARget_vvalue(VARlocate_variable(tree, "@B")), "b");
}

TEST_F(VarFileTest, InvalidNameStopsTheRead) {
  std::string out = reports([&] {
    EXPECT_EQ(load(file("@A\n1\n@ABCDEFGHIJKLMNOPQRSTUVWXY\n2\n@C\n3\n")), -1);
  });
  EXPECT_NE(out.find("Variable Name TOO LONG"), std::string::npos) << out;
  EXPECT_EQ(contents(), Lines{"@A=1"});   // what was read before stays
}

// The loader may set a file's plain variables in another order than the
// file's; what the file says must come out as if every line were set in
// turn: a later line for the same name wins, and a line whose effect
// depends on the variables before it (a subscript read from one, a name the
// store cuts at a blank, a refused name that ends the read) sees exactly
// those set.
TEST_F(VarFileTest, LoadsAsPairsSetInFileOrder) {
  struct Case {
    const char *what;
    std::string bytes;
    int result;
    Lines expect;
  } cases[] = {
      {"the later of two lines wins", "@Z\n1\n@B\n2\n@Z\n3\n@A\n4\n@B\n5\n", 1, {"@A=4", "@B=5", "@Z=3"}},
      // The name stays as first written; the value is the last.
      {"names alike but for case", "@abc\n1\n@ABC\n2\n@Abc\n3\n", 1, {"@abc=3"}},
      {"subscripts read the index as set so far",
       "@Y\ny\n@I\n1\n@L[@I]\nfirst\n@X\nx\n@I\n2\n@L[@I]\nsecond\n@I\n9\n", 1,
       {"@I=9", "@L[1]=first", "@L[2]=second", "@L=(none)", "@X=x", "@Y=y"}},
      {"a name cut at its blank", "@A B\n1\n@A\n2\n@C\n3\n@C D\n4\n@C\n5\n", 1, {"@A=2", "@C=5"}},
      {"a refused name ends the read after the lines before it",
       "@M\n1\n@B\n2\n@M\n3\n@ABCDEFGHIJKLMNOPQRSTUVWXY\nx\n@A\n4\n@M\n5\n", -1, {"@B=2", "@M=3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    reports([&] { EXPECT_EQ(load(file(c.bytes)), c.result); });
    EXPECT_EQ(contents(), c.expect);
    VARdlc_vall(tree);
    tree = VAR_NONE;
  }
}

// Files larger than the loader gathers at once, in pairs or in value text:
// every variable is set, and a name's last line still wins across the
// gathered parts. The store held variables before, among which the file's
// fall.
TEST_F(VarFileTest, LargeFilesLoadWhole) {
  struct Case {
    const char *what;
    long count;
    std::size_t value_size;
  } cases[] = {
      {"many pairs", 140000, 1},
      {"much value text", 1500, 5999},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *name : {"@V5", "@V50", "@W"}) {
      std::string n = name;
      n.append(2, '\0');
      VARput_vvalue(VARins_var(&tree, n.data()), "before");
    }
    // Names in an order unlike the store's; @V0 first and last.
    std::string bytes = "@V0\nfirst\n";
    for (long i = c.count - 1; i >= 0; --i) {
      std::string value(c.value_size, 'v');
      value.replace(0, std::min(value.size(), std::to_string(i).size()), std::to_string(i));
      bytes += "@V" + std::to_string((i * 7919) % c.count) + "\n" + value + "\n";
    }
    bytes += "@V0\nlast\n";
    EXPECT_EQ(load(file(bytes)), 1);
    long count = 0, wrong = 0;
    std::string previous;
    for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next, ++count) {
      std::string name = v->name;
      if (!previous.empty() && !(previous < name)) ++wrong;   // in order, each once
      previous = name;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(count, c.count + 1);   // and @W
    EXPECT_STREQ(VARget_vvalue(VARlocate_variable(tree, "@V0")), "last");
    EXPECT_STREQ(VARget_vvalue(VARlocate_variable(tree, "@W")), "before");
    // The line of V(i * 7919 % count) holds i.
    for (long i : {1L, 2L, c.count / 2, c.count - 1}) {
      SCOPED_TRACE(i);
      const std::string name = "@V" + std::to_string((i * 7919) % c.count);
      EXPECT_EQ(std::string(VARget_vvalue(VARlocate_variable(tree, name.c_str()))).substr(0, std::to_string(i).size()),
                std::to_string(i));
    }
    VARdlc_vall(tree);
    tree = VAR_NONE;
  }
}

TEST_F(VarFileTest, SystemVariableLines) {
  EXPECT_EQ(load(file("@_SELECTION\nfrom file\n@_timeout\n30\n")), 1);
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + SV_SELECTION), "from file");
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + SV_TIMEOUT), "30");
  EXPECT_EQ(tree, VAR_NONE);
}

TEST_F(VarFileTest, OneOnlyMode) {
  std::string path = file("@A\n1\n@SCORE\n10\n@Z\n26\n@SCORE\n99\n");
  EXPECT_EQ(load(path, "@score"), 1);
  EXPECT_EQ(contents(), Lines{"@SCORE=10"});   // the first match only; nothing else

  EXPECT_EQ(load(path, "@MISSING"), 1);
  EXPECT_EQ(contents(), Lines{"@SCORE=10"});

  // A name whose subscript is a variable is not usable as written.
  EXPECT_EQ(load(path, "@L[@I]"), -1);
  std::string out = reports([&] { EXPECT_EQ(load(path, "@ABCDEFGHIJKLMNOPQRSTU"), -1); });
  EXPECT_NE(out.find("Variable Name TOO LONG (20 char limit)"), std::string::npos) << out;
}

TEST_F(VarFileTest, UnopenableFiles) {
  for (std::string path : {dir.file("missing.var"), dir.path()}) {
    SCOPED_TRACE(path);
    std::string out = reports([&] { EXPECT_EQ(load(path), -1); });
    EXPECT_NE(out.find("NOVARFILE-"), std::string::npos) << out;
    EXPECT_NE(out.find("File : " + path), std::string::npos) << out;
  }
}

// What is no regular file is refused at once with the open failure.
TEST_F(VarFileTest, SpecialFilesAreRefusedAtOnce) {
  for (const auto &special : testkit::special_files(dir)) {
    // Named, not bound: a lambda may not take a structured binding (clang).
    const std::string &what = special.first, &path = special.second;
    SCOPED_TRACE(what);
    testkit::RunResult r = testkit::run_in_child([&] { return load(path) == -1 ? 0 : 1; });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("[UB_Fopen] File Access Problem\n\nError opening specified file: " + path),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NOVARFILE-"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("File : " + path), std::string::npos) << r.out;
  }
}

// Over-long lines are cut and read past: the pairs after them load. The
// value limit is 5,999 characters, however long the line (a megabyte
// included), plain or escaped.
TEST_F(VarFileTest, LongLinesAreCutAndTheRestLoads) {
  const std::string hex = [] {
    std::string h;
    for (int i = 0; i < 7000; ++i) h += "\\x41";
    return h;
  }();
  const std::string bytes = "@B\nb\n@C\n" + std::string(6000, 'c') + "\n@D\nd\n@E\n" + std::string(24010, 'e') +
                            "\n@F\nf\n@G\n" + std::string(1 << 20, 'g') + "\n@H\n\x10" + hex + "\n@I\ni";
  EXPECT_EQ(load(file(bytes)), 1);
  EXPECT_EQ(contents(), (Lines{"@B=b", "@C=" + std::string(5999, 'c'), "@D=d", "@E=" + std::string(5999, 'e'),
                               "@F=f", "@G=" + std::string(5999, 'g'), "@H=" + std::string(5999, 'A'), "@I=i"}));
}

// A file that another program goes on filling is read as far as it reached
// when it was opened: the load ends.
TEST_F(VarFileTest, GrowingFileIsReadToItsSizeAtOpen) {
  const std::string path = file("@A\nfirst\n@B\n");
  testkit::RunResult r = testkit::run_in_child(
      [&] {
        const pid_t writer = fork();
        if (writer == 0) {
          // An endless line, appended while the load reads.
          int fd = open(path.c_str(), O_WRONLY | O_APPEND);
          std::string chunk(4096, 'x');
          for (;;)
            if (write(fd, chunk.data(), chunk.size()) < 0) _exit(0);
        }
        usleep(20000);
        const int result = load(path);
        kill(writer, SIGTERM);
        waitpid(writer, nullptr, 0);
        return result == 1 && std::string(VARget_vvalue(VARlocate_variable(tree, "@A"))) == "first" &&
                       std::strlen(VARget_vvalue(VARlocate_variable(tree, "@B"))) <= 5999
                   ? 0
                   : 1;
      },
      20);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(VarFileTest, NamesResolvedWithThePathKind) {
  // A bare name is looked for in the variable directory.
  testkit::write_file(dir.file("kind.var"), "@K\nfound\n");
  VAR_loading = 0;
  VARset_sys_var(SV_VARIABLE_PATH, dir.path().c_str());
  EXPECT_EQ(RUNload_vars(&tree, "kind.var", nullptr, 0, PK_VARIABLE), 1);
  EXPECT_EQ(contents(), Lines{"@K=found"});
}

TEST_F(VarFileTest, IsVarArray) {
  VarHandle i = VARins_var(&tree, std::string("@I\0", 4).data());
  VARput_vvalue(i, "3");
  VarHandle k = VARins_var(&tree, std::string("@K\0", 4).data());
  VARput_vvalue(k, "abcdefghijklmnopqrstuvwxyz");

  struct Case {
    std::string name;
    const char *result;   // "=" the name itself, null refused, else a new name
  } cases[] = {
      {"@A", "="},
      {"@A[1]", "="},
      {"@ABCDEFGHIJKLMNOPQRS", "="},   // 20 characters before any "["
      {"@ABCDEFGHIJKLMNOPQRS[@I]", "@ABCDEFGHIJKLMNOPQRS[3]"},
      {"@ABCDEFGHIJKLMNOPQRST", nullptr},
      {"@A[@I]", "@A[3]"},
      {"@A[@K]", "@A[abcdefghijklmnopqrs]"},   // the value cut to a name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char *heap = nullptr;
    const char *r = nullptr;
    reports([&] { r = RUNis_var_array(&tree, c.name.c_str(), &heap); });
    if (!c.result) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(heap, nullptr);
    } else if (std::strcmp(c.result, "=") == 0) {
      EXPECT_EQ(r, c.name.c_str());
      EXPECT_EQ(heap, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r, heap);
      EXPECT_STREQ(r, c.result);
      EXPECT_LE(std::strlen(r), 41u);
    }
    std::free(heap);
  }
}

// ---------------------------------------------------------------------------
// Buffered files.

TEST_F(VarFileTest, BufferedFilesCrossTheirBufferBoundaries) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes.push_back(static_cast<char>(i * 7));
  UbFile *w = ub_fopen(dir.file("big").c_str(), O_WRONLY | O_CREAT, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ub_fputc(w, bytes[0]), static_cast<unsigned char>(bytes[0]));
  EXPECT_EQ(ub_fwrite(w, bytes.data() + 1, 2000), 2000u);
  std::string tail = bytes.substr(2001);
  for (char &ch : tail)
    if (!ch) ch = 1;   // ub_fputs stops at a NUL
  bytes.replace(2001, std::string::npos, tail);
  EXPECT_EQ(ub_fputs(w, tail.c_str()), 0);
  EXPECT_EQ(ub_fgetc(w), -1);   // not a reading file
  EXPECT_EQ(ub_fclose(w), 0);
  EXPECT_EQ(testkit::read_file(dir.file("big")), bytes);

  UbFile *r = ub_fopen(dir.file("big").c_str(), O_RDONLY, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ub_fputc(r, 'x'), -1);   // not a writing file
  std::string back;
  back.push_back(static_cast<char>(ub_fgetc(r)));
  std::vector<char> rest(5000);
  EXPECT_EQ(ub_fread(r, rest.data(), rest.size()), 5000u - 2999u);
  back.append(rest.data(), 2999);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(ub_fgetc(r), -1);
  EXPECT_EQ(ub_fgetc(r), -1);
  EXPECT_EQ(ub_fclose(r), 0);
}

TEST_F(VarFileTest, OpenModes) {
  std::string path = dir.file("modes");
  testkit::write_file(path, "old contents\n");

  UbFile *a = ub_fopen(path.c_str(), O_WRONLY | O_CREAT, 1);   // existing: appended
  ASSERT_NE(a, nullptr);
  ub_fputs(a, "more\n");
  ub_fclose(a);
  EXPECT_EQ(testkit::read_file(path), "old contents\nmore\n");

  UbFile *n = ub_fopen(path.c_str(), O_WRONLY | O_CREAT, 0);   // replaced
  ASSERT_NE(n, nullptr);
  ub_fputs(n, "new\n");
  ub_fclose(n);
  EXPECT_EQ(testkit::read_file(path), "new\n");

  // A link is replaced by the new file; what it pointed to is left alone.
  std::string target = dir.file("target"), link = dir.file("link");
  testkit::write_file(target, "target\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  UbFile *l = ub_fopen(link.c_str(), O_WRONLY | O_CREAT, 0);
  ASSERT_NE(l, nullptr);
  ub_fputs(l, "via link\n");
  ub_fclose(l);
  EXPECT_EQ(testkit::read_file(target), "target\n");
  EXPECT_EQ(testkit::read_file(link), "via link\n");

  UbFile *c = ub_fopen(dir.file("created").c_str(), O_WRONLY | O_CREAT, 1);  // missing: created
  ASSERT_NE(c, nullptr);
  ub_fputs(c, "x");
  ub_fclose(c);
  EXPECT_EQ(testkit::read_file(dir.file("created")), "x");

  std::string out = reports([&] { EXPECT_EQ(ub_fopen(dir.file("none").c_str(), O_RDONLY, 0), nullptr); });
  EXPECT_NE(out.find("[UB_Fopen] File Access Problem"), std::string::npos) << out;
}

// A device given as a file to write is written to, never removed, and a
// failed write is told to the caller.
TEST_F(VarFileTest, WriteFailuresAreReported) {
  struct stat before;
  ASSERT_EQ(stat("/dev/full", &before), 0);
  UbFile *f = ub_fopen("/dev/full", O_WRONLY | O_CREAT, 0);
  ASSERT_NE(f, nullptr);
  int failed_puts = 0;
  std::string out = reports([&] {
    for (int i = 0; i < 2 * UB_BUFSIZE + 10; ++i)
      if (ub_fputc(f, 'x') < 0) ++failed_puts;
    EXPECT_EQ(ub_fclose(f), -1);
  });
  EXPECT_EQ(failed_puts, 2);
  EXPECT_NE(out.find("Error Writing File."), std::string::npos) << out;
  struct stat after;
  ASSERT_EQ(stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// ---------------------------------------------------------------------------
// Writing variable files.

struct VarSaveTest : VarFileTest {
  void put(const std::string &name, const char *value) {
    std::string n = name;
    n.append(2, '\0');
    VarHandle h = VARins_var(&tree, n.data());
    ASSERT_NE(h, VAR_NONE) << name;
    if (value) VARput_vvalue(h, value);
  }
  int save(const std::string &path, const char *name = "", int mode = 0) {
    return RUNsave_vars(&tree, path.c_str(), name, mode, PK_VARIABLE);
  }
  // The directory's entries other than `keep`: a save leaves no temporary file.
  std::vector<std::string> strays(const std::string &keep) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.path().c_str());
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != keep) out.push_back(n);
    }
    closedir(d);
    return out;
  }
};

TEST_F(VarSaveTest, SaveAllWritesTheTreeInOrder) {
  put("@SCORE", "10");
  put("@NAME", "Ann");
  put("@LIST[2]", "b");
  put("@LIST[1]", "a");
  put("@LIST", "own value, not written");
  put("@EMPTY", nullptr);
  VARset_sys_var(SV_SELECTION, "system, not written");
  std::string path = dir.file("all.var");
  EXPECT_EQ(save(path), 1);
  EXPECT_EQ(testkit::read_file(path), "@EMPTY\n\n@LIST[1]\na\n@LIST[2]\nb\n@NAME\nAnn\n@SCORE\n10\n");
  EXPECT_EQ(strays("all.var"), Lines{});

  VARdlc_vall(tree);
  tree = VAR_NONE;
  EXPECT_EQ(load(path), 1);
  EXPECT_EQ(contents(), (Lines{"@EMPTY=(none)", "@LIST[1]=a", "@LIST[2]=b", "@LIST=(none)", "@NAME=Ann", "@SCORE=10"}));
}

TEST_F(VarSaveTest, SaveOneVariableOrArray) {
  put("@SCORE", "10");
  put("@I", "2");
  put("@LIST[1]", "a");
  put("@LIST[2]", "b");
  VARset_sys_var(SV_SELECTION, "picked");
  struct Case {
    const char *name;
    const char *bytes;
  } cases[] = {
      {"@SCORE", "@SCORE\n10\n"},
      {"@score", "@score\n10\n"},
      {"@LIST", "@LIST[1]\na\n@LIST[2]\nb\n"},
      {"@LIST[@I]", "@LIST[2]\nb\n"},
      {"@MISSING", "@MISSING\n\n"},
      {"@_SELECTION", "@_SELECTION\npicked\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("one.var");
    testkit::write_file(path, "@OLD\nreplaced\n");
    EXPECT_EQ(save(path, c.name, VARSAVE_ONE), 1);
    EXPECT_EQ(testkit::read_file(path), c.bytes);
  }
  std::string path = dir.file("one.var");
  EXPECT_EQ(save(path, "@SCORE", VARSAVE_ONE | VARSAVE_APPEND), 1);
  EXPECT_EQ(testkit::read_file(path), "@_SELECTION\npicked\n@SCORE\n10\n");
  EXPECT_EQ(VARlocate_variable(tree, "@MISSING"), VAR_NONE);   // saving creates nothing
}

// The variables and elements of a tree, as contents() lists them.
Lines listed(VarHandle tree) {
  Lines out;
  for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next) {
    for (VarHandle e = v->elements; VarNode *el = VARget_vlink(e); e = el->elements)
      out.push_back(std::string(v->name) + "[" + el->name + "]=" + (el->value ? el->value : "(none)"));
    out.push_back(std::string(v->name) + "=" + (v->value ? v->value : "(none)"));
  }
  return out;
}

// Files whose end an append killed by an older version (or another writer)
// left cut. An append first ends the last line, and gives a name line
// without its value line the empty value a load gives it, so that its own
// pairs load as saved and the file's as they loaded before: no pair glues
// onto a cut line.
TEST_F(VarSaveTest, AppendsAfterACutEndLoadAsSaved) {
  put("@ARR[1]", "one");
  put("@ARR[2]", "two");
  const Lines array = {"@ARR[1]=one", "@ARR[2]=two", "@ARR=(none)"};
  auto with_array = [&](Lines v) {
    v.insert(v.end(), array.begin(), array.end());
    std::sort(v.begin(), v.end());
    return v;
  };
  const struct {
    const char *what;
    const char *bytes;
    Lines loaded;   // the file's own variables
  } cases[] = {
      {"whole", "@A\n1\n", {"@A=1"}},
      {"empty", "", {}},
      {"cut in a value", "@A\n1\n@C\nva", {"@A=1", "@C=va"}},
      {"cut in a name", "@A\n1\n@C", {"@A=1", "@C=(none)"}},
      {"cut after a name line", "@A\n1\n@C\n", {"@A=1", "@C=(none)"}},
      {"cut after a line that is no name", "@A\n1\nnote", {"@A=1"}},
      {"ending in a carriage return", "@A\r\n1\r", {"@A=1"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("cut.var");
    testkit::write_file(path, c.bytes);
    VarHandle before = VAR_NONE;
    EXPECT_EQ(RUNload_vars(&before, path.c_str(), nullptr, 0, PK_VARIABLE), 1);
    Lines was = listed(before);
    VARdlc_vall(before);
    std::sort(was.begin(), was.end());
    EXPECT_EQ(was, c.loaded);

    EXPECT_EQ(save(path, "@ARR", VARSAVE_ONE | VARSAVE_APPEND), 1);
    VarHandle after = VAR_NONE;
    EXPECT_EQ(RUNload_vars(&after, path.c_str(), nullptr, 0, PK_VARIABLE), 1);
    Lines now = listed(after);
    VARdlc_vall(after);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, with_array(c.loaded)) << testkit::read_file(path);
    EXPECT_EQ(strays("cut.var"), Lines{});
  }
}

// Appends of some 200 KB killed at random moments (RUNSHOW_KILLS of them,
// for a longer measuring run): the file is always the old one followed by
// whole appends, whatever moment the kill came at, and the next append
// goes on after them; a load then sees exactly the variables saved.
TEST_F(VarSaveTest, KilledAppendsAreWholeOrAbsent) {
  const std::string path = dir.file("log.var");
  const std::string old = "@OLD\nkept\n";
  testkit::write_file(path, old);
  constexpr int ELEMENTS = 2000;
  for (int i = 1; i <= ELEMENTS; ++i)
    put("@ARR[" + std::to_string(i) + "]", std::string(100, static_cast<char>('a' + i % 26)).c_str());
  std::string block;   // the bytes of one append, from the first whole one
  std::size_t appends = 0;
  auto check = [&]() -> std::string {
    const std::string now = testkit::read_file(path);
    if (now.compare(0, old.size(), old) != 0) return "the old pair changed";
    if (block.empty() && now.size() > old.size()) block = now.substr(old.size());
    appends = 0;
    for (std::size_t at = old.size(); at < now.size(); at += block.size(), ++appends)
      if (now.compare(at, block.size(), block) != 0)
        return "a cut append, " + std::to_string(now.size() - at) + " bytes after " + std::to_string(appends) +
               " whole ones";
    return "";
  };
  const int kills = savekill::rounds(15);
  const auto append = [&] { save(path, "@ARR", VARSAVE_ONE | VARSAVE_APPEND); };
  const savekill::Result r = savekill::kill_saves(append, check, kills, 10 * kills);
  EXPECT_EQ(r.problems, "");
  EXPECT_EQ(r.killed, kills) << r.tries << " tried";
  const std::size_t after_kills = appends;
  EXPECT_EQ(savekill::save_once(append), 0);
  EXPECT_EQ(check(), "");
  EXPECT_EQ(appends, after_kills + 1);
  EXPECT_EQ(strays("log.var"), Lines{});

  VarHandle loaded = VAR_NONE;
  EXPECT_EQ(RUNload_vars(&loaded, path.c_str(), nullptr, 0, PK_VARIABLE), 1);
  Lines expected = listed(tree);
  expected.push_back("@OLD=kept");
  std::sort(expected.begin(), expected.end());
  Lines got = listed(loaded);
  VARdlc_vall(loaded);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got.size(), static_cast<std::size_t>(ELEMENTS + 2));
  EXPECT_TRUE(got == expected) << "the loaded variables differ from those saved";
  std::fprintf(stderr, "%d appends killed of %d tried; the file holds %zu whole appends\n", r.killed, r.tries,
               appends);
}

TEST_F(VarSaveTest, UpdateKeepsTheFilesOtherVariables) {
  put("@SCORE", "99");
  put("@B", "new b");
  put("@LIST[1]", "x");
  const std::string original = "@A\n1\n@SCORE\n10\n@Z\n26\n@LIST[1]\nold\n@LIST[5]\ngone\n@_SELECTION\nfrom file\n";
  struct Case {
    const char *name;
    const char *bytes;
  } cases[] = {
      {"@SCORE", "@A\n1\n@LIST[1]\nold\n@LIST[5]\ngone\n@SCORE\n99\n@Z\n26\n@_SELECTION\nfrom file\n"},
      // A variable the file does not hold takes its sorted place.
      {"@B", "@A\n1\n@B\nnew b\n@LIST[1]\nold\n@LIST[5]\ngone\n@SCORE\n10\n@Z\n26\n@_SELECTION\nfrom file\n"},
      // An array replaces the file's elements.
      {"@LIST", "@A\n1\n@LIST[1]\nx\n@SCORE\n10\n@Z\n26\n@_SELECTION\nfrom file\n"},
      // No variable named: every variable of the program, and the file's
      // others stay (they used to be lost).
      {"", "@A\n1\n@B\nnew b\n@LIST[1]\nx\n@SCORE\n99\n@Z\n26\n@_SELECTION\nfrom file\n"},
  };
  VARset_sys_var(SV_SELECTION, "program's own");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("up.var");
    testkit::write_file(path, original);
    EXPECT_EQ(save(path, c.name, VARSAVE_UPDATE), 1);
    EXPECT_EQ(testkit::read_file(path), c.bytes);
    EXPECT_EQ(strays("up.var"), Lines{});
  }
  // The file's system variables were kept as lines, not set.
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + SV_SELECTION), "program's own");

  // Without a file the update makes one.
  EXPECT_EQ(save(dir.file("new.var"), "@SCORE", VARSAVE_UPDATE), 1);
  EXPECT_EQ(testkit::read_file(dir.file("new.var")), "@SCORE\n99\n");
}

// A link at the name: an append adds to the file it leads to; the other
// modes put a new file in the link's place and leave that file alone. A
// link that leads nowhere is replaced in every mode.
TEST_F(VarSaveTest, SavesThroughLinks) {
  put("@SCORE", "10");
  const struct {
    const char *what;
    int bits;
    bool dangling;
    const char *at_name;    // what the name then holds
    bool link_stays;
    const char *target;     // what the link's file then holds
  } cases[] = {
      {"all", 0, false, "@SCORE\n10\n", false, "@OLD\n1\n"},
      {"append", VARSAVE_ONE | VARSAVE_APPEND, false, "@OLD\n1\n@SCORE\n10\n", true, "@OLD\n1\n@SCORE\n10\n"},
      {"update", VARSAVE_UPDATE, false, "@OLD\n1\n@SCORE\n10\n", false, "@OLD\n1\n"},
      {"all, a link to nothing", 0, true, "@SCORE\n10\n", false, nullptr},
      {"append, a link to nothing", VARSAVE_ONE | VARSAVE_APPEND, true, "@SCORE\n10\n", false, nullptr},
      {"update, a link to nothing", VARSAVE_UPDATE, true, "@SCORE\n10\n", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = dir.file("target.var"), link = dir.file("link.var");
    unlink(link.c_str());
    unlink(target.c_str());
    if (!c.dangling) testkit::write_file(target, "@OLD\n1\n");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(save(link, "@SCORE", c.bits), 1);
    EXPECT_EQ(testkit::read_file(link), c.at_name);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link_stays);
    if (c.target) {
      EXPECT_EQ(testkit::read_file(target), c.target);
    } else {
      EXPECT_FALSE(testkit::file_exists(target));
    }
    unlink(link.c_str());
    unlink(target.c_str());
    EXPECT_EQ(strays(""), Lines{});
  }
}

TEST_F(VarSaveTest, RefusedSavesFailAndLeaveTheFile) {
  put("@SCORE", "10");
  std::string path = dir.file("keep.var");
  for (const char *name : {"", "SCORE"}) {
    SCOPED_TRACE(name);
    testkit::write_file(path, "@KEEP\n1\n");
    std::string out = reports([&] { EXPECT_EQ(save(path, name, VARSAVE_ONE), 0); });
    EXPECT_NE(out.find("NOSAVENAME-"), std::string::npos) << out;
    EXPECT_EQ(testkit::read_file(path), "@KEEP\n1\n");
  }
  // An update whose file cannot be read leaves it too.
  testkit::write_file(path, "@KEEP\n1\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ\n2\n");
  reports([&] { EXPECT_EQ(save(path, "@SCORE", VARSAVE_UPDATE), 0); });
  EXPECT_EQ(testkit::read_file(path), "@KEEP\n1\n@ABCDEFGHIJKLMNOPQRSTUVWXYZ\n2\n");
  EXPECT_EQ(save("", "@SCORE", VARSAVE_ONE), 0);
}

// The reports a save printed (there is no display: each report is a line
// of its own), one a line.
Lines reports_in(const std::string &out) {
  Lines lines;
  std::size_t at = 0;
  while ((at = out.find("-E-", at)) != std::string::npos) {
    const std::size_t start = out.rfind('\n', at);
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(start == std::string::npos ? 0 : start + 1,
                               end == std::string::npos ? std::string::npos : end - start - 1));
    at += 3;
  }
  return lines;
}

// A save that cannot be written completely (here the file-size limit stops
// it), in every mode, leaves the old file as it was, and no temporary file.
// It is told once, with the system's reason: the write's own report and
// the file's would be two reports of one failure.
TEST_F(VarSaveTest, FailedWriteKeepsTheOldFile) {
  std::string path = dir.file("precious.var");
  testkit::write_file(path, "@PRECIOUS\nkept\n");
  chmod(path.c_str(), 0640);
  put("@BIG", std::string(20000, 'x').c_str());

  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  const struct {
    const char *mode;
    const char *name;
    int bits;
  } modes[] = {{"all", "", 0},
               {"one variable", "@BIG", VARSAVE_ONE},
               {"update", "@BIG", VARSAVE_UPDATE},
               {"append", "@BIG", VARSAVE_ONE | VARSAVE_APPEND}};
  for (const auto &m : modes) {
    SCOPED_TRACE(m.mode);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int result = -1;
    const std::string out = reports([&] { result = save(path, m.name, m.bits); });
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, 0);
    const Lines told = reports_in(out);
    ASSERT_EQ(told.size(), 1u) << out;
    EXPECT_EQ(told[0].rfind("NOWRITE-E-", 0), 0u) << out;
    EXPECT_NE(out.find(std::string("precious.var\n") + std::strerror(EFBIG)), std::string::npos) << out;
    EXPECT_EQ(out.find("Error Writing File."), std::string::npos) << out;
    EXPECT_EQ(testkit::read_file(path), "@PRECIOUS\nkept\n");
    EXPECT_EQ(strays("precious.var"), Lines{});
  }

  // A successful save keeps the file's permissions; a new file gets what an
  // ordinary new file gets: no execute bits.
  VARdlc_vall(tree);
  tree = VAR_NONE;
  put("@SMALL", "1");
  EXPECT_EQ(save(path), 1);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const mode_t mask = umask(027);
  EXPECT_EQ(save(dir.file("fresh.var")), 1);
  umask(mask);
  ASSERT_EQ(stat(dir.file("fresh.var").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(VarSaveTest, ValuesLoadBackIdentical) {
  const std::vector<std::string> values = {
      "plain",
      "line one\nline two",
      "\n leading line feed and blank",
      "\\nliteral backslash and n",
      "C:\\new\\table",
      "tab\there, cr\r\nthere",
      "ends in a backslash\\",
      std::string("\x10") + "starts with the escape byte",
      "\x01\x1f controls",
      "two\n\nblank lines\n",
      "@NOT[1]\nA VARIABLE",
  };
  for (std::size_t i = 0; i < values.size(); ++i) put("@V" + std::to_string(i + 10), values[i].c_str());
  put("@E[a\nb]", "element with a line feed in its name");
  std::string path = dir.file("round.var");
  EXPECT_EQ(save(path), 1);
  // Values that need no escape are written as they always were.
  EXPECT_NE(testkit::read_file(path).find("@V10\nplain\n@V11\n\x10line one\\nline two\n"), std::string::npos);

  VARdlc_vall(tree);
  tree = VAR_NONE;
  EXPECT_EQ(load(path), 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VARget_vvalue(VARlocate_variable(tree, ("@V" + std::to_string(i + 10)).c_str())), values[i]);
  }
  EXPECT_EQ(VARlocate_variable(tree, "@NOT"), VAR_NONE);
  VarNode *e = VARget_vlink(VARlocate_variable(tree, "@E"));
  ASSERT_NE(e, nullptr);
  VarNode *el = VARget_vlink(e->elements);
  ASSERT_NE(el, nullptr);
  EXPECT_STREQ(el->name, "a\nb");
  EXPECT_STREQ(el->value, "element with a line feed in its name");
}

TEST_F(VarSaveTest, SystemVariablesFile) {
  VARset_sys_var(SV_SELECTION, "two\nlines");
  std::string path = dir.file("sys.var");
  RUNsave_sys_vars(PK_VARIABLE, path.c_str());
  std::string bytes = testkit::read_file(path);
  EXPECT_EQ(bytes.rfind("@_ANIMATE_PATH\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("@_SELECTION\n\x10two\\nlines\n@_TEXT_AREAS\n"), std::string::npos) << bytes;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 * SYSVAR_COUNT);
  std::string out = reports([&] { RUNsave_sys_vars(PK_VARIABLE, dir.file("no/such/dir.var").c_str()); });
  EXPECT_NE(out.find("Can't open system variable save file"), std::string::npos) << out;
}

TEST_F(VarFileTest, EscapedLinesOfOtherWriters) {
  struct Case {
    const char *what;
    std::string bytes;
    Lines expect;
  } cases[] = {
      {"hex escapes", "@A\n\x10x\\x41\\x7e\\x0Ay\n", {"@A=xA~\ny"}},
      {"unknown escape keeps its character", "@A\n\x10\\q\\\\\n", {"@A=q\\"}},
      {"cut escapes at the end", "@A\n\x10z\\x4\n@B\n\x10z\\\n", {"@A=z\x04", "@B=z\\"}},
      {"no old rule in an escaped line", "@A\n\x10\\\\nx\n", {"@A=\\nx"}},
      {"carriage return after an escaped line", "@A\r\n\x10one\\ntwo\r\n", {"@A=one\ntwo"}},
      {"escape byte later in a line is dropped", "@A\nx\x10y\n", {"@A=xy"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(file(c.bytes)), 1);
    EXPECT_EQ(contents(), c.expect);
    VARdlc_vall(tree);
    tree = VAR_NONE;
  }
}

// ---------------------------------------------------------------------------
// The load- and save-variables icons.

struct VarIconTest : VarFileTest {
  void SetUp() override {
    meta_v = 0;
    VAR_loading = 0;
    VARset_sys_var(SV_VARIABLE_PATH, dir.path().c_str());
  }
  void TearDown() override {
    flowkit::clear_variables();
    VarFileTest::TearDown();
  }
  IcoHandle run(IcoPacket *p) {
    p->next = NEXT;
    return p->type == 53 ? RUNsavevar_proc(ICOhandle(p), p) : RUNloadvar_proc(ICOhandle(p), p);
  }
  static constexpr IcoHandle NEXT = 0x7fff0;
  flowkit::Icons icons;
};

TEST_F(VarIconTest, SaveThenLoad) {
  using namespace flowkit;
  set("@SCORE", "10");
  set("@NAME", "Ann");
  set("@LIST[1]", "a");
  // A bare file name lands in the variable directory.
  EXPECT_EQ(run(icons.make(53, {text("game.var"), word(999), none()})), NEXT);
  EXPECT_EQ(testkit::read_file(dir.file("game.var")), "@LIST[1]\na\n@NAME\nAnn\n@SCORE\n10\n");
  set("@SCORE", "11");
  EXPECT_EQ(run(icons.make(53, {text("game.var"), word(252), var("@SCORE")})), NEXT);
  EXPECT_EQ(run(icons.make(53, {text("game.var"), word(104), var("@NAME")})), NEXT);
  EXPECT_EQ(testkit::read_file(dir.file("game.var")), "@LIST[1]\na\n@NAME\nAnn\n@SCORE\n11\n@NAME\nAnn\n");

  clear_variables();
  EXPECT_EQ(run(icons.make(54, {text("game.var"), word(230), var("@SCORE")})), NEXT);
  EXPECT_EQ(get("@SCORE"), "11");
  EXPECT_EQ(get("@NAME"), "(missing)");
  EXPECT_EQ(run(icons.make(54, {text("game.var"), word(999), none()})), NEXT);
  EXPECT_EQ(get("@NAME"), "Ann");
  EXPECT_EQ(get("@LIST[1]"), "a");
  EXPECT_EQ(run(icons.make(54, {none(), none(), none()})), NEXT);   // no file: nothing happens
  EXPECT_EQ(meta_v, 0);
}

TEST_F(VarIconTest, RefusalsStopTheRun) {
  using namespace flowkit;
  set("@SCORE", "10");
  testkit::write_file(dir.file("exists.var"), "@KEEP\n1\n");
  struct Case {
    const char *what;
    std::uint16_t type;
    std::vector<SlotDef> slots;
    const char *report;
  } cases[] = {
      {"load of a missing file", 54, {text("missing.var"), none(), none()}, "NOFILE-"},
      {"one variable without a name", 53, {text("exists.var"), word(230), none()}, "NOSAVENAME-"},
      {"one variable without @", 53, {text("exists.var"), word(230), text("SCORE")}, "NOSAVENAME-"},
      {"append to a missing file", 53, {text("missing.var"), word(104), var("@SCORE")}, "NOAPPEND-"},
      {"name too long", 53, {text("exists.var"), word(230), var("@ABCDEFGHIJKLMNOPQRSTU")},
       "Variable Name TOO LONG (20 char limit)"},
      {"bad name in the file", 54, {text("bad.var"), none(), none()}, "TOO LONG"},
  };
  testkit::write_file(dir.file("bad.var"), "@ABCDEFGHIJKLMNOPQRSTUVWXYZ\n1\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    meta_v = 0;
    IcoHandle h = ICO_NONE;
    IcoPacket *p = icons.make(c.type, c.slots);
    std::string out = reports([&] { h = run(p); });
    EXPECT_EQ(h, ICO_NONE);
    EXPECT_EQ(meta_v, META_STOP);
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    EXPECT_EQ(testkit::read_file(dir.file("exists.var")), "@KEEP\n1\n");
    EXPECT_FALSE(testkit::file_exists(dir.file("missing.var")));
  }
}

}  // namespace
