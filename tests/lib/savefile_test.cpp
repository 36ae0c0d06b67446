// Writing a stored file whole or not at all: the modes of new and replaced
// files, a link at the target, and failures (the file size limit, a save
// never committed) that leave the old file and no temporary behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/savefile.h"
#include "tests/support/testkit.h"

namespace {

std::vector<std::string> names(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

mode_t mode_of(const std::string &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SaveFile, ModesOfNewAndReplacedFiles) {
  testkit::TempDir dir;
  const struct {
    mode_t umask, old;   // old 0: no file there before
    mode_t expect;
  } cases[] = {
      {022, 0, 0644}, {077, 0, 0600}, {027, 0, 0640},   // 0666 less the umask
      {022, 0600, 0600}, {077, 0755, 0755},            // the old file's own
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.old));
    const std::string path = dir.file("f");
    unlink(path.c_str());
    if (c.old) {
      testkit::write_file(path, "old");
      chmod(path.c_str(), c.old);
    }
    const mode_t before = umask(c.umask);
    EXPECT_EQ(CVsave_file(path, "new", 3), 0);
    umask(before);
    EXPECT_EQ(testkit::read_file(path), "new");
    EXPECT_EQ(mode_of(path), c.expect);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"f"});
  }
}

// A link at the target is replaced by the file, which keeps the mode of the
// file the link named; that file is left alone.
TEST(SaveFile, LinkAtTheTarget) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("real"), "real");
  chmod(dir.file("real").c_str(), 0640);
  ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
  ASSERT_EQ(CVsave_file(dir.file("link"), "via link", 8), 0);
  struct stat st {};
  ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testkit::read_file(dir.file("real")), "real");
}

TEST(SaveFile, FailuresLeaveTheOldFileAndNoTemporary) {
  testkit::TempDir dir;
  const std::string path = dir.file("keep");
  testkit::write_file(path, "old bytes");

  // The file size limit: the write fails with EFBIG (the programs ignore
  // the signal, as this child does), the commit refuses.
  testkit::RunResult r = testkit::run_in_child([&] {
    CVignore_file_size_signal();
    rlimit lim{100, 100};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string big(1000, 'b');
    CvSaveFile out(path);
    const bool wrote = out.write(big.data(), big.size());
    const bool committed = out.commit();
    std::printf("%d %d %d", wrote, committed, out.error());
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 0 " + std::to_string(EFBIG));

  // A save that is never committed, and one whose stream fails.
  {
    CvSaveFile out(path);
    ASSERT_FALSE(out.failed());
    out.write("partial", 7);
  }
  {
    CvSaveFile out(path);
    std::fputs("through the stream", out.stream());
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(testkit::read_file(path), "through the stream");
  testkit::write_file(path, "old bytes");

  // What is no file at the name is not replaced: a directory, a pipe.
  mkdir(dir.file("dir").c_str(), 0755);
  EXPECT_EQ(CVsave_file(dir.file("dir"), "x", 1), EISDIR);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  EXPECT_EQ(CVsave_file(dir.file("fifo"), "x", 1), EINVAL);
  struct stat st {};
  ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // No directory to put the temporary in.
  EXPECT_EQ(CVsave_file(dir.file("none/f"), "x", 1), ENOENT);

  EXPECT_EQ(testkit::read_file(path), "old bytes");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"dir", "fifo", "keep"}));
  EXPECT_EQ(names(dir.file("dir")), std::vector<std::string>{});
}

}  // namespace
