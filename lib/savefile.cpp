// Writing a stored file through a temporary beside it (see savefile.h).
#include "lib/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

std::string dir_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is on the disk only once the directory is.
void sync_dir(const std::string &dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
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
  temp_ = temp_prefix ? dir_of(target_) + "/" + temp_prefix + "XXXXXX" : target_ + ".XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    fail(err);
    return;
  }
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

CvSaveFile::~CvSaveFile() {
  if (stream_) std::fclose(stream_);
  else if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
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

bool CvSaveFile::commit() {
  if (fd_ < 0) {
    fail(EBADF);
    return false;
  }
  if (stream_) {
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(errno);
  }
  if (!error_ && fsync(fd_) != 0) fail(errno);
  const int closed = stream_ ? std::fclose(stream_) : close(fd_);
  if (closed != 0) fail(errno);
  stream_ = nullptr;
  fd_ = -1;
  if (!error_ && rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  if (error_) {
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  sync_dir(dir_of(target_));
  return true;
}

int CVsave_file(const std::string &path, const void *data, std::size_t size) {
  CvSaveFile out(path);
  if (!out.failed()) out.write(data, size);
  return out.commit() ? 0 : out.error();
}

void CVignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }
