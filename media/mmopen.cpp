/*
 * Opens a file through CVopen_regular and turns a failure's errno into reply text.
 */
#include "media/mmopen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "lib/regfile.h"

int mm_open_regular(const std::string &path, std::string *why) {
  const int fd = CVopen_regular(path.c_str(), O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) return fd;
  // Saved first, since the string work below may change errno.
  const int err = errno;
  if (why) {
    if (err == EINVAL) *why = "Not A Regular File";
    else if (err == EISDIR) *why = "Is A Directory";
    else *why = std::strerror(err);
  }
  return -1;
}
