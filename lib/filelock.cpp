/*
 * Takes, tests and drops byte-range locks through the F_OFD fcntl commands and turns errno into a
 * CvLock answer. Taking and unlocking share one helper, set_lock; the waiting form repeats the
 * plain try until the answer is something other than Busy, the caller's test says stop, or the
 * deadline passes. No state is kept here: the lock lives with the caller's descriptor, which has
 * to stay open while the lock is needed.
 */
#include "lib/filelock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <chrono>

namespace {

CvLock set_lock(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;   // open-file locks take no process id
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return CvLock::Taken;
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
      case EACCES:
        return CvLock::Busy;
      case EINVAL:   // a kernel or file system without open-file locks
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
        return CvLock::Unlocked;
      default:
        return CvLock::Failed;
    }
  }
}

}  // namespace

CvLock CVlock_try(int fd, bool exclusive, off_t start, off_t length) {
  return set_lock(fd, exclusive ? F_WRLCK : F_RDLCK, start, length);
}

CvLock CVlock_wait(int fd, bool exclusive, off_t start, off_t length, int limit_ms, bool (*keep_waiting)(void *),
                   void *data) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  // Short pauses first: most holders are in the middle of a few writes.
  long pause_ms = 1;
  for (;;) {
    const CvLock got = CVlock_try(fd, exclusive, start, length);
    if (got != CvLock::Busy) return got;
    if (keep_waiting && !keep_waiting(data)) return CvLock::GivenUp;
    if (std::chrono::steady_clock::now() >= give_up) return CvLock::TimedOut;
    const timespec pause{0, pause_ms * 1000000L};
    nanosleep(&pause, nullptr);
    // The pause doubles while it is below 20, so the pauses run 1, 2, 4, 8, 16 and then 32 ms.
    if (pause_ms < 20) pause_ms *= 2;
  }
}

CvHolder CVlock_holder(int fd, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  fl.l_pid = 0;
  // On success the kernel rewrites fl: l_type becomes F_UNLCK when nothing is in the way,
  // otherwise the conflicting lock's kind.
  while (fcntl(fd, F_OFD_GETLK, &fl) != 0)
    if (errno != EINTR) return CvHolder::Unknown;
  switch (fl.l_type) {
    case F_UNLCK:
      return CvHolder::Nobody;
    case F_RDLCK:
      return CvHolder::Shared;
    case F_WRLCK:
      return CvHolder::Exclusive;
    default:
      return CvHolder::Unknown;
  }
}

void CVunlock(int fd, off_t start, off_t length) { set_lock(fd, F_UNLCK, start, length); }

bool CVsame_file(int fd, const char *path) {
  struct stat opened, named;
  return fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}
