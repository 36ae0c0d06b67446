// Start-up refuses to go on without a usable class description or without
// "smo.uid": it reports and ends with a non-zero status at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using testkit::run;
using testkit::TempDir;

namespace {

// A copy of the built run-time tree with a path file pointing at it.
struct Tree {
  TempDir dir;
  std::string pth;
  // Copies the directories so that a test can damage or delete files without touching the built
  // tree.
  Tree() {
    const std::string rt = testkit::env("RUNSHOW_RUNTIME_DIR");
    fs::copy(rt + "/system", dir.file("system"), fs::copy_options::recursive);
    fs::copy(rt + "/uid", dir.file("uid"), fs::copy_options::recursive);
    pth = dir.file("p.pth");
    // Each entry is a line with an @ name followed by a line with its directory; both point into
    // the copy.
    testkit::write_file(pth, "@_CV_SYSTEM_PATH\n" + dir.file("system") + "\n@_UID_PATH\n" + dir.file("uid") + "\n");
    testkit::write_file(dir.file("a.qd"), qdw::write(qdw::parse("icon type=6 name=\"first\" next=none\n")));
  }
  std::string dat() const { return dir.file("system/smo.dat"); }
  // A start that hangs is cut off after 20 seconds and shows up as timed_out, which the tests
  // check apart from the status.
  testkit::RunResult start() const {
    return run({testkit::env("RUNSHOW_BIN"), "a.qd"}, dir.path(), {"BRV_PATHFILE=" + pth}, 20);
  }
};

TEST(SmoStartup, TheBuiltTreeStarts) {
  Tree t;
  auto r = t.start();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(SmoStartup, BadClassFilesStopStartUp) {
  struct Case {
    const char *what;
    void (*spoil)(const std::string &dat);
    const char *says;
  };
  const Case cases[] = {
      {"missing", [](const std::string &d) { fs::remove(d); }, "Unable to open file smo.dat"},
      {"wrong magic",
       [](const std::string &d) {
         std::string b = testkit::read_file(d);
         // The length 4 is given because the text contains zero bytes, which would otherwise end
         // it early.
         b.replace(0, 4, std::string("\xff\x77\0\0", 4));
         testkit::write_file(d, b);
       },
       "not a class description file"},
      {"cut inside a class record",
       [](const std::string &d) {
         std::string b = testkit::read_file(d);
         // Only the tail is lost, so the magic at the front stays valid and the error has to come
         // from reading the records.
         testkit::write_file(d, b.substr(0, b.size() - 500));
       },
       "ends inside a class record"},
  };
  for (const Case &c : cases) {
    // A fresh tree for each case keeps one kind of damage from reaching the next.
    Tree t;
    c.spoil(t.dat());
    auto r = t.start();
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST(SmoStartup, MissingUidFileStopsStartUp) {
  Tree t;
  fs::remove(t.dir.file("uid/smo.uid"));
  auto r = t.start();
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.status, 0);
  // This report goes to standard error with the full path, while the class file errors above are
  // looked for on standard output.
  EXPECT_NE(r.err.find("Fatal error: Cannot open: " + t.dir.file("uid/smo.uid")), std::string::npos) << r.err;
}

}  // namespace
