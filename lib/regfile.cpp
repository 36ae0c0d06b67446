#include "lib/regfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int CVopen_regular(const char *path, int flags) {
  if (!path) {
    errno = ENOENT;
    return -1;
  }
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
