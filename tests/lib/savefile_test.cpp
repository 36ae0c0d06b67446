// Writing a stored file whole or not at all: the modes of new and replaced
// files, a link at the target, failures (the file size limit, a save never
// committed) and kills that leave the old file and no temporary behind, in
// both forms of the temporary (without a name, and named where a file
// system gives no other); the lock by which saves of one file take turns.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/savefile.h"
#include "tests/support/savekill.h"
#include "tests/support/testkit.h"

namespace {

// Every name in the directory: a temporary may begin with a dot.
std::vector<std::string> names(const std::string &dir) {
  std::vector<std::string> out;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs a test's body once with each form of the temporary.
class Forms {
 public:
  ~Forms() { CVsave_unnamed_temporaries = true; }
  template <class Body>
  void each(Body body) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(unnamed ? "temporary without a name" : "named temporary");
      CVsave_unnamed_temporaries = unnamed;
      body();
    }
  }
};

mode_t mode_of(const std::string &path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(SaveFile, ModesOfNewAndReplacedFiles) {
  Forms().each([] {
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
  });
}

// A link at the target is replaced by the file, which keeps the mode of the
// file the link named; that file is left alone.
TEST(SaveFile, LinkAtTheTarget) {
  Forms().each([] {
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
  });
}

TEST(SaveFile, FailuresLeaveTheOldFileAndNoTemporary) {
  Forms().each([] {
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
  });
}

// A writer that opens the temporary by name (the container library) writes
// what the commit puts in place; a file of that name may be made anew.
TEST(SaveFile, TheTemporaryOpensByName) {
  Forms().each([] {
    testkit::TempDir dir;
    const std::string path = dir.file("f");
    testkit::write_file(path, "old");
    CvSaveFile out(path);
    ASSERT_FALSE(out.failed());
    const int fd = open(out.temp().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << out.temp();
    ASSERT_EQ(write(fd, "by name", 7), 7);
    close(fd);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(testkit::read_file(path), "by name");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"f"});
  });
}

// Saves of a few MB killed at random moments: the target is always the
// whole file, and the next save leaves nothing beside it.
TEST(SaveFile, KilledSavesLeaveNothingPastTheNextSave) {
  Forms().each([] {
    testkit::TempDir dir;
    const std::string path = dir.file("big"), prefixed = dir.file("BIG.DBF");
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4093);
    testkit::write_file(path, "old");
    testkit::write_file(prefixed, "old");
    auto whole = [&] { return testkit::read_file(path) == bytes ? "" : "the target is not the whole file"; };
    savekill::Result r = savekill::kill_saves([&] { CVsave_file(path, bytes.data(), bytes.size()); }, whole, 10, 100);
    EXPECT_EQ(r.problems, "");
    EXPECT_EQ(r.killed, 10) << "of " << r.tries;
    // A prefixed temporary, written through the stream.
    auto save_prefixed = [&] {
      CvSaveFile out(prefixed, "CVU");
      std::fwrite(bytes.data(), 1, bytes.size(), out.stream());
      out.commit();
    };
    auto prefixed_whole = [&] {
      return testkit::read_file(prefixed) == bytes ? "" : "the prefixed target is not the whole file";
    };
    r = savekill::kill_saves(save_prefixed, prefixed_whole, 10, 100);
    EXPECT_EQ(r.problems, "");
    EXPECT_EQ(r.killed, 10) << "of " << r.tries;

    ASSERT_EQ(CVsave_file(path, "after", 5), 0);
    {
      CvSaveFile out(prefixed, "CVU");
      ASSERT_TRUE(out.write("after", 5) && out.commit());
    }
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"BIG.DBF", "big"}));
  });
}

