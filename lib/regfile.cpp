/*
 * Opens regular files without waiting and serves them as a descriptor, a stdio stream or bytes
 * read whole under a limit. The type check runs on the opened descriptor, not on the name, so the
 * file checked is the file read. For the in-memory stream, CVread_regular fills a MemoryFile, and
 * the callbacks below it answer stdio from there. Error paths save errno before cleaning up and
 * restore it after, since close or delete may change it.
 */
#include "lib/regfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "lib/longread.h"

int CVopen_regular(const char *path, int flags) {
  if (!path) {
    errno = ENOENT;
    return -1;
  }
  // The access mode is masked out of flags, so even O_RDWR from a caller gives a read-only
  // descriptor.
  int fd = open(path, O_RDONLY | O_NONBLOCK | (flags & ~O_ACCMODE));
  if (fd < 0) return -1;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  else if (!(flags & O_NONBLOCK)) {
    // A caller that passed O_NONBLOCK itself keeps it and skips this step.
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) < 0) err = errno;
  }
  if (err) {
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::FILE *CVfopen_regular(const char *path) {
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE *f = fdopen(fd, "r");
  if (!f) {
    int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

bool CVread_regular(const char *path, std::string &out, std::size_t max) {
  out.clear();
  int fd = CVopen_regular(path, O_CLOEXEC);
  if (fd < 0) return false;
  int err = 0;
  try {
    // The size only guides the first allocation: it is not trusted.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
      out.reserve(std::min(static_cast<std::size_t>(st.st_size), max) + 1);
    char chunk[16384];
    // A long read serves the user's escape (lib/longread.h).
    CvEscapePace pace;
    for (;;) {
      if (pace.step(sizeof chunk)) {
        err = ECANCELED;
        break;
      }
      // This is never 0, as out holds at most max bytes here, so a read of 0 means end of file.
      // With max 20000 the first two requests are 16384 and 3617 bytes; filling both makes 20001
      // and EFBIG.
      std::size_t want = std::min(sizeof chunk, max + 1 - out.size());
      ssize_t n = read(fd, chunk, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = errno;
        break;
      }
      if (n == 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
      if (out.size() > max) {
        err = EFBIG;
        break;
      }
    }
  } catch (const std::bad_alloc &) {
    err = ENOMEM;
  }
  close(fd);
  if (err) {
    out.clear();
    out.shrink_to_fit();
    errno = err;
    return false;
  }
  return true;
}

namespace {

// The position at stays within 0 and bytes.size(), which keeps the subtraction in memory_read from
// wrapping.
struct MemoryFile {
  std::string bytes;
  std::size_t at = 0;
};

ssize_t memory_read(void *cookie, char *buffer, std::size_t size) {
  auto *m = static_cast<MemoryFile *>(cookie);
  std::size_t n = std::min(size, m->bytes.size() - m->at);
  std::memcpy(buffer, m->bytes.data() + m->at, n);
  m->at += n;
  return static_cast<ssize_t>(n);
}

// In 100 bytes, SEEK_END with -10 gives 90; a result of 101 is refused and the position stays.
int memory_seek(void *cookie, off64_t *offset, int whence) {
  auto *m = static_cast<MemoryFile *>(cookie);
  off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off64_t>(m->at)
                                                            : static_cast<off64_t>(m->bytes.size());
  off64_t to = base + *offset;
  if (to < 0 || to > static_cast<off64_t>(m->bytes.size())) {
    errno = EINVAL;
    return -1;
  }
  m->at = static_cast<std::size_t>(to);
  *offset = to;
  return 0;
}

int memory_close(void *cookie) {
  delete static_cast<MemoryFile *>(cookie);
  return 0;
}

}  // namespace

std::FILE *CVfopen_regular_whole(const char *path, std::size_t max) {
  auto *m = new (std::nothrow) MemoryFile;
  if (!m) {
    errno = ENOMEM;
    return nullptr;
  }
  if (!CVread_regular(path, m->bytes, max)) {
    int err = errno;
    delete m;
    errno = err;
    return nullptr;
  }
  // From here a successful stream owns m, and fclose frees it through memory_close.
  std::FILE *f = fopencookie(m, "r", {memory_read, nullptr, memory_seek, memory_close});
  if (!f) {
    int err = errno;
    delete m;
    errno = err;
  }
  return f;
}
