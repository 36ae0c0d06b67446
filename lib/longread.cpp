// Long reads of a user's file: the escape check and the block reader.
#include "lib/longread.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Reads a file descriptor block by block, asking the installed check between blocks whether the
// user wants to stop. The check is one pointer shared by the whole program; while it is null,
// nothing counts as an escape.
CvEscapeCheck escape_check = nullptr;

std::int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Never 0, which marks a pace that has not begun.
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000 + 1;
}

}  // namespace

void CVset_escape_check(CvEscapeCheck check) { escape_check = check; }

CvEscapeCheck CVescape_check() { return escape_check; }

int CVuser_escaped() { return escape_check && escape_check() ? 1 : 0; }

// Once the check has said yes the answer sticks and the check is not asked again. Otherwise it is
// asked only after EVERY_BYTES bytes or EVERY_MS milliseconds, whichever comes first; the first
// call just starts the clock.
bool CvEscapePace::step(std::size_t n) {
  if (escaped) return true;
  bytes += n;
  const std::int64_t now = now_ms();
  if (last_ms == 0) last_ms = now;
  if (bytes < EVERY_BYTES && now - last_ms < EVERY_MS) return false;
  bytes = 0;
  last_ms = now;
  escaped = CVuser_escaped() != 0;
  return escaped;
}

CvBlockReader::CvBlockReader(int fd) : fd_(fd), buf_(new (std::nothrow) unsigned char[BLOCK]) {
  // Setting end_ makes fill() return before it could read into the null buffer.
  if (!buf_) {
    end_ = true;
    error_ = ENOMEM;
  }
}

// Call only when the block is used up, since unread bytes are dropped. An escape ends the input
// for good but leaves error_ untouched, unlike a failed read.
bool CvBlockReader::fill() {
  const std::size_t used = len_;
  pos_ = len_ = 0;
  if (end_) return false;
  // Asked between blocks: the block just used up is the work done.
  if (pace_.step(used)) {
    end_ = true;
    return false;
  }
  ssize_t n;
  do n = ::read(fd_, buf_.get(), BLOCK);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) error_ = errno ? errno : EIO;
    end_ = true;
    return false;
  }
  len_ = static_cast<std::size_t>(n);
  return true;
}

// Low byte first: 0x34 then 0x12 gives 0x1234. A lone last byte is consumed and gives -1.
int CvBlockReader::word() {
  const int lo = byte();
  if (lo < 0) return -1;
  const int hi = byte();
  if (hi < 0) return -1;
  return lo | hi << 8;
}

// A count below n means the end, an error or an escape came first; the bytes before it are already
// in `out`.
std::size_t CvBlockReader::read_some(void *out, std::size_t n) {
  auto *to = static_cast<unsigned char *>(out);
  std::size_t got = 0;
  while (got < n) {
    if (pos_ == len_ && !fill()) break;
    const std::size_t k = len_ - pos_ < n - got ? len_ - pos_ : n - got;
    std::memcpy(to + got, buf_.get() + pos_, k);
    pos_ += k;
    got += k;
  }
  return got;
}

bool CvBlockReader::read(void *out, std::size_t n) { return read_some(out, n) == n; }