// Two saves of one file open at once in one process: the second's cleanup
// leaves the first's temporary, which carries the same process id, alone.
TEST(SaveFile, TwoSavesOfOneFileAtOnce) {
  Forms().each([] {
    testkit::TempDir dir;
    const std::string path = dir.file("f");
    CvSaveFile first(path);
    ASSERT_TRUE(first.write("first", 5));
    {
      CvSaveFile second(dir.path() + "/./f");
      ASSERT_TRUE(second.write("second", 6) && second.commit());
    }
    EXPECT_EQ(testkit::read_file(path), "second");
    ASSERT_TRUE(first.commit());
    EXPECT_EQ(testkit::read_file(path), "first");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"f"});
  });
}

// The named leftovers a save removes: those of its own target whose process
// is gone, also one that carries this process's id but is not one of its
// saves (a process that had the id before). What a live process is saving,
// another target's leftovers and names of another form stay.
TEST(SaveFile, ASaveRemovesTheLeftoversOfDeadProcessesOnly) {
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t live = fork();
  if (live == 0) {
    char c;
    close(hold[1]);
    while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(hold[0]);
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead), l = std::to_string(live), self = std::to_string(getpid());

  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {".f.cvsave." + d + ".0", false},
      {".f.cvsave." + d + ".17", false},
      {".f.cvsave." + self + ".3", false},
      {"CVU.f." + d + ".2", false},
      {".f.cvsave." + l + ".0", true},
      {"CVU.f." + l + ".1", true},
      {".g.cvsave." + d + ".0", true},     // another target's
      {".f.cvsave." + d, true},            // not of the pattern
      {".f.cvsave." + d + ".x", true},
      {".f.cvsave.0.0", true},
      {"f." + d + ".0", true},
  };
  testkit::TempDir dir;
  for (const auto &c : cases) testkit::write_file(dir.file(c.name), "left");
  ASSERT_EQ(CVsave_file(dir.file("f"), "new", 3), 0);
  {
    CvSaveFile out(dir.file("f"), "CVU");
    ASSERT_TRUE(out.write("new", 3) && out.commit());
  }
  for (const auto &c : cases) EXPECT_EQ(testkit::file_exists(dir.file(c.name)), c.stays) << c.name;
  EXPECT_EQ(testkit::read_file(dir.file("f")), "new");

  // A process's own temporaries in the temporary directory, by the same
  // rule: two made one after the other both stay.
  testkit::TempDir tmp;
  testkit::write_file(tmp.file("pvu" + d + ".4"), "left");
  testkit::write_file(tmp.file("pvu" + l + ".4"), "live");
  std::string first, second;
  const int a = CVtemp_file(tmp.path(), "pvu", first), b = CVtemp_file(tmp.path(), "pvu", second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  close(a);
  close(b);
  EXPECT_FALSE(testkit::file_exists(tmp.file("pvu" + d + ".4")));
  EXPECT_TRUE(testkit::file_exists(tmp.file("pvu" + l + ".4")));
  EXPECT_TRUE(testkit::file_exists(first) && testkit::file_exists(second) && first != second);
  close(hold[1]);
  waitpid(live, nullptr, 0);
}

// A new file goes in place only where none is: one that another process
// put there after the save began stays, and the save's temporary goes.
TEST(SaveFile, ANewFileGoesOnlyWhereNoneIs) {
  Forms().each([] {
    testkit::TempDir dir;
    const std::string path = dir.file("f");
    {
      CvSaveFile out(path);
      ASSERT_TRUE(out.write("mine", 4) && out.commit(true));
    }
    EXPECT_EQ(testkit::read_file(path), "mine");
    ASSERT_EQ(unlink(path.c_str()), 0);
    CvSaveFile out(path);
    ASSERT_TRUE(out.write("mine", 4));
    testkit::write_file(path, "theirs");
    EXPECT_FALSE(out.commit(true));
    EXPECT_EQ(out.error(), EEXIST);
    EXPECT_EQ(testkit::read_file(path), "theirs");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"f"});
  });
}

