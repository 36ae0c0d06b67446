// File access with reports, shared by the object part and the path and
// file code of the run time.
#include "smo/smofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/msgfile.h"
#include "lib/regfile.h"
#include "lib/msgbox.h"
#include "smo/smo.h"

int _MOPEN(const char *path, int flags, int mode, const char *failure_text) {
  errno = 0;
  // A file only read must be a regular file, opened without waiting (a FIFO
  // or a device would hang or never end); a file this creates gets the
  // caller's mode (less the process mask).
  int fd = (flags & O_ACCMODE) == O_RDONLY ? CVopen_regular(path, flags) : open(path, flags, mode);
  if (fd >= 0) return fd;
  // The caller sees the failure's own reason after the report: a box's
  // event loop, or the printing, may change errno.
  const int err = errno;
  // No caller text: the message box; an empty one: silence (a probe of a
  // file's kind reports nothing).
  if (!failure_text && SMO_main_widget) {
    DisplayMessage(SMO_main_widget, 45, path, std::strerror(err));
  } else if (failure_text && *failure_text) {
    std::printf("%s\nError opening specified file: %s\n", failure_text, path);
    std::fflush(stdout);
  }
  errno = err;
  return -1;
}

ssize_t _MREAD(int fd, void *buffer, std::size_t size) {
  errno = 0;
  std::size_t got = 0;
  auto *out = static_cast<char *>(buffer);
  while (got < size) {
    ssize_t n = read(fd, out + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      if (SMO_main_widget) {
        DisplayMessage(SMO_main_widget, 46, std::strerror(err));
      } else {
        std::printf("Error Reading file.\nSystem Error: %s\n", std::strerror(err));
        std::fflush(stdout);
      }
      errno = err;
      return -1;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t _MWRITE(int fd, const void *data, std::size_t length) {
  errno = 0;
  ssize_t n = write(fd, data, length);
  if (n < 0) {
    const int err = errno;
    if (SMO_main_widget) {
      DisplayMessage(SMO_main_widget, 47, std::strerror(err));
    } else {
      std::printf("Error Writing File.\nSystem Error: %s\n", std::strerror(err));
      std::fflush(stdout);
    }
    errno = err;
    return -1;
  }
  return n;
}

int _MACCESS(const char *path, int) {
  errno = 0;
  int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  if (errno == ENOENT) return 1;
  const int err = errno;
  if (SMO_main_widget) {
    DisplayMessage(SMO_main_widget, 48, path, std::strerror(err));
  } else {
    std::printf("No Read Access to File: %s\nSystem Error: %s", path, std::strerror(err));
    std::fflush(stdout);
  }
  errno = err;
  return 0;
}
