// Writing a stored file through a temporary beside it (see savefile.h).
#include "lib/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

bool CVsave_unnamed_temporaries = true;

namespace {

// The longest name of a directory entry on the file systems we write to.
constexpr std::size_t NAME_LIMIT = 255;
// Room for "PID.N" after the stem: two numbers of at most ten digits.
constexpr std::size_t OWNER_ROOM = 21;
// Names already taken (a leftover of a process that had our id, a save of
// the same file still open in this one) are skipped; a directory that
// refuses this many is not one we can save in.
constexpr int NAME_TRIES = 1000;

std::string dir_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string in_dir(const std::string &dir, const std::string &name) {
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The rename is on the disk only once the directory is.
void sync_dir(const std::string &dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The named temporaries this process has now, by file rather than by name
// (one directory has many spellings). A leftover that carries our own
// process id but is none of these was left by an earlier process that had
// the same id: ids come round again, and a fresh container starts them from
// one. The lock is also held while such a file is made or named, so that a
// cleanup never sees it before it is held.
using FileId = std::pair<dev_t, ino_t>;
std::mutex held_lock;
std::set<FileId> held;
std::atomic<unsigned> next_number{0};

FileId id_of(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

// Makes the file `name` (it must not exist yet) and holds it: its
// descriptor, or -1 with errno set.
int make_held(const std::string &name, int flags, FileId &id) {
  std::lock_guard<std::mutex> g(held_lock);
  const int fd = open(name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) held.insert(id = id_of(fd));
  return fd;
}

// Gives the unnamed file of `fd` (opened by `proc`) the name and holds it.
bool link_held(int fd, const std::string &proc, const std::string &name, FileId &id) {
  std::lock_guard<std::mutex> g(held_lock);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  held.insert(id = id_of(fd));
  return true;
}

void release(const FileId &id) {
  std::lock_guard<std::mutex> g(held_lock);
  held.erase(id);
}

// Removes the regular file `name` in the directory unless this process
// holds it.
void remove_unheld(DIR *d, const char *name) {
  struct stat st;
  std::lock_guard<std::mutex> g(held_lock);
  if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      held.count({st.st_dev, st.st_ino}) == 0)
    unlinkat(dirfd(d), name, 0);
}

// The path of a named temporary of `target` up to its owner's id. A name so
// long that the pattern would not fit is cut: a temporary of another
// target with the same beginning then shares the stem, which only means
// that its leftovers are removed too.
std::string stem_of(const std::string &target, const char *prefix) {
  const std::size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string head = prefix ? std::string(prefix) + "." : ".";
  const std::string tail = prefix ? "." : ".cvsave.";
  const std::size_t fixed = head.size() + tail.size() + OWNER_ROOM;
  if (fixed >= NAME_LIMIT) return "";
  if (base.size() > NAME_LIMIT - fixed) base.resize(NAME_LIMIT - fixed);
  return in_dir(dir_of(target), head + base + tail);
}

std::string next_name(const std::string &stem) {
  return stem + std::to_string(getpid()) + "." + std::to_string(next_number++);
}

// The owner of a name whose rest after the stem is "PID.N"; 0 when the rest
// is not of that form.
pid_t owner_of(const char *rest) {
  long pid = 0;
  const char *p = rest;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (p - rest >= 10) return 0;
    pid = pid * 10 + (*p - '0');
  }
  if (p == rest || *p != '.' || !p[1]) return 0;
  for (const char *q = p + 1; *q; ++q)
    if (*q < '0' || *q > '9') return 0;
  return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

// Removes the named temporaries of the stem whose process is gone: they are
// what a save killed before its rename left behind.
// Calls `remove` for each name in `dir` of the pattern LEADPID.N whose
// process is gone (and, with `own`, of this process).
template <class Remove> void each_leftover(const std::string &dir, const std::string &lead, bool own, Remove remove) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  const pid_t self = getpid();
  while (dirent *e = readdir(d)) {
    if (std::strncmp(e->d_name, lead.c_str(), lead.size()) != 0) continue;
    const pid_t pid = owner_of(e->d_name + lead.size());
    // A process of another user answers EPERM: it is alive.
    if (pid != 0 && (pid == self ? own : kill(pid, 0) != 0 && errno == ESRCH)) remove(d, e->d_name);
  }
  closedir(d);
}

void remove_leftovers(const std::string &stem) {
  if (stem.empty()) return;
  const std::size_t slash = stem.rfind('/');
  // This process's own are removed unless held: those are of an earlier
  // process that had the same id.
  each_leftover(stem.substr(0, slash == 0 ? 1 : slash), stem.substr(slash + 1), true, remove_unheld);
}

}  // namespace

CvSaveFile::CvSaveFile(const std::string &target, const char *temp_prefix) : target_(target) {
  // A symbolic link at the target is replaced as removing and creating the
  // file again would; the mode kept is that of the file it named.
  struct stat old {};
  const bool exists = stat(target_.c_str(), &old) == 0;
  // A device or a pipe at the name is no stored file: renaming over it
  // would put a file in its place.
  if (exists && !S_ISREG(old.st_mode)) {
    fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    return;
  }
  stem_ = stem_of(target_, temp_prefix);
  if (stem_.empty()) {
    fail(ENAMETOOLONG);
    return;
  }
  remove_leftovers(stem_);
  if (CVsave_unnamed_temporaries) fd_ = CVunnamed_temp(dir_of(target_), temp_);
  if (fd_ < 0 && !open_named()) return;
  mode_t mode;
  if (exists) {
    mode = old.st_mode & 07777;
    // Only root may give a file away; anyone else keeps the file as theirs.
    if (fchown(fd_, old.st_uid, old.st_gid) != 0) {
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
}

// Tries `take` on the pattern's next names until one is free: true when a
// name was taken, false (with the error noted) when the directory refused
// for another reason or every name tried was in use.
template <class Take> bool CvSaveFile::first_free_name(Take take) {
  for (int i = 0; i < NAME_TRIES; ++i) {
    const std::string name = next_name(stem_);
    if (take(name)) {
      named_ = name;
      return true;
    }
    const int err = errno;
    if (err != EEXIST) {
      fail(err);
      return false;
    }
  }
  fail(EEXIST);
  return false;
}

bool CvSaveFile::open_named() {
  return first_free_name([this](const std::string &name) {
    fd_ = make_held(name, O_RDWR, id_);
    if (fd_ >= 0) temp_ = name;
    return fd_ >= 0;
  });
}

// Gives the unnamed temporary its name for the rename.
bool CvSaveFile::name_unnamed() {
  return first_free_name([this](const std::string &name) { return link_held(fd_, temp_, name, id_); });
}

CvSaveFile::~CvSaveFile() {
  if (stream_) std::fclose(stream_);
  else if (fd_ >= 0) close(fd_);
  // An unnamed temporary went with its descriptor.
  if (!named_.empty()) {
    unlink(named_.c_str());
    release(id_);
  }
}

void CvSaveFile::fail(int err) {
  if (!error_) error_ = err ? err : EIO;
}

std::FILE *CvSaveFile::stream() {
  if (!stream_ && fd_ >= 0) {
    stream_ = fdopen(fd_, "wb");
    if (!stream_) fail(errno);
  }
  return stream_;
}

bool CvSaveFile::write(const void *data, std::size_t size) {
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  if (stream_) {
    if (std::fwrite(data, 1, size, stream_) != size) fail(errno);
    return !error_;
  }
  const auto *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail(n < 0 ? errno : EIO);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Moves `from` to `to` only while nothing is at `to`: EEXIST when something
// is. File systems that cannot rename so still make a link only where none
// is.
int place_new(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  unlink(from.c_str());
  return 0;
}

}  // namespace

bool CvSaveFile::commit(bool only_new) {
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  if (stream_) {
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(errno);
  }
  if (!error_ && fsync(fd_) != 0) fail(errno);
  // Named only now, after its bytes are on the disk: a kill before this
  // leaves nothing, one after it a name the next save removes.
  if (!error_ && named_.empty()) name_unnamed();
  const int closed = stream_ ? std::fclose(stream_) : close(fd_);
  if (closed != 0) fail(errno);
  stream_ = nullptr;
  fd_ = -1;
  temp_.clear();
  if (!error_ && (only_new ? place_new(named_, target_) : rename(named_.c_str(), target_.c_str())) != 0) fail(errno);
  if (!named_.empty()) {
    if (error_) unlink(named_.c_str());
    release(id_);
    named_.clear();
  }
  if (error_) return false;
  sync_dir(dir_of(target_));
  return true;
}

int CvSaveFile::probe(const std::string &target, const char *prefix, std::string &name) {
  const std::string stem = stem_of(target, prefix);
  name = stem.empty() ? target : stem;
  if (stem.empty()) return 1;
  remove_leftovers(stem);
  int fd = -1;
  FileId id;
  for (int i = 0; i < NAME_TRIES && fd < 0; ++i) {
    name = next_name(stem);
    fd = make_held(name, O_WRONLY, id);
    if (fd < 0 && errno != EEXIST) return 1;
  }
  if (fd < 0) return 1;
  close(fd);
  const int removed = unlink(name.c_str());
  release(id);
  return removed == 0 ? 0 : 2;
}

int CVunnamed_temp(const std::string &dir, std::string &name) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // Without /proc the file could neither be opened by name nor be given
  // one later.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  struct stat mine {}, seen {};
  if (fstat(fd, &mine) != 0 || stat(proc.c_str(), &seen) != 0 || mine.st_dev != seen.st_dev ||
      mine.st_ino != seen.st_ino) {
    close(fd);
    return -1;
  }
  name = proc;
  return fd;
}

int CVtemp_file(const std::string &dir, const char *prefix, std::string &name) {
  const std::string stem = in_dir(dir, prefix);
  remove_leftovers(stem);
  // Held for good: its user removes it by name, and this process may still
  // use it when it makes the next.
  FileId id;
  for (int i = 0; i < NAME_TRIES; ++i) {
    name = next_name(stem);
    const int fd = make_held(name, O_RDWR, id);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

namespace {

// A directory left by a process that is gone: the files in it, then the
// directory. Anything else in it (a directory, a link's target) is not
// ours to follow, and keeps the directory.
void remove_left_dir(int parent, const char *name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR *d = fdopendir(fd)) {
    while (dirent *e = readdir(d)) {
      struct stat st;
      if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) unlinkat(fd, e->d_name, 0);
    }
    closedir(d);
  } else {
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

int CVtemp_dir(const std::string &dir, const char *prefix, std::string &name) {
  // This process's own directories may be in use.
  each_leftover(dir, prefix, false, [](DIR *d, const char *name) {
    struct stat st;
    if (fstatat(dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) remove_left_dir(dirfd(d), name);
  });
  const std::string stem = in_dir(dir, prefix);
  for (int i = 0; i < NAME_TRIES; ++i) {
    name = next_name(stem);
    if (mkdir(name.c_str(), 0700) == 0) return 0;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CVsave_file(const std::string &path, const void *data, std::size_t size) {
  CvSaveFile out(path);
  if (!out.failed()) out.write(data, size);
  return out.commit() ? 0 : out.error();
}

void CVignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

int CVsave_wait_ms() {
  constexpr int USUAL_MS = 15000;
  const char *v = std::getenv("RUNSHOW_SAVE_WAIT");
  if (!v || !*v) return USUAL_MS;
  char *end = nullptr;
  const double seconds = std::strtod(v, &end);
  if (*end || !(seconds >= 0) || seconds > 86400) return USUAL_MS;
  return static_cast<int>(seconds * 1000);
}

namespace {

// How often a wait looks again: short beside a person's patience, long
// beside the work of a look.
constexpr int LOOK_MS = 20;

// Opens the regular file for its lock: for reading where the user may,
// else for writing. A device is not opened (that may do something), and
// a pipe that takes the name meanwhile is opened without waiting.
int open_to_lock(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  return fd;
}

}  // namespace

void CvSaveLock::unlock() {
  if (fd_ >= 0) close(fd_);   // the lock goes with its open file
  fd_ = -1;
  absent_ = false;
}

int CvSaveLock::lock(const std::string &path, const CvWaitServe &serve) {
  unlock();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CVsave_wait_ms());
  for (;;) {
    const int fd = open_to_lock(path);
    // Nothing to lock: the save itself meets (and tells) what stands in
    // its way.
    if (fd < 0) {
      absent_ = errno == ENOENT;
      return 0;
    }
    struct stat locked {};
    int err = 0;
    bool lockable = fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode);
    while (!err && lockable && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) {
        if (Clock::now() >= deadline) err = ETIMEDOUT;
        else if (serve && !serve()) err = ECANCELED;
        else poll(nullptr, 0, LOOK_MS);
      } else {
        // A file system without locks: the save goes on unlocked, as every
        // save did before locks.
        lockable = false;
      }
    }
    if (err || !lockable) {
      close(fd);
      return err;
    }
    // Held; but while we waited, the holder may have put a new file in its
    // place, and that is the one the next save must see.
    struct stat named {};
    const bool same = stat(path.c_str(), &named) == 0 && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
    if (same) {
      fd_ = fd;
      return 0;
    }
    close(fd);
    if (Clock::now() >= deadline) return ETIMEDOUT;
    if (serve && !serve()) return ECANCELED;
  }
}