// Another process that holds a file's lock, and does what it is told once
// the waiter has begun to wait.
class Holder {
 public:
  explicit Holder(const std::string &path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(orders_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(orders_[1]);
      const int fd = open(path.c_str(), O_RDONLY);
      char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      while (read(orders_[0], &c, 1) < 0 && errno == EINTR) {
      }
      // 'p': a new file in place of the one locked; then, as for any
      // other order, let go by ending.
      if (c == 'p') {
        testkit::write_file(path + ".new", "placed");
        if (rename((path + ".new").c_str(), path.c_str()) != 0) _exit(3);
      }
      if (c == 'h') pause();
      _exit(0);
    }
    close(ready[1]);
    close(orders_[0]);
    char c = 'n';
    while (read(ready[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    holding_ = c == 'y';
  }
  ~Holder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(orders_[1]);
  }
  bool holding() const { return holding_; }
  // Sends the order once, the first time the waiter looks.
  void order(char c) {
    if (ordered_) return;
    ordered_ = true;
    if (c == 'k') {
      kill(pid_, SIGKILL);
      return;
    }
    if (write(orders_[1], &c, 1) != 1) ADD_FAILURE() << "the holder takes no order";
  }

 private:
  pid_t pid_ = -1;
  int orders_[2] = {-1, -1};
  bool holding_ = false;
  bool ordered_ = false;
};

// Whether this process can take the lock of the file at `path` now.
bool free_to_lock(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY);
  const bool taken = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) close(fd);
  return taken;
}

// A save's lock waits while another process holds it, serving the caller
// between looks. It is held once the holder lets go (also by being
// killed), on the file then at the name: the holder's new file when it put
// one in place. The wait ends at its limit, or when the caller says so.
TEST(SaveLock, WaitsForTheHolderAndLocksTheFileAtTheName) {
  const struct {
    const char *what;
    char order;        // r let go, p put a new file in place and let go, k killed, h hold on
    bool escapes;      // the caller ends the wait
    const char *limit;
    int result;
    const char *contents;
  } cases[] = {
      {"the holder lets go", 'r', false, "600", 0, "old"},
      {"the holder is killed", 'k', false, "600", 0, "old"},
      {"the holder puts a new file in place", 'p', false, "600", 0, "placed"},
      {"the holder holds on", 'h', false, "0.1", ETIMEDOUT, "old"},
      {"the user escapes", 'h', true, "600", ECANCELED, "old"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    const std::string path = dir.file("v");
    testkit::write_file(path, "old");
    setenv("RUNSHOW_SAVE_WAIT", c.limit, 1);
    Holder holder(path);
    ASSERT_TRUE(holder.holding());
    int looks = 0;
    CvSaveLock lock;
    const int r = lock.lock(path, [&] {
      ++looks;
      holder.order(c.order);
      return !c.escapes;
    });
    unsetenv("RUNSHOW_SAVE_WAIT");
    EXPECT_EQ(r, c.result);
    EXPECT_GT(looks, 0) << "it did not wait";
    EXPECT_EQ(lock.held(), c.result == 0);
    EXPECT_FALSE(lock.absent());
    EXPECT_EQ(testkit::read_file(path), c.contents);
    if (c.result == 0) {
      EXPECT_FALSE(free_to_lock(path)) << "the file at the name is not the one locked";
      lock.unlock();
      EXPECT_TRUE(free_to_lock(path));
    }
  }
}

TEST(SaveLock, WhatCannotBeLocked) {
  testkit::TempDir dir;
  CvSaveLock lock;
  auto never = [] {
    ADD_FAILURE() << "a wait for nothing";
    return false;
  };
  EXPECT_EQ(lock.lock(dir.file("none"), never), 0);
  EXPECT_TRUE(lock.absent());
  EXPECT_FALSE(lock.held());
  // Nothing to lock: the save meets what is there itself.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  for (const std::string &name : {dir.file("fifo"), dir.path(), dir.file("loop"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(lock.lock(name, never), 0);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.absent());
  }
}

}  // namespace
