// The writers' output: bytes gathered in a buffer of the writer's own and
// handed to the stream in large pieces. A stream call for every byte costs
// several times the byte's own work (each takes the stream's lock), and a
// picture is millions of them.
#pragma once
#include <cstdio>
#include <cstring>

#include "lib/Pv/pv.h"

class PvOutBuf {
 public:
  explicit PvOutBuf(FILE *fp) : fp_(fp) {}
  ~PvOutBuf() { flush(); }
  PvOutBuf(const PvOutBuf &) = delete;
  PvOutBuf &operator=(const PvOutBuf &) = delete;

  void put(int c) {
    if (n_ == CAP) flush();
    buf_[n_++] = static_cast<byte>(c);
  }
  void put(const void *p, size_t len) {
    if (len > CAP - n_) {
      flush();
      // A large piece goes to the stream as it is.
      if (len >= CAP) {
        fwrite(p, 1, len, fp_);
        return;
      }
    }
    memcpy(buf_ + n_, p, len);
    n_ += len;
  }
  // Room for `len` (at most CAP) bytes; `commit` says how many were filled.
  byte *room(size_t len) {
    if (len > CAP - n_) flush();
    return buf_ + n_;
  }
  void commit(size_t len) { n_ += len; }
  void flush() {
    if (n_) fwrite(buf_, 1, n_, fp_);
    n_ = 0;
  }

  FILE *stream() const { return fp_; }

  static constexpr size_t CAP = 64 * 1024;

 private:
  FILE *fp_;
  size_t n_ = 0;
  byte buf_[CAP] = {};   // zeroed: g++ cannot see that only filled bytes are written
};
